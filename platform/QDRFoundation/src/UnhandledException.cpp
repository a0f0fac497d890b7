/*
 * Reports an unhandled exception at most once per alert flag and tells the caller whether to throw
 * it again. The alert goes to an installed handler, or to stderr if there is none. The handler is
 * shared under a mutex, while the rethrow switch is an atomic. A separate function turns Windows
 * exception codes into their names.
 */
#include "QDR/UnhandledException.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace QDR {

namespace {
std::mutex& Mutex()
{
    static std::mutex m;
    return m;
}
UnhandledExceptionAlertHandler& Handler()
{
    static UnhandledExceptionAlertHandler h;
    return h;
}
std::atomic<bool> gRethrow{false};
} // namespace

// The flag is tested and set under the lock, so of several threads sharing one flag a single one
// shows the alert. The others get false, whatever the rethrow switch says.
bool ThrowAfterUnhandledExceptionAlert(bool& alertShown, const std::string& text)
{
    UnhandledExceptionAlertHandler handler;
    {
        std::lock_guard lock(Mutex());
        if (alertShown)
            return false;
        alertShown = true;
        // The handler is copied so that it runs without the lock; it may then install another
        // handler without deadlocking.
        handler = Handler();
    }
    if (handler)
        handler(text);
    else
        std::fprintf(stderr, "Unhandled exception: %s\n", text.c_str());
    return gRethrow.load();
}

bool ThrowAfterUnhandledExceptionAlert(bool& alertShown, const zereviz::UTF16String& text)
{
    return ThrowAfterUnhandledExceptionAlert(alertShown, zereviz::utility::UTF16to8(text));
}

// An empty handler brings back the message on stderr.
void SetUnhandledExceptionAlertHandler(UnhandledExceptionAlertHandler handler)
{
    std::lock_guard lock(Mutex());
    Handler() = std::move(handler);
}

void SetRethrowAfterUnhandledExceptionAlert(bool rethrow) { gRethrow = rethrow; }

zereviz::UTF16String Win32ExceptionCodeToString(uint32_t code)
{
    struct Name {
        uint32_t code;
        const char16_t* text;
    };
    static const Name kNames[] = {
        {0xC0000005, u"EXCEPTION_ACCESS_VIOLATION"},
        {0xC000008C, u"EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {0x80000003, u"EXCEPTION_BREAKPOINT"},
        {0x80000002, u"EXCEPTION_DATATYPE_MISALIGNMENT"},
        {0xC000008D, u"EXCEPTION_FLT_DENORMAL_OPERAND"},
        {0xC000008E, u"EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, u"EXCEPTION_FLT_INEXACT_RESULT"},
        {0xC0000090, u"EXCEPTION_FLT_INVALID_OPERATION"},
        {0xC0000091, u"EXCEPTION_FLT_OVERFLOW"},
        {0xC0000092, u"EXCEPTION_FLT_STACK_CHECK"},
        {0xC0000093, u"EXCEPTION_FLT_UNDERFLOW"},
        {0xC000001D, u"EXCEPTION_ILLEGAL_INSTRUCTION"},
        {0xC0000006, u"EXCEPTION_IN_PAGE_ERROR"},
        {0xC0000094, u"EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {0xC0000095, u"EXCEPTION_INT_OVERFLOW"},
        {0xC0000026, u"EXCEPTION_INVALID_DISPOSITION"},
        {0xC0000025, u"EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {0xC0000096, u"EXCEPTION_PRIV_INSTRUCTION"},
        {0x80000004, u"EXCEPTION_SINGLE_STEP"},
        {0xC00000FD, u"EXCEPTION_STACK_OVERFLOW"},
    };
    // Codes are compared as a whole, so 0xC0000094 gives the integer division name, while a code
    // without a row is returned as a hexadecimal number after a fixed text.
    for (const Name& n : kNames)
        if (n.code == code)
            return n.text;
    return u"Unknown exception 0x" + zereviz::utility::NumberToHexString(code);
}

} // namespace QDR
