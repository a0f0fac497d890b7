#include "ScriptTier/ScriptTier.h"

#include <mutex>

namespace ScriptTier {

namespace {
std::mutex sStartLock;
int sStartCount = 0;

template <class T>
bool Take(const ZjqCore::Variant& in, T& out)
{
    if (const T* v = in.Get<T>()) {
        out = *v;
        return true;
    }
    return false;
}
} // namespace

void Initialize()
{
    ZjqCore::Initialize();
    std::lock_guard<std::mutex> guard(sStartLock);
    ++sStartCount;
}

void Terminate()
{
    {
        std::lock_guard<std::mutex> guard(sStartLock);
        if (sStartCount == 0)
            return;
        --sStartCount;
    }
    ZjqCore::Terminate();
}

int GetStartCount()
{
    std::lock_guard<std::mutex> guard(sStartLock);
    return sStartCount;
}

int32_t ScriptObject::call(int32_t memberID, ZjqCore::Array& arguments, ZjqCore::Variant& result,
                           ZjqCore::ErrorRecord* error)
{
    auto it = mMethods.find(memberID);
    if (it == mMethods.end())
        return LiveObject::call(memberID, arguments, result, error);
    it->second(arguments, result);
    return ZjqCore::kNoError;
}

ScriptObject* GetAppScriptObject()
{
    // Lives as long as the process: its methods stay across stops.
    static ScriptObject* sApp = [] {
        auto* app = new (ZjqCore::Heap()) ScriptObject(true);
        app->AddRef();
        return app;
    }();
    return sApp;
}

int32_t CallMethod(ZjqCore::LiveObject& object, const char* name, ZjqCore::Array& arguments,
                   ZjqCore::Variant& result)
{
    return object.callByName(name, arguments, result);
}

IllegalNumberArgs::IllegalNumberArgs() : QDR::Exception(u"Illegal number of arguments.") {}

bool VariantToType::Convert(const ZjqCore::Variant& in, bool& out) { return Take(in, out); }

bool VariantToType::Convert(const ZjqCore::Variant& in, int32_t& out)
{
    if (const auto* u = in.Get<uint32_t>()) {
        out = int32_t(*u);
        return true;
    }
    if (const auto* d = in.Get<double>()) {
        if (!(*d >= -2147483648.0 && *d < 2147483648.0))
            return false;
        out = int32_t(*d);
        return true;
    }
    return Take(in, out);
}

bool VariantToType::Convert(const ZjqCore::Variant& in, uint32_t& out)
{
    if (const auto* i = in.Get<int32_t>()) {
        out = uint32_t(*i);
        return true;
    }
    if (const auto* d = in.Get<double>()) {
        if (!(*d >= 0.0 && *d < 4294967296.0))
            return false;
        out = uint32_t(*d);
        return true;
    }
    return Take(in, out);
}

bool VariantToType::Convert(const ZjqCore::Variant& in, double& out)
{
    if (const auto* i = in.Get<int32_t>()) {
        out = *i;
        return true;
    }
    if (const auto* u = in.Get<uint32_t>()) {
        out = *u;
        return true;
    }
    return Take(in, out);
}

bool VariantToType::Convert(const ZjqCore::Variant& in, zereviz::UTF16String& out) { return Take(in, out); }

} // namespace ScriptTier
