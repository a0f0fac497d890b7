// The still-image importer: GIF (still and animated), icons and BMP
// decoded by the image library, described with their size, orientation and
// (animated GIF) timing, and drawn rotated and scaled into a BGRA frame of
// the host's creator suite. Still frames go into the host's frame cache.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "GdiPlus/GdiPlus.h"
#include "PixelRender/PixelRender.h"
#include "QDR/File.h"
#include "QDR/ModuleResources.h"
#include "importers/ImporterCommon.h"
#include "sdk/HostMediaSuites.h"
#include "sdk/Importer.h"

// Answers the host's selector calls through one exported entry that hands each request to its
// handler. Opening a file stores a file object in the host's slot, but the picture itself is
// decoded from the path kept in private data. Describe has to run before frames are asked for: it
// creates that private data and fills in the size, orientation, timing and cache key that GetFrame
// relies on. GetFrame loads the picture again whenever it draws, so no image object outlives a
// call. The library token and the suite pointers are shared by the whole module.
QDR_MODULE_RESOURCE(gImporterCode, "IMPT", 1000, 0x00, 0x00, 0x4C, 0x49, 0x54, 0x53);
QDR_MODULE_RESOURCE(gImporterType, "TYPE", 1000, 0x00, 0x00, 0x54, 0x50, 0x4D, 0x49);
// An extension list is a run of zero-ended names closed by one more zero. GetFormat refers to a
// list by its resource id, so an id changed here must change in the table there as well.
QDR_MODULE_TEXT_RESOURCE(gGifExtensions, "TEXT", 10001, "gif\0\0");
QDR_MODULE_TEXT_RESOURCE(gJpegExtensions, "TEXT", 10002, "jpg\0jpe\0jpeg\0jfif\0\0");
QDR_MODULE_TEXT_RESOURCE(gPngExtensions, "TEXT", 10003, "png\0\0");
QDR_MODULE_TEXT_RESOURCE(gIconExtensions, "TEXT", 10004, "ico\0\0");
QDR_MODULE_TEXT_RESOURCE(gBitmapExtensions, "TEXT", 10005, "bmp\0dib\0rle\0\0");

namespace {

// The delay viewers use for a frame that gives none, in hundredths.
constexpr uint32_t kZeroDelayStandIn = 10;

// What is remembered about one file between calls. Describe allocates it and leaves it in the
// host's record, and the dispose selector deletes it.
struct StillsPrivate {
    std::u16string path;
    uint8_t animated = 0;
    // The default is a plain vertical flip, which is what an upright picture needs in a bottom-up
    // frame.
    Gdiplus::RotateFlipType orientation = Gdiplus::Rotate180FlipX;
    // The size as displayed, after any quarter turn, not as stored in the file.
    int32_t width = 0, height = 0;
    // Units per second and the average length of a frame in those units. Both stay 0 for a still.
    int32_t timeBase = 0, frameDuration = 0;
    // The host's key for the file, under which GetFrame finds and adds still frames in the cache.
    int32_t fileKey = 0;
};

Gdiplus::ULONG_PTR gToken = 0;
bool gStarted = false;
// AcquireSuites fills these four together, and a null gCreator means that has not succeeded yet.
// The others can be null on their own, so GetFrame tests them before use.
const CwlVOviCreator2Suite3* gCreator = nullptr;
const CwlVOviCacheSuite3* gCache = nullptr;
const CwlVOviSuite1* gVOvi = nullptr;
const CwlTimeSuite1* gTime = nullptr;

StillsPrivate* PrivateOf(void* p) { return static_cast<StillsPrivate*>(p); }

// Compares the end of the path with ext, folding ASCII capitals in the path only, so ext must be
// given in lower case. With ".ico" the path "HUGE.ICO" matches; a path shorter than ext does not.
bool ExtensionIs(const std::u16string& path, const char* ext)
{
    const size_t n = std::strlen(ext);
    if (path.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = path[path.size() - n + i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(ext[i]))
            return false;
    }
    return true;
}

// EXIF orientation to the rotate-flip code that shows it upright in the
// host's bottom-up frames.
Gdiplus::RotateFlipType OrientationCode(Gdiplus::Image& img)
{
    using namespace Gdiplus;
    // The size is 0 when the picture carries no orientation. Anything too small for the item
    // header is treated the same way, as an upright picture.
    const UINT size = img.GetPropertyItemSize(PropertyTagOrientation);
    if (size < sizeof(PropertyItem))
        return Rotate180FlipX;
    std::vector<uint8_t> buf(size);
    // The library writes the item header and its value into this one buffer and points item->value
    // inside it, so buf must live until the value has been copied out.
    auto* item = reinterpret_cast<PropertyItem*>(buf.data());
    if (img.GetPropertyItem(PropertyTagOrientation, size, item) != Ok || item->length < 2)
        return Rotate180FlipX;
    uint16_t v;
    std::memcpy(&v, item->value, 2);
    // Each code is the EXIF correction followed by a vertical flip. Orientation 3, a half turn,
    // comes out as a horizontal mirror (4); orientation 4, itself a vertical flip, cancels out to
    // nothing (0). The odd codes are the quarter turns, and Describe depends on that when it swaps
    // width and height.
    switch (v) {
    case 2: return RotateFlipType(2);
    case 3: return RotateFlipType(4);
    case 4: return RotateFlipType(0);
    case 5: return RotateFlipType(3);
    case 6: return RotateFlipType(7);
    case 7: return RotateFlipType(1);
    case 8: return RotateFlipType(5);
    default: return Rotate180FlipX;
    }
}

// Returns one delay per frame, in hundredths of a second. Frames for which the file gives no delay
// keep 0, and so do all of them when the property is missing or cannot be read, so the caller can
// divide by the frame count without checking the length.
std::vector<uint32_t> FrameDelays(Gdiplus::Image& img, uint32_t frames)
{
    using namespace Gdiplus;
    std::vector<uint32_t> delays(frames, 0);
    const UINT size = img.GetPropertyItemSize(PropertyTagFrameDelay);
    if (size < sizeof(PropertyItem))
        return delays;
    std::vector<uint8_t> buf(size);
    auto* item = reinterpret_cast<PropertyItem*>(buf.data());
    if (img.GetPropertyItem(PropertyTagFrameDelay, size, item) != Ok)
        return delays;
    // The property holds 4-byte values. Taking the smaller count keeps the copy inside both
    // buffers when the file lists more or fewer delays than it has frames.
    const uint32_t n = std::min<uint32_t>(frames, item->length / 4);
    std::memcpy(delays.data(), item->value, size_t(n) * 4);
    return delays;
}

// Where a picture the decoder refused is damaged: in its header (the
// signature and the fields before the first picture's data), or at the
// GIF picture whose data is cut or wrong (counted as they come).
void NotePictureDamage(const std::u16string& path)
{
    QDR::File file;
    uint64_t size = 0;
    if (file.Create(path, QDR::File::kAccessRead, QDR::File::kShareRead, QDR::File::kOpenExisting) < 0 ||
        file.SizeOnDisk(size) < 0)
        return;
    // The header of every kind lies in the first bytes; a GIF is walked whole.
    std::vector<uint8_t> d(size_t(std::min<uint64_t>(size, uint64_t(64) << 20)));
    uint32_t got = 0;
    // A failed or short read says nothing about the picture, so no damage is noted. An empty file
    // skips the read and reaches the header case at the end.
    if (!d.empty() && (file.Read(d.data(), uint32_t(d.size()), &got) < 0 || got != d.size()))
        return;
    const size_t n = d.size();
    auto le32 = [&](size_t at) {
        return uint32_t(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24);
    };
    auto header = [] { importers::NoteDamage(kImportDamageHeader); };
    auto picture = [](int64_t number) { importers::NoteDamage(kImportDamagePicture, number); };
    // A bitmap's decoder keeps the rows it has: one it refuses past an
    // intact header is of a kind it does not take, not damaged.
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') {
        // The size of the info header is stored at offset 14, after the 14-byte file header, and
        // its smallest form takes 12 bytes. The length test comes first so that le32 stays inside
        // the data, and the 64-bit sum cannot wrap on a huge stored size.
        if (n < 18 || le32(14) < 12 || n < 14 + uint64_t(le32(14)))
            header();
        return;
    }
    if (n >= 6 && (std::memcmp(d.data(), "GIF87a", 6) == 0 || std::memcmp(d.data(), "GIF89a", 6) == 0)) {
        if (n < 13)
            return header();
        // The signature takes 6 bytes and the screen descriptor 7. If the top bit of byte 10 is
        // set, a colour table follows with 3 bytes for each of 2 to the power (low three bits + 1)
        // entries: a value of 7 gives 3 << 8, or 768 bytes.
        size_t at = 13;
        if (d[10] & 0x80)
            at += 3u << ((d[10] & 7) + 1);
        if (at > n)
            return header();
        // Counts the pictures walked to their end, so the one being read is pictures + 1. If the
        // third picture's data is cut, two are complete and 3 is reported.
        int64_t pictures = 0;
        // Sub-blocks up to their terminator; false when the file ends first.
        auto skipBlocks = [&] {
            // Each sub-block is a length byte followed by that many bytes. A step can land past
            // the end, so the position is tested before every read.
            while (at < n && d[at] != 0)
                at += 1 + d[at];
            if (at >= n)
                return false;
            ++at;
            return true;
        };
        while (at < n && d[at] != 0x3B) {
            if (d[at] == 0x21) {
                // An extension starts with its introducer and a label byte, then runs as
                // sub-blocks. Damage here is charged to the picture that would come next.
                at += 2;
                if (at > n || !skipBlocks())
                    return picture(pictures + 1);
            } else if (d[at] == 0x2C) {
                if (at + 10 > n)
                    return picture(pictures + 1);
                // The picture descriptor is 10 bytes with its separator, and its last byte holds
                // the flags. A local colour table is sized just like the global one.
                const uint8_t flags = d[at + 9];
                at += 10;
                if (flags & 0x80)
                    at += 3u << ((flags & 7) + 1);
                // The code size byte, then the picture's data.
                if (at + 1 > n || d[at] < 1 || d[at] > 11)
                    return picture(pictures + 1);
                ++at;
                if (!skipBlocks())
                    return picture(pictures + 1);
                ++pictures;
            } else {
                return picture(pictures + 1);
            }
        }
        // The block structure held up to the trailer or the end of the data, yet the decoder
        // refused the file, so the last picture is named, or picture 1 when none was found.
        return picture(std::max<int64_t>(pictures, 1));
    }
    // An icon's pictures are its own files; anything else has no signature
    // the decoder knows.
    if (n >= 4 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0)
        return;
    // Reached by an empty file too, since the signature tests above all require some length.
    header();
}

int32_t Describe(ImportFileAccessRecord* access, ImportFileInfoRecord* info)
{
    if (!info)
        return kImportResultGeneric;
    info->reserved54 = 1;
    // The first call needs access for the path; later calls find the private data in the record
    // and use the path kept there.
    StillsPrivate* priv = PrivateOf(info->privateData);
    if (!priv) {
        if (!access || !access->path)
            return kImportResultCannotOpen;
        priv = new (std::nothrow) StillsPrivate;
        if (!priv)
            return kImportResultMemory;
        priv->path = access->path;
        // Attached before decoding, so that the host still has it to dispose of when the picture
        // turns out to be unreadable.
        info->privateData = priv;
    }
    Gdiplus::Image img(priv->path.c_str());
    const Gdiplus::Status status = img.GetLastStatus();
    // An icon that loads as out of memory goes on to the size query, where a size of 0 gives the
    // zero-size result. For other files, running out of memory is reported as such and no damage
    // is noted.
    if (status != Gdiplus::Ok && !(status == Gdiplus::OutOfMemory && ExtensionIs(priv->path, ".ico"))) {
        if (status == Gdiplus::OutOfMemory)
            return kImportResultMemory;
        NotePictureDamage(priv->path);
        return kImportResultCannotOpen;
    }
    // The extension decides whether frames are counted, so a file without .gif at its end is
    // described as a still.
    if (ExtensionIs(priv->path, ".gif")) {
        const uint32_t frames = img.GetFrameCount(&Gdiplus::FrameDimensionTime);
        if (frames < 2) {
            info->stillKind = 1;
            info->isStill = 1;
        } else {
            priv->animated = 1;
            const std::vector<uint32_t> delays = FrameDelays(img, frames);
            uint64_t sum = 0;
            for (uint32_t d : delays)
                sum += d;
            uint32_t average = uint32_t(sum / frames);
            // Without a delay the frame index cannot be had, and the clip
            // would have no length: such frames last as viewers show them.
            if (average == 0) {
                average = kZeroDelayStandIn;
                sum = uint64_t(frames) * kZeroDelayStandIn;
            }
            // Scale and sample size together give the frame rate: an average delay of 20 means
            // 100/20, or 5 frames a second, and three such frames last 60 units, or 0.6 seconds.
            info->videoScale = 100;
            info->videoSampleSize = average;
            info->videoDuration = uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
            priv->timeBase = 100;
            priv->frameDuration = int32_t(average);
            info->stillKind = 0;
            info->isStill = 0;
        }
    } else {
        info->stillKind = 1;
        info->isStill = 1;
    }
    priv->orientation = OrientationCode(img);
    const Gdiplus::UINT h = img.GetHeight(), w = img.GetWidth();
    int32_t result = 0;
    if (h == 0 || w == 0) {
        result = kImportResultZeroSize;
    } else {
        info->hasVideo = 1;
        info->alphaType = 1;
        info->reserved23[3] = 0; // +26
        info->depth = 32;
        info->reserved19[0] = 0;
        info->reserved58 = 0;
        // Odd codes turn the picture by a quarter, so its sides change places. A 4000 x 3000
        // picture with orientation 6 gets code 7 and is reported as 3000 x 4000.
        const bool turned = int(priv->orientation) & 1;
        info->width = int32_t(turned ? h : w);
        info->height = int32_t(turned ? w : h);
        priv->width = info->width;
        priv->height = info->height;
        info->reserved10 = 0;
        info->reserved23[0] = info->reserved23[1] = info->reserved23[2] = info->reserved23[4] = 0;
        info->pixelAspectNum = 0;
        info->pixelAspectDen = 0;
        info->subType = IMPORT_FOURCC('R', 'A', 'W', ' ');
    }
    priv->fileKey = info->fileKey;
    return result;
}

void AcquireSuites(importStdParms* stdParms)
{
    // Only the creator suite is tested, so once it is held nothing is fetched again; while it is
    // missing, the next frame request tries once more.
    if (gCreator)
        return;
    HBBasicSuite* basic = importers::GetBasicSuite(stdParms);
    gCreator = static_cast<const CwlVOviCreator2Suite3*>(
        importers::AcquireSuite(basic, kCwlVOviCreator2Suite, kCwlVOviCreator2SuiteVersion));
    gCache = static_cast<const CwlVOviCacheSuite3*>(
        importers::AcquireSuite(basic, kCwlVOviCacheSuite, kCwlVOviCacheSuiteVersion));
    gVOvi = static_cast<const CwlVOviSuite1*>(importers::AcquireSuite(basic, kCwlVOviSuite, kCwlVOviSuiteVersion));
    gTime = static_cast<const CwlTimeSuite1*>(importers::AcquireSuite(basic, kCwlTimeSuite, kCwlTimeSuiteVersion));
}

int32_t DrawStatus(Gdiplus::Status s)
{
    return s == Gdiplus::Ok ? 0 : s == Gdiplus::OutOfMemory ? kImportResultMemory : kImportResultFrameSuiteFailed;
}

int32_t GetFrame(importStdParms* stdParms, ImportGetFrameRequest* req)
{
    StillsPrivate* priv = req ? PrivateOf(req->privateData) : nullptr;
    if (!priv)
        return kImportResultNoFramePrivate;
    int32_t width = priv->width, height = priv->height;
    // A requested size counts only when both sides are positive; otherwise the frame gets the
    // displayed size found by Describe.
    if (req->formats && req->formats->width > 0 && req->formats->height > 0) {
        width = req->formats->width;
        height = req->formats->height;
    }
    AcquireSuites(stdParms);
    if (!gCreator)
        return kImportResultNoSuite;
    void** out = req->outFrame;
    if (!out || width <= 0 || height <= 0)
        return kImportResultNoSuite;
    // Stills alone use the cache: they are stored under the file key and time 0, which could not
    // tell the frames of an animation apart.
    const bool still = !priv->animated;
    if (still && gCache) {
        // A request for the image's own size names that size, so a cached
        // frame of another size is not taken for it.
        const CwlVOviCacheFormat own{width, height, kImportPixelFormat_BGRA};
        const bool asked = req->formats && req->formatCount > 0;
        CwlVOviHandle cached = nullptr;
        // The cast requires the request's format records and the cache's to have the same layout,
        // so the two must change together.
        if (gCache->FindFrame(priv->fileKey, 0, 0, asked ? req->formatCount : 1,
                              asked ? reinterpret_cast<const CwlVOviCacheFormat*>(req->formats) : &own, &cached, 0,
                              0) == 0 &&
            cached) {
            *out = cached;
            return 0;
        }
    }
    CwlVOviHandle frame = nullptr;
    if (gCreator->CreatePictureFrame(&frame, 2, kImportPixelFormat_BGRA, width, height, 0, 0, 1, 1) != 0 || !frame)
        return kImportResultNoSuite;
    // Once the frame exists, every failure must leave through here, so that the frame is disposed
    // of and the host is not left with a handle to it.
    auto release = [&](int32_t r) {
        if (gVOvi)
            gVOvi->DisposeFrame(frame);
        *out = nullptr;
        return r;
    };
    CwlVOviRect bounds{};
    int32_t rowBytes = 0;
    char* memory = nullptr;
    // Drawing writes width * 4 bytes in each row, so a shorter row, or a negative row size, is
    // refused before anything touches the memory.
    if (!gVOvi || gVOvi->GetBounds(frame, &bounds) != 0 || gVOvi->GetRowBytes(frame, &rowBytes) != 0 ||
        gVOvi->GetPixels(frame, kCwlVOviAccess_ReadWrite, &memory) != 0 || !memory || rowBytes < width * 4)
        return release(kImportResultFrameSuiteFailed);
    // Drawing blends over what is already there, so without this fill the transparent parts of a
    // picture would mix with whatever the memory held.
    PX_FillWithColor(memory, rowBytes, width, height, 5, 0, 5);

    // The bitmap wraps the frame's own memory, so drawing lands in the frame without a copy. The
    // library's 32-bit ARGB lies in memory as blue, green, red, alpha, which matches the BGRA
    // frame.
    Gdiplus::Bitmap target(width, height, rowBytes, Gdiplus::PixelFormat32bppARGB, reinterpret_cast<uint8_t*>(memory));
    Gdiplus::Graphics graphics(&target);
    Gdiplus::Status s = graphics.GetLastStatus();
    if (s == Gdiplus::Ok) {
        if (!still) {
            Gdiplus::Image img(priv->path.c_str());
            s = img.GetLastStatus();
            if (s == Gdiplus::Ok) {
                int64_t ticks = 0;
                if (gTime)
                    gTime->GetTicksPerSecond(&ticks);
                // Host ticks per frame, multiplied before dividing to keep precision. With an
                // average of 10 a frame lasts a tenth of a second, so half a second in gives index
                // 5. Without the time suite ticks stay 0, and the index falls back to 0 instead of
                // dividing by it.
                const int64_t perFrame = priv->timeBase > 0 ? int64_t(priv->frameDuration) * ticks / priv->timeBase : 0;
                int64_t index = perFrame > 0 && req->time > 0 ? req->time / perFrame : 0;
                // A time past the last frame shows the first one.
                if (index >= int64_t(img.GetFrameCount(&Gdiplus::FrameDimensionTime)))
                    index = 0;
                // The frame is selected before the turn, so that the turn acts on the frame that
                // is drawn.
                img.SelectActiveFrame(&Gdiplus::FrameDimensionTime, Gdiplus::UINT(index));
                img.RotateFlip(priv->orientation);
                s = graphics.DrawImage(&img, 0, 0, width, height);
            }
        } else if (width > 99 || height > 99) {
            // One side of 100 or more is enough to draw from the full picture: 100 x 64 comes
            // here, while 64 x 64 goes through a thumbnail.
            Gdiplus::Bitmap img(priv->path.c_str());
            s = img.GetLastStatus();
            if (s == Gdiplus::Ok) {
                img.RotateFlip(priv->orientation);
                s = graphics.DrawImage(&img, 0, 0, width, height);
            }
        } else {
            Gdiplus::Image img(priv->path.c_str());
            s = img.GetLastStatus();
            if (s == Gdiplus::Ok) {
                img.RotateFlip(priv->orientation);
                // The picture is turned before the thumbnail is made, so width and height already
                // refer to the displayed sides. The caller owns the thumbnail, and a null one is
                // reported as out of memory.
                std::unique_ptr<Gdiplus::Image> thumb(
                    img.GetThumbnailImage(Gdiplus::UINT(width), Gdiplus::UINT(height)));
                s = thumb ? graphics.DrawImage(thumb.get(), 0, 0, width, height) : Gdiplus::OutOfMemory;
            }
        }
    }
    if (s != Gdiplus::Ok)
        return release(DrawStatus(s));
    // Added only after a successful draw, so a half-drawn frame cannot be found by a later
    // request.
    if (still && gCache)
        gCache->AddFrame(priv->fileKey, 0, frame, 0, 0, 0);
    *out = frame;
    return 0;
}

// Opens the file for the host and keeps the object in the slot, which owns it until CloseFile.
// Describe and GetFrame do not read through it but load the picture by path. On failure the slot
// is left as it was.
int32_t OpenFile(void* slot, ImportFileAccessRecord* access)
{
    if (!access || !access->path)
        return kImportResultCannotOpen;
    auto* file = new (std::nothrow) QDR::File();
    if (!file)
        return kImportResultMemory;
    const bool write = access->openMode == 1;
    if (file->Create(access->path, write ? 3 : 1, write ? 3 : 1, 8, 1, false) < 0) {
        delete file;
        return kImportResultCannotOpen;
    }
    importers::StoreSlot(slot, int64_t(reinterpret_cast<intptr_t>(file)));
    return 0;
}

// Can be called repeatedly: a slot holding 0 or the closed mark has nothing to delete, and the
// mark written at the end keeps a second call from deleting the same object.
void CloseFile(void* slot)
{
    if (!slot)
        return;
    const int64_t ref = importers::LoadSlot(slot);
    if (ref != 0 && ref != kImportClosedFileRef) {
        auto* f = reinterpret_cast<QDR::File*>(intptr_t(ref));
        f->Close();
        delete f;
    }
    importers::StoreSlot(slot, kImportClosedFileRef);
}

// Describes the format at a zero-based index; the first index past the table returns
// kImportResultBadIndex, which marks the end of the list.
int32_t GetFormat(intptr_t index, ImportFormatRecord* rec)
{
    struct Format {
        uint32_t type;
        const char* key;
        uint16_t extensions;
    };
    static const Format kFormats[] = {
        {IMPORT_FOURCC('G', 'I', 'F', 'f'), "$$$/Framewell/Importers/StillsIn/Name1=CompuServe GIF", 10001},
        {IMPORT_FOURCC('I', 'C', 'O', 'N'), "$$$/Framewell/Importers/StillsIn/Name4=Icon file", 10004},
        {IMPORT_FOURCC('D', 'I', 'B', 'B'), "$$$/Framewell/Importers/StillsIn/Name5=Bitmap", 10005},
    };
    if (index < 0 || index >= intptr_t(std::size(kFormats)))
        return kImportResultBadIndex;
    if (!rec)
        return kImportResultGeneric;
    const Format& f = kFormats[index];
    importers::FillFormatRecord(rec, f.type, kImportFormatFlag_Still, f.key, f.key, f.extensions);
    return 0;
}

// The meaning of param1 and param2 depends on the selector: param1 may be a file slot, a record or
// a plain number carried in the pointer, so each case casts for itself.
int32_t Entry(int32_t selector, importStdParms* stdParms, void* param1, void* param2)
{
    switch (selector) {
    case kImportSelStartup: {
        if (auto* init = static_cast<ImportInitRecord*>(param1))
            init->importerType = IMPORT_FOURCC('S', 'T', 'I', 'L');
        if (!gStarted) {
            Gdiplus::GdiplusStartupInput input; // version 1, no debug callback, background thread and codecs on
            gStarted = Gdiplus::GdiplusStartup(&gToken, &input, nullptr) == Gdiplus::Ok;
        }
        return kImportResultStartup;
    }
    case kImportSelShutdown:
        // The library must not be shut down while its objects are alive. That holds because
        // Describe and GetFrame keep them as locals and the private data stores none.
        if (gStarted) {
            Gdiplus::GdiplusShutdown(gToken);
            gStarted = false;
        }
        importers::ReleaseModuleObject();
        return kImportResultUnsupported;
    case kImportSelGetFormat: return GetFormat(intptr_t(param1), static_cast<ImportFormatRecord*>(param2));
    case kImportSelOpenFile: return OpenFile(param1, static_cast<ImportFileAccessRecord*>(param2));
    case kImportSelGetFileInfo:
        return Describe(static_cast<ImportFileAccessRecord*>(param1), static_cast<ImportFileInfoRecord*>(param2));
    case kImportSelGetFrameSize: {
        auto* rec = static_cast<ImportFrameSizeRecord*>(param1);
        // Gives the size stored by Describe. Without private data the record is left unchanged and
        // the answer is still 0.
        if (StillsPrivate* priv = rec ? PrivateOf(rec->privateData) : nullptr) {
            rec->width = priv->width;
            rec->height = priv->height;
        }
        return 0;
    }
    case kImportSelGetPixelFormat:
        // Here param1 is an index, and BGRA at index 0 is the one pixel format offered.
        if (intptr_t(param1) != 0)
            return kImportResultBadIndex;
        if (auto* rec = static_cast<ImportPixelFormatRecord*>(param2))
            rec->pixelFormat = kImportPixelFormat_BGRA;
        return 0;
    case kImportSelGetFrame: return GetFrame(stdParms, static_cast<ImportGetFrameRequest*>(param2));
    case kImportSelCloseFile: CloseFile(param1); return 0;
    case kImportSelDispose:
        // A file the host did not close goes with its private data.
        if (param1 && importers::LoadSlot(param1) != 0)
            CloseFile(param1);
        // Deleting null does nothing, so a file that was never described can be disposed of too.
        delete PrivateOf(param2);
        return kImportResultUnsupported;
    case kImportSelConstant28: return kImportResultConstant28;
    case kImportSelConstant36: return kImportResultConstant36;
    default: return kImportResultUnsupported;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, importStdParms* stdParms,
                                                                       void* param1, void* param2)
{
    // Entry is passed as a lambda so that Guarded makes the call itself; its result then goes
    // through ForwardFailure along with the host's parameters.
    return importers::ForwardFailure(stdParms,
                                     importers::Guarded([&] { return Entry(selector, stdParms, param1, param2); }));
}
