// The answers a KF video filter gives about its effect's parameters, from
// the effect's parameter list (null: the effect has none), and the
// identity test of the intrinsic effects. Indices count the parameters
// without the input layer.
#pragma once

#include <cstdint>
#include <vector>

#include "BE/Component.h"
#include "QDR/ImmutableString.h"
#include "effecthost/KFParameterList.h"

namespace Zq {

namespace KFParamQuery {
int32_t GetCount(const KFParameterList* list);
int32_t GetValueType(const KFParameterList* list, int32_t index);
void GetValidRange(const KFParameterList* list, int32_t index, BE::ValueHolder& min, BE::ValueHolder& max);
void GetSliderRange(const KFParameterList* list, int32_t index, BE::ValueHolder& min, BE::ValueHolder& max);
void GetDefault(const KFParameterList* list, int32_t index, BE::ValueHolder& out);
zereviz::UTF16String GetName(const KFParameterList* list, int32_t index);
zereviz::UTF16String GetLabel(const KFParameterList* list, int32_t index);
int32_t GetControlKind(const KFParameterList* list, int32_t index);
int32_t GetDisplayStyle(const KFParameterList* list, int32_t index);
int32_t GetPrecision(const KFParameterList* list, int32_t index);
bool UsesExponent(const KFParameterList* list, int32_t index);
float GetExponent(const KFParameterList* list, int32_t index);
bool GetFrameRate(const KFParameterList* list, int32_t index, int32_t& code, qelmediatypes::FrameRate& rate);
bool CanVaryOverTime(const KFParameterList* list, int32_t index);
int32_t GetDisplayUnit(const KFParameterList* list, int32_t index);
bool CannotInterpolate(const KFParameterList* list, int32_t index);
int32_t GetID(const KFParameterList* list, int32_t index);
void GetPopupItems(const KFParameterList* list, int32_t index, std::vector<zereviz::UTF16String>& out);
void GetUISize(const KFParameterList* list, int32_t index, int16_t& width, int16_t& height);
bool IsEnabled(const KFParameterList* list, int32_t index);
bool IsVisible(const KFParameterList* list, int32_t index);
} // namespace KFParamQuery

// Whether the motion, opacity or colour-correction effect leaves the
// picture unchanged at `time` with these parameter values; false for other
// effects and for parameters of another shape.
bool IsIdentityAtTime(const QDR::ImmutableString& matchName, qelmediatypes::TickTime time,
                      const std::vector<BE::IComponentParamRef>& params);

// Whether the effect can make fully opaque pixels less than opaque: motion
// and opacity decide by their values over the whole time line, other
// effects by bit 0x100 of their second output-flags word.
bool MayChangeOpaquePixels(const QDR::ImmutableString& matchName, uint32_t outFlags2,
                           const std::vector<BE::IComponentParamRef>& params);

} // namespace Zq
