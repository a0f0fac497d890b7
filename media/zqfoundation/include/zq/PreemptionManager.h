// Chooses which one of several devices that cannot be active together
// (players, recorders) is active: a newcomer whose priority number is not
// greater than the active device's makes that device deactivate first.
#pragma once

#include <cstdint>

#include "QDR/InterfaceRef.h"
#include "zq/Catalogue.h"

namespace Zq {

enum DeactivateMode : int32_t { kDeactivateMode_Default = 0 };

class IPreemptableProxy : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPreemptableProxy;
    static const int32_t kPriorityRecorderRecording;
    static const int32_t kPriorityRecorderStopped;
    static const int32_t kPriorityPlayer;

    virtual int32_t GetPriority() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate(QDR::InterfaceRef<IPreemptableProxy> successor, DeactivateMode mode) = 0;
};
using IPreemptableProxyRef = QDR::InterfaceRef<IPreemptableProxy>;

// One instance at a time, alive while references to it exist.
class PreemptionManager : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_PreemptionManager;

    PreemptionManager();
    ~PreemptionManager() override;

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    virtual QDR::InterfaceRef<PreemptionManager> GetSelfReference()
    {
        return QDR::InterfaceRef<PreemptionManager>(this);
    }

    // True when the device is active afterwards. Contract: a device.
    bool ActivateDevice(const IPreemptableProxyRef& device);
    void DeactivateDevice(const IPreemptableProxyRef& device, DeactivateMode mode);
    bool IsActiveDevice(const IPreemptableProxyRef& device);
    void Reset();
    // Forgets the active device without telling it.
    void Shutdown();

private:
    IPreemptableProxyRef mActiveDevice;
    IPreemptableProxyRef mPendingDevice;
};

// The single instance, made when none exists.
QDR::InterfaceRef<PreemptionManager> CreatePreemptionManager();

} // namespace Zq
