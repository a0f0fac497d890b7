// The DirectDraw objects, the multimedia stream and its media streams,
// samples, pins and the failure hook.
#include "DirectShow/DirectShow.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "QDR/ObjectImpl.h"
#include "Source.h"

namespace DirectShow {

namespace {

// Guards sFailures, which Injected reads and changes while FailCall and ClearFailures edit it.
// sSeeks is atomic and needs no lock.
std::mutex sHookLock;
// For a call, how many more times it may pass, then the result it gives after that. A call has one
// entry, so setting it again replaces the old one.
std::map<Testing::Call, std::pair<int, HRESULT>> sFailures;
// Counts the Seek calls made on an opened stream, those that are then refused or made to fail
// included.
std::atomic<int> sSeeks{0};

// Gives S_OK until the entry's count is used up, then its result once, and forgets the entry. With
// a count of 2, the first two calls pass, the third gets the result and the fourth passes again.
// The callers act on negative results alone, so a stored success code is used up without effect.
HRESULT Injected(Testing::Call call)
{
    std::lock_guard<std::mutex> g(sHookLock);
    auto it = sFailures.find(call);
    if (it == sFailures.end())
        return S_OK;
    if (it->second.first > 0) {
        --it->second.first;
        return S_OK;
    }
    const HRESULT r = it->second.second;
    sFailures.erase(it);
    return r;
}

// Takes over the caller's reference to the object: it goes to *out, or is released when out is
// null. That is why callers may AddRef or Make the object before they know whether out is usable.
template <class T>
HRESULT HandOut(T* object, T** out)
{
    if (!out) {
        if (object)
            object->Release();
        return E_POINTER;
    }
    *out = object;
    return S_OK;
}

// The reference added here belongs to the caller, who must store it, hand it out or release it.
template <class T, class... A>
T* Make(A&&... args)
{
    T* t = new T(std::forward<A>(args)...);
    t->AddRef();
    return t;
}

// Turns zero-terminated UTF-16 into UTF-8, which is the form in which Source::Open takes its path.
std::string Utf8(const char16_t* s)
{
    std::string out;
    for (size_t i = 0; s[i]; ++i) {
        uint32_t c = s[i];
        // A high and a low surrogate make one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. Looking at s[i + 1] stays inside the string, as at worst it is the
        // terminating zero, which is no low surrogate.
        if (c >= 0xD800 && c < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // The shift binds tighter than the or: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, so C3
            // A9.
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

// ---- DirectDraw ----

class Surface : public QDR::ObjectImpl<Surface, IDirectDrawSurface> {
public:
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets a pitch of
    // 16. The buffer's size is computed from mPitch, so mPitch must stay declared before mMemory.
    Surface(uint32_t w, uint32_t h)
        : mWidth(w), mHeight(h), mPitch(int32_t((w * 3 + 3) & ~3u)), mMemory(size_t(mPitch) * h)
    {
    }
    // Locks the whole surface whatever rectangle is given. Until Unlock, a second Lock is refused,
    // and so is VideoSample::Update, so the pixels don't change under the holder of the pointer.
    HRESULT Lock(RECT*, DDSURFACEDESC* out, uint32_t, void*) override
    {
        if (!out)
            return DDERR_INVALIDPARAMS;
        if (const HRESULT r = Injected(Testing::Call::SurfaceLock); r < 0)
            return r;
        if (mLocked)
            return DDERR_SURFACEBUSY;
        Describe(out);
        mLocked = true;
        return S_OK;
    }
    HRESULT Unlock(void*) override
    {
        if (!mLocked)
            return DDERR_NOTLOCKED;
        mLocked = false;
        return S_OK;
    }
    HRESULT GetSurfaceDesc(DDSURFACEDESC* out) override
    {
        if (!out)
            return DDERR_INVALIDPARAMS;
        Describe(out);
        // The pointer to the pixels is given out by Lock alone, so the one Describe filled in is
        // taken back.
        out->lpSurface = nullptr;
        return S_OK;
    }
    bool Locked() const { return mLocked; }
    uint8_t* Memory() { return mMemory.data(); }
    int32_t Pitch() const { return mPitch; }
    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }

private:
    // Clears the whole structure first, so fields not set here read as zero. The pointer stays
    // good as long as the surface lives, since mMemory is not resized after construction.
    void Describe(DDSURFACEDESC* out)
    {
        std::memset(out, 0, sizeof *out);
        out->dwSize = sizeof *out;
        out->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
        out->dwWidth = mWidth;
        out->dwHeight = mHeight;
        out->lPitch = mPitch;
        out->lpSurface = mMemory.data();
        // Red in the highest of the three bytes means blue, green, red in memory, which is the
        // BGR24 order Source::NextPicture writes. A change here needs one there, in
        // CreateSurface's checks and in VideoStream::GetFormat.
        out->ddpfPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
        out->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    }
    uint32_t mWidth, mHeight;
    int32_t mPitch;
    std::vector<uint8_t> mMemory;
    bool mLocked = false;
};

class DirectDraw : public QDR::ObjectImpl<DirectDraw, IDirectDraw> {
public:
    HRESULT SetCooperativeLevel(void*, uint32_t flags) override { return flags == 0 ? E_INVALIDARG : S_OK; }
    HRESULT CreateSurface(const DDSURFACEDESC* d, IDirectDrawSurface** out, QDR::QDRUnknown* outer) override
    {
        if (!d || !out || outer)
            return DDERR_INVALIDPARAMS;
        *out = nullptr;
        // The four flags are required because the checks below read just the fields they vouch
        // for. VideoStream::GetFormat fills in a description that passes all of them.
        const uint32_t need = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        const DDPIXELFORMAT& pf = d->ddpfPixelFormat;
        if ((d->dwFlags & need) != need || !(d->ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN) ||
            !(d->ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY) || !(pf.dwFlags & DDPF_RGB) || pf.dwRGBBitCount != 24 ||
            pf.dwRBitMask != 0xFF0000 || pf.dwGBitMask != 0xFF00 || pf.dwBBitMask != 0xFF)
            return DDERR_INVALIDPARAMS;
        // At the limit a surface takes 49152 * 16384 = 805306368 bytes, so neither the pitch nor
        // the size overflows. Source::Open puts the same limit on a video's size.
        if (d->dwWidth == 0 || d->dwHeight == 0 || d->dwWidth > 16384 || d->dwHeight > 16384)
            return DDERR_INVALIDPARAMS;
        // The pixel buffer is allocated in Surface's constructor; a failure there becomes a
        // result, and *out stays null.
        try {
            *out = Make<Surface>(d->dwWidth, d->dwHeight);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
};

// ---- audio data ----

class AudioData : public QDR::ObjectImpl<AudioData, IAudioData> {
public:
    // Keeps the pointer without copying, so the caller owns the memory and must keep it alive
    // while samples are updated into it. An empty buffer may be null. The actual length starts
    // again at 0, as nothing in the new buffer is valid yet.
    HRESULT SetBuffer(uint32_t size, uint8_t* data, uint32_t) override
    {
        if (size && !data)
            return E_POINTER;
        mSize = size, mData = data, mActual = 0;
        return S_OK;
    }
    // Each of the three pointers may be null when the caller has no use for that value.
    HRESULT GetInfo(uint32_t* size, uint8_t** data, uint32_t* actual) override
    {
        if (size)
            *size = mSize;
        if (data)
            *data = mData;
        if (actual)
            *actual = mActual;
        return S_OK;
    }
    HRESULT SetActual(uint32_t actual) override
    {
        // Keeps the actual length within the buffer, so a reader can trust it as a byte count.
        if (actual > mSize)
            return E_INVALIDARG;
        mActual = actual;
        return S_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* out) override
    {
        if (!out)
            return E_POINTER;
        *out = mFormat;
        return S_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX* f) override
    {
        if (!f)
            return E_POINTER;
        // The tag and a non-zero channel count are checked here; rate and sample width are
        // compared with the file's in AudioStream::CreateSample. A refused format leaves the
        // previous one in place.
        if ((f->wFormatTag != WAVE_FORMAT_PCM && f->wFormatTag != WAVE_FORMAT_IEEE_FLOAT) || f->nChannels == 0)
            return E_INVALIDARG;
        mFormat = *f;
        return S_OK;
    }

private:
    uint32_t mSize = 0, mActual = 0;
    uint8_t* mData = nullptr;
    // The default is 16-bit stereo at 22050 Hz: 2 * 16 / 8 = 4 bytes a frame, and 22050 * 4 =
    // 88200 bytes a second.
    WAVEFORMATEX mFormat{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
};

// ---- the stream's shared state ----

struct StreamState {
    // Null until OpenFile succeeds, which then sets `opened`, so methods test that flag before
    // they follow this pointer. The state is shared: streams, samples and pins keep the source
    // alive after the multimedia stream is released.
    std::unique_ptr<detail::Source> source;
    // Set by SetState and tested by the samples' Update; no thread hangs on it.
    bool running = false;
    bool opened = false;
};
using StatePtr = std::shared_ptr<StreamState>;

// ---- samples ----

class VideoSample : public QDR::ObjectImpl<VideoSample, IDirectDrawStreamSample> {
public:
    // Holds a reference to the surface, so its memory outlives the caller's own reference for as
    // long as the sample exists.
    VideoSample(StatePtr s, Surface* surface) : mState(std::move(s)), mSurface(surface) { mSurface->AddRef(); }
    ~VideoSample() override { mSurface->Release(); }
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        // The cast to the base interface has to happen here, since the result travels as a void
        // pointer and its address can't be adjusted later.
        return iid == IStreamSample::kIID ? static_cast<IStreamSample*>(this) : nullptr;
    }
    // Decodes the next picture straight into the surface before it returns; the flags, event and
    // callback arguments are ignored. The end of the stream comes back as the success code
    // MS_S_ENDOFSTREAM, so a caller that tests for negative results alone will miss it.
    HRESULT Update(uint32_t, void*, void*, uintptr_t) override
    {
        if (const HRESULT r = Injected(Testing::Call::Update); r < 0)
            return r;
        if (!mState->running)
            return MS_E_NOTRUNNING;
        if (mSurface->Locked())
            return DDERR_SURFACEBUSY;
        return mState->source->NextPicture(mSurface->Memory(), mSurface->Pitch());
    }
    HRESULT GetSurface(IDirectDrawSurface** out, RECT* rect) override
    {
        if (rect)
            *rect = RECT{0, 0, int32_t(mSurface->Width()), int32_t(mSurface->Height())};
        // The reference is added before out is checked; HandOut drops it again if out is null.
        mSurface->AddRef();
        return HandOut<IDirectDrawSurface>(mSurface, out);
    }

private:
    StatePtr mState;
    Surface* mSurface;
};

class AudioSample : public QDR::ObjectImpl<AudioSample, IAudioStreamSample> {
public:
    AudioSample(StatePtr s, IAudioData* data) : mState(std::move(s)), mData(data) { mData->AddRef(); }
    ~AudioSample() override { mData->Release(); }
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == IStreamSample::kIID ? static_cast<IStreamSample*>(this) : nullptr;
    }
    HRESULT Update(uint32_t, void*, void*, uintptr_t) override
    {
        if (const HRESULT r = Injected(Testing::Call::Update); r < 0)
            return r;
        if (!mState->running)
            return MS_E_NOTRUNNING;
        uint32_t size = 0, got = 0;
        uint8_t* buffer = nullptr;
        // Asked anew at each update, so the caller may set another buffer between two updates.
        mData->GetInfo(&size, &buffer, nullptr);
        if (!buffer)
            return E_POINTER;
        const HRESULT r = mState->source->ReadAudio(buffer, size, &got);
        // Set on failure and at the end too, so the actual length doesn't keep the value of an
        // earlier update. A last, partly filled buffer gives S_OK with an actual length below its
        // size, and the update after it reports the end.
        mData->SetActual(got);
        return r;
    }
    HRESULT GetAudioData(IAudioData** out) override
    {
        mData->AddRef();
        return HandOut(mData, out);
    }

private:
    StatePtr mState;
    IAudioData* mData;
};

// ---- media streams ----

class VideoStream : public QDR::ObjectImpl<VideoStream, IDirectDrawMediaStream> {
public:
    explicit VideoStream(StatePtr s) : mState(std::move(s)) {}
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == IMediaStream::kIID ? static_cast<IMediaStream*>(this) : nullptr;
    }
    HRESULT GetInformation(MSPID* purpose, STREAM_TYPE* type) override
    {
        if (purpose)
            *purpose = MSPID_PrimaryVideo;
        if (type)
            *type = STREAMTYPE_READ;
        return S_OK;
    }
    // Current and desired are the same, since the source has one output format. Either may be
    // null.
    HRESULT GetFormat(DDSURFACEDESC* current, void*, DDSURFACEDESC* desired, uint32_t* flags) override
    {
        if (!mState->opened || !mState->source->HasVideo())
            return MS_E_NOSTREAM;
        for (DDSURFACEDESC* d : {current, desired}) {
            if (!d)
                continue;
            std::memset(d, 0, sizeof *d);
            d->dwSize = sizeof *d;
            // These flags and the capabilities below are what DirectDraw::CreateSurface asks for,
            // so a caller can pass the description on to make a fitting surface.
            d->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_CAPS;
            d->dwWidth = uint32_t(mState->source->Width());
            d->dwHeight = uint32_t(mState->source->Height());
            d->ddpfPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
            d->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        }
        if (flags)
            *flags = 0;
        return S_OK;
    }
    HRESULT CreateSample(IDirectDrawSurface* surface, const RECT*, uint32_t, IDirectDrawStreamSample** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (const HRESULT r = Injected(Testing::Call::CreateSample); r < 0)
            return r;
        if (!mState->opened || !mState->source->HasVideo())
            return MS_E_NOSTREAM;
        if (!surface)
            return E_POINTER; // this library makes no surface of its own
        // The surface must come from this library's DirectDraw: the sample uses Memory, Pitch and
        // Locked, which are Surface's own.
        auto* s = static_cast<Surface*>(surface);
        // NextPicture writes the video's full height and width without scaling to the surface, so
        // a smaller one would be overrun.
        if (s->Width() != uint32_t(mState->source->Width()) || s->Height() != uint32_t(mState->source->Height()))
            return MS_E_INCOMPATIBLE;
        *out = Make<VideoSample>(mState, s);
        return S_OK;
    }

private:
    StatePtr mState;
};

class AudioStream : public QDR::ObjectImpl<AudioStream, IAudioMediaStream> {
public:
    explicit AudioStream(StatePtr s) : mState(std::move(s)) {}
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == IMediaStream::kIID ? static_cast<IMediaStream*>(this) : nullptr;
    }
    HRESULT GetInformation(MSPID* purpose, STREAM_TYPE* type) override
    {
        if (purpose)
            *purpose = MSPID_PrimaryAudio;
        if (type)
            *type = STREAMTYPE_READ;
        return S_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* out) override
    {
        if (!out)
            return E_POINTER;
        if (!mState->opened || !mState->source->HasAudio())
            return MS_E_NOSTREAM;
        *out = mState->source->AudioFormat();
        return S_OK;
    }
    HRESULT CreateSample(IAudioData* data, uint32_t, IAudioStreamSample** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (const HRESULT r = Injected(Testing::Call::CreateSample); r < 0)
            return r;
        if (!data)
            return E_POINTER;
        if (!mState->opened || !mState->source->HasAudio())
            return MS_E_NOSTREAM;
        // ReadAudio copies bytes without converting them, so the buffer's format must equal the
        // source's. The caller therefore passes the result of GetFormat to IAudioData::SetFormat
        // first; the default format fits just a 22050 Hz, 16-bit stereo file. Block alignment and
        // byte rate follow from the four fields compared.
        WAVEFORMATEX f{};
        data->GetFormat(&f);
        const WAVEFORMATEX& mine = mState->source->AudioFormat();
        if (f.wFormatTag != mine.wFormatTag || f.nChannels != mine.nChannels ||
            f.wBitsPerSample != mine.wBitsPerSample || f.nSamplesPerSec != mine.nSamplesPerSec)
            return MS_E_INCOMPATIBLE;
        *out = Make<AudioSample>(mState, data);
        return S_OK;
    }

private:
    StatePtr mState;
};

// ---- the source filter and its pins ----

class Pin : public QDR::ObjectImpl<Pin, IPin> {
public:
    Pin(StatePtr s, bool video) : mState(std::move(s)), mVideo(video) {}
    // Fills in a format block that the caller owns and gives back through FreeMediaType. It is
    // allocated with calloc because that function uses free, and because the fields not set below
    // must be zero.
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* out) override
    {
        if (!out)
            return E_POINTER;
        *out = AM_MEDIA_TYPE{};
        // Needs an opened source; SourceFilter::EnumPins makes pins in no other case.
        const detail::Source& src = *mState->source;
        if (mVideo) {
            auto* v = static_cast<VIDEOINFOHEADER*>(std::calloc(1, sizeof(VIDEOINFOHEADER)));
            if (!v)
                return E_OUTOFMEMORY;
            v->rcSource = v->rcTarget = RECT{0, 0, src.Width(), src.Height()};
            v->AvgTimePerFrame = src.AvgTimePerFrame();
            v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            v->bmiHeader.biWidth = src.Width();
            v->bmiHeader.biHeight = src.Height();
            v->bmiHeader.biPlanes = 1;
            v->bmiHeader.biBitCount = 24;
            out->majortype = MEDIATYPE_Video;
            out->formattype = FORMAT_VideoInfo;
            out->cbFormat = sizeof(VIDEOINFOHEADER);
            out->pbFormat = reinterpret_cast<uint8_t*>(v);
        } else {
            auto* w = static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX)));
            if (!w)
                return E_OUTOFMEMORY;
            *w = src.AudioFormat();
            out->majortype = MEDIATYPE_Audio;
            out->formattype = FORMAT_WaveFormatEx;
            out->cbFormat = sizeof(WAVEFORMATEX);
            out->pbFormat = reinterpret_cast<uint8_t*>(w);
        }
        return S_OK;
    }
    HRESULT QueryDirection(PIN_DIRECTION* out) override
    {
        if (!out)
            return E_POINTER;
        *out = PINDIR_OUTPUT;
        return S_OK;
    }

private:
    StatePtr mState;
    bool mVideo;
};

template <class Enum, class Item>
class Enumerator : public QDR::ObjectImpl<Enumerator<Enum, Item>, Enum> {
public:
    // Takes over one reference to each item; the destructor releases them, whether or not the
    // items were handed out.
    explicit Enumerator(std::vector<Item*> items) : mItems(std::move(items)) {}
    ~Enumerator() override
    {
        for (Item* i : mItems)
            i->Release();
    }
    // Continues where the last call stopped, and gives each item it hands out a reference of its
    // own. Asking for 2 when 1 is left sets fetched to 1 and returns S_FALSE; the call after that
    // fetches 0.
    HRESULT Next(uint32_t count, Item** out, uint32_t* fetched) override
    {
        if (!out)
            return E_POINTER;
        uint32_t n = 0;
        while (n < count && mAt < mItems.size()) {
            out[n] = mItems[mAt++];
            out[n]->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }

private:
    std::vector<Item*> mItems;
    size_t mAt = 0;
};

class SourceFilter : public QDR::ObjectImpl<SourceFilter, IBaseFilter> {
public:
    explicit SourceFilter(StatePtr s) : mState(std::move(s)) {}
    HRESULT EnumPins(IEnumPins** out) override
    {
        // Pins are made afresh at each call, video before audio. Before OpenFile the list is
        // empty, which is no error. If out is null, HandOut releases the enumerator, and its pins
        // go with it.
        std::vector<IPin*> pins;
        if (mState->opened && mState->source->HasVideo())
            pins.push_back(Make<Pin>(mState, true));
        if (mState->opened && mState->source->HasAudio())
            pins.push_back(Make<Pin>(mState, false));
        return HandOut<IEnumPins>(Make<Enumerator<IEnumPins, IPin>>(std::move(pins)), out);
    }

private:
    StatePtr mState;
};

class Graph : public QDR::ObjectImpl<Graph, IGraphBuilder> {
public:
    explicit Graph(StatePtr s) : mState(std::move(s)) {}
    HRESULT EnumFilters(IEnumFilters** out) override
    {
        std::vector<IBaseFilter*> filters;
        // An opened stream shows a single filter, the source; an unopened one gives an empty
        // enumerator.
        if (mState->opened)
            filters.push_back(Make<SourceFilter>(mState));
        return HandOut<IEnumFilters>(Make<Enumerator<IEnumFilters, IBaseFilter>>(std::move(filters)), out);
    }

private:
    StatePtr mState;
};

// ---- the multimedia stream ----

class MultiMediaStream : public QDR::ObjectImpl<MultiMediaStream, IAMMultiMediaStream> {
public:
    MultiMediaStream() : mState(std::make_shared<StreamState>()) {}
    // Drops the references AddMediaStream kept. A stream the client still holds lives on with the
    // shared state.
    ~MultiMediaStream() override
    {
        for (IMediaStream* s : {mVideo, mAudio})
            if (s)
                s->Release();
    }
    // Comes first and succeeds once. After it come AddMediaStream, then OpenFile, then SetState;
    // AddMediaStream and OpenFile refuse to run out of this order.
    HRESULT Initialize(STREAM_TYPE type, uint32_t, IGraphBuilder* graph) override
    {
        if (type != STREAMTYPE_READ || graph)
            return E_NOTIMPL;
        if (mInitialised)
            return E_UNEXPECTED;
        mInitialised = true;
        return S_OK;
    }
    // Must come before OpenFile, because the streams added here decide what the source looks for
    // in the file.
    HRESULT AddMediaStream(QDR::QDRUnknown*, const MSPID* purpose, uint32_t, IMediaStream** out) override
    {
        if (!mInitialised || mState->opened)
            return E_UNEXPECTED;
        if (!purpose)
            return E_POINTER;
        // Points at the member for this purpose, so the checks and the assignment below serve both
        // kinds.
        IMediaStream** slot = *purpose == MSPID_PrimaryVideo   ? &mVideo
                              : *purpose == MSPID_PrimaryAudio ? &mAudio
                                                               : nullptr;
        if (!slot)
            return MS_E_NOSTREAM;
        if (*slot)
            return E_UNEXPECTED;
        if (slot == &mVideo)
            *slot = Make<VideoStream>(mState);
        else
            *slot = Make<AudioStream>(mState);
        // The slot keeps the reference from Make; the caller, if it wants the stream, gets a
        // second one.
        if (out) {
            (*slot)->AddRef();
            *out = *slot;
        }
        return S_OK;
    }
    HRESULT OpenFile(const char16_t* path, uint32_t) override
    {
        if (!path)
            return E_POINTER;
        if (!mInitialised || mState->opened)
            return E_UNEXPECTED;
        if (const HRESULT r = Injected(Testing::Call::OpenFile); r < 0)
            return r;
        // Opened in a local first: when it fails, the shared state is still unopened and OpenFile
        // can be called again with another path.
        auto source = std::make_unique<detail::Source>();
        const HRESULT r = source->Open(Utf8(path), mVideo != nullptr, mAudio != nullptr);
        if (r < 0)
            return r;
        mState->source = std::move(source);
        mState->opened = true;
        return S_OK;
    }
    HRESULT GetDuration(STREAM_TIME* out) override
    {
        if (!out)
            return E_POINTER;
        if (!mState->opened)
            return E_UNEXPECTED;
        const REFERENCE_TIME d = mState->source->Duration();
        // Source::Duration gives a negative value when the length is unknown. *out is then left as
        // it was, so the caller must look for S_FALSE.
        if (d <= 0)
            return S_FALSE;
        *out = d;
        return S_OK;
    }
    HRESULT GetInformation(uint32_t* flags, STREAM_TYPE* type) override
    {
        if (!mState->opened)
            return E_UNEXPECTED;
        if (flags)
            *flags = mState->source->Seekable() ? MMSSF_SUPPORTSEEK : 0;
        if (type)
            *type = STREAMTYPE_READ;
        return S_OK;
    }
    HRESULT GetMediaStream(const MSPID* purpose, IMediaStream** out) override
    {
        if (!purpose || !out)
            return E_POINTER;
        *out = nullptr;
        // The stream added earlier is found even if the file has nothing for it; its GetFormat and
        // CreateSample then return MS_E_NOSTREAM.
        IMediaStream* s = *purpose == MSPID_PrimaryVideo ? mVideo : *purpose == MSPID_PrimaryAudio ? mAudio : nullptr;
        if (!s)
            return MS_E_NOSTREAM;
        s->AddRef();
        *out = s;
        return S_OK;
    }
    HRESULT GetFilterGraph(IGraphBuilder** out) override
    {
        if (!out)
            return E_POINTER;
        *out = Make<Graph>(mState);
        return S_OK;
    }
    HRESULT SetState(STREAM_STATE state) override
    {
        if (const HRESULT r = Injected(Testing::Call::SetState); r < 0)
            return r;
        if (!mState->opened)
            return E_UNEXPECTED;
        // Only lets samples update or stops them. The read position is untouched, so running again
        // goes on where it stopped.
        mState->running = state == STREAMSTATE_RUN;
        return S_OK;
    }
    HRESULT GetState(STREAM_STATE* out) override
    {
        if (!out)
            return E_POINTER;
        *out = mState->running ? STREAMSTATE_RUN : STREAMSTATE_STOP;
        return S_OK;
    }
    HRESULT Seek(STREAM_TIME time) override
    {
        if (!mState->opened)
            return E_UNEXPECTED;
        // Counted ahead of the injected failure and the seekable check, so tests see refused
        // attempts too.
        ++sSeeks;
        if (const HRESULT r = Injected(Testing::Call::Seek); r < 0)
            return r;
        if (!mState->source->Seekable())
            return MS_E_NOSEEKING;
        return mState->source->Seek(time);
    }

private:
    StatePtr mState;
    bool mInitialised = false;
    IMediaStream* mVideo = nullptr;
    IMediaStream* mAudio = nullptr;
};

} // namespace

HRESULT DirectDrawCreate(const QDR::GUID*, IDirectDraw** out, QDR::QDRUnknown* outer)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return E_NOTIMPL;
    // Asked after the arguments are checked, so a call with bad arguments doesn't use up a planned
    // failure.
    if (const HRESULT r = Injected(Testing::Call::DirectDrawCreate); r < 0)
        return r;
    *out = Make<DirectDraw>();
    return S_OK;
}

HRESULT CreateAMMultiMediaStream(IAMMultiMediaStream** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (const HRESULT r = Injected(Testing::Call::CreateMultiMediaStream); r < 0)
        return r;
    *out = Make<MultiMediaStream>();
    return S_OK;
}

HRESULT CreateAudioData(IAudioData** out)
{
    if (!out)
        return E_POINTER;
    *out = Make<AudioData>();
    return S_OK;
}

// Frees what ConnectionMediaType allocated. Pointers are cleared afterwards, so a second call on
// the same structure does nothing.
void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    std::free(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

namespace Testing {

// Plans one failure: skip 0 hits the next such call, skip 3 lets three through and hits the
// fourth.
void FailCall(Call call, int skip, HRESULT result)
{
    std::lock_guard<std::mutex> g(sHookLock);
    sFailures[call] = {skip, result};
}
void ClearFailures()
{
    std::lock_guard<std::mutex> g(sHookLock);
    sFailures.clear();
}
int SeekCount() { return sSeeks.load(); }
void ResetSeekCount() { sSeeks = 0; }

} // namespace Testing

} // namespace DirectShow
