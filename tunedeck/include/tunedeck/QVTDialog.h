// The settings dialog window, and the process-wide state it publishes: the
// settings model of the window registered last, for views that have no
// other path to it, and the root node of that window's parent, for stop
// alerts.
//
// The window lays out either the settings view alone (compact mode) or,
// side by side, the preview side and the settings view; the preview side
// stacks the advanced pane above the optional cue-point pane with a bar
// between them. UI thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "QDR/Listener.h"
#include "qelcore/String.h"
#include "qelui/controls/Views.h"
#include "qelui/ui/Dialog.h"
#include "tunedeck/TuneDeck.h"

namespace qelui::ui {
class UI_Node;
}

namespace QVTUI {
class CuePointsView;
class AdvancedSettingsPaneView;
class SuperSettingsView;
} // namespace QVTUI

namespace QVT {

class Transcoder;

// The bar between the advanced pane and the cue-point pane.
class TUNEDECK_EXPORT PreviewCuePointsSplitter : public qelui::controls::UI_SplitterView {
public:
    PreviewCuePointsSplitter(int32_t direction, float fraction, float bar);
    ~PreviewCuePointsSplitter() override;
    const char* UI_GetClassName() const override { return "PreviewCuePointsSplitter"; }
    bool UI_SupportsPaintrig() const override { return true; }
    void UI_Draw(paintrig::Paintrig& draw) override;
};

class TUNEDECK_EXPORT QVTDialog : public qelui::ui::UI_Dialog, private QDR::Listener {
public:
    // The dialog's numbers.
    static constexpr float kWindowWidth = 1200, kWindowHeight = 800;
    static constexpr float kContentWidth = 892, kCompactWidth = 432, kContentHeight = 622;
    static constexpr float kSplitterBar = 8;
    static constexpr char kCueSplitKey[] = "DefaultCuePointSplitPercentage";

    QVTDialog(paintrig::Ref<paintrig::Supplier> supplier, qelui::ui::UI_Node* parent,
              boost::shared_ptr<Transcoder> transcoder);
    ~QVTDialog() override;
    const char* UI_GetClassName() const override { return "QVTDialog"; }

    bool UI_SupportsPaintrig() const override { return true; }
    bool UI_DoMouseEvent(qelui::ui::UI_Node*, const qelui::ui::MouseEvent&) override { return false; }
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent&) override { return false; }
    bool UI_WantsKeyboardFocus() const override { return true; }
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;
    bool UI_HandleOSEvent(int32_t kind, const void* data) override;
    // Builds the content, then runs the toolkit's modal loop.
    int32_t RunModal();

    // A new reference to the cue-point pane, or null.
    qelui::ui::NodeRef<QVTUI::CuePointsView> GetCuePointsView() const;
    QVTUI::SuperSettingsView* GetSettingsView() const { return mSettingsView.get(); }
    qelui::ui::UI_Node* GetContent() const { return mContent.get(); }
    PreviewCuePointsSplitter* GetCueSplitter() const { return mCueSplitter.get(); }
    QVTUI::AdvancedSettingsPaneView* GetAdvancedPane() const { return mAdvancedPane.get(); }
    bool IsSettingsCollapsed() const { return mSettingsCollapsed; }

    // The bar's validation: the fraction to apply, remembered.
    float ValidateCueSplit(float fraction);
    void ApplyCuePointsLayout(bool settingsCollapsed);
    float MinimumCuePaneHeight(bool settingsCollapsed);

    // The registered model (a copy; empty when none is registered).
    static boost::shared_ptr<Transcoder> GetTranscoder();
    // The toolkit's stop alert with the two texts in order, parented to the
    // registered root node; nothing without one.
    static void ShowStopAlert(const zereviz::UTF16String& text1, const zereviz::UTF16String& text2);

    // A window's constructor registers its model and its parent's root node,
    // replacing the registration before. A window's destructor drops its
    // own registration: model and root are emptied only while that
    // window's registration is the current one, so a window made before the
    // current one cannot take the current model away.
    static void RegisterWindow(const void* window, boost::shared_ptr<Transcoder> model, qelui::ui::UI_Node* root);
    static void DropWindowRegistration(const void* window);

private:
    void HandleMessage(const QDR::Message& message) override;
    void InitContent();
    void ReportEvent();
    // Whether the current format takes cue points; raises
    // QDR::NullInterfaceException without a module.
    bool FormatTakesCuePoints() const;
    // (B - m) / B of the cue splitter.
    float LowestCueSplit();

    boost::shared_ptr<Transcoder> mTranscoder;
    qelui::ui::UI_NodeRef mContent;
    bool mSettingsCollapsed = false;
    qelui::ui::NodeRef<QVTUI::CuePointsView> mCuePointsView;
    qelui::ui::NodeRef<QVTUI::AdvancedSettingsPaneView> mAdvancedPane;
    qelui::ui::NodeRef<PreviewCuePointsSplitter> mCueSplitter;
    qelui::ui::NodeRef<QVTUI::SuperSettingsView> mSettingsView;
    bool mHoldsResources = false;
};

} // namespace QVT
