// The renderers' test fixture: the importer host with the test importer,
// clips and sequences made of its files, and a video filter whose one
// parameter brightens the red channel.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include <string>

#include "BE/Sequence.h"
#include "TestClip.h"
#include "VisionRender/VisionRender.h"

namespace rendertest {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A clip file with the settings lines, in this test's folder.
    std::string Clip(const std::string& settings);
    BE::Deprecated::IMediaInfoRef OpenInfo(const std::string& path);
    BE::IMasterClipRef OpenClip(const std::string& path);
    // A sequence of the size and rate with the clip inserted at zero.
    BE::ISequenceRef SequenceOf(const BE::IMasterClipRef& clip, int32_t width, int32_t height,
                                qelmediatypes::FrameRate rate);
    BE::IClipTrackItemRef FirstClipItem(const BE::ISequenceRef& sequence);

    std::string mDir;
    int mClipCount = 0;
};

// The pixel (B, G, R, A) of an 8-bit BGRA frame.
testclip::Pixel PixelOf(const FK::VideoFrameRef& frame, int32_t x, int32_t y);

// "Test.Brighten": adds its parameter "Amount" (a float, keyframed) to the
// red channel of every pixel; with grow, its output is larger than its input
// by 3 x grow across and 2 x grow down, the picture at (grow, grow) and the
// frame's origin there, white around it.
// `grow`: an expanded output with that margin; `alphaRamp`: the picture's
// alpha set to (37 x + 11 y) mod 256, every level from clear to opaque.
BE::IVideoFilterRef MakeBrightenFilter(int32_t grow = 0, bool alphaRamp = false);
// Called inside every Brighten render when set (a test's probe).
extern std::function<void()> gBrightenHook;

std::u16string U16(const std::string& s);

} // namespace rendertest
