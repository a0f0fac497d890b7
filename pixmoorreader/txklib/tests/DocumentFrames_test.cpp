// The document finds a text object by a frame its rendering shows, and a
// changed frame or wrap path starts over the renderings that show it.
#include "TXKCompoundPath.h"
#include "TXKDocument.h"
#include "TXKRenderedText.h"
#include "TXKTextFrame.h"
#include "TXKTextModel.h"
#include "TXKTextObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::FrameList;
using TXK::TextFrame;
using TXK::TextObject;
using TXK::WrapPath;

// A rendering that counts its layouts (the whole-text compositions asked
// of it after it was made).
class CountingRendering : public TXK::RenderedText {
public:
  using TXK::RenderedText::RenderedText;
  void TextDamaged(const TXK::DamageRecord& change, TXK::MContinueCallback* callback) override {
    ++layouts;
    RenderedText::TextDamaged(change, callback);
  }
  int layouts = 0;
};

class DocumentFramesTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto& p : paths) p = ConstAutoResource<WrapPath>(AutoPtr<WrapPath>(new WrapPath()), nullptr);
    // Frames 0 and 1 wrap around path 0; frame 2 around path 1; frame 3 none.
    const std::vector<std::vector<int>> wraps = {{0}, {0}, {1}, {}};
    for (std::size_t i = 0; i < 4; ++i) {
      AutoPtr<TextFrame> frame(new TextFrame(context));
      for (int p : wraps[i]) frame->ModifyWrapPaths().Append(paths[p]);
      frames[i] = ConstAutoResource<TextFrame>(frame, nullptr);
    }
  }
  // A text object whose counting rendering flows through the given frames.
  AutoPtr<TextObject> AddShowing(std::initializer_list<int> shown, CountingRendering** rendering) {
    AutoPtr<TextObject> object = TXK::TextObjectFactory(&document).Create();
    object->model = TXK::TextModelFactory(&document, context).Create();
    FrameList list;
    for (int f : shown) list.Append(frames[f]);
    auto* r = new CountingRendering(&document, context, object->model, list);
    object->view = AutoPtr<TXK::RenderedText>(r);
    document.Objects().textObjects.Append(object);
    if (rendering) *rendering = r;
    return object;
  }
  TextFrame* Frame(int i) { return const_cast<TextFrame*>(frames[i].Get()); }
  WrapPath* Path(int i) { return const_cast<WrapPath*>(paths[i].Get()); }

  AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  TXK::Document document{context};
  ConstAutoResource<TextFrame> frames[4];
  ConstAutoResource<WrapPath> paths[2];
};

TEST_F(DocumentFramesTest, FindEntryForAFrameItsRenderingShows) {
  const AutoPtr<TextObject> plain = TXK::TextObjectFactory(&document).Create();  // no rendering
  document.Objects().textObjects.Append(plain);
  const AutoPtr<TextObject> first = AddShowing({0, 1}, nullptr);
  const AutoPtr<TextObject> second = AddShowing({2}, nullptr);
  const struct {
    int frame;
    const TextObject* object;
  } cases[] = {{1, first.Get()}, {0, first.Get()}, {2, second.Get()}, {2, second.Get()}, {3, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(document.FindEntryFor(static_cast<const TextFrame*>(Frame(c.frame))).Get(), c.object) << c.frame;
    // The answer is the one cached: the model lookup finds it there too.
    if (c.object) {
      EXPECT_EQ(document.FindEntryFor(c.object->model.Get()).Get(), c.object);
    }
  }
  // The frame no rendering shows emptied the cache.
  EXPECT_EQ(*first.OwnCounter(), 2);
  EXPECT_EQ(*second.OwnCounter(), 2);
}

TEST_F(DocumentFramesTest, AChangedFrameLaysOutTheRenderingThatShowsIt) {
  CountingRendering* a = nullptr;
  CountingRendering* b = nullptr;
  AddShowing({0, 1}, &a);
  AddShowing({2}, &b);
  document.ResourceChanged(Frame(1));
  EXPECT_EQ(a->layouts, 1);
  EXPECT_EQ(b->layouts, 0);
  document.ResourceChanged(Frame(3));  // shown by none
  EXPECT_EQ(a->layouts + b->layouts, 1);
}

TEST_F(DocumentFramesTest, AChangedWrapPathLaysOutEachRenderingUsingItOnce) {
  CountingRendering* a = nullptr;
  CountingRendering* b = nullptr;
  CountingRendering* c = nullptr;
  AddShowing({0, 1}, &a);  // path 0 twice
  AddShowing({2}, &b);     // path 1
  AddShowing({3, 0}, &c);  // path 0 through its second frame
  const struct {
    int path;
    int a, b, c;
  } steps[] = {{0, 1, 0, 1}, {1, 1, 1, 1}, {0, 2, 1, 2}};
  for (const auto& s : steps) {
    document.ResourceChanged(Path(s.path));
    EXPECT_EQ(a->layouts, s.a) << s.path;
    EXPECT_EQ(b->layouts, s.b) << s.path;
    EXPECT_EQ(c->layouts, s.c) << s.path;
  }
}

TEST_F(DocumentFramesTest, AFrameOrWrapPathAboutToChangeRenewsARenderingThatIsNoView) {
  // The renderings here are not views of their models, so making sure of a
  // rendering replaces them with fresh ones over the same frames.
  const AutoPtr<TextObject> first = AddShowing({0}, nullptr);
  const AutoPtr<TextObject> second = AddShowing({2}, nullptr);
  first->view->Detach();
  second->view->Detach();
  const TXK::RenderedText* before[2] = {first->view.Get(), second->view.Get()};
  document.ResourceWillChange(Frame(2));
  EXPECT_EQ(first->view.Get(), before[0]);
  ASSERT_NE(second->view.Get(), before[1]);
  EXPECT_TRUE(second->model->HasView(second->view.Get()));
  EXPECT_EQ(second->view->FrameIndex(frames[2].Get()), 0);

  document.ResourceWillChange(Path(0));
  EXPECT_NE(first->view.Get(), before[0]);
  EXPECT_EQ(first->view->FrameIndex(frames[0].Get()), 0);
  // Now a view: about to change again, it stays.
  const TXK::RenderedText* renewed = first->view.Get();
  document.ResourceWillChange(Path(0));
  EXPECT_EQ(first->view.Get(), renewed);
}

}  // namespace
