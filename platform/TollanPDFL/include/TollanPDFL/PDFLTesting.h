// Test hooks of the PDF library stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TollanPDFL/TollanPDFL.h"

namespace TollanPDFL::testing {

// The tables offered, each with its highest version (a table answers for
// that version and every lower one). Replaces the default set: every table
// the design tool asks for at the version it asks.
void OfferTables(const std::vector<std::pair<std::string, int32_t>>& tables);
void OfferDefaultTables();
// The address of a named table, or null when it is not offered.
PDFLTable TableAddress(const std::string& name);
// The pointer PDFLInitFriends last placed in the init record's word 3.
const void* LastInitWord3();

}  // namespace TollanPDFL::testing
