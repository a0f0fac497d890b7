// Face-analysis results of clips: per clip (a UID text) any number of face
// paths, each a numbered sequence of face samples keyed by time.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "qelmetadatadb/BaseDB.h"

namespace qelmetadatadb {

class ContentAnalysisDB : public BaseDB {
public:
    struct Face {
        double Time = 0;
        int32_t RectLeft = 0;
        int32_t RectTop = 0;
        int32_t RectWidth = 0;
        int32_t RectHeight = 0;
        double Angle = 0;
        double Confidence = 0;
    };

    static constexpr int32_t kSchemaVersion = 1;

    ContentAnalysisDB();
    ~ContentAnalysisDB() override;

    // Opens the file and brings its schema to version 1 (a file of an older
    // version is emptied; a newer one is refused and left as it is).
    bool Initialize(const String& path) override;
    void Terminate() override;

    bool AddFacePath(const String& uid, int32_t pathNumber, const std::vector<Face>& faces);
    bool GetAllRows(std::set<String>& uids);

protected:
    bool DropTables();
    bool CreateTables();
    bool CreateUIDTable();
    bool CreateFacePathTable();
    bool FindUID(const String& uid, int64_t& id);
    bool AddUID(const String& uid, int64_t& id);
};

} // namespace qelmetadatadb
