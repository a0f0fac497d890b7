// The library as a host sees it: its exports, the registration of its six
// interfaces, start-up and shut-down, the procedure pattern, references and
// the shared result records, and the style arrays.
#include "host_support.h"

#include <cstdio>
#include <set>
#include <vector>

using namespace host;

namespace {

std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

struct Pair {
  std::string method, proc;
  bool operator<(const Pair& o) const { return std::tie(method, proc) < std::tie(o.method, o.proc); }
  bool operator==(const Pair& o) const { return method == o.method && proc == o.proc; }
};

#define SVGEMIT_PAIR(m, p) Pair{m, p},
const std::vector<std::pair<const char*, std::vector<Pair>>> kInterfaces = {
    {SVGEMIT_NEWSVGWRITER_NAME, {SVGEMIT_NEWSVGWRITER_PAIRS(SVGEMIT_PAIR)}},
    {SVGEMIT_SVGWRITER_NAME, {SVGEMIT_SVGWRITER_PAIRS(SVGEMIT_PAIR)}},
    {SVGEMIT_NEWSVGSTYLEWRITER_NAME, {SVGEMIT_NEWSVGSTYLEWRITER_PAIRS(SVGEMIT_PAIR)}},
    {SVGEMIT_SVGSTYLEWRITER_NAME, {SVGEMIT_SVGSTYLEWRITER_PAIRS(SVGEMIT_PAIR)}},
    {SVGEMIT_NEWSVGSTYLEARRAY_NAME, {SVGEMIT_NEWSVGSTYLEARRAY_PAIRS(SVGEMIT_PAIR)}},
    {SVGEMIT_SVGSTYLEARRAY_NAME, {SVGEMIT_SVGSTYLEARRAY_PAIRS(SVGEMIT_PAIR)}},
};

std::set<Pair> Registered(const char* iface) {
  std::set<Pair> out;
  for (const auto& [m, p] : Kux::testing::RegisteredProcs(iface)) out.insert({m, p});
  return out;
}

void UnregisterAll() {
  for (const auto& [iface, pairs] : kInterfaces) Kux::testing::Unregister(iface);
}

}  // namespace

TEST(Library, ExportsExactlyTheTwoEntries) {
  const std::string symbols = Output(std::string("nm -D --defined-only '") + SVGEMIT_LIBRARY + "'");
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < symbols.size()) {
    size_t end = symbols.find('\n', pos);
    if (end == std::string::npos) end = symbols.size();
    const std::string line = symbols.substr(pos, end - pos);
    pos = end + 1;
    const size_t blank = line.rfind(' ');
    if (blank == std::string::npos) continue;
    const std::string name = line.substr(blank + 1);
    if (name.empty() || name[0] == '_' || line.find(" A ") != std::string::npos) continue;  // linker markers
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SVGEmit_KuxServices_Init", "SVGEmit_KuxServices_Terminate"})) << symbols;
  // Nothing of the broker is linked in.
  EXPECT_EQ(Output(std::string("ldd '") + SVGEMIT_LIBRARY + "' | grep -c libKux"), "0\n");
}

TEST_F(HostTest, SixInterfacesUnderTheDataFileNames) {
  const size_t counts[] = {1, 165, 1, 31, 2, 3};
  for (size_t i = 0; i < kInterfaces.size(); ++i) {
    const auto& [iface, pairs] = kInterfaces[i];
    EXPECT_EQ(pairs.size(), counts[i]) << iface;
    EXPECT_EQ(Registered(iface), std::set<Pair>(pairs.begin(), pairs.end())) << iface;
  }
  const std::vector<std::pair<const char*, Pair>> spot = {
      {"NewSVGWriterInterface", {"NewSVGWriter", "NewSVGWriterProc"}},
      {"SVGWriterInterface", {"BeginSVG", "SVGWriterBeginSVGProc"}},
      {"SVGWriterInterface", {"EnumTempResourceFiles", "SVGWriterEnumTempResourceFilesProc"}},
      {"NewSVGStyleWriterInterface", {"NewSVGStyleWriter", "NewSVGStyleWriterProc"}},
      {"SVGStyleWriterInterface", {"WriteMatrix", "SVGStyleWriterWriteMatrixProc"}},
      {"NewSVGStyleArrayInterface", {"NewSVGStyleArrayFromArray", "NewSVGStyleArrayNewSVGStyleArrayFromArrayProc"}},
      {"SVGStyleArrayInterface", {"Add", "SVGStyleArrayAddProc"}},
  };
  for (const auto& [iface, pair] : spot) {
    EXPECT_TRUE(Registered(iface).count(pair)) << iface << " " << pair.proc;
    EXPECT_NE(lookup_(iface, pair.method.c_str(), pair.proc.c_str()), nullptr) << pair.proc;
  }
}

TEST_F(HostTest, ARefusedThirdTableStopsTheRegistration) {
  lib_->terminate();
  initialised_ = false;
  UnregisterAll();
  Kux::testing::RefuseRegistration("NewSVGStyleWriterInterface");
  EXPECT_EQ(lib_->init(lookup_), 0);
  EXPECT_EQ(Registered("NewSVGWriterInterface").size(), 1u);
  EXPECT_EQ(Registered("SVGWriterInterface").size(), 165u);
  for (const char* iface :
       {"NewSVGStyleWriterInterface", "SVGStyleWriterInterface", "NewSVGStyleArrayInterface", "SVGStyleArrayInterface"})
    EXPECT_TRUE(Registered(iface).empty()) << iface;
  lib_->terminate();
  Kux::testing::ResetHooks();
  ASSERT_EQ(lib_->init(lookup_), 1);
  initialised_ = true;
  EXPECT_EQ(Registered("SVGStyleArrayInterface").size(), 3u);
}

// The library's start-up and shut-down, one sequence per row, each from a
// torn-down library. Answers of Init and whether it looked anything up.
TEST_F(HostTest, StartUpAndShutDown) {
  lib_->terminate();
  initialised_ = false;
  struct Step {
    char call;  // 'I' Init, 'T' Terminate, 'F' Init with a lookup that has no services
    int32_t answer = 0;
    bool looksUp = false;
  };
  static void* (*const noServices)(
      const char*, const char*, const char*) = [](const char*, const char*, const char*) -> void* { return nullptr; };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"a second Init answers 1 without a lookup", {{'I', 1, true}, {'I', 1, false}, {'T'}, {'T'}}},
      {"Init, Terminate, Init works again", {{'I', 1, true}, {'T'}, {'I', 1, true}, {'T'}}},
      {"a failed first Init answers 0, the next 1 without work", {{'F', 0, false}, {'I', 1, false}, {'T'}, {'T'}}},
      {"an extra Terminate leaves nothing to count", {{'I', 1, true}, {'T'}, {'T'}, {'I', 1, true}, {'T'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Step& s : c.steps) {
      if (s.call == 'T') {
        lib_->terminate();
        continue;
      }
      const uint64_t before = Kux::testing::LookupCount();
      const int32_t answer = lib_->init(s.call == 'F' ? noServices : lookup_);
      EXPECT_EQ(answer, s.answer);
      EXPECT_EQ(Kux::testing::LookupCount() != before, s.looksUp);
    }
  }
  // After the extra Terminate the library is set up and writes a document.
  ASSERT_EQ(lib_->init(lookup_), 1);
  lib_->terminate();
  lib_->terminate();
  ASSERT_EQ(lib_->init(lookup_), 1);
  initialised_ = true;
  ASSERT_TRUE(BindAll());
  std::string out;
  SVGContainerRef w = NewWriter(&out);
  EXPECT_EQ(writer_.WriteXMLHeader(w), nullptr);
  EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");
  Release(w);
}

TEST_F(HostTest, TerminateAfterTwoInitsTearsNothingDown) {
  ASSERT_EQ(lib_->init(lookup_), 1);
  lib_->terminate();
  std::string out;
  SVGContainerRef w = NewWriter(&out);
  // Still set up: a style array is wrapped through the library's own binding.
  SVGContainerRef array = nullptr;
  EXPECT_EQ(writer_.CreateStyleArray(w, &array), nullptr);
  EXPECT_NE(array, nullptr);
  Release(array);
  Release(w);
}

// ---- the procedure pattern --------------------------------------------------------------

TEST_F(HostTest, ProcedurePattern) {
  std::string out;
  SVGContainerRef w = NewWriter(&out);
  SVGContainerRef notWriter = nullptr;
  ASSERT_EQ(newStyleArray_.NewSVGStyleArray(&notWriter), nullptr);

  // A null record: a successful call that writes nothing.
  EXPECT_EQ(writer_.BeginGroup(w, nullptr), nullptr);
  EXPECT_EQ(out, "");

  // Status 7.
  SVGErrorRef e = writer_.Polyline(w, nullptr, 0, nullptr, 1);
  EXPECT_EQ(e, nullptr) << "a null attribute record is a no-op";
  SVGElementAttributesRecord attrs{};
  e = writer_.Polyline(w, nullptr, 0, &attrs, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Message(e), "svgErr: ?");
  EXPECT_EQ(Component(e), "SVGEmitLibrary");
  EXPECT_EQ(Kux::testing::LastNewErrorArguments()[0], reinterpret_cast<const void*>(intptr_t(7)));
  EXPECT_EQ(Kux::testing::GetCount(e), 1);
  Release(e);

  // A container whose instance is not a writer.
  e = writer_.EndGroup(notWriter);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Message(e), "no instance for the interface");
  Release(e);

  // Out of memory inside a procedure: the broker's core error 1.
  Kux::testing::FailNextNewStringAtom();
  SVGStringAtom name = nullptr;
  e = writer_.GetMaskFilterName(w, 0, &name);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Component(e), "Kux");
  EXPECT_EQ(Kux::testing::ErrorID(e), 1);
  EXPECT_EQ(name, nullptr);
  Release(e);

  // A refused write sets the pending error: reported at every later call.
  out.clear();
  CKuxFilter refusing(KuxNewClientDataSink(new RefusingSink));
  SVGContainerRef broken = nullptr;
  ASSERT_EQ(newWriter_.NewSVGWriter(&broken, reinterpret_cast<SVGDataSinkRef>(refusing.Get()), "/tmp/a.svg", nullptr,
                                    nullptr, 0),
            nullptr);
  e = writer_.WriteXMLHeader(broken);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Message(e).rfind("SVG output incomplete", 0), 0u) << Message(e);
  EXPECT_EQ(Component(e), "");
  Release(e);
  e = writer_.EndGroup(broken);
  EXPECT_NE(e, nullptr);
  Release(e);
  Release(broken);

  Release(notWriter);
  Release(w);
}

TEST_F(HostTest, ExceptionsBecomeErrors) {
  // A procedure table of the host's own, registered under a private name,
  // throws through the same outer handler the library's procedures use.
  struct Thrower {
    static void* Runtime() {
      return KuxCatchToError([] { throw std::runtime_error("broken pipe"); });
    }
    static void* Other() {
      return KuxCatchToError([] { throw 42; });
    }
  };
  auto* runtime = static_cast<SVGErrorRef>(Thrower::Runtime());
  EXPECT_EQ(Message(runtime), "broken pipe");
  EXPECT_EQ(Component(runtime), "Tsq");
  Release(runtime);
  auto* other = static_cast<SVGErrorRef>(Thrower::Other());
  EXPECT_EQ(Component(other), "Kux");
  EXPECT_EQ(Kux::testing::ErrorID(other), 0);
  Release(other);
}

TEST_F(HostTest, ConstructorsReportTheirFailures) {
  std::string out;
  CKuxFilter sink(KuxNewClientDataSink(new CollectingSink(&out)));
  SVGContainerRef c = reinterpret_cast<SVGContainerRef>(this);
  Kux::testing::ReportedErrors();
  Kux::testing::FailNextNewStringAtom();
  EXPECT_EQ(
      newWriter_.NewSVGWriter(&c, reinterpret_cast<SVGDataSinkRef>(sink.Get()), "/tmp/a.svg", nullptr, nullptr, 0),
      nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(Kux::testing::ReportedErrors().size(), 1u);

  SVGContainerRef kept = reinterpret_cast<SVGContainerRef>(this);
  Kux::testing::FailNextNewStringAtom();
  EXPECT_EQ(newStyleWriter_.NewSVGStyleWriter(&kept, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(kept, reinterpret_cast<SVGContainerRef>(this));
  EXPECT_EQ(Kux::testing::ReportedErrors().size(), 1u);
}

// ---- results and references ----------------------------------------------------------

TEST_F(HostTest, AtomsAndReferences) {
  std::string out;
  SVGContainerRef w = NewWriter(&out);
  // An argument atom keeps its count.
  SVGStringAtom comment = Atom("a note");
  const int32_t before = Kux::testing::GetCount(comment);
  EXPECT_EQ(writer_.Comment(w, comment), nullptr);
  EXPECT_EQ(Kux::testing::GetCount(comment), before);
  Release(comment);
  // An empty result leaves an out atom as it was.
  SVGStringAtom untouched = reinterpret_cast<SVGStringAtom>(this);
  EXPECT_EQ(writer_.GetExtraAttribute(w, &untouched), nullptr);
  EXPECT_EQ(untouched, reinterpret_cast<SVGStringAtom>(this));
  // Out atoms carry one reference.
  SVGStringAtom name = nullptr;
  EXPECT_EQ(writer_.GetMaskFilterName(w, 1, &name), nullptr);
  EXPECT_EQ(Text(name), "SVG_MaskClipFilter");
  EXPECT_EQ(Kux::testing::GetCount(name), 1);
  Release(name);
  // In/out atoms are released on entry.
  SVGStringAtom inout = Atom("old text of the variable");
  const float values[] = {1, 0.5f, 2};
  EXPECT_EQ(writer_.WriteArray(w, &inout, values, 3), nullptr);
  EXPECT_EQ(Text(inout), "1;0.5;2");
  EXPECT_EQ(Kux::testing::GetCount(inout), 1);
  Release(inout);
  inout = Atom("released on entry");
  SVGErrorRef e = writer_.WriteArray(w, &inout, values, 0);
  EXPECT_NE(e, nullptr);
  EXPECT_EQ(inout, nullptr);
  Release(e);
  // Atoms inside records are taken over.
  SVGElementAttributesRecord attrs{};
  attrs.id = Atom("g1");
  EXPECT_EQ(writer_.BeginGroup(w, &attrs), nullptr);
  EXPECT_EQ(writer_.EndGroup(w), nullptr);
  Release(w);
}

// One whole cycle first: what the broker and the font engine make once
// for a process stays.
TEST_F(HostTest, LiveCountsReturnAfterADocumentAndShutDown) {
  lib_->terminate();
  initialised_ = false;
  int64_t atoms = 0, errors = 0, blocks = 0, containers = 0;
  for (int cycle = 0; cycle < 2; ++cycle) {
    if (cycle == 1) {
      atoms = Kux::testing::LiveAtoms();
      errors = Kux::testing::LiveErrors();
      blocks = Kux::testing::LiveBlocks();
      containers = Kux::testing::LiveContainers();
    }
    ASSERT_EQ(lib_->init(lookup_), 1);
    ASSERT_TRUE(BindAll());
    {
      std::string out;
      SVGContainerRef w = NewWriter(&out);
      SVGContainerRef array = nullptr;
      ASSERT_EQ(newStyleArray_.NewSVGStyleArray(&array), nullptr);
      SVGStringAtom rule = Atom("fill:red;");
      EXPECT_EQ(styleArray_.Add(array, rule), nullptr);
      Release(rule);
      SVGDocumentRecord doc{};
      doc.width = doc.height = 10;
      doc.view_box[2] = doc.view_box[3] = 10;
      SVGAttributeListRecord pairs{};
      doc.root_attributes = &pairs;
      SVGElementAttributesRecord attrs{};
      EXPECT_EQ(writer_.BeginSVG(w, &doc, &attrs, array), nullptr);
      SVGPathStyleRecord* shared = nullptr;
      EXPECT_EQ(writer_.GetPathStyle(w, &shared), nullptr);
      SVGTextStyleRecord* text = nullptr;
      EXPECT_EQ(writer_.GetTextStyle(w, &text), nullptr);
      SVGElementAttributesRecord r{};
      r.id = Atom("r");
      EXPECT_EQ(writer_.Rect(w, 0, 0, 5, 5, 0, 0, &r, 1), nullptr);
      SVGErrorRef e = writer_.Polyline(w, nullptr, 0, &attrs, 1);
      Release(e);
      SVGStringAtom* names = nullptr;
      int32_t count = 0;
      EXPECT_EQ(writer_.EnumTempResourceFiles(w, &count, 0, &names), nullptr);
      EXPECT_EQ(writer_.EndSVG(w), nullptr);
      SVGContainerRef styles = nullptr;
      EXPECT_EQ(writer_.GetStyleArray(w, &styles), nullptr);
      Release(styles);
      Release(w);
      Release(array);
      EXPECT_NE(out.find("<rect id=\"r\""), std::string::npos) << out;
    }
    lib_->terminate();
  }
  EXPECT_EQ(Kux::testing::LiveAtoms(), atoms);
  EXPECT_EQ(Kux::testing::LiveErrors(), errors);
  EXPECT_EQ(Kux::testing::LiveBlocks(), blocks);
  EXPECT_EQ(Kux::testing::LiveContainers(), containers);
  ASSERT_EQ(lib_->init(lookup_), 1);
  initialised_ = true;
}

// The shared path-style record holds an atom of the writer's filter id, so
// the atom's count shows whether the record is still there.
TEST_F(HostTest, SharedRecords) {
  std::string out;
  SVGContainerRef w = NewWriter(&out);
  SVGStringAtom id = Atom("only-in-the-shared-record");
  ASSERT_EQ(writer_.SetFilterID(w, id), nullptr);
  Release(id);
  SVGPathStyleRecord* first = nullptr;
  ASSERT_EQ(writer_.GetPathStyle(w, &first), nullptr);
  ASSERT_NE(first, nullptr);
  const SVGStringAtom atom = first->filter;
  EXPECT_EQ(Text(atom), "only-in-the-shared-record");
  EXPECT_EQ(Kux::testing::GetCount(atom), 1);
  SVGPathStyleRecord* second = nullptr;
  ASSERT_EQ(writer_.GetPathStyle(w, &second), nullptr);
  EXPECT_EQ(Kux::testing::GetCount(atom), -1) << "the first record is gone";
  const SVGStringAtom now = second->filter;
  EXPECT_EQ(Kux::testing::GetCount(now), 1);
  SVGTextStyleRecord* text = nullptr;
  ASSERT_EQ(writer_.GetTextStyle(w, &text), nullptr);
  EXPECT_NE(text, nullptr);

  // Deleting a style-writer container frees none of the three.
  SVGContainerRef sw = nullptr;
  ASSERT_EQ(newStyleWriter_.NewSVGStyleWriter(&sw, nullptr, nullptr, 0), nullptr);
  Release(sw);
  EXPECT_EQ(Kux::testing::GetCount(now), 1);

  // Deleting any writer container frees them.
  std::string other;
  SVGContainerRef w2 = NewWriter(&other);
  Release(w2);
  EXPECT_EQ(Kux::testing::GetCount(now), -1);
  Release(w);
}

TEST_F(HostTest, EdgeRows) {
  std::string out;
  SVGContainerRef w = NewWriter(&out);
  // GetVersion with a null pointer: 0 without touching the container.
  EXPECT_EQ(writer_.GetVersion(reinterpret_cast<SVGContainerRef>(this), nullptr), nullptr);
  int32_t version = 0;
  EXPECT_EQ(writer_.GetVersion(w, &version), nullptr);
  EXPECT_EQ(version, 100706659);
  // SetMaxCharPerLine for 81 to 1023 only.
  struct {
    int32_t set, get;
  } widths[] = {{80, 128}, {1024, 128}, {-5, 128}, {81, 81}, {1023, 1023}};
  for (const auto& c : widths) {
    int32_t now = 0;
    EXPECT_EQ(writer_.SetMaxCharPerLine(w, c.set), nullptr);
    EXPECT_EQ(writer_.GetMaxCharPerLine(w, &now), nullptr);
    EXPECT_EQ(now, c.get) << c.set;
    writer_.SetMaxCharPerLine(w, 128);
  }
  // PrepareSVGStyle releases what the variable held and leaves null without a record.
  SVGStringAtom held = Atom("held before");
  EXPECT_EQ(writer_.PrepareSVGStyle(w, nullptr, &held), nullptr);
  EXPECT_EQ(held, nullptr);
  // EnumTempResourceFiles of kind 1.
  int32_t count = 0;
  SVGStringAtom* names = reinterpret_cast<SVGStringAtom*>(this);
  EXPECT_EQ(writer_.EnumTempResourceFiles(w, &count, 1, &names), nullptr);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(names, nullptr);
  // MatrixMultiply into one of its inputs gives the separate result.
  SVGMatrixRec a{2, 0, 0, 3, 1, 1}, b{0, 1, -1, 0, 5, 0}, r{};
  auto same = [](const SVGMatrixRec& x, const SVGMatrixRec& y) {
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.e == y.e && x.f == y.f;
  };
  EXPECT_EQ(writer_.MatrixMultiply(w, &a, &b, &r), nullptr);
  SVGMatrixRec a2 = a;
  EXPECT_EQ(writer_.MatrixMultiply(w, &a2, &b, &a2), nullptr);
  EXPECT_TRUE(same(a2, r));
  SVGMatrixRec b2 = b;
  EXPECT_EQ(writer_.MatrixMultiply(w, &a, &b2, &b2), nullptr);
  EXPECT_TRUE(same(b2, r));
  // b after a: x' = b(a(x)).
  EXPECT_FLOAT_EQ(r.e, 0 * 1 + -1 * 1 + 5);
  SVGMatrixRec m = a;
  EXPECT_EQ(writer_.MatrixConcat(w, &m, &b), nullptr);
  EXPECT_FLOAT_EQ(m.e, 2 * 5 + 0 + 1);
  // The invert name is stored also when asked.
  SVGStringAtom inverted = nullptr;
  EXPECT_EQ(writer_.GetInvertMaskFilterName(w, 0, &inverted), nullptr);
  EXPECT_EQ(Text(inverted), "SVG_InvertMaskFilter");
  Release(inverted);
  // BeginSVG with a null style-array container: "invalid container".
  SVGDocumentRecord doc{};
  SVGAttributeListRecord pairs{};
  doc.root_attributes = &pairs;
  SVGElementAttributesRecord attrs{};
  SVGErrorRef e = writer_.BeginSVG(w, &doc, &attrs, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Message(e), "invalid container");
  Release(e);
  // A null pointer that must be valid answers 7 and is not read.
  e = writer_.Concat(w, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Message(e), "svgErr: ?");
  Release(e);
  // The style writer's WriteMatrix stores an atom also for the empty text.
  SVGContainerRef sw = nullptr;
  ASSERT_EQ(newStyleWriter_.NewSVGStyleWriter(&sw, nullptr, nullptr, 0), nullptr);
  SVGStringAtom matrix = nullptr;
  SVGMatrixRec identity{1, 0, 0, 1, 0, 0};
  EXPECT_EQ(styleWriter_.WriteMatrix(sw, &matrix, &identity), nullptr);
  EXPECT_NE(matrix, nullptr);
  Release(matrix);
  EXPECT_EQ(styleWriter_.GetStyleArray(sw), nullptr);
  // A writer procedure on a style-writer container reaches the style writer.
  EXPECT_EQ(writer_.BeginPath(sw, &attrs), nullptr);
  Release(sw);
  // WriteCData's length never passes its atom's text.
  out.clear();
  SVGStringAtom data = Atom("abc");
  EXPECT_EQ(writer_.WriteCData(w, data, 1000), nullptr);
  EXPECT_EQ(out, "<![CDATA[abc]]>\r\n");
  Release(data);
  Release(w);
}

// ---- style arrays --------------------------------------------------------------------

TEST_F(HostTest, StyleArrays) {
  // A null container.
  void* got = nullptr;
  SVGErrorRef e = styleArray_.GetStyles(nullptr, &got);
  ASSERT_NE(e, nullptr);
  Release(e);
  std::string out;
  SVGContainerRef w = NewWriter(&out);
  SVGDocumentRecord doc{};
  SVGAttributeListRecord pairs{};
  doc.root_attributes = &pairs;
  SVGElementAttributesRecord attrs{};
  e = writer_.BeginSVG(w, &doc, &attrs, nullptr);
  EXPECT_EQ(Message(e), "invalid container");
  Release(e);

  // GetStyles on a container over a given array answers that array; SetStyles
  // replaces the rules.
  SVGContainerRef owned = nullptr;
  ASSERT_EQ(newStyleArray_.NewSVGStyleArrayFromArray(&owned, nullptr), nullptr);
  void* a = nullptr;
  ASSERT_EQ(styleArray_.GetStyles(owned, &a), nullptr);
  ASSERT_NE(a, nullptr);
  SVGContainerRef wrapped = nullptr;
  ASSERT_EQ(newStyleArray_.NewSVGStyleArrayFromArray(&wrapped, a), nullptr);
  void* b = nullptr;
  ASSERT_EQ(styleArray_.GetStyles(wrapped, &b), nullptr);
  EXPECT_EQ(a, b);
  Release(wrapped);
  // The array outlives the wrapping container.
  SVGStringAtom rule = Atom("fill:blue;");
  EXPECT_EQ(styleArray_.Add(owned, rule), nullptr);
  Release(rule);
  // An empty rule adds nothing and still answers 0.
  SVGStringAtom empty = Atom("");
  EXPECT_EQ(styleArray_.Add(owned, empty), nullptr);
  Release(empty);
  // SetStyles takes every rule of the source: seen through a second writer's
  // shared style text.
  SVGContainerRef source = nullptr;
  ASSERT_EQ(newStyleArray_.NewSVGStyleArray(&source), nullptr);
  SVGStringAtom other = Atom("stroke:green;");
  EXPECT_EQ(styleArray_.Add(source, other), nullptr);
  Release(other);
  void* sourceArray = nullptr;
  ASSERT_EQ(styleArray_.GetStyles(source, &sourceArray), nullptr);
  SVGContainerRef target = nullptr;
  ASSERT_EQ(newStyleArray_.NewSVGStyleArray(&target), nullptr);
  SVGStringAtom replaced = Atom("fill:black;");
  EXPECT_EQ(styleArray_.Add(target, replaced), nullptr);
  Release(replaced);
  EXPECT_EQ(styleArray_.SetStyles(target, sourceArray), nullptr);
  {
    std::string text;
    SVGContainerRef tw = NewWriter(&text);
    SVGOptionsRecord classes{1, 0, 3, 1, 1, 1, 1, 1, 2, 1, 3};
    ASSERT_EQ(writer_.SetOptions(tw, &classes), nullptr);
    SVGElementAttributesRecord none{};
    none.pause = 2;
    none.timeline = 1;
    ASSERT_EQ(writer_.BeginSVG(tw, &doc, &none, target), nullptr);
    EXPECT_NE(text.find(".st0{stroke:green;}"), std::string::npos) << text;
    EXPECT_EQ(text.find("fill:black;"), std::string::npos) << text;
    Release(tw);
  }
  Release(source);
  Release(target);

  // A new binding after an unregistration: the next wrapper binds again.
  EXPECT_EQ(writer_.BeginSVG(w, &doc, &attrs, owned), nullptr);
  const uint32_t counter = Kux::testing::Counter();
  Kux::testing::Unregister("SomeOtherInterface");  // nothing removed: no move
  EXPECT_EQ(Kux::testing::Counter(), counter);
  Kux::testing::SetCounter(counter + 1);
  Kux::testing::RecordCalls({"KuxGetMethodV3Proc"});
  std::string out2;
  SVGContainerRef w2 = NewWriter(&out2);
  EXPECT_EQ(writer_.BeginSVG(w2, &doc, &attrs, owned), nullptr);
  EXPECT_FALSE(Kux::testing::RecordedCalls().empty()) << "bound again";
  EXPECT_EQ(writer_.BeginSVG(w2, &doc, &attrs, owned), nullptr);
  EXPECT_TRUE(Kux::testing::RecordedCalls().empty()) << "kept";
  Kux::testing::StopRecordingCalls();
  Release(w2);

  // "couldn't construct CSVGStyleArray" when the constructor interface is hidden.
  Kux::testing::Hide("NewSVGStyleArrayInterface");
  Kux::testing::SetCounter(Kux::testing::Counter() + 1);
  SVGContainerRef c = nullptr;
  e = writer_.CreateStyleArray(w, &c);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Message(e), "couldn't construct CSVGStyleArray");
  EXPECT_EQ(c, nullptr);
  Release(e);
  Kux::testing::UnhideAll();
  Kux::testing::SetCounter(Kux::testing::Counter() + 1);
  e = writer_.CreateStyleArray(w, &c);
  EXPECT_EQ(e, nullptr);
  Release(c);
  Release(w);
  Release(owned);
}
