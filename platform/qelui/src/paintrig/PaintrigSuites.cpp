/*
 * Exposes the drawing classes to plug-ins as four tables of C-style functions that take opaque
 * handles and return error codes. An entry typically runs inside Guarded, turns its handles into
 * counted references through the register of live objects, checks its pointers, and then calls the
 * C++ object. Objects made through the supplier table leave with one reference owned by the
 * plug-in, which gives it back through ReleaseObject. RegisterDrawingSuites publishes the tables
 * under their names and version.
 */
#include "qelui/paintrig/PaintrigSuites.h"

#include <functional>

#include "HoneybellSupport/HoneybellSupport.h"
#include "qelcore/Error.h"
#include "qelui/ui/TextMetrics.h"

namespace paintrig {
namespace {

// No exception may reach plug-in code: every entry runs its body as a
// top-level call, so the error manager, when one is installed, hears of it.
template <class F>
PaintrigErr Guarded(F&& body) noexcept
{
    try {
        // Starts false so that a body which never reaches its return counts as failed. A body
        // reports bad input by returning false, and that gives the same error code as an
        // exception.
        bool ok = false;
        const bool failed = zereviz::config::ExecuteTopLevelFunction(std::function<void()>([&] { ok = body(); }));
        return failed || !ok ? kPaintrigErrDrawingFailed : kPaintrigNoError;
    } catch (...) {
        return kPaintrigErrDrawingFailed;
    }
}

// Turns a handle into a counted reference, or an empty one if the handle is stale, null or of
// another type. Callers hold the result for the whole operation, so a release elsewhere cannot
// destroy the object midway.
template <class T>
Ref<T> Live(const void* handle)
{
    return RetainLiveAs<T>(handle);
}

// Taking Object* makes the compiler convert a derived pointer to its base address first. That is
// the address the register stores, so a handle cast straight from a derived pointer might not be
// found again.
template <class Handle>
Handle ToHandle(Object* object)
{
    return reinterpret_cast<Handle>(object);
}

// The objects that plug-ins own references to; the supplier, the surface and
// the drawing object belong to the host and cannot be retained or released.
Ref<Object> LivePluginObject(const void* handle)
{
    // This reference covers the type checks below. It passes to the caller on a match and is
    // dropped with the local otherwise.
    Ref<Object> object = Live<Object>(handle);
    if (!object)
        return {};
    Object* o = object.Get();
    if (dynamic_cast<Pen*>(o) || dynamic_cast<Brush*>(o) || dynamic_cast<Font*>(o) || dynamic_cast<Image*>(o) ||
        dynamic_cast<Path*>(o))
        return object;
    return {};
}

Color ToColor(const PaintrigColor& c) { return Color{c.red, c.green, c.blue, c.alpha}; }
Rect ToRect(const PaintrigRect& r) { return Rect{r.left, r.top, r.width, r.height}; }
Point ToPoint(const PaintrigPoint& p) { return Point{p.x, p.y}; }
IntRect ToIntRect(const PaintrigIntRect& r) { return IntRect{r.left, r.top, r.width, r.height}; }

// --- Draw suite ---

PaintrigErr GetSupplier(PaintrigDrawRef draw, PaintrigSupplierRef* outSupplier)
{
    // The handle given out is borrowed: no reference is added for the plug-in, and RetainObject
    // and ReleaseObject refuse it. The out parameter is cleared before the lookup, so a failure
    // there leaves null.
    return Guarded([&] {
        if (outSupplier == nullptr)
            return false;
        *outSupplier = nullptr;
        Ref<Paintrig> d = Live<Paintrig>(draw);
        if (!d || d->GetSupplier() == nullptr)
            return false;
        *outSupplier = ToHandle<PaintrigSupplierRef>(d->GetSupplier());
        return true;
    });
}

PaintrigErr GetSurface(PaintrigDrawRef draw, PaintrigSurfaceRef* outSurface)
{
    // Same contract as GetSupplier: a borrowed handle on success, null when the drawing object is
    // not live or has no surface.
    return Guarded([&] {
        if (outSurface == nullptr)
            return false;
        *outSurface = nullptr;
        Ref<Paintrig> d = Live<Paintrig>(draw);
        if (!d || d->GetSurface() == nullptr)
            return false;
        *outSurface = ToHandle<PaintrigSurfaceRef>(d->GetSurface());
        return true;
    });
}

// --- Supplier suite ---

// Creating entries always write their out parameter: null after a failure.
// The plug-in's reference is added in a second guarded call, once the
// object exists.
template <class Handle, class Make>
PaintrigErr Create(PaintrigSupplierRef supplier, Handle* out, Make&& make)
{
    if (out == nullptr)
        return kPaintrigErrDrawingFailed;
    *out = nullptr;
    // Declared outside the guarded body so that the new object survives between the two calls. If
    // the second one fails, this reference goes on return and the object is freed with it.
    Ref<Object> made;
    PaintrigErr err = Guarded([&] {
        Ref<SupplierInterface> s = Live<SupplierInterface>(supplier);
        if (!s)
            return false;
        // The factory may return an empty reference to reject its arguments, as NewPen does for a
        // null colour. That becomes an error here, with the out parameter still null.
        auto object = make(*s);
        if (!object)
            return false;
        made = Ref<Object>(object);
        return true;
    });
    if (err != kPaintrigNoError || !made)
        return err;
    err = Guarded([&] {
        // With made holding one reference, this brings the count to two. Leaving the function
        // drops made's, and the one that remains belongs to the plug-in.
        made->Retain();
        return true;
    });
    // The handle is written only once the plug-in's reference exists, so it never receives a
    // handle it does not own.
    if (err == kPaintrigNoError)
        *out = ToHandle<Handle>(made.Get());
    return err;
}

PaintrigErr NewPen(PaintrigSupplierRef supplier, const PaintrigColor* color, float width, PaintrigPenRef* outPen)
{
    return Create(supplier, outPen, [&](SupplierInterface& s) {
        return color != nullptr ? s.NewPen(ToColor(*color), width) : Ref<Pen>();
    });
}

PaintrigErr NewBrush(PaintrigSupplierRef supplier, const PaintrigColor* color, PaintrigBrushRef* outBrush)
{
    return Create(supplier, outBrush,
                  [&](SupplierInterface& s) { return color != nullptr ? s.NewBrush(ToColor(*color)) : Ref<Brush>(); });
}

// The toolkit's first text kind, by name, with no style.
PaintrigErr NewDefaultFont(PaintrigSupplierRef supplier, float size, PaintrigFontRef* outFont)
{
    // Goes through the supplier's NewFont with an empty style, not through its NewDefaultFont.
    return Create(supplier, outFont, [&](SupplierInterface& s) {
        return s.NewFont(qelui::ui::GetFontName(0), zereviz::UTF16String(), size);
    });
}

PaintrigErr NewImageFromBuffer(PaintrigSupplierRef supplier, int32_t width, int32_t height, int32_t rowBytes,
                               int32_t layout, const void* pixels, PaintrigImageRef* outImage)
{
    return Create(supplier, outImage, [&](SupplierInterface& s) {
        // Only the sizes and the pointer are checked here; the row length and layout go to the
        // supplier as given.
        const bool usable = width > 0 && height > 0 && pixels != nullptr;
        return usable ? s.NewImage(width, height, rowBytes, layout, pixels) : Ref<Image>();
    });
}

PaintrigErr NewPath(PaintrigSupplierRef supplier, PaintrigPathRef* outPath)
{
    return Create(supplier, outPath, [&](SupplierInterface& s) { return s.NewPath(); });
}

// Yes/no answers are written only after success and only to a real place.
template <int kIndex>
PaintrigErr Capability(PaintrigSupplierRef supplier, uint8_t* outYes)
{
    // The index is a template argument because the table needs plain function pointers with no
    // room for extra data. Each instantiation, 0 to 4, is a separate entry. A dead supplier is an
    // error even when no answer is wanted.
    return Guarded([&] {
        Ref<SupplierInterface> s = Live<SupplierInterface>(supplier);
        if (!s)
            return false;
        if (outYes != nullptr)
            *outYes = s->HasCapability(kIndex) ? 1 : 0;
        return true;
    });
}

// The supplier handle is ignored, so this succeeds with a dead one too, and a null outSize is
// accepted.
PaintrigErr GetDefaultFontSize(PaintrigSupplierRef, float* outSize)
{
    if (outSize != nullptr)
        *outSize = qelui::ui::GetFontSize(0);
    return kPaintrigNoError;
}

PaintrigErr RetainObject(PaintrigObjectRef object)
{
    return Guarded([&] {
        // Pens, brushes, fonts, images and paths pass this lookup; any other live object is
        // reported as an error and its count is left as it was.
        Ref<Object> o = LivePluginObject(object);
        if (!o)
            return false;
        o->Retain();
        return true;
    });
}

PaintrigErr ReleaseObject(PaintrigObjectRef object)
{
    return Guarded([&] {
        // The lookup adds a reference of its own, so the object outlives the Release below. With
        // one plug-in reference the count goes from 1 to 2, back to 1, and reaches 0 when o leaves
        // scope, which is where the object is deleted.
        Ref<Object> o = LivePluginObject(object);
        if (!o)
            return false;
        // The caller's reference; the lookup's goes with `o`.
        o->Release();
        return true;
    });
}

// --- Surface suite ---

PaintrigErr AddRect(PaintrigPathRef path, const PaintrigRect* rect);

// Shared frame for the surface entries: it resolves the handle, keeps the surface referenced while
// the body runs, and turns a dead handle into an error without running the body.
template <class Body>
PaintrigErr OnSurface(PaintrigSurfaceRef surface, Body&& body)
{
    return Guarded([&] {
        Ref<SurfaceInterface> s = Live<SurfaceInterface>(surface);
        return s ? body(*s) : false;
    });
}

PaintrigErr SaveState(PaintrigSurfaceRef surface)
{
    return OnSurface(surface, [](SurfaceInterface& s) {
        s.PushState();
        return true;
    });
}

PaintrigErr RestoreState(PaintrigSurfaceRef surface)
{
    // A surface may throw when there is nothing to restore, as RecordingSurface does. Guarded
    // turns that into an error code for the plug-in.
    return OnSurface(surface, [](SurfaceInterface& s) {
        s.PopState();
        return true;
    });
}

PaintrigErr FillRect(PaintrigSurfaceRef surface, const PaintrigColor* color, const PaintrigRect* rect)
{
    // The surface is looked up before the pointers are checked, and nothing is drawn unless both
    // are present.
    return OnSurface(surface, [&](SurfaceInterface& s) {
        if (color == nullptr || rect == nullptr)
            return false;
        s.PaintRect(ToColor(*color), ToRect(*rect));
        return true;
    });
}

PaintrigErr FillPath(PaintrigSurfaceRef surface, PaintrigBrushRef brush, PaintrigPathRef path, int32_t fillType)
{
    return OnSurface(surface, [&](SurfaceInterface& s) {
        // Both lookups must succeed before the surface is touched. The references last until the
        // call returns, so the brush and path stay valid throughout it.
        Ref<Brush> b = Live<Brush>(brush);
        Ref<Path> p = Live<Path>(path);
        if (!b || !p)
            return false;
        s.FillPath(*b, *p, fillType);
        return true;
    });
}

PaintrigErr StrokePath(PaintrigSurfaceRef surface, PaintrigPenRef pen, PaintrigPathRef path)
{
    return OnSurface(surface, [&](SurfaceInterface& s) {
        // Live also checks the type, so a brush handle passed as the pen fails here.
        Ref<Pen> pn = Live<Pen>(pen);
        Ref<Path> p = Live<Path>(path);
        if (!pn || !p)
            return false;
        s.StrokePath(*pn, *p);
        return true;
    });
}

// Builds a temporary one-rectangle path from the supplier and clips to it. The steps are separate
// guarded calls, each run only if the one before it succeeded.
PaintrigErr ClipRect(PaintrigSurfaceRef surface, PaintrigSupplierRef supplier, const PaintrigIntRect* rect)
{
    if (rect == nullptr)
        return kPaintrigErrDrawingFailed;
    const PaintrigRect area{float(rect->left), float(rect->top), float(rect->width), float(rect->height)};
    PaintrigPathRef path = nullptr;
    // On failure Create leaves path null, and the release at the end relies on that.
    PaintrigErr err = NewPath(supplier, &path);
    if (err == kPaintrigNoError)
        err = AddRect(path, &area);
    if (err == kPaintrigNoError) {
        err = OnSurface(surface, [&](SurfaceInterface& s) {
            Ref<Path> p = Live<Path>(path);
            if (!p)
                return false;
            s.ClipPath(*p, 1);
            return true;
        });
    }
    // Runs after a failed AddRect or clip as well, so the temporary path is given back on each
    // route. Its result is dropped to keep the first error.
    if (path != nullptr)
        (void)ReleaseObject(reinterpret_cast<PaintrigObjectRef>(path));
    return err;
}

PaintrigErr GetClipBounds(PaintrigSurfaceRef surface, PaintrigIntRect* outRect)
{
    // With nowhere to write, this is a success and the surface handle is not checked.
    if (outRect == nullptr)
        return kPaintrigNoError;
    return OnSurface(surface, [&](SurfaceInterface& s) {
        const IntRect r = s.GetClipBounds();
        *outRect = PaintrigIntRect{r.left, r.top, r.width, r.height};
        return true;
    });
}

PaintrigErr IsWithinClipBounds(PaintrigSurfaceRef surface, const PaintrigIntRect* rect, uint8_t* outYes)
{
    // A null rectangle is answered with "no" and success, before the surface is looked at. With a
    // real rectangle a dead surface is an error and outYes keeps its old value.
    if (rect == nullptr) {
        if (outYes != nullptr)
            *outYes = 0;
        return kPaintrigNoError;
    }
    return OnSurface(surface, [&](SurfaceInterface& s) {
        const bool within = s.IsWithinClipBounds(ToIntRect(*rect));
        if (outYes != nullptr)
            *outYes = within ? 1 : 0;
        return true;
    });
}

PaintrigErr Transform(PaintrigSurfaceRef surface, const PaintrigMatrix* matrix)
{
    return OnSurface(surface, [&](SurfaceInterface& s) {
        if (matrix == nullptr)
            return false;
        // The fields are passed by position in the order a, b, c, d, tx, ty, which Concatenate in
        // the recording surface also uses.
        s.Transform(Matrix{matrix->a, matrix->b, matrix->c, matrix->d, matrix->tx, matrix->ty});
        return true;
    });
}

PaintrigErr DrawString(PaintrigSurfaceRef surface, PaintrigBrushRef brush, PaintrigFontRef font,
                       const PaintrigUTF16* text, const PaintrigPoint* origin, int32_t alignment, int32_t truncation,
                       float truncationWidth)
{
    return OnSurface(surface, [&](SurfaceInterface& s) {
        Ref<Brush> b = Live<Brush>(brush);
        Ref<Font> f = Live<Font>(font);
        if (!b || !f || text == nullptr || origin == nullptr)
            return false;
        // The text comes without a length, so it must end with a zero unit. Alignment and
        // truncation are passed through unchecked.
        s.DrawString(*b, *f, zereviz::UTF16String(text), ToPoint(*origin), alignment, truncation, truncationWidth);
        return true;
    });
}

PaintrigErr DrawImage(PaintrigSurfaceRef surface, PaintrigImageRef image, const PaintrigPoint* origin, float alpha)
{
    return OnSurface(surface, [&](SurfaceInterface& s) {
        Ref<Image> i = Live<Image>(image);
        // The image and origin are required; alpha is passed on without a range check.
        if (!i || origin == nullptr)
            return false;
        s.DrawImage(*i, ToPoint(*origin), alpha);
        return true;
    });
}

PaintrigErr SetInterpolationPolicy(PaintrigSurfaceRef surface, int32_t policy)
{
    return OnSurface(surface, [&](SurfaceInterface& s) {
        s.SetInterpolationPolicy(policy);
        return true;
    });
}

PaintrigErr GetInterpolationPolicy(PaintrigSurfaceRef surface, int32_t* outPolicy)
{
    return OnSurface(surface, [&](SurfaceInterface& s) {
        // Read even when outPolicy is null, so the call still reports a dead surface.
        const int32_t policy = s.GetInterpolationPolicy();
        if (outPolicy != nullptr)
            *outPolicy = policy;
        return true;
    });
}

PaintrigErr SetAntiAliasPolicy(PaintrigSurfaceRef surface, int32_t policy)
{
    return OnSurface(surface, [&](SurfaceInterface& s) {
        s.SetAntiAliasPolicy(policy);
        return true;
    });
}

PaintrigErr GetAntiAliasPolicy(PaintrigSurfaceRef surface, int32_t* outPolicy)
{
    return OnSurface(surface, [&](SurfaceInterface& s) {
        const int32_t policy = s.GetAntiAliasPolicy();
        if (outPolicy != nullptr)
            *outPolicy = policy;
        return true;
    });
}

PaintrigErr SurfaceTrailingCall(PaintrigSurfaceRef surface)
{
    return OnSurface(surface, [](SurfaceInterface& s) {
        s.TrailingCall();
        return true;
    });
}

// --- Path suite ---

template <class Body>
PaintrigErr OnPath(PaintrigPathRef path, Body&& body)
{
    // The path counterpart of OnSurface, with the same lifetime and error rules.
    return Guarded([&] {
        Ref<Path> p = Live<Path>(path);
        return p ? body(*p) : false;
    });
}

PaintrigErr MoveTo(PaintrigPathRef path, float x, float y)
{
    return OnPath(path, [&](Path& p) {
        p.MoveTo(Point{x, y});
        return true;
    });
}

PaintrigErr LineTo(PaintrigPathRef path, float x, float y)
{
    return OnPath(path, [&](Path& p) {
        p.LineTo(Point{x, y});
        return true;
    });
}

PaintrigErr BezierTo(PaintrigPathRef path, const PaintrigPoint* c1, const PaintrigPoint* c2, const PaintrigPoint* end)
{
    return OnPath(path, [&](Path& p) {
        // The three points are checked together before the path changes, so a missing one adds no
        // partial curve.
        if (c1 == nullptr || c2 == nullptr || end == nullptr)
            return false;
        p.BezierTo(ToPoint(*c1), ToPoint(*c2), ToPoint(*end));
        return true;
    });
}

PaintrigErr AddRect(PaintrigPathRef path, const PaintrigRect* rect)
{
    // Also used by ClipRect, which needs the declaration placed ahead of the surface entries.
    return OnPath(path, [&](Path& p) {
        if (rect == nullptr)
            return false;
        p.AddRect(ToRect(*rect));
        return true;
    });
}

PaintrigErr AddArc(PaintrigPathRef path, const PaintrigPoint* centre, float radius, float startAngle, float sweepAngle)
{
    return OnPath(path, [&](Path& p) {
        if (centre == nullptr)
            return false;
        p.AddArc(ToPoint(*centre), radius, startAngle, sweepAngle);
        return true;
    });
}

PaintrigErr ClosePath(PaintrigPathRef path)
{
    return OnPath(path, [](Path& p) {
        p.Close();
        return true;
    });
}

// Initialisers fill the tables by position, so their order must match the suite structs that
// plug-ins call through.
const PaintrigDrawSuite1 kDrawSuite{GetSupplier, GetSurface};
// The capability entries are not adjacent: index 0 sits third, while 1 to 4 follow NewPath.
const PaintrigSupplierSuite1 kSupplierSuite{
    NewPen,        NewBrush,      Capability<0>, GetDefaultFontSize, NewDefaultFont, NewImageFromBuffer, NewPath,
    Capability<1>, Capability<2>, Capability<3>, Capability<4>,      RetainObject,   ReleaseObject,
};
// Several neighbours have the same signature, such as SaveState and RestoreState or the two policy
// setters. Swapping them would still compile and would send plug-ins to the wrong function.
const PaintrigSurfaceSuite1 kSurfaceSuite{
    SaveState,
    RestoreState,
    FillRect,
    FillPath,
    StrokePath,
    ClipRect,
    GetClipBounds,
    IsWithinClipBounds,
    Transform,
    DrawString,
    DrawImage,
    SetInterpolationPolicy,
    GetInterpolationPolicy,
    SetAntiAliasPolicy,
    GetAntiAliasPolicy,
    SurfaceTrailingCall,
};
const PaintrigPathSuite1 kPathSuite{MoveTo, LineTo, BezierTo, AddRect, AddArc, ClosePath};

} // namespace

const PaintrigDrawSuite1& GetDrawSuite() { return kDrawSuite; }
const PaintrigSupplierSuite1& GetSupplierSuite() { return kSupplierSuite; }
const PaintrigSurfaceSuite1& GetSurfaceSuite() { return kSurfaceSuite; }
const PaintrigPathSuite1& GetPathSuite() { return kPathSuite; }

// Returns 0 when all the suites are registered, or else the first nonzero result. Suites
// registered before a failure are not withdrawn here.
int RegisterDrawingSuites()
{
    const struct {
        const char* name;
        // Untyped because the tables have different struct types. Each points to a constant with
        // static storage, so it stays valid after this function returns.
        const void* table;
    } suites[] = {
        {kPaintrigDrawSuite, &kDrawSuite},
        {kPaintrigSupplierSuite, &kSupplierSuite},
        {kPaintrigSurfaceSuite, &kSurfaceSuite},
        {kPaintrigPathSuite, &kPathSuite},
    };
    for (const auto& suite : suites) {
        if (int result = Zq::HoneybellSupport::RegisterSuite(suite.name, kPaintrigSuiteVersion1, suite.table))
            return result;
    }
    return 0;
}

} // namespace paintrig
