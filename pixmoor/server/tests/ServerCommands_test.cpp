// The server's commands on PSD files made by ImageMagick and the fixture
// tool, run in process on a channel; every reply field read at its offset.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "PixmoorServerTestSupport.h"
#include "TollanGXL/testing.h"
#include "qelcore/String.h"

namespace {

using namespace pixmoortest;
using gxltest::RewriteFixture;

// Layers bottom first on the default 40 x 30 canvas. "bg" fills it, "a" covers x 5 to 15 and y 5
// to 15, and "b" covers x 12 to 32 and y 8 to 28. The bounds, IDs and colours expected further
// down are worked out from these numbers, so a change here changes those too.
const std::vector<Solid> kThree = {
    {40, 30, 0, 0, "red", "bg"}, {10, 10, 5, 5, "lime", "a"}, {20, 20, 12, 8, "blue", "b"}};

TEST(PixmoorServerHelpers, DenormalizeLongPath)
{
    // The prefix goes only when a drive or a UNC share follows it. With "X" after it the path is
    // neither, so it comes back whole, as do paths without the prefix and the empty one.
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"\\\\?\\C:\\pics\\a.psd", u"C:\\pics\\a.psd"},
        {u"\\\\?\\UNC\\server\\share\\a.psd", u"\\\\server\\share\\a.psd"},
        {u"\\\\?\\X", u"\\\\?\\X"},
        {u"/home/u/a.psd", u"/home/u/a.psd"},
        {u"C:\\pics\\a.psd", u"C:\\pics\\a.psd"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DenormalizeLongPath(c.in), c.out);
}

TEST(PixmoorServerHelpers, BlendModeTable)
{
    // The match is exact in case: "Multiply" falls to 18, the number also given for "normal" and
    // for an empty name. "desaturate" shares 17 with "multiply".
    struct Case {
        const char* name;
        uint32_t number;
    } cases[] = {{"color", 0},     {"colorBurn", 1},   {"colorDodge", 2},   {"darken", 3},       {"difference", 5},
                 {"dissolve", 6},  {"exclusion", 7},   {"hardLight", 8},    {"hardMix", 9},      {"hue", 10},
                 {"lighten", 11},  {"linearBurn", 13}, {"linearDodge", 14}, {"linearLight", 15}, {"luminosity", 16},
                 {"multiply", 17}, {"desaturate", 17}, {"overlay", 19},     {"pinLight", 20},    {"saturation", 21},
                 {"screen", 22},   {"softLight", 23},  {"vividLight", 24},  {"normal", 18},      {"", 18},
                 {"Multiply", 18}};
    for (const Case& c : cases)
        EXPECT_EQ(MapBlendModeName(c.name), c.number) << c.name;
}

TEST(PixmoorServerHelpers, QELExceptionText)
{
    // The text starts at the "=" of the message and keeps it; a message with no "=", or with
    // nothing after it, counts as unknown. The constructor takes level, package and ID, the
    // reverse of the order printed. The 200 x's make 201 bytes with their "=", which is one too
    // many, as the 200-byte case below still passes.
    struct Case {
        std::string message;
        std::string text;
    } cases[] = {
        {"$$$/a/b", "Unknown QEL Exception"},
        {"$$$/a/b=", "Unknown QEL Exception"},
        {"$$$/a=" + std::string(200, 'x'), "(Error string too long)"},
        {"$$$/a=Hi", "\"=Hi\" [ID 3, Package 2, Level 1]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(QELException(c.message, 1, 2, 3).what()), c.text);
    // 200 bytes with three long numbers would run past the 256-byte text:
    // it is cut to 255 bytes and its zero.
    const std::string part = "=" + std::string(197, 'y') + "\xC3\xA9"; // 200 bytes
    // Uncut, the text would be 259 bytes: 202 for the quoted part and 57 for the bracket with its
    // three 11-character numbers.
    QELException e("$$$/k" + part, -2000000000, -2000000000, -2000000000);
    const std::string text = e.what();
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.substr(0, 2), "\"=");
    // The cut falls among the numbers, so the quoted part stays whole, its two-byte last character
    // included.
    EXPECT_EQ(text.substr(0, 202), "\"" + part + "\"");
}

// The default text is what follows the first "=", so a second one belongs to the text. A key
// without "=" gives an empty string.
TEST(PixmoorServerHelpers, LocalizerAnswersTheDefaultText)
{
    QELLocalizer localizer;
    EXPECT_EQ(localizer.Localize("$$$/a/b=Hello"), u"Hello");
    EXPECT_EQ(localizer.Localize("$$$/a/b=x=y"), u"x=y");
    EXPECT_EQ(localizer.Localize("$$$/a/b"), u"");
}

using ServerCommands = ServerFixture;

TEST_F(ServerCommands, OpenFileCachesByPathAndReopensChangedFiles)
{
    // A return from SetUp does not stop gtest from running the body, so each test on this fixture
    // checks ok itself before it touches the channel.
    if (!ok)
        return;
    const std::string file = MakeSolids(dir + "/a.psd", kThree);
    const uint32_t first = Open(file);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(Open(file), first);
    EXPECT_EQ(Open(dir + "/missing.psd"), 0u);
    EXPECT_EQ(Status(), -1);
    // The status is 64 bits wide, so a failure must be sign-extended: its upper half, at offset 4,
    // is -1 as well.
    EXPECT_EQ(I32(4), -1) << "high word of a failure";

    // A changed file is opened again under a new ID.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    // The failed open of the missing file used up no ID, so the changed file gets 2. Moving the
    // time by five seconds makes the change visible however coarse the file system's clock is.
    const uint32_t second = Open(file);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(Open(file), second);

    // CloseFile drops it; the next open makes a new document.
    Put<uint64_t>(kRequestPath, second);
    // CloseFile takes its document ID, 8 bytes, from the field where the other commands have their
    // path.
    Run(kPixmoorCloseFile);
    // Only ID 2 was closed, so an empty cache also shows that the reopening replaced the entry of
    // ID 1 instead of adding a second one.
    EXPECT_TRUE(state.cache.empty());
    // IDs are not used again after a close.
    EXPECT_EQ(Open(file), 3u);
}

TEST_F(ServerCommands, PathsWithoutTheirZeroAreUnusable)
{
    if (!ok)
        return;
    unsigned char* block = client.RequestBlock();
    // Every unit of the path field is filled, the last one too, so no terminating zero is left
    // within it. The block is written directly and then serves all three commands.
    for (uint32_t i = 0; i < kRequestPathUnits; ++i)
        WriteField<char16_t>(block, kRequestPath + 2 * i, u'a');
    Run(kPixmoorOpenFile);
    EXPECT_EQ(Status(), -1);
    Run(kPixmoorGetFileInfo);
    EXPECT_EQ(Status(), -1);
    Run(kPixmoorRenderFrame);
    EXPECT_EQ(Status(), -1);
}

TEST_F(ServerCommands, LayerListEntries)
{
    if (!ok)
        return;
    const std::string base = MakeSolids(dir + "/base.psd", kThree);
    const std::string file = dir + "/list.psd";
    // Layers are numbered from 0 at the bottom, so "1" is "a" and "2" is "b". The dump is checked
    // first, so that a wrong reply cannot be blamed on a fixture that was never changed.
    const std::string dump = RewriteFixture(
        base, file, R"({"layers": {"1": {"opacity": 128, "blend": "diff", "hidden": true}, "2": {"blend": "mul "}}})");
    EXPECT_NE(dump.find("\"opacity\": 128"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"visible\": false"), std::string::npos) << dump;
    EXPECT_NE(dump.find("BlendMode.MULTIPLY"), std::string::npos) << dump;

    // The long name exists only in the server's cached document, not in the file. It must be set
    // before the list is asked for, and the file must not change in between, or it would be opened
    // afresh without the name.
    SetLayerName(file, 2, std::u16string(300, u'n'));
    // Nothing is written from the thumbnails' offset without thumbnails.
    unsigned char* reply = state.channel.ReplyView();
    // A marker that the command would overwrite if it wrote even one thumbnail byte.
    std::memset(reply + kListThumbnails, 0xAB, 4);
    const std::vector<uint32_t> ids = LayerIds(file);
    ASSERT_EQ(Status(), 0);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(reply[kListThumbnails], 0xAB);

    // The IDs are the library's, bottom first.
    GXLImage image = state.cache.begin()->second->image.get();
    for (int64_t i = 0; i < 3; ++i) {
        // Each layer handed out by GXLGetImageLayer is a reference that this loop has to release.
        GXLLayer layer = nullptr;
        ASSERT_EQ(GXLGetImageLayer(image, i, &layer), GXL_OK);
        int64_t id = 0;
        GXLGetLayerID(layer, &id);
        // The library's IDs have 64 bits and the reply keeps the lower 32 of them.
        EXPECT_EQ(ids[size_t(i)], uint32_t(id));
        GXLRelease(layer);
    }
    // Opacity is a percentage: 128 of 255 is 50.2, given as 50. The modes are the numbers of the
    // blend table: 18 normal, 5 difference, 17 multiply. The 300-unit name is cut to 255 units,
    // which leaves room for the zero in its slot of 256 units.
    struct Entry {
        std::u16string name;
        uint32_t visible, opacity, mode;
    } expected[] = {{u"bg", 1, 100, 18}, {u"a", 0, 50, 5}, {std::u16string(255, u'n'), 1, 100, 17}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Names lie in fixed slots of 512 bytes, 256 units of 2 bytes, whatever their length.
        EXPECT_EQ(Text(kListNames + 512 * i, 256), expected[i].name);
        EXPECT_EQ(U32(kListVisible + 4 * i), expected[i].visible);
        EXPECT_EQ(U32(kListOpacity + 4 * i), expected[i].opacity);
        EXPECT_EQ(U32(kListBlendMode + 4 * i), expected[i].mode);
        EXPECT_EQ(U32(kListThumbWidths + 4 * i), 0u);
        EXPECT_EQ(U32(kListThumbHeights + 4 * i), 0u);
    }
}

TEST_F(ServerCommands, ThumbnailsFitTheirBoxesBottomRowFirst)
{
    if (!ok)
        return;
    // Red above, blue below: the first memory row of a thumbnail is blue.
    const std::string file =
        MakeSolids(dir + "/thumb.psd", {{40, 30, 0, 0, "gradient:red-blue", "bg"}, {10, 20, 30, 10, "lime", "tall"}});
    Path(file);
    Put<uint32_t>(kListThumbWidth, 25);
    Put<uint32_t>(kListThumbHeight, 25);
    Put<uint32_t>(kListPixelFormat, kFormatBgra8);
    Run(kPixmoorGetLayerList);
    ASSERT_EQ(Status(), 0);
    ASSERT_EQ(U32(kListCount), 2u);
    // Every thumbnail has a slot of the full box asked for, here 2500 bytes, even when it is
    // smaller. The second one therefore starts at S, although the first uses only 25 x 18 x 4 =
    // 1800 bytes.
    const uint32_t S = 25 * 25 * 4;
    // The box side is the smallest of the asked width and height and the layer's own. For "bg" it
    // is 25, so 40 x 30 becomes 25 x 18 (18.75 cut down). For "tall", 10 x 20, it is 10, which
    // gives 5 x 10.
    struct Want {
        uint32_t w, h;
    } want[] = {{25, 18}, {5, 10}}; // a square box of the smallest side
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(U32(kListThumbWidths + 4 * i), want[i].w);
        EXPECT_EQ(U32(kListThumbHeights + 4 * i), want[i].h);
    }
    const unsigned char* bg = Reply() + kListThumbnails;
    // Rows within a thumbnail are packed to its own width, not to the box: the last row starts at
    // 17 x 100 = 1700 bytes.
    const unsigned char* lastRow = bg + (want[0].h - 1) * want[0].w * 4;
    // The bytes of a pixel are blue, green, red, alpha. The limits are loose because scaling mixes
    // neighbouring rows of the gradient.
    EXPECT_GT(bg[0], 200) << "blue of the bottom row first";
    EXPECT_LT(bg[2], 60);
    EXPECT_GT(lastRow[2], 200) << "red of the top row last";
    EXPECT_EQ(bg[3], 255);
    const unsigned char* tall = Reply() + kListThumbnails + S;
    EXPECT_EQ(tall[1], 255);
    EXPECT_EQ(tall[3], 255);

    // Too large for the limit: -4.
    Put<uint32_t>(kListThumbWidth, 1000);
    // With slots for 100 layers this would take 100 x 1000 x 1000 x 4 = 400,000,000 bytes. The
    // path and pixel format are still those of the request above.
    Put<uint32_t>(kListThumbHeight, 1000);
    Run(kPixmoorGetLayerList);
    EXPECT_EQ(Status(), -4);
    // Larger than the default capacity but within the limit: the reply grows.
    Put<uint32_t>(kListThumbWidth, 300);
    Put<uint32_t>(kListThumbHeight, 300);
    Put<uint32_t>(kListPixelFormat, kFormatBgra16);
    Run(kPixmoorGetLayerList);
    EXPECT_EQ(Status(), 0);
    // Room is made for 100 slots although the file has two layers: 72,000,000 bytes at 8 bytes a
    // pixel.
    EXPECT_GE(state.channel.RecordedReplySize(), kReplyHeaderSize + 100ull * 300 * 300 * 8);
    // The layer's shorter side, 30, now sets the box, so the thumbnail is not enlarged: 40 x 30
    // becomes 30 x 22 (22.5 cut down).
    EXPECT_EQ(U32(kListThumbWidths), 30u);
    EXPECT_EQ(U32(kListThumbHeights), 22u);
}

TEST_F(ServerCommands, FileInfoLayerChoice)
{
    if (!ok)
        return;
    // Layers bg, a, b and a group over b: the top record has no pixels.
    const std::string base = MakeSolids(dir + "/base.psd", kThree);
    const std::string file = dir + "/info.psd";
    RewriteFixture(base, file, R"({"groups": [{"name": "G", "first": 2, "last": 2, "open": true}]})");
    const std::vector<uint32_t> ids = LayerIds(file);
    ASSERT_EQ(ids.size(), 3u) << "the group's empty composite is left out";

    // Without IDs the entry index counts down from the top layer with pixels; with IDs it follows
    // the order of the list. Merged gives the image itself for two IDs, whatever the index, but a
    // single ID still gives that layer's name. The name is "layer/file", or the file alone when
    // the image is described. Bottom and right lie just past the last pixel: "b" ends at 8 + 20 =
    // 28 and 12 + 20 = 32.
    struct Case {
        const char* what;
        std::vector<uint32_t> ids;
        uint32_t o, merged, layerSize;
        uint32_t hasNext;
        GXLRect bounds; // top, left, bottom, right
        std::u16string name;
    } cases[] = {
        {"t = 0: the highest layer with pixels", {}, 0, 0, 1, 1, {8, 12, 28, 32}, u"b/info.psd"},
        {"t = 0, o = 2: the lowest, no next", {}, 2, 0, 1, 0, {0, 0, 30, 40}, u"bg/info.psd"},
        {"M = 0, t = 2, o = 1", {ids[0], ids[1]}, 1, 0, 1, 0, {5, 5, 15, 15}, u"a/info.psd"},
        {"M = 0, t = 2, o = 0", {ids[0], ids[1]}, 0, 0, 1, 1, {0, 0, 30, 40}, u"bg/info.psd"},
        {"M = 1, t = 2: the image", {ids[0], ids[1]}, 1, 1, 1, 0, {0, 0, 30, 40}, u"info.psd"},
        {"Ls = 0: the image's bounds", {ids[1]}, 0, 1, 0, 0, {0, 0, 30, 40}, u"a/info.psd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Path(file);
        Put<uint32_t>(kInfoEntryIndex, c.o);
        PutIds(kInfoIdCount, kInfoIds, c.ids);
        Put<uint32_t>(kInfoMerged, c.merged);
        Put<uint32_t>(kInfoLayerSize, c.layerSize);
        Run(kPixmoorGetFileInfo);
        ASSERT_EQ(Status(), 0);
        // The count includes the group's own record, unlike the three IDs of the layer list.
        EXPECT_EQ(U32(kInfoCount), 4u);
        EXPECT_EQ(U32(kInfoHasNext), c.hasNext);
        EXPECT_EQ(I32(kInfoTop), c.bounds.top);
        EXPECT_EQ(I32(kInfoLeft), c.bounds.left);
        EXPECT_EQ(I32(kInfoBottom), c.bounds.bottom);
        EXPECT_EQ(I32(kInfoRight), c.bounds.right);
        EXPECT_EQ(Text(kInfoName, 256), c.name);
        EXPECT_EQ(U32(kInfoAlphaKind), 1u);
        EXPECT_EQ(U32(kInfoDepth), 8u);
        EXPECT_EQ(U32(kInfoAspectNum), 1u);
        EXPECT_EQ(U32(kInfoAspectDen), 1u);
        EXPECT_EQ(U32(kInfoFrameCount), 0u);
    }
    // The image's own timing: a still of (0, 600) in frames of (1, 600).
    EXPECT_EQ(U32(kInfoTimeScale), 600u);
    EXPECT_EQ(U32(kInfoFrameDuration), 1u);

    // More than 100 IDs are refused instead of read past the list.
    Path(file);
    Put<uint32_t>(kInfoIdCount, 101);
    Run(kPixmoorGetFileInfo);
    EXPECT_EQ(Status(), -4);
}

TEST_F(ServerCommands, FileInfoImageProperties)
{
    if (!ok)
        return;
    const std::string flat = FlatPsd(dir + "/flat.psd", {}, 0);
    const std::string deep = MakeSolids(dir + "/deep.psd", {{40, 30, 0, 0, "red", "bg"}}, 40, 30, 16);
    const std::string wide = MakeSolids(dir + "/wide.psd", {{40, 30, 0, 0, "red", "bg"}});
    AddPixelAspect(wide, 1.5);
    // The resource holds a ratio, and the reply gives it as a fraction over 10000 that is not
    // reduced: 1.5 becomes 15000 / 10000. Files without the resource answer 1 / 1.
    struct Case {
        std::string path;
        uint32_t count, alphaKind, depth, aspectNum, aspectDen;
    } cases[] = {
        {flat, 0, 5, 8, 1, 1},
        {deep, 1, 1, 16, 1, 1},
        {wide, 1, 1, 8, 15000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Path(c.path);
        // The request block keeps its fields from one command to the next, so the list is emptied
        // for each case.
        PutIds(kInfoIdCount, kInfoIds, {});
        Put<uint32_t>(kInfoEntryIndex, 5); // no such visible layer: the image
        Put<uint32_t>(kInfoMerged, 1);
        Run(kPixmoorGetFileInfo);
        ASSERT_EQ(Status(), 0);
        EXPECT_EQ(U32(kInfoCount), c.count);
        EXPECT_EQ(U32(kInfoAlphaKind), c.alphaKind);
        EXPECT_EQ(U32(kInfoDepth), c.depth);
        EXPECT_EQ(U32(kInfoAspectNum), c.aspectNum);
        EXPECT_EQ(U32(kInfoAspectDen), c.aspectDen);
    }
}

TEST_F(ServerCommands, FileInfoNameKeptWithinItsField)
{
    if (!ok)
        return;
    // A 100-unit path and a 300-unit path to the same kind of file.
    const std::string shortPath = dir + "/" + std::string(100 - dir.size() - 1 - 4, 'p') + ".psd";
    // The long path needs a directory of its own, as one file name may have no more than 255 bytes
    // on common file systems. The lengths are unsigned differences, so dir itself may have at most
    // 95 characters.
    std::string deepDir = dir + "/" + std::string(150, 'd');
    std::filesystem::create_directory(deepDir);
    const std::string longPath = deepDir + "/" + std::string(300 - deepDir.size() - 1 - 4, 'q') + ".psd";
    ASSERT_EQ(shortPath.size(), 100u);
    ASSERT_EQ(longPath.size(), 300u);
    for (const std::string& path : {shortPath, longPath})
        MakeSolids(path, {{40, 30, 0, 0, "red", "bg"}});
    // The layer name gives way to the path, and it is the length of the whole path that counts,
    // though only the file name is shown. For 100 units, 255 - 100 - 1 for the slash leaves 154
    // units of the layer name. A path of 300 units leaves none, so the file name stands alone,
    // without a slash.
    struct Case {
        const std::string& path;
        std::u16string text;
    } cases[] = {
        {shortPath, std::u16string(154, u'n') + u"/" + zereviz::utility::UTF8to16(shortPath.substr(dir.size() + 1))},
        {longPath, std::u16string(255 - 4, u'q').substr(0, longPath.size() - deepDir.size() - 1 - 4) + u".psd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        // The files must exist by now, and the name must be set before GetFileInfo runs, since it
        // is kept in the cached document only.
        SetLayerName(c.path, 0, std::u16string(300, u'n'));
        Path(c.path);
        PutIds(kInfoIdCount, kInfoIds, {});
        Put<uint32_t>(kInfoEntryIndex, 0);
        Put<uint32_t>(kInfoMerged, 0);
        Run(kPixmoorGetFileInfo);
        ASSERT_EQ(Status(), 0);
        EXPECT_EQ(Text(kInfoName, 256), c.text);
        EXPECT_EQ(ReadField<char16_t>(Reply(), kInfoName + 2 * c.text.size()), 0);
    }
}

// Files in every colour mode the library reads are listed, described and
// rendered in RGB, as ImageMagick converts them: CMYK (ImageMagick's PSD of
// a CMYK image), Lab and grey.
TEST_F(ServerCommands, EveryColourModeTheLibraryReads)
{
    if (!ok)
        return;
    struct Case {
        const char* name;
        const char* colourspace;
    } cases[] = {{"cmyk", "CMYK"}, {"lab", "Lab"}, {"grey", "Gray"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/" + c.name + ".psd";
        gxltest::RunResult made = gxltest::RunTool({gxltest::kConvert, "-size", "40x30", "gradient:#ff8000-#2040c0",
                                                    "-depth", "8", "-colorspace", c.colourspace, file});
        ASSERT_EQ(made.status, 0) << made.err;
        Path(file);
        PutIds(kInfoIdCount, kInfoIds, {});
        Put<uint32_t>(kInfoEntryIndex, 0);
        Put<uint32_t>(kInfoMerged, 1);
        Run(kPixmoorGetFileInfo);
        ASSERT_EQ(Status(), 0) << "file information";
        EXPECT_EQ(U32(kInfoDepth), 8u);
        Path(file);
        Put<uint32_t>(kListThumbWidth, 0);
        Put<uint32_t>(kListThumbHeight, 0);
        Run(kPixmoorGetLayerList);
        EXPECT_EQ(Status(), 0) << "layer list";
        ASSERT_EQ(Render(file, {}, 0, 1, 0, 40 * 4, kFormatBgra8), 0);
        // Image 0 is the merged one. Turning alpha on makes ImageMagick write four channels for
        // these opaque images too, so both buffers have the same length.
        gxltest::RunResult magick = gxltest::RunTool(
            {gxltest::kConvert, file + "[0]", "-colorspace", "sRGB", "-alpha", "on", "-depth", "8", "rgba:-"});
        ASSERT_EQ(magick.status, 0) << magick.err;
        // Two separate colour conversions round differently, hence two levels of tolerance where
        // the RGB files get one.
        EXPECT_LE(gxltest::MaxDiff8(FrameRgba8(40, 30, 40 * 4), magick.out), 2);
    }
}

// Renders a file of the three layers with "a" at 128 of 255. LayerIds in SetUp also leaves the
// file in the server's cache, which Visibility relies on. A failed ASSERT in SetUp keeps gtest
// from running the body, so the tests may index ids from 0 to 2.
class ServerRender : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        if (!ok)
            return;
        const std::string base = MakeSolids(dir + "/base.psd", kThree);
        file = dir + "/render.psd";
        RewriteFixture(base, file, R"({"layers": {"1": {"opacity": 128}}})");
        ids = LayerIds(file);
        ASSERT_EQ(ids.size(), 3u);
    }
    // Reads the flags in the server's cached document, not in the file, to show whether a command
    // left the layers as it found them. It takes the first cache entry, so a test must have only
    // the one document open.
    std::vector<uint8_t> Visibility()
    {
        GXLImage image = state.cache.begin()->second->image.get();
        std::vector<uint8_t> v;
        for (int64_t i = 0; i < 3; ++i) {
            GXLLayer layer = nullptr;
            GXLGetImageLayer(image, i, &layer);
            uint8_t visible = 0;
            GXLGetLayerVisibility(layer, &visible);
            v.push_back(visible);
            GXLRelease(layer);
        }
        return v;
    }
    std::string file;
    std::vector<uint32_t> ids;
};

TEST_F(ServerRender, MergedFrameEqualsTheComposite)
{
    if (!ok)
        return;
    // Twelve bytes more than the pixels need, to show that rows are placed by the row length asked
    // for and not by the width.
    const uint32_t rowBytes = 40 * 4 + 12;
    ASSERT_EQ(Render(file, {}, 0, 1, 0, rowBytes, kFormatBgra8), 0);
    EXPECT_LE(gxltest::MaxDiff8(FrameRgba8(40, 30, rowBytes), MagickRgba(file, 0, false)), 1);
}

TEST_F(ServerRender, SingleLayerPlacedOnTheImageOrAlone)
{
    if (!ok)
        return;
    const uint32_t rowBytes = 40 * 4;
    // Layer "b" (20 x 20 at 12, 8) with Ls = 0: the image's size, alpha 0
    // outside the layer and its pixels at their place.
    ASSERT_EQ(Render(file, {ids[2]}, 0, 0, 0, rowBytes, kFormatBgra8), 0);
    const std::string frame = FrameRgba8(40, 30, rowBytes);
    // Image 0 of the file is the merged one, so layer 2 is image 3.
    const std::string magick = MagickRgba(file, 3, true);
    ASSERT_EQ(frame.size(), magick.size());
    int worst = 0;
    // Alpha is compared everywhere, colour only where ImageMagick's alpha is above 0: under full
    // transparency the colour has no visible meaning and may differ.
    for (size_t p = 0; p < frame.size(); p += 4) {
        worst = std::max(worst, std::abs(int(uint8_t(frame[p + 3])) - int(uint8_t(magick[p + 3]))));
        if (uint8_t(magick[p + 3]) > 0)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(uint8_t(frame[p + c])) - int(uint8_t(magick[p + c]))));
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(uint8_t(frame[3]), 0) << "outside the layer";

    // Ls = 1: the layer's own rectangle, all blue.
    ASSERT_EQ(Render(file, {ids[2]}, 1, 0, 0, 20 * 4, kFormatBgra8), 0);
    const std::string own = FrameRgba8(20, 20, 20 * 4);
    // The expected pixel is built with its length, as its first byte is zero and would otherwise
    // end the string at once.
    for (size_t p = 0; p < own.size(); p += 4)
        ASSERT_EQ(own.substr(p, 4), std::string("\0\0\xFF\xFF", 4)) << p;

    // The 50 % layer: at half alpha, and at full with the separate flag.
    ASSERT_EQ(Render(file, {ids[1]}, 1, 0, 0, 10 * 4, kFormatBgra8), 0);
    EXPECT_NEAR(int(uint8_t(FrameRgba8(10, 10, 40)[3])), 128, 1);
    ASSERT_EQ(Render(file, {ids[1]}, 1, 0, 1, 10 * 4, kFormatBgra8), 0);
    // With the separate flag the layer's opacity is left out of the pixels.
    EXPECT_EQ(uint8_t(FrameRgba8(10, 10, 40)[3]), 255);
    // ... and the layer keeps its settings afterwards.
    ASSERT_EQ(Render(file, {ids[1]}, 1, 0, 0, 10 * 4, kFormatBgra8), 0);
    EXPECT_NEAR(int(uint8_t(FrameRgba8(10, 10, 40)[3])), 128, 1);
    EXPECT_EQ(Visibility(), (std::vector<uint8_t>{1, 1, 1}));
}

TEST_F(ServerRender, SixteenBitFramesMatchTheEightBitOnes)
{
    if (!ok)
        return;
    ASSERT_EQ(Render(file, {}, 0, 1, 0, 40 * 4, kFormatBgra8), 0);
    const std::string eight = FrameRgba8(40, 30, 40 * 4);
    ASSERT_EQ(Render(file, {}, 0, 1, 0, 40 * 8, kFormatBgra16), 0);
    const std::vector<uint16_t> sixteen = FrameRgba16(40, 30, 40 * 8);
    ASSERT_EQ(sixteen.size(), eight.size());
    int worst = 0;
    // White is 32768 in the 16-bit samples, so an 8-bit value v stands for v x 32768 / 255: 128
    // becomes 16448.
    for (size_t i = 0; i < sixteen.size(); ++i)
        worst = std::max(worst, std::abs(int(sixteen[i]) - int(uint8_t(eight[i])) * 32768 / 255));
    // One 8-bit level is 128.5 in the 16-bit scale, so this allows a difference of one level.
    EXPECT_LE(worst, 129);
}

TEST_F(ServerRender, BadFormatsRowsAndCounts)
{
    if (!ok)
        return;
    unsigned char* reply = state.channel.ReplyView();
    std::memset(reply + kFramePixels, 0x5C, 64);
    // An unknown format is no error: the status is 0 and the pixel area is left alone.
    EXPECT_EQ(Render(file, {}, 0, 1, 0, 40 * 4, 0x12345678), 0);
    EXPECT_EQ(reply[kFramePixels], 0x5C) << "no pixels for another format";
    // A row of 40 pixels needs 160 bytes in the 8-bit format and 320 in the 16-bit one, so 159 and
    // then 160 are too short.
    EXPECT_EQ(Render(file, {}, 0, 1, 0, 40 * 4 - 1, kFormatBgra8), -4);
    EXPECT_EQ(Render(file, {}, 0, 1, 0, 40 * 4, kFormatBgra16), -4) << "16-bit rows are 8 bytes a pixel";
    EXPECT_EQ(reply[kFramePixels], 0x5C);
    Path(file);
    Put<uint32_t>(kFrameIdCount, 101);
    Run(kPixmoorRenderFrame);
    EXPECT_EQ(Status(), -4);
    EXPECT_EQ(Visibility(), (std::vector<uint8_t>{1, 1, 1}));
}

TEST_F(ServerRender, LibraryErrorLeavesVisibilityAsItWas)
{
    if (!ok)
        return;
    // The two calls fail at different points of a render, and each is tried with two errors: out
    // of memory is answered with -3, a damaged file with -4. The flags are read after every
    // failure, because a render that stops half way must still put them back.
    for (const char* failing : {"GXLConvertPixels", "GXLGetPixels"}) {
        SCOPED_TRACE(failing);
        GXLTestFailNext(failing, GXL_OUT_OF_MEMORY);
        EXPECT_EQ(Render(file, {ids[1]}, 1, 1, 0, 40 * 4, kFormatBgra8), -3);
        EXPECT_EQ(I32(4), -1);
        EXPECT_EQ(Visibility(), (std::vector<uint8_t>{1, 1, 1}));
        GXLTestFailNext(failing, GXL_DAMAGED_FILE);
        EXPECT_EQ(Render(file, {ids[1]}, 1, 0, 1, 40 * 4, kFormatBgra8), -4);
        EXPECT_EQ(Visibility(), (std::vector<uint8_t>{1, 1, 1}));
    }
    // The separate flag's override was undone too: the layer renders at 50 %.
    ASSERT_EQ(Render(file, {ids[1]}, 1, 0, 0, 10 * 4, kFormatBgra8), 0);
    EXPECT_NEAR(int(uint8_t(FrameRgba8(10, 10, 40)[3])), 128, 1);
}

TEST_F(ServerRender, FreeUnusedMemoryLetsTheNextLargeFrameReplaceTheMapping)
{
    if (!ok)
        return;
    // The wide rows make a large frame out of a small image: 30 rows of 1,200,000 bytes, of which
    // the pixels fill 160 each.
    ASSERT_EQ(Render(file, {}, 0, 1, 0, 1200000, kFormatBgra8), 0); // 36 MB: grows
    EXPECT_EQ(state.channel.RecordedReplySize(), kReplyHeaderSize + 1200000ull * 30);
    Run(kPixmoorFreeUnusedMemory);
    // Freeing brings the reply back to its default size; the render after it must be able to grow
    // it again.
    EXPECT_EQ(state.channel.RecordedReplySize(), kReplyHeaderSize + kDefaultPayload);
    ASSERT_EQ(Render(file, {}, 0, 1, 0, 1200000, kFormatBgra8), 0);
    EXPECT_EQ(state.channel.RecordedReplySize(), kReplyHeaderSize + 1200000ull * 30);
    // Beyond 128 MiB the frame is refused with -3.
    EXPECT_EQ(Render(file, {}, 0, 1, 0, 4500000, kFormatBgra8), -3);
}

} // namespace
