// Fuzz target of the layered-file reader: PSD bytes in, every layer's
// composite and the image composite decoded.
#include "TollanGXL/TollanGXL.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A budget of about 256 MiB keeps hostile sizes below the fuzzer's limit.
    static bool started = [] {
        GXLConfigRecord rec{};
        rec.version = 1;
        rec.configure = [](GXLDict dict) -> int32_t {
            GXLDict prefs = nullptr;
            if (GXLGetDictDict(dict, "preferences", &prefs) != GXL_OK)
                return -1;
            double phys = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
            GXLPutDictReal(prefs, "memoryUsagePercent", 256.0 * 1048576.0 / phys * 100.0);
            GXLRelease(prefs);
            return 0;
        };
        return GXLInit(GXL_INIT_CONFIG_RECORD, &rec) == GXL_OK;
    }();
    if (!started)
        return 0;
    static std::string path = [] {
        const char* t = std::getenv("TMPDIR");
        return std::string(t && *t ? t : "/tmp") + "/gxl_fuzz_" + std::to_string(getpid()) + ".psd";
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::u16string u(path.begin(), path.end());
    GXLString s = nullptr;
    GXLCreateStringUTF16(&s, u.data(), int64_t(u.size()));
    GXLImage image = nullptr;
    if (GXLCreateImageFromFile(&image, s) == GXL_OK) {
        int64_t n = 0;
        GXLGetImageLayerCount(image, &n);
        for (int64_t i = 0; i < n; ++i) {
            GXLLayer layer = nullptr;
            if (GXLGetImageLayer(image, i, &layer) != GXL_OK)
                continue;
            GXLPixels px = nullptr;
            if (GXLGetLayerComposite(layer, 0, &px) == GXL_OK)
                GXLRelease(px);
            GXLSetLayerVisibility(layer, 1);
            GXLRelease(layer);
        }
        GXLPixels comp = nullptr;
        if (GXLGetImageComposite(image, &comp) == GXL_OK)
            GXLRelease(comp);
        GXLRelease(image);
    }
    GXLRelease(s);
    std::remove(path.c_str());
    return 0;
}
