// The import preferences: one process-wide record, reset and read from the
// host's preference store at the start of every import.
#pragma once

#include <cstdint>

namespace PixmoorReader {

constexpr const char* kPreferenceSection = "PixmoorImport";

struct ImportOptions {
    int32_t importType = 0;
    uint8_t usePSDCoords = 1;
    int16_t imageOption = 0;
    uint8_t imageAsMovieClip = 0;
    int16_t textOption = 0;
    uint8_t textAsMovieClip = 0;
    int16_t shapeOption = 0;
    uint8_t shapeAsMovieClip = 0;
    uint8_t groupAsMovieClip = 0;
    uint8_t mergedAsMovieClip = 0;
    int16_t registration = 0;
    int16_t compressionType = 1;
    int16_t compressionQuality = 90;
    uint8_t usePublishQuality = 1;
    uint8_t importHiddenLayers = 0;
    uint8_t layerCompsAsStates = 0;
};

// Resets the record, reads every key in the fixed order and asks the Movie
// module for the import record.
void LoadImportPreferences();
// Writes only "ImportType" and "UsePSDCoords" (1 on, 2 off).
void SaveImportPreferences();

const ImportOptions& Options();
int32_t GetImportType();
void SetImportType(int32_t value);
bool GetUsePSDCoords();
void SetUsePSDCoords(bool value);
int16_t GetImageOption();
bool GetImageAsMovieClip();
int16_t GetTextOption();
bool GetTextAsMovieClip();
int16_t GetShapeOption();
bool GetShapeAsMovieClip();
bool GetGroupAsMovieClip();
bool GetMergedAsMovieClip();
int16_t GetRegistration();
int16_t GetCompressionType();
int16_t GetCompressionQuality();
bool GetUsePublishQuality();
bool GetImportHiddenLayers();
bool GetLayerCompsAsStates();

} // namespace PixmoorReader
