// The binding's non-template half: handler storage, properties, events.
#include "batch/ScriptBinding.h"

namespace QVTBatch {

namespace detail {
void StoreHandler(ScriptTier::ScriptObject& object, const char* name, ScriptTier::MethodHandler handler)
{
    int32_t id = 0;
    object.createIDForName(name, id, ZjqCore::kMemberKindMethod);
    // A second handler under the same ID replaces the first.
    object.GetMethodTable()[id] = std::move(handler);
}
} // namespace detail

namespace {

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

QDR::Result AddScriptProperty(ZjqCore::LiveObject* o, const char* n, const zereviz::UTF16String& v) { return Add(o, n, v); }
QDR::Result AddScriptProperty(ZjqCore::LiveObject* o, const char* n, double v) { return Add(o, n, v); }
QDR::Result AddScriptProperty(ZjqCore::LiveObject* o, const char* n, int32_t v) { return Add(o, n, v); }
QDR::Result AddScriptProperty(ZjqCore::LiveObject* o, const char* n, const ScriptStringList& v) { return Add(o, n, v); }
QDR::Result PutScriptProperty(ZjqCore::LiveObject* o, const char* n, const zereviz::UTF16String& v) { return Put(o, n, v); }
QDR::Result PutScriptProperty(ZjqCore::LiveObject* o, const char* n, double v) { return Put(o, n, v); }
QDR::Result PutScriptProperty(ZjqCore::LiveObject* o, const char* n, int32_t v) { return Put(o, n, v); }
QDR::Result PutScriptProperty(ZjqCore::LiveObject* o, const char* n, const ScriptStringList& v) { return Put(o, n, v); }

void RaiseScriptEvent(ZjqCore::LiveObject* object, const char* name, ZjqCore::Array& values)
{
    if (object)
        object->invoke(name, values, nullptr);
}

} // namespace QVTBatch
