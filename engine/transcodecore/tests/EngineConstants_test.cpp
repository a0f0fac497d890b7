// The engine's named values against their texts, and the storage rule of
// unsigned 32-bit values in both builds' forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "BE/Backend.h"
#include "IngestHost/ImporterFactory.h"
#include "QDR/ClassFactory.h"
#include "transcodecore/EngineConstants.h"

namespace {

using namespace TranscodeCore;

// Turns an ID's text into the value that the tables below compare with the constants. A text that
// does not parse is recorded as a failure naming the text, and the default GUID is returned, so
// the calling loop goes on to its remaining rows.
QDR::GUID Parsed(const std::string& text)
{
    auto g = zereviz::utility::Guid::Parse(std::string_view(text));
    // A non-fatal check, because gtest's ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_TRUE(g.has_value()) << text;
    return g.value_or(QDR::GUID());
}

// Works on its own copy of the string, so the caller's text keeps its letter case and can still be
// compared with the result.
std::string Upper(std::string s)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values other
    // than EOF, which a plain char above 127 can become where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// One row of the ID table: the constant as compiled in, and the text it must equal once parsed.
// The text also labels a failing row.
struct IDCase {
    QDR::GUID id;
    const char* text;
};

// Pins each listed constant to its written form, so a mistyped digit in either place shows up as a
// mismatch. A new ID is covered by adding a row; the loop needs no change.
TEST(EngineConstants, ClassAndInterfaceIDsMatchTheirTexts)
{
    const IDCase cases[] = {
        {kEncoderFactoryClassID, "1EE2794E-C5C2-4947-8338-B5211C4E4649"},
        {kQVTPresetClassID, "42818BF4-7F63-412e-B268-FA9FC1F65E5D"},
        {kPresetManagerFactoryClassID, "10F35ED6-F40C-4a87-8D8C-8C5BE8F997EB"},
        {kCuePointEditorClassID, "CBEBC219-DAFC-4f3c-B776-DF92684003B6"},
        {kQVTWrapperFactoryClassID, "0EFB5BDD-6EAF-473F-ABF8-3C5C9FE1B342"},
        {kPresetDBClassID, "0F57F422-D37F-49d1-A045-E55ABDC687B3"},
        {kFootageOverrideSettingsClassID, "71087452-2A96-44eb-8467-C122CCEA9A31"},
        {kSkyloomManagerClassID, "E1B5954E-B7F5-462d-B00E-845675766D0D"},
        {kIID_IEncoder, "9B80AFE4-AA0D-422D-AA20-9C27E9054BD5"},
        {kIID_IEncoderFactory, "1EC5868F-96BD-477B-96D9-95F113CB8817"},
        {kIID_IEncoderPreview, "1D4DFD29-28F5-46D7-9B28-5188119423B5"},
        {kIID_ICuePointEditor, "8DD3CD83-A7DF-40EC-8202-5EF6621383F4"},
        {kIID_IPreset, "A62D3992-7F16-49D7-B311-4A314A07F11D"},
        {kIID_IPresetAttributes, "2E9BEEBE-978E-4F1C-BD9D-9F290EAC0B07"},
        {kIID_IPresetPrivate, "172D2CA7-6F6D-40D5-9F55-2C0C61C59E0C"},
        {kIID_IPresetDb, "F0659F78-E9F4-4046-8EE9-9F5028DC877B"},
        {kIID_IPresetManager, "38B774EA-950E-4C57-B978-5D2A98F4CE5E"},
        {kIID_IPresetManagerFactory, "B4A23E20-F8D4-48B6-8901-E093619F2367"},
        {kIID_ISkyloomManager, "9B80AFE4-AA0D-422D-AA20-9C26E9044BD5"},
        {kIID_IStandardFilters, "A3776551-B3E7-4005-BAFC-86FF78CC144D"},
        {kIID_IFiltersParams, "E680E947-9CA9-4419-847F-161BAA132EB5"},
        {kIID_IQVTWrapperFactory, "0A325938-44D9-476D-8CF2-E311A0FB70C4"},
        {kExporterFactoryClassID, "BFBBBB19-6B9D-4529-ADCC-5B356BB59CE9"},
        {kIID_IExporterFactory, "D3092DCF-904A-4A97-B4CA-66AED7540D57"},
        {kExporterParamContainerClassID, "5C20A4A5-5E7C-4032-85B8-26AD4531FE7B"},
        {kIID_IExporterParamContainer, "CBA5DAE1-3DCC-4C86-98A6-6CAAE3D2D544"},
        {kExporterParamContainerFactoryClassID, "35F03197-11FD-4397-8C65-90B7B6F87704"},
        {kIID_IExporterParamContainerFactory, "F239813C-DDE5-44C9-B426-CAA3D48FDD67"},
        {kExporterParamFactoryClassID, "1842EB54-2ACB-40a0-BC7F-0EF772697391"},
        {kPostEncoderFactoryClassID, "BB113FC0-C165-4f59-9F44-B899BF6E2093"},
        {kIID_IPostEncoderFactory, "338C88AA-3A99-4F70-B72D-64648A9AC801"},
        {kVideoFilterFactoryClassID, "34E537A8-0694-411f-B6DC-1377263DC87B"},
        {kIID_IVideoFilterFactory, "3AB2CED1-300F-4C9E-85C6-3EC54D2A7E5C"},
        {kImporterServiceClassID, "ABBB22E3-1D4D-4c87-8BFF-3162577F0528"},
        {kIID_ImporterServiceMediaInfo, "D1CDE6FB-7E90-4D4F-927D-D524641184B7"},
        {kIID_ImporterServiceFileTypes, "8DB73A9C-526F-4145-B454-98603C920FC2"},
        {kSourceFactoryClassID, "5CC3ADF1-363F-4987-AA9F-D50918CFAE31"},
        {kIID_SourceFactory, "8CB557CD-DF46-4F00-9260-857E0FDC6572"},
        {kFrameRendererClassID, "6593E8B4-4082-48a4-A816-D02043C80893"},
        {kIID_FrameRenderer, "C2608A2C-265D-494A-9106-AA8E794703BD"},
        {kUsageLogClassID, "0158C1A7-7819-4585-BF59-22B25D7D4AB5"},
        {kIID_UsageLog, "E3C81FB6-56E5-4D13-8592-ACB0E4D88DEC"},
        {kIID_FootageOverrideSettings, "79A05E56-4393-4F5D-AB61-494AC159B4CC"},
    };
    // Both checks in the loop are non-fatal, so one run reports every row that differs instead of
    // stopping at the first.
    for (const IDCase& c : cases) {
        // Parsed reports its own failure for a malformed text. This matters for the second check,
        // where two failed parses would both give the default GUID and compare equal.
        EXPECT_EQ(c.id, Parsed(c.text)) << c.text;
        // Letter case of the text does not change the bytes.
        EXPECT_EQ(Parsed(c.text), Parsed(Upper(c.text))) << c.text;
    }
    // The same IDs as the libraries that register or answer them.
    EXPECT_EQ(kImporterServiceClassID, Zq::kMediaInfoFactoryClassID);
    // The constants are defined separately in the libraries, so an edit on one side alone would
    // leave this engine asking for an ID that the other side does not use. These comparisons make
    // such a drift fail here.
    EXPECT_EQ(kIID_ImporterServiceMediaInfo, Zq::kIID_IImporterFactory);
    EXPECT_EQ(kSourceFactoryClassID, BE::kSourceFactoryClassID);
    EXPECT_EQ(kIID_SourceFactory, BE::kIID_ISourceFactory);
    // The two IDs are easily confused: their texts differ only in the last group, 9C27E9054BD5
    // against 9C26E9044BD5. Copying one over the other would make two different interfaces answer
    // to the same ID.
    EXPECT_NE(kIID_IEncoder, kIID_ISkyloomManager);
}

// Position matters here: entry i of kEngineClasses must carry both names[i] and ids[i]. For
// example, index 1 must pair "Preset" with kQVTPresetClassID. Moving, adding or removing a class
// means changing both lists in step.
TEST(EngineConstants, EngineClassesInRegistrationOrder)
{
    const char* const names[] = {"EncoderFactory",    "Preset",   "PresetManagerFactory",    "CuePointEditor",
                                 "QVTWrapperFactory", "PresetDb", "FootageOverrideSettings", "SkyloomManager"};
    const QDR::CLSID ids[] = {kEncoderFactoryClassID,          kQVTPresetClassID,         kPresetManagerFactoryClassID,
                              kCuePointEditorClassID,          kQVTWrapperFactoryClassID, kPresetDBClassID,
                              kFootageOverrideSettingsClassID, kSkyloomManagerClassID};
    // Fatal on purpose: the loop runs to the size of kEngineClasses but also indexes the two local
    // lists of eight, so a longer table would read past their ends.
    ASSERT_EQ(kEngineClasses.size(), 8u);
    for (size_t i = 0; i < kEngineClasses.size(); ++i) {
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(kEngineClasses[i].className, names[i]);
        EXPECT_EQ(kEngineClasses[i].classID, ids[i]);
        // Searching backwards from position 0 can match only at the start, so the result is 0 when
        // the name begins with 'k' and npos otherwise, even if a 'k' occurs later.
        EXPECT_EQ(std::string(kEngineClasses[i].constantName).rfind('k', 0), 0u);
    }
}

TEST(EngineConstants, NamesAndKeysAsWritten)
{
    // Brings constants of several string types to one form, so that a single loop can compare them
    // all.
    struct TextCase {
        // An owning string, so the row keeps its text after the temporaries made by the
        // conversions are gone. It also makes the comparison below one of characters, not of
        // pointers.
        std::string value;
        const char* expected;
    };
    // The comparison is exact, including case, spaces and punctuation. The two preset extension
    // constants, for instance, differ only by the leading dot: "epr" and ".epr".
    const TextCase cases[] = {
        {kPresetManagerStation.ToStdString(), "QVT.TranscodeCore.Station.PresetManagerStation"},
        {kFileBasePresetHandlerWorkerStation.ToStdString(),
         "QVT.TranscodeCore.Station.FileBasePresetHandlerWorkerStation"},
        {kSDKEventSuiteStation.ToStdString(), "zq.honeybellsupport.sdkeventsuite"},
        {kAfterJobHostSDKEventSuiteStation.ToStdString(), "AfterJobHost.sdkeventsuite"},
        {zereviz::utility::UTF16to8(kFiltersParamsMultiGroup), "FiltersParamsMultiGroup"},
        {zereviz::utility::UTF16to8(kAfterJobHostMultiGroup), "AfterJobHostMultiGroup"},
        {zereviz::utility::UTF16to8(kGuasianBlurFilterGroup), "GuasianBlurFilterGroup"},
        {zereviz::utility::UTF16to8(kGuasianBlurFilterGroupBlurriness), "GuasianBlurFilterGroup_Blurriness"},
        {zereviz::utility::UTF16to8(kGuasianBlurFilterGroupBlurDimension), "GuasianBlurFilterGroup_BlurDimension"},
        {kMatchnameGaussianBlur.ToStdString(), "KF.KSTV Gaussian Blur 2"},
        {kMatchnameCrop.ToStdString(), "KF.KSTV KFCrop"},
        {zereviz::utility::UTF16to8(kSkyloomNotLoggedInID), "NotLoggedInID"},
        {zereviz::utility::UTF16to8(kSkyloomDisabledID), "DisabledID"},
        {zereviz::utility::UTF16to8(kSkyloomNoneID), "NoneID"},
        {zereviz::utility::UTF16to8(kClientApplicationQVT), "QVT"},
        {zereviz::utility::UTF16to8(kClientApplicationCutwellPro), "CutwellPro"},
        {zereviz::utility::UTF16to8(kClientApplicationStagehandFX), "StagehandFX"},
        {zereviz::utility::UTF16to8(kInputFileTypeLinkedItem), "HL Item"},
        {zereviz::utility::UTF16to8(kFrameSizeAudioExport), "Audio Export"},
        {zereviz::utility::UTF16to8(kExtraOutputExtension), "vpr"},
        {kPrefGroupQVT, "QVT"},
        {kPrefPresetLanguage, "PresetLanguage"},
        {kPresetRecordName.ToStdString(), "QVTPreset"},
        {zereviz::utility::UTF16to8(kLocalizationKeyMarker), "$$$"},
        {zereviz::utility::UTF16to8(kPresetCacheFileName), "PresetCache.xml"},
        {zereviz::utility::UTF16to8(kPresetFileExtensionOnly), "epr"},
        {zereviz::utility::UTF16to8(kPresetFileExtension), ".epr"},
        {kSeqOrigMasterTrackChannelType.ToStdString(), "QVTSeq.OrigMasterTrackChannelType"},
        {kFootageOverrideRecordName.ToStdString(), "FootageOverrideSettings"},
        {zereviz::utility::UTF16to8(kSyntheticImporterPrefix), "Synthetic:"},
        {zereviz::utility::UTF16to8(kSummarySeparator), ", "},
        {zereviz::utility::UTF16to8(kDummyProjectName), "DummyProject"},
        {kExecutableExtensionKey, "ExecutableExtensionWin"},
        {kCuePointElementRoot, "FLVCoreCuePoints"},
        {kCuePointTypeActionScript, "actionscript"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.value, c.expected);
    // Compared in UTF-16 without a conversion to UTF-8, which ties the engine's prefix directly to
    // the importer library's own constant as well as to the literal in the table.
    EXPECT_EQ(kSyntheticImporterPrefix, zereviz::UTF16String(Zq::kSyntheticPrefix));
}

// Checks text and position together, so inserting a key in the middle of kPreferenceKeys shifts
// the later ones and fails from that index on. A new key needs its text at the same place in this
// list.
TEST(EngineConstants, PreferenceKeysInTheHeadersOrder)
{
    const char* const expected[] = {"WarnOnRemove",
                                    "IncrementOutputFilePath",
                                    "RemoveOnExit",
                                    "UseOutputFilePath",
                                    "BrightnessLevel",
                                    "OutputFilePath",
                                    "DefaultPresetFolder",
                                    "DefaultDropScannerPath",
                                    "LastFormatClassID",
                                    "LastFormatFileType",
                                    "Preset Preference",
                                    "StartWhenIdle",
                                    "IdleTime",
                                    "DisplayPreview",
                                    "DelayStartTime",
                                    "TimeBaseKey",
                                    "CacheSideBySideKey",
                                    "WidthHeightConstraint",
                                    "sSelectedTabID",
                                    "sEncoderFileType",
                                    "sEncoderClassID",
                                    "sLastSelectedPresetType",
                                    "sLastSelectedPresetName",
                                    "IncludeSourceXMP",
                                    "MaxRenderQuality",
                                    "FrameBlending",
                                    "UsePreviewFile",
                                    "EnableLinktoSkyloom",
                                    "DontShowSkyloomProjCol",
                                    "CurrentSkyloomProject",
                                    "XMPExportOptions",
                                    "TopLevelThinningTemplateFilePath",
                                    "PantryThinningTemplateFilePath"};
    // The count comes from the list itself, so no number has to be kept up to date. The check is
    // fatal because the loop would otherwise index past the end of the shorter list.
    ASSERT_EQ(kPreferenceKeys.size(), std::size(expected));
    for (size_t i = 0; i < kPreferenceKeys.size(); ++i)
        EXPECT_STREQ(kPreferenceKeys[i], expected[i]) << i;
}

TEST(EngineConstants, RecordKeysInWritingOrder)
{
    // Each row carries its constant beside its text, so rows do not depend on an index. Preset and
    // footage keys share the table since both are checked in the same way.
    const std::vector<std::pair<QDR::ImmutableString, const char*>> preset = {
        {kPresetKeyPresetName, "PresetName"},
        {kPresetKeyPresetComments, "PresetComments"},
        {kPresetKeyPresetUserComments, "PresetUserComments"},
        {kPresetKeyExporterName, "ExporterName"},
        {kPresetKeyExporterClassID, "ExporterClassID"},
        {kPresetKeyExporterFileType, "ExporterFileType"},
        {kPresetKeyExportParamContainer, "ExportParamContainer"},
        {kPresetKeyFilterParamContainer, "FilterParamContainer"},
        {kPresetKeyPostProcParamContainer, "PostProcParamContainer"},
        {kPresetKeyPresetID, "PresetID"},
        {kPresetKeyDoAudio, "DoAudio"},
        {kPresetKeyDoVideo, "DoVideo"},
        {kPresetKeyDoEmulation, "DoEmulation"},
        {kPresetKeyStandardFilters, "StandardFilters"},
        {kPresetKeyCropState, "CropState"},
        {kPresetKeyCropRect, "CropRect"},
        {kPresetKeyCropType, "CropType"},
        {kPresetKeyDeinterlaceState, "DeinterlaceState"},
        {kFootageKeyOverrideFrameRate, "OverrideFrameRate"},
        {kFootageKeyOverriddenFrameRate, "OverriddenFrameRate"},
        {kFootageKeyOverridePAR, "OverridePAR"},
        {kFootageKeyOverriddenPAR, "OverriddenPAR"},
        {kFootageKeyOverrideFieldType, "OverrideFieldType"},
        {kFootageKeyOverriddenFieldType, "OverriddenFieldType"},
        {kFootageKeyIgnoreAlpha, "IgnoreAlpha"},
        {kFootageKeyInvertAlpha, "InvertAlpha"},
        {kFootageKeyRemovePulldown, "RemovePulldown"},
    };
    for (const auto& [key, text] : preset)
        EXPECT_EQ(key.ToStdString(), text);
    // These four keys are reached through an accessor that hands out a struct, not as separate
    // constants, so they are checked field by field.
    const PresetCacheKeys& cache = GetPresetCacheKeys();
    EXPECT_EQ(cache.directoryPath.ToStdString(), "DirectoryPath");
    EXPECT_EQ(cache.presetClassID.ToStdString(), "PresetClassID");
    EXPECT_EQ(cache.presetModifiedTime.ToStdString(), "PresetModifiedTime");
    EXPECT_EQ(cache.key.ToStdString(), "Key");
}

// ---- the storage rule ---------------------------------------------------------------------

class StorageRule : public ::testing::Test {
protected:
    // A negative result counts as failure; zero and positive results pass. A fatal failure in
    // SetUp makes gtest skip the test body, so no map is created without an initialized backend.
    void SetUp() override { ASSERT_GE(BE::Initialize(), 0); }
    // Runs after the test body has returned, so the maps held in its local variables have already
    // gone out of scope when the backend shuts down.
    void TearDown() override { BE::Shutdown(); }
    QDR::InterfaceRef<BE::IPropertyMap> NewMap()
    {
        auto map = QDR::CreateClassInstanceRef<BE::IPropertyMap>(BE::kPropertyMapClassID);
        EXPECT_TRUE(map);
        return map;
    }
};

// The bool parameter picks the form: false is the narrow one with type number 6, true the wide one
// with type number 8.
TEST_F(StorageRule, TypeNumbersOfTheTwoForms)
{
    EXPECT_EQ(UInt32Store<false>::kTypeNumber, 6);
    EXPECT_EQ(UInt32Store<true>::kTypeNumber, 8);
    // UInt32Storage is the form the current build uses: the wide one where pointers have 4 bytes,
    // the narrow one otherwise. The two lines above check both forms in either build.
    EXPECT_EQ(UInt32Storage::kTypeNumber, sizeof(void*) == 4 ? 8 : 6);
}

TEST_F(StorageRule, WideFormReadsTheLow32BitsOfA64BitValue)
{
    auto map = NewMap();
    // Stored directly as 64 bits, bypassing Set, because Set takes a 32-bit value and could not
    // place anything above bit 31.
    map->SetValue(kSeqOrigMasterTrackChannelType, BE::SerializeableValue<uint64_t>(0x1'2345'6789ull), false);
    uint32_t value = 7;
    // Get reports success although the value does not fit. From 0x123456789 the leading 1 is bit
    // 32 and is dropped, leaving 0x23456789; there is no clamping to the 32-bit maximum.
    EXPECT_TRUE(UInt32Store<true>::Get(*map, kSeqOrigMasterTrackChannelType, value));
    EXPECT_EQ(value, 0x2345'6789u);
}

TEST_F(StorageRule, A32BitValueComesBackUnchangedInBothForms)
{
    // Zero, a small number and the largest value. The last has its top bit set, so it would expose
    // a widening that goes through a signed type.
    for (const uint32_t v : {0u, 3u, 0xFFFF'FFFFu}) {
        auto narrow = NewMap();
        UInt32Store<false>::Set(*narrow, kSeqOrigMasterTrackChannelType, v);
        // Starts at 1, which is none of the tested values, so a Get that returned true without
        // writing would be noticed.
        uint32_t back = 1;
        EXPECT_TRUE(UInt32Store<false>::Get(*narrow, kSeqOrigMasterTrackChannelType, back));
        EXPECT_EQ(back, v);

        // A fresh map, so the wide form cannot pick up what the narrow form stored under the same
        // key.
        auto wide = NewMap();
        UInt32Store<true>::Set(*wide, kSeqOrigMasterTrackChannelType, v);
        BE::SerializeableValue<uint64_t> stored;
        // Reads the map without going through UInt32Store, to see the full 64 bits that Set left
        // there. For 0xFFFFFFFF they must be 0x00000000FFFFFFFF; sign extension would give all
        // ones.
        ASSERT_TRUE(wide->GetValue(kSeqOrigMasterTrackChannelType, stored));
        EXPECT_EQ(stored.GetValue(), uint64_t(v)); // widened with zeros
        // Reset because the variable still holds v from the narrow check, which would let the next
        // comparison pass even if nothing were written.
        back = 1;
        EXPECT_TRUE(UInt32Store<true>::Get(*wide, kSeqOrigMasterTrackChannelType, back));
        EXPECT_EQ(back, v);
    }
}

// Callers can rely on this by putting a default in the variable before calling Get: with no entry
// under the key, Get returns false and the default stays.
TEST_F(StorageRule, AMissingKeyLeavesTheValue)
{
    auto map = NewMap();
    uint32_t value = 42;
    EXPECT_FALSE(UInt32Store<false>::Get(*map, kSeqOrigMasterTrackChannelType, value));
    EXPECT_FALSE(UInt32Store<true>::Get(*map, kSeqOrigMasterTrackChannelType, value));
    // One check after both calls is enough, since the two forms were given the same variable and
    // neither may write to it.
    EXPECT_EQ(value, 42u);
}

} // namespace
