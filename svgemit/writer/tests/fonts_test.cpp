// The style array and font list, glyph collection over the fixture fonts,
// and the font block in every format, embedding mode and location: compact
// fonts read back by fontTools, SVG fonts by xmllint, files by their names.
#include "writer_test_support.h"

#include "Typewell/Typewell.h"

#include <svgmodel/SubsetFont.h>
#include <svgmodel/SubsetStream.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so that the CR LF pairs and font bytes arrive unchanged. A file that
// cannot be opened gives an empty string.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the command through the shell and returns its standard output without trailing line feeds.
// Standard error is included only where the command redirects it. If popen fails, the result is
// empty and rc keeps its old value; otherwise rc gets the wait status from pclose, which is not
// the bare exit code.
std::string Output(const std::string& cmd, int* rc = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  if (rc) *rc = status;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Single quotes keep the shell from splitting or expanding the text. The text itself must hold no
// single quote, since that would end the quoting.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Collects six bits per character and emits a byte once eight are there. For "QUI=" the values 16
// and 20 give 1044, and 1044 >> 4 is 65, "A"; the 8 that follows completes 66, "B", and two bits
// are left over and dropped.
std::string Base64Decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t v = alphabet.find(c);
    // Padding and line breaks are not in the alphabet and are skipped.
    if (v == std::string::npos) continue;
    // At most 12 bits are pending at a time, so older bits may run off the top of the word.
    bits = bits << 6 | uint32_t(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(char((bits >> count) & 0xFF));
    }
  }
  return out;
}

// The glyph count and the cmap's codes in hexadecimal, as fontTools reads them.
std::string FontToolsReading(const fs::path& path) {
  // Errors of the script go into the same string, so a failed reading shows its message in the
  // comparison that uses it.
  return Output(
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]);"
      " print(len(f.getGlyphOrder()), ' '.join('%X' % c for c in sorted(f.getBestCmap())))\" " +
      Quote(path.string()) + " 2>&1");
}

// Whether the font carries a GSUB table.
bool CarriesLayout(const fs::path& path) {
  // A script error also counts as false, because the output is then something other than "True".
  return Output(
             "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont;"
             " print('GSUB' in TTFont(sys.argv[1]))\" " +
             Quote(path.string()) + " 2>&1") == "True";
}

// The number of glyphs of the fixture font.
size_t FixtureGlyphCount() {
  // atoi stops at the blank after the count; a reading that does not begin with a number gives 0.
  return size_t(
      std::atoi(FontToolsReading(std::string(SVGWRITER_TYPEWELL_FIXTURES) + "/FixtureSans-Regular.ttf").c_str()));
}

// The codes the fixture's cmap maps.
std::vector<std::string> CmapCodes() {
  // The first word is the glyph count and is read away; the words after it are the codes in
  // ascending order.
  std::istringstream in(FontToolsReading(std::string(SVGWRITER_TYPEWELL_FIXTURES) + "/FixtureSans-Regular.ttf"));
  std::vector<std::string> codes;
  std::string word;
  in >> word;
  while (in >> word) codes.push_back(word);
  return codes;
}

}  // namespace

// ---- tables without the font engine --------------------------------------------------

TEST(StyleArrayTest, EntriesFollowTheSignedHashAndCollidingTextsKeepTheirOwn) {
  // "fill:url(#ab);" and "fill:url(#bA);" hash alike: 'a'*33+'b' == 'b'*33+'A'.
  ASSERT_EQ(StyleHash("fill:url(#ab);"), StyleHash("fill:url(#bA);"));
  // The empty style is refused. Of the six texts added below, "fill:red;" comes twice, which
  // raises its use count instead of making a sixth entry, so five remain.
  SVGStyleArray a;
  EXPECT_FALSE(a.AddStyle(XPString("")));
  const char* texts[] = {"stroke:none;",   "fill:url(#ab);", "fill:red;",
                         "fill:url(#bA);", "fill:red;",      "\xF0\x9F\x98\x80"};
  for (const char* t : texts) EXPECT_TRUE(a.AddStyle(XPString(t)));
  ASSERT_EQ(a.StyleCount(), 5);
  // Less or equal, not less: the two colliding texts are neighbours with the same hash.
  for (int32_t n = 1; n < a.StyleCount(); ++n) EXPECT_LE(StyleHash(a.StyleAt(n - 1)), StyleHash(a.StyleAt(n)));
  const int32_t ab = a.StyleIndex(XPString("fill:url(#ab);"));
  const int32_t bA = a.StyleIndex(XPString("fill:url(#bA);"));
  EXPECT_EQ(bA, ab + 1);  // after the first of its hash
  EXPECT_EQ(a.StyleAt(ab), "fill:url(#ab);");
  EXPECT_EQ(a.StyleAt(bA), "fill:url(#bA);");
  EXPECT_EQ(a.StyleUseCount(a.StyleIndex(XPString("fill:red;"))), 2);
  EXPECT_EQ(a.StyleIndex(XPString("absent;")), -1);
  EXPECT_EQ(a.StyleIndex(XPString("")), -1);
  // Index 5 is one past the last entry: the text is then empty and the use count -1.
  EXPECT_EQ(a.StyleAt(5), "");
  EXPECT_EQ(a.StyleUseCount(5), -1);
  // The byte 0xF0 counts unsigned: the emoji's hash is positive and large.
  EXPECT_EQ(StyleHash("\xF0"), 0xF0);

  a.GetFontList().AddFont([] {
    FontEntry e;
    e.name = "F";
    return e;
  }());
  // AddFont has made "F" the current font. A key holds the glyph id in its upper 16 bits and the
  // UTF-16 unit in the lower 16, so 0x10041 is glyph 1 for "A".
  a.GetFontList().CurrentFont().SetGlyphList({0x10041, 0x20042});
  SVGStyleArray copy;
  // The copy starts with a style of its own to show that CopyStyleArray replaces the contents and
  // does not merge. The font list with its glyph keys is copied along.
  copy.AddStyle(XPString("dropped;"));
  copy.CopyStyleArray(a);
  ASSERT_EQ(copy.StyleCount(), 5);
  for (int32_t n = 0; n < 5; ++n) EXPECT_EQ(copy.StyleAt(n), a.StyleAt(n));
  EXPECT_EQ(copy.StyleIndex(XPString("dropped;")), -1);
  ASSERT_EQ(copy.GetFontList().FontCount(), 1);
  EXPECT_EQ(copy.GetFontList().FontAt(0)->GlyphList(), (std::vector<uint32_t>{0x10041, 0x20042}));
}

// Entries are sorted by key, the hash of the name, and compared by name where hashes meet. Each
// AddFont makes its font the current one, even if the name was already there.
TEST(FontListTest, KeyOrderCollisionsCurrentAndSelection) {
  CSVGFontList list;
  FontEntry e;
  EXPECT_FALSE(list.AddFont(e));  // no name
  for (const char* name : {"zeta", "ab", "alpha", "bA", "ab"}) {
    e.name = name;
    EXPECT_TRUE(list.AddFont(e));
    EXPECT_EQ(list.CurrentFont().name, name);
  }
  ASSERT_EQ(list.FontCount(), 4);
  for (int32_t i = 1; i < list.FontCount(); ++i) EXPECT_LE(list.FontAt(i - 1)->key, list.FontAt(i)->key);
  // "ab" and "bA" share a hash and are still two fonts, "ab" first.
  FontEntry* ab = list.FindFont(XPString("ab"));
  FontEntry* bA = list.FindFont(XPString("bA"));
  ASSERT_TRUE(ab && bA);
  EXPECT_NE(ab, bA);
  EXPECT_EQ(ab->key, bA->key);
  // Adding "ab" again raised this count and made no new entry.
  EXPECT_EQ(ab->useCount, 2);
  // The value of an entry that has no font object; a family that cannot be found ends up with the
  // same word.
  EXPECT_EQ(ab->optionWord, 0x40000000u);
  // Positions are found by comparing addresses, since the keys of the two entries are equal.
  int32_t abAt = -1, bAAt = -1;
  for (int32_t i = 0; i < list.FontCount(); ++i) {
    if (list.FontAt(i) == ab) abAt = i;
    if (list.FontAt(i) == bA) bAAt = i;
  }
  EXPECT_EQ(bAAt, abAt + 1);
  list.SelectFont(XPString("zeta"));
  EXPECT_EQ(list.CurrentFont().name, "zeta");
  // Selecting a name that is not in the list leaves the current font as it was.
  list.SelectFont(XPString("unknown"));
  EXPECT_EQ(list.CurrentFont().name, "zeta");
  EXPECT_EQ(list.FindFont(XPString("")), nullptr);
  EXPECT_EQ(list.FontAt(4), nullptr);

  // Nothing current yet: an empty entry is made under key 0.
  CSVGFontList fresh;
  // This has to come before CurrentFont, which creates an entry when there is none;
  // CurrentFontIfAny only looks.
  EXPECT_EQ(fresh.CurrentFontIfAny(), nullptr);
  FontEntry& made = fresh.CurrentFont();
  EXPECT_TRUE(made.name.Empty());
  EXPECT_EQ(made.key, 0);
  EXPECT_EQ(fresh.FontCount(), 1);
}

// The extension takes no part in the hash: the last two rows share ABCD0123. A dot is put before
// "cef", none is added to ".x", and an empty extension leaves the bare eight digits.
TEST(FontListTest, FileNamesFollowTheHashOfPathAndFamily) {
  struct Case {
    const char* path;
    const char* family;
    uint32_t count;
    const char* extension;
    const char* name;
  } cases[] = {
      {"/tmp/out/doc.svg", "Fixture Sans", 3, "cef", "A8152F0A.cef"},
      {"doc.svg", "Gr\xC3\xBC\xC3\x9F", 255, "svg", "455D9556.svg"},  // bytes taken as signed
      {"", "", 0, "", "ABCD0123"},
      {"", "", 0, ".x", "ABCD0123.x"},
  };
  for (const Case& c : cases) EXPECT_EQ(FontFileName(c.path, c.family, c.count, c.extension), c.name) << c.name;
}

// ---- over the font engine ----------------------------------------------------------------

class FontWriterTest : public WriterTest {
protected:
  // The folder name carries the process id and the test name, so that tests running side by side
  // do not share files. Both environment variables are set before the engine starts. If an
  // assertion fails here, the test body is skipped but TearDown still runs.
  void SetUp() override {
    setenv("QVT_FONT_DIRS", SVGWRITER_TYPEWELL_FIXTURES, 1);
    dir_ = fs::temp_directory_path() / ("svgwriter-fonts-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    setenv("QVT_LOCAL_APPDATA_DIR", dir_.c_str(), 1);
    ::KuxLookupProc lookup = Kux::Start();
    ASSERT_TRUE(Typewell::Start(lookup));
    ASSERT_EQ(KuxServicesInit(lookup), 1);
    // Fixed for the length of the test; TearDown sets it back to 0.
    SubsetFontTesting::SetSvgYear(2026);
    ForgetOpenedFiles();
  }
  void TearDown() override {
    SubsetFontTesting::SetSvgYear(0);
    // The writer was built on a sink from the library, so it has to go before the services are
    // terminated.
    writer_.reset();
    KuxServicesTerminate();
    ForgetOpenedFiles();
    // Later tests must not recreate the scratch folder inside it.
    unsetenv("QVT_LOCAL_APPDATA_DIR");
    fs::remove_all(dir_);
  }
  // Replaces the writer with one that collects into out_. The old one is destroyed before out_ is
  // cleared, so that nothing it still writes can end up in the new output. The path matters as
  // well: font files are placed in its folder and take their names from its hash.
  SVGWriter& Writer(const SVGWriterOptions& o, const std::string& path) {
    writer_.reset();
    out_.clear();
    CKuxFilter sink(KuxNewClientDataSink(new CollectingSink(&out_, -1, nullptr)));
    writer_ = std::make_unique<SVGWriter>(sink.Get(), path.c_str());
    writer_->SetOptions(o);
    return *writer_;
  }
  // Registers the family through the face style text and makes it current.
  FontEntry* Register(SVGWriter& w, SVGStyleArray& array, const char* family, int32_t writingMode = 0) {
    w.SetStyleArray(&array);
    SVGTextStyle s;
    s.font_family = family;
    s.writing_mode = writingMode;
    w.SetTextStyle(s);
    // The text is not used; the call is made because building it enters the family in the font
    // list. The entry can exist without a font object, as an unknown family shows.
    XPString face;
    w.CurrentFaceStyleString(&face);
    return array.GetFontList().CurrentFontIfAny();
  }
  fs::path dir_;
};

// Follows the glyph list of one entry from recording to the packed key array, then checks the
// fixed character sets that a mode can add.
TEST_F(FontWriterTest, GlyphKeysInOrderOfFirstUseAndTheBuiltInSets) {
  SVGWriterOptions o;
  SVGWriter& w = Writer(o, (dir_ / "doc.svg").string());
  SVGStyleArray array;
  FontEntry* e = Register(w, array, "Fixture Sans");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->font.Get(), nullptr);
  EXPECT_EQ(e->optionWord, 1u);  // TrueType
  // Five units leave three keys: the second "V" and "A" are already listed and add nothing.
  for (char16_t u : std::u16string(u"VAVA\u4e00")) e->RecordGlyphUse(u, false);
  const std::vector<uint32_t>& keys = e->GlyphList();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0] & 0xFFFF, u'V');
  EXPECT_EQ(keys[1] & 0xFFFF, u'A');
  EXPECT_NE(keys[0] >> 16, 0u);
  EXPECT_NE(keys[0] >> 16, keys[1] >> 16);
  EXPECT_EQ(keys[2], 0x4e00u);  // a missing character is glyph 0
  EXPECT_FALSE(e->HasKeyArray());
  // The array is built on request and kept until the list changes.
  EXPECT_EQ(e->GlyphKeyArray()[1], keys[1]);
  EXPECT_TRUE(e->HasKeyArray());
  e->RecordGlyphUse(u'Z', false);
  EXPECT_FALSE(e->HasKeyArray());  // dropped when the list changes

  // An entry without a font records nothing.
  FontEntry none;
  none.RecordGlyphUse(u'A', false);
  EXPECT_EQ(none.GlyphCount(), 0);

  // Modes 3 and 4 share a set of 101 characters, 5 and 6 one of 194, while 2 and 7 add none.
  for (auto [mode, count] : {std::pair{3, 101}, {4, 101}, {5, 194}, {6, 194}, {2, 0}, {7, 0}}) {
    FontEntry set;
    // Needed before the set is added, because an entry without a font records no glyphs.
    set.font = e->font;
    set.AddBuiltInCharacters(mode);
    EXPECT_EQ(set.GlyphCount(), count) << mode;
  }
  FontEntry a;
  a.font = e->font;
  a.AddBuiltInCharacters(3);
  std::set<uint32_t> units;
  // Only the unit half of the key counts here; glyph ids depend on the font.
  for (uint32_t k : a.GlyphList()) units.insert(k & 0xFFFF);
  // The smaller set runs past "Z" with gaps: the backslash and the tilde belong to it, the square
  // brackets and the grave accent do not.
  for (uint32_t u : {0x20u, 0x5Au, 0x5Cu, 0x7Eu, 0x2122u}) EXPECT_TRUE(units.count(u)) << u;
  for (uint32_t u : {0x5Bu, 0x5Du, 0x60u, 0x7Bu, 0xE9u}) EXPECT_FALSE(units.count(u)) << u;
  // 0 means that all the given keys are in the list, 9 that at least one is not. An empty request
  // is therefore covered.
  EXPECT_EQ(a.GlyphListCovers({a.GlyphList()[0]}), 0);
  EXPECT_EQ(a.GlyphListCovers(keys), 9);  // U+4E00 is outside the set
  EXPECT_EQ(a.GlyphListCovers({}), 0);
}

// With embedding on, a vertical writing mode adds a suffix to the entry's name, so that its glyphs
// are collected apart from the horizontal ones. The font is still found, as the suffix belongs to
// the entry and not to the family looked up.
TEST_F(FontWriterTest, VerticalTextIsAFamilyOfItsOwnAndAnUnknownFamilyHasNoFont) {
  SVGWriterOptions o;
  o.font_embedding = 2;
  SVGWriter& w = Writer(o, (dir_ / "doc.svg").string());
  SVGStyleArray array;
  Register(w, array, "Fixture Sans");
  FontEntry* v = Register(w, array, "Fixture Sans", 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name, "Fixture Sans_SVGVertStyle");
  EXPECT_NE(v->font.Get(), nullptr);
  FontEntry* unknown = Register(w, array, "No Such Family");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->font.Get(), nullptr);
  EXPECT_EQ(unknown->optionWord, 0x40000000u);
  // The plain family, its vertical twin and the unknown family, which keeps an entry although it
  // has no font.
  EXPECT_EQ(array.GetFontList().FontCount(), 3);
  // Embedding off: no suffix, so no second family.
  SVGWriterOptions off;
  off.font_embedding = 1;
  SVGWriter& w1 = Writer(off, (dir_ / "doc.svg").string());
  SVGStyleArray array1;
  Register(w1, array1, "Fixture Sans");
  // Writing mode 5 gives the plain name here, so the second call finds the entry of the first.
  EXPECT_EQ(Register(w1, array1, "Fixture Sans", 5)->name, "Fixture Sans");
  EXPECT_EQ(array1.GetFontList().FontCount(), 1);
}

// fontFormat 0 and 1 × fontEmbedding 1 to 7 × fontLocation 1 and 2.
TEST_F(FontWriterTest, FontBlockInEveryFormatModeAndLocation) {
  // xmllint is optional: without it the XML check is left out and the other comparisons still run.
  const bool haveXmllint = system("xmllint --version >/dev/null 2>&1") == 0;
  for (int32_t format : {0, 1}) {
    for (int32_t mode = 1; mode <= 7; ++mode) {
      for (int32_t location : {1, 2}) {
        SCOPED_TRACE("format " + std::to_string(format) + " mode " + std::to_string(mode) + " location " +
                     std::to_string(location));
        // One folder for each of the 28 combinations, "f132" for format 1, mode 3, location 2. The
        // checks for missing files and for an empty folder rely on this.
        const fs::path folder = dir_ / ("f" + std::to_string(format) + std::to_string(mode) + std::to_string(location));
        fs::create_directories(folder);
        const std::string path = (folder / "doc.svg").string();
        SVGWriterOptions o;
        o.svg_fonts = format;
        o.font_embedding = mode;
        o.font_location = location;
        SVGWriter& w = Writer(o, path);
        SVGStyleArray array;
        FontEntry* e = Register(w, array, "Fixture Sans");
        ASSERT_NE(e, nullptr);
        // A unit outside set A: mode 3 answers 9.
        const std::u16string text = u"AV\u00e9";
        // Mode 1 embeds nothing and mode 7 takes the whole font, so neither needs recorded glyphs.
        if (mode != 1 && mode != 7)
          for (char16_t u : text) e->RecordGlyphUse(u, false);
        // Taken before the fonts are written, because writing can change the entry's list by
        // adding a built-in set.
        const std::vector<uint32_t> recorded = e->GlyphList();
        // Clears what was noted so far, so that the list collected below starts with this call.
        ForgetOpenedFiles();
        const int32_t result = w.WriteFontFaces();
        const std::string doc = Take();
        if (mode == 1) {
          EXPECT_EQ(result, 0);
          EXPECT_EQ(doc, "");
          EXPECT_TRUE(fs::is_empty(folder));
          continue;
        }
        // Mode 3 is limited to its fixed set. U+00E9 lies outside it and gives 9, yet the font
        // block is still written and checked below.
        EXPECT_EQ(result, mode == 3 ? 9 : 0);
        std::set<uint32_t> units, glyphs;
        // The comma joins two inserts into one loop statement: each key gives its unit to one set
        // and its glyph id to the other.
        for (uint32_t k : e->GlyphList()) units.insert(k & 0xFFFF), glyphs.insert(k >> 16);
        if (mode == 3) {
          EXPECT_FALSE(units.count(0xE9));
        }
        // In these modes the recorded units must survive, whether or not a built-in set was added
        // to them.
        if (mode == 2 || mode == 4 || mode == 6) {
          for (uint32_t k : recorded) EXPECT_TRUE(units.count(k & 0xFFFF));
        }
        // The count is part of the hash in the file name, so it must be read after writing, when
        // the list is final. The whole font uses 255 in its place.
        const uint32_t count = mode == 7 ? 255 : uint32_t(e->GlyphCount());
        const XPString name = FontFileName(path.c_str(), "Fixture Sans", count, format == 1 ? "svg" : "cef");
        const fs::path file = folder / name.CStr();
        std::vector<std::string> opened;
        CollectOpenedFiles(&opened);
        if (location == 2) {
          ASSERT_TRUE(fs::exists(file));
          EXPECT_NE(std::find(opened.begin(), opened.end(), file.string()), opened.end());
          EXPECT_NE(doc.find(name.CStr()), std::string::npos);
        } else {
          EXPECT_FALSE(fs::exists(file));
        }
        std::string fontBytes;
        if (format == 1) {
          if (location == 2) {
            // With an external file the document holds a reference and no glyphs; the font itself
            // is read from the file.
            EXPECT_EQ(doc, std::string("<font-face font-family=\"Fixture Sans\">\r\n\t<font-face-src>\r\n") +
                               "\t\t<font-face-uri xlink:href=\"" + name.CStr() +
                               "\"/>\r\n\t</font-face-src>\r\n</font-face>\r\n");
            fontBytes = Slurp(file);
          } else {
            fontBytes = doc;
          }
          // One glyph element per recorded unit.
          const fs::path svg = folder / "font.xml";
          // The inline block is a fragment, so it gets a root element to make it a document. The
          // external file already has one.
          std::ofstream(svg, std::ios::binary)
              << (location == 2 ? fontBytes : "<svg xmlns=\"http://www.w3.org/2000/svg\">" + fontBytes + "</svg>");
          if (haveXmllint) {
            EXPECT_EQ(system(("xmllint --noout --nonet " + Quote(svg.string()) + " 2>/dev/null").c_str()), 0);
          }
          size_t glyphElements = 0;
          // The blank after the name keeps longer element names out of the count.
          for (size_t at = fontBytes.find("<glyph "); at != std::string::npos; at = fontBytes.find("<glyph ", at + 1))
            ++glyphElements;
          // One per recorded unit the font has; the whole font: one per
          // code of its cmap.
          size_t want = 0;
          // Glyph 0 in the upper half marks a character the font lacks, which gets no element.
          for (uint32_t k : e->GlyphList()) want += (k >> 16) != 0;
          if (mode == 7) want = CmapCodes().size();
          EXPECT_EQ(glyphElements, want);
          continue;
        }
        const std::string head = "<style type=\"text/css\">\r\n<![CDATA[\r\n";
        // rfind with position 0 looks at the start alone, which makes it a prefix test.
        ASSERT_EQ(doc.rfind(head, 0), 0u);
        const std::string tail = "]]>\r\n</style>\r\n";
        // Keeps the subtraction below from wrapping around and the head and tail from overlapping.
        ASSERT_GE(doc.size(), head.size() + tail.size());
        EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);
        if (location == 2) {
          EXPECT_EQ(
              doc, head + "@font-face{font-family:'Fixture Sans';src:url(" + name.CStr() + ")}\r\n]]>\r\n</style>\r\n");
          fontBytes = Slurp(file);
        } else {
          // The data URL begins with a backslash and a line feed, which CSS reads as a continued
          // string, so the break is not part of the address.
          const std::string open = "@font-face{font-family:'Fixture Sans';src:url(\"data:;base64,\\\n";
          ASSERT_EQ(doc.compare(head.size(), open.size(), open), 0);
          const size_t close = doc.find("\")}\r\n]]>");
          ASSERT_NE(close, std::string::npos);
          std::string data = doc.substr(head.size() + open.size(), close - head.size() - open.size());
          // Continuation lines: a backslash and a line feed after each 76.
          std::string joined;
          // Only lines followed by a break must be 76 characters long, which is 57 font bytes; the
          // last one may be shorter. Adding 2 steps over the backslash and the line feed.
          for (size_t at = 0; at < data.size();) {
            const size_t nl = data.find("\\\n", at);
            const std::string line = data.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            if (nl != std::string::npos) {
              EXPECT_EQ(line.size(), 76u);
            }
            joined += line;
            at = nl == std::string::npos ? data.size() : nl + 2;
          }
          EXPECT_EQ(joined.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                    std::string::npos);
          fontBytes = Base64Decode(joined);
        }
        const fs::path font = folder / "font.cef";
        std::ofstream(font, std::ios::binary) << fontBytes;
        const std::string reading = FontToolsReading(font);
        // As written, ots-sanitize accepts it.
        if (location == 1 && (mode == 2 || mode == 7) && system("command -v ots-sanitize >/dev/null 2>&1") == 0) {
          // The order of the redirections matters: standard error goes to the pipe first, then
          // standard output is thrown away. Any message would stand before the printed exit status
          // and make the comparison with "0" fail.
          EXPECT_EQ(Output("ots-sanitize " + Quote(font.string()) + " " + Quote(font.string() + ".ots") +
                           " 2>&1 >/dev/null; echo $?"),
                    "0");
        }
        // The fixture's GSUB substitutes for "a" and "i": a subset that
        // holds either keeps every glyph id and carries the layout tables.
        std::set<uint32_t> mapped;
        for (uint32_t k : e->GlyphList())
          if (k >> 16) mapped.insert(k & 0xFFFF);
        // Mode 2 holds just the units of the text, which has neither letter, so that subset goes
        // without the table.
        const bool layout = mode == 7 || mapped.count('a') || mapped.count('i');
        EXPECT_EQ(CarriesLayout(font), layout);
        if (mode == 7) {
          // Every glyph that has a Unicode value in the cmap.
          std::string want = std::to_string(FixtureGlyphCount());
          for (const std::string& c : CmapCodes()) want += " " + c;
          EXPECT_EQ(reading, want);
          continue;
        }
        std::string want = std::to_string(layout ? FixtureGlyphCount() : glyphs.size() + (glyphs.count(0) ? 0 : 1));
        for (uint32_t u : mapped) {
          // Large enough: the units were masked to 16 bits, so a blank, four digits and the
          // terminator are the most it takes. The set is sorted, as are the codes in the reading.
          char b[16];
          snprintf(b, sizeof b, " %X", u);
          want += b;
        }
        EXPECT_EQ(reading, want);
      }
    }
  }
}

// A family with an apostrophe, a backslash and markup stays one CSS string
// and one attribute.
TEST_F(FontWriterTest, FamilyNamesAreEscapedInCssAndInTheElement) {
  // The apostrophe and the backslash get a backslash in front. The ">" is written as a hex escape
  // because the rule stands in a CDATA section, which "]]>" would close; the ampersand can stay
  // for the same reason.
  EXPECT_EQ(SVGFontFamilyDeclaration(XPString("Ben's \\ ]]> & Co")), "font-family:'Ben\\'s \\\\ ]]\\00003E & Co';");
  SVGWriterOptions o;
  o.svg_fonts = 1;
  o.font_location = 2;
  o.font_embedding = 2;
  const std::string path = (dir_ / "doc.svg").string();
  SVGWriter& w = Writer(o, path);
  SVGStyleArray array;
  FontEntry* e = Register(w, array, "Fixture Sans");
  ASSERT_NE(e, nullptr);
  // The name written is the entry's: give it markup.
  e->name = "A\"&<B";
  e->RecordGlyphUse(u'A', false);
  ASSERT_EQ(w.WriteFontFaces(), 0);
  // Just the start tag is compared, as the lines after it hold a file name hashed from the family.
  EXPECT_EQ(Take().rfind("<font-face font-family=\"A&quot;&amp;&lt;B\">\r\n", 0), 0u);
}
