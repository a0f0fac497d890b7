// The service suites: time, memory manager, strings, asynchronous file
// reads, threaded work, the media accelerator registry, the importer file
// manager, the importer's failure detail and the legacy rate conversions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <utility>

#include "BE/Backend.h"
#include "BE/Project.h"
#include "HoneybellSupport/SDKString.h"
#include "IngestHost/HostSuites.h"
#include "QDR/PathUtils.h"
#include "SuiteGuard.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Guid.h"
#include "qelcore/Threads.h"
#include "qelmediatypes/FrameRate.h"
#include "zq/MediaAcceleratorDatabase.h"

namespace IngestHost {

namespace {

using zereviz::UTF16String;
namespace mt = qelmediatypes;

// ---- Time Suite ----

HostSuiteErr GetTicksPerSecond(int64_t* out)
{
    if (!out)
        return kHostSuiteErrBadParameter;
    *out = mt::kTicksPerSecond;
    return kHostSuiteNoError;
}

HostSuiteErr GetTicksPerFrame(int32_t code, int64_t* out)
{
    // Stands in the order of the rate codes with code - 1 as the index, so code 3 picks PAL. A new
    // rate needs the same place here and among the codes, and the range check below must follow.
    static const mt::FrameRate kRates[] = {
        mt::kFrameRate_23976,   mt::kFrameRate_Film24,      mt::kFrameRate_VideoPAL,     mt::kFrameRate_VideoNTSC,
        mt::kFrameRate_Video30, mt::kFrameRate_VideoPAL_HD, mt::kFrameRate_VideoNTSC_HD, mt::kFrameRate_Video60};
    if (!out || code < kCwlRate_23976 || code > kCwlRate_60)
        return kHostSuiteErrBadParameter;
    *out = kRates[code - 1].GetTicksPerFrame();
    return kHostSuiteNoError;
}

const CwlTimeSuite1 sTimeSuite = {&GetTicksPerSecond, &GetTicksPerFrame};

// ---- Memory Manager Suite ----

std::mutex sReserveLock;
// Bytes per plug-in as last told. These figures are separate from sRegistrations and do not count
// towards the budget.
std::map<int32_t, uint32_t> sReserved;

// Replaces the plug-in's figure rather than adding to it: 100 followed by 50 leaves 50, and 0
// removes the entry.
HostSuiteErr ReserveMemory(int32_t pluginID, uint32_t bytes)
{
    return Guard([&] {
        std::lock_guard<std::mutex> g(sReserveLock);
        if (bytes == 0)
            sReserved.erase(pluginID);
        else
            sReserved[pluginID] = bytes;
        return kHostSuiteNoError;
    });
}

// Registrations with a purge callback; their callbacks run when the
// reserved total passes the budget, or when asked.
struct PurgeRegistration {
    uint64_t bytes = 0;
    CwlMemoryPurgeProc purge = nullptr;
    void* data = nullptr;
};
std::map<uint32_t, PurgeRegistration> sRegistrations;
// Starts at 1 because 0 has a meaning of its own: a new registration in ReserveWithPurge, and
// nobody left out in RunPurges.
uint32_t sNextRegistration = 1;
// 4 GiB by default. The cast comes before the shift because the value does not fit 32 bits.
uint64_t sReserveBudget = uint64_t(4) << 30;

// Calls every callback but `except`'s, outside the lock (a callback may
// reserve again).
void RunPurges(uint32_t except)
{
    // Copied under the lock so the callbacks can run without it, even if the map changes under
    // way.
    std::vector<std::pair<uint32_t, PurgeRegistration>> targets;
    {
        std::lock_guard<std::mutex> g(sReserveLock);
        for (const auto& [id, r] : sRegistrations)
            if (id != except && r.purge)
                targets.emplace_back(id, r);
    }
    for (const auto& [id, r] : targets) {
        // The callback returns the bytes it still holds.
        const uint64_t left = r.purge(r.data);
        std::lock_guard<std::mutex> g(sReserveLock);
        // Looked up again, since the registration may have been removed while its callback ran.
        // The smaller figure wins, so a purge never raises one: with 300 recorded, an answer of
        // 100 gives 100 and an answer of 500 leaves 300.
        auto it = sRegistrations.find(id);
        if (it != sRegistrations.end())
            it->second.bytes = std::min(it->second.bytes, left);
    }
}

HostSuiteErr ReservedSlot() { return kHostSuiteErrBadParameter; }

// Sets the registration's figure and callback; a known ID is replaced, not added to. Passing the
// budget does not refuse the reservation, it only asks the others to free memory. With the default
// budget, A holding 3 GiB and B asking for 2 makes 5, so A's callback runs and B's does not.
HostSuiteErr ReserveWithPurge(uint64_t bytes, CwlMemoryPurgeProc purge, void* purgeData, uint32_t* ioRegistrationID)
{
    return Guard([&] {
        if (!ioRegistrationID)
            return kHostSuiteErrBadParameter;
        uint64_t total = 0;
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> g(sReserveLock);
            id = *ioRegistrationID;
            // Zero or an ID no longer registered gets a fresh one, written back for the caller to
            // use from then on.
            if (id == 0 || !sRegistrations.count(id)) {
                id = sNextRegistration++;
                *ioRegistrationID = id;
            }
            sRegistrations[id] = {bytes, purge, purgeData};
            // Summed under the same lock as the change, so the total includes the new figure.
            for (const auto& [k, r] : sRegistrations)
                total += r.bytes;
        }
        // Has to come after the lock is released: RunPurges takes the same mutex, which is not
        // recursive.
        if (total > sReserveBudget)
            RunPurges(id);
        return kHostSuiteNoError;
    });
}

// Sets the figure to zero but keeps the ID and callback, so the caller can reserve again under the
// same ID. UnregisterReservation is what removes it.
HostSuiteErr ReleaseReservation(uint32_t registrationID)
{
    return Guard([&] {
        std::lock_guard<std::mutex> g(sReserveLock);
        auto it = sRegistrations.find(registrationID);
        if (it == sRegistrations.end())
            return kHostSuiteErrBadParameter;
        it->second.bytes = 0;
        return kHostSuiteNoError;
    });
}

HostSuiteErr UnregisterReservation(uint32_t registrationID)
{
    return Guard([&] {
        std::lock_guard<std::mutex> g(sReserveLock);
        return sRegistrations.erase(registrationID) ? kHostSuiteNoError : kHostSuiteErrBadParameter;
    });
}

const CwlMemoryManagerSuite3 sMemorySuite = {&ReserveMemory, &ReservedSlot, &ReserveWithPurge, &ReleaseReservation,
                                             &UnregisterReservation};

// ---- String Suite ----

HostSuiteErr DisposeString(CwlSDKString* s)
{
    return Guard([&] {
        if (!s)
            return kHostSuiteErrBadParameter;
        // A string that Deallocate does not accept is reported as not found, apart from the bad
        // parameter of a null pointer.
        return Zq::SDKString::Deallocate(*s) ? kHostSuiteNoError : kHostSuiteErrNotFound;
    });
}

HostSuiteErr Unsupported() { return kHostSuiteErrUnsupported; }

HostSuiteErr AllocateFromUTF16(const char16_t* text, CwlSDKString* out)
{
    return Guard([&] {
        if (!text || !out)
            return kHostSuiteErrBadParameter;
        *out = Zq::SDKString::Allocate(UTF16String(text));
        return kHostSuiteNoError;
    });
}

const FwlStringSuite1 sStringSuite = {&DisposeString, &Unsupported, &Unsupported, &AllocateFromUTF16};

// ---- Async File Reader Suite ----

struct Reader {
    // Owned by the Reader and closed when its last reference goes, which may be a queued read's
    // rather than the map's.
    int fd = -1;
    std::mutex lock;
    std::condition_variable idle;
    // Reads counted in but not yet finished, callback included. Guarded by lock; idle is signalled
    // when it drops to zero.
    int pending = 0;
    ~Reader()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::mutex sReadersLock;
std::map<int64_t, std::shared_ptr<Reader>> sReaders;
// Counts up and is never set back, so an old ID does not come to mean another file.
int64_t sNextReader = 1;

zereviz::threads::AsyncThreadedExecutorPtr ReadExecutor()
{
    // Made at the first read and shared by all readers.
    static zereviz::threads::AsyncThreadedExecutorPtr sExecutor = zereviz::threads::CreateIOBoundExecutor();
    return sExecutor;
}

HostSuiteErr OpenReader(const CwlSDKString* path, int32_t, int64_t* out)
{
    return Guard([&] {
        UTF16String text;
        if (!path || !out || !Zq::SDKString::Find(*path, text) || text.empty())
            return kHostSuiteErrBadParameter;
        auto r = std::make_shared<Reader>();
        r->fd = ::open(zereviz::utility::UTF16to8(text).c_str(), O_RDONLY | O_CLOEXEC);
        if (r->fd < 0)
            return kHostSuiteErrIO;
        struct stat st {};
        // Only regular files are taken. On this early return the Reader's destructor closes the
        // descriptor.
        if (::fstat(r->fd, &st) != 0 || !S_ISREG(st.st_mode))
            return kHostSuiteErrIO;
        std::lock_guard<std::mutex> g(sReadersLock);
        *out = sNextReader++;
        sReaders.emplace(*out, std::move(r));
        return kHostSuiteNoError;
    });
}

// Takes the ID out of the map, then waits until the pending reads have finished. A read callback
// must not close its own reader: its read counts as pending until the callback returns, so the
// wait would never end.
HostSuiteErr CloseReader(int64_t id)
{
    return Guard([&] {
        std::shared_ptr<Reader> r;
        {
            std::lock_guard<std::mutex> g(sReadersLock);
            auto it = sReaders.find(id);
            if (it == sReaders.end())
                return kHostSuiteErrBadParameter;
            r = it->second;
            sReaders.erase(it);
        }
        // The callbacks of queued reads still get their buffers filled.
        std::unique_lock<std::mutex> l(r->lock);
        r->idle.wait(l, [&] { return r->pending == 0; });
        return kHostSuiteNoError;
    });
}

// Counts calls to Read, including those refused for bad parameters.
std::atomic<uint64_t> sAsyncReadCount{0};

// Returns once the read is queued; the outcome comes through the callback on an executor thread.
// The buffer must stay valid until then. When this returns an error, no callback follows.
HostSuiteErr Read(int64_t id, int64_t position, uint32_t bytes, void* buffer, FwlAsyncReadCallback callback,
                  void* context)
{
    sAsyncReadCount.fetch_add(1);
    return Guard([&] {
        if (!buffer || !callback || position < 0)
            return kHostSuiteErrBadParameter;
        std::shared_ptr<Reader> r;
        {
            std::lock_guard<std::mutex> g(sReadersLock);
            auto it = sReaders.find(id);
            if (it == sReaders.end())
                return kHostSuiteErrBadParameter;
            r = it->second;
        }
        {
            // Counted before queuing, so the job can't take the count below zero and CloseReader
            // knows about it.
            std::lock_guard<std::mutex> l(r->lock);
            ++r->pending;
        }
        // Holds its own reference to the Reader, which keeps the descriptor open after the ID has
        // left the map.
        auto job = [r, id, position, bytes, buffer, callback, context] {
            uint32_t done = 0;
            int32_t result = kHostSuiteNoError;
            // pread may deliver less than asked, so it repeats until the buffer is full or the
            // file ends. Asking for 100 bytes at 950 in a file of 1000 gives 50, then 0: the
            // callback gets done = 50 and no error. The position is passed with each call, so
            // reads on one descriptor do not disturb each other.
            while (done < bytes) {
                const ssize_t n = ::pread(r->fd, static_cast<char*>(buffer) + done, bytes - done, position + done);
                if (n < 0) {
                    result = kHostSuiteErrIO;
                    break;
                }
                if (n == 0)
                    break;
                done += uint32_t(n);
            }
            // An exception from the callback stops here; otherwise the count below would not be
            // lowered and CloseReader would wait forever.
            try {
                callback(id, result, position, buffer, done, bytes, context);
            } catch (...) {
            }
            // Lowered only after the callback has returned, so a finished wait means the buffer
            // and context are no longer in use by this read.
            std::lock_guard<std::mutex> l(r->lock);
            if (--r->pending == 0)
                r->idle.notify_all();
        };
        // The job will not run, so its count is taken back here.
        if (!ReadExecutor()->CallAsync(job)) {
            std::lock_guard<std::mutex> l(r->lock);
            if (--r->pending == 0)
                r->idle.notify_all();
            return kHostSuiteErrIO;
        }
        return kHostSuiteNoError;
    });
}

const FwlAsyncFileReaderSuite1 sReaderSuite = {&OpenReader, &CloseReader, &Read};

// ---- Threaded Work Suite ----

struct Work {
    CwlThreadedWorkCallback callback = nullptr;
    void* data = nullptr;
    // Cleared by UnregisterWork and read at the start of each queued run.
    std::atomic<bool> live{true};
};

std::mutex sWorkLock;
// Shared with the queued runs, which may still look at their Work after its entry is erased.
std::map<int32_t, std::shared_ptr<Work>> sWork;
int32_t sNextWork = 1;

zereviz::threads::AsyncThreadedExecutorPtr WorkExecutor()
{
    static zereviz::threads::AsyncThreadedExecutorPtr sExecutor = zereviz::threads::CreateCPUBoundExecutor();
    return sExecutor;
}

// Only records the callback; nothing runs before QueueWork is called with the ID given here.
HostSuiteErr RegisterWork(CwlThreadedWorkCallback callback, void* data, int32_t* out)
{
    return Guard([&] {
        if (!callback || !out)
            return kHostSuiteErrBadParameter;
        auto w = std::make_shared<Work>();
        w->callback = callback;
        w->data = data;
        std::lock_guard<std::mutex> g(sWorkLock);
        *out = sNextWork++;
        sWork.emplace(*out, std::move(w));
        return kHostSuiteNoError;
    });
}

// Each call asks for one run, and the registration stays for further calls.
HostSuiteErr QueueWork(int32_t registration)
{
    return Guard([&] {
        std::shared_ptr<Work> w;
        {
            std::lock_guard<std::mutex> g(sWorkLock);
            auto it = sWork.find(registration);
            if (it == sWork.end())
                return kHostSuiteErrBadParameter;
            w = it->second;
        }
        const bool queued = WorkExecutor()->CallAsync([w] {
            if (!w->live.load())
                return;
            try {
                w->callback(w->data);
            } catch (...) {
            }
        });
        return queued ? kHostSuiteNoError : kHostSuiteErrMemory;
    });
}

// Runs not yet started are dropped. It does not wait for a running one:
// the work's owner typically unregisters from inside its own last run.
HostSuiteErr UnregisterWork(int32_t registration)
{
    return Guard([&] {
        std::lock_guard<std::mutex> g(sWorkLock);
        auto it = sWork.find(registration);
        if (it == sWork.end())
            return kHostSuiteErrBadParameter;
        // The flag stops runs already queued, the erase stops later QueueWork calls; both are
        // needed.
        it->second->live = false;
        sWork.erase(it);
        return kHostSuiteNoError;
    });
}

const CwlThreadedWorkSuite2 sWorkSuite = {&Unsupported, &QueueWork, &UnregisterWork, &RegisterWork};

// ---- Media Accelerator Suite ----
//
// Accelerator files go to the Backend's media-cache folder and are recorded
// in the media accelerator database there, so a later run finds them and a
// cleaning of the media cache removes them with the rest.

std::mutex sAccelLock; // one read-modify-write of an entry file at a time
// While set, all four accelerator functions answer kHostSuiteErrIO before they look at their
// parameters.
std::atomic<bool> sAccelFails{false};

// Copies text with its NUL into a buffer of `chars` units; false when it does not fit.
bool CopyOut(const UTF16String& text, uint32_t chars, char16_t* out)
{
    // The added unit is the NUL: a text of 9 units needs a buffer of 10. Nothing is written when
    // it does not fit.
    if (!out || text.size() + 1 > chars)
        return false;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return true;
}

// The folder, made when missing; empty without a running Backend.
UTF16String AcceleratorFolder()
{
    QDR::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    QDR::InterfaceRef<BE::IMediaCacheSettings> settings = backend ? backend->GetMediaCacheSettings() : nullptr;
    if (!settings)
        return {};
    const zereviz::filesupport::Dir dir(settings->GetMediaCacheFolder());
    // The outcome of Create is judged by Exists on the next line, so a folder that was already
    // there is fine too.
    dir.Create();
    return dir.Exists() ? dir.FullPath() : UTF16String();
}

// A name-based GUID text (36 characters) of any text.
std::string NameGuidText(std::string_view seed)
{
    // Runs two 64-bit hashes over the bytes, fixed from the start values on, so a text gives the
    // same GUID in every run. Changing a constant would leave accelerators recorded under
    // name-based GUIDs unfindable. This is for naming, not for security.
    uint64_t h1 = 1469598103934665603ULL, h2 = 0x9E3779B97F4A7C15ULL;
    for (unsigned char c : seed) {
        h1 = (h1 ^ c) * 1099511628211ULL;
        h2 = (h2 + c) * 0xC2B2AE3D27D4EB4FULL;
        h2 ^= h2 >> 29;
    }
    char id[40];
    // The third group always starts with 5 and the fourth with 8, 9, A or B, the version and
    // variant marks of a name-based GUID. 32 digits and 4 dashes make 36 characters, and the
    // buffer has room for the NUL.
    std::snprintf(id, sizeof id, "%08X-%04X-%04X-%04X-%012llX", unsigned(h1 >> 32), unsigned(h1 >> 16) & 0xFFFF,
                  (unsigned(h1) & 0x0FFF) | 0x5000, (unsigned(h2 >> 48) & 0x3FFF) | 0x8000,
                  static_cast<unsigned long long>(h2 & 0xFFFFFFFFFFFFULL));
    return std::string(id, 36);
}

// The database keys documents and content states by GUID; callers pass GUID
// texts, and any other text is given a name-based GUID of its own.
zereviz::utility::Guid GuidOfText(std::string_view text)
{
    if (auto guid = zereviz::utility::Guid::Parse(text))
        return *guid;
    // Dereferenced without a test: this relies on Guid::Parse taking the form NameGuidText prints.
    return *zereviz::utility::Guid::Parse(std::string_view(NameGuidText(text)));
}

// One stream per document; the item key is the extension, case folded.
constexpr char16_t kAcceleratorStream[] = u"0";

// The media path must be given but does not affect the answer: all media share one folder.
HostSuiteErr GetAcceleratorFolder(const char16_t* mediaPath, uint32_t chars, char16_t* out)
{
    if (sAccelFails)
        return kHostSuiteErrIO;
    return Guard([&] {
        if (!mediaPath || !out || chars == 0)
            return kHostSuiteErrBadParameter;
        const UTF16String folder = AcceleratorFolder();
        if (folder.empty())
            return kHostSuiteErrIO;
        return CopyOut(folder, chars, out) ? kHostSuiteNoError : kHostSuiteErrBufferTooSmall;
    });
}

// The identifier is a name-based GUID of the path, its size and its time
// of change, so a changed file gets a new one.
HostSuiteErr GetMediaIdentifier(const char16_t* mediaPath, int32_t, char* outID, char* outStamp)
{
    if (sAccelFails)
        return kHostSuiteErrIO;
    return Guard([&] {
        if (!mediaPath || !outID)
            return kHostSuiteErrBadParameter;
        struct stat st {};
        const std::string path = zereviz::utility::UTF16to8(mediaPath);
        if (::stat(path.c_str(), &st) != 0)
            return kHostSuiteErrNotFound;
        // Size, seconds and nanoseconds as plain numbers: 1000 bytes changed at 1700000000 s and 5
        // ns give "1000-1700000000.5". The nanoseconds are not padded, so it is a text to compare,
        // not a decimal time.
        const std::string stamp = std::to_string(int64_t(st.st_size)) + "-" +
                                  std::to_string(int64_t(st.st_mtim.tv_sec)) + "." +
                                  std::to_string(int64_t(st.st_mtim.tv_nsec));
        const std::string id = NameGuidText(path + "\n" + stamp);
        // 36 characters and the NUL.
        std::memcpy(outID, id.c_str(), 37);
        if (outStamp) {
            // Cut to 39 characters plus the NUL for the caller; the identifier above was made from
            // the whole stamp.
            const size_t n = std::min<size_t>(stamp.size(), 39);
            std::memcpy(outStamp, stamp.data(), n);
            outStamp[n] = '\0';
        }
        return kHostSuiteNoError;
    });
}

// Records where an accelerator file is; whether that file exists is not checked here but in
// FindAccelerator. The extension is case folded in both, so "ABC" registered is found as "abc".
HostSuiteErr RegisterAccelerator(const char* id, const char* key, const char16_t* filePath, const char16_t* ext,
                                 const char16_t* mediaPath)
{
    if (sAccelFails)
        return kHostSuiteErrIO;
    return Guard([&] {
        if (!id || !key || !filePath || !ext || !*id || !*filePath)
            return kHostSuiteErrBadParameter;
        if (AcceleratorFolder().empty())
            return kHostSuiteErrIO;
        // Keeps another thread's Add or Find from coming between the reading and writing of an
        // entry.
        std::lock_guard<std::mutex> g(sAccelLock);
        QDR::InterfaceRef<Zq::MediaAcceleratorDatabase> db(new Zq::MediaAcceleratorDatabase());
        const int32_t r = db->Add(GuidOfText(id), GuidOfText(key), mediaPath ? mediaPath : u"", kAcceleratorStream,
                                  zereviz::utility::FoldCase(ext), filePath, false);
        return r < 0 ? kHostSuiteErrIO : kHostSuiteNoError;
    });
}

// Finds an entry only with the same identifier, key and extension it was registered with. A buffer
// too small has its own error, so the caller can tell it from a missing entry and come back with a
// larger one.
HostSuiteErr FindAccelerator(uint32_t chars, char16_t* out, const char* id, const char* key, const char16_t* ext)
{
    if (sAccelFails)
        return kHostSuiteErrIO;
    return Guard([&] {
        if (!out || !id || !key || !ext)
            return kHostSuiteErrBadParameter;
        // Without a folder there is nothing to find, so this is not found rather than the I/O
        // error that RegisterAccelerator gives.
        if (AcceleratorFolder().empty())
            return kHostSuiteErrNotFound;
        UTF16String path;
        {
            std::lock_guard<std::mutex> g(sAccelLock);
            QDR::InterfaceRef<Zq::MediaAcceleratorDatabase> db(new Zq::MediaAcceleratorDatabase());
            if (db->Find(GuidOfText(id), GuidOfText(key), kAcceleratorStream, zereviz::utility::FoldCase(ext), path) <
                0)
                return kHostSuiteErrNotFound;
        }
        // A file that went away is not offered; the entry forgets it when
        // it is next read.
        struct stat st {};
        if (::stat(zereviz::utility::UTF16to8(path).c_str(), &st) != 0)
            return kHostSuiteErrNotFound;
        return CopyOut(path, chars, out) ? kHostSuiteNoError : kHostSuiteErrBufferTooSmall;
    });
}

const CwlMediaAcceleratorSuite3 sAccelSuite = {&GetAcceleratorFolder, &GetMediaIdentifier, &RegisterAccelerator,
                                               &FindAccelerator};

// ---- Importer File Manager Suite ----

std::mutex sOpenFilesLock;
std::map<std::pair<int32_t, int32_t>, int32_t> sOpenFiles;

// The importer reports its current count, which replaces the last one. Zero is stored like any
// other number.
HostSuiteErr SetOpenFileCount(int32_t fileKey, int32_t stream, int32_t count)
{
    return Guard([&] {
        if (count < 0)
            return kHostSuiteErrBadParameter;
        std::lock_guard<std::mutex> g(sOpenFilesLock);
        sOpenFiles[{fileKey, stream}] = count;
        return kHostSuiteNoError;
    });
}

const ImporterFileManagerSuite2 sFileManagerSuite = {&SetOpenFileCount};

// ---- Importer Failure Suite ----

// An importer answers on the thread that called it: what it tells about a
// refusal waits there until the host takes it with the result.
thread_local ImportFailureDetail sPendingFailure;

HostSuiteErr SetDamaged(int32_t place, int64_t number)
{
    return Guard([&] {
        // The order of the place constants matters: from kImportDamageFrame up a number counted
        // from 1 is required, below it the number is ignored and stored as 0.
        if (place < kImportDamageHeader || place > kImportDamageSample || (place >= kImportDamageFrame && number < 1))
            return kHostSuiteErrBadParameter;
        // Starts from an empty detail, so texts from an earlier SetNotTaken do not mix with this
        // one. The last call before the host takes the detail wins.
        sPendingFailure = {};
        sPendingFailure.place = place;
        sPendingFailure.number = place >= kImportDamageFrame ? number : 0;
        return kHostSuiteNoError;
    });
}

// The first text is required and must not be empty; the second may be null and is then kept as an
// empty text.
HostSuiteErr SetNotTaken(const char16_t* what, const char16_t* taken)
{
    return Guard([&] {
        if (!what || !*what)
            return kHostSuiteErrBadParameter;
        // Bounded: a text for one line of a message.
        constexpr size_t kMost = 400;
        sPendingFailure = {};
        sPendingFailure.what = UTF16String(what).substr(0, kMost);
        sPendingFailure.taken = taken ? UTF16String(taken).substr(0, kMost) : UTF16String();
        return kHostSuiteNoError;
    });
}

const ImporterFailureSuite1 sFailureSuite = {&SetDamaged, &SetNotTaken};

// ---- Legacy Suite ----

HostSuiteErr RateToTicksPerFrame(uint32_t num, uint32_t den, int64_t* out)
{
    // A frame lasts ticks * den / num. The product can pass 64 bits, hence the 128-bit type, and
    // adding half of num before dividing rounds to nearest: with 5 over 2, (5 + 1) / 2 gives 3.
    if (!out || num == 0 || den == 0)
        return kHostSuiteErrBadParameter;
    // Rounded to the nearest tick; every common rate divides exactly.
    const __int128 t = __int128(mt::kTicksPerSecond) * den;
    *out = int64_t((t + num / 2) / num);
    // A rate so high that a frame rounds to zero ticks is refused, though the zero has been
    // written by then.
    return *out > 0 ? kHostSuiteNoError : kHostSuiteErrBadParameter;
}

// rate / scale = ticks per second / ticks per frame, in lowest terms; when
// those do not fit 32 bits, the closest fraction that does.
HostSuiteErr FrameDurationToAVIRate(int64_t ticksPerFrame, uint32_t* outRate, uint32_t* outScale)
{
    // The upper limit is a frame of one hour.
    if (!outRate || !outScale || ticksPerFrame <= 0 || ticksPerFrame > mt::kTicksPerSecond * 3600)
        return kHostSuiteErrBadParameter;
    int64_t rate = mt::kTicksPerSecond, scale = ticksPerFrame;
    // For a frame of exactly 1/25 second the divisor is the frame's own tick count, which leaves
    // rate 25 and scale 1.
    const int64_t g = std::gcd(rate, scale);
    rate /= g;
    scale /= g;
    if (rate > 0xFFFFFFFFLL || scale > 0xFFFFFFFFLL) {
        // Continued fraction of rate / scale, stopped before a term leaves 32 bits.
        int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0, n = rate, d = scale;
        // Each round takes one whole quotient and forms the next closer fraction from the last
        // two. 415/93 has the quotients 4, 2, 6, 7 and gives 4/1, 9/2, 58/13, 415/93; with a limit
        // of 100 it would stop at 58/13.
        while (d != 0) {
            const int64_t a = n / d;
            const int64_t p2 = a * p1 + p0, q2 = a * q1 + q0;
            if (p2 > 0xFFFFFFFFLL || q2 > 0xFFFFFFFFLL)
                break;
            p0 = p1;
            q0 = q1;
            p1 = p2;
            q1 = q2;
            const int64_t r = n - a * d;
            n = d;
            d = r;
        }
        // q1 is still 0 when even the first whole quotient passes 32 bits, and p1 is 0 when the
        // ratio is too small for any step but zero. Neither makes a usable rate.
        if (q1 == 0 || p1 == 0)
            return kHostSuiteErrBadParameter;
        rate = p1;
        scale = q1;
    }
    *outRate = uint32_t(rate);
    *outScale = uint32_t(scale);
    return kHostSuiteNoError;
}

const CwlLegacySuite1 sLegacy1 = {&RateToTicksPerFrame};
const CwlLegacySuite2 sLegacy2 = {&RateToTicksPerFrame, &FrameDurationToAVIRate};

} // namespace

const CwlTimeSuite1* GetTimeSuite() { return &sTimeSuite; }
const CwlMemoryManagerSuite3* GetMemoryManagerSuite() { return &sMemorySuite; }

// Gives 0 for an unknown ID as well as for a released one; GetReservationCount still counts the
// released one.
uint64_t GetRegisteredReservation(uint32_t registrationID)
{
    std::lock_guard<std::mutex> g(sReserveLock);
    auto it = sRegistrations.find(registrationID);
    return it == sRegistrations.end() ? 0 : it->second.bytes;
}

size_t GetReservationCount()
{
    std::lock_guard<std::mutex> g(sReserveLock);
    return sRegistrations.size();
}

// Only stores the limit. It is compared at the next ReserveWithPurge, so lowering it purges
// nothing by itself.
void SetReservationBudget(uint64_t bytes)
{
    {
        std::lock_guard<std::mutex> g(sReserveLock);
        sReserveBudget = bytes;
    }
}

// No registration has ID 0, so no callback is left out.
void PurgeReservedMemory() { RunPurges(0); }
const FwlStringSuite1* GetStringSuite() { return &sStringSuite; }
const FwlAsyncFileReaderSuite1* GetAsyncFileReaderSuite() { return &sReaderSuite; }
const CwlThreadedWorkSuite2* GetThreadedWorkSuite() { return &sWorkSuite; }
const CwlMediaAcceleratorSuite3* GetMediaAcceleratorSuite() { return &sAccelSuite; }
const ImporterFileManagerSuite2* GetImporterFileManagerSuite() { return &sFileManagerSuite; }
const ImporterFailureSuite1* GetImporterFailureSuite() { return &sFailureSuite; }

// Hands over the detail and leaves an empty one, so it is taken once. It must be called on the
// thread the importer answered on, since each thread has its own.
ImportFailureDetail TakePendingImportFailure() { return std::exchange(sPendingFailure, {}); }
const CwlLegacySuite1* GetLegacySuite1() { return &sLegacy1; }
const CwlLegacySuite2* GetLegacySuite2() { return &sLegacy2; }

// Reports what ReserveMemory was told; reservations made with a purge callback are not included.
uint32_t GetReservedMemory(int32_t pluginID)
{
    std::lock_guard<std::mutex> g(sReserveLock);
    auto it = sReserved.find(pluginID);
    return it == sReserved.end() ? 0 : it->second;
}

uint64_t GetAsyncReadCount() { return sAsyncReadCount.load(); }
void SetAcceleratorSuiteFails(bool fail) { sAccelFails = fail; }

// A pair that was never reported reads as 0, the same as one reported with no open files.
int32_t GetOpenFileCount(int32_t fileKey, int32_t stream)
{
    std::lock_guard<std::mutex> g(sOpenFilesLock);
    auto it = sOpenFiles.find({fileKey, stream});
    return it == sOpenFiles.end() ? 0 : it->second;
}

} // namespace IngestHost
