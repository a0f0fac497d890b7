// Message queues with their expiry and time-out notices, and the message
// handler interface that applications implement.
#pragma once

#include <cstdint>

#include "transcodecore/relaytalk/Message.h"
#include "transcodecore/relaytalk/Relaytalk.h"

namespace ZjqObjects {

// Handles the messages of one type, for one serial number or for any.
class Relaytalk::MsgHandler : public SoHeap {
public:
    static constexpr uint32_t kAnySerial = 0xFFFFFFFFu;

    ~MsgHandler() override;
    // Told when the handler is given to an endpoint's constructor.
    virtual void attached(Relaytalk* endpoint);
    // 0 for success, any other value is an error code; resultText becomes
    // the body of the "Result" or "Error" answer.
    virtual int32_t handle(int32_t state, Message& message, SoString& resultText) = 0;
    virtual void type(SoString& out);
    virtual uint32_t serial();
};

} // namespace ZjqObjects

namespace RelaytalkData {

// A queue of owned messages. Time-out notices and queue events are sent
// after the queue's lock is left, so two queues whose notices go to each
// other never wait for each other.
class MessageQueue : public ZjqObjects::SoLockable {
public:
    using Message = ZjqObjects::Relaytalk::Message;
    static constexpr uint32_t kAny = 0xFFFFFFFFu;
    static constexpr int64_t kDefaultTimeout = 600;

    explicit MessageQueue(const char* name = "");
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;
    // Every queued message is answered with a time-out notice and destroyed.
    ~MessageQueue() override;

    // Takes the message; one without sender or target is refused (false)
    // and destroyed. A timestamp of 0 becomes now, a timeout of 0 600 s.
    bool add(Message* message);
    // The first message for the serial number (kAny: any) that has not
    // expired and is not an "Ignore" detector; the caller owns it.
    Message* pick(uint32_t serial = kAny);
    bool pickAndDelete(uint32_t serial = kAny);
    // Destroys the time-out detectors of the serial number; false.
    bool removeDetector(uint32_t serial);
    // Answers and destroys every expired message.
    void expire();
    // A copy of the first queued message with that target, or none.
    Message* findByTarget(const char* target) const;

    // Calls `fn` for every queued message in order, under the queue's lock.
    void visit(void (*fn)(const Message& message, void* context), void* context) const;
    bool isEmpty() const;
    int32_t count() const;
    ZjqObjects::SoString name() const;
    void setName(const char* name);

    // Where the time-out notices go: the endpoint sends them through the
    // main endpoint without launching. Without a sender they are dropped.
    using NoticeSender = bool (*)(Message& notice);
    static void setNoticeSender(NoticeSender sender);
    // Where a named queue reports its events ("added", "picked",
    // "requeued", "timed out"); "Debug" messages report none. Without a
    // sink they go to the forwarding (`forwardQueueEvent`, "FWDMESSAGES").
    using EventSink = void (*)(const Message& message, const char* queueName, const char* event);
    static void setEventSink(EventSink sink);

private:
    // The time-out notice for a message, or none when it asks for none.
    static Message* timeoutNotice(const Message& message);
    class Outbox;
    // Takes the message at `index` out and answers it when it asks to be.
    void timeOut(int32_t index, Outbox& outbox);

    ZjqObjects::SoVector<Message> mMessages;
    ZjqObjects::SoString mName;
};

} // namespace RelaytalkData
