// Registry of live handles, values, strings and sample conversions.
#include "GXLObjects.h"

#include <climits>
#include <cmath>
#include <unordered_set>

namespace gxl {

namespace {
std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_set<GXLObject*>& Live()
{
    static std::unordered_set<GXLObject*> live;
    return live;
}
std::atomic<uint64_t> g_used{0};
} // namespace

uint64_t MemoryBudget();

void Register(GXLObject* object)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Live().insert(object);
}

GXLErr Check(GXLRef ref, int32_t kind)
{
    if (!ref)
        return GXL_BAD_HANDLE;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (!Live().count(ref))
        return GXL_BAD_HANDLE;
    if (kind != GXL_KIND_ANY && ref->kind != kind)
        return GXL_WRONG_KIND;
    return GXL_OK;
}

std::vector<GXLObject*> RetainLive(int32_t kind)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    std::vector<GXLObject*> out;
    for (GXLObject* o : Live())
        if (o->kind == kind && o->refs.load() > 0) {
            o->refs.fetch_add(1);
            out.push_back(o);
        }
    return out;
}

void RetainObject(GXLObject* object) { object->refs.fetch_add(1); }

void ReleaseObject(GXLObject* object)
{
    if (object->refs.fetch_sub(1) != 1)
        return;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        Live().erase(object);
    }
    delete object;
}

int64_t CountLive(int32_t kind)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    int64_t n = 0;
    for (GXLObject* o : Live())
        if (kind == GXL_KIND_ANY || o->kind == kind)
            ++n;
    return n;
}

void ChargeMemory(uint64_t bytes)
{
    uint64_t before = g_used.fetch_add(bytes);
    if (before + bytes > MemoryBudget()) {
        g_used.fetch_sub(bytes);
        throw Failure{GXL_OUT_OF_MEMORY};
    }
}

void UnchargeMemory(uint64_t bytes) { g_used.fetch_sub(bytes); }

Value* DictObj::Find(const std::string& key)
{
    for (auto& kv : items)
        if (kv.first == key)
            return &kv.second;
    return nullptr;
}

const Value* DictObj::Find(const std::string& key) const
{
    for (auto& kv : items)
        if (kv.first == key)
            return &kv.second;
    return nullptr;
}

void DictObj::Put(const std::string& key, Value v)
{
    if (Value* old = Find(key))
        *old = std::move(v);
    else
        items.emplace_back(key, std::move(v));
}

void DictObj::Remove(const std::string& key)
{
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it->first == key) {
            items.erase(it);
            return;
        }
}

Value DeepCopy(const Value& v)
{
    Value c = v;
    if (v.dict)
        c.dict = DeepCopy(*v.dict);
    if (v.array) {
        auto a = Make<ArrayObj>();
        for (auto& item : v.array->items)
            a->items.push_back(DeepCopy(item));
        c.array = a;
    }
    return c;
}

Ref<DictObj> DeepCopy(const DictObj& d)
{
    auto c = NewDict(d.className);
    for (auto& kv : d.items)
        c->items.emplace_back(kv.first, DeepCopy(kv.second));
    return c;
}

Ref<DictObj> NewDict(const std::string& cls)
{
    auto d = Make<DictObj>();
    d->className = cls;
    return d;
}

Value RealValue(double d)
{
    Value v;
    v.type = Value::Real;
    v.real = d;
    return v;
}
Value UnitValue(double d, const std::string& unit)
{
    Value v;
    v.type = Value::UnitReal;
    v.real = d;
    v.unit = unit;
    return v;
}
Value IntValue(int64_t i)
{
    Value v;
    v.type = Value::Int;
    v.integer = i;
    return v;
}
Value BoolValue(bool b)
{
    Value v;
    v.type = Value::Bool;
    v.integer = b ? 1 : 0;
    return v;
}
Value EnumValue(const std::string& type, const std::string& value)
{
    Value v;
    v.type = Value::Enum;
    v.enumType = type;
    v.text = value;
    return v;
}
Value StringValue(const std::u16string& s)
{
    Value v;
    v.type = Value::String;
    v.string = s;
    return v;
}
Value DictValue(Ref<DictObj> d)
{
    Value v;
    v.type = Value::Dict;
    v.dict = std::move(d);
    return v;
}
Value ArrayValue(Ref<ArrayObj> a)
{
    Value v;
    v.type = Value::Array;
    v.array = std::move(a);
    return v;
}

const DictObj* SubDict(const DictObj* d, const char* key)
{
    if (!d)
        return nullptr;
    const Value* v = d->Find(key);
    return v && v->type == Value::Dict ? v->dict.get() : nullptr;
}

double NumberOr(const DictObj* d, const char* key, double fallback)
{
    if (!d)
        return fallback;
    const Value* v = d->Find(key);
    if (!v)
        return fallback;
    if (v->type == Value::Real || v->type == Value::UnitReal)
        return v->real;
    if (v->type == Value::Int)
        return double(v->integer);
    return fallback;
}

int64_t ClampToInt(double v, int64_t lo, int64_t hi)
{
    if (!(v >= double(lo)))
        return lo;
    if (v >= double(hi))
        return hi;
    return int64_t(v);
}

int64_t IntOr(const DictObj* d, const char* key, int64_t fallback)
{
    if (!d)
        return fallback;
    const Value* v = d->Find(key);
    if (!v)
        return fallback;
    if (v->type == Value::Int)
        return v->integer;
    if (v->type == Value::Real || v->type == Value::UnitReal)
        return ClampToInt(v->real, INT64_MIN / 2, INT64_MAX / 2);
    return fallback;
}

bool BoolOr(const DictObj* d, const char* key, bool fallback)
{
    if (!d)
        return fallback;
    const Value* v = d->Find(key);
    return v && v->type == Value::Bool ? v->integer != 0 : fallback;
}

std::string EnumOr(const DictObj* d, const char* key, const std::string& fallback)
{
    if (!d)
        return fallback;
    const Value* v = d->Find(key);
    return v && v->type == Value::Enum ? v->text : fallback;
}

std::string ToUtf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Invalid UTF-8 falls back to Latin-1 byte by byte, which is how older
// writers store names.
std::u16string FromUtf8(const std::string& s)
{
    std::u16string out;
    size_t i = 0;
    bool valid = true;
    while (i < s.size()) {
        uint8_t b = uint8_t(s[i]);
        uint32_t c;
        size_t n;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            n = 4;
        } else {
            valid = false;
            break;
        }
        if (i + n > s.size()) {
            valid = false;
            break;
        }
        for (size_t k = 1; k < n; ++k) {
            uint8_t t = uint8_t(s[i + k]);
            if ((t & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (t & 0x3F);
        }
        if (!valid)
            break;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += n;
    }
    if (valid)
        return out;
    out.clear();
    for (char ch : s)
        out += char16_t(uint8_t(ch));
    return out;
}

PixelsObj::~PixelsObj()
{
    if (charged)
        UnchargeMemory(charged);
}

void PixelsObj::Allocate(int channels)
{
    uint64_t w = uint64_t(std::max<int64_t>(0, Width()));
    uint64_t h = uint64_t(std::max<int64_t>(0, Height()));
    uint64_t bytes = w * h * uint64_t(SampleBytes()) * uint64_t(channels);
    ChargeMemory(bytes);
    charged += bytes;
    planes.assign(size_t(channels), std::vector<uint8_t>(size_t(w * h * uint64_t(SampleBytes())), 0));
}

float PixelsObj::Get(int c, int64_t i) const
{
    const uint8_t* p = planes[size_t(c)].data();
    switch (SampleBytes()) {
    case 1: return p[i] / 255.0f;
    case 2: return reinterpret_cast<const uint16_t*>(p)[i] / 32768.0f;
    default: return reinterpret_cast<const float*>(p)[i];
    }
}

void PixelsObj::Set(int c, int64_t i, float v)
{
    uint8_t* p = planes[size_t(c)].data();
    switch (SampleBytes()) {
    case 1: p[i] = To8(v); break;
    case 2: reinterpret_cast<uint16_t*>(p)[i] = To16(v); break;
    default: reinterpret_cast<float*>(p)[i] = v; break;
    }
}

float FromStored16(uint16_t v)
{
    // The stored value to a whole number of 1 / 32768ths, rounding up.
    const uint32_t steps = (uint32_t(v) * 32768u + 32767u) / 65535u;
    return float(steps) / 32768.0f;
}

uint16_t To16(float v)
{
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 32768;
    return uint16_t(std::lround(v * 32768.0f));
}

uint8_t To8(float v)
{
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 255;
    return uint8_t(std::lround(v * 255.0f));
}

} // namespace gxl
