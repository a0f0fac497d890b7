/*
 * Turns library pixel objects into rows of interleaved BGRA samples, and neutralises a layer's own
 * settings while that layer is composited alone. CopyLayerPixels8 and CopyLayerPixels16 share one
 * template that converts to RGB, reads separate channel planes, interleaves them from the last
 * destination row upward and multiplies alpha masks into the alpha sample. The copy uses masks
 * only for an image without layers whose pixels have no transparency, and the mask descriptors
 * point into one block that must outlive them. PixmoorLayerAttributeOverride works apart from the
 * copy: Start comes before the layer's composite is taken, Restore after it.
 */
#include <algorithm>
#include <cstring>

#include "GxlHelpers.h"
#include "pixmoor/server/PixmoorServer.h"

namespace pixmoor {

using namespace gxl;

namespace {

// Blocks from the library's allocator, released on every path.
struct GxlBlock {
    // Planes and copyLayerPixels assign this directly, and only while it is null, because
    // overwriting a held block would lose it.
    void* block = nullptr;
    GxlBlock() = default;
    explicit GxlBlock(uint64_t size) : block(GXLMalloc(size))
    {
        if (!block)
            throw TollanGXL::Exception(-1);
    }
    // A copy would free the same block twice. A vector of these must therefore get its size at
    // construction, as in Planes.
    GxlBlock(const GxlBlock&) = delete;
    GxlBlock& operator=(const GxlBlock&) = delete;
    ~GxlBlock()
    {
        if (block)
            GXLFree(block);
    }
};

// One plane per channel for a rectangle at a depth.
struct Planes {
    GxlBlock table;
    std::vector<GxlBlock> buffers;
    int64_t rowBytes = 0;
    // If an allocation fails midway, the throw destroys the finished members table and buffers,
    // which frees the planes obtained so far.
    Planes(int32_t channels, int64_t width, int64_t height, int32_t depth)
        : table(uint64_t(std::max(channels, 1)) * sizeof(void*)), buffers(size_t(channels))
    {
        // Rounds up to whole bytes: 5 pixels take 5 bytes at depth 8 and 10 at depth 16, with no
        // padding after them.
        rowBytes = (int64_t(depth) * width + 7) / 8;
        auto** pointers = static_cast<void**>(table.block);
        for (int32_t c = 0; c < channels; ++c) {
            buffers[size_t(c)].block = GXLMalloc(uint64_t(std::max<int64_t>(rowBytes * height, 1)));
            if (!buffers[size_t(c)].block)
                throw TollanGXL::Exception(-1);
            pointers[c] = buffers[size_t(c)].block;
        }
    }
    void* const* pointers() const { return static_cast<void* const*>(table.block); }
};

// Fills masks with one descriptor per alpha channel that is not a spot channel and reads their
// samples over rect into one block, mask after mask. The caller owns the returned block and frees
// it with GXLFree, after which the descriptors' pixels pointers are dead. Without masks, or with
// an empty rect, the result is null and masks is empty.
template <class Sample, int Depth>
void* collectMasks(GXLImage image, std::vector<PixmoorAlphaMask>& masks, const GXLRect& rect, int32_t sourceDepth)
{
    masks.clear();
    int64_t count = 0;
    Check(GXLGetImageAlphaChannelCount(image, &count));
    for (int64_t i = 0; i < count; ++i) {
        Ref channel;
        Check(GXLGetImageAlphaChannel(image, i, channel.out()));
        // A channel without a colorIndicates attribute passes as a mask that is not inverted. The
        // index i is kept because skipped spot channels make a mask's position differ from its
        // channel's.
        if (!AlphaChannelIndicates(channel.get(), "spot"))
            masks.push_back({nullptr, 0, i, AlphaChannelIndicates(channel.get(), "maskedAreas")});
    }
    // Negative sizes count as 0, so a reversed rectangle ends in the empty case below.
    const int64_t w = std::max<int64_t>(Width(rect), 0), h = std::max<int64_t>(Height(rect), 0);
    const int64_t area = w * h;
    if (area * int64_t(masks.size()) == 0) {
        masks.clear();
        return nullptr;
    }
    void* buffer = GXLMalloc(uint64_t(area) * masks.size() * sizeof(Sample));
    if (!buffer)
        throw TollanGXL::Exception(-1);
    try {
        std::memset(buffer, 0, size_t(area) * masks.size() * sizeof(Sample));
        for (size_t k = 0; k < masks.size(); ++k) {
            PixmoorAlphaMask& m = masks[k];
            // For a 4 by 2 rectangle of 16-bit samples the area is 8, so mask 1 starts at byte 16
            // and its rows are 8 bytes apart.
            m.pixels = static_cast<unsigned char*>(buffer) + k * size_t(area) * sizeof(Sample);
            m.rowBytes = uint32_t(w * int64_t(sizeof(Sample)));
            Ref channel, pixels;
            Check(GXLGetImageAlphaChannel(image, m.index, channel.out()));
            Check(GXLGetAlphaChannelPixels(channel.get(), pixels.out()));
            void* plane = m.pixels;
            if (sourceDepth == Depth) {
                Check(GXLGetPixels(pixels.get(), &rect, m.rowBytes, &plane));
            } else if (Depth == 16 && sourceDepth == 32) {
                // Float masks at this path's full scale, 32,768.
                std::vector<float> floats(static_cast<size_t>(area));
                void* fp = floats.data();
                Check(GXLGetPixels(pixels.get(), &rect, w * 4, &fp));
                auto* out = reinterpret_cast<uint16_t*>(m.pixels);
                for (int64_t j = 0; j < area; ++j) {
                    // The clamp keeps the product within uint16_t: 0.5 becomes 16384, and 1.7
                    // becomes 32768 just as 1.0 does.
                    const float v = std::clamp(floats[size_t(j)], 0.0f, 1.0f);
                    out[j] = uint16_t(v * 32768.0f);
                }
            }
        }
    } catch (...) {
        // The caller has not received the block yet, so it is freed here, and the descriptors go
        // with it because they point into it.
        GXLFree(buffer);
        masks.clear();
        throw;
    }
    return buffer;
}

// Flag 1 governs inverted masks and flag 2 the others. With 0, plain masks are used as stored and
// inverted ones complemented; 3 swaps the two; 1 alone uses both kinds as stored, and 2 alone
// complements both.
bool useMaskAsIs(const PixmoorAlphaMask& m, uint32_t flags)
{
    return (!m.inverted && (flags & 2) == 0) || (m.inverted && (flags & 1) != 0);
}

// Converts pixels itself to RGB at Depth, so the caller's object does not keep its earlier form.
// With offset, the rectangle lands at its own position in an image-sized destination; without it,
// the rectangle starts at the left edge and its top row is the last of the height rows. Nothing
// here clips, so the destination must have room at that place. An empty rectangle or fewer than
// three channels writes nothing.
template <class Sample, int Depth>
void copyLayerPixels(GXLPixels pixels, GXLImage image, const GXLRect& source, unsigned char* destination,
                     int64_t rowBytes, int64_t height, bool offset, bool singleLayer, uint32_t maskFlags)
{
    constexpr Sample kOpaque = Depth == 8 ? 255 : 32768;
    // Read before the conversion below, because collecting masks needs the depth the pixels came
    // with.
    int32_t d0 = 0;
    Check(GXLGetPixelsDepth(pixels, &d0));
    Ref rgb;
    Check(GXLCreateColorSpace(rgb.out(), 3, 0, 0, 0));
    Check(GXLConvertPixels(pixels, rgb.get(), Depth));
    int32_t n = 0;
    Check(GXLGetPixelsChannelCount(pixels, &n));
    const int64_t w = Width(source), h = Height(source);
    if (w <= 0 || h <= 0 || n < 3)
        return;
    Planes planes(n, w, h, Depth);
    Check(GXLGetPixels(pixels, &source, planes.rowBytes, planes.pointers()));
    int32_t transparencyIndex = 0;
    Check(GXLGetPixelsTransparencyIndex(pixels, &transparencyIndex));
    // The library answers the channel that holds transparency, -1 for none.
    const bool transparent = transparencyIndex > 0;
    int64_t layers = 0;
    Check(GXLGetImageLayerCount(image, &layers));
    const bool useMasks = layers == 0 && !transparent;
    std::vector<PixmoorAlphaMask> masks;
    // Owns the memory that the entries of masks point into, so it has to live until the row loop
    // ends.
    GxlBlock maskBuffer;
    if (useMasks && !singleLayer) {
        if constexpr (Depth == 8)
            maskBuffer.block = CollectAlphaMasks8(image, masks, source, d0);
        else
            maskBuffer.block = CollectAlphaMasks16(image, masks, source, d0);
    }
    constexpr int64_t kPixel = 4 * int64_t(sizeof(Sample));
    // Rows run bottom-up. In a 100 by 80 BGRA8 destination with 400-byte rows, a source at left
    // 10, top 20 starts at 31600 + 40 - 8000 = 23640, which is row 59, pixel 10; image row y thus
    // lands in row 79 - y.
    unsigned char* p = destination + rowBytes * (height - 1);
    if (offset)
        p += source.left * kPixel - source.top * rowBytes;
    const bool withAlpha = n >= 4 && transparent;
    const Sample* r = static_cast<const Sample*>(planes.pointers()[0]);
    const Sample* g = static_cast<const Sample*>(planes.pointers()[1]);
    const Sample* b = static_cast<const Sample*>(planes.pointers()[2]);
    const Sample* a = withAlpha ? static_cast<const Sample*>(planes.pointers()[3]) : nullptr;
    // Converts bytes to samples for the typed pointers: a 10-byte row of 16-bit samples steps by
    // 5.
    const int64_t planeStep = planes.rowBytes / int64_t(sizeof(Sample));
    for (int64_t y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<Sample*>(p);
        for (int64_t x = 0; x < w; ++x) {
            Sample* px = out + x * 4;
            px[0] = b[x];
            px[1] = g[x];
            px[2] = r[x];
            if (a)
                px[3] = a[x];
        }
        if (transparent) {
            for (int64_t x = 0; x < w; ++x) {
                Sample* px = out + x * 4;
                // Fully transparent pixels get zero colour, so the colour stored beneath them does
                // not reach the destination.
                if (px[3] == 0)
                    px[0] = px[1] = px[2] = 0;
            }
        } else if (!useMasks || !masks.empty()) {
            // Full alpha is the value that masks then multiply down. When masks apply but none
            // were collected, this step is skipped and alpha stays as the destination had it.
            for (int64_t x = 0; x < w; ++x)
                out[x * 4 + 3] = kOpaque;
        }
        // y counts from the top of source, the same way the mask rows are stored, although p moves
        // up through memory.
        if (useMasks) {
            if constexpr (Depth == 8)
                ApplyAlphaMasks8(out, y, w, masks, maskFlags);
            else
                ApplyAlphaMasks16(out, y, w, masks, maskFlags);
        }
        r += planeStep;
        g += planeStep;
        b += planeStep;
        if (a)
            a += planeStep;
        p -= rowBytes;
    }
}

} // namespace

// The enumeration's type must be maskIndicator as well as its text matching. A channel without the
// key answers false for any value asked about.
bool AlphaChannelIndicates(GXLAlphaChannel channel, const char* value)
{
    Ref attributes;
    Check(GXLGetAlphaChannelAttributes(channel, attributes.out()));
    if (!HasKey(attributes.get(), "colorIndicates"))
        return false;
    Ref type, text;
    Check(GXLGetDictEnum(attributes.get(), "colorIndicates", type.out(), text.out()));
    return Utf8(type.get()) == "maskIndicator" && Utf8(text.get()) == value;
}

void* CollectAlphaMasks8(GXLImage image, std::vector<PixmoorAlphaMask>& masks, const GXLRect& rect, int32_t sourceDepth)
{
    return collectMasks<uint8_t, 8>(image, masks, rect, sourceDepth);
}

void* CollectAlphaMasks16(GXLImage image, std::vector<PixmoorAlphaMask>& masks, const GXLRect& rect,
                          int32_t sourceDepth)
{
    return collectMasks<uint16_t, 16>(image, masks, rect, sourceDepth);
}

// Each mask multiplies the alpha left by the one before, so two half-strength masks leave about a
// quarter. y is the row within the collected rectangle, not within the image.
void ApplyAlphaMasks8(uint8_t* row, int64_t y, int64_t count, const std::vector<PixmoorAlphaMask>& masks,
                      uint32_t flags)
{
    for (const PixmoorAlphaMask& m : masks) {
        const uint8_t* s = m.pixels + y * int64_t(m.rowBytes);
        const bool asIs = useMaskAsIs(m, flags);
        for (int64_t j = 0; j < count; ++j) {
            const uint32_t sample = asIs ? s[j] : 255u - s[j];
            // Divides by 255 with rounding and without a division: alpha 200 under sample 128
            // makes t 25728, and (25728 + 100) >> 8 is 100. Alpha 255 under sample 255 stays 255.
            const uint32_t t = uint32_t(row[j * 4 + 3]) * sample + 128;
            row[j * 4 + 3] = uint8_t((t + (t >> 8)) >> 8);
        }
    }
}

void ApplyAlphaMasks16(uint16_t* row, int64_t y, int64_t count, const std::vector<PixmoorAlphaMask>& masks,
                       uint32_t flags)
{
    for (const PixmoorAlphaMask& m : masks) {
        const auto* s = reinterpret_cast<const uint16_t*>(m.pixels + y * int64_t(m.rowBytes));
        const bool asIs = useMaskAsIs(m, flags);
        for (int64_t j = 0; j < count; ++j) {
            // Full scale here is 32768. A larger sample would wrap the subtraction on the next
            // line, so it is limited first.
            const uint32_t v = std::min<uint32_t>(s[j], 32768);
            const uint32_t sample = asIs ? v : 32768u - v;
            row[j * 4 + 3] = uint16_t(uint64_t(sample) * row[j * 4 + 3] / 32768u);
        }
    }
}

// The unnamed depth parameter is ignored; the choice of function fixes the depth.
void CopyLayerPixels8(GXLPixels pixels, GXLImage image, const GXLRect& source, unsigned char* destination, int32_t,
                      int64_t rowBytes, int64_t height, bool offset, bool singleLayer, uint32_t maskFlags)
{
    copyLayerPixels<uint8_t, 8>(pixels, image, source, destination, rowBytes, height, offset, singleLayer, maskFlags);
}

void CopyLayerPixels16(GXLPixels pixels, GXLImage image, const GXLRect& source, unsigned char* destination, int32_t,
                       int64_t rowBytes, int64_t height, bool offset, bool singleLayer, uint32_t maskFlags)
{
    copyLayerPixels<uint16_t, 16>(pixels, image, source, destination, rowBytes, height, offset, singleLayer, maskFlags);
}

// ---- the temporary layer settings of a layer rendered alone ----

PixmoorLayerAttributeOverride::~PixmoorLayerAttributeOverride()
{
    // An exception leaving a destructor would end the process, so a restore that fails here goes
    // unreported. Calling Restore directly lets the error through.
    try {
        Restore();
    } catch (...) {
    }
}

void PixmoorLayerAttributeOverride::Clear()
{
    mActive = false;
    mLayer = mAttributes = mSettings = mEffects = mBlendOptions = mVectorMask = mChannelRestrictions = mBlendRange =
        Ref();
    mOpacity = mFillOpacity = 100;
    mOpacityUnit = "percentUnit";
    mHadOpacity = mHadFillOpacity = false;
    mEffectsReplaced = mBlendChanged = mRestrictionsRemoved = mRangeRemoved = mVectorMaskDisabled = mWrittenBack =
        false;
}

// Clear drops saved settings without writing them back, so an active override must be restored
// before it is started again. With apply false the layer is held but not changed, and Restore has
// nothing to write.
void PixmoorLayerAttributeOverride::Start(GXLLayer layer, bool apply)
{
    Clear();
    mActive = true;
    GXLRetain(layer);
    mLayer = Ref(layer);
    if (apply)
        Apply(true, true, false);
}

// Saves each setting before changing it and sets the matching change flag only after the library
// accepted the edit, so Restore undoes just what took place. Edits travel outward, from
// blendOptions into layerSettings into the attributes, and the layer itself is set by the last
// call alone.
void PixmoorLayerAttributeOverride::Apply(bool keepEffects, bool keepVectorMask, bool keepOpacity)
{
    Check(GXLGetLayerAttributes(mLayer.get(), mAttributes.out()));
    if (!HasKey(mAttributes.get(), "layerSettings"))
        return;
    Check(GXLGetDictDict(mAttributes.get(), "layerSettings", mSettings.out()));
    GXLDict settings = mSettings.get();
    const bool hasBlend = HasKey(settings, "blendOptions");
    const bool hasEffects = HasKey(settings, "layerEffects");
    if (!keepEffects && hasEffects) {
        Check(GXLGetDictDict(settings, "layerEffects", mEffects.out()));
        Ref empty;
        Check(GXLCreateDict(empty.out(), "layerEffects"));
        Check(GXLPutDictDict(settings, "layerEffects", empty.get()));
        mEffectsReplaced = true;
    }
    bool blendChanged = false;
    if (hasBlend) {
        Check(GXLGetDictDict(settings, "blendOptions", mBlendOptions.out()));
        GXLDict blend = mBlendOptions.get();
        if (!keepOpacity) {
            if (HasKey(blend, "opacity")) {
                Ref unit;
                Check(GXLGetDictUnitReal(blend, "opacity", &mOpacity, unit.out()));
                mOpacityUnit = Utf8(unit.get());
                mHadOpacity = true;
                Check(GXLPutDictUnitReal(blend, "opacity", 100.0, "percentUnit"));
            }
            if (HasKey(blend, "fillOpacity")) {
                Ref unit;
                Check(GXLGetDictUnitReal(blend, "fillOpacity", &mFillOpacity, unit.out()));
                mHadFillOpacity = true;
                Check(GXLPutDictUnitReal(blend, "fillOpacity", 100.0, "percentUnit"));
            }
            // Set even if neither key was present. mHadOpacity and mHadFillOpacity tell Restore
            // which values to write, so it adds no key the layer lacked.
            mBlendChanged = true;
            blendChanged = true;
        }
        if (HasKey(blend, "channelRestrictions")) {
            Check(GXLGetDictArray(blend, "channelRestrictions", mChannelRestrictions.out()));
            Check(GXLRemoveDictKey(blend, "channelRestrictions"));
            mRestrictionsRemoved = true;
            blendChanged = true;
        }
        if (HasKey(blend, "blendRange")) {
            Check(GXLGetDictArray(blend, "blendRange", mBlendRange.out()));
            Check(GXLRemoveDictKey(blend, "blendRange"));
            mRangeRemoved = true;
            blendChanged = true;
        }
        if (blendChanged)
            Check(GXLPutDictDict(settings, "blendOptions", blend));
    }
    if (!keepVectorMask && HasKey(settings, "vectorMask")) {
        Check(GXLGetDictDict(settings, "vectorMask", mVectorMask.out()));
        // A vector mask without the key counts as enabled. One that is already disabled is left
        // alone and unflagged, because Restore would switch it on.
        const bool enabled = !HasKey(mVectorMask.get(), "enabled") || DictBool(mVectorMask.get(), "enabled");
        if (enabled) {
            Check(GXLPutDictBool(mVectorMask.get(), "enabled", 0));
            Check(GXLPutDictDict(settings, "vectorMask", mVectorMask.get()));
            mVectorMaskDisabled = true;
        }
    }
    if (mEffectsReplaced || mBlendChanged || mVectorMaskDisabled) {
        Check(GXLPutDictDict(mAttributes.get(), "layerSettings", settings));
        Check(GXLSetLayerAttributes(mLayer.get(), mAttributes.get()));
        mWrittenBack = true;
    }
}

void PixmoorLayerAttributeOverride::Restore()
{
    if (!mActive)
        return;
    // Reset before any work, so the destructor does nothing more after an explicit Restore, even
    // one that threw.
    mActive = false;
    // Drops the saved state on leaving, also when a Check throws, but not before the steps below
    // have used it.
    struct Releaser {
        PixmoorLayerAttributeOverride* self;
        ~Releaser() { self->Clear(); }
    } releaser{this};
    GXLDict settings = mSettings.get();
    if (mEffectsReplaced && settings)
        Check(GXLPutDictDict(settings, "layerEffects", mEffects.get()));
    GXLDict blend = mBlendOptions.get();
    if (blend) {
        if (mBlendChanged) {
            if (mHadOpacity)
                Check(GXLPutDictUnitReal(blend, "opacity", mOpacity, mOpacityUnit.c_str()));
            if (mHadFillOpacity)
                Check(GXLPutDictUnitReal(blend, "fillOpacity", mFillOpacity, "percentUnit"));
        }
        if (mRestrictionsRemoved)
            Check(GXLPutDictArray(blend, "channelRestrictions", mChannelRestrictions.get()));
        if (mRangeRemoved)
            Check(GXLPutDictArray(blend, "blendRange", mBlendRange.get()));
        if (mBlendChanged || mRestrictionsRemoved || mRangeRemoved)
            Check(GXLPutDictDict(settings, "blendOptions", blend));
    }
    if (mVectorMaskDisabled && mVectorMask) {
        Check(GXLPutDictBool(mVectorMask.get(), "enabled", 1));
        Check(GXLPutDictDict(settings, "vectorMask", mVectorMask.get()));
    }
    if (mWrittenBack) {
        Check(GXLPutDictDict(mAttributes.get(), "layerSettings", settings));
        Check(GXLSetLayerAttributes(mLayer.get(), mAttributes.get()));
    }
}

} // namespace pixmoor
