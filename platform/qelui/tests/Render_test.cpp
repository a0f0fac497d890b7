#include "qelui/render/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdio>
#include <limits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "qelcore/SafeSave.h"
#include "qelui/controls/HotText.h"
#include "qelui/controls/MultiColumnTree.h"
#include "qelui/controls/Views.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/Layout.h"
#include "qelui/ui/Theme.h"

using namespace qelui::ui;
using paintrig::Color;
using paintrig::Rect;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path TempPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() /
           (name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            std::to_string(reinterpret_cast<uintptr_t>(&name)) + ".png");
}

// Red, green and blue of a rendered pixel.
std::array<int, 3> Rgb(const qelui::render::RenderedImage& image, int x, int y)
{
    const uint8_t* p = image.At(x, y);
    return {p[2], p[1], p[0]};
}

std::array<int, 3> Rgb(Color c)
{
    return {int(std::lround(c.red * 255)), int(std::lround(c.green * 255)), int(std::lround(c.blue * 255))};
}

// A view that draws a picture whose first pixel row is red and last blue,
// through the flip a bottom-up preview uses: (x, y) to (x + 1, b - y).
class FlippedPreview final : public UI_SubView {
public:
    using UI_SubView::UI_SubView;
    void UI_Draw(paintrig::Paintrig& draw) override
    {
        const int w = 8, h = 6;
        std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
                p[0] = y == h - 1 ? 255 : 0; // blue in the last row
                p[1] = y != 0 && y != h - 1 ? 255 : 0;
                p[2] = y == 0 ? 255 : 0; // red in the first row
                p[3] = 255;
            }
        paintrig::Image image(w, h, paintrig::kPixelLayoutBGRA, std::move(pixels));
        auto* s = draw.GetSurface();
        s->PushState();
        s->Transform(paintrig::Matrix{1, 0, 0, -1, 1, float(h)});
        s->DrawImage(image, {0, 0}, 1);
        s->PopState();
    }
};

} // namespace

// The flip puts the picture's first row at the bottom of the snapshot and
// its last at the top.
TEST(RenderTest, FlippedPreviewRendersUpsideDown)
{
    UI_NodeRef view(new FlippedPreview("preview"));
    view->UI_SetLocalRectF(Rect{0, 0, 9, 6});
    const auto image = qelui::render::RenderToImage(*view);
    ASSERT_EQ(image.width, 9);
    ASSERT_EQ(image.height, 6);
    EXPECT_EQ(Rgb(image, 1, 5), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(Rgb(image, 8, 5), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(Rgb(image, 1, 0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(Rgb(image, 4, 3), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(Rgb(image, 0, 3), Rgb(GetColor(kColorWindowBackground))) << "column 0 is left to the background";
}

// A layout with one node of every kind renders to a PNG that a second
// reader opens at the layout's size, with each filled control where its
// frame says; scale 2 doubles the image.
TEST(RenderTest, EveryKindLayoutToPng)
{
    UI_NodeBuilder builder(paintrig::Make<paintrig::Supplier>());
    UI_NodeRef root = builder.BuildArchive(ReadFile(std::string(QVT_QELUI_TESTS) + "/layouts/EveryKind.xml"));
    ASSERT_TRUE(root);
    const auto path = TempPath("every-kind");
    qelui::render::RenderToPng(*root, zereviz::utility::UTF8to16(path.string()));
    FILE* identify = popen(("identify -format '%w %h' '" + path.string() + "'").c_str(), "r");
    ASSERT_NE(identify, nullptr);
    char answer[64] = {};
    const size_t got = fread(answer, 1, sizeof answer - 1, identify);
    EXPECT_EQ(pclose(identify), 0);
    EXPECT_EQ(std::string(answer, got), "400 300");
    std::filesystem::remove(path);

    const auto image = qelui::render::RenderToImage(*root);
    const Color face{0.8f, 0.8f, 0.8f, 1}, field{1, 1, 1, 1};
    const std::pair<const char*, Color> filled[] = {{"ok", face}, {"cancel", face}, {"edit", field}, {"number", field}};
    const auto background = Rgb(GetColor(kColorWindowBackground));
    for (auto [id, colour] : filled) {
        // Each sits directly in the root, so its frame is in the image's coordinates.
        const Rect f = builder.GetNamedNodes().at(id)->UI_GetLocalRectF();
        const int left = int(f.left), top = int(f.top), right = int(f.left + f.width) - 1,
                  bottom = int(f.top + f.height) - 1;
        for (auto [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}})
            EXPECT_EQ(Rgb(image, x, y), Rgb(colour)) << id << " at " << x << "," << y;
        EXPECT_EQ(Rgb(image, left - 1, top), background) << id << " left of its frame";
        EXPECT_EQ(Rgb(image, right + 1, bottom), background) << id << " right of its frame";
    }
    const auto twice = qelui::render::RenderToImage(*root, 2);
    EXPECT_EQ(twice.width, 800);
    EXPECT_EQ(twice.height, 600);
}

// The container kinds draw their flat look: list rows in the theme's list
// colours with the selection, tabs with the frontmost one in the window
// colour, the splitter's bar, a scroll view's bar where more content lies
// below, and a disclosure triangle that turns when it opens.
TEST(RenderTest, ContainerKindsDrawTheirFlatLook)
{
    using namespace qelui::controls;
    UI_NodeRef root(new UI_SubView("root"));
    root->UI_SetLocalRectF(Rect{0, 0, 400, 300});

    auto* list = new UI_ListBox("list");
    list->UI_SetLocalRectF(Rect{10, 10, 100, 90});
    root->ChildPushBack(UI_NodeRef(list));
    for (int i = 0; i < 3; ++i) {
        UI_ListBoxItemPtr item(new UI_ListBoxItem());
        UI_NodeRef row(new UI_SubView("row" + std::to_string(i)));
        row->UI_SetLocalRectF(Rect{0, 0, 100, 20});
        item->SetRow(row);
        list->InsertItem(item, size_t(i));
    }
    list->SelectItem(2);

    auto* well = new UI_TabWell("well");
    well->UI_SetLocalRectF(Rect{120, 10, 260, 22});
    root->ChildPushBack(UI_NodeRef(well));
    well->AddTab(-1, u"One");
    well->AddTab(-1, u"Two");
    well->SetFrontmost(1);

    auto* split = new UI_SplitterView(kSplitSideBySide, 0.5f, 6, "split");
    split->UI_SetLocalRectF(Rect{120, 50, 206, 60});
    root->ChildPushBack(UI_NodeRef(split));

    auto* scroll = new UI_ScrollView(kScrollVertical, "scroll");
    scroll->UI_SetLocalRectF(Rect{10, 120, 100, 100});
    root->ChildPushBack(UI_NodeRef(scroll));
    scroll->SetContentRectF(Rect{0, 0, 100, 400});

    auto* closed = new UI_DisclosureTriangleButton("closed");
    closed->UI_SetLocalRectF(Rect{120, 130, 12, 12});
    auto* open = new UI_DisclosureTriangleButton("open");
    open->UI_SetLocalRectF(Rect{140, 130, 12, 12});
    open->SetValue(1);
    root->ChildPushBack(UI_NodeRef(closed));
    root->ChildPushBack(UI_NodeRef(open));

    auto* tree = new UI_MultiColumnTree(2, 20, "tree");
    tree->UI_SetLocalRectF(Rect{200, 150, 180, 120});
    root->ChildPushBack(UI_NodeRef(tree));
    zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow> header(new UI_MultiColumnTreeHeaderRow());
    header->AppendColumn(u"Name", 100);
    header->AppendColumn(u"Size", 80);
    tree->SetHeaderRow(header);
    tree->SetGridLines(kTreeHorizontalGridLines | kTreeVerticalGridLines);
    tree->AppendEmptyRows(4);
    tree->SelectRow(tree->GetRow(1).get(), true);

    const auto image = qelui::render::RenderToImage(*root);
    // Tree: the header strip, then plain, selected, plain and alternate rows with
    // a line under each row and between the columns.
    EXPECT_EQ(Rgb(image, 250, 152), Rgb(Color{0.85f, 0.85f, 0.85f, 1}));
    EXPECT_EQ(Rgb(image, 250, 180), Rgb(GetColor(kColorListBackground)));
    EXPECT_EQ(Rgb(image, 250, 200), Rgb(GetColor(kColorListSelection)));
    EXPECT_EQ(Rgb(image, 250, 220), Rgb(GetColor(kColorListBackground)));
    EXPECT_EQ(Rgb(image, 250, 240), Rgb(GetColor(kColorListAlternateRow)));
    EXPECT_EQ(Rgb(image, 250, 150 + 20 + 19), Rgb(Color{0.5f, 0.5f, 0.5f, 1})) << "under the first row";
    EXPECT_EQ(Rgb(image, 200 + 99, 180), Rgb(Color{0.5f, 0.5f, 0.5f, 1})) << "between the columns";
    EXPECT_EQ(Rgb(image, 250, 260), Rgb(GetColor(kColorListBackground))) << "below the rows";
    // Rows: plain, alternate, selected.
    EXPECT_EQ(Rgb(image, 50, 15), Rgb(GetColor(kColorListBackground)));
    EXPECT_EQ(Rgb(image, 50, 35), Rgb(GetColor(kColorListAlternateRow)));
    EXPECT_EQ(Rgb(image, 50, 55), Rgb(GetColor(kColorListSelection)));
    EXPECT_EQ(Rgb(image, 50, 85), Rgb(GetColor(kColorListBackground))) << "below the last row";
    // Tabs: the frontmost in the window colour, the other behind it.
    const Rect front = well->GetTabRect(1), back = well->GetTabRect(0);
    EXPECT_EQ(Rgb(image, int(120 + front.left + front.width / 2), int(10 + front.top + front.height / 2 + 3)),
              Rgb(GetColor(kColorWindowBackground)));
    EXPECT_NE(Rgb(image, int(120 + back.left + 5), int(10 + back.top + 4)), Rgb(GetColor(kColorWindowBackground)));
    // The bar at half of the room left beside it.
    const Rect bar = split->GetBarRect();
    EXPECT_EQ(Rgb(image, int(120 + bar.left + bar.width / 2), 80), Rgb(Color{0.75f, 0.75f, 0.75f, 1}));
    EXPECT_EQ(Rgb(image, int(120 + bar.left - 2), 80), Rgb(GetColor(kColorWindowBackground)));
    // A quarter of the content shows: the thumb fills the bar's top quarter.
    EXPECT_EQ(Rgb(image, 107, 130), Rgb(Color{0.55f, 0.55f, 0.55f, 1}));
    EXPECT_EQ(Rgb(image, 107, 190), Rgb(Color{0.9f, 0.9f, 0.9f, 1}));
    scroll->ScrollTo({0, 300});
    const auto scrolled = qelui::render::RenderToImage(*root);
    EXPECT_EQ(Rgb(scrolled, 107, 130), Rgb(Color{0.9f, 0.9f, 0.9f, 1}));
    EXPECT_EQ(Rgb(scrolled, 107, 210), Rgb(Color{0.55f, 0.55f, 0.55f, 1}));
    // Closed points right: its left edge is inked halfway down, its bottom
    // middle is not; open points down: the reverse.
    const auto ink = [&](int x, int y) { return Rgb(image, x, y) != Rgb(GetColor(kColorWindowBackground)); };
    EXPECT_TRUE(ink(120 + 4, 130 + 6));
    EXPECT_FALSE(ink(120 + 6, 130 + 11));
    EXPECT_TRUE(ink(140 + 6, 130 + 5));
    EXPECT_FALSE(ink(140 + 2, 130 + 9));
}

// Bad scales and sizes are refused before drawing; a failed save leaves the
// old file whole and reports the failure.
TEST(RenderTest, RefusesBadScalesAndReportsFailedSaves)
{
    UI_NodeRef view(new UI_SubView("v"));
    view->UI_SetLocalRectF(Rect{0, 0, 10, 10});
    for (float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 5000.0f})
        EXPECT_THROW(qelui::render::RenderToImage(*view, scale), std::invalid_argument) << scale;
    const auto path = TempPath("failed-save");
    {
        std::ofstream(path, std::ios::binary) << "old";
    }
    {
        zereviz::filesupport::testing::ScopedSafeSaveFailure fail(zereviz::filesupport::testing::SafeSaveStep::Rename);
        EXPECT_ANY_THROW(qelui::render::RenderToPng(*view, zereviz::utility::UTF8to16(path.string())));
    }
    EXPECT_EQ(ReadFile(path.string()), "old");
    std::filesystem::remove(path);
}
