/*
 * Gives every test its own randomly named temporary folder. SetUp points QVT_HOME at it and clears
 * the other overrides before the media layer starts; TearDown stops the layer and then deletes the
 * folder.
 */
#include "ZqTestHome.h"

#include <cstdlib>
#include <fstream>
#include <random>

#include "QDR/UILoop.h"
#include "zq/ZqFoundation.h"

namespace zqtest {

void ZqTest::SetUp()
{
    std::random_device random;
    mHome = std::filesystem::temp_directory_path() /
            ("zqfoundation-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(mHome);
    ::setenv("QVT_HOME", mHome.c_str(), 1);
    for (const char* name : {"QVT_PREFS_DIR", "QVT_REGISTRY_DIR", "QVT_GLOBAL_PREFS_DIR"})
        ::unsetenv(name);
    ASSERT_EQ(Zq::ZqFoundation::Initialize(), 0);
}

void ZqTest::TearDown()
{
    // Posted messages are delivered first, so their handlers run while the layer is still up.
    QDR::UILoop::DeliverPosted();
    Zq::ZqFoundation::Shutdown();
    std::error_code ec;
    // With an error_code, remove_all reports failure instead of throwing, so a leftover folder
    // cannot break a test.
    std::filesystem::remove_all(mHome, ec);
}

void ZqTest::Touch(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

} // namespace zqtest
