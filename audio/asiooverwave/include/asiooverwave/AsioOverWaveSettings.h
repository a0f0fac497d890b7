// The audio driver's settings as its settings dialog reads and writes
// them: output and input wave devices with their enabled and current
// marks, the buffer size with its limits, the sample type per direction
// and the dialog's view flags. The operations follow the four base
// operations in this order, because the dialog is built separately.
#pragma once

#include <cstdint>

#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace asiooverwave {

using zereviz::UTF16String;

// Sample types of the settings: 16-bit integer and 32-bit float, little-endian.
inline constexpr int32_t kSampleTypeInt16 = 16;
inline constexpr int32_t kSampleTypeFloat32 = 19;

// The answer of QueryInterface for an identifier the object lacks.
inline constexpr QDR::Result kSettingsNoInterface = int32_t(0xA00A0001);

class IAsioOverWaveSettingsDialogDataExchange : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x9E43C287, 0x6C6F, 0x477F, {0x80, 0x48, 0xA6, 0x3B, 0x65, 0x33, 0x69, 0xBC}};

    virtual void SetCancelled(bool cancelled) = 0;
    virtual bool GetCancelled() = 0;
    virtual void SetSingleDevicePerDirection(bool single) = 0;
    virtual bool GetSingleDevicePerDirection() = 0;
    virtual void SetFirstTabHidden(bool hidden) = 0;
    virtual bool GetFirstTabHidden() = 0;

    virtual int32_t AddOutputDevice(const UTF16String& name, bool enabled) = 0;
    virtual void SetOutputDeviceText1(int32_t index, const UTF16String& text) = 0;
    virtual void SetOutputDeviceText2(int32_t index, const UTF16String& text) = 0;
    virtual int32_t SetCurrentOutputDevice(int32_t index) = 0;
    virtual int32_t GetCurrentOutputDevice() = 0;
    virtual int32_t GetOutputDeviceCount() = 0;
    virtual UTF16String GetOutputDeviceName(int32_t index) = 0;
    virtual bool GetOutputDeviceEnabled(int32_t index) = 0;
    virtual UTF16String GetOutputDeviceText1(int32_t index) = 0;
    virtual UTF16String GetOutputDeviceText2(int32_t index) = 0;
    virtual void SetOutputDeviceEnabled(int32_t index, bool enabled) = 0;

    virtual int32_t AddInputDevice(const UTF16String& name, bool enabled) = 0;
    virtual void SetInputDeviceText1(int32_t index, const UTF16String& text) = 0;
    virtual void SetInputDeviceText2(int32_t index, const UTF16String& text) = 0;
    virtual int32_t SetCurrentInputDevice(int32_t index) = 0;
    virtual int32_t GetCurrentInputDevice() = 0;
    virtual int32_t GetInputDeviceCount() = 0;
    virtual UTF16String GetInputDeviceName(int32_t index) = 0;
    virtual bool GetInputDeviceEnabled(int32_t index) = 0;
    virtual UTF16String GetInputDeviceText1(int32_t index) = 0;
    virtual UTF16String GetInputDeviceText2(int32_t index) = 0;
    virtual void SetInputDeviceEnabled(int32_t index, bool enabled) = 0;

    virtual void SetBufferSizeLimits(int32_t minimum, int32_t maximum, int32_t defaultSize, int32_t granularity) = 0;
    virtual void GetBufferSizeLimits(int32_t& minimum, int32_t& maximum, int32_t& defaultSize,
                                     int32_t& granularity) = 0;
    virtual void ClampBufferSize(int32_t size) = 0;
    virtual int32_t GetBufferSize() = 0;
    virtual int32_t SetSampleType(bool forRecording, int32_t type) = 0;
    virtual int32_t GetSampleType(bool forRecording) = 0;
    virtual void SetFirstTabFrontmost(bool frontmost) = 0;
    virtual bool GetFirstTabFrontmost() = 0;
    virtual QDR::InterfaceRef<IAsioOverWaveSettingsDialogDataExchange> GetRef() = 0;

    virtual int32_t AddOutputChannel(int32_t device, const UTF16String& name, bool enabled) = 0;
    virtual int32_t GetOutputChannelCount(int32_t device) = 0;
    virtual UTF16String GetOutputChannelName(int32_t device, int32_t channel) = 0;
    virtual bool GetOutputChannelEnabled(int32_t device, int32_t channel) = 0;
    virtual void SetOutputChannelEnabled(int32_t device, int32_t channel, bool enabled) = 0;
    virtual int32_t AddInputChannel(int32_t device, const UTF16String& name, bool enabled) = 0;
    virtual int32_t GetInputChannelCount(int32_t device) = 0;
    virtual UTF16String GetInputChannelName(int32_t device, int32_t channel) = 0;
    virtual bool GetInputChannelEnabled(int32_t device, int32_t channel) = 0;
    virtual void SetInputChannelEnabled(int32_t device, int32_t channel, bool enabled) = 0;
};

using IAsioOverWaveSettingsDialogDataExchangeRef = QDR::InterfaceRef<IAsioOverWaveSettingsDialogDataExchange>;

// The identifier under which the driver asks the host for its dialog.
inline constexpr const char* kSettingsDialogIdentifier = "tollanware.com.Framewell.AsioOverWave.SettingsDialog";

} // namespace asiooverwave
