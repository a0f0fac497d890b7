// A fresh home folder per test (key store, preferences, plug-in folders),
// the Backend's preferences, the scripted test driver and a counter of the
// messages posted to the UI thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "AsioHost.h"
#include "BE/Backend.h"
#include "KLX/KLX.h"
#include "QDR/ClassStore.h"
#include "QDR/Directory.h"
#include "QDR/Language.h"
#include "QDR/OperationMessages.h"
#include "QDR/RegistryKey.h"
#include "QDR/Station.h"
#include "TestAsioDriver.h"
#include "qelcore/String.h"
#include "soundkit/Messages.h"
#include "soundkit/SoundKit.h"

namespace soundkit_test {

using zereviz::UTF16String;
using zereviz::utility::UTF8to16;

// Counts messages by ID on the stations it listens to.
class MessageLog : public QDR::Listener {
public:
    ~MessageLog() override
    {
        // A station must not keep a pointer to a destroyed log, so each Listen call is undone
        // here.
        for (auto& s : mStations)
            QDR::StationUtils::RemoveListener(s, this);
    }
    void Listen(const QDR::StationID& station)
    {
        mStations.push_back(station);
        QDR::StationUtils::AddListener(station, this);
    }
    // Counts are kept by message ID alone: the same message arriving on two stations adds to one
    // counter.
    void HandleMessage(const QDR::Message& m) override { ++mCounts[m.GetMessageID()]; }
    template <class M>
    int Count()
    {
        // Delivers what is still queued first, so a test can count right after the call that
        // posted. An ID not seen yet gives 0, since the map creates its entry with that value.
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        return mCounts[M::MessageID()];
    }
    void Clear()
    {
        // Flushing before clearing matters: a message queued earlier would otherwise be delivered
        // later and counted as new. The stations stay listened to.
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        mCounts.clear();
    }

private:
    std::vector<QDR::StationID> mStations;
    std::map<uint32_t, int> mCounts;
};

class SoundKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string, and
        // afterwards it holds the name of the created folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "soundkit-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        setenv("QVT_HOME", (mRoot + "/home").c_str(), 1);
        // Drops values inherited from the calling shell, so that they don't reach the code under
        // test. TearDown removes only QVT_HOME, so these stay unset for the rest of the process.
        for (const char* name : {"QVT_PREFS_DIR", "QVT_GLOBAL_PREFS_DIR", "QVT_APP_DIR", "QVT_COMMON_FILES_DIR",
                                 "QVT_USER_DOCS_DIR", "QVT_PLUGINS_DIR", "QVT_USER_PLUGINS_DIR", "QVT_REGISTRY_DIR"})
            unsetenv(name);
        std::filesystem::create_directories(mRoot + "/plugins");
        std::filesystem::create_directories(mRoot + "/system");
        QDR::DirectoryRegistry::RegisterDirectory(u"plugins.nonlocalized", UTF8to16(mRoot + "/plugins"));
        QDR::DirectoryRegistry::RegisterDirectory(u"plugins.localized", UTF8to16(mRoot + "/plugins"));
        QDR::DirectoryRegistry::RegisterDirectory(u"application", UTF8to16(mRoot + "/system"));
        KLX::ResetToDefaults();
        testasio::ResetScripts();
        ASSERT_EQ(BE::Initialize(), 0);
        // Runs off whatever the Backend's start posted before the log joins its first station,
        // which keeps those messages out of the counts.
        mLog.Clear();
        mLog.Listen(Zq::kPlayerErrorStation);
        QDR::StationRegistry::RegisterStation(Zq::kPlayerErrorStation);
    }
    void TearDown() override
    {
        // The current-host reference and the fixture's own are both dropped before the flush, so
        // anything posted while the host goes away is delivered while the station and the Backend
        // still exist.
        Zq::detail::SetCurrentAsioHost(Zq::IAsioHostRef());
        mHost.Reset();
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        QDR::StationRegistry::DisposeStation(Zq::kPlayerErrorStation);
        BE::Shutdown();
        QDR::DirectoryRegistry::ResetDirectories();
        KLX::ResetToDefaults();
        std::error_code ec;
        // The overload with an error code reports a failed delete through `ec` instead of throwing
        // out of TearDown.
        std::filesystem::remove_all(mRoot, ec);
        unsetenv("QVT_HOME");
    }

    // Tests use this name to find the script and the buffers of the driver that
    // InstallDefaultDriver links in.
    static UTF16String DefaultName() { return u"QVT WDM Sound"; }

    // The built-in driver library: the test driver under its file name.
    void InstallDefaultDriver()
    {
        // Throws if the link already exists, so call it once per test. Removing mRoot later
        // deletes the link and leaves the library it points to.
        std::filesystem::create_symlink(zereviz::utility::UTF16to8(testasio::LibraryPath()),
                                        mRoot + "/plugins/AsioOverWave.dll");
    }

    // A driver registered in the machine key store and the class store.
    void RegisterDriver(const UTF16String& key, const UTF16String& description, const QDR::CLSID& clsid,
                        bool recordClass = true)
    {
        // With recordClass false the driver is still listed in the key store, but no class is
        // recorded for its ID.
        if (recordClass) {
            ASSERT_EQ(QDR::ClassStore::RecordClass(clsid, testasio::LibraryPath()), QDR::kSuccess);
        }
        QDR::RegistryKey k;
        ASSERT_GE(k.Create(QDR::kRegistryRoot_Machine, u"software\\asio\\" + key), 0);
        ASSERT_EQ(k.SetValue(u"clsid", u"{" + clsid.AsString() + u"}"), QDR::kSuccess);
        if (!description.empty()) {
            ASSERT_EQ(k.SetValue(u"description", description), QDR::kSuccess);
        }
        // The test driver goes by its description, or by the key when there is none: key "A" with
        // description "B" maps to "B", with an empty one to "A".
        testasio::MapClass(clsid, description.empty() ? key : description);
    }

    void StoreDriverName(const UTF16String& name)
    {
        Prefs()->SetValue(Zq::kPrefsAsioDriverName, BE::SerializeableValue<UTF16String>(name), true);
    }
    UTF16String StoredDriverName()
    {
        BE::SerializeableValue<UTF16String> v;
        // The marker lets a test tell a name that was never stored from one stored as empty.
        return Prefs()->GetValue(Zq::kPrefsAsioDriverName, v) ? v.GetValue() : UTF16String(u"<none>");
    }
    QDR::InterfaceRef<BE::IPropertyMap> Prefs() { return QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend()); }

    // Builds the host and makes it the one the driver callbacks reach.
    Zq::AsioHost* MakeHost()
    {
        mHost = Zq::AsioHost::Instance();
        Zq::detail::SetCurrentAsioHost(mHost);
        mLog.Listen(mHost->GetStationID());
        // The pointer is borrowed: mHost keeps the reference, and TearDown gives it up.
        return static_cast<Zq::AsioHost*>(mHost.Get());
    }

    std::string mRoot;
    MessageLog mLog;
    Zq::IAsioHostRef mHost;
};

} // namespace soundkit_test
