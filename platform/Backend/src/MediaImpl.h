// The model's media, sources, clips and master clips, shared with the
// sequences that play them.
#pragma once

#include "BE/Sequence.h"
#include "MarkerImpl.h"
#include "Model.h"
#include "PropertyStore.h"

namespace BE::detail {

class MasterClip;

class Clip : public QDR::ObjectImpl<Clip, IClip, IVideoClipOptions, PropertyMapFace, IMarkerOwner,
                                    QDR::IWeakReferenceCapable, IContent> {
public:
    Clip(MasterClip* owner, MediaType type, IMediaRef media) : mOwner(owner), mType(type), mMedia(std::move(media)) {}

    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (iid == IVideoClipOptions::kIID && mType != kMediaType_Video) {
            *out = nullptr;
            return QDR::kResultNotSupported;
        }
        return ObjectImpl::QueryInterface(iid, out);
    }

    MediaType GetMediaType() override { return mType; }
    IMasterClipRef GetMasterClip() override;
    IMediaRef GetMedia() override { return mMedia; }
    qelmediatypes::TickTime GetStartTime() override { return qelmediatypes::kTime_Zero; }
    qelmediatypes::TickTime GetDuration() override;

    bool GetFrameBlending() override { return mFrameBlending; }
    bool GetScaleToFrameSize() override { return mScaleToFrameSize; }
    void Reserved6() override {}
    void Reserved7() override {}
    void Reserved8() override {}
    void Reserved9() override {}
    void Reserved10() override {}
    void Reserved11() override {}
    void Reserved12() override {}
    void Reserved13() override {}
    void Reserved14() override {}
    void Reserved15() override {}
    void Reserved16() override {}
    void Reserved17() override {}
    void Reserved18() override {}
    void Reserved19() override {}
    void Reserved20() override {}
    void Reserved21() override {}
    IActionRef CreateSetFrameBlendingAction(bool on) override;
    IActionRef CreateSetScaleToFrameSizeAction(bool on) override;

    IMarkersRef GetMarkers() override;
    bool HasProxies() override;

    void Detach() { mOwner = nullptr; }

private:
    MasterClip* mOwner; // the master clip owns its clips
    MediaType mType;
    IMediaRef mMedia;
    bool mFrameBlending = false;
    bool mScaleToFrameSize = false;
};

class MasterClip
    : public QDR::ObjectImpl<MasterClip, IMasterClip, ExecutorFace, IMarkerOwner, QDR::IWeakReferenceCapable> {
public:
    MasterClip(std::vector<IMediaRef> media, int32_t timeDisplay);
    MasterClip(ISequenceRef sequence, ISourceFactoryRef factory);
    ~MasterClip() override;

    zereviz::UTF16String GetName() override { return mName; }
    IActionRef CreateSetNameAction(const zereviz::UTF16String& name) override;
    bool HasMedia(MediaType type) override { return GetClipCount(type) > 0; }
    uint32_t GetClipCount(MediaType type) override;
    IClipRef GetClip(MediaType type, uint32_t index) override;
    uint32_t GetMediaCount() override { return uint32_t(mMedia.size()); }
    IMediaRef GetMedia(uint32_t index) override { return index < mMedia.size() ? mMedia[index] : IMediaRef(); }
    qelmediatypes::TickTime GetDuration() override;
    int32_t GetTimeDisplay() override { return mTimeDisplay; }
    IMarkersRef GetMarkers() override { return mMarkers; }

    const ISequenceRef& Sequence() const { return mSequence; }

private:
    zereviz::UTF16String mName;
    std::vector<IMediaRef> mMedia;
    ISequenceRef mSequence;
    ISourceFactoryRef mSourceFactory;
    int32_t mTimeDisplay = 0;
    std::vector<QDR::InterfaceRef<Clip>> mClips;
    IMarkersRef mMarkers = MarkerFactory::CreateMarkers();
};

MasterClip* AsMasterClip(const IMasterClipRef& clip);

} // namespace BE::detail
