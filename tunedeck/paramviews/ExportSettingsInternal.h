// What the export-settings view's files share: its texts and the error
// texts of its handlers.
#pragma once

#include <exception>

#include "qelcore/Localizer.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI::exportsettings {

inline constexpr const char* kGeneralCaption = "$$$/QVTTuneDeck/GeneralCaption=Tollan Reelmill";
inline constexpr const char* kPresetCaption = "$$$/QVTTuneDeck/PresetGeneralCaption=Preset Error";
inline constexpr const char* kCustomName = "$$$/QVTTuneDeck/CustomPresetName=Custom";
inline constexpr const char* kVideoPresetFile = "$$$/QVTTuneDeck/PresetFilterTypeName=Video Preset File";
inline constexpr const char16_t* kUnknownError = u"Unknown Error";
inline constexpr float kPresetTipWidth = 300.0f;

// The text shown for the exception being handled: a key's text, a finished
// text, the engine's text for a result code, or "Unknown Error". With
// `withWhat` any other library exception shows its `what` text.
inline zereviz::UTF16String CurrentErrorText(QVT::Transcoder* transcoder, bool withMessage, bool withWhat)
{
    try {
        throw;
    } catch (const QVT::QVTMsgIDException& e) {
        return zereviz::config::Localize(e.GetMessageKey());
    } catch (const QVT::QVTMessageException& e) {
        if (withMessage)
            return e.GetMessage();
        if (withWhat)
            return zereviz::utility::UTF8to16(e.what());
        return kUnknownError;
    } catch (const QVT::QVTVRException& e) {
        if (transcoder != nullptr)
            return transcoder->ResultToErrorString(e.code);
        if (withWhat)
            return zereviz::utility::UTF8to16(e.what());
        return kUnknownError;
    } catch (const QVT::QVTException& e) {
        if (withWhat)
            return zereviz::utility::UTF8to16(e.what());
        return kUnknownError;
    } catch (...) {
        return kUnknownError;
    }
}

} // namespace QVTUI::exportsettings
