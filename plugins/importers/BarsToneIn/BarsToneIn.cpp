// The bars-and-tone generator: a synthetic clip of colour bars (a still in
// 'vuya' or 'bgra' at the host's frame size) and a stereo 1 kHz tone at a
// quarter of full scale, at the host's sample rate. No file is opened: the
// private data, made at the file-information request, holds the rate.
#include <cmath>
#include <cstring>
#include <new>

#include "BarsBitmap.h"
#include "BarsTable.h"
#include "FrameKit/Vovi.h"
#include "QDR/ModuleResources.h"
#include "importers/ImporterCommon.h"
#include "sdk/Importer.h"
#include "sdk/PiPL.h"
#include "sdk/PiPLBuilder.h"

// Answers the host through one exported entry that hands each selector to a small function on the
// record it carries. GetFileInfo allocates BarsPrivate and returns it in the record; the host
// passes that pointer back for ReadTone and finally for the dispose selector, so the information
// request has to come before any audio read. FillFrame and GetPeaks need no private data. The
// resources are compile-time constants, so a loader can read them from the binary without calling
// the entry.
QDR_MODULE_RESOURCE(gImporterCode, "IMPT", 1000, 0x00, 0x00, 0x53, 0x52, 0x41, 0x42);
// Both four-letter codes follow two zero bytes and are stored last letter first: 0x54 0x50 0x4D
// 0x49 reads back as IMPT.
QDR_MODULE_RESOURCE(gImporterType, "TYPE", 1000, 0x00, 0x00, 0x54, 0x50, 0x4D, 0x49);

namespace {

constexpr auto kPiPL = [] {
    PiPLBuilder::PiPLBytes<512> b;
    b.ResourcePrefix().ListHead();
    b.Int(PiPLKey::kKind, int32_t(PIPL_FOURCC('I', 'M', 'P', 'T')));
    b.Pascal(PiPLKey::kName, "$$$/Framewell/Importers/BarsToneIn/Name=Bars and Tone");
    b.Pascal(PiPLKey::kMatchName, "KSTV Bars and Tone");
    b.Pascal(PiPLKey::kCategory, "Importer");
    b.Text(PiPLKey::kEntryPoint32, "xFilter");
    b.Text(PiPLKey::kEntryPoint64, "xFilter");
    b.Int(PiPLKey::kVersion, 0x00010002);
    b.Int(PiPLKey::kPluginVersion, 3);
    b.Int(PiPLKey::kSpecVersion, 0x00300000);
    return b;
}();
// Catches a property added or dropped above; the test reads the same count back from the file.
static_assert(kPiPL.count == 9);

constexpr barstone::BitmapBytes kBitmap = barstone::MakeBarsBitmap();

} // namespace

// constinit stops the build if the record would need start-up code, which a reader of the file
// would never run.
QDR_RESOURCE_ATTRIBUTES constinit static const QDRResourceRecord<kPiPL.size> gPiPL =
    QDRMakeResourceRecord<kPiPL.size>(kPiPLResourceType, kPiPLResourceID, kPiPL.data, uint32_t(kPiPL.size));
QDR_RESOURCE_ATTRIBUTES constinit static const QDRResourceRecord<barstone::kBitmapBytes> gBitmap =
    QDRMakeResourceRecord<barstone::kBitmapBytes>("BMP", 2000, kBitmap.data, uint32_t(barstone::kBitmapBytes));

namespace {

constexpr double kTwoPi = 6.283185307;

// The private data: the host's sample rate.
struct BarsPrivate {
    float sampleRate;
};

BarsPrivate* PrivateOf(void* p) { return static_cast<BarsPrivate*>(p); }

// The record is both input and output: the host's rate comes in and goes back unchanged. Width,
// height and video timing are not written, so the host's values stand.
int32_t GetFileInfo(ImportFileInfoRecord* info)
{
    if (!info)
        return kImportResultGeneric;
    const float rate = info->audioSampleRate;
    BarsPrivate* priv = PrivateOf(info->privateData);
    // A repeated request reuses the earlier allocation and just updates its rate, so nothing
    // leaks.
    if (!priv) {
        priv = new (std::nothrow) BarsPrivate{};
        if (!priv)
            return kImportResultMemory;
    }
    priv->sampleRate = rate;
    info->hasVideo = 1;
    info->hasAudio = 1;
    info->depth = 24;
    info->alphaType = 5;
    info->isStill = 1;
    info->stillKind = 2;
    info->audioChannels = 2;
    info->audioSampleRate = rate;
    info->audioSampleType = kImportSample_Float;
    // Five seconds in sample frames: 44100 gives 220500. A zero, negative or non-finite rate gives
    // 0, which also avoids an undefined conversion to integer.
    info->audioDuration = std::isfinite(rate) && rate > 0 ? int64_t(double(rate) * 5.0) : 0;
    info->privateData = priv;
    return 0;
}

int32_t FillFrame(ImportFrameRequest* req)
{
    if (!req)
        return kImportResultMemory;
    const uint32_t format = req->pixelFormat;
    // The format is tested before the frame is touched, so a refused request leaves the picture as
    // it was.
    if (format != kImportPixelFormat_BGRA && format != kImportPixelFormat_VUYA)
        return kImportResultUnsupported;
    auto frame = static_cast<VOviHandle>(req->frame);
    if (!frame)
        return kImportResultMemory;
    const int32_t w = req->width, h = req->height;
    for (const barstone::BarRect& bar : barstone::kBars) {
        // Neighbouring bars share the same fraction and so truncate to the same pixel, leaving no
        // gap: at width 720, 0.1428 gives 102 as one bar's right edge and the next one's left.
        const barstone::PixelRect p = barstone::ToPixels(bar, w, h);
        const FK_Rect r{p.left, p.top, p.right, p.bottom};
        voviFillRect(frame, &r, format == kImportPixelFormat_BGRA ? bar.bgra : bar.vuya);
    }
    return 0;
}

int32_t ReadTone(ImportAudioRequest* req)
{
    if (!req || !req->buffers)
        return kImportResultGeneric;
    const BarsPrivate* priv = PrivateOf(req->privateData);
    if (!priv || !std::isfinite(priv->sampleRate) || priv->sampleRate <= 0)
        return kImportResultGeneric;
    float* const left = req->buffers[0];
    float* const right = req->buffers[1];
    if (!left || !right)
        return kImportResultGeneric;
    const double r = priv->sampleRate;
    // The phase follows from the absolute position, so equal positions
    // always give equal samples.
    const double x = double(req->position) * 1000.0 / r;
    // Dropping whole cycles keeps the sine argument small at large positions. At 48000 Hz,
    // position 48060 is 1001.25 cycles, so the phase is a quarter turn and the sample 0.25.
    double phase = (x - std::trunc(x)) * kTwoPi;
    const double step = 6283.185307 / r;
    for (uint32_t i = 0; i < req->frameCount; ++i) {
        const float v = float(std::sin(phase) * 0.25);
        right[i] = v;
        left[i] = v;
        phase += step;
    }
    return 0;
}

int32_t GetPeaks(ImportPeakRequest* req)
{
    if (!req || !req->maxima || !req->minima || req->peakCount < 0)
        return kImportResultGeneric;
    // The peaks are the tone's constant amplitude, so no audio is computed. A null channel pointer
    // is skipped.
    for (int c = 0; c < 2; ++c) {
        float* hi = req->maxima[c];
        float* lo = req->minima[c];
        for (int32_t i = 0; i < req->peakCount; ++i) {
            if (hi)
                hi[i] = 0.25f;
            if (lo)
                lo[i] = -0.25f;
        }
    }
    return 0;
}

int32_t Entry(int32_t selector, importStdParms*, void* param1, void* param2)
{
    switch (selector) {
    case kImportSelStartup: {
        if (auto* init = static_cast<ImportInitRecord*>(param1)) {
            // The indices are byte offsets in the record, with the array starting at 4: offset 28
            // is element 6. Elements not named here keep the host's values.
            init->capability[(28 - 4) / 4] = 1;
            init->capability[(32 - 4) / 4] = 1;
            init->capability[(36 - 4) / 4] = 0;
            init->capability[(44 - 4) / 4] = 0;
        }
        return kImportResultStartup;
    }
    case kImportSelGetFormat: {
        if (intptr_t(param1) != 0)
            return kImportResultBadIndex;
        auto* rec = static_cast<ImportFormatRecord*>(param2);
        if (!rec)
            return kImportResultGeneric;
        rec->fileType = IMPORT_FOURCC('B', 'A', 'R', 'S');
        rec->name[0] = 0;
        rec->shortName[0] = 0;
        std::memset(rec->extensions, 0, sizeof rec->extensions);
        return 0;
    }
    case kImportSelGetPixelFormat: {
        // The index travels in the pointer argument itself and is not dereferenced. VUYA comes
        // first, then BGRA.
        const intptr_t index = intptr_t(param1);
        if (index != 0 && index != 1)
            return kImportResultBadIndex;
        if (auto* rec = static_cast<ImportPixelFormatRecordAt4*>(param2))
            rec->pixelFormat = index == 0 ? kImportPixelFormat_VUYA : kImportPixelFormat_BGRA;
        return 0;
    }
    case kImportSelGetFileInfo: return GetFileInfo(static_cast<ImportFileInfoRecord*>(param2));
    case kImportSelFillFrame: return FillFrame(static_cast<ImportFrameRequest*>(param2));
    case kImportSelReadAudio: return ReadTone(static_cast<ImportAudioRequest*>(param2));
    case kImportSelGetPeaks: return GetPeaks(static_cast<ImportPeakRequest*>(param2));
    // Deleting null does nothing, so disposing without an information request is harmless.
    case kImportSelDispose: delete PrivateOf(param2); return 0;
    case kImportSelConstant28: return kImportResultConstant28;
    default: return kImportResultUnsupported;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, importStdParms* stdParms,
                                                                       void* param1, void* param2)
{
    return importers::Guarded([&] { return Entry(selector, stdParms, param1, param2); });
}
