// One process-wide record of the calls that the start-up stand-ins receive
// (the broker's own start and stop among them), so tests see the order
// across libraries, and the answers tests choose for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {

// (arguments all 0 but the last, the caller's start counter) -> the broker's
// lookup. Records "KuxBrokerStartUp(a, b, c, counter)".
void* KuxBrokerStartUp(int32_t a, int32_t b, int32_t c, int32_t startCount);
// Answers the start counter lowered by one. The broker itself stays up:
// other libraries of the process keep using it.
int32_t KuxBrokerShutDown();
}

namespace Kux::standins {

// Appends one line to the record.
void Record(const std::string& line);
// The lines so far, oldest first.
std::vector<std::string> Calls();
void ClearCalls();

// The answer a test chose for an entry (by its export name), else `dflt`.
int64_t Answer(const std::string& entry, int64_t dflt);
void SetAnswer(const std::string& entry, int64_t value);
void ClearAnswers();

// How a record shows an argument: "lookup" for the broker's lookup, "0" for
// null, else hex.
std::string Pointer(const void* p);
// A zero-terminated UTF-16 text in UTF-8, "null" for none.
std::string Utf16Text(const char16_t* text);

}  // namespace Kux::standins
