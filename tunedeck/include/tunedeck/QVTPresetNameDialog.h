// The dialog that asks for a new preset's name, with the two save options
// the host may show. It refuses to close on OK until the name is valid:
// not blank, at most 100 UTF-16 units, and without \ / : * ? " < > |.
// UI thread only; the dialog runs a modal loop.
#pragma once

#include <cstdint>

#include "qelcore/String.h"
#include "qelui/controls/Controls.h"
#include "qelui/ui/Layout.h"
#include "tunedeck/IVUnknown.h"
#include "tunedeck/TuneDeck.h"

namespace QVTUI {

// The window, built from the library's layout "SavePresetDialog".
class CartwellPresetNameDialog : public qelui::ui::UI_ArchivedDialog {
public:
    using UI_ArchivedDialog::UI_ArchivedDialog;
    ~CartwellPresetNameDialog() override;
};

} // namespace QVTUI

namespace QVT {

class QVTPresetNameDialog : public IVUnknown {
public:
    virtual zereviz::UTF16String& GetPresetName(zereviz::UTF16String& out) = 0;
    // 0 after a valid OK, 1 otherwise. The prompt and the maximum length
    // are not used: the prompt is the library's text, the limit always 100.
    virtual uint32_t DoModal(const char16_t* caption, const char16_t* prompt, const char16_t* initialName,
                             uint32_t maxLength, bool saveFilters, bool saveOthers) = 0;
    virtual bool GetSaveFilters() = 0;
    virtual bool GetSaveOthers() = 0;

protected:
    ~QVTPresetNameDialog() override = default;
};

class QVTPresetNameDialogImpl : public QVTPresetNameDialog {
public:
    // Count 0: the caller takes the first reference.
    QVTPresetNameDialogImpl(qelui::ui::UI_Node* parent, bool showFilters, bool showOthers);

    // No interface is offered.
    uint32_t QueryInterface(const QDR::IID& iid, void** out) override;
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;
    zereviz::UTF16String& GetPresetName(zereviz::UTF16String& out) override;
    uint32_t DoModal(const char16_t* caption, const char16_t* prompt, const char16_t* initialName, uint32_t maxLength,
                     bool saveFilters, bool saveOthers) override;
    bool GetSaveFilters() override { return mSaveFilters; }
    bool GetSaveOthers() override { return mSaveOthers; }
    // DoModal overwrites both from its arguments.
    virtual void SetSaveFilters(bool save) { mSaveFilters = save; }
    virtual void SetSaveOthers(bool save) { mSaveOthers = save; }

    // The longest name accepted, in UTF-16 units.
    static constexpr size_t kMaxNameLength = 100;

private:
    ~QVTPresetNameDialogImpl() override;
    // Asked at every attempt to close: true keeps the dialog open.
    bool ValidateClose(int32_t response);
    void Refuse(const char* textKey);

    qelui::ui::NodeRef<QVTUI::CartwellPresetNameDialog> mDialog;
    qelui::ui::NodeRef<qelui::controls::UI_TextEdit> mNameField;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mFiltersBox;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mOthersBox;
    zereviz::UTF16String mName;
    uint32_t mRefCount = 0;
    qelui::ui::UI_Node* mParent;
    bool mShowFilters, mShowOthers;
    bool mSaveFilters = true, mSaveOthers = true;
};

// Asks for a preset name over `parent`: 0 when the user confirmed a valid
// name with OK (then `name` holds it as typed), 1 when cancelled (`name`
// unchanged). The two flags are the boxes' first states; the confirmed
// states go to the current settings model, whose visible-elements bits 36
// and 37 decide whether each box is shown.
uint32_t DisplayPresetNameDialog(qelui::ui::UI_Node* parent, zereviz::UTF16String& name, const bool* saveFilters,
                                 const bool* saveOthers);

} // namespace QVT
