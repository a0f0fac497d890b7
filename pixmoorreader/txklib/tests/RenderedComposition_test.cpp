// Paragraph composition of a rendering over a model in the fixture font:
// records and line strikes in step through a new composition and a
// scripted sequence of edits, the incremental update reusing the cached
// lines of the paragraphs a change does not touch, where a paragraph
// starts (indent and spacing after a line break that is not a return, at
// the top of a cell), the composer's settings, the every-line marks,
// overset text and the line breaks of an area paragraph.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FontDocumentKit.h"
#include "FrameStrikeFixture.h"
#include "TXKBoxCache.h"
#include "TXKBroadcaster.h"
#include "TXKComposedParagraphCache.h"
#include "TXKComposer.h"
#include "TXKException.h"
#include "TXKFrameStrike.h"
#include "TXKLineStrike.h"
#include "TXKListStyle.h"
#include "TXKRenderedCells.h"
#include "TXKRenderedStrikeTree.h"
#include "TXKRenderedTextParts.h"
#include "TXKRenderedUpdate.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStrike.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::Real;

// Forwards to the composer and lists the records it was asked to compose.
class CountingComposition : public TXK::MRenderedComposition {
public:
  bool IsComposed() const override { return inner->IsComposed(); }
  bool HasFrames() const override { return inner->HasFrames(); }
  void AdjustCache(const TXK::ExclusiveRange<std::int32_t>& range, std::int32_t shift) override {
    inner->AdjustCache(range, shift);
  }
  bool ComposeParagraph(std::int32_t record, const TXK::ExclusiveRange<std::int32_t>& range, std::int32_t shift,
                        bool& continueFlag, TXK::MContinueCallback& callback) override {
    composed.push_back(record);
    const bool result = inner->ComposeParagraph(record, range, shift, continueFlag, callback);
    // The paragraph's composer stays until the next one is made.
    if (composer && composer->Get()) mostDominated = std::max(mostDominated, composer->Get()->Counters().dominated);
    return result;
  }
  bool ComposePendingParagraph(std::int32_t record, bool& continueFlag, TXK::MContinueCallback& callback) override {
    pending.push_back(record);
    return inner->ComposePendingParagraph(record, continueFlag, callback);
  }
  void ClearCompositionFrom(std::int32_t record) override {
    cleared.push_back(record);
    inner->ClearCompositionFrom(record);
  }
  void EndUpdate() override { inner->EndUpdate(); }

  std::vector<int> composed, pending, cleared;
  TXK::MRenderedComposition* inner = nullptr;
  // The most states one paragraph's search left unexpanded.
  TXK::AutoPtr<TXK::Composer>* composer = nullptr;
  std::int32_t mostDominated = 0;
};

// One line strike as the tests read it.
struct Line {
  const TXK::LineStrike* strike;
  const TXK::TextFrame* frame;
  std::int32_t start;
  std::int32_t count;
  Real baseline;
  Real startX;  // the first segment's start in the cell
  Real lastX;   // the last child's start (the segment after a list label)
  // Keeps the strike alive, so that a line made later cannot take its
  // address.
  AutoPtr<TXK::VirtualStrike> handle;
};

class RenderedCompositionTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(txktest::OpenSansDocument(doc, sans, sansSheet, retriever));
  }
  void TearDown() override {
    Release();
    sheets.clear();
    sansSheet.Clear();
    sans.Clear();
    doc.reset();
    FontObjectTest::TearDown();
  }

  TXK::ParagraphSheet::Handle Paragraph(std::function<void(TXK::ParagraphSheet::Features&)> edit) {
    const std::string name = "P" + std::to_string(sheets.size());
    sheets.push_back(doc->AddParagraph(name.c_str(), std::move(edit)));
    return sheets.back();
  }

  void Release() {
    if (model) model->RemoveView(&view);
    update.reset();
    counting.reset();
    composer.reset();
    frames.reset();
    records.reset();
    tree.reset();
    cache.reset();
    cells.Release();
    boxCache = AutoPtr<TXK::BoxCache>();
    composerHandle = AutoPtr<TXK::Composer>();
    model = AutoPtr<TXK::TextModel>();
  }

  static ConstAutoResource<TXK::TextFrame> Area(Real width, Real height, std::int32_t type = 1) {
    txktest::FrameSettings settings;
    settings.type = type;
    settings.path = txktest::RectanglePath(0, 0, width, height);
    return txktest::MakeFrame(settings);
  }

  // The model over the text in the fixture font, the parts around it, and
  // the first composition of the whole text.
  void Compose(const std::u16string& text, const std::vector<ConstAutoResource<TXK::TextFrame>>& frameList,
               const TXK::ParagraphSheet::Handle& sheet = {}) {
    Release();
    model = doc->Model(text);
    txktest::SetStyle(*model, 0, model->GetLength(), sansSheet);
    if (sheet.IsSet()) txktest::SetParagraph(*model, 0, model->GetLength(), sheet);
    records.reset(new TXK::RenderedParagraphRuns(
        TXK::CreateUndoContext(), AutoPtr<TXK::RunDataFactory>(new TXK::RenderedParagraphRunDataFactory()), 0, 0));
    frames.reset(new TXK::FrameListObject(TXK::FrameList(), TXK::CreateUndoContext()));
    for (const auto& frame : frameList) frames->Writable().Append(frame);
    tree.reset(new TXK::RenderedStrikeTree());
    cache.reset(new TXK::ComposedParagraphCache());
    TXK::RenderedTextParts parts;
    parts.owner = this;
    parts.document = &doc->document;
    parts.model = model.Get();
    parts.frames = frames.get();
    parts.records = records.get();
    parts.tree = tree.get();
    parts.cells = &cells;
    parts.cache = cache.get();
    parts.boxCache = &boxCache;
    parts.composer = &composerHandle;
    parts.views = &views;
    counting.reset(new CountingComposition());
    update.reset(new TXK::RenderedUpdate(*records, *counting));
    parts.update = update.get();
    composer.reset(new TXK::RenderedParagraphComposer(parts));
    counting->inner = composer.get();
    counting->composer = &composerHandle;
    view.owner = this;
    model->AddView(&view);
    TXK::SyncParagraphRuns(*records, *model, TXK::ExclusiveRange<std::int32_t>{0, model->GetLength(), false});
    TXK::DamageRecord whole;
    whole.start = 0;
    whole.end = model->GetLength();
    whole.range = true;
    TXK::AlwaysContinueCallback always;
    update->TextChanged(whole, always);
  }

  // The lines of the tree in order.
  std::vector<Line> Lines() {
    std::vector<Line> out;
    TXK::StrikeList& strikes = tree->Strikes();
    if (strikes.Size() == 0) return out;
    std::int32_t position = 0;
    TXK::StrikeList& frameList = TXK::StrikeList::Value(strikes.First())->Children();
    for (auto* f = frameList.First(); f != frameList.Sentinel(); f = f->next) {
      auto* frame = dynamic_cast<TXK::FrameStrike*>(TXK::StrikeList::Value(f).Get());
      for (auto* r = frame->Children().First(); r != frame->Children().Sentinel(); r = r->next) {
        TXK::StrikeList& cellStrikes = TXK::StrikeList::Value(r)->Children();
        for (auto* c = cellStrikes.First(); c != cellStrikes.Sentinel(); c = c->next) {
          TXK::StrikeList& lines = TXK::StrikeList::Value(c)->Children();
          for (auto* l = lines.First(); l != lines.Sentinel(); l = l->next) {
            auto* line = dynamic_cast<TXK::LineStrike*>(TXK::StrikeList::Value(l).Get());
            if (!line) continue;
            Real x = 0, last = 0;
            if (line->ChildCount() > 0) {
              x = TXK::StrikeList::Value(line->ConstChildren().First())->Transform().origin.x;
              last = TXK::StrikeList::Value(line->ConstChildren().Last())->Transform().origin.x;
            }
            out.push_back(Line{line, frame->Frame().Get(), position, line->CharacterCount(), line->Baseline(), x, last,
                               TXK::StrikeList::Value(l)});
            position += line->CharacterCount();
          }
        }
      }
    }
    return out;
  }

  std::int32_t TotalLineCount() const {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < records->RunCount(); ++i) n += records->DataAt(i)->lineCount;
    return n;
  }

  // Records follow the paragraphs, their line counts sum to the line
  // strikes, and each paragraph's lines hold exactly its characters.
  void ExpectInStep() {
    const auto& paragraphs = *model->ParagraphRunArray();
    ASSERT_EQ(records->RunCount(), paragraphs.RunCount());
    const std::vector<Line> lines = Lines();
    ASSERT_EQ(TotalLineCount(), static_cast<std::int32_t>(lines.size()));
    std::size_t at = 0;
    for (std::int32_t i = 0; i < records->RunCount(); ++i) {
      ASSERT_EQ(records->RunLength(i), paragraphs.RunLength(i)) << i;
      std::int32_t characters = 0;
      for (std::int32_t k = 0; k < records->DataAt(i)->lineCount; ++k, ++at) {
        EXPECT_EQ(lines[at].start, records->RunStart(i) + characters) << i;
        characters += lines[at].count;
      }
      if (records->RunLength(i) > 0) {
        EXPECT_GT(records->DataAt(i)->lineCount, 0) << i;
        EXPECT_EQ(characters, records->RunLength(i)) << i;
      }
    }
  }

  // The model's view: records brought in step, then the update.
  struct View : TXK::MTextEditorView {
    void TextDamaged(const TXK::DamageRecord& damage, TXK::MContinueCallback*) override {
      TXK::SyncParagraphRuns(*owner->records, *owner->model,
                             TXK::ExclusiveRange<std::int32_t>{damage.start, damage.end, damage.range});
      TXK::AlwaysContinueCallback always;
      try {
        owner->update->TextChanged(damage, always);
      } catch (const TXK::BaseException& e) {
        ADD_FAILURE() << "update failed: " << e.File() << " " << e.Line();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "update failed: " << e.what();
      } catch (...) {
        ADD_FAILURE() << "update failed";
      }
    }
    void TextRefreshed(const TXK::DamageRecord&, const AutoPtr<TXK::MContinueCallback>&) override {}
    RenderedCompositionTest* owner = nullptr;
  } view;

  std::unique_ptr<txktest::ModelDocument> doc;
  ConstAutoResource<TXK::VirtualFont> sans;
  TXK::StyleSheet::Handle sansSheet;
  std::vector<TXK::ParagraphSheet::Handle> sheets;
  AutoPtr<TXK::TextModel> model;
  std::unique_ptr<TXK::RenderedParagraphRuns> records;
  std::unique_ptr<TXK::FrameListObject> frames;
  std::unique_ptr<TXK::RenderedStrikeTree> tree;
  TXK::RenderedCells cells;
  std::unique_ptr<TXK::ComposedParagraphCache> cache;
  AutoPtr<TXK::BoxCache> boxCache;
  AutoPtr<TXK::Composer> composerHandle;
  TXK::BroadcasterTemplate<TXK::MRenderedViewReceiver> views{10};
  std::unique_ptr<TXK::RenderedParagraphComposer> composer;
  std::unique_ptr<CountingComposition> counting;
  std::unique_ptr<TXK::RenderedUpdate> update;
};

std::u16string Paragraphs(int n, const std::u16string& body) {
  std::u16string text;
  for (int i = 0; i < n; ++i) text += body + u"\r";
  return text;
}

// A new composition has one record per paragraph and every paragraph
// composed; a short script of edits keeps records, line counts and line
// strikes in step.
TEST_F(RenderedCompositionTest, RecordsAndLinesStayInStepThroughEdits) {
  const std::u16string body = u"ao fa io ao fa io ao fa io ao fa io ao fa io";
  Compose(Paragraphs(4, body), {Area(120, 2000)});
  ASSERT_EQ(records->RunCount(), 4);
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
  EXPECT_GT(TotalLineCount(), 4);

  const std::int32_t p = static_cast<std::int32_t>(body.size()) + 1;  // one paragraph with its return
  struct Step {
    const char* name;
    std::function<void(TXK::TextModel&)> edit;
    std::int32_t paragraphs;
  } steps[] = {
      {"insert in 1", [&](TXK::TextModel& m) { txktest::InsertText(m, p + 3, u"fa fa "); }, 4},
      {"delete in 2", [&](TXK::TextModel& m) { txktest::DeleteText(m, 2 * p + 10, 2 * p + 20); }, 4},
      {"split 0", [&](TXK::TextModel& m) { txktest::InsertText(m, 12, u"\r"); }, 5},
      {"join 1 and 2",
       [&](TXK::TextModel& m) {
         const std::int32_t end = m.ParagraphRunArray()->RunStart(2) - 1;
         txktest::DeleteText(m, end, end + 1);
       },
       4},
      {"delete across", [&](TXK::TextModel& m) { txktest::DeleteText(m, 5, p + 8); }, 3},
      {"style change",
       [&](TXK::TextModel& m) {
         const TXK::StyleSheet::Handle big = doc->AddStyle("Big", [&](TXK::StyleSheet::Features& f) {
           f.Font.Set(sans);
           f.FontSize.Set(20.0f);
         });
         txktest::SetStyle(m, 3, 9, big);
       },
       3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.edit(*model);
    EXPECT_EQ(records->RunCount(), s.paragraphs);
    ASSERT_NO_FATAL_FAILURE(ExpectInStep());
    EXPECT_FALSE(update->IsBusy());
  }
}

// A change inside paragraph k of 20 composes k; the next one is placed
// again unchanged from the cache and the update ends there: every other
// paragraph keeps its very line strikes.
TEST_F(RenderedCompositionTest, AChangeRecomposesUntilAParagraphIsPlacedUnchanged) {
  const std::u16string body = u"ao fa io ao fa io ao fa io ao";
  const TXK::ParagraphSheet::Handle single =
      Paragraph([](TXK::ParagraphSheet::Features& f) { f.EveryLineComposer.Set(false); });
  Compose(Paragraphs(20, body), {Area(120, 4000)}, single);
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
  struct Case {
    std::int32_t k;
    std::u16string insert;
  } cases[] = {{7, u"i"}, {0, u"o"}, {18, u"a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    const std::vector<Line> before = Lines();
    std::vector<int> lineOwner;
    for (std::int32_t i = 0; i < records->RunCount(); ++i)
      for (std::int32_t n = 0; n < records->DataAt(i)->lineCount; ++n) lineOwner.push_back(i);
    counting->composed.clear();
    txktest::InsertText(*model, records->RunStart(c.k) + 4, c.insert);
    const std::vector<int> want = c.k + 1 < 20 ? std::vector<int>{c.k, c.k + 1} : std::vector<int>{c.k};
    EXPECT_EQ(counting->composed, want);
    ASSERT_NO_FATAL_FAILURE(ExpectInStep());
    const std::vector<Line> after = Lines();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (lineOwner[i] == c.k) continue;
      EXPECT_EQ(after[i].strike, before[i].strike) << i;
      EXPECT_FLOAT_EQ(after[i].baseline, before[i].baseline) << i;
    }
  }
}

// With the process-wide cache switched off no paragraph is placed again
// from the cache, so a change recomposes every paragraph after it.
TEST_F(RenderedCompositionTest, WithoutTheCacheEveryFollowingParagraphIsComposed) {
  const TXK::ParagraphSheet::Handle single =
      Paragraph([](TXK::ParagraphSheet::Features& f) { f.EveryLineComposer.Set(false); });
  Compose(Paragraphs(20, u"ao fa io ao fa io ao fa io ao"), {Area(120, 4000)}, single);
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
  TXK::SetComposedParagraphCache(false);
  counting->composed.clear();
  txktest::InsertText(*model, records->RunStart(15) + 4, u"i");
  TXK::SetComposedParagraphCache(true);
  EXPECT_EQ(counting->composed, (std::vector<int>{15, 16, 17, 18, 19}));
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
}

// A paragraph that grows a line moves the following paragraphs down: each
// is placed again from the cache, its very line strikes one leading lower
// in the root, until the text ends.
TEST_F(RenderedCompositionTest, AParagraphThatGrowsALineMovesTheFollowingCachedLines) {
  const TXK::ParagraphSheet::Handle single =
      Paragraph([](TXK::ParagraphSheet::Features& f) { f.EveryLineComposer.Set(false); });
  Compose(Paragraphs(8, u"ao fa io ao fa io ao fa io ao"), {Area(120, 4000)}, single);
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
  const std::vector<Line> before = Lines();
  ASSERT_EQ(before.size(), 16u);
  const Real leading = before[1].baseline - before[0].baseline;
  std::vector<Real> roots;
  roots.reserve(before.size());
  for (const Line& line : before)
    roots.push_back(line.strike->LocalToRootMatrix().TransformPoint(TXK::Point<Real>{0, 0}).y);

  // The insertion ends before the next paragraph: its cached lines stay.
  counting->composed.clear();
  txktest::InsertText(*model, records->RunStart(2) + 2, u" fa io ao fa io");
  EXPECT_EQ(counting->composed, (std::vector<int>{2, 3, 4, 5, 6, 7}));
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
  ASSERT_EQ(records->DataAt(2)->lineCount, 3);
  const std::vector<Line> after = Lines();
  ASSERT_EQ(after.size(), 17u);
  for (std::size_t i = 6; i < 16; ++i) {
    SCOPED_TRACE(i);
    const Line& moved = after[i + 1];
    EXPECT_EQ(moved.strike, before[i].strike);
    EXPECT_NEAR(moved.baseline, before[i].baseline + leading, 0.01);
    EXPECT_NEAR(moved.strike->LocalToRootMatrix().TransformPoint(TXK::Point<Real>{0, 0}).y, roots[i] + leading, 0.01);
  }
}

// Where a paragraph starts: after a return it takes its first-line indent
// and the spacing between paragraphs; after a line break that is not a
// return it takes neither; the first paragraph and one that opens a cell
// start at the cell's top.
TEST_F(RenderedCompositionTest, ParagraphStartPlaces) {
  const TXK::ParagraphSheet::Handle spaced = Paragraph([](TXK::ParagraphSheet::Features& f) {
    f.FirstLineIndent.Set(20.0f);
    f.SpaceBefore.Set(10.0f);
    f.SpaceAfter.Set(4.0f);
  });
  const TXK::ParagraphSheet::Handle plain = Paragraph([](TXK::ParagraphSheet::Features&) {});

  Compose(u"ao fa\rio ao\rfa io", {Area(300, 400)}, plain);
  const std::vector<Line> reference = Lines();
  ASSERT_EQ(reference.size(), 3u);
  const Real leading = reference[1].baseline - reference[0].baseline;
  ASSERT_GT(leading, 1.0f);

  struct Case {
    const char* name;
    std::u16string text;
    std::vector<Real> startX;  // of the three lines
    std::vector<Real> gaps;    // baseline steps from the line before
  } cases[] = {
      {"after returns", u"ao fa\rio ao\rfa io", {20, 20, 20}, {leading + 14, leading + 14}},
      {"after a paragraph separator", u"ao fa\rio ao\u2029fa io", {20, 20, 0}, {leading + 14, leading}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Compose(c.text, {Area(300, 400)}, spaced);
    ASSERT_EQ(records->RunCount(), 3);
    const std::vector<Line> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    // The first paragraph starts at the top: no space before.
    EXPECT_NEAR(lines[0].baseline, reference[0].baseline, 0.01);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(lines[i].startX, c.startX[i], 0.01) << i;
    for (int i = 1; i < 3; ++i) EXPECT_NEAR(lines[i].baseline - lines[i - 1].baseline, c.gaps[i - 1], 0.01) << i;
  }

  // Two linked frames holding two spaced lines each: the third paragraph
  // opens the second frame at its top, without its space before or the
  // space after of the one before.
  const Real height = reference[1].baseline + 14 + 2;
  Compose(u"ao fa\rio ao\rfa io\r", {Area(300, height), Area(300, height)}, spaced);
  const std::vector<Line> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_NE(lines[1].frame, lines[2].frame);
  EXPECT_NEAR(lines[2].baseline, reference[0].baseline, 0.01);
  EXPECT_NEAR(lines[0].baseline, reference[0].baseline, 0.01);
}

// A list paragraph's lines start after the room its tier gives the label.
TEST_F(RenderedCompositionTest, ListParagraphsMakeRoomForTheLabel) {
  TXK::Array<TXK::ListLevelStyle> levels;
  levels.Append(TXK::ListLevelStyle(1, 30, 4, 0, ConstAutoResource<TXK::VirtualFont>(),
                                    AutoPtr<TXK::VirtualSequenceGenerator>(new TXK::BulletSequenceGenerator())));
  const ConstAutoResource<TXK::ListStyle> list = doc->Resources().ListStyleSet().Add(
      AutoPtr<TXK::ListStyle>(new TXK::ListStyle(doc->undo, TXK::UTF16FromBytes("Bullets"), levels)), false);
  const TXK::ParagraphSheet::Handle listed = Paragraph([&](TXK::ParagraphSheet::Features& f) {
    f.ListStyle.Set(list);
    f.ListTier.Set(0);
    f.StartIndent.Set(5.0f);
  });
  Compose(u"ao fa io ao fa io ao fa io\r", {Area(100, 400)}, listed);
  const std::vector<Line> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  for (const Line& line : lines) EXPECT_NEAR(line.lastX, 35, 0.01);
}

// The composer's set-up from the paragraph sheet: a hyphen limit of 0
// means 10000.
TEST_F(RenderedCompositionTest, ConsecutiveHyphensZeroMeansTenThousand) {
  struct Case {
    std::int32_t hyphens;
    std::int32_t limit;
  } cases[] = {{0, 10000}, {3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hyphens);
    const TXK::ParagraphSheet::Handle sheet =
        Paragraph([&](TXK::ParagraphSheet::Features& f) { f.ConsecutiveHyphens.Set(c.hyphens); });
    Compose(u"ao fa io\r", {Area(300, 400)}, sheet);
    TXK::AlwaysContinueCallback always;
    cells.Collect(frames->Current());
    ASSERT_FALSE(composer->PrepareComposer(TXK::ExclusiveRange<std::int32_t>{0, 0, false}, 0, 0, always));
    ASSERT_TRUE(composerHandle);
    EXPECT_EQ(composerHandle->ConsecutiveHyphenLimit(), c.limit);
    composer->EndUpdate();
    EXPECT_FALSE(composerHandle);
  }
}

// Every-line paragraphs stay marked after an update until a pending
// composition reaches them; with a single frame of type 0 none stays
// marked.
TEST_F(RenderedCompositionTest, EveryLineParagraphsStayMarkedUntilComposedPending) {
  const TXK::ParagraphSheet::Handle everyLine =
      Paragraph([](TXK::ParagraphSheet::Features& f) { f.EveryLineComposer.Set(true); });
  Compose(u"ao fa io ao fa io\rao fa\r", {Area(300, 400, 0)}, everyLine);
  EXPECT_EQ(TXK::CountPendingParagraphs(*records), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());

  Compose(u"ao fa io ao fa io\rao fa\r", {Area(60, 400)}, everyLine);
  EXPECT_EQ(TXK::CountPendingParagraphs(*records), 2);
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
  TXK::AlwaysContinueCallback always;
  update->ComposePending(always, false);
  EXPECT_EQ(counting->pending, (std::vector<int>{0, 1}));
  EXPECT_EQ(TXK::CountPendingParagraphs(*records), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
}

// Overset text: the paragraph that finds no cell loses its lines, the
// later ones have none and the update stops there.
TEST_F(RenderedCompositionTest, OversetTextStopsTheUpdate) {
  Compose(u"ao\rfa\rio\r", {Area(300, 400)});
  const std::vector<Line> reference = Lines();
  ASSERT_EQ(reference.size(), 3u);
  // Room for two lines.
  const Real height = reference[1].baseline + 2;
  Compose(u"ao\rfa\rio\rao\r", {Area(300, height)});
  std::vector<std::int32_t> counts;
  counts.reserve(size_t(records->RunCount()));
  for (std::int32_t i = 0; i < records->RunCount(); ++i) counts.push_back(records->DataAt(i)->lineCount);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 1, 0, 0}));
  EXPECT_EQ(static_cast<std::int32_t>(Lines().size()), TotalLineCount());
  // The third paragraph stopped it: the fourth was never composed.
  EXPECT_EQ(counting->composed, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(counting->cleared, (std::vector<int>{3}));

  // Shortening the text brings nothing back into a full frame; deleting the
  // first paragraph lets the third in.
  counting->composed.clear();
  txktest::DeleteText(*model, 0, 3);
  counts.clear();
  for (std::int32_t i = 0; i < records->RunCount(); ++i) counts.push_back(records->DataAt(i)->lineCount);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 1, 0}));
  EXPECT_EQ(static_cast<std::int32_t>(Lines().size()), TotalLineCount());
}

// The line breaks of an area paragraph in a frame of fixed width.
TEST_F(RenderedCompositionTest, AreaParagraphLineBreaksMatchTheGoldenList) {
  const std::u16string text =
      u"Boxes of a paragraph go on lines whose breaks the composer chooses over a frame of fixed width, "
      u"one word at a time and never between the words that must stay together.\r";
  Compose(text, {Area(160, 1000)});
  std::vector<std::pair<int, int>> breaks;
  for (const Line& line : Lines()) breaks.emplace_back(line.start, line.start + line.count);
  const std::vector<std::pair<int, int>> golden = {{0, 24},   {24, 46},   {46, 67},   {67, 89},
                                                   {89, 110}, {110, 133}, {133, 153}, {153, 168}};
  EXPECT_EQ(breaks, golden);
}

}  // namespace

namespace {

// Lines of later paragraphs still in a cell that a growing paragraph now
// passes go before its new lines: the tree stays in text order and the
// records in step, in two linked frames.
TEST_F(RenderedCompositionTest, AGrowingParagraphPushesLaterLinesIntoTheNextFrame) {
  const TXK::ParagraphSheet::Handle single =
      Paragraph([](TXK::ParagraphSheet::Features& f) { f.EveryLineComposer.Set(false); });
  Compose(u"ao\rfa\rio\r", {Area(120, 400)}, single);
  const std::vector<Line> reference = Lines();
  ASSERT_EQ(reference.size(), 3u);
  // Three lines a frame.
  const Real height = reference[2].baseline + 2;
  Compose(u"ao\rfa\rio\rao\r", {Area(120, height), Area(120, height), Area(120, height)}, single);
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
  const TXK::TextFrame* first = Lines()[0].frame;
  ASSERT_NE(Lines()[3].frame, first);

  // The first paragraph grows past the first frame while the next ones'
  // lines still stand in it.
  txktest::InsertText(*model, 2, u" fa io ao fa io ao fa io ao fa io ao fa io ao fa io ao fa io ao");
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
  ASSERT_GE(records->DataAt(0)->lineCount, 4);
  const std::vector<Line> lines = Lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(records->DataAt(0)->lineCount + 3));
  // Frame by frame in text order, three lines to a full frame.
  std::vector<const TXK::TextFrame*> frameOf;
  frameOf.reserve(lines.size());
  for (const Line& line : lines) frameOf.push_back(line.frame);
  for (std::size_t i = 0; i < frameOf.size(); ++i) EXPECT_EQ(frameOf[i], frameOf[i - i % 3]) << i;
  EXPECT_NE(frameOf[3], first);
}

TXK::ComposedSegment SegmentAt(std::int32_t lineNumber, Real baseline) {
  TXK::ComposedSegment s;
  s.valueD = lineNumber;
  s.baseline = baseline;
  return s;
}

// One line: the segments up to the first with another line number or a
// baseline more than 0.005 away.
TEST(SegmentLineRange, GroupsTheSegmentsOfOneLine) {
  TXK::Array<TXK::ComposedSegment> segments{0, 8};
  segments.Append(SegmentAt(0, 10));
  segments.Append(SegmentAt(0, 10.004f));
  segments.Append(SegmentAt(0, 10.02f));
  segments.Append(SegmentAt(1, 10.02f));
  segments.Append(SegmentAt(1, 10.02f));
  struct Case {
    std::int32_t index, start, end;
  } cases[] = {{0, 0, 2}, {1, 1, 2}, {2, 2, 3}, {3, 3, 5}, {4, 4, 5}};
  for (const Case& c : cases) {
    const TXK::ExclusiveRange<std::int32_t> r = TXK::SegmentLineRange(segments, c.index);
    EXPECT_EQ(r.start, c.start) << c.index;
    EXPECT_EQ(r.end, c.end) << c.index;
  }
}

}  // namespace

namespace {

// Long paragraphs of real text in a rectangle frame take the composer's
// dominance rule and break as in the same rectangle drawn with one side in
// two pieces (the same stretches, but a path the cell does not read as a
// rectangle, so the plain search).
TEST_F(RenderedCompositionTest, LongParagraphsInARectangleBreakAsWithoutTheDominanceRule) {
  const std::u16string sentence =
      u"Boxes of a paragraph go on lines whose breaks the composer chooses over a frame of fixed width, "
      u"one word at a time and never between the words that must stay together. ";
  std::u16string text;
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < 5 + p; ++i) text += sentence;
    text += u"Done.\r";
  }
  struct Run {
    std::vector<Line> lines;
    std::int32_t mostDominated = 0;
  };
  const auto run = [&](const TXK::Bezier& path) {
    txktest::FrameSettings settings;
    settings.path = path;
    Compose(text, {txktest::MakeFrame(settings)});
    return Run{Lines(), counting->mostDominated};
  };
  const Run rectangle = run(txktest::RectanglePath(0, 0, 170, 30000));
  const Run split = run(txktest::Polyline({{0, 0}, {90, 0}, {170, 0}, {170, 30000}, {0, 30000}, {0, 0}}));
  ASSERT_NO_FATAL_FAILURE(ExpectInStep());
  EXPECT_GT(rectangle.mostDominated, 0);
  EXPECT_EQ(split.mostDominated, 0);
  ASSERT_EQ(rectangle.lines.size(), split.lines.size());
  EXPECT_GT(rectangle.lines.size(), 60u);
  for (std::size_t i = 0; i < split.lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rectangle.lines[i].start, split.lines[i].start);
    EXPECT_EQ(rectangle.lines[i].count, split.lines[i].count);
    EXPECT_EQ(rectangle.lines[i].baseline, split.lines[i].baseline);
    EXPECT_EQ(rectangle.lines[i].startX, split.lines[i].startX);
    EXPECT_EQ(rectangle.lines[i].lastX, split.lines[i].lastX);
  }
}

}  // namespace
