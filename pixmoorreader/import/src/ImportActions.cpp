/*
 * Builds a tree of import actions from a document's layers and holds the steps with which an
 * action puts its result into the host document. BuildActions chooses an action for each layer and
 * makes sibling names unique; Execute then walks the enabled children. PrepareRun has to come
 * before placing, because it fills the shared Run() state that GetTargetFrame and
 * TopLevelPlacement read. Actions are reference counted: a parent holds a reference to its
 * children, while a child points back without one.
 */
#include "PixmoorReader/ImportActions.h"

#include "PixmoorReader/HostModules.h"
#include "PixmoorReader/ImportOptions.h"
#include "PixmoorReader/StringTable.h"

#include <algorithm>

namespace PixmoorReader {

namespace {

// Number of merged bitmap names handed out since the last reset; it becomes the number in the next
// name.
int gMergedNames = 0;

// Folds A to Z only, so names that differ in the case of an accented letter still count as
// different.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// A slash is refused in names by MakeUniqueName, so "A/B" becomes "A_B".
std::u16string Slashless(std::u16string s)
{
    std::replace(s.begin(), s.end(), u'/', u'_');
    return s;
}

void InitFromLayer(ImportAction* a, ImportLayer* layer)
{
    std::u16string n;
    layer->GetName(&n);
    a->name = Slashless(n);
    a->expanded = layer->IsOpenGroup();
    a->enabled = layer->Imported();
}

} // namespace

// One state for the whole import, created on the first call and reset by PrepareRun.
ImportRun& Run()
{
    static ImportRun run;
    return run;
}

const char* HostBlendModeName(int32_t code)
{
    static const char* const kNames[] = {"Normal",   "Normal",     "Darken",    "Multiply",   "ColorBurn",
                                         "Subtract", "Lighten",    "Screen",    "ColorDodge", "Add",
                                         "Overlay",  "SoftLight",  "HardLight", "Difference", "Exclusion",
                                         "Hue",      "Saturation", "Color",     "Luminosity"};
    // The codes are those of ImportLayer::GetBlendCode and index the table directly: 5 gives
    // "Subtract", 9 gives "Add". Its 0 for an unknown mode falls back to "Normal" here.
    if (code < 2 || code > 18)
        return "Normal";
    return kNames[code];
}

// ------------------------------------------------------------ list

void ImportActionList::Append(ImportAction* action)
{
    action->AddRef();
    actions.push_back(action);
}

void ImportActionList::Release()
{
    // The list is emptied before anything is released, so code that runs while an action is
    // destroyed does not find half-released entries.
    std::vector<ImportAction*> held;
    held.swap(actions);
    for (ImportAction* a : held)
        a->Release();
}

// ------------------------------------------------------------ base

ImportAction::ImportAction()
{
    // The options are copied when the action is created; a later change of the options does not
    // reach actions that already exist.
    const ImportOptions& o = Options();
    registration = o.registration;
    compressionType = o.compressionType;
    quality = o.compressionQuality;
    usePublishQuality = o.usePublishQuality != 0;
}

ImportAction::~ImportAction()
{
    std::vector<ImportAction*> held;
    held.swap(children);
    for (ImportAction* c : held) {
        // Someone else may still hold the child, so its pointer to the dying parent is cleared
        // before the reference is dropped.
        c->parent = nullptr;
        c->Release();
    }
}

void ImportAction::Release()
{
    if (--refCount <= 0)
        delete this;
}

// Does not detach the child from an earlier parent. SetParent and InsertChild do that first.
void ImportAction::AddChild(ImportAction* child)
{
    child->AddRef();
    child->parent = this;
    children.push_back(child);
}

void ImportAction::RemoveChild(ImportAction* child)
{
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        return;
    children.erase(it);
    // The parent pointer is cleared before Release, since that call may delete the child.
    child->parent = nullptr;
    child->Release();
}

// Moves the action to the end of the new parent's children, or just detaches it when newParent is
// null. In the second case the final Release may delete this object, so a caller without its own
// reference must not use it afterwards.
void ImportAction::SetParent(ImportAction* newParent)
{
    if (parent == newParent)
        return;
    AddRef(); // held during the move
    if (parent)
        parent->RemoveChild(this);
    if (newParent)
        newParent->AddChild(this);
    Release();
}

void ImportAction::InsertChild(ImportAction* child, ImportAction* before)
{
    // Taken first, so that leaving the old parent cannot delete the child.
    child->AddRef();
    if (child->parent)
        child->parent->RemoveChild(child);
    // Looked up after the removal, because taking the child out of this same list would invalidate
    // the iterator. A null before means the front; one that is not found means the end.
    auto it = before ? std::find(children.begin(), children.end(), before) : children.begin();
    children.insert(it, child);
    child->parent = this;
}

bool ImportAction::SetInstanceName(const std::u16string& text)
{
    uint8_t valid = 0;
    // Without an instance module the name counts as invalid, and the earlier name stays.
    if (Host().instance)
        Host().instance->ValidateName(text.c_str(), &valid);
    if (valid)
        instanceName = text;
    return valid != 0;
}

// The search starts at the parent, so the action's own movie clip flag does not count.
bool ImportAction::HasMovieClipAncestor() const
{
    for (const ImportAction* a = parent; a; a = a->parent)
        if (a->asMovieClip)
            return true;
    return false;
}

int32_t ImportAction::Execute(ImportDocument* document)
{
    // The loop runs over a copy, so a child may change the list while it executes. The copy holds
    // plain pointers without references. The first nonzero result ends the walk and is handed up.
    for (ImportAction* c : std::vector<ImportAction*>(children))
        if (c->enabled)
            if (int32_t r = c->Execute(document))
                return r;
    return 0;
}

// ------------------------------------------------------------ shared steps

bool ImportAction::LayerVisibleForTarget() const
{
    // Once the dialog has been shown, the target is visible whatever the layer says. Otherwise the
    // action's own layer decides, then the parent's, and without either the answer is true.
    if (Run().dialogShown)
        return true;
    if (ImportLayer* l = GetLayer())
        return l->Visible();
    if (parent && parent->GetLayer())
        return parent->GetLayer()->Visible();
    return true;
}

// Finds the frame that will receive the action's result. Import type 0 creates a new host layer
// for each call; the other types put everything on the shared keyframe layer, one frame after
// another. Each call therefore changes the host document. A result of 0 means that no layer could
// be made.
QRI::Handle ImportAction::GetTargetFrame()
{
    HostModules& h = Host();
    QRI::Handle frame = 0;
    if (GetImportType() != 0) {
        if (!Run().firstKeyframeTaken) {
            // The new layer's existing frame 0 serves the first action. After that a keyframe goes
            // in at the current count, so with 2 frames present the next one gets index 2.
            h.frame->GetFrame(&frame, Run().keyframeLayer, 0);
            Run().firstKeyframeTaken = true;
        } else {
            int32_t count = 0;
            h.frame->GetFrameCount(&count, Run().keyframeLayer);
            h.frame->InsertKeyframe(&frame, Run().keyframeLayer, count, 1);
        }
        return frame;
    }
    // For a group this may create its timeline folder, and those of its own parents, on the way.
    QRI::Handle timeline = parent ? parent->GetHostTimeline() : 0;
    if (!timeline)
        timeline = CurrentImportInfo().timeline;
    QRI::Handle layer = 0;
    if (h.layer->NewLayer(&layer, LayerVisibleForTarget() ? 1 : 0, timeline, 1, -1) != 0)
        return 0;
    std::u16string n = GetName();
    h.layer->SetName(layer, n.c_str());
    h.frame->GetFrame(&frame, layer, 0);
    return frame;
}

void ImportAction::ApplyRegistration(const QRI::Bounds& b, QRI::Matrix* matrix) const
{
    Host().math->SetIdentity(matrix);
    if (registration < 0 || registration > 8)
        return;
    // The value counts through a 3 by 3 grid row by row. Registration 5 gives column 2 and row 1,
    // the right edge at middle height: bounds of 0 to 200 across and 0 to 100 down yield the point
    // (200, 50) and a translation of (-200, -50).
    int col = registration % 3, row = registration / 3;
    // The sum is formed in 64 bits, since two large coordinates could overflow 32.
    int32_t x = col == 0 ? b.left : col == 1 ? static_cast<int32_t>((int64_t(b.left) + b.right) / 2) : b.right;
    int32_t y = row == 0 ? b.top : row == 1 ? static_cast<int32_t>((int64_t(b.top) + b.bottom) / 2) : b.bottom;
    Host().math->SetTranslation(matrix, QRI::Point{-x, -y});
}

void ImportAction::GetAncestorMatrix(QRI::Matrix* out)
{
    QRI::Matrix m;
    // The chain ends at the nearest movie clip, which starts from the identity and contributes its
    // own matrix but nothing from above it.
    if (!asMovieClip && parent)
        parent->GetAncestorMatrix(&m);
    else
        Host().math->SetIdentity(&m);
    QRI::Matrix own = ownMatrix;
    Host().math->Compose(&m, &own, out);
}

int32_t ImportAction::PlaceInstance(QRI::Handle item, const QRI::Matrix& matrix, QRI::Handle* outInstance)
{
    HostModules& h = Host();
    QRI::Handle frame = GetTargetFrame();
    // No frame counts as success with nothing placed. *outInstance is not written then, so the
    // caller has to initialise it.
    if (!frame)
        return 0;
    QRI::Handle instance = 0;
    h.instance->NewInstance(&instance, frame, item);
    if (!instanceName.empty())
        h.instance->SetName(instance, instanceName.c_str());
    h.instance->SetMatrix(instance, &matrix);
    int32_t full = 100, alpha = GetOpacity(), zero = 0;
    h.instance->SetColourTransform(instance, &full, &full, &full, &alpha, &zero, &zero, &zero, &zero);
    int32_t blend = GetBlendMode();
    // Codes 0 and 1 stand for an unknown and the normal mode, and both leave the host's default in
    // place.
    if (blend > 1)
        h.graphics->SetBlendMode(&instance, HostBlendModeName(blend));
    h.instance->EndInstance(instance);
    if (outInstance)
        *outInstance = instance;
    return 0;
}

void ImportAction::SetBitmapCompression(QRI::Handle bitmap) const
{
    // Type 1 gives 0 with the publish quality and 2 with the action's own; any other type gives 1.
    int32_t kind = compressionType != 1 ? 1 : (usePublishQuality ? 0 : 2);
    Host().bitmap->SetCompression(bitmap, kind, quality);
}

QRI::Handle ImportAction::LibraryFolderFor(ImportDocument* document)
{
    QRI::Handle f = parent ? parent->GetLibraryFolder(document) : 0;
    // A parent that returns 0 is treated like a missing one, and the document's folder is used.
    return f ? f : document->GetLibraryFolder();
}

QRI::Handle ImportAction::AssetsFolderFor(ImportDocument* document)
{
    QRI::Handle f = parent ? parent->GetAssetsFolder(document) : 0;
    return f ? f : document->GetAssetsFolder();
}

// Replaces r with the inverse of (inverse ancestor matrix composed with r). Without a parent, r is
// simply inverted.
void ImportAction::ParentCorrection(QRI::Matrix* r)
{
    QRI::QRIMathModule* m = Host().math;
    if (parent) {
        // Compose and Invert read one matrix while writing another, so the results go through
        // separate variables before r is replaced.
        QRI::Matrix a, inv, out;
        parent->GetAncestorMatrix(&a);
        m->Invert(&a, &inv);
        m->Compose(&inv, r, &out);
        *r = out;
    }
    QRI::Matrix inv;
    m->Invert(r, &inv);
    *r = inv;
}

void PrepareRun(ImportDocument* document)
{
    HostModules& h = Host();
    ImportRun& run = Run();
    h.math->SetIdentity(&run.placement);
    run.keyframeLayer = 0;
    run.firstKeyframeTaken = false;
    // Unless the file's own coordinates are kept, the content is centred on the stage.
    if (!GetUsePSDCoords()) {
        bool any = false;
        QRI::Bounds u;
        for (ImportLayer* l : document->AllLayers()) {
            // A group is skipped because its children are counted themselves; layers that are not
            // imported or have no pixels must not shift the centre.
            if (l->IsGroup() || !l->Imported() || l->IsEmpty())
                continue;
            QRI::Bounds b;
            l->GetBounds(&b);
            if (!any) {
                // The first layer sets the union. Starting from a zero rectangle would pull the
                // origin into it.
                u = b;
                any = true;
            } else {
                u.left = std::min(u.left, b.left);
                u.top = std::min(u.top, b.top);
                u.right = std::max(u.right, b.right);
                u.bottom = std::max(u.bottom, b.bottom);
            }
        }
        QRI::Bounds stage;
        h.utils->GetStageRect(&stage);
        // With a stage from 0 to 1000 and content from 100 to 300, dx is 0 + (1000 - 200) / 2 -
        // 100 = 300, which moves the content to 400 to 600.
        int64_t dx = stage.left + (int64_t(stage.right - stage.left) - (u.right - u.left)) / 2 - u.left;
        int64_t dy = stage.top + (int64_t(stage.bottom - stage.top) - (u.bottom - u.top)) / 2 - u.top;
        h.math->SetTranslation(&run.placement, QRI::Point{static_cast<int32_t>(dx), static_cast<int32_t>(dy)});
    }
    if (GetImportType() == 1) {
        QRI::Handle layer = 0;
        h.layer->NewLayer(&layer, 1, CurrentImportInfo().timeline, 1, -1);
        const std::u16string& path = document->Path();
        size_t cut = path.find_last_of(u"/\\");
        // Keeps what follows the last slash of either kind, so "art/logo.psd" names the layer
        // "logo.psd".
        std::u16string name = Truncated(cut == std::u16string::npos ? path : path.substr(cut + 1), 257);
        h.layer->SetName(layer, name.c_str());
        run.keyframeLayer = layer;
        run.firstKeyframeTaken = false;
    }
}

void TopLevelPlacement(const ImportAction* action, ElementKind kind, QRI::Handle element)
{
    // Something inside a movie clip moves along with the clip, so applying the placement to it as
    // well would shift it twice.
    if (action->HasMovieClipAncestor())
        return;
    HostModules& h = Host();
    const QRI::Matrix& p = Run().placement;
    switch (kind) {
    case ElementKind::Instance: h.instance->SetMatrix(element, &p); break;
    case ElementKind::PlacedBitmap: h.bitmap->SetPlacedMatrix(element, &p); break;
    case ElementKind::Text: h.text->SetTextMatrix(element, &p); break;
    case ElementKind::Shape: h.shape->SetMatrix(element, &p); break;
    }
}

// ------------------------------------------------------------ kinds

ImportActionGroup::ImportActionGroup(ImportLayer* l) : layer(l)
{
    InitFromLayer(this, l);
    asMovieClip = GetGroupAsMovieClip();
}

// Returns the timeline in which the group's children create their layers. A movie clip answers
// with its symbol. Other groups create a layer folder on the first call, after asking the parent
// for its timeline, so outer folders come into being before inner ones. If creation fails the
// result is 0, and the next call tries again.
QRI::Handle ImportActionGroup::GetHostTimeline()
{
    if (asMovieClip)
        return symbol;
    if (!timelineFolder) {
        QRI::Handle timeline = parent ? parent->GetHostTimeline() : 0;
        if (!timeline)
            timeline = CurrentImportInfo().timeline;
        QRI::Handle folder = 0;
        if (Host().layer->NewFolder(&folder, LayerVisibleForTarget() ? 1 : 0, timeline, 1) == 0) {
            Host().layer->SetName(folder, name.c_str());
            timelineFolder = folder;
        }
    }
    return timelineFolder;
}

QRI::Handle ImportActionGroup::GetLibraryFolder(ImportDocument* document)
{
    if (!libraryFolder) {
        QRI::Handle parentFolder = LibraryFolderFor(document);
        QRI::Handle folder = 0;
        if (Host().library->NewFolder(&folder, name.c_str(), parentFolder) == 0)
            libraryFolder = folder;
    }
    return libraryFolder;
}

QRI::Handle ImportActionGroup::GetAssetsFolder(ImportDocument* document)
{
    if (!assetsFolder) {
        std::u16string n = LoadAssetsFolderName(50);
        QRI::Handle folder = 0;
        if (Host().library->NewFolder(&folder, n.c_str(), GetLibraryFolder(document)) == 0)
            assetsFolder = folder;
    }
    return assetsFolder;
}

// The layer is told as well, because PrepareRun and the visibility methods of the document go by
// the layer's flag and not by the action's.
void ImportActionGroup::SetEnabled(bool flag)
{
    enabled = flag;
    layer->SetImported(flag);
}

ImportActionBitmap::ImportActionBitmap(ImportLayer* l) : layer(l)
{
    InitFromLayer(this, l);
    importAs = GetImageOption();
    // Value 0 forces a movie clip, whatever the option says. SetAsMovieClip keeps the same rule.
    asMovieClip = importAs == 0 ? true : GetImageAsMovieClip();
}

GXLHandle ImportActionBitmap::GetThumbnail(int64_t width, int64_t height) { return layer->GetThumbnail(width, height); }

QRI::Handle ImportActionBitmap::GetAssetsFolder(ImportDocument* document)
{
    // A folder is made only below an effects folder. Otherwise the answer is 0, and
    // AssetsFolderFor goes on to the document's folder.
    if (!assetsFolder && effectsFolder) {
        std::u16string n = LoadAssetsFolderName(50);
        QRI::Handle folder = 0;
        if (Host().library->NewFolder(&folder, n.c_str(), effectsFolder) == 0)
            assetsFolder = folder;
    }
    (void)document;
    return assetsFolder;
}

void ImportActionBitmap::PrepareForEffects(int16_t reg)
{
    SetImportAs(0);
    SetAsMovieClip(true);
    registration = reg;
}

void ImportActionBitmap::SetEnabled(bool flag)
{
    enabled = flag;
    layer->SetImported(flag);
}

void ImportActionBitmap::SetAsMovieClip(bool flag) { asMovieClip = importAs != 0 ? flag : true; }

ImportActionShape::ImportActionShape(ImportLayer* l) : ImportActionBitmap(l)
{
    // The base constructor has already applied the image options; these lines replace them with
    // the ones for shapes.
    importAs = GetShapeOption();
    asMovieClip = importAs == 0 ? true : GetShapeAsMovieClip();
}

ImportActionText::ImportActionText(ImportLayer* l) : ImportActionBitmap(l)
{
    importAs = GetTextOption();
    // For text it is the value 1 that forces a movie clip, not 0 as for bitmaps.
    asMovieClip = importAs == 1 ? true : GetTextAsMovieClip();
}

int32_t ImportActionText::GetStateIcon() const
{
    if (asMovieClip)
        return 114;
    return importAs == 0 ? 115 : importAs == 1 ? 120 : 116;
}

void ImportActionText::PrepareForEffects(int16_t reg)
{
    ImportActionBitmap::PrepareForEffects(reg);
    // The base class has just set 0, so the text value has to be put in afterwards.
    importAs = 1;
}

void ImportActionText::SetAsMovieClip(bool flag) { asMovieClip = importAs == 1 ? true : flag; }

// Mirrors an action and, by recursion, its whole subtree. It holds a reference to the mirrored
// action, and later changes of the flags are passed on by the setters below.
ImportActionFlatLayer::ImportActionFlatLayer(ImportAction* m) : mirrored(m)
{
    mirrored->AddRef();
    enabled = m->enabled;
    expanded = m->expanded;
    for (ImportAction* c : m->children)
        AddChild(new ImportActionFlatLayer(c));
}

ImportActionFlatLayer::~ImportActionFlatLayer()
{
    if (mirrored)
        mirrored->Release();
}

void ImportActionFlatLayer::ReleaseMirrored()
{
    for (ImportAction* c : children)
        c->ReleaseMirrored();
    ImportAction* m = mirrored;
    // Cleared before the release, so that the destructor does not drop the same reference again.
    mirrored = nullptr;
    if (m)
        m->Release();
}

void ImportActionFlatLayer::SetEnabled(bool flag)
{
    enabled = flag;
    if (mirrored)
        mirrored->SetEnabled(flag);
}

void ImportActionFlatLayer::SetExpanded(bool flag)
{
    expanded = flag;
    if (mirrored)
        mirrored->SetExpanded(flag);
}

// ------------------------------------------------------------ building

bool MakeUniqueName(const std::vector<ImportAction*>& siblings, const ImportAction* action, std::u16string* name,
                    bool allowRename)
{
    auto free = [&](const std::u16string& n) {
        if (n.find(u'/') != std::u16string::npos)
            return false;
        // The action itself is left out; otherwise its current name would always count as taken.
        for (const ImportAction* s : siblings)
            if (s != action && SameIgnoringCase(s->GetName(), n))
                return false;
        return true;
    };
    if (allowRename)
        *name = Slashless(*name);
    if (free(*name))
        return true;
    if (!allowRename)
        return false;
    // The number goes after the original name and does not pile up: with "logo" and "Logo_1"
    // taken, "Logo" becomes "Logo_2".
    for (int64_t i = 1; i < 1000000; ++i) {
        std::string suffix = "_" + std::to_string(i);
        std::u16string candidate = *name + std::u16string(suffix.begin(), suffix.end());
        if (free(candidate)) {
            *name = candidate;
            return true;
        }
    }
    return false;
}

// Each action is compared with all siblings, including later ones. Of two renamable actions called
// "A", the first therefore becomes "A_1", and the second then finds "A" free and keeps it.
void MakeSiblingNamesUnique(const std::vector<ImportAction*>& siblings)
{
    for (ImportAction* a : siblings) {
        if (!a->CanRename())
            continue;
        std::u16string n = a->name;
        if (MakeUniqueName(siblings, a, &n, true))
            a->name = n;
    }
}

// Returns null for a layer without pixels, while a group is kept even if none of its children
// yields an action. Text is tested before the vector mask, so a text layer with a mask is still
// imported as text.
ImportAction* BuildAction(ImportLayer* layer)
{
    if (!layer->IsGroup() && layer->IsEmpty())
        return nullptr;
    if (layer->IsGroup()) {
        auto* group = new ImportActionGroup(layer);
        for (ImportLayer* child : layer->Children())
            if (ImportAction* a = BuildAction(child))
                a->SetParent(group);
        // Runs after all children are attached, since each name is checked against the full list.
        MakeSiblingNamesUnique(group->children);
        return group;
    }
    if (layer->IsText())
        return new ImportActionText(layer);
    if (layer->HasVectorMask())
        return new ImportActionShape(layer);
    return new ImportActionBitmap(layer);
}

void BuildActions(ImportActionList* list, ImportDocument* document)
{
    list->Release();
    for (ImportLayer* layer : document->TopLayers())
        if (ImportAction* a = BuildAction(layer))
            list->Append(a);
    MakeSiblingNamesUnique(list->actions);
}

std::u16string MakeMergedBitmapName(size_t capacity)
{
    std::u16string base = LoadString(118);
    // The first name is the bare text, the following ones are "text 1", "text 2" and so on.
    std::u16string out = gMergedNames == 0 ? base : FormatString(u"%s %d", base, gMergedNames);
    ++gMergedNames;
    return Truncated(out, capacity);
}

void ResetMergedBitmapNames() { gMergedNames = 0; }

// Creates one bitmap action that stands for several others. The members are mirrored rather than
// moved, so they keep their place in the tree. The result is enabled as soon as one member is.
// Without a parent it is returned unattached, and the caller has to put it somewhere.
ImportActionFlatBitmap* MakeMergedBitmap(const std::vector<ImportAction*>& members, ImportAction* parent)
{
    auto* merged = new ImportActionFlatBitmap;
    merged->name = MakeMergedBitmapName(256);
    merged->asMovieClip = GetMergedAsMovieClip();
    merged->importAs = 0;
    bool any = false;
    for (ImportAction* m : members) {
        merged->AddChild(new ImportActionFlatLayer(m));
        any = any || m->enabled;
    }
    merged->enabled = any;
    if (parent)
        merged->SetParent(parent);
    return merged;
}

} // namespace PixmoorReader
