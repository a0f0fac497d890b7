/*
 * Builds the cells of one row in the queue's list, for an output or for a watch folder, and keeps
 * them in step with the object behind the row. A shared base owns the format, preset and project
 * pop-ups and the index arithmetic that ties pop-up entries to preset lists, while the two derived
 * rows supply the lists, the status and the reaction to a choice. Outputs send a choice as an
 * undoable command, watch folders hand it to their folder object. Format and preset pop-ups are
 * first set back to the old entry, and the messages that HandleMessage receives then update the
 * cells. Rows register as listeners when built and must detach when destroyed.
 */
#include "QueueRows.h"

#include "PreferenceDialog.h"

#include <functional>

#include "CommandDeed.h"
#include "Commands.h"
#include "FrontendConstants.h"
#include "HeldOutputs.h"
#include "HotlinkRunMedia/LinkedMediaCreator.h"
#include "QDR/Exceptions.h"
#include "appground/Preferences.h"
#include "dropscanner/DropScannerMessages.h"
#include "qelcore/Error.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/TextMetrics.h"
#include "queueshell/Dialogs.h"
#include "queueshell/Frontend.h"
#include "tunedeck/MessageBox.h"

namespace QVT::Frontend {

namespace {

using zereviz::UTF16String;
using zereviz::config::Localize;

constexpr float kTooltipWidth = 400;
constexpr float kLongTooltipWidth = 1500;
constexpr uint32_t kCellBinding = 4;
// A cell's pop-up arrow keeps its place and size as the column widens;
// the text beside it takes the new room.
constexpr uint32_t kArrowBinding = 0;

// Reports a failed condition under the shared contract file name, with the caller's line. Callers
// use the pointer they tested straight after this call, so they depend on the check not returning
// for a false condition.
void CheckRow(bool ok, std::string_view condition, int line)
{
    zereviz::config::CheckInputContract(ok, condition, kBatchUIContractFile, line);
}

template <class T>
qelui::ui::NodeRef<T> Make(std::string identifier = {})
{
    return qelui::ui::NodeRef<T>(new T(std::move(identifier)));
}

// The project cell's hot text of a row; a click runs `open`.
qelui::ui::NodeRef<HotTextButtonWithTruncation> MakeProjectHotText(std::function<void()> open)
{
    auto text = Make<HotTextButtonWithTruncation>("projectText");
    text->UI_Show();
    text->UI_SetLayoutBinding(kCellBinding);
    text->SetWantsKeyboardFocus(true);
    text->SetTextTruncation(2);
    // The handler lives as long as the text, so whatever `open` captures must live as long too.
    // Both rows capture themselves and hold the text as a member.
    text->NotifyWhenChanged([open = std::move(open)](const qelui::controls::ChangedMessage&) { open(); });
    return text;
}

// When the row's project pop-up now names another project the manager has,
// its index becomes the row's and the manager is the answer; else null.
TranscodeCore::ISkyloomManagerRef TakeChosenProject(qelui::controls::UI_Popup& popup, int32_t& current)
{
    TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    // No selection, the index the row already has and an index past the manager's present list all
    // give null and leave `current` alone. The caller can therefore take a non-null answer as a
    // real change.
    const int32_t value = popup.GetSelectedIndex();
    if (value == current || value < 0 || size_t(value) >= manager->GetProjects().size())
        return nullptr;
    current = value;
    return manager;
}

// The test is by localized name, not by ID: either of the two "custom" texts in the current
// language counts.
bool IsCustomName(const UTF16String& name)
{
    return name == Localize(kCustomPresetName) || name == Localize(kBatchCustomPresetName);
}

// The picture of the module's image cache with the control's supplier.
paintrig::Ref<paintrig::Image> ModuleImage(const qelui::ui::UI_Node& node, const std::string& name)
{
    // Gives an empty image when the cache or the resources are not available, so a row can still
    // be built without its pictures.
    auto* cache = GetModuleImageCache();
    auto* resources = GetModuleResourceManager();
    if (!cache || !resources)
        return {};
    return cache->GetImage(node.UI_GetDrawSupplier(), resources, name, qelui::utility::kImageFilePNG);
}

} // namespace

// ---- the common part ------------------------------------------------------------------

BatchItemBase::BatchItemBase(BatchUI* view) : mView(view)
{
    // A row without a view gets no header and an empty format list. The cells are only created
    // here; the derived constructors fill them, because filling needs methods such as
    // GetUserPresets that the derived row supplies and that cannot be reached while the base is
    // being constructed.
    if (mView)
        mHeaderRow = mView->GetHeader();
    mFormats = mView ? mView->GetFormatList() : std::vector<Zq::IExporterModuleRef>();
    mFormatPopup = Make<qelui::controls::UI_Popup>("formatPopup");
    mFormatText = Make<qelui::controls::UI_StaticText>("formatText");
    mPresetPopup = Make<qelui::controls::UI_Popup>("presetPopup");
    mProjectPopup = Make<qelui::controls::UI_Popup>("projectPopup");
    mStatusText = Make<qelui::controls::UI_StaticText>("statusText");
    mStatusText->UI_SetLayoutBinding(kCellBinding);
    for (auto* cell : {&mFormatCellView, &mPresetCellView, &mProjectCellView}) {
        *cell = Make<qelui::ui::UI_LayoutView>();
        (*cell)->UI_SetLayoutsChildren(true);
        (*cell)->UI_SetLayoutBinding(kCellBinding);
    }
}

BatchItemBase::~BatchItemBase() = default;

// Null means that there is no view, that the column has no place at present, or that its index is
// past the column count. Callers treat null as "nothing to lay out", so the methods below need no
// test for the column themselves.
qelui::ui::UI_Node* BatchItemBase::Cell(BatchUI::Column column)
{
    if (!mView)
        return nullptr;
    const int32_t index = mView->GetColumnIndex(column);
    if (index < 0 || size_t(index) >= mView->CountColumns())
        return nullptr;
    return GetCellView(size_t(index));
}

void BatchItemBase::PutInCell(qelui::ui::UI_Node* cell, qelui::ui::UI_Node* control)
{
    if (!cell || !control)
        return;
    cell->UI_SetLayoutsChildren(true);
    const qelui::ui::Rect rect = cell->UI_GetLocalRectF(true);
    // The frame goes to 10 by 10 and back, so the cell sees a change of size even when its size
    // stays the same. A control that is not yet in the cell is added afterwards, and its own frame
    // is not put through this.
    cell->UI_SetLocalRectF({0, 0, 10, 10});
    cell->UI_SetLocalRectF(rect);
    // A control can have one parent, so it leaves the old cell first. The row's own reference
    // keeps it alive between the removal and the insertion.
    if (control->UI_GetParentNode() != cell) {
        if (qelui::ui::UI_Node* old = control->UI_GetParentNode())
            old->ChildRemove(control);
        cell->ChildPushBack(qelui::ui::UI_NodeRef(control));
    }
}

// Tells whether the format shown in the row is one of the exporters the view offers, by comparing
// names. Without a match the row cannot offer other presets, BatchItem disables its controls, and
// nothing is written to the preferences.
bool BatchItemBase::FormatTextInList()
{
    const UTF16String& text = mFormatText->GetValue();
    for (const auto& format : mFormats)
        if (format->GetName() == text)
            return true;
    return false;
}

// Decides whether the "custom" entry belongs at the top of the pop-up. For a format that is not in
// the list the row's own preset is all there is, so the answer is true. Otherwise the own preset
// must have the file type of the current format, and a missing preset or index means no.
bool BatchItemBase::OwnPresetFits()
{
    if (!FormatTextInList())
        return true;
    if (!mOwnPreset || mCurrentFormatIndex < 0 || size_t(mCurrentFormatIndex) >= mFormats.size())
        return false;
    return mOwnPreset->GetExporterFileType() == mFormats[size_t(mCurrentFormatIndex)]->GetFileType();
}

// Reads the state from the pop-up itself, by the text of its first entry. The index methods below
// thus follow what was last filled in, not what OwnPresetFits would say now.
bool BatchItemBase::CustomHeadsPopup() const
{
    return mPresetPopup->Size() > 0 && mPresetPopup->GetItems()[0].text == Localize(kCustomPresetName);
}

// The custom entry and its separator take indexes 0 and 1, so the user presets start at 2, or at 0
// without them.
int32_t BatchItemBase::UserStart() const { return CustomHeadsPopup() ? 2 : 0; }

// Must match the order in which FillPresetPopup adds entries. With the custom entry and 3 user
// presets, the users are at 2 to 4, a separator is at 5 and the system presets start at 2 + 3 + 1
// = 6. Without user presets there is no such separator and the system presets start where the
// users would.
int32_t BatchItemBase::SystemStart(size_t userCount) const
{
    if (userCount == 0)
        return UserStart();
    return UserStart() + int32_t(userCount) + 1;
}

// The cached preset lists belong to the former format, so they are dropped and marked unread. A
// name that the pop-up does not have still goes into the text, while the selection and
// mCurrentFormatIndex keep their old values.
void BatchItemBase::SetFormatName(const UTF16String& name)
{
    mUserPresets.clear();
    mSystemPresets.clear();
    mUserPresetsRead = mSystemPresetsRead = false;
    const int32_t index = mFormatPopup->FindStringExact(name);
    if (index >= 0) {
        mFormatPopup->SetSelectedIndex(index);
        mCurrentFormatIndex = index;
    }
    mFormatText->SetValue(name);
    mFormatText->UI_SetToolTip(name, kTooltipWidth);
    if (mView)
        mView->Invalidate();
}

void BatchItemBase::BuildFormatCell(const UTF16String& name)
{
    mFormatCellView->UI_SetLayoutsChildren(true);
    mFormatPopup->DeleteAllItems();
    // Entries are added in the order of mFormats, so a pop-up index is also an index into
    // mFormats. OnFormatChosen and ApplyPreset's helpers rely on that.
    for (const auto& format : mFormats)
        mFormatPopup->AddItem(format->GetName());
    mFormatPopup->UI_SetLayoutBinding(kArrowBinding);
    mFormatText->UI_SetLayoutBinding(kCellBinding);
    mFormatText->SetTruncation(3);
    mFormatCellView->ChildPushBack(qelui::ui::UI_NodeRef(mFormatPopup));
    mFormatCellView->ChildPushBack(qelui::ui::UI_NodeRef(mFormatText));
    SetFormatName(name);
    // Connected after SetFormatName, so the first selection made by the code is not taken for a
    // choice by the user.
    mFormatPopup->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnFormatChosen(); });
}

void BatchItemBase::BuildPresetCell(const TranscodeCore::IPresetRef& preset)
{
    mPresetPopup->UI_SetLayoutBinding(kArrowBinding);
    mPresetCellView->ChildPushBack(qelui::ui::UI_NodeRef(mPresetPopup));
    mPresetPopup->NotifyWhenChanged(
        [this](const qelui::controls::ChangedMessage&) { OnPresetChosen(mPresetPopup->GetSelectedIndex()); });
    // Comes last because it fills the pop-up and selects the entry. The derived row has to create
    // its preset text before it calls this method, since its SetPreset writes the name there.
    SetPreset(preset);
}

void BatchItemBase::BuildProjectCell(const TranscodeCore::SkyloomProject& project)
{
    mProjectPopup->UI_SetLayoutBinding(kArrowBinding);
    mProjectCellView->ChildPushBack(qelui::ui::UI_NodeRef(mProjectPopup));
    const UTF16String id = project.GetIdentifier();
    // With the service disabled or nobody logged in there are no projects to choose from, so the
    // pop-up is hidden and not filled. The hot text beside it stays, and a click on it still opens
    // the preferences.
    if (id == kSkyloomDisabledID || id == kSkyloomNotLoggedInID) {
        mProjectPopup->UI_Hide();
    } else {
        mProjectPopup->UI_Show();
        FillProjectPopup();
    }
    if (mView)
        mView->Invalidate();
}

void BatchItemBase::FillProjectPopup()
{
    TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    mProjectPopup->DeleteAllItems();
    // A project entry carries no data here: its name reads empty.
    const auto projects = manager->GetProjects();
    // One entry per project, in the manager's order: TakeChosenProject uses the pop-up index
    // directly as an index into that list.
    for (size_t i = 0; i < projects.size(); ++i)
        mProjectPopup->AddItem(UTF16String());
    const int32_t index = mProjectPopup->FindStringExact(UTF16String());
    mCurrentProjectIndex = index;
    if (index >= 0)
        mProjectPopup->SetSelectedIndex(index);
}

// `offset` is the room kept at the left for an icon, and 10 stays free at the right. A cell 200
// wide with offset 20 gives a text from 20 to 190.
void BatchItemBase::LayoutSourceCell(float offset)
{
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::SourceNameColumn)) {
        const qelui::ui::Rect r = cell->UI_GetLocalRectF(false);
        mSourceText->UI_SetLocalRectF({offset, 0, r.width - 10 - offset, r.height});
    }
}

void BatchItemBase::LayoutFormatCell()
{
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::FormatColumn)) {
        const qelui::ui::Rect r = cell->UI_GetLocalRectF(false);
        mFormatCellView->UI_SetLocalRectF({0, 0, r.width, r.height});
        // The arrow takes 5 to 26 and the text starts at 31, with 5 free at the right: in a cell
        // 200 wide the text is 164 wide and ends at 195. The preset and project cells use the same
        // numbers.
        mFormatPopup->UI_SetLocalRectF({5, 3, 21, 15.5f});
        mFormatText->UI_SetLocalRectF({31, 0, r.width - 36, r.height});
    }
}

void BatchItemBase::LayoutPresetCell()
{
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::PresetColumn)) {
        const qelui::ui::Rect r = cell->UI_GetLocalRectF(false);
        mPresetCellView->UI_SetLocalRectF({0, 0, r.width, r.height});
        mPresetPopup->UI_SetLocalRectF({5, 3, 21, 15.5f});
        // Only the rectangle is worked out here. The text control differs between the two kinds of
        // row, so each places its own with it.
        mPresetTextRect = {31, 0, r.width - 36, r.height};
    }
}

// Handles the three columns that both kinds of row share. The derived rows call this first and
// then add their own columns and correct the source cell where it has an icon. Format and preset
// cells are disabled as a whole for a row that may not be edited.
void BatchItemBase::RefreshCells()
{
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::SourceNameColumn)) {
        LayoutSourceCell(0);
        PutInCell(cell, mSourceText.get());
    }
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::FormatColumn)) {
        LayoutFormatCell();
        PutInCell(cell, mFormatCellView.get());
        mFormatCellView->UI_SetDisabled(!IsEditable());
    }
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::PresetColumn)) {
        LayoutPresetCell();
        PutInCell(cell, mPresetCellView.get());
        mPresetCellView->UI_SetDisabled(!IsEditable());
    }
}

void BatchItemBase::FillPresetPopup()
{
    mPresetPopup->DeleteAllItems();
    TranscodeCore::ProxyPresetList users, systems;
    GetUserPresets(users);
    GetSystemPresets(systems);
    const bool fits = OwnPresetFits();
    // With no presets to offer and no fitting own preset, the row takes over the preset of the
    // object behind it as its own and gives it the custom name.
    if (users.empty() && systems.empty() && !fits) {
        mOwnPreset = GetPreset();
        if (mOwnPreset)
            mOwnPreset->SetPresetName(Localize(kCustomPresetName));
    }
    // The entries come in a fixed order: custom, separator, users, separator, systems, separator,
    // edit entry, where an empty group brings no separator. UserStart, SystemStart and
    // PresetAtIndex repeat this order as arithmetic, so a change here must be made there too.
    if (fits) {
        mPresetPopup->AddItem(Localize(kCustomPresetName));
        mPresetPopup->AddSeparator();
    }
    for (const auto& preset : users)
        mPresetPopup->AddItem(preset.GetPresetName());
    if (!users.empty())
        mPresetPopup->AddSeparator();
    for (const auto& preset : systems)
        mPresetPopup->AddItem(preset.GetPresetName());
    // Export settings are edited from output rows only, so a watch folder's pop-up ends with its
    // presets.
    if (!IsDropScannerRow()) {
        if (!systems.empty())
            mPresetPopup->AddSeparator();
        mPresetPopup->AddItem(Localize(kEditPresetSettings));
    }
}

// Turns a preset into its pop-up index, or -1 for a null or unknown one. The result depends on
// whether the custom entry is in the pop-up now, so the pop-up must be filled before; SetPreset
// gets this by calling ApplyPreset first. File type and ID must both match.
int32_t BatchItemBase::FindPresetIndex(const TranscodeCore::IPresetRef& preset)
{
    if (!preset)
        return -1;
    TranscodeCore::ProxyPresetList users, systems;
    GetUserPresets(users);
    GetSystemPresets(systems);
    if (CustomHeadsPopup() && mOwnPreset && mOwnPreset->GetExporterFileType() == preset->GetExporterFileType() &&
        mOwnPreset->GetPresetName() == preset->GetPresetName())
        return 0;
    const UTF16String id = preset->GetPresetID().AsString();
    for (size_t i = 0; i < users.size(); ++i)
        if (users[i].GetExporterFileType() == preset->GetExporterFileType() && users[i].GetUniqueID().AsString() == id)
            return UserStart() + int32_t(i);
    for (size_t i = 0; i < systems.size(); ++i)
        if (systems[i].GetExporterFileType() == preset->GetExporterFileType() &&
            systems[i].GetUniqueID().AsString() == id) {
            // A side effect: the caller's preset takes the name from the system list.
            // BatchItem::SetPreset reads the name after this call and so shows the listed one.
            preset->SetPresetName(systems[i].GetPresetName());
            return SystemStart(users.size()) + int32_t(i);
        }
    return -1;
}

// The lists must be marked unread before the pop-up is filled, or the old cached entries would
// come back. Filling discards the selection, which is why it is looked up again afterwards.
void BatchItemBase::ReloadPresetLists()
{
    mUserPresets.clear();
    mSystemPresets.clear();
    mUserPresetsRead = mSystemPresetsRead = false;
    FillPresetPopup();
    SelectCurrentPreset();
}

void BatchItemBase::SelectCurrentPreset()
{
    TranscodeCore::ProxyPresetList users, systems;
    GetUserPresets(users);
    GetSystemPresets(systems);
    // When the applied preset is no longer in the lists, the row moves to the first system preset,
    // then the first user preset, then its own. SetPreset applies the replacement and selects it.
    const int32_t i = FindPresetIndex(mLastAppliedPreset);
    if (i != -1) {
        mPresetPopup->SetSelectedIndex(i);
        mCurrentPresetIndex = i;
        return;
    }
    if (!systems.empty())
        SetPreset(systems.front().GetPreset());
    else if (!users.empty())
        SetPreset(users.front().GetPreset());
    else if (CustomHeadsPopup())
        SetPreset(mOwnPreset);
}

void BatchItemBase::ComputePresetKind(const TranscodeCore::IPresetRef& preset)
{
    // The kinds are 0 for system, 1 for user, 2 for the row's own custom preset and 3 for none of
    // these. Later tests overwrite earlier ones, so a preset that is both the row's own and in the
    // system list ends as 0.
    mPresetKind = 3;
    if (CustomHeadsPopup() && mOwnPreset && mOwnPreset->GetExporterFileType() == preset->GetExporterFileType() &&
        mOwnPreset->GetPresetName() == preset->GetPresetName())
        mPresetKind = 2;
    TranscodeCore::ProxyPresetList users, systems;
    GetUserPresets(users);
    GetSystemPresets(systems);
    const UTF16String id = preset->GetPresetID().AsString();
    for (const auto& user : users)
        if (user.GetExporterFileType() == preset->GetExporterFileType() && user.GetUniqueID().AsString() == id)
            mPresetKind = 1;
    for (const auto& system : systems)
        if (system.GetExporterFileType() == preset->GetExporterFileType() && system.GetUniqueID().AsString() == id)
            mPresetKind = 0;
}

// The part of SetPreset that both rows share. It returns false for a null preset, after refilling
// the pop-up, and the caller then stops. It does not select an entry: the caller does that with
// FindPresetIndex once the pop-up is up to date.
bool BatchItemBase::ApplyPreset(const TranscodeCore::IPresetRef& preset)
{
    // Has to be compared before mLastAppliedPreset is overwritten below.
    const bool formatChanged =
        mLastAppliedPreset && preset && mLastAppliedPreset->GetExporterFileType() != preset->GetExporterFileType();
    // With a listed format whatever is applied becomes the row's own preset; with an unlisted one
    // only a preset with a custom name does. This comes before OwnPresetFits, which reads
    // mOwnPreset.
    if (preset && (IsCustomName(preset->GetPresetName()) || FormatTextInList()))
        mOwnPreset = preset;
    const bool customShould = OwnPresetFits();
    // The pop-up is refilled only if the format's file type changed, if the custom entry has to
    // appear or go, or if it is still empty. Otherwise its entries are still right.
    const bool rebuild = formatChanged || (customShould != CustomHeadsPopup()) || mPresetPopup->Size() == 0;
    mLastAppliedPreset = preset;
    if (!preset) {
        FillPresetPopup();
        return false;
    }
    if (rebuild)
        FillPresetPopup();
    ComputePresetKind(preset);
    return true;
}

void BatchItemBase::SetPreset(const TranscodeCore::IPresetRef& preset) { ApplyPreset(preset); }

// Keeps class ID, file type and preset ID as the last used choice. A format that is not in the
// list is not remembered, as it could not be offered again.
void BatchItemBase::StorePresetPreferences(const TranscodeCore::IPresetRef& preset)
{
    if (!FormatTextInList())
        return;
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetULongValue(kPrefLastFormatClassID.c_str(), preset->GetExporterClassID());
    prefs.SetULongValue(kPrefLastFormatFileType.c_str(), preset->GetExporterFileType());
    prefs.SetStringValue(kPrefPresetPreference.c_str(), preset->GetPresetID().AsString());
}

// The reverse of FindPresetIndex. With the custom entry and 2 user presets, index 0 is the own
// preset, 2 and 3 are the users and 5 is the first system preset. The separators at 1 and 4, the
// edit entry and anything out of range give null.
TranscodeCore::IPresetRef BatchItemBase::PresetAtIndex(int32_t index)
{
    TranscodeCore::ProxyPresetList users, systems;
    GetUserPresets(users);
    GetSystemPresets(systems);
    if (CustomHeadsPopup() && index == 0)
        return mOwnPreset;
    const int32_t userStart = UserStart();
    if (!users.empty() && index >= userStart && index < userStart + int32_t(users.size()))
        return users[size_t(index - userStart)].GetPreset();
    const int32_t systemStart = SystemStart(users.size());
    if (!systems.empty() && index >= systemStart && index < systemStart + int32_t(systems.size()))
        return systems[size_t(index - systemStart)].GetPreset();
    return {};
}

// Only works out what was chosen; the derived rows call this first and then act on mChosenPreset.
// Null there means that there is nothing to apply.
void BatchItemBase::OnPresetChosen(int32_t index)
{
    mChosenPreset = nullptr;
    const auto& items = mPresetPopup->GetItems();
    if (index >= 0 && size_t(index) < items.size() && items[size_t(index)].text == Localize(kEditPresetSettings)) {
        // The edit entry is an action and not a preset. The former entry is selected again first,
        // so the pop-up does not keep showing the action.
        mPresetPopup->SetSelectedIndex(mCurrentPresetIndex);
        EditExportSettings();
        return;
    }
    mChosenPreset = PresetAtIndex(index);
}

void BatchItemBase::PostCommand(CommandRef command)
{
    // Posting does not run the deed: the creator runs the command once.
    command->Execute();
    // The deed takes over the command for undo. Without a view there is no undoer: the command has
    // still run, but no deed is posted.
    if (mView)
        mView->GetUndoer()->PostDeed(std::make_unique<CommandDeed>(true, true, u" ", std::move(command)));
}

// The batch and the watch folder code each have their own message for a changed preset list, and
// either one causes a reload. The derived rows pass on the messages they do not know.
void BatchItemBase::HandleMessage(const QDR::Message& message)
{
    if (QVTBatch::PresetListUpdateMessage::Matches(message) ||
        QVT::QVTDropScanner::PresetListUpdateMessage::Matches(message))
        ReloadPresetLists();
}

// ---- the output row --------------------------------------------------------------------

BatchItem::BatchItem(BatchUI* view, QVTBatch::IBatchItemRef item) : BatchItemBase(view), mItem(std::move(item))
{
    if (!mItem)
        throw QDR::NullInterfaceException();
    mItem->AddListener(this);
    mGroup = mItem->GetBatchItemGroup();
    if (mGroup)
        mGroup->AddListener(this);
    TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    manager->AddListener(this);

    // The order of the following steps matters. The format cell comes before the preset cell,
    // because the choice of presets depends on the format text and index. The status cell comes
    // after the other controls, as SetStatus enables or disables them.
    BuildSourceCell();
    Zq::IExporterModuleRef module = mItem->GetExporterModule();
    BuildFormatCell(module ? module->GetName() : UTF16String());
    BuildPresetCell(mItem->GetPreset());
    mOutputText = Make<HotTextButtonWithTruncation>("outputText");
    mOutputText->UI_Show();
    mOutputText->UI_SetLayoutBinding(kCellBinding);
    mOutputText->SetWantsKeyboardFocus(true);
    mOutputText->SetTextTruncation(qelui::paintrig::kTruncateMiddleEllipsis);
    mOutputText->UI_SetLayoutsChildren(true);
    // Set before the handler is connected, so that filling in the first name cannot open the file
    // dialog.
    SetOutputText(mItem->GetOutputFileName());
    mOutputText->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { ChooseOutputFile(); });
    BuildProjectCell(mItem->GetSkyloomProject());
    BuildStatusCell();
    // Must follow BuildStatusCell: for a waiting item SetStatus enables the controls, which would
    // undo this. An output whose format is not in the list cannot be edited in the row.
    if (!FormatTextInList())
        DisableControls();
}

BatchItem::~BatchItem()
{
    // DetachListeners throws when the manager is gone, and an exception that leaves a destructor
    // ends the program.
    try {
        DetachListeners();
    } catch (...) {
    }
}

QVTBatch::IBatchItemRef BatchItem::NeedItem() const
{
    if (!mItem)
        throw QDR::NullInterfaceException();
    return mItem;
}

// The row is known to commands and to the queue by its group and item IDs. Row positions can
// change while the IDs stay, so handlers look the item up again with this pair.
ItemIDPair BatchItem::GetPair() const
{
    return {mGroup ? mGroup->GetBatchItemGrId() : zereviz::utility::Guid(), mItem->GetBatchItemId()};
}

void BatchItem::BuildSourceCell()
{
    UTF16String text = mGroup ? mGroup->GetSourceName() : UTF16String();
    // Media of creator type 1 can come from a linked project, and then the item's name is added
    // after a slash: source "Show" with item "Intro" reads "Show/Intro".
    if (mGroup && mGroup->GetMediaCreatorType() == 1) {
        auto linked =
            QDR::QueryInterfaceRef<HotlinkRunMedia::ILinkedMediaCreator>(mGroup->GetMediaCreator().Get_NoThrow());
        if (linked) {
            const UTF16String name = linked->GetProjectItemName();
            if (!name.empty())
                text += u"/" + name;
        }
    }
    // Kept so that the tooltip can be rebuilt from the same first line when the footage settings
    // change.
    mSourceDisplayText = text;
    MakeSourceText(text);
    SetSourceTooltip(text);
    static const char* const kAppIcons[] = {"CWL_AppIcon", "KF_AppIcon", "Discwell_AppIcon"};
    const uint32_t app = mGroup ? mGroup->GetClientApp() : 0;
    // Values 1 to 3 pick the icons at 0 to 2. For any other value there is no icon, and
    // RefreshCells then leaves the text at the left edge.
    if (app >= 1 && app <= 3) {
        mSourceIcon = Make<qelui::controls::UI_StaticImage>("sourceIcon");
        const std::string name = kAppIcons[app - 1];
        mSourceIcon->SetPictureSupply(
            [name](qelui::controls::UI_StaticImage& image) { return ModuleImage(image, name); });
        mSourceIcon->UI_Show();
    }
}

void BatchItem::MakeSourceText(const UTF16String& text)
{
    mSourceText = Make<qelui::controls::UI_StaticText>("sourceText");
    mSourceText->SetValue(text);
    mSourceText->UI_Show(true);
    mSourceText->UI_SetLayoutBinding(kCellBinding);
    mSourceText->SetTruncation(qelui::paintrig::kTruncateMiddleEllipsis);
}

void BatchItem::SetSourceTooltip(const UTF16String& text)
{
    // The summaries come from the group, so there is no tooltip without one. BuildSourceCell calls
    // this, which makes the group a requirement for building a row.
    if (!mGroup)
        throw QDR::NullInterfaceException();
    UTF16String video, audio;
    mGroup->GetSummaries(video, audio);
    UTF16String tip = text;
    if (!video.empty())
        tip += u"\n" + Localize("$$$/QVT/Frontend/Summary_Video=Video:") + video;
    if (!audio.empty())
        tip += u"\n" + Localize("$$$/QVT/Frontend/Summary_Audio=Audio:") + audio;
    mSourceText->UI_SetToolTip(tip, kLongTooltipWidth);
}

void BatchItem::BuildPresetCell(const TranscodeCore::IPresetRef& preset)
{
    mPresetHotText = Make<HotTextButtonWithTruncation>("presetText");
    mPresetHotText->UI_Show();
    mPresetHotText->UI_SetLayoutBinding(kCellBinding);
    mPresetHotText->SetWantsKeyboardFocus(true);
    mPresetHotText->SetTextTruncation(2);
    mPresetHotText->NotifyWhenChanged([this](const qelui::controls::ChangedMessage& message) {
        // The modifier bit 2 on the click limits the edit to this output. The flag is valid only
        // while EditExportSettings runs and is cleared afterwards, so a later edit from the pop-up
        // does not inherit it. A message that is not from a button counts as no modifier.
        const auto* button = dynamic_cast<const qelui::controls::UI_ButtonChangedMessage*>(&message);
        const bool only = button && (button->GetModKeys() & 2);
        mThisOutputOnly = only;
        EditExportSettings();
        mThisOutputOnly = false;
    });
    mPresetCellView->ChildPushBack(qelui::ui::UI_NodeRef(mPresetHotText));
    // The hot text must exist by now, because the base method ends in SetPreset, which writes name
    // and tooltip to it.
    BatchItemBase::BuildPresetCell(preset);
}

void BatchItem::BuildProjectCell(const TranscodeCore::SkyloomProject& project)
{
    mProject = project;
    mProjectHotText = MakeProjectHotText([this] { OpenProjectPreferences(); });
    mProjectCellView->ChildPushBack(qelui::ui::UI_NodeRef(mProjectHotText));
    mProjectPopup->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnProjectChosen(); });
    BatchItemBase::BuildProjectCell(project);
    mProjectHotText->SetText(UTF16String());
    mProjectHotText->UI_SetToolTip(UTF16String(), kTooltipWidth);
}

void BatchItem::BuildStatusCell()
{
    mStatusIcon = Make<qelui::controls::UI_PictureButton>("statusIcon");
    mStatusIcon->UI_Show();
    // The picture is chosen from mStatus when the button asks for it, so SetStatus does not have
    // to set an image. A status shown as text supplies none.
    mStatusIcon->SetPictureSupply([this](const qelui::controls::UI_PictureSupplyMessage& request) {
        const char* name = nullptr;
        switch (mStatus) {
        case QVTBatch::kStatusDone: name = "Encoding_Done"; break;
        case QVTBatch::kStatusFailed: name = "Encoding_error"; break;
        case QVTBatch::kStatusStopped: name = "Encoding_Stopped"; break;
        default: break;
        }
        if (name)
            request.SetImage(ModuleImage(*mStatusIcon, name));
    });
    mStatusIcon->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnStatusIconClicked(); });
    SetStatus(mItem->GetStatus());
}

// Runs the command directly instead of through PostCommand: showing a log or the errors changes
// nothing that could be undone.
void BatchItem::OnStatusIconClicked()
{
    CommandRef command;
    if (mStatus == QVTBatch::kStatusDone)
        command = new ShowLog();
    else if (mStatus == QVTBatch::kStatusFailed || mStatus == QVTBatch::kStatusStopped)
        command = new ShowErrors();
    if (command)
        command->Execute();
}

bool BatchItem::IsEditable() { return NeedItem()->GetEditable(); }

TranscodeCore::IPresetRef BatchItem::GetPreset() { return NeedItem()->GetPreset(); }

// Reads the list from the item once and then hands out copies. A separate flag is needed because
// an empty list is a valid answer that should not be read again. SetFormatName and
// ReloadPresetLists clear the flag.
void BatchItem::GetUserPresets(TranscodeCore::ProxyPresetList& list)
{
    if (!mUserPresetsRead)
        NeedItem()->GetUserProxyPresets(mUserPresets);
    mUserPresetsRead = true;
    list = mUserPresets;
}

void BatchItem::GetSystemPresets(TranscodeCore::ProxyPresetList& list)
{
    if (!mSystemPresetsRead)
        NeedItem()->GetSystemProxyPresets(mSystemPresets);
    mSystemPresetsRead = true;
    list = mSystemPresets;
}

// Shows a preset in the row; it does not set it on the item. ApplyPreset has to run first so that
// the pop-up matches the index looked up next. With no index found, the selection and
// mCurrentPresetIndex stay as they were, but name, tooltip and preferences are still updated.
void BatchItem::SetPreset(const TranscodeCore::IPresetRef& preset)
{
    if (!ApplyPreset(preset))
        return;
    const int32_t index = FindPresetIndex(preset);
    if (index != -1) {
        mPresetPopup->SetSelectedIndex(index);
        mCurrentPresetIndex = index;
    }
    StorePresetPreferences(preset);
    const UTF16String name = preset->GetPresetName();
    if (mPresetHotText) {
        mPresetHotText->SetText(name);
        // The call fills two sets of three summaries; the tooltip uses the second.
        UTF16String video1, audio1, bitrate1, video, audio, bitrate;
        if (mItem)
            mItem->GetSummaries(video1, audio1, bitrate1, video, audio, bitrate);
        UTF16String tip = name;
        if (!video.empty())
            tip += u"\n" + Localize("$$$/QVT/Frontend/Summary_Video=Video:") + video;
        if (!audio.empty())
            tip += u"\n" + Localize("$$$/QVT/Frontend/Summary_Audio=Audio:") + audio;
        if (!bitrate.empty())
            tip += u"\n" + Localize("$$$/QVT/Frontend/Summary_Bitrate=Bitrate:") + bitrate;
        mPresetHotText->UI_SetToolTip(tip, kLongTooltipWidth);
    }
    if (mView)
        mView->Invalidate();
}

void BatchItem::LayoutPresetCell()
{
    BatchItemBase::LayoutPresetCell();
    if (mPresetHotText)
        mPresetHotText->UI_SetLocalRectF(mPresetTextRect);
}

void BatchItem::LayoutOutputCell()
{
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::OutputFileColumn)) {
        const qelui::ui::Rect r = cell->UI_GetLocalRectF(false);
        mOutputText->UI_SetLocalRectF({5, 0, r.width - 10, r.height});
    }
}

void BatchItem::LayoutProjectCell()
{
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::ProjectColumn)) {
        const qelui::ui::Rect r = cell->UI_GetLocalRectF(false);
        mProjectCellView->UI_SetLocalRectF({0, 0, r.width, r.height});
        mProjectPopup->UI_SetLocalRectF({5, 3, 21, 15.5f});
        mProjectTextRect = {31, 0, r.width - 36, r.height};
        mProjectHotText->UI_SetLocalRectF(mProjectTextRect);
    }
}

void BatchItem::LayoutStatusCell()
{
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::StatusColumn)) {
        const qelui::ui::Rect r = cell->UI_GetLocalRectF(false);
        mStatusText->UI_SetLocalRectF({7, 0, r.width - 12, r.height});
        // The icon is 16 high and centred in the row: with a height of 21 it starts at 2.5.
        // Without a view 21 is assumed.
        const float rowHeight = mView ? mView->GetRowHeight() : 21;
        mStatusIcon->UI_SetLocalRectF({7, (rowHeight - 16) / 2, 16, 16});
    }
}

namespace {
// Finished states are shown as a picture in the status cell, the states in IsTextStatus as text.
// The cell holds one of the two controls at a time.
bool IsIconStatus(int32_t status)
{
    return status == QVTBatch::kStatusDone || status == QVTBatch::kStatusFailed || status == QVTBatch::kStatusStopped;
}
bool IsTextStatus(int32_t status)
{
    return status == QVTBatch::kStatusWaiting || status == QVTBatch::kStatusSkip ||
           status == QVTBatch::kStatusEncoding || status == QVTBatch::kStatusPaused;
}
} // namespace

void BatchItem::RefreshCells()
{
    BatchItemBase::RefreshCells();
    if (mSourceIcon) {
        if (qelui::ui::UI_Node* cell = Cell(BatchUI::SourceNameColumn)) {
            mSourceIcon->UI_SetLocalRectF({0, (21 - 16) / 2.0f, 16, 16});
            // Done again with room for the icon, because the base method has just laid out the
            // text from 0.
            LayoutSourceCell(20);
            PutInCell(cell, mSourceIcon.get());
        }
    }
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::OutputFileColumn)) {
        LayoutOutputCell();
        PutInCell(cell, mOutputText.get());
    }
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::StatusColumn)) {
        LayoutStatusCell();
        qelui::ui::UI_Node* shown = IsIconStatus(mStatus) ? static_cast<qelui::ui::UI_Node*>(mStatusIcon.get())
                                                          : static_cast<qelui::ui::UI_Node*>(mStatusText.get());
        qelui::ui::UI_Node* other = shown == mStatusIcon.get() ? static_cast<qelui::ui::UI_Node*>(mStatusText.get())
                                                               : static_cast<qelui::ui::UI_Node*>(mStatusIcon.get());
        // The control for the other kind of status is taken out first, so that text and picture do
        // not lie on top of each other after a status change that came while the row was not
        // visible.
        if (other->UI_GetParentNode() == cell)
            cell->ChildRemove(other);
        PutInCell(cell, shown);
    }
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::ProjectColumn)) {
        LayoutProjectCell();
        PutInCell(cell, mProjectCellView.get());
        // Linked media of creator type 1 keeps its project cell disabled even when the rest of the
        // row can be edited.
        mProjectCellView->UI_SetDisabled(!IsEditable() || (mGroup && mGroup->GetMediaCreatorType() == 1));
    }
}

void BatchItem::EnableControls()
{
    for (qelui::ui::UI_Node* control :
         std::initializer_list<qelui::ui::UI_Node*>{mFormatPopup.get(), mPresetHotText.get(), mProjectHotText.get(),
                                                    mProjectPopup.get(), mPresetPopup.get(), mOutputText.get()})
        if (control)
            control->UI_SetDisabled(false);
}

// The status icon is left out on purpose of the list's use: a finished row can no longer be
// edited, but a click on its icon must still show the log or the errors.
void BatchItem::DisableControls()
{
    for (qelui::ui::UI_Node* control :
         std::initializer_list<qelui::ui::UI_Node*>{mFormatPopup.get(), mPresetHotText.get(), mProjectHotText.get(),
                                                    mProjectPopup.get(), mPresetPopup.get(), mOutputText.get()})
        if (control)
            control->UI_SetDisabled(true);
}

// Waiting is the one status that leaves the controls enabled, so it returns before the common
// DisableControls at the end. Both ways tell the view to report the queue state, because each
// change may alter what can be started or stopped.
void BatchItem::SetStatus(int32_t status)
{
    mStatus = status;
    switch (status) {
    case QVTBatch::kStatusWaiting:
        mStatusText->SetValue(Localize(kStatusWaitingText));
        EnableControls();
        if (mView)
            mView->BroadcastQueueState();
        return;
    case QVTBatch::kStatusDone: mStatusIcon->UI_SetToolTip(Localize(kSuccessText), kTooltipWidth); break;
    case QVTBatch::kStatusStopped: mStatusIcon->UI_SetToolTip(Localize(kStoppedText), kTooltipWidth); break;
    case QVTBatch::kStatusFailed: UpdateStatusTooltip(); break;
    case QVTBatch::kStatusSkip: mStatusText->SetValue(Localize(kStatusSkipText)); break;
    case QVTBatch::kStatusEncoding: mStatusText->SetValue(Localize(kStatusEncodingText)); break;
    case QVTBatch::kStatusPaused: mStatusText->SetValue(Localize(kStatusPausedText)); break;
    default: break;
    }
    DisableControls();
    if (mView)
        mView->BroadcastQueueState();
}

void BatchItem::OnStatusMessage(int32_t status)
{
    // The old status is saved before SetStatus overwrites it; the code below needs both to see
    // whether the kind of display changes.
    const int32_t old = mStatus;
    if (status == old)
        return;
    SetStatus(status);
    // A row that is not visible has no cell to change. RefreshCells puts in the right control from
    // mStatus later.
    if (!IsVisible())
        return;
    qelui::ui::UI_Node* cell = Cell(BatchUI::StatusColumn);
    if (!cell)
        return;
    // The controls are exchanged only when the status crosses between text and picture. Encoding
    // to done replaces the text with the icon; waiting to encoding keeps the text control, whose
    // value SetStatus has already changed.
    if (IsTextStatus(status) && IsIconStatus(old)) {
        if (mStatusIcon->UI_GetParentNode() == cell)
            cell->ChildRemove(mStatusIcon.get());
        PutInCell(cell, mStatusText.get());
        cell->UI_Invalidate();
    } else if (!IsTextStatus(status) && IsTextStatus(old)) {
        if (mStatusText->UI_GetParentNode() == cell)
            cell->ChildRemove(mStatusText.get());
        // The icon needs its frame before it goes in, as the cell may have been laid out with the
        // text only.
        LayoutStatusCell();
        PutInCell(cell, mStatusIcon.get());
        cell->UI_Invalidate();
    } else {
        return;
    }
    if (mView)
        mView->Invalidate();
}

void BatchItem::UpdateStatusTooltip()
{
    const Zq::SDKErrors::Event event = NeedItem()->GetLastEvent();
    // The event's title stands in when it has no description.
    mStatusIcon->UI_SetToolTip(event.description.empty() ? event.title : event.description, kTooltipWidth);
}

void BatchItem::SetOutputText(const UTF16String& text)
{
    mOutputText->SetText(text);
    if (mView)
        mView->Invalidate();
    // The path as plain text: ChooseOutputFile takes folder, name and extension from it and
    // compares the new path with it.
    mOutputTextValue = text;
    mOutputText->UI_SetToolTip(text, kTooltipWidth);
}

void BatchItem::UpdateProjectCell(const TranscodeCore::SkyloomProject& project)
{
    const UTF16String id = project.GetIdentifier();
    // Brings back the pop-up that BuildProjectCell hid, once the project's ID no longer stands for
    // disabled or not logged in.
    if (id != kSkyloomDisabledID && id != kSkyloomNotLoggedInID)
        mProjectPopup->UI_Show();
    const int32_t index = mProjectPopup->FindStringExact(UTF16String());
    mCurrentProjectIndex = index;
    if (index >= 0)
        mProjectPopup->SetSelectedIndex(index);
    mProjectHotText->SetText(UTF16String());
    mProjectHotText->UI_SetToolTip(UTF16String(), kTooltipWidth);
    if (mView)
        mView->Invalidate();
}

void BatchItem::DetachListeners()
{
    if (TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager())
        manager->RemoveListener(this);
    else
        throw QDR::NullInterfaceException();
    if (mItem)
        mItem->RemoveListener(this);
    if (mGroup)
        mGroup->RemoveListener(this);
}

// A choice in a selected row applies to all selected editable waiting outputs, a choice in an
// unselected row to that row alone. `make` becomes true if at least one target would change, so
// picking the present preset again leaves no empty undo step.
void BatchItem::OnPresetChosen(int32_t index)
{
    BatchItemBase::OnPresetChosen(index);
    TranscodeCore::IPresetRef chosen = mChosenPreset;
    if (!chosen || !mView)
        return;
    ItemIDVector targets;
    bool make = false;
    if (IsSelected()) {
        mView->GetSelectedEditableWaitingItems(targets);
        // The view gives IDs, so the row for each is searched by its pair. If one of two selected
        // rows already has the chosen preset and the other does not, both pairs still go into the
        // one command.
        for (const ItemIDPair& pair : targets) {
            BatchItemBase* row = nullptr;
            for (size_t i = 0; i < mView->CountRows(false); ++i) {
                auto* output = dynamic_cast<BatchItem*>(mView->GetItemRow(i));
                if (output && output->GetPair() == pair)
                    row = output;
            }
            if (row && (row->GetCurrentFormatIndex() != mCurrentFormatIndex || row->GetCurrentPresetIndex() != index))
                make = true;
        }
    } else {
        const ItemIDPair pair = GetPair();
        QVTBatch::IBatchRef queue = mView->GetQueue();
        QVTBatch::IBatchItemGroupRef group = queue ? queue->GetBatchItemGr(pair.groupID) : nullptr;
        CheckRow(bool(group), "batchGrp!=NULL", __LINE__);
        QVTBatch::IBatchItemRef item = group ? group->GetBatchItem(pair.itemID) : nullptr;
        CheckRow(bool(item), "batchItem!=NULL", __LINE__);
        if (item->GetStatus() == QVTBatch::kStatusWaiting && index != mCurrentPresetIndex) {
            targets.push_back(pair);
            make = true;
        }
    }
    // The pop-up goes back to the entry in force. The new one is selected by SetPreset when the
    // change is reported, so a command that is not made or has no effect leaves the right entry
    // showing.
    mPresetPopup->SetSelectedIndex(mCurrentPresetIndex);
    if (!make || mCurrentFormatIndex < 0 || size_t(mCurrentFormatIndex) >= mFormats.size())
        return;
    PostCommand(CommandRef(new PresetChangeCmd(targets, chosen, mFormats[size_t(mCurrentFormatIndex)])));
}

void BatchItem::OnFormatChosen()
{
    const int32_t v = mFormatPopup->GetSelectedIndex();
    if (v < 0 || size_t(v) >= mFormats.size() || !mView)
        return;
    // The new index was read into `v` above, because this puts the old format back. SetFormatName
    // selects the new one when the item reports it.
    mFormatPopup->SetSelectedIndex(mCurrentFormatIndex);
    ItemIDVector targets;
    bool make = false;
    if (IsSelected()) {
        mView->GetSelectedEditableWaitingItems(targets);
        for (size_t i = 0; i < mView->CountRows(false); ++i) {
            auto* output = dynamic_cast<BatchItem*>(mView->GetItemRow(i));
            if (!output)
                continue;
            for (const ItemIDPair& pair : targets)
                if (output->GetPair() == pair && output->GetCurrentFormatIndex() != v)
                    make = true;
        }
    } else {
        const ItemIDPair pair = GetPair();
        QVTBatch::IBatchRef queue = mView->GetQueue();
        QVTBatch::IBatchItemGroupRef group = queue ? queue->GetBatchItemGr(pair.groupID) : nullptr;
        CheckRow(bool(group), "batchGrp!=NULL", __LINE__);
        QVTBatch::IBatchItemRef item = group ? group->GetBatchItem(pair.itemID) : nullptr;
        CheckRow(bool(item), "batchItem!=NULL", __LINE__);
        // An output that has left the waiting state since the pop-up was opened is not changed any
        // more.
        if (item->GetStatus() != QVTBatch::kStatusWaiting)
            return;
        if (v != mCurrentFormatIndex) {
            targets.push_back(pair);
            make = true;
        }
    }
    // The command gets no preset with the new format, as the current one belongs to the old
    // format.
    if (make)
        PostCommand(CommandRef(new FormatChangeCmd(targets, mFormats[size_t(v)], nullptr)));
}

void BatchItem::ChooseOutputFile()
{
    if (!mView)
        return;
    // The output stays held until this method returns, that is, while the dialog is open and while
    // the command runs. If it cannot be held, no dialog is shown.
    HeldOutputs held(mView->GetQueue(), {GetPair()});
    if (!held.mHeld)
        return;
    mView->SelectRow(this, true, false, true);
    const zereviz::filesupport::File current(mOutputTextValue);
    const UTF16String folder = current.Parent().FullPath();
    const UTF16String fileName = current.GetName();
    const UTF16String extension = current.GetExtension(false);
    UTF16String path;
    bool exists = false;
    QVTUI::Dialogs::DisplaySaveAsDialog(mView->UI_GetRootNode(), path, folder, fileName, extension,
                                        mItem->GetExporterModule(), &exists);
    // Set directly on the item and before the rename, so undoing the name change does not undo
    // this answer.
    mItem->SetOverwriteExisting(exists);
    // A cancelled dialog (empty path) and an unchanged path make no command and so no undo step.
    if (!path.empty() && path != mOutputTextValue) {
        const ItemIDPair pair = GetPair();
        PostCommand(CommandRef(new OutputNameChangedCmd(pair.groupID, pair.itemID, path)));
    }
}

void BatchItem::OnProjectChosen()
{
    // Unlike format and preset, a project choice applies to this row alone, even within a
    // selection. TakeChosenProject has already moved mCurrentProjectIndex to the new value.
    const TranscodeCore::ISkyloomManagerRef manager = TakeChosenProject(*mProjectPopup, mCurrentProjectIndex);
    if (!manager)
        return;
    const int32_t value = mCurrentProjectIndex;
    const ItemIDPair pair = GetPair();
    QVTBatch::IBatchRef queue = mView ? mView->GetQueue() : nullptr;
    QVTBatch::IBatchItemGroupRef group = queue ? queue->GetBatchItemGr(pair.groupID) : nullptr;
    CheckRow(bool(group), "batchGrp!=NULL", __LINE__);
    QVTBatch::IBatchItemRef item = group ? group->GetBatchItem(pair.itemID) : nullptr;
    CheckRow(bool(item), "batchItem!=NULL", __LINE__);
    if (item->GetStatus() != QVTBatch::kStatusWaiting)
        return;
    PostCommand(CommandRef(new ProjectChangeCmd({pair}, manager->GetProjects()[size_t(value)])));
    // Selected again after the command, because a project message handled by UpdateProjectCell in
    // the meantime can move the selection.
    mProjectPopup->SetSelectedIndex(value);
}

// Each message is matched by type and updates just the cell it concerns. This is where accepted
// commands become visible in the row. Unknown messages go to the base, which handles changed
// preset lists.
void BatchItem::HandleMessage(const QDR::Message& message)
{
    using namespace QVTBatch;
    if (BatchItemStatusMessage::Matches(message)) {
        OnStatusMessage(int32_t(static_cast<const BatchItemStatusMessage&>(message).GetValue()));
    } else if (OutputFileNameMessage::Matches(message)) {
        SetOutputText(static_cast<const OutputFileNameMessage&>(message).GetValue());
    } else if (QVTBatch::PresetMessage::Matches(message)) {
        SetPresetFromMessage(static_cast<const QVTBatch::PresetMessage&>(message).GetValue());
    } else if (QVTBatch::FormatNameMessage::Matches(message)) {
        SetFormatName(static_cast<const QVTBatch::FormatNameMessage&>(message).GetValue());
    } else if (QVTBatch::SkyloomprojectMessage::Matches(message)) {
        UpdateProjectCell(NeedItem()->GetSkyloomProject());
    } else if (BatchItemErrorEventMessage::Matches(message)) {
        UpdateStatusTooltip();
    } else if (FootageOverrideSettingsUpdateMessage::Matches(message)) {
        SetSourceTooltip(mSourceDisplayText);
    } else if (TranscodeCore::SkyloomProjectsUpdatedMessage::Matches(message)) {
        FillProjectPopup();
    } else {
        BatchItemBase::HandleMessage(message);
    }
}

// ---- the watch-folder row --------------------------------------------------------------

DropScanner::DropScanner(BatchUI* view, QVT::QVTDropScanner::IDropScannerRef folder)
    : BatchItemBase(view), mFolder(std::move(folder))
{
    if (!mFolder)
        throw QDR::NullInterfaceException();
    mFolder->AddListener(this);
    TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    manager->AddListener(this);

    mName = mFolder->GetDropScannerName();
    mSourceText = Make<qelui::controls::UI_StaticText>("sourceText");
    mSourceText->SetValue(mName);
    mSourceText->UI_Show(true);
    mSourceText->UI_SetLayoutBinding(kCellBinding);
    mSourceText->SetTruncation(qelui::paintrig::kTruncateMiddleEllipsis);
    mSourceText->UI_SetToolTip(mName, kLongTooltipWidth);
    mFolderIcon = Make<qelui::controls::UI_StaticImage>("folderIcon");
    mFolderIcon->UI_Show();
    mFolderIcon->SetPictureSupply([](qelui::controls::UI_StaticImage& image) {
        std::string name = "P_DropScanner_Sm_N";
        if (qelui::ui::GetIconType() == 1)
            name += "_D";
        return ModuleImage(image, name);
    });
    // Format before preset, as in the output row: the preset cell depends on the format text and
    // index.
    Zq::IExporterModuleRef module = mFolder->GetExporterModule();
    BuildFormatCell(module ? module->GetName() : UTF16String());
    BuildPresetCell(mFolder->GetPreset());
    BuildProjectCell(mFolder->GetSkyloomProject());
    mStatusText->UI_Show(true);
    mStatusText->UI_SetLayoutBinding(kCellBinding);
    mStatusText->SetTruncation(2);
    // Must be read before SetStatus, which lets an unusable folder take precedence over the
    // status.
    mFolderState = mFolder->GetFolderState();
    SetStatus(mFolder->GetStatus());
}

DropScanner::~DropScanner()
{
    try {
        DetachListeners();
    } catch (...) {
    }
}

QVT::QVTDropScanner::IDropScannerRef DropScanner::NeedFolder() const
{
    if (!mFolder)
        throw QDR::NullInterfaceException();
    return mFolder;
}

TranscodeCore::IPresetRef DropScanner::GetPreset() { return NeedFolder()->GetPreset(); }

// Asks the folder on each call and keeps no copy, so the read flags that the base clears have no
// bearing on this row.
void DropScanner::GetUserPresets(TranscodeCore::ProxyPresetList& list) { list = NeedFolder()->GetUserProxyPresets(); }

void DropScanner::GetSystemPresets(TranscodeCore::ProxyPresetList& list)
{
    list = NeedFolder()->GetSystemProxyPresets();
}

void DropScanner::FillPresetPopup()
{
    BatchItemBase::FillPresetPopup();
    // Without an edit entry a watch folder's pop-up can end up empty. It then gets the custom
    // entry, which stands for the preset the base method has just taken as the row's own, so index
    // 0 leads to a real preset.
    if (mPresetPopup->Size() == 0) {
        mPresetPopup->AddItem(Localize(kCustomPresetName));
        if (mPresetText)
            mPresetText->SetValue(Localize(kCustomPresetName));
        mPresetPopup->SetSelectedIndex(0);
    }
}

void DropScanner::BuildPresetCell(const TranscodeCore::IPresetRef& preset)
{
    // Plain text and not a hot text: a watch folder has no export settings to open from here. It
    // is created before the base call, which ends in SetPreset and writes to it.
    mPresetText = Make<qelui::controls::UI_StaticText>("presetText");
    mPresetText->UI_Show();
    mPresetText->UI_SetLayoutBinding(kCellBinding);
    mPresetText->SetTruncation(2);
    mPresetCellView->ChildPushBack(qelui::ui::UI_NodeRef(mPresetText));
    BatchItemBase::BuildPresetCell(preset);
}

void DropScanner::BuildProjectCell(const TranscodeCore::SkyloomProject& project)
{
    mProject = project;
    mProjectHotText = MakeProjectHotText([this] { OpenProjectPreferences(); });
    mProjectCellView->ChildPushBack(qelui::ui::UI_NodeRef(mProjectHotText));
    mProjectPopup->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnProjectChosen(); });
    BatchItemBase::BuildProjectCell(project);
}

void DropScanner::SetPreset(const TranscodeCore::IPresetRef& preset)
{
    if (!ApplyPreset(preset))
        return;
    const UTF16String name = preset->GetPresetName();
    if (mPresetText) {
        mPresetText->SetValue(name);
        mPresetText->UI_SetToolTip(name, kLongTooltipWidth);
    }
    // Looked up after ApplyPreset, which may have refilled the pop-up and so moved the indexes. -1
    // leaves the selection alone.
    const int32_t index = FindPresetIndex(preset);
    if (index != -1) {
        mPresetPopup->SetSelectedIndex(index);
        mCurrentPresetIndex = index;
    }
    StorePresetPreferences(preset);
    if (mView)
        mView->Invalidate();
}

void DropScanner::LayoutPresetCell()
{
    BatchItemBase::LayoutPresetCell();
    if (mPresetText)
        mPresetText->UI_SetLocalRectF(mPresetTextRect);
}

void DropScanner::RefreshCells()
{
    BatchItemBase::RefreshCells();
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::SourceNameColumn)) {
        mFolderIcon->UI_SetLocalRectF({0, (21 - 16) / 2.0f, 16, 16});
        LayoutSourceCell(20);
        PutInCell(cell, mFolderIcon.get());
    }
    // A watch folder's status is always text, so there is no second control to take out as in the
    // output row.
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::StatusColumn)) {
        const qelui::ui::Rect r = cell->UI_GetLocalRectF(false);
        mStatusText->UI_SetLocalRectF({7, 0, r.width - 12, r.height});
        PutInCell(cell, mStatusText.get());
    }
    if (qelui::ui::UI_Node* cell = Cell(BatchUI::ProjectColumn)) {
        const qelui::ui::Rect r = cell->UI_GetLocalRectF(false);
        mProjectCellView->UI_SetLocalRectF({0, 0, r.width, r.height});
        mProjectPopup->UI_SetLocalRectF({5, 3, 21, 15.5f});
        mProjectTextRect = {31, 0, r.width - 36, r.height};
        mProjectHotText->UI_SetLocalRectF(mProjectTextRect);
        PutInCell(cell, mProjectCellView.get());
    }
}

void DropScanner::EnableControls()
{
    for (qelui::ui::UI_Node* control : std::initializer_list<qelui::ui::UI_Node*>{
             mFormatPopup.get(), mPresetText.get(), mProjectPopup.get(), mPresetPopup.get()})
        if (control)
            control->UI_SetDisabled(false);
}

// The project hot text is not in the list, so the preferences can still be opened from a skipped
// folder.
void DropScanner::DisableControls()
{
    for (qelui::ui::UI_Node* control : std::initializer_list<qelui::ui::UI_Node*>{
             mFormatPopup.get(), mPresetText.get(), mProjectPopup.get(), mPresetPopup.get()})
        if (control)
            control->UI_SetDisabled(true);
}

void DropScanner::SetStatus(int32_t status)
{
    mStatus = status;
    // A missing or unwritable folder hides the status text, but the controls stay enabled so the
    // row can still be changed. mStatus was stored above all the same, and OnFolderState uses it
    // to show the status again once the folder is usable.
    if (mFolderState != QVT::QVTDropScanner::kFolderUsable) {
        mStatusText->SetValue(Localize(mFolderState == QVT::QVTDropScanner::kFolderMissing
                                           ? "$$$/QVT/Frontend/Status_FolderMissing= Folder missing "
                                           : "$$$/QVT/Frontend/Status_FolderNotWritable= Folder not writable "));
        EnableControls();
    } else if (status == 0) {
        mStatusText->SetValue(Localize(kStatusWaitingText));
        EnableControls();
    } else if (status == 1) {
        mStatusText->SetValue(Localize(kStatusSkipText));
        DisableControls();
    } else {
        // For statuses other than 0 and 1 the text stays as it was and the controls are locked.
        DisableControls();
    }
    if (mView)
        mView->BroadcastSelectionState();
}

void DropScanner::OnStatusMessage(int32_t status)
{
    if (status == mStatus)
        return;
    SetStatus(status);
    if (IsVisible()) {
        if (qelui::ui::UI_Node* cell = Cell(BatchUI::StatusColumn))
            cell->UI_Invalidate();
        if (mView)
            mView->Invalidate();
    }
}

void DropScanner::OnFolderState(int32_t state)
{
    if (state == mFolderState)
        return;
    mFolderState = state;
    // Calls SetStatus with the unchanged status, since it picks the text from the folder state.
    // OnStatusMessage would return at once because the status is the same.
    SetStatus(mStatus);
    if (IsVisible()) {
        if (qelui::ui::UI_Node* cell = Cell(BatchUI::StatusColumn))
            cell->UI_Invalidate();
        if (mView)
            mView->Invalidate();
    }
}

void DropScanner::UpdateProjectCell(const TranscodeCore::SkyloomProject& project)
{
    const UTF16String id = project.GetIdentifier();
    if (id != kSkyloomDisabledID && id != kSkyloomNotLoggedInID)
        mProjectPopup->UI_Show();
    const int32_t index = mProjectPopup->FindStringExact(UTF16String());
    mCurrentProjectIndex = index;
    if (index >= 0)
        mProjectPopup->SetSelectedIndex(index);
    mProjectHotText->SetText(UTF16String());
    mProjectHotText->UI_SetToolTip(UTF16String(), kTooltipWidth);
    if (mView)
        mView->Invalidate();
}

void DropScanner::DetachListeners()
{
    // The manager is required here, so its absence throws; the destructor catches that.
    TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    manager->RemoveListener(this);
    if (mFolder)
        mFolder->RemoveListener(this);
}

// The choice goes straight to the folder and not through PostCommand, so it leaves no undo step,
// and it concerns this row alone. The pop-up shows the old entry until the folder reports the new
// preset.
void DropScanner::OnPresetChosen(int32_t index)
{
    BatchItemBase::OnPresetChosen(index);
    if (!mChosenPreset)
        return;
    mPresetPopup->SetSelectedIndex(mCurrentPresetIndex);
    NeedFolder()->SetPreset(mChosenPreset);
}

void DropScanner::OnFormatChosen()
{
    const int32_t v = mFormatPopup->GetSelectedIndex();
    if (v < 0 || size_t(v) >= mFormats.size())
        return;
    mFormatPopup->SetSelectedIndex(mCurrentFormatIndex);
    // A negative result means that the folder refused the format. The pop-up was already set back
    // above, so only the message is needed.
    if (NeedFolder()->SetExporterModule(mFormats[size_t(v)]) < 0)
        Dialogs::DisplayMessageBox(
            Localize("$$$/QVT/Frontend/TollanReelmill=Tollan Reelmill"),
            Localize("$$$/QVT/Frontend/PresetsNotFound=System presets for the chosen format not found. Please "
                     "re-install the application to fix the problem."),
            Dialogs::MessageBoxType(0), Dialogs::Icon(1));
}

void DropScanner::OnProjectChosen()
{
    if (!TakeChosenProject(*mProjectPopup, mCurrentProjectIndex))
        return;
    NeedFolder()->PostSkyloomProject();
}

// The watch folder's counterpart to BatchItem::HandleMessage. The message types come from a
// different namespace and carry the folder state as well, but the updates end in the same shared
// methods.
void DropScanner::HandleMessage(const QDR::Message& message)
{
    namespace ds = QVT::QVTDropScanner;
    if (ds::PresetMessage::Matches(message)) {
        SetPresetFromMessage(static_cast<const ds::PresetMessage&>(message).GetValue());
    } else if (ds::SkyloomprojectMessage::Matches(message)) {
        UpdateProjectCell(NeedFolder()->GetSkyloomProject());
    } else if (ds::DropScannerStatusMessage::Matches(message)) {
        OnStatusMessage(static_cast<const ds::DropScannerStatusMessage&>(message).GetStatus());
    } else if (ds::DropScannerFolderMessage::Matches(message)) {
        OnFolderState(static_cast<const ds::DropScannerFolderMessage&>(message).GetState());
    } else if (ds::FormatNameMessage::Matches(message)) {
        SetFormatName(static_cast<const ds::FormatNameMessage&>(message).GetValue());
    } else if (TranscodeCore::SkyloomProjectsUpdatedMessage::Matches(message)) {
        FillProjectPopup();
    } else {
        BatchItemBase::HandleMessage(message);
    }
}

// ---- the preferences dialog from a row's project cell ----------------------------

void BatchItemBase::OpenProjectPreferences()
{
    // The view's idle starter is passed on as a listener if it is one; the cast gives null when
    // there is no starter or when it does not listen. The row must have a view here, since the
    // dialog takes its root node from it.
    auto* starter = dynamic_cast<QDR::Listener*>(mView->GetIdleStarter().get());
    OpenPreferenceDialog(kPreferencePageMetadataUpload, mView->UI_GetRootNode(), mView, starter);
}

} // namespace QVT::Frontend
