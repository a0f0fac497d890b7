// A queue of encode requests in one SQLite file: requesters add requests, the
// render side takes the next one by priority and age, and both update a
// request's status and results by its encoder identifier.
#pragma once

#include <cstdint>
#include <vector>

#include "qelmetadatadb/ErrorState.h"

namespace qelmetadatadb {

// One whole request, as Find and the list readers return it. Insert takes no parameters text,
// status or error fields; these have setters of their own, keyed by encoderID.
struct RequestStruct {
    String encoderID;
    String jobID;
    String presetPath;
    String projectPath;
    String projectRootID;
    String targetPath;
    String application;
    String requester;
    String parameters;
    int32_t priority = 0;
    int32_t status = 0;
    int32_t errorCode = 0;
    String errorString;
};

// Identifiers select rows case-insensitively for ASCII letters; "%" and "_" in
// an identifier are plain characters.
class QVTRequestDB {
public:
    QVTRequestDB();
    ~QVTRequestDB();
    // The object holds a raw connection pointer, so a copy would share the connection and both
    // would try to close it.
    QVTRequestDB(const QVTRequestDB&) = delete;
    QVTRequestDB& operator=(const QVTRequestDB&) = delete;

    bool Initialize(const String& path);
    void Terminate();

    // The order differs from RequestStruct: projectRootID comes last here, after priority, not
    // behind projectPath. Seven adjacent arguments have the same type, so the compiler does not
    // notice two that are swapped.
    bool Insert(const String& encoderID, const String& jobID, const String& presetPath, const String& projectPath,
                const String& targetPath, const String& application, const String& requester, int32_t priority,
                const String& projectRootID);
    bool Remove(const String& encoderID);
    bool RemoveAll();
    bool SetTargetFilePath(const String& encoderID, const String& path);
    bool SetRequesterParameters(const String& encoderID, const String& text);
    bool SetErrorString(const String& encoderID, const String& text);
    bool SetStatus(const String& encoderID, int32_t value);
    bool SetErrorCode(const String& encoderID, int32_t value);
    bool GetStatus(const String& encoderID, int32_t& value);
    bool GetErrorCode(const String& encoderID, int32_t& value);
    bool GetErrorString(const String& encoderID, String& text);
    // Hands out only part of the request. The target path, project root and parameters are not
    // among the outputs; pass the returned encoderID to Find to get them.
    bool GetNextForRender(String& encoderID, String& jobID, String& presetPath, String& projectPath,
                          String& application, String& requester, int32_t& priority);
    bool GetAll(std::vector<RequestStruct>& list);
    bool GetAllByStatus(int32_t status, std::vector<RequestStruct>& list);
    bool GetAllByApplication(const String& application, std::vector<RequestStruct>& list);
    bool Find(const String& encoderID, RequestStruct& request);
    bool FindByJobID(const String& jobID, RequestStruct& request);

    // These three copy the stored error state and do not touch the database, so they also work
    // while no file is open.
    void GetDBErrorCode(int32_t& kind) const { kind = m_error.kind; }
    void GetDBErrorString(String& text) const { text = m_error.text; }
    void GetSQLiteErrorCode(int32_t& code) const { code = m_error.code; }

private:
    // The key and the new value travel apart from the SQL text, which lets them be bound instead
    // of spliced in. Text and number are pointers so that one helper can serve both the string and
    // the integer setters.
    bool Write(const String& sql, const String& key, const String* text, const int32_t* number);
    bool ReadRows(const String& where, const String* textArg, const int32_t* intArg, bool firstOnly,
                  std::vector<RequestStruct>& list);
    // The number is 64 bits wide while GetStatus and GetErrorCode return int32_t, so a value read
    // here has to be narrowed for them.
    bool ReadColumn(const String& column, const String& encoderID, int64_t* number, String* text);
    bool FindOne(const String& column, const String& key, RequestStruct& request);
    bool Fail(int code);

    sqlite3* m_db = nullptr;
    ErrorState m_error;
};

} // namespace qelmetadatadb
