// Indexes 100,000 synthetic clips in the full-text index and times a one-word
// and a two-word search against a plain LIKE scan of the same texts.
// Run: build/bench/qelmetadataDB_bench [folder for the database, default /tmp]
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "qelcore/String.h"
#include "qelmetadatadb/MetadataDB.h"

using namespace qelmetadatadb;

namespace {

constexpr int kDocuments = 100000;
constexpr int kVocabulary = 5000;
constexpr int kWordsPerField = 3;

// main may replace this from the command line, which has to happen before Build derives g_file
// from it.
std::string g_folder = "/tmp";
std::string g_file;
MetadataDB* g_index = nullptr;
sqlite3* g_plain = nullptr;
double g_indexSeconds = 0;

// The fixed seed gives the same words on every run, so timings compare. A word is 2 to 4 syllables
// followed by its index modulo 97: word 100 ends in 3. Repeats are not filtered out.
std::vector<std::string> MakeVocabulary()
{
    std::mt19937 random(42);
    const char* syllables[] = {"ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "an", "el", "or", "ud", "zy", "qu"};
    std::vector<std::string> words;
    for (int i = 0; i < kVocabulary; ++i) {
        std::string w;
        int n = 2 + int(random() % 3);
        for (int k = 0; k < n; ++k)
            w += syllables[random() % 14];
        words.push_back(w + std::to_string(i % 97));
    }
    return words;
}

// Fills two tables in one database file with the same texts: the index through MetadataDB, the
// plain one through a second SQLite connection.
void Build()
{
    std::filesystem::create_directories(g_folder);
    g_file = g_folder + "/qvt-metadatadb-bench.db";
    // A file left by an earlier run would already hold the tables and rows.
    std::filesystem::remove(g_file);
    g_index = new MetadataDB;
    g_index->Initialize(zereviz::utility::UTF8to16(g_file));
    g_index->SetSynchronousMode(false);
    g_index->CreateTable(std::vector<String>{u"Title", u"Notes"});
    sqlite3_open(g_file.c_str(), &g_plain);
    sqlite3_exec(g_plain, "PRAGMA synchronous = OFF; CREATE TABLE Plain (uid text, title text, notes text);", nullptr,
                 nullptr, nullptr);

    auto vocabulary = MakeVocabulary();
    std::mt19937 random(7);
    auto field = [&] {
        std::string text;
        for (int k = 0; k < kWordsPerField; ++k)
            text += (k ? " " : "") + vocabulary[random() % vocabulary.size()];
        return text;
    };
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(g_plain, "INSERT INTO Plain VALUES (?, ?, ?);", -1, &insert, nullptr);
    // The clock covers generating the texts and ResumeIndexing as well as the inserts, so work put
    // off until the resume still counts.
    auto start = std::chrono::steady_clock::now();
    g_index->PauseIndexing(false);
    std::vector<std::pair<std::string, std::string>> texts;
    for (int i = 0; i < kDocuments; ++i) {
        std::string title = field(), notes = field(), uid = "clip" + std::to_string(i);
        g_index->InsertRow(zereviz::utility::UTF8to16(uid),
                           {zereviz::utility::UTF8to16(title), zereviz::utility::UTF8to16(notes)});
        // Kept so that the plain table gets exactly the texts that were indexed.
        texts.emplace_back(title, notes);
    }
    g_index->ResumeIndexing(false);
    g_indexSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One transaction for all rows; otherwise SQLite would commit after each insert.
    sqlite3_exec(g_plain, "BEGIN;", nullptr, nullptr, nullptr);
    for (int i = 0; i < kDocuments; ++i) {
        std::string uid = "clip" + std::to_string(i);
        // SQLITE_TRANSIENT makes SQLite take its own copy, as uid is gone after this round.
        sqlite3_bind_text(insert, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, texts[i].first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, texts[i].second.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_exec(g_plain, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
}

// The same AND of substrings, as a LIKE scan over every row.
size_t LikeScan(const std::vector<std::string>& terms)
{
    // The constant 1 lets every term append its own AND, and with no terms the query still parses
    // and returns all rows.
    std::string sql = "SELECT uid FROM Plain WHERE 1";
    // Numbered parameters let one bound value serve both columns: the second term is ?2 in title
    // and in notes. A row matches if each term occurs in either column.
    for (size_t i = 0; i < terms.size(); ++i)
        sql += " AND (title LIKE ?" + std::to_string(i + 1) + " OR notes LIKE ?" + std::to_string(i + 1) + ")";
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(g_plain, sql.c_str(), -1, &s, nullptr);
    for (size_t i = 0; i < terms.size(); ++i) {
        // The leading % also rules out an ordinary index lookup. "%kaloe%" finds "kaloe12" as well
        // as longer words containing it.
        std::string pattern = "%" + terms[i] + "%";
        sqlite3_bind_text(s, int(i + 1), pattern.c_str(), -1, SQLITE_TRANSIENT);
    }
    size_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        ++n;
    sqlite3_finalize(s);
    return n;
}

const std::vector<std::string> kOneWord = {"kaloe"};
const std::vector<std::string> kTwoWords = {"kaloe", "suta"};

// The terms are joined with spaces before timing, giving "kaloe suta" for the two-word case. The
// clips counter shows the hits of the last iteration, to set beside the count from the LIKE scan.
void Search(benchmark::State& state, const std::vector<std::string>& terms)
{
    String text;
    for (auto& t : terms)
        text += (text.empty() ? u"" : u" ") + zereviz::utility::UTF8to16(t);
    size_t found = 0;
    for ([[maybe_unused]] auto _ : state) {
        std::vector<String> uids;
        g_index->MatchString(text, uids);
        found = uids.size();
        benchmark::DoNotOptimize(uids.data());
    }
    state.counters["clips"] = double(found);
}

void Like(benchmark::State& state, const std::vector<std::string>& terms)
{
    size_t found = 0;
    // Each iteration also prepares, binds and finalizes the statement, so that cost is part of the
    // LIKE time.
    for ([[maybe_unused]] auto _ : state)
        found = LikeScan(terms);
    state.counters["clips"] = double(found);
}

void BM_IndexOneWord(benchmark::State& s) { Search(s, kOneWord); }
void BM_LikeOneWord(benchmark::State& s) { Like(s, kOneWord); }
void BM_IndexTwoWords(benchmark::State& s) { Search(s, kTwoWords); }
void BM_LikeTwoWords(benchmark::State& s) { Like(s, kTwoWords); }
BENCHMARK(BM_IndexOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeTwoWords)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Removes the flags it recognizes from argv, so what is left at argv[1] can be taken as the
    // folder.
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        g_folder = argv[1];
    Build();
    std::printf("indexed %d clips in %.1f s (%.0f clips/s)\n", kDocuments, g_indexSeconds, kDocuments / g_indexSeconds);
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints nothing if either benchmark has no recorded time, for instance when a filter left it
    // out. 50 ms for LIKE against 2 ms for the index prints 25.0x.
    auto ratio = [&](const char* like, const char* index) {
        auto l = reporter.times.find(like), i = reporter.times.find(index);
        if (l != reporter.times.end() && i != reporter.times.end() && i->second > 0)
            std::printf("%s / %s = %.1fx\n", like, index, l->second / i->second);
    };
    ratio("BM_LikeOneWord", "BM_IndexOneWord");
    ratio("BM_LikeTwoWords", "BM_IndexTwoWords");
    // Both users of the database are closed before its file is removed.
    delete g_index;
    sqlite3_close(g_plain);
    std::filesystem::remove(g_file);
    benchmark::Shutdown();
    return 0;
}
