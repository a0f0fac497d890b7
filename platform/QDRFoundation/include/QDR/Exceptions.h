// The exceptions the component layer throws; each holds a UTF-16 message and
// a result code.
#pragma once

#include <exception>
#include <string>

#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace QDR {

// Carries a failure as a catchable object: the derived types differ only in their constructors, so
// one handler for this base can read any of them through GetMessage, GetResult or what().
class Exception : public std::exception {
public:
    Exception();
    // The default code is negative as a signed 32-bit value (-2147467259), so a message given
    // alone still reports failure.
    explicit Exception(zereviz::UTF16String message, Result result = int32_t(0x80004005));
    ~Exception() override;

    const zereviz::UTF16String& GetMessage() const { return mMessage; }
    Result GetResult() const { return mResult; }
    // Points into mWhat, so the text lasts only as long as this exception object.
    const char* what() const noexcept override { return mWhat.c_str(); }

private:
    zereviz::UTF16String mMessage;
    Result mResult;
    std::string mWhat;
};

// Thrown by InterfaceRef's Get, -> and * when the reference is empty; Get_NoThrow returns null
// instead.
class NullInterfaceException : public Exception {
public:
    NullInterfaceException();
};

class InterfaceNotFoundException : public Exception {
public:
    InterfaceNotFoundException();
    explicit InterfaceNotFoundException(const IID& iid);
};

// IsSameObject compares null pointers without throwing this.
class IllegalComparisonException : public Exception {
public:
    IllegalComparisonException();
};

class StartupException : public Exception {
public:
    StartupException();
    explicit StartupException(Result code);
    explicit StartupException(zereviz::UTF16String message, Result code = int32_t(0x80004005));
};

} // namespace QDR
