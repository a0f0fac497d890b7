/*
 * Holds a small design document in memory, together with the module objects through which an
 * importer edits it. GetModule hands out a module by name; a call on that module leaves a trace
 * entry, checks its arguments and then changes records, which are found by handle through Object
 * or ObjectOf and added through Make. Operations that answer a status give 0 for done and nonzero
 * for refused, and refused calls show in the trace as well. The modules share one host, so a
 * handle made by one can be passed to another. TraceText and DocumentTree turn the calls and the
 * resulting document into text.
 */
#include "QRILoaderLibrary_v3/HostStandIn.h"

#include "HostMatrix.h"
#include "HostShapeRecording.h"

#include "Kux/Kux.h"
#include "HostTextModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace QRI {

namespace {

std::string H(Handle h) { return "#" + std::to_string(h); }
// A missing pointer prints as null without quotes, which keeps it apart from an empty text,
// printed as two quotes.
std::string Q(const char16_t* s) { return s ? "\"" + ToUtf8(s) + "\"" : "null"; }
std::string Q8(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }
std::string P(Point p) { return "(" + std::to_string(p.x) + " " + std::to_string(p.y) + ")"; }
// Prints the six working entries separated by spaces, so that a matrix stays one argument in a
// comma-separated trace. The reserved word is left out.
std::string M(const Matrix* m)
{
    if (!m)
        return "null";
    return "[" + std::to_string(m->a) + " " + std::to_string(m->b) + " " + std::to_string(m->c) + " " +
           std::to_string(m->d) + " " + std::to_string(m->tx) + " " + std::to_string(m->ty) + "]";
}
// The %g form keeps six significant digits and drops trailing zeros: 0.5 prints as 0.5 and 1234567
// as 1.23457e+06. Expected traces have to be written in that form.
std::string R(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
// Folds the parts from left to right and puts a comma before a part once the output holds
// something: H(3) and I(0) give "#3, 0". The test looks at the output and not at the position, so
// an empty first part gets no comma after it.
template <typename... T>
std::string Join(const T&... parts)
{
    std::string out;
    ((out += (out.empty() ? "" : ", ") + std::string(parts)), ...);
    return out;
}
std::string I(int64_t v) { return std::to_string(v); }

int32_t Clamp32(double v)
{
    // Only NaN differs from itself. It has to be caught here, because both range tests below are
    // false for it and converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    v = std::round(v);
    // The range tests come before the cast, since casting a double that does not fit is undefined
    // in C++.
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

} // namespace

// Multiplies the linear part of given by that of current, working in real units rather than 16.16.
// With current at scale 2 and tx 100, and given at scale 0.5 and tx 10, the result has scale 1 and
// tx 0.5 * 100 + 10 = 60. Swapping the arguments gives a different matrix.
Matrix Then(const Matrix& current, const Matrix& given)
{
    const double f = 65536.0;
    double a1 = given.a / f, b1 = given.b / f, c1 = given.c / f, d1 = given.d / f;
    double a2 = current.a / f, b2 = current.b / f, c2 = current.c / f, d2 = current.d / f;
    Matrix r;
    r.a = Clamp32((a1 * a2 + c1 * b2) * f);
    r.b = Clamp32((b1 * a2 + d1 * b2) * f);
    r.c = Clamp32((a1 * c2 + c1 * d2) * f);
    r.d = Clamp32((b1 * c2 + d1 * d2) * f);
    // The translation of current passes through the linear part of given before the translation of
    // given is added. These entries are twips, so they are not multiplied by 65536.
    r.tx = Clamp32(a1 * current.tx + c1 * current.ty + given.tx);
    r.ty = Clamp32(b1 * current.tx + d1 * current.ty + given.ty);
    return r;
}

namespace {

// The products are taken in double, because a 16.16 factor times a coordinate soon exceeds 32
// bits. With a = 0x8000, c = 0, tx = 0 and x = 41 the sum is 20.5, which rounds to 21.
Point MapPoint(const Matrix& m, int64_t x, int64_t y)
{
    double px = (static_cast<double>(m.a) * x + static_cast<double>(m.c) * y) / 65536.0 + m.tx;
    double py = (static_cast<double>(m.b) * x + static_cast<double>(m.d) * y) / 65536.0 + m.ty;
    return {Clamp32(px), Clamp32(py)};
}

} // namespace

std::string TraceEntry::Text() const { return module + "." + std::to_string(operation) + "(" + arguments + ")"; }

// Walks the UTF-16 units and writes one to four bytes for each code point. A surrogate without its
// partner takes the three-byte branch as a plain unit, and ToUtf16 reads those bytes back as the
// same unit.
std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A pair is joined only when a high surrogate is directly followed by a low one; the size
        // test keeps a high surrogate at the end of the text from reading past it.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Each half carries ten bits above 0x10000. For D83D DE00 this gives 0x10000 + 0xF400
            // + 0x200 = 0x1F600, which is written as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half has been used, so the loop must step over it.
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reads the sequence length from the lead byte, gathers the bits and writes one or two UTF-16
// units.
std::u16string ToUtf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // The replacement character stands unless a sequence is decoded. A byte that cannot start
        // a sequence, such as a lone 0x82, therefore gives one U+FFFD and moves on by one byte.
        uint32_t c = 0xFFFD;
        size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
        }
        if (n > 1) {
            // A sequence cut off by the end of the text falls back to one byte, and its remaining
            // bytes are then looked at one by one. E2 82 at the end gives two replacement
            // characters.
            if (i + n > text.size()) {
                n = 1;
            } else {
                // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes,
                // 0x0F for three, 0x07 for four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
                c = b & (0x7F >> n);
                for (size_t k = 1; k < n; ++k)
                    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        if (c >= 0x10000) {
            // Above the 16-bit range the code point is split into two halves of ten bits: 0x1F600
            // less 0x10000 is 0xF600, which gives D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

// Works on UTF-16 units, not characters. Both halves of a surrogate pair lie above 0x7F and so
// pass as letters, and the pair counts as two of the 256 units.
bool IsValidInstanceName(const std::u16string& name)
{
    if (name.empty() || name.size() > 256)
        return false;
    auto letter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$' || c > 0x7F;
    };
    // The first unit is tested apart from the loop because the loop also lets digits through: "a1"
    // is valid and "1a" is not.
    if (!letter(name[0]))
        return false;
    for (char16_t c : name)
        if (!letter(c) && !(c >= u'0' && c <= u'9'))
            return false;
    return true;
}

// ---------------------------------------------------------------- modules

namespace {

// Remembers the last colour set as a text, which Shape::SetFill copies to the shape. The two
// setters write different prefixes, "bytes" and "colour", so a reader of the document can tell
// which operation was used.
class Fill final : public QRIFill {
public:
    explicit Fill(HostStandIn* host) : host_(host) {}
    int32_t SetColourBytes(ColourBytes c) override
    {
        text = "bytes " + I(c.red) + " " + I(c.green) + " " + I(c.blue) + " " + I(c.alpha);
        host_->Record("Fill", 1, Join(I(c.red), I(c.green), I(c.blue), I(c.alpha)));
        return 0;
    }
    int32_t SetColour(uint32_t rgb, int32_t alpha, int32_t reserved) override
    {
        char buf[16];
        // The top byte is masked off, so 0xFF336699 is recorded as 0x336699 and the text has a
        // fixed length that fits the buffer.
        std::snprintf(buf, sizeof buf, "0x%06X", rgb & 0xFFFFFF);
        text = std::string("colour ") + buf + " " + I(alpha);
        host_->Record("Fill", 7, Join(buf, I(alpha), I(reserved)));
        return 0;
    }
    // Empty until a setter is called; the later of two setter calls wins.
    std::string text;

private:
    HostStandIn* host_;
};

// Collects path segments until Shape::AddPath takes them away. A second MoveTo goes into the same
// list, so one AddPath makes one subpath entry however many moves it holds.
class PathBuilder final : public QRIPathBuilder {
public:
    explicit PathBuilder(HostStandIn* host) : host_(host) {}
    int32_t MoveTo(Point p) override
    {
        host_->Record("PathBuilder", 1, P(p));
        current.push_back({'M', {p}});
        return 0;
    }
    int32_t LineTo(Point p) override
    {
        host_->Record("PathBuilder", 2, P(p));
        // A line needs a point to start from, so it is refused until a MoveTo has opened the list.
        // The cubic and the close follow the same rule.
        if (current.empty())
            return 1;
        current.push_back({'L', {p}});
        return 0;
    }
    int32_t CubicTo(Point a, Point b, Point c, Point d) override
    {
        host_->Record("PathBuilder", 4, Join(P(a), P(b), P(c), P(d)));
        if (current.empty())
            return 1;
        // All four points are stored, the start point included, so a cubic segment can be read
        // without looking at the one before it.
        current.push_back({'C', {a, b, c, d}});
        return 0;
    }
    int32_t Close() override
    {
        host_->Record("PathBuilder", 5, "");
        if (current.empty())
            return 1;
        current.push_back({'Z', {}});
        return 0;
    }
    // Emptied by AddPath, after which the builder can be used again, beginning with a MoveTo.
    std::vector<HostObjectRecord::Segment> current;

private:
    HostStandIn* host_;
};

// Gives the importer a copy of the import information. Later changes by a test are seen only by
// the next call, and what the importer writes into its copy does not come back.
class Movie final : public QRIMovieModule {
public:
    explicit Movie(HostStandIn* h) : host(h) {}
    int32_t GetImportInfo(HostImportInfo* out) override
    {
        host->Record("Movie", 0, "");
        if (!out)
            return 1;
        *out = host->importInfo_;
        return 0;
    }
    HostStandIn* host;
};

// Has just the placeholder operation. It holds no host pointer, so a call on it leaves no trace
// entry; the sound module is the same.
class Scene final : public QRISceneModule {};
class Sound final : public QRISoundModule {};

// Edits layers and layer folders. Where a timeline is expected, a symbol or a layer folder will
// also do, since TimelineOf turns either into the timeline it belongs to.
class Layer final : public QRILayerModule {
public:
    explicit Layer(HostStandIn* h) : host(h) {}
    // Counts layers and layer folders together, in the order they were made, so index 0 is the
    // oldest. Given a layer folder, the index runs over its whole timeline and not over the
    // folder's contents.
    int32_t GetLayer(Handle* out, Handle timeline, int32_t index) override
    {
        host->Record("Layer", 1, Join(H(timeline), I(index)));
        Handle t = host->TimelineOf(timeline, nullptr);
        auto* tl = host->ObjectOf(t, ObjectKind::Timeline);
        if (!out || !tl || index < 0 || index >= static_cast<int32_t>(tl->children.size()))
            return 1;
        *out = tl->children[static_cast<size_t>(index)];
        return 0;
    }
    // The kind and position are recorded but do not steer the result: the new layer goes at the
    // end of the timeline's list and already has one keyframe.
    int32_t NewLayer(Handle* out, uint8_t visible, Handle timeline, int32_t kind, int32_t position) override
    {
        host->Record("Layer", 4, Join(I(visible), H(timeline), I(kind), I(position)));
        if (!out)
            return 1;
        Handle l = host->NewLayerIn(timeline, visible != 0, false);
        if (!l)
            return 1;
        *out = l;
        return 0;
    }
    // Given a layer folder as the target, the new folder is nested in it. A folder gets no frame,
    // so the Frame module refuses it.
    int32_t NewFolder(Handle* out, uint8_t visible, Handle timeline, int32_t kind) override
    {
        host->Record("Layer", 5, Join(I(visible), H(timeline), I(kind)));
        if (!out)
            return 1;
        Handle l = host->NewLayerIn(timeline, visible != 0, true);
        if (!l)
            return 1;
        *out = l;
        return 0;
    }
    int32_t SetName(Handle layer, const char16_t* name) override
    {
        host->Record("Layer", 9, Join(H(layer), Q(name)));
        // Looked up without a kind, because both layers and layer folders can be named.
        auto* o = host->Object(layer);
        if (!o || !name || (o->kind != ObjectKind::Layer && o->kind != ObjectKind::LayerFolder))
            return 1;
        o->name = name;
        return 0;
    }
    int32_t SetMask(Handle mask, Handle masked) override
    {
        host->Record("Layer", 13, Join(H(mask), H(masked)));
        auto* m = host->ObjectOf(mask, ObjectKind::Layer);
        auto* d = host->ObjectOf(masked, ObjectKind::Layer);
        if (!m || !d || mask == masked)
            return 1;
        // The link is kept on the masked layer. One mask can thus cover several layers, while a
        // layer has one mask and a later call replaces it.
        d->maskLayer = mask;
        return 0;
    }
    int32_t AddDropShadow(Handle frame, int32_t reserved, ColourBytes c, double opacity, double angle, double blur,
                          double noise, double distance) override
    {
        // The colour's bytes are joined by spaces so that they count as a single argument.
        std::string colour = I(c.red) + " " + I(c.green) + " " + I(c.blue) + " " + I(c.alpha);
        std::string args = Join(H(frame), I(reserved), colour, R(opacity), R(angle), R(blur), R(noise), R(distance));
        host->Record("Layer", 16, args);
        auto* f = host->ObjectOf(frame, ObjectKind::Frame);
        if (!f)
            return 1;
        // The same text goes to the trace and to the frame, so a shadow in the document tree
        // matches its trace entry word for word. Repeated calls add further shadows.
        f->shadows.push_back(args);
        return 0;
    }
    HostStandIn* host;
};

// Reads and inserts frames by zero-based position in a layer's list of children.
class Frame final : public QRIFrameModule {
public:
    explicit Frame(HostStandIn* h) : host(h) {}
    int32_t GetFrameCount(int32_t* out, Handle layer) override
    {
        host->Record("Frame", 0, H(layer));
        auto* l = host->ObjectOf(layer, ObjectKind::Layer);
        if (!out || !l)
            return 1;
        *out = static_cast<int32_t>(l->children.size());
        return 0;
    }
    int32_t GetFrame(Handle* out, Handle layer, int32_t index) override
    {
        host->Record("Frame", 1, Join(H(layer), I(index)));
        auto* l = host->ObjectOf(layer, ObjectKind::Layer);
        if (!out || !l || index < 0 || index >= static_cast<int32_t>(l->children.size()))
            return 1;
        *out = l->children[static_cast<size_t>(index)];
        return 0;
    }
    // Inserts, and does not overwrite: a frame already at the index moves one place later. On a
    // new layer with its single frame, index 0 gives two frames with the new one first; index 3
    // first adds two plain frames and then the keyframe, four in all.
    int32_t InsertKeyframe(Handle* out, Handle layer, int32_t index, int32_t kind) override
    {
        host->Record("Frame", 3, Join(H(layer), I(index), I(kind)));
        auto* l = host->ObjectOf(layer, ObjectKind::Layer);
        // The upper limit bounds the padding loop below, which makes one record for each missing
        // frame.
        if (!out || !l || index < 0 || index > 100000)
            return 1;
        // Frames up to the index are made plain; the one at the index is a new keyframe.
        while (static_cast<int32_t>(l->children.size()) < index) {
            host->NewFrame(layer, false);
            l = host->ObjectOf(layer, ObjectKind::Layer);
        }
        // Made with Make and not NewFrame, because NewFrame would append the frame to the end of
        // the layer.
        Handle f = host->Make(ObjectKind::Frame);
        auto* fr = host->Object(f);
        fr->parent = layer;
        fr->keyframe = true;
        l = host->ObjectOf(layer, ObjectKind::Layer);
        // The padding loop has brought the list to at least index entries, so this position
        // exists; with exactly that many it is the end.
        l->children.insert(l->children.begin() + index, f);
        *out = f;
        return 0;
    }
    HostStandIn* host;
};

// Makes shapes and the helper objects that describe them. The usual order is to fill a builder and
// a fill, pass them to AddPath and SetFill, and then release them; the shape takes the segments
// and copies the fill text, so it does not need the helpers afterwards.
class Shape final : public QRIShapeModule {
public:
    explicit Shape(HostStandIn* h) : host(h) {}
    Handle NewLineStyle() override
    {
        // A line style is an ordinary record with its own handle, unlike fills and builders, and
        // is not counted by LiveHelpers.
        Handle s = host->Make(ObjectKind::LineStyle);
        host->Record("Shape", 0, "");
        return s;
    }
    int32_t ReleaseLineStyle(Handle style) override
    {
        host->Record("Shape", 1, H(style));
        // Only checks the handle. The record stays, so the numbering of the other objects does not
        // change.
        return host->ObjectOf(style, ObjectKind::LineStyle) ? 0 : 1;
    }
    QRIFill* NewFill() override
    {
        host->Record("Shape", 2, "");
        // The caller owns the fill from here until it hands it to ReleaseFill; the counter shows
        // tests what was not given back.
        ++host->liveHelpers_;
        return new Fill(host);
    }
    int32_t ReleaseFill(QRIFill* fill) override
    {
        host->Record("Shape", 3, "");
        if (!fill)
            return 1;
        // The interface's virtual destructor lets the object be deleted through its base pointer.
        // The pointer must come from NewFill and must not be used again.
        delete fill;
        --host->liveHelpers_;
        return 0;
    }
    QRIPathBuilder* NewPathBuilder() override
    {
        host->Record("Shape", 6, "");
        ++host->liveHelpers_;
        return new PathBuilder(host);
    }
    int32_t ReleasePathBuilder(QRIPathBuilder* b) override
    {
        host->Record("Shape", 7, "");
        if (!b)
            return 1;
        // Segments that were not passed to AddPath are lost with the builder.
        delete b;
        --host->liveHelpers_;
        return 0;
    }
    int32_t NewShape(Handle* out, Handle frame, int32_t reserved) override
    {
        // A shape handle here means editing that shape rather than making one. This test comes
        // before the Record call because BeginShapeEdit writes its own entry, and the call would
        // otherwise be traced twice.
        if (host->ObjectOf(frame, ObjectKind::Shape))
            return BeginShapeEdit(*host, out, frame, reserved);
        host->Record("Shape", 13, Join(H(frame), I(reserved)));
        if (!out || !host->ObjectOf(frame, ObjectKind::Frame))
            return 1;
        Handle s = host->Make(ObjectKind::Shape);
        host->Object(s)->parent = frame;
        host->Object(frame)->children.push_back(s);
        *out = s;
        return 0;
    }
    int32_t AddPath(Handle shape, QRIPathBuilder* builder, Handle lineStyle) override
    {
        host->Record("Shape", 14, Join(H(shape), H(lineStyle)));
        auto* s = host->ObjectOf(shape, ObjectKind::Shape);
        // The segments are in the concrete class, not in the interface. The cast gives null for a
        // null pointer or for some other implementation, and both are refused.
        auto* b = dynamic_cast<PathBuilder*>(builder);
        if (!s || !b)
            return 1;
        // The segments are moved, not copied. Each call adds one entry, even when the builder
        // holds nothing.
        s->subpaths.push_back(std::move(b->current));
        // A moved-from vector has an unspecified content, so it is cleared to make the builder
        // start empty.
        b->current.clear();
        return 0;
    }
    int32_t SetFill(Handle shape, QRIFill* fill, int32_t kind) override
    {
        host->Record("Shape", 15, Join(H(shape), I(kind)));
        auto* s = host->ObjectOf(shape, ObjectKind::Shape);
        auto* f = dynamic_cast<Fill*>(fill);
        if (!s || !f)
            return 1;
        // Copies the text as it is now: changing or releasing the fill afterwards leaves the shape
        // alone, and a second SetFill replaces the first.
        s->fill = f->text;
        return 0;
    }
    int32_t SetMatrix(Handle shape, const Matrix* m) override
    {
        host->Record("Shape", 17, Join(H(shape), M(m)));
        auto* s = host->ObjectOf(shape, ObjectKind::Shape);
        if (!s || !m)
            return 1;
        // Matrices add up rather than replace each other. Starting from the identity, two
        // translations by 20 twips leave the shape moved by 40.
        s->matrix = Then(s->matrix, *m);
        s->hasMatrix = true;
        return 0;
    }
    int32_t CreateShape(Handle* out, Handle parent) override { return CreateShapeItem(*host, out, parent); }
    int32_t SetShapeOpacity(Handle shape, int32_t percent) override { return SetShapeOpacityOf(*host, shape, percent); }
    int32_t SetShapeBlendMode(Handle shape, const char* modeName) override
    {
        return SetShapeBlendModeOf(*host, shape, modeName);
    }
    HostStandIn* host;
};

// Makes library folders and symbols. Neither maker refuses a name in use; a caller who wants
// unique names has to ask the two name queries first.
class Library final : public QRILibraryModule {
public:
    explicit Library(HostStandIn* h) : host(h) {}
    int32_t NewFolder(Handle* out, const char16_t* name, Handle parent) override
    {
        host->Record("Library", 0, Join(Q(name), H(parent)));
        // Parent 0 means the top of the library; any other parent must be an existing library
        // folder.
        if (!out || !name || (parent && !host->ObjectOf(parent, ObjectKind::LibraryFolder)))
            return 1;
        Handle f = host->Make(ObjectKind::LibraryFolder);
        auto* o = host->Object(f);
        o->name = name;
        o->parent = parent;
        *out = f;
        return 0;
    }
    // Builds four records at once: the symbol, its timeline, a layer and that layer's keyframe. In
    // a fresh host, where handles 1 to 3 are taken, the first symbol is #4, its timeline #5, the
    // layer #6 and the frame #7.
    int32_t NewSymbol(Handle* out, const char16_t* name, int32_t kind, Handle folder) override
    {
        host->Record("Library", 2, Join(Q(name), I(kind), H(folder)));
        if (!out || !name || (folder && !host->ObjectOf(folder, ObjectKind::LibraryFolder)))
            return 1;
        Handle s = host->Make(ObjectKind::Symbol);
        Handle t = host->Make(ObjectKind::Timeline);
        auto* o = host->Object(s);
        o->name = name;
        o->parent = folder;
        o->timeline = t;
        // Symbol and timeline point at each other. NewLayerIn below accepts the timeline directly,
        // and would reach it through the symbol as well.
        host->Object(t)->parent = s;
        // A new symbol has one layer with one frame, as the host makes it.
        Handle l = host->NewLayerIn(t, true, false);
        host->Object(l)->name = u"Layer 1";
        *out = s;
        return 0;
    }
    // The answer is a yes or no, not a status: 1 for free, and 0 for taken or for a null name.
    int32_t IsItemNameFree(Handle folder, const char16_t* name) override
    {
        host->Record("Library", 4, Join(H(folder), Q(name)));
        return name && !host->ItemNameTaken(folder, name) ? 1 : 0;
    }
    int32_t IsFolderNameFree(Handle parent, const char16_t* name) override
    {
        host->Record("Library", 6, Join(H(parent), Q(name)));
        return name && !host->FolderNameTaken(parent, name) ? 1 : 0;
    }
    HostStandIn* host;
};

// Places symbols and bitmaps in frames and sets what belongs to the placed copy: its matrix,
// colour and name. The item itself stays unchanged and may be placed many times.
class ItemInstance final : public QRIItemInstanceModule {
public:
    explicit ItemInstance(HostStandIn* h) : host(h) {}
    int32_t NewInstance(Handle* out, Handle frame, Handle item) override
    {
        host->Record("ItemInstance", 0, Join(H(frame), H(item)));
        // Either of two kinds is accepted, so the lookup is made without a kind and the check
        // follows. A bitmap placed here becomes an instance, while Bitmap::Place makes a placed
        // bitmap.
        auto* it = host->Object(item);
        if (!out || !host->ObjectOf(frame, ObjectKind::Frame) || !it ||
            (it->kind != ObjectKind::Symbol && it->kind != ObjectKind::Bitmap))
            return 1;
        Handle i = host->Make(ObjectKind::Instance);
        auto* o = host->Object(i);
        o->parent = frame;
        o->item = item;
        host->Object(frame)->children.push_back(i);
        *out = i;
        return 0;
    }
    int32_t SetMatrix(Handle instance, const Matrix* m) override
    {
        host->Record("ItemInstance", 1, Join(H(instance), M(m)));
        auto* o = host->ObjectOf(instance, ObjectKind::Instance);
        if (!o || !m)
            return 1;
        // Composed after what the instance already has, so repeated calls accumulate.
        o->matrix = Then(o->matrix, *m);
        o->hasMatrix = true;
        return 0;
    }
    int32_t SetColourTransform(Handle instance, const int32_t* rp, const int32_t* gp, const int32_t* bp,
                               const int32_t* ap, const int32_t* ro, const int32_t* go, const int32_t* bo,
                               const int32_t* ao) override
    {
        // This order fixes the layout of the stored list: the four percentages are at 0 to 3, with
        // alpha at 3, and the offsets at 4 to 7.
        const int32_t* v[8] = {rp, gp, bp, ap, ro, go, bo, ao};
        std::string args = H(instance);
        // The values come by address, so a missing one is written as null in the trace instead of
        // being read.
        for (auto* p : v)
            args += ", " + (p ? I(*p) : std::string("null"));
        host->Record("ItemInstance", 2, args);
        auto* o = host->ObjectOf(instance, ObjectKind::Instance);
        if (!o)
            return 1;
        o->colourTransform.clear();
        for (auto* p : v) {
            if (!p)
                return 1;
            o->colourTransform.push_back(*p);
        }
        return 0;
    }
    int32_t SetName(Handle instance, const char16_t* name) override
    {
        host->Record("ItemInstance", 3, Join(H(instance), Q(name)));
        auto* o = host->ObjectOf(instance, ObjectKind::Instance);
        if (!o || !name)
            return 1;
        // The naming rule is not applied here; an importer asks ValidateName beforehand.
        o->name = name;
        return 0;
    }
    // Two answers are given: the status says whether the question could be answered, and the byte
    // says whether the name is good. A null name gives status 0 and byte 0.
    int32_t ValidateName(const char16_t* name, uint8_t* outValid) override
    {
        host->Record("ItemInstance", 5, Q(name));
        if (!outValid)
            return 1;
        *outValid = name && IsValidInstanceName(name) ? 1 : 0;
        return 0;
    }
    int32_t EndInstance(Handle instance) override
    {
        host->Record("ItemInstance", 11, H(instance));
        return host->ObjectOf(instance, ObjectKind::Instance) ? 0 : 1;
    }
    HostStandIn* host;
};

// Does matrix arithmetic on the caller's own records and leaves the document alone, though each
// operation is traced.
class MathModule final : public QRIMathModule {
public:
    explicit MathModule(HostStandIn* h) : host(h) {}
    int32_t SetIdentity(Matrix* m) override
    {
        host->Record("Math", 0, "");
        if (!m)
            return 1;
        *m = Matrix{};
        return 0;
    }
    int32_t Build(Matrix* out, int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty) override
    {
        host->Record("Math", 1, Join(I(a), I(b), I(c), I(d), I(tx), I(ty)));
        if (!out)
            return 1;
        *out = Matrix{a, b, c, d, tx, ty, 0};
        return 0;
    }
    int32_t Translate(Matrix* m, int32_t dx, int32_t dy) override
    {
        // Recorded before the change, so the trace shows the matrix as it came in.
        host->Record("Math", 2, Join(M(m), I(dx), I(dy)));
        if (!m)
            return 1;
        // The offset is added directly and is not scaled by the matrix. The sum is taken in double
        // so that it stops at the 32-bit limit instead of overflowing.
        m->tx = Clamp32(static_cast<double>(m->tx) + dx);
        m->ty = Clamp32(static_cast<double>(m->ty) + dy);
        return 0;
    }
    int32_t SetTranslation(Matrix* m, Point offset) override
    {
        host->Record("Math", 4, Join(M(m), P(offset)));
        if (!m)
            return 1;
        // Replaces the translation, where Translate adds to it.
        m->tx = offset.x;
        m->ty = offset.y;
        return 0;
    }
    // Inverts the linear part by its determinant and then maps the negated translation through the
    // result. Scale 2 with tx 100 becomes scale 0.5 with tx -50.
    int32_t Invert(const Matrix* in, Matrix* out) override
    {
        host->Record("Math", 9, M(in));
        if (!in || !out)
            return 1;
        double a = in->a / 65536.0, b = in->b / 65536.0, c = in->c / 65536.0, d = in->d / 65536.0;
        double det = a * d - b * c;
        // Only a determinant of exactly zero is refused; a tiny one yields large entries, which
        // Clamp32 holds to 32 bits. On refusal the output is untouched.
        if (det == 0)
            return 1;
        double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // These are computed before the output is written, so the input and output may be the same
        // matrix.
        double itx = -(ia * in->tx + ic * in->ty);
        double ity = -(ib * in->tx + id * in->ty);
        *out = Matrix{Clamp32(ia * 65536),
                      Clamp32(ib * 65536),
                      Clamp32(ic * 65536),
                      Clamp32(id * 65536),
                      Clamp32(itx),
                      Clamp32(ity),
                      0};
        return 0;
    }
    // Gives the same result as Then with second as current and first as given. With first a scale
    // of 2 and second a translation by 100, tx comes out as 200; with the two swapped it is 100.
    int32_t Compose(const Matrix* first, const Matrix* second, Matrix* out) override
    {
        host->Record("Math", 13, Join(M(first), M(second)));
        if (!first || !second || !out)
            return 1;
        const double f = 65536.0;
        double a1 = first->a / f, b1 = first->b / f, c1 = first->c / f, d1 = first->d / f;
        double a2 = second->a / f, b2 = second->b / f, c2 = second->c / f, d2 = second->d / f;
        // Built in a local so that the output may be the same record as either input.
        Matrix r;
        r.a = Clamp32((a1 * a2 + c1 * b2) * f);
        r.b = Clamp32((b1 * a2 + d1 * b2) * f);
        r.c = Clamp32((a1 * c2 + c1 * d2) * f);
        r.d = Clamp32((b1 * c2 + d1 * d2) * f);
        r.tx = Clamp32(a1 * second->tx + c1 * second->ty + first->tx);
        r.ty = Clamp32(b1 * second->tx + d1 * second->ty + first->ty);
        r.reserved = 0;
        *out = r;
        return 0;
    }
    // Answers the upright box around the mapped rectangle. A quarter turn with b = 0x10000, c =
    // -0x10000 and a = d = 0 maps (x, y) to (-y, x), so the box 0, 0, 100, 40 becomes -40, 0, 0,
    // 100.
    int32_t MapBounds(const Matrix* m, const Bounds* in, Bounds* out) override
    {
        host->Record("Math", 14,
                     Join(M(m), in ? I(in->left) + " " + I(in->top) + " " + I(in->right) + " " + I(in->bottom)
                                   : std::string("null")));
        if (!m || !in || !out)
            return 1;
        // All four corners are mapped, because under rotation or skew any of them can give an
        // extreme; two opposite corners would be enough only without those.
        Point p[4] = {MapPoint(*m, in->left, in->top), MapPoint(*m, in->right, in->top),
                      MapPoint(*m, in->left, in->bottom), MapPoint(*m, in->right, in->bottom)};
        Bounds b{p[0].x, p[0].y, p[0].x, p[0].y};
        for (auto& q : p) {
            b.left = std::min(b.left, q.x);
            b.top = std::min(b.top, q.y);
            b.right = std::max(b.right, q.x);
            b.bottom = std::max(b.bottom, q.y);
        }
        *out = b;
        return 0;
    }
    // Answers the number itself, not a status: 1.5 gives 98304. A value such as 40000 does not fit
    // in 16.16 and stops at the largest 32-bit number.
    int32_t ToFixed(double value) override
    {
        host->Record("Math", 17, R(value));
        return Clamp32(value * 65536.0);
    }
    HostStandIn* host;
};

class Dialog final : public QRIDialogModule {
public:
    explicit Dialog(HostStandIn* h) : host(h) {}
    int32_t GetParentWindow(Handle* out) override
    {
        host->Record("Dialog", 6, "");
        if (!out)
            return 1;
        *out = 0x7001; // the host's one window
        return 0;
    }
    // Leaves the choice to the runner set by the test and passes its answer on unchanged. The
    // parent window is only recorded.
    int32_t RunDialog(QRIDialogModel* model, Handle parent) override
    {
        host->Record("Dialog", 7, H(parent));
        // Without a runner nobody could press a button, so the dialog counts as cancelled and the
        // importer can go on.
        if (!model || !host->dialogRunner_)
            return 2; // Cancel
        return host->dialogRunner_(model);
    }
    HostStandIn* host;
};

// Keeps bitmaps as plain pixel buffers, which the importer fills by writing through the row
// addresses from GetRow.
class Bitmap final : public QRIBitmapModule {
public:
    explicit Bitmap(HostStandIn* h) : host(h) {}
    // Limits the buffer to 2^31 bytes. 16384 by 32768 pixels is exactly that size and passes, and
    // one more row is refused. The product is taken in 64 bits, where even the largest two sides
    // do not overflow.
    static bool SizeFits(int32_t w, int32_t h)
    {
        return w > 0 && h > 0 && static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u <= (1ull << 31);
    }
    int32_t NewBitmap(Handle* out, Handle folder, int32_t r1, int32_t w, int32_t h, int32_t r2) override
    {
        host->Record("Bitmap", 5, Join(H(folder), I(r1), I(w), I(h), I(r2)));
        if (!out || !SizeFits(w, h) || (folder && !host->ObjectOf(folder, ObjectKind::LibraryFolder)))
            return 1;
        Handle b = host->Make(ObjectKind::Bitmap);
        auto* o = host->Object(b);
        o->parent = folder;
        o->width = w;
        o->height = h;
        // Zero in all four bytes, alpha included, makes every pixel start fully transparent.
        o->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u, 0);
        *out = b;
        return 0;
    }
    int32_t Resize(Handle bitmap, int32_t r1, int32_t w, int32_t h, int32_t r2) override
    {
        host->Record("Bitmap", 6, Join(H(bitmap), I(r1), I(w), I(h), I(r2)));
        auto* o = host->ObjectOf(bitmap, ObjectKind::Bitmap);
        if (!o || !SizeFits(w, h))
            return 1;
        o->width = w;
        o->height = h;
        // The old picture is dropped, not scaled or cropped. The buffer may also move, so row
        // addresses taken before this call must be fetched again.
        o->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u, 0);
        return 0;
    }
    // Answers the one form set for the whole host, whatever bitmap is named; the handle is not
    // checked.
    int32_t GetForm(Handle bitmap) override
    {
        host->Record("Bitmap", 11, H(bitmap));
        return host->bitmapForm_;
    }
    // Hands out an address inside the bitmap's own buffer, so what is written there changes the
    // bitmap at once. The caller may use width * 4 bytes from it for one row.
    int32_t GetRow(Handle bitmap, int32_t row, uint8_t** out) override
    {
        host->Record("Bitmap", 12, Join(H(bitmap), I(row)));
        auto* o = host->ObjectOf(bitmap, ObjectKind::Bitmap);
        // The size checks made when the buffer was allocated, together with this row check, keep
        // the address inside the buffer.
        if (!o || !out || row < 0 || row >= o->height)
            return 1;
        *out = o->pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(o->width) * 4u;
        return 0;
    }
    int32_t Fill(Handle bitmap, int32_t area, uint32_t colour) override
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", colour);
        host->Record("Bitmap", 13, Join(H(bitmap), I(area), buf));
        auto* o = host->ObjectOf(bitmap, ObjectKind::Bitmap);
        if (!o)
            return 1;
        // The matte under the bitmap (area -1: all of it); the pixels stay.
        o->matte = colour;
        o->hasMatte = true;
        return 0;
    }
    int32_t SetPath(Handle bitmap, const char16_t* path) override
    {
        host->Record("Bitmap", 14, Join(H(bitmap), Q(path)));
        auto* o = host->ObjectOf(bitmap, ObjectKind::Bitmap);
        if (!o || !path)
            return 1;
        o->path = path;
        return 0;
    }
    int32_t SetName(Handle bitmap, const char16_t* name) override
    {
        host->Record("Bitmap", 16, Join(H(bitmap), Q(name)));
        auto* o = host->ObjectOf(bitmap, ObjectKind::Bitmap);
        if (!o || !name)
            return 1;
        // From here on the name counts as taken in the bitmap's folder, since ItemNameTaken
        // compares this field.
        o->name = name;
        return 0;
    }
    int32_t SetCompression(Handle bitmap, int32_t kind, int32_t quality) override
    {
        host->Record("Bitmap", 19, Join(H(bitmap), I(kind), I(quality)));
        auto* o = host->ObjectOf(bitmap, ObjectKind::Bitmap);
        if (!o)
            return 1;
        o->compressionKind = kind;
        o->compressionQuality = quality;
        return 0;
    }
    // Makes a separate record that points to the bitmap, so that several placements share one set
    // of pixels and have their own matrices.
    int32_t Place(Handle* out, Handle bitmap, Handle frame) override
    {
        host->Record("Bitmap", 21, Join(H(bitmap), H(frame)));
        if (!out || !host->ObjectOf(bitmap, ObjectKind::Bitmap) || !host->ObjectOf(frame, ObjectKind::Frame))
            return 1;
        Handle p = host->Make(ObjectKind::PlacedBitmap);
        auto* o = host->Object(p);
        o->parent = frame;
        o->item = bitmap;
        host->Object(frame)->children.push_back(p);
        *out = p;
        return 0;
    }
    int32_t SetPlacedMatrix(Handle placed, const Matrix* m) override
    {
        host->Record("Bitmap", 25, Join(H(placed), M(m)));
        auto* o = host->ObjectOf(placed, ObjectKind::PlacedBitmap);
        if (!o || !m)
            return 1;
        o->matrix = Then(o->matrix, *m);
        o->hasMatrix = true;
        return 0;
    }
    HostStandIn* host;
};

// Serves messages, preferences and facts about the host, kept in the host's fields where tests can
// set and read them.
class Utils final : public QRIUtilsModule {
public:
    explicit Utils(HostStandIn* h) : host(h) {}
    int32_t ShowMessage(const char16_t* text) override
    {
        host->Record("Utils", 1, Q(text));
        // A null text is kept as an empty message so that the number of messages still matches the
        // number of calls; the trace shows it as null.
        host->messages_.push_back(text ? text : u"");
        return 0;
    }
    int32_t ReportUnsupported(const char* operation) override { return RecordUnsupported(*host, operation); }
    int32_t GetPreferenceInt(const char* section, const char* key, int32_t* value) override
    {
        host->Record("Utils", 4, Join(Q8(section), Q8(key)));
        if (!section || !key || !value)
            return 1;
        // A preference that was not stored reads as 0 with a status of success, so a caller cannot
        // tell it from a stored 0.
        auto it = host->preferences_.find({section, key});
        *value = it == host->preferences_.end() ? 0 : it->second;
        return 0;
    }
    int32_t SetPreferenceInt(const char* section, const char* key, int32_t value) override
    {
        host->Record("Utils", 8, Join(Q8(section), Q8(key), I(value)));
        // Both pointers are checked first because the map's key is built from them as strings,
        // which a null pointer does not allow.
        if (!section || !key)
            return 1;
        host->preferences_[{section, key}] = value;
        return 0;
    }
    // A lookup set by the test goes first; without one, the answer of Kux::Start is handed out.
    int32_t GetBrokerLookup(BrokerLookup* out) override
    {
        host->Record("Utils", 18, "");
        if (!out)
            return 1;
        *out = host->lookup_ ? host->lookup_ : Kux::Start();
        return 0;
    }
    int32_t GetStageRect(Bounds* out) override
    {
        host->Record("Utils", 19, "");
        if (!out)
            return 1;
        *out = host->stage_;
        return 0;
    }
    HostStandIn* host;
};

// Sets the blend mode of instances and the kind of shapes. Handles arrive by address here, so a
// null address is possible and is refused before it is read.
class Graphics final : public QRIGraphicsModule {
public:
    explicit Graphics(HostStandIn* h) : host(h) {}
    int32_t SetBlendMode(const Handle* instance, const char* mode) override
    {
        host->Record("Graphics", 2, Join(instance ? H(*instance) : "null", Q8(mode)));
        auto* o = instance ? host->ObjectOf(*instance, ObjectKind::Instance) : nullptr;
        if (!o || !mode)
            return 1;
        o->blendMode = mode;
        return 0;
    }
    int32_t SetShapeKind(const Handle* shape, int32_t kind) override
    {
        host->Record("Graphics", 3, Join(shape ? H(*shape) : "null", I(kind)));
        auto* o = shape ? host->ObjectOf(*shape, ObjectKind::Shape) : nullptr;
        if (!o)
            return 1;
        o->shapeKind = kind;
        return 0;
    }
    HostStandIn* host;
};

} // namespace

// Groups the fourteen module objects so that the header need not name their classes. They live
// exactly as long as the host, and the pointers given out by GetModule are valid just that long.
struct HostStandIn::Modules {
    explicit Modules(HostStandIn* h)
        : movie(h), layer(h), frame(h), shape(h), text(h), library(h), instance(h), math(h), dialog(h), bitmap(h),
          utils(h), graphics(h)
    {
    }
    Movie movie;
    Scene scene;
    Layer layer;
    Frame frame;
    Shape shape;
    HostTextModule text;
    Library library;
    ItemInstance instance;
    MathModule math;
    Dialog dialog;
    Bitmap bitmap;
    Utils utils;
    Sound sound;
    Graphics graphics;
};

// Sets up the smallest usable document: timeline #1, layer #2 and its keyframe #3. Tests can count
// on these numbers, as handles are given out in order.
HostStandIn::HostStandIn() : modules_(std::make_unique<Modules>(this))
{
    mainTimeline_ = Make(ObjectKind::Timeline);
    Object(mainTimeline_)->name = u"Scene 1";
    Handle l = NewLayerIn(mainTimeline_, true, false);
    Object(l)->name = u"Layer 1";
    importInfo_.timeline = mainTimeline_;
    // NewLayerIn gives a plain layer one frame, so the list is not empty here.
    importInfo_.compositeFrame = Object(l)->children.front();
}

// Defined here because deleting the modules needs their complete type, which the header only
// declares.
HostStandIn::~HostStandIn() = default;

// Answers 1 for a null argument or a refused or unknown name, and 2 when the module exists but is
// too old for the caller. The output is written only on success. A minimum of 0x20000 is met by
// 0x30000, while 0x30001 gives 2.
int32_t HostStandIn::GetModule(const char* name, uint32_t minimumVersion, void** out)
{
    char version[16];
    std::snprintf(version, sizeof version, "0x%X", minimumVersion);
    Record("Host", 0, Join(Q8(name), version));
    // The null test has to stand before the lookup in the refused names, which makes a string of
    // the name.
    if (!name || !out || refused_.count(name))
        return 1;
    struct Entry {
        const char* name;
        uint32_t version;
        void* module;
    };
    // Every module is offered at version 3.0.
    const Entry table[] = {
        {"QRIMovieModule", 0x30000, &modules_->movie},     {"QRISceneModule", 0x30000, &modules_->scene},
        {"QRILayerModule", 0x30000, &modules_->layer},     {"QRIFrameModule", 0x30000, &modules_->frame},
        {"QRIShapeModule", 0x30000, &modules_->shape},     {"QRITextModule", 0x30000, &modules_->text},
        {"QRILibraryModule", 0x30000, &modules_->library}, {"QRIItemInstanceModule", 0x30000, &modules_->instance},
        {"QRIMathModule", 0x30000, &modules_->math},       {"QRIDialogModule", 0x30000, &modules_->dialog},
        {"QRIBitmapModule", 0x30000, &modules_->bitmap},   {"QRIUtilsModule", 0x30000, &modules_->utils},
        {"QRISoundModule", 0x30000, &modules_->sound},     {"QRIGraphicsModule", 0x30000, &modules_->graphics},
    };
    for (const auto& e : table) {
        if (std::strcmp(e.name, name) == 0) {
            if (minimumVersion > e.version)
                return 2;
            *out = e.module;
            return 0;
        }
    }
    return 1;
}

// Affects later GetModule calls; a module pointer already handed out goes on working.
void HostStandIn::RefuseModule(const std::string& name) { refused_.insert(name); }

std::string HostStandIn::TraceText() const
{
    std::string out;
    for (const auto& e : trace_)
        out += e.Text() + "\n";
    return out;
}

void HostStandIn::Record(const char* module, int operation, std::string arguments)
{
    trace_.push_back({module, operation, std::move(arguments)});
}

// Handle N is entry N - 1, so 0 and numbers past the end give null. The list holds owning
// pointers, which means a record keeps its address while more objects are made; callers rely on
// this when they hold a record across Make.
HostObjectRecord* HostStandIn::Object(Handle id)
{
    if (id == 0 || id > objects_.size())
        return nullptr;
    return objects_[id - 1].get();
}

const HostObjectRecord* HostStandIn::Find(Handle id) const
{
    if (id == 0 || id > objects_.size())
        return nullptr;
    return objects_[id - 1].get();
}

// Treats a wrong kind like a missing object, which lets the modules check both with one null test.
HostObjectRecord* HostStandIn::ObjectOf(Handle id, ObjectKind kind)
{
    auto* o = Object(id);
    return o && o->kind == kind ? o : nullptr;
}

std::vector<const HostObjectRecord*> HostStandIn::OfKind(ObjectKind kind) const
{
    std::vector<const HostObjectRecord*> out;
    for (const auto& o : objects_)
        if (o->kind == kind)
            out.push_back(o.get());
    return out;
}

Handle HostStandIn::Make(ObjectKind kind)
{
    auto o = std::make_unique<HostObjectRecord>();
    o->kind = kind;
    // Taken before the record is added, so the first object gets 1 and 0 stays free to mean none.
    // Records are not removed, and a handle is therefore not given out twice.
    o->id = static_cast<Handle>(objects_.size() + 1);
    objects_.push_back(std::move(o));
    return objects_.back()->id;
}

// Answers 0 for an unknown handle and for kinds that have no timeline to add layers to, such as
// frames.
Handle HostStandIn::TimelineOf(Handle target, Handle* folder)
{
    // Reset first, so the caller reads 0 unless the target is a layer folder.
    if (folder)
        *folder = 0;
    auto* o = Object(target);
    if (!o)
        return 0;
    switch (o->kind) {
    case ObjectKind::Timeline: return target;
    case ObjectKind::Symbol: return o->timeline;
    case ObjectKind::LayerFolder:
        if (folder)
            *folder = target;
        // The parent of a layer folder is its timeline even when it is nested in another folder,
        // so no climbing is needed.
        return o->parent;
    default: return 0;
    }
}

// The layer must exist, as it is used without a check; callers look it up or make it beforehand.
Handle HostStandIn::NewFrame(Handle layer, bool keyframe)
{
    Handle f = Make(ObjectKind::Frame);
    auto* o = Object(f);
    o->parent = layer;
    o->keyframe = keyframe;
    Object(layer)->children.push_back(f);
    return f;
}

Handle HostStandIn::NewLayerIn(Handle target, bool visible, bool isFolder)
{
    Handle folder = 0;
    // Resolved before anything is made, so a bad target adds no record.
    Handle t = TimelineOf(target, &folder);
    if (!t)
        return 0;
    Handle l = Make(isFolder ? ObjectKind::LayerFolder : ObjectKind::Layer);
    auto* o = Object(l);
    o->parent = t;
    o->folder = folder;
    o->visible = visible;
    // Layers inside a folder are still listed directly under the timeline. Only the folder field
    // tells the nesting, so code that walks the children sees a flat list.
    Object(t)->children.push_back(l);
    if (!isFolder)
        NewFrame(l, true);
    return l;
}

// Symbols and bitmaps share one set of names per folder. The comparison is exact, so "A" and "a"
// are different names, and the same name in another folder does not count.
bool HostStandIn::ItemNameTaken(Handle folder, const std::u16string& name) const
{
    for (const auto& o : objects_)
        if ((o->kind == ObjectKind::Symbol || o->kind == ObjectKind::Bitmap) && o->parent == folder && o->name == name)
            return true;
    return false;
}

// Folders have names of their own: a folder may be called the same as an item beside it.
bool HostStandIn::FolderNameTaken(Handle parent, const std::u16string& name) const
{
    for (const auto& o : objects_)
        if (o->kind == ObjectKind::LibraryFolder && o->parent == parent && o->name == name)
            return true;
    return false;
}

int HostStandIn::LiveHelpers() const { return liveHelpers_; }

namespace {
const char* KindName(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Timeline: return "timeline";
    case ObjectKind::Layer: return "layer";
    case ObjectKind::LayerFolder: return "layer folder";
    case ObjectKind::Frame: return "frame";
    case ObjectKind::LibraryFolder: return "folder";
    case ObjectKind::Symbol: return "symbol";
    case ObjectKind::Bitmap: return "bitmap";
    case ObjectKind::PlacedBitmap: return "placed bitmap";
    case ObjectKind::Instance: return "instance";
    case ObjectKind::Shape: return "shape";
    case ObjectKind::LineStyle: return "line style";
    case ObjectKind::Text: return "text";
    }
    return "?";
}
} // namespace

// Writes one line for the object and then goes into its children, two more spaces in. In a fresh
// host the layer at depth 1 gives: layer "Layer 1" #2.
void HostStandIn::TreeOf(Handle id, int depth, std::string* out) const
{
    const auto* o = Find(id);
    if (!o)
        return;
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += KindName(o->kind);
    if (!o->name.empty())
        line += " \"" + ToUtf8(o->name) + "\"";
    switch (o->kind) {
    case ObjectKind::Layer:
    case ObjectKind::LayerFolder:
        if (!o->visible)
            line += " hidden";
        // Layers in a folder are printed beside it and not below it, so this note is what shows
        // where they belong.
        if (o->folder)
            line += " in " + H(o->folder);
        if (o->maskLayer)
            line += " masked by " + H(o->maskLayer);
        break;
    case ObjectKind::Frame:
        if (o->keyframe)
            line += " key";
        for (const auto& s : o->shadows)
            line += " shadow(" + s + ")";
        break;
    case ObjectKind::Bitmap: line += " " + I(o->width) + "x" + I(o->height); break;
    case ObjectKind::PlacedBitmap:
    case ObjectKind::Instance:
        line += " of " + H(o->item);
        if (o->hasMatrix)
            line += " " + M(&o->matrix);
        if (!o->blendMode.empty())
            line += " blend " + o->blendMode;
        break;
    case ObjectKind::Shape:
        // A shape's opacity and blend mode are not printed; a test reads them from the record
        // through Find.
        line += " " + I(static_cast<int64_t>(o->subpaths.size())) + " subpaths fill " + o->fill;
        if (o->hasMatrix)
            line += " " + M(&o->matrix);
        break;
    default: break;
    }
    *out += line + " " + H(id) + "\n";
    for (Handle c : o->children)
        TreeOf(c, depth + 1, out);
    // A symbol's timeline is held in its own field and not among the children, so it is followed
    // separately.
    if (o->kind == ObjectKind::Symbol)
        TreeOf(o->timeline, depth + 1, out);
}

// Builds the library part from the parent links, because folders keep no list of their contents.
// Every folder scans all objects, and entries come out in the order they were made.
std::string HostStandIn::DocumentTree() const
{
    std::string out = "library\n";
    // Held in a std::function so that the lambda can call itself for nested folders.
    std::function<void(Handle, int)> folder = [&](Handle parent, int depth) {
        for (const auto& o : objects_) {
            if (o->parent != parent)
                continue;
            // Other objects have parent 0 too, among them the main timeline and line styles; the
            // kind tests keep them out of the library.
            if (o->kind == ObjectKind::LibraryFolder) {
                out += std::string(static_cast<size_t>(depth) * 2, ' ') + "folder \"" + ToUtf8(o->name) + "\" " +
                       H(o->id) + "\n";
                folder(o->id, depth + 1);
            } else if (o->kind == ObjectKind::Symbol || o->kind == ObjectKind::Bitmap) {
                TreeOf(o->id, depth, &out);
            }
        }
    };
    folder(0, 1);
    TreeOf(mainTimeline_, 0, &out);
    return out;
}

} // namespace QRI
