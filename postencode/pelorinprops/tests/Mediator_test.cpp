// The mediator: registration, handles, and the validation, veto and
// commit passes over plug-in-style callbacks.
#include <string>

#include <gtest/gtest.h>

#include "TestDoubles.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

// What the callbacks of one scenario do and saw.
struct Script {
    std::string log;
    VResult firstValidation = 0;    // the first dependency's answer in status 2
    unsigned char notifyAnswer = 1; // the notification's answer in phase 0
    int mediatorCallsInCallback = 0;
};

std::string Value(IVProperty* p)
{
    if (!p)
        return "null";
    IVBoolProperty* b = nullptr;
    if (p->QueryInterface(IID_IVBoolProperty, reinterpret_cast<void**>(&b)) != 0)
        return "?";
    unsigned char v = 0xEE;
    b->GetCurValue(&v);
    b->Release();
    return std::to_string(v);
}

extern "C" VUInt32 FirstDependency(IVProperty* before, IVProperty* after, CModifiedPropIterator* modified,
                                   void* context, enumPropChangeStatus status)
{
    auto* s = static_cast<Script*>(context);
    s->log +=
        "d1:" + std::to_string(status) + "(" + Value(before) + ">" + Value(after) + (modified ? ",list" : "") + ") ";
    if (status == kVPropChangeValidate && modified)
        modified->AddToList(after, nullptr, 77);
    return status == kVPropChangeValidate ? s->firstValidation : 0;
}

extern "C" VUInt32 SecondDependency(IVProperty*, IVProperty*, CModifiedPropIterator* modified, void* context,
                                    enumPropChangeStatus status)
{
    auto* s = static_cast<Script*>(context);
    s->log += "d2:" + std::to_string(status) + (modified ? "(list)" : "") + " ";
    return 0;
}

extern "C" unsigned char Notify(IVProperty* before, IVProperty* after, CModifiedPropIterator* modified, void* context,
                                VUInt32 phase)
{
    auto* s = static_cast<Script*>(context);
    s->log += "n:" + std::to_string(phase);
    if (!before && !after)
        s->log += "(null)";
    // The notification reads what the dependencies recorded.
    IVProperty* first = nullptr;
    VUInt32 value = 0;
    if (modified && modified->GetFirstModifiedProperty(&first, nullptr, &value) == 0) {
        s->log += "[" + std::to_string(value) + "]";
        first->Release();
    }
    s->log += " ";
    return phase == 0 ? s->notifyAnswer : 1;
}

struct Scenario {
    const char* name;
    bool registered;
    VResult firstValidation;
    bool withNotify;
    unsigned char notifyAnswer;
    unsigned char notifierEnabled;
    VResult verdict;
    unsigned char valueAfter;
    const char* log;
};

// One change of a Boolean from 0 to 1 per row.
TEST(PelorinMediator, ChangeScenarios)
{
    const Scenario scenarios[] = {
        {"accepted", true, 0, true, 1, 1, 0, 1, "d1:2(0>1,list) d2:2(list) n:0[77] d1:0(0>1) d2:0 n:1(null)[77] "},
        {"not registered", false, 0, true, 1, 1, kVPropertyNotRegistered, 0, ""},
        {"validation veto stops the second dependency and the notification", true, kVPropertyDataInvalid, true, 1, 1,
         kVPropertyDataInvalid, 0, "d1:2(0>1,list) "},
        {"notification veto", true, 0, true, 0, 1, kVPropertyChangeVeto, 0,
         "d1:2(0>1,list) d2:2(list) n:0[77] d1:1(0>1) d2:1 n:1(null)[77] "},
        {"notifications disabled", true, 0, true, 0, 0, 0, 1, "d1:2(0>1,list) d2:2(list) d1:0(0>1) d2:0 "},
        {"no notification callback", true, 0, false, 0, 1, 0, 1, "d1:2(0>1,list) d2:2(list) d1:0(0>1) d2:0 "},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        Script script;
        script.firstValidation = s.firstValidation;
        script.notifyAnswer = s.notifyAnswer;
        auto* mediator = new CVPropertyMediator(nullptr);
        // Attached after construction: a constructor's first store would be
        // refused for an unregistered property.
        auto* p = new CVBoolProperty("On", "", 0, 5, 0, 0, nullptr, nullptr);
        p->SetProperyMediator(mediator);
        VUInt32 handle = 0;
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): leaks only once this assertion has failed the test
        ASSERT_EQ(mediator->RegisterDependency(5, FirstDependency, &script, &handle), 0u);
        ASSERT_EQ(mediator->RegisterDependency(5, SecondDependency, &script, &handle), 0u);
        ASSERT_EQ(mediator->RegisterDependency(6, SecondDependency, &script, &handle), 0u);
        if (s.withNotify)
            mediator->RegisterDependencyNotifyCallback(Notify, &script);
        mediator->SetEnableNotifierFlag(s.notifierEnabled);
        if (s.registered) {
            ASSERT_EQ(mediator->RegisterProperty(p), 0u);
        }

        EXPECT_EQ(p->SetCurValue(1), s.verdict);
        unsigned char value = 0xEE;
        p->GetCurValue(&value);
        EXPECT_EQ(value, s.valueAfter);
        EXPECT_EQ(script.log, s.log);

        if (s.registered) {
            EXPECT_EQ(mediator->UnRegisterProperty(p), 0u);
        }
        p->Release();
        mediator->Release();
    }
}

// Two properties with different IDs cannot be one change.
TEST(PelorinMediator, DifferentPropertyIDs)
{
    auto* mediator = new CVPropertyMediator(nullptr);
    auto* a = new CVBoolProperty("A", "", 0, 1, 0, 0, nullptr, nullptr);
    auto* b = new CVBoolProperty("B", "", 0, 2, 0, 0, nullptr, nullptr);
    mediator->RegisterProperty(a);
    EXPECT_EQ(mediator->PropertyChanged(a, b), kVPropertyIDNotMatch);
    EXPECT_EQ(mediator->PropertyChanged(nullptr, b), kVInvalidArgumentPointerNULL);
    mediator->UnRegisterProperty(a);
    a->Release();
    b->Release();
    mediator->Release();
}

// Handles count from 1; a handle goes once.
TEST(PelorinMediator, HandlesAndUnregistering)
{
    Script script;
    auto* mediator = new CVPropertyMediator(nullptr);
    VUInt32 h1 = 0, h2 = 0;
    ASSERT_EQ(mediator->RegisterDependency(5, FirstDependency, &script, &h1), 0u);
    ASSERT_EQ(mediator->RegisterDependency(5, SecondDependency, &script, &h2), 0u);
    EXPECT_EQ(h1, 1u);
    EXPECT_EQ(h2, 2u);
    EXPECT_EQ(mediator->UnRegisterDependency(1), 0u);
    EXPECT_EQ(mediator->UnRegisterDependency(1), kVPropertyNotFound);
    EXPECT_EQ(mediator->RegisterDependency(5, nullptr, &script, &h1), kVInvalidArgumentPointerNULL);
    EXPECT_EQ(mediator->RegisterDependency(5, FirstDependency, &script, nullptr), kVInvalidArgumentPointerNULL);
    VUInt32 h3 = 0;
    mediator->RegisterDependency(5, FirstDependency, &script, &h3);
    EXPECT_EQ(h3, 3u);

    // Only the remaining dependencies run.
    auto* p = new CVBoolProperty("On", "", 0, 5, 0, 0, nullptr, nullptr);
    p->SetProperyMediator(mediator);
    mediator->RegisterProperty(p);
    p->SetCurValue(1);
    EXPECT_EQ(script.log, "d2:2(list) d1:2(0>1,list) d2:0 d1:0(0>1) ");
    mediator->UnRegisterProperty(p);
    p->Release();
    mediator->Release();
}

// A property counts as registered by object ID and property ID, so the
// same property and a clone of it are duplicates.
TEST(PelorinMediator, DuplicateRegistration)
{
    auto* mediator = new CVPropertyMediator(nullptr);
    auto* p = new CVLongProperty("N", "", 0, 3, kVDataUInt32, 0, 1, 0, 0, nullptr, nullptr);
    IVProperty* clone = nullptr;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): leaks only once this assertion has failed the test
    ASSERT_EQ(p->CloneProperty(&clone), 0u);
    EXPECT_EQ(mediator->RegisterProperty(p), 0u);
    EXPECT_EQ(mediator->RegisterProperty(p), kVPropertyAlreadyRegistered);
    EXPECT_EQ(mediator->RegisterProperty(clone), kVPropertyAlreadyRegistered);
    EXPECT_EQ(mediator->RegisterProperty(nullptr), kVInvalidArgumentPointerNULL);
    // The same object ID under another property ID is another entry.
    IVPropertySerializer* s = nullptr;
    clone->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s));
    s->SetPropertyID(4);
    s->Release();
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the reference made with it outlives the face released
    EXPECT_EQ(mediator->RegisterProperty(clone), 0u);
    EXPECT_EQ(mediator->UnRegisterProperty(clone), 0u);
    EXPECT_EQ(mediator->UnRegisterProperty(clone), kVPropertyNotRegistered);
    EXPECT_EQ(mediator->UnRegisterProperty(p), 0u);
    clone->Release();
    p->Release();
    mediator->Release();
}

// A constructor tells its mediator of the first value; a property not yet
// registered is refused, so the first value is undone.
TEST(PelorinMediator, FirstValueOfAnUnregisteredPropertyIsUndone)
{
    auto* mediator = new CVPropertyMediator(nullptr);
    auto* p = new CVLongProperty("N", "", 0, 3, kVDataUInt32, 7, 5, 0, 0, nullptr, mediator);
    EXPECT_TRUE(DataOf(p).empty());
    ASSERT_EQ(mediator->RegisterProperty(p), 0u);
    EXPECT_EQ(p->SetCurValue(5), 0u);
    VUInt32 v = 0;
    p->GetCurValue(&v);
    EXPECT_EQ(v, 5u);
    mediator->UnRegisterProperty(p);
    p->Release();
    mediator->Release();
}

TEST(PelorinMediator, AnswersOnlyItsOwnInterface)
{
    auto* mediator = new CVPropertyMediator(nullptr);
    void* out = mediator;
    EXPECT_EQ(mediator->QueryInterface(IID_IVUnknown, &out), kVNoInterface);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(mediator->QueryInterface(IID_IVPropertyMediator, &out), 0u);
    EXPECT_EQ(out, static_cast<IVPropertyMediator*>(mediator));
    EXPECT_EQ(mediator->Release(), 1u);
    unsigned char flag = 0;
    mediator->GetEnableNotifierFlag(&flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(mediator->GetEnableNotifierFlag(nullptr), kVInvalidArgument);
    mediator->Release();
}

} // namespace
