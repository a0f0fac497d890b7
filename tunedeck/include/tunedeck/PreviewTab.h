// The preview half of the settings dialog: a tab view with the Source and
// Output panes, a context menu switching the pixel aspect correction of
// both (kept in the dialog preferences), and, when the dialog edits several
// sources, a Source multi-tab whose list picks the source to preview.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "qelui/utility/Menu.h"
#include "tunedeck/OutputWindow.h"
#include "tunedeck/SourceWindow.h"
#include "tunedeck/TabView.h"

namespace QVTUI {

inline constexpr int32_t kPreviewTabSource = 1;
inline constexpr int32_t kPreviewTabOutput = 2;
// The context menu's one command.
inline constexpr int32_t kAspectCorrectionCommand = 1;
// Visible-elements bit of several sources.
inline constexpr uint64_t kVisibleSeveralSources = 0x40000;
// Widths the source names are cut to: in the tab, in the list.
inline constexpr float kSourceTitleWidth = 280;
inline constexpr float kSourceListWidth = 400;

class PreviewTab : public QVTTabView {
public:
    using TabSelectedFunction = boost::function<void(int&)>;
    using SourceChangedCallback = void (*)(int32_t sourceIndex, void* context);

    // The supplier is not owned.
    PreviewTab(paintrig::Supplier* supplier, boost::shared_ptr<QVT::Transcoder> transcoder);
    ~PreviewTab() override;
    const char* UI_GetClassName() const override { return "PreviewTab"; }

    // Once, right after construction.
    void CreatePanes();
    QVTSourceWindow* GetSourceWindow() const { return mSource.get(); }
    QVTOutputWindow* GetOutputWindow() const { return mOutput.get(); }
    void SetTabSelectedCallback(boost::shared_ptr<TabSelectedFunction> callback) { mTabSelected = std::move(callback); }
    void SetSourceChangedCallback(SourceChangedCallback callback, void* context);
    void UpdateSourceTabTitle();

    void OnTabSelected(int32_t identifier) override;
    void OnTabContextMenu(qelui::ui::Point point) override;
    void OnTabItemAction(qelui::controls::TabItemAction action, int32_t position, const TabRect* rect) override;
    paintrig::Supplier* GetSupplier() const { return mSupplier; }

    int32_t GetAspectMode() const { return mAspectMode; }
    int32_t GetCurrentSourceIndex() const { return mCurrentSource; }

private:
    void ApplyAspectMode();
    void ShowSourceList(const TabRect& rect);

    paintrig::Supplier* mSupplier;
    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    qelui::ui::NodeRef<QVTSourceWindow> mSource;
    qelui::ui::NodeRef<QVTOutputWindow> mOutput;
    int32_t mAspectMode = kAspectModeCorrected;
    qelui::utility::OS_MenuRef mMenu;
    boost::shared_ptr<TabSelectedFunction> mTabSelected;
    SourceChangedCallback mSourceChanged = nullptr;
    void* mSourceChangedContext = nullptr;
    int32_t mCurrentSource = 0;
};

} // namespace QVTUI
