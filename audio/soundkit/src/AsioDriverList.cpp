/*
 * Collects the available ASIO drivers into a linked list, opens one of them at a time and forwards
 * the host's ASIO calls to it. The constructor numbers the entries 0 to mCount - 1, and the name
 * and open calls rely on those ids having no gaps. LoadDriver finds an entry by name, opens it and
 * publishes the object in theAsioDriver; ASIOInit must then succeed before the other calls are of
 * use. The entry owns the driver's reference and theAsioDriver borrows it, so the pointer is
 * cleared before the entry lets go. The list and both globals take no lock here.
 */
#include "AsioDriverList.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "QDR/ClassStore.h"
#include "QDR/Directory.h"
#include "QDR/Module.h"
#include "QDR/PathUtils.h"
#include "QDR/RegistryKey.h"

namespace Zq {

using zereviz::UTF16String;

AsioDriverList* asioDrivers = nullptr;
// Null here does not mean that no entry is open: after a failed ASIOInit the pointer is null while
// mCurrent still names the entry and the entry still holds the object.
IASIO* theAsioDriver = nullptr;

namespace {

// Driver libraries are never unloaded: a driver's threads may still run
// code of it after its object is gone.
std::mutex sModulesMutex;
// Callers hold sModulesMutex while they use the returned vector, as OpenDriver does.
std::vector<QDR::ModulePtr>& LoadedModules()
{
    static std::vector<QDR::ModulePtr> modules;
    return modules;
}

size_t Length(const char16_t* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Capacity counts UTF-16 units including the terminator and must be at least 1, since the
// terminator is written in any case. Longer text is cut: "abcdef" into a capacity of 4 becomes
// "abc" and a zero.
void CopyText(char16_t* dst, size_t capacity, const char16_t* src)
{
    size_t n = 0;
    for (; src[n] && n + 1 < capacity; ++n)
        dst[n] = src[n];
    dst[n] = 0;
}

void CopyText(char16_t* dst, size_t capacity, const UTF16String& src) { CopyText(dst, capacity, src.c_str()); }

void CopyNarrow(char* dst, size_t capacity, const char* src)
{
    size_t n = 0;
    for (; src[n] && n + 1 < capacity; ++n)
        dst[n] = src[n];
    dst[n] = 0;
}

const UTF16String kAsioKey = u"software\\asio";

// The folder a bare library name is looked for in when it is not found as
// given: the application's folder stands in for the system folder.
UTF16String SystemDirectory() { return QDR::DirectoryRegistry::FindDirectory(u"application"); }

} // namespace

// Host drivers take the ids 0, 1 and so on in table order, and registered drivers continue from
// there. The texts are copied, so the caller's tables may go away afterwards, but hostData is kept
// as a pointer and must outlive the list.
AsioDriverList::AsioDriverList(const char16_t* const* displayNames, const char16_t* const* dllPaths, void* hostData)
    : mHostData(hostData)
{
    for (int32_t b = 0; displayNames && dllPaths && displayNames[b] && dllPaths[b]; ++b) {
        auto* e = new DriverEntry;
        e->driverId = b;
        CopyText(e->dllPath, 512, dllPaths[b]);
        CopyText(e->displayName, 128, displayNames[b]);
        // Inserting at the head makes the chain run backwards: two host drivers are linked as 1,
        // then 0. Lookups go by driverId, so the chain's order does not matter.
        e->next = mFirst;
        mFirst = e;
        ++mCount;
    }

    QDR::RegistryKey asio;
    if (asio.Open(QDR::kRegistryRoot_Machine, kAsioKey) == QDR::kSuccess) {
        UTF16String name;
        for (uint32_t index = 0; asio.EnumSubKey(index, name) == QDR::kSuccess; ++index) {
            if (name.size() > 128)
                name.resize(128);
            // A key that cannot be used is passed over before mCount rises, so it leaves no hole
            // in the ids. With two host drivers and a bad first key, the second key's driver
            // becomes id 2.
            DriverEntry* e = ReadRegistryEntry(name);
            if (!e)
                continue;
            e->driverId = mCount;
            DriverEntry** tail = &mFirst;
            while (*tail)
                tail = &(*tail)->next;
            *tail = e;
            ++mCount;
        }
        asio.Close();
    }
}

AsioDriverList::~AsioDriverList()
{
    DriverEntry* e = mFirst;
    while (e) {
        DriverEntry* next = e->next;
        if (e->driver) {
            // The global is cleared before the release so that it never points at a dead object.
            // An exception from the driver is swallowed, because it would otherwise end the
            // process from a destructor and leave the remaining entries unfreed.
            if (theAsioDriver == e->driver)
                theAsioDriver = nullptr;
            try {
                e->driver->Release();
            } catch (...) {
            }
        }
        delete e;
        e = next;
    }
}

// Returns a new entry the caller owns and must number and link, or null when the key, its class ID
// or a server file on disk is missing. These checks come before the allocation, so the early
// returns have nothing to free.
DriverEntry* AsioDriverList::ReadRegistryEntry(const UTF16String& keyName)
{
    QDR::RegistryKey key;
    if (key.Open(QDR::kRegistryRoot_Machine, QDR::JoinRegistryPath(kAsioKey, keyName)) != QDR::kSuccess)
        return nullptr;
    UTF16String clsidText;
    if (key.GetValue(u"clsid", clsidText) != QDR::kSuccess || clsidText.size() > 512)
        return nullptr;
    char16_t path[512] = {};
    if (FindDriverPath(clsidText, path, 512) != 0)
        return nullptr;
    auto* e = new DriverEntry;
    // Text that does not parse leaves classId as constructed, like that of the host's own entries;
    // OpenDriver then loads the library by path when that ID is null.
    if (auto id = zereviz::utility::Guid::Parse(clsidText))
        e->classId = *id;
    UTF16String description;
    // A description of 200 units is accepted and cut to 127 by CopyText; one above 512 units is
    // passed over in favour of the key's name.
    if (key.GetValue(u"description", description) == QDR::kSuccess && description.size() <= 512)
        CopyText(e->displayName, 128, description);
    else
        CopyText(e->displayName, 128, keyName);
    CopyText(e->dllPath, 512, path);
    return e;
}

int32_t AsioDriverList::FindDriverPath(const UTF16String& classIdText, char16_t* path, int32_t size)
{
    if (!path || size <= 0)
        return -1;
    const UTF16String wanted = zereviz::utility::ToLowerCase(classIdText);
    QDR::RegistryKey clsid;
    if (clsid.Open(QDR::kRegistryRoot_Classes, u"clsid") != QDR::kSuccess)
        return -1;
    UTF16String sub;
    for (uint32_t index = 0; clsid.EnumSubKey(index, sub) == QDR::kSuccess; ++index) {
        if (zereviz::utility::ToLowerCase(sub) != wanted)
            continue;
        // Only the matching key is examined.
        QDR::RegistryKey server;
        if (server.Open(clsid, sub + u"\\InprocServer32") != QDR::kSuccess)
            return -1;
        UTF16String value;
        // A length equal to size is refused too, because the terminator needs the last unit: a
        // buffer of 512 takes at most 511.
        if (server.GetValue(u"", value) != QDR::kSuccess || value.empty() || value.size() >= size_t(size))
            return -1;
        // The second probe uses the prefix that lets Windows accept paths beyond its usual length
        // limit. The path is stored without the prefix.
        if (QDR::PathUtils::ExistsOnDisk(value) || QDR::PathUtils::ExistsOnDisk(u"\\\\?\\" + value)) {
            CopyText(path, size_t(size), value);
            return 0;
        }
        const UTF16String inSystem = QDR::PathUtils::AddTrailingSlash(SystemDirectory()) + value;
        if (!SystemDirectory().empty() && QDR::PathUtils::ExistsOnDisk(inSystem) && inSystem.size() < size_t(size)) {
            CopyText(path, size_t(size), inSystem);
            return 0;
        }
        return -1;
    }
    return -1;
}

DriverEntry* AsioDriverList::Find(int32_t id) const
{
    for (DriverEntry* e = mFirst; e; e = e->next)
        if (e->driverId == id)
            return e;
    return nullptr;
}

int32_t AsioDriverList::GetDriverName(int32_t id, char16_t* buffer, int32_t size) const
{
    if (!buffer)
        return kErrNullPointer;
    const DriverEntry* e = Find(id);
    if (!e)
        return kErrNoDriver;
    if (size <= 0)
        return kErrNullPointer;
    const size_t n = Length(e->displayName);
    // Strictly less, so that the terminator fits: 63 units is the longest name that goes whole
    // into a buffer of 64.
    if (n < size_t(size)) {
        std::memcpy(buffer, e->displayName, (n + 1) * sizeof(char16_t));
    } else {
        // Too long: the head, "..." and the terminator fill exactly size units.
        const size_t head = size >= 4 ? size_t(size) - 4 : 0;
        std::memcpy(buffer, e->displayName, head * sizeof(char16_t));
        size_t k = head;
        // For a name of 70 units and a size of 64, the head takes units 0 to 59, the dots 60 to 62
        // and the terminator 63. Below a size of 4 there is no head and fewer dots fit: size 3
        // gives two, size 1 an empty string.
        for (int i = 0; i < 3 && k + 1 < size_t(size); ++i)
            buffer[k++] = u'.';
        buffer[k] = 0;
    }
    return 0;
}

int32_t AsioDriverList::OpenDriver(int32_t id, IASIO** outDriver)
{
    if (!outDriver)
        return kErrNullPointer;
    DriverEntry* e = Find(id);
    if (!e)
        return kErrNoDriver;
    // This return and the two before it leave *outDriver as it was, so the caller should set it to
    // null beforehand, as LoadDriver does.
    if (e->driver)
        return kErrAlreadyOpen;
    *outDriver = nullptr;
    if (!e->classId.IsNull()) {
        void* out = nullptr;
        QDR::Result r;
        try {
            // ASIO drivers have no interface ID of their own: by convention the class ID is passed
            // for both the class and the interface.
            r = QDR::ClassStore::CreateInstance(e->classId, e->classId, &out);
        } catch (...) {
            r = kErrNoDriver;
        }
        if (r != 0 || !out)
            return r != 0 ? r : kErrNoDriver;
        e->driver = static_cast<IASIO*>(out);
        *outDriver = e->driver;
        return 0;
    }
    QDR::ModulePtr module;
    if (QDR::Module::Load(UTF16String(e->dllPath), module) != QDR::kSuccess || !module)
        return kErrNoDriver;
    {
        std::lock_guard<std::mutex> lock(sModulesMutex);
        // Kept before the export is looked up, so the library stays loaded even when the export is
        // missing or returns null.
        LoadedModules().push_back(module);
    }
    auto create = reinterpret_cast<GetDriverInstanceFunc>(module->GetProcAddress(kGetDriverInstanceExport));
    if (!create)
        return kErrNoDriver;
    // An exception from the driver's export reaches the host, which then
    // stops offering the driver.
    IASIO* driver = create(e->displayName, mHostData);
    *outDriver = driver;
    if (!driver)
        return kErrNoDriver;
    e->driver = driver;
    return 0;
}

// Answers 0 for an unknown or closed entry as well. It does not touch theAsioDriver, so the open
// driver has to be closed through RemoveCurrentDriver, which clears that pointer first.
int32_t AsioDriverList::CloseDriver(int32_t id)
{
    DriverEntry* e = Find(id);
    if (e && e->driver) {
        IASIO* d = e->driver;
        e->driver = nullptr;
        try {
            d->Release();
        } catch (...) {
        }
    }
    return 0;
}

// The buffer must hold 64 units. Without a current driver it receives an empty string, which
// LoadDriver uses as its test for whether there was a previous driver.
bool AsioDriverList::GetCurrentName(char16_t* buffer64) const
{
    if (mCurrent >= 0 && GetDriverName(mCurrent, buffer64, 64) == 0)
        return true;
    buffer64[0] = 0;
    return false;
}

// Each buffer must hold 64 units. A negative maximum fills nothing and returns 0.
int32_t AsioDriverList::GetNames(char16_t** buffers, int32_t maximum) const
{
    const int32_t n = mCount < maximum ? mCount : maximum;
    for (int32_t i = 0; i < n; ++i)
        GetDriverName(i, buffers[i], 64);
    return n < 0 ? 0 : n;
}

void AsioDriverList::RemoveCurrentDriver()
{
    if (mCurrent != -1) {
        if (DriverEntry* e = Find(mCurrent); e && e->driver == theAsioDriver)
            theAsioDriver = nullptr;
        CloseDriver(mCurrent);
    }
    mCurrent = -1;
}

// Names are compared in the form GetDriverName gives for 64 units, so a long name has to be passed
// shortened, as GetNames returns it; the first of several equal names wins. False means the asked
// driver is not open, though the previous one may be again.
bool AsioDriverList::LoadDriver(const char16_t* name)
{
    if (!name)
        return false;
    char16_t buffer[64];
    int32_t match = -1;
    for (int32_t i = 0; i < mCount && match < 0; ++i)
        if (GetDriverName(i, buffer, 64) == 0 && UTF16String(buffer) == name)
            match = i;
    if (match < 0)
        return false;

    // The previous name is read first because RemoveCurrentDriver resets mCurrent.
    char16_t previous[64];
    GetCurrentName(previous);
    RemoveCurrentDriver();
    IASIO* driver = nullptr;
    if (OpenDriver(match, &driver) == 0) {
        theAsioDriver = driver;
        mCurrent = match;
        return true;
    }
    theAsioDriver = nullptr;
    GetDriverName(match, buffer, 64);
    // This goes one level deep at most: mCurrent is -1 by now, so the nested call finds no
    // previous name to go back to.
    if (previous[0] && UTF16String(previous) != UTF16String(buffer))
        LoadDriver(previous);
    return false;
}

// The placeholder name written first remains when initialisation fails, and AsioHost::UnloadDriver
// compares against it to tell whether there is a started driver to shut down.
ASIOError ASIOInit(ASIODriverInfo* info)
{
    info->driverVersion = 0;
    CopyNarrow(info->name, sizeof(info->name), "No ASIO Driver");
    if (!theAsioDriver)
        return ASE_NotPresent;
    ASIOBool ok = ASIOFalse;
    try {
        ok = theAsioDriver->init(info->sysRef);
    } catch (...) {
        ok = ASIOFalse;
    }
    if (!ok) {
        char message[124] = {};
        try {
            theAsioDriver->getErrorMessage(message);
        } catch (...) {
        }
        // The last byte is forced to zero in case the driver filled the array without ending the
        // text; the 32-byte name below gets the same treatment.
        message[123] = 0;
        CopyNarrow(info->errorMessage, sizeof(info->errorMessage), message);
        // The entry keeps the object; it is released when the entry closes.
        theAsioDriver = nullptr;
        return ASE_NotPresent;
    }
    CopyNarrow(info->errorMessage, sizeof(info->errorMessage), "No ASIO Driver Error");
    char name[32] = {};
    theAsioDriver->getDriverName(name);
    name[31] = 0;
    CopyNarrow(info->name, sizeof(info->name), name);
    info->driverVersion = theAsioDriver->getDriverVersion();
    return ASE_OK;
}

ASIOError ASIOExit()
{
    // With theAsioDriver null the current entry is left open. A driver whose ASIOInit failed is
    // therefore closed by a direct call of RemoveCurrentDriver.
    if (theAsioDriver && asioDrivers)
        asioDrivers->RemoveCurrentDriver();
    theAsioDriver = nullptr;
    return ASE_OK;
}

ASIOError ASIOStart() { return theAsioDriver ? theAsioDriver->start() : ASE_NotPresent; }
ASIOError ASIOStop() { return theAsioDriver ? theAsioDriver->stop() : ASE_NotPresent; }

ASIOError ASIOGetChannels(int32_t* inputs, int32_t* outputs)
{
    // The results are zeroed so that a caller that ignores the error does not go on with old
    // counts. The other calls that zero their results do so for the same reason.
    if (!theAsioDriver) {
        *inputs = *outputs = 0;
        return ASE_NotPresent;
    }
    return theAsioDriver->getChannels(inputs, outputs);
}

ASIOError ASIOGetLatencies(int32_t* input, int32_t* output)
{
    if (!theAsioDriver) {
        *input = *output = 0;
        return ASE_NotPresent;
    }
    return theAsioDriver->getLatencies(input, output);
}

ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity)
{
    if (!theAsioDriver) {
        *minSize = *maxSize = *preferred = *granularity = 0;
        return ASE_NotPresent;
    }
    return theAsioDriver->getBufferSize(minSize, maxSize, preferred, granularity);
}

ASIOError ASIOCanSampleRate(ASIOSampleRate rate)
{
    return theAsioDriver ? theAsioDriver->canSampleRate(rate) : ASE_NotPresent;
}
ASIOError ASIOGetSampleRate(ASIOSampleRate* rate)
{
    // Without a driver *rate is left as it was, so callers set it beforehand.
    return theAsioDriver ? theAsioDriver->getSampleRate(rate) : ASE_NotPresent;
}
ASIOError ASIOSetSampleRate(ASIOSampleRate rate)
{
    return theAsioDriver ? theAsioDriver->setSampleRate(rate) : ASE_NotPresent;
}

ASIOError ASIOGetSamplePosition(int64_t* position, int64_t* timeStamp)
{
    return theAsioDriver ? theAsioDriver->getSamplePosition(position, timeStamp) : ASE_NotPresent;
}

ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info)
{
    if (!theAsioDriver) {
        info->channelGroup = -1;
        info->type = 0;
        CopyNarrow(info->name, sizeof(info->name), "None");
        return ASE_NotPresent;
    }
    return theAsioDriver->getChannelInfo(info);
}

ASIOError ASIOCreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t size, const ASIOCallbacks* callbacks)
{
    if (!theAsioDriver) {
        for (int32_t i = 0; infos && i < count; ++i)
            infos[i].buffers[0] = infos[i].buffers[1] = nullptr;
        return ASE_NotPresent;
    }
    return theAsioDriver->createBuffers(infos, count, size, callbacks);
}

ASIOError ASIODisposeBuffers() { return theAsioDriver ? theAsioDriver->disposeBuffers() : ASE_NotPresent; }
ASIOError ASIOControlPanel() { return theAsioDriver ? theAsioDriver->controlPanel() : ASE_NotPresent; }
ASIOError ASIOFuture(int32_t selector, void* argument)
{
    return theAsioDriver ? theAsioDriver->future(selector, argument) : ASE_NotPresent;
}
ASIOError ASIOOutputReady() { return theAsioDriver ? theAsioDriver->outputReady() : ASE_NotPresent; }

} // namespace Zq
