#include "qt32link/QT32DataStructuresJSONSupport.h"

#include <string>

#include "QDR/QDRUnknown.h"
#include "qelcore/Error.h"

namespace QT32Link {

using qelmarshal::AddToObject;
using qelmarshal::AppendToArray;
using qelmarshal::GetVariantInObject;
using qelmarshal::MakeArray;
using qelmarshal::MakeObject;
using qelmediatypes::PixelFormatProperties;
using zereviz::utility::Guid;

namespace {

template <class T>
Variant hold(T value)
{
    return Variant(new boost::any(std::move(value)));
}

void checkResult(QDR::Result result)
{
    zereviz::config::CheckInputContract(QDR::ResultSucceeded(result), "QDR::ResultSucceeded(result)", __FILE__,
                                        __LINE__);
}

// The groups of the pixel-format property word, in writing order.
struct PropertyGroup {
    const char* key;
    uint32_t shift, width;
};
constexpr PropertyGroup kPropertyGroups[] = {
    {"colorspace", 0, 1},       {"channelbitdepth", 1, 3}, {"channelstoragetype", 4, 1},
    {"colorcoding", 5, 1},      {"alphachannel", 6, 3},    {"subsampling", 9, 2},
    {"endian", 11, 1},          {"colorgamma", 12, 1},     {"compressedformat", 13, 4},
    {"pixelformattype", 17, 2},
};
constexpr uint32_t kAbsentProperties = 0x1E000;

// Wide characters of the standard library, as UTF-16.
UTF16String fromWide(const std::wstring& w)
{
    UTF16String out;
    for (wchar_t wc : w) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wide character is a whole code point
        const uint32_t c = uint32_t(wc);
        if (c == 0)
            break;
        if (c >= 0x10000 && c <= 0x10FFFF) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

} // namespace

UTF16String EscapeString(const UTF16String& text)
{
    UTF16String out;
    out.reserve(size_t(double(text.size()) * 1.2));
    for (char16_t c : text) {
        if (c == 0)
            break;
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    return out;
}

// --- writers ---

Variant MakeVariant(uint32_t value) { return hold(uint64_t(value)); }
Variant MakeVariant(uint64_t value) { return hold(value); }
Variant MakeVariant(int32_t value) { return hold(int64_t(value)); }
Variant MakeVariant(int64_t value) { return hold(value); }
Variant MakeVariant(bool value) { return hold(value); }
Variant MakeVariant(double value) { return hold(value); }
Variant MakeVariant(const UTF16String& value) { return hold(EscapeString(value)); }
Variant MakeVariant(const std::string& utf8) { return hold(EscapeString(zereviz::utility::UTF8to16(utf8))); }
Variant MakeVariant(const Guid& value) { return hold(EscapeString(value.AsString())); }

Variant MakeVariant(const Kvx::BinaryData& value)
{
    std::string text;
    const QDR::Result result = Kvx::EncodeBinaryDataToUTF8String(value, text);
    checkResult(result);
    return hold(EscapeString(zereviz::utility::UTF8to16(text)));
}

Variant MakeVariant(PixelFormatProperties value)
{
    Variant object = MakeObject();
    for (const PropertyGroup& g : kPropertyGroups)
        AddToObject(object, g.key, hold(int64_t(value.Get(g.shift, g.width))));
    return object;
}

Variant MakeVariant(const qelmediatypes::PixelFormat& value)
{
    Variant object = MakeObject();
    AddVariantToObject(object, "fourcc", value.GetFourCC());
    AddVariantToObject(object, "properties", value.GetProperties());
    return object;
}

void AddVariantToObject(Variant& object, const char* key, uint32_t value)
{
    AddToObject(object, key, MakeVariant(value));
}
void AddVariantToObject(Variant& object, const char* key, uint64_t value)
{
    AddToObject(object, key, MakeVariant(value));
}
void AddVariantToObject(Variant& object, const char* key, const UTF16String& value)
{
    AddToObject(object, key, MakeVariant(value));
}
void AddVariantToObject(Variant& object, const char* key, int32_t value)
{
    AddToObject(object, key, MakeVariant(value));
}
void AddVariantToObject(Variant& object, const char* key, bool value) { AddToObject(object, key, MakeVariant(value)); }
void AddVariantToObject(Variant& object, const char* key, int64_t value)
{
    AddToObject(object, key, MakeVariant(value));
}
void AddVariantToObject(Variant& object, const char* key, const Kvx::BinaryData& value)
{
    // Made first, so a failed encoding adds nothing.
    Variant v = MakeVariant(value);
    AddToObject(object, key, v);
}
void AddVariantToObject(Variant& object, const char* key, double value)
{
    AddToObject(object, key, MakeVariant(value));
}
void AddVariantToObject(Variant& object, const char* key, PixelFormatProperties value)
{
    AddToObject(object, key, MakeVariant(value));
}

// --- conversions ---

UTF16String VariantToWString(const Variant& v)
{
    if (!v)
        throw boost::bad_any_cast();
    if (const std::wstring* w = boost::any_cast<std::wstring>(v.get()))
        return fromWide(*w);
    return boost::any_cast<const UTF16String&>(*v);
}

std::string VariantToUTF8String(const Variant& v) { return zereviz::utility::UTF16to8(VariantToWString(v)); }

Guid VariantToGuid(const Variant& v) { return Guid::Parse(VariantToWString(v)).value_or(Guid()); }

Kvx::BinaryData VariantToBinaryData(const Variant& v)
{
    const std::string text = VariantToUTF8String(v);
    Kvx::BinaryData data;
    const QDR::Result result = Kvx::DecodeBinaryDataFromUTF8String(text, data);
    checkResult(result);
    return data;
}

double VariantToDouble(const Variant& v)
{
    if (!v)
        throw boost::bad_any_cast();
    if (const uint64_t* u = boost::any_cast<uint64_t>(v.get())) {
        // The low 63 bits as signed, plus 2^63 when the top bit is set.
        double d = double(int64_t(*u & 0x7FFFFFFFFFFFFFFFull));
        if (*u >> 63)
            d += 9223372036854775808.0;
        return d;
    }
    if (const int64_t* i = boost::any_cast<int64_t>(v.get()))
        return double(*i);
    return boost::any_cast<double>(*v);
}

int64_t VariantToInt64(const Variant& v)
{
    if (!v)
        throw boost::bad_any_cast();
    if (const uint64_t* u = boost::any_cast<uint64_t>(v.get()))
        return int64_t(*u);
    return boost::any_cast<int64_t>(*v);
}

int32_t VariantToInt32(const Variant& v) { return int32_t(uint32_t(uint64_t(VariantToInt64(v)))); }

bool VariantToBool(const Variant& v)
{
    if (!v)
        throw boost::bad_any_cast();
    return boost::any_cast<bool>(*v);
}

const Object& AsObject(const Variant& v)
{
    if (!v)
        throw boost::bad_any_cast();
    return boost::any_cast<const Object&>(*v);
}

const Array& AsArray(const Variant& v)
{
    if (!v)
        throw boost::bad_any_cast();
    return boost::any_cast<const Array&>(*v);
}

void VariantToInt32Array(const Variant& v, std::vector<int32_t>& list)
{
    const Array copy = AsArray(v);
    for (const Variant& e : copy)
        list.push_back(VariantToInt32(e));
}

PixelFormatProperties VariantToPixelFormatProperties(const Variant& v)
{
    const Object& map = AsObject(v);
    PixelFormatProperties p(kAbsentProperties);
    for (const PropertyGroup& g : kPropertyGroups)
        if (qelmarshal::ObjectHasProperty(map, g.key))
            p.Set(g.shift, g.width, uint32_t(GetInt32FromObject(map, g.key)));
    return PixelFormatProperties(p.GetBits() & 0x7FFFFu);
}

qelmediatypes::PixelFormat VariantToPixelFormat(const Variant& v)
{
    const Object& map = AsObject(v);
    return qelmediatypes::PixelFormat(uint32_t(GetInt32FromObject(map, "fourcc")),
                                      GetPixelFormatPropertiesFromObject(map, "properties"));
}

qelmediatypes::FrameRate VariantToFrameRate(const Variant& v)
{
    return qelmediatypes::FrameRate::Create(GetInt64FromObject(AsObject(v), "ticksperframe"));
}

qelmediatypes::PixelAspectRatio VariantToPixelAspectRatio(const Variant& v)
{
    const Object& map = AsObject(v);
    return qelmediatypes::PixelAspectRatio(uint32_t(GetInt32FromObject(map, "numerator")),
                                           uint32_t(GetInt32FromObject(map, "denominator")));
}

// --- readers by key ---

UTF16String GetWStringFromObject(const Object& map, const char* key)
{
    Variant m = GetVariantInObject(map, key);
    return m ? VariantToWString(m) : UTF16String();
}
void GetWStringFromObject(const Object& map, const char* key, UTF16String& out)
{
    out = GetWStringFromObject(map, key);
}
bool GetBoolFromObject(const Object& map, const char* key)
{
    Variant m = GetVariantInObject(map, key);
    return m ? VariantToBool(m) : false;
}
double GetDoubleFromObject(const Object& map, const char* key)
{
    Variant m = GetVariantInObject(map, key);
    return m ? VariantToDouble(m) : 0.0;
}
int64_t GetInt64FromObject(const Object& map, const char* key)
{
    Variant m = GetVariantInObject(map, key);
    return m ? VariantToInt64(m) : 0;
}
int32_t GetInt32FromObject(const Object& map, const char* key)
{
    Variant m = GetVariantInObject(map, key);
    return m ? VariantToInt32(m) : 0;
}
float GetFloatFromObject(const Object& map, const char* key) { return float(GetDoubleFromObject(map, key)); }
std::string GetUTF8StringFromObject(const Object& map, const char* key)
{
    Variant m = GetVariantInObject(map, key);
    return m ? VariantToUTF8String(m) : std::string();
}
void GetUTF8StringFromObject(const Object& map, const char* key, std::string& out)
{
    out = GetUTF8StringFromObject(map, key);
}
Guid GetGuidFromObject(const Object& map, const char* key)
{
    Variant m = GetVariantInObject(map, key);
    return m ? VariantToGuid(m) : Guid();
}
Kvx::BinaryData GetBinaryDataFromObject(const Object& map, const char* key)
{
    Variant m = GetVariantInObject(map, key);
    return m ? VariantToBinaryData(m) : Kvx::BinaryData();
}
void GetBinaryDataFromObject(const Object& map, const char* key, Kvx::BinaryData& out)
{
    out = GetBinaryDataFromObject(map, key);
}
void GetOptionalGuidFromObject(const Object& map, const char* key, Guid& guid)
{
    if (qelmarshal::ObjectHasProperty(map, key))
        guid = GetGuidFromObject(map, key);
}
PixelFormatProperties GetPixelFormatPropertiesFromObject(const Object& map, const char* key)
{
    Variant m = GetVariantInObject(map, key);
    return m ? VariantToPixelFormatProperties(m) : PixelFormatProperties(kAbsentProperties);
}
qelmediatypes::PixelAspectRatio GetPixelAspectRatioFromObject(const Object& map, const char* key)
{
    Variant m = GetVariantInObject(map, key);
    return m ? VariantToPixelAspectRatio(m) : qelmediatypes::PixelAspectRatio();
}

UTF16String GetWStringFromValue(const Variant& v, const char* key)
{
    Variant m = GetVariantInObject(v, key);
    return m ? VariantToWString(m) : UTF16String();
}
int32_t GetInt32FromValue(const Variant& v, const char* key)
{
    Variant m = GetVariantInObject(v, key);
    return m ? VariantToInt32(m) : 0;
}
bool GetBoolFromValue(const Variant& v, const char* key)
{
    Variant m = GetVariantInObject(v, key);
    return m ? VariantToBool(m) : false;
}

} // namespace QT32Link
