// The effect's sequence data of a KF video filter: set-up, flatten,
// re-set-up and set-down, and the bytes the render graph takes out and
// hands back. The handle and its flattened flag live in the input record.
#include <cstring>

#include "Memory/Memory.h"
#include "effecthost/KFVideoFilter.h"

namespace Zq {
namespace {
CwlHandle AsCwl(PF_Handle h) { return reinterpret_cast<CwlHandle>(h); }
} // namespace

void KFVideoFilter::FlattenSequenceData()
{
    QDR::CriticalSectionLock lock(mLock);
    if (!mInData.GetSequenceData() || IsSequenceDataFlat())
        return;
    if ((Module().GetFlags() & PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING) == 0) {
        // The live bytes are the flat ones.
        mInData.SetSequenceFlag(1);
    } else {
        PF_OutData out{};
        if (CallEffect(PF_Cmd_SEQUENCE_FLATTEN, mInData.GetInData(), &out, nullptr, nullptr, nullptr, true) ==
            PF_Err_NONE) {
            mInData.SetSequenceData(out.sequence_data);
            mInData.SetSequenceFlag(1);
        }
    }
    if (!mInData.GetSequenceData())
        mSequenceSetUp = false;
}

void KFVideoFilter::UnflattenSequenceData()
{
    QDR::CriticalSectionLock lock(mLock);
    if (!IsSequenceDataFlat())
        return;
    if ((Module().GetFlags() & PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING) == 0) {
        mInData.SetSequenceFlag(0);
        return;
    }
    PF_OutData out{};
    if (CallEffect(PF_Cmd_SEQUENCE_RESETUP, mInData.GetInData(), &out, nullptr, nullptr, nullptr, true) ==
        PF_Err_NONE) {
        mInData.SetSequenceData(out.sequence_data);
        mInData.SetSequenceFlag(0);
    }
    DropRenderClones();
}

void KFVideoFilter::SetDownSequenceData()
{
    QDR::CriticalSectionLock lock(mLock);
    if (PF_Handle handle = mInData.GetSequenceData()) {
        if (!IsSequenceDataFlat()) {
            // Live data belongs to the effect.
            PF_OutData out{};
            (void)CallEffect(PF_Cmd_SEQUENCE_SETDOWN, mInData.GetInData(), &out, nullptr, nullptr, nullptr, true);
            DropRenderClones();
        } else {
            CwlDisposeHandle(AsCwl(handle));
        }
        mInData.SetSequenceData(nullptr);
    }
    mInData.SetSequenceFlag(1);
    mSequenceSetUp = false;
}

QDR::Result KFVideoFilter::GetSequenceData(std::vector<uint8_t>& out)
{
    QDR::CriticalSectionLock lock(mLock);
    if (!mInData.GetSequenceData())
        return QDR::kSuccess;
    FlattenSequenceData();
    PF_Handle handle = mInData.GetSequenceData();
    if (!handle)
        return QDR::kSuccess;
    const uint32_t size = CwlGetHandleSize(AsCwl(handle));
    // Too large to keep: said so rather than lost without a word.
    if (size >= uint32_t(kMaxSequenceDataSize))
        return kResultSequenceDataTooLarge;
    std::vector<uint8_t> bytes(size);
    if (size > 0)
        std::memcpy(bytes.data(), *AsCwl(handle), size);
    out = std::move(bytes);
    return QDR::kSuccess;
}

QDR::Result KFVideoFilter::SetSequenceData(const std::vector<uint8_t>& data)
{
    QDR::CriticalSectionLock lock(mLock);
    // The data being replaced goes first: flat bytes are the host's to
    // free, live data the effect's to set down.
    if (PF_Handle old = mInData.GetSequenceData()) {
        if (IsSequenceDataFlat()) {
            CwlDisposeHandle(AsCwl(old));
        } else {
            PF_OutData out{};
            (void)CallEffect(PF_Cmd_SEQUENCE_SETDOWN, mInData.GetInData(), &out, nullptr, nullptr, nullptr, true);
        }
        mInData.SetSequenceData(nullptr);
    }
    if (data.empty()) {
        mInData.SetSequenceData(nullptr);
        mInData.SetSequenceFlag(1);
    } else {
        CwlHandle handle = data.size() < UINT32_MAX ? CwlNewHandle(uint32_t(data.size())) : nullptr;
        mInData.SetSequenceData(reinterpret_cast<PF_Handle>(handle));
        if (handle) {
            std::memcpy(*handle, data.data(), data.size());
            mInData.SetSequenceFlag(1);
            UnflattenSequenceData();
        }
    }
    DropRenderClones();
    return QDR::kSuccess;
}

} // namespace Zq
