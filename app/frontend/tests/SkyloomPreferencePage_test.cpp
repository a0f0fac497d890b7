// The metadata-upload page: what it shows, the enable switch forcing the
// hidden column off, accept and cancel, the counters, and the password that
// never leaves its entry.
#include "PreferenceTestSupport.h"

#include <fstream>
#include <sstream>

#include "PreferenceMessages.h"
#include "PreferencePages.h"
#include "qelcore/Debug.h"
#include "qelui/ui/TextMetrics.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using qelui::controls::UI_Checkbox;
using zereviz::UTF16String;

// The manager offers the page: the service is on, the link off.
class SkyloomPageTest : public PreferencePageTest {
protected:
    void SetUp() override
    {
        PreferencePageTest::SetUp();
        mService = std::make_unique<ServiceOn>(false);
    }
    void TearDown() override
    {
        mPage = {};
        mRoot = {};
        mService.reset();
        PreferencePageTest::TearDown();
    }
    std::unique_ptr<ServiceOn> mService;
    FE::SkyloomPreferencePage& Make()
    {
        mPage = qelui::ui::NodeRef<FE::SkyloomPreferencePage>(new FE::SkyloomPreferencePage(4, Parent()));
        mRoot = mPage->GetRoot();
        return *mPage;
    }
    template <class T>
    T& Get(const char* id)
    {
        return UIDriver::FindAs<T>(*mRoot, id);
    }
    qelui::ui::NodeRef<FE::SkyloomPreferencePage> mPage;
    qelui::ui::UI_NodeRef mRoot;
};

// The page opens behind its loading text with the project pop-up at "---"
// and the outline boxes cut behind their titles.
TEST_F(SkyloomPageTest, OpensBehindTheLoadingText)
{
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Enable Metadata Upload ", 100.4f).SetWidth(u"Metadata Upload Account", 130.2f);
    const int32_t generation = FE::SkyloomPreferencePage::GetPageGeneration();
    const int32_t live = FE::SkyloomPreferencePage::GetLivePageCount();
    Make();
    EXPECT_EQ(mPage->GetTitle(), u"Metadata Upload");
    EXPECT_EQ(FE::SkyloomPreferencePage::GetPageGeneration(), generation + 1);
    EXPECT_EQ(FE::SkyloomPreferencePage::GetLivePageCount(), live + 1);
    EXPECT_FALSE(Get<qelui::ui::UI_Node>("UI_SubViewContainer").UI_IsVisible());
    EXPECT_TRUE(Get<qelui::ui::UI_Node>("UI_StaticTextLoading").UI_IsVisible());
    auto& projects = Get<qelui::controls::UI_Popup>("UI_PopupCurrentProject");
    EXPECT_EQ(projects.GetSelectedText(), u"---");
    EXPECT_EQ(Get<qelui::controls::UI_TextEdit>("UI_TextEditPassword").GetOptions(), qelui::controls::kEditMasked);
    const auto clip = Get<qelui::controls::UI_OutlineBox>("UI_OutlineBoxEnableSkyloom").GetLocalClipRect();
    ASSERT_TRUE(clip);
    EXPECT_EQ(*clip, (qelui::ui::Rect{15, 0, 101 + 15, 15}));
    EXPECT_EQ(*Get<qelui::controls::UI_OutlineBox>("UI_OutlineBoxAccount").GetLocalClipRect(),
              (qelui::ui::Rect{15, 0, 131, 15}));
    mPage = {};
    mRoot = {};
    EXPECT_EQ(FE::SkyloomPreferencePage::GetLivePageCount(), live);
}

// Upload enabled: the hide-column box opens disabled with its stored value;
// unchecking upload enables it; checking upload again clears it and stores
// the column shown at once.
TEST_F(SkyloomPageTest, EnableSwitchGovernsTheHiddenColumn)
{
    Prefs().SetBoolValue("EnableLinktoSkyloom", true);
    Prefs().SetBoolValue("DontShowSkyloomProjCol", true);
    Make();
    auto& hide = Get<UI_Checkbox>("UI_CheckboxDontShowSkyloom");
    EXPECT_TRUE(Get<UI_Checkbox>("UI_CheckboxEnableLinktoSkyloom").IsChecked());
    EXPECT_TRUE(hide.IsDisabled());
    EXPECT_TRUE(hide.IsChecked());
    UIDriver::SetCheck(*mRoot, "UI_CheckboxEnableLinktoSkyloom", false);
    EXPECT_FALSE(hide.IsDisabled());
    EXPECT_FALSE(TranscodeCore::GetSkyloomManager()->IsLinkEnabled());
    EXPECT_TRUE(hide.IsChecked());

    UIDriver::SetCheck(*mRoot, "UI_CheckboxEnableLinktoSkyloom", true);
    EXPECT_TRUE(hide.IsDisabled());
    EXPECT_FALSE(hide.IsChecked());
    EXPECT_FALSE(Stored("DontShowSkyloomProjCol", true)) << "stored before any OK";
    EXPECT_TRUE(TranscodeCore::GetSkyloomManager()->IsLinkEnabled());
}

// Accept stores the switches and the manager's current project (empty
// here, replacing a stored one) and sends the notice on the page's station.
TEST_F(SkyloomPageTest, AcceptStoresTheManagersProject)
{
    Prefs().SetStringValue("CurrentSkyloomProject", u"project-7");
    Make();
    int notices = 0;
    struct Counter : QDR::Listener {
        int* count;
        void HandleMessage(const QDR::Message& m) override
        {
            if (FE::ApplicationPreferenceChanged::Matches(m))
                ++*count;
        }
    } counter;
    counter.count = &notices;
    QDR::StationUtils::AddListener(mPage->GetStation(), &counter);
    mPage->Cancel();
    EXPECT_EQ(Stored("CurrentSkyloomProject", UTF16String(u"?")), u"project-7");
    mPage->Accept();
    QDR::StationUtils::RemoveListener(mPage->GetStation(), &counter);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(Stored("CurrentSkyloomProject", UTF16String(u"?")), u"");
    EXPECT_FALSE(Stored("EnableLinktoSkyloom", true));
    EXPECT_TRUE(Stored("DontShowSkyloomProjCol", false));
}

// A typed password, then OK, then Cancel on a second page: the text is in
// no preferences file, trace line, front-end log or toolkit log entry.
TEST_F(SkyloomPageTest, TypedPasswordIsKeptNowhere)
{
    const std::string password = "Secret-Pw-4417";
    std::string trace;
    zereviz::debug::SetTraceSink([&trace](std::string_view line) { trace += line; });
    for (bool accept : {true, false}) {
        Make();
        auto& entry = Get<qelui::controls::UI_TextEdit>("UI_TextEditPassword");
        entry.UserType(U16(password));
        entry.UserCommit();
        EXPECT_EQ(entry.GetDisplayText().find(U16(password)), UTF16String::npos) << "shown masked";
        accept ? mPage->Accept() : mPage->Cancel();
        mPage = {};
        mRoot = {};
    }
    QVT::foundation::CPreferences::DestroyInstance();
    zereviz::debug::SetTraceSink({});
    EXPECT_EQ(trace.find(password), std::string::npos);

    size_t searched = 0;
    for (const char* root : {"QVT_HOME", "QVT_PREFS_DIR"}) {
        const char* folder = std::getenv(root);
        ASSERT_NE(folder, nullptr);
        for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
            if (!file.is_regular_file())
                continue;
            std::ifstream in(file.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str().find(password), std::string::npos) << file.path();
            EXPECT_EQ(text.str().find(zereviz::utility::UTF16to8(U16(password))), std::string::npos);
            ++searched;
        }
    }
    EXPECT_GT(searched, 0u) << "the preferences file at least";
    for (const LogEntry& e : UIDriver::GetLog()) {
        EXPECT_EQ(e.title.find(U16(password)), UTF16String::npos);
        for (const UTF16String& t : e.texts)
            EXPECT_EQ(t.find(U16(password)), UTF16String::npos);
    }
}

} // namespace
} // namespace qstest
