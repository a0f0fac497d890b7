// An endpoint's private data (its handlers, queues and stream) and the
// process context that numbers the messages and holds the endpoints.
#pragma once

#include <cstdint>

#include "transcodecore/relaytalk/Queue.h"
#include "transcodecore/relaytalk/Relaytalk.h"
#include "transcodecore/relaytalk/Stream.h"

namespace ZjqObjects {
class RelaytalkConnector;
class RelaytalkContext;
class RelaytalkThread;
} // namespace ZjqObjects

namespace RelaytalkData {

// The number of handlers of a forwarding type on all endpoints of the
// process: queue events are forwarded only while there is one.
int32_t forwardHandlerCount();

// "/messages/" + the name without its "#" part + "/" + the name + "/" + kind.
ZjqObjects::SoString messagePath(const ZjqObjects::SoString& name, const char* kind);

class PrivateData : public ZjqObjects::SoLockable {
public:
    using Handler = ZjqObjects::Relaytalk::MsgHandler;

    // Opens the stream for the specifier (the instances 1 to 8 when taken
    // and the specifier has none); context none is the main context.
    PrivateData(ZjqObjects::RelaytalkContext* context, const char* specifier);
    PrivateData(const PrivateData&) = delete;
    PrivateData& operator=(const PrivateData&) = delete;
    // The stream, then the handlers from the last, then the queues.
    ~PrivateData() override;

    Handler* findHandler(const char* type, uint32_t serial);
    // Takes the handler; returns the one it replaced (same type and serial
    // number) for the caller to destroy, or none.
    Handler* addHandler(Handler* handler);
    Handler* removeHandler(const char* type, uint32_t serial);
    bool deleteHandler(Handler* handler);
    // Destroys the handlers bound to the serial number and its time-out
    // detector; true when a handler was destroyed. kAnySerial does nothing.
    bool removeHandlersFor(uint32_t serial);
    int32_t handlerCount() const;
    Handler* handlerAt(int32_t index) const;

    ZjqObjects::SoString name() const;
    void setName(const char* specifier);
    ZjqObjects::RelaytalkContext* context() const;
    void setContext(ZjqObjects::RelaytalkContext* context);
    ZjqObjects::InterAppStream* stream() const;
    bool registeredAsExtraInstance() const;
    MessageQueue& incoming() { return *mIncoming; }
    MessageQueue& outgoing() { return *mOutgoing; }

private:
    void openFor(const char* specifier);

    ZjqObjects::RelaytalkContext* mContext;
    ZjqObjects::InterAppStream* mStream = nullptr;
    bool mRegistered = false;
    MessageQueue* mIncoming;
    MessageQueue* mOutgoing;
    ZjqObjects::SoVector<Handler> mHandlers;
};

} // namespace RelaytalkData

namespace ZjqObjects {

class RelaytalkContext : public SoLockable {
public:
    // Continues the serial numbers from the process-wide last one.
    explicit RelaytalkContext(const char* specifier);
    RelaytalkContext(const RelaytalkContext&) = delete;
    RelaytalkContext& operator=(const RelaytalkContext&) = delete;
    // Stops being the main context, stops and destroys its messaging
    // thread, then destroys its endpoints.
    ~RelaytalkContext() override;

    // Makes and starts the messaging thread (once); the set-up does so for
    // the context it makes.
    RelaytalkThread* startThread();
    RelaytalkThread* thread() const;

    uint32_t nextSerial();
    // The next serial number without taking it.
    uint32_t peekNextSerial() const;

    // The context owns its endpoints.
    void addEndpoint(Relaytalk* endpoint);
    bool removeEndpoint(Relaytalk* endpoint);
    int32_t endpointCount() const;
    Relaytalk* endpointAt(int32_t index) const;
    bool hasEndpoint(const Relaytalk* endpoint) const;
    Relaytalk* findEndpoint(const char* name) const;
    Relaytalk* mainEndpoint() const;
    void setMainEndpoint(Relaytalk* endpoint);
    bool logging() const;
    void setLogging(bool on);
    RelaytalkConnector* connector() const;
    // The main endpoint's name without its tag; without one, the specifier
    // the context was made for, resolved, without tag.
    SoString specifier() const;
    // The higher next serial number, the other's endpoints (moved here)
    // and its main endpoint.
    void merge(RelaytalkContext& other);

    static RelaytalkContext* mainContext();
    // Merges the current main context into the new one, destroys it and
    // makes the new one the main context.
    static void setMainContext(RelaytalkContext* context);
    // The context that the main endpoint's constructor started the library
    // for: it goes when its last endpoint leaves.
    static RelaytalkContext* startedByConstructor();
    static void setStartedByConstructor(RelaytalkContext* context);

private:
    RelaytalkThread* mThread = nullptr;
    uint32_t mNextSerial;
    SoVector<Relaytalk> mEndpoints;
    Relaytalk* mMainEndpoint = nullptr;
    bool mLogging = false;
    SoString mThreadSpecifier;
};

} // namespace ZjqObjects
