// The main window: the front end's root object. It starts the settings and
// watch-folder libraries, takes the batch factory, the queue and the
// encoder, owns the queue view and the progress strip, and at the end stops
// the encoder and saves the queue and the watch-folder list.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "BatchProgressBar.h"
#include "BatchUI.h"
#include "DelayedStartDialog.h"
#include "StartBatchWhenIdle.h"
#include "QDR/Listener.h"
#include "Stopwatch.h"
#include "appground/Preferences.h"
#include "qelui/controls/Controls.h"
#include "qelui/ui/Layout.h"
#include "queueshell/QVTWindow.h"
#include "zeph/uisupport/Commands.h"

namespace QVT::Frontend {

using NamedNodeMap = std::map<std::string, qelui::ui::UI_NodeRef>;

class QVTWindowImpl : public QVT::IQVTWindow,
                      public qelui::ui::UI_LayoutView,
                      public QDR::Listener,
                      public zeph::uisupport::CommandAttachment {
public:
    QVTWindowImpl();
    ~QVTWindowImpl() override;
    const char* UI_GetClassName() const override { return "QVTWindowImpl"; }

    // One count: the node's.
    using zereviz::utility::RefCountedObject::AddRef;
    using zereviz::utility::RefCountedObject::Release;
    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    void Reserved() override {}
    // The periodic update: the idle countdown and the delayed start.
    void OnIdle() override;

    void UI_Draw(qelui::paintrig::Paintrig& draw) override;
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;
    // Keys go to the key mappings unless a text edit has them.
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override;

    void HandleMessage(const QDR::Message& message) override { ReceiveMessage(message); }
    void ReceiveMessage(const QDR::Message& message);
    bool ExecuteCommand(int32_t command) override;
    bool QueryCommandEnabled(int32_t command, bool& enabled) override;

    // The buttons' and commands' actions.
    void AddSourceFiles();
    void DuplicateSelection();
    void RemoveSelection();
    void OnStartStopButton();
    void OnPauseButton();
    void OnStartQueue();
    void OnStopQueue();

    // Finds and keeps the named elements, makes the progress strip and
    // joins the queue view's station.
    void WireChildren(qelui::ui::UI_NodeBuilder& builder, const NamedNodeMap& named);
    // Start-up finished: from now on the window saves at its end.
    void SetCompleted() { mCompleted = true; }

    BatchUI* GetBatchUI() const { return mBatchUI.get(); }
    BatchProgressBar* GetProgressBar() const { return mProgressBar.get(); }

    // For tests: the fields that the queue controls keep.
    struct TestAccess {
        static bool& PreviewNeedsRefresh(QVTWindowImpl& w) { return w.mPreviewNeedsRefresh; }
        static QDR::InterfaceRef<QDR::QDRUnknown>& PreviewSource(QVTWindowImpl& w) { return w.mPreviewSource; }
        static uint32_t DelayedStartDelay(QVTWindowImpl& w) { return w.mDelayedStartDelay; }
        static StartBatchWhenIdle* IdleStarter(QVTWindowImpl& w) { return w.mIdleStarter.get(); }
        static bool StopAfterCurrentFile(QVTWindowImpl& w) { return w.mStopAfterCurrentFile; }
        static void SetPreviewRate(QVTWindowImpl& w, uint32_t rate) { w.mPreviewRate = rate; }
    };
    friend struct TestAccess;

    // The first-draw layout runs once per process.
    static bool& FirstDrawPending();
    // Set while a modal window interrupted the idle countdown.
    static bool& IdleSuspendedByModal();
    void ClearIdleCountdown();

    // How long undo and redo wait for a stopped queue to end its export.
    static constexpr int kStopWaitSeconds = 30;

private:
    void InstallKeyMappings();
    void SaveQueueAndWatchFolders();
    void StopCurrentFile();
    void UndoOrRedo(bool redo);
    void ResetOrSkip(bool skip);
    void AddWatchFolder();
    void OpenPreferences();
    void EditMetadata();
    bool CanEditMetadata();
    // Runs the UI loop, with the busy cursor, until the encoder has
    // stopped or the wait is over.
    void WaitForEncoderToStop();

    // Queue control and the summary line.
    void OnEncoderStateChanged(int32_t state);
    void OnQueueHasEncodingItem();
    void OnQueueHasWaitingItem();
    void OnQueueHasNothingToDo();
    void OnItemRemoved();
    void OnItemsMoved();
    void RefreshMessageLine();
    void OnNewItemEncodeStarted(const QVTBatch::IBatchItemRef& item);
    void OnEncodingProgress();
    void OnEncodeComplete();
    void DisableControl(qelui::controls::UI_ControlView& control);
    qelui::paintrig::Ref<qelui::paintrig::Image> SupplyMessageImage(qelui::controls::UI_StaticImage& image);
    void ReplaceMenuEntry(int32_t oldCommand, const char* newText, int32_t newCommand, bool& found);
    void LogQueueNotice(const char* key);
    void ExecuteQueueCommand(Command* command);

    // Selection-driven command states.
    void OnDropScannerSelected();
    void OnEncodingItemSelection(bool hasEncodingItem);
    void OnEditableWaitingItemSelected();
    void OnWaitingSelection(bool allSelectedWaiting, bool noSelectedWaiting);
    void OnNoSelection();

    void LayOutOnFirstDraw(qelui::paintrig::Paintrig& draw);
    // The preview's drawing: the running export's frame, centred; always
    // answers that it drew.
    bool DrawPreview(qelui::ui::UI_Node& node, qelui::paintrig::Paintrig& draw);

    // Fields in the window's order.
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> mAddButton, mDuplicateButton, mRemoveButton, mSettingsButton,
        mPauseButton, mStartStopButton;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mMessageValue, mVideoValue, mAudioValue, mBitrateValue;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mMessageLabel, mVideoLabel, mAudioLabel, mBitrateLabel;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mElapsedQueueTimeLabel, mElapsedQueueTimeValue;
    qelui::ui::NodeRef<qelui::controls::UI_StaticImage> mMessageImage;
    qelui::ui::NodeRef<qelui::ui::UI_SubView> mMessageView, mPreviewView;
    qelui::ui::NodeRef<qelui::ui::UI_LayoutView> mTreeView, mProgressView, mLowerHalfView;
    qelui::ui::NodeRef<qelui::controls::UI_Divider> mDivider;
    BatchProgressBarRef mProgressBar;
    DelayedStartDialogRef mDelayedStartDialog;
    qelui::ui::NodeRef<BatchUI> mBatchUI;
    QVT::foundation::CPreferences* mPreferences = nullptr;
    std::vector<std::shared_ptr<std::function<void()>>> mThemeCallbacks;
    Stopwatch mDelayedStartWatch;
    uint32_t mDelayedStartDelay = uint32_t(-1);
    Stopwatch mPreviewWatch;
    uint32_t mPreviewRate = 15;
    StartBatchWhenIdleRef mIdleStarter;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mIdleCountdownText;
    // The countdown's second last shown (-1: none shown): the text changes
    // once a second, not on every idle pass.
    int64_t mIdleShownSeconds = -1;
    bool mRemoveEnabled = false;
    bool mStartQueueEnabled = true;
    bool mStopQueueEnabled = true;
    bool mStopCurrentFileEnabled = false;
    bool mResetStatusEnabled = false;
    bool mSkipSelectionEnabled = false;
    bool mDuplicateEnabled = false;
    bool mSettingsEnabled = false;
    bool mStopAfterCurrentFile = false;
    bool mSavedStartStopDisabled = false;
    bool mSavedPauseDisabled = false;
    bool mSavedStartQueueEnabled = false;
    bool mSavedStopCurrentFileEnabled = false;
    bool mSavedStopQueueEnabled = false;
    bool mHighPriorityEncoding = false;
    bool mPreviewNeedsRefresh = false;
    QDR::InterfaceRef<QDR::QDRUnknown> mPreviewSource;
    QVTBatch::IBatchItemRef mPreviewItem;

    QVTBatch::IBatchFactoryRef mFactory;
    QVTBatch::IBatchRef mQueue;
    QVTBatch::IBatchEncoderRef mEncoder;
    QVT::QVTDropScanner::IDropScannerManagerRef mDropScanners;
    bool mCompleted = false;
};

// The layout builder's node factory: "QVTWindowImpl" and "BatchUI", else
// none.
qelui::ui::UI_NodeRef CreateLayoutNode(const std::string& className);

// CreateQueueShell over a given layout text (the module's "MainWindow"
// resource for the entry point; tests hand in altered copies).
QVT::IQVTWindowRef CreateQueueShellFromLayout(qelui::ui::UI_Node* parent, const std::string& layout);

} // namespace QVT::Frontend
