// The enumeration and the long-value enumeration.
#include <gtest/gtest.h>

#include "TestDoubles.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

CVEnumProperty* MakeEnum(std::initializer_list<std::pair<const char*, VInt64>> entries, VDataType subType = kVDataBool)
{
    auto* p = new CVEnumProperty("Quality", "", 1, 5, nullptr, nullptr, subType);
    for (const auto& [name, id] : entries)
        p->AddEnumString64(name, id);
    return p;
}

std::u16string NameAt(CVEnumProperty* p, VUInt32 index)
{
    VUInt32 bytes = 0;
    if (p->GetEnumString(index, nullptr, &bytes, nullptr) != 0)
        return u"<none>";
    std::u16string name(bytes / 2 + 1, u'?');
    p->GetEnumString(index, name.data(), &bytes, nullptr);
    name.resize(bytes / 2);
    return name;
}

} // namespace

// ---- enumeration ----

// A new property: no entries, nothing stored, the 32-bit readers leave
// their variable, the saved text is "0". Named construction sets the
// default only (4 bytes, 8 in ID mode), data type 7, flags 9.
TEST(PelorinEnum, NewPropertyHasNoSelection)
{
    auto* p = MakeEnum({});
    VUInt32 count = 9, index = 77, id = 88;
    EXPECT_EQ(p->GetEnumCount(&count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(p->GetCurSel(&index), 0u);
    EXPECT_EQ(index, 77u);
    EXPECT_EQ(p->GetCurSelId(&id), 0u);
    EXPECT_EQ(id, 88u);
    EXPECT_EQ(SavedText(p), u"0");
    EXPECT_TRUE(DataOf(p).empty());
    VUInt32 n = 0;
    p->GetPropertyDefaultData(nullptr, &n);
    EXPECT_EQ(n, 4u);
    VDataType type{};
    p->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataStringEnum);
    EXPECT_EQ(FlagsOf(p), 9u);
    ASSERT_EQ(p->Reset(), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>(4, 0)));
    p->Release();

    auto* wide = MakeEnum({}, kVDataEnumID64);
    wide->GetPropertyDefaultData(nullptr, &n);
    EXPECT_EQ(n, 8u);
    wide->Release();

    auto* bare = new CVEnumProperty(nullptr, nullptr, kVDataBool);
    bare->GetPropertyDefaultData(nullptr, &n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(FlagsOf(bare), 1u);
    bare->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataStringEnum);
    bare->Release();
}

// A (10) and B (20): selecting by ID stores the index; names are reported
// in bytes without the terminator and copied with it.
TEST(PelorinEnum, SelectionByIdNameAndIndex)
{
    auto* p = MakeEnum({{"A", 10}, {"B", 20}, {"Low", 30}, {"B", 40}});
    ASSERT_EQ(p->SetCurSelById(20), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{1, 0, 0, 0}));
    VUInt32 id = 0;
    EXPECT_EQ(p->GetCurSelId(&id), 0u);
    EXPECT_EQ(id, 20u);
    VResult r = 1;
    EXPECT_EQ(SavedText(p, &r), u"20");
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(p->SetCurSel(4), kVInvalidArgumentIndex);
    EXPECT_EQ(p->SetCurSelById(99), kVInvalidArgument);

    VUInt32 bytes = 0;
    ASSERT_EQ(p->GetEnumString(2, nullptr, &bytes, &id), 0u);
    EXPECT_EQ(bytes, 6u);
    EXPECT_EQ(id, 30u);
    VUnicode name[6] = {u'?', u'?', u'?', u'?', u'?', u'?'};
    p->GetEnumString(2, name, &bytes, nullptr);
    EXPECT_EQ(std::u16string(name, 4), std::u16string(u"Low\0", 4));
    EXPECT_EQ(name[4], u'?');
    EXPECT_EQ(p->GetEnumString(4, nullptr, &bytes, nullptr), kVInvalidArgumentIndex);
    EXPECT_EQ(p->GetEnumString(0, nullptr, nullptr, nullptr), kVInvalidArgument);

    // The first of two equal names wins.
    std::u16string b = u"B";
    ASSERT_EQ(p->SetCurSelString(b.data()), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{1, 0, 0, 0}));
    std::u16string lower = u"b";
    EXPECT_EQ(p->SetCurSelString(lower.data()), kVInvalidArgument);
    EXPECT_EQ(p->SetCurSelString(nullptr), kVInvalidArgument);
    ASSERT_EQ(p->SetDirectCurSelString("Low"), 0u);
    VUInt32 sizeOut = 0;
    ASSERT_EQ(p->GetCurSelString(nullptr, &sizeOut), 0u);
    EXPECT_EQ(sizeOut, 6u);

    // Renaming the selected entry.
    EXPECT_EQ(p->ChangeCurSelString(u"Lowest"), 0u);
    EXPECT_EQ(NameAt(p, 2), u"Lowest");
    EXPECT_EQ(p->ChangeCurSelString(nullptr), kVInvalidArgumentPointerNULL);
    p->Release();
}

// The empty UTF-16 name is refused silently, the empty UTF-8 one kept; the
// 32-bit ID lookup wants a zero high half, the direct one does not look.
TEST(PelorinEnum, AddsAndIdLookups)
{
    auto* p = MakeEnum({});
    EXPECT_EQ(p->AddEnumString(u"", 1), 0u);
    VUInt32 count = 0;
    p->GetEnumCount(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(p->AddEnumString("", 2), 0u);
    EXPECT_EQ(p->AddEnumString(static_cast<const char*>(nullptr), 2), kVInvalidArgument);
    EXPECT_EQ(p->AddEnumString("\xC3", 3), 0xC0080003u); // not UTF-8: nothing added
    p->AddEnumString64("Big", (VInt64(1) << 32) | 5);
    p->GetEnumCount(&count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(p->SetCurSelById(5), kVInvalidArgument);
    EXPECT_EQ(p->SetDirectCurSelById(5), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{1, 0, 0, 0}));
    VUInt32 id = 0;
    p->GetCurSelId(&id);
    EXPECT_EQ(id, 5u); // the low half
    p->Release();
}

// Loading appends the "use enum id" marker with the number read and
// selects index 0; a text without a number changes nothing.
TEST(PelorinEnum, LoadThroughMarkerEntry)
{
    struct Case {
        bool filled;
        std::u16string text;
        VResult result;
        VUInt32 count;
        VUInt32 selectedId;
    };
    const Case cases[] = {
        {false, u"42", 0, 1, 42},
        {true, u"42", 0, 3, 10},
        {false, u" 7x", 0, 1, 7},
        {false, u"+8", 0, 1, 8},
        {false, u"0x10", 0, 1, 0},
        {false, u"4294967295", 0, 1, 0xFFFFFFFF},
        {false, u"abc", kVErrorUnknown, 0, 0},
        {false, u"-", kVErrorUnknown, 0, 0},
        {false, u"99999999999999999999", kVErrorUnknown, 0, 0},
        {false, u"", kVInvalidArgument, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        auto* p = c.filled ? MakeEnum({{"A", 10}, {"B", 20}}) : MakeEnum({});
        VUInt32 before = c.filled ? 2 : 0;
        EXPECT_EQ(LoadSaved(p, c.text), c.result);
        VUInt32 count = 0;
        p->GetEnumCount(&count);
        if (c.result != 0) {
            EXPECT_EQ(count, before);
            EXPECT_TRUE(DataOf(p).empty());
        } else {
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(NameAt(p, count - 1), u"use enum id");
            EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{0, 0, 0, 0}));
            VUInt32 id = 0;
            EXPECT_EQ(p->GetCurSelId(&id), 0u);
            EXPECT_EQ(id, c.selectedId);
        }
        p->Release();
    }
    auto* p = MakeEnum({});
    IVPropertySerializer* s = nullptr;
    p->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s));
    EXPECT_EQ(s->LoadDirectDataFromPreset(nullptr, 0), kVInvalidArgument);
    s->Release();
    p->Release();
}

// ID mode stores the 64-bit ID itself and saves it signed; a stored value
// that no entry has resolves to the first entry.
TEST(PelorinEnum, IdMode)
{
    auto* p = MakeEnum({{"Wide", VInt64(0x100000000)}, {"Neg", -5}}, kVDataEnumID64);
    ASSERT_EQ(p->SetCurSelById64(0x100000000), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    VInt64 id = 0;
    EXPECT_EQ(p->GetCurSelId64(&id), 0u);
    EXPECT_EQ(id, 0x100000000);
    EXPECT_EQ(SavedText(p), u"4294967296");
    VUInt32 bytes = 0;
    ASSERT_EQ(p->GetCurSelString(nullptr, &bytes), 0u);
    EXPECT_EQ(bytes, 8u);
    ASSERT_EQ(p->SetDirectCurSelById64(-5), 0u);
    EXPECT_EQ(SavedText(p), u"-5");
    EXPECT_EQ(p->SetCurSelById64(7), kVInvalidArgument);
    EXPECT_EQ(p->SetCurSel64(2), kVInvalidArgumentIndex);
    EXPECT_EQ(p->SetCurSel64(-1), kVInvalidArgumentIndex);
    p->Release();

    auto* q = MakeEnum({{"Seven", 7}, {"Nine", 9}}, kVDataEnumID64);
    q->SetPropertyData64(3);
    q->GetCurSelId64(&id);
    EXPECT_EQ(id, 7);
    q->Release();
}

// The host reads every type-7 property with the 32-bit GetCurSel: on an ID
// mode property it gets the low half of the ID and nothing past its
// variable. The 64-bit readers still see the whole ID.
TEST(PelorinEnum, HostReadOfIdModeStaysInItsVariable)
{
    auto* p = MakeEnum({{"Wide", VInt64(0x1200000034)}, {"Small", 3}}, kVDataEnumID64);
    ASSERT_EQ(p->SetCurSelById64(0x1200000034), 0u);
    IVProperty* host = p;
    VDataType type{};
    ASSERT_EQ(host->GetPropertyDataType(&type), 0u);
    ASSERT_EQ(type, kVDataStringEnum);
    auto* face = static_cast<IVEnumProperty*>(host);
    Guarded<VUInt32> index;
    ASSERT_EQ(face->GetCurSel(&index.value), 0u);
    EXPECT_EQ(index.value, 0x34u);
    EXPECT_TRUE(index.Intact());
    VUInt32 count = 0;
    face->GetEnumCount(&count);
    EXPECT_EQ(count, 2u);
    VUInt32 bytes = 0;
    ASSERT_EQ(face->GetEnumString(0, nullptr, &bytes, nullptr), 0u);
    EXPECT_EQ(bytes, 8u);
    Guarded<VUInt32> id;
    EXPECT_EQ(face->GetCurSelId(&id.value), kVPropertyInvalidDataSize); // 0x34 is no index
    EXPECT_TRUE(id.Intact());
    EXPECT_EQ(p->ChangeCurSelString(u"x"), kVInvalidArgumentIndex);
    Guarded<VInt64> wide;
    p->GetCurSel64(&wide.value);
    EXPECT_EQ(wide.value, 0x1200000034);
    EXPECT_TRUE(wide.Intact());
    p->Release();
}

// Removing the entries keeps the stored index, which then names nothing.
TEST(PelorinEnum, StaleIndexAfterRemoveAll)
{
    auto* p = MakeEnum({{"A", 10}, {"B", 20}});
    p->SetCurSel(1);
    p->RemoveAllEnumStrings();
    VUInt32 index = 0, id = 55, bytes = 77;
    EXPECT_EQ(p->GetCurSel(&index), 0u);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(p->GetCurSelId(&id), kVPropertyInvalidDataSize);
    EXPECT_EQ(id, 55u);
    EXPECT_EQ(p->GetCurSelString(nullptr, &bytes), 0u);
    EXPECT_EQ(bytes, 77u);
    VResult r = 0;
    SavedText(p, &r);
    EXPECT_EQ(r, kVPropertyInvalidDataSize);
    EXPECT_EQ(p->ChangeCurSelString(u"x"), kVInvalidArgumentIndex);
    p->Release();
}

// A clone drops empty-named entries, keeps selection, sub data type and
// companion, and has an inner property of its own.
TEST(PelorinEnum, CloneAndCopy)
{
    CountingOptional companion;
    CountingServices services;
    auto* p = new CVEnumProperty("Q", "", 0, 1, &services, nullptr, kVDataEnumID64);
    const VUInt32 held = services.refs - 1; // by one property and its inner one
    p->AddEnumString("", 1);
    p->AddEnumString64("A", 10);
    p->AddEnumString64("B", 20);
    p->SetOptionalProperty(&companion);
    p->SetCurSelById64(20);
    IVProperty* clone = nullptr;
    ASSERT_EQ(p->CloneProperty(&clone), 0u);
    auto* c = static_cast<CVEnumProperty*>(static_cast<IVEnumProperty*>(clone));
    VUInt32 count = 0;
    c->GetEnumCount(&count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(NameAt(c, 0), u"A");
    VDataType sub{};
    c->GetPropertySubDataType(&sub);
    EXPECT_EQ(sub, kVDataEnumID64);
    EXPECT_EQ(DataOf(clone), DataOf(p));
    void* found = nullptr;
    ASSERT_EQ(clone->QueryInterface(IID_IVOptionalProperty, &found), 0u);
    EXPECT_EQ(found, &companion);
    companion.Release();
    c->SetCurSelById64(10);
    VInt64 id = 0;
    p->GetCurSelId64(&id);
    EXPECT_EQ(id, 20);
    EXPECT_EQ(companion.refs, 3u);
    EXPECT_EQ(services.refs, 1 + 2 * held);
    clone->Release();
    p->Release();
    EXPECT_EQ(companion.refs, 1u);
    EXPECT_EQ(services.refs, 1u);
}

// Assignment replaces the entries and releases what it replaces, so the
// copied selection names the source's entries.
TEST(PelorinEnum, AssignmentReplacesEntriesAndReferences)
{
    CountingServices oldServices, newServices;
    CountingOptional oldCompanion, newCompanion;
    CVEnumProperty target("T", "", 0, 1, &oldServices, nullptr, kVDataBool);
    target.AddEnumString("Old 1", 1);
    target.AddEnumString("Old 2", 2);
    target.SetOptionalProperty(&oldCompanion);
    CVEnumProperty source("S", "", 0, 2, &newServices, nullptr, kVDataBool);
    const VUInt32 held = newServices.refs - 1;
    source.AddEnumString("New", 7);
    source.AddEnumString("Newer", 8);
    source.SetOptionalProperty(&newCompanion);
    source.SetCurSel(1);
    target = source;
    VUInt32 count = 0, id = 0;
    target.GetEnumCount(&count);
    EXPECT_EQ(count, 2u);
    target.GetCurSelId(&id);
    EXPECT_EQ(id, 8u);
    EXPECT_EQ(oldServices.refs, 1u);
    EXPECT_EQ(oldCompanion.refs, 1u);
    EXPECT_EQ(newServices.refs, 1 + 2 * held);
    EXPECT_EQ(newCompanion.refs, 3u);
    target = target;
    EXPECT_EQ(newServices.refs, 1 + 2 * held);
}

// ---- long-value enumeration ----

TEST(PelorinEnumLong, ValuesAndSelection)
{
    auto* p = new CVEnumLongProperty("Rate", "", 0, 3, nullptr, nullptr);
    VUInt32 value = 99;
    EXPECT_EQ(p->GetCurSelLongValue(&value), 0u);
    EXPECT_EQ(value, 99u);
    EXPECT_EQ(SavedText(p), u"0");
    for (VUInt32 v : {5u, 5u, 7u})
        p->AddEnumLongValue(v);
    ASSERT_EQ(p->SetCurSelLongValue(5), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(p->SetCurSelLongValue(6), kVInvalidArgument);
    EXPECT_EQ(p->GetEnumLongValue(3, &value), kVInvalidArgumentIndex);
    EXPECT_EQ(p->GetEnumLongValue(2, nullptr), 0u);
    EXPECT_EQ(p->SetCurSelIndex(3), kVInvalidArgumentIndex);
    ASSERT_EQ(p->SetDirectCurSelLongValue(7), 0u);
    VUInt32 index = 0;
    p->GetCurSelIndex(&index);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(SavedText(p), u"7");
    VDataType type{};
    p->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataLongEnum);
    EXPECT_EQ(FlagsOf(p), 9u);

    // A stored index beyond the values names nothing.
    p->RemoveAllEnumValuess();
    value = 99;
    EXPECT_EQ(p->GetCurSelLongValue(&value), kVPropertyInvalidDataSize);
    EXPECT_EQ(value, 99u);
    VResult r = 0;
    SavedText(p, &r);
    EXPECT_EQ(r, kVPropertyInvalidDataSize);
    p->Release();
}

// Saved as signed 32-bit decimal; loading appends the number read (0 for
// no number or one outside the signed 32-bit range) and selects index 0.
TEST(PelorinEnumLong, SavedTextAndLoad)
{
    auto* p = new CVEnumLongProperty(u"Rate", u"", 0, 3, nullptr, nullptr);
    p->AddEnumLongValue(0xFFFFFFFF);
    p->SetCurSelIndex(0);
    EXPECT_EQ(SavedText(p), u"-1");
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the reference made with it outlives the face released
    p->Release();

    struct Case {
        std::u16string text;
        std::vector<VUInt32> before;
        VUInt32 appended;
        VUInt32 selected;
    };
    const Case cases[] = {
        {u"-1", {}, 0xFFFFFFFF, 0xFFFFFFFF},
        {u"4294967295", {}, 0, 0},
        {u"abc", {}, 0, 0},
        {u"", {}, 0, 0},
        {u"  -2147483648", {}, 0x80000000, 0x80000000},
        {u"12", {3, 4}, 12, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        CVEnumLongProperty q(nullptr, nullptr);
        for (VUInt32 v : c.before)
            q.AddEnumLongValue(v);
        EXPECT_EQ(LoadSaved(&q, c.text), 0u);
        VUInt32 count = 0, last = 0, selected = 0;
        q.GetEnumCount(&count);
        ASSERT_EQ(count, c.before.size() + 1);
        q.GetEnumLongValue(count - 1, &last);
        EXPECT_EQ(last, c.appended);
        q.GetCurSelLongValue(&selected);
        EXPECT_EQ(selected, c.selected);
    }
}

TEST(PelorinEnumLong, CopyAndAssignment)
{
    CountingServices services;
    CVEnumLongProperty source("R", "", 0, 1, &services, nullptr);
    const VUInt32 held = services.refs - 1;
    for (VUInt32 v : {9u, 8u, 7u})
        source.AddEnumLongValue(v);
    source.SetCurSelIndex(2);
    CVEnumLongProperty copy(source);
    CVEnumLongProperty target(nullptr, nullptr);
    target.AddEnumLongValue(1);
    target = source;
    for (CVEnumLongProperty* p : {&copy, &target}) {
        VUInt32 count = 0, value = 0;
        p->GetEnumCount(&count);
        EXPECT_EQ(count, 3u);
        p->GetCurSelLongValue(&value);
        EXPECT_EQ(value, 7u);
    }
    EXPECT_EQ(services.refs, 1 + 3 * held);
}
