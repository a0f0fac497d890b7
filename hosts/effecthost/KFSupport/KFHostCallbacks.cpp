// The host callbacks of the input record and the localised-text slot. Each
// catches at its own boundary (CallGuard.h): no exception reaches the
// plug-in.
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "QDR/Exceptions.h"
#include "effecthost/CallGuard.h"
#include "effecthost/KFInData.h"
#include "effecthost/KFVideoFilterModule.h"
#include "qelcore/Localizer.h"
#include "qelcore/String.h"

namespace Zq {
namespace {
constexpr char kGeometryMatchName[] = "KF.KSTV Geometry";
constexpr char kColorCorrectMatchName[] = "KF.SA ColorCorrect";

// Gives null for a pointer that fails validation, so a callback tests one result before it touches
// the reference.
KFEffectReference* ValidRef(PF_ProgPtr effectRef)
{
    return KFEffectReference::ValidateEffectReference(effectRef) ? KFEffectReference::FromProgPtr(effectRef) : nullptr;
}

// The texts handed out stay valid until the process ends.
std::mutex sInternLock;
// A set keeps its elements in place while others are inserted, so a character pointer taken from
// one stays good as the set grows. Callers must hold sInternLock.
std::set<std::string>& InternedTexts()
{
    static std::set<std::string> texts;
    return texts;
}
} // namespace

void MakeRenderParams(KFLayerSource& out, const KFEffectReference& ref, const KFRenderState& state)
{
    out.state = state;
    out.sequence = QDR::InterfaceRef<QDR::QDRUnknown>(ref.GetSequence());
    out.ownTrack = ref.GetOwnTrackIdentifier();
    const KFRect& r = ref.GetRenderRect();
    // An empty rectangle turns the flag off, though its edges are still copied: left 10 and right
    // 10 give width 0 and no bounds.
    out.hasBounds = r.Width() > 0 && r.Height() > 0;
    out.bounds[0] = r.left, out.bounds[1] = r.top, out.bounds[2] = r.right, out.bounds[3] = r.bottom;
}

void GetLayerTime(qelmediatypes::TickTime& out, const KFEffectReference& ref, qelmediatypes::TickTime sourceTime)
{
    out = ref.MapLayerTime(sourceTime);
}

PF_Err CheckoutParamCallback(PF_ProgPtr effectRef, int32_t index, int32_t time, int32_t timeStep, uint32_t timeScale,
                             PF_ParamDef* out)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref)
            return PF_Err_BAD_CALLBACK_PARAM;
        // The request's time and rate divide by these.
        if (timeScale == 0 || timeStep == 0 || !out)
            return PF_Err_BAD_CALLBACK_PARAM;
        using qelmediatypes::TickTime;
        // In ticks a 32-bit time over a small scale can pass the time range.
        __int128 ticks = __int128(time) * qelmediatypes::kTicksPerSecond / __int128(timeScale);
        if (ref->GetTimeOffset() != qelmediatypes::kTime_Invalid)
            ticks += ref->GetTimeOffset().GetTicks();
        // The test has to come while the value is still 128 bits wide, because the narrowing to
        // int64_t below would silently change a larger one.
        if (ticks > qelmediatypes::kTime_Max.GetTicks() || ticks < qelmediatypes::kTime_Min.GetTicks())
            return PF_Err_BAD_CALLBACK_PARAM;
        const TickTime requested = TickTime::TicksToTime(int64_t(ticks));
        TickTime layerTime;
        GetLayerTime(layerTime, *ref, requested);
        const KFParameterListPtr& list = ref->GetParamList();
        // An effect with no parameter list answers success and leaves the output definition as it
        // was.
        if (!list)
            return PF_Err_NONE;
        if (!list->HasParam(index))
            return PF_Err_INVALID_INDEX;
        // Component parameters follow the effect's order without the input layer.
        BE::IComponentParamRef param = index > 0 ? ref->GetParamEntry(index - 1) : BE::IComponentParamRef();
        KFLayerSource source;
        MakeRenderParams(source, *ref, ref->GetRenderState());
        const KFRect view = ref->GetRenderRect();
        const PF_Rect rect{view.left, view.top, view.right, view.bottom};
        // The source lives in this stack frame, so the pointer handed over holds only for the
        // duration of the call. Without a sequence the list gets null instead.
        return list->Checkout(index, out, layerTime, param.Get_NoThrow(), rect, source.sequence ? &source : nullptr);
    });
}

PF_Err CheckinParamCallback(PF_ProgPtr effectRef, PF_ParamDef* def)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref || !def)
            return PF_Err_BAD_CALLBACK_PARAM;
        if (const KFParameterListPtr& list = ref->GetParamList())
            list->Checkin(def);
        return PF_Err_NONE;
    });
}

PF_Err AddParamCallback(PF_ProgPtr effectRef, int32_t index, PF_ParamDef* def)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref || !def)
            return PF_Err_BAD_CALLBACK_PARAM;
        KFVideoFilterModuleRef module = ref->GetEffectModule();
        // Without a module there is nothing to add the parameter to, and the plug-in is still told
        // success.
        if (!module)
            return PF_Err_NONE;
        const QDR::ImmutableString matchName = module->GetMatchName();
        const bool geometry = matchName == QDR::ImmutableString(kGeometryMatchName);
        const bool colorCorrect = matchName == QDR::ImmutableString(kColorCorrectMatchName);
        QDR::InterfaceRef<QDR::QDRUnknown> arbitrary = module->CreateArbitraryData(def);
        return module->AddParameter(index, def, arbitrary, geometry, colorCorrect);
    });
}

PF_Err RegisterUICallback(PF_ProgPtr effectRef, PF_CustomUIInfo* info)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = ValidRef(effectRef);
        if (!ref || !info)
            return PF_Err_BAD_CALLBACK_PARAM;
        if (KFVideoFilterModuleRef module = ref->GetEffectModule())
            module->RegisterCustomUI(info);
        return PF_Err_NONE;
    });
}

// The last two arguments are ignored. Null comes back for a bad index, a null key or an empty
// translation. Otherwise the text belongs to the host and the plug-in must not free it.
const char* GetLocalizedStringCallback(const PF_TextTable* table, int32_t index, intptr_t, intptr_t)
{
    return GuardCallbackValue<const char*>(nullptr, [&]() -> const char* {
        // The table's count includes its terminator, whose key is null.
        if (!table || !table->entries || index < 0 || index >= table->count)
            return nullptr;
        const char* key = table->entries[index].text;
        if (!key)
            return nullptr;
        zereviz::UTF16String text = zereviz::config::Localizer::Get().Localize(key);
        if (text.empty())
            return nullptr;
        zereviz::utility::ReplaceInString(text, u"#{rsquo}", u"'");
        // The system code page is UTF-8 here.
        std::string narrow = zereviz::utility::UTF16to8(text);
        // The lock is taken only now, so threads do not wait for each other here while translating
        // and converting.
        std::lock_guard<std::mutex> lock(sInternLock);
        // Inserting a text that is already present returns the existing element, so repeated
        // requests get the same pointer and the set grows only with distinct texts.
        return InternedTexts().insert(std::move(narrow)).first->c_str();
    });
}

} // namespace Zq
