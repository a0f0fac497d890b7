// The wave devices over ALSA's null PCM and file plug-ins: the device list,
// capabilities, formats, buffer flow in queue order, reset, close and the
// test hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "WinMM/DeviceList.h"
#include "WinMM/WinMM.h"

namespace {

namespace fs = std::filesystem;

// Collects returned buffers in the order they come back.
struct Returns {
    // Guards the fields below, which the device's callback thread writes. The tests read them
    // without the lock, but only after WaitFor has seen every buffer they queued come back.
    std::mutex m;
    std::condition_variable cv;
    std::vector<WAVEHDR*> headers;
    std::vector<UINT> messages;
    std::thread::id thread;

    // Static because the API takes a plain function address. The Returns object travels as the
    // instance value given to the open call, so it must outlive the device.
    static void Out(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR)
    {
        reinterpret_cast<Returns*>(instance)->Add(msg, reinterpret_cast<WAVEHDR*>(p1));
    }
    static void In(HWAVEIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR)
    {
        reinterpret_cast<Returns*>(instance)->Add(msg, reinterpret_cast<WAVEHDR*>(p1));
    }
    // Keeps every message unfiltered, so headers[i] and messages[i] belong together. An open or
    // close notice arriving here would count as a returned buffer and upset the tests that expect
    // exactly three messages.
    void Add(UINT msg, WAVEHDR* h)
    {
        std::lock_guard l(m);
        headers.push_back(h);
        messages.push_back(msg);
        // Overwritten by each call, so it names the thread of the latest callback only.
        thread = std::this_thread::get_id();
        cv.notify_all();
    }
    // True once at least n buffers are back, including those that came before the wait began.
    // After 20 seconds without them it answers false, so a stuck device fails the test instead of
    // blocking it.
    bool WaitFor(size_t n)
    {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(20), [&] { return headers.size() >= n; });
    }
};

// Derives the dependent fields from rate, channels and bits: 48000 Hz, 2 channels and 16 bits give
// 4 bytes per frame and 192000 bytes per second; 24 bits are packed, giving 6 bytes per frame.
WAVEFORMATEXTENSIBLE Format(uint32_t rate, uint16_t channels, uint16_t bits, bool isFloat)
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = channels;
    f.Format.nSamplesPerSec = rate;
    f.Format.nBlockAlign = uint16_t(channels * bits / 8);
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    f.Format.wBitsPerSample = bits;
    // The bytes that follow the basic WAVEFORMATEX part: 2 for the samples union, 4 for the
    // channel mask and 16 for the subformat GUID.
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = bits;
    // Sets the lowest bit for each channel: 1 gives 0x1, 2 gives 0x3, 3 gives 0x7. The shift holds
    // for fewer than 32 channels.
    f.dwChannelMask = (1u << channels) - 1;
    f.SubFormat = isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    return f;
}

// Gives each test its own temporary directory for the device list and sample files. The list's
// path goes through a process-wide environment variable, so tests in one process must not run in
// parallel.
class WinMMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, hence a writable string; root takes the name
        // only once the directory exists.
        std::string pattern = (fs::temp_directory_path() / "winmm-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        // Runs even when a failed ASSERT has ended the test body early, so calls still held by a
        // hang are let go before the next test.
        WinMM::testing::ReleaseHungCalls();
        unsetenv("QVT_WAVE_DEVICES");
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void WriteList(const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the variable names the file.
        std::ofstream(root + "/devices") << text;
        setenv("QVT_WAVE_DEVICES", (root + "/devices").c_str(), 1);
    }
    // Builds one output entry whose PCM writes raw samples to <name>.raw under root and passes
    // them on to a null slave. Text in extra is appended as further lines of the same entry, so
    // each needs its own leading space and newline.
    std::string FileOutput(const std::string& name, const std::string& extra = "")
    {
        return "output\n name " + name + "\n pcm dev\n config pcm.dev { type file slave.pcm { type null } file \"" +
               root + "/" + name + ".raw\" format raw }\n" + extra;
    }
    // A file that cannot be opened gives an empty vector, so callers check the size before looking
    // at samples.
    std::vector<char> Read(const std::string& name)
    {
        std::ifstream in(root + "/" + name, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    std::string root;
};

// The list file gives the devices per direction in order, with names cut
// to the capability record, channel counts and the mapper's choice.
TEST_F(WinMMTest, ListFileGivesDevicesCapabilitiesAndPreferred)
{
    WriteList("output\n name First\n pcm null\n channels 1\n"
              "input\n name Mic\n pcm null\n"
              "output\n name A name that is far longer than thirty-one units\n pcm null\n channels 8\n preferred\n");
    EXPECT_EQ(waveOutGetNumDevs(), 2u);
    EXPECT_EQ(waveInGetNumDevs(), 1u);
    WAVEOUTCAPS2W caps{};
    ASSERT_EQ(waveOutGetDevCapsW(1, &caps, sizeof(caps)), MMSYSERR_NOERROR);
    // szPname has 32 units including the terminator, so 31 remain; the space after "than" is the
    // thirty-first.
    EXPECT_EQ(std::u16string(caps.szPname), u"A name that is far longer than ");
    EXPECT_EQ(caps.wChannels, 8);
    EXPECT_EQ(waveOutGetDevCapsW(2, &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
    WAVEINCAPS2W in{};
    ASSERT_EQ(waveInGetDevCapsW(0, &in, sizeof(in)), MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(in.szPname), u"Mic");
    // The Mic entry has no channels line, so this checks the default of two.
    EXPECT_EQ(in.wChannels, 2);

    // 99 is no valid index here, so an answer that was never written cannot pass.
    uint32_t preferred = 99, status = 99;
    EXPECT_EQ(waveOutMessage(HWAVEOUT(uintptr_t(WAVE_MAPPER)), DRVM_MAPPER_PREFERRED_GET, DWORD_PTR(&preferred),
                             DWORD_PTR(&status)),
              MMSYSERR_NOERROR);
    EXPECT_EQ(preferred, 1u);
    EXPECT_EQ(waveInMessage(HWAVEIN(uintptr_t(WAVE_MAPPER)), DRVM_MAPPER_PREFERRED_GET, DWORD_PTR(&preferred),
                            DWORD_PTR(&status)),
              MMSYSERR_NOERROR);
    // No input entry is marked preferred, so the first is expected. The variable still held 1 from
    // the output query, so the 0 must have been written by this call.
    EXPECT_EQ(preferred, 0u);
}

// Formats: the query opens nothing; a format the device cannot take or a
// damaged record is refused.
TEST_F(WinMMTest, FormatQueryAndRefusals)
{
    WriteList("output\n name Stereo\n pcm null\n channels 2\n");
    struct Case {
        WAVEFORMATEXTENSIBLE format;
        MMRESULT expected;
    };
    // Two 16-bit channels need a block of 4 bytes; 3 contradicts the other fields.
    WAVEFORMATEXTENSIBLE badAlign = Format(48000, 2, 16, false);
    badAlign.Format.nBlockAlign = 3;
    WAVEFORMATEXTENSIBLE badSub = Format(48000, 2, 16, false);
    badSub.SubFormat.data1 = 7;
    // The device's two channels are an upper limit: mono is accepted and three channels are
    // refused.
    const Case cases[] = {
        {Format(48000, 2, 16, false), MMSYSERR_NOERROR},
        {Format(44100, 1, 32, true), MMSYSERR_NOERROR},
        {Format(48000, 2, 24, false), MMSYSERR_NOERROR},
        {Format(48000, 2, 32, false), MMSYSERR_NOERROR},
        {Format(48000, 3, 16, false), WAVERR_BADFORMAT},
        {badAlign, WAVERR_BADFORMAT},
        {badSub, WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(waveOutOpen(nullptr, 0, &c.format.Format, 0, 0, WAVE_FORMAT_QUERY | WAVE_FORMAT_DIRECT), c.expected)
            << c.format.Format.nChannels << " channels, " << c.format.Format.wBitsPerSample << " bits";
    }
    EXPECT_EQ(WinMM::testing::OpenDeviceCount(), 0);
    // The format is one device 0 accepts, so the refusal can come only from the device number.
    EXPECT_EQ(waveOutOpen(nullptr, 5, &cases[0].format.Format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);
}

// Written buffers reach the file in order and come back done one at a
// time on the device's own thread; close waits until none is queued.
TEST_F(WinMMTest, OutputBuffersFlowInOrderAndReturnDone)
{
    WriteList(FileOutput("out", " pacing immediate\n"));
    Returns r;
    const auto f = Format(48000, 2, 16, false);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, 0, &f.Format, DWORD_PTR(&Returns::Out), DWORD_PTR(&r), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // Pausing before the first write keeps all three buffers queued, so the in-queue flag and the
    // refused close below do not depend on timing.
    ASSERT_EQ(waveOutPause(h), MMSYSERR_NOERROR);
    // The device keeps pointers to the headers and their data until they are returned, so both
    // live outside the loop.
    std::vector<int16_t> data[3];
    WAVEHDR headers[3]{};
    for (int k = 0; k < 3; ++k) {
        data[k] = {int16_t(k * 10 + 1), int16_t(k * 10 + 2), int16_t(k * 10 + 3), int16_t(k * 10 + 4)};
        headers[k].lpData = reinterpret_cast<char*>(data[k].data());
        headers[k].dwBufferLength = 8;
        // The refused write must not queue the header either: only three returns are expected in
        // the end.
        EXPECT_EQ(waveOutWrite(h, &headers[k], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
        ASSERT_EQ(waveOutPrepareHeader(h, &headers[k], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(h, &headers[k], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_TRUE(headers[k].dwFlags & WHDR_INQUEUE);
    }
    // Paused: nothing moves, and closing is refused.
    EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveOutRestart(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(r.WaitFor(3));
    EXPECT_EQ(r.headers, (std::vector<WAVEHDR*>{&headers[0], &headers[1], &headers[2]}));
    EXPECT_EQ(r.messages, (std::vector<UINT>(3, WOM_DONE)));
    EXPECT_NE(r.thread, std::this_thread::get_id());
    for (auto& hd : headers) {
        // WHDR_INQUEUE is in the mask but not in the expected value, so it must be cleared while
        // the prepared flag stays.
        EXPECT_EQ(hd.dwFlags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(waveOutUnprepareHeader(h, &hd, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_INVALHANDLE);
    const auto bytes = Read("out.raw");
    ASSERT_EQ(bytes.size(), 24u);
    const auto* s = reinterpret_cast<const int16_t*>(bytes.data());
    // Three buffers of four samples make 24 bytes; buffer k starts at k * 10 + 1, so any swap or
    // loss shows in the sequence.
    EXPECT_EQ(std::vector<int16_t>(s, s + 12), (std::vector<int16_t>{1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24}));
}

// Reset returns every queued buffer done, also while paused.
TEST_F(WinMMTest, ResetReturnsEveryQueuedBuffer)
{
    WriteList("output\n name Null\n pcm null\n");
    Returns r;
    const auto f = Format(48000, 2, 16, false);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, 0, &f.Format, DWORD_PTR(&Returns::Out), DWORD_PTR(&r), CALLBACK_FUNCTION), 0u);
    ASSERT_EQ(waveOutPause(h), 0u);
    // All four headers share the first 256 bytes; the samples do not matter, as only the headers'
    // return is checked.
    std::vector<char> block(4 * 256);
    WAVEHDR headers[4]{};
    for (auto& hd : headers) {
        hd.lpData = block.data();
        hd.dwBufferLength = 256;
        ASSERT_EQ(waveOutPrepareHeader(h, &hd, sizeof(WAVEHDR)), 0u);
        ASSERT_EQ(waveOutWrite(h, &hd, sizeof(WAVEHDR)), 0u);
    }
    // The device is never restarted, so the buffers can come back only through this call.
    ASSERT_EQ(waveOutReset(h), 0u);
    ASSERT_TRUE(r.WaitFor(4));
    EXPECT_EQ(r.headers.front(), &headers[0]);
    EXPECT_EQ(r.headers.back(), &headers[3]);
    EXPECT_EQ(waveOutClose(h), 0u);
}

// Input records the file's samples into the buffers in queue order, once
// started; reset ends recording and returns the rest.
TEST_F(WinMMTest, InputRecordsFromFileInOrder)
{
    // Samples 1 to 64 fill 128 bytes while the three buffers take 96, so the recording checked
    // here does not run into the end of the file.
    std::vector<int16_t> samples(64);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i + 1);
    std::ofstream(root + "/in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    WriteList(
        "input\n name Mic\n pcm dev\n pacing immediate\n config pcm.dev { type file slave.pcm { type null } file \"/dev/null\" infile \"" +
        root + "/in.raw\" format raw }\n");
    Returns r;
    const auto f = Format(48000, 2, 16, false);
    HWAVEIN h = nullptr;
    ASSERT_EQ(waveInOpen(&h, 0, &f.Format, DWORD_PTR(&Returns::In), DWORD_PTR(&r), CALLBACK_FUNCTION), 0u);
    std::vector<int16_t> data[3];
    WAVEHDR headers[3]{};
    for (int k = 0; k < 3; ++k) {
        // The file holds no -1, so a sample that was not recorded stands out.
        data[k].assign(16, -1);
        headers[k].lpData = reinterpret_cast<char*>(data[k].data());
        headers[k].dwBufferLength = 32;
        ASSERT_EQ(waveInPrepareHeader(h, &headers[k], sizeof(WAVEHDR)), 0u);
        // Queued before the start, so the file's first sample has a buffer waiting for it.
        ASSERT_EQ(waveInAddBuffer(h, &headers[k], sizeof(WAVEHDR)), 0u);
    }
    ASSERT_EQ(waveInStart(h), 0u);
    ASSERT_TRUE(r.WaitFor(3));
    EXPECT_EQ(r.messages, (std::vector<UINT>(3, WIM_DATA)));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(headers[k].dwBytesRecorded, 32u);
        // Each buffer holds 16 samples: buffer 2 must start at 33 and end at 48.
        EXPECT_EQ(data[k][0], int16_t(k * 16 + 1));
        EXPECT_EQ(data[k][15], int16_t(k * 16 + 16));
    }
    ASSERT_EQ(waveInReset(h), 0u);
    ASSERT_EQ(waveInClose(h), 0u);
}

// Hooks: an entry's failure code comes back; an armed hang holds the call
// until released; then it completes normally.
TEST_F(WinMMTest, HooksFailAndHangCalls)
{
    WriteList("output\n name Broken\n pcm null\n fail open 4\noutput\n name Slow\n pcm null\n");
    const auto f = Format(48000, 2, 16, false);
    HWAVEOUT h = nullptr;
    EXPECT_EQ(waveOutOpen(&h, 0, &f.Format, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    // Armed before the thread starts, so its open cannot slip through first.
    WinMM::testing::HangNextCall(false, 1, WinMM::Call::Open);
    std::atomic<MMRESULT> result{99};
    // The held call blocks its caller, so it needs a thread of its own while the test thread
    // checks and releases it.
    std::thread opener([&] { result = waveOutOpen(&h, 1, &f.Format, 0, 0, CALLBACK_NULL); });
    ASSERT_TRUE(WinMM::testing::WaitForHungCalls(1, 20000));
    // Still the start value: the open has been entered but has not returned.
    EXPECT_EQ(result.load(), 99u);
    WinMM::testing::ReleaseHungCalls();
    // The opener also writes h, so the join must come before the handle is used.
    opener.join();
    EXPECT_EQ(result.load(), MMSYSERR_NOERROR);
    EXPECT_EQ(WinMM::testing::HungCallCount(), 0);
    EXPECT_EQ(waveOutClose(h), 0u);
    EXPECT_TRUE(WinMM::testing::WaitUntilAllClosed(1000));
}

// The existence check answers for files only.
TEST_F(WinMMTest, ExistenceCheck)
{
    std::ofstream(root + "/there") << "x";
    std::string there = root + "/there", missing = root + "/missing";
    // With MMIO_EXIST the result is only a yes or no, not an open file, so nothing is closed
    // afterwards.
    EXPECT_NE(mmioOpenA(there.data(), nullptr, MMIO_EXIST), nullptr);
    EXPECT_EQ(mmioOpenA(missing.data(), nullptr, MMIO_EXIST), nullptr);
    // root is a directory: it exists, yet the answer must be null.
    EXPECT_EQ(mmioOpenA(root.data(), nullptr, MMIO_EXIST), nullptr);
}

} // namespace
