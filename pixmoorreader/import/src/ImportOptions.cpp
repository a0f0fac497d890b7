/*
 * Keeps the import settings and the host's import information as shared state for the whole
 * program. LoadImportPreferences rebuilds both, and its helpers take a stored 0 as absent and keep
 * the default; import type and registration take the stored number itself. The getters and setters
 * then work on that one copy, and SaveImportPreferences writes two of its settings back. Until a
 * load has run, the getters return the defaults.
 */
#include "PixmoorReader/ImportOptions.h"

#include "PixmoorReader/HostModules.h"

namespace PixmoorReader {

namespace {

ImportOptions gOptions;
QRI::HostImportInfo gImportInfo;

// The host writes 0 for a key it does not hold; the value is not reset
// between reads, as the store is trusted to answer.
int32_t Read(const char* key, int32_t& value)
{
    // Without the utils module, value stays as the caller left it. LoadImportPreferences starts it
    // at 0, so the helpers below then keep their defaults.
    if (Host().utils)
        Host().utils->GetPreferenceInt(kPreferenceSection, key, &value);
    return value;
}

// A stored flag has three states: 0 keeps the default, 1 turns the field on, and any other number,
// such as the 2 written by SaveImportPreferences, turns it off.
template <typename T>
void KeepOrFlag(const char* key, int32_t& value, T& field)
{
    if (Read(key, value) != 0)
        field = value == 1 ? 1 : 0;
}

// Stored choices count from 1 so that 0 can mean absent: a stored 1 becomes option 0, a stored 3
// becomes option 2.
template <typename T>
void KeepOrMinusOne(const char* key, int32_t& value, T& field)
{
    if (Read(key, value) != 0)
        field = static_cast<T>(value - 1);
}

template <typename T>
void KeepOrValue(const char* key, int32_t& value, T& field)
{
    if (Read(key, value) != 0)
        field = static_cast<T>(value);
}

} // namespace

HostModules& Host()
{
    static HostModules modules;
    return modules;
}

QRI::HostImportInfo& CurrentImportInfo() { return gImportInfo; }

void LoadImportPreferences()
{
    gOptions = ImportOptions{};
    int32_t value = 0;
    KeepOrFlag("NonVisibleLayers", value, gOptions.importHiddenLayers);
    KeepOrFlag("LayerCompsAsStates", value, gOptions.layerCompsAsStates);
    gOptions.importType = Read("ImportType", value);
    KeepOrMinusOne("ImageOptions", value, gOptions.imageOption);
    KeepOrFlag("ImageAsMovieClip", value, gOptions.imageAsMovieClip);
    KeepOrMinusOne("TextOptions", value, gOptions.textOption);
    KeepOrFlag("TextAsMovieClip", value, gOptions.textAsMovieClip);
    KeepOrMinusOne("ShapeOptions", value, gOptions.shapeOption);
    KeepOrFlag("ShapeAsMovieClip", value, gOptions.shapeAsMovieClip);
    KeepOrFlag("LayerGroupAsMovieClip", value, gOptions.groupAsMovieClip);
    KeepOrFlag("MergedLayersAsMovieClip", value, gOptions.mergedAsMovieClip);
    KeepOrFlag("UsePSDCoords", value, gOptions.usePSDCoords);
    gOptions.registration = static_cast<int16_t>(Read("Registration", value) & 0xFFFF);
    KeepOrValue("CompressionType", value, gOptions.compressionType);
    KeepOrValue("CompressionQuality", value, gOptions.compressionQuality);
    KeepOrFlag("UsePublishQuality", value, gOptions.usePublishQuality);
    // Cleared first, so that without a movie module nothing from an earlier import remains.
    gImportInfo = QRI::HostImportInfo{};
    if (Host().movie)
        Host().movie->GetImportInfo(&gImportInfo);
}

void SaveImportPreferences()
{
    if (!Host().utils)
        return;
    Host().utils->SetPreferenceInt(kPreferenceSection, "ImportType", gOptions.importType);
    // Off is written as 2, since a stored 0 would read back as absent and bring in the default.
    Host().utils->SetPreferenceInt(kPreferenceSection, "UsePSDCoords", gOptions.usePSDCoords ? 1 : 2);
}

const ImportOptions& Options() { return gOptions; }
int32_t GetImportType() { return gOptions.importType; }
void SetImportType(int32_t value) { gOptions.importType = value; }
bool GetUsePSDCoords() { return gOptions.usePSDCoords != 0; }
void SetUsePSDCoords(bool value) { gOptions.usePSDCoords = value ? 1 : 0; }
int16_t GetImageOption() { return gOptions.imageOption; }
bool GetImageAsMovieClip() { return gOptions.imageAsMovieClip != 0; }
int16_t GetTextOption() { return gOptions.textOption; }
bool GetTextAsMovieClip() { return gOptions.textAsMovieClip != 0; }
int16_t GetShapeOption() { return gOptions.shapeOption; }
bool GetShapeAsMovieClip() { return gOptions.shapeAsMovieClip != 0; }
bool GetGroupAsMovieClip() { return gOptions.groupAsMovieClip != 0; }
bool GetMergedAsMovieClip() { return gOptions.mergedAsMovieClip != 0; }
int16_t GetRegistration() { return gOptions.registration; }
int16_t GetCompressionType() { return gOptions.compressionType; }
int16_t GetCompressionQuality() { return gOptions.compressionQuality; }
bool GetUsePublishQuality() { return gOptions.usePublishQuality != 0; }
bool GetImportHiddenLayers() { return gOptions.importHiddenLayers != 0; }
bool GetLayerCompsAsStates() { return gOptions.layerCompsAsStates != 0; }

} // namespace PixmoorReader
