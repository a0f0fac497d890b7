// Arabic, Devanagari, vertical Japanese and Thaana (whose vowel signs only
// the font's mark positioning places) text in documents whose compact
// fonts are embedded: every embedded font passes ots-sanitize, shapes as
// its source does, and a viewer holding only the embedded fonts draws what
// the source font draws.
#include "writer_test_support.h"

#include "Typewell/Typewell.h"
#include "svgwriter/SVGStyleWriter.h"

#include <svgmodel/SubsetFont.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

struct ScriptCase {
  const char* file;  // the Debian font
  const char* family;
  const char16_t* text;
  const char* utf8;  // the same text for hb-shape and hb-view
  bool vertical;
};

const ScriptCase kCases[] = {
    {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", "Noto Sans Arabic",
     u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
     "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", false},
    {"/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf", "Lohit Devanagari",
     u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0930\u094D\u0915",
     "\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0930\u094D\u0915", false},
    {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "IPAGothic",
     u"\u65E5\u672C\u8A9E\u3001\u7E26\uFF08\u30C6\u30FC\u30C8\uFF09\u3002",
     "\u65E5\u672C\u8A9E\u3001\u7E26\uFF08\u30C6\u30FC\u30C8\uFF09\u3002", true},
    // Thaana's vowel signs are placed by the font's mark positioning alone
    // (the font has no substitutions).
    {"/usr/share/fonts/truetype/noto/NotoSansThaana-Regular.ttf", "Noto Sans Thaana",
     u"\u078B\u07A8\u0788\u07AC\u0780\u07A8\u0783\u07A7\u0787\u07B0\u0796\u07AC \u078B\u07A8\u0788\u07AC\u0780\u07A8",
     "\u078B\u07A8\u0788\u07AC\u0780\u07A8\u0783\u07A7\u0787\u07B0\u0796\u07AC \u078B\u07A8\u0788\u07AC\u0780\u07A8",
     false},
};

constexpr int kSize = 48;

class ScriptsRenderTest : public WriterTest {
protected:
  static SVGWriterOptions Compact() {
    SVGWriterOptions o;
    o.font_embedding = 2;
    o.font_location = 1;
    return o;
  }
  void SetUp() override {
    for (const char* tool : {"rsvg-convert --version", "hb-shape --version", "hb-view --version",
                             "ots-sanitize --version", "compare -version", "fc-query --version"})
      if (std::system((std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << tool << " missing";
    for (const ScriptCase& c : kCases)
      if (!fs::exists(c.file)) GTEST_SKIP() << c.file << " missing";
    dir_ = fs::temp_directory_path() / ("svgwriter-scripts-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "fonts");
    for (const ScriptCase& c : kCases) fs::copy_file(c.file, dir_ / "fonts" / fs::path(c.file).filename());
    setenv("QVT_FONT_DIRS", (dir_ / "fonts").c_str(), 1);
    setenv("QVT_LOCAL_APPDATA_DIR", dir_.c_str(), 1);
    ::KuxLookupProc lookup = Kux::Start();
    ASSERT_TRUE(Typewell::Start(lookup));
    ASSERT_EQ(KuxServicesInit(lookup), 1);
  }
  void TearDown() override {
    writer_.reset();
    KuxServicesTerminate();
    unsetenv("QVT_LOCAL_APPDATA_DIR");
    unsetenv("FONTCONFIG_FILE");
    if (!dir_.empty() && !std::getenv("QVT_KEEP_RENDER")) fs::remove_all(dir_);
  }

  // One text line in the family, its glyphs collected by the style writer
  // first; the compact fonts embedded.
  std::string Document(const ScriptCase& c, SVGWriterOptions o = Compact()) {
    SVGStyleArray array;
    auto draw = [&](SVGWriter& w) {
      SVGDocumentSettings d;
      d.width = c.vertical ? 120 : 760;
      d.height = c.vertical ? 720 : 120;
      d.xml_space = 0;
      d.viewer_extensions = 0;
      w.BeginSVG(d, nullptr, &array);
      SVGTextStyle t;
      t.font_family = c.family;
      t.font_size = kSize;
      if (c.vertical) t.writing_mode = 2;
      w.SetTextStyle(t);
      w.BeginText(nullptr, c.vertical ? 60 : 20, c.vertical ? 20 : 80);
      std::u16string text(c.text);
      w.TextOutW(text.data(), int32_t(text.size()));
      w.EndText();
      w.EndSVG();
    };
    {
      SVGStyleWriter collector(o);
      draw(collector);
    }
    SVGWriter& w = NewWriter();
    w.SetOptions(o);
    draw(w);
    return Take();
  }

  // The fonts of the document's @font-face rules, each written to `folder`:
  // (CSS family, file).
  std::vector<std::pair<std::string, fs::path>> EmbeddedFonts(const std::string& doc, const fs::path& folder) {
    std::vector<std::pair<std::string, fs::path>> fonts;
    fs::create_directories(folder);
    const std::string open = "@font-face{font-family:'";
    for (size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at + 1)) {
      const size_t nameEnd = doc.find("';", at + open.size());
      const std::string data = "src:url(\"data:;base64,\\\n";
      const size_t begin = doc.find(data, nameEnd);
      const size_t end = doc.find("\")}", begin);
      if (nameEnd == std::string::npos || begin == std::string::npos || end == std::string::npos) break;
      std::string base64;
      for (size_t i = begin + data.size(); i < end; ++i)
        if (doc[i] != '\\' && doc[i] != '\n' && doc[i] != '\r') base64 += doc[i];
      const fs::path text = folder / ("font" + std::to_string(fonts.size()) + ".b64");
      const fs::path file = folder / ("font" + std::to_string(fonts.size()) + ".otf");
      std::ofstream(text) << base64;
      EXPECT_EQ(std::system(("base64 -d " + Quote(text.string()) + " > " + Quote(file.string())).c_str()), 0);
      fs::remove(text);
      fonts.emplace_back(doc.substr(at + open.size(), nameEnd - at - open.size()), file);
    }
    return fonts;
  }

  // A fontconfig file that knows the folder's fonts alone, each CSS family
  // bound to the family of its font, as a viewer binds an @font-face rule.
  fs::path FontConfig(const std::string& name, const fs::path& folder,
                      const std::vector<std::pair<std::string, std::string>>& aliases) {
    fs::path conf = dir_ / (name + ".conf");
    std::ofstream out(conf);
    out << "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><dir>" << folder.string()
        << "</dir><cachedir>" << (dir_ / (name + "-cache")).string() << "</cachedir>";
    for (const auto& [css, family] : aliases)
      out << "<alias binding=\"same\"><family>" << css << "</family><prefer><family>" << family
          << "</family></prefer></alias>";
    out << "</fontconfig>";
    return conf;
  }

  fs::path Render(const fs::path& svg, const fs::path& conf, const std::string& name) {
    fs::path png = dir_ / (name + ".png");
    EXPECT_EQ(std::system(("FONTCONFIG_FILE=" + Quote(conf.string()) + " rsvg-convert -b white -o " +
                           Quote(png.string()) + " " + Quote(svg.string()))
                              .c_str()),
              0);
    return png;
  }

  // PSNR in dB of two renderings ("inf" as 1000).
  double Psnr(const fs::path& a, const fs::path& b, const std::string& prepare = "") {
    const std::string out = Output("compare -metric PSNR " + prepare + Quote(a.string()) + " " + prepare +
                                   Quote(b.string()) + " null: 2>&1");
    return out.rfind("inf", 0) == 0 ? 1000 : std::atof(out.c_str());
  }

  std::string Shape(const fs::path& font, const ScriptCase& c) {
    return Output("LC_ALL=C.UTF-8 hb-shape --no-glyph-names " + std::string(c.vertical ? "--direction=ttb " : "") +
                  Quote(font.string()) + " " + Quote(c.utf8) + " 2>&1");
  }

  fs::path dir_;
};

}  // namespace

TEST_F(ScriptsRenderTest, EmbeddedFontsAloneDrawWhatTheSourceFontsDraw) {
  for (const ScriptCase& c : kCases) {
    SCOPED_TRACE(c.family);
    const std::string stem = fs::path(c.file).stem().string();
    const std::string doc = Document(c);
    const fs::path svg = dir_ / (stem + ".svg");
    std::ofstream(svg, std::ios::binary) << doc;
    const auto fonts = EmbeddedFonts(doc, dir_ / (stem + "-embedded"));
    ASSERT_EQ(fonts.size(), 1u) << doc.substr(0, 2000);
    const auto& [css, font] = fonts[0];
    if (c.vertical) {
      EXPECT_NE(css.find("_SVGVertStyle"), std::string::npos) << css;
    }

    // A browser would load it.
    std::string log;
    int rc = 0;
    log = Output("ots-sanitize " + Quote(font.string()) + " " + Quote(font.string() + ".ots") + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << log;
    fs::remove(font.string() + ".ots");

    // The subset shapes the text into the glyphs and positions of the source
    // (the joining forms, conjuncts and vertical forms among them).
    const std::string source = Shape(c.file, c);
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(Shape(font, c), source);

    // Drawn by a viewer that has the embedded font alone, the line matches
    // the same document drawn with the whole source font.
    const std::string family = Output("fc-query -f '%{family}' " + Quote(font.string()));
    ASSERT_FALSE(family.empty());
    const fs::path embedded =
        Render(svg, FontConfig(stem + "-embedded", font.parent_path(), {{css, family}}), stem + "-embedded");
    fs::create_directories(dir_ / (stem + "-source"));
    fs::copy_file(c.file, dir_ / (stem + "-source") / fs::path(c.file).filename());
    const fs::path whole =
        Render(svg, FontConfig(stem + "-source", dir_ / (stem + "-source"), {{css, c.family}}), stem + "-source");
    EXPECT_GE(Psnr(embedded, whole), 35.0);

    // hb-view draws the same with the embedded font as with the source.
    const std::string view = "LC_ALL=C.UTF-8 hb-view --font-size=" + std::to_string(kSize) + " --margin=16 " +
                             (c.vertical ? "--direction=ttb " : "") + "-o ";
    const fs::path viewSource = dir_ / (stem + "-hbview.png");
    const fs::path viewEmbedded = dir_ / (stem + "-hbview-embedded.png");
    Output(view + Quote(viewSource.string()) + " " + Quote(c.file) + " " + Quote(c.utf8));
    Output(view + Quote(viewEmbedded.string()) + " " + Quote(font.string()) + " " + Quote(c.utf8));
    EXPECT_GE(Psnr(viewEmbedded, viewSource), 35.0);

    // And the viewer's ink has the extent of hb-view's, within a pixel
    // (the two place glyphs at their own sub-pixel offsets).
    auto extent = [](const fs::path& png) {
      int w = 0, h = 0;
      std::sscanf(Output("convert " + Quote(png.string()) + " -trim -format '%w %h' info:").c_str(), "%d %d", &w, &h);
      return std::pair<int, int>(w, h);
    };
    const auto [w, h] = extent(embedded);
    const auto [viewW, viewH] = extent(viewSource);
    EXPECT_GT(c.vertical ? h : w, 4 * kSize);
    EXPECT_NEAR(w, viewW, 1);
    EXPECT_NEAR(h, viewH, 1);
  }
}

namespace {

// The glyph ids, clusters and advances hb-shape gives for a text.
struct Shaped {
  int gid, cluster, advance;
};
std::vector<Shaped> ShapeText(const char* font, const std::string& text, bool vertical) {
  const std::string out = Output("LC_ALL=C.UTF-8 hb-shape --no-glyph-names " +
                                 std::string(vertical ? "--direction=ttb " : "") + Quote(font) + " " + Quote(text));
  // Items "gid=cluster[@x,y]+ax[,ay]"; clusters count characters.
  std::vector<Shaped> glyphs;
  for (size_t at = out.find_first_of("[|"); at != std::string::npos; at = out.find('|', at + 1)) {
    const char* p = out.c_str() + at + 1;
    char* end = nullptr;
    Shaped g{int(std::strtol(p, &end, 10)), 0, 0};
    if (*end != '=') continue;
    g.cluster = int(std::strtol(end + 1, &end, 10));
    if (*end == '@') std::strtol(std::strchr(end, ',') + 1, &end, 10);
    if (*end != '+') continue;
    const int ax = int(std::strtol(end + 1, &end, 10));
    const int ay = *end == ',' ? int(std::strtol(end + 1, &end, 10)) : 0;
    g.advance = vertical ? -ay : ax;
    glyphs.push_back(g);
  }
  return glyphs;
}

// The glyph of the cluster that starts at `cluster`.
Shaped GlyphAt(const std::vector<Shaped>& glyphs, int cluster) {
  for (const Shaped& g : glyphs)
    if (g.cluster == cluster) return g;
  return {-1, -1, 0};
}

std::string Hex(char32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "&#x%X;", unsigned(c));
  return b;
}

}  // namespace

// The SVG-font form: each Arabic letter's joining forms that differ from
// its nominal glyph are glyphs of the letter's code with their arabic-form
// and hb-shape's advance; a vertical family's glyphs carry their vertical
// advance and, where the font has one, a vertical form.
TEST_F(ScriptsRenderTest, SvgFontsCarryJoiningFormsAndVerticalForms) {
  SVGWriterOptions o;
  o.svg_fonts = 1;
  o.font_embedding = 2;
  o.font_location = 1;
  auto fontOf = [&](const ScriptCase& c) {
    const std::string doc = Document(c, o);
    std::ofstream(dir_ / (fs::path(c.file).stem().string() + "-svgfont.svg"), std::ios::binary) << doc;
    const size_t begin = doc.find("<font ");
    const size_t end = doc.find("</font>");
    EXPECT_NE(begin, std::string::npos);
    return begin == std::string::npos || end == std::string::npos ? std::string() : doc.substr(begin, end - begin);
  };

  const ScriptCase& arabic = kCases[0];
  const std::string font = fontOf(arabic);
  const std::string tatweel = "\u0640";
  int forms = 0;
  for (const char32_t letter : std::u32string(U"\u0645\u0631\u062D\u0628\u0627\u0644\u0639")) {
    std::string utf8;
    utf8 += char(0xC0 | (letter >> 6));
    utf8 += char(0x80 | (letter & 0x3F));
    SCOPED_TRACE(utf8);
    const int nominal = GlyphAt(ShapeText(arabic.file, utf8, false), 0).gid;
    const Shaped terminal = GlyphAt(ShapeText(arabic.file, tatweel + utf8, false), 1);
    const struct {
      const char* form;
      Shaped glyph;
    } contexts[] = {{"initial", GlyphAt(ShapeText(arabic.file, utf8 + tatweel, false), 0)},
                    {"medial", GlyphAt(ShapeText(arabic.file, tatweel + utf8 + tatweel, false), 1)},
                    {"terminal", terminal}};
    for (const auto& [form, glyph] : contexts) {
      ASSERT_GE(glyph.gid, 0) << form;
      const std::string element = "<glyph unicode=\"" + Hex(letter) + "\" arabic-form=\"" + form + "\"";
      // A letter that joins on one side only draws its terminal form in
      // the middle of a word.
      const bool own = glyph.gid != nominal && (std::string(form) != "medial" || glyph.gid != terminal.gid);
      EXPECT_EQ(font.find(element) != std::string::npos, own) << form;
      if (!own) continue;
      ++forms;
      EXPECT_NE(font.find(element + " horiz-adv-x=\"" + std::to_string(glyph.advance) + "\""), std::string::npos)
          << form << " " << glyph.advance;
    }
  }
  EXPECT_GE(forms, 9);

  const ScriptCase& japanese = kCases[2];
  const std::string vertical = fontOf(japanese);
  EXPECT_EQ(vertical.rfind("<font horiz-adv-x=\"2048\" vert-adv-y=\"2048\">", 0), 0u) << vertical.substr(0, 200);
  for (const char32_t c : std::u32string(U"\u65E5\u3001\uFF08\u30FC\uFF09\u3002")) {
    std::string utf8;
    utf8 += char(0xE0 | (c >> 12));
    utf8 += char(0x80 | ((c >> 6) & 0x3F));
    utf8 += char(0x80 | (c & 0x3F));
    SCOPED_TRACE(utf8);
    const Shaped across = GlyphAt(ShapeText(japanese.file, utf8, false), 0);
    const Shaped down = GlyphAt(ShapeText(japanese.file, utf8, true), 0);
    const std::string advance = "vert-adv-y=\"" + std::to_string(down.advance) + "\"";
    EXPECT_NE(vertical.find("<glyph unicode=\"" + Hex(c) + "\" " + advance), std::string::npos);
    const std::string element = "<glyph unicode=\"" + Hex(c) + "\" orientation=\"v\" " + advance;
    EXPECT_EQ(vertical.find(element) != std::string::npos, down.gid != across.gid);
  }
}
