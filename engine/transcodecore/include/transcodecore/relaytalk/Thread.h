// The messaging thread of a context: it keeps the application reachable by
// answering small requests at its thread address, pumps the context's
// endpoints, and holds the process's table of named values.
#pragma once

#include <atomic>
#include <cstdint>

#include "transcodecore/relaytalk/Queue.h"
#include "transcodecore/relaytalk/Stream.h"

namespace ZjqObjects {

class RelaytalkContext;

class RelaytalkThread : public Thread {
public:
    class PingData : public SoHeap {
    public:
        ~PingData() override;
        SoString key;
        SoString value;
        Relaytalk::MsgHandler* handler = nullptr;
        int64_t expiry = 0; // seconds since 1970; 0: never
    };

    RelaytalkThread(RelaytalkContext* context, const char* specifier);
    ~RelaytalkThread() override;

    void run() override;
    // Sets the stop flag, wakes the thread and waits for its end.
    bool stop() override;

    bool setValue(const char* key, const char* value);
    SoString value(const char* key);
    bool setExpiry(const char* key, int64_t seconds);
    // Takes the handler.
    bool setHandler(const char* key, Relaytalk::MsgHandler* handler);
    Relaytalk::MsgHandler* handlerFor(const char* key);
    bool isIdle();
    SoString streamName();
    // One pass: a request at the thread address, the endpoints, expiry, idle.
    void pumpOnce();
    bool sendEcho(const Relaytalk::Message& request, const char* answer);
    SoString requestIfStream(const char* target, const char* command, int64_t timeoutSeconds, const char* body);
    void dumpThread(SoString& out, const char* path);
    RelaytalkContext* context() const { return mContext; }
    double averagePumpInterval();

    // name, "_" instance, "-" version, "-" locale, "#thread".
    static SoString threadAddress(const char* specifier);

private:
    PingData* find(const char* key);

    std::atomic<bool> mStopFlag{false};
    SoString mStreamName;
    RelaytalkContext* mContext;
    InterAppStream* mStream = nullptr;
    SoVector<PingData> mTable;
    double mAveragePump = 0;
    double mLastPump = 0;
};

// The main context's messaging thread, or none.
RelaytalkThread* thread();

class ThreadMsgHandler : public Relaytalk::MsgHandler {
public:
    explicit ThreadMsgHandler(RelaytalkContext* context) : mContext(context) {}
    int32_t handle(int32_t state, Relaytalk::Message& message, SoString& resultText) override;

protected:
    RelaytalkContext* mContext;
};

class ThreadMainMsgHandler : public ThreadMsgHandler {
public:
    ThreadMainMsgHandler(RelaytalkContext* context, RelaytalkThread* thread)
        : ThreadMsgHandler(context), mThread(thread)
    {
    }
    int32_t handle(int32_t state, Relaytalk::Message& message, SoString& resultText) override;

private:
    SoString mPing{"ping"};
    SoString mRequest{"ECHO_REQUEST"};
    SoString mResponse{"ECHO_RESPONSE"};
    RelaytalkThread* mThread;
};

class ThreadLaunchedMsgHandler : public ThreadMsgHandler {
public:
    using ThreadMsgHandler::ThreadMsgHandler;
    int32_t handle(int32_t state, Relaytalk::Message& message, SoString& resultText) override;
    void type(SoString& out) override { out = "LAUNCHED"; }
};

class ThreadDiagnosticsMsgHandler : public ThreadMsgHandler {
public:
    using ThreadMsgHandler::ThreadMsgHandler;
    int32_t handle(int32_t state, Relaytalk::Message& message, SoString& resultText) override;
    void type(SoString& out) override { out = "DIAGNOSTICS"; }
};

class ThreadInfoMsgHandler : public ThreadDiagnosticsMsgHandler {
public:
    using ThreadDiagnosticsMsgHandler::ThreadDiagnosticsMsgHandler;
    int32_t handle(int32_t state, Relaytalk::Message& message, SoString& resultText) override;
    void type(SoString& out) override { out = "INFO"; }
};

class ThreadForwardMsgHandler : public ThreadMsgHandler {
public:
    ThreadForwardMsgHandler(RelaytalkContext* context, const char* key, const char* target)
        : ThreadMsgHandler(context), mKey(key), mTarget(target)
    {
    }
    int32_t handle(int32_t state, Relaytalk::Message& message, SoString& resultText) override;
    void type(SoString& out) override { out = mKey; }
    const SoString& target() const { return mTarget; }

private:
    SoString mKey;
    SoString mTarget;
};

} // namespace ZjqObjects
