/*
 * Keeps the messaging state of an endpoint and of the context that groups endpoints. An endpoint's
 * data holds its stream, two message queues and the handlers it owns, looked up by type and serial
 * number. A context owns its endpoints and an optional thread, hands out serial numbers and can
 * absorb another context through merge, which is how a new main context takes over from the old
 * one. Object state is guarded by a lock per object, which methods take again when they call each
 * other, while the main context pointer has its own process-wide mutex.
 */
#include "transcodecore/relaytalk/Context.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "transcodecore/relaytalk/Connector.h"
#include "transcodecore/relaytalk/Diagnostics.h"
#include "transcodecore/relaytalk/Specifier.h"
#include "transcodecore/relaytalk/Thread.h"

namespace {

// Cuts the name at its first '#', so "player#2" becomes "player"; a name without one comes back
// unchanged.
ZjqObjects::SoString withoutTag(const ZjqObjects::SoString& name)
{
    const char* hash = std::strchr(name.text(), '#');
    return hash ? ZjqObjects::SoString(name.text(), int32_t(hash - name.text())) : name;
}

} // namespace

namespace RelaytalkData {

using ZjqObjects::ObjectLock;
using ZjqObjects::SoString;

namespace {

SoString typeOf(PrivateData::Handler* handler)
{
    SoString type;
    handler->type(type);
    return type;
}

// One count for all endpoints in the process, which is why it is atomic: the lock of a single
// endpoint would not protect it.
std::atomic<int32_t> gForwardHandlers{0};

// Counts a forwarding handler coming (+1) or going (-1).
void countForwarding(PrivateData::Handler* handler, int32_t change)
{
    // The handler is asked for its type here, so this must run before the handler is deleted. A
    // handler has to report the same type when it comes and when it goes, or the count drifts.
    if (handler && !isPlainType(typeOf(handler).text()))
        gForwardHandlers += change;
}

} // namespace

int32_t forwardHandlerCount() { return gForwardHandlers.load(); }

// The name appears twice, first without its tag and then in full: "player#2" with kind "in" gives
// "/messages/player/player#2/in". Instances of one application thus share a parent path.
SoString messagePath(const SoString& name, const char* kind)
{
    SoString path("/messages/");
    path.append(withoutTag(name));
    path.append("/");
    path.append(name);
    path.append("/");
    path.append(kind);
    return path;
}

// Both queues must exist before openFor runs, because it names them.
PrivateData::PrivateData(ZjqObjects::RelaytalkContext* context, const char* specifier)
    : mContext(context), mIncoming(new MessageQueue), mOutgoing(new MessageQueue)
{
    openFor(specifier);
}

PrivateData::~PrivateData()
{
    // The stream goes before the handlers and queues.
    delete mStream;
    mStream = nullptr;
    for (int32_t i = mHandlers.count() - 1; i >= 0; --i) {
        countForwarding(mHandlers.at(i), -1);
        delete mHandlers.at(i);
    }
    mHandlers.clear();
    delete mIncoming;
    delete mOutgoing;
}

// Replaces the stream and everything derived from its name. The queues are kept and only renamed,
// and the registered flag starts again at false. If no stream opens or it has no name, both queue
// names are cleared and nothing is registered.
void PrivateData::openFor(const char* specifier)
{
    delete mStream;
    mStream = ZjqObjects::openStream(specifier ? specifier : "");
    mRegistered = false;
    const SoString name = mStream ? mStream->name() : SoString();
    mIncoming->setName(name.isEmpty() ? "" : messagePath(name, "in").text());
    mOutgoing->setName(name.isEmpty() ? "" : messagePath(name, "out").text());
    if (name.isEmpty())
        return;
    // An instance of an installed application registers as an extra one.
    const ZjqObjects::Relaytalk::Specifier opened(name);
    if (opened.instance().isEmpty() || opened.isValid())
        return;
    // The copy without its instance names the installed application, whose path is then used to
    // register the full name. The flag is set only if a connector exists and accepts the
    // registration.
    ZjqObjects::Relaytalk::Specifier installed(opened);
    installed.setInstance("");
    ZjqObjects::RelaytalkConnector* connector = ZjqObjects::RelaytalkConnector::connector();
    if (connector && connector->registerApp(name.text(), connector->pathOf(installed).text()))
        mRegistered = true;
}

// An exact serial match beats a handler bound to any serial. With type "t" and serial 5, a "t"
// handler bound to 5 is returned at once, and one bound to kAnySerial only after the whole list
// has been searched. Without a type only the serial is compared, and the handler nearest the back
// wins.
PrivateData::Handler* PrivateData::findHandler(const char* type, uint32_t serial)
{
    ObjectLock lock(this);
    const SoString wanted(type ? type : "");
    Handler* anySerial = nullptr;
    for (int32_t i = mHandlers.count() - 1; i >= 0; --i) {
        Handler* h = mHandlers.at(i);
        const uint32_t bound = h->serial();
        if (wanted.isEmpty()) {
            if (bound == serial)
                return h;
            continue;
        }
        if (typeOf(h) != wanted)
            continue;
        if (bound == serial)
            return h;
        if (bound == Handler::kAnySerial)
            anySerial = h; // the one nearest the front wins
    }
    return anySerial;
}

// Returns the handler this one displaced, or null. The displaced handler is off the list but not
// deleted, so the caller now owns it. Adding a handler that is already listed does not list or
// count it twice.
PrivateData::Handler* PrivateData::addHandler(Handler* handler)
{
    if (!handler)
        return nullptr;
    ObjectLock lock(this);
    const SoString type = typeOf(handler);
    const uint32_t serial = handler->serial();
    Handler* replaced = nullptr;
    for (int32_t i = 0; i < mHandlers.count(); ++i) {
        Handler* h = mHandlers.at(i);
        if (h != handler && h->serial() == serial && typeOf(h) == type) {
            replaced = mHandlers.removeAt(i);
            countForwarding(replaced, -1);
            break;
        }
    }
    bool present = false;
    for (int32_t i = 0; i < mHandlers.count() && !present; ++i)
        present = mHandlers.at(i) == handler;
    if (!present) {
        mHandlers.add(handler);
        countForwarding(handler, +1);
    }
    return replaced;
}

// Uses the same lookup as findHandler, so it can take out an any-serial handler when no exact one
// exists. The caller owns the result.
PrivateData::Handler* PrivateData::removeHandler(const char* type, uint32_t serial)
{
    ObjectLock lock(this);
    Handler* found = findHandler(type, serial);
    if (found && mHandlers.remove(found))
        countForwarding(found, -1);
    return found;
}

bool PrivateData::deleteHandler(Handler* handler)
{
    ObjectLock lock(this);
    if (!handler || !mHandlers.remove(handler))
        return false;
    countForwarding(handler, -1);
    delete handler;
    return true;
}

// Refuses kAnySerial, so handlers that serve every serial are not swept away with those of one.
bool PrivateData::removeHandlersFor(uint32_t serial)
{
    if (serial == Handler::kAnySerial)
        return false;
    bool removed = false;
    {
        ObjectLock lock(this);
        // Going backwards keeps the remaining indexes right while entries are removed.
        for (int32_t i = mHandlers.count() - 1; i >= 0; --i)
            if (mHandlers.at(i)->serial() == serial) {
                Handler* gone = mHandlers.removeAt(i);
                countForwarding(gone, -1);
                delete gone;
                removed = true;
            }
    }
    mIncoming->removeDetector(serial);
    return removed;
}

int32_t PrivateData::handlerCount() const
{
    ObjectLock lock(this);
    return mHandlers.count();
}

PrivateData::Handler* PrivateData::handlerAt(int32_t index) const
{
    ObjectLock lock(this);
    return index >= 0 && index < mHandlers.count() ? mHandlers.at(index) : nullptr;
}

SoString PrivateData::name() const
{
    ObjectLock lock(this);
    return mStream ? mStream->name() : SoString();
}

// Does nothing if the stream already has this name. Otherwise openFor deletes the old stream, so a
// pointer obtained earlier from stream() must not be used afterwards.
void PrivateData::setName(const char* specifier)
{
    ObjectLock lock(this);
    if (name() == (specifier ? specifier : ""))
        return;
    openFor(specifier);
}

ZjqObjects::RelaytalkContext* PrivateData::context() const
{
    ObjectLock lock(this);
    return mContext;
}

void PrivateData::setContext(ZjqObjects::RelaytalkContext* context)
{
    ObjectLock lock(this);
    mContext = context;
}

ZjqObjects::InterAppStream* PrivateData::stream() const
{
    ObjectLock lock(this);
    return mStream;
}

bool PrivateData::registeredAsExtraInstance() const
{
    ObjectLock lock(this);
    return mRegistered;
}

} // namespace RelaytalkData

namespace ZjqObjects {

namespace {

// The main context and the last serial number handed out, process-wide.
std::mutex gMainMutex;
RelaytalkContext* gMainContext = nullptr;
std::atomic<uint32_t> gLastSerial{1};
std::atomic<RelaytalkContext*> gStartedByConstructor{nullptr};

} // namespace

RelaytalkContext* RelaytalkContext::startedByConstructor() { return gStartedByConstructor.load(); }
void RelaytalkContext::setStartedByConstructor(RelaytalkContext* context) { gStartedByConstructor.store(context); }

// Returns the existing thread or makes one. The lock is dropped while the thread is built, so the
// field is checked again before it is set; a caller that comes second deletes its own unstarted
// thread and returns the first.
RelaytalkThread* RelaytalkContext::startThread()
{
    SoString specifier;
    {
        ObjectLock lock(this);
        if (mThread)
            return mThread;
        specifier = mThreadSpecifier;
    }
    // Made outside the context's lock: the thread takes its own lock and,
    // inside it, the context's; the other way round could deadlock.
    auto* made = new RelaytalkThread(this, specifier.text());
    {
        ObjectLock lock(this);
        if (mThread) {
            delete made; // another caller started one meanwhile
            return mThread;
        }
        mThread = made;
    }
    made->start();
    return made;
}

RelaytalkThread* RelaytalkContext::thread() const
{
    ObjectLock lock(this);
    return mThread;
}

RelaytalkContext::RelaytalkContext(const char* specifier)
    : mNextSerial(gLastSerial.load()), mThreadSpecifier(specifier ? specifier : "")
{
}

RelaytalkContext::~RelaytalkContext()
{
    {
        std::lock_guard guard(gMainMutex);
        if (gMainContext == this) {
            gMainContext = nullptr;
            RelaytalkData::setMainContextPresent(false);
        }
    }
    RelaytalkContext* self = this;
    // The exchange clears the pointer only if it still names this context. It needs a local copy
    // because a failed exchange overwrites the expected value.
    gStartedByConstructor.compare_exchange_strong(self, nullptr);
    // The thread pumps the endpoints: it goes first.
    RelaytalkThread* thread = nullptr;
    {
        ObjectLock lock(this);
        thread = mThread;
        mThread = nullptr;
    }
    if (thread) {
        thread->stop();
        delete thread;
    }
    // The list is copied and emptied under the lock, and the endpoints are deleted outside it,
    // last added first. A removeEndpoint call made meanwhile finds nothing left to remove.
    SoVector<Relaytalk> endpoints;
    {
        ObjectLock lock(this);
        for (int32_t i = 0; i < mEndpoints.count(); ++i)
            endpoints.add(mEndpoints.at(i));
        mEndpoints.clear();
        mMainEndpoint = nullptr;
    }
    for (int32_t i = endpoints.count() - 1; i >= 0; --i)
        delete endpoints.at(i);
}

uint32_t RelaytalkContext::nextSerial()
{
    ObjectLock lock(this);
    const uint32_t serial = mNextSerial++;
    gLastSerial.store(serial);
    return serial;
}

uint32_t RelaytalkContext::peekNextSerial() const
{
    ObjectLock lock(this);
    return mNextSerial;
}

void RelaytalkContext::addEndpoint(Relaytalk* endpoint)
{
    if (!endpoint)
        return;
    ObjectLock lock(this);
    if (!hasEndpoint(endpoint))
        mEndpoints.add(endpoint);
}

// Only takes the endpoint off the list; the caller becomes responsible for deleting it.
bool RelaytalkContext::removeEndpoint(Relaytalk* endpoint)
{
    ObjectLock lock(this);
    if (mMainEndpoint == endpoint)
        mMainEndpoint = nullptr;
    return mEndpoints.remove(endpoint);
}

int32_t RelaytalkContext::endpointCount() const
{
    ObjectLock lock(this);
    return mEndpoints.count();
}

Relaytalk* RelaytalkContext::endpointAt(int32_t index) const
{
    ObjectLock lock(this);
    return index >= 0 && index < mEndpoints.count() ? mEndpoints.at(index) : nullptr;
}

bool RelaytalkContext::hasEndpoint(const Relaytalk* endpoint) const
{
    ObjectLock lock(this);
    for (int32_t i = 0; i < mEndpoints.count(); ++i)
        if (mEndpoints.at(i) == endpoint)
            return true;
    return false;
}

Relaytalk* RelaytalkContext::findEndpoint(const char* name) const
{
    ObjectLock lock(this);
    for (int32_t i = 0; i < mEndpoints.count(); ++i)
        if (mEndpoints.at(i)->name() == (name ? name : ""))
            return mEndpoints.at(i);
    return nullptr;
}

Relaytalk* RelaytalkContext::mainEndpoint() const
{
    ObjectLock lock(this);
    return mMainEndpoint;
}

// Leaves the endpoint list alone. The destructor deletes listed endpoints only, so ownership still
// depends on addEndpoint.
void RelaytalkContext::setMainEndpoint(Relaytalk* endpoint)
{
    ObjectLock lock(this);
    mMainEndpoint = endpoint;
}

bool RelaytalkContext::logging() const
{
    ObjectLock lock(this);
    return mLogging;
}

void RelaytalkContext::setLogging(bool on)
{
    ObjectLock lock(this);
    mLogging = on;
}

RelaytalkConnector* RelaytalkContext::connector() const { return RelaytalkConnector::connector(); }

// The main endpoint's name comes first, then the specifier given for the thread; with neither, the
// result is empty. Any tag is cut off.
SoString RelaytalkContext::specifier() const
{
    SoString name;
    {
        ObjectLock lock(this);
        if (mMainEndpoint)
            name = mMainEndpoint->name();
        else if (!mThreadSpecifier.isEmpty())
            name = Relaytalk::Specifier(mThreadSpecifier, true).text();
    }
    return withoutTag(name);
}

// Takes over the other context's endpoints and their ownership; its thread stays with it. The two
// locks are held one after the other, never together, so two contexts merging into each other
// cannot deadlock.
void RelaytalkContext::merge(RelaytalkContext& other)
{
    if (&other == this)
        return;
    SoVector<Relaytalk> moved;
    Relaytalk* otherMain = nullptr;
    uint32_t otherNext = 0;
    {
        ObjectLock lock(other);
        otherNext = other.mNextSerial;
        otherMain = other.mMainEndpoint;
        for (int32_t i = 0; i < other.mEndpoints.count(); ++i)
            moved.add(other.mEndpoints.at(i));
        // The endpoints move here, so the other context's end destroys none.
        other.mEndpoints.clear();
        other.mMainEndpoint = nullptr;
    }
    ObjectLock lock(this);
    // The higher number wins: with 7 here and 12 there, counting goes on from 12, so numbers the
    // other context gave out are not repeated.
    if (otherNext > mNextSerial)
        mNextSerial = otherNext;
    for (int32_t i = 0; i < moved.count(); ++i) {
        Relaytalk* endpoint = moved.at(i);
        if (!hasEndpoint(endpoint))
            mEndpoints.add(endpoint);
        // Endpoints that point at the other context are redirected here, since that context may be
        // deleted right after the merge.
        if (RelaytalkData::PrivateData* data = endpoint->privateData())
            if (data->context() == &other)
                data->setContext(this);
    }
    if (otherMain)
        mMainEndpoint = otherMain;
}

RelaytalkContext* RelaytalkContext::mainContext()
{
    std::lock_guard guard(gMainMutex);
    return gMainContext;
}

// The previous main context is merged into the new one and then deleted. Passing null deletes it
// together with its endpoints, and passing the current one changes nothing.
void RelaytalkContext::setMainContext(RelaytalkContext* context)
{
    RelaytalkContext* current = nullptr;
    {
        std::lock_guard guard(gMainMutex);
        if (gMainContext == context)
            return;
        current = gMainContext;
        // Cleared before the delete below, so the old context's destructor does not take itself
        // for the main one. Until the new pointer is stored, mainContext() returns null.
        gMainContext = nullptr;
    }
    if (current && context)
        context->merge(*current);
    if (context) {
        ObjectLock lock(context);
        gLastSerial.store(context->mNextSerial);
    }
    // The main mutex must not be held here: the destructor locks it too, and a std::mutex cannot
    // be locked twice by one thread.
    delete current;
    std::lock_guard guard(gMainMutex);
    gMainContext = context;
    RelaytalkData::setMainContextPresent(context != nullptr);
}

} // namespace ZjqObjects
