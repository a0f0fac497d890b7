// Reading the media layer's values in a marker's property map (chapter,
// web link, cue point, text name) and building the actions that change
// them. The helpers only build actions; running them is the caller's.
#pragma once

#include "BE/Marker.h"

namespace Zq {

extern const BE::Key kSequenceMarkerURL;
extern const BE::Key kSequenceMarkerTarget;
extern const BE::Key kSequenceMarkerChapter;
extern const BE::Key kSequenceDVDMarkerName;
extern const BE::Key kSequenceDVDMarkerType;
// The chapter value of a current chapter marker.
extern const zereviz::UTF16String kChapterMarkerFlag;

bool IsChapterMarker(const BE::IMarkerRef& marker);
BE::IActionRef CreateSetIsChapterMarkerAction(const BE::IMarkerRef& marker, bool on);
bool IsWebLinkMarkerEnabled(const BE::IMarkerRef& marker);
BE::IActionRef CreateEnableWebLinkMarkerAction(const BE::IMarkerRef& marker, bool on);
// Each string is left as it was when the marker has no such value.
void GetWebLinkMarkerData(const BE::IMarkerRef& marker, zereviz::UTF16String& url, zereviz::UTF16String& target);
BE::IActionRef CreateSetWebLinkMarkerDataAction(const BE::IMarkerRef& marker, const zereviz::UTF16String& url,
                                                const zereviz::UTF16String& target);
bool IsGlimmerCueMarkerEnabled(const BE::IMarkerRef& marker);
BE::IActionRef CreateEnableGlimmerCueMarkerAction(const BE::IMarkerRef& marker, bool on);
// The three cue-data helpers throw QDR::NullInterfaceException for a marker
// without cue data support.
BE::IGlimmerCueMarkerDataRef GetGlimmerCueMarkerData(const BE::IMarkerRef& marker);
BE::IActionRef CreateSetGlimmerCueMarkerDataAction(const BE::IMarkerRef& marker, BE::IGlimmerCueMarkerDataRef data);
BE::IActionRef CreateClearGlimmerCueMarkerDataAction(const BE::IMarkerRef& marker);
zereviz::UTF16String GetMarkerTextName(const BE::IMarkerRef& marker);
BE::IActionRef CreateSetMarkerTextNameAction(const BE::IMarkerRef& marker, const zereviz::UTF16String& name);
// Turns an old-style chapter marker (its chapter value is the chapter's
// name) into the current form; empty when there is nothing to convert.
BE::IActionRef CreateConvertToNewChapterMarkerAction(const BE::IMarkerRef& marker);

} // namespace Zq
