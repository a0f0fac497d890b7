// The standard filters: the output sequence of an encode built from the
// source, with motion, crop and Gaussian blur on every video track item of
// the clip and the clip's frame-blending and scale-to-frame-size options.
// The encoder derives from StandardFilters.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "BE/Sequence.h"
#include "transcodecore/EngineConstants.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/PixelAspectRatio.h"

namespace TranscodeCore {

// Four margins or a frame rectangle: left, top, right, bottom.
struct FilterRect {
    // The type does not tell which reading applies: {0, 0, 100, 50} is a frame 100 wide and 50
    // high, but as margins it takes 100 off the right and 50 off the bottom. The default, all
    // zeros, is an empty frame or no margins.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const FilterRect&, const FilterRect&) = default;
};

// Crop types.
inline constexpr int32_t kCropType_ScaleToFit = 0;
inline constexpr int32_t kCropType_BlackBorders = 1;
inline constexpr int32_t kCropType_ChangeOutputSize = 2;

// The narrow view for holders of an interface reference: crop settings only. Blur, frame blending
// and building the sequence are reached through StandardFilters itself.
class IStandardFilters : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IStandardFilters;
    // The trailing numbers give each method's place after the inherited AddRef, Release and
    // QueryInterface. Calls go by position, so a method inserted or moved here shifts those after
    // it for every caller built against the old order.
    virtual void SetCropState(bool on) = 0;               // 4
    virtual bool GetCropState() = 0;                      // 5
    virtual void SetCropType(int32_t type) = 0;           // 6
    virtual int32_t GetCropType() = 0;                    // 7
    virtual void SetCropRect(const FilterRect& rect) = 0; // 8
    virtual FilterRect GetCropRect() = 0;                 // 9
};

class TRANSCODECORE_EXPORT StandardFilters : public IStandardFilters {
public:
    StandardFilters();

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // The encoder overrides these four.
    void SetCropState(bool on) override;
    bool GetCropState() override;
    void SetCropType(int32_t type) override;
    int32_t GetCropType() override { return mCropType; }
    void SetCropRect(const FilterRect& rect) override;
    // Answers a copy, so changing the result leaves the stored rectangle alone; a new one goes in
    // through SetCropRect.
    FilterRect GetCropRect() override { return mCropRect; }

    virtual QDR::InterfaceRef<StandardFilters> GetSelfRef();
    virtual void SetGaussianBlur(bool on, double blurriness, int32_t dimension);
    virtual bool GetGaussianBlurState() { return mBlurState; }
    // The status is the return value; the built sequence comes back separately, through
    // outputSequence.
    virtual QDR::Result
    BuildFilteredSequence(const BE::ISequenceRef& sourceSequence, const SourceMedia& sourceMedia,
                          const FilterRect& outputRect, qelmediatypes::FrameRate videoRate,
                          qelmediatypes::PixelAspectRatio pixelAspectRatio, qelmediatypes::FieldType fieldType,
                          qelmediatypes::FrameRate audioSampleRate, Kvx::AudioChannelType audioChannelType,
                          const QDR::InterfaceRef<QDR::QDRUnknown>& hostReference, BE::ISequenceRef& outputSequence);

    // For the encoder and for tests.
    void SetFrameBlending(bool on) { mFrameBlending = on; }
    bool GetFrameBlending() const { return mFrameBlending; }
    double GetBlurriness() const { return mBlurriness; }
    int32_t GetBlurDimension() const { return mBlurDimension; }
    BE::ISequenceRef GetFilteredSequence() const { return mFilteredSequence; }

protected:
    // Protected, so outside code can neither delete the object nor put one on the stack; its life
    // is ruled by AddRef and Release. Virtual through the base, so a derived encoder is destroyed
    // whole.
    ~StandardFilters() override;

    // What one track item's values are worked out from.
    struct CropGeometry {
        // Sizes and scales start at zero, so a geometry must be filled in before any of them
        // serves as a divisor or a factor.
        uint32_t outputWidth = 0;
        uint32_t outputHeight = 0;
        int32_t positionX = 0;
        int32_t positionY = 0;
        uint32_t sourceWidth = 0;
        uint32_t sourceHeight = 0;
        // Signed: margins from a preset may reach the source size.
        int64_t croppedWidth = 0;
        // A source height of 720 with margins of 400 and 400 leaves -80; an unsigned 32-bit field
        // would hold 4294967216. Widen an operand to int64_t before subtracting, since uint32_t
        // mixed with int32_t is computed unsigned and wraps before it is stored here.
        int64_t croppedHeight = 0;
        float scaleX = 0.0f;
        float scaleY = 0.0f;
        qelmediatypes::PixelAspectRatio sourcePixelAspectRatio;
    };
    using CropGeometryPtr = std::shared_ptr<CropGeometry>;

    void RunAction(const BE::IActionExecutorRef& executor, const BE::IActionRef& action, bool flag);
    // The argument's type picks the overload: 1 goes to int32_t, 1.0f to float, 1.0 to double. A
    // uint32_t or int64_t value, such as outputWidth or croppedWidth, is ambiguous among them and
    // needs a cast to the type the parameter holds.
    void SetKeyframeValue(const BE::ISequenceRef& target, bool value, const BE::IComponentParamRef& param,
                          qelmediatypes::TickTime time);
    void SetKeyframeValue(const BE::ISequenceRef& target, float value, const BE::IComponentParamRef& param,
                          qelmediatypes::TickTime time);
    void SetKeyframeValue(const BE::ISequenceRef& target, double value, const BE::IComponentParamRef& param,
                          qelmediatypes::TickTime time);
    void SetKeyframeValue(const BE::ISequenceRef& target, int32_t value, const BE::IComponentParamRef& param,
                          qelmediatypes::TickTime time);
    void SetKeyframeValue(const BE::ISequenceRef& target, const Kvx::KeyframePoint& value,
                          const BE::IComponentParamRef& param, qelmediatypes::TickTime time);
    void SetMotionAndCropEnabled(bool motionOn, bool cropOn);
    void SetBlurEnabled(bool on);
    void UpdateFilterValues();
    void ApplyMotionValues(const BE::ISequenceRef& sequence, const BE::IClipTrackItemRef& item,
                           const CropGeometryPtr& geometry);
    void ApplyCropValues(const BE::ISequenceRef& sequence, const BE::IClipTrackItemRef& item,
                         const CropGeometryPtr& geometry);
    // Takes no geometry, unlike the motion and crop writers: blurriness and dimension are settings
    // of the whole object, not worked out per track item.
    void ApplyBlurValues(const BE::ISequenceRef& sequence, const BE::IClipTrackItemRef& item);

private:
    // Has no body here, so it can be instantiated only where its definition is visible. Being
    // private, it is out of reach of derived classes, which use the SetKeyframeValue overloads.
    template <class T>
    void WriteKeyframe(const BE::ISequenceRef& target, const T& value, const BE::IComponentParamRef& param,
                       qelmediatypes::TickTime time);
    void FetchFilters(bool required);
    // The components of a clip track item's chain, for the value writes.
    std::vector<BE::IComponentRef> ChainOf(const BE::IClipTrackItemRef& item);
    void ClearTimeVarying(const BE::ISequenceRef& sequence, const BE::IComponentParamRef& param);

    // Starts at zero, so a new object belongs to nobody until the first AddRef. Atomicity covers
    // the count alone; the settings below are plain members.
    std::atomic<int32_t> mRefCount{0};
    bool mFrameBlending = false;
    BE::IVideoFilterRef mMotionFilter;
    BE::IVideoFilterRef mCropFilter;
    BE::IVideoFilterRef mBlurFilter;
    std::vector<BE::ITrackItemRef> mTrackItems;
    BE::ISequenceRef mFilterSource;
    BE::ISequenceRef mFilteredSequence;
    bool mCropState = false;
    bool mBlurState = false;
    // Zero is kCropType_ScaleToFit, the type in force until another is set.
    int32_t mCropType = 0;
    FilterRect mCropRect;
    double mBlurriness = 0.0;
    int32_t mBlurDimension = 0;
    qelmediatypes::FrameRate mSourceFrameRate;
    FilterRect mOutputRect;
    FilterRect mSourceRect;
    qelmediatypes::PixelAspectRatio mOutputPixelAspectRatio;
};

} // namespace TranscodeCore
