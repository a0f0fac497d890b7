// Full-text index of clip metadata: one row of texts per clip (a UID text) in
// an FTS3 table, plus every suffix of every indexed word, so that a search
// term finds the words that contain it anywhere.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "qelmetadatadb/BaseDB.h"

namespace qelmetadatadb {

// One change of UpdateRow: a position in the column list and its new text.
struct UpdateRec {
    int32_t columnIndex = 0;
    String value;
};

class MetadataDB : public BaseDB {
public:
    MetadataDB();
    ~MetadataDB() override;

    bool Initialize(const String& path) override;
    void Terminate() override;

    bool CreateTable(const std::vector<String>& columns);
    bool CreateTable(int32_t count);
    bool DeleteTable();
    // Creates the index, or changes its columns keeping the rows (one
    // transaction: on failure nothing changes).
    bool UpdateTable(const std::vector<String>& columns);
    bool ValidateTableSchema(const std::vector<String>& columns, bool& differs);
    int32_t GetNumberOfColumns() const { return m_columnCount; }

    bool InsertRow(const String& uid, const std::vector<String>& texts);
    bool UpdateRow(const String& uid, const std::vector<UpdateRec>& changes);
    bool DeleteRow(const String& uid);
    bool GetAllRows(std::set<String>& uids);

    bool PauseIndexing(bool reset);
    bool ResumeIndexing(bool reset);
    bool IndexingEnabled(bool& enabled);

    bool MatchAllColumns();
    bool MatchColumns(const std::vector<String>& columns);
    // Appends the UIDs of the clips that match every term of the text.
    bool MatchString(const String& text, std::vector<String>& uids);

protected:
    bool FindRowID(const String& uid, int64_t& id);
    String GetColumnName(int32_t index) const;
    bool FindWordsContaining(const String& term, std::vector<String>& words);
    bool MatchWords(const std::vector<String>& words, std::set<String>& uids);
    void CollectMatches(const std::multiset<String>& found, int32_t termCount, std::vector<String>& uids);
    bool Step(int code);

    int32_t m_columnCount = 0;
    std::vector<String> m_columns;
    bool m_matchAll = true;
    std::vector<String> m_matchColumns;
    int32_t m_pauseCount = 0;
};

} // namespace qelmetadatadb
