// The effect reference's validity test and accessors, and the host
// callbacks' answers to bad arguments.
#include <cstring>

#include "effecthost/KFInData.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "tests/TestSupport.h"

namespace {

using Zq::KFEffectReference;

struct Forged {
    uint32_t words[64];
};

// Null, a foreign record and a record with a damaged marker are refused.
TEST(EffectReference, ValidationNeedsBothMarkers)
{
    KFEffectReference ref;
    EXPECT_TRUE(KFEffectReference::ValidateEffectReference(&ref));
    EXPECT_FALSE(KFEffectReference::ValidateEffectReference(nullptr));
    Forged forged{};
    EXPECT_FALSE(KFEffectReference::ValidateEffectReference(&forged));

    alignas(KFEffectReference) unsigned char bytes[sizeof(KFEffectReference)];
    auto* copy = new (bytes) KFEffectReference(ref);
    ASSERT_TRUE(KFEffectReference::ValidateEffectReference(copy));
    // Damage each marker in turn: the first and the last of the record's
    // 32-bit words that hold a marker value.
    uint32_t* words = reinterpret_cast<uint32_t*>(bytes);
    size_t head = 0, tail = 0;
    for (size_t i = 0; i < sizeof(bytes) / 4; ++i) {
        if (words[i] == KFEffectReference::kMarkerHead && !head)
            head = i;
        if (words[i] == KFEffectReference::kMarkerTail)
            tail = i;
    }
    ASSERT_NE(head, 0u);
    ASSERT_NE(tail, 0u);
    for (size_t at : {head, tail}) {
        uint32_t saved = words[at];
        words[at] ^= 1;
        EXPECT_FALSE(KFEffectReference::ValidateEffectReference(copy));
        words[at] = saved;
    }
    copy->~KFEffectReference();
}

// Parameter entries outside the component list are empty; the layer time
// is the time itself without a mapping or a known offset.
TEST(EffectReference, ParamEntriesAndLayerTime)
{
    KFEffectReference ref;
    ref.SetComponentParams({BE::IComponentParamRef(), BE::IComponentParamRef()});
    EXPECT_EQ(ref.GetUpdateRecords()->size(), 2u);
    EXPECT_FALSE(ref.GetParamEntry(-1));
    EXPECT_FALSE(ref.GetParamEntry(2));
    const auto t = qelmediatypes::TickTime::TicksToTime(12345);
    EXPECT_EQ(ref.MapLayerTime(t), t);
    ref.SetTimeOffset(qelmediatypes::TickTime::TicksToTime(5));
    ref.SetNoTimeMapping(true);
    EXPECT_EQ(ref.MapLayerTime(t), t);
    EXPECT_TRUE(ref.GetAndClearUIChanged() == false);
    ref.SetUIChanged();
    EXPECT_TRUE(ref.GetAndClearUIChanged());
    EXPECT_FALSE(ref.GetAndClearUIChanged());
}

// Bad arguments answer 516 and write nothing; an index outside the list
// answers 513; without a list a checkout succeeds and leaves `out` alone.
TEST(HostCallbacks, BadArgumentsAndIndexes)
{
    KFEffectReference ref;
    PF_ProgPtr good = ref.AsProgPtr();
    Forged forged{};
    PF_ProgPtr bad = reinterpret_cast<PF_ProgPtr>(&forged);
    alignas(8) unsigned char def[256];
    auto* out = reinterpret_cast<PF_ParamDef*>(def);
    auto untouched = [&] {
        for (unsigned char b : def)
            if (b != 0xAB)
                return false;
        return true;
    };

    struct Case {
        const char* name;
        PF_ProgPtr ref;
        int32_t index, step;
        uint32_t scale;
        bool nullOut;
        PF_Err expected;
    };
    const Case checkouts[] = {
        {"time_scale 0", good, 0, 1, 0, false, PF_Err_BAD_CALLBACK_PARAM},
        {"time_step 0", good, 0, 0, 30, false, PF_Err_BAD_CALLBACK_PARAM},
        {"null out", good, 0, 1, 30, true, PF_Err_BAD_CALLBACK_PARAM},
        {"null reference", nullptr, 0, 1, 30, false, PF_Err_BAD_CALLBACK_PARAM},
        {"foreign reference", bad, 0, 1, 30, false, PF_Err_BAD_CALLBACK_PARAM},
        {"no list", good, 5, 1, 30, false, PF_Err_NONE},
    };
    for (const Case& c : checkouts) {
        SCOPED_TRACE(c.name);
        std::memset(def, 0xAB, sizeof(def));
        EXPECT_EQ(Zq::CheckoutParamCallback(c.ref, c.index, 0, c.step, c.scale, c.nullOut ? nullptr : out),
                  c.expected);
        EXPECT_TRUE(untouched());
    }

    ref.SetParamList(std::make_shared<Zq::KFParameterList>());
    const int32_t count = ref.GetParamList()->GetCount();
    for (int32_t index : {count, -1}) {
        std::memset(def, 0xAB, sizeof(def));
        EXPECT_EQ(Zq::CheckoutParamCallback(good, index, 0, 1, 30, out), PF_Err_INVALID_INDEX) << index;
        EXPECT_TRUE(untouched());
    }

    EXPECT_EQ(Zq::AddParamCallback(good, -1, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    for (PF_ProgPtr r : {PF_ProgPtr(nullptr), bad}) {
        EXPECT_EQ(Zq::AddParamCallback(r, -1, out), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(Zq::CheckinParamCallback(r, out), PF_Err_BAD_CALLBACK_PARAM);
        PF_CustomUIInfo info{};
        EXPECT_EQ(Zq::RegisterUICallback(r, &info), PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_EQ(Zq::CheckinParamCallback(good, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Zq::RegisterUICallback(good, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

PF_Err NullEntry(int32_t, PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*)
{
    return 0;
}

// The custom-UI callback reaches the reference's module.
TEST(HostCallbacks, RegisterUIReachesTheModule)
{
    auto factory = Zq::KFVideoFilterFactory::Shared::Get();
    factory->AddHostModule(&NullEntry, u"UI", QDR::ImmutableString("KF.UI"), u"T");
    auto module = factory->GetAllModules().back();
    KFEffectReference ref;
    ref.SetModuleID(module->GetModuleID());
    EXPECT_FALSE(module->HasCompositionUI());
    PF_CustomUIInfo info{};
    info.events = 1;
    info.reserved = 77;
    EXPECT_EQ(Zq::RegisterUICallback(ref.AsProgPtr(), &info), PF_Err_NONE);
    EXPECT_TRUE(module->HasCompositionUI());
    EXPECT_EQ(module->GetCustomUI().reserved, 77);
}

} // namespace
