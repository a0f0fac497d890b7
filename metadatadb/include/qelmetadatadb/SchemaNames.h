// Table names, column names and SQL type words of every store, one group per
// store; each store defines its own group in its own source file.
#pragma once

#include "qelmetadatadb/ErrorState.h"

namespace qelmetadatadb::schema {

// QVTRequestDB
namespace request {
extern const String QVTTableF;
extern const String encoderID, jobID, presetPath, projectPath, projectRootID, targetPath, application, requester,
    parameters, priority, status, errorCode, errorString, timeStamp;
} // namespace request

// ContentAnalysisDB
namespace content {
extern const String UIDTable, UID, FacePathTable;
extern const String FKuidRowID, PathNumber, Time, RectLeft, RectTop, RectWidth, RectHeight, Angle, Confidence;
} // namespace content

// MetadataDB
namespace metadata {
extern const String UIDTable, UID, UIDTempTable, StringTable, TempTable, WordSuffixTable;
}

// ZevedEdovDB
namespace zevededov {
extern const String UIDTable, UID, FacesPresent, UnInit, Present, Absent, StringTable, TempTable, WordSuffixTable,
    MRUTable, word, WordUsageTable, search, usage;
}

// One (column name, type word) pair of a table map; a map ends with the pair
// whose column name is TypeNull.
struct ColumnType {
    String column;
    String type;
};

// StlgProjectDB
namespace project {
extern const String m_project, m_bins, m_clips, m_xmpBlobs, m_audioHistories, m_thumbnails, m_defects, m_userDefects,
    m_subclips;
extern const String proj_guid, version, name, director, direct_photo, client, copyright, clip_count, desc, bin_guid,
    clip_guid, shot_guid, sequence, status, save_state, rel_path, srch_status, locate, discont, del_scene, script_based,
    file_count, format, duration, position, filesize, analysis_pos, clipname, filename, rootname, fileext, filepath,
    xmp_blob, modified, frame_dur, aspect_rat, base_TC, inPt_TC, outPt_TC, start_TC, end_TC, audio_hist, thumbnail,
    defect_id, type, intensity, user_def_id, note, subclip_id, startOff_TC, endOff_TC;
extern const String TypeIntegerPrimaryKey, TypeTextPrimaryKey, TypeText, TypeInteger, TypeReal, TypeBlob, TypeNull;

extern const ColumnType m_projectMap[];
extern const ColumnType m_binsMap[];
extern const ColumnType m_clipsMap[];
extern const ColumnType m_xmpBlobsMap[];
extern const ColumnType m_audioHistoriesMap[];
extern const ColumnType m_thumbnailsMap[];
extern const ColumnType m_defectsMap[];
extern const ColumnType m_userDefectsMap[];
extern const ColumnType m_subclipsMap[];

struct TableMap {
    const String* table;
    const ColumnType* map;
};
// The nine tables in creation order.
extern const TableMap kTables[9];
} // namespace project

} // namespace qelmetadatadb::schema
