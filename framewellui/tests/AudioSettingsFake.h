// The audio driver's settings interface over plain state, recording the
// calls that write something, in order.
#pragma once

#include <string>
#include <vector>

#include "RequesterFixtures.h"
#include "asiooverwave/AsioOverWaveSettings.h"

namespace frwtest {

// Keeps the dialog's settings in plain public fields, so a test can set them up before a run and
// read them afterwards. Device, sample type, buffer and front tab setters append a text entry to
// the shared call list and then change the field that the matching getter reads. Because the state
// outlives a run, a second dialog on the same object opens with what the first one stored. Device
// texts, current device and channels are stubs that store nothing.
class AudioSettingsFake final : public Requester<asiooverwave::IAsioOverWaveSettingsDialogDataExchange> {
public:
    using S = zereviz::UTF16String;
    struct Device {
        S name;
        bool enabled = false;
    };

    void SetCancelled(bool v) override
    {
        Log("SetCancelled", v);
        cancelled = v;
    }
    bool GetCancelled() override { return cancelled; }
    // Changes state without an entry in the call list, as do the hidden-tab, limit and add-device
    // setters, so expected call lists must leave them out.
    void SetSingleDevicePerDirection(bool v) override { single = v; }
    bool GetSingleDevicePerDirection() override { return single; }
    void SetFirstTabHidden(bool v) override { firstTabHidden = v; }
    bool GetFirstTabHidden() override { return firstTabHidden; }
    int32_t AddOutputDevice(const S& name, bool enabled) override { return Add(outputs, name, enabled); }
    void SetOutputDeviceText1(int32_t, const S&) override {}
    void SetOutputDeviceText2(int32_t, const S&) override {}
    // The index is echoed but not kept: after a call with 1 the getter below still answers 0.
    int32_t SetCurrentOutputDevice(int32_t i) override { return i; }
    int32_t GetCurrentOutputDevice() override { return 0; }
    int32_t GetOutputDeviceCount() override { return int32_t(outputs.size()); }
    S GetOutputDeviceName(int32_t i) override { return outputs.at(size_t(i)).name; }
    bool GetOutputDeviceEnabled(int32_t i) override { return outputs.at(size_t(i)).enabled; }
    S GetOutputDeviceText1(int32_t) override { return {}; }
    S GetOutputDeviceText2(int32_t) override { return {}; }
    void SetOutputDeviceEnabled(int32_t i, bool v) override
    {
        // The entry is made before the index is checked, so a bad index is still on record when
        // at() throws std::out_of_range. A negative index converts to a huge size_t and throws
        // too.
        Log("SetOutputDeviceEnabled(" + std::to_string(i) + ")", v);
        outputs.at(size_t(i)).enabled = v;
    }
    int32_t AddInputDevice(const S& name, bool enabled) override { return Add(inputs, name, enabled); }
    void SetInputDeviceText1(int32_t, const S&) override {}
    void SetInputDeviceText2(int32_t, const S&) override {}
    int32_t SetCurrentInputDevice(int32_t i) override { return i; }
    int32_t GetCurrentInputDevice() override { return 0; }
    int32_t GetInputDeviceCount() override { return int32_t(inputs.size()); }
    S GetInputDeviceName(int32_t i) override { return inputs.at(size_t(i)).name; }
    bool GetInputDeviceEnabled(int32_t i) override { return inputs.at(size_t(i)).enabled; }
    S GetInputDeviceText1(int32_t) override { return {}; }
    S GetInputDeviceText2(int32_t) override { return {}; }
    void SetInputDeviceEnabled(int32_t i, bool v) override
    {
        Log("SetInputDeviceEnabled(" + std::to_string(i) + ")", v);
        inputs.at(size_t(i)).enabled = v;
    }
    void SetBufferSizeLimits(int32_t a, int32_t b, int32_t c, int32_t d) override
    {
        // The order is minimum, maximum, default, granularity, the same as in the getter. All four
        // share one type, so a swap would compile unnoticed.
        minimum = a, maximum = b, defaultSize = c, granularity = d;
    }
    void GetBufferSizeLimits(int32_t& a, int32_t& b, int32_t& c, int32_t& d) override
    {
        a = minimum, b = maximum, c = defaultSize, d = granularity;
    }
    void ClampBufferSize(int32_t size) override
    {
        // Records the size as requested, before clamping: with the default limits 9000 is logged
        // as 9000 but stored as 8192, and 100 is stored as 256. Granularity plays no part here, so
        // 1000 stays 1000.
        calls.push_back("ClampBufferSize(" + std::to_string(size) + ")");
        bufferSize = std::min(std::max(size, minimum), maximum);
    }
    int32_t GetBufferSize() override { return bufferSize; }
    int32_t SetSampleType(bool recording, int32_t type) override
    {
        calls.push_back(std::string("SetSampleType(") + (recording ? "in" : "out") + "," + std::to_string(type) + ")");
        (recording ? inputType : outputType) = type;
        return 0;
    }
    int32_t GetSampleType(bool recording) override { return recording ? inputType : outputType; }
    void SetFirstTabFrontmost(bool v) override
    {
        Log("SetFirstTabFrontmost", v);
        firstTabFrontmost = v;
    }
    bool GetFirstTabFrontmost() override { return firstTabFrontmost; }
    QDR::InterfaceRef<IAsioOverWaveSettingsDialogDataExchange> GetRef() override
    {
        return QDR::InterfaceRef<IAsioOverWaveSettingsDialogDataExchange>(this);
    }
    int32_t AddOutputChannel(int32_t, const S&, bool) override { return 0; }
    int32_t GetOutputChannelCount(int32_t) override { return 0; }
    S GetOutputChannelName(int32_t, int32_t) override { return {}; }
    bool GetOutputChannelEnabled(int32_t, int32_t) override { return false; }
    void SetOutputChannelEnabled(int32_t, int32_t, bool) override {}
    int32_t AddInputChannel(int32_t, const S&, bool) override { return 0; }
    int32_t GetInputChannelCount(int32_t) override { return 0; }
    S GetInputChannelName(int32_t, int32_t) override { return {}; }
    bool GetInputChannelEnabled(int32_t, int32_t) override { return false; }
    void SetInputChannelEnabled(int32_t, int32_t, bool) override {}

    // One device per direction starts enabled, at index 0 for outputs and 1 for inputs; tests rely
    // on these positions.
    std::vector<Device> outputs{{u"Speakers", true}, {u"Headphones", false}};
    std::vector<Device> inputs{{u"Microphone", false}, {u"Line In", true}};
    // Starting as cancelled means that false after a run can only come from SetCancelled(false).
    bool cancelled = true, single = false, firstTabHidden = false, firstTabFrontmost = true;
    // The starting size of 1000 is deliberately no multiple of 256 (3 * 256 = 768, 4 * 256 =
    // 1024), which lets a test tell a value shown as stored from a rounded one.
    int32_t minimum = 256, maximum = 8192, defaultSize = 2048, granularity = 256, bufferSize = 1000;
    int32_t inputType = 16, outputType = 16;

private:
    // Tests compare these strings exactly, for example "SetCancelled=1", so a change of format
    // breaks their expectations.
    void Log(const std::string& what, bool v) { calls.push_back(what + "=" + (v ? "1" : "0")); }
    static int32_t Add(std::vector<Device>& list, const S& name, bool enabled)
    {
        list.push_back({name, enabled});
        // The new entry's index: adding to a list of two returns 2.
        return int32_t(list.size()) - 1;
    }
};

} // namespace frwtest
