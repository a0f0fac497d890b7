// The result codes of the plug-in property API and their message keys.
#pragma once

#include <pelorinprops/Types.h>

#include <cstddef>

namespace AfterJobHost {

using Pelorin::VResult;

inline constexpr VResult kOK = 0;
inline constexpr VResult kErrorUnknown = 0xFFFFFFFF;
inline constexpr VResult kNullPointer = 0xC0010003;
inline constexpr VResult kNoInterface = 0x400D0001;
inline constexpr VResult kInterfaceNotImplemented = 0x400D0003;
inline constexpr VResult kInterfaceFunctionNotImplemented = 0x400D0004;
inline constexpr VResult kDictionaryNotLoaded = 0xC00D0007;
inline constexpr VResult kProfileInvalid = 0xC0060002;
inline constexpr VResult kInvalidArgumentPointerNULL = 0xC0080001;
inline constexpr VResult kInvalidArgumentIndex = 0xC0080002;
inline constexpr VResult kInvalidArgument = 0xC0080003;
inline constexpr VResult kFileIOOpenError = 0xC00C0001;
inline constexpr VResult kFileIOReadError = 0xC00C0002;
inline constexpr VResult kFileIOWriteError = 0xC00C0003;
inline constexpr VResult kUnknownService = 0xC0090001;
inline constexpr VResult kInvalidServiceVersion = 0xC0090002;
inline constexpr VResult kInvalidServicePointer = 0xC0090003;
inline constexpr VResult kFTPUploadFailure = 0xC0160001;

struct ResultRow {
    VResult code;
    const char* key; // "$$$/area/Name=Default text"
};

// The 129 rows; row 0 answers every code not in the table.
const ResultRow* GetResultTable(std::size_t* count);
// The key of the first row with this code, row 0's when none has it.
const char* FindResultKey(VResult code);

} // namespace AfterJobHost
