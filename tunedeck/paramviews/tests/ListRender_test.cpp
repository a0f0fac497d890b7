// What the parameter list draws itself, rendered by the toolkit's Cairo back
// end and compared with pictures the test draws with Cairo from the rows'
// numbers and the theme's colours: an expanded checked group with its box,
// a collapsed group with its divider, the constrained pair's bracket, and
// the empty list's text. The controls are the toolkit's own drawing and
// are left out; text boxes are checked for ink only.
#include <cairo.h>

#include <cmath>

#include "../../tests/support/RenderCompare.h"
#include "ParamViewFixture.h"
#include "qelui/paintrig/PangoText.h"
#include "qelui/render/Render.h"
#include "qelui/ui/Theme.h"
#include "tunedeck/ConstrainedGroupPropertyItem.h"
#include "tunedeck/GroupPropertyItem.h"
#include "tunedeck/ParamListView.h"
#include "tunedeck/ParamsView.h"

namespace tdtest {
namespace {

using qelui::render::RenderedImage;
using qelui::ui::Rect;
using render::Compare;
using render::Near;
using T = Kvx::IExporterParam::ParamType;

struct Picture {
    Picture(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface))
    {
        Source(qelui::ui::GetColor(qelui::ui::kColorWindowBackground));
        cairo_paint(cr);
    }
    ~Picture()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void Source(const paintrig::Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }
    void Fill(const paintrig::Color& c, Rect r)
    {
        Source(c);
        cairo_rectangle(cr, r.left, r.top, r.width, r.height);
        cairo_fill(cr);
    }
    void Stroke(const paintrig::Color& c, double width, std::initializer_list<std::pair<double, double>> points)
    {
        Source(c);
        cairo_set_line_width(cr, width);
        bool first = true;
        for (const auto& [x, y] : points) {
            if (first)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
            first = false;
        }
        cairo_stroke(cr);
    }
    const uint8_t* At(int x, int y) const
    {
        return cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

const paintrig::Color kFrame = qelui::ui::GetColor(qelui::ui::kColorControlFrame);

Rect Grown(Rect r, float by = 1) { return Rect{r.left - by, r.top - by, r.width + 2 * by, r.height + 2 * by}; }

// Pixels of the box that are not the background.
int Ink(const RenderedImage& got, const Rect& box)
{
    const Picture blank(1, 1);
    int inked = 0;
    for (int y = std::max(0, int(box.top)); y < int(box.top + box.height) && y < got.height; ++y)
        for (int x = std::max(0, int(box.left)); x < int(box.left + box.width) && x < got.width; ++x)
            inked += !Near(got.At(x, y), blank.At(0, 0));
    return inked;
}

// A row that draws nothing, of a fixed height.
class BlankRow : public QVT::PropertyItem {
public:
    BlankRow(uint32_t id, float height) : mHeight(height) { SetID(id); }
    uint32_t GetKind() override { return 0; }
    float GetLabelWidth() override { return 0; }
    void SetLabelWidth(float) override {}
    void Layout(uint32_t level, float, float) override { mLevel = level; }
    float GetHeight() override { return mHeight; }
    void Enable() override {}
    void Disable() override {}

private:
    float mHeight;
};

class ListRender : public ParamViewTest {
protected:
    void TearDown() override
    {
        if (view)
            mWindow->window->ChildRemove(view);
        ParamViewTest::TearDown();
    }
    QVT::GroupPropertyItem* Group(uint32_t id, const char16_t* label, bool checkBox)
    {
        ParamRef param = MakeParam(Spec(T::Type_group).Id(u"G" + QVT::IntToUTF16String(int32_t(id))));
        Edit(param)->SetChildParams(Zq::CreateExporterParamContainer());
        QVT::GroupPropertyItem* group = nullptr;
        QVT::GroupPropertyItem::Create(&group, id, view->GetContentView(), label, {0, 0, 100, 17},
                                       view->GetOwnStation(), false, checkBox, true, param);
        return group;
    }
    void Rows(QVT::PropertyItem* group, uint32_t first, int count, float height)
    {
        for (int i = 0; i < count; ++i) {
            auto* row = new BlankRow(first + uint32_t(i), height);
            row->AddRef();
            view->AddItem(group->GetID(), row, QVT::kNoItemID);
        }
    }
    // Every shown control of the content, in the view's coordinates.
    std::vector<Rect> Controls()
    {
        std::vector<Rect> boxes;
        qelui::ui::UI_Node* content = view->GetContentView();
        for (size_t i = 0; i < content->UI_GetChildCount(); ++i)
            if (content->UI_GetChild(i)->UI_IsShown())
                boxes.push_back(Grown(content->UI_GetChild(i)->UI_GetLocalRectF(true)));
        return boxes;
    }
    static float BoldWidth(const char16_t* text)
    {
        return paintrig::Font(qelui::ui::GetFontName(1), 11, u"Bold").GetTextWidth(text);
    }
    QVTUI::ParamListView* view = nullptr;
};

// An expanded, checked group of three rows of 20 over a collapsed group:
// the first group's box from its line at top + 8.5 (rounded) round its rows,
// its top broken over the triangle, check box and label; the second group's
// divider from 5.0 after its label to the right edge.
TEST_F(ListRender, ExpandedAndCollapsedGroups)
{
    paintrig::ScopedPangoTextMetrics realFont;
    view = &mWindow->Add(new QVTUI::ParamListView(mModel), {0, 0, 400, 220});
    QVT::GroupPropertyItem* open = Group(10, u"Encoding", true);
    view->AddItem(0, open, QVT::kNoItemID);
    Rows(open, 11, 3, 20);
    QVT::GroupPropertyItem* closed = Group(20, u"Advanced", false);
    view->AddItem(0, closed, QVT::kNoItemID);
    Rows(closed, 21, 2, 20);
    closed->SetExpanded(false);
    view->LayoutItems();

    // The rows' numbers: the first group 17 + 3 x (10 + 20) + 10 high at
    // y 15, the second 17 high after a gap of 10; both 15 to 385 wide.
    EXPECT_EQ(open->GetBounds()[1], 15.0f);
    EXPECT_EQ(open->GetBounds()[3], 15.0f + 117.0f);
    EXPECT_EQ(closed->GetBounds()[1], 142.0f);
    EXPECT_EQ(closed->GetHeight(), 17.0f);
    const RenderedImage got = qelui::render::RenderToImage(*view);
    ASSERT_EQ(got.width, 400);

    Picture want(got.width, got.height);
    const float openWidth = BoldWidth(u"Encoding"), closedWidth = BoldWidth(u"Advanced");
    const double line1 = 24;                          // floor(15 + 8.5 + 0.5)
    const double gapRight = 17 + openWidth + 27 + 19; // left + 2, the label, triangle and check box
    want.Stroke(kFrame, 1,
                {{gapRight, line1}, {385, line1}, {385, line1 + 117}, {15, line1 + 117}, {15, line1}, {17, line1}});
    const double line2 = 151; // floor(142 + 9)
    const double dividerLeft = 15 + 10 + 14 + closedWidth + 5;
    want.Fill(kFrame, Rect{float(dividerLeft), float(line2), float(385 - dividerLeft), 2});

    // Labels: after the triangle (and the check box), on the line. The
    // toolkit measures every font plain, so a bold label's ink runs a few
    // pixels past its measured width.
    const Rect openLabel{15 + 10 + 14 + 19 - 1, 15, openWidth + 6, 17};
    const Rect closedLabel{15 + 10 + 14 - 1, 142, closedWidth + 6, 17};
    std::vector<Rect> skipped = Controls();
    skipped.push_back(openLabel);
    skipped.push_back(closedLabel);
    Compare(got, want, got.height, skipped, "param-list-groups");
    EXPECT_GT(Ink(got, openLabel), 3);
    EXPECT_GT(Ink(got, closedLabel), 3);
    // The divider starts 5.0 after the label and reaches the right edge.
    EXPECT_FALSE(Near(got.At(int(dividerLeft), int(line2)), want.At(0, 0)));
    EXPECT_FALSE(Near(got.At(384, int(line2)), want.At(0, 0)));
    EXPECT_TRUE(Near(got.At(387, int(line2)), want.At(0, 0)));
}

// An empty list: "No applicable properties" centred at the top in the list
// text colour, nothing else.
TEST_F(ListRender, EmptyListText)
{
    paintrig::ScopedPangoTextMetrics realFont;
    view = &mWindow->Add(new QVTUI::ParamListView(mModel), {0, 0, 400, 120});
    view->LayoutItems();
    const RenderedImage got = qelui::render::RenderToImage(*view);
    const UTF16String text = u"No applicable properties";
    const float width = paintrig::Font(qelui::ui::GetFontName(0), 11).GetTextWidth(text);
    ASSERT_GT(width, 20.0f);
    const Rect box{200 - width / 2 - 2, 0, width + 4, 20};
    const Picture want(got.width, got.height);
    Compare(got, want, got.height, {box}, "param-list-empty");
    // The ink is centred and has the colour 282 at its darkest.
    const paintrig::Color c = qelui::ui::GetColor(282);
    const int red = int(std::lround(c.red * 255)), green = int(std::lround(c.green * 255)),
              blue = int(std::lround(c.blue * 255));
    int left = got.width, right = -1, exact = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < got.width; ++x) {
            const uint8_t* p = got.At(x, y);
            if (Near(p, want.At(0, 0)))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            exact += std::abs(p[2] - red) <= 24 && std::abs(p[1] - green) <= 24 && std::abs(p[0] - blue) <= 24;
        }
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right + 1) / 2.0, 200.0, 2.0);
    EXPECT_NEAR(right + 1 - left, width, 3.0);
    EXPECT_GT(exact, 10);
}

// The video view's constrained pair: three black 2-pixel strokes at the
// height row's field edge from link top to link bottom, the link button at
// x + 20; the rows' controls left out.
TEST_F(ListRender, ConstrainedPairBracket)
{
    paintrig::ScopedPangoTextMetrics realFont;
    for (const char16_t* id : {u"KSTVVideoWidth", u"KSTVVideoHeight"}) {
        ParamRef p = MakeParam(Spec(T::Type_int).Id(id));
        SetRange(p, 16, 4096);
        Set(p, int32_t(id[9] == u'W' ? 720 : 480));
    }
    auto* video =
        &mWindow->Add(new QVTUI::VideoParamsView(mModel, mVideoGroup, u"KSTVVideoTabGroup"), {0, 0, 500, 300});
    view = video;
    video->Initialize();
    QVT::ConstrainedGroupPropertyItem* pair = video->GetConstrainedItem();
    ASSERT_NE(pair, nullptr);
    // Drawn once so the link button takes its place.
    (void)qelui::render::RenderToImage(*view);
    const RenderedImage got = qelui::render::RenderToImage(*view);
    const float x = pair->GetChildren()[1]->GetControlRight();
    const float top = pair->GetLinkTop(), bottom = pair->GetLinkBottom();
    const Rect button = pair->GetLinkButton()->UI_GetLocalRectF(true);
    EXPECT_EQ(button.left, x + 20.0f);
    EXPECT_EQ(button.top, top);

    Picture want(got.width, got.height);
    const paintrig::Color black{0, 0, 0, 1};
    want.Stroke(black, 2, {{x, top}, {x + 10, top}});
    want.Stroke(black, 2, {{x + 10, top}, {x + 10, bottom}});
    want.Stroke(black, 2, {{x + 10, bottom}, {x, bottom}});
    std::vector<Rect> skipped = Controls();
    // Each row's label and field are the widgets' drawing.
    for (QVT::PropertyItem* row : view->GetRootItems())
        if (row != pair) {
            QVT::QVTRect r;
            static_cast<QVT::WidgetPropertyItem*>(row)->GetWidget()->GetBounds(&r);
            skipped.push_back(Grown(Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}));
        }
    // Only the bracket's surroundings are compared, so that its few pixels
    // weigh.
    const Rect near{x - 15, top - 15, 45, bottom - top + 30};
    const float W = float(got.width), H = float(got.height);
    skipped.push_back(Rect{0, 0, W, near.top});
    skipped.push_back(Rect{0, near.top + near.height, W, H});
    skipped.push_back(Rect{0, 0, near.left, H});
    skipped.push_back(Rect{near.left + near.width, 0, W, H});
    Compare(got, want, got.height, skipped, "param-list-constrained");
    // The upright is black, inside the bracket is not.
    const uint8_t* upright = got.At(int(x + 10), int((top + bottom) / 2));
    EXPECT_LT(upright[0] + upright[1] + upright[2], 60);
    EXPECT_TRUE(Near(got.At(int(x + 5), int((top + bottom) / 2)), want.At(0, 0)));
}

} // namespace
} // namespace tdtest
