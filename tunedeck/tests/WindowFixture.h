// Shared pieces of the window wrappers' tests: a toolkit window to create
// wrappers in, the library's default font for a test, and a recorder of the
// callbacks the wrappers call.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TuneDeckTest.h"
#include "qelui/controls/Controls.h"
#include "tunedeck/QVTWindow.h"
#include "tunedeck/QVTWindowImpls.h"
#include "tunedeck/TuneDeck.h"

namespace tdtest {

// The library's default font while it lives.
struct DefaultFont {
    DefaultFont() { QVTUI::AcquireDefaultFont(paintrig::Make<paintrig::Font>(u"Sans", 11.0f)); }
    ~DefaultFont() { QVTUI::ReleaseDefaultFont(); }
};

// Every mouse and control callback, in order.
struct Calls {
    struct Mouse {
        int32_t action;
        QVT::QVTWindow* window;
    };
    std::vector<Mouse> mouse;
    std::vector<QVT::QVTWindow*> control;
    // The value read from the wrapper inside each control callback.
    std::vector<double> values;
    double (*read)(QVT::QVTWindow*) = nullptr;

    static void OnMouse(int32_t action, void* context, QVT::QVTWindow* window)
    {
        static_cast<Calls*>(context)->mouse.push_back({action, window});
    }
    static void OnControl(QVT::QVTWindow* window, void* context)
    {
        auto* self = static_cast<Calls*>(context);
        self->control.push_back(window);
        if (self->read != nullptr)
            self->values.push_back(self->read(window));
    }
};

class WindowTest : public TuneDeckTest {
protected:
    void SetUp() override
    {
        TuneDeckTest::SetUp();
        mWindow = std::make_unique<Window>();
    }
    void TearDown() override
    {
        mWindow.reset();
        TuneDeckTest::TearDown();
    }
    qelui::ui::OS_Window& Root() { return *mWindow->window; }

    template <class Impl, class Interface>
    static Impl* As(Interface* w)
    {
        return dynamic_cast<Impl*>(w);
    }

    std::unique_ptr<Window> mWindow;
};

inline qelui::ui::Rect Frame(const QVT::QVTWindow* w)
{
    return const_cast<QVT::QVTWindow*>(w)->GetOSWindow()->UI_GetLocalRectF();
}

inline qelui::controls::UI_InteractiveControlChangedMessage Change(QVT::QVTWindow* w, int32_t kind)
{
    return qelui::controls::UI_InteractiveControlChangedMessage(w->GetOSWindow(), kind);
}

} // namespace tdtest
