/*
 * Checks the error reporting, null handling, pixel-plane allocation and memory stream of the GXL
 * wrappers. Library failures are either provoked by arguments or armed by function name with
 * GXLTestFailNext, and what the wrappers report is read back through DebugText(). The fixture
 * empties that shared debug text before each test, since most checks compare it whole. The last
 * two tests drive GXLStream, first by calling its callbacks directly and then by letting the
 * library write through them.
 */
#include "PixmoorReader/GXLUtils.h"

#include "GXLTestSupport.h"
#include "PmrFixtures.h"
#include "TollanGXL/testing.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PixmoorReader;

namespace {

// The reported length is clamped to the buffer: a negative one gives an empty string, and 9000
// would give the first 8192 bytes.
std::string DebugText()
{
    char buf[8192];
    int64_t n = GXLTestDebugText(buf, sizeof buf);
    return std::string(buf, size_t(n > 0 ? (n < int64_t(sizeof buf) ? n : int64_t(sizeof buf)) : 0));
}

class GXLUtilsTest : public gxltest::GXLTest {
protected:
    void SetUp() override
    {
        GXLTest::SetUp();
        // Runs after the base set-up, so nothing reported there can reach a test's exact
        // comparison.
        GXLTestClearDebugText();
    }
};

} // namespace

// A failing real getter leaves the failure's message with its function,
// code, text and line, then the key problem, then the library exception.
TEST_F(GXLUtilsTest, FailingRealGetterReportsTheKey)
{
    GXLHandle dict = CreateDict(nullptr);
    try {
        GetDictReal(dict.Get(), "opacity");
        FAIL() << "no exception";
    } catch (const TollanGXL::CancelException&) {
        FAIL() << "not a cancel";
    } catch (const TollanGXL::Exception& e) {
        EXPECT_EQ(e.Code(), GXL_KEY_MISSING);
    }
    // The wording is fetched from the library at run time, so the expected text does not depend on
    // how it phrases the error.
    GXLHandle text = CreateStringFromErrorCode(GXL_KEY_MISSING);
    GXLUTF8String message(text.Get());
    std::string expected = std::string("GXLUtils.cpp:663: GXLGetDictReal returned ") + std::to_string(GXL_KEY_MISSING) +
                           " (" + message.Text() + ")\nProblem accessing key, opacity\n";
    EXPECT_EQ(DebugText(), expected);
    EXPECT_FALSE(ReentryFlagForTesting());
}

// A cancel inside the dictionary getter: " (Canceled)", no key problem, the
// cancel exception.
TEST_F(GXLUtilsTest, CancelIsNotAKeyProblem)
{
    GXLHandle dict = CreateDict(nullptr);
    GXLTestFailNext("GXLGetDictDict", GXL_CANCELLED);
    EXPECT_THROW(GetDictDict(dict.Get(), "layerSettings"), TollanGXL::CancelException);
    EXPECT_EQ(DebugText(), "GXLUtils.cpp:666:  (Canceled)\n");
}

// A failure while the message is composed (here: its text cannot be made)
// is not reported again; the message goes out once, without the text.
TEST_F(GXLUtilsTest, FailureWhileComposingIsNotReportedTwice)
{
    GXLHandle dict = CreateDict(nullptr);
    GXLTestFailNext("GXLCreateStringFromErrorCode", GXL_OUT_OF_MEMORY);
    EXPECT_THROW(GetDictReal(dict.Get(), "fillOpacity"), TollanGXL::Exception);
    // The code shown is still that of the missing key, not the out-of-memory failure met while
    // composing.
    EXPECT_EQ(DebugText(), "GXLUtils.cpp:663: GXLGetDictReal returned " + std::to_string(GXL_KEY_MISSING) +
                               "\nProblem accessing key, fillOpacity\n");
    EXPECT_FALSE(ReentryFlagForTesting());
}

// Wrappers raise with their own line; null-safe forms answer their value
// without calling.
TEST_F(GXLUtilsTest, WrapperLinesAndNullSafeForms)
{
    // The numbers are source lines of GXLUtils.cpp, as are 663 and 666 in the tests above; moving
    // code in that file means updating them.
    struct Case {
        const char* function;
        std::function<void()> call;
        int line;
    } cases[] = {
        {"GXLCreateDict", [] { CreateDict(nullptr); }, 629},
        {"GXLDictHasKey", [] { DictHasKey(nullptr, "x"); }, 644},
        {"GXLGetLayerComposite", [] { GetLayerComposite(nullptr); }, 739},
        {"GXLSetLayerOffset", [] { SetLayerOffset(nullptr, 1, 1, true); }, 2777},
        {"GXLGetLayerVectorMask", [] { GetLayerVectorMask(nullptr); }, 2889},
        {"GXLCreateColorSpace", [] { CreateColorSpace(-5); }, 3545},
        {"GXLGetPixelsColorSpace", [] { GetPixelsColorSpace(nullptr); }, 3565},
    };
    for (auto& c : cases) {
        GXLTestClearDebugText();
        // Creating a dictionary from null succeeds, so this case needs an armed failure; the
        // others fail through their arguments.
        if (std::string(c.function) == "GXLCreateDict")
            GXLTestFailNext("GXLCreateDict", GXL_OUT_OF_MEMORY);
        EXPECT_THROW(c.call(), TollanGXL::Exception) << c.function;
        std::string prefix = "GXLUtils.cpp:" + std::to_string(c.line) + ": " + c.function + " returned ";
        // Only the start is compared, which leaves the error code and its text open.
        EXPECT_EQ(DebugText().rfind(prefix, 0), 0u) << DebugText();
    }
    GXLTestClearDebugText();
    GXLRect r = GetPixelsMinimalBounds(nullptr, 3);
    EXPECT_EQ(r.top | r.left | r.bottom | r.right, 0);
    EXPECT_EQ(GetPixelsDepth(nullptr), 0);
    EXPECT_FALSE(HasTransparency(nullptr));
    EXPECT_EQ(GetPixelsTransparencyIndex(nullptr), -1);
    EXPECT_EQ(GetPixelsChannelCount(nullptr), 0);
    GetPixels(nullptr, r, 0, nullptr);
    SetPixels(nullptr, r, 0, nullptr);
    EXPECT_EQ(DebugText(), "");
    GXLHandle space = ColourSpaceOf(nullptr);
    // Starts at -1 so that the 0 expected below must have been written by the getter.
    int32_t mode = -1;
    ASSERT_EQ(GXLGetColorSpaceImageMode(space.Get(), &mode), 0);
    EXPECT_EQ(mode, 0);
}

// Channel planes: ceil(width × depth / 8) row bytes, one plane per channel.
TEST_F(GXLUtilsTest, ChannelPlanes)
{
    GXLHandle space = CreateColorSpace(3);
    GXLRect rect{0, 0, 3, 5};
    GXLHandle px = CreatePixels(space.Get(), rect, 16, true);
    int64_t rowBytes = 0;
    void** planes = AllocateChannelPlanes(px.Get(), rect, &rowBytes);
    // Five columns of 16 bits are 80 bits, so 10 bytes a row.
    EXPECT_EQ(rowBytes, 10);
    int32_t n = GetPixelsChannelCount(px.Get());
    EXPECT_EQ(n, 4);
    // Touches all 30 bytes (three rows of 10) of each plane, so the allocation has to cover the
    // whole rectangle.
    for (int32_t c = 0; c < n; ++c)
        std::memset(planes[c], 0xAB, size_t(rowBytes * 3));
    GetPixels(px.Get(), rect, rowBytes, planes);
    FreeChannelPlanes(planes, n);
}

// The memory stream: allocated once by the library's size, writes that would
// pass the end write nothing, seeks inside only; reads clamp.
TEST_F(GXLUtilsTest, MemoryStreamCallbacks)
{
    GXLStream s;
    EXPECT_TRUE(s.IsAtEnd());
    ASSERT_NE(s.EnsureWriteStream(), nullptr);
    EXPECT_EQ(s.EnsureWriteStream(), s.EnsureWriteStream());
    EXPECT_EQ(GXLStream::WriteProc(&s, "x", 1), -1); // nothing allocated yet
    ASSERT_EQ(GXLStream::AllocateProc(&s, 20), 0);
    // A second allocation reports success but leaves the size at 20.
    ASSERT_EQ(GXLStream::AllocateProc(&s, 100), 0);
    EXPECT_EQ(s.GetSize(), 20u);
    ASSERT_EQ(GXLStream::SeekProc(&s, 15), 0);
    char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Only 5 bytes remain after position 15. Write answers 0 here, while the callback below
    // answers -1 for the same refusal; on success Write gives the byte count and the callback 0.
    EXPECT_EQ(s.Write(ten, 10), 0);
    EXPECT_EQ(GXLStream::WriteProc(&s, ten, 10), -1);
    EXPECT_EQ(GXLStream::WriteProc(&s, ten, 5), 0);
    EXPECT_TRUE(s.IsAtEnd());
    // A write may leave the position at 20, the end, but a seek may not go there.
    EXPECT_EQ(GXLStream::SeekProc(&s, 20), -1);
    ASSERT_EQ(GXLStream::SeekProc(&s, 0), 0);
    EXPECT_EQ(s.Write("abc", 3), 3);
    s.Rewind();
    char out[32] = {};
    ASSERT_EQ(GXLStream::SeekProc(&s, 13), 0);
    // From 13 to 20 there are 7 bytes, so out[2] is byte 15, the first one written there, and
    // out[6] is byte 19.
    EXPECT_EQ(s.Read(out, 32), 7);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[6], 5);
    EXPECT_TRUE(s.IsAtEnd());
}

// The library writes a file's text-engine block through the stream's callbacks.
TEST_F(GXLUtilsTest, LibraryWritesTheTextBlockIntoTheStream)
{
    if (!gxltest::HaveTool(gxltest::kConvert, "imagemagick"))
        return;
    std::string out = dir + "/b.psd";
    std::string base = pmrtest::MakeLayers(dir, "a", 8, 8, {{8, 8, 0, 0, "red", "bg"}, {4, 4, 2, 2, "blue", "a"}});
    // engine text that the checking reader parses
    std::string engine = "\n\n<<\n\t/EngineDict\n\t<<\n\t\t/Editor\n\t\t<<\n\t\t\t/Text (Hello)\n\t\t>>\n\t>>\n>>";
    // Hex keeps the engine text's newlines and tabs out of the JSON string; a newline becomes 0a.
    std::string hex;
    for (unsigned char ch : engine) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", ch);
        hex += b;
    }
    gxltest::RewriteFixture(base, out, R"({"text_engine": ")" + hex + "\"}");
    GXLImage image = gxltest::Open(out);
    ASSERT_NE(image, nullptr);
    GXLStream s;
    uint8_t has = 0;
    ASSERT_EQ(GXLGetImageTextDocument(image, &has, s.EnsureWriteStream()), 0);
    EXPECT_EQ(has, 1);
    ASSERT_EQ(s.GetSize(), engine.size());
    // Writing leaves the position at the end, where a read would find nothing.
    s.Rewind();
    std::string back(engine.size(), '\0');
    EXPECT_EQ(s.Read(back.data(), int64_t(back.size())), int64_t(back.size()));
    EXPECT_EQ(back, engine);
    GXLRelease(image);
}
