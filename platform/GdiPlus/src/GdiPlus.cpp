// Images, bitmaps over caller memory and drawing.
#include "GdiPlus/GdiPlus.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "Decoders.h"

namespace Gdiplus {

namespace {

// Guards both the token set and the counter, since start-up and shut-down may run on different
// threads.
std::mutex sLock;
std::set<ULONG_PTR> sTokens;
ULONG_PTR sNextToken = 0x5100;
// Atomic because DrawImage sets it without taking the lock.
std::atomic<int> sLastDraw{int(Testing::DrawSource::None)};

// True while at least one token remains, so one caller's shut-down does not end the start-up of
// another.
bool Started()
{
    std::lock_guard<std::mutex> g(sLock);
    return !sTokens.empty();
}

std::string Utf8(const WCHAR* s)
{
    std::string out;
    if (!s)
        return out;
    for (size_t i = 0; s[i]; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written
            // below as F0 9F 98 80. Looking one unit ahead stays inside the string, because the
            // terminator follows the last unit.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F)),
                out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

constexpr size_t kMaxFileBytes = size_t(256) << 20;

// Reads the whole file into memory and decodes it there. `out` is assigned only on success, so a
// failed image keeps a null `mSource`, which the Image methods test for. The size is checked
// before the buffer is allocated, and the file is closed on a single path whatever the outcome of
// the reads.
Status Load(const WCHAR* filename, std::shared_ptr<const detail::Decoded>& out)
{
    if (!Started())
        return GdiplusNotInitialized;
    if (!filename)
        return InvalidParameter;
    std::FILE* f = std::fopen(Utf8(filename).c_str(), "rb");
    if (!f)
        return Win32Error;
    std::vector<uint8_t> bytes;
    Status s = Ok;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        std::rewind(f);
        if (size < 0)
            s = Win32Error;
        else if (size_t(size) > kMaxFileBytes)
            s = OutOfMemory;
        else {
            bytes.resize(size_t(size));
            if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
                s = Win32Error;
        }
    } else {
        s = Win32Error;
    }
    std::fclose(f);
    if (s != Ok)
        return s;
    auto d = std::make_shared<detail::Decoded>();
    s = detail::DecodeAny(bytes.data(), bytes.size(), *d);
    if (s == Ok)
        out = std::move(d);
    return s;
}

// One quarter turn clockwise.
void TurnClockwise(detail::Picture& p)
{
    detail::Picture q;
    q.width = p.height;
    q.height = p.width;
    q.bgra.resize(p.bgra.size());
    // Target pixel (x, y) comes from source column y and row height - 1 - x. A 3 x 2 picture
    // becomes 2 x 3, and its new top left corner is the old bottom left one.
    for (int32_t y = 0; y < q.height; ++y)
        for (int32_t x = 0; x < q.width; ++x)
            std::memcpy(&q.bgra[(size_t(y) * q.width + x) * 4], &p.bgra[(size_t(p.height - 1 - x) * p.width + y) * 4],
                        4);
    p = std::move(q);
}

void FlipX(detail::Picture& p)
{
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t* row = &p.bgra[size_t(y) * p.width * 4];
        // Stops at half the width, since going further would swap the pairs back; the middle
        // column of an odd width stays in place.
        for (int32_t x = 0; x < p.width / 2; ++x)
            std::swap_ranges(row + x * 4, row + x * 4 + 4, row + (p.width - 1 - x) * 4);
    }
}

// The turns come before the flip, and that order matters: type 5 turns clockwise and then mirrors
// left to right, while the reverse order would give type 7.
void Apply(detail::Picture& p, RotateFlipType t)
{
    for (int i = 0; i < (int(t) & 3); ++i)
        TurnClockwise(p);
    if (int(t) & 4)
        FlipX(p);
}

// Bilinear sample of `p` at (fx, fy) in pixel units (centres at +0.5),
// weighted by alpha so transparent neighbours add no colour.
void Sample(const detail::Picture& p, double fx, double fy, uint8_t* out)
{
    // Moves from pixel edges to centres and clamps, so that samples near the border repeat the
    // edge pixel. Stretching 2 pixels to 4, target x = 1 arrives as 0.75 and becomes 0.25: three
    // quarters of pixel 0 and one quarter of pixel 1.
    fx = std::clamp(fx - 0.5, 0.0, double(p.width - 1));
    fy = std::clamp(fy - 0.5, 0.0, double(p.height - 1));
    const int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    const int32_t x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
    const double ax = fx - x0, ay = fy - y0;
    const uint8_t* c[4] = {&p.bgra[(size_t(y0) * p.width + x0) * 4], &p.bgra[(size_t(y0) * p.width + x1) * 4],
                           &p.bgra[(size_t(y1) * p.width + x0) * 4], &p.bgra[(size_t(y1) * p.width + x1) * 4]};
    const double w[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    double a = 0, b = 0, g = 0, r = 0;
    for (int i = 0; i < 4; ++i) {
        const double wa = w[i] * c[i][3];
        a += wa;
        b += wa * c[i][0], g += wa * c[i][1], r += wa * c[i][2];
    }
    // All contributing neighbours are transparent, so there is no colour to average and the
    // divisions by `a` below must not run.
    if (a <= 0) {
        std::memset(out, 0, 4);
        return;
    }
    out[0] = uint8_t(std::lround(b / a)), out[1] = uint8_t(std::lround(g / a)), out[2] = uint8_t(std::lround(r / a));
    out[3] = uint8_t(std::lround(a));
}

// Source over destination, straight alpha.
void Over(const uint8_t* s, uint8_t* d)
{
    const uint32_t sa = s[3];
    if (sa == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    if (sa == 0)
        return;
    // `da` is the share of the destination that still shows through. Blue 255 at alpha 128 over
    // opaque blue 0 gives fa = 0.502, da = 0.498 and oa = 1, so the result is 128. `oa` cannot be
    // 0, because a source alpha of 0 has already returned.
    const double fa = sa / 255.0, da = d[3] / 255.0 * (1 - fa);
    const double oa = fa + da;
    for (int i = 0; i < 3; ++i)
        d[i] = uint8_t(std::lround((s[i] * fa + d[i] * da) / oa));
    d[3] = uint8_t(std::lround(oa * 255));
}

} // namespace

// Each call adds a token of its own, and the caller must hand that token to GdiplusShutdown. The
// output structure is left untouched.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion != 1)
        return InvalidParameter;
    std::lock_guard<std::mutex> g(sLock);
    *token = ++sNextToken;
    sTokens.insert(*token);
    return Ok;
}

void GdiplusShutdown(ULONG_PTR token)
{
    std::lock_guard<std::mutex> g(sLock);
    // Erasing a token that is not in the set changes nothing, so a repeated shut-down is harmless
    // to other start-ups.
    sTokens.erase(token);
}

// A constructor has no return value, so the result of loading is kept for GetLastStatus.
Image::Image(const WCHAR* filename, BOOL) { mStatus = Load(filename, mSource); }

Image::~Image() = default;

// Builds the active frame on first use and keeps it in `mPicture`. The decoded source is shared
// and const, so the frame is copied before the recorded turns are replayed on the copy. The image
// owns the result; SelectActiveFrame discards it, so the pointer must not be kept across that
// call.
detail::Picture* Image::Pixels()
{
    if (mPicture)
        return mPicture.get();
    if (!mSource)
        return nullptr;
    auto p = std::make_unique<detail::Picture>();
    if (mSource->testImage) {
        detail::MakeTestPicture(mSource->width, mSource->height, *p);
        // An empty buffer for a picture with real dimensions means it could not be made, so
        // nothing is cached.
        if (p->bgra.empty() && mSource->width > 0 && mSource->height > 0)
            return nullptr;
    } else {
        if (mFrame >= mSource->frames.size())
            return nullptr;
        *p = mSource->frames[mFrame];
    }
    for (RotateFlipType t : mTurns)
        Apply(*p, t);
    mPicture = std::move(p);
    return mPicture.get();
}

UINT Image::GetWidth()
{
    if (mPicture)
        return UINT(mPicture->width);
    if (!mSource)
        return 0;
    int32_t w = mSource->width, h = mSource->height;
    // Answers without building pixels: each odd type contains a quarter turn and swaps the sides,
    // so two of them cancel out. Once `mPicture` exists, its own size already includes the turns.
    for (RotateFlipType t : mTurns)
        if (int(t) & 1)
            std::swap(w, h);
    return UINT(w);
}

UINT Image::GetHeight()
{
    if (mPicture)
        return UINT(mPicture->height);
    if (!mSource)
        return 0;
    int32_t w = mSource->width, h = mSource->height;
    for (RotateFlipType t : mTurns)
        if (int(t) & 1)
            std::swap(w, h);
    return UINT(h);
}

UINT Image::GetFrameDimensionsCount() { return mSource ? 1 : 0; }

Status Image::GetFrameDimensionsList(GUID* ids, UINT count)
{
    if (!mSource || !ids || count < 1)
        return mStatus = InvalidParameter;
    ids[0] = FrameDimensionTime;
    return mStatus = Ok;
}

UINT Image::GetFrameCount(const GUID* dimension)
{
    if (!mSource || !dimension || !(*dimension == FrameDimensionTime))
        return 0;
    return mSource->testImage ? 1 : UINT(mSource->frames.size());
}

Status Image::SelectActiveFrame(const GUID* dimension, UINT index)
{
    // The checks run before any change, so a refused index keeps the current frame and its turns.
    // Selecting the frame that is already active still drops them.
    if (!mSource || !dimension || !(*dimension == FrameDimensionTime) || index >= GetFrameCount(dimension))
        return mStatus = InvalidParameter;
    mFrame = index;
    mTurns.clear();
    mPicture.reset();
    return mStatus = Ok;
}

UINT Image::GetPropertyItemSize(PROPID id)
{
    if (!mSource)
        return 0;
    // The size covers the structure and the values behind it. Where PropertyItem takes 24 bytes, a
    // GIF with 3 frames needs 24 + 12 = 36.
    if (id == PropertyTagFrameDelay && mSource->isGif)
        return UINT(sizeof(PropertyItem) + 4 * mSource->delays.size());
    if (id == PropertyTagOrientation && mSource->orientation)
        return UINT(sizeof(PropertyItem) + 2);
    return 0;
}

Status Image::GetPropertyItem(PROPID id, UINT size, PropertyItem* buffer)
{
    const UINT need = GetPropertyItemSize(id);
    if (need == 0)
        return mStatus = PropertyNotFound;
    if (!buffer || size < need)
        return mStatus = InvalidParameter;
    // The values go directly behind the structure, and `value` points there, so it is valid only
    // as long as the caller's buffer.
    auto* value = reinterpret_cast<uint8_t*>(buffer) + sizeof(PropertyItem);
    buffer->id = id;
    buffer->value = value;
    if (id == PropertyTagFrameDelay) {
        buffer->type = PropertyTagTypeLong;
        buffer->length = ULONG(4 * mSource->delays.size());
        std::memcpy(value, mSource->delays.data(), buffer->length);
    } else {
        buffer->type = PropertyTagTypeShort;
        buffer->length = 2;
        std::memcpy(value, &mSource->orientation, 2);
    }
    return mStatus = Ok;
}

Status Image::RotateFlip(RotateFlipType type)
{
    if (int(type) < 0 || int(type) > 7)
        return mStatus = InvalidParameter;
    if (!mSource)
        return mStatus = InvalidParameter;
    // Recorded even when pixels exist, and applied to them at once if they do. Otherwise Pixels
    // replays the list later in the same order, so each turn takes effect once either way.
    mTurns.push_back(type);
    if (mPicture)
        Apply(*mPicture, type);
    return mStatus = Ok;
}

// The thumbnail gets its own decoded source with a single frame, so it stays usable after this
// image is deleted. It samples the pixels with this image's turns already applied, and it starts
// with no turns itself.
Image* Image::GetThumbnailImage(UINT width, UINT height, void*, void*)
{
    if (width == 0 || height == 0 || width > 65535 || height > 65535)
        return nullptr;
    detail::Picture* src = Pixels();
    if (!src || src->width == 0 || src->height == 0)
        return nullptr;
    auto* thumb = new Image();
    auto d = std::make_shared<detail::Decoded>();
    detail::Picture p;
    if (detail::AllocatePicture(p, width, height) != Ok) {
        delete thumb;
        return nullptr;
    }
    // Source pixels per target pixel. Adding 0.5 to x and y below samples at the centre of each
    // target pixel, as Sample expects.
    const double sx = double(src->width) / width, sy = double(src->height) / height;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            Sample(*src, (x + 0.5) * sx, (y + 0.5) * sy, &p.bgra[(size_t(y) * width + x) * 4]);
    d->width = int32_t(width);
    d->height = int32_t(height);
    d->frames.push_back(std::move(p));
    thumb->mSource = std::move(d);
    thumb->mThumbnail = true;
    return thumb;
}

Bitmap::Bitmap(const WCHAR* filename, BOOL) : Image() { mStatus = Load(filename, mSource); }

// Takes no copy of the caller's memory, which must outlive every drawing into this bitmap. The
// decoded source made here holds only the dimensions, for the size queries and for clipping in
// DrawImage.
Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) : Image()
{
    if (!Started()) {
        mStatus = GdiplusNotInitialized;
        return;
    }
    // The row length is computed in 64 bits, so a large width cannot overflow and slip past the
    // stride test.
    if (format != PixelFormat32bppARGB || width <= 0 || height <= 0 || !scan0 || stride < int64_t(width) * 4) {
        mStatus = InvalidParameter;
        return;
    }
    auto d = std::make_shared<detail::Decoded>();
    d->width = width;
    d->height = height;
    mSource = std::move(d);
    mScan0 = scan0;
    mStride = stride;
}

Bitmap::~Bitmap() = default;

// Keeps a plain pointer, so the target must outlive this object. The status is settled here, and
// DrawImage returns it unchanged when it is not Ok.
Graphics::Graphics(Image* image) : mTarget(image)
{
    // `mScan0` is set only by a successful construction over caller memory, so loaded images and
    // thumbnails are refused as targets.
    if (!image || !image->mScan0)
        mStatus = image ? NotImplemented : InvalidParameter;
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height)
{
    if (mStatus != Ok)
        return mStatus;
    if (!image || !image->mSource)
        return InvalidParameter;
    detail::Picture* src = image->Pixels();
    if (!src)
        return image->mSource ? OutOfMemory : InvalidParameter;
    // An empty rectangle or picture counts as success, but it leaves the recorded draw source as
    // it was.
    if (width <= 0 || height <= 0 || src->width == 0 || src->height == 0)
        return Ok;
    sLastDraw = int(image->mThumbnail ? Testing::DrawSource::Thumbnail : Testing::DrawSource::Image);
    const int32_t tw = mTarget->mSource->width, th = mTarget->mSource->height;
    // Clips the rectangle to the target, with 64-bit sums because position plus size may exceed 32
    // bits. At x = -2 and width 5, columns 0 to 2 are drawn; a rectangle wholly outside gives
    // empty loops.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(x) + width, tw)),
                  y1 = int32_t(std::min<int64_t>(int64_t(y) + height, th));
    const bool exact = width == src->width && height == src->height;
    const double sx = double(src->width) / width, sy = double(src->height) / height;
    for (int32_t ty = y0; ty < y1; ++ty) {
        uint8_t* row = mTarget->mScan0 + ptrdiff_t(ty) * mTarget->mStride;
        for (int32_t tx = x0; tx < x1; ++tx) {
            // Source positions count from the unclipped corner, so with x = -2 the target column 0
            // shows source column 2 at 1:1.
            uint8_t px[4];
            if (exact)
                std::memcpy(px, &src->bgra[(size_t(ty - y) * src->width + (tx - x)) * 4], 4);
            else
                Sample(*src, (tx - x + 0.5) * sx, (ty - y + 0.5) * sy, px);
            Over(px, row + ptrdiff_t(tx) * 4);
        }
    }
    return Ok;
}

namespace Testing {

DrawSource LastDrawSource() { return DrawSource(sLastDraw.load()); }
void ResetLastDrawSource() { sLastDraw = int(DrawSource::None); }
int ActiveStartups()
{
    std::lock_guard<std::mutex> g(sLock);
    return int(sTokens.size());
}

} // namespace Testing

} // namespace Gdiplus
