/*
 * Runs the process's one ASIO driver: it captures the inputs, fills the outputs from a playback
 * client and reports changes by messages posted to the UI thread. AcquireDriver and ReleaseDriver
 * count the users; the first loads the remembered driver through SetDriver, InitDriver and
 * CreateDriverBuffers, and the last shuts it down in reverse. The driver calls back through static
 * functions that find the host in sCurrentHost. RunBufferSwitch shares mBufferLock with
 * InitBuffers and StopPlayback, so playback state changes between buffers, and mStopped and
 * mInCallback let ShutdownDriver wait for a running callback before it frees what that callback
 * uses.
 */
#include "AsioHost.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "AsioDriverList.h"
#include "BE/Backend.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "KLX/KLX.h"
#include "QDR/Directory.h"
#include "QDR/Language.h"
#include "QDR/OperationMessages.h"
#include "QDR/PathUtils.h"
#include "QDR/Station.h"
#include "QDR/StringUtils.h"
#include "QDR/SystemInfo.h"
#include "SampleConvert.h"
#include "QDR/StaticSingleton.h"
#include "qelcore/Error.h"
#include "soundkit/Messages.h"
#include "sdk/PrivateDialogSuite.h"
#include "soundkit/SoundKit.h"

// The input buffer of recording comes from the Backend's media half; until
// that is linked the host runs without one.
namespace BE {
// A weak function that is not linked has a null address, which CreateDriverBuffers tests before
// the call.
IAudioInputBufferRef CreateAudioInputBufferRef() __attribute__((weak));
}

namespace Zq {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

namespace {

constexpr const char* kSource = "Src/Win/AsioHost";

// The driver's callbacks read this raw pointer, which spares them any reference counting;
// CurrentHostRef beside it holds the reference that keeps the object alive.
std::atomic<AsioHost*> sCurrentHost{nullptr};
IAsioHostRef& CurrentHostRef()
{
    static IAsioHostRef ref;
    return ref;
}

void Check(bool ok, const char* condition) { zereviz::config::CheckInputContract(ok, condition, kSource, __LINE__); }

QDR::InterfaceRef<BE::IPropertyMap> Preferences() { return QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend()); }

// Zero, negative, infinite and NaN rates all become kFrameRate_Zero, so no FrameRate is built from
// a number that is not a rate.
FrameRate RateOf(double hz) { return hz > 0.0 && std::isfinite(hz) ? FrameRate(hz) : qelmediatypes::kFrameRate_Zero; }

// Stops at capacity because a driver may fill its fixed-size name array without a terminator.
UTF16String FromNarrow(const char* text, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && text[n])
        ++n;
    return QDR::MakeString(std::string(text, n));
}

// Posting keeps listeners off the calling thread, which can be the driver's. The message is
// default-constructed, so this suits messages without data.
template <class M>
void PostToUI(const QDR::StationID& station)
{
    QDR::StationUtils::PostMessageToUIThread(station, M(), false);
}

} // namespace

// Feeds the playback buffer from the client and tells the clock each
// buffer's play time.
class AsioHost::PlaybackFeed {
public:
    PlaybackFeed(IAudioPlaybackMixerRef client, IClockListenerRef clock, uint32_t, int32_t)
        : mClient(std::move(client)), mClock(std::move(clock))
    {
        // kTime_Min tells the clock that a feed exists but no buffer has been rendered yet.
        if (mClock)
            mClock->SetTime(qelmediatypes::kTime_Min);
    }
    void Feed(SR::AudioBuffer& buffer)
    {
        if (!mClient)
            throw QDR::NullInterfaceException();
        // Nothing else here assigns mLastTime, so the time the clock is given comes from this
        // render; the clock has to be told after it.
        mClient->RenderNextBuffer(buffer, mLastTime);
        if (mClock)
            mClock->SetTime(mLastTime);
    }
    void End()
    {
        // One second above kTime_Min, so a listener can tell the end of a feed from its start. The
        // clock is dropped right after, so a second End does not report again, and a Feed after
        // End throws.
        if (mClock)
            mClock->SetTime(qelmediatypes::kTime_Min + TickTime(1.0));
        mClock.Reset();
        mClient.Reset();
    }

private:
    IAudioPlaybackMixerRef mClient;
    IClockListenerRef mClock;
    TickTime mLastTime;
};

namespace detail {
void SetCurrentAsioHost(IAsioHostRef host)
{
    AsioHost* raw = host ? static_cast<AsioHost*>(host.Get()) : nullptr;
    // The raw pointer changes before the reference does. When the host is cleared, callbacks that
    // start from here on see null before the last reference can go.
    sCurrentHost.store(raw, std::memory_order_release);
    CurrentHostRef() = std::move(host);
}
IAsioHostRef GetCurrentAsioHost() { return CurrentHostRef(); }
} // namespace detail

IAsioHostRef AsioHost::Instance() { return QDR::StaticSingleton<AsioHost>::Get<IAsioHost>(); }
uint32_t AsioHost::AddRef() { return QDR::StaticSingleton<AsioHost>::AddRef(); }
uint32_t AsioHost::Release() { return QDR::StaticSingleton<AsioHost>::Release(); }

QDR::Result AsioHost::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    void* face = nullptr;
    // Each cast yields the address of that base within the object, and the two differ, so the
    // pointer must go into the void* already cast. QDRUnknown is answered through IAsioHost so
    // that it has one fixed address.
    if (iid == kIID_IAsioHost || iid == QDR::QDRUnknown::kIID || iid == kIID_IAsioHostAlias)
        face = static_cast<IAsioHost*>(this);
    else if (iid == kIID_IAudioDevice)
        face = static_cast<IAudioDevice*>(this);
    if (!face) {
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

// For an application named "App", version "2", this gives "App 2 WDM Sound" for application type 7
// and "App WDM Sound" otherwise. SetDriver compares against this text to recognise the default
// driver, and the constructor lists the library under it.
UTF16String AsioHost::GetDefaultDriverName()
{
    UTF16String name = QDR::MakeString(KLX::GetApplicationName()) + u" ";
    if (KLX::GetApplicationType() == 7)
        name += QDR::MakeString(KLX::GetApplicationVersion()) + u" ";
    return name + u"WDM Sound";
}

AsioHost::AsioHost()
{
    // Step 1: use count 1 and the stopped flag come from the members.
    QDR::StationUtils::AddListener(QDR::kStation_AppSuspend, static_cast<QDR::Listener*>(this));
    QDR::StationUtils::AddListener(QDR::kStation_AppResume, static_cast<QDR::Listener*>(this));
    // ASIO callbacks carry no context argument, so they are static functions that look the host up
    // themselves.
    mCallbacks.bufferSwitch = &AsioHost::BufferSwitch;
    mCallbacks.sampleRateDidChange = &AsioHost::SampleRateDidChange;
    mCallbacks.asioMessage = &AsioHost::AsioMessage;
    mCallbacks.bufferSwitchTimeInfo = &AsioHost::BufferSwitchTimeInfo;
    mStationID = QDR::StationRegistry::RegisterUniqueStation();

    try {
        if (!asioDrivers) {
            const UTF16String defaultName = GetDefaultDriverName();
            UTF16String dsName = defaultName;
            // Replaces the 9 units of "WDM Sound": "App WDM Sound" becomes "App DirectSound".
            if (size_t at = dsName.find(u"WDM Sound"); at != UTF16String::npos)
                dsName.replace(at, 9, u"DirectSound");
            else
                dsName += u" DirectSound";
            const UTF16String wdmPath =
                QDR::PathUtils::AddTrailingSlash(QDR::DirectoryRegistry::FindDirectory(u"plugins.nonlocalized")) +
                u"AsioOverWave.dll";
            const UTF16String dsPath =
                QDR::PathUtils::AddTrailingSlash(QDR::DirectoryRegistry::FindDirectory(u"plugins.localized")) +
                u"AsioOverDsound" + QDR::GetLanguageString() + u".dll";
            std::vector<UTF16String> names, paths;
            for (auto [path, name] : {std::pair{wdmPath, defaultName}, std::pair{dsPath, dsName}}) {
                if (QDR::PathUtils::IsValidPath(path) && QDR::PathUtils::ExistsOnDisk(path)) {
                    names.push_back(name);
                    paths.push_back(path);
                }
            }
            // The pointer tables are filled after both string lists are complete, because a list
            // that grows moves its strings and would leave earlier c_str() pointers dangling. The
            // null at each end is what stops the list's constructor.
            std::vector<const char16_t*> nameTable, pathTable;
            for (size_t i = 0; i < names.size(); ++i) {
                nameTable.push_back(names[i].c_str());
                pathTable.push_back(paths[i].c_str());
            }
            nameTable.push_back(nullptr);
            pathTable.push_back(nullptr);
            // The address of mCallbacks reaches library drivers through GetDriverInstance. It is a
            // member so that it stays valid for as long as a driver may use it.
            asioDrivers = new AsioDriverList(nameTable.data(), pathTable.data(), &mCallbacks);
            mDriverInfo.name[0] = 0;
            mDriverInfo.sysRef = nullptr; // no desktop window on this platform
            mDriverInfo.asioVersion = 2;
        }

        QDR::InterfaceRef<BE::IPropertyMap> prefs = Preferences();
        std::vector<UTF16String> names;
        GetDriverNames(names);
        if (!prefs)
            throw QDR::NullInterfaceException();
        prefs->PrepareForRead();
        BE::SerializeableValue<UTF16String> stored;
        UTF16String candidate = GetDefaultDriverName();
        if (prefs->GetValue(kPrefsAsioDriverName, stored)) {
            // A stored name counts only if it is still listed; otherwise the default stays the
            // candidate.
            for (const UTF16String& n : names)
                if (n == stored.GetValue())
                    candidate = n;
        }
        std::set<UTF16String> tried{candidate};
        int32_t result = SetDriver(candidate, true, true);
        // SetDriver returns the failure of the asked driver even when it has fallen back to the
        // default. Asking for the default then answers kResultAsioOK at once, because it is
        // already current.
        if (result < 0 && candidate != GetDefaultDriverName()) {
            candidate = GetDefaultDriverName();
            tried.insert(candidate);
            result = SetDriver(candidate, true, true);
        }
        for (size_t i = 0; result < 0 && i < names.size(); ++i) {
            // Names already tried are skipped, since insert reports false for them.
            if (!tried.insert(names[i]).second)
                continue;
            // A driver whose fall-back to the default failed as well must
            // not keep the remaining drivers from being tried.
            try {
                result = SetDriver(names[i], true, true);
            } catch (int32_t) {
                result = kResultAsioDriverFailed;
            }
        }
        if (result < 0)
            throw QDR::StartupException(kResultNoAudioDriverStarted);

        mBasicSuite = Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite();
        mSSE2 = QDR::SystemInfo::ProcessorSupportsSSE2();

        QDR::CriticalSectionLock lock(mUseCountLock);
        if (--mUseCount == 0) {
            // Start-up only proves that some driver runs. The count of 1 is then given up and the
            // driver unloaded until AcquireDriver needs it. The name is taken first, because
            // unloading leaves no current driver to ask.
            mRememberedDriver = GetCurrentDriverName();
            UnloadDriver();
        }
    } catch (...) {
        // A constructor that throws does not run the destructor, so what was registered and loaded
        // so far is undone here.
        Cleanup();
        throw;
    }
}

// The driver is unloaded before the list is deleted, and both go before the feed, client and
// meters, so the driver's thread is stopped before its data disappears. The list's destructor
// releases a driver object that is still held.
void AsioHost::Cleanup()
{
    QDR::StationUtils::RemoveListener(QDR::kStation_AppSuspend, static_cast<QDR::Listener*>(this));
    QDR::StationUtils::RemoveListener(QDR::kStation_AppResume, static_cast<QDR::Listener*>(this));
    mDeviceFlag.store(false);
    if (asioDrivers) {
        try {
            UnloadDriver();
        } catch (...) {
        }
        delete asioDrivers;
        asioDrivers = nullptr;
        theAsioDriver = nullptr;
    }
    if (mPlaybackFeed)
        mPlaybackFeed->End();
    mPlaybackFeed.reset();
    mPlaybackClient.Reset();
    mInputMeters.clear();
    QDR::StationRegistry::DisposeStation(mStationID);
    mInputRing = SR::AudioBufferRef();
    mInputBufferRef.Reset();
}

AsioHost::~AsioHost() { Cleanup(); }

// Appends to out without clearing it, and takes at most 100 names. Names in mFailedDrivers are
// left out; SetDriver puts a name there when loading it threw, not when it merely failed.
void AsioHost::GetDriverNames(std::vector<UTF16String>& out)
{
    Check(asioDrivers != nullptr, "asioDrivers != NULL");
    std::vector<char16_t> storage(100 * 65, 0);
    char16_t* buffers[100];
    for (int i = 0; i < 100; ++i)
        buffers[i] = storage.data() + i * 65;
    const int32_t n = asioDrivers->GetNames(buffers, 100);
    for (int32_t i = 0; i < n; ++i) {
        UTF16String name(buffers[i]);
        if (!mFailedDrivers.count(name))
            out.push_back(name);
    }
}

UTF16String AsioHost::GetCurrentDriverName()
{
    if (!asioDrivers)
        return UTF16String();
    char16_t buffer[64];
    if (!asioDrivers->GetCurrentName(buffer))
        return UTF16String();
    return UTF16String(buffer);
}

// Makes the named driver current. If it fails, the previous driver is tried again and then the
// default one. The return value speaks of the asked driver alone: it is negative even when another
// driver runs instead. Without failover an int32_t is thrown when the previous driver does not
// come back; with it, a throw means the default failed as well.
int32_t AsioHost::SetDriver(const UTF16String& name, bool announce, bool failover)
{
    Check(asioDrivers != nullptr, "asioDrivers != NULL");
    const UTF16String previous = GetCurrentDriverName();
    if (previous == name)
        return kResultAsioOK;
    // The old driver goes first, since the list publishes a single open driver object.
    if (!previous.empty())
        UnloadDriver();

    int32_t result = kResultAsioDriverFailed;
    bool loaded = false;
    try {
        Check(asioDrivers != nullptr, "asioDrivers != 0");
        loaded = asioDrivers->LoadDriver(name.c_str());
    } catch (...) {
        mFailedDrivers.insert(name);
        loaded = false;
    }
    if (loaded) {
        if (InitDriver(name)) {
            result = kResultAsioOK;
        } else {
            // A driver that did not start must not look current: otherwise
            // a later request for it would answer success at once.
            UnloadDriver();
            // After a failed ASIOInit the driver info holds the placeholder name and UnloadDriver
            // does nothing, so the entry has to be closed directly.
            if (asioDrivers)
                asioDrivers->RemoveCurrentDriver();
        }
    }

    if (result < 0) {
        bool back = false;
        if (!previous.empty()) {
            bool reloaded = false;
            try {
                reloaded = asioDrivers->LoadDriver(previous.c_str());
            } catch (...) {
                reloaded = false;
            }
            back = reloaded && InitDriver(previous);
        }
        const UTF16String defaultName = GetDefaultDriverName();
        if (!back) {
            // The default is worth a try only if it is neither the asked nor the previous driver,
            // as both have just failed. Asked "A" with "B" before it: A fails, B is tried again,
            // then the default.
            if (name != defaultName && previous != defaultName) {
                if (!failover)
                    throw int32_t(kResultAsioDriverFailed);
                // No failover, so this call cannot fall back again, and no announcement, because
                // the outer call makes it.
                const int32_t r = SetDriver(defaultName, false, false);
                PostToUI<AsioDriverFailoverMessage>(mStationID);
                if (r < 0)
                    throw int32_t(kResultAsioDriverFailed);
            } else if (!failover) {
                throw int32_t(kResultAsioDriverFailed);
            }
        }
    }
    // Announced after a failure too, since the running driver may have changed all the same.
    if (announce)
        PostToUI<AudioDriverChangedMessage>(mStationID);
    return result;
}

int32_t AsioHost::UnloadDriver()
{
    Check(asioDrivers != nullptr, "asioDrivers");
    // ASIOInit leaves this placeholder when it fails, and then there are no buffers or running
    // driver to shut down.
    if (std::strncmp(mDriverInfo.name, "No ASIO Driver", sizeof(mDriverInfo.name)) != 0) {
        ShutdownDriver();
        asioDrivers->RemoveCurrentDriver();
    }
    return 0;
}

void AsioHost::ShowControlPanel()
{
    Check(asioDrivers != nullptr, "asioDrivers");
    // Holding a use keeps the driver loaded while its panel is open. From a count of 0 this loads
    // it just for the panel.
    AcquireDriver();
    ASIOControlPanel();
    ReleaseDriver();
    PostToUI<AudioDriverChangedMessage>(mStationID);
}

void AsioHost::AcquireDriver()
{
    QDR::CriticalSectionLock lock(mUseCountLock);
    // The count rises after SetDriver, so a throw leaves it at 0 and the next call tries to load
    // again.
    if (mUseCount == 0)
        SetDriver(mRememberedDriver, true, true);
    ++mUseCount;
}

void AsioHost::ReleaseDriver()
{
    QDR::CriticalSectionLock lock(mUseCountLock);
    if (--mUseCount == 0) {
        // A driver that failed to start is not current; keep asking for it.
        if (UTF16String current = GetCurrentDriverName(); !current.empty())
            mRememberedDriver = current;
        UnloadDriver();
    }
}

int32_t AsioHost::Future(int32_t selector, void* argument)
{
    // This selector is answered here and does not reach the driver.
    if (selector == 0x20000)
        return 0;
    return ASIOFuture(selector, argument);
}

void AsioHost::HandleMessage(const QDR::Message& message)
{
    // A suspend gives up one use and a resume takes it back. From a count of 1 the driver is
    // unloaded and later loaded again; from 2 it stays loaded throughout.
    if (QDR::ApplicationSuspendedMessage::Matches(message))
        ReleaseDriver();
    else if (QDR::ApplicationResumedMessage::Matches(message))
        AcquireDriver();
}

bool AsioHost::InitDriver(const UTF16String& name)
{
    // Drops a request left by the driver that ran before, which has no meaning for this one.
    mResetRequest.exchange(0);
    if (ASIOInit(&mDriverInfo) != ASE_OK || ASIOGetChannels(&mInputs, &mOutputs) != ASE_OK ||
        ASIOGetBufferSize(&mMinSize, &mMaxSize, &mPreferredSize, &mGranularity) != ASE_OK)
        return false;
    if (mInputs < 0 || mOutputs < 0 || mPreferredSize <= 0)
        return false;
    mBufferSize = mPreferredSize;
    double rate = 0.0;
    if (ASIOGetSampleRate(&rate) != ASE_OK)
        return false;
    // Written as a negation so that NaN is caught too. Such a rate, or one above 192000, is
    // replaced by 44100.
    if (!(rate > 0.0) || rate > 192000.0) {
        if (ASIOSetSampleRate(44100.0) != ASE_OK)
            return false;
        // The rate the driver now runs at, so latencies and meters are
        // never computed at a rate of 0.
        rate = 44100.0;
    }
    mSampleRate.store(rate);
    // A trial call: a driver that answers ASE_OK wants to be told after each buffer, which
    // RunBufferSwitch does while mPostOutput is set.
    mPostOutput = ASIOOutputReady() == ASE_OK;

    // Inputs come first, then outputs, so output j is at mInputs + j: with 2 inputs, output 3 is
    // entry 5. mChannelInfos follows the same order.
    mBufferInfos.assign(size_t(mInputs) + size_t(mOutputs), ASIOBufferInfo{});
    mHaveBufferInfos = true;

    QDR::InterfaceRef<BE::IPropertyMap> prefs = Preferences();
    if (!prefs)
        throw QDR::NullInterfaceException();
    prefs->SetValue(kPrefsAsioDriverName, BE::SerializeableValue<UTF16String>(name), true);
    prefs->CompleteWrite(false);

    // The list grows but does not shrink when a driver has fewer inputs, so meters already handed
    // out stay in place.
    while (mInputMeters.size() < size_t(mInputs))
        mInputMeters.push_back(QDR::MakeObject<AudioInputMeter>());
    for (int32_t i = 0; i < mInputs; ++i) {
        if (!mInputMeters[size_t(i)])
            throw QDR::NullInterfaceException();
        mInputMeters[size_t(i)]->SetSampleRate(RateOf(rate));
    }
    if (CreateDriverBuffers() < 0)
        return false;
    // Cleared before the start, because the driver may switch buffers before ASIOStart returns,
    // and a set flag would make that switch skip the inputs and the client.
    mStopped.exchange(0);
    ASIOStart();
    return true;
}

int32_t AsioHost::CreateDriverBuffers()
{
    Check(asioDrivers != nullptr, "asioDrivers");
    Check(!mPlaybackBuffer, "mPlaybackBuffer == NULL");
    if (!mHaveBufferInfos)
        return kResultAsioBuffersFailed;
    Check(!mInputBufferRef, "mInputBufferRef == NULL");
    if (ASIOGetBufferSize(&mMinSize, &mMaxSize, &mPreferredSize, &mGranularity) != ASE_OK)
        return kResultAsioBuffersFailed;
    // The size is asked again because a driver can change it after InitDriver. Going on would mix
    // two sizes, so the new one is noted, playback is told to stop and a reset is requested.
    if (mPreferredSize != mBufferSize) {
        mBufferSize = mPreferredSize;
        PostToUI<PlayerEmergencyStopMessage>(kPlayerErrorStation);
        mResetRequest.exchange(1);
        return kResultAsioBuffersFailed;
    }
    if (BE::CreateAudioInputBufferRef)
        mInputBufferRef = BE::CreateAudioInputBufferRef();
    for (int32_t i = 0; i < mInputs; ++i)
        mBufferInfos[size_t(i)] = ASIOBufferInfo{ASIOTrue, i, {nullptr, nullptr}};
    for (int32_t j = 0; j < mOutputs; ++j)
        mBufferInfos[size_t(mInputs) + size_t(j)] = ASIOBufferInfo{ASIOFalse, j, {nullptr, nullptr}};
    mBuffersCreated = ASIOCreateBuffers(mBufferInfos.data(), mInputs + mOutputs, mBufferSize, &mCallbacks) == ASE_OK;
    if (!mBuffersCreated) {
        mInputBufferRef.Reset();
        mPlaying.store(0);
        return kResultAsioBuffersFailed;
    }
    mChannelInfos.assign(mBufferInfos.size(), ASIOChannelInfo{});
    for (size_t i = 0; i < mBufferInfos.size(); ++i) {
        ASIOChannelInfo& ci = mChannelInfos[i];
        ci.channel = mBufferInfos[i].channelNum;
        ci.isInput = mBufferInfos[i].isInput;
        if (ASIOGetChannelInfo(&ci) != ASE_OK)
            ci.type = -1;
    }
    // New driver buffers may hold anything, so they are silenced before the start. This needs the
    // sample types just read, which give the byte widths.
    SilenceOutputs();
    if (ASIOGetLatencies(&mInputLatency, &mOutputLatency) != ASE_OK) {
        TeardownBuffers();
        return kResultAsioBuffersFailed;
    }
    // At least one channel, so that the ring and its pointer table are valid for a driver without
    // inputs.
    const uint32_t ringChannels = uint32_t(mInputs > 1 ? mInputs : 1);
    mInputRing = SR::AudioBufferRef(new SR::AudioBuffer(16, true));
    mInputRing->Init(ringChannels, 8 * uint32_t(mBufferSize));
    mRingSlotChannels.assign(size_t(8) * ringChannels, nullptr);
    // Pointers are worked out once, so the driver's thread just looks them up, and those of one
    // slot lie side by side, ready to be passed as a channel array. With 2 channels and 256
    // frames, slot 3, channel 1 is entry 7 and points at frame 768.
    for (uint32_t slot = 0; slot < 8; ++slot)
        for (uint32_t c = 0; c < ringChannels; ++c)
            mRingSlotChannels[slot * ringChannels + c] = mInputRing->GetChannel(c) + slot * uint32_t(mBufferSize);
    if (mInputBufferRef)
        mInputBufferRef->Init(ringChannels, 8 * uint32_t(mBufferSize), RateOf(mSampleRate.load()));
    mRingSlot = 0;
    ResetMeters();
    return kResultAsioOK;
}

// A negative half means both. Without channel information, as after TeardownBuffers, nothing is
// touched. For 256 frames of a 4-byte type each half gets 1024 zero bytes.
void AsioHost::SilenceOutputs(int32_t half)
{
    for (int32_t j = 0; j < mOutputs && size_t(mInputs) + size_t(j) < mChannelInfos.size(); ++j) {
        const size_t k = size_t(mInputs) + size_t(j);
        const size_t bytes = size_t(mBufferSize) * SampleTypeByteWidth(mChannelInfos[k].type);
        for (int32_t h = 0; h < 2; ++h)
            if (void* b = mBufferInfos[k].buffers[h]; b && (half < 0 || half == h))
                std::memset(b, 0, bytes);
    }
}

void AsioHost::ResetMeters()
{
    for (auto& m : mInputMeters) {
        if (!m)
            throw QDR::NullInterfaceException();
        m->Reset();
    }
}

// New buffer switches see mStopped and leave the client alone. The first wait lets a running one
// finish; the second catches one that began before ASIOStop took effect. Called from inside a
// buffer switch this would wait for itself without end.
void AsioHost::ShutdownDriver()
{
    mStopped.exchange(1);
    while (mInCallback.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASIOStop();
    while (mInCallback.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mResetRequest.exchange(0);
    TeardownBuffers();
    mBufferInfos.clear();
    mHaveBufferInfos = false;
    ASIOExit();
}

void AsioHost::TeardownBuffers()
{
    // The driver gives up its buffers before the ring, pointer table and channel information go,
    // because a buffer switch uses them. The flag stays set if the driver refuses.
    if (mBuffersCreated)
        mBuffersCreated = ASIODisposeBuffers() != ASE_OK;
    mInputRing = SR::AudioBufferRef();
    mRingSlotChannels.clear();
    mInputBufferRef.Reset();
    mChannelInfos.clear();
    if (mPlaybackFeed)
        mPlaybackFeed->End();
    mPlaybackFeed.reset();
    ResetMeters();
    mPlaybackClient.Reset();
    mPlaying.store(0);
    // A pending reset loads the same driver afresh. ShutdownDriver clears the request before it
    // comes here, so a plain unload does not load the driver again, and the exchange uses the
    // request up before the nested unload.
    if (mResetRequest.exchange(0) == 1) {
        try {
            const UTF16String name = GetCurrentDriverName();
            UnloadDriver();
            SetDriver(name, true, true);
        } catch (...) {
        }
    }
}

// The playback buffer takes its length from mBufferSize, so the driver has to be acquired first.
// Entry k of outputList is the driver output that channel k of the client's mix goes to. The lock
// keeps a buffer switch from seeing the old buffer with the new list.
int32_t AsioHost::InitBuffers(IAudioPlaybackMixerRef client, IClockListenerRef clock,
                              const std::vector<uint32_t>& outputList)
{
    QDR::CriticalSectionLock lock(mBufferLock);
    mPlaybackClient = client;
    mOutputList = outputList;
    if (mPlaybackFeed)
        mPlaybackFeed->End();
    mPlaybackFeed = std::make_unique<PlaybackFeed>(client, std::move(clock), uint32_t(mOutputList.size()), mBufferSize);
    mPlaybackBuffer.reset();
    // An empty list leaves no playback buffer, and then RunBufferSwitch does not call the client
    // at all.
    if (!mOutputList.empty()) {
        mPlaybackBuffer = std::make_unique<SR::AudioBuffer>(16, true);
        mPlaybackBuffer->Init(uint32_t(mOutputList.size()), uint32_t(mBufferSize > 0 ? mBufferSize : 0));
    }
    mPlaying.store(1);
    return 0;
}

int32_t AsioHost::StopPlayback()
{
    // Waits for a buffer switch in progress, so the client is not rendered from again once this
    // method returns.
    QDR::CriticalSectionLock lock(mBufferLock);
    mPlaybackClient.Reset();
    mOutputList.clear();
    mPlaying.store(0);
    if (mPlaybackFeed)
        mPlaybackFeed->End();
    mPlaybackFeed.reset();
    mPlaybackBuffer.reset();
    // A running driver reads one half while the other is ours: each half is
    // silenced when a buffer switch hands it over.
    if (IsDriverRunning())
        mHalvesToSilence = 3;
    else
        SilenceOutputs();
    return 0;
}

// Runs on the driver's thread: inputs go to the ring slot, meters and recording buffer, the client
// renders one buffer, and the result is converted into half b of the driver's outputs.
void AsioHost::RunBufferSwitch(int32_t index)
{
    const int32_t b = index & 1;
    QDR::CriticalSectionLock lock(mBufferLock);
    // Cleared by ClearFlag on every way out, exceptions included; left at 1, it would make
    // ShutdownDriver wait for ever.
    mInCallback.exchange(1);
    struct ClearFlag {
        std::atomic<int32_t>& flag;
        ~ClearFlag() { flag.exchange(0); }
    } clear{mInCallback};

    const uint32_t frames = uint32_t(mBufferSize);
    if (mStopped.load() == 0) {
        const uint32_t ringChannels = mInputRing ? mInputRing->GetChannelCount() : 0;
        for (int32_t i = 0; i < mInputs && mInputRing; ++i) {
            const ASIOBufferInfo& info = mBufferInfos[size_t(i)];
            if (!info.buffers[b])
                continue;
            float* dst = mRingSlotChannels[mRingSlot * ringChannels + uint32_t(i)];
            // The driver's sample format is turned into float in the ring, so the meters and the
            // recording side need not know it.
            ConvertToFloat(mChannelInfos[size_t(i)].type, info.buffers[b], dst, frames);
            const size_t meter = size_t(info.channelNum);
            if (meter >= mInputMeters.size() || !mInputMeters[meter])
                throw QDR::NullInterfaceException();
            mInputMeters[meter]->ProcessSamples(dst, frames);
        }
        // What was captured goes on to the recording side.
        if (mInputBufferRef && ringChannels > 0)
            mInputBufferRef->Write(&mRingSlotChannels[size_t(mRingSlot) * ringChannels], ringChannels, frames);
        // The eight slots are used in turn, 7 being followed by 0, so a captured buffer stays
        // intact for seven more switches.
        mRingSlot = (mRingSlot + 1) % 8;
        if (mPlaying.load() == 1 && mPlaybackFeed && mPlaybackBuffer)
            mPlaybackFeed->Feed(*mPlaybackBuffer);
    } else if (!mOutputList.empty() && mPlaybackBuffer) {
        // While the host is stopping, the outputs below receive silence and not the last rendered
        // buffer again.
        mPlaybackBuffer->Clear();
    }
    // One bit per half: with 3 pending and b at 1, half 1 is silenced and 1 remains. This comes
    // before the copy below, so playback started meanwhile overwrites the silence and not the
    // other way round.
    if ((mHalvesToSilence & (1u << b)) != 0) {
        SilenceOutputs(b);
        mHalvesToSilence &= ~(1u << b);
    }
    if (mPlaybackBuffer) {
        for (size_t k = 0; k < mOutputList.size() && k < mPlaybackBuffer->GetChannelCount(); ++k) {
            const uint32_t o = mOutputList[k];
            // A stored channel map may name an output the driver lacks.
            if (o >= uint32_t(mOutputs))
                continue;
            const size_t slot = size_t(mInputs) + o;
            if (slot >= mChannelInfos.size() || !mBufferInfos[slot].buffers[b])
                continue;
            // Outputs missing from mOutputList are not written here and keep the silence they were
            // given.
            ConvertFromFloat(mChannelInfos[slot].type, mPlaybackBuffer->GetChannel(uint32_t(k)),
                             mBufferInfos[slot].buffers[b], frames);
        }
    }
    // Called after the outputs are written, since it tells the driver that it may take them now.
    if (mPostOutput)
        ASIOOutputReady();
}

// The older callback without time information. A zeroed ASIOTime sends it down the same path as
// the newer one.
void AsioHost::BufferSwitch(int32_t index, ASIOBool directProcess)
{
    ASIOTime time;
    std::memset(&time, 0, sizeof(time));
    BufferSwitchTimeInfo(&time, index, directProcess);
}

ASIOTime* AsioHost::BufferSwitchTimeInfo(ASIOTime* params, int32_t index, ASIOBool)
{
    AsioHost* host = sCurrentHost.load(std::memory_order_acquire);
    if (!host)
        return nullptr;
    try {
        // Exceptions end here because the caller is the driver's own code, which cannot be
        // expected to handle them.
        host->RunBufferSwitch(index);
    } catch (...) {
        return nullptr;
    }
    return params;
}

void AsioHost::SampleRateDidChange(ASIOSampleRate rate)
{
    AsioHost* host = sCurrentHost.load(std::memory_order_acquire);
    if (!host)
        return;
    try {
        host->RateChanged(rate);
    } catch (...) {
    }
}

void AsioHost::RateChanged(double rate)
{
    const double cached = mSampleRate.load();
    if (rate != cached || std::isnan(rate) || std::isnan(cached)) {
        // SetSampleRate raises the guard, so a change the host asked for does not stop playback.
        // The client and the listeners are still told of it.
        if (mRateChangeGuard.load() == 0)
            PostToUI<PlayerEmergencyStopMessage>(kPlayerErrorStation);
        mSampleRate.store(rate);
        if (mPlaybackClient)
            mPlaybackClient->SampleRateChanged(RateOf(rate));
        PostToUI<AudioDriverSampleRateChanged>(mStationID);
    }
}

int32_t AsioHost::AsioMessage(int32_t selector, int32_t value, void* message, void* option)
{
    try {
        AsioHost* host = sCurrentHost.load(std::memory_order_acquire);
        switch (selector) {
        // Lists the selectors the host admits to: 2 to 8 and 10, so 9 is answered with 0.
        case kAsioSelectorSupported: return (value >= 2 && value <= 8) || value == 10 ? 1 : 0;
        case kAsioEngineVersion: return 2;
        case kAsioResetRequest:
            if (!host)
                return 0;
            // The request is just noted here. Unloading within the driver's own call would destroy
            // the object that is still running it.
            PostToUI<PlayerEmergencyStopMessage>(kPlayerErrorStation);
            host->mResetRequest.exchange(1);
            return 1;
        case kAsioBufferSizeChange:
        case kAsioResyncRequest:
        case kAsioLatenciesChanged: return 1;
        default:
            // Without a host the throw is caught below and the driver gets 0.
            if (!host)
                throw QDR::NullInterfaceException();
            return host->Message(selector, value, message, option);
        }
    } catch (...) {
        return 0;
    }
}

int32_t AsioHost::Message(int32_t selector, int32_t value, void* message, void* option)
{
    auto setBlock = [&](const QDR::ImmutableString& key) {
        // Null data stores an empty block; data that is given needs a size above 0.
        Check(message == nullptr || value > 0, "(inData == NULL) || (inSize > 0)");
        Check(value >= 0, "inSize >= 0");
        QDR::InterfaceRef<BE::IPropertyMap> prefs = Preferences();
        if (!prefs)
            throw QDR::NullInterfaceException();
        prefs->SetData(key, message, message ? size_t(value) : 0, true);
        prefs->CompleteWrite(false);
        return 0;
    };
    auto readBlock = [&](const QDR::ImmutableString& key, std::vector<uint8_t>& bytes) {
        QDR::InterfaceRef<BE::IPropertyMap> prefs = Preferences();
        if (!prefs)
            throw QDR::NullInterfaceException();
        prefs->PrepareForRead();
        // Cleared first, so bytes holds nothing left over if the preference is missing.
        bytes.clear();
        prefs->GetData(key, bytes);
    };
    std::vector<uint8_t> bytes;
    switch (selector) {
    case kAsioPrivateSetDriverPrefs: return setBlock(kPrefsAsioDefaultDriverPrefs);
    case kAsioPrivateSetWdmPrefs: return setBlock(kPrefsAsioDefaultDriverWdmPrefs);
    case kAsioPrivateGetDriverPrefsSize:
    case kAsioPrivateGetWdmPrefsSize:
        if (!message)
            return 0;
        readBlock(selector == kAsioPrivateGetDriverPrefsSize ? kPrefsAsioDefaultDriverPrefs
                                                             : kPrefsAsioDefaultDriverWdmPrefs,
                  bytes);
        *static_cast<int32_t*>(message) = int32_t(bytes.size());
        return 0;
    case kAsioPrivateGetDriverPrefs:
    case kAsioPrivateGetWdmPrefs:
        if (!message)
            return 0;
        readBlock(selector == kAsioPrivateGetDriverPrefs ? kPrefsAsioDefaultDriverPrefs
                                                         : kPrefsAsioDefaultDriverWdmPrefs,
                  bytes);
        // The message carries no buffer size and the whole block is copied, so the driver asks for
        // the size with the matching selector first and brings that much room.
        if (!bytes.empty())
            std::memcpy(message, bytes.data(), bytes.size());
        return 0;
    case kAsioPrivateShowDialog: {
        if (!mBasicSuite || !mBasicSuite->AcquireSuite)
            return -1;
        const void* suite = nullptr;
        if (mBasicSuite->AcquireSuite(kPrivateDialogSuiteName, kPrivateDialogSuiteVersion, &suite) != kHBNoError ||
            !suite)
            return -1;
        // message: the dialog identifier; opt: the driver's data-exchange object.
        const auto* dialogs = static_cast<const PrivateDialogSuite1*>(suite);
        const int32_t r = dialogs->RunDialog ? dialogs->RunDialog(static_cast<const char*>(message),
                                                                  static_cast<QDR::QDRUnknown*>(option))
                                             : -1;
        // Pairs with AcquireSuite above; the early returns before it hold no suite.
        if (mBasicSuite->ReleaseSuite)
            mBasicSuite->ReleaseSuite(kPrivateDialogSuiteName, kPrivateDialogSuiteVersion);
        return r;
    }
    case kAsioPrivateChannelName: {
        if (!option)
            return 0;
        // Here message is a number and not an address: 1 means inputs, anything else outputs. The
        // name is taken if ChannelNames has already made an entry for that channel.
        std::vector<UTF16String>& names = reinterpret_cast<intptr_t>(message) == 1 ? mInputNames : mOutputNames;
        if (value >= 0 && size_t(value) < names.size())
            names[size_t(value)] = QDR::MakeString(std::string(static_cast<const char*>(option)));
        return 0;
    }
    default: return 0;
    }
}

void AsioHost::ChannelNames(bool inputs, std::vector<UTF16String>& out)
{
    Check(asioDrivers != nullptr, "asioDrivers");
    std::vector<UTF16String>& names = inputs ? mInputNames : mOutputNames;
    names.clear();
    const int32_t count = inputs ? mInputs : mOutputs;
    for (int32_t i = 0; i < count; ++i) {
        // The empty entry is added before the driver is asked, because the driver may answer with
        // kAsioPrivateChannelName during the call and that needs a place to write. If it did not,
        // the name from the channel information is used.
        names.emplace_back();
        ASIOChannelInfo info{};
        info.channel = i;
        info.isInput = inputs ? ASIOTrue : ASIOFalse;
        ASIOGetChannelInfo(&info);
        if (names[size_t(i)].empty())
            names[size_t(i)] = FromNarrow(info.name, sizeof(info.name));
    }
    out = names;
}

int32_t AsioHost::GetSamplePosition(int64_t& outFrames, TickTime& outTime)
{
    int64_t position = 0, stamp = 0;
    const ASIOError r = ASIOGetSamplePosition(&position, &stamp);
    if (r != ASE_OK) {
        outFrames = 0;
        outTime = qelmediatypes::kTime_Zero;
        return r;
    }
    // Keeps the low 32 bits, so a position of 4294967301 is reported as 5.
    outFrames = int64_t(uint32_t(uint64_t(position) & 0xFFFFFFFFu));
    // The driver's time stamp is in nanoseconds: 2500000000 becomes 2.5 seconds.
    outTime = TickTime(double(stamp) / 1000000000.0);
    return 0;
}

bool AsioHost::SetSampleRate(const FrameRate& rate)
{
    // Raised before the driver is touched, since it may report the new rate from within
    // ASIOSetSampleRate. Guard lowers it again on each way out, the failing return included.
    mRateChangeGuard.exchange(1);
    struct Guard {
        std::atomic<int32_t>& flag;
        ~Guard() { flag.exchange(0); }
    } guard{mRateChangeGuard};
    double cached = 0.0;
    // The driver is asked and not the stored value, which may be out of date. If the new rate is
    // refused, mSampleRate keeps this answer; if the rate already matches, nothing is set.
    ASIOGetSampleRate(&cached);
    mSampleRate.store(cached);
    const double hz = rate.GetValue();
    if (RateOf(hz) != RateOf(cached)) {
        if (ASIOCanSampleRate(hz) != ASE_OK || ASIOSetSampleRate(hz) != ASE_OK)
            return false;
        mSampleRate.store(hz);
        for (int32_t i = 0; i < mInputs && size_t(i) < mInputMeters.size(); ++i) {
            if (!mInputMeters[size_t(i)])
                throw QDR::NullInterfaceException();
            mInputMeters[size_t(i)]->SetSampleRate(rate);
        }
    }
    return true;
}

FrameRate AsioHost::GetSampleRate() { return RateOf(mSampleRate.load()); }

void AsioHost::GetSupportedSampleRates(std::vector<FrameRate>& out)
{
    // Asks about each rate without switching to it, and appends to out without clearing it.
    for (double hz : {8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0})
        if (ASIOCanSampleRate(hz) == ASE_OK)
            out.push_back(FrameRate(hz));
}

// Frames divided by the rate give time: 480 frames at 48000 are 10 milliseconds.
TickTime AsioHost::GetInputLatency() { return TickTime(int64_t(mInputLatency), GetSampleRate()); }
TickTime AsioHost::GetOutputLatency() { return TickTime(int64_t(mOutputLatency), GetSampleRate()); }

QDR::InterfaceRef<BE::IAudioMeter> AsioHost::GetInputMeter(uint32_t inChannel)
{
    Check(inChannel < mInputMeters.size(), "inChannel < mInputMeters.size()");
    return QDR::QueryInterfaceRef<BE::IAudioMeter>(mInputMeters[inChannel].Get_NoThrow());
}

} // namespace Zq
