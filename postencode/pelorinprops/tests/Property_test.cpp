// The base property: its state, stores, copies, faces and saved text.
#include <gtest/gtest.h>

#include "TestDoubles.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

// A new property: empty texts and data, type 0, flags 1, a fresh object ID;
// its saved text answers 0 without touching the length.
TEST(PelorinProperty, NewPropertyState)
{
    auto* p = new CVProperty();
    VUInt32 n = 77;
    p->GetPropertyName(nullptr, &n);
    EXPECT_EQ(n, 0u);
    p->GetPropertyDescription(nullptr, &n);
    EXPECT_EQ(n, 0u);
    p->GetPropertyData(nullptr, &n);
    EXPECT_EQ(n, 0u);
    VDataType type = kVDataGroup;
    p->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataBool);
    EXPECT_EQ(FlagsOf(p), 1u);
    _VGUID id{};
    p->GetObjectId(&id);
    EXPECT_FALSE(id == _VGUID{});
    EXPECT_EQ(p->GetPropertyFlags(nullptr), kVInvalidArgumentPointerNULL);

    n = 77;
    EXPECT_EQ(p->GetPropertyDataToSave(nullptr, &n), 0u);
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(p->GetPropertyDataToSave(nullptr, nullptr), kVInvalidArgumentPointerNULL);
    p->Release();
}

// Storing sets the modified bit, length 0 empties the value, Reset brings
// the default back and clears the bit.
TEST(PelorinProperty, StoreEmptyAndReset)
{
    auto* p = new CVProperty();
    const std::uint8_t def[] = {5, 6};
    p->SetPropertyDefaultData(def, 2);
    EXPECT_EQ(FlagsOf(p), 1u);
    const std::uint8_t value[] = {1};
    ASSERT_EQ(p->SetPropertyData(value, 1), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(FlagsOf(p), 9u);
    p->SetPropertyFlag(1);
    ASSERT_EQ(p->SetPropertyData(value, 0), 0u);
    EXPECT_TRUE(DataOf(p).empty());
    EXPECT_EQ(FlagsOf(p), 9u);
    ASSERT_EQ(p->Reset(), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{5, 6}));
    EXPECT_EQ(FlagsOf(p), 1u);
    p->Release();
}

// A clone has the source's object ID, texts, IDs, type, flags and data,
// a new advanced object carrying the attribute, and no mediator.
TEST(PelorinProperty, CloneCopiesEverythingButTheMediator)
{
    FixedMediator mediator(0);
    CountingServices services;
    auto* p = new CVProperty(&services, &mediator);
    p->SetPropertyName(u"Name");
    p->SetPropertyDesc(u"Desc");
    p->SetPropertyID(7);
    p->SetPropertyDataType(kVDataUInt32);
    const std::uint8_t data[] = {1, 2, 3, 4};
    p->SetDirectData(data, 4);
    p->SetPropertyDefaultData(data, 2);
    IVPropertyAdvanced* advanced = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IVPropertyAdvanced, reinterpret_cast<void**>(&advanced)), 0u);
    advanced->SetAttribute(0x18);

    IVProperty* copy = nullptr;
    ASSERT_EQ(p->CloneProperty(&copy), 0u);
    _VGUID a{}, b{};
    p->GetObjectId(&a);
    copy->GetObjectId(&b);
    EXPECT_TRUE(a == b);
    VUInt32 id = 0, n = 0;
    copy->GetPropertyID(&id);
    EXPECT_EQ(id, 7u);
    VUnicode text[8] = {};
    copy->GetPropertyName(text, &n);
    EXPECT_EQ(std::u16string(text), u"Name");
    copy->GetPropertyDescription(text, &n);
    EXPECT_EQ(std::u16string(text), u"Desc");
    VDataType type{};
    copy->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataUInt32);
    EXPECT_EQ(FlagsOf(copy), FlagsOf(p));
    EXPECT_EQ(DataOf(copy), DataOf(p));
    std::uint8_t copied[2] = {};
    copy->GetPropertyDefaultData(copied, &n);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(copied[1], 2);

    IVPropertyAdvanced* copyAdvanced = nullptr;
    ASSERT_EQ(copy->QueryInterface(IID_IVPropertyAdvanced, reinterpret_cast<void**>(&copyAdvanced)), 0u);
    EXPECT_NE(copyAdvanced, advanced);
    VUInt32 attribute = 0;
    copyAdvanced->GetAttribute(&attribute);
    EXPECT_EQ(attribute, 0x18u);
    copyAdvanced->SetAttribute(0x1);
    advanced->GetAttribute(&attribute);
    EXPECT_EQ(attribute, 0x18u);

    // Changing the copy tells nobody.
    ASSERT_EQ(copy->SetPropertyData(data, 1), 0u);
    EXPECT_EQ(mediator.calls, 0);

    copyAdvanced->Release();
    advanced->Release();
    copy->Release();
    p->Release();
    EXPECT_EQ(mediator.refs, 1u);
    EXPECT_EQ(services.refs, 1u);
}

// A mediator's veto puts the old bytes back and is the result; the
// mediator sees the old value in `before` and the new one in `after`.
TEST(PelorinProperty, MediatorVerdictAndRollback)
{
    struct Case {
        VResult verdict;
        std::vector<std::uint8_t> after;
    };
    const Case cases[] = {
        {0, {7, 7}},
        {kVPropertyChangeVeto, {1}},
        {kVPropertyNotRegistered, {1}},
    };
    for (const Case& c : cases) {
        FixedMediator mediator(c.verdict);
        auto* p = new CVProperty(nullptr, &mediator);
        const std::uint8_t old[] = {1};
        p->SetDirectData(old, 1);
        const std::uint8_t fresh[] = {7, 7};
        EXPECT_EQ(p->SetPropertyData(fresh, 2), c.verdict);
        EXPECT_EQ(mediator.calls, 1);
        EXPECT_EQ(mediator.beforeBytes, (std::vector<std::uint8_t>{1}));
        EXPECT_EQ(mediator.afterBytes, (std::vector<std::uint8_t>{7, 7}));
        EXPECT_EQ(DataOf(p), c.after) << std::hex << c.verdict;
        // Direct stores never ask.
        p->SetDirectData(fresh, 1);
        EXPECT_EQ(mediator.calls, 1);
        p->Release();
    }
}

// A null mediator keeps the earlier one; a new one replaces it.
TEST(PelorinProperty, MediatorCannotBeDetached)
{
    FixedMediator first(kVPropertyChangeVeto), second(0);
    auto* p = new CVProperty(nullptr, &first);
    EXPECT_EQ(p->SetProperyMediator(nullptr), 0u);
    const std::uint8_t b[] = {1};
    EXPECT_EQ(p->SetPropertyData(b, 1), kVPropertyChangeVeto);
    EXPECT_EQ(p->SetProperyMediator(&second), 0u);
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(p->SetPropertyData(b, 1), 0u);
    EXPECT_EQ(second.calls, 1);
    p->Release();
    EXPECT_EQ(second.refs, 1u);
}

TEST(PelorinProperty, CapabilitiesAndFaces)
{
    auto* p = new CVProperty();
    VUInt32 length = 0, value = 0xFF;
    EXPECT_EQ(p->GetCapabilities(1, nullptr, &value, &length), 0u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(value, 0u);
    length = 9;
    EXPECT_EQ(p->GetCapabilities(2, nullptr, &value, &length), 2u);
    EXPECT_EQ(length, 9u);

    p->SetPropertyID(42);
    IVPropertySerializer* s = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s)), 0u);
    VUInt32 id = 0;
    s->GetPropertyID(&id);
    EXPECT_EQ(id, 42u);
    void* a1 = nullptr;
    void* a2 = nullptr;
    p->QueryInterface(IID_IVPropertyAdvanced, &a1);
    p->QueryInterface(IID_IVPropertyAdvanced, &a2);
    EXPECT_EQ(a1, a2);
    void* none = &id;
    EXPECT_EQ(p->QueryInterface(IID_IVBoolProperty, &none), kVNoInterface);
    EXPECT_EQ(none, nullptr);
    static_cast<IVPropertyAdvanced*>(a1)->Release();
    static_cast<IVPropertyAdvanced*>(a2)->Release();
    s->Release();
    p->Release();
}

// The null-text codes differ by setter; a text that is not UTF-8 leaves
// the property without one.
TEST(PelorinProperty, TextSetters)
{
    auto* p = new CVProperty();
    EXPECT_EQ(p->SetPropertyName(static_cast<const char*>(nullptr)), kVInvalidArgument);
    EXPECT_EQ(p->SetPropertyName(static_cast<const VUnicode*>(nullptr)), kVInvalidArgument);
    EXPECT_EQ(p->SetPropertyDesc(static_cast<const char*>(nullptr)), kVInvalidArgumentPointerNULL);
    EXPECT_EQ(p->SetPropertyDesc(static_cast<const VUnicode*>(nullptr)), kVInvalidArgumentPointerNULL);
    ASSERT_EQ(p->SetPropertyName("Gr\xC3\xB6\xC3\x9F"
                                 "e"),
              0u);
    EXPECT_EQ(std::u16string(p->GetPropertyName()), u"Gr\u00F6\u00DFe");
    EXPECT_EQ(p->SetPropertyName("bad \xC3"), kVInvalidArgument);
    EXPECT_EQ(p->GetPropertyName(), nullptr);
    ASSERT_EQ(p->SetPropertyDesc("About"), 0u);
    EXPECT_EQ(std::u16string(p->GetPropertyDesc()), u"About");
    p->Release();
}

// The base saved text is the hexadecimal form of the data; loading it
// stores through the mediator; a malformed text stores nothing.
TEST(PelorinProperty, BaseSavedText)
{
    FixedMediator mediator(0);
    auto* p = new CVProperty(nullptr, &mediator);
    const std::uint8_t data[] = {0x03, 0x00, 0xAB};
    p->SetDirectData(data, 3);
    EXPECT_EQ(SavedText(static_cast<IVProperty*>(p)), u"0300AB");

    VUnicode text[] = u"0102";
    ASSERT_EQ(p->LoadDirectDataFromPreset(text, 0), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(mediator.calls, 1);
    VUnicode bad[] = u"012";
    EXPECT_EQ(p->LoadDirectDataFromPreset(bad, 3), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(mediator.calls, 1);
    EXPECT_EQ(p->LoadDirectDataFromPreset(nullptr, 0), kVInvalidArgument);
    p->Release();
}

// SetDataSize records the length; beyond the block it grows it with
// zeros, so no later read passes the block's end.
TEST(PelorinProperty, SetDataSizeKeepsReadsInsideTheBlock)
{
    auto* p = new CVProperty();
    const std::uint8_t data[] = {1, 2, 3};
    p->SetDirectData(data, 3);
    ASSERT_EQ(p->SetDataSize(6), 0u);
    VUInt32 n = 0;
    p->GetDataSize(&n);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(SavedText(static_cast<IVProperty*>(p)), u"010203000000");
    ASSERT_EQ(p->SetDataSize(2), 0u);
    EXPECT_EQ(DataOf(p), (std::vector<std::uint8_t>{1, 2}));
    ASSERT_EQ(p->SetDataSize(0), 0u);
    EXPECT_TRUE(DataOf(p).empty());
    p->Release();
}

// The window-string callback gets the very text pointer and its context.
TEST(PelorinProperty, AdvancedWindowString)
{
    auto* p = new CVProperty();
    IVPropertyAdvanced* advanced = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IVPropertyAdvanced, reinterpret_cast<void**>(&advanced)), 0u);
    VUInt32 attribute = 9;
    advanced->GetAttribute(&attribute);
    EXPECT_EQ(attribute, 0u);
    const VUnicode* text = u"window";
    EXPECT_EQ(advanced->SetWindowString(text), 0u);
    EXPECT_EQ(advanced->SetWindowString(nullptr), kVInvalidArgumentPointerNULL);

    struct Seen {
        const VUnicode* text = nullptr;
        void* context = nullptr;
    } seen;
    static Seen* sSeen;
    sSeen = &seen;
    auto callback = [](const VUnicode* t, void* c) -> VUInt32 {
        sSeen->text = t;
        sSeen->context = c;
        return 5;
    };
    int context = 0;
    static_cast<CVPropertyAdvanced*>(advanced)->SetWindowStringChangeCallback(callback, &context);
    EXPECT_EQ(advanced->SetWindowString(text), 0u);
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.context, &context);
    void* none = &context;
    EXPECT_EQ(advanced->QueryInterface(IID_IVProperty, &none), kVNoInterface);
    EXPECT_EQ(none, nullptr);
    advanced->Release();
    p->Release();
    sSeen = nullptr; // the record dies with this test
}

// The module asks for the memory service once and hands it back.
TEST(PelorinModule, MemoryServiceOnce)
{
    CountingServices services;
    EXPECT_EQ(InitializeQVTProperties(nullptr), 0u);
    ASSERT_EQ(InitializeQVTProperties(&services), 0u);
    EXPECT_EQ(InitializeQVTProperties(&services), 0u);
    EXPECT_EQ(services.acquired, std::vector<std::string>{"Pelq Memory Service/0"});
    EXPECT_EQ(TerminateQVTProperties(&services), 0u);
    EXPECT_EQ(services.released, std::vector<std::string>{"Pelq Memory Service"});
    EXPECT_EQ(TerminateQVTProperties(&services), 0u);
    EXPECT_EQ(services.released.size(), 1u);

    // A failed start keeps nothing, so the next start asks again.
    CountingServices refusing;
    refusing.acquireResult = 0xC0090001;
    EXPECT_EQ(InitializeQVTProperties(&refusing), 0xC0090001u);
    EXPECT_EQ(InitializeQVTProperties(&refusing), 0xC0090001u);
    EXPECT_EQ(refusing.acquired.size(), 2u);
}

} // namespace
