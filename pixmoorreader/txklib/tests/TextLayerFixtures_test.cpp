// The importer's text-layer fixtures (engine data written by hand, one text
// object per case) read by the engine as the importer reads them: a
// document over a font set of the font-engine stand-in's fixture fonts.
#include "FontEngineFixture.h"
#include "TestTextModel.h"

#include "TXKDocument.h"
#include "TXKReadStreamProcess.h"
#include "TXKRenderedText.h"
#include "TXKTextFrame.h"
#include "TXKTextObject.h"
#include "TXKTypewellFont.h"
#include "TXKUndoContext.h"
#include "TXKYWFontDictRetriever.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(PMR_TEXT_FIXTURES) + "/" + name + ".txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Ascii(const TXK::Array<unsigned short>& units) {
  std::string s;
  for (std::int32_t i = 0; i < units.Length(); ++i) s += static_cast<char>(units[i]);
  return s;
}

class TextLayerFixtures : public FontEngineTest {
protected:
  void TearDown() override {
    document.reset();
    FontEngineTest::TearDown();
  }
  TXK::Document& Read(const std::string& name) {
    Kux_T_NMT::CKuxTypewellFontSet set(std::uint8_t(1));
    TXK::AutoPtr<TXK::MYWFontDictRetriever> retriever(new TXK::TXKYWFontDictRetriever(set.Get()));
    document = std::make_unique<TXK::Document>(TXK::CreateUndoContext(), retriever, nullptr);
    const std::string data = Fixture(name);
    EXPECT_FALSE(data.empty()) << name;
    TXK::MemoryFile file(data.data(), data.size());
    document->Read(file, nullptr, 0, 0);
    return *document;
  }
  std::unique_ptr<TXK::Document> document;
};

struct Case {
  const char* name;
  std::u16string text;
  std::int32_t frameType;
  std::int32_t orientation;
  std::vector<std::string> fonts;  // of the font set, in order
  std::vector<std::int32_t> styleRuns;
  std::vector<std::int32_t> paragraphRuns;
};

TEST_F(TextLayerFixtures, EachCaseReadsAsOneTextObject) {
  const Case cases[] = {
      {"point", u"Hello\r", 0, 0, {"FixtureSans-Regular"}, {6}, {6}},
      // Composing the faux italic run adds its styled font once.
      {"area",
       u"First paragraph\rSecond one\r",
       1,
       0,
       {"FixtureSans-Regular", "FixtureSans-Bold", "FixtureSans-Regular"},
       {6, 9, 1, 6, 5},
       {16, 11}},
      {"vertical", u"\u65E5\u3042\u30A2\r", 0, 2, {"FixtureMincho-Regular"}, {4}, {4}},
      {"missing_font", u"Missing\r", 0, 0, {"NoSuchFont-Regular"}, {8}, {8}},
      {"colours", u"GrayRGBCMYKLabOther\r", 0, 0, {"FixtureSans-Regular"}, {4, 3, 4, 3, 6}, {20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXK::Document& d = Read(c.name);
    EXPECT_EQ(d.StreamVersion(), 6);
    ASSERT_EQ(d.TextObjectCount(), 1);
    const TXK::TextObject& object = *d.TextObjectAt(0);
    ASSERT_TRUE(object.model && object.view);
    EXPECT_EQ(txktest::TextOfModel(*object.model), c.text);
    std::vector<std::int32_t> styles, paragraphs;
    for (std::int32_t i = 0; i < object.model->StyleRunArray()->RunCount(); ++i)
      styles.push_back(object.model->StyleRunArray()->RunLength(i));
    for (std::int32_t i = 0; i < object.model->ParagraphRunArray()->RunCount(); ++i)
      paragraphs.push_back(object.model->ParagraphRunArray()->RunLength(i));
    EXPECT_EQ(styles, c.styleRuns);
    EXPECT_EQ(paragraphs, c.paragraphRuns);
    // The rendering names this frame; the frame set holds it.
    TXK::ResourceSet<TXK::TextFrame>& frameSet = d.Resources().TextFrameSet();
    ASSERT_EQ(frameSet.Entries().Length(), 1);
    const TXK::TextFrame* frame = frameSet.Entries()[0].resource.Get();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetType(), c.frameType);
    EXPECT_EQ(frame->GetLineOrientation(), c.orientation);
    TXK::ResourceSet<TXK::VirtualFont>& fonts = d.Resources().FontSet();
    std::vector<std::string> names;
    names.reserve(size_t(fonts.Entries().Length()));
    for (std::int32_t i = 0; i < fonts.Entries().Length(); ++i)
      names.push_back(Ascii(fonts.Entries()[i].resource->GetFontName()));
    EXPECT_EQ(names, c.fonts);
    // Every font has a dictionary; only the missing one is a stand-in.
    for (std::int32_t i = 0; i < fonts.Entries().Length(); ++i) {
      const TXK::VirtualFont& f = *fonts.Entries()[i].resource;
      EXPECT_FALSE(f.GetFontDict().IsEmpty()) << names[i];
      EXPECT_EQ(f.IsSubstituted(), names[i] == "NoSuchFont-Regular") << names[i];
    }
    // Composing again finds the styled fonts it made before.
    object.view->Recompose();
    EXPECT_EQ(fonts.Entries().Length(), static_cast<std::int32_t>(c.fonts.size()));
  }
}

}  // namespace
