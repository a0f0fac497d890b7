// The render values of one KF effect call: size, field, deinterlace mode
// (the quality word), pixel aspect ratio, resolution scale, one-field flag.
#pragma once

#include <cstdint>

#include "qelmediatypes/MediaTypes.h"
#include "qelmediatypes/PixelAspectRatio.h"

namespace Zq {

class KFRenderState {
public:
    uint32_t GetWidth() const { return mWidth; }
    void SetWidth(uint32_t v) { mWidth = v; }
    uint32_t GetHeight() const { return mHeight; }
    void SetHeight(uint32_t v) { mHeight = v; }
    // 0 first field, 1 second field, 2 whole frame.
    int32_t GetRenderedField() const { return mRenderedField; }
    void SetRenderedField(int32_t v) { mRenderedField = v; }
    qelmediatypes::FieldType GetFieldType() const { return mFieldType; }
    void SetFieldType(qelmediatypes::FieldType v) { mFieldType = v; }
    // One 32-bit field, known by both names.
    int32_t GetQuality() const { return mQuality; }
    void SetQuality(int32_t v) { mQuality = v; }
    int32_t GetDeinterlaceMode() const { return mQuality; }
    void SetDeinterlaceMode(int32_t v) { mQuality = v; }
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() const { return mPixelAspectRatio; }
    void SetPixelAspectRatio(qelmediatypes::PixelAspectRatio v) { mPixelAspectRatio = v; }
    float GetScale() const { return mScale; }
    void SetScale(float v) { mScale = v; }
    bool GetHalfHeight() const { return mHalfHeight; }
    void SetHalfHeight(bool v) { mHalfHeight = v; }

private:
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    int32_t mRenderedField = 2;
    qelmediatypes::FieldType mFieldType = qelmediatypes::kFieldType_Invalid;
    int32_t mQuality = 1;
    qelmediatypes::PixelAspectRatio mPixelAspectRatio;
    float mScale = 1.0f;
    bool mHalfHeight = false;
};

} // namespace Zq
