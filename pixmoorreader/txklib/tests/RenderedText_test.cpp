// The rendered text as its text object and document use it: records kept
// in step with the model through edits, the update routed through the
// paragraph composition (empty and forced changes, no frames, undo), the
// throttled slices and the exception rule read through the tick seam, the
// stream keys and the follow-up after reading, the frame text positions,
// and the views: bounds, change notices, the broadcast after an update,
// drawing with the document's settings and the take-over of receivers.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FontDocumentKit.h"
#include "FrameStrikeFixture.h"
#include "GlyphGroupTestStrikes.h"
#include "RecordingStream.h"
#include "TXKDocument.h"
#include "TXKFrameStrike.h"
#include "TXKGlyphStrike.h"
#include "TXKRenderedText.h"
#include "TXKTextFrame.h"
#include "TXKTextObject.h"
#include "TestFixtures.h"
#include "TestFontRetriever.h"
#include "TestTextModel.h"
#include "TXKVirtualFile.h"
#include "TickSeam.h"

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::RenderedParagraphRunData;
using TXK::RenderedText;
using TXK::TextFrame;

using txktest::gTicks;
using txktest::TickSeam;

struct Failure {};

std::vector<int> LengthsOf(TXK::BaseUndoRun& runs) {
  std::vector<int> out;
  out.reserve(size_t(runs.RunCount()));
  for (std::int32_t i = 0; i < runs.RunCount(); ++i) out.push_back(runs.RunLength(i));
  return out;
}

std::int32_t TotalLines(const TXK::RenderedParagraphRuns& records) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < records.RunCount(); ++i) n += records.DataAt(i)->lineCount;
  return n;
}

// The line strikes: four levels below the root (frame, row or column,
// cell, line).
int CountLines(RenderedText& rendering) {
  TXK::StrikeList& roots = rendering.StrikeTree().Strikes();
  if (roots.Size() == 0) return 0;
  int n = 0;
  std::function<void(const TXK::VirtualStrike&, int)> walk = [&](const TXK::VirtualStrike& strike, int depth) {
    if (depth == 4) {
      ++n;
      return;
    }
    if (strike.ChildCount() == 0) return;
    const TXK::StrikeList& children = strike.ConstChildren();
    for (const auto* node = children.First(); node != children.Sentinel(); node = node->next)
      walk(*TXK::StrikeList::Value(node), depth + 1);
  };
  walk(*TXK::StrikeList::Value(roots.First()), 0);
  return n;
}

RenderedParagraphRunData& Record(RenderedText& rendering, std::int32_t index) {
  return const_cast<RenderedParagraphRunData&>(*rendering.Records().DataAt(index));
}

// Stands between the update and the rendering's paragraph composer: it
// answers the rendering's own questions through the composer and logs the
// paragraphs it is asked to compose, giving each one line; listed
// paragraphs stay marked as pending.
class Probe : public TXK::MRenderedComposition {
public:
  explicit Probe(RenderedText& rendering) : rendering(rendering), real(rendering.ParagraphComposition()) {
    rendering.SetCompositionForTesting(this);
  }
  ~Probe() override { rendering.SetCompositionForTesting(nullptr); }

  bool IsComposed() const override { return real.IsComposed(); }
  bool HasFrames() const override { return real.HasFrames(); }
  void AdjustCache(const TXK::ExclusiveRange<std::int32_t>& range, std::int32_t shift) override {
    real.AdjustCache(range, shift);
  }
  bool ComposeParagraph(std::int32_t record, const TXK::ExclusiveRange<std::int32_t>&, std::int32_t, bool& go,
                        TXK::MContinueCallback&) override {
    if (throwAt == record) throw Failure();
    log.push_back("c" + std::to_string(record));
    if (inner) inner();
    Record(rendering, record).lineCount = 1;
    Record(rendering, record).needsComposition = everyLine.count(record) > 0;
    go = true;
    return false;
  }
  bool ComposePendingParagraph(std::int32_t record, bool& go, TXK::MContinueCallback&) override {
    if (throwAt == record) throw Failure();
    log.push_back("p" + std::to_string(record));
    go = false;
    return false;
  }
  void ClearCompositionFrom(std::int32_t record) override { log.push_back("x" + std::to_string(record)); }
  void EndUpdate() override {
    ++ends;
    real.EndUpdate();
  }

  std::string Log() const {
    std::string out;
    for (const auto& s : log) out += (out.empty() ? "" : " ") + s;
    return out;
  }

  RenderedText& rendering;
  TXK::MRenderedComposition& real;
  std::set<int> everyLine;
  int throwAt = -1;
  int ends = 0;
  std::function<void()> inner;
  std::vector<std::string> log;
};

// A view receiver that keeps what it hears.
class Viewer : public TXK::MRenderedViewReceiver {
public:
  void AreasChanged(const TXK::RectangleList& areas) override { this->areas += areas.Length(); }
  void RenderingComposed(RenderedText* rendering) override { composed.push_back(rendering); }
  void RenderingReplaced(RenderedText* rendering) override { replaced.push_back(rendering); }
  int areas = 0;
  std::vector<RenderedText*> composed, replaced;
};

using txktest::ProbeFrameStrike;

class RenderedTextTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(txktest::OpenSansDocument(doc, sans, sansSheet, retriever));
    // Point frames.
    for (auto& f : frames) f = ConstAutoResource<TextFrame>(AutoPtr<TextFrame>(new TextFrame(doc->undo)), nullptr);
  }
  void TearDown() override {
    for (auto& f : frames) f.Clear();
    sansSheet.Clear();
    sans.Clear();
    doc.reset();
    FontObjectTest::TearDown();
  }
  // A model of the text in the fixture font.
  AutoPtr<TXK::TextModel> Model(const std::u16string& text) {
    AutoPtr<TXK::TextModel> model = doc->Model(text);
    txktest::SetStyle(*model, 0, model->GetLength(), sansSheet);
    return model;
  }
  TXK::FrameList Frames(std::initializer_list<int> which) {
    TXK::FrameList list;
    for (int f : which) list.Append(frames[f]);
    return list;
  }
  std::unique_ptr<RenderedText> Make(const AutoPtr<TXK::TextModel>& model, std::initializer_list<int> which) {
    return std::unique_ptr<RenderedText>(new RenderedText(&doc->document, doc->undo, model, Frames(which)));
  }
  // A frame strike for the frame holding characters, under the root.
  static ProbeFrameStrike* AddFrameStrike(RenderedText& rendering, const ConstAutoResource<TextFrame>& frame,
                                          std::int32_t characters,
                                          std::vector<TXK::Rectangle<TXK::Real>> rectangles = {}) {
    rendering.StrikeTree().EnsureRootStrike();
    auto& root = static_cast<TXK::GroupStrike&>(*TXK::StrikeList::Value(rendering.StrikeTree().Strikes().First()));
    auto* strike = txktest::AddChild(root, new ProbeFrameStrike(frame, std::move(rectangles)));
    txktest::AddChild(*strike, new txktest::TestCharacterLeaf("c", characters, nullptr));
    return strike;
  }

  // A frame strike for the frame with a row, a cell and lines of three
  // characters each.
  static TXK::FrameStrike* AddLines(RenderedText& rendering, const ConstAutoResource<TextFrame>& frame, int lines) {
    rendering.StrikeTree().EnsureRootStrike();
    TXK::StrikeList& roots = rendering.StrikeTree().Strikes();
    auto& root = static_cast<TXK::GroupStrike&>(*TXK::StrikeList::Value(roots.First()));
    root.SetCursors({}, TXK::StrikeCursor{&roots, roots.First(), 0});
    auto* frameStrike = txktest::AddChild(root, new TXK::FrameStrike({}, frame));
    const TXK::Rectangle<TXK::Real> bounds{0, 50, 0, 100};
    auto* row = txktest::AddChild(*frameStrike, new TXK::RowColStrike({}, {}, bounds, 2, 0));
    auto* cell = txktest::AddChild(*row, new TXK::RowColStrike({}, {}, bounds, 2, 0));
    for (int i = 0; i < lines; ++i)
      txktest::AddChild(*txktest::AddChild(*cell, new TXK::LineStrike()),
                        new txktest::TestCharacterLeaf("l", 3, nullptr));
    return frameStrike;
  }

  std::unique_ptr<txktest::ModelDocument> doc;
  ConstAutoResource<TXK::VirtualFont> sans;
  TXK::StyleSheet::Handle sansSheet;
  ConstAutoResource<TextFrame> frames[3];
};

// A new rendering in a point frame has one record per paragraph with its
// length, every paragraph composed and none left marked; the records
// follow the paragraphs through insertions, deletions, a join, a split and
// a style change, their line counts always adding up to the line strikes.
TEST_F(RenderedTextTest, RecordsFollowTheParagraphsThroughEdits) {
  AutoPtr<TXK::TextModel> model = Model(u"one\rtwo\rthree\r");
  std::unique_ptr<RenderedText> rendering = Make(model, {0});
  EXPECT_TRUE(rendering->IsValid());
  EXPECT_EQ(LengthsOf(rendering->Records()), (std::vector<int>{4, 4, 6}));
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(rendering->Records().DataAt(i)->lineCount, 1) << i;
  EXPECT_EQ(CountLines(*rendering), 3);
  const TXK::StyleSheet::Handle bold = doc->AddStyle(
      "Bold", [](TXK::StyleSheet::Features& f) { f.FauxBold.Set(true); }, sansSheet);
  const struct {
    const char* what;
    std::function<void()> edit;
  } steps[] = {
      {"insert", [&] { txktest::InsertText(*model, 5, u"wo"); }},
      {"delete", [&] { txktest::DeleteText(*model, 0, 2); }},
      {"join", [&] { txktest::DeleteText(*model, 1, 2); }},
      {"split", [&] { txktest::InsertText(*model, 3, u"\r\r"); }},
      {"style", [&] { txktest::SetStyle(*model, 0, 4, bold); }},
      {"delete all but the last", [&] { txktest::DeleteText(*model, 0, model->GetLength() - 1); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.edit();
    EXPECT_EQ(LengthsOf(rendering->Records()), LengthsOf(model->ParagraphRuns()));
    EXPECT_EQ(TotalLines(rendering->Records()), CountLines(*rendering));
    EXPECT_EQ(TXK::CountPendingParagraphs(rendering->Records()), 0);
    for (std::int32_t i = 0; i < rendering->Records().RunCount(); ++i)
      EXPECT_GE(rendering->Records().DataAt(i)->lineCount, 1) << i;
  }
}

// An empty change on a composed rendering changes nothing; a forced empty
// one recomposes from its paragraph to the end; the views hear after each
// update that composed. Without frames, edits keep the records but compose
// nothing.
TEST_F(RenderedTextTest, EmptyForcedAndFramelessChanges) {
  AutoPtr<TXK::TextModel> model = Model(u"aa\rbb\rcc\rdd\r");
  std::unique_ptr<RenderedText> rendering = Make(model, {0});
  Viewer viewer;
  rendering->AttachView(&viewer);
  Probe probe(*rendering);
  AddFrameStrike(*rendering, frames[0], 12);
  ASSERT_TRUE(rendering->IsComposed());

  TXK::AlwaysContinueCallback always;
  TXK::DamageRecord change;
  change.start = change.end = 4;
  rendering->TextDamaged(change, &always);
  EXPECT_EQ(probe.Log(), "");
  change.range = true;
  rendering->TextDamaged(change, &always);
  EXPECT_EQ(probe.Log(), "c1 c2 c3");
  EXPECT_EQ(viewer.composed, std::vector<RenderedText*>{rendering.get()});
  EXPECT_EQ(probe.ends, 1);

  std::unique_ptr<RenderedText> frameless = Make(model, {});
  Probe none(*frameless);
  txktest::InsertText(*model, 0, u"x\r");
  EXPECT_EQ(LengthsOf(frameless->Records()), LengthsOf(model->ParagraphRuns()));
  EXPECT_EQ(none.Log(), "");
  EXPECT_FALSE(frameless->IsComposed());
}

// Undo: before it, the composition goes (every frame announced, every line
// count 0, the root without frame strikes); after it, the whole text is
// composed again from the first paragraph. Without a state neither
// happens.
TEST_F(RenderedTextTest, UndoDiscardsFirstAndRecomposesAfter) {
  AutoPtr<TXK::TextModel> model = Model(u"aa\rbb\rcc\r");
  std::unique_ptr<RenderedText> rendering = Make(model, {0});
  Viewer viewer;
  rendering->AttachView(&viewer);
  Probe probe(*rendering);
  AddFrameStrike(*rendering, frames[0], 9);
  txktest::InsertText(*model, 4, u"b");
  ASSERT_EQ(TotalLines(rendering->Records()), 3);

  rendering->NotifyUndo();
  EXPECT_FALSE(rendering->IsComposed());
  EXPECT_EQ(TotalLines(rendering->Records()), 0);
  EXPECT_EQ(viewer.areas, 1);
  probe.log.clear();
  rendering->NotifyUndoDone();
  EXPECT_EQ(probe.Log(), "c0 c1 c2");
  EXPECT_EQ(TotalLines(rendering->Records()), 3);

  probe.log.clear();
  rendering->NotifyRedo();
  rendering->NotifyRedoDone();
  EXPECT_EQ(probe.Log(), "c0 c1 c2");
}

// Slices: the model's queued changes are delivered first; paragraphs
// still marked wait while 30 ms or less passed since the last paragraph an
// update composed, and compose at 31; a slice does not restart the
// interval; unthrottled they compose at once (also after a refresh);
// inside a running update nothing is composed.
TEST_F(RenderedTextTest, ThrottledSlices) {
  TickSeam seam(1000);
  AutoPtr<TXK::TextModel> model = Model(u"aa\rbb\rcc\rdd\r");
  std::unique_ptr<RenderedText> rendering = Make(model, {0});
  Probe probe(*rendering);
  probe.everyLine = {1, 3};
  const AutoPtr<TXK::MContinueCallback> always = TXK::MakeAlwaysContinueCallback();

  model->MarkChanged(TXK::TextRange{0, 3, false}, 0);
  rendering->ComposePending(always, true);
  EXPECT_EQ(probe.Log(), "c0 c1 c2 c3");  // the queued change, composed as an update
  EXPECT_EQ(TXK::CountPendingParagraphs(rendering->Records()), 2);
  EXPECT_EQ(rendering->LastCompositionTime(), 1000u);

  probe.log.clear();
  gTicks = 1030;
  rendering->ComposePending(always, true);
  EXPECT_EQ(probe.Log(), "");
  gTicks = 1031;
  rendering->ComposePending(always, true);
  EXPECT_EQ(probe.Log(), "p1 p3");
  EXPECT_EQ(TXK::CountPendingParagraphs(rendering->Records()), 0);
  EXPECT_EQ(rendering->LastCompositionTime(), 1000u);

  probe.log.clear();
  Record(*rendering, 2).needsComposition = true;
  gTicks = 1032;
  rendering->ComposePending(always, true);
  EXPECT_EQ(probe.Log(), "p2");
  Record(*rendering, 0).needsComposition = true;
  gTicks = 1000;
  rendering->ComposePending(always, false);
  EXPECT_EQ(probe.Log(), "p2 p0");

  probe.log.clear();
  probe.everyLine.clear();
  Record(*rendering, 3).needsComposition = true;
  probe.inner = [&] { rendering->ComposePending(always, false); };
  txktest::InsertText(*model, 0, u"x");
  EXPECT_EQ(probe.Log(), "c0 c1 c2 c3");

  // The view interface's second operation: the change, then the slices
  // at once.
  probe.inner = nullptr;
  probe.log.clear();
  probe.everyLine = {2};
  TXK::DamageRecord change;
  change.end = 1;
  rendering->TextRefreshed(change, always);
  EXPECT_EQ(probe.Log(), "c0 c1 c2 c3 p2");
}

// A failure in a slice is caught, the update ended and the rendering goes
// on; the same failure during an edit's update ends the update and goes
// on to the caller.
TEST_F(RenderedTextTest, ExceptionRule) {
  AutoPtr<TXK::TextModel> model = Model(u"aa\rbb\rcc\r");
  std::unique_ptr<RenderedText> rendering = Make(model, {0});
  Probe probe(*rendering);
  const AutoPtr<TXK::MContinueCallback> always = TXK::MakeAlwaysContinueCallback();
  Record(*rendering, 1).needsComposition = true;
  probe.throwAt = 1;
  EXPECT_NO_THROW(rendering->ComposePending(always, false));
  EXPECT_EQ(probe.ends, 1);
  probe.throwAt = -1;
  rendering->ComposePending(always, false);
  EXPECT_EQ(probe.Log(), "p1");

  // The model's catch-up after an edit (an update guard's end would
  // swallow it).
  probe.throwAt = 0;
  model->MarkChanged(TXK::TextRange{0, 1, false}, 0);
  EXPECT_THROW(model->CatchUp(0, always), Failure);
  EXPECT_EQ(probe.ends, 3);
  probe.throwAt = -1;
  probe.log.clear();
  txktest::InsertText(*model, 0, u"y");
  EXPECT_EQ(probe.Log(), "c0 c1 c2");
}

// Writing: a one-paragraph text with a default record leaves "RenderedData"
// out from version 3 on; with the pass-through bit 2 the placeholder goes
// in place of the records and no strikes.
TEST_F(RenderedTextTest, StreamKeys) {
  AutoPtr<TXK::TextModel> model = Model(u"one\r");
  std::unique_ptr<RenderedText> rendering = Make(model, {});
  ASSERT_EQ(rendering->Records().RunCount(), 1);
  const struct {
    const char* name;
    std::int32_t version, passThrough;
    std::string want;
  } cases[] = {
      {"default record", 3, 0, "ObjectList:Frames ObjectList:Strikes"},
      {"version 2", 2, 0, "ObjectList:Frames Object:RenderedData ObjectList:Strikes"},
      {"pass-through", 3, 2, "ObjectList:Frames Object:RenderedData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    txktest::RecordingStream stream(1);
    stream.version = c.version;
    stream.parameter1 = c.passThrough;
    rendering->Stream(stream);
    EXPECT_EQ(stream.Operations(), c.want);
  }
}

// Reading: the shell has no strikes and no records; its root strike is a
// new empty one each time; with one strike read, the follow-up adds one
// record of one line over the root's characters; with two strikes it does
// nothing.
TEST_F(RenderedTextTest, AfterReading) {
  TXK::AutoPtr<TXK::UndoContext> enabled(new TXK::UndoContext());
  RenderedText shell(&doc->document, enabled, 1);
  EXPECT_EQ(shell.StrikeTree().Strikes().Size(), 0);
  const auto first = shell.GetRootStrike();
  const auto second = shell.GetRootStrike();
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(first->CharacterCount(), 0);
  EXPECT_EQ(shell.Views().ReceiverCount(), 1);  // the document

  RenderedText two(&doc->document, doc->undo, 1);
  two.StrikeTree().Strikes().Append(AutoPtr<TXK::VirtualStrike>(new TXK::PathSelectGroupCharacterStrike()));
  two.StrikeTree().Strikes().Append(AutoPtr<TXK::VirtualStrike>(new TXK::PathSelectGroupCharacterStrike()));
  two.AfterStream();
  EXPECT_EQ(two.Records().RunCount(), 0);

  RenderedText one(&doc->document, doc->undo, 1);
  EXPECT_EQ(one.Views().ReceiverCount(), 0);  // a disabled context registers nothing
  AddFrameStrike(one, frames[0], 7);
  one.AfterStream();
  ASSERT_EQ(one.Records().RunCount(), 1);
  EXPECT_EQ(one.Records().RunLength(0), 7);
  EXPECT_EQ(one.Records().DataAt(0)->lineCount, 1);
}

// Frame positions: the second frame's text starts at the first frame
// strike's character count; a frame without strike starts after the last
// one; bounds of a frame without strike (kind 2) are the empty rectangle,
// and a zero-size rectangle does not enlarge a frame's bounds.
TEST_F(RenderedTextTest, FramePositionsAndBounds) {
  AutoPtr<TXK::TextModel> model = Model(u"abcdefgh\r");
  std::unique_ptr<RenderedText> rendering = Make(model, {});
  AddFrameStrike(*rendering, frames[0], 5, {{0, 10, 0, 20}, {4, 4, 30, 30}});
  AddFrameStrike(*rendering, frames[1], 4);
  EXPECT_EQ(rendering->FrameTextStart(frames[1]).position, 5);
  EXPECT_EQ(rendering->FrameTextStart(frames[1]).side, 1);
  EXPECT_EQ(rendering->FrameTextEnd(frames[1]).position, 9);
  EXPECT_EQ(rendering->FrameTextStart(frames[2]).position, 9);

  const TXK::Rectangle<TXK::Real> empty = TXK::EmptyUnionRectangle();
  const TXK::Rectangle<TXK::Real> none = rendering->FrameBounds(frames[2], 2, false, TXK::Matrix());
  EXPECT_EQ(none.top, empty.top);
  EXPECT_EQ(none.bottom, empty.bottom);
  EXPECT_EQ(none.left, empty.left);
  EXPECT_EQ(none.right, empty.right);
  const TXK::Rectangle<TXK::Real> b = rendering->FrameBounds(frames[0], 2, false, TXK::Matrix());
  EXPECT_FLOAT_EQ(b.bottom, 10);
  EXPECT_FLOAT_EQ(b.right, 20);
  // No frame at all (a rendering without frames) bounds nothing, of any kind.
  for (std::int32_t kind : {0, 2}) {
    const TXK::Rectangle<TXK::Real> unset =
        rendering->FrameBounds(ConstAutoResource<TextFrame>(), kind, false, TXK::Matrix());
    EXPECT_EQ(unset.top, empty.top);
    EXPECT_EQ(unset.right, empty.right);
  }
}

// Notices: without a composition nothing is announced; a receiver added
// while the typed cache is empty hears the next broadcast; drawing takes
// the show-hidden flag from the document when asked.
TEST_F(RenderedTextTest, NoticesAndDrawing) {
  AutoPtr<TXK::TextModel> model = Model(u"abc\r");
  std::unique_ptr<RenderedText> rendering = Make(model, {});
  rendering->ModifyFrames().Append(frames[0]);
  Viewer early;
  rendering->AttachView(&early);
  rendering->InvalidateFrame(frames[0]);
  rendering->InvalidateAllFrames();
  EXPECT_EQ(early.areas, 0);

  ProbeFrameStrike* strike = AddFrameStrike(*rendering, frames[0], 4, {{0, 10, 0, 20}});
  rendering->InvalidateFrame(frames[0]);  // builds the typed cache
  Viewer late;
  rendering->AttachView(&late);
  rendering->InvalidateAllFrames();
  EXPECT_EQ(early.areas, 2);
  EXPECT_EQ(late.areas, 1);

  doc->document.GetSettings().showHiddenCharacters = true;
  TXK::RenderedDrawOptions options;
  options.showHidden = false;
  options.takeShowHiddenFromDocument = true;
  EXPECT_TRUE(rendering->DrawFrame(nullptr, options, frames[0]));
  options.takeShowHiddenFromDocument = false;
  rendering->DrawFrame(nullptr, options, frames[0]);
  EXPECT_EQ(strike->drawn, (std::vector<bool>{true, false}));
}

// A text object's new rendering takes over the old one's view receivers,
// each once, and tells them it replaces the old one.
TEST_F(RenderedTextTest, ANewRenderingTakesOverTheViewReceivers) {
  TXK::TextObject object(&doc->document, doc->undo);
  object.model = Model(u"abc\r");
  object.view = AutoPtr<RenderedText>(new RenderedText(&doc->document, doc->undo, object.model, Frames({0})));
  Viewer viewer;
  object.view->AttachView(&viewer);
  const AutoPtr<RenderedText> old = object.view;
  old->Detach();
  ASSERT_TRUE(object.EnsureRenderedText(nullptr, false));
  ASSERT_NE(object.view.Get(), old.Get());
  EXPECT_EQ(object.view->Views().ReceiverCount(), 2);  // the document and the viewer
  EXPECT_TRUE(object.view->Views().IsAttached(&viewer));
  EXPECT_EQ(viewer.replaced, std::vector<RenderedText*>{object.view.Get()});
}

// The three iterators stand at the root and at its first frame strike; a
// count back from the third line to the first character steps over two
// lines; a frame strike inserted at an iterator goes before its strike and
// the iterator moves to it.
TEST_F(RenderedTextTest, StrikeIterators) {
  AutoPtr<TXK::TextModel> model = Model(u"ab\rcd\ref\r");
  std::unique_ptr<RenderedText> rendering = Make(model, {});
  TXK::FrameStrike* frameStrike = AddLines(*rendering, frames[0], 3);
  auto& root = static_cast<TXK::GroupStrike&>(*TXK::StrikeList::Value(rendering->StrikeTree().Strikes().First()));

  EXPECT_EQ(rendering->RootIterator().Current()->Get(), &root);
  EXPECT_EQ(rendering->FirstChildIterator().Current()->Get(), frameStrike);
  EXPECT_EQ(rendering->ChildListIterator().Current()->Get(), frameStrike);
  std::int32_t offset = 0;
  const TXK::ForestIterator third = rendering->StrikeTree().StrikeAtIndexShort(7, offset);
  ASSERT_EQ(offset, 6);
  EXPECT_EQ(rendering->CountStrikesBackTo(third, 0), 2);
  EXPECT_EQ(rendering->CountStrikesBackTo(third, 7), 0);

  TXK::ForestIterator it = rendering->FirstChildIterator();
  rendering->InsertFrameStrike(it, frames[1]);
  auto* inserted = dynamic_cast<TXK::FrameStrike*>(it.Current()->Get());
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted->Frame(), frames[1]);
  EXPECT_EQ(TXK::StrikeList::Value(root.Children().First()).Get(), inserted);
  EXPECT_EQ(rendering->FrameTextStart(frames[0]).position, 0);
}

class RenderedTextReadTest : public txktest::FontObjectTest {
protected:
  void SetUp() override {
    txktest::FontObjectTest::SetUp();
    document.reset(new TXK::Document(context, AutoPtr<TXK::MYWFontDictRetriever>(retriever)));
  }
  void TearDown() override {
    TXK::SetVersionThreeSheetUpgrade(nullptr);
    document.reset();
    txktest::FontObjectTest::TearDown();
  }
  void Read(const char* fixture) {
    const std::string data = txktest::ReadFixtureText(fixture);
    ASSERT_FALSE(data.empty());
    TXK::MemoryFile file(data.data(), data.size());
    document->Read(file, nullptr, 0, 0);
  }
  AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  std::unique_ptr<TXK::Document> document;
};

// The renderings of a read layer keep the frames written for them (point
// text, an area frame, two linked area frames, text on a path, a vertical
// area frame), are views of their models, get their root strike after the
// read and one record per paragraph; below stream version 5 the text whose
// first frame is vertical keeps the old composer.
TEST_F(RenderedTextReadTest, RenderingsOfAReadLayerKeepTheirFrames) {
  ASSERT_NO_FATAL_FAILURE(Read("rendered_frames.txt"));
  const struct {
    const char* name;
    std::size_t frames;
    std::vector<int> paragraphs;
    std::int32_t engine;
  } want[] = {
      {"point text", 1, {11}, 1}, {"area", 1, {9, 9}, 1},  {"linked areas", 2, {7, 7}, 1},
      {"on a path", 1, {10}, 1},  {"vertical", 1, {5}, 0},
  };
  ASSERT_EQ(document->TextObjectCount(), 5);
  for (std::int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(want[i].name);
    const AutoPtr<TXK::TextObject>& object = document->TextObjectAt(i);
    ASSERT_TRUE(object->view);
    RenderedText& rendering = *object->view;
    EXPECT_TRUE(rendering.IsValid());
    EXPECT_EQ(static_cast<std::size_t>(rendering.GetFrames().Size()), want[i].frames);
    EXPECT_EQ(rendering.StrikeTree().Strikes().Size(), 1);
    EXPECT_EQ(LengthsOf(rendering.Records()), want[i].paragraphs);
    EXPECT_EQ(LengthsOf(object->model->ParagraphRuns()), want[i].paragraphs);
    EXPECT_EQ(TotalLines(rendering.Records()), CountLines(rendering));
    const TXK::ParagraphSheet* sheet = txktest::ParagraphAt(*object->model, 0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->features.ComposerEngine.value, want[i].engine);
    EXPECT_TRUE(sheet->features.ComposerEngine.assigned);
  }
  // Point text and the area frame hold every paragraph; the linked frames'
  // second one starts where the first one's characters end.
  for (std::int32_t i : {0, 1}) {
    const TXK::RenderedParagraphRuns& records = document->TextObjectAt(i)->view->Records();
    for (std::int32_t r = 0; r < records.RunCount(); ++r) EXPECT_GE(records.DataAt(r)->lineCount, 1) << i << " " << r;
  }
  RenderedText& linked = *document->TextObjectAt(2)->view;
  const TXK::FrameList& frames = linked.GetFrames();
  const ConstAutoResource<TextFrame>& first = TXK::FrameList::Value(frames.First());
  const ConstAutoResource<TextFrame>& second = TXK::FrameList::Value(frames.First()->next);
  std::int32_t start = -1;
  const AutoPtr<TXK::FrameStrike> firstStrike = linked.FrameStrikeFor(first, start);
  ASSERT_TRUE(firstStrike);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(linked.FrameTextStart(second).position, firstStrike->CharacterCount());
  EXPECT_EQ(firstStrike->CharacterCount(), 7);
  EXPECT_EQ(linked.FrameTextEnd(second).position, 14);
}

// A drag by lines selects the rendering's lines from the one holding the
// anchor to the one holding the position; without a composition it keeps
// the characters.
TEST_F(RenderedTextTest, DraggingByLinesSelectsWholeLines) {
  AutoPtr<TXK::TextObject> object = TXK::TextObjectFactory(&doc->document).Create();
  object->model = Model(u"ab\rcd\ref\r");
  object->view = AutoPtr<RenderedText>(new RenderedText(&doc->document, doc->undo, object->model, TXK::FrameList()));
  doc->document.Objects().textObjects.Append(object);
  auto drag = [&](std::int32_t at, bool extend) {
    doc->document.SetDragSelection(object.Get(), TXK::SidedPosition{at, 1}, extend, false, TXK::kDragLine, 0);
    const TXK::RangeList& ranges = object->GetSelection();
    return std::make_pair(ranges[0].start, ranges[0].end);
  };
  EXPECT_EQ(drag(4, false), std::make_pair(4, 4));
  AddLines(*object->view, frames[0], 3);
  EXPECT_EQ(drag(4, false), std::make_pair(3, 6));
  EXPECT_EQ(drag(7, true), std::make_pair(3, 8));  // a selection ends before the last character
  EXPECT_EQ(drag(1, true), std::make_pair(0, 6));
}

// A rendering made after some undoable steps holds frames that no undo
// takes away.
TEST_F(RenderedTextTest, TheGivenFramesAreNoUndoableStep) {
  TXK::AutoPtr<TXK::UndoContext> enabled(new TXK::UndoContext());
  { const auto step = enabled->BeginTransaction(1, 0, nullptr); }
  { const auto step = enabled->BeginTransaction(1, 0, nullptr); }
  ASSERT_GT(enabled->RevisionNumber(), 0);
  RenderedText rendering(nullptr, enabled, AutoPtr<TXK::TextModel>(), Frames({0}));
  EXPECT_FALSE(rendering.FramesObject().CanUndoTo(enabled->RevisionNumber() - 1));
  TXK::Array<TXK::BaseUndoObject*> objects;
  rendering.CollectUndoObjects(objects);
  ASSERT_GT(objects.Length(), 0);
  EXPECT_EQ(objects[0], &rendering.FramesObject());
}

// With real lines: before an undo every line strike goes and every line
// count is 0; after it the whole text has its lines again. Text that
// overflows its area frame stops at the first paragraph without a cell:
// the later ones have no lines.
TEST_F(RenderedTextTest, RealLinesThroughUndoAndOverset) {
  AutoPtr<TXK::TextModel> model = Model(u"aa\rbb\rcc\r");
  std::unique_ptr<RenderedText> rendering = Make(model, {0});
  ASSERT_EQ(CountLines(*rendering), 3);
  rendering->NotifyUndo();
  EXPECT_EQ(CountLines(*rendering), 0);
  EXPECT_EQ(TotalLines(rendering->Records()), 0);
  rendering->NotifyUndoDone();
  EXPECT_EQ(CountLines(*rendering), 3);
  EXPECT_EQ(TotalLines(rendering->Records()), 3);

  txktest::FrameSettings one;
  one.path = txktest::RectanglePath(0, 0, 100, 20);
  TXK::FrameList small;
  small.Append(txktest::MakeFrame(one));
  RenderedText overset(&doc->document, doc->undo, model, small);
  ASSERT_EQ(overset.Records().RunCount(), 3);
  EXPECT_EQ(overset.Records().DataAt(0)->lineCount, 1);
  EXPECT_EQ(overset.Records().DataAt(1)->lineCount, 0);
  EXPECT_EQ(overset.Records().DataAt(2)->lineCount, 0);
  EXPECT_EQ(CountLines(overset), 1);
  txktest::InsertText(*model, 0, u"a");
  EXPECT_EQ(CountLines(overset), 1);
  EXPECT_EQ(TotalLines(overset.Records()), 1);
}

// The areas of the lines over a range go to the views, one per line;
// without a composition nothing goes. Removing a line announces it too.
TEST_F(RenderedTextTest, RangesAndRemovedLinesAreAnnounced) {
  AutoPtr<TXK::TextModel> model = Model(u"aa\rbb\rcc\r");
  std::unique_ptr<RenderedText> bare = Make(model, {});
  std::unique_ptr<RenderedText> rendering = Make(model, {0});
  Viewer viewer;
  bare->AttachView(&viewer);
  rendering->AttachView(&viewer);
  TXK::Array<TXK::ExclusiveRange<std::int32_t>> ranges;
  ranges.Append(TXK::ExclusiveRange<std::int32_t>{0, 6, false});
  bare->InvalidateRanges(ranges);
  EXPECT_EQ(viewer.areas, 0);
  rendering->InvalidateRanges(ranges);
  EXPECT_EQ(viewer.areas, 2);

  std::int32_t offset = 0;
  TXK::ForestIterator at = rendering->StrikeTree().StrikeAtIndexShort(3, offset);
  TXK::TextModelIterator text(model.Get(), offset);
  const TXK::Rectangle<TXK::Real> area = rendering->PositionBounds(at, text, false);
  EXPECT_LT(area.top, area.bottom);
  rendering->RemoveStrikes(at, &text, 1, ConstAutoResource<TextFrame>());
  EXPECT_EQ(viewer.areas, 3);
  EXPECT_EQ(CountLines(*rendering), 2);
}

// Every-line paragraphs in an area frame stay marked after the update that
// made the rendering, until a slice reaches them; a text object's new
// rendering gets that slice at once.
TEST_F(RenderedTextTest, EveryLineParagraphsWaitForASlice) {
  TickSeam seam(500);
  const TXK::ParagraphSheet::Handle everyLine =
      doc->AddParagraph("EveryLine", [](TXK::ParagraphSheet::Features& f) { f.EveryLineComposer.Set(true); });
  AutoPtr<TXK::TextModel> model = Model(u"ao fa io ao fa io\rao fa\r");
  txktest::SetParagraph(*model, 0, model->GetLength(), everyLine);
  txktest::FrameSettings area;
  area.path = txktest::RectanglePath(0, 0, 60, 400);
  TXK::FrameList frameList;
  frameList.Append(txktest::MakeFrame(area));

  RenderedText rendering(&doc->document, doc->undo, model, frameList);
  EXPECT_EQ(TXK::CountPendingParagraphs(rendering.Records()), 2);
  const AutoPtr<TXK::MContinueCallback> always = TXK::MakeAlwaysContinueCallback();
  rendering.ComposePending(always, true);
  EXPECT_EQ(TXK::CountPendingParagraphs(rendering.Records()), 2);
  gTicks = 531;
  rendering.ComposePending(always, true);
  EXPECT_EQ(TXK::CountPendingParagraphs(rendering.Records()), 0);
  EXPECT_EQ(TotalLines(rendering.Records()), CountLines(rendering));

  TXK::TextObject object(&doc->document, doc->undo);
  object.model = model;
  object.view = AutoPtr<RenderedText>(new RenderedText(&doc->document, doc->undo, model, frameList));
  object.view->Detach();
  ASSERT_TRUE(object.EnsureRenderedText(nullptr, false));
  EXPECT_EQ(TXK::CountPendingParagraphs(object.view->Records()), 0);
  EXPECT_EQ(TotalLines(object.view->Records()), CountLines(*object.view));
}

// After a read, a rendering that covers more characters than its model
// holds is laid out again: a new rendering takes its place.
TEST_F(RenderedTextReadTest, ARenderingLongerThanItsModelIsLaidOutAgain) {
  static RenderedText* grown = nullptr;
  grown = nullptr;
  // Runs inside the read, before the renderings complete their trees.
  TXK::SetVersionThreeSheetUpgrade([](TXK::Document& document) {
    RenderedText& rendering = *document.TextObjectAt(0)->view;
    rendering.StrikeTree().EnsureRootStrike();
    auto& root = static_cast<TXK::GroupStrike&>(*TXK::StrikeList::Value(rendering.StrikeTree().Strikes().First()));
    auto* frame = txktest::AddChild(root, new TXK::FrameStrike({}, txktest::MakeFrame({})));
    txktest::AddChild(*frame, new txktest::TestCharacterLeaf("c", 100, nullptr));
    grown = &rendering;
  });
  ASSERT_NO_FATAL_FAILURE(Read("document_layer.txt"));
  TXK::SetVersionThreeSheetUpgrade(nullptr);
  ASSERT_NE(grown, nullptr);
  const AutoPtr<TXK::TextObject>& object = document->TextObjectAt(0);
  EXPECT_NE(object->view.Get(), grown);
  EXPECT_TRUE(object->view->IsValid());
  EXPECT_LE(object->view->CharacterCount(), object->model->GetLength());
}

}  // namespace

namespace {

// Collects the rectangles the document announces.
struct AreaLog : TXK::MDocumentReceiver {
  void AreasChanged(const TXK::RectangleList& areas) override {
    for (std::int32_t i = 0; i < areas.Length(); ++i) rectangles.push_back(areas[i]);
  }
  std::vector<TXK::Rectangle<TXK::Real>> rectangles;
};

// The bounding box of each selection outline of the range.
std::vector<TXK::Rectangle<TXK::Real>> OutlineBoxes(RenderedText& rendering, std::int32_t start, std::int32_t end) {
  TXK::StrikePolygons outlines;
  TXK::Array<TXK::TextRange> ranges;
  ranges.Append(TXK::TextRange{start, end, false});
  rendering.SelectRanges(outlines, ranges, ConstAutoResource<TextFrame>());
  std::vector<TXK::Rectangle<TXK::Real>> boxes;
  for (std::int32_t i = 0; i < outlines.Length(); ++i) {
    if (outlines[i].Length() == 0) continue;
    TXK::Rectangle<TXK::Real> box{outlines[i][0].y, outlines[i][0].y, outlines[i][0].x, outlines[i][0].x};
    for (std::int32_t k = 0; k < outlines[i].Length(); ++k) {
      box.top = std::min(box.top, outlines[i][k].y);
      box.bottom = std::max(box.bottom, outlines[i][k].y);
      box.left = std::min(box.left, outlines[i][k].x);
      box.right = std::max(box.right, outlines[i][k].x);
    }
    boxes.push_back(box);
  }
  return boxes;
}

}  // namespace

// Changing the selection announces the bounding boxes of the old and the
// new selection's outlines; while the document's updates hold the models,
// nothing is announced.
TEST_F(RenderedTextReadTest, SelectionHighlightIsTheOutlinesBoundingBoxes) {
  ASSERT_NO_FATAL_FAILURE(Read("rendered_frames.txt"));
  TXK::TextObject* object = document->TextObjectAt(1).Get();  // the area frame
  ASSERT_TRUE(object->view);
  const std::vector<TXK::Rectangle<TXK::Real>> expected = OutlineBoxes(*object->view, 0, 4);
  ASSERT_FALSE(expected.empty());
  EXPECT_LT(expected[0].left, expected[0].right);
  EXPECT_LT(expected[0].top, expected[0].bottom);

  AreaLog log;
  document->AddReceiver(&log);
  document->SetDragSelection(object, TXK::SidedPosition{0, 1}, false, false, TXK::kDragCharacter, 0);
  log.rectangles.clear();
  document->SetDragSelection(object, TXK::SidedPosition{4, 1}, true, false, TXK::kDragCharacter, 0);
  ASSERT_EQ(log.rectangles.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(log.rectangles[i].top, expected[i].top);
    EXPECT_FLOAT_EQ(log.rectangles[i].bottom, expected[i].bottom);
    EXPECT_FLOAT_EQ(log.rectangles[i].left, expected[i].left);
    EXPECT_FLOAT_EQ(log.rectangles[i].right, expected[i].right);
  }

  log.rectangles.clear();
  document->BeginUpdates();
  document->InvalidateSelectionHighlight();
  EXPECT_TRUE(log.rectangles.empty());
  document->EndUpdates();
  document->InvalidateSelectionHighlight();
  EXPECT_EQ(log.rectangles.size(), expected.size());

  // The inline input's highlight ranges count from its start.
  document->SetInlineInput(true, 2, 3);
  document->InlineInputRecord()->holes.Append(TXK::InlineInput::HoleTextRange{0, 2});
  const std::vector<TXK::Rectangle<TXK::Real>> inline_ = OutlineBoxes(*object->view, 2, 4);
  const TXK::RectangleList areas = document->InlineHighlightAreas();
  ASSERT_EQ(static_cast<std::size_t>(areas.Length()), inline_.size());
  for (std::size_t i = 0; i < inline_.size(); ++i) {
    EXPECT_FLOAT_EQ(areas[static_cast<std::int32_t>(i)].left, inline_[i].left);
    EXPECT_FLOAT_EQ(areas[static_cast<std::int32_t>(i)].right, inline_[i].right);
  }
  document->RemoveReceiver(&log);
}
