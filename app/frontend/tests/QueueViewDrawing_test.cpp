#include <cmath>

#include "QueueViewSupport.h"
#include "qelcore/Localizer.h"
#include "qelui/paintrig/RecordingSurface.h"
#include "qelui/render/Render.h"
#include "qelui/ui/Theme.h"

namespace qstest {
namespace {

using Kind = paintrig::DrawCall::Kind;

const char kHintKey[] = "$$$/QVT/Frontend/EmptyBatchMessage=To add items to the render queue, drag files here or "
                        "click Add. To start encoding, click Start Queue";

class QueueViewDrawingTest : public QueueViewTest {
protected:
    std::vector<paintrig::DrawCall> Draw()
    {
        auto surface = paintrig::Make<qelui::paintrig::RecordingSurface>();
        paintrig::Paintrig draw(qelui::paintrig::NewOSSupplier(), surface);
        mView->UI_Draw(draw);
        return surface->GetCalls();
    }
    // The black line strokes of the drop line, as their heights.
    static std::vector<float> DropLines(const std::vector<paintrig::DrawCall>& calls)
    {
        std::vector<float> ys;
        for (const auto& c : calls)
            if (c.kind == Kind::StrokePath && c.color == paintrig::Color{0, 0, 0, 1} && c.penWidth == 1 &&
                c.path.size() == 2)
                ys.push_back(c.path[0].points[0].y);
        return ys;
    }
    static std::vector<paintrig::DrawCall> HintLines(const std::vector<paintrig::DrawCall>& calls)
    {
        std::vector<paintrig::DrawCall> lines;
        for (const auto& c : calls)
            if (c.kind == Kind::DrawString && c.fontSize == 11 && c.color == qelui::ui::GetColor(282))
                lines.push_back(c);
        return lines;
    }
};

// The drop line lies at the top of the row at the drop index, under the
// last row for the row count, and is not drawn past it or without rows.
TEST_F(QueueViewDrawingTest, DropLine)
{
    MakeView();
    mView->SetDropFeedback(true, 0);
    EXPECT_TRUE(DropLines(Draw()).empty());
    AddGroup(3);
    Deliver();
    const float top0 = mView->GetRow(0)->GetCellRect(0).top;
    const auto last = mView->GetRow(2)->GetCellRect(0);
    struct Case {
        uint32_t index;
        std::vector<float> lines;
    };
    for (const Case& c : {Case{0, {top0}}, Case{1, {top0 + 21}}, Case{3, {last.top + last.height}}, Case{4, {}}}) {
        mView->SetDropFeedback(true, c.index);
        EXPECT_EQ(DropLines(Draw()), c.lines) << c.index;
    }
    mView->SetDropFeedback(false, 1);
    EXPECT_TRUE(DropLines(Draw()).empty());
}

// The empty queue's hint: on one line centred in a wide view, wrapped at
// W - 30 when W - 6 is narrower than the text, over the background in
// (1, H, W - 2, A); gone once a row is there, a watch folder's included.
TEST_F(QueueViewDrawingTest, EmptyQueueHint)
{
    MakeView();
    const zereviz::UTF16String text = zereviz::config::Localize(kHintKey);
    // The deterministic measurer: half the size a character.
    const float T = 5.5f * float(text.size());
    const float H = 20, A = 340 - H - 15, C = H + A * 0.5f;
    struct Case {
        float width;
        bool wrapped;
    };
    for (const Case& c : {Case{T + 10, false}, Case{T + 5, true}, Case{300, true}}) {
        mView->UI_SetLocalRectF({0, 0, c.width, 340});
        const auto calls = Draw();
        const auto lines = HintLines(calls);
        ASSERT_FALSE(lines.empty()) << c.width;
        const auto background = std::find_if(calls.begin(), calls.end(), [&](const paintrig::DrawCall& d) {
            return d.kind == Kind::PaintRect && d.rect == paintrig::Rect{1, H, c.width - 2, A};
        });
        ASSERT_NE(background, calls.end()) << c.width;
        EXPECT_EQ(background->color, qelui::ui::Theme::Get().GetColor(274));
        if (!c.wrapped) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, text);
            EXPECT_EQ(lines[0].origin, (paintrig::Point{(c.width - 2) * 0.5f - std::ceil(T) * 0.5f, C}));
            EXPECT_EQ(lines[0].truncation, 2);
            EXPECT_EQ(lines[0].truncationWidth, c.width - 6);
            continue;
        }
        const float M = c.width - 30;
        ASSERT_GT(lines.size(), 1u) << c.width;
        const float lineHeight = 11.0f;
        const float h = lineHeight * float(lines.size());
        EXPECT_EQ(lines[0].origin, (paintrig::Point{c.width * 0.5f - std::ceil(M) * 0.5f, C - std::ceil(h) * 0.5f}))
            << c.width;
        for (const auto& line : lines)
            EXPECT_LE(5.5f * float(line.text.size()), M) << c.width;
    }

    // A watch folder's row is a row: no hint.
    AddWatchFolder("watch");
    Deliver();
    EXPECT_TRUE(HintLines(Draw()).empty());
    mManager->RemoveDropScanner(0);
    Deliver();
    EXPECT_FALSE(HintLines(Draw()).empty());
    AddGroup(1);
    Deliver();
    EXPECT_TRUE(HintLines(Draw()).empty());
}

// Rendered, the empty view shows the background colour under the header.
TEST_F(QueueViewDrawingTest, RenderedEmptyView)
{
    MakeView();
    const qelui::render::RenderedImage image = qelui::render::RenderToImage(*mView);
    ASSERT_EQ(image.width, 700);
    const paintrig::Color expected = qelui::ui::Theme::Get().GetColor(274);
    const uint8_t* pixel = image.At(4, 30);
    EXPECT_NEAR(pixel[2], std::lround(expected.red * 255), 1);
    EXPECT_NEAR(pixel[1], std::lround(expected.green * 255), 1);
    EXPECT_NEAR(pixel[0], std::lround(expected.blue * 255), 1);
}

// The view at its end keeps its widths and empties the models it showed,
// the watch folders and the groups from the last one down.
TEST_F(QueueViewDrawingTest, TeardownEmptiesTheModels)
{
    MakeView();
    AddWatchFolder("a");
    AddWatchFolder("b");
    AddGroup(1);
    AddGroup(2);
    Deliver();
    DropView();
    EXPECT_EQ(mManager->GetDropScannerCount(), 0u);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u);
    float width = 0;
    EXPECT_TRUE(
        QVT::foundation::CPreferences::GetInstance().GetChildFloatValue("ColumnWidths", "SourceColWidth", width));

    // Nothing of the view or its rows listens any more: the models' news
    // reach no one (the sanitizer build sees any call into a row gone).
    AddWatchFolder("c");
    AddGroup(1);
    Deliver();
    EXPECT_EQ(mManager->GetDropScannerCount(), 1u);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u);
}

} // namespace
} // namespace qstest
