/*
 * Runs a background thread that answers pings arriving on its own stream and keeps the context's
 * endpoints moving. A table of named entries, each with a value and optionally a handler and an
 * expiry time, is guarded by the object lock together with the stream and the pump timing. The
 * loop in run calls pumpOnce, which hands requests to the MAIN handler; that one answers from the
 * table or through another entry's handler, and a non-empty answer goes back through sendEcho.
 * Locked methods call each other, so the lock must be re-entrant.
 */
#include "transcodecore/relaytalk/Thread.h"

#include <cstdio>
#include <cstring>

#include "Win32/Crypto.h"
#include "transcodecore/relaytalk/Connector.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Diagnostics.h"
#include "transcodecore/relaytalk/Launch.h"
#include "transcodecore/relaytalk/Message.h"
#include "transcodecore/relaytalk/Specifier.h"

namespace ZjqObjects {

namespace {

using Message = Relaytalk::Message;

SoString wholeNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return SoString(text);
}

SoString decimal(int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return SoString(text);
}

// Fields are joined without escaping: "/q/thread", "1", "Thread" and "x" give
// "/q/thread;1;Thread;x;" and a newline. Kind "1" marks a node, "0" a leaf.
void addLine(SoString& out, const SoString& path, const char* kind, const char* label, const SoString& value)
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

SoString join(const char* a, const char* b)
{
    SoString s(a);
    s.append(b);
    return s;
}

} // namespace

// An entry owns its handler, so removing the entry by an empty value, by expiry or at destruction
// frees the handler too.
RelaytalkThread::PingData::~PingData() { delete handler; }

// STATUS is set before the handlers, which also starts the pump clock. setHandler creates the
// entries it does not find, with the key as value.
RelaytalkThread::RelaytalkThread(RelaytalkContext* context, const char* specifier)
    : mStreamName(threadAddress(specifier)), mContext(context)
{
    setValue("ECHO_REQUEST", "ECHO_RESPONSE");
    setValue("STATUS", "IDLE");
    setHandler("MAIN", new ThreadMainMsgHandler(context, this));
    setHandler("LAUNCHED", new ThreadLaunchedMsgHandler(context));
    setHandler("DIAGNOSTICS", new ThreadDiagnosticsMsgHandler(context));
    setHandler("INFO", new ThreadInfoMsgHandler(context));
}

RelaytalkThread::~RelaytalkThread()
{
    ObjectLock lock(this);
    delete mStream;
    mStream = nullptr;
    for (int32_t i = mTable.count() - 1; i >= 0; --i)
        delete mTable.at(i);
    mTable.clear();
}

SoString RelaytalkThread::threadAddress(const char* specifier)
{
    const Relaytalk::Specifier s(specifier ? specifier : "");
    if (s.name().isEmpty())
        return SoString();
    return Relaytalk::Specifier::compose(s.name(), s.instance(), s.version(), s.locale(), "thread");
}

// Takes no lock itself, so callers must hold it, and the returned pointer is valid until the entry
// is removed. Callers turn a null key into "", which matches nothing because setValue refuses
// empty keys.
RelaytalkThread::PingData* RelaytalkThread::find(const char* key)
{
    for (int32_t i = 0; i < mTable.count(); ++i)
        if (mTable.at(i)->key == key)
            return mTable.at(i);
    return nullptr;
}

// An empty or null value deletes the entry with its handler and expiry; another value creates the
// entry or replaces just its value. The result is false for a null or empty key and true
// otherwise, even if there was nothing to delete.
bool RelaytalkThread::setValue(const char* key, const char* value)
{
    if (!key || !*key)
        return false;
    const SoString v(value ? value : "");
    ObjectLock lock(this);
    if (std::strcmp(key, "STATUS") == 0) {
        const double now = RelaytalkUtils::nowMilliseconds();
        // Averages the gap between pumps, measured from the last PUMPING or IDLE mark. The first
        // gap over 10 ms is taken whole, later ones are halved in: 40 then 60 gives 50. A gap of
        // ten times the average or more, here 500 ms, is left out so that one stall does not
        // distort it.
        if (v == "PUMPING") {
            const double d = now - mLastPump;
            if (mLastPump > 0 && d > 10) {
                if (mAveragePump == 0)
                    mAveragePump = d;
                else if (10 * mAveragePump > d)
                    mAveragePump = (mAveragePump + d) * 0.5;
            }
            mLastPump = now;
        } else if (v == "IDLE") {
            mLastPump = now;
        }
    }
    if (PingData* entry = find(key)) {
        if (v.isEmpty()) {
            mTable.remove(entry);
            delete entry;
        } else {
            entry->value = v;
        }
    } else if (!v.isEmpty()) {
        auto* entry = new PingData;
        entry->key = key;
        entry->value = v;
        mTable.add(entry);
    }
    return true;
}

SoString RelaytalkThread::value(const char* key)
{
    ObjectLock lock(this);
    PingData* entry = find(key ? key : "");
    if (!entry)
        return SoString();
    // BUSY is worked out here and not stored: with an average of 50 ms, a status other than IDLE
    // reads as BUSY once the last mark is more than 500 ms old. Without an average yet, the stored
    // value is returned.
    if (entry->key == "STATUS" && entry->value != "IDLE" && mLastPump > 0 && mAveragePump > 0 &&
        RelaytalkUtils::nowMilliseconds() - mLastPump > 10 * mAveragePump)
        return "BUSY";
    return entry->value;
}

bool RelaytalkThread::isIdle()
{
    ObjectLock lock(this);
    PingData* entry = find("STATUS");
    return entry && entry->value == "IDLE" && value("STATUS") == "IDLE";
}

double RelaytalkThread::averagePumpInterval()
{
    ObjectLock lock(this);
    return mAveragePump;
}

// Stores the absolute time, so calling it again restarts the period; 0 clears it. The entry must
// exist already. pumpOnce deletes it, handler included, once the time is reached, and a negative
// number lets that happen on the next pump.
bool RelaytalkThread::setExpiry(const char* key, int64_t seconds)
{
    ObjectLock lock(this);
    PingData* entry = find(key ? key : "");
    if (!entry)
        return false;
    entry->expiry = seconds == 0 ? 0 : RelaytalkUtils::nowSeconds() + seconds;
    return true;
}

// Takes ownership of the handler even on failure: with a null or empty key no entry can be made,
// and the handler is deleted. A missing entry is created with its key as value, so value("INFO")
// returns "INFO".
bool RelaytalkThread::setHandler(const char* key, Relaytalk::MsgHandler* handler)
{
    ObjectLock lock(this);
    if (!find(key ? key : ""))
        setValue(key, key);
    PingData* entry = find(key ? key : "");
    if (!entry) {
        delete handler;
        return false;
    }
    if (entry->handler != handler)
        delete entry->handler;
    entry->handler = handler;
    return true;
}

Relaytalk::MsgHandler* RelaytalkThread::handlerFor(const char* key)
{
    ObjectLock lock(this);
    PingData* entry = find(key ? key : "");
    return entry ? entry->handler : nullptr;
}

SoString RelaytalkThread::streamName()
{
    ObjectLock lock(this);
    return mStream && mStream->isOpen() ? mStream->name() : SoString();
}

void RelaytalkThread::run()
{
    {
        ObjectLock lock(this);
        if (!mStream) {
            mStream = openStream(mStreamName.text());
            if (!mStream)
                return;
            mStreamName = mStream->name();
        }
    }
    while (RelaytalkUtils::setupBusy() && !mStopFlag.load())
        sleep(10);
    while (!mStopFlag.load()) {
        {
            // The lock covers one pump and is free during the sleep, which is when other threads
            // get at the table.
            ObjectLock lock(this);
            pumpOnce();
        }
        if (mStopFlag.load())
            return;
        sleep(100);
    }
}

bool RelaytalkThread::stop()
{
    {
        // Taking the lock waits for a running pump to finish. It must be released before
        // waitForEnd, because the loop may be blocked on it after testing the flag, and both would
        // then wait forever.
        ObjectLock lock(this);
        mStopFlag.store(true);
    }
    Thread::stop();
    return waitForEnd();
}

// Handlers run with the lock held, so a slow one holds up other users of the table. Endpoints are
// served even when there is no stream.
void RelaytalkThread::pumpOnce()
{
    ObjectLock lock(this);
    if (mStream && mStream->hasPending() && mStream->readOne() && !mStream->isEmpty()) {
        const SoString text = mStream->takeText();
        int32_t position = 0;
        // One text can hold several messages. fromText returns where the next begins, and a lack
        // of progress ends the loop instead of repeating it.
        while (position < text.length()) {
            Message request;
            const int32_t next = Message::fromText(request, text, position);
            if (next <= position)
                break;
            position = next;
            if (request.target().isEmpty())
                continue;
            request.setTimestamp(RelaytalkUtils::nowSeconds());
            if (Relaytalk::MsgHandler* main = handlerFor("MAIN")) {
                SoString answer;
                // The handler may replace the request's body, as the DIAGNOSTICS and INFO handlers
                // do, and sendEcho copies that body into the reply.
                if (main->handle(1, request, answer) == 0 && !answer.isEmpty())
                    sendEcho(request, answer.text());
            }
        }
    }
    if (mContext)
        for (int32_t i = 0; i < mContext->endpointCount(); ++i)
            if (Relaytalk* endpoint = mContext->endpointAt(i)) {
                endpoint->processIncoming(Relaytalk::kAny, false);
                endpoint->sendQueued();
            }
    const int64_t now = RelaytalkUtils::nowSeconds();
    // Backwards, so that removeAt does not shift entries still to be visited.
    for (int32_t i = mTable.count() - 1; i >= 0; --i) {
        PingData* entry = mTable.at(i);
        if (entry->expiry != 0 && now >= entry->expiry) {
            mTable.removeAt(i);
            delete entry;
        }
    }
    if (isIdle())
        if (Relaytalk::MsgHandler* idle = handlerFor("Idle")) {
            Message message;
            message.setType("Idle");
            SoString none;
            idle->handle(7, message, none);
        }
}

bool RelaytalkThread::sendEcho(const Message& request, const char* answer)
{
    ObjectLock lock(this);
    if (!mStream)
        return false;
    Message echo;
    echo.setTarget(request.sender().text());
    echo.setSender(streamName().text());
    echo.setType("ping");
    echo.setBody(request.body().text(), request.body().length());
    echo.setHeader("ECHO_REQUEST", answer ? answer : "");
    echo.setSerialNumber(mContext ? mContext->nextSerial() : 0);
    SoString text;
    return echo.toWireText(text) && mStream->send(echo.target().text(), text);
}

SoString RelaytalkThread::requestIfStream(const char* target, const char* command, int64_t timeoutSeconds,
                                          const char* body)
{
    InterAppStream* stream = processStream();
    if (!stream || !stream->isOpen())
        return "NOINTERAPPSTREAM";
    uint32_t serial = 0;
    Win32::RandomBytes(&serial, sizeof serial);
    return Relaytalk::requestToTargets(target, command, serial, timeoutSeconds, body);
}

void RelaytalkThread::dumpThread(SoString& out, const char* path)
{
    ObjectLock lock(this);
    const SoString t = join(path ? path : "", "/thread");
    addLine(out, t, "1", "Thread", streamName());
    addLine(out, join(t.text(), "/avgpump"), "0", "Avg. pump interval", join(wholeNumber(mAveragePump).text(), "ms"));
    const double now = RelaytalkUtils::nowMilliseconds();
    const double ago = now > mLastPump ? now - mLastPump : 0;
    addLine(out, join(t.text(), "/lastpump"), "0", "Last pump", join(wholeNumber(ago).text(), "ms ago"));
    if (mTable.count() == 0)
        return;
    const SoString u = join(t.text(), "/ping");
    addLine(out, u, "1", "Ping", decimal(mTable.count()));
    const int64_t nowSeconds = RelaytalkUtils::nowSeconds();
    for (int32_t i = 0; i < mTable.count(); ++i) {
        const PingData* entry = mTable.at(i);
        SoString e(u);
        e.append("/");
        e.append(entry->key);
        // Prints the stored value, so a STATUS that value() would report as BUSY appears here as
        // it was set.
        addLine(out, e, "1", entry->key.text(), entry->value);
        if (entry->expiry == 0) {
            addLine(out, join(e.text(), "/timeout"), "0", "Timeout", "undefined");
        } else {
            SoString when("in ");
            when.append(decimal(entry->expiry - nowSeconds));
            when.append("secs at ");
            when.append(RelaytalkUtils::clockText(entry->expiry));
            when.append(";");
            addLine(out, join(e.text(), "/timeout"), "0", "Timeout", when);
        }
        addLine(out, join(e.text(), "/msghandler"), "0", "Handler", entry->handler ? "installed" : "undefined");
    }
}

RelaytalkThread* thread()
{
    RelaytalkContext* main = RelaytalkContext::mainContext();
    return main ? main->thread() : nullptr;
}

// ---- handlers --------------------------------------------------------------------

int32_t ThreadMsgHandler::handle(int32_t, Message& message, SoString& resultText)
{
    SoString type;
    this->type(type);
    resultText = type;
    Relaytalk* main = mContext ? mContext->mainEndpoint() : nullptr;
    if (!main)
        return 0;
    Message onward(message);
    onward.setTarget(main->name().text());
    onward.setType(type.text());
    onward.setTimeout(0);
    onward.setSerialNumber(message.received());
    onward.setReceived(0);
    // The copy must not carry the ping headers on, or it could be taken for an echo again.
    onward.removeHeader("ECHO_REQUEST");
    onward.removeHeader("ECHO_RESPONSE");
    main->send(onward, true, 0);
    return 0;
}

// An empty request header means a response, which goes to the named handler with state 3. A
// request "KEY=text" sets a value, a key with a handler is passed to it with state 1, and another
// key is answered with its value, or UNDEFINED if there is none.
int32_t ThreadMainMsgHandler::handle(int32_t, Message& message, SoString& resultText)
{
    if (message.type() != mPing)
        return 0;
    const SoString request = message.header(mRequest.text());
    if (request.isEmpty()) {
        const SoString response = message.header(mResponse.text());
        // The main handler never hands a message back to itself.
        if (response.isEmpty() || response == "MAIN")
            return 0;
        Relaytalk::MsgHandler* handler = mThread->handlerFor(response.text());
        SoString none;
        return handler ? handler->handle(3, message, none) : 0;
    }
    SoString answer;
    // Splits at the first '=': "A=b=c" gives key "A" and value "b=c".
    if (const char* equals = std::strchr(request.text(), '=')) {
        const SoString key(request.text(), int32_t(equals - request.text()));
        const SoString value(equals + 1);
        // A plain type such as "Quillscript" is refused without an answer. "FWDLOGS=x" adds a
        // handler forwarding to x and stores the value; "FWDLOGS=" removes both, and the empty
        // answer means that no reply is sent.
        if (!RelaytalkData::isPlainType(key.text())) {
            if (Relaytalk* main = mContext ? mContext->mainEndpoint() : nullptr) {
                if (!value.isEmpty())
                    main->addHandler(new ThreadForwardMsgHandler(mContext, key.text(), value.text()));
                else
                    delete main->removeHandler(key.text(), Relaytalk::kAny);
            }
            mThread->setValue(key.text(), value.text());
            answer = value;
        }
    } else if (request == "MAIN") {
        // MAIN's handler is this one, so looking it up would make it call itself without end.
        answer = "UNDEFINED";
    } else if (Relaytalk::MsgHandler* handler = mThread->handlerFor(request.text())) {
        return handler->handle(1, message, resultText);
    } else {
        answer = mThread->value(request.text());
        if (answer.isEmpty())
            answer = "UNDEFINED";
    }
    if (!answer.isEmpty())
        resultText = answer;
    return 0;
}

// State 3 is a response passed on: nobody waits for an answer to it.
int32_t ThreadLaunchedMsgHandler::handle(int32_t state, Message& message, SoString& resultText)
{
    // Without tag and instance, the key is the same whichever instance of the application answers.
    // Setting it to an empty value removes the entry.
    Relaytalk::Specifier spec(message.sender());
    spec.setTag("");
    spec.setInstance("");
    if (RelaytalkThread* t = mContext ? mContext->thread() : nullptr)
        t->setValue(join("LAUNCHPARAMS:", spec.text()).text(), "");
    if (state != 3)
        resultText = "LAUNCHED";
    return 0;
}

int32_t ThreadDiagnosticsMsgHandler::handle(int32_t state, Message& message, SoString& resultText)
{
    if (state == 3)
        return 0;
    resultText = "SEE BODY";
    SoString report;
    RelaytalkData::diagnostics(report, true);
    message.setBody(report.text(), report.length());
    return 0;
}

int32_t ThreadInfoMsgHandler::handle(int32_t state, Message& message, SoString& resultText)
{
    if (state == 3)
        return 0;
    resultText = "SEE BODY";
    RelaytalkThread* t = mContext ? mContext->thread() : nullptr;
    const SoString spec = mContext ? mContext->specifier() : SoString();
    const SoString p = join("/", spec.text());
    SoString sections = message.body();
    // "log" is not among the defaults and has to be asked for by name.
    if (sections.isEmpty() || sections == "all")
        sections = "context,thread,messages,connector";
    SoString body;
    SoString statusLine(p);
    statusLine.append(";1;");
    statusLine.append(spec);
    statusLine.append(";");
    statusLine.append(t ? t->value("STATUS") : SoString());
    statusLine.append(";\n");
    // A plain substring search, so separators do not matter and a word inside a longer one counts
    // too.
    auto has = [&](const char* word) { return std::strstr(sections.text(), word) != nullptr; };
    if (has("context")) {
        body.append(statusLine);
        if (mContext)
            RelaytalkData::contextLines(body, *mContext, p.text());
    }
    if (has("thread")) {
        body.append(statusLine);
        if (t)
            t->dumpThread(body, p.text());
    }
    for (const char* root : {"/messages", "/log"}) {
        if (!has(root + 1))
            continue;
        addLine(body, root, "1", std::strcmp(root, "/log") == 0 ? "Log" : "Messages", "");
        const SoString q = join(root, p.text());
        const int32_t n = mContext ? mContext->endpointCount() : 0;
        addLine(body, q, "1", spec.text(), decimal(n));
        for (int32_t i = 0; i < n; ++i)
            if (Relaytalk* endpoint = mContext->endpointAt(i))
                RelaytalkData::endpointLines(body, *endpoint, q.text(), endpoint == mContext->mainEndpoint(),
                                             mContext == RelaytalkContext::startedByConstructor());
    }
    if (has("connector"))
        if (RelaytalkConnector* connector = RelaytalkConnector::connector())
            connector->dump(body, "");
    message.setBody(body.text(), body.length());
    return 0;
}

// Sends a copy to mTarget as type "Debug", with mKey in the Command header. Nothing is sent while
// that target is not running or when there is no main endpoint.
int32_t ThreadForwardMsgHandler::handle(int32_t, Message& message, SoString&)
{
    Relaytalk* main = mContext ? mContext->mainEndpoint() : nullptr;
    if (!main || mTarget.isEmpty() || !Relaytalk::isRunning(mTarget.text()))
        return 0;
    Message onward(message);
    onward.setTarget(mTarget.text());
    onward.setSender(main->name().text());
    onward.setType("Debug");
    onward.setTimeout(0);
    onward.setHeader("Command", mKey.text());
    main->send(onward, false, 0);
    return 0;
}

} // namespace ZjqObjects
