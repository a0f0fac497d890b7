// The check-box, command-button, text and folder widgets, driven as the
// user through the toolkit.
#include "WidgetFixture.h"
#include "qelcore/FileSupport.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/TextMetrics.h"

namespace {

using QVT::QVTRect;
using qelui::testing::UIDriver;
using tdtest::Span;

class SimpleWidgetsTest : public tdtest::WidgetTest {
protected:
    QVT::IQVTCmdButtonPropertyWidgetImpl* Command(QVTRect r, bool autoHeight = true)
    {
        QVT::IQVTCmdButtonPropertyWidget* w = nullptr;
        EXPECT_EQ(CreateCmdButtonPropertyWidget(&w, &Root(), &r, 3, autoHeight, u"Tip", &mOwner, nullptr), 0u);
        return dynamic_cast<QVT::IQVTCmdButtonPropertyWidgetImpl*>(Keep(w));
    }
    QVT::IQVTFileFolderPropertyWidgetImpl* Folder(QVTRect r, bool folderMode = true)
    {
        QVT::IQVTFileFolderPropertyWidget* w = nullptr;
        EXPECT_EQ(
            CreateFileFolderPropertyWidget(&w, &Root(), &r, 4, 1, u"Folder", u"Tip", &mOwner, nullptr, folderMode), 0u);
        auto* impl = dynamic_cast<QVT::IQVTFileFolderPropertyWidgetImpl*>(Keep(w));
        impl->GetButton()->GetOSWindow()->UI_SetIdentifier("browse");
        return impl;
    }
    void WithSupplier() { Root().UI_SetDrawSupplier(qelui::paintrig::NewOSSupplier()); }
};

// The check box takes the label as its text and the whole fixed-height
// rectangle; a toggle by the user is reported.
TEST_F(SimpleWidgetsTest, CheckBoxWidget)
{
    QVTRect r{0, 0, 200, 50};
    QVT::IQVTBoolPropertyWidget* w = nullptr;
    ASSERT_EQ(CreateBoolPropertyWidget(&w, &Root(), &r, 2, 1, u"Deinterlace", u"Tip", &mOwner, nullptr), 0u);
    Keep(w);
    EXPECT_EQ(r, (QVTRect{0, 0, 200, 17}));
    auto* impl = dynamic_cast<QVT::IQVTBoolPropertyWidgetImpl*>(w);
    EXPECT_EQ(impl->GetCheckBox()->GetBounds(), (QVTRect{0, 0, 200, 17}));
    // Hidden from the start, not only after the owner's first SetState.
    EXPECT_FALSE(tdtest::Shown(impl->GetBaseImpl()->GetLabelWindow()));
    EXPECT_EQ(std::u16string(w->GetText()), u"Deinterlace");
    EXPECT_EQ(std::u16string(impl->GetCheckBox()->GetToolTip()), u"Tip");
    EXPECT_EQ(w->GetLabelTextWidth(), 0.0f);
    EXPECT_EQ(w->SetText(nullptr), QVT::kResultNullArgument);

    EXPECT_EQ(w->SetValue(1), 0u);
    EXPECT_TRUE(w->GetValue());
    EXPECT_TRUE(mOwner.reports.empty()) << "a value set by the program is not reported";
    impl->GetCheckBox()->GetOSWindow()->UI_SetIdentifier("box");
    UIDriver::SetCheck(Root(), "box", false);
    EXPECT_FALSE(w->GetValue());
    ASSERT_EQ(mOwner.reports.size(), 1u);
    EXPECT_EQ(mOwner.reports[0], w);
    EXPECT_EQ(w->SetBounds(nullptr), QVT::kResultNullArgument);
}

// The text field is 60 high with the multi-line option, else 20; an edit
// by the user is reported.
TEST_F(SimpleWidgetsTest, TextWidgetHeights)
{
    struct Row {
        uint8_t primary, secondary;
        float bottom;
    };
    for (Row row : {Row{1, 0, 65}, Row{0, 0, 25}, Row{0, 1, 25}}) {
        QVTRect r{0, 5, 300, 100};
        QVT::IQVTStringPropertyWidget* w = nullptr;
        ASSERT_EQ(CreateStringPropertyWidget(&w, &Root(), &r, 1, 1, u"Name", u"", &mOwner, nullptr, row.secondary,
                                             row.primary),
                  0u);
        Keep(w);
        EXPECT_EQ(r.bottom, row.bottom);
        EXPECT_EQ(w->GetHeight(), row.bottom - 5);
        EXPECT_EQ(w->HasPrimaryOption(), row.primary != 0);
        EXPECT_FALSE(w->GetUserFlag());
    }
    auto* w = dynamic_cast<QVT::IQVTStringPropertyWidgetImpl*>(mKept.back());
    w->GetEdit()->GetOSWindow()->UI_SetIdentifier("text");
    UIDriver::TypeAndCommit(Root(), "text", u"secret");
    EXPECT_EQ(std::u16string(w->GetText()), u"secret");
    ASSERT_EQ(mOwner.reports.size(), 1u);
    EXPECT_EQ(mOwner.reports[0], w);
}

// The command button grows by one line per started width of text, plus a
// line, 5.0 and the 22.0 of the button row; too narrow a rectangle is
// refused and nothing moves.
TEST_F(SimpleWidgetsTest, CommandButtonHeightAndRefusals)
{
    tdtest::DefaultFont font;
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetExtents(10, 4); // line height 14
    struct Row {
        float textWidth, bottom;
    };
    for (Row row :
         {Row{0, 14 * 1 + 5 + 22}, Row{200, 14 * 2 + 5 + 22}, Row{201, 14 * 3 + 5 + 22}, Row{450, 14 * 4 + 5 + 22}}) {
        metrics.SetWidth(u"Description", row.textWidth);
        auto* w = Command({0, 0, 200, 10});
        w->SetText(u"Description");
        QVTRect r{0, 10, 200, 10};
        EXPECT_EQ(w->SetBounds(&r), 0u);
        EXPECT_EQ(r.bottom, 10 + row.bottom) << row.textWidth;
        EXPECT_EQ(w->GetHeight(), row.bottom);
        EXPECT_EQ(w->GetButton()->GetBounds(), (QVTRect{130, r.bottom - 22, 200, r.bottom}));
        EXPECT_EQ(w->GetDescription()->GetBounds(), (QVTRect{0, 10, 200, r.bottom - 22}));
        EXPECT_TRUE(w->GetDescription()->IsMultiline());
    }

    auto* w = Command({0, 0, 200, 80});
    QVTRect narrow{0, 0, 60, 80};
    EXPECT_EQ(w->SetBounds(&narrow), QVT::kResultNoSuchEntry);
    QVTRect kept;
    w->GetBounds(&kept);
    EXPECT_EQ(kept.right, 200.0f);
    EXPECT_EQ(Span(w->GetButton()), std::make_pair(130.0f, 200.0f));
    auto* fixed = Command({0, 0, 200, 80}, false);
    QVTRect flat{0, 0, 200, 21};
    EXPECT_EQ(fixed->SetBounds(&flat), QVT::kResultNoSuchEntry);
    QVTRect enough{0, 0, 200, 22};
    EXPECT_EQ(fixed->SetBounds(&enough), 0u);
}

uint32_t RecordCommand(QVT::IQVTCmdButtonPropertyWidget* widget, void* context)
{
    static_cast<std::vector<QVT::IQVTCmdButtonPropertyWidget*>*>(context)->push_back(widget);
    return 0;
}

// A measured caption wider than 70 widens the button (rounded, halves up);
// a click runs the command callback and reports nothing.
TEST_F(SimpleWidgetsTest, CommandButtonWidthAndClick)
{
    WithSupplier();
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Run", 10).SetWidth(u"Run the check", 79.5);
    auto* w = Command({0, 0, 300, 80}, false);
    EXPECT_EQ(w->SetButtonText(u"Run"), 0u);
    QVTRect r{0, 0, 300, 80};
    w->SetBounds(&r);
    EXPECT_EQ(Span(w->GetButton()), std::make_pair(230.0f, 300.0f));
    w->SetButtonText(u"Run the check"); // ceil(79.5) + 20 + 1
    w->SetBounds(&r);
    EXPECT_EQ(Span(w->GetButton()), std::make_pair(199.0f, 300.0f));
    EXPECT_EQ(std::u16string(w->GetButtonText()), u"Run the check");

    std::vector<QVT::IQVTCmdButtonPropertyWidget*> commands;
    EXPECT_EQ(w->SetCommandCallback(&RecordCommand, &commands), nullptr);
    EXPECT_EQ(w->GetCommandCallback(), &RecordCommand);
    w->GetButton()->GetOSWindow()->UI_SetIdentifier("run");
    UIDriver::Click(Root(), "run");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], w);
    EXPECT_TRUE(mOwner.reports.empty());

    EXPECT_FALSE(tdtest::Shown(w->GetBaseImpl()->GetLabelWindow()));
    EXPECT_EQ(w->SetState(3), 0u);
    EXPECT_EQ(w->GetButton()->GetState(), 3u);
    EXPECT_EQ(w->GetDescription()->GetState() & 1, 1u);
}

// The folder widget needs its button plus 10.0; at 80 wide the path field
// ends 5.0 before the 70.0 button.
TEST_F(SimpleWidgetsTest, FolderWidgetLayout)
{
    auto* w = Folder({0, 0, 300, 50});
    QVTRect r{10, 0, 89, 50};
    EXPECT_EQ(w->SetBounds(&r), QVT::kResultNoSuchEntry);
    EXPECT_EQ(Span(w->GetButton()), std::make_pair(230.0f, 300.0f));
    r = {10, 0, 90, 50};
    EXPECT_EQ(w->SetBounds(&r), 0u);
    EXPECT_EQ(r.bottom, 20.0f);
    EXPECT_EQ(Span(w->GetButton()), std::make_pair(20.0f, 90.0f));
    EXPECT_EQ(w->GetBaseImpl()->GetControlWindow()->GetBounds().right, 15.0f);
    QVTRect out;
    w->GetBounds(&out);
    EXPECT_EQ(out, (QVTRect{10, 0, 90, 20}));
    EXPECT_EQ(w->GetHeight(), 20.0f);

    // A measured caption is used as measured.
    WithSupplier();
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Browse for it...", 59.5f);
    w->SetButtonText(u"Browse for it...");
    r = {0, 0, 300, 20};
    w->SetBounds(&r);
    EXPECT_EQ(Span(w->GetButton()), std::make_pair(219.0f, 300.0f));

    EXPECT_EQ(w->SetState(2), 0u);
    EXPECT_EQ(w->GetButton()->GetState(), 2u);
    EXPECT_TRUE(w->IsFolderMode());
    EXPECT_FALSE(w->IsFileMode());
}

// Browsing in folder mode takes the chosen folder; a cancel keeps the
// path; both report. File mode never changes the path.
TEST_F(SimpleWidgetsTest, FolderWidgetBrowse)
{
    auto* w = Folder({0, 0, 300, 20});
    w->SetPath(u"/tmp/start");
    UIDriver::QueueFileDialogAnswer(1, {u"/tmp/out"});
    UIDriver::Click(Root(), "browse");
    const std::u16string chosen = zereviz::filesupport::Dir(u"/tmp/out").FullPath();
    EXPECT_EQ(std::u16string(w->GetPath()), chosen);
    ASSERT_EQ(mOwner.reports.size(), 1u);
    EXPECT_EQ(mOwner.reports[0], w);
    UIDriver::QueueFileDialogAnswer(0);
    UIDriver::Click(Root(), "browse");
    EXPECT_EQ(std::u16string(w->GetPath()), chosen);
    EXPECT_EQ(mOwner.reports.size(), 2u);

    auto* file = Folder({0, 30, 300, 50}, false);
    file->SetPath(u"/tmp/kept");
    UIDriver::QueueFileDialogAnswer(1, {u"/tmp/other"});
    UIDriver::Click(Root(), "browse");
    EXPECT_EQ(std::u16string(file->GetPath()), u"/tmp/kept");
    EXPECT_EQ(mOwner.reports.size(), 3u);
    EXPECT_TRUE(file->IsFileMode());

    // The user's typing in the path field is reported too.
    file->GetPathField()->GetOSWindow()->UI_SetIdentifier("path");
    UIDriver::TypeAndCommit(Root(), "path", u"/tmp/typed");
    EXPECT_EQ(mOwner.reports.size(), 4u);
}

} // namespace
