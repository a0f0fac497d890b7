// Layer pixels into interleaved frames: planes, transparency, the alpha
// masks of flat images, the offset flag and the temporary layer settings.
#include <gtest/gtest.h>

#include <cstring>

#include "PixmoorServerTestSupport.h"

namespace {

using namespace pixmoortest;
using namespace gxltest;

class PixelTransfer : public ServerFixture {
protected:
    // Copies the image's composite over its bounds into a 6 x 4 frame whose
    // alpha samples start as `initialAlpha`.
    std::vector<uint32_t> Alphas(GXLImage image, int depth, uint32_t flags, uint32_t initialAlpha = 0x33)
    {
        Ref composite;
        EXPECT_EQ(GXLGetImageComposite(image, composite.out()), GXL_OK);
        // The order is top, left, bottom, right, so this is 4 rows of 6 pixels.
        GXLRect r{0, 0, 4, 6};
        const int bytes = depth == 8 ? 4 : 8;
        std::vector<unsigned char> frame(size_t(6 * 4 * bytes), 0);
        // Alpha is the fourth sample: byte 3 of a 4-byte pixel, or byte 6 of an 8-byte one. The
        // starting value lets a test tell an alpha that was left alone from one that was written.
        for (size_t p = 0; p < 24; ++p) {
            if (depth == 8)
                frame[p * 4 + 3] = uint8_t(initialAlpha);
            else
                WriteField<uint16_t>(frame.data(), p * 8 + 6, uint16_t(initialAlpha));
        }
        if (depth == 8)
            CopyLayerPixels8(composite.get(), image, r, frame.data(), 8, 6 * 4, 4, false, false, flags);
        else
            CopyLayerPixels16(composite.get(), image, r, frame.data(), 16, 6 * 8, 4, false, false, flags);
        std::vector<uint32_t> out;
        for (size_t p = 0; p < 24; ++p)
            out.push_back(depth == 8 ? frame[p * 4 + 3] : ReadField<uint16_t>(frame.data(), p * 8 + 6));
        return out;
    }
    using Ref = TollanGXL::Ref;
};

TEST_F(PixelTransfer, FlatImageMasks)
{
    struct Case {
        const char* what;
        std::vector<int> kinds;
        int sample, depth;
        // With flags 3 the table expects plain and selected-areas masks complemented (255 becomes
        // 0) and masked-areas masks as stored. With flags 1 the plain and selected-areas masks
        // stay as stored.
        uint32_t flags, alpha;
    } cases[] = {
        {"plain mask 255, flags 3: complemented", {-1}, 255, 8, 3, 0},
        {"plain mask 255, flags 1: as it is", {-1}, 255, 8, 1, 255},
        {"selected-areas mask 128, flags 1", {0}, 128, 8, 1, 128},
        {"masked-areas mask 100, flags 3: as it is", {1}, 100, 8, 3, 100},
        {"spot only: alpha untouched", {2}, 255, 8, 3, 0x33},
        {"float mask 1.0 of masked areas: full scale", {1}, 255, 32, 3, 32768},
        {"float mask 1.0 of selected areas, flags 3: 0", {0}, 255, 32, 3, 0},
        {"float mask 1.0, flags 1: full scale", {0}, 255, 32, 1, 32768},
    };
    // The counter gives each case its own file, so no case opens the file of an earlier one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = FlatPsd(dir + "/flat" + std::to_string(n++) + ".psd", c.kinds, c.sample, c.depth);
        GXLImage image = gxltest::Open(path);
        ASSERT_NE(image, nullptr);
        // The float files are copied through the 16-bit path, where full scale is 32768 and not
        // 65535; hence 1.0 is expected as 32768.
        const std::vector<uint32_t> alphas = Alphas(image, c.depth == 8 ? 8 : 16, c.flags);
        EXPECT_EQ(alphas, std::vector<uint32_t>(24, c.alpha));
        GXLRelease(image);
    }
}

TEST(PixmoorAlphaProducts, RoundedEightBitAndSixteenBit)
{
    // The product is divided by 255: 200 x 100 / 255 = 78.4, which gives 78. A mask of 255 must
    // keep the alpha exactly and a mask of 0 must clear it.
    struct Case8 {
        uint8_t alpha, mask, want;
    } eight[] = {{255, 128, 128}, {200, 100, 78}, {255, 255, 255}, {0, 255, 0}, {255, 0, 0}};
    for (const Case8& c : eight) {
        uint8_t mask = c.mask;
        std::vector<PixmoorAlphaMask> masks{{&mask, 1, 0, true}};
        uint8_t px[4] = {1, 2, 3, c.alpha};
        ApplyAlphaMasks8(px, 0, 1, masks, 1); // inverted with bit 0: as it is
        EXPECT_EQ(px[3], c.want) << int(c.alpha) << " x " << int(c.mask);
        // The colour samples must come through unchanged, as the mask applies to alpha only.
        EXPECT_EQ(px[0], 1);
    }
    // Here full scale is 32768, so 32768 x 16384 / 32768 = 16384. A mask of 65535 lies beyond full
    // scale and must count as 32768, or the alpha would grow.
    struct Case16 {
        uint16_t alpha, mask, want;
    } sixteen[] = {{32768, 16384, 16384}, {32768, 32768, 32768}, {16384, 0, 0}, {32768, 65535, 32768}};
    for (const Case16& c : sixteen) {
        uint16_t mask = c.mask;
        std::vector<PixmoorAlphaMask> masks{{reinterpret_cast<unsigned char*>(&mask), 2, 0, false}};
        uint16_t px[4] = {1, 2, 3, c.alpha};
        ApplyAlphaMasks16(px, 0, 1, masks, 0);
        EXPECT_EQ(px[3], c.want) << c.alpha << " x " << c.mask;
        // Complemented, a sample beyond full scale does not wrap.
        px[3] = c.alpha;
        // For the mask 65535, a plain 16-bit 32768 - 65535 would wrap to 32769 and raise the alpha
        // above its start.
        ApplyAlphaMasks16(px, 0, 1, masks, 2);
        EXPECT_LE(px[3], c.alpha);
    }
}

TEST_F(PixelTransfer, TransparentPixelsOfLayersHaveNoColour)
{
    // Without the external tools no fixture can be built, so the test ends here without failing.
    if (!ok)
        return;
    const std::string file =
        MakeSolids(dir + "/ghost.psd", {{40, 30, 0, 0, "white", "bg"}, {10, 10, 0, 0, "rgba(255,0,0,0)", "ghost"}});
    GXLImage image = gxltest::Open(file);
    ASSERT_NE(image, nullptr);
    GXLLayer layer = nullptr;
    // Index 0 is the background, so index 1 is the fully transparent red layer, whose stored
    // colour must not reach the frame.
    ASSERT_EQ(GXLGetImageLayer(image, 1, &layer), GXL_OK);
    Ref pixels;
    ASSERT_EQ(GXLGetLayerComposite(layer, 1, pixels.out()), GXL_OK);
    GXLRect r{};
    GXLGetPixelsBounds(pixels.get(), &r);
    const int64_t w = r.right - r.left, h = r.bottom - r.top;
    // An empty rectangle would let the loop below pass without checking a pixel.
    ASSERT_GT(w * h, 0);
    // The 0x77 filling shows that the zeros are really written and not left over from the
    // allocation.
    std::vector<unsigned char> frame(size_t(w * h * 4), 0x77);
    CopyLayerPixels8(pixels.get(), image, r, frame.data(), 8, w * 4, h, false, true, 3);
    for (size_t p = 0; p < frame.size(); p += 4) {
        ASSERT_EQ(frame[p + 3], 0) << p;
        ASSERT_EQ(frame[p] | frame[p + 1] | frame[p + 2], 0) << p;
    }
    GXLRelease(layer);
    GXLRelease(image);
}

TEST_F(PixelTransfer, OffsetFlagPlacesTheRectangleInTheWholePicture)
{
    if (!ok)
        return;
    const std::string file = MakeSolids(dir + "/off.psd", {{40, 30, 0, 0, "blue", "bg"}});
    GXLImage image = gxltest::Open(file);
    ASSERT_NE(image, nullptr);
    Ref composite;
    ASSERT_EQ(GXLGetImageComposite(image, composite.out()), GXL_OK);
    // Rows are 168 bytes: 160 of pixels and 8 of padding, so a copy that ignored the row length
    // would drift sideways.
    const int64_t R = 40 * 4 + 8, H = 30;
    std::vector<unsigned char> frame(size_t(R * H), 0xEE);
    const GXLRect rect{20, 10, 23, 15}; // top 20, left 10, 5 x 3
    CopyLayerPixels8(composite.get(), image, rect, frame.data(), 8, R, H, true, true, 3);
    for (int64_t row = 0; row < H; ++row) {
        // The frame is stored bottom row first. Picture rows 20 to 22 therefore land in frame rows
        // 9 down to 7.
        const int64_t fromTop = H - 1 - row;
        for (int64_t x = 0; x < 40; ++x) {
            const bool inside = fromTop >= 20 && fromTop < 23 && x >= 10 && x < 15;
            const unsigned char* p = &frame[size_t(row * R + x * 4)];
            // Opaque blue in B, G, R, A order. The explicit length 4 is needed because the literal
            // contains zero bytes. Pixels outside the rectangle must keep their 0xEE.
            if (inside)
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), std::string("\xFF\0\0\xFF", 4))
                    << row << "," << x;
            else
                ASSERT_EQ(p[0], 0xEE) << row << "," << x;
        }
    }
    GXLRelease(image);
}

TEST_F(PixelTransfer, OverrideResetsOpacityAndRestoresEverything)
{
    if (!ok)
        return;
    const std::string base = MakeSolids(dir + "/base.psd", {{40, 30, 0, 0, "red", "bg"}, {10, 10, 5, 5, "lime", "a"}});
    const std::string file = dir + "/ov.psd";
    gxltest::RewriteFixture(base, file, R"({"layers": {"1": {"opacity": 128, "fill": 64}}})");
    GXLImage image = gxltest::Open(file);
    ASSERT_NE(image, nullptr);
    GXLLayer layer = nullptr;
    ASSERT_EQ(GXLGetImageLayer(image, 1, &layer), GXL_OK);
    // Reads one blend option afresh from the layer on each call, so it sees what the override has
    // stored. An absent key gives -1; the two keys that are not unit values give 1.0 for mere
    // presence.
    auto blendValue = [&](const char* key) {
        Ref attributes, settings, blend, unit;
        EXPECT_EQ(GXLGetLayerAttributes(layer, attributes.out()), GXL_OK);
        EXPECT_EQ(GXLGetDictDict(attributes.get(), "layerSettings", settings.out()), GXL_OK);
        EXPECT_EQ(GXLGetDictDict(settings.get(), "blendOptions", blend.out()), GXL_OK);
        double v = -1;
        uint8_t has = 0;
        GXLDictHasKey(blend.get(), key, &has);
        if (!has)
            return -1.0;
        if (std::string(key) == "channelRestrictions" || std::string(key) == "blendRange")
            return 1.0;
        EXPECT_EQ(GXLGetDictUnitReal(blend.get(), key, &v, unit.out()), GXL_OK);
        return v;
    };
    const double opacity = blendValue("opacity"), fill = blendValue("fillOpacity");
    // The fixture stores bytes and the settings hold percentages: 128 / 255 is 50.2 % and 64 / 255
    // is 25.1 %.
    EXPECT_NEAR(opacity, 50.2, 0.1);
    EXPECT_NEAR(fill, 25.1, 0.1);
    ASSERT_EQ(blendValue("channelRestrictions"), 1.0);
    {
        // While the override is active both opacities are 100 and the channel restrictions and
        // blend range are gone, so the layer's own pixels can be read undimmed.
        PixmoorLayerAttributeOverride override_;
        override_.Start(layer, true);
        EXPECT_EQ(blendValue("opacity"), 100.0);
        EXPECT_EQ(blendValue("fillOpacity"), 100.0);
        EXPECT_EQ(blendValue("channelRestrictions"), -1.0);
        EXPECT_EQ(blendValue("blendRange"), -1.0);
        override_.Restore();
    }
    // Compared exactly, since the old values must be put back and not recomputed.
    EXPECT_EQ(blendValue("opacity"), opacity);
    EXPECT_EQ(blendValue("fillOpacity"), fill);
    EXPECT_EQ(blendValue("channelRestrictions"), 1.0);
    EXPECT_EQ(blendValue("blendRange"), 1.0);

    // A layer without settings is neither changed nor restored.
    Ref attributes;
    // The edited attributes have to be set on the layer again before the override is started on
    // it.
    ASSERT_EQ(GXLGetLayerAttributes(layer, attributes.out()), GXL_OK);
    ASSERT_EQ(GXLRemoveDictKey(attributes.get(), "layerSettings"), GXL_OK);
    ASSERT_EQ(GXLSetLayerAttributes(layer, attributes.get()), GXL_OK);
    {
        PixmoorLayerAttributeOverride override_;
        override_.Start(layer, true);
        override_.Restore();
    }
    Ref after;
    ASSERT_EQ(GXLGetLayerAttributes(layer, after.out()), GXL_OK);
    // Starts at 1 so that the 0 expected below must come from the call. The name key then shows
    // that the other attributes survived.
    uint8_t has = 1;
    GXLDictHasKey(after.get(), "layerSettings", &has);
    EXPECT_EQ(has, 0);
    GXLDictHasKey(after.get(), "name", &has);
    EXPECT_EQ(has, 1);
    GXLRelease(layer);
    GXLRelease(image);
}

} // namespace
