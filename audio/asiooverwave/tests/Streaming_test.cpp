// Streaming: the switch order, data through output and input devices over
// ALSA's file plug-in, the clock modes, the burst check and the watchdog.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "DriverFixture.h"
#include "Interleave.h"

namespace aow_test {
namespace {

using asiooverwave::HalfPeriodMilliseconds;
using asiooverwave::QueueLimit;

TEST(StreamingRules, QueueLimitAndHalfPeriod)
{
    struct Limit {
        int32_t rate, limit;
    };
    for (Limit l : {Limit{44100, 3}, Limit{48000, 3}, Limit{96000, 6}, Limit{192000, 12}})
        EXPECT_EQ(QueueLimit(l.rate), l.limit) << l.rate;
    EXPECT_EQ(HalfPeriodMilliseconds(2048, 48000), 21);
    EXPECT_EQ(HalfPeriodMilliseconds(16, 48000), 1);
}

// The host's halves as it writes them: switch k writes k*100 + frame on
// the left and the negative on the right.
struct Writer {
    std::vector<ASIOBufferInfo>* infos = nullptr;
    int32_t frames = 0;
    std::atomic<int32_t> k{0};
    bool isFloat = false;
    void operator()(int32_t index)
    {
        const int32_t n = k++;
        for (auto& info : *infos) {
            if (info.isInput)
                continue;
            const float sign = info.channelNum == 0 ? 1.0f : -1.0f;
            for (int32_t j = 0; j < frames; ++j) {
                const float v = sign * float((n * 100 + j) % 30000);
                if (isFloat)
                    static_cast<float*>(info.buffers[index])[j] = v / 32768.0f;
                else
                    static_cast<int16_t*>(info.buffers[index])[j] = int16_t(v);
            }
        }
    }
};

// Nominal pacing: 0 (the prefill), then 1, 0, 1, ...; the file holds the
// host's halves interleaved, whole buffers in switch order.
TEST_F(DriverTest, OutputStreamsInterleavedInSwitchOrder)
{
    WriteList(FileOutput("Out", "out.raw", 2));
    OpenDriver();
    const int32_t frames = 256;
    auto infos = CreateAll(frames);
    ASSERT_EQ(infos.size(), 2u);
    Writer w;
    w.infos = &infos;
    w.frames = frames;
    host.onSwitch = std::ref(w);
    ASSERT_EQ(driver->start(), 0);
    ASSERT_TRUE(host.WaitForSwitches(20));
    ASSERT_EQ(driver->stop(), 0);
    host.onSwitch = nullptr;
    {
        std::lock_guard l(host.m);
        for (size_t i = 0; i < host.switches.size(); ++i)
            ASSERT_EQ(host.switches[i], int32_t(i % 2)) << i;
    }
    const auto bytes = ReadFile("out.raw");
    const size_t block = size_t(frames) * 4;
    ASSERT_EQ(bytes.size() % block, 0u);
    const size_t blocks = bytes.size() / block;
    EXPECT_GE(blocks, 10u);
    EXPECT_LE(blocks, size_t(w.k.load()));
    const auto* s = reinterpret_cast<const int16_t*>(bytes.data());
    for (size_t b = 0; b < blocks; ++b)
        for (int32_t j = 0; j < frames; ++j) {
            const int16_t v = int16_t((int32_t(b) * 100 + j) % 30000);
            ASSERT_EQ(s[(b * frames + size_t(j)) * 2], v) << "block " << b << " frame " << j;
            ASSERT_EQ(s[(b * frames + size_t(j)) * 2 + 1], int16_t(-v));
        }
}

// 16-bit stereo, four frames: [1,2,3,4] and [5,6,7,8] give 1,5,2,6,3,7,4,8.
TEST_F(DriverTest, FourFrameInterleave)
{
    WriteList(FileOutput("Out", "four.raw", 2, " pacing immediate\n"));
    OpenDriver();
    auto d = Engine().OutputDevice(0);
    ASSERT_TRUE(d->Open(48000, 16, 2, 4));
    int16_t left[4] = {1, 2, 3, 4}, right[4] = {5, 6, 7, 8};
    ASSERT_TRUE(d->Fill({{left, 0}, {right, 1}}));
    ASSERT_TRUE(d->Activate());
    for (int k = 0; k < 2000 && d->QueuedCount() > 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(d->Deactivate(true));
    const auto bytes = ReadFile("four.raw");
    ASSERT_EQ(bytes.size(), 16u);
    const auto* s = reinterpret_cast<const int16_t*>(bytes.data());
    EXPECT_EQ(std::vector<int16_t>(s, s + 8), (std::vector<int16_t>{1, 5, 2, 6, 3, 7, 4, 8}));
}

// A float output, read back by sox as raw 32-bit float stereo.
TEST_F(DriverTest, FloatOutputReadBySox)
{
    WriteList(FileOutput("Out", "float.raw", 2));
    StoreEnabled({"Out"}, {}, 256, 19, 16);
    OpenDriver();
    const int32_t frames = 256;
    auto infos = CreateAll(frames);
    Writer w;
    w.infos = &infos;
    w.frames = frames;
    w.isFloat = true;
    host.onSwitch = std::ref(w);
    ASSERT_EQ(driver->start(), 0);
    ASSERT_TRUE(host.WaitForSwitches(8));
    ASSERT_EQ(driver->stop(), 0);
    host.onSwitch = nullptr;
    const std::string command = "sox -t raw -r 48000 -e floating-point -b 32 -c 2 " + root + "/float.raw -t dat - 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string line;
    char buf[512];
    size_t frame = 0;
    while (fgets(buf, sizeof(buf), p)) {
        if (buf[0] == ';')
            continue;
        double t = 0, l = 0, r = 0;
        ASSERT_EQ(sscanf(buf, "%lf %lf %lf", &t, &l, &r), 3) << buf;
        const size_t b = frame / size_t(frames), j = frame % size_t(frames);
        const double v = double((int32_t(b) * 100 + int32_t(j)) % 30000) / 32768.0;
        ASSERT_NEAR(l, v, 1e-6) << "frame " << frame;
        ASSERT_NEAR(r, -v, 1e-6) << "frame " << frame;
        ++frame;
    }
    EXPECT_EQ(pclose(p), 0);
    EXPECT_GE(frame, size_t(4 * frames));
}

// An input over a file of known samples: silence until three recorded
// buffers wait, then the recorded buffers in order with nothing lost.
TEST_F(DriverTest, InputGivesSilenceThenRecordedBuffersInOrder)
{
    std::vector<int16_t> samples(2 * 48000);
    for (size_t f = 0; f < samples.size() / 2; ++f) {
        samples[2 * f] = int16_t(f % 30000 + 1);
        samples[2 * f + 1] = int16_t(-int16_t(f % 30000 + 1));
    }
    std::ofstream(root + "/in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    WriteList(FileInput("Mic", "in.raw", 2, " preferred\n"));
    OpenDriver();
    const int32_t frames = 256;
    int32_t in = 0, out = 0;
    driver->getChannels(&in, &out);
    ASSERT_EQ(in, 2);
    std::vector<ASIOBufferInfo> infos = {{ASIOTrue, 0, {}}, {ASIOTrue, 1, {}}};
    ASSERT_EQ(driver->createBuffers(infos.data(), 2, frames, &host.callbacks), 0);
    std::vector<int16_t> firstLeft, firstRight;
    host.onSwitch = [&](int32_t index) {
        firstLeft.push_back(static_cast<int16_t*>(infos[0].buffers[index])[0]);
        firstRight.push_back(static_cast<int16_t*>(infos[1].buffers[index])[frames - 1]);
    };
    ASSERT_EQ(driver->start(), 0);
    ASSERT_TRUE(host.WaitForSwitches(24));
    ASSERT_EQ(driver->stop(), 0);
    host.onSwitch = nullptr;
    // The prefill and the first reads are silent; then buffer b begins
    // with frame b * 256 + 1, every one in turn.
    size_t k = 0;
    while (k < firstLeft.size() && firstLeft[k] == 0)
        ++k;
    EXPECT_GE(k, 3u);
    ASSERT_LT(k + 8, firstLeft.size());
    for (size_t b = 0; k + b < firstLeft.size(); ++b) {
        ASSERT_EQ(firstLeft[k + b], int16_t(b * frames + 1)) << "buffer " << b;
        ASSERT_EQ(firstRight[k + b], int16_t(-int16_t(b * frames + frames))) << "buffer " << b;
    }
}

// No enabled device: the prefill switch, then the clock alone.
TEST_F(DriverTest, PlaceholdersOnlyPrefillThenTimer)
{
    WriteList("");
    OpenDriver();
    CreateAll(256);
    const double t0 = asiooverwave::WaveEngine::ClockSeconds();
    ASSERT_EQ(driver->start(), 0);
    ASSERT_TRUE(host.WaitForSwitches(10));
    const double elapsed = asiooverwave::WaveEngine::ClockSeconds() - t0;
    ASSERT_EQ(driver->stop(), 0);
    const double period = 256.0 / 48000.0;
    // Switch 1 is the prefill; the ninth after it is due (9 - 0.2) periods on.
    EXPECT_GE(elapsed, (9 - 0.2) * period);
    std::lock_guard l(host.m);
    EXPECT_EQ(host.switches[0], 0);
    EXPECT_EQ(host.switches[1], 1);
}

// A headless host: no device opens, the switches follow the clock from 0
// at every start.
TEST_F(DriverTest, HeadlessHostRunsOnTheClock)
{
    WriteList(FileOutput("Out", "out.raw", 2));
    KLX::SetIsHeadless(true);
    OpenDriver();
    CreateAll(2048);
    const double period = 2048.0 / 48000.0;
    for (int round = 0; round < 2; ++round) {
        {
            std::lock_guard l(host.m);
            host.switches.clear();
        }
        const double t0 = asiooverwave::WaveEngine::ClockSeconds();
        ASSERT_EQ(driver->start(), 0);
        EXPECT_EQ(WinMM::testing::OpenDeviceCount(), 0);
        ASSERT_TRUE(host.WaitForSwitches(47));
        const double elapsed = asiooverwave::WaveEngine::ClockSeconds() - t0;
        ASSERT_EQ(driver->stop(), 0);
        // Never ahead of the clock: the 47th switch is due after two seconds.
        EXPECT_GE(elapsed, (47 - 0.2) * period);
        std::lock_guard l(host.m);
        EXPECT_EQ(host.switches[0], 0);
        // Nor far behind it once the thread has caught up.
        EXPECT_LE(double(host.switches.size()), 48.0 + std::max(0.0, elapsed - 2.0) / period + 1.0);
    }
    EXPECT_TRUE(ReadFile("out.raw").empty());
}

// An output whose device takes buffers at once: after more than 80
// switches in less than half their time the thread ends and the host is
// asked to reset.
TEST_F(DriverTest, BurstCheckEndsStreamingAndAsksForReset)
{
    WriteList(Null("output", "Fast", 2, " pacing immediate\n"));
    OpenDriver();
    CreateAll(2048);
    ASSERT_EQ(driver->start(), 0);
    ASSERT_TRUE(host.WaitForReset(60));
    EXPECT_GT(host.SwitchCount(), 80u);
    for (int k = 0; k < 5000 && !Engine().StreamingEnded(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(Engine().StreamingEnded());
    const size_t switches = host.SwitchCount();
    EXPECT_EQ(driver->stop(), 0);
    EXPECT_EQ(host.SwitchCount(), switches);
}

// A device whose open hangs: the wait gives up after 5 s, the device is
// failed and silent, the other device streams on a new worker; the hung
// call released after the driver is gone touches nothing freed.
TEST_F(DriverTest, HungOpenIsLeftBehind)
{
    WriteList(FileOutput("Good", "good.raw", 2) + FileOutput("Hung", "hung.raw", 2, " hang open\n"));
    StoreEnabled({"Good", "Hung"}, {}, 256);
    OpenDriver();
    CreateAll(256);
    int32_t in = 0, out = 0;
    driver->getChannels(&in, &out);
    ASSERT_EQ(out, 4);
    const double t0 = asiooverwave::WaveEngine::ClockSeconds();
    ASSERT_EQ(driver->start(), 0);
    EXPECT_GE(asiooverwave::WaveEngine::ClockSeconds() - t0, 4.9);
    EXPECT_EQ(WinMM::testing::HungCallCount(), 1);
    EXPECT_TRUE(Engine().OutputDevice(1)->IsFailed());
    EXPECT_FALSE(Engine().OutputDevice(0)->IsFailed());
    ASSERT_TRUE(host.WaitForSwitches(20));
    EXPECT_EQ(host.resets, 0);
    EXPECT_EQ(driver->stop(), 0);
    EXPECT_GE(ReadFile("good.raw").size(), 10u * 256 * 4);
    EXPECT_TRUE(ReadFile("hung.raw").empty());
    driver->disposeBuffers();
    ReleaseDriver();
    WinMM::testing::ReleaseHungCalls();
    EXPECT_TRUE(WinMM::testing::WaitUntilAllClosed(20000));
}

// A call that hangs once a device has moved more than 10 buffers: the
// host is asked to reset.
TEST_F(DriverTest, HangAfterTenBuffersAsksForReset)
{
    WriteList(FileOutput("Out", "out.raw", 2));
    OpenDriver();
    CreateAll(256);
    ASSERT_EQ(driver->start(), 0);
    ASSERT_TRUE(host.WaitForSwitches(20));
    WinMM::testing::HangNextCall(false, 0, WinMM::Call::Reset);
    EXPECT_EQ(driver->stop(), 0);
    EXPECT_EQ(host.resets, 1);
    EXPECT_TRUE(Engine().OutputDevice(0)->IsFailed());
    // The failed device stays silent on the next start.
    const size_t before = ReadFile("out.raw").size();
    WinMM::testing::ReleaseHungCalls();
    ASSERT_EQ(driver->start(), 0);
    ASSERT_EQ(driver->stop(), 0);
    EXPECT_EQ(ReadFile("out.raw").size(), before);
}

} // namespace
} // namespace aow_test

namespace aow_test {
namespace {

// The fill copies against the plain definition: sample (j x channels + c)
// of the block is frame j of channel c, for every width the kernels
// special-case and the ones they do not, odd lengths, halves out of order
// and a missing half (zeros out, nothing read back).
TEST(FillCopies, MatchThePlainDefinition)
{
    // The widest kernels the processor has, then SSE2 with the plain loops.
    for (int widest : {2, 1, 0}) {
        SCOPED_TRACE(testing::Message() << "widest kernels " << widest);
        asiooverwave::kernels::gWidestKernels = widest;
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return seed;
        };
        for (int32_t channels : {1, 2, 3, 4, 6, 8})
            for (int32_t bytes : {2, 4})
                for (int32_t frames : {1, 7, 12, 16, 17, 24, 33, 48, 50, 100, 256, 259})
                    for (int variant = 0; variant < 3; ++variant) {
                        SCOPED_TRACE(testing::Message() << channels << " channels, " << bytes << " bytes, " << frames
                                                        << " frames, variant " << variant);
                        const size_t half = size_t(frames) * size_t(bytes);
                        std::vector<std::vector<uint8_t>> src(size_t(channels), std::vector<uint8_t>(half, 0));
                        for (auto& h : src)
                            for (auto& b : h)
                                b = uint8_t(next());
                        std::vector<asiooverwave::Half> halves;
                        for (int32_t c = 0; c < channels; ++c) {
                            // Variant 1 gives the halves in reverse order; variant
                            // 2 leaves out the last channel.
                            const int32_t ch = variant == 1 ? channels - 1 - c : c;
                            if (variant == 2 && ch == channels - 1)
                                continue;
                            halves.push_back({src[size_t(ch)].data(), ch});
                        }
                        std::vector<uint8_t> block(half * size_t(channels), 0xAB);
                        asiooverwave::InterleaveHalves(halves, reinterpret_cast<char*>(block.data()), channels, frames,
                                                       bytes);
                        for (int32_t j = 0; j < frames; ++j)
                            for (int32_t c = 0; c < channels; ++c) {
                                const uint8_t* got =
                                    block.data() + (size_t(j) * size_t(channels) + size_t(c)) * size_t(bytes);
                                const bool missing = variant == 2 && c == channels - 1;
                                for (int32_t k = 0; k < bytes; ++k)
                                    ASSERT_EQ(got[k], missing ? 0 : src[size_t(c)][size_t(j * bytes + k)])
                                        << "frame " << j << " channel " << c;
                            }
                        std::vector<std::vector<uint8_t>> back(size_t(channels),
                                                               std::vector<uint8_t>(half, uint8_t(0xCD)));
                        std::vector<asiooverwave::Half> out;
                        out.reserve(halves.size());
                        for (const auto& h : halves)
                            out.push_back({back[size_t(h.channel)].data(), h.channel});
                        asiooverwave::DeinterleaveHalves(out, reinterpret_cast<const char*>(block.data()), channels,
                                                         frames, bytes);
                        for (int32_t c = 0; c < channels; ++c) {
                            if (variant == 2 && c == channels - 1)
                                EXPECT_EQ(back[size_t(c)], std::vector<uint8_t>(half, 0xCD));
                            else
                                ASSERT_EQ(back[size_t(c)], src[size_t(c)]) << "channel " << c;
                        }
                    }
    }
    asiooverwave::kernels::gWidestKernels = 2;
}

} // namespace
} // namespace aow_test
