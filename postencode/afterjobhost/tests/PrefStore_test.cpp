/*
 * Checks the on-disk preference store both through the host table's save and load entries and
 * through the raw bytes they leave. The little-endian helpers build malformed files and read back
 * single fields, so the layout is pinned apart from the code that writes it. A file has a 12-byte
 * header with the block count at offset 8, then 16-byte records of key, offset, size and a last
 * word, then the block data. The fixture runs a format checker on whatever file is left at
 * teardown, so tests that plant a file by hand remove it before they end.
 */
#include "TestSupport.h"

#include <afterjobhost/Services.h>
#include <qelcore/SafeSave.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Pelorin;
using afterjob_test::ReadFile;
using afterjob_test::WriteFile;

namespace {

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a negative char would give a negative index into the digits. Byte
    // 0x63 becomes "63".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string LE(std::uint32_t v)
{
    // Lowest byte first, whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::uint32_t At(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    // Starts at the highest byte, so bytes 2c 00 00 00 give 44. The cast stops bytes of 0x80 and
    // up from being sign-extended into the result.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

class PrefStoreTest : public afterjob_test::HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // Must be the path the store itself uses, because the tests read and plant files here
        // while the host entries find the file on their own. EmptyStoreIsTwelveBytes compares the
        // two.
        mPath = mHome / "Preferences" / "PostEncodeCmds.pref";
        mHost = new VHostService;
        FillDefaultHostService(mHost);
    }
    void TearDown() override
    {
        if (std::filesystem::exists(mPath))
            CheckFile();
        delete mHost;
        HomeTest::TearDown();
    }
    // Every file a test leaves behind passes the format checker.
    void CheckFile()
    {
        // The quotes keep a path with spaces as one shell argument. The command is repeated in the
        // failure message so that it can be run by hand.
        const std::string command = std::string("python3 ") + AFTERJOB_PREF_CHECKER + " '" + mPath.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::filesystem::path mPath;
    VHostService* mHost = nullptr;
};

} // namespace

TEST_F(PrefStoreTest, EmptyStoreIsTwelveBytes)
{
    CCacheFile store;
    ASSERT_EQ(store.Save(mPath.u16string().c_str()), 0u);
    EXPECT_EQ(Hex(ReadFile(mPath)), "637570760000000000000000");
    EXPECT_EQ(GetPrefsFilePath(), mPath.u16string());
}

TEST_F(PrefStoreTest, BlocksAreWrittenInKeyOrderAndPadded)
{
    // Key 2 is saved first on purpose, so that key order and save order differ. Data starts at 12
    // + 2 * 16 = 44, key 1 takes 8 bytes up to 52, and key 2 takes 5 bytes plus 3 of zero padding,
    // which ends the file at 60.
    ASSERT_EQ(mHost->SavePrefsBlockByKey(2, "ABCDE", 5), 0u);
    ASSERT_EQ(mHost->SavePrefsBlockByKey(1, "12345678", 8), 0u);
    const std::string bytes = ReadFile(mPath);
    ASSERT_EQ(bytes.size(), 60u);
    EXPECT_EQ(At(bytes, 8), 2u);
    EXPECT_EQ(At(bytes, 12), 1u);
    EXPECT_EQ(At(bytes, 16), 44u);
    EXPECT_EQ(At(bytes, 20), 8u);
    EXPECT_EQ(At(bytes, 28), 2u);
    EXPECT_EQ(At(bytes, 32), 52u);
    EXPECT_EQ(At(bytes, 36), 5u);
    EXPECT_EQ(bytes.substr(44, 8), "12345678");
    EXPECT_EQ(bytes.substr(52, 5), "ABCDE");
    EXPECT_EQ(bytes.substr(57), std::string(3, '\0'));

    char buffer[8] = {};
    VUInt32 size = 0;
    // A null buffer asks for the size alone. The size is the 5 bytes saved, not the 8 they take up
    // with padding.
    ASSERT_EQ(mHost->LoadPrefsBlockByKey(2, nullptr, &size), 0u);
    EXPECT_EQ(size, 5u);
    ASSERT_EQ(mHost->LoadPrefsBlockByKey(2, buffer, &size), 0u);
    EXPECT_EQ(std::string(buffer, 5), "ABCDE");
}

TEST_F(PrefStoreTest, DefaultKeyAndUnknownKey)
{
    ASSERT_EQ(mHost->SavePrefsBlock("xyz", 3), 0u);
    VUInt32 size = 0;
    char buffer[3] = {};
    // The size goes in as 0 and all 3 bytes are still copied, so it is an output and not a
    // capacity. The caller must bring a buffer that is large enough.
    ASSERT_EQ(mHost->LoadPrefsBlock(buffer, &size), 0u);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    EXPECT_EQ(At(ReadFile(mPath), 12), CCacheFile::kDefaultKey);

    // An unknown key is no error: the call returns 0 and leaves the size alone. A caller can
    // notice the absence only by setting the size beforehand, as with 77 here.
    size = 77;
    EXPECT_EQ(mHost->LoadPrefsBlockByKey(9, buffer, &size), 0u);
    EXPECT_EQ(size, 77u);
}

TEST_F(PrefStoreTest, MissingFile)
{
    VUInt32 size = 5;
    EXPECT_EQ(mHost->LoadPrefsBlock(nullptr, &size), kVErrFilePathNotFound);
    EXPECT_EQ(size, 5u);
    // The first save on a new system succeeds.
    EXPECT_EQ(mHost->SavePrefsBlock("a", 1), 0u);
    // Header, one record, and the single byte padded to 4, which makes 32.
    EXPECT_EQ(ReadFile(mPath).size(), 12u + 16u + 4u);
}

TEST_F(PrefStoreTest, DuplicatedKeyFirstRecordWins)
{
    // Both records have key 7. The first points at offset 44, "firs", and the second at 48,
    // "tsec", so the text read back shows which record was used.
    std::string file = LE(CCacheFile::kMagic) + LE(0) + LE(2);
    file += LE(7) + LE(44) + LE(4) + LE(0);
    file += LE(7) + LE(48) + LE(4) + LE(0);
    file += "firstsec";
    WriteFile(mPath, file);
    char buffer[4] = {};
    VUInt32 size = 0;
    ASSERT_EQ(mHost->LoadPrefsBlockByKey(7, buffer, &size), 0u);
    EXPECT_EQ(std::string(buffer, 4), "firs");
    std::filesystem::remove(mPath);
}

TEST_F(PrefStoreTest, BlockWithoutDataKeepsItsSizeAcrossSaveAndLoad)
{
    ASSERT_EQ(mHost->SavePrefsBlockByKey(3, nullptr, 6), 0u);
    std::string bytes = ReadFile(mPath);
    // Only the header and one record, 12 + 16: a block saved from a null pointer adds no data. Its
    // offset is then 0xFFFFFFFF, while the size of 6 is kept.
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(At(bytes, 16), 0xFFFFFFFFu);
    EXPECT_EQ(At(bytes, 20), 6u);
    // Loading it back keeps the record, and later blocks are not lost.
    ASSERT_EQ(mHost->SavePrefsBlockByKey(4, "data", 4), 0u);
    VUInt32 size = 0;
    ASSERT_EQ(mHost->LoadPrefsBlockByKey(3, nullptr, &size), 0u);
    EXPECT_EQ(size, 6u);
    char buffer[4] = {};
    ASSERT_EQ(mHost->LoadPrefsBlockByKey(4, buffer, &size), 0u);
    EXPECT_EQ(std::string(buffer, 4), "data");
}

TEST_F(PrefStoreTest, BadMagicIsReportedAndTheFileKept)
{
    // Apart from the magic this is a valid empty store, so the magic alone causes the error.
    // Saving has to fail as well, or it would replace a file it could not read.
    const std::string file = LE(0x12345678) + LE(0) + LE(0);
    WriteFile(mPath, file);
    VUInt32 size = 0;
    EXPECT_EQ(mHost->LoadPrefsBlock(nullptr, &size), 0xC0060002u);
    EXPECT_EQ(mHost->SavePrefsBlock("a", 1), 0xC0060002u);
    EXPECT_EQ(ReadFile(mPath), file);
    std::filesystem::remove(mPath);
}

TEST_F(PrefStoreTest, DirectoryOrBlockPastTheEndIsAReadFailure)
{
    struct Case {
        const char* name;
        std::string file;
    };
    const std::string head = LE(CCacheFile::kMagic) + LE(0);
    // Each file breaks one bound. A count of 0x10000000 times 16 bytes is 2^32, which wraps to 0
    // in 32 bits. The second promises two records and holds one. The last two are 32 bytes long,
    // with a size or an offset far beyond that.
    const std::vector<Case> cases = {
        {"directory of a huge count", head + LE(0x10000000)},
        {"directory cut short", head + LE(2) + LE(1) + LE(44) + LE(4) + LE(0)},
        {"block past the end", head + LE(1) + LE(1) + LE(28) + LE(0x7FFFFFF0) + LE(0) + "abcd"},
        {"offset past the end", head + LE(1) + LE(1) + LE(0xFFFFFFF0) + LE(4) + LE(0) + "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(mPath, c.file);
        VUInt32 size = 0;
        EXPECT_EQ(mHost->LoadPrefsBlockByKey(1, nullptr, &size), kVErrFileRead);
        EXPECT_EQ(size, 0u);
        // A save reads the existing file first, so it fails with the same code and the bytes stay
        // as they were.
        EXPECT_EQ(mHost->SavePrefsBlockByKey(1, "x", 1), kVErrFileRead);
        EXPECT_EQ(ReadFile(mPath), c.file);
    }
    std::filesystem::remove(mPath);
}

TEST_F(PrefStoreTest, FailedSaveLeavesTheOldFileWhole)
{
    namespace fst = zereviz::filesupport::testing;
    ASSERT_EQ(mHost->SavePrefsBlockByKey(1, "old!", 4), 0u);
    const std::string before = ReadFile(mPath);
    for (auto step :
         {fst::SafeSaveStep::Create, fst::SafeSaveStep::Write, fst::SafeSaveStep::Flush, fst::SafeSaveStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        {
            // The inner block limits the forced failure to this one save. The next round then
            // starts with only its own step failing.
            fst::ScopedSafeSaveFailure fail(step);
            EXPECT_NE(mHost->SavePrefsBlockByKey(2, "new block", 9), 0u);
        }
        EXPECT_EQ(ReadFile(mPath), before);
    }
}
