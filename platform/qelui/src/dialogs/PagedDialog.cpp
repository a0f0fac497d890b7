/*
 * Builds dialogs around page views: pages loaded from XML archives, a dialog that switches between
 * pages through a list, and a dialog wrapped around a single view. In the paged dialog the list
 * rows and mPages share one index, and mActive names the shown page, or -1 for none. List choices
 * and calls by id or index all end in SetActivePageIndex(), which runs the page hooks. After the
 * modal run each page is told to accept or cancel.
 */
#include "qelui/dialogs/PagedDialog.h"

#include <algorithm>

#include "qelui/utility/ResourceManager.h"

namespace qelui::dialogs {

using qelui::ui::KeepAlive;
using qelui::ui::LayoutError;
using qelui::ui::Rect;
using qelui::ui::UI_NodeRef;

UI_PageBase::UI_PageBase(uint32_t pageID, UTF16String title) : mPageID(pageID), mTitle(std::move(title)) {}

// Builds the page's node tree from the XML resource named archiveName, which also becomes the
// identifier. Throws LayoutError if there is no resource manager or no such archive, so a
// constructed page has passed the lookup.
UI_ArchivedPageBase::UI_ArchivedPageBase(paintrig::Ref<paintrig::Supplier> supplier,
                                         const qelui::utility::OS_ResourceManager* resources,
                                         const std::string& archiveName, uint32_t pageID, UTF16String title,
                                         qelui::ui::UI_NodeBuilder::NodeFactory factory)
    : UI_PageBase(pageID, std::move(title))
{
    UI_SetIdentifier(archiveName);
    std::vector<uint8_t> bytes;
    if (resources == nullptr || !resources->GetBinary("XML", archiveName, bytes))
        throw LayoutError("no archive named " + archiveName);
    qelui::ui::UI_NodeBuilder builder(std::move(supplier), std::move(factory));
    mRoot = builder.BuildArchive(std::string(bytes.begin(), bytes.end()));
    // The builder is local, so the named nodes are taken from it before it goes away.
    mNamed = builder.GetNamedNodes();
}

// The four parts are held by members and also added to the content view. The resource manager and
// the string are not used here.
UI_PagedDialog::UI_PagedDialog(paintrig::Ref<paintrig::Supplier> supplier, UTF16String title,
                               qelui::ui::UI_Node* parent, const qelui::utility::OS_ResourceManager*,
                               const std::string&)
    : UI_Dialog(std::move(supplier), std::move(title), parent), mList(new controls::UI_ListBox("pageList")),
      mArea(new qelui::ui::UI_SubView("pageArea")), mOk(new controls::UI_TextButton("okButton", u"OK")),
      mCancel(new controls::UI_TextButton("cancelButton", u"Cancel"))
{
    UI_SetIdentifier("pagedDialog");
    auto* content = GetContentView();
    content->ChildPushBack(UI_NodeRef(mList.get()));
    content->ChildPushBack(UI_NodeRef(mArea.get()));
    content->ChildPushBack(UI_NodeRef(mOk.get()));
    content->ChildPushBack(UI_NodeRef(mCancel.get()));
    SetButtons(mOk.get(), mCancel.get());
    // A page chosen in the list by the user is shown.
    mList->NotifyWhenChanged(
        [this](const controls::ChangedMessage&) { SetActivePageIndex(mList->GetSelectedIndex()); });
    // With no pages yet the area is empty, so the frame is sized for the list's width, the buttons
    // and the margins.
    UpdateDialogSizes();
}

UI_PagedDialog::~UI_PagedDialog() = default;

// Refuses a null page or one without a root and changes nothing in that case. An accepted page
// stays hidden until it is activated. Layout() here only places the parts; the dialog's own frame
// follows in UpdateDialogSizes().
bool UI_PagedDialog::AddPage(UI_PageBasePtr page)
{
    if (!page)
        return false;
    UI_NodeRef root = page->GetRoot();
    if (!root)
        return false;
    root->UI_Hide();
    mArea->ChildPushBack(root);
    // The list shows the title in a row of its own.
    controls::UI_ListBoxItemPtr item(new controls::UI_ListBoxItem());
    auto* row = new controls::UI_StaticText({}, page->GetTitle());
    row->UI_SetLocalRectF({0, 0, kPagedDialogListWidth, 20});
    item->SetRow(UI_NodeRef(row));
    // Appended just as the page is to mPages below, so row i stands for page i. Inserting
    // elsewhere would make the list open the wrong page.
    mList->InsertItem(item, mList->CountItems());
    mPages.push_back({std::move(page), std::move(root)});
    Layout();
    return true;
}

UI_PageBase* UI_PagedDialog::GetPage(size_t index) const
{
    return index < mPages.size() ? mPages[index].page.get() : nullptr;
}

// An id that no page has leads to the first page; if two pages share an id, the earlier one wins.
int32_t UI_PagedDialog::SetActivePage(uint32_t pageID)
{
    auto it = std::find_if(mPages.begin(), mPages.end(), [&](const Page& p) { return p.page->GetPageID() == pageID; });
    return SetActivePageIndex(it == mPages.end() ? 0 : static_cast<int32_t>(it - mPages.begin()));
}

// Returns the index now active, or -1 without pages. An index out of range falls back to 0: with
// three pages, both -1 and 3 show page 0.
int32_t UI_PagedDialog::SetActivePageIndex(int32_t index)
{
    // The page hooks below run foreign code that may drop references to the dialog; this one lasts
    // until the method returns.
    const UI_NodeRef keep = KeepAlive(this);
    if (mPages.empty())
        return mActive = -1;
    if (index < 0 || index >= static_cast<int32_t>(mPages.size()))
        index = 0;
    // Asking for the page already shown runs no hooks. On a real switch the old page is told and
    // hidden before mActive moves, and the new page is visible before its activation hook runs.
    if (index != mActive) {
        if (mActive >= 0) {
            Page& old = mPages[static_cast<size_t>(mActive)];
            ActivePageWillChange(old.page->GetPageID());
            old.page->OnPageWillBeDeactivated();
            old.root->UI_Hide();
        }
        mActive = index;
        Page& now = mPages[static_cast<size_t>(index)];
        now.root->UI_Show();
        now.page->OnPageActivated();
        ActivePageChanged(now.page->GetPageID());
    }
    // Brings the list in line when the switch came from code. If the selection reports back
    // through the list's callback, the index already equals mActive and nothing switches again.
    if (mList->GetSelectedIndex() != mActive)
        mList->SelectItem(mActive);
    return mActive;
}

// The first Layout() gives the area the size of the largest page, which the frame is computed
// from. For an area of 300 by 200 the frame is 300 plus the list width and three margins wide, and
// 200 plus the button height and three margins high.
void UI_PagedDialog::UpdateDialogSizes()
{
    Layout();
    Rect area = mArea->UI_GetLocalRectF(false);
    const float m = kPagedDialogMargin;
    Rect frame = UI_GetLocalRectF(true);
    frame.width = m + kPagedDialogListWidth + m + area.width + m;
    frame.height = m + area.height + m + kPagedDialogButtonHeight + m;
    UI_SetLocalRectF(frame);
    // Run again so that the parts end at their computed places whatever the new frame did to them.
    Layout();
}

// The area takes the largest width and the largest height, possibly from different pages, so
// switching never changes the dialog's size. Pages keep their own size and move to the area's
// origin.
void UI_PagedDialog::Layout()
{
    float width = 0, height = 0;
    for (const Page& p : mPages) {
        const Rect r = p.root->UI_GetLocalRectF(false);
        width = std::max(width, r.width);
        height = std::max(height, r.height);
    }
    const float m = kPagedDialogMargin;
    mList->UI_SetLocalRectF({m, m, kPagedDialogListWidth, height});
    mArea->UI_SetLocalRectF({m + kPagedDialogListWidth + m, m, width, height});
    for (const Page& p : mPages) {
        const Rect r = p.root->UI_GetLocalRectF(false);
        p.root->UI_SetLocalRectF({0, 0, r.width, r.height});
    }
    // Cancel ends flush with the area's right edge, and OK sits one margin to its left.
    const float right = m + kPagedDialogListWidth + m + width;
    const float buttons = m + height + m;
    mCancel->UI_SetLocalRectF(
        {right - kPagedDialogButtonWidth, buttons, kPagedDialogButtonWidth, kPagedDialogButtonHeight});
    mOk->UI_SetLocalRectF(
        {right - 2 * kPagedDialogButtonWidth - m, buttons, kPagedDialogButtonWidth, kPagedDialogButtonHeight});
}

// Shows the first page if none is active yet. Any response other than OK cancels, and the answer
// goes to all pages, even those the user never opened.
int32_t UI_PagedDialog::RunModalAndProcessResponse(bool)
{
    const UI_NodeRef keep = KeepAlive(this);
    if (mActive < 0 && !mPages.empty())
        SetActivePageIndex(0);
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the node
    const int32_t response = RunModal();
    // Copies: a page's operation may not change the list under the walk.
    const std::vector<Page> pages = mPages;
    for (const Page& p : pages) {
        if (response == qelui::ui::kResponseOK)
            p.page->Accept();
        else
            p.page->Cancel();
    }
    return response;
}

// Takes identifier and size from the view. A null view leaves a plain dialog with the default
// frame.
UI_DialogViewContainer::UI_DialogViewContainer(paintrig::Ref<paintrig::Supplier> supplier, UI_NodeRef view,
                                               UTF16String title, qelui::ui::UI_Node* parent, uint32_t flags)
    : UI_Dialog(std::move(supplier), std::move(title), parent, flags), mView(std::move(view))
{
    if (!mView)
        return;
    UI_SetIdentifier(mView->UI_GetIdentifier());
    const Rect size = mView->UI_GetLocalRectF(false);
    Rect frame = UI_GetLocalRectF(true);
    frame.width = size.width;
    frame.height = size.height;
    UI_SetLocalRectF(frame);
    mView->UI_SetLocalRectF({0, 0, size.width, size.height});
    mView->UI_SetLayoutBinding(qelui::ui::kBindStretchWidth | qelui::ui::kBindStretchHeight);
    GetContentView()->UI_SetLayoutsChildren(true);
    // Added last, when frame and view already have the same size, so the stretch binding starts
    // from a match.
    GetContentView()->ChildPushBack(mView);
}

} // namespace qelui::dialogs
