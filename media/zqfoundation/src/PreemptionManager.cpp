/*
 * Keeps track of the one active preemptable device and hands its place over when another asks. The
 * manager is a single reference-counted object in static storage: CreatePreemptionManager
 * constructs it for the first user and Release destroys it after the last, both under one lock
 * made on demand. ActivateDevice may be entered again from a device's Deactivate, and
 * mPendingDevice carries the newest request between such calls.
 */
#include "zq/PreemptionManager.h"

#include <atomic>
#include <mutex>
#include <new>

#include "QDR/CriticalSection.h"
#include "qelcore/Error.h"

namespace Zq {

// ActivateDevice makes the active device deactivate when the newcomer's number is not above its
// own, so a recording recorder (2) preempts a player (5).
const int32_t IPreemptableProxy::kPriorityRecorderRecording = 2;
const int32_t IPreemptableProxy::kPriorityRecorderStopped = 5;
const int32_t IPreemptableProxy::kPriorityPlayer = 5;

namespace {

// The count is offset so that "no instance" is a negative number: a
// reference taken while it is negative must construct first.
constexpr int32_t kNoInstance = -10000000;
std::atomic<int32_t> sCount{kNoInstance};
alignas(PreemptionManager) unsigned char sStorage[sizeof(PreemptionManager)];

std::atomic<QDR::CriticalSection*> sLock{nullptr};

QDR::CriticalSection& Lock()
{
    QDR::CriticalSection* lock = sLock.load();
    if (!lock) {
        auto* made = new QDR::CriticalSection();
        // If another thread stored its lock first, the exchange fails and loads that one into
        // lock; the spare is deleted.
        if (sLock.compare_exchange_strong(lock, made))
            lock = made;
        else
            delete made;
    }
    return *lock;
}

struct FreeLock {
    ~FreeLock() { delete sLock.exchange(nullptr); }
} sFreeLock;

PreemptionManager* Instance() { return std::launder(reinterpret_cast<PreemptionManager*>(sStorage)); }

bool SameDevice(const IPreemptableProxyRef& a, const IPreemptableProxyRef& b)
{
    return QDR::IsSameObject(a.Get_NoThrow(), b.Get_NoThrow());
}

} // namespace

PreemptionManager::PreemptionManager() = default;

PreemptionManager::~PreemptionManager()
{
    mPendingDevice.Reset();
    mActiveDevice.Reset();
}

uint32_t PreemptionManager::AddRef() { return uint32_t(sCount.fetch_add(1) + 1); }

uint32_t PreemptionManager::Release()
{
    const int32_t left = sCount.fetch_sub(1) - 1;
    if (left == 0) {
        std::lock_guard lock(Lock());
        // A creator may have raised the count from 0 meanwhile; the exchange then fails and the
        // object lives on. Otherwise the count turns negative, and the next creator waits on the
        // lock until the destructor is done.
        int32_t expected = 0;
        if (sCount.compare_exchange_strong(expected, kNoInstance))
            this->~PreemptionManager();
    }
    return uint32_t(left < 0 ? 0 : left);
}

QDR::Result PreemptionManager::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    if (iid == kIID || iid == QDR::QDRUnknown::kIID) {
        AddRef();
        *out = static_cast<QDR::QDRUnknown*>(this);
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

QDR::InterfaceRef<PreemptionManager> CreatePreemptionManager()
{
    // The first caller reaches -9999999, constructs, and adds 10000000 to get 1. A second one
    // arriving meanwhile finds the count no longer negative once it has the lock and skips
    // construction. This extra count is given back when ref exists.
    if (sCount.fetch_add(1) + 1 < 0) {
        std::lock_guard lock(Lock());
        if (sCount.load() < 0) {
            new (sStorage) PreemptionManager();
            sCount.fetch_add(-kNoInstance);
        }
    }
    QDR::InterfaceRef<PreemptionManager> ref(Instance());
    sCount.fetch_sub(1);
    return ref;
}

bool PreemptionManager::ActivateDevice(const IPreemptableProxyRef& device)
{
    zereviz::config::CheckInputContract(bool(device), "inDevice != NULL", "Src/PreemptionManager/PreemptionManager", 0);
    if (mPendingDevice && SameDevice(device, mPendingDevice))
        return true;
    if (!(mActiveDevice && SameDevice(device, mActiveDevice))) {
        IPreemptableProxyRef previousPending = mPendingDevice;
        mPendingDevice = device;
        if (mActiveDevice) {
            const uint32_t mine = uint32_t(device->GetPriority());
            const uint32_t theirs = uint32_t(mActiveDevice->GetPriority());
            if (mine <= theirs) {
                // An earlier pending device belongs to a call still waiting in Deactivate below.
                // If B waits for A and C asks, C takes B's place and gets false here; B's call
                // then activates C.
                if (previousPending)
                    return false;
                IPreemptableProxyRef current = mActiveDevice;
                current->Deactivate(mPendingDevice, kDeactivateMode_Default);
            }
        }
        // The device asking may have been replaced as pending during the
        // deactivation; the one still pending takes over.
        if (mPendingDevice)
            mActiveDevice = mPendingDevice;
        mPendingDevice.Reset();
    }
    // A local reference keeps the device alive if Activate changes mActiveDevice.
    IPreemptableProxyRef active = mActiveDevice;
    if (active)
        active->Activate();
    return active && SameDevice(active, device);
}

void PreemptionManager::DeactivateDevice(const IPreemptableProxyRef& device, DeactivateMode mode)
{
    if (!mActiveDevice || !SameDevice(device, mActiveDevice))
        return;
    // device may be mActiveDevice itself, as in Reset, so the member is cleared only after the
    // last use.
    IPreemptableProxyRef active = mActiveDevice;
    active->Deactivate(IPreemptableProxyRef(), mode);
    mActiveDevice.Reset();
}

bool PreemptionManager::IsActiveDevice(const IPreemptableProxyRef& device) { return SameDevice(device, mActiveDevice); }

void PreemptionManager::Reset()
{
    if (mActiveDevice)
        DeactivateDevice(mActiveDevice, kDeactivateMode_Default);
}

// Drops the device without calling its Deactivate, unlike Reset.
void PreemptionManager::Shutdown() { mActiveDevice.Reset(); }

} // namespace Zq
