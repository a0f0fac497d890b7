// The parameter list of a KF effect: the input layer and the parameters the
// effect adds at parameter set-up. The list itself comes with the KF video
// filter; this is the placeholder the module and the callbacks reach it
// through until then: it stays empty, answers 515 to an added parameter and
// yields no parameter.
#pragma once

#include <cstdint>
#include <memory>

#include "sdk/KFEffect.h"

namespace Zq {

class KFParameterList {
public:
    // The count, the input layer included.
    int32_t GetCount() const { return 0; }
    void Clear() {}
    // Appends the input layer (parameter 0).
    void AddInputLayer() {}
    // The host flags the parameters ask for, ORed into the module's flags.
    uint32_t GetAccumulatedFlags() const { return 0; }
    bool HasUnsupportedParam() const { return false; }
    PF_Err AddParam(int32_t /*index*/, const PF_ParamDef* /*def*/, bool /*geometry*/, bool /*colorCorrect*/)
    {
        return PF_Err_NOT_IMPLEMENTED;
    }
    PF_Err SetGroupEnd(int32_t /*index*/, int32_t /*value*/) { return PF_Err_NOT_IMPLEMENTED; }
    // Whether the position holds a parameter (0 is the input layer).
    bool HasParam(int32_t index) const { return index >= 0 && index < GetCount(); }
    PF_Err Checkin(const PF_ParamDef* /*def*/) { return PF_Err_NONE; }
    // Fills `out` with the parameter's definition at the time.
    PF_Err Checkout(int32_t /*index*/, PF_ParamDef* /*out*/) { return PF_Err_NOT_IMPLEMENTED; }
};
using KFParameterListPtr = std::shared_ptr<KFParameterList>;

} // namespace Zq
