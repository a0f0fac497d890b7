// The document and its objects: reading a hand-written text layer, the
// upgrades and Normal-sheet reconciliation of the read, the lookups and
// their cache, the layout cache, updates, inline input and the notices.
#include "TestFixtures.h"
#include "TestFontRetriever.h"

#include "TXKDocument.h"
#include "TXKDocumentObjects.h"
#include "TXKException.h"
#include "TXKRenderedText.h"
#include "TXKStreamReader.h"
#include "TXKTextModel.h"
#include "TXKTextObject.h"

#include "Win32/InputMethod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::Document;
using TXK::ParagraphSheet;
using TXK::StyleSheet;
using TXK::TextModel;
using TXK::TextObject;

// Runs a document through reading, lookups, selection, updates, inline input and notices, mostly
// on short streams and texts written in the tests. Helpers at the top fill models, append text
// objects and turn sheets and run arrays into plain strings and pairs that compare easily. One
// fixture needs just a document, one adds a font retriever and client values, and one runs the
// font engine; the latter two destroy their document before the base fixture is torn down. A
// receiver logs notices as strings in the order heard, so tests clear it before the step they
// examine.
std::u16string TextOf(const TextModel& m) {
  std::u16string s;
  for (std::int32_t i = 0; i < m.GetLength(); ++i) s.push_back(static_cast<char16_t>(m.CharacterAt(i)));
  return s;
}

// Appends at the model's end, since the insert position starts at its length. The text is first
// copied unit by unit into the library's array because the insert reads from an iterator range
// over that type.
void Fill(TextModel& m, const std::u16string& text) {
  TXK::Array<unsigned short> units;
  for (char16_t c : text) units.Append(c);
  TXK::TextModelUpdateGuard guard;
  std::int32_t at = m.GetLength();
  m.Insert(guard, &at, TXK::ArrayIterator<unsigned short>(&units).Range(units.Length()),
           TXK::MakeAlwaysContinueCallback());
}

// A text object of the document holding the text, appended to its list.
AutoPtr<TextObject> AddText(Document& document, const std::u16string& text) {
  // The model has to be in place before it is filled. Afterwards two handles exist, the list's and
  // the returned one, and the use counts expected in the tests start from that 2.
  AutoPtr<TextObject> object = TXK::TextObjectFactory(&document).Create();
  object->model = TXK::TextModelFactory(&document, document.GetUndoContext()).Create();
  Fill(*object->model, text);
  document.Objects().textObjects.Append(object);
  return object;
}

// Reads the counter shared by all handles to the object, so the caller's own handle is part of the
// number.
std::int32_t Count(const AutoPtr<TextObject>& handle) { return *handle.OwnCounter(); }

// The length is passed along with the bytes, and both the string and the file object stay alive
// until the read returns.
void Read(Document& document, const std::string& data) {
  TXK::MemoryFile file(data.data(), data.size());
  document.Read(file, nullptr, 0, 0);
}

std::string Ascii(const TXK::Array<unsigned short>& units) { return txktest::Ascii(units); }

// The sheets of a set named so.
template <class T>
int Named(TXK::ResourceSet<T>& set, const char* name) {
  // An entry may hold no resource, so that is tested before the name is read.
  int n = 0;
  for (std::int32_t p = 0; p < set.Entries().Length(); ++p)
    if (set.Entries()[p].resource && Ascii(set.Entries()[p].resource->Name()) == name) ++n;
  return n;
}

// A run array's runs as (length, what) pairs, through a describer of its data.
template <class Runs, class Describe>
std::vector<std::pair<std::int32_t, std::string>> RunsOf(Runs& runs, Describe describe) {
  // Holds lengths, not positions: the pairs 6 and 6 describe the ranges 0 to 6 and 6 to 12. The
  // lengths of one array should therefore add up to the text's length.
  std::vector<std::pair<std::int32_t, std::string>> out;
  out.reserve(size_t(runs.RunCount()));
  for (std::int32_t r = 0; r < runs.RunCount(); ++r) out.emplace_back(runs.RunLength(r), describe(runs.DataAt(r)));
  return out;
}
template <class Data>
std::string SheetName(const Data* data) {
  // A run without data and a run whose data has no sheet both give a dash, so neither is
  // dereferenced.
  return data && data->sheet.IsSet() ? Ascii(data->sheet.Get()->Name()) : std::string("-");
}
using Runs = std::vector<std::pair<std::int32_t, std::string>>;

// Records the six document notices.
struct Receiver : TXK::MDocumentReceiver {
  void AreasChanged(const TXK::RectangleList&) override { notices.push_back("areas"); }
  // The text records whether a text object came with the notice, which tells a document-wide
  // notice from one sent for an object.
  void TaggedNotice(std::int32_t, std::int32_t, TextObject* o) override { notices.push_back(o ? "tag:object" : "tag"); }
  void TaggedNoticeDone(std::int32_t, std::int32_t, TextObject* o) override {
    notices.push_back(o ? "done:object" : "done");
  }
  void SelectionChanged() override { notices.push_back("selection"); }
  void SelectionChangedWhileSuspended() override { notices.push_back("selection:suspended"); }
  void SelectionAttributesChanged() override { notices.push_back("attributes"); }
  std::vector<std::string> notices;
};

// ---- document objects ----------------------------------------------------------------

class DocumentObjectsTest : public ::testing::Test {
protected:
  // Declared ahead of the document, whose initializer takes it.
  AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  Document document{context};
};

TEST_F(DocumentObjectsTest, TextObjectsAreMadeForTheDocumentAndTheFeaturesCarryPresence) {
  TXK::DocumentObjects& objects = document.Objects();
  // The text strings are hexadecimal UTF-16 units: 0061 0062 reads as "ab" and 0063 as "c". The
  // record carries style features but no paragraph features, so just the first of the two presence
  // flags may end up set.
  txktest::ReadTextInto(objects,
                        "<< /Root << /DocumentSettings << /UseSmartQuotes true >> "
                        "/TextObjects [ << /Model << /Text <00610062> >> >> << /Model << /Text <0063> >> >> ] "
                        "/OriginalNormalStyleFeatures << /FontSize 10.0 >> >> >>",
                        &document.Resources());
  EXPECT_TRUE(objects.settings.useSmartQuotes);
  ASSERT_EQ(objects.textObjects.Length(), 2);
  EXPECT_EQ(objects.textObjects[0]->document, &document);
  ASSERT_TRUE(objects.textObjects[1]->model);
  EXPECT_EQ(TextOf(*objects.textObjects[0]->model), u"ab");
  EXPECT_EQ(TextOf(*objects.textObjects[1]->model), u"c");
  // Objects made by the read must work on the document's undo context, not on one of their own.
  EXPECT_EQ(objects.textObjects[0]->GetUndoContext().Get(), context.Get());
  EXPECT_TRUE(objects.hasOriginalNormalStyleFeatures);
  EXPECT_TRUE(objects.originalNormalStyleFeatures.FontSize.assigned);
  EXPECT_FLOAT_EQ(objects.originalNormalStyleFeatures.FontSize.value, 10.0f);
  EXPECT_FALSE(objects.hasOriginalNormalParagraphFeatures);
}

TEST_F(DocumentObjectsTest, AnEmptyListEmptiesAndAnAbsentOneKeeps) {
  const struct {
    const char* stream;
    std::int32_t objects;
  } cases[] = {
      {"<< /Root << /TextObjects [ ] >> >>", 0},
      {"<< /Root << /DocumentSettings << >> >> >>", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    // The rows share one document, so each starts again from a single object. An empty list in the
    // stream then leaves 0, while a stream without the key leaves that 1.
    document.Objects().textObjects.RemoveAll();
    AddText(document, u"kept");
    txktest::ReadTextInto(document.Objects(), c.stream, &document.Resources());
    EXPECT_EQ(document.Objects().textObjects.Length(), c.objects);
  }
}

TEST_F(DocumentObjectsTest, DestructionReleasesEveryHandleAndASharedObjectSurvives) {
  // Declared outside the block so that it outlives the list. The count is 2 while the list holds
  // the object as well, and 1 once the list is gone.
  AutoPtr<TextObject> shared;
  {
    TXK::DocumentObjects objects(context, TXK::DocumentSettings(), &document);
    objects.textObjects.Append(TXK::TextObjectFactory(&document).Create());
    objects.textObjects.Append(TXK::TextObjectFactory(&document).Create());
    shared = objects.textObjects[1];
    EXPECT_EQ(Count(shared), 2);
  }
  EXPECT_EQ(Count(shared), 1);
  EXPECT_EQ(shared->document, &document);
}

// ---- reading ------------------------------------------------------------------------

class DocumentReadTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    txktest::FontObjectTest::SetUp();
    Win32::testing::ResetInputMethodCalls();
    document.reset(new Document(context, AutoPtr<TXK::MYWFontDictRetriever>(retriever), &client));
    // Taken right after construction as a baseline. Later tests compare with it after a read,
    // including one that fails, to see that the document neither gained nor lost a broadcaster.
    attached = document->BroadcasterCount();
  }
  // The upgrade hook is set through a free function and would outlive the test, along with the
  // counters its lambdas refer to, so it is cleared here. The document goes before the base
  // fixture takes down what the document was built on.
  void TearDown() override {
    TXK::SetVersionThreeSheetUpgrade(nullptr);
    document.reset();
    txktest::FontObjectTest::TearDown();
  }
  AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  TXK::DocumentClientValues client{0x40000000, 0x40000000, 20};
  std::unique_ptr<Document> document;
  std::int32_t attached = 0;
};

TEST_F(DocumentReadTest, ConstructionKeepsTheClientValuesAndListensToUndoAndResources) {
  EXPECT_EQ(document->ClientValues().first, 0x40000000);
  EXPECT_EQ(document->ClientValues().third, 20);
  EXPECT_GE(attached, 3);  // style sheets, paragraph sheets, wrap paths
  // An enabled context hears of the document until it goes.
  const AutoPtr<TXK::UndoContext> enabled(new TXK::UndoContext(false));
  // Held by pointer so that it can be destroyed in the middle of the test and the context's count
  // seen to fall from 1 back to 0.
  auto d = std::make_unique<Document>(enabled, AutoPtr<TXK::MYWFontDictRetriever>(retriever), nullptr);
  EXPECT_EQ(enabled->NotifierCount(), 1);
  d.reset();
  EXPECT_EQ(enabled->NotifierCount(), 0);
}

// The hand-written layer reads into the document as written; the read
// reconciles the Normal sheets and upgrades the version-3 stream.
TEST_F(DocumentReadTest, AHandWrittenTextLayerReadsAsWritten) {
  int reachedVersionThreeUpgrade = 0;
  // The hook's lambda captures nothing, so it reaches the local counter through this static
  // pointer. The assignment below is separate because a static's initializer runs just once, while
  // the counter is a new variable on each run of the test. The pointer is no longer valid after
  // the test, which is one reason the tear-down clears the hook.
  static int* reached = nullptr;
  reached = &reachedVersionThreeUpgrade;
  TXK::SetVersionThreeSheetUpgrade([](Document&) { ++*reached; });
  Read(*document, txktest::ReadFixtureText("document_layer.txt"));
  EXPECT_EQ(document->StreamVersion(), 3);
  EXPECT_EQ(reachedVersionThreeUpgrade, 1);
  EXPECT_EQ(document->BroadcasterCount(), attached);

  ASSERT_EQ(document->TextObjectCount(), 2);
  EXPECT_EQ(TextOf(*document->TextObjectAt(0)->model), u"Hello world\r");
  EXPECT_EQ(TextOf(*document->TextObjectAt(1)->model), u"Second\rstory\r");
  EXPECT_EQ(document->TextObjectAt(1)->document, document.get());
  EXPECT_TRUE(document->Settings().useSmartQuotes);

  // The runs as written.
  TextModel& first = *document->TextObjectAt(0)->model;
  TextModel& second = *document->TextObjectAt(1)->model;
  // The text has 12 characters: "Hello " is the first run of 6, and "world" with its return the
  // second.
  EXPECT_EQ(RunsOf(*first.StyleRunArray(), SheetName<TXK::StyleRunData>), (Runs{{6, "Normal"}, {6, "Emphasis"}}));
  EXPECT_EQ(RunsOf(*first.ParagraphRunArray(), SheetName<TXK::ParagraphRunData>), (Runs{{12, "Body"}}));
  // Missing data and data without a value both show as a dash. Only the second character carries a
  // kern of 40, and 1, 1 and 10 again make 12.
  EXPECT_EQ(RunsOf(*first.KernRunArray(),
                   [](const TXK::ManualKernRunData* k) { return k && k->set ? std::to_string(k->value) : "-"; }),
            (Runs{{1, "-"}, {1, "40"}, {10, "-"}}));
  // The question mark stands for missing data, so the expected -1 over the last 11 characters
  // proves that their run has data.
  EXPECT_EQ(RunsOf(*first.GlyphRunArray(),
                   [](const TXK::AlternateGlyphRunData* g) { return g ? std::to_string(g->glyph.glyphId) : "?"; }),
            (Runs{{1, "5"}, {11, "-1"}}));
  // The second text has 13 characters, and both arrays split it after the first return: 7 for
  // "Second" with its return and 6 for "story" with its own.
  EXPECT_EQ(RunsOf(*second.StyleRunArray(), SheetName<TXK::StyleRunData>), (Runs{{7, "Emphasis"}, {6, "Loose"}}));
  EXPECT_EQ(RunsOf(*second.ParagraphRunArray(), SheetName<TXK::ParagraphRunData>), (Runs{{7, "Normal"}, {6, "Body"}}));

  // The runs set in the bold face, which the engine has only under another
  // technology, use a substituted font.
  const struct {
    std::int32_t object;
    // Start and exclusive end of each range. Both match the Emphasis runs checked above: 6 to 12
    // in the first text and 0 to 7 in the second.
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
  } substituted[] = {{0, {{6, 12}}}, {1, {{0, 7}}}};
  for (const auto& c : substituted) {
    const TXK::Array<TXK::ExclusiveRange<std::int32_t>> ranges =
        document->GetSubstitutedFontRanges(*document->TextObjectAt(c.object));
    std::vector<std::pair<std::int32_t, std::int32_t>> got;
    got.reserve(size_t(ranges.Length()));
    for (std::int32_t i = 0; i < ranges.Length(); ++i) got.emplace_back(ranges[i].start, ranges[i].end);
    EXPECT_EQ(got, c.ranges) << c.object;
  }

  // The two fonts the sheets use stay; the listed face nothing uses went.
  TXK::ResourceSet<TXK::VirtualFont>& fonts = document->Resources().FontSet();
  ASSERT_EQ(fonts.Entries().Length(), 2);
  EXPECT_EQ(fonts.Handles().Length(), 2);

  // The stored Normal style sheet stays the one Normal sheet, now with every
  // feature; the other root hangs below it; the saved features match.
  TXK::ResourceSet<StyleSheet>& styles = document->Resources().StyleSheetSet();
  EXPECT_EQ(Named(styles, "Normal"), 1);
  const ConstAutoResource<StyleSheet>& normal = document->Settings().normalStyleSheet;
  ASSERT_TRUE(normal.IsSet());
  EXPECT_EQ(Ascii(normal.Get()->Name()), "Normal");
  EXPECT_FLOAT_EQ(normal.Get()->features.FontSize.value, 12.0f);
  // A Normal sheet built the same way supplies the expected tracking value, so the test doesn't
  // repeat a number that belongs to the library.
  const TXK::NormalStyleSheet fresh(&document->Resources(), TXK::UTF16FromBytes("Normal"), context);
  EXPECT_TRUE(normal.Get()->features.Tracking.assigned);
  EXPECT_EQ(normal.Get()->features.Tracking.value, fresh.features.Tracking.value);
  // Normal must be the single root, so a sheet other than it that still lacks a parent fails and
  // is reported by name.
  for (std::int32_t p = 0; p < styles.Entries().Length(); ++p) {
    const StyleSheet& sheet = *styles.Entries()[p].resource;
    if (&sheet != normal.Get()) {
      EXPECT_TRUE(sheet.HasParent()) << Ascii(sheet.Name());
    }
  }
  const StyleSheet* loose = nullptr;
  for (std::int32_t p = 0; p < styles.Entries().Length(); ++p)
    if (Ascii(styles.Entries()[p].resource->Name()) == "Loose") loose = styles.Entries()[p].resource.Get();
  // Stops the test here when no such sheet exists, because the next line dereferences the pointer.
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->Parent().Get(), normal.Get());
  EXPECT_TRUE(document->Objects().hasOriginalNormalStyleFeatures);
  // The saved copy is compared with the sheet as it stands after the read, so it has to include
  // the features that were filled in, not just those the stream held.
  EXPECT_TRUE(document->Objects().originalNormalStyleFeatures == normal.Get()->features);

  // The Normal paragraph sheet set neither the composer engine nor the
  // paragraph direction: both end assigned 0.
  const ConstAutoResource<ParagraphSheet>& paragraph = document->Settings().normalParagraphSheet;
  ASSERT_TRUE(paragraph.IsSet());
  EXPECT_EQ(Named(document->Resources().ParagraphSheetSet(), "Normal"), 1);
  EXPECT_TRUE(paragraph.Get()->features.ComposerEngine.assigned);
  EXPECT_EQ(paragraph.Get()->features.ComposerEngine.value, 0);
  EXPECT_TRUE(paragraph.Get()->features.ParagraphDirection.assigned);
  EXPECT_EQ(paragraph.Get()->features.ParagraphDirection.value, 0);
  EXPECT_EQ(paragraph.Get()->features.Justification.value, 2);
  EXPECT_TRUE(document->Objects().hasOriginalNormalParagraphFeatures);
}

// The composer-engine upgrade by stream version and the Normal paragraph
// sheet's two features; the version-3 sheet upgrade only below version 4.
TEST_F(DocumentReadTest, UpgradesByStreamVersion) {
  const struct {
    const char* version;  // the "VersionInfo" entry, or empty
    const char* features;
    // The values wanted after the read. At version 4 a stored direction of 1 without an engine
    // gives engine 1; the same features at version 5 give engine 0. A stored engine of 1 is kept,
    // and the missing direction becomes 0.
    std::int32_t engine, direction;
    bool directionAssigned;
    // How often the hook must run: once for the stream with no version entry, which counts as
    // older than 4, and not at all from version 4 on.
    int versionThreeUpgrades;
  } cases[] = {
      {"", "/Justification 1", 0, 0, true, 1},
      {"/VersionInfo << /StreamVersion 4 >>", "/ParagraphDirection 1", 1, 1, true, 0},
      {"/VersionInfo << /StreamVersion 4 >>", "/ComposerEngine 1", 1, 0, true, 0},
      // From version 5 on the upgrade does not run: the reconciliation fills
      // both from the Normal values.
      {"/VersionInfo << /StreamVersion 5 >>", "/ParagraphDirection 1", 0, 1, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.features);
    // Static so that the hook's lambda can use it without a capture. It therefore keeps its value
    // between rows and has to be reset for each.
    static int upgrades;
    upgrades = 0;
    TXK::SetVersionThreeSheetUpgrade([](Document&) { ++upgrades; });
    Document d(context, AutoPtr<TXK::MYWFontDictRetriever>(retriever), nullptr);
    // The one sheet is named just "N", so it is not its name but the index 0 in the settings that
    // makes it the Normal paragraph sheet.
    Read(d, std::string("<< ") + c.version +
                " /DocumentResources << /ParagraphSheetSet << /Resources [ << /Resource << /Name <004E> /Features << " +
                c.features +
                " >> >> >> ] >> >> /DocumentObjects << /DocumentSettings << /NormalParagraphSheet 0 >> >> >>");
    const ParagraphSheet& normal = *d.Settings().normalParagraphSheet.Get();
    EXPECT_EQ(normal.features.ComposerEngine.value, c.engine);
    EXPECT_EQ(normal.features.ParagraphDirection.value, c.direction);
    EXPECT_EQ(normal.features.ParagraphDirection.assigned, c.directionAssigned);
    EXPECT_EQ(upgrades, c.versionThreeUpgrades);
  }
}

// The current style follows the selection: the style run at the insertion
// index, which a caret takes from the side it leans to.
TEST_F(DocumentReadTest, TheCurrentStyleFollowsTheDragSelection) {
  Read(*document, txktest::ReadFixtureText("document_layer.txt"));
  TextObject* object = document->TextObjectAt(0).Get();
  Receiver receiver;
  document->AddReceiver(&receiver);
  // The rows run in order on one document, and whether a notice is due depends on the style the
  // row before left behind. The second row stays on Emphasis and hears nothing; the third moves to
  // Normal and does. Reordering rows changes the expected results.
  const struct {
    const char* name;
    // Character index and the side leaned to. The style run changes at 6, so 6 with side 1 takes
    // Emphasis and 6 with side -1 takes Normal.
    TXK::SidedPosition at, extendTo;
    bool extend;
    const char* style;
    bool attributesHeard;
  } cases[] = {
      {"caret inside the second run", {8, 1}, {8, 1}, false, "Emphasis", true},
      {"caret after the run start", {6, 1}, {6, 1}, false, "Emphasis", false},
      {"caret before the run start", {6, -1}, {6, -1}, false, "Normal", true},
      // The caret at 8 takes the second run's style, the extension the first's.
      {"a range starts in the first run", {8, 1}, {2, 1}, true, "Normal", true},
      {"the same style again", {3, 1}, {3, 1}, false, "Normal", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.notices.clear();
    document->SetDragSelection(object, c.at, false, false, TXK::kDragCharacter, 1);
    // The third argument asks to extend: the first call's position stays as the anchor. From 8 to
    // 2 the range starts at 2, inside the first run.
    if (c.extend) document->SetDragSelection(object, c.extendTo, true, false, TXK::kDragCharacter, 1);
    ASSERT_TRUE(document->CurrentStyle().IsSet());
    EXPECT_EQ(Ascii(document->CurrentStyle().Get()->Name()), c.style);
    const bool heard =
        std::find(receiver.notices.begin(), receiver.notices.end(), "attributes") != receiver.notices.end();
    EXPECT_EQ(heard, c.attributesHeard);
  }
  // Word selections take the model's word boundaries.
  document->SetDragSelection(object, TXK::SidedPosition{7, 1}, false, false, TXK::kDragWord, 0);
  EXPECT_EQ(object->GetSelection()[0].start, 6);
  EXPECT_EQ(object->GetSelection()[0].end, 11);
  // The receiver is a local, and the document lives on until the tear-down, so it has to be taken
  // off first.
  document->RemoveReceiver(&receiver);
}

TEST_F(DocumentReadTest, ReadingTwiceKeepsOneNormalStyleSheet) {
  const std::string layer = txktest::ReadFixtureText("document_layer.txt");
  Read(*document, layer);
  const std::int32_t sheets = document->Resources().StyleSheetSet().Entries().Length();
  // The second read has to match sheets with those already present and replace the text objects
  // instead of appending: the sheet count stays as it was and there are 2 objects, not 4.
  Read(*document, layer);
  EXPECT_EQ(Named(document->Resources().StyleSheetSet(), "Normal"), 1);
  EXPECT_EQ(document->Resources().StyleSheetSet().Entries().Length(), sheets);
  EXPECT_EQ(document->TextObjectCount(), 2);
}

// Without stored Normal sheets the read adds built ones and the settings
// name them.
TEST_F(DocumentReadTest, MissingNormalSheetsAreAdded) {
  // The stream has neither resources nor settings, so both Normal sheets can come from nowhere but
  // the read itself.
  Read(*document, "<< /DocumentObjects << /TextObjects [ ] >> >>");
  ASSERT_TRUE(document->Settings().normalStyleSheet.IsSet());
  ASSERT_TRUE(document->Settings().normalParagraphSheet.IsSet());
  EXPECT_EQ(Ascii(document->Settings().normalStyleSheet.Get()->Name()), "Normal");
  EXPECT_EQ(Named(document->Resources().StyleSheetSet(), "Normal"), 1);
  EXPECT_TRUE(document->Settings().normalParagraphSheet.Get()->features.ComposerEngine.assigned);
}

TEST_F(DocumentReadTest, AMalformedLayerRaisesTheReadersFailureAndTheDocumentStaysAttached) {
  // A flag instead of an early return, so that the checks after the failure also run.
  bool raised = false;
  try {
    Read(*document, txktest::ReadFixtureText("err_document_layer.txt"));
  } catch (const TXK::ParsingException&) {
    raised = true;
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(document->BroadcasterCount(), attached);
  document.reset();  // destroys cleanly
}

// ---- lookups, caches and updates ---------------------------------------------------

// The font engine runs: an inline input holds one of its encodings.
class DocumentTest : public FontEngineTest {
protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    // The tests compare exact totals of input method calls, which needs the counting to start over
    // for each of them.
    Win32::testing::ResetInputMethodCalls();
  }
  // The document goes before the engine stops.
  void TearDown() override {
    holder_.reset();
    FontEngineTest::TearDown();
  }
  AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  // An optional, so that the tear-down can destroy the document ahead of the base fixture. The
  // reference below is bound to its content and must not be used after the reset; the order of
  // these three members matters, as each initializer uses the one before.
  std::optional<Document> holder_{std::in_place, context};
  Document& document = *holder_;
};

TEST_F(DocumentTest, FindEntryForKeepsOneEntryAndAForeignModelEmptiesIt) {
  const AutoPtr<TextObject> first = AddText(document, u"one");
  const AutoPtr<TextObject> second = AddText(document, u"two");
  // Lets the same object be looked up by its rendering as well as by its model.
  second->view = AutoPtr<TXK::RenderedText>(new TXK::RenderedText(&document, context, second->model));
  EXPECT_EQ(Count(second), 2);  // the test and the list

  // The cache holds a handle of its own, so the count goes from 2 to 3. Finding the other object
  // replaces the cached entry, and this count falls back to 2.
  EXPECT_EQ(document.FindEntryFor(second->model.Get()).Get(), second.Get());
  EXPECT_EQ(Count(second), 3);  // and the cache
  EXPECT_EQ(document.FindEntryFor(second->view.Get()).Get(), second.Get());
  EXPECT_EQ(document.FindEntryFor(first->model.Get()).Get(), first.Get());
  EXPECT_EQ(Count(second), 2);

  // Made for the same document and context, but no text object in the list holds it. The failed
  // lookup also drops the cached entry, seen in the first object's count of 2.
  const AutoPtr<TextModel> foreign = TXK::TextModelFactory(&document, context).Create();
  EXPECT_FALSE(document.FindEntryFor(foreign.Get()));
  EXPECT_EQ(Count(first), 2);  // the cache let go
  // The casts choose between the overloads, which a bare null pointer could not do.
  EXPECT_FALSE(document.FindEntryFor(static_cast<const TextModel*>(nullptr)));
  EXPECT_FALSE(document.FindEntryFor(static_cast<const TXK::TextFrame*>(nullptr)));
}

TEST_F(DocumentTest, GetTextModelLaysAnObjectOutWhoseRenderingIsNotAView) {
  const AutoPtr<TextObject> object = AddText(document, u"text");
  EXPECT_FALSE(object->view);
  // The call returns the object's own model, and as a side effect the object gains a view that the
  // model knows.
  EXPECT_EQ(document.GetTextModel(*object).Get(), object->model.Get());
  ASSERT_TRUE(object->view);
  EXPECT_TRUE(object->model->HasView(object->view.Get()));
}

TEST_F(DocumentTest, TheLayoutCacheIsMadeAnewAtEveryChangeOfKey) {
  // Serve as two distinct addresses to use as keys.
  int a = 0, b = 0;
  // The handles are kept to the end of the test so that the earlier caches stay alive. Otherwise a
  // new cache could land at a freed one's address and the comparisons by pointer would prove
  // nothing.
  const AutoPtr<TXK::BoxCache> first = document.GetLayoutCache(&a);
  EXPECT_EQ(document.GetLayoutCache(&a).Get(), first.Get());
  const AutoPtr<TXK::BoxCache> second = document.GetLayoutCache(&b);
  EXPECT_NE(second.Get(), first.Get());
  // Coming back to the first key doesn't bring the first cache back: a single cache is held, and
  // the change to the second key replaced it.
  const AutoPtr<TXK::BoxCache> third = document.GetLayoutCache(&a);
  EXPECT_NE(third.Get(), first.Get());
  EXPECT_NE(third.Get(), second.Get());
  EXPECT_TRUE(third->IsEmpty());

  document.ReleaseLayoutCache(&b);  // another key: kept
  EXPECT_EQ(document.LayoutCacheKey(), &a);
  document.ReleaseLayoutCache(&a);
  EXPECT_EQ(document.LayoutCacheKey(), nullptr);
  // The document has let go of its handle, which leaves the test's own as the last one.
  EXPECT_EQ(*third.OwnCounter(), 1);
}

TEST_F(DocumentTest, UpdatesSuspendEveryModelUntilTheOutermostEnd) {
  const AutoPtr<TextObject> a = AddText(document, u"a"), b = AddText(document, u"b");
  // Two begins need two ends: the depth goes 2, 1, 0, and the models stay suspended at 1. The
  // third end must leave it at 0 instead of going to -1, or the next begin would no longer
  // suspend.
  document.BeginUpdates();
  document.BeginUpdates();
  EXPECT_EQ(document.UpdateDepth(), 2);
  EXPECT_TRUE(a->model->UpdatesSuspended());
  EXPECT_TRUE(b->model->UpdatesSuspended());
  document.EndUpdates();
  EXPECT_TRUE(a->model->UpdatesSuspended());
  document.EndUpdates();
  EXPECT_FALSE(a->model->UpdatesSuspended());
  EXPECT_FALSE(b->model->UpdatesSuspended());
  document.EndUpdates();  // below 0: nothing
  EXPECT_EQ(document.UpdateDepth(), 0);
  EXPECT_FALSE(a->model->InDocumentUpdate());
  {
    // Does in its constructor and destructor what the paired calls do by hand, so the models are
    // released when the block is left.
    Document::UpdateScope scope(document);
    EXPECT_TRUE(b->model->UpdatesSuspended());
    // The scope marks every model as in a document update.
    EXPECT_TRUE(a->model->InDocumentUpdate());
    EXPECT_TRUE(b->model->InDocumentUpdate());
  }
  EXPECT_FALSE(b->model->UpdatesSuspended());
  EXPECT_FALSE(a->model->InDocumentUpdate());
  EXPECT_FALSE(b->model->InDocumentUpdate());
}

// A fresh document cancels nothing; an inline start without an active
// inline input is a programming error; an active one loses its composed
// characters and the input method hears one cancel.
TEST_F(DocumentTest, CancelInlineInput) {
  document.CancelInlineInput();
  EXPECT_EQ(Win32::testing::InputMethodCallCounts().notify, 0);

  // The composed characters are X and Y at 2 and 3, with the caret behind them at 4. Cancelling
  // removes those two, which leaves "abcd" and moves the caret back to 2.
  const AutoPtr<TextObject> object = AddText(document, u"abXYcd");
  document.SetDragSelection(object.Get(), TXK::SidedPosition{4, 1}, false, false, TXK::kDragCharacter, 0);
  document.SetInlineInput(true, 2, 2);
  document.CancelInlineInput();
  EXPECT_EQ(TextOf(*object->model), u"abcd");
  EXPECT_FALSE(document.InlineInputActive());
  EXPECT_FALSE(document.HasInlineStart());
  EXPECT_EQ(document.DragSelection().index, 2);
  EXPECT_EQ(Win32::testing::InputMethodCallCounts().cancels, 1);

  // An undo cancels an active inline input.
  document.SetInlineInput(true, 1, 0);
  document.NotifyUndo();
  EXPECT_FALSE(document.InlineInputActive());
  EXPECT_EQ(Win32::testing::InputMethodCallCounts().cancels, 2);
  EXPECT_EQ(TextOf(*object->model), u"abcd");  // nothing was composed

  // Not active but with a start position: the state that raises the error. The cancel count must
  // stay at 2 afterwards, so the input method hears nothing on this path.
  document.SetInlineInput(false, 1, 0);
  try {
    document.CancelInlineInput();
    // Reached just when the call returns normally; it records a failure without throwing, so the
    // handler below doesn't run.
    ADD_FAILURE() << "no exception";
  } catch (const TXK::ProgrammerException& e) {
    EXPECT_EQ(e.File(), "..\\source\\TXKDocument");
    EXPECT_EQ(e.Line(), 2901);
  }
  EXPECT_EQ(Win32::testing::InputMethodCallCounts().cancels, 2);
}

TEST_F(DocumentTest, TheInlineHighlightNeedsAnActiveInlineInput) {
  const struct {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so both calls fit in one table.
    void (*call)(Document&);
    std::int32_t line;
  } cases[] = {
      {"invalidate", [](Document& d) { d.InvalidateInlineHighlight(); }, 1978},
      {"areas", [](Document& d) { (void)d.InlineHighlightAreas(); }, 6756},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call(document);
      ADD_FAILURE() << "no exception";
    } catch (const TXK::ProgrammerException& e) {
      EXPECT_EQ(e.File(), "..\\source\\TXKDocument");
      EXPECT_EQ(e.Line(), c.line);
      EXPECT_NE(e.Describe("").find("An internal error occurred."), std::string::npos);
    }
    // The same call must pass once an inline input is active. It is switched off again so that the
    // next row starts from the state that raises.
    document.SetInlineInput(true, 0, 0);
    EXPECT_NO_THROW(c.call(document));
    document.SetInlineInput(false, 0, 0);
  }
}

TEST_F(DocumentTest, DestroyingADocumentWithAnInputContextDestroysIt) {
  {
    // The block ends the document's life before the count is read. The document made after it has
    // no input context, so its destruction must leave the count at 1.
    Document d(context);
    int handle = 0;
    d.SetInputMethodContext(&handle);
  }
  EXPECT_EQ(Win32::testing::InputMethodCallCounts().destroys, 1);
  { Document d(context); }
  EXPECT_EQ(Win32::testing::InputMethodCallCounts().destroys, 1);
}

// Drag selections by granularity: the selected range of the text object,
// the position clamped to the text.
TEST_F(DocumentTest, DragSelectionByGranularity) {
  // The text has 14 characters with returns at 7 and 13, so 13 is the largest end a selection can
  // have. The first paragraph, 0 to 8, includes its return; the last, 8 to 13, stops before the
  // final one.
  const AutoPtr<TextObject> object = AddText(document, u"one two\rthree\r");
  ASSERT_EQ(TextOf(*object->model), u"one two\rthree\r");
  const struct {
    const char* name;
    TXK::SidedPosition first, second;
    std::int32_t granularity;
    std::int32_t start, end;
  } cases[] = {
      {"a caret", {3, 1}, {3, 1}, TXK::kDragCharacter, 3, 3},
      {"characters from the anchor", {5, 1}, {2, 1}, TXK::kDragCharacter, 2, 5},
      // The text object's selection stops before the final character.
      {"whole text", {4, 1}, {4, 1}, TXK::kDragWholeText, 0, 13},
      {"paragraph", {10, 1}, {10, 1}, TXK::kDragParagraph, 8, 13},
      {"first paragraph", {1, 1}, {1, 1}, TXK::kDragParagraph, 0, 8},
      {"clamped", {99, 1}, {99, 1}, TXK::kDragCharacter, 13, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first call sets the anchor and the second extends from it. When the extension lies
    // before the anchor, as with 5 and then 2, the range still comes out in order as 2 to 5.
    document.SetDragSelection(object.Get(), c.first, false, false, c.granularity, 0);
    document.SetDragSelection(object.Get(), c.second, true, false, c.granularity, 0);
    const TXK::RangeList& selection = object->GetSelection();
    ASSERT_EQ(selection.Length(), 1);
    EXPECT_EQ(selection[0].start, c.start);
    EXPECT_EQ(selection[0].end, c.end);
    EXPECT_EQ(document.DragSelection().textObject, object.Get());
  }
  // Looks at the state the last table row left, so the clamped row has to stay last.
  EXPECT_EQ(document.DragSelection().side, -1);  // the clamped position leans back
}

TEST_F(DocumentTest, SelectedTextObjectsAndTheSelectionNotices) {
  // Added before the text objects, so the single notice expected below also shows that adding them
  // sent none.
  Receiver receiver;
  document.AddReceiver(&receiver);
  const AutoPtr<TextObject> a = AddText(document, u"alpha"), b = AddText(document, u"beta");
  EXPECT_EQ(document.GetSelectedTextObjects().Length(), 0);
  document.SetDragSelection(b.Get(), TXK::SidedPosition{1, 1}, false, false, TXK::kDragCharacter, 0);
  // A caret selects nothing: the drag selection's object alone.
  ASSERT_EQ(document.GetSelectedTextObjects().Length(), 1);
  EXPECT_EQ(document.GetSelectedTextObjects()[0].Get(), b.Get());
  EXPECT_EQ(receiver.notices, std::vector<std::string>{"selection"});

  TXK::RangeList range;
  range.Append(TXK::TextRange{0, 2});
  // A real range on one object outweighs the caret in the other: the list now holds the first
  // object instead of the one with the drag selection.
  a->SetSelection(range, false);
  const TXK::Array<TXK::ConstAutoPtr<TextObject>> selected =
      static_cast<const Document&>(document).GetSelectedTextObjects();
  ASSERT_EQ(selected.Length(), 1);
  EXPECT_EQ(selected[0].Get(), a.Get());

  receiver.notices.clear();
  // The drag selection is still in this object, so its model is the current one. While it is
  // suspended the selection notice arrives in its suspended form and the attribute notice not at
  // all.
  b->model->SuspendUpdates();
  document.SelectionChangedEntry();
  document.SelectionAttributesChanged();  // not while the current model is suspended
  EXPECT_EQ(receiver.notices, std::vector<std::string>{"selection:suspended"});
  document.RemoveReceiver(&receiver);
}

// Tagged transaction notices reach the receivers per selected text object,
// for the object of a model or a rendering, and not for other tags.
TEST_F(DocumentTest, TaggedNoticesFindTheirTextObjects) {
  Receiver receiver;
  document.AddReceiver(&receiver);
  const AutoPtr<TextObject> a = AddText(document, u"alpha");
  a->view = AutoPtr<TXK::RenderedText>(new TXK::RenderedText(&document, context, a->model));
  const struct {
    const char* name;
    std::int32_t tag;
    // The address sent along with the tag. The row for a foreign model passes the receiver, which
    // is no model at all, so the lookup has to go by comparing addresses. The row for another
    // document passes a text object under the document tag and must stay silent.
    void* subject;
    // What both calls together produce. Just the model row hears the done notice; the document and
    // rendering rows hear the first notice alone.
    std::vector<std::string> heard;
  } cases[] = {
      {"document, nothing selected", TXK::kDocumentTag, &document, {"tag"}},
      {"document of another", TXK::kDocumentTag, a.Get(), {}},
      {"model", TXK::kModelTag, a->model.Get(), {"tag:object", "done:object"}},
      {"rendering", TXK::kRenderingTag, a->view.Get(), {"tag:object"}},
      {"foreign model", TXK::kModelTag, &receiver, {}},
      {"other tag", TXK::FourCharacterCode("xxxx"), a->model.Get(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.notices.clear();
    document.NotifyTransaction(c.tag, 7, c.subject);
    document.NotifyTransactionDone(c.tag, 7, c.subject);
    EXPECT_EQ(receiver.notices, c.heard);
  }
  // Pins the number itself, so a change to the tag's value fails here even where both sides use
  // the constant.
  EXPECT_EQ(TXK::kModelTag, 1836016748);

  // A rendering's changed areas go on as the first notice.
  receiver.notices.clear();
  TXK::RectangleList areas;
  areas.Append(TXK::Rectangle<TXK::Real>{0, 10, 0, 20});
  document.AreasChanged(areas);
  EXPECT_EQ(receiver.notices, std::vector<std::string>{"areas"});
  document.RemoveReceiver(&receiver);
}

TEST_F(DocumentTest, TheCurrentStyleIsTakenOnlyFromThisDocumentsSheets) {
  // A second set of resources on the same undo context, so that the owner is what sets the two
  // sheets apart. Each sheet is built with the address of the resources it belongs to.
  TXK::DocumentResources other(context, AutoPtr<TXK::MYWFontDictRetriever>());
  const ConstAutoResource<StyleSheet> foreign = other.AddStyleSheet(AutoPtr<StyleSheet>(new StyleSheet(
      context, reinterpret_cast<std::intptr_t>(&other), TXK::UTF16FromBytes("F"), StyleSheet::Handle())));
  // A foreign sheet is turned down without an exception, and the current style stays unset.
  document.SetCurrentStyle(foreign);
  EXPECT_FALSE(document.CurrentStyle().IsSet());
  const ConstAutoResource<StyleSheet> own = document.Resources().AddStyleSheet(
      AutoPtr<StyleSheet>(new StyleSheet(context, reinterpret_cast<std::intptr_t>(&document.Resources()),
                                         TXK::UTF16FromBytes("O"), StyleSheet::Handle())));
  document.SetCurrentStyle(own);
  EXPECT_TRUE(document.CurrentStyle() == own);
}

}  // namespace
