// The preset-name dialog over the layout "SavePresetDialog".
#include <algorithm>

#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/QVTPresetNameDialog.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {
// Asks the user for a preset name and, where the model shows them, two save options.
// DisplayPresetNameDialog creates the counted dialog object, runs DoModal and copies the name back
// on OK. DoModal fills the controls of the layout and blocks; on closing, ValidateClose checks the
// name and either refuses it with a message or stores the choices in the transcoder model. The
// members carry name, options and control references between these steps.
CartwellPresetNameDialog::~CartwellPresetNameDialog() = default;
} // namespace QVTUI

namespace QVT {

namespace {

constexpr char kSourceFile[] = "qvtpropertywidgets/qvtwindow/impl/src/QVTPresetNameDialogImpl";

// Bits of the model's visible-elements mask for the two boxes.
constexpr uint64_t kShowSaveFiltersBox = 1ull << 36;
// The 64-bit literal is needed, since shifting a plain int by 37 is undefined.
constexpr uint64_t kShowSaveOthersBox = 1ull << 37;

constexpr char kCaption[] = "$$$/QVTTuneDeck/PresetDialogCaption=Choose Name";
constexpr char kPrompt[] = "$$$/QVTTuneDeck/PresetDialogPrompt=Please name this preset:";
constexpr char kSaveFilters[] = "$$$/QVTTuneDeck/PresetDialogSaveFilters=Save Filter Settings";
constexpr char kSaveOthers[] = "$$$/QVTTuneDeck/PresetDialogSaveOthers=Save FTP Settings";
constexpr char kOK[] = "$$$/QVTTuneDeck/OK=OK";
constexpr char kCancel[] = "$$$/QVTTuneDeck/Cancel=Cancel";
constexpr char kInvalidCaption[] = "$$$/QVTTuneDeck/PresetNameInvalidCaption=Invalid preset name";
constexpr char kRequired[] = "$$$/QVTTuneDeck/PresetNameRequired=You must type a name for the preset.";
constexpr char kTooLong[] =
    "$$$/QVTTuneDeck/PresetNameTooLong=The preset name should not be more than 100 characters long.";
constexpr char kForbidden[] = "$$$/QVTTuneDeck/PresetNameInvalid=A preset name cannot contain any of the following "
                              "characters: \\ / : * ? ^Q < > |";

// kForbidden names these nine characters to the user, so the two must be changed together.
constexpr std::u16string_view kForbiddenCharacters = u"\\/:*?\"<>|";

// The named control of the layout as its class; a missing one or one of
// another class is the core library's invalid type conversion.
template <class T>
qelui::ui::NodeRef<T> Control(const QVTUI::CartwellPresetNameDialog& dialog, const std::string& id)
{
    const auto& named = dialog.GetNamedNodes();
    const auto it = named.find(id);
    // Covers an unknown name and an entry without a node. The raise must not return, because the
    // next line reads the entry.
    if (it == named.end() || !it->second)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    return qelui::ui::NodeCast<T>(it->second);
}

} // namespace

QVTPresetNameDialogImpl::QVTPresetNameDialogImpl(qelui::ui::UI_Node* parent, bool showFilters, bool showOthers)
    : mParent(parent), mShowFilters(showFilters), mShowOthers(showOthers)
{
}

QVTPresetNameDialogImpl::~QVTPresetNameDialogImpl() = default;

uint32_t QVTPresetNameDialogImpl::QueryInterface(const QDR::IID&, void**) { return kResultNotSupported; }

uint32_t QVTPresetNameDialogImpl::Release()
{
    // Kept in a local, as the member no longer exists after the delete.
    const uint32_t count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

zereviz::UTF16String& QVTPresetNameDialogImpl::GetPresetName(zereviz::UTF16String& out)
{
    out = mName;
    return out;
}

uint32_t QVTPresetNameDialogImpl::DoModal(const char16_t* caption, const char16_t*, const char16_t* initialName,
                                          uint32_t, bool saveFilters, bool saveOthers)
{
    using zereviz::config::Localize;
    // Name and options are set afresh on each call, so nothing carries over from an earlier run. A
    // null name starts empty.
    mName = initialName ? initialName : u"";
    mSaveFilters = saveFilters;
    mSaveOthers = saveOthers;

    paintrig::Ref<paintrig::Supplier> supplier;
    if (paintrig::Supplier* s = mParent ? mParent->UI_GetDrawSupplier() : nullptr) {
        // Retain takes the reference that Adopt then owns; without it the Ref would give back one
        // that was not taken. With no parent the supplier stays empty.
        s->Retain();
        supplier = paintrig::Ref<paintrig::Supplier>::Adopt(s);
    }
    mDialog = qelui::ui::NodeRef<QVTUI::CartwellPresetNameDialog>(
        new QVTUI::CartwellPresetNameDialog(supplier, QVTUI::GetModuleResourceManager(), "SavePresetDialog",
                                            caption ? caption : u"", mParent, 0, qelui::ui::Point{0, 0}));

    auto prompt = Control<qelui::controls::UI_StaticText>(*mDialog, "PresetPrompt");
    prompt->SetValue(Localize(kPrompt));
    // Kept in a member, like the two boxes, because ValidateClose reads it later.
    mNameField = Control<qelui::controls::UI_TextEdit>(*mDialog, "PresetEdit");
    mNameField->SetValue(mName);
    // With everything selected, typing replaces the suggested name.
    mNameField->SelectAll();
    // The first Return after typing the name is the OK.
    mNameField->SetReturnPressesDefault(true);
    mNameField->UI_GainKeyboardFocus();
    mFiltersBox = Control<qelui::controls::UI_Checkbox>(*mDialog, "ChkSaveFilters");
    mOthersBox = Control<qelui::controls::UI_Checkbox>(*mDialog, "ChkSaveOthers");
    // A hidden box gets neither label nor tick. ValidateClose does not read it either, so its
    // option keeps the value passed to DoModal.
    const auto setUpBox = [](qelui::controls::UI_Checkbox& box, bool shown, const char* label, bool ticked) {
        if (shown) {
            box.SetText(zereviz::config::Localize(label));
            box.SetValue(ticked ? 1 : 0);
        } else {
            box.UI_Hide();
        }
    };
    setUpBox(*mFiltersBox, mShowFilters, kSaveFilters, mSaveFilters);
    setUpBox(*mOthersBox, mShowOthers, kSaveOthers, mSaveOthers);
    auto ok = Control<qelui::controls::UI_TextButton>(*mDialog, "ButtonOK");
    auto cancel = Control<qelui::controls::UI_TextButton>(*mDialog, "ButtonCancel");
    ok->SetText(Localize(kOK));
    cancel->SetText(Localize(kCancel));
    mDialog->SetButtons(ok.get(), cancel.get());

    // The callback holds this, so the object must outlive the modal run; DisplayPresetNameDialog
    // keeps its reference until DoModal is over. It has to be set before RunModal, which returns
    // only after closing.
    mDialog->SetPostCloseCallback([this](int32_t response) { return ValidateClose(response); });
    mDialog->Center();
    const int32_t response = mDialog->RunModal();
    return response == qelui::ui::kResponseOK ? 0 : 1;
}

// Returns true for a refused name and false when the cancel or the accepted name may stand.
bool QVTPresetNameDialogImpl::ValidateClose(int32_t response)
{
    // A cancel skips the checks, so an empty or forbidden name does not stop the user from
    // leaving.
    if (response == qelui::ui::kResponseCancel)
        return false;
    // Stored before it is checked, so mName can hold a refused name. That does not reach the
    // caller, whose string is written on OK alone.
    mName = mNameField->GetValue();
    // all_of is true for an empty range, so one test refuses both an empty name and one of spaces.
    // " a " passes and keeps its spaces.
    if (std::all_of(mName.begin(), mName.end(), [](char16_t c) { return c == u' '; })) {
        Refuse(kRequired);
        return true;
    }
    // size() counts UTF-16 units, so a character outside the basic plane counts as two. A name of
    // exactly kMaxNameLength passes.
    if (mName.size() > kMaxNameLength) {
        Refuse(kTooLong);
        return true;
    }
    if (mName.find_first_of(kForbiddenCharacters) != zereviz::UTF16String::npos) {
        Refuse(kForbidden);
        return true;
    }
    if (mShowFilters)
        mSaveFilters = mFiltersBox->GetValue() == 1;
    if (mShowOthers)
        mSaveOthers = mOthersBox->GetValue() == 1;
    // Both options are sent, including that of a hidden box. Without a model they are not passed
    // on.
    if (const boost::shared_ptr<Transcoder> model = QVTDialog::GetTranscoder())
        model->SetPresetSaveOptions(mSaveFilters, mSaveOthers);
    return false;
}

void QVTPresetNameDialogImpl::Refuse(const char* textKey)
{
    using zereviz::config::Localize;
    QVTUI::QVTMessageBox(mDialog->UI_GetDrawSupplier(), mDialog.get(), Localize(kInvalidCaption), Localize(textKey),
                         QVTUI::kMessageBoxType_OK, QVTUI::Icon(1));
    // The refused text stays in the field, selected and focused, ready to be typed over or
    // corrected.
    mNameField->SelectAll();
    mNameField->UI_GainKeyboardFocus();
}

uint32_t DisplayPresetNameDialog(qelui::ui::UI_Node* parent, zereviz::UTF16String& name, const bool* saveFilters,
                                 const bool* saveOthers)
{
    using zereviz::config::Localize;
    // Without a model both boxes are shown. With one, a mask holding bit 36 but not 37 shows the
    // filter box alone.
    bool showFilters = true, showOthers = true;
    if (const boost::shared_ptr<Transcoder> model = QVTDialog::GetTranscoder()) {
        showFilters = (model->GetVisibleElements() & kShowSaveFiltersBox) != 0;
        showOthers = (model->GetVisibleElements() & kShowSaveOthersBox) != 0;
    }
    QVTPresetNameDialogImpl* dialog = nullptr;
    try {
        dialog = new QVTPresetNameDialogImpl(parent, showFilters, showOthers);
    } catch (const std::bad_alloc&) {
    }
    // A failed allocation left the pointer null, and this check turns that into the core library's
    // contract error. It must not return then, as the next line uses the pointer.
    zereviz::config::CheckInputContract(dialog != nullptr, "saveDlg != NULL", kSourceFile, __LINE__);
    dialog->AddRef();
    const zereviz::UTF16String caption = Localize(kCaption), prompt = Localize(kPrompt);
    uint32_t result = 1;
    try {
        // A missing option pointer counts as true. The pointers are read, not written: the user's
        // choices travel through the model.
        result = dialog->DoModal(caption.c_str(), prompt.c_str(), name.c_str(), 100, saveFilters ? *saveFilters : true,
                                 saveOthers ? *saveOthers : true);
    } catch (...) {
        // Gives the reference back before the exception goes on; otherwise the dialog object would
        // leak.
        dialog->Release();
        throw;
    }
    // name changes on OK only, and is copied before Release, which may destroy the object holding
    // it.
    if (result == 0)
        dialog->GetPresetName(name);
    dialog->Release();
    return result;
}

} // namespace QVT
