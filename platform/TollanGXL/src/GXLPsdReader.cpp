// The layered-file reader: header, colour-mode data, image resources,
// layer records with their additional information, channel data (raw, RLE,
// ZIP with and without prediction) and the merged image. Every length,
// count and offset is checked against the block that holds it.
#include "GXLImage.h"
#include "GXLDescriptor.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace gxl {

namespace {

// Both helpers throw gxl::Failure, so parsing code has no error returns to pass on. ReadPsd holds
// its image in a Ref, which releases the half-built object while the exception unwinds.
[[noreturn]] void Damaged() { throw Failure{GXL_DAMAGED_FILE}; }
[[noreturn]] void Unsupported() { throw Failure{GXL_UNSUPPORTED_FILE}; }

} // namespace

// The default of 1 covers greyscale, indexed and bitmap, and also multichannel, which is why
// callers that care about multichannel test for it themselves.
int ModeColorChannels(int mode)
{
    switch (mode) {
    case GXL_MODE_RGB:
    case GXL_MODE_LAB: return 3;
    case GXL_MODE_CMYK: return 4;
    default: return 1;
    }
}

int ImageObj::ColorChannels() const
{
    // Multichannel has no fixed colour count, so its stored channels all count as colour and none
    // are left over as alphas.
    if (mode == GXL_MODE_MULTICHANNEL)
        return channels;
    return std::min(channels, ModeColorChannels(mode));
}

namespace {

// An unknown key also gives "normal", so that answer alone does not prove the key was "norm".
// NormaliseBlendKey has to allow for this.
std::string BlendName(const std::string& key)
{
    static const char* table[][2] = {{"norm", "normal"},      {"dark", "darken"},       {"mul ", "multiply"},
                                     {"idiv", "colorBurn"},   {"lbrn", "linearBurn"},   {"dkCl", "darkerColor"},
                                     {"lite", "lighten"},     {"scrn", "screen"},       {"div ", "colorDodge"},
                                     {"lddg", "linearDodge"}, {"lgCl", "lighterColor"}, {"over", "overlay"},
                                     {"sLit", "softLight"},   {"hLit", "hardLight"},    {"vLit", "vividLight"},
                                     {"lLit", "linearLight"}, {"pLit", "pinLight"},     {"hMix", "hardMix"},
                                     {"diff", "difference"},  {"smud", "exclusion"},    {"fsub", "blendSubtraction"},
                                     {"fdiv", "blendDivide"}, {"hue ", "hue"},          {"sat ", "saturation"},
                                     {"colr", "color"},       {"lum ", "luminosity"},   {"diss", "dissolve"},
                                     {"pass", "passThrough"}};
    for (auto& row : table)
        if (key == row[0])
            return row[1];
    return "normal";
}

// Older writers store the blend key with its bytes reversed.
std::string NormaliseBlendKey(std::string key)
{
    std::string rev(key.rbegin(), key.rend());
    // A key is turned round only when it is unknown as it stands and known when reversed: " lum"
    // becomes "lum ", while a key unknown both ways is kept unchanged.
    if (BlendName(key) == "normal" && key != "norm" && BlendName(rev) != "normal")
        return rev;
    // "mron" needs its own test, because BlendName answers "normal" for "norm" and for unknown
    // keys alike, so the test above cannot tell that the reversal helped.
    if (rev == "norm")
        return rev;
    return key;
}

// A length record (selector 0 closed, 3 open) announces how many knots follow, and knot records
// then fill that subpath. The reader is taken by value, so the caller's position does not move.
void ReadPathRecords(Reader r, std::vector<std::vector<Subpath>>& out, int64_t width, int64_t height)
{
    // 26-byte records; coordinates are 8.24 fixed fractions of the canvas.
    auto fixed = [&](Reader& rr) { return double(int32_t(rr.U32())) / double(1 << 24); };
    int remaining = 0;
    int op = -1;
    Subpath* current = nullptr;
    // A record is a 2-byte selector and up to six 4-byte numbers, 26 bytes in all. Cutting it out
    // first keeps the loop in step even when a selector leaves bytes unread.
    while (r.Left() >= 26) {
        Reader rec = r.Sub(26);
        uint16_t selector = rec.U16();
        if (selector == 0 || selector == 3) {
            remaining = rec.U16();
            // Each length record opens a new outer entry holding one subpath. The pointer is taken
            // again after each growth of the vector, so it refers to the newest subpath.
            out.emplace_back();
            out.back().emplace_back();
            current = &out.back().back();
            current->closed = selector == 0;
            current->op = op;
        } else if (selector == 1 || selector == 2 || selector == 4 || selector == 5) {
            // A knot before a length record, or beyond the announced count, has no subpath to
            // belong to.
            if (!current || remaining <= 0)
                Damaged();
            --remaining;
            PathPoint p;
            // The vertical coordinate comes first in each pair, so height scales before width. A
            // stored 0x00800000 is 0.5, which on a canvas 400 high gives 200.
            p.by = fixed(rec) * double(height);
            p.bx = fixed(rec) * double(width);
            p.ay = fixed(rec) * double(height);
            p.ax = fixed(rec) * double(width);
            p.fy = fixed(rec) * double(height);
            p.fx = fixed(rec) * double(width);
            current->points.push_back(p);
        } else if (selector == 6 || selector == 7 || selector == 8) {
            // path fill rule, clipboard and initial fill carry nothing we answer
        }
        (void)op;
    }
    // The last subpath ended before its announced number of knots arrived.
    if (remaining > 0)
        Damaged();
}

// Walks the tagged blocks at the end of a layer record and copies the known ones into the layer.
// It needs image.width and image.height already set, since vector masks are scaled by them.
void ReadLayerBlocks(ImageObj& image, LayerData& layer, Reader r)
{
    while (r.Left() >= 12) {
        std::string sig = r.Key();
        if (sig != "8BIM" && sig != "8B64")
            Damaged();
        std::string key = r.Key();
        uint32_t len = r.U32();
        // This moves r past the whole block, so unknown keys and partly read blocks need no
        // skipping. The zero-skipping below cannot eat into the next block, because both accepted
        // signatures start with the character '8'.
        Reader b = r.Sub(len);
        // Some writers pad blocks to even or four bytes without counting it.
        while (r.Left() > 0 && r.PeekZero())
            r.Skip(1);
        if (key == "luni") {
            uint32_t n = b.U32();
            // The count is widened before doubling: 0x80000000 times 2 would wrap to 0 in 32 bits
            // and pass the test.
            if (uint64_t(n) * 2 > b.Left())
                Damaged();
            std::u16string name;
            for (uint32_t i = 0; i < n; ++i)
                name += char16_t(b.U16());
            while (!name.empty() && name.back() == 0)
                name.pop_back();
            // Replaces the short name that ReadLayerInfo stored just before calling this function.
            layer.name = name;
        } else if (key == "lsct" || key == "lsdk") {
            uint32_t type = b.U32();
            if (type > 3)
                Damaged();
            // BuildTree relies on this value: 3 marks the divider that starts a group's contents,
            // which comes before the group's own record in file order.
            layer.section = int(type);
            if (b.Left() >= 8) {
                // Both fields are read before the signature is tested, since they stand in that
                // order in the block. With the right signature, the blend key here overrides the
                // one from the layer record.
                std::string s2 = b.Key();
                std::string mode = NormaliseBlendKey(b.Key());
                if (s2 == "8BIM")
                    layer.blendKey = mode;
            }
        } else if (key == "brst") {
            // The colour channels excluded from blending, four bytes each.
            while (b.Left() >= 4) {
                uint32_t c = b.U32();
                // Shifting a 64-bit value by 64 or more is undefined, so larger numbers are
                // dropped. Channels 0 and 2 together give the mask 5.
                if (c < 64)
                    layer.restrictedChannels |= uint64_t(1) << c;
            }
        } else if (key == "lyid") {
            layer.id = b.U32();
        } else if (key == "iOpa") {
            layer.fillOpacity = b.U8();
        } else if (key == "vmsk" || key == "vsms") {
            b.U32(); // version
            layer.vectorMaskFlags = b.U32();
            layer.hasVectorMask = true;
            // The version and flags are already consumed, so b now stands at the first 26-byte
            // path record.
            ReadPathRecords(b, layer.vectorMask, image.width, image.height);
        } else if (key == "TySh") {
            b.U16();
            for (double& t : layer.transform)
                t = b.F64();
            b.U16();
            uint32_t dv = b.U32();
            // Descriptors are read only when their version is 16, here and in the effects and fill
            // blocks below.
            if (dv != 16)
                Damaged();
            layer.typeAttributes = ReadDescriptor(b, 0);
            layer.hasType = true;
        } else if (key == "lfx2") {
            b.U32();
            uint32_t dv = b.U32();
            if (dv != 16)
                Damaged();
            auto fx = ReadDescriptor(b, 0);
            fx->className = "layerEffects";
            fx->Remove("scale");
            fx->Remove("masterFXSwitch");
            Value v = DictValue(fx);
            // The effects are parked under a private key until BuildAttributes takes them out and
            // places them under layerSettings. The solid fill travels the same way as "__fill".
            layer.attributes->Put("__fx", v);
        } else if (key == "shmd") {
            uint32_t n = b.U32();
            // An item's header is 16 bytes: signature, key, four skipped bytes and a length. A
            // count whose headers alone could not fit is refused before the loop starts.
            if (uint64_t(n) * 16 > b.Left())
                Damaged();
            for (uint32_t i = 0; i < n; ++i) {
                b.Key();
                std::string mkey = b.Key();
                b.Skip(4);
                uint32_t mlen = b.U32();
                // The item's data is cut off before its key is examined, so each continue below
                // leaves b at the next item.
                Reader md = b.Sub(mlen);
                if (mkey != "cmls")
                    continue;
                md.U32();
                auto d = ReadDescriptor(md, 0);
                const Value* list = d->Find("layerSettings");
                if (!list || list->type != Value::Array)
                    continue;
                for (auto& item : list->array->items) {
                    if (item.type != Value::Dict)
                        continue;
                    const Value* ids = item.dict->Find("compList");
                    const Value* enab = item.dict->Find("enabled");
                    // Both the list of comp ids and the boolean are required. An entry lacking
                    // either one, or holding another type, is passed over without failing the
                    // file.
                    if (!ids || ids->type != Value::Array || !enab || enab->type != Value::Bool)
                        continue;
                    std::vector<int64_t> idList;
                    for (auto& idv : ids->array->items)
                        if (idv.type == Value::Int)
                            idList.push_back(idv.integer);
                    layer.compVisibility.emplace_back(idList, enab->integer != 0);
                }
            }
        } else if (key == "SoCo") {
            uint32_t dv = b.U32();
            if (dv != 16)
                Damaged();
            auto d = ReadDescriptor(b, 0);
            layer.hasSolidFill = true;
            Value v = DictValue(d);
            layer.attributes->Put("__fill", v);
        }
    }
}

// Reads a 32-bit length and proves that many bytes remain. It consumes the four length bytes but
// not the data, which the caller must still cut out or skip.
uint32_t CheckedLength(Reader& r)
{
    uint32_t len = r.U32();
    if (len > r.Left())
        Damaged();
    return len;
}

// Fills the image directly where it can, and hands back alpha names and kinds as lists, because
// ReadPsd cannot match them to planes until it knows how many channels are colour.
void ReadResources(ImageObj& image, Reader r, std::vector<std::string>& alphaNames,
                   std::vector<std::u16string>& alphaUnicode, std::vector<int>& displayKinds)
{
    while (r.Left() >= 12) {
        std::string sig = r.Key();
        if (sig != "8BIM" && sig != "MeSa" && sig != "AgHg" && sig != "PHUT" && sig != "DCSR")
            Damaged();
        uint16_t id = r.U16();
        uint8_t nameLen = r.U8();
        r.Skip(nameLen);
        // The length byte and the name together take an even number of bytes: an empty name is
        // followed by one pad byte, and a name of three characters by none.
        if ((nameLen + 1) % 2)
            r.Skip(1);
        uint32_t size = r.U32();
        Reader b = r.Sub(size);
        // Odd-sized data is followed by a pad byte that the size does not count. The test on Left
        // lets the last resource end without one.
        if (size % 2 && r.Left())
            r.Skip(1);
        if (id == 1064 && size >= 12) {
            b.U32();
            double ratio = b.F64();
            // A NaN fails both comparisons, so it is ignored like a zero, negative or huge ratio,
            // and the image keeps its previous aspect.
            if (ratio > 0 && ratio < 1000) {
                image.pixelAspect = ratio;
                image.hasPixelAspect = true;
            }
        } else if (id == 1006) {
            while (b.Left() > 0) {
                uint8_t n = b.U8();
                alphaNames.push_back(b.Bytes(n));
            }
        } else if (id == 1045) {
            while (b.Left() >= 4) {
                uint32_t n = b.U32();
                if (uint64_t(n) * 2 > b.Left())
                    Damaged();
                std::u16string s;
                for (uint32_t i = 0; i < n; ++i)
                    s += char16_t(b.U16());
                while (!s.empty() && s.back() == 0)
                    s.pop_back();
                alphaUnicode.push_back(s);
            }
        } else if (id == 1077) {
            b.U32();
            // Entries here are 13 bytes with the kind in the last one. Resource 1007 below uses
            // 14, with one more byte after the kind, and is read only while the list is still
            // empty.
            while (b.Left() >= 13) {
                b.Skip(12);
                displayKinds.push_back(b.U8());
            }
        } else if (id == 1007 && displayKinds.empty()) {
            while (b.Left() >= 14) {
                b.Skip(12);
                displayKinds.push_back(b.U8());
                b.Skip(1);
            }
        } else if (id == 1065 && size >= 4) {
            b.U32();
            auto d = ReadDescriptor(b, 0);
            const Value* list = d->Find("list");
            if (list && list->type == Value::Array)
                for (auto& item : list->array->items) {
                    if (item.type != Value::Dict)
                        continue;
                    CompInfo c;
                    if (const Value* n = item.dict->Find("name"); n && n->type == Value::String)
                        c.name = n->string;
                    c.id = IntOr(item.dict.get(), "compID", 0);
                    // The clamp makes the cast to 32 bits well defined: a negative number becomes
                    // 0 and one that is too large becomes UINT32_MAX.
                    c.captured = uint32_t(ClampToInt(double(IntOr(item.dict.get(), "capturedInfo", 0)), 0, UINT32_MAX));
                    image.comps.push_back(c);
                }
        }
    }
}

// Turns the parsed fields of a layer into the nested dictionary that replaces layer.attributes. It
// must run after ReadLayerBlocks, and it removes the parked entries from the old dictionary as it
// goes.
Ref<DictObj> BuildAttributes(LayerData& layer)
{
    auto attrs = layer.attributes;
    Value fx, fill;
    if (Value* v = attrs->Find("__fx")) {
        // The pointer leads into the dictionary's own item list, so the value is copied before
        // Remove destroys that item. The copy holds its own reference to the nested dictionary.
        fx = *v;
        attrs->Remove("__fx");
    }
    if (Value* v = attrs->Find("__fill")) {
        fill = *v;
        attrs->Remove("__fill");
    }
    auto result = NewDict("layer");
    result->Put("name", StringValue(layer.name));
    auto settings = NewDict("layerSettings");
    auto blend = NewDict("blendOptions");
    blend->Put("mode", EnumValue("blendMode", BlendName(layer.blendKey)));
    // Opacity is stored as a byte and answered in percent: 255 gives 100 and 128 gives about 50.2.
    blend->Put("opacity", UnitValue(layer.opacity * 100.0 / 255.0, "percentUnit"));
    blend->Put("fillOpacity", UnitValue(layer.fillOpacity * 100.0 / 255.0, "percentUnit"));
    blend->Put("channelRestrictions", ArrayValue(Make<ArrayObj>()));
    blend->Put("blendRange", ArrayValue(Make<ArrayObj>()));
    settings->Put("blendOptions", DictValue(blend));
    if (fx.dict)
        settings->Put("layerEffects", fx);
    if (layer.hasVectorMask) {
        auto vm = NewDict("vectorMask");
        // The bit of value 4 means the mask is switched off, so it is inverted to give "enabled".
        vm->Put("enabled", BoolValue((layer.vectorMaskFlags & 4) == 0));
        settings->Put("vectorMask", DictValue(vm));
    }
    if (fill.dict) {
        auto adj = NewDict("adjustmentLayer");
        auto solid = NewDict("solidColorLayer");
        if (const Value* c = fill.dict->Find("color"))
            solid->Put("color", *c);
        adj->Put("type", DictValue(solid));
        settings->Put("adjustment", DictValue(adj));
    }
    result->Put("layerSettings", DictValue(settings));
    return result;
}

// Rebuilds the group tree from the flat record list with a stack of open levels. The records
// divider, A, B, group G, C give G the children A and B, and a top level of G and C.
void BuildTree(ImageObj& image)
{
    std::vector<std::vector<LayerData*>> stack(1);
    for (auto& rec : image.records) {
        LayerData* l = rec.get();
        if (l->section == 3) {
            stack.emplace_back();
        } else if (l->IsGroup()) {
            // The bottom level must survive, so a group record without an open divider takes no
            // children from the stack and is added as an ordinary sibling.
            if (stack.size() > 1) {
                l->children = stack.back();
                stack.pop_back();
            }
            for (LayerData* c : l->children)
                c->parent = l;
            stack.back().push_back(l);
        } else {
            stack.back().push_back(l);
        }
        // Dividers stay in image.records but are left out of image.layers, so the two lists can
        // differ in length.
        if (l->section != 3)
            image.layers.push_back(l);
    }
    // Unclosed groups fold into the top level rather than losing layers.
    while (stack.size() > 1) {
        auto inner = stack.back();
        stack.pop_back();
        stack.back().insert(stack.back().end(), inner.begin(), inner.end());
    }
    image.top = stack.front();
    int64_t text = 0;
    int64_t nextId = 1;
    // New ids start above the highest one in the file, so they cannot collide with a stored id.
    // With ids 7, 0 and 0, the two unnumbered layers become 8 and 9.
    for (LayerData* l : image.layers)
        nextId = std::max(nextId, l->id + 1);
    for (LayerData* l : image.layers) {
        if (l->hasType)
            l->textIndex = text++;
        if (l->id == 0)
            l->id = nextId++;
    }
}

// A channel's stored length must be what its rectangle holds at the file's
// depth: raw data exactly, run-length data its row counts and the bytes
// they count. Data sized for another depth is damage, not pixels.
void CheckChannelLength(const ImageObj& image, const LayerData& layer, const ChannelRef& ch)
{
    GXLRect rect = layer.rect;
    if (ch.id == -2)
        rect = layer.maskRect;
    else if (ch.id < -2)
        return; // the real user mask's rectangle is not kept
    int64_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    // An empty rectangle passes with whatever length was stored. DecodeChannel likewise returns
    // early for one.
    if (w <= 0 || h <= 0)
        return;
    int depth = image.depth;
    // One-bit rows are rounded up to whole bytes, so a row of 10 samples takes 2 bytes.
    uint64_t rowBytes = depth == 1 ? uint64_t((w + 7) / 8) : uint64_t(w) * uint64_t(depth / 8);
    Reader r(image.file.data(), ch.offset + ch.length, ch.offset);
    uint16_t compression = r.U16();
    if (compression == 0) {
        // The 2 is the compression word, which the stored length includes. A 10 by 4 channel at 16
        // bits must have length 2 + 20 * 4 = 82.
        if (uint64_t(ch.length) != 2 + rowBytes * uint64_t(h))
            Damaged();
    } else if (compression == 1) {
        if (uint64_t(h) * 2 > r.Left())
            Damaged();
        uint64_t packed = 0;
        for (int64_t y = 0; y < h; ++y)
            packed += r.U16();
        // With three rows counted as 5, 4 and 6 bytes, exactly 15 bytes must follow the table. ZIP
        // data cannot be judged by its length, so its size is tested when DecodeChannel inflates
        // it.
        if (packed != r.Left())
            Damaged();
    }
}

// Reads the layer records first and then locates their channel data, which follows in one run. No
// samples are decoded here: DecodeLayer later uses the offsets and lengths stored by the second
// loop.
void ReadLayerInfo(ImageObj& image, Reader r)
{
    int16_t count = int16_t(r.U16());
    // A negative count is a flag as well as a number: its size is the number of layers, and its
    // sign says the first extra channel of the merged image is transparency.
    if (count < 0) {
        image.mergedAlpha = true;
        // -32768 has no positive counterpart in 16 bits and stays negative. Widened to unsigned 64
        // bits in the test below it becomes enormous, so it is refused there.
        count = int16_t(-count);
    }
    // Each record takes at least 34 bytes; more records than fit is damage.
    if (uint64_t(count) * 34 > r.Left())
        Damaged();
    for (int i = 0; i < count; ++i) {
        auto layer = std::make_unique<LayerData>();
        layer->attributes = NewDict();
        int32_t top = int32_t(r.U32()), left = int32_t(r.U32());
        int32_t bottom = int32_t(r.U32()), right = int32_t(r.U32());
        if (bottom < top || right < left)
            Damaged();
        // The edges are subtracted in 64 bits, because extreme 32-bit coordinates would overflow.
        // The limit also keeps later width times height products far inside 64 bits.
        if (int64_t(bottom) - top > 300000 || int64_t(right) - left > 300000)
            Damaged();
        layer->rect = {top, left, bottom, right};
        uint16_t nch = r.U16();
        if (nch > 56)
            Damaged();
        for (int c = 0; c < nch; ++c) {
            ChannelRef ch;
            // The id is signed: 0 and up are image channels, -1 is transparency and -2 is the user
            // mask. Lower ids are kept in the list so that their data is still stepped over.
            ch.id = int16_t(r.U16());
            ch.length = r.U32();
            layer->channels.push_back(ch);
        }
        if (r.Key() != "8BIM")
            Damaged();
        layer->blendKey = NormaliseBlendKey(r.Key());
        layer->opacity = r.U8();
        layer->clipping = r.U8();
        layer->flags = r.U8();
        r.U8();
        // The bit of value 2 means hidden, so a clear bit makes the layer visible.
        layer->visible = (layer->flags & 2) == 0;
        uint32_t extra = CheckedLength(r);
        // The rest of the record is parsed through x, so r already stands at the next record
        // however much of x gets used.
        Reader x = r.Sub(extra);
        uint32_t maskLen = CheckedLength(x);
        Reader m = x.Sub(maskLen);
        // Four edges of 4 bytes plus the default and flag bytes make 18. A shorter block,
        // including the usual empty one, leaves hasMask unset.
        if (maskLen >= 18) {
            int32_t mt = int32_t(m.U32()), ml = int32_t(m.U32());
            int32_t mb = int32_t(m.U32()), mr = int32_t(m.U32());
            if (mb < mt || mr < ml || int64_t(mb) - mt > 300000 || int64_t(mr) - ml > 300000)
                Damaged();
            layer->maskRect = {mt, ml, mb, mr};
            layer->maskDefault = m.U8();
            layer->maskFlags = m.U8();
            layer->hasMask = true;
        }
        uint32_t rangeLen = CheckedLength(x);
        Reader ranges = x.Sub(rangeLen);
        while (ranges.Left() >= 8) {
            std::array<uint8_t, 8> range{};
            for (uint8_t& v : range)
                v = ranges.U8();
            layer->blendRanges.push_back(range);
        }
        uint8_t nameLen = x.U8();
        std::string pascal = x.Bytes(nameLen);
        // The length byte and name are padded together to a multiple of four: a name of 4
        // characters takes 5 bytes and gets 3 more, a name of 3 gets none.
        size_t pad = (4 - (1 + nameLen) % 4) % 4;
        x.Skip(std::min<uint64_t>(pad, x.Left()));
        layer->name = FromUtf8(pascal);
        ReadLayerBlocks(image, *layer, x);
        image.records.push_back(std::move(layer));
    }
    // Channel data follows the records in the same order.
    for (auto& layer : image.records)
        for (auto& ch : layer->channels) {
            // Two bytes is the least a channel can take, since CheckChannelLength and the decoders
            // start by reading its compression word.
            if (ch.length > r.Left() || ch.length < 2)
                Damaged();
            // Pos is an offset into the whole file, not into this section, so the decoders can
            // build a fresh Reader from it at any later time.
            ch.offset = r.Pos();
            CheckChannelLength(image, *layer, ch);
            r.Skip(ch.length);
        }
}

void ReadGlobalBlocks(ImageObj& image, Reader r)
{
    while (r.Left() >= 12) {
        std::string sig = r.Key();
        if (sig != "8BIM" && sig != "8B64")
            Damaged();
        std::string key = r.Key();
        uint32_t len = CheckedLength(r);
        Reader b = r.Sub(len);
        if (key == "Lr16" || key == "Lr32") {
            // Here the layer section sits inside a tagged block. It is parsed only when the
            // ordinary place gave no records, so layers are not loaded twice.
            if (image.records.empty())
                ReadLayerInfo(image, b);
        } else if (key == "Txt2") {
            image.hasText = true;
            // The text data is only located, not parsed: its offset and length refer to
            // image.file, which keeps the bytes.
            image.textOffset = b.Pos();
            image.textLength = len;
        }
        while (r.Left() > 0 && r.PeekZero())
            r.Skip(1);
    }
}

} // namespace

// Parses the structure of the whole file but decodes no pixels. DecodeLayer and DecodeMerged do
// that later from image.file, so those bytes must stay unchanged as long as the image lives.
Ref<ImageObj> ReadPsd(std::vector<uint8_t> bytes)
{
    auto image = Make<ImageObj>();
    image->file = std::move(bytes);
    // The bytes are moved into the image first, because this Reader and those cut from it point
    // into that buffer.
    Reader r(image->file.data(), image->file.size(), 0);
    if (r.Left() < 26)
        Damaged();
    if (r.Key() != "8BPS")
        Unsupported();
    uint16_t version = r.U16();
    if (version != 1)
        Unsupported();
    r.Skip(6);
    image->channels = r.U16();
    image->height = r.U32();
    image->width = r.U32();
    image->depth = r.U16();
    image->mode = r.U16();
    if (image->channels < 1 || image->channels > 56)
        Damaged();
    if (image->width < 1 || image->width > 30000 || image->height < 1 || image->height > 30000)
        Damaged();
    if (image->depth != 1 && image->depth != 8 && image->depth != 16 && image->depth != 32)
        Damaged();
    switch (image->mode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9: break;
    default: Unsupported();
    }
    if (image->channels < ModeColorChannels(image->mode) && image->mode != GXL_MODE_MULTICHANNEL)
        Damaged();
    // One bit per sample and bitmap mode must come together. Either without the other is refused,
    // so later code can treat depth 1 as black and white.
    if ((image->depth == 1) != (image->mode == GXL_MODE_BITMAP))
        Damaged();
    if (image->mode == GXL_MODE_INDEXED && image->depth != 8)
        Damaged();
    image->space = Make<ColorSpaceObj>();
    image->space->mode = image->mode;
    uint32_t cmLen = CheckedLength(r);
    Reader cm = r.Sub(cmLen);
    if (image->mode == GXL_MODE_INDEXED) {
        // The palette is 256 reds, then 256 greens, then 256 blues. Bytes beyond those 768 are
        // ignored.
        if (cmLen < 768)
            Damaged();
        image->space->table.resize(768);
        std::memcpy(image->space->table.data(), image->file.data() + cm.Pos(), 768);
    }
    uint32_t resLen = CheckedLength(r);
    std::vector<std::string> alphaNames;
    std::vector<std::u16string> alphaUnicode;
    std::vector<int> kinds;
    ReadResources(*image, r.Sub(resLen), alphaNames, alphaUnicode, kinds);
    uint32_t lmLen = CheckedLength(r);
    Reader lm = r.Sub(lmLen);
    if (lmLen >= 4) {
        uint32_t liLen = CheckedLength(lm);
        if (liLen >= 2)
            ReadLayerInfo(*image, lm.Sub(liLen));
        else
            lm.Skip(liLen);
        if (lm.Left() >= 4) {
            uint32_t gmLen = CheckedLength(lm);
            lm.Skip(gmLen);
        }
        // Must come after ReadLayerInfo, since the global blocks look at whether image.records is
        // still empty.
        ReadGlobalBlocks(*image, lm);
    }
    if (r.Left() < 2)
        Damaged();
    // The offset points at the compression word, not at the samples, so DecodeMerged reads that
    // word again.
    image->mergedOffset = r.Pos();
    image->mergedLength = r.Left();
    {
        // The merged image is decoded late, but a short one is damage now.
        Reader m = r;
        uint16_t comp = m.U16();
        uint64_t rowBytes =
            image->depth == 1 ? uint64_t((image->width + 7) / 8) : uint64_t(image->width) * uint64_t(image->depth / 8);
        uint64_t rows = uint64_t(image->height) * uint64_t(image->channels);
        if (comp == 0) {
            // Spare bytes after the samples are accepted here, unlike in CheckChannelLength, where
            // a raw channel must match its size exactly.
            if (rowBytes * rows > m.Left())
                Damaged();
        } else if (comp == 1) {
            if (rows * 2 > m.Left())
                Damaged();
            uint64_t total = 0;
            for (uint64_t i = 0; i < rows; ++i)
                total += m.U16();
            if (total > m.Left())
                Damaged();
        } else if (comp != 2 && comp != 3) {
            Damaged();
        }
    }
    BuildTree(*image);
    for (auto& rec : image->records)
        rec->attributes = BuildAttributes(*rec);
    // Extra channels of the merged image: transparency first when the
    // layer count said so (or, without layers, when the file has one more
    // channel than its mode and no names for it), then the alpha channels.
    int colour = image->ColorChannels();
    int extra = image->channels - colour;
    int first = colour;
    if (extra > 0 && !image->mergedAlpha && image->records.empty() &&
        int(std::max(alphaNames.size(), alphaUnicode.size())) < extra)
        image->mergedAlpha = true;
    // For an RGB file with 5 channels and a negative layer count, colour is 3 and extra is 2:
    // plane 3 becomes transparency and plane 4 the single alpha.
    if (image->mergedAlpha && extra > 0) {
        ++first;
        --extra;
    } else {
        // A layer count may claim transparency when there is no extra channel to hold it. Clearing
        // the flag keeps DecodeMerged from treating a colour plane as transparency.
        image->mergedAlpha = false;
    }
    for (int i = 0; i < extra; ++i) {
        AlphaInfo a;
        a.plane = first + i;
        // The Unicode name wins over the byte name at the same position. An alpha beyond both
        // lists keeps its default name, and one beyond the kinds list gets kind 0.
        if (size_t(i) < alphaUnicode.size())
            a.name = alphaUnicode[size_t(i)];
        else if (size_t(i) < alphaNames.size())
            a.name = FromUtf8(alphaNames[size_t(i)]);
        size_t k = size_t(i);
        a.kind = k < kinds.size() ? kinds[k] : 0;
        image->alphas.push_back(a);
    }
    return image;
}

namespace {

// Decodes one channel of w x h samples at the image depth into 16-bit or
// byte samples of `out` (plane c).
void DecodeChannel(const ImageObj& image, Reader r, uint16_t compression, int64_t w, int64_t h, PixelsObj& out, int c,
                   std::vector<uint16_t>* rleCounts = nullptr)
{
    int depth = image.depth;
    if (w <= 0 || h <= 0)
        return; // an empty rectangle holds no samples, whatever follows
    uint64_t rowBytes = depth == 1 ? uint64_t((w + 7) / 8) : uint64_t(w) * uint64_t(depth / 8);
    uint64_t total = rowBytes * uint64_t(h);
    std::vector<uint8_t> raw;
    const uint8_t* src = nullptr;
    if (compression == 0) {
        if (total > r.Left())
            Damaged();
        src = image.file.data() + r.Pos();
    } else if (compression == 1) {
        std::vector<uint16_t> counts;
        // A layer channel carries its own table of row lengths in front of its data. The merged
        // image keeps one table for all channels up front, so DecodeMerged passes in the part for
        // this channel, with one count per row.
        if (!rleCounts) {
            if (uint64_t(h) * 2 > r.Left())
                Damaged();
            for (int64_t y = 0; y < h; ++y)
                counts.push_back(r.U16());
            rleCounts = &counts;
        }
        uint64_t packed = 0;
        for (uint16_t n : *rleCounts)
            packed += n;
        // Runs at most expand 128 times; more rows than that is damage.
        if (packed > r.Left() || total > packed * 128)
            Damaged();
        raw.resize(total);
        for (int64_t y = 0; y < h; ++y) {
            uint16_t n = (*rleCounts)[size_t(y)];
            Reader row = r.Sub(n);
            uint8_t* dst = raw.data() + uint64_t(y) * rowBytes;
            uint64_t filled = 0;
            while (row.Left() > 0) {
                int8_t k = int8_t(row.U8());
                // A control byte of 2 copies the next 3 bytes, -3 repeats the next byte 4 times,
                // and -128 does nothing.
                if (k >= 0) {
                    uint64_t len = uint64_t(k) + 1;
                    // The first test keeps a run from spilling into the next row or past the
                    // buffer, and the second keeps the copy inside this row's packed bytes.
                    if (filled + len > rowBytes || len > row.Left())
                        Damaged();
                    std::memcpy(dst + filled, image.file.data() + row.Pos(), len);
                    row.Skip(len);
                    filled += len;
                } else if (k != -128) {
                    uint64_t len = uint64_t(1 - k);
                    if (filled + len > rowBytes || row.Left() < 1)
                        Damaged();
                    std::memset(dst + filled, row.U8(), len);
                    filled += len;
                }
            }
            // The buffer starts as zeros, so without this test a row that unpacks short would pass
            // as picture data.
            if (filled != rowBytes)
                Damaged();
        }
        src = raw.data();
    } else if (compression == 2 || compression == 3) {
        raw.resize(total);
        uLongf outLen = uLongf(total);
        const uint8_t* in = image.file.data() + r.Pos();
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK)
            throw Failure{GXL_OUT_OF_MEMORY};
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = uInt(std::min<uint64_t>(r.Left(), 0xFFFFFFFFu));
        zs.next_out = raw.data();
        zs.avail_out = uInt(outLen);
        int rc = inflate(&zs, Z_FINISH);
        // The stream must end where the rectangle's samples do: more data is
        // another depth's or size's.
        bool ok = rc == Z_STREAM_END && zs.avail_out == 0;
        // The zlib state is freed before the result is judged, because Damaged throws and would
        // leak it.
        inflateEnd(&zs);
        if (!ok && total > 0)
            Damaged();
        if (compression == 3) {
            for (int64_t y = 0; y < h; ++y) {
                uint8_t* row = raw.data() + uint64_t(y) * rowBytes;
                // Undoes the prediction, in which samples after the first hold the difference from
                // their left neighbour, wrapping at 256. Stored 10, 5, 250 becomes 10, 15, 9. The
                // sum starts afresh on each row.
                if (depth == 8) {
                    for (int64_t x = 1; x < w; ++x)
                        row[x] = uint8_t(row[x] + row[x - 1]);
                } else if (depth == 16) {
                    uint16_t prev = 0;
                    for (int64_t x = 0; x < w; ++x) {
                        // Whole big-endian words are summed so that carries reach the high byte:
                        // 00 FF followed by 00 02 gives 255 and 257, which is written back as 01
                        // 01.
                        uint16_t v = uint16_t((row[2 * x] << 8) | row[2 * x + 1]);
                        v = uint16_t(v + prev);
                        prev = v;
                        row[2 * x] = uint8_t(v >> 8);
                        row[2 * x + 1] = uint8_t(v);
                    }
                } else if (depth == 32) {
                    // For floats the differences run byte by byte over the entire row, and only
                    // then are the bytes regrouped.
                    for (uint64_t i = 1; i < rowBytes; ++i)
                        row[i] = uint8_t(row[i] + row[i - 1]);
                    // A row stores the first bytes of its samples together, then the second bytes,
                    // and so on. With w = 2, sample 0 gathers bytes 0, 2, 4 and 6. The copy is
                    // needed because regrouping in place would overwrite bytes not yet read.
                    std::vector<uint8_t> tmp(row, row + rowBytes);
                    for (int64_t x = 0; x < w; ++x)
                        for (int b = 0; b < 4; ++b)
                            row[4 * x + b] = tmp[size_t(b * w + x)];
                }
            }
        }
        src = raw.data();
    } else {
        Damaged();
    }
    // The caller must already have allocated this plane for w times h samples, since the copies
    // below do not test its size.
    auto& plane = out.planes[size_t(c)];
    int64_t n = w * h;
    if (depth == 8) {
        std::memcpy(plane.data(), src, size_t(n));
    } else if (depth == 1) {
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                // The leftmost sample is the highest bit, and a set bit is black. Sample 10 of a
                // row is in byte 1, shifted down by 5.
                bool black = (src[uint64_t(y) * rowBytes + uint64_t(x / 8)] >> (7 - x % 8)) & 1;
                plane[size_t(y * w + x)] = black ? 0 : 255;
            }
    } else if (depth == 16) {
        auto* dst = reinterpret_cast<uint16_t*>(plane.data());
        for (int64_t i = 0; i < n; ++i) {
            uint16_t v = uint16_t((src[2 * i] << 8) | src[2 * i + 1]);
            // Adding 32767 before dividing rounds to the nearest step, so 65535 maps to exactly
            // 32768. The largest sum is 2147483647, which still fits 32 bits.
            dst[i] = uint16_t((uint32_t(v) * 32768u + 32767u) / 65535u);
        }
    } else {
        auto* dst = reinterpret_cast<float*>(plane.data());
        for (int64_t i = 0; i < n; ++i) {
            // The file's big-endian bytes are joined by shifts, which works on a host of either
            // byte order, and memcpy then moves the bits into a float without breaking aliasing
            // rules.
            uint32_t bits = (uint32_t(src[4 * i]) << 24) | (uint32_t(src[4 * i + 1]) << 16) |
                            (uint32_t(src[4 * i + 2]) << 8) | src[4 * i + 3];
            float f;
            std::memcpy(&f, &bits, 4);
            dst[i] = f;
        }
    }
}

// CMYK files store ink inverted; the library answers ink amounts.
void InvertPlane(PixelsObj& p, int c)
{
    // Working through Get and Set, on the 0 to 1 scale, lets one loop serve every depth.
    int64_t n = p.Width() * p.Height();
    for (int64_t i = 0; i < n; ++i)
        p.Set(c, i, 1.0f - p.Get(c, i));
}

} // namespace

// Decodes on first use and keeps the result in the layer. layer.decoded is assigned last, so a
// failure part way leaves it empty and the next call starts again.
void DecodeLayer(ImageObj& image, LayerData& layer)
{
    if (layer.decoded)
        return;
    int colour = image.ColorChannels();
    auto px = NewPixels(image, layer.rect, image.depth, true);
    int alpha = colour;
    // The planes are the colour channels followed by one for transparency, which exists even when
    // the file stores none.
    px->Allocate(colour + 1);
    bool hasAlpha = false;
    for (auto& ch : layer.channels) {
        // Skips channels beyond the mode's colours and masks below -2. Without this, a high id
        // would index past the allocated planes.
        if (ch.id >= colour || ch.id < -2)
            continue;
        Reader r(image.file.data(), ch.offset + ch.length, ch.offset);
        uint16_t comp = r.U16();
        if (ch.id == -2) {
            if (!layer.hasMask)
                continue;
            // The mask has its own rectangle, which can differ from the layer's, so it is decoded
            // into a separate one-plane picture.
            auto m = NewPixels(image, layer.maskRect, image.depth, false);
            m->Allocate(1);
            DecodeChannel(image, r, comp, m->Width(), m->Height(), *m, 0);
            layer.userMask = m;
            continue;
        }
        int c = ch.id == -1 ? alpha : ch.id;
        DecodeChannel(image, r, comp, px->Width(), px->Height(), *px, c);
        if (ch.id == -1)
            hasAlpha = true;
        else if (image.mode == GXL_MODE_CMYK)
            InvertPlane(*px, c);
    }
    // Fresh planes are zero, which would make a layer without stored transparency fully invisible,
    // so the plane is filled with full opacity instead.
    if (!hasAlpha) {
        int64_t n = px->Width() * px->Height();
        for (int64_t i = 0; i < n; ++i)
            px->Set(alpha, i, 1.0f);
    }
    // A layer that stores only its first colour channel is grey: that
    // channel stands for every colour channel.
    bool firstOnly = colour > 1;
    // The copy needs channel 0 present and no other colour channel. A layer with channels 0 and 1
    // but not 2 is left alone, and its missing plane stays zero.
    bool haveFirst = false;
    for (auto& ch : layer.channels) {
        if (ch.id == 0)
            haveFirst = true;
        else if (ch.id > 0 && ch.id < colour)
            firstOnly = false;
    }
    if (firstOnly && haveFirst)
        for (int c = 1; c < colour; ++c)
            px->planes[size_t(c)] = px->planes[0];
    layer.decoded = px;
}

// Decodes the flattened picture on first use. As in DecodeLayer, the result is stored last, so an
// exception leaves image.merged empty.
void DecodeMerged(ImageObj& image)
{
    if (image.merged)
        return;
    GXLRect rect{0, 0, image.height, image.width};
    auto px = NewPixels(image, rect, image.depth, image.mergedAlpha);
    px->Allocate(image.channels);
    Reader r(image.file.data(), image.mergedOffset + image.mergedLength, image.mergedOffset);
    uint16_t comp = r.U16();
    int64_t h = image.height;
    std::vector<std::vector<uint16_t>> counts;
    if (comp == 1) {
        if (uint64_t(h) * 2 * uint64_t(image.channels) > r.Left())
            Damaged();
        // The row counts of all channels stand together ahead of the data, so they must be read in
        // full before the first plane can be found.
        counts.resize(size_t(image.channels));
        for (auto& cc : counts)
            for (int64_t y = 0; y < h; ++y)
                cc.push_back(r.U16());
    }
    uint64_t rowBytes =
        image.depth == 1 ? uint64_t((image.width + 7) / 8) : uint64_t(image.width) * uint64_t(image.depth / 8);
    for (int c = 0; c < image.channels; ++c) {
        if (comp == 0) {
            Reader pr = r.Sub(rowBytes * uint64_t(h));
            DecodeChannel(image, pr, 0, image.width, h, *px, c);
        } else if (comp == 1) {
            uint64_t len = 0;
            for (uint16_t n : counts[size_t(c)])
                len += n;
            // The sum of a channel's row counts is its packed size, and cutting that much off
            // moves r to the start of the next channel.
            Reader pr = r.Sub(len);
            DecodeChannel(image, pr, 1, image.width, h, *px, c, &counts[size_t(c)]);
        } else if (comp == 2 || comp == 3) {
            // One zlib stream holds every plane, row after row.
            if (c == 0) {
                // The stream is inflated once, as a single picture h times channels rows tall,
                // then sliced into planes. Prediction restarts on each row, so stacking the planes
                // does not disturb it.
                GXLRect all{0, 0, h * image.channels, image.width};
                auto tmp = NewPixels(image, all, image.depth, false);
                tmp->Allocate(1);
                DecodeChannel(image, r, comp, image.width, h * image.channels, *tmp, 0);
                size_t planeBytes = px->planes[0].size();
                for (int k = 0; k < image.channels; ++k)
                    std::memcpy(px->planes[size_t(k)].data(), tmp->planes[0].data() + planeBytes * size_t(k),
                                planeBytes);
            }
        } else {
            Damaged();
        }
        // By this point plane c is filled in every format, because the ZIP case fills all planes
        // in the first turn. Planes from 4 up are transparency or alphas and are not ink, so they
        // stay as stored.
        if (image.mode == GXL_MODE_CMYK && c < 4)
            InvertPlane(*px, c);
    }
    image.merged = px;
}

} // namespace gxl
