/*
 * Runs the render server for one client process, from the command line to shutdown.
 * PixmoorServerMain installs the error manager and localizer, checks that the client is the parent
 * process, starts the component and GXL libraries, and only then opens the channel.
 * PixmoorServerCommandLoop takes one request at a time from that channel and passes it to
 * DispatchPixmoorServerCommand, whose handlers share the PixmoorServerState with its channel and
 * document cache. Errors thrown by a handler become a status in the reply, so one failed request
 * does not end the loop.
 */
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sstream>

#include "KLX/KLX.h"
#include "QDR/Foundation.h"
#include "QDR/UnhandledException.h"
#include "TessalyInitializer/TessalyInitializer.h"
#include "Win32/SharedObjects.h"
#include "pixmoor/server/PixmoorServer.h"
#include "qelcore/Config.h"
#include "qelcore/Debug.h"
#include "qelcore/String.h"

namespace pixmoor {

// ---- command line and identity ----

namespace {

// Reads the leading number and ignores what follows it, so "12abc" gives 12. Text with no leading
// number, or one too large for T, gives the fallback.
template <class T>
T parseNumber(const std::u16string& text, T fallback)
{
    std::istringstream in(zereviz::utility::UTF16to8(text));
    T value{};
    if (!(in >> value))
        return fallback;
    return value;
}

} // namespace

PixmoorCommandLine ParsePixmoorCommandLine(const std::vector<std::u16string>& arguments)
{
    // A missing argument leaves its field at the default of PixmoorCommandLine, while an
    // unreadable one sets it to 0.
    PixmoorCommandLine line;
    if (arguments.size() >= 1)
        line.applicationType = parseNumber<uint32_t>(arguments[0], 0);
    if (arguments.size() >= 2)
        line.clientProcessId = parseNumber<int64_t>(arguments[1], 0);
    return line;
}

// An unlisted type, including the 0 of an unreadable argument, takes the identity of type 5, so
// the returned type can differ from the one passed in.
PixmoorIdentity PixmoorIdentityFor(uint32_t applicationType)
{
    switch (applicationType) {
    case 3: return {3, "Tollan Discwell DVD", "4.0"};
    case 4: return {4, "Homecut", "7.0"};
    case 6: return {6, "FrwTester", "1.0"};
    case 8: return {8, "Tollan Reelmill", "4.0"};
    default: return {5, "Cutwell Pro", "4.0"};
    }
}

// ---- the core library's error manager and localizer ----

QELException::QELException(std::string message, int level, int package, int id, int a, int b, int c, int d)
    : mMessage(std::move(message)), mLevel(level), mPackage(package), mId(id), mExtra{a, b, c, d}
{
    mText[0] = 0;
}

const char* QELException::what() const noexcept
{
    // A message with no '=' or with nothing after it, such as "key=", has no text to show and gets
    // the fixed string.
    const size_t eq = mMessage.find('=');
    if (eq == std::string::npos || eq + 1 >= mMessage.size())
        return "Unknown QEL Exception";
    const std::string part = mMessage.substr(eq);
    if (part.size() > 200)
        return "(Error string too long)";
    char* text = const_cast<char*>(mText);
    const int n =
        std::snprintf(text, sizeof mText, "\"%s\" [ID %d, Package %d, Level %d]", part.c_str(), mId, mPackage, mLevel);
    // snprintf returns the length the full text would have had, so a value of at least the buffer
    // size means the text was cut.
    if (n >= int(sizeof mText)) {
        // Cut at a character boundary: drop continuation bytes at the end
        // and the lead byte they belonged to.
        size_t end = sizeof mText - 1;
        size_t cut = end;
        while (cut > 0 && (uint8_t(text[cut - 1]) & 0xC0) == 0x80)
            --cut;
        if (cut > 0 && uint8_t(text[cut - 1]) >= 0xC0) {
            const uint8_t lead = uint8_t(text[cut - 1]);
            const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            // Compares the bytes present with the length the lead byte announces. If a cut leaves
            // 2 bytes of a 3-byte character, 2 < 3 moves the end back to the lead byte; a complete
            // last character stays.
            if (end - (cut - 1) < length)
                end = cut - 1;
        }
        text[end] = 0;
    }
    return mText;
}

// An empty call throws before the try block and so raises no alert. For a failing call the alert
// decides: either the original exception goes on to the caller, or the result is 0.
int QELErrorManager::Run(const std::function<int()>& call)
{
    if (!call)
        throw std::runtime_error("call to empty boost::function");
    try {
        return call();
    } catch (const std::exception& e) {
        if (QDR::ThrowAfterUnhandledExceptionAlert(mStandardAlert, std::string(e.what())))
            throw;
    } catch (...) {
        if (QDR::ThrowAfterUnhandledExceptionAlert(mOtherAlert, std::string("Unknown Exception")))
            throw;
    }
    return 0;
}

// Reporting an error always throws, so control does not come back to the code that reported it.
// The flag and the replacement values are ignored.
void QELErrorManager::ReportError(std::string_view key, int level, int package, int id, bool,
                                  const zereviz::config::ReplacementValues&)
{
    throw QELException(std::string(key), level, package, id);
}

// The default text travels inside the key after the first '=': "a/b=Open" gives "Open", and a key
// without '=' gives an empty string.
zereviz::UTF16String QELLocalizer::Localize(std::string_view key) const
{
    const size_t eq = key.find('=');
    if (eq == std::string_view::npos)
        return {};
    return zereviz::utility::UTF8to16(key.substr(eq + 1));
}

// ---- start-up ----

void InitializePixmoorServerHost(uint32_t applicationType)
{
    // Both objects are created once and never deleted, so the pointers handed to the configuration
    // stay valid until the process ends.
    static QELErrorManager* errorManager = new QELErrorManager;
    static QELLocalizer* localizer = new QELLocalizer;
    zereviz::config::ErrorManager::Set(errorManager);
    zereviz::config::Localizer::Set(localizer);
    const PixmoorIdentity identity = PixmoorIdentityFor(applicationType);
    KLX::Initialize(identity.type, identity.name, identity.version, false);
    zereviz::config::SetCompanyName(u"Tollan");
    // Name and version are read back from KLX, so these calls must come after KLX::Initialize.
    zereviz::config::SetClientName(zereviz::utility::UTF8to16(KLX::GetApplicationName()));
    zereviz::config::SetClientVersion(zereviz::utility::UTF8to16(KLX::GetApplicationVersion()));
    zereviz::config::SetClientInternalVersion(zereviz::utility::UTF8to16(KLX::GetApplicationVersion()));
    zereviz::debug::SetDisableFileWrites(true);
    zereviz::debug::DebugDatabase::mDisableFileWritesB = true;
    QDR::Foundation::Initialize();
}

namespace {

void ignoreNotification(void*, void*) {}

int32_t configure(GXLDict dictionary) { return SetPixmoorLibraryPreferences(dictionary); }

} // namespace

// Fetches the nested preferences, changes the one entry and puts them back. GXL calls this through
// a plain function pointer, so exceptions are turned into result codes here and do not pass
// through the library.
int32_t SetPixmoorLibraryPreferences(GXLDict dictionary)
{
    try {
        TollanGXL::Ref preferences;
        TollanGXL::Check(GXLGetDictDict(dictionary, "preferences", preferences.out()));
        TollanGXL::Check(GXLPutDictInt(preferences.get(), "memoryUsagePercent", 50));
        TollanGXL::Check(GXLPutDictDict(dictionary, "preferences", preferences.get()));
        return 0;
    } catch (const TollanGXL::Exception& e) {
        return e.GetResult();
    } catch (...) {
        return -1;
    }
}

int PixmoorServerMain(const std::vector<std::u16string>& arguments)
{
    const PixmoorCommandLine line = ParsePixmoorCommandLine(arguments);
    InitializePixmoorServerHost(line.applicationType);
    PixmoorServerState state;
    if (line.clientProcessId == -1)
        return -1;
    // Only the importer that started this server may be its client.
    if (line.clientProcessId <= 0 || uint64_t(line.clientProcessId) != Win32::ParentProcessId())
        return -1;
    tessaly::ComponentLookup lookup = InitTessalyComponents();
    if (!lookup)
        return -1;
    GXLConfigRecord record{};
    record.version = 1;
    record.lookup = reinterpret_cast<void*>(lookup);
    record.notify = &ignoreNotification;
    // The three memory functions must come from the same allocator, since a block from one is
    // resized or freed by the others.
    record.allocate = &std::malloc;
    record.release = &std::free;
    record.reallocate = &std::realloc;
    record.configure = &configure;
    GXLInit(48, &record);
    // The type comes from KLX, which was initialized with the mapped identity, and not straight
    // from the command line.
    state.applicationType = KLX::GetApplicationType();
    state.clientProcessId = line.clientProcessId;
    if (!state.channel.OpenPixmoorChannel(state.applicationType, uint32_t(line.clientProcessId)))
        return -1;
    PixmoorServerCommandLoop(state);
    state.channel.ClosePixmoorChannel();
    // Cached documents hold GXL images, so they have to go before GXLShutdown.
    state.cache.clear();
    GXLShutdown();
    TerminateTessalyComponents();
    QDR::Foundation::Terminate();
    return 0;
}

// ---- serving ----

void PixmoorServerCommandLoop(PixmoorServerState& state)
{
    // Nothing to pump on this platform: the wait watches the request event
    // and, once connected, the client process.
    for (;;) {
        const int which = state.channel.WaitForRequest();
        if (which == 0) {
            // The event is reset before the reply is signalled. Resetting it afterwards could wipe
            // out the next request of a client that answers quickly.
            state.channel.ResetRequest();
            if (DispatchPixmoorServerCommand(state, state.channel.RequestView()))
                return;
            state.channel.SetReply();
        } else if (which == 1) {
            state.channel.ResetRequest();
            return;
        }
    }
}

// Returns true for the quit command alone, which ends the loop without a reply. A command outside
// the known range returns false with no status written, and the loop still signals the reply.
bool DispatchPixmoorServerCommand(PixmoorServerState& state, const unsigned char* request)
{
    const uint64_t command = ReadField<uint64_t>(request, kRequestCommand);
    if (command < kPixmoorConnect || command > kPixmoorQuit)
        return false;
    try {
        switch (command) {
        case kPixmoorConnect: HandleConnect(state, request); break;
        case kPixmoorOpenFile: HandleOpenFile(state, request); break;
        case kPixmoorGetLayerList: HandleGetLayerList(state, request); break;
        case kPixmoorGetFileInfo: HandleGetFileInfo(state, request); break;
        case kPixmoorRenderFrame: HandleRenderFrame(state, request); break;
        case kPixmoorCloseFile: HandleCloseFile(state, request); break;
        case kPixmoorFreeUnusedMemory: HandleFreeUnusedMemory(state, request); break;
        case kPixmoorQuit: return true;
        }
    } catch (const TollanGXL::Exception& e) {
        // Running out of memory is reported as -3 and other failures as -4. Without a reply view
        // there is nowhere to write the status.
        if (state.channel.ReplyView())
            WriteStatus(state.channel.ReplyView(), e.GetResult() == GXL_OUT_OF_MEMORY ? -3 : -4);
    } catch (...) {
        if (state.channel.ReplyView())
            WriteStatus(state.channel.ReplyView(), -4);
    }
    return false;
}

} // namespace pixmoor
