// A temporary tree per test (home folder, system folder, device list and
// raw sample files), a recording host (buffer switches, private messages
// and the stored settings record) and helpers to open the driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AsioOverWave.h"
#include "KLX/KLX.h"
#include "QDR/Directory.h"
#include "WaveEngine.h"
#include "WinMM/DeviceList.h"
#include "sdk/IASIO.h"

namespace aow_test {

namespace fs = std::filesystem;

// What the driver tells its host, and the host's answers.
struct RecordingHost {
    // Guards the records the callbacks write. BufferSwitch reads onSwitch without it, so set that
    // function before switches can arrive.
    std::mutex m;
    std::condition_variable cv;
    std::vector<int32_t> switches;
    std::vector<int32_t> selectors;
    std::vector<uint8_t> stored;
    bool haveStored = false;
    int resets = 0;
    std::vector<std::pair<int32_t, std::string>> longNames;
    // The buffer the host writes its output halves from: called in the switch.
    std::function<void(int32_t)> onSwitch;
    std::function<int32_t(void*, void*)> onDialog;

    // ASIO callbacks carry no user pointer, so the static functions find their host here. They use
    // the pointer unchecked: it must stay set while a driver can still call.
    static RecordingHost*& Current()
    {
        static RecordingHost* h = nullptr;
        return h;
    }
    static void BufferSwitch(int32_t index, ASIOBool)
    {
        RecordingHost* h = Current();
        // Runs before the lock is taken, so it may call SwitchCount. The switch is recorded
        // afterwards: once WaitForSwitches(3) succeeds, three onSwitch calls have returned.
        if (h->onSwitch)
            h->onSwitch(index);
        std::lock_guard l(h->m);
        h->switches.push_back(index);
        h->cv.notify_all();
    }
    static int32_t Message(int32_t selector, int32_t value, void* message, void* opt)
    {
        RecordingHost* h = Current();
        std::unique_lock l(h->m);
        h->selectors.push_back(selector);
        switch (selector) {
        case kAsioResetRequest:
            ++h->resets;
            h->cv.notify_all();
            return 1;
        case 0x10003:
            h->stored.assign(static_cast<uint8_t*>(message), static_cast<uint8_t*>(message) + value);
            h->haveStored = true;
            return 0;
        // Reports the record's length in bytes, or 0 if none is stored. The next case copies that
        // many bytes with no check of its own, so the caller's buffer must hold them.
        case 0x10004: *static_cast<int32_t*>(message) = h->haveStored ? int32_t(h->stored.size()) : 0; return 0;
        case 0x10005: std::copy(h->stored.begin(), h->stored.end(), static_cast<uint8_t*>(message)); return 0;
        case 0x10006: {
            // Copied under the lock, then called without it, so that other callbacks and waiters
            // can go on while the dialog runs. With no dialog set the answer is -1.
            auto dialog = h->onDialog;
            l.unlock();
            return dialog ? dialog(message, opt) : -1;
        }
        // The value is the channel, counted from 0: a stereo device's name ending in "- 2" arrives
        // with 1.
        case 0x10007: h->longNames.emplace_back(value, static_cast<const char*>(opt)); return 0;
        default: return 0;
        }
    }
    // The empty slots are the sample rate notice and the switch with time info, so switches are
    // recorded only through the plain bufferSwitch.
    ASIOCallbacks callbacks{&BufferSwitch, nullptr, &Message, nullptr};

    // The total counts from the host's creation, so to await two more switches pass SwitchCount()
    // + 2. Returns false on timeout.
    bool WaitForSwitches(size_t n, int seconds = 20)
    {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(seconds), [&] { return switches.size() >= n; });
    }
    // Nothing here sets resets back to 0, so after one request later calls return true at once.
    bool WaitForReset(int seconds = 20)
    {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(seconds), [&] { return resets > 0; });
    }
    size_t SwitchCount()
    {
        std::lock_guard l(m);
        return switches.size();
    }
};

// A test writes its device list and any stored record first, then calls OpenDriver and CreateAll;
// TearDown releases a driver left open.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "aow-XXXXXX").string();
        // mkdtemp replaces the X's in place, so root is set only after it succeeds. On failure
        // root stays empty and TearDown's remove_all deletes nothing.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root + "/system");
        setenv("QVT_HOME", (root + "/home").c_str(), 1);
        setenv("QVT_APP_DIR", (root + "/system").c_str(), 1);
        KLX::ResetToDefaults();
        KLX::SetIsHeadless(false);
        // Inputs are shown to every application type but 1 and 3.
        KLX::SetApplicationType(KLX::kApplicationType_Editing);
        RecordingHost::Current() = &host;
        WriteList("");
    }
    void TearDown() override
    {
        // The driver goes before Current() is cleared, because a late callback would follow a null
        // pointer.
        if (driver)
            ReleaseDriver();
        WinMM::testing::ReleaseHungCalls();
        WinMM::testing::WaitUntilAllClosed(20000);
        RecordingHost::Current() = nullptr;
        KLX::ResetToDefaults();
        unsetenv("QVT_WAVE_DEVICES");
        unsetenv("QVT_APP_DIR");
        unsetenv("QVT_HOME");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void WriteList(const std::string& text)
    {
        // The temporary stream truncates the old list and closes at the end of this statement, so
        // the file is complete before a driver reads it.
        std::ofstream(root + "/devices") << text;
        setenv("QVT_WAVE_DEVICES", (root + "/devices").c_str(), 1);
    }
    // A device entry over the null PCM.
    static std::string Null(const std::string& direction, const std::string& name, int channels,
                            const std::string& extra = "")
    {
        // The extra text needs its own leading space and newline, as in " preferred\n", so that
        // entries can be joined with +.
        return direction + "\n name " + name + "\n pcm null\n channels " + std::to_string(channels) + "\n" + extra;
    }
    // An output over the file plug-in, writing root/<file>.
    std::string FileOutput(const std::string& name, const std::string& file, int channels,
                           const std::string& extra = "")
    {
        // ALSA's file plug-in saves the played samples raw and passes them to the null PCM, so no
        // sound hardware is needed.
        return "output\n name " + name + "\n pcm dev\n channels " + std::to_string(channels) +
               "\n config pcm.dev { type file slave.pcm { type null } file \"" + root + "/" + file +
               "\" format raw }\n" + extra;
    }
    std::string FileInput(const std::string& name, const std::string& file, int channels, const std::string& extra = "")
    {
        // Captured samples come from infile; the plug-in's own copy goes to /dev/null.
        return "input\n name " + name + "\n pcm dev\n channels " + std::to_string(channels) +
               "\n config pcm.dev { type file slave.pcm { type null } file \"/dev/null\" infile \"" + root + "/" +
               file + "\" format raw }\n" + extra;
    }
    std::vector<char> ReadFile(const std::string& file)
    {
        // A missing file gives an empty vector, not an error.
        std::ifstream in(root + "/" + file, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }

    // A stored record (as the host keeps it) enabling these devices.
    void StoreEnabled(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                      int32_t bufferSize = 2048, int32_t outType = 16, int32_t inType = 16)
    {
        // Little-endian words and fixed 256-byte names: 16 bytes of header, a count and names per
        // direction, then a flag. Two outputs and no inputs take 16 + 4 + 512 + 4 + 4 = 540 bytes.
        std::vector<uint8_t> r;
        auto put = [&](uint32_t v) {
            for (int k = 0; k < 4; ++k)
                r.push_back(uint8_t(v >> (8 * k)));
        };
        auto names = [&](const std::vector<std::string>& list) {
            put(uint32_t(list.size()));
            for (const std::string& n : list) {
                const size_t at = r.size();
                // The zero fill terminates the name, which must therefore be at most 255 bytes.
                r.resize(at + 256, 0);
                std::copy(n.begin(), n.end(), r.begin() + long(at));
            }
        };
        // Version 4 is needed for the names to count: version 3 restores only size and types, and
        // 5 is ignored.
        put(4);
        put(uint32_t(bufferSize));
        put(uint32_t(outType));
        put(uint32_t(inType));
        names(outputs);
        names(inputs);
        put(0);
        std::lock_guard l(host.m);
        host.stored = r;
        host.haveStored = true;
    }

    void OpenDriver()
    {
        driver = GetDriverInstance(u"QVT WDM Sound", &host.callbacks);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(driver->init(nullptr), ASIOTrue);
    }
    void ReleaseDriver()
    {
        // Gives up one reference, so a test that calls AddRef must balance it itself. The null
        // afterwards makes a second call harmless.
        if (driver)
            driver->Release();
        driver = nullptr;
    }
    // Valid only while a driver is open: Existing() returns null after the last release.
    asiooverwave::WaveEngine& Engine() { return *asiooverwave::WaveEngine::Existing(); }

    // Buffers for every channel of both lists (inputs first).
    std::vector<ASIOBufferInfo> CreateAll(int32_t frames)
    {
        int32_t in = 0, out = 0;
        driver->getChannels(&in, &out);
        std::vector<ASIOBufferInfo> infos;
        // The max keeps a negative count from becoming a huge size_t.
        infos.reserve(size_t(std::max(0, in)) + size_t(std::max(0, out)));
        for (int32_t i = 0; i < in; ++i)
            infos.push_back({ASIOTrue, i, {nullptr, nullptr}});
        for (int32_t o = 0; o < out; ++o)
            infos.push_back({ASIOFalse, o, {nullptr, nullptr}});
        // The driver fills in the buffer pointers. With two inputs, output 0 is at infos[2].
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(driver->createBuffers(infos.data(), int32_t(infos.size()), frames, &host.callbacks), ASE_OK);
        return infos;
    }
    std::string ChannelName(bool input, int32_t channel)
    {
        ASIOChannelInfo info{};
        info.channel = channel;
        info.isInput = input ? ASIOTrue : ASIOFalse;
        EXPECT_EQ(driver->getChannelInfo(&info), ASE_OK);
        return std::string(info.name);
    }

    std::string root;
    RecordingHost host;
    IASIO* driver = nullptr;
};

} // namespace aow_test
