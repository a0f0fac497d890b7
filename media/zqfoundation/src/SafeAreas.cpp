/*
 * Strokes up to two guide rectangles, inset from a frame by percentages, onto a host drawing
 * surface; the primary one also gets a tick mark at each edge. DrawSafeAreas checks its pointers,
 * acquires four suites, and asks the draw suite for the supplier and surface that later calls work
 * on. GuideRect does the arithmetic and StrokeRect makes the pen and path. These two objects are
 * released by hand while the supplier suite is still held; the suites themselves go when the
 * Suites object leaves scope.
 */
#include "zq/SafeAreas.h"

#include "sdk/PaintrigSuites.h"

namespace Zq {

namespace {

// Holds the acquired suites for one drawing call; a non-null table means one acquisition to give
// back. Pass it by reference: a copy would release the same suites again from its own destructor.
struct Suites {
    HBBasicSuite* basic;
    const PaintrigDrawSuite1* draw = nullptr;
    const PaintrigSupplierSuite1* supplier = nullptr;
    const PaintrigSurfaceSuite1* surface = nullptr;
    const PaintrigPathSuite1* path = nullptr;

    // Writes the table only on success, so a failed suite stays null and the destructor skips it.
    template <class T>
    bool Acquire(const char* name, const T*& table)
    {
        const void* out = nullptr;
        if (basic->AcquireSuite(name, kPaintrigSuiteVersion1, &out) != kHBNoError || !out)
            return false;
        table = static_cast<const T*>(out);
        return true;
    }

    // Releases in the reverse of the order in which DrawSafeAreas acquires.
    ~Suites()
    {
        if (path)
            basic->ReleaseSuite(kPaintrigPathSuite, kPaintrigSuiteVersion1);
        if (surface)
            basic->ReleaseSuite(kPaintrigSurfaceSuite, kPaintrigSuiteVersion1);
        if (supplier)
            basic->ReleaseSuite(kPaintrigSupplierSuite, kPaintrigSuiteVersion1);
        if (draw)
            basic->ReleaseSuite(kPaintrigDrawSuite, kPaintrigSuiteVersion1);
    }
};

// The frame inset by half of each amount on both sides.
PaintrigRect GuideRect(const QDR::ParamRect<CRect>& frame, float widthPercent, float heightPercent)
{
    const double w = double(frame.right - frame.left);
    const double h = double(frame.bottom - frame.top);
    // The percentage is the total loss over both sides. With a width of 1920 and 10 percent, a is
    // 192, so left moves in by 96 and the width becomes 1728.
    const double a = double(widthPercent) * 0.01 * w;
    const double b = double(heightPercent) * 0.01 * h;
    PaintrigRect rect;
    rect.left = float(frame.left) + float(a / 2);
    rect.top = float(frame.top) + float(b / 2);
    rect.width = float(w - a);
    rect.height = float(h - b);
    return rect;
}

// The pen and path go back through the reference parameters, and the caller must release both.
void StrokeRect(const Suites& s, PaintrigSupplierRef supplier, PaintrigSurfaceRef surface, const PaintrigColor& color,
                const PaintrigRect& rect, PaintrigPenRef& pen, PaintrigPathRef& path)
{
    s.supplier->NewPen(supplier, &color, 1.0f, &pen);
    s.supplier->NewPath(supplier, &path);
    s.path->AddRect(path, &rect);
    s.surface->StrokePath(surface, pen, path);
}

} // namespace

void DrawSafeAreas(HBBasicSuite* basicSuite, PF_ContextH context, const AdornSafeAreasParams* params,
                   const QDR::ParamRect<CRect>* frameIn)
{
    if (!basicSuite || !context || !*context || !params || !frameIn)
        return;
    const QDR::ParamRect<CRect> frame = *frameIn;
    Suites s{basicSuite};
    // Evaluation stops at the first failure; the return then releases the suites acquired up to
    // that point.
    if (!s.Acquire(kPaintrigDrawSuite, s.draw) || !s.Acquire(kPaintrigSupplierSuite, s.supplier) ||
        !s.Acquire(kPaintrigSurfaceSuite, s.surface) || !s.Acquire(kPaintrigPathSuite, s.path))
        return;

    PaintrigDrawRef draw = static_cast<PaintrigDrawRef>((*context)->drawingReference);
    PaintrigSupplierRef supplier = nullptr;
    PaintrigSurfaceRef surface = nullptr;
    s.draw->GetSupplier(draw, &supplier);
    s.draw->GetSurface(draw, &surface);
    // Paired with RestoreState at the end; no return lies between the two.
    s.surface->SaveState(surface);

    const PaintrigColor color{0.9f, 0.9f, 0.9f, 1.0f};
    if (params->drawPrimary) {
        const PaintrigRect r = GuideRect(frame, params->primaryWidthPercent, params->primaryHeightPercent);
        PaintrigPenRef pen = nullptr;
        PaintrigPathRef path = nullptr;
        StrokeRect(s, supplier, surface, color, r, pen, path);
        // Each tick is 10 long and 2 thick and crosses its edge, reaching 5 units to either side
        // of it.
        const PaintrigRect ticks[4] = {
            {r.left - 5, r.top + r.height * 0.5f, 10, 2},
            {r.left + r.width - 5, r.top + r.height * 0.5f, 10, 2},
            {r.left + r.width * 0.5f, r.top - 5, 2, 10},
            {r.left + r.width * 0.5f, r.top + r.height - 5, 2, 10},
        };
        for (const PaintrigRect& tick : ticks)
            s.surface->FillRect(surface, &color, &tick);
        s.supplier->ReleaseObject(path);
        s.supplier->ReleaseObject(pen);
    }
    if (params->drawSecondary) {
        const PaintrigRect r = GuideRect(frame, params->secondaryWidthPercent, params->secondaryHeightPercent);
        PaintrigPenRef pen = nullptr;
        PaintrigPathRef path = nullptr;
        StrokeRect(s, supplier, surface, color, r, pen, path);
        s.supplier->ReleaseObject(path);
        s.supplier->ReleaseObject(pen);
    }
    s.surface->RestoreState(surface);
}

} // namespace Zq
