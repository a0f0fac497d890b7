// The animated GIF exporter: the export range as one GIF89a file. A first
// render pass feeds a colour histogram that gives one 256-colour palette
// for the whole file; a second pass maps each frame to it and writes, for
// every frame after the first, only the smallest rectangle that changed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "AvUtils/GIF.h"
#include "FrameKit/Vovi.h"
#include "exporters/CwlExporterModule.h"
#include "qelcore/Localizer.h"

namespace {

// Answer of the parameter selectors when a suite they need is absent or the stored parameter
// version is not 1.
constexpr int32_t kSuiteMissing = int32_t(0x80000000);
constexpr uint32_t kPixelFormatBGRA = 0x61726762; // 'bgra'
constexpr char kVideoCodecGroup[] = "KSTVVideoCodecGroup";

// Acquired at start-up, released at shut-down.
const exPaletteSuite1* gPaletteSuite = nullptr;
// Kept so that the palette suite is released through the same basic suite it was acquired from.
HBBasicSuite* gPaletteBasic = nullptr;

// Everything one export holds, given back on every path.
struct ExportState {
    // Borrowed from the exporter module; the destructor calls through it and never releases it.
    const exFileSuite1* files = nullptr;
    uint32_t fileObject = 0;
    bool fileOpen = false;
    const SequenceRenderSuite3* render = nullptr;
    int32_t exporterID = 0;
    int32_t renderer = 0;
    void* histogram = nullptr;
    void* palette = nullptr;
    // Palette index for each 5-5-5 colour cell, filled along with the palette and then used to map
    // pixels.
    std::vector<uint8_t> inverse;
    // Per 5-5-5 cell of the histogram: the sums of the red, green and blue
    // values of its pixels and their count.
    std::vector<uint64_t> cellSums;
    AvOffscreen screens[3]{}; // two frame offscreens, then the reference

    // Gives back whatever was obtained before the return, whichever step that was. A handle
    // disposed of earlier must be set to null, or it would be disposed of twice here. Offscreens
    // that were never allocated have null pixels, which free accepts.
    ~ExportState()
    {
        if (fileOpen)
            files->CloseFile(fileObject);
        for (AvOffscreen& o : screens)
            std::free(o.pixels);
        if (histogram)
            gPaletteSuite->DisposeHistogram(histogram);
        if (palette)
            gPaletteSuite->DisposePalette(palette);
        if (renderer)
            render->ReleaseVideoRenderer(exporterID, renderer);
    }
};

// The exporter itself. The suites, the export record and the time range come from the base class;
// the members below hold the settings of the running export, which RunExport fills before it calls
// Render or WriteImage.
class GifOut : public cwl::CwlExporterModule<GifOut> {
public:
    static int32_t Startup(exportStdParms* stdParms, ExporterInfoRecord* info)
    {
        if (!stdParms || stdParms->interfaceVer < 3 || !info)
            return exResultFailed;
        info->fileType = 0x47494666; // 'GIFf'
        const zereviz::UTF16String name = zereviz::config::Localize("$$$/Framewell/Exporters/GifOut/Name=Animated GIF");
        cwl::CopyText(info->fileTypeName, name.data(), name.size(), false);
        cwl::CopyText(info->fileTypeDefaultExtension, "gif");
        info->classID = 0x47494666;
        info->canExportVideo = 1;
        info->canExportAudio = 0;
        info->singleFrameOnly = 0;
        info->interfaceVersion = 3;
        info->isCacheable = 1;
        HBBasicSuite* basic = stdParms->getBasicSuite ? stdParms->getBasicSuite() : nullptr;
        // The check for an existing suite keeps a second start-up from acquiring again, so the one
        // release at shut-down balances.
        if (basic && basic->AcquireSuite && !gPaletteSuite) {
            const void* suite = nullptr;
            // A missing palette suite does not fail the start-up; the globals stay null and
            // RunExport refuses instead.
            if (basic->AcquireSuite(kPaletteSuite, kPaletteSuiteVersion, &suite) == 0 && suite) {
                gPaletteSuite = static_cast<const exPaletteSuite1*>(suite);
                gPaletteBasic = basic;
            }
        }
        return 0;
    }

    static int32_t Shutdown()
    {
        if (gPaletteSuite && gPaletteBasic && gPaletteBasic->ReleaseSuite)
            gPaletteBasic->ReleaseSuite(kPaletteSuite, kPaletteSuiteVersion);
        // Cleared so that another shut-down releases nothing and another start-up acquires afresh.
        gPaletteSuite = nullptr;
        gPaletteBasic = nullptr;
        return 0;
    }

    int32_t BeginInstance(exInstanceRec*) { return 0; }
    int32_t EndInstance(exInstanceRec*) { return 0; }

    int32_t GenerateDefaultParams(exGenerateDefaultParamRec* rec)
    {
        if (!mStandardParamSuite)
            return kSuiteMissing;
        const uint32_t id = rec->head.exporterID;
        mStandardParamSuite->AddStandardParams(id, 0);
        HideCodecGroup(id);
        Refresh(id);
        if (mExportParamSuite)
            mExportParamSuite->base.SetParamsVersion(id, 1);
        return 0;
    }

    int32_t PostProcessParams(exPostProcessParamsRec* rec)
    {
        const uint32_t id = rec->head.exporterID;
        if (!mStandardParamSuite || !mExportParamSuite || mExportParamSuite->base.GetParamsVersion(id) != 1)
            return kSuiteMissing;
        Refresh(id);
        return 0;
    }

    // No parameter here depends on the value of another, so a change needs no reaction.
    int32_t ParamChanged(exParamChangedRec*) { return 0; }

    int32_t GetParamSummary(exParamSummaryRec* rec)
    {
        if (mStandardParamSuite)
            mStandardParamSuite->GetStandardSummary(rec->exporterID, int32_t(rec->exportVideo),
                                                    int32_t(rec->exportAudio), rec->videoSummary, rec->audioSummary);
        return 0;
    }

    int32_t QueryOutputSettings(exQueryExportOutputSettingsRec* rec) { return AnswerStandardOutputSettings(rec); }

    int32_t WriteOutputExtension(exportStdParms*, void* record) override
    {
        cwl::CopyText(static_cast<exQueryOutputFileExtensionRec*>(record)->outFileExtension, "gif");
        return 0;
    }

    int32_t RunExport() override;

private:
    void HideCodecGroup(uint32_t id)
    {
        if (!mExportParamSuite)
            return;
        // The whole value is read and written back with just the hidden flag changed, which keeps
        // its other fields. A group that is already hidden is not written again, so repeated calls
        // cause no further change.
        exParamValueRec group = ReadParam(id, kVideoCodecGroup);
        if (group.hidden != 1) {
            group.hidden = 1;
            mExportParamSuite->base.ChangeParam(id, uint32_t(mGroupIndex), kVideoCodecGroup, &group);
        }
    }
    void Refresh(uint32_t id)
    {
        exExportInfoValueRec info;
        // Zeroed so that the channel type passed on is 0 when there is no info suite. The standard
        // parameter suite is used unchecked here, so callers must test it first, as both do.
        std::memset(&info, 0, sizeof(info));
        if (mExportInfoSuite)
            mExportInfoSuite->GetExportInfo(id, exInfo_AudioChannelsType, &info);
        mStandardParamSuite->LocalizeStandardParams(id, uint32_t(info.value.intValue));
        HideCodecGroup(id);
    }

    // Progress with pause and abort; true once the export was aborted.
    void Progress(uint32_t id, float fraction, bool& aborted)
    {
        if (!mExportProgressSuite)
            return;
        // The flag is set on an abort and never cleared, so callers can test it later. A pause
        // leaves it as it was; an abort made meanwhile can show at the next update at the
        // earliest.
        const int32_t answer = mExportProgressSuite->UpdateProgress(id, fraction);
        if (answer == exSuiteProgressPaused)
            mExportProgressSuite->WaitWhilePaused(id);
        else if (answer == exSuiteProgressAborted)
            aborted = true;
    }

    // One rendered frame, disposed of when it goes.
    struct Rendered {
        // The pixel pointer Render hands out belongs to this frame, so the object must stay in
        // scope until the pixels have been used.
        const CwlVOviSuite1* vovi = nullptr;
        CwlVOviHandle frame = nullptr;
        ~Rendered()
        {
            if (frame && vovi)
                vovi->DisposeFrame(frame);
        }
    };

    // Renders frame f; 6 when it fails or cannot cover W x H.
    int32_t Render(int64_t f, Rendered& out, const char*& pixels, int32_t& stride)
    {
        // Frame f is taken at f * mFrameDuration, counted from time 0 and not from the start of
        // the range. The stride must fit 16 bits for the histogram's image record: a width of
        // 16383 needs 65532 bytes and passes, 16384 needs 65536 and is refused.
        SequenceRender_GetFrameReturnRec result{};
        const int32_t answer =
            mSequenceRenderSuite->RenderVideoFrame(mRenderer, f * mFrameDuration, &mParams, 5, &result);
        // Stored before the answer is checked, so a frame that came with a failure is still
        // disposed of.
        out.vovi = mVOviSuite;
        out.frame = result.outFrame;
        if (answer < 0 || !result.outFrame || !mVOviSuite)
            return exResultFailed;
        // The pointer, the bounds and the stride start empty, so a getter that leaves them unset
        // ends in the refusal below.
        char* p = nullptr;
        CwlVOviRect bounds{};
        stride = 0;
        mVOviSuite->GetRowBytes(result.outFrame, &stride);
        mVOviSuite->GetPixels(result.outFrame, kCwlVOviAccess_Read, &p);
        mVOviSuite->GetBounds(result.outFrame, &bounds);
        // A frame smaller than the image, or rows that cannot hold it, would
        // be read past its end.
        if (!p || int64_t(bounds.right) - bounds.left < mWidth || int64_t(bounds.bottom) - bounds.top < mHeight ||
            int64_t(stride) < 4 * int64_t(mWidth) || stride > 0xFFFF)
            return exResultFailed;
        pixels = p;
        return 0;
    }

    // Encodes one mapped frame and writes it. A null reference stores the full image, as the first
    // one needs; otherwise the changed rectangle is stored. The flag last adds the trailer that
    // ends the file.
    int32_t WriteImage(const AvOffscreen& image, const AvOffscreen* reference, bool last);

    // The histogram keeps five bits per channel; these sums keep the
    // pixels' own values for CentreEntries.
    void AddToCells(const char* pixels, int32_t stride, std::vector<uint64_t>& sums) const
    {
        for (int32_t y = 0; y < mHeight; ++y) {
            // The offset is computed in pointer width: a stride of 65535 times 32769 rows is
            // already beyond 32 bits signed.
            const auto* p = reinterpret_cast<const uint8_t*>(pixels) + ptrdiff_t(y) * stride;
            for (int32_t x = 0; x < mWidth; ++x, p += 4) {
                // Four values per cell. The pixel lies in memory as blue, green, red, while the
                // index takes red first. CentreEntries relies on this index matching the position
                // in the inverse table.
                uint64_t* cell = &sums[size_t(4) * AvInverseTableIndex(p[2], p[1], p[0])];
                cell[0] += p[2];
                cell[1] += p[1];
                cell[2] += p[0];
                ++cell[3];
            }
        }
    }

    // Each entry becomes the mean colour of the pixels the inverse table
    // maps to it: the mapping stays as the palette gives it, and a colour
    // the 5-5-5 cells blur (a flat 253 or 128) comes out as it was. An
    // entry no pixel maps to keeps its colour.
    static void CentreEntries(const std::vector<uint8_t>& inverse, const std::vector<uint64_t>& sums,
                              std::vector<FK_PaletteEntry>& entries)
    {
        // Collects the cells of each palette entry: three colour sums and, fourth, the pixel
        // count. The sums must hold four values per inverse table element, which RunExport ensures
        // by sizing both from kAvInverseTableSize.
        std::vector<uint64_t> total(entries.size() * 4, 0);
        for (size_t k = 0; k < inverse.size(); ++k) {
            const size_t i = inverse[k];
            // A palette may have fewer than 256 entries, so an index past its end is skipped
            // instead of written outside total.
            if (i >= entries.size())
                continue;
            for (int c = 0; c < 4; ++c)
                total[4 * i + size_t(c)] += sums[4 * k + size_t(c)];
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint64_t n = total[4 * i + 3];
            if (n == 0)
                continue;
            // Adding n / 2 rounds to the nearest value: two pixels of 254 and 255 sum to 509, and
            // (509 + 1) / 2 gives 255 where plain division gives 254. The result cannot pass 255,
            // as no pixel value does.
            entries[i].red = uint8_t((total[4 * i] + n / 2) / n);
            entries[i].green = uint8_t((total[4 * i + 1] + n / 2) / n);
            entries[i].blue = uint8_t((total[4 * i + 2] + n / 2) / n);
        }
    }

    // Ticks per frame, also the unit in which the range is divided into frames.
    int64_t mFrameDuration = 0;
    // A copy for rendering; the release is left to ExportState.
    int32_t mRenderer = 0;
    int32_t mWidth = 0, mHeight = 0;
    // Time each image is shown, in hundredths of a second.
    int32_t mDelay = 0;
    SequenceRender_ParamsRec mParams{};
    // A member because mParams keeps a pointer to it that must hold for each render call.
    uint32_t mFormats[1] = {kPixelFormatBGRA};
};

int32_t GifOut::WriteImage(const AvOffscreen& image, const AvOffscreen* reference, bool last)
{
    AvRect rect{0, 0, 1, 1};
    const AvRect* area = nullptr;
    if (reference) {
        // When two frames are equal a single pixel is stored, so the frame still takes its place
        // and its delay in the animation.
        if (SmallestDifferentRect(&image, reference, &rect) == 0)
            rect = AvRect{0, 0, 1, 1};
        area = &rect;
    }
    // LZW at 12-bit codes takes up to 1.5 bytes per pixel, plus one length
    // byte per 255 data bytes.
    const uint64_t n = uint64_t(mWidth) * uint64_t(mHeight);
    // Sized for the full image, even if a small rectangle is stored. For 64 x 48, n is 3072 and
    // the size 4608 + 18 + 2049 = 6675. The sum is done in 64 bits, since 65535 x 65535 pixels
    // times 3 exceeds 32.
    const uint64_t size = n * 3 / 2 + n * 3 / 2 / 255 + 2049;
    std::vector<uint8_t> block;
    try {
        block.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        // Caught here so that the exception does not leave the exporter; the host gets an ordinary
        // error code.
        return exResultIOError;
    }
    uint8_t* cursor = block.data();
    int32_t r = EncodeGIF(&cursor, block.data() + block.size(), mWidth, mHeight, 8, 0, -1, 1, mDelay, 0, 0, area,
                          image.pixels, image.stride);
    if (r != 0)
        return r;
    // The encoder moves the cursor past what it wrote, so the distance is the number of bytes to
    // store.
    uint32_t length = uint32_t(cursor - block.data());
    if (last) {
        r = AddGIF89aTrailer(block.data(), length);
        if (r != 0)
            return r;
        // The trailer is one byte placed right behind the image data, and it goes out in the same
        // write.
        ++length;
    }
    if (mExportFileSuite->WriteFile(mExportRecord->fileObject, block.data(), length) != 0)
        return exResultIOError;
    return 0;
}

// Works in a fixed order: timing and size, a render pass for the palette, the colour table, the
// header, then a second render pass for the images. The frames are rendered twice because the
// palette stands in the header and must be known before the first image.
int32_t GifOut::RunExport()
{
    exExportRec* rec = mExportRecord;
    const uint32_t id = rec->exporterID;
    // Without the palette suite there is no palette: refused before the
    // output is opened.
    if (!gPaletteSuite || !mSequenceRenderSuite || !mVOviSuite)
        return exResultFailed;
    if (!mExportFileSuite || mExportFileSuite->OpenFile(rec->fileObject) != 0)
        return exResultCreateFailed;
    // Built right after the open succeeds, so each return from here on closes the file and gives
    // back what was acquired.
    ExportState state;
    state.files = mExportFileSuite;
    state.fileObject = rec->fileObject;
    state.fileOpen = true;
    state.render = mSequenceRenderSuite;
    state.exporterID = int32_t(id);

    int64_t ticks = 0;
    if (mTimeSuite)
        mTimeSuite->GetTicksPerSecond(&ticks);
    // With T ticks per second, a value of 5 means five frames per second and becomes T / 5.
    // Without a time suite T is 0, so such a value ends as 0 and the export is refused.
    int64_t d = GetFrameDuration(id);
    if (d >= 1 && d <= 10)
        d = ticks / d; // a frame rate, not a duration
    if (d <= 0 && mTimeSuite)
        mTimeSuite->GetTicksPerFrame(4, &d);
    if (d <= 0)
        return exResultFailed;
    mFrameDuration = d;
    // Frame numbers run from first up to but not including last, both rounded down. With d = 100,
    // a range of 0 to 1050 gives frames 0 to 9, and the remaining half frame is dropped.
    const int64_t first = mStartTime / d;
    const int64_t last = mEndTime / d;
    // Cut to whole hundredths: 25 frames per second gives 4, and 30 gives 3.
    mDelay = ticks > 0 ? int32_t(100.0 / (double(ticks) / double(d))) : 0;

    mSequenceRenderSuite->MakeVideoRenderer(int32_t(id), &mRenderer, d);
    if (mRenderer == 0)
        return exResultFailed;
    state.renderer = mRenderer;

    mWidth = GetWidth(id);
    mHeight = GetHeight(id);
    // GIF stores width and height in 16 bits each.
    if (mWidth <= 0 || mHeight <= 0 || mWidth > 0xFFFF || mHeight > 0xFFFF)
        return exResultFailed;
    mParams = SequenceRender_ParamsRec{};
    mParams.pixelFormats = mFormats;
    mParams.pixelFormatCount = 1;
    mParams.width = mWidth;
    mParams.height = mHeight;
    GetPixelAspect(id, mParams.pixelAspectNum, mParams.pixelAspectDen);
    mParams.quality = rec->maximumRenderQuality ? 4 : 3;
    mParams.fieldType = GetFieldType(id);
    mParams.quality2 = mParams.quality;
    mParams.reserved44 = 1;

    // Palette pass.
    state.histogram = gPaletteSuite->NewHistogram();
    if (!state.histogram)
        return exResultIOError;
    state.cellSums.assign(size_t(4) * kAvInverseTableSize, 0);
    bool aborted = false;
    // Zero for an empty range, but both loops that divide by it then run no pass.
    const double span = double(last - first);
    for (int64_t f = first, n = 0; f < last; ++f, ++n) {
        if (aborted)
            break;
        // This pass covers the first half of the progress: frame 5 of 10 reports 0.25. An abort
        // answered here stops the loop before the next frame; the present one is still finished.
        Progress(id, float(double(n) / span * 0.5), aborted);
        Rendered frame;
        const char* pixels = nullptr;
        int32_t stride = 0;
        if (Render(f, frame, pixels, stride) != 0)
            return exResultFailed;
        exPaletteImageRec image{};
        // Nothing is lost, because Render refuses strides above 0xFFFF. The two bytes are copied
        // as they are, without a conversion to the field's own type.
        const uint16_t stride16 = uint16_t(stride);
        image.width = mWidth;
        image.height = mHeight;
        std::memcpy(&image.rowBytesWords, &stride16, sizeof(stride16));
        image.pixels = pixels;
        gPaletteSuite->ComputeHistogram(&image, state.histogram);
        AddToCells(pixels, stride, state.cellSums);
    }
    // No write has happened yet, and the abort is answered as success.
    if (aborted)
        return 0;

    // The palette and its colour table.
    state.inverse.assign(kAvInverseTableSize, 0);
    state.palette = gPaletteSuite->HistogramToPalette(state.histogram, state.inverse.data(), 256, 0);
    gPaletteSuite->DisposeHistogram(state.histogram);
    // Cleared because ExportState would otherwise dispose of the histogram again.
    state.histogram = nullptr;
    std::vector<uint32_t> colours;
    if (state.palette) {
        const auto palette = static_cast<FK_PaletteHandle>(state.palette);
        // An image pixel is an 8-bit index, so no more than 256 colours can be used.
        const int32_t count = std::min(FK_GetPaletteEntryCount(palette), 256);
        std::vector<FK_PaletteEntry> entries(size_t(count > 0 ? count : 0));
        if (count > 0)
            FK_GetPaletteEntries(palette, 0, count, entries.data());
        // Changes the colours but not their order, so the indexes in the inverse table stay valid.
        CentreEntries(state.inverse, state.cellSums, entries);
        // Red goes in the lowest byte: (253, 128, 0) becomes 253 + 128 * 256 = 33021.
        for (const FK_PaletteEntry& e : entries)
            colours.push_back(uint32_t(e.red) + uint32_t(e.green) * 256 + uint32_t(e.blue) * 65536);
    }

    const AvRect bounds{0, 0, mWidth, mHeight};
    for (AvOffscreen& o : state.screens) {
        const int32_t r = newOffscreen(&o, &bounds);
        if (r != 0)
            return r;
    }
    // The third offscreen needs no clearing, as it is filled by a copy before it first serves as
    // the reference.
    compZeroPixels(&state.screens[0]);
    compZeroPixels(&state.screens[1]);

    // Header.
    std::vector<uint8_t> header(1024);
    uint8_t* cursor = header.data();
    // A full table of 256 colours takes 768 of the 1024 bytes.
    int32_t r = AddGIFHeader(&cursor, header.data() + header.size(), mWidth, mHeight, 8, 0, 0, 0, colours.data(),
                             int32_t(colours.size()));
    if (r != 0)
        return r;
    if (mExportFileSuite->WriteFile(rec->fileObject, header.data(), uint32_t(cursor - header.data())) != 0)
        return exResultIOError;

    // Maps frame f into one of the frame offscreens.
    auto renderInto = [&](int64_t f, AvOffscreen& into) -> int32_t {
        // Local to the call, so the rendered frame is given back as soon as its pixels are mapped.
        Rendered frame;
        const char* pixels = nullptr;
        int32_t stride = 0;
        if (Render(f, frame, pixels, stride) != 0)
            return exResultFailed;
        compZeroPixels(&into);
        int32_t unused = 0;
        // Uses the same inverse table as CentreEntries, so a pixel gets the entry its own cell
        // helped to average.
        gifCopy(pixels, stride, &into, colours.data(), 0, &unused, 0, -1, state.inverse.data(), 1);
        return 0;
    };
    // Rendered ahead of the loop. With a single frame the loop does not run, and this image is
    // written as the last.
    if ((r = renderInto(first, state.screens[0])) != 0)
        return r;

    // Image pass: each frame is written once the next one is in hand, so
    // the last can carry the trailer.
    int current = 0;
    int64_t rendered = first;
    bool written = false;
    // For frames 0 to 2, the first pass renders 1 and writes 0 whole; the second renders 2 and
    // writes 1 against 0; the loop then ends and 2 is written against 1 with the trailer.
    for (int64_t n = 0; rendered + 1 < last && !aborted; ++n) {
        Progress(id, float(double(n) / span * 0.5 + 0.5), aborted);
        if ((r = renderInto(rendered + 1, state.screens[1 - current])) != 0)
            return r;
        ++rendered;
        if ((r = WriteImage(state.screens[current], written ? &state.screens[2] : nullptr, false)) != 0)
            return r;
        written = true;
        // The frame just written becomes the reference. It must be copied before the swap, since
        // the next pass renders over its offscreen.
        CopyOffscreens(&state.screens[2], &state.screens[current]);
        current = 1 - current;
    }
    // Reached after an abort too: the frame in hand closes the file, which then holds the frames
    // up to that point.
    return WriteImage(state.screens[current], written ? &state.screens[2] : nullptr, true);
}

} // namespace

CWL_EXPORTER_ENTRY(GifOut)
