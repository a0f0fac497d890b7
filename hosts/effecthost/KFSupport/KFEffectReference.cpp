/*
 * Keeps the host-side state behind the opaque effect pointer that callbacks receive: module, clip
 * item, sequence, parameters and time offset. ValidateEffectReference checks such a pointer before
 * it is used as an object. The clip item and the sequence are held weakly, so their getters
 * upgrade the reference and callers have to expect an empty result. UpdateTimeOffset has to run
 * after SetClipTrackItem, since MapLayerTime adds the stored offset and does not compute it.
 */
#include "effecthost/KFEffectReference.h"

#include "BE/Catalogue.h"
#include "BE/Sequence.h"
#include "QDR/Exceptions.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {
constexpr char kMosaicMatchName[] = "KF.KSTV Mosaic";

// An object without the weak reference interface raises an exception here, before the setter
// assigns, so the earlier reference stays in place.
QDR::WeakReference WeakOf(QDR::QDRUnknown* object)
{
    auto capable = QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(object);
    if (!capable)
        throw QDR::NullInterfaceException();
    return capable->GetWeakReference();
}
} // namespace

PF_Err NotImplementedStub() { return PF_Err_NOT_IMPLEMENTED; }

PF_Err ZeroStub() { return PF_Err_NONE; }

KFEffectReference::KFEffectReference() = default;
KFEffectReference::KFEffectReference(const KFEffectReference&) = default;
KFEffectReference& KFEffectReference::operator=(const KFEffectReference&) = default;
KFEffectReference::~KFEffectReference() = default;

void KFEffectReference::SetCachedModule(const KFVideoFilterModuleRef& module) { mCachedModule = module; }

bool KFEffectReference::ValidateEffectReference(const void* effectRef)
{
    if (!effectRef) {
        // Reported, not raised: the callback answers 516 to the plug-in.
        try {
            zereviz::config::CheckInputContract(false, "inEffectRef != NULL", "KFSupport/KFEffectReference", 1);
        } catch (...) {
        }
        return false;
    }
    // A real reference is always aligned; a stray pointer is not read as one.
    if (reinterpret_cast<uintptr_t>(effectRef) % alignof(KFEffectReference) != 0)
        return false;
    // Both markers must match, so memory that resembles a reference only at its head is refused.
    auto* ref = static_cast<const KFEffectReference*>(effectRef);
    return ref->mMarkerHead == kMarkerHead && ref->mMarkerTail == kMarkerTail;
}

KFVideoFilterModuleRef KFEffectReference::GetEffectModule()
{
    // A cached module wins over the factory. The result of a lookup by mModuleID is not cached, so
    // without SetCachedModule each call searches again.
    if (mCachedModule)
        return mCachedModule;
    auto factory = KFVideoFilterFactory::Shared::Get();
    return factory->FindModuleByID(mModuleID);
}

bool KFEffectReference::IsMosaicEffect()
{
    // The name comparison runs once and the answer is kept, even when no module was found, which
    // counts as no. The module therefore has to be known before the first call.
    if (!mMosaicChecked) {
        KFVideoFilterModuleRef module = GetEffectModule();
        mIsMosaic = module && module->GetMatchName() == QDR::ImmutableString(kMosaicMatchName);
        mMosaicChecked = true;
    }
    return mIsMosaic;
}

void KFEffectReference::SetOwnerReference(QDR::QDRUnknown* owner)
{
    if (!owner)
        mOwner.Reset();
    else
        mOwner = WeakOf(owner);
}

BE::ISequenceRef KFEffectReference::GetSequence() const { return mOwner.Upgrade<BE::ISequence>(); }

void KFEffectReference::SetClipTrackItem(QDR::QDRUnknown* item)
{
    if (!item)
        mClipTrackItem.Reset();
    else
        mClipTrackItem = WeakOf(item);
}

BE::IClipTrackItemRef KFEffectReference::GetClipTrackItem() const
{
    return mClipTrackItem.Upgrade<BE::IClipTrackItem>();
}

void KFEffectReference::SetComponentParams(const std::vector<BE::IComponentParamRef>& params)
{
    mComponentParams = params;
    // With an unchanged count the records keep their other fields and only take the new parameter:
    // 7 parameters over 7 records lose nothing. Going from 7 to 8 rebuilds all 8 with default
    // fields.
    if (mUpdateRecords.size() == params.size()) {
        for (size_t i = 0; i < params.size(); ++i)
            mUpdateRecords[i].param = params[i];
        return;
    }
    mUpdateRecords.clear();
    for (const auto& param : params) {
        VideoFilterUpdateUI record;
        record.param = param;
        mUpdateRecords.push_back(record);
    }
}

BE::IComponentParamRef KFEffectReference::GetParamEntry(int32_t index) const
{
    // The cast folds the negative case into one comparison: -1 becomes 4294967295, which is beyond
    // the size.
    if (uint32_t(index) >= mComponentParams.size())
        return {};
    return mComponentParams[size_t(index)];
}

// The media model's clip track items have no parent item, so the offset is
// the media's start time and the layer time adds it.
qelmediatypes::TickTime KFEffectReference::GetClipTimeOffset(const BE::IClipTrackItemRef& item)
{
    if (!item) {
        // The contract is reported; the caller sees the missing interface.
        try {
            zereviz::config::CheckInputContract(false, "inClipTrackItem != 0", "KFSupport/KFEffectReference", 1);
        } catch (...) {
        }
        throw QDR::NullInterfaceException();
    }
    // A missing link leaves the rest of the chain empty, so the single media test below covers
    // every step.
    BE::IChildClipRef child = item->GetChildClip();
    BE::IClipRef clip = child ? child->GetClip() : BE::IClipRef();
    BE::IMediaRef media = clip ? clip->GetMedia() : BE::IMediaRef();
    if (!media)
        throw QDR::NullInterfaceException();
    return media->GetStartTime();
}

void KFEffectReference::UpdateTimeOffset()
{
    // Without a live clip item the previous offset stays as it was.
    if (BE::IClipTrackItemRef item = GetClipTrackItem())
        mTimeOffset = GetClipTimeOffset(item);
}

qelmediatypes::TickTime KFEffectReference::MapLayerTime(qelmediatypes::TickTime t) const
{
    if (mNoTimeMapping || mTimeOffset == qelmediatypes::kTime_Invalid)
        return t;
    if (!GetClipTrackItem())
        throw QDR::NullInterfaceException();
    return t + mTimeOffset;
}

int32_t KFEffectReference::GetOwnTrackIdentifier() const
{
    BE::ISequenceRef sequence = GetSequence();
    if (!sequence)
        return 0;
    // An item that offers no track interface falls back to index 0. A negative index yields no
    // track and so the identifier 0.
    int32_t index = 0;
    if (auto item = QDR::QueryInterfaceRef<BE::ITrackItem>(GetClipTrackItem()))
        index = item->GetTrackIndex();
    BE::ITrackGroupRef group = sequence->GetTrackGroup(BE::kMediaType_Video);
    BE::ITrackRef track = group && index >= 0 ? group->GetTrack(uint32_t(index)) : BE::ITrackRef();
    return track ? track->GetTrackID() : 0;
}

} // namespace Zq
