// The driver's settings object: what the settings dialog edits, and the
// record the host keeps for the driver between runs.
#pragma once

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "asiooverwave/AsioOverWaveSettings.h"

namespace asiooverwave {

// Sends a private message to the host: (selector, value, message, opt).
using HostMessage = std::function<int32_t(int32_t, int32_t, void*, void*)>;

// Selectors of the stored record.
inline constexpr int32_t kSelectorStoreSettings = 0x10003;
// Asked first: the host writes the record's length in bytes to the int32_t that the message points
// to.
inline constexpr int32_t kSelectorGetSettingsSize = 0x10004;
// The message points to a buffer of the length just reported, which the host fills.
inline constexpr int32_t kSelectorGetSettings = 0x10005;
inline constexpr int32_t kSelectorRunDialog = 0x10006;
inline constexpr int32_t kSelectorChannelLongName = 0x10007;

// The first number of each record. It has to go up when the layout changes, since ApplyRecord
// reads the names only from a record of exactly this version.
inline constexpr int32_t kStoredVersion = 4;
// The size of one name slot in bytes, closing zero included. It is part of the stored layout:
// another value would move everything behind the first name.
inline constexpr size_t kStoredNameSize = 256;

// The text in at most size - 1 bytes of UTF-8: a text longer than that
// keeps its first third, the localised ellipsis and its end.
std::string FitText(size_t size, const UTF16String& text);

// Devices are addressed by their position in the order they were added. No method removes one, so
// an index stays good until CopyFrom replaces the lists. An index out of range is harmless:
// setters ignore it and getters return an empty or zero value. The enabled flags are the live
// state, while the name sets change only when a record is applied or saved.
class WdmSettingsData final : public IAsioOverWaveSettingsDialogDataExchange {
public:
    static IAsioOverWaveSettingsDialogDataExchangeRef Create();
    // The object behind a reference made by Create; null for another object.
    static WdmSettingsData* From(IAsioOverWaveSettingsDialogDataExchange* p);

    // The count is atomic, so references may be taken and dropped on different threads; the other
    // fields have no such protection.
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // Travels with CopyFrom but is not written to the stored record.
    void SetCancelled(bool v) override { mCancelled = v; }
    bool GetCancelled() override { return mCancelled; }
    void SetSingleDevicePerDirection(bool single) override;
    bool GetSingleDevicePerDirection() override { return mSingle; }
    // Holds for this object only: it is not in the stored record either.
    void SetFirstTabHidden(bool v) override { mFirstTabHidden = v; }
    bool GetFirstTabHidden() override { return mFirstTabHidden; }

    // The returned index is what the other output calls take. Output and input indices are
    // separate, so the same number can mean a device in each list.
    int32_t AddOutputDevice(const UTF16String& name, bool enabled) override { return Add(mOutputs, name, enabled); }
    void SetOutputDeviceText1(int32_t i, const UTF16String& t) override { SetText(mOutputs, i, t, 1); }
    void SetOutputDeviceText2(int32_t i, const UTF16String& t) override { SetText(mOutputs, i, t, 2); }
    int32_t SetCurrentOutputDevice(int32_t i) override { return SetCurrent(mOutputs, i); }
    int32_t GetCurrentOutputDevice() override { return GetCurrent(mOutputs); }
    int32_t GetOutputDeviceCount() override { return int32_t(mOutputs.size()); }
    UTF16String GetOutputDeviceName(int32_t i) override
    {
        return In(mOutputs, i) ? mOutputs[size_t(i)].name : UTF16String();
    }
    bool GetOutputDeviceEnabled(int32_t i) override { return In(mOutputs, i) && mOutputs[size_t(i)].enabled; }
    UTF16String GetOutputDeviceText1(int32_t i) override
    {
        return In(mOutputs, i) ? mOutputs[size_t(i)].text1 : UTF16String();
    }
    UTF16String GetOutputDeviceText2(int32_t i) override
    {
        return In(mOutputs, i) ? mOutputs[size_t(i)].text2 : UTF16String();
    }
    // Changes the live flag only; the stored name set follows at the next SaveStored.
    void SetOutputDeviceEnabled(int32_t i, bool e) override
    {
        if (In(mOutputs, i))
            mOutputs[size_t(i)].enabled = e;
    }

    int32_t AddInputDevice(const UTF16String& name, bool enabled) override { return Add(mInputs, name, enabled); }
    void SetInputDeviceText1(int32_t i, const UTF16String& t) override { SetText(mInputs, i, t, 1); }
    void SetInputDeviceText2(int32_t i, const UTF16String& t) override { SetText(mInputs, i, t, 2); }
    int32_t SetCurrentInputDevice(int32_t i) override { return SetCurrent(mInputs, i); }
    int32_t GetCurrentInputDevice() override { return GetCurrent(mInputs); }
    int32_t GetInputDeviceCount() override { return int32_t(mInputs.size()); }
    UTF16String GetInputDeviceName(int32_t i) override
    {
        return In(mInputs, i) ? mInputs[size_t(i)].name : UTF16String();
    }
    bool GetInputDeviceEnabled(int32_t i) override { return In(mInputs, i) && mInputs[size_t(i)].enabled; }
    UTF16String GetInputDeviceText1(int32_t i) override
    {
        return In(mInputs, i) ? mInputs[size_t(i)].text1 : UTF16String();
    }
    UTF16String GetInputDeviceText2(int32_t i) override
    {
        return In(mInputs, i) ? mInputs[size_t(i)].text2 : UTF16String();
    }
    void SetInputDeviceEnabled(int32_t i, bool e) override
    {
        if (In(mInputs, i))
            mInputs[size_t(i)].enabled = e;
    }

    void SetBufferSizeLimits(int32_t minimum, int32_t maximum, int32_t def, int32_t granularity) override;
    void GetBufferSizeLimits(int32_t& minimum, int32_t& maximum, int32_t& def, int32_t& granularity) override;
    void ClampBufferSize(int32_t size) override;
    int32_t GetBufferSize() override { return mBufferSize; }
    int32_t SetSampleType(bool forRecording, int32_t type) override;
    // Recording and playback keep separate types, so setting one leaves the other as it was.
    int32_t GetSampleType(bool forRecording) override { return forRecording ? mInputType : mOutputType; }
    void SetFirstTabFrontmost(bool v) override { mFirstTabFrontmost = v; }
    bool GetFirstTabFrontmost() override { return mFirstTabFrontmost; }
    // The count lives in the object itself, so a reference made from the bare pointer shares its
    // lifetime with those already held.
    IAsioOverWaveSettingsDialogDataExchangeRef GetRef() override
    {
        return IAsioOverWaveSettingsDialogDataExchangeRef(this);
    }

    int32_t AddOutputChannel(int32_t d, const UTF16String& n, bool e) override { return AddChannel(mOutputs, d, n, e); }
    // Gives 0 for an unknown device, so a loop over its channels simply does not run.
    int32_t GetOutputChannelCount(int32_t d) override
    {
        return In(mOutputs, d) ? int32_t(mOutputs[size_t(d)].channels.size()) : 0;
    }
    UTF16String GetOutputChannelName(int32_t d, int32_t c) override { return ChannelName(mOutputs, d, c); }
    bool GetOutputChannelEnabled(int32_t d, int32_t c) override { return ChannelEnabled(mOutputs, d, c); }
    void SetOutputChannelEnabled(int32_t d, int32_t c, bool e) override { SetChannelEnabled(mOutputs, d, c, e); }
    int32_t AddInputChannel(int32_t d, const UTF16String& n, bool e) override { return AddChannel(mInputs, d, n, e); }
    int32_t GetInputChannelCount(int32_t d) override
    {
        return In(mInputs, d) ? int32_t(mInputs[size_t(d)].channels.size()) : 0;
    }
    UTF16String GetInputChannelName(int32_t d, int32_t c) override { return ChannelName(mInputs, d, c); }
    bool GetInputChannelEnabled(int32_t d, int32_t c) override { return ChannelEnabled(mInputs, d, c); }
    void SetInputChannelEnabled(int32_t d, int32_t c, bool e) override { SetChannelEnabled(mInputs, d, c, e); }

    // Copies the settings (not the single-device and hidden-tab flags, nor
    // the name sets) and releases the given reference; a null source
    // raises NullInterfaceException.
    void CopyFrom(IAsioOverWaveSettingsDialogDataExchangeRef source);
    // Reads the stored record from the host and applies it.
    void LoadStored(const HostMessage& send);
    // Brings the name sets up to date and hands the record to the host.
    void SaveStored(const HostMessage& send);
    // Applies a stored record; reads never run past its end.
    void ApplyRecord(const uint8_t* bytes, size_t length);
    // Takes names from the sets, not from the enabled flags, so a changed flag shows up only after
    // SaveStored has updated the sets.
    std::vector<uint8_t> BuildRecord() const;

    // May hold names of devices that are not listed at present. The reference stays tied to this
    // object and sees later changes to the set.
    const std::set<std::string>& EnabledOutputNames() const { return mOutputNames; }
    const std::set<std::string>& EnabledInputNames() const { return mInputNames; }

private:
    struct ChannelEntry {
        UTF16String name;
        bool enabled = false;
    };
    // One device of either direction. Any number may be enabled, but SetCurrent marks a single one
    // as current, and a current device need not be enabled.
    struct DeviceEntry {
        UTF16String name, text1, text2;
        bool enabled = false;
        bool current = false;
        std::vector<ChannelEntry> channels;
    };
    using Devices = std::vector<DeviceEntry>;

    // Private, so that Create is the way to get an object and each one lives on the heap, as the
    // deletion in Release requires.
    WdmSettingsData() = default;
    ~WdmSettingsData() override = default;

    // The one range check in front of the device subscripts. It refuses negative indices before
    // the cast to an unsigned type, and any index into an empty list.
    static bool In(const Devices& d, int32_t i) { return i >= 0 && size_t(i) < d.size(); }
    static int32_t Add(Devices& d, const UTF16String& name, bool enabled);
    static void SetText(Devices& d, int32_t i, const UTF16String& t, int which);
    static int32_t SetCurrent(Devices& d, int32_t i);
    static int32_t GetCurrent(const Devices& d);
    static int32_t AddChannel(Devices& d, int32_t device, const UTF16String& name, bool enabled);
    static UTF16String ChannelName(const Devices& d, int32_t device, int32_t channel);
    static bool ChannelEnabled(const Devices& d, int32_t device, int32_t channel);
    static void SetChannelEnabled(Devices& d, int32_t device, int32_t channel, bool enabled);

    // Starts at zero; the reference made in Create brings it to one. An object must not be
    // released before a reference has been taken.
    std::atomic<uint32_t> mCount{0};
    bool mCancelled = false;
    bool mSingle = false;
    bool mFirstTabHidden = false;
    // A device's place in its list is its index, so reordering a list would break indices callers
    // hold.
    Devices mOutputs, mInputs;
    int32_t mMinimum = 0, mMaximum = 0, mDefault = 0, mGranularity = 0;
    // Written by ClampBufferSize and CopyFrom, so it fits the limits in force at that time.
    int32_t mBufferSize = 0;
    // Kept to the two supported types by SetSampleType, with 16-bit integer until something else
    // is chosen.
    int32_t mOutputType = kSampleTypeInt16, mInputType = kSampleTypeInt16;
    // Stored as the last number of the record, after both name lists; only the value 1 reads back
    // as true.
    bool mFirstTabFrontmost = false;
    // Names as stored: UTF-8 up to the zero, ordered by unsigned bytes.
    std::set<std::string> mOutputNames, mInputNames;
};

} // namespace asiooverwave
