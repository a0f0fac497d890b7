// The library's C entry points: start and stop, handles, images, layers,
// dictionaries, strings, pixels, paths, streams and the test hooks. Every
// entry runs under one library lock and turns internal failures into codes.
#include "GXLImage.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

using namespace gxl;

namespace {

// Checks what callers pass in, hands the work to the reading, compositing and dictionary code, and
// turns the outcome into result codes. Entries that work on handles share one shape: GXL_BEGIN
// locks, checks the start count and takes a forced failure, As checks the handle's kind, Out
// checks the output pointer, and a thrown Failure becomes the returned code in GXL_END. Changes to
// layers drop the cached recomposed picture, so that the next composite is built from the new
// state. Layer, comp and alpha handles hold a share of their image, because they refer to data
// inside it.
std::recursive_mutex& Mu()
{
    static std::recursive_mutex m;
    return m;
}

// Zero or less means stopped, and GXL_BEGIN then refuses the call. The count is read and changed
// under Mu().
int32_t g_starts = 0;
// Zero means that GXLInit has not set a budget yet; MemoryBudget then works one out itself.
uint64_t g_budget = 0;
// Set together with g_free or not at all, so that a block goes back to the partner of the function
// that made it.
void* (*g_alloc)(size_t) = nullptr;
void (*g_free)(void*) = nullptr;
// Grows with each message until GXLTestClearDebugText empties it; GXLShutdown leaves it as it is.
std::string g_debug;
std::vector<std::pair<std::string, GXLErr>> g_forced;

// Takes the oldest forced failure queued for this name and removes it, so each entry acts on one
// call only. Two entries for the same name fail the next two calls in the order they were queued.
// A queued code of GXL_OK is used up too, but lets the call run.
GXLErr TakeForced(const char* name)
{
    for (auto it = g_forced.begin(); it != g_forced.end(); ++it)
        if (it->first == name) {
            GXLErr e = it->second;
            g_forced.erase(it);
            return e;
        }
    return GXL_OK;
}

uint64_t PhysicalMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 for a value it cannot tell; 4 GiB is then assumed, so that the budget
    // never comes out as zero or as a huge unsigned number.
    if (pages <= 0 || size <= 0)
        return uint64_t(4) << 30;
    return uint64_t(pages) * uint64_t(size);
}

// Turns an untyped handle into its object type. The static_cast checks nothing by itself, so Check
// has to run first with the kind that belongs to T; a mismatch between kind and T would read the
// object as the wrong struct. Retain and release pass GXL_KIND_ANY, since they need only the
// common base.
template <class T>
T* As(GXLRef ref, int32_t kind)
{
    if (GXLErr e = Check(ref, kind))
        throw Failure{e};
    return static_cast<T*>(ref);
}

// Called before an output is written. Calls that make a new object should run it before the object
// is made, so that a null pointer is refused early.
template <class T>
void Out(T* out)
{
    if (!out)
        throw Failure{GXL_BAD_ARGUMENT};
}

std::string KeyOf(const char* key)
{
    // Building a std::string from a null pointer is undefined, so null is turned into a failure
    // first.
    if (!key)
        throw Failure{GXL_BAD_ARGUMENT};
    return key;
}

// Finds a value of the wanted kind, or throws: GXL_KEY_MISSING when the key is absent,
// GXL_WRONG_KIND when the value is of another kind. The reference points into the dictionary, so
// it is used before anything changes that dictionary.
const Value& Lookup(GXLDict dict, const char* key, Value::Type type)
{
    DictObj* d = As<DictObj>(dict, GXL_KIND_DICT);
    const Value* v = d->Find(KeyOf(key));
    if (!v)
        throw Failure{GXL_KEY_MISSING};
    // Real, Int and UnitReal stand in for one another: an Int 75 can be read as the real 75.0.
    // Bool stays outside the group, so reading an Int as a Bool fails.
    bool numeric = type == Value::Real || type == Value::Int || type == Value::UnitReal;
    bool isNumeric = v->type == Value::Real || v->type == Value::Int || v->type == Value::UnitReal;
    if (v->type != type && !(numeric && isNumeric))
        throw Failure{GXL_WRONG_KIND};
    return *v;
}

// Detach hands the one reference over to the caller, who must release it.
GXLString NewString(const std::u16string& s)
{
    auto str = Make<StringObj>();
    str->text = s;
    return str.Detach();
}

GXLString NewString(const std::string& utf8) { return NewString(FromUtf8(utf8)); }

// The handle keeps a plain pointer to the LayerData, which the image's records own. The share of
// the image is what keeps that pointer valid after the caller releases the image handle.
GXLLayer NewLayerHandle(ImageObj* image, LayerData* data)
{
    auto l = Make<LayerObj>();
    l->image = Ref<ImageObj>::Share(image);
    l->data = data;
    return l.Detach();
}

// Meant for values that passed a numeric Lookup: an Int keeps its number in integer, a Real or
// UnitReal in real.
double NumberValue(const Value& v) { return v.type == Value::Int ? double(v.integer) : v.real; }

// Returns a copy of the text, so the result does not depend on how long the handle lives.
std::u16string StringArg(GXLString s) { return As<StringObj>(s, GXL_KIND_STRING)->text; }

std::string PathArg(GXLString s)
{
    std::string path = ToUtf8(StringArg(s));
    // A string handle may hold zero characters inside it, while file calls stop at the first zero.
    // Without this check "a\0b" would open the file "a".
    if (path.empty() || path.find('\0') != std::string::npos)
        throw Failure{GXL_BAD_ARGUMENT};
    return path;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw Failure{GXL_FILE_NOT_FOUND};
    f.seekg(0, std::ios::end);
    std::streamoff size = f.tellg();
    // tellg answers -1 when the stream has failed, for instance on something that cannot be
    // positioned. It is caught here, before the size is turned into an unsigned buffer length.
    if (size < 0)
        throw Failure{GXL_FILE_NOT_FOUND};
    f.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A file that yields fewer bytes than its measured size counts as damaged, not as missing. An
    // empty file skips the read and gives an empty buffer.
    if (size && !f.read(reinterpret_cast<char*>(bytes.data()), size))
        throw Failure{GXL_DAMAGED_FILE};
    return bytes;
}

// Whether target is value itself or held anywhere inside it; putting a
// container into something it holds would make a cycle.
bool Holds(const Value& value, const GXLObject* target, int depth = 0)
{
    // Limits the recursion. Beyond this depth the answer is yes, so the caller refuses the
    // insertion instead of running out of stack.
    if (depth > 10000)
        return true;
    if (value.dict) {
        if (value.dict.get() == target)
            return true;
        for (auto& kv : value.dict->items)
            if (Holds(kv.second, target, depth + 1))
                return true;
    }
    if (value.array) {
        if (value.array.get() == target)
            return true;
        for (auto& item : value.array->items)
            if (Holds(item, target, depth + 1))
                return true;
    }
    return false;
}

// Called after a change to what the layers show. It sets the changed flag and drops the picture
// recomposed from the earlier state; the merged picture decoded from the file stays, since the
// file has not changed.
void MarkChanged(ImageObj& image)
{
    image.changed = true;
    image.recomposed = Ref<PixelsObj>();
}

struct StreamObj : GXLObject {
    StreamObj() : GXLObject(GXL_KIND_WRITE_STREAM) {}
    // A copy of the caller's record, so that the record itself may go away after
    // GXLCreateWriteStream.
    GXLWriteStreamProcs procs{};
    // Only the pointer is kept; what it points to has to outlive the stream's last use.
    void* context = nullptr;
};

} // namespace

namespace gxl {
// Answers a usable budget even before the first GXLInit: half the physical memory, the same
// default that GXLInit starts from.
uint64_t MemoryBudget() { return g_budget ? g_budget : PhysicalMemory() / 2; }
void DebugText(const std::string& text) { g_debug += text + "\n"; }
int64_t CountLive(int32_t kind);
} // namespace gxl

// Opens an entry body. The lock comes first because the start count and the forced list are
// shared, and it is recursive because callbacks run while it is held and may call back in. A
// stopped library answers before the forced list is looked at, so a queued failure waits for a
// call that gets through. A forced failure returns before the arguments are checked, with the
// outputs untouched.
#define GXL_BEGIN(name)                                \
    std::lock_guard<std::recursive_mutex> lock_(Mu()); \
    if (g_starts <= 0)                                 \
        return GXL_NOT_STARTED;                        \
    if (GXLErr forced_ = TakeForced(name))             \
        return forced_;                                \
    try {
// Closes the try block of GXL_BEGIN, so the two are used as a pair. No exception may cross the C
// boundary: Failure carries its own code, a failed allocation becomes GXL_OUT_OF_MEMORY, and
// anything else becomes GXL_BAD_ARGUMENT. Falling off the end of the body means success.
#define GXL_END                                                 \
    }                                                           \
    catch (const Failure& f) { return f.code; }                 \
    catch (const std::bad_alloc&) { return GXL_OUT_OF_MEMORY; } \
    catch (...) { return GXL_BAD_ARGUMENT; }                    \
    return GXL_OK;

extern "C" {

// Checks the record on every call but applies it only when the count goes from 0 to 1. A later
// start only raises the count, and its allocators and configure callback are ignored. GXL_BEGIN is
// not used here, because it would refuse a library that is not started.
GXLErr GXLInit(int32_t form, const void* record)
{
    std::lock_guard<std::recursive_mutex> lock(Mu());
    if (!record || (form != GXL_INIT_CONFIG_RECORD && form != GXL_INIT_SHORT_RECORD))
        return GXL_BAD_ARGUMENT;
    // Both record layouts begin with the 32-bit version number, so it can be read before the form
    // is told apart.
    if (*static_cast<const uint32_t*>(record) != 1)
        return GXL_BAD_ARGUMENT;
    // The count goes up before the configure callback runs. The callback needs the dictionary
    // functions, and those answer GXL_NOT_STARTED while the count is 0.
    if (g_starts++ > 0)
        return GXL_OK;
    // Settings from an earlier start are cleared first, so a short record gets the default budget
    // and the C heap.
    g_budget = PhysicalMemory() / 2;
    g_alloc = nullptr;
    g_free = nullptr;
    if (form == GXL_INIT_CONFIG_RECORD) {
        auto* cfg = static_cast<const GXLConfigRecord*>(record);
        if (cfg->allocate && cfg->release) {
            g_alloc = cfg->allocate;
            g_free = cfg->release;
        }
        if (cfg->configure) {
            try {
                auto outer = NewDict();
                auto prefs = NewDict("preferences");
                prefs->Put("memoryUsagePercent", IntValue(50));
                outer->Put("preferences", DictValue(prefs));
                // Runs under the lock; the calls it makes on the same thread pass because the
                // mutex is recursive.
                GXLErr rc = cfg->configure(outer.get());
                // Read again through the outer dictionary and not through prefs, since the
                // callback may have put another dictionary in its place.
                const DictObj* p = SubDict(outer.get(), "preferences");
                double percent = NumberOr(p, "memoryUsagePercent", 50);
                // Only a share above 0 and up to 100 is taken; on a machine with 16 GiB, 25 gives
                // a budget of 4 GiB. With any other value, a failed callback or an exception the
                // half set above stays, and the start still succeeds.
                if (rc == GXL_OK && percent > 0 && percent <= 100)
                    g_budget = uint64_t(double(PhysicalMemory()) * percent / 100.0);
            } catch (...) {
            }
        }
    }
    return GXL_OK;
}

GXLErr GXLShutdown(void)
{
    std::lock_guard<std::recursive_mutex> lock(Mu());
    if (g_starts <= 0)
        return GXL_NOT_STARTED;
    // Only the last matching call resets the state. Forced failures still waiting are dropped
    // then, so they do not reach into the next start.
    if (--g_starts == 0) {
        g_forced.clear();
        g_alloc = nullptr;
        g_free = nullptr;
    }
    return GXL_OK;
}

void* GXLMalloc(uint64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(Mu());
    // The size limit of 2^48 bytes comes before the cast to size_t and keeps absurd requests away
    // from the allocator.
    if (g_starts <= 0 || size > (uint64_t(1) << 48))
        return nullptr;
    if (TakeForced("GXLMalloc"))
        return nullptr;
    // malloc(0) may answer null, which a caller would read as a failure, so an empty request
    // becomes one byte.
    size_t n = size_t(size ? size : 1);
    return g_alloc ? g_alloc(n) : std::malloc(n);
}

// Works without a started library. It uses the release function in force now, so a block has to be
// freed while the allocator pair that made it is still set.
void GXLFree(void* block)
{
    if (!block)
        return;
    std::lock_guard<std::recursive_mutex> lock(Mu());
    if (g_free)
        g_free(block);
    else
        std::free(block);
}

GXLErr GXLRetain(GXLRef ref)
{
    GXL_BEGIN("GXLRetain")
    RetainObject(As<GXLObject>(ref, GXL_KIND_ANY));
    GXL_END
}

GXLErr GXLRelease(GXLRef ref)
{
    GXL_BEGIN("GXLRelease")
    ReleaseObject(As<GXLObject>(ref, GXL_KIND_ANY));
    GXL_END
}

GXLErr GXLFreeUnusedVM(void)
{
    GXL_BEGIN("GXLFreeUnusedVM")
    // Caches are copied out to callers, so every cache is unheld here.
    for (GXLObject* o : RetainLive(GXL_KIND_IMAGE)) {
        auto* im = static_cast<ImageObj*>(o);
        // Drops the cached pictures of each live image; they are decoded or composed again when
        // next asked for. The loop goes over records and not layers, so layers already removed
        // give up their pixels too.
        im->merged = Ref<PixelsObj>();
        im->recomposed = Ref<PixelsObj>();
        for (auto& rec : im->records)
            if (!rec->channels.empty()) { // layers made in memory keep their only pixels
                rec->decoded = Ref<PixelsObj>();
                rec->userMask = Ref<PixelsObj>();
            }
        // Balances the reference that RetainLive took to keep the image alive during the loop.
        ReleaseObject(o);
    }
    GXL_END
}

// ---- Images ----

GXLErr GXLCreateImageFromFile(GXLImage* out, GXLString path)
{
    GXL_BEGIN("GXLCreateImageFromFile")
    Out(out);
    *out = nullptr;
    // The output is set to null beforehand and filled only after the whole file has been read, so
    // a failed read leaves null and no half-built image.
    auto image = ReadPsd(ReadFile(PathArg(path)));
    *out = image.Detach();
    GXL_END
}

GXLErr GXLImageIsSupported(GXLString path, uint8_t* outSupported)
{
    GXL_BEGIN("GXLImageIsSupported")
    Out(outSupported);
    *outSupported = 0;
    std::ifstream f(PathArg(path), std::ios::binary);
    if (!f)
        throw Failure{GXL_FILE_NOT_FOUND};
    unsigned char head[6] = {};
    // The first four bytes are the signature and the next two a big-endian number that must be 1.
    // A file shorter than six bytes is a plain no with GXL_OK; only a file that cannot be opened
    // is an error.
    f.read(reinterpret_cast<char*>(head), 6);
    *outSupported = f.gcount() == 6 && std::memcmp(head, "8BPS", 4) == 0 && head[4] == 0 && head[5] == 1;
    GXL_END
}

GXLErr GXLGetImageBounds(GXLImage image, GXLRect* out)
{
    GXL_BEGIN("GXLGetImageBounds")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = GXLRect{0, 0, im->height, im->width};
    GXL_END
}

GXLErr GXLGetImageComposite(GXLImage image, GXLPixels* out)
{
    GXL_BEGIN("GXLGetImageComposite")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = ImageComposite(*im).Detach();
    GXL_END
}

GXLErr GXLGetImageCompositeColorSpace(GXLImage image, GXLColorSpace* out)
{
    GXL_BEGIN("GXLGetImageCompositeColorSpace")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = Ref<ColorSpaceObj>::Share(im->space.get()).Detach();
    GXL_END
}

GXLErr GXLGetImageLayerCount(GXLImage image, int64_t* out)
{
    GXL_BEGIN("GXLGetImageLayerCount")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = int64_t(im->layers.size());
    GXL_END
}

GXLErr GXLGetImageLayer(GXLImage image, int64_t index, GXLLayer* out)
{
    GXL_BEGIN("GXLGetImageLayer")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    // The index is compared as a signed number before the cast, as -1 turned into size_t would be
    // a huge position.
    if (index < 0 || index >= int64_t(im->layers.size()))
        throw Failure{GXL_BAD_ARGUMENT};
    *out = NewLayerHandle(im, im->layers[size_t(index)]);
    GXL_END
}

GXLErr GXLGetImageLayerByID(GXLImage image, int64_t id, GXLLayer* out)
{
    GXL_BEGIN("GXLGetImageLayerByID")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    // A linear search over the present layers; an id that belongs only to a removed layer is not
    // found.
    for (LayerData* l : im->layers)
        if (l->id == id) {
            *out = NewLayerHandle(im, l);
            return GXL_OK;
        }
    throw Failure{GXL_BAD_ARGUMENT};
    GXL_END
}

GXLErr GXLGetImageTopLayerCount(GXLImage image, int64_t* out)
{
    GXL_BEGIN("GXLGetImageTopLayerCount")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = int64_t(im->top.size());
    GXL_END
}

GXLErr GXLGetImageTopLayer(GXLImage image, int64_t index, GXLLayer* out)
{
    GXL_BEGIN("GXLGetImageTopLayer")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    if (index < 0 || index >= int64_t(im->top.size()))
        throw Failure{GXL_BAD_ARGUMENT};
    *out = NewLayerHandle(im, im->top[size_t(index)]);
    GXL_END
}

GXLErr GXLGetImageState(GXLImage image, GXLImageState* out)
{
    GXL_BEGIN("GXLGetImageState")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    // The snapshot holds visibility, attributes, offsets, the changed flag and the applied comp,
    // but no pixels. The attributes are copied deeply, so later edits to the layer do not reach
    // into the snapshot.
    auto st = Make<StateObj>();
    for (LayerData* l : im->layers)
        st->layers.push_back({l, l->visible, DeepCopy(*l->attributes), l->dx, l->dy});
    st->changed = im->changed;
    st->appliedComp = im->appliedComp;
    *out = st.Detach();
    GXL_END
}

GXLErr GXLSetImageState(GXLImage image, GXLImageState state)
{
    GXL_BEGIN("GXLSetImageState")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    auto* st = As<StateObj>(state, GXL_KIND_IMAGE_STATE);
    // All layers are checked before any is touched, so a refused state leaves the image as it was.
    // A snapshot that names a layer removed since then fails here as well. Layers added after the
    // snapshot are not in it and keep their settings.
    for (auto& snap : st->layers) {
        if (std::find(im->layers.begin(), im->layers.end(), snap.layer) == im->layers.end())
            throw Failure{GXL_BAD_ARGUMENT}; // a state of another image
    }
    for (auto& snap : st->layers) {
        snap.layer->visible = snap.visible;
        // Copied again on the way back, so that the same state can be applied more than once.
        snap.layer->attributes = DeepCopy(*snap.attributes);
        snap.layer->dx = snap.dx;
        snap.layer->dy = snap.dy;
    }
    // The flag goes back to its value in the snapshot. MarkChanged would force it to true, so the
    // recomposed picture is dropped by hand below.
    im->changed = st->changed;
    im->appliedComp = st->appliedComp;
    im->recomposed = Ref<PixelsObj>();
    GXL_END
}

GXLErr GXLGetImageTextDocument(GXLImage image, uint8_t* outHas, GXLWriteStream stream)
{
    GXL_BEGIN("GXLGetImageTextDocument")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    auto* st = As<StreamObj>(stream, GXL_KIND_WRITE_STREAM);
    Out(outHas);
    *outHas = 0;
    // An image without a text document is not an error: the answer is 0 and the stream is not
    // touched.
    if (!im->hasText)
        return GXL_OK;
    const uint8_t* data = im->file.data() + im->textOffset;
    int64_t total = int64_t(im->textLength);
    // The order is allocate, seek to 0, then the writes, so the receiver knows the full size
    // before the first byte comes.
    if (st->procs.allocate && st->procs.allocate(st->context, total) != 0)
        throw Failure{GXL_STREAM_FAILED};
    if (st->procs.seek && st->procs.seek(st->context, 0) != 0)
        throw Failure{GXL_STREAM_FAILED};
    const int64_t chunk = 65536;
    // Sends the text in pieces of at most 65,536 bytes: 150,000 bytes go out as 65,536, 65,536 and
    // 18,928. If a later piece fails, the earlier ones have already been delivered, and outHas
    // stays 0.
    for (int64_t pos = 0; pos < total; pos += chunk) {
        int64_t n = std::min(chunk, total - pos);
        if (!st->procs.write || st->procs.write(st->context, data + pos, n) != 0)
            throw Failure{GXL_STREAM_FAILED};
    }
    *outHas = 1;
    GXL_END
}

GXLErr GXLCreateLayer(GXLLayer* out, GXLDict description, GXLImage image, int64_t index)
{
    GXL_BEGIN("GXLCreateLayer")
    Out(out);
    *out = nullptr;
    auto* d = As<DictObj>(description, GXL_KIND_DICT);
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    // An index equal to the count is allowed here, unlike in the lookups, because it means
    // insertion after the last layer.
    if (index < 0 || index > int64_t(im->layers.size()))
        throw Failure{GXL_BAD_ARGUMENT};
    // Follows using, type and color down through the description. The result is checked once at
    // the end, so a gap at any level is reported as GXL_KEY_MISSING.
    const DictObj* solid = SubDict(SubDict(d, "using"), "type");
    const DictObj* color = SubDict(solid, "color");
    if (!color)
        throw Failure{GXL_KEY_MISSING};
    // The colour in additive RGB, grey, CMYK ink or Lab, then into the image's mode.
    double rgb[3] = {0, 0, 0};
    const std::string& cls = color->className;
    double ink[4] = {0, 0, 0, 0};
    bool isCmyk = false;
    // The class name or a telltale key decides the kind of colour, and the first match wins;
    // whatever matches none is read as RGB with components from 0 to 255.
    if (cls == "grayscaleFloat" || cls == "grayscale" || color->Find("gray")) {
        double g = NumberOr(color, "gray", 0);
        // Grey comes either as a fraction or as a percentage: 0.5 is kept, and 50 becomes 0.5.
        if (g > 1)
            g /= 100.0;
        rgb[0] = rgb[1] = rgb[2] = g;
    } else if (cls == "CMYKColorClass" || color->Find("cyan")) {
        ink[0] = NumberOr(color, "cyan", 0) / 100;
        ink[1] = NumberOr(color, "magenta", 0) / 100;
        ink[2] = NumberOr(color, "yellowColor", 0) / 100;
        ink[3] = NumberOr(color, "black", 0) / 100;
        // Black covers its share and the ink covers part of what is left. Cyan 50 % with black 20
        // % gives red 1 - (0.8 * 0.5 + 0.2) = 0.4. The ink values are kept as well, so a CMYK
        // image receives them without a round trip through RGB.
        for (int k = 0; k < 3; ++k)
            rgb[k] = 1 - ((1 - ink[3]) * ink[k] + ink[3]);
        isCmyk = true;
    } else if (cls == "labColor" || color->Find("luminance")) {
        // A single Lab pixel is built so that the colour takes the same conversion as whole
        // pictures. Samples run from 0 to 1: luminance is divided by 100, and a and b are moved
        // from -128..127 to 0..255 first.
        auto lab = Make<PixelsObj>();
        lab->bounds = {0, 0, 1, 1};
        lab->space = Make<ColorSpaceObj>();
        lab->space->mode = GXL_MODE_LAB;
        lab->depth = 32;
        lab->Allocate(3);
        lab->Set(0, 0, float(NumberOr(color, "luminance", 0) / 100));
        lab->Set(1, 0, float((NumberOr(color, "a", 0) + 128) / 255));
        lab->Set(2, 0, float((NumberOr(color, "b", 0) + 128) / 255));
        auto conv = ConvertToRgb(*lab, 32);
        for (int k = 0; k < 3; ++k)
            rgb[k] = conv->Get(k, 0);
    } else {
        rgb[0] = NumberOr(color, "red", 0) / 255;
        rgb[1] = NumberOr(color, "green", 0) / 255;
        rgb[2] = NumberOr(color, "blue", 0) / 255;
    }
    auto layer = std::make_unique<LayerData>();
    layer->rect = {0, 0, im->height, im->width};
    layer->name = u"Color Fill";
    layer->hasSolidFill = true;
    int colour = im->ColorChannels();
    auto px = NewPixels(*im, layer->rect, im->depth, true);
    px->Allocate(colour + 1);
    float v[4] = {0, 0, 0, 0};
    if (im->mode == GXL_MODE_RGB) {
        for (int k = 0; k < 3; ++k)
            v[k] = float(rgb[k]);
    } else if (im->mode == GXL_MODE_CMYK) {
        if (isCmyk) {
            for (int k = 0; k < 4; ++k)
                v[k] = float(ink[k]);
        } else {
            // Black is what the brightest component lacks, and the other inks are measured against
            // the rest. RGB (0.5, 0.25, 0) gives black 0.5, cyan 0, magenta 0.5 and yellow 1. For
            // pure black the divisor 1 - k would be 0, so the three inks are set to 0.
            double k = 1 - std::max({rgb[0], rgb[1], rgb[2]});
            for (int c = 0; c < 3; ++c)
                v[c] = float(k < 1 ? (1 - rgb[c] - k) / (1 - k) : 0);
            v[3] = float(k);
        }
    } else {
        // Weighted brightness of the colour; the weights add up to 1, so white stays 1.
        v[0] = float(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
    }
    for (int64_t i = 0; i < px->Width() * px->Height(); ++i) {
        for (int c = 0; c < colour; ++c)
            px->Set(c, i, v[c < 4 ? c : 0]);
        // The plane after the colour planes holds the transparency, and 1.0 makes the fill opaque
        // everywhere.
        px->Set(colour, i, 1.0f);
    }
    layer->decoded = px;
    // The new id is one above the highest among the present layers: ids 3, 7 and 5 give 8, and an
    // image without layers gives 1.
    int64_t maxId = 0;
    for (LayerData* l : im->layers)
        maxId = std::max(maxId, l->id);
    layer->id = maxId + 1;
    // Taken before the unique_ptr moves into records, which own the layer; the lists layers and
    // top hold plain pointers like this one.
    LayerData* raw = layer.get();
    layer->attributes = NewDict("layer");
    layer->attributes->Put("name", StringValue(layer->name));
    auto settings = NewDict("layerSettings");
    auto blend = NewDict("blendOptions");
    blend->Put("mode", EnumValue("blendMode", "normal"));
    blend->Put("opacity", UnitValue(100, "percentUnit"));
    blend->Put("fillOpacity", UnitValue(100, "percentUnit"));
    settings->Put("blendOptions", DictValue(blend));
    // Copied deeply, so that the caller may go on changing the description.
    if (const Value* u = d->Find("using"))
        settings->Put("adjustment", DeepCopy(*u));
    layer->attributes->Put("layerSettings", DictValue(settings));
    im->records.push_back(std::move(layer));
    im->layers.insert(im->layers.begin() + index, raw);
    // Top-level position: above the top layer that the flat index follows.
    size_t topPos = 0;
    // Runs after the insertion into the flat list, so the positions already count the new layer.
    // With top layers A, B, C and index 1 the flat list is A, N, B, C; only A lies before 1, so
    // topPos is 1 and N goes between A and B. The layer is placed at top level and joins no
    // group's children.
    for (size_t i = 0; i < im->top.size(); ++i) {
        auto it = std::find(im->layers.begin(), im->layers.end(), im->top[i]);
        if (it - im->layers.begin() < index)
            topPos = i + 1;
    }
    im->top.insert(im->top.begin() + int64_t(topPos), raw);
    MarkChanged(*im);
    *out = NewLayerHandle(im, raw);
    GXL_END
}

GXLErr GXLRemoveImageLayer(GXLImage image, int64_t index, int32_t flag)
{
    GXL_BEGIN("GXLRemoveImageLayer")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    // The flag is checked together with the index, before anything is changed.
    if (index < 0 || index >= int64_t(im->layers.size()) || flag != 1)
        throw Failure{GXL_BAD_ARGUMENT};
    LayerData* l = im->layers[size_t(index)];
    if (l->IsGroup())
        throw Failure{GXL_BAD_ARGUMENT}; // groups are not removed here
    im->layers.erase(im->layers.begin() + index);
    // Takes the pointer out of a list and does nothing if it is not there, so it can be run on the
    // top list without asking where the layer sits.
    auto drop = [l](std::vector<LayerData*>& v) { v.erase(std::remove(v.begin(), v.end(), l), v.end()); };
    drop(im->top);
    if (l->parent)
        drop(l->parent->children);
    l->removed = true;
    // Its record stays, so layer handles to it remain valid.
    MarkChanged(*im);
    GXL_END
}

GXLErr GXLCreateLayerFXImage(GXLLayer layer, GXLImage* outImage, uint8_t* outMade)
{
    GXL_BEGIN("GXLCreateLayerFXImage")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(outImage);
    Out(outMade);
    *outImage = nullptr;
    *outMade = 0;
    Ref<ImageObj> fx;
    // A false answer means that no effects image was made. This counts as success, and the caller
    // sees it in outMade = 0 with a null handle.
    if (MakeFXImage(*l->image, *l->data, fx)) {
        *outImage = fx.Detach();
        *outMade = 1;
    }
    GXL_END
}

GXLErr GXLGetImageTime(GXLImage image, GXLTime* out)
{
    GXL_BEGIN("GXLGetImageTime")
    As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = GXLTime{0, GXL_TIME_SCALE, 0};
    GXL_END
}

GXLErr GXLSetImageTime(GXLImage image, GXLTime time)
{
    GXL_BEGIN("GXLSetImageTime")
    As<ImageObj>(image, GXL_KIND_IMAGE);
    // An image is a still, so time 0 is the only one it has; the scale plays no part in the check.
    if (time.value != 0)
        throw Failure{GXL_BAD_ARGUMENT};
    GXL_END
}

GXLErr GXLCanSetImageTime(GXLImage image, GXLTime time, int32_t, uint8_t* out)
{
    GXL_BEGIN("GXLCanSetImageTime")
    As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = time.value == 0;
    GXL_END
}

GXLErr GXLGetImageDuration(GXLImage image, GXLTime* out)
{
    GXL_BEGIN("GXLGetImageDuration")
    As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = GXLTime{0, GXL_TIME_SCALE, 0};
    GXL_END
}

GXLErr GXLGetImageFrameDuration(GXLImage image, GXLTime* out)
{
    GXL_BEGIN("GXLGetImageFrameDuration")
    As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = GXLTime{1, GXL_TIME_SCALE, 0};
    GXL_END
}

GXLErr GXLGetImageAlphaChannelCount(GXLImage image, int64_t* out)
{
    GXL_BEGIN("GXLGetImageAlphaChannelCount")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = int64_t(im->alphas.size());
    GXL_END
}

GXLErr GXLGetImageAlphaChannel(GXLImage image, int64_t index, GXLAlphaChannel* out)
{
    GXL_BEGIN("GXLGetImageAlphaChannel")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    if (index < 0 || index >= int64_t(im->alphas.size()))
        throw Failure{GXL_BAD_ARGUMENT};
    auto a = Make<AlphaObj>();
    // The handle keeps the image and an index, not the channel's data. The index is checked here
    // once, and the calls that take the handle rely on that.
    a->image = Ref<ImageObj>::Share(im);
    a->index = index;
    *out = a.Detach();
    GXL_END
}

GXLErr GXLGetAlphaChannelAttributes(GXLAlphaChannel channel, GXLDict* out)
{
    GXL_BEGIN("GXLGetAlphaChannelAttributes")
    auto* a = As<AlphaObj>(channel, GXL_KIND_ALPHA_CHANNEL);
    Out(out);
    const AlphaInfo& info = a->image->alphas[size_t(a->index)];
    static const char* kinds[] = {"selectedAreas", "maskedAreas", "spot"};
    auto d = NewDict("channel");
    d->Put("name", StringValue(info.name));
    // The kind is limited to 0..2 before it picks a name, so a number out of range cannot read
    // past the table.
    d->Put("colorIndicates", EnumValue("maskIndicator", kinds[std::clamp(info.kind, 0, 2)]));
    *out = d.Detach();
    GXL_END
}

GXLErr GXLGetAlphaChannelPixels(GXLAlphaChannel channel, GXLPixels* out)
{
    GXL_BEGIN("GXLGetAlphaChannelPixels")
    auto* a = As<AlphaObj>(channel, GXL_KIND_ALPHA_CHANNEL);
    Out(out);
    ImageObj& im = *a->image;
    // Makes sure that the merged picture is there, since GXLFreeUnusedVM may have dropped it; the
    // lines below use im.merged directly.
    DecodeMerged(im);
    auto px = Make<PixelsObj>();
    px->bounds = im.merged->bounds;
    px->depth = im.depth;
    px->space = Make<ColorSpaceObj>();
    px->space->mode = GXL_MODE_GRAY;
    px->Allocate(1);
    // The channel's plane sits among the planes of the merged picture at the position noted in its
    // AlphaInfo. It is handed out as a one-channel grey picture with the merged bounds and depth.
    px->planes[0] = im.merged->planes[size_t(im.alphas[size_t(a->index)].plane)];
    *out = px.Detach();
    GXL_END
}

// ---- Layer comps ----

GXLErr GXLGetImageLayerCompCount(GXLImage image, int64_t* out)
{
    GXL_BEGIN("GXLGetImageLayerCompCount")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    *out = int64_t(im->comps.size());
    GXL_END
}

GXLErr GXLGetImageLayerComp(GXLImage image, int64_t index, GXLLayerComp* out)
{
    GXL_BEGIN("GXLGetImageLayerComp")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(out);
    if (index < 0 || index >= int64_t(im->comps.size()))
        throw Failure{GXL_BAD_ARGUMENT};
    auto c = Make<CompObj>();
    c->image = Ref<ImageObj>::Share(im);
    c->index = index;
    *out = c.Detach();
    GXL_END
}

GXLErr GXLGetLayerCompAttributes(GXLLayerComp comp, GXLDict* out)
{
    GXL_BEGIN("GXLGetLayerCompAttributes")
    auto* c = As<CompObj>(comp, GXL_KIND_LAYER_COMP);
    Out(out);
    const CompInfo& info = c->image->comps[size_t(c->index)];
    auto d = NewDict("compsClass");
    d->Put("name", StringValue(info.name));
    d->Put("compID", IntValue(info.id));
    *out = d.Detach();
    GXL_END
}

GXLErr GXLApplyLayerComp(GXLImage image, GXLLayerComp comp)
{
    GXL_BEGIN("GXLApplyLayerComp")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    auto* c = As<CompObj>(comp, GXL_KIND_LAYER_COMP);
    // A comp is known by its index, which means something only in its own image, so a comp of
    // another image is refused.
    if (c->image.get() != im)
        throw Failure{GXL_BAD_ARGUMENT};
    // Visibility as each layer's comp settings record it; layers the comp
    // does not name keep theirs.
    int64_t id = im->comps[size_t(c->index)].id;
    // The loop does not stop at a match: if several entries of one layer name the comp, the last
    // decides. Only visibility is changed here, not offsets or attributes.
    for (LayerData* l : im->layers)
        for (auto& entry : l->compVisibility)
            if (std::find(entry.first.begin(), entry.first.end(), id) != entry.first.end())
                l->visible = entry.second;
    im->appliedComp = c->index;
    MarkChanged(*im);
    GXL_END
}

GXLErr GXLGetImageAppliedLayerCompIndex(GXLImage image, int64_t* outIndex, uint8_t* outApplied)
{
    GXL_BEGIN("GXLGetImageAppliedLayerCompIndex")
    auto* im = As<ImageObj>(image, GXL_KIND_IMAGE);
    Out(outIndex);
    Out(outApplied);
    *outIndex = im->appliedComp;
    *outApplied = im->appliedComp >= 0;
    GXL_END
}

// ---- Layers ----

GXLErr GXLGetLayerID(GXLLayer layer, int64_t* out)
{
    GXL_BEGIN("GXLGetLayerID")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    *out = l->data->id;
    GXL_END
}

GXLErr GXLGetLayerIndex(GXLLayer layer, int64_t* out)
{
    GXL_BEGIN("GXLGetLayerIndex")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    auto& v = l->image->layers;
    // A removed layer keeps its record but has left this list, so a handle to it gets -1 rather
    // than an error.
    auto it = std::find(v.begin(), v.end(), l->data);
    *out = it == v.end() ? -1 : it - v.begin();
    GXL_END
}

GXLErr GXLGetLayerChildCount(GXLLayer layer, int64_t* out)
{
    GXL_BEGIN("GXLGetLayerChildCount")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    *out = int64_t(l->data->children.size());
    GXL_END
}

GXLErr GXLGetLayerChild(GXLLayer layer, int64_t index, GXLLayer* out)
{
    GXL_BEGIN("GXLGetLayerChild")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    if (index < 0 || index >= int64_t(l->data->children.size()))
        throw Failure{GXL_BAD_ARGUMENT};
    *out = NewLayerHandle(l->image.get(), l->data->children[size_t(index)]);
    GXL_END
}

GXLErr GXLIsLayerSet(GXLLayer layer, uint8_t* outGroup, uint8_t* outOpen)
{
    GXL_BEGIN("GXLIsLayerSet")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(outGroup);
    Out(outOpen);
    *outGroup = l->data->IsGroup();
    *outOpen = l->data->section == 1;
    GXL_END
}

GXLErr GXLIsLayerClipped(GXLLayer layer, uint8_t* out)
{
    GXL_BEGIN("GXLIsLayerClipped")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    *out = l->data->clipping != 0;
    GXL_END
}

GXLErr GXLGetLayerVisibility(GXLLayer layer, uint8_t* out)
{
    GXL_BEGIN("GXLGetLayerVisibility")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    *out = l->data->visible;
    GXL_END
}

GXLErr GXLSetLayerVisibility(GXLLayer layer, uint8_t visible)
{
    GXL_BEGIN("GXLSetLayerVisibility")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    // Setting the value that is already there does not count as a change and keeps the recomposed
    // picture. The argument is brought to true or false first, so 2 and 1 mean the same.
    if (l->data->visible != (visible != 0)) {
        l->data->visible = visible != 0;
        MarkChanged(*l->image);
    }
    GXL_END
}

GXLErr GXLGetLayerAttributes(GXLLayer layer, GXLDict* out)
{
    GXL_BEGIN("GXLGetLayerAttributes")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    *out = DeepCopy(*l->data->attributes).Detach();
    GXL_END
}

GXLErr GXLSetLayerAttributes(GXLLayer layer, GXLDict attributes)
{
    GXL_BEGIN("GXLSetLayerAttributes")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    auto* d = As<DictObj>(attributes, GXL_KIND_DICT);
    // The layer takes a copy, and the caller's dictionary stays independent of it. There is no
    // comparison with the old attributes, so each call marks the image as changed.
    l->data->attributes = DeepCopy(*d);
    MarkChanged(*l->image);
    GXL_END
}

GXLErr GXLGetLayerTypeAttributes(GXLLayer layer, GXLDict* out)
{
    GXL_BEGIN("GXLGetLayerTypeAttributes")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    auto d = NewDict("typeLayer");
    // For a layer without type the caller gets an empty dictionary and GXL_OK, so the presence of
    // "transform" tells the two cases apart.
    if (l->data->hasType) {
        auto t = NewDict("transform");
        static const char* names[] = {"xx", "xy", "yx", "yy", "tx", "ty"};
        for (int i = 0; i < 6; ++i)
            t->Put(names[i], RealValue(l->data->transform[i]));
        d->Put("transform", DictValue(t));
        if (l->data->typeAttributes)
            d->Put("textKey", DictValue(DeepCopy(*l->data->typeAttributes)));
    }
    *out = d.Detach();
    GXL_END
}

GXLErr GXLGetLayerTextDocumentIndex(GXLLayer layer, int64_t* out)
{
    GXL_BEGIN("GXLGetLayerTextDocumentIndex")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    *out = l->data->textIndex;
    GXL_END
}

GXLErr GXLGetLayerVectorMask(GXLLayer layer, GXLPath* out)
{
    GXL_BEGIN("GXLGetLayerVectorMask")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    *out = nullptr;
    if (!l->data->hasVectorMask)
        throw Failure{GXL_KEY_MISSING};
    *out = MakePath(*l->data).Detach();
    GXL_END
}

GXLErr GXLGetLayerComposite(GXLLayer layer, int32_t flag, GXLPixels* out)
{
    GXL_BEGIN("GXLGetLayerComposite")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    Out(out);
    if (flag != 0 && flag != 1)
        throw Failure{GXL_BAD_ARGUMENT};
    *out = LayerComposite(*l->image, *l->data).Detach();
    GXL_END
}

GXLErr GXLSetLayerOffset(GXLLayer layer, int64_t dx, int64_t dy, int32_t relative)
{
    GXL_BEGIN("GXLSetLayerOffset")
    auto* l = As<LayerObj>(layer, GXL_KIND_LAYER);
    if (std::llabs(dx) > 1000000 || std::llabs(dy) > 1000000)
        throw Failure{GXL_BAD_ARGUMENT};
    // The stored offset is relative to the layer's own rectangle. With rect.left = 20 and an
    // offset of 5, an absolute dx of 50 stores 30, while a relative dx of 10 stores 15.
    LayerData& d = *l->data;
    // Absolute offsets place the layer's top-left corner.
    int64_t ndx = relative ? d.dx + dx : dx - d.rect.left;
    int64_t ndy = relative ? d.dy + dy : dy - d.rect.top;
    // Moving a layer to where it already is leaves the recomposed picture in place.
    if (ndx != d.dx || ndy != d.dy) {
        d.dx = ndx;
        d.dy = ndy;
        MarkChanged(*l->image);
    }
    GXL_END
}

// ---- Dictionaries, arrays, strings ----

GXLErr GXLCreateDict(GXLDict* out, const char* className)
{
    GXL_BEGIN("GXLCreateDict")
    Out(out);
    *out = NewDict(className ? className : "").Detach();
    GXL_END
}

GXLErr GXLDictHasKey(GXLDict dict, const char* key, uint8_t* out)
{
    GXL_BEGIN("GXLDictHasKey")
    auto* d = As<DictObj>(dict, GXL_KIND_DICT);
    Out(out);
    *out = d->Find(KeyOf(key)) != nullptr;
    GXL_END
}

GXLErr GXLRemoveDictKey(GXLDict dict, const char* key)
{
    GXL_BEGIN("GXLRemoveDictKey")
    auto* d = As<DictObj>(dict, GXL_KIND_DICT);
    std::string k = KeyOf(key);
    if (!d->Find(k))
        throw Failure{GXL_KEY_MISSING};
    d->Remove(k);
    GXL_END
}

GXLErr GXLGetDictDict(GXLDict dict, const char* key, GXLDict* out)
{
    GXL_BEGIN("GXLGetDictDict")
    Out(out);
    *out = Ref<DictObj>::Share(Lookup(dict, key, Value::Dict).dict.get()).Detach();
    GXL_END
}

GXLErr GXLGetDictReal(GXLDict dict, const char* key, double* out)
{
    GXL_BEGIN("GXLGetDictReal")
    Out(out);
    *out = NumberValue(Lookup(dict, key, Value::Real));
    GXL_END
}

GXLErr GXLGetDictUnitReal(GXLDict dict, const char* key, double* outValue, GXLString* outUnit)
{
    GXL_BEGIN("GXLGetDictUnitReal")
    Out(outValue);
    // A plain Int or Real is accepted too and reports the unit "noUnit".
    const Value& v = Lookup(dict, key, Value::UnitReal);
    *outValue = NumberValue(v);
    if (outUnit)
        *outUnit = NewString(v.type == Value::UnitReal ? v.unit : std::string("noUnit"));
    GXL_END
}

GXLErr GXLGetDictInt(GXLDict dict, const char* key, int64_t* out)
{
    GXL_BEGIN("GXLGetDictInt")
    Out(out);
    // A fractional number is cut towards zero, 62.5 to 62 and -2.7 to -2, with the 64-bit limits
    // passed along because a double can lie far outside them.
    const Value& v = Lookup(dict, key, Value::Int);
    *out = v.type == Value::Int ? v.integer : ClampToInt(std::trunc(v.real), INT64_MIN, INT64_MAX);
    GXL_END
}

GXLErr GXLGetDictBool(GXLDict dict, const char* key, uint8_t* out)
{
    GXL_BEGIN("GXLGetDictBool")
    Out(out);
    *out = Lookup(dict, key, Value::Bool).integer != 0;
    GXL_END
}

GXLErr GXLGetDictEnum(GXLDict dict, const char* key, GXLString* outType, GXLString* outValue)
{
    GXL_BEGIN("GXLGetDictEnum")
    Out(outValue);
    const Value& v = Lookup(dict, key, Value::Enum);
    *outValue = NewString(v.text);
    if (outType)
        *outType = NewString(v.enumType);
    GXL_END
}

GXLErr GXLGetDictString(GXLDict dict, const char* key, GXLString* out)
{
    GXL_BEGIN("GXLGetDictString")
    Out(out);
    *out = NewString(Lookup(dict, key, Value::String).string);
    GXL_END
}

GXLErr GXLGetDictArray(GXLDict dict, const char* key, GXLArray* out)
{
    GXL_BEGIN("GXLGetDictArray")
    Out(out);
    *out = Ref<ArrayObj>::Share(Lookup(dict, key, Value::Array).array.get()).Detach();
    GXL_END
}

GXLErr GXLPutDictDict(GXLDict dict, const char* key, GXLDict value)
{
    GXL_BEGIN("GXLPutDictDict")
    auto* d = As<DictObj>(dict, GXL_KIND_DICT);
    auto* v = As<DictObj>(value, GXL_KIND_DICT);
    // Asks whether the dictionary being filled lies anywhere inside the value. A cycle would keep
    // the reference counts from reaching zero and would let walks over the tree run without end.
    Value value = DictValue(Ref<DictObj>::Share(v));
    if (Holds(value, d))
        throw Failure{GXL_BAD_ARGUMENT}; // a dictionary cannot hold itself
    d->Put(KeyOf(key), value);
    GXL_END
}

GXLErr GXLPutDictReal(GXLDict dict, const char* key, double value)
{
    GXL_BEGIN("GXLPutDictReal")
    As<DictObj>(dict, GXL_KIND_DICT)->Put(KeyOf(key), RealValue(value));
    GXL_END
}

GXLErr GXLPutDictUnitReal(GXLDict dict, const char* key, double value, const char* unit)
{
    GXL_BEGIN("GXLPutDictUnitReal")
    As<DictObj>(dict, GXL_KIND_DICT)->Put(KeyOf(key), UnitValue(value, unit ? unit : "noUnit"));
    GXL_END
}

GXLErr GXLPutDictInt(GXLDict dict, const char* key, int64_t value)
{
    GXL_BEGIN("GXLPutDictInt")
    As<DictObj>(dict, GXL_KIND_DICT)->Put(KeyOf(key), IntValue(value));
    GXL_END
}

GXLErr GXLPutDictBool(GXLDict dict, const char* key, uint8_t value)
{
    GXL_BEGIN("GXLPutDictBool")
    As<DictObj>(dict, GXL_KIND_DICT)->Put(KeyOf(key), BoolValue(value != 0));
    GXL_END
}

GXLErr GXLPutDictEnum(GXLDict dict, const char* key, const char* type, const char* value)
{
    GXL_BEGIN("GXLPutDictEnum")
    if (!type || !value)
        throw Failure{GXL_BAD_ARGUMENT};
    As<DictObj>(dict, GXL_KIND_DICT)->Put(KeyOf(key), EnumValue(type, value));
    GXL_END
}

GXLErr GXLPutDictString(GXLDict dict, const char* key, GXLString value)
{
    GXL_BEGIN("GXLPutDictString")
    auto* d = As<DictObj>(dict, GXL_KIND_DICT);
    d->Put(KeyOf(key), StringValue(StringArg(value)));
    GXL_END
}

GXLErr GXLPutDictArray(GXLDict dict, const char* key, GXLArray value)
{
    GXL_BEGIN("GXLPutDictArray")
    auto* d = As<DictObj>(dict, GXL_KIND_DICT);
    auto* a = As<ArrayObj>(value, GXL_KIND_ARRAY);
    Value v = ArrayValue(Ref<ArrayObj>::Share(a));
    if (Holds(v, d))
        throw Failure{GXL_BAD_ARGUMENT};
    d->Put(KeyOf(key), v);
    GXL_END
}

GXLErr GXLCreateArray(GXLArray* out)
{
    GXL_BEGIN("GXLCreateArray")
    Out(out);
    *out = Make<ArrayObj>().Detach();
    GXL_END
}

GXLErr GXLAppendArrayDict(GXLArray array, GXLDict value)
{
    GXL_BEGIN("GXLAppendArrayDict")
    auto* a = As<ArrayObj>(array, GXL_KIND_ARRAY);
    auto* d = As<DictObj>(value, GXL_KIND_DICT);
    Value v = DictValue(Ref<DictObj>::Share(d));
    // The array could already sit inside the dictionary being appended, which would close a
    // circle, so the test runs in this direction.
    if (Holds(v, a))
        throw Failure{GXL_BAD_ARGUMENT};
    a->items.push_back(v);
    GXL_END
}

GXLErr GXLGetArrayCount(GXLArray array, int64_t* out)
{
    GXL_BEGIN("GXLGetArrayCount")
    auto* a = As<ArrayObj>(array, GXL_KIND_ARRAY);
    Out(out);
    *out = int64_t(a->items.size());
    GXL_END
}

GXLErr GXLGetArrayDict(GXLArray array, int64_t index, GXLDict* out)
{
    GXL_BEGIN("GXLGetArrayDict")
    auto* a = As<ArrayObj>(array, GXL_KIND_ARRAY);
    Out(out);
    if (index < 0 || index >= int64_t(a->items.size()))
        throw Failure{GXL_BAD_ARGUMENT};
    const Value& v = a->items[size_t(index)];
    if (v.type != Value::Dict)
        throw Failure{GXL_WRONG_KIND};
    *out = Ref<DictObj>::Share(v.dict.get()).Detach();
    GXL_END
}

GXLErr GXLCreateStringUTF16(GXLString* out, const char16_t* text, int64_t count)
{
    GXL_BEGIN("GXLCreateStringUTF16")
    Out(out);
    // A negative count means that the text ends at its first zero, and the length is measured
    // here. With a count given, zeros inside the text are kept. Null with a count of 0 makes an
    // empty string.
    if (count < 0) {
        if (!text)
            throw Failure{GXL_BAD_ARGUMENT};
        count = 0;
        while (text[count])
            ++count;
    }
    if (count > 0 && !text)
        throw Failure{GXL_BAD_ARGUMENT};
    *out = NewString(std::u16string(text ? text : u"", size_t(count)));
    GXL_END
}

GXLErr GXLGetStringUTF16Count(GXLString string, int64_t* out)
{
    GXL_BEGIN("GXLGetStringUTF16Count")
    Out(out);
    *out = int64_t(StringArg(string).size());
    GXL_END
}

// Copies at most capacity units and a terminating zero when room is left.
GXLErr GXLGetStringUTF16(GXLString string, char16_t* buffer, int64_t capacity)
{
    GXL_BEGIN("GXLGetStringUTF16")
    std::u16string s = StringArg(string);
    if (!buffer || capacity < 0)
        throw Failure{GXL_BAD_ARGUMENT};
    size_t n = std::min<size_t>(s.size(), size_t(capacity));
    std::copy(s.begin(), s.begin() + int64_t(n), buffer);
    if (n < size_t(capacity))
        buffer[n] = 0;
    GXL_END
}

GXLErr GXLGetStringUTF8Count(GXLString string, int64_t* out)
{
    GXL_BEGIN("GXLGetStringUTF8Count")
    Out(out);
    *out = int64_t(ToUtf8(StringArg(string)).size());
    GXL_END
}

GXLErr GXLGetStringUTF8(GXLString string, char* buffer, int64_t capacity)
{
    GXL_BEGIN("GXLGetStringUTF8")
    std::string s = ToUtf8(StringArg(string));
    // The capacity is in bytes, terminator included. A text of 5 bytes fits into 5 without a
    // closing zero and into 6 with one; a smaller buffer gets the first bytes only.
    if (!buffer || capacity < 0)
        throw Failure{GXL_BAD_ARGUMENT};
    size_t n = std::min<size_t>(s.size(), size_t(capacity));
    std::memcpy(buffer, s.data(), n);
    if (n < size_t(capacity))
        buffer[n] = 0;
    GXL_END
}

// ---- Pixels ----

GXLErr GXLGetPixelsDepth(GXLPixels pixels, int32_t* out)
{
    GXL_BEGIN("GXLGetPixelsDepth")
    Out(out);
    *out = As<PixelsObj>(pixels, GXL_KIND_PIXELS)->depth;
    GXL_END
}

GXLErr GXLGetPixelsChannelCount(GXLPixels pixels, int32_t* out)
{
    GXL_BEGIN("GXLGetPixelsChannelCount")
    Out(out);
    *out = int32_t(As<PixelsObj>(pixels, GXL_KIND_PIXELS)->planes.size());
    GXL_END
}

GXLErr GXLGetPixelsBounds(GXLPixels pixels, GXLRect* out)
{
    GXL_BEGIN("GXLGetPixelsBounds")
    Out(out);
    *out = As<PixelsObj>(pixels, GXL_KIND_PIXELS)->bounds;
    GXL_END
}

GXLErr GXLGetPixelsMinimalBounds(GXLPixels pixels, int32_t channel, int32_t, GXLRect* out)
{
    GXL_BEGIN("GXLGetPixelsMinimalBounds")
    auto* p = As<PixelsObj>(pixels, GXL_KIND_PIXELS);
    Out(out);
    if (channel < 0 || channel >= int32_t(p->planes.size()))
        throw Failure{GXL_BAD_ARGUMENT};
    int64_t w = p->Width(), h = p->Height();
    // Starts with the limits inside out, so the first sample found sets all four, and b still at
    // -1 afterwards means that nothing was found.
    int64_t t = h, l = w, b = -1, r = -1;
    int sb = p->SampleBytes();
    const auto& plane = p->planes[size_t(channel)];
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t* s = plane.data() + size_t((y * w + x) * sb);
            bool nz = false;
            // A sample counts when any of its bytes is not 0, so the test is the same for each
            // depth.
            for (int k = 0; k < sb; ++k)
                nz |= s[k] != 0;
            if (nz) {
                t = std::min(t, y);
                b = std::max(b, y);
                l = std::min(l, x);
                r = std::max(r, x);
            }
        }
    // The last row and column are raised by one because rectangles end exclusively. With
    // bounds.top = 10 and samples in rows 2 to 4, the answer runs from 12 to 15. An empty channel
    // answers all zeros, without the offset of the bounds.
    if (b < 0)
        *out = GXLRect{0, 0, 0, 0};
    else
        *out = GXLRect{p->bounds.top + t, p->bounds.left + l, p->bounds.top + b + 1, p->bounds.left + r + 1};
    GXL_END
}

GXLErr GXLGetPixelsTransparencyIndex(GXLPixels pixels, int32_t* out)
{
    GXL_BEGIN("GXLGetPixelsTransparencyIndex")
    Out(out);
    *out = As<PixelsObj>(pixels, GXL_KIND_PIXELS)->transparency;
    GXL_END
}

namespace {

// Shared check of the three transfer calls, run before a buffer is touched. At depth 1 the
// caller's rows are packed, so 10 pixels need 2 bytes; at depth 16 they need 20. Rows may be
// longer than needed, but not shorter.
void CheckTransfer(const PixelsObj& p, const GXLRect* rect, int64_t rowBytes)
{
    if (!rect || rect->bottom < rect->top || rect->right < rect->left)
        throw Failure{GXL_BAD_ARGUMENT};
    int64_t w = rect->right - rect->left;
    int64_t need = p.depth == 1 ? (w + 7) / 8 : w * (p.depth / 8);
    if (w > 1000000 || rect->bottom - rect->top > 1000000 || rowBytes < need)
        throw Failure{GXL_BAD_ARGUMENT};
}

// Copies one plane between the picture and a caller's buffer over rect;
// outside the bounds reads as 0 and writes are dropped.
void Transfer(PixelsObj& p, int c, const GXLRect& rect, int64_t rowBytes, uint8_t* buf, bool write)
{
    int64_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    int64_t pw = p.Width();
    auto& plane = p.planes[size_t(c)];
    int sb = p.SampleBytes();
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* row = buf + y * rowBytes;
        // Row y of the caller's buffer as a row of the picture; it is negative or too large where
        // rect reaches past the bounds.
        int64_t sy = rect.top + y - p.bounds.top;
        // At depth 1 the picture keeps one byte per pixel, 0 or 255, while the caller's buffer
        // packs eight pixels into a byte with the leftmost in the highest bit. A set bit stands
        // for 0 and a clear bit for 255, so pixel 3 set in the buffer is the mask 0x10.
        if (p.depth == 1) {
            // The row is cleared first because the loop only sets bits and never clears them.
            if (!write)
                std::memset(row, 0, size_t((w + 7) / 8));
            for (int64_t x = 0; x < w; ++x) {
                int64_t sx = rect.left + x - p.bounds.left;
                bool inside = sy >= 0 && sy < p.Height() && sx >= 0 && sx < pw;
                if (!inside)
                    continue;
                uint8_t& s = plane[size_t(sy * pw + sx)];
                if (write)
                    s = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
                else if (s == 0)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
            continue;
        }
        for (int64_t x = 0; x < w; ++x) {
            int64_t sx = rect.left + x - p.bounds.left;
            bool inside = sy >= 0 && sy < p.Height() && sx >= 0 && sx < pw;
            uint8_t* d = row + x * sb;
            if (!inside) {
                if (!write)
                    std::memset(d, 0, size_t(sb));
                continue;
            }
            uint8_t* s = plane.data() + size_t((sy * pw + sx) * sb);
            if (write)
                std::memcpy(s, d, size_t(sb));
            else
                std::memcpy(d, s, size_t(sb));
        }
    }
}

} // namespace

GXLErr GXLGetPixels(GXLPixels pixels, const GXLRect* rect, int64_t rowBytes, void* const* planes)
{
    GXL_BEGIN("GXLGetPixels")
    auto* p = As<PixelsObj>(pixels, GXL_KIND_PIXELS);
    CheckTransfer(*p, rect, rowBytes);
    if (!planes)
        throw Failure{GXL_BAD_ARGUMENT};
    // Each pointer is checked before the first copy, so a refused call has not filled some of the
    // planes already.
    for (size_t c = 0; c < p->planes.size(); ++c)
        if (!planes[c])
            throw Failure{GXL_BAD_ARGUMENT};
    for (size_t c = 0; c < p->planes.size(); ++c)
        Transfer(*p, int(c), *rect, rowBytes, static_cast<uint8_t*>(planes[c]), false);
    GXL_END
}

GXLErr GXLGetPixelsByChannel(GXLPixels pixels, int32_t channel, const GXLRect* rect, int64_t rowBytes, void* plane)
{
    GXL_BEGIN("GXLGetPixelsByChannel")
    auto* p = As<PixelsObj>(pixels, GXL_KIND_PIXELS);
    CheckTransfer(*p, rect, rowBytes);
    if (!plane || channel < 0 || channel >= int32_t(p->planes.size()))
        throw Failure{GXL_BAD_ARGUMENT};
    Transfer(*p, channel, *rect, rowBytes, static_cast<uint8_t*>(plane), false);
    GXL_END
}

GXLErr GXLSetPixels(GXLPixels pixels, const GXLRect* rect, int64_t rowBytes, const void* const* planes)
{
    GXL_BEGIN("GXLSetPixels")
    auto* p = As<PixelsObj>(pixels, GXL_KIND_PIXELS);
    CheckTransfer(*p, rect, rowBytes);
    if (!planes)
        throw Failure{GXL_BAD_ARGUMENT};
    for (size_t c = 0; c < p->planes.size(); ++c)
        if (!planes[c])
            throw Failure{GXL_BAD_ARGUMENT};
    // The const_cast is there only because Transfer serves both directions; with write set it
    // reads from the buffer and does not change it.
    for (size_t c = 0; c < p->planes.size(); ++c)
        Transfer(*p, int(c), *rect, rowBytes, const_cast<uint8_t*>(static_cast<const uint8_t*>(planes[c])), true);
    GXL_END
}

GXLErr GXLCreatePixels(GXLPixels* out, GXLColorSpace space, const GXLRect* rect, int32_t depth, uint8_t transparency)
{
    GXL_BEGIN("GXLCreatePixels")
    Out(out);
    if (!rect || rect->bottom < rect->top || rect->right < rect->left || rect->bottom - rect->top > 30000 ||
        rect->right - rect->left > 30000)
        throw Failure{GXL_BAD_ARGUMENT};
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        throw Failure{GXL_BAD_ARGUMENT};
    auto* cs = As<ColorSpaceObj>(space, GXL_KIND_COLOR_SPACE);
    auto px = Make<PixelsObj>();
    px->bounds = *rect;
    px->depth = depth;
    px->space = Ref<ColorSpaceObj>::Share(cs);
    int nc = ModeColorChannels(cs->mode);
    // The transparency plane follows the colour planes, so its index equals their number: 3 for
    // RGB, and -1 when there is none.
    px->transparency = transparency ? nc : -1;
    px->Allocate(nc + (transparency ? 1 : 0));
    *out = px.Detach();
    GXL_END
}

GXLErr GXLGetPixelsColorSpace(GXLPixels pixels, GXLColorSpace* out)
{
    GXL_BEGIN("GXLGetPixelsColorSpace")
    auto* p = As<PixelsObj>(pixels, GXL_KIND_PIXELS);
    Out(out);
    *out = Ref<ColorSpaceObj>::Share(p->space.get()).Detach();
    GXL_END
}

GXLErr GXLGetPixelsAttributes(GXLPixels pixels, GXLDict* out)
{
    GXL_BEGIN("GXLGetPixelsAttributes")
    auto* p = As<PixelsObj>(pixels, GXL_KIND_PIXELS);
    Out(out);
    auto d = NewDict("pixels");
    if (p->hasPixelScale)
        d->Put("pixelScaleFactor", RealValue(p->pixelScale));
    *out = d.Detach();
    GXL_END
}

// Area average into the largest size that fits the box, keeps the aspect
// ratio and never exceeds the source. A height of 0 lets the width limit.
GXLErr GXLGetPixelsThumbnail(GXLPixels pixels, int64_t width, int64_t height, int32_t, GXLPixels* out)
{
    GXL_BEGIN("GXLGetPixelsThumbnail")
    auto* p = As<PixelsObj>(pixels, GXL_KIND_PIXELS);
    Out(out);
    if (width <= 0 || height < 0)
        throw Failure{GXL_BAD_ARGUMENT};
    int64_t sw = p->Width(), sh = p->Height();
    int64_t tw = 0, th = 0;
    if (sw > 0 && sh > 0) {
        // The smaller of the two ratios keeps the aspect ratio, and the cap at 1 prevents
        // enlarging. A picture of 400 by 200 in a box of 100 by 100 gets 0.25 and becomes 100 by
        // 50. A very thin picture still keeps at least one pixel on each side.
        double s = double(width) / double(sw);
        if (height > 0)
            s = std::min(s, double(height) / double(sh));
        s = std::min(s, 1.0);
        tw = std::max<int64_t>(1, int64_t(std::floor(double(sw) * s)));
        th = std::max<int64_t>(1, int64_t(std::floor(double(sh) * s)));
    }
    auto t = Make<PixelsObj>();
    t->bounds = {0, 0, th, tw};
    // Averages of black and white pixels are greys, which depth 1 cannot hold, so such a picture
    // is answered at depth 8.
    t->depth = p->depth == 1 ? 8 : p->depth;
    t->space = p->space;
    t->transparency = p->transparency;
    t->Allocate(int(p->planes.size()));
    for (size_t c = 0; c < p->planes.size(); ++c)
        for (int64_t y = 0; y < th; ++y) {
            // Each target row covers the source rows from y0 up to but not including y1, and the
            // ranges join without gap or overlap: 5 rows into 2 give 0..2 and 2..5. The lower
            // limit of one row keeps the divisor of the average above 0.
            int64_t y0 = y * sh / th, y1 = std::max(y0 + 1, (y + 1) * sh / th);
            for (int64_t x = 0; x < tw; ++x) {
                int64_t x0 = x * sw / tw, x1 = std::max(x0 + 1, (x + 1) * sw / tw);
                double sum = 0;
                for (int64_t yy = y0; yy < y1; ++yy)
                    for (int64_t xx = x0; xx < x1; ++xx)
                        sum += p->Get(int(c), yy * sw + xx);
                t->Set(int(c), y * tw + x, float(sum / double((y1 - y0) * (x1 - x0))));
            }
        }
    *out = t.Detach();
    GXL_END
}

GXLErr GXLCreateColorSpace(GXLColorSpace* out, int32_t mode, int32_t, int32_t, int32_t)
{
    GXL_BEGIN("GXLCreateColorSpace")
    Out(out);
    switch (mode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9: break;
    default: throw Failure{GXL_BAD_ARGUMENT};
    }
    auto cs = Make<ColorSpaceObj>();
    cs->mode = mode;
    *out = cs.Detach();
    GXL_END
}

GXLErr GXLGetColorSpaceImageMode(GXLColorSpace space, int32_t* out)
{
    GXL_BEGIN("GXLGetColorSpaceImageMode")
    Out(out);
    *out = As<ColorSpaceObj>(space, GXL_KIND_COLOR_SPACE)->mode;
    GXL_END
}

GXLErr GXLConvertPixels(GXLPixels pixels, GXLColorSpace space, int32_t depth)
{
    GXL_BEGIN("GXLConvertPixels")
    auto* p = As<PixelsObj>(pixels, GXL_KIND_PIXELS);
    auto* cs = As<ColorSpaceObj>(space, GXL_KIND_COLOR_SPACE);
    if (cs->mode != GXL_MODE_RGB || (depth != 8 && depth != 16))
        throw Failure{GXL_BAD_ARGUMENT};
    // Converted into a separate object first, so a failure here leaves the caller's picture as it
    // was.
    auto conv = ConvertToRgb(*p, depth);
    // The converted planes replace the old in the same handle.
    if (p->charged)
        UnchargeMemory(p->charged);
    // The memory charge moves along with the planes, and conv gives it up, so that the same bytes
    // are not counted off twice.
    p->charged = conv->charged;
    conv->charged = 0;
    p->planes = std::move(conv->planes);
    p->depth = depth;
    p->transparency = conv->transparency;
    p->space = Ref<ColorSpaceObj>::Share(cs);
    GXL_END
}

// ---- Paths ----

GXLErr GXLSimplifyPath(GXLPath path)
{
    GXL_BEGIN("GXLSimplifyPath")
    auto* p = As<PathObj>(path, GXL_KIND_PATH);
    // Components that add (operation "or" or none) merge into the first.
    std::vector<std::vector<Subpath>> merged;
    for (auto& comp : p->components) {
        // The first component opens the list whatever its operation, as there is nothing yet to
        // merge into. Later ones with an operation above 1 stay separate and keep their order.
        bool adds = comp.empty() || comp.front().op <= 1;
        if (!merged.empty() && adds)
            merged.front().insert(merged.front().end(), comp.begin(), comp.end());
        else
            merged.push_back(comp);
    }
    p->components = std::move(merged);
    GXL_END
}

GXLErr GXLGetPathAttributes(GXLPath path, GXLDict* out)
{
    GXL_BEGIN("GXLGetPathAttributes")
    auto* p = As<PathObj>(path, GXL_KIND_PATH);
    Out(out);
    *out = PathAttributes(*p).Detach();
    GXL_END
}

GXLErr GXLGetPathBounds(GXLPath path, double* top, double* left, double* bottom, double* right, uint8_t* outFlag)
{
    GXL_BEGIN("GXLGetPathBounds")
    auto* p = As<PathObj>(path, GXL_KIND_PATH);
    Out(top);
    Out(left);
    Out(bottom);
    Out(right);
    Out(outFlag);
    // Starts inside out; if no point is found, b stays below t, and that marks the empty path.
    double t = 1e300, l = 1e300, b = -1e300, r = -1e300;
    for (auto& comp : p->components)
        for (auto& sp : comp) {
            size_t n = sp.points.size();
            // A closed subpath has one more segment, from its last point back to the first, which
            // the index modulo n provides. Four points give 4 segments when closed and 3 when
            // open. The test for n keeps 0 - 1 from wrapping around.
            size_t segs = sp.closed ? n : (n ? n - 1 : 0);
            for (size_t i = 0; i < n; ++i) {
                t = std::min(t, sp.points[i].ay);
                b = std::max(b, sp.points[i].ay);
                l = std::min(l, sp.points[i].ax);
                r = std::max(r, sp.points[i].ax);
            }
            for (size_t i = 0; i < segs; ++i) {
                const PathPoint& a = sp.points[i];
                const PathPoint& c = sp.points[(i + 1) % n];
                // Takes 63 inner points of each cubic curve, which leaves a by its forward handle
                // and enters c by its backward handle. The handles themselves are not counted, as
                // a curve need not reach them. The bounds are therefore sampled, not solved
                // exactly.
                for (int s = 1; s < 64; ++s) {
                    double tt = s / 64.0, u = 1 - tt;
                    double x = u * u * u * a.ax + 3 * u * u * tt * a.fx + 3 * u * tt * tt * c.bx + tt * tt * tt * c.ax;
                    double y = u * u * u * a.ay + 3 * u * u * tt * a.fy + 3 * u * tt * tt * c.by + tt * tt * tt * c.ay;
                    t = std::min(t, y);
                    b = std::max(b, y);
                    l = std::min(l, x);
                    r = std::max(r, x);
                }
            }
        }
    if (b < t) {
        *top = *left = *bottom = *right = 0;
        *outFlag = 1;
    } else {
        *top = t;
        *left = l;
        *bottom = b;
        *right = r;
        *outFlag = 0;
    }
    GXL_END
}

// ---- Streams and errors ----

GXLErr GXLCreateWriteStream(GXLWriteStream* out, const GXLWriteStreamProcs* procs, void* context)
{
    GXL_BEGIN("GXLCreateWriteStream")
    Out(out);
    // The write callback is checked here, at creation, so that a stream that could deliver nothing
    // is not made.
    if (!procs || procs->version != 1 || !procs->write)
        throw Failure{GXL_BAD_ARGUMENT};
    auto s = Make<StreamObj>();
    s->procs = *procs;
    s->context = context;
    *out = s.Detach();
    GXL_END
}

GXLErr GXLCreateStringFromErrorCode(GXLString* out, GXLErr code)
{
    GXL_BEGIN("GXLCreateStringFromErrorCode")
    Out(out);
    // An unlisted code still gives a string and GXL_OK, so callers can print the result without a
    // second check.
    const char* text = "unknown error";
    switch (code) {
    case GXL_OK: text = "no error"; break;
    case GXL_CANCELLED: text = "cancelled"; break;
    case GXL_OUT_OF_MEMORY: text = "out of memory"; break;
    case GXL_FILE_NOT_FOUND: text = "file not found"; break;
    case GXL_NOT_STARTED: text = "library not started"; break;
    case GXL_UNSUPPORTED_FILE: text = "unsupported file"; break;
    case GXL_DAMAGED_FILE: text = "damaged file"; break;
    case GXL_BAD_HANDLE: text = "bad handle"; break;
    case GXL_KEY_MISSING: text = "key missing"; break;
    case GXL_WRONG_KIND: text = "value of another kind"; break;
    case GXL_BAD_ARGUMENT: text = "bad argument"; break;
    case GXL_STREAM_FAILED: text = "stream write failed"; break;
    default: break;
    }
    *out = NewString(std::string(text));
    GXL_END
}

// Works whether or not the library is started; a null text adds an empty line.
void GXLDebugMessage(const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(Mu());
    g_debug += text ? text : "";
    g_debug += "\n";
}

// ---- Test hooks ----

void GXLTestFailNext(const char* function, GXLErr code)
{
    std::lock_guard<std::recursive_mutex> lock(Mu());
    if (function)
        g_forced.emplace_back(function, code);
}

int64_t GXLTestLiveHandles(int32_t kind) { return CountLive(kind); }

GXLErr GXLTestForceRecomposite(GXLImage image)
{
    GXL_BEGIN("GXLTestForceRecomposite")
    As<ImageObj>(image, GXL_KIND_IMAGE)->forceRecomposite = true;
    GXL_END
}

int64_t GXLTestDebugText(char* buffer, int64_t capacity)
{
    std::lock_guard<std::recursive_mutex> lock(Mu());
    if (buffer && capacity > 0) {
        // One byte is set aside for the closing zero. The answer is the full length even when the
        // text was cut, so a call with a null buffer can ask for the size first.
        size_t n = std::min<size_t>(g_debug.size(), size_t(capacity - 1));
        std::memcpy(buffer, g_debug.data(), n);
        buffer[n] = 0;
    }
    return int64_t(g_debug.size());
}

void GXLTestClearDebugText(void)
{
    std::lock_guard<std::recursive_mutex> lock(Mu());
    g_debug.clear();
}

uint64_t GXLTestMemoryBudget(void) { return MemoryBudget(); }

int32_t GXLTestStartCount(void)
{
    std::lock_guard<std::recursive_mutex> lock(Mu());
    return g_starts;
}

} // extern "C"
