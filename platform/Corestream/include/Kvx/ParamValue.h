// A typed value holder that parameters fill and read through a pointer to
// its base, so one virtual signature serves every value type.
#pragma once

#include <memory>

#include "Kvx/ValueTypes.h"

namespace Kvx {

class ParamValueBase {
public:
    virtual ~ParamValueBase() = default;
    virtual ValueTypeCode GetValueType() const = 0;
};

template <class T>
class ParamValue : public ParamValueBase {
    static_assert(HasValueTraits<T>, "ParamValue needs a type with a value type code");

public:
    using ValueType = T;

    ParamValue() : mValue() {}
    explicit ParamValue(const T& value) : mValue(value) {}

    ValueTypeCode GetValueType() const override { return ValueTraits<T>::kCode; }
    virtual void SetValue(const T& value) { mValue = value; }
    virtual T GetValue() const { return mValue; }
    // "true"/"false", "%i", "%.*f" with 24 digits, decimal 64-bit, the text
    // itself, or "x:y".
    virtual zereviz::UTF16String GetValueAsString() const { return ValueTraits<T>::ToText(mValue); }
    virtual ParamValue* Copy() const { return new ParamValue(*this); }

private:
    T mValue;
};

// The holder as a ParamValue<T>, or null when it holds another type.
template <class T>
ParamValue<T>* AsParamValue(ParamValueBase* holder)
{
    return dynamic_cast<ParamValue<T>*>(holder);
}
template <class T>
const ParamValue<T>* AsParamValue(const ParamValueBase* holder)
{
    return dynamic_cast<const ParamValue<T>*>(holder);
}

} // namespace Kvx
