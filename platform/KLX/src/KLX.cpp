/*
 * Keeps one process-wide host identity and serves it through free functions. The first access
 * builds it from the defaults plus two environment variables; setters then replace single fields,
 * and the four-argument Initialize replaces four under one lock. Getters return copies, so no
 * caller holds a reference into the shared state. The empty Initialize() and Terminate() impose no
 * call order.
 */
#include "KLX/KLX.h"

#include <cstdlib>
#include <mutex>
#include <set>

namespace KLX {

namespace {

struct Identity {
    int type = kApplicationType_BatchEncoder;
    bool headless = false;
    std::string name = "QVT";
    std::string version = "1.0";
    std::string framewellName = "Framewell";
    std::string framewellVersionName = "1.0";
    std::set<int> features{int(FeatureID::MultipleSequences)};
};

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

Identity FromEnvironment()
{
    Identity id;
    if (const char* t = std::getenv("QVT_APPLICATION_TYPE"); t && *t) {
        char* end = nullptr;
        long v = std::strtol(t, &end, 10);
        // Takes the number only if strtol consumed the whole string: "7" gives 7, while "7x" stops
        // at the x and keeps the default 3.
        if (end && *end == '\0')
            id.type = int(v);
    }
    // Any non-empty value except exactly "0" means headless, so "false" does too.
    if (const char* h = std::getenv("QVT_HEADLESS"); h && *h)
        id.headless = std::string(h) != "0";
    return id;
}

// Call with Lock() held: the reference reaches the shared object itself.
Identity& State()
{
    static Identity id = FromEnvironment();
    return id;
}

template <class T>
T Read(T Identity::*member)
{
    // The mutex is not recursive, so code under this guard must not call another locking function
    // here. The return value is copied before the guard releases.
    std::lock_guard g(Lock());
    return State().*member;
}

template <class T>
void Write(T Identity::*member, const T& value)
{
    std::lock_guard g(Lock());
    State().*member = value;
}

} // namespace

void Initialize() {}

void Initialize(int type, const std::string& name, const std::string& version, bool headless)
{
    std::lock_guard g(Lock());
    State().type = type;
    State().name = name;
    State().version = version;
    State().headless = headless;
}
void Terminate() {}

int GetApplicationType() { return Read(&Identity::type); }
bool GetIsHeadless() { return Read(&Identity::headless); }
std::string GetApplicationName() { return Read(&Identity::name); }
std::string GetApplicationVersion() { return Read(&Identity::version); }
std::string GetFramewellName() { return Read(&Identity::framewellName); }
std::string GetFramewellVersionName() { return Read(&Identity::framewellVersionName); }

bool IsFeatureEnabled(FeatureID feature)
{
    std::lock_guard g(Lock());
    return State().features.count(int(feature)) != 0;
}

bool Feature::MultipleSequences() { return IsFeatureEnabled(FeatureID::MultipleSequences); }

void SetApplicationType(int type) { Write(&Identity::type, type); }
void SetIsHeadless(bool headless) { Write(&Identity::headless, headless); }
void SetApplicationName(const std::string& name) { Write(&Identity::name, name); }
void SetApplicationVersion(const std::string& version) { Write(&Identity::version, version); }
void SetFramewellName(const std::string& name) { Write(&Identity::framewellName, name); }
void SetFramewellVersionName(const std::string& name) { Write(&Identity::framewellVersionName, name); }

void SetFeatureEnabled(FeatureID feature, bool enabled)
{
    std::lock_guard g(Lock());
    if (enabled)
        State().features.insert(int(feature));
    else
        State().features.erase(int(feature));
}

void ResetToDefaults()
{
    std::lock_guard g(Lock());
    // Reads the environment afresh and drops every override, features included.
    State() = FromEnvironment();
}

} // namespace KLX
