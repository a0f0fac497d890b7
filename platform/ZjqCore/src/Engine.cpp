// The script engine over Duktape: one heap, live objects seen by scripts
// through wrapper objects, and the values that cross.
//
// Duktape is C and leaves through longjmp, so two rules hold here: no C++
// exception crosses a Duktape frame, and no script error jumps over a C++
// frame. Every native function is a plain trampoline that hands its work
// to a noexcept C++ function and raises the script error only after that
// function has returned; every call from C++ into the engine is protected.
#include "ZjqCore/ZjqCore.h"

#include <duktape.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "qelcore/Debug.h"

namespace ZjqCore {

namespace {

constexpr char kCategory[] = "ZjqCore";
// Hidden keys (a leading 0xFF byte keeps them out of the script's reach).
constexpr char kObjectKey[] = "\xFF"
                              "qvtObject"; // on a wrapper: its LiveObject*
constexpr char kOwnerKey[] = "\xFF"
                             "qvtWrapper"; // on a method: its own wrapper
constexpr char kMemberKey[] = "\xFF"
                              "qvtMember"; // on a method: its member ID
constexpr char kGlobalKey[] = "\xFF"
                              "qvtGlobal"; // on a global function: its index

struct State {
    duk_context* ctx = nullptr;
    std::thread::id owner;
    std::vector<Engine::GlobalFunction> globals;
    // Where the last value was thrown: a thrown number or string carries
    // no file or line of its own.
    std::string throwFile;
    int32_t throwLine = 0;
};
State sState;

// The time of the current call from C++ into the engine: from the
// outermost entry (a script run, an event handler) until it returns, the
// native functions the script calls included, since a script that keeps
// calling the host (polling, say) has not returned to it either. Entries
// made from inside a native function belong to the call that is open.
struct ScriptClock {
    using Clock = std::chrono::steady_clock;
    Clock::duration limit{};
    int depth = 0;
    bool expired = false;
    Clock::time_point since;

    void Enter()
    {
        if (depth++ == 0) {
            since = Clock::now();
            expired = false;
        }
    }
    void Leave() { --depth; }
    // Once up it stays up until the outermost call has returned: the
    // engine throws at every check until no catch is left.
    bool TimeIsUp()
    {
        if (limit == Clock::duration::zero() || depth == 0)
            return false;
        if (!expired)
            expired = Clock::now() - since > limit;
        return expired;
    }
};
ScriptClock sClock;

// Script code may run while this lives (a call from C++ into the engine).
struct ScriptTime {
    ScriptTime() { sClock.Enter(); }
    ~ScriptTime() { sClock.Leave(); }
    ScriptTime(const ScriptTime&) = delete;
    ScriptTime& operator=(const ScriptTime&) = delete;
};

std::string LimitText(std::chrono::steady_clock::duration limit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", std::chrono::duration<double>(limit).count());
    return text;
}

std::string TimeLimitText()
{
    return "The script ran for more than " + LimitText(sClock.limit) + " s without returning to the host.";
}

void Trace(const std::string& text)
{
    if (zereviz::debug::TraceEnabled(kCategory, 1))
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine(kCategory, 1, text));
}

// The heap is usable here: it exists and this is its thread.
bool Usable(const char* what)
{
    if (!sState.ctx)
        return false;
    if (std::this_thread::get_id() != sState.owner) {
        Trace(std::string(what) + " refused: the script heap is used only on its own thread");
        return false;
    }
    return true;
}

// ---- strings: UTF-16 code units <-> the engine's internal bytes ------------------------------
//
// Each UTF-16 code unit is written as its own (CESU-8) sequence, so a
// surrogate pair stays two units inside the engine and a lone surrogate
// survives; a four-byte sequence (the engine's own non-BMP form) reads
// back as a pair.

std::string ToEngine(const zereviz::UTF16String& text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        const uint32_t u = c;
        if (u < 0x80) {
            out.push_back(char(u));
        } else if (u < 0x800) {
            out.push_back(char(0xC0 | (u >> 6)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

zereviz::UTF16String FromEngine(const char* bytes, size_t length)
{
    zereviz::UTF16String out;
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    auto more = [&](size_t n) {
        uint32_t v = 0;
        for (size_t k = 0; k < n; ++k) {
            if (i >= length || (p[i] & 0xC0) != 0x80)
                return uint32_t(0xFFFD);
            v = (v << 6) | (p[i++] & 0x3F);
        }
        return v;
    };
    while (i < length) {
        const unsigned char b = p[i++];
        uint32_t u;
        if (b < 0x80)
            u = b;
        else if ((b & 0xE0) == 0xC0)
            u = (uint32_t(b & 0x1F) << 6) | more(1);
        else if ((b & 0xF0) == 0xE0)
            u = (uint32_t(b & 0x0F) << 12) | more(2);
        else if ((b & 0xF8) == 0xF0)
            u = (uint32_t(b & 0x07) << 18) | more(3);
        else
            u = 0xFFFD;
        if (u > 0xFFFF && u <= 0x10FFFF) {
            u -= 0x10000;
            out.push_back(char16_t(0xD800 + (u >> 10)));
            out.push_back(char16_t(0xDC00 + (u & 0x3FF)));
        } else {
            out.push_back(char16_t(u > 0x10FFFF ? 0xFFFD : u));
        }
    }
    return out;
}

} // namespace

// What this file needs of a live object's private members.
struct EngineAccess {
    static void*& Wrapper(LiveObject& o) { return o.mWrapper; }
    static std::vector<std::pair<std::string, int32_t>> Methods(LiveObject& o)
    {
        std::lock_guard<std::mutex> guard(o.mMembersLock);
        std::vector<std::pair<std::string, int32_t>> methods;
        for (const std::string& name : o.mOrder) {
            const auto& m = o.mMembers.at(name);
            if (m.kind == kMemberKindMethod)
                methods.emplace_back(name, m.id);
        }
        return methods;
    }
    static std::vector<std::pair<std::string, Variant>> Properties(LiveObject& o)
    {
        std::lock_guard<std::mutex> guard(o.mMembersLock);
        return o.mProperties;
    }
};

namespace {

void PushObject(duk_context* ctx, LiveObject* object);

void PushVariant(duk_context* ctx, const Variant& value)
{
    if (const bool* b = value.Get<bool>())
        duk_push_boolean(ctx, *b);
    else if (const int32_t* i = value.Get<int32_t>())
        duk_push_int(ctx, *i);
    else if (const uint32_t* u = value.Get<uint32_t>())
        duk_push_uint(ctx, *u);
    else if (const double* d = value.Get<double>())
        duk_push_number(ctx, *d);
    else if (const auto* s = value.Get<zereviz::UTF16String>()) {
        const std::string bytes = ToEngine(*s);
        duk_push_lstring(ctx, bytes.data(), bytes.size());
    } else if (const auto* list = value.Get<Variant::StringList>()) {
        const duk_idx_t array = duk_push_array(ctx);
        duk_uarridx_t index = 0;
        for (const auto& item : *list) {
            const std::string bytes = ToEngine(item);
            duk_push_lstring(ctx, bytes.data(), bytes.size());
            duk_put_prop_index(ctx, array, index++);
        }
    } else if (const auto* object = value.Get<Variant::Object>()) {
        if (*object)
            PushObject(ctx, object->Get());
        else
            duk_push_null(ctx);
    } else {
        duk_push_null(ctx);
    }
}

// The live object behind a wrapper at idx, or null.
LiveObject* ObjectOf(duk_context* ctx, duk_idx_t idx)
{
    if (!duk_is_object(ctx, idx))
        return nullptr;
    duk_get_prop_string(ctx, idx, kObjectKey);
    void* p = duk_get_pointer(ctx, -1);
    duk_pop(ctx);
    return static_cast<LiveObject*>(p);
}

// Makes the value at idx plain, inside a protected call: a wrapper
// becomes its object's pointer, an array a new array of its elements as
// strings; script code that this may run (getters, toString) cannot jump
// over C++ frames.
void NormaliseAt(duk_context* ctx, duk_idx_t idx)
{
    idx = duk_normalize_index(ctx, idx);
    if (!duk_is_object(ctx, idx))
        return;
    duk_get_prop_string(ctx, idx, kObjectKey);
    if (duk_is_pointer(ctx, -1) && duk_get_pointer(ctx, -1)) {
        duk_replace(ctx, idx);
        return;
    }
    duk_pop(ctx);
    if (!duk_is_array(ctx, idx))
        return;
    const duk_size_t n = duk_get_length(ctx, idx);
    duk_push_array(ctx);
    for (duk_size_t k = 0; k < n; ++k) {
        duk_get_prop_index(ctx, idx, duk_uarridx_t(k));
        duk_to_string(ctx, -1);
        duk_put_prop_index(ctx, -2, duk_uarridx_t(k));
    }
    duk_replace(ctx, idx);
}

extern "C" duk_ret_t NormaliseAll(duk_context* ctx, void*)
{
    const duk_idx_t n = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < n; ++i)
        NormaliseAt(ctx, i);
    return n;
}

// The arguments made plain in place; getters and toString may run script code.
bool NormaliseArguments(duk_context* ctx, duk_idx_t count)
{
    return duk_safe_call(ctx, NormaliseAll, nullptr, count, count) == DUK_EXEC_SUCCESS;
}

// Reads a value made plain by NormaliseAt.
Variant ReadValue(duk_context* ctx, duk_idx_t idx)
{
    Variant v;
    switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_BOOLEAN: v.Set(bool(duk_get_boolean(ctx, idx))); break;
    case DUK_TYPE_NUMBER: v.Set(double(duk_get_number(ctx, idx))); break;
    case DUK_TYPE_STRING: {
        duk_size_t length = 0;
        const char* bytes = duk_get_lstring(ctx, idx, &length);
        v.Set(FromEngine(bytes, length));
        break;
    }
    case DUK_TYPE_POINTER:
        if (auto* object = static_cast<LiveObject*>(duk_get_pointer(ctx, idx)))
            v.Set(Variant::Object(object));
        break;
    case DUK_TYPE_OBJECT:
        if (duk_is_array(ctx, idx)) {
            Variant::StringList list;
            const duk_size_t n = duk_get_length(ctx, idx);
            for (duk_size_t k = 0; k < n; ++k) {
                duk_get_prop_index(ctx, idx, duk_uarridx_t(k));
                duk_size_t length = 0;
                const char* bytes = duk_get_lstring(ctx, -1, &length);
                list.push_back(FromEngine(bytes ? bytes : "", bytes ? length : 0));
                duk_pop(ctx);
            }
            v.Set(std::move(list));
        }
        break;
    default: break; // undefined, null and the rest read as empty
    }
    return v;
}

// ---- native functions ---------------------------------------------------------------------

// How a native call ended, for its trampoline.
enum NativeOutcome { kReturned = 1, kRaised = -1, kWrongThis = -2 };
constexpr size_t kMessageSize = 512;

void CopyMessage(char* buffer, const std::string& text) { std::snprintf(buffer, kMessageSize, "%s", text.c_str()); }

std::string MessageOf(const std::exception& e)
{
    // The component layer's exceptions carry their own text.
    if (const char* what = e.what(); what && *what)
        return what;
    return "An exception was raised.";
}

// Raises an Error with the text; it carries the file and line of the
// script that made the call, not of this file.
duk_ret_t RaiseScriptError(duk_context* ctx, const char* message)
{
    duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", message);
    return duk_throw(ctx);
}

// The C++ side of a method call: no Duktape error leaves it by longjmp
// while C++ objects live, and no exception leaves it at all.
// The engine looks at the clock only every few hundred thousand
// instructions, which a loop spending its time in native calls takes long
// to reach: each native call looks too, before and after it runs.
bool TimeIsUpAtNativeCall(char* message)
{
    if (!sClock.TimeIsUp())
        return false;
    CopyMessage(message, TimeLimitText());
    return true;
}

int RunMethod(duk_context* ctx, char* message) noexcept
{
    if (TimeIsUpAtNativeCall(message))
        return kRaised;
    try {
        const duk_idx_t count = duk_get_top(ctx);
        duk_push_current_function(ctx);
        duk_get_prop_string(ctx, -1, kOwnerKey);
        duk_push_this(ctx);
        const bool own = duk_is_object(ctx, -1) && duk_strict_equals(ctx, -1, -2);
        LiveObject* object = own ? ObjectOf(ctx, -1) : nullptr;
        duk_get_prop_string(ctx, -3, kMemberKey);
        const int32_t member = duk_get_int(ctx, -1);
        duk_pop_n(ctx, 4);
        if (!object)
            return kWrongThis;
        if (!NormaliseArguments(ctx, count)) {
            CopyMessage(message, duk_safe_to_string(ctx, -1));
            return kRaised;
        }
        Array arguments;
        for (duk_idx_t i = 0; i < count; ++i)
            arguments += ReadValue(ctx, i);
        // The object stays alive for the call even if the script drops it.
        InterfacePtr<LiveObject> hold(object);
        Variant result;
        ErrorRecord error;
        const int32_t code = object->call(member, arguments, result, &error);
        if (code != kNoError) {
            CopyMessage(message, error.text.empty() ? "The call failed." : error.text);
            return kRaised;
        }
        if (TimeIsUpAtNativeCall(message))
            return kRaised;
        PushVariant(ctx, result);
        return kReturned;
    } catch (const std::exception& e) {
        CopyMessage(message, MessageOf(e));
    } catch (...) {
        CopyMessage(message, "An exception was raised.");
    }
    return kRaised;
}

extern "C" duk_ret_t MethodTrampoline(duk_context* ctx)
{
    char message[kMessageSize] = {};
    const int outcome = RunMethod(ctx, message);
    if (outcome == kWrongThis)
        return DUK_RET_TYPE_ERROR;
    if (outcome == kRaised)
        return RaiseScriptError(ctx, message);
    return 1;
}

int RunGlobal(duk_context* ctx, char* message) noexcept
{
    if (TimeIsUpAtNativeCall(message))
        return kRaised;
    try {
        const duk_idx_t count = duk_get_top(ctx);
        duk_push_current_function(ctx);
        duk_get_prop_string(ctx, -1, kGlobalKey);
        const size_t index = size_t(duk_get_uint(ctx, -1));
        duk_pop_2(ctx);
        if (index >= sState.globals.size())
            return kWrongThis;
        if (!NormaliseArguments(ctx, count)) {
            CopyMessage(message, duk_safe_to_string(ctx, -1));
            return kRaised;
        }
        Array arguments;
        for (duk_idx_t i = 0; i < count; ++i)
            arguments += ReadValue(ctx, i);
        Variant result;
        sState.globals[index](arguments, result);
        if (TimeIsUpAtNativeCall(message))
            return kRaised;
        PushVariant(ctx, result);
        return kReturned;
    } catch (const std::exception& e) {
        CopyMessage(message, MessageOf(e));
    } catch (...) {
        CopyMessage(message, "An exception was raised.");
    }
    return kRaised;
}

extern "C" duk_ret_t GlobalTrampoline(duk_context* ctx)
{
    char message[kMessageSize] = {};
    const int outcome = RunGlobal(ctx, message);
    if (outcome == kWrongThis)
        return DUK_RET_TYPE_ERROR;
    if (outcome == kRaised)
        return RaiseScriptError(ctx, message);
    return 1;
}

void ReleaseWrapped(duk_context* ctx) noexcept
{
    try {
        LiveObject* object = ObjectOf(ctx, 0);
        if (!object)
            return;
        duk_push_pointer(ctx, nullptr);
        duk_put_prop_string(ctx, 0, kObjectKey);
        EngineAccess::Wrapper(*object) = nullptr;
        object->Release();
    } catch (...) {
        Trace("a script object's release raised");
    }
}

extern "C" duk_ret_t WrapperFinalizer(duk_context* ctx)
{
    ReleaseWrapped(ctx);
    return 0;
}

// Pushes a method function of the wrapper at `wrapper` onto the stack.
void PushMethod(duk_context* ctx, duk_idx_t wrapper, int32_t member)
{
    wrapper = duk_normalize_index(ctx, wrapper);
    duk_push_c_function(ctx, MethodTrampoline, DUK_VARARGS);
    duk_dup(ctx, wrapper);
    duk_put_prop_string(ctx, -2, kOwnerKey);
    duk_push_int(ctx, member);
    duk_put_prop_string(ctx, -2, kMemberKey);
}

void PushObject(duk_context* ctx, LiveObject* object)
{
    void*& wrapper = EngineAccess::Wrapper(*object);
    if (wrapper) {
        duk_push_heapptr(ctx, wrapper);
        return;
    }
    const duk_idx_t idx = duk_push_object(ctx);
    duk_push_pointer(ctx, object);
    duk_put_prop_string(ctx, idx, kObjectKey);
    for (const auto& [name, member] : EngineAccess::Methods(*object)) {
        PushMethod(ctx, idx, member);
        duk_put_prop_string(ctx, idx, name.c_str());
    }
    for (const auto& [name, value] : EngineAccess::Properties(*object)) {
        PushVariant(ctx, value);
        duk_put_prop_string(ctx, idx, name.c_str());
    }
    duk_push_c_function(ctx, WrapperFinalizer, 1);
    duk_set_finalizer(ctx, idx);
    wrapper = duk_get_heapptr(ctx, idx);
    // The wrapper's own reference, given back by its finalizer.
    object->AddRef();
}

// ---- protected calls from C++ ---------------------------------------------------------------

struct ErrorText {
    std::string text, file;
    int32_t line = 0;
};

// The engine's hook for every throw (also of a non-Error value): notes the
// innermost script frame's file and line, and leaves the value as it is.
extern "C" duk_ret_t NoteThrowSite(duk_context* ctx)
{
    sState.throwFile.clear();
    sState.throwLine = 0;
    // Level -1 is this hook; native frames below it have no line.
    for (duk_int_t level = -2;; --level) {
        duk_inspect_callstack_entry(ctx, level);
        if (!duk_is_object(ctx, -1)) {
            duk_pop(ctx);
            break;
        }
        duk_get_prop_string(ctx, -1, "lineNumber");
        const int32_t line = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : 0;
        duk_pop(ctx);
        duk_get_prop_string(ctx, -1, "function");
        duk_get_prop_string(ctx, -1, "fileName");
        const char* file = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : nullptr;
        if (line > 0 && file) {
            sState.throwFile = file;
            sState.throwLine = line;
        }
        duk_pop_3(ctx);
        if (sState.throwLine > 0)
            break;
    }
    duk_set_top(ctx, 1);
    return 1;
}

extern "C" duk_ret_t InstallThrowHook(duk_context* ctx, void*)
{
    duk_get_global_string(ctx, "Duktape");
    duk_push_c_function(ctx, NoteThrowSite, 1);
    duk_put_prop_string(ctx, -2, "errThrow");
    duk_pop(ctx);
    return 0;
}

// Replaces the error value on the stack top by its text, file and line.
extern "C" duk_ret_t DescribeError(duk_context* ctx, void*)
{
    duk_push_string(ctx, "");
    duk_push_int(ctx, 0);
    if (duk_is_object(ctx, 0)) {
        duk_get_prop_string(ctx, 0, "fileName");
        if (duk_is_string(ctx, -1))
            duk_replace(ctx, 1);
        else
            duk_pop(ctx);
        duk_get_prop_string(ctx, 0, "lineNumber");
        duk_push_int(ctx, duk_to_int(ctx, -1));
        duk_replace(ctx, 2);
        duk_pop(ctx);
    }
    duk_safe_to_string(ctx, 0);
    return 3;
}

// Reads and pops the error at the top of the stack.
ErrorText ReadError(duk_context* ctx)
{
    ErrorText e;
    if (duk_safe_call(ctx, DescribeError, nullptr, 1, 3) == DUK_EXEC_SUCCESS) {
        e.text = duk_get_string(ctx, -3) ? duk_get_string(ctx, -3) : "";
        e.file = duk_get_string(ctx, -2) ? duk_get_string(ctx, -2) : "";
        e.line = duk_get_int(ctx, -1);
    } else {
        e.text = "an error that cannot be described";
    }
    duk_pop_3(ctx);
    if (e.file.empty() || e.line <= 0) {
        e.file = sState.throwFile;
        e.line = sState.throwLine;
    }
    sState.throwFile.clear();
    sState.throwLine = 0;
    return e;
}

// The record of an error that left a call from C++; a stop at the time
// limit says so, with the place the script had reached.
ErrorRecord RecordOf(const ErrorText& e)
{
    if (sClock.expired)
        return ErrorRecord{kErrorTimeLimit, TimeLimitText(), e.file, e.line};
    return ErrorRecord{kErrorScript, e.text, e.file, e.line};
}

extern "C" duk_ret_t SetGlobalSafe(duk_context* ctx, void* udata)
{
    auto* args = static_cast<std::pair<const char*, LiveObject*>*>(udata);
    duk_push_global_object(ctx);
    PushObject(ctx, args->second);
    duk_put_prop_string(ctx, -2, args->first);
    duk_pop(ctx);
    return 0;
}

} // namespace

// ---- live objects' script side -----------------------------------------------------------------

namespace detail {
// Called when a method is declared on an object that a script already sees.
void MethodDeclared(LiveObject& object, const std::string& name, int32_t member)
{
    void* wrapper = EngineAccess::Wrapper(object);
    if (!wrapper || !Usable("defining a method"))
        return;
    duk_context* ctx = sState.ctx;
    struct Args {
        void* wrapper;
        const char* name;
        int32_t member;
    } args{wrapper, name.c_str(), member};
    duk_safe_call(
        ctx,
        [](duk_context* c, void* udata) -> duk_ret_t {
            auto* a = static_cast<Args*>(udata);
            duk_push_heapptr(c, a->wrapper);
            PushMethod(c, -1, a->member);
            duk_put_prop_string(c, -2, a->name);
            duk_pop(c);
            return 0;
        },
        &args, 0, 1);
    duk_pop(ctx);
}

// Sets a property on the wrapper, when there is one.
int32_t PropertySet(LiveObject& object, const std::string& name, const Variant& value)
{
    void* wrapper = EngineAccess::Wrapper(object);
    if (!wrapper)
        return kNoError;
    if (!Usable("setting a property"))
        return kErrorNoEngine;
    struct Args {
        void* wrapper;
        const char* name;
        const Variant* value;
    } args{wrapper, name.c_str(), &value};
    const ScriptTime script;
    const duk_int_t rc = duk_safe_call(
        sState.ctx,
        [](duk_context* c, void* udata) -> duk_ret_t {
            auto* a = static_cast<Args*>(udata);
            duk_push_heapptr(c, a->wrapper);
            PushVariant(c, *a->value);
            duk_put_prop_string(c, -2, a->name);
            duk_pop(c);
            return 0;
        },
        &args, 0, 1);
    duk_pop(sState.ctx);
    return rc == DUK_EXEC_SUCCESS ? kNoError : kErrorScript;
}

// Reads a property from the wrapper; false when there is none.
bool PropertyGet(LiveObject& object, const std::string& name, Variant& out)
{
    void* wrapper = EngineAccess::Wrapper(object);
    if (!wrapper || !Usable("reading a property"))
        return false;
    struct Args {
        void* wrapper;
        const char* name;
    } args{wrapper, name.c_str()};
    duk_context* ctx = sState.ctx;
    const ScriptTime script;
    const duk_int_t rc = duk_safe_call(
        ctx,
        [](duk_context* c, void* udata) -> duk_ret_t {
            auto* a = static_cast<Args*>(udata);
            duk_push_heapptr(c, a->wrapper);
            duk_get_prop_string(c, -1, a->name);
            NormaliseAt(c, -1);
            return 1;
        },
        &args, 0, 1);
    if (rc == DUK_EXEC_SUCCESS)
        out = ReadValue(ctx, -1);
    duk_pop(ctx);
    return rc == DUK_EXEC_SUCCESS;
}

int32_t Invoke(LiveObject& object, const std::string& name, Array& arguments, ErrorRecord* error)
{
    if (!Usable("invoking a script function"))
        return kErrorNoEngine;
    void* wrapper = EngineAccess::Wrapper(object);
    if (!wrapper) {
        Trace("no script function " + name + ": the object was never handed to a script");
        return kErrorNoSuchMember;
    }
    duk_context* ctx = sState.ctx;
    for (size_t i = 0; i < arguments.GetCount(); ++i)
        PushVariant(ctx, arguments[i]);
    struct Args {
        void* wrapper;
        const char* name;
        duk_idx_t count;
        bool missing;
    } args{wrapper, name.c_str(), duk_idx_t(arguments.GetCount()), false};
    const ScriptTime script;
    const duk_int_t rc = duk_safe_call(
        ctx,
        [](duk_context* c, void* udata) -> duk_ret_t {
            auto* a = static_cast<Args*>(udata);
            duk_push_heapptr(c, a->wrapper);
            duk_get_prop_string(c, -1, a->name);
            if (!duk_is_callable(c, -1)) {
                a->missing = true;
                return 0;
            }
            duk_insert(c, 0); // the function below the arguments
            duk_insert(c, 1); // this
            duk_call_method(c, a->count);
            return 0;
        },
        &args, args.count, 1);
    int32_t code = kNoError;
    if (rc != DUK_EXEC_SUCCESS) {
        const ErrorRecord record = RecordOf(ReadError(ctx));
        Trace("the script function " + name + " raised: " + record.text);
        if (error)
            *error = record;
        return kErrorScript;
    }
    duk_pop(ctx);
    if (args.missing) {
        Trace("no script function " + name + " on the object: ignored");
        code = kErrorNoSuchMember;
    }
    return code;
}
} // namespace detail

// ---- the engine ---------------------------------------------------------------------------------

namespace Engine {

bool CreateHeap()
{
    if (sState.ctx)
        return false;
    sState.ctx = duk_create_heap(nullptr, nullptr, nullptr, nullptr, [](void*, const char* message) {
        std::fprintf(stderr, "ZjqCore: fatal script engine error: %s\n", message ? message : "");
        std::abort();
    });
    sState.owner = std::this_thread::get_id();
    if (!sState.ctx)
        return false;
    duk_safe_call(sState.ctx, InstallThrowHook, nullptr, 0, 1);
    duk_pop(sState.ctx);
    return true;
}

void DestroyHeap()
{
    if (!sState.ctx)
        return;
    if (std::this_thread::get_id() != sState.owner)
        Trace("the script heap is destroyed from another thread than its own");
    duk_context* ctx = std::exchange(sState.ctx, nullptr);
    // Finalizers release the objects while the heap goes; they must not
    // find it usable meanwhile.
    sState.ctx = ctx;
    duk_destroy_heap(ctx);
    sState.ctx = nullptr;
    sState.globals.clear();
}

bool HasHeap() { return sState.ctx != nullptr; }

int32_t SetGlobal(const String& name, LiveObject* object)
{
    if (!object || !Usable("binding a global"))
        return kErrorNoEngine;
    std::pair<const char*, LiveObject*> args{name.Text().c_str(), object};
    const duk_int_t rc = duk_safe_call(sState.ctx, SetGlobalSafe, &args, 0, 1);
    duk_pop(sState.ctx);
    return rc == DUK_EXEC_SUCCESS ? kNoError : kErrorScript;
}

int32_t DefineGlobalFunction(const String& name, GlobalFunction function)
{
    if (!Usable("defining a global function"))
        return kErrorNoEngine;
    sState.globals.push_back(std::move(function));
    struct Args {
        const char* name;
        duk_uint_t index;
    } args{name.Text().c_str(), duk_uint_t(sState.globals.size() - 1)};
    const duk_int_t rc = duk_safe_call(
        sState.ctx,
        [](duk_context* c, void* udata) -> duk_ret_t {
            auto* a = static_cast<Args*>(udata);
            duk_push_global_object(c);
            duk_push_c_function(c, GlobalTrampoline, DUK_VARARGS);
            duk_push_uint(c, a->index);
            duk_put_prop_string(c, -2, kGlobalKey);
            duk_put_prop_string(c, -2, a->name);
            duk_pop(c);
            return 0;
        },
        &args, 0, 1);
    duk_pop(sState.ctx);
    return rc == DUK_EXEC_SUCCESS ? kNoError : kErrorScript;
}

int32_t RunScript(const std::string& source, const std::string& fileName, ErrorRecord* error)
{
    if (!Usable("running a script")) {
        if (error)
            *error = ErrorRecord{kErrorNoEngine, "no script engine on this thread", fileName, 0};
        return kErrorNoEngine;
    }
    duk_context* ctx = sState.ctx;
    const ScriptTime script;
    duk_push_lstring(ctx, source.data(), source.size());
    duk_push_string(ctx, fileName.c_str());
    duk_int_t rc = duk_pcompile(ctx, 0);
    if (rc == DUK_EXEC_SUCCESS)
        rc = duk_pcall(ctx, 0);
    if (rc != DUK_EXEC_SUCCESS) {
        ErrorRecord record = RecordOf(ReadError(ctx));
        if (record.file.empty())
            record.file = fileName;
        if (error)
            *error = record;
        return kErrorScript;
    }
    duk_pop(ctx);
    return kNoError;
}

void SetTimeLimit(std::chrono::milliseconds limit)
{
    sClock.limit = limit < std::chrono::milliseconds::zero() ? std::chrono::milliseconds::zero() : limit;
}

std::chrono::milliseconds GetTimeLimit() { return std::chrono::duration_cast<std::chrono::milliseconds>(sClock.limit); }

void CollectGarbage()
{
    if (!Usable("collecting garbage"))
        return;
    duk_gc(sState.ctx, 0);
    duk_gc(sState.ctx, 0);
}

} // namespace Engine

} // namespace ZjqCore

// The engine asks this every few hundred thousand instructions.
extern "C" duk_bool_t zjqcore_time_is_up(void*) { return ZjqCore::sClock.TimeIsUp() ? 1 : 0; }
