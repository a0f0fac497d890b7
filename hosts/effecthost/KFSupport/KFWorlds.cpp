#include "effecthost/KFWorlds.h"

#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "Kvx/MediaTypes.h"
#include "Memory/Memory.h"
#include "PixelRender/PixelRender.h"
#include "QDR/Exceptions.h"
#include "qelcore/Error.h"

namespace Zq {

namespace {

constexpr const char* kSource = "KFSupport/KFWorlds";

// Reverses the four bytes of every pixel; serves both directions.
void ConvertBGRAtoARGB(const void* src, int32_t srcRowBytes, void* dst, int32_t dstRowBytes, int32_t width,
                       int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    PXR_Convert(src, srcRowBytes, PixelRenderPixelFormat(4), dst, dstRowBytes, PixelRenderPixelFormat(0x1004), width,
                height, 4);
}

bool IsInterlaced(qelmediatypes::FieldType t)
{
    return t == qelmediatypes::kFieldType_UpperFirst || t == qelmediatypes::kFieldType_LowerFirst;
}

template <class T>
QDR::InterfaceRef<T> Face(const FK::VideoFrameRef& frame)
{
    auto face = QDR::QueryInterfaceRef<T>(frame);
    if (!face)
        throw QDR::NullInterfaceException();
    return face;
}

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}
std::map<void*, int32_t>& Registry()
{
    static std::map<void*, int32_t> worlds;
    return worlds;
}

struct PooledFrame {
    FK::VideoFrameRef frame;
    qelmediatypes::PixelFormat format;
    int32_t width, height;
    uint64_t bytes;
};

std::mutex& PoolLock()
{
    static std::mutex lock;
    return lock;
}
std::vector<PooledFrame>& Pool()
{
    static std::vector<PooledFrame> frames;
    return frames;
}
uint64_t& PoolBytes()
{
    static uint64_t bytes = 0;
    return bytes;
}

// Whether the pool's reference is the only one. Only the pool hands out
// new references to its frames, under its lock, so a frame found idle
// stays idle until it is handed out.
bool IsIdle(const FK::VideoFrameRef& frame)
{
    frame->AddRef();
    return frame->Release() == 1;
}

FK::VideoFrameRef TakeIdle(qelmediatypes::PixelFormat format, int32_t width, int32_t height,
                           qelmediatypes::PixelAspectRatio par)
{
    FK::VideoFrameRef frame;
    {
        std::lock_guard lock(PoolLock());
        for (const PooledFrame& p : Pool())
            if (p.format == format && p.width == width && p.height == height && IsIdle(p.frame)) {
                frame = p.frame;
                break;
            }
    }
    if (frame) {
        frame->SetPixelAspectRatio(par);
        frame->SetOrigin(Kvx::FramePoint{});
        frame->SetFieldType(qelmediatypes::kFieldType_Progressive);
        frame->SetAlphaChannel(qelmediatypes::kAlphaChannel_Straight);
        frame->SetComplete(false);
        frame->SetOffline(false);
    }
    return frame;
}

// Keeps a new frame when there is room, making room from idle frames of
// other sizes first.
void Keep(const FK::VideoFrameRef& frame, qelmediatypes::PixelFormat format, int32_t width, int32_t height)
{
    if (!frame)
        return;
    const uint64_t bytes = frame->GetBufferSize();
    std::vector<FK::VideoFrameRef> dropped; // released outside the lock
    std::lock_guard lock(PoolLock());
    auto& pool = Pool();
    for (auto it = pool.begin(); PoolBytes() + bytes > kRenderFramePoolBytes && it != pool.end();) {
        if (IsIdle(it->frame)) {
            PoolBytes() -= it->bytes;
            dropped.push_back(std::move(it->frame));
            it = pool.erase(it);
        } else {
            ++it;
        }
    }
    if (PoolBytes() + bytes > kRenderFramePoolBytes)
        return;
    pool.push_back(PooledFrame{frame, format, width, height, bytes});
    PoolBytes() += bytes;
}

} // namespace

int32_t AcquireRenderFrame(FK::VideoFrameRef& out, qelmediatypes::PixelFormat format, int32_t width, int32_t height,
                           qelmediatypes::PixelAspectRatio par)
{
    out = TakeIdle(format, width, height, par);
    if (out)
        return 0;
    const int32_t made = FK::CreateVideoFrame(out, format, width, height, par, false, false);
    if (made >= 0)
        Keep(out, format, width, height);
    return made;
}

bool NewRenderWorld(int32_t width, int32_t height, qelmediatypes::PixelAspectRatio par, bool clear, PF_LayerDef* world)
{
    if (!world)
        return false;
    if (FK::VideoFrameRef frame = TakeIdle(Kvx::kPixelFormat_ARGB_4444_8u, width, height, par)) {
        if (clear) {
            auto state = QDR::QueryInterfaceRef<Kvx::IFrameBufferState>(frame);
            if (state && state->GetClearState() != 0)
                state->Clear();
        }
        return FK::NewPF_WorldFromExistingFrameKit(frame, world, false, qelmediatypes::kFieldType_Progressive, 0);
    }
    // A new world starts transparent black.
    if (!FK::NewPF_WorldWithNewFrameKit(width, height, Kvx::kPixelFormat_ARGB_4444_8u, par, world))
        return false;
    Keep(FK::GetPFWorldFrameMapping(world->data), Kvx::kPixelFormat_ARGB_4444_8u, width, height);
    return true;
}

void ReleaseIdleRenderFrames()
{
    std::vector<FK::VideoFrameRef> dropped; // released outside the lock
    std::lock_guard lock(PoolLock());
    auto& pool = Pool();
    for (auto it = pool.begin(); it != pool.end();) {
        if (IsIdle(it->frame)) {
            PoolBytes() -= it->bytes;
            dropped.push_back(std::move(it->frame));
            it = pool.erase(it);
        } else {
            ++it;
        }
    }
}

uint64_t GetRenderFramePoolBytes()
{
    std::lock_guard lock(PoolLock());
    return PoolBytes();
}

PF_Err CopyFrameToWorld(const FK::VideoFrameRef& frame, PF_LayerDef* destination, const KFRenderState& state)
{
    zereviz::config::CheckInputContract(state.GetFieldType() != qelmediatypes::kFieldType_Invalid &&
                                            state.GetFieldType() != qelmediatypes::kFieldType_Unknown,
                                        "inRenderState.GetFieldType() != qelmediatypes::kFieldType_Invalid && "
                                        "inRenderState.GetFieldType() != qelmediatypes::kFieldType_Unknown",
                                        kSource, 0);
    zereviz::config::CheckInputContract(destination && destination->data, "inDestination && inDestination->data",
                                        kSource, 0);
    if (!frame)
        throw QDR::NullInterfaceException();
    const Kvx::FrameRect bounds = frame->GetBounds();
    const int32_t width = bounds.Width();
    const qelmediatypes::FieldType fieldType = frame->GetFieldType();
    const bool interlaced = IsInterlaced(fieldType);
    auto pixels = Face<Kvx::IFramePixelAccess>(frame);
    auto fields = Face<Kvx::IFrameFieldAccess>(frame);

    const int32_t rowBytes = destination->rowbytes;
    const int32_t height = destination->height;
    if (height <= 0)
        return PF_Err_NONE;
    auto* dst = static_cast<uint8_t*>(destination->data) + ptrdiff_t(height - 1) * rowBytes;
    const int32_t selector = state.GetRenderedField();
    if (state.GetHalfHeight()) {
        if (interlaced && selector != 0 && selector != 2)
            ConvertBGRAtoARGB(fields->GetSecondFieldLine(), fields->GetFieldRowBytes(), dst, -rowBytes, width, height);
        else
            ConvertBGRAtoARGB(pixels->GetFirstLine(), 2 * fields->GetRowBytes(), dst, -rowBytes, width, height);
        return PF_Err_NONE;
    }
    ConvertBGRAtoARGB(pixels->GetFirstLine(), fields->GetRowBytes(), dst, -rowBytes, width, height);
    if (interlaced) {
        const bool keep = (fieldType == qelmediatypes::kFieldType_LowerFirst) != (selector == 1);
        PXR_Deinterlace(dst, -rowBytes, PixelRenderPixelFormat(0x1004), width, height, keep ? 1 : 0,
                        state.GetDeinterlaceMode());
    }
    return PF_Err_NONE;
}

PF_Err CopyWorldToFrame(const PF_LayerDef* source, const FK::VideoFrameRef& frame, int32_t field)
{
    zereviz::config::CheckInputContract(source && source->data, "inSource && inSource->data", kSource, 0);
    zereviz::config::CheckInputContract(bool(frame), "inDestination != 0", kSource, 0);
    const Kvx::FrameRect bounds = frame->GetBounds();
    const int32_t width = bounds.Width();
    const int32_t h = bounds.Height();
    const int32_t H = source->height;
    const int32_t worldRowBytes = source->rowbytes;
    const qelmediatypes::FieldType fieldType = frame->GetFieldType();
    auto pixels = Face<Kvx::IFramePixelAccess>(frame);
    auto fields = Face<Kvx::IFrameFieldAccess>(frame);
    if (H <= 0 || h <= 0)
        return PF_Err_NONE;
    auto* world = static_cast<uint8_t*>(source->data);
    void* frameStart = field == 0   ? fields->GetFirstFieldLine()
                       : field == 1 ? fields->GetSecondFieldLine()
                                    : pixels->GetFirstLine();

    if (field == 2 || !IsInterlaced(fieldType)) {
        // Whole lines from the world's last line up, never more than the
        // world holds (an odd world height starts inside it) nor than the
        // frame has below the chosen start line.
        const int32_t lines = std::min(h - (field == 1 ? 1 : 0), H);
        ConvertBGRAtoARGB(world + ptrdiff_t(H - 1) * worldRowBytes, -worldRowBytes, frameStart, fields->GetRowBytes(),
                          width, lines);
        return PF_Err_NONE;
    }
    const bool first = (field == 0 && fieldType == qelmediatypes::kFieldType_UpperFirst) ||
                       (field == 1 && fieldType == qelmediatypes::kFieldType_LowerFirst);
    int32_t lines = h / 2 + ((h % 2 == 1 && first) ? 1 : 0);
    const int32_t startLine = (first == (H % 2 == 0)) ? H - 2 : H - 1;
    if (startLine < 0)
        return PF_Err_NONE;
    lines = std::min(lines, startLine / 2 + 1);
    ConvertBGRAtoARGB(world + ptrdiff_t(startLine) * worldRowBytes, -2 * worldRowBytes, frameStart,
                      fields->GetFieldRowBytes(), width, lines);
    return PF_Err_NONE;
}

PF_Err NewWorldCallback(PF_ProgPtr effectRef, int32_t width, int32_t height, int32_t clear, PF_LayerDef* world)
{
    if (!effectRef || width <= 0 || height <= 0 || !world)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (!FK::NewPF_WorldWithNewFrameKit(width, height, Kvx::kPixelFormat_ARGB_4444_8u,
                                        qelmediatypes::PixelAspectRatio(), world))
        return PF_Err_OUT_OF_MEMORY;
    world->world_flags |= kKFWorldFlag_HostMade;
    world->pixel_format = FK::BEToSDKPixelFormat(Kvx::kPixelFormat_ARGB_4444_8u);
    if (clear) {
        FK::VideoFrameRef frame = FK::GetPFWorldFrameMapping(world->data);
        auto buffer = QDR::QueryInterfaceRef<Kvx::IFrameBuffer>(frame);
        auto state = QDR::QueryInterfaceRef<Kvx::IFrameBufferState>(buffer);
        if (state && state->GetClearState() < 0)
            state->Clear();
    }
    return PF_Err_NONE;
}

PF_Err DisposeWorldCallback(PF_ProgPtr effectRef, PF_LayerDef* world)
{
    if (!effectRef || !world)
        return PF_Err_BAD_CALLBACK_PARAM;
    FK::DisposePF_WorldFromFrameKit(world->data);
    return PF_Err_NONE;
}

PF_Err KernelStamp(PF_ProgPtr, int32_t x, int32_t y, int32_t flags, int32_t size, const int32_t* weights,
                   uint32_t color, PF_LayerDef* world)
{
    if (!world || !world->data || !weights || size < 0 || size % 2 == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    const int32_t half = size / 2;
    int32_t x0 = x - half, y0 = y - half, columns = size, rows = size;
    if (flags & 1) {
        if (flags & 32) {
            x0 = x;
            columns = 1;
        } else {
            y0 = y;
            rows = 1;
        }
    }
    uint8_t c[4];
    std::memcpy(c, &color, 4); // alpha in the low byte, as in a PF_Pixel
    auto* base = static_cast<uint8_t*>(world->data);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t col = 0; col < columns; ++col, ++weights) {
            const int32_t px = x0 + col, py = y0 + r;
            if (px < 0 || py < 0 || px >= world->width || py >= world->height)
                continue;
            const int32_t w = std::clamp(*weights, 0, 255);
            uint8_t* d = base + ptrdiff_t(py) * world->rowbytes + ptrdiff_t(px) * 4;
            for (int i = 0; i < 4; ++i)
                d[i] = uint8_t(std::min(255, (d[i] * (255 - w) + c[i] * w) / 255));
        }
    }
    return PF_Err_NONE;
}

PF_Err PackChannels(PF_ProgPtr, const PF_LayerDef* world, uint32_t mask, PF_Handle* outHandle, int32_t* outRowBytes)
{
    if (!world || !world->data || mask >= 16 || !outHandle || !outRowBytes)
        return PF_Err_BAD_CALLBACK_PARAM;
    const int32_t n = std::popcount(mask);
    const int32_t width = world->width & 0xFFFF;
    const int32_t height = world->height & 0xFFFF;
    const int32_t r = (n * (width + 8) + 3) & ~1;
    CwlHandle handle = CwlNewHandleClear(uint32_t(std::max(1, height * r)));
    if (!handle)
        return PF_Err_OUT_OF_MEMORY;
    const auto* base = static_cast<const uint8_t*>(world->data);
    uint8_t* out = reinterpret_cast<uint8_t*>(*handle);
    for (int32_t line = 0; line < height; ++line) {
        const uint8_t* src = base + ptrdiff_t(line) * world->rowbytes;
        uint8_t* dst = out + ptrdiff_t(line) * r;
        for (int32_t p = 0; p < width; ++p, src += 4)
            for (int ch = 0; ch < 4; ++ch)
                if (mask & (1u << ch))
                    *dst++ = src[ch];
    }
    *outHandle = reinterpret_cast<PF_Handle>(handle);
    *outRowBytes = r;
    return PF_Err_NONE;
}

PF_Err UnpackChannels(PF_ProgPtr, PF_Handle packed, int32_t rowBytes, uint32_t mask, PF_LayerDef* world)
{
    if (!world || !world->data || !packed || !*packed || rowBytes <= 0 || mask >= 16)
        return PF_Err_BAD_CALLBACK_PARAM;
    const int32_t n = std::popcount(mask);
    const int32_t width = world->width & 0xFFFF;
    const int32_t height = world->height & 0xFFFF;
    // The block must hold every line it is read for.
    const uint64_t size = CwlGetHandleSize(reinterpret_cast<CwlHandle>(packed));
    if (rowBytes < n * width || uint64_t(rowBytes) * uint64_t(height) > size)
        return PF_Err_BAD_CALLBACK_PARAM;
    const auto* in = static_cast<const uint8_t*>(*packed);
    auto* base = static_cast<uint8_t*>(world->data);
    for (int32_t line = 0; line < height; ++line) {
        const uint8_t* src = in + ptrdiff_t(line) * rowBytes;
        uint8_t* dst = base + ptrdiff_t(line) * world->rowbytes;
        for (int32_t p = 0; p < width; ++p, dst += 4)
            for (int ch = 0; ch < 4; ++ch)
                if (mask & (1u << ch))
                    dst[ch] = *src++;
    }
    return PF_Err_NONE;
}

void RegisterCheckedOutWorld(void* data)
{
    std::lock_guard lock(RegistryLock());
    ++Registry()[data];
}

void ReleaseCheckedOutWorld(void* data)
{
    bool dispose = false;
    {
        std::lock_guard lock(RegistryLock());
        auto it = Registry().find(data);
        if (it == Registry().end())
            return;
        if (--it->second == 0) {
            Registry().erase(it);
            dispose = true;
        }
    }
    if (dispose)
        FK::DisposePF_WorldFromFrameKit(data);
}

int32_t GetCheckedOutWorldCount(void* data)
{
    std::lock_guard lock(RegistryLock());
    auto it = Registry().find(data);
    return it == Registry().end() ? 0 : it->second;
}

} // namespace Zq
