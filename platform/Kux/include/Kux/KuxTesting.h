// Test hooks of the broker. Without any hook set the broker behaves normally.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Kux::testing {

struct LookupRecord {
  std::string iface, method, proc;
  bool found;
};

// Lookups: counted always, recorded (in order) while recording is on.
uint64_t LookupCount();
void RecordLookups(bool on);
std::vector<LookupRecord> RecordedLookups();  // and clears them

// Hiding makes the lookup and GetMethod answer null without moving the
// counter; unregistering removes and moves it. Empty method: whole interface.
void Hide(const std::string& iface, const std::string& method = {});
void Unhide(const std::string& iface, const std::string& method = {});
void UnhideAll();
bool Unregister(const std::string& iface, const std::string& method = {});

// "KuxRegisterProcAddress" answers 0 for the interface's procedures (empty
// method: all of them) until ResetHooks.
void RefuseRegistration(const std::string& iface, const std::string& method = {});
// (method, procedure) names registered under the interface, by name.
std::vector<std::pair<std::string, std::string>> RegisteredProcs(const std::string& iface);
// The three argument words of the last NewError.
std::vector<const void*> LastNewErrorArguments();

// The unregister counter (forced values let a test make it wrap).
uint32_t Counter();
void SetCounter(uint32_t value);

// The next call of these answers null.
void FailNextNewStringAtom();
void FailNextAlloc();
void FailNextNewBuffer();
void FailNextNewCacheID();

// Count of any broker object (atom, error, container, buffer, cache ID,
// filter, progress); -1 for what the broker does not know.
int32_t GetCount(const void* object);

int64_t LiveAtoms();
int64_t LiveErrors();  // errors made by NewError (core errors are permanent)
int64_t LiveBlocks();
int64_t LiveContainers();

struct CallRecord {
  std::string proc;
  const void* object;
};
// Records calls of the named procedures ("*" records every procedure).
void RecordCalls(const std::vector<std::string>& procs);
void StopRecordingCalls();
std::vector<CallRecord> RecordedCalls();  // and clears them

// Texts handed to "KuxReportError".
std::vector<std::string> ReportedErrors();  // and clears them

// Error details for checks.
std::string ErrorMessage(const void* error);
std::string ErrorComponent(const void* error);
int32_t ErrorID(const void* error);

// Clears every hook and record (not the objects).
void ResetHooks();

}  // namespace Kux::testing
