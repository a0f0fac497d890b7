#include "transcodecore/relaytalk/SoObjects.h"

#include <atomic>
#include <cctype>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>

#include "Win32/Clock.h"

namespace ZjqObjects {

SoHeap::~SoHeap() = default;

// ---- SoString

namespace {
constexpr int32_t kStringStep = 128;
constexpr int32_t kMaxUtf16Units = 65536;

int32_t textLength(const char* text, int32_t length)
{
    if (!text)
        return 0;
    if (length < 0)
        return int32_t(std::strlen(text));
    return length;
}
} // namespace

SoString::SoString() { reserveFor(0, false); }

SoString::SoString(char byte) : SoString() { append(byte); }

SoString::SoString(const char* text, int32_t length) : SoString() { assign(text, length); }

SoString::SoString(const SoString& other) : SoString() { assign(other.mText, other.mLength); }

SoString::SoString(const char16_t* text, int32_t length) : SoString()
{
    if (!text)
        return;
    int32_t n = 0;
    if (length < 0) {
        while (n < kMaxUtf16Units && text[n])
            ++n;
    } else {
        n = length;
    }
    for (int32_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        char b[6];
        int k = 0;
        if (c < 0x80) {
            b[k++] = char(c);
        } else if (c < 0x800) {
            b[k++] = char(0xC0 | (c >> 6));
            b[k++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            b[k++] = char(0xE0 | (c >> 12));
            b[k++] = char(0x80 | ((c >> 6) & 0x3F));
            b[k++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x200000) {
            b[k++] = char(0xF0 | (c >> 18));
            b[k++] = char(0x80 | ((c >> 12) & 0x3F));
            b[k++] = char(0x80 | ((c >> 6) & 0x3F));
            b[k++] = char(0x80 | (c & 0x3F));
        } else {
            // Surrogates combine to at most 0x10FFFF, so longer forms never occur.
            b[k++] = char(0xEF);
            b[k++] = char(0xBF);
            b[k++] = char(0xBD);
        }
        append(b, k);
    }
}

SoString::~SoString() { std::free(mText); }

SoString& SoString::operator=(const SoString& other)
{
    if (this != &other)
        assign(other.mText, other.mLength);
    return *this;
}

SoString& SoString::operator=(const char* text)
{
    assign(text, -1);
    return *this;
}

void SoString::reserveFor(int32_t n, bool keep)
{
    if (mText && n + 1 <= mCapacity)
        return;
    int32_t cap = n + kStringStep;
    cap -= cap % kStringStep;
    char* fresh = static_cast<char*>(std::malloc(size_t(cap)));
    if (!fresh)
        throw std::bad_alloc();
    if (keep && mText && mLength)
        std::memcpy(fresh, mText, size_t(mLength));
    else if (!keep)
        mLength = 0;
    fresh[keep ? mLength : 0] = 0;
    std::free(mText);
    mText = fresh;
    mCapacity = cap;
}

void SoString::assign(const char* text, int32_t length)
{
    int32_t n = textLength(text, length);
    if (text >= mText && text < mText + mCapacity) {
        // Assigning part of itself: copy first.
        SoString copy(text, n);
        assign(copy.mText, copy.mLength);
        return;
    }
    reserveFor(n, false);
    if (n)
        std::memcpy(mText, text, size_t(n));
    mLength = n;
    mText[n] = 0;
}

void SoString::append(const char* text, int32_t length)
{
    int32_t n = textLength(text, length);
    if (!n)
        return;
    if (text >= mText && text < mText + mCapacity) {
        SoString copy(text, n);
        append(copy.mText, copy.mLength);
        return;
    }
    reserveFor(mLength + n, true);
    std::memcpy(mText + mLength, text, size_t(n));
    mLength += n;
    mText[mLength] = 0;
}

void SoString::append(const SoString& other)
{
    if (&other == this) {
        SoString copy(other);
        append(copy.mText, copy.mLength);
        return;
    }
    append(other.mText, other.mLength);
}

void SoString::append(char byte) { append(&byte, 1); }

void SoString::appendNumber(uint32_t value)
{
    char b[16];
    int n = std::snprintf(b, sizeof b, "%lu", static_cast<unsigned long>(value));
    append(b, n);
}

void SoString::appendNumber(double value)
{
    char b[400];
    int n = std::snprintf(b, sizeof b, "%.0f", value);
    if (n > 0)
        append(b, n < int(sizeof b) ? n : int(sizeof b) - 1);
}

void SoString::truncate(int32_t length)
{
    if (length >= 0 && length < mLength) {
        mLength = length;
        mText[length] = 0;
    }
}

int SoString::compare(const char* text) const { return std::strcmp(mText, text ? text : ""); }

SoString SoString::lowered() const
{
    SoString s(*this);
    for (int32_t i = 0; i < s.mLength; ++i)
        s.mText[i] = char(std::tolower(static_cast<unsigned char>(s.mText[i])));
    return s;
}

SoString SoString::raised() const
{
    SoString s(*this);
    for (int32_t i = 0; i < s.mLength; ++i)
        s.mText[i] = char(std::toupper(static_cast<unsigned char>(s.mText[i])));
    return s;
}

int32_t SoString::toUtf16(char16_t* buffer, int32_t maxUnits) const
{
    return utf8ToUtf16(mText, mLength, buffer, maxUnits);
}

int32_t utf8ToUtf16(const char* text, int32_t size, char16_t* buffer, int32_t maxUnits)
{
    if (!buffer || maxUnits <= 0)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    if (!text || size < 0)
        size = 0;
    int32_t in = 0;
    int32_t out = 0;
    while (in < size && p[in] && out < maxUnits) {
        unsigned char lead = p[in];
        int len;
        uint32_t value;
        if (lead < 0x80) {
            len = 1;
            value = lead;
        } else if (lead < 0xC0) {
            // Cannot lead a sequence.
            buffer[out++] = 0xFFFD;
            ++in;
            continue;
        } else if (lead < 0xE0) {
            len = 2;
            value = lead & 0x1F;
        } else if (lead < 0xF0) {
            len = 3;
            value = lead & 0x0F;
        } else if (lead < 0xF8) {
            len = 4;
            value = lead & 0x07;
        } else if (lead < 0xFC) {
            len = 5;
            value = lead & 0x03;
        } else {
            len = 6;
            value = lead & 0x01;
        }
        if (in + len > size) {
            // Cut short by the end of the text.
            buffer[out++] = 0xFFFD;
            break;
        }
        bool cut = false;
        for (int k = 1; k < len; ++k) {
            if (!p[in + k]) {
                cut = true;
                break;
            }
            value = (value << 6) | (p[in + k] & 0x3F);
        }
        if (cut) {
            buffer[out++] = 0xFFFD;
            break;
        }
        in += len;
        if (value >= 0x10000 && value < 0x110000) {
            if (out + 2 > maxUnits)
                break;
            value -= 0x10000;
            buffer[out++] = char16_t(0xD800 + (value >> 10));
            buffer[out++] = char16_t(0xDC00 + (value & 0x3FF));
        } else if (value >= 0x110000) {
            buffer[out++] = 0xFFFD;
        } else {
            buffer[out++] = char16_t(value);
        }
    }
    if (out < maxUnits)
        buffer[out] = 0;
    return out;
}

// ---- SoVectorBase

namespace {
constexpr int32_t kVectorStep = 32;
}

SoVectorBase::SoVectorBase()
{
    mItems = static_cast<void**>(std::malloc(sizeof(void*) * kVectorStep));
    if (!mItems)
        throw std::bad_alloc();
    mCapacity = kVectorStep;
}

SoVectorBase::~SoVectorBase() { std::free(mItems); }

void SoVectorBase::add(void* item)
{
    if (mCount == mCapacity) {
        auto* fresh = static_cast<void**>(std::realloc(mItems, sizeof(void*) * size_t(mCapacity + kVectorStep)));
        if (!fresh)
            throw std::bad_alloc();
        mItems = fresh;
        mCapacity += kVectorStep;
    }
    mItems[mCount++] = item;
}

void* SoVectorBase::at(int32_t index) const { return index >= 0 && index < mCount ? mItems[index] : nullptr; }

void* SoVectorBase::removeAt(int32_t index)
{
    if (index < 0 || index >= mCount)
        return nullptr;
    void* item = mItems[index];
    std::memmove(mItems + index, mItems + index + 1, sizeof(void*) * size_t(mCount - index - 1));
    --mCount;
    return item;
}

bool SoVectorBase::remove(void* item)
{
    for (int32_t i = 0; i < mCount; ++i) {
        if (mItems[i] == item) {
            removeAt(i);
            return true;
        }
    }
    return false;
}

// ---- SoLock

class SoLock::LockData : public SoHeap {
public:
    std::recursive_mutex mutex;
};

SoLock::SoLock() : mData(new LockData) {}
SoLock::~SoLock() { delete mData; }
void SoLock::enter() { mData->mutex.lock(); }
void SoLock::leave() { mData->mutex.unlock(); }

ObjectLock::ObjectLock(const SoLockable& object) : mObject(&object) { mObject->lock().enter(); }

ObjectLock::ObjectLock(const SoLockable* object) : mObject(object)
{
    if (mObject)
        mObject->lock().enter();
}

ObjectLock::~ObjectLock()
{
    if (mObject)
        mObject->lock().leave();
}

// ---- Thread

namespace {
// An auto-reset event: a wait that sees it signalled clears it.
class AutoEvent {
public:
    void set()
    {
        std::lock_guard<std::mutex> g(mMutex);
        mSignalled = true;
        mCond.notify_one();
    }
    bool wait(uint32_t ms)
    {
        std::unique_lock<std::mutex> g(mMutex);
        bool got = mCond.wait_for(g, std::chrono::milliseconds(ms), [this] { return mSignalled; });
        if (got)
            mSignalled = false;
        return got;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCond;
    bool mSignalled = false;
};

std::atomic<uint32_t> gNextThreadId{1};
} // namespace

class ThreadData : public SoHeap {
public:
    std::thread handle;
    AutoEvent done;
    AutoEvent wake;
    // Start gate of the suspended thread.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool released = false;
    bool cancelled = false;
    std::atomic<bool> running{false};
};

Thread::Thread() : mData(new ThreadData)
{
    try {
        mData->handle = std::thread([this] {
            {
                std::unique_lock<std::mutex> g(mData->gateMutex);
                mData->gate.wait(g, [this] { return mData->released || mData->cancelled; });
                if (mData->cancelled)
                    return;
            }
            threadMain();
        });
        mThreadId = gNextThreadId.fetch_add(1);
    } catch (...) {
        mErrorCode = kErrorNoThread;
        mThreadId = 0;
    }
}

Thread::~Thread()
{
    {
        std::lock_guard<std::mutex> g(mData->gateMutex);
        if (!mData->released)
            mData->cancelled = true;
        mData->gate.notify_all();
    }
    // Joined before the lock is taken, so an ending thread that still takes
    // it does not wait for this destructor.
    if (mData->handle.joinable())
        mData->handle.join();
    ObjectLock guard(this);
    delete mData;
    mData = nullptr;
}

void Thread::threadMain()
{
    mData->running = true;
    try {
        onStart();
        run();
    } catch (const std::bad_alloc&) {
        std::feclearexcept(FE_ALL_EXCEPT);
        mErrorCode = kErrorOutOfMemory;
    } catch (...) {
        std::feclearexcept(FE_ALL_EXCEPT);
        mErrorCode = kErrorException;
    }
    mData->running = false;
    try {
        onEnd();
    } catch (...) {
    }
    mData->done.set();
}

bool Thread::waitForEnd()
{
    bool got = mData->done.wait(600000);
    std::this_thread::yield();
    return got;
}

bool Thread::waitForDone(uint32_t milliseconds) { return mData->done.wait(milliseconds); }

void Thread::onStart() {}
void Thread::onEnd() {}

void Thread::sleep(uint32_t milliseconds)
{
    mData->wake.wait(milliseconds);
    std::this_thread::yield();
}

bool Thread::stop()
{
    mData->wake.set();
    return true;
}

void Thread::start()
{
    if (mErrorCode != 0)
        return;
    std::lock_guard<std::mutex> g(mData->gateMutex);
    mData->released = true;
    mData->gate.notify_all();
}

bool Thread::isRunning() const { return mData && mData->running; }

} // namespace ZjqObjects

namespace RelaytalkUtils {

void Timer::start() { mStart = nowMilliseconds(); }
double Timer::elapsed() const { return nowMilliseconds() - mStart; }

int64_t nowSeconds() { return int64_t(nowMilliseconds() / 1000.0); }

double nowMilliseconds()
{
    uint64_t t = Win32::GetSystemTimeAsFileTime();
    return double(int64_t((t - 116444736000000000ULL) / 10000));
}

ZjqObjects::SoString clockText(int64_t seconds)
{
    time_t t = seconds < 0 ? time_t(nowSeconds()) : time_t(seconds);
    tm local{};
    localtime_r(&t, &local);
    char b[32];
    size_t n = std::strftime(b, sizeof b, "%H:%M:%S", &local);
    return ZjqObjects::SoString(b, int32_t(n));
}

const char* pathSeparator() { return "\\"; }

bool fileExists(const char* path)
{
    if (!path || !*path)
        return false;
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace RelaytalkUtils
