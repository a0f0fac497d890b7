/*
 * Turns a layer's vector mask into a host shape and builds symbols in which that shape masks
 * either the layer's pixels or its converted text. The path's attributes are walked from
 * components to subpaths to points, and each subpath becomes a run of cubic curves in twips. Both
 * symbol builders put the content on the symbol's first layer and draw the path on a new mask
 * layer set over it. The pixel route changes the layer while it works, so its steps must keep
 * their order and end by putting the layer back.
 */
#include "PixmoorReader/HostModules.h"
#include "PixmoorReader/ImportActions.h"

namespace PixmoorReader {

namespace {

// A null dictionary or a failed lookup gives an empty handle, so lookups can be chained without a
// check at each step.
GXLHandle Dict(GXLDict dict, const char* key)
{
    GXLHandle h;
    if (!dict || GXLGetDictDict(dict, key, h.Out()) != 0)
        h.Reset();
    return h;
}

GXLHandle Array(GXLDict dict, const char* key)
{
    GXLHandle h;
    if (!dict || GXLGetDictArray(dict, key, h.Out()) != 0)
        h.Reset();
    return h;
}

// Null and unreadable arrays count as 0, so loops over them do not run. At relies on this, as it
// does not test the array itself.
int64_t Count(GXLArray array)
{
    int64_t n = 0;
    if (!array || GXLGetArrayCount(array, &n) != 0)
        return 0;
    return n;
}

GXLHandle At(GXLArray array, int64_t i)
{
    GXLHandle h;
    if (GXLGetArrayDict(array, i, h.Out()) != 0)
        h.Reset();
    return h;
}

bool ReadXY(GXLDict point, const char* key, QRI::Point* out)
{
    GXLHandle d = Dict(point, key);
    if (!d)
        return false;
    double h = 0, v = 0;
    GXLGetDictReal(d.Get(), "horizontal", &h);
    GXLGetDictReal(d.Get(), "vertical", &v);
    // The cast cuts toward zero, unlike Twips, which rounds: 10.37 points give 207.4 and so 207,
    // and -0.99 gives -19.8 and so -19. A missing coordinate stays 0.
    out->x = static_cast<int32_t>(h * 20.0);
    out->y = static_cast<int32_t>(v * 20.0);
    return true;
}

// Each curve leaves along the previous point's forward handle and arrives along the next point's
// backward handle. Three points of a closed subpath give a move to the first, curves to the second
// and third, and a last curve back to the first. An open one stops at the third point.
int32_t AddSubpath(QRI::QRIPathBuilder* builder, GXLDict subpath, QRI::Handle shape, QRI::Handle lineStyle)
{
    GXLHandle points = Array(subpath, "points");
    int64_t n = Count(points.Get());
    if (n > 0) {
        GXLHandle p0d = At(points.Get(), 0);
        PathPoint p0 = ReadPoint(p0d.Get());
        builder->MoveTo(p0.anchor);
        PathPoint previous = p0;
        for (int64_t i = 1; i < n; ++i) {
            GXLHandle pd = At(points.Get(), i);
            PathPoint p = ReadPoint(pd.Get());
            builder->CubicTo(previous.anchor, previous.forward, p.backward, p.anchor);
            previous = p;
        }
        uint8_t closed = 0;
        if (GXLGetDictBool(subpath, "closedSubpath", &closed) == 0 && closed) {
            // The closing curve is drawn explicitly so that the last segment keeps its handles;
            // Close alone has no handles to work from.
            builder->CubicTo(previous.anchor, previous.forward, p0.backward, p0.anchor);
            builder->Close();
        }
    }
    return Host().shape->AddPath(shape, builder, lineStyle);
}

} // namespace

PathPoint ReadPoint(GXLDict point)
{
    PathPoint p;
    // The anchor must be read first, because a missing handle is placed on it. With both facing
    // handles on their anchors, the segment is a straight line.
    ReadXY(point, "anchor", &p.anchor);
    if (!ReadXY(point, "backward", &p.backward))
        p.backward = p.anchor;
    if (!ReadXY(point, "forward", &p.forward))
        p.forward = p.anchor;
    return p;
}

// The path is simplified in place before its attributes are read. A line style passed in is
// released at the end just like one made here, so the call uses up the caller's handle.
int32_t DrawPath(GXLPath path, QRI::Handle frame, const uint32_t* colour, int32_t alpha, QRI::Handle lineStyle,
                 QRI::Handle* outShape)
{
    QRI::QRIShapeModule* shapes = Host().shape;
    GXLSimplifyPath(path);
    GXLHandle attributes;
    if (GXLGetPathAttributes(path, attributes.Out()) != 0)
        attributes.Reset();
    QRI::Handle line = lineStyle ? lineStyle : shapes->NewLineStyle();
    QRI::QRIFill* fill = shapes->NewFill();
    if (colour)
        fill->SetColour(*colour, alpha, 0);
    else
        fill->SetColourBytes(QRI::ColourBytes{255, 0, 0, 255});
    QRI::Handle shape = 0;
    shapes->NewShape(&shape, frame, 0);
    if (outShape)
        *outShape = shape;
    QRI::QRIPathBuilder* builder = shapes->NewPathBuilder();
    int32_t result = 0;
    GXLHandle contents = Dict(attributes.Get(), "pathContents");
    GXLHandle components = Array(contents.Get(), "pathComponents");
    for (int64_t c = 0; c < Count(components.Get()); ++c) {
        GXLHandle component = At(components.Get(), c);
        GXLHandle subpaths = Array(component.Get(), "subpathListKey");
        for (int64_t s = 0; s < Count(subpaths.Get()); ++s) {
            GXLHandle subpath = At(subpaths.Get(), s);
            result = AddSubpath(builder, subpath.Get(), shape, line);
        }
    }
    shapes->SetFill(shape, fill, 1);
    Host().graphics->SetShapeKind(&shape, 1);
    shapes->ReleaseLineStyle(line);
    shapes->ReleaseFill(fill);
    shapes->ReleasePathBuilder(builder);
    return result;
}

// Copies the rectangle of the layer's composite into new pixels and transfers them to a host
// bitmap. Opacity is raised to 100 meanwhile, so the layer's own opacity is not baked into the
// pixels, and the old value is put back afterwards.
int32_t ImportLayer::CropToBitmap(QRI::Handle* bitmap, QRI::Handle folder, const GXLRect& rect)
{
    int32_t opacity = GetOpacity();
    SetOpacity(100);
    GXLHandle composite = GetLayerComposite(Layer());
    int64_t rowBytes = 0;
    // Kept for both the normal and the throwing path, since freeing the planes needs the channel
    // count.
    int32_t channels = GetPixelsChannelCount(composite.Get());
    void** planes = AllocateChannelPlanes(composite.Get(), rect, &rowBytes);
    GXLHandle made;
    try {
        GetPixels(composite.Get(), rect, rowBytes, planes);
        GXLHandle space = ColourSpaceOf(composite.Get());
        made = CreatePixels(space.Get(), rect, GetPixelsDepth(composite.Get()), HasTransparency(composite.Get()));
        SetPixels(made.Get(), rect, rowBytes, planes);
    } catch (...) {
        FreeChannelPlanes(planes, channels);
        SetOpacity(opacity);
        throw;
    }
    FreeChannelPlanes(planes, channels);
    PixelTransfer t(std::move(made), false);
    int32_t r = t.TransferToBitmap(bitmap, folder);
    SetOpacity(opacity);
    (void)r;
    return 0;
}

int32_t ImportLayer::ConvertShape(QRI::Handle* symbol, const std::u16string& name, QRI::Handle libraryFolder,
                                  QRI::Handle assetsFolder, QRI::Handle* bitmap)
{
    HostModules& h = Host();
    GXLRect rect{0, 0, 0, 0};
    // The bounds are taken before the mask is switched off. The crop then holds unmasked pixels,
    // and the host's mask layer does the clipping.
    GetVectorMaskBounds(&rect);
    DisableVectorMask();
    if (int32_t r = CropToBitmap(bitmap, assetsFolder, rect))
        return r;
    h.bitmap->SetName(*bitmap, name.c_str());
    // Brings the mask's top left corner to the origin before the path is read, to match the
    // cropped bitmap. With left 30 and top 12 the layer moves by -30 and -12, and the opposite
    // move below undoes it.
    SetLayerOffset(Layer(), -rect.left, -rect.top, true);
    h.library->NewSymbol(symbol, name.c_str(), 0, libraryFolder);
    QRI::Handle layer0 = 0, frame0 = 0, placed = 0;
    h.layer->GetLayer(&layer0, *symbol, 0);
    h.frame->GetFrame(&frame0, layer0, 0);
    h.bitmap->Place(&placed, *bitmap, frame0);
    QRI::Handle maskLayer = 0, maskFrame = 0;
    h.layer->NewLayer(&maskLayer, 1, *symbol, 1, -1);
    h.frame->GetFrame(&maskFrame, maskLayer, 0);
    h.layer->SetMask(maskLayer, layer0);
    {
        GXLHandle path = GetLayerVectorMask(Layer());
        DrawPath(path.Get(), maskFrame, nullptr, 0, 0);
    }
    // The layer as read: mask enabled and in place again.
    SetLayerOffset(Layer(), rect.left, rect.top, true);
    if (Pristine())
        GXLSetLayerAttributes(Layer(), Pristine());
    Refresh();
    return 0;
}

int32_t ImportLayer::ConvertMaskedText(QRI::Handle* symbol, const std::u16string& name, QRI::Handle libraryFolder,
                                       bool editable, const QRI::Matrix& matrix)
{
    HostModules& h = Host();
    h.library->NewSymbol(symbol, name.c_str(), 0, libraryFolder);
    QRI::Handle layer0 = 0, frame0 = 0;
    h.layer->GetLayer(&layer0, *symbol, 0);
    h.frame->GetFrame(&frame0, layer0, 0);
    QRI::Handle item = 0;
    bool outlines = false;
    int32_t result = ConvertTextLayer(this, &item, frame0, editable, matrix, &outlines);
    QRI::Handle maskLayer = 0, maskFrame = 0;
    h.layer->NewLayer(&maskLayer, 1, *symbol, 1, -1);
    h.frame->GetFrame(&maskFrame, maskLayer, 0);
    h.layer->SetMask(maskLayer, layer0);
    ImportLayer* owner = this;
    // The layer's own mask comes first; without one, the mask of its clipping base is used. If
    // there is no base either, the owner stays this layer.
    if (!HasVectorMask())
        if (ImportLayer* base = Document()->ClippingBase(this))
            owner = base;
    GXLHandle path;
    if (GXLGetLayerVectorMask(owner->Layer(), path.Out()) == 0 && path) {
        QRI::Handle shape = 0;
        DrawPath(path.Get(), maskFrame, nullptr, 0, 0, &shape);
        // The path is drawn untransformed, so the shape gets the same matrix that was given to the
        // text conversion, which keeps the two aligned.
        h.shape->SetMatrix(shape, &matrix);
    }
    return result;
}

} // namespace PixmoorReader
