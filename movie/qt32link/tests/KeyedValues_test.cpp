// Field values in variant trees: the escaping, the integer and real rules,
// the kinds each reader accepts, absent members, pixel-format properties,
// binary data and GUIDs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "qelcore/Error.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"

namespace {

using namespace QT32Link;
using qelmarshal::AddToObject;
using qelmarshal::GetVariantInObject;
using qelmarshal::MakeObject;

template <class T>
Variant V(T v)
{
    return Variant(new boost::any(std::move(v)));
}

const Object& Map(const Variant& v) { return AsObject(v); }

// The client's escaping: backslash and double quote only, cut at a zero unit.
TEST(KeyedValues, StringsAreEscapedAndCutAtZero)
{
    struct Case {
        UTF16String in, out;
    };
    const Case cases[] = {
        {u"a\\b", u"a\\\\b"},
        {u"say \"hi\"", u"say \\\"hi\\\""},
        {u"", u""},
        {UTF16String(u"ab\0cd", 5), u"ab"},
        {u"tab\tand/slash\u00e9", u"tab\tand/slash\u00e9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeString(c.in), c.out);
        Variant obj = MakeObject();
        AddVariantToObject(obj, "s", c.in);
        // Reading never undoes the escaping.
        EXPECT_EQ(GetWStringFromObject(Map(obj), "s"), c.out);
    }
}

// Integers keep their sign kind when written and give their low 32 bits
// when read into a 32-bit field.
TEST(KeyedValues, IntegerRules)
{
    Variant obj = MakeObject();
    AddVariantToObject(obj, "signed", int32_t(-1));
    AddVariantToObject(obj, "unsigned", uint32_t(0xFFFFFFFFu));
    AddToObject(obj, "big", V(uint64_t((1ull << 32) + 7)));
    AddToObject(obj, "max", V(std::numeric_limits<uint64_t>::max()));
    AddToObject(obj, "minus3", V(int64_t(-3)));
    const Object& m = Map(obj);
    EXPECT_EQ(GetVariantInObject(m, "signed")->type(), typeid(int64_t));
    EXPECT_EQ(boost::any_cast<int64_t>(*GetVariantInObject(m, "signed")), -1);
    EXPECT_EQ(GetVariantInObject(m, "unsigned")->type(), typeid(uint64_t));
    EXPECT_EQ(boost::any_cast<uint64_t>(*GetVariantInObject(m, "unsigned")), 0xFFFFFFFFull);
    struct Case {
        const char* key;
        uint32_t bits32;
        int64_t value64;
        double real;
    };
    const Case cases[] = {
        {"signed", 0xFFFFFFFFu, -1, -1.0},          {"unsigned", 0xFFFFFFFFu, 0xFFFFFFFFll, 4294967295.0},
        {"big", 7u, (1ll << 32) + 7, 4294967303.0}, {"max", 0xFFFFFFFFu, -1, 18446744073709551616.0},
        {"minus3", 0xFFFFFFFDu, -3, -3.0},          {"absent", 0u, 0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uint32_t(GetInt32FromObject(m, c.key)), c.bits32) << c.key;
        EXPECT_EQ(GetInt64FromObject(m, c.key), c.value64) << c.key;
        EXPECT_EQ(GetDoubleFromObject(m, c.key), c.real) << c.key;
    }
    EXPECT_EQ(GetInt32FromValue(obj, "big"), 7);
}

// Each reader takes only its kinds; the others throw bad_any_cast.
TEST(KeyedValues, WrongKindsThrow)
{
    Variant obj = MakeObject();
    AddToObject(obj, "one", V(int64_t(1)));
    AddToObject(obj, "real", V(2.0));
    AddToObject(obj, "text", V(UTF16String(u"x")));
    AddToObject(obj, "flag", V(true));
    const Object& m = Map(obj);
    EXPECT_THROW(GetBoolFromObject(m, "one"), boost::bad_any_cast);
    EXPECT_THROW(GetInt32FromObject(m, "real"), boost::bad_any_cast);
    EXPECT_THROW(GetInt64FromObject(m, "text"), boost::bad_any_cast);
    EXPECT_THROW(GetDoubleFromObject(m, "flag"), boost::bad_any_cast);
    EXPECT_THROW(GetWStringFromObject(m, "one"), boost::bad_any_cast);
    EXPECT_THROW(AsArray(GetVariantInObject(m, "one")), boost::bad_any_cast);
    EXPECT_THROW(AsObject(GetVariantInObject(m, "absent")), boost::bad_any_cast);
    EXPECT_EQ(GetDoubleFromObject(m, "real"), 2.0);
    EXPECT_TRUE(GetBoolFromValue(obj, "flag"));
}

// Absent members give the type's absent value; an optional GUID keeps its value.
TEST(KeyedValues, AbsentMembers)
{
    const Variant obj = MakeObject();
    const Object& m = Map(obj);
    EXPECT_FALSE(GetBoolFromObject(m, "k"));
    EXPECT_EQ(GetInt32FromObject(m, "k"), 0);
    EXPECT_EQ(GetInt64FromObject(m, "k"), 0);
    EXPECT_EQ(GetDoubleFromObject(m, "k"), 0.0);
    EXPECT_EQ(GetFloatFromObject(m, "k"), 0.0f);
    EXPECT_EQ(GetWStringFromObject(m, "k"), u"");
    EXPECT_EQ(GetUTF8StringFromObject(m, "k"), "");
    EXPECT_TRUE(GetBinaryDataFromObject(m, "k").empty());
    EXPECT_TRUE(GetGuidFromObject(m, "k").IsNull());
    EXPECT_EQ(GetPixelFormatPropertiesFromObject(m, "k").GetBits(), 0x1E000u);
    const auto kept = zereviz::utility::Guid::CreateUnique();
    auto guid = kept;
    GetOptionalGuidFromObject(m, "k", guid);
    EXPECT_EQ(guid, kept);
    EXPECT_EQ(GetWStringFromValue(obj, "value"), u"");
    EXPECT_EQ(GetInt32FromValue(V(true), "value"), 0); // not an object: no member
}

// A standard-library wide string reads as the UTF-16 string does.
TEST(KeyedValues, WideStringMembersReadAsUtf16)
{
    Variant obj = MakeObject();
    AddToObject(obj, "w", V(std::wstring(L"caf\u00e9 \U0001F600")));
    AddToObject(obj, "u", V(UTF16String(u"caf\u00e9 \U0001F600")));
    AddToObject(obj, "cut", V(std::wstring(L"ab\0cd", 5)));
    const Object& m = Map(obj);
    EXPECT_EQ(GetWStringFromObject(m, "w"), GetWStringFromObject(m, "u"));
    EXPECT_EQ(GetUTF8StringFromObject(m, "w"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(GetWStringFromObject(m, "cut"), u"ab");
}

// Bits 0 to 18 of the property word survive; bits above are dropped.
TEST(KeyedValues, PixelFormatPropertiesKeepBits0To18)
{
    const uint32_t words[] = {0u, 0x1E000u, 0x7FFFFu, 0xFFFFFFFFu, 0x12345u, 0xABC80001u};
    for (uint32_t w : words) {
        Variant obj = MakeObject();
        AddVariantToObject(obj, "p", qelmediatypes::PixelFormatProperties(w));
        EXPECT_EQ(Map(GetVariantInObject(Map(obj), "p")).size(), 10u);
        EXPECT_EQ(GetPixelFormatPropertiesFromObject(Map(obj), "p").GetBits(), w & 0x7FFFFu) << std::hex << w;
    }
    const qelmediatypes::PixelFormat format(0x61726762u, qelmediatypes::PixelFormatProperties(0x1A003u));
    EXPECT_EQ(VariantToPixelFormat(MakeVariant(format)), format);
}

// Binary data round-trips through its text; text that does not decode, and
// a string of a lone surrogate, break the contract.
TEST(KeyedValues, BinaryDataAndGuids)
{
    const Kvx::BinaryData bytes(std::vector<uint8_t>{0, 1, 2, 0xFF, 0x80, 'a'});
    Variant obj = MakeObject();
    AddVariantToObject(obj, "b", bytes);
    AddVariantToObject(obj, "empty", Kvx::BinaryData());
    AddToObject(obj, "bad", V(UTF16String(u"@@not base64@@")));
    const Object& m = Map(obj);
    EXPECT_EQ(GetBinaryDataFromObject(m, "b"), bytes);
    EXPECT_TRUE(GetBinaryDataFromObject(m, "empty").empty());
    EXPECT_THROW(GetBinaryDataFromObject(m, "bad"), zereviz::config::Exception);
    try {
        GetBinaryDataFromObject(m, "bad");
    } catch (const zereviz::config::Exception& e) {
        EXPECT_EQ(e.Key(), zereviz::config::kInputContractViolation);
    }
    const auto guid = zereviz::utility::Guid::CreateUnique();
    Variant g = MakeObject();
    AddToObject(g, "g", MakeVariant(guid));
    EXPECT_EQ(GetGuidFromObject(Map(g), "g"), guid);
    EXPECT_EQ(VariantToWString(MakeVariant(guid)), guid.AsString());
}

// Integer arrays append their elements by the 32-bit rule.
TEST(KeyedValues, IntegerArrays)
{
    Variant a = qelmarshal::MakeArray();
    qelmarshal::AppendToArray(a, V(uint64_t(24)));
    qelmarshal::AppendToArray(a, V(int64_t(-2)));
    qelmarshal::AppendToArray(a, V(uint64_t((1ull << 32) + 1)));
    std::vector<int32_t> list{9};
    VariantToInt32Array(a, list);
    EXPECT_EQ(list, (std::vector<int32_t>{9, 24, -2, 1}));
    qelmarshal::AppendToArray(a, V(0.5));
    std::vector<int32_t> other;
    EXPECT_THROW(VariantToInt32Array(a, other), boost::bad_any_cast);
}

} // namespace
