// The value object of one arbitrary-data parameter of a KF effect: every
// request of the media layer becomes one arbitrary-data request to the
// effect (command 22) through its module, held weakly.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "BE/VideoFilter.h"
#include "Kvx/GuidLiteral.h"
#include "QDR/WeakReference.h"
#include "effecthost/KFVideoFilterModule.h"

namespace Zq {

// Adapts the media layer's operations on arbitrary parameter values to requests that an effect
// module answers. Creation takes no arguments and hands back a plain unknown reference, so the
// module and the parameter's identity arrive afterwards through the private interface. Until both
// setters have run, the module reference is empty and the identifiers are zero. Values cross this
// boundary either as flat byte vectors or as opaque handles.
inline constexpr QDR::IID kIID_IKFVideoFilterArbitraryDataPrivate =
    Kvx::detail::MakeGuid("2FD42ABA-D8F0-43DA-A741-9DC04775E82C");

class IKFVideoFilterArbitraryDataPrivate : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IKFVideoFilterArbitraryDataPrivate;
    virtual void SetModule(const QDR::InterfaceRef<IKFVideoFilterModule>& module) = 0; // 4
    virtual void SetIdentity(uint16_t id, int32_t refcon) = 0;                         // 5
};

class KFVideoFilterArbitraryData final : public BE::IVideoFilterArbData, public IKFVideoFilterArbitraryDataPrivate {
public:
    // The class creator of kKFVideoFilterArbitraryDataClassID.
    static void CreateInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    void DisposeValue(void* handle) override;
    void InterpolateValue(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, double t,
                          std::vector<uint8_t>& out) override;
    int32_t CompareValues(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) override;
    void FlattenValue(void* handle, std::vector<uint8_t>& out) override;
    void* UnflattenValue(const std::vector<uint8_t>& flat) override;
    virtual QDR::InterfaceRef<KFVideoFilterArbitraryData> GetSelfReference(); // 9

    void SetModule(const QDR::InterfaceRef<IKFVideoFilterModule>& module) override;
    void SetIdentity(uint16_t id, int32_t refcon) override;

    uint32_t GetFlatSize(void* handle);
    QDR::InterfaceRef<IKFVideoFilterModule> GetModuleInterface() const;

private:
    KFVideoFilterArbitraryData() = default;
    // Private, so outside code can neither delete the object nor place it on the stack; its
    // lifetime follows the reference count.
    ~KFVideoFilterArbitraryData() = default;
    // Takes the record by non-const reference, so an answer can come back in the same record.
    void Send(PF_ArbRequest& request) const;

    std::atomic<uint32_t> mCount{0};
    // A strong reference here would keep the effect's module alive for as long as this value
    // object exists.
    QDR::WeakReference mModule;
    uint16_t mID = 0;
    int16_t mZero = 0;
    int32_t mRefcon = 0;
};

} // namespace Zq
