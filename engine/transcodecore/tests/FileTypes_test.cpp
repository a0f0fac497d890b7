// The importable file types: the record rules as one table, and the list
// through the importer host with the test importer loaded.
#include "PresetTestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "IngestHost/IngestHost.h"
#include "sdk/HostMediaSuites.h"
#include "transcodecore/FileTypes.h"
#include "transcodecore/MediaHelpers.h"

namespace tctest {
namespace {

using namespace TranscodeCore;

class TestImporterInfo : public QDR::ObjectImpl<TestImporterInfo, Zq::IImporterInfo> {
public:
    explicit TestImporterInfo(std::vector<Zq::FileTypeEntry> entries) : mEntries(std::move(entries)) {}
    uint32_t GetImporterCode() override { return 1; }
    zereviz::UTF16String GetModulePath() override { return u"test"; }
    void GetFileTypeEntries(std::vector<Zq::FileTypeEntry>& out) override { out = mEntries; }

private:
    std::vector<Zq::FileTypeEntry> mEntries;
};

Zq::IImporterInfoRef Importer(const std::vector<std::pair<std::u16string, std::u16string>>& records)
{
    std::vector<Zq::FileTypeEntry> entries;
    for (auto& [name, patterns] : records) {
        Zq::FileTypeEntry e;
        e.description = name;
        e.patterns = patterns;
        entries.push_back(e);
    }
    return Zq::IImporterInfoRef(new TestImporterInfo(std::move(entries)));
}

// The record rules, one row per case.
TEST(ImporterFileTypesTest, RecordRulesTable)
{
    using Ext = std::set<std::u16string>;
    struct Case {
        const char* label;
        std::vector<Zq::IImporterInfoRef> importers;
        std::vector<std::pair<std::u16string, Ext>> expected;
    } cases[] = {
        {"duplicates and empty items", {Importer({{u"AVI", u"*.avi;*.AVI;"}})}, {{u"AVI", Ext{u"AVI"}}}},
        {"no star-dot", {Importer({{u"AVI", u"avi"}})}, {{u"AVI", Ext{u"AVI"}}}},
        {"only a separator", {Importer({{u"Empty", u";"}})}, {{u"Empty", Ext{}}}},
        {"no patterns", {Importer({{u"None", u""}})}, {}},
        {"first importer wins",
         {Importer({{u"Movie", u"*.mov"}}), Importer({{u"Movie", u"*.qt"}, {u"Other", u"*.oth;*.b"}})},
         {{u"Movie", Ext{u"MOV"}}, {u"Other", Ext{u"B", u"OTH"}}}},
    };
    for (const Case& c : cases) {
        FileTypeList types;
        AppendImporterFileTypes(c.importers, types);
        ASSERT_EQ(types.size(), c.expected.size()) << c.label;
        for (size_t i = 0; i < types.size(); ++i) {
            EXPECT_EQ(types[i].mName, c.expected[i].first) << c.label;
            EXPECT_EQ(types[i].mExtensions, c.expected[i].second) << c.label;
        }
    }
    FileTypeList types;
    EXPECT_THROW(AppendImporterFileTypes({Importer({{u"A", u"*.a"}}), Zq::IImporterInfoRef()}, types),
                 QDR::NullInterfaceException);
    EXPECT_EQ(types.size(), 1u) << "what came before the empty reference stays";
}

class SupportedTypesTest : public EngineTest {};

// Without importers the list is empty and asked for again; with the test
// importer loaded it holds its type.
TEST_F(SupportedTypesTest, ThroughTheImporterHost)
{
    IngestHost::Shutdown();
    IngestHost::Initialize();
    FileTypeList types{FileType{u"stale", {}}};
    GetSupportedImportFileTypes(types);
    EXPECT_TRUE(types.empty());
    ASSERT_EQ(IngestHost::LoadImporter(U16(QVT_TESTIMPORTER_PATH)), QDR::kSuccess);
    GetSupportedImportFileTypes(types);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].mName, u"Test Clip");
    EXPECT_EQ(types[0].mExtensions, (std::set<std::u16string>{u"TCLIP", u"TSTCLIP"}));
}

// A refused source's text says what is at its path: missing, a folder,
// empty, unreadable, of a type no importer lists (with the listed ones),
// damaged where the importer's answer speaks of permissions, or without
// content where the engine found no stream with any; any other answer keeps
// its own text.
TEST_F(SupportedTypesTest, ImportFailureTextsByWhatIsAtThePath)
{
    IngestHost::Shutdown();
    IngestHost::Initialize();
    ASSERT_EQ(IngestHost::LoadImporter(U16(QVT_TESTIMPORTER_PATH)), QDR::kSuccess);
    const std::string dir = ::testing::TempDir() + "importtexts_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir + "/folder.tclip");
    std::ofstream(dir + "/empty.tclip").close();
    for (const char* name : {"clip.ts", "noextension", "damaged.tclip", "locked.tclip"})
        std::ofstream(dir + "/" + name) << "not a clip";
    std::filesystem::permissions(dir + "/locked.tclip", std::filesystem::perms::none);
    const uint32_t open = 0xA0070081;
    const struct {
        const char* name;
        uint32_t code;
        const char16_t* text;
    } cases[] = {
        {"missing.tclip", open, u"The source file does not exist."},
        {"folder.tclip", open, u"The source is a folder, not a file."},
        {"empty.tclip", 0xA0070080, u"The source file is empty."},
        {"clip.ts", 0xA0070064, u"No importer takes files of the type .ts. The types taken are .TCLIP, .TSTCLIP."},
        {"noextension", 0xA0070064,
         u"No importer takes files of the type without extension. The types taken are .TCLIP, .TSTCLIP."},
        {"damaged.tclip", open, u"The source file appears to be corrupted. Please check that it is a valid file."},
        {"damaged.tclip", 0xA0140067,
         u"The source file appears to be corrupted. Please check that it is a valid file."},
        {"damaged.tclip", 0xA0070085, u"Unsupported video bit depth in source file."},
        {"damaged.tclip", 0xA014006A, u"The source file does not have any importable content."},
        {"locked.tclip", open, u"The source file cannot be read: permission denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A privileged user reads every file: the mode cannot refuse it.
        if (std::string(c.name) == "locked.tclip" && ::geteuid() == 0)
            continue;
        EXPECT_EQ(ImportFailureText(int32_t(c.code), U16(dir + "/" + c.name)), c.text);
    }
    std::filesystem::remove_all(dir);
}

// What an importer told of a refusal, as the sentence that follows the
// result's text: each place of damage with its number, and what is not
// taken with and without what is.
TEST_F(SupportedTypesTest, ImportFailureDetailsAsSentences)
{
    using IngestHost::ImportFailureDetail;
    const struct {
        ImportFailureDetail detail;
        const char16_t* text;
    } cases[] = {
        {{kImportDamageHeader, 0, u"", u""}, u"The damage is in its header."},
        {{kImportDamageIndex, 0, u"", u""}, u"The damage is in its index."},
        {{kImportDamageFrame, 31, u"", u""}, u"The damage is at frame 31."},
        {{kImportDamagePicture, 2, u"", u""}, u"The damage is at picture 2."},
        {{kImportDamageSample, 4800000001, u"", u""}, u"The damage is at sample 4800000001."},
        {{0, 0, u"16-bit samples", u"8-bit samples"},
         u"It holds 16-bit samples, which its importer does not take; it takes 8-bit samples."},
        {{0, 0, u"the CMYK colour model", u""}, u"It holds the CMYK colour model, which its importer does not take."},
        {{}, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportFailureDetailText(c.detail), c.text);
}

} // namespace
} // namespace tctest
