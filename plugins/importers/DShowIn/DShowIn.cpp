// The AVI importer: the multimedia-stream objects decode the file, video
// into a 24-bit system-memory surface that is copied into the host's
// frames, audio (PCM or float as the stream gives it) read sequentially
// through the audio block reader.
#include <algorithm>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "AvUtils/AvUtils.h"
#include "DirectShow/DirectShow.h"
#include "FrameKit/Vovi.h"
#include "importers/AudioBlockReader.h"
#include "QDR/ModuleResources.h"
#include "QDR/File.h"
#include "importers/ImporterCommon.h"
#include "sdk/Importer.h"

QDR_MODULE_RESOURCE(gImporterCode, "IMPT", 1000, 0x00, 0x00, 0x47, 0x45, 0x50, 0x4D);
QDR_MODULE_RESOURCE(gImporterType, "TYPE", 1000, 0x00, 0x00, 0x54, 0x50, 0x4D, 0x49);

using namespace DirectShow;

namespace {

constexpr uint32_t kSignature = 0x74757061; // 'tupa'
constexpr int32_t kStreamFailed = kImportResultStreamFailed;

// Run dispatches on these. kNothing takes null data and reports success; it is sent after kClose,
// so the private data ends up holding no pointer to a caller's record.
enum Command : int32_t { kOpen = 1, kClose = 2, kFrame = 3, kAudio = 4, kFileInfo = 5, kNothing = 6 };

// Clearing the caller's own pointer makes a second call do nothing, which lets Close run after an
// Open that stopped half way, and run twice.
template <class T>
void ReleaseAndClear(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// The private data, in a host handle, signature first.
struct DShowPrivate {
    uint32_t signature = kSignature;
    IDirectDraw* directDraw = nullptr;
    IDirectDrawSurface* surface = nullptr;
    IMediaStream* videoMediaStream = nullptr;
    IDirectDrawMediaStream* videoStream = nullptr;
    IDirectDrawStreamSample* videoSample = nullptr;
    DDSURFACEDESC surfaceDesc{};
    int64_t frameDuration = 0; // 100 ns, the video format's AvgTimePerFrame
    int64_t mediaDuration = 0; // 100 ns
    bool hasVideo = false, hasAudio = false, running = false;
    // Video and audio play from separate multimedia streams, so that a seek for a frame in Frame
    // does not move the position ReadAudioFrames reads from, and the other way round.
    IAMMultiMediaStream* videoMultiStream = nullptr;
    IAMMultiMediaStream* audioMultiStream = nullptr;
    IMediaStream* audioMediaStream = nullptr;
    IAudioMediaStream* audioStream = nullptr;
    IAudioData* audioData = nullptr;
    IAudioStreamSample* audioSample = nullptr;
    WAVEFORMATEX wave{};
    VOviHandle picture = nullptr;
    int32_t type2 = 0;
    AVIType2Info type2Info{};
    bool ntscRate = false;
    uint32_t reportedFrameDuration = 0; // +166 as the file information gave it
    // No frame decoded yet: the first request seeks whatever its index, so
    // a first request for frame 1 is not served the stream's frame 0.
    static constexpr int32_t kNoFrame = -2;
    // Frame reads on without a seek when the index asked for is lastIndex + 1. From kNoFrame that
    // sum is -1, which matches no request, so the first one seeks.
    int32_t lastIndex = kNoFrame;
    int32_t command = 0;
    void* commandData = nullptr;
    int32_t commandResult = 0;
    importers::AudioBlockReader* reader = nullptr;
    // Outlives the reader: Close copies the reader's last position here before deleting it, and
    // Open hands it to the reader it creates next.
    int64_t savedAudioPosition = 0;
    int64_t audioStreamNext = 0; // the frame the audio stream delivers next
};

// Set from the host's suites on the way into Entry. OpenFile allocates the private data through it
// and FreeHandle disposes of it through it, so a call without suites keeps using the last ones
// given.
PlugMemFuncs* gMemory = nullptr;

void RememberMemory(importStdParms* stdParms)
{
    if (stdParms && stdParms->suites && stdParms->suites->memFuncs)
        gMemory = stdParms->suites->memFuncs;
}

// The handle points to a pointer to the block. A null at either level or a wrong signature yields
// null, but the handle must still point to readable memory, since the signature is read through
// it.
DShowPrivate* PrivateOf(void* handle)
{
    auto h = static_cast<char**>(handle);
    if (!h || !*h)
        return nullptr;
    auto* p = reinterpret_cast<DShowPrivate*>(*h);
    return p->signature == kSignature ? p : nullptr;
}

// An open failure: out of memory 4, a sharing violation 23, else 2.
int32_t MapOpenFailure(HRESULT r)
{
    // The low 16 bits are compared whatever the facility, so a wrapped Win32 code and
    // E_OUTOFMEMORY both end as the memory result.
    if (r == E_OUTOFMEMORY || (uint32_t(r) & 0xFFFF) == kErrorNotEnoughMemory)
        return kImportResultMemory;
    // Here the facility must be 7, Win32. For 0x80070020 the upper half masks to 7 and the lower
    // half is 0x20, the Win32 sharing violation.
    if (((uint32_t(r) >> 16) & 0x1FFF) == 7 && (uint32_t(r) & 0xFFFF) == kErrorSharingViolation)
        return kImportResultSharingViolation;
    return kImportResultBadFile;
}

// Where an AVI the demuxer refused is damaged: its header (the RIFF form
// and the 'hdrl' list with its main header) or its index ('idx1' cut short
// or not of whole entries).
void NoteAviDamage(const char16_t* path)
{
    QDR::File file;
    uint64_t size = 0;
    // A file that can't be opened or measured gets no note, since nothing is then known about
    // where it is damaged.
    if (file.Create(path, QDR::File::kAccessRead, QDR::File::kShareRead, QDR::File::kOpenExisting) < 0 ||
        file.SizeOnDisk(size) < 0)
        return;
    // A short read counts as a failure, so the callers below compare bytes only when the full
    // number asked for has arrived.
    auto readAt = [&](uint64_t at, uint8_t* out, uint32_t n) {
        uint32_t got = 0;
        return file.SetFilePointer(int64_t(at)) >= 0 && file.Read(out, n, &got) >= 0 && got == n;
    };
    // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
    // more would be shifted into the sign bit.
    auto le32 = [](const uint8_t* b) { return uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24); };
    uint8_t head[12];
    if (!readAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0)
        return importers::NoteDamage(kImportDamageHeader);
    bool headerSeen = false;
    // The walk goes over the top-level chunks, stepping past a whole list at once without looking
    // at its contents. Offsets are 64-bit, so adding a 32-bit chunk size can't wrap, and a size
    // reaching past the end of the file simply ends the loop.
    for (uint64_t at = 12; at + 8 <= size;) {
        uint8_t chunk[12];
        if (!readAt(at, chunk, at + 12 <= size ? 12 : 8))
            break;
        const uint64_t bytes = le32(chunk + 4);
        const bool list = std::memcmp(chunk, "LIST", 4) == 0;
        if (!headerSeen) {
            // The first list is the header's; its main header comes first.
            uint8_t first[4];
            // The least size of 12 covers the list type and the id and size of the chunk that
            // follows it. That chunk starts at offset 12 from the list, after its id, size and
            // type.
            if (!list || std::memcmp(chunk + 8, "hdrl", 4) != 0 || at + 8 + bytes > size || bytes < 12 ||
                !readAt(at + 12, first, 4) || std::memcmp(first, "avih", 4) != 0)
                return importers::NoteDamage(kImportDamageHeader);
            headerSeen = true;
        } else if (std::memcmp(chunk, "idx1", 4) == 0) {
            // Index entries are 16 bytes long. An index of 40 bytes leaves a remainder of 8 and is
            // reported as damaged, as is one that claims to run past the end of the file.
            if (at + 8 + bytes > size || bytes % 16 != 0)
                return importers::NoteDamage(kImportDamageIndex);
        }
        // RIFF chunks are padded to an even length that their size field leaves out. From offset
        // 12, a chunk of 5 bytes leads to 12 + 8 + 5 + 1 = 26.
        at += 8 + bytes + (bytes & 1);
    }
    // Past an intact header and index the refusal is of what the streams
    // hold, which is no place in the file.
    if (!headerSeen)
        importers::NoteDamage(kImportDamageHeader);
}

// A multimedia stream for reading with the purposes asked, opened on the path.
int32_t OpenStream(IDirectDraw* dd, const char16_t* path, bool video, bool audio, IAMMultiMediaStream*& out)
{
    // The object is stored in the caller's pointer before anything else can fail, so the caller
    // must release it after a failure too. Open releases the probe itself and leaves the other two
    // to Close.
    if (CreateAMMultiMediaStream(&out) < 0 || !out)
        return kImportResultBadFile;
    if (out->Initialize(STREAMTYPE_READ, 0, nullptr) < 0)
        return kImportResultBadFile;
    // The media streams have to be added before OpenFile, which builds the graph that feeds them.
    // Video needs the DirectDraw object for its surfaces; audio takes none.
    if (video && out->AddMediaStream(dd, &MSPID_PrimaryVideo, 0, nullptr) < 0)
        return kImportResultBadFile;
    if (audio && out->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr) < 0)
        return kImportResultBadFile;
    // AMMSF_NOCLOCK runs the graph without a clock, so samples come as fast as they are decoded
    // and not at playback speed. This is the one step whose error is told apart by MapOpenFailure.
    if (const HRESULT r = out->OpenFile(path, AMMSF_NOCLOCK); r < 0)
        return MapOpenFailure(r);
    return 0;
}

// What the probe's source pins carry.
void WalkPins(IAMMultiMediaStream* probe, DShowPrivate& p)
{
    IGraphBuilder* graph = nullptr;
    if (probe->GetFilterGraph(&graph) < 0 || !graph)
        return;
    IEnumFilters* filters = nullptr;
    if (graph->EnumFilters(&filters) >= 0 && filters) {
        IBaseFilter* filter = nullptr;
        uint32_t got = 0;
        // Next hands over a reference with the filter, as the inner loop's Next does with the pin,
        // so each pass releases what it was given before asking for another.
        while (filters->Next(1, &filter, &got) == S_OK && got == 1) {
            IEnumPins* pins = nullptr;
            if (filter->EnumPins(&pins) >= 0 && pins) {
                IPin* pin = nullptr;
                while (pins->Next(1, &pin, &got) == S_OK && got == 1) {
                    AM_MEDIA_TYPE mt{};
                    // This fails for a pin that is not connected, and such a pin is passed over.
                    // On success the media type may own a format block, which FreeMediaType gives
                    // back below.
                    if (pin->ConnectionMediaType(&mt) >= 0) {
                        if (mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_VideoInfo2 ||
                            mt.formattype == FORMAT_MPEGVideo) {
                            p.hasVideo = true;
                            // The three video formats share the layout up to AvgTimePerFrame, so
                            // one offset serves them all. A block too short to hold the field
                            // leaves frameDuration as it was; if it stays 0, FileInfo refuses the
                            // file.
                            if (mt.pbFormat && mt.cbFormat >= offsetof(VIDEOINFOHEADER, AvgTimePerFrame) + 8)
                                std::memcpy(&p.frameDuration, mt.pbFormat + offsetof(VIDEOINFOHEADER, AvgTimePerFrame),
                                            8);
                        } else if (mt.formattype == FORMAT_WaveFormatEx) {
                            p.hasAudio = true;
                        }
                        FreeMediaType(mt);
                    }
                    pin->Release();
                }
                pins->Release();
            }
            filter->Release();
        }
        filters->Release();
    }
    graph->Release();
}

// Declared ahead because Open registers it with the reader, while its body stands with the other
// audio code below.
int32_t ReadAudioFrames(void* context, importers::AudioBlockReader& reader, int64_t firstFrame, uint32_t wanted,
                        uint8_t* raw, uint32_t* framesRead);

// Probes the file for its streams, opens one multimedia stream for each kind found, prepares the
// surface and the audio reader, and sets the streams running last. A failure returns at once with
// the fields partly filled; OpenFile then runs kClose to release them.
int32_t Open(DShowPrivate& p, ImportFileAccessRecord* access)
{
    if (!access || !access->path)
        return kImportResultBadFile;
    const char16_t* path = access->path;
    p.surfaceDesc = DDSURFACEDESC{};
    p.type2 = IsAVIType2File(path, &p.type2Info);
    if (DirectDrawCreate(nullptr, &p.directDraw, nullptr) < 0 || !p.directDraw)
        return kImportResultBadFile;
    if (p.directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL) < 0)
        return kImportResultBadFile;
    {
        // The probe asks for both kinds at once and serves to learn what the file holds. It is
        // released before the working streams are opened.
        IAMMultiMediaStream* probe = nullptr;
        const int32_t r = OpenStream(p.directDraw, path, true, true, probe);
        if (r == 0)
            WalkPins(probe, p);
        ReleaseAndClear(probe);
        // Memory and sharing failures say nothing about the contents, so the file is searched for
        // damage only after the plain bad-file result.
        if (r == kImportResultBadFile)
            NoteAviDamage(path);
        if (r != 0)
            return r;
    }
    if (p.hasVideo) {
        if (const int32_t r = OpenStream(p.directDraw, path, true, false, p.videoMultiStream))
            return r;
        p.lastIndex = DShowPrivate::kNoFrame;
        // Compared with S_OK and not tested for a negative value, because S_FALSE is a success
        // code that still means no duration is known.
        if (p.videoMultiStream->GetDuration(&p.mediaDuration) != S_OK)
            return kImportResultNoDuration;
    }
    if (p.hasAudio) {
        if (const int32_t r = OpenStream(p.directDraw, path, false, true, p.audioMultiStream))
            return r;
        // With video present its duration is kept for the audio as well; the audio stream is asked
        // only when it is alone.
        if (!p.hasVideo && p.audioMultiStream->GetDuration(&p.mediaDuration) != S_OK)
            return kImportResultNoDuration;
    }
    if (p.hasVideo) {
        void* face = nullptr;
        if (p.videoMultiStream->GetMediaStream(&MSPID_PrimaryVideo, &p.videoMediaStream) < 0 || !p.videoMediaStream ||
            p.videoMediaStream->QueryInterface(IDirectDrawMediaStream::kIID, &face) < 0)
            return kImportResultBadFile;
        p.videoStream = static_cast<IDirectDrawMediaStream*>(face);
        if (p.videoStream->GetFormat(&p.surfaceDesc, nullptr, nullptr, nullptr) < 0)
            return kImportResultBadFile;
        DDSURFACEDESC want{};
        want.dwSize = sizeof want;
        want.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        want.dwWidth = p.surfaceDesc.dwWidth;
        want.dwHeight = p.surfaceDesc.dwHeight;
        want.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        // These masks put blue in the lowest byte, so in memory each pixel is B, G, R.
        // SurfaceToBgra depends on that order and on the 24-bit size.
        want.ddpfPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
        if (p.directDraw->CreateSurface(&want, &p.surface, nullptr) < 0 || !p.surface)
            return kImportResultBadFile;
    }
    if (p.hasAudio) {
        void* face = nullptr;
        if (p.audioMultiStream->GetMediaStream(&MSPID_PrimaryAudio, &p.audioMediaStream) < 0 || !p.audioMediaStream ||
            p.audioMediaStream->QueryInterface(IAudioMediaStream::kIID, &face) < 0)
            return kImportResultBadFile;
        p.audioStream = static_cast<IAudioMediaStream*>(face);
        // The audio data object takes the stream's own format, so samples arrive unconverted and
        // the reader's converter has to match that format.
        if (p.audioStream->GetFormat(&p.wave) < 0 || CreateAudioData(&p.audioData) < 0 || !p.audioData ||
            p.audioData->SetFormat(&p.wave) < 0)
            return kImportResultBadFile;
        uint32_t flags = 0;
        // Audio and ReadAudioFrames both move the stream by seeking, so one that can't seek is
        // refused here and not in the middle of reading.
        if (p.audioMultiStream->GetInformation(&flags, nullptr) < 0 || !(flags & MMSSF_SUPPORTSEEK))
            return kImportResultBadFile;
        const uint32_t bytes = p.wave.wBitsPerSample / 8;
        int32_t converter = 0;
        // PCM sample sizes of 1 to 4 bytes map to converters 2 to 5, so 16-bit audio, with 2
        // bytes, gets converter 3. Float has named converters for 4 and 8 bytes.
        if (p.wave.wFormatTag == WAVE_FORMAT_PCM && bytes >= 1 && bytes <= 4)
            converter = int32_t(bytes) + 1;
        else if (p.wave.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && (bytes == 4 || bytes == 8))
            converter = bytes == 4 ? importers::kConvertFloatLE : importers::kConvertDoubleLE;
        else
            return kImportResultBadFile;
        p.reader = new (std::nothrow) importers::AudioBlockReader;
        if (!p.reader)
            return kImportResultMemory;
        importers::AudioBlockReader& r = *p.reader;
        r.SetUpChannels(p.wave.nChannels, p.wave.nChannels);
        r.bytesPerSample = bytes;
        // The reader calls back with this address as its context, so the private data has to stay
        // where it is until Close deletes the reader.
        r.SetReadFunction(&ReadAudioFrames, &p);
        r.accessKind = importers::kAudioAccessSequential;
        r.converter = converter;
        // A length too long to count in frames is a damaged file; no length
        // counts none.
        const double frames = double(p.wave.nSamplesPerSec) * double(p.mediaDuration) / 10000000.0;
        // Written as a negated comparison so that a value that is not a number fails too. The
        // bound lies below the largest int64_t, which keeps the conversion to an integer defined.
        if (!(frames < 9.0e18))
            return kImportResultBadFile;
        r.totalFrames = frames > 0 ? uint64_t(frames) : 0;
        if (!r.SetUpBlocks(importers::kAudioBlockBytes))
            return kImportResultBadFile;
        r.lastPosition = p.savedAudioPosition;
    }
    if (!p.hasVideo && !p.hasAudio)
        return kImportResultBadFile;
    for (IAMMultiMediaStream* s : {p.videoMultiStream, p.audioMultiStream}) {
        if (!s)
            continue;
        // The state starts as stopped and the result of GetState is not tested, so if the query
        // leaves it untouched the stream is still told to run.
        STREAM_STATE state = STREAMSTATE_STOP;
        s->GetState(&state);
        if (state != STREAMSTATE_RUN && s->SetState(STREAMSTATE_RUN) < 0)
            return kStreamFailed;
    }
    p.running = true;
    return 0;
}

// Works on whatever Open managed to create, since each pointer is tested before use. Streams stop
// first, samples go before the streams and buffers they were made from, and the DirectDraw object
// goes after its surface. hasVideo and hasAudio stay set; afterwards Frame and Audio refuse work
// because videoStream and reader are null.
void Close(DShowPrivate& p)
{
    if (p.running) {
        for (IAMMultiMediaStream* s : {p.videoMultiStream, p.audioMultiStream})
            if (s)
                s->SetState(STREAMSTATE_STOP);
        p.running = false;
    }
    if (p.picture) {
        voviDispose(p.picture);
        p.picture = nullptr;
    }
    ReleaseAndClear(p.videoSample);
    ReleaseAndClear(p.videoStream);
    ReleaseAndClear(p.videoMediaStream);
    ReleaseAndClear(p.audioStream);
    ReleaseAndClear(p.audioMediaStream);
    ReleaseAndClear(p.audioSample);
    ReleaseAndClear(p.audioData);
    ReleaseAndClear(p.videoMultiStream);
    ReleaseAndClear(p.audioMultiStream);
    ReleaseAndClear(p.surface);
    ReleaseAndClear(p.directDraw);
    if (p.reader) {
        p.savedAudioPosition = p.reader->lastPosition;
        delete p.reader;
        p.reader = nullptr;
    }
}

// Fills the record from what Open found and fixes the time unit Frame later divides by. Fields are
// written as they become known, so after a failure the record may be partly filled.
int32_t FileInfo(DShowPrivate& p, ImportFileInfoRecord* info)
{
    if (!info)
        return kImportResultGeneric;
    if (p.hasVideo) {
        // Checked for type 2 files as well: the other branch divides by this value, and Frame
        // multiplies by it to find the seek time.
        if (p.frameDuration == 0)
            return kImportResultNoDuration;
        info->hasVideo = 1;
        info->isStill = 0;
        info->stillKind = 0;
        info->width = int32_t(p.surfaceDesc.dwWidth);
        info->height = int32_t(p.surfaceDesc.dwHeight);
        info->subType = IMPORT_FOURCC('M', 'P', 'E', 'G');
        uint32_t scale, duration;
        uint64_t total;
        if (p.type2) {
            // The exact rate 30000/1001 is reported as 2997/100, so a frame lasts 100 units in
            // place of 1001.
            if (p.type2Info.rate == 30000 && p.type2Info.scale == 1001) {
                scale = 2997, duration = 100;
                p.ntscRate = true;
            } else {
                scale = p.type2Info.rate, duration = p.type2Info.scale;
            }
            // The total is in units of 1/scale second. For 300 frames of 100 units it is 30000,
            // which at a scale of 2997 makes about 10.01 seconds.
            total = uint64_t(p.type2Info.frameCount) * duration;
        } else {
            duration = 100;
            // Counted in doubles, which a damaged length can take past any
            // integer: the count is capped below where it is reported.
            const double frames = double(p.mediaDuration) / double(p.frameDuration) + 0.1;
            total = !(frames < double(UINT32_MAX)) ? uint64_t(UINT32_MAX) : frames > 0 ? uint64_t(frames) * 100 : 0;
            // Units per second, with 100 units to a frame: ten million 100 ns ticks times 100,
            // divided by the frame's ticks. A frame of 333667 ticks gives 2997.
            scale = uint32_t(1000000000LL / p.frameDuration);
        }
        // A frame longer than 100 seconds makes the scale 0 and is refused. The integer quotient
        // is the frame rate, so 100000/100 still passes and 100100/100 does not.
        if (scale == 0 || duration == 0 || scale / duration > 1000)
            return kImportResultBadFile;
        info->videoScale = scale;
        info->videoSampleSize = duration;
        info->videoDuration = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
        // Frame turns positions into indexes with this value. Until it is set, Frame assumes 100.
        p.reportedFrameDuration = duration;
    }
    if (!p.hasAudio || !p.reader)
        return 0;
    info->hasAudio = 1;
    if (p.wave.nChannels > 2 || (p.wave.wBitsPerSample != 8 && p.wave.wBitsPerSample != 16))
        return kImportResultUnsupportedLayout;
    info->audioChannels = int32_t(p.reader->outputChannels);
    info->audioSampleType = p.reader->converter;
    info->audioSampleRate = float(p.wave.nSamplesPerSec);
    info->audioDuration = int64_t(double(p.wave.nSamplesPerSec) * double(p.mediaDuration) / 10000000.0);
    return 0;
}

#if defined(__x86_64__)
// Four B, G, R pixels to B, G, R, 255 a step; each step reads 16 bytes for
// 12, so it stops two pixels before the row's end. The rows are read from
// the surface's last, the most recently written and so likeliest cached.
__attribute__((target("ssse3"))) int32_t RowToBgraSsse3(const uint8_t* in, const uint8_t* ahead, uint8_t* out,
                                                        int32_t w)
{
    // Each -1 makes the shuffle write a zero byte, which leaves the fourth byte of every pixel
    // free for the alpha OR.
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    int32_t x = 0;
    // Streaming stores fault on an address that is not 16-byte aligned. Each step moves `out` on
    // by 16 bytes, so checking the start of the row is enough.
    if ((reinterpret_cast<uintptr_t>(out) & 15) == 0) {
        // The frame is larger than the caches: streaming stores skip reading
        // in the lines they overwrite, and the row read next (`ahead`) is
        // fetched alongside this one.
        for (; x + 6 <= w; x += 4) {
            _mm_prefetch(reinterpret_cast<const char*>(ahead + size_t(x) * 3), _MM_HINT_T0);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 3));
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4),
                             _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
        }
    } else {
        for (; x + 6 <= w; x += 4) {
            _mm_prefetch(reinterpret_cast<const char*>(ahead + size_t(x) * 3), _MM_HINT_T0);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4),
                             _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
        }
    }
    return x;
}

// The processor is asked once, on the first call, and the answer is kept for later frames.
bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// `h` rows of 24-bit surface pixels to 32-bit pixels with alpha 255, the
// surface's last row into the first memory row (the picture's bottom line).
void SurfaceToBgra(const uint8_t* surface, int32_t pitch, int32_t w, int32_t h, uint8_t* px, int32_t rowBytes)
{
#if defined(__x86_64__)
    const bool simd = HasSsse3();
#endif
    for (int32_t y = 0; y < h; ++y) {
        // Output row 0 takes input row h - 1: with h = 480, y = 0 reads row 479 and y = 479 reads
        // row 0.
        const uint8_t* in = surface + ptrdiff_t(h - 1 - y) * pitch;
        uint8_t* out = px + ptrdiff_t(y) * rowBytes;
        int32_t x = 0;
#if defined(__x86_64__)
        // The next row read lies one pitch lower in memory. For the last one there is no such row,
        // so the current row is passed and the prefetch stays inside the surface. The loops below
        // carry on from the returned x.
        if (simd)
            x = RowToBgraSsse3(in, y + 1 < h ? in - pitch : in, out, w);
#endif
        // Four pixels from three words: B0 G0 R0 B1, G1 R1 B2 G2, R2 B3 G3 R3.
        for (; x + 4 <= w; x += 4) {
            uint32_t v[3];
            std::memcpy(v, in + 3 * x, 12);
            // Relies on little-endian words. In the second pixel, v[0] >> 24 gives B1 and v[1] <<
            // 8 places G1 and R1 above it; B2 lands in the top byte too, where the OR with 0xFF
            // overrides it.
            const uint32_t q[4] = {v[0] | 0xFF000000u, (v[0] >> 24) | (v[1] << 8) | 0xFF000000u,
                                   (v[1] >> 16) | (v[2] << 16) | 0xFF000000u, (v[2] >> 8) | 0xFF000000u};
            std::memcpy(out + 4 * x, q, 16);
        }
        // Handles the last three pixels at most, one at a time, so that nothing is read past the
        // end of the row.
        for (; x < w; ++x) {
            const uint32_t v =
                uint32_t(in[3 * x]) | uint32_t(in[3 * x + 1]) << 8 | uint32_t(in[3 * x + 2]) << 16 | 0xFF000000u;
            std::memcpy(out + 4 * x, &v, 4);
        }
    }
#if defined(__x86_64__)
    if (simd)
        _mm_sfence(); // the streamed rows are seen before the frame is handed on
#endif
}

// Decodes one frame into the surface and converts it into the host's frame. It runs in a fixed
// order: find the index, seek if needed, update the sample, then lock the surface and copy.
int32_t Frame(DShowPrivate& p, ImportFrameRequest* req)
{
    if (!req || !p.hasVideo || !p.videoStream || !p.surface)
        return kImportResultMemory;
    auto* target = static_cast<VOviHandle>(req->frame);
    if (!target)
        return kImportResultMemory;
    // The format is not used; the call shows whether the stream still answers. Sizes come from
    // surfaceDesc and from the locked surface.
    DDSURFACEDESC current{};
    if (p.videoStream->GetFormat(&current, nullptr, nullptr, nullptr) < 0)
        return kStreamFailed;
    // The position counts in the units the file information gave, so the
    // index is the position over the frame duration reported there.
    const uint32_t unit = p.reportedFrameDuration ? p.reportedFrameDuration : 100;
    // Division rounds down, so with a unit of 100 the positions 200 to 299 all mean frame 2. Zero
    // and negative positions mean frame 0.
    const int32_t index = req->position > 0 ? int32_t(uint32_t(req->position) / unit) : 0;
    // After frame 5, a request for 6 reads straight on, while 8 seeks, and so does 5 again,
    // because the stream has already moved past it.
    if (index != p.lastIndex + 1 && p.videoMultiStream->Seek(int64_t(index) * p.frameDuration) < 0)
        return kStreamFailed;
    p.lastIndex = index;
    // The sample is tied to the surface and kept for later frames; each Update draws into that
    // same surface until Close releases both.
    if (!p.videoSample && (p.videoStream->CreateSample(p.surface, nullptr, 0, &p.videoSample) < 0 || !p.videoSample))
        return kStreamFailed;
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof locked;
    // A surface that can't be locked ends the request before Update moves the stream on. It is
    // unlocked again at once because the sample has to draw into it.
    if (p.surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr) < 0)
        return kStreamFailed;
    p.surface->Unlock(nullptr);
    if (p.videoSample->Update((req->flags & 0x8) ? SSUPDATE_CONTINUOUS : 0, nullptr, nullptr, 0) < 0)
        return kStreamFailed;
    // Without the second lock there is no picture to give: a failure, not
    // an empty success.
    if (p.surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr) < 0 || !locked.lpSurface)
        return kStreamFailed;
    const int32_t w = int32_t(locked.dwWidth), h = int32_t(locked.dwHeight);
    const auto* surface = static_cast<const uint8_t*>(locked.lpSurface);
    int32_t result = 0;
    // Stands in for a target whose handle holds no frame. Its null pixels fail the test below, and
    // the request goes through the picture and voviCopy.
    static const VOvi kNone{};
    const VOvi& t = *target ? **target : kNone;
    if (t.pixels && t.pixelFormat == kImportPixelFormat_BGRA && t.left == 0 && t.top == 0 &&
        t.right == int32_t(p.surfaceDesc.dwWidth) && t.bottom == int32_t(p.surfaceDesc.dwHeight) && w == t.right &&
        h == t.bottom) {
        // A host frame of the surface's size takes the rows directly: what
        // the picture and its copy would give, in one pass.
        SurfaceToBgra(surface, locked.lPitch, w, h, static_cast<uint8_t*>(t.pixels), t.rowBytes);
    } else {
        // Created on the first frame that needs it, then reused until Close disposes of it. From
        // here on failures go into `result` and do not return, so that the Unlock at the end is
        // reached.
        if (!p.picture)
            p.picture = voviNew(int32_t(p.surfaceDesc.dwWidth), int32_t(p.surfaceDesc.dwHeight));
        if (!p.picture) {
            result = kImportResultMemory;
        } else {
            FK_Rect bounds;
            voviGetBounds(p.picture, &bounds);
            // Guards against a picture and a locked surface of different sizes. If h is 480 and ph
            // 478, the copy below starts at surface row 2 and leaves out the first two rows.
            const int32_t pw = std::min(w, bounds.right - bounds.left), ph = std::min(h, bounds.bottom - bounds.top);
            // The surface's last rows are the picture's bottom lines.
            SurfaceToBgra(surface + ptrdiff_t(h - ph) * locked.lPitch, locked.lPitch, pw, ph,
                          static_cast<uint8_t*>(voviGetPixels(p.picture)), voviGetRowbytes(p.picture));
            FK_Rect dst;
            voviGetBounds(target, &dst);
            if (voviCopy(p.picture, &bounds, target, &dst, 0) < 0)
                result = kStreamFailed;
        }
    }
    p.surface->Unlock(nullptr);
    return result;
}

// The reader's callback: fills `raw` with up to `wanted` frames from `firstFrame` and reports how
// many it got, which may be fewer. It keeps audioStreamNext in step with the stream, so reads that
// follow on need no seek.
int32_t ReadAudioFrames(void* context, importers::AudioBlockReader& reader, int64_t firstFrame, uint32_t wanted,
                        uint8_t* raw, uint32_t* framesRead)
{
    auto& p = *static_cast<DShowPrivate*>(context);
    *framesRead = 0;
    // As an unsigned value a negative start becomes huge, so this one test refuses both ends of
    // the range.
    if (uint64_t(firstFrame) >= reader.totalFrames)
        return kStreamFailed;
    // Cuts the request at the end of the audio: with 1000 frames in all, 200 wanted from 900
    // become 100.
    wanted = uint32_t(std::min<uint64_t>(wanted, reader.totalFrames - uint64_t(firstFrame)));
    const uint32_t frameBytes = reader.FrameBytes();
    // The stream reads forward; another start moves it there first.
    if (firstFrame != p.audioStreamNext) {
        // Frames become 100 ns units: at 44100 Hz, frame 44100 seeks to 10000000, one second in.
        if (p.audioMultiStream->Seek(firstFrame * 10000000 / int64_t(p.wave.nSamplesPerSec)) < 0)
            return kStreamFailed;
        p.audioStreamNext = firstFrame;
    }
    // The stream writes straight into the reader's buffer. It has to be set before every Update,
    // since the sample created below is kept and would otherwise fill the buffer of an earlier
    // call.
    if (p.audioData->SetBuffer(frameBytes * wanted, raw, 0) < 0)
        return kStreamFailed;
    if (!p.audioSample && (p.audioStream->CreateSample(p.audioData, 0, &p.audioSample) < 0 || !p.audioSample))
        return kStreamFailed;
    const HRESULT r = p.audioSample->Update(0, nullptr, nullptr, 0);
    // The end of the stream is reported by a success code, so it gets past this test and shows up
    // below as zero frames.
    if (r < 0)
        return kStreamFailed;
    uint32_t actual = 0;
    p.audioData->GetInfo(nullptr, nullptr, &actual);
    const uint32_t frames = actual / frameBytes;
    if (frames == 0) {
        // The frame total is computed from the duration and may exceed what the stream delivers.
        // An empty read is made up with zero bytes if the request reaches that total; anywhere
        // earlier it is a failure.
        if (uint64_t(firstFrame) + wanted != reader.totalFrames)
            return kStreamFailed;
        std::memset(raw, 0, size_t(frameBytes) * wanted);
        *framesRead = wanted;
    } else {
        *framesRead = frames;
    }
    p.audioStreamNext = firstFrame + *framesRead;
    return 0;
}

int32_t Audio(DShowPrivate& p, ImportAudioRequest* req)
{
    if (!req || !req->buffers || !p.hasAudio || !p.reader)
        return kImportResultGeneric;
    // A request from position 0 starts afresh: the stream is rewound and the reader's block marked
    // stale, so Read has to come back through ReadAudioFrames.
    if (req->position == 0) {
        if (p.audioMultiStream->Seek(0) < 0)
            return kStreamFailed;
        p.audioStreamNext = 0;
        p.reader->blockFirstFrame = 0x7FFFFFFF; // what the reader held came before the seek
    }
    return p.reader->Read(req->position, req->frameCount, req->buffers);
}

// Checks the signature, keeps the command with its data and runs it.
int32_t Run(void* handle, int32_t command, void* data)
{
    DShowPrivate* p = PrivateOf(handle);
    // Null handles also end here, so callers such as the file information and audio selectors may
    // pass on an empty slot unchecked.
    if (!p)
        return kImportResultMemory;
    p->command = command;
    p->commandData = data;
    switch (command) {
    case kOpen: p->commandResult = Open(*p, static_cast<ImportFileAccessRecord*>(data)); break;
    case kClose:
        Close(*p);
        p->commandResult = 0;
        break;
    case kFrame: p->commandResult = Frame(*p, static_cast<ImportFrameRequest*>(data)); break;
    case kAudio: p->commandResult = Audio(*p, static_cast<ImportAudioRequest*>(data)); break;
    case kFileInfo: p->commandResult = FileInfo(*p, static_cast<ImportFileInfoRecord*>(data)); break;
    case kNothing: p->commandResult = 0; break;
    default: p->commandResult = kImportResultMemory; break;
    }
    return p->commandResult;
}

// The object was built in place inside host memory, so its destructor is called by hand before the
// host takes the block back. The destructor releases no interfaces; kClose must have run first.
void FreeHandle(void* handle)
{
    auto h = static_cast<char**>(handle);
    if (!h)
        return;
    if (*h)
        reinterpret_cast<DShowPrivate*>(*h)->~DShowPrivate();
    if (gMemory && gMemory->disposeHandle)
        gMemory->disposeHandle(h);
}

int32_t OpenFile(void* slot, ImportFileAccessRecord* access)
{
    if (!access)
        return kImportResultBadFile;
    // Private data already present means the file is open, so a repeated open succeeds without
    // allocating again.
    if (access->privateData)
        return 0;
    if (!gMemory || !gMemory->newHandleClear)
        return kImportResultMemory;
    char** h = gMemory->newHandleClear(uint32_t(sizeof(DShowPrivate)));
    if (!h || !*h)
        return kImportResultMemory;
    // Cleared memory is not enough: the constructor sets the signature that Run checks and the
    // starting value of lastIndex.
    new (*h) DShowPrivate;
    const int32_t r = Run(h, kOpen, access);
    if (r != 0) {
        // Open may have stopped anywhere, so what it created is released before the block is
        // freed. The slot and the access record have not been written yet and never see this
        // handle.
        Run(h, kClose, nullptr);
        Run(h, kNothing, nullptr);
        FreeHandle(h);
        return r;
    }
    // The handle is kept in two places: the record, which marks the file as open, and the slot,
    // from which later selectors fetch it.
    access->privateData = h;
    importers::StoreSlot(slot, int64_t(reinterpret_cast<intptr_t>(h)));
    return 0;
}

void* HandleOfSlot(const void* slot) { return reinterpret_cast<void*>(intptr_t(importers::LoadSlot(slot))); }

int32_t Entry(int32_t selector, importStdParms* stdParms, void* param1, void* param2)
{
    RememberMemory(stdParms);
    switch (selector) {
    case kImportSelStartup:
        if (auto* init = static_cast<ImportInitRecord*>(param1))
            init->capability[(48 - 4) / 4] = 1;
        return kImportResultStartup;
    case kImportSelShutdown:
    // Closing the file releases nothing; the streams and the private data last until the dispose
    // selector.
    case kImportSelCloseFile: return 0;
    case kImportSelGetFormat: {
        // There is a single format, at index 0; a higher index gets the bad-index result.
        if (intptr_t(param1) != 0)
            return kImportResultBadIndex;
        auto* rec = static_cast<ImportFormatRecord*>(param2);
        if (!rec)
            return kImportResultGeneric;
        rec->fileType = IMPORT_FOURCC('A', 'V', 'I', 'V');
        const std::string name = importers::LocalizedNarrow("$$$/Framewell/Importers/DShowIn/Name=AVI Movie");
        importers::CopyNarrowText(rec->name, sizeof rec->name, name);
        importers::CopyNarrowText(rec->shortName, sizeof rec->shortName, name);
        std::memcpy(rec->extensions, "avi\0\0", 5);
        rec->flags = 0xE008;
        return 0;
    }
    case kImportSelOpenFile: return OpenFile(param1, static_cast<ImportFileAccessRecord*>(param2));
    case kImportSelGetFileInfo: {
        auto* access = static_cast<ImportFileAccessRecord*>(param1);
        if (!access)
            return kImportResultMemory;
        return Run(HandleOfSlot(&access->fileRef), kFileInfo, param2);
    }
    case kImportSelFillFrame: {
        void* h = HandleOfSlot(param1);
        return h ? Run(h, kFrame, param2) : kImportResultMemory;
    }
    case kImportSelReadAudio: {
        // The request carries the private data too, for a host that passes
        // no file reference.
        void* h = HandleOfSlot(param1);
        if (!h && param2)
            h = static_cast<ImportAudioRequest*>(param2)->privateData;
        return Run(h, kAudio, param2);
    }
    case kImportSelDispose:
        // The slot acts as the mark of a live handle. It is set to 0 after the handle is freed, so
        // a second dispose through the same slot does nothing and can't free the block twice.
        if (param2 && param1 && importers::LoadSlot(param1) != 0) {
            Run(param2, kClose, nullptr);
            Run(param2, kNothing, nullptr);
            FreeHandle(param2);
            importers::StoreSlot(param1, 0);
        }
        return 0;
    case kImportSelConstant28: return kImportResultConstant28;
    case kImportSelConstant36: return kImportResultConstant36;
    default: return kImportResultUnsupported;
    }
}

} // namespace

// The exported entry point, with C linkage so that its name stays unmangled. The selector's work
// runs inside Guarded, and its result passes through ForwardFailure on the way back to the host.
extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, importStdParms* stdParms,
                                                                       void* param1, void* param2)
{
    return importers::ForwardFailure(stdParms,
                                     importers::Guarded([&] { return Entry(selector, stdParms, param1, param2); }));
}
