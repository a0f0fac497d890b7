#include "HostDuties/HostDuties.h"

#include <gtest/gtest.h>

// Nested starts need as many stops; an extra stop is harmless.
TEST(HostDuties, CountedStartAndStop)
{
    EXPECT_FALSE(HostDuties::IsInitialized());
    HostDuties::Initialize();
    HostDuties::Initialize();
    HostDuties::Terminate();
    EXPECT_TRUE(HostDuties::IsInitialized());
    HostDuties::Terminate();
    EXPECT_FALSE(HostDuties::IsInitialized());
    HostDuties::Terminate();
    EXPECT_FALSE(HostDuties::IsInitialized());
}
