// Frames, their VOvi handles and pixel worlds, and copies between frames.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Frame.h"

namespace FK {

using detail::ImplOf;
using detail::VideoFrameImpl;

// Creates frames, copies pixels between them, and lends them out as VOvi handles or PF worlds.
// Creation resolves a pixel format to a PXR layout or a coded block size; the handle and world
// functions then publish pointers into the frame's memory. Two registries, each behind its own
// mutex, hold a frame reference per handle or world address, so the pixels live until the matching
// dispose call. Memory is bottom-up while rectangles count from the picture's top line, so most
// paths flip rows before touching pixels. The extern "C" functions look each handle up in the
// registry before they read its record.
int32_t CreateVideoFrame(VideoFrameRef& outFrame, PixelFormat format, int32_t width, int32_t height,
                         PixelAspectRatio par, bool inClear, bool inComplete)
{
    outFrame = nullptr;
    const PixelRenderPixelFormat pxr = BEToPXRPixelFormat(format);
    const uint32_t coded = pxr == kPXR_Invalid ? CodedFrameBytes(format) : 0;
    if (width <= 0 || height <= 0 || (pxr == kPXR_Invalid && coded == 0))
        return -1;
    VideoFrameImpl* f = coded ? VideoFrameImpl::CreateCoded(format, coded, width, height, par)
                              : VideoFrameImpl::Create(format, pxr, width, height, par, inClear);
    if (!f)
        return -2;
    outFrame = VideoFrameRef(f);
    f->SetComplete(inComplete);
    return 0;
}

// Coded formats are refused with -1 here, since only formats with a PXR layout can be written
// pixel by pixel. The new frame holds leftover memory and is not marked complete, so the caller
// must fill all of it before anyone reads it. A failed allocation gives -2, and outFrame is null
// after either failure.
int32_t CreateVideoFrameToOverwrite(VideoFrameRef& outFrame, PixelFormat format, int32_t width, int32_t height,
                                    PixelAspectRatio par)
{
    outFrame = nullptr;
    const PixelRenderPixelFormat pxr = BEToPXRPixelFormat(format);
    if (width <= 0 || height <= 0 || pxr == kPXR_Invalid)
        return -1;
    VideoFrameImpl* f = VideoFrameImpl::Create(format, pxr, width, height, par, false, true);
    if (!f)
        return -2;
    outFrame = VideoFrameRef(f);
    return 0;
}

namespace {

// A handle's record, its master pointer and the frame it keeps alive.
struct VoviBlock {
    // The address of this member is the handle callers receive, which is why BlockOf can step back
    // from a handle to its block by this member's offset.
    VOvi* master;
    VOvi record;
    VideoFrameRef frame;
};

// Guards sVovis, the set of live blocks. The blocks' own contents are not covered by it.
std::mutex sVoviLock;
std::set<VoviBlock*> sVovis;

VoviBlock* BlockOf(VOviHandle h)
{
    if (!h)
        return nullptr;
    // The computed address is only compared with the set's members and is not dereferenced, so a
    // stale or foreign handle gives null. The lock ends with this lookup, so a handle must not be
    // disposed while another thread still works with the block.
    auto* b = reinterpret_cast<VoviBlock*>(reinterpret_cast<uint8_t*>(h) - offsetof(VoviBlock, master));
    std::lock_guard<std::mutex> g(sVoviLock);
    return sVovis.count(b) ? b : nullptr;
}

uint32_t PackAspect(PixelAspectRatio par)
{
    // Reducing first lets large but simple ratios fit in 16 bits each. 40:44 becomes 10:11 and
    // packs as 0x000A000B; a ratio that is invalid or still too large becomes 0x10001, which is
    // 1:1.
    const PixelAspectRatio r = par.Reduced();
    if (r.GetNumerator() > 0xFFFF || r.GetDenominator() > 0xFFFF || !r.IsValid())
        return 0x10001;
    return r.GetNumerator() << 16 | r.GetDenominator();
}

// Lines of one field of a frame: the first line and how many.
void FieldLines(int32_t height, int32_t fieldIndex, int32_t& first, int32_t& count)
{
    first = fieldIndex & 1;
    // With 5 lines, field 0 has (5 - 0 + 1) / 2 = 3 lines (0, 2, 4) and field 1 has (5 - 1 + 1) /
    // 2 = 2 (1, 3). With a single line, field 1 has none.
    count = (height - first + 1) / 2;
}

// A picture inside a frame: address of its first pixel, stride, size.
struct View {
    uint8_t* first;
    int32_t rowBytes, width, height;
    PixelRenderPixelFormat format;
};

// The view keeps memory order (its first row is the rectangle's bottom
// line); rectangles count from the picture's top line.
bool ViewOf(VideoFrameImpl* f, const Kvx::FrameRect& r, View& v)
{
    const Kvx::FrameRect b = f->GetBounds();
    // Nothing is clipped here: an empty rectangle, or one that reaches past the frame on any side,
    // is refused. CopyRect runs ClipPair beforehand for this reason.
    if (r.left < b.left || r.top < b.top || r.right > b.right || r.bottom > b.bottom || r.Width() <= 0 ||
        r.Height() <= 0)
        return false;
    v.format = f->GetPXRFormat();
    v.rowBytes = f->GetRowBytes();
    v.width = r.Width();
    v.height = r.Height();
    const int32_t memoryTop = b.bottom - r.bottom;
    // A view that starts at the buffer's first pixel needs no address calculation, so it also
    // works for layouts whose rows cannot be entered midway. The whole-frame fallback in CopyRect
    // depends on this. Raw() leaves the frame's clear state alone, so whoever writes through the
    // view must call MarkWritten.
    if (r.left == 0 && memoryTop == 0) {
        v.first = f->Raw();
        return true;
    }
    void* p = nullptr;
    if (PXR_ClipBufferToRect(f->Raw(), v.rowBytes, 0, 0, v.format, r.left, memoryTop, &p) != kPXR_NoErr)
        return false;
    v.first = static_cast<uint8_t*>(p);
    return true;
}

int32_t CopyViews(const View& s, const View& d, int32_t quality)
{
    return PXR_ScaleConvert(s.first, s.rowBytes, s.width, s.height, s.format, 0, d.first, d.rowBytes, d.width, d.height,
                            d.format, 0, quality) == kPXR_NoErr
               ? 0
               : -1;
}

// Same-size rectangles are clipped together, so partly outside copies keep
// their alignment; scaled copies must lie inside.
void ClipPair(const Kvx::FrameRect& sb, const Kvx::FrameRect& db, Kvx::FrameRect& s, Kvx::FrameRect& d)
{
    if (s.Width() != d.Width() || s.Height() != d.Height())
        return;
    // Each value is how far either rectangle sticks out on that side, and both are cut by the
    // larger. If the destination starts at -10 and the source at 0, both lose 10 columns on the
    // left, so source column 10 lands on destination column 0. Rectangles that do not meet the
    // frame end up with no width or height, and ViewOf then refuses them.
    const int32_t l = std::max(sb.left - s.left, db.left - d.left), t = std::max(sb.top - s.top, db.top - d.top);
    const int32_t r = std::max(s.right - sb.right, d.right - db.right),
                  b = std::max(s.bottom - sb.bottom, d.bottom - db.bottom);
    auto cut = [&](Kvx::FrameRect& x) {
        x.left += std::max(l, 0);
        x.top += std::max(t, 0);
        x.right -= std::max(r, 0);
        x.bottom -= std::max(b, 0);
    };
    cut(s);
    cut(d);
}

// Keyed in sWorlds by a world's data pointer. The count is the number of worlds registered at that
// address, and the frame reference is dropped when it reaches zero.
struct WorldEntry {
    VideoFrameRef frame;
    int32_t count;
};
std::mutex sWorldLock;
std::map<void*, WorldEntry> sWorlds;

// The frame pointer must not be null; the callers check it or have just created the frame.
// GetPixels also drops the frame's known-clear state, because the world's holder may write through
// the pointer.
void FillWorld(VideoFrameImpl* f, PF_LayerDef* w, bool byField, int32_t fieldIndex)
{
    // Frames are bottom-up; a world starts at the picture's top line (the
    // last memory row) and steps up through memory to the lines below.
    const Kvx::FrameRect b = f->GetBounds();
    std::memset(w, 0, sizeof *w);
    const int32_t rowBytes = f->GetRowBytes();
    // With 480 lines of 2560 bytes, data points 479 * 2560 bytes into the buffer and rowbytes is
    // -2560. The ptrdiff_t cast keeps the product from overflowing 32 bits on large frames.
    auto* top = static_cast<uint8_t*>(f->GetPixels()) + ptrdiff_t(b.Height() - 1) * rowBytes;
    w->data = top;
    w->rowbytes = -rowBytes;
    w->width = b.Width();
    w->height = b.Height();
    if (byField) {
        // The frame's own field (memory rows first, first + 2, ...), its
        // uppermost line first.
        int32_t first, count;
        FieldLines(b.Height(), fieldIndex, first, count);
        // For 5 lines and field 0 the memory rows are 0, 2 and 4, so the world starts at row 4 and
        // steps back two rows at a time.
        w->data = static_cast<uint8_t*>(f->GetPixels()) + ptrdiff_t(first + 2 * (count - 1)) * rowBytes;
        w->rowbytes = -2 * rowBytes;
        w->height = count;
    }
    w->pix_aspect_num = f->GetPixelAspectRatio().GetNumerator();
    w->pix_aspect_den = f->GetPixelAspectRatio().GetDenominator();
    w->pixel_format = BEToSDKPixelFormat(f->GetPixelFormat());
}

bool RegisterWorld(const VideoFrameRef& frame, void* data)
{
    std::lock_guard<std::mutex> g(sWorldLock);
    auto it = sWorlds.find(data);
    if (it != sWorlds.end()) {
        // One address can stand for one frame only, because the later lookups have nothing but the
        // address to go by. A second world on the same frame raises the count, and each successful
        // registration needs its own dispose call.
        if (!QDR::IsSameObject(it->second.frame.Get_NoThrow(), frame.Get_NoThrow()))
            return false;
        ++it->second.count;
        return true;
    }
    sWorlds.emplace(data, WorldEntry{frame, 1});
    return true;
}

} // namespace

VOviHandle NewVOviFromVideoFrame(const VideoFrameRef& frame)
{
    return NewVOviFromVideoFrame(frame, false, qelmediatypes::kFieldType_Progressive, 0);
}

// The field type is ignored; inByField and fieldIndex alone choose the lines. Unlike a world, the
// record points at the lowest memory row and has positive row bytes. The result is null when the
// frame is not one of this library's.
VOviHandle NewVOviFromVideoFrame(const VideoFrameRef& frame, bool inByField, qelmediatypes::FieldType,
                                 int32_t fieldIndex)
{
    VideoFrameImpl* f = ImplOf(frame);
    if (!f)
        return nullptr;
    // The copied reference keeps the frame alive for as long as the handle exists. The empty
    // braces zero the record, so its lock count starts at 0.
    auto* b = new VoviBlock{nullptr, {}, frame};
    b->master = &b->record;
    VOvi& r = b->record;
    const Kvx::FrameRect bounds = f->GetBounds();
    r.left = 0;
    r.top = 0;
    r.right = bounds.Width();
    r.bottom = bounds.Height();
    r.rowBytes = f->GetRowBytes();
    r.pixels = f->GetPixels();
    if (inByField) {
        int32_t first, count;
        FieldLines(bounds.Height(), fieldIndex, first, count);
        // The offset must use the frame's own row bytes, so it comes before the doubling on the
        // next line.
        r.pixels = static_cast<uint8_t*>(r.pixels) + ptrdiff_t(first) * r.rowBytes;
        r.rowBytes *= 2;
        r.bottom = count;
    }
    r.pixelFormat = BEToSDKPixelFormat(f->GetPixelFormat());
    r.pixelAspect = PackAspect(f->GetPixelAspectRatio());
    r.frameKitPrivate = b;
    // The block enters the set only after its record is complete, so a lookup cannot find one half
    // filled.
    std::lock_guard<std::mutex> g(sVoviLock);
    sVovis.insert(b);
    return &b->master;
}

void DisposeVOviFromVideoFrame(VOviHandle h)
{
    VoviBlock* b = BlockOf(h);
    if (!b)
        return;
    {
        // The lock is held just for the erase. Deleting the block may release the last reference
        // to the frame, and that happens after the lock is given up.
        std::lock_guard<std::mutex> g(sVoviLock);
        sVovis.erase(b);
    }
    delete b;
}

// The caller gets a reference of its own, which stays valid after the handle is disposed. An
// unknown handle gives an empty reference.
VideoFrameRef GetVOviHandFrameMapping(VOviHandle h)
{
    VoviBlock* b = BlockOf(h);
    return b ? b->frame : VideoFrameRef();
}

VideoFrameRef GetFrameKitFromVOvi(VOviHandle h) { return GetVOviHandFrameMapping(h); }

PixelFormat GetUnderlyingFrameKitPixelFormat(VOviHandle h)
{
    VoviBlock* b = BlockOf(h);
    return b ? b->frame->GetPixelFormat() : Kvx::kPixelFormat_Invalid;
}

namespace {
// While set, NewPF_WorldWithNewFrameKit returns false before it creates anything, so failure paths
// can be exercised.
std::atomic<bool> sNewWorldFails{false};
}

void SetNewWorldFailsForTest(bool fail) { sNewWorldFails.store(fail); }

// The frame is cleared but not marked complete. The local reference ends with this function, so
// the registry's copy is what keeps the pixels alive until DisposePF_WorldFromFrameKit is called
// with the world's data pointer.
bool NewPF_WorldWithNewFrameKit(int32_t width, int32_t height, PixelFormat format, PixelAspectRatio par,
                                PF_LayerDef* outWorld)
{
    VideoFrameRef frame;
    if (sNewWorldFails.load() || !outWorld || CreateVideoFrame(frame, format, width, height, par, true, false) != 0)
        return false;
    FillWorld(ImplOf(frame), outWorld, false, 0);
    return RegisterWorld(frame, outWorld->data);
}

bool NewPF_WorldFromExistingFrameKit(const VideoFrameRef& frame, PF_LayerDef* outWorld, bool inByField,
                                     qelmediatypes::FieldType, int32_t fieldIndex)
{
    VideoFrameImpl* f = ImplOf(frame);
    if (!f || !outWorld)
        return false;
    // A world of one field can share its address with a world of the whole frame: with 480 lines,
    // field 1 starts at row 1 + 2 * 239 = 479, which is also the whole picture's top line. Both
    // then count on the same registry entry.
    FillWorld(f, outWorld, inByField, fieldIndex);
    return RegisterWorld(frame, outWorld->data);
}

void DisposePF_WorldFromFrameKit(void* worldData)
{
    // It must be declared before the guard: locals are destroyed in reverse order, so the mutex is
    // unlocked first and the frame released after it.
    VideoFrameRef last; // released outside the lock
    std::lock_guard<std::mutex> g(sWorldLock);
    auto it = sWorlds.find(worldData);
    if (it == sWorlds.end())
        return;
    if (--it->second.count == 0) {
        last = std::move(it->second.frame);
        sWorlds.erase(it);
    }
}

// Only the exact data pointer of a registered world is found; another address inside the same
// frame gives an empty reference.
VideoFrameRef GetPFWorldFrameMapping(void* worldData)
{
    std::lock_guard<std::mutex> g(sWorldLock);
    auto it = sWorlds.find(worldData);
    return it == sWorlds.end() ? VideoFrameRef() : it->second.frame;
}

PixelFormat GetPFWorldFrameKitPixelType(void* worldData)
{
    const VideoFrameRef f = GetPFWorldFrameMapping(worldData);
    return f ? f->GetPixelFormat() : Kvx::kPixelFormat_Invalid;
}

namespace VideoFrameManipulators {

// Modes 0 and 1 write only the destination lines of that field, while 2 and 3 write the whole
// rectangle. Rectangles of different sizes are scaled, and failures return -1.
int32_t CopyRect(const VideoFrameRef& src, const Kvx::FrameRect& srcRect, const VideoFrameRef& dst,
                 const Kvx::FrameRect& dstRect, int32_t quality, int32_t mode)
{
    VideoFrameImpl* s = ImplOf(src);
    VideoFrameImpl* d = ImplOf(dst);
    if (!s || !d || mode < 0 || mode > 3)
        return -1;
    Kvx::FrameRect sr = srcRect, dr = dstRect;
    ClipPair(s->GetBounds(), d->GetBounds(), sr, dr);
    View sv, dv;
    // The destination has no fallback: if its layout cannot be entered at this rectangle, the copy
    // fails.
    if (!ViewOf(d, dr, dv))
        return -1;
    VideoFrameRef whole; // keeps a converted source alive
    if (!ViewOf(s, sr, sv)) {
        // Rows of some layouts (planar 4:2:0, v210) cannot start at any
        // pixel: the rectangle is taken from the whole frame in 8-bit BGRA.
        const Kvx::FrameRect sb = s->GetBounds();
        View all;
        // The temporary frame is not cleared because the conversion fills all of it. The view of
        // the source succeeds here, where the one above failed, because it starts at the buffer's
        // first pixel.
        if (!ViewOf(s, sb, all) || CreateVideoFrame(whole, Kvx::kPixelFormat_BGRA_4444_8u, sb.Width(), sb.Height(),
                                                    s->GetPixelAspectRatio(), false, false) != 0)
            return -1;
        View converted;
        if (!ViewOf(ImplOf(whole), sb, converted) || CopyViews(all, converted, quality) != 0 ||
            !ViewOf(ImplOf(whole), sr, sv))
            return -1;
    }
    // The views are built on Raw(), which does not note a write, so the known-clear state has to
    // be dropped by hand.
    d->MarkWritten();
    if (mode <= 1) {
        // Every other destination line, starting with the field's.
        int32_t first, count;
        // Fields belong to the frame, not to the rectangle. If the rectangle ends one line above
        // the picture's bottom, its first row is memory row 1, so mode 0 gives (0 + 1) & 1 = 1 and
        // writing starts at memory row 2, an even row.
        FieldLines(dv.height, (mode + d->GetBounds().bottom - dr.bottom) & 1, first, count);
        // A rectangle one line high may hold no line of the wanted field, which counts as success.
        if (count <= 0)
            return 0;
        dv.first += ptrdiff_t(first) * dv.rowBytes;
        dv.rowBytes *= 2;
        dv.height = count;
    }
    return CopyViews(sv, dv, quality);
}

} // namespace VideoFrameManipulators

namespace FrameKitManipulators {

int32_t CopyFrame(const VideoFrameRef& src, const VideoFrameRef& dst, int32_t quality)
{
    if (!src || !dst)
        return -1;
    return VideoFrameManipulators::CopyRect(src, src->GetBounds(), dst, dst->GetBounds(), quality, 3);
}

int32_t CopyField(const VideoFrameRef& src, const VideoFrameRef& dst, int32_t field, int32_t quality)
{
    // The mask lets only 0 and 1 through; 2 or 3 would reach CopyRect as a whole-rectangle copy.
    if (!src || !dst || (field & ~1))
        return -1;
    return VideoFrameManipulators::CopyRect(src, src->GetBounds(), dst, dst->GetBounds(), quality, field);
}

} // namespace FrameKitManipulators

} // namespace FK

using namespace FK;

extern "C" {

// The handle's block holds the only lasting reference to the new frame, so voviDispose also frees
// the pixels unless someone has fetched the frame in the meantime.
VOviHandle voviNew(int32_t width, int32_t height)
{
    VideoFrameRef f;
    if (CreateVideoFrame(f, Kvx::kPixelFormat_BGRA_4444_8u, width, height, qelmediatypes::kPixelAspectRatio_Square,
                         true, false) != 0)
        return nullptr;
    return NewVOviFromVideoFrame(f);
}

void voviDispose(VOviHandle h) { DisposeVOviFromVideoFrame(h); }

void* voviGetPixels(VOviHandle h) { return BlockOf(h) ? (*h)->pixels : nullptr; }

void voviGetBounds(VOviHandle h, FK_Rect* out)
{
    if (!out)
        return;
    *out = FK_Rect{0, 0, 0, 0};
    if (BlockOf(h))
        *out = FK_Rect{(*h)->left, (*h)->top, (*h)->right, (*h)->bottom};
}

int32_t voviGetRowbytes(VOviHandle h) { return BlockOf(h) ? (*h)->rowBytes : 0; }

// Locking only counts, as the pixels do not move. It returns 1 for a live handle and 0 otherwise.
int32_t voviLockPixels(VOviHandle h)
{
    if (!BlockOf(h))
        return 0;
    ++(*h)->lockCount;
    return 1;
}

void voviUnlockPixels(VOviHandle h)
{
    // The count stops at zero, so an extra unlock does no harm to later pairs.
    if (BlockOf(h) && (*h)->lockCount > 0)
        --(*h)->lockCount;
}

uint32_t voviGetPixelAspectRatio(VOviHandle h) { return BlockOf(h) ? (*h)->pixelAspect : 0x10001; }

// VOvi rectangles count rows from the picture's top line; memory is
// bottom-up, so rectangle row y is memory row (height - 1 - y). The
// rectangle of memory rows that holds a picture rectangle:
static FK_Rect PictureToMemoryRows(const VOvi& v, const FK_Rect& r)
{
    return FK_Rect{r.left, v.top + (v.bottom - r.bottom), r.right, v.top + (v.bottom - r.top)};
}

void voviGetAlphaBounds(VOviHandle h, FK_Rect* out)
{
    if (!out)
        return;
    // The full bounds are the answer for formats whose alpha byte is not picked out below, and an
    // empty rectangle for an unknown handle.
    voviGetBounds(h, out);
    VoviBlock* b = BlockOf(h);
    if (!b)
        return;
    const PixelRenderPixelFormat f = BEToPXRPixelFormat(b->frame->GetPixelFormat());
    int alpha;
    if (f == kPXR_BGRA_8u || f == kPXR_VUYA_8u || f == kPXR_VUYA_8u_709)
        alpha = 3;
    else if (f == kPXR_ARGB_8u)
        alpha = 0;
    else
        return;
    const VOvi& r = **h;
    int32_t l = r.right, t = r.bottom, rr = r.left, bb = r.top;
    for (int32_t y = 0; y < r.bottom - r.top; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(r.pixels) + ptrdiff_t(y) * r.rowBytes;
        for (int32_t x = 0; x < r.right - r.left; ++x)
            if (row[x * 4 + alpha]) {
                l = std::min(l, x + r.left), rr = std::max(rr, x + r.left + 1);
                t = std::min(t, y + r.top), bb = std::max(bb, y + r.top + 1);
            }
    }
    *out = rr > l ? PictureToMemoryRows(r, FK_Rect{l, t, rr, bb}) : FK_Rect{0, 0, 0, 0};
}

// Mode 0 replaces the destination pixels and mode 1 blends over them. A null rectangle means the
// whole record. Nothing is clipped: a rectangle that is empty or reaches outside gives -1.
int32_t voviCopy(VOviHandle src, const FK_Rect* srcRect, VOviHandle dst, const FK_Rect* dstRect, int32_t mode)
{
    VoviBlock* s = BlockOf(src);
    VoviBlock* d = BlockOf(dst);
    if (!s || !d || (mode & ~1))
        return -1;
    const VOvi& sr = **src;
    const VOvi& dr = **dst;
    const FK_Rect a = PictureToMemoryRows(sr, srcRect ? *srcRect : FK_Rect{sr.left, sr.top, sr.right, sr.bottom});
    const FK_Rect b = PictureToMemoryRows(dr, dstRect ? *dstRect : FK_Rect{dr.left, dr.top, dr.right, dr.bottom});
    auto inside = [](const FK_Rect& r, const VOvi& v) {
        return r.left >= v.left && r.top >= v.top && r.right <= v.right && r.bottom <= v.bottom && r.right > r.left &&
               r.bottom > r.top;
    };
    if (!inside(a, sr) || !inside(b, dr))
        return -1;
    const PixelRenderPixelFormat sf = BEToPXRPixelFormat(s->frame->GetPixelFormat());
    const PixelRenderPixelFormat df = BEToPXRPixelFormat(d->frame->GetPixelFormat());
    void* sp = nullptr;
    void* dp = nullptr;
    if (PXR_ClipBufferToRect(sr.pixels, sr.rowBytes, sr.left, sr.top, sf, a.left, a.top, &sp) ||
        PXR_ClipBufferToRect(dr.pixels, dr.rowBytes, dr.left, dr.top, df, b.left, b.top, &dp))
        return -1;
    const int32_t sw = a.right - a.left, sh = a.bottom - a.top, dw = b.right - b.left, dh = b.bottom - b.top;
    if (mode == 0)
        return PXR_ScaleConvert(sp, sr.rowBytes, sw, sh, sf, 0, dp, dr.rowBytes, dw, dh, df, 0, 4) ? -1 : 0;
    // Source over destination, for 8-bit BGRA frames.
    if (df != kPXR_BGRA_8u)
        return -1;
    // The source is first scaled and converted to the destination's size and format, so the blend
    // can walk both pixel by pixel whatever the source's format.
    std::vector<uint8_t> tmp(size_t(dw) * dh * 4);
    if (PXR_ScaleConvert(sp, sr.rowBytes, sw, sh, sf, 0, tmp.data(), dw * 4, dw, dh, kPXR_BGRA_8u, 0, 4))
        return -1;
    for (int32_t y = 0; y < dh; ++y) {
        uint8_t* o = static_cast<uint8_t*>(dp) + ptrdiff_t(y) * dr.rowBytes;
        const uint8_t* t = tmp.data() + size_t(y) * dw * 4;
        for (int32_t x = 0; x < dw; ++x) {
            // Adding 127 before dividing by 255 rounds to nearest. Source 200 at alpha 128 over
            // 100 gives (25600 + 12700 + 127) / 255 = 150. Over an opaque pixel, the alpha becomes
            // 128 + 127 = 255.
            const int32_t al = t[x * 4 + 3];
            for (int c = 0; c < 3; ++c)
                o[x * 4 + c] = uint8_t((t[x * 4 + c] * al + o[x * 4 + c] * (255 - al) + 127) / 255);
            o[x * 4 + 3] = uint8_t(al + (o[x * 4 + 3] * (255 - al) + 127) / 255);
        }
    }
    return 0;
}

int32_t voviFillRect(VOviHandle h, const FK_Rect* rect, uint32_t color)
{
    VoviBlock* b = BlockOf(h);
    if (!b || !rect)
        return -1;
    const VOvi& r = **h;
    // The rectangle is clipped in picture lines before the flip to memory rows. One that misses
    // the picture is a success with nothing filled, while a null rectangle is an error.
    const int32_t l = std::max(rect->left, r.left), pt = std::max(rect->top, r.top);
    const int32_t rr = std::min(rect->right, r.right), pb = std::min(rect->bottom, r.bottom);
    if (rr <= l || pb <= pt)
        return 0;
    const FK_Rect m = PictureToMemoryRows(r, FK_Rect{l, pt, rr, pb});
    const int32_t t = m.top, bb = m.bottom;
    const PixelRenderPixelFormat f = BEToPXRPixelFormat(b->frame->GetPixelFormat());
    void* first = nullptr;
    if (PXR_ClipBufferToRect(r.pixels, r.rowBytes, r.left, r.top, f, l, t, &first))
        return -1;
    return PX_FillWithColor(first, r.rowBytes, rr - l, bb - t, f, color, kPXR_FillNative) ? -1 : 0;
}

} // extern "C"
