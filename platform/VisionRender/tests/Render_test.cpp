// Frames and samples through the whole pipeline: test importer, importer
// host, media model, renderer.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include "RenderSupport.h"

namespace rendertest {
namespace {

using qelmediatypes::TickTime;
namespace mt = qelmediatypes;

::testing::AssertionResult SamePixel(const testclip::Pixel& got, const testclip::Pixel& want)
{
    if (got.b == want.b && got.g == want.g && got.r == want.r && got.a == want.a)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << int(got.b) << "," << int(got.g) << "," << int(got.r) << ","
                                         << int(got.a) << " want " << int(want.b) << "," << int(want.g) << ","
                                         << int(want.r) << "," << int(want.a);
}

Zq::RenderRequest Bgra(int32_t w = 0, int32_t h = 0)
{
    Zq::RenderRequest r;
    r.pixelFormats = {Kvx::kPixelFormat_BGRA_4444_8u};
    r.width = w;
    r.height = h;
    return r;
}

// Frame N of a sequence on the clip is the importer's frame N, pixel for
// pixel, at the sequence's size and in the requested format.
TEST_F(RenderTest, FrameOfSequenceHasExpectedPixels)
{
    auto seq =
        SequenceOf(OpenClip(Clip("width=64\nheight=48\nrate=25/1\nframes=40\n")), 64, 48, mt::kFrameRate_VideoPAL);
    for (int64_t n : {0, 13, 39}) {
        FK::VideoFrameRef f;
        ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(n, mt::kFrameRate_VideoPAL), Bgra(), f), 0);
        ASSERT_EQ(f->GetBounds(), (Kvx::FrameRect{0, 0, 64, 48}));
        ASSERT_EQ(f->GetPixelFormat(), Kvx::kPixelFormat_BGRA_4444_8u);
        for (int32_t y : {0, 5, 6, 47})
            for (int32_t x : {0, 3, 4, 63})
                EXPECT_TRUE(SamePixel(PixelOf(f, x, y), testclip::PixelAt(n, x, y, 64, 48)))
                    << n << " " << x << "," << y;
    }
    // Past the clip the sequence is black; a YUV request gets YUV.
    FK::VideoFrameRef after;
    ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(2.0), Bgra(), after), 0);
    EXPECT_TRUE(SamePixel(PixelOf(after, 30, 30), testclip::Pixel{0, 0, 0, 255}));
    Zq::RenderRequest yuv;
    yuv.pixelFormats = {Kvx::kPixelFormat_VUYA_4444_8u};
    FK::VideoFrameRef f;
    ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(0.4), yuv, f), 0);
    EXPECT_EQ(f->GetPixelFormat(), Kvx::kPixelFormat_VUYA_4444_8u);
}

// A clip smaller than the sequence is scaled up when its scale-to-frame
// option is on, else centred at its own size on black.
TEST_F(RenderTest, ScaleToFrameSize)
{
    auto clip = OpenClip(Clip("width=32\nheight=24\nrate=25/1\nframes=10\n"));
    auto seq = SequenceOf(clip, 128, 96, mt::kFrameRate_VideoPAL);
    const TickTime t(5, mt::kFrameRate_VideoPAL);
    FK::VideoFrameRef centred;
    ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, t, Bgra(), centred), 0);
    EXPECT_EQ(centred->GetBounds().Width(), 128);
    EXPECT_TRUE(SamePixel(PixelOf(centred, 2, 2), testclip::Pixel{0, 0, 0, 255}));
    EXPECT_TRUE(SamePixel(PixelOf(centred, 64, 50), testclip::PixelOf(5)));
    EXPECT_TRUE(SamePixel(PixelOf(centred, 64, 62), testclip::Pixel{0, 0, 0, 255}));

    BE::IClipRef videoClip = FirstClipItem(seq)->GetChildClip()->GetClip();
    auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(videoClip);
    ASSERT_TRUE(options);
    ASSERT_EQ(options->CreateSetScaleToFrameSizeAction(true)->Do(), 0);
    FK::VideoFrameRef scaled;
    ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, t, Bgra(), scaled), 0);
    EXPECT_TRUE(SamePixel(PixelOf(scaled, 2, 60), testclip::PixelOf(5)));
    EXPECT_TRUE(SamePixel(PixelOf(scaled, 125, 90), testclip::PixelOf(5)));
    // Bar 0 (bit 0 of 5 set) and bar 1 (clear) stretched over the top band.
    EXPECT_TRUE(SamePixel(PixelOf(scaled, 3, 4), testclip::Pixel{255, 255, 255, 255}));
    EXPECT_TRUE(SamePixel(PixelOf(scaled, 12, 4), testclip::Pixel{0, 0, 0, 255}));
    // A request of another size scales the whole picture.
    FK::VideoFrameRef half;
    ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, t, Bgra(64, 48), half), 0);
    EXPECT_EQ(half->GetBounds().Width(), 64);
    EXPECT_TRUE(SamePixel(PixelOf(half, 32, 30), testclip::PixelOf(5)));
}

// An interpreted pixel aspect is the one a clip scaled to the frame keeps
// (the importer's frames still carry the file's): a 32 x 24 square clip
// read as 2:1 is letterboxed, at the frame's own size too; without the
// scale it stays at its own pixel size.
TEST_F(RenderTest, ScaleToFrameSizeKeepsTheInterpretedPixelAspect)
{
    struct Case {
        const char* what;
        int32_t width, height;
        bool scale, interpret;
        int32_t shownWidth, shownHeight;
    };
    const Case cases[] = {
        {"as the file says", 128, 96, true, false, 128, 96},
        {"read as 2:1", 128, 96, true, true, 128, 48},
        {"read as 2:1 at the frame's size", 32, 24, true, true, 32, 12},
        {"read as 2:1, not scaled", 128, 96, false, true, 32, 24},
    };
    for (const Case& c : cases) {
        auto seq = SequenceOf(OpenClip(Clip("width=32\nheight=24\nrate=25/1\nframes=10\n")), c.width, c.height,
                              mt::kFrameRate_VideoPAL);
        BE::IClipRef videoClip = FirstClipItem(seq)->GetChildClip()->GetClip();
        auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(videoClip);
        ASSERT_TRUE(options);
        ASSERT_EQ(options->CreateSetScaleToFrameSizeAction(c.scale)->Do(), 0);
        BE::IVideoSourceRef video = videoClip->GetMedia()->GetVideoSource();
        ASSERT_TRUE(video);
        ASSERT_EQ(video->CreateSetPixelAspectRatioAction(c.interpret, mt::kPixelAspectRatio_Anamorphic)->Do(), 0);
        FK::VideoFrameRef f;
        ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(5, mt::kFrameRate_VideoPAL), Bgra(), f), 0)
            << c.what;
        ASSERT_EQ(f->GetBounds(), (Kvx::FrameRect{0, 0, c.width, c.height})) << c.what;
        // The rows and columns holding any of the picture (the rest is black).
        int32_t rows = 0, columns = 0;
        auto black = [&](int32_t x, int32_t y) { return SamePixel(PixelOf(f, x, y), testclip::Pixel{0, 0, 0, 255}); };
        for (int32_t y = 0; y < c.height; ++y) {
            bool any = false;
            for (int32_t x = 0; x < c.width && !any; ++x)
                any = !black(x, y);
            rows += any ? 1 : 0;
        }
        for (int32_t x = 0; x < c.width; ++x) {
            bool any = false;
            for (int32_t y = 0; y < c.height && !any; ++y)
                any = !black(x, y);
            columns += any ? 1 : 0;
        }
        EXPECT_EQ(columns, c.shownWidth) << c.what;
        EXPECT_EQ(rows, c.shownHeight) << c.what;
        // Centred: the picture in the middle of the frame.
        EXPECT_FALSE(black(c.width / 2, c.height / 2)) << c.what;
    }
}

// The renderer's own frames are not cleared when it writes every pixel:
// whatever a released frame's memory held (the frame pool hands it back),
// the render comes out byte for byte the same, black bars included.
TEST_F(RenderTest, FramesOverReusedMemoryComeOutTheSame)
{
    auto clip = OpenClip(Clip("width=160\nheight=120\nrate=25/1\nframes=10\n"));
    auto seq = SequenceOf(clip, 320, 240, mt::kFrameRate_VideoPAL);
    BE::IClipRef videoClip = FirstClipItem(seq)->GetChildClip()->GetClip();
    auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(videoClip);
    ASSERT_TRUE(options);
    struct Case {
        const char* what;
        bool scale;
        int32_t width, height;
        double time;
    };
    const Case cases[] = {
        {"centred on black", false, 0, 0, 0.2},
        {"scaled to the frame", true, 0, 0, 0.2},
        {"scaled to another size, letterboxed", true, 320, 180, 0.2},
        {"past the clip", false, 0, 0, 2.0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(options->CreateSetScaleToFrameSizeAction(c.scale)->Do(), 0);
        std::vector<std::vector<uint8_t>> renders;
        for (uint8_t junk : {uint8_t(0x00), uint8_t(0x5A), uint8_t(0xA5)}) {
            {
                // Released frames of every size the render makes, full of junk.
                std::vector<FK::VideoFrameRef> released;
                for (const auto& [w, h] : {std::pair{320, 240}, std::pair{320, 180}, std::pair{160, 120}})
                    for (int i = 0; i < 4; ++i) {
                        FK::VideoFrameRef f;
                        ASSERT_EQ(FK::CreateVideoFrame(f, Kvx::kPixelFormat_BGRA_4444_8u, w, h,
                                                       mt::kPixelAspectRatio_Square, false, false),
                                  0);
                        std::memset(f->GetPixels(), junk, size_t(f->GetRowBytes()) * size_t(h));
                        released.push_back(f);
                    }
            }
            FK::VideoFrameRef f;
            ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(c.time), Bgra(c.width, c.height), f), 0)
                << c.what;
            const int32_t h = f->GetBounds().Height();
            const auto* p = static_cast<const uint8_t*>(f->GetPixels());
            renders.emplace_back(p, p + size_t(f->GetRowBytes()) * size_t(h));
        }
        for (size_t k = 1; k < renders.size(); ++k) {
            ASSERT_EQ(renders[k].size(), renders[0].size()) << c.what;
            const auto diff = std::mismatch(renders[k].begin(), renders[k].end(), renders[0].begin());
            EXPECT_TRUE(diff.first == renders[k].end())
                << c.what << ": junk " << k << " differs at byte " << (diff.first - renders[k].begin());
        }
    }
}

// The request's quality reaches the scaler: a draft render takes the
// nearest pixel, so the stretched bars stay pure black and white; a
// high-quality one filters, giving grey where two bars meet.
TEST_F(RenderTest, RenderQualityReachesTheScaler)
{
    auto clip = OpenClip(Clip("width=32\nheight=24\nrate=25/1\nframes=10\n"));
    auto seq = SequenceOf(clip, 128, 96, mt::kFrameRate_VideoPAL);
    BE::IClipRef videoClip = FirstClipItem(seq)->GetChildClip()->GetClip();
    auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(videoClip);
    ASSERT_TRUE(options);
    ASSERT_EQ(options->CreateSetScaleToFrameSizeAction(true)->Do(), 0);
    const std::pair<int32_t, bool> cases[] = {{1, false}, {2, false}, {3, true}, {5, true}};
    for (const auto& [quality, wantGrey] : cases) {
        Zq::RenderRequest req = Bgra();
        req.quality = quality;
        FK::VideoFrameRef f;
        ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(5, mt::kFrameRate_VideoPAL), req, f), 0);
        int grey = 0;
        for (int32_t x = 0; x < 128; ++x) {
            const testclip::Pixel p = PixelOf(f, x, 4);
            grey += p.b != 0 && p.b != 255 ? 1 : 0;
        }
        EXPECT_EQ(grey > 0, wantGrey) << "quality " << quality << ": " << grey << " grey pixels";
    }
}

// A keyframed component changes the output between two times; a disabled
// one is left out.
TEST_F(RenderTest, KeyframedComponent)
{
    auto seq =
        SequenceOf(OpenClip(Clip("width=16\nheight=16\nrate=25/1\nframes=50\n")), 16, 16, mt::kFrameRate_VideoPAL);
    BE::IComponentRef component = BE::ComponentFactory::CreateVideoFilterComponent(MakeBrightenFilter());
    ASSERT_TRUE(component);
    auto chain = QDR::QueryInterfaceRef<BE::IComponentChainOwner>(FirstClipItem(seq))->GetComponentChain();
    ASSERT_EQ(chain->CreateAddComponentAction(component)->Do(), 0);
    BE::IComponentParamRef amount = component->GetParam(0);
    ASSERT_EQ(amount->CreateSetTimeVaryingAction(true)->Do(), 0);
    ASSERT_EQ(amount->CreateSetKeyframeAction(Kvx::Keyframe<float>(mt::kTime_Zero, 0.0f))->Do(), 0);
    ASSERT_EQ(amount->CreateSetKeyframeAction(Kvx::Keyframe<float>(TickTime(1.0), 100.0f))->Do(), 0);

    const struct {
        double seconds;
        int64_t n;
        uint8_t red;
    } cases[] = {{0.0, 0, 0x40}, {0.5, 12, 0x40 + 50}, {1.0, 25, 0x40 + 100}, {1.6, 40, 0x40 + 100}};
    for (const auto& c : cases) {
        FK::VideoFrameRef f;
        ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(c.seconds), Bgra(), f), 0);
        const testclip::Pixel p = PixelOf(f, 8, 10);
        EXPECT_EQ(p.r, c.red) << c.seconds;
        EXPECT_EQ(p.b, uint8_t(c.n)) << c.seconds;
    }
    ASSERT_EQ(component->CreateSetDisabledAction(true)->Do(), 0);
    FK::VideoFrameRef f;
    ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(1.0), Bgra(), f), 0);
    EXPECT_EQ(PixelOf(f, 8, 10).r, 0x40);
}

// An effect whose output is larger than its input (an expanded output) is
// cut back to the frame: the picture at its origin, nothing of the rest.
TEST_F(RenderTest, GrownEffectOutputIsCutBackToTheFrame)
{
    auto seq =
        SequenceOf(OpenClip(Clip("width=24\nheight=16\nrate=25/1\nframes=5\n")), 24, 16, mt::kFrameRate_VideoPAL);
    FK::VideoFrameRef plain;
    ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(0.08), Bgra(), plain), 0);
    BE::IComponentRef component = BE::ComponentFactory::CreateVideoFilterComponent(MakeBrightenFilter(5));
    ASSERT_TRUE(component);
    auto chain = QDR::QueryInterfaceRef<BE::IComponentChainOwner>(FirstClipItem(seq))->GetComponentChain();
    ASSERT_EQ(chain->CreateAddComponentAction(component)->Do(), 0);
    FK::VideoFrameRef grown;
    ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(0.08), Bgra(), grown), 0);
    ASSERT_EQ(grown->GetBounds().Width(), 24);
    ASSERT_EQ(grown->GetBounds().Height(), 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x)
            ASSERT_TRUE(SamePixel(PixelOf(grown, x, y), PixelOf(plain, x, y))) << x << "," << y;
}

// A last effect's result with every alpha level is laid over the
// sequence's black: each colour weighted by its alpha, rounded, opaque. The
// same bytes whether the result grew (cut and composed in one pass) or not
// (composed in place).
TEST_F(RenderTest, TranslucentEffectOutputIsLaidOverBlack)
{
    auto seq =
        SequenceOf(OpenClip(Clip("width=27\nheight=14\nrate=25/1\nframes=5\n")), 27, 14, mt::kFrameRate_VideoPAL);
    FK::VideoFrameRef plain;
    ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(0.08), Bgra(), plain), 0);
    auto chain = QDR::QueryInterfaceRef<BE::IComponentChainOwner>(FirstClipItem(seq))->GetComponentChain();
    BE::IComponentRef last;
    for (const int32_t grow : {0, 5}) {
        if (last) {
            ASSERT_EQ(chain->CreateRemoveComponentAction(last)->Do(), 0);
        }
        last = BE::ComponentFactory::CreateVideoFilterComponent(MakeBrightenFilter(grow, true));
        ASSERT_TRUE(last);
        ASSERT_EQ(chain->CreateAddComponentAction(last)->Do(), 0);
        FK::VideoFrameRef f;
        ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(0.08), Bgra(), f), 0);
        ASSERT_EQ(f->GetBounds().Width(), 27);
        ASSERT_EQ(f->GetBounds().Height(), 14);
        for (int32_t y = 0; y < 14; ++y)
            for (int32_t x = 0; x < 27; ++x) {
                const uint32_t a = uint32_t((37 * x + 11 * y) % 256);
                const testclip::Pixel s = PixelOf(plain, x, y), p = PixelOf(f, x, y);
                auto over = [a](uint8_t c) { return uint8_t((c * a + 127) / 255); };
                ASSERT_EQ(p.b, over(s.b)) << "grow " << grow << " at " << x << "," << y;
                ASSERT_EQ(p.g, over(s.g)) << "grow " << grow << " at " << x << "," << y;
                ASSERT_EQ(p.r, over(s.r)) << "grow " << grow << " at " << x << "," << y;
                ASSERT_EQ(p.a, 255) << "grow " << grow << " at " << x << "," << y;
            }
    }
}

// Frames rendered side by side through effects are bounded by their
// memory: of eight 1080p frames asked for at once, three go through the
// effect together (each holds about six layers of 8 MiB), and all come back.
TEST_F(RenderTest, RendersThroughEffectsSideBySideAreBoundedByTheirMemory)
{
    auto seq = SequenceOf(OpenClip(Clip("width=1920\nheight=1080\nrate=25/1\nframes=8\n")), 1920, 1080,
                          mt::kFrameRate_VideoPAL);
    BE::IComponentRef component = BE::ComponentFactory::CreateVideoFilterComponent(MakeBrightenFilter());
    ASSERT_TRUE(component);
    auto chain = QDR::QueryInterfaceRef<BE::IComponentChainOwner>(FirstClipItem(seq))->GetComponentChain();
    ASSERT_EQ(chain->CreateAddComponentAction(component)->Do(), 0);
    constexpr int kFrames = 8, kTogether = 3;
    std::mutex lock;
    std::condition_variable changed;
    int asked = 0, inside = 0, done = 0, most = 0;
    // Each render stays in the effect until every frame has been asked for
    // and as many as may be are there with it (or the rest are all done),
    // so renders let in past the budget meet there.
    gBrightenHook = [&] {
        std::unique_lock<std::mutex> g(lock);
        most = std::max(most, ++inside);
        changed.notify_all();
        const bool met = changed.wait_for(g, std::chrono::seconds(60), [&] {
            return (asked == kFrames && inside >= kTogether) || inside + done == kFrames;
        });
        EXPECT_TRUE(met) << asked << " asked, " << inside << " inside, " << done << " done";
        --inside;
        ++done;
        changed.notify_all();
    };
    std::vector<std::thread> renders;
    renders.reserve(kFrames);
    std::vector<int> results(kFrames, -1);
    for (int i = 0; i < kFrames; ++i)
        renders.emplace_back([&, i] {
            {
                std::lock_guard<std::mutex> g(lock);
                ++asked;
                changed.notify_all();
            }
            FK::VideoFrameRef f;
            results[size_t(i)] = Zq::VisionRender::RenderSequenceFrame(seq, TickTime(i * 0.04), Bgra(), f);
        });
    for (auto& r : renders)
        r.join();
    gBrightenHook = nullptr;
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(results[size_t(i)], 0) << "frame " << i;
    EXPECT_EQ(done, kFrames);
    EXPECT_EQ(most, kTogether);
}

// A sequence nested as a clip renders like its source.
TEST_F(RenderTest, NestedSequenceRendersLikeItsSource)
{
    auto inner =
        SequenceOf(OpenClip(Clip("width=40\nheight=30\nrate=25/1\nframes=30\n")), 40, 30, mt::kFrameRate_VideoPAL);
    auto nestedClip = BE::MasterClipFactory::CreateMasterClip(inner, {});
    ASSERT_TRUE(nestedClip);
    auto outer = SequenceOf(nestedClip, 40, 30, mt::kFrameRate_VideoPAL);
    for (int64_t n : {0, 7, 29}) {
        const TickTime t(n, mt::kFrameRate_VideoPAL);
        FK::VideoFrameRef a, b;
        ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(inner, t, Bgra(), a), 0);
        ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(outer, t, Bgra(), b), 0);
        for (int32_t y = 0; y < 30; y += 3)
            for (int32_t x = 0; x < 40; x += 3)
                ASSERT_TRUE(SamePixel(PixelOf(b, x, y), PixelOf(a, x, y))) << n << " " << x << "," << y;
        EXPECT_TRUE(SamePixel(PixelOf(b, 20, 20), testclip::PixelOf(n)));
    }
}

// A mono 44.1 kHz clip read as 48 kHz stereo: both channels carry the tone
// at full level (mono spreads to both front channels), resampled within
// 0.2% of full scale once the filter has its history.
TEST_F(RenderTest, MonoClipAsStereoAt48k)
{
    auto clip = OpenClip(Clip("rate=25/1\nframes=25\naudiorate=44100\nchannels=1\ntone=1000\n"));
    BE::IMediaRef audio = clip->GetMedia(1);
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->GetMediaType(), BE::kMediaType_Audio);
    Zq::ClipAudioReader reader(audio->GetAudioSource(), mt::kFrameRate_Audio48000, 2);
    std::vector<float> left(48000), right(48000);
    for (uint32_t at = 0; at < 48000; at += 1000) {
        float* ch[2] = {left.data() + at, right.data() + at};
        ASSERT_EQ(reader.Read(at, 1000, ch), 0);
    }
    double worst = 0;
    for (uint32_t i = 500; i < 47500; ++i) {
        const double want = testclip::ToneSample(i, 0, 1000.0, 48000.0);
        worst = std::max({worst, std::fabs(left[i] - want), std::fabs(right[i] - want)});
    }
    EXPECT_LT(worst, 2e-3);
    // A jump starts the filter again at the new place.
    std::vector<float> l(200), r(200);
    float* ch[2] = {l.data(), r.data()};
    ASSERT_EQ(reader.Read(24000, 200, ch), 0);
    EXPECT_NEAR(l[150], testclip::ToneSample(24150, 0, 1000.0, 48000.0), 2e-3);
}

// A bitmap media shows its frame at every time of a sequence built on it.
TEST_F(RenderTest, BitmapMedia)
{
    EXPECT_FALSE(Zq::CreateBitmapMedia(FK::VideoFrameRef(), nullptr, u"Still"));
    FK::VideoFrameRef still;
    ASSERT_EQ(
        FK::CreateVideoFrame(still, Kvx::kPixelFormat_BGRA_4444_8u, 16, 8, mt::kPixelAspectRatio_Square, true, true),
        0);
    static_cast<uint8_t*>(still->GetPixels())[8 * 4 + 1] = 200;
    static_cast<uint8_t*>(still->GetPixels())[8 * 4 + 3] = 255;
    static_cast<uint8_t*>(still->GetPixels())[9 * 4 + 1] = 200; // transparent: the black below shows
    auto info = Zq::CreateBitmapMedia(still, nullptr, u"Still");
    ASSERT_TRUE(info);
    BE::IMediaRef media;
    ASSERT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, mt::kFrameRate_VideoNTSC, false, false, -1, 0,
                                                            media),
              0);
    static_cast<uint8_t*>(still->GetPixels())[10 * 4 + 1] = 200;
    static_cast<uint8_t*>(still->GetPixels())[10 * 4 + 3] = 128; // half over black
    const std::vector<uint8_t> before(static_cast<const uint8_t*>(still->GetPixels()),
                                      static_cast<const uint8_t*>(still->GetPixels()) + 16 * 8 * 4);
    auto master = BE::MasterClipFactory::CreateMasterClip({media}, 109);
    // At the still's own size the render lays the still itself over black
    // (a copy: the still stays as it is); in a larger sequence it lays the
    // fitted frame it made (in place).
    const struct {
        int32_t width, height, x, y;
    } cases[] = {{16, 8, 0, 0}, {32, 16, 8, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto seq = SequenceOf(master, c.width, c.height, mt::kFrameRate_VideoNTSC);
        for (int pass = 0; pass < 2; ++pass) {
            FK::VideoFrameRef f;
            ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(0.5), Bgra(), f), 0);
            EXPECT_TRUE(SamePixel(PixelOf(f, c.x + 8, c.y), testclip::Pixel{0, 200, 0, 255}));
            EXPECT_TRUE(SamePixel(PixelOf(f, c.x + 9, c.y), testclip::Pixel{0, 0, 0, 255}));
            EXPECT_TRUE(SamePixel(PixelOf(f, c.x + 10, c.y), testclip::Pixel{0, 100, 0, 255}));
            EXPECT_TRUE(SamePixel(PixelOf(f, c.x + 3, c.y + 5), testclip::Pixel{0, 0, 0, 255}));
        }
        EXPECT_EQ(std::memcmp(before.data(), still->GetPixels(), before.size()), 0) << "the source frame as it was";
    }
}

TEST(MatchNames, MotionIsTheMotionEffect)
{
    EXPECT_STREQ(Zq::kMatchnameMotion, "KF.KSTV Motion");
    EXPECT_EQ(QDR::ImmutableString(Zq::kMatchnameMotion), QDR::ImmutableString("KF.KSTV Motion"));
}

} // namespace
} // namespace rendertest

namespace rendertest {
namespace {

// A failed render names its failing step and the source file; a render
// that succeeds after a clear leaves nothing behind.
TEST_F(RenderTest, FailedRenderNamesItsStep)
{
    const std::string failing = Clip("width=32\nheight=24\nrate=25/1\nframes=10\nfail=frame\n");
    const std::string good = Clip("width=32\nheight=24\nrate=25/1\nframes=10\n");
    Zq::RenderRequest impossible = Bgra();
    impossible.pixelFormats = {qelmediatypes::PixelFormat(0x7A7A7A7A, qelmediatypes::PixelFormatProperties(0))};
    const struct {
        const char* what;
        std::string clip;
        Zq::RenderRequest request;
        const char* step; // nullptr: the render succeeds
        bool namesFile;
    } cases[] = {
        {"the importer gives no frame", failing, Bgra(), "importing the frame", true},
        {"no converter reaches the asked format", good, impossible, "the pixel conversion", false},
        {"a good render", good, Bgra(), nullptr, false},
    };
    for (const auto& c : cases) {
        Zq::ClearLastRenderFailure();
        auto seq = SequenceOf(OpenClip(c.clip), 32, 24, mt::kFrameRate_VideoPAL);
        FK::VideoFrameRef f;
        const QDR::Result r = Zq::VisionRender::RenderSequenceFrame(seq, TickTime(0.2), c.request, f);
        Zq::RenderFailure failure;
        const bool noted = Zq::GetLastRenderFailure(failure);
        if (!c.step) {
            EXPECT_EQ(r, 0) << c.what;
            EXPECT_FALSE(noted) << c.what << ": " << failure.step;
            continue;
        }
        EXPECT_LT(r, 0) << c.what;
        ASSERT_TRUE(noted) << c.what;
        EXPECT_EQ(failure.step, c.step) << c.what;
        EXPECT_EQ(failure.result, r) << c.what;
        EXPECT_EQ(failure.file, c.namesFile ? U16(c.clip) : std::u16string()) << c.what;
    }
}

} // namespace
} // namespace rendertest
