// The engine's named values: class and interface IDs, stations, group and
// effect names, record and preference keys, and the source media record.
// The presets, the metadata code and the batch library include this header
// too, so a value made here equals the one made there.
#pragma once

#include <array>
#include <cstdint>

#include "BE/Backend.h"
#include "BE/Media.h"
#include "BE/Serialization.h"
#include "Kvx/BinaryData.h"
#include "Kvx/GuidLiteral.h"
#include "QDR/CriticalSection.h"
#include "QDR/ImmutableString.h"
#include "qelcore/String.h"

#define TRANSCODECORE_EXPORT __attribute__((visibility("default")))

namespace TranscodeCore {

using Kvx::detail::MakeGuid;

// ---- the engine's creatable classes, in registration order -------------------
inline constexpr QDR::CLSID kEncoderFactoryClassID = MakeGuid("1EE2794E-C5C2-4947-8338-B5211C4E4649");
inline constexpr QDR::CLSID kQVTPresetClassID = MakeGuid("42818BF4-7F63-412e-B268-FA9FC1F65E5D");
inline constexpr QDR::CLSID kPresetManagerFactoryClassID = MakeGuid("10F35ED6-F40C-4a87-8D8C-8C5BE8F997EB");
inline constexpr QDR::CLSID kCuePointEditorClassID = MakeGuid("CBEBC219-DAFC-4f3c-B776-DF92684003B6");
inline constexpr QDR::CLSID kQVTWrapperFactoryClassID = MakeGuid("0EFB5BDD-6EAF-473F-ABF8-3C5C9FE1B342");
inline constexpr QDR::CLSID kPresetDBClassID = MakeGuid("0F57F422-D37F-49d1-A045-E55ABDC687B3");
inline constexpr QDR::CLSID kFootageOverrideSettingsClassID = MakeGuid("71087452-2A96-44eb-8467-C122CCEA9A31");
inline constexpr QDR::CLSID kSkyloomManagerClassID = MakeGuid("E1B5954E-B7F5-462d-B00E-845675766D0D");

// What the start-up registers each class under.
struct EngineClass {
    QDR::CLSID classID;
    const char* constantName;
    const char* className;
};
inline constexpr std::array<EngineClass, 8> kEngineClasses{{
    {kEncoderFactoryClassID, "kEncoderFactoryClassID", "EncoderFactory"},
    {kQVTPresetClassID, "kQVTPresetClassID", "Preset"},
    {kPresetManagerFactoryClassID, "kPresetManagerFactoryClassID", "PresetManagerFactory"},
    {kCuePointEditorClassID, "kCuePointEditorClassID", "CuePointEditor"},
    {kQVTWrapperFactoryClassID, "kQVTWrapperFactoryClassID", "QVTWrapperFactory"},
    {kPresetDBClassID, "kPresetDBClassID", "PresetDb"},
    {kFootageOverrideSettingsClassID, "kFootageOverrideSettingsClassID", "FootageOverrideSettings"},
    {kSkyloomManagerClassID, "kSkyloomManagerClassID", "SkyloomManager"},
}};

// ---- the engine's interfaces ---------------------------------------------------
inline constexpr QDR::IID kIID_IEncoder = MakeGuid("9B80AFE4-AA0D-422D-AA20-9C27E9054BD5");
inline constexpr QDR::IID kIID_IEncoderFactory = MakeGuid("1EC5868F-96BD-477B-96D9-95F113CB8817");
inline constexpr QDR::IID kIID_IEncoderPreview = MakeGuid("1D4DFD29-28F5-46D7-9B28-5188119423B5");
inline constexpr QDR::IID kIID_ICuePointEditor = MakeGuid("8DD3CD83-A7DF-40EC-8202-5EF6621383F4");
inline constexpr QDR::IID kIID_IPreset = MakeGuid("A62D3992-7F16-49D7-B311-4A314A07F11D");
inline constexpr QDR::IID kIID_IPresetAttributes = MakeGuid("2E9BEEBE-978E-4F1C-BD9D-9F290EAC0B07");
inline constexpr QDR::IID kIID_IPresetPrivate = MakeGuid("172D2CA7-6F6D-40D5-9F55-2C0C61C59E0C");
inline constexpr QDR::IID kIID_IPresetDb = MakeGuid("F0659F78-E9F4-4046-8EE9-9F5028DC877B");
inline constexpr QDR::IID kIID_IPresetManager = MakeGuid("38B774EA-950E-4C57-B978-5D2A98F4CE5E");
inline constexpr QDR::IID kIID_IPresetManagerFactory = MakeGuid("B4A23E20-F8D4-48B6-8901-E093619F2367");
// Differs from kIID_IEncoder in two digits of the last group.
inline constexpr QDR::IID kIID_ISkyloomManager = MakeGuid("9B80AFE4-AA0D-422D-AA20-9C26E9044BD5");
inline constexpr QDR::IID kIID_IStandardFilters = MakeGuid("A3776551-B3E7-4005-BAFC-86FF78CC144D");
inline constexpr QDR::IID kIID_IFiltersParams = MakeGuid("E680E947-9CA9-4419-847F-161BAA132EB5");
// The filter parameters' own class identity (answered beside the interface).
inline constexpr QDR::IID kFiltersParamsClassID = MakeGuid("13A6FD49-3150-4AEE-B4F5-188BEBD96377");
inline constexpr QDR::IID kIID_IQVTWrapperFactory = MakeGuid("0A325938-44D9-476D-8CF2-E311A0FB70C4");
// The preset class's own table (its setters), which only the engine's
// Preset answers, and the preset handler's worker request.
inline constexpr QDR::IID kIID_PresetClass = MakeGuid("B05D30B4-3450-4A68-8F07-C3490EF1CE0D");
inline constexpr QDR::IID kIID_FileBasedPresetHandlerWorker = MakeGuid("7BF90096-B019-440E-A204-1DE9E6A03F08");
// The footage-override class's own identity.
inline constexpr QDR::IID kIID_FootageOverrideSettings = MakeGuid("79A05E56-4393-4F5D-AB61-494AC159B4CC");

// ---- other libraries' classes the engine creates (and what it asks them for) ---
inline constexpr QDR::CLSID kExporterFactoryClassID = MakeGuid("BFBBBB19-6B9D-4529-ADCC-5B356BB59CE9");
inline constexpr QDR::IID kIID_IExporterFactory = MakeGuid("D3092DCF-904A-4A97-B4CA-66AED7540D57");
inline constexpr QDR::CLSID kExporterParamContainerClassID = MakeGuid("5C20A4A5-5E7C-4032-85B8-26AD4531FE7B");
inline constexpr QDR::IID kIID_IExporterParamContainer = MakeGuid("CBA5DAE1-3DCC-4C86-98A6-6CAAE3D2D544");
inline constexpr QDR::CLSID kExporterParamContainerFactoryClassID = MakeGuid("35F03197-11FD-4397-8C65-90B7B6F87704");
inline constexpr QDR::IID kIID_IExporterParamContainerFactory = MakeGuid("F239813C-DDE5-44C9-B426-CAA3D48FDD67");
inline constexpr QDR::CLSID kExporterParamFactoryClassID = MakeGuid("1842EB54-2ACB-40a0-BC7F-0EF772697391");
inline constexpr QDR::CLSID kPostEncoderFactoryClassID = MakeGuid("BB113FC0-C165-4f59-9F44-B899BF6E2093");
inline constexpr QDR::IID kIID_IPostEncoderFactory = MakeGuid("338C88AA-3A99-4F70-B72D-64648A9AC801");
inline constexpr QDR::CLSID kVideoFilterFactoryClassID = MakeGuid("34E537A8-0694-411f-B6DC-1377263DC87B");
inline constexpr QDR::IID kIID_IVideoFilterFactory = MakeGuid("3AB2CED1-300F-4C9E-85C6-3EC54D2A7E5C");

// ---- outside classes the engine creates ----------------------------------------
// The importer service: media information, and the importable file types.
inline constexpr QDR::CLSID kImporterServiceClassID = MakeGuid("ABBB22E3-1D4D-4c87-8BFF-3162577F0528");
inline constexpr QDR::IID kIID_ImporterServiceMediaInfo = MakeGuid("D1CDE6FB-7E90-4D4F-927D-D524641184B7");
inline constexpr QDR::IID kIID_ImporterServiceFileTypes = MakeGuid("8DB73A9C-526F-4145-B454-98603C920FC2");
// The source factory of the sequence builders.
inline constexpr QDR::CLSID kSourceFactoryClassID = MakeGuid("5CC3ADF1-363F-4987-AA9F-D50918CFAE31");
inline constexpr QDR::IID kIID_SourceFactory = MakeGuid("8CB557CD-DF46-4F00-9260-857E0FDC6572");
// The frame renderer of the encoder preview.
inline constexpr QDR::CLSID kFrameRendererClassID = MakeGuid("6593E8B4-4082-48a4-A816-D02043C80893");
inline constexpr QDR::IID kIID_FrameRenderer = MakeGuid("C2608A2C-265D-494A-9106-AA8E794703BD");
// The host's usage-logging service of the end-of-job record.
inline constexpr QDR::CLSID kUsageLogClassID = MakeGuid("0158C1A7-7819-4585-BF59-22B25D7D4AB5");
inline constexpr QDR::IID kIID_UsageLog = MakeGuid("E3C81FB6-56E5-4D13-8592-ACB0E4D88DEC");

// ---- stations ----------------------------------------------------------------------
inline const QDR::ImmutableString kPresetManagerStation =
    QDR::ImmutableString::CreateStatic("QVT.TranscodeCore.Station.PresetManagerStation");
// "FileBase" without d, as the station has always been named.
inline const QDR::ImmutableString kFileBasePresetHandlerWorkerStation =
    QDR::ImmutableString::CreateStatic("QVT.TranscodeCore.Station.FileBasePresetHandlerWorkerStation");
inline const QDR::ImmutableString kSDKEventSuiteStation =
    QDR::ImmutableString::CreateStatic("zq.honeybellsupport.sdkeventsuite");
inline const QDR::ImmutableString kAfterJobHostSDKEventSuiteStation =
    QDR::ImmutableString::CreateStatic("AfterJobHost.sdkeventsuite");

// The preset handler's worker queue: its priority and its two names.
inline constexpr int32_t kWorkerQueuePriority = 3;
inline constexpr char kWorkerQueueName[] = "TranscodeCore::FileBasedPresetHandler::WorkerQ";
inline constexpr char kWorkerQueueShortName[] = "FileBasedPresetHandler::WorkerQ";

// ---- parameter groups and effects ---------------------------------------------------
inline constexpr char16_t kFiltersParamsMultiGroup[] = u"FiltersParamsMultiGroup";
inline constexpr char16_t kAfterJobHostMultiGroup[] = u"AfterJobHostMultiGroup";
// "Guasian" as the stored names spell it.
inline constexpr char16_t kGuasianBlurFilterGroup[] = u"GuasianBlurFilterGroup";
inline constexpr char16_t kGuasianBlurFilterGroupBlurriness[] = u"GuasianBlurFilterGroup_Blurriness";
inline constexpr char16_t kGuasianBlurFilterGroupBlurDimension[] = u"GuasianBlurFilterGroup_BlurDimension";
inline const QDR::ImmutableString kMatchnameGaussianBlur =
    QDR::ImmutableString::CreateStatic("KF.KSTV Gaussian Blur 2");
inline const QDR::ImmutableString kMatchnameCrop = QDR::ImmutableString::CreateStatic("KF.KSTV KFCrop");

// ---- metadata-service project values -------------------------------------------------
inline constexpr char16_t kSkyloomNotLoggedInID[] = u"NotLoggedInID";
inline constexpr char16_t kSkyloomDisabledID[] = u"DisabledID";
inline constexpr char16_t kSkyloomNoneID[] = u"NoneID";

// ---- texts of the end-of-job record ----------------------------------------------------
inline constexpr char16_t kClientApplicationQVT[] = u"QVT";
inline constexpr char16_t kClientApplicationCutwellPro[] = u"CutwellPro";
inline constexpr char16_t kClientApplicationStagehandFX[] = u"StagehandFX";
inline constexpr char16_t kInputFileTypeLinkedItem[] = u"HL Item";
inline constexpr char16_t kFrameSizeAudioExport[] = u"Audio Export";
inline constexpr char16_t kExtraOutputExtension[] = u"vpr";

// ---- application preferences: group "QVT" (UTF-8), keys in the header's order --------
inline constexpr char kPrefGroupQVT[] = "QVT";
inline constexpr char kPrefWarnOnRemove[] = "WarnOnRemove";
inline constexpr char kPrefIncrementOutputFilePath[] = "IncrementOutputFilePath";
inline constexpr char kPrefRemoveOnExit[] = "RemoveOnExit";
inline constexpr char kPrefUseOutputFilePath[] = "UseOutputFilePath";
inline constexpr char kPrefBrightnessLevel[] = "BrightnessLevel";
inline constexpr char kPrefOutputFilePath[] = "OutputFilePath";
inline constexpr char kPrefDefaultPresetFolder[] = "DefaultPresetFolder";
inline constexpr char kPrefDefaultDropScannerPath[] = "DefaultDropScannerPath";
inline constexpr char kPrefLastFormatClassID[] = "LastFormatClassID";
inline constexpr char kPrefLastFormatFileType[] = "LastFormatFileType";
inline constexpr char kPrefPresetPreference[] = "Preset Preference";
inline constexpr char kPrefStartWhenIdle[] = "StartWhenIdle";
inline constexpr char kPrefIdleTime[] = "IdleTime";
inline constexpr char kPrefDisplayPreview[] = "DisplayPreview";
inline constexpr char kPrefDelayStartTime[] = "DelayStartTime";
inline constexpr char kPrefTimeBaseKey[] = "TimeBaseKey";
inline constexpr char kPrefCacheSideBySideKey[] = "CacheSideBySideKey";
inline constexpr char kPrefWidthHeightConstraint[] = "WidthHeightConstraint";
inline constexpr char kPrefSelectedTabID[] = "sSelectedTabID";
inline constexpr char kPrefEncoderFileType[] = "sEncoderFileType";
inline constexpr char kPrefEncoderClassID[] = "sEncoderClassID";
inline constexpr char kPrefLastSelectedPresetType[] = "sLastSelectedPresetType";
inline constexpr char kPrefLastSelectedPresetName[] = "sLastSelectedPresetName";
inline constexpr char kPrefIncludeSourceXMP[] = "IncludeSourceXMP";
inline constexpr char kPrefMaxRenderQuality[] = "MaxRenderQuality";
inline constexpr char kPrefFrameBlending[] = "FrameBlending";
inline constexpr char kPrefUsePreviewFile[] = "UsePreviewFile";
inline constexpr char kPrefEnableLinktoSkyloom[] = "EnableLinktoSkyloom";
inline constexpr char kPrefDontShowSkyloomProjCol[] = "DontShowSkyloomProjCol";
inline constexpr char kPrefCurrentSkyloomProject[] = "CurrentSkyloomProject";
inline constexpr char kPrefXMPExportOptions[] = "XMPExportOptions";
inline constexpr char kPrefTopLevelThinningTemplateFilePath[] = "TopLevelThinningTemplateFilePath";
inline constexpr char kPrefPantryThinningTemplateFilePath[] = "PantryThinningTemplateFilePath";
inline constexpr std::array<const char*, 33> kPreferenceKeys{kPrefWarnOnRemove,
                                                             kPrefIncrementOutputFilePath,
                                                             kPrefRemoveOnExit,
                                                             kPrefUseOutputFilePath,
                                                             kPrefBrightnessLevel,
                                                             kPrefOutputFilePath,
                                                             kPrefDefaultPresetFolder,
                                                             kPrefDefaultDropScannerPath,
                                                             kPrefLastFormatClassID,
                                                             kPrefLastFormatFileType,
                                                             kPrefPresetPreference,
                                                             kPrefStartWhenIdle,
                                                             kPrefIdleTime,
                                                             kPrefDisplayPreview,
                                                             kPrefDelayStartTime,
                                                             kPrefTimeBaseKey,
                                                             kPrefCacheSideBySideKey,
                                                             kPrefWidthHeightConstraint,
                                                             kPrefSelectedTabID,
                                                             kPrefEncoderFileType,
                                                             kPrefEncoderClassID,
                                                             kPrefLastSelectedPresetType,
                                                             kPrefLastSelectedPresetName,
                                                             kPrefIncludeSourceXMP,
                                                             kPrefMaxRenderQuality,
                                                             kPrefFrameBlending,
                                                             kPrefUsePreviewFile,
                                                             kPrefEnableLinktoSkyloom,
                                                             kPrefDontShowSkyloomProjCol,
                                                             kPrefCurrentSkyloomProject,
                                                             kPrefXMPExportOptions,
                                                             kPrefTopLevelThinningTemplateFilePath,
                                                             kPrefPantryThinningTemplateFilePath};
// The system preset cache's own key in the same group.
inline constexpr char kPrefPresetLanguage[] = "PresetLanguage";

// ---- the preset record ------------------------------------------------------------------
inline const QDR::ImmutableString kPresetRecordName = QDR::ImmutableString::CreateStatic("QVTPreset");
inline const QDR::ImmutableString kPresetKeyPresetName = QDR::ImmutableString::CreateStatic("PresetName");
inline const QDR::ImmutableString kPresetKeyPresetComments = QDR::ImmutableString::CreateStatic("PresetComments");
inline const QDR::ImmutableString kPresetKeyPresetUserComments =
    QDR::ImmutableString::CreateStatic("PresetUserComments");
inline const QDR::ImmutableString kPresetKeyExporterName = QDR::ImmutableString::CreateStatic("ExporterName");
inline const QDR::ImmutableString kPresetKeyExporterClassID = QDR::ImmutableString::CreateStatic("ExporterClassID");
inline const QDR::ImmutableString kPresetKeyExporterFileType = QDR::ImmutableString::CreateStatic("ExporterFileType");
inline const QDR::ImmutableString kPresetKeyExportParamContainer =
    QDR::ImmutableString::CreateStatic("ExportParamContainer");
inline const QDR::ImmutableString kPresetKeyFilterParamContainer =
    QDR::ImmutableString::CreateStatic("FilterParamContainer");
inline const QDR::ImmutableString kPresetKeyPostProcParamContainer =
    QDR::ImmutableString::CreateStatic("PostProcParamContainer");
inline const QDR::ImmutableString kPresetKeyPresetID = QDR::ImmutableString::CreateStatic("PresetID");
inline const QDR::ImmutableString kPresetKeyDoAudio = QDR::ImmutableString::CreateStatic("DoAudio");
inline const QDR::ImmutableString kPresetKeyDoVideo = QDR::ImmutableString::CreateStatic("DoVideo");
inline const QDR::ImmutableString kPresetKeyDoEmulation = QDR::ImmutableString::CreateStatic("DoEmulation");
inline const QDR::ImmutableString kPresetKeyStandardFilters = QDR::ImmutableString::CreateStatic("StandardFilters");
inline const QDR::ImmutableString kPresetKeyCropState = QDR::ImmutableString::CreateStatic("CropState");
inline const QDR::ImmutableString kPresetKeyCropRect = QDR::ImmutableString::CreateStatic("CropRect");
inline const QDR::ImmutableString kPresetKeyCropType = QDR::ImmutableString::CreateStatic("CropType");
inline const QDR::ImmutableString kPresetKeyDeinterlaceState = QDR::ImmutableString::CreateStatic("DeinterlaceState");
// A text of the record that starts so is a localisation key.
inline constexpr char16_t kLocalizationKeyMarker[] = u"$$$";

// The placeholder preset: its file title (the extension follows) in the
// preferences folder, and its localised name.
inline constexpr char16_t kPlaceholderPresetTitle[] = u"Placeholder Preset";
inline constexpr char kPlaceholderPresetNameKey[] = "$$$/QVT/TranscodeCore/Preset_Custom_Preset=Custom";

// ---- the system preset cache ---------------------------------------------------------------
inline constexpr char16_t kPresetCacheFileName[] = u"PresetCache.xml";
// The cache's record keys are made at first use, as dynamic strings.
struct PresetCacheKeys {
    QDR::ImmutableString directoryPath, presetName, presetID, presetClassID, presetFileType, presetPath,
        presetModifiedTime, key;
};
TRANSCODECORE_EXPORT const PresetCacheKeys& GetPresetCacheKeys();

// ---- preset files: exported data of the engine ------------------------------------------------
// Both are built from literals, so neither waits for the other's constructor.
extern TRANSCODECORE_EXPORT const zereviz::UTF16String kPresetFileExtensionOnly; // "epr"
extern TRANSCODECORE_EXPORT const zereviz::UTF16String kPresetFileExtension;     // ".epr"

// ---- sequence property -------------------------------------------------------------------------
// The master-track channel type the source of a proxy sequence had
// (unsigned 32-bit, through the storage rule below).
inline const QDR::ImmutableString kSeqOrigMasterTrackChannelType =
    QDR::ImmutableString::CreateStatic("QVTSeq.OrigMasterTrackChannelType");

// ---- cue-point files ------------------------------------------------------------------------------
inline constexpr char kCuePointElementRoot[] = "FLVCoreCuePoints";
inline constexpr char kCuePointElementCuePoint[] = "CuePoint";
inline constexpr char kCuePointElementTime[] = "Time";
inline constexpr char kCuePointElementType[] = "Type";
inline constexpr char kCuePointElementName[] = "Name";
inline constexpr char kCuePointElementParameters[] = "Parameters";
inline constexpr char kCuePointElementParameter[] = "Parameter";
inline constexpr char kCuePointElementValue[] = "Value";
inline constexpr char kCuePointTypeNavigation[] = "navigation";
inline constexpr char kCuePointTypeEvent[] = "event";
inline constexpr char kCuePointTypeActionScript[] = "actionscript";

// ---- the footage-override record -----------------------------------------------------------------
inline const QDR::ImmutableString kFootageOverrideRecordName =
    QDR::ImmutableString::CreateStatic("FootageOverrideSettings");
inline const QDR::ImmutableString kFootageKeyOverrideFrameRate =
    QDR::ImmutableString::CreateStatic("OverrideFrameRate");
inline const QDR::ImmutableString kFootageKeyOverriddenFrameRate =
    QDR::ImmutableString::CreateStatic("OverriddenFrameRate");
inline const QDR::ImmutableString kFootageKeyOverridePAR = QDR::ImmutableString::CreateStatic("OverridePAR");
inline const QDR::ImmutableString kFootageKeyOverriddenPAR = QDR::ImmutableString::CreateStatic("OverriddenPAR");
inline const QDR::ImmutableString kFootageKeyOverrideFieldType =
    QDR::ImmutableString::CreateStatic("OverrideFieldType");
inline const QDR::ImmutableString kFootageKeyOverriddenFieldType =
    QDR::ImmutableString::CreateStatic("OverriddenFieldType");
inline const QDR::ImmutableString kFootageKeyIgnoreAlpha = QDR::ImmutableString::CreateStatic("IgnoreAlpha");
inline const QDR::ImmutableString kFootageKeyInvertAlpha = QDR::ImmutableString::CreateStatic("InvertAlpha");
inline const QDR::ImmutableString kFootageKeyRemovePulldown = QDR::ImmutableString::CreateStatic("RemovePulldown");

// ---- other file constants ---------------------------------------------------------------------------
// A source path that starts so names a synthetic source; the same text as
// the importer host's Zq::kSyntheticPrefix.
extern TRANSCODECORE_EXPORT const zereviz::UTF16String kSyntheticImporterPrefix;
inline constexpr char16_t kSummarySeparator[] = u", ";
inline constexpr char16_t kDummyProjectName[] = u"DummyProject";
inline constexpr char kExecutableExtensionKey[] = "ExecutableExtensionWin";
// The module lock that Initialize and Terminate take around their use
// count; made at first use and kept until unload.
TRANSCODECORE_EXPORT QDR::CriticalSection& GetModuleLock();
// The engine singleton lock: taken where the engine's process-wide objects
// (preset database, preset-manager station and factory) are built and
// destroyed. Made on first use; a copy that loses the race is destroyed.
TRANSCODECORE_EXPORT QDR::CriticalSection& GetSingletonLock();

// ---- unsigned 32-bit values in storage ------------------------------------------------------------------
// The 64-bit build stores them as unsigned 32-bit values (type number 6);
// the 32-bit build has none and stores unsigned 64-bit values (type
// number 8): widened with zeros on writing, read back as the low 32 bits.
// kWide picks the 32-bit build's form, so both forms run in any build.
template <bool kWide>
struct UInt32Store {
    static constexpr Kvx::ValueTypeCode kTypeNumber = kWide ? Kvx::kValueType_UInt64 : Kvx::kValueType_UInt;

    static QDR::Result Write(BE::DataWriter& writer, const BE::Key& key, uint32_t value)
    {
        if constexpr (kWide)
            return writer.WriteValue(key, BE::SerializeableValue<uint64_t>(uint64_t(value)));
        else
            return writer.WriteValue(key, BE::SerializeableValue<uint32_t>(value));
    }
    // A missing key leaves `value` as it was.
    static QDR::Result Read(BE::DataReader& reader, const BE::Key& key, uint32_t& value)
    {
        if constexpr (kWide) {
            BE::SerializeableValue<uint64_t> v{uint64_t(value)};
            const QDR::Result r = reader.ReadValue(key, v);
            value = uint32_t(v.GetValue() & 0xFFFFFFFFu);
            return r;
        } else {
            BE::SerializeableValue<uint32_t> v(value);
            const QDR::Result r = reader.ReadValue(key, v);
            value = v.GetValue();
            return r;
        }
    }
    static void Set(BE::IPropertyMap& map, const BE::Key& key, uint32_t value)
    {
        if constexpr (kWide)
            map.SetValue(key, BE::SerializeableValue<uint64_t>(uint64_t(value)), false);
        else
            map.SetValue(key, BE::SerializeableValue<uint32_t>(value), false);
    }
    // True when the map holds the key; `value` is unchanged otherwise.
    static bool Get(BE::IPropertyMap& map, const BE::Key& key, uint32_t& value)
    {
        if constexpr (kWide) {
            BE::SerializeableValue<uint64_t> v;
            if (!map.GetValue(key, v))
                return false;
            value = uint32_t(v.GetValue() & 0xFFFFFFFFu);
        } else {
            BE::SerializeableValue<uint32_t> v;
            if (!map.GetValue(key, v))
                return false;
            value = v.GetValue();
        }
        return true;
    }
};
// The form of this build.
using UInt32Storage = UInt32Store<(sizeof(void*) == 4)>;

// ---- the source media record ------------------------------------------------------------------------------
// A source as the encoder and the batch encoder keep it: its media
// information (may be empty) and its XMP packet.
struct SourceMedia {
    BE::Deprecated::IMediaInfoRef mediaInfo;
    Kvx::BinaryData xmp;
    // The source's Interpret Footage settings (a FootageOverrideSettings),
    // applied to the clip made from the media; null: none.
    QDR::InterfaceRef<QDR::QDRUnknown> footageOverrides;
};

} // namespace TranscodeCore
