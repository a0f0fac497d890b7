// The qvthost program as a user meets it, from outside: started as its
// own process under the X server (with or without a window manager, as
// QVT_TEST_WM names one), driven with real X input only (XTest pointer
// clicks and key presses, a paste of a text it put on the clipboard,
// another program's drag, a resize asked of the
// X server), and read only through what any X client or the user has:
// the window list and its titles, the screen's pixels, the files the
// host writes (the queue file, the preferences, the outputs) and its
// report. Two sources come through the file chooser, two by a drag from
// another program; the window is widened; the queue runs; Quit; a second
// start shows the restored rows before any click.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RealInput.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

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

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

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
        std::vector<uint32_t> out;
        XImage* image = XGetImage(mDisplay, DefaultRootWindow(mDisplay), x, y, unsigned(width), unsigned(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            return out;
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                out.push_back(uint32_t(XGetPixel(image, col, row) & 0xFFFFFF));
        XDestroyImage(image);
        return out;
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
    explicit ClipboardText(std::string text)
        : mText(std::move(text))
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
                const uint32_t p = pixels[size_t(y * width + x)];
                ink = ((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96;
            }
        bands += ink ? 1 : 0;
    }
    return bands;
}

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
            ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + Media(name).string() +
                                   "' synth 2 sine 440 gain -6")
                                      .c_str()),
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
        for (const char* name : {"QVT_HEADLESS", "QVT_UI", "QVT_USER_PLUGINS_DIR", "QVT_REGISTRY_DIR",
                                 "QVT_USER_DOCS_DIR", "QVT_APP_DIR"})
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
                XGetWindowProperty(mScreen.Get(), DefaultRootWindow(mScreen.Get()), check, 0, 1, False,
                                   AnyPropertyType, &type, &format, &items, &after, &data);
                if (data != nullptr)
                    XFree(data);
                return items > 0;
            })) << wm << " did not start";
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
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return window;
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
        input.Click({mScreen.Geometry(window)[0] + 20, mScreen.Geometry(window)[1] + MenuBarHeight(window) / 2});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        input.Key(XK_Up);
        input.Key(XK_Return);
    }
    // File > Preferences... from the menu bar (the item above Quit);
    // answers the dialog's window once it shows.
    ::Window OpenPreferences(RealInput& input, ::Window window)
    {
        input.Click({mScreen.Geometry(window)[0] + 20, mScreen.Geometry(window)[1] + MenuBarHeight(window) / 2});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        input.Key(XK_Up);
        input.Key(XK_Up);
        input.Key(XK_Return);
        ::Window dialog = 0;
        WaitFor([&] { return (dialog = mScreen.Find("Preferences")) != 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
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

    // 0. File > Preferences...: the General page's "Preview while
    // encoding" (16, 103 on the page) clicked off, OK; opened again, the
    // switch shows off; Cancel.
    {
        ::Window dialog = OpenPreferences(input, window);
        ASSERT_NE(dialog, 0u) << "File > Preferences... opened no dialog";
        const ScreenPoint check = InPage(dialog, 16 + 6, 103 + 6);
        const std::vector<uint32_t> on = mScreen.Pixels(check.x - 6, check.y - 6, 12, 12);
        input.Click(check);
        ASSERT_TRUE(WaitFor([&] { return mScreen.Pixels(check.x - 6, check.y - 6, 12, 12) != on; }))
            << "the switch did not change on screen";
        // The pointer away from the switch, so both looks are without hover.
        input.MoveTo({check.x + 300, check.y + 150});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::vector<uint32_t> off = mScreen.Pixels(check.x - 6, check.y - 6, 12, 12);
        Press(input, dialog, true);
        ASSERT_EQ(mScreen.Find("Preferences"), 0u) << "OK did not close the dialog";
        dialog = OpenPreferences(input, window);
        ASSERT_NE(dialog, 0u);
        EXPECT_EQ(mScreen.Pixels(check.x - 6, check.y - 6, 12, 12), off) << "the switch does not show off";
        EXPECT_NE(mScreen.Pixels(check.x - 6, check.y - 6, 12, 12), on);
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
        std::this_thread::sleep_for(std::chrono::seconds(1));
        input.Key(XK_l, false, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // From the home folder: the path passes no crowded folder.
        ClipboardText path("~/media/" + std::string(name) + ".wav");
        input.Key(XK_v, false, true);
        ASSERT_TRUE(WaitFor([&] { return path.Served() > 0; })) << "the chooser took nothing from the clipboard";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        input.Key(XK_Return);
        const bool closed = WaitFor([&] { return mScreen.FindOther({kTitle}) == 0; });
        if (!closed)
            Shot("chooser");
        ASSERT_TRUE(closed) << "the file chooser \"" << chooserTitle << "\" stayed open";
    }

    // 2. Two files dragged in from another program.
    {
        ChildProgram source({QVTHOST_DRAG_SOURCE, Media("charlie").string(), Media("delta").string()});
        const ScreenPoint from = qelui::gtk::testing::StartDragSource(source);
        input.DragAcross(from, At(window, treeLeft + 200, treeTop + treeHeight - 60));
        EXPECT_EQ(source.WaitForLine("sent "), "sent text/uri-list");
        source.WaitForLine("end");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Shot("1-four");
    const std::vector<uint32_t> listOfFour =
        mScreen.Pixels(At(window, treeLeft + 4, treeTop).x, At(window, 0, treeTop + 20).y, 120, treeHeight - 20);

    // 3. The window widened by 200 through the X server.
    XResizeWindow(mScreen.Get(), window, unsigned(kLayoutWidth + 200), unsigned(first[3]));
    XSync(mScreen.Get(), False);
    ASSERT_TRUE(WaitFor([&] { return mScreen.Geometry(window)[2] == kLayoutWidth + 200; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // 4. Start Queue (the first button, at the widened right edge): the
    // progress bar under the list fills while the four outputs are made.
    const ScreenPoint barAt = At(window, 15, 567 + 2);
    const std::vector<uint32_t> idleBar = mScreen.Pixels(barAt.x, barAt.y, kLayoutWidth + 200 - 30, 15);
    input.Click(At(window, kLayoutWidth + 200 - 15 - 20, treeTop + 9));
    bool barMoved = false;
    const bool finished = WaitFor([&] {
        if (mScreen.Pixels(barAt.x, barAt.y, kLayoutWidth + 200 - 30, 15) != idleBar)
            barMoved = true;
        int made = 0;
        for (const auto& e : fs::directory_iterator(mHome / "media"))
            made += e.path().filename().string().find(".wav") != std::string::npos ? 1 : 0;
        return made >= 8;
    }, std::chrono::seconds(120));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Shot("2-done");
    // The rows' status lights lie under the Status column, the last 75 of
    // the widened list (the list ends where the buttons' room begins).
    auto statusColumn = [&] {
        const ScreenPoint at = At(window, kLayoutWidth + 200 - 15 - 138 - 75 + 4, treeTop + 20);
        return mScreen.Pixels(at.x, at.y, 75 - 8, 4 * 21);
    };
    auto beforeStatus = [&] {
        const ScreenPoint at = At(window, treeLeft + 4, treeTop + 20);
        return mScreen.Pixels(at.x, at.y, kLayoutWidth + 200 - 15 - 138 - 75 - 8 - treeLeft, 4 * 21);
    };
    EXPECT_GT(GreenPixels(statusColumn()), 40) << "no finished status under the Status column";
    EXPECT_EQ(GreenPixels(beforeStatus()), 0) << "a status light outside the Status column";

    // 5. Quit.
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
    int outputs = 0;
    for (const auto& e : fs::directory_iterator(mHome / "media")) {
        const std::string file = e.path().string();
        if (e.path().extension() != ".wav" ||
            std::any_of(std::begin(kSources), std::end(kSources), [&](const char* n) { return e.path() == Media(n); }))
            continue;
        ++outputs;
        EXPECT_EQ(Output("sox --i -r '" + file + "'"), "48000\n") << file;
        EXPECT_EQ(Output("sox --i -c '" + file + "'"), "2\n") << file;
        EXPECT_NE(Output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + file + "'").find("pcm_s16le"),
                  std::string::npos)
            << file;
    }
    EXPECT_EQ(outputs, 4);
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

    // 6. Started again: the four restored rows are on screen before any click.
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
    Quit(input, window);
    const std::string again = WaitForEnd(*host);
    EXPECT_NE(again.find("restored (4 groups)"), std::string::npos) << again;
}

} // namespace
