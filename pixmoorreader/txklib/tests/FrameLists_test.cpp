// The frames a story flows through, as its rendering and its model keep
// them: the rendering's undoable copy of the list it is given, finding a
// frame in it, the undo objects it hands on, renderings compared by their
// frames, and a new rendering taking the frames of the one it replaces.
#include "TXKDocument.h"
#include "TXKRenderedText.h"
#include "TXKTextFrame.h"
#include "TXKTextObject.h"

#include <gtest/gtest.h>

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::FrameList;
using TXK::RenderedText;
using TXK::TextFrame;

ConstAutoResource<TextFrame> NewFrame(const AutoPtr<TXK::UndoContext>& undo) {
  return ConstAutoResource<TextFrame>(AutoPtr<TextFrame>(new TextFrame(undo)), nullptr);
}

class FrameListTest : public ::testing::Test {
protected:
  void SetUp() override {
    model = TXK::TextModelFactory(&document, context).Create();
    for (auto& f : frames) f = NewFrame(context);
  }
  FrameList ListOf(std::initializer_list<int> order) const {
    FrameList list;
    for (int i : order) list.Append(frames[i]);
    return list;
  }

  AutoPtr<TXK::UndoContext> context{new TXK::UndoContext(false)};
  TXK::Document document{context};
  AutoPtr<TXK::TextModel> model;
  ConstAutoResource<TextFrame> frames[3];
};

TEST_F(FrameListTest, ARenderingKeepsAnUndoableCopyOfItsFrames) {
  FrameList given = ListOf({0, 1});
  RenderedText rendering(&document, context, model, given);
  given.Append(frames[2]);  // the rendering's list is its own
  ASSERT_EQ(rendering.GetFrames().Size(), 2);
  EXPECT_EQ(rendering.FramesObject().Context(), context.Get());
  struct Case {
    int frame;
    std::int32_t index;
    bool found;
  };
  for (const Case& c : {Case{0, 0, true}, Case{1, 1, true}, Case{2, 2, false}}) {
    SCOPED_TRACE(c.frame);
    const TextFrame* frame = frames[c.frame].Get();
    EXPECT_EQ(rendering.FrameIndex(frame), c.index);
    const ConstAutoResource<TextFrame> handle = rendering.FindFrameHandle(frame);
    EXPECT_EQ(handle.IsSet(), c.found);
    if (c.found) {
      EXPECT_EQ(handle.Get(), frame);
    }
  }
  // The list changes as an undoable value of the rendering's context.
  {
    const TXK::UndoTransactionInhibitor step = context->BeginTransaction(1, 0, nullptr);
    rendering.ModifyFrames().Append(frames[2]);
  }
  EXPECT_EQ(rendering.GetFrames().Size(), 3);
  EXPECT_EQ(rendering.FramesObject().VersionCount(), 2);
}

TEST_F(FrameListTest, TheRenderingHandsOnItsListsAndItsFramesUndoObjects) {
  RenderedText rendering(&document, context, model, ListOf({1, 0}));
  TXK::Array<TXK::BaseUndoObject*> objects;
  rendering.CollectUndoObjects(objects);
  ASSERT_EQ(objects.Length(), 5);
  EXPECT_EQ(objects[0], &rendering.FramesObject());
  const TextFrame* inOrder[2] = {frames[1].Get(), frames[0].Get()};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(objects[1 + 2 * i], &inOrder[i]->DataObject());
    EXPECT_EQ(objects[2 + 2 * i], &inOrder[i]->WrapPathsObject());
  }
  EXPECT_TRUE(rendering.HasState());
}

TEST_F(FrameListTest, RenderingsOfOneModelDifferByTheirFrames) {
  struct Case {
    const char* name;
    std::initializer_list<int> a, b;
    bool differ;
  };
  const Case cases[] = {
      {"no frames", {}, {}, false},
      {"the same frames", {0, 1}, {0, 1}, false},
      {"another order", {0, 1}, {1, 0}, true},
      {"one more", {0, 1}, {0, 1, 2}, true},
      {"another frame", {0}, {2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderedText a(&document, context, model, ListOf(c.a));
    const RenderedText b(&document, context, model, ListOf(c.b));
    EXPECT_EQ(a.DiffersFrom(b), c.differ);
    EXPECT_EQ(b.DiffersFrom(a), c.differ);
  }
}

TEST_F(FrameListTest, ANewRenderingFlowsThroughThePreviousOnesFrames) {
  TXK::TextObject object(&document, context);
  object.model = model;
  object.view = AutoPtr<RenderedText>(new RenderedText(&document, context, model, ListOf({2, 0})));
  // The old rendering is not a view of the model: a new one is made.
  object.view->Detach();
  const AutoPtr<RenderedText> old = object.view;
  ASSERT_TRUE(object.EnsureRenderedText(nullptr, false));
  ASSERT_NE(object.view.Get(), old.Get());
  ASSERT_EQ(object.view->GetFrames().Size(), 2);
  EXPECT_EQ(object.view->FrameIndex(frames[2].Get()), 0);
  EXPECT_EQ(object.view->FrameIndex(frames[0].Get()), 1);
  EXPECT_FALSE(object.view->DiffersFrom(*old));
}

TEST_F(FrameListTest, AModelKeepsAnUndoableFrameListOnItsContext) {
  EXPECT_EQ(model->GetFrames().Size(), 0);
  EXPECT_EQ(model->FramesObject().Context(), context.Get());
  model->ModifyFrames().Append(frames[1]);
  ASSERT_EQ(model->GetFrames().Size(), 1);
  EXPECT_EQ(TXK::FrameIndexIn(model->GetFrames(), frames[1].Get()), 0);
  // A copy of the model starts with no frames of its own.
  const AutoPtr<TXK::TextModel> copy = TXK::TextModelFactory(&document, context).CreateCopy(*model);
  EXPECT_EQ(copy->GetFrames().Size(), 0);
}

}  // namespace
