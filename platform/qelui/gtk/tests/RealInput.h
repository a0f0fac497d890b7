// Real input for window tests: pointer moves, clicks and key presses sent
// to the X server through XTest on a connection of their own, so GTK gets
// them as it gets a person's. The test's script runs on a thread of its
// own while the UI thread runs its loop; `OnUi` runs a look at the model or
// the widgets on the UI thread and waits for its answer.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "QDR/UILoop.h"

namespace qelui::gtk::testing {

// Runs `look` on the UI thread (through the UI loop's posted calls, which
// the loop delivers in nested modal runs too) and answers its result.
template <class F>
auto OnUi(F look) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(look));
    std::future<R> answer = task->get_future();
    QDR::UILoop::Post([task] { (*task)(); });
    return answer.get();
}

// Asks the UI thread until `done` holds; false when it did not within the
// bound (a hang guard, not a speed target).
inline bool WaitOnUi(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (OnUi(done))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return OnUi(done);
}

// A point on the screen (the root window's coordinates).
struct ScreenPoint {
    int x = 0, y = 0;
};

// The centre of a widget on the screen, or (x, y) inside it; call on the UI thread.
inline ScreenPoint ScreenPointOf(GtkWidget* widget, int x = -1, int y = -1)
{
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* window = gtk_widget_get_window(top);
    if (window == nullptr)
        throw std::runtime_error("the widget's window is not on screen");
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int inTopX = 0, inTopY = 0;
    gtk_widget_translate_coordinates(widget, top, x >= 0 ? x : a.width / 2, y >= 0 ? y : a.height / 2, &inTopX,
                                     &inTopY);
    // The X server's pixels are GDK's units times the scale (GDK_SCALE=2).
    const int scale = gdk_window_get_scale_factor(window);
    return {(originX + inTopX) * scale, (originY + inTopY) * scale};
}

// Whether a widget is on screen at its size: mapped, with an allocation
// that matches the size it asked for (a widget placed since the last frame
// is not there yet); call on the UI thread.
inline bool IsPlaced(GtkWidget* widget)
{
    if (widget == nullptr || !gtk_widget_get_mapped(widget))
        return false;
    // The widget and every container around it.
    for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
        int width = -1, height = -1;
        gtk_widget_get_size_request(w, &width, &height);
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        if (a.width <= 1 || a.height <= 1 || (width > 0 && a.width < width) || (height > 0 && a.height < height))
            return false;
    }
    return true;
}

// Waits until the widget `find` answers is placed, then answers its centre
// (or the point inside it) on the screen.
inline ScreenPoint PlacedPoint(const std::function<GtkWidget*()>& find, int x = -1, int y = -1)
{
    if (!WaitOnUi([&] { return IsPlaced(find()); }))
        throw std::runtime_error("the widget was never placed on screen");
    return OnUi([&] { return ScreenPointOf(find(), x, y); });
}

class RealInput {
public:
    // In the process whose window takes the input, each step also waits
    // for the UI thread's pass; a driver of another program's window
    // passes false.
    explicit RealInput(bool inProcess = true) : mInProcess(inProcess)
    {
        mDisplay = XOpenDisplay(nullptr);
        if (mDisplay == nullptr)
            throw std::runtime_error("no X display for real input");
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(mDisplay, &event, &error, &major, &minor))
            throw std::runtime_error("the X server has no XTest extension");
    }
    ~RealInput() { XCloseDisplay(mDisplay); }
    RealInput(const RealInput&) = delete;
    RealInput& operator=(const RealInput&) = delete;

    void MoveTo(ScreenPoint p)
    {
        XTestFakeMotionEvent(mDisplay, -1, p.x, p.y, 0);
        Settle();
    }
    void Press(unsigned button = 1)
    {
        XTestFakeButtonEvent(mDisplay, button, True, 0);
        Settle();
    }
    void Release(unsigned button = 1)
    {
        XTestFakeButtonEvent(mDisplay, button, False, 0);
        Settle();
    }
    void Click(ScreenPoint p, unsigned button = 1)
    {
        MoveTo(p);
        Press(button);
        Release(button);
    }
    // A click with a modifier key (a keysym such as XK_Control_L) held.
    void ClickHolding(ScreenPoint p, KeySym modifier, unsigned button = 1)
    {
        const KeyCode code = XKeysymToKeycode(mDisplay, modifier);
        MoveTo(p);
        XTestFakeKeyEvent(mDisplay, code, True, 0);
        Settle();
        Press(button);
        Release(button);
        XTestFakeKeyEvent(mDisplay, code, False, 0);
        Settle();
    }
    // A drag with the button held, in steps.
    void Drag(ScreenPoint from, ScreenPoint to, unsigned button = 1, int steps = 8)
    {
        MoveTo(from);
        Press(button);
        for (int i = 1; i <= steps; ++i)
            MoveTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        Release(button);
    }
    // A drag onto another program's window: the pointer rests over the
    // target until its answer to the drag came back, then lets go.
    void DragAcross(ScreenPoint from, ScreenPoint to, int steps = 16)
    {
        MoveTo(from);
        Press(1);
        for (int i = 1; i <= steps; ++i) {
            MoveTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (int i = 0; i < 4; ++i) {
            MoveTo({to.x + (i % 2), to.y});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Release(1);
    }
    // Asks the X server to resize a top-level window, as a window manager
    // or another client may.
    void ResizeWindow(unsigned long window, int width, int height)
    {
        XResizeWindow(mDisplay, ::Window(window), unsigned(width), unsigned(height));
        Settle();
    }
    // One key (a keysym), with Shift or Control held when asked.
    void Key(KeySym key, bool shift = false, bool control = false)
    {
        const KeyCode code = XKeysymToKeycode(mDisplay, key);
        if (code == 0)
            throw std::runtime_error("no key for keysym " + std::to_string(key));
        const KeyCode shiftCode = XKeysymToKeycode(mDisplay, XK_Shift_L);
        const KeyCode controlCode = XKeysymToKeycode(mDisplay, XK_Control_L);
        // A keysym on the key's shifted level needs Shift.
        shift = shift || (XkbKeycodeToKeysymFn(code, 0) != key && XkbKeycodeToKeysymFn(code, 1) == key);
        if (control)
            XTestFakeKeyEvent(mDisplay, controlCode, True, 0);
        if (shift)
            XTestFakeKeyEvent(mDisplay, shiftCode, True, 0);
        XTestFakeKeyEvent(mDisplay, code, True, 0);
        XTestFakeKeyEvent(mDisplay, code, False, 0);
        if (shift)
            XTestFakeKeyEvent(mDisplay, shiftCode, False, 0);
        if (control)
            XTestFakeKeyEvent(mDisplay, controlCode, False, 0);
        Settle();
    }
    // Types printable ASCII text key by key, with a pause after each key
    // when asked (a field that completes as it is typed has its answer in
    // before the next key, as it has for a person).
    void Type(const std::string& text, std::chrono::milliseconds pause = std::chrono::milliseconds(0))
    {
        for (char c : text) {
            Key(c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c)));
            std::this_thread::sleep_for(pause);
        }
    }

private:
    KeySym XkbKeycodeToKeysymFn(KeyCode code, int level)
    {
        int perCode = 0;
        KeySym* syms = XGetKeyboardMapping(mDisplay, code, 1, &perCode);
        const KeySym sym = syms != nullptr && level < perCode ? syms[level] : NoSymbol;
        if (syms != nullptr)
            XFree(syms);
        return sym;
    }
    // The server has the events, and the UI thread had a pass to take them.
    void Settle()
    {
        XSync(mDisplay, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        if (mInProcess)
            OnUi([] { return 0; });
    }
    bool mInProcess = true;
    Display* mDisplay = nullptr;
};

// Another program, started with an argument vector; its output is read a
// line at a time. It is ended (by its own id) when the object goes.
class ChildProgram {
public:
    explicit ChildProgram(const std::vector<std::string>& argv)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("no pipe for the program's output");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args;
        args.reserve(argv.size());
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int failed = posix_spawn(&mPid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        mOut = out[0];
        if (failed != 0) {
            close(mOut);
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    ~ChildProgram()
    {
        close(mOut);
        if (mPid > 0 && waitpid(mPid, nullptr, WNOHANG) == 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The next line that starts with `prefix` (the lines before it are
    // passed over); empty when none came within the bound.
    std::string WaitForLine(const std::string& prefix, std::chrono::seconds bound = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            for (size_t at; (at = mPending.find('\n')) != std::string::npos;) {
                std::string line = mPending.substr(0, at);
                mPending.erase(0, at + 1);
                if (line.rfind(prefix, 0) == 0)
                    return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd p{mOut, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = read(mOut, buffer, sizeof buffer);
            if (n <= 0)
                return {};
            mPending.append(buffer, size_t(n));
        }
    }

    // Everything it writes until it ends (or the bound passed).
    std::string ReadToEnd(std::chrono::seconds bound)
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{mOut, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
                break;
            char buffer[256];
            const ssize_t n = read(mOut, buffer, sizeof buffer);
            if (n <= 0)
                break;
            mPending.append(buffer, size_t(n));
        }
        return std::exchange(mPending, {});
    }

    // Its wait status once it has ended; -1 when it still ran at the end
    // of the bound (it is then left running).
    int WaitForExit(std::chrono::seconds bound)
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            int status = 0;
            if (mPid > 0 && waitpid(mPid, &status, WNOHANG) == mPid) {
                mPid = -1;
                return status;
            }
            if (mPid <= 0 || std::chrono::steady_clock::now() >= end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    pid_t mPid = -1;
    int mOut = -1;
    std::string mPending;
};

// The drag-source program showing the files; answers the centre of its
// window on the screen.
inline ScreenPoint StartDragSource(ChildProgram& source)
{
    const std::string ready = source.WaitForLine("ready ");
    if (ready.empty())
        throw std::runtime_error("the drag source did not show");
    std::istringstream in(ready.substr(6));
    int x = 0, y = 0, width = 0, height = 0;
    in >> x >> y >> width >> height;
    return {x + width / 2, y + height / 2};
}

} // namespace qelui::gtk::testing
