/*
 * Builds sub-keys, the texts of three exceptions and delimited number lists, and reads such lists
 * back. MakeDelimitedText joins integers with kDataDelimiter; ReadParts and ReadPAR fetch a text
 * through ReadValue, split it at the same delimiter and convert the pieces. Both hand over their
 * numbers only after every piece has parsed, so a failed read leaves the caller's target as it
 * was.
 */
#include "BE/Serialization.h"

namespace BE {

using zereviz::UTF16String;
using zereviz::utility::NumberToString;

// Appends a dot and the index: key "Clip" with index 3 gives "Clip.3".
Key CreateKeyWithIndex(const Key& key, uint32_t index)
{
    return Key(key.ToUTF16String() + u"." + NumberToString(index));
}

exSerializeableTypeMismatch::exSerializeableTypeMismatch(const Key& key, Kvx::ValueTypeCode expected,
                                                         Kvx::ValueTypeCode stored)
    : QDR::Exception(u"The value under \"" + key.ToUTF16String() + u"\" has type " + NumberToString(stored) +
                     u", not " + NumberToString(expected) + u"."),
      mKey(key), mExpected(expected), mStored(stored)
{
}

exIncomingObjectVersionTooOld::exIncomingObjectVersionTooOld(const QDR::ImmutableString& className, uint32_t version)
    : QDR::Exception(u"Stored " + className.ToUTF16String() + u" version " + NumberToString(version) +
                     u" is too old to read."),
      mClassName(className), mVersion(version)
{
}

exMapInsertionFailure::exMapInsertionFailure(const Key& listKey, uint32_t itemNumber)
    : QDR::Exception(u"Item " + NumberToString(itemNumber) + u" of \"" + listKey.ToUTF16String() +
                     u"\" repeats a key."),
      mListKey(listKey), mItemNumber(itemNumber)
{
}

UTF16String MakeDelimitedText(std::initializer_list<int64_t> parts)
{
    UTF16String out;
    bool first = true;
    for (int64_t p : parts) {
        // The delimiter goes before each part except the first, so an empty list gives an empty
        // text and none ends in a delimiter.
        if (!first)
            out += kDataDelimiter;
        out += NumberToString(p);
        first = false;
    }
    return out;
}

QDR::Result DataReader::ReadParts(const Key& key, int count, const std::function<void(const int64_t*)>& store)
{
    SerializeableValue<UTF16String> text;
    const QDR::Result r = ReadValue(key, text);
    if (r != QDR::kSuccess)
        return r;
    // Callers must keep count at 4 or below, the size of this array.
    int64_t values[4] = {};
    std::u16string_view rest = text.GetValue();
    const std::u16string_view delimiter = kDataDelimiter;
    for (int i = 0; i < count; ++i) {
        // The last part takes all the remaining text; an earlier one must end at a delimiter, or
        // the text is rejected.
        const size_t at = i + 1 < count ? rest.find(delimiter) : rest.size();
        if (at == std::u16string_view::npos)
            return kResultBadValueText;
        int32_t v = 0;
        if (!Kvx::ValueTraits<int32_t>::FromText(rest.substr(0, at), v))
            return kResultBadValueText;
        values[i] = v;
        // After the last part, at equals rest.size(), and a substr beyond the end would throw, so
        // rest becomes empty instead.
        rest = at < rest.size() ? rest.substr(at + delimiter.size()) : std::u16string_view();
    }
    store(values);
    return QDR::kSuccess;
}

QDR::Result DataReader::ReadPAR(const Key& key, qelmediatypes::PixelAspectRatio& par)
{
    SerializeableValue<UTF16String> text;
    const QDR::Result r = ReadValue(key, text);
    if (r != QDR::kSuccess)
        return r;
    const std::u16string_view t = text.GetValue();
    const size_t at = t.find(kDataDelimiter);
    uint32_t n = 0, d = 0;
    if (at == std::u16string_view::npos || !Kvx::ValueTraits<uint32_t>::FromText(t.substr(0, at), n) ||
        !Kvx::ValueTraits<uint32_t>::FromText(t.substr(at + 1), d))
        return kResultBadValueText;
    par = qelmediatypes::PixelAspectRatio(n, d);
    return QDR::kSuccess;
}

} // namespace BE
