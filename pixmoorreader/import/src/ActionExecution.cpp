/*
 * Runs the import actions, turning layers of a document into library symbols, bitmaps, shapes and
 * text, then placing the result on a frame. Execute chooses between placing content directly and
 * wrapping it in a new symbol, according to asMovieClip, and the choice of pixels, outlines or
 * editable text hangs on importAs. Pixel paths show and hide layers or change their opacity before
 * taking a composite, so the order of those calls decides what ends up in the bitmap. Nested
 * actions reach their parent through its symbol and matrices, which must be set before the
 * children run. A nonzero result from a transfer or conversion is generally handed straight back
 * to the caller.
 */
#include "PixmoorReader/HostModules.h"
#include "PixmoorReader/ImportActions.h"
#include "PixmoorReader/ImportOptions.h"
#include "PixmoorReader/StringTable.h"
#include "TextLayerConverter.h"

namespace PixmoorReader {

namespace {

QRI::QRIMathModule* Math() { return Host().math; }

QRI::Matrix Identity()
{
    QRI::Matrix m;
    Math()->SetIdentity(&m);
    return m;
}

// Argument order matters: placed bitmaps pass the ancestor matrix first, while symbol instances
// pass the inverted registration first and what follows it second.
QRI::Matrix Compose(const QRI::Matrix& first, const QRI::Matrix& second)
{
    QRI::Matrix out;
    Math()->Compose(&first, &second, &out);
    return out;
}

QRI::Matrix Inverse(const QRI::Matrix& m)
{
    QRI::Matrix out;
    Math()->Invert(&m, &out);
    return out;
}

// Frame 0 of layer 0 of a symbol.
QRI::Handle SymbolFrame(QRI::Handle symbol)
{
    QRI::Handle layer = 0, frame = 0;
    Host().layer->GetLayer(&layer, symbol, 0);
    Host().frame->GetFrame(&frame, layer, 0);
    return frame;
}

// The same size moved to the origin: left 100, top 40, right 300, bottom 90 becomes 0, 0, 200, 50.
// Registration inside a symbol uses this, because the bitmap there starts at the symbol's own
// origin and not at its canvas position.
QRI::Bounds Box(const QRI::Bounds& b) { return QRI::Bounds{0, 0, b.right - b.left, b.bottom - b.top}; }

// Holds the global import type at 0 for a scope. The destructor puts the old value back, so early
// returns inside the scope restore it too.
struct ImportTypeAsZero {
    ImportTypeAsZero() : saved(GetImportType()) { SetImportType(0); }
    ~ImportTypeAsZero() { SetImportType(saved); }
    int32_t saved;
};

// A converted item placed at its registration corrected for the parent,
// and listed among the top-level elements.
int32_t PlaceConverted(ImportAction* action, QRI::Handle item, QRI::Matrix r)
{
    action->ParentCorrection(&r);
    QRI::Handle instance = 0;
    action->PlaceInstance(item, r, &instance);
    // PlaceInstance reports through the handle; when it stays 0 nothing is listed among the
    // top-level elements, and the action still counts as done.
    if (instance)
        TopLevelPlacement(action, ElementKind::Instance, instance);
    return 0;
}

} // namespace

// ------------------------------------------------------------ groups

int32_t ImportActionGroup::Execute(ImportDocument* document)
{
    if (!asMovieClip) {
        GetHostTimeline();
        return ImportAction::Execute(document);
    }
    QRI::Handle s = 0;
    Host().library->NewSymbol(&s, name.c_str(), 0, GetLibraryFolder(document));
    // The symbol and ownMatrix have to be in place before the base Execute runs, since actions
    // below this one find their target and offset through their parent.
    symbol = s;
    QRI::Bounds bounds;
    layer->GetBounds(&bounds);
    ApplyRegistration(bounds, &ownMatrix);
    int32_t result = 0;
    {
        ImportTypeAsZero zero;
        result = ImportAction::Execute(document);
    }
    // The content was shifted by the registration inside the symbol, so the instance takes the
    // inverse to land where the layer was. The instance is placed even when the base Execute
    // returned an error, which is then returned at the end.
    QRI::Matrix m = Inverse(ownMatrix);
    if (parent) {
        QRI::Matrix a;
        parent->GetAncestorMatrix(&a);
        m = Compose(m, a);
    }
    QRI::Handle instance = 0;
    PlaceInstance(symbol, m, &instance);
    if (instance)
        TopLevelPlacement(this, ElementKind::Instance, instance);
    return result;
}

// ------------------------------------------------------------ bitmaps

int32_t ImportActionBitmap::Execute(ImportDocument* document)
{
    return asMovieClip ? ExecuteAsMovieClip(document) : ExecuteInline(document);
}

// Makes the bitmap for the action without placing it. With importAs 1 the pixels are the
// document's composite up to this layer, cut to the layer's own coverage; otherwise they are the
// layer's own pixels. The position and bounds are written only when the result is 0.
int32_t ImportActionBitmap::Render(ImportDocument* document, QRI::Handle folder, QRI::Handle* bitmap,
                                   QRI::Matrix* position, QRI::Bounds* bounds)
{
    if (importAs == 1) {
        // The layer's own document comes first because an action built from an effects document is
        // executed with the outer document as its argument, and the visibility change must reach
        // the document that holds the layer.
        ImportDocument* owner = layer->Document() ? layer->Document() : document;
        owner->ShowUpTo(layer);
        PixelTransfer t(owner->GetComposite(), GetLayerComposite(layer->Layer()));
        int32_t r = t.TransferToBitmap(bitmap, folder);
        if (r != 0)
            return r;
        t.GetPositionMatrix(position);
        *bounds = t.GetBoundsRecord();
        return 0;
    }
    int32_t opacity = layer->GetOpacity();
    // Opacity is raised to 100 only while the composite is taken, so the pixels do not carry the
    // layer's opacity, and it goes back before anything can return.
    layer->SetOpacity(100);
    GXLHandle own = GetLayerComposite(layer->Layer());
    layer->SetOpacity(opacity);
    int32_t r = 0;
    // Set only while ExecuteWithEffects runs the actions below the main layer; their pixels are
    // then knocked out where the main layer has coverage.
    if (knockoutMask) {
        PixelTransfer t(std::move(own), knockoutMask, true);
        r = t.TransferToBitmap(bitmap, folder);
        if (r == 0) {
            t.GetPositionMatrix(position);
            *bounds = t.GetBoundsRecord();
        }
    } else {
        PixelTransfer t(std::move(own), false);
        r = t.TransferToBitmap(bitmap, folder);
        if (r == 0) {
            t.GetPositionMatrix(position);
            *bounds = t.GetBoundsRecord();
        }
    }
    return r;
}

int32_t ImportActionBitmap::ExecuteInline(ImportDocument* document)
{
    QRI::Handle bitmap = 0;
    QRI::Matrix position;
    QRI::Bounds bounds;
    if (int32_t r = Render(document, LibraryFolderFor(document), &bitmap, &position, &bounds))
        return r;
    Host().bitmap->SetName(bitmap, name.c_str());
    SetBitmapCompression(bitmap);
    QRI::Handle frame = GetTargetFrame();
    // Without a target frame the bitmap stays in the library unplaced, and that is a success.
    if (!frame)
        return 0;
    QRI::Handle placed = 0;
    Host().bitmap->Place(&placed, bitmap, frame);
    if (parent) {
        QRI::Matrix a;
        parent->GetAncestorMatrix(&a);
        position = Compose(a, position);
    }
    Host().bitmap->SetPlacedMatrix(placed, &position);
    TopLevelPlacement(this, ElementKind::PlacedBitmap, placed);
    return 0;
}

// Builds a symbol holding either one bitmap or, when the layer has effects, several items made by
// ExecuteWithEffects. A bitmap handle still 0 after a successful result means the effects route
// was taken, and the placement code below relies on that.
int32_t ImportActionBitmap::ExecuteAsMovieClip(ImportDocument* document)
{
    QRI::Handle s = 0;
    Host().library->NewSymbol(&s, name.c_str(), 0, LibraryFolderFor(document));
    QRI::Handle assets = AssetsFolderFor(document);
    QRI::Handle bitmap = 0;
    QRI::Matrix position;
    QRI::Bounds bounds;
    int32_t r = 0;
    if (importAs == 1) {
        r = Render(document, assets, &bitmap, &position, &bounds);
        // Lowered for the flattened composite only, and raised again on both the failing and the
        // normal exit so that it does not leak into a later run.
        ownLook = false;
    } else {
        ImportDocument effects;
        int32_t opacity = layer->GetOpacity();
        savedFillOpacity = static_cast<int16_t>(layer->GetFillOpacity());
        // Both opacities are at 100 while the effects document is made, then restored whether or
        // not it was made. The fill opacity is kept in a member because ExecuteWithEffects applies
        // it to the main layer later.
        layer->SetOpacity(100);
        layer->SetFillOpacity(100);
        bool made = layer->MakeEffectsDocument(&effects);
        layer->SetOpacity(opacity);
        layer->SetFillOpacity(savedFillOpacity);
        if (made) {
            // Without an effects image the bitmap's own transfer gives the
            // same position and bounds, so the layer is read once.
            layer->GetPositionMatrix(&position);
            layer->GetBounds(&bounds);
            QRI::Bounds out;
            r = ExecuteWithEffects(document, &effects, s, &out);
            // The effects can reach past the layer, so the position is corrected by the corner of
            // the whole effects image: a left of -200 passes +200 as the x shift.
            Math()->Translate(&position, -out.left, -out.top);
        } else {
            r = Render(document, assets, &bitmap, &position, &bounds);
        }
        // Closed only after ExecuteWithEffects has returned, since the actions it builds point at
        // layers of this document.
        effects.Close();
    }
    if (r != 0) {
        ownLook = true;
        return r;
    }
    QRI::Matrix m = Identity();
    if (bitmap) {
        Host().bitmap->SetName(bitmap, name.c_str());
        SetBitmapCompression(bitmap);
        QRI::Handle placed = 0;
        Host().bitmap->Place(&placed, bitmap, SymbolFrame(s));
        ApplyRegistration(Box(bounds), &m);
        Host().bitmap->SetPlacedMatrix(placed, &m);
    } else {
        // ExecuteWithEffects has already placed the content and left its registration in
        // ownMatrix, so nothing is placed here.
        m = ownMatrix;
    }
    ParentCorrection(&m);
    position = Compose(m, position);
    QRI::Handle instance = 0;
    PlaceInstance(s, position, &instance);
    if (instance)
        TopLevelPlacement(this, ElementKind::Instance, instance);
    ownLook = true;
    return 0;
}

// Fills symbol s from the effects document. Actions listed before the main layer become separate
// items, knocked out by its coverage; the main layer and those after it become a single item. The
// bounds of the full composite go to outBounds and also set the registration shared by all of
// them.
int32_t ImportActionBitmap::ExecuteWithEffects(ImportDocument* document, ImportDocument* effects, QRI::Handle s,
                                               QRI::Bounds* outBounds)
{
    QRI::Handle folder = 0;
    Host().library->NewFolder(&folder, name.c_str(), AssetsFolderFor(document));
    effectsFolder = folder;
    ImportActionList list;
    BuildActions(&list, effects);
    // Every top layer is shown so that the composite taken next spans the whole effects image;
    // that composite is used for its bounds only.
    for (ImportLayer* l : effects->TopLayers())
        l->SetVisibility(true, true);
    {
        PixelTransfer t(effects->GetComposite(), false);
        *outBounds = t.GetBoundsRecord();
    }
    ApplyRegistration(*outBounds, &ownMatrix);
    symbol = s;
    ImportTypeAsZero zero;
    TransparencyMask mainMask;
    ImportAction* main = nullptr;
    std::vector<ImportAction*> below, above;
    for (ImportAction* a : list.actions) {
        a->PrepareForEffects(registration);
        a->compressionType = compressionType;
        a->quality = quality;
        a->usePublishQuality = usePublishQuality;
        a->enabled = true;
        // The main layer is the first action that has a layer and whose name equals this action's,
        // ignoring case for A to Z only: "Glow" matches "GLOW", but accented letters must be
        // identical. Because main is set before the push, the main action itself goes to above;
        // with no match every action goes to below.
        if (!main) {
            std::u16string n = a->GetName();
            bool same = n.size() == name.size();
            for (size_t i = 0; same && i < n.size(); ++i) {
                char16_t x = n[i], y = name[i];
                if (x >= u'A' && x <= u'Z')
                    x = char16_t(x - u'A' + u'a');
                if (y >= u'A' && y <= u'Z')
                    y = char16_t(y - u'A' + u'a');
                same = x == y;
            }
            if (same && a->GetLayer()) {
                main = a;
                GXLHandle composite = GetLayerComposite(a->GetLayer()->Layer());
                // The coverage is read before the saved fill opacity is applied. With a fill of 40
                // the knockout still uses the layer's full coverage, and only afterwards does the
                // layer's opacity become 40.
                mainMask.Read(composite.Get());
                a->GetLayer()->SetOpacity(savedFillOpacity);
            }
        }
        (main ? above : below).push_back(a);
    }
    int32_t result = 0;
    for (ImportAction* a : below) {
        a->knockoutMask = &mainMask;
        a->SetParent(this);
        result = a->Execute(document);
        // The mask is a local of this function, so the pointer is cleared before the result is
        // checked; a failing action therefore keeps neither the mask nor the parent.
        a->knockoutMask = nullptr;
        a->SetParent(nullptr);
        if (result != 0)
            return result;
    }
    if (above.size() == 1) {
        above[0]->SetParent(this);
        result = above[0]->Execute(document);
        above[0]->SetParent(nullptr);
    } else if (!above.empty()) {
        ImportActionFlatBitmap* merged = MakeMergedBitmap(above, this);
        merged->importAs = 1;
        merged->name = name;
        merged->AddRef();
        // Runs against the effects document, not the outer one, because merging works by hiding
        // and showing the layers of the document it is given. The extra reference keeps the action
        // alive until its parent has been cleared.
        result = merged->Execute(effects);
        merged->SetParent(nullptr);
        merged->Release();
    }
    return result;
}

// ------------------------------------------------------------ shapes

int32_t ImportActionShape::ExecuteInline(ImportDocument* document)
{
    if (importAs == 1)
        return ImportActionBitmap::ExecuteInline(document);
    {
        ImportDocument probe;
        // A layer with effects cannot stay a plain vector shape, so it goes the bitmap symbol
        // route even when placed inline. The class name in the call is needed: the shape's own
        // ExecuteAsMovieClip would come back here and recurse without end.
        if (layer->MakeEffectsDocument(&probe)) {
            probe.Close();
            return ImportActionBitmap::ExecuteAsMovieClip(document);
        }
    }
    QRI::Bounds bounds;
    layer->GetBounds(&bounds);
    QRI::Matrix r;
    ApplyRegistration(bounds, &r);
    QRI::Handle s = 0, bitmap = 0;
    int32_t result = layer->ConvertShape(&s, name, LibraryFolderFor(document), AssetsFolderFor(document), &bitmap);
    if (result != 0)
        return result;
    SetBitmapCompression(bitmap);
    return PlaceConverted(this, s, r);
}

int32_t ImportActionShape::ExecuteAsMovieClip(ImportDocument* document)
{
    if (importAs == 1)
        return ImportActionBitmap::ExecuteAsMovieClip(document);
    // ConvertShape produces a library item that is placed as an instance anyway, so both modes
    // share one route.
    return ExecuteInline(document);
}

// ------------------------------------------------------------ text

int32_t ConvertTextLayer(ImportLayer* layer, QRI::Handle* outItem, QRI::Handle frame, bool editable,
                         const QRI::Matrix& matrix, bool* madeOutlines)
{
    // Stays false for editable text and whenever ConvertToShapes did not make outlines. It decides
    // whether the item's matrix is set through the shape or the text module, so it must match what
    // was really created.
    bool outlines = false;
    if (madeOutlines)
        *madeOutlines = false;
    TextLayerConverter* converter = layer->Document() ? layer->Document()->GetTextLayerConverter() : nullptr;
    if (!converter)
        return 2;
    int64_t index = -1;
    GXLGetLayerTextDocumentIndex(layer->Layer(), &index);
    const char* blend = HostBlendModeName(layer->GetBlendCode());
    int32_t result = editable
                         ? converter->ConvertToText(frame, outItem, index, layer->GetOpacity(), blend)
                         : converter->ConvertToShapes(frame, outItem, index, &outlines, layer->GetOpacity(), blend);
    if (madeOutlines)
        *madeOutlines = outlines;
    if (result != 0)
        return result;
    HostModules& h = Host();
    QRI::Matrix t;
    // A text transform of the layer is combined with the caller's matrix. Without one, outlines
    // take the caller's matrix alone, while text also needs the layer's position.
    if (layer->GetTextTransformMatrix(&t)) {
        t = Compose(t, matrix);
        if (outlines)
            h.shape->SetMatrix(*outItem, &t);
        else
            h.text->SetTextMatrix(*outItem, &t);
    } else if (outlines) {
        h.shape->SetMatrix(*outItem, &matrix);
    } else {
        QRI::Matrix p;
        layer->GetPositionMatrix(&p);
        p = Compose(matrix, p);
        h.text->SetTextMatrix(*outItem, &p);
    }
    return result;
}

// True when the layer has a vector mask or is clipped to a base layer that has one. A clipped
// layer for which no base is found counts as unmasked.
bool ImportActionText::MaskApplies() const
{
    if (layer->HasVectorMask())
        return true;
    if (layer->IsClipped())
        if (ImportLayer* base = layer->Document()->ClippingBase(layer))
            return base->HasVectorMask();
    return false;
}

int32_t ImportActionText::ExecuteMaskedText(ImportDocument* document)
{
    QRI::Bounds bounds;
    layer->GetTextLayerBounds(&bounds, importAs == 0);
    QRI::Matrix r;
    ApplyRegistration(bounds, &r);
    QRI::Handle s = 0;
    if (int32_t result = layer->ConvertMaskedText(&s, name, LibraryFolderFor(document), importAs == 0, r))
        return result;
    return PlaceConverted(this, s, r);
}

// importAs 0 gives editable text, 1 outlines and 2 a bitmap. The mask test comes before the plain
// conversion because masked text needs a symbol of its own.
int32_t ImportActionText::ExecuteInline(ImportDocument* document)
{
    if (importAs == 2)
        return ImportActionBitmap::ExecuteInline(document);
    if (MaskApplies())
        return ExecuteMaskedText(document);
    QRI::Handle frame = GetTargetFrame();
    QRI::Matrix m = Identity();
    if (parent)
        parent->GetAncestorMatrix(&m);
    QRI::Handle item = 0;
    bool outlines = false;
    int32_t result = ConvertTextLayer(layer, &item, frame, importAs == 0, m, &outlines);
    if (result != 0)
        return result;
    TopLevelPlacement(this, importAs == 0 ? ElementKind::Text : ElementKind::Shape, item);
    return 0;
}

int32_t ImportActionText::ExecuteAsMovieClip(ImportDocument* document)
{
    if (importAs == 2)
        return ImportActionBitmap::ExecuteAsMovieClip(document);
    if (importAs == 1) {
        ImportDocument probe;
        bool styles = layer->MakeEffectsDocument(&probe);
        probe.Close();
        // Outlines need the text engine's converter.
        TextLayerConverter* converter = layer->Document() ? layer->Document()->GetTextLayerConverter() : nullptr;
        int64_t index = -1;
        GXLGetLayerTextDocumentIndex(layer->Layer(), &index);
        bool canOutline = converter && converter->CanConvertToOutlines(index);
        // The warning appears only when outlines are impossible, which includes having no
        // converter; a layer with effects takes the bitmap route below silently.
        if (!canOutline) {
            std::u16string warning = LoadString(108);
            Host().utils->ShowMessage(warning.c_str());
        }
        if (styles || !canOutline) {
            // In Render, importAs 1 means the composite of the document up to this layer, whereas
            // for text it means outlines. The value 0 selects the layer's own pixels and its
            // effects, and 1 is put back afterwards.
            importAs = 0;
            int32_t r = ImportActionBitmap::ExecuteAsMovieClip(document);
            importAs = 1;
            return r;
        }
        if (MaskApplies())
            return ExecuteMaskedText(document);
    }
    QRI::Handle s = 0;
    Host().library->NewSymbol(&s, name.c_str(), 0, LibraryFolderFor(document));
    QRI::Handle frame = SymbolFrame(s);
    QRI::Bounds bounds;
    layer->GetTextLayerBounds(&bounds, importAs == 0);
    QRI::Matrix r;
    ApplyRegistration(bounds, &r);
    QRI::Handle item = 0;
    bool outlines = false;
    if (int32_t result = ConvertTextLayer(layer, &item, frame, importAs == 0, r, &outlines))
        return result;
    // The same registration positioned the text inside the symbol and now positions the instance.
    return PlaceConverted(this, s, r);
}

// ------------------------------------------------------------ merged bitmaps

int32_t ImportActionFlatBitmap::RenderMerged(ImportDocument* document, QRI::Handle* bitmap, QRI::Handle folder)
{
    // Running the members draws nothing itself: they make their layers visible, and the composite
    // taken afterwards picks them up. Their results are not looked at.
    auto runMembers = [&]() {
        for (ImportAction* c : children)
            if (c->enabled)
                c->Execute(document);
    };
    document->HideAll();
    runMembers();
    int32_t r = 0;
    if (importAs == 1) {
        PixelTransfer t(document->GetComposite(), false);
        r = t.TransferToBitmap(bitmap, folder);
        if (r == 0)
            kept = t.GetBoundsRecord();
    } else {
        // Two passes are needed. The first shows the members alone to get their coverage; the
        // second also shows the layers up to the first member, so the colours include what lies
        // beneath, and the coverage then cuts the picture to the members' area. On success kept
        // holds the bounds that Execute uses for placement.
        TransparencyMask coverage;
        {
            GXLHandle composite = document->GetComposite();
            r = coverage.Read(composite.Get());
        }
        if (r != 0)
            return r;
        document->HideAll();
        ImportLayer* first = nullptr;
        for (ImportAction* c : children)
            if (c->GetLayer()) {
                first = c->GetLayer();
                break;
            }
        if (first)
            document->ShowUpTo(first);
        runMembers();
        PixelTransfer t(document->GetComposite(), &coverage, false);
        r = t.TransferToBitmap(bitmap, folder);
        if (r == 0)
            kept = t.GetBoundsRecord();
    }
    if (r != 0)
        return r;
    Host().bitmap->SetName(*bitmap, name.c_str());
    SetBitmapCompression(*bitmap);
    return 0;
}

int32_t ImportActionFlatBitmap::Execute(ImportDocument* document)
{
    if (!enabled)
        return 0;
    QRI::Handle bitmap = 0;
    if (!asMovieClip) {
        if (int32_t r = RenderMerged(document, &bitmap, LibraryFolderFor(document)))
            return r;
        QRI::Handle frame = GetTargetFrame();
        if (!frame)
            return 0;
        QRI::Handle placed = 0;
        Host().bitmap->Place(&placed, bitmap, frame);
        QRI::Matrix m = Identity();
        // The transfer crops the bitmap, so its top left corner on the canvas has to be given back
        // as a translation.
        Math()->SetTranslation(&m, QRI::Point{kept.left, kept.top});
        if (parent) {
            QRI::Matrix a;
            parent->GetAncestorMatrix(&a);
            m = Compose(a, m);
        }
        Host().bitmap->SetPlacedMatrix(placed, &m);
        TopLevelPlacement(this, ElementKind::PlacedBitmap, placed);
        return 0;
    }
    if (int32_t r = RenderMerged(document, &bitmap, AssetsFolderFor(document)))
        return r;
    QRI::Handle s = 0;
    Host().library->NewSymbol(&s, name.c_str(), 0, LibraryFolderFor(document));
    QRI::Handle placed = 0;
    Host().bitmap->Place(&placed, bitmap, SymbolFrame(s));
    QRI::Matrix r;
    ApplyRegistration(Box(kept), &r);
    Host().bitmap->SetPlacedMatrix(placed, &r);
    if (parent) {
        QRI::Matrix a;
        parent->GetAncestorMatrix(&a);
        // The inversion below turns this into the inverse registration followed by the ancestor
        // matrix, the same order a group uses for its instance.
        r = Compose(Inverse(a), r);
    }
    QRI::Matrix t = Identity();
    Math()->SetTranslation(&t, QRI::Point{kept.left, kept.top});
    r = Inverse(r);
    t = Compose(r, t);
    QRI::Handle instance = 0;
    PlaceInstance(s, t, &instance);
    if (instance)
        TopLevelPlacement(this, ElementKind::Instance, instance);
    return 0;
}

// Makes its layer visible in the layer's own document, then lets enabled children do the same. It
// creates no library item, and the visibility it leaves behind is what RenderMerged composites.
int32_t ImportActionFlatLayer::Execute(ImportDocument* document)
{
    if (!enabled)
        return 0;
    if (ImportLayer* l = GetLayer())
        l->Document()->ShowFrom(l, true);
    for (ImportAction* c : children)
        if (c->enabled)
            c->Execute(document);
    return 0;
}

} // namespace PixmoorReader
