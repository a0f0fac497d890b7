// What the layered-image importer and its layer dialog exchange: the file
// name, the layers with their thumbnails, the selection, the import mode,
// the dimensions choice and whether the user cancelled. The operations
// keep their slot order after the four base ones; implementations and the
// dialog are built separately.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QDR/QDRUnknown.h"

namespace pixmoor {

// One layer of the list, bottom layer first. The pixels (thumbnail height
// rows of width x layer option bytes, bottom row first, "bgra") belong to
// the importer and are valid only while the dialog runs.
struct PixmoorLayerEntry {
    std::u16string name;
    bool visible = false;
    uint32_t thumbnailWidth = 0;
    uint32_t thumbnailHeight = 0;
    const uint8_t* thumbnailPixels = nullptr;
};

class IImporterPixmoorPrefsDialogDataExchange : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x15BF95B1, 0x9AFB, 0x424E, {0x95, 0x95, 0x3E, 0x1A, 0x8C, 0x5A, 0xC6, 0xC2}};

    virtual const std::u16string& GetFileName() const = 0;                    // 4
    virtual const std::vector<uint32_t>& GetSelectedLayers() const = 0;       // 5
    virtual void SetSelectedLayers(const std::vector<uint32_t>& layers) = 0;  // 6
    virtual uint32_t GetImportAs() const = 0;                                 // 7
    virtual void SetImportAs(uint32_t mode) = 0;                              // 8
    virtual bool GetDimensionsChoice() const = 0;                             // 9
    virtual void SetDimensionsChoice(bool layerBounds) = 0;                   // 10
    virtual const std::vector<PixmoorLayerEntry>& GetLayers() const = 0;      // 11
    virtual void SetLayers(const std::vector<PixmoorLayerEntry>& layers) = 0; // 12
    virtual void SetCancelled(bool cancelled) = 0;                            // 13
    virtual bool GetCancelled() const = 0;                                    // 14
    virtual void SetLayerOption(uint32_t bytesPerPixel) = 0;                  // 15
    virtual uint32_t GetLayerOption() const = 0;                              // 16
    virtual IImporterPixmoorPrefsDialogDataExchange* GetRef() = 0;            // 17
};

} // namespace pixmoor
