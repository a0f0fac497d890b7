// One logging project in one SQLite file: the project record, its bins, the
// clips of each bin and per clip an XMP packet, an audio history, a thumbnail,
// defects, user defects and subclips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qelmetadatadb/ErrorState.h"
#include "qelmetadatadb/SchemaNames.h"

namespace qelmetadatadb {

// Members of the record structs carry the names of the columns in schema::project, apart from
// byteCount. A renamed or added column therefore concerns the struct, the name constants and the
// table map together.
struct ProjectTblStruct {
    String proj_guid, version, name, director, direct_photo, client, copyright;
    int32_t clip_count = 0;
};

// proj_guid ties the bin to its project and is what RetrieveBins selects by; bin_guid is in turn
// the key for RetrieveClips.
struct BinsTblStruct {
    String bin_guid, proj_guid, name, desc;
};

// A clip belongs to one bin through bin_guid. The XMP packet, audio history, thumbnail, defects
// and subclips live in structs of their own and refer back by clip_guid.
struct ClipsTblStruct {
    String clip_guid, bin_guid, shot_guid;
    int32_t status = 0, save_state = 0, rel_path = 0, srch_status = 0, locate = 0, discont = 0, del_scene = 0,
            script_based = 0, file_count = 0, format = 0;
    // These need 64 bits: a file of 3,000,000,000 bytes, for example, is already beyond the
    // int32_t maximum of 2,147,483,647.
    int64_t duration = 0, position = 0, frame_dur = 0, filesize = 0, analysis_pos = 0, base_TC = 0, inPt_TC = 0,
            outPt_TC = 0, start_TC = 0, end_TC = 0;
    String clipname, filename, rootname, fileext, filepath;
    double sequence = 0, aspect_rat = 0;
};

// Both texts are byte strings, unlike the UTF-16 String used for the other texts here, so they
// cannot be assigned to a String without a conversion.
struct xmpBlobsTblStruct {
    String clip_guid;
    std::string modified;
    std::string xmp_blob;
};

// The byte buffers are not owned: a Retrieve allocates one with malloc that
// the caller frees with free.
struct AudioHistoriesTblStruct {
    String clip_guid;
    // The struct has no destructor that frees this, and copying the struct copies only the
    // pointer. Free the buffer once, however many copies exist.
    void* audio_hist = nullptr;
    int32_t byteCount = 0;
};

// Same ownership rule as the audio history: free an earlier buffer before reusing the struct for
// another Retrieve, because the pointer is replaced and the old block could no longer be reached.
struct ThumbnailsTblStruct {
    String clip_guid;
    void* thumbnail = nullptr;
    int32_t byteCount = 0;
};

// Each record names its own clip, so a list passed to InsertDefects carries the clip_guid in every
// element.
struct DefectsTblStruct {
    int64_t defect_id = 0;
    String clip_guid;
    int32_t type = 0;
    int64_t start_TC = 0, end_TC = 0;
    double intensity = 0;
};

struct UserDefectsTblStruct {
    int64_t user_def_id = 0;
    String clip_guid;
    int64_t start_TC = 0, end_TC = 0;
    String note;
};

// Holds three pairs of in and out values, all int64_t; check the member names when filling them,
// since the compiler cannot tell one pair from another.
struct SubclipsTblStruct {
    int64_t subclip_id = 0;
    String clip_guid, name;
    int64_t inPt_TC = 0, outPt_TC = 0, start_TC = 0, end_TC = 0, startOff_TC = 0, endOff_TC = 0;
};

// Stands apart from BaseDB and keeps its own connection and error state, so the timeout,
// synchronous mode and version table functions there are not available here.
class StlgProjectDB {
public:
    StlgProjectDB();
    ~StlgProjectDB();
    // Copying is disabled because two objects would otherwise hold, and close, the same
    // connection.
    StlgProjectDB(const StlgProjectDB&) = delete;
    StlgProjectDB& operator=(const StlgProjectDB&) = delete;

    bool Initialize(const String& path);
    void Terminate();
    // Whether the file starts with SQLite's header text.
    bool IsDatabaseFile(const String& path);

    void GetDBErrorCode(int32_t& kind) const { kind = m_error.kind; }
    void GetDBErrorString(String& text) const { text = m_error.text; }
    void GetSQLiteErrorCode(int32_t& code) const { code = m_error.code; }

    // -1 when the count cannot be read (the message is in the error text).
    int32_t GetTotalClipCount(const String& projectGuid);

    bool InsertProject(const ProjectTblStruct& project);
    bool InsertBin(const BinsTblStruct& bin);
    bool InsertClip(const ClipsTblStruct& clip);
    bool InsertXMP(const xmpBlobsTblStruct& xmp);
    bool InsertAudioHistory(const AudioHistoriesTblStruct& history);
    bool InsertThumbnail(const ThumbnailsTblStruct& thumbnail);
    bool InsertDefects(const std::vector<DefectsTblStruct>& defects);
    bool InsertUserDefects(const std::vector<UserDefectsTblStruct>& defects);
    bool InsertSubclips(const std::vector<SubclipsTblStruct>& subclips);

    // The replacing updates run in one transaction: a failed insert keeps the old rows.
    bool UpdateClip(const ClipsTblStruct& clip);
    bool UpdateXMP(const xmpBlobsTblStruct& xmp);
    bool UpdateAudioHistory(const AudioHistoriesTblStruct& history);
    bool UpdateThumbnail(const ThumbnailsTblStruct& thumbnail);
    // The clip is known only from the records, so an empty list does not say whose rows to
    // replace. To clear a clip's defects, call RemoveDefects with its GUID; the same goes for user
    // defects and subclips.
    bool UpdateDefects(const std::vector<DefectsTblStruct>& defects);
    bool UpdateUserDefects(const std::vector<UserDefectsTblStruct>& defects);
    bool UpdateSubclips(const std::vector<SubclipsTblStruct>& subclips);

    // Takes no key because a file holds one project; the proj_guid it returns leads on to
    // RetrieveBins and from there to RetrieveClips.
    bool RetrieveProject(ProjectTblStruct& project);
    bool RetrieveBins(const String& projectGuid, std::vector<BinsTblStruct>& bins);
    bool RetrieveClips(const String& binGuid, std::vector<ClipsTblStruct>& clips);
    bool RetrieveClip(const String& clipGuid, ClipsTblStruct& clip, xmpBlobsTblStruct& xmp);
    bool RetrieveXMP(const String& clipGuid, xmpBlobsTblStruct& xmp);
    bool RetrieveAudioHistory(const String& clipGuid, AudioHistoriesTblStruct& history);
    bool RetrieveThumbnail(const String& clipGuid, ThumbnailsTblStruct& thumbnail);
    bool RetrieveDefects(const String& clipGuid, std::vector<DefectsTblStruct>& defects);
    bool RetrieveUserDefects(const String& clipGuid, std::vector<UserDefectsTblStruct>& defects);

    bool RemoveClip(const String& clipGuid);
    bool RemoveXMP(const String& clipGuid);
    bool RemoveAudioHistory(const String& clipGuid);
    bool RemoveThumbnail(const String& clipGuid);
    bool RemoveDefects(const String& clipGuid);
    bool RemoveUserDefects(const String& clipGuid);
    bool RemoveSubclips(const String& clipGuid);
    bool RemoveClipEntirely(const String& clipGuid);

private:
    bool CreateSchema();
    // No length is passed: the map ends at the pair whose column name is TypeNull, so a new map
    // needs that last pair too.
    bool CreateTableFromMap(const String& table, const schema::ColumnType* map);
    bool RemoveFrom(const String& table, const String& clipGuid);
    bool InsertBlob(const String& table, const String& clipGuid, const void* bytes, int32_t count);
    // The buffer and its size come back through references, which lets audio histories and
    // thumbnails share this one reader.
    bool RetrieveBlob(const String& table, const String& clipGuid, String& guid, void*& bytes, int32_t& count);
    // Declared without a body, so it can be instantiated only where its definition is visible. The
    // operation passed in is the work that has to succeed or fail as a whole.
    template <class Op>
    bool Replace(Op&& op);
    bool Recorded(int code);        // result-recording
    bool FailureRecorded(int code); // failure-recording
    bool Closed();

    sqlite3* m_db = nullptr;
    ErrorState m_error;
    int32_t m_openCount = 0;
};

} // namespace qelmetadatadb
