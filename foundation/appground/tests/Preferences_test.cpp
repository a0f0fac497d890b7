#include <fstream>
#include <functional>
#include <iterator>
#include <variant>

#include <thread>

#include <sys/stat.h>

#include "TestHome.h"
#include "appground/Preferences.h"
#include "qelcore/PropList.h"
#include "qelcore/SafeSave.h"

namespace agtest {
namespace {

using QVT::foundation::CPreferences;
using zereviz::UTF16String;
using zereviz::proplist::PropList;
using zereviz::proplist::ValueKind;
namespace prefs = QVT::foundation::prefs;

class PreferencesTest : public HomeTest {
protected:
    PropList LoadSaved() const
    {
        PropList list;
        zereviz::proplist::utils::LoadPropList(U16(PrefsFile()), list);
        return list;
    }
    void SaveFile(const PropList& list) const
    {
        std::filesystem::create_directories(PrefsDir());
        zereviz::proplist::utils::SavePropList(U16(PrefsFile()), list);
    }
};

using Value = std::variant<bool, double, long, UTF16String>;
struct DefaultRow {
    const char* key;
    ValueKind kind;
    Value value;
};

const DefaultRow kDefaults[] = {
    {"WarnOnRemove", ValueKind::Bool, true},
    {"IncrementOutputFilePath", ValueKind::Bool, true},
    {"RemoveOnExit", ValueKind::Bool, true},
    {"UseOutputFilePath", ValueKind::Bool, false},
    {"CacheSideBySideKey", ValueKind::Bool, false},
    {"StartWhenIdle", ValueKind::Bool, true},
    {"IdleTime", ValueKind::Double, 2.0},
    {"IncludeSourceXMP", ValueKind::Bool, true},
    {"MaxRenderQuality", ValueKind::Bool, false},
    {"UsePreviewFile", ValueKind::Bool, false},
    {"EnableLinktoSkyloom", ValueKind::Bool, false},
    {"DontShowSkyloomProjCol", ValueKind::Bool, true},
    {"TopLevelThinningTemplateFilePath", ValueKind::String, UTF16String()},
    {"PantryThinningTemplateFilePath", ValueKind::String, UTF16String()},
    {"XMPExportOptions", ValueKind::Long, 10L},
};

// The first run writes the file at once with the fifteen defaults, each of
// its own kind.
TEST_F(PreferencesTest, FirstRunWritesTheFifteenDefaults)
{
    CPreferences& p = CPreferences::GetInstance();
    ASSERT_TRUE(std::filesystem::exists(PrefsFile()));
    const PropList saved = LoadSaved();
    const PropList* section = saved.FindSubList(prefs::kAppSection);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->Count(), std::size(kDefaults));
    for (const DefaultRow& row : kDefaults) {
        SCOPED_TRACE(row.key);
        ValueKind kind;
        ASSERT_TRUE(section->GetKind(row.key, kind));
        EXPECT_EQ(kind, row.kind);
        std::visit(
            [&](const auto& expected) {
                std::decay_t<decltype(expected)> value{};
                EXPECT_TRUE(section->GetValue(row.key, value));
                EXPECT_EQ(value, expected);
            },
            row.value);
    }
    uint32_t options = 0;
    EXPECT_TRUE(p.GetULongValue(prefs::kXMPExportOptions, options));
    EXPECT_EQ(options, 10u);
    // Stored as the "Long" kind (the rows above), read by the int getter too.
    int32_t asInt = -1;
    EXPECT_TRUE(p.GetIntValue(prefs::kXMPExportOptions, asInt));
    EXPECT_EQ(asInt, 10);
}

// Stored values survive loading; only missing defaults are added, and an
// "IdleTime" missing beside a stored "StartWhenIdle" stays missing.
TEST_F(PreferencesTest, StoredValuesWinOverDefaults)
{
    PropList list;
    PropList* section = list.CreateSubList(prefs::kAppSection);
    section->SetValue(prefs::kStartWhenIdle, false);
    section->SetValue(prefs::kWarnOnRemove, false);
    SaveFile(list);

    CPreferences& p = CPreferences::GetInstance();
    bool startWhenIdle = true, warn = true, removeOnExit = false;
    double idle = -1;
    EXPECT_TRUE(p.GetBoolValue(prefs::kStartWhenIdle, startWhenIdle));
    EXPECT_FALSE(startWhenIdle);
    EXPECT_TRUE(p.GetBoolValue(prefs::kWarnOnRemove, warn));
    EXPECT_FALSE(warn);
    EXPECT_FALSE(p.GetDoubleValue(prefs::kIdleTime, idle));
    EXPECT_EQ(idle, -1);
    EXPECT_TRUE(p.GetBoolValue(prefs::kRemoveOnExit, removeOnExit));
    EXPECT_TRUE(removeOnExit);
}

// Error-log text, UTF-16 little-endian, as UTF-8 for the checks.
std::string ErrorLogText(const std::filesystem::path& folder)
{
    std::ifstream in(folder / "QVTEncodingErrorLog.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return zereviz::utility::UTF16to8(text);
}

// A damaged file is kept aside whole under another name and named in the
// error log; the defaults fill memory and the next save writes a readable
// file in its place. A second damaged file does not replace the first copy.
TEST_F(PreferencesTest, MalformedFileIsKeptAsideAndReplacedOnSave)
{
    const std::string damaged[] = {"<PropList version=\"1\"><Section key=\"QVT\"><Bool key=", ""};
    const char* kept[] = {"QVTPrefs.xml.damaged", "QVTPrefs.xml.damaged.2"};
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        WriteBytes(PrefsFile(), damaged[n]);
        bool warn = false;
        EXPECT_TRUE(CPreferences::GetInstance().GetBoolValue(prefs::kWarnOnRemove, warn));
        EXPECT_TRUE(warn);
        CPreferences::DestroyInstance();
        const PropList saved = LoadSaved();
        ASSERT_NE(saved.FindSubList(prefs::kAppSection), nullptr);
        EXPECT_TRUE(saved.FindSubList(prefs::kAppSection)->Contains(prefs::kXMPExportOptions));
        ASSERT_TRUE(std::filesystem::exists(PrefsDir() / kept[n]));
        EXPECT_EQ(ReadBytes(PrefsDir() / kept[n]), damaged[n]);
        const std::string log = ErrorLogText(PrefsDir());
        EXPECT_NE(log.find("The file " + PrefsFile().string() + " could not be restored ("), std::string::npos) << log;
        EXPECT_NE(log.find("it was kept as " + (PrefsDir() / kept[n]).string()), std::string::npos) << log;
    }
    EXPECT_EQ(ReadBytes(PrefsDir() / kept[0]), damaged[0]);
}

// Window rectangles: defaults without a section, per-key defaults inside
// one, and writes that reach the file only when the object goes.
TEST_F(PreferencesTest, WindowPositions)
{
    CPreferences& p = CPreferences::GetInstance();
    int l = 0, t = 0, r = 0, b = 0;
    EXPECT_FALSE(p.GetWindowPos(l, t, r, b));
    EXPECT_EQ((std::array{l, t, r, b}), (std::array{100, 100, 909, 735}));
    EXPECT_FALSE(p.GetSettingsWindowPos(l, t, r, b));
    EXPECT_EQ((std::array{l, t, r, b}), (std::array{0, 0, 1151, 686}));

    EXPECT_TRUE(p.SetSettingsWindowPos(10, 20, 30, 40));
    EXPECT_TRUE(p.GetSettingsWindowPos(l, t, r, b));
    EXPECT_EQ((std::array{l, t, r, b}), (std::array{10, 20, 30, 40}));
    EXPECT_EQ(LoadSaved().FindSubList(prefs::kAppSection)->FindSubList(prefs::kSettingsWindowPosSection), nullptr);
    CPreferences::DestroyInstance();
    EXPECT_NE(LoadSaved().FindSubList(prefs::kAppSection)->FindSubList(prefs::kSettingsWindowPosSection), nullptr);

    PropList list = LoadSaved();
    list.FindSubList(prefs::kAppSection)->CreateSubList(prefs::kWindowPosSection)->SetValue(prefs::kLeft, int32_t(5));
    SaveFile(list);
    EXPECT_TRUE(CPreferences::GetInstance().GetWindowPos(l, t, r, b));
    EXPECT_EQ((std::array{l, t, r, b}), (std::array{5, 100, 909, 735}));
}

// Each typed accessor reads back what its setter wrote, and a missing key
// leaves the caller's default.
// The engine's threads read preferences while the window writes new ones:
// writes that grow the lists beside reads see each value whole (the
// ThreadSanitizer build reports any unguarded access).
TEST_F(PreferencesTest, ReadsBesideWritesOnAnotherThread)
{
    CPreferences& p = CPreferences::GetInstance();
    ASSERT_TRUE(p.SetIntValue("Steady", 7));
    std::thread writer([&p] {
        for (int i = 0; i < 200; ++i) {
            p.SetChildFloatValue("ColumnWidths", ("Column" + std::to_string(i)).c_str(), float(i));
            p.SetIntValue(("Key" + std::to_string(i)).c_str(), i);
        }
    });
    int misses = 0;
    for (int i = 0; i < 200; ++i) {
        int32_t steady = 0;
        float width = 0;
        if (!p.GetIntValue("Steady", steady) || steady != 7)
            ++misses;
        p.GetChildFloatValue("ColumnWidths", "Column0", width);
    }
    writer.join();
    EXPECT_EQ(misses, 0);
    float last = 0;
    EXPECT_TRUE(p.GetChildFloatValue("ColumnWidths", "Column199", last));
    EXPECT_EQ(last, 199.0f);
}

TEST_F(PreferencesTest, TypedAccessorsRoundTrip)
{
    CPreferences& p = CPreferences::GetInstance();
    EXPECT_TRUE(p.SetUShortValue("PresetLanguage", 0x0409));
    EXPECT_TRUE(p.SetULongValue(prefs::kTimeBaseKey, 0xFFFFFFF0u));
    EXPECT_TRUE(p.SetIntValue(prefs::kSelectedTabID, -1));
    EXPECT_TRUE(p.SetDoubleValue(prefs::kBrightnessLevel, 0.25));
    EXPECT_TRUE(p.SetStringValue(prefs::kDefaultPresetFolder, u"/presets/é"));
    CPreferences::DestroyInstance();

    CPreferences& q = CPreferences::GetInstance();
    uint16_t language = 0;
    uint32_t timeBase = 0;
    int32_t tab = 0;
    double brightness = 0;
    UTF16String folder;
    EXPECT_TRUE(q.GetUShortValue("PresetLanguage", language));
    EXPECT_EQ(language, 0x0409);
    EXPECT_TRUE(q.GetULongValue(prefs::kTimeBaseKey, timeBase));
    EXPECT_EQ(timeBase, 0xFFFFFFF0u);
    EXPECT_TRUE(q.GetIntValue(prefs::kSelectedTabID, tab));
    EXPECT_EQ(tab, -1);
    EXPECT_TRUE(q.GetDoubleValue(prefs::kBrightnessLevel, brightness));
    EXPECT_EQ(brightness, 0.25);
    EXPECT_TRUE(q.GetStringValue(prefs::kDefaultPresetFolder, folder));
    EXPECT_EQ(folder, u"/presets/é");

    uint16_t missing = 42;
    EXPECT_FALSE(q.GetUShortValue(prefs::kDelayStartTime, missing));
    EXPECT_EQ(missing, 42);
    bool wrongKind = true;
    EXPECT_FALSE(q.GetBoolValue(prefs::kTimeBaseKey, wrongKind));
}

// Floats live in the double kind, in "QVT" or in a named child node that
// the setter makes; reads answer true only for a value of that kind and
// never make a node.
TEST_F(PreferencesTest, FloatsAndChildNodesRoundTrip)
{
    CPreferences& p = CPreferences::GetInstance();
    float untouched = 7.5f;
    EXPECT_FALSE(p.GetChildFloatValue("ColumnWidths", "SourceColWidth", untouched));
    EXPECT_EQ(untouched, 7.5f);
    EXPECT_EQ(p.GetPropList().FindSubList(prefs::kAppSection)->FindSubList("ColumnWidths"), nullptr);

    ASSERT_TRUE(p.SetFloatValue("DefaultCuePointSplitPercentage", 0.375f));
    ASSERT_TRUE(p.SetChildFloatValue("ColumnWidths", "SourceColWidth", 141.5f));
    ASSERT_TRUE(p.SetChildValue("ColumnWidths", "Count", int32_t(3)));
    ASSERT_TRUE(p.SetIntValue("WholeNumber", 12));
    CPreferences::DestroyInstance();

    CPreferences& q = CPreferences::GetInstance();
    const PropList* node = q.GetPropList().FindSubList(prefs::kAppSection)->FindSubList("ColumnWidths");
    ASSERT_NE(node, nullptr);
    ValueKind kind{};
    ASSERT_TRUE(node->GetKind("SourceColWidth", kind));
    EXPECT_EQ(kind, ValueKind::Double);

    struct Row {
        const char* child; // null: the "QVT" section itself
        const char* key;
        bool found;
        float value;
    };
    const Row rows[] = {
        {nullptr, "DefaultCuePointSplitPercentage", true, 0.375f},
        {"ColumnWidths", "SourceColWidth", true, 141.5f},
        {"ColumnWidths", "Count", false, -1.0f}, // an integer is no float
        {nullptr, "WholeNumber", false, -1.0f},
        {"ColumnWidths", "FormatColWidth", false, -1.0f},
        {"Missing", "SourceColWidth", false, -1.0f},
    };
    for (const Row& row : rows) {
        float value = -1.0f;
        const bool found =
            row.child ? q.GetChildFloatValue(row.child, row.key, value) : q.GetFloatValue(row.key, value);
        EXPECT_EQ(found, row.found) << row.key;
        EXPECT_EQ(value, row.value) << row.key;
    }
    int32_t count = 0;
    EXPECT_TRUE(q.GetChildValue("ColumnWidths", "Count", count));
    EXPECT_EQ(count, 3);
    // A key holding a value of another kind cannot become a node.
    EXPECT_FALSE(q.SetChildFloatValue("WholeNumber", "x", 1.0f));
}

// Either integer getter reads both integer kinds when the number fits the
// type asked for; the setters keep their own kind on disk.
TEST_F(PreferencesTest, IntegerGettersReadEitherIntegerKind)
{
    CPreferences& p = CPreferences::GetInstance();
    ASSERT_TRUE(p.SetULongValue(prefs::kTimeBaseKey, 101));
    ASSERT_TRUE(p.SetULongValue("Huge", 4294967295u));
    ASSERT_TRUE(p.SetIntValue("Negative", -5));
    ASSERT_TRUE(p.SetIntValue("Small", 7));
    ASSERT_TRUE(p.SetDoubleValue("Real", 101.0));
    CPreferences::DestroyInstance();

    CPreferences& q = CPreferences::GetInstance();
    const PropList* section = q.GetPropList().FindSubList(prefs::kAppSection);
    ASSERT_NE(section, nullptr);
    ValueKind kind{};
    ASSERT_TRUE(section->GetKind(prefs::kTimeBaseKey, kind));
    EXPECT_EQ(kind, ValueKind::Long);
    ASSERT_TRUE(section->GetKind("Small", kind));
    EXPECT_EQ(kind, ValueKind::Int);

    struct Row {
        const char* key;
        bool asInt;
        int32_t intValue;
        bool asULong;
        uint32_t ulongValue;
    };
    const Row rows[] = {
        {prefs::kTimeBaseKey, true, 101, true, 101},
        {"Huge", false, 0, true, 4294967295u},
        {"Negative", true, -5, false, 0},
        {"Small", true, 7, true, 7},
        {"Real", false, 0, false, 0},
    };
    for (const Row& row : rows) {
        int32_t i = 0;
        uint32_t u = 0;
        EXPECT_EQ(q.GetIntValue(row.key, i), row.asInt) << row.key;
        EXPECT_EQ(i, row.intValue) << row.key;
        EXPECT_EQ(q.GetULongValue(row.key, u), row.asULong) << row.key;
        EXPECT_EQ(u, row.ulongValue) << row.key;
    }
}

// A failed save keeps the former file whole.
TEST_F(PreferencesTest, FailedSaveKeepsTheOldFile)
{
    CPreferences::GetInstance().SetIntValue("Marker", 1);
    CPreferences::DestroyInstance();
    const std::string before = ReadBytes(PrefsFile());
    CPreferences::GetInstance().SetIntValue("Marker", 2);
    {
        zereviz::filesupport::testing::ScopedSafeSaveFailure failure(
            zereviz::filesupport::testing::SafeSaveStep::Rename);
        CPreferences::DestroyInstance();
    }
    EXPECT_EQ(ReadBytes(PrefsFile()), before);
}

// The file is written again at the stop only when it does not already hold
// the list: an unchanged run leaves the very file in place (no new inode),
// a change or a file removed while running is saved.
TEST_F(PreferencesTest, StopWritesTheFileOnlyWhenItDiffers)
{
    CPreferences::GetInstance().SetIntValue("Marker", 1);
    CPreferences::DestroyInstance();
    auto inode = [&]() -> ino_t {
        struct stat st;
        return ::stat(PrefsFile().c_str(), &st) == 0 ? st.st_ino : 0;
    };
    struct Case {
        const char* what;
        std::function<void()> during;
        bool rewritten;
        int32_t marker;
    };
    const Case cases[] = {
        {"unchanged", [] { (void)CPreferences::GetInstance(); }, false, 1},
        {"a value set to what it was", [] { CPreferences::GetInstance().SetIntValue("Marker", 1); }, false, 1},
        {"a value changed", [] { CPreferences::GetInstance().SetIntValue("Marker", 2); }, true, 2},
        {"the file removed while running",
         [this] {
             (void)CPreferences::GetInstance();
             std::filesystem::remove(PrefsFile());
         },
         true, 2},
    };
    for (const Case& c : cases) {
        c.during();
        const auto before = inode(); // 0 once removed
        CPreferences::DestroyInstance();
        ASSERT_TRUE(std::filesystem::exists(PrefsFile())) << c.what;
        EXPECT_EQ(inode() != before, c.rewritten) << c.what;
        int32_t marker = 0;
        EXPECT_TRUE(LoadSaved().FindSubList(prefs::kAppSection) != nullptr) << c.what;
        EXPECT_TRUE(CPreferences::GetInstance().GetIntValue("Marker", marker)) << c.what;
        EXPECT_EQ(marker, c.marker) << c.what;
        CPreferences::DestroyInstance();
    }
}

// Clearing empties the list and deletes the application's own folder; the
// next start fills the defaults in again.
TEST_F(PreferencesTest, ClearPreferencesDeletesOwnFolder)
{
    CPreferences& p = CPreferences::GetInstance();
    Touch(PrefsDir() / "other.txt");
    EXPECT_EQ(p.ClearPreferences(), 0);
    EXPECT_FALSE(std::filesystem::exists(PrefsDir()));
    bool warn = false;
    EXPECT_FALSE(p.GetBoolValue(prefs::kWarnOnRemove, warn));
    int l, t, r, b;
    EXPECT_FALSE(p.GetWindowPos(l, t, r, b));
    CPreferences::DestroyInstance();
    EXPECT_TRUE(LoadSaved().IsEmpty()) << "saved empty";
    EXPECT_TRUE(CPreferences::GetInstance().GetBoolValue(prefs::kWarnOnRemove, warn));
}

// A preferences folder shared with other data (here the home folder that
// also holds the key store) is never deleted: only the file goes.
TEST_F(PreferencesTest, ClearPreferencesLeavesASharedFolder)
{
    ::setenv("QVT_PREFS_DIR", mHome.c_str(), 1);
    CPreferences& p = CPreferences::GetInstance();
    Touch(mHome / "Registry" / "user.keys");
    ASSERT_TRUE(std::filesystem::exists(mHome / "QVTPrefs.xml"));
    EXPECT_EQ(p.ClearPreferences(), 0);
    EXPECT_TRUE(std::filesystem::exists(mHome / "Registry" / "user.keys"));
    EXPECT_FALSE(std::filesystem::exists(mHome / "QVTPrefs.xml"));
    CPreferences::DestroyInstance();
    ::unsetenv("QVT_PREFS_DIR");
}

} // namespace
} // namespace agtest
