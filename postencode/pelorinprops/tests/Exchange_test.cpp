// The two-call exchanges of every getter kind, with their units: texts in
// UTF-16 code units without the terminator, data blocks in bytes.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "TestDoubles.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

struct Exchange {
    const char* what;
    // Calls the getter with (buffer, length): texts get a VUnicode buffer,
    // blocks a byte buffer; answers the result.
    std::function<VResult(void* buffer, VUInt32* length)> get;
    VUInt32 unitSize;                    // 2 for texts, 1 for bytes
    std::vector<std::uint8_t> wantBytes; // the content, terminator excluded
};

std::vector<std::uint8_t> Units(const std::u16string& text)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// First call: null buffer for the length; second: a buffer of length + 1
// units, filled with a marker, must receive the content and, for texts,
// the terminating zero, and nothing beyond.
TEST(PelorinExchange, TwoCallExchangesWithTheirUnits)
{
    auto* base = new CVProperty();
    base->SetPropertyName(u"Level");
    base->SetPropertyDesc(u"Output level");
    const std::uint8_t data[] = {1, 2, 3};
    const std::uint8_t def[] = {9, 8};
    base->SetDirectData(data, 3);
    base->SetPropertyDefaultData(def, 2);
    auto* boolean = new CVBoolProperty("On", "", 0, 1, 0, 0, nullptr, nullptr);
    auto* integer = new CVLongProperty("N", "", 0, 2, kVDataUInt32, 0, 4294967295u, 0, 0, nullptr, nullptr);
    auto* vault = new CVPropertyVault(nullptr);
    VUnicode version[] = u"1.2.3";
    vault->SetVersion(version);
    auto* button = new CVCmdButtonProperty("Test", "Press it", 0, 3, kVDataUInt32, nullptr, nullptr);
    IVPropertySerializer* baseSaver = nullptr;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): leaks only once this assertion has failed the test
    ASSERT_EQ(base->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&baseSaver)), 0u);
    IVPropertySerializer* boolSaver = nullptr;
    ASSERT_EQ(boolean->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&boolSaver)), 0u);
    IVPropertySerializer* longSaver = nullptr;
    ASSERT_EQ(integer->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&longSaver)), 0u);

    auto text = [](auto fn) { return [fn](void* b, VUInt32* n) { return fn(static_cast<VUnicode*>(b), n); }; };
    const Exchange cases[] = {
        {"name", text([&](VUnicode* b, VUInt32* n) { return base->GetPropertyName(b, n); }), 2, Units(u"Level")},
        {"description", text([&](VUnicode* b, VUInt32* n) { return base->GetPropertyDescription(b, n); }), 2,
         Units(u"Output level")},
        {"vault version", text([&](VUnicode* b, VUInt32* n) { return vault->GetVersion(b, n); }), 2, Units(u"1.2.3")},
        {"data", [&](void* b, VUInt32* n) { return base->GetPropertyData(b, n); }, 1, {1, 2, 3}},
        {"default data", [&](void* b, VUInt32* n) { return base->GetPropertyDefaultData(b, n); }, 1, {9, 8}},
        {"base saved text", text([&](VUnicode* b, VUInt32* n) { return baseSaver->GetPropertyDataToSave(b, n); }), 2,
         Units(u"010203")},
        {"Boolean saved text", text([&](VUnicode* b, VUInt32* n) { return boolSaver->GetPropertyDataToSave(b, n); }), 2,
         Units(u"FALSE")},
        {"integer saved text", text([&](VUnicode* b, VUInt32* n) { return longSaver->GetPropertyDataToSave(b, n); }), 2,
         Units(u"-1")},
        {"button caption from the name", text([&](VUnicode* b, VUInt32* n) { return button->GetButtonCaption(b, n); }),
         2, Units(u"Test")},
        {"button description from the property's",
         text([&](VUnicode* b, VUInt32* n) { return button->GetDescriptionText(b, n); }), 2, Units(u"Press it")},
    };
    for (const Exchange& c : cases) {
        SCOPED_TRACE(c.what);
        VUInt32 length = 0;
        ASSERT_EQ(c.get(nullptr, &length), 0u);
        ASSERT_EQ(length * c.unitSize, c.wantBytes.size());
        const size_t room = (length + 1) * c.unitSize;
        std::vector<std::uint8_t> buffer(room + 8, 0xEE);
        VUInt32 again = length;
        ASSERT_EQ(c.get(buffer.data(), &again), 0u);
        EXPECT_EQ(again, length);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + c.wantBytes.size()), c.wantBytes);
        if (c.unitSize == 2) {
            EXPECT_EQ(buffer[room - 2], 0);
            EXPECT_EQ(buffer[room - 1], 0);
        }
        // Nothing written past the content and its terminator.
        for (size_t i = c.unitSize == 2 ? room : c.wantBytes.size(); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
    }

    // The button's text getters read *length as input: a positive length
    // with no buffer is refused; a null length too.
    VUInt32 five = 5;
    EXPECT_EQ(button->GetButtonCaption(nullptr, &five), kVInvalidArgumentPointerNULL);
    EXPECT_EQ(button->GetDescriptionText(nullptr, &five), kVInvalidArgumentPointerNULL);
    EXPECT_EQ(button->GetButtonCaption(nullptr, nullptr), kVInvalidArgumentPointerNULL);
    EXPECT_EQ(button->GetDescriptionText(nullptr, nullptr), kVInvalidArgumentPointerNULL);

    baseSaver->Release();
    boolSaver->Release();
    longSaver->Release();
    base->Release();
    boolean->Release();
    integer->Release();
    vault->Release();
    button->Release();
}

} // namespace
