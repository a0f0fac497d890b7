// The image model: a layered file read into layer records, with channel
// data decoded on first use and composites made from the layers.
#pragma once

#include "GXLObjects.h"

#include <array>

namespace gxl {

struct PathPoint {
    double ax = 0, ay = 0; // anchor (x, y) in pixels
    double bx = 0, by = 0; // backward handle
    double fx = 0, fy = 0; // forward handle
};

struct Subpath {
    std::vector<PathPoint> points;
    bool closed = false;
    int op = -1; // combine operation of its component (-1 none, 0 xor, 1 or, 2 and, 3 subtract)
};

struct PathObj : GXLObject {
    PathObj() : GXLObject(GXL_KIND_PATH) {}
    std::vector<std::vector<Subpath>> components;
};

struct ChannelRef {
    int16_t id = 0;
    uint64_t offset = 0; // of the compression word in the file
    uint64_t length = 0;
};

struct LayerData {
    GXLRect rect{0, 0, 0, 0};
    std::vector<ChannelRef> channels;
    std::string blendKey = "norm";
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    uint8_t flags = 0;
    uint8_t fillOpacity = 255;
    bool hasMask = false;
    GXLRect maskRect{0, 0, 0, 0};
    uint8_t maskDefault = 0;
    uint8_t maskFlags = 0;
    std::u16string name;
    int section = 0; // 1 open group, 2 closed group, 3 closing record
    int64_t id = 0;
    bool hasVectorMask = false;
    uint32_t vectorMaskFlags = 0;
    std::vector<std::vector<Subpath>> vectorMask;
    bool hasType = false;
    double transform[6] = {1, 0, 0, 1, 0, 0};
    int64_t textIndex = -1;
    bool hasSolidFill = false;
    float solidFill[4] = {0, 0, 0, 0}; // in the image's channels
    Ref<DictObj> attributes;
    Ref<DictObj> typeAttributes;
    // Per layer comp: the comp IDs an entry names and the visibility it records.
    std::vector<std::pair<std::vector<int64_t>, bool>> compVisibility;
    bool visible = true;
    int64_t dx = 0, dy = 0;
    LayerData* parent = nullptr;
    std::vector<LayerData*> children;
    bool removed = false;
    // Blend-if ranges as the record stores them: [0] the composite grey,
    // then one per channel in the file's order, each the layer's (black low,
    // black high, white low, white high) and then the underlying one's.
    std::vector<std::array<uint8_t, 8>> blendRanges;
    uint64_t restrictedChannels = 0; // bit c: colour channel c is left alone ("brst")
    Ref<PixelsObj> decoded;          // colour channels and transparency, as stored
    Ref<PixelsObj> userMask;         // one channel over maskRect
    bool IsGroup() const { return section == 1 || section == 2; }
};

struct AlphaInfo {
    std::u16string name;
    int kind = 0; // 0 selected areas, 1 masked areas, 2 spot
    int plane = 0;
};

struct CompInfo {
    std::u16string name;
    int64_t id = 0;
    uint32_t captured = 0; // 1 visibility, 2 position, 4 appearance
};

struct ImageObj;

struct LayerObj : GXLObject {
    LayerObj() : GXLObject(GXL_KIND_LAYER) {}
    Ref<ImageObj> image;
    LayerData* data = nullptr;
};

struct CompObj : GXLObject {
    CompObj() : GXLObject(GXL_KIND_LAYER_COMP) {}
    Ref<ImageObj> image;
    int64_t index = 0;
};

struct AlphaObj : GXLObject {
    AlphaObj() : GXLObject(GXL_KIND_ALPHA_CHANNEL) {}
    Ref<ImageObj> image;
    int64_t index = 0;
};

struct LayerSnapshot {
    LayerData* layer;
    bool visible;
    Ref<DictObj> attributes;
    int64_t dx, dy;
};

struct StateObj : GXLObject {
    StateObj() : GXLObject(GXL_KIND_IMAGE_STATE) {}
    std::vector<LayerSnapshot> layers;
    bool changed = false;
    int64_t appliedComp = -1;
};

struct ImageObj : GXLObject {
    ImageObj() : GXLObject(GXL_KIND_IMAGE) {}
    std::vector<uint8_t> file;
    int channels = 0;
    int64_t width = 0, height = 0;
    int depth = 8;
    int mode = GXL_MODE_RGB;
    Ref<ColorSpaceObj> space;
    double pixelAspect = 1.0;
    bool hasPixelAspect = false;
    std::vector<std::unique_ptr<LayerData>> records; // file order, closing records included
    std::vector<LayerData*> layers;                  // bottom first, without closing records
    std::vector<LayerData*> top;                     // bottom first
    bool mergedAlpha = false;                        // the merged image's first extra channel is its transparency
    uint64_t mergedOffset = 0;                       // of the compression word of the merged image
    uint64_t mergedLength = 0;
    Ref<PixelsObj> merged; // all file channels
    Ref<PixelsObj> recomposed;
    std::vector<AlphaInfo> alphas;
    std::vector<CompInfo> comps;
    int64_t appliedComp = -1;
    uint64_t textOffset = 0, textLength = 0;
    bool hasText = false;
    bool changed = false;
    bool forceRecomposite = false;
    int ColorChannels() const;
};

// Reading (GXLPsdReader.cpp).
Ref<ImageObj> ReadPsd(std::vector<uint8_t> bytes);
void DecodeLayer(ImageObj& image, LayerData& layer);
void DecodeMerged(ImageObj& image);
int ModeColorChannels(int mode);

// Compositing (GXLComposite.cpp).
Ref<PixelsObj> LayerComposite(ImageObj& image, LayerData& layer);
Ref<PixelsObj> ImageComposite(ImageObj& image);
Ref<PixelsObj> NewPixels(ImageObj& image, GXLRect rect, int depth, bool transparency);
void RasterizePath(const std::vector<std::vector<Subpath>>& path, GXLRect rect, std::vector<float>& coverage);
Ref<PixelsObj> ConvertToRgb(const PixelsObj& src, int depth);
Ref<PathObj> MakePath(const LayerData& layer);
Ref<DictObj> PathAttributes(const PathObj& path);

// Effects (GXLEffects.cpp).
bool MakeFXImage(ImageObj& image, LayerData& layer, Ref<ImageObj>& out);

} // namespace gxl
