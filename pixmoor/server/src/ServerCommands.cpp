/*
 * Carries out client commands on a cache of open documents, reading request fields at fixed
 * offsets and writing answers into the channel's reply view. Documents are found by path and
 * opened again when the file's modification time differs. Where a status is reported, -1 means no
 * usable document or path, -3 that the reply could not be made large enough and -4 that the
 * request exceeds a limit. Rendering works directly on the cached image: it selects layers by
 * visibility, sets the time, takes the composite and only then copies pixels, so the order of
 * those steps decides what the client sees.
 */
#include <algorithm>
#include <cstring>

#include "GxlHelpers.h"
#include "PixelRender/ImageRenderer.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "QDR/StringUtils.h"
#include "pixmoor/server/PixmoorServer.h"
#include "qelcore/String.h"

namespace pixmoor {

using namespace gxl;

namespace {

int32_t imageMode(GXLImage image)
{
    Ref space;
    Check(GXLGetImageCompositeColorSpace(image, space.out()));
    int32_t mode = 0;
    Check(GXLGetColorSpaceImageMode(space.get(), &mode));
    return mode;
}

Ref layerAt(GXLImage image, int64_t index)
{
    Ref layer;
    Check(GXLGetImageLayer(image, index, layer.out()));
    return layer;
}

Ref layerById(GXLImage image, int64_t id)
{
    Ref layer;
    Check(GXLGetImageLayerByID(image, id, layer.out()));
    return layer;
}

Ref layerComposite(GXLLayer layer)
{
    Ref pixels;
    Check(GXLGetLayerComposite(layer, 1, pixels.out()));
    return pixels;
}

// Emptiness is judged by the bounds of the layer's composite, not by its visibility flag. A width
// or a height of 0 is enough.
bool compositeIsEmpty(GXLLayer layer)
{
    Ref pixels = layerComposite(layer);
    const GXLRect r = PixelsBounds(pixels.get());
    return Width(r) * Height(r) == 0;
}

bool hasTransparency(GXLPixels pixels)
{
    int32_t index = 0;
    Check(GXLGetPixelsTransparencyIndex(pixels, &index));
    return index > 0; // the channel that holds it; -1 for none
}

// A null layer or a missing key reads as false, so callers need to test for neither.
bool attributeIsTrue(GXLLayer layer, const char* key)
{
    if (!layer)
        return false;
    Ref attributes;
    Check(GXLGetLayerAttributes(layer, attributes.out()));
    return HasKey(attributes.get(), key) && DictBool(attributes.get(), key);
}

std::u16string layerName(GXLDict attributes)
{
    Ref name;
    Check(GXLGetDictString(attributes, "name", name.out()));
    return QDR::MakeString(Utf8(name.get()));
}

// Needs text.size() * 2 + 2 bytes from offset on: 255 units and the terminator take exactly 512.
void writeText(unsigned char* reply, uint32_t offset, const std::u16string& text)
{
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the terminator is the field written next
    std::memcpy(reply + offset, text.data(), text.size() * 2);
    WriteField<uint16_t>(reply, offset + text.size() * 2, 0);
}

unsigned char* replyOf(PixmoorServerState& state) { return state.channel.ReplyView(); }

// The layers' visibility as it was before a render chose its layers; put
// back on every path, since later frames share the cached image.
class VisibilityKeeper {
public:
    // Restore passes over the library's error codes, because one failure must not stop the
    // remaining layers and a destructor must not throw.
    ~VisibilityKeeper() { Restore(); }
    void Keep(Ref layer, bool visible) { mKept.push_back({std::move(layer), visible}); }
    void Restore()
    {
        for (auto& [layer, visible] : mKept)
            GXLSetLayerVisibility(layer.get(), visible ? 1 : 0);
        mKept.clear();
    }

private:
    std::vector<std::pair<Ref, bool>> mKept;
};

} // namespace

// Stops at the terminator, so an empty path succeeds. A path that fills all kRequestPathUnits
// units without a terminator is refused and cleared rather than used cut short.
bool ReadRequestPath(const unsigned char* request, std::u16string& path)
{
    path.clear();
    for (uint32_t i = 0; i < kRequestPathUnits; ++i) {
        const char16_t unit = ReadField<char16_t>(request, kRequestPath + 2 * i);
        if (unit == 0)
            return true;
        path.push_back(unit);
    }
    path.clear();
    return false;
}

// Null means that the file could not be opened; failures inside the library throw instead. Callers
// have to allow for both.
PixmoorDocumentHandle GetOrOpenPixmoorDocument(PixmoorServerState& state, const std::u16string& path)
{
    const std::u16string key = DenormalizeLongPath(path);
    int64_t modified = 0;
    auto found = state.cache.find(key);
    if (found != state.cache.end()) {
        // A file changed since it was opened is opened again under a new ID;
        // handles given out keep the old document.
        if (QDR::File::GetLastModificationTime(key, modified) >= 0 && modified == found->second->modificationTime)
            return found->second;
    }
    {
        QDR::File file;
        // Trying the file first turns one that cannot be opened into a null result instead of a
        // library exception. It is closed again before the library opens the same path.
        if (file.Create(key, 1, 1, 8, 1, false) < 0)
            return nullptr;
        // With 0 stored for an unreadable time, a later request opens the file again unless its
        // time then reads as 0.
        if (QDR::File::GetLastModificationTime(key, modified) < 0)
            modified = 0;
        file.Close();
    }
    Ref string, image;
    Check(GXLCreateStringUTF16(string.out(), key.data(), int64_t(key.size())));
    Check(GXLCreateImageFromFile(image.out(), string.get()));
    auto document = std::make_shared<PixmoorDocument>();
    document->image = std::move(image);
    document->id = state.nextDocumentId++;
    document->modificationTime = modified;
    // Stored only after the library has opened the image, so a failed reopening leaves the earlier
    // entry in place.
    state.cache[key] = document;
    return document;
}

// Unlike GetOrOpenPixmoorDocument, this lets no exception out. A failed open or a negative mode
// gives null, but if reading the mode throws, the document already obtained is still returned.
PixmoorDocumentHandle GetSupportedPixmoorDocument(PixmoorServerState& state, const std::u16string& path)
{
    PixmoorDocumentHandle document;
    try {
        document = GetOrOpenPixmoorDocument(state, path);
        if (!document || !document->image)
            return nullptr;
        // Every mode the library opens renders: its pixels are converted
        // to RGB on the way out (CMYK, duotone, multichannel and Lab too).
        if (imageMode(document->image.get()) < 0)
            return nullptr;
    } catch (...) {
        // What had been obtained: the document when only the mode failed.
    }
    if (document && !document->image)
        return nullptr;
    return document;
}

// Mode 0 counts as having no layers whatever the library answers, so callers handle such an image
// as a whole.
int64_t PixmoorLayerCount(GXLImage image)
{
    if (imageMode(image) == 0)
        return 0;
    int64_t n = 0;
    Check(GXLGetImageLayerCount(image, &n));
    return std::max<int64_t>(n, 0);
}

// n starts at 1 and runs from the highest index down, passing over layers with an empty composite;
// the visibility flag plays no part. With layers 0 to 3 and layer 2 empty, n of 1, 2 and 3 gives
// 3, 1 and 0, and n of 4 gives -1.
int64_t GetNthVisibleLayerIndex(GXLImage image, int64_t n)
{
    int64_t count = 0;
    for (int64_t i = PixmoorLayerCount(image) - 1; i >= 0; --i) {
        Ref layer = layerAt(image, i);
        if (!compositeIsEmpty(layer.get()) && ++count == n)
            return i;
    }
    return -1;
}

bool IsValidLayerIndex(GXLImage image, int64_t index)
{
    return index != -1 && index >= 0 && index < PixmoorLayerCount(image);
}

bool LayerHasMotion(GXLLayer layer) { return attributeIsTrue(layer, "hasMotion"); }

bool LayerIsAnimated(GXLLayer layer) { return attributeIsTrue(layer, "animated"); }

// Answers 1 if the composite has transparency or there is an alpha channel other than a spot
// channel, and 5 otherwise. The pixel copy uses the same channel test to gather masks, so the two
// have to change together.
uint32_t GetCompositeAlphaKind(GXLImage image)
{
    Ref composite;
    Check(GXLGetImageComposite(image, composite.out()));
    if (hasTransparency(composite.get()))
        return 1;
    int64_t count = 0;
    Check(GXLGetImageAlphaChannelCount(image, &count));
    for (int64_t i = 0; i < count; ++i) {
        Ref channel;
        Check(GXLGetImageAlphaChannel(image, i, channel.out()));
        if (!AlphaChannelIndicates(channel.get(), "spot"))
            return 1;
    }
    return 5;
}

// The match is exact, including case. A name outside the table gives 18, the same value
// HandleGetLayerList starts with for a layer that states no mode.
uint32_t MapBlendModeName(const std::string& name)
{
    static const std::pair<const char*, uint32_t> table[] = {
        {"color", 0},     {"colorBurn", 1},   {"colorDodge", 2},   {"darken", 3},       {"difference", 5},
        {"dissolve", 6},  {"exclusion", 7},   {"hardLight", 8},    {"hardMix", 9},      {"hue", 10},
        {"lighten", 11},  {"linearBurn", 13}, {"linearDodge", 14}, {"linearLight", 15}, {"luminosity", 16},
        {"multiply", 17}, {"desaturate", 17}, {"overlay", 19},     {"pinLight", 20},    {"saturation", 21},
        {"screen", 22},   {"softLight", 23},  {"vividLight", 24},
    };
    for (const auto& [n, v] : table)
        if (name == n)
            return v;
    return 18;
}

// Intersects the layer with the image, but a layer entirely outside answers with the whole image.
// In an image 100 wide, a layer from -20 to 50 becomes 0 to 50, while one starting at 120 gives
// the image's own rectangle.
GXLRect ClippedLayerRect(GXLImage image, GXLLayer layer)
{
    const GXLRect image_ = ImageBounds(image);
    Ref composite = layerComposite(layer);
    GXLRect c = PixelsBounds(composite.get());
    c.top = std::max(c.top, image_.top);
    c.left = std::max(c.left, image_.left);
    c.bottom = std::min(c.bottom, image_.bottom);
    c.right = std::min(c.right, image_.right);
    if (c.bottom <= 0 || c.right <= 0 || c.top >= image_.bottom || c.left >= image_.right)
        return image_;
    return c;
}

void HandleConnect(PixmoorServerState& state, const unsigned char*) { state.channel.ConnectClient(); }

void HandleOpenFile(PixmoorServerState& state, const unsigned char* request)
{
    unsigned char* reply = replyOf(state);
    if (!reply)
        return;
    // Failure is written first, so an early return or an exception leaves -1 in the reply. The ID
    // goes in before the status turns to 0.
    WriteStatus(reply, -1);
    std::u16string path;
    if (!ReadRequestPath(request, path))
        return;
    PixmoorDocumentHandle document = GetOrOpenPixmoorDocument(state, path);
    if (!document)
        return;
    WriteField<uint32_t>(replyOf(state), kReplyDocumentId, document->id);
    WriteStatus(replyOf(state), 0);
}

// The ID sits at the offset where other commands carry the path. Closing drops only the cache's
// handle, so a document in use elsewhere lives on, and an unknown ID changes nothing.
void HandleCloseFile(PixmoorServerState& state, const unsigned char* request)
{
    const uint32_t id = ReadField<uint32_t>(request, kRequestPath);
    for (auto it = state.cache.begin(); it != state.cache.end(); ++it) {
        if (it->second->id == id) {
            // The erase invalidates the iterator, so the loop must end here. One match is enough,
            // since each opening takes a new ID.
            state.cache.erase(it);
            return;
        }
    }
}

void HandleFreeUnusedMemory(PixmoorServerState& state, const unsigned char*)
{
    Check(GXLFreeUnusedVM());
    state.channel.EnsurePixmoorReplyCapacity(0, state.channel.ReplyView());
}

// Layers with an empty composite are left out, and the others fill consecutive slots in ascending
// index order. Per-layer fields are parallel arrays indexed by slot, and thumbnails follow in
// slots of equal size.
void HandleGetLayerList(PixmoorServerState& state, const unsigned char* request)
{
    if (!replyOf(state))
        return;
    WriteStatus(replyOf(state), 0);
    std::u16string path;
    PixmoorDocumentHandle document;
    if (ReadRequestPath(request, path))
        document = GetSupportedPixmoorDocument(state, path);
    if (!document) {
        WriteStatus(replyOf(state), -1);
        return;
    }
    GXLImage image = document->image.get();
    // The limit applies to the layers examined, not to the entries written, so empty layers use up
    // part of it.
    const int64_t n = std::min<int64_t>(PixmoorLayerCount(image), kMaxLayerIds);
    const uint64_t tw = ReadField<uint32_t>(request, kListThumbWidth);
    const uint64_t th = ReadField<uint32_t>(request, kListThumbHeight);
    const uint32_t format = ReadField<uint32_t>(request, kListPixelFormat);
    const uint64_t bpp = format == kFormatBgra8 ? 4 : 8;
    // S is the size of one thumbnail slot: 64 by 64 at 4 bytes makes 16384, so slot 2 starts 32768
    // bytes into the thumbnails. Room is requested for 100 slots however many layers there are.
    const uint64_t S = tw * th * bpp;
    if (S * 100 > kMaximumPayload) {
        WriteStatus(replyOf(state), -4);
        return;
    }
    const bool thumbnails = tw > 0 && th > 0;
    if (thumbnails && state.channel.EnsurePixmoorReplyCapacity(S * 100, state.channel.ReplyView()) != 0) {
        if (replyOf(state))
            WriteStatus(replyOf(state), -3);
        return;
    }
    // Fetched after the capacity request, so that the loop does not write through a pointer taken
    // before it.
    unsigned char* reply = replyOf(state);
    uint32_t k = 0;
    for (int64_t i = 0; i < n; ++i) {
        Ref layer = layerAt(image, i);
        Ref attributes;
        Check(GXLGetLayerAttributes(layer.get(), attributes.out()));
        Ref composite = layerComposite(layer.get());
        const GXLRect bounds = PixelsBounds(composite.get());
        if (Width(bounds) * Height(bounds) == 0)
            continue;
        int64_t id = 0;
        Check(GXLGetLayerID(layer.get(), &id));
        uint8_t visible = 0;
        Check(GXLGetLayerVisibility(layer.get(), &visible));
        // k counts entries written and falls behind i once a layer is skipped: with layer 1 empty,
        // layer 2 goes into slot 1.
        WriteField<uint32_t>(reply, kListIds + 4 * k, uint32_t(id));
        std::memset(reply + kListNames + 512 * k, 0, 512);
        WriteField<uint32_t>(reply, kListVisible + 4 * k, visible ? 1 : 0);
        WriteField<uint32_t>(reply, kListThumbWidths + 4 * k, 0);
        WriteField<uint32_t>(reply, kListThumbHeights + 4 * k, 0);
        if (HasKey(attributes.get(), "name")) {
            std::u16string name = layerName(attributes.get());
            // 255 units plus the terminator fill the 512-byte name slot; one more would run into
            // the next layer's name.
            if (name.size() > 255)
                name.resize(255);
            writeText(reply, kListNames + 512 * k, name);
        }
        // These values stand for an animated layer and for a layer without blend options, whose
        // settings are not read.
        uint32_t opacity = 100, mode = 18;
        if (HasKey(attributes.get(), "layerSettings") && !LayerIsAnimated(layer.get())) {
            Ref settings;
            Check(GXLGetDictDict(attributes.get(), "layerSettings", settings.out()));
            if (HasKey(settings.get(), "blendOptions")) {
                Ref blend;
                Check(GXLGetDictDict(settings.get(), "blendOptions", blend.out()));
                if (HasKey(blend.get(), "opacity")) {
                    double value = 100;
                    Ref unit;
                    Check(GXLGetDictUnitReal(blend.get(), "opacity", &value, unit.out()));
                    // The fraction is dropped, so 49.8 is reported as 49.
                    opacity = uint32_t(int64_t(value));
                }
                if (HasKey(blend.get(), "mode")) {
                    Ref type, text;
                    Check(GXLGetDictEnum(blend.get(), "mode", type.out(), text.out()));
                    mode = MapBlendModeName(Utf8(text.get()));
                }
            }
        }
        WriteField<uint32_t>(reply, kListOpacity + 4 * k, opacity);
        WriteField<uint32_t>(reply, kListBlendMode + 4 * k, mode);
        if (thumbnails) {
            try {
                // Taking the smallest of the four sides keeps the requested size within both the
                // slot and the layer's own pixels, so a small layer is not enlarged.
                const int64_t s = std::min({int64_t(tw), int64_t(th), Width(bounds), Height(bounds)});
                Ref thumb;
                Check(GXLGetPixelsThumbnail(composite.get(), s, -1, thumb.out()));
                const GXLRect tb = PixelsBounds(thumb.get());
                const int64_t w = Width(tb), h = Height(tb);
                // The size the library really delivered is checked again, because a larger picture
                // would spill into the next slot.
                if (w > 0 && h > 0 && uint64_t(w) <= tw && uint64_t(h) <= th) {
                    unsigned char* destination = reply + kListThumbnails + uint64_t(k) * S;
                    if (format == kFormatBgra8) {
                        IR_FillWithOpaqueBlack(destination, w * 4, w, h, 4);
                        // Rows are packed at the thumbnail's own width, not the slot's, so a
                        // reader needs the sizes written below. Passing offset as false places the
                        // picture at the slot's start whatever the origin of tb.
                        CopyLayerPixels8(thumb.get(), image, tb, destination, 8, w * 4, h, false, true, 3);
                    } else if (format == kFormatBgra16) {
                        IR_FillWithOpaqueBlack(destination, w * 8, w, h, -7);
                        CopyLayerPixels16(thumb.get(), image, tb, destination, 16, w * 8, h, false, true, 3);
                    }
                    WriteField<uint32_t>(reply, kListThumbWidths + 4 * k, uint32_t(w));
                    WriteField<uint32_t>(reply, kListThumbHeights + 4 * k, uint32_t(h));
                }
            } catch (const TollanGXL::Exception&) {
                // A failed thumbnail costs only itself: its size becomes 0 and the layer stays in
                // the list.
                WriteField<uint32_t>(reply, kListThumbWidths + 4 * k, 0);
                WriteField<uint32_t>(reply, kListThumbHeights + 4 * k, 0);
            }
        }
        ++k;
    }
    WriteField<uint32_t>(reply, kListCount, k);
}

// Describes one entry, either a layer or the whole image, and says whether another entry follows.
// A client steps through a file by raising the entry index until kInfoHasNext is 0.
void HandleGetFileInfo(PixmoorServerState& state, const unsigned char* request)
{
    if (!replyOf(state))
        return;
    unsigned char* reply = replyOf(state);
    WriteStatus(reply, 0);
    std::u16string path;
    PixmoorDocumentHandle document;
    if (ReadRequestPath(request, path))
        document = GetSupportedPixmoorDocument(state, path);
    if (!document) {
        WriteStatus(reply, -1);
        return;
    }
    const uint32_t o = ReadField<uint32_t>(request, kInfoEntryIndex);
    const uint32_t t = ReadField<uint32_t>(request, kInfoIdCount);
    const uint32_t M = ReadField<uint32_t>(request, kInfoMerged);
    const uint32_t Ls = ReadField<uint32_t>(request, kInfoLayerSize);
    if (t > kMaxLayerIds) {
        WriteStatus(reply, -4);
        return;
    }
    GXLImage image = document->image.get();
    WriteField<uint32_t>(reply, kInfoCount, uint32_t(std::min<int64_t>(PixmoorLayerCount(image), kMaxLayerIds)));
    WriteField<uint32_t>(reply, kInfoHasNext, 0);
    // An index of -1 survives when layers are merged or the entry lies past the listed IDs, and
    // every choice below then describes the whole image.
    int64_t m = -1;
    if (M == 0 || t == 1) {
        if (o < t) {
            // With IDs given, the entry index selects among them: for three IDs, entries 0 and 1
            // announce a successor and entry 2 does not.
            if (o + 1 < t)
                WriteField<uint32_t>(reply, kInfoHasNext, 1);
            Ref layer = layerById(image, ReadField<uint32_t>(request, kInfoIds + 4 * o));
            Check(GXLGetLayerIndex(layer.get(), &m));
        } else if (t == 0) {
            // Without IDs the entries are the non-empty layers from the top. The entry index
            // starts at 0 but the count at 1, so entry 0 is the first layer and a second one
            // decides whether there is a next.
            if (GetNthVisibleLayerIndex(image, int64_t(o) + 2) != -1)
                WriteField<uint32_t>(reply, kInfoHasNext, 1);
            m = GetNthVisibleLayerIndex(image, int64_t(o) + 1);
        }
    }
    const bool valid = IsValidLayerIndex(image, m);
    Ref layer;
    if (valid)
        layer = layerAt(image, m);
    const bool motion = valid && LayerHasMotion(layer.get());
    // A moving layer reports the image's bounds even when its own size was asked for, which
    // matches HandleRenderFrame, where only a still layer is cut to its rectangle.
    const GXLRect bounds = valid && Ls == 1 && !motion ? ClippedLayerRect(image, layer.get()) : ImageBounds(image);
    WriteField<int32_t>(reply, kInfoLeft, int32_t(bounds.left));
    WriteField<int32_t>(reply, kInfoTop, int32_t(bounds.top));
    WriteField<int32_t>(reply, kInfoRight, int32_t(bounds.right));
    WriteField<int32_t>(reply, kInfoBottom, int32_t(bounds.bottom));

    Ref composite, pixelAttributes;
    Check(GXLGetImageComposite(image, composite.out()));
    Check(GXLGetPixelsAttributes(composite.get(), pixelAttributes.out()));
    if (HasKey(pixelAttributes.get(), "pixelScaleFactor")) {
        double factor = 1;
        Check(GXLGetDictReal(pixelAttributes.get(), "pixelScaleFactor", &factor));
        // The ratio is sent as a fraction over 10000 with further digits dropped: 1.5 becomes
        // 15000 over 10000.
        WriteField<uint32_t>(reply, kInfoAspectNum, uint32_t(int64_t(factor * 10000)));
        WriteField<uint32_t>(reply, kInfoAspectDen, 10000);
    } else {
        WriteField<uint32_t>(reply, kInfoAspectNum, 1);
        WriteField<uint32_t>(reply, kInfoAspectDen, 1);
    }
    if (valid) {
        Ref layerPixels = layerComposite(layer.get());
        // For a layer only its own transparency counts. The document's alpha channels matter only
        // for the whole image.
        WriteField<uint32_t>(reply, kInfoAlphaKind, hasTransparency(layerPixels.get()) ? 1 : 5);
    } else {
        WriteField<uint32_t>(reply, kInfoAlphaKind, GetCompositeAlphaKind(image));
    }

    const std::u16string filePart = QDR::PathUtils::GetFullFilePart(path);
    std::u16string text;
    Ref attributes;
    if (valid)
        Check(GXLGetLayerAttributes(layer.get(), attributes.out()));
    // The room is figured from the full path, which leaves space for the slash and the file part:
    // a path of 20 units allows a name of 234, and 234 + 1 + 20 is 255.
    const int64_t room = 254 - int64_t(path.size());
    if (valid && HasKey(attributes.get(), "name") && room > 0) {
        std::u16string name = layerName(attributes.get());
        if (int64_t(name.size()) > room)
            name.resize(size_t(room));
        text = name + u"/" + filePart;
    } else {
        text = filePart;
    }
    // The file part alone when the path leaves no room for a name.
    if (text.size() > 255)
        text.resize(255);
    writeText(reply, kInfoName, text);

    int32_t depth = 0;
    Check(GXLGetPixelsDepth(composite.get(), &depth));
    // Anything from 16 bits up is announced as 16, so a 32-bit document is too. A depth below 16
    // other than 8 leaves the field unwritten.
    if (depth == 8)
        WriteField<uint32_t>(reply, kInfoDepth, 8);
    else if (depth >= 16)
        WriteField<uint32_t>(reply, kInfoDepth, 16);

    // A still layer has no frames, and its time scale and frame duration are not written.
    if (valid && !motion) {
        WriteField<uint32_t>(reply, kInfoFrameCount, 0);
    } else {
        // The division treats both values as ticks of one scale: a duration of 6000 with frames of
        // 20 gives 300 frames. A remainder shorter than a frame is dropped.
        const GXLTime D = Duration(image), F = FrameDuration(image);
        // A frame duration of 0 would divide by zero: no frames then.
        WriteField<uint32_t>(reply, kInfoFrameCount, F.value > 0 ? uint32_t(D.value / F.value) : 0);
        WriteField<uint32_t>(reply, kInfoTimeScale, uint32_t(D.scale));
        WriteField<uint32_t>(reply, kInfoFrameDuration, uint32_t(F.value));
    }
}

// Exceptions from opening the document or from a Check leave this function; visibility and layer
// settings are then put back by the destructors of the two local keepers.
void HandleRenderFrame(PixmoorServerState& state, const unsigned char* request)
{
    if (!replyOf(state))
        return;
    WriteStatus(replyOf(state), 0);
    std::u16string path;
    PixmoorDocumentHandle document;
    if (ReadRequestPath(request, path))
        document = GetOrOpenPixmoorDocument(state, path);
    if (!document || !document->image) {
        WriteStatus(replyOf(state), -1);
        return;
    }
    const uint32_t c = ReadField<uint32_t>(request, kFrameIdCount);
    const uint32_t Ls = ReadField<uint32_t>(request, kFrameLayerSize);
    const uint32_t M = ReadField<uint32_t>(request, kFrameMerged);
    const uint32_t Sp = ReadField<uint32_t>(request, kFrameSeparate);
    const uint64_t r = ReadField<uint32_t>(request, kFrameRowBytes);
    const uint32_t f = ReadField<uint32_t>(request, kFramePixelFormat);
    const uint32_t maskFlags = ReadField<uint32_t>(request, kFrameMaskFlags);
    const int64_t x = ReadField<uint32_t>(request, kFrameIndex);
    if (c > kMaxLayerIds) {
        WriteStatus(replyOf(state), -4);
        return;
    }
    GXLImage image = document->image.get();
    const GXLRect I = ImageBounds(image);
    int64_t n = 0;
    Check(GXLGetImageLayerCount(image, &n));

    VisibilityKeeper visibility;
    // Non-empty layers are all hidden first and the requested ones shown afterwards, so the
    // composite contains just the selection. Without IDs the file's own visibility stands.
    if (c > 0) {
        for (int64_t i = 0; i < n; ++i) {
            Ref layer = layerAt(image, i);
            if (compositeIsEmpty(layer.get()))
                continue;
            uint8_t visible = 0;
            Check(GXLGetLayerVisibility(layer.get(), &visible));
            Check(GXLSetLayerVisibility(layer.get(), 0));
            // Recorded after the hiding succeeded, and moved last because the calls above still
            // need the Ref.
            visibility.Keep(std::move(layer), visible != 0);
        }
        for (uint32_t i = 0; i < c; ++i) {
            Ref layer = layerById(image, ReadField<uint32_t>(request, kFrameIds + 4 * i));
            Check(GXLSetLayerVisibility(layer.get(), 1));
        }
    }
    const GXLTime F = FrameDuration(image);
    // Frame 30 with a frame duration of 20 at scale 600 is time 600, one second in.
    GXLTime T{x * F.value, F.scale, 0};
    uint8_t canSet = 0;
    Check(GXLCanSetImageTime(image, T, 0, &canSet));
    // If the library refuses the time, the picture is taken at whatever time the image already
    // has.
    if (canSet)
        Check(GXLSetImageTime(image, T));
    // The library hands out a copy: taken before the selection it would be
    // the whole file's picture, whatever layers were chosen.
    Ref P;
    Check(GXLGetImageComposite(image, P.out()));

    Ref single;
    bool singleStill = false;
    GXLRect L{}, R = I, Src{};
    if (c == 1) {
        single = layerById(image, ReadField<uint32_t>(request, kFrameIds));
        // A single moving layer is not treated as a still: it is taken from the image's composite
        // at the chosen time, at full image size.
        singleStill = !LayerHasMotion(single.get());
    }
    if (singleStill) {
        L = ClippedLayerRect(image, single.get());
        // R is the area the reply covers: the whole image, or just the clipped layer when its own
        // size is wanted.
        R = Ls == 0 ? I : L;
    }
    const int64_t W = Width(R), H = Height(R);
    // An unknown format skips the row check and matches neither copy below, so no pixels are
    // written and the status stays 0.
    const bool known = f == kFormatBgra8 || f == kFormatBgra16;
    // Rows narrower than a pixel row would overlap and run past the mapping.
    if (known && (W < 0 || r < uint64_t(std::max<int64_t>(W, 0)) * (f == kFormatBgra8 ? 4u : 8u))) {
        WriteStatus(replyOf(state), -4);
        return;
    }
    // The client's row length counts, padding included: 800-byte rows and 80 of them need 64000
    // bytes.
    const uint64_t needed = r * uint64_t(std::max<int64_t>(H, 0));
    if (state.channel.EnsurePixmoorReplyCapacity(needed, state.channel.ReplyView()) != 0) {
        if (replyOf(state))
            WriteStatus(replyOf(state), -3);
        return;
    }
    // The view is fetched again here, since the capacity request came after the earlier uses of
    // it.
    unsigned char* destination = replyOf(state) + kFramePixels;
    bool clear = false;
    if (singleStill && Ls == 0) {
        // Only the layer's rectangle is copied into an image-sized reply, so the area around it
        // has to be cleared separately.
        Src = L;
        clear = true;
    } else {
        Src = R;
    }
    if (Height(Src) <= 0 || Width(Src) <= 0)
        return;
    PixmoorLayerAttributeOverride override_;
    Ref source = P;
    // With merging requested, even a single still layer is taken from the image composite P
    // instead of its own.
    const bool own = singleStill && M == 0;
    if (own)
        override_.Start(single.get(), Sp != 0);
    // Must follow Start, so that the composite is made with the neutral settings.
    if (own)
        source = layerComposite(single.get());
    // The layer is shifted to its place only when the reply has the image's size; in a reply cut
    // to the layer it begins at the edge.
    const bool offset = Ls == 0 && c == 1;
    if (f == kFormatBgra8) {
        // Sets alpha to 0 over the whole reply, in place. The copy touches only the layer's
        // rectangle, and pixels outside it would otherwise keep the alpha of earlier contents.
        if (clear)
            IR_CopyAndSetAlpha(destination, int64_t(r), destination, int64_t(r), 4, W, H, 0.0f);
        CopyLayerPixels8(source.get(), image, Src, destination, 8, int64_t(r), H, offset, c == 1, maskFlags);
    } else if (f == kFormatBgra16) {
        if (clear)
            IR_CopyAndSetAlpha(destination, int64_t(r), destination, int64_t(r), 132, W, H, 0.0f);
        CopyLayerPixels16(source.get(), image, Src, destination, 16, int64_t(r), H, offset, c == 1, maskFlags);
    }
    // Called explicitly so that a failed restore throws, whereas the destructor would swallow the
    // error.
    override_.Restore();
}

} // namespace pixmoor
