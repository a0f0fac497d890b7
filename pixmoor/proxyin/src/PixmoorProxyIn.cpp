// The layered-image importer: every question about a PSD file goes to the
// render server it starts at initialisation; frames come back through the
// server's reply mapping and are copied once into the host's picture.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "KLX/KLX.h"
#include "PixelRender/ImageRenderer.h"
#include "PixmoorDataExchange.h"
#include "PixmoorSettings.h"
#include "QDR/Exceptions.h"
#include "QDR/File.h"
#include "QDR/ModuleResources.h"
#include "QDR/PathUtils.h"
#include "importers/ImporterCommon.h"
#include "pixmoor/PixmoorChannel.h"
#include "sdk/HBBasicSuite.h"
#include "sdk/HostMediaSuites.h"
#include "sdk/Importer.h"
#include "sdk/PrivateDialogSuite.h"

// Answers the host's import selectors: Entry saves the host's suite pointers in globals and passes
// the call to one function. A function that needs the server takes the channel's lock, writes a
// command with a path or handle into the shared request block, sends it and reads the answer
// through a MappedReply, which must end before the lock does. FileInfo builds the
// PixmoorFileRecord and settings that PixelFormat, FrameSize and Frame depend on, and these return
// an error while there is no record. Start-up has to come first, since it launches the server that
// shut-down stops.
QDR_MODULE_RESOURCE(gImporterCode, "IMPT", 1000, 0x00, 0x00, 'S', 'P', 'B', '8');
QDR_MODULE_RESOURCE(gImporterType, "TYPE", 1000, 0x00, 0x00, 'T', 'P', 'M', 'I');
QDR_MODULE_TEXT_RESOURCE(gImporterName, "TEXT", 1000, "\0\0Pixmoor Importer");
QDR_MODULE_TEXT_RESOURCE(gExtensions, "TEXT", 10000, "psd\0\0");
QDR_MODULE_TEXT_RESOURCE(gFileFilter, "XRFF", 1000, "\0\0SPB8Pixmoor (*.psd)\0*.psd\0\0");
QDR_MODULE_RESOURCE(gDrivers, "DRVS", 1000, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00);

namespace pixmoor {
namespace {

constexpr uint32_t kFourCC = IMPORT_FOURCC('8', 'B', 'P', 'S');
constexpr const char* kDialogIdentifier = "tollanware.framewell.ui.PixmoorImporter.Settings.Modal";
// Room for 100 thumbnails of 25 x 25 pixels at 4 bytes, 250,000 bytes, on top of the 53,616-byte
// header. The thumbnails begin at 53,612, so the last one ends at 303,612 and still fits.
constexpr uint64_t kThumbListReply = kReplyHeaderSize + 100ull * 25 * 25 * 4; // 303,616
constexpr uint32_t kThumbBytes = 25 * 25 * 4;

// One channel for the whole plug-in, made on first use. Its request block is shared, so callers
// hold Lock() from writing a request until its reply is released.
PixmoorClientChannel& Channel()
{
    // Stops the server, if it still runs, when the plug-in is unloaded.
    static PixmoorClientChannel channel;
    return channel;
}

// Host pointers from the latest call that supplied them. The purge callback, the memory report and
// the picture helpers get no importStdParms, so they read them from here.
std::atomic<HBBasicSuite*> gBasic{nullptr};
std::atomic<piSuites*> gSuites{nullptr};
std::atomic<const CwlLegacySuite1*> gLegacy{nullptr};
std::atomic<uint64_t> gReserved{0};
std::atomic<uint32_t> gRegistration{0};

// Reads a field of a host record by byte offset. The records are packed: the path pointer sits at
// offset 12 and the settings pointer at 206, neither a multiple of 8, so the bytes are copied
// instead of dereferencing a misaligned pointer.
template <class T>
T At(const void* record, size_t offset)
{
    T v;
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer, and its size is what is read
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

// The writing counterpart of At. T decides how many bytes are written, so callers name it
// explicitly: an int literal without it would write 4 bytes over a 1-byte field and its
// neighbours.
template <class T>
void Put(void* record, size_t offset, T v)
{
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer, and its size is what is written
    std::memcpy(static_cast<uint8_t*>(record) + offset, &v, sizeof v);
}

const char16_t* PathOf(const void* access) { return access ? At<const char16_t*>(access, 12) : nullptr; }

// Status of a reply into the importer's results.
int32_t ResultOf(int64_t status, int32_t success)
{
    // The caller picks the success value. Of the failures, -3 becomes the memory result, while -1,
    // -4 and anything else become the no-suite result.
    if (status == 0)
        return success;
    return status == kStatusOutOfMemory ? kImportResultMemory : kImportResultNoSuite;
}

// Called by the host's memory manager when it wants memory back. A server that isn't running is
// left alone, as there is nothing to ask it for.
uint64_t PurgePixmoorServerMemory(void*)
{
    PixmoorClientChannel& c = Channel();
    std::lock_guard lock(c.Lock());
    if (c.IsStarted()) {
        WriteField<uint64_t>(c.RequestBlock(), kRequestCommand, kPixmoorFreeUnusedMemory);
        c.SendPixmoorServerRequest();
    }
    return gReserved.load();
}

// Keeps the host's memory manager informed of the reply size; MappedReply calls it just before
// releasing a mapping. A size above the last reservation replaces the registration with a new one,
// and any other size gives the reservation back. Without the memory suite nothing is reported and
// the reply works as usual.
void ReportPixmoorReplyMemory(uint64_t size)
{
    HBBasicSuite* basic = gBasic.load();
    if (!basic)
        return;
    const void* raw = nullptr;
    if (basic->AcquireSuite(kCwlMemoryManagerSuite, kCwlMemoryManagerSuiteVersion, &raw) != 0 || !raw)
        return;
    auto* suite = static_cast<const CwlMemoryManagerSuite3*>(raw);
    if (size > gReserved.load()) {
        if (suite->Unregister)
            suite->Unregister(gRegistration.load());
        uint32_t id = 0;
        // The new id and size are stored only when the reservation succeeds, so that gRegistration
        // and gReserved describe one and the same reservation.
        if (suite->ReserveWithPurge && suite->ReserveWithPurge(size, &PurgePixmoorServerMemory, nullptr, &id) == 0) {
            gRegistration.store(id);
            gReserved.store(size); // the size last reserved
        }
    } else {
        if (suite->ReleaseReservation)
            suite->ReleaseReservation(gRegistration.load());
        gReserved.store(0);
    }
    basic->ReleaseSuite(kCwlMemoryManagerSuite, kCwlMemoryManagerSuiteVersion);
}

// The purge callback must not outlive the plug-in: its registration goes
// at shut-down.
void ForgetReservation()
{
    HBBasicSuite* basic = gBasic.load();
    const void* raw = nullptr;
    // An id of 0 means that nothing was registered, so the suite isn't even acquired.
    if (!basic || gRegistration.load() == 0 ||
        basic->AcquireSuite(kCwlMemoryManagerSuite, kCwlMemoryManagerSuiteVersion, &raw) != 0 || !raw)
        return;
    auto* suite = static_cast<const CwlMemoryManagerSuite3*>(raw);
    if (suite->Unregister)
        suite->Unregister(gRegistration.load());
    gRegistration.store(0);
    gReserved.store(0);
    basic->ReleaseSuite(kCwlMemoryManagerSuite, kCwlMemoryManagerSuiteVersion);
}

// Releases the reply after reporting its size, on every path.
class MappedReply {
public:
    MappedReply(PixmoorClientChannel& c, uint64_t size) : mChannel(c), mSize(size)
    {
        // A failed mapping shows in ok() and not as an exception. The size has to cover the
        // highest offset the caller will read, because the accessors below don't check their
        // offsets.
        mOk = c.MapPixmoorServerReply(size, mView) == 0;
    }
    ~MappedReply()
    {
        // Nothing is reported or released for a mapping that failed. The owner declares its lock
        // before this object, so the release still happens under the lock.
        if (mOk) {
            ReportPixmoorReplyMemory(mSize);
            mChannel.ReleasePixmoorServerReply();
        }
    }
    // To be checked before view(), status() or u32(), which read through mView, and that may be
    // null when the mapping failed.
    bool ok() const { return mOk; }
    const uint8_t* view() const { return static_cast<const uint8_t*>(mView); }
    int64_t status() const { return ReadField<int64_t>(mView, 0); }
    uint32_t u32(uint64_t offset) const { return ReadField<uint32_t>(mView, offset); }

private:
    PixmoorClientChannel& mChannel;
    uint64_t mSize;
    const void* mView = nullptr;
    bool mOk = false;
};

// A reply's text field up to its zero, within its units.
std::u16string ReplyText(const MappedReply& reply, uint64_t offset, uint32_t units)
{
    std::u16string s;
    // Stops one unit short of the field, so 256 units give at most 255 characters even when the
    // server wrote no terminating zero.
    for (uint32_t i = 0; i < units - 1; ++i) {
        const char16_t c = ReadField<char16_t>(reply.view(), offset + 2 * i);
        if (!c)
            break;
        s.push_back(c);
    }
    return s;
}

// Writes the whole request except the path, which the caller adds with WriteRequestPath. A box of
// 0 serves callers that want just the ids, and these map no more than the header; the dialog asks
// for 25 and maps the larger thumbnail reply.
void WriteLayerListRequest(PixmoorClientChannel& c, uint32_t thumbs)
{
    WriteField<uint64_t>(c.RequestBlock(), kRequestCommand, kPixmoorGetLayerList);
    WriteField<uint32_t>(c.RequestBlock(), kListThumbWidth, thumbs);
    WriteField<uint32_t>(c.RequestBlock(), kListThumbHeight, thumbs);
    WriteField<uint32_t>(c.RequestBlock(), kListPixelFormat, kFormatBgra8);
}

// Held to 100 because the reply's arrays have 100 entries: the ids start at 12 and take 400 bytes,
// and the names begin right after them at 412.
uint32_t ListCount(const MappedReply& reply) { return std::min(reply.u32(kListCount), kMaxLayerIds); }

// Gives the id at a position of the server's layer list, or 0 when the path, the reply or the
// index is no good. It takes the channel's lock itself.
uint32_t GetLayerIdAt(const std::u16string& path, uint32_t index)
{
    PixmoorClientChannel& c = Channel();
    std::lock_guard lock(c.Lock());
    if (!c.WriteRequestPath(path))
        return 0;
    WriteLayerListRequest(c, 0);
    c.SendPixmoorServerRequest();
    MappedReply reply(c, kReplyHeaderSize);
    if (!reply.ok() || reply.status() != 0 || index >= ListCount(reply))
        return 0;
    return reply.u32(kListIds + 4 * index);
}

// Null until the host has supplied its suites, so callers test the result and the function pointer
// they want before the call.
PlugMemFuncs* MemoryFunctions()
{
    piSuites* s = gSuites.load();
    return s ? s->memFuncs : nullptr;
}

// ---- selectors ----

int32_t Startup(importStdParms* std, void* init)
{
    // A host that was killed left its objects behind; they go before ours
    // are made.
    PixmoorClientChannel::RemoveStalePixmoorObjects();
    // Without a server no later selector could be answered, so start-up reports failure.
    if (!Channel().StartPixmoorServer())
        return -1;
    if (init) {
        Put<uint32_t>(init, 36, KLX::Feature::MultipleSequences() ? 1 : 0);
        Put<uint32_t>(init, 44, 0);
        Put<uint32_t>(init, 52, 10);
    }
    // The legacy suite is optional here. Without it Frame can't turn a time into a frame number
    // and asks for frame 0.
    if (HBBasicSuite* basic = importers::GetBasicSuite(std))
        gLegacy.store(static_cast<const CwlLegacySuite1*>(importers::AcquireSuite(basic, kCwlLegacySuite, 1)));
    return kImportResultStartup;
}

void CloseOnServer(void* handleSlot)
{
    if (!handleSlot)
        return;
    const uint64_t handle = At<uint64_t>(handleSlot, 0);
    // A slot already closed is left alone, so a close followed by a dispose sends one request and
    // not two.
    if (handle == uint64_t(kImportClosedFileRef))
        return;
    PixmoorClientChannel& c = Channel();
    std::lock_guard lock(c.Lock());
    if (c.IsStarted()) {
        WriteField<uint64_t>(c.RequestBlock(), kRequestCommand, kPixmoorCloseFile);
        // This command carries the document handle in the bytes where the others put the path.
        WriteField<uint64_t>(c.RequestBlock(), kRequestPath, handle);
        c.SendPixmoorServerRequest();
    }
    // Marked closed even when the server isn't running, because the handle means nothing to a
    // server started later.
    Put<int64_t>(handleSlot, 0, kImportClosedFileRef);
}

// Opens the file on the server and keeps the document id in the host's handle slot. The slot is
// written only on success, so after a failure it holds what it held before.
int32_t OpenFile(void* handleSlot, void* access)
{
    try {
        const char16_t* path = PathOf(access);
        if (!path || !handleSlot)
            return kImportResultCannotOpen;
        PixmoorClientChannel& c = Channel();
        std::lock_guard lock(c.Lock());
        // A server that died (killed mid-render) is started again for the
        // next file; the files it had open are gone with it.
        if (c.ServerHasEnded() && !c.RestartPixmoorServer())
            return kImportResultNoSuite;
        // The ordinary form of the path is sent, the same one FileInfo stores in the record, so
        // later requests name the file alike. For example \\?\C:\a.psd is sent as C:\a.psd.
        if (!c.WriteRequestPath(DenormalizeLongPath(path)))
            return kImportResultNoSuite;
        WriteField<uint64_t>(c.RequestBlock(), kRequestCommand, kPixmoorOpenFile);
        c.SendPixmoorServerRequest();
        MappedReply reply(c, kReplyHeaderSize);
        if (!reply.ok())
            return kImportResultNoSuite;
        if (reply.status() == 0)
            Put<uint64_t>(handleSlot, 0, ReadField<uint64_t>(reply.view(), kReplyDocumentId));
        return ResultOf(reply.status(), 0);
    } catch (const std::bad_alloc&) {
        // Exceptions become results here rather than in xImportEntry, so that lack of memory can
        // be told from a file that can't be opened.
        return kImportResultMemory;
    } catch (...) {
        return kImportResultCannotOpen;
    }
}

int32_t PixelFormat(intptr_t index, void* record)
{
    // One pixel format is offered, at index 0; any higher index is answered as out of range.
    if (index != 0)
        return kImportResultBadIndex;
    auto* file = record ? At<PixmoorFileRecord*>(record, 0) : nullptr;
    if (!file)
        return 37;
    // A depth of 8 gives "bgra", and 16 or more gives "Bgra", so a 32-bit file is also offered
    // with 16 bits a channel. Frame makes the same choice when the host names no format.
    if (file->depth == 8)
        Put<uint32_t>(record, 8, kFormatBgra8);
    else if (file->depth >= 16)
        Put<uint32_t>(record, 8, kFormatBgra16);
    return 0;
}

// The settings part of selector 37, on a local copy.
int32_t PreparePixmoorImportSettings(void* info, const std::u16string& path, PixmoorImportSettings& s)
{
    // Leaves usable settings in s and a block of the current layout at offset 206 of the info
    // record. FileInfo relies on both: it sends s to the server and later copies it back over that
    // block. A missing block is allocated from the host and filled with defaults.
    PlugMemFuncs* mem = MemoryFunctions();
    auto* block = At<uint8_t*>(info, 206);
    if (!block) {
        if (!mem || !mem->newPtr)
            return kImportResultNoSuite;
        auto* made = reinterpret_cast<uint8_t*>(mem->newPtr(sizeof(PixmoorImportSettings)));
        if (!made)
            return kImportResultMemory;
        InitPixmoorImportSettings(s);
        std::memcpy(made, &s, sizeof s);
        Put<uint8_t*>(info, 206, made);
        return 0;
    }
    // The size tells the upgrade which data it has been given; 0 is passed when the host has no
    // function to ask.
    const uint32_t size = mem && mem->getPtrSize ? mem->getPtrSize(reinterpret_cast<piPtr>(block)) : 0;
    bool upgraded = false;
    // The upgrade may need layer ids for positions in the list, so it gets a callback that asks
    // the server. An error from it ends the call before the host's block is touched.
    const int32_t r =
        UpgradePixmoorImportSettings(block, size, s, upgraded, [&path](uint32_t i) { return GetLayerIdAt(path, i); });
    if (r != 0)
        return r;
    if (upgraded) {
        if (!mem || !mem->newPtr)
            return kImportResultNoSuite;
        // An upgraded block goes into a new allocation of the current size, and the info record is
        // pointed at it.
        auto* made = reinterpret_cast<uint8_t*>(mem->newPtr(sizeof(PixmoorImportSettings)));
        if (!made)
            return kImportResultMemory;
        std::memcpy(made, &s, sizeof s);
        Put<uint8_t*>(info, 206, made);
    }
    return 0;
}

// Describes one stream of a file to the host. The first call creates the file record and later
// calls reuse the one kept at offset 198. The reply fills both the record and the host's info, and
// the result says whether the host should go on to another stream.
int32_t FileInfo(void* access, void* info)
{
    if (!info)
        return kImportResultNoSuite;
    auto* file = At<PixmoorFileRecord*>(info, 198);
    const bool made = !file;
    if (made) {
        const char16_t* path = PathOf(access);
        if (!path)
            return kImportResultCannotOpen;
        file = new PixmoorFileRecord;
        file->path = DenormalizeLongPath(path);
    }
    PixmoorImportSettings s{};
    // Done before the lock below is taken, since the upgrade callback takes that lock itself. If
    // it fails, a record made in this call is deleted, but one the host already holds is kept.
    if (const int32_t r = PreparePixmoorImportSettings(info, file->path, s)) {
        if (made)
            delete file;
        return r;
    }
    // From here on the host's info owns the record, so the error returns below leave it alone; the
    // dispose selector deletes it.
    if (made)
        Put<PixmoorFileRecord*>(info, 198, file);
    const uint32_t stream = At<uint32_t>(info, 215);
    int32_t result = kImportResultNoSuite; // also when the reply cannot be mapped
    PixmoorClientChannel& c = Channel();
    std::lock_guard lock(c.Lock());
    if (!c.WriteRequestPath(file->path))
        return kImportResultNoSuite;
    unsigned char* q = c.RequestBlock();
    WriteField<uint64_t>(q, kRequestCommand, kPixmoorGetFileInfo);
    WriteField<uint32_t>(q, kInfoEntryIndex, stream);
    WriteField<uint32_t>(q, kInfoIdCount, s.count);
    std::memcpy(q + kInfoIds, s.ids, sizeof s.ids);
    WriteField<uint32_t>(q, kInfoMerged, s.merged);
    WriteField<uint32_t>(q, kInfoLayerSize, s.layerSize);
    WriteField<uint32_t>(q, kInfoLayerCount, s.layerCount);
    c.SendPixmoorServerRequest();
    {
        // The surrounding block ends this reply before the layer-list request further down is sent
        // and its own reply is mapped.
        MappedReply reply(c, kReplyHeaderSize);
        if (reply.ok()) {
            const int64_t status = reply.status();
            if (status == 0) {
                s.layerCount = reply.u32(kInfoCount);
                file->left = ReadField<int32_t>(reply.view(), kInfoLeft);
                file->top = ReadField<int32_t>(reply.view(), kInfoTop);
                file->right = ReadField<int32_t>(reply.view(), kInfoRight);
                file->bottom = ReadField<int32_t>(reply.view(), kInfoBottom);
                file->aspectNum = reply.u32(kInfoAspectNum);
                file->aspectDen = reply.u32(kInfoAspectDen);
                file->timeScale = reply.u32(kInfoTimeScale);
                file->frameDuration = reply.u32(kInfoFrameDuration);
                file->streamIndex = stream;
                file->depth = reply.u32(kInfoDepth);
                const uint32_t frames = reply.u32(kInfoFrameCount);
                Put<uint8_t>(info, 0, 1);
                Put<int32_t>(info, 2, int32_t(int16_t(uint16_t(file->right - file->left))));
                Put<int32_t>(info, 6, int32_t(int16_t(uint16_t(file->bottom - file->top))));
                Put<uint16_t>(info, 12, 32);
                Put<uint8_t>(info, 18, 0);
                Put<uint8_t>(info, 22, uint8_t(reply.u32(kInfoAlphaKind)));
                Put<uint8_t>(info, 26, 0);
                // A file with one frame or none counts as a still, and both of these bytes are set
                // to 1 for it.
                Put<uint8_t>(info, 31, frames <= 1 ? 1 : 0);
                Put<uint8_t>(info, 32, frames <= 1 ? 1 : 0);
                Put<uint32_t>(info, 34, file->aspectNum);
                Put<uint32_t>(info, 38, file->aspectDen);
                Put<uint32_t>(info, 54, 1);
                Put<uint32_t>(info, 162, file->timeScale);
                Put<uint32_t>(info, 166, file->frameDuration);
                // The length in units of the time scale: 10 frames of 1001 make 10010.
                Put<uint32_t>(info, 170, frames * file->frameDuration);
                Put<uint8_t>(info, 219, uint8_t(s.separateLayers ? 1 : 0));
                const std::u16string name = ReplyText(reply, kInfoName, kInfoNameUnits);
                // ReplyText returns at most 255 characters, so the name takes up to 510 bytes from
                // offset 220 and the zero after it ends at 732 at the latest.
                std::memcpy(static_cast<uint8_t*>(info) + 220, name.data(), name.size() * 2);
                Put<char16_t>(info, 220 + name.size() * 2, 0);
                // More streams are announced only when layers come in one by one, which means
                // separate or not merged, and the server says another entry follows. A merged
                // import has a single stream.
                result = ((s.separateLayers || !s.merged) && reply.u32(kInfoHasNext) != 0)
                             ? kImportResultMonoStream
                             : kImportResultLastMonoStream;
            } else {
                result = status == kStatusOutOfMemory ? kImportResultMemory
                         : status == kStatusUnusable  ? kImportResultCannotOpen
                                                      : kImportResultNoSuite;
            }
        }
    }
    if (result == kImportResultMonoStream || result == kImportResultLastMonoStream) {
        // Separate layers without a selection mean the whole document, so the ids are fetched
        // here, where Frame will look them up by stream index.
        if (s.separateLayers && s.count == 0) {
            WriteLayerListRequest(c, 0);
            c.WriteRequestPath(file->path);
            c.SendPixmoorServerRequest();
            MappedReply list(c, kReplyHeaderSize);
            if (list.ok() && list.status() == 0) {
                const uint32_t n = ListCount(list);
                // The server lists the bottom layer first and the settings hold the top one first,
                // so the order is turned round: ids 7, 8, 9 are stored as 9, 8, 7.
                for (uint32_t i = 0; i < n; ++i)
                    s.ids[i] = list.u32(kListIds + 4 * (n - 1 - i));
            }
        }
        // Written back only after a good reply, so a failed query doesn't alter the host's block.
        // The record gets the same copy, and that is the one Frame renders from.
        std::memcpy(At<uint8_t*>(info, 206), &s, sizeof s);
        file->settings = s;
    }
    return result;
}

int32_t FrameSize(void* record)
{
    auto* file = record ? At<PixmoorFileRecord*>(record, 0) : nullptr;
    if (!file)
        return kImportResultNoSuite;
    Put<uint32_t>(record, 24, uint32_t(file->right - file->left));
    Put<uint32_t>(record, 28, uint32_t(file->bottom - file->top));
    return 0;
}

// The slot number and Proc must belong together, as the cast checks nothing. Null means the host
// has no such table, and Frame then turns to the VOvi suite.
template <class Proc>
Proc PictureFunction(int slot)
{
    piSuites* s = gSuites.load();
    if (!s || !s->voviFuncs)
        return nullptr;
    return reinterpret_cast<Proc>(s->voviFuncs->slot[slot]);
}

// Renders one frame into a new host picture. It creates the picture first, because the server
// needs its row length, then sends the request, copies the rows and hands the picture over. Local
// objects are destroyed in reverse order, so on a failure the reply and lock go first, then the
// picture, and the creator suite last.
int32_t Frame(importStdParms* std, void* fileRef, void* request)
{
    HBBasicSuite* basic = importers::GetBasicSuite(std);
    if (!basic)
        return kImportResultNoSuite;
    const void* raw = nullptr;
    if (basic->AcquireSuite(kCwlVOviCreator2Suite, kCwlVOviCreator2SuiteVersion, &raw) != 0 || !raw)
        return kImportResultNoSuite;
    struct SuiteRelease {
        HBBasicSuite* basic;
        ~SuiteRelease() { basic->ReleaseSuite(kCwlVOviCreator2Suite, kCwlVOviCreator2SuiteVersion); }
    } release{basic};
    auto* creator = static_cast<const CwlVOviCreator2Suite3*>(raw);
    auto* file = request ? At<PixmoorFileRecord*>(request, 0) : nullptr;
    if (!file)
        return kImportResultNoSuite;
    const auto* formats = At<const uint8_t*>(request, 20);
    // The host's first wanted format is used; a missing list counts as 0, which means any.
    uint32_t format = formats ? At<uint32_t>(formats, 8) : 0;
    if (format == 0) // any: the file's own
        format = file->depth >= 16 ? kFormatBgra16 : kFormatBgra8;
    const int32_t W = file->right - file->left, H = file->bottom - file->top;
    // An empty or inverted rectangle is refused before a picture is created; the size computations
    // below count on positive values.
    if (W <= 0 || H <= 0)
        return kImportResultNoSuite;
    CwlVOviHandle picture = nullptr;
    const int32_t made = creator->CreatePictureFrame(&picture, 1, format, W, H, 0, 0, file->aspectNum, file->aspectDen);
    if (made < 0 || !picture)
        return made == int32_t(0x80000002) ? kImportResultMemory : kImportResultNoSuite;
    using PixelsProc = void* (*)(void*);
    using RowBytesProc = int32_t (*)(void*);
    using DisposeProc = void (*)(void*);
    using LockProc = int32_t (*)(void*);
    using UnlockProc = void (*)(void*);
    auto pixelsOf = PictureFunction<PixelsProc>(0);
    auto rowBytesOf = PictureFunction<RowBytesProc>(2);
    auto dispose = PictureFunction<DisposeProc>(4);
    auto before = PictureFunction<LockProc>(5);
    auto after = PictureFunction<UnlockProc>(6);
    // A host whose legacy record has no picture functions serves the same
    // through its VOvi Suite.
    static std::atomic<const CwlVOviSuite1*> sVOvi{nullptr};
    // Just the missing functions are replaced, so a host that supplies some of them keeps its own.
    // The suite pointer is static because the substitutes are lambdas without captures, which is
    // what lets them convert to plain function pointers.
    if (!pixelsOf || !rowBytesOf || !dispose) {
        const void* voviRaw = nullptr;
        if (!sVOvi.load() && basic->AcquireSuite(kCwlVOviSuite, kCwlVOviSuiteVersion, &voviRaw) == 0 && voviRaw)
            sVOvi.store(static_cast<const CwlVOviSuite1*>(voviRaw));
        if (sVOvi.load()) {
            if (!pixelsOf)
                pixelsOf = [](void* h) -> void* {
                    char* p = nullptr;
                    return sVOvi.load()->GetPixels(h, kCwlVOviAccess_Write, &p) == 0 ? p : nullptr;
                };
            if (!rowBytesOf)
                rowBytesOf = [](void* h) -> int32_t {
                    int32_t r = 0;
                    return sVOvi.load()->GetRowBytes(h, &r) == 0 ? r : 0;
                };
            if (!dispose)
                dispose = [](void* h) { sVOvi.load()->DisposeFrame(h); };
        }
    }
    // A picture that is not handed to the host goes back through the
    // picture functions.
    bool handedOut = false;
    // Holds references, so it sees the final value of handedOut when it is destroyed. That one
    // flag decides whether the picture is disposed of or belongs to the host.
    struct PictureGuard {
        CwlVOviHandle& picture;
        bool& handedOut;
        DisposeProc dispose;
        ~PictureGuard()
        {
            if (!handedOut && picture && dispose)
                dispose(picture);
        }
    } guard{picture, handedOut, dispose};
    if (!pixelsOf || !rowBytesOf)
        return kImportResultNoSuite;
    if (before)
        before(picture);
    const int32_t rowBytes = rowBytesOf(picture);
    const int64_t time = At<int64_t>(request, 12);
    int64_t frameIndex = 0;
    // Turns the host's time into a frame number by whole division: with 1000 ticks a frame, a time
    // of 2500 gives frame 2. A still without a time scale, a missing legacy suite or a failed
    // conversion leaves it at 0.
    if (file->timeScale != 0 && file->frameDuration != 0) {
        const CwlLegacySuite1* legacy = gLegacy.load();
        int64_t perFrame = 0;
        if (legacy && legacy->RateToTicksPerFrame(file->timeScale, file->frameDuration, &perFrame) == 0 &&
            perFrame != 0)
            frameIndex = time / perFrame;
    }
    const PixmoorImportSettings& s = file->settings;
    PixmoorClientChannel& c = Channel();
    std::lock_guard lock(c.Lock());
    if (!c.WriteRequestPath(file->path))
        return kImportResultNoSuite;
    unsigned char* q = c.RequestBlock();
    WriteField<uint64_t>(q, kRequestCommand, kPixmoorRenderFrame);
    WriteField<uint64_t>(q, kFrameFileRef, fileRef ? At<uint64_t>(fileRef, 0) : 0);
    WriteField<uint32_t>(q, kFrameMerged, s.merged);
    WriteField<uint32_t>(q, kFrameSeparate, s.separateLayers);
    // A merged import sends the whole selection to be combined in one picture. Otherwise the
    // stream stands for a single layer, so just its id goes out, or 0 when the stream index lies
    // beyond the 100 stored ids.
    if (s.merged) {
        WriteField<uint32_t>(q, kFrameIdCount, std::min(s.count, kMaxLayerIds));
        std::memcpy(q + kFrameIds, s.ids, sizeof s.ids);
    } else {
        WriteField<uint32_t>(q, kFrameIdCount, 1);
        WriteField<uint32_t>(q, kFrameIds, file->streamIndex < 100 ? s.ids[file->streamIndex] : 0);
    }
    WriteField<uint32_t>(q, kFrameLayerSize, s.layerSize);
    // The server lays out its rows with the picture's own row length, so the copy below can use
    // one offset for both sides.
    WriteField<uint32_t>(q, kFrameRowBytes, uint32_t(rowBytes));
    WriteField<uint32_t>(q, kFramePixelFormat, format);
    WriteField<uint32_t>(q, kFrameMaskFlags, s.maskFlags);
    WriteField<uint32_t>(q, kFrameIndex, uint32_t(frameIndex));
    c.SendPixmoorServerRequest();
    // The rows start at offset 12 of the reply, so adding the whole header leaves room to spare.
    // For 50 rows of 400 bytes this is 20,000 + 53,616 = 73,616.
    const uint64_t size = uint64_t(uint32_t(rowBytes)) * uint64_t(H) + kReplyHeaderSize;
    MappedReply reply(c, size);
    if (!reply.ok())
        return kImportResultMemory;
    if (reply.status() != 0)
        return ResultOf(reply.status(), 0);
    auto* pixels = static_cast<uint8_t*>(pixelsOf(picture));
    if (!pixels)
        return kImportResultNoSuite;
    // The bytes that carry pixels, 4 or 8 for each: 100 pixels take 400 or 800. Padding at the end
    // of a longer row isn't copied, and a shorter row limits the copy.
    const size_t rowLength = size_t(W) * (format == kFormatBgra8 ? 4 : 8);
    for (int32_t y = 0; y < H; ++y)
        IR_CopyMemory(pixels + size_t(y) * size_t(rowBytes), reply.view() + kFramePixels + size_t(y) * size_t(rowBytes),
                      std::min<size_t>(rowLength, size_t(rowBytes)));
    void** out = At<void**>(request, 36);
    if (!out)
        return kImportResultNoSuite;
    *out = picture;
    // Set once the host's slot holds the picture; until then any return disposes of it.
    guard.handedOut = true;
    if (after)
        after(picture);
    return 0;
}

// Runs the layer dialog and stores the user's choice in the host's settings block. The host calls
// with no block first, and is told the size to allocate; the call with a block shows the dialog.
int32_t SettingsDialog(void* access, void* dialog)
{
    if (!dialog)
        return kImportResultNoSuite;
    auto* block = At<uint8_t*>(dialog, 0);
    if (!block) {
        Put<uint32_t>(dialog, 8, sizeof(PixmoorImportSettings));
        return 0;
    }
    const bool isNew = At<uint8_t>(dialog, 12) != 0;
    PixmoorImportSettings s{};
    if (isNew) {
        InitPixmoorImportSettings(s);
    } else {
        // A block the host kept: only one of this importer's is taken over.
        if (At<uint32_t>(dialog, 8) < sizeof s)
            return 37;
        std::memcpy(&s, block, sizeof s);
        if (s.count > 100)
            s.count = 100;
    }
    const char16_t* path = PathOf(access);
    if (!path)
        return kImportResultNoSuite;
    const std::u16string key = DenormalizeLongPath(path);
    PixmoorClientChannel& c = Channel();
    std::lock_guard lock(c.Lock()); // held while the dialog runs
    if (!c.WriteRequestPath(key))
        return kImportResultNoSuite;
    WriteLayerListRequest(c, 25);
    c.SendPixmoorServerRequest();
    // Must outlive the dialog, because the layer entries point straight at the thumbnails in this
    // mapping.
    MappedReply reply(c, kThumbListReply);
    if (!reply.ok())
        return kImportResultNoSuite;
    if (reply.status() != 0)
        return ResultOf(reply.status(), 0);
    const uint32_t n = ListCount(reply);
    if (n == 0)
        return 0;
    HBBasicSuite* basic = gBasic.load();
    const void* raw = nullptr;
    if (!basic || basic->AcquireSuite(kPrivateDialogSuiteName, kPrivateDialogSuiteVersion, &raw) != 0 || !raw)
        return kImportResultNoSuite;
    struct SuiteRelease {
        HBBasicSuite* basic;
        ~SuiteRelease() { basic->ReleaseSuite(kPrivateDialogSuiteName, kPrivateDialogSuiteVersion); }
    } release{basic};
    auto* suite = static_cast<const PrivateDialogSuite1*>(raw);
    auto* exchange = new (std::nothrow) ImporterPixmoorPrefsDialogDataExchange;
    // The exception ends in xImportEntry, which turns it into the no-suite result.
    if (!exchange)
        throw QDR::NullInterfaceException();
    exchange->AddRef();
    // Declared after the suite guard and the reply, so the exchange object is released first,
    // while the suite and the thumbnail memory are still there.
    struct ExchangeRelease {
        ImporterPixmoorPrefsDialogDataExchange* p;
        ~ExchangeRelease() { p->Release(); }
    } exchangeRelease{exchange};

    std::vector<PixmoorLayerEntry> entries;
    std::vector<uint32_t> selection;
    for (uint32_t i = 0; i < n; ++i) {
        PixmoorLayerEntry e;
        // Names lie 512 bytes apart, 256 units of 2 bytes each.
        e.name = ReplyText(reply, kListNames + 512 * i, kListNameUnits);
        e.visible = reply.u32(kListVisible + 4 * i) != 0;
        e.thumbnailWidth = reply.u32(kListThumbWidths + 4 * i);
        e.thumbnailHeight = reply.u32(kListThumbHeights + 4 * i);
        // A thumbnail larger than its box counts as none.
        if (e.thumbnailWidth > 25 || e.thumbnailHeight > 25)
            e.thumbnailWidth = e.thumbnailHeight = 0;
        // Thumbnails lie in slots of 2,500 bytes whatever their real size: the one at index 2
        // starts at 53,612 + 5,000 = 58,612.
        e.thumbnailPixels = reply.view() + kListThumbnails + uint64_t(kThumbBytes) * i;
        // For new settings, or ones that hold a selection, the visible layers are preselected.
        // Settings without a selection open with nothing selected.
        if ((s.count > 0 || isNew) && e.visible)
            selection.push_back(i);
        entries.push_back(std::move(e));
    }
    exchange->SetSelectedLayers(selection);
    exchange->SetLayers(entries);
    exchange->SetFileName(QDR::PathUtils::GetFilePart(key));
    exchange->SetDimensionsChoice(s.layerSize != 0);
    exchange->SetLayerOption(4);
    // The modes are 0 for everything merged, 1 for the selected layers merged, 2 for a single
    // layer, and 3 for separate layers. New settings begin at 0 unless their defaults ask for
    // separate layers.
    uint32_t mode = 0;
    if (s.separateLayers)
        mode = 3;
    else if (s.count > 0 && !isNew)
        mode = s.merged ? 1 : 2;
    exchange->SetImportAs(mode);
    exchange->SetCancelled(false);
    suite->RunDialog(kDialogIdentifier, exchange);
    // The host's block hasn't been written yet, so cancelling keeps the earlier settings.
    if (exchange->GetCancelled())
        return kImportResultStreamFailed; // 300: cancelled
    const std::vector<uint32_t> chosen = exchange->GetSelectedLayers();
    s.count = uint32_t(std::min<size_t>(chosen.size(), 100));
    // Counts only for a mode the switch doesn't know, since the four known modes set it
    // themselves.
    s.merged = chosen.empty() ? 1 : 0;
    s.layerSize = exchange->GetDimensionsChoice() ? 1 : 0;
    switch (exchange->GetImportAs()) {
    case 0:
        s.merged = 1;
        // Everything merged needs no ids, so the count is cleared and the loop below stores none.
        s.count = 0;
        s.separateLayers = 0;
        break;
    case 1:
        s.merged = 1;
        s.separateLayers = 0;
        break;
    case 2:
        s.merged = 0;
        s.separateLayers = 0;
        break;
    case 3:
        s.merged = 0;
        s.separateLayers = 1;
        break;
    default: break;
    }
    for (uint32_t k = 0; k < s.count; ++k) {
        // Turns the order round as FileInfo does: choices 0, 2, 4 become the ids of layers 4, 2,
        // 0. With more than 100 choices the first 100 are kept.
        const uint32_t idx = chosen[s.count - 1 - k];
        // An index the dialog returned beyond the list gives id 0 instead of a read outside the id
        // array. Opacity and blend mode are taken over only for separate layers.
        s.ids[k] = idx < n ? reply.u32(kListIds + 4 * idx) : 0;
        if (s.separateLayers && idx < n) {
            s.opacity[k] = reply.u32(kListOpacity + 4 * idx);
            s.blendMode[k] = reply.u32(kListBlendMode + 4 * idx);
        }
    }
    std::memcpy(block, &s, sizeof s);
    return 0;
}

// Where a layered image the server refused is damaged: in its header (the
// file header, the colour mode data and the image resources, each held to
// the file's bytes), or in its picture when the file ends before the
// picture's data. Told to the host with the refusal.
int32_t NoteRefusal(const char16_t* path, int32_t result, importStdParms* std)
{
    if (result == kImportResultSuccess || result == kImportResultMonoStream || result == kImportResultLastMonoStream ||
        result == kImportResultMemory || !path)
        return result;
    QDR::File file;
    uint64_t size = 0;
    if (file.Create(path, QDR::File::kAccessRead, QDR::File::kShareRead, QDR::File::kOpenExisting) < 0 ||
        file.SizeOnDisk(size) < 0)
        return result;
    // Succeeds only when all n bytes were read, so a file that ends early counts as unreadable at
    // that place.
    auto readAt = [&](uint64_t at, uint8_t* out, uint32_t n) {
        uint32_t got = 0;
        return file.SetFilePointer(int64_t(at)) >= 0 && file.Read(out, n, &got) >= 0 && got == n;
    };
    uint8_t head[26];
    // Without the signature the file isn't a PSD, so the result goes back with no damage noted.
    if (!readAt(0, head, 4) || std::memcmp(head, "8BPS", 4) != 0)
        return result;
    bool header = !readAt(0, head, 26);
    // The colour mode data and the image resources: a length, then as many bytes.
    uint64_t at = 26;
    // Lengths are big-endian and each section adds its own 4 bytes. With no colour mode data and
    // 1,000 bytes of resources, the position goes from 26 to 30 and then to 1034. Ending past the
    // file's size marks the header as damaged.
    for (int section = 0; section < 2 && !header; ++section) {
        uint8_t length[4];
        if (!readAt(at, length, 4)) {
            header = true;
            break;
        }
        at += 4 + (uint64_t(length[0]) << 24 | uint64_t(length[1]) << 16 | uint64_t(length[2]) << 8 | length[3]);
        header = at > size;
    }
    if (header) {
        importers::NoteDamage(kImportDamageHeader);
        return importers::ForwardFailure(std, result);
    }
    // The layers, then the merged picture: a file that ends before the
    // picture's data is cut there; past that nothing is known.
    uint8_t length[4];
    // Continuing from 1034, a layer section of 5,000 bytes needs 1034 + 4 + 5000 + 2 = 6040 bytes
    // in the file. The last 2 are the compression code that opens the merged picture. The length
    // is used only if it could be read.
    if (!readAt(at, length, 4) ||
        at + 4 + (uint64_t(length[0]) << 24 | uint64_t(length[1]) << 16 | uint64_t(length[2]) << 8 | length[3]) + 2 >
            size)
        importers::NoteDamage(kImportDamagePicture, 1);
    return importers::ForwardFailure(std, result);
}

int32_t Entry(int32_t selector, importStdParms* std, void* p1, void* p2)
{
    // Saved before the switch, so that the functions called below already find the current suites.
    if (std && std->suites)
        gSuites.store(std->suites);
    if (HBBasicSuite* basic = importers::GetBasicSuite(std))
        gBasic.store(basic);
    switch (selector) {
    case kImportSelStartup: return Startup(std, p1);
    case kImportSelShutdown:
        Channel().StopPixmoorServer();
        ForgetReservation();
        importers::ReleaseModuleObject();
        return 0;
    case kImportSelCloseFile: CloseOnServer(p1); return 0;
    // Closes the document if that hasn't happened yet, then deletes the record FileInfo made. A
    // null record is fine, as deleting null does nothing.
    case kImportSelDispose:
        CloseOnServer(p1);
        delete static_cast<PixmoorFileRecord*>(p2);
        return 0;
    case kImportSelGetFormat: {
        if (intptr_t(p1) != 0)
            return kImportResultBadIndex;
        auto* rec = static_cast<ImportFormatRecord*>(p2);
        if (!rec)
            return kImportResultNoSuite;
        importers::FillFormatRecord(rec, kFourCC, 0xE010, "$$$/Framewell/Importers/PixmoorProxyIn/Name=Pixmoor",
                                    "$$$/Framewell/Importers/PixmoorProxyIn/ShortName=Pixmoor");
        return 0;
    }
    case kImportSelGetPixelFormat: return PixelFormat(intptr_t(p1), p2);
    case kImportSelConstant36: return kImportResultConstant36;
    // The path comes from the first parameter here but from the second for the open call, whose
    // first parameter is the handle slot.
    case kImportSelGetFileInfo: return NoteRefusal(PathOf(p1), FileInfo(p1, p2), std);
    case kImportSelSettingsDialog: return SettingsDialog(p1, p2);
    case kImportSelOpenFile: return NoteRefusal(PathOf(p2), OpenFile(p1, p2), std);
    case kImportSelGetFrameSize: return FrameSize(p1);
    case kImportSelGetFrame: return Frame(std, p1, p2);
    default: return kImportResultUnsupported;
    }
}

} // namespace

} // namespace pixmoor

// The entry point the host looks up by name, hence the C linkage and default visibility. It
// catches whatever the functions above let through, because an exception mustn't cross into the
// host.
extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, importStdParms* stdParms,
                                                                       void* param1, void* param2)
{
    try {
        return pixmoor::Entry(selector, stdParms, param1, param2);
    } catch (...) {
        return kImportResultNoSuite; // 5
    }
}
