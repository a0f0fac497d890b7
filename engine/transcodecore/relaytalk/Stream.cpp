#include "transcodecore/relaytalk/Stream.h"

#include <atomic>
#include <string>

#include "Win32/Mailslot.h"
#include "qelcore/Debug.h"
#include "transcodecore/relaytalk/Identity.h"
#include "transcodecore/relaytalk/Specifier.h"

namespace ZjqObjects {

namespace {

void traceMailslot(const char* text)
{
    if (zereviz::debug::TraceEnabled("Relaytalk", 3))
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine("Relaytalk", 3, text));
}

std::atomic<InterAppStream*> gProcessStream{nullptr};

} // namespace

BaseInterAppStream::BaseInterAppStream(const char* name, bool alternatePrefix)
    : mName(name), mAlternatePrefix(alternatePrefix)
{
    if (alternatePrefix) {
        mPrefix = "\\\\.\\mailslot\\Kit_and_Ned_";
    } else {
        mPrefix = "\\\\.\\mailslot\\tollan\\";
        mPrefix.append(RelaytalkUtils::userId());
        mPrefix.append('\\');
    }
}

BaseInterAppStream::~BaseInterAppStream() = default;

bool BaseInterAppStream::isEmpty()
{
    ObjectLock guard(this);
    return mReceived.isEmpty();
}

SoString BaseInterAppStream::takeText()
{
    ObjectLock guard(this);
    SoString text(mReceived);
    mReceived.assign("");
    return text;
}

WinInterAppStream::WinInterAppStream(const char* name, bool alternatePrefix) : BaseInterAppStream(name, alternatePrefix)
{
    Win32::SetMailslotTrace(traceMailslot);
    std::string path(mPrefix.text());
    path += mName.text();
    mHandle = mName.isEmpty() ? Win32::kInvalidMailslot : Win32::CreateMailslot(path);
}

WinInterAppStream::~WinInterAppStream()
{
    ObjectLock guard(this);
    if (mHandle != Win32::kInvalidMailslot)
        Win32::CloseMailslot(mHandle);
    mHandle = Win32::kInvalidMailslot;
}

bool WinInterAppStream::isOpen()
{
    ObjectLock guard(this);
    return mHandle != Win32::kInvalidMailslot;
}

bool WinInterAppStream::send(const char* target, const SoString& text)
{
    ObjectLock guard(this);
    if (!target || !*target)
        return false;
    std::string path(mPrefix.text());
    path += target;
    return Win32::WriteMailslot(path, text.text(), size_t(text.length()));
}

bool WinInterAppStream::readOne()
{
    ObjectLock guard(this);
    if (mHandle == Win32::kInvalidMailslot)
        return false;
    uint32_t size = 0, count = 0;
    if (!Win32::GetMailslotInfo(mHandle, &size, &count) || count == 0)
        return false;
    std::string buffer(size_t(size) + 1, '\0');
    int64_t n = Win32::ReadMailslot(mHandle, buffer.data(), size);
    if (n < 0 || uint64_t(n) != size)
        return false;
    mReceived.append(buffer.data(), int32_t(size));
    return true;
}

bool WinInterAppStream::hasPending()
{
    ObjectLock guard(this);
    uint32_t count = 0;
    return mHandle != Win32::kInvalidMailslot && Win32::GetMailslotInfo(mHandle, nullptr, &count) && count > 0;
}

bool WinInterAppStream::canCreate(const char* name, bool alternatePrefix)
{
    InterAppStream probe(name, alternatePrefix);
    return probe.isOpen();
}

InterAppStream* openStream(const char* name)
{
    if (!name || !*name)
        return nullptr;
    auto* stream = new InterAppStream(name, false);
    if (stream->isOpen())
        return stream;
    delete stream;
    Relaytalk::Specifier s(name);
    if (!s.instance().isEmpty())
        return nullptr;
    for (int i = 1; i <= 8; ++i) {
        Relaytalk::Specifier tried(s);
        tried.setInstance(std::to_string(i).c_str());
        stream = new InterAppStream(tried.text(), false);
        if (stream->isOpen())
            return stream;
        delete stream;
    }
    return nullptr;
}

InterAppStream* processStream()
{
    InterAppStream* s = gProcessStream.load();
    if (!s) {
        s = openStream("interappstream-1.0");
        InterAppStream* expected = nullptr;
        if (s && !gProcessStream.compare_exchange_strong(expected, s)) {
            delete s;
            s = expected;
        }
    }
    return s;
}

void openProcessStream(const char* ownSpecifier)
{
    delete gProcessStream.exchange(nullptr);
    Relaytalk::Specifier own(ownSpecifier);
    own.setTag("ping");
    InterAppStream* s = openStream(own.text());
    if (s && !s->isOpen()) {
        delete s;
        s = nullptr;
    }
    gProcessStream.store(s);
}

void closeProcessStream() { delete gProcessStream.exchange(nullptr); }

} // namespace ZjqObjects
