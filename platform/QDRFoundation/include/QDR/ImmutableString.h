// A shared, unchangeable text used for keys and station names: cheap to
// copy, hashed once, and equal exactly when the texts are equal.
#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "qelcore/String.h"

namespace QDR {

class ImmutableString {
public:
    ImmutableString() = default;
    ImmutableString(const char* utf8);
    ImmutableString(std::string_view utf8);
    ImmutableString(const std::string& utf8) : ImmutableString(std::string_view(utf8)) {}
    ImmutableString(const char16_t* text);
    ImmutableString(std::u16string_view text);
    ImmutableString(const zereviz::UTF16String& text) : ImmutableString(std::u16string_view(text)) {}

    // From a literal that lives as long as the program (keys, station names).
    static ImmutableString CreateStatic(const char* literal) { return ImmutableString(literal); }
    // From text made at run time.
    static ImmutableString CreateDynamic(std::u16string_view text) { return ImmutableString(text); }
    static ImmutableString CreateDynamic(std::string_view utf8) { return ImmutableString(utf8); }

    const zereviz::UTF16String& ToUTF16String() const;
    // The text as UTF-8.
    const std::string& ToStdString() const;
    const char* c_str() const { return ToStdString().c_str(); }

    bool IsEmpty() const { return !mRep || mRep->utf16.empty(); }
    bool empty() const { return IsEmpty(); }
    size_t Length() const { return mRep ? mRep->utf16.size() : 0; }
    size_t Hash() const { return mRep ? mRep->hash : 0; }

    friend bool operator==(const ImmutableString& a, const ImmutableString& b)
    {
        if (a.mRep == b.mRep)
            return true;
        return a.Hash() == b.Hash() && a.ToUTF16String() == b.ToUTF16String();
    }
    friend std::strong_ordering operator<=>(const ImmutableString& a, const ImmutableString& b)
    {
        return a.ToUTF16String() <=> b.ToUTF16String();
    }

private:
    struct Rep {
        zereviz::UTF16String utf16;
        std::string utf8;
        size_t hash = 0;
    };
    static std::shared_ptr<const Rep> MakeRep(zereviz::UTF16String utf16, std::string utf8);

    std::shared_ptr<const Rep> mRep;
};

} // namespace QDR

template <>
struct std::hash<QDR::ImmutableString> {
    size_t operator()(const QDR::ImmutableString& s) const noexcept { return s.Hash(); }
};
