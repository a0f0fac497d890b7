// The package library's one way of reporting a failure: an exception with
// a numeric code and a fixed text per code.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace pkg {

// Error codes; PackageErrorText gives their texts.
enum PackageError : int32_t {
    kPkgErrNone = 0,
    kPkgErrOutOfMemory = 1,
    kPkgErrCDHRead = 2,
    kPkgErrCDHSignature = 3,
    kPkgErrNameRead = 4,
    kPkgErrExtraRead = 5,
    kPkgErrCommentRead = 6,
    kPkgErrSizeTooBig = 7,
    kPkgErrLFHSignature = 8,
    kPkgErrTooManyEntries = 9,
    kPkgErrECDRead = 10,
    kPkgErrECDNotFound = 11,
    kPkgErrZip64LocatorRead = 12,
    kPkgErrZip64LocatorSignature = 13,
    kPkgErrZip64EndRead = 14,
    kPkgErrZip64EndSignature = 15,
    kPkgErrSplitZip = 16,
    kPkgErrAlreadyOpen = 17,
    kPkgErrLFHSize = 18,
    kPkgErrNotImplemented = 19,
    kPkgErrNotAPackage = 20,
    kPkgErrEntryNotFound = 21,
    kPkgErrBadArgument = 22,
    kPkgErrUnsupported = 23,
    kPkgErrIllegalState = 24,
    kPkgErrDirectoryExists = 25,
    kPkgErrWriteOnly = 26,
    kPkgErrDeflate = 27,
    kPkgErrNotInUpdate = 28,
    kPkgErrWriteFile = 29,
    kPkgErrClose = 30,
    kPkgErrDecompress = 31,
    kPkgErrCompress = 32,
    kPkgErrInputOnly = 33,
    kPkgErrBadOpenMode = 34,
    kPkgErrUpdateInProgress = 35,
    kPkgErrUpdateNeedsWrite = 36,
    kPkgErrNoUpdate = 37,
    kPkgErrOpenFile = 38,
    kPkgErrOpenTempFile = 39,
    kPkgErrReadFile = 40,
    kPkgErrSeek = 41,
    kPkgErrTell = 42,
    kPkgErrFlush = 43,
    kPkgErrTruncate = 44,
    kPkgErrConformance = 45,
    kPkgErrInvalidMimetype = 46,
    kPkgErrMissingMimetype = 47,
    kPkgErrCreateTempFile = 48,
    kPkgErrDeleteTempFile = 49,
    kPkgErrUnknown = 50,
};

// The fixed text of a code; every value from 50 up (compared unsigned)
// shares the "unknown" text.
const char* PackageErrorText(uint32_t code);

template <class S>
class PackageExceptionT : public std::exception {
public:
    explicit PackageExceptionT(int32_t code) : mMessage(PackageErrorText(uint32_t(code))), mCode(code) {}
    // A caller's text (static, never freed), reported with code 50.
    explicit PackageExceptionT(const char* text) : mMessage(text), mCode(kPkgErrUnknown) {}
    PackageExceptionT(const PackageExceptionT&) = default;
    ~PackageExceptionT() override = default;

    const char* what() const noexcept override { return mMessage ? mMessage : mDetail.c_str(); }
    virtual int32_t GetErrorCode() const { return mCode; }

    S& Detail() { return mDetail; }

protected:
    const char* mMessage = nullptr;
    S mDetail;
    int32_t mCode = 0;
};

// Thrown for input and output failures.
template <class S>
class PackageIOExceptionT : public PackageExceptionT<S> {
public:
    using PackageExceptionT<S>::PackageExceptionT;
};

using PackageException = PackageExceptionT<std::string>;
using PackageIOException = PackageIOExceptionT<std::string>;

} // namespace pkg
