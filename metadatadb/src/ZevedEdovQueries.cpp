// The query side of the quick-search index: searches, the recent list, the
// word suggestions and the cache of result counts.
#include <algorithm>

#include "qelcore/Localizer.h"
#include "qelcore/String.h"
#include "qelmetadatadb/SchemaNames.h"
#include "qelmetadatadb/ZevedEdovDB.h"

#include "Statement.h"
#include "TextRules.h"

namespace qelmetadatadb {

using namespace schema::zevededov;

namespace {

// One search word can stand for many stored words; past this number the rest are not looked up, so
// clips that hold only those are not found.
constexpr int kWordsPerSearchWord = 1000;
constexpr int kRefreshedRecentTexts = 5;
constexpr const char* kFindFacesKey = "$$$/qelmetadatadb/ZevedEdov/FindFaces=[Find Faces]";

String Q(const String& name) { return QuoteIdentifier(name); }

// Empty text counts as blank too, since all_of is true for an empty range. Only the plain space
// counts: a text made of a tab is not blank.
bool IsBlank(const String& text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

String FindFacesKeyword()
{
    // A host's localiser is outside code: nothing it throws may leave the library.
    try {
        return zereviz::config::Localizer::Get().Localize(kFindFacesKey);
    } catch (...) {
        return zereviz::utility::AsciiToUTF16("[Find Faces]");
    }
}

} // namespace

// Unknown names are dropped and the order of the fields is kept. If none is left the result is
// empty, which CollectMatches takes as every column, not as no column.
std::vector<String> ZevedEdovDB::MatchableColumns(const std::vector<String>& fields)
{
    std::vector<String> columns;
    GetColumns(columns);
    std::vector<String> matchable;
    for (auto& f : fields) {
        String name = MakeColumnName(f);
        if (std::find(columns.begin(), columns.end(), name) != columns.end())
            matchable.push_back(std::move(name));
    }
    return matchable;
}

// Newest first by rowid, as AddToMRU deletes and inserts a repeated text instead of updating its
// row. The call clears the last error, so check an earlier failure before calling it.
bool ZevedEdovDB::GetRecentWords(int limit, std::vector<String>& words)
{
    ClearError();
    if (!m_db)
        return RefuseClosed();
    int rc = QueryStrings(
        m_db, u"SELECT " + Q(word) + u" FROM " + Q(MRUTable) + u" ORDER BY rowid DESC LIMIT ?;",
        [&](Statement& s) { s.Int(1, limit); }, nullptr, &words, m_error.text);
    return CheckResult(rc);
}

bool ZevedEdovDB::AddToMRU(const String& text)
{
    // Blank text is a success that leaves the list untouched, so GetMRUList can be called with no
    // text just to read the list.
    if (IsBlank(text))
        return true;
    std::vector<String> newest;
    if (!GetRecentWords(1, newest)) {
        newest.clear();
        ClearError(); // an unreadable list counts as an empty one
    }
    // Deleting letters adds nothing: with "beach" newest, "bea" is already inside it. The test
    // minds case and looks at the newest entry only.
    if (!newest.empty() && newest.front().find(text) != String::npos)
        return true;
    // Each prefix of the text, matched literally (ASCII case aside), goes:
    // typing a word letter by letter leaves only the word.
    const String del = u"DELETE FROM " + Q(MRUTable) + u" WHERE " + Q(word) + u" LIKE ? ESCAPE '\\';";
    // k reaches the full length, so the text itself is deleted as well and the insert below moves
    // it to the top. For "bea" the deletes are "b", "be" and "bea".
    for (size_t k = 1; k <= text.size(); ++k) {
        int rc = RunStatement(
            m_db, del, [&](Statement& s) { s.Text(1, EscapeLike(text.substr(0, k))); }, m_error.text);
        if (!CheckResult(rc))
            return false;
    }
    int rc = RunStatement(
        m_db, u"INSERT INTO " + Q(MRUTable) + u" (" + Q(word) + u") VALUES (?);",
        [&](Statement& s) { s.Text(1, text); }, m_error.text);
    return CheckResult(rc);
}

// The pattern is matched from the start of a stored suffix, which finds the middle of words: "ell"
// meets the suffix "ello" of "Hello". With wholeWordsOnly just the full-word rows count, so "ell"
// no longer finds "Hello" but "hel" does. DISTINCT is needed because "a" meets three suffixes of
// "banana".
bool ZevedEdovDB::FindWords(const String& text, int limit, bool wholeWordsOnly, std::vector<String>& words)
{
    if (text.empty())
        return true;
    if (!m_db)
        return RefuseClosed();
    String sql = u"SELECT DISTINCT " + Q(word) + u" FROM " + Q(WordSuffixTable) + u" WHERE suffix LIKE ?";
    if (wholeWordsOnly)
        sql += u" AND suffixIsFullWord = 1";
    sql += u" LIMIT ?;";
    // The text keeps its wildcards: a word search is a pattern search.
    int rc = QueryStrings(
        m_db, sql, [&](Statement& s) { s.Text(1, text + u"%").Int(2, limit); }, nullptr, &words, m_error.text);
    return CheckResult(rc);
}

// Adds the clips that hold at least one of the words, one query a word; the set keeps a clip once
// however many words it holds. With no words nothing is run and the answer is true.
bool ZevedEdovDB::CollectMatches(const std::vector<String>& words, const std::vector<String>& matchable,
                                 std::set<String>& uids)
{
    const String sql = u"SELECT " + Q(UIDTable) + u"." + Q(UID) + u" FROM " + Q(UIDTable) + u" JOIN " + Q(StringTable) +
                       u" ON " + Q(UIDTable) + u".rowid = " + Q(StringTable) + u".docid WHERE " + Q(StringTable) +
                       u" MATCH ?;";
    for (auto& w : words) {
        const String matchWord = MatchWord(w);
        String expression;
        // Without columns the bare word searches the whole row. With title and notes each column
        // gets its own term, as in title:X OR notes:X, where X is what MatchWord returned.
        if (matchable.empty()) {
            expression = matchWord;
        } else {
            for (auto& c : matchable) {
                if (!expression.empty())
                    expression += u" OR ";
                expression += c + u":" + matchWord;
            }
        }
        int rc = QueryStrings(
            m_db, sql, [&](Statement& s) { s.Text(1, expression); }, &uids, nullptr, m_error.text);
        if (!CheckResult(rc) || m_error.kind != kErrorNone)
            return false;
    }
    return true;
}

bool ZevedEdovDB::GetFaceUIDs(std::set<String>& uids)
{
    int rc = QueryStrings(
        m_db, u"SELECT " + Q(UID) + u" FROM " + Q(UIDTable) + u" WHERE " + Q(FacesPresent) + u" = ?;",
        [&](Statement& s) { s.Text(1, Present); }, &uids, nullptr, m_error.text);
    return CheckResult(rc);
}

// Every part of the text must match. Each search word adds a clip to the multiset at most once, so
// a clip that met all n parts stands there n times. For "ell wor" with clips "Hello world" and
// "Yellow", n is 2: the first is counted twice, the second once.
bool ZevedEdovDB::SearchUIDs(const String& text, const std::vector<String>& matchable, std::vector<String>& uids)
{
    if (text.empty())
        return false;
    if (!m_db)
        return RefuseClosed();
    String copy = text;
    bool facesWanted = false;
    const String keyword = FindFacesKeyword();
    // An empty keyword would be found in every text.
    if (!keyword.empty() && zereviz::utility::ContainsIgnoringCase(copy, keyword)) {
        // Removed in whatever ASCII case it was typed, as it was found.
        RemoveAllIgnoringCase(copy, keyword);
        facesWanted = true;
    }
    // The call stands before "&& ok" so that it runs even after a failure; the other way round,
    // the remaining words would be skipped. One failure still makes the answer false.
    bool ok = true;
    std::multiset<String> found;
    int n = 0;
    for (auto& searchWord : Words(copy)) {
        std::vector<String> words;
        ok = FindWords(searchWord, kWordsPerSearchWord, false, words) && ok;
        // A set for each search word: if a clip holding both "Hello" and "Yellow" were added twice
        // for "ell", it would pass for one that met two words.
        std::set<String> matched;
        ok = CollectMatches(words, matchable, matched) && ok;
        found.insert(matched.begin(), matched.end());
        ++n;
    }
    // Faces are one more condition beside the words, so "beach" with the keyword gives n = 2.
    if (facesWanted) {
        std::set<String> faces;
        ok = GetFaceUIDs(faces) && ok;
        found.insert(faces.begin(), faces.end());
        ++n;
    }
    IntersectCounts(found, n, uids);
    return ok;
}

// The columns are part of the key: the same text searched in other columns has a count of its own.
bool ZevedEdovDB::RecordUsage(const String& text, const std::vector<String>& matchable, int32_t count)
{
    int rc = RunStatement(
        m_db,
        u"INSERT OR REPLACE INTO " + Q(WordUsageTable) + u" (" + Q(word) + u", " + Q(search) + u", " + Q(usage) +
            u") VALUES (?, ?, ?);",
        [&](Statement& s) { s.Text(1, text).Text(2, JoinColumns(matchable)).Int(3, count); }, m_error.text);
    return CheckResult(rc);
}

// Counts afresh without reading the cache, then stores the result. Blank text leaves count as it
// was, so callers set it first.
bool ZevedEdovDB::CountMatches(const String& text, const std::vector<String>& matchable, int32_t& count)
{
    if (IsBlank(text))
        return true;
    std::vector<String> uids;
    // A search that failed part-way would cache a count that is too small.
    if (!SearchUIDs(text, matchable, uids)) {
        count = int32_t(uids.size());
        return false;
    }
    count = int32_t(uids.size());
    return RecordUsage(text, matchable, count);
}

bool ZevedEdovDB::LookUpUsage(const String& text, const std::vector<String>& matchable, int32_t& count)
{
    count = 0;
    if (!m_db)
        return RefuseClosed();
    // No count is negative, so -1 can mark a missing row, and a cached 0 is still a hit that saves
    // the search.
    int64_t value = -1;
    int rc = QueryInt(
        m_db,
        u"SELECT " + Q(usage) + u" FROM " + Q(WordUsageTable) + u" WHERE " + Q(word) + u" LIKE ? ESCAPE '\\' AND " +
            Q(search) + u" LIKE ? ESCAPE '\\';",
        [&](Statement& s) { s.Text(1, EscapeLike(text)).Text(2, EscapeLike(JoinColumns(matchable))); }, value,
        m_error.text);
    if (!CheckResult(rc))
        return false;
    if (value != -1) {
        count = int32_t(value);
        return true;
    }
    CountMatches(text, matchable, count);
    return true;
}

// The recent list keeps texts that find nothing; the suggestions drop them. A failed lookup is
// treated as a count of 0.
void ZevedEdovDB::FillMenuItems(const std::vector<String>& texts, const std::vector<String>& matchable,
                                bool keepZeroCounts, std::vector<DBMenuItem>& items)
{
    for (auto& t : texts) {
        int32_t count = 0;
        if (!LookUpUsage(t, matchable, count))
            count = 0;
        if (keepZeroCounts || count != 0)
            items.push_back(DBMenuItem{t, count});
    }
}

bool ZevedEdovDB::MatchString(const String& text, const std::vector<String>& fields, std::vector<String>& uids)
{
    ClearError();
    if (text.empty()) {
        m_error.kind = kErrorEmptySearch;
        return false;
    }
    if (IsBlank(text))
        return true;
    if (!m_db)
        return RefuseClosed();
    const std::vector<String> matchable = MatchableColumns(fields);
    if (!AddToMRU(text))
        return false;
    // If the caller's list held 2 entries and the search appends 3, the count stored is 3, not 5.
    const size_t before = uids.size();
    // A failed query: the UIDs found stay appended, but the answer is false
    // and no count is cached for the text.
    if (!SearchUIDs(text, matchable, uids))
        return false;
    // Only what this search found: entries the caller's list held already
    // are not clips of this text.
    return RecordUsage(text, matchable, int32_t(uids.size() - before));
}

bool ZevedEdovDB::GetMRUList(const String& text, int limit, const std::vector<String>& fields,
                             std::vector<DBMenuItem>& items)
{
    ClearError();
    items.clear();
    if (!m_db)
        return RefuseClosed();
    const std::vector<String> matchable = MatchableColumns(fields);
    // Added before the list is read, so that a new text shows up in the list it asked for.
    if (!AddToMRU(text))
        return false;
    std::vector<String> recent;
    if (!GetRecentWords(limit, recent))
        return false;
    FillMenuItems(recent, matchable, true, items);
    return true;
}

bool ZevedEdovDB::GetSimilarList(const String& text, int limit, const std::vector<String>& fields,
                                 std::vector<DBMenuItem>& items)
{
    ClearError();
    items.clear();
    if (text.empty())
        return true;
    if (!m_db)
        return RefuseClosed();
    const std::vector<String> matchable = MatchableColumns(fields);
    std::vector<String> words;
    // Whole words only, so a suggestion begins with what was typed. Those with a count of 0 are
    // dropped afterwards, so fewer than limit may come back.
    if (!FindWords(text, limit, true, words))
        return false;
    FillMenuItems(words, matchable, false, items);
    return true;
}

bool ZevedEdovDB::RefreshRecentCounts()
{
    std::vector<String> recent;
    if (GetRecentWords(kRefreshedRecentTexts, recent)) {
        for (auto& t : recent) {
            int32_t count = 0;
            // The empty column list means all columns: counts cached for chosen columns are not
            // renewed here.
            CountMatches(t, {}, count);
        }
    }
    return true;
}

} // namespace qelmetadatadb
