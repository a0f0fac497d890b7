// The effect reference's validity test and accessors, and the host
// callbacks' answers to bad arguments.
#include <climits>
#include <cmath>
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
        // INT32_MAX seconds pass the time range.
        {"time past the range", good, 0, 1, 1, false, PF_Err_BAD_CALLBACK_PARAM},
    };
    for (const Case& c : checkouts) {
        SCOPED_TRACE(c.name);
        std::memset(def, 0xAB, sizeof(def));
        const int32_t time = c.scale == 1 ? INT32_MAX : 0;
        EXPECT_EQ(Zq::CheckoutParamCallback(c.ref, c.index, time, c.step, c.scale, c.nullOut ? nullptr : out),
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

PF_Err NullEntry(int32_t, PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*) { return 0; }

// The custom-UI callback reaches the reference's module.
TEST(HostCallbacks, RegisterUIReachesTheModule)
{
    auto factory = Zq::KFVideoFilterFactory::GetShared();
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

namespace {

using Zq::KFRect;

// Fitting a clip into the sequence frame: the smaller of the two scales,
// never below one pixel; an unfitted clip keeps its bounds.
TEST(EffectGeometry, LayerRectFitting)
{
    struct Case {
        KFRect bounds;
        bool fitted;
        double clipPar;
        KFRect sequence;
        KFRect expected;
    };
    const Case cases[] = {
        {{10, 20, 730, 500}, true, 0.9, {0, 0, 1920, 1080}, {10, 20, 1630, 1100}},
        {{10, 20, 730, 500}, false, 0.9, {0, 0, 1920, 1080}, {10, 20, 730, 500}},
        {{0, 0, 1, 100000}, true, 1.0, {0, 0, 100, 100}, {0, 0, 1, 100}},
        {{0, 0, 720, 480}, true, 1.0, {0, 0, 0, 1080}, {0, 0, 720, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KFEffectReference::FitLayerRect(c.bounds, c.fitted, c.clipPar, c.sequence, 1.0), c.expected);
}

TEST(EffectGeometry, MotionValuesAreNormalised)
{
    Zq::KFMotionTransform mt;
    for (auto [in, out] : {std::pair{-90.0, 270.0f}, {450.0, 90.0f}, {30.0, 30.0f}}) {
        mt.SetRotation(in);
        EXPECT_FLOAT_EQ(mt.rotation, out) << in;
    }
    for (auto [in, out] : {std::pair{1.5, 1.0f}, {-0.5, 0.0f}, {0.25, 0.25f}}) {
        mt.SetSeventh(in);
        EXPECT_FLOAT_EQ(mt.seventh, out) << in;
    }
}

Zq::KFLayerGeometry ClipGeometry()
{
    Zq::KFLayerGeometry g;
    g.layer = {0, 0, 720, 480};
    g.sequence = {0, 0, 1920, 1080};
    g.clipPixelAspect = 0.9;
    g.effectPixelAspect = 1.0;
    return g;
}

// Without correction the scale step takes the clip's ratio and the layer's
// own width; with it the width is corrected and the step is the effect's.
TEST(EffectGeometry, PixelAspectCorrectionOfTheLayerMatrix)
{
    const auto g = ClipGeometry();
    Zq::KFMatrix plain, corrected;
    Zq::BuildLayerToCompMatrix(plain, false, g);
    Zq::BuildLayerToCompMatrix(corrected, true, g);
    double x = 720, y = 0;
    Zq::TransformPointViaFixed(plain, x, y);
    EXPECT_NEAR(x, (720 - 360) * 0.9 + 960, 1e-3);
    EXPECT_NEAR(y, -240 + 540, 1e-3);
    x = 720, y = 0;
    Zq::TransformPointViaFixed(corrected, x, y);
    EXPECT_NEAR(x, (720 - 324) + 960, 1e-3);
}

// Layer -> composition -> layer returns the point within a few 1/65536
// steps, rotation and scale included.
TEST(EffectGeometry, MatricesInvertEachOther)
{
    auto g = ClipGeometry();
    g.motion.anchorX = 0.25;
    g.motion.positionY = 0.3;
    g.motion.scaleX = 1.5;
    g.motion.scaleY = 0.8;
    g.motion.SetRotation(30);
    constexpr double kTolerance = 8.0 / 65536.0;
    for (bool correct : {false, true}) {
        Zq::KFMatrix there, back;
        Zq::BuildLayerToCompMatrix(there, correct, g);
        Zq::BuildCompToLayerMatrix(back, correct, g);
        for (auto [px, py] : {std::pair{0.0, 0.0}, {100.5, 37.25}, {719.0, 479.0}}) {
            double x = px, y = py;
            Zq::TransformPointViaFixed(there, x, y);
            Zq::TransformPointViaFixed(back, x, y);
            EXPECT_NEAR(x, px, kTolerance * (1 + std::abs(px)));
            EXPECT_NEAR(y, py, kTolerance * (1 + std::abs(py)));
        }
    }
}

// The six coordinate callbacks: 516 and nothing changed for a bad
// reference; the transform flag is set also at the identity; layer ->
// composition -> layer and source -> frame -> source come back.
TEST(EffectGeometry, CoordinateCallbacks)
{
    Forged forged{};
    PF_ProgPtr bad = reinterpret_cast<PF_ProgPtr>(&forged);
    PF_Point p{65536 * 3, 65536 * 4};
    double matrix[3][3] = {};
    int32_t exists = 0;
    EXPECT_EQ(Zq::LayerToCompFixed(bad, 0, 0, 0, &p), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Zq::CompToLayerFixed(nullptr, 0, 0, 0, &p), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Zq::SourceToFrameFixed(bad, 0, &p), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Zq::FrameToSourceFixed(bad, 0, &p), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Zq::GetCompToLayerTransform(bad, 0, 0, 0, &exists, matrix), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Zq::GetLayerToCompTransform(bad, 0, 0, 0, matrix), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(p.h, 65536 * 3);
    EXPECT_EQ(exists, 0);

    KFEffectReference ref;
    EXPECT_EQ(Zq::GetCompToLayerTransform(ref.AsProgPtr(), 0, 0, 0, &exists, matrix), PF_Err_NONE);
    EXPECT_EQ(exists, 1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(matrix[i][j], i == j ? 1.0 : 0.0);

    ref.SetSequenceRect({0, 0, 1920, 1080});
    ref.SetRenderRect({10, 20, 970, 560});
    const PF_Point start{65536 * 100 + 12345, 65536 * 50 + 321};
    PF_Point q = start;
    ASSERT_EQ(Zq::LayerToCompFixed(ref.AsProgPtr(), 0, 0, 0, &q), PF_Err_NONE);
    EXPECT_NE(q.h, start.h);
    ASSERT_EQ(Zq::CompToLayerFixed(ref.AsProgPtr(), 0, 0, 0, &q), PF_Err_NONE);
    EXPECT_NEAR(q.h, start.h, 4);
    EXPECT_NEAR(q.v, start.v, 4);
    q = start;
    ASSERT_EQ(Zq::SourceToFrameFixed(ref.AsProgPtr(), 0, &q), PF_Err_NONE);
    EXPECT_NEAR(q.h, start.h / 2.0 + 10 * 65536, 2);
    ASSERT_EQ(Zq::FrameToSourceFixed(ref.AsProgPtr(), 0, &q), PF_Err_NONE);
    EXPECT_NEAR(q.h, start.h, 4);
    EXPECT_NEAR(q.v, start.v, 4);
}

} // namespace
