// The multimedia-stream stand-in on its own: the pins' connection formats,
// the audio formats the audio stream offers (compressed audio as 16-bit
// PCM), exact seeks, surfaces and the states a sample needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DirectShow/DirectShow.h"

namespace {

using namespace DirectShow;

// Runs a command through the shell and returns what it wrote to standard output, byte for byte;
// standard error is discarded. A command that can't be started or exits non-zero records a
// non-fatal test failure and the caller still gets whatever output came, so callers that index
// into the result check its size first.
std::string Tool(const std::string& command, const std::string& package)
{
    std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    std::string out;
    char buf[65536];
    // The null test on p comes first, so a failed popen skips the read. Appending by length rather
    // than as a C string keeps the zero bytes that raw pictures contain.
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    if (!p || ::pclose(p) != 0)
        ADD_FAILURE() << command << " failed; is the package " << package << " installed?";
    return out;
}

class DirectShowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/directshow-test-XXXXXX";
        mDir = ::mkdtemp(tmpl);
        Testing::ClearFailures();
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    // Makes a one-second AVI with a 32x24 test picture and a 48 kHz tone, and returns its path.
    // The options stand after both inputs, so ffmpeg applies them to the output file. The rate is
    // text so that a fraction such as 30000/1001 stays exact.
    std::string Avi(const std::string& name, const std::string& options, const std::string& rate = "25")
    {
        std::string path = mDir + "/" + name;
        Tool("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=" + rate +
                 ":duration=1 -f lavfi -i sine=sample_rate=48000:duration=1 " + options + " '" + path + "'",
             "ffmpeg");
        return path;
    }
    // A stream with the purposes asked, opened and running.
    IAMMultiMediaStream* Open(const std::string& path, bool video, bool audio, IDirectDraw* dd = nullptr)
    {
        IAMMultiMediaStream* s = nullptr;
        EXPECT_EQ(CreateAMMultiMediaStream(&s), S_OK);
        EXPECT_EQ(s->Initialize(STREAMTYPE_READ, 0, nullptr), S_OK);
        if (video) {
            EXPECT_EQ(s->AddMediaStream(dd, &MSPID_PrimaryVideo, 0, nullptr), S_OK);
        }
        if (audio) {
            EXPECT_EQ(s->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr), S_OK);
        }
        // Widens byte by byte, which is right only for ASCII paths; the temporary directory and
        // the file names used here are ASCII.
        const std::u16string u(path.begin(), path.end());
        // The streams are added before the file is opened. No state is set here: tests that update
        // samples call SetState(STREAMSTATE_RUN) themselves. The caller releases the returned
        // stream.
        EXPECT_EQ(s->OpenFile(u.c_str(), AMMSF_NOCLOCK), S_OK);
        return s;
    }
    std::string mDir;
};

// Pins: the video connection's AvgTimePerFrame is 10^7 / the rate,
// truncated; the audio connection carries the stream's own format.
TEST_F(DirectShowTest, PinsAndTheirFormats)
{
    IAMMultiMediaStream* s = Open(Avi("ntsc.avi", "-c:v mjpeg -c:a pcm_s16le", "30000/1001"), true, true);
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(s->GetFilterGraph(&graph), S_OK);
    IEnumFilters* filters = nullptr;
    ASSERT_EQ(graph->EnumFilters(&filters), S_OK);
    IBaseFilter* filter = nullptr;
    uint32_t got = 0;
    ASSERT_EQ(filters->Next(1, &filter, &got), S_OK);
    IEnumPins* pins = nullptr;
    ASSERT_EQ(filter->EnumPins(&pins), S_OK);
    IPin* pin[3] = {};
    // Asking for three when there are two gives S_FALSE with got = 2. The third entry stays null
    // from its initialiser, which the release loop below checks for.
    EXPECT_EQ(pins->Next(3, pin, &got), S_FALSE);
    ASSERT_EQ(got, 2u);
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(pin[0]->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.formattype, FORMAT_VideoInfo);
    ASSERT_EQ(mt.cbFormat, sizeof(VIDEOINFOHEADER));
    // 10^7 * 1001 / 30000 = 333666.67 units of 100 ns, so rounding to nearest would give 333667
    // and fail here.
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame, 333666);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth, 32);
    FreeMediaType(mt);
    ASSERT_EQ(pin[1]->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.formattype, FORMAT_WaveFormatEx);
    // Copied by value because FreeMediaType below releases the block that pbFormat points to.
    const WAVEFORMATEX w = *reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat);
    EXPECT_EQ(w.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(w.nSamplesPerSec, 48000u);
    EXPECT_EQ(w.wBitsPerSample, 16);
    FreeMediaType(mt);
    PIN_DIRECTION dir;
    EXPECT_EQ(pin[0]->QueryDirection(&dir), S_OK);
    EXPECT_EQ(dir, PINDIR_OUTPUT);
    for (IPin* p : pin)
        if (p)
            p->Release();
    pins->Release();
    filter->Release();
    filters->Release();
    graph->Release();
    uint32_t flags = 0;
    EXPECT_EQ(s->GetInformation(&flags, nullptr), S_OK);
    EXPECT_TRUE(flags & MMSSF_SUPPORTSEEK);
    STREAM_TIME d = 0;
    EXPECT_EQ(s->GetDuration(&d), S_OK);
    // One second is 10^7 units. The 4e5 tolerance is 40 ms, a little more than one picture at this
    // rate.
    EXPECT_NEAR(double(d), 1e7, 4e5);
    s->Release();
}

// The audio stream's format: PCM and float as stored, compressed audio as
// 16-bit PCM; updates fill whole frames and end with MS_S_ENDOFSTREAM.
TEST_F(DirectShowTest, AudioFormatsAndSamples)
{
    struct Case {
        std::string codec;
        uint16_t tag, bits;
    };
    const Case cases[] = {{"pcm_u8", WAVE_FORMAT_PCM, 8},
                          {"pcm_s24le", WAVE_FORMAT_PCM, 24},
                          {"pcm_f32le", WAVE_FORMAT_IEEE_FLOAT, 32},
                          {"mp2", WAVE_FORMAT_PCM, 16}};
    for (const Case& c : cases) {
        IAMMultiMediaStream* s = Open(Avi(c.codec + ".avi", "-c:v mjpeg -c:a " + c.codec), false, true);
        IMediaStream* ms = nullptr;
        ASSERT_EQ(s->GetMediaStream(&MSPID_PrimaryAudio, &ms), S_OK);
        void* face = nullptr;
        // The interface obtained here holds its own reference, so audio and ms are each released
        // at the end of the round.
        ASSERT_EQ(ms->QueryInterface(IAudioMediaStream::kIID, &face), 0);
        auto* audio = static_cast<IAudioMediaStream*>(face);
        WAVEFORMATEX w{};
        ASSERT_EQ(audio->GetFormat(&w), S_OK);
        EXPECT_EQ(w.wFormatTag, c.tag) << c.codec;
        EXPECT_EQ(w.wBitsPerSample, c.bits) << c.codec;
        // The tone has one channel, so a block is a single sample: 24 bits give 3 bytes.
        EXPECT_EQ(w.nBlockAlign, c.bits / 8) << c.codec;
        IAudioData* data = nullptr;
        ASSERT_EQ(CreateAudioData(&data), S_OK);
        ASSERT_EQ(data->SetFormat(&w), S_OK);
        // 4099 is no multiple of 2, 3 or 4, so a full buffer can't end on a frame boundary by
        // chance: with 3-byte frames at most 4098 bytes may be reported.
        std::vector<uint8_t> buf(4099);
        ASSERT_EQ(data->SetBuffer(uint32_t(buf.size()), buf.data(), 0), S_OK);
        IAudioStreamSample* sample = nullptr;
        ASSERT_EQ(audio->CreateSample(data, 0, &sample), S_OK);
        EXPECT_EQ(sample->Update(0, nullptr, nullptr, 0), MS_E_NOTRUNNING);
        ASSERT_EQ(s->SetState(STREAMSTATE_RUN), S_OK);
        uint64_t total = 0;
        HRESULT r;
        // Each round overwrites the same buffer and only the byte count is summed. Any result but
        // S_OK ends the loop, so the check after it tells the end of the stream from an error.
        while ((r = sample->Update(0, nullptr, nullptr, 0)) == S_OK) {
            uint32_t actual = 0;
            data->GetInfo(nullptr, nullptr, &actual);
            EXPECT_EQ(actual % w.nBlockAlign, 0u);
            total += actual;
        }
        EXPECT_EQ(r, MS_S_ENDOFSTREAM) << c.codec;
        const auto frames = total / w.nBlockAlign; // whole blocks
        // The tolerance of 1200 frames is 25 ms, enough for an encoder that pads to fixed blocks,
        // such as the 1152 samples of an mp2 frame.
        EXPECT_NEAR(double(frames), 48000.0, 1200.0) << c.codec;
        sample->Release();
        data->Release();
        audio->Release();
        ms->Release();
        s->Release();
    }
}

// A seek lands on the frame asked for, also between key frames; surfaces
// are 24-bit RGB only and lock once at a time.
TEST_F(DirectShowTest, ExactSeeksAndSurfaces)
{
    // Key frames are at most 12 pictures apart, so a seek between them has to decode forward from
    // an earlier one. Without B-frames, decoding order is display order.
    const std::string path = Avi("gop.avi", "-c:v mpeg4 -g 12 -bf 0 -c:a pcm_s16le");
    // The reference is decoded from the same lossy file, not taken from the generator, so pictures
    // can be compared byte for byte. Rows are packed from the top, and picture n starts at n *
    // 2304.
    const std::string ref = Tool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 -", "ffmpeg");
    const size_t frameBytes = 32 * 24 * 3;
    ASSERT_GE(ref.size(), frameBytes * 25);
    IDirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), S_OK);
    EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), S_OK);
    DDSURFACEDESC want{};
    want.dwSize = sizeof want;
    want.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    want.dwWidth = 32;
    want.dwHeight = 24;
    want.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    // These masks put blue in the lowest byte, which in little-endian memory gives the B, G, R
    // order of the reference.
    want.ddpfPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
    IDirectDrawSurface* surface = nullptr;
    EXPECT_EQ(dd->CreateSurface(&want, &surface, nullptr), DDERR_INVALIDPARAMS);
    // Only the bit count changes between the refused and the accepted request, so it alone decides
    // the result.
    want.ddpfPixelFormat.dwRGBBitCount = 24;
    ASSERT_EQ(dd->CreateSurface(&want, &surface, nullptr), S_OK);
    DDSURFACEDESC locked{};
    ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), S_OK);
    EXPECT_EQ(locked.lPitch, 96);
    EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(surface->Unlock(nullptr), S_OK);
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);

    IAMMultiMediaStream* s = Open(path, true, false, dd);
    IMediaStream* ms = nullptr;
    ASSERT_EQ(s->GetMediaStream(&MSPID_PrimaryVideo, &ms), S_OK);
    void* face = nullptr;
    ASSERT_EQ(ms->QueryInterface(IDirectDrawMediaStream::kIID, &face), 0);
    auto* video = static_cast<IDirectDrawMediaStream*>(face);
    IDirectDrawStreamSample* sample = nullptr;
    ASSERT_EQ(video->CreateSample(surface, nullptr, 0, &sample), S_OK);
    ASSERT_EQ(s->SetState(STREAMSTATE_RUN), S_OK);
    Testing::ResetSeekCount();
    // The order mixes jumps back and forth with a step to the neighbouring picture (11 to 12) and
    // a return to the start. At 25 pictures a second each lasts 400000 units, so picture 17 is at
    // 6800000.
    for (int n : {17, 5, 11, 12, 0, 23}) {
        ASSERT_EQ(s->Seek(int64_t(n) * 400000), S_OK);
        ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
        ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), S_OK);
        const auto* px = static_cast<const uint8_t*>(locked.lpSurface);
        // Counting mismatches gives one failure per picture instead of one per byte. In the loops
        // x runs over 96 bytes, not pixels, and the surface is stepped by its own pitch.
        size_t bad = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 96; ++x)
                if (px[y * locked.lPitch + x] != uint8_t(ref[frameBytes * size_t(n) + size_t(y) * 96 + x]))
                    ++bad;
        EXPECT_EQ(bad, 0u) << "frame " << n;
        surface->Unlock(nullptr);
    }
    EXPECT_EQ(Testing::SeekCount(), 6);
    // Updates go on in order after a seek.
    ASSERT_EQ(sample->Update(SSUPDATE_CONTINUOUS, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), S_OK);
    // The last seek went to picture 23, so the next update must deliver 24, the last of the 25.
    // Only its top row is compared.
    EXPECT_EQ(std::memcmp(locked.lpSurface, ref.data() + frameBytes * 24, 96), 0);
    surface->Unlock(nullptr);
    sample->Release();
    video->Release();
    ms->Release();
    s->Release();
    surface->Release();
    dd->Release();
}

} // namespace
