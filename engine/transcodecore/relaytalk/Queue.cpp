#include "transcodecore/relaytalk/Queue.h"

#include <atomic>
#include <cstring>
#include <string>

#include "qelcore/Debug.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Diagnostics.h"

namespace ZjqObjects {

Relaytalk::MsgHandler::~MsgHandler() = default;
void Relaytalk::MsgHandler::attached(Relaytalk*) {}
void Relaytalk::MsgHandler::type(SoString& out) { out = "Quillscript"; }
uint32_t Relaytalk::MsgHandler::serial() { return kAnySerial; }

} // namespace ZjqObjects

namespace RelaytalkData {

using ZjqObjects::ObjectLock;
using ZjqObjects::SoString;

namespace {

std::atomic<MessageQueue::NoticeSender> gNoticeSender{nullptr};
// Marks a notice that takes the main context's next number when it is sent.
constexpr char kTakesMainSerial[] = "@relaytalk-main-serial";
std::atomic<MessageQueue::EventSink> gEventSink{nullptr};

void trace(const std::string& text)
{
    if (zereviz::debug::TraceEnabled("Relaytalk", 3))
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine("Relaytalk", 3, text));
}

bool contains(const SoString& text, const char* part) { return std::strstr(text.text(), part) != nullptr; }

bool refersTo(const MessageQueue::Message& m, uint32_t serial)
{
    return serial == MessageQueue::kAny || m.received() == serial || m.result() == serial || m.error() == serial;
}

} // namespace

// What a queue sends once its lock is left: time-out notices and events.
class MessageQueue::Outbox {
public:
    explicit Outbox(const MessageQueue& queue) : mQueue(queue) {}
    ~Outbox()
    {
        const EventSink sink = gEventSink.load();
        for (int32_t i = 0; i < mEvents.count(); ++i) {
            Event* e = mEvents.at(i);
            if (sink)
                sink(*e->message, e->queue.text(), e->what.text());
            else
                forwardQueueEvent(*e->message, kForwardMessages, e->queue.text(), e->what.text());
            delete e;
        }
        const NoticeSender send = gNoticeSender.load();
        for (int32_t i = 0; i < mNotices.count(); ++i) {
            Message* notice = mNotices.at(i);
            if (!notice->header(kTakesMainSerial).isEmpty()) {
                notice->removeHeader(kTakesMainSerial);
                ZjqObjects::RelaytalkContext* main = ZjqObjects::RelaytalkContext::mainContext();
                notice->setSerialNumber(main ? main->nextSerial() : 0);
            }
            if (!send || !send(*notice))
                trace(std::string("time-out notice to ") + notice->target().text() + " not sent");
            delete notice;
        }
    }
    // Under the queue's lock. Events of "Debug" messages and of queues
    // without a name are not reported. A copy reverses the header list, so
    // the copy of a copy keeps the message's order.
    void event(const Message& message, const char* what)
    {
        // Without a forwarding handler anywhere, an event costs nothing more.
        if (mQueue.mName.isEmpty() || message.type() == "Debug" || (!gEventSink.load() && forwardHandlerCount() == 0))
            return;
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the second copy restores the order
        const Message reversed(message);
        mEvents.add(new Event{new Message(reversed), mQueue.mName, what});
    }
    void notice(Message* notice) { mNotices.add(notice); }

private:
    struct Event {
        ~Event() { delete message; }
        Message* message;
        SoString queue;
        SoString what;
    };
    const MessageQueue& mQueue;
    ZjqObjects::SoVector<Event> mEvents;
    ZjqObjects::SoVector<Message> mNotices;
};

MessageQueue::MessageQueue(const char* name) : mName(name ? name : "") {}

MessageQueue::~MessageQueue()
{
    Outbox outbox(*this);
    ObjectLock lock(this);
    while (mMessages.count() > 0)
        timeOut(mMessages.count() - 1, outbox);
}

void MessageQueue::setNoticeSender(NoticeSender sender) { gNoticeSender.store(sender); }
void MessageQueue::setEventSink(EventSink sink) { gEventSink.store(sink); }

MessageQueue::Message* MessageQueue::timeoutNotice(const Message& message)
{
    if (!contains(message.responseRequest(), "Timeout") || message.header("TIMEOUT_DETECTOR") == "SENDER")
        return nullptr;
    auto* notice = new Message;
    notice->setTarget(message.sender().text());
    notice->setSender(message.target().text());
    notice->setVersion(message.version().text());
    const SoString version = message.version();
    if (version.isEmpty() || version == "1.0") {
        // Numbered by the main context when it is sent (see Outbox), so
        // no context lock is taken under a queue's lock.
        notice->setType(message.type().text());
        notice->setSerialNumber(0);
        notice->setHeader(kTakesMainSerial, "1");
    } else {
        notice->setType("Timeout");
        notice->setSerialNumber(message.serialNumber());
    }
    return notice;
}

void MessageQueue::timeOut(int32_t index, Outbox& outbox)
{
    Message* message = mMessages.removeAt(index);
    if (!message)
        return;
    if (Message* notice = timeoutNotice(*message)) {
        outbox.event(*message, "timed out");
        outbox.notice(notice);
    }
    delete message;
}

bool MessageQueue::add(Message* message)
{
    if (!message)
        return false;
    if (message->sender().isEmpty() || message->target().isEmpty()) {
        delete message;
        return false;
    }
    Outbox outbox(*this);
    ObjectLock lock(this);
    if (message->timestamp() == 0)
        message->setTimestamp(RelaytalkUtils::nowSeconds());
    if (message->timeout() == 0)
        message->setTimeout(kDefaultTimeout);
    mMessages.add(message);
    outbox.event(*message, "added");
    return true;
}

MessageQueue::Message* MessageQueue::pick(uint32_t serial)
{
    Outbox outbox(*this);
    ObjectLock lock(this);
    ZjqObjects::SoVector<Message> aside;
    Message* found = nullptr;
    while (!found && mMessages.count() > 0) {
        Message* m = mMessages.at(0);
        if (m->isExpired()) {
            timeOut(0, outbox);
        } else if (m->type() == "Ignore" && refersTo(*m, serial)) {
            aside.add(mMessages.removeAt(0));
        } else {
            found = mMessages.removeAt(0);
        }
    }
    for (int32_t i = 0; i < aside.count(); ++i) {
        mMessages.add(aside.at(i));
        if (aside.at(i)->type() != "Ignore")
            outbox.event(*aside.at(i), "requeued");
    }
    if (found)
        outbox.event(*found, "picked");
    return found;
}

bool MessageQueue::pickAndDelete(uint32_t serial)
{
    Message* m = pick(serial);
    delete m;
    return m != nullptr;
}

bool MessageQueue::removeDetector(uint32_t serial)
{
    ObjectLock lock(this);
    for (int32_t i = mMessages.count() - 1; i >= 0; --i) {
        const Message* m = mMessages.at(i);
        if (m->serialNumber() == serial && m->timeout() >= 1 && m->type() == "Ignore" &&
            m->responseRequest() == "Timeout" && m->target() == m->sender())
            delete mMessages.removeAt(i);
    }
    return false;
}

void MessageQueue::expire()
{
    Outbox outbox(*this);
    ObjectLock lock(this);
    for (int32_t i = mMessages.count() - 1; i >= 0; --i)
        if (mMessages.at(i)->isExpired())
            timeOut(i, outbox);
}

MessageQueue::Message* MessageQueue::findByTarget(const char* target) const
{
    ObjectLock lock(this);
    for (int32_t i = 0; i < mMessages.count(); ++i)
        if (mMessages.at(i)->target() == (target ? target : ""))
            return new Message(*mMessages.at(i));
    return nullptr;
}

void MessageQueue::visit(void (*fn)(const Message&, void*), void* context) const
{
    ObjectLock lock(this);
    for (int32_t i = 0; fn && i < mMessages.count(); ++i)
        fn(*mMessages.at(i), context);
}

bool MessageQueue::isEmpty() const
{
    ObjectLock lock(this);
    return mMessages.count() == 0;
}

int32_t MessageQueue::count() const
{
    ObjectLock lock(this);
    return mMessages.count();
}

SoString MessageQueue::name() const
{
    ObjectLock lock(this);
    return mName;
}

void MessageQueue::setName(const char* name)
{
    ObjectLock lock(this);
    mName = name ? name : "";
}

} // namespace RelaytalkData
