// Helpers shared by the transcoder's source files.
#pragma once

#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "appground/Preferences.h"
#include "qelcore/FileUtils.h"
#include "tunedeck/Transcoder.h"

namespace QVT::model {

// The condition texts of contract checks name this file.
inline constexpr char kSourceFile[] = "transcodesettings/Transcoder";

inline constexpr char kCustomPresetName[] = "$$$/QVTTuneDeck/CustomPresetName=Custom";
// @0 takes the name being copied; Targets::MakeCopyName feeds the result back in while it is
// already taken.
inline constexpr char kCopyOf[] = "$$$/QVTTuneDeck/PresetCopyOfString=Copy of @0";
inline constexpr char kVideoPresetFile[] = "$$$/QVTTuneDeck/PresetFilterTypeName=Video Preset File";
inline constexpr char kSuggestWriter[] =
    "$$$/QVTTuneDeck/PresetInvalidForWriterSuggestWriter=The selected preset is not a valid @0 preset. Please import "
    "this preset for @1 format.";
inline constexpr char kFormatUnavailable[] =
    "$$$/QVTTuneDeck/PresetInvalidForWriterFormatUnavailable=The selected preset is not a valid @0 preset. No exporter "
    "found for this preset.";

inline foundation::CPreferences& Prefs() { return foundation::CPreferences::GetInstance(); }

// The host's callbacks, or the neutral ones when the host gave none.
inline AbstractTuneDeckCallbacks& Callbacks(const boost::shared_ptr<AbstractTuneDeckCallbacks>& callbacks)
{
    // One neutral object serves every transcoder without host callbacks. The reference returned
    // for real callbacks is borrowed, so it must not outlive the last shared pointer to them.
    static TuneDeckCallbacks sNeutral;
    return callbacks ? *callbacks : sNeutral;
}

// Turns a null reference into a NullInterfaceException at the point of use; some callers discard
// the result and use the call purely as a check. The returned reference is borrowed, so the object
// must be kept alive while it is used.
template <class T>
T& Need(const QDR::InterfaceRef<T>& ref)
{
    if (!ref)
        throw QDR::NullInterfaceException();
    return *ref;
}

inline bool SameFormat(Zq::IExporterModule& a, Zq::IExporterModule& b)
{
    // Class ID and file type together identify a format, so a match on one of them is not enough.
    return a.GetClassID() == b.GetClassID() && a.GetFileType() == b.GetFileType();
}

inline bool IsFormatOf(Zq::IExporterModule& module, TranscodeCore::IPreset& preset)
{
    return module.GetClassID() == preset.GetExporterClassID() && module.GetFileType() == preset.GetExporterFileType();
}

} // namespace QVT::model
