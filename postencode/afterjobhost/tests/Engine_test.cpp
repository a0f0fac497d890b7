/*
 * Checks the plug-in engine through its reference-counted interface: the codes for bad arguments,
 * the single command list built from the plug-ins, and their loading and unloading. Engines are
 * shared, so a GetEngine must be paired with a Release; the last Release unloads the plug-ins and
 * a later GetEngine loads them again.
 */
#include "EngineSupport.h"

#include <algorithm>

using namespace Pelorin;

namespace {

class EngineTest : public afterjob_test::PluginFolderTest {
protected:
    // Hands the caller one reference to release. A failure is only recorded here, so tests assert
    // on the pointer before they use it.
    CVTranscoderEngine* Engine()
    {
        CVTranscoderEngine* engine = nullptr;
        EXPECT_EQ(GetEngine(&engine, PostEncoderServiceHook), 0u);
        return engine;
    }
    // Answers 0 when no command comes back, so the caller's comparison fails instead of the test
    // crashing on null.
    VUInt32 IdAt(CVTranscoderEngine* engine, VUInt32 index)
    {
        IVPostEncodeCmd* command = nullptr;
        EXPECT_EQ(engine->GetCommand(index, &command), 0u);
        if (command == nullptr)
            return 0;
        VUInt32 id = 0;
        command->GetCommandID(&id);
        command->Release();
        return id;
    }
};

} // namespace

TEST_F(EngineTest, NoPlugins)
{
    CVTranscoderEngine* engine = Engine();
    ASSERT_NE(engine, nullptr);
    // Starts at 9 so that the 0 read below proves the call wrote it.
    VUInt32 count = 9;
    EXPECT_EQ(engine->GetCommandCount(&count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(engine->GetCommandCount(nullptr), 0xC0080001u);
    IVPostEncodeCmd* command = nullptr;
    EXPECT_EQ(engine->GetCommand(0, &command), 0xC0080002u);
    EXPECT_EQ(engine->GetCommand(0, nullptr), 0xC0080001u);
    // An unknown ID is a success without a command, while an index out of range is an error.
    EXPECT_EQ(engine->GetCommandByID(1, &command), 0u);
    EXPECT_EQ(command, nullptr);
    IVServicesManager* services = nullptr;
    ASSERT_EQ(engine->GetServicesManager(&services), 0u);
    EXPECT_EQ(services, GetProcessServicesManager());
    services->Release();
    EXPECT_EQ(engine->GetServicesManager(nullptr), 0xC0080001u);
    engine->Release();
    EXPECT_EQ(GetProcessServicesManager(), nullptr);
}

TEST_F(EngineTest, CommandsOfAllPluginsInOneList)
{
    InstallFixtures();
    CVTranscoderEngine* engine = Engine();
    ASSERT_NE(engine, nullptr);
    CVTranscoderEngine* second = Engine();
    EXPECT_EQ(second, engine);
    second->Release();

    VUInt32 count = 0;
    EXPECT_EQ(engine->GetCommandCount(&count), 0u);
    ASSERT_EQ(count, 5u);
    // Two plug-ins supply all five commands; NoEntry.vpe and Broken.vpe add nothing and do not
    // stop the others.
    const VUInt32 expected[] = {1, 2, 3, 4, 5};
    for (VUInt32 i = 0; i < 5; ++i)
        EXPECT_EQ(IdAt(engine, i), expected[i]) << i;
    IVPostEncodeCmd* command = nullptr;
    EXPECT_EQ(engine->GetCommand(5, &command), 0xC0080002u);
    EXPECT_EQ(command, nullptr);

    ASSERT_EQ(engine->GetCommandByID(5, &command), 0u);
    ASSERT_NE(command, nullptr);
    VUInt32 id = 0;
    command->GetCommandID(&id);
    EXPECT_EQ(id, 5u);
    command->Release();
    // A made-up address that is never dereferenced: it shows that a lookup without a match leaves
    // the caller's pointer as it was.
    auto* untouched = reinterpret_cast<IVPostEncodeCmd*>(0x10);
    command = untouched;
    EXPECT_EQ(engine->GetCommandByID(99, &command), 0u);
    EXPECT_EQ(command, untouched);
    engine->Release();
}

TEST_F(EngineTest, LastReleaseUnloadsAndTheNextEngineLoadsAgain)
{
    InstallFixtures();
    CVTranscoderEngine* engine = Engine();
    ASSERT_NE(engine, nullptr);
    // One plug-in is loaded and its entry called before the next is loaded.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"load 1", "entry 1", "load 2", "entry 2"}));
    ClearCalls();
    engine->Release();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"unload 1", "unload 2"}));
    ClearCalls();
    engine = Engine();
    ASSERT_NE(engine, nullptr);
    VUInt32 count = 0;
    engine->GetCommandCount(&count);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"load 1", "entry 1", "load 2", "entry 2"}));
    engine->Release();
}
