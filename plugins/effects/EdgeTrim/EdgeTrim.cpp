// EdgeTrim: removes a percentage of the layer from each edge, leaving it
// transparent or, with Zoom, stretching what remains over the frame; edges
// between pixels are softened through the alpha of the partly covered
// pixels. In the composition window it draws the crop rectangle with four
// corner handles that the user drags.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "PixelRender/PixelRender.h"
#include "effects/EffectGlue.h"
#include "effects/EffectPiPL.h"
#include "sdk/KFSuites.h"
#include "sdk/PFContext.h"
#include "sdk/PaintrigSuites.h"

namespace {

// The three hexadecimal numbers stand again in kInfo, in another order. They describe the same
// effect to the host by two routes, so a change to one place needs the same change in the other.
constexpr fxglue::PiPLValues kPiPLValues{
    "$$$/Framewell/KFFilters/KFCrop/Name=Crop",
    "$$$/Framewell/FiltersAndEffects/Category/Transform=Transform",
    0x00080000,
    0x00008040,
    true,
    0x00000020,
    "KSTV KFCrop",
};

// A text is found by its position. Entries 1 to 5 carry the parameter numbers, because ParamsSetup
// passes the slider's own index to SetName, and entry 6 is the blank label beside the checkbox.
// Inserting a line in the middle would rename the controls after it.
const char* const kTexts[] = {
    "$$$/Framewell/KFFilters/KFCrop/0000=Crop, a standard effect.",
    "$$$/Framewell/KFFilters/KFCrop/kStrLeftLabelText=Left",
    "$$$/Framewell/KFFilters/KFCrop/kStrTopLabelText=Top",
    "$$$/Framewell/KFFilters/KFCrop/kStrRightLabelText=Right",
    "$$$/Framewell/KFFilters/KFCrop/kStrBottomLabelText=Bottom",
    "$$$/Framewell/KFFilters/KFCrop/kStrZoomLabelText=Zoom",
    "$$$/Framewell/KFFilters/KFCrop/kStrSpaceLabelText= ",
};
const fxglue::TextTable<7> kTextTable(kTexts);

// Index 0 is the input layer, which Render reads from params[0], so the controls start at 1.
// kParamCount includes that layer: five controls are added and six are reported.
enum { kLeft = 1, kTop = 2, kRight = 3, kBottom = 4, kZoom = 5, kParamCount = 6 };
// The four corner codes follow the order of WindowCorners, since DoClick forms a code as
// kHandleTopLeft + i. Event also tests the range from kHandleMove to kHandleBottomRight, so the
// codes must stay consecutive.
enum {
    kHandleNone = 0,
    kHandleMove = 1,
    kHandleTopLeft = 2,
    kHandleTopRight = 3,
    kHandleBottomLeft = 4,
    kHandleBottomRight = 5
};
constexpr int32_t kCornerReach = 15;
constexpr int32_t kShiftModifier = 0x200;
constexpr int32_t kBackgroundMode = 2;

// Both formats hold four bytes per pixel with alpha in the last one. The copy and the fill depend
// on that: they step by 4 and scale byte 3 without asking which format they have.
const uint32_t kFormats[] = {fxglue::PixelFormat("vuya"), fxglue::PixelFormat("bgra")};

// The suite is optional. If the host lacks it, nothing is declared and no error is raised, and
// Render goes on writing to the ordinary output. Functions are taken from the suite by slot
// number, here slot 0.
void DeclareBackgroundFormats(PF_InData* in, PF_OutData* out)
{
    const void* table = nullptr;
    if (fxglue::AcquireSuite(in, out, kPFBackgroundFrameSuite, 1, &table) != PF_Err_NONE)
        return;
    if (auto add = reinterpret_cast<const PF_AddBackgroundTransferModeFunc*>(table)[0]) {
        add(in->effect_ref, kBackgroundMode, fxglue::PixelFormat("bgra"));
        add(in->effect_ref, kBackgroundMode, fxglue::PixelFormat("vuya"));
    }
    fxglue::ReleaseSuite(in, out, kPFBackgroundFrameSuite, 1);
}

const fxglue::EffectInfo kInfo{
    &kTextTable.table, "Crop could not be initialized.", 0x8040, 0x20, 0x80000, kFormats, 2, &DeclareBackgroundFormats,
};

PF_Err ParamsSetup(PF_InData* in, PF_OutData* out)
{
    // Parameters are appended in the order of the enum, and that order is what makes params[kLeft]
    // and the others point at the right control. Slider values are 16.16 percentages, so the upper
    // end is 100 << 16 = 6553600; what is not set here stays zero from the memset.
    for (int32_t i = kLeft; i <= kBottom; ++i) {
        PF_ParamDef def;
        std::memset(&def, 0, sizeof def);
        def.id = i;
        def.param_type = PF_Param_FIX_SLIDER;
        fxglue::SetName(in, def, i);
        def.u.fd.valid_max = def.u.fd.slider_max = 100 << 16;
        def.u.fd.precision = 1;
        def.u.fd.display_flags = 1;
        if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &def))
            return err;
    }
    PF_ParamDef zoom;
    std::memset(&zoom, 0, sizeof zoom);
    zoom.id = kZoom;
    zoom.param_type = PF_Param_CHECKBOX;
    fxglue::SetName(in, zoom, 5);
    zoom.u.bd.label = fxglue::Text(in, 6);
    if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &zoom))
        return err;
    PF_CustomUIInfo ui;
    std::memset(&ui, 0, sizeof ui);
    ui.events = 1;
    // Registration is optional for the host, and without it the sliders still work.
    if (in->inter.register_ui)
        in->inter.register_ui(in->effect_ref, &ui);
    out->num_params = kParamCount;
    return PF_Err_NONE;
}

// A slider's value in percent (16.16), 0 for a missing parameter.
int32_t FixedValue(PF_ParamDef** params, int32_t index)
{
    return params && params[index] ? params[index]->u.fd.value : 0;
}

double Percent(PF_ParamDef** params, int32_t index) { return double(FixedValue(params, index)) / 65536.0; }

// A picture as the copy addresses it: every other line of a frame under
// field rendering.
struct Plane {
    uint8_t* base;
    intptr_t stride;
    int32_t width;
    int32_t height;
};

// Under field rendering the world describes the lines of one field, with a stride that skips the
// other. Halving the stride and doubling the height gives the whole frame: 240 lines at 5760 bytes
// become 480 lines at 2880. For field 2 the data starts on the frame's second line, so the base
// steps back one line and row 0 is again the top of the frame.
Plane PlaneOf(const PF_LayerDef& world, int32_t field)
{
    Plane p{static_cast<uint8_t*>(world.data), world.rowbytes, world.width, world.height};
    if (field != 0) {
        p.stride /= 2;
        p.height *= 2;
        if (field == 2)
            p.base -= p.stride;
    }
    return p;
}

void FillTransparent(PF_LayerDef& world, PixelRenderPixelFormat format)
{
    if (world.data && world.width > 0 && world.height > 0)
        PXR_FillWithTransparentBlack(world.data, world.rowbytes, world.width, world.height, format);
}

// The pixels a frame's SoftenedCopy (no fields) writes: rows [r0, r1) and
// columns [c0, c1), with the same bounds as the copy's own.
struct Written {
    int32_t r0, r1, c0, c1;
};
// The ends are exclusive and a partly covered pixel counts as written: x2 = 20.5 gives c1 = 21,
// while x2 = 20 gives c1 = 20. If SoftenedCopy changes its limits, these must change too, or
// pixels between the two would be neither cleared nor copied.
Written WrittenBy(const Plane& src, const Plane& dst, double x1, double y1, double x2, double y2)
{
    const int32_t xf = int32_t(x1), yf = int32_t(y1), xe = int32_t(x2), ye = int32_t(y2);
    const int32_t columnLimit = std::min(int32_t(std::ceil(x2)), dst.width);
    const int32_t rowLimit = std::min(int32_t(std::ceil(y2)), dst.height);
    const int32_t width = std::min(src.width, dst.width), height = std::min(src.height, dst.height);
    return {std::max(yf, 0), std::min(rowLimit != ye ? ye + 1 : ye, height), std::max(xf, 0),
            std::min(columnLimit != xe ? xe + 1 : xe, width)};
}

// Transparent black everywhere but the rectangle the copy fills: the copy
// writes its pixels, so they are not cleared first.
void FillOutside(const Plane& dst, PixelRenderPixelFormat format, const Written& w)
{
    if (!dst.base || dst.width <= 0 || dst.height <= 0)
        return;
    // A rectangle without rows or columns inside the picture leaves nothing for the copy to write,
    // so in that case whole rows are cleared.
    const bool empty = w.r0 >= w.r1 || w.c0 >= w.c1;
    for (int32_t y = 0; y < dst.height; ++y) {
        uint8_t* row = dst.base + intptr_t(y) * dst.stride;
        // The stride may be negative for a picture stored bottom-up. Rows are therefore addressed
        // with the signed stride and filled one at a time, with its absolute value passed as the
        // row size.
        const int32_t rb = int32_t(dst.stride < 0 ? -dst.stride : dst.stride);
        if (empty || y < w.r0 || y >= w.r1) {
            PXR_FillWithTransparentBlack(row, rb, dst.width, 1, format);
            continue;
        }
        if (w.c0 > 0)
            PXR_FillWithTransparentBlack(row, rb, w.c0, 1, format);
        if (w.c1 < dst.width)
            PXR_FillWithTransparentBlack(row + 4 * intptr_t(w.c1), rb, dst.width - w.c1, 1, format);
    }
}

// Copies the rectangle to the same place in dst, without scaling. Inner pixels are copied as they
// are; a pixel cut by an edge keeps its colour and has its alpha multiplied by the share covered.
// Coordinates are frame pixels even under field rendering, where rows of the other field are
// skipped.
void SoftenedCopy(const Plane& src, const Plane& dst, int32_t field, double x1, double y1, double x2, double y2)
{
    const int32_t step = field != 0 ? 2 : 1;
    const int32_t xs = int32_t(std::ceil(x1)), ys = int32_t(std::ceil(y1));
    const int32_t xf = int32_t(x1), yf = int32_t(y1);
    const int32_t xe = int32_t(x2), ye = int32_t(y2);
    const int32_t columnLimit = std::min(int32_t(std::ceil(x2)), dst.width);
    const int32_t rowLimit = std::min(int32_t(std::ceil(y2)), dst.height - step + 1);
    const bool hasLeft = xf != xs, hasTop = yf != ys, hasRight = columnLimit != xe, hasBottom = rowLimit != ye;
    // The factors are the covered share of the edge pixel. With x1 = 10.25 pixel 10 is covered
    // from 10.25 to 11, so left is 0.75; with x2 = 20.5 pixel 20 gets right = 0.5. An edge on a
    // whole pixel has no partial pixel and its factor stays 1.
    const double left = hasLeft ? xs - x1 : 1.0, top = hasTop ? ys - y1 : 1.0;
    const double right = hasRight ? x2 - xe : 1.0, bottom = hasBottom ? y2 - ye : 1.0;
    // Both pictures bound every access: under field rendering the bottom
    // row of a frame-high rectangle lies one line past the picture.
    const int32_t width = std::min(src.width, dst.width), height = std::min(src.height, dst.height);
    // Field 2 owns the odd frame rows and the other field the even ones; a frame render accepts
    // all rows.
    auto matches = [&](int32_t row) { return field == 0 || (row & 1) == (field == 2 ? 1 : 0); };
    // The scaled alpha is cut to a whole number: 255 at factor 0.75 gives 191. A corner pixel gets
    // the product of its row and column factors, so 0.75 by 0.5 leaves 0.375 of its alpha.
    auto put = [&](const uint8_t* s, uint8_t* d, double factor) {
        std::memcpy(d, s, 4);
        if (factor != 1.0)
            d[3] = uint8_t(int32_t(double(s[3]) * factor));
    };
    auto copyRow = [&](int32_t row, double rowFactor) {
        if (row < 0 || row >= height || !matches(row))
            return;
        const uint8_t* s = src.base + intptr_t(row) * src.stride;
        uint8_t* d = dst.base + intptr_t(row) * dst.stride;
        int32_t x = xf;
        if (hasLeft) {
            if (x >= 0 && x < width)
                put(s + 4 * x, d + 4 * x, left * rowFactor);
            ++x;
        }
        // A left edge outside the picture starts the run at column 0. This must come after the
        // partial left pixel, which has its own bounds test and moves x on by one.
        x = std::max(x, 0);
        const int32_t run = std::min(xe, width) - x;
        if (run > 0 && rowFactor == 1.0) {
            std::memcpy(d + 4 * x, s + 4 * x, 4 * size_t(run));
            x += run;
        }
        // Serves rows with a partial top or bottom, where each pixel's alpha must be scaled. After
        // the memcpy above x already stands at the end of the run, so the loop does nothing.
        for (; x < xe && x < width; ++x)
            put(s + 4 * x, d + 4 * x, rowFactor);
        if (hasRight && xe >= 0 && xe < width)
            put(s + 4 * xe, d + 4 * xe, right * rowFactor);
    };
    // If the first row belongs to the other field, the walk starts one row lower and that row is
    // copied in full, because the cut row is not part of this field. Otherwise the first row takes
    // the top factor, and steps of 2 then stay within the field.
    int32_t row = yf;
    if (!matches(row))
        ++row;
    else {
        copyRow(row, hasTop ? top : 1.0);
        row += step;
    }
    const int32_t end = hasBottom ? ye : rowLimit;
    for (; row < end; row += step)
        copyRow(row, 1.0);
    // When the rectangle starts and ends in the same row, the top pass has already written it, and
    // a second write would replace that result.
    if (hasBottom && ye != yf)
        copyRow(ye, bottom);
}

PF_Err Render(PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output)
{
    if (!params || !params[0] || !output)
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_LayerDef& input = params[0]->u.ld;
    // The parameters are 16.16 percentages and become fractions of the layer here: a stored
    // 1638400 is 25 percent, so l is 0.25.
    const double l = Percent(params, kLeft) / 100, t = Percent(params, kTop) / 100;
    const double r = Percent(params, kRight) / 100, b = Percent(params, kBottom) / 100;
    const bool zoom = params[kZoom] && params[kZoom]->u.bd.value != 0;
    const int32_t field = in->field;

    // The layer's size is scaled to the resolution of this render, with a zero denominator read as
    // full size. Under field rendering the vertical scale is doubled so that y counts frame lines,
    // as PlaneOf does. A 720 wide layer at half resolution gives ws = 360; Left 25 and Right 10
    // then give x1 = 90 and x2 = 324.
    const double sx = in->downsample_x.den ? double(in->downsample_x.num) / in->downsample_x.den : 1.0;
    double sy = in->downsample_y.den ? double(in->downsample_y.num) / in->downsample_y.den : 1.0;
    if (field != 0)
        sy *= 2;
    const auto ws = int32_t(std::lround(in->width * sx)), hs = int32_t(std::lround(in->height * sy));
    // The origin is added when the input picture is larger than the scaled layer, so the
    // percentages are measured from the layer's own edge and not from the edge of the larger
    // picture. For fields the input height is doubled first, to compare frame lines with frame
    // lines.
    const int32_t ox = ws < input.width ? in->pre_effect_source_origin_x : 0;
    const int32_t oy = hs < (field != 0 ? 2 * input.height : input.height) ? in->pre_effect_source_origin_y : 0;
    const double x1 = ws * l + ox, y1 = hs * t + oy;
    const double x2 = (1 - r) * ws + ox, y2 = (1 - b) * hs + oy;

    // Without the suite the format stays BGRA. With it, a format other than the two declared ones
    // is refused before a pixel is touched, since the code below would misplace the alpha.
    PixelRenderPixelFormat format = kPXR_BGRA_8u;
    const void* table = nullptr;
    if (fxglue::AcquireSuite(in, out, kPFPixelFormatSuite, 1, &table) == PF_Err_NONE) {
        uint32_t code = 0;
        auto get = reinterpret_cast<const PF_GetPixelFormatFunc*>(table)[4];
        if (get)
            get(output, &code);
        fxglue::ReleaseSuite(in, out, kPFPixelFormatSuite, 1);
        if (code == fxglue::PixelFormat("vuya"))
            format = kPXR_VUYA_8u;
        else if (code != fxglue::PixelFormat("bgra"))
            return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    }

    PF_LayerDef* destination = output;
    bool background = false;
    if (fxglue::AcquireSuite(in, out, kPFBackgroundFrameSuite, 1, &table) == PF_Err_NONE) {
        PF_LayerDef* world = nullptr;
        int32_t mode = 0;
        if (auto get = reinterpret_cast<const PF_GetBackgroundFrameFunc*>(table)[1])
            get(in->effect_ref, &world, &mode);
        fxglue::ReleaseSuite(in, out, kPFBackgroundFrameSuite, 1);
        // When the host offers a background world in the declared mode, the result goes straight
        // into it and output is left alone. Such a world is not cleared below, so what it held
        // outside the crop stays.
        if (mode == kBackgroundMode && world) {
            destination = world;
            background = true;
        }
    }

    // Opposite edges that meet or cross, such as Left 60 with Right 40, leave no picture.
    // Returning early for this also keeps x2 - x1 and y2 - y1, the divisors of the Zoom scale,
    // above zero for a layer that has a size.
    const bool nothing = l + r >= 1 || t + b >= 1;
    // A frame's crop clears only what the copy leaves.
    const bool around = !nothing && !zoom && !background && field == 0 && input.data && destination->data;
    // Clears the whole destination where FillOutside is not used: nothing is left, a single field
    // is rendered, or there is no input picture. Zoom with something left skips this, because the
    // stretched picture covers the frame. Under fields the world's own stride is used, so the
    // other field's lines are not cleared.
    if (!around && (nothing || !zoom)) {
        if (!background)
            FillTransparent(*destination, format);
        if (nothing)
            return PF_Err_NONE;
    }
    if (!input.data || !destination->data)
        return PF_Err_NONE;
    const Plane src = PlaneOf(input, field), dst = PlaneOf(*destination, field);
    if (around)
        FillOutside(dst, format, WrittenBy(src, dst, x1, y1, x2, y2));
    const int32_t fieldMode = field == 1 || field == 2 ? field : 0;
    if (!zoom) {
        SoftenedCopy(src, dst, field, x1, y1, x2, y2);
        return PF_Err_NONE;
    }
    if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0)
        return PF_Err_NONE;
    // Both pictures from their last line up. The motion reads the line at
    // the lowest address as the top one: a world whose lines run up through
    // memory (over a bottom-up frame) is seen upside down, so the kept
    // lines are mirrored for it.
    const uint8_t* srcLast = src.base + intptr_t(src.height - 1) * src.stride;
    uint8_t* dstLast = dst.base + intptr_t(dst.height - 1) * dst.stride;
    const bool mirrored = src.stride < 0;
    const double top = mirrored ? src.height - y2 : y1, bottom = mirrored ? src.height - y1 : y2;
    // Line k of a mirrored picture becomes line height - 1 - k. With an even height this turns odd
    // lines into even ones, so fields 1 and 2 change places; with an odd height the parity stays
    // and so does the field.
    const int32_t motionField = mirrored && fieldMode != 0 && dst.height % 2 == 0 ? 3 - fieldMode : fieldMode;
    // The strides are negated to match the pointers to the last lines. The scale is the frame size
    // over the kept size: with Left 25 on a 720 wide picture, 540 columns remain and the
    // horizontal scale is 720 / 540, about 1.33.
    PXR_Motion(srcLast, int32_t(-src.stride), src.width, src.height, format, dstLast, int32_t(-dst.stride), dst.width,
               dst.height, format, motionField, x1 / src.width, 1 - top / src.height, dst.width / (x2 - x1),
               dst.height / (bottom - top));
    return PF_Err_NONE;
}

// ---- The custom interface.

using LayerCompFunc = PF_Err (*)(PF_ProgPtr, intptr_t, int32_t, int32_t, PF_Point*);
using SourceFrameFunc = PF_Err (*)(PF_ProgPtr, intptr_t, PF_Point*);

// The host's callbacks come as one general function type. The cast is unchecked, so F must be the
// exact signature of the slot it is used with; a null slot stays null and the callers test for it.
template <class F>
F Callback(PF_UtilFunc f)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(f));
}

// Converts points for one event through the host's callbacks, which need the event's context and
// the current time. A null callback skips its step, so without callbacks a point comes back
// unchanged.
struct EventSpace {
    PF_InData* in;
    PF_EventExtra* event;
    intptr_t context;

    // Layer pixels (16.16) to window points (16.16).
    PF_Point ToWindow(PF_Point p) const
    {
        if (auto f = Callback<LayerCompFunc>(event->callbacks[0]))
            f(event->callback_ref, context, in->current_time, int32_t(in->time_scale), &p);
        if (auto f = Callback<SourceFrameFunc>(event->callbacks[4]))
            f(event->callback_ref, context, &p);
        return p;
    }
    // Undoes ToWindow, so the inverse steps run in the opposite order: window to source frame
    // first, then to the layer.
    PF_Point ToLayer(PF_Point p) const
    {
        if (auto f = Callback<SourceFrameFunc>(event->callbacks[5]))
            f(event->callback_ref, context, &p);
        if (auto f = Callback<LayerCompFunc>(event->callbacks[1]))
            f(event->callback_ref, context, in->current_time, int32_t(in->time_scale), &p);
        return p;
    }
};

struct CropRect {
    int32_t left, top, right, bottom;
};

// Works in whole pixels of the full-size layer, unlike Render, which scales and keeps fractions.
// Left 12.5 on a 720 wide layer gives 90, and Right 10 gives 720 - 72 = 648. Edges may cross when
// opposite values add up to more than 100; the move test in DoClick then matches no point.
CropRect LayerRect(const PF_InData* in, PF_ParamDef** params)
{
    const double w = in->width, h = in->height;
    return CropRect{int32_t(w * Percent(params, kLeft) / 100), int32_t(h * Percent(params, kTop) / 100),
                    in->width - int32_t(w * Percent(params, kRight) / 100),
                    in->height - int32_t(h * Percent(params, kBottom) / 100)};
}

// The corners in window pixels: top-left, top-right, bottom-left, bottom-right.
void WindowCorners(const EventSpace& space, PF_ParamDef** params, PF_Point corners[4])
{
    const CropRect r = LayerRect(space.in, params);
    const PF_Point layer[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    for (int i = 0; i < 4; ++i) {
        PF_Point p{layer[i].h * 65536, layer[i].v * 65536};
        p = space.ToWindow(p);
        corners[i] = PF_Point{p.h >> 16, p.v >> 16};
    }
}

// On failure the caller's pointer is left as it was, and there is nothing to release. DrawRect
// keeps the four results apart for that reason.
template <class Suite>
bool Acquire(PF_InData* in, PF_OutData* out, const char* name, const Suite*& suite)
{
    const void* table = nullptr;
    if (fxglue::AcquireSuite(in, out, name, kPaintrigSuiteVersion1, &table) != PF_Err_NONE)
        return false;
    suite = static_cast<const Suite*>(table);
    return true;
}

// Reads the parameters afresh on each call, so a call after SetValue shows the new rectangle.
// Drawing needs all four suites; if one is missing nothing is drawn, but those that were acquired
// are still released, in reverse order.
void DrawRect(const EventSpace& space, PF_OutData* out, PF_ParamDef** params)
{
    const PF_Context* context = space.event->contextH && *space.event->contextH ? *space.event->contextH : nullptr;
    if (!context)
        return;
    PF_InData* in = space.in;
    const PaintrigDrawSuite1* draw = nullptr;
    const PaintrigSupplierSuite1* supplier = nullptr;
    const PaintrigSurfaceSuite1* surface = nullptr;
    const PaintrigPathSuite1* path = nullptr;
    const bool haveDraw = Acquire(in, out, kPaintrigDrawSuite, draw);
    const bool haveSupplier = Acquire(in, out, kPaintrigSupplierSuite, supplier);
    const bool haveSurface = Acquire(in, out, kPaintrigSurfaceSuite, surface);
    const bool havePath = Acquire(in, out, kPaintrigPathSuite, path);
    if (haveDraw && haveSupplier && haveSurface && havePath) {
        auto ref = static_cast<PaintrigDrawRef>(context->drawingReference);
        PaintrigSupplierRef sup = nullptr;
        PaintrigSurfaceRef surf = nullptr;
        draw->GetSupplier(ref, &sup);
        draw->GetSurface(ref, &surf);
        PF_Point c[4];
        WindowCorners(space, params, c);
        surface->SaveState(surf);
        const PaintrigColor white{1, 1, 1, 1};
        PaintrigPenRef pen = nullptr;
        PaintrigPathRef figure = nullptr;
        supplier->NewPen(sup, &white, 1.0f, &pen);
        supplier->NewPath(sup, &figure);
        // Top-left, top-right, bottom-right, bottom-left and back.
        path->MoveTo(figure, float(c[0].h), float(c[0].v));
        path->LineTo(figure, float(c[1].h), float(c[1].v));
        path->LineTo(figure, float(c[3].h), float(c[3].v));
        path->LineTo(figure, float(c[2].h), float(c[2].v));
        path->LineTo(figure, float(c[0].h), float(c[0].v));
        surface->StrokePath(surf, pen, figure);
        // The handles are 6 by 6 pixels, centred by starting 3 pixels before the corner.
        for (const PF_Point& p : c) {
            const PaintrigRect square{float(p.h - 3), float(p.v - 3), 6, 6};
            surface->FillRect(surf, &white, &square);
        }
        if (pen)
            supplier->ReleaseObject(pen);
        if (figure)
            supplier->ReleaseObject(figure);
        surface->RestoreState(surf);
    }
    if (havePath)
        fxglue::ReleaseSuite(in, out, kPaintrigPathSuite, kPaintrigSuiteVersion1);
    if (haveSurface)
        fxglue::ReleaseSuite(in, out, kPaintrigSurfaceSuite, kPaintrigSuiteVersion1);
    if (haveSupplier)
        fxglue::ReleaseSuite(in, out, kPaintrigSupplierSuite, kPaintrigSuiteVersion1);
    if (haveDraw)
        fxglue::ReleaseSuite(in, out, kPaintrigDrawSuite, kPaintrigSuiteVersion1);
}

// The click record's words: the mouse point, the modifiers, the handle and
// the last point (16.16 window), the send-drag and last-time bytes.
struct Click {
    // Refers to the host's event record and does not copy it. The effect keeps no drag state of
    // its own, so the handle and last point written here are what the next event of the same drag
    // reads.
    PF_EventExtra& e;
    int32_t MouseX() const { return e.u[1]; }
    int32_t MouseY() const { return e.u[2]; }
    int32_t Modifiers() const { return e.u[4]; }
    int32_t& HandleCode() { return e.u[5]; }
    int32_t& LastX() { return e.u[6]; }
    int32_t& LastY() { return e.u[7]; }
    uint8_t* Flags() { return reinterpret_cast<uint8_t*>(&e.u[9]); }
    void SetSendDrag(bool on) { Flags()[0] = on ? 1 : 0; }
    bool LastTime() { return Flags()[1] == 1; }
};

// Rounds to the nearest 16.16 step, halves away from zero: 33.3 percent is 2182348.8 steps and
// becomes 2182349.
int32_t RoundFixed(double percent)
{
    const double v = percent * 65536.0;
    return int32_t(v < 0 ? v - 0.5 : v + 0.5);
}

// The changed bit goes with the new value so that the host can tell which parameters the event has
// altered.
void SetValue(PF_ParamDef** params, int32_t index, int32_t value)
{
    if (!params[index])
        return;
    params[index]->u.fd.value = value;
    params[index]->id |= PF_ParamFlag_VALUE_CHANGED;
}

bool HaveCropParams(PF_ParamDef** params)
{
    return params && params[kLeft] && params[kTop] && params[kRight] && params[kBottom];
}

// Picks what a new click takes hold of and asks the host for drag events. Corners are tried before
// the inside, because their reach overlaps it. A click that hits neither leaves the record and the
// handled flag untouched.
void DoClick(const EventSpace& space, Click& click, PF_ParamDef** params)
{
    PF_Point corners[4];
    WindowCorners(space, params, corners);
    for (int i = 0; i < 4; ++i) {
        // The distance is the sum of both offsets in window pixels, not a straight line: 10 across
        // and 5 down is a hit at 15, 10 and 6 is a miss. Where several corners are within reach,
        // the first in order wins.
        if (std::abs(corners[i].h - click.MouseX()) + std::abs(corners[i].v - click.MouseY()) <= kCornerReach) {
            click.HandleCode() = kHandleTopLeft + i;
            click.LastX() = corners[i].h * 65536;
            click.LastY() = corners[i].v * 65536;
            click.SetSendDrag(true);
            space.event->out_flags |= PF_EO_HANDLED_EVENT;
            return;
        }
    }
    const PF_Point mouse = space.ToLayer(PF_Point{click.MouseX() * 65536, click.MouseY() * 65536});
    const CropRect r = LayerRect(space.in, params);
    const double x = mouse.h / 65536.0, y = mouse.v / 65536.0;
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
        click.HandleCode() = kHandleMove;
        click.LastX() = click.MouseX() * 65536;
        click.LastY() = click.MouseY() * 65536;
        click.SetSendDrag(true);
        space.event->out_flags |= PF_EO_HANDLED_EVENT;
    }
}

// Shifts the rectangle without resizing it: what is added to Left is taken from Right, and
// likewise for Top and Bottom, so each pair keeps its sum.
void DragMove(const EventSpace& space, Click& click, PF_ParamDef** params)
{
    const int32_t w = std::max(space.in->width, 1), h = std::max(space.in->height, 1);
    const PF_Point now = space.ToLayer(PF_Point{click.MouseX() * 65536, click.MouseY() * 65536});
    const PF_Point last = space.ToLayer(PF_Point{click.LastX(), click.LastY()});
    // The 16.16 pixel distance becomes a 16.16 percentage. Dividing first drops a remainder: 72
    // pixels on a 720 wide layer are 4718592 / 720 = 6553, times 100 = 655300, just under 10
    // percent.
    const int64_t dxWanted = int64_t(now.h - last.h) / w * 100, dyWanted = int64_t(now.v - last.v) / h * 100;
    int64_t dx = dxWanted, dy = dyWanted;
    const int64_t left = FixedValue(params, kLeft), right = FixedValue(params, kRight);
    const int64_t top = FixedValue(params, kTop), bottom = FixedValue(params, kBottom);
    // Movement stops where an edge's value would fall below 0, that is, at the layer's border.
    // With Left at 5 percent, a wanted shift of -10 is cut to -5.
    if (left + dx < 0)
        dx = -left;
    if (right - dx < 0)
        dx = right;
    if (top + dy < 0)
        dy = -top;
    if (bottom - dy < 0)
        dy = bottom;
    SetValue(params, kLeft, int32_t(left + dx));
    SetValue(params, kRight, int32_t(right - dx));
    SetValue(params, kTop, int32_t(top + dy));
    SetValue(params, kBottom, int32_t(bottom - dy));
    // The stored point moves by what was applied.
    PF_Point stored{int32_t(now.h - (dxWanted - dx) * w / 100), int32_t(now.v - (dyWanted - dy) * h / 100)};
    // In that example, on a 720 wide layer, the stored point lies 36 pixels right of the mouse.
    // The mouse must first travel those 36 pixels back before the rectangle follows again, so it
    // keeps its place under the pointer.
    stored = space.ToWindow(stored);
    click.LastX() = stored.h;
    click.LastY() = stored.v;
}

// Changes the two edges that meet at the held corner; the opposite two keep their values. The
// edges are set from the mouse position itself, not from the distance moved, so no error builds up
// over a long drag.
void DragCorner(const EventSpace& space, Click& click, PF_ParamDef** params)
{
    const double w = std::max(space.in->width, 1), h = std::max(space.in->height, 1);
    const PF_Point mouse = space.ToLayer(PF_Point{click.MouseX() * 65536, click.MouseY() * 65536});
    const double x = mouse.h / 65536.0, y = mouse.v / 65536.0;
    const int32_t handle = click.HandleCode();
    const bool leftEdge = handle == kHandleTopLeft || handle == kHandleBottomLeft;
    const bool topEdge = handle == kHandleTopLeft || handle == kHandleTopRight;
    const int32_t xIndex = leftEdge ? kLeft : kRight, yIndex = topEdge ? kTop : kBottom;
    // A value is the distance from its own side of the layer: at x = 180 on a 720 wide layer, a
    // left edge gets 25 and a right edge gets 75.
    double xValue = leftEdge ? x / w * 100 : (w - x) / w * 100;
    double yValue = topEdge ? y / h * 100 : (h - y) / h * 100;
    if (click.Modifiers() & kShiftModifier) {
        // Same fractions of the layer on both axes keep the layer's aspect:
        // the free edge follows the dragged one.
        const double xOther = Percent(params, leftEdge ? kRight : kLeft);
        const double yOther = Percent(params, topEdge ? kBottom : kTop);
        // Makes the total cut across equal to the total cut down. With Left dragged to 20, Right
        // 10 and Bottom 5, Top becomes 25 and both totals are 30.
        yValue = xValue + xOther - yOther;
        // The vertical edge cannot go below 0, so it stops there and the horizontal one gives way.
        // With xValue 5, xOther 10 and yOther 30, yValue would be -15; it becomes 0 and xValue 20,
        // and both totals are 30 again.
        if (yValue < 0) {
            yValue = 0;
            xValue = yOther - xOther;
        }
    }
    SetValue(params, xIndex, RoundFixed(std::max(xValue, 0.0)));
    SetValue(params, yIndex, RoundFixed(std::max(yValue, 0.0)));
    click.LastX() = click.MouseX() * 65536;
    click.LastY() = click.MouseY() * 65536;
}

// Handles events for one kind of window and leaves others unmarked. The guards also establish what
// the helpers rely on: a context that can be read, and four crop parameters that are present.
PF_Err Event(PF_InData* in, PF_OutData* out, PF_ParamDef** params, void* extra)
{
    auto* e = static_cast<PF_EventExtra*>(extra);
    if (!e || !e->contextH || !*e->contextH || (*e->contextH)->windowType != 0 || !HaveCropParams(params))
        return PF_Err_NONE;
    EventSpace space{in, e, reinterpret_cast<intptr_t>(e->contextH)};
    Click click{*e};
    const bool draws = (e->in_flags & PF_EI_DONT_DRAW) == 0;
    int32_t type = e->e_type;
    // A click that arrives with a handle already in its record continues that drag. Without this,
    // DoClick would pick afresh and could change the handle halfway through.
    if (type == PF_Event_DO_CLICK && click.HandleCode() != kHandleNone)
        type = PF_Event_DRAG;
    switch (type) {
    case PF_Event_DO_CLICK: DoClick(space, click, params); break;
    case PF_Event_DRAG: {
        const int32_t handle = click.HandleCode();
        if (handle < kHandleMove || handle > kHandleBottomRight)
            break;
        // Drawn once with the old values and again below with the new ones, unless the event
        // forbids drawing.
        if (draws)
            DrawRect(space, out, params);
        if (handle == kHandleMove)
            DragMove(space, click, params);
        else
            DragCorner(space, click, params);
        if (draws)
            DrawRect(space, out, params);
        // The end of the drag clears the handle, so the next click starts with a fresh pick, and
        // stops further drag events. The final rectangle is drawn here even when the event asked
        // for no drawing.
        if (click.LastTime()) {
            click.HandleCode() = kHandleNone;
            click.SetSendDrag(false);
            DrawRect(space, out, params);
        }
        e->out_flags |= PF_EO_HANDLED_EVENT;
        break;
    }
    case PF_Event_DRAW:
        DrawRect(space, out, params);
        e->out_flags |= PF_EO_HANDLED_EVENT;
        break;
    default: break;
    }
    return PF_Err_NONE;
}

// The single way in from the host. The null test comes first because the handlers use in and out
// without testing them; output and extra are tested by Render and Event, the two that use them.
PF_Err Dispatch(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output, void* extra)
{
    if (!in || !out)
        return PF_Err_NONE;
    switch (command) {
    case PF_Cmd_GLOBAL_SETUP: return fxglue::GlobalSetup(kInfo, in, out);
    case PF_Cmd_GLOBAL_SETDOWN: return fxglue::GlobalSetdown(in, out);
    case PF_Cmd_PARAMS_SETUP: return ParamsSetup(in, out);
    case PF_Cmd_RENDER: return Render(in, out, params, output);
    case PF_Cmd_EVENT: return Event(in, out, params, extra);
    default: return PF_Err_NONE; // about and every other command, in range or not
    }
}

} // namespace

FXGLUE_PIPL_RESOURCE(gPiPL, kPiPLValues);
FXGLUE_ENTRY(Dispatch)
