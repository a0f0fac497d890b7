// The driver's process-wide core: the wave devices, the current settings,
// the channel lists the host sees, the double buffers it hands the host,
// the worker that runs every device step under a watchdog and the
// streaming thread that calls the host's buffer switch.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "Event.h"
#include "QDR/CriticalSection.h"
#include "WaveDevices.h"
#include "WdmSettingsData.h"
#include "sdk/IASIO.h"

namespace asiooverwave {

inline constexpr int32_t ASE_HWMalfunction = -999;
inline constexpr int32_t ASE_InvalidParameter = -998;
inline constexpr int32_t ASE_InvalidMode = -997;
inline constexpr int32_t ASE_NoClock = -995;
inline constexpr int32_t ASE_NoMemory = -994;

inline constexpr int kItemTimeoutMs = 5000;
inline constexpr int kOutputSkipThreshold = 30;
inline constexpr int kBurstSwitches = 80;

struct ChannelRef {
    uint8_t isNull = 0;
    uint8_t isInput = 0;
    int32_t deviceIndex = -1;
    int32_t channel = 0;
};

struct BufferEntry {
    int32_t bufferIndex = 0;
    ChannelRef ref;
    // The host's channel number of the buffer, which names it.
    int32_t channelNum = 0;
};

class DoubleBuffer {
public:
    ~DoubleBuffer() { Free(); }
    // Frames x bytes per half, each half on a 16-byte stride; committed
    // pages, two tries, zero-filled.
    bool Allocate(int32_t frames, int32_t bytesPerSample);
    void Free();
    void* Half(int32_t k) const;
    size_t HalfSize() const { return mHalf; }
    size_t TotalSize() const { return mTotal; }

private:
    size_t mHalf = 0, mTotal = 0;
    void* mMemory = nullptr;
};

class WorkItem {
public:
    virtual ~WorkItem() = default;
    virtual bool Run() = 0;
    virtual bool OnTimeout() = 0;
    virtual bool RunsInline() = 0;
};

// The work list and its events, shared with the worker threads so that a
// worker left behind on a hung call never touches freed memory.
struct WorkQueue {
    std::mutex lock;
    std::deque<std::unique_ptr<WorkItem>> list;
    Event workQueued{true}, itemDone{true}, workerEnded{true};
    std::atomic<bool> stop{false};
    std::atomic<bool> lastResult{true};
};

// One worker thread's state. When the watchdog gives up on a worker, the
// item it runs is handed over here, and the worker deletes it when its
// call returns and ends without touching the work list again.
struct WorkerToken {
    bool abandoned = false;
    WorkItem* running = nullptr;
    std::unique_ptr<WorkItem> orphan;
};

// The rate-dependent queue limit of an output master, and the streaming
// thread's wait while running.
int32_t QueueLimit(int32_t rate);
int32_t HalfPeriodMilliseconds(int32_t frames, int32_t rate);

class WaveEngine {
public:
    static WaveEngine* Instance();
    static WaveEngine* Existing();
    static void DestroyInstance();
    static int32_t SampleRate();

    void SetCallbacks(const ASIOCallbacks* callbacks) { mCallbacks.store(callbacks); }
    void Initialize();

    void EnumerateDevices();
    void BuildChannelLists();
    bool CreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t frames);
    bool ReleaseBuffers();
    ASIOError GetChannelInfo(ASIOChannelInfo* info);
    UTF16String GetChannelName(bool isInput, int32_t channel);
    bool CanSampleRate(int32_t rate);
    void SetSampleRate(int32_t rate);

    bool Start();
    bool Stop();
    bool FillBuffers();
    void Post(std::unique_ptr<WorkItem> item);
    bool WaitAll();
    void NotifyBufferDone(int32_t deviceIndex, bool isInput);
    static double ClockSeconds();

    int32_t InputChannelCount() const { return int32_t(mInputChannels.size()); }
    int32_t OutputChannelCount() const { return int32_t(mOutputChannels.size()); }
    int32_t BufferFrames() const { return mBufferFrames.load(); }
    WdmSettingsData& Settings();
    IAsioOverWaveSettingsDialogDataExchangeRef SettingsRef() const { return mSettings; }
    int32_t SendMessage(int32_t selector, int32_t value, void* message, void* opt);
    HostMessage Messenger();
    bool IsRunning() const { return mRunning.load(); }
    bool StreamingEnded() const { return mStreamEnded.load(); }
    const std::vector<BufferEntry>& Entries() const { return mEntries; }
    const std::vector<ChannelRef>& Channels(bool input) const { return input ? mInputChannels : mOutputChannels; }
    int32_t SwitchCount() const { return mSwitchCount.load(); }

    std::shared_ptr<OutputWaveDevice> OutputDevice(int32_t index) const;
    std::shared_ptr<InputWaveDevice> InputDevice(int32_t index) const;

private:
    WaveEngine();
    ~WaveEngine();

    struct Run {
        bool isInput;
        int32_t deviceIndex;
        std::vector<size_t> entries; // positions in the sorted entries
    };
    std::vector<Run> Runs() const;
    void ReleaseDevices();
    void FreeDoubleBuffers();
    int32_t SampleType(bool isInput);
    bool DeviceExists(const ChannelRef& ref) const;
    void StartWorker();
    void StreamLoop();
    void Switch();

    std::vector<std::shared_ptr<OutputWaveDevice>> mOutputDevices;
    std::vector<std::shared_ptr<InputWaveDevice>> mInputDevices;
    std::vector<ChannelRef> mOutputChannels, mInputChannels;
    std::vector<std::unique_ptr<DoubleBuffer>> mDoubleBuffers;
    std::vector<BufferEntry> mEntries;
    std::vector<Run> mRuns;
    std::vector<std::vector<Half>> mFillHalves; // one row per run, reused by every fill
    // Set on the host's thread, read by the stream thread.
    std::atomic<int32_t> mBufferFrames{2048};
    IAsioOverWaveSettingsDialogDataExchangeRef mSettings;
    std::atomic<const ASIOCallbacks*> mCallbacks{nullptr};
    std::shared_ptr<EngineLink> mLink;

    std::thread mStreamThread;
    Event mWake{true};
    std::atomic<bool> mStreamStop{false};
    std::atomic<bool> mStreamEnded{false};
    QDR::CriticalSection mStreamLock;

    std::shared_ptr<WorkQueue> mQueue;
    std::shared_ptr<WorkerToken> mWorkerToken;
    std::thread mWorker;
    bool mHaveWorker = false;

    std::atomic<int32_t> mMasterPending{0};
    std::atomic<int32_t> mSwitchCount{0};
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mTimerMode{false};
    double mStartTime = 0.0;
    int32_t mBufferIndex = 1;
    std::atomic<int32_t> mMasterDevice{-1};
    std::atomic<bool> mMasterIsInput{false};
};

} // namespace asiooverwave
