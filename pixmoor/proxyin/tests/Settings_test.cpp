// The settings block, its upgrades, and the dialog's data exchange.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PixmoorDataExchange.h"
#include "PixmoorSettings.h"

namespace {

using namespace pixmoor;

// With size left at 0 the block is exactly as long as its fields, so five fields give 20 bytes. A
// larger size pads with zeros and a smaller one cuts the fields short, since the copy takes the
// lesser of the two lengths.
std::vector<uint8_t> Block(std::vector<uint32_t> fields, size_t size = 0)
{
    std::vector<uint8_t> b(size ? size : fields.size() * 4, 0);
    std::memcpy(b.data(), fields.data(), std::min(b.size(), fields.size() * 4));
    return b;
}

TEST(PixmoorSettings, Defaults)
{
    PixmoorImportSettings s;
    // Filled with a non-zero pattern first, so a field the initializer skips reads as 0xEEEEEEEE
    // and can't pass for a zero default.
    std::memset(&s, 0xEE, sizeof s);
    InitPixmoorImportSettings(s);
    EXPECT_EQ(s.version, 11u);
    EXPECT_EQ(s.signature, 0x11111111u);
    EXPECT_EQ(s.count, 0u);
    // Index 99 is the last of the 100 entries, so a fill that stops short shows here and in the
    // opacity and blend mode checks below.
    EXPECT_EQ(s.ids[99], 0u);
    EXPECT_EQ(s.merged, 1u);
    EXPECT_EQ(s.layerSize, 0u);
    EXPECT_EQ(s.separateLayers, 0u);
    EXPECT_EQ(s.layerCount, 0u);
    EXPECT_EQ(s.maskFlags, 3u);
    EXPECT_EQ(s.opacity[0], 100u);
    EXPECT_EQ(s.opacity[99], 100u);
    EXPECT_EQ(s.blendMode[99], 18u);
}

TEST(PixmoorSettings, UpgradeTable)
{
    const uint32_t kIds[] = {501, 502, 503};
    // Stands in for the document's layer list: old blocks store a layer index, new ones an ID.
    // Index 2 gives 503, and past the end it gives 0.
    auto idAt = [&](uint32_t i) { return i < 3 ? kIds[i] : 0u; };
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        int32_t result;
        bool upgraded;
        uint32_t merged, count, id0, layerSize, separate, layerCount, maskFlags;
    } cases[] = {
        {"20 bytes, layer 2", Block({7, 0x07070707, 2, 1, 0}), 0, true, 0, 1, 503, 1, 0, 0, 0},
        {"20 bytes, no layer", Block({7, 0x07070707, 0xFFFFFFFF, 0, 0}), 0, true, 1, 0, 0, 0, 0, 0, 0},
        {"20 bytes, separate", Block({7, 0x07070707, 1, 0, 1}), 0, true, 0, 0, 0, 0, 1, 0, 0},
        {"20 bytes, bad signature", Block({7, 0x07070708, 2, 1, 0}), 37, false, 0, 0, 0, 0, 0, 0, 0},
        {"24 bytes", Block({8, 0x08080808, 0, 0, 0, 7}), 0, true, 0, 1, 501, 0, 0, 7, 0},
        {"28 bytes", Block({9, 0x09090909, 1, 1, 0, 4, 2}), 0, true, 0, 1, 502, 1, 0, 4, 2},
        {"28 bytes of version 8", Block({8, 0x08080808, 1, 1, 0, 4, 2}), 37, false, 0, 0, 0, 0, 0, 0, 0},
        {"16 bytes of version 1", Block({1, 0x04050607, 0, 9}), 0, true, 0, 1, 501, 0, 0, 0, 0},
        {"16 bytes of version 2", Block({2, 0x04050607, 0, 9}), 37, false, 0, 0, 0, 0, 0, 0, 0},
        {"8 bytes", Block({1, 0x04050607}), 37, false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixmoorImportSettings s{};
        bool upgraded = false;
        ASSERT_EQ(UpgradePixmoorImportSettings(c.block.data(), uint32_t(c.block.size()), s, upgraded, idAt), c.result);
        EXPECT_EQ(upgraded, c.upgraded);
        // After a refusal only the result and the flag are checked, not what the settings hold.
        if (c.result != 0)
            continue;
        EXPECT_EQ(s.version, 11u);
        EXPECT_EQ(s.signature, 0x11111111u);
        EXPECT_EQ(s.merged, c.merged);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.ids[0], c.id0);
        EXPECT_EQ(s.layerSize, c.layerSize);
        EXPECT_EQ(s.separateLayers, c.separate);
        EXPECT_EQ(s.layerCount, c.layerCount);
        EXPECT_EQ(s.maskFlags, c.maskFlags);
        // Blocks this short have no per-layer lists, so the upgrade must fill in the defaults.
        EXPECT_EQ(s.opacity[50], 100u);
        EXPECT_EQ(s.blendMode[50], 18u);
    }
}

TEST(PixmoorSettings, VersionTenAndCurrentBlocks)
{
    auto idAt = [](uint32_t) { return 0u; };
    std::vector<uint8_t> ten(432);
    // 13 is odd, so the byte pattern repeats only after 256 bytes, and data copied to a wrong
    // offset shows up in the comparison.
    for (size_t i = 0; i < ten.size(); ++i)
        ten[i] = uint8_t(i * 13);
    const uint32_t head[] = {10, 0x10101010};
    std::memcpy(ten.data(), head, 8);
    // The pattern would leave a huge number here. A count within the 100 entries can be expected
    // to come through unchanged.
    const uint32_t count = 2;
    std::memcpy(ten.data() + 8, &count, 4);
    PixmoorImportSettings s{};
    bool upgraded = false;
    ASSERT_EQ(UpgradePixmoorImportSettings(ten.data(), 432, s, upgraded, idAt), 0);
    EXPECT_TRUE(upgraded);
    EXPECT_EQ(s.version, 11u);
    EXPECT_EQ(s.signature, 0x11111111u);
    // Everything after the 8 bytes of version and signature must arrive byte for byte, so the old
    // form is a prefix of the new one. The 800 bytes from 432 to 1232 hold what was added.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&s) + 8, ten.data() + 8, 432 - 8), 0);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(s.opacity[i], 100u);
        EXPECT_EQ(s.blendMode[i], 18u);
    }
    // The current form is taken as it is, or refused with another signature.
    PixmoorImportSettings current;
    InitPixmoorImportSettings(current);
    current.count = 3;
    current.ids[2] = 77;
    ASSERT_EQ(UpgradePixmoorImportSettings(reinterpret_cast<const uint8_t*>(&current), 1232, s, upgraded, idAt), 0);
    // The flag was still true from the call before, so this shows that it is cleared and not just
    // left alone.
    EXPECT_FALSE(upgraded);
    EXPECT_EQ(s.ids[2], 77u);
    current.signature = 0x11111112;
    EXPECT_EQ(UpgradePixmoorImportSettings(reinterpret_cast<const uint8_t*>(&current), 1232, s, upgraded, idAt), 37);
    // A stored count past the list is kept within it.
    current.signature = 0x11111111;
    current.count = 5000;
    ASSERT_EQ(UpgradePixmoorImportSettings(reinterpret_cast<const uint8_t*>(&current), 1232, s, upgraded, idAt), 0);
    EXPECT_EQ(s.count, 100u);
}

TEST(PixmoorDataExchange, ReferencesInterfacesAndCopies)
{
    auto* x = new ImporterPixmoorPrefsDialogDataExchange;
    EXPECT_EQ(x->RefCount(), 0);
    // The object starts with no references, so one is taken before any query or release; it is the
    // one given up on the last line.
    x->AddRef();
    // Both IDs answer the object and add a reference; others answer none.
    void* out = nullptr;
    ASSERT_EQ(x->QueryInterface(QDR::QDRUnknown::kIID, &out), 0);
    // The pointers are compared as addresses, so the cast picks the interface part of the object,
    // which need not lie at its start.
    EXPECT_EQ(out, static_cast<IImporterPixmoorPrefsDialogDataExchange*>(x));
    EXPECT_EQ(x->RefCount(), 2);
    ASSERT_EQ(x->QueryInterface(IImporterPixmoorPrefsDialogDataExchange::kIID, &out), 0);
    EXPECT_EQ(x->RefCount(), 3);
    const QDR::IID other{0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Set to a non-null value first, so the check below proves that a failed query clears the
    // pointer.
    out = x;
    EXPECT_EQ(x->QueryInterface(other, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
    // This also adds a reference, taking the count from 3 to 4; the three releases that follow
    // bring it back to 1.
    EXPECT_EQ(x->GetRef(), x);
    EXPECT_EQ(x->RefCount(), 4);
    x->Release();
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count held above keeps it; the count is tested
    x->Release();
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count held above keeps it; the count is tested
    x->Release();
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count held above keeps it; the count is tested
    EXPECT_EQ(x->RefCount(), 1);

    EXPECT_EQ(x->GetImportAs(), 0u);
    EXPECT_FALSE(x->GetDimensionsChoice());
    // A new object counts as cancelled until told otherwise.
    EXPECT_TRUE(x->GetCancelled());
    EXPECT_EQ(x->GetLayerOption(), 4u);

    x->SetSelectedLayers({3, 1});
    // An empty list must replace the earlier selection, not be ignored or appended to it.
    x->SetSelectedLayers({});
    EXPECT_TRUE(x->GetSelectedLayers().empty());
    std::vector<PixmoorLayerEntry> layers(2);
    layers[0].name = u"one";
    layers[1].name = u"two";
    x->SetLayers(layers);
    // Changing the caller's list afterwards must not reach the stored one, so the names are held
    // as copies.
    layers[0].name = u"changed";
    EXPECT_EQ(x->GetLayers()[0].name, u"one");
    EXPECT_EQ(x->GetLayers()[1].name, u"two");
    EXPECT_EQ(x->Release(), 0u); // from 1: destroyed (the sanitizer build sees a leak otherwise)
}

} // namespace
