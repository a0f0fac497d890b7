// The vertical-story scale fix-up that the document reader runs after a
// stream below version 4: which sheets are exchanged, which runs get
// explicit scales, and that every run looks as it did before.
#include "TestFixtures.h"
#include "TestFontRetriever.h"

#include "TXKDocument.h"
#include "TXKRenderedText.h"
#include "TXKStreamReader.h"
#include "TXKTextModel.h"
#include "TXKTextObject.h"
#include "TXKVerticalScaleFixup.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using TXK::AutoPtr;
using TXK::Document;
using TXK::ParagraphSheet;
using TXK::StyleSheet;
using TXK::TextModel;

std::string Ascii(const TXK::Array<unsigned short>& units) { return txktest::Ascii(units); }

// Hears which sheets of a set were written.
template <class Sheet>
struct WriteRecorder : TXK::MResourceUpdateNotifier<Sheet> {
  void ResourceChanged(Sheet* sheet) override { written.insert(sheet ? Ascii(sheet->Name()) : "?"); }
  std::set<std::string> written;
};

struct Scale {
  bool set;
  float value;
};

struct PerCharacter {
  float h, v;
};

// Every character's scales as the getters resolve them.
std::vector<PerCharacter> ResolvedScales(TextModel& model) {
  std::vector<PerCharacter> out;
  TextModel::StyleRuns_t& styles = *model.StyleRunArray();
  TextModel::ParagraphRuns_t& paragraphs = *model.ParagraphRunArray();
  for (std::int32_t i = 0; i < styles.TotalLength(); ++i) {
    const StyleSheet* style = styles.DataAt(styles.RunIndexAt(i))->sheet.Get();
    const ParagraphSheet* paragraph = paragraphs.DataAt(paragraphs.RunIndexAt(i))->sheet.Get();
    const StyleSheet::Features* defaults = &paragraph->GetDefaultStyle();
    out.push_back(PerCharacter{style->GetHorizontalScale(defaults), style->GetVerticalScale(defaults)});
  }
  return out;
}

template <class Sheet>
const Sheet* Find(TXK::ResourceSet<Sheet>& set, const std::string& name) {
  for (std::int32_t p = 0; p < set.Entries().Length(); ++p)
    if (set.Entries()[p].resource && Ascii(set.Entries()[p].resource->Name()) == name)
      return set.Entries()[p].resource.Get();
  return nullptr;
}

class VerticalScaleFixupTest : public txktest::FontObjectTest {
protected:
  void TearDown() override {
    TXK::SetVersionThreeSheetUpgrade(nullptr);
    current = nullptr;
    documents.clear();
    txktest::FontObjectTest::TearDown();
  }

  // The renderings of the text objects take the frames of the same index;
  // the recorders start listening.
  static void GiveFrames(Document& document) {
    TXK::ResourceSet<TXK::TextFrame>& frames = document.Resources().TextFrameSet();
    for (std::int32_t i = 0; i < document.TextObjectCount() && i < frames.Entries().Length(); ++i)
      document.TextObjectAt(i)->view->ModifyFrames().Append(frames.HandleOnEntry(i));
    if (current) {
      document.Resources().StyleSheetSet().AddUpdateReceiver(&current->styleWrites);
      document.Resources().ParagraphSheetSet().AddUpdateReceiver(&current->paragraphWrites);
    }
  }

  // Reads the data into a new document; a version-3 stream gets its frames
  // just before the pass, a later one after the read.
  Document& ReadDocument(const std::string& data) {
    current = this;
    TXK::SetVersionThreeSheetUpgrade(&GiveFrames);
    documents.push_back(std::make_unique<Document>(context, AutoPtr<TXK::MYWFontDictRetriever>(retriever), nullptr));
    Document& document = *documents.back();
    TXK::MemoryFile file(data.data(), data.size());
    document.Read(file, nullptr, 0, 0);
    if (document.StreamVersion() >= 4) GiveFrames(document);
    return document;
  }

  static std::string Fixture() { return txktest::ReadFixtureText("vertical_scales.txt"); }
  static std::string VersionFour(const std::string& data) {
    std::string copy = data;
    copy.insert(copy.find("<<\n/DocumentResources"), "<< /VersionInfo << /StreamVersion 4 >>\n");
    copy.erase(copy.find("<<\n/DocumentResources"), 2);
    return copy;
  }
  static std::string AllHorizontal(std::string data) {
    for (std::size_t at; (at = data.find("/LineOrientation 2")) != std::string::npos;)
      data.replace(at, 18, "/LineOrientation 0");
    return data;
  }

  static inline VerticalScaleFixupTest* current = nullptr;
  AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  WriteRecorder<StyleSheet> styleWrites;
  WriteRecorder<ParagraphSheet> paragraphWrites;
  std::vector<std::unique_ptr<Document>> documents;
};

void ExpectScale(const TXK::Assigned<TXK::Real>& got, const Scale& want, const char* what) {
  EXPECT_EQ(got.assigned, want.set) << what;
  if (want.set) {
    EXPECT_NEAR(got.value, want.value, 1e-6) << what;
  }
}

// The sheets' own scales after the pass, case by case.
TEST_F(VerticalScaleFixupTest, SheetsFollowTheMajorityOfTheirRuns) {
  Document& document = ReadDocument(Fixture());
  ASSERT_EQ(document.StreamVersion(), 3);
  const struct {
    const char* name;
    Scale h, v;
  } styles[] = {
      {"Wide", {true, 0.8f}, {true, 1.5f}},  // two vertical runs, one horizontal: exchanged
      {"Plain", {false, 0}, {false, 0}},     // neither set, parent's two equal
      {"Tall", {true, 2.0f}, {true, 1.0f}},  // its vertical scale, the parent's horizontal one
      {"Same", {true, 1.0f}, {true, 1.0f}},  // equal scales are never touched
      {"Lean", {true, 0.9f}, {true, 1.2f}},
      {"LeanChild", {false, 0}, {false, 0}},  // both unset below an exchanged parent
  };
  for (const auto& c : styles) {
    SCOPED_TRACE(c.name);
    const StyleSheet* sheet = Find(document.Resources().StyleSheetSet(), c.name);
    ASSERT_NE(sheet, nullptr);
    ExpectScale(sheet->features.HorizontalScale, c.h, "horizontal");
    ExpectScale(sheet->features.VerticalScale, c.v, "vertical");
  }
  EXPECT_EQ(styleWrites.written, (std::set<std::string>{"Wide", "Tall", "Lean"}));

  // The paragraph sheets' default styles: VBody's own exchanged; the sheets
  // without one keep inheriting.
  const ParagraphSheet* body = Find(document.Resources().ParagraphSheetSet(), "VBody");
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(body->features.DefaultStyle.assigned);
  ExpectScale(body->features.DefaultStyle.value.HorizontalScale, {true, 0.7f}, "VBody horizontal");
  ExpectScale(body->features.DefaultStyle.value.VerticalScale, {true, 1.1f}, "VBody vertical");
  for (const char* name : {"VPlain", "Inherit"}) {
    const ParagraphSheet* sheet = Find(document.Resources().ParagraphSheetSet(), name);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->features.DefaultStyle.assigned) << name;
  }
  EXPECT_EQ(paragraphWrites.written, (std::set<std::string>{"VBody"}));
}

// Runs whose story disagrees with a sheet's majority get explicit scales on
// a child of their sheet; the others keep their sheets.
TEST_F(VerticalScaleFixupTest, DisagreeingRunsGetExplicitScales) {
  Document& document = ReadDocument(Fixture());
  const struct {
    std::int32_t object, position;
    const char* sheet;  // the run's sheet, or the parent of its explicit one
    bool explicitScales;
    float h, v;
  } cases[] = {
      {1, 0, "Wide", true, 1.5f, 0.8f},    // horizontal run of a vertical sheet
      {1, 3, "Normal", false, 0, 0},       // Normal's balance 0 agrees with it
      {2, 2, "Normal", true, 0.7f, 1.1f},  // vertical run of Normal, exchanged
      {0, 0, "Wide", false, 0, 0},        {0, 7, "Tall", false, 0, 0}, {0, 13, "Wide", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.object) + ":" + std::to_string(c.position));
    TextModel::StyleRuns_t& runs = *document.TextObjectAt(c.object)->model->StyleRunArray();
    const StyleSheet::Handle& sheet = runs.DataAt(runs.RunIndexAt(c.position))->sheet;
    ASSERT_TRUE(sheet.IsSet());
    if (!c.explicitScales) {
      EXPECT_EQ(Ascii(sheet.Get()->Name()), c.sheet);
      continue;
    }
    ASSERT_TRUE(sheet.Get()->HasParent());
    EXPECT_EQ(Ascii(sheet.Get()->Parent().Get()->Name()), c.sheet);
    ExpectScale(sheet.Get()->features.HorizontalScale, {true, c.h}, "horizontal");
    ExpectScale(sheet.Get()->features.VerticalScale, {true, c.v}, "vertical");
  }
}

// Every character resolves after the pass to the scales it had before,
// exchanged in vertical stories; a version-4 copy is read without the pass
// and a document without vertical stories is left as it was.
TEST_F(VerticalScaleFixupTest, EveryRunLooksAsItDidBefore) {
  Document& before = ReadDocument(VersionFour(Fixture()));
  ASSERT_EQ(before.StreamVersion(), 4);
  ExpectScale(Find(before.Resources().StyleSheetSet(), "Wide")->features.HorizontalScale, {true, 1.5f}, "as stored");
  Document& after = ReadDocument(Fixture());
  Document& horizontal = ReadDocument(AllHorizontal(Fixture()));
  ASSERT_EQ(after.TextObjectCount(), 3);
  const bool vertical[] = {true, false, true};
  for (std::int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::vector<PerCharacter> was = ResolvedScales(*before.TextObjectAt(i)->model);
    const std::vector<PerCharacter> now = ResolvedScales(*after.TextObjectAt(i)->model);
    const std::vector<PerCharacter> plain = ResolvedScales(*horizontal.TextObjectAt(i)->model);
    ASSERT_EQ(was.size(), now.size());
    ASSERT_EQ(was.size(), plain.size());
    for (std::size_t c = 0; c < was.size(); ++c) {
      SCOPED_TRACE(c);
      EXPECT_NEAR(now[c].h, vertical[i] ? was[c].v : was[c].h, 1e-6);
      EXPECT_NEAR(now[c].v, vertical[i] ? was[c].h : was[c].v, 1e-6);
      EXPECT_NEAR(plain[c].h, was[c].h, 1e-6);
      EXPECT_NEAR(plain[c].v, was[c].v, 1e-6);
    }
  }
  // Without a vertical story no sheet was written.
  for (const char* name : {"Wide", "Tall", "Lean"}) {
    const StyleSheet* stored = Find(before.Resources().StyleSheetSet(), name);
    const StyleSheet* kept = Find(horizontal.Resources().StyleSheetSet(), name);
    EXPECT_TRUE(stored->features == kept->features) << name;
  }
}

// A sheet used mostly horizontally below a vertical parent keeps its
// values: its one set scale is only written back.
TEST_F(VerticalScaleFixupTest, AHorizontalSheetBelowAVerticalParentKeepsItsValues) {
  const std::string data =
      "<< /DocumentResources <<"
      " /FontSet << /Resources [ << /Resource << /StreamTag /TypewellFont /Identifier << /Name"
      "  <004600690078007400750072006500530061006E0073002D0052006500670075006C00610072> /Type 1 >> >> >> ] >>"
      " /StyleSheetSet << /Resources ["
      "  << /Resource << /Name <004E> /Features << /Font 0 /FontSize 12.0 >> >> >>"
      "  << /Resource << /Name <0056> /Parent 0 /Features << /HorizontalScale 1.2 /VerticalScale 0.9 >> >> >>"
      "  << /Resource << /Name <0048> /Parent 1 /Features << /HorizontalScale 1.3 >> >> >>"
      " ] >>"
      " /TextFrameSet << /Resources [ << /Resource << /Data << /Type 1 /LineOrientation 2 >> >> >>"
      "                               << /Resource << /Data << /Type 1 /LineOrientation 0 >> >> >> ] >> >>"
      " /DocumentObjects << /DocumentSettings << /NormalStyleSheet 0 >> /TextObjects ["
      "  << /Model << /Text <00610062000D> /StyleRun << /RunArray [ << /RunData << /StyleSheet 1 >> /Length 3 >> ] >> >>"
      "     /View << >> >>"
      "  << /Model << /Text <00630064000D> /StyleRun << /RunArray [ << /RunData << /StyleSheet 2 >> /Length 3 >> ] >> >>"
      "     /View << >> >> ] >> >>";
  Document& document = ReadDocument(data);
  const StyleSheet* vertical = Find(document.Resources().StyleSheetSet(), "V");
  const StyleSheet* horizontal = Find(document.Resources().StyleSheetSet(), "H");
  ASSERT_NE(vertical, nullptr);
  ASSERT_NE(horizontal, nullptr);
  ExpectScale(vertical->features.HorizontalScale, {true, 0.9f}, "V horizontal");
  ExpectScale(horizontal->features.HorizontalScale, {true, 1.3f}, "H horizontal");
  ExpectScale(horizontal->features.VerticalScale, {false, 0}, "H vertical");
  EXPECT_EQ(styleWrites.written, (std::set<std::string>{"V", "H"}));
}

// The pass on its own: once per object, and a document without text
// objects lists no usage.
TEST_F(VerticalScaleFixupTest, ThePassRunsOnce) {
  Document& document = ReadDocument(VersionFour(Fixture()));
  TXK::VerticalScaleFixup pass(document);
  pass.Run();
  EXPECT_TRUE(pass.Done());
  ASSERT_FALSE(pass.StyleUsages().empty());
  // The Normal sheet is seeded first; Wide counts two vertical runs and one
  // horizontal one.
  EXPECT_EQ(Ascii(pass.StyleUsages()[0].sheet.Get()->Name()), "Normal");
  std::map<std::string, std::int32_t> balances;
  for (const auto& usage : pass.StyleUsages()) {
    EXPECT_TRUE(usage.resolved);
    balances[Ascii(usage.sheet.Get()->Name())] = usage.balance;
  }
  EXPECT_EQ(balances["Wide"], -1);
  EXPECT_EQ(balances["Plain"], -2);
  EXPECT_EQ(balances["Normal"], 0);
  const StyleSheet* wide = Find(document.Resources().StyleSheetSet(), "Wide");
  ExpectScale(wide->features.HorizontalScale, {true, 0.8f}, "exchanged");
  pass.Run();
  ExpectScale(wide->features.HorizontalScale, {true, 0.8f}, "not exchanged twice");
}

}  // namespace
