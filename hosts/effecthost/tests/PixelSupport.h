// Worlds for the pixel-service tests: plain memory of exactly the world's
// size (so a stray access is seen by the address sanitizer), or a FrameKit
// world whose format the services look up.
#pragma once

#include <cstring>
#include <vector>

#include "FrameKit/FrameKit.h"
#include "Kvx/MediaTypes.h"
#include "effecthost/KFPixelServices.h"

namespace pxtest {

struct MemWorld {
    MemWorld(int32_t w, int32_t h, PF_Pixel fill = {0, 0, 0, 0}) : pixels(size_t(w) * size_t(h), fill)
    {
        std::memset(&world, 0, sizeof(world));
        world.data = pixels.data();
        world.width = w;
        world.height = h;
        world.rowbytes = w * 4;
    }
    PF_Pixel& At(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(world.width) + size_t(x)]; }
    std::vector<PF_Pixel> pixels;
    PF_LayerDef world;
};

struct FkWorld {
    FkWorld(int32_t w, int32_t h)
    {
        std::memset(&world, 0, sizeof(world));
        ok = FK::NewPF_WorldWithNewFrameKit(w, h, Kvx::kPixelFormat_ARGB_4444_8u, qelmediatypes::PixelAspectRatio(1, 1),
                                            &world);
        for (int32_t y = 0; ok && y < h; ++y)
            std::memset(Zq::WorldRow(&world, y), 0, size_t(w) * 4);
    }
    ~FkWorld()
    {
        if (ok)
            FK::DisposePF_WorldFromFrameKit(world.data);
    }
    PF_Pixel& At(int32_t x, int32_t y) { return Zq::WorldRow(&world, y)[x]; }
    bool ok = false;
    PF_LayerDef world;
};

inline bool Same(const PF_Pixel& a, const PF_Pixel& b) { return std::memcmp(&a, &b, 4) == 0; }

class Tables {
public:
    Tables() { Zq::BuildPixelTables(); }
};

} // namespace pxtest
