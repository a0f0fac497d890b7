#include "QDR/ImmutableString.h"

#include <functional>

namespace QDR {

namespace {
const zereviz::UTF16String kEmpty16;
const std::string kEmpty8;
} // namespace

std::shared_ptr<const ImmutableString::Rep> ImmutableString::MakeRep(zereviz::UTF16String utf16, std::string utf8)
{
    if (utf16.empty())
        return nullptr;
    auto rep = std::make_shared<Rep>();
    rep->hash = std::hash<std::u16string_view>()(utf16);
    rep->utf16 = std::move(utf16);
    rep->utf8 = std::move(utf8);
    return rep;
}

ImmutableString::ImmutableString(const char* utf8) : ImmutableString(std::string_view(utf8 ? utf8 : "")) {}

ImmutableString::ImmutableString(std::string_view utf8)
{
    zereviz::UTF16String text = zereviz::utility::UTF8to16(utf8);
    // Keep the UTF-8 form canonical (bad sequences were replaced).
    std::string canonical = zereviz::utility::UTF16to8(text);
    mRep = MakeRep(std::move(text), std::move(canonical));
}

ImmutableString::ImmutableString(const char16_t* text) : ImmutableString(std::u16string_view(text ? text : u"")) {}

ImmutableString::ImmutableString(std::u16string_view text)
    : mRep(MakeRep(zereviz::UTF16String(text), zereviz::utility::UTF16to8(text)))
{
}

const zereviz::UTF16String& ImmutableString::ToUTF16String() const { return mRep ? mRep->utf16 : kEmpty16; }

const std::string& ImmutableString::ToStdString() const { return mRep ? mRep->utf8 : kEmpty8; }

} // namespace QDR
