// Start and stop, handles, dictionaries, strings, pixels, thumbnails,
// created layers, error texts and the test hooks.
#include "GXLTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace gxltest;

namespace {

// Runs the library's C calls through small test cases that check the result code first and then
// the values read back. Configure, CountingMalloc and FullRecord build a start record whose
// callbacks share the counters and the percentage kept at file level, so a case sets those before
// it calls GXLInit. Physical gives the machine's memory in bytes, from which the expected memory
// budget is worked out. The GXLLife case starts and stops the library by itself, while the GXLApi
// cases run on the GXLTest fixture. Handles are counted references, so a case releases what it
// creates and also what a getter hands back.
uint64_t Physical() { return uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGE_SIZE)); }

// Raised by Configure on each call and set back to 0 by the start case, so the count there belongs
// to that case alone.
int g_configureCalls = 0;
// Read at the moment Configure runs, so it must be set before the GXLInit that should see it. The
// budget case changes it and puts 50 back.
double g_percent = 50;

// The render server's preferences callback: "memoryUsagePercent" into
// "preferences".
int32_t Configure(GXLDict dict)
{
    // Counted before the lookup that can fail, so a call that returns -1 is counted too.
    ++g_configureCalls;
    GXLDict prefs = nullptr;
    if (GXLGetDictDict(dict, "preferences", &prefs) != GXL_OK)
        return -1;
    GXLPutDictReal(prefs, "memoryUsagePercent", g_percent);
    // Stores the dictionary under the key it came from; the parent keeps its own hold, so the
    // reference from the getter can be dropped next.
    GXLPutDictDict(dict, "preferences", prefs);
    GXLRelease(prefs);
    return 0;
}

int g_allocs = 0;
// Returns plain malloc memory, which is why FullRecord can pair it with std::free and
// std::realloc.
void* CountingMalloc(size_t n)
{
    ++g_allocs;
    return std::malloc(n);
}

GXLConfigRecord FullRecord()
{
    // The braces zero every field first, so anything not set below is zero or null.
    GXLConfigRecord rec{};
    rec.version = 1;
    rec.allocate = CountingMalloc;
    rec.release = std::free;
    rec.reallocate = std::realloc;
    rec.configure = Configure;
    return rec;
}

// Every call answers "not started" before GXLInit; the full record calls the
// preferences callback once and keeps its percentage; starts are counted.
TEST(GXLLife, StartStopAndPreferences)
{
    GXLDict d = nullptr;
    EXPECT_EQ(GXLCreateDict(&d, nullptr), GXL_NOT_STARTED);
    // GXLMalloc has no result code to return, so "not started" shows as a null pointer.
    EXPECT_EQ(GXLMalloc(16), nullptr);
    EXPECT_EQ(GXLShutdown(), GXL_NOT_STARTED);
    g_configureCalls = 0;
    g_percent = 50;
    GXLConfigRecord rec = FullRecord();
    ASSERT_EQ(GXLInit(GXL_INIT_CONFIG_RECORD, &rec), GXL_OK);
    EXPECT_EQ(g_configureCalls, 1);
    // Compared for exact equality, so the sum must be done in double and cut to an integer last.
    // With 16 GiB, 17179869184 * 50 / 100 gives 8589934592.
    EXPECT_EQ(GXLTestMemoryBudget(), uint64_t(double(Physical()) * 50 / 100));
    GXLShortRecord shortRec{};
    shortRec.version = 1;
    // This second start raises the count to 2, so the library needs two shutdowns before it really
    // stops.
    ASSERT_EQ(GXLInit(GXL_INIT_SHORT_RECORD, &shortRec), GXL_OK);
    EXPECT_EQ(g_configureCalls, 1) << "only the first start configures";
    ASSERT_EQ(GXLShutdown(), GXL_OK);
    EXPECT_EQ(GXLTestStartCount(), 1);
    // Still started, and allocation goes through the configured allocator.
    g_allocs = 0;
    // The counter was cleared just before, so allocations made while starting do not count and
    // exactly one call is expected.
    void* p = GXLMalloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_allocs, 1);
    GXLFree(p);
    // 2^62 bytes is more than malloc can provide, so the failure must come back as null.
    EXPECT_EQ(GXLMalloc(uint64_t(1) << 62), nullptr);
    ASSERT_EQ(GXLCreateDict(&d, nullptr), GXL_OK);
    GXLRelease(d);
    // Matches the first start: the count goes from 1 to 0, and the next call is refused again.
    ASSERT_EQ(GXLShutdown(), GXL_OK);
    EXPECT_EQ(GXLCreateDict(&d, nullptr), GXL_NOT_STARTED);
    // Records of another form or version are refused.
    EXPECT_EQ(GXLInit(32, &shortRec), GXL_BAD_ARGUMENT);
    // The form is valid again below, so the version alone is the reason for that refusal.
    shortRec.version = 2;
    EXPECT_EQ(GXLInit(GXL_INIT_SHORT_RECORD, &shortRec), GXL_BAD_ARGUMENT);
    // Refused starts leave the count alone, so no shutdown is owed here.
    EXPECT_EQ(GXLTestStartCount(), 0);
}

// Adds nothing to GXLTest and only gives these cases their own suite name. GXLLife stays off the
// fixture because it checks the state before the first start.
class GXLApi : public GXLTest {};

// Every value kind round-trips; a missing key and a wrong kind answer their
// codes; numbers read across real, unit real and integer.
TEST_F(GXLApi, DictionaryValuesRoundTrip)
{
    GXLDict d = nullptr, inner = nullptr;
    ASSERT_EQ(GXLCreateDict(&d, "layer"), GXL_OK);
    ASSERT_EQ(GXLCreateDict(&inner, nullptr), GXL_OK);
    GXLArray arr = nullptr;
    ASSERT_EQ(GXLCreateArray(&arr), GXL_OK);
    ASSERT_EQ(GXLAppendArrayDict(arr, inner), GXL_OK);
    GXLString s = Str(std::u16string(u"text"));
    ASSERT_EQ(GXLPutDictDict(d, "dict", inner), GXL_OK);
    ASSERT_EQ(GXLPutDictReal(d, "real", 2.5), GXL_OK);
    ASSERT_EQ(GXLPutDictUnitReal(d, "unit", 75, "percentUnit"), GXL_OK);
    ASSERT_EQ(GXLPutDictInt(d, "int", -7), GXL_OK);
    ASSERT_EQ(GXLPutDictBool(d, "bool", 1), GXL_OK);
    ASSERT_EQ(GXLPutDictEnum(d, "enum", "blendMode", "multiply"), GXL_OK);
    ASSERT_EQ(GXLPutDictString(d, "string", s), GXL_OK);
    ASSERT_EQ(GXLPutDictArray(d, "array", arr), GXL_OK);
    // The dictionary keeps its own hold on the string, which is why the value can still be read
    // further down.
    GXLRelease(s);

    GXLDict gotDict = nullptr;
    ASSERT_EQ(GXLGetDictDict(d, "dict", &gotDict), GXL_OK);
    EXPECT_EQ(gotDict, inner) << "nested dictionaries are shared, not copied";
    // Drops only the getter's reference; inner stays alive through the case's own handle, the
    // dictionary and the array.
    GXLRelease(gotDict);
    double real = 0;
    ASSERT_EQ(GXLGetDictReal(d, "real", &real), GXL_OK);
    EXPECT_EQ(real, 2.5);
    GXLString unit = nullptr;
    ASSERT_EQ(GXLGetDictUnitReal(d, "unit", &real, &unit), GXL_OK);
    EXPECT_EQ(real, 75);
    EXPECT_EQ(Utf8(unit), "percentUnit");
    GXLRelease(unit);
    int64_t i = 0;
    ASSERT_EQ(GXLGetDictInt(d, "int", &i), GXL_OK);
    EXPECT_EQ(i, -7);
    // An integer read accepts the unit real stored as 75 and answers 75 without its unit.
    ASSERT_EQ(GXLGetDictInt(d, "unit", &i), GXL_OK);
    EXPECT_EQ(i, 75);
    uint8_t b = 0;
    ASSERT_EQ(GXLGetDictBool(d, "bool", &b), GXL_OK);
    EXPECT_EQ(b, 1);
    GXLString et = nullptr, ev = nullptr;
    ASSERT_EQ(GXLGetDictEnum(d, "enum", &et, &ev), GXL_OK);
    EXPECT_EQ(Utf8(et), "blendMode");
    EXPECT_EQ(Utf8(ev), "multiply");
    GXLRelease(et);
    GXLRelease(ev);
    GXLString gs = nullptr;
    ASSERT_EQ(GXLGetDictString(d, "string", &gs), GXL_OK);
    EXPECT_EQ(Utf8(gs), "text");
    GXLRelease(gs);
    GXLArray ga = nullptr;
    ASSERT_EQ(GXLGetDictArray(d, "array", &ga), GXL_OK);
    int64_t n = 0;
    ASSERT_EQ(GXLGetArrayCount(ga, &n), GXL_OK);
    EXPECT_EQ(n, 1);
    GXLDict item = nullptr;
    ASSERT_EQ(GXLGetArrayDict(ga, 0, &item), GXL_OK);
    EXPECT_EQ(item, inner);
    GXLRelease(item);
    // The array holds one item, so index 1 is the first one past the end.
    EXPECT_EQ(GXLGetArrayDict(ga, 1, &item), GXL_BAD_ARGUMENT);
    GXLRelease(ga);

    struct Bad {
        const char* key;
        GXLErr expect;
    };
    // Each key is read both as a real and as a boolean, so the code must depend on the stored
    // value and not on which getter asks.
    for (Bad bad : {Bad{"missing", GXL_KEY_MISSING}, Bad{"string", GXL_WRONG_KIND}, Bad{"dict", GXL_WRONG_KIND}}) {
        EXPECT_EQ(GXLGetDictReal(d, bad.key, &real), bad.expect) << bad.key;
        EXPECT_EQ(GXLGetDictBool(d, bad.key, &b), bad.expect) << bad.key;
    }
    EXPECT_EQ(GXLGetDictDict(d, "array", &gotDict), GXL_WRONG_KIND);
    EXPECT_EQ(GXLGetDictString(d, "int", &gs), GXL_WRONG_KIND);
    EXPECT_EQ(GXLGetDictEnum(d, "bool", &et, &ev), GXL_WRONG_KIND);
    uint8_t has = 0;
    ASSERT_EQ(GXLDictHasKey(d, "bool", &has), GXL_OK);
    EXPECT_EQ(has, 1);
    ASSERT_EQ(GXLRemoveDictKey(d, "bool"), GXL_OK);
    ASSERT_EQ(GXLDictHasKey(d, "bool", &has), GXL_OK);
    EXPECT_EQ(has, 0);
    EXPECT_EQ(GXLRemoveDictKey(d, "bool"), GXL_KEY_MISSING);
    // Containers cannot come to hold themselves, directly or through others.
    EXPECT_EQ(GXLPutDictDict(d, "self", d), GXL_BAD_ARGUMENT);
    // d already holds inner under "dict", so this put would close the loop d, inner, d.
    EXPECT_EQ(GXLPutDictDict(inner, "outer", d), GXL_BAD_ARGUMENT);
    // d holds arr under "array", so the loop here would run through an array.
    EXPECT_EQ(GXLAppendArrayDict(arr, d), GXL_BAD_ARGUMENT);
    GXLDict third = nullptr;
    ASSERT_EQ(GXLCreateDict(&third, nullptr), GXL_OK);
    ASSERT_EQ(GXLPutDictArray(third, "a", arr), GXL_OK);
    EXPECT_EQ(GXLPutDictDict(inner, "t", third), GXL_BAD_ARGUMENT) << "third holds arr, which holds inner";
    GXLDict leaf = nullptr;
    ASSERT_EQ(GXLCreateDict(&leaf, nullptr), GXL_OK);
    EXPECT_EQ(GXLPutDictDict(third, "leaf", leaf), GXL_OK);
    EXPECT_EQ(GXLPutDictDict(d, "leaf", leaf), GXL_OK) << "sharing without a cycle is fine";
    GXLRelease(leaf);
    // third holds arr under "a", so appending third to arr would close a loop of two.
    EXPECT_EQ(GXLAppendArrayDict(arr, third), GXL_BAD_ARGUMENT);
    GXLRelease(third);
    GXLRelease(arr);
    GXLRelease(inner);
    GXLRelease(d);
}

// UTF-16 texts keep surrogate pairs; UTF-8 counts and bytes are right and a
// short buffer is filled without overrun.
TEST_F(GXLApi, StringsKeepSurrogatePairs)
{
    // One unit for the letter, two for the surrogate pair and one for the accented letter make 4
    // UTF-16 units. In UTF-8 they take 1 + 4 + 2 = 7 bytes.
    const std::u16string text = u"a\U0001F600\u00e9";
    GXLString s = Str(text);
    int64_t n = 0;
    ASSERT_EQ(GXLGetStringUTF16Count(s, &n), GXL_OK);
    EXPECT_EQ(n, 4);
    char16_t buf16[8] = {};
    ASSERT_EQ(GXLGetStringUTF16(s, buf16, 8), GXL_OK);
    EXPECT_EQ(std::u16string(buf16), text);
    ASSERT_EQ(GXLGetStringUTF8Count(s, &n), GXL_OK);
    EXPECT_EQ(n, 7);
    char buf8[16];
    // Filled with a visible byte so that the terminating zero has to come from the call; with a
    // zeroed buffer a missing one would go unnoticed.
    std::memset(buf8, 'x', sizeof buf8);
    ASSERT_EQ(GXLGetStringUTF8(s, buf8, 16), GXL_OK);
    EXPECT_EQ(std::string(buf8), "a\xF0\x9F\x98\x80\xC3\xA9");
    std::memset(buf8, 'x', sizeof buf8);
    // The text needs 7 bytes and only 3 are offered; the call still answers OK, and index 3 is the
    // first byte it must leave alone.
    ASSERT_EQ(GXLGetStringUTF8(s, buf8, 3), GXL_OK);
    EXPECT_EQ(buf8[3], 'x') << "no byte past the capacity";
    GXLRelease(s);
    GXLString z = nullptr;
    // A count of -1 means the text runs up to its terminating zero.
    ASSERT_EQ(GXLCreateStringUTF16(&z, u"zero ended", -1), GXL_OK);
    EXPECT_EQ(Utf8(z), "zero ended");
    GXLRelease(z);
    EXPECT_EQ(GXLCreateStringUTF16(&z, nullptr, 3), GXL_BAD_ARGUMENT);
}

// A released handle, a handle of the wrong kind, a foreign pointer and null
// out pointers answer their codes and never crash.
TEST_F(GXLApi, BadHandlesAnswerCodes)
{
    GXLDict d = nullptr;
    ASSERT_EQ(GXLCreateDict(&d, nullptr), GXL_OK);
    int32_t depth = 0;
    // d is alive here, so the answer is about its kind and not about a dead handle.
    EXPECT_EQ(GXLGetPixelsDepth(d, &depth), GXL_WRONG_KIND);
    EXPECT_EQ(GXLGetPixelsDepth(nullptr, &depth), GXL_BAD_HANDLE);
    int foreign = 0;
    // The address of a local variable is readable memory but was never handed out by the library,
    // so it must be refused as a handle.
    EXPECT_EQ(GXLRetain(reinterpret_cast<GXLRef>(&foreign)), GXL_BAD_HANDLE);
    EXPECT_EQ(GXLDictHasKey(d, "k", nullptr), GXL_BAD_ARGUMENT);
    EXPECT_EQ(GXLDictHasKey(d, nullptr, nullptr), GXL_BAD_ARGUMENT);
    EXPECT_EQ(GXLCreateDict(nullptr, nullptr), GXL_BAD_ARGUMENT);
    ASSERT_EQ(GXLRelease(d), GXL_OK);
    uint8_t has = 0;
    // d still has its old value, but the object is gone; the library has to recognise that before
    // using it.
    EXPECT_EQ(GXLDictHasKey(d, "k", &has), GXL_BAD_HANDLE);
    EXPECT_EQ(GXLRelease(d), GXL_BAD_HANDLE);
    // Handle and out pointers are all null here, and the code for the handle is the one expected.
    EXPECT_EQ(GXLGetPixels(nullptr, nullptr, 0, nullptr), GXL_BAD_HANDLE);
}

// Every code has its own text.
TEST_F(GXLApi, ErrorCodesHaveTexts)
{
    std::vector<std::string> seen;
    for (GXLErr code :
         {GXL_CANCELLED, GXL_OUT_OF_MEMORY, GXL_FILE_NOT_FOUND, GXL_NOT_STARTED, GXL_UNSUPPORTED_FILE, GXL_DAMAGED_FILE,
          GXL_BAD_HANDLE, GXL_KEY_MISSING, GXL_WRONG_KIND, GXL_BAD_ARGUMENT, GXL_STREAM_FAILED}) {
        GXLString s = nullptr;
        ASSERT_EQ(GXLCreateStringFromErrorCode(&s, code), GXL_OK);
        std::string t = Utf8(s);
        GXLRelease(s);
        EXPECT_FALSE(t.empty());
        // Counts earlier uses of the same text, so two codes that share a wording fail at the
        // second one.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), t), 0) << t;
        seen.push_back(t);
    }
    // Clears what earlier calls may have logged, since the comparison below expects this one
    // message and its line end.
    GXLTestClearDebugText();
    GXLDebugMessage("file.cpp:12: hello");
    char buf[64];
    GXLTestDebugText(buf, sizeof buf);
    EXPECT_STREQ(buf, "file.cpp:12: hello\n");
}

// The hooks make the next call of a named function answer a chosen code, once.
TEST_F(GXLApi, ForcedFailuresHitOnce)
{
    GXLDict d = nullptr;
    ASSERT_EQ(GXLCreateDict(&d, nullptr), GXL_OK);
    ASSERT_EQ(GXLPutDictReal(d, "opacity", 50), GXL_OK);
    double v = 0;
    // The failure is armed by the function's name and used up by the next call, so the second read
    // reaches the real code.
    GXLTestFailNext("GXLGetDictReal", GXL_CANCELLED);
    EXPECT_EQ(GXLGetDictReal(d, "opacity", &v), GXL_CANCELLED);
    EXPECT_EQ(GXLGetDictReal(d, "opacity", &v), GXL_OK);
    EXPECT_EQ(v, 50);
    GXLColorSpace rgb = nullptr;
    ASSERT_EQ(GXLCreateColorSpace(&rgb, GXL_MODE_RGB, 0, 0, 0), GXL_OK);
    GXLRect r{0, 0, 2, 2};
    GXLPixels px = nullptr;
    ASSERT_EQ(GXLCreatePixels(&px, rgb, &r, 8, 0), GXL_OK);
    // One plane for each colour channel, each with room for 2 x 2 samples of 8 bits.
    uint8_t planes[3][4];
    void* ptrs[3] = {planes[0], planes[1], planes[2]};
    GXLTestFailNext("GXLGetPixels", GXL_OUT_OF_MEMORY);
    EXPECT_EQ(GXLGetPixels(px, &r, 2, ptrs), GXL_OUT_OF_MEMORY);
    EXPECT_EQ(GXLGetPixels(px, &r, 2, ptrs), GXL_OK);
    GXLRelease(px);
    GXLRelease(rgb);
    GXLRelease(d);
}

// Pixels read as 0 outside their bounds, write back what was set, answer
// their minimal bounds per channel and refuse short rows.
TEST_F(GXLApi, PixelsTransferAndMinimalBounds)
{
    GXLColorSpace grey = nullptr;
    ASSERT_EQ(GXLCreateColorSpace(&grey, GXL_MODE_GRAY, 0, 0, 0), GXL_OK);
    // The fields run top, left, bottom, right, with bottom and right exclusive: 25 - 20 = 5
    // columns and 14 - 10 = 4 rows.
    GXLRect r{10, 20, 14, 25}; // 5 x 4
    GXLPixels px = nullptr;
    ASSERT_EQ(GXLCreatePixels(&px, grey, &r, 8, 1), GXL_OK);
    int32_t n = 0, t = 0;
    GXLGetPixelsChannelCount(px, &n);
    GXLGetPixelsTransparencyIndex(px, &t);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(t, 1);
    uint8_t g[20] = {}, a[20] = {};
    // Row 1, column 2 of the plane is the pixel at y 11, x 22 of the image, so the smallest box
    // for channel 0 is 11, 22, 12, 23.
    g[1 * 5 + 2] = 200;
    // Lies outside that box on purpose: if the channels were looked at together, bottom would
    // become 13 and right 24.
    a[2 * 5 + 3] = 9;
    const void* in[2] = {g, a};
    ASSERT_EQ(GXLSetPixels(px, &r, 5, in), GXL_OK);
    GXLRect mb{};
    ASSERT_EQ(GXLGetPixelsMinimalBounds(px, 0, 0, &mb), GXL_OK);
    EXPECT_EQ(mb.top, 11);
    EXPECT_EQ(mb.left, 22);
    EXPECT_EQ(mb.bottom, 12);
    EXPECT_EQ(mb.right, 23);
    // A rectangle reaching outside reads zeros there.
    GXLRect wide{9, 19, 15, 26}; // 7 x 6
    uint8_t og[42], oa[42];
    // Not zero beforehand, so the zero checked at index 0 must have been written by the call.
    std::memset(og, 0x55, sizeof og);
    void* out[2] = {og, oa};
    ASSERT_EQ(GXLGetPixels(px, &wide, 7, out), GXL_OK);
    EXPECT_EQ(og[0], 0);
    // The wide rectangle starts one row and one column earlier, so the grey pixel moves to row 11
    // - 9 = 2, column 22 - 19 = 3.
    EXPECT_EQ(og[2 * 7 + 3], 200);
    EXPECT_EQ(GXLGetPixels(px, &wide, 6, out), GXL_BAD_ARGUMENT) << "rows shorter than the width";
    GXLRelease(px);
    GXLRelease(grey);
}

// Thumbnails of the three call forms fit their boxes, keep the aspect ratio
// and never grow the source.
TEST_F(GXLApi, ThumbnailsFitTheirBoxes)
{
    GXLColorSpace rgb = nullptr;
    ASSERT_EQ(GXLCreateColorSpace(&rgb, GXL_MODE_RGB, 0, 0, 0), GXL_OK);
    GXLRect r{0, 0, 30, 40};
    GXLPixels px = nullptr;
    ASSERT_EQ(GXLCreatePixels(&px, rgb, &r, 8, 0), GXL_OK);
    // w and h are the box asked for, with h 0 for no limit on the height; ew and eh are the size
    // expected from the 40 x 30 source.
    struct Form {
        int64_t w, h;
        bool square;
        int64_t ew, eh;
    };
    // Fractions are cut off: 25 wide gives 30 * 25 / 40 = 18.75, so 18, and 10 high gives 40 * 10
    // / 30 = 13.3, so 13. A width of 48 would enlarge the picture, so it stays 40 x 30.
    for (Form f : {Form{25, 25, true, 25, 18}, Form{48, 0, false, 40, 30}, Form{30, 10, false, 13, 10},
                   Form{20, 0, false, 20, 15}}) {
        GXLPixels th = nullptr;
        if (f.square)
            ASSERT_EQ(GXLGetPixelsThumbnail(px, f.w, -1, &th), GXL_OK);
        else
            ASSERT_EQ(GXLGetPixelsThumbnail(px, f.w, f.h, f.h ? 2 : -1, &th), GXL_OK);
        GXLRect b{};
        GXLGetPixelsBounds(th, &b);
        EXPECT_EQ(b.right - b.left, f.ew) << f.w << "x" << f.h;
        EXPECT_EQ(b.bottom - b.top, f.eh) << f.w << "x" << f.h;
        GXLRelease(th);
    }
    // The average of a half-white picture is mid grey.
    uint8_t plane[1200];
    // i % 40 is the column, so the left 20 columns of every row are white.
    for (int i = 0; i < 1200; ++i)
        plane[i] = (i % 40) < 20 ? 255 : 0;
    const void* in[3] = {plane, plane, plane};
    ASSERT_EQ(GXLSetPixels(px, &r, 40, in), GXL_OK);
    GXLPixels th = nullptr;
    // Fitting 40 x 30 into one pixel gives a height of 0.75, yet the read below expects a full row
    // to be there.
    ASSERT_EQ(GXLGetPixelsThumbnail(px, 1, 1, 2, &th), GXL_OK);
    uint8_t v = 0;
    GXLRect one{0, 0, 1, 1};
    ASSERT_EQ(GXLGetPixelsByChannel(th, 0, &one, 1, &v), GXL_OK);
    // The exact mean is 255 / 2 = 127.5, so a result rounded either way passes.
    EXPECT_NEAR(v, 128, 1);
    GXLRelease(th);
    GXLRelease(px);
    GXLRelease(rgb);
}

std::string MakeRgb(const std::string& dir)
{
    std::string path = dir + "/rgb.psd";
    // ImageMagick writes the first image of the list as the PSD's merged picture and the others as
    // layers. The clone moved to the front is that picture, which leaves "bg" as the layer.
    RunResult r = RunTool({kConvert, "(", "-size", "8x6", "xc:#806040", "-set", "label", "bg", ")", "(", "+clone", ")",
                           "-insert", "0", "-type", "TrueColor", "-depth", "8", path});
    // ASSERT macros return without a value and so cannot be used in a function that returns a
    // string; a failure shows again when the file is opened.
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

// Created colour layers cover the canvas in the converted colour; removing
// one restores the count.
TEST_F(GXLApi, CreatedColourLayers)
{
    // Without ImageMagick the case ends here and counts as passed.
    if (!HaveTool(kConvert, "imagemagick"))
        return;
    GXLImage image = Open(MakeRgb(dir));
    ASSERT_NE(image, nullptr);
    struct Colour {
        const char* cls;
        std::vector<std::pair<const char*, double>> values;
        int r, g, b;
    };
    // Each class has its own scale: grey runs from 0 to 1, red, green and blue to 255, the inks
    // and luminance to 100. Grey 0.5 becomes 127.5, hence 128 with a tolerance of 1.
    std::vector<Colour> colours = {
        {"grayscaleFloat", {{"gray", 0.5}}, 128, 128, 128},
        {"RGBColor", {{"red", 255}, {"green", 128}, {"blue", 0}}, 255, 128, 0},
        {"CMYKColorClass", {{"cyan", 0}, {"magenta", 100}, {"yellowColor", 100}, {"black", 0}}, 255, 0, 0},
        {"labColor", {{"luminance", 100}, {"a", 0}, {"b", 0}}, 255, 255, 255},
    };
    for (auto& c : colours) {
        SCOPED_TRACE(c.cls);
        int64_t before = 0, after = 0;
        GXLGetImageLayerCount(image, &before);
        // The dictionaries nest as use, "using", adj, "type", solid, "color", colour, and
        // GXLCreateLayer gets only the outermost one.
        GXLDict colour = nullptr, solid = nullptr, adj = nullptr, use = nullptr;
        GXLCreateDict(&colour, c.cls);
        for (auto& v : c.values)
            GXLPutDictReal(colour, v.first, v.second);
        GXLCreateDict(&solid, "solidColorLayer");
        GXLPutDictDict(solid, "color", colour);
        GXLCreateDict(&adj, "adjustmentLayer");
        GXLPutDictDict(adj, "type", solid);
        GXLPutDictBool(adj, "group", 0);
        GXLPutDictBool(adj, "fillNeutral", 1);
        GXLCreateDict(&use, nullptr);
        GXLPutDictDict(use, "using", adj);
        GXLLayer layer = nullptr;
        // The old layer count serves as the index, so the new layer goes behind the existing ones
        // and the same index removes it below.
        ASSERT_EQ(GXLCreateLayer(&layer, use, image, before), GXL_OK);
        GXLGetImageLayerCount(image, &after);
        EXPECT_EQ(after, before + 1);
        GXLPixels px = nullptr;
        ASSERT_EQ(GXLGetLayerComposite(layer, 0, &px), GXL_OK);
        std::string rgba = Rgba8(px);
        // char may be signed, so without the cast a sample of 255 would compare as -1.
        EXPECT_NEAR(uint8_t(rgba[0]), c.r, 1);
        EXPECT_NEAR(uint8_t(rgba[1]), c.g, 1);
        EXPECT_NEAR(uint8_t(rgba[2]), c.b, 1);
        // 8 x 6 pixels of 4 bytes make 192, which shows that the layer has the size of the canvas
        // and not that of a single pixel.
        EXPECT_EQ(rgba.size(), size_t(8 * 6 * 4));
        GXLRelease(px);
        GXLRelease(layer);
        ASSERT_EQ(GXLRemoveImageLayer(image, before, 1), GXL_OK);
        GXLGetImageLayerCount(image, &after);
        EXPECT_EQ(after, before);
        for (GXLRef h : {colour, solid, adj, use})
            GXLRelease(h);
    }
    GXLRelease(image);
}

// Time answers a still; the memory budget bounds decoded planes.
TEST_F(GXLApi, StillTimeAndMemoryBudget)
{
    if (!HaveTool(kConvert, "imagemagick"))
        return;
    std::string file = MakeRgb(dir);
    GXLImage image = Open(file);
    ASSERT_NE(image, nullptr);
    GXLTime t{};
    ASSERT_EQ(GXLGetImageDuration(image, &t), GXL_OK);
    EXPECT_EQ(t.value, 0);
    EXPECT_EQ(t.scale, 600);
    ASSERT_EQ(GXLGetImageFrameDuration(image, &t), GXL_OK);
    EXPECT_EQ(t.value, 1);
    uint8_t can = 0;
    ASSERT_EQ(GXLCanSetImageTime(image, GXLTime{0, 600, 0}, 0, &can), GXL_OK);
    EXPECT_EQ(can, 1);
    // One tick at scale 600 is already past a duration of 0, so a still accepts time 0 but not
    // this one.
    ASSERT_EQ(GXLCanSetImageTime(image, GXLTime{1, 600, 0}, 0, &can), GXL_OK);
    EXPECT_EQ(can, 0);
    GXLRelease(image);
    ASSERT_EQ(GXLFreeUnusedVM(), GXL_OK);
    // Configure runs only on a first start, so the running library has to be stopped before a new
    // percentage can take effect.
    GXLShutdown();

    // A budget of 100 bytes: the 8 x 6 planes no longer fit.
    g_percent = 100.0 / double(Physical()) * 100.0;
    GXLConfigRecord rec = FullRecord();
    // Takes the place of the start given up above, so the start count ends where the case found
    // it.
    ASSERT_EQ(GXLInit(GXL_INIT_CONFIG_RECORD, &rec), GXL_OK);
    // Opening must succeed even with this budget; the limit is expected to bite only when the
    // composite needs its planes.
    image = Open(file);
    ASSERT_NE(image, nullptr);
    GXLPixels px = nullptr;
    // One 8-bit plane takes 8 * 6 = 48 bytes, so three colour planes need 144, more than the 100
    // allowed.
    EXPECT_EQ(GXLGetImageComposite(image, &px), GXL_OUT_OF_MEMORY);
    EXPECT_EQ(px, nullptr);
    GXLRelease(image);
    // Puts back the shared percentage, so a later start through Configure does not inherit the
    // tiny budget.
    g_percent = 50;
}

} // namespace
