// The two-run styling through the broker: a style writer fills a style
// array, then a writer is given it. The same call list on the writers
// directly gives the same bytes; embedded fonts and font files follow the
// options; the temporary-file list names the files written beside the
// document.
#include "host_support.h"

#include "svgwriter/SVGStyleWriter.h"
#include "svgwriter/SVGWriter.h"

#include <svgmodel/SVGInterface.h>
#include <svgmodel/SubsetStream.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace host;
namespace fs = std::filesystem;

namespace {

// The calls of one document, once through the broker, once on a writer.
struct Calls {
  virtual ~Calls() = default;
  virtual void Fill(float r, float g, float b) = 0;
  virtual void Rect(float x, float y, float w, float h) = 0;
  virtual void Font(const char* family, float size) = 0;
  virtual void Text(float x, float y, const char* text) = 0;
};

// Both runs must make exactly these calls, so the list is written once against Calls. Fill and
// Font set state that the next Rect or Text draws with, so their order matters. The three fills
// and two families give the style array several different styles to collect.
void Document(Calls& c) {
  c.Fill(1, 0, 0);
  c.Rect(0, 0, 20, 20);
  c.Fill(0, 0, 1);
  c.Rect(20, 0, 20, 20);
  c.Fill(0, 0, 0);
  c.Font("Fixture Sans", 14);
  c.Text(5, 40, "Vazo");
  c.Font("Fixture CFF", 14);
  c.Text(5, 60, "Abc");
}

svgPathStyle Filled(float r, float g, float b) {
  svgPathStyle s;
  s.fill.color.kind = 4;
  s.fill.color.red = r;
  s.fill.color.green = g;
  s.fill.color.blue = b;
  return s;
}

// The record borrows the family pointer and nothing here frees it, so the string must outlive the
// record. The callers pass literals. All other fields stay zero.
SVGTextStyleRecord TextRecord(const char* family, float size) {
  SVGTextStyleRecord r{};
  r.font_family = const_cast<char*>(family);
  r.font_size = size;
  return r;
}

// The broker-side counterpart of a default-constructed SVGElementAttributes, which DirectCalls
// passes at the same points. The two must describe the same element or the byte comparison fails.
// Entries 0 and 3 are the diagonal of the matrix, so the transform is the identity and not all
// zeros.
SVGElementAttributesRecord Blank() {
  SVGElementAttributesRecord r{};
  r.pause = 2;
  r.timeline = 1;
  r.transform[0] = r.transform[3] = 1;
  return r;
}

struct BrokerCalls : Calls {
  // Neither the table nor the container is owned: no reference is taken or released here, so both
  // must outlive this object.
  SVGWriterProcs* p;
  SVGContainerRef c;
  BrokerCalls(SVGWriterProcs* procs, SVGContainerRef container) : p(procs), c(container) {}
  void Fill(float r, float g, float b) override {
    SVGPathStyleRecord rec{};
    PathStyleToInterface(&rec, Filled(r, g, b));
    // A null error means success. EXPECT rather than ASSERT lets the function go on to free the
    // record after a failure.
    EXPECT_EQ(p->SetPathStyle(c, &rec), nullptr);
    FreeInterfacePathStyle(&rec);
  }
  void Rect(float x, float y, float w, float h) override {
    SVGElementAttributesRecord a = Blank();
    EXPECT_EQ(p->Rect(c, x, y, w, h, 0, 0, &a, 1), nullptr);
  }
  void Font(const char* family, float size) override {
    SVGTextStyleRecord rec = TextRecord(family, size);
    EXPECT_EQ(p->SetTextStyle(c, &rec), nullptr);
  }
  void Text(float x, float y, const char* text) override {
    SVGElementAttributesRecord a = Blank();
    EXPECT_EQ(p->BeginText(c, &a, x, y), nullptr);
    // The length leaves out the terminating zero: "Vazo" is passed as 4.
    EXPECT_EQ(p->TextOut(c, text, int32_t(strlen(text))), nullptr);
    EXPECT_EQ(p->EndText(c), nullptr);
  }
};

struct DirectCalls : Calls {
  SVGWriter& w;
  explicit DirectCalls(SVGWriter& writer) : w(writer) {}
  void Fill(float r, float g, float b) override { w.SetPathStyle(Filled(r, g, b)); }
  void Rect(float x, float y, float width, float height) override {
    SVGElementAttributes a;
    w.Rect(x, y, width, height, 0, 0, &a, true);
  }
  void Font(const char* family, float size) override {
    // Starts from the same record as the broker run and converts it here, so both runs get the
    // same family and size.
    SVGTextStyleRecord rec = TextRecord(family, size);
    SVGTextStyle s;
    TextStyleFromInterface(&rec, &s);
    w.SetTextStyle(s);
  }
  void Text(float x, float y, const char* text) override {
    SVGElementAttributes a;
    w.BeginText(&a, x, y);
    w.TextOut(text, int32_t(strlen(text)));
    w.EndText();
  }
};

SVGOptionsRecord OptionsRecord(const SVGWriterOptions& o) {
  SVGOptionsRecord r{};
  SVGOptionsToInterface(&r, o);
  return r;
}

}  // namespace

class EndToEndTest : public HostTest {
protected:
  void SetUp() override {
    // Set before the base SetUp starts the font engine, so that the variable is in place whenever
    // the engine reads it.
    setenv("QVT_FONT_DIRS", SVGEMIT_TYPEWELL_FIXTURES, 1);
    HostTest::SetUp();
    // The process id and test name keep test processes running at the same time out of each
    // other's files.
    dir_ = fs::temp_directory_path() / ("svgemit-e2e-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    SetUpRenderer();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    unsetenv("FONTCONFIG_FILE");
    HostTest::TearDown();
  }
  // Text renders in the fixture fonts alone.
  void SetUpRenderer() {
    // A missing tool makes the shell return a non-zero status. Unless both tools run, the picture
    // comparison is skipped and the rest of the test still counts.
    haveRenderer_ = std::system("rsvg-convert --version >/dev/null 2>&1") == 0 &&
                    std::system("compare -version >/dev/null 2>&1") == 0;
    const fs::path conf = dir_ / "fonts.conf";
    // The temporary stream closes at the end of this statement, so the configuration is complete
    // before any renderer starts. Its cache also goes under dir_, and TearDown removes it with
    // everything else.
    std::ofstream(conf) << "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><dir>"
                        << SVGEMIT_TYPEWELL_FIXTURES << "</dir><cachedir>" << (dir_ / "cache").string()
                        << "</cachedir></fontconfig>";
    // The commands started with std::system inherit this variable, which is how the renderer gets
    // the configuration.
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  }
  fs::path Render(const fs::path& svg) {
    fs::path png = svg.string() + ".png";
    EXPECT_EQ(std::system(("rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'").c_str()), 0);
    return png;
  }
  // Returns the number of differing pixels as text, "0" for equal pictures. The tool prints the
  // metric to stderr, hence the 2> into a file, and null: drops the difference image. Its exit
  // status is ignored because it is also non-zero when the pictures merely differ. If nothing is
  // printed the result is empty, which does not equal "0" either.
  std::string Differ(const fs::path& a, const fs::path& b) {
    const fs::path metric = dir_ / "metric.txt";
    std::system(
        ("compare -metric AE '" + a.string() + "' '" + b.string() + "' null: 2>'" + metric.string() + "'").c_str());
    std::ifstream in(metric);
    std::string ae;
    in >> ae;
    return ae;
  }
  fs::path dir_;
  bool haveRenderer_ = false;
};

TEST_F(EndToEndTest, TwoRunsThroughTheBrokerWriteWhatTheWritersWrite) {
  // Two pairs of placement and format, (2, 0) and (3, 1), each with location 1 and 2. Embedding is
  // 2 throughout, so the name leaves it out: the first case is "p2f0l1". The names differ, so each
  // case has its own directory.
  struct Case {
    int32_t placement, format, embedding, location;
  } cases[] = {{2, 0, 2, 1}, {3, 1, 2, 1}, {2, 0, 2, 2}, {3, 1, 2, 2}};
  for (const Case& k : cases) {
    const std::string name =
        "p" + std::to_string(k.placement) + "f" + std::to_string(k.format) + "l" + std::to_string(k.location);
    SCOPED_TRACE(name);
    SVGWriterOptions o;
    o.style_placement = k.placement;
    o.svg_fonts = k.format;
    o.font_embedding = k.embedding;
    o.font_location = k.location;
    SVGOptionsRecord options = OptionsRecord(o);
    SVGDocumentRecord doc{};
    doc.width = 100;
    doc.height = 70;
    doc.view_box[2] = 100;
    doc.view_box[3] = 70;
    // An empty list, not a null pointer. The copies of doc below copy only the pointer, so this
    // must live as long as they are used.
    SVGAttributeListRecord noPairs{};
    doc.root_attributes = &noPairs;
    SVGDocumentSettings settings;
    // Each conversion or BeginSVG call gets its own copy of doc, so a change made to one record
    // cannot reach another run.
    SVGDocumentRecord docCopy = doc;
    SVGDocumentFromInterface(&docCopy, &settings);

    // Through the broker: the style writer, then the writer.
    const fs::path brokerDir = dir_ / name;
    fs::create_directories(brokerDir);
    SVGContainerRef array = nullptr;
    ASSERT_EQ(newStyleArray_.NewSVGStyleArray(&array), nullptr);
    SVGContainerRef sw = nullptr;
    ASSERT_EQ(newStyleWriter_.NewSVGStyleWriter(&sw, nullptr, nullptr, 0), nullptr);
    // The writer's table also works on a style-writer container, so BrokerCalls can drive both
    // runs. Both get the same options, since the styles collected in the first are used in the
    // second.
    ASSERT_EQ(writer_.SetOptions(sw, &options), nullptr);
    SVGElementAttributesRecord attrs = Blank();
    SVGDocumentRecord d1 = doc;
    ASSERT_EQ(styleWriter_.BeginSVG(sw, &d1, &attrs, array), nullptr);
    BrokerCalls collect(&writer_, sw);
    Document(collect);
    ASSERT_EQ(styleWriter_.EndSVG(sw), nullptr);
    Release(sw);

    std::string out;
    // The path only places the document, and so its font files, in brokerDir. The document's bytes
    // go through the sink into out.
    SVGContainerRef w = NewWriter(&out, (brokerDir / "doc.svg").c_str());
    ASSERT_EQ(writer_.SetOptions(w, &options), nullptr);
    ASSERT_EQ(writer_.WriteXMLHeader(w), nullptr);
    attrs = Blank();
    SVGDocumentRecord d2 = doc;
    ASSERT_EQ(writer_.BeginSVG(w, &d2, &attrs, array), nullptr);
    BrokerCalls write(&writer_, w);
    Document(write);
    ASSERT_EQ(writer_.EndSVG(w), nullptr);

    // On the writers directly.
    // The same document path: font file names come from it.
    const fs::path& directDir = brokerDir;
    std::string direct;
    {
      // Declared outside the inner block because it must outlive the collector that fills it and
      // then serve the writer below.
      SVGStyleArray styles;
      {
        SVGStyleWriter collector(o);
        SVGElementAttributes a;
        collector.BeginSVG(settings, &a, &styles);
        DirectCalls c(collector);
        Document(c);
        collector.EndSVG();
      }
      CKuxFilter sink(KuxNewClientDataSink(new CollectingSink(&direct)));
      SVGWriter writer(sink.Get(), (directDir / "doc.svg").c_str());
      writer.SetOptions(o);
      writer.WriteXMLHeader();
      SVGElementAttributes a;
      writer.BeginSVG(settings, &a, &styles);
      DirectCalls c(writer);
      Document(c);
      writer.EndSVG();
    }
    EXPECT_EQ(out, direct);
    EXPECT_NE(out.find("Fixture CFF"), std::string::npos);
    // Equal bytes alone would also pass if both runs ignored the style array. This checks that the
    // styles are really referenced: as entities for placement 2, as classes for placement 3.
    EXPECT_NE(out.find(k.placement == 2 ? "&st" : "class=\"st"), std::string::npos);

    // Well-formed, and valid (no extensions are used) unless an SVG font is
    // embedded: its font-face carries no font-face-src, as in the writer's
    // own documents.
    const fs::path check = brokerDir / "check.svg";
    std::ofstream(check, std::ios::binary) << out;
    if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
      EXPECT_EQ(std::system(("xmllint --noout --nonet '" + check.string() + "'").c_str()), 0);
      // Only the case p3f1l1 is left out here. The other three are validated if the local DTD
      // directory exists, since --nonet forbids fetching one.
      if (!(k.format == 1 && k.location == 1) && std::system("test -d /usr/share/xml/w3c-sgml-lib") == 0) {
        const std::string log = check.string() + ".log";
        const int valid =
            std::system(("xmllint --noout --nonet --valid '" + check.string() + "' >'" + log + "' 2>&1").c_str());
        std::ifstream in(log);
        std::stringstream messages;
        messages << in.rdbuf();
        EXPECT_EQ(valid, 0) << messages.str();
      }
    }
    // The picture is the one of the same calls with plain style attributes.
    if (haveRenderer_) {
      std::string plain;
      {
        SVGWriterOptions p1 = o;
        // Only placement and embedding change. The fonts then come from the fixture directory
        // through the renderer's configuration, and no style array is needed, so BeginSVG gets
        // null.
        p1.style_placement = 1;
        p1.font_embedding = 1;
        CKuxFilter sink(KuxNewClientDataSink(new CollectingSink(&plain)));
        SVGWriter writer(sink.Get(), (dir_ / "plain.svg").c_str());
        writer.SetOptions(p1);
        writer.WriteXMLHeader();
        SVGElementAttributes a;
        writer.BeginSVG(settings, &a, nullptr);
        DirectCalls c(writer);
        Document(c);
        writer.EndSVG();
      }
      const fs::path plainFile = dir_ / "plain.svg";
      std::ofstream(plainFile, std::ios::binary) << plain;
      EXPECT_EQ(Differ(Render(check), Render(plainFile)), "0") << out;
    }

    // The font files beside the document, listed by kind 0; kind 1 gives -1.
    int32_t count = 0;
    SVGStringAtom* names = nullptr;
    ASSERT_EQ(writer_.EnumTempResourceFiles(w, &count, 0, &names), nullptr);
    std::vector<std::string> files;
    for (int32_t i = 0; i < count; ++i) {
      // The text is copied before the atom is released, and it must be kept: the next call
      // overwrites count and names, and the files are checked again after the writer has gone.
      files.push_back(Text(names[i]));
      Release(names[i]);
    }
    if (k.location == 2) {
      EXPECT_GE(count, 1);
      for (const std::string& f : files) {
        EXPECT_TRUE(fs::exists(f)) << f;
        EXPECT_EQ(fs::path(f).parent_path(), brokerDir) << f;
      }
    }
    ASSERT_EQ(writer_.EnumTempResourceFiles(w, &count, 1, &names), nullptr);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(names, nullptr);
    // Deleting a writer empties the list; the files stay.
    Release(w);
    std::string other;
    // The list can only be asked for through a writer container, and w has been released, so a new
    // one is made for the query.
    SVGContainerRef w2 = NewWriter(&other);
    ASSERT_EQ(writer_.EnumTempResourceFiles(w2, &count, 0, &names), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    for (const std::string& f : files) EXPECT_TRUE(fs::exists(f)) << f;
    Release(w2);
    Release(array);
  }
}
