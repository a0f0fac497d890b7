// The server's video out (one component of its own, which writes every
// blitted frame to a file) and its codec-name, dialog and settings calls.
#include "MovieVideoOut.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "ProcessCoordination/BinaryData.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"

namespace movieserver {

using qelmarshal::AddToObject;
using qelmarshal::AppendToArray;
using qelmarshal::MakeArray;
using qelmarshal::MakeObject;
using qelmarshal::Variant;
using zereviz::UTF16String;

namespace {

// The any holds exactly T, so the argument's type decides what a reader has to cast to.
template <class T>
Variant hold(T v)
{
    return Variant(new boost::any(std::move(v)));
}
// Widens every integer to int64_t, so that int fields and the unsigned component codes go out as
// one type.
Variant number(int64_t v) { return hold(v); }

Variant valueReply(const Variant& value)
{
    Variant reply = MakeObject();
    AddToObject(reply, "value", value);
    return reply;
}

// An unset variable and an empty one look the same to callers. The null test is needed because a
// std::string cannot be built from a null pointer.
std::string setting(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

constexpr uint32_t kComponentType = 0x766F7574;    // 'vout'
constexpr uint32_t kComponentSubType = 0x6E756C6C; // 'null'
constexpr uint32_t kManufacturer = 0x51565420;     // 'QVT '

// One display mode on offer. The client picks it by atom and id together.
struct Mode {
    int width, height;
    float refresh;
    int pixelType;
    int atom, id;
    const char* name;
};
// The atom and id pair must be unique, since the search in QTVOutBeginUsingComponent takes the
// last match. The table lives as long as the program, which lets gMode point into it.
const Mode kModes[] = {{720, 486, 29.97f, 0x32767579, 1, 100, "NTSC 720 x 486"},
                       {1920, 1080, 25.0f, 0x32767579, 2, 200, "HD 1920 x 1080"}};

Variant modeRecord(const Mode& m)
{
    Variant o = MakeObject();
    AddToObject(o, "inQTVOutDisplayModeInfo.mWidth", number(m.width));
    AddToObject(o, "inQTVOutDisplayModeInfo.mHeight", number(m.height));
    // Fixed values carry 16 fraction bits, so 72 becomes 4718592.
    AddToObject(o, "inQTVOutDisplayModeInfo.mResolution_XFixed", number(72 << 16));
    AddToObject(o, "inQTVOutDisplayModeInfo.mResolution_XFloat", hold(72.0));
    AddToObject(o, "inQTVOutDisplayModeInfo.mResolution_YFixed", number(72 << 16));
    AddToObject(o, "inQTVOutDisplayModeInfo.mResolution_YFloat", hold(72.0));
    // The same scaling for the refresh rate, with the fraction cut off: 25 gives 1638400 and 29.97
    // gives 1964113.
    AddToObject(o, "inQTVOutDisplayModeInfo.mRefresh_Fixed", number(int64_t(m.refresh * 65536)));
    AddToObject(o, "inQTVOutDisplayModeInfo.mRefresh_Float", hold(double(m.refresh)));
    AddToObject(o, "inQTVOutDisplayModeInfo.mQTPixelType", number(m.pixelType));
    AddToObject(o, "inQTVOutDisplayModeInfo.mQTAtomIDForMode", number(m.atom));
    AddToObject(o, "inQTVOutDisplayModeInfo.mDisplayModeID", number(m.id));
    AddToObject(o, "inQTVOutDisplayModeInfo.mDisplayModeName", hold(zereviz::utility::UTF8to16(m.name)));
    return o;
}

// The one identity this component has. It is sent in the component list and again in the reply to
// a claim.
Variant description()
{
    Variant o = MakeObject();
    AddToObject(o, "inQTCompDesc.mQTComponentDesc_componentType", number(kComponentType));
    AddToObject(o, "inQTCompDesc.mQTComponentDesc_componentSubType", number(kComponentSubType));
    AddToObject(o, "inQTCompDesc.mQTComponentDesc_componentManufacturer", number(kManufacturer));
    AddToObject(o, "inQTCompDesc.mQTComponentDesc_componentFlags", number(0));
    AddToObject(o, "inQTCompDesc.mQTComponentDesc_componentFlagsMask", number(0));
    return o;
}

// The operation codes used here are 0 for done, 1 for a frame that could not be read or written, 2
// for busy, 3 for no such component or mode, and 5 for a call that does not fit the caller's
// state. No caller passes a result code, so that field goes out as 0.
Variant result(int op, const UTF16String& name = UTF16String(), int code = 0)
{
    Variant o = MakeObject();
    AddToObject(o, "inOperationResult.mOperationResult", number(op));
    AddToObject(o, "inOperationResult.mApplicationUsingComponentName", hold(name));
    AddToObject(o, "inOperationResult.mQTResultCode", number(code));
    return o;
}

// The one user of the component: its session and application name.
std::mutex gLock;
// Only compared, never dereferenced, and it does not keep the session alive. This and the three
// variables below are read and written under gLock.
const void* gUser = nullptr;
UTF16String gUserName;
// Set and cleared together with gUser.
const Mode* gMode = nullptr;
// Can only become true for the current user, and the component cannot be given up while it is
// true.
bool gBlitting = false;

// Call with gLock held. The first test keeps a null session from matching when nobody uses the
// component.
bool isUser(const qelmarshal::Responder& r) { return gUser && gUser == r.GetSession().get(); }

// Appends the published frame's block (frame header and rows) to the blit file.
int32_t blit(const Variant& p)
{
    // The first argument is the id of a shared block. Callers hold gLock, so two frames can never
    // mix in the file.
    const auto& a = QT32Link::AsArray(p);
    if (a.empty())
        return 1;
    processcoordination::BinaryReference block;
    // The kind is checked only after a successful open, and a block that is not a video frame is
    // refused before any byte is written.
    if (processcoordination::OpenBinaryData(QT32Link::VariantToGuid(a[0]), block) != 0 ||
        block.GetKind() != processcoordination::kBinaryKind_VideoFrame)
        return 1;
    // Without a folder the frame is still opened and checked, then counts as shown. With one, each
    // block is added at the end of blits.raw, so frames from earlier runs stay in front.
    const std::string folder = setting("QVT_MOVIE_SERVER_VOUT_DIR");
    if (!folder.empty()) {
        std::ofstream out(folder + "/blits.raw", std::ios::binary | std::ios::app);
        out.write(static_cast<const char*>(block.GetData()), std::streamsize(block.GetSize()));
        if (!out)
            return 1;
    }
    return 0;
}

} // namespace

// The video-out calls form a sequence tied to one session: begin using, begin blitting, blit
// frames, end blitting, end using. A call out of turn or from another session answers 5 and leaves
// the state as it was. Handlers share the g variables under gLock.
void BindVideoOutMethods(qelmarshal::RPCServer& server)
{
    using qelmarshal::Responder;
    // Built from constants alone, so it takes no lock and needs no claim on the component.
    server.BindMethod("GetQTVOutComponents", [](const Variant&, const Responder& r) {
        Variant modes = MakeArray();
        for (const Mode& m : kModes)
            AppendToArray(modes, modeRecord(m));
        Variant component = MakeObject();
        AddToObject(component, "inQTVOutComponent.mVOutComponentName", hold(UTF16String(u"QVT Null Video Out")));
        AddToObject(component, "inQTVOutComponent.mQTComponentDescription", description());
        AddToObject(component, "inQTVOutComponent.mDisplayModes", modes);
        Variant list = MakeArray();
        AppendToArray(list, component);
        Variant value = MakeObject();
        AddToObject(value, "QTVOutComponents", list);
        r.Reply(valueReply(value));
    });
    // Claims the component for the calling session. The current user may call again to change its
    // mode or name; if that call fails with 3, the earlier claim stays.
    server.BindMethod("QTVOutBeginUsingComponent", [](const Variant& p, const Responder& r) {
        const auto& a = QT32Link::AsArray(p);
        QT32Service::QTVOutUseComponentData use;
        if (!a.empty())
            QT32Link::ReadRecord(QT32Link::AsObject(a[0]), use);
        const UTF16String app = UnescapeClientString(use.mApplicationName);
        int op = 0;
        UTF16String name;
        {
            std::lock_guard lock(gLock);
            // Both numbers must match one entry: id 200 with atom 2 finds the HD mode, id 200 with
            // atom 1 finds none.
            const Mode* mode = nullptr;
            for (const Mode& m : kModes)
                if (m.id == use.mDisplayModeID && m.atom == use.mQTAtomIDForDisplayMode)
                    mode = &m;
            // Tested before the mode, so another session hears 2 and the holder's name even if its
            // own request was for an unknown mode.
            if (gUser && !isUser(r)) {
                op = 2; // busy: another application uses it
                name = gUserName;
            } else if (use.mQTComponentDescription.mQTComponentDesc_componentSubType != kComponentSubType || !mode) {
                op = 3; // no such component or mode
            } else {
                gUser = r.GetSession().get();
                gUserName = app;
                gMode = mode;
                name = app;
            }
        }
        // The reply repeats the mode numbers that were asked for, whatever the outcome; the
        // operation result is what tells whether the claim succeeded. Its name is the caller's on
        // 0, the holder's on 2 and empty on 3.
        Variant record = MakeObject();
        AddToObject(record, "inUseComponentData.mQTComponentDescription", description());
        AddToObject(record, "inUseComponentData.mQTAtomIDForDisplayMode", number(use.mQTAtomIDForDisplayMode));
        AddToObject(record, "inUseComponentData.mDisplayModeID", number(use.mDisplayModeID));
        AddToObject(record, "inUseComponentData.mApplicationName", hold(app));
        AddToObject(record, "inUseComponentData.mVOutOperationResult", result(op, name));
        r.Reply(valueReply(record));
    });
    server.BindMethod("QTVOutGetActiveDisplayModeData", [](const Variant&, const Responder& r) {
        std::lock_guard lock(gLock);
        Variant record = MakeObject();
        // The mode key is left out altogether when the caller does not hold the component; the
        // result is then 5.
        if (isUser(r) && gMode)
            AddToObject(record, "inDisplayMode.mDisplayModeInfo", modeRecord(*gMode));
        AddToObject(record, "inDisplayMode.mOperationResult", result(isUser(r) && gMode ? 0 : 5));
        r.Reply(valueReply(record));
    });
    server.BindMethod("QTVOutBeginBlitting", [](const Variant& p, const Responder& r) {
        std::lock_guard lock(gLock);
        // Starting already writes the first frame. If that fails the answer is 1 and blitting
        // stays off, so the client can try again.
        int op = isUser(r) && !gBlitting ? blit(p) : 5;
        // The or keeps a running blit going when a second start is refused with 5.
        gBlitting = gBlitting || op == 0;
        r.Reply(valueReply(result(op)));
    });
    server.BindMethod("QTVOutBlitFrame", [](const Variant& p, const Responder& r) {
        std::lock_guard lock(gLock);
        // A frame that fails answers 1 but does not end the blitting.
        r.Reply(valueReply(result(isUser(r) && gBlitting ? blit(p) : 5)));
    });
    server.BindMethod("QTVOutEndBlitting", [](const Variant&, const Responder& r) {
        std::lock_guard lock(gLock);
        const int op = isUser(r) && gBlitting ? 0 : 5;
        // Cleared only on success: a refused call, say from another session, has op 5 and leaves
        // the flag alone.
        gBlitting = gBlitting && op != 0;
        r.Reply(valueReply(result(op)));
    });
    server.BindMethod("QTVOutEndUsingComponent", [](const Variant&, const Responder& r) {
        std::lock_guard lock(gLock);
        // Blitting has to be ended first; until then the claim is kept and the answer is 5.
        const int op = isUser(r) && !gBlitting ? 0 : 5;
        if (op == 0) {
            gUser = nullptr;
            gUserName.clear();
            gMode = nullptr;
        }
        r.Reply(valueReply(result(op)));
    });

    // Searches the whole table, audio codecs and those without an encoder in this FFmpeg included.
    // An unknown code, or no argument, gives an empty name in a normal reply, not an error.
    server.BindMethod("GetQuicktimeCodecName", [](const Variant& p, const Responder& r) {
        const auto& a = QT32Link::AsArray(p);
        const uint32_t code = a.empty() ? 0 : uint32_t(QT32Link::VariantToInt32(a[0]));
        UTF16String name;
        for (const ExportCodec& c : ExportCodecTable())
            if (c.fourCC == code)
                name = zereviz::utility::UTF8to16(c.name);
        r.Reply(valueReply(hold(name)));
    });
    // No window: the answer comes from QVT_MOVIE_SERVER_DIALOG ("cancel", else
    // accepted with the codec's current settings) after
    // QVT_MOVIE_SERVER_DIALOG_DELAY_MS.
    server.BindMethod("DisplayVideoCodecPrefsDialog", [](const Variant& p, const Responder& r) {
        const auto& a = QT32Link::AsArray(p);
        QT32Service::QT32VideoCodecDialogData data;
        if (!a.empty())
            QT32Link::ReadRecord(QT32Link::AsObject(a[0]), data);
        const bool cancel = setting("QVT_MOVIE_SERVER_DIALOG") == "cancel";
        const long delay = std::atol(setting("QVT_MOVIE_SERVER_DIALOG_DELAY_MS").c_str());
        // Waits on a thread of its own, so the delay does not hold up the handler. The thread is
        // detached and outlives this call, so everything it needs is captured by value.
        std::thread([r, data, cancel, delay] {
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            // Captured values are const inside the lambda, so the cancel flag is set on a copy.
            QT32Service::QT32VideoCodecDialogData answer = data;
            answer.mWasCancelled = cancel;
            r.Reply(valueReply(QT32Link::MakeRecordVariant(answer)));
        }).detach();
    });
    server.BindMethod("ConvertQTAtomContainerSettingsToCodecSettings", [](const Variant& p, const Responder& r) {
        const auto& a = QT32Link::AsArray(p);
        QT32Service::QT32ConvertCodecSettingsData s;
        if (!a.empty())
            QT32Link::ReadRecord(QT32Link::AsObject(a[0]), s);
        // The container form is the settings behind a four-byte 'QVTA' mark.
        const auto& in = s.mInQTAtomContainer;
        static const uint8_t kMark[4] = {'Q', 'V', 'T', 'A'};
        // The size test comes first because the comparison reads four bytes. The bytes 'Q' 'V' 'T'
        // 'A' 1 2 give the settings 1 2, and the mark alone gives empty settings with code 0.
        // Anything shorter or unmarked gives empty settings with code 2.
        if (in.size() >= 4 && std::equal(kMark, kMark + 4, in.data())) {
            s.mOutCodecSettings = Kvx::BinaryData(std::vector<uint8_t>(in.data() + 4, in.data() + in.size()));
            s.mOutConvertSettingsResultCode = 0;
        } else {
            s.mOutCodecSettings = Kvx::BinaryData();
            s.mOutConvertSettingsResultCode = 2;
        }
        r.Reply(valueReply(QT32Link::MakeRecordVariant(s)));
    });
    // Recorded only: nothing is flushed on a timer, no window comes forward.
    server.BindNotification("SetQTFlushIterval", [](const Variant&) {});
    // A notification handler is given no Responder, so there is nothing to answer here.
    server.BindNotification("BringVideoCodecDialogToForeground", [](const Variant&) {});
}

} // namespace movieserver
