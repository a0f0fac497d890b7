/*
 * Appends a fixed sentence, with its leading space, to the description for crash and out-of-memory
 * errors; the base returns an empty string.
 */
#include "TXKException.h"

namespace TXK {

std::string BaseException::Describe(const std::string&) const { return {}; }

std::string CrashException::Describe(const std::string& description) const {
  return description + " An internal error occurred.";
}

std::string OutOfMemoryException::Describe(const std::string& description) const {
  return description + " Not enough memory.";
}

}  // namespace TXK
