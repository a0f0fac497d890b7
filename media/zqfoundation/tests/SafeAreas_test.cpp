/*
 * Draws safe-area guides through fake drawing suites and compares the log of calls, which pins
 * down both the geometry and the order of push, stroke, fill and release. The basic suite hands
 * out function tables by name, and their functions write text lines to gLog and report success.
 * Those functions are lambdas without captures, so the log, the set of missing suites and the
 * acquire count are globals that SetUp resets. The object handles are made-up numbers that the
 * fakes compare but never dereference.
 */
#include <cstring>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "sdk/PaintrigSuites.h"
#include "zq/SafeAreas.h"

namespace zqtest {
namespace {

// A basic suite over recording drawing suites: every call becomes a line.
std::vector<std::string> gLog;
// Names of the suites that AcquireSuite refuses, which lets a test simulate a host without them.
std::set<std::string> gMissing;
// Suites acquired minus suites released; it has to be 0 again after a draw.
int gAcquired = 0;

std::string Rect(const PaintrigRect* r)
{
    std::ostringstream out;
    out << r->left << "," << r->top << "," << r->width << "," << r->height;
    return out.str();
}

PaintrigDrawSuite1 kDraw = {[](PaintrigDrawRef d, PaintrigSupplierRef* s) {
                                // Logs "supplier?" unless the drawing reference is the 0xD0 that
                                // SetUp put into the context, so a wrong reference makes the log
                                // comparison fail.
                                gLog.push_back(d == reinterpret_cast<PaintrigDrawRef>(0xD0) ? "supplier" : "supplier?");
                                *s = reinterpret_cast<PaintrigSupplierRef>(0x50);
                                return PaintrigErr(0);
                            },
                            [](PaintrigDrawRef, PaintrigSurfaceRef* s) {
                                *s = reinterpret_cast<PaintrigSurfaceRef>(0x5F);
                                // Fetching the surface is not logged, which is why With has no
                                // line for it.
                                return PaintrigErr(0);
                            }};

PaintrigSupplierSuite1 MakeSupplier()
{
    // Entries that are not set below stay null, so the drawing code can call only the functions
    // given here. A new call in it needs a new entry.
    PaintrigSupplierSuite1 s{};
    s.NewPen = [](PaintrigSupplierRef, const PaintrigColor* c, float w, PaintrigPenRef* pen) {
        // The default stream format writes up to six significant digits without trailing zeros, so
        // 0.9f appears as 0.9 and a width of 1.0f as 1. The expected strings depend on this.
        std::ostringstream out;
        out << "pen " << c->red << "," << c->green << "," << c->blue << "," << c->alpha << " " << w;
        gLog.push_back(out.str());
        *pen = reinterpret_cast<PaintrigPenRef>(0x9E);
        return PaintrigErr(0);
    };
    s.NewPath = [](PaintrigSupplierRef, PaintrigPathRef* path) {
        gLog.push_back("path");
        *path = reinterpret_cast<PaintrigPathRef>(0xA7);
        return PaintrigErr(0);
    };
    s.ReleaseObject = [](PaintrigObjectRef o) {
        gLog.push_back(o == reinterpret_cast<PaintrigObjectRef>(0x9E) ? "release pen" : "release path");
        return PaintrigErr(0);
    };
    return s;
}
PaintrigSupplierSuite1 kSupplier = MakeSupplier();

PaintrigSurfaceSuite1 MakeSurface()
{
    PaintrigSurfaceSuite1 s{};
    s.SaveState = [](PaintrigSurfaceRef) {
        gLog.push_back("push");
        return PaintrigErr(0);
    };
    s.RestoreState = [](PaintrigSurfaceRef) {
        gLog.push_back("pop");
        return PaintrigErr(0);
    };
    s.FillRect = [](PaintrigSurfaceRef, const PaintrigColor*, const PaintrigRect* r) {
        // Only the rectangle is logged, so the tests check where a tick lies but not its colour.
        gLog.push_back("fill " + Rect(r));
        return PaintrigErr(0);
    };
    s.StrokePath = [](PaintrigSurfaceRef, PaintrigPenRef, PaintrigPathRef) {
        gLog.push_back("stroke");
        return PaintrigErr(0);
    };
    return s;
}
PaintrigSurfaceSuite1 kSurface = MakeSurface();

PaintrigPathSuite1 MakePath()
{
    PaintrigPathSuite1 s{};
    s.AddRect = [](PaintrigPathRef, const PaintrigRect* r) {
        gLog.push_back("rect " + Rect(r));
        return PaintrigErr(0);
    };
    return s;
}
PaintrigPathSuite1 kPath = MakePath();

HBBasicSuite MakeBasic()
{
    HBBasicSuite b{};
    b.AcquireSuite = [](const char* name, int32_t version, const void** out) -> HBErr {
        *out = nullptr;
        // A refusal returns before the count is raised. Releasing a refused suite would therefore
        // take gAcquired below 0 and show up as an error.
        if (version != 1 || gMissing.count(name))
            return kHBErrSuiteNotFound;
        if (!std::strcmp(name, kPaintrigDrawSuite))
            *out = &kDraw;
        else if (!std::strcmp(name, kPaintrigSupplierSuite))
            *out = &kSupplier;
        else if (!std::strcmp(name, kPaintrigSurfaceSuite))
            *out = &kSurface;
        else if (!std::strcmp(name, kPaintrigPathSuite))
            *out = &kPath;
        ++gAcquired;
        return kHBNoError;
    };
    b.ReleaseSuite = [](const char* name, int32_t) -> HBErr {
        --gAcquired;
        gLog.push_back(std::string("release ") + name);
        return kHBNoError;
    };
    return b;
}
HBBasicSuite kBasic = MakeBasic();

class SafeAreasTest : public testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        gMissing.clear();
        gAcquired = 0;
        std::memset(&mContext, 0, sizeof mContext);
        mContext.magic = kPF_ContextMagic;
        mContext.drawingReference = reinterpret_cast<void*>(0xD0);
        // DrawSafeAreas takes the address of a context pointer, so the pointer needs a place of
        // its own that lasts through the call.
        mHandle = &mContext;
    }
    std::vector<std::string> Draw(const Zq::AdornSafeAreasParams& params, QDR::ParamRect<CRect> frame)
    {
        // Clears the log for each draw, so a test can draw repeatedly. gAcquired is kept, so a
        // suite left unreleased still shows after later draws.
        gLog.clear();
        Zq::DrawSafeAreas(&kBasic, &mHandle, &params, &frame);
        return gLog;
    }
    PF_Context mContext;
    PF_Context* mHandle = nullptr;
};

using Log = std::vector<std::string>;
const Log kReleases = {"release PAINTRIG Path Suite", "release PAINTRIG Surface Suite",
                       "release PAINTRIG Supplier Suite", "release PAINTRIG Draw Suite"};

// Puts the expected body between the steps of every complete draw: supplier and push before it,
// pop and the four releases after it. With({}) is thus the whole log of a draw without guides.
Log With(Log body)
{
    Log all{"supplier", "push"};
    all.insert(all.end(), body.begin(), body.end());
    all.push_back("pop");
    all.insert(all.end(), kReleases.begin(), kReleases.end());
    return all;
}

// The primary guide (10 % of 100 wide, 20 % of 50 high) is stroked at
// (5, 5, 90, 40) with its four ticks; the secondary has none.
TEST_F(SafeAreasTest, PrimaryAndSecondaryGuides)
{
    // The width loses 10 and the height loses 10, half on each side, which gives 5,5,90,40. The
    // ticks are 10 long and 2 thick and start or end at the frame's edge: the right one covers x
    // 90 to 100, the bottom one y 40 to 50. With 0 percent the secondary guide is the frame
    // itself.
    Zq::AdornSafeAreasParams p{true, 10, 20, true, 0, 0};
    EXPECT_EQ(Draw(p, {0, 0, 100, 50}),
              With({"pen 0.9,0.9,0.9,1 1", "path", "rect 5,5,90,40", "stroke", "fill 0,25,10,2", "fill 90,25,10,2",
                    "fill 50,0,2,10", "fill 50,40,2,10", "release path", "release pen", "pen 0.9,0.9,0.9,1 1", "path",
                    "rect 0,0,100,50", "stroke", "release path", "release pen"}));
    EXPECT_EQ(gAcquired, 0);
}

// A guide with different percentages stays centred in an offset frame.
TEST_F(SafeAreasTest, GuideIsCentred)
{
    // The frame is 200 wide and 100 high. 20 % of the width is 40, so 20 goes on each side: left
    // 10 + 20 = 30, width 160. 10 % of the height is 10, so 5 goes on each side: top 20 + 5 = 25,
    // height 90.
    Zq::AdornSafeAreasParams p{false, 0, 0, true, 20, 10};
    EXPECT_EQ(Draw(p, {10, 20, 210, 120}),
              With({"pen 0.9,0.9,0.9,1 1", "path", "rect 30,25,160,90", "stroke", "release path", "release pen"}));
}

// Nothing switched on: the state is still pushed and popped and every
// suite released; a missing suite draws nothing and releases what it got.
TEST_F(SafeAreasTest, NothingToDrawAndMissingSuites)
{
    EXPECT_EQ(Draw({}, {0, 0, 10, 10}), With({}));
    for (const char* missing :
         {kPaintrigDrawSuite, kPaintrigSupplierSuite, kPaintrigSurfaceSuite, kPaintrigPathSuite}) {
        // The assignment replaces the whole set, so exactly one suite is missing in each round.
        gMissing = {missing};
        const Log log = Draw({true, 10, 10, true, 5, 5}, {0, 0, 10, 10});
        // Searching backwards from position 0 matches only at the start of a line. Any line other
        // than a suite release fails, while an empty log passes.
        for (const std::string& line : log)
            EXPECT_EQ(line.rfind("release PAINTRIG", 0), 0u) << missing << ": " << line;
        EXPECT_EQ(gAcquired, 0) << missing;
    }
}

} // namespace
} // namespace zqtest
