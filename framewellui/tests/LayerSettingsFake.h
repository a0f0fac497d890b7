// The layered-image importer's dialog interface over plain state,
// recording the selections and choices written to it.
#pragma once

#include <string>
#include <vector>

#include "RequesterFixtures.h"
#include "pixmoor/PixmoorPrefsDialogDataExchange.h"

namespace frwtest {

// Stands in for the importer in dialog tests: the getters hand back plain fields and the setters
// overwrite them. The setters for selection, import mode, dimensions and cancel first append a
// line to the inherited calls list, so a test can check both the final state and the order of the
// writes. SetLayers and SetLayerOption change their field without leaving a line.
class LayerSettingsFake final : public Requester<pixmoor::IImporterPixmoorPrefsDialogDataExchange> {
public:
    const std::u16string& GetFileName() const override { return fileName; }
    const std::vector<uint32_t>& GetSelectedLayers() const override { return selected; }
    void SetSelectedLayers(const std::vector<uint32_t>& layers) override
    {
        std::string text = "SetSelectedLayers(";
        // The comma goes before each element but the first, so {2, 5} is logged as
        // "SetSelectedLayers(2,5)" and an empty selection as "SetSelectedLayers()".
        for (size_t i = 0; i < layers.size(); ++i)
            text += (i ? "," : "") + std::to_string(layers[i]);
        calls.push_back(text + ")");
        selected = layers;
    }
    uint32_t GetImportAs() const override { return importAs; }
    void SetImportAs(uint32_t mode) override
    {
        calls.push_back("SetImportAs(" + std::to_string(mode) + ")");
        importAs = mode;
    }
    bool GetDimensionsChoice() const override { return dimensions; }
    void SetDimensionsChoice(bool v) override
    {
        calls.push_back(std::string("SetDimensionsChoice(") + (v ? "1" : "0") + ")");
        dimensions = v;
    }
    const std::vector<pixmoor::PixmoorLayerEntry>& GetLayers() const override { return layers; }
    void SetLayers(const std::vector<pixmoor::PixmoorLayerEntry>& l) override { layers = l; }
    void SetCancelled(bool v) override
    {
        calls.push_back(std::string("SetCancelled(") + (v ? "1" : "0") + ")");
        cancelled = v;
    }
    bool GetCancelled() const override { return cancelled; }
    void SetLayerOption(uint32_t v) override { bytesPerPixel = v; }
    uint32_t GetLayerOption() const override { return bytesPerPixel; }
    IImporterPixmoorPrefsDialogDataExchange* GetRef() override { return this; }

    // Entries with no thumbnail pixels, named as given.
    void Name(std::initializer_list<const char16_t*> names)
    {
        // Replaces the whole list, so a second call does not add to the first. The selection is
        // left as it was and may still hold values meant for the old list.
        layers.clear();
        for (const char16_t* n : names)
            layers.push_back({n, true, 8, 6, nullptr});
    }

    std::u16string fileName = u"poster.psd";
    std::vector<uint32_t> selected;
    uint32_t importAs = 1;
    bool dimensions = false, cancelled = false;
    std::vector<pixmoor::PixmoorLayerEntry> layers;
    uint32_t bytesPerPixel = 4;
};

} // namespace frwtest
