// The messaging library's own small object layer: a root class, an 8-bit
// string, a non-owning vector of pointers, a re-entrant lock with its scoped
// guard, a thread with *done* and *wake* events, a timer and time helpers.
// Nothing here throws out of the library.
#pragma once

#include <cstdint>

namespace ZjqObjects {

// Root of every library class; objects live on the C run-time heap.
class SoHeap {
public:
    SoHeap() = default;
    virtual ~SoHeap();
};

// A NUL-terminated byte string (UTF-8 by convention) that grows in steps of
// 128 bytes. A missing text is the empty text; a length of -1 means up to
// the terminating zero.
class SoString : public SoHeap {
public:
    SoString();
    explicit SoString(char byte);
    SoString(const char* text, int32_t length = -1);
    SoString(const SoString& other);
    // From UTF-16: -1 counts units up to the terminating zero, at most 65,536.
    SoString(const char16_t* text, int32_t length);
    ~SoString() override;

    SoString& operator=(const SoString& other);
    SoString& operator=(const char* text);

    void assign(const char* text, int32_t length = -1);
    void append(const char* text, int32_t length = -1);
    void append(const SoString& other);
    void append(char byte);
    void appendNumber(uint32_t value);
    void appendNumber(double value);
    // Only 0 <= length < the current length changes the string.
    void truncate(int32_t length);

    const char* text() const { return mText; }
    int32_t length() const { return mLength; }
    int32_t capacity() const { return mCapacity; }
    bool isEmpty() const { return mLength == 0; }

    // Byte-wise, like strcmp.
    int compare(const char* text) const;
    int compare(const SoString& other) const { return compare(other.mText); }
    bool operator==(const char* text) const { return compare(text) == 0; }
    bool operator==(const SoString& other) const { return compare(other) == 0; }
    bool operator!=(const char* text) const { return compare(text) != 0; }
    bool operator!=(const SoString& other) const { return compare(other) != 0; }

    SoString lowered() const;
    SoString raised() const;

    // Writes at most `maxUnits` units, the terminating zero included when
    // there is room; returns the number of units written before the zero.
    int32_t toUtf16(char16_t* buffer, int32_t maxUnits) const;

private:
    void reserveFor(int32_t n, bool keep);

    char* mText = nullptr;
    int32_t mLength = 0;
    int32_t mCapacity = 0;
};

// UTF-8 to UTF-16 over a counted text: never reads past `size` bytes nor
// writes past `maxUnits` units. Returns the units written before the zero.
int32_t utf8ToUtf16(const char* text, int32_t size, char16_t* buffer, int32_t maxUnits);

// A vector of pointers that grows in steps of 32 and owns nothing.
class SoVectorBase : public SoHeap {
public:
    SoVectorBase();
    SoVectorBase(const SoVectorBase&) = delete;
    SoVectorBase& operator=(const SoVectorBase&) = delete;
    ~SoVectorBase() override;

    void add(void* item);
    void* at(int32_t index) const;
    int32_t count() const { return mCount; }
    int32_t capacity() const { return mCapacity; }
    // The element, or none when the index is out of range; later ones move down.
    void* removeAt(int32_t index);
    // Removes the first equal element; false when there is none.
    bool remove(void* item);
    void clear() { mCount = 0; }

private:
    void** mItems = nullptr;
    int32_t mCount = 0;
    int32_t mCapacity = 0;
};

template <typename T>
class SoVector : public SoVectorBase {
public:
    void add(T* item) { SoVectorBase::add(item); }
    T* at(int32_t index) const { return static_cast<T*>(SoVectorBase::at(index)); }
    T* removeAt(int32_t index) { return static_cast<T*>(SoVectorBase::removeAt(index)); }
    bool remove(T* item) { return SoVectorBase::remove(item); }
};

// A re-entrant critical section.
class SoLock : public SoHeap {
public:
    class LockData;
    SoLock();
    SoLock(const SoLock&) = delete;
    SoLock& operator=(const SoLock&) = delete;
    ~SoLock() override;
    void enter();
    void leave();

private:
    LockData* mData;
};

// Base of every object shared between threads.
class SoLockable : public SoHeap {
public:
    SoLockable() = default;
    SoLockable(const SoLockable&) {}
    SoLockable& operator=(const SoLockable&) { return *this; }
    SoLock& lock() const { return mLock; }

private:
    mutable SoLock mLock;
};

// The only way the library takes a lock: released on every path.
class ObjectLock : public SoHeap {
public:
    explicit ObjectLock(const SoLockable& object);
    explicit ObjectLock(const SoLockable* object);
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;
    ~ObjectLock() override;

private:
    const SoLockable* mObject;
};

class ThreadData;

// A thread created suspended; `start` lets it run `onStart`, `run`, `onEnd`.
class Thread : public SoLockable {
public:
    // Error codes: the thread could not be made; `run` ran out of memory;
    // `run` threw anything else.
    static constexpr int32_t kErrorNoThread = 32;
    static constexpr int32_t kErrorOutOfMemory = -28;
    static constexpr int32_t kErrorException = -29;

    Thread();
    ~Thread() override;

    virtual void run() = 0;
    // Waits for *done* at most 600,000 ms; true when it was signalled.
    virtual bool waitForEnd();
    virtual void onStart();
    virtual void onEnd();
    // Waits for *wake* at most `milliseconds`.
    virtual void sleep(uint32_t milliseconds);
    // Signals *wake*.
    virtual bool stop();
    virtual void start();

    uint32_t threadId() const { return mThreadId; }
    int32_t errorCode() const { return mErrorCode; }
    bool isRunning() const;

    // Used by the entry point.
    void threadMain();

protected:
    // Waits for *done* at most `milliseconds` (tests and owners).
    bool waitForDone(uint32_t milliseconds);

private:
    ThreadData* mData;
    uint32_t mThreadId = 0;
    int32_t mErrorCode = 0;
};

} // namespace ZjqObjects

namespace RelaytalkUtils {

class Timer : public ZjqObjects::SoHeap {
public:
    void start();
    double elapsed() const;
    double startTime() const { return mStart; }

private:
    double mStart = 0;
};

// Seconds since 1970.
int64_t nowSeconds();
// Milliseconds since 1970, cut toward zero.
double nowMilliseconds();
// Local time as "%H:%M:%S"; `seconds` < 0 means now.
ZjqObjects::SoString clockText(int64_t seconds = -1);
const char* pathSeparator();
bool fileExists(const char* path);

} // namespace RelaytalkUtils
