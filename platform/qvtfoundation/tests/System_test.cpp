/*
 * Checks folder listing, library loading, the clock and the start-up call against the real file
 * system and loader. The listing and loading tests share a fixture that gives each of them a
 * temporary folder to fill. The loading test needs a real library, whose path comes in through the
 * QVTF_FIXTURE_LIB macro, and it calls that library's export before unloading it.
 */
#include "qvtfoundation/System.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "qelcore/String.h"

using namespace Pelorin;
using zereviz::utility::UTF8to16;

namespace {

class QvtSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvtf-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(mRoot); }
    // The temporary stream closes at the end of the statement, so the file is complete when this
    // returns.
    void Touch(const std::string& name) const { std::ofstream(mRoot + "/" + name) << "x"; }

    std::string mRoot;
};

// Only regular files directly in the folder whose name ends exactly in the
// extension, sorted by name, as full paths.
TEST_F(QvtSystem, DynamicLoadObjectsByExtension)
{
    // b is made before a to show the sorting. The others each miss the extension in one way:
    // capitals, a further suffix, a longer ending, no dot, or another extension.
    for (const char* name : {"b.vpe", "a.vpe", "c.VPE", "d.vpe.txt", "e.vpex", "vpe", "z.dll"})
        Touch(name);
    // A folder with a matching name must be left out, and so must a matching file one level down.
    std::filesystem::create_directory(mRoot + "/sub.vpe");
    std::filesystem::create_directory(mRoot + "/inner");
    Touch("inner/deep.vpe");

    std::unique_ptr<FileUtils::Folder> folder(FileUtils::Folder::CreateFolderObject(UTF8to16(mRoot).c_str()));
    ASSERT_TRUE(folder);
    std::vector<VWString> files;
    ASSERT_EQ(folder->GetDynamicLoadObjects(u".vpe", nullptr, files, 0), 0u);
    const std::vector<VWString> want = {UTF8to16(mRoot + "/a.vpe"), UTF8to16(mRoot + "/b.vpe")};
    EXPECT_EQ(files, want);

    // The vector still holds both earlier paths, so a single result also shows that the call
    // clears it first.
    ASSERT_EQ(folder->GetDynamicLoadObjects(u".vpe", u"b", files, 0), 0u);
    EXPECT_EQ(files, std::vector<VWString>{want[1]});

    std::unique_ptr<FileUtils::Folder> missing(
        FileUtils::Folder::CreateFolderObject(UTF8to16(mRoot + "/none").c_str()));
    // A missing folder isn't an error: the call answers 0 and empties the list left from the call
    // before.
    ASSERT_EQ(missing->GetDynamicLoadObjects(u".vpe", nullptr, files, 0), 0u);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(FileUtils::Folder::CreateFolderObject(nullptr), nullptr);
}

// A library loads by absolute path and its export is found; a relative
// path, a non-library file and a missing file give none.
TEST_F(QvtSystem, LibraryLoading)
{
    // The macro must hold an absolute path, since the loader refuses any other.
    const std::u16string path = UTF8to16(QVTF_FIXTURE_LIB);
    void* library = QVTLoadLibraryW(path.c_str(), nullptr, 0);
    ASSERT_NE(library, nullptr);
    // The plain name works because the fixture exports it as extern "C", without C++ name
    // mangling.
    auto answer = reinterpret_cast<int (*)()>(QVTGetProcAddress(library, "qvtf_fixture_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(QVTGetProcAddress(library, "no_such_export"), nullptr);
    EXPECT_EQ(QVTUnloadLibrary(library), 0u);

    Touch("plain.vpe");
    // This names the same library that loaded above, so only the form of the path can be the
    // reason for refusal.
    const std::string relative = std::filesystem::relative(QVTF_FIXTURE_LIB, std::filesystem::current_path()).string();
    // The first and third paths are absolute and fail in the load itself; the relative and empty
    // ones are refused before it.
    for (const std::string& bad : {mRoot + "/plain.vpe", relative, mRoot + "/missing.vpe", std::string()})
        EXPECT_EQ(QVTLoadLibraryW(UTF8to16(bad).c_str(), nullptr, 0), nullptr) << bad;
    EXPECT_EQ(QVTLoadLibraryW(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(QVTUnloadLibrary(nullptr), kVErrNullPointer);
}

// The clock gives a plausible UTC time; start-up answers 0.
TEST(QvtSystemTime, FieldsInRange)
{
    // Starting from zeros, a call that filled in nothing would fail the lower bounds on year,
    // month and day.
    TimeUtils::VSystemTime t{};
    ASSERT_EQ(TimeUtils::GetSystemTime(&t), 0u);
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    // Days of the week count from 0 for Sunday, so 6 is the highest.
    EXPECT_LE(t.dayOfWeek, 6);
    EXPECT_LE(t.hour, 23);
    EXPECT_LE(t.millisecond, 999);
    EXPECT_EQ(TimeUtils::GetSystemTime(nullptr), kVErrNullPointer);
    EXPECT_EQ(QVTFoundation::Initialize(nullptr), 0u);
}

} // namespace
