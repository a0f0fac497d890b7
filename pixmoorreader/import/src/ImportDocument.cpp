/*
 * Loads an image through GXL and presents its layers, layer comps, bounds and colours to the
 * importer. Open only loads the image; ReadLayers then builds the layer tree, and AdoptImage does
 * both steps for an image that already exists. The all_ list owns the layers and holds children
 * before their group, while top_ and children_ merely point into it. The Show and Hide methods
 * change visibility in the image itself, so a composite taken afterwards shows the selected
 * layers.
 */
#include "PixmoorReader/ImportDocument.h"

#include "PixmoorReader/HostModules.h"
#include "PixmoorReader/ImportOptions.h"
#include "PixmoorReader/PixelTransfer.h"
#include "PixmoorReader/StringTable.h"
#include "TextLayerConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PixmoorReader {

namespace {

std::u16string StringText(GXLString s)
{
    int64_t count = 0;
    if (!s || GXLGetStringUTF16Count(s, &count) != 0 || count <= 0)
        return {};
    // One unit longer than the text, as room for the terminator that resize cuts off again.
    std::u16string out(static_cast<size_t>(count) + 1, u'\0');
    if (GXLGetStringUTF16(s, out.data(), count + 1) != 0)
        return {};
    out.resize(static_cast<size_t>(count));
    return out;
}

// A missing dictionary gives an empty handle instead of the exception that GetDictDict would
// raise, because many layers lack these settings.
GXLHandle DictOf(GXLDict dict, const char* key)
{
    GXLHandle h;
    if (!dict || GXLGetDictDict(dict, key, h.Out()) != 0)
        h.Reset();
    return h;
}

struct BlendName {
    const char* mode;
    int32_t code;
};
// The codes match the positions in HostBlendModeName, so both tables have to change together;
// "linearDodge" has code 9, which is "Add" there.
const BlendName kBlendCodes[] = {
    {"normal", 1},      {"darken", 2},     {"multiply", 3},    {"colorBurn", 4},   {"blendSubtraction", 5},
    {"lighten", 6},     {"screen", 7},     {"colorDodge", 8},  {"linearDodge", 9}, {"overlay", 10},
    {"softLight", 11},  {"hardLight", 12}, {"difference", 13}, {"exclusion", 14},  {"hue", 15},
    {"saturation", 16}, {"color", 17},     {"luminosity", 18},
};

} // namespace

// ------------------------------------------------------------ layers

ImportLayer::~ImportLayer() { Release(); }

// Lets go of the dictionaries before the layer they came from. A second call does nothing more, as
// the handles are empty by then.
void ImportLayer::Release()
{
    effects_.Reset();
    pristine_.Reset();
    settings_.Reset();
    attributes_.Reset();
    layer_.Reset();
}

// Takes over the caller's reference to the layer. A layer whose visibility cannot be read counts
// as visible, and a hidden one is imported only if the option for hidden layers is on.
bool ImportLayer::Init(GXLLayer layer, ImportDocument* document)
{
    layer_.Take(layer);
    document_ = document;
    uint8_t v = 1;
    if (GXLGetLayerVisibility(layer, &v) != 0)
        v = 1;
    visible_ = v != 0;
    imported_ = visible_ || GetImportHiddenLayers();
    Refresh();
    int64_t index = -1;
    text_ = GXLGetLayerTextDocumentIndex(layer, &index) == 0 && index != -1;
    effects_ = CreateDict(nullptr);
    return true;
}

void ImportLayer::Refresh()
{
    attributes_.Reset();
    settings_.Reset();
    pristine_.Reset();
    if (GXLGetLayerAttributes(layer_.Get(), attributes_.Out()) != 0)
        attributes_.Reset();
    settings_ = DictOf(attributes_.Get(), "layerSettings");
    // Fetched with a call of its own rather than shared with attributes_, which the setters below
    // modify.
    if (GXLGetLayerAttributes(layer_.Get(), pristine_.Out()) != 0)
        pristine_.Reset();
}

void ImportLayer::AddChild(ImportLayer* child)
{
    child->parent_ = this;
    if (!imported_)
        child->imported_ = false;
    // No ownership passes here; the document's all_ list deletes the child.
    children_.push_back(child);
}

int32_t ImportLayer::GetName(std::u16string* out) const
{
    if (!attributes_)
        return -1;
    GXLHandle s;
    std::u16string name;
    if (GXLGetDictString(attributes_.Get(), "name", s.Out()) == 0)
        name = StringText(s.Get());
    if (name.empty()) {
        // A layer without a name gets its position in the document's list, for example "Layer 3".
        std::string n = "Layer " + std::to_string(document_ ? document_->IndexOf(this) : 0);
        name.assign(n.begin(), n.end());
    }
    *out = name;
    return 0;
}

bool ImportLayer::IsGroup() const
{
    uint8_t group = 0, open = 0;
    return GXLIsLayerSet(layer_.Get(), &group, &open) == 0 && group != 0;
}

bool ImportLayer::IsOpenGroup() const
{
    uint8_t group = 0, open = 0;
    return GXLIsLayerSet(layer_.Get(), &group, &open) == 0 && group != 0 && open != 0;
}

bool ImportLayer::IsEmpty() const
{
    // A group never counts as empty, even without children. For other layers a composite that
    // cannot be read is treated like one without pixels.
    if (IsGroup())
        return false;
    GXLHandle px;
    if (GXLGetLayerComposite(layer_.Get(), 0, px.Out()) != 0 || !px)
        return true;
    GXLRect r{0, 0, 0, 0};
    return GXLGetPixelsBounds(px.Get(), &r) != 0 || IsEmptyRect(r);
}

bool ImportLayer::HasVectorMask() const
{
    GXLHandle mask = DictOf(settings_.Get(), "vectorMask");
    if (!mask)
        return false;
    uint8_t enabled = 1;
    // A mask without a readable flag counts as switched on.
    if (GXLGetDictBool(mask.Get(), "enabled", &enabled) != 0)
        return true;
    return enabled != 0;
}

bool ImportLayer::DisableVectorMask()
{
    if (!HasVectorMask())
        return false;
    GXLHandle mask = DictOf(settings_.Get(), "vectorMask");
    GXLPutDictBool(mask.Get(), "enabled", 0);
    // The changed mask is put back into the settings, and WriteBack then carries these into the
    // attributes and the attributes into the layer. Leaving out a level would keep the change from
    // reaching the image.
    GXLPutDictDict(settings_.Get(), "vectorMask", mask.Get());
    WriteBack();
    return true;
}

void ImportLayer::WriteBack()
{
    if (!attributes_ || !settings_)
        return;
    GXLPutDictDict(attributes_.Get(), "layerSettings", settings_.Get());
    GXLSetLayerAttributes(layer_.Get(), attributes_.Get());
}

bool ImportLayer::IsClipped() const
{
    uint8_t clipped = 0;
    return GXLIsLayerClipped(layer_.Get(), &clipped) == 0 && clipped != 0;
}

bool ImportLayer::HasEffects() const
{
    uint8_t has = 0;
    return settings_ && GXLDictHasKey(settings_.Get(), "layerEffects", &has) == 0 && has != 0;
}

GXLHandle ImportLayer::BlendOptions() const { return DictOf(settings_.Get(), "blendOptions"); }

// No options or no readable mode gives 1, the code for normal. A mode that is not in the table
// gives 0, so callers can tell the two cases apart.
int32_t ImportLayer::GetBlendCode() const
{
    GXLHandle options = BlendOptions();
    if (!options)
        return 1;
    GXLHandle type, value;
    if (GXLGetDictEnum(options.Get(), "mode", type.Out(), value.Out()) != 0 || !value)
        return 1;
    GXLUTF8String text(value.Get());
    const char* mode = text.Text();
    for (const auto& b : kBlendCodes)
        if (std::strcmp(b.mode, mode) == 0)
            return b.code;
    return 0;
}

int32_t ImportLayer::GetOpacity() const
{
    GXLHandle options = BlendOptions();
    int64_t v = 100;
    if (!options || GXLGetDictInt(options.Get(), "opacity", &v) != 0)
        return 100;
    return static_cast<int32_t>(v);
}

void ImportLayer::SetOpacity(int32_t value)
{
    GXLHandle options = BlendOptions();
    if (!options)
        return;
    // The value is a percentage, in line with the 100 that GetOpacity returns by default.
    GXLPutDictUnitReal(options.Get(), "opacity", value, "percentUnit");
    GXLPutDictDict(settings_.Get(), "blendOptions", options.Get());
    WriteBack();
}

int32_t ImportLayer::GetFillOpacity() const
{
    GXLHandle options = BlendOptions();
    int64_t v = 100;
    if (!options || GXLGetDictInt(options.Get(), "fillOpacity", &v) != 0)
        return 100;
    return static_cast<int32_t>(v);
}

void ImportLayer::SetFillOpacity(int32_t value)
{
    GXLHandle options = BlendOptions();
    if (!options)
        return;
    GXLPutDictUnitReal(options.Get(), "fillOpacity", value, "percentUnit");
    GXLPutDictDict(settings_.Get(), "blendOptions", options.Get());
    WriteBack();
}

// Asks the image for the present visibility instead of using visible_, so earlier Show and Hide
// calls influence the answer.
bool ImportLayer::IsImportable() const
{
    uint8_t v = 0;
    if (GXLGetLayerVisibility(layer_.Get(), &v) != 0)
        v = 0;
    return v != 0 || GetImportHiddenLayers();
}

bool ImportLayer::HasImportableContent() const
{
    // A layer without children, even an empty group, counts as content. A group with children
    // needs at least one importable child that passes the same test.
    if (children_.empty())
        return true;
    for (ImportLayer* c : children_)
        if (c->IsImportable() && c->HasImportableContent())
            return true;
    return false;
}

void ImportLayer::SetVisibility(bool visible, bool force)
{
    // Without force, a layer that is not to be imported stays hidden even when it is asked to
    // show.
    if (!imported_ && !force)
        visible = false;
    GXLSetLayerVisibility(layer_.Get(), visible ? 1 : 0);
}

GXLHandle ImportLayer::GetThumbnail(int64_t width, int64_t height)
{
    GXLHandle thumb;
    // The visibility remains as ShowOnly leaves it. A caller that needs the earlier one has to
    // save it with GetState and restore it with SetState.
    document_->ShowOnly(this);
    GXLHandle composite = document_->GetComposite();
    if (!composite)
        return thumb;
    if (GXLGetPixelsThumbnail(composite.Get(), width, height, 2, thumb.Out()) != 0)
        thumb.Reset();
    return thumb;
}

void ImportLayer::GetBounds(QRI::Bounds* out)
{
    *out = QRI::Bounds{};
    if (IsGroup()) {
        bool first = true;
        for (ImportLayer* c : children_) {
            QRI::Bounds b;
            c->GetBounds(&b);
            // The first child sets the union, since starting from the zero rectangle would add the
            // origin to it.
            if (first) {
                *out = b;
                first = false;
                continue;
            }
            out->left = std::min(out->left, b.left);
            out->top = std::min(out->top, b.top);
            out->right = std::max(out->right, b.right);
            out->bottom = std::max(out->bottom, b.bottom);
        }
        return;
    }
    if (HasVectorMask()) {
        GXLRect r;
        // GXLRect lists top before left and QRI::Bounds left before top, so the conversion goes by
        // field. A nonzero flag skips it, and the composite below decides.
        if (GetVectorMaskBounds(&r) == 0) {
            *out = QRI::Bounds{ToTwips(double(r.left)), ToTwips(double(r.top)), ToTwips(double(r.right)),
                               ToTwips(double(r.bottom))};
            return;
        }
    }
    GXLHandle composite;
    if (GXLGetLayerComposite(layer_.Get(), 0, composite.Out()) != 0 || !composite)
        return;
    // From here on the transfer object owns the composite.
    PixelTransfer t(std::move(composite), false);
    *out = t.GetBoundsRecord();
}

// Gives the part of the mask that can matter: the path's bounds, cut to the pixels that are not
// transparent and to the image. The return value is the flag from GetPathBounds, and GetBounds
// uses the rectangle only when it is 0.
uint8_t ImportLayer::GetVectorMaskBounds(GXLRect* out)
{
    GXLHandle path = GetLayerVectorMask(layer_.Get());
    double top = 0, left = 0, bottom = 0, right = 0;
    uint8_t flag = GetPathBounds(path.Get(), &top, &left, &bottom, &right);
    // Rounds outwards so that partly covered pixels are kept: 10.2 to 19.6 becomes 10 to 20.
    GXLRect r{int64_t(std::floor(top)), int64_t(std::floor(left)), int64_t(std::ceil(bottom)),
              int64_t(std::ceil(right))};
    GXLHandle composite;
    if (GXLGetLayerComposite(layer_.Get(), 0, composite.Out()) == 0 && composite) {
        int32_t index = GetPixelsTransparencyIndex(composite.Get());
        // Without a transparency channel there is nothing to narrow by, and the path's bounds
        // stay.
        if (index >= 0)
            r = Intersect(r, GetPixelsMinimalBounds(composite.Get(), index));
    }
    GXLRect image;
    if (document_ && GXLGetImageBounds(document_->Image(), &image) == 0)
        r = Intersect(r, image);
    *out = r;
    return flag;
}

void ImportLayer::GetTextLayerBounds(QRI::Bounds* out, bool editable)
{
    // The bounds of editable text come from the converter; without one the
    // layer's own bounds hold.
    TextLayerConverter* converter = editable && text_ && document_ ? document_->GetTextLayerConverter() : nullptr;
    if (!converter) {
        GetBounds(out);
        return;
    }
    int64_t index = -1;
    GXLGetLayerTextDocumentIndex(layer_.Get(), &index);
    QRI::Bounds text;
    converter->GetTextBounds(index, &text);
    QRI::Matrix m;
    // The converter measures in the text's own coordinates, so the result still has to be mapped
    // into the document. The layer's position serves if there is no text transform.
    if (!GetTextTransformMatrix(&m))
        GetPositionMatrix(&m);
    Host().math->MapBounds(&m, &text, out);
}

void ImportLayer::GetPositionMatrix(QRI::Matrix* out)
{
    GXLHandle composite;
    if (GXLGetLayerComposite(layer_.Get(), 0, composite.Out()) != 0 || !composite) {
        Host().math->SetIdentity(out);
        return;
    }
    PixelTransfer t(std::move(composite), false);
    t.GetPositionMatrix(out);
}

bool ImportLayer::GetTextTransformMatrix(QRI::Matrix* out) const
{
    GXLHandle type;
    if (GXLGetLayerTypeAttributes(layer_.Get(), type.Out()) != 0 || !type)
        return false;
    GXLHandle t = DictOf(type.Get(), "transform");
    if (!t)
        return false;
    // Starts as the identity, which covers entries that the dictionary does not have.
    double v[6] = {1, 0, 0, 1, 0, 0};
    const char* keys[6] = {"xx", "xy", "yx", "yy", "tx", "ty"};
    for (int i = 0; i < 6; ++i)
        GXLGetDictReal(t.Get(), keys[i], &v[i]);
    QRI::QRIMathModule* m = Host().math;
    // The four scale and skew values become fixed point numbers, while the offsets are converted
    // to twips.
    m->Build(out, m->ToFixed(v[0]), m->ToFixed(v[1]), m->ToFixed(v[2]), m->ToFixed(v[3]), ToTwips(v[4]), ToTwips(v[5]));
    return true;
}

// Renders the layer's effects into a new image and hands it to the given document. That document
// must not have an image yet, because AdoptImage refuses a second one.
bool ImportLayer::MakeEffectsDocument(ImportDocument* effects)
{
    GXLImage image = nullptr;
    uint8_t made = 0;
    if (GXLCreateLayerFXImage(layer_.Get(), &image, &made) != 0 || !made || !image) {
        if (image)
            GXLRelease(image);
        return false;
    }
    return effects->AdoptImage(image);
}

int32_t ImportLayerComp::GetName(std::u16string* out) const
{
    if (!attributes)
        return -1;
    GXLHandle s;
    out->clear();
    if (GXLGetDictString(attributes.Get(), "name", s.Out()) == 0)
        *out = StringText(s.Get());
    // A comp without a readable name still succeeds and leaves the text empty; only missing
    // attributes give -1.
    return 0;
}

// ------------------------------------------------------------ document

ImportDocument::ImportDocument() = default;

ImportDocument::~ImportDocument() { Close(); }

bool ImportDocument::Open(const std::u16string& path)
{
    path_ = path;
    GXLHandle s;
    if (GXLCreateStringUTF16(s.Out(), path.data(), static_cast<int64_t>(path.size())) != 0 || !s)
        return false;
    GXLHandle image;
    if (GXLCreateImageFromFile(image.Out(), s.Get()) != 0 || !image)
        return false;
    // The image is stored only after loading has worked. path_ is set before that and keeps the
    // new path even on failure.
    image_ = std::move(image);
    return true;
}

bool ImportDocument::ReadChildren(ImportLayer* group)
{
    if (!group->IsGroup())
        return true;
    int64_t count = 0;
    if (GXLGetLayerChildCount(group->Layer(), &count) != 0)
        return false;
    for (int64_t i = 0; i < count; ++i) {
        GXLLayer child = nullptr;
        if (GXLGetLayerChild(group->Layer(), i, &child) != 0)
            return false;
        auto holder = std::make_unique<ImportLayer>();
        holder->Init(child, this);
        // Descends before the layer itself is entered, which puts children ahead of their group in
        // all_. ShowUpTo depends on this order.
        bool ok = ReadChildren(holder.get());
        // The layer goes into all_ while the holder still owns it, so it has an owner if either
        // step throws. It is entered even when its subtree could not be read, so that Close
        // deletes what was built.
        all_.push_back(holder.get());
        group->AddChild(holder.release());
        if (!ok)
            return false;
    }
    return true;
}

bool ImportDocument::ReadLayers()
{
    int64_t count = 0;
    if (!image_ || GXLGetImageTopLayerCount(image_.Get(), &count) != 0)
        return false;
    for (int64_t i = 0; i < count; ++i) {
        GXLLayer l = nullptr;
        if (GXLGetImageTopLayer(image_.Get(), i, &l) != 0)
            return false;
        auto holder = std::make_unique<ImportLayer>();
        holder->Init(l, this);
        bool ok = ReadChildren(holder.get());
        // Room is made beforehand, so that the last push_back cannot throw and leave a layer in
        // all_ that is missing from top_.
        top_.reserve(top_.size() + 1);
        all_.push_back(holder.get());
        top_.push_back(holder.release());
        if (!ok)
            return false;
    }
    int64_t comps = 0;
    // Comps are optional: if they cannot be counted or one cannot be fetched, the layers still
    // make the call a success.
    if (GXLGetImageLayerCompCount(image_.Get(), &comps) == 0) {
        for (int64_t i = 0; i < comps; ++i) {
            auto comp = std::make_unique<ImportLayerComp>();
            if (GXLGetImageLayerComp(image_.Get(), i, comp->comp.Out()) != 0)
                break;
            if (GXLGetLayerCompAttributes(comp->comp.Get(), comp->attributes.Out()) != 0)
                comp->attributes.Reset();
            comps_.push_back(comp.release());
        }
    }
    return true;
}

// Takes over the reference to the image and reads its layers. The result of ReadLayers is not
// passed on, so true says only that the image was accepted.
bool ImportDocument::AdoptImage(GXLImage image)
{
    if (image_ || !image)
        return false;
    image_.Take(image);
    ReadLayers();
    return true;
}

void ImportDocument::GetSize(int32_t* width, int32_t* height)
{
    GXLRect r{0, 0, 0, 0};
    if (image_)
        GXLGetImageBounds(image_.Get(), &r);
    *width = ToTwips(double(r.right - r.left));
    *height = ToTwips(double(r.bottom - r.top));
}

// Returns the size of the list for an unknown layer. ClippingBase tests for this, and in ShowFrom
// the loop then has nothing to visit.
size_t ImportDocument::IndexOf(const ImportLayer* layer) const
{
    for (size_t i = 0; i < all_.size(); ++i)
        if (all_[i] == layer)
            return i;
    return all_.size();
}

std::u16string ImportDocument::GetBaseName(size_t capacity) const
{
    size_t cut = path_.find_last_of(u"/\\");
    // The extension stays: "art/logo.psd" gives "logo.psd".
    std::u16string base = cut == std::u16string::npos ? path_ : path_.substr(cut + 1);
    return Truncated(base, capacity);
}

QRI::Handle ImportDocument::GetLibraryFolder()
{
    if (!libraryFolder_) {
        // The name is checked against folder 0, which is also where the folder is created. The
        // handle is kept, so later calls return the same folder.
        std::u16string name = MakeAssetsFolderName(GetBaseName(512), 540);
        QRI::Handle folder = 0;
        if (Host().library->NewFolder(&folder, name.c_str(), 0) == 0)
            libraryFolder_ = folder;
    }
    return libraryFolder_;
}

QRI::Handle ImportDocument::GetAssetsFolder()
{
    if (!assetsFolder_) {
        std::u16string name = LoadAssetsFolderName(50);
        QRI::Handle folder = 0;
        if (Host().library->NewFolder(&folder, name.c_str(), GetLibraryFolder()) == 0)
            assetsFolder_ = folder;
    }
    return assetsFolder_;
}

GXLHandle ImportDocument::GetComposite()
{
    GXLHandle px;
    if (!image_ || GXLGetImageComposite(image_.Get(), px.Out()) != 0)
        px.Reset();
    return px;
}

GXLHandle ImportDocument::GetState()
{
    GXLHandle s;
    if (!image_ || GXLGetImageState(image_.Get(), s.Out()) != 0)
        s.Reset();
    return s;
}

bool ImportDocument::SetState(GXLImageState state) { return image_ && GXLSetImageState(image_.Get(), state) == 0; }

// Counts from one, so index 0 is returned as 1. The result 0 means that no comp is applied or that
// the query failed.
int64_t ImportDocument::GetAppliedCompNumber()
{
    int64_t index = -1;
    uint8_t applied = 0;
    if (!image_ || GXLGetImageAppliedLayerCompIndex(image_.Get(), &index, &applied) != 0 || !applied)
        return 0;
    return index + 1;
}

bool ImportDocument::ApplyComp(GXLLayerComp comp) { return image_ && GXLApplyLayerComp(image_.Get(), comp) == 0; }

// Layers keep copies of their attributes, which can be out of date once a comp or a state has been
// applied to the image.
void ImportDocument::RefreshLayers()
{
    for (ImportLayer* l : all_)
        l->Refresh();
}

// A layer inside a hidden group does not appear in the composite, so the groups around it are
// switched on too.
void ImportDocument::ShowWithAncestors(ImportLayer* layer, bool force)
{
    for (ImportLayer* l = layer; l; l = l->Parent())
        l->SetVisibility(true, force);
}

// Shows the layers up to and including the given one and hides those after it, except the ones
// without pixels. For a list a, b, c, d and the layer b, a and b are shown while c and d are
// hidden.
void ImportDocument::ShowUpTo(ImportLayer* layer)
{
    bool after = false;
    for (ImportLayer* l : all_) {
        if (l->IsEmpty())
            l->SetVisibility(true, false);
        else
            l->SetVisibility(!after, false);
        if (l == layer)
            after = true;
    }
    // The groups around the layer stand after it in all_, so the loop has just hidden them; they
    // have to be shown again.
    ShowWithAncestors(layer, false);
}

void ImportDocument::ShowOnly(ImportLayer* layer)
{
    HideAll();
    ShowWithAncestors(layer, true);
    // A clipped layer is drawn only where its base has pixels, so the base must be visible too.
    // Both are forced, which also works for layers that are not imported.
    if (layer->IsClipped())
        if (ImportLayer* base = ClippingBase(layer))
            ShowWithAncestors(base, true);
}

void ImportDocument::HideAll()
{
    for (ImportLayer* l : all_)
        l->SetVisibility(false, false);
}

// Shows the layer and, of those after it, only the ones without pixels. It hides nothing, so what
// was visible before stays visible.
void ImportDocument::ShowFrom(ImportLayer* layer, bool force)
{
    ShowWithAncestors(layer, force);
    size_t i = IndexOf(layer);
    for (size_t k = i + 1; k < all_.size(); ++k)
        if (all_[k]->IsEmpty())
            ShowWithAncestors(all_[k], false);
}

ImportLayer* ImportDocument::ClippingBase(const ImportLayer* layer) const
{
    size_t i = IndexOf(layer);
    if (i == 0 || i >= all_.size())
        return nullptr;
    // Goes back from the preceding layer to the first one that is not clipped itself; from index 3
    // it tests 2, 1 and 0.
    for (size_t k = i; k-- > 0;)
        if (!all_[k]->IsClipped())
            return all_[k];
    return nullptr;
}

int32_t ImportDocument::ImportFlattened(QRI::Handle bitmap)
{
    GXLHandle composite = GetComposite();
    if (!composite)
        return 2;
    PixelTransfer t(std::move(composite), true);
    // The transfer takes the address of a handle, so it gets a local copy and the caller's
    // variable is not touched.
    QRI::Handle target = bitmap;
    return t.TransferToBitmap(&target, 0);
}

int32_t ImportDocument::ImportCompositeAsBitmap()
{
    GXLHandle composite = GetComposite();
    if (!composite)
        return 2;
    PixelTransfer t(std::move(composite), false);
    QRI::Handle bitmap = 0;
    int32_t r = t.TransferToBitmap(&bitmap, 0);
    if (r != 0)
        return r;
    // Set only once the transfer has worked, so the bitmap exists and remembers the file it came
    // from.
    Host().bitmap->SetPath(bitmap, path_.c_str());
    QRI::Handle placed = 0;
    Host().bitmap->Place(&placed, bitmap, CurrentImportInfo().compositeFrame);
    return 0;
}

void ImportDocument::Close()
{
    // Each layer is deleted once, through all_; top_ points at the same objects and is only
    // cleared.
    for (ImportLayer* l : all_)
        delete l;
    all_.clear();
    top_.clear();
    for (ImportLayerComp* c : comps_)
        delete c;
    comps_.clear();
    converter_.reset();
    // Released after the layers and the converter, which work on this image. The folder handles
    // are cleared as well, so a document opened later creates its own.
    image_.Reset();
    libraryFolder_ = 0;
    assetsFolder_ = 0;
}

// ------------------------------------------------------------ colours

bool ImportDocument::ColourToRgb(GXLDict colour, uint8_t out[3])
{
    // Leaves the conversion to the library: a solid layer in the wanted colour is added to the
    // image, one pixel of its composite is read as 8-bit RGB, and the layer is removed again. The
    // image is therefore changed for the duration of the call. out is written only on success.
    if (!image_ || !colour)
        return false;
    int64_t n = 0;
    if (GXLGetImageLayerCount(image_.Get(), &n) != 0)
        return false;
    GXLHandle solid, adjustment, description;
    // The dictionaries are nested: the colour sits in the solid layer, that in the adjustment, and
    // that in the description under "using". The first failing step ends the chain before any
    // layer has been created.
    if (GXLCreateDict(solid.Out(), "solidColorLayer") != 0 || GXLPutDictDict(solid.Get(), "color", colour) != 0 ||
        GXLCreateDict(adjustment.Out(), "adjustmentLayer") != 0 ||
        GXLPutDictDict(adjustment.Get(), "type", solid.Get()) != 0 ||
        GXLPutDictBool(adjustment.Get(), "group", 0) != 0 || GXLPutDictBool(adjustment.Get(), "fillNeutral", 1) != 0 ||
        GXLCreateDict(description.Out(), nullptr) != 0 ||
        GXLPutDictDict(description.Get(), "using", adjustment.Get()) != 0)
        return false;
    GXLHandle layer;
    if (GXLCreateLayer(layer.Out(), description.Get(), image_.Get(), n) != 0)
        return false;
    bool ok = false;
    {
        // Declared in a block of its own, so the composite is released before its layer is
        // removed.
        GXLHandle px;
        if (GXLGetLayerComposite(layer.Get(), 0, px.Out()) == 0 && px && EnsureRgb8(px.Get()) == 0) {
            GXLRect b{0, 0, 0, 0};
            int32_t channels = 0;
            // Three channels are needed for RGB, and more than eight would not fit the arrays
            // below.
            if (GXLGetPixelsBounds(px.Get(), &b) == 0 && !IsEmptyRect(b) &&
                GXLGetPixelsChannelCount(px.Get(), &channels) == 0 && channels >= 3 && channels <= 8) {
                uint8_t values[8] = {};
                void* planes[8];
                for (int c = 0; c < 8; ++c)
                    planes[c] = &values[c];
                // A rectangle of one pixel at the top left corner. Each plane then needs a single
                // byte, which is why the row size is 1.
                GXLRect one{b.top, b.left, b.top + 1, b.left + 1};
                if (GXLGetPixels(px.Get(), &one, 1, planes) == 0) {
                    out[0] = values[0];
                    out[1] = values[1];
                    out[2] = values[2];
                    ok = true;
                }
            }
        }
    }
    // Reached whether or not a pixel could be read. n was the layer count before the insertion, so
    // it is the index of the temporary layer.
    GXLRemoveImageLayer(image_.Get(), n, 1);
    return ok;
}

namespace {
// Returns -1 on failure, which matches none of the modes that the callers compare with.
int32_t CompositeMode(GXLImage image)
{
    GXLHandle space;
    int32_t mode = -1;
    if (!image || GXLGetImageCompositeColorSpace(image, space.Out()) != 0 ||
        GXLGetColorSpaceImageMode(space.Get(), &mode) != 0)
        return -1;
    return mode;
}
} // namespace

void ImportDocument::GreyToRgb(double grey, uint8_t out[3])
{
    // The library converts the grey only if the image itself has mode 1. In other modes, or if
    // that fails, the value is scaled directly.
    if (CompositeMode(image_.Get()) == 1) {
        GXLHandle d;
        if (GXLCreateDict(d.Out(), "grayscaleFloat") == 0 && GXLPutDictReal(d.Get(), "gray", grey) == 0 &&
            ColourToRgb(d.Get(), out))
            return;
    }
    // The fraction is dropped, so a grey of 0.5 gives 127.5 and is stored as 127.
    uint8_t v = static_cast<uint8_t>(std::clamp(grey, 0.0, 1.0) * 255.0);
    out[0] = out[1] = out[2] = v;
}

// There is no fallback calculation here, unlike for grey and CMYK. On false, out has not been
// written and the caller needs a colour of its own.
bool ImportDocument::LabToRgb(double luminance, double a, double b, uint8_t out[3])
{
    GXLHandle d;
    return GXLCreateDict(d.Out(), "labColor") == 0 && GXLPutDictReal(d.Get(), "luminance", luminance) == 0 &&
           GXLPutDictReal(d.Get(), "a", a) == 0 && GXLPutDictReal(d.Get(), "b", b) == 0 && ColourToRgb(d.Get(), out);
}

void ImportDocument::CmykToRgb(double c, double m, double y, double k, uint8_t out[3])
{
    if (CompositeMode(image_.Get()) == 4) {
        GXLHandle d;
        // The arguments run from 0 to 1, while the dictionary is given percentages.
        if (GXLCreateDict(d.Out(), "CMYKColorClass") == 0 && GXLPutDictReal(d.Get(), "cyan", c * 100) == 0 &&
            GXLPutDictReal(d.Get(), "magenta", m * 100) == 0 && GXLPutDictReal(d.Get(), "yellowColor", y * 100) == 0 &&
            GXLPutDictReal(d.Get(), "black", k * 100) == 0 && ColourToRgb(d.Get(), out))
            return;
    }
    auto channel = [k](double v) {
        // Black darkens what the ink leaves over: with v and k both 0.5 the ink sum is 0.5 * 0.5 +
        // 0.5 = 0.75, and (1 - 0.75) * 255 = 63.75 is stored as 63. The clamp comes before the
        // cast because a value outside the range of uint8_t has no defined result.
        double r = (1.0 - ((1.0 - k) * v + k)) * 255.0;
        return static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
    };
    out[0] = channel(c);
    out[1] = channel(m);
    out[2] = channel(y);
}

// ------------------------------------------------------------ folder names

std::u16string MakeAssetsFolderName(const std::u16string& documentName, size_t capacity)
{
    std::u16string name = Truncated(FormatString(LoadString(139), documentName), capacity);
    QRI::QRILibraryModule* library = Host().library;
    // The plain name is tested first, then numbered ones starting with 1. A name has to be free
    // among both items and folders. After the last round the final candidate is returned without a
    // test, which bounds the search.
    for (int64_t n = 1; n < 100000; ++n) {
        if (library->IsItemNameFree(0, name.c_str()) != 0 && library->IsFolderNameFree(0, name.c_str()) != 0)
            break;
        name = Truncated(FormatString(LoadString(140), documentName, n), capacity);
    }
    return name;
}

std::u16string LoadAssetsFolderName(size_t capacity) { return Truncated(LoadString(110), capacity); }

} // namespace PixmoorReader
