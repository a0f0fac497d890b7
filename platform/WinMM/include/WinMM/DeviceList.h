// The stand-in's device list (see the README for the file QVT_WAVE_DEVICES
// names), as the other stand-ins over the same devices read it, and the
// hooks through which tests make a device call hang or fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace WinMM {

enum class Pacing { Nominal, Immediate };

// Calls a hook can catch.
enum class Call { Open, Start, Write, Reset, Close };

struct DeviceEntry {
    bool input = false;
    std::string pcm = "default"; // the PCM's name (inside `config` when that is given)
    std::string config;          // an ALSA configuration text of the entry's own, or empty
    std::u16string name;         // the product name (at most 31 units)
    std::u16string longName;     // the full name; may be empty
    uint16_t channels = 2;
    uint16_t dsChannels = 0; // the count DirectSound reports (0: `channels`)
    bool preferred = false;
    Pacing pacing = Pacing::Nominal;
    // Calls that hang until released, every time they are made, and calls
    // that fail with a chosen code.
    std::vector<Call> hangs;
    std::vector<std::pair<Call, uint32_t>> failures;
};

// The devices of one direction in identifier order, read again from the
// file at every call.
std::vector<DeviceEntry> Devices(bool input);

namespace testing {
// The next call of that kind on the device with that identifier hangs
// until ReleaseHungCalls (once; an entry's own hangs hang every time).
void HangNextCall(bool input, uint32_t deviceId, Call call);
// Lets every call that hangs now return; forgets armed hangs.
void ReleaseHungCalls();
// Calls hanging now.
int HungCallCount();
// Waits until `count` calls hang, at most `milliseconds`; false on time-out.
bool WaitForHungCalls(int count, int milliseconds);
// Devices open now (both directions).
int OpenDeviceCount();
// Waits until no device is open and no open is under way (a released hung
// open included), at most `milliseconds`; false on time-out.
bool WaitUntilAllClosed(int milliseconds);
// Buffers a device has returned done since it was opened (-1: not open).
int64_t ReturnedBufferCount(bool input, uint32_t deviceId);
} // namespace testing

} // namespace WinMM
