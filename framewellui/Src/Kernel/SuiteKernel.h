// The dialog library's own small suite kernel: suites found by name and
// versions, plug-in records from PiPL blocks, modules loaded on demand and
// messages delivered to their entries, adapters, property lists and memory
// blocks with optional debug tracking. Every operation answers an error
// code. One thread at a time: no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>

#include "sdk/HBBasicSuite.h"
#include "sdk/HBPluginEntry.h"

namespace Frw::Kernel {

using Atom = const char*;

constexpr HBErr Code(const char (&c)[5])
{
    return HBErr((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
                 uint32_t(uint8_t(c[3])));
}

inline constexpr HBErr kErrSuiteExists = Code("SExi");
inline constexpr HBErr kErrInternalVersionZero = Code("SIVs");
inline constexpr HBErr kErrSuiteNotFound = Code("S!Fd");
inline constexpr HBErr kErrSuiteReleased = Code("SRel");
inline constexpr HBErr kErrSuiteListChanged = Code("SLIt");
inline constexpr HBErr kErrPluginHasNoFunctions = Code("PiH0");
inline constexpr HBErr kErrPluginListChanged = Code("PiLI");
inline constexpr HBErr kErrPluginNotFound = Code("P!Fd");
inline constexpr HBErr kErrAdapterListChanged = Code("BdAL");
inline constexpr HBErr kErrAdapterExists = Code("AdEx");
inline constexpr HBErr kErrNoAdapter = Code("?Adp");
inline constexpr HBErr kErrPropertyListChanged = Code("BPrI");
inline constexpr HBErr kErrForeignPlugin = Code("NHBP");
inline constexpr HBErr kErrPluginBusy = Code("AISC");
inline constexpr HBErr kErrCannotAcquire = Code("!Acq");
inline constexpr HBErr kErrAccessReleased = Code("AlRl");
inline constexpr HBErr kErrBlocksOutstanding = Code("!Now");
inline constexpr HBErr kErrNoBlockDebug = Code("!Nbl");
inline constexpr HBErr kErrParameter = Code("Parm");
inline constexpr HBErr kErrOutOfMemory = -148;

inline constexpr uint32_t kVendor = uint32_t(Code("KSTV"));
inline constexpr uint32_t kPropName = uint32_t(Code("pinm"));
inline constexpr uint32_t kPropExports = uint32_t(Code("expt"));
inline constexpr uint32_t kPropEntryName = uint32_t(Code("wx86"));
inline constexpr uint32_t kPropAdapter = uint32_t(Code("adpt"));
inline constexpr uint32_t kPropAccessFlags = uint32_t(Code("AcpM"));

// Plug-in flags.
inline constexpr uint32_t kStarted = 0x01;
inline constexpr uint32_t kFailed = 0x02;
inline constexpr uint32_t kProvidesSuites = 0x04;
inline constexpr uint32_t kAccessNotifying = 0x08;
inline constexpr uint32_t kMarkedMessage = 0x10;
inline constexpr uint32_t kHostMark = 0x20;
inline constexpr uint32_t kStartupFinished = 0x40;

// The file specification: a full path and its terminator.
inline constexpr size_t kFileSpecSize = 300;

// Host notification kinds the kernel sends.
inline constexpr int32_t kNotifyStartupFailed = 4; // subject: HBStartupFailure
inline constexpr int32_t kNotifyStarting = 5;      // subject: the plug-in

struct HBPlugin;
struct HBPluginList;
struct HBAdapter;
struct HBAdapterList;
struct HBAccess;
struct HBProperty;
struct HBPropertyList;
struct HBSuite;
struct HBSuiteList;

struct HBStartupFailure {
    const char* fileSpec;
    HBErr code;
};

struct HBHostProcs {
    void* hostData;
    // Blocks handed to plug-ins.
    void* (*allocateBlock)(size_t size, void* hostData);
    void (*freeBlock)(void* block, void* hostData);
    void* (*reallocateBlock)(void* block, size_t size, void* hostData);
    // The kernel's own records.
    void* (*allocateRecord)(size_t size, void* hostData);
    void (*freeRecord)(void* block, void* hostData);
    void* (*reallocateRecord)(void* block, size_t size, void* hostData);
    void (*notify)(int32_t kind, const void* subject, void* hostData);
    void (*reportError)(HBErr code, void* hostData);
    void* runtimeCallback1;
    void* runtimeCallback2;
    HBErr (*makeString)(void* pool, const char* text, Atom* outAtom);
    // Consulted first by GetPluginAccess; false ends the lookup at once.
    bool (*accessHook)(HBPlugin* plugin, HBAccess** outAccess, void* hostData);
};

// The texts of the message names the set-up interns (null: the defaults
// that the README lists).
struct HBMessageTexts {
    const char* interfaceCaller;
    const char* startupSelector;
    const char* accessCaller;
    const char* loadSelector;
    const char* secondMarkedCaller;
    const char* adaptersCaller;
    const char* adapterAbout;
    const char* adapterAcquireSuite;
    const char* adapterReleaseSuite;
    const char* adapterAcquireProperty;
    const char* adapterLoad;
    const char* adapterSend;
    const char* adapterSearch;
};

struct HBProperty {
    HBProperty* next;
    uint32_t vendor;
    uint32_t key;
    uint32_t id;
    uint8_t* copy; // vendor, key, id, length, then the padded data
    int32_t value;
    int32_t value2;
    int32_t ownsCopy;
};

struct HBPropertyList {
    HBPropertyList* next;
    HBProperty* head;
    int32_t number;
    int32_t stamp;
};

struct HBPlugin {
    HBPlugin* next;
    Atom name;
    char fileSpec[kFileSpecSize];
    HBPluginEntryProc hostEntry;
    void* hostEntryData;
    HBPropertyList* properties;
    uint32_t flags;
    void* globals;
    HBAdapter* adapter;
    void* adapterData;
    void* adapterInfo;
    void* hostReference;
};

struct HBPluginList {
    HBPlugin* head;
    int32_t number;
    int32_t stamp;
    void* pool;
    int32_t neededSuiteAvailable;
};

struct HBAccess {
    HBAccess* next;
    HBPlugin* plugin;
    HBPluginEntryProc entry;
    int32_t useCount;
    void* module; // the loaded module, or the host entry data
};

struct HBAdapter {
    HBAdapter* next;
    Atom name;
    int32_t version;
    uint32_t flags; // bit 0: the plug-ins behind it are foreign
    HBPlugin* plugin;
    void* reserved;
};

struct HBAdapterList {
    HBAdapter* head;
    int32_t number;
    int32_t stamp;
    void* pool;
};

struct HBSuite {
    HBPlugin* host;
    Atom name;
    int32_t apiVersion;
    int32_t internalVersion;
    const void* functions;
    int32_t acquireCount;
    HBAccess* access;
};

struct HBSearch {
    HBSearch* next;
    Atom name;
    int32_t apiVersion;
};

struct HBSuiteList {
    std::map<std::tuple<Atom, int32_t, int32_t>, HBSuite*> suites;
    std::map<std::pair<Atom, int32_t>, int32_t> highest;
    HBSearch* missed = nullptr;
    int32_t number = 0;
    int32_t stamp = 0;
    void* pool = nullptr;
    HBPluginList* plugins = nullptr;
};

struct HBSuiteListIterator {
    HBSuiteList* list;
    std::map<std::tuple<Atom, int32_t, int32_t>, HBSuite*>::iterator current;
    int32_t stamp;
};
struct HBPluginListIterator {
    HBPluginList* list;
    HBPlugin* current;
    int32_t stamp;
};
struct HBAdapterListIterator {
    HBAdapterList* list;
    HBAdapter* current;
    int32_t stamp;
};
struct HBPropertyListIterator {
    HBPropertyList* list;
    HBProperty* current;
    int32_t stamp;
};

// ---- set-up -----------------------------------------------------------------

// Fills the kernel state: null host gives the C heap, a reporter that writes
// the trace and the kernel's own string pool; null texts the default names.
HBErr Startup(const HBHostProcs* host, const char* nativeAdapterName, const HBMessageTexts* texts);
// Frees every list, record and loaded module; the next call sets up again.
void Shutdown();
// Sets up with the defaults unless set up already.
HBErr EnsureStarted();
bool IsStarted();

// ---- runtime --------------------------------------------------------------
HBPluginList* DefaultPluginList();
HBPluginList* DefaultFileList();
HBAdapterList* DefaultAdapterList();
HBSuiteList* DefaultSuiteList();
void* DefaultStringPool();
const HBHostProcs* HostProcs();
HBErr GetHostFileSpec(char* out, size_t size);
HBErr GetExecutableFileSpec(char* out, size_t size);
HBErr MakeString(void* pool, const char* text, Atom* outAtom);
HBBasicSuite* BasicSuite();
HBAdapter* NativeAdapter();
Atom MessageName(int index); // index of the field in HBMessageTexts
void SetLoadMode(int32_t mode);

// ---- suites ---------------------------------------------------------------
HBErr AllocateSuiteList(void* pool, HBPluginList* plugins, HBSuiteList** out);
HBErr FreeSuiteList(HBSuiteList* list);
HBErr AddSuite(HBSuiteList* list, HBPlugin* host, const char* name, int32_t apiVersion, int32_t internalVersion,
               const void* functions, HBSuite** out);
HBErr AcquireSuite(HBSuiteList* list, const char* name, int32_t apiVersion, int32_t internalVersion,
                   const void** outFunctions);
HBErr ReleaseSuite(HBSuiteList* list, const char* name, int32_t apiVersion, int32_t internalVersion);
HBErr FindSuite(HBSuiteList* list, const char* name, int32_t apiVersion, int32_t internalVersion, HBSuite** out);
HBErr NewSuiteListIterator(HBSuiteList* list, HBSuiteListIterator** out);
HBErr NextSuite(HBSuiteListIterator* iter, HBSuite** out);
HBErr DeleteSuiteListIterator(HBSuiteListIterator* iter);
size_t MissedSearchCount(HBSuiteList* list);

// ---- blocks ---------------------------------------------------------------
HBErr GetBlockDebug(int32_t* out);
HBErr SetBlockDebug(int32_t on);
HBErr GetFirstBlock(void** out);
HBErr GetNextBlock(void* block, void** out);
HBErr GetBlockDescription(void* block, const char** out);
HBErr AllocateBlock(size_t size, const char* description, void** out);
HBErr FreeBlock(void* block);
HBErr ReallocateBlock(void* block, size_t size, const char* description, void** out);
int64_t OutstandingBlocks();

// ---- plug-ins -------------------------------------------------------------
HBErr AllocatePluginList(void* pool, HBPluginList** out);
HBErr FreePluginList(HBPluginList* list);
// `pipl` is `piplSize` bytes read from a plug-in file: nothing past it is read.
HBErr AddPlugin(HBPluginList* list, const char* fileSpec, const void* pipl, size_t piplSize, const char* adapterName,
                void* adapterInfo, HBPlugin** out);
HBErr NewPluginListIterator(HBPluginList* list, HBPluginListIterator** out);
HBErr NextPlugin(HBPluginListIterator* iter, HBPlugin** out);
HBErr DeletePluginListIterator(HBPluginListIterator* iter);
int32_t GetPluginListNeededSuiteAvailable(HBPluginList* list); // answers and clears
HBErr GetNamedPlugin(HBPluginList* list, const char* name, HBPlugin** out);
HBErr FindPluginProperty(HBPlugin* plugin, uint32_t vendor, uint32_t key, uint32_t id, HBProperty** out);
HBErr SetPluginName(HBPlugin* plugin, const char* name);
HBErr SetPluginPropertyList(HBPlugin* plugin, HBPropertyList* list);
HBErr SetPluginHostEntry(HBPlugin* plugin, HBPluginEntryProc entry, void* data);
HBErr SetPluginFlags(HBPlugin* plugin, uint32_t mask, bool on); // 0x01, 0x02 and 0x20 only
bool IsForeign(const HBPlugin* plugin);

// ---- interface ------------------------------------------------------------
HBErr SendMessage(HBPlugin* plugin, Atom caller, Atom selector, void* message, HBErr* outResult);
HBErr SetupMessageData(HBPlugin* plugin, HBMessageData* data);
HBErr EmptyMessageData(HBPlugin* plugin, const HBMessageData* data);
HBErr StartupExport(HBPluginList* list, const char* suiteName, int32_t version, int32_t* outStarted);
HBErr StartupPlugin(HBPlugin* plugin);

// ---- access ---------------------------------------------------------------
HBErr AcquirePlugin(HBPlugin* plugin, HBAccess** out);
HBErr ReleasePlugin(HBAccess* access);
HBErr GetPluginAccess(HBPlugin* plugin, HBAccess** out);
HBErr CallPlugin(HBAccess* access, Atom caller, Atom selector, void* message, HBErr* outResult);
HBPlugin* GetCurrentPlugin();
void SetCurrentPlugin(HBPlugin* plugin);

// ---- adapters -------------------------------------------------------------
HBErr AllocateAdapterList(void* pool, HBAdapterList** out);
HBErr FreeAdapterList(HBAdapterList* list);
HBErr AddAdapter(HBAdapterList* list, HBPlugin* plugin, const char* name, int32_t version, HBAdapter** out);
HBErr FindAdapter(HBAdapterList* list, const char* name, HBAdapter** out);
HBErr NewAdapterListIterator(HBAdapterList* list, HBAdapterListIterator** out);
HBErr NextAdapter(HBAdapterListIterator* iter, HBAdapter** out);
HBErr DeleteAdapterListIterator(HBAdapterListIterator* iter);
// Asks each adapter plug-in in turn with the search message; the first that
// answers 0 is the result ('?Adp' when none).
HBErr SearchAdapters(HBAdapterList* list, void* message, HBAdapter** out);

// ---- properties -----------------------------------------------------------
HBErr AllocatePropertyList(HBPropertyList** out);
HBErr FreePropertyList(HBPropertyList* list);
HBErr AddPIPLProperties(HBPropertyList* list, const void* pipl, size_t size, int32_t value, int32_t value2);
HBErr AddProperty(HBPropertyList* list, uint32_t vendor, uint32_t key, uint32_t id, const void* data, uint32_t length,
                  int32_t value, int32_t value2, HBProperty** out);
HBErr FindProperty(HBPropertyList* chain, uint32_t vendor, uint32_t key, uint32_t id, HBProperty** out);
HBErr NewPropertyListIterator(HBPropertyList* list, HBPropertyListIterator** out);
HBErr NextProperty(HBPropertyListIterator* iter, HBProperty** out);
HBErr DeletePropertyListIterator(HBPropertyListIterator* iter);
// The property's data and its length (from its copy).
const uint8_t* PropertyData(const HBProperty* property, uint32_t* outLength);

} // namespace Frw::Kernel
