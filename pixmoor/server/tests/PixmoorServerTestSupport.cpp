/*
 * Builds small PSD files and drives the server through its channel for the tests. Files come
 * either from ImageMagick or, byte by byte, from FlatPsd, and MagickRgba supplies reference pixels
 * to compare with. ServerFixture plays client and server in one process: its helpers write request
 * fields, run a command and read the answer from the reply view. A reply therefore has to be read
 * before the next command is run.
 */
#include "PixmoorServerTestSupport.h"

#include <cstring>

namespace pixmoortest {

using namespace gxltest;

std::string MakeSolids(const std::string& path, const std::vector<Solid>& layers, int w, int h, int depth)
{
    // The page ends in "+" and each layer adds its offset, so a 40 x 30 file with a layer at 5, 5
    // gets "40x30+5+5".
    const std::string page = std::to_string(w) + "x" + std::to_string(h) + "+";
    std::vector<std::string> argv{kConvert};
    for (const Solid& l : layers)
        argv.insert(argv.end(),
                    {"(", "-size", std::to_string(l.w) + "x" + std::to_string(l.h),
                     std::string(std::strchr(l.colour, ':') ? "" : "xc:") + l.colour, "-repage",
                     page + std::to_string(l.x) + "+" + std::to_string(l.y), "-set", "label", l.label, ")"});
    // A PSD keeps its merged picture as image 0, so all layers are cloned, flattened and inserted
    // in front. The given layers then count from 1.
    argv.insert(argv.end(), {"(", "-clone", "0--1", "-background", "none", "-flatten", ")", "-insert", "0", "-depth",
                             std::to_string(depth), "-compress", "RLE", path});
    RunResult r = RunTool(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

// Inserts one image resource at the end of the resource section and corrects the section's length.
// The file must already be a complete PSD.
void AddPixelAspect(const std::string& path, double ratio)
{
    std::string b = ReadBytes(path);
    // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise
    // spread its sign over the higher bytes.
    auto be32 = [&](size_t o) {
        return uint32_t(uint8_t(b[o])) << 24 | uint32_t(uint8_t(b[o + 1])) << 16 | uint32_t(uint8_t(b[o + 2])) << 8 |
               uint32_t(uint8_t(b[o + 3]));
    };
    auto put32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i)
            s.push_back(char(v >> (8 * i)));
    };
    // The 26-byte header is followed by the colour-mode length and data. With no colour-mode data
    // the resource length sits at offset 30.
    const size_t modeLength = be32(26);
    const size_t resources = 26 + 4 + modeLength;
    const uint32_t length = be32(resources);
    std::string block = "8BIM";
    block.push_back(char(1064 >> 8));
    block.push_back(char(1064 & 0xFF));
    block.append(2, '\0'); // empty name, padded
    // The data is 12 bytes: a 4-byte 2 and the 8-byte ratio. With its 12 bytes of heading the
    // block adds 24 to the section, an even size that needs no padding.
    put32(block, 12);
    put32(block, 2);
    uint64_t bits;
    // Copying the bits into an integer and shifting them out writes the high byte first whatever
    // the byte order of the machine.
    std::memcpy(&bits, &ratio, 8);
    for (int i = 7; i >= 0; --i)
        block.push_back(char(bits >> (8 * i)));
    std::string out = b.substr(0, resources);
    put32(out, length + uint32_t(block.size()));
    // The old length field is skipped, as the new one is already written; the old resources, the
    // new block and the rest of the file follow.
    out += b.substr(resources + 4, length) + block + b.substr(resources + 4 + length);
    WriteBytes(path, out);
}

// Returns 8-bit R, G, B, A from the top row down. Index 0 is the merged picture and layers start
// at 1. Without onCanvas the result has the layer's own size, with it the size of the whole file.
std::string MagickRgba(const std::string& path, int index, bool onCanvas)
{
    const std::string image = path + "[" + std::to_string(index) + "]";
    std::vector<std::string> argv{kConvert};
    if (onCanvas) {
        // The layer's page offset on a transparent canvas of the file's size.
        RunResult canvas = RunTool({kIdentify, "-format", "%wx%h", path + "[0]"});
        // The format yields signed offsets such as "+5+5", which -geometry takes directly.
        RunResult offset = RunTool({kIdentify, "-format", "%X%Y", image});
        EXPECT_EQ(canvas.status, 0) << canvas.err;
        EXPECT_EQ(offset.status, 0) << offset.err;
        argv.insert(argv.end(),
                    {"-size", canvas.out, "xc:none", image, "-geometry", offset.out, "-compose", "over", "-composite"});
    } else {
        argv.push_back(image);
    }
    argv.insert(argv.end(), {"-depth", "8", "rgba:-"});
    RunResult r = RunTool(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

namespace {

// Writes the low 16 bits, high byte first; anything above them is dropped.
void Be16(std::string& s, uint32_t v)
{
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}

void Be32(std::string& s, uint32_t v)
{
    Be16(s, v >> 16);
    Be16(s, v & 0xFFFF);
}

} // namespace

// A flat RGB file without layers: red, one alpha channel per entry of
// `kinds` (0 selected, 1 masked, 2 spot; -1 no display information) with
// the sample `alpha` (8 bits) or `alpha` / 255 as a float (depth 32).
std::string FlatPsd(const std::string& path, const std::vector<int>& kinds, int alpha, int depth)
{
    const uint32_t w = 6, h = 4;
    std::string b = "8BPS";
    Be16(b, 1);
    b.append(6, '\0');
    // The channel count covers red, green and blue plus the alpha channels, and must match the
    // number of planes written at the end.
    Be16(b, uint32_t(3 + kinds.size()));
    Be32(b, h);
    Be32(b, w);
    Be16(b, uint32_t(depth));
    Be16(b, 3);
    Be32(b, 0); // colour-mode data
    std::string res;
    std::string names;
    // Each name is a length byte of 1 and one letter: "m" for the first channel, "n" for the
    // second.
    for (size_t i = 0; i < kinds.size(); ++i)
        names += std::string(1, '\1') + char('m' + i);
    auto resource = [&res](uint32_t id, std::string data) {
        res += "8BIM";
        Be16(res, id);
        res.append(2, '\0');
        // The size is written before the padding, so it gives the true length. Display data for
        // one channel is 4 + 13 = 17 bytes, recorded as 17 and stored as 18.
        Be32(res, uint32_t(data.size()));
        if (data.size() % 2)
            data.push_back('\0');
        res += data;
    };
    resource(1006, names);
    // The first entry decides for the whole file: -1 there leaves the display resource out for all
    // channels.
    if (!kinds.empty() && kinds[0] >= 0) {
        std::string display;
        Be32(display, 1);
        for (int k : kinds) {
            display.append(12, '\0');
            display.push_back(char(k));
        }
        resource(1077, display);
    }
    Be32(b, uint32_t(res.size()));
    b += res;
    Be32(b, 0); // no layer section
    Be16(b, 0); // raw
    // Raw data is stored plane by plane, so each call appends all 24 samples of one channel. At
    // depth 32 a value of 255 becomes 1.0 and 128 about 0.502.
    auto plane = [&](double value) {
        for (uint32_t i = 0; i < w * h; ++i) {
            if (depth == 8) {
                b.push_back(char(int(value)));
            } else {
                const float f = float(value / 255.0);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                Be32(b, bits);
            }
        }
    };
    plane(255);
    plane(0);
    plane(0);
    for (size_t i = 0; i < kinds.size(); ++i)
        plane(alpha);
    WriteBytes(path, b);
    return path;
}

void ServerFixture::SetUp()
{
    GXLTest::SetUp();
    ok = HaveTool(kConvert, "imagemagick") && HaveTool(kPython, "python3");
    const uint32_t pid = Win32::CurrentProcessId();
    // The client side creates the shared objects first, because the server side only opens them.
    // Both use this process's id.
    ASSERT_TRUE(client.CreatePixmoorObjects(kType, pid));
    ASSERT_TRUE(state.channel.OpenPixmoorChannel(kType, pid));
    state.applicationType = kType;
    state.clientProcessId = pid;
    Run(kPixmoorConnect);
    // The helpers below read through the reply view without checking it, so connecting must have
    // provided one.
    ASSERT_NE(Reply(), nullptr);
}

void ServerFixture::TearDown()
{
    // Undoes SetUp backwards. Cached documents go first, while the library set up by the base
    // fixture is still there.
    state.cache.clear();
    state.channel.ClosePixmoorChannel();
    client.ClosePixmoorObjects();
    GXLTest::TearDown();
}

// An empty list writes a count of 0 and leaves the old ids in place.
void ServerFixture::PutIds(uint32_t countOffset, uint32_t idsOffset, const std::vector<uint32_t>& ids)
{
    Put<uint32_t>(countOffset, uint32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        Put<uint32_t>(idsOffset + 4 * uint32_t(i), ids[i]);
}

std::u16string ServerFixture::Text(uint32_t offset, uint32_t units)
{
    std::u16string s;
    for (uint32_t i = 0; i < units; ++i) {
        const char16_t c = ReadField<char16_t>(Reply(), offset + 2 * i);
        // Stops at a zero unit or after `units` units, so a text that fills its field needs no
        // terminator.
        if (!c)
            break;
        s.push_back(c);
    }
    return s;
}

uint32_t ServerFixture::Open(const std::string& path)
{
    if (!Path(path))
        return 0;
    Run(kPixmoorOpenFile);
    // Returns 0 both when the path is refused and when the command fails, so callers treat 0 as
    // failure.
    return Status() == 0 ? U32(kReplyDocumentId) : 0;
}

std::string ServerFixture::FrameRgba8(int64_t width, int64_t height, uint32_t rowBytes)
{
    std::string out;
    for (int64_t y = 0; y < height; ++y) {
        // Frames are stored bottom row first and the result runs from the top: with a height of 4,
        // y = 0 reads stored row 3. Blue and red are swapped to give R, G, B, A as MagickRgba
        // does.
        const unsigned char* row = Reply() + kFramePixels + (height - 1 - y) * rowBytes;
        for (int64_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * 4;
            out += {char(p[2]), char(p[1]), char(p[0]), char(p[3])};
        }
    }
    return out;
}

std::vector<uint16_t> ServerFixture::FrameRgba16(int64_t width, int64_t height, uint32_t rowBytes)
{
    std::vector<uint16_t> out;
    for (int64_t y = 0; y < height; ++y) {
        const unsigned char* row = Reply() + kFramePixels + (height - 1 - y) * rowBytes;
        for (int64_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * 8;
            // The same reordering for 2-byte samples; the values keep the frame's own scale.
            for (int c : {2, 1, 0, 3})
                out.push_back(ReadField<uint16_t>(p, uint64_t(c) * 2));
        }
    }
    return out;
}

// Fills in the whole request before running it and returns the status. The pixels stay in the
// reply view for FrameRgba8 or FrameRgba16.
int64_t ServerFixture::Render(const std::string& path, const std::vector<uint32_t>& ids, uint32_t layerSize,
                              uint32_t merged, uint32_t separate, uint32_t rowBytes, uint32_t format,
                              uint32_t maskFlags)
{
    Path(path);
    PutIds(kFrameIdCount, kFrameIds, ids);
    Put<uint32_t>(kFrameLayerSize, layerSize);
    Put<uint32_t>(kFrameMerged, merged);
    Put<uint32_t>(kFrameSeparate, separate);
    Put<uint32_t>(kFrameRowBytes, rowBytes);
    Put<uint32_t>(kFramePixelFormat, format);
    Put<uint32_t>(kFrameMaskFlags, maskFlags);
    Put<uint32_t>(kFrameIndex, 0);
    Run(kPixmoorRenderFrame);
    return Status();
}

std::vector<uint32_t> ServerFixture::LayerIds(const std::string& path)
{
    Path(path);
    // Thumbnail sizes of 0 are sent because only the ids are wanted.
    Put<uint32_t>(kListThumbWidth, 0);
    Put<uint32_t>(kListThumbHeight, 0);
    Put<uint32_t>(kListPixelFormat, kFormatBgra8);
    Run(kPixmoorGetLayerList);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < U32(kListCount); ++i)
        ids.push_back(U32(kListIds + 4 * i));
    return ids;
}

// Renames the layer in the server's cached image and not in the file, so the new name lasts as
// long as the cache entry. Opening the file first puts that entry there.
void ServerFixture::SetLayerName(const std::string& path, int64_t index, const std::u16string& name)
{
    ASSERT_NE(Open(path), 0u);
    GXLImage image = state.cache.at(zereviz::utility::UTF8to16(path))->image.get();
    TollanGXL::Ref layer, attributes, text;
    ASSERT_EQ(GXLGetImageLayer(image, index, layer.out()), GXL_OK);
    ASSERT_EQ(GXLGetLayerAttributes(layer.get(), attributes.out()), GXL_OK);
    ASSERT_EQ(GXLCreateStringUTF16(text.out(), name.data(), int64_t(name.size())), GXL_OK);
    ASSERT_EQ(GXLPutDictString(attributes.get(), "name", text.get()), GXL_OK);
    ASSERT_EQ(GXLSetLayerAttributes(layer.get(), attributes.get()), GXL_OK);
}

} // namespace pixmoortest
