// Quick-search index: one row of searchable field texts per clip, the words
// and suffixes of every indexed text, a list of recent search texts, a cache
// of result counts and a per-clip flag for found faces.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "qelmetadatadb/BaseDB.h"
#include "qelmetadatadb/MetadataDB.h"

namespace qelmetadatadb {

struct DBMenuItem {
    String word;
    int32_t count = 0;
};

class ZevedEdovDB : public BaseDB {
public:
    static constexpr int32_t kSchemaVersion = 7;

    ZevedEdovDB();
    ~ZevedEdovDB() override;

    // Opens the file; a file of an older schema version is emptied, a newer
    // one refused and left as it is.
    bool Initialize(const String& path) override;
    void Terminate() override;

    bool CreateTable(const std::vector<String>& fields);
    bool UpdateTable(const std::vector<String>& fields);
    bool ValidateTableSchema(const std::vector<String>& fields, bool& differs);
    bool DeleteTable();
    long GetNumberOfColumns();
    bool GetAllRows(std::set<String>& uids);

    bool InsertRow(const String& uid, const std::vector<String>& values);
    bool UpdateRow(const String& uid, const std::vector<UpdateRec>& updates);
    bool DeleteRow(const String& uid);

    bool SetFacesPresent(const String& uid, bool present);
    bool GetFacesPresent(const String& uid, bool& present);
    bool GetHasFaceAnalysis(const String& uid, bool& analysed);

    bool PauseIndexing(bool reset);
    bool ResumeIndexing(bool reset);
    bool IndexingEnabled(bool& enabled);

    bool MatchString(const String& text, const std::vector<String>& fields, std::vector<String>& uids);
    bool GetMRUList(const String& text, int limit, const std::vector<String>& fields, std::vector<DBMenuItem>& items);
    bool GetSimilarList(const String& text, int limit, const std::vector<String>& fields,
                        std::vector<DBMenuItem>& items);

protected:
    bool FindRowID(const String& uid, int64_t& id);
    int GetColumns(std::vector<String>& columns);
    String FacesValue(const String& uid, bool& found);

    std::vector<String> MatchableColumns(const std::vector<String>& fields);
    bool AddToMRU(const String& text);
    bool SearchUIDs(const String& text, const std::vector<String>& matchable, std::vector<String>& uids);
    bool FindWords(const String& text, int limit, bool wholeWordsOnly, std::vector<String>& words);
    bool CollectMatches(const std::vector<String>& words, const std::vector<String>& matchable, std::set<String>& uids);
    bool GetFaceUIDs(std::set<String>& uids);
    bool GetRecentWords(int limit, std::vector<String>& words);
    bool RecordUsage(const String& text, const std::vector<String>& matchable, int32_t count);
    bool LookUpUsage(const String& text, const std::vector<String>& matchable, int32_t& count);
    bool CountMatches(const String& text, const std::vector<String>& matchable, int32_t& count);
    void FillMenuItems(const std::vector<String>& texts, const std::vector<String>& matchable, bool keepZeroCounts,
                       std::vector<DBMenuItem>& items);
    bool RefreshRecentCounts();

    int32_t m_pauseCount = 0;
};

} // namespace qelmetadatadb
