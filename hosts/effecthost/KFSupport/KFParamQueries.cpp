/*
 * Answers questions about an effect's parameters and judges whether an effect leaves the picture
 * alone. The KFParamQuery functions look up one parameter by index through At; when there is none,
 * they return a fixed value or leave the output as it was. The two functions at the end recognise
 * a few effects by match name and compare their parameters with neutral values, one over all time
 * and the other at a single time. If the parameter layout is not the expected one, both give the
 * cautious answer: may change, not identity.
 */
#include "effecthost/KFParamQueries.h"

#include "Kvx/Keyframe.h"
#include "QDR/Exceptions.h"
#include "VisionRender/VisionRender.h"

namespace Zq {

namespace KFParamQuery {

namespace {
const KFParameter* At(const KFParameterList* list, int32_t index)
{
    if (!list || index < 0 || index >= list->GetParamCount())
        return nullptr;
    // Callers count from 0 without the input layer, so index 0 reads entry 1 of the list.
    return list->GetParam(index + 1);
}
} // namespace

int32_t GetCount(const KFParameterList* list) { return list ? list->GetParamCount() : 0; }

int32_t GetValueType(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p ? p->GetValueKind() : -1;
}

// For a missing parameter both holders keep what the caller put there, so the caller has to set
// them up beforehand.
void GetValidRange(const KFParameterList* list, int32_t index, BE::ValueHolder& min, BE::ValueHolder& max)
{
    if (const KFParameter* p = At(list, index))
        p->GetValidRange(min, max);
}

void GetSliderRange(const KFParameterList* list, int32_t index, BE::ValueHolder& min, BE::ValueHolder& max)
{
    if (const KFParameter* p = At(list, index))
        p->GetSliderRange(min, max);
}

void GetDefault(const KFParameterList* list, int32_t index, BE::ValueHolder& out)
{
    if (const KFParameter* p = At(list, index))
        out = p->GetDefaultValue();
}

zereviz::UTF16String GetName(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p ? p->GetDisplayName() : zereviz::UTF16String();
}

zereviz::UTF16String GetLabel(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p ? p->GetExtraText() : zereviz::UTF16String();
}

int32_t GetControlKind(const KFParameterList* list, int32_t index)
{
    // The list is tested separately because At gives null for both a missing list and a bad index,
    // and the two have different answers here: 1 and 17.
    if (!list)
        return 1;
    const KFParameter* p = At(list, index);
    return p ? p->GetComponentKind() : 17;
}

int32_t GetDisplayStyle(const KFParameterList* list, int32_t index)
{
    if (!list)
        return 0;
    const KFParameter* p = At(list, index);
    return p ? p->GetGroupKind() : 17;
}

int32_t GetPrecision(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p ? p->GetPrecision() : 1;
}

bool UsesExponent(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p && p->GetFloatFlag();
}

float GetExponent(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p ? p->GetFloatFactor() : 1.0f;
}

// The code and the rate are written only when the result is true. A parameter without a time
// display gives false, like a missing one.
bool GetFrameRate(const KFParameterList* list, int32_t index, int32_t& code, qelmediatypes::FrameRate& rate)
{
    const KFParameter* p = At(list, index);
    if (!p)
        return false;
    auto display = p->GetTimeDisplay();
    if (!display)
        return false;
    code = display->first;
    rate = display->second;
    return true;
}

bool CanVaryOverTime(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p && p->CanVary();
}

int32_t GetDisplayUnit(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    // Reads the parameter's display style, whereas the query named GetDisplayStyle reads its group
    // kind.
    return p ? p->GetDisplayStyle() : 1;
}

bool CannotInterpolate(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p && p->HoldsValue();
}

int32_t GetID(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p ? p->GetId() : 0;
}

void GetPopupItems(const KFParameterList* list, int32_t index, std::vector<zereviz::UTF16String>& out)
{
    // The names are appended, so items already in the vector stay in front of them.
    if (const KFParameter* p = At(list, index))
        for (auto& name : p->GetPopupNames())
            out.push_back(std::move(name));
}

void GetUISize(const KFParameterList* list, int32_t index, int16_t& width, int16_t& height)
{
    if (const KFParameter* p = At(list, index)) {
        width = p->GetUISize().first;
        height = p->GetUISize().second;
    }
}

bool IsEnabled(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p && p->IsEnabled();
}

bool IsVisible(const KFParameterList* list, int32_t index)
{
    const KFParameter* p = At(list, index);
    return p && p->IsVisible();
}

} // namespace KFParamQuery

namespace {

template <class T>
bool ValueIs(const BE::IComponentParamRef& param, qelmediatypes::TickTime time, T expected)
{
    BE::ValueHolder v = param->GetValueAtTime(time);
    // The keyframe must hold type T: a float keyframe of 100 does not match an int32_t query for
    // 100. A missing value also gives false. The parameter itself must not be null, which callers
    // ensure through Shape.
    const auto* k = dynamic_cast<const Kvx::Keyframe<T>*>(v.get());
    return k && k->GetValue() == expected;
}

bool PointIs(const BE::IComponentParamRef& param, qelmediatypes::TickTime time, double x, double y)
{
    BE::ValueHolder v = param->GetValueAtTime(time);
    const auto* k = dynamic_cast<const Kvx::PointKeyframe*>(v.get());
    return k && k->GetValue().x == x && k->GetValue().y == y;
}

// Checks count, presence and value type before callers read parameters by position. A type of -1
// accepts any value type, though the parameter must still be there.
bool Shape(const std::vector<BE::IComponentParamRef>& params, std::initializer_list<int32_t> types)
{
    if (params.size() != types.size())
        return false;
    size_t i = 0;
    for (int32_t type : types) {
        const auto& p = params[i++];
        if (!p)
            return false;
        if (type >= 0 && p->GetValueType() != type)
            return false;
    }
    return true;
}

// Whether every keyframe and both ends of the whole time line hold `same`.
template <class Same>
bool ConstantOverTime(const BE::IComponentParamRef& param, Same same)
{
    if (!param)
        throw QDR::NullInterfaceException();
    std::vector<BE::ValueHolder> keyframes;
    param->GetKeyframes(keyframes);
    // The ends of the time line are added so that a parameter without keyframes is still tested by
    // its value.
    keyframes.push_back(param->GetValueAtTime(-qelmediatypes::kTime_Max));
    keyframes.push_back(param->GetValueAtTime(qelmediatypes::kTime_Max));
    for (const auto& k : keyframes)
        if (!k || !same(*k))
            return false;
    return true;
}

template <class T>
bool ConstantAt(const BE::IComponentParamRef& param, T v)
{
    return ConstantOverTime(param, [v](const Kvx::KeyframeBase& k) {
        const auto* typed = dynamic_cast<const Kvx::Keyframe<T>*>(&k);
        return typed && typed->GetValue() == v;
    });
}

bool PointConstantAt(const BE::IComponentParamRef& param, double x, double y)
{
    return ConstantOverTime(param, [x, y](const Kvx::KeyframeBase& k) {
        const auto* p = dynamic_cast<const Kvx::PointKeyframe*>(&k);
        return p && p->GetValue().x == x && p->GetValue().y == y;
    });
}

} // namespace

bool MayChangeOpaquePixels(const QDR::ImmutableString& matchName, uint32_t outFlags2,
                           const std::vector<BE::IComponentParamRef>& params)
{
    if (matchName == QDR::ImmutableString(kMatchnameMotion)) {
        if (!Shape(params, {15, 9, 9, 12, 9, 15, 10}))
            return true;
        // The fourth parameter is checked for its type alone, and its value has no say. One
        // keyframe off the neutral value, such as 99 in params[1], makes the answer true.
        return !(PointConstantAt(params[0], 0.5, 0.5) && ConstantAt<float>(params[1], 100.0f) &&
                 ConstantAt<float>(params[2], 100.0f) && ConstantAt<float>(params[4], 0.0f) &&
                 PointConstantAt(params[5], 0.5, 0.5) && ConstantAt<double>(params[6], 0.0));
    }
    if (matchName == QDR::ImmutableString(kMatchnameOpacity)) {
        // The size test comes first, so params[0] exists when it is read. The other two parameters
        // are not looked at here, though IsIdentityAtTime also tests the second.
        if (params.size() != 3 || !Shape({params[0]}, {9}))
            return true;
        return !ConstantAt<float>(params[0], 100.0f);
    }
    // Any other effect is judged by its flags: with bit 0x100 set the answer is false, otherwise
    // true.
    return (outFlags2 & 0x100) == 0;
}

// False is the cautious answer here. Shape runs first in each branch, so the parameters read after
// it are known to be present.
bool IsIdentityAtTime(const QDR::ImmutableString& matchName, qelmediatypes::TickTime time,
                      const std::vector<BE::IComponentParamRef>& params)
{
    if (matchName == QDR::ImmutableString(kMatchnameMotion)) {
        if (!Shape(params, {15, 9, 9, 12, 9, 15, 10}))
            return false;
        if (!PointIs(params[0], time, 0.5, 0.5) || !ValueIs<float>(params[1], time, 100.0f) ||
            !ValueIs<float>(params[2], time, 100.0f) || !ValueIs<float>(params[4], time, 0.0f) ||
            !PointIs(params[5], time, 0.5, 0.5))
            return false;
        BE::ValueHolder v = params[6]->GetValueAtTime(time);
        const auto* k = dynamic_cast<const Kvx::Keyframe<double>*>(v.get());
        // A small threshold, about 0.0000114, stands in place of equality: 0.00001 still counts as
        // identity, while MayChangeOpaquePixels asks for exactly 0.
        return k && k->GetValue() <= 0.75 / 65536.0;
    }
    if (matchName == QDR::ImmutableString(kMatchnameOpacity)) {
        return Shape(params, {9, 5, -1}) && ValueIs<float>(params[0], time, 100.0f) &&
               ValueIs<int32_t>(params[1], time, 18);
    }
    if (matchName == QDR::ImmutableString(kMatchnameProcamp)) {
        // The last parameter may have any type and its value is ignored; the five before it must
        // all be neutral.
        return Shape(params, {9, 9, 9, 9, 12, -1}) && ValueIs<float>(params[0], time, 0.0f) &&
               ValueIs<float>(params[1], time, 100.0f) && ValueIs<float>(params[2], time, 0.0f) &&
               ValueIs<float>(params[3], time, 100.0f) && ValueIs<bool>(params[4], time, false);
    }
    return false;
}

} // namespace Zq
