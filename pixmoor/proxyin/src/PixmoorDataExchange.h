// The importer's data-exchange object for the layer dialog.
#pragma once

#include <atomic>

#include "pixmoor/PixmoorPrefsDialogDataExchange.h"

namespace pixmoor {

// Carries the values that the importer and the layer dialog hand to each other in one
// reference-counted object. The importer fills it and passes it to the dialog, then reads the
// selection, import mode, dimensions choice and cancelled flag back from the same fields. The
// count starts at 0, so whoever creates the object takes the first reference, and the Release that
// brings the count back to 0 deletes it. The setters copy names and lists, but the thumbnail
// pointers inside the copied entries still refer to the importer's reply memory.
class ImporterPixmoorPrefsDialogDataExchange final : public IImporterPixmoorPrefsDialogDataExchange {
public:
    ImporterPixmoorPrefsDialogDataExchange() = default;

    uint32_t AddRef() override { return uint32_t(++mRefCount); }
    uint32_t Release() override
    {
        // Kept in a local because the members are gone once the object has deleted itself.
        const int32_t left = --mRefCount;
        if (left == 0)
            delete this;
        return uint32_t(left);
    }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return QDR::kResultNotSupported;
        if (iid == kIID || iid == QDR::QDRUnknown::kIID) {
            *out = static_cast<IImporterPixmoorPrefsDialogDataExchange*>(this);
            // A successful query hands the caller a reference of its own, to be given back with
            // Release.
            AddRef();
            return QDR::kSuccess;
        }
        *out = nullptr;
        return QDR::kResultNotSupported;
    }

    const std::u16string& GetFileName() const override { return mFileName; }
    const std::vector<uint32_t>& GetSelectedLayers() const override { return mSelected; }
    void SetSelectedLayers(const std::vector<uint32_t>& layers) override { mSelected = layers; }
    uint32_t GetImportAs() const override { return mImportAs; }
    void SetImportAs(uint32_t mode) override { mImportAs = mode; }
    bool GetDimensionsChoice() const override { return mDimensionsChoice; }
    void SetDimensionsChoice(bool layerBounds) override { mDimensionsChoice = layerBounds; }
    const std::vector<PixmoorLayerEntry>& GetLayers() const override { return mLayers; }
    void SetLayers(const std::vector<PixmoorLayerEntry>& layers) override { mLayers = layers; }
    void SetCancelled(bool cancelled) override { mCancelled = cancelled; }
    bool GetCancelled() const override { return mCancelled; }
    void SetLayerOption(uint32_t bytesPerPixel) override { mLayerOption = bytesPerPixel; }
    uint32_t GetLayerOption() const override { return mLayerOption; }
    IImporterPixmoorPrefsDialogDataExchange* GetRef() override
    {
        AddRef();
        return this;
    }

    // Set directly by the importer before the dialog.
    void SetFileName(std::u16string name) { mFileName = std::move(name); }
    int32_t RefCount() const { return mRefCount.load(); }

private:
    // Private, so that the object can't live on the stack or be deleted from outside; Release is
    // the way to end it.
    ~ImporterPixmoorPrefsDialogDataExchange() override = default;

    std::atomic<int32_t> mRefCount{0};
    std::u16string mFileName;
    std::vector<uint32_t> mSelected;
    // The importer sets these before every dialog; until then import-as 0,
    // the image's bounds, cancelled and 4 bytes a thumbnail pixel.
    uint32_t mImportAs = 0;
    bool mDimensionsChoice = false;
    std::vector<PixmoorLayerEntry> mLayers;
    bool mCancelled = true;
    uint32_t mLayerOption = 4;
};

} // namespace pixmoor
