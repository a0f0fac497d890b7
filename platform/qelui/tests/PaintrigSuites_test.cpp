/*
 * Checks the drawing suites, tables of functions that plug-ins acquire by name and version,
 * against a surface that records calls instead of painting. The fixture registers the suites and
 * takes the supplier and surface handles from one draw handle. Some tests go through the basic
 * suite as a plug-in would, others call the tables directly, and the results are read back from
 * the recorded calls. Acquired suites, created objects and saved states each have to be given
 * back, and the tests check those balances.
 */
#include "qelui/paintrig/PaintrigSuites.h"
#include "qelui/paintrig/RecordingSurface.h"

#include <gtest/gtest.h>

#include "HoneybellSupport/HoneybellSupport.h"

using namespace paintrig;

namespace {

const PaintrigColor kGrey{0.9f, 0.9f, 0.9f, 1.0f};

// A null pointer here means the suite was not acquired, and DrawGuide uses that both to decide
// whether to draw and to know what to release.
struct Suites {
    const PaintrigDrawSuite1* draw = nullptr;
    const PaintrigSupplierSuite1* supplier = nullptr;
    const PaintrigSurfaceSuite1* surface = nullptr;
    const PaintrigPathSuite1* path = nullptr;
};

// Draws one outlined rectangle with a tick, the way a plug-in or a host helper
// draws its controls: acquire, save, draw, release, restore, release suites.
bool DrawGuide(HBBasicSuite* basic, PaintrigDrawRef draw, PaintrigRect guide)
{
    Suites s;
    basic->AcquireSuite(kPaintrigDrawSuite, 1, reinterpret_cast<const void**>(&s.draw));
    basic->AcquireSuite(kPaintrigSupplierSuite, 1, reinterpret_cast<const void**>(&s.supplier));
    basic->AcquireSuite(kPaintrigSurfaceSuite, 1, reinterpret_cast<const void**>(&s.surface));
    basic->AcquireSuite(kPaintrigPathSuite, 1, reinterpret_cast<const void**>(&s.path));
    // Drawing needs all four suites. With one missing nothing is drawn, and the function still
    // releases those it did get before it returns false.
    const bool all = s.draw && s.supplier && s.surface && s.path;
    if (all) {
        PaintrigSupplierRef supplier = nullptr;
        PaintrigSurfaceRef surface = nullptr;
        // The supplier and surface handles are not released below; only the pen and path, which
        // this function creates, are.
        s.draw->GetSupplier(draw, &supplier);
        s.draw->GetSurface(draw, &surface);
        s.surface->SaveState(surface);
        PaintrigPenRef pen = nullptr;
        PaintrigPathRef path = nullptr;
        s.supplier->NewPen(supplier, &kGrey, 1.0f, &pen);
        s.supplier->NewPath(supplier, &path);
        s.path->AddRect(path, &guide);
        s.surface->StrokePath(surface, pen, path);
        // The tick straddles the left edge, 5 on each side, and starts at half the height. For a
        // guide of {5, 5, 90, 40} that gives left 5 - 5 = 0 and top 5 + 40 * 0.5 = 25.
        const PaintrigRect tick{guide.left - 5, guide.top + guide.height * 0.5f, 10, 2};
        s.surface->FillRect(surface, &kGrey, &tick);
        // Both objects can go once the stroke has been issued, since the recorded call keeps the
        // path elements, colour and pen width for later reading.
        s.supplier->ReleaseObject(path);
        s.supplier->ReleaseObject(pen);
        s.surface->RestoreState(surface);
    }
    // Each release is tied to its own pointer, so the acquire counts return to their earlier
    // values even when only some suites were found.
    if (s.path)
        basic->ReleaseSuite(kPaintrigPathSuite, 1);
    if (s.surface)
        basic->ReleaseSuite(kPaintrigSurfaceSuite, 1);
    if (s.supplier)
        basic->ReleaseSuite(kPaintrigSupplierSuite, 1);
    if (s.draw)
        basic->ReleaseSuite(kPaintrigDrawSuite, 1);
    return all;
}

class PaintrigSuitesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This runs before each test, so registration must also return 0 when an earlier test in
        // the same process has already done it. A fatal failure here keeps the test body from
        // running with null handles.
        ASSERT_EQ(RegisterDrawingSuites(), 0);
        mDraw = MakeRecordingPaintrig(&mSurface, IntRect{0, 0, 100, 50});
        mDrawRef = ToDrawRef(mDraw.Get());
        PaintrigDrawRef draw = mDrawRef;
        ASSERT_EQ(GetDrawSuite().GetSupplier(draw, &mSupplierRef), kPaintrigNoError);
        ASSERT_EQ(GetDrawSuite().GetSurface(draw, &mSurfaceRef), kPaintrigNoError);
    }

    Ref<Paintrig> mDraw;
    // A plain pointer filled in by MakeRecordingPaintrig; the fixture's counted reference is
    // mDraw, which has to stay alive while the surface is used.
    RecordingSurface* mSurface = nullptr;
    PaintrigDrawRef mDrawRef = nullptr;
    PaintrigSupplierRef mSupplierRef = nullptr;
    PaintrigSurfaceRef mSurfaceRef = nullptr;
};

} // namespace

// Suites acquired by name through the basic suite draw into the recording
// surface: the calls, coordinates, colours and pen come back in order, every
// object made is released and every suite given back.
TEST_F(PaintrigSuitesTest, DrawingThroughAcquiredSuitesIsRecorded)
{
    // Taken after SetUp, so the fixture's own objects are in both counts and only what DrawGuide
    // leaves behind would show as a difference.
    const size_t liveBefore = Object::LiveCount();
    HBBasicSuite* basic = Zq::HoneybellSupport::SDKCallback_GetSPBasicSuite();
    ASSERT_TRUE(DrawGuide(basic, mDrawRef, PaintrigRect{5.0f, 5.0f, 90.0f, 40.0f}));

    const auto& calls = mSurface->GetCalls();
    // Save, stroke, fill and restore make four calls; creating the pen and building the path are
    // not recorded. The check is fatal because the lines below index the list.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, DrawCall::Kind::PushState);
    EXPECT_EQ(calls[1].kind, DrawCall::Kind::StrokePath);
    EXPECT_EQ(calls[1].color, (Color{0.9f, 0.9f, 0.9f, 1.0f}));
    EXPECT_EQ(calls[1].penWidth, 1.0f);
    // The stroke is recorded at depth 1, inside the one saved state, and the depth is back to 0
    // after the restore.
    EXPECT_EQ(calls[1].depth, 1u);
    ASSERT_EQ(calls[1].path.size(), 1u);
    EXPECT_EQ(calls[1].path[0].kind, PathElement::Kind::AddRect);
    EXPECT_EQ(calls[1].path[0].rect, (Rect{5.0f, 5.0f, 90.0f, 40.0f}));
    EXPECT_EQ(calls[2].kind, DrawCall::Kind::PaintRect);
    EXPECT_EQ(calls[2].rect, (Rect{0.0f, 25.0f, 10.0f, 2.0f}));
    EXPECT_EQ(calls[3].kind, DrawCall::Kind::PopState);
    EXPECT_EQ(mSurface->GetStateDepth(), 0u);

    EXPECT_EQ(Object::LiveCount(), liveBefore);
    // Zero for each name shows that every acquire was matched by a release.
    for (const char* name : {kPaintrigDrawSuite, kPaintrigSupplierSuite, kPaintrigSurfaceSuite, kPaintrigPathSuite})
        EXPECT_EQ(Zq::HoneybellSupport::GetSuiteAcquireCount(name, 1), 0) << name;
}

// The slot layout the callers index: version 1 under the four names, slot
// numbers as the plug-ins count them.
TEST_F(PaintrigSuitesTest, TablesAreRegisteredAtVersionOne)
{
    HBBasicSuite* basic = Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite();
    const void* table = nullptr;
    ASSERT_EQ(basic->AcquireSuite(kPaintrigPathSuite, 1, &table), kHBNoError);
    // Acquiring hands out the address of the suite's one table, not a copy.
    EXPECT_EQ(table, &GetPathSuite());
    using Slot = void (*)();
    // The table is read as a plain array of function pointers, counted from 0, so AddArc must
    // remain the fifth entry. Inserting or moving an entry before it would make callers that go by
    // slot number call the wrong function.
    const Slot* slots = static_cast<const Slot*>(table);
    EXPECT_EQ(reinterpret_cast<const void*>(slots[4]), reinterpret_cast<const void*>(GetPathSuite().AddArc));
    basic->ReleaseSuite(kPaintrigPathSuite, 1);
    // The version must match exactly as registered: asking for 2 fails although 1 exists. A failed
    // acquire takes no count, so no release follows.
    EXPECT_EQ(basic->AcquireSuite(kPaintrigPathSuite, 2, &table), kHBErrSuiteNotFound);
}

// Arcs and line figures keep their parameters (a full circle is 0, 360).
TEST_F(PaintrigSuitesTest, PathEntriesRecordFigures)
{
    const auto& sup = GetSupplierSuite();
    const auto& path = GetPathSuite();
    PaintrigPathRef p = nullptr;
    ASSERT_EQ(sup.NewPath(mSupplierRef, &p), kPaintrigNoError);
    const PaintrigPoint centre{50, 25};
    EXPECT_EQ(path.MoveTo(p, 1, 2), kPaintrigNoError);
    EXPECT_EQ(path.LineTo(p, 3, 4), kPaintrigNoError);
    // The arguments after the centre are the radius 6, the start 0 and the sweep 360; the sweep is
    // stored as given and not reduced to 0.
    EXPECT_EQ(path.AddArc(p, &centre, 6, 0, 360), kPaintrigNoError);
    EXPECT_EQ(path.Close(p), kPaintrigNoError);
    PaintrigPenRef pen = nullptr;
    const PaintrigColor white{1, 1, 1, 1};
    ASSERT_EQ(sup.NewPen(mSupplierRef, &white, 2.5f, &pen), kPaintrigNoError);
    // Path entries reach the record only when the path is drawn, so a stroke is needed before the
    // figures can be read back.
    ASSERT_EQ(GetSurfaceSuite().StrokePath(mSurfaceRef, pen, p), kPaintrigNoError);
    // The reference points into the surface's list of calls, so nothing more may be drawn while it
    // is in use.
    const DrawCall& call = mSurface->GetCalls().back();
    ASSERT_EQ(call.path.size(), 4u);
    EXPECT_EQ(call.path[0].points[0], (Point{1, 2}));
    EXPECT_EQ(call.path[1].points[0], (Point{3, 4}));
    EXPECT_EQ(call.path[2].points[0], (Point{50, 25}));
    EXPECT_EQ(call.path[2].radius, 6);
    EXPECT_EQ(call.path[2].sweepAngle, 360);
    EXPECT_EQ(call.path[3].kind, PathElement::Kind::Close);
    EXPECT_EQ(call.penWidth, 2.5f);
    sup.ReleaseObject(p);
    sup.ReleaseObject(pen);
}

// Bad handles and arguments give the drawing layer's error and never touch
// memory they do not own; out parameters of creators are nulled.
TEST_F(PaintrigSuitesTest, BadHandlesAreRefused)
{
    const auto& sup = GetSupplierSuite();
    const auto& surf = GetSurfaceSuite();
    const auto& path = GetPathSuite();
    // The address of this int serves as a handle to something that is not a drawing object. It is
    // smaller than a real object, so a handle has to be refused without reading it as one.
    int notAnObject = 0;
    auto* bogus = reinterpret_cast<PaintrigPathRef>(&notAnObject);

    // Starts non-null so that the null found afterwards proves that the failed call wrote to it.
    PaintrigPenRef pen = reinterpret_cast<PaintrigPenRef>(&notAnObject);
    // The surface handle belongs to a live object of the wrong kind, so the kind of the handle is
    // tested as well as its existence.
    EXPECT_EQ(sup.NewPen(reinterpret_cast<PaintrigSupplierRef>(mSurfaceRef), &kGrey, 1, &pen),
              kPaintrigErrDrawingFailed);
    EXPECT_EQ(pen, nullptr);
    EXPECT_EQ(sup.NewPen(mSupplierRef, nullptr, 1, &pen), kPaintrigErrDrawingFailed);
    EXPECT_EQ(sup.NewPen(mSupplierRef, &kGrey, 1, nullptr), kPaintrigErrDrawingFailed);
    EXPECT_EQ(path.MoveTo(bogus, 0, 0), kPaintrigErrDrawingFailed);
    EXPECT_EQ(path.AddRect(nullptr, nullptr), kPaintrigErrDrawingFailed);
    EXPECT_EQ(surf.FillRect(mSurfaceRef, &kGrey, nullptr), kPaintrigErrDrawingFailed);
    EXPECT_EQ(surf.RestoreState(mSurfaceRef), kPaintrigErrDrawingFailed) << "nothing was saved";
    PaintrigSupplierRef supplier = reinterpret_cast<PaintrigSupplierRef>(&notAnObject);
    EXPECT_EQ(GetDrawSuite().GetSupplier(reinterpret_cast<PaintrigDrawRef>(bogus), &supplier),
              kPaintrigErrDrawingFailed);
    EXPECT_EQ(supplier, nullptr);

    // The host's own objects cannot be released by a plug-in.
    const int32_t before = mDraw->GetRefCount();
    // The count is compared afterwards because a refusal must also leave the references as they
    // were, not just return an error.
    EXPECT_EQ(sup.ReleaseObject(mDrawRef), kPaintrigErrDrawingFailed);
    EXPECT_EQ(sup.ReleaseObject(mSurfaceRef), kPaintrigErrDrawingFailed);
    EXPECT_EQ(mDraw->GetRefCount(), before);

    // A released path is gone: using it again is refused, not a crash.
    PaintrigPathRef p = nullptr;
    // The path's references go 1 on creation, 2 after the retain, 1 after the first release and 0
    // after the second. LineTo therefore works between the two releases and is refused after the
    // last.
    ASSERT_EQ(sup.NewPath(mSupplierRef, &p), kPaintrigNoError);
    EXPECT_EQ(sup.RetainObject(p), kPaintrigNoError);
    EXPECT_EQ(sup.ReleaseObject(p), kPaintrigNoError);
    EXPECT_EQ(path.LineTo(p, 1, 1), kPaintrigNoError) << "one reference is left";
    EXPECT_EQ(sup.ReleaseObject(p), kPaintrigNoError);
    EXPECT_EQ(path.LineTo(p, 1, 1), kPaintrigErrDrawingFailed);
    EXPECT_EQ(sup.ReleaseObject(p), kPaintrigErrDrawingFailed);
}

// Clip entries: the clip rectangle narrows the bounds; null outputs and
// rectangles are answered without asking the surface.
TEST_F(PaintrigSuitesTest, ClipEntries)
{
    const auto& surf = GetSurfaceSuite();
    const PaintrigIntRect clip{10, 10, 20, 20};
    ASSERT_EQ(surf.ClipRect(mSurfaceRef, mSupplierRef, &clip), kPaintrigNoError);
    PaintrigIntRect bounds{};
    ASSERT_EQ(surf.GetClipBounds(mSurfaceRef, &bounds), kPaintrigNoError);
    EXPECT_EQ(bounds.left, 10);
    EXPECT_EQ(bounds.width, 20);
    // A null output is no error here, unlike the null rectangle given to FillRect, which is
    // refused.
    EXPECT_EQ(surf.GetClipBounds(mSurfaceRef, nullptr), kPaintrigNoError);
    // 7 is neither of the two answers, so a 0 or 1 read later must have been written by the call.
    uint8_t yes = 7;
    EXPECT_EQ(surf.IsWithinClipBounds(mSurfaceRef, nullptr, &yes), kPaintrigNoError);
    EXPECT_EQ(yes, 0);
    // The rectangle spans 12 to 16 on both axes, inside the clip's 10 to 30, so the answer is 1.
    const PaintrigIntRect inside{12, 12, 4, 4};
    EXPECT_EQ(surf.IsWithinClipBounds(mSurfaceRef, &inside, &yes), kPaintrigNoError);
    EXPECT_EQ(yes, 1);
    // The supplier argument is checked too: a valid surface and rectangle do not help when a
    // surface handle stands in its place.
    EXPECT_EQ(surf.ClipRect(mSurfaceRef, reinterpret_cast<PaintrigSupplierRef>(mSurfaceRef), &clip),
              kPaintrigErrDrawingFailed);
}
