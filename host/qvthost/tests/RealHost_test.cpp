// The qvthost program as a user meets it, from outside: started as its
// own process under the X server (with or without a window manager, as
// QVT_TEST_WM names one), driven with real X input only (XTest pointer
// clicks, wheel turns and key presses, a paste of a text it put on the
// clipboard, another program's drag, a resize
// asked of the X server), and read only through what any X client or the
// user has: the window list and its titles, the screen's pixels (texts
// found by their own rendering), the files the host writes (the queue
// file, the preferences, the presets, the outputs) and its report. One
// value changed on every Preferences page; two sources come through the
// file chooser, a preset is saved under a typed name, two sources come by
// a drag from another program; the window is widened; the queue runs;
// Quit; a second start shows the restored rows before any click, each
// text once, and rows that scroll under the header, not over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pango/pangocairo.h>

#include "DesktopOpener.h"
#include "ProcessText.h"
#include "RealInput.h"
#include "ScreenPixels.h"
#include <X11/Xatom.h>

namespace {

namespace fs = std::filesystem;
using qelui::gtk::testing::ChildProgram;
using qelui::gtk::testing::RealInput;
using qelui::gtk::testing::ScreenPoint;

constexpr const char* kTitle = "Tollan Reelmill";
// The queue window's layout (its resource) at the smallest frame.
constexpr int kLayoutWidth = 809, kLayoutHeight = 635;
// Each name has a first letter of its own: the chooser completes a typed
// name without a list of choices.
constexpr const char* kSources[] = {"alpha", "bravo", "charlie", "delta"};

using qvthost_test::Output;
using qvthost_test::Read;

// What any X client can learn about the screen.
class Screen {
public:
    Screen()
    {
        mDisplay = XOpenDisplay(nullptr);
        if (mDisplay == nullptr)
            throw std::runtime_error("no X display");
        // Windows come and go while the tree is walked: a window gone
        // between two requests is passed over, not the end of the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Screen() { XCloseDisplay(mDisplay); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The viewable windows' titles and ids, the whole tree.
    std::vector<std::pair<std::string, ::Window>> Titled()
    {
        std::vector<std::pair<std::string, ::Window>> out;
        Walk(DefaultRootWindow(mDisplay), out);
        return out;
    }
    ::Window Find(const std::string& title)
    {
        for (const auto& [t, w] : Titled())
            if (t == title)
                return w;
        return 0;
    }
    // A viewable window whose title is none of `known`.
    ::Window FindOther(const std::vector<std::string>& known, std::string* title = nullptr)
    {
        for (const auto& [t, w] : Titled())
            if (!t.empty() && std::find(known.begin(), known.end(), t) == known.end()) {
                if (title != nullptr)
                    *title = t;
                return w;
            }
        return 0;
    }
    // The window's inside on the screen: left, top, width, height.
    std::array<int, 4> Geometry(::Window w)
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(mDisplay, w, &a))
            return {0, 0, 0, 0};
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates(mDisplay, w, DefaultRootWindow(mDisplay), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }
    // The screen's pixels in a rectangle, 0xRRGGBB row by row.
    std::vector<uint32_t> Pixels(int x, int y, int width, int height)
    {
        return qvthost_test::ScreenPixelsIn(mDisplay, x, y, width, height);
    }
    Display* Get() const { return mDisplay; }

private:
    void Walk(::Window w, std::vector<std::pair<std::string, ::Window>>& out)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(mDisplay, w, &a) || a.map_state != IsViewable)
            return;
        char* name = nullptr;
        if (XFetchName(mDisplay, w, &name) && name != nullptr) {
            out.emplace_back(name, w);
            XFree(name);
        }
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(mDisplay, w, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i)
                Walk(children[i], out);
            if (children != nullptr)
                XFree(children);
        }
    }
    Display* mDisplay = nullptr;
};

// Waits (a hang bound, not a speed target) until `done` holds.
void Shot(const std::string& name)
{
    if (std::getenv("QVT_TEST_SHOTS") != nullptr)
        std::system(("import -window root /tmp/qvt-shot-" + name + ".png").c_str());
}

template <class F>
bool WaitFor(F done, std::chrono::seconds bound = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// A text on the clipboard, as another program puts it there after a copy:
// it owns the selection and answers every request for it until it goes.
class ClipboardText {
public:
    explicit ClipboardText(std::string text) : mText(std::move(text))
    {
        mDisplay = XOpenDisplay(nullptr);
        if (mDisplay == nullptr)
            throw std::runtime_error("no X display for the clipboard");
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1, 1, 0, 0, 0);
        mClipboard = XInternAtom(mDisplay, "CLIPBOARD", False);
        mUtf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
        mTargets = XInternAtom(mDisplay, "TARGETS", False);
        XSetSelectionOwner(mDisplay, mClipboard, mWindow, CurrentTime);
        XSync(mDisplay, False);
        mThread = std::thread([this] { Serve(); });
    }
    ~ClipboardText()
    {
        mStop = true;
        mThread.join();
        XDestroyWindow(mDisplay, mWindow);
        XCloseDisplay(mDisplay);
    }
    ClipboardText(const ClipboardText&) = delete;
    ClipboardText& operator=(const ClipboardText&) = delete;

    // How many times a program has taken the text so far.
    int Served() const { return mServed; }

private:
    void Serve()
    {
        while (!mStop) {
            if (XPending(mDisplay) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = request.display;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = None;
            const Atom property = request.property != None ? request.property : request.target;
            bool text = false;
            if (request.target == mTargets) {
                const Atom offered[] = {mTargets, mUtf8, XA_STRING};
                XChangeProperty(mDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 3);
                reply.property = property;
            } else if (request.target == mUtf8 || request.target == XA_STRING) {
                XChangeProperty(mDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(mText.data()), int(mText.size()));
                reply.property = property;
                text = true;
            }
            XSendEvent(mDisplay, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            // The answer is at the server before the text counts as taken,
            // so input sent after that reaches the program behind it.
            XSync(mDisplay, False);
            if (text)
                ++mServed;
        }
    }
    std::string mText;
    Display* mDisplay = nullptr;
    ::Window mWindow = 0;
    Atom mClipboard = None, mUtf8 = None, mTargets = None;
    std::atomic<bool> mStop{false};
    std::atomic<int> mServed{0};
    std::thread mThread;
};

// Pixels of the finished status's green light.
int GreenPixels(const std::vector<uint32_t>& pixels)
{
    int count = 0;
    for (uint32_t p : pixels)
        count += ((p >> 8) & 0xFF) > 140 && ((p >> 16) & 0xFF) < 100 && (p & 0xFF) < 120 ? 1 : 0;
    return count;
}

// Row bands of the queue list with text in them: each row's source name
// is dark ink on the list's light ground.
int InkedRowBands(const std::vector<uint32_t>& pixels, int width, int rowHeight)
{
    const int height = int(pixels.size()) / width;
    int bands = 0;
    for (int top = 0; top + rowHeight <= height; top += rowHeight) {
        bool ink = false;
        for (int y = top; y < top + rowHeight && !ink; ++y)
            for (int x = 0; x < width && !ink; ++x) {
                const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                ink = ((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96;
            }
        bands += ink ? 1 : 0;
    }
    return bands;
}

// A text as the window draws it: the pinned family at `px` pixels,
// grey-scale and unhinted, as the queue window's view sets its screen;
// the pixels fully inked and those left clear, in the text's box.
struct TextMask {
    int width = 0, height = 0;
    std::vector<std::pair<int, int>> ink, clear;
    // Every pixel's coverage, less their mean.
    std::vector<double> shape;
};

TextMask MaskOf(const std::string& text, double px)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 800, 60);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_context_changed(layout);
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, 2, 2);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int left = 800, top = 60, right = -1, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 800; ++x)
            if (data[y * stride + x] > 0)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
    TextMask mask;
    if (right >= 0) {
        mask.width = right - left + 1;
        mask.height = bottom - top + 1;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const int a = data[y * stride + x];
                mask.shape.push_back(a);
                if (a > 190)
                    mask.ink.emplace_back(x - left, y - top);
                else if (a < 12)
                    mask.clear.emplace_back(x - left, y - top);
            }
    }
    if (!mask.shape.empty()) {
        const double mean = std::accumulate(mask.shape.begin(), mask.shape.end(), 0.0) / double(mask.shape.size());
        for (double& a : mask.shape)
            a -= mean;
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return mask;
}

using qvthost_test::Luminance;

// The places in a picture (`width` wide) where the text shows, in any ink
// on any ground: its inked pixels alike (nine in ten), the gaps between
// its strokes of another shade (four in five), and the picture there
// following the text's shape closely (a correlation of `closeness` or more,
// either sign: a name one letter off stays below 0.98). Places a pixel or two apart count once.
std::vector<std::pair<int, int>> FindText(const std::vector<uint32_t>& pixels, int width, const TextMask& mask,
                                          double closeness)
{
    std::vector<std::pair<int, int>> found;
    const int height = width > 0 ? int(pixels.size()) / width : 0;
    if (mask.ink.empty())
        return found;
    std::vector<int> lum(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        lum[i] = Luminance(pixels[i]);
    const size_t inkMisses = mask.ink.size() / 10, clearMisses = mask.clear.size() / 5;
    std::vector<int> inks;
    for (int y = 0; y + mask.height <= height; ++y)
        for (int x = 0; x + mask.width <= width; ++x) {
            auto at = [&](std::pair<int, int> p) {
                return lum[size_t(y + p.second) * size_t(width) + size_t(x + p.first)];
            };
            inks.clear();
            for (const auto& p : mask.ink)
                inks.push_back(at(p));
            std::nth_element(inks.begin(), inks.begin() + ptrdiff_t(inks.size() / 2), inks.end());
            const int ink = inks[inks.size() / 2];
            size_t misses = 0;
            for (int l : inks)
                misses += std::abs(l - ink) > 64 ? 1 : 0;
            if (misses > inkMisses)
                continue;
            misses = 0;
            for (const auto& p : mask.clear)
                if (std::abs(at(p) - ink) <= 48 && ++misses > clearMisses)
                    break;
            if (misses > clearMisses)
                continue;
            double sum = 0, squares = 0, shape = 0, product = 0;
            for (int j = 0; j < mask.height; ++j)
                for (int i = 0; i < mask.width; ++i) {
                    const double l = lum[size_t(y + j) * size_t(width) + size_t(x + i)];
                    const double c = mask.shape[size_t(j) * size_t(mask.width) + size_t(i)];
                    sum += l, squares += l * l, shape += c * c, product += c * l;
                }
            const double n = double(mask.shape.size());
            const double spread = squares - sum * sum / n;
            if (spread <= 0 || std::abs(product) < closeness * std::sqrt(spread * shape))
                continue;
            const bool near = std::any_of(found.begin(), found.end(), [&](const std::pair<int, int>& f) {
                return std::abs(f.first - x) <= 2 && std::abs(f.second - y) <= 2;
            });
            if (!near)
                found.emplace_back(x, y);
        }
    return found;
}

// A closed pop-up's text and the window's labels draw a little off their
// rendering here (a correlation of 0.986); the lists' and fields' texts
// as rendered.
constexpr double kClosed = 0.98;

class RealHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v sox >/dev/null && command -v ffprobe >/dev/null") != 0)
            GTEST_SKIP() << "sox and ffprobe are needed (Debian packages sox and ffmpeg)";
        mHome = fs::temp_directory_path() / ("qvt-realhost-" + std::to_string(getpid()));
        fs::remove_all(mHome);
        fs::create_directories(mHome / "plugins");
        fs::create_directories(mHome / "media");
        for (const char* plugin : {QVTHOST_WAVIN, QVTHOST_WAVOUT})
            fs::copy_file(plugin, mHome / "plugins" / fs::path(plugin).filename());
        for (const char* name : kSources)
            // Long enough that the queue's run lasts several of the screen's
            // polls on a loaded machine, so its progress bar is seen moving.
            ASSERT_EQ(
                std::system(
                    ("sox -n -r 44100 -c 2 -b 16 '" + Media(name).string() + "' synth 120 sine 440 gain -6").c_str()),
                0);
        // The user's stored choices: finished items stay in the saved
        // queue, and the queue starts only when asked.
        fs::create_directories(mHome / "prefs");
        std::ofstream(mHome / "prefs" / "QVTPrefs.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropList version=\"1\">\n  <Section key=\"QVT\">\n"
               "    <Bool key=\"RemoveOnExit\">false</Bool>\n    <Bool key=\"StartWhenIdle\">false</Bool>\n"
               "  </Section>\n</PropList>\n";
        setenv("QVT_HOME", mHome.c_str(), 1);
        setenv("HOME", mHome.c_str(), 1);
        setenv("QVT_PREFS_DIR", (mHome / "prefs").c_str(), 1);
        setenv("QVT_PLUGINS_DIR", (mHome / "plugins").c_str(), 1);
        for (const char* name :
             {"QVT_HEADLESS", "QVT_UI", "QVT_USER_PLUGINS_DIR", "QVT_REGISTRY_DIR", "QVT_USER_DOCS_DIR", "QVT_APP_DIR"})
            unsetenv(name);
        // A window manager when the run asks for one.
        if (const char* wm = std::getenv("QVT_TEST_WM"); wm != nullptr && *wm != '\0') {
            mWindowManager.emplace(std::vector<std::string>{wm});
            const Atom check = XInternAtom(mScreen.Get(), "_NET_SUPPORTING_WM_CHECK", False);
            ASSERT_TRUE(WaitFor([&] {
                Atom type;
                int format;
                unsigned long items = 0, after;
                unsigned char* data = nullptr;
                XGetWindowProperty(mScreen.Get(), DefaultRootWindow(mScreen.Get()), check, 0, 1, False, AnyPropertyType,
                                   &type, &format, &items, &after, &data);
                if (data != nullptr)
                    XFree(data);
                return items > 0;
            })) << wm
                << " did not start";
        }
    }
    void TearDown() override
    {
        mWindowManager.reset();
        if (!mHome.empty())
            fs::remove_all(mHome);
    }
    fs::path Media(const std::string& name) const { return mHome / "media" / (name + ".wav"); }

    // The host started; answers its window once it shows.
    ::Window Start(std::optional<ChildProgram>& host)
    {
        host.emplace(std::vector<std::string>{QVTHOST_PATH, "--gui"});
        ::Window window = 0;
        WaitFor([&] { return (window = mScreen.Find(kTitle)) != 0; });
        // The first frame drawn.
        if (window != 0)
            Settled(window);
        return window;
    }
    // True once the window's content stays the same over several polls of
    // the screen (drawn, and nothing more coming), however long the host
    // takes to get there; false when it kept changing for the whole bound.
    bool Settled(::Window window, std::chrono::seconds bound = std::chrono::seconds(120))
    {
        std::vector<uint32_t> last;
        int same = 0;
        return WaitFor(
            [&] {
                const auto g = mScreen.Geometry(window);
                std::vector<uint32_t> now = mScreen.Pixels(g[0], g[1], g[2], g[3]);
                same = !now.empty() && now == last ? same + 1 : 0;
                last = std::move(now);
                return same >= 6;
            },
            bound);
    }
    // The outputs the queue made beside the sources. Each is moved there
    // whole once it is written, so one listed here is complete.
    std::vector<fs::path> Outputs() const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(mHome / "media"))
            if (e.path().extension() == ".wav" && std::none_of(std::begin(kSources), std::end(kSources),
                                                               [&](const char* n) { return e.path() == Media(n); }))
                out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    // A point of the queue window's content (its layout's coordinates).
    ScreenPoint At(::Window window, int x, int y)
    {
        const auto g = mScreen.Geometry(window);
        return {g[0] + x, g[1] + MenuBarHeight(window) + y};
    }
    // The content lies under the menu bar and keeps the layout's height
    // until the window is resized.
    int MenuBarHeight(::Window window)
    {
        if (mBar < 0)
            mBar = mScreen.Geometry(window)[3] - kLayoutHeight;
        return mBar;
    }
    // File > Quit from the menu bar: the File menu opened by a click, its
    // last item (Quit) chosen with the keys.
    void Quit(RealInput& input, ::Window window)
    {
        if (!OpenFileMenu(input, window))
            ADD_FAILURE() << "the File menu did not open";
        input.Key(XK_Up);
        input.Key(XK_Return);
    }
    // The File menu opened by a click on the bar; true once it shows (the
    // screen below the bar changed), however long the host takes.
    bool OpenFileMenu(RealInput& input, ::Window window)
    {
        const auto g = mScreen.Geometry(window);
        const int bar = MenuBarHeight(window);
        auto below = [&] { return mScreen.Pixels(g[0] + 4, g[1] + bar + 4, 120, 60); };
        const std::vector<uint32_t> before = below();
        input.Click({g[0] + 20, g[1] + bar / 2});
        return WaitFor([&] { return below() != before; });
    }
    // File > Preferences... from the menu bar (the item above Quit);
    // answers the dialog's window once it shows.
    ::Window OpenPreferences(RealInput& input, ::Window window)
    {
        if (!OpenFileMenu(input, window))
            ADD_FAILURE() << "the File menu did not open";
        input.Key(XK_Up);
        input.Key(XK_Up);
        input.Key(XK_Return);
        ::Window dialog = 0;
        WaitFor([&] { return (dialog = mScreen.Find("Preferences")) != 0; });
        if (dialog != 0)
            Settled(dialog);
        return dialog;
    }
    // The toolkit's paged dialog: the page right of a 150-wide list, OK and
    // Cancel (90 x 22) at the bottom right, margins of 10.
    ScreenPoint InPage(::Window dialog, int x, int y)
    {
        const auto g = mScreen.Geometry(dialog);
        return {g[0] + 10 + 150 + 10 + x, g[1] + 10 + y};
    }
    void Press(RealInput& input, ::Window dialog, bool ok)
    {
        const auto g = mScreen.Geometry(dialog);
        input.Click({g[0] + g[2] - 10 - 45 - (ok ? 100 : 0), g[1] + g[3] - 10 - 11});
        WaitFor([&] { return mScreen.Find("Preferences") == 0; });
    }
    // Where the text shows in the screen's rectangle (left, top, width,
    // height), at the window's two text sizes (12 px, 11 px in the export
    // settings); in the screen's coordinates.
    std::vector<std::pair<int, int>> Shows(const std::string& text, std::array<int, 4> r, double closeness = 0.99)
    {
        r[2] = std::min(r[2], DisplayWidth(mScreen.Get(), 0) - r[0]);
        r[3] = std::min(r[3], DisplayHeight(mScreen.Get(), 0) - r[1]);
        const std::vector<uint32_t> pixels = mScreen.Pixels(r[0], r[1], r[2], r[3]);
        std::vector<std::pair<int, int>> places;
        for (double px : {12.0, 11.0})
            for (auto [x, y] : FindText(pixels, r[2], MaskOf(text, px), closeness))
                places.emplace_back(r[0] + x, r[1] + y);
        return places;
    }
    // A click that opens a pop-up's list: answers once the screen below
    // the pop-up changed.
    bool OpenList(RealInput& input, ScreenPoint at)
    {
        const std::vector<uint32_t> before = mScreen.Pixels(at.x - 10, at.y + 12, 120, 40);
        input.Click(at);
        return WaitFor([&] { return mScreen.Pixels(at.x - 10, at.y + 12, 120, 40) != before; });
    }
    // Waits for the host's end; answers its report.
    std::string WaitForEnd(ChildProgram& host) { return host.ReadToEnd(std::chrono::seconds(60)); }

    fs::path mHome;
    Screen mScreen;
    std::optional<ChildProgram> mWindowManager;
    int mBar = -1;
};

TEST_F(RealHost, AddDropResizeRunQuitAndRestore)
{
    RealInput input(false);
    const int treeLeft = 15, treeTop = 15, treeHeight = 340;
    std::optional<ChildProgram> host;
    ::Window window = Start(host);
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
    const auto first = mScreen.Geometry(window);
    EXPECT_EQ(first[2], kLayoutWidth);

    // 0. File > Preferences...: one value changed on every page, OK; opened
    // again, each page shows its change. A change then cancelled is not kept.
    {
        // Each page's row in the dialog's list, and a control on the page
        // (the point clicked, and the rectangle that shows its value).
        struct Change {
            const char* page;
            int row;
            int x, y;
            std::array<int, 4> shows;
            // A text field: focus leaves it after the change, so neither
            // caret nor selection lies over its value.
            bool field = false;
        };
        const Change changes[] = {
            // "Preview while encoding" off.
            {"General", 0, 16 + 6, 103 + 6, {16, 103, 12, 12}},
            // "Save Media Cache files next to originals when possible" on.
            {"Media", 1, 7 + 15 + 6, 16 + 20 + 7, {7 + 15, 16 + 20 + 1, 12, 12}},
            // "Write XMP ID to Files on Import" off.
            {"Metadata", 2, 12 + 6, 10 + 7, {12, 10 + 1, 12, 12}},
            // The shared memory one step up (its + button, the last 22 px of
            // its 80): 2 GB, then 3.
            {"Memory", 3, 396, 44, {327, 36, 50, 16}, true},
        };
        auto patch = [&](::Window dialog, const Change& c) {
            const ScreenPoint at = InPage(dialog, c.shows[0], c.shows[1]);
            return mScreen.Pixels(at.x, at.y, c.shows[2], c.shows[3]);
        };
        // A page shown: its row in the list takes the selection's blue (blue
        // well above red; the list's ground is grey).
        auto showPage = [&](::Window dialog, const Change& c) {
            const auto g = mScreen.Geometry(dialog);
            input.Click({g[0] + 10 + 60, g[1] + 10 + 9 + c.row * 18});
            const bool shown = WaitFor([&] {
                const uint32_t p = mScreen.Pixels(g[0] + 10 + 140, g[1] + 10 + 9 + c.row * 18, 1, 1).at(0);
                return int(p & 0xFF) > int((p >> 16) & 0xFF) + 60;
            });
            // The pointer away from the page, so no control shows hover.
            input.MoveTo({g[0] + g[2] - 20, g[1] + g[3] / 2});
            Settled(dialog);
            return shown;
        };
        ::Window dialog = OpenPreferences(input, window);
        ASSERT_NE(dialog, 0u) << "File > Preferences... opened no dialog";
        std::vector<std::vector<uint32_t>> before, after;
        for (const Change& c : changes) {
            ASSERT_TRUE(showPage(dialog, c)) << c.page << " page not shown";
            before.push_back(patch(dialog, c));
            input.Click(InPage(dialog, c.x, c.y));
            ASSERT_TRUE(WaitFor([&] { return patch(dialog, c) != before.back(); }))
                << c.page << ": the value did not change on screen";
            // A text field keeps no caret or selection over its value.
            if (c.field)
                input.Key(XK_Tab);
            input.MoveTo({InPage(dialog, 0, 0).x + 400, InPage(dialog, 0, 0).y + 300});
            Settled(dialog);
            after.push_back(patch(dialog, c));
            Shot(std::string("prefs-") + c.page);
        }
        Press(input, dialog, true);
        ASSERT_EQ(mScreen.Find("Preferences"), 0u) << "OK did not close the dialog";
        dialog = OpenPreferences(input, window);
        ASSERT_NE(dialog, 0u);
        for (size_t i = 0; i < std::size(changes); ++i) {
            ASSERT_TRUE(showPage(dialog, changes[i])) << changes[i].page << " page not shown";
            EXPECT_EQ(patch(dialog, changes[i]), after[i]) << changes[i].page << ": the change was not kept";
            EXPECT_NE(patch(dialog, changes[i]), before[i]) << changes[i].page;
        }
        // The General switch clicked back on, then Cancel: it stays off.
        ASSERT_TRUE(showPage(dialog, changes[0]));
        input.Click(InPage(dialog, changes[0].x, changes[0].y));
        ASSERT_TRUE(WaitFor([&] { return patch(dialog, changes[0]) != after[0]; }));
        Press(input, dialog, false);
        ASSERT_EQ(mScreen.Find("Preferences"), 0u) << "Cancel did not close the dialog";
        dialog = OpenPreferences(input, window);
        ASSERT_NE(dialog, 0u);
        ASSERT_TRUE(showPage(dialog, changes[0]));
        EXPECT_EQ(patch(dialog, changes[0]), after[0]) << "Cancel kept the change";
        Press(input, dialog, false);
        ASSERT_EQ(mScreen.Find("Preferences"), 0u) << "Cancel did not close the dialog";
    }

    // 1. Two sources through the file chooser: Add..., the location pasted
    // (Control+L, Control+V), Return. A typed path would race the entry's
    // completion: on a busy machine a completion worked out for a shorter
    // text comes in after later keys and lands inside the path.
    for (const char* name : {"alpha", "bravo"}) {
        // The buttons keep the right edge of the list's area.
        input.Click(At(window, kLayoutWidth - 15 - 20, treeTop + 72 + 9));
        std::string chooserTitle;
        ::Window chooser = 0;
        ASSERT_TRUE(WaitFor([&] { return (chooser = mScreen.FindOther({kTitle}, &chooserTitle)) != 0; }))
            << "Add... opened no file chooser";
        Settled(chooser);
        input.Key(XK_l, false, true);
        Settled(chooser);
        // From the home folder: the path passes no crowded folder.
        ClipboardText path("~/media/" + std::string(name) + ".wav");
        input.Key(XK_v, false, true);
        ASSERT_TRUE(WaitFor([&] { return path.Served() > 0; })) << "the chooser took nothing from the clipboard";
        Settled(chooser);
        input.Key(XK_Return);
        const bool closed = WaitFor([&] { return mScreen.FindOther({kTitle}) == 0; });
        if (!closed)
            Shot("chooser");
        ASSERT_TRUE(closed) << "the file chooser \"" << chooserTitle << "\" stayed open";
    }

    // 2. A preset of the user's own. The first row's preset pop-up, its
    // last item (Edit Export Settings...); in the dialog the channels set to
    // Mono (the first of that pop-up), so the preset is Custom; Save Preset;
    // the name typed in the name dialog; OK. The name then shows in the
    // dialog's preset pop-up and its list, and, after OK, in the row's list.
    constexpr const char* kPreset = "Kestrel Mono";
    // The row's preset pop-up: the Preset column's first 30 px.
    const int presetPopupX = 332;
    {
        ASSERT_TRUE(OpenList(input, At(window, presetPopupX, treeTop + 20 + 10))) << "the row's pop-up did not open";
        input.Key(XK_End);
        input.Key(XK_Return);
        ::Window settings = 0;
        ASSERT_TRUE(WaitFor([&] { return (settings = mScreen.Find("Export Settings")) != 0; }))
            << "Edit Export Settings... opened no dialog";
        // The dialog keeps its size; its controls by their place in it.
        auto in = [&](int x, int y) {
            const auto g = mScreen.Geometry(settings);
            return ScreenPoint{g[0] + x, g[1] + y};
        };
        const auto presetArea = [&] {
            const ScreenPoint p = in(615, 68);
            return std::array<int, 4>{p.x, p.y, 180, 26};
        };
        // Once laid out, the dialog is 899 wide.
        ASSERT_TRUE(WaitFor([&] { return mScreen.Geometry(settings)[2] == 899; })) << mScreen.Geometry(settings)[2];
        ASSERT_TRUE(WaitFor([&] { return !Shows("WAV 48 kHz 16-bit Stereo", presetArea(), kClosed).empty(); }))
            << "the dialog's preset pop-up does not show the row's preset";
        ASSERT_TRUE(OpenList(input, in(725, 489))) << "the channels pop-up did not open";
        input.Key(XK_Home);
        input.Key(XK_Return);
        ASSERT_TRUE(WaitFor([&] { return !Shows("Custom", presetArea(), kClosed).empty(); }))
            << "a changed setting does not make the preset Custom";
        input.Click(in(808, 81));
        ::Window name = 0;
        if (!WaitFor([&] { return (name = mScreen.Find("Choose Name")) != 0; }))
            Shot("save-preset");
        ASSERT_NE(name, 0u) << "Save Preset opened no name dialog";
        const auto n = mScreen.Geometry(name);
        input.Click({n[0] + 15 + 100, n[1] + 34 + 9});
        input.Key(XK_a, false, true);
        input.Type(kPreset);
        EXPECT_TRUE(WaitFor([&] {
            return Shows(kPreset, {n[0], n[1], n[2], n[3]}).size() == 1;
        })) << "the typed name does not show once in its field";
        input.Click({n[0] + 164 + 45, n[1] + 118 + 11});
        ASSERT_TRUE(WaitFor([&] { return mScreen.Find("Choose Name") == 0; })) << "OK left the name dialog open";
        EXPECT_TRUE(WaitFor([&] { return Shows(kPreset, presetArea(), kClosed).size() == 1; }))
            << "the dialog's preset pop-up does not show the saved preset";
        // The pop-up's list has it too (the list covers the pop-up).
        ASSERT_TRUE(OpenList(input, in(700, 81))) << "the dialog's preset pop-up did not open";
        Settled(settings);
        const auto g = mScreen.Geometry(settings);
        EXPECT_EQ(Shows(kPreset, {g[0] + 600, g[1], 300, 300}).size(), 1u) << "the saved preset is not in the list";
        Shot("dialog-list");
        input.Key(XK_Escape);
        Settled(settings);
        input.Click(in(731, 595));
        ASSERT_TRUE(WaitFor([&] { return mScreen.Find("Export Settings") == 0; })) << "OK left the dialog open";
        // The row's own text is cut to its cell; its list, which opens over
        // the list's top, gives the name whole.
        const auto rowList = [&] {
            const ScreenPoint p = At(window, presetPopupX - 40, 0);
            return std::array<int, 4>{p.x, p.y, 400, 300};
        };
        EXPECT_TRUE(WaitFor([&] { return Shows(kPreset, rowList()).empty(); }));
        ASSERT_TRUE(OpenList(input, At(window, presetPopupX, treeTop + 20 + 10)));
        Settled(window);
        EXPECT_EQ(Shows(kPreset, rowList()).size(), 1u) << "the saved preset is not in the row's list";
        Shot("row-list");
        input.Key(XK_Escape);
        EXPECT_TRUE(WaitFor([&] { return Shows(kPreset, rowList()).empty(); })) << "Escape left the row's list open";
        // The preset file, under the user's own name.
        bool saved = false;
        for (const auto& e : fs::recursive_directory_iterator(mHome))
            saved = saved || e.path().filename().string().find(kPreset) != std::string::npos;
        EXPECT_TRUE(saved) << "no preset file named " << kPreset;
    }

    // 3. Two files dragged in from another program.
    {
        ChildProgram source({QVTHOST_DRAG_SOURCE, Media("charlie").string(), Media("delta").string()});
        const ScreenPoint from = qelui::gtk::testing::StartDragSource(source);
        input.DragAcross(from, At(window, treeLeft + 200, treeTop + treeHeight - 60));
        EXPECT_EQ(source.WaitForLine("sent "), "sent text/uri-list");
        source.WaitForLine("end");
    }
    auto listPixels = [&] {
        return mScreen.Pixels(At(window, treeLeft + 4, treeTop).x, At(window, 0, treeTop + 20).y, 120, treeHeight - 20);
    };
    EXPECT_TRUE(WaitFor([&] { return InkedRowBands(listPixels(), 120, 21) >= 4; })) << "the dropped rows did not show";
    Settled(window);
    Shot("1-four");
    const std::vector<uint32_t> listOfFour = listPixels();

    // 4. The window widened by 200 through the X server.
    XResizeWindow(mScreen.Get(), window, unsigned(kLayoutWidth + 200), unsigned(first[3]));
    XSync(mScreen.Get(), False);
    ASSERT_TRUE(WaitFor([&] { return mScreen.Geometry(window)[2] == kLayoutWidth + 200; }));
    // Laid out again at the new width before the buttons are clicked there.
    Settled(window);

    // 5. Start Queue (the first button, at the widened right edge): the
    // progress bar under the list fills while the four outputs are made.
    const ScreenPoint barAt = At(window, 15, 567 + 2);
    const std::vector<uint32_t> idleBar = mScreen.Pixels(barAt.x, barAt.y, kLayoutWidth + 200 - 30, 15);
    input.Click(At(window, kLayoutWidth + 200 - 15 - 20, treeTop + 9));
    bool barMoved = false;
    // Four sources of two minutes each: a hang bound for a machine loaded
    // several times over, not a speed target.
    const bool finished = WaitFor(
        [&] {
            if (mScreen.Pixels(barAt.x, barAt.y, kLayoutWidth + 200 - 30, 15) != idleBar)
                barMoved = true;
            return Outputs().size() >= 4;
        },
        std::chrono::seconds(600));
    // The rows' status lights lie under the Status column, the last 75 of
    // the widened list (the list ends where the buttons' room begins).
    auto statusColumn = [&] {
        const ScreenPoint at = At(window, kLayoutWidth + 200 - 15 - 138 - 75 + 4, treeTop + 20);
        return mScreen.Pixels(at.x, at.y, 75 - 8, 4 * 21);
    };
    // The last row's light turns once its output is moved in: every row lit.
    auto rowsLit = [&] {
        const std::vector<uint32_t> column = statusColumn();
        const size_t row = size_t(75 - 8) * 21;
        for (size_t r = 0; r < 4; ++r)
            if (GreenPixels(
                    std::vector<uint32_t>(column.begin() + long(r * row), column.begin() + long((r + 1) * row))) == 0)
                return false;
        return true;
    };
    EXPECT_TRUE(WaitFor(rowsLit)) << "not every row shows its finished status";
    Shot("2-done");
    auto beforeStatus = [&] {
        const ScreenPoint at = At(window, treeLeft + 4, treeTop + 20);
        return mScreen.Pixels(at.x, at.y, kLayoutWidth + 200 - 15 - 138 - 75 - 8 - treeLeft, 4 * 21);
    };
    EXPECT_GT(GreenPixels(statusColumn()), 40) << "no finished status under the Status column";
    EXPECT_EQ(GreenPixels(beforeStatus()), 0) << "a status light outside the Status column";

    // 6. Quit.
    Quit(input, window);
    const std::string report = WaitForEnd(*host);
    host.reset();
    EXPECT_NE(report.find("qvthost: the window was closed"), std::string::npos) << report;
    EXPECT_NE(report.find("qvthost: shut down cleanly"), std::string::npos) << report;
    EXPECT_TRUE(finished) << "the four outputs were not made";
    EXPECT_TRUE(barMoved) << "the progress bar never changed on screen";

    // The saved queue: the four sources in the order they came.
    std::string queue;
    for (const auto& e : fs::recursive_directory_iterator(mHome / "prefs"))
        if (e.path().filename() == "Queue.xml")
            queue = Read(e.path());
    std::vector<std::string> sources;
    for (const char* name : kSources)
        if (queue.find(Media(name).string()) != std::string::npos)
            sources.push_back(name);
    EXPECT_EQ(sources, (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"})) << queue;
    // The outputs, read by outside tools.
    const std::vector<fs::path> outputs = Outputs();
    for (const fs::path& output : outputs) {
        const std::string file = output.string();
        EXPECT_EQ(Output("sox --i -r '" + file + "'"), "48000\n") << file;
        // The first row's saved preset is mono; the second kept its stereo one.
        const std::string stem = output.stem().string();
        if (stem.rfind("alpha", 0) == 0) {
            EXPECT_EQ(Output("sox --i -c '" + file + "'"), "1\n") << file;
        } else if (stem.rfind("bravo", 0) == 0) {
            EXPECT_EQ(Output("sox --i -c '" + file + "'"), "2\n") << file;
        }
        EXPECT_NE(
            Output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + file + "'").find("pcm_s16le"),
            std::string::npos)
            << file;
    }
    EXPECT_EQ(outputs.size(), 4u);
    // The stored frame is the widened one; the stored column widths fill
    // the widened list.
    const std::string prefs = Read(mHome / "prefs" / "QVTPrefs.xml");
    std::smatch m;
    float columns = 0;
    for (const char* key : {"SourceColWidth", "FormatColWidth", "SettingsColWidth", "OutputColWidth", "StatusColWidth",
                            "ProjectColWidth"})
        if (std::regex_search(prefs, m, std::regex(std::string(key) + "\"[^>]*>([0-9.]+)<")))
            columns += std::stof(m[1]);
    // (The list is the layout's 672 wide less what the first layout pass
    // gives the buttons.)
    EXPECT_GE(columns, 672 + 200 - 10) << prefs;
    EXPECT_LE(columns, 672 + 200) << prefs;
    EXPECT_NE(prefs.find("<Bool key=\"DisplayPreview\">false</Bool>"), std::string::npos) << prefs;

    // 7. Started again: the four restored rows are on screen before any click.
    window = Start(host);
    ASSERT_NE(window, 0u);
    const auto second = mScreen.Geometry(window);
    Shot("3-restored");
    EXPECT_EQ(second[2], kLayoutWidth + 200);
    const std::vector<uint32_t> restored =
        mScreen.Pixels(At(window, treeLeft + 4, treeTop).x, At(window, 0, treeTop + 20).y, 120, treeHeight - 20);
    EXPECT_EQ(InkedRowBands(restored, 120, 21), InkedRowBands(listOfFour, 120, 21));
    EXPECT_GE(InkedRowBands(restored, 120, 21), 4);
    EXPECT_GT(GreenPixels(statusColumn()), 40) << "the restored rows show no finished status";

    // 8. Drawn once: each text of the restored window shows at one place
    // only; the saved preset at each of its three rows.
    {
        const auto g = mScreen.Geometry(window);
        struct Once {
            std::string text;
            size_t places;
        };
        std::vector<Once> texts = {
            {"Start Queue", 1}, {"Pause", 1},       {"Add...", 1},      {"Duplicate", 1},
            {"Remove", 1},      {"Settings...", 1}, {"Source Name", 1}, {"Format", 1},
            {"Preset", 1},      {"Output File", 1}, {"Status", 1},      {"Message:", 1},
            {"Video:", 1},      {"Audio:", 1},      {"Bitrate:", 1},    {"Elapsed Queue Time:", 1},
            {kPreset, 3}};
        for (const char* name : kSources)
            texts.push_back({Media(name).string(), 1});
        for (const Once& t : texts)
            EXPECT_EQ(Shows(t.text, {g[0], g[1], g[2], g[3]}, kClosed).size(), t.places) << '"' << t.text << '"';
    }

    // 9. Rows enough to scroll (fourteen more dropped): the list shows its
    // end with a row cut under the header, and after the wheel moved the
    // rows, none of them lies over the header. The scroll bar that comes
    // with them narrows the widest column, so the header is read again.
    {
        std::vector<std::string> more{QVTHOST_DRAG_SOURCE};
        for (int i = 0; i < 14; ++i) {
            const fs::path file = mHome / "media" / ("more" + std::to_string(i) + ".wav");
            ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + file.string() + "' synth 0.1 sine 440").c_str()),
                      0);
            more.push_back(file.string());
        }
        const int listWidth = kLayoutWidth + 200 - 15 - 138 - treeLeft;
        const ScreenPoint header = At(window, treeLeft, treeTop);
        auto headerStrip = [&] { return mScreen.Pixels(header.x, header.y, listWidth, 20); };
        auto rows = [&] { return mScreen.Pixels(header.x, header.y + 20, listWidth, treeHeight - 20); };
        ChildProgram source(more);
        const ScreenPoint from = qelui::gtk::testing::StartDragSource(source);
        input.DragAcross(from, At(window, treeLeft + 200, treeTop + treeHeight - 60));
        EXPECT_EQ(source.WaitForLine("sent "), "sent text/uri-list");
        source.WaitForLine("end");
        ASSERT_TRUE(WaitFor([&] { return InkedRowBands(rows(), listWidth, 21) >= 15; }))
            << "the dropped rows did not show";
        Settled(window);
        for (const char* title : {"Source Name", "Format", "Preset", "Output File", "Status"})
            EXPECT_EQ(Shows(title, {header.x, header.y, listWidth, 20}, kClosed).size(), 1u)
                << "a row lies over the header's \"" << title << '"';
        const std::vector<uint32_t> headerBefore = headerStrip();
        const std::vector<uint32_t> top = rows();
        input.MoveTo(At(window, treeLeft + 200, treeTop + 100));
        // The list follows the rows added to its end; the wheel turned up.
        for (int i = 0; i < 3; ++i)
            input.Click(At(window, treeLeft + 200, treeTop + 100), 4);
        EXPECT_TRUE(WaitFor([&] { return rows() != top; })) << "the wheel did not scroll the list";
        Settled(window);
        Shot("4-scrolled");
        EXPECT_EQ(headerStrip(), headerBefore) << "a row lies over the header";
    }
    Quit(input, window);
    const std::string again = WaitForEnd(*host);
    EXPECT_NE(again.find("restored (4 groups)"), std::string::npos) << again;
    EXPECT_NE(again.find("qvthost: shut down cleanly"), std::string::npos) << again;
}

// The window's _NET_WM_STATE as the window manager keeps it: whether it
// holds both maximised states.
bool Maximised(Display* display, ::Window window)
{
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &items, &after, &data) !=
            Success ||
        data == nullptr)
        return false;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    const bool v = std::find(atoms, atoms + items, vertical) != atoms + items;
    const bool h = std::find(atoms, atoms + items, horizontal) != atoms + items;
    XFree(data);
    return v && h;
}

// The window's frame as the window manager draws it around the window:
// the title bar lies above the window's inside. Null without one.
::Window FrameOf(Display* display, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window frame = 0;
    for (::Window w = window; XQueryTree(display, w, &root, &parent, &children, &count); w = parent) {
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    return frame;
}

// A double click of the pointer's first button, its four events sent to
// the X server together, so no pause of a busy machine falls between them.
void DoubleClick(Display* display, ScreenPoint at)
{
    XTestFakeMotionEvent(display, -1, at.x, at.y, 0);
    for (int click = 0; click < 2; ++click) {
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
    }
    XSync(display, False);
}

// Maximised by the window manager (a double click on the title bar) and
// restored the same way, or without one resized to the screen and back by
// the X server; then File > Quit ends the program: its window goes, its
// report says it shut down cleanly, and the queue it saved holds its rows.
TEST_F(RealHost, QuitAfterMaximiseAndRestoreEnds)
{
    RealInput input(false);
    std::optional<ChildProgram> host;
    ::Window window = Start(host);
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
    const auto before = mScreen.Geometry(window);
    Display* display = mScreen.Get();
    const int screenWidth = DisplayWidth(display, 0), screenHeight = DisplayHeight(display, 0);
    const auto frameBefore = mWindowManager ? mScreen.Geometry(FrameOf(display, window)) : std::array<int, 4>{};
    // Two rows to save: the sources dragged in from another program.
    {
        ChildProgram source({QVTHOST_DRAG_SOURCE, Media("alpha").string(), Media("bravo").string()});
        const ScreenPoint from = qelui::gtk::testing::StartDragSource(source);
        input.DragAcross(from, At(window, 200, 200));
        EXPECT_EQ(source.WaitForLine("sent "), "sent text/uri-list");
        source.WaitForLine("end");
    }
    for (int round = 0; round < 2; ++round) {
        if (mWindowManager) {
            const ::Window frame = FrameOf(display, window);
            ASSERT_NE(frame, 0u) << "the window manager drew no frame";
            // The title bar: the frame's top, between its left edge and the
            // window's buttons.
            const auto f = mScreen.Geometry(frame), g = mScreen.Geometry(window);
            const ScreenPoint title{f[0] + f[2] / 3, f[1] + std::max(2, (g[1] - f[1]) / 2)};
            DoubleClick(display, title);
            ASSERT_TRUE(WaitFor([&] { return Maximised(display, window); })) << "the double click did not maximise";
            ASSERT_TRUE(WaitFor([&] { return mScreen.Geometry(window)[2] > before[2]; }));
            const auto m = mScreen.Geometry(window);
            const auto mf = mScreen.Geometry(FrameOf(display, window));
            const ScreenPoint again{mf[0] + mf[2] / 3, mf[1] + std::max(2, (m[1] - mf[1]) / 2)};
            DoubleClick(display, again);
            ASSERT_TRUE(WaitFor([&] { return !Maximised(display, window); })) << "the double click did not restore";
        } else {
            XMoveResizeWindow(display, window, 0, 0, unsigned(screenWidth), unsigned(screenHeight));
            XSync(display, False);
            ASSERT_TRUE(WaitFor([&] { return mScreen.Geometry(window)[2] == screenWidth; }));
            XMoveResizeWindow(display, window, before[0], before[1], unsigned(before[2]), unsigned(before[3]));
            XSync(display, False);
        }
        ASSERT_TRUE(WaitFor([&] {
            const auto g = mScreen.Geometry(window);
            return g[2] == before[2] && g[3] == before[3];
        })) << "the window did not come back to its size in round "
            << round << ": " << mScreen.Geometry(window)[2] << "x" << mScreen.Geometry(window)[3] << " in a frame of "
            << mScreen.Geometry(FrameOf(display, window))[2] << "x" << mScreen.Geometry(FrameOf(display, window))[3]
            << ", not " << before[2] << "x" << before[3] << " in " << frameBefore[2] << "x" << frameBefore[3];
    }
    Quit(input, window);
    const std::string report = WaitForEnd(*host);
    EXPECT_NE(report.find("qvthost: shut down cleanly"), std::string::npos) << report;
    // (The X server takes the window down once it has seen the program go.)
    EXPECT_TRUE(WaitFor([&] { return mScreen.Find(kTitle) == 0; })) << "the window stayed on screen";
    std::string queue;
    for (const auto& e : fs::recursive_directory_iterator(mHome / "prefs"))
        if (e.path().filename() == "Queue.xml")
            queue = Read(e.path());
    EXPECT_NE(queue.find(Media("bravo").string()), std::string::npos) << queue;
}

// F1 opens the product's help in the desktop's opener (a script here that
// writes down what it was given), with the keyboard in the window.
TEST_F(RealHost, F1OpensTheHelp)
{
    const fs::path bin = mHome / "bin", opened = mHome / "opened.txt";
    const std::string path = qvthost_test::PutRecordingOpenerOnPath(bin, opened);
    RealInput input(false);
    std::optional<ChildProgram> host;
    ::Window window = Start(host);
    setenv("PATH", path.c_str(), 1);
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
    // The pointer over the list (without a window manager the keyboard
    // follows it), and F1.
    input.MoveTo(At(window, 200, 200));
    input.Key(XK_F1);
    const bool helpOpened = WaitFor([&] { return fs::exists(opened); });
    EXPECT_TRUE(helpOpened) << "F1 did not open the help";
    EXPECT_EQ(mScreen.Find("Help Error"), 0u) << "F1 showed a help error";
    std::ifstream in(opened);
    std::string page;
    std::getline(in, page);
    EXPECT_EQ(fs::path(page).filename(), "QVTHelp.html") << page;
    Quit(input, window);
    EXPECT_NE(WaitForEnd(*host).find("qvthost: shut down cleanly"), std::string::npos);
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A watch folder added with File > Add Watch Folder... (its chooser opens
// in the folder, Return takes it); a file dropped in becomes an item and
// still waits at Quit. Started again, Start Queue encodes it once into the
// folder's Output and moves it into its Source.
TEST_F(RealHost, AWatchFolderFileWaitingAtQuitIsEncodedOnceAfterTheRestart)
{
    // Under a window manager the chooser's keyboard cannot yet be told from
    // outside; the run without one covers the path.
    if (mWindowManager)
        GTEST_SKIP() << "run without a window manager only";
    const fs::path watched = mHome / "watched";
    fs::create_directories(watched);
    std::ofstream(mHome / "prefs" / "QVTPrefs.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropList version=\"1\">\n  <Section key=\"QVT\">\n"
           "    <Bool key=\"RemoveOnExit\">false</Bool>\n    <Bool key=\"StartWhenIdle\">false</Bool>\n"
           "    <String key=\"DefaultDropScannerPath\">"
        << watched.string() << "</String>\n  </Section>\n</PropList>\n";
    RealInput input(false);
    std::optional<ChildProgram> host;
    ::Window window = Start(host);
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
    // 1. File > Add Watch Folder... (the second item), Return in its chooser.
    ASSERT_TRUE(OpenFileMenu(input, window)) << "the File menu did not open";
    input.Key(XK_Down);
    input.Key(XK_Down);
    input.Key(XK_Return);
    std::string chooserTitle;
    ASSERT_TRUE(WaitFor([&] { return mScreen.FindOther({kTitle}, &chooserTitle) != 0; }))
        << "Add Watch Folder... opened no chooser";
    // Return once the chooser has the keyboard (its title bar's window is
    // the one the server gives the focus to, or the pointer is over it).
    {
        const ::Window chooser = mScreen.FindOther({kTitle});
        const auto g = mScreen.Geometry(chooser);
        input.MoveTo({g[0] + g[2] / 2, g[1] + 10});
        ASSERT_TRUE(WaitFor([&] {
            // With a window manager: the window it calls active; without,
            // the keyboard follows the pointer.
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(mScreen.Get(), &focus, &revert);
            if (!mWindowManager)
                return focus == PointerRoot || focus == chooser;
            const Atom active = XInternAtom(mScreen.Get(), "_NET_ACTIVE_WINDOW", False);
            Atom type;
            int format;
            unsigned long items = 0, after;
            unsigned char* data = nullptr;
            ::Window on = 0;
            if (XGetWindowProperty(mScreen.Get(), DefaultRootWindow(mScreen.Get()), active, 0, 1, False, XA_WINDOW,
                                   &type, &format, &items, &after, &data) == Success &&
                data != nullptr && items == 1)
                on = *reinterpret_cast<::Window*>(data);
            if (data != nullptr)
                XFree(data);
            // The chooser, or the client inside the frame that was found.
            for (::Window w = on; w != 0;) {
                if (w == chooser)
                    return true;
                ::Window root = 0, parent = 0, *children = nullptr;
                unsigned count = 0;
                if (!XQueryTree(mScreen.Get(), w, &root, &parent, &children, &count))
                    return false;
                if (children != nullptr)
                    XFree(children);
                w = parent == root ? 0 : parent;
            }
            return on != 0 && FrameOf(mScreen.Get(), on) == FrameOf(mScreen.Get(), chooser);
        })) << "the chooser never had the keyboard";
    }
    input.Key(XK_Return);
    ASSERT_TRUE(WaitFor([&] { return mScreen.FindOther({kTitle}) == 0; }))
        << "the chooser \"" << chooserTitle << "\" stayed open";
    // The file arrives whole (written beside, then moved in); the folder's
    // Output, made as its item is, tells it was taken.
    {
        const fs::path part = mHome / "clip.part";
        ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 -t wav '" + part.string() + "' synth 0.5 sine 440").c_str()),
                  0);
        fs::rename(part, watched / "clip.wav");
    }
    ASSERT_TRUE(WaitFor([&] { return fs::is_directory(watched / "Output"); }, std::chrono::seconds(120)))
        << "the dropped file became no item";
    Quit(input, window);
    std::string report = WaitForEnd(*host);
    EXPECT_NE(report.find("qvthost: shut down cleanly"), std::string::npos) << report;
    host.reset();
    EXPECT_EQ(Names(watched), (std::vector<std::string>{"Output", "clip.wav"})) << "the file waits, not encoded";
    EXPECT_TRUE(Names(watched / "Output").empty());
    std::string queue, folders;
    for (const auto& e : fs::recursive_directory_iterator(mHome / "prefs"))
        if (e.path().filename() == "Queue.xml")
            queue = Read(e.path());
        else if (e.path().filename() == "Watch Folder Info.xml")
            folders = Read(e.path());
    EXPECT_NE(queue.find((watched / "clip.wav").string()), std::string::npos) << queue;
    EXPECT_NE(folders.find(watched.string()), std::string::npos) << folders;

    // 2. Started again: Start Queue (the first button); one output, the
    // source moved into Source.
    ASSERT_TRUE(WaitFor([&] { return mScreen.Find(kTitle) == 0; }));
    window = Start(host);
    ASSERT_NE(window, 0u);
    input.Click(At(window, kLayoutWidth - 15 - 20, 15 + 9));
    ASSERT_TRUE(WaitFor(
        [&] {
            return fs::exists(watched / "Source" / "clip.wav") && !fs::exists(watched / "clip.wav") &&
                   Names(watched / "Output").size() == 1;
        },
        std::chrono::seconds(120)))
        << "the file was not encoded once and moved";
    const std::vector<std::string> outputs = Names(watched / "Output");
    EXPECT_EQ(Names(watched / "Source"), (std::vector<std::string>{"clip.wav"}));
    EXPECT_EQ(Names(watched), (std::vector<std::string>{"Output", "Source"}));
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(fs::path(outputs[0]).extension(), ".wav") << outputs[0];

    Quit(input, window);
    report = WaitForEnd(*host);
    EXPECT_NE(report.find("qvthost: shut down cleanly"), std::string::npos) << report;
}

// The window closed as a window manager closes it: its close protocol's
// message, asked of the window manager when one runs, else sent to the
// window as one would.
void CloseAsTheWindowManagerDoes(Display* display, ::Window window, bool windowManager)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    if (windowManager) {
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2; // asked by a pager or a user's tool
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XSync(display, False);
}

// The window closed while its item encodes: the export is stopped and the
// host ends on its own, with exit code 0, its report clean (no crash or
// sanitizer report), and nothing of the stopped output left, under its name
// or in its partial folder. A real MP3 export of a long MPEG audio source
// (made by ffmpeg) is closed by File > Quit and by the window manager's
// close. The test exporter's export, held inside the plug-in until the
// window is gone, shows that the host lets the stopped export end before
// its services and plug-ins stop: a real export sees the stop within one
// frame, too soon to be held there without a fixed sleep.
TEST_F(RealHost, ClosingTheWindowDuringAnExportEndsCleanlyAndLeavesNoOutput)
{
    if (std::system("command -v ffmpeg >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is needed (Debian package ffmpeg)";
    enum class Close { Quit, WindowManager };
    struct Case {
        const char* name;
        Close close;
        bool held; // the test exporter, held after its first chunk
    };
    const Case cases[] = {
        {"real export, File > Quit", Close::Quit, false},
        {"real export, the window manager's close", Close::WindowManager, false},
        {"held export, File > Quit", Close::Quit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A home of its own: its plug-ins, their cache and its saved queue.
        const fs::path home = mHome / ("close-" + std::to_string(&c - cases));
        const fs::path media = home / "media", hold = home / "hold";
        fs::create_directories(home / "plugins");
        fs::create_directories(media);
        fs::create_directories(home / "prefs");
        // The test exporter's sound index ('WAVE', class '????') is the
        // format a new row takes, with the system presets of that format.
        std::ofstream(home / "prefs" / "QVTPrefs.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropList version=\"1\">\n  <Section key=\"QVT\">\n"
               "    <Bool key=\"RemoveOnExit\">false</Bool>\n    <Bool key=\"StartWhenIdle\">false</Bool>\n"
            << (c.held ? "    <Long key=\"LastFormatClassID\">1061109567</Long>\n"
                         "    <Long key=\"LastFormatFileType\">1463899717</Long>\n"
                       : "")
            << "  </Section>\n</PropList>\n";
        fs::path source;
        if (c.held) {
            for (const char* plugin : {QVTHOST_WAVIN, QVTHOST_FAKEEXPORTER})
                fs::copy_file(plugin, home / "plugins" / fs::path(plugin).filename());
            source = media / "held.wav";
            ASSERT_EQ(
                std::system(
                    ("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1 '" + source.string() + "'").c_str()),
                0);
            std::ofstream(hold).put('1');
            setenv("FAKEEXPORTER_HOLD", hold.c_str(), 1);
            // The presets apply where the exporter's post-processing answers.
            setenv("FAKEEXPORTER_POSTPROCESS", "0", 1);
            setenv("QVT_APP_DIR", QVTHOST_APP_DIR, 1);
        } else {
            for (const char* plugin : {QVTHOST_MPEGIN, QVTHOST_MP3OUT})
                fs::copy_file(plugin, home / "plugins" / fs::path(plugin).filename());
            // Two hours of MPEG audio, a minute's frames over and over: the
            // export takes tens of seconds, so it surely runs at the close.
            const fs::path piece = home / "piece.mp2";
            ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=60 "
                                   "-ac 1 -c:a mp2 -b:a 32k '" +
                                   piece.string() + "'")
                                      .c_str()),
                      0);
            source = media / "long.mpa";
            const std::string minute = Read(piece);
            std::ofstream out(source, std::ios::binary);
            for (int i = 0; i < 120; ++i)
                out << minute;
        }
        setenv("QVT_HOME", home.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("QVT_PREFS_DIR", (home / "prefs").c_str(), 1);
        setenv("QVT_PLUGINS_DIR", (home / "plugins").c_str(), 1);

        RealInput input(false);
        std::optional<ChildProgram> host;
        ::Window window = Start(host);
        for (const char* name : {"FAKEEXPORTER_HOLD", "FAKEEXPORTER_POSTPROCESS", "QVT_APP_DIR"})
            unsetenv(name);
        ASSERT_NE(window, 0u) << "no window titled " << kTitle;
        {
            ChildProgram drag({QVTHOST_DRAG_SOURCE, source.string()});
            const ScreenPoint from = qelui::gtk::testing::StartDragSource(drag);
            input.DragAcross(from, At(window, 200, 200));
            EXPECT_EQ(drag.WaitForLine("sent "), "sent text/uri-list");
            drag.WaitForLine("end");
        }
        // The partial folder beside the source, once the export writes.
        auto partialFolders = [&] {
            std::vector<fs::path> found;
            for (const auto& e : fs::directory_iterator(media))
                if (e.path().filename().string().rfind(".qvt-partial-", 0) == 0)
                    found.push_back(e.path());
            return found;
        };
        auto writing = [&] {
            for (const fs::path& folder : partialFolders())
                for (const auto& e : fs::directory_iterator(folder))
                    if (e.is_regular_file() && e.file_size() > 0)
                        return true;
            return false;
        };
        // Start Queue, the first button, once the row is there.
        Settled(window);
        input.Click(At(window, kLayoutWidth - 15 - 20, 15 + 9));
        const bool underWay = c.held ? WaitFor([&] { return fs::exists(hold.string() + ".waiting"); })
                                     : WaitFor(writing, std::chrono::seconds(120));
        if (!underWay)
            Shot("close-not-started");
        ASSERT_TRUE(underWay) << "the export did not start\n" << host->ReadToEnd(std::chrono::seconds(2));
        std::vector<std::string> before;
        for (const auto& e : fs::directory_iterator(media))
            before.push_back(e.path().filename().string());

        if (c.close == Close::Quit)
            Quit(input, window);
        else
            CloseAsTheWindowManagerDoes(mScreen.Get(), window, bool(mWindowManager));
        std::string report;
        if (c.held) {
            // The window is gone and the host waits for the stopped export,
            // which is still held in the plug-in; then it is let go.
            report = host->WaitForLine("qvthost: waiting for the stopped export");
            EXPECT_FALSE(report.empty()) << "the host did not wait for the stopped export";
            fs::remove(hold);
        }
        // Generous bounds for a machine loaded several times over.
        report += host->ReadToEnd(std::chrono::seconds(180));
        const int status = host->WaitForExit(std::chrono::seconds(60));
        ASSERT_NE(status, -1) << "the host did not end\n" << report;
        host.reset();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "exit status " << status << " (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")\n"
            << report;
        EXPECT_NE(report.find("qvthost: shut down cleanly"), std::string::npos) << report;
        for (const char* crash : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer",
                                  "runtime error:", "Segmentation fault", "terminate called"})
            EXPECT_EQ(report.find(crash), std::string::npos) << crash << "\n" << report;
        if (c.held) {
            // The held export went on to its end, as aborted, before the
            // host was gone.
            std::ifstream ended(hold.string() + ".ended");
            int answer = -1;
            ended >> answer;
            EXPECT_EQ(answer, 1) << "the stopped export did not end before the host did";
        }
        // Nothing of the stopped output: the source alone is left.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(media))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, std::vector<std::string>{source.filename().string()})
            << "at the close: " << ::testing::PrintToString(before);
        ASSERT_TRUE(WaitFor([&] { return mScreen.Find(kTitle) == 0; }));
    }
}

} // namespace
