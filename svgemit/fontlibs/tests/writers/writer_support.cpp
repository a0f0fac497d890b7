/*
 * Builds CFF fonts through the writer's glyph callbacks and turns the result into a key-to-value
 * map that tests can query. Constructing a CffBuilder opens a font set and its first font; the Add
 * methods then deliver glyphs at once, and NextFont closes one font and begins another. Finish
 * must come before DumpOutput, which saves the output to a file and has a Python script read it.
 */
#include "writer_support.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace fontlibs_wtest {

std::string ScriptPath(const std::string& name) { return std::string(FONTLIBS_WRITER_SCRIPTS) + "/" + name; }
std::string Python() { return FONTLIBS_PYTHON; }

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Shell(const std::string& s)
{
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

Dump RunDump(const std::string& script, const std::string& fontPath)
{
    std::string out;
    int rc =
        fontlibs_test::RunCommand(Python() + " " + Shell(ScriptPath(script)) + " " + Shell(fontPath) + " 2>&1", &out);
    Dump d;
    // A failed script leaves this one entry, holding its combined output, so tests check for it
    // before trusting other keys.
    if (rc != 0) {
        d["error"] = out;
        return d;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the last tab because keys contain tabs themselves: in a line of glyph, 0, A
        // and a program, the first three form the key. Lines without a tab are ignored.
        size_t tab = line.rfind('\t');
        if (tab == std::string::npos)
            continue;
        d[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return d;
}

CffBuilder::CffBuilder(long flags, int fdCount, bool cid)
{
    w = cffwrite_new(&mem.cb, &streams.cb, CFFWRITE_VERSION, FONTLIB_CHECK_ARGS);
    cb = cffwrite_glyph_callbacks;
    cb.ctx = w;
    // Sized once, before info takes the address of the data; growing it later would leave that
    // pointer dangling. fdCount must be at least 1, as fds[0] is named below.
    fds.resize((size_t)fdCount);
    info.FDArray.count = fdCount;
    info.FDArray.array = fds.data();
    absfont_init_all(&info);
    fds[0].FontName.text = Text("TestFont");
    if (cid) {
        info.flags |= FontInfoFlagCID;
        info.CIDFontName.text = Text("TestCID");
        info.Registry.text = Text("Tollan");
        info.Ordering.text = Text("Identity");
        info.Supplement = 0;
        for (int i = 0; i < fdCount; ++i)
            fds[(size_t)i].FontName.text = Text("TestCID-FD" + std::to_string(i));
    }
    cffwrite_begin_set(w, flags);
    cffwrite_begin_font(w, nullptr);
}

CffBuilder::~CffBuilder() { cffwrite_free(w); }

char* CffBuilder::Text(const std::string& s)
{
    texts.push_back(s);
    return texts.back().data();
}

static int Deliver(GlyphCallbacks* cb, GlyphInfo& g, float width, const Draw& draw)
{
    int r = cb->beginGlyph(cb, &g);
    if (r != GlyphContinue)
        return r;
    cb->setWidth(cb, width);
    if (draw)
        draw(cb);
    cb->endGlyph(cb);
    // Marks only glyphs delivered in full; a skipped or refused one returns earlier.
    g.flags |= GlyphFlagSeen;
    return r;
}

int CffBuilder::Add(const std::string& name, int code, float width, const Draw& draw)
{
    glyphs.emplace_back();
    GlyphInfo& g = glyphs.back();
    absfont_init_glyph_info(&g);
    g.glyphIndex = (uint16_t)(glyphs.size() - 1);
    g.name.text = Text(name);
    g.encoding.code = code;
    return Deliver(&cb, g, width, draw);
}

int CffBuilder::AddCodes(const std::string& name, const std::vector<int>& codes, float width)
{
    glyphs.emplace_back();
    GlyphInfo& g = glyphs.back();
    absfont_init_glyph_info(&g);
    g.glyphIndex = (uint16_t)(glyphs.size() - 1);
    g.name.text = Text(name);
    // With codes 200, 201, 202 the glyph holds 200 and its chain reads 202, then 201. An empty
    // list leaves it unencoded.
    g.encoding.code = codes.empty() ? -1 : codes[0];
    // Further codes are kept newest first, as the readers deliver them.
    for (size_t i = 1; i < codes.size(); ++i) {
        extraCodes.push_back(GlyphEncoding{g.encoding.next, codes[i]});
        g.encoding.next = &extraCodes.back();
    }
    return Deliver(&cb, g, width, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 10, 10); });
}

int CffBuilder::AddCid(int cid, int fd, float width, const Draw& draw)
{
    glyphs.emplace_back();
    GlyphInfo& g = glyphs.back();
    absfont_init_glyph_info(&g);
    g.flags = GlyphFlagCID;
    g.cid = (uint16_t)cid;
    g.glyphIndex = (uint16_t)(glyphs.size() - 1);
    g.fdIndex = (uint8_t)fd;
    return Deliver(&cb, g, width, draw);
}

int CffBuilder::EndFont() { return cffwrite_end_font(w, &info); }

int CffBuilder::NextFont(const std::string& name)
{
    int r = EndFont();
    // Restarts glyphIndex at 0 for the next font, and only after EndFont has finished with the old
    // one. Other settings in info carry over.
    glyphs.clear();
    if (info.flags & FontInfoFlagCID)
        info.CIDFontName.text = Text(name);
    else
        fds[0].FontName.text = Text(name);
    cffwrite_begin_font(w, nullptr);
    return r;
}
int CffBuilder::EndSet() { return cffwrite_end_set(w); }

int CffBuilder::Finish()
{
    int r = EndFont();
    // The set is ended even when the font failed; the font's error then takes precedence.
    int s = EndSet();
    return r ? r : s;
}

Dump CffBuilder::DumpOutput()
{
    std::string path = fontlibs_test::TempDir() + "/out.cff";
    fontlibs_test::WriteFile(path, Output());
    return RunDump("cff_dump.py", path);
}

bool Contains(const Bytes& hay, const Bytes& needle)
{
    // An empty needle matches any non-empty hay.
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

} // namespace fontlibs_wtest
