// The error LwFxgImporter raises: one 32-bit code of the vector-illustration
// library or its suites.
#pragma once

#include <cstdint>
#include <exception>

namespace lw {

// Four-character codes raised by the importer itself.
constexpr int32_t kErrParameter = 0x5041524D;      // 'PARM': no basic suite
constexpr int32_t kErrSuiteNotFound = 0x53214664;  // 'S!Fd': a suite cannot be acquired

class Error : public std::exception {
public:
  explicit Error(int32_t code) : mCode(code) {}
  int32_t code() const noexcept { return mCode; }
  const char* what() const noexcept override { return "vector-illustration library error"; }

private:
  int32_t mCode;
};

}  // namespace lw
