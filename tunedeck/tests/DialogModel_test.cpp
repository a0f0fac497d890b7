#include <gtest/gtest.h>

#include <stdexcept>

#include <boost/make_shared.hpp>

#include "TuneDeckTest.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/ui/NodeManager.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/ScopedCursor.h"

namespace {

using qelui::testing::LogEntry;
using qelui::testing::UIDriver;

// A model handle without a model class: the settings model is another
// library's; only the pointer's identity matters here.
boost::shared_ptr<QVT::Transcoder> Model(const boost::shared_ptr<int>& token)
{
    return boost::shared_ptr<QVT::Transcoder>(token, reinterpret_cast<QVT::Transcoder*>(token.get()));
}

class DialogModelTest : public tdtest::TuneDeckTest {};

std::vector<LogEntry> MessageBoxes()
{
    std::vector<LogEntry> out;
    for (const LogEntry& e : UIDriver::GetLog())
        if (e.kind == LogEntry::Kind::MessageBox)
            out.push_back(e);
    return out;
}

// A window's drop empties the model only while its own registration is the
// current one: a second dialog run (new window registered, then the old one
// released) keeps the new window's model.
TEST_F(DialogModelTest, RegistrationBelongsToTheWindowThatMadeIt)
{
    const auto tokenA = boost::make_shared<int>(1), tokenB = boost::make_shared<int>(2);
    int windowA = 0, windowB = 0;
    tdtest::Window w;
    EXPECT_FALSE(QVT::QVTDialog::GetTranscoder());
    QVT::QVTDialog::RegisterWindow(&windowA, Model(tokenA), w.window.get());
    EXPECT_EQ(QVT::QVTDialog::GetTranscoder(), Model(tokenA));
    QVT::QVTDialog::RegisterWindow(&windowB, Model(tokenB), w.window.get());
    // The registration let go of A's model.
    EXPECT_EQ(tokenA.use_count(), 1);
    QVT::QVTDialog::DropWindowRegistration(&windowA);
    EXPECT_EQ(QVT::QVTDialog::GetTranscoder(), Model(tokenB));
    QVT::QVTDialog::DropWindowRegistration(&windowB);
    EXPECT_FALSE(QVT::QVTDialog::GetTranscoder());
    EXPECT_EQ(tokenB.use_count(), 1);
}

// The stop alert goes to the registered root with the texts in order, and
// is not shown without one.
TEST_F(DialogModelTest, StopAlertNeedsARegisteredRoot)
{
    QVT::QVTDialog::ShowStopAlert(u"first", u"second");
    EXPECT_TRUE(MessageBoxes().empty());

    tdtest::Window w;
    w.window->UI_SetDrawSupplier(qelui::paintrig::NewOSSupplier());
    auto* child = &w.Add(new qelui::ui::UI_SubView("child"), {0, 0, 10, 10});
    int window = 0;
    QVT::QVTDialog::RegisterWindow(&window, {}, child->UI_GetRootNode());
    QVT::QVTDialog::ShowStopAlert(u"first", u"second");
    ASSERT_EQ(MessageBoxes().size(), 1u);
    const LogEntry e = MessageBoxes().back();
    EXPECT_EQ(e.kind, LogEntry::Kind::MessageBox);
    EXPECT_EQ(e.title, u"first");
    EXPECT_EQ(e.texts, std::vector<std::u16string>{u"second"});
    EXPECT_EQ(e.icon, qelui::dialogs::kIconStop);
    EXPECT_EQ(e.parent, w.window.get());

    // Once the window dropped its registration, no alert reaches its root.
    QVT::QVTDialog::DropWindowRegistration(&window);
    QVT::QVTDialog::ShowStopAlert(u"first", u"second");
    EXPECT_EQ(MessageBoxes().size(), 1u);
}

// The wait cursor for a scope, the restore kind at its end, also when the
// scope is left by an exception.
TEST_F(DialogModelTest, ScopedCursorShowsAndRestores)
{
    auto* nodes = qelui::ui::UI_NodeManager::Get(false);
    {
        QVTUI::ScopedCursor wait(qelui::ui::kCursorWait, qelui::ui::kCursorArrow);
        EXPECT_EQ(nodes->GetCurrentCursor(), qelui::ui::kCursorWait);
        EXPECT_EQ(nodes->GetCursorSource(), nodes->GetResourceManager());
    }
    EXPECT_EQ(nodes->GetCurrentCursor(), qelui::ui::kCursorArrow);
    try {
        QVTUI::ScopedCursor wait(qelui::ui::kCursorWait, qelui::ui::kCursorArrow);
        throw std::runtime_error("step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(nodes->GetCurrentCursor(), qelui::ui::kCursorArrow);
}

} // namespace
