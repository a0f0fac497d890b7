// Frames of media files: the three exports over the importer host and the
// preview renderer, the media rendering suite, the legacy utility slots and
// the forwarding of the file registration suite.
#include <cstring>

#include "FrameKit/FrameKit.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "RenderSupport.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/KFSuites.h"
#include "effecthost/MediaFileFrames.h"
#include "plugloader/PlugLoader.h"
#include "sdk/KFSuites.h"
#include "sdk/LegacyTime.h"
#include "sdk/PiSuites.h"

namespace {

using qelmediatypes::TickTime;
using Slot = void (*)();

// Looks a suite up and views its table as an array of function pointers, so that tests can reach
// slots by index; each slot must be cast to its real signature before it is called. The suite is
// released before returning, which keeps the acquire count balanced without work in the tests.
// Null means that the suite could not be acquired.
const Slot* Acquire(const char* name, int version)
{
    const void* table = nullptr;
    HBBasicSuite* basic = Zq::HoneybellSupport::SDKCallback_GetSPBasicSuite();
    if (basic->AcquireSuite(name, version, &table) != 0)
        return nullptr;
    basic->ReleaseSuite(name, version);
    return static_cast<const Slot*>(table);
}

zereviz::UTF16String U(const std::string& s) { return rendertest::U16(s); }

class KFMediaFilesTest : public rendertest::RenderTest {
protected:
    // Acquire finds the effect suites only after this registration. It runs before each test, so
    // within one process registering again must still answer 0.
    void SetUp() override
    {
        RenderTest::SetUp();
        ASSERT_EQ(Zq::RegisterEffectSuites(), 0);
    }
    // The test clips carry the frame number in their colours: blue holds its low eight bits and
    // green the next ones. Reading one blue value therefore tells which frame was rendered, as
    // long as the number stays below 256.
    uint8_t BlueAt(const FK::VideoFrameRef& frame, int32_t x, int32_t y) { return rendertest::PixelOf(frame, x, y).b; }
};

// Frame N of a test clip, at its time, with the clip's colours.
TEST_F(KFMediaFilesTest, RenderFrameFromFileGivesTheFrameAtTheTime)
{
    const std::string path = Clip("width=32\nheight=32\nrate=25/1\nframes=20\n");
    FK::VideoFrameRef frame;
    // 0.4 s at 25 frames a second is frame 10, the blue value expected below. Results are signed,
    // with failures negative, so the check accepts any value from 0 up.
    ASSERT_GE(Zq::RenderFrameFromFile(U(path), TickTime(0.4), QDR::ParamRect<CRect>(0, 0, 32, 32),
                                      qelmediatypes::kPixelAspectRatio_Square, frame),
              0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetPixelFormat(), Kvx::kPixelFormat_BGRA_4444_8u);
    EXPECT_EQ(BlueAt(frame, 16, 16), 10);
    // An empty format list renders in the stream's own formats.
    FK::VideoFrameRef native;
    ASSERT_GE(Zq::RenderFrameFromFileWithPixelFormats(U(path), TickTime(0.4), QDR::ParamRect<CRect>(0, 0, 32, 32),
                                                      qelmediatypes::kPixelAspectRatio_Square, {}, native),
              0);
    ASSERT_TRUE(native);
    EXPECT_EQ(BlueAt(native, 16, 16), 10);

    // A still has no rate: it is rendered at the NTSC rate.
    const std::string still = Clip("width=32\nheight=32\nstill=1\n");
    FK::VideoFrameRef atNTSC;
    EXPECT_GE(Zq::RenderFrameFromFile(U(still), TickTime(0.0), QDR::ParamRect<CRect>(0, 0, 32, 32),
                                      qelmediatypes::kPixelAspectRatio_Square, atNTSC),
              0);

    // Bounds and ratio.
    int32_t w = 0, h = 0;
    qelmediatypes::PixelAspectRatio par;
    EXPECT_GE(Zq::GetFileVideoBounds(U(path), w, h, par), 0);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
}

// Contracts before the file is touched; a file without video answers
// 0xA00D0000 and leaves the outputs.
TEST_F(KFMediaFilesTest, ContractsAndFilesWithoutVideo)
{
    FK::VideoFrameRef frame;
    const zereviz::UTF16String missing = U(mDir + "/none.tstclip");
    // The three calls break one rule each: a negative time, a ratio with denominator 0 and a ratio
    // with numerator 0. They throw, whereas a missing file with valid arguments is reported as a
    // negative result, as the last check of this test shows for the bounds.
    EXPECT_ANY_THROW(Zq::RenderFrameFromFile(missing, TickTime(-1.0), QDR::ParamRect<CRect>(0, 0, 8, 8),
                                             qelmediatypes::kPixelAspectRatio_Square, frame));
    EXPECT_ANY_THROW(Zq::RenderFrameFromFile(missing, TickTime(0.0), QDR::ParamRect<CRect>(0, 0, 8, 8),
                                             qelmediatypes::PixelAspectRatio(1, 0), frame));
    EXPECT_ANY_THROW(Zq::RenderFrameFromFile(missing, TickTime(0.0), QDR::ParamRect<CRect>(0, 0, 8, 8),
                                             qelmediatypes::PixelAspectRatio(0, 1), frame));
    EXPECT_FALSE(frame);
    const std::string audio = Clip("width=32\nheight=32\nvideo=0\naudiorate=48000\n");
    // Start values that a 32 x 32 clip would not give, so a write to an output on the failing path
    // would show.
    int32_t w = -3, h = -4;
    qelmediatypes::PixelAspectRatio par(5, 7);
    EXPECT_EQ(Zq::GetFileVideoBounds(U(audio), w, h, par), Zq::kResultNoVideo);
    EXPECT_EQ(w, -3);
    EXPECT_EQ(h, -4);
    EXPECT_EQ(par, qelmediatypes::PixelAspectRatio(5, 7));
    EXPECT_LT(Zq::GetFileVideoBounds(missing, w, h, par), 0);
}

// Media rendering slot 0: the time record's scale read unsigned, 0 refused.
TEST_F(KFMediaFilesTest, MediaRenderingSuite)
{
    const std::string path = Clip("width=32\nheight=32\nrate=25/1\nframes=20\n");
    const Slot* t = Acquire(kPFMediaRenderingSuite, 1);
    ASSERT_TRUE(t);
    auto render = reinterpret_cast<PF_RenderMediaFrameFunc>(t[0]);
    auto size = reinterpret_cast<PF_GetMediaVideoSizeFunc>(t[1]);
    Zq::KFEffectReference ref;
    PF_LayerDef world{};
    ASSERT_TRUE(FK::NewPF_WorldWithNewFrameKit(32, 32, Kvx::kPixelFormat_BGRA_4444_8u,
                                               qelmediatypes::kPixelAspectRatio_Square, &world));
    // The scale is 2^31, which does not fit a signed 32-bit integer; read as signed it would turn
    // the time into -0.5 s. Read unsigned, 2^30 / 2^31 is 0.5 s, and 0.5 x 25 = 12.5 falls within
    // frame 12.
    PF_MediaTime half{int32_t(0x40000000), 0x80000000u}; // 0.5 s: frame 12
    EXPECT_EQ(render(ref.AsProgPtr(), path.c_str(), &half, &world), 0);
    // The frame behind the world's data, so the pixels that the suite writes into the world can be
    // read through it.
    FK::VideoFrameRef target = FK::GetPFWorldFrameMapping(world.data);
    ASSERT_TRUE(target);
    EXPECT_EQ(BlueAt(target, 16, 16), 12);
    // A scale of 0 would mean dividing by zero, so it is refused as a bad parameter, just like a
    // null path.
    PF_MediaTime zero{1, 0};
    EXPECT_EQ(render(ref.AsProgPtr(), path.c_str(), &zero, &world), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(render(ref.AsProgPtr(), nullptr, &half, &world), PF_Err_BAD_CALLBACK_PARAM);
    // A world without a ratio renders at the render state's ratio; an
    // invalid reference then cannot give one.
    world.pix_aspect_den = 0;
    // Time 0/25 is frame 0. The world still holds frame 12 from the render above, so a blue value
    // of 0 proves that this call really drew.
    PF_MediaTime first{0, 25};
    EXPECT_EQ(render(ref.AsProgPtr(), path.c_str(), &first, &world), 0);
    EXPECT_EQ(BlueAt(target, 16, 16), 0);
    // Storage with the size and alignment of a reference in which no reference was ever
    // constructed. The call has to notice that and answer with an error.
    alignas(Zq::KFEffectReference) unsigned char junk[sizeof(Zq::KFEffectReference)] = {};
    EXPECT_EQ(render(reinterpret_cast<PF_ProgPtr>(junk), path.c_str(), &first, &world), PF_Err_BAD_CALLBACK_PARAM);
    FK::DisposePF_WorldFromFrameKit(world.data);

    int32_t w = 0, h = 0;
    uint32_t num = 0, den = 0;
    EXPECT_EQ(size(ref.AsProgPtr(), path.c_str(), &w, &h, &num, &den), 0);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    // One null output is enough for a refusal, even though the other pointers are valid.
    EXPECT_EQ(size(ref.AsProgPtr(), path.c_str(), nullptr, &h, &num, &den), PF_Err_BAD_CALLBACK_PARAM);
}

// Media rendering slot 0 with ratios the renderer cannot take (an unknown
// ratio, 0 : 1, and "any", 1 : 0), from the world or, for a world without a
// denominator, from the render state: they render at square pixels rather
// than break the renderer's contract.
TEST_F(KFMediaFilesTest, MediaRenderingUnknownRatiosRenderSquare)
{
    const std::string path = Clip("width=32\nheight=32\nrate=25/1\nframes=20\n");
    const Slot* t = Acquire(kPFMediaRenderingSuite, 1);
    ASSERT_TRUE(t);
    auto render = reinterpret_cast<PF_RenderMediaFrameFunc>(t[0]);
    PF_LayerDef world{};
    ASSERT_TRUE(FK::NewPF_WorldWithNewFrameKit(32, 32, Kvx::kPixelFormat_BGRA_4444_8u,
                                               qelmediatypes::kPixelAspectRatio_Square, &world));
    FK::VideoFrameRef target = FK::GetPFWorldFrameMapping(world.data);
    ASSERT_TRUE(target);
    // A world denominator of 0 hands the choice to the render state, so the first case tests the
    // world's own ratio and the other two the state's. The frame numbers differ from case to case,
    // so a picture left over from an earlier case cannot pass for the right one.
    const struct {
        const char* name;
        uint32_t num, den;                     // the world's ratio
        qelmediatypes::PixelAspectRatio state; // the render state's
        int32_t frame;
    } cases[] = {
        {"unknown world ratio", 0, 1, qelmediatypes::kPixelAspectRatio_Square, 3},
        {"state unknown", 1, 0, qelmediatypes::kPixelAspectRatio_Unknown, 5},
        {"state any", 1, 0, qelmediatypes::kPixelAspectRatio_Any, 7},
    };
    for (const auto& c : cases) {
        Zq::KFEffectReference ref;
        Zq::KFRenderState state;
        state.SetPixelAspectRatio(c.state);
        ref.SetRenderState(state);
        world.pix_aspect_num = c.num;
        world.pix_aspect_den = c.den;
        // Fills the 32 rows, padding included, with 255. None of the expected frames 3, 5 and 7
        // has that blue value, so a render that reports success without drawing fails the check.
        std::memset(target->GetPixels(), 0xFF, size_t(target->GetRowBytes()) * 32);
        // The frame number over the clip's rate of 25 is exactly the start of that frame.
        PF_MediaTime at{c.frame, 25};
        EXPECT_EQ(render(ref.AsProgPtr(), path.c_str(), &at, &world), 0) << c.name;
        EXPECT_EQ(BlueAt(target, 16, 16), c.frame) << c.name;
    }
    target = nullptr;
    FK::DisposePF_WorldFromFrameKit(world.data);
}

// The legacy utility slots: time base, frame N of 29.97 material, bounds.
TEST_F(KFMediaFilesTest, LegacyUtilitySlots)
{
    Zq::PlugLoader::Initialize();
    // Shuts the loader down even when an ASSERT leaves the test early. It is declared ahead of the
    // frames and records below, and since locals are destroyed in reverse order, the loader
    // outlives them.
    struct Stop {
        ~Stop() { Zq::PlugLoader::Shutdown(); }
    } stop;
    // The slots have to be filled before they are read from the plug-in suite's table.
    ASSERT_EQ(Zq::FillLegacyUtilitySlots(), 0);
    piSuites* suites = Zq::GetPluginSuitePtr();
    ASSERT_TRUE(suites && suites->utilFuncs);
    using TimeBase = int32_t (*)(const piFileRecord*, int32_t, TDB_TimeRecord*);
    using Frame = int32_t (*)(const piFileRecord*, int32_t, void*, const int32_t*);
    using Bounds = int32_t (*)(const piFileRecord*, int32_t*);
    // The table stores untyped function pointers. Each alias must match the signature of the
    // function behind its slot, because calling through another type is undefined behaviour.
    auto timeBase = reinterpret_cast<TimeBase>(suites->utilFuncs->slot[2]);
    auto frame = reinterpret_cast<Frame>(suites->utilFuncs->slot[3]);
    auto bounds = reinterpret_cast<Bounds>(suites->utilFuncs->slot[6]);
    piFileRecord file{};
    const std::string path = Clip("width=32\nheight=32\nrate=30000/1001\nframes=2000\n");
    std::snprintf(file.path, sizeof(file.path), "%s", path.c_str());
    TDB_TimeRecord base{};
    ASSERT_EQ(timeBase(&file, 0, &base), 0);
    EXPECT_EQ(base.scale, 30000);
    EXPECT_EQ(base.sampleSize, 1001);
    // The length is in units of the scale: 2000 frames of 1001 units are 2002000, or about 66.7 s
    // at 30000 units a second.
    EXPECT_EQ(base.value, 2000 * 1001);
    EXPECT_EQ(timeBase(nullptr, 0, &base), -1);
    // A second argument of 1 asks for the sound instead of the picture. This clip has audio
    // although its description does not mention any; the next one turns it off with a rate of 0
    // and gets -1.
    EXPECT_EQ(timeBase(&file, 1, &base), 0); // the clip's audio
    piFileRecord silent{};
    const std::string video = Clip("width=32\nheight=32\nrate=25/1\nframes=10\naudiorate=0\n");
    std::snprintf(silent.path, sizeof(silent.path), "%s", video.c_str());
    EXPECT_EQ(timeBase(&silent, 1, &base), -1); // no audio stream

    FK::VideoFrameRef target;
    ASSERT_EQ(FK::CreateVideoFrame(target, Kvx::kPixelFormat_BGRA_4444_8u, 32, 32,
                                   qelmediatypes::kPixelAspectRatio_Square, false, false),
              0);
    // The handle wraps the frame, so what the slot draws through it appears in target, where the
    // checks read it.
    VOviHandle vovi = FK::NewVOviFromVideoFrame(target);
    ASSERT_TRUE(vovi);
    const int32_t rect[4] = {0, 0, 32, 32};
    ASSERT_EQ(frame(&file, 1000, vovi, rect), 0);
    // Frame 1000 is 3 x 256 + 232, so blue must be 232 and green 3. A number above 255 is needed
    // to see that the high part is right as well.
    EXPECT_EQ(rendertest::PixelOf(target, 16, 16).b, 1000 & 0xFF);
    EXPECT_EQ(rendertest::PixelOf(target, 16, 16).g, 1000 >> 8);
    // Going back to frame 0 has to replace the 232 left by the previous call, so the second
    // request must be drawn too.
    ASSERT_EQ(frame(&file, 0, vovi, rect), 0);
    EXPECT_EQ(rendertest::PixelOf(target, 16, 16).b, 0);
    EXPECT_EQ(frame(&file, 0, nullptr, rect), -1);
    FK::DisposeVOviFromVideoFrame(vovi);

    // Filled with 9 beforehand, so the 32s checked below can only come from the call.
    int32_t r[4] = {9, 9, 9, 9};
    ASSERT_EQ(bounds(&file, r), 0);
    EXPECT_EQ(r[2], 32);
    EXPECT_EQ(r[3], 32);
    piFileRecord missing{};
    std::snprintf(missing.path, sizeof(missing.path), "%s/none.tstclip", mDir.c_str());
    EXPECT_EQ(bounds(&missing, r), -1);
    // Slot 4 is callable and answers -1, the same value the other slots give for a failure.
    EXPECT_EQ(reinterpret_cast<int32_t (*)()>(suites->utilFuncs->slot[4])(), -1);
}

// File registration forwards with the plug-in ID first; a zero ID answers
// 516 without the host's suite.
struct Recorded {
    // What the recording functions saw: how often they were called, the plug-in ID, and the first
    // and last of the forwarded arguments. The answer goes the other way; a test sets it to choose
    // what the host's suite returns.
    int calls = 0;
    int32_t id = 0;
    intptr_t a3 = 0, a7 = 0;
    int32_t answer = 0;
};
// Global because the suite's entries are plain function pointers with no context argument to carry
// it. The test resets it before its first call.
Recorded sRecorded;
// Receives the ID in place of the reference and suite pointer that the caller passed: slot0(ref,
// basic, 11, 2, 3, 4, 55) arrives here as (77, 11, 2, 3, 4, 55). Checking both ends of the list
// shows that the arguments did not shift.
int32_t Record0(int32_t id, intptr_t a3, intptr_t, intptr_t, intptr_t, intptr_t a7)
{
    ++sRecorded.calls;
    sRecorded.id = id;
    sRecorded.a3 = a3;
    sRecorded.a7 = a7;
    return sRecorded.answer;
}
// The test's slot1 calls are both refused beforehand. If one got through, it would raise the call
// count and break the check that it is still 1.
int32_t Record1(int32_t id, intptr_t a3, intptr_t, intptr_t)
{
    ++sRecorded.calls;
    sRecorded.id = id;
    sRecorded.a3 = a3;
    return sRecorded.answer;
}
int32_t Record2(int32_t id, intptr_t a3)
{
    ++sRecorded.calls;
    sRecorded.id = id;
    sRecorded.a3 = a3;
    return sRecorded.answer;
}
// The order of the functions is the order of the suite's slots. The table has static storage, so
// its address stays valid after the test that registers it has ended.
const CutwellFileRegistrationSuite kRecording = {&Record0, &Record1, &Record2};

TEST_F(KFMediaFilesTest, FileRegistrationForwards)
{
    // Stands in for the host's suite. The effect-side suite acquired next is the forwarder under
    // test, and its calls end up in the functions above.
    ASSERT_EQ(Zq::HoneybellSupport::RegisterSuite(kCutwellFileRegistrationSuite, 1, &kRecording), 0);
    const Slot* t = Acquire(kPFFileRegistrationSuite, 1);
    ASSERT_TRUE(t);
    auto slot0 = reinterpret_cast<PF_RegisterFile0Func>(t[0]);
    auto slot1 = reinterpret_cast<PF_RegisterFile1Func>(t[1]);
    auto slot2 = reinterpret_cast<PF_RegisterFile2Func>(t[2]);
    HBBasicSuite* basic = Zq::HoneybellSupport::SDKCallback_GetSPBasicSuite();
    Zq::KFEffectReference ref;
    sRecorded = {};
    EXPECT_EQ(slot0(ref.AsProgPtr(), basic, 1, 2, 3, 4, 5), PF_Err_BAD_CALLBACK_PARAM); // plug-in ID 0
    EXPECT_EQ(sRecorded.calls, 0);
    // With an ID set, the same slot that was just refused now reaches the host.
    ref.SetPluginID(77);
    EXPECT_EQ(slot0(ref.AsProgPtr(), basic, 11, 2, 3, 4, 55), 0);
    EXPECT_EQ(sRecorded.calls, 1);
    EXPECT_EQ(sRecorded.id, 77);
    EXPECT_EQ(sRecorded.a3, 11);
    EXPECT_EQ(sRecorded.a7, 55);
    EXPECT_EQ(slot0(ref.AsProgPtr(), basic, 0, 2, 3, 4, 5), PF_Err_BAD_CALLBACK_PARAM); // a3 required
    // Slot 1 is refused here for its last argument of 0 and in the next call for a null basic
    // suite. The count of 1 afterwards shows that neither reached the host.
    EXPECT_EQ(slot1(ref.AsProgPtr(), basic, 1, 2, 0), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(slot1(ref.AsProgPtr(), nullptr, 1, 2, 3), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(sRecorded.calls, 1);
    // The host's own error code is not handed on: -5 comes back as the general bad-parameter
    // error. The count going to 2 tells this case apart from the refusals, which never call the
    // host.
    sRecorded.answer = -5;
    EXPECT_EQ(slot2(ref.AsProgPtr(), basic, 9), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(sRecorded.calls, 2);
    EXPECT_EQ(sRecorded.a3, 9);
    // Each forwarded call must release the host's suite again, including the one whose answer was
    // an error; a missed release would leave the count above 0.
    EXPECT_EQ(Zq::HoneybellSupport::GetSuiteAcquireCount(kCutwellFileRegistrationSuite, 1), 0);
}

} // namespace
