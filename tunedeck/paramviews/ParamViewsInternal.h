// Helpers the parameter rows share: a widget's kind face, parameter values
// and the parameter's editor.
#pragma once

#include <string_view>

#include "Kvx/ParamValue.h"
#include "QDR/Exceptions.h"
#include "qelcore/Error.h"
#include "tunedeck/QVTPropertyWidgetImpls.h"
#include "tunedeck/WidgetPropertyItem.h"

namespace QVT::paramviews {

inline constexpr std::string_view kSourceFile = "WidgetPropertyItem";

inline void Contract(bool ok, std::string_view text, int line)
{
    zereviz::config::CheckInputContract(ok, text, kSourceFile, line);
}

// The widget's face of kind T with a reference, or empty.
template <class T>
Held<T> As(IVUnknown* widget)
{
    void* face = nullptr;
    // A result of 0 counts as success and fills the returned reference; a null widget or any other
    // result falls through to the empty one.
    if (widget && widget->QueryInterface(T::kIID, &face) == 0)
        return Held<T>(static_cast<T*>(face));
    return Held<T>();
}

// Asks through As, so a null widget answers false and the reference taken for the test is dropped
// at once.
template <class T>
bool Is(IVUnknown* widget)
{
    return bool(As<T>(widget));
}

inline Kvx::IExporterParam* NeedParam(Kvx::IExporterParam* param)
{
    if (!param)
        throw QDR::NullInterfaceException();
    return param;
}

template <class T>
T ValueOf(Kvx::IExporterParam* param)
{
    Kvx::ParamValue<T> holder;
    NeedParam(param)->GetValue(&holder);
    return holder.GetValue();
}

// Unlike ValueOf, this does not test param for null, so the caller must have done so.
template <class T>
T ConstrainedValue(Kvx::IExporterParam* param, uint32_t ordinal)
{
    Kvx::ParamValue<T> holder;
    param->GetConstrainedValue(ordinal, &holder);
    return holder.GetValue();
}

// Never answers empty: a null parameter and one that offers no editor both throw, so callers can
// use the result directly.
inline QDR::InterfaceRef<Kvx::IExporterParamEditor> EditorOf(Kvx::IExporterParam* param)
{
    QDR::InterfaceRef<Kvx::IExporterParamEditor> editor =
        QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(ParamRef(NeedParam(param)));
    if (!editor)
        throw QDR::NullInterfaceException();
    return editor;
}

template <class T>
void WriteValue(Kvx::IExporterParam* param, const T& value)
{
    Kvx::ParamValue<T> holder(value);
    EditorOf(param)->SetValue(&holder);
}

// The user data must have been set from an IExporterParam pointer, because static_cast checks
// nothing. A null widget gives null.
inline Kvx::IExporterParam* UserParam(IQVTPropertyWidget* widget)
{
    return widget ? static_cast<Kvx::IExporterParam*>(widget->GetUserData()) : nullptr;
}

} // namespace QVT::paramviews
