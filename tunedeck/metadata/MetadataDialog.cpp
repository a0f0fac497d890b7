// The metadata editor: where the output's XMP goes, its export template and
// preservation rule, and the output's packet in the metadata view.
#include <cmath>

#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "qelmetadataui/Utility.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/utility/ImageCache.h"
#include "transcodecore/XMPHelpers.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/ScopedCursor.h"
#include "tunedeck/metadata/MetadataDialogs.h"

using zereviz::UTF16String;
using zereviz::config::Localize;

namespace QVTUI {

namespace detail {
// Shared with the template editor.
qelui::ui::UI_NodeBuilder::NodeFactory MetadataControlFactory();
void SupplyXMPIcon(qelui::ui::UI_Node& node);
void ShowCursor(int32_t cursor);
} // namespace detail

namespace {

constexpr int32_t kCursorArrow = 0;
constexpr int32_t kCursorWait = 2;
constexpr float kToolTipWidth = 400;

// Looks up a layout node by id and never returns null: a missing node or one of another class
// throws a LayoutError that names the id. The constructor depends on this, since it uses the
// results unchecked. The pointer does not own the node, which stays with the dialog's named nodes.
template <class T>
T* Find(qelui::ui::UI_ArchivedDialog& dialog, const char* id)
{
    auto it = dialog.GetNamedNodes().find(id);
    if (it == dialog.GetNamedNodes().end())
        throw qelui::ui::LayoutError(std::string("the metadata layout has no node ") + id);
    T* node = dynamic_cast<T*>(it->second.get());
    if (node == nullptr)
        throw qelui::ui::LayoutError(std::string("the metadata layout's node ") + id + " is of another kind");
    return node;
}

// Parses the packet in a single call; the zero options tell the toolkit that no further buffers
// follow. Toolkit errors pass through to the caller.
XMPObject ParsePacket(const std::string& packet)
{
    XMPObject object;
    object.ParseFromBuffer(packet.data(), XMP_StringLen(packet.size()), 0);
    return object;
}

UTF16String TitleOf(const UTF16String& path) { return zereviz::filesupport::File(path).GetTitle(); }

// Appends the folder's .xmp files to the popup and to the path list in step, so that a popup index
// is also an index into the paths. Both must have the same length on entry: with "All Metadata"
// already at 0, the first file becomes item 1 and paths[1]. The selection is matched by title, and
// if several titles match, the last one wins. lastIndex may be null.
void ListFolder(const zereviz::filesupport::Dir& folder, qelui::controls::UI_Popup& popup,
                std::vector<UTF16String>& paths, const UTF16String& selectTitle, uint32_t* lastIndex)
{
    for (auto it = folder.BeginFiles(); it != folder.EndFiles(); ++it) {
        const zereviz::filesupport::File& file = *it;
        if (file.GetExtension(true) != u".xmp")
            continue;
        paths.push_back(file.FullPath());
        const size_t index = popup.AddItem(file.GetTitle());
        if (file.GetTitle() == selectTitle) {
            popup.SetSelectedIndex(int32_t(index));
            if (lastIndex)
                *lastIndex = uint32_t(index);
        }
    }
}

} // namespace

namespace detail {

// A counted reference on the parent's drawing supplier (a new one without a parent).
paintrig::Ref<paintrig::Supplier> SupplierOf(qelui::ui::UI_Node* parent)
{
    paintrig::Supplier* supplier = parent ? parent->UI_GetDrawSupplier() : nullptr;
    if (supplier == nullptr)
        return paintrig::Make<paintrig::Supplier>();
    supplier->Retain();
    return paintrig::Ref<paintrig::Supplier>::Adopt(supplier);
}

// The factory picks the control by class name alone and ignores the layout element's other
// content.
qelui::ui::UI_NodeBuilder::NodeFactory MetadataControlFactory()
{
    return [](const std::string& className, const qelui::ui::LayoutElement&) {
        return CreateMetadataControl(zereviz::utility::UTF8to16(className));
    };
}

// Does nothing for a node that is not a static image. The icon type is asked for inside the
// callback, so each request for the picture uses the type in force at that moment.
void SupplyXMPIcon(qelui::ui::UI_Node& node)
{
    if (auto* image = dynamic_cast<qelui::controls::UI_StaticImage*>(&node))
        image->SetPictureSupply([](qelui::controls::UI_StaticImage& self) {
            const paintrig::SupplierInterface* supplier = self.UI_GetDrawSupplier();
            return qelui::ui::GetIconType() == 1 ? qelmetadataui::utility::GetXMPIconDark(supplier)
                                                 : qelmetadataui::utility::GetXMPIconLight(supplier);
        });
}

void ShowCursor(int32_t cursor)
{
    if (auto* resources = qelui::ui::UI_NodeManager::Get(false)->GetResourceManager())
        resources->DisplayCursor(cursor);
}

} // namespace detail

// The order matters here. Controls are looked up first, because everything after uses them. The
// base entry, stored under the empty path, must be in the cache before the template lists are
// filled, since filling merges with it and shows it. Layout and the enabled states come last, when
// the lists and options are set.
MetadataDialog::MetadataDialog(qelui::ui::UI_Node* parent, const std::string& packet,
                               boost::shared_ptr<MetadataDialogSettings> settings)
    : qelui::ui::UI_ArchivedDialog(detail::SupplierOf(parent), GetModuleResourceManager(), "MetadataEditorDialog",
                                   Localize("$$$/QVT/TuneDeck/MetadataDialogTitle=Metadata Export"),
                                   parent ? parent->UI_GetRootNode() : nullptr, 0, {},
                                   detail::MetadataControlFactory()),
      mSettings(std::move(settings))
{
    using namespace qelui::controls;
    detail::SupplyXMPIcon(*Find<qelui::ui::UI_Node>(*this, "XMPIcon"));
    mMetadataView = Find<qelmetadataui::MetadataView>(*this, "UI_MetadataView");
    mOutputBox = Find<UI_OutlineBox>(*this, "UI_OutlineBoxOutput");
    mSourceBox = Find<UI_OutlineBox>(*this, "UI_OutlineBoxSource");
    mSequenceMarkersCheckbox = Find<UI_Checkbox>(*this, "UI_CheckboxExportSequenceMarkers");
    mTemplatePopup = Find<UI_Popup>(*this, "UI_PopupTemplateList");
    mThinningTemplatePopup = Find<UI_Popup>(*this, "UI_PopupThinningTemplateList");
    mExportOptionPopup = Find<UI_Popup>(*this, "UI_PopupExportOption");
    mSearchBox = Find<UI_SearchBox>(*this, "UI_SearchBox");
    mEditTemplateButton = Find<UI_TextButton>(*this, "UI_TextButtonEditTemplate");
    mEditThinningTemplateButton = Find<UI_TextButton>(*this, "UI_TextButtonEditThinningTemplate");
    mNewTemplateButton = Find<UI_TextButton>(*this, "UI_TextButtonNewTemplate");
    mNewThinningTemplateButton = Find<UI_TextButton>(*this, "UI_TextButtonNewThinningTemplate");
    mDeleteTemplateButton = Find<UI_PictureButton>(*this, "UI_TextButtonDeleteTemplate");
    mDeleteThinningTemplateButton = Find<UI_PictureButton>(*this, "UI_TextButtonDeleteThinningTemplate");

    mMetadataView->SetDisabledPaths(GetInternalPaths());
    mTemplatePopup->DeleteAllItems();
    mTemplatePopup->NotifyWhenChanged([this](const ChangedMessage&) { OnTemplateChanged(); });
    mThinningTemplatePopup->NotifyWhenChanged([this](const ChangedMessage&) { OnThinningTemplateChanged(); });

    // The empty path is the key of the "All Metadata" entry, whose provider holds the output's own
    // packet. It is the one entry that GetOutputPacket reads, and the other entries are merged
    // from it.
    TemplateEntry base;
    base.Data = ReadTemplateFile({}, base.IncludedPaths);
    base.Provider = MetadataBufferProviderPtr(new MetadataBufferProvider(packet));
    mCache[UTF16String()] = base;

    FillTemplateList();
    FillThinningTemplateList();

    mSearchBox->NotifyWhenChangedInteractively(
        [this](const UI_InteractiveControlChangedMessage&) { OnSearchTextChanged(); });
    mExportOptionPopup->NotifyWhenChanged([this](const ChangedMessage&) { OnExportOptionChanged(); });
    const uint32_t options = mSettings->exportOptions;
    mSequenceMarkersCheckbox->SetValue((options & kXMPOptionSequenceMarkers) ? 1 : 0);
    // The lock only disables the popup and explains why; the selection itself still comes from the
    // settings below.
    if (mSettings->lockedOptions & kXMPLockedSidecarOnly) {
        mExportOptionPopup->UI_SetDisabled(true);
        mExportOptionPopup->UI_SetToolTip(
            Localize("$$$/QVT/TuneDeck/MetadataDialogDumpSidecarXMPToolTip=Sidecar XMP file is always generated for "
                     "the currently selected format. XMP blob is never embedded in output file for this format."),
            kToolTipWidth);
    }
    // Two independent bits become one popup choice. Embed and sidecar together give Both, sidecar
    // alone gives Sidecar, neither gives None. GetExportOptions makes the reverse conversion.
    const bool embed = options & kXMPOptionEmbed, sidecar = options & kXMPOptionSidecar;
    mExportOptionPopup->SetSelectedIndex(embed && sidecar ? kExportOptionBoth
                                         : embed          ? kExportOptionEmbed
                                         : sidecar        ? kExportOptionSidecar
                                                          : kExportOptionNone);

    SetOkButton(Find<UI_TextButton>(*this, "UI_TextButtonOK"));
    SetCancelButton(Find<UI_TextButton>(*this, "UI_TextButtonCancel"));
    mNewTemplateButton->NotifyWhenChanged([this](const ChangedMessage&) { OnNewOrEditTemplate(true, false); });
    mEditTemplateButton->NotifyWhenChanged([this](const ChangedMessage&) { OnNewOrEditTemplate(true, true); });
    mNewThinningTemplateButton->NotifyWhenChanged([this](const ChangedMessage&) { OnNewOrEditTemplate(false, false); });
    mEditThinningTemplateButton->NotifyWhenChanged([this](const ChangedMessage&) { OnNewOrEditTemplate(false, true); });
    for (auto [button, exportTemplate] :
         {std::pair{mDeleteTemplateButton, true}, std::pair{mDeleteThinningTemplateButton, false}}) {
        // The flag is copied into a plain variable because C++17 does not let a lambda capture a
        // structured binding. Each of the two buttons thus keeps its own value.
        const bool kind = exportTemplate;
        button->NotifyWhenChanged([this, kind](const ChangedMessage&) { OnDeleteTemplate(kind); });
        button->SetPictureSupply([this](const UI_PictureSupplyMessage& m) { SupplyDeleteImage(m); });
        button->SetDisplayBorderAlways(true);
        button->SetWantsKeyboardFocus(true);
    }

    AdjustLayout();
    UpdateTemplateButtons();
    OnExportOptionChanged();
}

MetadataDialog::~MetadataDialog() = default;

void MetadataDialog::SetInitialFocus() { mExportOptionPopup->UI_GainKeyboardFocus(); }

// A press of button 1 that arrives here moves the keyboard focus to the export option popup and
// counts as handled. Other events return false.
bool MetadataDialog::UI_DoMouseEvent(qelui::ui::UI_Node*, const qelui::ui::MouseEvent& event)
{
    if (event.IsAction(qelui::ui::MouseAction::Press) && event.GetButton() == 1) {
        mExportOptionPopup->UI_GainKeyboardFocus();
        return true;
    }
    return false;
}

// The cast holds because the base entry is given only MetadataBufferProvider objects, in the
// constructor and in ApplySelectedTemplate. The base entry must exist, as its slot is dereferenced
// unchecked.
MetadataBufferProvider& MetadataDialog::BaseProvider()
{
    return static_cast<MetadataBufferProvider&>(*mCache[UTF16String()]->Provider);
}

// Builds the picture name from the state: the rollover picture is used only while the button is
// not pressed, and icon type 1 adds a further suffix. Hovering with that type gives
// "P_Delete_Sm_R_D"; pressing gives "P_Delete_Sm_N_D".
void MetadataDialog::SupplyDeleteImage(const qelui::controls::UI_PictureSupplyMessage& message)
{
    const uint32_t state = message.GetStateFlags();
    std::string name = "P_Delete_Sm";
    name += (state & qelui::controls::kPictureStateRollover) && !(state & qelui::controls::kPictureStatePressed) ? "_R"
                                                                                                                 : "_N";
    if (qelui::ui::GetIconType() == 1)
        name += "_D";
    if (auto* cache = GetModuleImageCache())
        message.SetImage(
            cache->GetImage(UI_GetDrawSupplier(), GetModuleResourceManager(), name, qelui::utility::kImageFilePNG));
}

// ---- the template lists ------------------------------------------------------------------------------------

bool MetadataDialog::LoadTemplate(const UTF16String& path)
{
    // Indexing creates an empty slot for an unknown path. If reading fails the slot stays empty,
    // so the next call tries the file again, while a filled slot is returned without touching the
    // disk. The empty path succeeds this way, because the constructor has filled its slot.
    auto& slot = mCache[path];
    if (slot)
        return true;
    try {
        TemplateEntry entry;
        entry.Data = ReadTemplateFile(path, entry.IncludedPaths);
        entry.Provider = MetadataBufferProviderPtr(new MetadataBufferProvider(entry.Data->Packet));
        // The slot is filled only after the file has been read and its provider built, so an
        // exception cannot leave half an entry behind.
        mCache[path] = entry;
        return true;
    } catch (const FileNotFoundException&) {
        // A missing file is reported only through the return value; every other failure also shows
        // a message box.
        return false;
    } catch (...) {
        QVTMessageBox(UI_GetDrawSupplier(), this, Localize("$$$/QVTTuneDeck/GeneralCaption=Tollan Reelmill"),
                      Localize("$$$/QVT/libraries/tunedeck/CorruptTemplateError=Unable to parse Template."),
                      kMessageBoxType_OK, kIcon_Question);
        return false;
    }
}

// Replaces the cached entry of a loaded template with one that shows the output's metadata through
// that template. It starts from the base packet and the template's own packet, so it can be
// repeated after the base has changed. Without a base packet the entry stays as LoadTemplate made
// it.
void MetadataDialog::MergeTemplateWithMetadata(const UTF16String& path)
{
    std::string packet;
    if (auto& base = mCache[UTF16String()])
        packet = static_cast<MetadataBufferProvider&>(*base->Provider).GetBuffer();
    if (packet.empty())
        return;
    const TemplateDataPtr data = mCache[path]->Data;
    XMPObject working = ParsePacket(packet);
    // The same packet is parsed twice because the two template passes change their targets in
    // different ways: one copy is filtered by the chosen template, the other by the internal
    // template.
    XMPObject internal = ParsePacket(packet);
    XMPObject merged = ParsePacket(data->Packet);
    using Utils = TXMPUtils<std::string>;
    Utils::ApplyTemplate(&working, merged, 27);
    Utils::ApplyTemplate(&internal, GetInternalTemplate(), 17);
    // AppendProperties adds what the target lacks and, without the replace option, keeps the
    // simple values the target already has. A value set in the template therefore wins over the
    // one in the internal copy. DoAllProperties includes properties the toolkit regards as
    // internal.
    Utils::AppendProperties(internal, &merged, kXMPUtil_DoAllProperties);
    const std::string a = SerializePacket(merged);
    // This must follow the serialization of the merged object, because it changes the internal
    // copy that was appended there. The first packet, template plus internal properties, decides
    // which paths are included; the second, internal plus filtered properties, is the content that
    // the view gets.
    Utils::AppendProperties(working, &internal, kXMPUtil_DoAllProperties);
    const std::string b = SerializePacket(internal);
    TemplateEntry entry;
    ParseTemplatePacket(a, entry.IncludedPaths);
    entry.Provider = MetadataBufferProviderPtr(new MetadataBufferProvider(b));
    entry.Data = data;
    mCache[path].reset();
    mCache[path] = entry;
}

// Hands a cached entry to the view: first the included and read-only paths, then the provider,
// then a refilter so that the current search text applies to the new content. Call it again after
// an entry is replaced, as the view was given the old provider. An empty slot leaves the view as
// it is.
void MetadataDialog::ShowEntry(const UTF16String& path)
{
    const auto& entry = mCache[path];
    if (!entry)
        return;
    mMetadataView->SetIncludedPaths(entry->IncludedPaths);
    mMetadataView->SetReadOnlyPaths(entry->Data->ValuedPaths);
    mMetadataView->SetProvider(entry->Provider);
    mMetadataView->RefilterMetadataFieldsForZevedEdovString();
}

void MetadataDialog::FillTemplateList()
{
    const zereviz::filesupport::Dir folder = TranscodeCore::GetTemplateFolderDir(true);
    if (mSettings)
        mTemplateName = mSettings->templateName;
    const UTF16String select = mTemplateName.empty() ? UTF16String() : TitleOf(mTemplateName);
    // Item 0 stands for no template and has an empty path. It must be added before the folder is
    // listed, so that popup and path list stay in step.
    mTemplatePaths.push_back({});
    mTemplatePopup->AddItem(Localize("$$$/QVT/libraries/tunedeck/TemplateAllMetadata=All Metadata"));
    mTemplatePopup->SetSelectedIndex(0);
    mLastTemplateIndex = 0;
    if (!folder.Exists()) {
        mTemplateName.clear();
    } else {
        ListFolder(folder, *mTemplatePopup, mTemplatePaths, select, &mLastTemplateIndex);
        if (!mTemplateName.empty()) {
            // If the template named by the settings cannot be loaded, the dialog falls back to
            // "All Metadata", including a selection that ListFolder may already have made.
            if (!LoadTemplate(mTemplateName)) {
                mTemplateName.clear();
                mTemplatePopup->SetSelectedIndex(0);
                mLastTemplateIndex = 0;
            } else {
                MergeTemplateWithMetadata(mTemplateName);
            }
        }
    }
    ShowEntry(mTemplateName);
}

void MetadataDialog::FillThinningTemplateList()
{
    const zereviz::filesupport::Dir folder = TranscodeCore::GetTemplateFolderDir(false);
    if (mSettings)
        mThinningTemplateName = mSettings->thinningTemplateName;
    const UTF16String select = mThinningTemplateName.empty() ? UTF16String() : TitleOf(mThinningTemplateName);
    // Both fixed items have an empty path, so the name alone cannot tell "Preserve All" from
    // "Exclude All". That choice lives in the popup index: GetExportOptions tests for index 1, and
    // the settings' option bit restores it here.
    mThinningTemplatePaths.push_back({});
    mThinningTemplatePopup->AddItem(Localize("$$$/QVT/libraries/tunedeck/TemplateAll=Preserve All"));
    mThinningTemplatePaths.push_back({});
    mThinningTemplatePopup->AddItem(Localize("$$$/QVT/libraries/tunedeck/TemplateNone=Exclude All"));
    mThinningTemplatePopup->SetSelectedIndex((mSettings->exportOptions & kXMPOptionExcludeAll) ? 1 : 0);
    if (!folder.Exists())
        mThinningTemplateName.clear();
    else
        ListFolder(folder, *mThinningTemplatePopup, mThinningTemplatePaths, select, nullptr);
    // The name is taken back from the selected item, so a rule named by the settings but not found
    // in the folder ends as the fixed item selected above.
    mThinningTemplateName = mThinningTemplatePaths[size_t(mThinningTemplatePopup->GetSelectedIndex())];
}

// ---- handlers ------------------------------------------------------------------------------------------------

bool MetadataDialog::ApplySelectedTemplate()
{
    if (mTemplateName.empty())
        return true;
    if (!LoadTemplate(mTemplateName))
        return false;
    const TemplateEntry& entry = *mCache[mTemplateName];
    XMPObject working = ParsePacket(BaseProvider().GetBuffer());
    XMPObject edited = ParsePacket(static_cast<MetadataBufferProvider&>(*entry.Provider).GetBuffer());
    // The template's values are taken out of the edited copy first, so that the passes below work
    // from what remains in it.
    RemoveTemplateValues(edited, *entry.Data);
    TXMPUtils<std::string>::ApplyTemplate(&working, edited, 11);
    TXMPUtils<std::string>::ApplyTemplate(&working, edited, 6);
    // Only the provider is replaced; the base entry keeps its data and its included paths.
    TemplateEntry base = *mCache[UTF16String()];
    base.Provider = MetadataBufferProviderPtr(new MetadataBufferProvider(SerializePacket(working)));
    mCache[UTF16String()] = base;
    return true;
}

// Runs after the popup has changed but while mTemplateName still names the previous template. That
// is why the edits are folded in first: once the name is replaced, there is no way to tell which
// entry they belong to. Only then is the new template loaded, merged with the updated base and
// shown.
void MetadataDialog::OnTemplateChanged()
{
    int32_t index = mTemplatePopup->GetSelectedIndex();
    // If the previous template cannot be loaded, the dialog goes to item 0, whose entry is already
    // cached, so the load below succeeds.
    if (!ApplySelectedTemplate()) {
        mLastTemplateIndex = 0;
        index = 0;
        mTemplatePopup->SetSelectedIndex(0);
    }
    ScopedCursor cursor(kCursorWait, kCursorArrow);
    const UTF16String path =
        index >= 0 && size_t(index) < mTemplatePaths.size() ? mTemplatePaths[size_t(index)] : UTF16String();
    // If the new template cannot be loaded, the popup returns to the last good item. Name and view
    // have not been changed yet, so they still belong to the previous template.
    if (!LoadTemplate(path)) {
        mTemplatePopup->SetSelectedIndex(int32_t(mLastTemplateIndex));
        return;
    }
    mLastTemplateIndex = uint32_t(index);
    mTemplateName = path;
    if (!mTemplateName.empty())
        MergeTemplateWithMetadata(mTemplateName);
    ShowEntry(mTemplateName);
    UpdateTemplateButtons();
}

// A preservation rule does not alter the packet shown, so only the name and the buttons follow the
// selection.
void MetadataDialog::OnThinningTemplateChanged()
{
    const int32_t index = mThinningTemplatePopup->GetSelectedIndex();
    if (index >= 0 && size_t(index) < mThinningTemplatePaths.size())
        mThinningTemplateName = mThinningTemplatePaths[size_t(index)];
    UpdateTemplateButtons();
}

void MetadataDialog::OnExportOptionChanged()
{
    const bool none = mExportOptionPopup->GetSelectedIndex() == kExportOptionNone;
    mOutputBox->UI_SetDisabled(none);
    mSourceBox->UI_SetDisabled(none);
}

// Skips notifications that leave the text unchanged, so the view is not filtered again for
// nothing.
void MetadataDialog::OnSearchTextChanged()
{
    if (mSearchBox->GetValue() == mSearchText)
        return;
    mSearchText = mSearchBox->GetValue();
    mMetadataView->SetZevedEdovString(mSearchText);
}

void MetadataDialog::OnNewOrEditTemplate(bool exportTemplate, bool edit)
{
    const UTF16String name = edit ? (exportTemplate ? mTemplateName : mThinningTemplateName) : UTF16String();
    RunTemplateEditor(exportTemplate, name);
    SetInitialFocus();
}

// Runs the editor and selects the template it saved, adding it to the list if it is new. For
// export templates the current edits are folded into the base first, because the entry that holds
// them may be dropped below. Cancelling leaves the list and selection unchanged.
void MetadataDialog::RunTemplateEditor(bool exportTemplate, const UTF16String& name)
{
    if (exportTemplate)
        ApplySelectedTemplate();
    UTF16String saved;
    if (Dialogs::DisplayMetadataTemplateExportDialog(this, exportTemplate, name, saved) != qelui::ui::kResponseOK)
        return;
    qelui::controls::UI_Popup& popup = exportTemplate ? *mTemplatePopup : *mThinningTemplatePopup;
    std::vector<UTF16String>& paths = exportTemplate ? mTemplatePaths : mThinningTemplatePaths;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] != saved)
            continue;
        popup.SetSelectedIndex(int32_t(i));
        if (exportTemplate) {
            mCache[saved].reset(); // the next use reads the saved file
            // The edits made under the selected template were folded in
            // before the editor ran; folding the bare file again would
            // delete every value it names without one.
            if (saved == mTemplateName)
                mTemplateName.clear();
            OnTemplateChanged();
        } else {
            mThinningTemplateName = paths[i];
            UpdateTemplateButtons();
        }
        return;
    }
    popup.AddItem(TitleOf(saved));
    // Popup and paths have equal length before the item is added, so the old path count is the new
    // item's index: with three paths, the new item is number 3. The path must be in the list
    // before OnTemplateChanged, which looks it up by that index.
    popup.SetSelectedIndex(int32_t(paths.size()));
    paths.push_back(saved);
    if (exportTemplate) {
        OnTemplateChanged();
    } else {
        mThinningTemplateName = saved;
        UpdateTemplateButtons();
    }
}

// After confirmation, deletes the file, removes its list item and returns to a fixed item. For
// export templates the empty name must not get here, since the empty key belongs to the base
// entry; UpdateTemplateButtons keeps the delete buttons disabled while their name is empty.
void MetadataDialog::OnDeleteTemplate(bool exportTemplate)
{
    const UTF16String path = exportTemplate ? mTemplateName : mThinningTemplateName;
    const zereviz::filesupport::File file(path);
    const UTF16String noun = exportTemplate ? Localize("$$$/QVT/TuneDeck/ExportTemplate=export template")
                                            : Localize("$$$/QVT/TuneDeck/PreservationRule=preservation rule");
    const UTF16String capsNoun = exportTemplate ? Localize("$$$/QVT/TuneDeck/ExportTemplateCaps=Export Template")
                                                : Localize("$$$/QVT/TuneDeck/PreservationRuleCaps=Preservation Rule");
    const Response answer = QVTMessageBox(
        UI_GetDrawSupplier(), this, Localize("$$$/QVT/TuneDeck/TemplateDeleteCaption=Delete @0", {capsNoun}),
        Localize("$$$/QVT/TuneDeck/TemplateDeleteMessage=Delete the @0 '@1'? This cannot be undone.",
                 {noun, file.GetTitle()}),
        kMessageBoxType_YesNo, kIcon_Warning);
    if (answer != kResponse_Yes)
        return;
    if (!path.empty() && file.Exists())
        file.Delete();
    qelui::controls::UI_Popup& popup = exportTemplate ? *mTemplatePopup : *mThinningTemplatePopup;
    std::vector<UTF16String>& paths = exportTemplate ? mTemplatePaths : mThinningTemplatePaths;
    const int32_t current = popup.GetSelectedIndex();
    // Only the item that shows the deleted file goes: a template named by the
    // settings but not listed leaves the list as it is.
    if (current >= 0 && size_t(current) < paths.size() && paths[size_t(current)] == path && !path.empty()) {
        popup.DeleteItem(size_t(current));
        paths.erase(paths.begin() + current);
    }
    if (exportTemplate) {
        // The edits survive the deletion, because LoadTemplate finds the entry in the cache and
        // does not need the file. The fold must therefore come before the erase.
        ApplySelectedTemplate();
        mCache.erase(mTemplateName);
        // With the name cleared, the fold at the start of OnTemplateChanged returns at once and
        // does not try to load the deleted file.
        mTemplateName.clear();
        popup.SetSelectedIndex(0);
        mLastTemplateIndex = 0;
        OnTemplateChanged();
    } else {
        // Falls back to the fixed item given by the settings, which are not written until the
        // dialog is accepted. Either item has an empty path, so the rule name becomes empty.
        popup.SetSelectedIndex((mSettings->exportOptions & kXMPOptionExcludeAll) ? 1 : 0);
        mThinningTemplateName = paths[size_t(popup.GetSelectedIndex())];
        UpdateTemplateButtons();
    }
    UpdateTemplateButtons();
}

void MetadataDialog::UpdateTemplateButtons()
{
    mEditTemplateButton->UI_SetDisabled(mTemplateName.empty());
    mDeleteTemplateButton->UI_SetDisabled(mTemplateName.empty());
    mEditThinningTemplateButton->UI_SetDisabled(mThinningTemplateName.empty());
    mDeleteThinningTemplateButton->UI_SetDisabled(mThinningTemplateName.empty());
}

// Overwrites the argument with the bits for the current controls and returns the same reference.
// Both, with "Exclude All" selected and the markers box clear, gives the sidecar, embed and
// exclude-all bits. An unknown or None selection adds no output bit.
uint32_t& MetadataDialog::GetExportOptions(uint32_t& options)
{
    options = 0;
    switch (mExportOptionPopup->GetSelectedIndex()) {
    case kExportOptionBoth: options |= kXMPOptionSidecar | kXMPOptionEmbed; break;
    case kExportOptionEmbed: options |= kXMPOptionEmbed; break;
    case kExportOptionSidecar: options |= kXMPOptionSidecar; break;
    default: break;
    }
    if (mThinningTemplatePopup->GetSelectedIndex() == 1)
        options |= kXMPOptionExcludeAll;
    if (mSequenceMarkersCheckbox->IsChecked())
        options |= kXMPOptionSequenceMarkers;
    return options;
}

// Returns the base packet, which contains the edits made under a template only once
// ApplySelectedTemplate has folded them in.
std::string MetadataDialog::GetOutputPacket() { return BaseProvider().GetBuffer(); }

// ---- layout ----------------------------------------------------------------------------------------------------

void MetadataDialog::AdjustLayout()
{
    using qelui::ui::Rect;
    using namespace qelui::controls;
    auto* templateHolder = Find<qelui::ui::UI_Node>(*this, "UI_SubViewTopLevelThinningButtonsHolder");
    auto* ruleHolder = Find<qelui::ui::UI_Node>(*this, "UI_SubViewPantryThinningButtonsHolder");
    // Only the export template's buttons are measured. If either is too narrow for its recommended
    // size, the widths found here are applied to both rows, which keeps them aligned.
    const float newWidth = mNewTemplateButton->UI_GetRecommendedSize().width;
    const float editWidth = mEditTemplateButton->UI_GetRecommendedSize().width;
    if (newWidth > mNewTemplateButton->UI_GetLocalRectF().width ||
        editWidth > mEditTemplateButton->UI_GetLocalRectF().width) {
        const float width = newWidth + editWidth + mDeleteTemplateButton->UI_GetLocalRectF().width;
        for (auto [holder, newButton, editButton] :
             {std::tuple{templateHolder, mNewTemplateButton, mEditTemplateButton},
              std::tuple{ruleHolder, mNewThinningTemplateButton, mEditThinningTemplateButton}}) {
            const Rect h = holder->UI_GetLocalRectF();
            // Widens the holder to the left and keeps its right edge: with left 400 and width 200,
            // a needed width of 230 gives left 370, and the edge stays at 600.
            holder->UI_SetLocalRectF(Rect{h.left + h.width - width, h.top, width, h.height});
            const Rect n = newButton->UI_GetLocalRectF();
            newButton->UI_SetLocalRectF(Rect{0, n.top, newWidth, n.height});
            const Rect e = editButton->UI_GetLocalRectF();
            editButton->UI_SetLocalRectF(Rect{newWidth, e.top, editWidth, e.height});
        }
    }

    const std::pair<const char*, const char*> rows[] = {
        {"UI_StaticTextExportOption", "UI_PopupExportOption"},
        {"UI_StaticTextThinningTemplate", "UI_PopupThinningTemplateList"},
        {"UI_StaticTextExportTemplate", "UI_PopupTemplateList"}};
    // The widest label decides where all three popups start. With a widest text of 120 the column
    // is 138; a label of 80 gets width 83 and left 55, so its right edge meets the column too.
    float widest = 0;
    for (const auto& row : rows)
        widest = std::max(widest, Find<UI_StaticText>(*this, row.first)->GetTextWidth());
    const float column = widest + 18;
    // Read after the holder may have moved, so that the popups end 5 before its final left edge.
    const float popupEnd = templateHolder->UI_GetLocalRectF().left - 5;
    for (const auto& row : rows) {
        auto* label = Find<UI_StaticText>(*this, row.first);
        const float width = label->GetTextWidth() + 3;
        const Rect l = label->UI_GetLocalRectF();
        label->UI_SetLocalRectF(Rect{column - width, l.top, width, l.height});
        auto* popup = Find<qelui::ui::UI_Node>(*this, row.second);
        const Rect p = popup->UI_GetLocalRectF();
        popup->UI_SetLocalRectF(Rect{column, p.top, popupEnd - column, p.height});
    }

    for (auto [titleId, box] : {std::pair{"UI_StaticTextSourceMetadata", mSourceBox},
                                std::pair{"UI_StaticTextOutputFileMetadata", mOutputBox}}) {
        auto* title = Find<UI_StaticText>(*this, titleId);
        const float w = std::ceil(title->GetTextWidth());
        const Rect t = title->UI_GetLocalRectF();
        title->UI_SetLocalRectF(Rect{t.left, t.top, w, t.height});
        // The clip rectangle is in the box's own coordinates and reaches 3 beyond the title on
        // both sides. With the title at 30, the box at 10 and a rounded width of 80, it starts at
        // 17 and is 86 wide.
        box->SetLocalClipRect(Rect{t.left - box->UI_GetLocalRectF().left - 3, 0, w + 6, 5});
    }

    // Lines the checkbox up with the rule's label; this has to follow the loop that moves the
    // labels.
    const Rect rule = Find<UI_StaticText>(*this, "UI_StaticTextThinningTemplate")->UI_GetLocalRectF();
    const Rect box = mSequenceMarkersCheckbox->UI_GetLocalRectF();
    mSequenceMarkersCheckbox->UI_SetLocalRectF(Rect{rule.left, box.top, box.width, box.height});
    SetMinimumSize({650, 620});
}

// ---- the entry point -------------------------------------------------------------------------------------------

namespace Dialogs {

// Shows the editor modally and returns its response. The packet and the settings are both input
// and output, and are written only when the response is OK. With null settings, defaults are used
// for this call and the choices do not reach the caller.
int32_t DisplayMetadataDialog(qelui::ui::UI_Node* parent, Kvx::BinaryData& packet,
                              boost::shared_ptr<MetadataDialogSettings> settings)
{
    if (!settings)
        settings.reset(new MetadataDialogSettings());
    AcquireModuleResources();
    // The destructor runs on every way out, including exceptions. The dialog reference is declared
    // later and is therefore destroyed earlier, so it is let go before the font and the module
    // resources are released.
    struct Release {
        ~Release()
        {
            ReleaseDefaultFont();
            ReleaseModuleResources();
        }
    } release;
    const paintrig::Supplier* supplier = parent ? parent->UI_GetDrawSupplier() : nullptr;
    AcquireDefaultFont(supplier ? supplier->NewFont(qelui::ui::GetFontName(0), {}, 11) : paintrig::FontP());
    detail::ShowCursor(kCursorWait);
    std::string text;
    // The dialog is always given packet text: empty input is replaced by a newly created empty
    // packet.
    if (!packet.empty())
        text.assign(reinterpret_cast<const char*>(packet.data()), packet.size());
    else
        CreateEmptyXMPPacket(text);
    auto* resources = qelui::ui::UI_NodeManager::Get(false)->GetResourceManager();
    if (resources)
        resources->SetResourceMode(2);
    // Resource mode and wait cursor apply only while the dialog is being built. Both are put back
    // on the failure path as well, before the exception goes on to the caller.
    qelui::ui::NodeRef<MetadataDialog> dialog;
    try {
        dialog = qelui::ui::NodeRef<MetadataDialog>(new MetadataDialog(parent, text, settings));
    } catch (...) {
        if (resources)
            resources->SetResourceMode(0);
        detail::ShowCursor(kCursorArrow);
        throw;
    }
    if (resources)
        resources->SetResourceMode(0);
    detail::ShowCursor(kCursorArrow);
    dialog->UI_Show(true);
    dialog->Center();
    dialog->SetInitialFocus();
    const int32_t response = dialog->RunModal();
    if (response == qelui::ui::kResponseOK) {
        // Must come before GetOutputPacket, which reads only the base packet; edits made under the
        // selected template would otherwise be missing from the output.
        dialog->ApplySelectedTemplate();
        uint32_t options = 0;
        settings->exportOptions = dialog->GetExportOptions(options);
        settings->templateName = dialog->GetSelectedTemplateName();
        settings->thinningTemplateName = dialog->GetSelectedThinningTemplateName();
        // A cancelled dialog changes neither the packet nor the settings.
        const std::string out = dialog->GetOutputPacket();
        // An empty result leaves the caller's packet as it was, although the settings have already
        // been updated.
        if (!out.empty())
            packet.Assign(out.data(), out.size());
    }
    dialog->CloseWindow();
    return response;
}

} // namespace Dialogs

} // namespace QVTUI
