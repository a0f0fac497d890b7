// COM-server plug-ins and the plug-in exception filter.
#include "ComFixture.h"
#include "QDR/ClassStore.h"
#include "QDR/RegistryKey.h"
#include "plugloader/ComModule.h"
#include "plugloader/Plugin.h"
#include "qelcore/Debug.h"
#include "tests/TestSupport.h"

namespace {

using namespace plugtest;

class ComModuleTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        mPath = mHome / "servers" / "server.dll";
        CopyFile(FixturePath("plugloader_fixture_com.dll"), mPath);
        ASSERT_GE(mKey.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\ComTest\\Com Module"), 0);
    }
    // The registration count of one loaded copy of the server file.
    int RegisterCount(const fs::path& path)
    {
        QDR::ModulePtr module;
        QDR::Module::Load(U(path.string()), module);
        auto count = reinterpret_cast<int (*)()>(module->GetProcAddress("FixtureRegisterCount"));
        return count();
    }
    QDR::InterfaceRef<Zq::IPlugin> Plugin(const fs::path& path)
    {
        return QDR::QueryInterfaceRef<Zq::IPlugin>(Zq::CreatePluginForFile(U(path.string())));
    }

    fs::path mPath;
    QDR::RegistryKey mKey;
};

// Recognised once (flag 2), registered by the load and again by the cache
// write, which stores the path.
TEST_F(ComModuleTest, LoadAndWriteToCache)
{
    auto factory = QDR::MakeObject<Zq::ComModuleFactory>();
    auto plugin = Plugin(mPath);
    QDR::InterfaceRef<Zq::IPluginModule> module;
    uint32_t flag = 99;
    factory->LoadModule(module, plugin, 0, &flag);
    EXPECT_EQ(flag, Zq::kPluginRecognized);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->GetDisplayName(), u"Com Module");
    EXPECT_EQ(RegisterCount(mPath), 1);
    bool stored = false;
    EXPECT_GE(module->WriteToCache(mKey, &stored), 0);
    EXPECT_TRUE(stored);
    EXPECT_EQ(RegisterCount(mPath), 2);
    zereviz::UTF16String path;
    ASSERT_EQ(mKey.GetValue(u"ComFullPath", path), 0);
    EXPECT_EQ(path, U(mPath.string()));

    // A library without the export is not a COM plug-in.
    CopyFile(FixturePath("plugloader_fixture_plain.klx"), mHome / "plain.dll");
    flag = 99;
    factory->LoadModule(module, Plugin(mHome / "plain.dll"), 0, &flag);
    EXPECT_EQ(flag, Zq::kPluginNotRecognized);
    EXPECT_FALSE(module);
    EXPECT_THROW(factory->LoadModule(module, nullptr, 0, &flag), QDR::NullInterfaceException);

    void* face = nullptr;
    ASSERT_EQ(factory->QueryInterface(Zq::kIID_ComModuleFactory, &face), 0);
    static_cast<QDR::QDRUnknown*>(face)->Release();
}

// End to end: the loader's registration of a COM server records its class
// in the class store, and the class store creates it from that file.
TEST_F(ComModuleTest, RegisteredServerIsCreatedThroughTheClassStore)
{
    EXPECT_FALSE(QDR::ClassStore::CreateInstanceRef<plugfixture::IComFixture>(plugfixture::kComFixtureClassID));
    auto factory = QDR::MakeObject<Zq::ComModuleFactory>();
    QDR::InterfaceRef<Zq::IPluginModule> module;
    uint32_t flag = 99;
    factory->LoadModule(module, Plugin(mPath), 0, &flag);
    ASSERT_EQ(flag, Zq::kPluginRecognized);
    zereviz::UTF16String server;
    ASSERT_EQ(QDR::ClassStore::FindServerPath(plugfixture::kComFixtureClassID, server), QDR::kSuccess);
    EXPECT_TRUE(fs::equivalent(fs::path(zereviz::utility::UTF16to8(server)), mPath));
    auto object = QDR::ClassStore::CreateInstanceRef<plugfixture::IComFixture>(plugfixture::kComFixtureClassID);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->RegisterCount(), RegisterCount(mPath));
    EXPECT_GE(object->RegisterCount(), 1);
}

// Restoring: a path that differs only in case changes nothing; a moved
// server is registered again and its new path stored.
TEST_F(ComModuleTest, ReadFromCache)
{
    auto factory = QDR::MakeObject<Zq::ComModuleFactory>();
    QDR::InterfaceRef<Zq::IPluginModule> module;
    factory->CreateModule(module, Plugin(mPath));
    EXPECT_EQ(module->ReadFromCache(mKey), QDR::kResultRegistryNotFound);

    std::string upper = mPath.string();
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(mKey.SetValue(u"ComFullPath", U(upper)), 0);
    EXPECT_EQ(module->ReadFromCache(mKey), 0);
    EXPECT_EQ(RegisterCount(mPath), 0);
    zereviz::UTF16String path;
    mKey.GetValue(u"ComFullPath", path);
    EXPECT_EQ(path, U(upper));

    ASSERT_EQ(mKey.SetValue(u"ComFullPath", u"/old/place/server.dll"), 0);
    EXPECT_EQ(module->ReadFromCache(mKey), 0);
    EXPECT_EQ(RegisterCount(mPath), 1);
    mKey.GetValue(u"ComFullPath", path);
    EXPECT_EQ(path, U(mPath.string()));
}

// The filter: breakpoints go on; a report is shown until an ignore answer
// silences the rest.
TEST(ExceptionFilter, Answers)
{
    Zq::testing::ShowPluginExceptionReportsAgain();
    const uint32_t before = zereviz::debug::AssertDisplayCount();
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerDebug);
    EXPECT_EQ(Zq::FilterWin32ExceptionThrownWhileCallingPlugin(0x80000003u, "Effect", u"Blur"), 0);
    EXPECT_EQ(zereviz::debug::AssertDisplayCount(), before);
    EXPECT_EQ(Zq::FilterWin32ExceptionThrownWhileCallingPlugin(0xC0000005u, "Effect", u"Flou \u00e9"), 0);
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerContinue);
    EXPECT_EQ(Zq::FilterWin32ExceptionThrownWhileCallingPlugin(0xC0000005u, "Effect", u"Blur"), 1);
    EXPECT_EQ(zereviz::debug::AssertDisplayCount(), before + 2);
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerIgnoreAll);
    EXPECT_EQ(Zq::FilterWin32ExceptionThrownWhileCallingPlugin(0xC0000005u, "Effect", u"Blur"), 1);
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerDebug);
    EXPECT_EQ(Zq::FilterWin32ExceptionThrownWhileCallingPlugin(0xC0000005u, "Effect", u"Blur"), 1);
    EXPECT_EQ(Zq::FilterWin32ExceptionThrownWhileCallingPlugin(0x80000003u, "Effect", u"Blur"), 0);
    EXPECT_EQ(zereviz::debug::AssertDisplayCount(), before + 3);
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerContinue);
    Zq::testing::ShowPluginExceptionReportsAgain();
}

} // namespace
