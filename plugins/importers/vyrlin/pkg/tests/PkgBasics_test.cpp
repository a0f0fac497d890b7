/*
 * Pins down the small building blocks of the package library: exception codes and texts, the
 * first-bytes test, entry path normalisation and hex text. The tests are mostly tables of input
 * and expected result, run in one loop that prints the failing case. Where a failure is expected,
 * CodeOf turns the thrown exception into its number, with -1 for no exception. The factory, file
 * system and hex helper come from getters that hand out shared objects, so no test creates or
 * frees them.
 */
#include <gtest/gtest.h>

#include "PkgTestSupport.h"

namespace {

using namespace pkgtest;
using pkg::PackageException;

// Codes give their fixed texts; 50 and anything above (unsigned) share one.
TEST(PkgExceptionTest, TextsOfCodes)
{
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "PKGLIB SAMPLE ERROR MESSAGE: NONE"},
        {21, "PKGLIB SAMPLE ERROR MESSAGE: Package Entry not found"},
        {49, "PKGLIB SAMPLE ERROR MESSAGE: Error Deleting Temp File"},
        {50, "PKGLIB SAMPLE ERROR MESSAGE: UNKNOWN Error Code"},
        {1000, "PKGLIB SAMPLE ERROR MESSAGE: UNKNOWN Error Code"},
        {-1, "PKGLIB SAMPLE ERROR MESSAGE: UNKNOWN Error Code"},
    };
    for (const auto& c : cases) {
        const PackageException e(c.code);
        EXPECT_STREQ(e.what(), c.text) << c.code;
        // The code is kept as given even where the text is shared, so 1000 and -1 come back
        // unchanged and not as 50.
        EXPECT_EQ(e.GetErrorCode(), c.code);
    }
    const pkg::PackageIOException io(29);
    EXPECT_STREQ(io.what(), "PKGLIB SAMPLE ERROR MESSAGE: Error Writing File");
    const PackageException text("the platform said no");
    // An exception made from a text alone has no code of its own and reports 50.
    EXPECT_EQ(text.GetErrorCode(), 50);
    EXPECT_STREQ(text.what(), "the platform said no");
}

// The package test reads four bytes where the file stands: a local header
// is a package, the split marker throws 16, anything else is not.
TEST(PkgFactoryTest, FirstBytesTest)
{
    TempDir dir;
    const struct {
        std::string bytes;
        int32_t expect; // 1 true, 0 false, else the code thrown
    } cases[] = {
        {std::string("PK\3\4rest", 8), 1},
        {std::string("PK\7\x08rest", 8), 16},
        {std::string("PK\3", 3), 0},
        {std::string("MZ\x90\0", 4), 0},
        {std::string(), 0},
    };
    auto* factory = pkg::GetZipPackageFactory();
    for (const auto& c : cases) {
        const std::string path = dir.File("f.bin");
        WriteText(path, c.bytes);
        // If IsPackage throws, the assignment never happens and got stays -1; the thrown code is
        // then the one compared.
        int32_t got = -1;
        const int32_t code = CodeOf([&] { got = factory->IsPackage(path, nullptr) ? 1 : 0; });
        EXPECT_EQ(code == -1 ? got : code, c.expect) << testing::PrintToString(c.bytes);
    }
    // At the current position, without seeking first.
    const std::string path = dir.File("g.bin");
    WriteText(path, std::string("xxPK\3\4", 6));
    auto* fs = pkg::GetDefaultFileSystem();
    auto file = fs->OpenFSFile(fs->MakeFileName(path), pkg::kModeIn);
    file->Seek(2, 0);
    // The two filler bytes make this fail if the stream overload went back to the start: it would
    // read "xxPK".
    EXPECT_TRUE(factory->IsPackage(*file));
    // 2 bytes skipped plus 4 read: the stream is left after the signature, not put back.
    EXPECT_EQ(file->Tell(), 6);
}

// Normalisation of entry paths, every form the package code meets.
TEST(PkgFactoryTest, NormalizePath)
{
    const struct {
        const char* in;
        // Whether a leading slash survives: "/a/b" gives "a/b" with false and "/a/b" with true.
        bool keep;
        const char* out;
    } cases[] = {
        {"a/./b", false, "a/b"},
        {"a/../b", false, "b"},
        {"../a", false, "a"},
        {"a//b", false, "a/b"},
        {"a/", false, "a/"},
        {".", false, "/"},
        {"/a/b", false, "a/b"},
        {"/a/b", true, "/a/b"},
        {"a/b#x/../y", false, "a/b#x/../y"},
        {".x", false, ".x"},
        {"/", false, "/"},
        {"..", false, "/"},
        {"a/b/../../c", false, "c"},
        {"...", false, "..."},
        {"a/..#f", false, "#f"},
        {"/META-INF/pkgproperties.xml", false, "META-INF/pkgproperties.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pkg::NormalizePath(c.in, c.keep), c.out) << c.in;
    // An empty path is refused with 22, while "." and ".." reduce to "/".
    EXPECT_EQ(CodeOf([] { pkg::NormalizePath("", false); }), 22);
}

// Hex text: upper-case digits in memory order; decoding takes digit pairs.
TEST(PkgHexTest, EncodeAndDecode)
{
    auto* hex = pkg::GetHexStrings();
    const uint8_t bytes[] = {0x00, 0xAB};
    EXPECT_EQ(hex->BytesToHex(bytes, 2), "00AB");
    size_t count = 0;
    // With no buffer the call only answers the size needed, here 2 bytes for 4 digits.
    EXPECT_EQ(hex->HexToBytes("00AB", nullptr, count), 2u);
    uint8_t back[4] = {9, 9, 9, 9};
    // The count goes in as the room in the buffer and comes out as the bytes written, 4 and then
    // 2.
    count = 4;
    EXPECT_EQ(hex->HexToBytes("00AB", back, count), 2u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(back[0], 0x00);
    EXPECT_EQ(back[1], 0xAB);
    // Bytes past the decoded ones keep their old content.
    EXPECT_EQ(back[2], 9);
    // Low byte first: 0x1234 lies in memory as 34 12.
    EXPECT_EQ(hex->ToHex(uint16_t(0x1234)), "3412");
    uint16_t v = 0;
    hex->FromHex("3412", v);
    EXPECT_EQ(v, 0x1234);
    EXPECT_EQ(hex->ToHex(uint32_t(0xDEADBEEF)), "EFBEADDE");
    uint8_t one = 0;
    // The odd last digit has no partner and is dropped, so "7F3" decodes as "7F".
    hex->FromHex("7F3", one);
    EXPECT_EQ(one, 0x7F);
    // All bits start set, so a result of 1 shows that the seven bytes "01" does not cover were
    // zeroed.
    uint64_t wide = ~0ull;
    hex->FromHex("01", wide);
    EXPECT_EQ(wide, 1u) << "the value is cleared first";
    EXPECT_EQ(hex, pkg::GetHexStrings());
    EXPECT_EQ(pkg::GetZipPackageFactory()->defaultFileSystem, pkg::GetDefaultFileSystem());
}

} // namespace
