// The binding's non-template half: handler storage, properties, events.
#include "batch/ScriptBinding.h"

#include <mutex>
#include <optional>

#include "appground/LogFile.h"

namespace QVTBatch {

namespace detail {
// Links script names to native handlers and values, and brings errors from script handlers back to
// the host. A method handler is filed in the object's table under the ID the object assigns to its
// name. The property functions convert a value to a variant and write it, returning 0 or
// kResultScriptPropertyFailed; the Add family also creates the property, the Put family does not.
// RaiseScriptEvent invokes a script function and stores the first script error behind a mutex,
// where it stays until TakeScriptHandlerError collects it.
void StoreHandler(ScriptTier::ScriptObject& object, const char* name, ScriptTier::MethodHandler handler)
{
    int32_t id = 0;
    object.createIDForName(name, id, ZjqCore::kMemberKindMethod);
    // A second handler under the same ID replaces the first.
    object.GetMethodTable()[id] = std::move(handler);
}
} // namespace detail

namespace {

// Obtains the ID first because createProperty needs it, then declares the property and writes the
// value by name. A null object or a refused ID fails before anything is converted, and the final
// result is that of the write.
template <class T>
QDR::Result Add(ZjqCore::LiveObject* object, const char* name, const T& value)
{
    int32_t id = 0;
    if (!object || object->createIDForName(name, id, ZjqCore::kMemberKindProperty) != ZjqCore::kNoError)
        return kResultScriptPropertyFailed;
    ZjqCore::Variant v;
    ScriptTier::TypeToVariant::Convert(value, v);
    object->createProperty(name, id, ZjqCore::kMemberKindProperty);
    return object->put(name, v, -1, nullptr) == ZjqCore::kNoError ? 0 : kResultScriptPropertyFailed;
}

// Writes by name without requesting an ID or declaring a property, so it suits names the object
// already has.
template <class T>
QDR::Result Put(ZjqCore::LiveObject* object, const char* name, const T& value)
{
    if (!object)
        return kResultScriptPropertyFailed;
    ZjqCore::Variant v;
    ScriptTier::TypeToVariant::Convert(value, v);
    return object->put(name, v, -1, nullptr) == ZjqCore::kNoError ? 0 : kResultScriptPropertyFailed;
}

} // namespace

// These overloads fix the value types other files can use, since the templates behind them are
// local to this file.
QDR::Result AddScriptProperty(ZjqCore::LiveObject* o, const char* n, const zereviz::UTF16String& v)
{
    return Add(o, n, v);
}
QDR::Result AddScriptProperty(ZjqCore::LiveObject* o, const char* n, double v) { return Add(o, n, v); }
QDR::Result AddScriptProperty(ZjqCore::LiveObject* o, const char* n, int32_t v) { return Add(o, n, v); }
QDR::Result AddScriptProperty(ZjqCore::LiveObject* o, const char* n, const ScriptStringList& v) { return Add(o, n, v); }
QDR::Result PutScriptProperty(ZjqCore::LiveObject* o, const char* n, const zereviz::UTF16String& v)
{
    return Put(o, n, v);
}
QDR::Result PutScriptProperty(ZjqCore::LiveObject* o, const char* n, double v) { return Put(o, n, v); }
QDR::Result PutScriptProperty(ZjqCore::LiveObject* o, const char* n, int32_t v) { return Put(o, n, v); }
QDR::Result PutScriptProperty(ZjqCore::LiveObject* o, const char* n, const ScriptStringList& v) { return Put(o, n, v); }

namespace {

struct HandlerError {
    // An owned copy, so the record does not depend on the caller's name pointer after the event
    // has returned.
    std::string handler;
    ZjqCore::ErrorRecord error;
};
// Guards sHandlerError, and must be held for both the test and the change so that an error is
// neither overwritten nor taken twice.
std::mutex sHandlerErrorLock;
std::optional<HandlerError> sHandlerError;

} // namespace

void RaiseScriptEvent(ZjqCore::LiveObject* object, const char* name, ZjqCore::Array& values)
{
    if (!object)
        return;
    ZjqCore::ErrorRecord error;
    // Only a script error is reported. Any other result, success or not, ends the event silently.
    if (object->invoke(name, values, &error) != ZjqCore::kErrorScript)
        return;
    const std::string text = "Script error in " + std::string(name) + ": " + error.file + ":" +
                             std::to_string(error.line) + ": " + error.text;
    QVT::foundation::LogFile::GetInstance()->WriteToLog(zereviz::utility::UTF8to16(text), true,
                                                        QVT::foundation::LogFile::kErrorLog);
    std::lock_guard<std::mutex> lock(sHandlerErrorLock);
    // The first error is kept until it is taken. Later ones reach the log above but are not
    // stored.
    if (!sHandlerError)
        sHandlerError = HandlerError{name, error};
}

bool TakeScriptHandlerError(std::string& handler, ZjqCore::ErrorRecord& error)
{
    std::lock_guard<std::mutex> lock(sHandlerErrorLock);
    if (!sHandlerError)
        return false;
    handler = sHandlerError->handler;
    error = sHandlerError->error;
    // Clearing the slot makes each error available once and frees it for the next. When there is
    // none, the function returns false and leaves both arguments as they were.
    sHandlerError.reset();
    return true;
}

} // namespace QVTBatch
