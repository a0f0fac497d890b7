// The host application's identity: its kind, name, version and features.
// Every value can be set for tests; see the README for the defaults.
#pragma once

#include <string>

namespace KLX {

// Kinds of host application. Only the numbers matter to callers.
enum ApplicationType : int {
    kApplicationType_Unknown = 0,
    kApplicationType_Compositing = 1,
    kApplicationType_BatchEncoder = 3,
    kApplicationType_Editing = 5,
};

// Feature switches, as the setters and IsFeatureEnabled name them.
enum class FeatureID : int {
    MultipleSequences = 1,
};

// The form callers query a feature in.
namespace Feature {
// True when the host offers multichannel audio as separate mono streams.
bool MultipleSequences();
} // namespace Feature

void Initialize();
// Takes the identity of another application (a helper process started by
// it): its type, name, version and whether it runs headless.
void Initialize(int type, const std::string& name, const std::string& version, bool headless);
void Terminate();

int GetApplicationType();
bool GetIsHeadless();
std::string GetApplicationName();
std::string GetApplicationVersion();
std::string GetFramewellName();
std::string GetFramewellVersionName();
bool IsFeatureEnabled(FeatureID feature);

// Overrides for tests and for the host's command line.
void SetApplicationType(int type);
void SetIsHeadless(bool headless);
void SetApplicationName(const std::string& name);
void SetApplicationVersion(const std::string& version);
void SetFramewellName(const std::string& name);
void SetFramewellVersionName(const std::string& name);
void SetFeatureEnabled(FeatureID feature, bool enabled);
// Back to the defaults (environment included).
void ResetToDefaults();

} // namespace KLX
