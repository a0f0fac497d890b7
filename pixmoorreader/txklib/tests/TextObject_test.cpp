// Text objects: copies, the undoable selection with its pending copy,
// normalising, a stored object read through the factories, every branch of
// ensuring a rendering, and destruction under a live guard.
#include "TXKTextObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TXKDocument.h"
#include "TestFixtures.h"

namespace {

using TXK::AutoPtr;
using TXK::RangeList;
using TXK::TextModel;
using TXK::TextObject;
using TXK::TextRange;

// Keeps the ranges in the order given and does not tidy them, so a test can hand SetSelection
// empty or overlong ranges exactly as written.
RangeList Ranges(const std::vector<TextRange>& list) {
  RangeList out;
  for (const auto& r : list) out.Append(r);
  return out;
}

// Reads up to GetLength, so a terminating return stored in the model would show up as an extra
// unit and fail the comparison.
std::u16string TextOf(const TextModel& m) {
  std::u16string s;
  for (std::int32_t i = 0; i < m.GetLength(); ++i) s.push_back(static_cast<char16_t>(m.CharacterAt(i)));
  return s;
}

// Inserts at the current length, so text already in the model stays in front. The local guard ends
// with this function; the destruction test relies on an outer guard still holding the view's
// notification back after that.
void Fill(TextModel& m, const std::u16string& text) {
  TXK::Array<unsigned short> units;
  for (char16_t c : text) units.Append(c);
  TXK::TextModelUpdateGuard guard;
  std::int32_t at = m.GetLength();
  m.Insert(guard, &at, TXK::ArrayIterator<unsigned short>(&units).Range(units.Length()),
           TXK::MakeAlwaysContinueCallback());
}

// Refuses by default, and counts each question, so a test can tell a rendering that was replaced
// silently from one that needed permission.
struct Reflow : TXK::MAllowReflowCallback {
  bool AllowReflow(TextObject&) override {
    ++asked;
    return allow;
  }
  bool allow = false;
  int asked = 0;
};

// Stores one entry per notification, holding only the number of ranges: a selection of two ranges
// is heard as a single 2.
struct Receiver : TXK::MTextObjectReceiver {
  void SelectionChanged(const RangeList& s) override { heard.push_back(s.Length()); }
  std::vector<std::int32_t> heard;
};

struct CountingView : TXK::MTextEditorView {
  void TextDamaged(const TXK::DamageRecord&, TXK::MContinueCallback*) override { ++told; }
  void TextRefreshed(const TXK::DamageRecord&, const AutoPtr<TXK::MContinueCallback>&) override {}
  int told = 0;
};

class TextObjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The text has 11 units, at positions 0 to 10; the cap in the normalising test depends on this
    // length.
    object.model = TXK::TextModelFactory(&document, context).Create();
    Fill(*object.model, u"hello world");
  }
  // The switch lives outside the fixture, so it is reset here even when a failed assertion ends a
  // test early; otherwise later tests would see differing renderings.
  void TearDown() override { TXK::testing::SetRenderingsDiffer(false); }

  // Declared first because the document and the object are both constructed from it; members are
  // destroyed in reverse, so it also goes last.
  AutoPtr<TXK::UndoContext> context{new TXK::UndoContext(false)};
  TXK::Document document{context};
  TextObject object{&document, context};
};

TEST_F(TextObjectTest, ACopySharesModelAndRenderingAndCopiesTheSelection) {
  // Gives the object a view to share. No callback is needed, since a first rendering is built
  // without asking.
  ASSERT_TRUE(object.EnsureRenderedText(nullptr, false));
  {
    auto t = context->BeginTransaction(0, 0, nullptr);
    object.SetSelection(Ranges({{1, 3, false}}), false);
  }
  // Taken before copying, because only the increase of one matters, not how many other holders
  // there are.
  const std::int32_t modelUses = *object.model.Counter();
  const std::int32_t viewUses = *object.view.Counter();
  const AutoPtr<TextObject> copy = TXK::TextObjectFactory(&document).CreateCopy(object);
  EXPECT_EQ(copy->model.Get(), object.model.Get());
  EXPECT_EQ(copy->view.Get(), object.view.Get());
  EXPECT_EQ(*object.model.Counter(), modelUses + 1);
  EXPECT_EQ(*object.view.Counter(), viewUses + 1);
  EXPECT_EQ(copy->selection.VersionCount(), object.selection.VersionCount());
  EXPECT_TRUE(copy->HasSelection());
  EXPECT_EQ(copy->GetSelection()[0].end, 3);
}

TEST_F(TextObjectTest, ASelectionSetWhileRedoRevisionsExistIsPendingUntilTheNextHistoryStep) {
  using Step = std::function<void(TXK::TransientUndoObject<RangeList>&)>;
  const std::pair<const char*, Step> steps[] = {
      {"discard", [](auto& s) { s.DiscardRedo(); }},
      {"stash", [](auto& s) { s.StashRedo(7); }},
  };
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    // A fresh object for each step keeps the first pass's revisions out of the second; only the
    // model is shared.
    TextObject o(&document, context);
    o.model = object.model;
    {
      auto t = context->BeginTransaction(0, 0, nullptr);
      o.SetSelection(Ranges({{1, 2, false}}), false);
    }
    {
      auto t = context->BeginTransaction(0, 0, nullptr);
      o.SetSelection(Ranges({{4, 6, false}}), false);
    }
    const std::int32_t versions = o.selection.VersionCount();
    // The qualified name bypasses virtual dispatch, so the base class's step runs by itself and
    // leaves the 4 to 6 revision ahead as redo.
    o.selection.TXK::UncompressedUndoObject<RangeList>::UndoStep();  // back onto the older revision
    ASSERT_EQ(o.GetSelection()[0].start, 1);
    o.SetSelection(Ranges({{8, 9, false}}), false);
    EXPECT_TRUE(o.selection.HasTransient());
    EXPECT_EQ(o.selection.VersionCount(), versions);  // the redo revision stays
    // The two getters differ while a copy is pending: GetSelection gives the pending 8 to 9,
    // whereas Current still gives the stored 1 to 2.
    EXPECT_EQ(o.GetSelection()[0].start, 8);
    EXPECT_EQ(o.selection.Current()[0].start, 1);
    // Either step must turn the pending copy into the stored selection: the transient is gone, yet
    // the selection still starts at 8.
    step(o.selection);
    EXPECT_FALSE(o.selection.HasTransient());
    EXPECT_EQ(o.GetSelection()[0].start, 8);
  }
}

TEST_F(TextObjectTest, NormalisingTheSelection) {
  struct Case {
    const char* what;
    std::vector<TextRange> in;
    std::vector<std::pair<int, int>> out;
    bool insertion, selection;
  };
  // An unflagged empty range is dropped only when another range remains. The end 40 becomes 10,
  // the last position in the 11 units. Two ranges that both stay, one of them empty, count as
  // neither an insertion point nor a selection.
  const Case cases[] = {
      {"one of two ranges empty", {{2, 2, false}, {3, 5, false}}, {{3, 5}}, false, true},
      {"a single empty range stays", {{2, 2, false}}, {{2, 2}}, true, false},
      {"a flagged empty range stays", {{2, 2, true}, {3, 5, false}}, {{2, 2}, {3, 5}}, false, false},
      {"capped at the last position", {{4, 40, false}}, {{4, 10}}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    object.SetSelection(Ranges(c.in), false);
    const RangeList& got = object.GetSelection();
    // Stops before the loop could index past the expected list.
    ASSERT_EQ(got.Length(), static_cast<std::int32_t>(c.out.size()));
    for (std::int32_t i = 0; i < got.Length(); ++i) {
      EXPECT_EQ(got[i].start, c.out[i].first);
      EXPECT_EQ(got[i].end, c.out[i].second);
    }
    EXPECT_EQ(object.IsInsertionPoint(), c.insertion);
    EXPECT_EQ(object.HasSelection(), c.selection);
  }
}

TEST_F(TextObjectTest, ReceiversHearTheSelectionUnlessUpdatesAreSuspended) {
  Receiver r;
  object.receivers.Attach(&r);
  object.SetSelection(Ranges({{1, 2, false}, {3, 4, false}}), true);
  EXPECT_EQ(r.heard, (std::vector<std::int32_t>{2}));
  object.model->SuspendUpdates();
  object.SetSelection(Ranges({{1, 2, false}}), true);
  EXPECT_EQ(r.heard.size(), 1u);
}

TEST_F(TextObjectTest, TheModelFactorysCopyIsOnTheSourcesContext) {
  AutoPtr<TXK::UndoContext> other = TXK::CreateUndoContext();
  TXK::TextModelFactory factory(&document, other);
  const AutoPtr<TextModel> fresh = factory.Create();
  EXPECT_EQ(fresh->GetLength(), 0);  // no terminating return
  EXPECT_EQ(fresh->GetUndoContext().Get(), other.Get());
  // The factory was given the other context, but the copy must follow its source, so the fixture's
  // context is expected.
  const AutoPtr<TextModel> copy = factory.CreateCopy(*object.model);
  EXPECT_EQ(TextOf(*copy), u"hello world");
  EXPECT_EQ(copy->GetUndoContext().Get(), context.Get());
  TXK::Array<TXK::BaseUndoObject*> mine, theirs;
  copy->CollectUndoObjects(mine);
  object.model->CollectUndoObjects(theirs);
  // With an empty list the loops below would compare nothing and pass.
  ASSERT_GT(mine.Length(), 0);
  for (std::int32_t i = 0; i < mine.Length(); ++i)
    for (std::int32_t j = 0; j < theirs.Length(); ++j) EXPECT_NE(mine[i], theirs[j]);
}

TEST(TextObjectStream, AStoredObjectMakesItsModelAndRenderingThroughTheFactories) {
  AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  TXK::Document document(context);
  const AutoPtr<TextObject> object = TXK::TextObjectFactory(&document).Create();
  // The hex string holds three 16-bit units, 0061, 0062 and 0063, which read back as abc.
  txktest::ReadTextInto(*object,
                        "<< /Root << /Model << /Text <006100620063> >> /View << >> "
                        "/OpticalAlignment true >> >>");
  ASSERT_TRUE(object->model);
  ASSERT_TRUE(object->view);
  EXPECT_EQ(TextOf(*object->model), u"abc");
  EXPECT_EQ(object->model->GetUndoContext().Get(), context.Get());
  EXPECT_TRUE(object->opticalAlignment);
  EXPECT_TRUE(object->view->IsValid());  // attached to its model after reading
  EXPECT_EQ(object->view->Model(), object->model.Get());
  EXPECT_EQ(object->guard.Model(), nullptr);
}

// The branches run in sequence on one object, each starting from the view and the count of
// questions that the previous one left.
TEST_F(TextObjectTest, EnsuringARenderingThroughEachBranch) {
  Reflow reflow;
  // No rendering yet: one is built without asking.
  ASSERT_TRUE(object.EnsureRenderedText(&reflow, false));
  // Holding a reference keeps the first rendering alive, so its address cannot be reused and the
  // later pointer comparisons stay meaningful.
  AutoPtr<TXK::RenderedText> first = object.view;
  EXPECT_EQ(reflow.asked, 0);

  // The current view is still attached: nothing is built.
  EXPECT_TRUE(object.EnsureRenderedText(&reflow, false));
  EXPECT_EQ(object.view.Get(), first.Get());

  // A frozen model: true, nothing built.
  object.view->Detach();
  object.model->Freeze();
  EXPECT_TRUE(object.EnsureRenderedText(&reflow, false));
  EXPECT_EQ(object.view.Get(), first.Get());
  // The view is still detached, so once thawed the next call has to build a new rendering.
  object.model->Thaw();

  // Equal renderings: the new one takes over without asking.
  EXPECT_TRUE(object.EnsureRenderedText(&reflow, false));
  EXPECT_NE(object.view.Get(), first.Get());
  EXPECT_EQ(reflow.asked, 0);

  // Differing renderings: the callback refuses, then allows.
  TXK::testing::SetRenderingsDiffer(true);
  AutoPtr<TXK::RenderedText> kept = object.view;
  kept->Detach();
  EXPECT_FALSE(object.EnsureRenderedText(&reflow, false));  // the old one stays, detached
  EXPECT_EQ(object.view.Get(), kept.Get());
  EXPECT_EQ(reflow.asked, 1);
  reflow.allow = true;
  EXPECT_TRUE(object.EnsureRenderedText(&reflow, false));
  EXPECT_NE(object.view.Get(), kept.Get());
  EXPECT_EQ(reflow.asked, 2);
  EXPECT_FALSE(kept->IsValid());

  // Forced: no question asked.
  object.view->Detach();
  // Renderings still differ and the callback would refuse, so success with the count still at 2
  // shows that forcing skips the question.
  reflow.allow = false;
  EXPECT_TRUE(object.EnsureRenderedText(&reflow, true));
  EXPECT_EQ(reflow.asked, 2);
  EXPECT_TRUE(object.model->HasView(object.view.Get()));
}

TEST(TextObjectLife, DestructionWithALiveGuardNeverCatchesTheModelUp) {
  AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  TXK::Document document(context);
  // This separate reference keeps the model alive after the object is gone, so its damage can
  // still be checked.
  AutoPtr<TextModel> model = TXK::TextModelFactory(&document, context).Create();
  CountingView view;
  model->AddView(&view);
  {
    TextObject object(&document, context);
    object.model = model;
    object.guard = TXK::TextModelUpdateGuard(model.Get(), TXK::MakeAlwaysContinueCallback());
    Fill(*model, u"abc");
    EXPECT_EQ(view.told, 0);
  }
  // The guard died with the object, yet the view was not told and the inserted text is still
  // recorded as damage.
  EXPECT_EQ(view.told, 0);
  EXPECT_TRUE(model->IsDamaged());
  // The view was registered by address and is destroyed before the model, so it is taken off
  // first.
  model->RemoveView(&view);
}

}  // namespace
