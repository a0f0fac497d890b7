// Preset managers: messages after changes, the deletion of lists, the
// shared station, the placeholder, the factory and InstantiatePresetManager.
#include "PresetTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "QDR/ClassFactory.h"

namespace tctest {
namespace {

using namespace TranscodeCore;
using Handler = FileBasedPresetHandler;
namespace fs = std::filesystem;

// Keeps the class ID and file type of each preset-list message in order of arrival, so a test can
// check how many came and for which exporter.
class ChangeListener : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& message) override
    {
        // The message type is settled here first, because the static_cast below does no check at
        // run time; other messages are ignored.
        if (PresetListChangedMessage::Matches(message)) {
            const auto& m = static_cast<const PresetListChangedMessage&>(message);
            heard.emplace_back(m.GetExporterClassID(), m.GetExporterFileType());
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> heard;
};

// Answers as the batch library's host configuration does, under the test's
// own folders.
class TestHostConfig final : public AbstractHostConfig {
public:
    TestHostConfig(std::string user, std::string system) : mUser(std::move(user)), mSystem(std::move(system)) {}
    std::unique_ptr<PresetHandlerFactory> CreatePresetHandlerFactory() override
    {
        return std::make_unique<FileBasedPresetHandlerFactory>(W(mUser));
    }
    zereviz::UTF16String GetSystemPresetFolder(Zq::IExporterModuleRef module) override
    {
        // The folder name is built from the module's own numbers, so a null module has no answer
        // and is refused before the dereference.
        if (!module)
            throw QDR::NullInterfaceException();
        // One folder per exporter below the system root: the two numbers in hex with an underscore
        // between, so exporters that share a class ID but differ in file type stay apart.
        return W(mSystem) + u"/" + zereviz::utility::NumberToHexString(module->GetClassID()) + u"_" +
               zereviz::utility::NumberToHexString(module->GetFileType());
    }

private:
    std::string mUser, mSystem;
};

class ManagerTest : public PresetTest {
protected:
    // Managers made in one test share the same two folders and differ only in their exporter, so
    // what one saves lies in the folder the other searches.
    IPresetManagerRef Make(uint32_t classID, uint32_t fileType)
    {
        auto factory = QDR::CreateClassInstanceRef<IPresetManagerFactory>(kPresetManagerFactoryClassID);
        EXPECT_TRUE(factory);
        return factory->CreatePresetManager(W(mDir.File("system")), W(UserFolder()),
                                            TestModule::Make(classID, fileType));
    }
};

// One message after a successful save or delete, none after a refusal.
TEST_F(ManagerTest, MessagesFollowSuccessfulChangesOnly)
{
    auto manager = Make(1, 2);
    ChangeListener listener;
    manager->AddListener(&listener);
    auto preset = MakePreset(u"p", 1, 2);
    ASSERT_GE(manager->SaveAsUserPreset(preset, u"Saved", u"", false), 0);
    EXPECT_EQ(listener.heard.size(), 1u);
    // The name is taken by the save above and the last argument is false, so nothing is replaced;
    // the same call with true succeeds further down.
    EXPECT_EQ(manager->SaveAsUserPreset(MakePreset(u"q", 1, 2), u"Saved", u"", false), kResultUserPresetExists);
    // The last argument is true here, so the refusal can only come from the name, which would
    // climb out of the user folder.
    EXPECT_EQ(manager->SaveAsUserPreset(MakePreset(u"q", 1, 2), u"../Saved", u"", true), kResultUserPresetNameRefused);
    EXPECT_EQ(listener.heard.size(), 1u);
    ASSERT_GE(manager->SaveAsUserPreset(MakePreset(u"q", 1, 2), u"Saved", u"", true), 0);
    EXPECT_EQ(listener.heard.size(), 2u);
    auto users = manager->GetUserPresets();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_GE(manager->DeleteUserPreset(users[0]), 0);
    EXPECT_EQ(listener.heard.size(), 3u);
    // users[0] still describes the preset whose file has just gone, so this delete fails and the
    // count stays at 3.
    EXPECT_EQ(manager->DeleteUserPreset(users[0]), kResultUserPresetNotDeleted);
    EXPECT_EQ(listener.heard.size(), 3u);
    EXPECT_EQ(listener.heard.back(), (std::pair<uint32_t, uint32_t>{1, 2}));
    // The listener is a local registered by its address, so it is taken off before it goes out of
    // scope.
    manager->RemoveListener(&listener);
}

// DeleteUserPresets makes every delete, answers the first failure when one
// failed, and sends one message (from the first preset) when any succeeded.
TEST_F(ManagerTest, DeleteUserPresetsTable)
{
    auto manager = Make(1, 2);
    ChangeListener listener;
    manager->AddListener(&listener);
    // Makes a preset whose file exists but lies beside the user folder, not in it; the delete must
    // refuse it and leave the file.
    auto outside = [&](uint32_t classID) {
        const std::string path = mDir.File("outside" + std::to_string(classID) + ".epr");
        Handler::WritePresetToFile(MakePreset(u"o", classID, 2), W(path));
        auto p = Handler::ReadPresetFromFile(W(path));
        QDR::QueryInterfaceRef<IPresetPrivate>(p)->SetPresetFilePath(W(path));
        return p;
    };
    auto inside = [&](const std::u16string& name, uint32_t classID) {
        auto p = MakePreset(u"i", classID, 2);
        EXPECT_GE(Handler(W(UserFolder())).SaveAsUserPreset(p, name, u"", true), 0);
        QDR::QueryInterfaceRef<IPresetPrivate>(p)->SetPresetFilePath(W(UserFolder() + "/") + name + u".epr");
        return p;
    };
    struct Case {
        const char* label;
        PresetList presets;
        QDR::Result result;
        std::vector<std::pair<uint32_t, uint32_t>> heard;
    };
    // All rows are built before the loop runs, so their files exist side by side and need
    // different names. In the first row outside(7) fails and second.epr goes, yet the message is
    // {7, 2}, from the first preset of the list, not {8, 2} from the one deleted.
    Case cases[] = {
        {"first fails, second deleted", {outside(7), inside(u"second", 8)}, kResultUserPresetNotDeleted, {{7, 2}}},
        {"both fail", {outside(5), outside(6)}, kResultUserPresetNotDeleted, {}},
        {"empty list", {}, 0, {}},
        {"both deleted", {inside(u"x", 3), inside(u"y", 4)}, 0, {{3, 2}}},
    };
    for (Case& c : cases) {
        listener.heard.clear();
        EXPECT_EQ(manager->DeleteUserPresets(c.presets), c.result) << c.label;
        EXPECT_EQ(listener.heard, c.heard) << c.label;
    }
    // An earlier failure did not stop the second delete.
    EXPECT_FALSE(fs::exists(UserFolder() + "/second.epr"));
    EXPECT_TRUE(fs::exists(mDir.File("outside7.epr")));
    manager->RemoveListener(&listener);
}

// A listener on one manager hears another exporter's changes; user proxies
// carry no path, in the order of the user presets.
TEST_F(ManagerTest, SharedStationAndUserProxies)
{
    auto first = Make(1, 2), second = Make(3, 4);
    ChangeListener listener;
    first->AddListener(&listener);
    ASSERT_GE(second->SaveAsUserPreset(MakePreset(u"p", 3, 4), u"Other", u"", false), 0);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0], (std::pair<uint32_t, uint32_t>{3, 4}));
    first->RemoveListener(&listener);
    auto proxies = second->GetUserProxyPresets();
    ASSERT_EQ(proxies.size(), 1u);
    EXPECT_EQ(proxies[0].GetPresetFilePath(), u"");
    EXPECT_EQ(proxies[0].GetPresetName(), u"Other");
    // Both managers search one user folder, but the preset saved for 3/4 is no preset of 1/2.
    EXPECT_TRUE(first->GetUserProxyPresets().empty());
}

// The placeholder goes only to the manager of its own exporter.
TEST_F(ManagerTest, PlaceholderOnlyForItsExporter)
{
    // Equal class IDs with file types 2 and 3: both numbers must match.
    auto mine = Make(1, 2), other = Make(1, 3);
    ChangeListener listener;
    mine->AddListener(&listener);
    ASSERT_GE(mine->SavePlaceHolderPreset(MakePreset(u"x", 1, 2)), 0);
    EXPECT_TRUE(listener.heard.empty());
    ASSERT_TRUE(mine->GetPlaceHolderPreset());
    // Saved as "x", the placeholder comes back under another name.
    EXPECT_EQ(mine->GetPlaceHolderPreset()->GetPresetName(), u"Custom");
    EXPECT_FALSE(other->GetPlaceHolderPreset());
    mine->RemoveListener(&listener);
}

// InstantiatePresetManager: distinct managers sharing the one station; the
// host's folder first, the device-preview folder only when it exists; a
// null host configuration is refused.
TEST_F(ManagerTest, InstantiatePresetManager)
{
    TestHostConfig config(UserFolder(), mDir.File("system"));
    auto module = TestModule::Make(0x41424344, 0x10);
    const std::u16string hostFolder = config.GetSystemPresetFolder(module);
    const std::u16string preview = DevicePreviewPresetFolder();
    EXPECT_NE(preview.find(u"/Tollan/Gadgetry/Tyr5/Presets/QVT"), std::u16string::npos);
    // Anything an earlier run left here must go first, or the managers made in the block below
    // would list two folders.
    fs::remove_all(zereviz::utility::UTF16to8(preview));
    const int32_t before = TranscodeCore::testing::PresetManagerStationCount();
    {
        auto a = InstantiatePresetManager(module, &config);
        auto b = InstantiatePresetManager(module, &config);
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.Get(), b.Get());
        // A count below zero is taken as zero: from -1 or 0 two managers make 2, from 3 they make
        // 5.
        EXPECT_EQ(TranscodeCore::testing::PresetManagerStationCount(), std::max(before, 0) + 2);
        EXPECT_EQ(TranscodeCore::testing::SystemFoldersOf(a), FolderList{hostFolder});
    }
    fs::create_directories(zereviz::utility::UTF16to8(preview));
    auto c = InstantiatePresetManager(module, &config);
    EXPECT_EQ(TranscodeCore::testing::SystemFoldersOf(c),
              (FolderList{hostFolder, zereviz::filesupport::Dir(preview).FullPath()}));
    // Its system presets come from both folders, the host's first.
    fs::create_directories(zereviz::utility::UTF16to8(hostFolder));
    // Both files carry the module's own numbers, or the search would filter them out.
    Handler::WritePresetToFile(MakePreset(u"host", 0x41424344, 0x10), hostFolder + u"/h.epr");
    Handler::WritePresetToFile(MakePreset(u"preview", 0x41424344, 0x10), preview + u"/p.epr");
    auto system = c->GetSystemPresets();
    ASSERT_EQ(system.size(), 2u);
    EXPECT_EQ(system[0]->GetPresetName(), u"host");
    EXPECT_EQ(system[1]->GetPresetName(), u"preview");
    // Left in place, the folder would appear in managers instantiated later.
    fs::remove_all(zereviz::utility::UTF16to8(preview));
    EXPECT_THROW(InstantiatePresetManager(module, nullptr), QDR::NullInterfaceException);
}

} // namespace
} // namespace tctest
