#include <gtest/gtest.h>

#include "HotTextButtonWithTruncation.h"
#include "qelui/paintrig/RecordingSurface.h"
#include "qelui/ui/NodeManager.h"

namespace qstest {
namespace {

using QVT::Frontend::HotTextButtonWithTruncation;

// The label goes through the hot-text routine with the local rectangle,
// alignment 0, the font size and the stored truncation; an empty label
// draws nothing of its own; a truncation set later shows from the next
// drawing on.
TEST(HotTextButtonTest, DrawsTheLabelWithItsTruncation)
{
    qelui::ui::NodeRef<HotTextButtonWithTruncation> button(new HotTextButtonWithTruncation("preset"));
    button->UI_SetLocalRectF({31, 4, 120, 21});
    button->UI_SetFontSize(11);
    button->SetTextTruncation(2);
    button->SetText(u"A rather long preset name");

    auto surface = paintrig::Make<qelui::paintrig::RecordingSurface>();
    paintrig::Paintrig draw(qelui::paintrig::NewOSSupplier(), surface);
    button->UI_Draw(draw);
    ASSERT_EQ(surface->GetCalls().size(), 1u);
    const auto& call = surface->GetCalls()[0];
    EXPECT_EQ(call.kind, paintrig::DrawCall::Kind::DrawString);
    EXPECT_EQ(call.text, u"A rather long preset name");
    EXPECT_EQ(call.origin, (qelui::ui::Point{0, 0}));
    EXPECT_EQ(call.truncationWidth, 120);
    EXPECT_EQ(call.truncation, 2);
    EXPECT_EQ(call.alignment, 0);
    EXPECT_EQ(call.fontSize, 11);

    button->SetTextTruncation(3);
    EXPECT_EQ(button->GetTextTruncation(), 3);
    EXPECT_EQ(surface->GetCalls().size(), 1u);
    button->UI_Draw(draw);
    ASSERT_EQ(surface->GetCalls().size(), 2u);
    EXPECT_EQ(surface->GetCalls()[1].truncation, 3);

    surface->ClearCalls();
    button->SetText(u"");
    button->UI_Draw(draw);
    EXPECT_TRUE(surface->GetCalls().empty());
}

} // namespace
} // namespace qstest
