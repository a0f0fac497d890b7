/*
 * Implements the main queue window: it starts the batch services, binds the controls of an XML
 * layout, lays them out on the first draw and shuts everything down again. CreateQueueShell loads
 * the layout, and CreateQueueShellFromLayout builds the node tree, which runs the QVTWindowImpl
 * constructor. WireChildren must follow, since it fills the control members and registers the
 * listeners, and only then are rows added for groups and watch folders. The window counts as
 * completed after that, which is what allows its destructor to save the queue and the watch-folder
 * list.
 */
#include "QVTWindowImpl.h"

#include "ConsoleCommands.h"

#include <cmath>

#include "Commands.h"
#include "FrameKit/VideoFrame.h"
#include "FrontendConstants.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "appground/UniqueName.h"
#include "dropscanner/DropScannerConstants.h"
#include "qelcore/Config.h"
#include "qelcore/Error.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/Theme.h"
#include "qelworkspace/workspace/Workspace.h"
#include "queueshell/Frontend.h"
#include "tunedeck/TuneDeck.h"
#include "zeph/app/App.h"

namespace QVT::Frontend {

namespace {

using zereviz::UTF16String;
using zereviz::config::Localize;

// A named element of the expected kind; a missing one or one of another
// kind raises "Invalid type conversion.".
template <class T>
qelui::ui::NodeRef<T> Named(const NamedNodeMap& named, const std::string& id)
{
    auto it = named.find(id);
    // A missing name and a node of another type both end up as null here, so one check covers the
    // two cases.
    T* node = it == named.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    if (!node)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    return qelui::ui::NodeRef<T>(node);
}

// The watch-folder list's path: the preference, or the default in the
// client version's folder of the preferences folder, stored under the key.
UTF16String WatchFolderListPath(QVT::foundation::CPreferences& prefs)
{
    UTF16String path;
    if (prefs.GetStringValue(kPrefWatchFolderInfoSaveLocation.c_str(), path))
        return path;
    const zereviz::filesupport::Dir folder(zereviz::filesupport::Dir::PrefDir(), zereviz::config::GetClientVersion());
    // The closing slash makes the client version's folder part of the directory when the path is
    // split below, rather than a file name.
    const UTF16String full = folder.FullPath() + u"/";
    path = QDR::PathUtils::MakeFullPath(QDR::PathUtils::GetDrivePart(full), QDR::PathUtils::GetDirectoryPart(full),
                                        Localize("$$$/QVT/Frontend/DropScannerSaveFileName=Watch Folder Info"),
                                        Localize("$$$/QVT/Frontend/DropScannerSaveFileExt=xml"));
    // The destructor reads this same key to decide where to save, so a default path has to be
    // stored on first use.
    prefs.SetStringValue(kPrefWatchFolderInfoSaveLocation.c_str(), path);
    return path;
}

} // namespace

// One flag for the process rather than one per window. It stays true until LayOutOnFirstDraw has
// run to its end.
bool& QVTWindowImpl::FirstDrawPending()
{
    static bool sPending = true;
    return sPending;
}

QVTWindowImpl::QVTWindowImpl() : UI_LayoutView("UI_SubView_Main")
{
    mPreferences = &QVT::foundation::CPreferences::GetInstance();
    mFactory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    // The console commands: preset search and the metadata-service sign-in.
    RegisterConsoleCommands();
    QVTUI::Initialize();
    QVT::QVTDropScanner::Initialize();
    // C++ runs no destructor for an object whose constructor throws, so a failure from here on has
    // to undo the listener and the two Initialize calls by hand.
    try {
        mDropScanners = QDR::CreateClassInstanceRef<QVT::QVTDropScanner::IDropScannerManager>(
            QVT::QVTDropScanner::kDropScannerManagerClassID);
        // A missing factory is tolerated: queue and encoder then stay null, and the code that uses
        // them later tests for that. A missing drop scanner manager, by contrast, raises below.
        if (mFactory) {
            // The callback captures this window, so the returned handle is kept in a member and
            // dropped in the destructor. The children are invalidated one by one, then the window
            // itself.
            mThemeCallbacks.push_back(qelui::ui::Theme::Get().InstallThemeChangedFunction([this] {
                for (size_t i = 0; i < UI_GetChildCount(); ++i)
                    UI_GetChild(i)->UI_Invalidate();
                UI_Invalidate();
            }));
            mQueue = mFactory->GetBatch();
            mEncoder = mFactory->GetBatchEncoder(mQueue);
            if (mEncoder)
                mEncoder->AddListener(this);
            // Seeded with the default brightness, for the case where no preference has been
            // stored.
            double brightness = qelui::ui::GetDefaultBrightness();
            mPreferences->GetDoubleValue(kPrefBrightnessLevel.c_str(), brightness);
            qelui::ui::Theme::Get().SetBrightness(static_cast<float>(brightness));
            qelui::ui::Theme::Get().NotifyThemeChanged();
        }
        const UTF16String listPath = WatchFolderListPath(*mPreferences);
        if (!mDropScanners)
            throw QDR::NullInterfaceException();
        mDropScanners->LoadFromFile(listPath);
    } catch (...) {
        // No window: what the constructor started stops again.
        if (mEncoder)
            mEncoder->RemoveListener(this);
        QVT::QVTDropScanner::Terminate();
        QVTUI::Terminate();
        throw;
    }
    // The main window parent is passed back in with its current value; what is new here are the
    // four interfaces obtained above.
    SetMainWindowSlots(mFactory, mQueue, mEncoder, mDropScanners, qelui::ui::UI_NodeRef(GetMainWindowParent()));
    InstallKeyMappings();
    mStartQueueEnabled = true;
    mStopQueueEnabled = true;
    zeph::uisupport::CommandHandler::GetInstance().AddAttachment(this);
}

// Takes off the listeners, stops a running encoder, saves if the window was completed, and then
// releases the services. The steps that can raise sit in the try block; the teardown after it runs
// whether or not they did.
QVTWindowImpl::~QVTWindowImpl()
{
    try {
        // The idle starter is created in WireChildren, so it is null for a window that was never
        // wired. The walk mirrors the registration there: queue, then each group, then each item.
        if (mIdleStarter && mQueue) {
            mQueue->RemoveListener(mIdleStarter.get());
            for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g) {
                QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(g);
                if (!group)
                    throw QDR::NullInterfaceException();
                group->RemoveListener(mIdleStarter.get());
                for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i) {
                    QVTBatch::IBatchItemRef item = group->GetBatchItem(i);
                    if (!item)
                        throw QDR::NullInterfaceException();
                    item->RemoveListener(mIdleStarter.get());
                }
            }
        }
        if (mIdleStarter && mDropScanners)
            mDropScanners->RemoveListener(mIdleStarter.get());
        // The window and its idle starter leave the encoder before Stop is called, so neither
        // reacts to messages about the stop while the window is being torn down.
        if (mEncoder) {
            mEncoder->RemoveListener(this);
            if (mIdleStarter)
                mEncoder->RemoveListener(mIdleStarter.get());
            // A stop is requested in every state but 0.
            if (mEncoder->GetState() != 0)
                mEncoder->Stop(false);
        }
        // A window whose start-up did not finish saves nothing: the host
        // restores the saved queue only afterwards, so a save now would
        // replace it with an empty one.
        if (mCompleted) {
            UTF16String queuePath;
            mPreferences->GetStringValue(kPrefBatchSaveLocation.c_str(), queuePath);
            // The save has to run here, while the queue is still held and the main window slots
            // are still set; both are cleared further down.
            CommandRef save(new SaveQueue(queuePath));
            save->Execute();
            UTF16String listPath;
            mPreferences->GetStringValue(kPrefWatchFolderInfoSaveLocation.c_str(), listPath);
            if (!mDropScanners)
                throw QDR::NullInterfaceException();
            mDropScanners->SaveToFile(listPath);
        }
    } catch (...) {
        // A destructor raises nothing.
    }
    SetMainWindowParent({});
    DeleteModuleImageCache();
    mDropScanners = nullptr;
    QVT::QVTDropScanner::Terminate();
    QVTUI::Terminate();
    if (mBatchUI) {
        mBatchUI->RemoveListener(this);
        if (mIdleStarter)
            mBatchUI->RemoveListener(mIdleStarter.get());
    }
    // Released in the reverse of the order in which the constructor obtained them: encoder, queue,
    // factory.
    mEncoder = nullptr;
    mQueue = nullptr;
    mFactory = nullptr;
    ClearMainWindowSlots();
    QVT::foundation::AppUtils::PathUtils::UniqueName::ClearNamesSet();
    zeph::uisupport::CommandHandler::GetInstance().RemoveAttachment(this);
    mProgressBar = nullptr;
    // The theme callback captures this window and must not stay installed after it.
    mThemeCallbacks.clear();
}

uint32_t QVTWindowImpl::AddRef()
{
    zereviz::utility::RefCountedObject::AddRef();
    return uint32_t(GetRefCount());
}

// The remaining count is worked out first, because giving up the last reference destroys the
// object and its count can then no longer be read.
uint32_t QVTWindowImpl::Release()
{
    const uint32_t left = uint32_t(GetRefCount() - 1);
    static_cast<const zereviz::utility::RefCountedObject*>(this)->Release();
    return left;
}

// Answers for the window interface and the base interface with the same pointer. A match adds a
// reference that the caller has to release. An unknown ID sets the output to null, and a null
// output pointer is refused with nothing written.
QDR::Result QVTWindowImpl::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    if (iid == QVT::IQVTWindow::kIID || iid == QDR::QDRUnknown::kIID) {
        AddRef();
        *out = static_cast<QVT::IQVTWindow*>(this);
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

// Binds the layout's named nodes to members and then connects listeners and button handlers. It
// needs the finished node tree, and a name that is absent or of the wrong type raises part-way
// through; CreateQueueShellFromLayout then removes the window from its parent. The names must
// match the layout's exactly.
void QVTWindowImpl::WireChildren(qelui::ui::UI_NodeBuilder& /*builder*/, const NamedNodeMap& named)
{
    using namespace qelui::controls;
    mAddButton = Named<UI_TextButton>(named, "UI_TextButton_Add");
    mDuplicateButton = Named<UI_TextButton>(named, "UI_TextButton_Duplicate");
    mRemoveButton = Named<UI_TextButton>(named, "UI_TextButton_Remove");
    mSettingsButton = Named<UI_TextButton>(named, "UI_TextButton_Settings");
    mPauseButton = Named<UI_TextButton>(named, "UI_TextButton_Pause");
    mStartStopButton = Named<UI_TextButton>(named, "UI_TextButton_StopQ");
    mPreviewView = Named<qelui::ui::UI_SubView>(named, "UI_SubView_Preview");
    mTreeView = Named<qelui::ui::UI_LayoutView>(named, "UI_SubView_Tree");
    mProgressView = Named<qelui::ui::UI_LayoutView>(named, "UI_SubView_ProgressBar");
    mDivider = Named<UI_Divider>(named, "UI_Divider");
    mLowerHalfView = Named<qelui::ui::UI_LayoutView>(named, "UI_SubView_LowerHalf");
    mMessageValue = Named<UI_StaticText>(named, "UI_StaticText_Message_Value");
    mVideoValue = Named<UI_StaticText>(named, "UI_StaticText_Video_Value");
    mAudioValue = Named<UI_StaticText>(named, "UI_StaticText_Audio_Value");
    mBitrateValue = Named<UI_StaticText>(named, "UI_StaticText_Bitrate_Value");
    mMessageLabel = Named<UI_StaticText>(named, "UI_StaticText_Message");
    mVideoLabel = Named<UI_StaticText>(named, "UI_StaticText_Video");
    mAudioLabel = Named<UI_StaticText>(named, "UI_StaticText_Audio");
    mBitrateLabel = Named<UI_StaticText>(named, "UI_StaticText_Bitrate");
    mElapsedQueueTimeLabel = Named<UI_StaticText>(named, "UI_StaticText_ElapsedQTimeText");
    mElapsedQueueTimeValue = Named<UI_StaticText>(named, "UI_StaticText_ElapsedQTimeValue");
    mMessageImage = Named<UI_StaticImage>(named, "UI_StaticImage_Message");
    mMessageView = Named<qelui::ui::UI_SubView>(named, "UI_SubView_Message");

    mMessageImage->SetPictureSupply(
        [this](qelui::controls::UI_StaticImage& image) { return SupplyMessageImage(image); });
    mPreviewView->SetCustomDrawFunction(
        [this](qelui::ui::UI_Node& node, qelui::paintrig::Paintrig& draw) { return DrawPreview(node, draw); });

    mProgressBar = new BatchProgressBar(qelui::ui::UI_NodeRef(this));
    if (mEncoder)
        mEncoder->AddListener(mProgressBar.get());
    // The idle countdown has no control of its own; it shares the text node of the message line.
    mIdleCountdownText = mMessageValue;

    // The idle starter listens at each level: encoder, queue, group, item and drop scanners. The
    // loops reach only the groups and items that are in the queue at this moment. A change to what
    // is registered here needs the same change in the destructor's walk.
    mIdleStarter = StartBatchWhenIdleRef(new StartBatchWhenIdle(mQueue, mEncoder));
    if (mEncoder)
        mEncoder->AddListener(mIdleStarter.get());
    if (mQueue) {
        mQueue->AddListener(mIdleStarter.get());
        for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g) {
            QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(g);
            if (!group)
                throw QDR::NullInterfaceException();
            group->AddListener(mIdleStarter.get());
            for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i) {
                QVTBatch::IBatchItemRef item = group->GetBatchItem(i);
                if (!item)
                    throw QDR::NullInterfaceException();
                item->AddListener(mIdleStarter.get());
            }
        }
    }
    if (mDropScanners)
        mDropScanners->AddListener(mIdleStarter.get());

    mBatchUI = Named<BatchUI>(named, "BatchTree");
    // These three act on selected rows, and no rows have been added yet, so they start out
    // disabled.
    DisableControl(*mRemoveButton);
    DisableControl(*mDuplicateButton);
    DisableControl(*mSettingsButton);
    mBatchUI->SetIdleStarter(zereviz::utility::RefPtr<zereviz::utility::RefCountedObject>(mIdleStarter.get()));

    using qelui::controls::ChangedMessage;
    mAddButton->NotifyWhenChanged([this](const ChangedMessage&) { AddSourceFiles(); });
    mDuplicateButton->NotifyWhenChanged([this](const ChangedMessage&) { DuplicateSelection(); });
    mRemoveButton->NotifyWhenChanged([this](const ChangedMessage&) { RemoveSelection(); });
    mSettingsButton->NotifyWhenChanged([this](const ChangedMessage&) {
        if (mBatchUI)
            mBatchUI->EditFirstSelected();
    });
    mPauseButton->NotifyWhenChanged([this](const ChangedMessage&) { OnPauseButton(); });
    mStartStopButton->NotifyWhenChanged([this](const ChangedMessage&) { OnStartStopButton(); });
    DisableControl(*mPauseButton);

    // Both registrations are taken back in the destructor.
    mBatchUI->AddListener(this);
    mBatchUI->AddListener(mIdleStarter.get());

    mAddButton->SetWantsKeyboardFocus(true);
    mAddButton->UI_GainKeyboardFocus();
    // The button and the two flags are switched off together; the constructor had set both flags
    // to true.
    DisableControl(*mStartStopButton);
    mStartQueueEnabled = false;
    mStopQueueEnabled = false;
}

// Fits the layout to the actual window width and to the widths the texts need. The outer views
// come first, because the button column is measured from the tree view's new width and the batch
// list from the button column. Labels, values and the elapsed-time line follow, and the stored
// column widths are applied at the end.
void QVTWindowImpl::LayOutOnFirstDraw(qelui::paintrig::Paintrig& /*draw*/)
{
    const float W = UI_GetLocalRectF(false).width;
    for (qelui::ui::UI_Node* node : std::initializer_list<qelui::ui::UI_Node*>{mProgressView.get(), mTreeView.get(),
                                                                               mDivider.get(), mLowerHalfView.get()}) {
        qelui::ui::Rect r = node->UI_GetLocalRectF(true);
        // Leaves a margin of 15 on both sides: a window 830 wide gives views 800 wide.
        r.left = 15.0f;
        r.width = W - 30.0f;
        node->UI_SetLocalRectF(r);
    }
    const std::initializer_list<qelui::controls::UI_TextButton*> buttons = {
        mAddButton.get(),      mDuplicateButton.get(), mRemoveButton.get(),
        mSettingsButton.get(), mPauseButton.get(),     mStartStopButton.get()};
    // The buttons share one width, that of the widest recommendation but at least 93, so that
    // longer captions still fit and the column stays even.
    float B = 93.0f;
    for (auto* button : buttons)
        B = std::max(B, std::ceil(button->UI_GetRecommendedSize().width));
    const float T = mTreeView->UI_GetLocalRectF(true).width;
    for (auto* button : buttons) {
        qelui::ui::Rect r = button->UI_GetLocalRectF(true);
        // Puts the buttons flush with the tree view's right edge: with a tree width of 800 and a
        // button width of 93 they start at 707.
        r.left = T - B;
        r.width = B;
        button->UI_SetLocalRectF(r);
    }
    {
        qelui::ui::Rect r = mBatchUI->UI_GetLocalRectF(true);
        // Ends the list 15 before the buttons. With the same numbers its right edge is at 692, so
        // a list starting at 0 becomes 692 wide.
        r.width = (T - B - 15.0f) - r.left;
        mBatchUI->UI_SetLocalRectF(r);
    }
    float Lw = 0;
    for (auto* label : {mMessageLabel.get(), mVideoLabel.get(), mAudioLabel.get(), mBitrateLabel.get()})
        Lw = std::max(Lw, std::ceil(label->UI_GetRecommendedSize().width));
    // Moves a node's left edge and leaves its right edge in place. A node at 60 with width 200
    // ends at 260; moved to 40 it becomes 220 wide.
    auto keepRight = [](qelui::ui::UI_Node* node, float left) {
        qelui::ui::Rect r = node->UI_GetLocalRectF(true);
        const float right = r.left + r.width;
        r.left = left;
        r.width = right - left;
        node->UI_SetLocalRectF(r);
    };
    const std::pair<qelui::ui::UI_Node*, qelui::ui::UI_Node*> lines[] = {
        {mMessageLabel.get(), mMessageView.get()},
        {mVideoLabel.get(), mVideoValue.get()},
        {mAudioLabel.get(), mAudioValue.get()},
        {mBitrateLabel.get(), mBitrateValue.get()},
    };
    // Gives the labels the width of the widest one, so the values line up in a column that starts
    // 7 after it.
    for (const auto& [label, value] : lines) {
        qelui::ui::Rect r = label->UI_GetLocalRectF(true);
        r.left = 0;
        r.width = Lw;
        label->UI_SetLocalRectF(r);
        keepRight(value, Lw + 7.0f);
    }
    // For the message line the loop above moved the enclosing view, not the text, so the text is
    // set to that view's left edge here. The image beside it is hidden next.
    keepRight(mMessageValue.get(), 0);
    mMessageImage->UI_Hide();
    const float R = std::ceil(mElapsedQueueTimeLabel->UI_GetRecommendedSize().width);
    {
        qelui::ui::Rect r = mElapsedQueueTimeLabel->UI_GetLocalRectF(true);
        r.left = 0;
        // With a recommended width of 100 the label becomes 105 wide and the value starts at 106,
        // which leaves a gap of 1.
        r.width = R + 5.0f;
        mElapsedQueueTimeLabel->UI_SetLocalRectF(r);
    }
    keepRight(mElapsedQueueTimeValue.get(), R + 6.0f);
    mBatchUI->RestoreColumnWidths();
    // Cleared last, so a layout that raises part-way is tried again on the next draw.
    FirstDrawPending() = false;
}

// Draws the current preview frame centred in the view. It paints nothing unless the window is
// shown, a refresh is wanted, the encoder is in state 2 and a preview source is set. Each return
// gives true, whether or not a frame was drawn; only a missing encoder raises.
bool QVTWindowImpl::DrawPreview(qelui::ui::UI_Node& node, qelui::paintrig::Paintrig& draw)
{
    if (!UI_IsShown() || !mPreviewNeedsRefresh)
        return true;
    QVTBatch::IBatchEncoderRef encoder = GetBatchEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    if (encoder->GetState() != 2 || !mPreviewSource)
        return true;
    // A source that is not a video frame is skipped quietly. The reference also has to stay alive
    // until DrawImage is done, because the image reads the frame's own pixels.
    auto frame = QDR::QueryInterfaceRef<Kvx::IVideoFrame>(mPreviewSource.Get_NoThrow());
    if (!frame)
        return true;
    const Kvx::FrameRect bounds = frame->GetBounds();
    const int32_t width = bounds.Width(), height = bounds.Height();
    auto* surface = draw.GetSurface();
    surface->SetInterpolationPolicy(2);
    // The frame's rows are stored bottom-up: the flip shows them upright.
    surface->Transform(qelui::ui::Matrix{1, 0, 0, -1, 0, float(height)});
    // Wrapped over the frame's own pixels: no copy.
    const qelui::paintrig::Image image(width, height, frame->GetRowBytes(), qelui::paintrig::kPixelLayoutBGRA,
                                       frame->GetPixels());
    const qelui::ui::Rect view = node.UI_GetLocalRectF(false);
    const float dx = (view.width - float(width)) * 0.5f;
    const float dy = (view.height - float(height)) * 0.5f;
    // The vertical offset is negated because the flip reverses the y axis. For a view 300 high and
    // a frame 200 high dy is 50: the image spans -50 to 150 before the transform and 250 to 50
    // after it, which is centred.
    surface->DrawImage(image, {dx, -dy}, 1.0f);
    return true;
}

void QVTWindowImpl::UI_Draw(qelui::paintrig::Paintrig& draw)
{
    // The batch list is set only in WireChildren, so a draw that comes earlier leaves the first
    // layout pending.
    if (FirstDrawPending() && mBatchUI)
        LayOutOnFirstDraw(draw);
    qelui::ui::UI_LayoutView::UI_Draw(draw);
}

void QVTWindowImpl::UI_SizeChanged(const qelui::ui::Rect& bounds)
{
    UI_LayoutView::UI_SizeChanged(bounds);
    // The size is first set before WireChildren has created the progress bar, so null is an
    // expected state here.
    if (mProgressBar)
        mProgressBar->LayOut(bounds.width);
}

// Maps the layout's custom class names to objects. An unknown name gives an empty reference.
qelui::ui::UI_NodeRef CreateLayoutNode(const std::string& className)
{
    if (className == "QVTWindowImpl")
        return qelui::ui::UI_NodeRef(new QVTWindowImpl());
    if (className == "BatchUI")
        return qelui::ui::UI_NodeRef(new BatchUI(21.0f));
    return {};
}

// Builds the window from layout text and places it in the host's view. The main window parent has
// to be set before the build, because the window's constructor reads it. The window is sized and
// attached to the parent before its controls are wired, and any failure in wiring or filling
// removes it again.
QVT::IQVTWindowRef CreateQueueShellFromLayout(qelui::ui::UI_Node* parent, const std::string& layout)
{
    if (!parent)
        throw QDR::NullInterfaceException();
    ReplaceModuleImageCache();
    qelui::ui::UI_NodeRef mainParent;
    if (zeph::app::AppBase* app = zeph::app::App::GetApp())
        mainParent = qelui::ui::UI_NodeRef(app->GetWorkspace()->GetMainTopLevelWindow());
    SetMainWindowParent(mainParent);

    qelui::paintrig::Ref<qelui::paintrig::Supplier> supplier;
    if (qelui::paintrig::Supplier* own = parent->UI_GetDrawSupplier()) {
        // Adopt takes over a reference instead of adding one, so the borrowed pointer needs its
        // own Retain first. A parent without a supplier leaves the reference empty.
        own->Retain();
        supplier = qelui::paintrig::Ref<qelui::paintrig::Supplier>::Adopt(own);
    }
    qelui::ui::UI_NodeBuilder builder(supplier, [](const std::string& className, const qelui::ui::LayoutElement&) {
        return CreateLayoutNode(className);
    });
    // The QVTWindowImpl constructor runs inside this call, by way of CreateLayoutNode, so its
    // exceptions surface here, before anything has been attached to the parent.
    qelui::ui::UI_NodeRef root = builder.BuildArchive(layout);
    auto window = qelui::ui::NodeCast<QVTWindowImpl>(root);
    window->UI_Show(true);
    window->UI_SetLocalRectF(parent->UI_GetLocalRectF(false));
    parent->ChildPushBack(root);
    try {
        window->WireChildren(builder, builder.GetNamedNodes());
        QVTBatch::IBatchRef queue = GetBatch();
        BatchUI* view = window->GetBatchUI();
        if (queue) {
            for (uint64_t g = 0; g < queue->GetBatchItemGrCount(); ++g) {
                // An empty group breaks the input contract, whereas an empty watch folder below is
                // merely passed over.
                zereviz::config::CheckInputContract(bool(queue->GetBatchItemGr(g)), "batchGrp!=NULL", "QVTWindowImpl",
                                                    __LINE__);
                view->AddGroupRows(g);
            }
        }
        if (QVT::QVTDropScanner::IDropScannerManagerRef manager = GetDropScannerManager()) {
            for (uint32_t i = 0; i < manager->GetDropScannerCount(); ++i) {
                QVT::QVTDropScanner::IDropScannerRef folder = manager->GetDropScanner(i);
                if (!folder)
                    continue;
                // Initialises the folder with the name, exporter and preset it already carries,
                // before its row is added.
                folder->Initialize(folder->GetDropScannerName(), folder->GetExporterModule(), folder->GetPreset());
                view->AddDropScannerRow(i);
            }
        }
    } catch (...) {
        // No window is left in the host's view.
        parent->ChildRemove(window.get());
        throw;
    }
    // Set only once wiring and rows have succeeded, since from then on the destructor writes the
    // queue and the watch-folder list to disk.
    window->SetCompleted();
    return QVT::IQVTWindowRef(static_cast<QVT::IQVTWindow*>(window.get()));
}

} // namespace QVT::Frontend

namespace QVT {

// The host's pointer is cast straight from void, which adjusts nothing, so the caller must have
// converted it to UI_Node before passing it. A null parent raises in CreateQueueShellFromLayout,
// and a missing layout resource raises here.
IQVTWindowRef CreateQueueShell(void* parent)
{
    auto* resources = Frontend::GetModuleResourceManager();
    std::vector<uint8_t> bytes;
    if (!resources || !resources->GetBinary("xml", "MainWindow", bytes))
        throw QDR::NullInterfaceException();
    return Frontend::CreateQueueShellFromLayout(static_cast<qelui::ui::UI_Node*>(parent),
                                                std::string(bytes.begin(), bytes.end()));
}

} // namespace QVT
