// The data-exchange interfaces that requesters outside the system implement
// for the movie-exporter, device-control, playback and DPX dialogs, the DPX
// settings record and the exporter's finish message. Requesters are built
// separately: the operations keep their slot order after the four base
// ones, and the unused slots stay as placeholders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QDR/ImmutableString.h"
#include "QDR/Message.h"
#include "QDR/QDRUnknown.h"
#include "framewellui/FramewellUI.h"
#include "qelcore/String.h"

namespace Frw::UI {

// ---- movie exporter -----------------------------------------------------------

class IExporterQuickTimePrefsDialogDataExchange : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kExporterQuickTimePrefsDataExchangeIID;
    // The exporter's message station, on which the dialog listens.
    virtual QDR::ImmutableString GetStationID() = 0; // 4
};

// Posted by the exporter to its station when the server's codec dialog has
// finished; the dialog then closes. Its ID is the hash of its type name,
// so the exporter and the dialog, built apart, agree on it.
class QuickTimeDialogFinishedMessage : public QDR::MessageImpl<QuickTimeDialogFinishedMessage> {};

// ---- device control -----------------------------------------------------------

class IFWDeviceControlDialogDataExchange : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kFWDeviceControlDataExchangeIID;
    virtual void SetCancelled(bool cancelled) = 0;                        // 4
    virtual void Unused5() = 0;                                           // 5
    virtual void Unused6() = 0;                                           // 6
    virtual void Unused7() = 0;                                           // 7
    virtual int32_t GetVideoStandardCount() = 0;                          // 8
    virtual zereviz::UTF16String GetVideoStandardName(int32_t index) = 0; // 9
    virtual void Unused10() = 0;                                          // 10
    virtual void Unused11() = 0;                                          // 11
    virtual int32_t GetDeviceTypeCount() = 0;                             // 12
    virtual zereviz::UTF16String GetDeviceTypeName(int32_t index) = 0;    // 13
    virtual void Unused14() = 0;                                          // 14
    virtual void Unused15() = 0;                                          // 15
    virtual int32_t GetDeviceBrandCount() = 0;                            // 16
    virtual zereviz::UTF16String GetDeviceBrandName(int32_t index) = 0;   // 17
    virtual void Unused18() = 0;                                          // 18
    // 0 online, 1 offline, 2 detected, anything else not detected.
    virtual int32_t GetDeviceStatus() = 0; // 19
    // 0 drop-frame, 1 non-drop-frame, 2 auto detect.
    virtual void SetTimecodeFormat(int32_t format) = 0;                            // 20
    virtual int32_t GetTimecodeFormat() = 0;                                       // 21
    virtual void Unused22() = 0;                                                   // 22
    virtual void Unused23() = 0;                                                   // 23
    virtual void SetVideoStandard(zereviz::UTF16String name) = 0;                  // 24
    virtual zereviz::UTF16String GetVideoStandard() = 0;                           // 25
    virtual void SetDeviceBrand(zereviz::UTF16String name) = 0;                    // 26
    virtual zereviz::UTF16String GetDeviceBrand() = 0;                             // 27
    virtual void SetDeviceType(zereviz::UTF16String name) = 0;                     // 28
    virtual zereviz::UTF16String GetDeviceType() = 0;                              // 29
    virtual void UpdateVideoStandards() = 0;                                       // 30
    virtual void UpdateDeviceBrands(int32_t standardIndex) = 0;                    // 31
    virtual void UpdateDeviceTypes(int32_t standardIndex, int32_t brandIndex) = 0; // 32
};

// ---- playback -----------------------------------------------------------------

class IPlayerFramewellSettingsDialogDataExchange : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kPlayerFramewellSettingsDataExchangeIID;
    virtual void BeginSettingsDialog(bool begin) = 0; // 4
    // False past the last device.
    virtual bool GetExternalDeviceName(int32_t index, zereviz::UTF16String& name) = 0; // 5
    virtual bool GetExportDeviceName(int32_t index, zereviz::UTF16String& name) = 0;   // 6
    virtual void Unused7() = 0;                                                        // 7
    virtual bool IsExternalAudioDisabled(int32_t externalDevice) = 0;                  // 8
    // 0 is the first entry: no external device.
    virtual int32_t GetExternalDevice() = 0;           // 9
    virtual void SetExternalDevice(int32_t index) = 0; // 10
    virtual int32_t GetExportDevice() = 0;             // 11
    virtual void SetExportDevice(int32_t index) = 0;   // 12
    // 0 none, 1 hardware, 2 software.
    virtual int32_t GetAspectRatioCorrection() = 0;          // 13
    virtual void SetAspectRatioCorrection(int32_t mode) = 0; // 14
    virtual bool GetBackgroundDisable() = 0;                 // 15
    virtual void SetBackgroundDisable(bool disable) = 0;     // 16
    virtual bool GetDesktopVideo() = 0;                      // 17
    virtual void SetDesktopVideo(bool on) = 0;               // 18
    // True: interlaced frame; false: repeated frame.
    virtual bool GetInterlacedFrame() = 0;                // 19
    virtual void SetInterlacedFrame(bool interlaced) = 0; // 20
    // True: audio on the desktop; false: on the external device.
    virtual bool GetDesktopAudio() = 0;             // 21
    virtual void SetDesktopAudio(bool desktop) = 0; // 22
    virtual void AcceptSettings() = 0;              // 23
    virtual void CancelSettings() = 0;              // 24
};

// ---- DPX importer -------------------------------------------------------------

// The importer's settings, exchanged by address: 24 bytes, little-endian,
// no padding.
#pragma pack(push, 1)
struct DPXImportSettings {
    uint32_t recordVersion;    // 0: 1 in every preset
    uint16_t tenBitBlackPoint; // 4
    uint16_t tenBitWhitePoint; // 6
    float convBlackPoint;      // 8: 0.0 to 1.0
    float convWhitePoint;      // 12
    float gamma;               // 16
    uint16_t highlightRolloff; // 20
    uint8_t logConversion;     // 22: 0 or 1
    uint8_t isDPX;             // 23: 1 DPX, 0 the other flavour
};
#pragma pack(pop)
static_assert(sizeof(DPXImportSettings) == 24);
static_assert(offsetof(DPXImportSettings, recordVersion) == 0);
static_assert(offsetof(DPXImportSettings, tenBitBlackPoint) == 4);
static_assert(offsetof(DPXImportSettings, tenBitWhitePoint) == 6);
static_assert(offsetof(DPXImportSettings, convBlackPoint) == 8);
static_assert(offsetof(DPXImportSettings, convWhitePoint) == 12);
static_assert(offsetof(DPXImportSettings, gamma) == 16);
static_assert(offsetof(DPXImportSettings, highlightRolloff) == 20);
static_assert(offsetof(DPXImportSettings, logConversion) == 22);
static_assert(offsetof(DPXImportSettings, isDPX) == 23);

class IImporterDPXPrefsDialogDataExchange : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kImporterDPXPrefsDataExchangeIID;
    virtual void SetSettings(const DPXImportSettings* settings) = 0; // 4: OK only
    virtual void GetSettings(DPXImportSettings* settings) = 0;       // 5: once, at construction
    virtual void Cancel() = 0;                                       // 6: Cancel only
};

} // namespace Frw::UI
