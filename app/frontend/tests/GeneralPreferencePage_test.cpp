// The General preferences page: what it shows from the preferences, what
// its accept and cancel write, the usage pairs and the change notice.
#include "PreferenceTestSupport.h"

#include <cmath>
#include <fstream>

#include "PreferenceMessages.h"
#include "PreferencePages.h"
#include "QDR/Station.h"
#include "qelui/ui/Theme.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using qelui::controls::UI_Checkbox;
using qelui::controls::UI_Popup;
using qelui::controls::UI_StaticText;
using zereviz::UTF16String;

class NoticeCounter : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& m) override
    {
        if (FE::ApplicationPreferenceChanged::Matches(m))
            ++notices;
    }
    int notices = 0;
};

class GeneralPageTest : public PreferencePageTest {
protected:
    void TearDown() override
    {
        mPage = {};
        qelui::ui::Theme::Get().SetBrightness(qelui::ui::GetDefaultBrightness());
        PreferencePageTest::TearDown();
    }
    FE::GeneralPreferencePage& Make()
    {
        mPage = qelui::ui::NodeRef<FE::GeneralPreferencePage>(new FE::GeneralPreferencePage(1, Parent()));
        mRoot = mPage->GetRoot();
        return *mPage;
    }
    template <class T>
    T& Get(const char* id)
    {
        return UIDriver::FindAs<T>(*mRoot, id);
    }
    bool Ticked(const char* id) { return Get<UI_Checkbox>(id).IsChecked(); }
    bool Enabled(const char* id) { return Get<qelui::ui::UI_Node>(id).IsDisabled() == false; }

    qelui::ui::NodeRef<FE::GeneralPreferencePage> mPage;
    qelui::ui::UI_NodeRef mRoot;
};

// With nothing stored: the defaults, the idle field disabled at its
// archived 2, the folder controls disabled, the drop-frame display and the
// toolkit's brightness; the idle row fitted to its text.
TEST_F(GeneralPageTest, OpensWithTheDefaults)
{
    Make();
    EXPECT_EQ(mPage->GetTitle(), u"General");
    const struct {
        const char* id;
        bool ticked;
    } boxes[] = {{"UI_CheckboxWarn", true},           {"UI_CheckboxIncrement", true},
                 {"UI_CheckboxRemoveFiles", true},    {"UI_CheckboxDisplayPreview", true},
                 {"UI_CheckboxStartWhenIdle", false}, {"UI_CheckboxOutputFileLabel", false}};
    for (const auto& b : boxes)
        EXPECT_EQ(Ticked(b.id), b.ticked) << b.id;
    auto& idle = Get<qelui::controls::UI_HotTextNumber>("UI_HotTextIdleTime");
    EXPECT_EQ(idle.GetValue(), 2);
    EXPECT_EQ(idle.GetMaxValue(), 120);
    EXPECT_EQ(idle.GetDecimalPlaces(), 1);
    EXPECT_EQ(idle.GetPostLabelText(), u"Minutes");
    EXPECT_TRUE(idle.IsDisabled());
    EXPECT_FALSE(Enabled("UI_TextButtonBrowseOuput"));
    EXPECT_FALSE(Enabled("UI_StaticTextOutputFilePath"));
    auto& format = Get<UI_Popup>("UI_PopupDisplayFormat");
    EXPECT_EQ(format.GetSelectedText(), u"30 fps Drop-Frame Timecode");
    EXPECT_EQ(format.Size(), 5u);
    EXPECT_EQ(format.GetItems().front().text, u"24 fps Timecode");
    auto& slider = Get<qelui::controls::UI_Slider>("UI_SliderUIBrightness");
    EXPECT_FLOAT_EQ(float(slider.GetValue()), qelui::ui::GetDefaultBrightness());
    EXPECT_EQ(slider.GetExtent(), (std::pair<double, double>{0.0, 1.0}));

    auto& start = Get<UI_Checkbox>("UI_CheckboxStartWhenIdle");
    const qelui::ui::Rect box = start.UI_GetLocalRectF(true);
    EXPECT_EQ(box.width, std::ceil(start.UI_GetRecommendedSize().width));
    EXPECT_EQ(idle.UI_GetLocalRectF(true).left, box.left + box.width + 7);
}

// Accept stores the switches and folder; "IdleTime" only while its box is
// ticked; pairs only for changed switches, in their fixed order; the notice
// goes out also when nothing changed.
TEST_F(GeneralPageTest, AcceptStoresRecordsAndNotifies)
{
    Prefs().SetBoolValue("StartWhenIdle", true);
    Prefs().SetDoubleValue("IdleTime", 7.5);
    Make();
    EXPECT_EQ(Get<qelui::controls::UI_HotTextNumber>("UI_HotTextIdleTime").GetValue(), 7.5);
    NoticeCounter counter;
    mPage->AddListener(&counter);

    mPage->Accept();
    EXPECT_TRUE(UsageRecorder::Pairs().empty());
    EXPECT_EQ(counter.notices, 1);

    UIDriver::SetCheck(*mRoot, "UI_CheckboxStartWhenIdle", false);
    EXPECT_FALSE(Enabled("UI_HotTextIdleTime"));
    UIDriver::SetCheck(*mRoot, "UI_CheckboxDisplayPreview", false);
    UIDriver::SetCheck(*mRoot, "UI_CheckboxWarn", false);
    UIDriver::DragHotText(Get<qelui::controls::UI_HotTextNumber>("UI_HotTextIdleTime"), 3);
    mPage->Accept();
    EXPECT_FALSE(Stored("StartWhenIdle", true));
    EXPECT_EQ(Stored("IdleTime", 0.0), 7.5) << "kept while the box is clear";
    EXPECT_FALSE(Stored("WarnOnRemove", true));
    EXPECT_EQ(UsageRecorder::Pairs(), (FE::UsagePairs{{"WarnOnStop", "Turned Off"},
                                                      {"StartOnIdle", "Turned Off"},
                                                      {"PreviewWhileEncoding", "Turned Off"}}));
    EXPECT_EQ(counter.notices, 2);

    mPage->RemoveListener(&counter);
    mPage->Accept();
    EXPECT_EQ(counter.notices, 2);
}

// The slider moves the theme at once; Cancel puts the brightness at open
// back; Default and OK stores the default.
TEST_F(GeneralPageTest, BrightnessFollowsTheSlider)
{
    Prefs().SetDoubleValue("BrightnessLevel", 0.8);
    Make();
    UIDriver::DragSlider(*mRoot, "UI_SliderUIBrightness", {0.5, 0.3});
    EXPECT_FLOAT_EQ(qelui::ui::Theme::Get().GetBrightness(), 0.3f);
    mPage->Cancel();
    EXPECT_FLOAT_EQ(qelui::ui::Theme::Get().GetBrightness(), 0.8f);

    UIDriver::Click(*mRoot, "UI_TextButtonDefaultBrightness");
    EXPECT_FLOAT_EQ(qelui::ui::Theme::Get().GetBrightness(), qelui::ui::GetDefaultBrightness());
    mPage->Accept();
    EXPECT_FLOAT_EQ(float(Stored("BrightnessLevel", 0.0)), qelui::ui::GetDefaultBrightness());
}

// An unknown stored code selects the first item and is not rewritten; a
// choice is stored at once and stays after Cancel.
TEST_F(GeneralPageTest, DisplayFormatStoresAtOnce)
{
    Prefs().SetULongValue("TimeBaseKey", 103);
    Make();
    EXPECT_EQ(Get<UI_Popup>("UI_PopupDisplayFormat").GetSelectedIndex(), 0);
    uint32_t stored = 0;
    EXPECT_TRUE(Prefs().GetULongValue("TimeBaseKey", stored));
    EXPECT_EQ(stored, 103u);
    UIDriver::SelectItem(*mRoot, "UI_PopupDisplayFormat", 4);
    mPage->Cancel();
    EXPECT_TRUE(Prefs().GetULongValue("TimeBaseKey", stored));
    EXPECT_EQ(stored, 201u);
}

// The chosen folder shows truncated and is stored whole; a cancelled
// chooser changes nothing.
TEST_F(GeneralPageTest, OutputFolderChooser)
{
    Make();
    UIDriver::SetCheck(*mRoot, "UI_CheckboxOutputFileLabel", true);
    EXPECT_TRUE(Enabled("UI_TextButtonBrowseOuput"));
    EXPECT_TRUE(Enabled("UI_StaticTextOutputFilePath"));
    const std::string longFolder = mDir.File(std::string(120, 'f'));
    std::filesystem::create_directories(longFolder);
    UIDriver::QueueFileDialogAnswer(1, {U16(longFolder)});
    UIDriver::Click(*mRoot, "UI_TextButtonBrowseOuput");
    const LogEntry chooser = UIDriver::GetLog().back();
    EXPECT_EQ(chooser.kind, LogEntry::Kind::FileDialog);
    EXPECT_EQ(chooser.flags, 4u);
    EXPECT_EQ(chooser.title, u"Choose a Folder");
    auto& text = Get<UI_StaticText>("UI_StaticTextOutputFilePath");
    const UTF16String shown = zereviz::filesupport::Dir(U16(longFolder)).FullPath();
    EXPECT_EQ(text.GetValue(), shown);
    EXPECT_EQ(text.GetTruncation(), 3);

    UIDriver::QueueFileDialogAnswer(0);
    UIDriver::Click(*mRoot, "UI_TextButtonBrowseOuput");
    EXPECT_EQ(text.GetValue(), shown);
    mPage->Accept();
    EXPECT_EQ(Stored("OutputFilePath", UTF16String()), shown);
    EXPECT_TRUE(Stored("UseOutputFilePath", false));
    EXPECT_EQ(UsageRecorder::Pairs(), (FE::UsagePairs{{"PlaceOutputFilesIn", "Turned On"}}));
}

// After an OK every key of the page is in "QVTPrefs.xml" with its kind, as
// a fresh preferences object reads it.
TEST_F(GeneralPageTest, SavedFileHoldsEveryKeyWithItsKind)
{
    Make();
    UIDriver::SetCheck(*mRoot, "UI_CheckboxStartWhenIdle", true);
    // English: the third item (after Default and the line), the list's 2.
    UIDriver::SelectItem(*mRoot, "UI_PopupLanguage", 2);
    UIDriver::SelectItem(*mRoot, "UI_PopupDisplayFormat", 1);
    mPage->Accept();
    mPage = {};
    mRoot = {};
    QVT::foundation::CPreferences::DestroyInstance();
    const std::filesystem::path file = PrefsFile();
    ASSERT_FALSE(file.empty());
    if (!std::string(QVT_XMLLINT).empty()) {
        EXPECT_EQ(std::system((std::string(QVT_XMLLINT) + " --noout '" + file.string() + "'").c_str()), 0);
    }

    for (const char* key : {"WarnOnRemove", "IncrementOutputFilePath", "RemoveOnExit", "UseOutputFilePath",
                            "StartWhenIdle", "DisplayPreview"}) {
        bool value = false;
        EXPECT_TRUE(Prefs().GetValue(key, value)) << key;
    }
    double idle = 0, brightness = 0;
    EXPECT_TRUE(Prefs().GetValue("IdleTime", idle));
    EXPECT_EQ(idle, 2);
    EXPECT_TRUE(Prefs().GetValue("BrightnessLevel", brightness));
    UTF16String folder = u"x";
    EXPECT_TRUE(Prefs().GetValue("OutputFilePath", folder));
    EXPECT_EQ(folder, u"");
    long timeBase = 0;
    EXPECT_TRUE(Prefs().GetValue("TimeBaseKey", timeBase)) << "unsigned 32-bit keys are the long kind";
    EXPECT_EQ(timeBase, 101);
    int32_t language = 0;
    EXPECT_TRUE(Prefs().GetValue("LanguagePrefKey", language)) << "the 32-bit integer kind";
    EXPECT_EQ(language, 2);
}

} // namespace
} // namespace qstest
