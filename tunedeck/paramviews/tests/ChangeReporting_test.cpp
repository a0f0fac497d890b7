// The change path of a user edit: the write, the report to the exporter,
// the messages, and the linked frame size.
#include "ParamViewFixture.h"
#include "qelcore/Localizer.h"
#include "qelui/testing/UIDriver.h"

namespace tdtest {
namespace {

using T = Kvx::IExporterParam::ParamType;
using Strings = std::vector<std::string>;

// Runs edits through real rows and widgets and checks three results: the stored value, the
// encoder's recorded calls and the messages, in order. A test makes parameters and their rows,
// puts a value into a widget and calls Changed, which carries it to the parameter. TakeCalls and
// TakeMessages return what was recorded so far and empty it, so what the setup recorded is drained
// before an edit. Answers queued in the encoder steer what happens after a report. FrameSize adds
// a width and height tied by a ratio.
std::string Id(const ParamRef& p) { return std::to_string(uint32_t(p->GetInstanceID())); }

using ChangeReporting = ParamViewTest;

// Exporter answers → encoder calls and messages, in order; posted messages
// come after the broadcasts (the model answers UpdateAllSettings with its
// refresh pair).
TEST_F(ChangeReporting, AnswersGiveTheMessages)
{
    ParamRef a = MakeParam(Spec(T::Type_int).Id(u"A"));
    ParamRef b = MakeParam(Spec(T::Type_int).Id(u"B"));
    ParamRef c = MakeParam(Spec(T::Type_int).Id(u"C"));
    ParamRef codec = MakeParam(Spec(T::Type_int).Id(u"KSTVVideoCodec"));
    // The model, listening first, answers the posted UpdateAllSettings
    // before the recorder hears it.
    const Strings kRefresh{"RefreshPropertyVault", "PropertyVaultRefreshed", "UpdateAllSettings"};
    // The first flag of an answer leads to a Changed query, the second to a refresh of everything.
    // The records are the lists returned to such queries, so they are filled only where the first
    // flag is set.
    struct Case {
        const char* what;
        ParamRef param;
        ReportAnswer answer;
        std::vector<Zq::ChangedParamList> records;
        Strings calls;
        Strings messages;
    };
    // PropertyChanged names the parameters in the records, not the edited one: a nested group
    // gives its children in list order, C then B, and no message for itself. A record flagged for
    // the whole group brings the full refresh instead, so B behind it gets no message of its own.
    const Case cases[] = {
        {"plain", a, {}, {}, {"Report(0,A)"}, {"PreviewSettingsUpdated", "SettingsChanged"}},
        {"codec",
         codec,
         {},
         {},
         {"Report(0,KSTVVideoCodec)"},
         {"PreviewSettingsUpdated", "CodecChanged 1", "SettingsChanged"}},
        {"refresh all",
         a,
         {false, true},
         {},
         {"Report(0,A)"},
         {"PreviewSettingsUpdated", "SettingsChanged", kRefresh[0], kRefresh[1], kRefresh[2]}},
        {"two records",
         a,
         {true, false},
         {{Record(b), Record(c)}},
         {"Report(0,A)", "Changed(0)"},
         {"PropertyChanged " + Id(b), "PropertyChanged " + Id(c), "PreviewSettingsUpdated", "SettingsChanged"}},
        {"nested records",
         a,
         {true, false},
         {{Record(mVideoGroup, false, {Record(c), Record(b)})}},
         {"Report(0,A)", "Changed(0)"},
         {"PropertyChanged " + Id(c), "PropertyChanged " + Id(b), "PreviewSettingsUpdated", "SettingsChanged"}},
        {"whole group first",
         a,
         {true, false},
         {{Record(mVideoGroup, true), Record(b)}},
         {"Report(0,A)", "Changed(0)"},
         {"PreviewSettingsUpdated", "SettingsChanged", kRefresh[0], kRefresh[1], kRefresh[2]}},
        {"changed without records",
         a,
         {true, false},
         {{}},
         {"Report(0,A)", "Changed(0)"},
         {"PreviewSettingsUpdated", "SettingsChanged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVT::WidgetPropertyItem* row = Row(c.param);
        // Several cases share A, which would still hold 7 from the case before. Starting from 1
        // makes the 7 found below proof that this pass wrote it.
        Set<int32_t>(c.param, 1);
        Face<QVT::IQVTIntegerPropertyWidget>(row->GetWidget())->SetValue(7);
        Encoder().answers = {c.answer};
        Encoder().records = {c.records.begin(), c.records.end()};
        TakeMessages();
        TakeCalls();
        Changed(row);
        EXPECT_EQ(Get<int32_t>(c.param), 7);
        EXPECT_EQ(TakeCalls(), c.calls);
        EXPECT_EQ(TakeMessages(), c.messages);
        EXPECT_TRUE(QVT::GetReportFlag());
    }
}

// Outside any multi-group: written, not reported, no preview message.
TEST_F(ChangeReporting, OutsideAnyMultiGroupNotReported)
{
    // This group is made by hand and hung under no other, so the walk up from Flag meets no
    // multi-group.
    ParamRef group = Zq::CreateExporterParamOfType(T::Type_group);
    Edit(group)->SetIdentifier(u"Loose");
    Edit(group)->SetChildParams(Zq::CreateExporterParamContainer());
    ParamRef p = MakeParam(Spec(T::Type_bool).Id(u"Flag"), group);
    ASSERT_FALSE(QVT::GetEnclosingMultiGroup(p.Get_NoThrow()));
    QVT::WidgetPropertyItem* row = Row(p);
    Face<QVT::IQVTBoolPropertyWidget>(row->GetWidget())->SetValue(1);
    TakeMessages();
    Changed(row);
    EXPECT_TRUE(Get<bool>(p));
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(TakeMessages(), Strings{"SettingsChanged"});
}

// A press goes through OnParamButtonPressed, not Changed: the encoder gets a Button call but no
// report, and no preview message is sent. Calls are not drained first, so the exact list also
// shows that making the row calls nothing in the encoder.
TEST_F(ChangeReporting, ButtonPressPostsUpdateAll)
{
    ParamRef p = MakeParam(Spec(T::Type_button).Id(u"Go"));
    QVT::WidgetPropertyItem* row = Row(p);
    auto* button = Face<QVT::IQVTCmdButtonPropertyWidget>(row->GetWidget());
    EXPECT_EQ(UTF16String(button->GetButtonText()), u"Go");
    TakeMessages();
    EXPECT_EQ(QVT::OnParamButtonPressed(button, row), 0u);
    EXPECT_EQ(TakeCalls(), Strings{"Button(0,Go)"});
    EXPECT_EQ(TakeMessages(),
              (Strings{"SettingsChanged", "RefreshPropertyVault", "PropertyVaultRefreshed", "UpdateAllSettings"}));
    // A null widget or row never reaches the encoder. The result is 0 as for a real press, so only
    // the empty call list tells the two apart.
    EXPECT_EQ(QVT::OnParamButtonPressed(nullptr, row), 0u);
    EXPECT_EQ(QVT::OnParamButtonPressed(button, nullptr), 0u);
    EXPECT_TRUE(TakeCalls().empty());
}

// FindParamByIdentifier searches down from a root and fills its last argument, which stays null on
// a miss. GetEnclosingMultiGroup searches upwards. Both count their starting point, so a
// multi-group is its own answer.
TEST_F(ChangeReporting, TreeSearches)
{
    ParamRef a = MakeParam(Spec(T::Type_int).Id(u"A"));
    ParamRef found;
    QVT::FindParamByIdentifier(Target().Get_NoThrow(), u"A", found);
    EXPECT_EQ(found.Get_NoThrow(), a.Get_NoThrow());
    ParamRef none;
    QVT::FindParamByIdentifier(Target().Get_NoThrow(), u"Missing", none);
    EXPECT_FALSE(none);
    // The root itself matches first.
    QVT::FindParamByIdentifier(Target().Get_NoThrow(), u"0", none);
    EXPECT_EQ(none.Get_NoThrow(), Target().Get_NoThrow());
    EXPECT_EQ(QVT::GetEnclosingMultiGroup(a.Get_NoThrow()).Get_NoThrow(), Target().Get_NoThrow());
    EXPECT_EQ(QVT::GetEnclosingMultiGroup(Target().Get_NoThrow()).Get_NoThrow(), Target().Get_NoThrow());
    EXPECT_FALSE(QVT::GetEnclosingMultiGroup(nullptr));
}

// The size 720 × 480 is held twice: as the stored parameter values and as the model's reference,
// from which the rule takes its ratio. The width may reach 4096 but the height only 1088, so a
// valid width can still ask for a height out of range.
class FrameSize : public ParamViewTest {
protected:
    void SetUp() override
    {
        ParamViewTest::SetUp();
        width = MakeParam(Spec(T::Type_int).Id(u"KSTVVideoWidth"));
        height = MakeParam(Spec(T::Type_int).Id(u"KSTVVideoHeight"));
        SetRange(width, 16, 4096);
        SetRange(height, 16, 1088);
        Set<int32_t>(width, 720);
        Set<int32_t>(height, 480);
        mModel->SetWidthHeightConstraint(true);
        mModel->SetLinkedFrameWidth(720);
        mModel->SetLinkedFrameHeight(480);
        widthRow = Row(width);
        heightRow = Row(height);
        TakeMessages();
        TakeCalls();
    }
    // Acts as the user does: the number goes into the widget first, and Changed picks it up from
    // there.
    void Type(QVT::WidgetPropertyItem* row, int32_t value)
    {
        Face<QVT::IQVTIntegerPropertyWidget>(row->GetWidget())->SetValue(value);
        Changed(row);
    }
    ParamRef width, height;
    QVT::WidgetPropertyItem *widthRow = nullptr, *heightRow = nullptr;
};

// Typed width → the stored width and height, the reports and the messages.
TEST_F(FrameSize, LinkedWidthGivesTheHeight)
{
    const std::string h = Id(height);
    struct Case {
        const char* what;
        int32_t typed;
        int32_t width, height;
        Strings calls;
        Strings messages;
    };
    // The height is the typed width × 480 / 720, rounded: 1280 gives 853.33 and so 853, 641 gives
    // 427.33 and so 427, 723 gives exactly 482. PropertyChanged names only the height, the side
    // whose row was not edited.
    const Case cases[] = {
        // Reported twice: the rule's report and the change path's.
        {"1280",
         1280,
         1280,
         853,
         {"Report(0,KSTVVideoWidth)", "Report(0,KSTVVideoHeight)", "Report(0,KSTVVideoWidth)"},
         {"PropertyChanged " + h, "PreviewSettingsUpdated", "SettingsChanged"}},
        {"641",
         641,
         641,
         427,
         {"Report(0,KSTVVideoWidth)", "Report(0,KSTVVideoHeight)", "Report(0,KSTVVideoWidth)"},
         {"PropertyChanged " + h, "PreviewSettingsUpdated", "SettingsChanged"}},
        {"723",
         723,
         723,
         482,
         {"Report(0,KSTVVideoWidth)", "Report(0,KSTVVideoHeight)", "Report(0,KSTVVideoWidth)"},
         {"PropertyChanged " + h, "PreviewSettingsUpdated", "SettingsChanged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set<int32_t>(width, 720);
        Set<int32_t>(height, 480);
        Type(widthRow, c.typed);
        EXPECT_EQ(Get<int32_t>(width), c.width);
        EXPECT_EQ(Get<int32_t>(height), c.height);
        EXPECT_EQ(TakeCalls(), c.calls);
        EXPECT_EQ(TakeMessages(), c.messages);
    }
}

TEST_F(FrameSize, HalvesRoundUpwards)
{
    EXPECT_EQ(QVT::ToNearestInt(2.5), 3);
    EXPECT_EQ(QVT::ToNearestInt(-2.5), -2);
    EXPECT_EQ(QVT::ToNearestInt(853.33), 853);
    EXPECT_EQ(QVT::ToNearestInt(-0.4), 0);
    // 3 × 480 / 720 = 2.0; 9 × 2/3 = 6; odd width 3 of reference 2 × 1.
    mModel->SetLinkedFrameWidth(2);
    mModel->SetLinkedFrameHeight(1);
    // The reference 2 × 1 decides, not the stored 720 × 480: 33 / 2 = 16.5 gives 17, where the
    // stored pair would give 22.
    Type(widthRow, 33);
    EXPECT_EQ(Get<int32_t>(height), 17); // 16.5 up
}

// The width 1000 is within its own range, but it asks for a height of 666.67, rounded to 667,
// which is over 480. The edit is refused as a whole: one message box, and both sides keep their
// stored values.
TEST_F(FrameSize, OutOfRangeIsRefused)
{
    // The height's row was made under the limit of 1088, which 667 would meet. The refusal
    // therefore shows that the range is read from the parameter at the time of the edit.
    SetRange(height, 16, 480);
    const size_t before = qelui::testing::UIDriver::GetLog().size();
    Type(widthRow, 1000);
    std::vector<qelui::testing::LogEntry> boxes;
    const auto& log = qelui::testing::UIDriver::GetLog();
    for (size_t i = before; i < log.size(); ++i)
        if (log[i].kind == qelui::testing::LogEntry::Kind::MessageBox)
            boxes.push_back(log[i]);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, zereviz::config::Localize("$$$/QVTTuneDeck/GeneralCaption=Tollan Reelmill"));
    EXPECT_EQ(boxes[0].texts, std::vector<std::u16string>{zereviz::config::Localize(
                                  "$$$/QVTTuneDeck/IncorrectFrameSize=Frame dimension not supported. Please check "
                                  "that both width/height values are within limits.")});
    EXPECT_EQ(Get<int32_t>(width), 720);
    EXPECT_EQ(Get<int32_t>(height), 480);
    EXPECT_EQ(TakeCalls(), Strings{"Report(0,KSTVVideoWidth)"});
    EXPECT_EQ(TakeMessages(),
              (Strings{"SettingsChanged", "RefreshPropertyVault", "PropertyVaultRefreshed", "UpdateAllSettings"}));
    EXPECT_TRUE(QVT::GetReportFlag());
}

// Link off, a reference side of 0, a list-valued width: one dimension only.
TEST_F(FrameSize, RuleDoesNotApply)
{
    // The reference width is the divisor when a height is worked out, so at 0 the rule must stand
    // aside. In both cases 1280 is stored alone and reported once, where the linked rule would
    // lead to three reports.
    struct Case {
        const char* what;
        bool link;
        uint32_t refWidth;
    };
    for (const Case& c : {Case{"link off", false, 720}, Case{"reference 0", true, 0}}) {
        SCOPED_TRACE(c.what);
        mModel->SetWidthHeightConstraint(c.link);
        mModel->SetLinkedFrameWidth(c.refWidth);
        Set<int32_t>(width, 720);
        Type(widthRow, 1280);
        EXPECT_EQ(Get<int32_t>(width), 1280);
        EXPECT_EQ(Get<int32_t>(height), 480);
        EXPECT_EQ(TakeCalls(), Strings{"Report(0,KSTVVideoWidth)"});
    }
    mModel->SetWidthHeightConstraint(true);
    mModel->SetLinkedFrameWidth(720);
    Edit(width)->ClearConstrainedValues();
    AddListValue(width, T::Type_int, 640, u"640");
    AddListValue(width, T::Type_int, 1920, u"1920");
    // A new row is needed: widthRow was built for a plain range and holds an integer widget, while
    // listed values give a popup.
    QVT::WidgetPropertyItem* listed = Row(width);
    auto* popup = Face<QVT::IQVTEnumPropertyWidget>(listed->GetWidget());
    ASSERT_NE(popup, nullptr);
    // Index 1 is 1920, the second value added. Linked, it would ask for a height of 1280, so the
    // unchanged 480 below shows that the rule stayed out.
    popup->SetSelectedIndex(1);
    TakeCalls();
    Changed(listed);
    EXPECT_EQ(Get<int32_t>(width), 1920);
    EXPECT_EQ(Get<int32_t>(height), 480);
    EXPECT_EQ(TakeCalls(), Strings{"Report(0,KSTVVideoWidth)"});
}

// The exporter's answers to the rule's reports back the edit out.
TEST_F(FrameSize, ExporterAnswersBackOut)
{
    // Refresh-all to the width: the width goes back, reported again.
    Encoder().answers = {{false, true}};
    // The first report takes the only queued answer and stops the rule before the height is
    // reported. The second report, for the restored width, finds none left and changes nothing
    // more.
    Type(widthRow, 1280);
    EXPECT_EQ(Get<int32_t>(width), 720);
    EXPECT_EQ(Get<int32_t>(height), 480);
    EXPECT_EQ(TakeCalls(), (Strings{"Report(0,KSTVVideoWidth)", "Report(0,KSTVVideoWidth)"}));
    EXPECT_EQ(TakeMessages(),
              (Strings{"SettingsChanged", "RefreshPropertyVault", "PropertyVaultRefreshed", "UpdateAllSettings"}));

    // Refresh-all to the height: the width found anew goes back, the height
    // keeps its new value.
    Encoder().answers = {{}, {false, true}};
    // Answers are used in the order of the reports: the empty one for the width, the refresh-all
    // for the height. This leaves the unmatched pair 720 × 853, so the height is set back before
    // the next step.
    Type(widthRow, 1280);
    EXPECT_EQ(Get<int32_t>(width), 720);
    EXPECT_EQ(Get<int32_t>(height), 853);
    EXPECT_EQ(TakeCalls(),
              (Strings{"Report(0,KSTVVideoWidth)", "Report(0,KSTVVideoHeight)", "Report(0,KSTVVideoWidth)"}));
    EXPECT_EQ(TakeMessages(),
              (Strings{"SettingsChanged", "RefreshPropertyVault", "PropertyVaultRefreshed", "UpdateAllSettings"}));

    // Changed to the width: its records refreshed, not reported twice.
    Set<int32_t>(height, 480);
    // The encoder's changed list names the width itself. The closing width report of a plain
    // linked edit is then left out, and PreviewSettingsUpdated with it.
    Encoder().answers = {{true, false}};
    Encoder().records = {{Record(width)}};
    Type(widthRow, 1280);
    EXPECT_EQ(Get<int32_t>(height), 853);
    EXPECT_EQ(TakeCalls(), (Strings{"Report(0,KSTVVideoWidth)", "Changed(0)", "Report(0,KSTVVideoHeight)"}));
    EXPECT_EQ(TakeMessages(),
              (Strings{"PropertyChanged " + Id(width), "PropertyChanged " + Id(height), "SettingsChanged"}));
    EXPECT_TRUE(QVT::GetReportFlag());
}

// The height edited: the width follows.
TEST_F(FrameSize, LinkedHeightGivesTheWidth)
{
    // The same rule with the sides swapped: 360 × 720 / 480 = 540.
    Type(heightRow, 360);
    EXPECT_EQ(Get<int32_t>(width), 540);
    EXPECT_EQ(Get<int32_t>(height), 360);
}

} // namespace
} // namespace tdtest
