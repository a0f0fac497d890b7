// The library's set-up on the side of the application that starts: the
// command line, the main context with its messaging thread, and the timing.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "Win32/Process.h"
#include "transcodecore/relaytalk/Connector.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Launch.h"
#include "transcodecore/relaytalk/Specifier.h"
#include "transcodecore/relaytalk/Thread.h"

namespace RelaytalkUtils {

using ZjqObjects::RelaytalkContext;
using ZjqObjects::SoString;

namespace {

std::mutex gStateMutex;
std::mutex gWaitMutex;
bool gDone = false;
bool gWaitRecorded = false;
ZjqObjects::RelaytalkSetupThread* gSetupThread = nullptr;
RelaytalkContext* gSetupContext = nullptr;
double gBegin = 0, gEnd = 0, gWait = 0;
SoString gError;

SoString number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return SoString(text);
}

void reportTiming()
{
    RelaytalkContext* context = nullptr;
    SoString text;
    {
        std::lock_guard guard(gStateMutex);
        if (gEnd <= 0 || !gSetupContext || gSetupContext != RelaytalkContext::mainContext())
            return;
        context = gSetupContext;
        text = "thread=";
        text.append(number(gEnd - gBegin));
        text.append("ms, ");
        if (gWait <= 0) {
            text.append("(synchronous setup)");
        } else {
            text.append(gWait >= gEnd ? "left=" : "lost=");
            text.append(number(gWait >= gEnd ? gWait - gEnd : gEnd - gWait));
            text.append("ms");
        }
    }
    if (ZjqObjects::RelaytalkThread* thread = context->thread())
        thread->setValue("SETUPTIME", text.text());
}

// The set-up itself; the error text, empty on success.
SoString setUp(const SoString& given)
{
    if (ZjqObjects::RelaytalkConnector* connector = ZjqObjects::RelaytalkConnector::connector())
        connector->count();
    SoString specifier = ZjqObjects::Relaytalk::Specifier(given, true);
    if (specifier.isEmpty())
        return "INVALIDSPEC";
    const std::vector<std::string> line = Win32::OwnCommandLine();
    SoString arguments;
    for (size_t i = 1; i < line.size(); ++i) {
        if (i > 1)
            arguments.append(" ");
        arguments.append(line[i].c_str());
    }
    if (!arguments.isEmpty())
        specifier = scanCommandLine(arguments, specifier);
    auto* context = new RelaytalkContext(specifier.text());
    context->startThread();
    {
        std::lock_guard guard(gStateMutex);
        gSetupContext = context;
    }
    RelaytalkContext::setMainContext(context);
    if (!arguments.isEmpty())
        if (ZjqObjects::RelaytalkThread* thread = context->thread())
            thread->setValue("LAUNCHPARAMS", arguments.text());
    return SoString();
}

} // namespace

SoString scanCommandLine(const SoString& arguments, SoString& specifier)
{
    std::vector<std::string> tokens;
    std::string token;
    for (const char* p = arguments.text();; ++p) {
        if (!*p || std::strchr(" =;\"':", *p)) {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
            if (!*p)
                break;
        } else {
            token += *p;
        }
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "-specifier") {
            if (i + 1 < tokens.size())
                specifier = SoString(tokens[i + 1].c_str()).lowered();
            break;
        }
        if (tokens[i] == "-instance") {
            if (i + 1 < tokens.size()) {
                ZjqObjects::Relaytalk::Specifier withInstance(specifier);
                withInstance.setInstance(tokens[i + 1].c_str());
                specifier = withInstance;
            }
            break;
        }
    }
    return specifier;
}

bool runSetup(const char* specifier)
{
    {
        std::lock_guard guard(gStateMutex);
        if (gDone)
            return false;
        if (gBegin <= 0)
            gBegin = nowMilliseconds();
    }
    const SoString error = setUp(specifier ? specifier : "");
    {
        std::lock_guard guard(gStateMutex);
        gError = error;
        gDone = true;
        if (gEnd <= 0)
            gEnd = nowMilliseconds();
    }
    reportTiming();
    return error.isEmpty();
}

bool startSetupThread(const char* specifier)
{
    ZjqObjects::RelaytalkSetupThread* thread = nullptr;
    {
        std::lock_guard guard(gStateMutex);
        if (gDone || gSetupThread)
            return false;
        gSetupThread = thread = new ZjqObjects::RelaytalkSetupThread(specifier);
    }
    thread->start();
    return true;
}

void waitForSetup()
{
    std::lock_guard waiting(gWaitMutex);
    ZjqObjects::RelaytalkSetupThread* thread = nullptr;
    bool record = false;
    {
        std::lock_guard guard(gStateMutex);
        thread = gSetupThread;
        if (!gWaitRecorded && (gDone || thread)) {
            gWaitRecorded = record = true;
            gWait = nowMilliseconds();
        }
    }
    if (record)
        reportTiming();
    if (!thread)
        return;
    while (!thread->isRunning() && !thread->finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    thread->waitForEnd();
    if (thread->finished()) {
        {
            std::lock_guard guard(gStateMutex);
            gSetupThread = nullptr;
        }
        delete thread;
    }
}

bool setupBusy()
{
    std::lock_guard guard(gStateMutex);
    return gSetupThread && !gSetupThread->finished();
}

SoString setupError()
{
    std::lock_guard guard(gStateMutex);
    return gError;
}

void resetSetup()
{
    waitForSetup();
    std::lock_guard guard(gStateMutex);
    gDone = false;
    gWaitRecorded = false;
    gSetupContext = nullptr;
    gBegin = gEnd = gWait = 0;
    gError = "";
}

SoString launchParams()
{
    waitForSetup();
    RelaytalkContext* main = RelaytalkContext::mainContext();
    ZjqObjects::RelaytalkThread* thread = main ? main->thread() : nullptr;
    return thread ? thread->value("LAUNCHPARAMS") : SoString();
}

bool noStartupScreen() { return std::strstr(launchParams().text(), "-nostartupscreen") != nullptr; }

SoString ownSpecifier()
{
    RelaytalkContext* main = RelaytalkContext::mainContext();
    return main ? main->specifier() : SoString();
}

} // namespace RelaytalkUtils

namespace ZjqObjects {

void RelaytalkSetupThread::run()
{
    using namespace RelaytalkUtils;
    ObjectLock lock(this);
    bool begin = false;
    {
        std::lock_guard guard(gStateMutex);
        if (gBegin <= 0) {
            gBegin = nowMilliseconds();
            begin = true;
        }
    }
    if (begin)
        mError = setUp(mSpecifier);
    {
        std::lock_guard guard(gStateMutex);
        gError = mError;
        gDone = true;
        mFinished = true;
        if (gEnd <= 0)
            gEnd = nowMilliseconds();
    }
    reportTiming();
}

bool RelaytalkSetupThread::finished() const { return mFinished.load(); }

SoString RelaytalkSetupThread::errorText() const
{
    ObjectLock lock(this);
    return mError;
}

} // namespace ZjqObjects
