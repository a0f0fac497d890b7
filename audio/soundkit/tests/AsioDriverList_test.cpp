// The driver list: entries from the host and the key store, names, opening
// by class and by library, and the host calls without a driver.
#include "AsioDriverList.h"
#include "SoundKitFixture.h"

namespace soundkit_test {
namespace {

using Zq::AsioDriverList;

const QDR::CLSID kA = Zq::MakeGuid("AAAAAAAA-2222-3333-4444-555555555501");
const QDR::CLSID kB = Zq::MakeGuid("AAAAAAAA-2222-3333-4444-555555555502");
const QDR::CLSID kMissing = Zq::MakeGuid("AAAAAAAA-2222-3333-4444-555555555503");

class AsioDriverListTest : public SoundKitTest {
protected:
    void TearDown() override
    {
        delete Zq::asioDrivers;
        Zq::asioDrivers = nullptr;
        SoundKitTest::TearDown();
    }
    AsioDriverList& Make(std::vector<const char16_t*> names = {}, std::vector<const char16_t*> paths = {})
    {
        names.push_back(nullptr);
        paths.push_back(nullptr);
        Zq::asioDrivers = new AsioDriverList(names.data(), paths.data(), &mCallbacks);
        return *Zq::asioDrivers;
    }
    std::u16string Name(AsioDriverList& l, int32_t id, int32_t size = 64)
    {
        std::vector<char16_t> b(size_t(size) + 1, u'#');
        EXPECT_EQ(l.GetDriverName(id, b.data(), size), 0);
        return b.data();
    }
    ASIOCallbacks mCallbacks{};
};

// Host entries come first (IDs in the order given), then the registered
// drivers; entries whose class has no server file are left out.
TEST_F(AsioDriverListTest, EntriesAndNames)
{
    RegisterDriver(u"a", u"Card A", kA);
    RegisterDriver(u"nofile", u"No File", kMissing, false);
    RegisterDriver(u"b", u"", kB);
    const std::u16string lib = testasio::LibraryPath();
    AsioDriverList& l = Make({u"Built In", u"Second"}, {lib.c_str(), lib.c_str()});
    ASSERT_EQ(l.GetDriverCount(), 4);
    EXPECT_EQ(Name(l, 0), u"Built In");
    EXPECT_EQ(Name(l, 1), u"Second");
    EXPECT_EQ(Name(l, 2), u"Card A");
    EXPECT_EQ(Name(l, 3), u"b"); // no description: the key's name
    char16_t b[64];
    EXPECT_EQ(l.GetDriverName(4, b, 64), AsioDriverList::kErrNoDriver);
    EXPECT_EQ(l.GetDriverName(0, nullptr, 64), AsioDriverList::kErrNullPointer);

    // Long names: head, "..." and the terminator in exactly `size` units.
    std::u16string seventy(70, u'x');
    delete Zq::asioDrivers;
    Zq::asioDrivers = nullptr;
    AsioDriverList& l2 = Make({seventy.c_str()}, {lib.c_str()});
    EXPECT_EQ(Name(l2, 0), std::u16string(60, u'x') + u"...");
}

// A server value holding only a file name found in the system folder is
// replaced by the full path.
TEST_F(AsioDriverListTest, BareFileNameFromTheSystemFolder)
{
    std::filesystem::copy_file(zereviz::utility::UTF16to8(testasio::LibraryPath()), mRoot + "/system/drv.so");
    RegisterDriver(u"a", u"Card A", kA, false);
    ASSERT_EQ(QDR::ClassStore::RecordClass(kA, u"drv.so"), QDR::kSuccess);
    char16_t path[512];
    ASSERT_EQ(AsioDriverList::FindDriverPath(u"{" + kA.AsString() + u"}", path, 512), 0);
    EXPECT_EQ(std::u16string(path), UTF8to16(mRoot + "/system/drv.so"));
    EXPECT_EQ(AsioDriverList::FindDriverPath(u"{" + kMissing.AsString() + u"}", path, 512), -1);
}

// Loading: the first entry of a name wins; an open entry cannot be opened
// again; an unknown name keeps the current driver; a library that gives no
// driver brings the previous one back.
TEST_F(AsioDriverListTest, OpenAndLoad)
{
    RegisterDriver(u"a", u"Same", kA);
    RegisterDriver(u"b", u"Same", kB);
    const std::u16string lib = testasio::LibraryPath();
    AsioDriverList& l = Make({u"Lib Driver"}, {lib.c_str()});
    ASSERT_TRUE(l.LoadDriver(u"Same"));
    EXPECT_EQ(l.GetCurrentIndex(), 1);
    ASSERT_NE(Zq::theAsioDriver, nullptr);
    IASIO* d = nullptr;
    EXPECT_EQ(l.OpenDriver(1, &d), AsioDriverList::kErrAlreadyOpen);
    EXPECT_EQ(l.CloseDriver(42), 0);
    EXPECT_FALSE(l.LoadDriver(u"Nobody"));
    EXPECT_EQ(l.GetCurrentIndex(), 1);

    testasio::ScriptFor(u"Lib Driver").failCreate = true;
    EXPECT_FALSE(l.LoadDriver(u"Lib Driver"));
    EXPECT_EQ(l.GetCurrentIndex(), 1);
    EXPECT_NE(Zq::theAsioDriver, nullptr);
    EXPECT_EQ(l.OpenDriver(0, &d), AsioDriverList::kErrNoDriver);

    testasio::ScriptFor(u"Lib Driver").failCreate = false;
    ASSERT_TRUE(l.LoadDriver(u"Lib Driver"));
    EXPECT_EQ(testasio::ScriptFor(u"Lib Driver").hostData, &mCallbacks);
    l.RemoveCurrentDriver();
    EXPECT_EQ(Zq::theAsioDriver, nullptr);
    EXPECT_EQ(testasio::ScriptFor(u"Lib Driver").liveObjects, 0);
}

// Without a driver every host call answers "not present" and fills its
// outputs with the neutral values.
TEST_F(AsioDriverListTest, HostCallsWithoutADriver)
{
    Zq::theAsioDriver = nullptr;
    ASIOChannelInfo info{};
    EXPECT_EQ(Zq::ASIOGetChannelInfo(&info), ASE_NotPresent);
    EXPECT_EQ(info.channelGroup, -1);
    EXPECT_STREQ(info.name, "None");
    int32_t a = 5, b = 5, c = 5, d = 5;
    EXPECT_EQ(Zq::ASIOGetChannels(&a, &b), ASE_NotPresent);
    EXPECT_EQ(a + b, 0);
    EXPECT_EQ(Zq::ASIOGetBufferSize(&a, &b, &c, &d), ASE_NotPresent);
    EXPECT_EQ(a + b + c + d, 0);
    ASIOBufferInfo infos[2] = {{0, 0, {&a, &b}}, {1, 0, {&c, &d}}};
    EXPECT_EQ(Zq::ASIOCreateBuffers(infos, 2, 64, nullptr), ASE_NotPresent);
    EXPECT_EQ(infos[1].buffers[1], nullptr);
    ASIODriverInfo driverInfo{};
    EXPECT_EQ(Zq::ASIOInit(&driverInfo), ASE_NotPresent);
    EXPECT_STREQ(driverInfo.name, "No ASIO Driver");
    EXPECT_EQ(Zq::ASIOExit(), ASE_OK);
    EXPECT_EQ(Zq::ASIOFuture(1, nullptr), ASE_NotPresent);
}

} // namespace
} // namespace soundkit_test
