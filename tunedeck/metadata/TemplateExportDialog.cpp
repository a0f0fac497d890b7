// The template editor: names an export template or a preservation rule,
// selects its properties (and, for export templates, their values) and
// writes it as an ".xmp" file.
#include "qelcore/FileSupport.h"
#include "qelcore/FileUtils.h"
#include "qelcore/Localizer.h"
#include "qelcore/SafeSave.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"
#include "transcodecore/XMPHelpers.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/metadata/MetadataDialogs.h"

using zereviz::UTF16String;
using zereviz::config::Localize;

namespace QVTUI {

namespace detail {
paintrig::Ref<paintrig::Supplier> SupplierOf(qelui::ui::UI_Node* parent);
qelui::ui::UI_NodeBuilder::NodeFactory MetadataControlFactory();
void SupplyXMPIcon(qelui::ui::UI_Node& node);
void ShowCursor(int32_t cursor);
} // namespace detail

namespace {

constexpr size_t kMaxTemplateNameLength = 100;

template <class T>
T* Find(qelui::ui::UI_ArchivedDialog& dialog, const char* id)
{
    auto it = dialog.GetNamedNodes().find(id);
    T* node = it == dialog.GetNamedNodes().end() ? nullptr : dynamic_cast<T*>(it->second.get());
    if (node == nullptr)
        throw qelui::ui::LayoutError(std::string("the template editor's layout lacks the node ") + id);
    return node;
}

UTF16String Noun(bool exportTemplate)
{
    return exportTemplate ? Localize("$$$/QVT/TuneDeck/ExportTemplate=export template")
                          : Localize("$$$/QVT/TuneDeck/PreservationRule=preservation rule");
}

UTF16String CapsNoun(bool exportTemplate)
{
    return exportTemplate ? Localize("$$$/QVT/TuneDeck/ExportTemplateCaps=Export Template")
                          : Localize("$$$/QVT/TuneDeck/PreservationRuleCaps=Preservation Rule");
}

UTF16String Untitled() { return Localize("$$$/QVT/libraries/tunedeck/TemplateDefault=Untitled"); }

} // namespace

MetadataTemplateExportDialog::MetadataTemplateExportDialog(qelui::ui::UI_Node* parent, bool exportTemplate,
                                                           const UTF16String& path, const UTF16String& title)
    : qelui::ui::UI_ArchivedDialog(detail::SupplierOf(parent), GetModuleResourceManager(),
                                   "MetadataTemplateExportDialog", title, parent ? parent->UI_GetRootNode() : nullptr,
                                   0, {}, detail::MetadataControlFactory()),
      mExportTemplate(exportTemplate)
{
    using namespace qelui::controls;
    detail::SupplyXMPIcon(*Find<qelui::ui::UI_Node>(*this, "XMPIcon"));
    mNameEdit = Find<UI_TextEdit>(*this, "UI_TextEditTemplateName");
    const bool exists = !path.empty() && zereviz::filesupport::File(path).Exists();
    if (exists) {
        const zereviz::filesupport::File file(path);
        mNameEdit->SetValue(file.GetTitle());
        mFolder = file.Parent().FullPath();
    } else {
        mFolder = TranscodeCore::GetTemplateFolderDir(exportTemplate).FullPath();
        mNameEdit->SetValue(Untitled());
    }
    const bool isNew = !exists;
    SetPostCloseCallback(
        [this, exportTemplate, isNew](int32_t response) { return CheckTemplateName(response, exportTemplate, isNew); });

    try {
        PathSet unused;
        const TemplateDataPtr data = ReadTemplateFile(path, unused);
        mProvider = MetadataBufferProviderPtr(new MetadataBufferProvider(data->Packet));
    } catch (...) {
        mNameEdit->SetValue(Untitled());
        std::string empty;
        mProvider = MetadataBufferProviderPtr(new MetadataBufferProvider(CreateEmptyXMPPacket(empty)));
    }

    mMetadataView = Find<qelmetadataui::MetadataView>(*this, "UI_MetadataView");
    mMetadataView->SetAllowPropertySelection(true);
    mMetadataView->SetDisplayPropertyValue(exportTemplate);
    mMetadataView->SetProvider(mProvider);

    PathSet selection;
    if (XMPMetaRef raw = AccessMetadata()) {
        XMPObject object(raw);
        GetTemplatePaths(object, selection);
    } else {
        XMPObject object;
        GetTemplatePaths(object, selection);
    }
    if (exportTemplate) {
        mMetadataView->SetDisplaySchemas(GetExportTemplateSchemas());
    } else {
        const PathSet& ids = GetDocumentIdentifierPaths();
        selection.insert(ids.begin(), ids.end());
        mMetadataView->SetDisabledPaths(ids);
        mMetadataView->SetForcedOnPaths(ids);
    }
    mMetadataView->SetSelectedPaths(selection);
    mMetadataView->RefilterMetadataFieldsForZevedEdovString();

    mSearchBox = Find<UI_SearchBox>(*this, "UI_SearchBox");
    mSearchBox->NotifyWhenChangedInteractively(
        [this](const UI_InteractiveControlChangedMessage&) { OnSearchTextChanged(); });
    SetOkButton(Find<UI_TextButton>(*this, "UI_TextButtonOK"));
    SetCancelButton(Find<UI_TextButton>(*this, "UI_TextButtonCancel"));
    mEnableAllButton = Find<UI_TextButton>(*this, "UI_TextButtonEnableAll");
    mDisableAllButton = Find<UI_TextButton>(*this, "UI_TextButtonDisableAll");
    mEnableAllButton->NotifyWhenChanged([this](const ChangedMessage&) { OnSelectAll(true); });
    mDisableAllButton->NotifyWhenChanged([this](const ChangedMessage&) { OnSelectAll(false); });

    AdjustLayout();
}

MetadataTemplateExportDialog::~MetadataTemplateExportDialog() = default;

void MetadataTemplateExportDialog::SetInitialFocus() { mSearchBox->UI_GainKeyboardFocus(); }

bool MetadataTemplateExportDialog::UI_DoMouseEvent(qelui::ui::UI_Node*, const qelui::ui::MouseEvent& event)
{
    if (event.IsAction(qelui::ui::MouseAction::Press) && event.GetButton() == 1) {
        mSearchBox->UI_GainKeyboardFocus();
        return true;
    }
    return false;
}

XMPMetaRef MetadataTemplateExportDialog::AccessMetadata()
{
    if (!mProvider) {
        std::string empty;
        mProvider = MetadataBufferProviderPtr(new MetadataBufferProvider(CreateEmptyXMPPacket(empty)));
    }
    const boost::shared_ptr<qelmetadata::MetaDataProvider> provider = mProvider;
    qelmetadata::MetaDataReadAccess access(provider);
    return *access;
}

void MetadataTemplateExportDialog::OnSearchTextChanged()
{
    if (mSearchBox->GetValue() == mSearchText)
        return;
    mSearchText = mSearchBox->GetValue();
    mMetadataView->SetZevedEdovString(mSearchText);
}

void MetadataTemplateExportDialog::OnSelectAll(bool enable)
{
    if (enable) {
        const PathSet all = mMetadataView->GetIncludedPaths();
        mMetadataView->SetSelectedPaths(all);
    } else {
        mMetadataView->SetSelectedPaths(GetDocumentIdentifierPaths());
    }
    mMetadataView->RefilterMetadataFieldsForZevedEdovString();
}

bool MetadataTemplateExportDialog::CheckTemplateName(int32_t response, bool exportTemplate, bool isNew)
{
    if (response == qelui::ui::kResponseCancel)
        return false;
    const UTF16String text = mNameEdit->GetValue();
    const UTF16String caption =
        Localize("$$$/QVT/TuneDeck/TemplateNameInvalidCaption=Invalid @0 Name", {CapsNoun(exportTemplate)});
    auto refuse = [&](const UTF16String& message, bool selectAll) {
        QVTMessageBox(UI_GetDrawSupplier(), this, caption, message, kMessageBoxType_OK, kIcon_Question);
        if (selectAll)
            mNameEdit->SelectAll();
        mNameEdit->UI_GainKeyboardFocus();
        return true;
    };
    if (text.find_first_not_of(u' ') == UTF16String::npos)
        return refuse(
            Localize("$$$/QVT/TuneDeck/TemplateNameRequired=You must type a name for the @0.", {Noun(exportTemplate)}),
            true);
    if (text.size() > kMaxTemplateNameLength)
        return refuse(Localize("$$$/QVTTuneDeck/TemplateNameTooLong=The @0 name should not be more than 100 "
                               "characters long.",
                               {Noun(exportTemplate)}),
                      true);
    if (text.find_first_of(u"\\/:*?\"<>|") != UTF16String::npos) {
        refuse(Localize("$$$/QVTTuneDeck/TemplateNameInvalid=The @0 name contains one of the following "
                        "characters: \\ / : * ? ^Q < > |",
                        {Noun(exportTemplate)}),
               false);
        UTF16String fixed = text;
        if (zereviz::utility::FileUtils::ReplaceIllegalFileNameCharacters(fixed, u'_'))
            mNameEdit->SetValue(fixed);
        mNameEdit->UI_GainKeyboardFocus();
        return true;
    }
    const zereviz::filesupport::File target(zereviz::filesupport::Dir(mFolder), text + u".xmp");
    if (isNew && target.Exists()) {
        const Response answer = QVTMessageBox(
            UI_GetDrawSupplier(), this,
            Localize("$$$/QVT/TuneDeck/TemplateFileExistsCaption=@0 Already Exists", {CapsNoun(exportTemplate)}),
            Localize("$$$/QVTTuneDeck/TemplateNameFileExists=The @0 '@1' already exists. Do you want to overwrite it?",
                     {Noun(exportTemplate), target.GetTitle()}),
            kMessageBoxType_YesNo, kIcon_Warning);
        if (answer == kResponse_Yes)
            return false;
        const UTF16String unique = zereviz::utility::FileUtils::UniqueFileName(text, u".xmp", mFolder);
        mNameEdit->SetValue(zereviz::filesupport::File(unique).GetTitle());
        mNameEdit->UI_GainKeyboardFocus();
        return true;
    }
    return false;
}

bool MetadataTemplateExportDialog::SaveTemplate(UTF16String& path)
{
    const PathSet selected = mMetadataView->GetSelectedPaths();
    XMPMetaRef raw = AccessMetadata();
    XMPObject object = raw ? XMPObject(raw) : XMPObject();
    BuildTemplatePacket(object, selected);
    std::string packet = SerializePacket(object);
    if (packet.empty())
        CreateEmptyXMPPacket(packet);
    const zereviz::filesupport::File file(zereviz::filesupport::Dir(mFolder), mNameEdit->GetValue() + u".xmp");
    path = file.FullPath();
    // Through the safe save: a failed write leaves an earlier file whole and
    // is reported, so no caller lists a template that is not there.
    try {
        zereviz::filesupport::SafeSaveBytes(path, packet);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void MetadataTemplateExportDialog::AdjustLayout()
{
    using qelui::ui::Rect;
    auto* label = Find<qelui::controls::UI_StaticText>(*this, "UI_StaticTextThinningTemplateName");
    const Rect l = label->UI_GetLocalRectF();
    const float width = label->GetTextWidth() + 3;
    label->UI_SetLocalRectF(Rect{l.left, l.top, width, l.height});
    const Rect e = mNameEdit->UI_GetLocalRectF();
    // 6 between them: a label that touched its field would read as one with it.
    const float left = l.left + width + 6;
    mNameEdit->UI_SetLocalRectF(Rect{left, e.top, e.left + e.width - left, e.height});
    SetMinimumSize({450, 470});
}

namespace Dialogs {

int32_t DisplayMetadataTemplateExportDialog(qelui::ui::UI_Node* parent, bool exportTemplate, const UTF16String& path,
                                            UTF16String& outPath)
{
    AcquireModuleResources();
    struct Release {
        ~Release()
        {
            ReleaseDefaultFont();
            ReleaseModuleResources();
        }
    } release;
    const paintrig::Supplier* supplier = parent ? parent->UI_GetDrawSupplier() : nullptr;
    AcquireDefaultFont(supplier ? supplier->NewFont(qelui::ui::GetFontName(0), {}, 11) : paintrig::FontP());
    detail::ShowCursor(2);
    outPath.clear();
    const UTF16String title =
        exportTemplate ? Localize("$$$/QVT/TuneDeck/MetadataTemplateDialogTitle=Export Template Editor")
                       : Localize("$$$/QVT/TuneDeck/MetadataThinningTemplateDialogTitle=Preservation Rules Editor");
    auto* resources = qelui::ui::UI_NodeManager::Get(false)->GetResourceManager();
    if (resources)
        resources->SetResourceMode(2);
    qelui::ui::NodeRef<MetadataTemplateExportDialog> dialog;
    try {
        dialog = qelui::ui::NodeRef<MetadataTemplateExportDialog>(
            new MetadataTemplateExportDialog(parent, exportTemplate, path, title));
    } catch (...) {
        if (resources)
            resources->SetResourceMode(0);
        detail::ShowCursor(0);
        throw;
    }
    if (resources)
        resources->SetResourceMode(0);
    dialog->UI_Show(true);
    dialog->Center();
    dialog->SetInitialFocus();
    int32_t response = dialog->RunModal();
    detail::ShowCursor(0);
    if (response == qelui::ui::kResponseOK) {
        UTF16String saved;
        if (dialog->SaveTemplate(saved)) {
            outPath = saved;
        } else {
            const zereviz::filesupport::File file(saved);
            QVTMessageBox(dialog->UI_GetDrawSupplier(), dialog.get(),
                          Localize("$$$/QVTTuneDeck/GeneralCaption=Tollan Reelmill"),
                          Localize("$$$/QVT/TuneDeck/TemplateSaveFailed=The @0 '@1' could not be saved.",
                                   {Noun(exportTemplate), file.GetTitle()}),
                          kMessageBoxType_OK, kIcon_Question);
            response = qelui::ui::kResponseCancel;
        }
    }
    dialog->CloseWindow();
    return response;
}

} // namespace Dialogs

} // namespace QVTUI
