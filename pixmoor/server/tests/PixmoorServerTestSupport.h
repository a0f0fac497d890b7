// A server's state on the channel of a client in this same process, with
// the library started, and PSD files made by ImageMagick and the fixture
// tool.
#pragma once

#include <string>
#include <vector>

#include "GXLTestSupport.h"
#include "Win32/SharedObjects.h"
#include "pixmoor/PixmoorChannel.h"
#include "pixmoor/server/PixmoorServer.h"
#include "qelcore/String.h"

namespace pixmoortest {

using namespace pixmoor;

struct Solid {
    int w, h, x, y;
    const char* colour;
    const char* label;
};

// A w x h RGB file of solid layers (bottom first), the merged image their
// flatten; depth 8 or 16.
std::string MakeSolids(const std::string& path, const std::vector<Solid>& layers, int w = 40, int h = 30,
                       int depth = 8);
// A flat RGB file without layers: red, one alpha channel per entry of
// `kinds` (0 selected, 1 masked, 2 spot; -1 no display information) with
// the sample `alpha` (8 bits) or `alpha` / 255 as a float (depth 32).
std::string FlatPsd(const std::string& path, const std::vector<int>& kinds, int alpha, int depth = 8);
// Adds a pixel-aspect resource to a PSD file.
void AddPixelAspect(const std::string& path, double ratio);
// ImageMagick's RGBA decode (8-bit) of an image of the file ("[0]" the merged
// image), placed on a transparent canvas of the file's size.
std::string MagickRgba(const std::string& path, int index, bool onCanvas);

class ServerFixture : public gxltest::GXLTest {
protected:
    static constexpr int32_t kType = 79;
    void SetUp() override;
    void TearDown() override;

    bool Path(const std::string& utf8) { return client.WriteRequestPath(zereviz::utility::UTF8to16(utf8)); }
    bool Run(uint64_t command)
    {
        WriteField<uint64_t>(client.RequestBlock(), kRequestCommand, command);
        return DispatchPixmoorServerCommand(state, client.RequestBlock());
    }
    template <class T>
    void Put(uint32_t offset, T v)
    {
        WriteField<T>(client.RequestBlock(), offset, v);
    }
    void PutIds(uint32_t countOffset, uint32_t idsOffset, const std::vector<uint32_t>& ids);
    const unsigned char* Reply() { return state.channel.ReplyView(); }
    int64_t Status() { return ReadField<int64_t>(Reply(), 0); }
    uint32_t U32(uint32_t offset) { return ReadField<uint32_t>(Reply(), offset); }
    int32_t I32(uint32_t offset) { return ReadField<int32_t>(Reply(), offset); }
    std::u16string Text(uint32_t offset, uint32_t units);
    // OpenFile's ID, 0 on failure.
    uint32_t Open(const std::string& path);
    // The frame of RenderFrame read from its last memory row up, as RGBA
    // 8-bit (or the 16-bit samples when depth is 16).
    std::string FrameRgba8(int64_t width, int64_t height, uint32_t rowBytes);
    std::vector<uint16_t> FrameRgba16(int64_t width, int64_t height, uint32_t rowBytes);
    // Renders a frame: the chosen layers (IDs), flags and format.
    int64_t Render(const std::string& path, const std::vector<uint32_t>& ids, uint32_t layerSize, uint32_t merged,
                   uint32_t separate, uint32_t rowBytes, uint32_t format, uint32_t maskFlags = 3);
    // Names a layer of the cached document (names longer than a file holds).
    void SetLayerName(const std::string& path, int64_t index, const std::u16string& name);
    // The layer IDs bottom first, from GetLayerList.
    std::vector<uint32_t> LayerIds(const std::string& path);

    bool ok = false;
    PixmoorClientChannel client;
    PixmoorServerState state;
};

} // namespace pixmoortest
