// The script engine's object core: counted live objects on the engine's
// heap, their member IDs, and the values that calls carry.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <type_traits>
#include <vector>

#include "qelcore/String.h"

namespace ZjqCore {

// Counted start and stop.
void Initialize();
void Terminate();
int GetStartCount();

inline constexpr int32_t kMemberKindProperty = 0x10002;
inline constexpr int32_t kMemberKindMethod = 0x10005;

inline constexpr int32_t kNoError = 0;
inline constexpr int32_t kErrorNoSuchMember = -1;
inline constexpr int32_t kErrorKindMismatch = -2;
// A script raised an error nobody caught (the record holds it).
inline constexpr int32_t kErrorScript = -3;
// No heap, or the call came from a thread other than the heap's.
inline constexpr int32_t kErrorNoEngine = -4;
// In an error record (the call answers kErrorScript): the script ran past
// the engine's time limit and was stopped where the record says.
inline constexpr int32_t kErrorTimeLimit = -5;

// The engine's heap; live objects are made on it.
struct Heap {
    static void* Allocate(size_t size);
    static void Free(void* block) noexcept;
    // Blocks allocated and not yet freed.
    static size_t LiveBlocks();
};

// 8-bit text as the engine's API takes it.
class String {
public:
    String() = default;
    String(const char* text) : mText(text ? text : "") {}
    String(std::string text) : mText(std::move(text)) {}
    const std::string& Text() const { return mText; }
    friend bool operator==(const String&, const String&) = default;

private:
    std::string mText;
};

// What a failed call leaves for the script; a script error also names
// the file and line it was raised at.
struct ErrorRecord {
    ErrorRecord() = default;
    ErrorRecord(int32_t c, std::string t, std::string f = {}, int32_t l = 0)
        : code(c), text(std::move(t)), file(std::move(f)), line(l)
    {
    }
    int32_t code = kNoError;
    std::string text;
    std::string file;
    int32_t line = 0;
};

template <class T>
class InterfacePtr {
public:
    InterfacePtr() = default;
    InterfacePtr(std::nullptr_t) {}
    // Takes a reference of its own.
    explicit InterfacePtr(T* p) : mPtr(p)
    {
        if (mPtr)
            mPtr->AddRef();
    }
    template <class U>
    InterfacePtr(const InterfacePtr<U>& other) : InterfacePtr(static_cast<T*>(other.Get()))
    {
    }
    InterfacePtr(const InterfacePtr& other) : InterfacePtr(other.mPtr) {}
    InterfacePtr(InterfacePtr&& other) noexcept : mPtr(std::exchange(other.mPtr, nullptr)) {}
    InterfacePtr& operator=(InterfacePtr other) noexcept
    {
        std::swap(mPtr, other.mPtr);
        return *this;
    }
    ~InterfacePtr()
    {
        if (mPtr)
            mPtr->Release();
    }
    // Adopts a reference the caller already holds.
    static InterfacePtr Adopt(T* p)
    {
        InterfacePtr r;
        r.mPtr = p;
        return r;
    }
    T* Get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }

private:
    T* mPtr = nullptr;
};

class LiveObject;

// One script value: empty, or one of the kinds below.
class Variant {
public:
    using StringList = std::vector<zereviz::UTF16String>;
    using Object = InterfacePtr<LiveObject>;

    Variant() = default;
    template <class T>
    explicit Variant(T value)
    {
        Set(std::move(value));
    }
    bool IsEmpty() const { return mKind == Kind::Empty; }
    template <class T>
    bool Holds() const
    {
        return mKind == KindOf<T>();
    }
    // Null when the variant holds another kind.
    template <class T>
    const T* Get() const
    {
        return Holds<T>() ? &Slot<T>() : nullptr;
    }
    template <class T>
    void Set(T value)
    {
        Clear();
        Slot<T>() = std::move(value);
        mKind = KindOf<T>();
    }
    void Clear()
    {
        mKind = Kind::Empty;
        mText.clear();
        mList.clear();
        mObject = nullptr;
    }

private:
    enum class Kind { Empty, Bool, Int, UInt, Double, Text, List, Object };
    template <class T>
    static constexpr Kind KindOf()
    {
        if constexpr (std::is_same_v<T, bool>)
            return Kind::Bool;
        else if constexpr (std::is_same_v<T, int32_t>)
            return Kind::Int;
        else if constexpr (std::is_same_v<T, uint32_t>)
            return Kind::UInt;
        else if constexpr (std::is_same_v<T, double>)
            return Kind::Double;
        else if constexpr (std::is_same_v<T, zereviz::UTF16String>)
            return Kind::Text;
        else if constexpr (std::is_same_v<T, StringList>)
            return Kind::List;
        else {
            static_assert(std::is_same_v<T, Object>, "not a script value type");
            return Kind::Object;
        }
    }
    template <class T>
    T& Slot() const
    {
        auto* self = const_cast<Variant*>(this);
        if constexpr (std::is_same_v<T, bool>)
            return self->mBool;
        else if constexpr (std::is_same_v<T, int32_t>)
            return self->mInt;
        else if constexpr (std::is_same_v<T, uint32_t>)
            return self->mUInt;
        else if constexpr (std::is_same_v<T, double>)
            return self->mDouble;
        else if constexpr (std::is_same_v<T, zereviz::UTF16String>)
            return self->mText;
        else if constexpr (std::is_same_v<T, StringList>)
            return self->mList;
        else
            return self->mObject;
    }

    Kind mKind = Kind::Empty;
    bool mBool = false;
    int32_t mInt = 0;
    uint32_t mUInt = 0;
    double mDouble = 0;
    zereviz::UTF16String mText;
    StringList mList;
    Object mObject;
};

class Array {
public:
    size_t GetCount() const { return mItems.size(); }
    Variant& operator[](size_t index) { return mItems.at(index); }
    const Variant& operator[](size_t index) const { return mItems.at(index); }
    Array& operator+=(Variant value)
    {
        mItems.push_back(std::move(value));
        return *this;
    }

private:
    std::vector<Variant> mItems;
};

// A counted object that scripts see. Made only on the engine's heap:
// new (ZjqCore::Heap{}) T(...); its last Release frees it. (Braces: clang
// reads "(ZjqCore::Heap())" there as a function type.)
class LiveObject {
public:
    LiveObject() = default;
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;

    static void* operator new(size_t size, Heap) { return Heap::Allocate(size); }
    static void operator delete(void* block, Heap) noexcept { Heap::Free(block); }
    static void operator delete(void* block) noexcept { Heap::Free(block); }

    uint32_t AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release();
    uint32_t GetRefCount() const { return mRefCount.load(std::memory_order_acquire); }

    // The member ID of a name: the same ID for the same name; a name keeps
    // the kind it was first declared with (kErrorKindMismatch otherwise).
    int32_t createIDForName(const String& name, int32_t& outID, int32_t kind);
    // kErrorNoSuchMember for a name never declared.
    int32_t getIDForName(const String& name, int32_t& outID, int32_t* outKind = nullptr) const;

    // A script call of a member. The base knows no member.
    virtual int32_t call(int32_t memberID, Array& arguments, Variant& result, ErrorRecord* error);
    // Calls the member of that name (tests and the host).
    int32_t callByName(const String& name, Array& arguments, Variant& result, ErrorRecord* error = nullptr);

    // A data property under a name declared with kMemberKindProperty; it
    // starts as null. kErrorNoSuchMember for an undeclared name.
    int32_t createProperty(const String& name, int32_t memberID, int32_t kind);
    // Sets a property's value (the index is unused: -1); scripts see it at
    // once. kErrorNoSuchMember for a property never created.
    int32_t put(const String& name, const Variant& value, int32_t index, ErrorRecord* error);
    // The property's value as the script last left it (its own writes too).
    int32_t get(const String& name, Variant& out);
    // Calls the function the script stored under the name on this object,
    // with the values as arguments. A missing function, or one that
    // raises, is traced and otherwise ignored (the answer says which).
    int32_t invoke(const String& name, Array& arguments, ErrorRecord* error);

protected:
    virtual ~LiveObject() = default;

private:
    friend struct EngineAccess;
    struct Member {
        int32_t id;
        int32_t kind;
    };
    std::atomic<uint32_t> mRefCount{0};
    mutable std::mutex mMembersLock;
    std::map<std::string, Member> mMembers;
    // Declaration order of the methods and properties, for the wrapper.
    std::vector<std::string> mOrder;
    std::vector<std::pair<std::string, Variant>> mProperties;
    int32_t mNextID = 1;
    // The object's script wrapper while one exists (it holds one
    // reference to the object, released by its finalizer).
    void* mWrapper = nullptr;
};

// ---- the script engine ---------------------------------------------------------------------
//
// ECMAScript 5.1 in one heap per process, used only on the thread that
// made it; every other thread is refused with a trace.
namespace Engine {
// Makes the heap (false when it exists already or cannot be made).
bool CreateHeap();
// Destroys the heap; every wrapper's finalizer runs, so objects the script
// still held are released.
void DestroyHeap();
bool HasHeap();
// Binds a global name to the object's wrapper.
int32_t SetGlobal(const String& name, LiveObject* object);
// A global function implemented here (the host's "print").
using GlobalFunction = std::function<void(Array& arguments, Variant& result)>;
int32_t DefineGlobalFunction(const String& name, GlobalFunction function);
// Compiles and runs the script text (UTF-8) under the file name; an error
// it does not catch gives kErrorScript with its text, file and line.
int32_t RunScript(const std::string& source, const std::string& fileName, ErrorRecord* error);
// Runs the garbage collector twice, so objects the script dropped in
// cycles are finalised too.
void CollectGarbage();
// The longest one call from C++ into the engine (a script run, an event
// handler) may take before it returns, the native functions the script
// calls included. A script past it is stopped wherever it is (try and
// finally cannot hold it) and the call answers kErrorScript with a record
// of code kErrorTimeLimit. Zero, the start value, is no limit.
void SetTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds GetTimeLimit();
} // namespace Engine

} // namespace ZjqCore
