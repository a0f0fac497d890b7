// The tree of import actions between a read document and the host: one
// action per imported layer, groups holding their children, and the merged
// bitmaps with their members that the options dialog can make.
#pragma once

#include "PixmoorReader/ImportDocument.h"
#include "PixmoorReader/PixelTransfer.h"
#include "QRILoaderLibrary_v3/QRIModules.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PixmoorReader {

// Turns a read document into a tree of reference-counted actions, whose Execute carries each one
// over to the host. BuildActions fills an ImportActionList with the top-level actions, and callers
// then work through ImportAction's virtual methods, so differences between layer kinds stay in the
// overrides. Group and bitmap actions read opacity and blend code from their ImportLayer at the
// time of the call, while a member of a merged bitmap forwards to the action it mirrors. ImportRun
// holds what a whole import shares, such as the placement matrix, and PrepareRun sets that up from
// the document.
class ImportAction;

// The top-level actions of one import, each held by a reference.
class ImportActionList {
public:
    // Drops the list's references only; an action that another holder still references, such as
    // the options dialog with its merged bitmaps, lives on.
    ~ImportActionList() { Release(); }
    void Append(ImportAction* action); // takes a reference
    void Release();                    // drops every reference
    // Add through Append rather than by pushing here: Release drops one reference per entry, so an
    // entry without its own reference would take away somebody else's.
    std::vector<ImportAction*> actions;
};

// The base answers are neutral ones: 0 for no handle or kind, -1 for no icon or import choice, an
// empty holder for no thumbnail. A derived class overrides only what it can supply, and callers
// must be ready for these values.
class ImportAction {
public:
    ImportAction();
    // Virtual because Release deletes through an ImportAction pointer, whatever the derived type
    // is.
    virtual ~ImportAction();
    // A copy would duplicate the reference count and the raw parent and child pointers, so neither
    // count nor tree links would match the real holders.
    ImportAction(const ImportAction&) = delete;
    ImportAction& operator=(const ImportAction&) = delete;

    virtual bool CanRename() const { return true; }
    virtual std::u16string GetName() const { return name; }
    virtual int32_t GetIcon() const { return -1; }
    virtual int32_t GetStateIcon() const { return -1; }
    virtual GXLHandle GetThumbnail(int64_t, int64_t) { return GXLHandle(); }
    virtual QRI::Handle GetHostTimeline() { return 0; }
    virtual QRI::Handle GetLibraryFolder(ImportDocument*) { return 0; }
    virtual QRI::Handle GetAssetsFolder(ImportDocument*) { return 0; }
    virtual int32_t Execute(ImportDocument* document);
    // Lets go of the mirrored action (the caller holds its own reference
    // where it still needs it).
    virtual void ReleaseMirrored() {}
    virtual void PrepareForEffects(int16_t) {}
    virtual bool IsLayerImported() const { return false; }
    // Call the setter instead of writing the public field: groups, bitmaps and merged members
    // override it, and a direct write would skip their extra work.
    virtual void SetEnabled(bool flag) { enabled = flag; }
    virtual void SetAsMovieClip(bool flag) { asMovieClip = flag; }
    virtual int32_t GetImportAs() const { return -1; }
    virtual void SetImportAs(int32_t) {}
    virtual bool IsExpanded() const { return expanded; }
    virtual void SetExpanded(bool flag) { expanded = flag; }
    // The numbers in use are 1 merged bitmap, 2 member of one, 3 image, 4 shape, 5 text and 6
    // group. The dialog's CommonKind uses the same numbers, with 0 for a mixed or empty selection,
    // so a new kind must not reuse any of them.
    virtual int32_t GetKind() const { return 0; }
    virtual ImportLayer* GetLayer() const { return nullptr; }
    virtual int32_t GetOpacity() const { return 100; }
    virtual int32_t GetBlendMode() const { return 1; }

    void AddRef() { ++refCount; }
    void Release(); // the holder that drops it from 1 deletes it
    void AddChild(ImportAction* child);
    void RemoveChild(ImportAction* child);
    void SetParent(ImportAction* newParent);
    void InsertChild(ImportAction* child, ImportAction* before);
    const std::u16string& GetInstanceName() const { return instanceName; }
    bool SetInstanceName(const std::u16string& text);
    bool HasMovieClipAncestor() const;

    // Shared steps of every execution.
    QRI::Handle GetTargetFrame();
    void ApplyRegistration(const QRI::Bounds& bounds, QRI::Matrix* matrix) const;
    void GetAncestorMatrix(QRI::Matrix* out);
    int32_t PlaceInstance(QRI::Handle item, const QRI::Matrix& matrix, QRI::Handle* outInstance);
    void SetBitmapCompression(QRI::Handle bitmap) const;
    QRI::Handle LibraryFolderFor(ImportDocument* document);
    QRI::Handle AssetsFolderFor(ImportDocument* document);
    void ParentCorrection(QRI::Matrix* r);
    bool LayerVisibleForTarget() const;

    std::vector<ImportAction*> children;
    ImportAction* parent = nullptr;
    bool enabled = true;
    bool asMovieClip = false;
    int16_t registration = 0;
    // These three start with the same values as the matching ImportOptions fields: type 1, quality
    // 90, publish quality on.
    int32_t compressionType = 1;
    int16_t quality = 90;
    bool usePublishQuality = true;
    QRI::Matrix ownMatrix;
    // Starts at 0, so a new action belongs to nobody until its first AddRef; Append supplies one
    // for a top-level action.
    int32_t refCount = 0;
    TransparencyMask* knockoutMask = nullptr;
    std::u16string name;
    std::u16string instanceName;
    bool expanded = true;
};

// The layer must not be null, since the opacity and blend getters dereference it unchecked.
class ImportActionGroup : public ImportAction {
public:
    explicit ImportActionGroup(ImportLayer* layer);
    int32_t GetIcon() const override { return 119; }
    int32_t GetStateIcon() const override { return asMovieClip ? 114 : -1; }
    QRI::Handle GetHostTimeline() override;
    QRI::Handle GetLibraryFolder(ImportDocument* document) override;
    QRI::Handle GetAssetsFolder(ImportDocument* document) override;
    int32_t Execute(ImportDocument* document) override;
    void SetEnabled(bool flag) override;
    int32_t GetKind() const override { return 6; }
    ImportLayer* GetLayer() const override { return layer; }
    int32_t GetOpacity() const override { return layer->GetOpacity(); }
    int32_t GetBlendMode() const override { return layer->GetBlendCode(); }

    ImportLayer* layer;
    // This and the three handles below start at 0, meaning none yet.
    QRI::Handle timelineFolder = 0;
    QRI::Handle libraryFolder = 0;
    QRI::Handle assetsFolder = 0;
    QRI::Handle symbol = 0;
};

// Offers three ways of executing: inline, as a movie clip and with effects. Shape and text actions
// replace the first two and inherit the third, so a change to ExecuteWithEffects reaches all three
// classes.
class ImportActionBitmap : public ImportAction {
public:
    explicit ImportActionBitmap(ImportLayer* layer);
    int32_t GetStateIcon() const override { return asMovieClip ? 114 : 116; }
    GXLHandle GetThumbnail(int64_t width, int64_t height) override;
    QRI::Handle GetHostTimeline() override { return symbol; }
    // The document is ignored: the answer is the effects folder, which is 0 until one has been
    // set.
    QRI::Handle GetLibraryFolder(ImportDocument*) override { return effectsFolder; }
    QRI::Handle GetAssetsFolder(ImportDocument* document) override;
    int32_t Execute(ImportDocument* document) override;
    void PrepareForEffects(int16_t reg) override;
    // The flag lives on the layer, not here, so every action that refers to the same layer sees
    // the same answer.
    bool IsLayerImported() const override { return layer->Imported(); }
    void SetEnabled(bool flag) override;
    void SetAsMovieClip(bool flag) override;
    int32_t GetImportAs() const override { return importAs; }
    // Stored in 16 bits, so a value must fit int16_t to come back unchanged from GetImportAs.
    void SetImportAs(int32_t value) override { importAs = static_cast<int16_t>(value); }
    int32_t GetKind() const override { return 3; }
    ImportLayer* GetLayer() const override { return layer; }
    int32_t GetOpacity() const override { return ownLook ? layer->GetOpacity() : 100; }
    int32_t GetBlendMode() const override { return ownLook ? layer->GetBlendCode() : 1; }
    virtual int32_t ExecuteInline(ImportDocument* document);
    virtual int32_t ExecuteAsMovieClip(ImportDocument* document);
    virtual int32_t ExecuteWithEffects(ImportDocument* document, ImportDocument* effects, QRI::Handle symbol,
                                       QRI::Bounds* outBounds);

    int32_t Render(ImportDocument* document, QRI::Handle folder, QRI::Handle* bitmap, QRI::Matrix* position,
                   QRI::Bounds* bounds);

    ImportLayer* layer;
    int16_t importAs = 0;
    int16_t savedFillOpacity = 100;
    QRI::Handle symbol = 0;
    QRI::Handle effectsFolder = 0;
    QRI::Handle assetsFolder = 0;
    // While true, the opacity and blend getters report the layer's values; when false they answer
    // 100 and 1, the base class's defaults. A layer at 40 opacity thus reports 40 or 100 depending
    // on this flag.
    bool ownLook = true;
};

class ImportActionShape : public ImportActionBitmap {
public:
    explicit ImportActionShape(ImportLayer* layer);
    // The movie clip setting wins over the import choice. With asMovieClip false, importAs 0 gives
    // 120 and any other value 116; with it true the answer is 114 in both cases.
    int32_t GetStateIcon() const override { return asMovieClip ? 114 : (importAs != 0 ? 116 : 120); }
    int32_t GetKind() const override { return 4; }
    int32_t ExecuteInline(ImportDocument* document) override;
    int32_t ExecuteAsMovieClip(ImportDocument* document) override;
};

class ImportActionText : public ImportActionBitmap {
public:
    explicit ImportActionText(ImportLayer* layer);
    int32_t GetStateIcon() const override;
    // Overrides the bitmap version with an empty holder, so a text row has no thumbnail to draw.
    GXLHandle GetThumbnail(int64_t, int64_t) override { return GXLHandle(); }
    void PrepareForEffects(int16_t reg) override;
    void SetAsMovieClip(bool flag) override;
    int32_t GetKind() const override { return 5; }
    int32_t ExecuteInline(ImportDocument* document) override;
    int32_t ExecuteAsMovieClip(ImportDocument* document) override;

    int32_t ExecuteMaskedText(ImportDocument* document);
    bool MaskApplies() const;
};

// Derives from ImportAction directly and stands for no single layer: GetLayer stays null, and
// opacity and blend mode keep the base values 100 and 1.
class ImportActionFlatBitmap : public ImportAction {
public:
    int32_t GetIcon() const override { return 116; }
    int32_t GetStateIcon() const override { return asMovieClip ? 114 : 116; }
    int32_t Execute(ImportDocument* document) override;
    int32_t GetImportAs() const override { return importAs; }
    void SetImportAs(int32_t value) override { importAs = static_cast<int16_t>(value); }
    int32_t GetKind() const override { return 1; }

    int32_t RenderMerged(ImportDocument* document, QRI::Handle* bitmap, QRI::Handle folder);
    int16_t importAs = 0;
    QRI::Bounds kept;
};

// Stands in for another action inside a merged bitmap. Name, icon, thumbnail and layer come from
// the mirrored action, with a fallback when there is none; state icon, import choice, opacity and
// blend mode are not forwarded and keep the base answers.
class ImportActionFlatLayer : public ImportAction {
public:
    explicit ImportActionFlatLayer(ImportAction* mirrored);
    ~ImportActionFlatLayer() override;
    // The name shown is the mirrored action's, so renaming this one would have no visible effect
    // while it mirrors something.
    bool CanRename() const override { return false; }
    std::u16string GetName() const override { return mirrored ? mirrored->GetName() : name; }
    int32_t GetIcon() const override { return mirrored ? mirrored->GetIcon() : -1; }
    GXLHandle GetThumbnail(int64_t w, int64_t h) override
    {
        return mirrored ? mirrored->GetThumbnail(w, h) : GXLHandle();
    }
    int32_t Execute(ImportDocument* document) override;
    void ReleaseMirrored() override;
    void SetEnabled(bool flag) override;
    void SetExpanded(bool flag) override;
    int32_t GetKind() const override { return 2; }
    ImportLayer* GetLayer() const override { return mirrored ? mirrored->GetLayer() : nullptr; }

    // May be null, so test it before use, as the getters above do.
    ImportAction* mirrored = nullptr;
};

// Building.
void BuildActions(ImportActionList* list, ImportDocument* document);
ImportAction* BuildAction(ImportLayer* layer);
ImportActionFlatBitmap* MakeMergedBitmap(const std::vector<ImportAction*>& members, ImportAction* parent);
bool MakeUniqueName(const std::vector<ImportAction*>& siblings, const ImportAction* action, std::u16string* name,
                    bool allowRename);
void MakeSiblingNamesUnique(const std::vector<ImportAction*>& siblings);

// Merged-bitmap names: "結合ビットマップ", then "結合ビットマップ 1", 2, ...
std::u16string MakeMergedBitmapName(size_t capacity);
// The numbering carries on from call to call; after a reset the next name is the plain one without
// a number again.
void ResetMergedBitmapNames();

// The host's blend-mode name of a blend code ("Normal" for any other).
const char* HostBlendModeName(int32_t code);

// The process-wide run state of one import.
struct ImportRun {
    QRI::Matrix placement;
    QRI::Handle keyframeLayer = 0;
    bool firstKeyframeTaken = false;
    bool dialogShown = false;
};
// Handed out by reference to one shared record, so a change made by any caller is seen by all
// later steps of the import.
ImportRun& Run();
// Placement of the import and, for the keyframe import type, its one layer.
void PrepareRun(ImportDocument* document);
// Applies the placement matrix to an element made at the top level.
enum class ElementKind { Instance, PlacedBitmap, Text, Shape };
// The kind has to be passed because instances, bitmaps, texts and shapes all arrive as the same
// QRI::Handle type, which does not tell them apart.
void TopLevelPlacement(const ImportAction* action, ElementKind kind, QRI::Handle element);

// Text-layer conversion: without the text engine's converter it answers 2.
int32_t ConvertTextLayer(ImportLayer* layer, QRI::Handle* outItem, QRI::Handle frame, bool editable,
                         const QRI::Matrix& matrix, bool* madeOutlines);

// Vector masks to host shapes.
int32_t DrawPath(GXLPath path, QRI::Handle frame, const uint32_t* colour, int32_t alpha, QRI::Handle lineStyle,
                 QRI::Handle* outShape = nullptr);
// Keep the order backward, anchor, forward: brace initialisation fills the members in that order,
// and swapping them would still compile.
struct PathPoint {
    QRI::Point backward, anchor, forward;
};
PathPoint ReadPoint(GXLDict point);

} // namespace PixmoorReader
