// The host's suite registry: suites are published by name and version and
// handed to plug-ins through the basic suite. Tables are kept by address,
// so a registered table must outlive every plug-in that acquires it.
#pragma once

#include <cstdint>

#include "sdk/HBBasicSuite.h"

namespace Zq {

inline constexpr int32_t kQJNoError = 0;

namespace HoneybellSupport {

// Publishes a suite. Registering a name and version again replaces the
// table (suite tables never move, so earlier acquirers keep a valid one).
// Answers kQJNoError, or kHBErrBadParameter for a null or empty name or a
// null table.
int RegisterSuite(const char* name, int version, const void* table);
// Tests only: from now on the k-th RegisterSuite call (counted from this
// call, 1 the first) is refused with kHBErrBadParameter; 0 refuses none.
void RefuseRegistrationForTest(int32_t k);
// Tests only: registrations of this suite name are refused with `code`
// until called again (a null name or a code of 0 refuses none).
void RefuseSuiteForTest(const char* name, int32_t code);
// Tests only: how many registrations of the name and version succeeded
// since the last reset; the reset clears every count.
int32_t GetRegistrationCountForTest(const char* name, int version);
void ResetRegistrationCountsForTest();

// The process's basic suite; the two names are the same function for the
// two kinds of callers.
HBBasicSuite* SDKCallback_GetHBBasicSuite();
HBBasicSuite* SDKCallback_GetSPBasicSuite();

// Acquisitions not yet released, for diagnostics; 0 for an unknown suite.
int32_t GetSuiteAcquireCount(const char* name, int version);

} // namespace HoneybellSupport
} // namespace Zq
