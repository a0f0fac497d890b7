// The keys of the application preferences ("QVTPrefs.xml"). Each library
// that reads preferences compiles these in.
#pragma once

namespace QVT::foundation::prefs {

// Sections.
inline constexpr char kAppSection[] = "QVT";
// The main window's rectangle sits under this section and the settings window's under the next
// one. Both use the same four edge keys, so the section name alone keeps the two rectangles apart.
inline constexpr char kWindowPosSection[] = "WindowPos";
inline constexpr char kSettingsWindowPosSection[] = "SettingsWindowPos";
inline constexpr char kGeneralSection[] = "General";
inline constexpr char kAddFolderSection[] = "AddFolder";

// Window rectangles inside the two window sections.
inline constexpr char kLeft[] = "Left";
// The four values are edges, not a position and a size: the main window's defaults of 100, 100,
// 909, 735 make it 809 wide and 635 high.
inline constexpr char kTop[] = "Top";
inline constexpr char kRight[] = "Right";
inline constexpr char kBottom[] = "Bottom";

// Keys with a default written by the foundation.
inline constexpr char kWarnOnRemove[] = "WarnOnRemove";
inline constexpr char kIncrementOutputFilePath[] = "IncrementOutputFilePath";
inline constexpr char kRemoveOnExit[] = "RemoveOnExit";
inline constexpr char kUseOutputFilePath[] = "UseOutputFilePath";
// The Backend holds this setting too. At each first Initialize the Backend's value replaces the
// one stored here, and the stored one is handed over only when the Backend has none, so a change
// made here alone is lost at the next start.
inline constexpr char kCacheSideBySideKey[] = "CacheSideBySideKey";
inline constexpr char kStartWhenIdle[] = "StartWhenIdle";
inline constexpr char kIdleTime[] = "IdleTime";
inline constexpr char kIncludeSourceXMP[] = "IncludeSourceXMP";
inline constexpr char kMaxRenderQuality[] = "MaxRenderQuality";
inline constexpr char kUsePreviewFile[] = "UsePreviewFile";
// The lower-case "to" belongs to the stored key. Correcting the spelling would leave values in
// existing preference files unfound.
inline constexpr char kEnableLinktoSkyloom[] = "EnableLinktoSkyloom";
inline constexpr char kDontShowSkyloomProjCol[] = "DontShowSkyloomProjCol";
inline constexpr char kTopLevelThinningTemplateFilePath[] = "TopLevelThinningTemplateFilePath";
inline constexpr char kPantryThinningTemplateFilePath[] = "PantryThinningTemplateFilePath";
inline constexpr char kXMPExportOptions[] = "XMPExportOptions";

// Keys whose owners supply their own defaults.
inline constexpr char kOutputFilePath[] = "OutputFilePath";
inline constexpr char kBrightnessLevel[] = "BrightnessLevel";
inline constexpr char kScratchDiskLocation[] = "ScratchDiskLocation";
inline constexpr char kDefaultPresetFolder[] = "DefaultPresetFolder";
inline constexpr char kDefaultDropScannerPath[] = "DefaultDropScannerPath";
inline constexpr char kLastFormatClassID[] = "LastFormatClassID";
inline constexpr char kLastFormatFileType[] = "LastFormatFileType";
// The space is part of the key and has to stay for saved values to be found.
inline constexpr char kPresetPreference[] = "Preset Preference";
inline constexpr char kDelayedStart[] = "DelayedStart";
inline constexpr char kDisplayPreview[] = "DisplayPreview";
// A separate key from "DelayedStart" above, in spite of the similar spelling.
inline constexpr char kDelayStartTime[] = "DelayStartTime";
inline constexpr char kTimeBaseKey[] = "TimeBaseKey";
inline constexpr char kEmbedSrcXMPKey[] = "EmbedSrcXMPKey";
inline constexpr char kAdvancedModeButtonState[] = "AdvancedModeButtonState";
inline constexpr char kWidthHeightConstraint[] = "WidthHeightConstraint";
// From here to "sLastSelectedPresetName" the stored keys begin with an "s" that the constants'
// names lack. Search a preferences file for the quoted text, not for the constant.
inline constexpr char kSelectedTabID[] = "sSelectedTabID";
inline constexpr char kEncoderFileType[] = "sEncoderFileType";
inline constexpr char kEncoderClassID[] = "sEncoderClassID";
inline constexpr char kOutputFileName[] = "sOutputFileName";
inline constexpr char kLastSelectedPresetType[] = "sLastSelectedPresetType";
inline constexpr char kLastSelectedPresetName[] = "sLastSelectedPresetName";
inline constexpr char kFrameBlending[] = "FrameBlending";
inline constexpr char kCurrentSkyloomProject[] = "CurrentSkyloomProject";

// UTF-16, unlike the keys around it, because string values are kept as UTF16String while keys are
// passed as plain char.
inline constexpr char16_t kEmptyString[] = u"";
// The name of the change message; the foundation itself never sends it.
inline constexpr char kPreferencesChangedMessage[] = "be.preferences.changed";

} // namespace QVT::foundation::prefs
