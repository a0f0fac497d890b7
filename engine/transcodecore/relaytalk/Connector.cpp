#include "transcodecore/relaytalk/Connector.h"
#include "transcodecore/relaytalk/PCDConnector.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "QDR/Module.h"
#include "qelcore/Debug.h"
#include "Win32/Crypto.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Diagnostics.h"
#include "transcodecore/relaytalk/Launch.h"
#include "transcodecore/relaytalk/Thread.h"
#include "transcodecore/relaytalk/Identity.h"

namespace ZjqObjects {

namespace {

void trace(const std::string& text)
{
    if (zereviz::debug::TraceEnabled("Relaytalk", 3))
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine("Relaytalk", 3, text));
}

double number(const SoString& s) { return std::atof(s.text()); }

bool endsWith(const SoString& s, const char* tail)
{
    int32_t n = int32_t(std::strlen(tail));
    return s.length() >= n && std::strcmp(s.text() + s.length() - n, tail) == 0;
}

// The specifier without its tag.
Relaytalk::Specifier untagged(const Relaytalk::Specifier& s)
{
    Relaytalk::Specifier copy(s);
    copy.setTag("");
    return copy;
}

std::mutex gConnectorMutex;
RelaytalkConnector* gConnector = nullptr;
bool gDestroyed = false;

} // namespace

// ---- records

bool KQConnectorAppInfo::operator==(const KQConnectorAppInfo& o) const
{
    return specifier == o.specifier && path == o.path && windowClass == o.windowClass && bundleId == o.bundleId &&
           displayName == o.displayName && protocolVersion == o.protocolVersion &&
           allowsMultipleInstances == o.allowsMultipleInstances && isShellTool == o.isShellTool &&
           supportsScriptToolkit == o.supportsScriptToolkit && needsAuthentication == o.needsAuthentication &&
           needsDigest == o.needsDigest && executableBaseName == o.executableBaseName &&
           executableExtension == o.executableExtension && dictionary == o.dictionary &&
           developerPath == o.developerPath && redirect == o.redirect;
}

KQConnectorAppInfoList::~KQConnectorAppInfoList() { clear(); }

void KQConnectorAppInfoList::clear()
{
    ObjectLock guard(this);
    for (int32_t i = 0; i < mRecords.count(); ++i)
        delete mRecords.at(i);
    mRecords.clear();
    mLastUpdated = nullptr;
}

int32_t KQConnectorAppInfoList::count() const
{
    ObjectLock guard(this);
    return mRecords.count();
}

KQConnectorAppInfo* KQConnectorAppInfoList::at(int32_t index) const
{
    ObjectLock guard(this);
    return mRecords.at(index);
}

KQConnectorAppInfo* KQConnectorAppInfoList::copyAt(int32_t index) const
{
    ObjectLock guard(this);
    KQConnectorAppInfo* r = mRecords.at(index);
    return r ? new KQConnectorAppInfo(*r) : nullptr;
}

KQConnectorAppInfo* KQConnectorAppInfoList::find(const char* specifier, int32_t* index) const
{
    ObjectLock guard(this);
    if (index)
        *index = -1;
    if (!specifier || !*specifier)
        return nullptr;
    for (int32_t i = 0; i < mRecords.count(); ++i) {
        if (mRecords.at(i)->specifier == specifier) {
            if (index)
                *index = i;
            return mRecords.at(i);
        }
    }
    Relaytalk::Specifier s(specifier);
    if (s.instance().isEmpty())
        return nullptr;
    s.setInstance("");
    for (int32_t i = 0; i < mRecords.count(); ++i) {
        if (mRecords.at(i)->specifier == s) {
            if (index)
                *index = i;
            return mRecords.at(i);
        }
    }
    return nullptr;
}

KQConnectorAppInfo* KQConnectorAppInfoList::copyOfFound(const char* specifier) const
{
    ObjectLock guard(this);
    KQConnectorAppInfo* r = find(specifier);
    return r ? new KQConnectorAppInfo(*r) : nullptr;
}

bool KQConnectorAppInfoList::add(KQConnectorAppInfo* record)
{
    if (!record)
        return false;
    ObjectLock guard(this);
    for (int32_t i = 0; i < mRecords.count(); ++i) {
        if (*mRecords.at(i) == *record) {
            delete record;
            return false;
        }
    }
    mRecords.add(record);
    mLastUpdated = record;
    return true;
}

bool KQConnectorAppInfoList::remove(const KQConnectorAppInfo& record)
{
    ObjectLock guard(this);
    for (int32_t i = 0; i < mRecords.count(); ++i) {
        if (*mRecords.at(i) == record) {
            KQConnectorAppInfo* gone = mRecords.removeAt(i);
            if (gone == mLastUpdated)
                mLastUpdated = nullptr;
            delete gone;
            return true;
        }
    }
    return false;
}

bool KQConnectorAppInfoList::setProcessId(const char* specifier, uint32_t processId)
{
    ObjectLock guard(this);
    for (int32_t i = 0; i < mRecords.count(); ++i) {
        if (mRecords.at(i)->specifier == specifier) {
            mRecords.at(i)->processId = processId;
            mLastUpdated = mRecords.at(i);
            return true;
        }
    }
    return false;
}

SoString KQConnectorAppInfoList::resolvedPath(int32_t index, SoVector<KQConnectorAppInfo>& chain,
                                              SoVector<KQConnectorAppInfo>& done)
{
    KQConnectorAppInfo* r = mRecords.at(index);
    if (r->redirect.isEmpty())
        return r->path;
    for (int32_t i = 0; i < done.count(); ++i)
        if (done.at(i) == r)
            return r->path;
    for (int32_t i = 0; i < chain.count(); ++i) {
        if (chain.at(i) == r) {
            // A record on the current chain keeps its own path.
            trace(std::string("redirect cycle at ") + r->specifier.text());
            return r->path;
        }
    }
    chain.add(r);
    int32_t target = -1;
    find(r->redirect.text(), &target);
    if (target >= 0) {
        SoString p = resolvedPath(target, chain, done);
        r->path = p.isEmpty() ? mRecords.at(target)->path : p;
    }
    chain.remove(r);
    done.add(r);
    return r->path;
}

bool KQConnectorAppInfoList::resolveRedirects()
{
    ObjectLock guard(this);
    bool any = false;
    SoVector<KQConnectorAppInfo> chain;
    SoVector<KQConnectorAppInfo> done;
    for (int32_t i = 0; i < mRecords.count(); ++i) {
        if (mRecords.at(i)->redirect.isEmpty())
            continue;
        any = true;
        resolvedPath(i, chain, done);
    }
    return any;
}

bool splitGroupEntry(const SoString& entry, SoString& group, SoString& version, SoString& specifier)
{
    const char* t = entry.text();
    const char* first = std::strchr(t, '/');
    const char* last = std::strrchr(t, '/');
    if (!first || first == last)
        return false;
    group.assign(t, int32_t(first - t));
    version.assign(first + 1, int32_t(last - first - 1));
    specifier.assign(last + 1);
    return true;
}

// ---- the connector

RelaytalkConnector::RelaytalkConnector(const char* ownName) : mOwnName(ownName) {}

RelaytalkConnector::~RelaytalkConnector()
{
    ObjectLock guard(this);
    if (mGroups) {
        for (int32_t i = 0; i < mGroups->count(); ++i)
            delete mGroups->at(i);
        delete mGroups;
        mGroups = nullptr;
    }
    delete mApps;
    mApps = nullptr;
    mLoaded = false;
}

RelaytalkConnector* RelaytalkConnector::connector()
{
    std::lock_guard<std::mutex> g(gConnectorMutex);
    return gConnector;
}

bool RelaytalkConnector::createConnector(const char* ownSpecifier)
{
    std::lock_guard<std::mutex> g(gConnectorMutex);
    if (!gConnector && !gDestroyed)
        gConnector = makeConnector(ownSpecifier, "default");
    return true;
}

void RelaytalkConnector::setConnector(RelaytalkConnector* c)
{
    RelaytalkConnector* old = nullptr;
    {
        std::lock_guard<std::mutex> g(gConnectorMutex);
        if (c == gConnector)
            return;
        if (gDestroyed) {
            // The connector is handed over: one that is refused goes too.
            old = c;
        } else {
            old = gConnector;
            gConnector = c;
        }
    }
    delete old;
}

void RelaytalkConnector::destroyConnector()
{
    RelaytalkConnector* old;
    {
        std::lock_guard<std::mutex> g(gConnectorMutex);
        old = gConnector;
        gConnector = nullptr;
        gDestroyed = true;
    }
    delete old;
}

void RelaytalkConnector::resetDestroyedForTesting()
{
    std::lock_guard<std::mutex> g(gConnectorMutex);
    gDestroyed = false;
}

RelaytalkConnector* RelaytalkConnector::makeConnector(const char* ownSpecifier, const char* kind)
{
    SoString k(kind);
    if (!k.isEmpty() && k != "default" && k != "PCD")
        return nullptr;
    // Kept only when it could load the list: without the database library
    // or its stores there is no connector.
    auto* made = new PCDConnector(ownSpecifier, true, 1);
    if (made->isLoaded())
        return made;
    delete made;
    return nullptr;
}

KQConnectorAppInfoList* RelaytalkConnector::appList()
{
    ObjectLock guard(this);
    if (!mApps) {
        if (mGroups) {
            for (int32_t i = 0; i < mGroups->count(); ++i)
                delete mGroups->at(i);
            delete mGroups;
        }
        mApps = new KQConnectorAppInfoList;
        mGroups = new SoVector<SoString>;
        mLoaded = load(*mApps, *mGroups);
        if (mLoaded)
            mApps->resolveRedirects();
    }
    return mLoaded ? mApps : nullptr;
}

KQConnectorAppInfo* RelaytalkConnector::recordFor(const Specifier& specifier)
{
    KQConnectorAppInfoList* list = appList();
    if (!list || specifier.isEmpty())
        return nullptr;
    return list->find(specifier.text());
}

bool RelaytalkConnector::isLoaded()
{
    ObjectLock guard(this);
    return appList() != nullptr;
}

bool RelaytalkConnector::launch(const Specifier& specifier, const char* parameters, bool show, RelaytalkContext*)
{
    KQConnectorAppInfo found;
    {
        // The lock only while the list is read: starting may take long.
        ObjectLock guard(this);
        KQConnectorAppInfoList* list = appList();
        KQConnectorAppInfo* r = list && !specifier.isEmpty() ? list->find(specifier.text()) : nullptr;
        if (!r || r->path.isEmpty())
            return false;
        found = *r;
    }
    SoString path = found.path;
    // A developer's build beside the installed program takes its place.
    std::string folder(path.text());
    const size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    const std::string shortcut = folder + "DeveloperApp.lnk";
    if (RelaytalkUtils::fileExists(shortcut.c_str())) {
        const SoString target = RelaytalkUtils::resolveShortcut(shortcut.c_str());
        if (target != shortcut.c_str() && RelaytalkUtils::fileExists(target.text()))
            path = target;
    } else if (RelaytalkUtils::fileExists((folder + "DeveloperApp.pif").c_str())) {
        // The program properties are read through the shell library, looked
        // up by name; this platform has none, so the file gives no path.
        QDR::ModulePtr shell;
        if (QDR::Module::Load(u"shell32.dll", shell) == QDR::kSuccess && shell)
            trace("program properties of DeveloperApp.pif are not read");
    }
    uint32_t processId = 0;
    const bool started =
        RelaytalkUtils::startProgram(path.text(), parameters && *parameters ? parameters : nullptr, !show, processId);
    ObjectLock guard(this);
    KQConnectorAppInfoList* list = appList();
    if (!list)
        return started;
    if (specifier.instance().isEmpty()) {
        list->setProcessId(found.specifier.text(), processId);
    } else if (!list->setProcessId(specifier.text(), processId)) {
        auto* copy = new KQConnectorAppInfo(found);
        copy->specifier = specifier;
        copy->processId = processId;
        list->add(copy);
    }
    return started;
}

void RelaytalkConnector::bringToFront(const Specifier& specifier, RelaytalkContext*)
{
    SoString windowClass;
    {
        ObjectLock guard(this);
        KQConnectorAppInfo* r = recordFor(specifier);
        if (!r)
            return;
        windowClass = r->windowClass;
    }
    RelaytalkUtils::bringWindowToFront(windowClass.text(), 0);
}

uint32_t RelaytalkConnector::count()
{
    ObjectLock guard(this);
    KQConnectorAppInfoList* list = appList();
    return list ? uint32_t(list->count()) : 0;
}

SoString RelaytalkConnector::specifierAt(uint32_t index)
{
    ObjectLock guard(this);
    if (index == 0xFFFFFFFFu)
        return mOwnName;
    KQConnectorAppInfoList* list = appList();
    if (!list || index >= uint32_t(list->count()))
        return SoString();
    return list->at(int32_t(index))->specifier;
}

#define RECORD_FIELD(op, field, fallback)                       \
    SoString RelaytalkConnector::op(const Specifier& specifier) \
    {                                                           \
        ObjectLock guard(this);                                 \
        KQConnectorAppInfo* r = recordFor(specifier);           \
        return r ? r->field : SoString(fallback);               \
    }
RECORD_FIELD(bundleIdOf, bundleId, "")
RECORD_FIELD(executableNameOf, executableBaseName, "")
RECORD_FIELD(executableExtensionOf, executableExtension, "")
RECORD_FIELD(developerPathOf, developerPath, "")
RECORD_FIELD(redirectOf, redirect, "")
#undef RECORD_FIELD

SoString RelaytalkConnector::pathOf(const Specifier& specifier)
{
    ObjectLock guard(this);
    KQConnectorAppInfo* r = recordFor(untagged(specifier));
    return r ? r->path : SoString();
}

SoString RelaytalkConnector::dictionaryOf(const Specifier& specifier)
{
    ObjectLock guard(this);
    KQConnectorAppInfo* r = recordFor(specifier);
    if (!r)
        return SoString();
    return r->dictionary.isEmpty() ? SoString("none") : r->dictionary;
}

bool RelaytalkConnector::supportsScriptToolkit(const Specifier& specifier)
{
    ObjectLock guard(this);
    KQConnectorAppInfo* r = recordFor(specifier);
    return r && !r->path.isEmpty() && r->supportsScriptToolkit;
}

bool RelaytalkConnector::isShellTool(const Specifier& specifier)
{
    ObjectLock guard(this);
    KQConnectorAppInfo* r = recordFor(specifier);
    return r ? r->isShellTool : false;
}

bool RelaytalkConnector::needsAuthentication(const Specifier& specifier)
{
    ObjectLock guard(this);
    KQConnectorAppInfo* r = recordFor(specifier);
    return r ? r->needsAuthentication : true;
}

bool RelaytalkConnector::needsDigest(const Specifier& specifier)
{
    ObjectLock guard(this);
    KQConnectorAppInfo* r = recordFor(specifier);
    return r ? r->needsDigest : true;
}

bool RelaytalkConnector::setProcessId(const Specifier& specifier, uint32_t processId)
{
    ObjectLock guard(this);
    KQConnectorAppInfoList* list = appList();
    return list && !specifier.isEmpty() && list->setProcessId(specifier.text(), processId);
}

uint32_t RelaytalkConnector::processIdOf(const Specifier& specifier)
{
    ObjectLock guard(this);
    KQConnectorAppInfo* r = recordFor(specifier);
    return r ? r->processId : 0;
}

void RelaytalkConnector::reset()
{
    ObjectLock guard(this);
    if (mGroups) {
        for (int32_t i = 0; i < mGroups->count(); ++i)
            delete mGroups->at(i);
        delete mGroups;
        mGroups = nullptr;
    }
    delete mApps;
    mApps = nullptr;
    mLoaded = false;
}

bool RelaytalkConnector::registerApp(const char*, const char*) { return false; }
bool RelaytalkConnector::unregisterApp(const char*, const char*) { return false; }
int64_t RelaytalkConnector::lastModified() { return 0; }
bool RelaytalkConnector::hasApp(const KQConnectorAppInfo&) { return false; }

bool RelaytalkConnector::removeAll()
{
    ObjectLock guard(this);
    bool ok = true;
    KQConnectorAppInfoList* list = appList();
    if (list) {
        for (int32_t i = list->count() - 1; i >= 0; --i) {
            KQConnectorAppInfo* r = list->at(i);
            if (!unregisterApp(r->specifier.text(), r->displayName.text()))
                ok = false;
        }
    }
    if (mGroups) {
        for (int32_t i = 0; i < mGroups->count(); ++i) {
            SoString g, v, s;
            if (!splitGroupEntry(*mGroups->at(i), g, v, s) || !removeGroupEntry(s.text(), g.text(), v.text()))
                ok = false;
        }
    }
    reset();
    return ok;
}

bool RelaytalkConnector::refresh(bool addRunning)
{
    ObjectLock guard(this);
    removeAll();
    const bool loaded = appList() != nullptr;
    return addRunning ? addRunningSuiteApps() : loaded;
}

bool RelaytalkConnector::addApp(const KQConnectorAppInfo& given)
{
    ObjectLock guard(this);
    if (given.specifier.isEmpty() || given.path.isEmpty())
        return false;
    KQConnectorAppInfoList* list = appList();
    if (!list)
        return false;
    KQConnectorAppInfo record(given);
    if (const KQConnectorAppInfo* existing = list->find(record.specifier.text())) {
        if (existing->path == record.path)
            return false;
        if (!unregisterApp(record.specifier.text(), record.displayName.text()))
            return false;
    }
    if (record.isShellTool) {
        // A wrapper that passes nine arguments on to the tool.
        std::string wrapper(record.path.text());
        const size_t n = wrapper.size();
        if (n > 4 && wrapper[n - 4] == '.')
            wrapper.replace(n - 3, 3, "BAT");
        else
            wrapper += ".BAT";
        if (FILE* out = std::fopen(wrapper.c_str(), "w")) {
            char line[4096];
            std::snprintf(line, sizeof line, "@%s %%1 %%2 %%3 %%4 %%5 %%6 %%7 %%8 %%9\n", record.path.text());
            const bool written = std::fputs(line, out) >= 0;
            if (std::fclose(out) == 0 && written)
                record.path = wrapper.c_str();
        }
    }
    if (record.displayName.isEmpty()) {
        const char* slash = std::strrchr(record.path.text(), '/');
        if (slash) {
            const char* dot = std::strrchr(slash, '.');
            record.displayName.assign(slash, dot ? int32_t(dot - slash) : -1);
        }
    }
    const bool accepted = accepts(record);
    if (accepted && !list->add(new KQConnectorAppInfo(record)))
        reset();
    return accepted;
}

bool RelaytalkConnector::mergeFrom(RelaytalkConnector& other)
{
    if (&other == this || other.connectorName() == connectorName())
        return false;
    ObjectLock guard(this);
    ObjectLock otherGuard(other);
    KQConnectorAppInfoList* theirs = other.appList();
    if (!appList() || !theirs)
        return false;
    bool ok = true;
    // Copies first: adding may reload this connector's list, never the other's.
    SoVector<KQConnectorAppInfo> records;
    for (int32_t i = 0; i < theirs->count(); ++i)
        records.add(theirs->copyAt(i));
    for (int32_t i = 0; i < records.count(); ++i) {
        if (!hasApp(*records.at(i)) && !addApp(*records.at(i)))
            ok = false;
        delete records.at(i);
    }
    if (SoVector<SoString>* groups = other.groupList())
        for (int32_t i = 0; i < groups->count(); ++i) {
            SoString g, v, sp;
            if (!splitGroupEntry(*groups->at(i), g, v, sp) || !addGroupEntry(sp.text(), g.text(), v.text()))
                ok = false;
        }
    return ok;
}

namespace {

// Every entry of `a` is in `b`.
bool groupsWithin(SoVector<SoString>* a, SoVector<SoString>* b)
{
    for (int32_t i = 0; a && i < a->count(); ++i) {
        bool found = false;
        for (int32_t j = 0; b && j < b->count() && !found; ++j)
            found = *a->at(i) == *b->at(j);
        if (!found)
            return false;
    }
    return true;
}

// Every record of `a` has an equal record of its specifier in `b`.
bool recordsWithin(KQConnectorAppInfoList* a, KQConnectorAppInfoList* b)
{
    for (int32_t i = 0; a && i < a->count(); ++i) {
        const KQConnectorAppInfo* mine = a->at(i);
        const KQConnectorAppInfo* theirs = b ? b->find(mine->specifier.text()) : nullptr;
        if (!theirs || !(*theirs == *mine))
            return false;
    }
    return true;
}

} // namespace

bool RelaytalkConnector::equals(RelaytalkConnector& other)
{
    if (&other == this)
        return true;
    if (other.connectorName() != connectorName())
        return false;
    // Both locked in one order (by address): two threads comparing the same
    // pair each way round would otherwise each hold the lock the other wants.
    const bool thisFirst = std::less<const RelaytalkConnector*>()(this, &other);
    ObjectLock guard(thisFirst ? this : &other);
    ObjectLock otherGuard(thisFirst ? &other : this);
    KQConnectorAppInfoList* mine = appList();
    KQConnectorAppInfoList* theirs = other.appList();
    SoVector<SoString>* myGroups = groupList();
    SoVector<SoString>* theirGroups = other.groupList();
    if (bool(mine) != bool(theirs) || bool(myGroups) != bool(theirGroups))
        return false;
    if (myGroups && (myGroups->count() != theirGroups->count() || !groupsWithin(myGroups, theirGroups)))
        return false;
    if (mine && (mine->count() != theirs->count() || !recordsWithin(mine, theirs)))
        return false;
    return true;
}

bool RelaytalkConnector::validate(RelaytalkConnector& other)
{
    if (&other == this)
        return true;
    if (other.connectorName() != connectorName())
        return false;
    // Both locked in one order (by address): two threads comparing the same
    // pair each way round would otherwise each hold the lock the other wants.
    const bool thisFirst = std::less<const RelaytalkConnector*>()(this, &other);
    ObjectLock guard(thisFirst ? this : &other);
    ObjectLock otherGuard(thisFirst ? &other : this);
    KQConnectorAppInfoList* mine = appList();
    KQConnectorAppInfoList* theirs = other.appList();
    SoVector<SoString>* myGroups = groupList();
    SoVector<SoString>* theirGroups = other.groupList();
    if (bool(mine) != bool(theirs) || bool(myGroups) != bool(theirGroups))
        return false;
    const bool groupsShorter = !myGroups || myGroups->count() <= theirGroups->count();
    if (myGroups && !(groupsShorter ? groupsWithin(myGroups, theirGroups) : groupsWithin(theirGroups, myGroups)))
        return false;
    const bool recordsShorter = !mine || mine->count() <= theirs->count();
    if (mine && !(recordsShorter ? recordsWithin(mine, theirs) : recordsWithin(theirs, mine)))
        return false;
    return true;
}

bool RelaytalkConnector::addRunningSuiteApps()
{
    ObjectLock guard(this);
    const SoString locale = RelaytalkUtils::userLocale();
    bool added = false;
    for (const char* text : kRunningSuiteApps) {
        Specifier specifier(text);
        if (specifier.locale() != locale)
            specifier.setLocale(locale.text());
        // The registration stores nothing; asking it is the answer.
        if (!specifier.isValid() && specifier.isRunning()) {
            registerApp(specifier.text(), "(running)");
            added = true;
        }
    }
    return added;
}

SoString RelaytalkConnector::displayName(const char* name, const char* version, const char* locale)
{
    ObjectLock guard(this);
    SoString text(name);
    if (version && *version) {
        text.append('-');
        text.append(version);
    }
    if (locale && *locale) {
        text.append('-');
        text.append(SoString(locale).lowered());
    }
    Specifier s(text.text());
    s.resolve(false);
    KQConnectorAppInfo* r = recordFor(s);
    if (!r)
        return SoString();
    if (!r->displayName.isEmpty())
        return r->displayName;
    const char* p = r->path.text();
    const char* sep = std::strrchr(p, '\\');
    const char* slash = std::strrchr(p, '/');
    if (!sep || (slash && slash > sep))
        sep = slash;
    const char* file = sep ? sep + 1 : p;
    const char* dot = std::strrchr(file, '.');
    return SoString(file, dot ? int32_t(dot - file) : -1);
}

RelaytalkConnector::Specifier RelaytalkConnector::resolveSpecifier(const Specifier& specifier, const Specifier& hint)
{
    ObjectLock guard(this);
    Specifier s(hint.isEmpty() ? specifier : hint);
    SoString version = s.version();
    bool wildcard = version.length() >= 3 && endsWith(version, ".*");
    if (!wildcard) {
        s.resolve(false);
        if (!pathOf(s).isEmpty())
            return s;
        return Specifier();
    }
    // "3.*": the highest installed 3.x, or a running 3.x instance.
    SoString want("-");
    want.append(version.text(), version.length() - 2);
    want.append(".99");
    if (!s.setVersion(want.text()))
        return Specifier();
    SoString name = s.name();
    SoString major = s.version();
    const char* dot = std::strchr(major.text(), '.');
    if (dot)
        major.truncate(int32_t(dot - major.text()));
    KQConnectorAppInfoList* list = appList();
    for (int32_t i = 0; list && i < list->count(); ++i) {
        Specifier other(list->at(i)->specifier.text());
        if (other == s || other.name() != name)
            continue;
        SoString otherMajor = other.version();
        const char* od = std::strchr(otherMajor.text(), '.');
        if (od)
            otherMajor.truncate(int32_t(od - otherMajor.text()));
        if (otherMajor == major && other.isRunning())
            return other;
    }
    return s;
}

SoString RelaytalkConnector::groupOf(const Specifier& specifier, SoString& version)
{
    ObjectLock guard(this);
    version = "";
    appList();
    if (!mGroups || mGroups->count() == 0)
        return SoString();
    SoString wantedVersion = specifier.version();
    if (wantedVersion.isEmpty())
        wantedVersion = "1.0";
    SoString wanted(specifier.name());
    wanted.append('-');
    wanted.append(wantedVersion);
    const char* lastDot = std::strrchr(wantedVersion.text(), '.');
    SoString result;
    double best = 0;
    for (int32_t i = mGroups->count() - 1; i >= 0; --i) {
        SoString g, v, s;
        if (!splitGroupEntry(*mGroups->at(i), g, v, s))
            continue;
        if (lastDot && endsWith(s, ".*")) {
            s.truncate(s.length() - 2);
            s.append(lastDot);
        }
        if (s != wanted)
            continue;
        double n = number(v);
        if (n > best) {
            best = n;
            result = g;
            version = v;
        }
    }
    return result;
}

RelaytalkConnector::Specifier RelaytalkConnector::resolveWithinGroup(const Specifier& sender, const Specifier& target,
                                                                     const SoString& group)
{
    ObjectLock guard(this);
    appList();
    if (!mGroups || mGroups->count() == 0 || sender.isEmpty() || target.isEmpty())
        return resolveSpecifier(target);
    SoString senderName = sender.name();
    SoString targetName = target.name();
    bool senderHasVersion = !sender.version().isEmpty();
    double senderVersion = senderHasVersion ? number(sender.version()) : 0;

    SoString block;
    bool blockStarted = false;
    bool senderInBlock = false;
    Specifier blockTarget;
    Specifier firstTarget;
    for (int32_t i = mGroups->count() - 1; i >= 0; --i) {
        SoString g, v, s;
        if (!splitGroupEntry(*mGroups->at(i), g, v, s) || g != group)
            continue;
        if (!blockStarted || v != block) {
            block = v;
            blockStarted = true;
            senderInBlock = false;
            blockTarget = Specifier();
        }
        Specifier entry(s.text());
        if (entry.name() == senderName) {
            double ev = number(entry.version());
            bool counts = ev >= 0 && (!senderHasVersion || ev <= senderVersion);
            if (!counts)
                continue;
            if (!blockTarget.isEmpty())
                return resolveSpecifier(target, blockTarget);
            senderInBlock = true;
        } else if (entry.name() == targetName) {
            if (senderInBlock)
                return resolveSpecifier(target, entry);
            blockTarget = entry;
            if (firstTarget.isEmpty())
                firstTarget = entry;
        }
    }
    return resolveSpecifier(target, firstTarget);
}

RelaytalkConnector::Specifier RelaytalkConnector::resolveFromGroup(const Specifier& specifier, const SoString& group,
                                                                   const SoString& version)
{
    ObjectLock guard(this);
    appList();
    for (int32_t i = mGroups ? mGroups->count() - 1 : -1; i >= 0; --i) {
        SoString g, v, s;
        if (!splitGroupEntry(*mGroups->at(i), g, v, s) || g != group || v != version)
            continue;
        Specifier entry(s.text());
        if (entry.name() != specifier)
            continue;
        bool hint = endsWith(s, ".*") || !pathOf(entry).isEmpty();
        return resolveSpecifier(specifier, hint ? entry : Specifier());
    }
    return resolveSpecifier(specifier);
}

} // namespace ZjqObjects

namespace ZjqObjects {

namespace {

// Text and attribute values may hold any byte of a name or path.
SoString xmlEscaped(const SoString& s)
{
    SoString out;
    for (int32_t i = 0; i < s.length(); ++i) {
        char c = s.text()[i];
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        default: out.append(c);
        }
    }
    return out;
}

void dataLine(SoString& out, const char* key, const SoString& value)
{
    out.append("\t\t<Data key=\"");
    out.append(xmlEscaped(SoString(key)));
    out.append("\">");
    out.append(xmlEscaped(value));
    out.append("</Data>\n");
}

} // namespace

void RelaytalkConnector::exportXml(SoString& out, const char* which)
{
    ObjectLock guard(this);
    out.assign("");
    SoString what(which);
    KQConnectorAppInfoList* list = appList();
    if (what.isEmpty() || !list)
        return;
    SoString text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration>\n");
    if (what == "groups") {
        text.append("\t<Other tollanCode=\"");
        text.append(xmlEscaped(SoString("/tollan/relaytalk/groups")));
        text.append("\">\n");
        SoVector<SoString> defaults;
        SoVector<SoString>* entries = mGroups;
        if (!entries || entries->count() == 0) {
            for (const char* e : kDefaultGroupEntries)
                defaults.add(new SoString(e));
            entries = &defaults;
        }
        for (int32_t i = 0; i < entries->count(); ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "Group%03d", int(i));
            Specifier s(entries->at(i)->text());
            s.setLocale("");
            s.setInstance("");
            SoString value("/tollan/relaytalk/groups/");
            value.append(s);
            dataLine(text, key, value);
        }
        for (int32_t i = 0; i < defaults.count(); ++i)
            delete defaults.at(i);
        text.append("\t</Other>\n");
    } else {
        KQConnectorAppInfo* r = list->find(what.text());
        if (!r)
            return;
        SoString code("/tollan/relaytalk/");
        code.append(what);
        text.append("\t<Payload>\n");
        dataLine(text, "RelaytalkCode", code);
        text.append("\t</Payload>\n\n\t<Other tollanCode=\"");
        text.append(xmlEscaped(code));
        text.append("\">\n");
        dataLine(text, "Specifier", r->specifier);
        if (!r->windowClass.isEmpty())
            dataLine(text, "WindowClassName", r->windowClass);
        if (!r->bundleId.isEmpty())
            dataLine(text, "BundleIdentifier", r->bundleId);
        if (!r->displayName.isEmpty())
            dataLine(text, "DisplayName", r->displayName);
        if (r->protocolVersion != 1.0) {
            SoString v;
            v.appendNumber(r->protocolVersion);
            dataLine(text, "RelaytalkVersion", v);
        }
        if (r->allowsMultipleInstances)
            dataLine(text, "AllowMultipleInstances", SoString("true"));
        if (r->isShellTool)
            dataLine(text, "IsShellTool", SoString("true"));
        if (!r->needsAuthentication)
            dataLine(text, "MessageAuthentication", SoString("false"));
        if (!r->needsDigest)
            dataLine(text, "MessageDigest", SoString("false"));
        if (r->supportsScriptToolkit)
            dataLine(text, "SupportsZWKB", SoString("true"));
        if (!r->executableBaseName.isEmpty()) {
            dataLine(text, "ExecutableBasename", r->executableBaseName);
            dataLine(text, "ExecutableExtensionWin", r->executableExtension);
        }
        if (!r->dictionary.isEmpty() && r->dictionary != "none")
            dataLine(text, "OMVDictionary", r->dictionary);
        if (!r->developerPath.isEmpty())
            dataLine(text, "DeveloperInstallPath", r->developerPath);
        if (!r->redirect.isEmpty())
            dataLine(text, "RedirectTo", r->redirect);
        text.append("\t</Other>\n");
    }
    text.append("</Configuration>\n");
    out = text;
}

} // namespace ZjqObjects

// ---- diagnostics lines ---------------------------------------------------------------

namespace ZjqObjects {

namespace {

void dumpLine(SoString& out, const SoString& path, const char* kind, const char* label, const SoString& value)
{
    out.append(path);
    out.append(";");
    out.append(kind);
    out.append(";");
    out.append(label);
    out.append(";");
    out.append(value);
    out.append(";\n");
}

SoString joined(const SoString& a, const char* b)
{
    SoString s(a);
    s.append(b);
    return s;
}

SoString countText(uint32_t n)
{
    SoString s;
    s.appendNumber(n);
    return s;
}

// Appends the lines of `lines` after `prefix`, leaving out those `skip`
// refuses.
template <typename Skip>
void appendUnder(SoString& out, const SoString& prefix, const SoString& lines, Skip skip)
{
    const char* at = lines.text();
    while (at && *at) {
        SoString path, label, value;
        bool node = false;
        const char* next = RelaytalkData::parseDiagnosticsLine(at, path, label, value, node);
        if (!next)
            break;
        if (!skip(path, label, value)) {
            out.append(prefix);
            out.append(at, int32_t(next - at));
            if (next > at && next[-1] != '\n')
                out.append("\n");
        }
        at = next;
    }
}

} // namespace

void RelaytalkConnector::dump(SoString& out, const char* path)
{
    const SoString t = joined(SoString(path ? path : ""), "/targets");
    const uint32_t n = count();
    dumpLine(out, t, "1", "Targets", countText(n));
    dumpLine(out, joined(t, "/connector"), "0", "Connector", connectorName());
    dumpLine(out, joined(t, "/installed"), "1", "Installed", "0");
    dumpLine(out, joined(t, "/running"), "1", "Running", "0");
    uint32_t installed = 0, running = 0;
    RelaytalkContext* main = RelaytalkContext::mainContext();
    const SoString own = main ? main->specifier() : SoString();
    for (uint32_t i = 0; i < n; ++i) {
        const Specifier spec(specifierAt(i));
        if (spec.isEmpty())
            continue;
        const bool runs = spec.isRunning();
        // This process answers for itself without a round trip, which its
        // messaging thread could not serve while it writes these lines.
        RelaytalkThread* ownThread = main && spec == own ? main->thread() : nullptr;
        const SoString status = !runs       ? SoString()
                                : ownThread ? ownThread->value("STATUS")
                                            : Relaytalk::status(spec.text());
        const SoString r = joined(joined(t, runs ? "/running/" : "/installed/"), spec.text());
        ++(runs ? running : installed);
        dumpLine(out, r, "1", spec.text(), status);
        SoString version;
        const SoString group = spec.group(version);
        if (!group.isEmpty())
            dumpLine(out, joined(r, "/group"), "0", "Group", group);
        dumpLine(out, joined(r, "/path"), "0", "Path", pathOf(spec));
        const SoString display = displayName(spec.name().text(), spec.version().text(), spec.locale().text());
        if (!display.isEmpty())
            dumpLine(out, joined(r, "/displayname"), "0", "Display Name", display);
        dumpLine(out, joined(r, "/authentication"), "0", "MsgAuthentication", needsAuthentication(spec) ? "ON" : "OFF");
        dumpLine(out, joined(r, "/digest"), "0", "MsgDigest", needsDigest(spec) ? "ON" : "OFF");
        dumpLine(out, joined(r, "/zwkb"), "0", "ZWKB", supportsScriptToolkit(spec) ? "ON" : "OFF");
        const SoString bundle = bundleIdOf(spec);
        if (!bundle.isEmpty())
            dumpLine(out, joined(r, "/bundleid"), "0", "BundleID", bundle);
        if (status.isEmpty()) {
            dumpLine(out, joined(r, "/status"), "0", "Status", "(not running)");
        } else {
            dumpLine(out, joined(r, "/status"), "0", "Status", status);
            SoString contextText, threadText;
            if (main && spec == own) {
                RelaytalkData::contextLines(contextText, *main, joined(SoString("/"), own.text()).text());
                if (RelaytalkThread* thread = main->thread())
                    thread->dumpThread(threadText, joined(SoString("/"), own.text()).text());
            } else {
                uint32_t serial = 0;
                Win32::RandomBytes(&serial, sizeof serial);
                contextText = Relaytalk::requestToTargets(spec.text(), "INFO", serial, 10, "context");
                threadText = Relaytalk::requestToTargets(spec.text(), "INFO", serial + 1, 10, "thread");
            }
            const SoString self = joined(SoString("/"), spec.text());
            const SoString under = joined(t, "/running");
            appendUnder(out, under, contextText, [&](const SoString& p, const SoString& label, const SoString&) {
                return p == self || label == "Name" || label == "Path" || label == "Status";
            });
            appendUnder(out, under, threadText, [&](const SoString& p, const SoString&, const SoString&) {
                return p == self; // the status line the answer begins with
            });
        }
        const SoString base = executableNameOf(spec);
        if (!base.isEmpty()) {
            SoString exe(base);
            exe.append(".");
            exe.append(executableExtensionOf(spec));
            dumpLine(out, joined(r, "/exename"), "0", "ExeName", exe);
        }
    }
    dumpLine(out, joined(t, "/installed"), "1", "Installed", countText(installed));
    dumpLine(out, joined(t, "/running"), "1", "Running", countText(running));
    const SoString g = joined(t, "/groups");
    SoVector<SoString> entries;
    {
        ObjectLock guard(this);
        appList();
        if (SoVector<SoString>* groups = groupList())
            for (int32_t i = 0; i < groups->count(); ++i)
                entries.add(new SoString(*groups->at(i)));
    }
    if (entries.count() == 0) {
        dumpLine(out, g, "0", "Groups", "(no groups defined)");
        return;
    }
    dumpLine(out, g, "1", "Groups", countText(uint32_t(entries.count())));
    std::vector<std::string> written;
    for (int32_t i = 0; i < entries.count(); ++i) {
        const std::string entry = entries.at(i)->text();
        for (size_t cut = entry.find('/'); cut != std::string::npos; cut = entry.find('/', cut + 1)) {
            const std::string prefix = entry.substr(0, cut);
            if (prefix.empty() || std::find(written.begin(), written.end(), prefix) != written.end())
                continue;
            written.push_back(prefix);
            const size_t start = prefix.rfind('/');
            const std::string part = start == std::string::npos ? prefix : prefix.substr(start + 1);
            dumpLine(out, joined(joined(g, "/"), prefix.c_str()), "1", part.c_str(), "");
        }
        dumpLine(out, joined(joined(g, "/"), entry.c_str()), "0", entry.c_str(), "");
        delete entries.at(i);
    }
}

} // namespace ZjqObjects
