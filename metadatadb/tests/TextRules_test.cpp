#include "TestSupport.h"
#include "TextRules.h"

using namespace qelmetadatadb;
using namespace mdbtest;

// Word characters: non-ASCII, ASCII letters and digits, "_" and "$".
TEST(TextRules, WordCharacters)
{
    for (char16_t c : std::u16string(u"azAZ09_$\u00e9\u4e2d\u0080\uffff"))
        EXPECT_TRUE(IsWordChar(c)) << int(c);
    for (char16_t c : std::u16string(u" \t\n'\"-.,;:!?()[]{}<>`~@#%^&*+=|\\/\x7f"))
        EXPECT_FALSE(IsWordChar(c)) << int(c);
    EXPECT_TRUE(IsWordChar(char16_t(0xD800))); // a lone surrogate counts as non-ASCII
}

// Each step of the tokenizer, empty words included where they occur.
TEST(TextRules, SplitWords)
{
    struct Case {
        String text;
        std::vector<String> words;
    };
    const Case cases[] = {
        {u"", {u""}},
        {u"Hello, world", {u"Hello", u"world"}},
        {u" leading", {u"", u"leading"}},
        {u"trailing!!  ", {u"trailing"}},
        {u"it's a test-case", {u"it", u"s", u"a", u"test", u"case"}},
        {u"a_b $c", {u"a_b", u"$c"}},
        {u"   ", {u""}},
    };
    for (auto& c : cases)
        EXPECT_EQ(SplitWords(c.text), c.words) << N(c.text);
    EXPECT_EQ(Words(u" x  y "), (std::vector<String>{u"x", u"y"}));
}

// Stored column names: words joined, digits to letters, upper to lower, "_" to "k".
TEST(TextRules, ColumnNames)
{
    struct Case {
        String field, column;
    };
    const Case cases[] = {
        {u"Title", u"title"},   {u"Scene_2 Name", u"scenekcname"},    {u" Notes", u"notes"},
        {u"col10", u"colba"},   {u"Clip Name 2", u"clipnamec"},       {u"my_col", u"mykcol"},
        {u"$Price", u"$price"}, {u"\u00c9t\u00e9", u"\u00c9t\u00e9"}, {u"!!!", u""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(MakeColumnName(c.field), c.column) << N(c.field);
        EXPECT_EQ(MakeColumnName(MakeColumnName(c.field)), c.column) << N(c.field);
    }
    EXPECT_EQ(MakeDefaultColumnName(11), u"col11");
}

// The index text keeps the length and turns separators into spaces.
TEST(TextRules, IndexText)
{
    EXPECT_EQ(MakeIndexText(u"Hello, world"), u"Hello  world");
    EXPECT_EQ(MakeIndexText(u"it's a test-case"), u"it s a test case");
    EXPECT_EQ(MakeIndexText(u"--"), u"  ");
}

// LIKE escaping makes "%", "_" and the escape itself literal; MATCH words lose ASCII capitals.
TEST(TextRules, EscapingAndMatchWords)
{
    EXPECT_EQ(EscapeLike(u"a%b_c\\d"), u"a\\%b\\_c\\\\d");
    EXPECT_EQ(MatchWord(u"OR"), u"or");
    EXPECT_EQ(MatchWord(u"NEAR\u00c9"), u"near\u00c9");
    EXPECT_EQ(QuoteIdentifier(u"a\"b"), u"\"a\"\"b\"");
}

// The intersection keeps what every one of n sets held.
TEST(TextRules, IntersectCounts)
{
    std::multiset<String> found{u"a", u"a", u"b", u"c", u"c", u"c"};
    std::vector<String> out;
    IntersectCounts(found, 2, out);
    EXPECT_EQ(out, (std::vector<String>{u"a", u"c"}));
    out.clear();
    IntersectCounts(std::multiset<String>{u"b", u"a"}, 1, out);
    EXPECT_EQ(out, (std::vector<String>{u"a", u"b"}));
    out.clear();
    IntersectCounts(found, 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(JoinColumns({u"title", u"notes"}), u"titlenotes");
}

// The keyword goes in whatever ASCII case it was typed.
TEST(TextRules, RemoveAllIgnoringCase)
{
    String text = u"[find FACES] beach [Find Faces]";
    RemoveAllIgnoringCase(text, u"[Find Faces]");
    EXPECT_EQ(text, u" beach ");
}
