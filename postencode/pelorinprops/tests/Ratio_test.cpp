// The ratio and text properties.
#include <gtest/gtest.h>

#include "TestDoubles.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

// 4:3 (1), 16:9 (2), Custom (3), custom enum ID 3.
CVRatioProperty* Aspects()
{
    auto* p = new CVRatioProperty("Aspect", "", 0, 6, nullptr, nullptr);
    p->AddEnumString("4:3", 1);
    p->AddEnumString(u"16:9", 2);
    p->AddEnumString("Custom", 3);
    p->SetCustomEnumId(3);
    return p;
}

std::pair<VUInt32, VUInt32> RatioOf(CVRatioProperty* p)
{
    VUInt32 n = 0, d = 0;
    p->GetCustomRatio(&n, &d);
    return {n, d};
}

} // namespace

// ---- ratio ----

TEST(PelorinRatio, SelectionAndSavedText)
{
    auto* p = Aspects();
    EXPECT_EQ(SavedText(p), u"0"); // nothing selected yet
    ASSERT_EQ(p->SetCurSelById(2), 0u);
    EXPECT_EQ(SavedText(p), u"2");
    ASSERT_EQ(p->SetCurSelById(3), 0u);
    p->SetCustomRatio(235, 100);
    EXPECT_EQ(SavedText(p), u"3#235#100");
    VUInt32 bytes = 0, id = 0;
    ASSERT_EQ(p->GetEnumString(1, nullptr, &bytes, &id), 0u);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(p->SetCurSel(3), kVInvalidArgumentIndex);
    EXPECT_EQ(p->SetCurSel(2), 0u);
    std::u16string wide = u"16:9";
    ASSERT_EQ(p->SetCurSelString(wide.data()), 0u);
    VUInt32 index = 0;
    p->GetCurSel(&index);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(p->GetCurSelString(nullptr, &bytes), 0u);
    EXPECT_EQ(bytes, 8u);
    ASSERT_EQ(p->SetDirectCurSelString("Custom"), 0u);
    EXPECT_EQ(p->SetCurSelById(9), kVInvalidArgument);
    EXPECT_EQ(p->GetCustomRatio(nullptr, &id), kVAPIFailure);
    EXPECT_EQ(p->GetCustomEuumId(nullptr), kVInvalidArgumentPointerNULL);
    VDataType type{};
    p->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataRatio);
    EXPECT_EQ(FlagsOf(p), 9u);

    // The custom ID written as a signed number.
    p->SetCustomEnumId(0xFFFFFFFF);
    p->AddEnumString("Free", 0xFFFFFFFF);
    p->SetCurSel(3);
    p->SetCustomRatio(16, 9);
    EXPECT_EQ(SavedText(p), u"-1#16#9");

    // A stale index: saving fails and hands out an empty text.
    p->RemoveAllEnumStrings();
    IVPropertySerializer* s = nullptr;
    p->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s));
    VUnicode buffer[4] = {u'x', u'x', u'x', u'x'};
    VUInt32 length = 99;
    EXPECT_EQ(s->GetPropertyDataToSave(buffer, &length), kVPropertyInvalidDataSize);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(length, 99u);
    s->Release();
    EXPECT_EQ(p->GetCurSelId(&id), kVPropertyInvalidDataSize);
    EXPECT_EQ(p->GetCurSelString(nullptr, &bytes), kVPropertyInvalidDataSize);
    p->Release();
}

TEST(PelorinRatio, AddsAndReset)
{
    auto* p = new CVRatioProperty(u"Aspect", u"", 0, 6, nullptr, nullptr);
    EXPECT_EQ(p->AddEnumString(u"", 1), 0u);
    VUInt32 count = 0;
    p->GetEnumCount(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(p->AddEnumString("", 1), 0u);
    p->GetEnumCount(&count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(p->AddEnumString(static_cast<const VUnicode*>(nullptr), 1), kVInvalidArgument);
    EXPECT_EQ(RatioOf(p), std::make_pair(1u, 0u));
    p->SetCustomRatio(4, 3);
    p->SetCurSel(0);
    ASSERT_EQ(p->Reset(), 0u);
    EXPECT_EQ(RatioOf(p), std::make_pair(1u, 0u));
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(p->ChangeCurSelString(u"Any"), 0u);
    EXPECT_EQ(p->ChangeCurSelString(nullptr), kVInvalidArgumentPointerNULL);
    p->Release();
}

// Restoring appends "use enum id" and selects index 0; the custom ratio is
// taken only when the restored ID is the custom enum ID and both parts
// are numbers.
TEST(PelorinRatio, Load)
{
    struct Case {
        std::u16string text;
        VUInt32 customID;
        VUInt32 loadedID;
        std::pair<VUInt32, VUInt32> ratio;
    };
    const Case cases[] = {
        {u"2", 0xFFFFFFFF, 2, {7, 7}},
        {u"3#4#3", 3, 3, {4, 3}},
        {u"3#4#3", 0xFFFFFFFF, 3, {7, 7}},
        {u"-1#16#9", 0xFFFFFFFF, 0xFFFFFFFF, {16, 9}},
        {u"3#4", 3, 3, {7, 7}},
        {u"3#x#3", 3, 3, {7, 7}},
        {u"3##3", 3, 3, {7, 7}},
        {u"3#4x#3y", 3, 3, {4, 3}},
        {u"abc", 0, 0, {7, 7}},
        {u"4294967296", 0, 0, {7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        auto* p = new CVRatioProperty(nullptr, nullptr);
        p->SetCustomEnumId(c.customID);
        p->SetCustomRatio(7, 7);
        ASSERT_EQ(LoadSaved(p, c.text), 0u);
        VUInt32 count = 0, id = 0, bytes = 0;
        p->GetEnumCount(&count);
        EXPECT_EQ(count, 1u);
        p->GetCurSelString(nullptr, &bytes);
        EXPECT_EQ(bytes, 22u); // "use enum id"
        p->GetCurSelId(&id);
        EXPECT_EQ(id, c.loadedID);
        EXPECT_EQ(RatioOf(p), c.ratio);
        p->Release();
    }
    auto* filled = Aspects();
    ASSERT_EQ(LoadSaved(filled, u"2"), 0u);
    VUInt32 count = 0, id = 0;
    filled->GetEnumCount(&count);
    EXPECT_EQ(count, 4u);
    filled->GetCurSelId(&id);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(LoadSaved(filled, u""), 0u);
    IVPropertySerializer* s = nullptr;
    filled->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s));
    EXPECT_EQ(s->LoadDirectDataFromPreset(nullptr, 0), kVInvalidArgument);
    s->Release();
    filled->Release();
}

// Assignment gives the source's list, selection and custom ratio exactly,
// and lets go of the references it replaces.
TEST(PelorinRatio, AssignmentReplacesList)
{
    CountingServices oldServices, newServices;
    CountingOptional oldOptional, newOptional;
    CVRatioProperty target("T", "", 0, 1, &oldServices, nullptr);
    target.AddEnumString("Old A", 10);
    target.AddEnumString("Old B", 11);
    target.AddEnumString("Old C", 12);
    target.SetOptionalProperty(&oldOptional);
    CVRatioProperty source("S", "", 0, 2, &newServices, nullptr);
    const VUInt32 held = newServices.refs - 1;
    source.AddEnumString("4:3", 1);
    source.AddEnumString("Custom", 3);
    source.SetCustomEnumId(3);
    source.SetCurSelById(3);
    source.SetCustomRatio(21, 9);
    source.SetOptionalProperty(&newOptional);
    target = source;
    VUInt32 count = 0, id = 0;
    target.GetEnumCount(&count);
    EXPECT_EQ(count, 2u);
    target.GetCurSelId(&id);
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(RatioOf(&target), std::make_pair(21u, 9u));
    EXPECT_EQ(SavedText(&target), u"3#21#9");
    EXPECT_EQ(oldServices.refs, 1u);
    EXPECT_EQ(oldOptional.refs, 1u);
    EXPECT_EQ(newServices.refs, 1 + 2 * held);
    EXPECT_EQ(newOptional.refs, 3u);
    void* found = nullptr;
    ASSERT_EQ(target.QueryInterface(IID_IVOptionalProperty, &found), 0u);
    EXPECT_EQ(found, &newOptional);
    newOptional.Release();
}

// A clone drops empty texts and keeps ratio, custom ID and selection.
TEST(PelorinRatio, Clone)
{
    auto* p = Aspects();
    p->AddEnumString("", 4);
    p->SetCurSelById(3);
    p->SetCustomRatio(5, 4);
    IVProperty* clone = nullptr;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): leaks only once this assertion has failed the test
    ASSERT_EQ(p->CloneProperty(&clone), 0u);
    auto* c = static_cast<CVRatioProperty*>(static_cast<IVRatioProperty*>(clone));
    VUInt32 count = 0;
    c->GetEnumCount(&count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(SavedText(c), u"3#5#4");
    c->SetCurSel(0);
    EXPECT_EQ(SavedText(p), u"3#5#4");
    clone->Release();
    p->Release();
}

// ---- text ----

TEST(PelorinText, LengthsInBytesWithTerminator)
{
    auto* p = new CVWStringProperty("Title", "", 0, 8, u"Default", u"abcde", nullptr, nullptr);
    EXPECT_EQ(FlagsOf(p), 9u);
    VUInt32 length = 0;
    ASSERT_EQ(p->GetCurString(nullptr, &length), 0u);
    EXPECT_EQ(length, 12u);
    ASSERT_EQ(p->SetCurString(u""), 0u);
    p->GetCurString(nullptr, &length);
    EXPECT_EQ(length, 2u);
    VUnicode buffer[2] = {u'x', u'x'};
    p->GetCurString(buffer, &length);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], u'x');
    p->SetCurString(u"ab");
    IVPropertySerializer* s = nullptr;
    p->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s));
    ASSERT_EQ(s->GetPropertyDataToSave(nullptr, &length), 0u);
    EXPECT_EQ(length, 6u);
    VUnicode saved[3] = {};
    s->GetPropertyDataToSave(saved, &length);
    EXPECT_EQ(std::u16string(saved), u"ab");
    EXPECT_EQ(s->GetPropertyDataToSave(nullptr, nullptr), kVInvalidArgument);
    std::u16string odd = u"a#b\r\nc";
    ASSERT_EQ(s->LoadDirectDataFromPreset(odd.data(), 0), 0u);
    EXPECT_EQ(s->LoadDirectDataFromPreset(nullptr, 0), kVInvalidArgumentPointerNULL);
    s->Release();
    p->GetCurString(nullptr, &length);
    std::u16string back(length / 2, u'?');
    p->GetCurString(back.data(), &length);
    EXPECT_EQ(back, odd + u'\0');

    VUInt32 most = 9;
    EXPECT_EQ(p->GetMaxStringLength(&most), 0u);
    EXPECT_EQ(most, 0u);
    ASSERT_EQ(p->Reset(), 0u);
    p->GetCurString(nullptr, &length);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(p->SetCurString(nullptr), kVInvalidArgumentPointerNULL);
    EXPECT_EQ(p->SetPropertyData(nullptr, 2), kVInvalidArgument);
    EXPECT_EQ(p->SetPropertyDefaultData(static_cast<const VUnicode*>(nullptr)), kVInvalidArgumentPointerNULL);
    VDataType type{};
    p->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataWString);
    p->Release();
}

// The direct store tells no mediator and sets the modified bit; a null
// initial text leaves the value empty.
TEST(PelorinText, DirectStoreAndEmptyStart)
{
    FixedMediator mediator(0);
    auto* p = new CVWStringProperty(u"Title", u"", 0, 8, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(DataOf(p).empty());
    p->SetProperyMediator(&mediator);
    std::u16string text = u"x";
    ASSERT_EQ(p->SetDirectCurString(text.data()), 0u);
    EXPECT_EQ(mediator.calls, 0);
    EXPECT_EQ(FlagsOf(p) & kVPropFlagModified, kVPropFlagModified);
    ASSERT_EQ(p->SetCurString(u"y"), 0u);
    EXPECT_EQ(mediator.calls, 1);
    p->SetProperyMediator(nullptr);
    p->Release();
}
