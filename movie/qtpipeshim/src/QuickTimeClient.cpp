/*
 * Starts the movie server, and carries each call to it as a command word with its arguments, then
 * reads the answer back into the caller's memory. Most calls go through Run, which is driven by
 * two small spec strings: one says how to send the arguments, the other where to store the reply's
 * tokens. Calls whose words depend on their arguments, or that carry raw bytes, have methods of
 * their own. An export turns the roles round: the server asks questions, and the callbacks that
 * earlier calls left in gSlots answer them. Requests and replies share one pair of pipes and one
 * pair of buffers, so each exchange must be finished before the next begins.
 */
#include "QuickTimeClient.h"

#include <cstdlib>
#include <cstring>

#include "QDR/Directory.h"
#include "QDR/RegistryKey.h"
#include "Win32/Pipes.h"
#include "Win32/Window.h"

namespace QuickTimeAPI {

// The one client of the process and the owner of its pipes; null means that no server is attached.
QuickTimeClient* gClient = nullptr;
// Filled by Run when a command carries one of the slot hooks, used by ExportFromProcedures and
// emptied when that export ends.
Slots gSlots;
// A length byte and up to 255 characters. GetStringFromHandle returns this buffer itself, so its
// next call overwrites the earlier string.
uint8_t gStringResult[256] = {};

namespace {

// Packs four characters with the first in the highest byte: "idsc" becomes 0x69647363. The array
// bound of 5, four characters and the terminator, makes a literal of another length fail to
// compile.
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

constexpr uintptr_t kFocusTimer = 542;
constexpr uint32_t kFocusTimerMs = 100;

// Raises the window a second time, after Run has already done so once, and removes its own timer
// so that it acts only once.
void FocusTimer(Win32::WindowHandle window, uint32_t, uintptr_t, uint32_t)
{
    Win32::WindowFace& face = Win32::GetWindowFace();
    face.bringToTop(window);
    face.setForeground(window);
    face.killTimer(window, kFocusTimer);
}

// Reads argument n as a pointer, counting from 1 as the specs do.
template <class T>
T* At(const int64_t* args, int n)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(args[n - 1]));
}

// Parses "<letters><n>[:<m>]" of a token spec.
struct Spec {
    // "W2:3" parses to kind "W", n 2 and m 3; without a colon m stays 0. Both numbers are argument
    // positions counted from 1.
    std::string kind;
    int n = 0, m = 0;
};
Spec Parse(const std::string& item)
{
    Spec s;
    size_t i = 0;
    // Everything before the first digit belongs to the kind, so marks such as "*" or the "?" of
    // "hd?" are part of it.
    while (i < item.size() && !(item[i] >= '0' && item[i] <= '9'))
        s.kind += item[i++];
    s.n = std::atoi(item.c_str() + i);
    const size_t colon = item.find(':');
    if (colon != std::string::npos)
        s.m = std::atoi(item.c_str() + colon + 1);
    return s;
}

// Calls f for the items of a blank-separated spec from left to right. Doubled blanks are skipped,
// and an empty spec calls nothing.
template <class F>
void ForEachItem(const char* spec, F f)
{
    const std::string text = spec;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find(' ', at);
        const std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!item.empty())
            f(item);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
}

} // namespace

std::string ServerPath()
{
    // The environment variable wins over the stored setting, and that over the application
    // directory. A variable that is set but empty counts as not set.
    if (const char* named = std::getenv("QVT_QTPIPESHIM_SERVER"); named && *named)
        return named;
    QDR::RegistryKey key;
    zereviz::UTF16String stored;
    // A missing key, a missing value and an empty value all fall through to the default below.
    if (key.Open(QDR::kRegistryRoot_User, u"Software\\QVT\\QTPipeShim") == QDR::kSuccess &&
        key.GetValue(u"ServerPath", stored) == QDR::kSuccess && !stored.empty())
        return zereviz::utility::UTF16to8(stored);
    // The two parts are joined as they stand, so the directory has to end in its own separator.
    return zereviz::utility::UTF16to8(QDR::DirectoryRegistry::FindDirectory(u"application")) +
           "Tollan QT32 Service.exe";
}

// Must succeed before gClient is used. It costs one test once a client exists; after a failed
// launch gClient is null again, so the next call makes a fresh attempt.
int16_t EnsureServer()
{
    if (gClient)
        return 0;
    gClient = new QuickTimeClient;
    if (gClient->LaunchServer() != 0) {
        delete gClient;
        gClient = nullptr;
        return kNotStarted;
    }
    return 0;
}

QuickTimeClient::~QuickTimeClient()
{
    // The quit has to go out here, while the write handle is still open: the base destructor
    // closes it afterwards. A client whose launch failed has mRunning false and sends nothing.
    if (mRunning) {
        mRunning = false;
        AppendToken("quit");
        SendRequest();
    }
    // After LaunchServer these two are already 0; they are still set for a client that got its
    // handles from QTInitializeBridge, or whose launch stopped halfway.
    Win32::CloseHandle(mServerOutputEnd);
    Win32::CloseHandle(mServerInputEnd);
    mServerOutputEnd = mServerInputEnd = 0;
}

// Makes one pipe for each direction and starts the server on their far ends. A failure returns at
// once and leaves the handles made so far in the members, where the destructor closes them once
// EnsureServer deletes the client.
int16_t QuickTimeClient::LaunchServer()
{
    // This process's end must not be inherited. A server holding a copy of the write end of its
    // own input, for one, would never see that input close.
    if (!Win32::CreatePipe(mReadHandle, mServerOutputEnd, true) || !Win32::SetHandleInheritable(mReadHandle, false))
        return kNotStarted;
    if (!Win32::CreatePipe(mServerInputEnd, mWriteHandle, true) || !Win32::SetHandleInheritable(mWriteHandle, false))
        return kNotStarted;
    uint32_t processId = 0;
    if (!Win32::CreateProcessWithStandardHandles({ServerPath(), "-qtserver"}, mServerInputEnd, mServerOutputEnd,
                                                 mServerOutputEnd, processId))
        return kNotStarted;
    // The server holds its own copies: keeping these would hide its end from
    // every read and write, which would then wait for ever.
    Win32::CloseHandle(mServerOutputEnd);
    Win32::CloseHandle(mServerInputEnd);
    mServerOutputEnd = mServerInputEnd = 0;
    // Set last, so that a client whose launch failed never tries to send quit.
    mRunning = true;
    return 0;
}

// The order of the tokens is the protocol: ReadSpatial takes the same four in the same order.
void QuickTimeClient::AppendSpatial(const QTSpatialSettings& s)
{
    AppendUnsigned(s.codecType);
    AppendPointer(s.codec);
    AppendNumber(s.depth);
    AppendUnsigned(s.spatialQuality);
}

void QuickTimeClient::AppendTemporal(const QTTemporalSettings& t)
{
    AppendUnsigned(t.temporalQuality);
    // The fixed-point rate travels as its raw integer, so 30 frames a second is sent as 1966080.
    AppendNumber(t.frameRate);
    AppendNumber(t.keyFrameRate);
}

// Writes fourteen tokens in the order in which ReadGetDataParams reads them; a field added to one
// must be added to the other at the same place.
void QuickTimeClient::AppendGetDataParams(const QTGetDataParams& p)
{
    // The list holds copies of the fields, so no reference is bound to a member of the packed
    // record.
    for (int32_t v : {p.recordSize, p.trackID, p.requestedTime, p.sourceTime, p.actualTime})
        AppendNumber(v);
    AppendPointer(p.dataPtr);
    AppendNumber(p.dataSize);
    AppendPointer(p.desc);
    AppendUnsigned(p.descType);
    for (int32_t v : {p.descSeed, p.requestedSampleCount, p.actualSampleCount, p.durationPerSample, p.sampleFlags})
        AppendNumber(v);
}

// Records are read field by field, each through an aligned copy (the
// records are packed), and reading stops at the first field that does not
// convert; the fields before it keep what they read.
#define QVT_READ_FIELD(reader, type, field) \
    if (!r) {                               \
        type value = (field);               \
        r = reader(value);                  \
        (field) = value;                    \
    }

// Gives 0 when all four fields convert, else the code of the first that did not. That field and
// the ones after it keep the values the caller put in.
int16_t QuickTimeClient::ReadSpatial(QTSpatialSettings& s)
{
    int16_t r = 0;
    QVT_READ_FIELD(ReadUInt32, uint32_t, s.codecType)
    QVT_READ_FIELD(ReadPointer, void*, s.codec)
    QVT_READ_FIELD(ReadInt16, int16_t, s.depth)
    QVT_READ_FIELD(ReadUInt32, uint32_t, s.spatialQuality)
    return r;
}

int16_t QuickTimeClient::ReadTemporal(QTTemporalSettings& t)
{
    int16_t r = 0;
    QVT_READ_FIELD(ReadUInt32, uint32_t, t.temporalQuality)
    QVT_READ_FIELD(ReadInt32, int32_t, t.frameRate)
    QVT_READ_FIELD(ReadInt32, int32_t, t.keyFrameRate)
    return r;
}

int16_t QuickTimeClient::ReadDataRate(QTDataRateSettings& d)
{
    int16_t r = 0;
    QVT_READ_FIELD(ReadInt32, int32_t, d.dataRate)
    QVT_READ_FIELD(ReadInt32, int32_t, d.frameDuration)
    QVT_READ_FIELD(ReadUInt32, uint32_t, d.minSpatialQuality)
    QVT_READ_FIELD(ReadUInt32, uint32_t, d.minTemporalQuality)
    return r;
}

// Reads the server's side of a frame request; AnswerFrame hands in a zeroed record, so fields
// missing from the reply stay 0.
int16_t QuickTimeClient::ReadGetDataParams(QTGetDataParams& p)
{
    int16_t r = 0;
    QVT_READ_FIELD(ReadInt32, int32_t, p.recordSize)
    QVT_READ_FIELD(ReadInt32, int32_t, p.trackID)
    QVT_READ_FIELD(ReadInt32, int32_t, p.requestedTime)
    QVT_READ_FIELD(ReadInt32, int32_t, p.sourceTime)
    QVT_READ_FIELD(ReadInt32, int32_t, p.actualTime)
    QVT_READ_FIELD(ReadPointer, void*, p.dataPtr)
    QVT_READ_FIELD(ReadInt32, int32_t, p.dataSize)
    QVT_READ_FIELD(ReadPointer, void*, p.desc)
    QVT_READ_FIELD(ReadUInt32, uint32_t, p.descType)
    QVT_READ_FIELD(ReadInt32, int32_t, p.descSeed)
    QVT_READ_FIELD(ReadInt32, int32_t, p.requestedSampleCount)
    QVT_READ_FIELD(ReadInt32, int32_t, p.actualSampleCount)
    QVT_READ_FIELD(ReadInt32, int32_t, p.durationPerSample)
    QVT_READ_FIELD(ReadInt32, int32_t, p.sampleFlags)
    return r;
}

// Appends one or more tokens for an item, chosen by its kind, in spec order. With arguments 7 and
// 9, "d2 u1" appends "9 7". Each item must name an argument from 1 up, because args[n - 1] is read
// before the kind is looked at, and a kind not listed here appends nothing.
void QuickTimeClient::SendTokens(const char* spec, const int64_t* args)
{
    ForEachItem(spec, [&](const std::string& item) {
        const Spec s = Parse(item);
        const int64_t v = args[s.n - 1];
        if (s.kind == "p") {
            AppendPointer(reinterpret_cast<const void*>(static_cast<intptr_t>(v)));
        } else if (s.kind == "d") {
            AppendNumber(int32_t(v));
        } else if (s.kind == "u") {
            AppendUnsigned(uint32_t(v));
        } else if (s.kind == "b") {
            // Only the low byte counts, sent as a decimal number and not as a character.
            AppendUnsigned(uint8_t(v));
        } else if (s.kind == "s") {
            AppendNarrowString(At<const char>(args, s.n));
        } else if (s.kind == "*") {
            // Sends the number that the argument points at, not the pointer; null sends 0 so that
            // the token count stays the same.
            const int16_t* place = At<const int16_t>(args, s.n);
            AppendNumber(place ? *place : 0);
        } else if (s.kind == "R") {
            const QTRect* r = At<const QTRect>(args, s.n);
            const QTRect zero{};
            // A null rectangle goes out as four zeros, since leaving it out would shift every
            // token after it.
            const QTRect& rect = r ? *r : zero;
            for (int16_t f : {rect.top, rect.left, rect.bottom, rect.right})
                AppendNumber(f);
        } else if (s.kind == "C") {
            const QTComponentDescription* c = At<const QTComponentDescription>(args, s.n);
            const QTComponentDescription zero{};
            const QTComponentDescription& d = c ? *c : zero;
            for (uint32_t f :
                 {d.componentType, d.componentSubType, d.componentManufacturer, d.componentFlags, d.componentFlagsMask})
                AppendUnsigned(f);
        } else if (s.kind == "W") {
            // Here m names the argument that holds the length, counted in 16-bit units and not in
            // bytes.
            AppendUtf16(At<const char16_t>(args, s.n), uint32_t(args[s.m - 1]));
        } else if (s.kind == "N") {
            // The count goes first, so that the reader knows how many codes follow: two codes 5
            // and 7 go out as "2 5 7". A negative count is sent with no codes after it.
            const int16_t count = int16_t(v);
            AppendNumber(count);
            const uint32_t* types = At<const uint32_t>(args, s.m);
            for (int16_t i = 0; types && i < count; ++i)
                AppendUnsigned(types[i]);
        }
    });
}

// Stores the reply's tokens through the pointer arguments that the spec names. The result is that
// of the last item alone, and 0 for an empty spec; an item that fails does not stop the ones after
// it.
int16_t QuickTimeClient::ReadTokens(const char* spec, const int64_t* args)
{
    int16_t last = 0;
    ForEachItem(spec, [&](const std::string& item) {
        const Spec s = Parse(item);
        if (s.kind == "d") {
            int32_t dummy = 0;
            int32_t* place = At<int32_t>(args, s.n);
            // With a null pointer the token is read into the dummy, so that the next item still
            // finds its own token at the front.
            last = ReadInt32(place ? *place : dummy);
        } else if (s.kind == "u") {
            uint32_t dummy = 0;
            uint32_t* place = At<uint32_t>(args, s.n);
            last = ReadUInt32(place ? *place : dummy);
        } else if (s.kind == "hd" || s.kind == "hd?") {
            // A null place still takes its token off the reply.
            int16_t dummy = 0;
            int16_t* place = At<int16_t>(args, s.n);
            last = ReadInt16(place ? *place : dummy);
        } else if (s.kind == "b") {
            uint8_t dummy = 0;
            uint8_t* place = At<uint8_t>(args, s.n);
            last = ReadByte(place ? *place : dummy);
        } else if (s.kind == "p") {
            void* dummy = nullptr;
            void** place = At<void*>(args, s.n);
            last = ReadPointer(place ? *place : dummy);
        } else if (s.kind == "R") {
            QTRect dummy{};
            QTRect* place = At<QTRect>(args, s.n);
            QTRect& rect = place ? *place : dummy;
            // The macro tests and sets this r: once a field fails, the remaining ones are neither
            // read nor changed.
            int16_t r = 0;
            QVT_READ_FIELD(ReadInt16, int16_t, rect.top)
            QVT_READ_FIELD(ReadInt16, int16_t, rect.left)
            QVT_READ_FIELD(ReadInt16, int16_t, rect.bottom)
            QVT_READ_FIELD(ReadInt16, int16_t, rect.right)
            last = r;
        } else if (s.kind == "C") {
            QTComponentDescription dummy{};
            QTComponentDescription* c = At<QTComponentDescription>(args, s.n);
            QTComponentDescription& d = c ? *c : dummy;
            int16_t r = 0;
            QVT_READ_FIELD(ReadUInt32, uint32_t, d.componentType)
            QVT_READ_FIELD(ReadUInt32, uint32_t, d.componentSubType)
            QVT_READ_FIELD(ReadUInt32, uint32_t, d.componentManufacturer)
            QVT_READ_FIELD(ReadUInt32, uint32_t, d.componentFlags)
            QVT_READ_FIELD(ReadUInt32, uint32_t, d.componentFlagsMask)
            last = r;
        } else if (s.kind == "I") {
            QTCodecInfo dummy{};
            QTCodecInfo* c = At<QTCodecInfo>(args, s.n);
            QTCodecInfo& info = c ? *c : dummy;
            // The name is one token, cut to 31 characters.
            const std::string name = TakeToken();
            // An empty name means that the reply has run out, so all fields below are skipped and
            // the record stays as it was.
            int16_t r = name.empty() ? kBadToken : 0;
            if (!r) {
                const size_t n = std::min<size_t>(name.size(), 31);
                // Clearing first leaves no rest of a longer earlier name: "Video" gives the length
                // byte 5, five characters and 26 zeros.
                std::memset(info.typeName, 0, sizeof info.typeName);
                info.typeName[0] = uint8_t(n);
                std::memcpy(info.typeName + 1, name.data(), n);
            }
            QVT_READ_FIELD(ReadInt16, int16_t, info.version)
            QVT_READ_FIELD(ReadInt16, int16_t, info.revisionLevel)
            QVT_READ_FIELD(ReadInt32, int32_t, info.vendor)
            QVT_READ_FIELD(ReadInt32, int32_t, info.decompressFlags)
            QVT_READ_FIELD(ReadInt32, int32_t, info.compressFlags)
            QVT_READ_FIELD(ReadInt32, int32_t, info.formatFlags)
            QVT_READ_FIELD(ReadByte, uint8_t, info.compressionAccuracy)
            QVT_READ_FIELD(ReadByte, uint8_t, info.decompressionAccuracy)
            QVT_READ_FIELD(ReadUInt16, uint16_t, info.compressionSpeed)
            QVT_READ_FIELD(ReadUInt16, uint16_t, info.decompressionSpeed)
            QVT_READ_FIELD(ReadByte, uint8_t, info.compressionLevel)
            QVT_READ_FIELD(ReadByte, uint8_t, info.reserved)
            QVT_READ_FIELD(ReadInt16, int16_t, info.minimumHeight)
            QVT_READ_FIELD(ReadInt16, int16_t, info.minimumWidth)
            QVT_READ_FIELD(ReadInt16, int16_t, info.decompressPipelineLatency)
            QVT_READ_FIELD(ReadInt16, int16_t, info.compressPipelineLatency)
            QVT_READ_FIELD(ReadInt32, int32_t, info.privateData)
            last = r;
        }
    });
    return last;
}

// Carries out one row of the command table: keep any callbacks, send the word and its arguments,
// wait for the reply, then turn the reply into a return value as the kind demands. The caller must
// have a running server, and args must cover every position that the specs and the hook name.
int64_t QuickTimeClient::Run(const Command& c, const int64_t* args)
{
    // The kinds whose reply-not-read value is 0 (or null, or false).
    const bool unreadZero = c.kind == Kind::Status0 || c.kind == Kind::Result0 || c.kind == Kind::Result00 ||
                            c.kind == Kind::Value || c.kind == Kind::Handle || c.kind == Kind::Boolean;
    // Function pointers mean nothing in another process, so they are kept on this side until
    // ExportFromProcedures needs them. This happens before the request is sent and whatever the
    // server answers.
    if (c.hook == Hook::ProgressSlots) {
        gSlots.progress = reinterpret_cast<QTExportProgressProc>(static_cast<intptr_t>(args[1]));
        gSlots.progressRefcon = intptr_t(args[2]);
    } else if (c.hook == Hook::DataSourceSlots) {
        gSlots.property = reinterpret_cast<QTExportPropertyProc>(static_cast<intptr_t>(args[4]));
        gSlots.getData = reinterpret_cast<QTExportGetDataProc>(static_cast<intptr_t>(args[5]));
        // At counts from 1, so this is args[6], the one right after the two procedures.
        gSlots.dataRefcon = At<void>(args, 7);
    }
    Win32::WindowHandle foreground = 0;
    // Noted before the request goes out, because another window may come to the front while
    // ReadReply waits.
    if (c.hook == Hook::DialogFocus)
        foreground = Win32::GetWindowFace().foregroundWindow();

    AppendToken(c.word);
    SendTokens(c.sends, args);
    SendRequest();
    const int16_t read = ReadReply();

    // Done before the reply is judged, so the window comes back to the front even when no reply
    // could be read.
    if (c.hook == Hook::DialogFocus && foreground) {
        Win32::WindowFace& face = Win32::GetWindowFace();
        face.bringToTop(foreground);
        face.setForeground(foreground);
        // Has FocusTimer raise the window once more after 100 milliseconds.
        face.setTimer(foreground, kFocusTimer, kFocusTimerMs, FocusTimer);
    }
    if (read != 0) {
        // Without a reply the rectangle in the second argument is cleared, so the caller sees an
        // empty one and not leftover memory, and the call counts as successful.
        if (c.hook == Hook::ZeroRectUnread) {
            if (QTRect* r = At<QTRect>(args, 2))
                *r = QTRect{};
            return 0;
        }
        // Status, Result, Reply and Conversion have no neutral value here and report kNoReply.
        return unreadZero ? 0 : kNoReply;
    }
    switch (c.kind) {
    case Kind::Status:
    case Kind::Status0: {
        // Stays kBadToken when the first token is not a number. The tokens after it are stored
        // whatever the status says: "0 640 480" with reads "d2 d3" returns 0 and stores 640 and
        // 480.
        int16_t status = kBadToken;
        ReadInt16(status);
        ReadTokens(c.reads, args);
        return status;
    }
    case Kind::Result:
    case Kind::Result0:
    case Kind::Result00: {
        int32_t result = kBadToken;
        ReadInt32(result);
        ReadTokens(c.reads, args);
        return result;
    }
    // That a reply came at all is the whole answer; its text is not looked at.
    case Kind::Reply: return 0;
    // Such a reply has no status in front, so the outcome of its last item serves as the return
    // value.
    case Kind::Conversion: return ReadTokens(c.reads, args);
    case Kind::Value:
    case Kind::Handle:
    case Kind::Boolean: {
        // For these kinds the reads spec names the type of the return value and no argument;
        // whatever is not one of the three number forms is read as a pointer.
        const std::string spec = c.reads;
        if (spec == "=d") {
            int32_t v = 0;
            ReadInt32(v);
            return v;
        }
        if (spec == "=u") {
            uint32_t v = 0;
            ReadUInt32(v);
            // Widened without a sign, so 4294967295 does not turn into -1 on the way to the
            // export.
            return v;
        }
        if (spec == "=b") {
            uint8_t v = 0;
            ReadByte(v);
            return v;
        }
        void* v = nullptr;
        ReadPointer(v);
        return int64_t(reinterpret_cast<intptr_t>(v));
    }
    }
    return 0;
}

// The word is passed in because both spacings share this exchange. No reply gives 1, and a reply
// that is not a number gives kBadToken.
int32_t QuickTimeClient::GetPARSpacing(const char* word, void* a1)
{
    AppendToken(word);
    AppendPointer(a1);
    SendRequest();
    if (ReadReply() != 0)
        return 1;
    int32_t v = kBadToken;
    ReadInt32(v);
    return v;
}

int32_t QuickTimeClient::FindChildByID(void* a1, int32_t a2, uint32_t a3, int32_t a4, int16_t* a5)
{
    AppendToken("QTFindChildByID");
    AppendPointer(a1);
    AppendNumber(a2);
    // Sent as a signed number, so a value with the top bit set goes out negative: 0x80000000
    // becomes -2147483648.
    AppendNumber(int32_t(a3));
    AppendNumber(a4);
    SendRequest();
    if (ReadReply() != 0)
        return -1;
    int32_t result = kBadToken;
    ReadInt32(result);
    int16_t index = 0;
    // The caller's index is written only when the second token converts; otherwise it keeps its
    // old value.
    if (ReadInt16(index) == 0 && a5)
        *a5 = index;
    return result;
}

uint8_t* QuickTimeClient::GetStringFromHandle(void* a1)
{
    AppendToken("GetStringFromHandle");
    AppendPointer(a1);
    SendRequest();
    // Cleared before the reply is read, so that without one the result is an empty string, never
    // null and never the text of an earlier call.
    std::memset(gStringResult, 0, sizeof gStringResult);
    if (ReadReply() == 0) {
        // Takes the whole reply and not just a token, because the string may itself contain
        // blanks.
        const std::string text = TakeReplyText();
        // A single length byte can count no further than 255, so longer text is cut.
        const size_t n = std::min<size_t>(text.size(), 255);
        gStringResult[0] = uint8_t(n);
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a counted string, its length byte first
        std::memcpy(gStringResult + 1, text.data(), n);
    }
    return gStringResult;
}

// The answer is a2 raw pixel bytes with no status before them, so ReadReply, which takes in text,
// is not used here.
int32_t QuickTimeClient::CopyPixMapPixels(void* a1, uint32_t a2, void* a3)
{
    AppendToken("CopyPixMapPixels");
    AppendPointer(a1);
    AppendUnsigned(a2);
    // The request goes out whole or not at all: check the write itself.
    while (mRequestLength > 0 && mRequestBuffer[mRequestLength - 1] == ' ')
        --mRequestLength;
    const bool sent = WriteRaw(mRequestBuffer, uint32_t(mRequestLength));
    mRequestLength = 0;
    mRequestBuffer[0] = 0;
    // With no pixels to wait for, the result only tells whether the request was written.
    if (a2 == 0)
        return sent ? 1 : 0;
    // Gives 1 only when all a2 bytes have arrived; a3 must have room for that many.
    return a3 && ReadRaw(a3, a2) ? 1 : 0;
}

int16_t QuickTimeClient::GetAtomDataPtr(void* a1, int32_t a2, int32_t* a3, void* a4)
{
    // The size the caller states picks the record: 18, 12 and 16 are the packed sizes of the
    // spatial, temporal and data rate settings. A null a3 counts as 0 and is turned away below
    // before anything is sent, which is why a3 can be written through later.
    const int32_t size = a3 ? *a3 : 0;
    const char* word = size == 18   ? "QTGetAtomDataPtr_SpatialSettings"
                       : size == 12 ? "QTGetAtomDataPtr_TemporalSettings"
                       : size == 16 ? "QTGetAtomDataPtr_DataRateSettings"
                                    : nullptr;
    if (!word)
        return kBadToken;
    AppendToken(word);
    AppendPointer(a1);
    AppendNumber(a2);
    SendRequest();
    if (ReadReply() != 0)
        return kNoReply;
    int16_t status = kBadToken;
    ReadInt16(status);
    // Replaces the caller's size with the server's. The branches below go on using the size passed
    // in, which is what the word was chosen by.
    ReadInt32(*a3);
    // The caller's memory need not be aligned: read into a copy of it.
    if (a4) {
        if (size == 18) {
            QTSpatialSettings s;
            // Filled from the caller's record first, so that fields the reply does not supply are
            // written back unchanged.
            std::memcpy(&s, a4, sizeof s);
            ReadSpatial(s);
            std::memcpy(a4, &s, sizeof s);
        } else if (size == 12) {
            QTTemporalSettings t;
            std::memcpy(&t, a4, sizeof t);
            ReadTemporal(t);
            std::memcpy(a4, &t, sizeof t);
        } else {
            QTDataRateSettings d;
            std::memcpy(&d, a4, sizeof d);
            ReadDataRate(d);
            std::memcpy(a4, &d, sizeof d);
        }
    }
    return status;
}

// Sends a record to the server field by field, the type chosen by its size: 18 for spatial
// settings, 12 for temporal ones and 1 for a single byte. Another size or a null a4 gives
// kBadToken with nothing sent.
int16_t QuickTimeClient::SetAtomData(void* a1, int32_t a2, int32_t a3, void* a4)
{
    const char* word = a3 == 18   ? "QTSetAtomData_SpatialSettings"
                       : a3 == 12 ? "QTSetAtomData_TemporalSettings"
                       : a3 == 1  ? "QTSetAtomData_EnableSound"
                                  : nullptr;
    if (!word || !a4)
        return kBadToken;
    AppendToken(word);
    AppendPointer(a1);
    AppendNumber(a2);
    if (a3 == 18) {
        QTSpatialSettings s;
        // Copied out because a4 need not be aligned for the record.
        std::memcpy(&s, a4, sizeof s);
        AppendSpatial(s);
    } else if (a3 == 12) {
        QTTemporalSettings t;
        std::memcpy(&t, a4, sizeof t);
        AppendTemporal(t);
    } else {
        AppendUnsigned(*static_cast<const uint8_t*>(a4));
    }
    SendRequest();
    if (ReadReply() != 0)
        return kNoReply;
    int16_t status = kBadToken;
    ReadInt16(status);
    return status;
}

int32_t QuickTimeClient::ImageDescriptionGetProperty(void* a1, uint32_t a2, uint32_t a3, int32_t* a5)
{
    // Only these two properties of one class have a command word; others are refused without
    // asking the server.
    if (a2 != Code("idsc") || (a3 != Code("encw") && a3 != Code("ench")))
        return kBadToken;
    AppendToken(a3 == Code("encw") ? "ICMImageDescriptionGetPropertyWidth" : "ICMImageDescriptionGetPropertyHeight");
    AppendPointer(a1);
    SendRequest();
    if (ReadReply() != 0)
        return kNoReply;
    int32_t result = kBadToken;
    ReadInt32(result);
    int32_t dummy = 0;
    // The value follows the result and is read even when the caller passes no place for it.
    ReadInt32(a5 ? *a5 : dummy);
    return result;
}

// Asks the caller's property procedure for one value and sends it on. The code decides which type
// the procedure is to fill and how many tokens the server gets, four for "drat" and one for
// "wdth". Each value starts as zero, so one that the procedure leaves alone is sent as zero. The
// caller must have checked that the procedure is set.
void QuickTimeClient::AnswerProperty(int32_t trackID, uint32_t code)
{
    if (code == Code("wdth") || code == Code("hegt") || code == Code("tmsc")) {
        int32_t value = 0;
        gSlots.property(gSlots.dataRefcon, trackID, code, &value);
        AppendNumber(value);
    } else if (code == Code("ucfg")) {
        // One byte here, unlike the four-byte values above: the procedure writes exactly what its
        // property type calls for.
        uint8_t value = 0;
        gSlots.property(gSlots.dataRefcon, trackID, code, &value);
        AppendUnsigned(value);
    } else if (code == Code("drat")) {
        QTDataRateSettings d{};
        gSlots.property(gSlots.dataRefcon, trackID, code, &d);
        AppendNumber(d.dataRate);
        AppendNumber(d.frameDuration);
        AppendUnsigned(d.minSpatialQuality);
        AppendUnsigned(d.minTemporalQuality);
    } else if (code == Code("dura")) {
        QTTimeRecord t{};
        gSlots.property(gSlots.dataRefcon, trackID, code, &t);
        // The 64-bit time goes out as two tokens, the low half unsigned and the high half signed,
        // as the record declares them.
        AppendUnsigned(t.valueLow);
        AppendNumber(t.valueHigh);
        AppendNumber(t.scale);
        AppendPointer(t.base);
    } else if (code == Code("sptl")) {
        QTSpatialSettings s{};
        gSlots.property(gSlots.dataRefcon, trackID, code, &s);
        AppendSpatial(s);
    } else if (code == Code("tprl")) {
        QTTemporalSettings t{};
        gSlots.property(gSlots.dataRefcon, trackID, code, &t);
        AppendTemporal(t);
    } else {
        // For any other code the procedure is still called, but with no place to write to. The
        // server gets kBadToken as its answer and is not left waiting.
        gSlots.property(gSlots.dataRefcon, trackID, code, nullptr);
        AppendNumber(kBadToken);
    }
    SendRequest();
}

// Fetches one frame from the caller's procedure in fixed turns: send "exit", await a reply, send
// the status and record, then for status 0 await another reply and send the frame's bytes.
void QuickTimeClient::AnswerFrame()
{
    QTGetDataParams p{};
    ReadGetDataParams(p);
    // The data pointer and size come from the callback alone: sending what
    // the server put there would write this process's memory at an address
    // and length another process chose.
    p.dataPtr = nullptr;
    p.dataSize = 0;
    const int16_t status = gSlots.getData(gSlots.dataRefcon, &p);
    AppendToken("exit");
    SendRequest();
    // Only the arrival of this reply matters. A pipe keeps no boundaries between writes, so
    // without the wait "exit" and the next request could reach the server as one text.
    ReadReply();
    AppendNumber(status);
    AppendGetDataParams(p);
    SendRequest();
    // A frame that failed has no bytes to follow, so the exchange ends with the record.
    if (status == 0) {
        ReadReply();
        // The bytes are written straight from the procedure's own memory, which must stay valid
        // until this returns.
        if (p.dataPtr && p.dataSize > 0)
            WriteRaw(p.dataPtr, uint32_t(p.dataSize));
    }
}

// Starts an export and then serves the server's questions until it reports the end. The first
// token of a message is its kind: 0 ends the export with a result, 1 reports progress, 2 asks for
// a property and 3 for a frame. The callbacks run inside this call, while the pipes are in the
// middle of an exchange, so they must not call back into the client.
int32_t QuickTimeClient::ExportFromProcedures(void* a1, void* a2, uint32_t a3)
{
    AppendToken("MovieExportFromProceduresToDataRef");
    AppendPointer(a1);
    AppendPointer(a2);
    AppendUnsigned(a3);
    SendRequest();
    int32_t result = 0;
    for (;;) {
        if (ReadReply() != 0) {
            result = kNoReply; // the export did not finish
            break;
        }
        int32_t kind = 0;
        if (ReadInt32(kind) != 0)
            break;
        if (kind == 0) {
            // The last message carries the export's result as its second token: "0 0" ends with
            // result 0.
            ReadInt32(result);
            break;
        }
        if (kind == 1) {
            // Answered with or without a progress procedure: the server
            // waits for the answer before it goes on.
            void* movie = nullptr;
            int16_t message = 0, operation = 0;
            int32_t fraction = 0;
            ReadPointer(movie);
            ReadInt16(message);
            ReadInt16(operation);
            ReadInt32(fraction);
            if (gSlots.progress)
                gSlots.progress(movie, message, operation, fraction, gSlots.progressRefcon);
            AppendToken("0");
            SendRequest();
        } else if (kind == 2 && gSlots.property) {
            int32_t trackID = 0;
            uint32_t code = 0;
            ReadInt32(trackID);
            ReadUInt32(code);
            AnswerProperty(trackID, code);
        } else if (kind == 3 && gSlots.getData) {
            AnswerFrame();
        }
    }
    // The callbacks serve one export only, so they have to be handed over again before the next.
    gSlots = Slots{};
    return result;
}

} // namespace QuickTimeAPI
