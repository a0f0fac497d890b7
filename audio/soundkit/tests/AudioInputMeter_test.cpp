// The input meter's windows at 48 kHz, its held and maximum peaks, the
// window-time bounds and the zero-length window.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "qelcore/Error.h"
#include "soundkit/AudioInputMeter.h"

namespace soundkit_test {
namespace {

using Zq::AudioInputMeter;

QDR::InterfaceRef<AudioInputMeter> MeterAt48k()
{
    auto m = QDR::MakeObject<AudioInputMeter>();
    m->SetSampleRate(qelmediatypes::kFrameRate_Audio48000);
    return m;
}

void Feed(AudioInputMeter& m, float value, uint32_t frames, uint32_t at = ~0u)
{
    std::vector<float> buf(frames, value);
    if (at != ~0u) {
        std::fill(buf.begin(), buf.end(), 0.0f);
        buf[at] = value;
    }
    m.ProcessSamples(buf.data(), frames);
}

// Default windows at 48 kHz: 1440 and 144000 frames; with 512-frame buffers
// the first full window is readable after the third buffer.
TEST(AudioInputMeter, WindowsAt48k)
{
    auto m = MeterAt48k();
    EXPECT_EQ(m->GetShortFrames(), 1440u);
    EXPECT_EQ(m->GetLongFrames(), 144000u);
    Feed(*m, 0.25f, 512);
    Feed(*m, 0.25f, 512);
    EXPECT_EQ(m->GetPeak(), 0.0f);
    Feed(*m, 0.25f, 512);
    EXPECT_EQ(m->GetPeak(), 0.25f);
}

// One sample of -0.5 in silence: a window peak of 0.5, about -6.02 dB; the
// scan finds it at every alignment.
TEST(AudioInputMeter, SinglePeakAtAnyAlignment)
{
    for (uint32_t at : {0u, 1u, 3u, 4u, 7u, 1439u}) {
        auto m = MeterAt48k();
        std::vector<float> buf(1441, 0.0f);
        buf[at + 1] = -0.5f;
        m->ProcessSamples(buf.data() + 1, 1440);
        EXPECT_EQ(m->GetPeak(), 0.5f) << at;
        EXPECT_NEAR(m->GetPeakDB(), -6.0206f, 1e-3) << at;
    }
    EXPECT_EQ(AudioInputMeter::WindowPeak(nullptr, 0), 0.0f);
}

// The held peak lasts 3 s of audio, then falls to the window in progress;
// the maximum stays until Reset; silence reads as minus infinity.
TEST(AudioInputMeter, HeldAndMaxPeaks)
{
    auto m = MeterAt48k();
    Feed(*m, 0.9f, 480);
    Feed(*m, 0.1f, 960);
    EXPECT_EQ(m->GetHeldPeak(), 0.9f);
    for (int i = 0; i < 289; ++i) // to 2.92 s
        Feed(*m, 0.1f, 480);
    EXPECT_EQ(m->GetHeldPeak(), 0.9f);
    for (int i = 0; i < 20; ++i) // to 3.12 s
        Feed(*m, 0.1f, 480);
    EXPECT_EQ(m->GetHeldPeak(), 0.1f);
    EXPECT_EQ(m->GetMaxPeak(), 0.9f);
    m->Reset();
    EXPECT_EQ(m->GetMaxPeak(), 0.0f);
    EXPECT_TRUE(std::isinf(m->GetMaxPeakDB()) && m->GetMaxPeakDB() < 0);
}

// A disabled meter keeps its values.
TEST(AudioInputMeter, DisabledKeepsValues)
{
    auto m = MeterAt48k();
    Feed(*m, 0.5f, 2000);
    m->SetEnabled(false);
    Feed(*m, 0.9f, 20000);
    EXPECT_EQ(m->GetHeldPeak(), 0.5f);
}

// Window times outside their bounds are refused and change nothing.
TEST(AudioInputMeter, WindowTimeBounds)
{
    auto m = MeterAt48k();
    for (double t : {0.00005, 3.0, 4.0})
        EXPECT_THROW(m->SetShortTime(t), zereviz::config::Exception) << t;
    for (double t : {0.05, 0.03, 0.01})
        EXPECT_THROW(m->SetLongTime(t), zereviz::config::Exception) << t;
    EXPECT_EQ(m->GetShortTime(), 0.03);
    EXPECT_EQ(m->GetLongTime(), 3.0);
    m->SetShortTime(0.01);
    EXPECT_EQ(m->GetShortFrames(), 480u);
    m->SetLongTime(0.1);
    EXPECT_EQ(m->GetLongFrames(), 4800u);
}

// A meter that never got a rate (zero-frame windows) still finishes, and a
// buffer longer than the long window keeps the countdown in range.
TEST(AudioInputMeter, ZeroFrameWindowAndLongBuffers)
{
    auto m = QDR::MakeObject<AudioInputMeter>();
    Feed(*m, 0.5f, 64);
    EXPECT_EQ(m->GetPeak(), 0.5f);

    auto s = MeterAt48k();
    s->SetShortTime(0.01);
    s->SetLongTime(0.1);
    Feed(*s, 0.8f, 10000);
    Feed(*s, 0.1f, 10000);
    EXPECT_EQ(s->GetHeldPeak(), 0.1f);
    Feed(*s, 0.05f, 10000);
    EXPECT_EQ(s->GetHeldPeak(), 0.05f);
}

} // namespace
} // namespace soundkit_test
