// Test hooks and records of the vector-illustration library stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LWLib/LWLib.h"

namespace LWLib::testing {

struct Setting {
  int position;
  int32_t a;
  int32_t b;
  bool operator==(const Setting& o) const { return position == o.position && a == o.a && b == o.b; }
};

// The settings applied to the settings object last given to a save (or
// last made, before any save), in order.
std::vector<Setting> LastSettings();
// Start-up calls: (client, folder) in UTF-8, and the count of terminations.
std::vector<std::pair<std::string, std::string>> Initializations();
int TerminateCount();
// Documents opened so far (their paths, UTF-8).
std::vector<std::string> OpenedDocuments();
// Objects made and not yet disposed (strings, paths, settings, warning
// arrays, open documents).
int LiveObjects();
// Suites acquired and not yet released.
int HeldSuites();

// The next saves answer this code (after writing the file and the
// warnings when it is 'STOP'); 0 restores.
void SetSaveResult(LWErr code);
// Acquiring the suite fails (empty name: no failure).
void FailSuite(const std::string& name);
// The suite's entry at that place answers the code (0: no failure).
void FailCall(const std::string& suite, int position, LWErr code);
// The start-up answers null.
void FailInitialize(bool fail);
void ResetHooks();

}  // namespace LWLib::testing
