/*
 * Runs menus and the colour theme without a user. Menu answers are queued in UIDriver before the
 * call that shows the menu, and the newest menu entry of its log tells what was shown and chosen.
 * The theme tests set a brightness on the object from Theme::Get() and check the colours or their
 * contrast. That object outlives a single test, so the tests that change it put the brightness
 * back at the end.
 */
#include <vector>

#include <gtest/gtest.h>

#include "qelui/testing/UIDriver.h"
#include "qelui/ui/Theme.h"
#include "qelui/utility/Menu.h"

using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
using namespace qelui::utility;

namespace {

// Builds five top-level entries, one holding a sub-menu: Open, Aspect (checked), a separator, Gone
// (disabled) and More with Deep inside. Inserting an item at 0 and removing it again must leave
// the others as they were, which the logged texts confirm.
OS_MenuRef SampleMenu()
{
    OS_MenuRef menu = CreateOSMenu();
    menu->AppendItem(u"Open", 10);
    menu->AppendItem(u"Aspect", 11, true);
    menu->AppendSeparator();
    menu->AppendItem(u"Gone", 12, false, false);
    OS_MenuRef sub = CreateOSMenu();
    sub->AppendItem(u"Deep", 20);
    menu->AppendSubMenu(u"More", sub);
    menu->InsertItem(0, OS_MenuItem{u"First", 9, false, true, false, {}});
    menu->RemoveItem(0);
    return menu;
}

// Searches from the end to get the newest menu entry, passing over entries of other kinds. The
// result refers into the driver's log, so use it before the next menu runs. With no menu logged it
// throws, which fails the test.
const LogEntry& LastMenu()
{
    const auto& log = UIDriver::GetLog();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->kind == LogEntry::Kind::Menu)
            return *it;
    throw std::runtime_error("no menu logged");
}

} // namespace

TEST(MenuTest, QueuedAnswersChooseAndTheLogShowsTheItems)
{
    UIDriver::Reset();
    qelui::ui::NodeRef<qelui::ui::UI_SubView> root(new qelui::ui::UI_SubView("root"));
    auto* view = new qelui::ui::UI_SubView("view");
    view->UI_SetLocalRectF({10, 20, 100, 100});
    root->ChildPushBack(qelui::ui::UI_NodeRef(view));
    qelui::ui::UI_Node& node = *view;
    const OS_MenuRef menu = SampleMenu();

    // An answer of 0 means that nothing was chosen. Each queue function runs just before its menu,
    // so one case's answer cannot serve another.
    struct Case {
        const char* name;
        std::function<void()> queue;
        bool popup;
        int32_t answer;
    };
    const Case cases[] = {
        {"by command", [] { UIDriver::QueueMenuAnswer(11); }, false, 11},
        {"by text", [] { UIDriver::QueueMenuAnswer(u"Open"); }, true, 10},
        {"in a sub-menu", [] { UIDriver::QueueMenuAnswer(u"Deep"); }, false, 20},
        {"disabled", [] { UIDriver::QueueMenuAnswer(12); }, false, 0},
        {"missing", [] { UIDriver::QueueMenuAnswer(99); }, true, 0},
        {"unanswered", [] {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.queue();
        const int32_t got = c.popup
                                ? qelui::ui::UI_DoPopupMenu(menu, &node, {5, 5, 50, 20}, qelui::ui::kPopupMenuDefault)
                                : qelui::ui::UI_DoContextMenu(menu, &node, {3, 4});
        EXPECT_EQ(got, c.answer);
        const LogEntry& e = LastMenu();
        EXPECT_EQ(e.answer, c.answer);
        // Only an empty queue counts as unscripted. A queued answer that names a disabled or
        // missing item also gives 0, but remains scripted.
        EXPECT_EQ(e.unscripted, std::string(c.name) == "unanswered");
        EXPECT_EQ(e.icon, c.popup ? 1 : 0);
    }
    const LogEntry& e = LastMenu();
    // A sub-menu's items follow their parent, indented by two spaces, and a separator is logged as
    // "-". The states below use the same positions, with the separator counted as disabled.
    EXPECT_EQ(e.texts, (std::vector<zereviz::UTF16String>{u"Open", u"Aspect", u"-", u"Gone", u"More", u"  Deep"}));
    EXPECT_EQ(e.itemStates,
              (std::vector<uint32_t>{0, qelui::testing::kMenuItemChecked, qelui::testing::kMenuItemDisabled,
                                     qelui::testing::kMenuItemDisabled, 0, 0}));
    // The last case was a context menu at (3, 4) in a view placed at (10, 20), so the logged
    // position is (13, 24), with no size.
    EXPECT_EQ(e.menuRect, (qelui::ui::Rect{13, 24, 0, 0}));
    // A menu answer never counts as an unscripted modal run.
    EXPECT_EQ(UIDriver::UnscriptedCount(), 0u);

    menu->SetItemChecked(11, false);
    // Command 20 belongs to Deep, so the call on the outer menu has to reach into the sub-menu.
    // The answer queued next then finds it disabled and gives 0.
    menu->SetItemEnabled(20, false);
    UIDriver::QueueMenuAnswer(20);
    EXPECT_EQ(qelui::ui::UI_DoContextMenu(menu, &node, {0, 0}), 0);
    EXPECT_EQ(LastMenu().itemStates[1], 0u);
    EXPECT_EQ(LastMenu().itemStates[5], qelui::testing::kMenuItemDisabled);
}

TEST(ThemeTest, ColoursFollowTheBrightnessAndChangesReachEveryFunction)
{
    using namespace qelui::ui;
    Theme& theme = Theme::Get();
    const float saved = theme.GetBrightness();
    struct Case {
        int32_t index;
        float dark, light;
    };
    const Case table[] = {{0, 0.15f, 0.90f},   {14, 0.35f, 0.55f}, {15, 0.25f, 0.85f},  {29, 0.85f, 0.10f},
                          {30, 0.50f, 0.55f},  {274, 0.12f, 1.0f}, {275, 0.16f, 0.95f}, {0x11A, 0.80f, 0.05f},
                          {283, 0.30f, 0.70f}, {9999, 0.5f, 0.5f}};
    for (float b : {0.0f, 1.0f, 0.5f}) {
        theme.SetBrightness(b);
        for (const Case& c : table) {
            // A straight line from the dark to the light value: index 0 at brightness 0.5 gives
            // 0.15 + 0.75 * 0.5 = 0.525.
            const float v = c.dark + (c.light - c.dark) * b;
            EXPECT_FLOAT_EQ(GetColor(c.index).red, v) << c.index << " at " << b;
            EXPECT_FLOAT_EQ(GetColor(c.index).alpha, 1) << c.index;
        }
    }
    // Values above the range are clamped, so 7 becomes 1.
    theme.SetBrightness(7);
    EXPECT_EQ(theme.GetBrightness(), 1);

    // The counters are declared before the handles, so they are destroyed after them and no
    // installed function can outlive what it counts in.
    int a = 0, b = 0;
    auto ha = theme.InstallThemeChangedFunction([&] { ++a; });
    auto hb = theme.InstallThemeChangedFunction([&] { ++b; });
    theme.NotifyThemeChanged();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // Giving up the handle removes its function: the next notification raises a to 2 while b stays
    // at 1.
    hb.reset();
    theme.NotifyThemeChanged();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    theme.SetBrightness(saved);
    EXPECT_EQ(GetDefaultBrightness(), kDefaultBrightness);
}

// The contrast ratio as the accessibility guidelines give it, at its ends
// and for two known pairs.
TEST(ThemeTest, ContrastRatioIsTheGuidelinesOne)
{
    using qelui::paintrig::Color;
    const Color black{0, 0, 0, 1}, white{1, 1, 1, 1};
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance, so white and black
    // give 1.05 / 0.05 = 21. The next line shows that the order of the arguments does not matter.
    EXPECT_NEAR(qelui::ui::ContrastRatio(black, white), 21.0f, 0.01f);
    EXPECT_NEAR(qelui::ui::ContrastRatio(white, black), 21.0f, 0.01f);
    EXPECT_NEAR(qelui::ui::ContrastRatio(white, white), 1.0f, 0.001f);
    // #767676 on white is the lightest grey that passes 4.5:1; #B2B2B2 fails.
    EXPECT_NEAR(qelui::ui::ContrastRatio(Color{0x76 / 255.0f, 0x76 / 255.0f, 0x76 / 255.0f, 1}, white), 4.54f, 0.01f);
    EXPECT_NEAR(qelui::ui::ContrastRatio(Color{0xB2 / 255.0f, 0xB2 / 255.0f, 0xB2 / 255.0f, 1}, white), 2.12f, 0.01f);
}

// With readable colours on, at every brightness: texts, disabled texts and
// list texts read at 4.5:1 on the window, the list, its alternate rows and
// the selection; the selection stands apart from the rows; disabled text
// differs from the enabled one. Off again, the table's greys come back.
TEST(ThemeTest, ReadableColoursReadOnEveryGround)
{
    using namespace qelui::ui;
    Theme& theme = Theme::Get();
    const float saved = theme.GetBrightness();
    theme.SetReadableColors(true);
    // Counting in whole steps avoids adding up rounding errors, so both ends, 0 and 1, are reached
    // exactly.
    for (int step = 0; step <= 20; ++step) {
        const float b = step / 20.0f;
        theme.SetBrightness(b);
        for (int32_t ground :
             {kColorWindowBackground, kColorListBackground, kColorListAlternateRow, kColorListSelection})
            for (int32_t ink : {kColorText, kColorDisabledText, kColorListText})
                EXPECT_GE(ContrastRatio(GetColor(ink), GetColor(ground)), 4.5f)
                    << "ink " << ink << " on " << ground << " at " << b;
        for (int32_t row : {kColorListBackground, kColorListAlternateRow})
            EXPECT_GE(ContrastRatio(GetColor(kColorListSelection), GetColor(row)), 1.4f) << row << " at " << b;
        EXPECT_GT(ContrastRatio(GetColor(kColorText), GetColor(kColorDisabledText)), 1.1f) << b;
    }
    // Switched off before the brightness is restored, as later tests share the theme. At 0.25 the
    // text colour is 0.85 - 0.75 * 0.25 = 0.6625 again.
    theme.SetReadableColors(false);
    theme.SetBrightness(0.25f);
    EXPECT_FLOAT_EQ(GetColor(kColorText).red, 0.85f + (0.10f - 0.85f) * 0.25f);
    theme.SetBrightness(saved);
}
