// The front end's two message boxes: buttons, default button, parent and
// the answer mapping, read from the toolkit driver's log.
#include "FrontendTestSupport.h"

#include "queueshell/Dialogs.h"

namespace qstest {
namespace {

namespace D = QVT::Frontend::Dialogs;
using namespace qelui::dialogs;

// Every box type answered with OK, Cancel, Yes, No and the close box (0).
TEST_F(FrontendTest, MessageBoxAnswers)
{
    struct Type {
        D::MessageBoxType type;
        uint32_t buttons, defaultButton;
    };
    const Type types[] = {
        {D::kMessageBoxOK, 1, 1},
        {D::kMessageBoxOKCancel, 2049, 1},
        {D::kMessageBoxYesNo, 80, 16},
        {D::kMessageBoxYesNoCancel, 2128, 16},
    };
    const std::pair<uint32_t, D::Response> answers[] = {
        {kButtonOK, D::kResponseOK},   {kButtonCancel, D::kResponseCancel},
        {kButtonYes, D::kResponseYes}, {kButtonNo, D::kResponseNo},
        {0, D::kResponseCancel},
    };
    for (const Type& t : types)
        for (const auto& [answer, response] : answers) {
            UIDriver::Reset();
            UIDriver::QueueMessageBoxAnswer(answer);
            const D::Response got = D::DisplayMessageBox(u"Title", u"Text", t.type, D::kIcon2);
            EXPECT_EQ(got, response) << t.type << " answered " << answer;
            const auto boxes = MessageBoxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].buttons, t.buttons);
            EXPECT_EQ(boxes[0].defaultButton, t.defaultButton);
            EXPECT_EQ(boxes[0].icon, 2);
            EXPECT_EQ(boxes[0].title, u"Title");
            EXPECT_EQ(boxes[0].texts, std::vector<std::u16string>{u"Text"});
            EXPECT_EQ(boxes[0].parent, mSlots->Window());
        }
}

// Without an answer a Yes/No box gives its default, Yes, never OK; the
// stop box is an OK box with icon 1 over the main window.
TEST_F(FrontendTest, DefaultsAndTheStopBox)
{
    EXPECT_EQ(D::DisplayMessageBox(u"T", u"Q", D::kMessageBoxYesNo, D::kIcon1), D::kResponseYes);
    UIDriver::Reset();
    D::DisplayStopMessageBox(u"Stop", u"Failed");
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].buttons, 1u);
    EXPECT_EQ(boxes[0].defaultButton, 1u);
    EXPECT_EQ(boxes[0].icon, 1);
    EXPECT_EQ(boxes[0].parent, mSlots->Window());
}

// Without a main-window parent the stop box shows nothing; the other box
// shows without a parent and answers as usual.
TEST_F(FrontendTest, NoMainWindow)
{
    mSlots.reset();
    mSlots = std::make_unique<QVT::Frontend::testing::FrontendSlots>(false);
    D::DisplayStopMessageBox(u"Stop", u"Failed");
    EXPECT_TRUE(MessageBoxes().empty());
    UIDriver::QueueMessageBoxAnswer(kButtonCancel);
    EXPECT_EQ(D::DisplayMessageBox(u"T", u"Q", D::kMessageBoxOKCancel, D::kIcon1), D::kResponseCancel);
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].parent, nullptr);
}

} // namespace
} // namespace qstest
