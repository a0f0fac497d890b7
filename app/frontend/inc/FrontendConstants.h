// The front end's named values: class IDs of the classes it creates, the
// preference keys with their kinds, serialisation and list names, console
// commands, drag data, images and the metadata-service project IDs. Every
// value is built when the library is loaded and never written afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "QDR/ImmutableString.h"
#include "qelcore/Guid.h"
#include "qelcore/String.h"
#include "queueshell/QueueShellExport.h"

namespace QVT::Frontend {

using zereviz::UTF16String;
using zereviz::UTF8String;
using zereviz::utility::Guid;

// ---- class IDs (texts as written; letter case does not change the value) ------
extern const Guid kBatchFactoryClassID;
extern const Guid kDropScannerManagerClassID;
extern const Guid kQVTTuneDeckClassID;
extern const Guid kPresetDBClassID;
extern const Guid kFootageOverrideSettingsClassID;
extern const Guid kMediaAcceleratorDatabaseClassID;
// The host's usage-logging service and the interface asked of it.
extern const Guid kUsageLoggingClassID;
extern const Guid kIID_UsageLogging;

// ---- preference keys ------------------------------------------------------------
// The kind each key is read and written as, everywhere in the front end.
enum class PrefKind { ChildList, Bool, Double, Int32, ULong32, WideString, FloatList, NotUsed };

struct PrefKey {
    const UTF8String* key;
    PrefKind kind;
};

extern const UTF8String kPrefQVT;
extern const UTF8String kPrefWarnOnRemove;
extern const UTF8String kPrefIncrementOutputFilePath;
extern const UTF8String kPrefRemoveOnExit;
extern const UTF8String kPrefUseOutputFilePath;
extern const UTF8String kPrefBrightnessLevel;
extern const UTF8String kPrefOutputFilePath;
extern const UTF8String kPrefScratchDiskLocation;
extern const UTF8String kPrefDefaultPresetFolder;
extern const UTF8String kPrefDefaultDropScannerPath;
extern const UTF8String kPrefLastFormatClassID;
extern const UTF8String kPrefLastFormatFileType;
extern const UTF8String kPrefPresetPreference;
extern const UTF8String kPrefDelayedStart;
extern const UTF8String kPrefStartWhenIdle;
extern const UTF8String kPrefIdleTime;
extern const UTF8String kPrefDisplayPreview;
extern const UTF8String kPrefDelayStartTime;
extern const UTF8String kPrefTimeBaseKey;
extern const UTF8String kPrefEmbedSrcXMPKey;
extern const UTF8String kPrefCacheSideBySideKey;
extern const UTF8String kPrefAdvancedModeButtonState;
extern const UTF8String kPrefWidthHeightConstraint;
extern const UTF8String kPrefSelectedTabID;
extern const UTF8String kPrefEncoderFileType;
extern const UTF8String kPrefEncoderClassID;
extern const UTF8String kPrefOutputFileName;
extern const UTF8String kPrefLastSelectedPresetType;
extern const UTF8String kPrefLastSelectedPresetName;
extern const UTF8String kPrefIncludeSourceXMP;
extern const UTF8String kPrefMaxRenderQuality;
extern const UTF8String kPrefFrameBlending;
extern const UTF8String kPrefUsePreviewFile;
extern const UTF8String kPrefEnableLinktoSkyloom;
extern const UTF8String kPrefDontShowSkyloomProjCol;
extern const UTF8String kPrefCurrentSkyloomProject;
extern const UTF8String kPrefXMPExportOptions;
extern const UTF8String kPrefTopLevelThinningTemplateFilePath;
extern const UTF8String kPrefPantryThinningTemplateFilePath;
// Keys of the same list defined by the front end's own sources.
extern const UTF8String kPrefIncludeSourceCuePoints;
extern const UTF8String kPrefBatchSaveLocation;
extern const UTF8String kPrefWatchFolderInfoSaveLocation;
extern const UTF8String kPrefAddFileDirectory;
extern const UTF8String kPrefPresetSelectDirectory;
// Exported for the host (the language pop-up's index).
QUEUESHELL_EXPORT extern const UTF8String sLanguagePrefKey;
extern const UTF8String kPrefColumnWidths;

// Every key above with its kind, in the order of the shared list, then the
// front end's own keys.
const std::vector<PrefKey>& GetPreferenceKeyTable();

// Child lists of the host application's settings that the media-link
// import hands to the link's pickers.
extern const UTF8String kHotlinkRunUISettings;
extern const UTF8String kHotlinkRunSourceUISettings;

// ---- serialisation ----------------------------------------------------------------
extern const QDR::ImmutableString kBatchItemGroupSerializationKey;

// ---- console commands, drag data, pages, images ------------------------------------
extern const UTF16String kSearchPresetCommand;
extern const UTF16String kSearchPresetHelp;
extern const UTF16String kSkyloomLoginCommand;
extern const UTF16String kSkyloomLoginHelp;
extern const UTF16String kDragMoveDataType;
extern const UTF16String kSharedPrefPaneClassName;
extern const UTF8String kImageEncodingDone;
extern const UTF8String kImageEncodingStopped;
extern const UTF8String kImageEncodingError;
extern const UTF8String kImageDropScannerSmall;
extern const UTF8String kImageCutwellAppIcon;
extern const UTF8String kImageStagehandAppIcon;
extern const UTF8String kImageDiscwellAppIcon;

// ---- metadata-service project IDs --------------------------------------------------
extern const UTF16String kSkyloomNotLoggedInID;
extern const UTF16String kSkyloomDisabledID;
extern const UTF16String kSkyloomNoneID;

// ---- values built at load ------------------------------------------------------------
// The full path of the user's documents folder, taken once.
const UTF16String& GetUserDocumentsFolder();
// The sixteen language IDs of the language pop-up (from its third item on).
const std::array<uint16_t, 16>& GetLanguageIDTable();

} // namespace QVT::Frontend
