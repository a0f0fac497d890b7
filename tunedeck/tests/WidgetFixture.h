// Shared pieces of the property widgets' tests: a recording owner, the
// windows' toolkit frames and states, and a fixture with a toolkit window.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "WindowFixture.h"
#include "tunedeck/QVTPropertyWidgetImpls.h"
#include "tunedeck/QVTPropertyWidgets.h"

namespace tdtest {

// An owner that records every report; counted but never deleted, so a
// test can see the references the widgets hold.
class Owner : public QVT::IQVTPropertyWidgetNotification {
public:
    uint32_t QueryInterface(const QDR::IID&, void**) override { return QVT::kResultNotSupported; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    uint32_t OnWidgetChanged(QVT::IQVTPropertyWidget* widget) override
    {
        reports.push_back(widget);
        return 0;
    }
    uint32_t refs = 1;
    std::vector<QVT::IQVTPropertyWidget*> reports;
};

// Left and right edges of a window's bounds.
inline std::pair<float, float> Span(QVT::QVTWindow* w)
{
    const QVT::QVTRect r = w->GetBounds();
    return {r.left, r.right};
}

inline bool Shown(QVT::QVTWindow* w) { return w->GetOSWindow()->UI_IsShown(); }
inline bool Enabled(QVT::QVTWindow* w) { return !w->GetOSWindow()->IsDisabled(); }

inline const std::u16string& Text(QVT::QVTStaticTextWindow* w)
{
    return dynamic_cast<qelui::controls::UI_StaticText*>(w->GetOSWindow())->GetValue();
}

class WidgetTest : public WindowTest {
protected:
    // A widget released at the end of the test.
    template <class T>
    T* Keep(T* widget)
    {
        if (widget)
            mKept.push_back(widget);
        return widget;
    }
    void TearDown() override
    {
        for (auto it = mKept.rbegin(); it != mKept.rend(); ++it)
            (*it)->Release();
        mKept.clear();
        WindowTest::TearDown();
    }
    // Owners outlive the widgets kept.
    Owner mOwner, mOtherOwner;
    std::vector<QVT::IQVTPropertyWidget*> mKept;
};

} // namespace tdtest
