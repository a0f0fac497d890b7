/*
 * Runs defaults, setters and environment parsing in sequence against the shared identity. Each
 * batch of environment changes needs a ResetToDefaults before the getters can show it.
 */
#include "KLX/KLX.h"

#include <gtest/gtest.h>
#include <cstdlib>

// The defaults describe the batch encoder; the environment and setters override them.
TEST(KLX, DefaultsOverridesAndReset)
{
    // Values inherited from the shell would otherwise replace the defaults checked below.
    unsetenv("QVT_APPLICATION_TYPE");
    unsetenv("QVT_HEADLESS");
    KLX::ResetToDefaults();
    EXPECT_EQ(KLX::GetApplicationType(), KLX::kApplicationType_BatchEncoder);
    EXPECT_FALSE(KLX::GetIsHeadless());
    EXPECT_TRUE(KLX::IsFeatureEnabled(KLX::FeatureID::MultipleSequences));
    EXPECT_TRUE(KLX::Feature::MultipleSequences());

    KLX::SetApplicationType(5);
    KLX::SetIsHeadless(true);
    KLX::SetFeatureEnabled(KLX::FeatureID::MultipleSequences, false);
    EXPECT_EQ(KLX::GetApplicationType(), 5);
    EXPECT_TRUE(KLX::GetIsHeadless());
    EXPECT_FALSE(KLX::IsFeatureEnabled(KLX::FeatureID::MultipleSequences));
    EXPECT_FALSE(KLX::Feature::MultipleSequences()) << "the importers' query form follows the switch";

    setenv("QVT_APPLICATION_TYPE", "7", 1);
    setenv("QVT_HEADLESS", "1", 1);
    KLX::ResetToDefaults();
    EXPECT_EQ(KLX::GetApplicationType(), 7);
    EXPECT_TRUE(KLX::GetIsHeadless());

    // The malformed value is refused whole, so the type returns to 3 rather than keeping the 7 set
    // before.
    setenv("QVT_APPLICATION_TYPE", "7x", 1);
    KLX::ResetToDefaults();
    EXPECT_EQ(KLX::GetApplicationType(), KLX::kApplicationType_BatchEncoder);
    // Leaves default state for tests that run later in the same process.
    unsetenv("QVT_APPLICATION_TYPE");
    unsetenv("QVT_HEADLESS");
    KLX::ResetToDefaults();
}
