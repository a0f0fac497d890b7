// The host's script layer: start and stop, the application script object,
// script objects with method tables, and value conversions.
#pragma once

#include <functional>
#include <map>

#include "QDR/Exceptions.h"
#include "ZjqCore/ZjqCore.h"

namespace ScriptTier {

// Counted; each also starts or stops ZjqCore. The first start makes the
// script heap with the global object "app" (GetAppScriptObject); the last
// stop destroys it, releasing every object the scripts held.
void Initialize();
void Terminate();
int GetStartCount();

// Runs a script (UTF-8 text) in the heap, on the heap's thread; an error
// the script does not catch gives ZjqCore::kErrorScript with its text,
// file and line.
int32_t RunScript(const std::string& source, const std::string& fileName, ZjqCore::ErrorRecord* error);

// A handler of one method: the call's arguments and the result to fill.
using MethodHandler = std::function<void(ZjqCore::Array& arguments, ZjqCore::Variant& result)>;
using MethodTable = std::map<int32_t, MethodHandler>;

class ScriptObject : public ZjqCore::LiveObject {
public:
    explicit ScriptObject(bool flag) : mFlag(flag) {}
    // Runs the handler stored under the member ID; its exceptions leave
    // through here. kErrorNoSuchMember when none is stored.
    int32_t call(int32_t memberID, ZjqCore::Array& arguments, ZjqCore::Variant& result,
                 ZjqCore::ErrorRecord* error) override;
    MethodTable& GetMethodTable() { return mMethods; }
    bool GetFlag() const { return mFlag; }

protected:
    ~ScriptObject() override = default;

private:
    bool mFlag;
    MethodTable mMethods;
};

// The host's application script object; never null.
ScriptObject* GetAppScriptObject();

// Calls a method of the object by name (the host and tests).
int32_t CallMethod(ZjqCore::LiveObject& object, const char* name, ZjqCore::Array& arguments, ZjqCore::Variant& result);

class IllegalNumberArgs : public QDR::Exception {
public:
    IllegalNumberArgs();
};

struct TypeToVariant {
    static void Convert(bool value, ZjqCore::Variant& out) { out.Set(value); }
    static void Convert(int32_t value, ZjqCore::Variant& out) { out.Set(value); }
    static void Convert(double value, ZjqCore::Variant& out) { out.Set(value); }
    static void Convert(const zereviz::UTF16String& value, ZjqCore::Variant& out) { out.Set(value); }
    static void Convert(const std::vector<zereviz::UTF16String>& value, ZjqCore::Variant& out) { out.Set(value); }
    // The result holds a reference of its own.
    static void Convert(const ZjqCore::InterfacePtr<ZjqCore::LiveObject>& value, ZjqCore::Variant& out)
    {
        out.Set(value);
    }
};

// By the language's rules: numbers and booleans give integers by ToInt32
// and ToUint32, a number gives its text, anything gives a bool. False (the
// value left as is) for what has no such conversion here: a text to a
// number, a list or an object to a number or text.
struct VariantToType {
    static bool Convert(const ZjqCore::Variant& in, bool& out);
    static bool Convert(const ZjqCore::Variant& in, int32_t& out);
    static bool Convert(const ZjqCore::Variant& in, uint32_t& out);
    static bool Convert(const ZjqCore::Variant& in, double& out);
    static bool Convert(const ZjqCore::Variant& in, zereviz::UTF16String& out);
};

} // namespace ScriptTier
