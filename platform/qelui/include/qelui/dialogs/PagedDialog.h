// The paged dialog: a list of page titles beside the shown page, with OK and
// Cancel. The dialog holds a counted reference to every page and runs the
// pages' accept operations when it closes with OK, their cancel operations
// otherwise. Also the dialog view container, a dialog around one view.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "qelcore/String.h"
#include "qelui/controls/Views.h"
#include "qelui/ui/Dialog.h"
#include "qelui/ui/Layout.h"

namespace qelui::dialogs {

using zereviz::UTF16String;

// A page: an ID, a title and the node tree it shows. The dialog asks for the
// root once, when the page is added.
class UI_PageBase : public qelui::ui::UI_Node {
public:
    UI_PageBase(uint32_t pageID, UTF16String title);
    const char* UI_GetClassName() const override { return "UI_PageBase"; }

    uint32_t GetPageID() const { return mPageID; }
    const UTF16String& GetTitle() const { return mTitle; }

    // A new counted reference to the page's root node.
    virtual qelui::ui::UI_NodeRef GetRoot() = 0;
    // Run when the dialog closes with OK.
    virtual void Accept() {}
    // Run when it closes any other way.
    virtual void Cancel() {}
    virtual void OnPageActivated() {}
    virtual void OnPageWillBeDeactivated() {}

private:
    uint32_t mPageID;
    UTF16String mTitle;
};
using UI_PageBasePtr = qelui::ui::NodeRef<UI_PageBase>;

// A page built from a node archive, a resource of type "XML" read by name
// through a resource manager (a missing one raises LayoutError).
class UI_ArchivedPageBase : public UI_PageBase {
public:
    UI_ArchivedPageBase(paintrig::Ref<paintrig::Supplier> supplier, const qelui::utility::OS_ResourceManager* resources,
                        const std::string& archiveName, uint32_t pageID, UTF16String title,
                        qelui::ui::UI_NodeBuilder::NodeFactory factory = {});
    const char* UI_GetClassName() const override { return "UI_ArchivedPageBase"; }

    qelui::ui::UI_NodeRef GetRoot() override { return mRoot; }
    // Every named node of the archive, by identifier.
    const std::map<std::string, qelui::ui::UI_NodeRef>& GetNamedNodes() const { return mNamed; }
    template <class T>
    T* FindNodeAs(std::string_view identifier) const
    {
        return mRoot ? mRoot->UI_FindNodeAs<T>(identifier) : nullptr;
    }

private:
    qelui::ui::UI_NodeRef mRoot;
    std::map<std::string, qelui::ui::UI_NodeRef> mNamed;
};

// Geometry of the paged dialog: the page list on the left, the page area
// beside it, the button row below both.
inline constexpr float kPagedDialogMargin = 10;
inline constexpr float kPagedDialogListWidth = 150;
inline constexpr float kPagedDialogButtonWidth = 90;
inline constexpr float kPagedDialogButtonHeight = 22;

class UI_PagedDialog : public qelui::ui::UI_Dialog {
public:
    // The archive is accepted for the callers' form: the stand-in lays out
    // its own list, page area and buttons ("pageList", "pageArea",
    // "okButton", "cancelButton").
    UI_PagedDialog(paintrig::Ref<paintrig::Supplier> supplier, UTF16String title, qelui::ui::UI_Node* parent,
                   const qelui::utility::OS_ResourceManager* resources = nullptr, const std::string& archiveName = {});
    ~UI_PagedDialog() override;
    const char* UI_GetClassName() const override { return "UI_PagedDialog"; }

    // Appends the page (its title to the list, its root hidden in the page
    // area). A null page or one without a root is refused (false).
    bool AddPage(UI_PageBasePtr page);
    size_t CountPages() const { return mPages.size(); }
    UI_PageBase* GetPage(size_t index) const;
    // Selects the first page with the ID; an ID no page has selects the
    // first page. Answers the index shown, -1 without pages.
    int32_t SetActivePage(uint32_t pageID);
    int32_t SetActivePageIndex(int32_t index);
    int32_t GetActivePageIndex() const { return mActive; }
    UI_PageBase* GetActivePage() const { return mActive < 0 ? nullptr : GetPage(static_cast<size_t>(mActive)); }
    // Fits the page area to the largest page and the dialog around it.
    void UpdateDialogSizes();
    // Runs modally, then every page's accept (response 1) or cancel
    // operation, in the order they were added; answers the response. The
    // flag is accepted for the callers' form.
    int32_t RunModalAndProcessResponse(bool process = true);

    controls::UI_ListBox* GetPageList() const { return mList.get(); }
    qelui::ui::UI_SubView* GetPageArea() const { return mArea.get(); }

    // Told after the shown page changed (its ID) and before it changes (the
    // ID of the page leaving).
    virtual void ActivePageChanged(uint32_t /*pageID*/) {}
    virtual void ActivePageWillChange(uint32_t /*pageID*/) {}

private:
    void Layout();

    struct Page {
        UI_PageBasePtr page;
        qelui::ui::UI_NodeRef root;
    };
    std::vector<Page> mPages;
    int32_t mActive = -1;
    qelui::ui::NodeRef<controls::UI_ListBox> mList;
    qelui::ui::NodeRef<qelui::ui::UI_SubView> mArea;
    qelui::ui::NodeRef<controls::UI_TextButton> mOk, mCancel;
};

// A dialog around one view: the view fills the content, the dialog takes
// its size. Its modal run answers a Response.
class UI_DialogViewContainer : public qelui::ui::UI_Dialog {
public:
    enum Response : int32_t {
        kResponseCancel = qelui::ui::kResponseCancel,
        kResponseOK = qelui::ui::kResponseOK,
        kResponseClosed = qelui::ui::kResponseClosed,
    };

    UI_DialogViewContainer(paintrig::Ref<paintrig::Supplier> supplier, qelui::ui::UI_NodeRef view,
                           UTF16String title = {}, qelui::ui::UI_Node* parent = nullptr, uint32_t flags = 0);
    const char* UI_GetClassName() const override { return "UI_DialogViewContainer"; }
    qelui::ui::UI_Node* GetView() const { return mView.get(); }
    Response RunModalForResponse() { return static_cast<Response>(RunModal()); }

private:
    qelui::ui::UI_NodeRef mView;
};

} // namespace qelui::dialogs
