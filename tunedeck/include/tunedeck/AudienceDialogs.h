// The audience (target) dialogs: the one that lists an exporter's targets
// and renames, duplicates, removes and adds them, and the one that adds
// copies of the exporter's system targets. Every change goes to the
// transcoder's targets model at once; nothing is undone on close. UI
// thread only; both are modal and built from the library's layouts
// "AddRemoveAudience" and "SystemAudiences".
#pragma once

#include <cstdint>
#include <memory>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "qelui/controls/Controls.h"
#include "qelui/ui/Layout.h"
#include "tunedeck/Targets.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/TuneDeck.h"
#include "zeph/UIMultiTreeList.h"

namespace QVTUI {

class QVTAudienceDialog {
public:
    virtual uint32_t DoModal() = 0;
    virtual ~QVTAudienceDialog() = default;
};

class QVTSystemAudiencesDialog {
public:
    virtual uint32_t DoModal() = 0;
    virtual ~QVTSystemAudiencesDialog() = default;
};

// Longest target name, in UTF-16 units.
inline constexpr size_t kMaxTargetNameLength = 255;

// One row of the audience list.
class TUNEDECK_EXPORT AudienceListData : public zeph::UIMultiTreeListNode {
public:
    using NameChangedCallback = boost::function<bool(QVT::TargetRef, zereviz::UTF16String)>;

    AudienceListData(zeph::UIMultiTreeListView* view, uint32_t nodeID, QVT::TargetRef target, zereviz::UTF16String name,
                     zereviz::UTF16String bitRateText, zeph::UIMultiTreeList* list);
    ~AudienceListData() override;
    void GetColumnText(int32_t columnID, zereviz::UTF16String& text) const override;
    void OnNameEditChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message);

    const QVT::TargetRef& GetTarget() const { return mTarget; }
    const zereviz::UTF16String& GetName() const { return mName; }
    const zereviz::UTF16String& GetBitRateText() const { return mBitRateText; }

    QVT::TargetRef mTarget;
    zereviz::UTF16String mName;
    zereviz::UTF16String mBitRateText;
    zeph::UIMultiTreeList* mList;
    boost::shared_ptr<NameChangedCallback> mNameChangedCallback;
};

// The library's one controller of audience lists.
class TUNEDECK_EXPORT AudienceListController : public zeph::UIMultiTreeListController {
public:
    static AudienceListController& GetInstance();
    void OnItemClicked(zeph::UIMultiTreeListView* view, zeph::UIMultiTreeListNode* node) override;
    void OnSelectionChanged(zeph::UIMultiTreeListView* view, const zeph::UIMultiTreeListEntries& selected) override;
    bool OnDoubleClick(uint32_t modifiers, qelui::ui::Point point, zeph::UIMultiTreeListNode* node) override;
    bool OnKeyEvent(const qelui::ui::KeyboardEvent& event) override;

    boost::shared_ptr<boost::function<void(bool)>> mSelectionCallback;
    zeph::UIMultiTreeList* mList = nullptr;
};

class TUNEDECK_EXPORT QVTAudienceDialogImpl : public qelui::ui::UI_ArchivedDialog, public QVTAudienceDialog {
public:
    QVTAudienceDialogImpl(boost::shared_ptr<QVT::Transcoder> transcoder, qelui::ui::UI_Node* parent);
    ~QVTAudienceDialogImpl() override;
    const char* UI_GetClassName() const override { return "QVTAudienceDialogImpl"; }
    uint32_t DoModal() override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_WantsKeyboardFocus() const override { return true; }

    void InitializeDialog();
    void SetupColumns();
    void RefreshList();
    AudienceListData* AddRow(const QVT::TargetRef& target);
    bool RenameTarget(const QVT::TargetRef& target, const zereviz::UTF16String& name);
    void UpdateButtonsForSelection(bool selected);
    void OnAdd();
    void OnDuplicate();
    void OnRemove();

    zeph::UIMultiTreeList* GetList() const { return mAudienceList.get(); }

private:
    void ShowError(const zereviz::UTF16String& text);
    zereviz::UTF16String Noun() const;
    template <class Command>
    void RunCommand(Command command);

    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    qelui::ui::UI_Node* mParent;
    qelui::ui::NodeRef<zeph::UIMultiTreeList> mAudienceList;
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> mDuplicateButton;
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> mRemoveButton;
};

// Made, initialised and answered as a node; callers cast it to
// QVTAudienceDialog.
TUNEDECK_EXPORT qelui::ui::UI_NodeRef CreateAudienceDialog(boost::shared_ptr<QVT::Transcoder> transcoder,
                                                           qelui::ui::UI_Node* parent);

// One row of the system audience list, with its tick box.
class TUNEDECK_EXPORT SysAudienceListData : public zeph::UIMultiTreeListNode {
public:
    SysAudienceListData(zeph::UIMultiTreeList* list, uint32_t rowID, QVT::TargetRef target, bool ticked,
                        zereviz::UTF16String name, zereviz::UTF16String bitRateText);
    ~SysAudienceListData() override;
    void GetColumnText(int32_t columnID, zereviz::UTF16String& text) const override;
    // Places the tick box for row `index`.
    void PlaceCheckbox(size_t index);

    QVT::TargetRef mTarget;
    bool mTicked;
    zereviz::UTF16String mName;
    zereviz::UTF16String mBitRateText;
    zeph::UIMultiTreeList* mList;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mCheckbox;
};

class TUNEDECK_EXPORT SysAudienceController
    : public zeph::UIMultiTreeListController,
      public zeph::messaging::Listener<zeph::hierarchyview::ColumnStateChangeMessage> {
public:
    static SysAudienceController& GetInstance();
    void OnItemClicked(zeph::UIMultiTreeListView* view, zeph::UIMultiTreeListNode* node) override;
    bool OnKeyEvent(const qelui::ui::KeyboardEvent& event) override;
    void ListenToMessage(const zeph::hierarchyview::ColumnStateChangeMessage& message) override;

    zeph::UIMultiTreeList* mList = nullptr;
};

class TUNEDECK_EXPORT QVTSystemAudienceDialogImpl : public QVTSystemAudiencesDialog,
                                                    public qelui::ui::UI_ArchivedDialog {
public:
    QVTSystemAudienceDialogImpl(boost::shared_ptr<QVT::Transcoder> transcoder, qelui::ui::UI_Node* parent);
    ~QVTSystemAudienceDialogImpl() override;
    const char* UI_GetClassName() const override { return "QVTSystemAudienceDialogImpl"; }
    uint32_t DoModal() override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_WantsKeyboardFocus() const override { return true; }

    void InitializeDialog();
    void SetupColumns();
    void FillList();
    void AddRow(const QVT::TargetRef& target, bool ticked);
    // True keeps the dialog open.
    bool OnClosing(int32_t response);

    zeph::UIMultiTreeList* GetList() const { return mSysAudienceList.get(); }

private:
    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    qelui::ui::UI_Node* mParent;
    qelui::ui::NodeRef<zeph::UIMultiTreeList> mSysAudienceList;
    qelui::ui::NodeRef<qelui::controls::UI_TextButton> mOKButton;
};

TUNEDECK_EXPORT qelui::ui::UI_NodeRef CreateSystemAudienceDialog(boost::shared_ptr<QVT::Transcoder> transcoder,
                                                                 qelui::ui::UI_Node* parent);

namespace testing {
// The name editor open now, or null.
TUNEDECK_EXPORT qelui::controls::UI_TextEdit* GetNameEditor();
// Makes the next system audience dialog's creation throw, as a layout
// node of the wrong kind would.
TUNEDECK_EXPORT void FailNextSystemAudienceDialog();
} // namespace testing

} // namespace QVTUI
