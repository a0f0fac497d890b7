// The text engine's files (the adapter over an image's text block, the
// resource file beside the library) and the process-wide text resources:
// loading, absence, reloading, and what the release and the library's
// shut-down end.
#include "TextResources.h"

#include "KWServices/KWServices.h"
#include "Kux/Kux.h"
#include "PixmoorReader/GXLUtils.h"
#include "PixmoorReader/PixmoorReader.h"
#include "PmrFixtures.h"
#include "TXKRecords.h"
#include "Typewell/Typewell.h"
#include "Typewell/TypewellTesting.h"
#include "Win32/ModuleFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace PixmoorReader;
using pmrtest::Win32Path;

namespace {

// A file of `size` bytes (the big one sparse, so it costs no disk).
std::string MakeFile(const std::string& dir, const std::string& name, long size)
{
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return path;
    if (size > 0 && size <= 4096) {
        std::vector<char> bytes(static_cast<size_t>(size));
        for (long i = 0; i < size; ++i)
            bytes[static_cast<size_t>(i)] = char('a' + i % 26);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    } else if (size > 0) {
        EXPECT_EQ(ftruncate(fileno(f), size), 0) << path;
    }
    std::fclose(f);
    return path;
}

// A stream filled as the layered-image library fills it.
void FillStream(GXLStream& stream, const std::string& bytes)
{
    ASSERT_EQ(GXLStream::AllocateProc(&stream, static_cast<int64_t>(bytes.size())), 0);
    ASSERT_EQ(GXLStream::WriteProc(&stream, bytes.data(), static_cast<int64_t>(bytes.size())), 0);
    stream.Rewind();
}

} // namespace

// The adapter answers what the stream answers, operation by operation; a
// write past the stream's end writes nothing and answers 0.
TEST(VirtualFileAdapterTest, ForwardsEveryOperationToTheStream)
{
    GXLStream stream;
    FillStream(stream, "0123456789");
    VirtualFileAdapter file(&stream);
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_FALSE(file.IsAtEnd());
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file.Write("ab", 2), 2);
    EXPECT_EQ(file.Write("abcdefgh", 8), 0);
    EXPECT_EQ(file.Read(buffer, 8), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_EQ(file.Read(buffer, 8), 0);
    stream.Rewind();
    EXPECT_EQ(file.Read(buffer, 8), 8);
    EXPECT_EQ(std::string(buffer, 8), "0123ab67");

    GXLStream empty;
    VirtualFileAdapter none(&empty);
    EXPECT_TRUE(none.IsAtEnd());
    EXPECT_EQ(none.Read(buffer, 8), 0);
    EXPECT_EQ(none.Write("a", 1), 0);
    EXPECT_EQ(none.GetSize(), 0);
}

class GlobalResourceFileTest : public gxltest::GXLTest {};

// Files of 0, 2,048 and 5,000,000 bytes: the end test, block reads up to the
// count, the size, and no writing.
TEST_F(GlobalResourceFileTest, ReadsThroughThePlatformFileCalls)
{
    struct Case {
        long size;
        int32_t firstRead;
    };
    const Case cases[] = {{0, 0}, {2048, 2048}, {3000, 2048}, {5000000, 2048}};
    for (const Case& c : cases) {
        const std::string path = MakeFile(dir, "file" + std::to_string(c.size), c.size);
        GlobalResourceFile file;
        ASSERT_TRUE(file.OpenPath(Win32Path(path))) << c.size;
        EXPECT_EQ(file.GetSize(), c.size) << c.size;
        EXPECT_EQ(file.IsAtEnd(), c.size == 0) << c.size;
        std::vector<char> block(2048);
        EXPECT_EQ(file.Read(block.data(), 2048), c.firstRead) << c.size;
        EXPECT_EQ(file.IsAtEnd(), c.size == c.firstRead) << c.size;
        if (c.size == 2048) {
            EXPECT_EQ(block[0], 'a');
            EXPECT_EQ(block[2047], char('a' + 2047 % 26));
            EXPECT_EQ(file.Read(block.data(), 2048), 0);
        }
        if (c.size == 3000) {
            EXPECT_EQ(file.Read(block.data(), 2048), 952);
            EXPECT_TRUE(file.IsAtEnd());
        }
        EXPECT_EQ(file.Write("x", 1), 0);
        EXPECT_EQ(file.Read(block.data(), 0), 0);
    }
    // Missing files and folders do not open; an unopened file is at its end.
    GlobalResourceFile file;
    EXPECT_FALSE(file.OpenPath(Win32Path(dir + "/missing")));
    EXPECT_FALSE(file.OpenPath(Win32Path(dir)));
    EXPECT_TRUE(file.IsAtEnd());
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(file.GetSize(), 0);
}

// The default path is the library's folder followed by
// "Required/GlobalResources", where the build places the tree's file.
TEST_F(GlobalResourceFileTest, DefaultPathIsBesideTheLibrary)
{
    const std::u16string path = GlobalResourcePath();
    std::u16string folder = ModulePath();
    folder.erase(folder.find_last_of(u'/'));
    EXPECT_EQ(path, folder + u"/Required/GlobalResources");
    std::ifstream installed(Win32::PathToUtf8(path), std::ios::binary);
    std::ifstream source(PMR_GLOBAL_RESOURCES, std::ios::binary);
    ASSERT_TRUE(installed && source);
    const std::string a((std::istreambuf_iterator<char>(installed)), std::istreambuf_iterator<char>());
    const std::string b((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    EXPECT_EQ(a, b);
    GlobalResourceFile file;
    EXPECT_TRUE(file.Open());
    EXPECT_EQ(file.GetSize(), static_cast<int32_t>(b.size()));
}

// The broker, the font-engine stand-in over the fixture fonts and the
// library's glue, as an import has them; the resources released after.
class GlobalTextResourcesTest : public pmrtest::ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        setenv("QVT_FONT_DIRS", PMR_FIXTURE_FONTS, 1);
        setenv("QVT_COMMON_FILES_DIR", (dir + "/common").c_str(), 1);
        liveFonts = Typewell::testing::LiveObjects();
        ASSERT_TRUE(Typewell::Start(Kux::Start()));
        ASSERT_TRUE(EnsureLibraryInitialised());
        ASSERT_EQ(GlobalTextResources(), nullptr);
    }
    void TearDown() override
    {
        ShutdownLibrary();
        SetGlobalResourceFolderForTesting(u"");
        EXPECT_EQ(GlobalTextResources(), nullptr);
        EXPECT_FALSE(TextEngineUsed());
        EXPECT_EQ(KWServicesGetClientCount(), 0);
        EXPECT_EQ(Typewell::testing::LiveObjects(), liveFonts);
        unsetenv("QVT_COMMON_FILES_DIR");
        ImportTest::TearDown();
    }
    // A folder holding "Required/GlobalResources" with these bytes.
    std::u16string FolderWith(const std::string& name, const std::string& bytes)
    {
        const std::string folder = dir + "/" + name;
        mkdir(folder.c_str(), 0700);
        mkdir((folder + "/Required").c_str(), 0700);
        std::ofstream(folder + "/Required/GlobalResources", std::ios::binary) << bytes;
        return Win32Path(folder);
    }
    int32_t liveFonts = 0;
};

// The installed file loads once (a second load keeps the same resources);
// after the release a new load reads the file again.
TEST_F(GlobalTextResourcesTest, LoadsOnceAndAgainAfterTheRelease)
{
    LoadGlobalTextResources();
    TXK::DocumentResources* first = GlobalTextResources();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(GlobalTextSettings(), nullptr);
    LoadGlobalTextResources();
    EXPECT_EQ(GlobalTextResources(), first);
    ReleaseGlobalTextResources();
    EXPECT_EQ(GlobalTextResources(), nullptr);
    EXPECT_EQ(GlobalTextSettings(), nullptr);
    LoadGlobalTextResources();
    EXPECT_NE(GlobalTextResources(), nullptr);
    EXPECT_NE(GlobalTextSettings(), nullptr);
}

// Without the file, with an empty one or one the engine cannot read, the
// resources stay absent.
TEST_F(GlobalTextResourcesTest, MissingOrBrokenFileLeavesThemAbsent)
{
    struct Case {
        const char* name;
        const char* bytes; // null: no file
    };
    const Case cases[] = {
        {"absent", nullptr},
        {"empty", ""},
        {"broken", "<< /GlobalResources << /KinsokuSet << /Resources [ << /Resource << /Name (\xfe\xff\x00"},
        {"bad-token", "<< /GlobalResources >"},
    };
    for (const Case& c : cases) {
        const std::string folder = dir + "/" + c.name;
        mkdir(folder.c_str(), 0700);
        SetGlobalResourceFolderForTesting(c.bytes ? FolderWith(c.name, c.bytes) : Win32Path(folder));
        LoadGlobalTextResources();
        if (std::string(c.name) == "empty") {
            // An empty file is a read of nothing: the defaults load.
            EXPECT_NE(GlobalTextResources(), nullptr) << c.name;
        } else {
            EXPECT_EQ(GlobalTextResources(), nullptr) << c.name;
            EXPECT_EQ(GlobalTextSettings(), nullptr) << c.name;
        }
        ReleaseGlobalTextResources();
    }
}

// The engine and the world-ready services end only when the engine was used
// and the glue is started; the services' client count returns to 0.
TEST_F(GlobalTextResourcesTest, ReleaseTerminatesOnlyAUsedEngine)
{
    ASSERT_TRUE(TXK::EnsureTextServicesStarted());
    ASSERT_EQ(KWServicesGetClientCount(), 1);
    LoadGlobalTextResources();
    ASSERT_NE(GlobalTextResources(), nullptr);

    // Not used: the services stay.
    ReleaseGlobalTextResources();
    EXPECT_EQ(GlobalTextResources(), nullptr);
    EXPECT_EQ(KWServicesGetClientCount(), 1);

    // Used: the services end, and a later use starts them again.
    LoadGlobalTextResources();
    MarkTextEngineUsed();
    ReleaseGlobalTextResources();
    EXPECT_EQ(GlobalTextResources(), nullptr);
    EXPECT_FALSE(TextEngineUsed());
    EXPECT_EQ(KWServicesGetClientCount(), 0);
    ASSERT_TRUE(TXK::EnsureTextServicesStarted());
    EXPECT_EQ(KWServicesGetClientCount(), 1);
    MarkTextEngineUsed();
}

// The shut-down releases the resources before the glue ends; a second one
// in a row finds nothing to do.
TEST_F(GlobalTextResourcesTest, ShutdownReleasesThenEndsTheGlueOnce)
{
    ASSERT_TRUE(TXK::EnsureTextServicesStarted());
    LoadGlobalTextResources();
    MarkTextEngineUsed();
    ASSERT_TRUE(LibraryInitialisedForTesting());
    QRIShutdownLibrary();
    EXPECT_FALSE(LibraryInitialisedForTesting());
    EXPECT_EQ(GlobalTextResources(), nullptr);
    EXPECT_FALSE(TextEngineUsed());
    EXPECT_EQ(KWServicesGetClientCount(), 0);
    QRIShutdownLibrary();
    EXPECT_FALSE(LibraryInitialisedForTesting());
    EXPECT_EQ(KWServicesGetClientCount(), 0);
    EXPECT_EQ(GlobalTextResources(), nullptr);

    // Without the glue nothing is terminated: the mark stays for the
    // release that finds the glue started.
    MarkTextEngineUsed();
    ReleaseGlobalTextResources();
    EXPECT_TRUE(TextEngineUsed());
    ASSERT_TRUE(EnsureLibraryInitialised());
    ReleaseGlobalTextResources();
    EXPECT_FALSE(TextEngineUsed());
}

// Each text-layer fixture, confirmed by psd-tools, gives its type layer
// text index 0 and its text block to the engine through the adapter in
// blocks of 2,048 bytes: the whole block, the text object's text in the
// literal UTF-16 form image files carry.
TEST_F(GlobalResourceFileTest, TextLayerFixturesReachTheEngineThroughTheAdapter)
{
    if (!gxltest::HaveTool(gxltest::kConvert, "imagemagick"))
        return;
    for (const pmrtest::TextFixtureCase& c : pmrtest::kTextFixtureCases) {
        SCOPED_TRACE(c.name);
        const std::string path = pmrtest::TextLayerFixture(dir, c);
        GXLImage image = gxltest::Open(path);
        ASSERT_NE(image, nullptr);
        GXLLayer layer = nullptr;
        ASSERT_EQ(GXLGetImageLayer(image, 1, &layer), GXL_OK);
        int64_t index = -1;
        ASSERT_EQ(GXLGetLayerTextDocumentIndex(layer, &index), GXL_OK);
        EXPECT_EQ(index, 0);
        GXLRelease(layer);

        GXLStream stream;
        uint8_t has = 0;
        ASSERT_EQ(GXLGetImageTextDocument(image, &has, stream.EnsureWriteStream()), GXL_OK);
        GXLRelease(image);
        ASSERT_EQ(has, 1);
        stream.Rewind();
        VirtualFileAdapter file(&stream);
        std::string block;
        std::vector<char> buffer(2048);
        for (int32_t n; (n = file.Read(buffer.data(), 2048)) > 0;) {
            EXPECT_LE(n, 2048);
            block.append(buffer.data(), static_cast<size_t>(n));
        }
        EXPECT_TRUE(file.IsAtEnd());
        EXPECT_EQ(static_cast<int32_t>(block.size()), file.GetSize());
        std::u16string text;
        for (char32_t u : Win32::PathFromUtf8(c.text))
            text.push_back(static_cast<char16_t>(u));
        std::string literal = "(\xfe\xff";
        for (char16_t u : text) {
            literal.push_back(char(u >> 8));
            literal.push_back(char(u & 0xFF));
        }
        literal.push_back(')');
        EXPECT_NE(block.find(literal), std::string::npos);
        EXPECT_EQ(block.find('%'), std::string::npos) << "comments are dropped";
        EXPECT_NE(block.find("/DocumentObjects"), std::string::npos);
    }
}
