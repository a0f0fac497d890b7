/*
 * Checks the folder lookup and the small URL and string objects against a throwaway home folder.
 * Before a test body runs, the fixture makes a unique root, clears the variables that could steer
 * the lookup and points HOME inside the root. The tests then set variables or write files and
 * compare what Find returns, a path or an error as text. Environment variables belong to the whole
 * process, so these tests must not run in parallel threads.
 */
#include "CoreServices/CoreServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class CoreServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runner's own TMPDIR may still apply here, because the variables are cleared further
        // down. mkdtemp then replaces the six X characters in place, which is why it gets the
        // writable data().
        std::string pattern = (fs::temp_directory_path() / "coreservices-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        for (const char* name : kVariables)
            unsetenv(name);
        // The home folder is named but not created, so a successful lookup below it has to make
        // the missing parents too.
        setenv("HOME", (mRoot + "/home").c_str(), 1);
    }
    void TearDown() override
    {
        for (const char* name : kVariables)
            unsetenv(name);
        if (mHome)
            setenv("HOME", mHome->c_str(), 1);
        // With an error code remove_all does not throw, so a leftover that cannot be deleted does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }

    // The folder the lookup answers, or the error as text.
    std::string Find(OSType type, bool create, FSVolumeRefNum domain = kOnSystemDisk)
    {
        FSRef ref;
        OSErr err = FSFindFolder(domain, type, create, &ref);
        // An error text starts with "error " and so can never equal an expected absolute path.
        return err == noErr ? std::string(ref.path) : "error " + std::to_string(err);
    }

    static constexpr const char* kVariables[] = {
        "XDG_CONFIG_HOME",   "XDG_DATA_HOME",    "XDG_CACHE_HOME", "TMPDIR",           "XDG_DESKTOP_DIR",
        "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR", "XDG_MUSIC_DIR",  "XDG_PICTURES_DIR", "XDG_VIDEOS_DIR"};
    std::string mRoot;
    // Read while the fixture is constructed, which is before SetUp overwrites HOME.
    std::optional<std::string> mHome =
        std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
};

// Every type with a counterpart, from its variable, from the user folders'
// file and from the default under the home folder.
TEST_F(CoreServicesTest, FolderTable)
{
    fs::create_directories(mRoot + "/config");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first lookup. The relative videos entry must be ignored, which leaves home + "/Videos".
    std::ofstream(mRoot + "/config/user-dirs.dirs")
        << "# written by the desktop\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_PICTURES_DIR=\"" << mRoot
        << "/pics\"\nXDG_VIDEOS_DIR=\"relative\"\n";
    setenv("XDG_CONFIG_HOME", (mRoot + "/config").c_str(), 1);
    // The trailing slash must be gone from the answer, which is expected as "/desk".
    setenv("XDG_DESKTOP_DIR", (mRoot + "/desk/").c_str(), 1);
    // A relative value must be passed over in favour of home + "/.cache".
    setenv("XDG_CACHE_HOME", "not/absolute", 1);
    setenv("TMPDIR", (mRoot + "/tmp").c_str(), 1);
    const std::string home = mRoot + "/home";
    struct Case {
        OSType type;
        std::string folder;
    };
    const Case cases[] = {
        {kDesktopFolderType, mRoot + "/desk"},          {kDocumentsFolderType, home + "/Documents"},
        {kDownloadsFolderType, home + "/Downloads"},    {kMusicDocumentsFolderType, home + "/Tunes"},
        {kPictureDocumentsFolderType, mRoot + "/pics"}, {kMovieDocumentsFolderType, home + "/Videos"},
        {kPreferencesFolderType, mRoot + "/config"},    {kApplicationSupportFolderType, home + "/.local/share"},
        {kCachedDataFolderType, home + "/.cache"},      {kTemporaryFolderType, mRoot + "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The preferences folder is the config folder made above, so it cannot be missing at
        // first.
        if (c.type != kPreferencesFolderType) {
            EXPECT_EQ(Find(c.type, false), "error -43");
        }
        EXPECT_EQ(Find(c.type, true), c.folder);
        EXPECT_TRUE(fs::is_directory(c.folder));
        EXPECT_EQ(Find(c.type, false), c.folder);
    }
}

// A type or domain without a counterpart, and a folder that cannot be made.
TEST_F(CoreServicesTest, Errors)
{
    EXPECT_EQ(Find(0x666F6E74 /* 'font' */, true), "error -50");
    EXPECT_EQ(Find(kDocumentsFolderType, true, -32763), "error -50");
    EXPECT_EQ(FSFindFolder(kOnSystemDisk, kDocumentsFolderType, true, nullptr), paramErr);
    // A regular file stands where a parent folder is needed, so "docs" cannot be created below it
    // even with create set.
    std::ofstream(mRoot + "/file") << "x";
    setenv("XDG_DOCUMENTS_DIR", (mRoot + "/file/docs").c_str(), 1);
    EXPECT_EQ(Find(kDocumentsFolderType, true), "error -43");
}

// The URL and string objects: the path, its length in UTF-16 units and its
// text, which needs a buffer with room for the terminator.
TEST_F(CoreServicesTest, UrlAndString)
{
    FSRef ref;
    std::strcpy(ref.path, "/tmp/Ünïcode \xF0\x9F\x8E\xB5");
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
    ASSERT_NE(url, nullptr);
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFRelease(url);
    ASSERT_NE(path, nullptr);
    // "/tmp/" gives 5 units, the word 7, the space 1 and the last character, outside the basic
    // plane, a surrogate pair: 5 + 7 + 1 + 2 = 15.
    EXPECT_EQ(CFStringGetLength(path), 15);
    char buffer[64];
    std::string text = ref.path;
    // Exactly the text's byte count leaves no room for the terminator; one more byte, as below, is
    // enough.
    EXPECT_FALSE(CFStringGetCString(path, buffer, CFIndex(text.size()), kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(path, buffer, sizeof(buffer), 0x0600 /* ASCII */));
    ASSERT_TRUE(CFStringGetCString(path, buffer, CFIndex(text.size() + 1), kCFStringEncodingUTF8));
    EXPECT_EQ(std::string(buffer), text);
    CFRelease(path);

    std::strcpy(ref.path, "relative");
    EXPECT_EQ(CFURLCreateFromFSRef(kCFAllocatorDefault, &ref), nullptr);
}

} // namespace
