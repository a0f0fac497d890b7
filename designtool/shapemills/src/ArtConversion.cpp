/*
 * Replaces art such as text, symbols, plug-in groups, meshes and rasters with plain path art,
 * working on the host's art tree through the suite pointers. ConvertArt is the recursive centre:
 * it settles mask and style, walks groups child by child and hands the other kinds to one helper
 * each, which puts new art next to the source and then disposes the source. ConvertWithOptions
 * wraps that recursion in one or two passes, followed by style normalising, group flattening and
 * unwrapping. DuplicateArtAsPaths runs the same steps on a copy, while GoLive uses the helpers
 * directly, without options. Handles change along the way, so after a call only the returned
 * handle may be used, and it can be null when nothing is left.
 */
#include "ArtConversion.h"

namespace shapemills {

namespace {

// Used by every CopyAttributes call below, so a replacement carries over the same set of
// attributes whichever helper made it.
constexpr int32_t kAttributeMask = 0x105;

// Leaves the enclosing function at once and cleans nothing up. Helpers that must dispose a
// half-built piece on failure carry an `err` variable through their steps instead. The do/while
// wrapper makes the macro one statement, so it also works under an unbraced `if`.
#define TRY(call)                   \
    do {                            \
        if (LWErr tryErr_ = (call)) \
            return tryErr_;         \
    } while (0)

// Paint kinds that NormalizeStyles replaces by kind 0 with a first value of 1.
bool IsSpecialPaint(int32_t kind) { return kind == 2 || kind == 3 || kind == 4; }

LWErr Kind(LWArtHandle art, int16_t& kind)
{
    // A failed query leaves 0 here rather than an old value.
    kind = 0;
    return sArt->GetArtType(art, &kind);
}

// Art whose style is an art style other than itself has a style to expand.
LWErr ExpandedStyle(LWArtHandle& art)
{
    // The handle starts as the art itself, which counts below as having no style of its own; only
    // a different, non-null handle leads to an expansion.
    auto style = reinterpret_cast<LWArtStyleHandle>(art);
    TRY(sArtStyle->GetArtStyle(art, &style));
    if (style && style != reinterpret_cast<LWArtStyleHandle>(art)) {
        LWArtHandle expanded = nullptr;
        TRY(sArtStyle->ExpandArtStyle(art, &expanded));
        // The caller's handle is switched only when the expansion delivers new art, otherwise it
        // goes on with the old one.
        if (expanded)
            art = expanded;
    }
    return kLWNoErr;
}

// For failure paths: accepts null, and drops the result of the disposal so that it can't replace
// the error already being handled.
void DisposeQuietly(LWArtHandle art)
{
    if (art)
        sArt->DisposeArt(art);
}

// Moves the children of the plug-in's result art into a new group beside it, converts that group
// with the caller's options and then disposes the plug-in art. If there is no result art, the
// group stays empty and is still the replacement.
LWErr PluginGroupConversion(LWArtHandle art, LWArtHandle* result, const ConvertOptions& o)
{
    LWArtHandle group = nullptr;
    LWArtHandle converted = nullptr;
    LWErr err = sArt->NewArt(kLWGroupArt, kLWPlaceAfter, art, &group);
    LWArtHandle resultArt = nullptr;
    if (!err)
        err = sPluginGroup->GetResultArt(art, &resultArt);
    if (!err && resultArt) {
        LWArtHandle child = nullptr;
        LWArtHandle previous = nullptr;
        err = sArt->GetArtFirstChild(resultArt, &child);
        // Each move takes a child out of `resultArt`, so its first child is fetched anew instead
        // of asking for a sibling. Placing the first one first inside and the others after
        // `previous` keeps the order: A, B, C arrive as A, then A B, then A B C.
        while (!err && child) {
            err = previous ? sArt->ReorderArt(child, kLWPlaceAfter, previous)
                           : sArt->ReorderArt(child, kLWPlaceFirstInside, group);
            previous = child;
            child = nullptr;
            if (!err)
                err = sArt->GetArtFirstChild(resultArt, &child);
        }
    }
    if (!err && !o.dropUnmarked)
        err = sArt->CopyAttributes(art, group, kAttributeMask);
    if (!err) {
        converted = group;
        err = ConvertArt(group, &converted, o);
    }
    if (!err)
        err = sArt->DisposeArt(art);
    // A failure ends here: the caller gets a null result with kLWNoErr, so a walk over a group
    // goes on with the next sibling. The text and mesh helpers return their error instead.
    if (err) {
        DisposeQuietly(group);
        *result = nullptr;
        return kLWNoErr;
    }
    *result = converted;
    return kLWNoErr;
}

// Tries BreakApart first when unmarked art is to be dropped. If that made nothing, or wasn't asked
// for, the symbol is expanded and the expansion converted. Like PluginGroupConversion, it turns a
// failure into a null result without an error.
LWErr SymbolConversion(LWArtHandle art, LWArtHandle* result, bool convertPixels, bool dropUnmarked, int32_t flags,
                       uint8_t* leftFlag)
{
    LWArtHandle made = nullptr;
    LWErr err = kLWNoErr;
    // The style bit is added whatever the caller's flags are, so flags 0x02 go in as 0x03.
    if (dropUnmarked)
        err = sSymbol->BreakApart(art, kLWPlaceBefore, art, &made, flags | kExpandStyles);
    if (!err && !made) {
        err = sSymbol->ExpandSymbol(art, kLWPlaceBefore, art, &made);
        if (!err && made && !dropUnmarked)
            err = sArt->CopyAttributes(art, made, kAttributeMask);
        if (!err && made) {
            // `leftFlag` is passed on so that a mesh or raster inside the symbol, left alone
            // because `convertPixels` is off, still makes the two-pass caller run its second pass.
            ConvertOptions inner{convertPixels, true, false, false, dropUnmarked, flags, leftFlag};
            LWArtHandle converted = made;
            err = ConvertArt(made, &converted, inner);
            if (!err)
                made = converted;
        }
    }
    // The replacement was placed before `art`, so it already holds the position when the source
    // goes.
    if (!err)
        err = sArt->DisposeArt(art);
    if (err) {
        DisposeQuietly(made);
        *result = nullptr;
        return kLWNoErr;
    }
    *result = made;
    return kLWNoErr;
}

// Replaces a text frame by its outlines. When CreateOutline succeeds without producing art, the
// frame is disposed all the same and the result is null.
LWErr TextOutlines(LWArtHandle art, LWArtHandle* result)
{
    LWArtHandle outlines = nullptr;
    LWErr err = sTextFrame->CreateOutline(art, &outlines);
    if (!err && outlines)
        err = sArt->CopyAttributes(art, outlines, kAttributeMask);
    if (!err)
        err = sArt->DisposeArt(art);
    if (err) {
        DisposeQuietly(outlines);
        *result = nullptr;
        return err;
    }
    *result = outlines;
    return kLWNoErr;
}

// The new group collects whatever the legacy text turns into, so the caller gets one handle
// however many pieces arrive. On failure the group is disposed and `*result` is left untouched.
LWErr LegacyTextConversion(LWArtHandle art, LWArtHandle* result)
{
    LWArtHandle group = nullptr;
    LWErr err = sArt->NewArt(kLWGroupArt, kLWPlaceBefore, art, &group);
    if (!err)
        err = sFOConversion->ConvertLegacyText(art, kLWPlaceLastInside, group);
    if (!err)
        err = sArt->CopyAttributes(art, group, kAttributeMask);
    if (!err)
        err = sArt->DisposeArt(art);
    if (err) {
        DisposeQuietly(group);
        return err;
    }
    *result = group;
    return kLWNoErr;
}

// Has the host turn the art into native art inside a new group, then converts that group in turn,
// since the native art can hold text, rasters or symbols again.
LWErr ForeignConversion(LWArtHandle art, LWArtHandle* result, bool resolveStyle, bool dropUnmarked, int32_t flags)
{
    LWArtHandle group = nullptr;
    LWErr err = sArt->NewArt(kLWGroupArt, kLWPlaceBefore, art, &group);
    LWForeignOptions options{1, 0, 0};
    if (!err)
        err = sFOConversion->ConvertToNative(art, &options, kLWPlaceLastInside, group);
    LWArtHandle converted = group;
    if (!err) {
        // Pixel conversion is forced on here, as callers come this way only when they want it.
        // With it on and `keepSpecial` off nothing gets flagged as left, so a null `leftFlag`
        // loses nothing.
        ConvertOptions inner{true, resolveStyle, false, false, dropUnmarked, flags, nullptr};
        err = ConvertArt(group, &converted, inner);
    }
    // Copied after the conversion and onto `converted`, because ConvertArt can hand back another
    // handle than `group` when it expands a style.
    if (!err)
        err = sArt->CopyAttributes(art, converted ? converted : group, kAttributeMask);
    if (!err)
        err = sArt->DisposeArt(art);
    if (err) {
        DisposeQuietly(converted ? converted : group);
        return err;
    }
    *result = converted;
    return kLWNoErr;
}

// The two selectors GetSegmentNumber takes to pick one segment at a mesh vertex.
struct Pair {
    int32_t first, second;
};

// Appends one side of the mesh to `path`, beginning at the vertex in `column` and `row`. `b` picks
// the segment to walk along, `a` the neighbouring one whose control point becomes the incoming
// handle of the first anchor. The end point of the side is not added, since it is the first anchor
// of the next side.
LWErr TraceEdge(LWArtHandle mesh, int32_t column, int32_t row, Pair a, Pair b, LWArtHandle path)
{
    // Taken from the path, so successive calls append behind one another.
    int16_t count = 0;
    TRY(sPath->GetSegmentCount(path, &count));
    LWMeshVertex vertex = nullptr;
    TRY(sMesh->GetVertex(mesh, column, row, &vertex));
    LWMeshSegment walk = nullptr;
    LWErr err = kLWNoErr;
    int32_t numberA = 0, numberB = 0;
    // Carries the incoming handle from one curve to the next, because the walk delivers it
    // together with the anchor before.
    LWPoint in{};
    err = sMeshVertex->GetSegmentNumber(vertex, a.first, a.second, &numberA);
    if (!err)
        err = sMeshVertex->GetSegmentNumber(vertex, b.first, b.second, &numberB);
    if (!err)
        err = sMeshVertex->GetControlPoint(vertex, numberA, &in);
    if (!err)
        err = sMeshVertex->OpenWalk(vertex, numberB, &walk);
    bool firstSegment = true;
    while (!err && !sMeshSegment->AtEnd(walk)) {
        // The first anchor of a side is a corner, as the outline turns there. At later vertices
        // the mesh decides, and further anchors within the same segment are smooth.
        int32_t corner = 1;
        if (!firstSegment) {
            sMeshVertex->Release(vertex);
            // Cleared before the next fetch, so that a failing GetStartVertex can't lead to a
            // second release of the same vertex after the loop.
            vertex = nullptr;
            err = sMeshSegment->GetStartVertex(walk, &vertex);
            if (err)
                break;
            corner = sMeshVertex->IsSmooth(vertex, b.first) == 0 ? 1 : 0;
        }
        firstSegment = false;
        int32_t points = 0;
        err = sMeshSegment->GetPointCount(walk, &points);
        // Points come in threes: anchor, outgoing handle, and incoming handle of the next anchor.
        // The last point belongs to the segment that follows. With 4 points only k = 0 runs and
        // point 3 is left over; with 7 points k is 0 and 3, and point 6 is left over.
        for (int32_t k = 0; !err && k < points - 1; k += 3) {
            LWPathSegment segment{};
            LWPoint nextIn{};
            err = sMeshSegment->GetPoint(walk, k, &segment.p);
            if (!err)
                err = sMeshSegment->GetPoint(walk, k + 1, &segment.out);
            if (!err)
                err = k + 2 < points ? sMeshSegment->GetPoint(walk, k + 2, &nextIn) : kLWNoErr;
            segment.in = in;
            segment.corner = corner;
            if (!err)
                err = sPath->InsertSegments(path, count, 1, &segment);
            ++count;
            corner = 0;
            in = nextIn;
        }
        if (!err)
            err = sMeshSegment->Next(walk);
    }
    // Reached on success and on failure alike, so both references are released on either way out,
    // except after the early returns above, where no walk was open yet.
    if (walk)
        sMeshSegment->Release(walk);
    if (vertex)
        sMeshVertex->Release(vertex);
    return err;
}

// Builds one closed path round the mesh from four TraceEdge calls, starting at the corners (0, 0),
// (i, 0), (i, j) and (0, j). The mesh is disposed only once the path is complete.
LWErr MeshOutline(LWArtHandle mesh, LWArtHandle* result)
{
    LWArtHandle path = nullptr;
    LWErr err = sArt->NewArt(kLWPathArt, kLWPlaceAfter, mesh, &path);
    if (!err)
        err = sArtStyle->SetArtStyle(path, nullptr);
    int32_t i = 0, j = 0;
    if (!err)
        err = sMesh->GetSize(mesh, &i, &j);
    // In each call the first pair is the second pair of the side before with its last number
    // flipped, which points back along that side. The side walked with {0, 0} is followed by {0,
    // 1}, and the last side, walked with {1, 1}, leads to the {1, 0} given here. Changing one call
    // means changing its neighbour too.
    if (!err)
        err = TraceEdge(mesh, 0, 0, {1, 0}, {0, 0}, path);
    if (!err)
        err = TraceEdge(mesh, i, 0, {0, 1}, {1, 0}, path);
    if (!err)
        err = TraceEdge(mesh, i, j, {1, 1}, {0, 1}, path);
    if (!err)
        err = TraceEdge(mesh, 0, j, {0, 0}, {1, 1}, path);
    if (!err)
        err = sPath->SetClosed(path, 1);
    if (!err)
        err = sArt->DisposeArt(mesh);
    if (err) {
        DisposeQuietly(path);
        return err;
    }
    *result = path;
    return kLWNoErr;
}

// One of three callbacks that TraceOutline gets in the record. They share their state through it:
// `path` is the contour under construction, `result` the art collected so far, `matrix` and
// `style` are set beforehand by RasterOutline.
extern "C" LWErr TraceBeginPath(LWTraceRecord* record)
{
    TRY(sArt->NewArt(kLWPathArt, kLWPlaceAfter, record->raster, &record->path));
    TRY(sArtStyle->SetArtStyle(record->path, record->style));
    return sPath->SetClosed(record->path, 1);
}

extern "C" LWErr TraceAddSegment(LWTraceRecord* record, const LWPoint* first, const LWPoint* second,
                                 const LWPoint* third)
{
    LWPathSegment segment{};
    // The three points are the incoming handle, the anchor and the outgoing handle, in that order.
    sRealMath->TransformPoint(&record->matrix, first, &segment.in);
    sRealMath->TransformPoint(&record->matrix, second, &segment.p);
    sRealMath->TransformPoint(&record->matrix, third, &segment.out);
    segment.corner = 1;
    int16_t count = 0;
    TRY(sPath->GetSegmentCount(record->path, &count));
    // The path is made one longer before the write: with 3 segments the count becomes 4 and the
    // new one goes to index 3.
    TRY(sPath->SetSegmentCount(record->path, int16_t(count + 1)));
    return sPath->SetSegments(record->path, count, 1, &segment);
}

// Adds the finished contour to the result. A single contour is the result itself; the second one
// creates a group, and later ones join it. After three contours the result is a group holding them
// in the order traced.
extern "C" LWErr TraceEndPath(LWTraceRecord* record)
{
    ++record->pathCount;
    if (record->pathCount == 1) {
        record->result = record->path;
        return kLWNoErr;
    }
    if (record->pathCount == 2) {
        LWArtHandle group = nullptr;
        TRY(sArt->NewArt(kLWGroupArt, kLWPlaceAfter, record->raster, &group));
        TRY(sArtStyle->SetArtStyle(group, nullptr));
        TRY(sArt->ReorderArt(record->result, kLWPlaceLastInside, group));
        record->result = group;
    }
    return sArt->ReorderArt(record->path, kLWPlaceLastInside, record->result);
}

// Traces the raster into paths and then disposes it. If nothing was traced, `useBounds` decides
// between a rectangle of the raster's bounds and a null result. Without `defaultStyle` the
// record's style stays null and is set like that on each path.
LWErr RasterOutline(LWArtHandle raster, LWArtHandle* result, bool useBounds, bool defaultStyle)
{
    // Initialised by position, so the order must follow the declaration of LWTraceRecord.
    LWTraceRecord record{&TraceBeginPath, &TraceAddSegment, &TraceEndPath, raster, nullptr, nullptr, 0, {}, nullptr};
    if (defaultStyle) {
        LWPathStyle style{};
        TRY(sPathStyle->NewDefaultPathStyle(&style));
        style.fillOn = 1;
        style.strokeOn = 0;
        TRY(sArtStyle->NewArtStyle(&style, 0, 0, &record.style));
    }
    TRY(sRaster->GetRasterMatrix(raster, &record.matrix));
    // The raster's rows run down; art coordinates run up.
    record.matrix.c = -record.matrix.c;
    // Negating `c` and `d` together flips only the vertical input of the matrix, so row 5 is
    // placed as y = -5 would be; translation and the other two terms stay.
    record.matrix.d = -record.matrix.d;
    TRY(sRaster->TraceOutline(raster, 0, &record));

    if (record.pathCount == 0 && useBounds) {
        LWRasterRecord info{};
        TRY(sRaster->GetRasterRecord(raster, &info));
        const LWRect& r = info.bounds;
        const LWPoint corners[4] = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}};
        LWPathSegment segments[4];
        // Both handles lie on the anchor, which makes the four sides straight.
        for (int k = 0; k < 4; ++k)
            segments[k] = LWPathSegment{corners[k], corners[k], corners[k], 1};
        LWArtHandle path = nullptr;
        TRY(sArt->NewArt(kLWPathArt, kLWPlaceAfter, raster, &path));
        LWErr err = sPath->InsertSegments(path, 0, 4, segments);
        if (!err)
            err = sPath->SetClosed(path, 1);
        if (err) {
            DisposeQuietly(path);
            return err;
        }
        record.result = path;
    } else if (record.pathCount > 0) {
        // The traced art is gathered in a temporary group for the cleanup, together with a new
        // path that carries the style.
        LWArtHandle group = nullptr;
        TRY(sArt->NewArt(kLWGroupArt, kLWPlaceAfter, raster, &group));
        TRY(sArtStyle->SetArtStyle(group, nullptr));
        TRY(sArt->ReorderArt(record.result, kLWPlaceLastInside, group));
        LWArtHandle painted = nullptr;
        TRY(sArt->NewArt(kLWPathArt, kLWPlaceLastInside, group, &painted));
        TRY(sArtStyle->SetArtStyle(painted, record.style));
        LWPathfinderOptions options{10.0, 0, 0, 0.5, 1, 0.25, 1.0, 0.4, 1.0, 0.05, 0, 0, &record.result, 1};
        LWPathfinderData data{};
        TRY(sPathfinder->CleanUpTrace(&options, &data));
        // The result is read again from the group after the cleanup instead of relying on the
        // handle from before. It is moved out next to the raster first, because disposing the
        // group takes along whatever is still inside.
        LWArtHandle first = nullptr;
        TRY(sArt->GetArtFirstChild(group, &first));
        record.result = first;
        if (first)
            TRY(sArt->ReorderArt(first, kLWPlaceAfter, raster));
        TRY(sArt->DisposeArt(group));
    }
    TRY(sArt->DisposeArt(raster));
    *result = record.result;
    return kLWNoErr;
}

// For a compound path one member with an area is enough, and the search stops there.
LWErr HasArea(LWArtHandle art, int16_t kind, bool& area)
{
    area = false;
    if (kind == kLWPathArt) {
        area = sPath->HasArea(art) != 0;
        return kLWNoErr;
    }
    LWArtHandle member = nullptr;
    TRY(sArt->GetArtFirstChild(art, &member));
    while (member && !area) {
        area = sPath->HasArea(member) != 0;
        TRY(sArt->GetArtSibling(member, &member));
    }
    return kLWNoErr;
}

// `art` becomes null when the path was disposed, so callers holding it do
// not use it again.
LWErr NormalizeStyles(LWArtHandle& art, int32_t flags)
{
    int16_t kind = 0;
    TRY(Kind(art, kind));
    if (kind == kLWGroupArt) {
        LWArtHandle child = nullptr;
        TRY(sArt->GetArtFirstChild(art, &child));
        while (child) {
            // Fetched before the recursion, since the child may be disposed in it.
            LWArtHandle next = nullptr;
            TRY(sArt->GetArtSibling(child, &next));
            TRY(NormalizeStyles(child, flags));
            child = next;
        }
        return kLWNoErr;
    }
    if (kind != kLWPathArt && kind != kLWCompoundPathArt)
        return kLWNoErr;

    LWPathStyle style{};
    TRY(sPathStyle->GetPathStyle(art, &style));
    // Only with `kTwoPasses` are paths without fill and stroke removed; otherwise they stay and
    // may still get a hairline below.
    if ((flags & kTwoPasses) && !style.strokeOn && !style.fillOn) {
        TRY(sArt->DisposeArt(art));
        art = nullptr;
        return kLWNoErr;
    }
    bool changed = false;
    if (style.fillOn && IsSpecialPaint(style.fill.kind)) {
        style.fill.kind = 0;
        style.fill.values[0] = 1.0f;
        changed = true;
    }
    if (style.strokeOn && IsSpecialPaint(style.stroke.kind)) {
        style.stroke.kind = 0;
        style.stroke.values[0] = 1.0f;
        changed = true;
    }
    // The two cases exclude each other: a hairline needs the stroke to be off, a shape fill needs
    // it on. A path without stroke and area gets a stroke of width 0.25, and an area with a stroke
    // only gets a fill. HasArea is asked only when one of them applies.
    bool hairline = (flags & kStrokeHairlines) && !style.strokeOn;
    bool fillShape = (flags & kFillStrokedShapes) && style.strokeOn && !style.fillOn;
    if (hairline || fillShape) {
        bool area = false;
        TRY(HasArea(art, kind, area));
        if (hairline && !area) {
            style.strokeOn = 1;
            style.stroke.kind = 0;
            style.stroke.values[0] = 1.0f;
            style.strokeWidth = 0.25f;
            changed = true;
        } else if (fillShape && area) {
            style.fillOn = 1;
            style.fill.kind = 0;
            style.fill.values[0] = 1.0f;
            changed = true;
        }
    }
    if (changed)
        TRY(sPathStyle->SetPathStyle(art, &style));

    // Works on the style as changed above, so a hairline just added is outlined too when the flag
    // asks for it.
    if ((flags & (kOutlineStrokes | kOutlineStrokesKeepFill)) && style.strokeOn) {
        // Expanding the art as a whole is enough unless a fill exists and has to be kept as a
        // separate piece.
        if (!style.fillOn || !(flags & kOutlineStrokesKeepFill))
            return sExpand->Expand(art, 4, 255);
        // A copy keeps only the stroke and is outlined, while the original keeps only the fill.
        // The copy goes before the original, and the group walk above continues with a sibling
        // fetched earlier, so the copy isn't normalised again.
        LWArtHandle stroke = nullptr;
        TRY(sArt->DuplicateArt(art, kLWPlaceBefore, art, &stroke));
        LWPathStyle strokeStyle = style;
        strokeStyle.fillOn = 0;
        TRY(sPathStyle->SetPathStyle(stroke, &strokeStyle));
        TRY(sPathfinder->OutlineStroke(stroke, 1));
        style.strokeOn = 0;
        style.fillOn = 1;
        TRY(sPathStyle->SetPathStyle(art, &style));
    }
    return kLWNoErr;
}

// Sets `child` only when `group` is a group with exactly one member; other kinds, empty groups and
// larger groups give null without an error.
LWErr SingleChild(LWArtHandle group, LWArtHandle& child)
{
    child = nullptr;
    int16_t kind = 0;
    TRY(Kind(group, kind));
    if (kind != kLWGroupArt)
        return kLWNoErr;
    LWArtHandle first = nullptr;
    TRY(sArt->GetArtFirstChild(group, &first));
    if (!first)
        return kLWNoErr;
    LWArtHandle next = nullptr;
    TRY(sArt->GetArtSibling(first, &next));
    if (!next)
        child = first;
    return kLWNoErr;
}

// Steps 1 to 3 of the conversion with options; `forceResolve` and
// `styleCheck` are what the duplicating procedure changes.
LWErr ConvertWithOptions(LWArtHandle art, int32_t flags, bool forceResolve, bool styleCheck, LWArtHandle* result)
{
    LWArtHandle converted = nullptr;
    int32_t passFlags = flags;
    bool secondPass = true;
    if (flags & kTwoPasses) {
        uint8_t left = 0;
        // The first pass leaves meshes, rasters and foreign art as they are and records in `left`
        // that it met some. Everything else is converted and gets its styles normalised with the
        // full flags.
        ConvertOptions first{false, (flags & kExpandStyles) || forceResolve, false, false, true, flags, &left};
        TRY(ConvertArt(art, &converted, first));
        if (converted)
            TRY(NormalizeStyles(converted, flags));
        // A second pass runs only when something was left over. It keeps just the fill bit, so the
        // stroke options aren't applied twice: flags 0x16 become 0x10.
        if (!left)
            secondPass = false;
        else
            passFlags = flags & kFillStrokedShapes;
        art = converted;
    }
    if (secondPass) {
        // The first pass may have removed everything.
        if (!art) {
            *result = nullptr;
            return kLWNoErr;
        }
        ConvertOptions all{true, (passFlags & kExpandStyles) || forceResolve, false, false, true, passFlags, nullptr};
        TRY(ConvertArt(art, &converted, all));
        if (!converted) {
            *result = nullptr;
            return kLWNoErr;
        }
        if (passFlags)
            TRY(NormalizeStyles(converted, passFlags));
    }
    if (converted) {
        TRY(FlattenGroups(converted, styleCheck));
        TRY(sPathfinder->CleanUpResult(&converted));
        LWArtHandle child = nullptr;
        // Unwraps groups that hold a single member: a group in a group around one path ends as the
        // path. The child has to be moved out before its group is disposed. The loop ends at the
        // first art that SingleChild doesn't accept.
        while (converted) {
            TRY(SingleChild(converted, child));
            if (!child)
                break;
            TRY(sArt->ReorderArt(child, kLWPlaceBefore, converted));
            TRY(sArt->DisposeArt(converted));
            converted = child;
        }
    }
    *result = converted;
    return kLWNoErr;
}

} // namespace

// Converts `art` in place in the tree and returns the handle that now stands for it. Null with
// kLWNoErr means that the art was removed or came to nothing.
LWErr ConvertArt(LWArtHandle art, LWArtHandle* result, const ConvertOptions& o)
{
    if (o.resolveStyle) {
        LWMaskHandle mask = nullptr;
        TRY(sMask->GetMask(art, &mask));
        if (mask) {
            LWErr err = kLWNoErr;
            // When unmarked art is dropped, the mask is simply removed below. Otherwise it stays
            // and its clip art is converted, with `keepSpecial` on so that special art kinds in it
            // are left alone.
            if (!o.dropUnmarked) {
                LWArtHandle clip = nullptr;
                err = sMask->GetClipArt(mask, &clip);
                if (!err && clip) {
                    ConvertOptions inner{false, true, true, o.insideClip, false, o.flags, o.leftFlag};
                    LWArtHandle convertedClip = clip;
                    err = ConvertArt(clip, &convertedClip, inner);
                }
            }
            // Released before the error is looked at, so a failed clip conversion doesn't keep the
            // mask reference.
            sMask->ReleaseMask(mask);
            TRY(err);
            if (o.dropUnmarked)
                TRY(sMask->DropMask(art));
        }
        TRY(ExpandedStyle(art));
    }

    int16_t kind = 0;
    TRY(Kind(art, kind));
    if (o.dropUnmarked && o.insideClip && sArt->IsArtMarked(art) == 0) {
        TRY(sArt->DisposeArt(art));
        *result = nullptr;
        return kLWNoErr;
    }

    // Keeps the art unchanged. `flagged` tells a two-pass caller that a pass with `convertPixels`
    // could still convert it.
    auto leave = [&](bool flagged) {
        if (flagged && o.leftFlag)
            *o.leftFlag = 1;
        *result = art;
        return kLWNoErr;
    };

    switch (kind) {
    case kLWGroupArt: {
        uint8_t clipped = 0;
        TRY(sGroup->GetGroupClipped(art, &clipped));
        // Passed down to nested groups, so a group inside a clipped one counts as clipped even if
        // it isn't itself.
        bool inside = o.insideClip || clipped;
        LWArtHandle child = nullptr;
        TRY(sArt->GetArtFirstChild(art, &child));
        while (child) {
            // Read first, because the child can be disposed or replaced in this round.
            LWArtHandle next = nullptr;
            TRY(sArt->GetArtSibling(child, &next));
            if (o.dropUnmarked && inside && sArt->IsArtMarked(child) == 0) {
                TRY(sArt->DisposeArt(child));
            } else {
                ConvertOptions inner = o;
                inner.insideClip = inside;
                LWArtHandle converted = child;
                TRY(ConvertArt(child, &converted, inner));
            }
            child = next;
        }
        *result = art;
        return kLWNoErr;
    }
    case kLWPluginArt: return PluginGroupConversion(art, result, o);
    default: break;
    }

    bool special = kind == kLWPlacedArt || kind == kLWRasterArt || kind == kLWMeshArt || kind == kLWTextFrameArt ||
                   kind == kLWSymbolArt || kind == kLWForeignArt || kind == kLWLegacyTextArt;
    if (special && o.keepSpecial)
        return leave(false);

    // Text, legacy text and symbols are converted in any case. Meshes, rasters, foreign and placed
    // art wait for `convertPixels` and are flagged until then.
    switch (kind) {
    case kLWMeshArt: return o.convertPixels ? MeshOutline(art, result) : leave(true);
    case kLWTextFrameArt: return TextOutlines(art, result);
    case kLWLegacyTextArt: return LegacyTextConversion(art, result);
    case kLWRasterArt:
        return o.convertPixels ? RasterOutline(art, result, o.dropUnmarked, o.dropUnmarked) : leave(true);
    case kLWSymbolArt: return SymbolConversion(art, result, o.convertPixels, o.dropUnmarked, o.flags, o.leftFlag);
    case kLWForeignArt:
        return o.convertPixels ? ForeignConversion(art, result, o.resolveStyle, o.dropUnmarked, o.flags) : leave(true);
    case kLWPlacedArt: {
        LWPlacedContent content{};
        uint8_t hasContent = 0;
        TRY(sPlaced->GetContent(art, &content, &hasContent));
        // Not flagged, because a second pass would find no content either.
        if (!hasContent)
            return leave(false);
        return o.convertPixels ? ForeignConversion(art, result, o.resolveStyle, o.dropUnmarked, o.flags) : leave(true);
    }
    default: return leave(false);
    }
}

// The handle is passed by value, so a caller doesn't see it become null when `kTwoPasses` disposes
// an unpainted path.
LWErr NormalizePathStyles(LWArtHandle art, int32_t flags) { return NormalizeStyles(art, flags); }

// Dissolves child groups into `art`, which itself remains. Clipped groups stay whole and aren't
// entered, and with `styleCheck` the same goes for groups whose style isn't plain.
LWErr FlattenGroups(LWArtHandle art, bool styleCheck)
{
    int16_t kind = 0;
    TRY(Kind(art, kind));
    if (kind != kLWGroupArt)
        return kLWNoErr;
    LWArtHandle child = nullptr;
    TRY(sArt->GetArtFirstChild(art, &child));
    while (child) {
        LWArtHandle next = nullptr;
        TRY(sArt->GetArtSibling(child, &next));
        int16_t childKind = 0;
        TRY(Kind(child, childKind));
        if (childKind == kLWGroupArt) {
            uint8_t clipped = 0;
            TRY(sGroup->GetGroupClipped(child, &clipped));
            bool plain = !clipped && (!styleCheck || sArtStyle->HasPlainStyle(child) != 0);
            if (plain) {
                // The members are lined up behind their group one after another, which keeps their
                // order, and then the empty group is disposed.
                LWArtHandle previous = child;
                LWArtHandle firstMoved = nullptr;
                LWArtHandle inner = nullptr;
                TRY(sArt->GetArtFirstChild(child, &inner));
                while (inner) {
                    TRY(sArt->ReorderArt(inner, kLWPlaceAfter, previous));
                    if (!firstMoved)
                        firstMoved = inner;
                    previous = inner;
                    TRY(sArt->GetArtFirstChild(child, &inner));
                }
                TRY(sArt->DisposeArt(child));
                // Continues at the first member moved up, so groups nested deeper are dissolved in
                // the same walk: A, (B, (C)), D becomes A, B, (C), D and then A, B, C, D. An empty
                // group leads straight to `next`.
                child = firstMoved ? firstMoved : next;
                continue;
            }
        }
        child = next;
    }
    return kLWNoErr;
}

LWErr ConvertArtToPathsWithOptions(LWArtHandle art, int32_t flags, LWArtHandle* result)
{
    // Groups with a style of their own are protected from flattening unless the styles are being
    // expanded.
    return ConvertWithOptions(art, flags, false, !(flags & kExpandStyles), result);
}

// Leaves the original alone and converts a copy made at `placement` relative to `ref`. `place` may
// be null when the caller doesn't need the handle.
LWErr DuplicateArtAsPaths(LWArtHandle art, int16_t placement, LWArtHandle ref, int32_t flags, LWArtHandle* place)
{
    auto style = reinterpret_cast<LWArtStyleHandle>(art);
    TRY(sArtStyle->GetArtStyle(art, &style));
    int16_t kind = 0;
    TRY(Kind(art, kind));
    bool hasStyle = style && style != reinterpret_cast<LWArtStyleHandle>(art);
    bool symbol = kind == kLWSymbolArt;

    LWArtHandle copy = nullptr;
    if ((flags & kExpandStyles) && hasStyle) {
        TRY(sArt->DuplicateArt(art, placement, ref, &copy));
        LWErr err = ExpandedStyle(copy);
        if (!err)
            err = Kind(copy, kind);
        if (err) {
            DisposeQuietly(copy);
            return err;
        }
    } else if (kind == kLWPluginArt) {
        // The visible result of the plug-in is copied, not the plug-in art. Without one nothing is
        // copied and the caller gets null.
        LWArtHandle resultArt = nullptr;
        TRY(sPluginGroup->GetResultArt(art, &resultArt));
        if (resultArt)
            TRY(sArt->DuplicateArt(resultArt, placement, ref, &copy));
    } else if (symbol) {
        // BreakApart already delivers the finished pieces, so the conversion steps below are
        // skipped.
        TRY(sSymbol->BreakApart(art, placement, ref, &copy, flags | kExpandStyles));
        if (place)
            *place = copy;
        return kLWNoErr;
    } else {
        TRY(sArt->DuplicateArt(art, placement, ref, &copy));
    }

    LWArtHandle converted = nullptr;
    if (copy) {
        bool styleCheck = !symbol && !(flags & kExpandStyles);
        if (LWErr err = ConvertWithOptions(copy, flags, symbol, styleCheck, &converted)) {
            DisposeQuietly(copy);
            return err;
        }
    }
    if (place)
        *place = converted;
    return kLWNoErr;
}

// Converts the effect's input without options: no style is expanded and nothing unmarked is
// dropped. Without `outline`, meshes, rasters, foreign and placed art stay as they are. `art`
// changes only on success and may then be null, for instance when a raster yields no contour.
LWErr GoLive(bool outline, LWArtHandle& art)
{
    int16_t kind = 0;
    TRY(Kind(art, kind));
    LWArtHandle result = art;
    ConvertOptions plain{outline, false, false, false, false, 0, nullptr};
    switch (kind) {
    case kLWGroupArt: {
        uint8_t clipped = 0;
        TRY(sGroup->GetGroupClipped(art, &clipped));
        LWArtHandle child = nullptr;
        TRY(sArt->GetArtFirstChild(art, &child));
        while (child) {
            LWArtHandle next = nullptr;
            TRY(sArt->GetArtSibling(child, &next));
            ConvertOptions inner = plain;
            // Has no effect on which children survive here, because `dropUnmarked` is off.
            inner.insideClip = clipped != 0;
            LWArtHandle converted = child;
            TRY(ConvertArt(child, &converted, inner));
            child = next;
        }
        break;
    }
    case kLWPluginArt: TRY(PluginGroupConversion(art, &result, plain)); break;
    case kLWTextFrameArt: TRY(TextOutlines(art, &result)); break;
    case kLWLegacyTextArt: TRY(LegacyTextConversion(art, &result)); break;
    case kLWSymbolArt: TRY(SymbolConversion(art, &result, outline, false, 0, nullptr)); break;
    case kLWMeshArt:
        if (outline)
            TRY(MeshOutline(art, &result));
        break;
    case kLWRasterArt:
        if (outline)
            TRY(RasterOutline(art, &result, false, false));
        break;
    case kLWForeignArt:
        if (outline)
            TRY(ForeignConversion(art, &result, false, false, 0));
        break;
    case kLWPlacedArt:
        if (outline) {
            LWPlacedContent content{};
            uint8_t hasContent = 0;
            TRY(sPlaced->GetContent(art, &content, &hasContent));
            if (hasContent)
                TRY(ForeignConversion(art, &result, false, false, 0));
        }
        break;
    default: break;
    }
    art = result;
    return kLWNoErr;
}

extern "C" LWErr ExportedConvertArtToPaths(LWArtHandle* art)
{
    // Both the pointer and the handle behind it must be set. `*art` is replaced only after
    // success.
    if (!art || !*art)
        return kHBErrBadParameter;
    LWArtHandle result = nullptr;
    ConvertOptions options{true, false, false, false, false, 0, nullptr};
    TRY(ConvertArt(*art, &result, options));
    *art = result;
    return kLWNoErr;
}

extern "C" LWErr ExportedDuplicateArtAsPaths(LWArtHandle art, int16_t placement, LWArtHandle ref, int32_t flags,
                                             LWArtHandle* result)
{
    if (!art)
        return kHBErrBadParameter;
    return DuplicateArtAsPaths(art, placement, ref, flags, result);
}

extern "C" LWErr ExportedConvertArtToPathsWithOptions(LWArtHandle* art, int32_t flags)
{
    if (!art || !*art)
        return kHBErrBadParameter;
    LWArtHandle result = nullptr;
    TRY(ConvertArtToPathsWithOptions(*art, flags, &result));
    *art = result;
    return kLWNoErr;
}

} // namespace shapemills
