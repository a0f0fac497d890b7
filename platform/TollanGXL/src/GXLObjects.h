// Objects behind the library's handles, and the registry that checks them.
#pragma once

#include "TollanGXL/TollanGXL.h"
#include "TollanGXL/testing.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct GXLObject {
    explicit GXLObject(int32_t k) : kind(k) {}
    virtual ~GXLObject() = default;
    int32_t kind;
    std::atomic<int64_t> refs{1};
};

namespace gxl {

// A failure carried out of deep code to the entry point as its code.
struct Failure {
    GXLErr code;
};

// Every object is registered at birth; a handle is good only while it is
// in the registry with the expected kind.
void Register(GXLObject* object);
GXLErr Check(GXLRef ref, int32_t kind);
void RetainObject(GXLObject* object);
void ReleaseObject(GXLObject* object);
void DebugText(const std::string& text);
// Live objects of a kind, each retained for the caller.
std::vector<GXLObject*> RetainLive(int32_t kind);

// A counted pointer inside the library.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopt) : p_(adopt) {}
    Ref(const Ref& o) : p_(o.p_)
    {
        if (p_)
            RetainObject(p_);
    }
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~Ref()
    {
        if (p_)
            ReleaseObject(p_);
    }
    Ref& operator=(Ref o)
    {
        std::swap(p_, o.p_);
        return *this;
    }
    static Ref Share(T* p)
    {
        if (p)
            RetainObject(p);
        return Ref(p);
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Hands the reference to the caller.
    T* Detach()
    {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
private:
    T* p_ = nullptr;
};

template <class T, class... A>
Ref<T> Make(A&&... args)
{
    T* t = new T(std::forward<A>(args)...);
    Register(t);
    return Ref<T>(t);
}

struct StringObj;
struct DictObj;
struct ArrayObj;

struct Value {
    enum Type { Dict, Real, UnitReal, Int, Bool, Enum, String, Array, Raw };
    Type type = Int;
    double real = 0;
    int64_t integer = 0;
    std::string unit;      // UnitReal
    std::string enumType;  // Enum
    std::string text;      // Enum value, Raw bytes
    std::u16string string; // String
    Ref<DictObj> dict;
    Ref<ArrayObj> array;
};

struct StringObj : GXLObject {
    StringObj() : GXLObject(GXL_KIND_STRING) {}
    std::u16string text;
};

struct DictObj : GXLObject {
    DictObj() : GXLObject(GXL_KIND_DICT) {}
    std::string className;
    std::vector<std::pair<std::string, Value>> items;
    Value* Find(const std::string& key);
    const Value* Find(const std::string& key) const;
    void Put(const std::string& key, Value v);
    void Remove(const std::string& key);
};

struct ArrayObj : GXLObject {
    ArrayObj() : GXLObject(GXL_KIND_ARRAY) {}
    std::vector<Value> items;
};

Ref<DictObj> DeepCopy(const DictObj& d);
Value DeepCopy(const Value& v);
Value RealValue(double d);
Value UnitValue(double d, const std::string& unit);
Value IntValue(int64_t i);
Value BoolValue(bool b);
Value EnumValue(const std::string& type, const std::string& value);
Value StringValue(const std::u16string& s);
Value DictValue(Ref<DictObj> d);
Value ArrayValue(Ref<ArrayObj> a);
Ref<DictObj> NewDict(const std::string& cls = {});

// Reads of nested keys that answer a default when a step is missing.
const DictObj* SubDict(const DictObj* d, const char* key);
double NumberOr(const DictObj* d, const char* key, double fallback);
bool BoolOr(const DictObj* d, const char* key, bool fallback);
// A file's number as an integer in [lo, hi]; NaN gives lo.
int64_t ClampToInt(double v, int64_t lo, int64_t hi);
int64_t IntOr(const DictObj* d, const char* key, int64_t fallback);
std::string EnumOr(const DictObj* d, const char* key, const std::string& fallback);

std::string ToUtf8(const std::u16string& s);
std::u16string FromUtf8(const std::string& s);

struct ColorSpaceObj : GXLObject {
    ColorSpaceObj() : GXLObject(GXL_KIND_COLOR_SPACE) {}
    int32_t mode = GXL_MODE_RGB;
    std::vector<uint8_t> table; // indexed: 256 red, 256 green, 256 blue
};

// A picture of channel planes at its own depth: 8-bit (and 1-bit, kept as
// 0 or 255 per sample) in bytes, 16-bit as native uint16 with full scale
// 32,768, 32-bit as native floats.
struct PixelsObj : GXLObject {
    PixelsObj() : GXLObject(GXL_KIND_PIXELS) {}
    ~PixelsObj() override;
    GXLRect bounds{0, 0, 0, 0};
    int32_t depth = 8;
    int32_t transparency = -1;
    Ref<ColorSpaceObj> space;
    double pixelScale = 1.0;
    bool hasPixelScale = false;
    uint64_t charged = 0;
    std::vector<std::vector<uint8_t>> planes;
    int64_t Width() const { return bounds.right - bounds.left; }
    int64_t Height() const { return bounds.bottom - bounds.top; }
    int SampleBytes() const { return depth == 16 ? 2 : depth == 32 ? 4 : 1; }
    // Allocates channel planes of zeros, charged to the budget.
    void Allocate(int channels);
    float Get(int c, int64_t i) const; // sample i of plane c, 0..1
    void Set(int c, int64_t i, float v);
};

// Budget bookkeeping of decoded planes: throws Failure{-108} beyond it.
void ChargeMemory(uint64_t bytes);
void UnchargeMemory(uint64_t bytes);

// Sample conversions between stored floats and answered depths.
float FromStored16(uint16_t fileValue); // file 0..65535 -> float
uint16_t To16(float v);                 // float -> 0..32768
uint8_t To8(float v);

} // namespace gxl
