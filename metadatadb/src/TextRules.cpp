#include "TextRules.h"

#include "qelcore/String.h"

namespace qelmetadatadb {

bool IsWordChar(char16_t unit)
{
    // Every unit from U+0080 up (a lone surrogate included) has a UTF-8 form
    // that starts with a byte of 0x80 or more.
    if (unit >= 0x80)
        return true;
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
           unit == u'_' || unit == u'$';
}

String WordTokenizer::NextWord()
{
    if (AtEnd())
        return {};
    size_t start = m_pos;
    while (m_pos < m_text.size() && IsWordChar(m_text[m_pos]))
        ++m_pos;
    String word(m_text.substr(start, m_pos - start));
    while (m_pos < m_text.size() && !IsWordChar(m_text[m_pos]))
        ++m_pos;
    return word;
}

std::vector<String> SplitWords(std::u16string_view text)
{
    std::vector<String> words;
    WordTokenizer tokenizer(text);
    do {
        words.push_back(tokenizer.NextWord());
    } while (!tokenizer.AtEnd());
    return words;
}

std::vector<String> Words(std::u16string_view text)
{
    std::vector<String> words;
    for (auto& w : SplitWords(text))
        if (!w.empty())
            words.push_back(std::move(w));
    return words;
}

String MakeIndexText(std::u16string_view text)
{
    String out(text);
    for (auto& c : out)
        if (!IsWordChar(c))
            c = u' ';
    return out;
}

String MakeColumnName(std::u16string_view field)
{
    String name;
    for (auto& w : SplitWords(field))
        name += w;
    for (auto& c : name) {
        if (c >= u'0' && c <= u'9')
            c = char16_t(c + 0x31);
        else if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 0x20);
        else if (c == u'_')
            c = u'k';
    }
    return name;
}

String MakeDefaultColumnName(int32_t number) { return u"col" + zereviz::utility::NumberToString(number); }

String MatchWord(std::u16string_view word)
{
    String out(word);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 0x20);
    return out;
}

String EscapeLike(std::u16string_view text)
{
    String out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

String QuoteIdentifier(std::u16string_view name)
{
    String out = u"\"";
    for (char16_t c : name) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

void IntersectCounts(const std::multiset<String>& found, int n, std::vector<String>& out)
{
    if (found.empty() || n <= 0)
        return;
    int run = 0;
    const String* previous = nullptr;
    for (auto& uid : found) {
        run = (previous && *previous == uid) ? run + 1 : 1;
        previous = &uid;
        if (run == n)
            out.push_back(uid);
    }
}

String JoinColumns(const std::vector<String>& columns)
{
    String key;
    for (auto& c : columns)
        key += c;
    return key;
}

void RemoveAllIgnoringCase(String& text, std::u16string_view what)
{
    if (what.empty())
        return;
    const String lowWhat = MatchWord(what);
    String out;
    size_t i = 0;
    while (i < text.size()) {
        if (i + what.size() <= text.size() && MatchWord(std::u16string_view(text).substr(i, what.size())) == lowWhat) {
            i += what.size();
            continue;
        }
        out += text[i++];
    }
    text = std::move(out);
}

} // namespace qelmetadatadb
