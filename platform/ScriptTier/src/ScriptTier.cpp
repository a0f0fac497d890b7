/*
 * Keeps the script heap alive from the first Initialize to the matching last Terminate, and
 * carries calls and values between scripts and C++ handlers. A call reaches ScriptObject::call
 * with a member ID, finds its handler in that object's table, and the handler can read arguments
 * through VariantToType and fill the result through TypeToVariant. The start count is shared under
 * one lock; the application object is made once and outlives each heap.
 */
#include "ScriptTier/ScriptTier.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ScriptTier {

namespace {
std::mutex sStartLock;
int sStartCount = 0;

// Matches the exact stored type without converting; on a mismatch out keeps its value.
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
    // Runs on each start, not just the first, because each counted Terminate stops ZjqCore once.
    ZjqCore::Initialize();
    std::lock_guard<std::mutex> guard(sStartLock);
    if (++sStartCount == 1 && ZjqCore::Engine::CreateHeap())
        ZjqCore::Engine::SetGlobal("app", GetAppScriptObject());
}

void Terminate()
{
    {
        std::lock_guard<std::mutex> guard(sStartLock);
        // A stop without a start returns before ZjqCore::Terminate, so it cannot use up a start
        // that another user of ZjqCore holds.
        if (sStartCount == 0)
            return;
        // The heap goes before ZjqCore is stopped, the reverse of the order in Initialize.
        if (--sStartCount == 0)
            ZjqCore::Engine::DestroyHeap();
    }
    ZjqCore::Terminate();
}

int32_t RunScript(const std::string& source, const std::string& fileName, ZjqCore::ErrorRecord* error)
{
    return ZjqCore::Engine::RunScript(source, fileName, error);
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
        auto* app = new (ZjqCore::Heap{}) ScriptObject(true);
        // This reference is not given back, so the object survives when a destroyed heap drops its
        // "app" global.
        app->AddRef();
        return app;
    }();
    return sApp;
}

int32_t CallMethod(ZjqCore::LiveObject& object, const char* name, ZjqCore::Array& arguments, ZjqCore::Variant& result)
{
    return object.callByName(name, arguments, result);
}

IllegalNumberArgs::IllegalNumberArgs() : QDR::Exception(u"Illegal number of arguments.") {}

namespace {

// The language's ToInt32 and ToUint32: modulo 2^32, NaN and the infinities 0.
uint32_t ToUint32(double d)
{
    if (!std::isfinite(d))
        return 0;
    // fmod keeps the sign of its first operand, so negatives are shifted up by 2^32: -3.9
    // truncates to -3 and gives 4294967293.
    const double t = std::fmod(std::trunc(d), 4294967296.0);
    return uint32_t(int64_t(t < 0 ? t + 4294967296.0 : t));
}

// A number as the language writes it: integers without a point, others in
// the shortest form that reads back the same.
zereviz::UTF16String NumberText(double d)
{
    if (std::isnan(d))
        return u"NaN";
    if (std::isinf(d))
        return d < 0 ? u"-Infinity" : u"Infinity";
    char buffer[40];
    // Below 1e21 a whole number has at most 21 digits, which with sign and terminator fits the
    // buffer.
    if (d == std::trunc(d) && std::fabs(d) < 1e21)
        std::snprintf(buffer, sizeof buffer, "%.0f", d);
    else
        for (int precision = 1; precision <= 17; ++precision) {
            // 29.97 gives "3e+01", "30", "30" and then "29.97", which reads back equal and ends
            // the loop; 17 digits are enough for any double.
            std::snprintf(buffer, sizeof buffer, "%.*g", precision, d);
            if (std::strtod(buffer, nullptr) == d)
                break;
        }
    return zereviz::utility::UTF8to16(buffer);
}

// A number from any numeric or boolean variant.
bool Number(const ZjqCore::Variant& in, double& out)
{
    if (const auto* d = in.Get<double>())
        out = *d;
    else if (const auto* i = in.Get<int32_t>())
        out = *i;
    else if (const auto* u = in.Get<uint32_t>())
        out = *u;
    else if (const auto* b = in.Get<bool>())
        out = *b ? 1.0 : 0.0;
    else
        return false;
    return true;
}

} // namespace

bool VariantToType::Convert(const ZjqCore::Variant& in, bool& out)
{
    if (Take(in, out))
        return true;
    double d = 0;
    if (Number(in, d)) {
        out = d != 0 && !std::isnan(d);
        return true;
    }
    if (const auto* s = in.Get<zereviz::UTF16String>()) {
        out = !s->empty();
        return true;
    }
    return false;
}

bool VariantToType::Convert(const ZjqCore::Variant& in, int32_t& out)
{
    double d = 0;
    if (!Number(in, d))
        return false;
    // The same bits read as signed: 4294967295.0 gives -1.
    out = int32_t(ToUint32(d));
    return true;
}

bool VariantToType::Convert(const ZjqCore::Variant& in, uint32_t& out)
{
    double d = 0;
    if (!Number(in, d))
        return false;
    out = ToUint32(d);
    return true;
}

bool VariantToType::Convert(const ZjqCore::Variant& in, double& out) { return Number(in, out); }

bool VariantToType::Convert(const ZjqCore::Variant& in, zereviz::UTF16String& out)
{
    if (Take(in, out))
        return true;
    // Must come before Number, which would turn true into 1 and give the text "1".
    if (const auto* b = in.Get<bool>()) {
        out = *b ? u"true" : u"false";
        return true;
    }
    double d = 0;
    if (Number(in, d)) {
        out = NumberText(d);
        return true;
    }
    return false;
}

} // namespace ScriptTier
