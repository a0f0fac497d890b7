// Vp6Decode of an arbitrary frame after a valid key frame, then the frame
// through every stage of Vp6GetFrame. Byte 0 picks the post-processing level.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "Vp6Writer.h"
#include "vp6/Vp6.h"
#include "vp6/Vp6Testing.h"

namespace {

const std::vector<uint8_t>& KeyFrame()
{
    static const std::vector<uint8_t> frame = [] {
        vp6writer::Frame f;
        f.key = true;
        f.q = 20;
        f.version = 8;
        f.profile = 3;
        f.filterMode = 1;
        f.mbCols = 3;
        f.mbRows = 2;
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> dc(-40, 40);
        for (int i = 0; i < 6; ++i) {
            vp6writer::Macroblock mb;
            for (auto& b : mb.coefficients)
                b.push_back({0, dc(rng)});
            f.macroblocks.push_back(mb);
        }
        vp6writer::StreamWriter w;
        return w.Write(f);
    }();
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Vp6Decoder* d = Vp6Create();
    if (!d)
        return 0;
    vp6::SetTimeBudget(d, 0);
    const std::vector<uint8_t>& key = KeyFrame();
    Vp6Decode(d, key.data(), static_cast<int32_t>(key.size()));
    vp6::SetPostProcessingLevel(d, data[0] % 5);
    // The frame in a buffer of its own size, so any read past it shows.
    std::vector<uint8_t> frame(data + 1, data + size);
    // Huge key frames only make the run slow.
    int32_t pw = 0, ph = 0;
    if (Vp6PeekSize(d, frame.data(), static_cast<int32_t>(frame.size()), &pw, &ph) == 0 && (pw > 512 || ph > 512)) {
        Vp6Destroy(d);
        return 0;
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (Vp6Decode(d, frame.empty() ? nullptr : frame.data(), static_cast<int32_t>(frame.size())) != 0)
            continue;
        int32_t w = 0, h = 0;
        if (Vp6PeekSize(d, frame.data(), static_cast<int32_t>(frame.size()), &w, &h) != 0 || w <= 0 || h <= 0 ||
            w > 512 || h > 512)
            break;
        std::vector<uint8_t> bgra(static_cast<size_t>(4 * w * h));
        Vp6OutputTarget t{3, w, h, 0, -4 * w, bgra.data() + static_cast<size_t>(4 * w * (h - 1))};
        Vp6GetFrame(d, &t, w, h, nullptr, nullptr);
    }
    Vp6Destroy(d);
    return 0;
}
