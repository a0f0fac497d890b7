// The balancer's value: the default, a stored value read back exactly by a
// fresh balancer, and a damaged stored text.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "QDR/RegistryKey.h"
#include "memorybalancer/MemoryBalancer.h"

namespace {

using memorybalancer::MemoryBalancer;

// Gives each test an empty key store of its own by pointing QVT_REGISTRY_DIR into a fresh folder,
// so the user's real value is neither read nor changed.
class MemoryBalancerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "memorybalancer-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        setenv("QVT_REGISTRY_DIR", (mRoot + "/registry").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QVT_REGISTRY_DIR");
        // The error_code form does not throw, so a failed clean-up cannot fail the test.
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    // Joins the contents of all files under the root, so the test need not know how the store lays
    // them out.
    std::string StoreText() const
    {
        std::string all;
        for (const auto& file : std::filesystem::recursive_directory_iterator(mRoot))
            if (file.is_regular_file()) {
                std::ifstream in(file.path(), std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                all += text.str();
            }
        return all;
    }
    std::string mRoot;
};

TEST_F(MemoryBalancerTest, ValueLivesInTheKeyStore)
{
    // Each step uses a new balancer, so a value can pass from one to the next only through the
    // store.
    EXPECT_EQ(MemoryBalancer().GetSharedMemory(), MemoryBalancer::kDefaultSharedMemory);
    EXPECT_TRUE(MemoryBalancer().SetSharedMemory(3.1));
    EXPECT_EQ(MemoryBalancer().GetSharedMemory(), 3.1) << "read back exactly by a fresh balancer";
    EXPECT_NE(StoreText().find("SharedMemory"), std::string::npos);
    // A refused value must leave the stored 3.1 alone, as the next line checks.
    EXPECT_FALSE(MemoryBalancer().SetSharedMemory(std::nan("")));
    EXPECT_EQ(MemoryBalancer().GetSharedMemory(), 3.1);
    EXPECT_EQ(MemoryBalancer().GetDetails().front().second, u"3.1 GB");
}

TEST_F(MemoryBalancerTest, DamagedValueGivesTheDefault)
{
    // Written through the key itself, since SetSharedMemory stores only numbers. For "lots" strtod
    // stops at the first letter, so the reader falls back to 2.0.
    QDR::RegistryKey key;
    ASSERT_GE(key.Create(QDR::kRegistryRoot_User, MemoryBalancer::GetKeyPath()), 0);
    ASSERT_GE(key.SetValue(MemoryBalancer::GetValueName(), u"lots"), 0);
    EXPECT_EQ(MemoryBalancer().GetSharedMemory(), MemoryBalancer::kDefaultSharedMemory);
}

} // namespace
