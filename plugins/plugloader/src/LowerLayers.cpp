#include "src/LowerLayers.h"

#include <atomic>

#if PLUGLOADER_HAVE_ZQFOUNDATION
#include "zq/ZqFoundation.h"
#endif
#if PLUGLOADER_HAVE_FRAMEKIT
#include "FrameKit/FrameKit.h"
#include "FrameKit/Vovi.h"
#endif

namespace Zq::lower {

#if !PLUGLOADER_HAVE_ZQFOUNDATION
namespace {
// The window given when the media layer is not part of the build.
std::atomic<void*> sWindow{nullptr};
} // namespace
#endif

void Initialize()
{
#if PLUGLOADER_HAVE_FRAMEKIT
    Frk::Initialize();
#endif
#if PLUGLOADER_HAVE_ZQFOUNDATION
    Zq::ZqFoundation::Initialize();
#endif
}

void Shutdown()
{
#if PLUGLOADER_HAVE_ZQFOUNDATION
    Zq::ZqFoundation::Shutdown();
#endif
#if PLUGLOADER_HAVE_FRAMEKIT
    Frk::Shutdown();
#endif
}

void SetMainWindow(void* window)
{
#if PLUGLOADER_HAVE_ZQFOUNDATION
    Zq::SetMainWindow(static_cast<HWND>(window));
#else
    sWindow = window;
#endif
}

void* GetMainWindow()
{
#if PLUGLOADER_HAVE_ZQFOUNDATION
    return reinterpret_cast<void*>(Zq::GetMainWindow());
#else
    return sWindow.load();
#endif
}

void RedrawMainWindow()
{
    // No window system of this platform draws the legacy main window; the
    // window is asked for so that a missing one behaves as on the host.
    (void)GetMainWindow();
}

void FillVoviTable(PlugVoviFuncs& table)
{
#if PLUGLOADER_HAVE_FRAMEKIT
    table.slot[0] = reinterpret_cast<piProc>(&voviGetPixels);
    table.slot[1] = reinterpret_cast<piProc>(&voviGetBounds);
    table.slot[2] = reinterpret_cast<piProc>(&voviGetRowbytes);
    table.slot[3] = reinterpret_cast<piProc>(&voviNew);
    table.slot[4] = reinterpret_cast<piProc>(&voviDispose);
    table.slot[5] = reinterpret_cast<piProc>(&voviLockPixels);
    table.slot[6] = reinterpret_cast<piProc>(&voviUnlockPixels);
    table.slot[8] = reinterpret_cast<piProc>(&voviGetAlphaBounds);
#else
    (void)table;
#endif
}

void FillBottleRec(BottleRec& bottle)
{
#if PLUGLOADER_HAVE_FRAMEKIT
    bottle.bn_StretchBits = reinterpret_cast<piProc>(&bn_StretchBits);
    bottle.bn_DistortPolygon = reinterpret_cast<piProc>(&bn_DistortPolygon);
    bottle.bn_MapPolygon = reinterpret_cast<piProc>(&bn_MapPolygon);
    bottle.bn_DistortFixed = reinterpret_cast<piProc>(&bn_DistortFixed);
    bottle.bn_FixedToFixed = reinterpret_cast<piProc>(&bn_FixedToFixed);
    bottle.bn_DoIndexMap = reinterpret_cast<piProc>(&bn_DoIndexMap);
    bottle.DoConvolve = reinterpret_cast<piProc>(&DoConvolve);
#else
    (void)bottle;
#endif
}

uint32_t GetPackedPixelAspectRatio(void* frame)
{
#if PLUGLOADER_HAVE_FRAMEKIT
    return voviGetPixelAspectRatio(static_cast<VOviHandle>(frame));
#else
    (void)frame;
    return 0x10001u;
#endif
}

} // namespace Zq::lower
