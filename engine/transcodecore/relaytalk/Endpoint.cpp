#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Win32/Crypto.h"
#include "transcodecore/relaytalk/Connector.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Diagnostics.h"
#include "transcodecore/relaytalk/Identity.h"
#include "transcodecore/relaytalk/Launch.h"
#include "transcodecore/relaytalk/Message.h"
#include "transcodecore/relaytalk/Specifier.h"
#include "transcodecore/relaytalk/Thread.h"

namespace ZjqObjects {

namespace {

using Message = Relaytalk::Message;
using RelaytalkData::MessageQueue;

bool contains(const SoString& text, const char* word) { return std::strstr(text.text(), word) != nullptr; }

bool isEmptyScript(const Message& m)
{
    return m.type() == "Quillscript" && m.body().isEmpty() && m.received() == Message::kUnset &&
           m.result() == Message::kUnset && m.error() == Message::kUnset;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t randomSerial()
{
    uint32_t serial = 0;
    Win32::RandomBytes(&serial, sizeof serial);
    return serial == 0 || serial == Message::kUnset ? 1 : serial;
}

// Time-out notices go through the main endpoint, without launching.
bool sendNotice(Message& notice)
{
    Relaytalk* main = Relaytalk::mainEndpoint();
    return main && main->send(notice, false, 0);
}

void forward(const Message& message, const MessageQueue& queue, const char* event)
{
    if (RelaytalkData::forwardHandlerCount() > 0)
        RelaytalkData::forwardQueueEvent(message, RelaytalkData::kForwardMessages, queue.name().text(), event);
}

std::atomic<int64_t> gLastRefresh{0};

} // namespace

Relaytalk::Relaytalk(const char* specifier, MsgHandler* handler, bool isMain, RelaytalkContext* context)
{
    if (RelaytalkUtils::setupBusy())
        RelaytalkUtils::waitForSetup();
    if (isMain && !context && !RelaytalkContext::mainContext()) {
        init(specifier, true);
        RelaytalkContext::setStartedByConstructor(RelaytalkContext::mainContext());
    }
    MessageQueue::setNoticeSender(&sendNotice);
    const Specifier resolved(specifier ? specifier : "", true);
    const SoString rebuilt =
        Specifier::compose(resolved.name(), resolved.instance(), resolved.version(), resolved.locale(), resolved.tag());
    RelaytalkContext* main = RelaytalkContext::mainContext();
    mData = new RelaytalkData::PrivateData(context == main ? nullptr : context, rebuilt.text());
    if (RelaytalkContext* joined = context ? context : main) {
        joined->addEndpoint(this);
        if (isMain)
            joined->setMainEndpoint(this);
    }
    if (handler) {
        addHandler(handler);
        handler->attached(this);
    }
}

Relaytalk::~Relaytalk()
{
    ObjectLock lock(this);
    if (mData && mData->registeredAsExtraInstance())
        if (RelaytalkConnector* connector = RelaytalkConnector::connector()) {
            Specifier installed(mData->name());
            installed.setInstance("");
            connector->unregisterApp(mData->name().text(), connector->pathOf(installed).text());
        }
    if (mData)
        setContext(nullptr);
    delete mData;
    mData = nullptr;
}

SoString Relaytalk::name() const { return mData ? mData->name() : SoString(); }

RelaytalkContext* Relaytalk::context() const
{
    if (!mData)
        return nullptr;
    RelaytalkContext* own = mData->context();
    return own ? own : RelaytalkContext::mainContext();
}

void Relaytalk::setContext(RelaytalkContext* next)
{
    if (!mData)
        return;
    RelaytalkContext* current = mData->context();
    if (!current) {
        RelaytalkContext* main = RelaytalkContext::mainContext();
        current = main && main->hasEndpoint(this) ? main : nullptr;
    }
    if (current && current != next) {
        RelaytalkThread* pumping = current->thread();
        current->removeEndpoint(this);
        // A pass of the messaging thread that took this endpoint ends first.
        if (pumping)
            ObjectLock passDone(pumping);
        if (current == RelaytalkContext::startedByConstructor() && current->endpointCount() == 0) {
            RelaytalkContext::setStartedByConstructor(nullptr);
            delete current;
        }
    }
    mData->setContext(next);
}

void Relaytalk::setName(const char* specifier)
{
    if (mData)
        mData->setName(specifier);
}

void Relaytalk::addHandler(MsgHandler* handler)
{
    if (mData)
        delete mData->addHandler(handler);
}

Relaytalk::MsgHandler* Relaytalk::findHandler(const char* type, uint32_t serial)
{
    return mData ? mData->findHandler(type, serial) : nullptr;
}

Relaytalk::MsgHandler* Relaytalk::removeHandler(const char* type, uint32_t serial)
{
    return mData ? mData->removeHandler(type, serial) : nullptr;
}

bool Relaytalk::removeHandlersFor(uint32_t serial) { return mData && mData->removeHandlersFor(serial); }

bool Relaytalk::deleteHandler(MsgHandler* handler) { return mData && mData->deleteHandler(handler); }

bool Relaytalk::hasIncoming()
{
    if (!mData)
        return false;
    if (!mData->incoming().isEmpty())
        return true;
    InterAppStream* stream = mData->stream();
    return stream && (!stream->isEmpty() || stream->hasPending());
}

bool Relaytalk::hasOutgoing() { return mData && !mData->outgoing().isEmpty(); }

bool Relaytalk::checkIdle()
{
    if (hasIncoming() || hasOutgoing())
        return true;
    if (RelaytalkContext* c = context())
        if (RelaytalkThread* t = c->thread())
            t->setValue("STATUS", "IDLE");
    return false;
}

void Relaytalk::dropIncoming(uint32_t serial)
{
    if (mData)
        mData->incoming().pickAndDelete(serial);
}

bool Relaytalk::send(Message& message, bool launchTarget, uint32_t waitSeconds, const char* launchArgs)
{
    if (!mData || isEmptyScript(message))
        return false;
    const Specifier target(message.target(), true);
    if (target.isEmpty()) {
        sendError(message, "ERROR: INVALID SPECIFIER", kSendFailed, waitSeconds);
        return false;
    }
    if (message.type() == "Timeout" && message.target() != message.sender() &&
        message.header("TIMEOUT_DETECTOR") == "SENDER")
        return false;
    RelaytalkContext* ctx = context();
    if (message.serialNumber() == 0 && ctx)
        message.setSerialNumber(ctx->nextSerial());
    if (message.sender().isEmpty())
        message.setSender(name().text());
    message.setTarget(target.text());
    message.setTimestamp(RelaytalkUtils::nowSeconds());
    if (message.type() != "Ignore") {
        const SoString request = message.responseRequest();
        if ((!request.isEmpty() || mData->findHandler("", message.serialNumber())) && !contains(request, "Processed") &&
            message.type() != "Debug") {
            SoString extended(request);
            extended.append(" Processed");
            message.setResponseRequest(extended.text());
        }
    }
    SoString text;
    if (!message.toWireText(text)) {
        sendError(message, "ERROR: CAN'T STREAM MESSAGE TO STRING", kSendFailed, waitSeconds);
        return false;
    }

    bool delivered = false;
    if (Relaytalk* local = ctx ? ctx->findEndpoint(target.text()) : nullptr) {
        local->mData->incoming().add(new Message(message));
        delivered = true;
        if (contains(message.responseRequest(), "Received")) {
            auto* notice = new Message(message);
            notice->setTarget(message.sender().text());
            notice->setSender(message.target().text());
            notice->setResponseRequest("");
            notice->setTimeout(0);
            notice->setType("Received");
            notice->setReceived(message.serialNumber());
            mData->incoming().add(notice);
        }
    } else if (InterAppStream* stream = mData->stream()) {
        Message* waiting = mData->outgoing().findByTarget(target.text());
        if (!waiting)
            delivered = stream->send(target.text(), text);
        delete waiting;
    }

    if (!delivered) {
        if (!launchTarget) {
            sendError(message, "ERROR: LAUNCHING IS SUPPRESSED", kSendFailed, waitSeconds);
            return false;
        }
        if (!target.isRunning() && !launch(target.text(), launchArgs ? launchArgs : "", false, ctx)) {
            sendError(message, "ERROR: TARGET COULD NOT BE LAUNCHED", kSendFailed, waitSeconds);
            return false;
        }
        mData->outgoing().add(new Message(message));
    }

    if (contains(message.responseRequest(), "Timeout") && message.header("TIMEOUT_DETECTOR") != "TARGET") {
        auto* detector = new Message;
        detector->setSender(message.sender().text());
        detector->setTarget(message.sender().text());
        detector->setType("Ignore");
        detector->setResponseRequest("Timeout");
        detector->setTimeout(message.timeout() >= 1 ? message.timeout() + 1 : 60);
        detector->setSerialNumber(message.serialNumber());
        mData->incoming().add(detector);
    }

    if (waitSeconds == 0)
        return delivered;
    if (!delivered)
        for (int i = 0; i < 3000 && !target.isRunning(); ++i)
            sleepMs(100);
    return waitForReply(message, waitSeconds);
}

bool Relaytalk::sendResult(Message& message, const char* resultText)
{
    auto* answer = new Message(message);
    answer->setResult(message.serialNumber());
    answer->setBody(resultText ? resultText : "");
    return reply(message, "Result", answer);
}

bool Relaytalk::sendError(Message& message, const char* text, int32_t code, uint32_t waitSeconds)
{
    auto* answer = new Message;
    answer->setError(message.serialNumber());
    answer->setBody(text ? text : "");
    SoString number;
    if (code < 0)
        number.append("-");
    number.appendNumber(uint32_t(code < 0 ? -int64_t(code) : code));
    answer->setHeader("Error-Code", number.text());
    reply(message, "Error", answer);
    if (waitSeconds > 0 && findHandler("Error", message.serialNumber()))
        waitForReply(message, waitSeconds);
    return false;
}

bool Relaytalk::reply(Message& message, const char* kind, Message* given)
{
    if (!kind || !contains(message.responseRequest(), kind)) {
        delete given;
        return false;
    }
    Message* answer = given ? given : new Message;
    // A failure before the message had its sender still goes to this endpoint.
    answer->setTarget((message.sender().isEmpty() ? name() : message.sender()).text());
    answer->setSender((message.target().isEmpty() ? name() : message.target()).text());
    answer->setResponseRequest("");
    answer->setTimeout(0);
    if (message.version().isEmpty()) {
        answer->setType(message.type().text());
        RelaytalkContext* ctx = context();
        answer->setSerialNumber(ctx ? ctx->nextSerial() : message.serialNumber());
    } else {
        answer->setSerialNumber(message.serialNumber());
        SoString type(kind);
        if (!Message::isKnownType(kind))
            type.append(message.type());
        answer->setType(type.text());
    }
    const bool sent = send(*answer, false, 0);
    delete answer;
    return sent;
}

bool Relaytalk::waitForReply(Message& message, uint32_t seconds)
{
    if (seconds == 0 || !mData)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pump(kIncoming | kOutgoing, context());
        if (!mData->findHandler("", message.serialNumber()))
            return true;
        sleepMs(100);
    }
    return false;
}

bool Relaytalk::readIncoming()
{
    InterAppStream* stream = mData ? mData->stream() : nullptr;
    if (!stream || stream->isEmpty())
        return false;
    const SoString text = stream->takeText();
    int32_t position = 0;
    while (position < text.length()) {
        auto* message = new Message;
        const int32_t next = Message::fromText(*message, text, position);
        if (next <= position || message->target().isEmpty()) {
            delete message;
            if (next <= position)
                break;
            position = next;
            continue;
        }
        position = next;
        if (message->type() == "Ignore") {
            delete message;
            continue;
        }
        auto* ack = new Message;
        ack->setReceived(message->serialNumber());
        reply(*message, "Received", ack);
        mData->incoming().add(message);
    }
    return true;
}

bool Relaytalk::processIncoming(uint32_t serial, bool process)
{
    if (!mData)
        return false;
    MessageQueue& incoming = mData->incoming();
    incoming.expire();
    if (!hasIncoming())
        return false;
    if (InterAppStream* stream = mData->stream())
        if (stream->hasPending())
            stream->readOne();
    while (readIncoming()) {
    }
    if (!process || incoming.isEmpty())
        return false;
    Message* message = incoming.pick(serial);
    if (!message)
        return false;
    if (message->target().isEmpty()) {
        delete message;
        return false;
    }
    dispatch(*message);
    const SoString type = message->type();
    if (type == "Processed" || type == "Error" || type == "Timeout") {
        mData->removeHandlersFor(message->serialNumber());
        forward(*message, incoming,
                type == "Processed" ? "handled: Processed"
                : type == "Error"   ? "handled: error"
                                    : "handled: time out");
    } else if (type != "Ignore") {
        reply(*message, "Processed");
        forward(*message, incoming, "processed");
    }
    delete message;
    return true;
}

void Relaytalk::dispatch(const Message& message)
{
    Message copy(message);
    if (isEmptyScript(copy))
        return;
    const SoString status = copy.digestStatus();
    if (RelaytalkData::MessageGlobals::authenticationOn() && (status == "REJECTED" || status == "NODIGEST")) {
        sendError(copy, "ERROR: MESSAGE REJECTED", kRejected, 0);
        return;
    }
    MsgHandler* handler = findHandler(message.type().text(), message.serialNumber());
    if (!handler)
        handler = findHandler("Quillscript", kAny);
    if (!handler)
        return;
    if (copy.type() == "Received") {
        copy.setReceived(2);
        copy.setType("Quillscript");
    } else if (copy.type() == "Result") {
        copy.setResult(3);
        copy.setType("Quillscript");
    } else if (copy.type() == "Error") {
        copy.setError(4);
        copy.setType("Quillscript");
    }
    const int32_t state = message.state();
    const bool wantsResult = contains(copy.responseRequest(), "Result");
    const bool wantsError = contains(copy.responseRequest(), "Error");
    try {
        SoString resultText;
        const uint32_t bound = handler->serial();
        const int32_t code = handler->handle(state, copy, resultText);
        if (message.serialNumber() != 0 && message.serialNumber() == bound)
            delete removeHandler(message.type().text(), message.serialNumber());
        if (code == 0 && wantsResult)
            sendResult(copy, resultText.text());
        else if (code != 0 && wantsError)
            sendError(copy, resultText.text(), code, 0);
    } catch (...) {
        if (wantsError)
            sendError(copy, "Exception", kHandlerException, 0);
    }
}

bool Relaytalk::sendQueued()
{
    if (!mData || mData->outgoing().isEmpty())
        return false;
    MessageQueue& outgoing = mData->outgoing();
    outgoing.expire();
    InterAppStream* stream = mData->stream();
    std::vector<std::string> failed;
    SoVector<Message> aside;
    const int64_t now = RelaytalkUtils::nowSeconds();
    auto putAside = [&](Message* m) {
        SoString stamp = m->header("QUEUESTAMP");
        int64_t queued = m->timestamp();
        if (stamp.isEmpty())
            m->setHeader("QUEUESTAMP", queued);
        else
            queued = std::strtoll(stamp.text(), nullptr, 10);
        if (now - queued >= 600) {
            m->setTimestamp(queued);
            if (m->timeout() == 0)
                m->setTimeout(1);
            else if (m->timeout() >= 600)
                m->setTimeout(599);
        } else {
            m->setTimestamp(now);
        }
        aside.add(m);
    };
    while (Message* m = outgoing.pick(MessageQueue::kAny)) {
        const std::string target = m->target().text();
        bool again = false;
        for (const auto& f : failed)
            again |= f == target;
        if (again) {
            putAside(m);
            continue;
        }
        SoString text;
        if (!stream || !m->toWireText(text) || stream->send(target.c_str(), text)) {
            delete m;
            continue;
        }
        failed.push_back(target);
        putAside(m);
    }
    for (int32_t i = 0; i < aside.count(); ++i)
        outgoing.add(aside.at(i));
    return false;
}

// ---- class-wide ----------------------------------------------------------------------

bool Relaytalk::init(const char* specifier, bool synchronous)
{
    RelaytalkUtils::loadIdentity();
    openProcessStream(specifier ? specifier : "");
    if (!RelaytalkConnector::connector())
        RelaytalkConnector::createConnector(specifier ? specifier : "");
    if (!RelaytalkData::MessageGlobals::instance())
        RelaytalkData::MessageGlobals::create();
    MessageQueue::setNoticeSender(&sendNotice);
    if (RelaytalkContext::mainContext())
        return false;
    return synchronous ? RelaytalkUtils::runSetup(specifier) : RelaytalkUtils::startSetupThread(specifier);
}

bool Relaytalk::shutdown()
{
    RelaytalkContext* main = RelaytalkContext::mainContext();
    if (!main)
        return false;
    delete main;
    if (RelaytalkContext::mainContext())
        return false;
    RelaytalkData::MessageGlobals::destroy();
    RelaytalkConnector::destroyConnector();
    closeProcessStream();
    RelaytalkUtils::releaseIdentity();
    RelaytalkUtils::resetSetup();
    return true;
}

RelaytalkContext* Relaytalk::mainContext()
{
    static std::atomic<bool> found{false};
    RelaytalkContext* main = RelaytalkContext::mainContext();
    if (!main || !found.load()) {
        RelaytalkUtils::waitForSetup();
        main = RelaytalkContext::mainContext();
        if (main)
            found.store(true);
    }
    return main;
}

Relaytalk* Relaytalk::mainEndpoint(RelaytalkContext* context)
{
    RelaytalkContext* c = context ? context : RelaytalkContext::mainContext();
    return c ? c->mainEndpoint() : nullptr;
}

void Relaytalk::setMainEndpoint(Relaytalk* endpoint, RelaytalkContext* context)
{
    if (RelaytalkContext* c = context ? context : RelaytalkContext::mainContext())
        c->setMainEndpoint(endpoint);
}

Relaytalk* Relaytalk::findEndpoint(const char* name, RelaytalkContext* context)
{
    RelaytalkContext* c = context ? context : RelaytalkContext::mainContext();
    return c ? c->findEndpoint(name) : nullptr;
}

bool Relaytalk::pump(int32_t flags, RelaytalkContext* context)
{
    if (!context) {
        if (RelaytalkUtils::setupBusy())
            return false;
        context = RelaytalkContext::mainContext();
    }
    if (!context)
        return false;
    const int64_t now = RelaytalkUtils::nowSeconds();
    int64_t last = gLastRefresh.load();
    if (now - last >= 60 && gLastRefresh.compare_exchange_strong(last, now))
        if (RelaytalkConnector* connector = RelaytalkConnector::connector())
            connector->refresh(true);
    RelaytalkThread* thread = context->thread();
    if (thread)
        thread->setValue("STATUS", "PUMPING");
    bool processed = false;
    for (int32_t i = 0; i < context->endpointCount(); ++i) {
        Relaytalk* endpoint = context->endpointAt(i);
        if (!endpoint)
            continue;
        if (flags & kIncoming)
            while (endpoint->processIncoming(kAny, true))
                processed = true;
        if (flags & kOutgoing)
            endpoint->sendQueued();
    }
    if (thread)
        thread->setValue("STATUS", "IDLE");
    return processed;
}

SoString Relaytalk::syncRequest(const char* target, const char* command, int64_t timeoutSeconds, const char* body)
{
    const Specifier resolved(target ? target : "", true);
    RelaytalkThread* t = thread();
    return t ? t->requestIfStream(resolved.text(), command, timeoutSeconds, body) : SoString();
}

namespace {

SoString requestOverStream(InterAppStream& stream, const SoString& target, Message& request, int64_t timeoutSeconds)
{
    if (request.sender() == target)
        return "UNDEFINED";
    request.setTarget(target.text());
    SoString text;
    if (!request.toWireText(text))
        return "MSGTOSTRINGERROR";
    if (stream.canCreate(target.text(), false)) {
        const char* hash = std::strchr(target.text(), '#');
        const Relaytalk::Specifier app(hash ? SoString(target.text(), int32_t(hash - target.text())) : target);
        return app.isValid() ? "ISNOTRUNNING" : "ISNOTINSTALLED";
    }
    // Answers to earlier requests that nobody waited for would be taken for
    // this one's: they are dropped first.
    for (int i = 0; i < 64 && stream.hasPending() && stream.readOne(); ++i) {
    }
    stream.takeText();
    bool written = stream.send(target.text(), text);
    const SoString status = written ? "NOERROR" : "UNDEFINED";
    if (timeoutSeconds <= 0)
        return status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutSeconds * 1000);
    bool read = false;
    while (!read && std::chrono::steady_clock::now() < deadline) {
        if (!written)
            written = stream.send(target.text(), text);
        if (written && stream.hasPending() && stream.readOne() && !stream.isEmpty())
            read = true;
        else
            sleepMs(2);
    }
    if (!written)
        return status;
    if (!read)
        return "Timeout";
    Message answer;
    Message::fromText(answer, stream.takeText());
    const SoString echo = answer.header("ECHO_REQUEST");
    return echo == "SEE BODY" ? answer.body() : echo;
}

} // namespace

SoString Relaytalk::requestToTargets(const char* target, const char* command, uint32_t serial, int64_t timeoutSeconds,
                                     const char* body, int32_t* answered)
{
    if (answered)
        *answered = 0;
    InterAppStream* stream = processStream();
    if (!stream || !stream->isOpen())
        return "NOINTERAPPSTREAM";
    std::vector<SoString> targets;
    if (target && std::strcmp(target, "allRunningApps") == 0) {
        if (RelaytalkConnector* connector = RelaytalkConnector::connector())
            for (uint32_t i = 0, n = connector->count(); i < n; ++i)
                targets.push_back(connector->specifierAt(i));
    } else {
        targets.push_back(target ? target : "");
    }
    SoString result;
    for (const SoString& each : targets) {
        const SoString address = RelaytalkThread::threadAddress(each.text());
        if (address.isEmpty()) {
            result = "INVALIDSPEC";
            continue;
        }
        Message request;
        request.setSender(stream->name().text());
        request.setType("ping");
        request.setSerialNumber(serial);
        request.setTimeout(timeoutSeconds);
        request.setHeader("ECHO_REQUEST", command && *command ? command : "ECHO_REQUEST");
        if (body && *body)
            request.setBody(body);
        result = requestOverStream(*stream, address, request, timeoutSeconds);
        if (answered && result != "UNDEFINED" && result != "ISNOTINSTALLED" && result != "ISNOTRUNNING" &&
            result != "MSGTOSTRINGERROR")
            ++*answered;
    }
    return result;
}

SoString Relaytalk::status(const char* specifier) { return syncRequest(specifier, "STATUS", 2, nullptr); }

bool Relaytalk::isBusy(const char* specifier)
{
    return requestToTargets(specifier, "STATUS", randomSerial(), 1, nullptr) == "BUSY";
}

bool Relaytalk::isRunning(const char* specifier) { return Specifier(specifier ? specifier : "", true).isRunning(); }

bool Relaytalk::launch(const char* specifier, const char* extraArgs, bool minimized, RelaytalkContext* context)
{
    if (!specifier || std::strlen(specifier) > 256 || (extraArgs && std::strlen(extraArgs) > 65536))
        return false;
    RelaytalkContext* ctx = context ? context : RelaytalkContext::mainContext();
    if (!ctx || !ctx->mainEndpoint())
        return false;
    Specifier target(specifier, true);
    if (target.isEmpty() || ctx->findEndpoint(target.text()))
        return false;
    target.setTag("");
    if (target.isRunning())
        return true;
    RelaytalkConnector* connector = RelaytalkConnector::connector();
    if (!connector)
        return false;
    Specifier bare(target);
    bare.setInstance("");
    if (connector->pathOf(target).isEmpty() && connector->pathOf(bare).isEmpty())
        return false;
    SoString params("-specifier ");
    params.append(target);
    params.append(" -nostartupscreen");
    if (!target.instance().isEmpty()) {
        params.append(" -instance ");
        params.append(target.instance());
    }
    const char* extra = extraArgs ? extraArgs : "";
    if (*extra) {
        params.append(" ");
        params.append(extra);
    }
    SoString recordKey("LAUNCHPARAMS:");
    recordKey.append(bare);
    RelaytalkThread* t = ctx->thread();
    if (t) {
        t->setValue(recordKey.text(), params.text());
        t->setExpiry(recordKey.text(), 300);
    }
    const bool plain = std::strstr(extra, "-noparam") || bare == "pagewell-8.0";
    const bool started = connector->launch(target, plain ? "" : params.text(), !minimized, ctx);
    if (!started && t)
        t->setValue(recordKey.text(), "");
    return started;
}

void Relaytalk::bringToFront(const char* specifier, RelaytalkContext* context)
{
    if (RelaytalkConnector* connector = RelaytalkConnector::connector())
        connector->bringToFront(Specifier(specifier ? specifier : "", true), context);
}

} // namespace ZjqObjects
