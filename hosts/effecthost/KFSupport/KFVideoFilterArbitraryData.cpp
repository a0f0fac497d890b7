#include "effecthost/KFVideoFilterArbitraryData.h"

#include <cstring>

#include "QDR/Exceptions.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {
constexpr QDR::Result kResultNoInterface = int32_t(0xA00A0001);
constexpr int32_t kCompareUnanswered = 3;
} // namespace

void KFVideoFilterArbitraryData::CreateInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<BE::IVideoFilterArbData*>(new KFVideoFilterArbitraryData()));
}

uint32_t KFVideoFilterArbitraryData::AddRef() { return mCount.fetch_add(1) + 1; }

uint32_t KFVideoFilterArbitraryData::Release()
{
    const uint32_t left = mCount.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

QDR::Result KFVideoFilterArbitraryData::QueryInterface(const QDR::IID& iid, void** out)
{
    void* face = nullptr;
    if (iid == BE::IVideoFilterArbData::kIID || iid == QDR::QDRUnknown::kIID)
        face = static_cast<BE::IVideoFilterArbData*>(this);
    else if (iid == IKFVideoFilterArbitraryDataPrivate::kIID)
        face = static_cast<IKFVideoFilterArbitraryDataPrivate*>(this);
    if (!face) {
        *out = nullptr;
        return kResultNoInterface;
    }
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

QDR::InterfaceRef<KFVideoFilterArbitraryData> KFVideoFilterArbitraryData::GetSelfReference()
{
    return QDR::InterfaceRef<KFVideoFilterArbitraryData>(this);
}

void KFVideoFilterArbitraryData::SetModule(const QDR::InterfaceRef<IKFVideoFilterModule>& module)
{
    zereviz::config::CheckInputContract(bool(module), "inKFFilterModule != 0", "KFSupport/KFVideoFilterArbitraryData",
                                        1);
    auto capable = QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(module);
    zereviz::config::CheckInputContract(bool(capable), "QDR::IWeakReferenceCapableRef(inKFFilterModule) != 0",
                                        "KFSupport/KFVideoFilterArbitraryData", 2);
    if (!capable)
        throw QDR::NullInterfaceException();
    mModule = capable->GetWeakReference();
}

void KFVideoFilterArbitraryData::SetIdentity(uint16_t id, int32_t refcon)
{
    mID = id;
    mRefcon = refcon;
}

QDR::InterfaceRef<IKFVideoFilterModule> KFVideoFilterArbitraryData::GetModuleInterface() const
{
    return mModule.Upgrade<IKFVideoFilterModule>();
}

void KFVideoFilterArbitraryData::Send(PF_ArbRequest& request) const
{
    request.id = int16_t(mID);
    request.padding = mZero;
    request.refcon = mRefcon;
    // Without the module nothing is sent and the defaults stand.
    if (QDR::InterfaceRef<IKFVideoFilterModule> module = GetModuleInterface())
        (void)module->ArbitraryCallback(&request);
}

void KFVideoFilterArbitraryData::DisposeValue(void* handle)
{
    PF_ArbRequest request{};
    request.which_function = PF_Arbitrary_DISPOSE_FUNC;
    request.u.dispose_func_params.arbH = static_cast<PF_Handle>(handle);
    Send(request);
}

uint32_t KFVideoFilterArbitraryData::GetFlatSize(void* handle)
{
    uint32_t size = 0;
    PF_ArbRequest request{};
    request.which_function = PF_Arbitrary_FLAT_SIZE_FUNC;
    request.u.flat_size_func_params.arbH = static_cast<PF_Handle>(handle);
    request.u.flat_size_func_params.flat_data_sizePL = &size;
    Send(request);
    return size;
}

void KFVideoFilterArbitraryData::FlattenValue(void* handle, std::vector<uint8_t>& out)
{
    out.clear();
    if (!handle)
        return;
    const uint32_t size = GetFlatSize(handle);
    if (size == 0)
        return;
    std::vector<uint8_t> buffer(size, 0);
    PF_ArbRequest request{};
    request.which_function = PF_Arbitrary_FLATTEN_FUNC;
    request.u.flatten_func_params.arbH = static_cast<PF_Handle>(handle);
    request.u.flatten_func_params.buf_sizeL = size;
    request.u.flatten_func_params.flat_dataPV = buffer.data();
    Send(request);
    out = std::move(buffer);
}

void* KFVideoFilterArbitraryData::UnflattenValue(const std::vector<uint8_t>& flat)
{
    PF_Handle handle = nullptr;
    PF_ArbRequest request{};
    request.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    request.u.unflatten_func_params.buf_sizeL = uint32_t(flat.size());
    request.u.unflatten_func_params.flat_dataPV = flat.empty() ? nullptr : flat.data();
    request.u.unflatten_func_params.arbPH = &handle;
    Send(request);
    return handle;
}

void KFVideoFilterArbitraryData::InterpolateValue(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to,
                                                  double t, std::vector<uint8_t>& out)
{
    void* a = UnflattenValue(from);
    void* b = UnflattenValue(to);
    PF_Handle result = nullptr;
    PF_ArbRequest request{};
    request.which_function = PF_Arbitrary_INTERP_FUNC;
    request.u.interp_func_params.left_arbH = static_cast<PF_Handle>(a);
    request.u.interp_func_params.right_arbH = static_cast<PF_Handle>(b);
    request.u.interp_func_params.tF = t;
    request.u.interp_func_params.interpPH = &result;
    Send(request);
    FlattenValue(result, out);
    DisposeValue(a);
    DisposeValue(b);
    DisposeValue(result);
}

int32_t KFVideoFilterArbitraryData::CompareValues(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    void* ha = UnflattenValue(a);
    void* hb = UnflattenValue(b);
    int32_t result = kCompareUnanswered;
    PF_ArbRequest request{};
    request.which_function = PF_Arbitrary_COMPARE_FUNC;
    request.u.compare_func_params.a_arbH = static_cast<PF_Handle>(ha);
    request.u.compare_func_params.b_arbH = static_cast<PF_Handle>(hb);
    request.u.compare_func_params.compareP = &result;
    Send(request);
    DisposeValue(ha);
    DisposeValue(hb);
    return result;
}

} // namespace Zq
