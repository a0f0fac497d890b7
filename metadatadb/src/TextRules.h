// Text rules shared by the full-text and quick-search indexes: word
// characters, word splitting, index texts and stored column names.
#pragma once

#include <set>
#include <string_view>
#include <vector>

#include "qelmetadatadb/ErrorState.h"

namespace qelmetadatadb {

// Non-ASCII units, ASCII letters and digits, "_" and "$" make words.
bool IsWordChar(char16_t unit);

// A cursor over one text that delivers each run of word characters once.
class WordTokenizer {
public:
    explicit WordTokenizer(std::u16string_view text) : m_text(text) {}
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The run at the cursor (empty at the end, or on a leading separator).
    String NextWord();

private:
    std::u16string_view m_text;
    size_t m_pos = 0;
};

// Every step of a tokenizer over the text: one step, then more while not at
// the end. An empty text or a leading separator gives an empty first word.
std::vector<String> SplitWords(std::u16string_view text);
// The non-empty words only.
std::vector<String> Words(std::u16string_view text);

// The text with every separator replaced by a space.
String MakeIndexText(std::u16string_view text);
// Stored column name: the words joined, digits to a..j, letters lower, "_" to "k".
String MakeColumnName(std::u16string_view field);
String MakeDefaultColumnName(int32_t number);

// A word as it goes into an FTS MATCH expression: ASCII letters lower-cased,
// so a stored "OR", "AND" or "NEAR" is never read as an operator.
String MatchWord(std::u16string_view word);
// The text as a LIKE pattern that matches it literally (with ESCAPE '\').
String EscapeLike(std::u16string_view text);
// An identifier between double quotes.
String QuoteIdentifier(std::u16string_view name);

// Appends to out, in order, every element that the multiset holds n times
// (once each); n = 1 takes every distinct element.
void IntersectCounts(const std::multiset<String>& found, int n, std::vector<String>& out);
// The column-set key of the count cache: the names without separator.
String JoinColumns(const std::vector<String>& columns);
// Removes every occurrence of what, ASCII letters compared without case.
void RemoveAllIgnoringCase(String& text, std::u16string_view what);

} // namespace qelmetadatadb
