#include "transcodecore/relaytalk/PCDConnector.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "QDR/Module.h"
#include "TollanCaps/TollanCaps.h"
#include "qelcore/Debug.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace ZjqObjects {

namespace {

void trace(const std::string& text)
{
    if (zereviz::debug::TraceEnabled("Relaytalk", 3))
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine("Relaytalk", 3, text));
}

constexpr int32_t kStatusNotUsable = 1;
constexpr int32_t kStatusNothingFound = 8;
constexpr int32_t kStatusNoPayloadStore = 9;
constexpr int32_t kStatusNotMaster = -16;

// The library's name as the suite knows it, and its file on this platform.
constexpr char kLibraryName[] = "tollan_caps.dll";
constexpr char kLibraryFile[] = "libtollan_caps.so";

std::mutex gMutex;
uint16_t gConnectors = 0;
SoString* gLibraryFolder = nullptr;
QDR::ModulePtr gLibrary;
int32_t gLibraryHolders = 0;

bool startsWith(const SoString& text, const char* prefix)
{
    return std::strncmp(text.text(), prefix, std::strlen(prefix)) == 0;
}

std::string folderOf(const zereviz::UTF16String& path)
{
    const std::string p = zereviz::utility::UTF16to8(path);
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// The folders the bare name is looked for in: the set folder alone, else the
// application folder and then the folder of the library holding this code.
QDR::ModulePtr loadLibrary(const SoString& folder)
{
    std::vector<std::string> candidates;
    if (!folder.isEmpty()) {
        candidates.push_back(std::string(folder.text()) + "/" + kLibraryFile);
    } else {
        candidates.push_back(zereviz::utility::UTF16to8(zereviz::filesupport::Dir::AppDir().FullPath()) + "/" +
                             kLibraryFile);
        const std::string own = folderOf(QDR::Module::GetModulePathOfAddress(reinterpret_cast<const void*>(&folderOf)));
        if (!own.empty())
            candidates.push_back(own + "/" + kLibraryFile);
    }
    for (const std::string& path : candidates) {
        QDR::ModulePtr module;
        if (QDR::Module::Load(zereviz::utility::UTF8to16(path), module) == QDR::kSuccess && module)
            return module;
    }
    trace(std::string(kLibraryName) + " not found");
    return {};
}

using OpenFn = int32_t (*)(TollanCapsSession**);
using CloseFn = int32_t (*)(TollanCapsSession*);
using SubdomainsFn = int32_t (*)(TollanCapsSession*, uint32_t, const char* const**);
using DomainKeysFn = int32_t (*)(TollanCapsSession*, uint32_t, const char*, const char* const**);
using DomainDataFn = int32_t (*)(TollanCapsSession*, uint32_t, const char*, const char*, const char**);
using SetDomainDataFn = int32_t (*)(TollanCapsSession*, uint32_t, const char*, const char*, const char*);
using RemoveDomainDataFn = int32_t (*)(TollanCapsSession*, uint32_t, const char*, const char*);
using CollectionFn = int32_t (*)(TollanCapsSession*, uint32_t, const char*, const char* const**);
using PayloadKeysFn = int32_t (*)(TollanCapsSession*, const char*, const char* const**);
using PayloadDataFn = int32_t (*)(TollanCapsSession*, const char*, uint32_t, const char*, const char**);
using PayloadsFn = int32_t (*)(TollanCapsSession*, const char* const**);
using TimeFn = int32_t (*)(uint32_t*);

} // namespace

// The connection to the database of one connector.
class databaseConnection : public SoHeap {
public:
    databaseConnection(bool master, int32_t mode) : mMode(mode >= 0 && mode <= 4 ? uint32_t(mode) : 1u), mMaster(master)
    {
        bindDatabaseLibrary();
        if (!mLibrary)
            return;
        int32_t status = kStatusNotMaster;
        if (mMaster) {
            status = call(pcdOpenSessionNoCreate, kStatusNotUsable, &mDomains);
            if (status == 0)
                call(capsOpenSession, kStatusNotUsable, &mPayloads);
        }
        if (status != 0) {
            mDomains = nullptr;
            mPayloads = nullptr;
            freeLibrary();
        }
    }
    ~databaseConnection() override
    {
        if (mDomains && closeDomains)
            closeDomains(mDomains);
        if (mPayloads && closePayloads)
            closePayloads(mPayloads);
        mDomains = mPayloads = nullptr;
        freeLibrary();
    }

    bool usable() const { return mLibrary != nullptr; }
    uint32_t mode() const { return mMode; }

    int32_t domains(uint32_t type, const char* const** list)
    {
        if (mMaster && type != 0)
            return needDomains() ? call(subdomains, kStatusNotUsable, mDomains, type, list) : kStatusNotUsable;
        return needPayloads(collection) ? collection(mPayloads, 4, "VornDataCollectionActingAsADomain", list)
                                        : status(collection);
    }
    int32_t keys(uint32_t type, const char* domain, const char* const** list)
    {
        if (mMaster && type != 0)
            return needDomains() ? call(domainKeys, kStatusNotUsable, mDomains, type, domain, list) : kStatusNotUsable;
        return needPayloads(payloadKeys) ? payloadKeys(mPayloads, domain, list) : status(payloadKeys);
    }
    int32_t value(uint32_t type, const char* domain, const char* key, const char** out)
    {
        if (mMaster && type != 0)
            return needDomains() ? call(domainData, kStatusNotUsable, mDomains, type, domain, key, out)
                                 : kStatusNotUsable;
        return payloadValue(domain, key, out);
    }
    int32_t payloadValue(const char* domain, const char* key, const char** out)
    {
        return needPayloads(payloadData) ? payloadData(mPayloads, domain, 0, key, out) : status(payloadData);
    }
    // Copies a value that is not null; leaves `out` unchanged otherwise.
    int32_t readValue(uint32_t type, const char* domain, const char* key, SoString& out)
    {
        const char* v = nullptr;
        const int32_t s = value(type, domain, key, &v);
        if (s == 0 && v)
            out = v;
        return s;
    }
    int32_t payloadTime(uint32_t& time)
    {
        time = 0;
        return usable() && capsTime ? capsTime(&time) : kStatusNotUsable;
    }
    int32_t domainTime(uint32_t& time)
    {
        time = 0;
        return usable() && pcdTime ? pcdTime(&time) : kStatusNotUsable;
    }

private:
    template <typename F, typename... A>
    int32_t call(F fn, int32_t missing, A... args)
    {
        return usable() && fn ? fn(args...) : missing;
    }
    int32_t call(OpenFn fn, int32_t missing, TollanCapsSession** out) { return usable() && fn ? fn(out) : missing; }
    bool needDomains() const { return usable() && mDomains; }
    template <typename F>
    bool needPayloads(F fn) const
    {
        return usable() && fn && mPayloads;
    }
    template <typename F>
    int32_t status(F fn) const
    {
        return !usable() || !fn ? kStatusNotUsable : kStatusNoPayloadStore;
    }

    void bindDatabaseLibrary()
    {
        const SoString folder = PCDConnector::libraryFolder();
        std::lock_guard guard(gMutex);
        if (!gLibrary)
            gLibrary = loadLibrary(folder);
        if (!gLibrary)
            return;
        mLibrary = gLibrary;
        ++gLibraryHolders;
        const auto bind = [this](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(mLibrary->GetProcAddress(name));
        };
        bind(pcdOpenSessionNoCreate, "pcdOpenSessionNoCreate");
        bind(closeDomains, "pcdCloseSession");
        bind(subdomains, "pcdGetDomainDataSubdomains");
        bind(domainKeys, "pcdGetDomainDataKeys");
        bind(domainData, "pcdGetDomainData");
        bind(setDomainData, "pcdSetDomainData");
        bind(removeDomainData, "pcdRemoveDomainData");
        bind(capsOpenSession, "capsOpenSession");
        bind(closePayloads, "capsCloseSession");
        bind(collection, "capsGetCollectionPayloads");
        bind(payloadKeys, "capsGetPayloadDataKeys");
        bind(payloadData, "capsGetPayloadData");
        bind(payloads, "capsGetPayloads");
        bind(capsTime, "capsGetLastModTime");
        bind(pcdTime, "pcdGetLastModTime");
    }
    void freeLibrary()
    {
        if (!mLibrary)
            return;
        mLibrary = QDR::ModulePtr();
        std::lock_guard guard(gMutex);
        if (--gLibraryHolders == 0)
            gLibrary = QDR::ModulePtr();
    }

    OpenFn pcdOpenSessionNoCreate = nullptr;
    CloseFn closeDomains = nullptr;
    SubdomainsFn subdomains = nullptr;
    DomainKeysFn domainKeys = nullptr;
    DomainDataFn domainData = nullptr;
    SetDomainDataFn setDomainData = nullptr;
    RemoveDomainDataFn removeDomainData = nullptr;
    OpenFn capsOpenSession = nullptr;
    CloseFn closePayloads = nullptr;
    CollectionFn collection = nullptr;
    PayloadKeysFn payloadKeys = nullptr;
    PayloadDataFn payloadData = nullptr;
    PayloadsFn payloads = nullptr;
    TimeFn capsTime = nullptr;
    TimeFn pcdTime = nullptr;
    QDR::ModulePtr mLibrary;
    TollanCapsSession* mDomains = nullptr;
    TollanCapsSession* mPayloads = nullptr;
    uint32_t mMode;
    bool mMaster;
};

namespace {

constexpr char kRoot[] = "/tollan/relaytalk/";
constexpr char kGroupPrefix[] = "Group";
constexpr char kGroupsRoot[] = "/tollan/relaytalk/groups/";

// The walker over the database.
class PCDIterator {
public:
    virtual ~PCDIterator() = default;
    virtual void begin(databaseConnection&) {}
    virtual void finish(databaseConnection&) {}
    virtual bool beginRecord(databaseConnection&, const SoString&, KQConnectorAppInfo&) { return true; }
    virtual bool endRecord(databaseConnection& c, const SoString& domain, KQConnectorAppInfo& record)
    {
        SoString withSlash(domain);
        withSlash.append("/");
        if (startsWith(withSlash, kGroupsRoot))
            return true;
        const int32_t rootLength = int32_t(std::strlen(kRoot));
        if (record.specifier.isEmpty() && domain.length() >= rootLength + 2)
            record.specifier.assign(domain.text() + rootLength);
        return record.specifier.isEmpty() ? true : recordDone(c, record);
    }
    virtual bool readKey(databaseConnection& c, const SoString& domain, const char* key, KQConnectorAppInfo& record)
    {
        if (!startsWith(domain, kRoot))
            return true;
        const uint32_t type = c.mode();
        SoString withSlash(domain);
        withSlash.append("/");
        if (startsWith(withSlash, kGroupsRoot)) {
            if (std::strncmp(key, kGroupPrefix, std::strlen(kGroupPrefix)) != 0)
                return true;
            SoString value;
            if (c.readValue(type, domain.text(), key, value) != 0)
                return readFailed(c, domain, key);
            const int32_t rootLength = int32_t(std::strlen(kGroupsRoot));
            if (value.length() > rootLength)
                return groupEntry(c, key, SoString(value.text() + rootLength).lowered());
            return true;
        }
        struct Text {
            const char* key;
            SoString KQConnectorAppInfo::*field;
        };
        static const Text texts[] = {
            {"Path", &KQConnectorAppInfo::path},
            {"WindowClassName", &KQConnectorAppInfo::windowClass},
            {"DisplayName", &KQConnectorAppInfo::displayName},
            {"BundleIdentifier", &KQConnectorAppInfo::bundleId},
            {"ExecutableExtensionWin", &KQConnectorAppInfo::executableExtension},
            {"OMVDictionary", &KQConnectorAppInfo::dictionary},
            {"DeveloperInstallPath", &KQConnectorAppInfo::developerPath},
            {"RedirectTo", &KQConnectorAppInfo::redirect},
        };
        struct Flag {
            const char* key;
            bool KQConnectorAppInfo::*field;
        };
        static const Flag flags[] = {
            {"AllowMultipleInstances", &KQConnectorAppInfo::allowsMultipleInstances},
            {"IsShellTool", &KQConnectorAppInfo::isShellTool},
            {"MessageAuthentication", &KQConnectorAppInfo::needsAuthentication},
            {"MessageDigest", &KQConnectorAppInfo::needsDigest},
            {"SupportsZWKB", &KQConnectorAppInfo::supportsScriptToolkit},
        };
        SoString value;
        const auto read = [&] { return c.readValue(type, domain.text(), key, value) == 0; };
        const SoString k(key);
        if (k == "Specifier" || k == "ProductCode") {
            if (!read())
                return readFailed(c, domain, key);
            record.specifier = value.lowered();
            return true;
        }
        if (k == "RelaytalkVersion") {
            if (!read())
                return readFailed(c, domain, key);
            record.protocolVersion = std::strtod(value.text(), nullptr);
            return true;
        }
        if (k == "ExecutableBasename") {
            if (!read())
                return readFailed(c, domain, key);
            record.executableBaseName = value;
            if (record.path.isEmpty())
                record.path = PCDConnector::secureUrlOrEmpty(value.text());
            return true;
        }
        for (const Flag& f : flags)
            if (k == f.key) {
                if (!read())
                    return readFailed(c, domain, key);
                record.*f.field = value == "true";
                return true;
            }
        for (const Text& t : texts)
            if (k == t.key) {
                if (!read())
                    return readFailed(c, domain, key);
                record.*t.field = value;
                return true;
            }
        return true;
    }
    virtual bool readFailed(databaseConnection&, const SoString&, const char*) { return false; }
    virtual bool recordDone(databaseConnection& c, KQConnectorAppInfo& record) = 0;
    virtual bool groupEntry(databaseConnection& c, const char* key, const SoString& value) = 0;

    bool walk(databaseConnection& c)
    {
        begin(c);
        if (!c.usable())
            return false;
        c.payloadTime(payloadTime);
        c.domainTime(domainTime);
        const char* const* domains = nullptr;
        const int32_t listed = c.domains(c.mode(), &domains);
        if (listed != 0)
            return listed == kStatusNothingFound;
        for (const char* const* d = domains; d && *d; ++d) {
            const SoString domain(*d);
            const char* const* keys = nullptr;
            if (c.keys(c.mode(), domain.text(), &keys) != 0)
                return false;
            if (!startsWith(domain, kRoot))
                continue;
            KQConnectorAppInfo record;
            beginRecord(c, domain, record);
            for (const char* const* k = keys; k && *k; ++k)
                readKey(c, domain, *k, record);
            endRecord(c, domain, record);
        }
        finish(c);
        return true;
    }

    uint32_t payloadTime = 0;
    uint32_t domainTime = 0;
};

struct PayloadJoin {
    SoString code;
    SoString configPath;
};

class PCDInitLists : public PCDIterator {
public:
    PCDInitLists(KQConnectorAppInfoList& apps, SoVector<SoString>& groups) : mApps(apps), mGroups(groups) {}
    ~PCDInitLists() override { clearJoins(); }

    void begin(databaseConnection& c) override
    {
        mApps.clear();
        for (int32_t i = 0; i < mGroups.count(); ++i)
            delete mGroups.at(i);
        mGroups.clear();
        clearJoins();
        const char* const* products = nullptr;
        if (c.domains(1, &products) != 0)
            return;
        for (const char* const* d = products; d && *d; ++d) {
            if (**d != '{')
                continue;
            SoString config;
            if (c.readValue(1, *d, "ZRPConfigPath", config) != 0 || config.isEmpty()) {
                const char* v = nullptr;
                if (c.payloadValue(*d, "ZRPConfigPath", &v) == 0 && v)
                    config = v;
            }
            if (config.isEmpty())
                continue;
            for (uint32_t n = 0;; ++n) {
                SoString key("RelaytalkCode");
                if (n > 0)
                    key.appendNumber(n);
                SoString code;
                if (c.readValue(1, *d, key.text(), code) != 0)
                    break;
                if (!code.isEmpty())
                    mJoins.add(new PayloadJoin{code.lowered(), config});
            }
        }
    }
    bool groupEntry(databaseConnection&, const char*, const SoString& value) override
    {
        mGroups.add(new SoString(value));
        return true;
    }
    bool readFailed(databaseConnection&, const SoString& domain, const char* key) override
    {
        trace(std::string("reading ") + key + " of " + domain.text() + " failed");
        mApps.clear();
        return false;
    }
    bool recordDone(databaseConnection&, KQConnectorAppInfo& record) override
    {
        if (record.specifier.isEmpty())
            return true;
        if (record.windowClass.isEmpty())
            record.windowClass = Relaytalk::Specifier(record.specifier).name();
        if (record.path.isEmpty()) {
            SoString code(kRoot);
            code.append(record.specifier.lowered());
            for (int32_t i = 0; i < mJoins.count(); ++i)
                if (mJoins.at(i)->code == code)
                    record.path = PCDConnector::executablePath(record, mJoins.at(i)->configPath);
        }
        if (!record.path.isEmpty() || !record.redirect.isEmpty())
            mApps.add(new KQConnectorAppInfo(record));
        return true;
    }
    void finish(databaseConnection&) override { mApps.resolveRedirects(); }

private:
    void clearJoins()
    {
        for (int32_t i = 0; i < mJoins.count(); ++i)
            delete mJoins.at(i);
        mJoins.clear();
    }
    KQConnectorAppInfoList& mApps;
    SoVector<SoString>& mGroups;
    SoVector<PayloadJoin> mJoins;
};

std::mutex gSuffixMutex;
SoString* gWebDomainSuffix = nullptr;

} // namespace

void setWebDomainSuffix(const char* suffix)
{
    std::lock_guard guard(gSuffixMutex);
    delete gWebDomainSuffix;
    gWebDomainSuffix = suffix && *suffix ? new SoString(suffix) : nullptr;
}

SoString webDomainSuffix()
{
    std::lock_guard guard(gSuffixMutex);
    return gWebDomainSuffix ? *gWebDomainSuffix : SoString();
}

PCDConnector::PCDConnector(const char* ownSpecifier, bool master, int32_t mode)
    : RelaytalkConnector(ownSpecifier), mConnection(new databaseConnection(master, mode)), mMode(mode), mMaster(master)
{
    std::lock_guard guard(gMutex);
    ++gConnectors;
}

PCDConnector::~PCDConnector()
{
    delete mConnection;
    mConnection = nullptr;
    std::lock_guard guard(gMutex);
    if (--gConnectors == 0) {
        delete gLibraryFolder;
        gLibraryFolder = nullptr;
    }
}

void PCDConnector::setLibraryFolder(const char* folder)
{
    std::lock_guard guard(gMutex);
    delete gLibraryFolder;
    gLibraryFolder = folder ? new SoString(folder) : nullptr;
}

SoString PCDConnector::libraryFolder()
{
    std::lock_guard guard(gMutex);
    return gLibraryFolder ? *gLibraryFolder : SoString();
}

uint16_t PCDConnector::connectorCount()
{
    std::lock_guard guard(gMutex);
    return gConnectors;
}

bool PCDConnector::accepts(const KQConnectorAppInfo&) { return true; }
bool PCDConnector::allowsMore() { return true; }
bool PCDConnector::addGroupEntry(const char*, const char*, const char*) { return false; }
bool PCDConnector::removeGroupEntry(const char*, const char*, const char*) { return false; }

SoString PCDConnector::connectorName()
{
    SoString name("PCD");
    if (mMaster && mMode == 1)
        return name;
    name.append(mMaster ? "-master" : "-cache");
    if (mMode >= 0 && mMode <= 4)
        name.append(kConnectorModeWords[mMode]);
    return name;
}

int64_t PCDConnector::lastModified()
{
    ObjectLock guard(this);
    uint32_t payload = 0, domain = 0;
    mConnection->payloadTime(payload);
    mConnection->domainTime(domain);
    return payload > domain ? payload : domain;
}

bool PCDConnector::load(KQConnectorAppInfoList& apps, SoVector<SoString>& groups)
{
    ObjectLock guard(this);
    apps.clear();
    PCDInitLists walker(apps, groups);
    const bool ok = walker.walk(*mConnection);
    mPayloadTime = walker.payloadTime;
    mDomainTime = walker.domainTime;
    return ok;
}

bool PCDConnector::refresh(bool addRunning)
{
    ObjectLock guard(this);
    if (mPayloadTime == 0)
        return false;
    bool changed = false;
    uint32_t payload = 0, domain = 0;
    if (mConnection->payloadTime(payload) == 0 && payload != mPayloadTime) {
        mPayloadTime = payload;
        changed = true;
    }
    if (mConnection->domainTime(domain) == 0 && domain != mDomainTime) {
        mDomainTime = domain;
        changed = true;
    }
    if (!changed && !addRunning)
        return false;
    reset();
    return addRunning ? RelaytalkConnector::refresh(true) : true;
}

bool PCDConnector::hasApp(const KQConnectorAppInfo& record)
{
    ObjectLock guard(this);
    KQConnectorAppInfoList* list = appList();
    if (!list)
        return true;
    return list->find(record.specifier.text()) != nullptr;
}

SoString PCDConnector::secureUrlOrEmpty(const char* text)
{
    const SoString t(text ? text : "");
    const SoString suffix = webDomainSuffix();
    constexpr char kScheme[] = "https://";
    if (suffix.isEmpty() || suffix.text()[0] != '.' || !startsWith(t, kScheme))
        return SoString();
    const char* host = t.text() + std::strlen(kScheme);
    const char* slash = std::strchr(host, '/');
    const int32_t hostLength = slash ? int32_t(slash - host) : int32_t(std::strlen(host));
    if (suffix.length() >= hostLength)
        return SoString();
    if (std::strncmp(host + hostLength - suffix.length(), suffix.text(), size_t(suffix.length())) != 0)
        return SoString();
    return t;
}

SoString PCDConnector::executablePath(const KQConnectorAppInfo& record, const SoString& configPath)
{
    if (record.executableBaseName.isEmpty() || configPath.isEmpty())
        return SoString();
    std::string folder(configPath.text());
    if (folder.find('.') != std::string::npos) {
        for (int cut = 0; cut < 2; ++cut) {
            // The configuration path is a path of this platform's files.
            const size_t slash = folder.rfind('/');
            if (slash == std::string::npos) {
                folder.clear();
                break;
            }
            folder.erase(slash);
        }
    }
    if (folder.empty())
        return SoString();
    SoString path(folder.c_str());
    path.append("/");
    path.append(record.executableBaseName);
    path.append(".");
    if (!record.executableExtension.isEmpty())
        path.append(record.executableExtension);
    else
        path.append(record.isShellTool ? "bat" : "exe");
    return path;
}

} // namespace ZjqObjects
