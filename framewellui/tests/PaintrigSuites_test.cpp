// The drawing suites as FramewellUI registers them: the toolkit's tables,
// their guard and per-entry rules, and the helper that registers and
// acquires them.
#include "framewellui/FramewellUI.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Kernel/SuiteKernel.h"
#include "qelcore/Error.h"
#include "qelui/paintrig/PaintrigSuites.h"
#include "qelui/paintrig/RecordingSurface.h"
#include "qelui/ui/TextMetrics.h"

using namespace paintrig;

namespace {

// A surface that counts its calls and throws where a test asks.
class FaultySurface final : public SurfaceInterface {
public:
    // Makes ClipPath throw, but after it has recorded the call, so the failing case can be checked
    // through clipCalls and pathCountAtClip too.
    bool throwOnClip = false;
    // Mutable because GetClipBounds is const and still has to count.
    mutable int clipBoundsCalls = 0;
    int clipCalls = 0;
    // The path's reference count while ClipPath runs, which shows who holds the temporary path at
    // that moment.
    int32_t pathCountAtClip = 0;

    void PushState() override {}
    void PopState() override {}
    void PaintRect(Color, const Rect&) override {}
    void FillPath(const Brush&, const Path&, int32_t) override {}
    void StrokePath(const Pen&, const Path&) override {}
    void ClipPath(const Path& path, int32_t) override
    {
        ++clipCalls;
        pathCountAtClip = path.GetRefCount();
        if (throwOnClip)
            throw std::runtime_error("clip refused");
    }
    IntRect GetClipBounds() const override
    {
        ++clipBoundsCalls;
        // Four different values, so that fields copied in the wrong order would show.
        return IntRect{1, 2, 3, 4};
    }
    // Answers true, so a 0 seen by a test must come from the suite entry and not from the surface.
    bool IsWithinClipBounds(const IntRect&) const override { return true; }
    void Transform(const Matrix&) override {}
    void DrawString(const Brush&, const Font&, const zereviz::UTF16String&, Point, int32_t, int32_t, float) override {}
    void DrawImage(const Image&, Point, float) override {}
    void DrawImageInRect(const Image&, const Rect&, float) override {}
    void FillLinearGradient(const Path&, Color, Color, Point, Point) override {}
    void SetInterpolationPolicy(int32_t) override {}
    int32_t GetInterpolationPolicy() const override { return 0; }
    void SetAntiAliasPolicy(int32_t) override {}
    int32_t GetAntiAliasPolicy() const override { return 0; }
    void TrailingCall() override {}
};

// A supplier whose creating operations throw.
class ThrowingSupplier final : public SupplierInterface {
public:
    Ref<Pen> NewPen(Color, float) const override { throw std::runtime_error("no pens"); }
    Ref<Brush> NewBrush(Color) const override { throw std::runtime_error("no brushes"); }
    Ref<Font> NewFont(const zereviz::UTF16String&, const zereviz::UTF16String&, float) const override
    {
        throw std::runtime_error("no fonts");
    }
    Ref<Font> NewDefaultFont(float) const override { throw std::runtime_error("no fonts"); }
    Ref<Image> NewImage(int32_t, int32_t, int32_t, int32_t, const void*) const override
    {
        throw std::runtime_error("no images");
    }
    Ref<Path> NewPath() const override { throw std::runtime_error("no paths"); }
    // Creates nothing, but throws as well, so that a query entry can be compared with the creating
    // ones.
    bool HasCapability(int) const override { throw std::runtime_error("no answers"); }
};

// Catches and counts what the guarded entries report.
class CountingErrorManager : public zereviz::config::ErrorManager {
public:
    int reports = 0;
    // Passes the call's own result through, or counts the exception and returns -1, so no
    // exception leaves Run.
    int Run(const std::function<int()>& call) override
    {
        try {
            return call();
        } catch (...) {
            ++reports;
            return -1;
        }
    }
};

template <class Handle>
Handle HandleOf(Object* object)
{
    // The parameter type has already turned a derived pointer into Object*, so the handle holds
    // the address of the Object base. Casting a handle back must go to Object* first, as the tests
    // below do.
    return reinterpret_cast<Handle>(object);
}

const PaintrigColor kRed{1, 0, 0, 1};

class DrawingSuites : public ::testing::Test {
protected:
    // The managers are locals of the test bodies, so the global pointer is cleared before another
    // test can report through it.
    void TearDown() override { zereviz::config::ErrorManager::Set(nullptr); }

    const PaintrigSupplierSuite1& supplierSuite = GetSupplierSuite();
    const PaintrigSurfaceSuite1& surfaceSuite = GetSurfaceSuite();
    Ref<Supplier> supplier = qelui::paintrig::NewOSSupplier();
    Ref<FaultySurface> surface = Make<FaultySurface>();
    // The handles own nothing: the two Refs above keep the objects alive, and they must be
    // declared first because members are initialised in order of declaration.
    PaintrigSupplierRef supplierRef = HandleOf<PaintrigSupplierRef>(supplier.Get());
    PaintrigSurfaceRef surfaceRef = HandleOf<PaintrigSurfaceRef>(surface.Get());
};

} // namespace

TEST_F(DrawingSuites, NullOutPointersOfTheClipQueriesAskNothing)
{
    EXPECT_EQ(surfaceSuite.GetClipBounds(surfaceRef, nullptr), kPaintrigNoError);
    // A null out pointer succeeds without the surface being asked.
    EXPECT_EQ(surface->clipBoundsCalls, 0);
    PaintrigIntRect bounds{};
    EXPECT_EQ(surfaceSuite.GetClipBounds(surfaceRef, &bounds), kPaintrigNoError);
    EXPECT_EQ(surface->clipBoundsCalls, 1);
    EXPECT_EQ(bounds.left, 1);
    EXPECT_EQ(bounds.height, 4);
    // 7 is neither answer, so the 0 below proves that the entry wrote it. A null rectangle counts
    // as not within the clip, although this surface would say true.
    uint8_t within = 7;
    EXPECT_EQ(surfaceSuite.IsWithinClipBounds(surfaceRef, nullptr, &within), kPaintrigNoError);
    EXPECT_EQ(within, 0);
}

TEST_F(DrawingSuites, AClipThatThrowsFailsAndFreesTheTemporaryPathOnce)
{
    CountingErrorManager manager;
    zereviz::config::ErrorManager::Set(&manager);
    // Taken after the fixture's objects exist, so a later difference can come only from what the
    // suite calls create.
    const size_t live = Object::LiveCount();
    const PaintrigIntRect area{0, 0, 10, 10};
    surface->throwOnClip = true;
    EXPECT_EQ(surfaceSuite.ClipRect(surfaceRef, supplierRef, &area), kPaintrigErrDrawingFailed);
    EXPECT_EQ(surface->clipCalls, 1);
    // The plug-in-style reference and the entry's own lookup.
    EXPECT_EQ(surface->pathCountAtClip, 2);
    // A leaked temporary path would leave one object more here, even though the clip itself threw.
    EXPECT_EQ(Object::LiveCount(), live);
    // One throw gives one report, although the path is made and freed around it.
    EXPECT_EQ(manager.reports, 1);
    surface->throwOnClip = false;
    // The same call now succeeds, so the failure left nothing behind, and the path is freed on
    // this way out as well.
    EXPECT_EQ(surfaceSuite.ClipRect(surfaceRef, supplierRef, &area), kPaintrigNoError);
    EXPECT_EQ(Object::LiveCount(), live);
}

TEST_F(DrawingSuites, CreatingEntriesOfAThrowingSupplierWriteNullAndReport)
{
    CountingErrorManager manager;
    zereviz::config::ErrorManager::Set(&manager);
    Ref<ThrowingSupplier> bad = Make<ThrowingSupplier>();
    auto badRef = HandleOf<PaintrigSupplierRef>(bad.Get());
    const size_t live = Object::LiveCount();
    // A non-null marker that is not dereferenced; without it, a null written by the entry could
    // not be told from an untouched variable.
    PaintrigPenRef pen = reinterpret_cast<PaintrigPenRef>(0x1);
    EXPECT_EQ(supplierSuite.NewPen(badRef, &kRed, 1.0f, &pen), kPaintrigErrDrawingFailed);
    EXPECT_EQ(pen, nullptr);
    PaintrigPathRef path = reinterpret_cast<PaintrigPathRef>(0x1);
    EXPECT_EQ(supplierSuite.NewPath(badRef, &path), kPaintrigErrDrawingFailed);
    EXPECT_EQ(path, nullptr);
    uint8_t yes = 9;
    EXPECT_EQ(supplierSuite.SupplierCapabilityA(badRef, &yes), kPaintrigErrDrawingFailed);
    // Unlike the creating entries, the capability query leaves its out value alone when it fails.
    EXPECT_EQ(yes, 9);
    // The entries gave back any reference they took on the supplier before they failed.
    EXPECT_EQ(bad->GetRefCount(), 1);
    EXPECT_EQ(Object::LiveCount(), live);
    // One report for each of the three calls: pen, path and capability.
    EXPECT_EQ(manager.reports, 3);
}

TEST_F(DrawingSuites, RetainAndReleaseKeepTheCountAndTheLastReleaseDestroys)
{
    const size_t live = Object::LiveCount();
    PaintrigPenRef pen = nullptr;
    ASSERT_EQ(supplierSuite.NewPen(supplierRef, &kRed, 2.0f, &pen), kPaintrigNoError);
    ASSERT_NE(pen, nullptr);
    auto* object = reinterpret_cast<Object*>(pen);
    // Creation hands the caller exactly one reference, which the caller must release.
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(supplierSuite.RetainObject(pen), kPaintrigNoError);
    // The count goes 1, 2, 1, so the pen is still alive after this release.
    EXPECT_EQ(supplierSuite.ReleaseObject(pen), kPaintrigNoError);
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(Object::LiveCount(), live + 1);
    // This drops the last reference. From here on object points at freed memory; only the handle's
    // value may still be passed on.
    EXPECT_EQ(supplierSuite.ReleaseObject(pen), kPaintrigNoError);
    EXPECT_EQ(Object::LiveCount(), live);
    // A handle that is gone is refused, not used.
    EXPECT_EQ(supplierSuite.ReleaseObject(pen), kPaintrigErrDrawingFailed);
}

TEST_F(DrawingSuites, TheDefaultFontIsTheToolkitsFirstTextKind)
{
    float size = 0;
    // The size query needs no supplier, and the next call but one shows that it accepts a null out
    // pointer too.
    EXPECT_EQ(supplierSuite.GetDefaultFontSize(nullptr, &size), kPaintrigNoError);
    EXPECT_EQ(size, qelui::ui::GetFontSize(0));
    EXPECT_EQ(supplierSuite.GetDefaultFontSize(nullptr, nullptr), kPaintrigNoError);
    PaintrigFontRef font = nullptr;
    ASSERT_EQ(supplierSuite.NewDefaultFont(supplierRef, 17.0f, &font), kPaintrigNoError);
    // The handle is an Object address, so it goes back to Object* before the dynamic_cast checks
    // that it really is a font.
    auto* f = dynamic_cast<Font*>(reinterpret_cast<Object*>(font));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetName(), qelui::ui::GetFontName(0));
    EXPECT_TRUE(f->GetStyle().empty());
    // The name comes from the toolkit, but the size is the one asked for and not the default.
    EXPECT_EQ(f->GetSize(), 17.0f);
    EXPECT_EQ(supplierSuite.ReleaseObject(font), kPaintrigNoError);
}

TEST(PaintrigSuiteHelper, ARefusalOnTheSurfaceSuiteLeavesTheFirstTwoAndRaises)
{
    std::vector<std::string> registered;
    tollansdk::PaintrigSuiteHelper helper;
    helper.SetRegisterFunction(std::make_shared<tollansdk::PaintrigSuiteHelper::RegisterFunction>(
        [&](const char* name, int32_t version, const void* table) {
            EXPECT_EQ(version, 1);
            // Compared as std::string because the names arrive as plain char pointers, whose
            // addresses need not match.
            if (std::string(name) == kPaintrigSurfaceSuite)
                throw PAINTRIG_Exception(1234);
            EXPECT_TRUE(table == &GetDrawSuite() || table == &GetSupplierSuite());
            registered.push_back(name);
        }));
    try {
        helper.RegisterSuites();
        ADD_FAILURE() << "no exception";
    } catch (const PAINTRIG_Exception& e) {
        EXPECT_EQ(e.GetCode(), 1234);
    }
    // The two names, in this order, show that the surface suite comes third and that the exception
    // stopped the rest.
    EXPECT_EQ(registered, (std::vector<std::string>{kPaintrigDrawSuite, kPaintrigSupplierSuite}));

    // A null pointer is accepted without an exception, while a pointer to an empty std::function
    // is called and throws.
    helper.SetRegisterFunction(nullptr);
    EXPECT_NO_THROW(helper.RegisterSuites());
    helper.SetRegisterFunction(std::make_shared<tollansdk::PaintrigSuiteHelper::RegisterFunction>());
    EXPECT_THROW(helper.RegisterSuites(), std::bad_function_call);
}

TEST(PaintrigSuiteHelper, TheDefaultRegistersOnTheKernelAndTheBasicSuiteAcquiresThem)
{
    // Starts from an empty kernel: suites left by an earlier test would make the first
    // registration fail as a duplicate.
    Frw::Kernel::Shutdown();
    {
        // The inner scope destroys the helper before the kernel is shut down again.
        tollansdk::PaintrigSuiteHelper helper;
        helper.RegisterSuites();
        // A second registration of the same tables is refused by the kernel.
        try {
            helper.RegisterSuites();
            ADD_FAILURE() << "no exception";
        } catch (const PAINTRIG_Exception& e) {
            EXPECT_EQ(e.GetCode(), Frw::Kernel::kErrSuiteExists);
        }
        const void* suites[4] = {};
        // Fills the array in a fixed order of draw, supplier, surface and path, with the addresses
        // of the very tables that were registered.
        helper.AcquireSuites(Frw::Kernel::BasicSuite(), &suites);
        EXPECT_EQ(suites[0], &GetDrawSuite());
        EXPECT_EQ(suites[1], &GetSupplierSuite());
        EXPECT_EQ(suites[2], &GetSurfaceSuite());
        EXPECT_EQ(suites[3], &GetPathSuite());
        helper.ReleaseSuites(Frw::Kernel::BasicSuite());
        try {
            // Each acquisition may be released once; the kernel refuses the second release and the
            // helper passes its code on as an exception.
            helper.ReleaseSuites(Frw::Kernel::BasicSuite());
            ADD_FAILURE() << "no exception";
        } catch (const PAINTRIG_Exception& e) {
            EXPECT_EQ(e.GetCode(), Frw::Kernel::kErrSuiteReleased);
        }
    }
    Frw::Kernel::Shutdown();
}
