// The host configuration: installing, the user preset folder, each
// exporter's system preset folder, and the four preset lists.
#include "BatchTestSupport.h"

#include <filesystem>

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "batch/Batch.h"
#include "batch/HostConfig.h"
#include "qelcore/FileSupport.h"
#include "transcodecore/FileBasedPresetHandler.h"

namespace batchtest {
namespace {

using namespace QVTBatch;
namespace fs = std::filesystem;

// The tests append "Tollan/..." or the like with no separator, so they count on this path ending
// in a slash.
std::string GlobalPrefs() { return zereviz::utility::UTF16to8(zereviz::filesupport::Dir::GlobalPrefDir().FullPath()); }

// Reports its own deletion through a counter it holds by reference, so the counter has to outlive
// the configuration.
struct CountedConfig : HostConfig {
    explicit CountedConfig(int& deaths) : mDeaths(deaths) {}
    ~CountedConfig() override { ++mDeaths; }
    int& mDeaths;
};

// Installing the configuration already installed deletes nothing; another
// one deletes the old.
TEST(HostConfigTest, InstallingTheSameConfigDeletesNothing)
{
    int deaths = 0;
    // Held by a plain pointer because SetHostConfig takes ownership; the test never deletes it.
    auto* first = new CountedConfig(deaths);
    SetHostConfig(first);
    // An install that deleted the old pointer without comparing it to the new one would destroy
    // the object being installed, and the count would be 1 here.
    SetHostConfig(first);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(GetHostConfig(), first);
    // Replacing the counted configuration here also keeps it from staying installed after `deaths`
    // has gone out of scope. release() hands the new one over to the host.
    SetHostConfig(CreateHostConfig().release());
    EXPECT_EQ(deaths, 1);
    EXPECT_NE(GetHostConfig(), nullptr);
}

// The user preset folder's five levels are made on a fresh tree.
TEST(HostConfigTest, UserPresetFolderMadeLevelByLevel)
{
    // An earlier test in this process may have left the folders, and the check below would then
    // pass without anything being made.
    fs::remove_all(GlobalPrefs());
    // Making the factory is the step that creates the folders. Only the deepest is checked, since
    // it cannot exist without the levels above it.
    auto factory = CreateHostConfig()->CreatePresetHandlerFactory();
    ASSERT_TRUE(factory);
    EXPECT_TRUE(fs::is_directory(GlobalPrefs() + "Tollan/Common/QVT/5.0/Presets"));
}

// (application folder)/MediaIO/systempresets/(class)_(type) in upper-case
// hex; nothing made on disk; an empty module raises.
TEST(HostConfigTest, SystemPresetFolderOfAModule)
{
    auto config = CreateHostConfig();
    const std::string folder =
        zereviz::utility::UTF16to8(config->GetSystemPresetFolder(TestModule::Make(0x41494646, 0x3F3F3F3F)));
    const std::string app = zereviz::utility::UTF16to8(zereviz::filesupport::Dir::AppDir().FullPath());
    // For a path ending in a slash, parent_path() gives the last folder itself and not the one
    // above, so the slashes go first.
    std::string trimmed = folder;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    EXPECT_EQ(trimmed, app + "MediaIO/systempresets/41494646_3F3F3F3F");
    EXPECT_EQ(fs::path(trimmed).parent_path().filename(), "systempresets");
    EXPECT_FALSE(fs::exists(folder));
    // Small codes show the padding to eight digits: 0xab becomes 000000AB and 0x1 becomes
    // 00000001.
    EXPECT_NE(zereviz::utility::UTF16to8(config->GetSystemPresetFolder(TestModule::Make(0xab, 0x1)))
                  .find("/000000AB_00000001"),
              std::string::npos);
    EXPECT_THROW(config->GetSystemPresetFolder({}), QDR::NullInterfaceException);
}

// Gives each preset list test its own Initialize and Terminate pair; the HostConfigTest cases
// above run without one.
class PresetListsTest : public ::testing::Test {
protected:
    void SetUp() override { QVTBatch::Initialize(); }
    void TearDown() override { QVTBatch::Terminate(); }
};

// Reduces a list to its names in list order, so that comparing two results checks content and
// order but not whether the preset objects are the same.
std::vector<std::u16string> Names(const TranscodeCore::PresetList& list)
{
    std::vector<std::u16string> names;
    for (const auto& p : list)
        names.push_back(p->GetPresetName());
    return names;
}
std::vector<std::u16string> Names(const TranscodeCore::ProxyPresetList& list)
{
    std::vector<std::u16string> names;
    for (const auto& p : list)
        names.push_back(p.GetPresetName());
    return names;
}

// The four exports give the preset manager's lists in its order.
TEST_F(PresetListsTest, ListsAreTheManagersLists)
{
    const uint32_t kClass = 0x42415443, kType = 0x54455354;
    auto module = TestModule::Make(kClass, kType);
    const std::string system = zereviz::utility::UTF16to8(GetHostConfig()->GetSystemPresetFolder(module));
    // Asking for the folder does not make it, so it is created before the files are written.
    fs::create_directories(system);
    // The names are written out of alphabetical order. The expected order is not spelled out
    // below; it is whatever the manager gives.
    for (const char* name : {"b", "a", "c"})
        TranscodeCore::FileBasedPresetHandler::WritePresetToFile(MakePreset(U16(name), kClass, kType),
                                                                 U16(system + "/" + name + ".epr"));
    auto manager = TranscodeCore::InstantiatePresetManager(module, GetHostConfig());
    ASSERT_TRUE(manager);
    // Saved through this manager, while the functions tested below get only the module, so they
    // have to find these presets by themselves.
    for (const char* name : {"u2", "u1"})
        ASSERT_GE(manager->SaveAsUserPreset(MakePreset(U16(name), kClass, kType), U16(name), u"", true), 0);

    // Equal lists could both be empty, so each comparison is paired with a count: three system
    // presets from b, a and c, two user presets from u2 and u1.
    EXPECT_EQ(Names(GetSystemPresets(module)), Names(manager->GetSystemPresets()));
    EXPECT_EQ(Names(GetSystemPresets(module)).size(), 3u);
    EXPECT_EQ(Names(GetUserPresets(module)), Names(manager->GetUserPresets()));
    EXPECT_EQ(Names(GetUserPresets(module)).size(), 2u);
    EXPECT_EQ(Names(GetSystemProxyPresets(module)), Names(manager->GetSystemProxyPresets()));
    EXPECT_EQ(Names(GetSystemProxyPresets(module)).size(), 3u);
    EXPECT_EQ(Names(GetUserProxyPresets(module)), Names(manager->GetUserProxyPresets()));
    EXPECT_EQ(Names(GetUserProxyPresets(module)).size(), 2u);
}

// A preset manager that cannot be made raises QDR::NullInterfaceException.
TEST_F(PresetListsTest, MissingManagerRaises)
{
    // Without its registered class the manager's factory cannot be created. If this ASSERT fails,
    // the test ends with nothing to put back.
    ASSERT_EQ(QDR::ClassFactory::UnregisterQDRClass(TranscodeCore::kPresetManagerFactoryClassID), QDR::kSuccess);
    auto module = TestModule::Make(1, 2);
    EXPECT_THROW(GetSystemPresets(module), QDR::NullInterfaceException);
    EXPECT_THROW(GetUserPresets(module), QDR::NullInterfaceException);
    EXPECT_THROW(GetSystemProxyPresets(module), QDR::NullInterfaceException);
    EXPECT_THROW(GetUserProxyPresets(module), QDR::NullInterfaceException);
    // The registration is shared by the whole process, so it is restored for the tests that
    // follow. The checks above use EXPECT, so a failing one still lets control reach this call.
    QDR::ClassFactory::RegisterQDRClass(
        TranscodeCore::kPresetManagerFactoryClassID, "kPresetManagerFactoryClassID", "PresetManagerFactory",
        &TranscodeCore::detail::CreatePresetManagerFactoryInstance, &QDR::QDRGetClassCategories);
}

} // namespace
} // namespace batchtest
