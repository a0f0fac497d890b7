// Video frames: pixels of one pixel format with their size, row stride,
// pixel aspect ratio, field order and origin. Callers number some of the
// operations ("slot 4 its bounds"), so the order below is fixed: the
// first own operation is slot 4.
#pragma once

#include <cstdint>

#include "FrameKit/Catalogue.h"
#include "QDR/InterfaceRef.h"
#include "qelmediatypes/MediaTypes.h"

namespace Kvx {

struct FrameRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

struct FramePoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const FramePoint&, const FramePoint&) = default;
};

class IVideoFrame : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoFrame;
    virtual FrameRect GetBounds() = 0;                                 // 4
    virtual qelmediatypes::PixelFormat GetPixelFormat() = 0;           // 5
    virtual qelmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0; // 6
    virtual FramePoint GetOrigin() = 0;                                // 7
    virtual void SetOrigin(FramePoint origin) = 0;                     // 8
    // A frame that stands for a picture it does not hold (missing media):
    // nothing may be read from or copied into it.
    virtual bool IsOffline() = 0;                                      // 9
    virtual void SetFieldType(qelmediatypes::FieldType fieldType) = 0; // 10
    virtual qelmediatypes::FieldType GetFieldType() = 0;               // 11
    virtual int32_t GetRowBytes() = 0;                                 // 12
    // Address of the first line; the frame owns the memory.
    virtual void* GetPixels() = 0;                                         // 13
    virtual uint64_t GetBufferSize() = 0;                                  // 14
    virtual void SetPixelAspectRatio(qelmediatypes::PixelAspectRatio) = 0; // 15
    // How the alpha channel is to be read; carried from frame to frame.
    virtual qelmediatypes::AlphaChannel GetAlphaChannel() = 0;           // 16
    virtual void SetAlphaChannel(qelmediatypes::AlphaChannel alpha) = 0; // 17
    // Set once the frame holds a finished picture.
    virtual bool IsComplete() = 0;               // 18
    virtual void SetComplete(bool complete) = 0; // 19
    virtual void SetOffline(bool offline) = 0;   // 20
};
// The pieces also call this face the frame kit.
using IFrameKit = IVideoFrame;

class IFrameBuffer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IFrameBuffer;
    virtual void* GetData() = 0;     // 4
    virtual uint64_t GetSize() = 0;  // 5
    virtual int32_t GetStride() = 0; // 6
};

class IFrameBufferState : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IFrameBufferState;
    // Sets every byte to transparent black of the frame's format.
    virtual void Clear() = 0; // 4
    // Marks the contents as changed by someone who wrote through a pointer.
    virtual void MarkWritten() = 0; // 5
    // 0 while the buffer is known to be clear, negative otherwise.
    virtual int32_t GetClearState() = 0; // 6
};

class IFramePixelAccess : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IFramePixelAccess;
    virtual void* GetFirstLine() = 0; // 4
};

// Lines of a frame by field: field 0 starts at the first line, field 1 at
// the second, each stepping two lines.
class IFrameFieldAccess : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IFrameFieldAccess;
    virtual qelmediatypes::FieldType GetFieldType() = 0; // 4
    virtual int32_t GetRowBytes() = 0;                   // 5
    virtual void* GetFirstFieldLine() = 0;               // 6
    virtual void* GetSecondFieldLine() = 0;              // 7
    virtual int32_t GetFieldRowBytes() = 0;              // 8
};

} // namespace Kvx
