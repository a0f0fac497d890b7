#include "qelmetadatadb/ZevedEdovDB.h"

#include <algorithm>

#include "qelcore/String.h"
#include "qelmetadatadb/SQLHelpers.h"
#include "qelmetadatadb/SchemaNames.h"

#include "Statement.h"
#include "TextRules.h"

namespace qelmetadatadb {

namespace schema::zevededov {
using zereviz::utility::AsciiToUTF16;
const String UIDTable = AsciiToUTF16("UIDTable");
const String UID = AsciiToUTF16("UID");
const String FacesPresent = AsciiToUTF16("FacesPresent");
const String UnInit = AsciiToUTF16("UnInit");
const String Present = AsciiToUTF16("Present");
const String Absent = AsciiToUTF16("Absent");
const String StringTable = AsciiToUTF16("StringTable");
const String TempTable = AsciiToUTF16("TempTable");
const String WordSuffixTable = AsciiToUTF16("WordSuffixTable");
const String MRUTable = AsciiToUTF16("MRUTable");
const String word = AsciiToUTF16("word");
const String WordUsageTable = AsciiToUTF16("WordUsageTable");
const String search = AsciiToUTF16("search");
const String usage = AsciiToUTF16("usage");
} // namespace schema::zevededov

using namespace schema::zevededov;

namespace {

String Q(const String& name) { return QuoteIdentifier(name); }

String QuotedList(const std::vector<String>& names, const String& prefix = {})
{
    String out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += u", ";
        out += prefix + Q(names[i]);
    }
    return out;
}

String ClearUsageSQL() { return u"DELETE FROM " + Q(WordUsageTable) + u";"; }

} // namespace

ZevedEdovDB::ZevedEdovDB() = default;

ZevedEdovDB::~ZevedEdovDB() = default;

bool ZevedEdovDB::Initialize(const String& path)
{
    ClearError();
    if (!OpenConnection(path))
        return false;
    if (!SetBusyTimeout(60))
        return false;
    int32_t version = 0;
    // A version that cannot be read is no reason to drop the tables.
    if (!GetSchemaVersion(version))
        return false;
    if (version == kSchemaVersion)
        return m_error.code == SQLITE_OK;
    if (version > kSchemaVersion) {
        // Written by a newer library: refused, and closed so nothing writes to it.
        m_error.Refuse(SQLITE_ERROR, u"schema version " + zereviz::utility::NumberToString(version) +
                                         u" is newer than " + zereviz::utility::NumberToString(kSchemaVersion));
        CloseConnection();
        return false;
    }
    if (!DeleteTable())
        return false;
    return m_error.code == SQLITE_OK;
}

void ZevedEdovDB::Terminate() { CloseConnection(); }

int ZevedEdovDB::GetColumns(std::vector<String>& columns)
{
    int rc = ReadTableColumns(m_db, StringTable, columns, m_error.text);
    m_error.code = rc;
    return rc;
}

bool ZevedEdovDB::DeleteTable()
{
    ClearError();
    if (!m_db)
        return RefuseClosed();
    for (const String* table : {&UIDTable, &StringTable, &TempTable, &WordSuffixTable, &MRUTable, &WordUsageTable})
        if (!Execute(u"DROP TABLE IF EXISTS " + Q(*table) + u";"))
            return false;
    return Execute(u"VACUUM;");
}

bool ZevedEdovDB::CreateTable(const std::vector<String>& fields)
{
    if (!DeleteTable())
        return false;
    std::vector<String> columns;
    columns.reserve(fields.size());
    for (auto& f : fields)
        columns.push_back(MakeColumnName(f));
    auto step = [&](int rc) {
        m_error.code = rc;
        if (rc != SQLITE_OK)
            m_error.kind = kErrorSQLite;
        return rc == SQLITE_OK;
    };
    return step(CreateFTS3Table(m_db, StringTable, columns, m_error.text)) &&
           Execute(u"CREATE TABLE " + Q(UIDTable) + u" (" + Q(UID) + u" text, " + Q(FacesPresent) + u" text DEFAULT '" +
                   UnInit + u"');") &&
           step(CreateWordSuffixTable(m_db, WordSuffixTable, m_pauseCount == 0, m_error.text)) &&
           Execute(u"CREATE TABLE IF NOT EXISTS " + Q(MRUTable) + u" (" + Q(word) + u" text);") &&
           Execute(u"CREATE TABLE IF NOT EXISTS " + Q(WordUsageTable) + u" (" + Q(word) + u" text, " + Q(search) +
                   u" text, " + Q(usage) + u" integer, unique(" + Q(word) + u", " + Q(search) + u"));") &&
           SetSchemaVersion(kSchemaVersion);
}

bool ZevedEdovDB::ValidateTableSchema(const std::vector<String>& fields, bool& differs)
{
    ClearError();
    differs = true;
    std::vector<String> columns;
    GetColumns(columns);
    if (columns.size() != fields.size())
        return true;
    for (size_t i = 0; i < fields.size(); ++i)
        if (MakeColumnName(fields[i]) != columns[i])
            return true;
    differs = false;
    return true;
}

long ZevedEdovDB::GetNumberOfColumns()
{
    std::vector<String> columns;
    GetColumns(columns);
    return long(columns.size());
}

bool ZevedEdovDB::UpdateTable(const std::vector<String>& fields)
{
    ClearError();
    if (!m_db)
        return RefuseClosed();
    std::vector<String> oldColumns;
    int rc = GetColumns(oldColumns);
    if (rc != SQLITE_OK) {
        // A table that could not be read must not be taken for a missing one:
        // CreateTable would drop it.
        m_error.Record(m_db, rc);
        return false;
    }
    if (oldColumns.empty())
        return CreateTable(fields);
    bool differs = true;
    ValidateTableSchema(fields, differs);
    if (!differs)
        return true;

    std::vector<String> newColumns;
    newColumns.reserve(fields.size());
    for (auto& f : fields)
        newColumns.push_back(MakeColumnName(f));
    std::vector<String> kept;
    for (auto& c : newColumns)
        if (std::find(oldColumns.begin(), oldColumns.end(), c) != oldColumns.end())
            kept.push_back(c);
    if (kept.empty()) {
        m_error.Refuse(SQLITE_ERROR, u"the new columns share no name with the old ones");
        return false;
    }
    std::vector<String> tempColumns{UID, FacesPresent};
    tempColumns.insert(tempColumns.end(), newColumns.begin(), newColumns.end());

    Batch batch(m_db, m_error);
    auto run = [&](int code) { return code == SQLITE_OK ? true : batch.Fail(code, m_error.text); };
    const String keptList = QuotedList(kept);
    bool ok = batch.Begin() && run(CreateTempTable(m_db, TempTable, tempColumns, m_error.text)) &&
              batch.Run(u"INSERT INTO " + Q(TempTable) + u" (" + Q(UID) + u", " + Q(FacesPresent) + u", " + keptList +
                        u") SELECT " + Q(UIDTable) + u"." + Q(UID) + u", " + Q(UIDTable) + u"." + Q(FacesPresent) +
                        u", " + QuotedList(kept, Q(StringTable) + u".") + u" FROM " + Q(UIDTable) + u" JOIN " +
                        Q(StringTable) + u" ON " + Q(UIDTable) + u".rowid = " + Q(StringTable) + u".docid ORDER BY " +
                        Q(UIDTable) + u".rowid;") &&
              batch.Run(u"DROP TABLE IF EXISTS " + Q(UIDTable) + u";") &&
              batch.Run(u"DROP TABLE IF EXISTS " + Q(StringTable) + u";") &&
              batch.Run(u"CREATE TABLE " + Q(UIDTable) + u" (" + Q(UID) + u" text, " + Q(FacesPresent) +
                        u" text DEFAULT '" + UnInit + u"');") &&
              run(CreateFTS3Table(m_db, StringTable, newColumns, m_error.text)) &&
              batch.Run(u"INSERT INTO " + Q(UIDTable) + u" (rowid, " + Q(UID) + u", " + Q(FacesPresent) +
                        u") SELECT rowid, " + Q(UID) + u", " + Q(FacesPresent) + u" FROM " + Q(TempTable) +
                        u" ORDER BY rowid;") &&
              batch.Run(u"INSERT INTO " + Q(StringTable) + u" (docid, " + keptList + u") SELECT rowid, " + keptList +
                        u" FROM " + Q(TempTable) + u" ORDER BY rowid;") &&
              batch.Run(u"DROP TABLE IF EXISTS " + Q(TempTable) + u";") && batch.Commit();
    return ok;
}

bool ZevedEdovDB::GetAllRows(std::set<String>& uids)
{
    ClearError();
    if (!m_db)
        return RefuseClosed();
    int rc = ExecuteSQLQueryString(m_db, u"SELECT " + Q(UID) + u" FROM " + Q(UIDTable) + u";", uids, m_error.text);
    CheckResult(rc);
    return m_error.kind == kErrorNone;
}

bool ZevedEdovDB::FindRowID(const String& uid, int64_t& id)
{
    id = -1;
    if (!m_db)
        return RefuseClosed();
    int64_t value = -1;
    int rc = QueryInt(
        m_db, u"SELECT rowid FROM " + Q(UIDTable) + u" WHERE " + Q(UID) + u" LIKE ? ESCAPE '\\' ORDER BY rowid;",
        [&](Statement& s) { s.Text(1, EscapeLike(uid)); }, value, m_error.text);
    if (!CheckResult(rc))
        return false;
    id = value;
    return true;
}

bool ZevedEdovDB::InsertRow(const String& uid, const std::vector<String>& values)
{
    ClearError();
    if (!m_db)
        return RefuseClosed();
    std::vector<String> columns;
    GetColumns(columns);
    String cols = u"docid";
    String marks = u"last_insert_rowid()";
    for (auto& c : columns)
        cols += u", " + Q(c);
    // A value count other than the column count fails in SQLite itself.
    for (size_t i = 0; i < values.size(); ++i)
        marks += u", ?";
    Batch batch(m_db, m_error);
    batch.Begin();
    AddWordSuffixes(batch, WordSuffixTable, values);
    batch.Run(u"INSERT INTO " + Q(UIDTable) + u" (" + Q(UID) + u") VALUES (?);", [&](Statement& s) { s.Text(1, uid); });
    batch.Run(u"INSERT INTO " + Q(StringTable) + u" (" + cols + u") VALUES (" + marks + u");", [&](Statement& s) {
        for (size_t i = 0; i < values.size(); ++i)
            s.Text(int(i) + 1, MakeIndexText(values[i]));
    });
    batch.Run(ClearUsageSQL());
    return batch.Commit();
}

bool ZevedEdovDB::UpdateRow(const String& uid, const std::vector<UpdateRec>& updates)
{
    ClearError();
    int64_t id = -1;
    if (!FindRowID(uid, id))
        return false;
    if (id == -1) {
        std::vector<String> values;
        values.reserve(updates.size());
        for (auto& u : updates)
            values.push_back(u.value);
        return InsertRow(uid, values);
    }
    std::vector<String> columns;
    GetColumns(columns);
    String sets;
    std::vector<String> values;
    for (auto& u : updates) {
        if (u.columnIndex < 0 || size_t(u.columnIndex) >= columns.size()) {
            m_error.Refuse(SQLITE_RANGE, u"column index " + zereviz::utility::NumberToString(u.columnIndex) +
                                             u" is outside the column list");
            return false;
        }
        if (!sets.empty())
            sets += u", ";
        sets += Q(columns[size_t(u.columnIndex)]) + u" = ?";
        values.push_back(u.value);
    }
    Batch batch(m_db, m_error);
    batch.Begin();
    AddWordSuffixes(batch, WordSuffixTable, values);
    batch.Run(u"UPDATE " + Q(StringTable) + u" SET " + sets + u" WHERE docid = ?;", [&](Statement& s) {
        int i = 1;
        for (auto& v : values)
            s.Text(i++, MakeIndexText(v));
        s.Int64(i, id);
    });
    batch.Run(ClearUsageSQL());
    return batch.Commit();
}

bool ZevedEdovDB::DeleteRow(const String& uid)
{
    ClearError();
    int64_t id = -1;
    if (!FindRowID(uid, id))
        return false;
    if (id == -1)
        return true;
    Batch batch(m_db, m_error);
    batch.Begin();
    batch.Run(u"DELETE FROM " + Q(UIDTable) + u" WHERE rowid = ?;", [&](Statement& s) { s.Int64(1, id); });
    batch.Run(u"DELETE FROM " + Q(StringTable) + u" WHERE docid = ?;", [&](Statement& s) { s.Int64(1, id); });
    batch.Run(ClearUsageSQL());
    return batch.Commit();
}

bool ZevedEdovDB::SetFacesPresent(const String& uid, bool present)
{
    ClearError();
    int64_t id = -1;
    if (!FindRowID(uid, id))
        return false;
    if (id == -1)
        return true;
    Batch batch(m_db, m_error);
    batch.Begin();
    batch.Run(u"UPDATE " + Q(UIDTable) + u" SET " + Q(FacesPresent) + u" = ? WHERE rowid = ?;",
              [&](Statement& s) { s.Text(1, present ? Present : Absent).Int64(2, id); });
    batch.Run(ClearUsageSQL());
    return batch.Commit();
}

String ZevedEdovDB::FacesValue(const String& uid, bool& found)
{
    found = false;
    ClearError();
    int64_t id = -1;
    if (!FindRowID(uid, id) || id == -1)
        return {};
    std::vector<String> values;
    int rc = QueryStrings(
        m_db, u"SELECT " + Q(FacesPresent) + u" FROM " + Q(UIDTable) + u" WHERE rowid = ?;",
        [&](Statement& s) { s.Int64(1, id); }, nullptr, &values, m_error.text);
    CheckResult(rc);
    if (values.size() != 1)
        return {};
    found = true;
    return values.front();
}

bool ZevedEdovDB::GetFacesPresent(const String& uid, bool& present)
{
    present = false;
    bool found = false;
    String value = FacesValue(uid, found);
    present = found && value == Present;
    return true;
}

bool ZevedEdovDB::GetHasFaceAnalysis(const String& uid, bool& analysed)
{
    analysed = false;
    bool found = false;
    String value = FacesValue(uid, found);
    analysed = found && value != UnInit;
    return true;
}

bool ZevedEdovDB::PauseIndexing(bool reset)
{
    ClearError();
    if (reset)
        m_pauseCount = 0;
    if (m_pauseCount == 0) {
        int rc = DropWordSuffixIndex(m_db, WordSuffixTable, m_error.text);
        m_error.code = rc;
        if (rc != SQLITE_OK)
            m_error.kind = kErrorSQLite;
    }
    ++m_pauseCount;
    return m_error.kind == kErrorNone;
}

bool ZevedEdovDB::ResumeIndexing(bool reset)
{
    ClearError();
    if (reset)
        m_pauseCount = 1;
    if (--m_pauseCount == 0) {
        int rc = CreateWordSuffixIndex(m_db, WordSuffixTable, m_error.text);
        m_error.code = rc;
        if (rc != SQLITE_OK)
            m_error.kind = kErrorSQLite;
    }
    if (m_error.kind != kErrorNone)
        return false;
    RefreshRecentCounts();
    return true;
}

bool ZevedEdovDB::IndexingEnabled(bool& enabled)
{
    enabled = m_pauseCount == 0;
    return true;
}

} // namespace qelmetadatadb
