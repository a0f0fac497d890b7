// The core library's error service: errors raised by localised key, the
// contract-violation error, the installable error manager and the guarded
// top-level call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "qelcore/String.h"

namespace zereviz::config {

inline constexpr char kInputContractViolation[] =
    "$$$/zereviz/utility/Error/Contract/InputContractViolation=An input contract violation has occurred!";
inline constexpr char kOutputContractViolation[] =
    "$$$/zereviz/utility/Error/Contract/OutputContractViolation=An output contract violation has occurred!";
inline constexpr char kInvalidTypeConversion[] =
    "$$$/zereviz/utility/Error/InvalidTypeConversion=Invalid type conversion.";

// The error catalogue numbers of the core library's own errors.
inline constexpr int kUtilityErrorPackage = 105;
inline constexpr int kInvalidTypeConversionID = 21;
inline constexpr int kInputContractViolationID = 25;
inline constexpr int kOutputContractViolationID = 26;

// A value put in place of "@0" .. "@3" in an error's text; empty ones are
// left out.
class ReplacementValue {
public:
    ReplacementValue() = default;
    ReplacementValue(UTF16String text) : mText(std::move(text)), mSet(true) {}
    ReplacementValue(const char16_t* text) : ReplacementValue(UTF16String(text)) {}
    ReplacementValue(int64_t number) : ReplacementValue(utility::NumberToString(number)) {}
    ReplacementValue(int32_t number) : ReplacementValue(static_cast<int64_t>(number)) {}

    bool IsEmpty() const { return !mSet; }
    const UTF16String& Text() const { return mText; }

private:
    UTF16String mText;
    bool mSet = false;
};
using ReplacementValues = std::array<ReplacementValue, 4>;

// The error ThrowError raises when no error manager takes it over.
class Exception : public std::runtime_error {
public:
    Exception(std::string key, int level, int package, int id, ReplacementValues values);

    // The key as raised ("$$$/...=Default text").
    const std::string& Key() const { return mKey; }
    // The localised text with the replacement values filled in.
    const UTF16String& Text() const { return mText; }
    int Level() const { return mLevel; }
    int Package() const { return mPackage; }
    int ID() const { return mID; }
    const ReplacementValues& Values() const { return mValues; }

private:
    std::string mKey;
    UTF16String mText;
    int mLevel;
    int mPackage;
    int mID;
    ReplacementValues mValues;
};

// The process's error manager, installed by the host. The base runs calls
// unguarded and raises reported errors as Exception.
class ErrorManager {
public:
    virtual ~ErrorManager();
    virtual void Reserved1();
    virtual void Reserved2();
    virtual void Reserved3();
    // Runs a top-level call; a manager that guards it catches and reports
    // what it throws. The base just calls it.
    virtual int Run(const std::function<int()>& call);
    virtual void Reserved4();
    // Reports an error raised by key. The base throws Exception (when
    // `raise` is set; otherwise it writes the error to the trace and returns).
    virtual void ReportError(std::string_view key, int level, int package, int id, bool raise,
                             const ReplacementValues& values);

    // The installed manager, or nullptr.
    static ErrorManager* Get();
    // Installs a manager (not owned); nullptr removes it.
    static void Set(ErrorManager* manager);
};

// Raises the error of a key through the installed manager, or as Exception
// when there is none. Returns only when the manager chose not to raise (or
// `raise` is false).
void ThrowError(std::string_view key, int level, int package, int id, bool raise = true,
                const ReplacementValue& v0 = {}, const ReplacementValue& v1 = {}, const ReplacementValue& v2 = {},
                const ReplacementValue& v3 = {});

// A failed contract check: shows the contract dialog (which may ask for the
// debugger), then raises the contract-violation error. It never returns: a
// manager that reports the error without raising it still leaves the caller
// with the error thrown, as the caller cannot go on past a broken contract.
[[noreturn]] void ContractViolation(bool input, std::string_view condition, std::string_view file, int line);
inline void CheckInputContract(bool ok, std::string_view condition, std::string_view file, int line)
{
    if (!ok)
        ContractViolation(true, condition, file, line);
}
inline void CheckOutputContract(bool ok, std::string_view condition, std::string_view file, int line)
{
    if (!ok)
        ContractViolation(false, condition, file, line);
}

// Runs a call so that no exception leaves it: through the error manager's
// Run when one is installed, directly otherwise. Returns true when the call
// raised an error (it is then reported to the trace).
[[nodiscard]] bool ExecuteTopLevelFunction(const std::function<void()>& call);
// The same for a call with a result, stored in `result` only on success.
template <class R>
[[nodiscard]] bool ExecuteTopLevelFunction(const std::function<R()>& call, R& result)
{
    R value{};
    bool failed = ExecuteTopLevelFunction(std::function<void()>([&] { value = call(); }));
    if (!failed)
        result = std::move(value);
    return failed;
}

} // namespace zereviz::config

namespace zereviz::memory {

// How many allocations through operator new have failed in this process so
// far: qelcore installs a new-handler that counts each one before the
// allocation fails as usual. An error that some layer turned into a result
// code can so still be told to be a lack of memory.
uint64_t FailedAllocations();
// Counts one more: for allocators that do not go through operator new (a
// frame's own mapping) and answer a failure with an empty block.
void NoteFailedAllocation();

// The address-space limit of the process in bytes (ulimit -v), 0 when none.
uint64_t AddressSpaceLimit();

} // namespace zereviz::memory
