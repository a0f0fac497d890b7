// The font-subsetting driver over the font-engine stand-in and the
// embedding library: subsets read back by fontTools and ots-sanitize, SVG
// fonts by xmllint and their golden files, kerning against hb-shape, and
// the failures that must leave no file behind.
#include "svgmodel/SubsetFont.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Kux/Kux.h"
#include "Typewell/Typewell.h"
#include "Typewell/TypewellTesting.h"

using namespace KUX_NS;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The command's standard output, trailing line end removed; rc set.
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

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The first glyph's advance hb-shape gives the pair of characters, kerning
// on or off, in font units.
int PairAdvance(const std::string& file, uint32_t a, uint32_t b, bool kern) {
  auto utf8 = [](uint32_t c) {
    std::string u;
    if (c < 0x80) {
      u += char(c);
    } else if (c < 0x800) {
      u += char(0xC0 | c >> 6), u += char(0x80 | (c & 0x3F));
    } else {
      u += char(0xE0 | c >> 12), u += char(0x80 | (c >> 6 & 0x3F)), u += char(0x80 | (c & 0x3F));
    }
    return u == "'" ? std::string("'\\''") : u;
  };
  const std::string json =
      Output("LC_ALL=C.UTF-8 hb-shape --no-glyph-names --output-format=json --features=" +
             std::string(kern ? "kern" : "-kern") + " " + Quote(file) + " " + Quote(utf8(a) + utf8(b)));
  int ax = 0;
  const size_t at = json.find("\"ax\":");
  if (at != std::string::npos) ax = std::atoi(json.c_str() + at + 5);
  return ax;
}

template <class... A>
void Engine(KuxProc* (*table)(), int32_t index, A... args) {
  auto p = reinterpret_cast<KuxErrorRef (*)(A...)>(table()[index]);
  KuxCheck(p(args...));
}

void Release(YWObject o) { reinterpret_cast<void (*)(YWObject)>(GetTypewellBaseProcs()[TypewellBase::kRelease])(o); }

// The fonts of the driver's table.
struct FontCase {
  const char* file;
  const char* psName;
  std::vector<uint32_t> codes;  // the glyph-list request
};

std::vector<FontCase> Fonts() {
  return {{"FixtureSans-Regular.ttf", "FixtureSans-Regular", {0x41, 0x56}},
          {"FixtureCFF-Regular.otf", "FixtureCFF-Regular", {0x41, 0x6F}},
          {"fixture-t1.pfb", "FixtureT1-Regular", {0x41, 0xC1}}};
}

class SubsetFontTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/subsetfont-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    fonts_ = root_ + "/fonts";
    scratch_ = root_ + "/scratch";
    fs::create_directories(fonts_);
    fs::create_directories(scratch_);
    for (const char* f : {"FixtureSans-Regular.ttf", "FixtureCFF-Regular.otf", "FixtureVar-Regular.ttf"})
      fs::copy_file(std::string(SVGMODEL_TYPEWELL_FIXTURES) + "/" + f, fonts_ + "/" + f);
    fs::copy_file(std::string(SVGMODEL_FONTLIB_FIXTURES) + "/fixture-t1.pfb", fonts_ + "/fixture-t1.pfb");
    // Debian's DejaVu Sans for the script's kerning (fonts-dejavu-core).
    const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (fs::exists(dejavu)) fs::copy_file(dejavu, fonts_ + "/DejaVuSans.ttf");
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    setenv("QVT_FONT_DIRS", fonts_.c_str(), 1);
    setenv("QVT_LOCAL_APPDATA_DIR", scratch_.c_str(), 1);
    ::KuxLookupProc lookup = Kux::Start();
    ASSERT_TRUE(Typewell::Start(lookup));
    ASSERT_EQ(KuxServicesInit(lookup), 1);
    Engine(&GetTypewellFontSetProcs, TypewellFontSet::kNewProc, &set_, uint8_t(1));
    ForgetOpenedFiles();
    SubsetFontTesting::SetSvgYear(2026);
  }
  void TearDown() override {
    SubsetFontTesting::SetSvgYear(0);
    SubsetFontTesting::FailMakeSubset(false);
    SubsetFontTesting::ShortSourceWrites(false);
    Typewell::testing::FailStreamFont(false);
    SubsetStreamTesting::SetTickCount(0);
    Release(set_);
    KuxServicesTerminate();
    ForgetOpenedFiles();
  }

  YWObject Find(const char* psName) {
    YWObject font = nullptr;
    KuxStringAtomRef atom = nullptr;
    Engine(&GetTypewellFontSetProcs, TypewellFontSet::kFindFont, set_, psName, &font, &atom, int32_t(Typewell::kAny),
           int32_t(Typewell::kSearchPostScriptName), int32_t(Typewell::kAny));
    if (atom) CKuxStringAtom(atom, true);
    return font;
  }
  int32_t Technology(YWObject font) {
    int32_t t = -1;
    Engine(&GetTypewellFontDictProcs, TypewellFontDict::kGetFontTechnology, font, &t);
    return t;
  }
  // A driver for the font with its translator set, as the writer makes one.
  std::unique_ptr<SubsetFont> Driver(YWObject font, int32_t svgFont) {
    auto d = std::make_unique<SubsetFont>(font, Technology(font), svgFont);
    YWObject enc = nullptr;
    Engine(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, &enc,
           int32_t(Typewell::kEncodingUTF16));
    Engine(&GetTypewellTranslatorProcs, TypewellTranslator::kNewTranslator, &d->translator, enc, font);
    Release(enc);
    return d;
  }
  // The glyph whose smallest Unicode value is the code.
  uint32_t GlyphFor(SubsetFont& d, uint32_t code) {
    SubsetSpec spec{};
    d.BuildGlyphList(spec);
    uint32_t found = 0xFFFF;
    for (int32_t i = 0; i < spec.glyph_count; ++i)
      if (spec.glyphs[i].code == code) found = spec.glyphs[i].glyph;
    free(const_cast<SubsetGlyph*>(spec.glyphs));
    if (spec.glyph_names) {
      for (const char* const* n = spec.glyph_names; *n; ++n) free(const_cast<char*>(*n));
      free(const_cast<const char**>(spec.glyph_names));
    }
    return found;
  }
  static std::vector<std::string> ScratchFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(scratch_)) out.push_back(e.path().filename().string());
    return out;
  }

  static std::string root_, fonts_, scratch_;
  YWObject set_ = nullptr;
};
std::string SubsetFontTest::root_, SubsetFontTest::fonts_, SubsetFontTest::scratch_;

// fontTools' reading of a compact subset: the glyph count and the cmap's
// codes, in hexadecimal.
std::string FontToolsReading(const std::string& path) {
  return Output(
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]);"
      " print(len(f.getGlyphOrder()), ' '.join('%X' % c for c in sorted(f.getBestCmap())))\" " +
      Quote(path) + " 2>&1");
}

std::string Hex(const std::set<uint32_t>& codes) {
  std::string s;
  for (uint32_t c : codes) {
    char b[16];
    std::snprintf(b, sizeof b, "%s%X", s.empty() ? "" : " ", c);
    s += b;
  }
  return s;
}

}  // namespace

// Every font of the table, by glyph list and whole, in the three modes:
// compact subsets hold the requested glyphs and codes and pass ots-sanitize
// as written; SVG fonts are well-formed, one glyph per code, and equal
// their golden files.
TEST_F(SubsetFontTest, DriverMatrix) {
  for (const FontCase& c : Fonts()) {
    YWObject font = Find(c.psName);
    ASSERT_NE(font, nullptr) << c.psName;
    for (bool whole : {false, true}) {
      for (int mode = 0; mode < 3; ++mode) {  // compact, inline SVG font, SVG font file
        const std::string name = std::string(c.psName) + (whole ? "-whole" : "-list") +
                                 (mode == 0   ? ".otf"
                                  : mode == 1 ? "-inline.svg"
                                              : "-file.svg");
        SCOPED_TRACE(name);
        auto d = Driver(font, mode == 0 ? 0 : 1);
        std::vector<uint32_t> list;
        std::set<uint32_t> codes;
        if (!whole) {
          for (uint32_t code : c.codes) {
            const uint32_t glyph = GlyphFor(*d, code);
            ASSERT_NE(glyph, 0xFFFFu) << std::hex << code;
            list.push_back(glyph << 16 | code);
            codes.insert(code);
          }
          d->SetGlyphList(list.data(), int32_t(list.size()));
        } else {
          SubsetSpec spec{};
          d->BuildGlyphList(spec);
          for (int32_t i = 0; i < spec.glyph_count; ++i) codes.insert(spec.glyphs[i].code);
          free(const_cast<SubsetGlyph*>(spec.glyphs));
          if (spec.glyph_names) {
            for (const char* const* n = spec.glyph_names; *n; ++n) free(const_cast<char*>(*n));
            free(const_cast<const char**>(spec.glyph_names));
          }
        }
        d->fontName = c.psName;
        const std::string out = root_ + "/" + name;
        if (mode != 1) d->outputPath = out.c_str();
        ASSERT_EQ(d->MakeSubset(), 0);
        std::string bytes = mode == 1 ? std::string(d->output.buffer, d->output.end) : Slurp(out);
        ASSERT_FALSE(bytes.empty());
        if (mode == 0) {
          std::set<uint32_t> glyphs;
          for (uint32_t v : list) glyphs.insert(v >> 16);
          // The whole TrueType fixture reaches its ligature and alternates
          // through its GSUB: the subset then keeps every glyph id.
          const bool layout = whole && std::string(c.file) == "FixtureSans-Regular.ttf";
          const size_t count = layout ? size_t(d->glyphTotal) : whole ? codes.size() + 1 : glyphs.size() + 1;
          EXPECT_EQ(FontToolsReading(out), std::to_string(count) + " " + Hex(codes));
          EXPECT_EQ(Output("ots-sanitize " + Quote(out) + " " + Quote(out + ".ots") + " >/dev/null 2>&1; echo $?"),
                    "0");
          continue;
        }
        // An SVG font: inline with CR LF line ends, in a file a whole document.
        EXPECT_EQ(bytes.rfind("<?xml", 0) == 0, mode == 2);
        EXPECT_NE(bytes.find("\r\n"), std::string::npos);
        const std::string svg = root_ + "/" + name + ".check.svg";
        std::ofstream(svg, std::ios::binary)
            << (mode == 2 ? bytes : "<svg xmlns=\"http://www.w3.org/2000/svg\">" + bytes + "</svg>");
        EXPECT_EQ(Output("xmllint --noout --nonet " + Quote(svg) + " 2>&1; echo $?"), "0");
        size_t glyphElements = 0;
        for (size_t at = 0; (at = bytes.find("<glyph", at)) != std::string::npos; ++at) ++glyphElements;
        EXPECT_EQ(glyphElements, codes.size());
        const std::string golden = std::string(SVGMODEL_GOLDEN) + "/" + name;
        if (std::getenv("QVT_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << bytes;
        EXPECT_EQ(bytes, Slurp(golden)) << "golden " << golden;
      }
    }
    Release(font);
  }
  EXPECT_TRUE(ScratchFiles().empty());
}

// Every kerning pair equals, in font units, the change hb-shape gives the
// first glyph's advance when kerning is on; a font without kerning gives no
// pairs.
TEST_F(SubsetFontTest, KerningPairsEqualHarfBuzzsOwnTool) {
  YWObject font = Find("FixtureSans-Regular");
  ASSERT_NE(font, nullptr);
  auto d = Driver(font, 0);
  d->fontName = "FixtureSans-Regular";
  SubsetSpec spec{};
  d->BuildGlyphList(spec);
  d->CollectKernPairs(spec);
  const std::string file = fonts_ + "/FixtureSans-Regular.ttf";
  auto advance = [&](uint32_t a, uint32_t b, bool kern) { return PairAdvance(file, a, b, kern); };
  std::set<std::tuple<int, int, int>> want, got;
  for (int32_t a = 0; a < spec.glyph_count; ++a)
    for (int32_t b = 0; b < spec.glyph_count; ++b) {
      const int diff = advance(spec.glyphs[a].code, spec.glyphs[b].code, true) -
                       advance(spec.glyphs[a].code, spec.glyphs[b].code, false);
      if (diff != 0) want.insert({spec.glyphs[a].glyph, spec.glyphs[b].glyph, diff});
    }
  for (int32_t k = 0; k < spec.kern_count; ++k)
    got.insert({spec.kern_pairs[k].first, spec.kern_pairs[k].second, spec.kern_pairs[k].value});
  EXPECT_FALSE(want.empty());
  EXPECT_EQ(got, want);
  free(const_cast<SubsetGlyph*>(spec.glyphs));
  free(const_cast<SubsetKernPair*>(spec.kern_pairs));

  YWObject plain = Find("FixtureCFF-Regular");
  ASSERT_NE(plain, nullptr);
  auto p = Driver(plain, 0);
  p->fontName = "FixtureCFF-Regular";
  SubsetSpec none{};
  p->BuildGlyphList(none);
  p->CollectKernPairs(none);
  EXPECT_EQ(none.kern_count, 0);
  EXPECT_EQ(none.kern_pairs, nullptr);
  free(const_cast<SubsetGlyph*>(none.glyphs));
  if (none.glyph_names) {
    for (const char* const* n = none.glyph_names; *n; ++n) free(const_cast<char*>(*n));
    free(const_cast<const char**>(none.glyph_names));
  }
  Release(plain);
  Release(font);
}

// A subset of DejaVu Sans, which keeps most of its Latin pairs under its
// "latn" entry and not under DFLT, kerns "AVATAR Wave" as hb-shape does.
TEST_F(SubsetFontTest, KerningPairsOfTheTextsScript) {
  const std::string file = fonts_ + "/DejaVuSans.ttf";
  ASSERT_TRUE(fs::exists(file)) << "fonts-dejavu-core";
  YWObject font = Find("DejaVuSans");
  ASSERT_NE(font, nullptr);
  auto d = Driver(font, 0);
  d->fontName = "DejaVuSans";
  const std::string text = "AVTRWave";
  const std::string ids = Output("LC_ALL=C.UTF-8 hb-shape --no-glyph-names --no-positions --no-clusters " +
                                 Quote(file) + " " + Quote(text));
  std::vector<uint32_t> list;
  std::istringstream in(ids.substr(ids.find('[') + 1));
  for (std::string id; std::getline(in, id, '|') && list.size() < text.size();)
    list.push_back(uint32_t(std::atoi(id.c_str())) << 16 | uint8_t(text[list.size()]));
  ASSERT_EQ(list.size(), text.size()) << ids;
  d->SetGlyphList(list.data(), int32_t(list.size()));
  SubsetSpec spec{};
  d->BuildGlyphList(spec);
  d->CollectKernPairs(spec);
  std::set<std::tuple<int, int, int>> want, got;
  for (int32_t a = 0; a < spec.glyph_count; ++a)
    for (int32_t b = 0; b < spec.glyph_count; ++b) {
      const int diff = PairAdvance(file, spec.glyphs[a].code, spec.glyphs[b].code, true) -
                       PairAdvance(file, spec.glyphs[a].code, spec.glyphs[b].code, false);
      if (diff != 0) want.insert({spec.glyphs[a].glyph, spec.glyphs[b].glyph, diff});
    }
  for (int32_t k = 0; k < spec.kern_count; ++k)
    got.insert({spec.kern_pairs[k].first, spec.kern_pairs[k].second, spec.kern_pairs[k].value});
  EXPECT_EQ(got, want);
  // A-V is one of the pairs DFLT lacks.
  const int av = PairAdvance(file, 'A', 'V', true) - PairAdvance(file, 'A', 'V', false);
  EXPECT_LT(av, 0);
  EXPECT_EQ(got.count({int(list[0] >> 16), int(list[1] >> 16), av}), 1u);
  free(const_cast<SubsetGlyph*>(spec.glyphs));
  free(const_cast<SubsetKernPair*>(spec.kern_pairs));

  // The embedded subset draws the text as the kerned source
  // does (hb-view's renderings, ImageMagick's PSNR).
  auto e = Driver(font, 0);
  e->fontName = "DejaVuSans";
  const std::string space =
      Output("LC_ALL=C.UTF-8 hb-shape --no-glyph-names --no-positions --no-clusters " + Quote(file) + " ' '");
  list.push_back(uint32_t(std::atoi(space.c_str() + 1)) << 16 | uint32_t(' '));
  e->SetGlyphList(list.data(), int32_t(list.size()));
  const std::string out = root_ + "/DejaVuSans-kerned.otf";
  e->outputPath = out.c_str();
  ASSERT_EQ(e->MakeSubset(), 0);
  const std::string& full = out;
  const std::string view = "LC_ALL=C.UTF-8 hb-view --font-size=64 --margin=64 --output-format=png ";
  Output(view + "-o " + Quote(root_ + "/source.png") + " " + Quote(file) + " 'AVATAR Wave'");
  Output(view + "-o " + Quote(root_ + "/subset.png") + " " + Quote(full) + " 'AVATAR Wave'");
  const std::string psnr = Output("compare -metric PSNR " + Quote(root_ + "/source.png") + " " +
                                  Quote(root_ + "/subset.png") + " null: 2>&1");
  ASSERT_FALSE(psnr.empty());
  if (psnr.rfind("inf", 0) != 0) {
    EXPECT_GE(std::atof(psnr.c_str()), 40.0) << psnr;
  }
  Release(font);
}

// Glyph lists, names and what the subset request holds before the library runs.
TEST_F(SubsetFontTest, GlyphListsNamesAndDesignValues) {
  YWObject cff = Find("FixtureCFF-Regular");
  YWObject tt = Find("FixtureSans-Regular");
  ASSERT_NE(cff, nullptr);
  ASSERT_NE(tt, nullptr);
  {
    // A CFF face gives its names and an ending none; TrueType none.
    auto d = Driver(cff, 0);
    SubsetSpec spec{};
    d->BuildGlyphList(spec);
    ASSERT_NE(spec.glyph_names, nullptr);
    std::vector<std::string> names;
    for (const char* const* n = spec.glyph_names; *n; ++n) names.push_back(*n);
    EXPECT_EQ(names, (std::vector<std::string>{".notdef", "space", "A", "B", "o"}));
    EXPECT_EQ(d->glyphTotal, 5);
    // Glyphs without a Unicode value (.notdef) are not kept.
    EXPECT_EQ(spec.glyph_count, 4);
    for (const char* const* n = spec.glyph_names; *n; ++n) free(const_cast<char*>(*n));
    free(const_cast<const char**>(spec.glyph_names));
    free(const_cast<SubsetGlyph*>(spec.glyphs));

    auto t = Driver(tt, 0);
    const uint32_t list[] = {0x00410061};
    t->SetGlyphList(list, 1);
    SubsetSpec one{};
    t->BuildGlyphList(one);
    EXPECT_EQ(one.glyph_names, nullptr);
    ASSERT_EQ(one.glyph_count, 1);
    EXPECT_EQ(one.glyphs[0].glyph, 0x41);
    EXPECT_EQ(one.glyphs[0].code, 0x61u);
    free(const_cast<SubsetGlyph*>(one.glyphs));
  }
  // Design coordinates from the name.
  const struct {
    const char* text;
    int32_t count;
    std::vector<float> want;
  } parses[] = {
      {"Sample_400_600_", 2, {400, 600}},
      {"Sample_400_600_", 1, {400, 0}},
      {"12Sample_400", 2, {400, 0}},  // a number at the very start is never used
      {"Sample_0_700", 2, {0, 700}},  // zero leaves the value
      {"Sample", 2, {0, 0}},
  };
  for (const auto& p : parses) {
    float values[2] = {};
    ParseDesignCoordinates(p.text, values, p.count);
    EXPECT_EQ(std::vector<float>(values, values + 2), p.want) << p.text << " " << p.count;
  }
  const struct {
    double em, scale;
    int16_t want;
  } kerns[] = {{-0.05, 1000, -50}, {0.0004, 1000, 0}, {0.0005, 1000, 1}, {-0.0005, 1000, -1}, {40.0, 1000, -25536}};
  for (const auto& k : kerns) EXPECT_EQ(KernPairValue(k.em, k.scale), k.want) << k.em;

  // The variable fixture's one axis takes the name's first value.
  YWObject var = Find("FixtureVar-Regular");
  ASSERT_NE(var, nullptr);
  auto v = Driver(var, 0);
  v->fontName = "Sample_400_600_";
  ASSERT_EQ(v->MakeSubset(), 0);
  int32_t n = 0;
  const float* dv = SubsetFontTesting::LastDesignVector(&n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(dv[0], 400);
  Release(var);
  Release(tt);
  Release(cff);
}

// A failing StreamFont, a short write into the source and a failing
// library call each give 5 and leave no file in the scratch folder and none
// at the output path; a run without a font name does nothing at all.
TEST_F(SubsetFontTest, FailuresLeaveNoFileBehind) {
  YWObject font = Find("FixtureSans-Regular");
  ASSERT_NE(font, nullptr);
  const std::string out = root_ + "/failed.otf";
  const struct {
    const char* what;
    void (*arm)(bool);
  } failures[] = {
      {"StreamFont", &Typewell::testing::FailStreamFont},
      {"short write", &SubsetFontTesting::ShortSourceWrites},
      {"library", &SubsetFontTesting::FailMakeSubset},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    auto d = Driver(font, 0);
    d->fontName = "FixtureSans-Regular";
    d->outputPath = out.c_str();
    f.arm(true);
    EXPECT_EQ(d->MakeSubset(), 5);
    f.arm(false);
    EXPECT_TRUE(ScratchFiles().empty());
    EXPECT_FALSE(fs::exists(out));
    std::vector<std::string> opened;
    CollectOpenedFiles(&opened);
    EXPECT_TRUE(opened.empty());
  }
  auto nameless = Driver(font, 0);
  nameless->outputPath = out.c_str();
  EXPECT_EQ(nameless->MakeSubset(), 0);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(ScratchFiles().empty());
  Release(font);
}

// The opened-file list after a run holds exactly the output file (nothing
// for a subset in memory); a link planted at the first temporary name is
// left pointing at its untouched target.
TEST_F(SubsetFontTest, OpenedFilesAndAPlantedLink) {
  YWObject font = Find("FixtureSans-Regular");
  ASSERT_NE(font, nullptr);
  const std::string out = root_ + "/listed.otf";
  {
    auto d = Driver(font, 0);
    d->fontName = "FixtureSans-Regular";
    d->outputPath = out.c_str();
    ASSERT_EQ(d->MakeSubset(), 0);
    std::vector<std::string> opened;
    CollectOpenedFiles(&opened);
    EXPECT_EQ(std::set<std::string>(opened.begin(), opened.end()), std::set<std::string>{out});
  }
  ForgetOpenedFiles();
  {
    auto d = Driver(font, 0);
    d->fontName = "FixtureSans-Regular";
    ASSERT_EQ(d->MakeSubset(), 0);
    EXPECT_GT(d->output.end, 0u);
    std::vector<std::string> opened;
    CollectOpenedFiles(&opened);
    EXPECT_TRUE(opened.empty());
  }
  SubsetStreamTesting::SetTickCount(0xBEEF);
  char pid[16];
  std::snprintf(pid, sizeof pid, "%lx", static_cast<unsigned long>(getpid()));
  const std::string first = scratch_ + "/svg~" + pid + "~beef~0.tmp";
  const std::string target = root_ + "/target.txt";
  std::ofstream(target) << "keep";
  ASSERT_EQ(symlink(target.c_str(), first.c_str()), 0);
  {
    auto d = Driver(font, 0);
    d->fontName = "FixtureSans-Regular";
    ASSERT_EQ(d->MakeSubset(), 0);
  }
  struct stat st {};
  ASSERT_EQ(lstat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Slurp(target), "keep");
  fs::remove(first);
  EXPECT_TRUE(ScratchFiles().empty());
  Release(font);
}
