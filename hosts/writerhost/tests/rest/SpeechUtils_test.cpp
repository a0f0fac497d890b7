// Language packs beside the all-users plug-ins folder and the data files
// found in a pack by extension.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "writerhost/rest/SpeechUtils.h"

namespace {

namespace fs = std::filesystem;
using zereviz::UTF16String;
using namespace Zq::SpeechUtils;

class SpeechUtilsTest : public testing::Test {
protected:
    void SetUp() override
    {
        mHome = fs::temp_directory_path() / ("wh-speech-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mHome);
        fs::create_directories(mHome / "Plug-ins");
        ::setenv("QVT_PLUGINS_DIR", (mHome / "Plug-ins").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("QVT_PLUGINS_DIR");
        fs::remove_all(mHome);
    }
    fs::path Pack(const std::string& name)
    {
        fs::path p = mHome / "Language Packs" / name;
        fs::create_directories(p);
        return p;
    }
    static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    static UTF16String W(const fs::path& p) { return zereviz::utility::UTF8to16(p.string()); }

    fs::path mHome;
};

// Without the "Language Packs" folder the list is left as it was.
TEST_F(SpeechUtilsTest, NoRootLeavesListAlone)
{
    std::vector<UTF16String> list{u"kept"};
    GetSupportedLanguages(list);
    EXPECT_EQ(list, std::vector<UTF16String>{u"kept"});
}

// Every pack folder is appended by full path; files in the root are not packs.
TEST_F(SpeechUtilsTest, PacksAreTheRootsSubfolders)
{
    Pack("English");
    Pack("German");
    Touch(mHome / "Language Packs" / "readme.txt");
    std::vector<UTF16String> list{u"kept"};
    GetSupportedLanguages(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], u"kept");
    EXPECT_NE(list[1].find(u"Language Packs/English"), UTF16String::npos);
    EXPECT_NE(list[2].find(u"Language Packs/German"), UTF16String::npos);
}

// Single-file lookups: by the last extension, any letter case, the first in
// folder order; a missing pack or file gives an empty text.
TEST_F(SpeechUtilsTest, SingleFileLookups)
{
    const fs::path pack = Pack("English");
    for (const char* name : {"b.AM", "c.am", "model.am.bak", "dict.sz", "norm.Ian", "x.tlm"})
        Touch(pack / name);
    EXPECT_EQ(GetAcousticModelFilePath(W(pack)), W(pack / "b.AM"));
    EXPECT_EQ(GetDictionaryFilePath(W(pack)), W(pack / "dict.sz"));
    EXPECT_EQ(GetNormalizeFilePath(W(pack)), W(pack / "norm.Ian"));

    const fs::path onlyBak = Pack("Backup");
    Touch(onlyBak / "model.am.bak");
    EXPECT_EQ(GetAcousticModelFilePath(W(onlyBak)), u"");
    EXPECT_EQ(GetDictionaryFilePath(W(mHome / "Language Packs" / "Missing")), u"");
}

// List lookups append every match and never clear: twice lists twice.
TEST_F(SpeechUtilsTest, ListLookupsAppend)
{
    const fs::path pack = Pack("English");
    for (const char* name : {"a.tlm", "b.TLM", "c.sid", "d.tlm.old"})
        Touch(pack / name);
    std::vector<UTF16String> models;
    GetLanguageModels(W(pack), models);
    GetLanguageModels(W(pack), models);
    EXPECT_EQ(models,
              (std::vector<UTF16String>{W(pack / "a.tlm"), W(pack / "b.TLM"), W(pack / "a.tlm"), W(pack / "b.TLM")}));
    std::vector<UTF16String> speakers{u"kept"};
    GetSpeakerIDs(W(pack), speakers);
    EXPECT_EQ(speakers, (std::vector<UTF16String>{u"kept", W(pack / "c.sid")}));
    std::vector<UTF16String> none;
    GetSpeakerIDs(W(mHome / "nowhere"), none);
    EXPECT_TRUE(none.empty());
}

} // namespace
