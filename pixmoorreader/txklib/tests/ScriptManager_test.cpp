// The process-wide script fonts over the font-engine stand-in: the script
// codes asked, the cache per script and its following of the last document,
// and the release of every handle at shut-down.
#include "FontEngineFixture.h"

#include "TXKDocumentResources.h"
#include "TXKScriptManager.h"
#include "TXKUndoContext.h"
#include "TXKYWFontDictRetriever.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using TXK::FontEngineHandle;
using TXK::ScriptManager;

// Answers one dictionary for every script, recording the codes asked.
class RecordingSource : public TXK::DocumentResourcesSource {
public:
  explicit RecordingSource(const FontEngineHandle& dict) : dict_(dict) {}
  void DefaultFontDictForScript(FontEngineHandle& out, std::int32_t code) override {
    // Each call is logged, repeats included, so the list shows both the order of requests and how
    // often the cache failed to spare one.
    asked.push_back(code);
    out = dict_;
  }
  std::vector<std::int32_t> asked;

private:
  FontEngineHandle dict_;
};

class ScriptManagerTest : public FontEngineTest {
protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    // The script entries are process-wide, so whatever an earlier test cached is dropped before
    // this one counts requests or handles.
    ScriptManager::Terminate();
    set.reset(new Kux_T_NMT::CKuxTypewellFontSet(std::uint8_t(1)));
    retriever = TXK::AutoPtr<TXK::TXKYWFontDictRetriever>(new TXK::TXKYWFontDictRetriever(set->Get()));
    TXK::TypewellFontIdentifier id;
    for (const char* c = "FixtureSans-Regular"; *c; ++c) id.name.Append(static_cast<unsigned char>(*c));
    retriever->FindFontDict(sans, id, nullptr, true);
    ASSERT_FALSE(sans.IsEmpty());
  }
  void TearDown() override {
    // The process-wide entries let go first, while the documents whose font sets they refer to
    // still exist; the base fixture goes last, once no member holds an engine handle.
    ScriptManager::Terminate();
    documents.clear();
    sources.clear();
    sans = FontEngineHandle();
    retriever = TXK::AutoPtr<TXK::TXKYWFontDictRetriever>();
    set.reset();
    FontEngineTest::TearDown();
  }
  TXK::DocumentResources& NewDocument() {
    // The raw pointer is kept for the tests to read, while the AutoPtr below hands the source to
    // the document, so sources[i] is valid only as long as documents[i] lives.
    auto* source = new RecordingSource(sans);
    sources.push_back(source);
    documents.emplace_back(new TXK::DocumentResources(TXK::CreateUndoContext(),
                                                      TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever),
                                                      TXK::AutoPtr<TXK::DocumentResourcesSource>(source)));
    return *documents.back();
  }

  std::unique_ptr<Kux_T_NMT::CKuxTypewellFontSet> set;
  TXK::AutoPtr<TXK::TXKYWFontDictRetriever> retriever;
  FontEngineHandle sans;
  std::vector<RecordingSource*> sources;  // owned by their documents
  std::vector<std::unique_ptr<TXK::DocumentResources>> documents;
};

TEST_F(ScriptManagerTest, EveryScriptAsksItsEngineCode) {
  // Indexed by script, valued by engine code: script 3 asks 25, and scripts 4 to 8 ask one less
  // than their own number. Scripts 0, 28, 30 and 32 to 36 ask 0.
  const std::int32_t codes[ScriptManager::kScriptCount] = {0,  1,  2,  25, 3,  4,  5,  6,  7,  9,  10, 11, 12,
                                                           13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26,
                                                           27, 28, 0,  29, 0,  30, 0,  0,  0,  0,  0};
  TXK::DocumentResources& doc = NewDocument();
  for (std::int32_t s = 0; s < ScriptManager::kScriptCount; ++s) {
    const auto font = ScriptManager::FontForScript(s, doc);
    EXPECT_TRUE(font.IsSet()) << s;
    EXPECT_TRUE(font.IsFromSet(&doc.FontSet())) << s;
  }
  // Order and count both matter: the eight scripts with code 0 each ask for themselves, so entries
  // are kept by script, not by code.
  EXPECT_EQ(sources[0]->asked, std::vector<std::int32_t>(codes, codes + ScriptManager::kScriptCount));
  EXPECT_FALSE(ScriptManager::FontForScript(37, doc).IsSet());
}

TEST_F(ScriptManagerTest, TheCacheFollowsTheLastDocument) {
  TXK::DocumentResources& first = NewDocument();
  const auto a = ScriptManager::FontForScript(4, first);
  const auto again = ScriptManager::FontForScript(4, first);
  EXPECT_TRUE(a == again);
  EXPECT_EQ(sources[0]->asked.size(), 1u);  // the engine was not asked again

  TXK::DocumentResources& second = NewDocument();
  const auto b = ScriptManager::FontForScript(4, second);
  EXPECT_TRUE(b.IsFromSet(&second.FontSet()));
  // Asking for the second document moved the single entry of script 4 over to it; no font is kept
  // per document.
  EXPECT_TRUE(ScriptManager::Entry(4)->font.IsFromSet(&second.FontSet()));
  // The entry's own font gave the dictionary: the second source is unasked.
  EXPECT_TRUE(sources[1]->asked.empty());
  EXPECT_TRUE(TXK::SameEngineObject(b.Get()->GetFontDict(), a.Get()->GetFontDict()));
}

TEST_F(ScriptManagerTest, TerminateReleasesEveryHandle) {
  TXK::DocumentResources& doc = NewDocument();
  const auto font = ScriptManager::FontForScript(9, doc);
  const auto other = ScriptManager::FontForScript(1, doc);
  ASSERT_TRUE(font == other);  // one dictionary: one font entry
  // The count includes both locals and the entries of scripts 9 and 1. Terminate must take away
  // exactly those two, and the locals keep the counter readable afterwards.
  const std::int32_t before = *font.Reference().UseCounter();
  ScriptManager::Terminate();
  EXPECT_EQ(*font.Reference().UseCounter(), before - 2);
  EXPECT_EQ(ScriptManager::Entry(9), nullptr);
}

}  // namespace
