/*
 * Stores a project, its bins and its clips with their attached data in one SQLite file, and reads
 * them back into plain structs. The column maps drive the code: table creation, INSERT, UPDATE and
 * SELECT texts are built from them, so the order of a map is also the order in which values are
 * bound and result columns are read. Writes go through RunStatement and reads through ReadAll, and
 * failures end up in m_error. Updates of a clip's attached data delete the old rows and insert the
 * new ones inside one transaction. Initialize has to succeed before the other calls; with no
 * connection they fail with SQLITE_MISUSE, apart from empty lists, which count as done.
 */
#include "qelmetadatadb/StlgProjectDB.h"

#include <cstdlib>
#include <cstring>

#include "qelcore/FileSupport.h"
#include "qelcore/String.h"
#include "qelmetadatadb/SQLHelpers.h"
#include "qelmetadatadb/SchemaNames.h"

#include "Statement.h"

namespace qelmetadatadb {

namespace schema::project {
using zereviz::utility::AsciiToUTF16;
// These strings stand above the maps on purpose: objects at namespace scope in one file are
// initialized in order of definition, and the maps are built from them.
const String m_project = AsciiToUTF16("m_project");
const String m_bins = AsciiToUTF16("m_bins");
const String m_clips = AsciiToUTF16("m_clips");
const String m_xmpBlobs = AsciiToUTF16("m_xmpBlobs");
const String m_audioHistories = AsciiToUTF16("m_audioHistories");
const String m_thumbnails = AsciiToUTF16("m_thumbnails");
const String m_defects = AsciiToUTF16("m_defects");
const String m_userDefects = AsciiToUTF16("m_userDefects");
const String m_subclips = AsciiToUTF16("m_subclips");

const String proj_guid = AsciiToUTF16("proj_guid");
const String version = AsciiToUTF16("version");
const String name = AsciiToUTF16("name");
const String director = AsciiToUTF16("director");
const String direct_photo = AsciiToUTF16("direct_photo");
const String client = AsciiToUTF16("client");
const String copyright = AsciiToUTF16("copyright");
const String clip_count = AsciiToUTF16("clip_count");
const String desc = AsciiToUTF16("desc");
const String bin_guid = AsciiToUTF16("bin_guid");
const String clip_guid = AsciiToUTF16("clip_guid");
const String shot_guid = AsciiToUTF16("shot_guid");
const String sequence = AsciiToUTF16("sequence");
const String status = AsciiToUTF16("status");
const String save_state = AsciiToUTF16("save_state");
const String rel_path = AsciiToUTF16("rel_path");
const String srch_status = AsciiToUTF16("srch_status");
const String locate = AsciiToUTF16("locate");
const String discont = AsciiToUTF16("discont");
const String del_scene = AsciiToUTF16("del_scene");
const String script_based = AsciiToUTF16("script_based");
const String file_count = AsciiToUTF16("file_count");
const String format = AsciiToUTF16("format");
const String duration = AsciiToUTF16("duration");
const String position = AsciiToUTF16("position");
const String filesize = AsciiToUTF16("filesize");
const String analysis_pos = AsciiToUTF16("analysis_pos");
const String clipname = AsciiToUTF16("clipname");
const String filename = AsciiToUTF16("filename");
const String rootname = AsciiToUTF16("rootname");
const String fileext = AsciiToUTF16("fileext");
const String filepath = AsciiToUTF16("filepath");
const String xmp_blob = AsciiToUTF16("xmp_blob");
const String modified = AsciiToUTF16("modified");
const String frame_dur = AsciiToUTF16("frame_dur");
const String aspect_rat = AsciiToUTF16("aspect_rat");
const String base_TC = AsciiToUTF16("base_TC");
const String inPt_TC = AsciiToUTF16("inPt_TC");
const String outPt_TC = AsciiToUTF16("outPt_TC");
const String start_TC = AsciiToUTF16("start_TC");
const String end_TC = AsciiToUTF16("end_TC");
const String audio_hist = AsciiToUTF16("audio_hist");
const String thumbnail = AsciiToUTF16("thumbnail");
const String defect_id = AsciiToUTF16("defect_id");
const String type = AsciiToUTF16("type");
const String intensity = AsciiToUTF16("intensity");
const String user_def_id = AsciiToUTF16("user_def_id");
const String note = AsciiToUTF16("note");
const String subclip_id = AsciiToUTF16("subclip_id");
const String startOff_TC = AsciiToUTF16("startOff_TC");
const String endOff_TC = AsciiToUTF16("endOff_TC");

const String TypeIntegerPrimaryKey = AsciiToUTF16("INTEGER PRIMARY KEY");
const String TypeTextPrimaryKey = AsciiToUTF16("TEXT PRIMARY KEY");
const String TypeText = AsciiToUTF16("TEXT");
const String TypeInteger = AsciiToUTF16("INTEGER");
const String TypeReal = AsciiToUTF16("REAL");
const String TypeBlob = AsciiToUTF16("BLOB");
// Doubles as the end marker of the maps. Loops stop at the first entry whose column equals it, so
// a map without it would be read past its end.
const String TypeNull = AsciiToUTF16("NULL");

// InsertProject binds and RetrieveProject reads by position in this list, so a column that is
// added or moved here needs the same change in both.
const ColumnType m_projectMap[] = {{proj_guid, TypeTextPrimaryKey},
                                   {version, TypeText},
                                   {name, TypeText},
                                   {director, TypeText},
                                   {direct_photo, TypeText},
                                   {client, TypeText},
                                   {copyright, TypeText},
                                   {clip_count, TypeInteger},
                                   {TypeNull, TypeNull}};
const ColumnType m_binsMap[] = {
    {bin_guid, TypeTextPrimaryKey}, {proj_guid, TypeText}, {name, TypeText}, {desc, TypeText}, {TypeNull, TypeNull}};
// Holds 30 columns. BindClip and ReadClip walk them in this order by type group: texts, 32-bit
// integers, 64-bit integers, texts, reals. Moving an entry without changing both would put values
// into the wrong columns with no error from SQLite.
const ColumnType m_clipsMap[] = {{clip_guid, TypeTextPrimaryKey},
                                 {bin_guid, TypeText},
                                 {shot_guid, TypeText},
                                 {status, TypeInteger},
                                 {save_state, TypeInteger},
                                 {rel_path, TypeInteger},
                                 {srch_status, TypeInteger},
                                 {locate, TypeInteger},
                                 {discont, TypeInteger},
                                 {del_scene, TypeInteger},
                                 {script_based, TypeInteger},
                                 {file_count, TypeInteger},
                                 {format, TypeInteger},
                                 {duration, TypeInteger},
                                 {position, TypeInteger},
                                 {frame_dur, TypeInteger},
                                 {filesize, TypeInteger},
                                 {analysis_pos, TypeInteger},
                                 {base_TC, TypeInteger},
                                 {inPt_TC, TypeInteger},
                                 {outPt_TC, TypeInteger},
                                 {start_TC, TypeInteger},
                                 {end_TC, TypeInteger},
                                 {clipname, TypeText},
                                 {filename, TypeText},
                                 {rootname, TypeText},
                                 {fileext, TypeText},
                                 {filepath, TypeText},
                                 {sequence, TypeReal},
                                 {aspect_rat, TypeReal},
                                 {TypeNull, TypeNull}};
const ColumnType m_xmpBlobsMap[] = {
    {clip_guid, TypeTextPrimaryKey}, {modified, TypeText}, {xmp_blob, TypeBlob}, {TypeNull, TypeNull}};
const ColumnType m_audioHistoriesMap[] = {
    {clip_guid, TypeTextPrimaryKey}, {audio_hist, TypeBlob}, {TypeNull, TypeNull}};
const ColumnType m_thumbnailsMap[] = {{clip_guid, TypeTextPrimaryKey}, {thumbnail, TypeBlob}, {TypeNull, TypeNull}};
// An INTEGER PRIMARY KEY column is an alias of SQLite's rowid and is filled in by SQLite when an
// insert leaves it out. The inserts and selects for this table therefore start at column 1 of the
// map; the same holds for the user defects and the subclips.
const ColumnType m_defectsMap[] = {{defect_id, TypeIntegerPrimaryKey},
                                   {clip_guid, TypeText},
                                   {type, TypeInteger},
                                   {start_TC, TypeInteger},
                                   {end_TC, TypeInteger},
                                   {intensity, TypeReal},
                                   {TypeNull, TypeNull}};
const ColumnType m_userDefectsMap[] = {{user_def_id, TypeIntegerPrimaryKey},
                                       {clip_guid, TypeText},
                                       {start_TC, TypeInteger},
                                       {end_TC, TypeInteger},
                                       {note, TypeText},
                                       {TypeNull, TypeNull}};
const ColumnType m_subclipsMap[] = {{subclip_id, TypeIntegerPrimaryKey},
                                    {clip_guid, TypeText},
                                    {name, TypeText},
                                    {inPt_TC, TypeInteger},
                                    {outPt_TC, TypeInteger},
                                    {start_TC, TypeInteger},
                                    {end_TC, TypeInteger},
                                    {startOff_TC, TypeInteger},
                                    {endOff_TC, TypeInteger},
                                    {TypeNull, TypeNull}};

// Pairs each table name with its map for CreateSchema, which creates them in this order. A new
// table needs an entry here and a larger array size.
const TableMap kTables[9] = {{&m_project, m_projectMap},
                             {&m_bins, m_binsMap},
                             {&m_clips, m_clipsMap},
                             {&m_xmpBlobs, m_xmpBlobsMap},
                             {&m_audioHistories, m_audioHistoriesMap},
                             {&m_thumbnails, m_thumbnailsMap},
                             {&m_defects, m_defectsMap},
                             {&m_userDefects, m_userDefectsMap},
                             {&m_subclips, m_subclipsMap}};
} // namespace schema::project

using namespace schema::project;
using schema::ColumnType;

namespace {

using zereviz::utility::UTF8to16;

std::vector<String> Columns(const ColumnType* map, size_t from = 0)
{
    std::vector<String> out;
    // The marker check runs for skipped entries too, so a "from" beyond the end gives an empty
    // list. With from = 1 the defects map yields clip_guid to intensity, without defect_id.
    for (size_t i = 0; map[i].column != TypeNull; ++i)
        if (i >= from)
            out.push_back(map[i].column);
    return out;
}

String Joined(const std::vector<String>& names, const String& suffix = {})
{
    String out;
    // The suffix follows each name: clip_guid and name with the suffix " = ?" become "clip_guid =
    // ?, name = ?", the form UpdateClip needs for its SET list.
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += u", ";
        out += names[i] + suffix;
    }
    return out;
}

String Marks(size_t n)
{
    String out;
    // Marks(3) gives "?, ?, ?". The count has to equal the number of listed columns, which
    // InsertSQL ensures by taking both from the same vector.
    for (size_t i = 0; i < n; ++i)
        out += i ? u", ?" : u"?";
    return out;
}

// Every column of the map from `from` on, in schema order.
String InsertSQL(const String& table, const ColumnType* map, size_t from = 0)
{
    // For m_thumbnails this gives "INSERT INTO m_thumbnails (clip_guid, thumbnail) VALUES (?,
    // ?);". Table and column names are put in unquoted, so they must be plain identifiers such as
    // the constants above; values belong in parameters.
    auto cols = Columns(map, from);
    return u"INSERT INTO " + table + u" (" + Joined(cols) + u") VALUES (" + Marks(cols.size()) + u");";
}

String SelectSQL(const String& table, const ColumnType* map, size_t from, const String& where)
{
    // The where text is appended as it stands, so it has to bring its own leading space and
    // closing semicolon.
    return u"SELECT " + Joined(Columns(map, from)) + u" FROM " + table + where;
}

// TEXT columns hold UTF-8; NULL reads as the empty text.
String Text(sqlite3_stmt* s, int column)
{
    // The pointer is asked for before the size, because this call may convert the value and the
    // size has to describe the converted text. Using the size also keeps zero characters inside
    // the text.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? UTF8to16(std::string_view(text, size_t(sqlite3_column_bytes(s, column)))) : String();
}

std::string Text8(sqlite3_stmt* s, int column)
{
    // Hands out the stored UTF-8 unchanged, for struct fields that are kept as UTF-8, such as the
    // modified text of an XMP row.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(s, column))) : std::string();
}

void BindClip(Statement& s, const ClipsTblStruct& c, int first)
{
    // Binds the 29 columns after clip_guid to consecutive parameters from "first" on. InsertClip
    // starts at 2 and ends at 30; UpdateClip starts at 1 and ends at 29, which leaves 30 for the
    // key in its WHERE clause.
    int i = first;
    s.Text(i++, c.bin_guid);
    s.Text(i++, c.shot_guid);
    for (int32_t v : {c.status, c.save_state, c.rel_path, c.srch_status, c.locate, c.discont, c.del_scene,
                      c.script_based, c.file_count, c.format})
        s.Int(i++, v);
    // Times, positions and the file size go through the 64-bit bind; the 32-bit one above would
    // cut large values.
    for (int64_t v : {c.duration, c.position, c.frame_dur, c.filesize, c.analysis_pos, c.base_TC, c.inPt_TC, c.outPt_TC,
                      c.start_TC, c.end_TC})
        s.Int64(i++, v);
    for (const String* v : {&c.clipname, &c.filename, &c.rootname, &c.fileext, &c.filepath})
        s.Text(i++, *v);
    s.Double(i++, c.sequence);
    s.Double(i++, c.aspect_rat);
}

void ReadClip(sqlite3_stmt* s, ClipsTblStruct& c)
{
    // Result columns count from 0, unlike parameters, which count from 1. The SELECT must list the
    // whole clips map from column 0, since the fields are filled purely by position.
    int i = 0;
    c.clip_guid = Text(s, i++);
    c.bin_guid = Text(s, i++);
    c.shot_guid = Text(s, i++);
    for (int32_t* v : {&c.status, &c.save_state, &c.rel_path, &c.srch_status, &c.locate, &c.discont, &c.del_scene,
                       &c.script_based, &c.file_count, &c.format})
        *v = sqlite3_column_int(s, i++);
    for (int64_t* v : {&c.duration, &c.position, &c.frame_dur, &c.filesize, &c.analysis_pos, &c.base_TC, &c.inPt_TC,
                       &c.outPt_TC, &c.start_TC, &c.end_TC})
        *v = sqlite3_column_int64(s, i++);
    for (String* v : {&c.clipname, &c.filename, &c.rootname, &c.fileext, &c.filepath})
        *v = Text(s, i++);
    c.sequence = sqlite3_column_double(s, i++);
    c.aspect_rat = sqlite3_column_double(s, i++);
}

} // namespace

StlgProjectDB::StlgProjectDB() = default;

StlgProjectDB::~StlgProjectDB() { Terminate(); }

bool StlgProjectDB::Recorded(int code)
{
    // The code is stored on success as well, which clears an earlier failure's code; kind and text
    // then stay as they were.
    m_error.code = code;
    if (code != SQLITE_OK) {
        m_error.kind = kErrorSQLite;
        // The message comes from the connection's latest error, so no other SQLite call on this
        // connection may run between the failing one and this line.
        m_error.text = Message16(m_db);
        return false;
    }
    return true;
}

bool StlgProjectDB::FailureRecorded(int code)
{
    // Unlike Recorded, this accepts SQLITE_ROW and SQLITE_DONE and leaves m_error untouched on
    // success, so an earlier error remains visible after a good call.
    if (IsSuccess(code))
        return true;
    m_error.Record(m_db, code);
    return false;
}

bool StlgProjectDB::Closed()
{
    // The text is taken from the code itself, because there is no connection to ask for a message.
    m_error.Refuse(SQLITE_MISUSE, zereviz::utility::AsciiToUTF16(sqlite3_errstr(SQLITE_MISUSE)));
    return false;
}

bool StlgProjectDB::Initialize(const String& path)
{
    // Closes a database that is still open, so the same object can be pointed at another file.
    // sqlite3_open16 creates the file if it does not exist.
    Terminate();
    m_error.Clear();
    int rc = sqlite3_open16(path.c_str(), &m_db);
    // SQLite normally hands back a handle even when opening fails. It stays in m_db so that the
    // message can be read from it and a later Terminate closes it.
    if (rc != SQLITE_OK) {
        m_error.Record(m_db, rc);
        return false;
    }
    m_openCount = 1;
    std::vector<String> names;
    // The columns of m_project stand for the whole schema: if there are none, the file counts as
    // new and the tables are created. The other tables are not looked at.
    rc = ReadTableColumns(m_db, m_project, names, m_error.text);
    m_error.code = rc;
    if (rc != SQLITE_OK || names.empty())
        CreateSchema();
    // CreateSchema's result needs no check of its own, because CreateTableFromMap stores the
    // outcome of the last table it tried in m_error.code.
    return m_error.code == SQLITE_OK;
}

void StlgProjectDB::Terminate()
{
    // Calling this again, or before any Initialize, finds no handle and closes nothing; the
    // destructor relies on that.
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    m_openCount = 0;
}

bool StlgProjectDB::CreateTableFromMap(const String& table, const ColumnType* map)
{
    String sql = u"CREATE TABLE " + table + u" (";
    for (size_t i = 0; map[i].column != TypeNull; ++i) {
        sql += map[i].column + u" " + map[i].type;
        // Looking one entry ahead stays inside the array because the marker comes last. The
        // thumbnails map becomes "CREATE TABLE m_thumbnails (clip_guid TEXT PRIMARY KEY, thumbnail
        // BLOB);".
        if (map[i + 1].column != TypeNull)
            sql += u", ";
    }
    sql += u");";
    int rc = ExecuteSQLString(m_db, sql, m_error.text);
    m_error.code = rc;
    if (rc != SQLITE_OK) {
        m_error.kind = kErrorSQLite;
        return false;
    }
    return true;
}

bool StlgProjectDB::CreateSchema()
{
    // Stops at the first table that fails, so m_error still describes that failure when Initialize
    // looks at it.
    for (auto& t : kTables)
        if (!CreateTableFromMap(*t.table, t.map))
            return false;
    return true;
}

bool StlgProjectDB::IsDatabaseFile(const String& path)
{
    try {
        zereviz::filesupport::File file(path);
        zereviz::filesupport::IPlatformByteStream stream(file, 1);
        char header[16] = {};
        // A file shorter than the 16-byte header is turned down here, which includes an empty one.
        if (stream.ReadBlock(header, sizeof header) < sizeof header)
            return false;
        // Compares the 15 visible characters; the zero byte that ends the header string is not
        // checked.
        return std::memcmp(header, "SQLite format 3", 15) == 0;
    } catch (...) {
        return false; // unreadable: not a database we can open
    }
}

int32_t StlgProjectDB::GetTotalClipCount(const String& projectGuid)
{
    if (!m_db) {
        m_error.text = zereviz::utility::AsciiToUTF16(sqlite3_errstr(SQLITE_MISUSE));
        return -1;
    }
    // COUNT yields a row even when nothing matches, so an unknown project gives 0 and -1 is left
    // for failures. Clips hold no project guid, so the count goes through their bin, and a clip
    // whose bin is not in m_bins is not counted.
    int64_t count = -1;
    int rc = QueryInt(
        m_db,
        u"SELECT COUNT(" + m_clips + u"." + clip_guid + u") FROM " + m_clips + u" JOIN " + m_bins + u" ON " + m_clips +
            u"." + bin_guid + u" = " + m_bins + u"." + bin_guid + u" WHERE " + m_bins + u"." + proj_guid + u" = ?;",
        [&](Statement& s) { s.Text(1, projectGuid); }, count, m_error.text);
    return rc == SQLITE_OK ? int32_t(count) : -1;
}

bool StlgProjectDB::InsertProject(const ProjectTblStruct& p)
{
    if (!m_db)
        return Closed();
    // RunStatement insists on a place for its message, but Recorded fetches the text from the
    // connection again, so this copy is dropped.
    String ignored;
    return Recorded(RunStatement(
        m_db, InsertSQL(m_project, m_projectMap),
        [&](Statement& s) {
            // The seven texts take parameters 1 to 7, which leaves i at 8 for clip_count, the last
            // column of the map.
            int i = 1;
            for (const String* v :
                 {&p.proj_guid, &p.version, &p.name, &p.director, &p.direct_photo, &p.client, &p.copyright})
                s.Text(i++, *v);
            s.Int(i, p.clip_count);
        },
        ignored));
}

bool StlgProjectDB::InsertBin(const BinsTblStruct& b)
{
    if (!m_db)
        return Closed();
    String ignored;
    return Recorded(RunStatement(
        m_db, InsertSQL(m_bins, m_binsMap),
        [&](Statement& s) { s.Text(1, b.bin_guid).Text(2, b.proj_guid).Text(3, b.name).Text(4, b.desc); }, ignored));
}

bool StlgProjectDB::InsertClip(const ClipsTblStruct& c)
{
    if (!m_db)
        return Closed();
    String ignored;
    return Recorded(RunStatement(
        m_db, InsertSQL(m_clips, m_clipsMap),
        [&](Statement& s) {
            // The key comes first in the insert, as in the map; UpdateClip has it last instead.
            s.Text(1, c.clip_guid);
            BindClip(s, c, 2);
        },
        ignored));
}

bool StlgProjectDB::InsertXMP(const xmpBlobsTblStruct& x)
{
    if (!m_db)
        return Closed();
    // The packet is kept with its terminating zero byte.
    std::string blob = x.xmp_blob;
    // A 100-byte packet is stored as 101 bytes and an empty one as a single zero byte. RetrieveXMP
    // cuts the text at that zero again.
    blob.push_back('\0');
    String ignored;
    return FailureRecorded(RunStatement(
        m_db, InsertSQL(m_xmpBlobs, m_xmpBlobsMap),
        [&](Statement& s) { s.Text(1, x.clip_guid).Text8(2, x.modified).Blob(3, blob.data(), int(blob.size())); },
        ignored));
}

bool StlgProjectDB::InsertBlob(const String& table, const String& guid, const void* bytes, int32_t count)
{
    if (!m_db)
        return Closed();
    // A count of 0 is accepted with or without a pointer and stores an empty blob. A count of -1
    // with a pointer is refused as "byte count -1 is negative", a count of 5 with a null pointer
    // as "byte count 5 without bytes".
    if (count < 0 || (count > 0 && !bytes)) {
        m_error.Refuse(SQLITE_MISUSE, u"byte count " + zereviz::utility::NumberToString(count) +
                                          (bytes ? u" is negative" : u" without bytes"));
        return false;
    }
    // Any table other than m_audioHistories is given the thumbnails map, so the two wrappers below
    // are the intended callers. Both maps have the guid first and the blob second, which the binds
    // rely on.
    const ColumnType* map = table == m_audioHistories ? m_audioHistoriesMap : m_thumbnailsMap;
    String ignored;
    return FailureRecorded(RunStatement(
        m_db, InsertSQL(table, map), [&](Statement& s) { s.Text(1, guid).Blob(2, bytes, count); }, ignored));
}

bool StlgProjectDB::InsertAudioHistory(const AudioHistoriesTblStruct& h)
{
    return InsertBlob(m_audioHistories, h.clip_guid, h.audio_hist, h.byteCount);
}

bool StlgProjectDB::InsertThumbnail(const ThumbnailsTblStruct& t)
{
    return InsertBlob(m_thumbnails, t.clip_guid, t.thumbnail, t.byteCount);
}

bool StlgProjectDB::InsertDefects(const std::vector<DefectsTblStruct>& defects)
{
    // Tested before the connection, so an empty list succeeds even when the database is closed.
    if (defects.empty())
        return true;
    if (!m_db)
        return Closed();
    const String sql = InsertSQL(m_defects, m_defectsMap, 1);
    String ignored;
    // Rows are written one at a time and the first failure ends the loop. Under UpdateDefects the
    // surrounding transaction then takes back the rows already written; a direct call has no
    // transaction of its own.
    for (auto& d : defects) {
        if (!Recorded(RunStatement(
                m_db, sql,
                [&](Statement& s) {
                    s.Text(1, d.clip_guid)
                        .Int(2, d.type)
                        .Int64(3, d.start_TC)
                        .Int64(4, d.end_TC)
                        .Double(5, d.intensity);
                },
                ignored)))
            return false;
    }
    return true;
}

bool StlgProjectDB::InsertUserDefects(const std::vector<UserDefectsTblStruct>& defects)
{
    if (defects.empty())
        return true;
    if (!m_db)
        return Closed();
    // Starts at column 1 so that SQLite assigns user_def_id; parameter 1 is therefore clip_guid.
    const String sql = InsertSQL(m_userDefects, m_userDefectsMap, 1);
    String ignored;
    for (auto& d : defects) {
        if (!Recorded(RunStatement(
                m_db, sql,
                [&](Statement& s) { s.Text(1, d.clip_guid).Int64(2, d.start_TC).Int64(3, d.end_TC).Text(4, d.note); },
                ignored)))
            return false;
    }
    return true;
}

bool StlgProjectDB::InsertSubclips(const std::vector<SubclipsTblStruct>& subclips)
{
    if (subclips.empty())
        return true;
    if (!m_db)
        return Closed();
    const String sql = InsertSQL(m_subclips, m_subclipsMap, 1);
    String ignored;
    for (auto& c : subclips) {
        if (!Recorded(RunStatement(
                m_db, sql,
                [&](Statement& s) {
                    s.Text(1, c.clip_guid).Text(2, c.name);
                    // The six times take parameters 3 to 8 in the order of the map, after the guid
                    // and the name.
                    int i = 3;
                    for (int64_t v : {c.inPt_TC, c.outPt_TC, c.start_TC, c.end_TC, c.startOff_TC, c.endOff_TC})
                        s.Int64(i++, v);
                },
                ignored)))
            return false;
    }
    return true;
}

bool StlgProjectDB::UpdateClip(const ClipsTblStruct& c)
{
    if (!m_db)
        return Closed();
    // The key is left out of the SET list and used only to find the row. A guid that matches no
    // row changes nothing and still returns true, since SQLite does not treat that as an error.
    const String sql =
        u"UPDATE " + m_clips + u" SET " + Joined(Columns(m_clipsMap, 1), u" = ?") + u" WHERE " + clip_guid + u" = ?;";
    String ignored;
    return Recorded(RunStatement(
        m_db, sql,
        [&](Statement& s) {
            BindClip(s, c, 1);
            // BindClip has used parameters 1 to 29, so the WHERE clause's mark is number 30. The
            // number has to follow any change in the count of clip columns.
            s.Text(30, c.clip_guid);
        },
        ignored));
}

// Delete and insert as one: a failed insert keeps the old rows.
template <class Op>
bool StlgProjectDB::Replace(Op&& op)
{
    if (!m_db)
        return Closed();
    // SQLite does not nest BEGIN, so op must not start a transaction itself, and calling this
    // inside an open one fails at Begin.
    Transaction transaction(m_db);
    int rc = transaction.Begin();
    if (rc != SQLITE_OK)
        return Recorded(rc);
    // op has already put its error into m_error, so nothing is recorded here; the rollback in the
    // destructor does not touch m_error.
    if (!op())
        return false; // the transaction rolls back
    rc = transaction.Commit();
    // A commit error is recorded before the destructor rolls back, while the connection still
    // holds the commit's message.
    return rc == SQLITE_OK ? true : Recorded(rc);
}

bool StlgProjectDB::UpdateXMP(const xmpBlobsTblStruct& x)
{
    // Deleting a row that does not exist succeeds, so this also stores a packet for a clip that
    // had none. If the delete fails, the insert is not tried.
    return Replace([&] { return RemoveFrom(m_xmpBlobs, x.clip_guid) && InsertXMP(x); });
}

bool StlgProjectDB::UpdateAudioHistory(const AudioHistoriesTblStruct& h)
{
    return Replace([&] { return RemoveFrom(m_audioHistories, h.clip_guid) && InsertAudioHistory(h); });
}

bool StlgProjectDB::UpdateThumbnail(const ThumbnailsTblStruct& t)
{
    // InsertThumbnail checks the byte count after the delete has run; when it refuses, the
    // rollback brings the old thumbnail back.
    return Replace([&] { return RemoveFrom(m_thumbnails, t.clip_guid) && InsertThumbnail(t); });
}

bool StlgProjectDB::UpdateDefects(const std::vector<DefectsTblStruct>& defects)
{
    // An empty list leaves the stored rows alone. Clearing a clip's defects is the job of
    // RemoveDefects.
    if (defects.empty())
        return true;
    // Old rows are deleted for the guid of the first entry alone, so the entries should belong to
    // one clip. Rows of another clip in the list would be added to the ones it already has.
    return Replace([&] { return RemoveFrom(m_defects, defects.front().clip_guid) && InsertDefects(defects); });
}

bool StlgProjectDB::UpdateUserDefects(const std::vector<UserDefectsTblStruct>& defects)
{
    if (defects.empty())
        return true;
    return Replace([&] { return RemoveFrom(m_userDefects, defects.front().clip_guid) && InsertUserDefects(defects); });
}

bool StlgProjectDB::UpdateSubclips(const std::vector<SubclipsTblStruct>& subclips)
{
    if (subclips.empty())
        return true;
    // Works by the first entry's guid, as in UpdateDefects. The new rows get fresh subclip_id
    // values, so ids do not identify a subclip across updates.
    return Replace([&] { return RemoveFrom(m_subclips, subclips.front().clip_guid) && InsertSubclips(subclips); });
}

bool StlgProjectDB::RemoveFrom(const String& table, const String& guid)
{
    // The table must have a clip_guid column, which m_project and m_bins lack. Finding no row to
    // delete counts as success.
    if (!m_db)
        return Closed();
    String ignored;
    return Recorded(RunStatement(
        m_db, u"DELETE FROM " + table + u" WHERE " + clip_guid + u" = ?;", [&](Statement& s) { s.Text(1, guid); },
        ignored));
}

// Removes the row in m_clips and nothing else; RemoveClipEntirely also clears the attached tables.
bool StlgProjectDB::RemoveClip(const String& g) { return RemoveFrom(m_clips, g); }
bool StlgProjectDB::RemoveXMP(const String& g) { return RemoveFrom(m_xmpBlobs, g); }
bool StlgProjectDB::RemoveAudioHistory(const String& g) { return RemoveFrom(m_audioHistories, g); }
bool StlgProjectDB::RemoveThumbnail(const String& g) { return RemoveFrom(m_thumbnails, g); }
bool StlgProjectDB::RemoveDefects(const String& g) { return RemoveFrom(m_defects, g); }
bool StlgProjectDB::RemoveUserDefects(const String& g) { return RemoveFrom(m_userDefects, g); }
bool StlgProjectDB::RemoveSubclips(const String& g) { return RemoveFrom(m_subclips, g); }

bool StlgProjectDB::RemoveClipEntirely(const String& g)
{
    // Lists the seven tables that have a clip_guid column. A new table with data per clip has to
    // be added here, or its rows would outlive the clip.
    for (const String* table :
         {&m_subclips, &m_userDefects, &m_defects, &m_xmpBlobs, &m_audioHistories, &m_clips, &m_thumbnails})
        if (!RemoveFrom(*table, g))
            return false;
    return true;
}

namespace {

// Steps a read to its end, handing each row to the reader.
template <class Reader>
int ReadAll(Statement& s, bool firstOnly, Reader&& reader)
{
    for (;;) {
        int rc = s.Step();
        if (rc == SQLITE_ROW) {
            reader(s.get());
            // Leaves the statement part-way through its rows, so the caller has to finalize it to
            // end the read.
            if (firstOnly)
                return SQLITE_OK;
            continue;
        }
        // Running out of rows is success, even if there was no row at all. A caller that must tell
        // "not found" from "found" needs a flag set in its reader, as RetrieveClip does.
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
}

} // namespace

bool StlgProjectDB::RetrieveProject(ProjectTblStruct& p)
{
    if (!m_db)
        return Closed();
    Statement s;
    if (!FailureRecorded(s.Prepare(m_db, SelectSQL(m_project, m_projectMap, 0, u" LIMIT 1;"))))
        return false;
    int rc = ReadAll(s, true, [&](sqlite3_stmt* row) {
        int i = 0;
        for (String* v : {&p.proj_guid, &p.version, &p.name, &p.director, &p.direct_photo, &p.client, &p.copyright})
            *v = Text(row, i++);
    });
    bool ok = FailureRecorded(rc);
    // Finalize stands on the left of && so that it runs even after a failed read.
    return FailureRecorded(s.Finalize()) && ok;
}

bool StlgProjectDB::RetrieveXMP(const String& guid, xmpBlobsTblStruct& x)
{
    if (!m_db)
        return Closed();
    Statement s;
    if (!FailureRecorded(s.Prepare(m_db, SelectSQL(m_xmpBlobs, m_xmpBlobsMap, 0, u" WHERE " + clip_guid + u" = ?;"))))
        return false;
    // The bind result is not checked here: a failed bind makes Step return its code, which ReadAll
    // passes on.
    s.Text(1, guid);
    int rc = ReadAll(s, true, [&](sqlite3_stmt* row) {
        x.clip_guid = Text(row, 0);
        x.modified = Text8(row, 1);
        auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, 2));
        size_t length = size_t(sqlite3_column_bytes(row, 2));
        // Stops at the zero byte InsertXMP added: the stored 4 bytes "abc" plus zero give "abc".
        // The length bounds the search for blobs that hold no zero.
        x.xmp_blob = bytes ? std::string(bytes, strnlen(bytes, length)) : std::string();
    });
    bool ok = FailureRecorded(rc);
    return FailureRecorded(s.Finalize()) && ok;
}

bool StlgProjectDB::RetrieveBlob(const String& table, const String& guid, String& outGuid, void*& bytes, int32_t& count)
{
    if (!m_db)
        return Closed();
    const ColumnType* map = table == m_audioHistories ? m_audioHistoriesMap : m_thumbnailsMap;
    Statement s;
    if (!FailureRecorded(s.Prepare(m_db, SelectSQL(table, map, 0, u" WHERE " + clip_guid + u" = ?;"))))
        return false;
    s.Text(1, guid);
    // The reader returns nothing, so a failed allocation is carried out through this flag and
    // turned into SQLITE_NOMEM below.
    bool allocated = true;
    int rc = ReadAll(s, true, [&](sqlite3_stmt* row) {
        outGuid = Text(row, 0);
        int length = sqlite3_column_bytes(row, 1);
        const void* blob = sqlite3_column_blob(row, 1);
        void* buffer = nullptr;
        // An empty blob gives a null pointer with a count of 0, a pair that InsertBlob accepts
        // back.
        if (length > 0) {
            buffer = std::malloc(size_t(length));
            if (!buffer) {
                allocated = false;
                return;
            }
            // The bytes have to be copied, because SQLite's pointer stops being valid once the
            // statement is finalized.
            std::memcpy(buffer, blob, size_t(length));
        }
        // A pointer already held in bytes is overwritten without being freed. If no row matches,
        // bytes and count keep their old values and the call still returns true.
        bytes = buffer; // the caller owns it (free)
        count = length;
    });
    if (!allocated)
        rc = SQLITE_NOMEM;
    bool ok = FailureRecorded(rc);
    return FailureRecorded(s.Finalize()) && ok;
}

bool StlgProjectDB::RetrieveAudioHistory(const String& guid, AudioHistoriesTblStruct& h)
{
    return RetrieveBlob(m_audioHistories, guid, h.clip_guid, h.audio_hist, h.byteCount);
}

bool StlgProjectDB::RetrieveThumbnail(const String& guid, ThumbnailsTblStruct& t)
{
    return RetrieveBlob(m_thumbnails, guid, t.clip_guid, t.thumbnail, t.byteCount);
}

bool StlgProjectDB::RetrieveClip(const String& guid, ClipsTblStruct& clip, xmpBlobsTblStruct& xmp)
{
    if (!m_db)
        return Closed();
    Statement s;
    if (!FailureRecorded(s.Prepare(m_db, SelectSQL(m_clips, m_clipsMap, 0, u" WHERE " + clip_guid + u" = ?;"))))
        return false;
    s.Text(1, guid);
    // Needed because ReadAll reports success for an empty result. A missing clip returns false
    // without a new entry in m_error.
    bool found = false;
    int rc = ReadAll(s, true, [&](sqlite3_stmt* row) {
        ReadClip(row, clip);
        found = true;
    });
    bool ok = FailureRecorded(rc);
    ok = FailureRecorded(s.Finalize()) && ok;
    if (!found || !ok)
        return false;
    // A clip without an XMP row still succeeds and leaves xmp as the caller passed it in. If this
    // read fails, clip has already been filled.
    return RetrieveXMP(guid, xmp);
}

bool StlgProjectDB::RetrieveBins(const String& projectGuid, std::vector<BinsTblStruct>& bins)
{
    if (!m_db)
        return Closed();
    Statement s;
    if (!FailureRecorded(
            s.Prepare(m_db, SelectSQL(m_bins, m_binsMap, 0, u" WHERE " + proj_guid + u" = ? ORDER BY rowid;"))))
        return false;
    s.Text(1, projectGuid);
    int rc = ReadAll(s, false, [&](sqlite3_stmt* row) {
        // Columns are handed over by position, so the order of the bins map must match the order
        // of the struct's members.
        bins.push_back(BinsTblStruct{Text(row, 0), Text(row, 1), Text(row, 2), Text(row, 3)});
    });
    bool ok = FailureRecorded(rc);
    return FailureRecorded(s.Finalize()) && ok;
}

bool StlgProjectDB::RetrieveClips(const String& binGuid, std::vector<ClipsTblStruct>& clips)
{
    if (!m_db)
        return Closed();
    Statement s;
    if (!FailureRecorded(s.Prepare(
            m_db, SelectSQL(m_clips, m_clipsMap, 0, u" WHERE " + bin_guid + u" = ? ORDER BY " + sequence + u" ASC;"))))
        return false;
    s.Text(1, binGuid);
    // Clips are appended in ascending sequence; what the vector already holds stays in front. If a
    // step fails part-way, the rows read so far remain although the result is false.
    int rc = ReadAll(s, false, [&](sqlite3_stmt* row) {
        ClipsTblStruct c;
        ReadClip(row, c);
        clips.push_back(std::move(c));
    });
    bool ok = FailureRecorded(rc);
    return FailureRecorded(s.Finalize()) && ok;
}

bool StlgProjectDB::RetrieveDefects(const String& guid, std::vector<DefectsTblStruct>& defects)
{
    if (!m_db)
        return Closed();
    Statement s;
    // Skips defect_id, so result column 0 is clip_guid and column 4 is intensity. SQLite can still
    // sort by defect_id although it is not selected.
    if (!FailureRecorded(s.Prepare(m_db, SelectSQL(m_defects, m_defectsMap, 1,
                                                   u" WHERE " + clip_guid + u" = ? ORDER BY " + defect_id + u";"))))
        return false;
    s.Text(1, guid);
    int rc = ReadAll(s, false, [&](sqlite3_stmt* row) {
        DefectsTblStruct d;
        d.clip_guid = Text(row, 0);
        d.type = sqlite3_column_int(row, 1);
        d.start_TC = sqlite3_column_int64(row, 2);
        d.end_TC = sqlite3_column_int64(row, 3);
        d.intensity = sqlite3_column_double(row, 4);
        defects.push_back(std::move(d));
    });
    bool ok = FailureRecorded(rc);
    return FailureRecorded(s.Finalize()) && ok;
}

bool StlgProjectDB::RetrieveUserDefects(const String& guid, std::vector<UserDefectsTblStruct>& defects)
{
    if (!m_db)
        return Closed();
    Statement s;
    if (!FailureRecorded(s.Prepare(m_db, SelectSQL(m_userDefects, m_userDefectsMap, 1,
                                                   u" WHERE " + clip_guid + u" = ? ORDER BY " + user_def_id + u";"))))
        return false;
    s.Text(1, guid);
    int rc = ReadAll(s, false, [&](sqlite3_stmt* row) {
        // A new struct for each row, because its strings are moved into the vector at the end of
        // the reader.
        UserDefectsTblStruct d;
        d.clip_guid = Text(row, 0);
        d.start_TC = sqlite3_column_int64(row, 1);
        d.end_TC = sqlite3_column_int64(row, 2);
        d.note = Text(row, 3);
        defects.push_back(std::move(d));
    });
    bool ok = FailureRecorded(rc);
    return FailureRecorded(s.Finalize()) && ok;
}

} // namespace qelmetadatadb
