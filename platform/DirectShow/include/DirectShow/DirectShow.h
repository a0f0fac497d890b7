// Stand-in for the multimedia-stream objects over DirectDraw that the AVI
// importer calls: a DirectDraw object with offscreen system-memory
// surfaces, the multimedia stream (open a file, duration, information,
// media streams by purpose, run and stop, seek), the source filter's pins
// with their connection formats, the DirectDraw media stream with samples
// on a surface, and the audio media stream with audio data and samples.
// Decoding is libavformat's and libavcodec's, pixel conversion
// libswscale's. Times are in 100-nanosecond units. Results follow the
// HRESULT convention: negative is a failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DirectShow/Catalogue.h"

namespace DirectShow {

using HRESULT = int32_t;
using REFERENCE_TIME = int64_t;
using STREAM_TIME = int64_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = int32_t(0x80004005);
inline constexpr HRESULT E_POINTER = int32_t(0x80004003);
inline constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
inline constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000E);
inline constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002);
inline constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFF);
// A system error code as a result (its low word is the code).
constexpr HRESULT HResultFromSystemError(uint32_t code)
{
    return code == 0 ? S_OK : int32_t(0x80070000u | (code & 0xFFFF));
}
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = int32_t(0x8004022F);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = int32_t(0x80040265);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = int32_t(0x80040209);
inline constexpr HRESULT MS_E_NOSTREAM = int32_t(0x8004040E);
inline constexpr HRESULT MS_E_NOTRUNNING = int32_t(0x80040410);
inline constexpr HRESULT MS_E_NOSEEKING = int32_t(0x8004040C);
inline constexpr HRESULT MS_E_INCOMPATIBLE = int32_t(0x8004040D);
inline constexpr HRESULT MS_S_ENDOFSTREAM = 0x00040004;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_SURFACEBUSY = int32_t(0x887601AE);
inline constexpr HRESULT DDERR_NOTLOCKED = int32_t(0x887602CC);
inline constexpr HRESULT E_NOTIMPL = int32_t(0x80004001);

struct RECT {
    int32_t left, top, right, bottom;
};

// ---- DirectDraw ----------------------------------------------------------

inline constexpr uint32_t DDSCL_NORMAL = 0x00000008;

inline constexpr uint32_t DDSD_CAPS = 0x00000001;
inline constexpr uint32_t DDSD_HEIGHT = 0x00000002;
inline constexpr uint32_t DDSD_WIDTH = 0x00000004;
inline constexpr uint32_t DDSD_PITCH = 0x00000008;
inline constexpr uint32_t DDSD_PIXELFORMAT = 0x00001000;
inline constexpr uint32_t DDSD_LPSURFACE = 0x00000800;
inline constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x00000040;
inline constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x00000800;
inline constexpr uint32_t DDPF_RGB = 0x00000040;
inline constexpr uint32_t DDLOCK_WAIT = 0x00000001;

struct DDPIXELFORMAT {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwFourCC;
    uint32_t dwRGBBitCount;
    uint32_t dwRBitMask;
    uint32_t dwGBitMask;
    uint32_t dwBBitMask;
    uint32_t dwRGBAlphaBitMask;
};

struct DDSCAPS {
    uint32_t dwCaps;
};

struct DDSURFACEDESC {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwHeight;
    uint32_t dwWidth;
    int32_t lPitch;
    uint32_t dwBackBufferCount;
    uint32_t dwRefreshRate;
    uint32_t dwAlphaBitDepth;
    uint32_t dwReserved;
    void* lpSurface;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

// An offscreen surface of system memory: 24-bit RGB only (masks 0xFF0000,
// 0xFF00, 0xFF: bytes B, G, R), the top row first.
class IDirectDrawSurface : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IDirectDrawSurface;
    // The surface's memory, pitch and format; fails while already locked.
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* out, uint32_t flags, void* event) = 0;
    virtual HRESULT Unlock(void* rect) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* out) = 0;
};

class IDirectDraw : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IDirectDraw;
    virtual HRESULT SetCooperativeLevel(void* window, uint32_t flags) = 0;
    // Only DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY with a width, a
    // height and the 24-bit RGB format.
    virtual HRESULT CreateSurface(const DDSURFACEDESC* desc, IDirectDrawSurface** out, QDR::QDRUnknown* outer) = 0;
};

HRESULT DirectDrawCreate(const QDR::GUID* driver, IDirectDraw** out, QDR::QDRUnknown* outer);

// ---- pins and formats ------------------------------------------------------

#pragma pack(push, 1)
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX layout");
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    uint32_t dwBitRate;
    uint32_t dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

struct AM_MEDIA_TYPE {
    QDR::GUID majortype;
    QDR::GUID subtype;
    int32_t bFixedSizeSamples;
    int32_t bTemporalCompression;
    uint32_t lSampleSize;
    QDR::GUID formattype;
    QDR::QDRUnknown* pUnk;
    uint32_t cbFormat;
    uint8_t* pbFormat; // freed by FreeMediaType
};
// Frees the format block of a media type a pin filled.
void FreeMediaType(AM_MEDIA_TYPE& mt);

enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

class IPin : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPin;
    // The format of the pin's connection (video: FORMAT_VideoInfo with
    // AvgTimePerFrame = 10^7 / the stream's average rate, truncated; audio:
    // FORMAT_WaveFormatEx of the stream's own format).
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* out) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* out) = 0;
};

class IEnumPins : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IEnumPins;
    // S_OK when `count` came, else S_FALSE with the number fetched.
    virtual HRESULT Next(uint32_t count, IPin** out, uint32_t* fetched) = 0;
};

class IBaseFilter : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IBaseFilter;
    virtual HRESULT EnumPins(IEnumPins** out) = 0;
};

class IEnumFilters : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IEnumFilters;
    virtual HRESULT Next(uint32_t count, IBaseFilter** out, uint32_t* fetched) = 0;
};

// The graph behind an opened multimedia stream: its source filter, whose
// output pins are the file's primary video and audio streams.
class IGraphBuilder : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IGraphBuilder;
    virtual HRESULT EnumFilters(IEnumFilters** out) = 0;
};

// ---- multimedia streams ------------------------------------------------------

enum STREAM_TYPE : int32_t { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };
enum STREAM_STATE : int32_t { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

inline constexpr uint32_t AMMSF_ADDDEFAULTRENDERER = 0x1;
inline constexpr uint32_t AMMSF_NOCLOCK = 0x00000008;
inline constexpr uint32_t MMSSF_HASCLOCK = 0x1;
inline constexpr uint32_t MMSSF_SUPPORTSEEK = 0x2;
inline constexpr uint32_t MMSSF_ASYNCHRONOUS = 0x4;
// Update flags of a sample.
inline constexpr uint32_t SSUPDATE_ASYNC = 0x1;
inline constexpr uint32_t SSUPDATE_CONTINUOUS = 0x2;

class IStreamSample : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IStreamSample;
    // Delivers the stream's next data into the sample: S_OK,
    // MS_S_ENDOFSTREAM with nothing more, or a failure.
    virtual HRESULT Update(uint32_t flags, void* event, void* apc, uintptr_t apcData) = 0;
};

class IDirectDrawStreamSample : public IStreamSample {
public:
    static constexpr QDR::IID kIID = kIID_IDirectDrawStreamSample;
    virtual HRESULT GetSurface(IDirectDrawSurface** out, RECT* rect) = 0;
};

class IAudioData : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioData;
    // The caller's buffer of `size` bytes that samples fill.
    virtual HRESULT SetBuffer(uint32_t size, uint8_t* data, uint32_t flags) = 0;
    // The buffer, its size and the bytes the last update delivered.
    virtual HRESULT GetInfo(uint32_t* size, uint8_t** data, uint32_t* actual) = 0;
    virtual HRESULT SetActual(uint32_t actual) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* out) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
};
HRESULT CreateAudioData(IAudioData** out);

class IAudioStreamSample : public IStreamSample {
public:
    static constexpr QDR::IID kIID = kIID_IAudioStreamSample;
    virtual HRESULT GetAudioData(IAudioData** out) = 0;
};

class IMediaStream : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMediaStream;
    virtual HRESULT GetInformation(MSPID* purpose, STREAM_TYPE* type) = 0;
};

class IDirectDrawMediaStream : public IMediaStream {
public:
    static constexpr QDR::IID kIID = kIID_IDirectDrawMediaStream;
    // The stream's picture: width, height and the decoder's format.
    virtual HRESULT GetFormat(DDSURFACEDESC* current, void* palette, DDSURFACEDESC* desired, uint32_t* flags) = 0;
    // A sample that decodes into `surface` (24-bit RGB, the stream's size).
    virtual HRESULT CreateSample(IDirectDrawSurface* surface, const RECT* rect, uint32_t flags,
                                 IDirectDrawStreamSample** out) = 0;
};

class IAudioMediaStream : public IMediaStream {
public:
    static constexpr QDR::IID kIID = kIID_IAudioMediaStream;
    // PCM or float as the stream holds it; compressed audio as 16-bit PCM.
    virtual HRESULT GetFormat(WAVEFORMATEX* out) = 0;
    // A sample whose updates fill the audio data's buffer with whole frames.
    virtual HRESULT CreateSample(IAudioData* data, uint32_t flags, IAudioStreamSample** out) = 0;
};

class IAMMultiMediaStream : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAMMultiMediaStream;
    virtual HRESULT Initialize(STREAM_TYPE type, uint32_t flags, IGraphBuilder* graph) = 0;
    // `streamObject` is the DirectDraw object for the video purpose.
    virtual HRESULT AddMediaStream(QDR::QDRUnknown* streamObject, const MSPID* purpose, uint32_t flags,
                                   IMediaStream** out) = 0;
    virtual HRESULT OpenFile(const char16_t* path, uint32_t flags) = 0;
    virtual HRESULT GetDuration(STREAM_TIME* out) = 0;
    virtual HRESULT GetInformation(uint32_t* flags, STREAM_TYPE* type) = 0;
    virtual HRESULT GetMediaStream(const MSPID* purpose, IMediaStream** out) = 0;
    virtual HRESULT GetFilterGraph(IGraphBuilder** out) = 0;
    virtual HRESULT SetState(STREAM_STATE state) = 0;
    virtual HRESULT GetState(STREAM_STATE* out) = 0;
    // Every stream of the object moves to the time; a video sample's next
    // update is the frame at that time exactly.
    virtual HRESULT Seek(STREAM_TIME time) = 0;
};

// A new multimedia stream object (what the class's creation gives).
HRESULT CreateAMMultiMediaStream(IAMMultiMediaStream** out);

// ---- test hook ---------------------------------------------------------------
namespace Testing {
enum class Call {
    DirectDrawCreate,
    CreateMultiMediaStream,
    OpenFile,
    SurfaceLock,
    Seek,
    CreateSample,
    Update,
    SetState,
};
// The call's `skip`-th use from now on (0: the next) answers `result`.
void FailCall(Call call, int skip, HRESULT result = E_FAIL);
void ClearFailures();
// Seeks of every multimedia stream since the last reset.
int SeekCount();
void ResetSeekCount();
} // namespace Testing

} // namespace DirectShow
