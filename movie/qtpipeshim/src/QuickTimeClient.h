// The link to the movie server: the text channel (QuickTimeBridge) and the
// client that starts the server and runs the commands (QuickTimeClient).
// Calls come one at a time: there is no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qtpipeshim/QTPipeShim.h"

namespace QuickTimeAPI {

using Handle = intptr_t;

inline constexpr int16_t kNotStarted = -20;
inline constexpr int16_t kNoReply = -19;
inline constexpr int16_t kBadToken = -50;
inline constexpr size_t kBufferSize = 4096;

class QuickTimeBridge {
public:
    QuickTimeBridge() = default;
    QuickTimeBridge(const QuickTimeBridge&) = delete;
    QuickTimeBridge& operator=(const QuickTimeBridge&) = delete;
    // Closes the read and write handles; an empty or invalid one is skipped.
    virtual ~QuickTimeBridge();

    // Appends the text and one blank when both and a terminating zero fit;
    // otherwise the token is dropped without notice.
    void AppendToken(const char* text);
    void AppendNumber(int32_t value);
    void AppendUnsigned(uint32_t value);
    void AppendPointer(const void* value);
    // Blanks travel as "*"; at most 511 bytes are sent.
    void AppendNarrowString(const char* text);
    // A "%u" count, then the units' raw bytes; then every zero byte of the
    // request becomes 0x7C. Dropped whole when the bytes do not fit.
    void AppendUtf16(const char16_t* units, uint32_t count);
    // One write of the request without its trailing blanks; nothing for an
    // empty request. The buffer is emptied.
    void SendRequest();
    // One read of at most 4,095 bytes: 0, or -19.
    int16_t ReadReply();

    // Token readers: 0, or -50 with the destination unchanged.
    int16_t ReadInt16(int16_t& out);
    int16_t ReadUInt16(uint16_t& out);
    int16_t ReadInt32(int32_t& out);
    int16_t ReadUInt32(uint32_t& out);
    int16_t ReadByte(uint8_t& out);
    int16_t ReadPointer(void*& out);
    // The next token, unconverted (empty when none).
    std::string TakeToken();
    // The whole reply text; the buffer is emptied.
    std::string TakeReplyText();

    // Raw transfers: reads until `length` bytes arrived (false at the first
    // read that fails or yields nothing); writes until all are written.
    bool ReadRaw(void* destination, uint32_t length);
    bool WriteRaw(const void* source, uint32_t length);

    // Fields in the link's order.
    Handle mReadHandle = 0;
    Handle mWriteHandle = 0;
    uint64_t mRequestLength = 0;
    char mReplyBuffer[kBufferSize] = {};
    char mRequestBuffer[kBufferSize] = {};
    char mTokenBuffer[kBufferSize] = {};
};

// One row of the command table (QTPipeShimMembers.inc).
enum class Kind { Status, Status0, Reply, Conversion, Value, Handle, Boolean, Result, Result0, Result00 };
enum class Hook { None, ProgressSlots, DataSourceSlots, DialogFocus, ZeroRectUnread };
struct Command {
    const char* word;
    Kind kind;
    const char* sends;
    const char* reads;
    Hook hook;
};

class QuickTimeClient : public QuickTimeBridge {
public:
    // Sends "quit" when running, then closes the server's ends.
    ~QuickTimeClient() override;

    // Steps 1 to 5: the pipes, the server process on them; 0 or -20.
    int16_t LaunchServer();
    // A member of the table with its arguments, a1 first; the member's result.
    int64_t Run(const Command& command, const int64_t* args);

    int32_t GetPARSpacing(const char* word, void* a1);
    int32_t FindChildByID(void* a1, int32_t a2, uint32_t a3, int32_t a4, int16_t* a5);
    uint8_t* GetStringFromHandle(void* a1);
    int32_t CopyPixMapPixels(void* a1, uint32_t a2, void* a3);
    int32_t ExportFromProcedures(void* a1, void* a2, uint32_t a3);
    int16_t GetAtomDataPtr(void* a1, int32_t a2, int32_t* a3, void* a4);
    int16_t SetAtomData(void* a1, int32_t a2, int32_t a3, void* a4);
    int32_t ImageDescriptionGetProperty(void* a1, uint32_t a2, uint32_t a3, int32_t* a5);

    bool mRunning = false;
    Handle mServerOutputEnd = 0;
    Handle mServerInputEnd = 0;

private:
    void SendTokens(const char* spec, const int64_t* args);
    // 0, or -50 for the last token or record that did not convert.
    int16_t ReadTokens(const char* spec, const int64_t* args);
    void AppendSpatial(const QTSpatialSettings& s);
    void AppendTemporal(const QTTemporalSettings& t);
    int16_t ReadSpatial(QTSpatialSettings& s);
    int16_t ReadTemporal(QTTemporalSettings& t);
    int16_t ReadDataRate(QTDataRateSettings& d);
    int16_t ReadGetDataParams(QTGetDataParams& p);
    void AppendGetDataParams(const QTGetDataParams& p);
    void AnswerProperty(int32_t trackID, uint32_t code);
    void AnswerFrame();
};

// The process-wide state.
struct Slots {
    QTExportProgressProc progress = nullptr;
    intptr_t progressRefcon = 0;
    QTExportPropertyProc property = nullptr;
    QTExportGetDataProc getData = nullptr;
    void* dataRefcon = nullptr;
};
extern QuickTimeClient* gClient;
extern Slots gSlots;
extern uint8_t gStringResult[256];

// 0 when the singleton exists or was just made and launched; -20 (and no
// singleton) when the launch failed.
int16_t EnsureServer();
// The server program: QVT_QTPIPESHIM_SERVER, else the key store's
// "ServerPath" under "Software\QVT\QTPipeShim", else the movie server in
// the application folder.
std::string ServerPath();

} // namespace QuickTimeAPI
