// The front end's named values: exact texts and kinds, class IDs equal to
// their owners' although the texts differ in letter case, the language
// table and the values taken at load.
#include <gtest/gtest.h>

#include <map>

#include "FrontendConstants.h"
#include "batch/BatchConstants.h"
#include "dropscanner/DropScannerConstants.h"
#include "qelcore/FileSupport.h"
#include "transcodecore/EngineConstants.h"
#include "tunedeck/TuneDeckConstants.h"
#include "zq/Catalogue.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using zereviz::utility::Guid;

// The result of Parse is dereferenced with no check, so a caller must pass text that Parse
// accepts; here the callers pass literals or a library's own ID text.
Guid Parsed(const char* text) { return *Guid::Parse(std::string_view(text)); }

// Each class ID as its text gives it, and equal to the constant of the
// library that registers the class.
TEST(FrontendConstants, ClassIDsMatchTheirTextsAndTheirOwners)
{
    // The value is a reference, so a row looks at the front end's constant itself. The owner is
    // held by value, which lets a row give either another library's constant or the result of
    // Parsed.
    struct Row {
        const Guid& value;
        const char* text;
        Guid owner;
    };
    // The texts keep their letter case, mixed in most rows, such as "4adc" beside "BE03". The two
    // usage logging rows name no other library's constant: their owner is the same ID in lower
    // case, so they show that parsing ignores case.
    const Row rows[] = {
        {FE::kBatchFactoryClassID, "3BAAD9DD-95F9-4adc-BE03-1AE3CF013346", QVTBatch::kBatchFactoryClassID},
        {FE::kDropScannerManagerClassID, "ACD7A5BB-B624-4f9e-8C72-12C4F3EFFAD8",
         QVT::QVTDropScanner::kDropScannerManagerClassID},
        {FE::kQVTTuneDeckClassID, "5A876C53-0D9A-49d0-8D50-7CB5CEBD890C", Parsed(QVT::kQVTTuneDeckClassIDText)},
        {FE::kPresetDBClassID, "0F57F422-D37F-49d1-A045-E55ABDC687B3", TranscodeCore::kPresetDBClassID},
        {FE::kFootageOverrideSettingsClassID, "71087452-2A96-44eb-8467-C122CCEA9A31",
         TranscodeCore::kFootageOverrideSettingsClassID},
        {FE::kMediaAcceleratorDatabaseClassID, "102BFB4C-1980-4e77-87DF-17B03D5B09DB",
         Zq::kMediaAcceleratorDatabaseClassID},
        {FE::kUsageLoggingClassID, "0158C1A7-7819-4585-BF59-22B25D7D4AB5",
         Parsed("0158c1a7-7819-4585-bf59-22b25d7d4ab5")},
        {FE::kIID_UsageLogging, "E3C81FB6-56E5-4D13-8592-ACB0E4D88DEC", Parsed("e3c81fb6-56e5-4d13-8592-acb0e4d88dec")},
    };
    for (const Row& row : rows) {
        // Both checks are needed: this one ties the constant to the written text, the next to the
        // owner, so a change on either side alone fails. The text in the message tells which row
        // it was.
        EXPECT_EQ(row.value, Parsed(row.text)) << row.text;
        EXPECT_EQ(row.value, row.owner) << row.text;
        // Upper-case text of a value parsed from mixed case.
        std::string upper = row.text;
        // The loop variable is a reference, so the copy is changed in place: "4adc" becomes
        // "4ADC", digits and hyphens stay. The cast is needed because toupper is undefined for
        // negative char values.
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(row.value.AsStdString(), upper);
    }
}

// Every key with its exact text and its one kind.
TEST(FrontendConstants, PreferenceKeyTable)
{
    using K = FE::PrefKind;
    // The order counts, as the table is compared index by index. Keys marked NotUsed are listed
    // too, so dropping one from the table fails the size check.
    const std::vector<std::pair<std::string, K>> expected{
        {"QVT", K::ChildList},
        {"WarnOnRemove", K::Bool},
        {"IncrementOutputFilePath", K::Bool},
        {"RemoveOnExit", K::Bool},
        {"UseOutputFilePath", K::Bool},
        {"BrightnessLevel", K::Double},
        {"OutputFilePath", K::WideString},
        {"ScratchDiskLocation", K::NotUsed},
        {"DefaultPresetFolder", K::NotUsed},
        {"DefaultDropScannerPath", K::WideString},
        {"LastFormatClassID", K::ULong32},
        {"LastFormatFileType", K::ULong32},
        {"Preset Preference", K::WideString},
        {"DelayedStart", K::Bool},
        {"StartWhenIdle", K::Bool},
        {"IdleTime", K::Double},
        {"DisplayPreview", K::Bool},
        {"DelayStartTime", K::WideString},
        {"TimeBaseKey", K::ULong32},
        {"EmbedSrcXMPKey", K::NotUsed},
        {"CacheSideBySideKey", K::Bool},
        {"AdvancedModeButtonState", K::NotUsed},
        {"WidthHeightConstraint", K::NotUsed},
        {"sSelectedTabID", K::NotUsed},
        {"sEncoderFileType", K::NotUsed},
        {"sEncoderClassID", K::NotUsed},
        {"sOutputFileName", K::NotUsed},
        {"sLastSelectedPresetType", K::NotUsed},
        {"sLastSelectedPresetName", K::NotUsed},
        {"IncludeSourceXMP", K::NotUsed},
        {"MaxRenderQuality", K::NotUsed},
        {"FrameBlending", K::NotUsed},
        {"UsePreviewFile", K::NotUsed},
        {"EnableLinktoSkyloom", K::Bool},
        {"DontShowSkyloomProjCol", K::Bool},
        {"CurrentSkyloomProject", K::WideString},
        {"XMPExportOptions", K::ULong32},
        {"TopLevelThinningTemplateFilePath", K::WideString},
        {"PantryThinningTemplateFilePath", K::WideString},
        {"IncludeSourceCuePoints", K::Bool},
        {"Batch Save Location", K::WideString},
        {"Watch Folder Info Save Location", K::WideString},
        {"Add File Directory", K::WideString},
        {"Preset Select Directory", K::WideString},
        {"LanguagePrefKey", K::Int32},
        {"ColumnWidths", K::FloatList},
    };
    const auto& table = FE::GetPreferenceKeyTable();
    // This has to stop the test on a mismatch: the loop runs to the table's size and would read
    // past the end of the expected list if the table were longer.
    ASSERT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < table.size(); ++i) {
        // The key is dereferenced, so each entry must point to a string. The index is the message
        // here, since the text itself is what may differ; the kind check below names the key.
        EXPECT_EQ(*table[i].key, expected[i].first) << i;
        EXPECT_EQ(table[i].kind, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(FE::sLanguagePrefKey, "LanguagePrefKey");
}

// The other names, exactly as the system writes and reads them.
TEST(FrontendConstants, NamesAndTexts)
{
    // Each help text starts with the text of its own command, so renaming a command means changing
    // both rows.
    const std::vector<std::pair<std::u16string, std::u16string>> wide{
        {FE::kSearchPresetCommand, u"QVT.SearchPreset"},
        {FE::kSearchPresetHelp,
         u"QVT.SearchPreset <string[Use % as wildcard]> - Command to search presets containing some text."},
        {FE::kSkyloomLoginCommand, u"QVT.SkyloomLogin"},
        {FE::kSkyloomLoginHelp, u"QVT.SkyloomLogin - Command to login to the Skyloom server."},
        {FE::kDragMoveDataType, u"QVT_DragMove"},
        {FE::kSharedPrefPaneClassName, u"SharedPrefPane"},
        {FE::kSkyloomNotLoggedInID, u"NotLoggedInID"},
        {FE::kSkyloomDisabledID, u"DisabledID"},
        {FE::kSkyloomNoneID, u"NoneID"},
    };
    // The message goes to a narrow stream, so the UTF-16 text is converted to UTF-8 first.
    for (const auto& [value, text] : wide)
        EXPECT_EQ(value, text) << zereviz::utility::UTF16to8(text);
    // The spelling is not uniform and must stay so: "Encoding_error" has a small e where its two
    // neighbours have capitals. The last row's text is also what GroupXMLRoundTrip searches for in
    // the written XML.
    const std::vector<std::pair<std::string, std::string>> narrow{
        {FE::kImageEncodingDone, "Encoding_Done"},
        {FE::kImageEncodingStopped, "Encoding_Stopped"},
        {FE::kImageEncodingError, "Encoding_error"},
        {FE::kImageDropScannerSmall, "P_DropScanner_Sm"},
        {FE::kImageCutwellAppIcon, "CWL_AppIcon"},
        {FE::kImageStagehandAppIcon, "KF_AppIcon"},
        {FE::kImageDiscwellAppIcon, "Discwell_AppIcon"},
        {FE::kHotlinkRunUISettings, "HotlinkRun_UISettings"},
        {FE::kHotlinkRunSourceUISettings, "HotlinkRun_Source_UISettings"},
        {FE::kBatchItemGroupSerializationKey.ToStdString(), "BatchItemGroupSerializationKey"},
    };
    for (const auto& [value, text] : narrow)
        EXPECT_EQ(value, text);
}

// The language pop-up's identifiers in their order.
TEST(FrontendConstants, LanguageTable)
{
    // The order is not numeric (0x0409 comes before 0x0405, 0x0804 before 0x0404), so sorting the
    // table would fail here. The length is part of the std::array type, so adding a language means
    // changing the 16 as well.
    const std::array<uint16_t, 16> expected{0x0409, 0x0405, 0x0407, 0x040A, 0x040C, 0x0410, 0x0411, 0x0412,
                                            0x0413, 0x0415, 0x0416, 0x0419, 0x041D, 0x041F, 0x0804, 0x0404};
    EXPECT_EQ(FE::GetLanguageIDTable(), expected);
}

// The documents folder is the platform's, taken as a full path.
TEST(FrontendConstants, DocumentsFolder)
{
    // The expected path is asked from the platform during the test, so no machine's folder is
    // written here.
    EXPECT_EQ(FE::GetUserDocumentsFolder(), zereviz::filesupport::Dir::UserDocsDir().FullPath());
    // Two empty paths would pass the comparison above, so this check rules that case out.
    EXPECT_FALSE(FE::GetUserDocumentsFolder().empty());
}

} // namespace
} // namespace qstest
