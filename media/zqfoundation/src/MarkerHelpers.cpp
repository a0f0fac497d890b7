/*
 * Reads and changes the chapter, web-link, cue and text-name data of markers. Reads go through the
 * marker's property map, while the Create functions change nothing themselves and return an action
 * for the caller to execute. Property changes are built by SetAction or RemoveAction and bundled
 * with a set-name step, and an empty action means there is nothing to execute. Cue data goes
 * through the marker's own cue interface instead, and a marker without that interface raises an
 * exception.
 */
#include "zq/MarkerHelpers.h"

#include "QDR/ClassFactory.h"

namespace Zq {

const BE::Key kSequenceMarkerURL("Zq.SequenceMarker.URL");
const BE::Key kSequenceMarkerTarget("Zq.SequenceMarker.Target");
const BE::Key kSequenceMarkerChapter("Zq.SequenceMarker.Chapter");
const BE::Key kSequenceDVDMarkerName("Zq.SequenceDVDMarker.Name");
const BE::Key kSequenceDVDMarkerType("Zq.SequenceDVDMarker.Type");
// Stored under kSequenceMarkerChapter to mark a chapter. Any other text under that key is a
// chapter name, which CreateConvertToNewChapterMarkerAction moves to the text name.
const zereviz::UTF16String kChapterMarkerFlag = u"ThisIsAChapterMarkerFlag";

namespace {

using zereviz::UTF16String;

const BE::Key kEnableWebLink("Zq.Marker.EnableWebLink");
const BE::Key kEnableGlimmerCue("Zq.Marker.EnableGlimmerCue");
const BE::Key kTextName("Zq.Marker.TextName");

// Leaves the value as the caller set it when the marker has no property map or the key is not
// found, so callers choose their default beforehand.
template <class T>
bool ReadValue(const BE::IMarkerRef& marker, const BE::Key& key, T& value)
{
    auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(marker);
    if (!map)
        return false;
    map->PrepareForRead();
    BE::SerializeableValue<T> typed(value);
    if (!map->GetValue(key, typed))
        return false;
    value = typed.GetValue();
    return true;
}

// A missing key and a stored false both read as off.
bool ReadFlag(const BE::IMarkerRef& marker, const BE::Key& key)
{
    bool value = false;
    return ReadValue(marker, key, value) && value;
}

template <class T>
BE::IActionRef SetAction(const BE::IMarkerRef& marker, const BE::Key& key, const T& value)
{
    auto actions = QDR::QueryInterfaceRef<BE::IMarkerPropertyActions>(marker);
    if (!actions)
        return {};
    return actions->CreateSetValueAction(key, BE::SerializeableValue<T>(value));
}

BE::IActionRef RemoveAction(const BE::IMarkerRef& marker, const BE::Key& key)
{
    auto actions = QDR::QueryInterfaceRef<BE::IMarkerPropertyActions>(marker);
    if (!actions)
        return {};
    return actions->CreateRemoveValueAction(key);
}

BE::ICompoundActionRef NewCompound()
{
    return QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
}

// The marker's set-name action for its own name, added last so the step
// also announces the marker as changed.
void AddNameAction(BE::ICompoundAction& compound, const BE::IMarkerRef& marker)
{
    if (marker)
        compound.AddAction(marker->CreateSetNameAction(marker->GetName()));
}

// Puts the property action first and the set-name action last. If no compound can be made, the
// bare action is returned, so the property still changes but without the name step.
BE::IActionRef Complete(const BE::IMarkerRef& marker, BE::IActionRef action)
{
    // No property action (no marker, or one without property actions):
    // nothing to wrap, and an empty step would report a change as made.
    if (!action)
        return {};
    BE::ICompoundActionRef compound = NewCompound();
    if (!compound)
        return action;
    compound->AddAction(action);
    AddNameAction(*compound, marker);
    return QDR::QueryInterfaceRef<BE::IAction>(compound);
}

// Throws if the marker has no cue interface, so the cue-data functions can use the result without
// testing it.
QDR::InterfaceRef<BE::IGlimmerCueMarker> CueFace(const BE::IMarkerRef& marker)
{
    auto cue = QDR::QueryInterfaceRef<BE::IGlimmerCueMarker>(marker);
    if (!cue)
        throw QDR::NullInterfaceException();
    return cue;
}

} // namespace

// Only the key's presence counts. The flag, a chapter name or an empty text under it all make the
// marker a chapter.
bool IsChapterMarker(const BE::IMarkerRef& marker)
{
    UTF16String value;
    return ReadValue(marker, kSequenceMarkerChapter, value);
}

// Turning it off has to remove the key, because even an empty value would still count as a
// chapter. Turning it on overwrites a chapter name stored there, which is why the conversion below
// copies that name first.
BE::IActionRef CreateSetIsChapterMarkerAction(const BE::IMarkerRef& marker, bool on)
{
    return Complete(marker, on ? SetAction(marker, kSequenceMarkerChapter, kChapterMarkerFlag)
                               : RemoveAction(marker, kSequenceMarkerChapter));
}

bool IsWebLinkMarkerEnabled(const BE::IMarkerRef& marker) { return ReadFlag(marker, kEnableWebLink); }

BE::IActionRef CreateEnableWebLinkMarkerAction(const BE::IMarkerRef& marker, bool on)
{
    return Complete(marker, on ? SetAction(marker, kEnableWebLink, true) : RemoveAction(marker, kEnableWebLink));
}

// Either string keeps the value passed in when its key is missing, so pass empty strings to tell
// whether anything is stored.
void GetWebLinkMarkerData(const BE::IMarkerRef& marker, UTF16String& url, UTF16String& target)
{
    ReadValue(marker, kSequenceMarkerURL, url);
    ReadValue(marker, kSequenceMarkerTarget, target);
}

// Changes both values in one step and does not enable the link. An empty string is stored as a
// value; the key is not removed.
BE::IActionRef CreateSetWebLinkMarkerDataAction(const BE::IMarkerRef& marker, const UTF16String& url,
                                                const UTF16String& target)
{
    BE::ICompoundActionRef compound = NewCompound();
    if (!compound)
        return {};
    BE::IActionRef setURL = SetAction(marker, kSequenceMarkerURL, url);
    BE::IActionRef setTarget = SetAction(marker, kSequenceMarkerTarget, target);
    // Without this test, a marker that offers no property actions would get a step that only sets
    // its name.
    if (!setURL && !setTarget)
        return {};
    compound->AddAction(setURL);
    compound->AddAction(setTarget);
    AddNameAction(*compound, marker);
    return QDR::QueryInterfaceRef<BE::IAction>(compound);
}

bool IsGlimmerCueMarkerEnabled(const BE::IMarkerRef& marker) { return ReadFlag(marker, kEnableGlimmerCue); }

// Off is stored as false here, while the web-link flag is removed; ReadFlag gives the same answer
// for both.
BE::IActionRef CreateEnableGlimmerCueMarkerAction(const BE::IMarkerRef& marker, bool on)
{
    return Complete(marker, SetAction(marker, kEnableGlimmerCue, on));
}

BE::IGlimmerCueMarkerDataRef GetGlimmerCueMarkerData(const BE::IMarkerRef& marker)
{
    return CueFace(marker)->GetCueData();
}

BE::IActionRef CreateSetGlimmerCueMarkerDataAction(const BE::IMarkerRef& marker, BE::IGlimmerCueMarkerDataRef data)
{
    return CueFace(marker)->CreateSetCueDataAction(std::move(data));
}

BE::IActionRef CreateClearGlimmerCueMarkerDataAction(const BE::IMarkerRef& marker)
{
    return CueFace(marker)->CreateClearCueDataAction();
}

// Empty both when no text name is stored and when the stored one is empty.
UTF16String GetMarkerTextName(const BE::IMarkerRef& marker)
{
    UTF16String name;
    ReadValue(marker, kTextName, name);
    return name;
}

BE::IActionRef CreateSetMarkerTextNameAction(const BE::IMarkerRef& marker, const UTF16String& name)
{
    return Complete(marker, SetAction(marker, kTextName, name));
}

// For a chapter key holding "Intro", the action sets the text name to "Intro" and the chapter key
// to the flag. Once it has been executed, another call finds the flag and returns an empty action,
// as it does for a marker with no chapter key.
BE::IActionRef CreateConvertToNewChapterMarkerAction(const BE::IMarkerRef& marker)
{
    UTF16String chapter;
    if (!ReadValue(marker, kSequenceMarkerChapter, chapter) || chapter == kChapterMarkerFlag)
        return {};
    BE::ICompoundActionRef compound = NewCompound();
    if (!compound)
        throw QDR::NullInterfaceException();
    // The chapter name was read above and is carried by this action, so it is not lost when the
    // next one overwrites the chapter key.
    compound->AddAction(CreateSetMarkerTextNameAction(marker, chapter));
    compound->AddAction(CreateSetIsChapterMarkerAction(marker, true));
    UTF16String url, target;
    GetWebLinkMarkerData(marker, url, target);
    // Either a URL or a target is enough to enable the link. With neither, the enable flag is left
    // as it was, not cleared.
    if (!url.empty() || !target.empty())
        compound->AddAction(CreateEnableWebLinkMarkerAction(marker, true));
    AddNameAction(*compound, marker);
    return QDR::QueryInterfaceRef<BE::IAction>(compound);
}

} // namespace Zq
