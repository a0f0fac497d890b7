// The transcoder's presets: entries, lists, selection, the custom preset,
// saving, importing and deleting, the OK check; and the parameter groups.
#include "KLX/KLX.h"
#include "QDR/ClassFactory.h"
#include "TranscoderInternal.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/RecommendedPreset.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/Messages.h"

namespace QVT {

using namespace model;
using TranscodeCore::IPresetRef;
using zereviz::UTF16String;

// ---- single entries ----------------------------------------------------------

int32_t Transcoder::SetInitialPreset(IPresetRef preset)
{
    // Only records the entry, as a user preset at index 0. The encoder is not touched until
    // something applies it.
    mInitialPreset = Preset(0, Preset::kKindUser, std::move(preset));
    return 0;
}

int32_t Transcoder::RefreshCustomPresetEntry()
{
    // Index -1 marks an entry that has no place in the fetched lists. Without a stored placeholder
    // the earlier custom entry stays as it was.
    if (IPresetRef placeholder = PresetManager().GetPlaceHolderPreset())
        mCustomPreset = Preset(-1, Preset::kKindCustom, placeholder);
    return 0;
}

bool Transcoder::PresetNameExists(const char16_t* inPresetName, bool system)
{
    zereviz::config::CheckInputContract(inPresetName != nullptr, "inPresetName!=NULL", kSourceFile, __LINE__);
    const UTF16String name(inPresetName);
    // Searches the lists as last refreshed, so a preset the listing callback turned down is not
    // found here even though the preset manager holds it.
    for (const Preset& entry : system ? mSystemPresets : mUserPresets)
        if (entry.GetName() == name)
            return true;
    return false;
}

int32_t Transcoder::ExportPresetToFile(const UTF16String& path, const UTF16String& userComments)
{
    // An empty path counts as nothing to do and answers 0.
    if (path.empty())
        return 0;
    IPresetRef preset;
    // The export is a snapshot of the encoder's present settings, not of the current entry, so
    // edits not yet saved as a preset go into the file too.
    const int32_t result = Encoder().CreatePresetFromSettings(preset);
    // Leaves before any file is written, both on a negative code and when no preset came back.
    if (result < 0 || !preset)
        return result;
    preset->SetPresetName(QDR::PathUtils::GetFilePart(path));
    preset->SetPresetUserComments(userComments);
    return TranscodeCore::FileBasedPresetHandler::WritePresetToFile(preset, path);
}

// ---- lists ----------------------------------------------------------------------

int32_t Transcoder::RefreshUserPresetList()
{
    mUserPresets.clear();
    // mFetchedPresets is shared with the system refresh and holds whichever list was fetched last.
    // Don't read it as the user presets after a full refresh.
    mFetchedPresets = PresetManager().GetUserPresets();
    AbstractTuneDeckCallbacks& callbacks = Callbacks(mCallbacks);
    for (size_t i = 0; i < mFetchedPresets.size(); ++i) {
        const IPresetRef& preset = mFetchedPresets[i];
        Need(preset);
        // The index stored is the position in the fetched list, not in mUserPresets. If the
        // callback refuses number 1 of three presets, the two entries kept carry 0 and 2.
        if (callbacks.AllowListNextPreset(static_cast<uint32_t>(i), false, preset->GetPresetName()))
            mUserPresets.emplace_back(static_cast<int32_t>(i), Preset::kKindUser, preset);
    }
    return 0;
}

int32_t Transcoder::RefreshSystemPresetList()
{
    mSystemPresets.clear();
    mFetchedPresets = PresetManager().GetSystemPresets();
    AbstractTuneDeckCallbacks& callbacks = Callbacks(mCallbacks);
    for (size_t i = 0; i < mFetchedPresets.size(); ++i) {
        const IPresetRef& preset = mFetchedPresets[i];
        Need(preset);
        // As with the user list, refused presets leave gaps in the stored indices. The flag true
        // tells the callback that this is a system preset.
        if (callbacks.AllowListNextPreset(static_cast<uint32_t>(i), true, preset->GetPresetName()))
            mSystemPresets.emplace_back(static_cast<int32_t>(i), Preset::kKindSystem, preset);
    }
    return 0;
}

int32_t Transcoder::RefreshPresetLists(bool broadcast)
{
    if (IPresetRef placeholder = PresetManager().GetPlaceHolderPreset())
        mCustomPreset = Preset(-1, Preset::kKindCustom, placeholder);
    RefreshUserPresetList();
    RefreshSystemPresetList();
    // A default is chosen only while nothing is selected. A current entry is kept even if the new
    // lists no longer hold it.
    if (mCurrentPreset == Preset::NoneEntry()) {
        if (!mSystemPresets.empty()) {
            size_t chosen = 0;
            if (TranscodeCore::AllowSmartSelection(mExporterModule)) {
                // Built in the order of mSystemPresets and without leaving any out, so the index
                // that comes back fits both lists.
                std::vector<IPresetRef> presets;
                for (const Preset& entry : mSystemPresets)
                    presets.push_back(entry.mPreset);
                chosen = TranscodeCore::GetRecommendedPreset(CurrentMedia().mSource, presets, mExporterModule);
                // An index outside the list falls back to the first entry: with four system
                // presets, an answer of 4 or more becomes 0.
                if (chosen >= mSystemPresets.size())
                    chosen = 0;
            }
            // This only names the current entry. Neither the encoder nor mWorkingPreset changes
            // until ApplyPreset runs.
            mCurrentPreset = mSystemPresets[chosen];
        } else if (!mUserPresets.empty()) {
            mCurrentPreset = mUserPresets.front();
        } else {
            // With both lists empty, the encoder's settings become the custom preset. The custom,
            // current and working presets are all set from it, and it is stored as the placeholder
            // so that later refreshes find it.
            IPresetRef preset;
            Encoder().CreatePresetFromSettings(preset);
            Need(preset).SetPresetName(zereviz::config::Localize(kCustomPresetName));
            mCustomPreset = Preset(-1, Preset::kKindCustom, preset);
            mCurrentPreset = mCustomPreset;
            mWorkingPreset = preset;
            PresetManager().SavePlaceHolderPreset(preset);
        }
    }
    // Callers that still have changes to make pass false and broadcast themselves, as DeletePreset
    // does, so listeners see the finished state.
    if (broadcast)
        Broadcast(PresetListChanged());
    return 0;
}

Preset Transcoder::FindPreset(uint32_t kind, const UTF16String& name)
{
    switch (kind) {
    case Preset::kKindSystem:
    case Preset::kKindUser:
        // The first entry with the name wins if a list holds duplicates.
        for (const Preset& entry : kind == Preset::kKindSystem ? mSystemPresets : mUserPresets)
            if (entry.GetName() == name)
                return entry;
        break;
    case Preset::kKindCustom:
        if (IPresetRef placeholder = PresetManager().GetPlaceHolderPreset()) {
            // This lookup also writes: the shared custom constant takes the placeholder's preset,
            // and other users of the constant see it. The caller gets a copy of the entry.
            Preset::CustomConstant().mPreset = placeholder;
            return Preset::CustomConstant();
        }
        break;
    default: break;
    }
    return Preset::NoneEntry();
}

// ---- selecting and applying -------------------------------------------------------

int32_t Transcoder::SelectPreset(uint32_t kind, const IPresetRef& preset)
{
    // Cleared on any call, even one that ends up finding no preset.
    mRestoreLastPreset = false;
    Preset selection = Preset::NoneEntry();
    switch (kind) {
    case Preset::kKindSystem:
    case Preset::kKindUser:
        if (preset) {
            const UTF16String name = preset->GetPresetName();
            // The preset passed in serves only for its name. What gets applied is the list's own
            // entry, so a preset that isn't listed selects nothing.
            for (const Preset& entry : kind == Preset::kKindSystem ? mSystemPresets : mUserPresets)
                if (entry.GetName() == name) {
                    selection = entry;
                    break;
                }
        }
        break;
    case Preset::kKindCustom:
        // Both places must be set. ApplyPreset copies mCustomPreset over the shared constant for a
        // custom entry, so setting the constant alone would bring the older preset back.
        mCustomPreset.mPreset = preset;
        Preset::CustomConstant().mPreset = preset;
        selection = Preset::CustomConstant();
        break;
    case Preset::kKindNone: selection = Preset(-1, Preset::kKindNone, preset); break;
    default: break;
    }
    // Force is true, so choosing the current preset again reloads it and replaces the working
    // copy. A name that was not found answers 0 and changes no selection.
    if (selection != Preset::NoneEntry())
        return ApplyPreset(selection, true, true);
    return 0;
}

void Transcoder::SaveWorkingPresetAsPlaceholder(const Preset& entry)
{
    // Stores the entry's own preset, not mWorkingPreset. An entry without one leaves the stored
    // placeholder alone.
    if (entry.mPreset)
        PresetManager().SavePlaceHolderPreset(entry.mPreset);
}

int32_t Transcoder::ApplyPreset(const Preset& requested, bool refreshDependents, bool force)
{
    // The request may be one of the members changed below.
    const Preset entry = requested;
    if (entry == mCurrentPreset && !force)
        return 0;
    // Must come before mCurrentPreset is replaced below, or the custom preset being left would not
    // be stored. Going from one custom entry to another stores nothing here.
    if (mCurrentPreset.IsCustom() && !entry.IsCustom())
        SaveWorkingPresetAsPlaceholder(mCurrentPreset);
    // The encoder gets a clone, so changes to the working preset don't reach the entry in the
    // list.
    mWorkingPreset = Need(entry.mPreset).Clone();
    Need(mWorkingPreset);
    if (entry.IsCustom())
        Preset::CustomConstant() = mCustomPreset;
    TranscodeCore::IEncoder& encoder = Encoder();
    // The encoder's slot reports nothing: a preset it was handed is taken.
    encoder.ApplyPreset(mWorkingPreset);
    const int32_t result = 0;
    mCurrentPreset = entry;
    // Each newly applied preset starts at its first target. The encoder hears of this only through
    // SetSelectedTarget below, when refreshDependents is set.
    mSelectedTarget = 0;
    Callbacks(mCallbacks).OnCreateNewWriter();
    Broadcast(DiskSpaceRequirementChanged());
    TakeEncoderStates();
    // The group lookups read these two members instead of asking the encoder, so they have to be
    // fetched again after the encoder takes a preset.
    mPostProcParams = encoder.GetPostProcParams();
    mFilterParams = encoder.GetFilterParams();
    if (refreshDependents)
        SetSelectedTarget(mSelectedTarget);
    RefreshOutputFileExtension();
    return result;
}

void Transcoder::SwitchToCustomPreset()
{
    // In this dialog mode edits leave the current entry, the custom entry and the base preset as
    // they are.
    if (mDialogMode & kModeNoCustomPreset)
        return;
    TranscodeCore::IEncoder& encoder = Encoder();
    if (!mCurrentPreset.IsCustom()) {
        // Remembered only on the change from a listed preset to custom. Further edits keep it, and
        // SaveCurrentAsNewPreset builds its suggested name from it.
        mBasePreset = mCurrentPreset;
        const UTF16String custom = zereviz::config::Localize(kCustomPresetName);
        mCustomPreset = Preset(-1, Preset::kKindCustom, mWorkingPreset, custom);
        Need(mWorkingPreset).SetPresetName(custom);
        mWorkingPreset->SetPresetComments(custom);
        mCurrentPreset = mCustomPreset;
    }
    // Taken on each call, even when the current preset is custom already, so that the custom
    // preset keeps up with the encoder's settings.
    IPresetRef fresh;
    encoder.CreatePresetFromSettings(fresh);
    // A reference into the preset about to be replaced: the name and both comments must be copied
    // before mCurrentPreset.mPreset is assigned.
    TranscodeCore::IPreset& current = Need(mCurrentPreset.mPreset);
    Need(fresh).SetPresetName(current.GetPresetName());
    fresh->SetPresetComments(current.GetPresetComments());
    fresh->SetPresetUserComments(current.GetPresetUserComments());
    mCurrentPreset.mPreset = fresh;
    mCustomPreset.mPreset = fresh;
    Broadcast(SelectNewPreset(mCustomPreset));
    RefreshOutputFileExtension();
}

void Transcoder::SetPresetUserComments(const UTF16String& comments)
{
    // Switching first puts the comments on the custom preset instead of a listed one, unless the
    // dialog mode rules custom presets out.
    SwitchToCustomPreset();
    Need(mCurrentPreset.mPreset).SetPresetUserComments(comments);
}

bool Transcoder::GetSaveFiltersDefault()
{
    if (!mEncoder)
        return false;
    auto filters = mEncoder->GetFilterParams();
    if (!filters || filters->GetParams().empty() || !filters->GetParams().front())
        return false;
    auto children = filters->GetParams().front()->GetChildParams();
    if (!children || children->GetParams().empty() || !children->GetParams().front())
        return false;
    // The default follows the first child of the first filter group: true when that child is
    // enabled. If any step on the way there is empty, the answer is false.
    return !children->GetParams().front()->IsDisabled();
}

// ---- saving -----------------------------------------------------------------------

int32_t Transcoder::SavePreset(const IPresetRef& preset, std::unique_ptr<SavePresetCallbacks> callbacks,
                               const UTF16String& defaultName)
{
    zereviz::config::CheckInputContract(callbacks != nullptr, "inSaveCallbacks.get() != NULL", kSourceFile, __LINE__);
    // Stays 0 if the encoder refuses its settings or the first name question is cancelled, so 0
    // alone doesn't tell a caller that a preset was written.
    int32_t result = 0;
    if (Encoder().ValidateOutputSettings()) {
        for (;;) {
            bool saveFilters = GetSaveFiltersDefault();
            bool saveOther = false;
            // Every question starts from the default name.
            UTF16String name = defaultName;
            // Cancelling leaves at once, without the list refresh at the end. After a declined
            // overwrite the answer is still the "exists" code of that attempt.
            if (!callbacks->AskPresetName(name, saveFilters, saveOther))
                return result;
            Need(preset).SetContainerFlags(mSaveFilters, mSaveOther);
            // The first attempt never overwrites. Only the "exists" answer leads to the question,
            // and only a yes repeats the write with overwriting allowed; a no goes back to asking
            // for a name.
            result = PresetManager().SaveAsUserPreset(preset, name, preset->GetPresetComments(), false);
            bool declined = false;
            if (static_cast<uint32_t>(result) == kResultUserPresetExists) {
                if (callbacks->ConfirmOverwrite(name))
                    result = PresetManager().SaveAsUserPreset(preset, name, preset->GetPresetComments(), true);
                else
                    declined = true;
            }
            preset->SetContainerFlags(true, true);
            if (!declined)
                break;
        }
        // Only a preset that was written (the writer answers 0 or more)
        // becomes the current user entry; a failed write leaves the current
        // entry, so the user can save again.
        if (result >= 0)
            mCurrentPreset = Preset(-1, Preset::kKindUser, preset);
    }
    RefreshPresetLists(true);
    return result;
}

int32_t Transcoder::SaveCurrentAsNewPreset(std::unique_ptr<SavePresetCallbacks> callbacks)
{
    const UTF16String base = mBasePreset.GetName();
    // With a base preset named "Fast", the localized pattern is filled with "Fast". Without a base
    // name it is filled with the localized kVideoPresetFile text.
    const UTF16String defaultName =
        zereviz::config::Localize(kCopyOf, {base.empty() ? zereviz::config::Localize(kVideoPresetFile) : base});
    IPresetRef preset;
    Encoder().CreatePresetFromSettings(preset);
    Need(preset);
    TranscodeCore::IPreset& current = Need(mCurrentPreset.mPreset);
    // The new preset's settings come from the encoder, but both comments have to be carried over
    // from the current preset.
    preset->SetPresetComments(current.GetPresetComments());
    preset->SetPresetUserComments(current.GetPresetUserComments());
    return SavePreset(preset, std::move(callbacks), defaultName);
}

namespace {

// Refuses a preset or settings file of another format than the current
// one, naming the formats.
void CheckFoundModule(const Zq::IExporterModuleRef& found, const Zq::IExporterModuleRef& current)
{
    // Compares object identity, so a module that was not found never passes. The messages below
    // tell the two failures apart: another format names both, an unknown one only the current.
    if (found && QDR::IsSameObject(found.Get_NoThrow(), current.Get_NoThrow()))
        return;
    const UTF16String currentName = Need(current).GetName();
    if (found)
        throw QVTMessageException(zereviz::config::Localize(kSuggestWriter, {currentName, found->GetName()}).c_str());
    throw QVTMessageException(zereviz::config::Localize(kFormatUnavailable, {currentName}).c_str());
}

TranscodeCore::IEncoderFactoryRef NewEncoderFactory()
{
    auto factory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    Need(factory);
    return factory;
}

} // namespace

int32_t Transcoder::ImportPreset(const UTF16String& path, std::unique_ptr<SavePresetCallbacks> callbacks)
{
    const UTF16String extension = QDR::PathUtils::GetExtensionPart(path);
    IPresetRef preset;
    // A substring test, not an exact match: for the second branch, "vpr" and ".vpr" both qualify.
    // The preset extension is tried first.
    if (extension.find(TranscodeCore::FileBasedPresetHandler::kPresetFileExtensionOnly) != UTF16String::npos) {
        preset = TranscodeCore::FileBasedPresetHandler::ReadPresetFromFile(path);
        if (!preset)
            throw InvalidPresetFile();
        // The factory is asked only when the preset doesn't match the current module. The import
        // still goes on if the module it finds turns out to be the current one.
        if (!IsFormatOf(Need(mExporterModule), *preset))
            CheckFoundModule(
                NewEncoderFactory()->FindExporterModule(preset->GetExporterFileType(), preset->GetExporterClassID()),
                mExporterModule);
    } else if (extension.find(u"vpr") != UTF16String::npos) {
        CheckFoundModule(NewEncoderFactory()->FindExporterModuleForSettingsFile(path), mExporterModule);
        // Cloned before the load, so that the earlier preset can be put back if the encoder
        // doesn't take the file.
        IPresetRef keep = Need(mCurrentPreset.mPreset).Clone();
        TranscodeCore::LegacyParamsRecord record;
        const int32_t answer = Encoder().LoadLegacyParamsFromFile(path, record);
        const uint32_t code = static_cast<uint32_t>(answer);
        // These two codes must be tested before the general check for negative answers: they
        // restore the earlier preset and go back to the caller as they are, while other negative
        // answers throw.
        if (code == kResultLegacyFileNotTaken || code == kResultLegacyFileSkipped) {
            mCurrentPreset.mPreset = keep;
            ApplyPreset(mCurrentPreset, true, true);
            return answer;
        }
        if (answer < 0)
            throw InvalidPresetFile();
        // The audio and video choices are set before the snapshot is taken from the encoder. The
        // name and comments come from the record and are added afterwards.
        SetExportAudio(record.exportAudio);
        SetExportVideo(record.exportVideo);
        Encoder().CreatePresetFromSettings(preset);
        Need(preset).SetPresetName(record.name);
        preset->SetPresetComments(record.comments);
    } else {
        throw InvalidPresetFile();
    }
    if (!Callbacks(mCallbacks).AllowImportPreset(preset))
        return static_cast<int32_t>(kResultPresetRefused);
    // SavePreset validates the encoder's settings, so the encoder must hold the imported preset
    // before the save starts.
    Encoder().ApplyPreset(preset);
    SavePreset(preset, std::move(callbacks), preset->GetPresetName());
    // Needed as well as the refresh inside SavePreset, which a cancelled name question skips. The
    // imported preset is applied below whatever the save answered.
    RefreshPresetLists(true);
    const int32_t result = ApplyPreset(Preset(-1, Preset::kKindUser, preset), true, true);
    if (result != 0)
        ApplyPreset(mCurrentPreset, true, true);
    return result;
}

// ---- deleting ------------------------------------------------------------------------

void Transcoder::DeleteUserPresetAt(uint32_t index)
{
    if (index >= mUserPresets.size())
        throw QVTVRException(kResultIndexOutOfRange);
    const int32_t result = PresetManager().DeleteUserPreset(mUserPresets[index].mPreset);
    // A preset whose file stays must stay listed too.
    if (result < 0)
        throw QVTVRException(static_cast<uint32_t>(result));
    mUserPresets.erase(mUserPresets.begin() + index);
    // The entries behind the deleted one have moved down by one, so the loop starts at its old
    // position. Indices 0, 1, 2, 3 without number 1 become 0, 1, 2.
    for (size_t i = index; i < mUserPresets.size(); ++i)
        --mUserPresets[i].mIndex;
}

int32_t Transcoder::DeletePreset(const Preset& requested)
{
    // The request may refer to mCurrentPreset or to an element of mUserPresets, and both change
    // below.
    const Preset entry = requested;
    if (entry.mKind == Preset::kKindSystem || entry.mKind == Preset::kKindCustom)
        throw CantDeleteSystemPreset();
    // Here the "none" entry is a request to delete all user presets.
    if (entry == Preset::NoneEntry()) {
        try {
            // Runs from the back so that each erase leaves the remaining positions valid. Three
            // presets are visited as 2, 1, 0, and an empty list is not entered.
            for (size_t i = mUserPresets.size(); i-- > 0;)
                DeleteUserPresetAt(static_cast<uint32_t>(i));
        } catch (...) {
            // Some presets may be gone already. Clearing the current entry makes the refresh
            // choose a new default, and listeners get the new lists before the error travels on.
            mCurrentPreset = Preset::NoneEntry();
            RefreshPresetLists(false);
            Broadcast(PresetListChanged());
            throw;
        }
        if (!mSystemPresets.empty())
            mCurrentPreset = mSystemPresets.front();
        else
            mCurrentPreset = Preset(-1, Preset::kKindCustom, PresetManager().GetPlaceHolderPreset());
        RefreshPresetLists(false);
    } else {
        size_t position = mUserPresets.size();
        for (size_t i = 0; i < mUserPresets.size(); ++i)
            if (mUserPresets[i] == entry) {
                position = i;
                break;
            }
        if (position == mUserPresets.size())
            throw PresetDeleteError(entry.GetName());
        // Taken before the deletion, because the callback needs the name afterwards.
        const UTF16String name = entry.mPreset ? entry.mPreset->GetPresetName() : entry.GetName();
        DeleteUserPresetAt(static_cast<uint32_t>(position));
        Callbacks(mCallbacks).OnDeletePreset(static_cast<uint32_t>(position), name);
        // After the erase, the same position holds the next preset. Deleting B from A, B, C
        // selects C; deleting C leaves position 2 past the end, so the first system preset is
        // chosen, or else the placeholder.
        if (position < mUserPresets.size())
            mCurrentPreset = mUserPresets[position];
        else if (!mSystemPresets.empty())
            mCurrentPreset = mSystemPresets.front();
        else if (IPresetRef placeholder = PresetManager().GetPlaceHolderPreset())
            mCurrentPreset = Preset(-1, Preset::kKindCustom, placeholder);
    }
    if (mCurrentPreset != Preset::NoneEntry())
        ApplyPreset(mCurrentPreset, true, true);
    Broadcast(PresetListChanged());
    return 0;
}

// ---- the OK check ------------------------------------------------------------------

uint32_t Transcoder::ValidateForOK(uint32_t /*value: the engine's check takes none*/)
{
    if (!Encoder().ValidateOutputSettings())
        return kResultOutputSettingsRefused;
    if (KLX::GetApplicationType() != 1 && mCurrentPreset.IsCustom()) {
        // A custom preset passes only if the dialog mode allows it. It is then stored as the
        // placeholder, from which later refreshes rebuild the custom entry.
        if (!(mDialogMode & kModeAllowCustomAtOK))
            return kResultCustomNotAllowed;
        SaveWorkingPresetAsPlaceholder(mCurrentPreset);
    }
    // Reached only when the checks above pass; a refusal leaves the exit state unchanged.
    mExitState = 0;
    return 0;
}

// ---- parameter groups ---------------------------------------------------------------

namespace {
TargetRef FirstGroup(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container)
{
    // A missing container and an empty one both give an empty reference, which callers must test
    // before use.
    if (!container || container->GetParams().empty())
        return {};
    return container->GetParams().front();
}
} // namespace

TargetRef Transcoder::GetSelectedTargetParams()
{
    zereviz::config::CheckInputContract(bool(mEncoder), "mEncoder!=NULL", kSourceFile, __LINE__);
    auto params = mEncoder->GetExportParams();
    const auto& groups = Need(params).GetParams();
    // An index past the targets is no group, like an empty one.
    if (mSelectedTarget >= groups.size())
        throw QDR::NullInterfaceException();
    TargetRef group = groups[mSelectedTarget];
    Need(group);
    return group;
}

bool Transcoder::HasPostProcessingGroup(const UTF16String& identifier)
{
    // Only the first group is compared; a match further back in the container doesn't count.
    TargetRef first = FirstGroup(mPostProcParams);
    return first && first->GetIdentifier() == identifier;
}

bool Transcoder::HasFilterGroup(const UTF16String& identifier)
{
    TargetRef first = FirstGroup(mFilterParams);
    return first && first->GetIdentifier() == identifier;
}

TargetRef Transcoder::GetParamGroup(uint32_t number)
{
    zereviz::config::CheckInputContract(bool(mEncoder), "mEncoder!=NULL", kSourceFile, __LINE__);
    // 101 and 102 are reserved for the cached post-processing and filter groups. Any other number
    // is a zero-based index into the selected target's child groups, and one past their end gives
    // an empty reference.
    if (number == 101) {
        Need(mPostProcParams);
        return FirstGroup(mPostProcParams);
    }
    if (number == 102) {
        Need(mFilterParams);
        return FirstGroup(mFilterParams);
    }
    auto children = GetSelectedTargetParams()->GetChildParams();
    const auto& groups = Need(children).GetParams();
    return number < groups.size() ? groups[number] : TargetRef();
}

TargetRef Transcoder::FindParamGroup(const UTF16String& identifier)
{
    zereviz::config::CheckInputContract(bool(mEncoder), "mEncoder!=NULL", kSourceFile, __LINE__);
    // Later matches replace earlier ones: a filter group wins over a post-processing group, a
    // child group of the target over both, and the last matching child over those before it.
    TargetRef result;
    if (TargetRef first = FirstGroup(mPostProcParams); first && first->GetIdentifier() == identifier)
        result = first;
    if (TargetRef first = FirstGroup(mFilterParams); first && first->GetIdentifier() == identifier)
        result = first;
    // Runs even if a match was found above, so a selected target out of range throws in that case
    // too.
    auto children = GetSelectedTargetParams()->GetChildParams();
    for (const auto& group : Need(children).GetParams()) {
        // An empty group ends the search, and groups behind it are not looked at.
        if (!group)
            break;
        if (group->GetIdentifier() == identifier)
            result = group;
    }
    return result;
}

void Transcoder::SetSelectedTarget(uint32_t index)
{
    // The index is stored without a range check. GetSelectedTargetParams does the checking: with
    // two targets, an index of 2 is stored here and throws there.
    mSelectedTarget = index;
    Encoder().SetTargetIndex(static_cast<int32_t>(index));
    // Sent last, so that listeners reading the settings find the member and the encoder on the new
    // target.
    Broadcast(UpdateAllSettings());
}

} // namespace QVT
