#include "effecthost/KFParameterList.h"

#include <cstring>

#include "Memory/Memory.h"
#include "BE/Catalogue.h"
#include "Kvx/Keyframe.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "qelcore/Error.h"

namespace Zq {

namespace {
constexpr const char* kSource = "KFSupport/KFParameterList";
}

KFParameterList::KFParameterList(const KFParameterList& other)
    : mNumParams(other.mNumParams), mHasUnsupported(other.mHasUnsupported), mHostFlags(other.mHostFlags)
{
    mParams.reserve(other.mParams.size());
    for (const auto& p : other.mParams)
        mParams.push_back(p ? std::make_shared<KFParameter>(*p) : nullptr);
}

void KFParameterList::Clear()
{
    mParams.clear();
    mNumParams = 0;
}

void KFParameterList::AddInputLayer()
{
    PF_ParamDef def;
    std::memset(&def, 0, sizeof(def));
    def.param_type = PF_Param_LAYER;
    std::strncpy(def.name, "Input Layer", sizeof(def.name) - 1);
    AddParam(-1, &def, {}, false, false);
}

PF_Err KFParameterList::AddParam(int32_t index, const PF_ParamDef* def,
                                 const QDR::InterfaceRef<QDR::QDRUnknown>& arbitrary, bool geometry, bool colorCorrect)
{
    if (!def)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (index < -1 || index > kMaxParamIndex)
        return PF_Err_INVALID_INDEX;
    if (index == -1)
        index = mNumParams;
    PF_ParamDef copy;
    std::memcpy(&copy, def, sizeof(copy));
    if (copy.id == 0)
        copy.id = index;
    if (geometry && (index == 4 || index == 5)) {
        copy.u.fd.valid_min = int32_t(0xFED40000u);
        copy.u.fd.valid_max = 0x012C0000;
    }
    if (colorCorrect) {
        zereviz::UTF16String name =
            zereviz::utility::UTF8to16(std::string_view(copy.name, strnlen(copy.name, sizeof(copy.name))));
        const size_t first = name.find_first_not_of(u" \t");
        name.erase(0, first == zereviz::UTF16String::npos ? name.size() : first);
        const std::string back = zereviz::utility::UTF16to8(name);
        std::memset(copy.name, 0, sizeof(copy.name));
        std::memcpy(copy.name, back.data(), std::min(back.size(), sizeof(copy.name) - 1));
    }
    auto param = std::make_shared<KFParameter>(copy, arbitrary);
    mHostFlags |= param->GetHostFlags();
    if (param->IsUnsupported())
        mHasUnsupported = true;
    if (mParams.size() < size_t(index) + 1)
        mParams.resize(size_t(index) + 1);
    mParams[size_t(index)] = std::move(param);
    if (index >= mNumParams)
        mNumParams = index + 1;
    return PF_Err_NONE;
}

PF_Err KFParameterList::SetGroupValue(int32_t index, int32_t value)
{
    if (index == -1)
        index = mNumParams;
    // The group start sits just before the index, so 0 and below have none.
    if (index <= 0 || index > mNumParams)
        return PF_Err_BAD_CALLBACK_PARAM;
    const auto& param = mParams.size() >= size_t(index) ? mParams[size_t(index) - 1] : nullptr;
    if (!param || param->GetType() != PF_Param_GROUP_START)
        return PF_Err_BAD_CALLBACK_PARAM;
    param->SetGroupValue(value);
    return PF_Err_NONE;
}

PF_Err KFParameterList::UpdateParam(int32_t index, const PF_ParamDef& def, KFParamChange& change)
{
    if (index < 0 || index >= mNumParams || size_t(index) >= mParams.size() || !mParams[size_t(index)])
        return PF_Err_INVALID_INDEX;
    mParams[size_t(index)]->UpdateFromDefinition(def, change);
    return PF_Err_NONE;
}

const KFParameter* KFParameterList::GetParam(int32_t index) const
{
    if (index < 0 || index >= mNumParams || size_t(index) >= mParams.size())
        return nullptr;
    return mParams[size_t(index)].get();
}

PF_Err KFParameterList::Checkin(PF_ParamDef* def)
{
    if (!def)
        return PF_Err_BAD_CALLBACK_PARAM;
    for (const auto& p : mParams) {
        if (p && p->Matches(*def)) {
            p->Checkin(*def);
            break;
        }
    }
    return PF_Err_NONE;
}

PF_Err KFParameterList::Checkout(int32_t index, PF_ParamDef* out)
{
    const KFParameter* param = GetParam(index);
    if (!out)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (!param) {
        std::memset(out, 0, sizeof(*out));
        return HasParam(index) ? PF_Err_NONE : PF_Err_INVALID_INDEX;
    }
    std::memcpy(out, &param->GetDefinition(), sizeof(*out));
    out->id = 0;
    if (param->GetType() == PF_Param_LAYER)
        std::memset(out, 0, sizeof(*out));
    return PF_Err_NONE;
}

PF_Err KFParameterList::Checkout(int32_t index, PF_ParamDef* out, qelmediatypes::TickTime time,
                                 BE::IComponentParam* param, const PF_Rect& layerRect, const KFLayerSource* source)
{
    const KFParameter* p = GetParam(index);
    if (!p || !out)
        return Checkout(index, out);
    const bool layer = p->GetType() == PF_Param_LAYER;
    if (layer ? (!source || (!param && index != 0)) : !param)
        return Checkout(index, out);
    return p->FillDefinition(time, param, layerRect, true, *out, source);
}

void KFParameterList::BuildParamArray(const std::vector<BE::IComponentParamRef>& params, qelmediatypes::TickTime time,
                                      const PF_Rect& layerRect, bool layerWanted, std::vector<PF_ParamDef*>& out,
                                      const KFLayerSource* source) const
{
    zereviz::config::CheckInputContract(int32_t(params.size()) == mNumParams - 1,
                                        "(QDR::SInt32)inParamVector.size() == (mNumParams - 1)", kSource, 0);
    out.assign(size_t(mNumParams) + 1, nullptr);
    for (int32_t i = 0; i < mNumParams; ++i) {
        const KFParameter* p = size_t(i) < mParams.size() ? mParams[size_t(i)].get() : nullptr;
        if (!p)
            continue;
        // The input layer and layer parameters render through no
        // component parameter; their reference is stored below.
        BE::IComponentParam* component = nullptr;
        if (i > 0 && p->GetType() != PF_Param_LAYER)
            component = params[size_t(i) - 1].Get_NoThrow();
        out[size_t(i)] = p->NewDefinition(time, component, layerRect, layerWanted, i == 0 ? source : nullptr);
        if (i > 0 && p->GetType() == PF_Param_LAYER && out[size_t(i)]) {
            if (!params[size_t(i) - 1])
                throw QDR::NullInterfaceException();
            BE::ValueHolder v = params[size_t(i) - 1]->GetValueAtTime(time);
            uint32_t layer = 0;
            if (const auto* k = dynamic_cast<const Kvx::Keyframe<uint32_t>*>(v.get()))
                layer = k->GetValue();
            std::memcpy(out[size_t(i)]->u.bytes, &layer, sizeof(layer));
        }
    }
}

void KFParameterList::FreeParamArray(std::vector<PF_ParamDef*>& defs) const
{
    for (int32_t i = 0; i < mNumParams && size_t(i) < defs.size(); ++i) {
        const KFParameter* p = size_t(i) < mParams.size() ? mParams[size_t(i)].get() : nullptr;
        if (p)
            p->DeleteDefinition(defs[size_t(i)]);
        else if (defs[size_t(i)])
            CwlDisposePtr(reinterpret_cast<CwlPtr>(defs[size_t(i)]));
        defs[size_t(i)] = nullptr;
    }
}

void KFParameterList::WriteBack(qelmediatypes::TickTime time, const std::vector<BE::IComponentParamRef>& params,
                                uint32_t layerWidth, uint32_t layerHeight, const std::vector<PF_ParamDef*>& defs,
                                MultiCompoundAction& actions) const
{
    zereviz::config::CheckInputContract(int32_t(params.size()) == mNumParams - 1,
                                        "(QDR::SInt32)inParamVector.size() == (mNumParams - 1)", kSource, 0);
    // The input layer (entry 0) has no component parameter to write into.
    for (int32_t i = 1; i < mNumParams && size_t(i) < defs.size(); ++i) {
        PF_ParamDef* def = defs[size_t(i)];
        const KFParameter* p = size_t(i) < mParams.size() ? mParams[size_t(i)].get() : nullptr;
        if (!def || !p || (def->id & PF_ParamFlag_VALUE_CHANGED) == 0)
            continue;
        BE::IComponentParam* component = params[size_t(i) - 1].Get_NoThrow();
        auto compound = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
        if (!compound)
            throw QDR::NullInterfaceException();
        p->WriteValue(time, component, *def, layerWidth, layerHeight, compound);
        actions.AppendAction(unsigned(i - 1), QDR::QueryInterfaceRef<BE::IAction>(compound));
    }
}

void KFParameterList::SetDisplayRange(int32_t index, BE::IComponentParam* param) const
{
    if (const KFParameter* p = GetParam(index))
        p->SetDisplayRange(param);
}

const KFParameter* KFParameterList::Own(int32_t k) const
{
    if (k < 0 || k + 1 >= mNumParams)
        return nullptr;
    return GetParam(k + 1);
}

int32_t KFParameterList::GetComponentKind(int32_t k) const
{
    const KFParameter* p = Own(k);
    return p ? p->GetComponentKind() : 17;
}

int32_t KFParameterList::GetGroupKind(int32_t k) const
{
    const KFParameter* p = Own(k);
    return p ? p->GetGroupKind() : 17;
}

bool KFParameterList::IsVisible(int32_t k) const
{
    const KFParameter* p = Own(k);
    return p && p->IsVisible();
}

bool KFParameterList::IsEnabled(int32_t k) const
{
    const KFParameter* p = Own(k);
    return p && p->IsEnabled();
}

int32_t KFParameterList::GetId(int32_t k) const
{
    const KFParameter* p = Own(k);
    return p ? p->GetId() : 0;
}

QDR::InterfaceRef<QDR::QDRUnknown> KFParameterList::GetArbitraryDataObject(int32_t k) const
{
    const KFParameter* p = Own(k);
    return p ? p->GetArbitraryDataObject() : QDR::InterfaceRef<QDR::QDRUnknown>();
}

} // namespace Zq
