/*
 * Builds, reconfigures and tears down the one engine of the process, up to the point where
 * streaming takes over. Settings and devices give a channel list per direction; the host picks
 * channel numbers from those lists, and CreateBuffers turns its picks into sorted entries and
 * per-device runs, which starting, stopping and filling walk later. The order is therefore
 * Initialize, CreateBuffers, Start. Entries refer to devices by index, so lookups must cope with a
 * device that is gone. Teardown ends the threads before it frees what they use.
 */
#include "WaveEngine.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "QDR/Exceptions.h"
#include "QDR/StringUtils.h"
#include "Win32/System.h"
#include "qelcore/Localizer.h"

namespace asiooverwave {

namespace {

// The sample rate outlives the engine: a host that reopens the driver
// finds the rate it set.
std::atomic<int32_t> sSampleRate{48000};
// Guards the pointer below, not the engine it points to.
std::mutex sInstanceMutex;
WaveEngine* sInstance = nullptr;

constexpr const char* kNullDevice = "$$$/Framewell/AudioDrivers/AsioOverWave/NullDevice=Null Device";
constexpr const char* kOutputTemplate = "$$$/Framewell/AudioDrivers/AsioOverWave/OutputNameTemplate=%1 - %2";
constexpr const char* kInputTemplate = "$$$/Framewell/AudioDrivers/AsioOverWave/InputNameTemplate=%1 - %2";

UTF16String Number(int32_t n) { return zereviz::utility::UTF8to16(std::to_string(n)); }

} // namespace

// ---- double buffers -------------------------------------------------------

bool DoubleBuffer::Allocate(int32_t frames, int32_t bytesPerSample)
{
    // Pointers from earlier Half calls die here, even when the new allocation then fails.
    Free();
    if (frames <= 0)
        return false;
    const size_t half = size_t(frames) * size_t(bytesPerSample);
    // Rounds the half up to a multiple of 16. For 441 frames of 2 bytes the half is 882 bytes and
    // the stride 896, so 1792 bytes are committed and the second half starts at offset 896, not
    // 882.
    const size_t stride = (half + 15) / 16 * 16;
    const size_t total = 2 * stride;
    void* memory = Win32::CommitPages(total);
    if (!memory)
        memory = Win32::CommitPages(total);
    if (!memory)
        return false;
    std::memset(memory, 0, total);
    mHalf = half;
    mTotal = total;
    mMemory = memory;
    return true;
}

void DoubleBuffer::Free()
{
    // The null check lets Free run repeatedly, as it does when Allocate, ReleaseBuffers and the
    // destructor follow one another. The size is cleared only afterwards because the release needs
    // it.
    if (mMemory)
        Win32::ReleasePages(mMemory, mTotal);
    mMemory = nullptr;
    mHalf = mTotal = 0;
}

void* DoubleBuffer::Half(int32_t k) const
{
    if (!mMemory || (k != 0 && k != 1))
        return nullptr;
    return static_cast<char*>(mMemory) + size_t(k) * (mTotal / 2);
}

// ---- life -----------------------------------------------------------------

WaveEngine* WaveEngine::Instance()
{
    std::lock_guard l(sInstanceMutex);
    if (!sInstance)
        sInstance = new WaveEngine;
    return sInstance;
}

WaveEngine* WaveEngine::Existing()
{
    std::lock_guard l(sInstanceMutex);
    return sInstance;
}

int32_t WaveEngine::SampleRate() { return sSampleRate.load(); }

WaveEngine::WaveEngine() : mLink(std::make_shared<EngineLink>()), mQueue(std::make_shared<WorkQueue>())
{
    mLink->Attach(this);
}

WaveEngine::~WaveEngine() = default;

void WaveEngine::Initialize()
{
    // The constructor leaves mSettings empty and Settings() throws while it is, so the enumeration
    // has to come first.
    EnumerateDevices();
    mBufferFrames = Settings().GetBufferSize();
    // The thread can start before the channel lists exist: mRunning is still false, so it sleeps
    // until Start wakes it.
    mStreamThread = std::thread([this] { StreamLoop(); });
    BuildChannelLists();
}

void WaveEngine::DestroyInstance()
{
    WaveEngine* e = nullptr;
    {
        std::lock_guard l(sInstanceMutex);
        e = sInstance;
    }
    if (!e)
        return;
    // Stop comes first because it posts deactivation items, which still need the worker and the
    // device lists.
    e->Stop();
    if (e->mStreamThread.joinable()) {
        // The flag is set before the wake-up, so the thread finds it when it returns from its wait
        // and leaves the loop.
        e->mStreamStop = true;
        e->mWake.Set();
        e->mStreamThread.join();
    }
    if (e->mHaveWorker) {
        e->mQueue->stop = true;
        e->mQueue->workQueued.Set();
        e->mQueue->workerEnded.Wait(-1);
        if (e->mWorker.joinable())
            e->mWorker.join();
        e->mHaveWorker = false;
    }
    e->ReleaseDevices();
    e->FreeDoubleBuffers();
    e->mEntries.clear();
    e->mRuns.clear();
    e->mFillHalves.clear();
    {
        std::lock_guard l(e->mQueue->lock);
        e->mQueue->list.clear();
    }
    e->mSettings.Reset();
    // Devices a hung call still holds report to nobody from now on.
    e->mLink->Attach(nullptr);
    {
        std::lock_guard l(sInstanceMutex);
        sInstance = nullptr;
    }
    delete e;
}

void WaveEngine::ReleaseDevices()
{
    if (mRunning.load())
        Stop();
    // This drops only the engine's share of each device. A work item holding a device pointer,
    // such as one stuck in a hung call, keeps that device alive.
    mOutputDevices.clear();
    mInputDevices.clear();
}

void WaveEngine::FreeDoubleBuffers() { mDoubleBuffers.clear(); }

WdmSettingsData& WaveEngine::Settings()
{
    // A missing settings object ends in an exception rather than a null result, so callers use the
    // reference unchecked but must expect the throw.
    WdmSettingsData* s = mSettings ? WdmSettingsData::From(mSettings.Get_NoThrow()) : nullptr;
    if (!s)
        throw QDR::NullInterfaceException();
    return *s;
}

int32_t WaveEngine::SendMessage(int32_t selector, int32_t value, void* message, void* opt)
{
    const ASIOCallbacks* c = mCallbacks.load();
    if (!c || !c->asioMessage)
        return -1;
    return c->asioMessage(selector, value, message, opt);
}

HostMessage WaveEngine::Messenger()
{
    // The function captures the bare engine pointer, so it must not be called after
    // DestroyInstance has deleted the engine.
    return [this](int32_t selector, int32_t value, void* message, void* opt) {
        return SendMessage(selector, value, message, opt);
    };
}

std::shared_ptr<OutputWaveDevice> WaveEngine::OutputDevice(int32_t index) const
{
    // An index outside the list gives null, including the -1 that placeholder channels and an
    // unset master carry.
    return index >= 0 && size_t(index) < mOutputDevices.size() ? mOutputDevices[size_t(index)] : nullptr;
}

std::shared_ptr<InputWaveDevice> WaveEngine::InputDevice(int32_t index) const
{
    return index >= 0 && size_t(index) < mInputDevices.size() ? mInputDevices[size_t(index)] : nullptr;
}

bool WaveEngine::DeviceExists(const ChannelRef& ref) const
{
    if (ref.isNull)
        return false;
    return ref.isInput ? InputDevice(ref.deviceIndex) != nullptr : OutputDevice(ref.deviceIndex) != nullptr;
}

int32_t WaveEngine::SampleType(bool isInput)
{
    // Any setting other than 32-bit float counts as 16-bit integer. Buffer sizes, device opening
    // and the type reported to the host all go through here, which keeps them in agreement.
    return Settings().GetSampleType(isInput) == kSampleTypeFloat32 ? kSampleTypeFloat32 : kSampleTypeInt16;
}

// ---- channels and buffers -------------------------------------------------

void WaveEngine::BuildChannelLists()
{
    WdmSettingsData& s = Settings();
    // This destroys the buffer objects themselves, so buffer pointers the host got earlier are no
    // longer valid.
    FreeDoubleBuffers();

    // Channels of the current device go to the front, the others follow in device order. With two
    // enabled stereo devices and device 1 current, the list is device 1 channels 0 and 1, then
    // device 0 channels 0 and 1, so host channel 0 belongs to device 1.
    auto build = [&](bool input, std::vector<ChannelRef>& list) {
        list.clear();
        const int32_t count = input ? s.GetInputDeviceCount() : s.GetOutputDeviceCount();
        const int32_t current = input ? s.GetCurrentInputDevice() : s.GetCurrentOutputDevice();
        std::vector<ChannelRef> front;
        for (int32_t i = 0; i < count; ++i) {
            if (!(input ? s.GetInputDeviceEnabled(i) : s.GetOutputDeviceEnabled(i)))
                continue;
            std::shared_ptr<WaveDevice> d =
                input ? std::shared_ptr<WaveDevice>(InputDevice(i)) : std::shared_ptr<WaveDevice>(OutputDevice(i));
            // A settings entry always has its device (both come from one
            // enumeration); guard anyway rather than index past the list.
            const int32_t n = d ? d->ChannelCount() : 0;
            for (int32_t c = 0; c < n; ++c)
                (i == current ? front : list).push_back({0, uint8_t(input ? 1 : 0), i, c});
        }
        list.insert(list.begin(), front.begin(), front.end());
    };

    build(true, mInputChannels);
    for (size_t k = 0; k < mInputChannels.size(); ++k)
        mDoubleBuffers.push_back(std::make_unique<DoubleBuffer>());
    build(false, mOutputChannels);
    mTimerMode = false;
    // With no output channel the host still gets eight placeholder outputs. They carry device
    // index -1 and never enter a run, so no device is opened for them.
    if (mOutputChannels.empty())
        for (int32_t k = 0; k < 8; ++k)
            mOutputChannels.push_back({1, 0, -1, k});
    for (size_t k = 0; k < mOutputChannels.size(); ++k)
        mDoubleBuffers.push_back(std::make_unique<DoubleBuffer>());
}

bool WaveEngine::ReleaseBuffers()
{
    // Only the memory goes; the DoubleBuffer objects stay, so CreateBuffers can allocate again
    // without rebuilding the lists. Clearing mFillHalves also makes FillBuffers do nothing, since
    // it stops at that vector's size.
    for (auto& b : mDoubleBuffers)
        b->Free();
    mFillHalves.clear();
    return true;
}

std::vector<WaveEngine::Run> WaveEngine::Runs() const
{
    // Groups neighbouring entries of one direction and device, and relies on the sort in
    // CreateBuffers to bring them together. Two channels of output 0 followed by one of input 0
    // give the runs {0, 1} and {2}.
    std::vector<Run> runs;
    for (size_t k = 0; k < mEntries.size(); ++k) {
        const ChannelRef& r = mEntries[k].ref;
        if (r.isNull)
            continue;
        // A new run gets its first entry right below, so back() on its entries is valid at the
        // next turn.
        if (runs.empty() || runs.back().isInput != bool(r.isInput) || runs.back().deviceIndex != r.deviceIndex ||
            runs.back().entries.back() + 1 != k)
            runs.push_back({bool(r.isInput), r.deviceIndex, {}});
        runs.back().entries.push_back(k);
    }
    return runs;
}

bool WaveEngine::CreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t frames)
{
    ReleaseBuffers();
    mEntries.clear();
    mRuns.clear();
    // Zero buffers is a valid request that just drops the old ones, so it is tested before the
    // null pointer.
    if (count == 0)
        return true;
    if (count < 0 || !infos)
        return false;
    mBufferFrames = frames;
    for (int32_t i = 0; i < count; ++i) {
        // Buffers are taken by position in the request, not by channel number, so a request can
        // hold no more entries than both channel lists together.
        if (size_t(i) >= mDoubleBuffers.size())
            return false;
        ASIOBufferInfo& info = infos[i];
        const bool input = info.isInput == 1;
        // The host must keep channel numbers inside their list; one that
        // does not fails the call instead of reading past the list.
        const std::vector<ChannelRef>& list = input ? mInputChannels : mOutputChannels;
        if (info.channelNum < 0 || size_t(info.channelNum) >= list.size())
            return false;
        if (!mDoubleBuffers[size_t(i)]->Allocate(frames, BytesPerSample(SampleType(input))))
            return false;
        info.buffers[0] = mDoubleBuffers[size_t(i)]->Half(0);
        info.buffers[1] = mDoubleBuffers[size_t(i)]->Half(1);
        mEntries.push_back({i, list[size_t(info.channelNum)], info.channelNum});
    }
    // Outputs come before inputs, then lower device indices, then lower channels, with
    // placeholders last. bufferIndex keeps the request position, so an entry still finds its
    // memory after the move. Equal entries stay in request order.
    std::stable_sort(mEntries.begin(), mEntries.end(), [](const BufferEntry& a, const BufferEntry& b) {
        if (a.ref.isNull != b.ref.isNull)
            return a.ref.isNull < b.ref.isNull;
        if (a.ref.isInput != b.ref.isInput)
            return a.ref.isInput < b.ref.isInput;
        if (a.ref.deviceIndex != b.ref.deviceIndex)
            return a.ref.deviceIndex < b.ref.deviceIndex;
        return a.ref.channel < b.ref.channel;
    });
    mRuns = Runs();
    // The rows get their final size here, so that fills on the streaming thread need not resize
    // them.
    mFillHalves.assign(mRuns.size(), {});
    for (size_t r = 0; r < mRuns.size(); ++r)
        mFillHalves[r].resize(mRuns[r].entries.size());
    return true;
}

UTF16String WaveEngine::GetChannelName(bool isInput, int32_t channel)
{
    // The buffer made for that channel number names it: the sorted order
    // puts the current device's channels behind lower device indices, so
    // counting entries would give a channel another channel's name.
    for (const BufferEntry& e : mEntries) {
        // A channel for which no buffer was created matches no entry and gets an empty name.
        if (bool(e.ref.isInput) != isInput || e.channelNum != channel)
            continue;
        if (e.ref.isNull)
            return QDR::ParseString(zereviz::config::Localize(kOutputTemplate),
                                    {zereviz::config::Localize(kNullDevice), Number(e.ref.channel + 1)});
        std::shared_ptr<WaveDevice> d = isInput ? std::shared_ptr<WaveDevice>(InputDevice(e.ref.deviceIndex))
                                                : std::shared_ptr<WaveDevice>(OutputDevice(e.ref.deviceIndex));
        if (!d)
            return {};
        // A device with a single channel goes by its plain name; otherwise the number is appended,
        // counted from 1 although channels count from 0.
        if (d->ChannelCount() < 2)
            return d->Name();
        return QDR::ParseString(zereviz::config::Localize(isInput ? kInputTemplate : kOutputTemplate),
                                {d->Name(), Number(e.ref.channel + 1)});
    }
    return {};
}

ASIOError WaveEngine::GetChannelInfo(ASIOChannelInfo* info)
{
    if (!info || info->channel < 0)
        return ASE_InvalidParameter;
    const bool isInput = info->isInput == 1;
    info->isActive = 1;
    info->channelGroup = 0;
    info->type = SampleType(isInput);
    const UTF16String name = GetChannelName(isInput, info->channel);
    std::string full = FitText(256, name);
    // The long name travels separately because info->name is a small fixed array. The host must
    // copy the text during the call, since the string is local.
    SendMessage(kSelectorChannelLongName, info->channel, reinterpret_cast<void*>(intptr_t(info->isInput)), full.data());
    const std::string shortName = FitText(sizeof(info->name), name);
    // Zeroing the whole field first leaves no old bytes behind a shorter name.
    std::memset(info->name, 0, sizeof(info->name));
    std::memcpy(info->name, shortName.data(), shortName.size());
    return ASE_OK;
}

bool WaveEngine::CanSampleRate(int32_t rate)
{
    // The lowest accepted rate is 32000.
    if (rate <= 31999)
        return false;
    // Only devices behind created buffers have a say; before CreateBuffers any rate from 32000 up
    // passes.
    for (const BufferEntry& e : mEntries) {
        if (e.ref.isNull)
            continue;
        std::shared_ptr<WaveDevice> d = e.ref.isInput ? std::shared_ptr<WaveDevice>(InputDevice(e.ref.deviceIndex))
                                                      : std::shared_ptr<WaveDevice>(OutputDevice(e.ref.deviceIndex));
        // A channel whose device went away in a later enumeration counts
        // as a placeholder.
        if (d && !d->SupportsFormat(rate, SampleType(e.ref.isInput), 0))
            return false;
    }
    return true;
}

void WaveEngine::SetSampleRate(int32_t rate)
{
    if (rate == sSampleRate.load())
        return;
    // The new rate must be stored before the restart, because Start reads it when it opens the
    // devices.
    sSampleRate.store(rate);
    if (mRunning.load()) {
        Stop();
        Start();
    }
}

} // namespace asiooverwave
