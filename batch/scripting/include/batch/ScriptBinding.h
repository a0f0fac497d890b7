// How the batch library's script objects bind their methods, publish
// properties and raise events on the host's script layer.
//
// A method is a member function bound to the script object itself (no
// reference taken, so it lives exactly as long as the object's handler
// table). Its handler takes exactly the function's arguments: any other
// count raises ScriptTier::IllegalNumberArgs and nothing runs; argument i
// goes to parameter i through ScriptTier::VariantToType, the result back
// through ScriptTier::TypeToVariant.
#pragma once

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ScriptTier/ScriptTier.h"
#include "batch/BatchConstants.h"

namespace QVTBatch {

inline constexpr QDR::Result kResultScriptPropertyFailed = int32_t(0xA00F0001);

using ScriptStringList = std::vector<zereviz::UTF16String>;
using ScriptObjectRef = ZjqCore::InterfacePtr<ZjqCore::LiveObject>;

namespace detail {

template <class T>
using Plain = std::remove_cvref_t<T>;

template <class T>
inline constexpr bool kIsScriptArgument =
    std::is_same_v<Plain<T>, bool> || std::is_same_v<Plain<T>, int32_t> || std::is_same_v<Plain<T>, uint32_t> ||
    std::is_same_v<Plain<T>, double> || std::is_same_v<Plain<T>, zereviz::UTF16String>;

template <class T>
inline constexpr bool kIsScriptResult =
    std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, double> ||
    std::is_same_v<T, ScriptStringList> || std::is_same_v<T, ScriptObjectRef>;

template <class T>
Plain<T> ArgumentAt(ZjqCore::Array& arguments, size_t index)
{
    Plain<T> value{};
    ScriptTier::VariantToType::Convert(arguments[index], value);
    return value;
}

template <class R, class... Args, size_t... I>
void Dispatch(const std::function<R(Args...)>& bound, ZjqCore::Array& arguments, ZjqCore::Variant& result,
              std::index_sequence<I...>)
{
    // Converted before the call, in script order.
    std::tuple<Plain<Args>...> values{ArgumentAt<Args>(arguments, I)...};
    R value = bound(std::get<I>(values)...);
    ScriptTier::TypeToVariant::Convert(value, result);
}

QVTBATCH_EXPORT void StoreHandler(ScriptTier::ScriptObject& object, const char* name,
                                  ScriptTier::MethodHandler handler);

} // namespace detail

// Binds a function under the name: the handler family of its signature.
template <class R, class... Args>
int RegisterScriptMethod(ScriptTier::ScriptObject* object, const char* name, std::function<R(Args...)> bound)
{
    static_assert((detail::kIsScriptArgument<Args> && ...), "not a script argument type");
    static_assert(detail::kIsScriptResult<R>, "not a script result type");
    detail::StoreHandler(*object, name, [bound](ZjqCore::Array& arguments, ZjqCore::Variant& result) {
        if (arguments.GetCount() != sizeof...(Args))
            throw ScriptTier::IllegalNumberArgs();
        detail::Dispatch(bound, arguments, result, std::index_sequence_for<Args...>{});
    });
    return 0;
}

// Binds a member function of the script object itself.
template <class C, class R, class... Args>
int RegisterScriptMethod(C* object, const char* name, R (C::*method)(Args...))
{
    return RegisterScriptMethod(static_cast<ScriptTier::ScriptObject*>(object), name,
                                std::function<R(Args...)>([object, method](Args... args) {
                                    return (object->*method)(std::forward<Args>(args)...);
                                }));
}

// 0, or kResultScriptPropertyFailed when the property cannot be made or set.
QVTBATCH_EXPORT QDR::Result AddScriptProperty(ZjqCore::LiveObject* object, const char* name,
                                              const zereviz::UTF16String& value);
QVTBATCH_EXPORT QDR::Result AddScriptProperty(ZjqCore::LiveObject* object, const char* name, double value);
QVTBATCH_EXPORT QDR::Result AddScriptProperty(ZjqCore::LiveObject* object, const char* name, int32_t value);
QVTBATCH_EXPORT QDR::Result AddScriptProperty(ZjqCore::LiveObject* object, const char* name,
                                              const ScriptStringList& value);
QVTBATCH_EXPORT QDR::Result PutScriptProperty(ZjqCore::LiveObject* object, const char* name,
                                              const zereviz::UTF16String& value);
QVTBATCH_EXPORT QDR::Result PutScriptProperty(ZjqCore::LiveObject* object, const char* name, double value);
QVTBATCH_EXPORT QDR::Result PutScriptProperty(ZjqCore::LiveObject* object, const char* name, int32_t value);
QVTBATCH_EXPORT QDR::Result PutScriptProperty(ZjqCore::LiveObject* object, const char* name,
                                              const ScriptStringList& value);

// Calls the script's handler of that name, when it set one. A handler that
// raises is never dropped silently: the first such error is kept (with the
// handler's name) for the host, which ends the run with it, and written to
// the error log.
QVTBATCH_EXPORT void RaiseScriptEvent(ZjqCore::LiveObject* object, const char* name, ZjqCore::Array& values);
// The first error a handler raised since the last call, and which handler
// it was; false when none did. The error is cleared.
QVTBATCH_EXPORT bool TakeScriptHandlerError(std::string& handler, ZjqCore::ErrorRecord& error);
// The values converted in order.
template <class... Values>
void RaiseScriptEvent(ZjqCore::LiveObject* object, const char* name, const Values&... values)
{
    ZjqCore::Array arguments;
    (
        [&arguments](const auto& value) {
            ZjqCore::Variant v;
            ScriptTier::TypeToVariant::Convert(value, v);
            arguments += std::move(v);
        }(values),
        ...);
    RaiseScriptEvent(object, name, arguments);
}

} // namespace QVTBatch
