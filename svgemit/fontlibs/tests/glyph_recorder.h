// Records what a reader delivers through GlyphCallbacks as text lines in
// the form of scripts/dump_cff.py, so outlines and stems can be compared
// with fontTools.
#ifndef FONTLIBS_TESTS_GLYPH_RECORDER_H
#define FONTLIBS_TESTS_GLYPH_RECORDER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fontlibs/absfont.h"

namespace fontlibs_test {

// Turns glyph callbacks into text lines and a reference dump into lines of the same shape, so that
// a test can compare plain string vectors. The recorder hands out a callback table whose context
// points back to itself, and beginGlyph sets the name that the later callbacks put in their lines.
// The dump parser likewise carries the name from each width line to the path and stem lines after
// it. Both sides match only if number formatting and prefixes agree.
inline std::string Num(float v)
{
    char b[32];
    // Rounds to hundredths, so 0.126 becomes "0.13"; %g then keeps six significant digits, so
    // 12345.67 prints as "12345.7".
    double r = std::round((double)v * 100.0) / 100.0;
    // A small negative such as -0.001 rounds to negative zero, which equals 0 but would print with
    // a sign.
    if (r == 0)
        r = 0; // no "-0"
    std::snprintf(b, sizeof b, "%g", r);
    return b;
}

// The context holds this object's own address, so a copied recorder would still write into the
// original; pass it by reference.
struct GlyphRecorder {
    GlyphCallbacks cb;
    std::vector<std::string> paths, stems, widths, other;
    int begin = 0, end = 0;
    // Returned from beginGlyph, so a test can set it beforehand to steer the reader.
    int result = GlyphContinue;
    bool withStems = true;
    bool withFlex = false;
    std::string current;

    GlyphRecorder()
    {
        cb = GlyphCallbacks{};
        cb.ctx = this;
        cb.beginGlyph = [](GlyphCallbacks* c, GlyphInfo* g) {
            auto* r = Self(c);
            ++r->begin;
            // Glyphs without a name text are labelled by number, for example "cid17".
            r->current = g->name.text ? g->name.text : "cid" + std::to_string(g->cid);
            return r->result;
        };
        cb.setWidth = [](GlyphCallbacks* c, float w) {
            Self(c)->widths.push_back("G " + Self(c)->current + " " + Num(w));
        };
        cb.moveTo = [](GlyphCallbacks* c, float x, float y) {
            Self(c)->paths.push_back(Self(c)->current + " M " + Num(x) + " " + Num(y));
        };
        cb.lineTo = [](GlyphCallbacks* c, float x, float y) {
            Self(c)->paths.push_back(Self(c)->current + " L " + Num(x) + " " + Num(y));
        };
        cb.curveTo = [](GlyphCallbacks* c, float x1, float y1, float x2, float y2, float x3, float y3) {
            Self(c)->paths.push_back(Self(c)->current + " C " + Num(x1) + " " + Num(y1) + " " + Num(x2) + " " +
                                     Num(y2) + " " + Num(x3) + " " + Num(y3));
        };
        cb.addStem = [](GlyphCallbacks* c, int flags, float e0, float e1) {
            Self(c)->stems.push_back(Self(c)->current + " " + std::to_string(flags) + " " + Num(e0) + " " + Num(e1));
        };
        // Only the operator and its argument count are kept; the argument values are dropped.
        cb.genericOp = [](GlyphCallbacks* c, int n, float*, int op) {
            Self(c)->other.push_back(Self(c)->current + " op " + std::to_string(op) + " " + std::to_string(n));
        };
        cb.seac = [](GlyphCallbacks* c, float adx, float ady, int b, int a) {
            Self(c)->other.push_back(Self(c)->current + " seac " + Num(adx) + " " + Num(ady) + " " + std::to_string(b) +
                                     " " + std::to_string(a));
        };
        cb.endGlyph = [](GlyphCallbacks* c) { ++Self(c)->end; };
    }
    // Call this before handing cb to a reader, since it removes the stem callback from the table.
    void NoStems() { cb.addStem = nullptr; }
    // The callbacks are plain function pointers and cannot capture, so the context is their only
    // way back to the recorder.
    static GlyphRecorder* Self(GlyphCallbacks* c) { return static_cast<GlyphRecorder*>(c->ctx); }
};

// Splits the dump of scripts/dump_cff.py into the recorder's three lists.
inline void ParseDump(const std::string& text, std::vector<std::string>& widths, std::vector<std::string>& paths,
                      std::vector<std::string>& stems)
{
    std::string name;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // The last line may lack a newline; it then runs to the end of the text.
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.rfind("G ", 0) == 0) {
            widths.push_back(line);
            // For "G A 500" the second space is at index 3, which leaves "A".
            name = line.substr(2, line.find(' ', 2) - 2);
        } else if (line.rfind("P ", 0) == 0) {
            // After that line, "P M 10 20" becomes "A M 10 20", the form moveTo records.
            paths.push_back(name + " " + line.substr(2));
        } else if (line.rfind("S ", 0) == 0) {
            stems.push_back(name + " " + line.substr(2));
        }
    }
}

// The entries without those of glyph `name` (lines start "<name> ").
inline std::vector<std::string> WithoutGlyph(std::vector<std::string> v, const std::string& name)
{
    // The trailing space keeps "A" from also removing entries of "AE". Width entries start with "G
    // " instead of the glyph name, so this suits paths and stems.
    std::string prefix = name + " ";
    v.erase(std::remove_if(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }), v.end());
    return v;
}

} // namespace fontlibs_test

#endif
