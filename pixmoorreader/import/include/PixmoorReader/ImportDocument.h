// One opened layered image: its library handle, its layer tree read into
// ImportLayer records, its layer comps and the two host library folders the
// import puts its items into.
#pragma once

#include "PixmoorReader/GXLUtils.h"
#include "QRILoaderLibrary_v3/QRIModules.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PixmoorReader {

class ImportDocument;
class PixelTransfer;

// The text-layer converter comes with the text engine; until then a document
// has none, as when the global text resources are missing.
class TextLayerConverter;

class ImportLayer {
public:
    ImportLayer() = default;
    ~ImportLayer();
    ImportLayer(const ImportLayer&) = delete;
    ImportLayer& operator=(const ImportLayer&) = delete;

    bool Init(GXLLayer layer, ImportDocument* document); // takes over the reference
    void Refresh();
    void AddChild(ImportLayer* child);
    void Release();

    // The name as UTF-16; "Layer %d" with the index when it is empty; -1
    // without attributes.
    int32_t GetName(std::u16string* out) const;
    bool IsGroup() const;
    bool IsOpenGroup() const;
    bool IsEmpty() const;
    bool IsText() const { return text_; }
    bool HasVectorMask() const;
    bool DisableVectorMask();
    bool IsClipped() const;
    bool HasEffects() const;
    int32_t GetBlendCode() const;
    int32_t GetOpacity() const;
    void SetOpacity(int32_t value);
    int32_t GetFillOpacity() const;
    void SetFillOpacity(int32_t value);
    bool IsImportable() const;
    bool HasImportableContent() const;
    void SetVisibility(bool visible, bool force);
    GXLHandle GetThumbnail(int64_t width, int64_t height);
    void GetBounds(QRI::Bounds* out);
    uint8_t GetVectorMaskBounds(GXLRect* out);
    void GetTextLayerBounds(QRI::Bounds* out, bool editable);
    void GetPositionMatrix(QRI::Matrix* out);
    bool GetTextTransformMatrix(QRI::Matrix* out) const;
    bool MakeEffectsDocument(ImportDocument* effects);
    GXLDict Pristine() const { return pristine_.Get(); }

    // Vector masks into host shapes.
    int32_t CropToBitmap(QRI::Handle* bitmap, QRI::Handle folder, const GXLRect& rect);
    int32_t ConvertShape(QRI::Handle* symbol, const std::u16string& name, QRI::Handle libraryFolder,
                         QRI::Handle assetsFolder, QRI::Handle* bitmap);
    int32_t ConvertMaskedText(QRI::Handle* symbol, const std::u16string& name, QRI::Handle libraryFolder, bool editable,
                              const QRI::Matrix& matrix);

    GXLLayer Layer() const { return layer_.Get(); }
    GXLDict Attributes() const { return attributes_.Get(); }
    GXLDict Settings() const { return settings_.Get(); }
    GXLDict Effects() const { return effects_.Get(); }
    const std::vector<ImportLayer*>& Children() const { return children_; }
    ImportLayer* Parent() const { return parent_; }
    ImportDocument* Document() const { return document_; }
    bool Imported() const { return imported_; }
    void SetImported(bool v) { imported_ = v; }
    bool Visible() const { return visible_; }

private:
    GXLHandle BlendOptions() const;
    void WriteBack();

    GXLHandle layer_;
    GXLHandle attributes_;
    GXLHandle settings_;
    GXLHandle pristine_;
    std::vector<ImportLayer*> children_;
    ImportLayer* parent_ = nullptr;
    ImportDocument* document_ = nullptr;
    bool imported_ = false;
    bool visible_ = false;
    bool text_ = false;
    GXLHandle effects_;
};

class ImportLayerComp {
public:
    int32_t GetName(std::u16string* out) const;
    GXLHandle comp;
    GXLHandle attributes;
};

class ImportDocument {
public:
    ImportDocument();
    ~ImportDocument();
    ImportDocument(const ImportDocument&) = delete;
    ImportDocument& operator=(const ImportDocument&) = delete;

    bool Open(const std::u16string& path);
    bool ReadLayers();
    bool AdoptImage(GXLImage image);
    void GetSize(int32_t* width, int32_t* height);
    size_t IndexOf(const ImportLayer* layer) const;
    std::u16string GetBaseName(size_t capacity) const;
    QRI::Handle GetLibraryFolder();
    QRI::Handle GetAssetsFolder();
    GXLHandle GetComposite();
    GXLHandle GetState();
    bool SetState(GXLImageState state);
    int64_t GetAppliedCompNumber();
    bool ApplyComp(GXLLayerComp comp);
    void RefreshLayers();
    void ShowUpTo(ImportLayer* layer);
    void ShowOnly(ImportLayer* layer);
    void HideAll();
    void ShowFrom(ImportLayer* layer, bool force);
    int32_t ImportFlattened(QRI::Handle bitmap);
    int32_t ImportCompositeAsBitmap();
    void Close();

    // Colours through a temporary fill layer above every layer.
    bool ColourToRgb(GXLDict colour, uint8_t out[3]);
    void GreyToRgb(double grey, uint8_t out[3]);
    bool LabToRgb(double luminance, double a, double b, uint8_t out[3]);
    void CmykToRgb(double c, double m, double y, double k, uint8_t out[3]);

    // The image's text document, loaded on first use; none while loading fails.
    TextLayerConverter* GetTextLayerConverter();

    GXLImage Image() const { return image_.Get(); }
    const std::u16string& Path() const { return path_; }
    const std::vector<ImportLayer*>& TopLayers() const { return top_; }
    const std::vector<ImportLayer*>& AllLayers() const { return all_; }
    const std::vector<ImportLayerComp*>& LayerComps() const { return comps_; }
    // The clipping base of a clipped layer: the nearest preceding unclipped
    // layer in all layers; none for index 0.
    ImportLayer* ClippingBase(const ImportLayer* layer) const;

private:
    bool ReadChildren(ImportLayer* group);
    void ShowWithAncestors(ImportLayer* layer, bool force);

    std::u16string path_;
    GXLHandle image_;
    std::vector<ImportLayer*> top_;
    std::vector<ImportLayer*> all_;
    std::vector<ImportLayerComp*> comps_;
    QRI::Handle libraryFolder_ = 0;
    QRI::Handle assetsFolder_ = 0;
    std::unique_ptr<TextLayerConverter> converter_;
};

// The assets folder names of the import options dialog's string table.
std::u16string MakeAssetsFolderName(const std::u16string& documentName, size_t capacity);
std::u16string LoadAssetsFolderName(size_t capacity);

} // namespace PixmoorReader
