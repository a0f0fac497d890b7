/*
 * Keeps the lists of plug-ins, adapters and function suites, and carries messages to the plug-ins.
 * It all hangs on one global state that Startup fills and Shutdown empties; several entry points
 * start it with defaults if need be. SendMessage acquires the plug-in, loading its module on first
 * use, fills the message, calls the entry and lets the access go. AcquireSuite starts a suite's
 * plug-in when the suite has no functions yet. Foreign plug-ins are reached by messages to their
 * adapter's plug-in.
 */
#include "Kernel/SuiteKernel.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <set>
#include <string>

#include "QDR/Module.h"
#include "qelcore/Debug.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace Frw::Kernel {
namespace {

// In front of every block while block debugging is on.
struct alignas(16) BlockHeader {
    // The text is not copied, so it must outlive the block, as the literals used in this file do.
    const char* description;
    BlockHeader* next;
    BlockHeader* previous;
    // Tells Unchain whether the block is linked into the debug chain. It is false for a block made
    // with debugging off, whose links must not be followed.
    bool chained;
    bool record;
};

// The kernel's own string pool: one stored copy per distinct text.
struct StringPool {
    // A std::set never moves its elements, so the c_str pointer handed out as an atom stays good
    // until the pool is deleted.
    std::set<std::string> texts;
};

// The order must match NameIndex below and the members of HBMessageTexts, because Startup reads
// that struct as an array of text pointers and pairs them by position.
constexpr const char* kDefaultTexts[] = {
    "HB Interface",  "Startup",       "HB Access",        "Load Notify", "HB Cache", "HB Adapters", "About",
    "Acquire Suite", "Release Suite", "Acquire Property", "Load",        "Send",     "Search",
};
constexpr int kNameCount = int(sizeof(kDefaultTexts) / sizeof(kDefaultTexts[0]));
enum NameIndex {
    kInterfaceCaller,
    kStartupSelector,
    kAccessCaller,
    kLoadSelector,
    kSecondMarkedCaller,
    kAdaptersCaller,
    kAdapterAbout,
    kAdapterAcquireSuite,
    kAdapterReleaseSuite,
    kAdapterAcquireProperty,
    kAdapterLoad,
    kAdapterSend,
    kAdapterSearch,
};

struct State {
    bool started = false;
    HBHostProcs host{};
    char hostFileSpec[kFileSpecSize]{};
    HBPluginList* plugins = nullptr;
    HBPluginList* files = nullptr;
    HBAdapterList* adapters = nullptr;
    HBSuiteList* suites = nullptr;
    void* pool = nullptr;
    // Set when the host brings no makeString; pool then points at the same object. Otherwise it
    // stays null, and deleting it in Shutdown does nothing.
    StringPool* ownPool = nullptr;
    HBBasicSuite basic{};
    HBPlugin* current = nullptr;
    bool blockDebug = false;
    // Counts the blocks made through AllocateBlock and the basic suite, not the kernel's own
    // records, so the lists made in Startup don't stop SetBlockDebug.
    int64_t outstanding = 0;
    BlockHeader* chain = nullptr;
    // Most recently acquired first: AcquirePlugin moves an access to the front when it finds it
    // again.
    HBAccess* accessHead = nullptr;
    int32_t accessCount = 0;
    Atom names[kNameCount]{};
    // This atom and the next are made from fixed texts, while those in names can be replaced by
    // Startup's caller.
    Atom hbInterface = nullptr;
    Atom about = nullptr;
    Atom nativeName = nullptr;
    HBAdapter* native = nullptr;
    int32_t loadMode = 0;
};
State gState;

// malloc(0) may answer null, which the callers would take for lack of memory, so at least one byte
// is asked for.
void* HeapAllocate(size_t size, void*) { return std::malloc(size ? size : 1); }
void HeapFree(void* block, void*) { std::free(block); }
void* HeapReallocate(void* block, size_t size, void*) { return std::realloc(block, size ? size : 1); }
void TraceReport(HBErr code, void*)
{
    zereviz::debug::Trace("FramewellUI kernel: error " + std::to_string(code) + "\n");
}
HBErr PoolString(void* pool, const char* text, Atom* out)
{
    auto* own = static_cast<StringPool*>(pool);
    if (!own || !text || !out)
        return kErrParameter;
    // insert returns the stored element whether the text is new or known, so equal texts get the
    // same pointer. The exception is turned into a code here because callers go by error codes.
    try {
        *out = own->texts.insert(text).first->c_str();
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kHBNoError;
}

// Hands the code back so that it can wrap a return value. Without a reportError the code still
// reaches the caller, just unreported.
HBErr Report(HBErr code)
{
    if (gState.host.reportError)
        gState.host.reportError(code, gState.host.hostData);
    return code;
}

// ---- blocks (the kernel's and the plug-ins') --------------------------------

// Every block carries a header, so a block made before debugging went on is
// freed the same way; only blocks made while it is on are chained.
HBErr RawAllocate(bool record, size_t size, const char* description, bool zero, void** out)
{
    *out = nullptr;
    // Records and plug-in blocks may come from different host procedures, so the same flag has to
    // be given when the block is freed.
    auto alloc = record ? gState.host.allocateRecord : gState.host.allocateBlock;
    if (!alloc)
        return Report(kErrOutOfMemory);
    // The header is aligned to 16, so its size is a multiple of 16 and the part handed to the
    // caller is as well aligned as the header itself.
    constexpr size_t extra = sizeof(BlockHeader);
    // The sum must not wrap. With a header of 32 bytes, a size of SIZE_MAX - 10 would become 21
    // and the caller would get far less than it asked for.
    if (size > SIZE_MAX - extra)
        return Report(kErrOutOfMemory);
    auto* raw = static_cast<uint8_t*>(alloc(size + extra, gState.host.hostData));
    if (!raw)
        return Report(kErrOutOfMemory);
    auto* h = reinterpret_cast<BlockHeader*>(raw);
    *h = BlockHeader{description, nullptr, nullptr, gState.blockDebug, record};
    // The new block goes in at the head, so the debug walk meets the newest first. Its previous
    // link is null, which is how Unchain knows the head.
    if (h->chained) {
        h->next = gState.chain;
        if (gState.chain)
            gState.chain->previous = h;
        gState.chain = h;
    }
    if (zero)
        std::memset(raw + extra, 0, size);
    if (!record)
        ++gState.outstanding;
    *out = raw + extra;
    return kHBNoError;
}

// Takes the block out of the doubly linked debug chain, moving the chain's head on if the block
// was first. The flag is cleared, so a second call does nothing.
void Unchain(BlockHeader* h)
{
    if (!h->chained)
        return;
    if (h->previous)
        h->previous->next = h->next;
    else
        gState.chain = h->next;
    if (h->next)
        h->next->previous = h->previous;
    h->chained = false;
}

void RawFree(bool record, void* block)
{
    // Freeing null is allowed and changes neither the chain nor the count.
    if (!block)
        return;
    auto free = record ? gState.host.freeRecord : gState.host.freeBlock;
    auto* h = static_cast<BlockHeader*>(block) - 1;
    // The links live in the header, so this has to happen before the host gets the memory back.
    Unchain(h);
    if (!record)
        --gState.outstanding;
    if (free)
        free(h, gState.host.hostData);
}

// Makes a zeroed record without running a constructor, so T must be usable when all its bytes are
// zero. Types holding containers go through RawAllocate and placement new instead, as
// AllocateSuiteList does.
template <class T>
HBErr NewRecord(const char* description, T** out)
{
    void* p = nullptr;
    HBErr e = RawAllocate(true, sizeof(T), description, true, &p);
    *out = static_cast<T*>(p);
    // No error means a record: callers fill it without testing it.
    return p || e ? e : kErrOutOfMemory;
}

void FreeRecord(void* record) { RawFree(true, record); }

// The adapter and plug-in lists share one iterator form: the list, the
// next entry and the list's stamp when the iterator was made.
template <class Iterator, class List>
HBErr NewListIterator(List* list, const char* description, Iterator** out)
{
    if (!out)
        return kErrParameter;
    if (HBErr e = NewRecord(description, out))
        return e;
    **out = Iterator{list, list->head, list->stamp};
    return kHBNoError;
}

// Steps an iterator and reports the end as no error with a null entry. The stamp guards against a
// list that has grown since: an iterator made at stamp 4 is refused with the changed code once an
// addition has made the stamp 5.
template <class Iterator, class Entry>
HBErr NextInList(Iterator* iter, Entry** out, HBErr changed)
{
    if (!iter || !out)
        return kErrParameter;
    *out = nullptr;
    if (iter->stamp != iter->list->stamp)
        return Report(changed);
    if (iter->current) {
        *out = iter->current;
        iter->current = iter->current->next;
    }
    return kHBNoError;
}

HBErr Intern(void* pool, const char* text, Atom* out)
{
    *out = nullptr;
    // A null text gives a null atom and no error, which is how SetPluginName can clear a name.
    if (!text)
        return kHBNoError;
    if (!gState.host.makeString)
        return kErrParameter;
    // Atoms are compared by pointer throughout, so a host's makeString must give one pointer for
    // equal texts in a pool. A null pool stands for the default one.
    return gState.host.makeString(pool ? pool : gState.pool, text, out);
}

// ---- PiPL walking --------------------------------------------------------

uint32_t ReadWord(const uint8_t* p)
{
    // Copied byte by byte because property data need not be aligned for a 32-bit read. The value
    // is taken in the machine's own byte order.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A text stored in property data: NUL-terminated within the data.
std::string DataText(const uint8_t* data, uint32_t length)
{
    // The length bounds the scan, so a text without a NUL is taken whole. Eight bytes holding Blur
    // and four NULs give Blur.
    size_t n = 0;
    while (n < length && data[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(data), n);
}

HBErr StartupPluginInner(HBPlugin* plugin);

// True for the callers whose messages set kMarkedMessage in SendMessage, which refuses further
// messages to that plug-in until the first returns. A null caller doesn't count, even if a name is
// null too.
bool IsMarkedCaller(Atom caller)
{
    return caller && (caller == gState.names[kInterfaceCaller] || caller == gState.names[kSecondMarkedCaller]);
}

// Passes a request about target on to the plug-in behind its adapter. There are two results: the
// return value says whether the message got there, outResult what the adapter answered, so both
// need checking. The native adapter has no plug-in and ends in kErrCannotAcquire.
HBErr SendToAdapter(HBPlugin* target, Atom selector, HBAdapterMessage* msg, HBErr* outResult)
{
    HBPlugin* adapterPlugin = target && target->adapter ? target->adapter->plugin : nullptr;
    if (!adapterPlugin)
        return kErrCannotAcquire;
    msg->target = target;
    return SendMessage(adapterPlugin, gState.names[kAdaptersCaller], selector, msg, outResult);
}

} // namespace

// ---- set-up ---------------------------------------------------------------

HBErr Startup(const HBHostProcs* host, const char* nativeAdapterName, const HBMessageTexts* texts)
{
    // Starting again drops the earlier state first, so list, plug-in and suite pointers from
    // before are dead afterwards.
    if (gState.started)
        Shutdown();
    gState = State{};
    if (host) {
        // The table is copied, so the caller's own need not outlive the call.
        gState.host = *host;
    } else {
        gState.host.allocateBlock = gState.host.allocateRecord = HeapAllocate;
        gState.host.freeBlock = gState.host.freeRecord = HeapFree;
        gState.host.reallocateBlock = gState.host.reallocateRecord = HeapReallocate;
        gState.host.reportError = TraceReport;
    }
    // Covers both a missing host and a host that leaves makeString out.
    if (!gState.host.makeString) {
        gState.ownPool = new (std::nothrow) StringPool;
        if (!gState.ownPool)
            return kErrOutOfMemory;
        gState.host.makeString = PoolString;
        gState.pool = gState.ownPool;
    }
    // Set before the remaining steps because Shutdown returns at once while this is false; a
    // failure below would then leave its lists behind.
    gState.started = true;
    const char* const* given = texts ? reinterpret_cast<const char* const*>(texts) : nullptr;
    for (int i = 0; i < kNameCount; ++i) {
        // Replacement goes text by text: a null entry in the given texts keeps the default at that
        // position.
        const char* text = given && given[i] ? given[i] : kDefaultTexts[i];
        if (HBErr e = Intern(gState.pool, text, &gState.names[i])) {
            Shutdown();
            return e;
        }
    }
    HBErr e = Intern(gState.pool, "HB Interface", &gState.hbInterface);
    if (!e)
        e = Intern(gState.pool, "About", &gState.about);
    if (!e)
        e = Intern(gState.pool, nativeAdapterName ? nativeAdapterName : "Native", &gState.nativeName);
    if (!e)
        e = GetExecutableFileSpec(gState.hostFileSpec, sizeof gState.hostFileSpec);
    if (!e)
        e = AllocatePluginList(gState.pool, &gState.plugins);
    if (!e)
        e = AllocatePluginList(gState.pool, &gState.files);
    if (!e)
        e = AllocateAdapterList(gState.pool, &gState.adapters);
    // The suite list keeps a pointer to the plug-in list, which AddSuite uses to flag that a
    // missed suite has turned up, so the plug-in list must be made first.
    if (!e)
        e = AllocateSuiteList(gState.pool, gState.plugins, &gState.suites);
    // The native adapter has no plug-in behind it. That keeps its plug-ins from counting as
    // foreign, and AddPlugin falls back on it when no adapter is named.
    if (!e)
        e = AddAdapter(gState.adapters, nullptr, gState.nativeName, 1, &gState.native);
    if (e) {
        Shutdown();
        return e;
    }
    // The basic suite is what plug-ins are handed in their message data. Its calls work on the
    // default list and pass internal version 0, which asks for the highest one present.
    gState.basic.AcquireSuite = [](const char* name, int32_t version, const void** out) -> HBErr {
        if (!name)
            return kErrParameter;
        return AcquireSuite(nullptr, name, version, 0, out);
    };
    gState.basic.ReleaseSuite = [](const char* name, int32_t version) -> HBErr {
        if (!name)
            return kErrParameter;
        return ReleaseSuite(nullptr, name, version, 0);
    };
    // Two null texts are different: a null name names nothing.
    gState.basic.IsEqual = [](const char* a, const char* b) -> int32_t {
        return a && b && std::strcmp(a, b) == 0 ? 1 : 0;
    };
    gState.basic.AllocateBlock = [](size_t size, void** out) -> HBErr {
        if (!out)
            return kErrParameter;
        return RawAllocate(false, size, "a plug-in block", false, out);
    };
    gState.basic.FreeBlock = [](void* block) -> HBErr {
        RawFree(false, block);
        return kHBNoError;
    };
    gState.basic.ReallocateBlock = [](void* block, size_t size, void** out) -> HBErr {
        if (!out)
            return kErrParameter;
        // A null block is allocated afresh here, as in the function this forwards to.
        return ReallocateBlock(block, size, "a plug-in block", out);
    };
    gState.basic.Undefined = []() -> HBErr { return kHBNoError; };
    return kHBNoError;
}

void Shutdown()
{
    if (!gState.started)
        return;
    // Accesses go first because the loop reads each one's plug-in, which FreePluginList frees
    // further down.
    while (HBAccess* a = gState.accessHead) {
        gState.accessHead = a->next;
        // With a host entry, module holds the host's own data and must not be deleted. Through an
        // adapter it was never set, and deleting null does nothing.
        if (!a->plugin->hostEntry)
            delete static_cast<QDR::ObjectPtr<QDR::Module>*>(a->module);
        FreeRecord(a);
    }
    FreeSuiteList(gState.suites);
    FreePluginList(gState.plugins);
    FreePluginList(gState.files);
    FreeAdapterList(gState.adapters);
    // The names in the lists point into this pool, so it goes after them.
    delete gState.ownPool;
    gState = State{};
}

// Lets a first call work without an explicit Startup, on the C heap, the trace report and the
// default texts. When already started it changes nothing.
HBErr EnsureStarted() { return gState.started ? kHBNoError : Startup(nullptr, nullptr, nullptr); }
bool IsStarted() { return gState.started; }

// These accessors give null before Startup and after Shutdown, except the host procedures and
// basic suite, which are addresses inside the global state.
HBPluginList* DefaultPluginList() { return gState.plugins; }
HBPluginList* DefaultFileList() { return gState.files; }
HBAdapterList* DefaultAdapterList() { return gState.adapters; }
HBSuiteList* DefaultSuiteList() { return gState.suites; }
void* DefaultStringPool() { return gState.pool; }
const HBHostProcs* HostProcs() { return &gState.host; }
HBBasicSuite* BasicSuite() { return &gState.basic; }
HBAdapter* NativeAdapter() { return gState.native; }
Atom MessageName(int index) { return index >= 0 && index < kNameCount ? gState.names[index] : nullptr; }
void SetLoadMode(int32_t mode) { gState.loadMode = mode; }

HBErr GetHostFileSpec(char* out, size_t size)
{
    // The whole array is copied, whatever the path's length, so a smaller buffer is refused even
    // if the text would fit.
    if (!out || size < kFileSpecSize)
        return kErrParameter;
    std::memcpy(out, gState.hostFileSpec, kFileSpecSize);
    return kHBNoError;
}

HBErr GetExecutableFileSpec(char* out, size_t size)
{
    if (!out || size == 0)
        return kErrParameter;
    // The length is counted in UTF-8 bytes with the closing NUL, so a path with accented letters
    // needs more room than it has characters.
    std::string path = zereviz::utility::UTF16to8(zereviz::filesupport::Dir::ExecutableFile().FullPath());
    // A cut path names another file: refuse it whole.
    if (path.size() + 1 > size || path.size() + 1 > kFileSpecSize)
        return kErrParameter;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return kHBNoError;
}

HBErr MakeString(void* pool, const char* text, Atom* out)
{
    if (!text || !out)
        return kErrParameter;
    return Intern(pool, text, out);
}

// ---- suites ---------------------------------------------------------------

HBErr AllocateSuiteList(void* pool, HBPluginList* plugins, HBSuiteList** out)
{
    if (!out)
        return kErrParameter;
    void* p = nullptr;
    if (HBErr e = RawAllocate(true, sizeof(HBSuiteList), "an HBSuiteList", true, &p))
        return e;
    // The list holds containers, which zeroed memory doesn't make valid, so it is constructed in
    // place.
    auto* list = new (p) HBSuiteList;
    list->pool = pool;
    list->plugins = plugins;
    *out = list;
    return kHBNoError;
}

HBErr FreeSuiteList(HBSuiteList* list)
{
    if (!list)
        return kHBNoError;
    // The map stores plain pointers, so its destructor would not free the suites themselves.
    for (auto& [key, suite] : list->suites)
        FreeRecord(suite);
    while (HBSearch* s = list->missed) {
        list->missed = s->next;
        FreeRecord(s);
    }
    // Matches the placement new in AllocateSuiteList: FreeRecord returns memory and runs no
    // destructor.
    list->~HBSuiteList();
    FreeRecord(list);
    return kHBNoError;
}

// Adds a suite, or completes one. With null functions it only declares the suite, and a later call
// with the same name and versions fills the functions in, usually while the plug-in starts up.
// Once functions are there, a further call gets kErrSuiteExists.
HBErr AddSuite(HBSuiteList* list, HBPlugin* host, const char* name, int32_t apiVersion, int32_t internalVersion,
               const void* functions, HBSuite** out)
{
    if (HBErr e = EnsureStarted())
        return e;
    if (out)
        *out = nullptr;
    if (!name)
        return kErrParameter;
    // 0 is kept free because FindSuite reads it as a request for the highest internal version.
    if (internalVersion == 0)
        return Report(kErrInternalVersionZero);
    list = list ? list : gState.suites;
    Atom atom = nullptr;
    if (HBErr e = Intern(list->pool, name, &atom))
        return e;
    auto key = std::make_tuple(atom, apiVersion, internalVersion);
    auto found = list->suites.find(key);
    if (found != list->suites.end()) {
        HBSuite* s = found->second;
        if (s->functions)
            return kErrSuiteExists;
        if (functions) {
            s->functions = functions;
            s->host = host;
        }
        if (out)
            *out = s;
        return kHBNoError;
    }
    HBSuite* s = nullptr;
    if (HBErr e = NewRecord("an HBSuite", &s))
        return e;
    s->host = host;
    s->name = atom;
    s->apiVersion = apiVersion;
    s->internalVersion = internalVersion;
    s->functions = functions;
    try {
        list->suites.emplace(key, s);
        // A new pair starts at 0. Adding internal version 2 and then 1 leaves 2 here, so a search
        // with 0 finds version 2 whatever the order of adding.
        auto& high = list->highest[{atom, apiVersion}];
        if (internalVersion > high)
            high = internalVersion;
    } catch (const std::bad_alloc&) {
        // The second container can throw after the first has taken the suite, so the entry is
        // removed before its record is freed. If nothing was inserted, erase does nothing.
        list->suites.erase(key);
        FreeRecord(s);
        return Report(kErrOutOfMemory);
    }
    ++list->number;
    ++list->stamp;
    if (host)
        host->flags |= kProvidesSuites;
    // Drops the noted miss for this suite and flags the plug-in list, so the host can learn that a
    // start-up given up for want of it may now work. Stopping at the first match is enough, since
    // FindSuite notes a name and version once.
    for (HBSearch** link = &list->missed; *link; link = &(*link)->next) {
        if ((*link)->name == atom && (*link)->apiVersion == apiVersion) {
            HBSearch* gone = *link;
            *link = gone->next;
            FreeRecord(gone);
            if (list->plugins)
                list->plugins->neededSuiteAvailable = 1;
            break;
        }
    }
    if (out)
        *out = s;
    return kHBNoError;
}

// Looks a suite up without starting or acquiring anything. Not finding it is no error: out is
// null, and the miss is noted for AddSuite to clear later. ReleaseSuite and AcquireSuite turn that
// null into kErrSuiteNotFound.
HBErr FindSuite(HBSuiteList* list, const char* name, int32_t apiVersion, int32_t internalVersion, HBSuite** out)
{
    if (HBErr e = EnsureStarted())
        return e;
    if (!out || !name)
        return kErrParameter;
    *out = nullptr;
    list = list ? list : gState.suites;
    Atom atom = nullptr;
    if (HBErr e = Intern(list->pool, name, &atom))
        return e;
    // If no version of the suite exists the number stays 0, which no stored suite has, so the
    // search below misses.
    if (internalVersion == 0) {
        auto h = list->highest.find({atom, apiVersion});
        if (h != list->highest.end())
            internalVersion = h->second;
    }
    auto found = list->suites.find(std::make_tuple(atom, apiVersion, internalVersion));
    if (found != list->suites.end()) {
        *out = found->second;
        return kHBNoError;
    }
    // The internal version is left out of the comparison, so requests for versions 1 and 2 of the
    // same missing suite share one note.
    for (HBSearch* s = list->missed; s; s = s->next)
        if (s->name == atom && s->apiVersion == apiVersion)
            return kHBNoError;
    HBSearch* search = nullptr;
    // Lack of memory here costs only the note, so the lookup still answers as a plain miss.
    if (NewRecord("a search for suite", &search) == kHBNoError) {
        search->name = atom;
        search->apiVersion = apiVersion;
        search->next = list->missed;
        list->missed = search;
    }
    return kHBNoError;
}

size_t MissedSearchCount(HBSuiteList* list)
{
    // Before Startup there is no default list, and the count is then 0.
    list = list ? list : gState.suites;
    size_t n = 0;
    for (HBSearch* s = list ? list->missed : nullptr; s; s = s->next)
        ++n;
    return n;
}

HBErr AcquireSuite(HBSuiteList* list, const char* name, int32_t apiVersion, int32_t internalVersion,
                   const void** outFunctions)
{
    if (!outFunctions)
        return kErrParameter;
    *outFunctions = nullptr;
    HBSuite* s = nullptr;
    if (HBErr e = FindSuite(list, name, apiVersion, internalVersion, &s))
        return e;
    // Start-up relies on this code: a plug-in that passes it back as its answer can be started
    // again later.
    if (!s)
        return Report(kErrSuiteNotFound);
    list = list ? list : gState.suites;
    // A suite declared without functions: its plug-in has to start up and add them before it can
    // be handed out.
    if (!s->functions && s->host) {
        HBPlugin* p = s->host;
        // Start-up has already run to its end without supplying the functions, so running it again
        // would not help.
        if ((p->flags & (kStartupFinished | kStarted)) == (kStartupFinished | kStarted))
            return kErrPluginHasNoFunctions;
        // A start-up that failed leaves this flag set, and StartupPluginInner returns at once
        // while it is.
        p->flags &= ~kStarted;
        HBErr answer = StartupPluginInner(p);
        // The functions decide and not the answer: AddSuite fills this same record, so a plug-in
        // that supplied them serves the suite even if its start-up reported an error.
        if (!s->functions)
            return answer ? answer : kErrPluginHasNoFunctions;
    }
    // A foreign plug-in's functions come from its adapter on each acquire and are not stored in
    // the suite. No access is taken, as AcquirePlugin refuses foreign plug-ins.
    if (s->host && IsForeign(s->host)) {
        HBAdapterMessage msg{};
        msg.list = list;
        msg.suite = s;
        HBErr result = 0;
        HBErr e = SendToAdapter(s->host, gState.names[kAdapterAcquireSuite], &msg, &result);
        if (e || result || !msg.functions)
            return Report(kErrSuiteNotFound);
        ++s->acquireCount;
        *outFunctions = msg.functions;
        return kHBNoError;
    }
    // The first acquire also acquires the plug-in, and that one access lasts until the count is
    // back at 0. Three acquires thus need three releases before the plug-in is let go.
    if (s->acquireCount == 0 && s->host) {
        HBAccess* access = nullptr;
        if (HBErr e = AcquirePlugin(s->host, &access))
            return e;
        s->access = access;
    }
    ++s->acquireCount;
    *outFunctions = s->functions;
    return kHBNoError;
}

HBErr ReleaseSuite(HBSuiteList* list, const char* name, int32_t apiVersion, int32_t internalVersion)
{
    HBSuite* s = nullptr;
    if (HBErr e = FindSuite(list, name, apiVersion, internalVersion, &s))
        return e;
    if (!s)
        return Report(kErrSuiteNotFound);
    // Releasing more often than acquiring is refused, so the count can't fall below 0.
    if (s->acquireCount == 0)
        return Report(kErrSuiteReleased);
    --s->acquireCount;
    if (s->acquireCount == 0) {
        if (s->host && IsForeign(s->host)) {
            HBAdapterMessage msg{};
            msg.list = list ? list : gState.suites;
            msg.suite = s;
            HBErr result = 0;
            // The adapter's answer is not looked at, because the count is already down and the
            // release stands.
            SendToAdapter(s->host, gState.names[kAdapterReleaseSuite], &msg, &result);
        } else if (s->access) {
            ReleasePlugin(s->access);
            s->access = nullptr;
        }
    }
    return kHBNoError;
}

HBErr NewSuiteListIterator(HBSuiteList* list, HBSuiteListIterator** out)
{
    if (HBErr e = EnsureStarted())
        return e;
    if (!out)
        return kErrParameter;
    list = list ? list : gState.suites;
    void* p = nullptr;
    if (HBErr e = RawAllocate(true, sizeof(HBSuiteListIterator), "an HBSuiteListIterator", true, &p))
        return e;
    *out = new (p) HBSuiteListIterator{list, list->suites.begin(), list->stamp};
    return kHBNoError;
}

HBErr NextSuite(HBSuiteListIterator* iter, HBSuite** out)
{
    if (!iter || !out)
        return kErrParameter;
    *out = nullptr;
    if (iter->stamp != iter->list->stamp)
        return Report(kErrSuiteListChanged);
    if (iter->current != iter->list->suites.end())
        *out = (iter->current++)->second;
    return kHBNoError;
}

HBErr DeleteSuiteListIterator(HBSuiteListIterator* iter)
{
    FreeRecord(iter);
    return kHBNoError;
}

// ---- blocks ---------------------------------------------------------------

HBErr GetBlockDebug(int32_t* out)
{
    if (!out)
        return kErrParameter;
    *out = gState.blockDebug ? 1 : 0;
    return kHBNoError;
}

HBErr SetBlockDebug(int32_t on)
{
    // Switching is refused while plug-in blocks are out, so a chain never covers just some of
    // them. The kernel's own records made earlier stay off the chain.
    if (gState.outstanding > 0)
        return Report(kErrBlocksOutstanding);
    gState.blockDebug = on != 0;
    return kHBNoError;
}

HBErr GetFirstBlock(void** out)
{
    if (!out)
        return kErrParameter;
    *out = nullptr;
    if (!gState.blockDebug)
        return Report(kErrNoBlockDebug);
    // Callers get the address behind the header; adding 1 to a header pointer skips exactly that.
    // The chain also holds the kernel's records made while debugging is on.
    if (gState.chain)
        *out = gState.chain + 1;
    return kHBNoError;
}

HBErr GetNextBlock(void* block, void** out)
{
    if (!out || !block)
        return kErrParameter;
    *out = nullptr;
    if (!gState.blockDebug)
        return Report(kErrNoBlockDebug);
    // Steps back over the header, so block must be an address that this kernel handed out.
    BlockHeader* h = static_cast<BlockHeader*>(block) - 1;
    if (h->next)
        *out = h->next + 1;
    return kHBNoError;
}

HBErr GetBlockDescription(void* block, const char** out)
{
    if (!out || !block)
        return kErrParameter;
    *out = nullptr;
    if (!gState.blockDebug)
        return Report(kErrNoBlockDebug);
    *out = (static_cast<BlockHeader*>(block) - 1)->description;
    return kHBNoError;
}

HBErr AllocateBlock(size_t size, const char* description, void** out)
{
    if (HBErr e = EnsureStarted())
        return e;
    if (!out)
        return kErrParameter;
    return RawAllocate(false, size, description, false, out);
}

HBErr FreeBlock(void* block)
{
    RawFree(false, block);
    return kHBNoError;
}

HBErr ReallocateBlock(void* block, size_t size, const char* description, void** out)
{
    if (!out)
        return kErrParameter;
    // As with realloc, a null block means a new allocation, which also adds to the outstanding
    // count. Moving an existing block leaves the count alone.
    if (!block)
        return AllocateBlock(size, description, out);
    *out = nullptr;
    if (!gState.host.reallocateBlock)
        return Report(kErrOutOfMemory);
    constexpr size_t extra = sizeof(BlockHeader);
    if (size > SIZE_MAX - extra)
        return Report(kErrOutOfMemory);
    auto* h = static_cast<BlockHeader*>(block) - 1;
    bool wasChained = h->chained;
    // The host may move the header, which would leave the neighbours' links pointing at freed
    // memory. Unchain clears the flag, hence the copy taken first.
    Unchain(h);
    auto* moved = static_cast<BlockHeader*>(gState.host.reallocateBlock(h, size + extra, gState.host.hostData));
    // When the host can't resize, the old block is still valid and goes back into the chain; the
    // caller keeps it and gets a null out with the error.
    BlockHeader* now = moved ? moved : h;
    if (moved && description)
        now->description = description;
    if (wasChained) {
        // Back into the chain at its new address.
        now->chained = true;
        now->previous = nullptr;
        now->next = gState.chain;
        if (gState.chain)
            gState.chain->previous = now;
        gState.chain = now;
    }
    if (!moved)
        return Report(kErrOutOfMemory);
    *out = moved + 1;
    return kHBNoError;
}

int64_t OutstandingBlocks() { return gState.outstanding; }

// ---- properties -----------------------------------------------------------

HBErr AllocatePropertyList(HBPropertyList** out)
{
    if (HBErr e = EnsureStarted())
        return e;
    if (!out)
        return kErrParameter;
    return NewRecord("an HBPropertyList", out);
}

HBErr FreePropertyList(HBPropertyList* list)
{
    if (!list)
        return kHBNoError;
    // Frees this list alone. Lists chained behind it through next belong to whoever made them.
    while (HBProperty* p = list->head) {
        list->head = p->next;
        if (p->ownsCopy)
            FreeRecord(p->copy);
        FreeRecord(p);
    }
    FreeRecord(list);
    return kHBNoError;
}

HBErr AddProperty(HBPropertyList* list, uint32_t vendor, uint32_t key, uint32_t id, const void* data, uint32_t length,
                  int32_t value, int32_t value2, HBProperty** out)
{
    if (!list || (!data && length))
        return kErrParameter;
    if (out)
        *out = nullptr;
    // Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. A length near the top of the range
    // wraps, 0xFFFFFFFE giving 0, and is refused by the test below.
    uint32_t padded = (length + 3u) & ~3u;
    if (padded < length)
        return kErrParameter;
    HBProperty* p = nullptr;
    if (HBErr e = NewRecord("an HBProperty", &p))
        return e;
    void* copy = nullptr;
    // The copy holds vendor, key, id and length in 16 bytes and then the data. A length of 5 makes
    // a block of 24 bytes, whose last 3 stay zero because the block is zeroed.
    if (HBErr e = RawAllocate(true, 16 + size_t(padded), "a PIProperty", true, &copy)) {
        FreeRecord(p);
        return e;
    }
    auto* c = static_cast<uint8_t*>(copy);
    std::memcpy(c, &vendor, 4);
    std::memcpy(c + 4, &key, 4);
    std::memcpy(c + 8, &id, 4);
    std::memcpy(c + 12, &length, 4);
    if (length)
        std::memcpy(c + 16, data, length);
    p->vendor = vendor;
    p->key = key;
    p->id = id;
    p->copy = c;
    p->value = value;
    p->value2 = value2;
    p->ownsCopy = 1;
    // New properties go in front, so a search finds the latest one when two share vendor, key and
    // id.
    p->next = list->head;
    list->head = p;
    ++list->number;
    ++list->stamp;
    if (out)
        *out = p;
    return kHBNoError;
}

HBErr AddPIPLProperties(HBPropertyList* list, const void* pipl, size_t size, int32_t value, int32_t value2)
{
    if (!list)
        return kErrParameter;
    // Too short for the leading 8 bytes, of which the last four are the count: treated as having
    // no properties, not as an error.
    if (!pipl || size < 8)
        return kHBNoError;
    const auto* base = static_cast<const uint8_t*>(pipl);
    int32_t count = int32_t(ReadWord(base + 4));
    size_t at = 8;
    for (int32_t i = 0; i < count; ++i) {
        // A property running past the block ends the walk there.
        if (size - at < 16)
            break;
        uint32_t vendor = ReadWord(base + at), key = ReadWord(base + at + 4), id = ReadWord(base + at + 8);
        uint32_t length = ReadWord(base + at + 12);
        size_t padded = (size_t(length) + 3u) & ~size_t(3);
        // The room left is compared by subtraction so that a huge length can't wrap the sum. The
        // check above guarantees that at least 16 bytes remain.
        if (size - at - 16 < length)
            break;
        if (HBErr e = AddProperty(list, vendor, key, id, base + at + 16, length, value, value2, nullptr))
            return e;
        // The last property may lack its padding: the property is kept and the walk ends, so at
        // never passes size.
        if (size - at - 16 < padded)
            break;
        // With a length of 5 the next property starts 16 + 8 = 24 bytes further on.
        at += 16 + padded;
    }
    return kHBNoError;
}

// Searches the list and then those chained behind it, the first match winning. A miss is no error,
// so callers must test out and not just the return value.
HBErr FindProperty(HBPropertyList* chain, uint32_t vendor, uint32_t key, uint32_t id, HBProperty** out)
{
    if (!out)
        return kErrParameter;
    *out = nullptr;
    for (HBPropertyList* l = chain; l; l = l->next)
        for (HBProperty* p = l->head; p; p = p->next)
            if (p->vendor == vendor && p->key == key && p->id == id) {
                *out = p;
                return kHBNoError;
            }
    return kHBNoError;
}

const uint8_t* PropertyData(const HBProperty* property, uint32_t* outLength)
{
    // Null goes in and comes out, so the result of a failed search can be passed straight on. The
    // length is then left untouched, which is why callers start it at 0.
    if (!property || !property->copy)
        return nullptr;
    if (outLength)
        *outLength = ReadWord(property->copy + 12);
    return property->copy + 16;
}

HBErr NewPropertyListIterator(HBPropertyList* list, HBPropertyListIterator** out)
{
    if (!list || !out)
        return kErrParameter;
    if (HBErr e = NewRecord("an HBPropertyListIterator", out))
        return e;
    **out = HBPropertyListIterator{list, list->head, list->stamp};
    return kHBNoError;
}

HBErr NextProperty(HBPropertyListIterator* iter, HBProperty** out)
{
    if (!iter || !out)
        return kErrParameter;
    *out = nullptr;
    if (iter->stamp != iter->list->stamp)
        return Report(kErrPropertyListChanged);
    if (iter->current) {
        *out = iter->current;
        iter->current = iter->current->next;
    }
    return kHBNoError;
}

HBErr DeletePropertyListIterator(HBPropertyListIterator* iter)
{
    FreeRecord(iter);
    return kHBNoError;
}

// ---- adapters -------------------------------------------------------------

HBErr AllocateAdapterList(void* pool, HBAdapterList** out)
{
    if (!out)
        return kErrParameter;
    if (HBErr e = NewRecord("an HBAdapterList", out))
        return e;
    (*out)->pool = pool;
    return kHBNoError;
}

HBErr FreeAdapterList(HBAdapterList* list)
{
    if (!list)
        return kHBNoError;
    // Frees the adapter records but not the plug-ins they point to, which belong to a plug-in
    // list.
    while (HBAdapter* a = list->head) {
        list->head = a->next;
        FreeRecord(a);
    }
    FreeRecord(list);
    return kHBNoError;
}

// Finds an adapter by name and moves it to the front, so one used often is found quickly. Unlike
// the suite and property searches, a miss here is an error.
HBErr FindAdapter(HBAdapterList* list, const char* name, HBAdapter** out)
{
    if (HBErr e = EnsureStarted())
        return e;
    if (!out || !name)
        return kErrParameter;
    *out = nullptr;
    list = list ? list : gState.adapters;
    Atom atom = nullptr;
    if (HBErr e = Intern(list->pool, name, &atom))
        return e;
    for (HBAdapter** link = &list->head; *link; link = &(*link)->next) {
        if ((*link)->name == atom) {
            HBAdapter* a = *link;
            *link = a->next;
            a->next = list->head;
            list->head = a;
            *out = a;
            return kHBNoError;
        }
    }
    return Report(kErrNoAdapter);
}

HBErr AddAdapter(HBAdapterList* list, HBPlugin* plugin, const char* name, int32_t version, HBAdapter** out)
{
    if (!name)
        return kErrParameter;
    if (out)
        *out = nullptr;
    list = list ? list : gState.adapters;
    Atom atom = nullptr;
    if (HBErr e = Intern(list->pool, name, &atom))
        return e;
    for (HBAdapter* a = list->head; a; a = a->next) {
        if (a->name != atom)
            continue;
        // A name is kept once, with its highest version: with version 2 present, adding 2 or 1 is
        // refused, while 3 takes the record over in place and plug-ins pointing to it follow
        // along.
        if (a->version >= version)
            return Report(kErrAdapterExists);
        a->plugin = plugin;
        a->version = version;
        ++list->stamp;
        if (out)
            *out = a;
        return kHBNoError;
    }
    HBAdapter* a = nullptr;
    if (HBErr e = NewRecord("an HBAdapter", &a))
        return e;
    a->name = atom;
    a->version = version;
    a->plugin = plugin;
    HBProperty* marker = nullptr;
    if (plugin)
        FindProperty(plugin->properties, kVendor, kPropAdapter, 0, &marker);
    // Marks the adapter's plug-ins as foreign when its own plug-in lacks the adapter property.
    // With no plug-in, as for the native adapter, the bit stays clear.
    if (plugin && !marker)
        a->flags |= 1;
    a->next = list->head;
    list->head = a;
    ++list->number;
    ++list->stamp;
    if (out)
        *out = a;
    return kHBNoError;
}

HBErr NewAdapterListIterator(HBAdapterList* list, HBAdapterListIterator** out)
{
    return NewListIterator(list ? list : gState.adapters, "an HBAdapterListIterator", out);
}

HBErr NextAdapter(HBAdapterListIterator* iter, HBAdapter** out)
{
    return NextInList(iter, out, kErrAdapterListChanged);
}

HBErr DeleteAdapterListIterator(HBAdapterListIterator* iter)
{
    FreeRecord(iter);
    return kHBNoError;
}

// Offers the message to the adapters in list order and takes the first that both receives it and
// answers without error. Adapters with no plug-in, such as the native one, can't be asked and are
// passed over.
HBErr SearchAdapters(HBAdapterList* list, void* message, HBAdapter** out)
{
    if (!out)
        return kErrParameter;
    *out = nullptr;
    list = list ? list : gState.adapters;
    for (HBAdapter* a = list->head; a; a = a->next) {
        if (!a->plugin)
            continue;
        HBErr result = 0;
        if (SendMessage(a->plugin, gState.names[kAdaptersCaller], gState.names[kAdapterSearch], message, &result) ==
                kHBNoError &&
            result == kHBNoError) {
            *out = a;
            return kHBNoError;
        }
    }
    return Report(kErrNoAdapter);
}

// ---- plug-ins -------------------------------------------------------------

HBErr AllocatePluginList(void* pool, HBPluginList** out)
{
    if (!out)
        return kErrParameter;
    if (HBErr e = NewRecord("an HBPluginList", out))
        return e;
    (*out)->pool = pool;
    return kHBNoError;
}

HBErr FreePluginList(HBPluginList* list)
{
    if (!list)
        return kHBNoError;
    while (HBPlugin* p = list->head) {
        list->head = p->next;
        FreePropertyList(p->properties);
        FreeRecord(p);
    }
    FreeRecord(list);
    return kHBNoError;
}

// A foreign plug-in can't be acquired or called directly; its suites and its About message go
// through the adapter.
bool IsForeign(const HBPlugin* plugin) { return plugin && plugin->adapter && (plugin->adapter->flags & 1); }

// Registers a plug-in from its property block without loading its code, which waits for the first
// AcquirePlugin. A null file means the running executable, and a null adapter name the native
// adapter.
HBErr AddPlugin(HBPluginList* list, const char* fileSpec, const void* pipl, size_t piplSize, const char* adapterName,
                void* adapterInfo, HBPlugin** out)
{
    if (HBErr e = EnsureStarted())
        return e;
    if (out)
        *out = nullptr;
    list = list ? list : gState.plugins;
    HBAdapter* adapter = nullptr;
    // Adapter and path are settled before a record exists, so failing here leaves nothing to free.
    if (HBErr e = FindAdapter(nullptr, adapterName ? adapterName : gState.nativeName, &adapter))
        return e;
    char spec[kFileSpecSize]{};
    if (fileSpec) {
        size_t n = std::strlen(fileSpec);
        if (n + 1 > kFileSpecSize)
            return kErrParameter;
        std::memcpy(spec, fileSpec, n + 1);
    } else if (HBErr e = GetExecutableFileSpec(spec, sizeof spec)) {
        return e;
    }
    HBPlugin* p = nullptr;
    if (HBErr e = NewRecord("an HBPlugin", &p))
        return e;
    HBErr e = AllocatePropertyList(&p->properties);
    if (!e)
        e = AddPIPLProperties(p->properties, pipl, piplSize, 0, 1);
    HBProperty* nameProp = nullptr;
    if (!e)
        e = FindProperty(p->properties, kVendor, kPropName, 0, &nameProp);
    // A plug-in without a name property keeps a null name and is still added.
    if (!e && nameProp) {
        uint32_t length = 0;
        const uint8_t* data = PropertyData(nameProp, &length);
        e = Intern(list->pool, DataText(data, length).c_str(), &p->name);
    }
    // Not in the list yet, so the record and its properties are freed here; FreePropertyList
    // accepts null if that list was the part that failed.
    if (e) {
        FreePropertyList(p->properties);
        FreeRecord(p);
        return e;
    }
    std::memcpy(p->fileSpec, spec, kFileSpecSize);
    p->adapter = adapter;
    p->adapterInfo = adapterInfo;
    p->flags &= ~(kProvidesSuites | kMarkedMessage | kHostMark);
    p->next = list->head;
    list->head = p;
    ++list->number;
    ++list->stamp;
    if (out)
        *out = p;
    return kHBNoError;
}

HBErr NewPluginListIterator(HBPluginList* list, HBPluginListIterator** out)
{
    return NewListIterator(list ? list : gState.plugins, "an HBPluginListIterator", out);
}

HBErr NextPlugin(HBPluginListIterator* iter, HBPlugin** out) { return NextInList(iter, out, kErrPluginListChanged); }

HBErr DeletePluginListIterator(HBPluginListIterator* iter)
{
    FreeRecord(iter);
    return kHBNoError;
}

int32_t GetPluginListNeededSuiteAvailable(HBPluginList* list)
{
    list = list ? list : gState.plugins;
    if (!list)
        return 0;
    int32_t flag = list->neededSuiteAvailable;
    // Reading clears the flag, so one newly available suite is told once and the caller has to act
    // on it then.
    list->neededSuiteAvailable = 0;
    return flag;
}

HBErr GetNamedPlugin(HBPluginList* list, const char* name, HBPlugin** out)
{
    if (!out || !name)
        return kErrParameter;
    *out = nullptr;
    list = list ? list : gState.plugins;
    Atom atom = nullptr;
    if (HBErr e = Intern(list->pool, name, &atom))
        return e;
    for (HBPlugin* p = list->head; p; p = p->next)
        if (p->name == atom) {
            *out = p;
            return kHBNoError;
        }
    return kErrPluginNotFound;
}

// Looks among the plug-in's own properties first and asks the adapter only if they lack it. A
// plug-in that neither permits this nor has an adapter plug-in gets a null out with no error.
HBErr FindPluginProperty(HBPlugin* plugin, uint32_t vendor, uint32_t key, uint32_t id, HBProperty** out)
{
    if (!plugin || !out)
        return kErrParameter;
    if (HBErr e = FindProperty(plugin->properties, vendor, key, id, out))
        return e;
    if (*out)
        return kHBNoError;
    HBProperty* acpm = nullptr;
    FindProperty(plugin->properties, kVendor, kPropAccessFlags, 0, &acpm);
    uint32_t length = 0;
    const uint8_t* data = PropertyData(acpm, &length);
    // The lowest bit of the access flags allows asking the adapter. A plug-in with a host entry
    // qualifies without it.
    bool viaAdapter = (data && length > 0 && (data[0] & 1)) || plugin->hostEntry;
    if (!viaAdapter || !plugin->adapter || !plugin->adapter->plugin)
        return kHBNoError;
    HBAdapterMessage msg{};
    msg.vendor = vendor;
    msg.key = key;
    msg.id = id;
    HBErr result = 0;
    if (HBErr e = SendToAdapter(plugin, gState.names[kAdapterAcquireProperty], &msg, &result))
        return e;
    if (result)
        return result;
    *out = static_cast<HBProperty*>(msg.property);
    return kHBNoError;
}

HBErr SetPluginName(HBPlugin* plugin, const char* name)
{
    if (!plugin)
        return kErrParameter;
    return Intern(nullptr, name, &plugin->name);
}

HBErr SetPluginPropertyList(HBPlugin* plugin, HBPropertyList* list)
{
    if (!plugin)
        return kErrParameter;
    // The plug-in takes over the new list and frees the old one. Giving it the list it already has
    // must not free it, hence the comparison.
    HBPropertyList* old = plugin->properties;
    plugin->properties = list;
    if (old != list)
        FreePropertyList(old);
    return kHBNoError;
}

HBErr SetPluginHostEntry(HBPlugin* plugin, HBPluginEntryProc entry, void* data)
{
    if (!plugin)
        return kErrParameter;
    // An access copies entry and data when it is made, so set them before the plug-in is first
    // acquired.
    plugin->hostEntry = entry;
    plugin->hostEntryData = data;
    return kHBNoError;
}

HBErr SetPluginFlags(HBPlugin* plugin, uint32_t mask, bool on)
{
    // Only these three flags can be set from outside; a mask with any other bit is refused whole,
    // since the rest track the kernel's own progress.
    if (!plugin || (mask & ~(kStarted | kFailed | kHostMark)))
        return kErrParameter;
    plugin->flags = on ? (plugin->flags | mask) : (plugin->flags & ~mask);
    return kHBNoError;
}

// ---- interface ------------------------------------------------------------

HBErr SetupMessageData(HBPlugin* plugin, HBMessageData* data)
{
    if (!plugin || !data)
        return kErrParameter;
    if (IsForeign(plugin))
        return Report(kErrForeignPlugin);
    // The plug-in's globals travel in the message, and EmptyMessageData brings them back after the
    // call, so the two belong together around it.
    data->check = HB_MESSAGE_CHECK;
    data->plugin = plugin;
    data->globals = plugin->globals;
    data->basic = &gState.basic;
    return kHBNoError;
}

HBErr EmptyMessageData(HBPlugin* plugin, const HBMessageData* data)
{
    if (!plugin || !data)
        return kErrParameter;
    plugin->globals = data->globals;
    return kHBNoError;
}

// Sends one message and keeps the plug-in acquired just for its duration. The return value tells
// whether it was delivered, while outResult carries the plug-in's own answer.
HBErr SendMessage(HBPlugin* plugin, Atom caller, Atom selector, void* message, HBErr* outResult)
{
    if (!plugin || !outResult)
        return kErrParameter;
    *outResult = kHBNoError;
    if (IsForeign(plugin)) {
        // A foreign plug-in can only be asked for its About box, which its adapter shows on its
        // behalf.
        if (caller != gState.hbInterface || selector != gState.about)
            return Report(kErrForeignPlugin);
        HBAdapterMessage msg{};
        msg.message = message;
        HBErr e = SendToAdapter(plugin, gState.names[kAdapterAbout], &msg, outResult);
        return e;
    }
    // Refuses to enter a plug-in that is still being told of its loading or is inside a marked
    // message, as its globals are then out in another message.
    if (plugin->flags & (kAccessNotifying | kMarkedMessage))
        return kErrPluginBusy;
    HBAccess* access = nullptr;
    if (HBErr e = AcquirePlugin(plugin, &access))
        return e;
    if (IsMarkedCaller(caller))
        plugin->flags |= kMarkedMessage;
    // Stands in when the caller sends no message of its own, so the plug-in still receives its
    // globals and the basic suite.
    HBMessageData zeroed{};
    auto* data = message ? static_cast<HBMessageData*>(message) : &zeroed;
    HBErr e = SetupMessageData(plugin, data);
    if (!e)
        e = CallPlugin(access, caller, selector, data, outResult);
    EmptyMessageData(plugin, data);
    ReleasePlugin(access);
    // Cleared whatever happened, or the plug-in would stay busy for good.
    plugin->flags &= ~kMarkedMessage;
    return e;
}

namespace {

HBErr StartupPluginInner(HBPlugin* plugin)
{
    if (plugin->flags & kStarted)
        return kHBNoError;
    // Set before the message goes out, so a request that comes back to this plug-in during its
    // start-up returns at once and doesn't start it again.
    plugin->flags |= kStarted;
    if (gState.host.notify)
        gState.host.notify(kNotifyStarting, plugin, gState.host.hostData);
    HBErr answer = kHBNoError;
    HBErr e = SendMessage(plugin, gState.names[kInterfaceCaller], gState.names[kStartupSelector], nullptr, &answer);
    if (e) {
        // Lives on the stack, so the host must take what it needs from it during the notification.
        HBStartupFailure failure{plugin->fileSpec, e};
        if (gState.host.notify)
            gState.host.notify(kNotifyStartupFailed, &failure, gState.host.hostData);
        answer = e;
    }
    // A missing suite may still be added by another plug-in, so the start-up is undone and can be
    // tried again. Other errors leave kStarted set and mark the plug-in as failed.
    if (answer == kErrSuiteNotFound) {
        plugin->flags &= ~kStarted;
    } else if (answer) {
        plugin->flags |= kFailed | kHostMark;
    } else {
        plugin->flags |= kStartupFinished;
        HBProperty* acpm = nullptr;
        FindProperty(plugin->properties, kVendor, kPropAccessFlags, 0, &acpm);
        uint32_t length = 0;
        const uint8_t* data = PropertyData(acpm, &length);
        // The second bit of the access flags asks for the host mark after a successful start; a
        // value of 3 has both this bit and the one FindPluginProperty tests.
        if (data && length > 0 && (data[0] & 2))
            plugin->flags |= kHostMark;
    }
    return answer;
}

} // namespace

HBErr StartupPlugin(HBPlugin* plugin)
{
    if (!plugin)
        return kErrParameter;
    return StartupPluginInner(plugin);
}

// Starts the plug-ins that declare the given suite and version among their exports, so the others
// can stay unloaded. Foreign and already started ones are skipped.
HBErr StartupExport(HBPluginList* list, const char* suiteName, int32_t version, int32_t* outStarted)
{
    if (!suiteName || !outStarted)
        return kErrParameter;
    *outStarted = 0;
    list = list ? list : gState.plugins;
    for (HBPlugin* p = list->head; p; p = p->next) {
        if (IsForeign(p) || (p->flags & kStarted))
            continue;
        HBProperty* expt = nullptr;
        HBErr e = FindPluginProperty(p, kVendor, kPropExports, 0, &expt);
        // A busy adapter plug-in can't be asked just now; the other plug-ins are still worth
        // trying.
        if (e == kErrPluginBusy)
            continue;
        if (e)
            return e;
        uint32_t length = 0;
        const uint8_t* data = PropertyData(expt, &length);
        if (!data || length <= 4)
            continue;
        uint32_t count = ReadWord(data);
        size_t at = 4;
        for (uint32_t i = 0; i < count; ++i) {
            // An entry running past the property ends the walk there.
            if (length - at < 4)
                break;
            // An entry is its size, then a name and a 4-byte version making up that size. A size
            // of 12 means 8 bytes of name, with the next entry 16 bytes on.
            uint32_t rest = ReadWord(data + at);
            if (rest < 4 || length - at - 4 < rest)
                break;
            const uint8_t* entry = data + at + 4;
            std::string name = DataText(entry, rest - 4);
            int32_t entryVersion = int32_t(ReadWord(entry + rest - 4));
            if (name == suiteName && entryVersion == version) {
                // Start-up answers are not passed on: outStarted tells that a match was found and
                // its start-up run.
                StartupPluginInner(p);
                *outStarted = 1;
                break;
            }
            at += 4 + rest;
        }
    }
    return kHBNoError;
}

// ---- access ---------------------------------------------------------------

HBErr GetPluginAccess(HBPlugin* plugin, HBAccess** out)
{
    if (!plugin || !out)
        return kErrParameter;
    *out = nullptr;
    // The host's hook comes first, and a zero from it ends the search with whatever it left in
    // out, even null. Otherwise an access it filled in is used, and failing that the kernel's list
    // is searched. No use count changes here.
    if (gState.host.accessHook && !gState.host.accessHook(plugin, out, gState.host.hostData))
        return kHBNoError;
    if (*out)
        return kHBNoError;
    for (HBAccess* a = gState.accessHead; a; a = a->next)
        if (a->plugin == plugin) {
            *out = a;
            break;
        }
    return kHBNoError;
}

// Gives the plug-in's single access record, making it on first use and raising its use count after
// that. Making it loads the code and sends the plug-in a load message, so this can call into the
// plug-in.
HBErr AcquirePlugin(HBPlugin* plugin, HBAccess** out)
{
    if (!plugin || !out)
        return kErrParameter;
    *out = nullptr;
    if (IsForeign(plugin))
        return Report(kErrForeignPlugin);
    for (HBAccess** link = &gState.accessHead; *link; link = &(*link)->next) {
        if ((*link)->plugin == plugin) {
            HBAccess* a = *link;
            *link = a->next;
            a->next = gState.accessHead;
            gState.accessHead = a;
            ++a->useCount;
            *out = a;
            return kHBNoError;
        }
    }
    HBAccess* a = nullptr;
    if (HBErr e = NewRecord("an HBAccess", &a))
        return e;
    bool native = !plugin->adapter || plugin->adapter->name == gState.nativeName;
    if (native) {
        // A plug-in that lives in the host has no module to load: its entry and data are used as
        // they are.
        if (plugin->hostEntry) {
            a->entry = plugin->hostEntry;
            a->module = plugin->hostEntryData;
        } else {
            // Held on the heap behind the access, so the module stays loaded until Shutdown
            // deletes it.
            auto* module = new (std::nothrow) QDR::ObjectPtr<QDR::Module>;
            if (!module) {
                FreeRecord(a);
                return Report(kErrOutOfMemory);
            }
            if (QDR::Module::Load(zereviz::utility::UTF8to16(plugin->fileSpec), *module) == QDR::kSuccess) {
                HBProperty* entryName = nullptr;
                FindProperty(plugin->properties, kVendor, kPropEntryName, 0, &entryName);
                uint32_t length = 0;
                const uint8_t* data = PropertyData(entryName, &length);
                void* proc = data ? (*module)->GetProcAddress(DataText(data, length)) : nullptr;
                // The plug-in can name its own entry point; PluginMain is tried when it names none
                // or the name isn't found.
                if (!proc)
                    proc = (*module)->GetProcAddress("PluginMain");
                a->entry = reinterpret_cast<HBPluginEntryProc>(proc);
            }
            if (!a->entry) {
                delete module;
                FreeRecord(a);
                plugin->flags |= kFailed;
                return Report(kErrCannotAcquire);
            }
            a->module = module;
        }
    } else {
        // The adapter loads the plug-in and is then asked to pass on the load message. Both steps
        // must succeed before the access is listed.
        HBAdapterMessage msg{};
        HBErr result = 0;
        HBErr e = SendToAdapter(plugin, gState.names[kAdapterLoad], &msg, &result);
        if (!e && !result) {
            HBLoadMessage load{};
            load.loadState = (plugin->flags & kStarted) ? 1 : 0;
            msg = HBAdapterMessage{};
            msg.caller = gState.names[kAccessCaller];
            msg.selector = gState.names[kLoadSelector];
            msg.message = &load;
            e = SendToAdapter(plugin, gState.names[kAdapterSend], &msg, &result);
        }
        if (e || result) {
            FreeRecord(a);
            return Report(e ? e : result);
        }
    }
    a->plugin = plugin;
    a->useCount = 1;
    a->next = gState.accessHead;
    gState.accessHead = a;
    ++gState.accessCount;
    *out = a;
    if (!native)
        return kHBNoError;
    HBLoadMessage load{};
    // A started plug-in gets 1. Otherwise load modes 2 and 3 are passed on as they are, and any
    // other mode, 5 for instance, gives 0.
    load.loadState =
        (plugin->flags & kStarted) ? 1 : (gState.loadMode == 2 || gState.loadMode == 3 ? gState.loadMode : 0);
    SetupMessageData(plugin, &load.d);
    // Keeps SendMessage out of the plug-in while it handles the load message, which therefore goes
    // through CallPlugin directly.
    plugin->flags |= kAccessNotifying;
    HBErr answer = kHBNoError;
    HBErr e = CallPlugin(a, gState.names[kAccessCaller], gState.names[kLoadSelector], &load, &answer);
    plugin->flags &= ~kAccessNotifying;
    EmptyMessageData(plugin, &load.d);
    if (e)
        return e;
    if (answer)
        return Report(answer);
    return kHBNoError;
}

HBErr ReleasePlugin(HBAccess* access)
{
    if (!access)
        return kErrParameter;
    if (access->useCount <= 0)
        return Report(kErrAccessReleased);
    // The record and its module stay at a count of 0, so the next acquire needs no loading and
    // sends no load message.
    --access->useCount;
    return kHBNoError;
}

HBErr CallPlugin(HBAccess* access, Atom caller, Atom selector, void* message, HBErr* outResult)
{
    if (!access || !outResult)
        return kErrParameter;
    *outResult = kHBNoError;
    HBPlugin* plugin = access->plugin;
    // Calls can nest, one plug-in causing a message to another, so the outer one is put back as
    // the current plug-in afterwards.
    HBPlugin* before = gState.current;
    gState.current = plugin;
    HBErr e = kHBNoError;
    bool native = !plugin->adapter || plugin->adapter->name == gState.nativeName;
    if (native) {
        // An exception from the plug-in is turned into an error code here, so the current plug-in
        // is still restored below and the sender still does its tidying up.
        try {
            *outResult = access->entry(caller, selector, message);
        } catch (...) {
            e = Report(kErrNoAdapter);
        }
    } else if (!plugin->adapter->plugin) {
        e = kErrCannotAcquire;
    } else {
        // The original caller and selector travel inside the adapter's message, and the answer
        // comes back through the same outResult.
        HBAdapterMessage msg{};
        msg.caller = caller;
        msg.selector = selector;
        msg.message = message;
        e = SendToAdapter(plugin, gState.names[kAdapterSend], &msg, outResult);
    }
    gState.current = before;
    return e;
}

HBPlugin* GetCurrentPlugin() { return gState.current; }
void SetCurrentPlugin(HBPlugin* plugin) { gState.current = plugin; }

} // namespace Frw::Kernel
