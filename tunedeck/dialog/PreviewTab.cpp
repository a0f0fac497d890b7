/*
 * Holds the source and output panes as two tabs, together with the aspect mode they share and the
 * index of the current source. CreatePanes has to run before the menus or the aspect mode are
 * used, since that code reaches the menu and both panes without checking them. The context menu
 * switches the aspect mode, applies it to both panes and saves it as a preference. The arrow on
 * the source tab opens a list of sources; a new choice is stored, passed to the owner's callback
 * and then shown in the tab title.
 */
#include "tunedeck/PreviewTab.h"

#include "QDR/Exceptions.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/TextMetrics.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {

using qelui::controls::TabItemAction;
using qelui::ui::NodeRef;
using qelui::ui::UI_NodeRef;
using zereviz::config::Localize;

namespace {

constexpr int32_t kTruncateEndEllipsis = 3;
constexpr const char* kSourceNameKey = "$$$/QVTTuneDeck/SequenceName=Source: @0";

paintrig::FontP TitleFont()
{
    return paintrig::FontP(paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), 11.0f));
}

} // namespace

PreviewTab::PreviewTab(paintrig::Supplier* supplier, boost::shared_ptr<QVT::Transcoder> transcoder)
    : QVTTabView(true), mSupplier(supplier), mTranscoder(std::move(transcoder))
{
    int32_t stored = 0;
    // Only a result of 0 means that a preference was read; otherwise the member keeps its initial
    // mode.
    if (mTranscoder->GetUIPreferences().GetPreviewAspect(stored) == 0)
        mAspectMode = stored;
}

PreviewTab::~PreviewTab()
{
    // With the callback dropped first, a tab selection raised while the panes are being released
    // is ignored by OnTabSelected.
    mTabSelected.reset();
    mMenu = nullptr;
    mOutput = nullptr;
    mSource = nullptr;
}

void PreviewTab::CreatePanes()
{
    mMenu = qelui::utility::CreateOSMenu();
    mMenu->AppendItem(Localize("$$$/QVTTuneDeck/AspectCorrectedPreview=Aspect Ratio Correction"),
                      kAspectCorrectionCommand);

    mSource = NodeRef<QVTSourceWindow>(new QVTSourceWindow(this, mTranscoder));
    mSource->CreateControls();
    mSource->UI_Show(true);
    AddTab(UI_NodeRef(mSource.get()), Localize("$$$/QVTTuneDeck/Source=Source"), kPreviewTabSource, -1);

    mOutput = NodeRef<QVTOutputWindow>(new QVTOutputWindow(this, mTranscoder));
    mOutput->CreateControls();
    mOutput->UI_Show(true);
    AddTab(UI_NodeRef(mOutput.get()), Localize("$$$/QVTTuneDeck/Output=Output"), kPreviewTabOutput, -1);

    // The source tab was added first, so it is tab 0 here and in UpdateSourceTabTitle.
    if ((mTranscoder->GetVisibleElements() & kVisibleSeveralSources) != 0) {
        GetTabWell()->SetMultitab(0, true);
        UpdateSourceTabTitle();
    }
    // Both panes must exist by now, because the mode is applied to each of them.
    ApplyAspectMode();
}

void PreviewTab::ApplyAspectMode()
{
    mSource->SetAspectMode(mAspectMode);
    mOutput->SetAspectMode(mAspectMode);
}

void PreviewTab::SetSourceChangedCallback(SourceChangedCallback callback, void* context)
{
    mSourceChanged = callback;
    mSourceChangedContext = context;
}

void PreviewTab::OnTabSelected(int32_t identifier)
{
    // A click before the owner set a callback, or with an empty one, is
    // ignored: it must not end the toolkit's mouse dispatch.
    if (!mTabSelected || mTabSelected->empty())
        return;
    (*mTabSelected)(identifier);
}

void PreviewTab::OnTabContextMenu(qelui::ui::Point point)
{
    // Every mode but square pixels shows as ticked. Choosing the item then goes to square pixels,
    // and choosing it again goes to kAspectModeCorrected.
    const bool ticked = mAspectMode != kAspectModeSquarePixels;
    mMenu->SetItemChecked(kAspectCorrectionCommand, ticked);
    // A result of 0 means nothing was chosen. The menu has a single item, so any other result is
    // the toggle.
    if (qelui::ui::UI_DoContextMenu(mMenu, this, point) == 0)
        return;
    mAspectMode = ticked ? kAspectModeSquarePixels : kAspectModeCorrected;
    ApplyAspectMode();
    mTranscoder->GetUIPreferences().SetPreviewAspect(mAspectMode);
}

void PreviewTab::OnTabItemAction(TabItemAction action, int32_t position, const TabRect* rect)
{
    // Holds a reference until the method returns, so this view survives if the base class or the
    // owner's callback releases it.
    const auto keep = qelui::ui::KeepAlive(this);
    QVTTabView::OnTabItemAction(action, position, rect);
    if (action == TabItemAction::MultitabArrow && rect != nullptr)
        ShowSourceList(*rect);
}

void PreviewTab::ShowSourceList(const TabRect& rect)
{
    const qelui::utility::OS_MenuRef menu = qelui::utility::CreateOSMenu();
    const std::vector<QVT::MediaEntry> entries = mTranscoder->GetMediaEntries();
    const paintrig::FontP font = TitleFont();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Entries without a source are left out, but the others keep numbers based on their index:
        // if entry 1 of three is empty, the commands are 1 and 3. The added 1 keeps 0 free for a
        // dismissed menu.
        if (!entries[i].mSource)
            continue;
        const zereviz::UTF16String text = Localize(kSourceNameKey, {entries[i].mSource->GetName()});
        menu->AppendItem(paintrig::TruncateString(*font, text, kSourceListWidth, kTruncateEndEllipsis),
                         static_cast<int32_t>(i) + 1, false, true);
    }
    menu->SetItemChecked(mCurrentSource + 1, true);
    const int32_t chosen = qelui::ui::UI_DoPopupMenu(menu, this, GlobalTabRectToLocal(rect), 0);
    // Picking the current source again is ignored, so the owner hears only of real changes.
    if (chosen == 0 || chosen > static_cast<int32_t>(entries.size()) || chosen == mCurrentSource + 1)
        return;
    mCurrentSource = chosen - 1;
    // The index is already updated when the owner is called. The title is refreshed afterwards
    // from a new list of entries, so it includes what the callback may have changed there.
    if (mSourceChanged != nullptr)
        mSourceChanged(mCurrentSource, mSourceChangedContext);
    UpdateSourceTabTitle();
}

void PreviewTab::UpdateSourceTabTitle()
{
    if ((mTranscoder->GetVisibleElements() & kVisibleSeveralSources) == 0)
        return;
    const std::vector<QVT::MediaEntry> entries = mTranscoder->GetMediaEntries();
    // An empty list leaves the title alone, while an index outside a filled list, or an entry
    // without a source, throws.
    if (entries.empty())
        return;
    if (mCurrentSource < 0 || static_cast<size_t>(mCurrentSource) >= entries.size() ||
        !entries[static_cast<size_t>(mCurrentSource)].mSource)
        throw QDR::NullInterfaceException();
    const zereviz::UTF16String text =
        Localize(kSourceNameKey, {entries[static_cast<size_t>(mCurrentSource)].mSource->GetName()});
    GetTabWell()->UpdateTabName(0,
                                paintrig::TruncateString(*TitleFont(), text, kSourceTitleWidth, kTruncateEndEllipsis));
}

} // namespace QVTUI
