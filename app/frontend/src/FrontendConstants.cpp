#include "FrontendConstants.h"

#include <stdexcept>

#include "QDR/Language.h"
#include "qelcore/FileSupport.h"

namespace QVT::Frontend {

namespace {
Guid FromText(const char* text)
{
    const auto parsed = Guid::Parse(std::string_view(text));
    if (!parsed)
        throw std::logic_error(std::string("not a class ID: ") + text);
    return *parsed;
}
UTF16String Wide(const char* text) { return zereviz::utility::AsciiToUTF16(text); }
} // namespace

// Built in this order, one source file, before the first call.
const Guid kBatchFactoryClassID = FromText("3BAAD9DD-95F9-4adc-BE03-1AE3CF013346");
const Guid kDropScannerManagerClassID = FromText("ACD7A5BB-B624-4f9e-8C72-12C4F3EFFAD8");
const Guid kQVTTuneDeckClassID = FromText("5A876C53-0D9A-49d0-8D50-7CB5CEBD890C");
const Guid kPresetDBClassID = FromText("0F57F422-D37F-49d1-A045-E55ABDC687B3");
const Guid kFootageOverrideSettingsClassID = FromText("71087452-2A96-44eb-8467-C122CCEA9A31");
const Guid kMediaAcceleratorDatabaseClassID = FromText("102BFB4C-1980-4e77-87DF-17B03D5B09DB");
const Guid kUsageLoggingClassID = FromText("0158C1A7-7819-4585-BF59-22B25D7D4AB5");
const Guid kIID_UsageLogging = FromText("E3C81FB6-56E5-4D13-8592-ACB0E4D88DEC");

const UTF8String kPrefQVT = "QVT";
const UTF8String kPrefWarnOnRemove = "WarnOnRemove";
const UTF8String kPrefIncrementOutputFilePath = "IncrementOutputFilePath";
const UTF8String kPrefRemoveOnExit = "RemoveOnExit";
const UTF8String kPrefUseOutputFilePath = "UseOutputFilePath";
const UTF8String kPrefBrightnessLevel = "BrightnessLevel";
const UTF8String kPrefOutputFilePath = "OutputFilePath";
const UTF8String kPrefScratchDiskLocation = "ScratchDiskLocation";
const UTF8String kPrefDefaultPresetFolder = "DefaultPresetFolder";
const UTF8String kPrefDefaultDropScannerPath = "DefaultDropScannerPath";
const UTF8String kPrefLastFormatClassID = "LastFormatClassID";
const UTF8String kPrefLastFormatFileType = "LastFormatFileType";
const UTF8String kPrefPresetPreference = "Preset Preference";
const UTF8String kPrefDelayedStart = "DelayedStart";
const UTF8String kPrefStartWhenIdle = "StartWhenIdle";
const UTF8String kPrefIdleTime = "IdleTime";
const UTF8String kPrefDisplayPreview = "DisplayPreview";
const UTF8String kPrefDelayStartTime = "DelayStartTime";
const UTF8String kPrefTimeBaseKey = "TimeBaseKey";
const UTF8String kPrefEmbedSrcXMPKey = "EmbedSrcXMPKey";
const UTF8String kPrefCacheSideBySideKey = "CacheSideBySideKey";
const UTF8String kPrefAdvancedModeButtonState = "AdvancedModeButtonState";
const UTF8String kPrefWidthHeightConstraint = "WidthHeightConstraint";
const UTF8String kPrefSelectedTabID = "sSelectedTabID";
const UTF8String kPrefEncoderFileType = "sEncoderFileType";
const UTF8String kPrefEncoderClassID = "sEncoderClassID";
const UTF8String kPrefOutputFileName = "sOutputFileName";
const UTF8String kPrefLastSelectedPresetType = "sLastSelectedPresetType";
const UTF8String kPrefLastSelectedPresetName = "sLastSelectedPresetName";
const UTF8String kPrefIncludeSourceXMP = "IncludeSourceXMP";
const UTF8String kPrefMaxRenderQuality = "MaxRenderQuality";
const UTF8String kPrefFrameBlending = "FrameBlending";
const UTF8String kPrefUsePreviewFile = "UsePreviewFile";
const UTF8String kPrefEnableLinktoSkyloom = "EnableLinktoSkyloom";
const UTF8String kPrefDontShowSkyloomProjCol = "DontShowSkyloomProjCol";
const UTF8String kPrefCurrentSkyloomProject = "CurrentSkyloomProject";
const UTF8String kPrefXMPExportOptions = "XMPExportOptions";
const UTF8String kPrefTopLevelThinningTemplateFilePath = "TopLevelThinningTemplateFilePath";
const UTF8String kPrefPantryThinningTemplateFilePath = "PantryThinningTemplateFilePath";
const UTF8String kPrefIncludeSourceCuePoints = "IncludeSourceCuePoints";
const UTF8String kPrefBatchSaveLocation = "Batch Save Location";
const UTF8String kPrefWatchFolderInfoSaveLocation = "Watch Folder Info Save Location";
const UTF8String kPrefAddFileDirectory = "Add File Directory";
const UTF8String kPrefPresetSelectDirectory = "Preset Select Directory";
const UTF8String sLanguagePrefKey = "LanguagePrefKey";
const UTF8String kPrefColumnWidths = "ColumnWidths";

const UTF8String kHotlinkRunUISettings = "HotlinkRun_UISettings";
const UTF8String kHotlinkRunSourceUISettings = "HotlinkRun_Source_UISettings";

const QDR::ImmutableString kBatchItemGroupSerializationKey =
    QDR::ImmutableString::CreateStatic("BatchItemGroupSerializationKey");

const UTF16String kSearchPresetCommand = Wide("QVT.SearchPreset");
const UTF16String kSearchPresetHelp =
    Wide("QVT.SearchPreset <string[Use % as wildcard]> - Command to search presets containing some text.");
const UTF16String kSkyloomLoginCommand = Wide("QVT.SkyloomLogin");
const UTF16String kSkyloomLoginHelp = Wide("QVT.SkyloomLogin - Command to login to the Skyloom server.");
const UTF16String kDragMoveDataType = Wide("QVT_DragMove");
const UTF16String kSharedPrefPaneClassName = Wide("SharedPrefPane");
const UTF8String kImageEncodingDone = "Encoding_Done";
const UTF8String kImageEncodingStopped = "Encoding_Stopped";
const UTF8String kImageEncodingError = "Encoding_error";
const UTF8String kImageDropScannerSmall = "P_DropScanner_Sm";
const UTF8String kImageCutwellAppIcon = "CWL_AppIcon";
const UTF8String kImageStagehandAppIcon = "KF_AppIcon";
const UTF8String kImageDiscwellAppIcon = "Discwell_AppIcon";

const UTF16String kSkyloomNotLoggedInID = Wide("NotLoggedInID");
const UTF16String kSkyloomDisabledID = Wide("DisabledID");
const UTF16String kSkyloomNoneID = Wide("NoneID");

namespace {
using namespace QDR;
// The language pop-up's identifiers, sub-language << 10 | primary.
const std::array<uint16_t, 16> kLanguageIDs{
    MakeLanguageID(kLanguage_English, kSubLanguage_English_US),
    MakeLanguageID(kLanguage_Czech, kSubLanguage_Default),
    MakeLanguageID(kLanguage_German, kSubLanguage_German),
    MakeLanguageID(kLanguage_Spanish, kSubLanguage_Spanish),
    MakeLanguageID(kLanguage_French, kSubLanguage_French),
    MakeLanguageID(kLanguage_Italian, kSubLanguage_Italian),
    MakeLanguageID(kLanguage_Japanese, kSubLanguage_Default),
    MakeLanguageID(kLanguage_Korean, kSubLanguage_Korean),
    MakeLanguageID(kLanguage_Dutch, kSubLanguage_Dutch),
    MakeLanguageID(kLanguage_Polish, kSubLanguage_Default),
    MakeLanguageID(kLanguage_Portuguese, kSubLanguage_Portuguese_Brazil),
    MakeLanguageID(kLanguage_Russian, kSubLanguage_Default),
    MakeLanguageID(kLanguage_Swedish, kSubLanguage_Swedish),
    MakeLanguageID(kLanguage_Turkish, kSubLanguage_Default),
    MakeLanguageID(kLanguage_Chinese, kSubLanguage_Chinese_Simplified),
    MakeLanguageID(kLanguage_Chinese, kSubLanguage_Chinese_Traditional),
};

const std::vector<PrefKey> kPreferenceKeys{
    {&kPrefQVT, PrefKind::ChildList},
    {&kPrefWarnOnRemove, PrefKind::Bool},
    {&kPrefIncrementOutputFilePath, PrefKind::Bool},
    {&kPrefRemoveOnExit, PrefKind::Bool},
    {&kPrefUseOutputFilePath, PrefKind::Bool},
    {&kPrefBrightnessLevel, PrefKind::Double},
    {&kPrefOutputFilePath, PrefKind::WideString},
    {&kPrefScratchDiskLocation, PrefKind::NotUsed},
    {&kPrefDefaultPresetFolder, PrefKind::NotUsed},
    {&kPrefDefaultDropScannerPath, PrefKind::WideString},
    {&kPrefLastFormatClassID, PrefKind::ULong32},
    {&kPrefLastFormatFileType, PrefKind::ULong32},
    {&kPrefPresetPreference, PrefKind::WideString},
    {&kPrefDelayedStart, PrefKind::Bool},
    {&kPrefStartWhenIdle, PrefKind::Bool},
    {&kPrefIdleTime, PrefKind::Double},
    {&kPrefDisplayPreview, PrefKind::Bool},
    {&kPrefDelayStartTime, PrefKind::WideString},
    {&kPrefTimeBaseKey, PrefKind::ULong32},
    {&kPrefEmbedSrcXMPKey, PrefKind::NotUsed},
    {&kPrefCacheSideBySideKey, PrefKind::Bool},
    {&kPrefAdvancedModeButtonState, PrefKind::NotUsed},
    {&kPrefWidthHeightConstraint, PrefKind::NotUsed},
    {&kPrefSelectedTabID, PrefKind::NotUsed},
    {&kPrefEncoderFileType, PrefKind::NotUsed},
    {&kPrefEncoderClassID, PrefKind::NotUsed},
    {&kPrefOutputFileName, PrefKind::NotUsed},
    {&kPrefLastSelectedPresetType, PrefKind::NotUsed},
    {&kPrefLastSelectedPresetName, PrefKind::NotUsed},
    {&kPrefIncludeSourceXMP, PrefKind::NotUsed},
    {&kPrefMaxRenderQuality, PrefKind::NotUsed},
    {&kPrefFrameBlending, PrefKind::NotUsed},
    {&kPrefUsePreviewFile, PrefKind::NotUsed},
    {&kPrefEnableLinktoSkyloom, PrefKind::Bool},
    {&kPrefDontShowSkyloomProjCol, PrefKind::Bool},
    {&kPrefCurrentSkyloomProject, PrefKind::WideString},
    {&kPrefXMPExportOptions, PrefKind::ULong32},
    {&kPrefTopLevelThinningTemplateFilePath, PrefKind::WideString},
    {&kPrefPantryThinningTemplateFilePath, PrefKind::WideString},
    {&kPrefIncludeSourceCuePoints, PrefKind::Bool},
    {&kPrefBatchSaveLocation, PrefKind::WideString},
    {&kPrefWatchFolderInfoSaveLocation, PrefKind::WideString},
    {&kPrefAddFileDirectory, PrefKind::WideString},
    {&kPrefPresetSelectDirectory, PrefKind::WideString},
    {&sLanguagePrefKey, PrefKind::Int32},
    {&kPrefColumnWidths, PrefKind::FloatList},
};
} // namespace

const std::vector<PrefKey>& GetPreferenceKeyTable() { return kPreferenceKeys; }

const std::array<uint16_t, 16>& GetLanguageIDTable() { return kLanguageIDs; }

const UTF16String& GetUserDocumentsFolder()
{
    // Taken on first use, so the folder variables of the process are read
    // once they are set.
    static const UTF16String folder = zereviz::filesupport::Dir::UserDocsDir().FullPath();
    return folder;
}

} // namespace QVT::Frontend
