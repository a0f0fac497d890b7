// The Boolean, integer, group and button properties.
#include <cstring>

#include <gtest/gtest.h>

#include "TestDoubles.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

VResult Load(IVProperty* object, const std::u16string& text)
{
    IVPropertySerializer* s = nullptr;
    if (object->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s)) != 0 || !s)
        return kVNoInterface;
    std::u16string copy = text;
    VResult r = s->LoadDirectDataFromPreset(copy.data(), static_cast<VUInt32>(copy.size()));
    s->Release();
    return r;
}

VResult SetSize(IVProperty* object, VUInt32 size)
{
    IVPropertySerializer* s = nullptr;
    if (object->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s)) != 0 || !s)
        return kVNoInterface;
    VResult r = s->SetDataSize(size);
    s->Release();
    return r;
}

// ---- Boolean ----

// Default 1, value 0: "FALSE" (5 units) until Reset gives 1 and "TRUE";
// the modified bit is clear after construction and after Reset.
TEST(PelorinBool, ValueTextAndReset)
{
    auto* p = new CVBoolProperty("On", "Switch", 2, 7, 1, 0, nullptr, nullptr);
    unsigned char v = 9;
    ASSERT_EQ(p->GetCurValue(&v), 0u);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(FlagsOf(p), 1u);
    EXPECT_EQ(SavedText(p), u"FALSE");
    ASSERT_EQ(p->Reset(), 0u);
    p->GetCurValue(&v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(SavedText(p), u"TRUE");
    EXPECT_EQ(FlagsOf(p), 1u);
    EXPECT_EQ(p->GetCurValue(nullptr), kVInvalidArgument);

    IVPropertySerializer* s = nullptr;
    p->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s));
    EXPECT_EQ(s->GetPropertyDataToSave(nullptr, nullptr), kVInvalidArgumentPointerNULL);
    VUInt32 n = 0;
    EXPECT_EQ(s->GetPropertyDataToSave(nullptr, &n), 0u);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(s->SetDataSize(99), 0u);
    VDataType type{};
    s->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataBool);
    s->Release();
    p->Release();
}

// Only "TRUE", letter case counting, loads 1.
TEST(PelorinBool, LoadText)
{
    const std::pair<std::u16string, unsigned char> cases[] = {
        {u"TRUE", 1}, {u"FALSE", 0}, {u"", 0}, {u"true", 0}, {u"1", 0}, {u"TRUE ", 0},
    };
    auto* p = new CVBoolProperty(u"On", u"", 0, 1, 0, 1, nullptr, nullptr);
    for (const auto& [text, want] : cases) {
        p->SetDirectCurValue(want ? 0 : 1);
        EXPECT_EQ(Load(p, text), 0u);
        unsigned char v = 9;
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the reference made with it outlives the face released
        p->GetCurValue(&v);
        EXPECT_EQ(v, want);
    }
    IVPropertySerializer* s = nullptr;
    p->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s));
    EXPECT_EQ(s->LoadDirectDataFromPreset(nullptr, 0), kVInvalidArgument);
    s->Release();
    p->Release();
}

// A veto keeps the old value; the direct store passes without asking; the
// advanced face is the inner property's.
TEST(PelorinBool, MediatorAndFaces)
{
    FixedMediator veto(kVPropertyChangeVeto);
    auto* p = new CVBoolProperty("On", "", 0, 1, 0, 0, nullptr, nullptr);
    p->SetProperyMediator(&veto);
    EXPECT_EQ(p->SetCurValue(1), kVPropertyChangeVeto);
    unsigned char v = 9;
    p->GetCurValue(&v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(p->SetDirectCurValue(1), 0u);
    EXPECT_EQ(veto.calls, 1);
    p->GetCurValue(&v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(p->SetPropertyData(nullptr, 1), kVInvalidArgument);

    void* a1 = nullptr;
    void* a2 = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IVPropertyAdvanced, &a1), 0u);
    ASSERT_EQ(p->QueryInterface(IID_IVPropertyAdvanced, &a2), 0u);
    EXPECT_EQ(a1, a2);
    static_cast<IVPropertyAdvanced*>(a1)->Release();
    static_cast<IVPropertyAdvanced*>(a2)->Release();
    void* none = p;
    EXPECT_EQ(p->QueryInterface(IID_IVLongProperty, &none), kVNoInterface);
    EXPECT_EQ(none, nullptr);
    void* self = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IVBoolProperty, &self), 0u);
    EXPECT_EQ(self, static_cast<IVBoolProperty*>(p));
    p->Release();

    // A clone keeps the object ID and the value and tells nobody.
    IVProperty* clone = nullptr;
    // The analyser loses the count here; the clone leaks only once the assertion has failed.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete,clang-analyzer-cplusplus.NewDeleteLeaks)
    ASSERT_EQ(p->CloneProperty(&clone), 0u);
    EXPECT_EQ(DataOf(clone), (std::vector<std::uint8_t>{1}));
    clone->SetPropertyData("\0", 1);
    EXPECT_EQ(veto.calls, 1);
    clone->Release();
    p->Release();
    EXPECT_EQ(veto.refs, 1u);
}

// ---- integer ----

// A type-3 range: out-of-range stores are refused; SetRange clamps
// without notifying; a zero bound turns the range off.
TEST(PelorinLong, RangeOfUnsignedValue)
{
    FixedMediator mediator(0);
    auto* p = new CVLongProperty("N", "", 0, 1, kVDataUInt32, 10, 15, 10, 20, nullptr, nullptr);
    p->SetProperyMediator(&mediator);
    VUInt32 v = 0;
    EXPECT_EQ(p->SetCurValue(25), kVPropertyDataInvalid);
    p->GetCurValue(&v);
    EXPECT_EQ(v, 15u);
    const std::uint8_t wide[] = {30, 0, 0, 0};
    EXPECT_EQ(p->SetPropertyData(wide, 4), kVPropertyDataInvalid);
    EXPECT_EQ(mediator.calls, 0);
    ASSERT_EQ(p->SetRange(1, 12), 0u);
    p->GetCurValue(&v);
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(mediator.calls, 0);
    ASSERT_EQ(p->SetRange(0, 5), 0u);
    p->GetCurValue(&v);
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(p->SetCurValue(25), 0u);
    EXPECT_EQ(mediator.calls, 1);
    VUInt32 lo = 9, hi = 9;
    p->GetMinRange(&lo);
    p->GetMaxRange(&hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 5u);
    EXPECT_EQ(p->GetMinRange(nullptr), kVInvalidArgument);
    p->Release();
}

// Type 14 compares as signed: -10..10 takes -5 and refuses 11.
TEST(PelorinLong, SignedRange)
{
    auto* p = new CVLongProperty("N", "", 0, 1, kVDataInt32, 0, 0, 0xFFFFFFF6, 10, nullptr, nullptr);
    EXPECT_EQ(p->SetCurValue(0xFFFFFFFB), 0u);
    VUInt32 v = 0;
    p->GetCurValue(&v);
    EXPECT_EQ(v, 0xFFFFFFFBu);
    EXPECT_EQ(p->SetCurValue(11), kVPropertyDataInvalid);
    EXPECT_EQ(p->SetCurValue(0xFFFFFFF5), kVPropertyDataInvalid);
    p->SetRange(0xFFFFFFFE, 10);
    p->GetCurValue(&v);
    EXPECT_EQ(v, 0xFFFFFFFEu);
    EXPECT_EQ(SavedText(p), u"-2");
    p->Release();
}

// Widths by type; another type stores nothing and reports nothing.
TEST(PelorinLong, WidthsByType)
{
    struct Case {
        VDataType type;
        VUInt32 value;
        std::vector<std::uint8_t> stored;
        VUInt32 read;
    };
    const Case cases[] = {
        {kVDataUInt8, 0x1FF, {0xFF}, 255},
        {kVDataUInt16, 0x12345, {0x45, 0x23}, 0x2345},
        {kVDataUInt32, 0x11223344, {0x44, 0x33, 0x22, 0x11}, 0x11223344},
        {kVDataInt32, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {kVDataFloat, 5, {}, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto* p = new CVLongProperty("N", "", 0, 1, c.type, 0, 0, 0, 0, nullptr, nullptr);
        p->SetDirectCurValue(0); // an earlier value of the same width
        ASSERT_EQ(p->SetCurValue(c.value), 0u);
        if (c.type == kVDataFloat)
            EXPECT_TRUE(DataOf(p).empty());
        else
            EXPECT_EQ(DataOf(p), c.stored);
        VUInt32 v = 77;
        ASSERT_EQ(p->GetCurValue(&v), 0u);
        EXPECT_EQ(v, c.read);
        // The default is always four bytes.
        VUInt32 n = 0;
        p->GetPropertyDefaultData(nullptr, &n);
        EXPECT_EQ(n, 4u);
        p->Release();
    }
}

// Flags 9 after construction, 1 after Reset, which brings the default.
TEST(PelorinLong, ConstructionFlagsAndReset)
{
    auto* p = new CVLongProperty(u"N", u"D", 0, 1, kVDataUInt32, 7, 5, 0, 0, nullptr, nullptr);
    EXPECT_EQ(FlagsOf(p), 9u);
    VUInt32 v = 0;
    p->GetCurValue(&v);
    EXPECT_EQ(v, 5u);
    ASSERT_EQ(p->Reset(), 0u);
    p->GetCurValue(&v);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(FlagsOf(p), 1u);
    auto* bare = new CVLongProperty(nullptr, nullptr);
    EXPECT_EQ(FlagsOf(bare), 1u);
    VUInt32 hi = 0;
    bare->GetMaxRange(&hi);
    EXPECT_EQ(hi, 0xFFFFFFFFu);
    bare->Release();
    p->Release();
}

// The decimal text: 4294967295 saves as "-1" and loads back with load
// length 4; load length 0 empties the value; a number outside the signed
// 32-bit range or no number loads 0.
TEST(PelorinLong, SavedTextAndLoad)
{
    auto* p = new CVLongProperty("N", "", 0, 1, kVDataUInt32, 0, 4294967295u, 0, 0, nullptr, nullptr);
    EXPECT_EQ(SavedText(p), u"-1");
    p->SetCurValue(0);
    ASSERT_EQ(SetSize(p, 4), 0u);
    ASSERT_EQ(Load(p, u"-1"), 0u);
    VUInt32 v = 0;
    p->GetCurValue(&v);
    EXPECT_EQ(v, 0xFFFFFFFFu);

    struct Case {
        std::u16string text;
        VUInt32 want;
    };
    const Case cases[] = {
        {u"42", 42},
        {u"  -7", 0xFFFFFFF9},
        {u"+8", 8},
        {u"12abc", 12},
        {u"abc", 0},
        {u"", 0},
        {u"4294967295", 0},
        {u"2147483647", 0x7FFFFFFF},
        {u"-2147483648", 0x80000000},
        {u"2147483648", 0},
        {u"-", 0},
        {u"00000000000000000000000000000000000042", 42},
    };
    for (const Case& c : cases) {
        p->SetCurValue(1234);
        ASSERT_EQ(Load(p, c.text), 0u);
        p->GetCurValue(&v);
        EXPECT_EQ(v, c.want) << std::string(c.text.begin(), c.text.end());
    }

    SetSize(p, 0);
    ASSERT_EQ(Load(p, u"42"), 0u);
    EXPECT_TRUE(DataOf(p).empty());
    IVPropertySerializer* s = nullptr;
    p->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s));
    EXPECT_EQ(s->LoadDirectDataFromPreset(nullptr, 0), kVInvalidArgumentPointerNULL);
    s->Release();
    p->Release();
}

// A load length above 4 stores the value's four bytes and zeros after
// them: nothing is read past the 32-bit value.
TEST(PelorinLong, LoadLengthAboveFourIsZeroFilled)
{
    auto* p = new CVLongProperty("N", "", 0, 1, kVDataUInt32, 0, 0, 0, 0, nullptr, nullptr);
    ASSERT_EQ(SetSize(p, 8), 0u);
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the reference made with it outlives the face released
    ASSERT_EQ(Load(p, u"42"), 0u);
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the reference made with it outlives the face released
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{42, 0, 0, 0, 0, 0, 0, 0}));
    VUInt32 v = 0;
    p->GetCurValue(&v);
    EXPECT_EQ(v, 42u);
    p->Release();
}

// The optional property is answered once set, and held by copies.
TEST(PelorinLong, OptionalProperty)
{
    struct Optional : IVOptionalProperty {
        VResult QueryInterface(const _VGUID&, void**) override { return kVNoInterface; }
        VUInt32 AddRef() override { return ++refs; }
        VUInt32 Release() override { return --refs; }
        VUInt32 refs = 1;
    } optional;
    auto* p = new CVLongProperty("N", "", 0, 1, kVDataUInt32, 0, 0, 0, 0, nullptr, nullptr);
    void* out = p;
    EXPECT_EQ(p->QueryInterface(IID_IVOptionalProperty, &out), kVNoInterface);
    EXPECT_EQ(out, nullptr);
    p->SetOptionalProperty(&optional);
    ASSERT_EQ(p->QueryInterface(IID_IVOptionalProperty, &out), 0u);
    EXPECT_EQ(out, static_cast<IVOptionalProperty*>(&optional));
    EXPECT_EQ(optional.refs, 3u);
    optional.Release();
    IVProperty* clone = nullptr;
    p->CloneProperty(&clone);
    EXPECT_EQ(optional.refs, 3u);
    clone->Release();
    p->SetOptionalProperty(nullptr);
    EXPECT_EQ(optional.refs, 1u);
    p->Release();
}

// ---- group ----

// Attribute 3, state 1: the 8-byte record and its saved text; a state
// change tells the mediator; SetPropertyData changes only the data.
TEST(PelorinGroup, RecordStateAndSavedText)
{
    FixedMediator mediator(0);
    auto* g = new CVGroupProperty("G", "", 0, 9, 3, 1, nullptr, nullptr);
    g->SetProperyMediator(&mediator);
    EXPECT_EQ(DataOf(g), (std::vector<std::uint8_t>{3, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(SavedText(g), u"0300000001000000");
    EXPECT_EQ(FlagsOf(g), 9u);
    VUInt32 state = 0, attribute = 0;
    g->GetGroupState(&state);
    g->GetGroupAttribute(&attribute);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(attribute, 3u);

    ASSERT_EQ(g->SetGroupState(0), 0u);
    EXPECT_EQ(mediator.calls, 1);
    EXPECT_EQ(SavedText(g), u"0300000000000000");

    ASSERT_EQ(g->SetPropertyData(grPropData{3, 5}), 0u);
    EXPECT_EQ(SavedText(g), u"0300000005000000");
    g->GetGroupState(&state);
    EXPECT_EQ(state, 0u);
    ASSERT_EQ(g->SetGroupAttribute(3), 0u);
    EXPECT_EQ(SavedText(g), u"0300000000000000");
    EXPECT_EQ(mediator.calls, 2);

    EXPECT_EQ(SetSize(g, 8), 0u);
    EXPECT_EQ(SetSize(g, 4), kVInvalidArgument);
    EXPECT_EQ(DataOf(g).size(), 8u);
    EXPECT_EQ(g->GetGroupState(nullptr), kVInvalidArgumentPointerNULL);
    EXPECT_EQ(g->GetGroupAttribute(nullptr), kVInvalidArgumentPointerNULL);
    g->Release();
}

// Restoring a whole record updates the own copies; a text of 4 bytes is
// stored but answers 0x400E0002 and leaves them.
TEST(PelorinGroup, Restore)
{
    auto* g = new CVGroupProperty(u"G", u"", 0, 9, 0, 0, nullptr, nullptr);
    ASSERT_EQ(Load(g, u"0200000007000000"), 0u);
    VUInt32 state = 0, attribute = 0;
    g->GetGroupState(&state);
    g->GetGroupAttribute(&attribute);
    EXPECT_EQ(attribute, 2u);
    EXPECT_EQ(state, 7u);
    EXPECT_EQ(Load(g, u"03000000"), kVPropertyInvalidDataSize);
    EXPECT_EQ(DataOf(g), (std::vector<std::uint8_t>{3, 0, 0, 0}));
    g->GetGroupState(&state);
    EXPECT_EQ(state, 7u);

    auto* bare = new CVGroupProperty(nullptr, nullptr);
    EXPECT_EQ(DataOf(bare), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(FlagsOf(bare), 1u);
    VDataType type{};
    bare->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataGroup);
    bare->Release();
    g->Release();
}

// ---- the width rule ----

// Blocks of any length reach the typed getters through SetPropertyData;
// each reads only its own width and only the block's bytes.
TEST(PelorinWidthRule, TypedGettersStayInsideBlockAndOutput)
{
    const std::uint8_t block[] = {0x2A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
    struct Case {
        const char* kind;
        VDataType type;
        VUInt32 length;
        VUInt32 want;
    };
    const VUInt32 kLeft = 0xCDCDCDCD; // the output's value before the call
    const Case cases[] = {
        {"bool", kVDataBool, 0, 0xCD},
        {"bool", kVDataBool, 1, 0x2A},
        {"bool", kVDataBool, 3, 0x2A},
        {"long", kVDataUInt8, 0, 0},
        {"long", kVDataUInt8, 1, 0x2A},
        {"long", kVDataUInt8, 2, 0x2A},
        {"long", kVDataUInt8, 3, 0x2A},
        {"long", kVDataUInt8, 4, 0x2A},
        {"long", kVDataUInt8, 8, 0x2A},
        {"long", kVDataUInt16, 0, 0},
        {"long", kVDataUInt16, 1, 0x2A},
        {"long", kVDataUInt16, 2, 0x112A},
        {"long", kVDataUInt16, 3, 0x112A},
        {"long", kVDataUInt16, 4, 0x112A},
        {"long", kVDataUInt16, 8, 0x112A},
        {"long", kVDataUInt32, 0, kLeft},
        {"long", kVDataUInt32, 1, 42},
        {"long", kVDataUInt32, 2, 0x112A},
        {"long", kVDataUInt32, 3, 0x22112A},
        {"long", kVDataUInt32, 4, 0x3322112A},
        {"long", kVDataUInt32, 8, 0x3322112A},
        {"long", kVDataInt32, 0, 0},
        {"long", kVDataInt32, 1, 42},
        {"long", kVDataInt32, 2, 0x112A},
        {"long", kVDataInt32, 3, 0x22112A},
        {"long", kVDataInt32, 4, 0x3322112A},
        {"long", kVDataInt32, 8, 0x3322112A},
        {"button", kVDataUInt32, 0, kLeft},
        {"button", kVDataUInt32, 4, 0x3322112A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " type " + std::to_string(c.type) + " block " + std::to_string(c.length));
        // Each block is a heap copy of exactly its length, so the
        // sanitizer build sees any read past it.
        std::vector<std::uint8_t> bytes(block, block + c.length);
        const void* data = c.length ? bytes.data() : block;
        VUInt32 got = kLeft;
        if (std::string(c.kind) == "bool") {
            auto* p = new CVBoolProperty("B", "", 0, 1, 0, 0, nullptr, nullptr);
            ASSERT_EQ(p->SetPropertyData(data, c.length), 0u);
            unsigned char v = 0xCD;
            ASSERT_EQ(p->GetCurValue(&v), 0u);
            got = v;
            p->Release();
        } else if (std::string(c.kind) == "long") {
            auto* p = new CVLongProperty("L", "", 0, 1, c.type, 0, 0, 0, 0, nullptr, nullptr);
            ASSERT_EQ(p->SetPropertyData(data, c.length), 0u);
            ASSERT_EQ(p->GetCurValue(&got), 0u);
            p->Release();
        } else {
            // A button takes only 4-byte blocks, so it holds none or one.
            auto* p = new CVCmdButtonProperty("C", "", 0, 1, c.type, nullptr, nullptr);
            if (c.length) {
                ASSERT_EQ(p->SetPropertyData(data, c.length), 0u);
            }
            ASSERT_EQ(p->GetPropertyData(&got), 0u);
            p->Release();
        }
        EXPECT_EQ(got, c.want);
    }
}

// The group keeps its own copies whatever length reaches its data; a
// restore of a 4-byte text is refused after storing it.
TEST(PelorinWidthRule, GroupBlocksOfOtherLengths)
{
    const std::uint8_t twelve[12] = {9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0};
    for (VUInt32 length : {4u, 12u}) {
        auto* g = new CVGroupProperty("G", "", 0, 1, 3, 1, nullptr, nullptr);
        std::vector<std::uint8_t> bytes(twelve, twelve + length);
        ASSERT_EQ(g->SetPropertyData(bytes.data(), length), 0u);
        VUInt32 state = 0;
        g->GetGroupState(&state);
        EXPECT_EQ(state, 1u);
        EXPECT_EQ(SavedText(g).size(), length * 2);
        EXPECT_EQ(Load(g, u"03000000"), kVPropertyInvalidDataSize);
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the reference made with it outlives the face released
        g->GetGroupState(&state);
        EXPECT_EQ(state, 1u);
        g->Release();
    }
}

// An integer load of a number outside the signed range stores 0.
TEST(PelorinWidthRule, IntegerLoadOutsideSignedRangeStoresZero)
{
    auto* p = new CVLongProperty("L", "", 0, 1, kVDataUInt32, 0, 5, 0, 0, nullptr, nullptr);
    SetSize(p, 4);
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the reference made with it outlives the face released
    ASSERT_EQ(Load(p, u"4294967295"), 0u);
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the reference made with it outlives the face released
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    p->Release();
}

// ---- button ----

extern "C" VUInt32 ClickTwo(void* context)
{
    ++*static_cast<int*>(context);
    return 2;
}

struct StatusSeen {
    VUInt32 status = 0;
    void* context = nullptr;
    int calls = 0;
};

extern "C" void RecordStatus(enumButtonClickStatus status, void* context)
{
    auto* seen = static_cast<StatusSeen*>(context);
    seen->status = status;
    seen->context = context;
    ++seen->calls;
}

// The click procedure's result reaches the host's callback unchanged, with
// the host's context; a null callback still runs the procedure.
TEST(PelorinButton, ClickStatusPassesThrough)
{
    auto* b = new CVCmdButtonProperty("Test", "", 0, 1, kVDataUInt32, nullptr, nullptr);
    EXPECT_EQ(FlagsOf(b), 9u);
    EXPECT_EQ(b->ButtonClicked(RecordStatus, nullptr), kVInvalidArgumentPointerNULL);
    int clicks = 0;
    b->SetOnClickProc(ClickTwo, &clicks);
    StatusSeen seen;
    ASSERT_EQ(b->ButtonClicked(RecordStatus, &seen), 0u);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(seen.status, 2u);
    EXPECT_EQ(seen.context, &seen);
    ASSERT_EQ(b->ButtonClicked(nullptr, nullptr), 0u);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(seen.calls, 1);

    // A clone has the name and IDs but no caption and no click procedure.
    b->SetButtonCaption(u"Go");
    IVProperty* clone = nullptr;
    ASSERT_EQ(b->CloneProperty(&clone), 0u);
    auto* copy = static_cast<IVCmdButtonProperty*>(clone);
    EXPECT_EQ(copy->ButtonClicked(RecordStatus, &seen), kVInvalidArgumentPointerNULL);
    VUnicode text[8] = {};
    VUInt32 n = 8;
    ASSERT_EQ(copy->GetButtonCaption(text, &n), 0u);
    EXPECT_EQ(std::u16string(text), u"Test");
    VUInt32 id = 0;
    copy->GetPropertyID(&id);
    EXPECT_EQ(id, 1u);
    clone->Release();
    b->Release();
}

// Caption and description text: own texts, an empty caption, and the
// fall-backs to name and description.
TEST(PelorinButton, CaptionAndDescriptionText)
{
    auto* b = new CVCmdButtonProperty(u"Test", u"About", 0, 1, kVDataUInt32, nullptr, nullptr);
    VUnicode text[16];
    VUInt32 n = 0;
    b->SetButtonCaption(u"");
    std::fill(std::begin(text), std::end(text), u'x');
    n = 16;
    ASSERT_EQ(b->GetButtonCaption(text, &n), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(text[0], u'x');
    b->SetButtonCaption(u"Run");
    n = 0;
    b->GetButtonCaption(nullptr, &n);
    EXPECT_EQ(n, 3u);
    b->SetButtonCaption(nullptr);
    n = 0;
    b->GetButtonCaption(nullptr, &n);
    EXPECT_EQ(n, 4u);

    EXPECT_EQ(b->SetDescriptionText(static_cast<const VUnicode*>(nullptr)), kVInvalidArgumentPointerNULL);
    n = 0;
    b->GetDescriptionText(nullptr, &n);
    EXPECT_EQ(n, 5u);
    ASSERT_EQ(b->SetDescriptionText("Caf\xC3\xA9"), 0u);
    n = 16;
    ASSERT_EQ(b->GetDescriptionText(text, &n), 0u);
    EXPECT_EQ(std::u16string(text), u"Caf\u00E9");
    EXPECT_EQ(b->SetDescriptionText(static_cast<const char*>(nullptr)), 0u);
    n = 0;
    b->GetDescriptionText(nullptr, &n);
    EXPECT_EQ(n, 5u);
    b->Release();
}

// Only 4-byte values; no serializer face and nothing passed inside.
TEST(PelorinButton, ValueAndFaces)
{
    FixedMediator mediator(0);
    auto* b = new CVCmdButtonProperty("Test", "", 0, 1, kVDataUInt32, nullptr, nullptr);
    b->SetProperyMediator(&mediator);
    VUInt32 v = 77;
    ASSERT_EQ(b->GetPropertyData(&v), 0u);
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(b->GetPropertyData(static_cast<VUInt32*>(nullptr)), kVInvalidArgumentPointerNULL);
    const std::uint8_t three[] = {1, 2, 3};
    EXPECT_EQ(b->SetPropertyData(three, 3), kVInvalidArgument);
    ASSERT_EQ(b->SetPropertyData(VUInt32{0x01020304}), 0u);
    EXPECT_EQ(mediator.calls, 1);
    b->GetPropertyData(&v);
    EXPECT_EQ(v, 0x01020304u);
    for (const _VGUID* id : {&IID_IVPropertySerializer, &IID_IVPropertyAdvanced, &IID_IVBoolProperty}) {
        void* out = b;
        EXPECT_EQ(b->QueryInterface(*id, &out), kVNoInterface);
        EXPECT_EQ(out, nullptr);
    }
    _VGUID objectID{};
    EXPECT_EQ(b->GetObjectId(nullptr), 0u);
    EXPECT_EQ(b->GetObjectId(&objectID), 0u);
    EXPECT_FALSE(objectID == _VGUID{});
    b->Release();
}

} // namespace
