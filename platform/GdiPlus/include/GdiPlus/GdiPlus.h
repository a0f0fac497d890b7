// Stand-in for the image library the still importer calls: start-up and
// shut-down with a token, images loaded from a path by their content (GIF,
// BMP and DIB, icons), frames in the time dimension, the frame-delay and
// orientation properties, rotate-flip, thumbnails, 32-bit ARGB bitmaps over
// caller memory and scaled drawing of one image into another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {

using WCHAR = char16_t;
using BYTE = uint8_t;
using INT = int32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using WORD = uint16_t;
using BOOL = int32_t;
using ULONG_PTR = uintptr_t;
using PROPID = uint32_t;

enum Status : int32_t {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    PropertyNotFound = 19,
    GdiplusNotInitialized = 18,
};

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = 0;
    BOOL SuppressExternalCodecs = 0;
};
struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// Version 1 only; every image call needs a start-up that is not shut down.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

// Rotation clockwise by 90 degrees times the low two bits, then a
// horizontal flip when bit 2 is set (6: the vertical flip alone).
enum RotateFlipType : int32_t {
    RotateNoneFlipNone = 0,
    Rotate90FlipNone = 1,
    Rotate180FlipNone = 2,
    Rotate270FlipNone = 3,
    RotateNoneFlipX = 4,
    Rotate90FlipX = 5,
    Rotate180FlipX = 6,
    Rotate270FlipX = 7,
    RotateNoneFlipY = Rotate180FlipX,
};

using PixelFormat = int32_t;
// 32 bits per pixel, bytes B, G, R, A in memory, alpha not premultiplied.
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;

struct GUID {
    uint32_t Data1;
    uint16_t Data2, Data3;
    uint8_t Data4[8];
    friend bool operator==(const GUID&, const GUID&) = default;
};
// The time dimension: the frames of an animated image.
inline constexpr GUID FrameDimensionTime = {
    0x8F3A51C2, 0x6B0D, 0x4E27, {0x9A, 0x61, 0x2C, 0x5E, 0x7B, 0x14, 0xD3, 0x08}};

// Property values: `length` bytes at `value`, inside the caller's buffer.
struct PropertyItem {
    PROPID id;
    ULONG length;
    WORD type;
    void* value;
};
inline constexpr PROPID PropertyTagOrientation = 0x0112; // 274: one SHORT, EXIF values 1 to 8
inline constexpr PROPID PropertyTagFrameDelay = 0x5100;  // one LONG per frame, hundredths of a second
inline constexpr WORD PropertyTagTypeShort = 3;
inline constexpr WORD PropertyTagTypeLong = 4;

namespace detail {
struct Picture;
struct Decoded;
} // namespace detail

class Image {
public:
    // Loads by content, whatever the extension. GetLastStatus says how it
    // went: Ok, OutOfMemory (also for pictures too large to hold), or
    // another failure; a failed image reports width and height 0.
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = 0);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Status GetLastStatus() const { return mStatus; }
    UINT GetWidth();
    UINT GetHeight();
    UINT GetFrameDimensionsCount();
    Status GetFrameDimensionsList(GUID* ids, UINT count);
    UINT GetFrameCount(const GUID* dimension);
    // Selects a frame of the time dimension; the rotation of the earlier
    // frame is dropped.
    Status SelectActiveFrame(const GUID* dimension, UINT index);
    // 0 when the image has no such property.
    UINT GetPropertyItemSize(PROPID id);
    Status GetPropertyItem(PROPID id, UINT size, PropertyItem* buffer);
    Status RotateFlip(RotateFlipType type);
    // A new image of the active frame scaled to width x height (the caller
    // deletes it); null on failure.
    Image* GetThumbnailImage(UINT width, UINT height, void* callback = nullptr, void* callbackData = nullptr);

protected:
    Image() = default;
    friend class Graphics;
    // The active frame as pixels (after rotation), or null.
    detail::Picture* Pixels();

    Status mStatus = Ok;
    std::shared_ptr<const detail::Decoded> mSource;
    std::unique_ptr<detail::Picture> mPicture;
    UINT mFrame = 0;
    std::vector<RotateFlipType> mTurns;
    bool mThumbnail = false;
    // Over caller memory (Bitmap)
    BYTE* mScan0 = nullptr;
    INT mStride = 0;
};

class Bitmap : public Image {
public:
    explicit Bitmap(const WCHAR* filename, BOOL useEmbeddedColorManagement = 0);
    // A bitmap over the caller's memory: `stride` bytes from one row to the
    // next, the first row the picture's top line. Only 32bppARGB with a
    // positive stride.
    Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
    ~Bitmap() override;
};

class Graphics {
public:
    // Drawing into a bitmap over caller memory.
    explicit Graphics(Image* image);
    static Graphics* FromImage(Image* image) { return new Graphics(image); }
    Status GetLastStatus() const { return mStatus; }
    // The image's active frame scaled into the rectangle (bilinear; an exact
    // copy at 1:1), composited over what is there by its alpha.
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);

private:
    Image* mTarget = nullptr;
    Status mStatus = Ok;
};

namespace Testing {
// Which kind of image the last DrawImage drew: a loaded image or a
// thumbnail.
enum class DrawSource { None, Image, Thumbnail };
DrawSource LastDrawSource();
void ResetLastDrawSource();
// Start-ups not yet shut down.
int ActiveStartups();
// Writes a test image: width x height pixels, blue = x * 255 / (width - 1),
// green = y * 255 / (height - 1), red 0x40, alpha 255; with `orientation`
// (1 to 8) it carries property 274 with that value. No picture format
// carries that property here, so this face is how it is tested.
bool WriteTestImage(const std::string& path, uint32_t width, uint32_t height, uint16_t orientation);
} // namespace Testing

} // namespace Gdiplus
