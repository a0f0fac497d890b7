// The messaging endpoint's class, which also scopes the values it exchanges:
// messages with their headers, application specifiers and message handlers.
#pragma once

#include "transcodecore/relaytalk/SoObjects.h"

#include <cstdint>

namespace RelaytalkData {
class PrivateData;
}

namespace ZjqObjects {

class RelaytalkContext;

class Relaytalk : public SoLockable {
public:
    class Header;
    class Message;
    class Specifier;
    class MsgHandler;

    static constexpr uint32_t kAny = 0xFFFFFFFFu;
    // Error codes of "Error" answers.
    static constexpr int32_t kSendFailed = 59;
    static constexpr int32_t kRejected = 53;
    static constexpr int32_t kHandlerException = -29;
    // Flags of `pump`.
    static constexpr int32_t kIncoming = 1;
    static constexpr int32_t kOutgoing = 2;

    Relaytalk() = default;
    // Takes the private data (its handlers, queues and stream); joins no
    // context.
    explicit Relaytalk(RelaytalkData::PrivateData* data) : mData(data) {}
    // The endpoint of an application: starts the library for a main
    // endpoint without context, opens the stream under the resolved
    // specifier, joins the context (none: the main one) and takes the
    // handler.
    Relaytalk(const char* specifier, MsgHandler* handler, bool isMain, RelaytalkContext* context = nullptr);
    Relaytalk(const Relaytalk&) = delete;
    Relaytalk& operator=(const Relaytalk&) = delete;
    // Withdraws an extra-instance registration and leaves the context.
    ~Relaytalk() override;

    RelaytalkData::PrivateData* privateData() const { return mData; }
    // The specifier it receives under (its stream's name), or empty.
    SoString name() const;

    // Numbers, stamps and delivers the message, or queues it for a target
    // that is being launched. Failures answer the sender with "Error".
    bool send(Message& message, bool launch, uint32_t waitSeconds, const char* launchArgs = nullptr);
    bool sendResult(Message& message, const char* resultText);
    // Always false.
    bool sendError(Message& message, const char* text, int32_t code, uint32_t waitSeconds);
    // Answers with `kind` when the message's response request asks for it;
    // takes the answer when given.
    bool reply(Message& message, const char* kind, Message* answer = nullptr);
    bool waitForReply(Message& message, uint32_t seconds);
    // Reads the stream's buffered text into the incoming queue.
    bool readIncoming();
    bool processIncoming(uint32_t serial, bool process);
    // Delivers what the outgoing queue holds; always false.
    bool sendQueued();
    bool hasIncoming();
    bool hasOutgoing();
    RelaytalkContext* context() const;
    void setContext(RelaytalkContext* context);
    void setName(const char* specifier);
    // The handler list; `addHandler` destroys a handler it replaces.
    void addHandler(MsgHandler* handler);
    MsgHandler* findHandler(const char* type, uint32_t serial);
    MsgHandler* removeHandler(const char* type, uint32_t serial);
    bool removeHandlersFor(uint32_t serial);
    bool deleteHandler(MsgHandler* handler);
    bool checkIdle();
    void dropIncoming(uint32_t serial);

    static bool init(const char* specifier, bool synchronous);
    static bool shutdown();
    static RelaytalkContext* mainContext();
    static Relaytalk* mainEndpoint(RelaytalkContext* context = nullptr);
    static void setMainEndpoint(Relaytalk* endpoint, RelaytalkContext* context = nullptr);
    static Relaytalk* findEndpoint(const char* name, RelaytalkContext* context = nullptr);
    static bool pump(int32_t flags, RelaytalkContext* context = nullptr);
    static SoString syncRequest(const char* target, const char* command, int64_t timeoutSeconds, const char* body);
    // "allRunningApps" stands for every installed application; `answered`
    // counts the targets that were reached.
    static SoString requestToTargets(const char* target, const char* command, uint32_t serial, int64_t timeoutSeconds,
                                     const char* body, int32_t* answered = nullptr);
    static SoString status(const char* specifier);
    static bool isBusy(const char* specifier);
    static bool isRunning(const char* specifier);
    static bool launch(const char* specifier, const char* extraArgs, bool minimized, RelaytalkContext* context);
    static void bringToFront(const char* specifier, RelaytalkContext* context);

private:
    void dispatch(const Message& message);
    RelaytalkData::PrivateData* mData = nullptr;
};

} // namespace ZjqObjects
