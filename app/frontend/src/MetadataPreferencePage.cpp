/*
 * Manages the metadata preferences: export templates, preservation rules, the XMP export options
 * and the write-ID switch. Each pop-up list is paired with a vector of file paths that share its
 * indices, and the selected path is held in mTemplatePath or mRulePath. Most methods take a flag
 * that picks the export template set when true and the rule set when false. Creating or deleting a
 * template file takes effect at once, whereas the selections and options are stored only by
 * Accept.
 */
#include <algorithm>
#include <cmath>
#include <tuple>

#include "BE/Backend.h"
#include "BE/Project.h"
#include "DrawSupplier.h"
#include "FrontendConstants.h"
#include "NamedControls.h"
#include "PreferencePages.h"
#include "QDR/Directory.h"
#include "QDR/Exceptions.h"
#include "UsageLogging.h"
#include "appground/Preferences.h"
#include "qelcore/Localizer.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/TextMetrics.h"
#include "queueshell/Frontend.h"
#include "transcodecore/XMPHelpers.h"
#include "tunedeck/metadata/MetadataDialogs.h"

namespace QVT::Frontend {

using qelui::controls::UI_Popup;
using qelui::controls::UI_StaticText;
using qelui::controls::UI_TextButton;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

QDR::InterfaceRef<BE::IMediaCacheSettings> BackendSettings()
{
    auto backend = BE::GetBackend();
    if (!backend)
        throw QDR::NullInterfaceException();
    auto settings = backend->GetMediaCacheSettings();
    if (!settings)
        throw QDR::NullInterfaceException();
    return settings;
}

foundation::CPreferences& Prefs() { return foundation::CPreferences::GetInstance(); }

// Export option index to the word's bits 1 and 0, and the usage-log names.
constexpr uint32_t kOptionBits[4] = {kXMPEmbed, kXMPCreateSidecar, kXMPEmbed | kXMPCreateSidecar, 0};
// Both tables use the index of the export option pop-up, so their order has to follow its items.
constexpr const char* kOptionNames[4] = {"EmbedXMPInOutput", "CreateSidecarFile", "EmbedXMPAndCreateSidecar", "None"};

// Finds the pop-up index for the two option bits and ignores the rest of the word. A word with
// both bits set gives 2, and one with neither gives 3.
uint8_t OptionIndex(uint32_t word)
{
    const uint32_t bits = word & (kXMPEmbed | kXMPCreateSidecar);
    for (uint8_t i = 0; i < 4; ++i)
        if (kOptionBits[i] == bits)
            return i;
    return 0;
}

bool IsXMPFile(const UTF16String& path)
{
    UTF16String extension = zereviz::filesupport::File(path).GetExtension(true);
    // Only ASCII capitals are lowered, which is enough for the comparison and independent of the
    // locale: ".XMP" and ".Xmp" both match.
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return extension == u".xmp";
}

// Replaces just the first occurrence of the marker; a text without it comes back unchanged.
UTF16String Replace(UTF16String text, const UTF16String& marker, const UTF16String& with)
{
    const size_t at = text.find(marker);
    if (at != UTF16String::npos)
        text.replace(at, marker.size(), with);
    return text;
}

float TextWidth(const UTF16String& text)
{
    return std::ceil(qelui::ui::MeasureText(text, qelui::ui::GetFontSize(0)).width);
}

} // namespace

// Builds the delete button's picture name from its state. Flags of 2 with icon type 1 give
// "P_Delete_Sm_R_D"; flags of 6 have bit 4 set too, so the name falls back to "_N".
std::string MetadataPreferencePage::DeletePictureName(uint32_t stateFlags, int32_t iconType)
{
    std::string name = "P_Delete_Sm";
    name += (stateFlags & 2) && !(stateFlags & 4) ? "_R" : "_N";
    if (iconType == 1)
        name += "_D";
    return name;
}

MetadataPreferencePage::MetadataPreferencePage(uint32_t pageID, qelui::ui::UI_Node* parent)
    : UI_ArchivedPageBase(SupplierOf(parent), GetModuleResourceManager(), "MetadataDialog", pageID,
                          Localize("$$$/QVT/Preferences/MetadataPageTitle=Metadata"))
{
    const auto& named = GetNamedNodes();
    // Read before the lists are filled, since FillList uses the word to choose between the two
    // fixed rule items.
    Prefs().GetULongValue(kPrefXMPExportOptions.c_str(), mOptionWord);
    mTemplates = RequireNamed<UI_Popup>(named, "UI_PopupTemplateList");
    mTemplates->DeleteAllItems();
    mTemplates->NotifyWhenChanged([this](const auto&) { ListChanged(true); });
    mRules = RequireNamed<UI_Popup>(named, "UI_PopupThinningTemplateList");
    mRules->NotifyWhenChanged([this](const auto&) { ListChanged(false); });
    FillList(true);
    FillList(false);

    mMarkers = RequireNamed<qelui::controls::UI_Checkbox>(named, "UI_CheckboxExportSequenceMarkers");
    mInitialMarkers = (mOptionWord & kXMPExportMarkers) != 0;
    mMarkers->SetValue(mInitialMarkers ? 1 : 0);
    mExportOption = RequireNamed<UI_Popup>(named, "UI_PopupExportOption");
    // The starting values of the option, the markers and the write-ID box are kept so that Accept
    // records only real changes.
    mInitialExportOption = OptionIndex(mOptionWord);
    mExportOption->SetSelectedIndex(mInitialExportOption);

    mEditTemplate = RequireNamed<UI_TextButton>(named, "UI_TextButtonEditTemplate");
    mEditRule = RequireNamed<UI_TextButton>(named, "UI_TextButtonEditThinningTemplate");
    mNewTemplate = RequireNamed<UI_TextButton>(named, "UI_TextButtonNewTemplate");
    mNewRule = RequireNamed<UI_TextButton>(named, "UI_TextButtonNewThinningTemplate");
    mDeleteTemplate = RequireNamed<qelui::controls::UI_PictureButton>(named, "UI_TextButtonDeleteTemplate");
    mDeleteRule = RequireNamed<qelui::controls::UI_PictureButton>(named, "UI_TextButtonDeleteThinningTemplate");
    mEditTemplate->NotifyWhenChanged([this](const auto&) { NewOrEdit(true, true); });
    mEditRule->NotifyWhenChanged([this](const auto&) { NewOrEdit(false, true); });
    mNewTemplate->NotifyWhenChanged([this](const auto&) { NewOrEdit(true, false); });
    mNewRule->NotifyWhenChanged([this](const auto&) { NewOrEdit(false, false); });
    mDeleteTemplate->NotifyWhenChanged([this](const auto&) { Delete(true); });
    mDeleteRule->NotifyWhenChanged([this](const auto&) { Delete(false); });
    for (auto* button : {mDeleteTemplate.get(), mDeleteRule.get()}) {
        button->SetPictureSupply([this](const qelui::controls::UI_PictureSupplyMessage& request) {
            // The picture is looked up at each request because its name depends on the button's
            // current state. The page may have no root at that time, so the supplier can be null.
            qelui::ui::UI_NodeRef root = GetRoot();
            request.SetImage(GetModuleImageCache()->GetImage(
                root ? root->UI_GetDrawSupplier() : nullptr, GetModuleResourceManager(),
                DeletePictureName(request.GetStateFlags(), qelui::ui::GetIconType()), 1));
        });
        button->SetDisplayBorderAlways(true);
        button->SetWantsKeyboardFocus(true);
    }

    mWriteID = RequireNamed<qelui::controls::UI_Checkbox>(named, "UI_CheckboxWriteXMPID");
    mInitialWriteID = true;
    mInitialWriteID = BackendSettings()->GetWriteXMPIDOnImport();
    mWriteID->SetValue(mInitialWriteID ? 1 : 0);
    // Layout and button states come last: FitLayout needs every control above, and RefreshButtons
    // also needs the paths set by FillList.
    FitLayout();
    RefreshButtons();
}

MetadataPreferencePage::~MetadataPreferencePage() = default;

// Rebuilds one list with its fixed items first and the XMP files of the template folder after
// them, adding a path for every item so that indices agree. With rule files a.xmp and b.xmp, the
// items are Preserve All, Exclude All, a and b; a stored b.xmp selects index 3.
void MetadataPreferencePage::FillList(bool exportTemplate)
{
    UI_Popup& list = List(exportTemplate);
    std::vector<UTF16String>& paths = exportTemplate ? mTemplatePaths : mRulePaths;
    UTF16String& selected = exportTemplate ? mTemplatePath : mRulePath;
    list.DeleteAllItems();
    paths.clear();
    selected.clear();
    Prefs().GetStringValue(
        (exportTemplate ? kPrefTopLevelThinningTemplateFilePath : kPrefPantryThinningTemplateFilePath).c_str(),
        selected);
    // Only the title of the stored file is compared below, so a template is found again even if
    // the folder's path has changed.
    const UTF16String title = selected.empty() ? UTF16String() : zereviz::filesupport::File(selected).GetTitle();
    if (exportTemplate) {
        list.AddItem(Localize("$$$/QVT/frontend/pref/TemplateAllMetadata=All Metadata"));
        // Fixed items have no file and get an empty path, which the rest of the page reads as
        // nothing to edit or delete.
        paths.emplace_back();
        list.SetSelectedIndex(0);
    } else {
        list.AddItem(Localize("$$$/QVT/frontend/pref/TemplateAll=Preserve All"));
        list.AddItem(Localize("$$$/QVT/frontend/pref/TemplateNone=Exclude All"));
        paths.emplace_back();
        paths.emplace_back();
        // Both fixed rules have an empty path, so the option word has to tell them apart. A
        // matching file found below overrides this choice.
        list.SetSelectedIndex((mOptionWord & kXMPExcludeSource) ? 1 : 0);
    }
    const zereviz::filesupport::Dir folder = TranscodeCore::GetTemplateFolderDir(exportTemplate);
    if (folder.Exists()) {
        try {
            for (const UTF16String& path : QDR::Directory(folder.FullPath()).GetContainedFilePaths()) {
                if (!IsXMPFile(path))
                    continue;
                paths.push_back(path);
                const UTF16String name = zereviz::filesupport::File(path).GetTitle();
                const size_t index = list.AddItem(name);
                if (!title.empty() && name == title)
                    list.SetSelectedIndex(int32_t(index));
            }
        } catch (const QDR::NotADirectoryException&) {
            // Gone since it was asked for: only the fixed items.
        }
    }
    // The stored path is replaced by that of the item really selected. If the stored file no
    // longer exists, a fixed item remains selected and the path becomes empty. The vector holds at
    // least one entry here, so index 0 is valid.
    selected = paths[size_t(std::max(list.GetSelectedIndex(), 0))];
}

void MetadataPreferencePage::RefreshButtons()
{
    // An empty path means a fixed item is selected, which has no file to edit or delete. Creating
    // a new one is possible at any time.
    mEditTemplate->SetDisabled(mTemplatePath.empty());
    mDeleteTemplate->SetDisabled(mTemplatePath.empty());
    mEditRule->SetDisabled(mRulePath.empty());
    mDeleteRule->SetDisabled(mRulePath.empty());
    mNewTemplate->SetDisabled(false);
    mNewRule->SetDisabled(false);
}

void MetadataPreferencePage::ListChanged(bool exportTemplate)
{
    const UI_Popup& list = List(exportTemplate);
    const std::vector<UTF16String>& paths = GetPaths(exportTemplate);
    // With no selection the index is negative, and the path is cleared rather than read out of
    // range.
    const int32_t index = list.GetSelectedIndex();
    (exportTemplate ? mTemplatePath : mRulePath) =
        index >= 0 && size_t(index) < paths.size() ? paths[size_t(index)] : UTF16String();
    RefreshButtons();
}

// Opens the template dialog, with an empty path for a new template. Any result other than 1 leaves
// the list untouched.
void MetadataPreferencePage::NewOrEdit(bool exportTemplate, bool edit)
{
    const UTF16String path = edit ? (exportTemplate ? mTemplatePath : mRulePath) : UTF16String();
    UTF16String outPath;
    qelui::ui::UI_NodeRef root = GetRoot();
    if (QVTUI::Dialogs::DisplayMetadataTemplateExportDialog(root.get(), exportTemplate, path, outPath) != 1)
        return;
    UI_Popup& list = List(exportTemplate);
    std::vector<UTF16String>& paths = exportTemplate ? mTemplatePaths : mRulePaths;
    // A template saved under a path already listed must not appear twice, so its existing item is
    // selected instead.
    auto it = std::find(paths.begin(), paths.end(), outPath);
    if (it != paths.end()) {
        list.SetSelectedIndex(int32_t(it - paths.begin()));
        // Called directly so that the stored path and the buttons follow the new selection.
        ListChanged(exportTemplate);
        return;
    }
    const size_t index = list.AddItem(zereviz::filesupport::File(outPath).GetTitle());
    list.SetSelectedIndex(int32_t(index));
    // The path is appended just as the item was, which keeps both at the same index.
    paths.push_back(outPath);
    (exportTemplate ? mTemplatePath : mRulePath) = outPath;
    RefreshButtons();
}

void MetadataPreferencePage::Delete(bool exportTemplate)
{
    // Copied up front, because the member is cleared further down.
    const UTF16String file = exportTemplate ? mTemplatePath : mRulePath;
    const UTF16String kind = exportTemplate ? Localize("$$$/QVT/Frontend/Prefs/ExportTemplate=export template")
                                            : Localize("$$$/QVT/Frontend/Prefs/PreservationRule=preservation rule");
    const UTF16String caps = exportTemplate ? Localize("$$$/QVT/Frontend/Prefs/ExportTemplateCaps=Export Template")
                                            : Localize("$$$/QVT/Frontend/Prefs/PreservationRuleCaps=Preservation Rule");
    const UTF16String message =
        Replace(Replace(Localize("$$$/QVT/Frontend/Prefs/TemplateDeleteMessage=Delete the @0 '@1'? This cannot be "
                                 "undone."),
                        u"@0", kind),
                u"@1", zereviz::filesupport::File(file).GetTitle());
    const UTF16String caption =
        Replace(Localize("$$$/QVT/Frontend/Prefs/TemplateDeleteCaption=Delete @0"), u"@0", caps);
    qelui::ui::UI_NodeRef root = GetRoot();
    const uint32_t answer = qelui::dialogs::messagebox::Messagebox(root ? root->UI_GetDrawSupplier() : nullptr, caption,
                                                                   message, 0x10 | 0x40, 0x10, 2, root.get());
    if (answer != 0x10)
        return;
    zereviz::filesupport::File target(file);
    // A file that has already disappeared is not an error; its list entry is still removed.
    if (!file.empty() && target.Exists())
        target.Delete();
    UI_Popup& list = List(exportTemplate);
    std::vector<UTF16String>& paths = exportTemplate ? mTemplatePaths : mRulePaths;
    const int32_t index = list.GetSelectedIndex();
    if (index >= 0 && size_t(index) < paths.size()) {
        // The item and its path are removed together, otherwise every later index would point to
        // the wrong file.
        list.DeleteItem(size_t(index));
        paths.erase(paths.begin() + index);
    }
    (exportTemplate ? mTemplatePath : mRulePath).clear();
    // Selection returns to a fixed item, matching the path just cleared. For rules, the word read
    // at opening decides between Preserve All and Exclude All.
    list.SetSelectedIndex(exportTemplate ? 0 : ((mOptionWord & kXMPExcludeSource) ? 1 : 0));
    RefreshButtons();
}

void MetadataPreferencePage::Accept()
{
    // The index is limited to 0 through 3, so having no selection (-1) is stored as the first
    // option.
    uint32_t word = kOptionBits[std::min<int32_t>(std::max(mExportOption->GetSelectedIndex(), 0), 3)];
    // Index 1 is Exclude All. It has no path, so this bit is the only thing that sets it apart
    // from Preserve All when the page is next opened.
    if (mRules->GetSelectedIndex() == 1)
        word |= kXMPExcludeSource;
    if (mMarkers->IsChecked())
        word |= kXMPExportMarkers;
    Prefs().SetULongValue(kPrefXMPExportOptions.c_str(), word);
    Prefs().SetStringValue(kPrefPantryThinningTemplateFilePath.c_str(), mRulePath);
    Prefs().SetStringValue(kPrefTopLevelThinningTemplateFilePath.c_str(), mTemplatePath);
    BackendSettings()->SetWriteXMPIDOnImport(mWriteID->IsChecked());

    UsagePairs pairs;
    if (mWriteID->IsChecked() != mInitialWriteID)
        pairs.emplace_back("WriteXMPIdOnImport", TurnedText(mWriteID->IsChecked()));
    if (mMarkers->IsChecked() != mInitialMarkers)
        pairs.emplace_back("ExportMasterSpeechTrackandSequenceMarkers", TurnedText(mMarkers->IsChecked()));
    const int32_t option = mExportOption->GetSelectedIndex();
    // The range is tested because the index goes straight into kOptionNames.
    if (option >= 0 && option < 4 && option != mInitialExportOption)
        pairs.emplace_back("XMPExportOptions", kOptionNames[option]);
    RecordUsagePairs(pairs);
}

namespace {
constexpr float kLabelGap = 6;
} // namespace

// Fits the page to its localized texts. The button groups are handled first because the pop-ups
// end at the left edge of the template group.
void MetadataPreferencePage::FitLayout()
{
    const auto& named = GetNamedNodes();
    // The button groups grow leftwards when New or Edit needs more room.
    auto templateHolder = RequireNamed<qelui::ui::UI_Node>(named, "UI_SubViewTopLevelThinningButtonsHolder");
    auto ruleHolder = RequireNamed<qelui::ui::UI_Node>(named, "UI_SubViewPantryThinningButtonsHolder");
    const float newWidth = std::ceil(mNewTemplate->UI_GetRecommendedSize().width);
    const float editWidth = std::ceil(mEditTemplate->UI_GetRecommendedSize().width);
    // Only the template group is measured, and the resulting widths are applied to both groups so
    // that they stay in line.
    if (mNewTemplate->UI_GetLocalRectF(true).width < newWidth ||
        mEditTemplate->UI_GetLocalRectF(true).width < editWidth) {
        const float deleteWidth = mDeleteTemplate->UI_GetLocalRectF(true).width;
        const std::tuple<qelui::ui::UI_Node*, UI_TextButton*, UI_TextButton*, qelui::ui::UI_Node*> groups[] = {
            {templateHolder.get(), mNewTemplate.get(), mEditTemplate.get(), mDeleteTemplate.get()},
            {ruleHolder.get(), mNewRule.get(), mEditRule.get(), mDeleteRule.get()}};
        for (const auto& [holder, newButton, editButton, deleteButton] : groups) {
            qelui::ui::Rect frame = holder->UI_GetLocalRectF(true);
            // The right edge is held while the width changes. With an edge at 400 and buttons of
            // 60, 50 and 20, the group is 130 wide and starts at 270, with its buttons at 0, 60
            // and 110.
            const float right = frame.left + frame.width;
            frame.width = newWidth + editWidth + deleteWidth;
            frame.left = right - frame.width;
            holder->UI_SetLocalRectF(frame);
            qelui::ui::Rect n = newButton->UI_GetLocalRectF(true);
            n.left = 0;
            n.width = newWidth;
            newButton->UI_SetLocalRectF(n);
            qelui::ui::Rect e = editButton->UI_GetLocalRectF(true);
            e.left = newWidth;
            e.width = editWidth;
            editButton->UI_SetLocalRectF(e);
            qelui::ui::Rect d = deleteButton->UI_GetLocalRectF(true);
            d.left = newWidth + editWidth;
            deleteButton->UI_SetLocalRectF(d);
        }
    }
    // The three labels end at one edge after the widest text; each pop-up
    // runs from 6 after its label (a text that touched its pop-up would read
    // as one with it) to 5 before the button group. The export option pair
    // lies in the outer group, 10 further right.
    const std::tuple<const char*, UI_Popup*, float> rows[] = {{"UI_StaticTextExportOption", mExportOption.get(), 10.0f},
                                                              {"UI_StaticTextThinningTemplate", mRules.get(), 0.0f},
                                                              {"UI_StaticTextExportTemplate", mTemplates.get(), 0.0f}};
    float widest = 0;
    for (const auto& [id, popup, offset] : rows)
        widest = std::max(widest, TextWidth(RequireNamed<UI_StaticText>(named, id)->GetValue()));
    // With a widest text of 120 the edge is 133. A text of 90 gets a label 93 wide starting at 40,
    // and its pop-up starts at 139. If the button group begins at 270, the pop-up ends at 265 and
    // is 126 wide; the export option row has the same width, shifted by 10.
    const float edge = widest + 13;
    const float popupRight = templateHolder->UI_GetLocalRectF(true).left - 5;
    for (const auto& [id, popup, offset] : rows) {
        auto label = RequireNamed<UI_StaticText>(named, id);
        qelui::ui::Rect frame = label->UI_GetLocalRectF(true);
        frame.width = TextWidth(label->GetValue()) + 3;
        frame.left = edge + offset - frame.width;
        label->UI_SetLocalRectF(frame);
        qelui::ui::Rect list = popup->UI_GetLocalRectF(true);
        // The pop-up takes its label's top and height so that the two sit on one line.
        list.top = frame.top;
        list.height = frame.height;
        list.left = edge + offset + kLabelGap;
        list.width = popupRight + offset - list.left;
        popup->UI_SetLocalRectF(list);
    }
    for (const auto& [boxID, titleID] : {std::pair{"UI_OutlineBox", "UI_StaticTextMetadataExport"},
                                         std::pair{"UI_OutlineBoxSource", "UI_StaticTextSourceMetadata"},
                                         std::pair{"UI_OutlineBoxOutput", "UI_StaticTextOutputFileMetadata"}}) {
        auto box = RequireNamed<qelui::controls::UI_OutlineBox>(named, boxID);
        auto title = RequireNamed<UI_StaticText>(named, titleID);
        qelui::ui::Rect frame = title->UI_GetLocalRectF(true);
        frame.width = TextWidth(title->GetValue());
        title->UI_SetLocalRectF(frame);
        // The clip rectangle is in box coordinates, so a title that is not the box's child has the
        // box's left edge subtracted.
        const float left =
            title->UI_GetParentNode() == box.get() ? frame.left : frame.left - box->UI_GetLocalRectF(true).left;
        box->SetLocalClipRect({left - 3, 0, frame.width + 6, 5});
    }
    auto rulesLabel = RequireNamed<UI_StaticText>(named, "UI_StaticTextThinningTemplate");
    qelui::ui::Rect markers = mMarkers->UI_GetLocalRectF(true);
    // Done after the rows are placed, because the checkbox lines up with the rule label's new left
    // edge.
    markers.left = rulesLabel->UI_GetLocalRectF(true).left;
    mMarkers->UI_SetLocalRectF(markers);
}

} // namespace QVT::Frontend
