// The tree lines that describe messages, queues, handlers and endpoints,
// their parsing and report, and the forwarding of queue events to a
// handler of a forwarding type on the main endpoint.
#pragma once

#include <cstdint>

#include "transcodecore/relaytalk/Context.h"

namespace RelaytalkData {

// The three forwarding types.
inline constexpr const char* kForwardMessages = "FWDMESSAGES";
inline constexpr const char* kForwardLogs = "FWDLOGS";
inline constexpr const char* kForwardErrors = "FWDERRORS";
// True when the type is none of the three.
bool isPlainType(const char* type);

// The lines of a message under Q + "/msg" + its serial number.
void messageLines(ZjqObjects::SoString& out, const ZjqObjects::Relaytalk::Message& message, const char* queuePath);
// The lines of every message of the queue ("Log" ones only when the path
// begins with "/log", the others otherwise); the number written.
int32_t dumpQueue(ZjqObjects::SoString& out, const MessageQueue& queue, const char* path);
// The handler lines under `endpointPath` + "/handler".
void handlerLines(ZjqObjects::SoString& out, const PrivateData& data, const char* endpointPath);
// The endpoint's lines under `path` + "/" + its name: the node, the two
// queues with their counts, the handlers.
void endpointLines(ZjqObjects::SoString& out, const ZjqObjects::Relaytalk& endpoint, const char* path, bool isMain,
                   bool startedByConstructor);

// The context's lines under `path` + "/context".
void contextLines(ZjqObjects::SoString& out, const ZjqObjects::RelaytalkContext& context, const char* path);
// The whole state of the main context under "/" + its specifier: context,
// thread, endpoints and connector; with `asReport` the readable report.
void diagnostics(ZjqObjects::SoString& out, bool asReport);

// Reads one tree line at `text`: the start of the next line, or none when
// it is not a tree line.
const char* parseDiagnosticsLine(const char* text, ZjqObjects::SoString& path, ZjqObjects::SoString& label,
                                 ZjqObjects::SoString& value, bool& isNode);
// The readable report of tree lines, up to the first line that is none.
ZjqObjects::SoString renderReport(const char* lines);

// Hands the message's lines under `path` (and a line with the event text)
// to the main endpoint's handler of `forwardType`, at once; true when the
// handler answered 0. Nothing for "Debug", "Log", an empty script message,
// or without a main endpoint or such a handler.
bool forwardQueueEvent(const ZjqObjects::Relaytalk::Message& message, const char* forwardType, const char* path,
                       const char* eventText);

} // namespace RelaytalkData
