/*
 * Gives each test a folder of its own and lets it inspect or alter a database file through raw
 * SQLite, apart from the class under test. Query opens a read-only connection per call, and
 * StoredSQL and IntegrityOk build on its rows; a failed open or prepare is recorded as a test
 * failure and yields no rows.
 */
#include "TestSupport.h"

#include <atomic>
#include <cctype>
#include <random>

#include <sqlite3.h>

namespace mdbtest {

void TempFolderTest::SetUp()
{
    static std::atomic<int> counter{0};
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The random part separates test processes running at once, the counter separates tests within
    // one process.
    m_dir = std::filesystem::temp_directory_path() / ("qvt-mdb-" + std::to_string(std::random_device{}()) + "-" +
                                                      std::to_string(counter++) + "-" + info->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
}

void TempFolderTest::TearDown()
{
    // With an error code, a folder that cannot be deleted does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

Rows Query(const std::string& file, const std::string& sql)
{
    Rows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << file;
        return rows;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            // The byte count is read after the text call, which converts UTF-16 storage to UTF-8,
            // so the length fits the converted text.
            row.push_back(t ? std::string(t, size_t(sqlite3_column_bytes(s, i))) : "NULL");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

std::string NormalizeSQL(const std::string& sql)
{
    std::string out;
    bool space = false;
    for (char c : sql) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += ' ';
        space = false;
        out += c;
    }
    while (!out.empty() && (out.back() == ';' || out.back() == ' '))
        out.pop_back();
    for (const char* drop : {"IF NOT EXISTS ", "TEMP "}) {
        auto at = out.find(drop);
        // "CREATE TABLE IF NOT EXISTS t" matches at 13 and becomes "CREATE TABLE t"; a match from
        // offset 20 on stays.
        if (at != std::string::npos && at < 20)
            out.erase(at, std::string(drop).size());
    }
    return out;
}

std::string StoredSQL(const std::string& file, const std::string& object)
{
    auto rows = Query(file, "SELECT sql FROM sqlite_master WHERE name = '" + object + "';");
    // The marker also comes back when the query itself fails.
    return rows.size() == 1 ? NormalizeSQL(rows[0][0]) : "<missing " + object + ">";
}

bool IntegrityOk(const std::string& file)
{
    auto rows = Query(file, "PRAGMA integrity_check;");
    return rows.size() == 1 && rows[0][0] == "ok";
}

void Exec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // EXPECT rather than ASSERT, so the message and connection are still released after a failure.
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

} // namespace mdbtest
