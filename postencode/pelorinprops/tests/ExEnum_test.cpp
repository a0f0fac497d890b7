// The extended enumeration and its selection record.
#include <gtest/gtest.h>

#include "TestDoubles.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

unsigned char* Bytes(VUInt32& v) { return reinterpret_cast<unsigned char*>(&v); }

// Small (1, 320) and Large (2, 640) under sub data type 3.
CVExEnumProperty* SmallLarge(VUInt32 customID)
{
    auto* p = new CVExEnumProperty("Size", "", 0, 4, customID, kVDataUInt32, nullptr, nullptr);
    VUInt32 small = 320, large = 640;
    p->AddEnumStringAndSubData("Small", 1, Bytes(small), 4);
    p->AddEnumStringAndSubData(u"Large", 2, Bytes(large), 4);
    return p;
}

std::u16string NameAt(CVExEnumProperty* p, VUInt32 index)
{
    VUInt32 bytes = 0;
    if (p->GetEnumStringAndSubData(index, nullptr, &bytes, nullptr, nullptr, nullptr) != 0)
        return u"<none>";
    std::u16string name(bytes / 2 + 1, u'?');
    p->GetEnumStringAndSubData(index, name.data(), &bytes, nullptr, nullptr, nullptr);
    name.resize(bytes / 2);
    return name;
}

} // namespace

// The basic constructor: float sub data, custom ID 0, a 28-byte record
// with no selection.
TEST(PelorinExEnum, BasicConstructorRecord)
{
    auto* p = new CVExEnumProperty(nullptr, nullptr);
    VUInt32 type = 0, custom = 9, index = 0, id = 0, bytes = 0;
    p->GetEnumSubDataDataType(&type);
    EXPECT_EQ(type, 8u);
    p->GetCustomEnumID(&custom);
    EXPECT_EQ(custom, 0u);
    EXPECT_EQ(Hex(DataOf(p)), "1C000000"
                              "08000000"
                              "04000000"
                              "00000000"
                              "00000000"
                              "FFFFFFFF"
                              "00000000");
    EXPECT_EQ(p->GetCurSel(&index), 0u);
    EXPECT_EQ(index, 0xFFFFFFFFu);
    EXPECT_EQ(p->GetCurSelString(nullptr, &bytes), kVPropertyNotFound);
    EXPECT_EQ(p->GetCurSelId(&id), kVPropertyDataInvalid);
    VDataType dataType{};
    p->GetPropertyDataType(&dataType);
    EXPECT_EQ(dataType, kVDataExEnum);
    EXPECT_EQ(FlagsOf(p), 1u);
    VUInt32 noSub = 7;
    EXPECT_EQ(p->GetNoSubDataEnumID(&noSub), 0u);
    EXPECT_EQ(noSub, 0u);
    EXPECT_EQ(p->GetNoSubDataEnumID(nullptr), kVInvalidArgumentPointerNULL);
    p->Release();
}

// Selecting fills the record with the entry's ID, index and value; the
// saved text is exactly the record's hexadecimal.
TEST(PelorinExEnum, SelectionRecordAndSavedText)
{
    auto* p = SmallLarge(0);
    ASSERT_EQ(p->SetCurSel(1), 0u);
    const char* record = "1C000000"
                         "03000000"
                         "04000000"
                         "00000000"
                         "02000000"
                         "01000000"
                         "80020000";
    EXPECT_EQ(Hex(DataOf(p)), record);
    EXPECT_EQ(Narrow(SavedText(p)), record);
    VUInt32 size = 0, value = 0, id = 0;
    ASSERT_EQ(p->GetCurSelSubData(&value, &size), 0u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(value, 640u);
    EXPECT_EQ(p->GetCurSelId(&id), 0u);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(p->SetCurSel(2), kVInvalidArgumentIndex);
    std::u16string small = u"Small";
    ASSERT_EQ(p->SetCurSelString(small.data()), 0u);
    EXPECT_EQ(p->GetCurSelId(&id), 0u);
    EXPECT_EQ(id, 1u);
    ASSERT_EQ(p->SetDirectCurSelById(2), 0u);
    ASSERT_EQ(p->SetDirectCurSelString("Small"), 0u);
    EXPECT_EQ(p->SetCurSelById(3), kVInvalidArgument);
    EXPECT_EQ(FlagsOf(p), 9u);

    // Only the name size when the other outputs are null.
    VUInt32 bytes = 0;
    EXPECT_EQ(p->GetEnumStringAndSubData(1, nullptr, &bytes, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(bytes, 10u);
    VUInt32 sub = 0, subSize = 0;
    p->GetEnumStringAndSubData(0, nullptr, &bytes, &id, &sub, &subSize);
    EXPECT_EQ(sub, 320u);
    EXPECT_EQ(subSize, 4u);
    p->SetPropertyFlagBit(2);
    EXPECT_EQ(FlagsOf(p), 11u);
    p->Release();
}

// The custom entry's value can be replaced; the direct form leaves the
// record alone unless the custom entry is selected.
TEST(PelorinExEnum, CustomData)
{
    auto* p = SmallLarge(2);
    p->SetCurSel(1);
    VUInt32 v800 = 800;
    ASSERT_EQ(p->SetCustomData(&v800, 4), 0u);
    VUInt32 sub = 0, subSize = 0, bytes = 0, size = 0, custom = 0;
    p->GetEnumStringAndSubData(1, nullptr, &bytes, nullptr, &sub, &subSize);
    EXPECT_EQ(sub, 800u);
    EXPECT_EQ(Hex(DataOf(p)).substr(48), "20030000");
    ASSERT_EQ(p->GetCustomData(&custom, &size), 0u);
    EXPECT_EQ(custom, 800u);
    std::uint64_t eight = 1;
    EXPECT_EQ(p->SetCustomData(&eight, 8), kVPropertyInvalidDataSize);
    p->Release();

    auto* none = SmallLarge(3);
    EXPECT_EQ(none->SetCustomData(&v800, 4), kVInvalidArgument);
    none->Release();

    auto* q = SmallLarge(2);
    q->SetCurSel(0);
    auto before = DataOf(q);
    VUInt32 v900 = 900;
    ASSERT_EQ(q->SetDirectCustomData(&v900, 4), 0u);
    EXPECT_EQ(DataOf(q), before);
    q->GetEnumStringAndSubData(1, nullptr, &bytes, nullptr, &sub, &subSize);
    EXPECT_EQ(sub, 900u);
    q->SetCurSel(1);
    VUInt32 v901 = 901;
    ASSERT_EQ(q->SetDirectCustomData(&v901, 4), 0u);
    EXPECT_EQ(Hex(DataOf(q)).substr(48), "85030000");
    q->Release();
}

// A sub data type outside the table: a 24-byte record, no value to read.
TEST(PelorinExEnum, SubDataTypeWithoutValue)
{
    auto* p = new CVExEnumProperty("X", "", 0, 1, 0, 5, nullptr, nullptr);
    EXPECT_EQ(DataOf(p).size(), 24u);
    VUInt32 size = 0;
    std::uint64_t data = 0;
    EXPECT_EQ(p->GetCurSelSubData(&data, &size), kVPropertyInvalidDataSize);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(p->GetCustomData(&data, &size), kVPropertyInvalidDataSize);
    EXPECT_EQ(p->GetCurSelSubData(nullptr, nullptr), kVInvalidArgumentPointerNULL);
    // An entry without sub data is still selectable.
    p->AddEnumStringAndSubData("Plain", 4, nullptr, 0);
    ASSERT_EQ(p->SetCurSel(0), 0u);
    EXPECT_EQ(DataOf(p).size(), 24u);
    p->Release();
}

// Loading a saved record rebuilds placeholder entries carrying the saved
// custom ID, selected ID and value.
TEST(PelorinExEnum, LoadRebuildsPlaceholderEntries)
{
    struct Case {
        VUInt32 selectId;
        std::vector<std::u16string> names;
        VUInt32 index;
    };
    const Case cases[] = {
        {1, {u"String 1", u"String 2"}, 1},
        {2, {u"String 1"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selectId);
        auto* source = new CVExEnumProperty("Size", "", 0, 4, 2, kVDataUInt32, nullptr, nullptr);
        VUInt32 v320 = 320;
        source->AddEnumStringAndSubData("Small", 1, Bytes(v320), 4);
        source->AddEnumStringAndSubData("Custom", 2, Bytes(v320), 4);
        source->SetCurSelById(c.selectId);
        std::u16string saved = SavedText(source);
        source->Release();

        auto* p = new CVExEnumProperty(nullptr, nullptr);
        ASSERT_EQ(LoadSaved(p, saved), 0u);
        VUInt32 count = 0, index = 0, type = 0, custom = 0, id = 0, sub = 0, subSize = 0, bytes = 0;
        p->GetEnumCount(&count);
        ASSERT_EQ(count, c.names.size());
        for (VUInt32 i = 0; i < count; ++i)
            EXPECT_EQ(NameAt(p, i), c.names[i]);
        p->GetEnumStringAndSubData(0, nullptr, &bytes, &id, &sub, &subSize);
        EXPECT_EQ(id, 2u);
        EXPECT_EQ(sub, 320u);
        EXPECT_EQ(subSize, 4u);
        p->GetCurSel(&index);
        EXPECT_EQ(index, c.index);
        p->GetCurSelId(&id);
        EXPECT_EQ(id, c.selectId);
        p->GetEnumSubDataDataType(&type);
        EXPECT_EQ(type, 3u);
        p->GetCustomEnumID(&custom);
        EXPECT_EQ(custom, 2u);
        p->Release();
    }
}

// An entry shorter than the value size: the record and both getters get
// its bytes and zeros after them, nothing is read past the entry.
TEST(PelorinExEnum, ShortSubDataIsZeroPadded)
{
    auto* p = new CVExEnumProperty("X", "", 0, 1, 6, kVDataUInt32, nullptr, nullptr);
    unsigned char two[2] = {0x34, 0x12};
    unsigned char one[1] = {0x7F};
    p->AddEnumStringAndSubData("Two", 5, two, 2);
    p->AddEnumStringAndSubData("One", 6, one, 1);
    ASSERT_EQ(p->SetCurSel(0), 0u);
    EXPECT_EQ(Hex(DataOf(p)).substr(48), "34120000");
    ASSERT_EQ(p->SetCurSel(1), 0u);
    std::uint8_t out[4];
    std::memset(out, 0xAA, sizeof out);
    VUInt32 size = 0;
    ASSERT_EQ(p->GetCurSelSubData(out, &size), 0u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(Hex({out, out + 4}), "7F000000");
    std::memset(out, 0xAA, sizeof out);
    ASSERT_EQ(p->GetCustomData(out, &size), 0u);
    EXPECT_EQ(Hex({out, out + 4}), "7F000000");
    unsigned char* nothing = nullptr;
    EXPECT_EQ(p->AddEnumStringAndSubData("Bad", 7, nothing, 4), kVInvalidArgument);
    p->Release();
}

// Without a record every selection answers 0x400E0005 and stores nothing;
// stored bytes that are not one record answer 0x400E0002 and are kept.
TEST(PelorinExEnum, MissingOrBrokenRecord)
{
    auto* p = SmallLarge(0);
    ASSERT_EQ(p->Reset(), 0u);
    ASSERT_TRUE(DataOf(p).empty());
    std::u16string small = u"Small";
    EXPECT_EQ(p->SetCurSel(0), kVPropertyNotFound);
    EXPECT_EQ(p->SetDirectCurSel(0), kVPropertyNotFound);
    EXPECT_EQ(p->SetCurSelById(1), kVPropertyNotFound);
    EXPECT_EQ(p->SetCurSelString(small.data()), kVPropertyNotFound);
    EXPECT_TRUE(DataOf(p).empty());
    VUInt32 index = 77, v = 1;
    EXPECT_EQ(p->GetCurSel(&index), 0u);
    EXPECT_EQ(index, 77u);
    EXPECT_EQ(p->SetCustomData(&v, 4), kVPropertyNotFound);
    std::uint32_t out = 0;
    VUInt32 size = 0;
    EXPECT_EQ(p->GetCurSelSubData(&out, &size), kVPropertyNotFound);

    const std::vector<std::vector<std::uint8_t>> broken = {
        {1},
        {1, 2, 3},
        {1, 2, 3, 4, 5, 6, 7, 8},
        // A whole head whose size field disagrees with the block.
        {0x1C, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& block : broken) {
        SCOPED_TRACE(Hex(block));
        p->SetPropertyData(block.data(), static_cast<VUInt32>(block.size()));
        index = 77;
        EXPECT_EQ(p->GetCurSel(&index), kVPropertyInvalidDataSize);
        EXPECT_EQ(index, 77u);
        EXPECT_EQ(p->SetCurSel(0), kVPropertyInvalidDataSize);
        EXPECT_EQ(p->SetCustomData(&v, 4), kVPropertyInvalidDataSize);
        EXPECT_EQ(p->GetCurSelSubData(&out, &size), kVPropertyInvalidDataSize);
        VUInt32 id = 0, bytes = 0;
        EXPECT_EQ(p->GetCurSelId(&id), kVPropertyDataInvalid);
        EXPECT_EQ(p->GetCurSelString(nullptr, &bytes), kVPropertyNotFound);
        EXPECT_EQ(DataOf(p), block);
    }
    p->SetPropertyDefaultData(5);
    p->Reset();
    EXPECT_EQ(p->SetCurSel(1), kVPropertyInvalidDataSize);
    p->Release();
}

// A stale index after removing the entries selects nothing.
TEST(PelorinExEnum, StaleIndexAfterRemoveAll)
{
    auto* p = SmallLarge(0);
    p->SetCurSel(1);
    p->RemoveAllEnumStrings();
    std::uint32_t out = 0xAAAAAAAA;
    VUInt32 size = 0, id = 0, bytes = 0;
    EXPECT_EQ(p->GetCurSelSubData(&out, &size), kVPropertyNotFound);
    EXPECT_EQ(out, 0xAAAAAAAAu);
    EXPECT_EQ(p->GetCurSelString(nullptr, &bytes), kVPropertyNotFound);
    EXPECT_EQ(p->GetCurSelId(&id), kVPropertyDataInvalid);
    p->Release();
}

// Copies and assignment take entries, record, sub data type and custom ID.
TEST(PelorinExEnum, CopyAndAssignment)
{
    CountingServices services;
    CVExEnumProperty source("S", "", 0, 1, 2, kVDataUInt32, &services, nullptr);
    const VUInt32 held = services.refs - 1;
    VUInt32 a = 11, b = 22;
    source.AddEnumStringAndSubData("A", 1, Bytes(a), 4);
    source.AddEnumStringAndSubData("", 2, Bytes(b), 4);
    source.SetCurSel(1);
    IVProperty* clone = nullptr;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): leaks only once this assertion has failed the test
    ASSERT_EQ(source.CloneProperty(&clone), 0u);
    CVExEnumProperty target(nullptr, nullptr);
    target.AddEnumStringAndSubData("Old", 9, nullptr, 0);
    target = source;
    auto* c = static_cast<CVExEnumProperty*>(static_cast<IVExEnumProperty*>(clone));
    for (CVExEnumProperty* p : {c, &target}) {
        VUInt32 count = 0, custom = 0, sub = 0, size = 0;
        p->GetEnumCount(&count);
        EXPECT_EQ(count, 2u);
        p->GetCustomEnumID(&custom);
        EXPECT_EQ(custom, 2u);
        EXPECT_EQ(DataOf(p), DataOf(&source));
        ASSERT_EQ(p->GetCurSelSubData(&sub, &size), 0u);
        EXPECT_EQ(sub, 22u);
    }
    EXPECT_EQ(services.refs, 1 + 3 * held);
    clone->Release();
}
