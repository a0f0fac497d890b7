/*
 * Moves audio between a host's per-channel buffer halves and the interleaved buffers of Windows
 * wave devices, for recording and for playback. Each device keeps its WAVEHDR blocks in queues and
 * passes them round: an input header goes from free to driver to filled and back, an output header
 * from free to pending to driver and back. Open acquires the device and its headers, Activate
 * starts the flow, Fill copies one block per call, and Deactivate stops the flow and may close the
 * device. Driver callbacks advance the queues from outside the caller's thread and report finished
 * buffers through the shared EngineLink, so list changes are made under locks and the started,
 * failed and handle fields are atomic.
 */
#include "WaveDevices.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "Interleave.h"
#include "WaveEngine.h"
#include "Win32/System.h"

namespace asiooverwave {

namespace {

constexpr int kInputHeaders = 10;
constexpr int kOutputHeaders = 4;
// Used twice: as the number of filled buffers Fill waits for after a start, and as the number of
// received buffers Deactivate gives the device time to deliver before it resets it.
constexpr int kInputPrefill = 3;

void SleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The halves in channel order when every channel has exactly one; else
// false. Widths 2 and 8 have their own kernels; the rest go one channel
// at a time. The engine's own order (half k serves channel k) is checked
// first in one pass, without the scatter's store-then-load round trips.
template <class P>
bool InChannelOrder(const std::vector<Half>& halves, int32_t channels, P* ordered)
{
    // With exactly as many halves as channels, the second pass need only reject null, out-of-range
    // and repeated channels: if none occurs, every slot of ordered must be filled.
    if (halves.size() != size_t(channels))
        return false;
    bool straight = true;
    for (int32_t c = 0; c < channels; ++c) {
        const Half& h = halves[size_t(c)];
        straight = straight && h.channel == c && h.data;
        ordered[c] = static_cast<P>(h.data);
    }
    // For two channels, halves for channels 0 and 1 end here. Halves for 1 and 0 fail the test and
    // go on to the second pass, which sorts their pointers by channel.
    if (straight)
        return true;
    // The first pass stored pointers by position, not by channel. They must be cleared because the
    // next loop takes a non-null slot as the sign of a duplicate.
    for (int32_t c = 0; c < channels; ++c)
        ordered[c] = nullptr;
    for (const Half& h : halves) {
        if (!h.data || h.channel < 0 || h.channel >= channels || ordered[h.channel])
            return false;
        ordered[h.channel] = static_cast<P>(h.data);
    }
    return true;
}

template <class T>
void Interleave(const std::vector<Half>& halves, char* data, int32_t channels, int32_t frames)
{
    T* out = reinterpret_cast<T*>(data);
    const T* ordered[8];
    // The channel test comes first because ordered has eight slots and InChannelOrder writes one
    // per channel. A layout it rejects, or a count without a case below, such as 3 or 5, falls
    // through to the general loop.
    if (channels <= 8 && InChannelOrder(halves, channels, ordered)) {
        switch (channels) {
        case 1: std::memcpy(out, ordered[0], size_t(frames) * sizeof(T)); return;
        case 2: kernels::Interleave<T, 2>(ordered, out, frames); return;
        case 4: kernels::Interleave<T, 4>(ordered, out, frames); return;
        case 6: kernels::Interleave<T, 6>(ordered, out, frames); return;
        case 8: kernels::Interleave<T, 8>(ordered, out, frames); return;
        default: break;
        }
    }
    // The loop below writes just the channels that have a half, so the block is cleared first;
    // otherwise a reused buffer would replay old samples on the others.
    std::memset(data, 0, size_t(frames) * size_t(channels) * sizeof(T));
    for (const Half& h : halves) {
        if (!h.data || h.channel < 0 || h.channel >= channels)
            continue;
        const T* in = static_cast<const T*>(h.data);
        // Starts at the channel's sample in the first frame and steps one frame at a time: with 3
        // channels, a half for channel 1 writes samples 1, 4, 7 and so on. If two halves name the
        // same channel, the later one overwrites the earlier.
        T* o = out + h.channel;
        for (int32_t j = 0; j < frames; ++j, o += channels)
            *o = in[j];
    }
}

template <class T>
void Deinterleave(const std::vector<Half>& halves, const char* data, int32_t channels, int32_t frames)
{
    const T* in = reinterpret_cast<const T*>(data);
    T* ordered[8];
    if (channels <= 8 && InChannelOrder(halves, channels, ordered)) {
        switch (channels) {
        case 1: std::memcpy(ordered[0], in, size_t(frames) * sizeof(T)); return;
        case 2: kernels::Deinterleave<T, 2>(in, ordered, frames); return;
        case 4: kernels::Deinterleave<T, 4>(in, ordered, frames); return;
        case 6: kernels::Deinterleave<T, 6>(in, ordered, frames); return;
        case 8: kernels::Deinterleave<T, 8>(in, ordered, frames); return;
        default: break;
        }
    }
    // Here halves may share a channel: each gets its own copy of that channel's samples. Halves
    // without data or with a channel the block lacks are passed over.
    for (const Half& h : halves) {
        if (!h.data || h.channel < 0 || h.channel >= channels)
            continue;
        T* out = static_cast<T*>(h.data);
        const T* i = in + h.channel;
        for (int32_t j = 0; j < frames; ++j, i += channels)
            out[j] = *i;
    }
}
} // namespace

void EngineLink::NotifyBufferDone(int32_t deviceIndex, bool isInput)
{
    // The lock stays held during the engine call, so Attach waits for a running notification, and
    // once it has detached the engine no later one reaches it. The mutex is not recursive, so the
    // engine must not call Attach on this link from inside the notification.
    std::lock_guard l(mMutex);
    if (mEngine)
        mEngine->NotifyBufferDone(deviceIndex, isInput);
}

void InterleaveHalves(const std::vector<Half>& halves, char* data, int32_t channels, int32_t frames, int32_t bytes)
{
    // Copying depends on the sample width and not on its meaning: 4-byte float samples travel as
    // int32_t, bit for bit, without conversion.
    if (bytes == 2)
        Interleave<int16_t>(halves, data, channels, frames);
    else
        Interleave<int32_t>(halves, data, channels, frames);
}

void DeinterleaveHalves(const std::vector<Half>& halves, const char* data, int32_t channels, int32_t frames,
                        int32_t bytes)
{
    if (bytes == 2)
        Deinterleave<int16_t>(halves, data, channels, frames);
    else
        Deinterleave<int32_t>(halves, data, channels, frames);
}

int32_t BytesPerSample(int32_t sampleType)
{
    switch (sampleType) {
    case 16: return 2;
    case 17: return 3;
    case 18:
    case 19: return 4;
    default: return 2;
    }
}

// For rate 48000, sample type 18 and 2 channels this gives 4 bytes per sample, a block align of 8,
// 384000 bytes per second, 32 bits and channel mask 3.
WAVEFORMATEXTENSIBLE BuildFormat(int32_t rate, int32_t sampleType, int32_t channels)
{
    const int32_t b = BytesPerSample(sampleType);
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = WORD(channels);
    f.Format.nSamplesPerSec = DWORD(rate);
    f.Format.nBlockAlign = WORD(channels * b);
    f.Format.nAvgBytesPerSec = DWORD(rate) * f.Format.nBlockAlign;
    f.Format.wBitsPerSample = WORD(8 * b);
    // The number of bytes that WAVEFORMATEXTENSIBLE adds after its WAVEFORMATEX part, as the
    // extensible tag requires.
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = WORD(8 * b);
    // One low bit per channel, so 6 channels give 0x3F. Counts of 32 and above are handled apart
    // because shifting a 32-bit value by 32 is undefined.
    f.dwChannelMask = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
    f.SubFormat = sampleType == 19 ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    return f;
}

// A reported count outside 1 to 254 is replaced by stereo. SupportsFormat uses the result when its
// caller passes 0 channels.
int32_t WaveDevice::ChannelCount() const { return mCapsChannels >= 1 && mCapsChannels <= 254 ? mCapsChannels : 2; }

// ---- input ----------------------------------------------------------------

InputWaveDevice::~InputWaveDevice()
{
    // Deactivate returns at once on a failed device, so the orderly shutdown is tried just for a
    // working one. ForceClose then releases whatever is still held in either case.
    if (!IsFailed())
        Deactivate(true);
    ForceClose();
}

bool InputWaveDevice::Init(int32_t identifier)
{
    if (IsFailed())
        return false;
    mIdentifier = identifier;
    std::memset(&mCaps, 0, sizeof(mCaps));
    if (waveInGetDevCapsW(UINT(identifier), &mCaps, sizeof(mCaps)) != MMSYSERR_NOERROR)
        return false;
    // The search is bounded by the 32 characters of the field, so a name that fills it without a
    // terminator is still read correctly.
    mName = UTF16String(mCaps.szPname, std::find(mCaps.szPname, mCaps.szPname + 32, u'\0'));
    const UTF16String longName = GetInputDeviceLongName(identifier, mCaps);
    if (!longName.empty())
        mName = longName;
    // Read after the long-name lookup, which receives mCaps by reference and may correct its
    // channel count.
    mCapsChannels = mCaps.wChannels;
    return true;
}

// Passing 0 for channels asks about the device's own count. The query flag makes waveInOpen test
// the format without opening anything, and the direct flag keeps the system from accepting it by
// way of a conversion.
bool InputWaveDevice::SupportsFormat(int32_t rate, int32_t sampleType, int32_t channels)
{
    if (IsFailed())
        return false;
    const WAVEFORMATEXTENSIBLE f = BuildFormat(rate, sampleType, channels ? channels : ChannelCount());
    return waveInOpen(nullptr, UINT(mIdentifier), &f.Format, 0, 0, WAVE_FORMAT_QUERY | WAVE_FORMAT_DIRECT) ==
           MMSYSERR_NOERROR;
}

// The instance value is the object pointer that Open gave to waveInOpen. Open and close messages
// arrive here too and are ignored.
void InputWaveDevice::Callback(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    if (message == WIM_DATA)
        reinterpret_cast<InputWaveDevice*>(instance)->OnData(reinterpret_cast<WAVEHDR*>(param1));
}

// Takes the front of the driver list without comparing it with header, which relies on buffers
// coming back in the order they were added. The header is put in mFilled before the engine is
// notified, so a Fill made in response can find it. During a reset mStarted is already false, so
// returned buffers are moved but not reported.
void InputWaveDevice::OnData(WAVEHDR* header)
{
    if (IsFailed())
        return;
    {
        std::lock_guard l(mDriverLock);
        if (!mInDriver.empty())
            mInDriver.pop_front();
    }
    {
        std::lock_guard l(mFilledLock);
        mFilled.push_back(header);
    }
    if (mStarted.load())
        mLink->NotifyBufferDone(mDeviceIndex, true);
    ++mReceived;
}

bool InputWaveDevice::Open(int32_t rate, int32_t sampleType, int32_t channels, int32_t frames)
{
    if (IsFailed())
        return false;
    // Closes an earlier opening and frees its headers while mBlockBytes still has their size;
    // FreeHeader needs that size to release the pages.
    Deactivate(true);
    mFrames = frames;
    mReceived = 0;
    mFormat = BuildFormat(rate, sampleType, channels);
    HWAVEIN h = nullptr;
    if (waveInOpen(&h, UINT(mIdentifier), &mFormat.Format, DWORD_PTR(&InputWaveDevice::Callback), DWORD_PTR(this),
                   CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        mHandle = nullptr;
        return false;
    }
    mHandle = h;
    // For example, 512 frames of 2-channel, 2-byte samples have a block align of 4 and need 2048
    // bytes.
    mBlockBytes = size_t(frames) * mFormat.Format.nBlockAlign;
    for (int k = 0; k < kInputHeaders; ++k) {
        // A refused allocation is tried once more. After a second refusal the loop ends and the
        // device goes on with the headers made so far.
        void* block = Win32::CommitPages(mBlockBytes);
        if (!block)
            block = Win32::CommitPages(mBlockBytes);
        if (!block)
            break;
        auto* header = new WAVEHDR{};
        header->lpData = static_cast<char*>(block);
        header->dwBufferLength = DWORD(mBlockBytes);
        waveInPrepareHeader(h, header, sizeof(WAVEHDR));
        std::lock_guard l(mFreeLock);
        mFree.push_back(header);
    }
    return true;
}

// Hands free headers over one at a time until none is left or the device stops. The result is
// false just when the driver refuses a buffer; that header returns to the free list for a later
// attempt.
bool InputWaveDevice::MoveFreeHeadersIntoDriver()
{
    while (!IsFailed() && mStarted.load()) {
        WAVEHDR* header = nullptr;
        {
            std::lock_guard l(mFreeLock);
            if (mFree.empty())
                return true;
            header = mFree.front();
            mFree.pop_front();
        }
        std::lock_guard w(mWinmmLock);
        HWAVEIN h = mHandle.load();
        // Checked again under mWinmmLock because the device may have stopped since the loop test.
        // Deactivate clears mStarted under the same lock, so a stop cannot fall between this check
        // and waveInAddBuffer.
        if (!mStarted.load() || !h) {
            std::lock_guard l(mFreeLock);
            mFree.push_front(header);
            return true;
        }
        // A returned header still carries its done flag and recorded length. It is unprepared
        // while its flags are intact, then cleared and prepared as new.
        waveInUnprepareHeader(h, header, sizeof(WAVEHDR));
        header->dwBytesRecorded = 0;
        header->dwUser = 0;
        header->dwFlags = 0;
        header->dwLoops = 0;
        header->lpNext = nullptr;
        header->dwBufferLength = DWORD(mBlockBytes);
        waveInPrepareHeader(h, header, sizeof(WAVEHDR));
        {
            std::lock_guard l(mDriverLock);
            // Listed before it is added, because the callback may run before waveInAddBuffer
            // returns and expects to find the header in the list.
            mInDriver.push_back(header);
        }
        if (waveInAddBuffer(h, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            std::lock_guard l(mDriverLock);
            mInDriver.erase(std::find(mInDriver.begin(), mInDriver.end(), header));
            std::lock_guard f(mFreeLock);
            mFree.push_back(header);
            return false;
        }
    }
    return true;
}

bool InputWaveDevice::Activate()
{
    if (IsFailed() || !mHandle.load())
        return false;
    {
        std::lock_guard l(mDriverLock);
        // Already running, or still waiting for buffers from an earlier stop to come back: nothing
        // is started, yet the call counts as a success.
        if (mStarted.load() || !mInDriver.empty())
            return true;
        // Must precede MoveFreeHeadersIntoDriver, whose loop does nothing while this is false.
        // Queuing the buffers before waveInStart gives the device somewhere to record from the
        // first sample.
        mStarted = true;
        {
            std::lock_guard f(mFilledLock);
            mThreshold = kInputPrefill;
        }
    }
    MoveFreeHeadersIntoDriver();
    if (waveInStart(mHandle.load()) != MMSYSERR_NOERROR) {
        Deactivate(true);
        return false;
    }
    return true;
}

bool InputWaveDevice::Fill(const std::vector<Half>& halves)
{
    if (IsFailed() || !mHandle.load())
        return true;
    // Headers emptied by earlier calls go back to the driver before this block is taken, so the
    // device is resupplied even when there is no recording to deliver yet.
    if (mStarted.load())
        MoveFreeHeadersIntoDriver();
    const int32_t channels = mFormat.Format.nChannels;
    const int32_t b = channels ? mFormat.Format.nBlockAlign / channels : 2;
    WAVEHDR* header = nullptr;
    {
        std::lock_guard l(mFilledLock);
        // After a start the threshold is 3: with one or two filled buffers the host gets silence,
        // and at three the oldest is delivered and the threshold drops to 0. From then on one
        // filled buffer is enough, so the initial reserve absorbs uneven arrival.
        if (!mFilled.empty() && int32_t(mFilled.size()) >= mThreshold) {
            mThreshold = 0;
            header = mFilled.front();
            mFilled.pop_front();
        }
    }
    if (!header) {
        for (const Half& h : halves)
            if (h.data)
                std::memset(h.data, 0, size_t(mFrames) * size_t(b));
        return true;
    }
    DeinterleaveHalves(halves, header->lpData, channels, mFrames, b);
    // The header is freed after the copy is complete; once in mFree it can be given to the driver
    // and recorded over.
    std::lock_guard l(mFreeLock);
    mFree.push_back(header);
    return true;
}

// Stops recording and closes the device if wait is true or no buffer is with the driver. With wait
// false and buffers outstanding, it resets a running device but keeps the handle and headers, so a
// later call has to finish the closing.
bool InputWaveDevice::Deactivate(bool wait)
{
    if (IsFailed())
        return true;
    bool wasStarted, hadHeaders, close;
    {
        // One order for the device's locks: wave calls, driver list,
        // filled list, free list (as the header hand-over takes them).
        std::lock_guard w(mWinmmLock);
        std::lock_guard d(mDriverLock);
        wasStarted = mStarted.load();
        hadHeaders = !mInDriver.empty();
        close = (!hadHeaders || wait) && mHandle.load();
        mStarted = false;
    }
    // Reset returns the queued buffers through the callback, which takes
    // the list locks: it runs with none held.
    if (wasStarted) {
        // Gives the device up to 400 sleeps of a millisecond to deliver its first three buffers
        // since Open. A device that has already delivered them is reset without delay.
        if (hadHeaders)
            for (int k = 0; k < 400 && mReceived.load() < kInputPrefill; ++k)
                SleepOneMillisecond();
        if (HWAVEIN h = mHandle.load())
            waveInReset(h);
    } else if (hadHeaders && wait) {
        if (HWAVEIN h = mHandle.load())
            waveInReset(h);
    }
    // OnData empties this list as the reset hands buffers back. Headers must not be freed while
    // the driver may still write to them, so the closing below waits for that.
    if (hadHeaders && wait)
        for (;;) {
            {
                std::lock_guard d(mDriverLock);
                if (mInDriver.empty() || IsFailed())
                    break;
            }
            SleepOneMillisecond();
        }
    if (!close)
        return true;
    std::deque<WAVEHDR*> headers;
    {
        // Recordings that were never fetched are dropped: their headers join the free ones so that
        // both are released together.
        std::lock_guard f(mFilledLock);
        std::lock_guard l(mFreeLock);
        for (WAVEHDR* h : mFilled)
            mFree.push_back(h);
        mFilled.clear();
        headers.swap(mFree);
    }
    // The exchange gives the handle to one caller, so two closings cannot both use it. Unprepare
    // needs an open device and intact memory, hence the order of unprepare, free and close.
    HWAVEIN h = mHandle.exchange(nullptr);
    for (WAVEHDR* header : headers) {
        if (h && (header->dwFlags & WHDR_PREPARED))
            waveInUnprepareHeader(h, header, sizeof(WAVEHDR));
        FreeHeader(header);
    }
    if (h)
        waveInClose(h);
    return true;
}

void InputWaveDevice::FreeHeader(WAVEHDR* header)
{
    // The block came from CommitPages and the header from new, so each is released in its own way.
    Win32::ReleasePages(header->lpData, mBlockBytes);
    delete header;
}

// A device marked failed still owns its wave device when it dies: every
// buffer is taken back and the device closed, so no callback outlives it.
void InputWaveDevice::ForceClose()
{
    // Set before the reset so that OnData returns without touching the lists. Headers the driver
    // gives back therefore stay in mInDriver and are freed exactly once by the loop below.
    mFailed = true;
    mStarted = false;
    if (HWAVEIN h = mHandle.exchange(nullptr)) {
        waveInReset(h);
        waveInClose(h);
    }
    for (auto* list : {&mFree, &mInDriver, &mFilled}) {
        for (WAVEHDR* header : *list)
            FreeHeader(header);
        list->clear();
    }
}

// ---- output ---------------------------------------------------------------

OutputWaveDevice::~OutputWaveDevice()
{
    if (!IsFailed())
        Deactivate(true);
    ForceClose();
}

bool OutputWaveDevice::Init(int32_t identifier)
{
    if (IsFailed())
        return false;
    mIdentifier = identifier;
    std::memset(&mCaps, 0, sizeof(mCaps));
    if (waveOutGetDevCapsW(UINT(identifier), &mCaps, sizeof(mCaps)) != MMSYSERR_NOERROR)
        return false;
    mName = UTF16String(mCaps.szPname, std::find(mCaps.szPname, mCaps.szPname + 32, u'\0'));
    const UTF16String longName = GetOutputDeviceLongName(identifier, mCaps);
    if (!longName.empty())
        mName = longName;
    // As for input, taken after the long-name lookup so that a corrected channel count is used.
    mCapsChannels = mCaps.wChannels;
    return true;
}

bool OutputWaveDevice::SupportsFormat(int32_t rate, int32_t sampleType, int32_t channels)
{
    if (IsFailed())
        return false;
    const WAVEFORMATEXTENSIBLE f = BuildFormat(rate, sampleType, channels ? channels : ChannelCount());
    return waveOutOpen(nullptr, UINT(mIdentifier), &f.Format, 0, 0, WAVE_FORMAT_QUERY | WAVE_FORMAT_DIRECT) ==
           MMSYSERR_NOERROR;
}

void OutputWaveDevice::Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    if (message == WOM_DONE)
        reinterpret_cast<OutputWaveDevice*>(instance)->OnDone(reinterpret_cast<WAVEHDR*>(param1));
}

// Completions are counted even on a failed device, but its lists are left alone. On a running one,
// the next pending block is written before the engine is notified, so the device does not have to
// wait for the host to produce more.
void OutputWaveDevice::OnDone(WAVEHDR* header)
{
    ++mCompleted;
    if (IsFailed())
        return;
    {
        std::lock_guard l(mListLock);
        if (!mInDriver.empty())
            mInDriver.pop_front();
        mFree.push_back(header);
    }
    if (mStarted.load()) {
        WritePending();
        mLink->NotifyBufferDone(mDeviceIndex, false);
    }
}

// Returns null if the header itself cannot be allocated. If just the sample block fails, the
// header comes back with a null lpData, which Fill checks before copying. The header is prepared
// against the current handle, so Open stores mHandle before calling this.
WAVEHDR* OutputWaveDevice::NewHeader()
{
    auto* header = new (std::nothrow) WAVEHDR{};
    if (!header)
        return nullptr;
    const size_t bytes = size_t(mFrames) * mFormat.Format.nBlockAlign;
    header->lpData = new (std::nothrow) char[bytes > 0 ? bytes : 1];
    header->dwBufferLength = DWORD(bytes);
    if (header->lpData)
        if (HWAVEOUT h = mHandle.load())
            waveOutPrepareHeader(h, header, sizeof(WAVEHDR));
    return header;
}

bool OutputWaveDevice::Open(int32_t rate, int32_t sampleType, int32_t channels, int32_t frames)
{
    if (IsFailed())
        return false;
    Deactivate(true);
    mFrames = frames;
    mFormat = BuildFormat(rate, sampleType, channels);
    HWAVEOUT h = nullptr;
    if (waveOutOpen(&h, UINT(mIdentifier), &mFormat.Format, DWORD_PTR(&OutputWaveDevice::Callback), DWORD_PTR(this),
                    CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        mHandle = nullptr;
        return false;
    }
    mHandle = h;
    // The device is held paused so that blocks written by Activate queue up silently until
    // waveOutRestart sets them playing.
    if (waveOutPause(h) != MMSYSERR_NOERROR) {
        Deactivate(true);
        return false;
    }
    for (int k = 0; k < kOutputHeaders; ++k) {
        WAVEHDR* header = NewHeader();
        if (!header)
            break;
        std::lock_guard l(mListLock);
        mFree.push_back(header);
    }
    return true;
}

WAVEHDR* OutputWaveDevice::TakeFreeHeader()
{
    {
        std::lock_guard l(mListLock);
        if (!mFree.empty()) {
            WAVEHDR* h = mFree.front();
            mFree.pop_front();
            return h;
        }
    }
    // The pool grows when the host fills faster than the device gives back: with all four initial
    // headers in use, a fifth Fill allocates another, which then stays in circulation.
    return NewHeader();
}

// Without an open, working device the samples are dropped and the call still succeeds; false means
// that no usable buffer could be had. Before Activate, filled blocks collect in mPending and
// become the first ones played.
bool OutputWaveDevice::Fill(const std::vector<Half>& halves)
{
    if (IsFailed() || !mHandle.load())
        return true;
    WAVEHDR* header = TakeFreeHeader();
    if (!header)
        return false;
    if (!header->lpData) {
        std::lock_guard l(mListLock);
        mFree.push_back(header);
        return false;
    }
    const int32_t channels = mFormat.Format.nChannels;
    const int32_t b = channels ? mFormat.Format.nBlockAlign / channels : 2;
    InterleaveHalves(halves, header->lpData, channels, mFrames, b);
    {
        std::lock_guard l(mListLock);
        mPending.push_back(header);
    }
    if (mStarted.load())
        WritePending();
    return true;
}

// The write lock is held from taking a header to writing it, so headers
// reach the device in the order they were filled.
bool OutputWaveDevice::WritePending()
{
    bool result = true;
    while (mStarted.load()) {
        std::lock_guard w(mWriteLock);
        WAVEHDR* header = nullptr;
        {
            std::lock_guard l(mListLock);
            if (mPending.empty())
                break;
            header = mPending.front();
            mPending.pop_front();
            // Entered in the driver list before the write, since OnDone may run before
            // waveOutWrite returns and takes the front entry.
            mInDriver.push_back(header);
        }
        HWAVEOUT h = mHandle.load();
        // If the device stopped or refused the write, the header returns to the free list and its
        // samples are lost. The loop carries on with the next pending header, but the result stays
        // false.
        if (!mStarted.load() || !h || waveOutWrite(h, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            std::lock_guard l(mListLock);
            if (auto it = std::find(mInDriver.begin(), mInDriver.end(), header); it != mInDriver.end())
                mInDriver.erase(it);
            mFree.push_back(header);
            result = false;
        }
    }
    return result;
}

bool OutputWaveDevice::Activate()
{
    if (IsFailed() || !mHandle.load())
        return false;
    {
        // Held from the check to the first writes, so a Fill on another thread cannot write in
        // between. WritePending takes the same lock again, which works because it is recursive.
        std::lock_guard w(mWriteLock);
        {
            std::lock_guard l(mListLock);
            if (mStarted.load() || !mInDriver.empty())
                return true;
        }
        mCompleted = 0;
        mStarted = true;
        WritePending();
    }
    if (waveOutRestart(mHandle.load()) != MMSYSERR_NOERROR) {
        Deactivate(true);
        return false;
    }
    return true;
}

// Blocks filled but not yet given back by the device: 2 pending and 1 with the driver make 3.
int32_t OutputWaveDevice::QueuedCount()
{
    if (IsFailed())
        return 0;
    std::lock_guard l(mListLock);
    return int32_t(mPending.size() + mInDriver.size());
}

bool OutputWaveDevice::Deactivate(bool wait)
{
    if (IsFailed())
        return true;
    bool hadHeaders, close;
    {
        std::lock_guard l(mListLock);
        // Blocks not yet written are discarded without being played, even when wait is true;
        // waiting concerns just those already with the driver.
        for (WAVEHDR* h : mPending)
            mFree.push_back(h);
        mPending.clear();
        hadHeaders = !mInDriver.empty();
        close = (!hadHeaders || wait) && mHandle.load();
    }
    if (mStarted.load()) {
        mStarted = false;
        {
            // Taking and releasing the lock lets a write in progress finish. Later writers find
            // mStarted false, so the reset does not run ahead of a block that is still being
            // written and would then be left in the device.
            std::lock_guard w(mWriteLock);
        }
        if (HWAVEOUT h = mHandle.load())
            waveOutReset(h);
    } else if (hadHeaders && wait) {
        if (HWAVEOUT h = mHandle.load())
            waveOutReset(h);
    }
    // The reset returns buffers through OnDone, which moves them to mFree. Closing waits for that
    // so the swap below picks them up and no memory is freed while the device uses it.
    if (hadHeaders && wait)
        for (;;) {
            {
                std::lock_guard l(mListLock);
                if (mInDriver.empty() || IsFailed())
                    break;
            }
            SleepOneMillisecond();
        }
    if (!close)
        return true;
    std::deque<WAVEHDR*> headers;
    {
        std::lock_guard l(mListLock);
        headers.swap(mFree);
    }
    HWAVEOUT h = mHandle.exchange(nullptr);
    for (WAVEHDR* header : headers) {
        if (h && (header->dwFlags & WHDR_PREPARED))
            waveOutUnprepareHeader(h, header, sizeof(WAVEHDR));
        FreeHeader(header);
    }
    if (h)
        waveOutClose(h);
    return true;
}

void OutputWaveDevice::FreeHeader(WAVEHDR* header)
{
    // Output blocks come from new[] in NewHeader, unlike the committed pages of the input side. A
    // null lpData from a failed allocation is allowed here.
    delete[] header->lpData;
    delete header;
}

void OutputWaveDevice::ForceClose()
{
    // From here OnDone just counts completions, so buffers returned by the reset remain in
    // mInDriver and the lists can be freed without a header changing place.
    mFailed = true;
    mStarted = false;
    if (HWAVEOUT h = mHandle.exchange(nullptr)) {
        waveOutReset(h);
        waveOutClose(h);
    }
    for (auto* list : {&mFree, &mPending, &mInDriver}) {
        for (WAVEHDR* header : *list)
            FreeHeader(header);
        list->clear();
    }
}

} // namespace asiooverwave
