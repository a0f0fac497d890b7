#include "TestSupport.h"

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "QDR/ClassFactory.h"
#include "qelcore/Debug.h"

using namespace betest;

using Backend = BackendTest;

// The Backend answers its preferences map; values and blocks written read
// back, and a key never written reads as not found with the value kept.
TEST_F(Backend, PreferencesMap)
{
    auto backend = BE::GetBackend();
    ASSERT_TRUE(backend);
    auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(backend);
    ASSERT_TRUE(prefs);

    BE::SerializeableValue<uint32_t> threads(7);
    prefs->PrepareForRead();
    EXPECT_FALSE(prefs->GetValue(BE::kPrefsGeneralRenderOptimization, threads));
    EXPECT_EQ(threads.GetValue(), 7u);

    prefs->SetValue(BE::kPrefsGeneralRenderOptimization, BE::SerializeableValue<uint32_t>(4), true);
    prefs->SetValue(BE::kPrefsMediaCacheFilesSideBySide, BE::SerializeableValue<bool>(true), true);
    prefs->SetValue(BE::kPrefsStillImagesDefaultFramerate, BE::SerializeableValue<int64_t>(10584000000), true);
    const uint8_t block[] = {0, 1, 2, 255};
    prefs->SetData("Block", block, sizeof block, true);
    prefs->CompleteWrite(false);

    EXPECT_TRUE(prefs->GetValue(BE::kPrefsGeneralRenderOptimization, threads));
    EXPECT_EQ(threads.GetValue(), 4u);
    // Another type under the same key is not found.
    BE::SerializeableValue<int32_t> wrongType(3);
    EXPECT_FALSE(prefs->GetValue(BE::kPrefsGeneralRenderOptimization, wrongType));
    EXPECT_EQ(wrongType.GetValue(), 3);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(prefs->GetData("Block", bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>(block, block + 4));
    EXPECT_FALSE(prefs->GetData(BE::kPrefsGeneralRenderOptimization, bytes));
}

// The preferences survive a restart, through a file that passes the schema.
TEST_F(Backend, PreferencesPersist)
{
    auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend());
    prefs->SetValue(BE::kPrefsAudioScrubbing, BE::SerializeableValue<bool>(true), true);
    prefs->SetValue("Name", BE::SerializeableValue<zereviz::UTF16String>(u"Ünïcode\r\n"), true);
    ASSERT_EQ(BE::Shutdown(), QDR::kSuccess);
    EXPECT_FALSE(BE::GetBackend());
    EXPECT_EQ(SchemaErrors("Preferences/BackendPrefs.xml"), "");

    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend());
    BE::SerializeableValue<bool> scrub(false);
    EXPECT_TRUE(prefs->GetValue(BE::kPrefsAudioScrubbing, scrub));
    EXPECT_TRUE(scrub.GetValue());
    BE::SerializeableValue<zereviz::UTF16String> name;
    EXPECT_TRUE(prefs->GetValue("Name", name));
    EXPECT_EQ(name.GetValue(), u"Ünïcode\r\n");
}

// The stop writes the preferences file only when it does not already hold
// them: an unchanged run keeps the very file (no new inode); a change, or a
// file removed while running, is saved.
TEST_F(Backend, StopWritesThePreferencesOnlyWhenTheyDiffer)
{
    auto set = [](bool scrub) {
        QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend())
            ->SetValue(BE::kPrefsAudioScrubbing, BE::SerializeableValue<bool>(scrub), true);
    };
    set(true);
    ASSERT_EQ(BE::Shutdown(), QDR::kSuccess);
    const std::filesystem::path file = mHome / "Preferences" / "BackendPrefs.xml";
    auto inode = [&]() -> ino_t {
        struct stat st;
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    struct Case {
        const char* what;
        std::function<void()> during;
        bool rewritten;
        bool scrub;
    };
    const Case cases[] = {
        {"unchanged", [] {}, false, true},
        {"a value set to what it was", [&] { set(true); }, false, true},
        {"a value changed", [&] { set(false); }, true, false},
        {"the file removed while running", [&] { std::filesystem::remove(file); }, true, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(BE::Initialize(), QDR::kSuccess) << c.what;
        c.during();
        const ino_t before = inode(); // 0 once removed
        ASSERT_EQ(BE::Shutdown(), QDR::kSuccess) << c.what;
        ASSERT_TRUE(std::filesystem::exists(file)) << c.what;
        EXPECT_EQ(inode() != before, c.rewritten) << c.what;
        ASSERT_EQ(BE::Initialize(), QDR::kSuccess) << c.what;
        BE::SerializeableValue<bool> scrub(!c.scrub);
        EXPECT_TRUE(
            QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend())->GetValue(BE::kPrefsAudioScrubbing, scrub))
            << c.what;
        EXPECT_EQ(scrub.GetValue(), c.scrub) << c.what;
        ASSERT_EQ(BE::Shutdown(), QDR::kSuccess) << c.what;
    }
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
}

// A damaged preferences file starts the Backend with none, is traced, and
// is moved aside whole, so the next save does not destroy what it held.
TEST_F(Backend, DamagedPreferencesStartEmptyAndAreKept)
{
    ASSERT_EQ(BE::Shutdown(), QDR::kSuccess);
    const std::string damaged = "<PropertyTree formatVersion=\"1\"><Value key=\"x\"";
    WriteText("Preferences/BackendPrefs.xml", damaged);
    std::string trace;
    zereviz::debug::SetTraceSink([&](std::string_view line) { trace += line; });
    const QDR::Result started = BE::Initialize();
    zereviz::debug::SetTraceSink({});
    ASSERT_EQ(started, QDR::kSuccess);
    auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend());
    EXPECT_FALSE(prefs->HasKey("x"));
    EXPECT_NE(trace.find("<BE> <1> "), std::string::npos) << trace;
    EXPECT_NE(trace.find("BackendPrefs.xml is damaged"), std::string::npos) << trace;
    EXPECT_NE(trace.find("BackendPrefs.xml.damaged"), std::string::npos) << trace;
    EXPECT_EQ(ReadText("Preferences/BackendPrefs.xml.damaged"), damaged);

    // The next save writes a sound file and leaves the damaged copy alone.
    prefs->SetValue(BE::kPrefsAudioScrubbing, BE::SerializeableValue<bool>(true), true);
    ASSERT_EQ(BE::Shutdown(), QDR::kSuccess);
    EXPECT_EQ(SchemaErrors("Preferences/BackendPrefs.xml"), "");
    EXPECT_EQ(ReadText("Preferences/BackendPrefs.xml.damaged"), damaged);
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
}

// Start-up is counted; the classes exist only while started.
TEST_F(Backend, CountedStartUp)
{
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    ASSERT_EQ(BE::Shutdown(), QDR::kSuccess);
    EXPECT_TRUE(BE::GetBackend());
    EXPECT_TRUE(QDR::CreateClassInstanceRef<BE::IPropertyMap>(BE::kPropertyMapClassID));
    ASSERT_EQ(BE::Shutdown(), QDR::kSuccess);
    EXPECT_FALSE(BE::GetBackend());
    EXPECT_FALSE(QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID));
    EXPECT_EQ(BE::Shutdown(), QDR::kSuccess); // one too many does nothing
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
}

// Free-standing maps made by class ID are separate from each other and from
// the preferences.
TEST_F(Backend, FreeStandingMaps)
{
    auto a = QDR::CreateClassInstanceRef<BE::IPropertyMap>(BE::kPropertyMapClassID);
    auto b = QDR::CreateClassInstanceRef<BE::IPropertyMap>(BE::kPropertyMapClassID);
    ASSERT_TRUE(a && b);
    a->SetValue("MZ.ActionID", BE::SerializeableValue<zereviz::UTF16String>(u"act"), true);
    BE::SerializeableValue<zereviz::UTF16String> v(u"none");
    EXPECT_FALSE(b->GetValue("MZ.ActionID", v));
    EXPECT_EQ(v.GetValue(), u"none");
    EXPECT_TRUE(a->GetValue("MZ.ActionID", v));
    EXPECT_EQ(v.GetValue(), u"act");
    a->RemoveKey("MZ.ActionID");
    EXPECT_FALSE(a->HasKey("MZ.ActionID"));
    auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend());
    EXPECT_FALSE(prefs->HasKey("MZ.ActionID"));
    QDR::CriticalSectionLock lock(BE::GetBackendLock());
}
