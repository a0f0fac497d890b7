/*
 * Keeps a searchable text index: UIDTable holds the UIDs, the FTS3 StringTable holds their texts,
 * and two rows belong together when rowid equals docid. WordSuffixTable adds word endings, so a
 * term can be found inside a word. MatchString splits a query, expands each term to whole words
 * with FindWordsContaining, looks these up with MatchWords and keeps the UIDs found for all terms.
 * Initialize loads m_columns from the file; CreateTable or UpdateTable must supply columns before
 * rows are written. An error stays in m_error until a call clears it.
 */
#include "qelmetadatadb/MetadataDB.h"

#include <algorithm>

#include "qelcore/String.h"
#include "qelmetadatadb/SQLHelpers.h"
#include "qelmetadatadb/SchemaNames.h"

#include "Statement.h"
#include "TextRules.h"

namespace qelmetadatadb {

namespace schema::metadata {
using zereviz::utility::AsciiToUTF16;
const String UIDTable = AsciiToUTF16("UIDTable");
const String UID = AsciiToUTF16("UID");
const String UIDTempTable = AsciiToUTF16("UIDTempTable");
const String StringTable = AsciiToUTF16("StringTable");
const String TempTable = AsciiToUTF16("TempTable");
const String WordSuffixTable = AsciiToUTF16("WordSuffixTable");
} // namespace schema::metadata

using namespace schema::metadata;

namespace {

String ColumnList(const std::vector<String>& columns)
{
    // The names a and b give both names quoted with ", " between them; an empty list gives an
    // empty string. UpdateTable uses the same text on both sides of INSERT ... SELECT, so the
    // columns line up by position.
    String out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            out += u", ";
        out += QuoteIdentifier(columns[i]);
    }
    return out;
}

} // namespace

MetadataDB::MetadataDB() = default;

MetadataDB::~MetadataDB() = default;

// Records the result code of a helper that has already written its message to m_error.text.
// Success updates only the code and leaves kind alone, so an earlier error is not hidden by a
// later good step.
bool MetadataDB::Step(int code)
{
    m_error.code = code;
    if (code != SQLITE_OK) {
        m_error.kind = kErrorSQLite;
        return false;
    }
    return true;
}

bool MetadataDB::Initialize(const String& path)
{
    ClearError();
    if (!OpenConnection(path))
        return false;
    std::vector<String> names;
    // A file without StringTable gives an empty list and SQLITE_OK. The column count is then 0,
    // which makes UpdateTable create the tables instead of converting them.
    int rc = ReadTableColumns(m_db, StringTable, names, m_error.text);
    m_columns = std::move(names);
    m_columnCount = int32_t(m_columns.size());
    return Step(rc);
}

void MetadataDB::Terminate() { CloseConnection(); }

bool MetadataDB::DeleteTable()
{
    ClearError();
    if (!m_db)
        return RefuseClosed();
    // The column list is cleared only after the drops and VACUUM have succeeded. This sequence
    // runs outside a transaction because VACUUM cannot run in one, so tables dropped before a
    // failure stay dropped.
    for (const String* table : {&UIDTable, &StringTable, &TempTable, &WordSuffixTable})
        if (!Step(qelmetadatadb::DropTable(m_db, *table, m_error.text)))
            return false;
    if (!Step(Vacuum(m_db, m_error.text)))
        return false;
    m_columns.clear();
    m_columnCount = 0;
    return true;
}

bool MetadataDB::CreateTable(const std::vector<String>& columns)
{
    // Existing rows are lost here. The call also empties m_columns, which is why the loop below
    // can append without clearing.
    if (!DeleteTable())
        return false;
    for (auto& c : columns)
        m_columns.push_back(MakeColumnName(c));
    m_columnCount = int32_t(m_columns.size());
    // The suffix index is left out while indexing is paused; ResumeIndexing builds it when the
    // pause count returns to 0.
    return Step(CreateFTS3Table(m_db, StringTable, m_columns, m_error.text)) &&
           Step(CreateUIDTable(m_db, UIDTable, m_error.text)) &&
           Step(CreateWordSuffixTable(m_db, WordSuffixTable, m_pauseCount == 0, m_error.text));
}

bool MetadataDB::CreateTable(int32_t count)
{
    std::vector<String> names;
    // A negative count must become 0 before the cast, since -1 as size_t would be a huge
    // reservation. The loop then adds nothing, and the tables are built with an empty column list.
    names.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        names.push_back(MakeDefaultColumnName(i));
    return CreateTable(names);
}

bool MetadataDB::ValidateTableSchema(const std::vector<String>& columns, bool& differs)
{
    ClearError();
    // Only the last return path sets this to false. Order counts as well as names: stored a, b
    // against requested b, a differs. The return value is true either way, so callers have to read
    // the flag.
    differs = true;
    if (size_t(m_columnCount) != columns.size())
        return true;
    for (size_t i = 0; i < columns.size(); ++i)
        if (m_columns[i] != MakeColumnName(columns[i]))
            return true;
    differs = false;
    return true;
}

bool MetadataDB::UpdateTable(const std::vector<String>& columns)
{
    // No known columns means there are no rows to carry over, so the tables are built from
    // scratch.
    if (m_columnCount == 0)
        return CreateTable(columns);
    bool differs = true;
    ValidateTableSchema(columns, differs);
    if (!differs)
        return true;
    if (!m_db)
        return RefuseClosed();

    std::vector<String> newColumns;
    newColumns.reserve(columns.size());
    for (auto& c : columns)
        newColumns.push_back(MakeColumnName(c));
    // Columns present on both sides keep their contents. Going from a, b to b, c gives a common
    // list of b: a is dropped, and c is NULL in the copied rows.
    std::vector<String> common;
    for (auto& c : newColumns)
        if (std::find(m_columns.begin(), m_columns.end(), c) != m_columns.end())
            common.push_back(c);
    if (common.empty()) {
        // The copy would have no column: nothing to keep the rows by.
        m_error.Refuse(SQLITE_ERROR, u"the new columns share no name with the old ones");
        return false;
    }

    // One transaction, so a failure leaves the index and the column list as
    // they were (the TEMP tables go with the rollback).
    Batch batch(m_db, m_error);
    // Lets helpers that return a result code join the chain of bool steps below. A failure is
    // passed to the batch with the text the helper has just stored.
    auto run = [&](int rc) { return rc == SQLITE_OK ? true : batch.Fail(rc, m_error.text); };
    const String commonList = ColumnList(common);
    // Both tables are copied through a TEMP table in id order, and the fresh TEMP rowids become
    // the new ids. Ids 1, 3 and 7 turn into 1, 2 and 3 in StringTable and UIDTable alike, so the
    // pairs survive as long as both held the same ids. Dropping either ORDER BY could join a UID
    // to another row's text. Row ids read before this call are out of date afterwards.
    if (batch.Begin() && run(CreateTempTable(m_db, TempTable, newColumns, m_error.text)) &&
        batch.Run(u"INSERT INTO " + TempTable + u" (" + commonList + u") SELECT " + commonList + u" FROM " +
                  StringTable + u" ORDER BY docid;") &&
        run(qelmetadatadb::DropTable(m_db, StringTable, m_error.text)) &&
        run(CreateFTS3Table(m_db, StringTable, newColumns, m_error.text)) &&
        batch.Run(u"INSERT INTO " + StringTable + u" (docid, " + ColumnList(newColumns) + u") SELECT rowid, " +
                  ColumnList(newColumns) + u" FROM " + TempTable + u" ORDER BY rowid;") &&
        run(qelmetadatadb::DropTable(m_db, TempTable, m_error.text)) &&
        run(CreateTempTable(m_db, UIDTempTable, {UID}, m_error.text)) &&
        batch.Run(u"INSERT INTO " + UIDTempTable + u" (" + UID + u") SELECT " + UID + u" FROM " + UIDTable +
                  u" ORDER BY rowid;") &&
        run(qelmetadatadb::DropTable(m_db, UIDTable, m_error.text)) &&
        run(CreateUIDTable(m_db, UIDTable, m_error.text)) &&
        batch.Run(u"INSERT INTO " + UIDTable + u" (rowid, " + UID + u") SELECT rowid, " + UID + u" FROM " +
                  UIDTempTable + u" ORDER BY rowid;") &&
        run(qelmetadatadb::DropTable(m_db, UIDTempTable, m_error.text)) && batch.Commit()) {
        // The list in memory changes only after the commit, so it still describes the stored table
        // when a step fails.
        m_columns = std::move(newColumns);
        m_columnCount = int32_t(m_columns.size());
        return true;
    }
    return false;
}

bool MetadataDB::FindRowID(const String& uid, int64_t& id)
{
    // Callers clear m_error first, because the result at the end depends on its kind, including
    // one left from before. True with id still -1 means that no row matched.
    id = -1;
    if (!m_db)
        return RefuseClosed();
    Statement s;
    int rc =
        s.Prepare(m_db, u"SELECT rowid FROM " + UIDTable + u" WHERE " + UID + u" LIKE ? ESCAPE '\\' ORDER BY rowid;");
    if (!CheckResult(rc))
        return false;
    s.Text(1, EscapeLike(uid));
    // UIDTable has no unique constraint, so a UID can have several rows. Each hit overwrites the
    // last, and the ascending order makes the highest rowid win: rows 2 and 5 give 5.
    while ((rc = s.Step()) == SQLITE_ROW)
        id = sqlite3_column_int64(s.get(), 0);
    CheckResult(rc);
    rc = s.Finalize();
    CheckResult(rc);
    return m_error.kind == kErrorNone;
}

String MetadataDB::GetColumnName(int32_t index) const
{
    // An index outside the list gives an empty name. The comparison is done on signed values,
    // before the cast could turn a negative index into a large one.
    return index >= 0 && index < int32_t(m_columns.size()) ? m_columns[size_t(index)] : String();
}

bool MetadataDB::InsertRow(const String& uid, const std::vector<String>& texts)
{
    ClearError();
    // Columns a and b with two texts give (docid, a, b) VALUES (last_insert_rowid(), ?, ?), with
    // the names quoted. The docid thus comes from the UIDTable insert that runs just before,
    // inside SQLite.
    String cols = u"docid";
    String marks = u"last_insert_rowid()";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i < m_columns.size())
            cols += u", " + QuoteIdentifier(m_columns[i]);
        marks += u", ?";
    }
    // A text count other than the column count fails in SQLite itself.
    for (size_t i = texts.size(); i < m_columns.size(); ++i)
        cols += u", " + QuoteIdentifier(m_columns[i]);
    Batch batch(m_db, m_error);
    batch.Begin();
    // The suffixes have to be written before the UID. An insert between the next two statements
    // would change last_insert_rowid() and tie the texts to the wrong docid.
    AddWordSuffixes(batch, WordSuffixTable, texts);
    // No lookup is made for an existing row, so a second call with the same uid adds a second one.
    // UpdateRow is the call that checks first.
    batch.Run(u"INSERT INTO " + UIDTable + u" (" + UID + u") VALUES (?);", [&](Statement& s) { s.Text(1, uid); });
    batch.Run(u"INSERT INTO " + StringTable + u" (" + cols + u") VALUES (" + marks + u");", [&](Statement& s) {
        for (size_t i = 0; i < texts.size(); ++i)
            s.Text(int(i) + 1, MakeIndexText(texts[i]));
    });
    return batch.Commit();
}

bool MetadataDB::UpdateRow(const String& uid, const std::vector<UpdateRec>& changes)
{
    ClearError();
    int64_t id = -1;
    if (!FindRowID(uid, id))
        return false;
    // An unknown uid becomes a new row. columnIndex is not read on this path: the values fill the
    // columns in list order, so the list needs one entry per column.
    if (id == -1) {
        std::vector<String> texts;
        texts.reserve(changes.size());
        for (auto& c : changes)
            texts.push_back(c.value);
        return InsertRow(uid, texts);
    }
    // Indexes are checked before the batch starts, so one bad entry rejects the whole update with
    // nothing written.
    for (auto& c : changes) {
        if (c.columnIndex < 0 || c.columnIndex >= m_columnCount) {
            m_error.Refuse(SQLITE_RANGE, u"column index " + zereviz::utility::NumberToString(c.columnIndex) +
                                             u" is outside the column list");
            return false;
        }
    }
    String sets;
    std::vector<String> texts;
    for (auto& c : changes) {
        if (!sets.empty())
            sets += u", ";
        sets += QuoteIdentifier(GetColumnName(c.columnIndex)) + u" = ?";
        texts.push_back(c.value);
    }
    Batch batch(m_db, m_error);
    batch.Begin();
    AddWordSuffixes(batch, WordSuffixTable, texts);
    batch.Run(u"UPDATE " + StringTable + u" SET " + sets + u" WHERE docid = ?;", [&](Statement& s) {
        // Parameters follow the SQL text: for two changes the texts take 1 and 2, and the docid
        // takes 3.
        int i = 1;
        for (auto& t : texts)
            s.Text(i++, MakeIndexText(t));
        s.Int64(i, id);
    });
    return batch.Commit();
}

bool MetadataDB::DeleteRow(const String& uid)
{
    ClearError();
    int64_t id = -1;
    if (!FindRowID(uid, id))
        return false;
    // Deleting an unknown uid counts as success, so the call can be repeated.
    if (id == -1)
        return true;
    Batch batch(m_db, m_error);
    batch.Begin();
    // Both rows go in one batch, otherwise a UID could be left without text or the reverse. Word
    // suffixes stay, since other rows may use the same words; a leftover word simply matches
    // nothing.
    batch.Run(u"DELETE FROM " + UIDTable + u" WHERE rowid = ?;", [&](Statement& s) { s.Int64(1, id); });
    batch.Run(u"DELETE FROM " + StringTable + u" WHERE docid = ?;", [&](Statement& s) { s.Int64(1, id); });
    return batch.Commit();
}

bool MetadataDB::GetAllRows(std::set<String>& uids)
{
    ClearError();
    if (!m_db)
        return RefuseClosed();
    Statement s;
    int rc = s.Prepare(m_db, u"SELECT " + UID + u" FROM " + UIDTable + u";");
    if (!CheckResult(rc))
        return false;
    while ((rc = s.Step()) == SQLITE_ROW) {
        bool isNull = false;
        // A NULL UID is told apart from an empty one by the flag and is skipped. Results are added
        // to whatever the set already holds.
        String uid = ColumnText16(s.get(), 0, &isNull);
        if (!isNull)
            uids.insert(std::move(uid));
    }
    CheckResult(rc);
    CheckResult(s.Finalize());
    return m_error.kind == kErrorNone;
}

bool MetadataDB::PauseIndexing(bool reset)
{
    ClearError();
    if (reset)
        m_pauseCount = 0;
    // Pauses nest, and only the first one drops the index. Pause, pause, resume, resume drops it
    // once and rebuilds it at the last step. The count rises even if the drop fails, which keeps
    // later resumes balanced.
    if (m_pauseCount == 0)
        Step(DropWordSuffixIndex(m_db, WordSuffixTable, m_error.text));
    ++m_pauseCount;
    return m_error.kind == kErrorNone;
}

bool MetadataDB::ResumeIndexing(bool reset)
{
    ClearError();
    // Setting 1 makes the decrement below reach 0, so a reset ends all nested pauses at once.
    // Without reset, a call needs an earlier pause to match.
    if (reset)
        m_pauseCount = 1;
    if (--m_pauseCount == 0)
        Step(CreateWordSuffixIndex(m_db, WordSuffixTable, m_error.text));
    return m_error.kind == kErrorNone;
}

bool MetadataDB::IndexingEnabled(bool& enabled)
{
    enabled = m_pauseCount == 0;
    return true;
}

bool MetadataDB::MatchAllColumns()
{
    ClearError();
    m_matchAll = true;
    return true;
}

bool MetadataDB::MatchColumns(const std::vector<String>& columns)
{
    ClearError();
    m_matchAll = false;
    // Names are compared with the current column list, so the tables must be open or created
    // first. Unknown names are left out; if none remain, MatchWords finds nothing.
    m_matchColumns.clear();
    for (auto& c : columns) {
        String name = MakeColumnName(c);
        if (std::find(m_columns.begin(), m_columns.end(), name) != m_columns.end())
            m_matchColumns.push_back(name);
    }
    return true;
}

bool MetadataDB::FindWordsContaining(const String& term, std::vector<String>& words)
{
    if (!m_db)
        return RefuseClosed();
    Statement s;
    // A term inside a word is the start of one of its suffixes, so "ell" becomes "ell%" and finds
    // Hello through "ello". DISTINCT is needed because "an" reaches banana through both "anana"
    // and "ana".
    int rc = s.Prepare(m_db, u"SELECT DISTINCT word FROM " + WordSuffixTable + u" WHERE suffix LIKE ?;");
    if (!CheckResult(rc))
        return false;
    // The term keeps its wildcards: "h_llo" finds "Hello".
    s.Text(1, term + u"%");
    while ((rc = s.Step()) == SQLITE_ROW)
        words.push_back(ColumnText16(s.get(), 0));
    // The step result is kept first so that Finalize runs and is checked even after a failed step.
    bool ok = CheckResult(rc);
    return CheckResult(s.Finalize()) && ok;
}

bool MetadataDB::MatchWords(const std::vector<String>& words, std::set<String>& uids)
{
    const String sql = u"SELECT " + UIDTable + u"." + UID + u" FROM " + UIDTable + u" JOIN " + StringTable + u" ON " +
                       UIDTable + u".rowid = " + StringTable + u".docid WHERE " + StringTable + u" MATCH ?;";
    for (auto& word : words) {
        const String w = MatchWord(word);
        String expression;
        // With columns a and b the expression is a:w OR b:w, where w is the prepared word; without
        // a column filter it is w alone. The words are queried one by one, and the set merges
        // their hits.
        if (m_matchAll) {
            expression = w;
        } else {
            for (auto& c : m_matchColumns) {
                if (!expression.empty())
                    expression += u" OR ";
                expression += c + u":" + w;
            }
        }
        if (expression.empty())
            continue; // no column to look in: matches nothing
        Statement s;
        int rc = s.Prepare(m_db, sql);
        if (!CheckResult(rc))
            return false;
        s.Text(1, expression);
        while ((rc = s.Step()) == SQLITE_ROW) {
            bool isNull = false;
            String uid = ColumnText16(s.get(), 0, &isNull);
            if (!isNull)
                uids.insert(std::move(uid));
        }
        bool ok = CheckResult(rc);
        if (!CheckResult(s.Finalize()) || !ok)
            return false;
    }
    return true;
}

void MetadataDB::CollectMatches(const std::multiset<String>& found, int32_t termCount, std::vector<String>& uids)
{
    // Jumps from one distinct UID to the next. With two terms, a UID found by both has a count of
    // 2 and is kept, while one found by a single term has 1 and is left out.
    for (auto it = found.begin(); it != found.end(); it = found.upper_bound(*it)) {
        if (termCount <= 1 || int32_t(found.count(*it)) == termCount)
            uids.push_back(*it);
    }
}

bool MetadataDB::MatchString(const String& text, std::vector<String>& uids)
{
    ClearError();
    if (text.empty()) {
        m_error.kind = kErrorEmptySearch;
        return false;
    }
    if (!m_db)
        return RefuseClosed();
    std::multiset<String> found;
    int32_t termCount = 0;
    for (auto& term : SplitWords(text)) {
        ++termCount;
        std::vector<String> words;
        FindWordsContaining(term, words);
        // The set holds a UID once per term, however many of the term's words it matched. Without
        // it, one term with two matching words would count like two terms in CollectMatches.
        std::set<String> matched;
        MatchWords(words, matched);
        found.insert(matched.begin(), matched.end());
    }
    CollectMatches(found, termCount, uids);
    // The results of the two searches above are not tested in the loop; their errors remain in
    // m_error.kind and decide the outcome here.
    return m_error.kind == kErrorNone;
}

} // namespace qelmetadatadb
