#include "transcodecore/relaytalk/Diagnostics.h"

#include <cstdio>
#include <cstring>

#include "transcodecore/relaytalk/Connector.h"
#include "transcodecore/relaytalk/Identity.h"
#include "transcodecore/relaytalk/Launch.h"
#include "transcodecore/relaytalk/Message.h"
#include "transcodecore/relaytalk/Specifier.h"
#include "transcodecore/relaytalk/Thread.h"

namespace RelaytalkData {

using ZjqObjects::SoString;
using Message = ZjqObjects::Relaytalk::Message;

namespace {

void line(SoString& out, const SoString& path, bool node, const char* label, const SoString& value, bool closed = true)
{
    out.append(path);
    out.append(node ? ";1;" : ";0;");
    out.append(label);
    out.append(";");
    out.append(value);
    out.append(closed ? ";\n" : "\n");
}

SoString join(const SoString& a, const char* b)
{
    SoString s(a);
    s.append(b);
    return s;
}

SoString number(uint32_t n)
{
    SoString s;
    s.appendNumber(n);
    return s;
}

SoString orUndefined(uint32_t n) { return n == Message::kUnset ? SoString("undefined") : number(n); }

SoString clock(int64_t seconds) { return RelaytalkUtils::clockText(seconds); }

} // namespace

bool isPlainType(const char* type)
{
    const SoString t(type ? type : "");
    return t != kForwardMessages && t != kForwardLogs && t != kForwardErrors;
}

void messageLines(SoString& out, const Message& m, const char* queuePath)
{
    SoString path(queuePath ? queuePath : "");
    path.append("/msg");
    path.appendNumber(m.serialNumber());
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08u", m.serialNumber());
    SoString label("msg[");
    label.append(clock(m.timestamp()));
    label.append("]");
    line(out, path, true, label.text(), SoString(serial));
    line(out, join(path, "/version"), false, "@KQ>Version", m.version());
    line(out, join(path, "/target"), false, "Target", m.target());
    line(out, join(path, "/sender"), false, "Sender", m.sender());
    line(out, join(path, "/senderid"), false, "Sender-ID", RelaytalkUtils::senderId());
    line(out, join(path, "/timeout"), false, "Timeout",
         m.timeout() == 0 ? SoString("undefined") : clock(m.timestamp() + m.timeout()));
    line(out, join(path, "/type"), false, "Type", m.type().isEmpty() ? SoString("undefined") : m.type());
    line(out, join(path, "/request"), false, "Response-Request",
         m.responseRequest().isEmpty() ? SoString("undefined") : m.responseRequest(), false);
    const ZjqObjects::Relaytalk::Header* header = m.firstHeader();
    if (!header) {
        line(out, join(path, "/headers"), false, "Headers", "(no headers)");
    } else {
        line(out, join(path, "/headers"), true, "Headers", SoString());
        for (; header; header = header->next) {
            SoString p = join(path, "/headers/");
            p.append(header->name);
            line(out, p, false, header->name.text(), header->value);
        }
    }
    line(out, join(path, "/timestamp"), false, "Timestamp",
         m.timestamp() == 0 ? SoString("undefined") : clock(m.timestamp()));
    line(out, join(path, "/serialnumber"), false, "Serial-Number", number(m.serialNumber()));
    line(out, join(path, "/received"), false, "Received", orUndefined(m.received()));
    line(out, join(path, "/result"), false, "Result", orUndefined(m.result()));
    line(out, join(path, "/error"), false, "Error", orUndefined(m.error()));
    if (m.body().isEmpty()) {
        line(out, join(path, "/body"), false, "Body", "(empty)");
    } else {
        SoString size = number(uint32_t(m.body().length()));
        size.append(" bytes");
        line(out, join(path, "/body"), true, "Body", size);
        const char* text = m.body().text();
        const char* end = std::strpbrk(text, "\r\n");
        line(out, join(path, "/body/text"), false, "Text", SoString(text, end ? int32_t(end - text) : -1), false);
    }
}

int32_t dumpQueue(SoString& out, const MessageQueue& queue, const char* path)
{
    struct Visit {
        SoString* out;
        const char* path;
        bool logs;
        int32_t count;
    } visit{&out, path ? path : "", path && std::strncmp(path, "/log", 4) == 0, 0};
    queue.visit(
        [](const Message& m, void* context) {
            auto* v = static_cast<Visit*>(context);
            if ((m.type() == "Log") != v->logs)
                return;
            messageLines(*v->out, m, v->path);
            ++v->count;
        },
        &visit);
    return visit.count;
}

void handlerLines(SoString& out, const PrivateData& data, const char* endpointPath)
{
    const SoString path = join(SoString(endpointPath ? endpointPath : ""), "/handler");
    const int32_t count = data.handlerCount();
    line(out, path, true, "Handler", number(uint32_t(count)));
    for (int32_t i = 0; i < count; ++i) {
        PrivateData::Handler* h = data.handlerAt(i);
        if (!h)
            continue;
        SoString type;
        h->type(type);
        SoString value("for all messages");
        if (h->serial() != PrivateData::Handler::kAnySerial) {
            value = "for only msg #";
            value.appendNumber(h->serial());
        }
        SoString p = join(path, "/");
        p.append(type);
        line(out, p, false, type.text(), value);
    }
}

void endpointLines(SoString& out, const ZjqObjects::Relaytalk& endpoint, const char* path, bool isMain,
                   bool startedByConstructor)
{
    const SoString name = endpoint.name();
    SoString base(path ? path : "");
    base.append("/");
    base.append(name);
    line(out, base, true, name.text(),
         isMain ? SoString(startedByConstructor ? "(main, init() hasn't been called)" : "(main)") : SoString());
    PrivateData* data = endpoint.privateData();
    const SoString in = join(base, "/in"), outgoing = join(base, "/out");
    const int32_t incoming = data ? dumpQueue(out, data->incoming(), in.text()) : 0;
    line(out, in, true, "Incoming", number(uint32_t(incoming)));
    const int32_t sent = data ? dumpQueue(out, data->outgoing(), outgoing.text()) : 0;
    line(out, outgoing, true, "Outgoing", number(uint32_t(sent)));
    if (data)
        handlerLines(out, *data, base.text());
}

void contextLines(SoString& out, const ZjqObjects::RelaytalkContext& context, const char* path)
{
    const SoString c = join(SoString(path ? path : ""), "/context");
    const SoString spec = context.specifier();
    line(out, c, true, "Info", SoString());
    line(out, join(c, "/name"), false, "Name", spec);
    // The own thread answers for its own context without a round trip,
    // which the thread itself could not serve while it writes these lines.
    ZjqObjects::RelaytalkThread* thread = context.thread();
    const SoString status = thread ? thread->value("STATUS") : ZjqObjects::Relaytalk::status(spec.text());
    line(out, join(c, "/status"), false, "Status", status);
    const ZjqObjects::Relaytalk::Specifier specifier(spec);
    SoString version;
    const SoString group = specifier.group(version);
    if (!group.isEmpty())
        line(out, join(c, "/group"), false, "Group", group);
    ZjqObjects::RelaytalkConnector* connector = ZjqObjects::RelaytalkConnector::connector();
    line(out, join(c, "/path"), false, "Path", connector ? connector->pathOf(specifier) : SoString());
    line(out, join(c, "/version"), false, "Version", "2.0");
    line(out, join(c, "/build"), false, "Build", "QZ 4.1.22");
    line(out, join(c, "/nextsnr"), false, "Next serial number", number(context.peekNextSerial() + 1));
    line(out, join(c, "/logging"), false, "Logging:", context.logging() ? "ON" : "OFF");
    line(out, join(c, "/now"), false, "Now", clock(-1));
    const SoString m = join(c, "/messages");
    line(out, m, true, "Messages", SoString());
    line(out, join(m, "/version"), false, "Message Version", Message().version());
    line(out, join(m, "/authentication"), false, "Authentication", MessageGlobals::authenticationOn() ? "ON" : "OFF");
    line(out, join(m, "/digest"), false, "Digest", MessageGlobals::digestOn() ? "ON" : "OFF");
}

void diagnostics(SoString& out, bool asReport)
{
    SoString lines;
    ZjqObjects::RelaytalkContext* main = ZjqObjects::RelaytalkContext::mainContext();
    if (main) {
        const SoString root = join(SoString("/"), RelaytalkUtils::ownSpecifier().text());
        contextLines(lines, *main, root.text());
        if (ZjqObjects::RelaytalkThread* thread = main->thread())
            thread->dumpThread(lines, root.text());
        const SoString instances = join(root, "/instances");
        const int32_t n = main->endpointCount();
        line(lines, instances, true, "Instances", number(uint32_t(n)));
        for (int32_t i = 0; i < n; ++i)
            if (ZjqObjects::Relaytalk* endpoint = main->endpointAt(i))
                endpointLines(lines, *endpoint, instances.text(), endpoint == main->mainEndpoint(),
                              main == ZjqObjects::RelaytalkContext::startedByConstructor());
        if (ZjqObjects::RelaytalkConnector* connector = ZjqObjects::RelaytalkConnector::connector())
            connector->dump(lines, root.text());
    }
    if (asReport)
        out.append(renderReport(lines.text()));
    else
        out.append(lines);
}

const char* parseDiagnosticsLine(const char* text, SoString& path, SoString& label, SoString& value, bool& isNode)
{
    if (!text || !*text)
        return nullptr;
    const char* end = std::strchr(text, '\n');
    const char* stop = end ? end : text + std::strlen(text);
    const auto next = [stop](const char* from) -> const char* {
        for (const char* p = from; p < stop; ++p)
            if (*p == ';')
                return p;
        return nullptr;
    };
    const char* first = next(text);
    if (!first || first == text)
        return nullptr;
    const char* second = next(first + 1);
    if (!second || second - first != 2 || (first[1] != '0' && first[1] != '1'))
        return nullptr;
    const char* third = next(second + 1);
    if (!third || third == second + 1)
        return nullptr;
    const char* valueEnd = next(third + 1);
    path.assign(text, int32_t(first - text));
    isNode = first[1] == '1';
    label.assign(second + 1, int32_t(third - second - 1));
    value.assign(third + 1, int32_t((valueEnd ? valueEnd : stop) - third - 1));
    return end ? end + 1 : stop;
}

SoString renderReport(const char* lines)
{
    SoString out("Relaytalk Diagnostics\n----------------------\n");
    SoString path, label, value;
    bool node = false;
    for (const char* at = lines; at && *at;) {
        const char* after = parseDiagnosticsLine(at, path, label, value, node);
        if (!after)
            break;
        int32_t depth = 0;
        for (int32_t i = 1; i < path.length(); ++i)
            depth += path.text()[i] == '/';
        SoString tabs;
        for (int32_t i = 0; i < depth; ++i)
            tabs.append('\t');
        if (node) {
            out.append("\n");
            out.append(tabs);
            out.append(label);
            out.append(": ");
            out.append(value);
            out.append("\n");
        } else {
            out.append(tabs);
            out.append(label);
            if (!value.isEmpty())
                out.append(" = ");
            out.append(value);
            out.append("\n");
        }
        at = after;
    }
    out.append("----------------------\n");
    return out;
}

bool forwardQueueEvent(const Message& message, const char* forwardType, const char* path, const char* eventText)
{
    if (message.type() == "Debug" || message.type() == "Log" ||
        (message.type() == "Quillscript" && message.body().isEmpty()))
        return false;
    ZjqObjects::RelaytalkContext* main = ZjqObjects::RelaytalkContext::mainContext();
    ZjqObjects::Relaytalk* endpoint = main ? main->mainEndpoint() : nullptr;
    PrivateData* data = endpoint ? endpoint->privateData() : nullptr;
    PrivateData::Handler* handler = data ? data->findHandler(forwardType, PrivateData::Handler::kAnySerial) : nullptr;
    if (!handler)
        return false;
    Message event;
    event.setHeader("MsgRoot", path ? path : "");
    SoString body;
    messageLines(body, message, path);
    if (eventText && *eventText) {
        SoString p(path ? path : "");
        p.append("/msg");
        p.appendNumber(message.serialNumber());
        SoString label("msg[");
        label.append(RelaytalkUtils::clockText(message.timestamp()));
        label.append("]");
        line(body, p, true, label.text(), SoString(eventText));
    }
    event.setBody(body.text(), body.length());
    SoString none;
    return handler->handle(0, event, none) == 0;
}

} // namespace RelaytalkData
