// Helpers for the writer tests: a CFF writer driven by hand through its
// glyph callbacks, and the fontTools dump scripts read back as key/value
// lines.
#ifndef FONTLIBS_TESTS_WRITERS_WRITER_SUPPORT_H
#define FONTLIBS_TESTS_WRITERS_WRITER_SUPPORT_H

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fontlibs/absfont.h"
#include "fontlibs/cffwrite.h"
#include "test_support.h"

namespace fontlibs_wtest {

using fontlibs_test::Bytes;
using fontlibs_test::TestMemory;
using fontlibs_test::TestStreams;

// "key<TAB>...<TAB>value" lines: the map key is everything before the last
// tab.
using Dump = std::map<std::string, std::string>;
Dump RunDump(const std::string& script, const std::string& fontPath);
std::string ScriptPath(const std::string& name);
std::string Python();
std::string Shell(const std::string& s); // single-quoted for sh

using Draw = std::function<void(GlyphCallbacks*)>;

struct CffBuilder {
    TestMemory mem;
    TestStreams streams;
    cffwCtx w = nullptr;
    GlyphCallbacks cb{};
    AbstractFontInfo info{};
    std::vector<FontDictInfo> fds;
    std::deque<GlyphInfo> glyphs;
    std::deque<GlyphEncoding> extraCodes;
    std::deque<std::string> texts;

    explicit CffBuilder(long flags = 0, int fdCount = 1, bool cid = false);
    ~CffBuilder();
    char* Text(const std::string& s);
    // Adds a glyph: beginGlyph, setWidth, draw, endGlyph. Returns the
    // beginGlyph result.
    int Add(const std::string& name, int code, float width, const Draw& draw = {});
    // A glyph with several codes, the first one first.
    int AddCodes(const std::string& name, const std::vector<int>& codes, float width);
    int AddCid(int cid, int fd, float width, const Draw& draw = {});
    int EndFont();
    // Ends the current font and begins the next one of the set under `name`
    // (its FontName, or CIDFontName for a CID-keyed set). Returns the
    // end-font result.
    int NextFont(const std::string& name);
    int EndSet();
    int Finish(); // end-font then end-set; first error
    const Bytes& Output() { return streams.Data(CFFWRITE_DST_STREAM_ID); }
    std::string Messages() { return streams.Text(CFFWRITE_DBG_STREAM_ID); }
    Dump DumpOutput(); // through cff_dump.py
};

// Drawing helpers
inline void Box(GlyphCallbacks* cb, float x0, float y0, float x1, float y1)
{
    cb->moveTo(cb, x0, y0);
    cb->lineTo(cb, x1, y0);
    cb->lineTo(cb, x1, y1);
    cb->lineTo(cb, x0, y1);
}

bool Contains(const Bytes& hay, const Bytes& needle);

} // namespace fontlibs_wtest

#endif
