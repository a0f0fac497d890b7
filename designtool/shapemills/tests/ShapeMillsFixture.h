// ShapeMills built as a module and loaded from disk by the test host.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "LinewrightHost.h"
#include "Win32/Clock.h"

namespace shapemills_test {

using linewright_test::Art;
using linewright_test::LinewrightHost;
using linewright_test::PathSpec;

// Gives each test its own host with the module already loaded but not started, so a test can set
// up refusals, failures or menus before it calls Start. The clock is frozen before the load, and
// time then moves only when a test shifts it. TearDown sends "Shutdown" only while the plug-in
// still has its globals, since a failed start or an earlier "Shutdown" leaves none, and drops the
// host before the clock is released.
class ShapeMillsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Win32::FreezeClockForTesting(1'700'000'000'000);
        host = std::make_unique<LinewrightHost>();
        ASSERT_TRUE(host->LoadPlugin(QVT_SHAPEMILLS));
    }
    void TearDown() override
    {
        if (host->Globals())
            host->Send("HB Interface", "Shutdown");
        host.reset();
        Win32::ResetClockForTesting();
    }
    LWErr Start() { return host->Send("HB Interface", "Startup"); }
    LWLiveEffectHandle Effect(size_t index) const { return host->effects.at(index).handle; }

    static PathSpec Square(float x, float y, float size, bool fill, bool stroke)
    {
        PathSpec spec;
        spec.anchors = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
        spec.closed = true;
        spec.style.fillOn = fill;
        spec.style.strokeOn = stroke;
        spec.style.strokeWidth = 1.0f;
        return spec;
    }
    static PathSpec Line(bool stroke)
    {
        PathSpec spec;
        spec.anchors = {{0, 0}, {10, 10}};
        spec.closed = false;
        spec.style.strokeOn = stroke;
        return spec;
    }

    std::unique_ptr<LinewrightHost> host;
};

} // namespace shapemills_test
