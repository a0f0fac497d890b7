#include "qelcore/Error.h"

#include <atomic>
#include <exception>
#include <new>

#include <sys/resource.h>

#include "qelcore/Debug.h"
#include "qelcore/Localizer.h"

namespace zereviz::config {

namespace {

std::atomic<ErrorManager*> sManager{nullptr};

UTF16String ErrorText(std::string_view key, const ReplacementValues& values)
{
    std::vector<UTF16String> args;
    for (size_t i = 0; i < values.size(); ++i)
        args.push_back(values[i].IsEmpty() ? u"@" + utility::NumberToString(static_cast<uint32_t>(i))
                                           : values[i].Text());
    return ReplacePlaceholders(Localizer::Get().Localize(key), args);
}

void TraceError(const std::string& text) { debug::Trace(debug::FormatTraceLine("qelcore", 1, text)); }

} // namespace

Exception::Exception(std::string key, int level, int package, int id, ReplacementValues values)
    : std::runtime_error(utility::UTF16to8(ErrorText(key, values))), mKey(std::move(key)),
      mText(ErrorText(mKey, values)), mLevel(level), mPackage(package), mID(id), mValues(std::move(values))
{
}

ErrorManager::~ErrorManager() = default;
void ErrorManager::Reserved1() {}
void ErrorManager::Reserved2() {}
void ErrorManager::Reserved3() {}
void ErrorManager::Reserved4() {}

int ErrorManager::Run(const std::function<int()>& call) { return call(); }

void ErrorManager::ReportError(std::string_view key, int level, int package, int id, bool raise,
                               const ReplacementValues& values)
{
    if (raise)
        throw Exception(std::string(key), level, package, id, values);
    TraceError("Error " + std::to_string(package) + "/" + std::to_string(id) + ": " +
               utility::UTF16to8(ErrorText(key, values)));
}

ErrorManager* ErrorManager::Get() { return sManager.load(); }
void ErrorManager::Set(ErrorManager* manager) { sManager.store(manager); }

void ThrowError(std::string_view key, int level, int package, int id, bool raise, const ReplacementValue& v0,
                const ReplacementValue& v1, const ReplacementValue& v2, const ReplacementValue& v3)
{
    ReplacementValues values{v0, v1, v2, v3};
    if (ErrorManager* manager = ErrorManager::Get()) {
        manager->ReportError(key, level, package, id, raise, values);
        return;
    }
    ErrorManager().ReportError(key, level, package, id, raise, values);
}

void ContractViolation(bool input, std::string_view condition, std::string_view file, int line)
{
    // Stopping in a debugger is the caller's business; with none attached
    // a break would only kill the process.
    (void)debug::BreakAfterContractDialog(condition, file, line);
    const char* key = input ? kInputContractViolation : kOutputContractViolation;
    const int id = input ? kInputContractViolationID : kOutputContractViolationID;
    ThrowError(key, 0, kUtilityErrorPackage, id, true);
    // The installed manager reported it and chose not to raise.
    throw Exception(key, 0, kUtilityErrorPackage, id, {});
}

bool ExecuteTopLevelFunction(const std::function<void()>& call)
{
    bool completed = false;
    try {
        std::function<int()> guarded = [&]() -> int {
            if (call)
                call();
            completed = true;
            return 0;
        };
        if (ErrorManager* manager = ErrorManager::Get())
            manager->Run(guarded);
        else
            guarded();
    } catch (const std::exception& e) {
        TraceError(std::string("Top-level call failed: ") + e.what());
        return true;
    } catch (...) {
        TraceError("Top-level call failed with an unknown exception");
        return true;
    }
    return !completed;
}

} // namespace zereviz::config

namespace zereviz::memory {

namespace {

std::atomic<uint64_t> sFailedAllocations{0};

void CountFailedAllocation()
{
    NoteFailedAllocation();
    throw std::bad_alloc();
}

// Installed when the library loads, before anything of it allocates; a
// program that installs its own handler replaces it.
const bool sHandlerInstalled = (std::set_new_handler(&CountFailedAllocation), true);

} // namespace

void NoteFailedAllocation() { sFailedAllocations.fetch_add(1, std::memory_order_relaxed); }

uint64_t FailedAllocations()
{
    (void)sHandlerInstalled;
    return sFailedAllocations.load(std::memory_order_relaxed);
}

uint64_t AddressSpaceLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return uint64_t(limit.rlim_cur);
}

} // namespace zereviz::memory
