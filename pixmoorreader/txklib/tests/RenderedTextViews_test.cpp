// A rendering's views and its answer to a finished undo or redo: a
// rendering that holds a state redraws the whole text, once, with a
// callback that always goes on; one without a state does nothing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "TXKRenderedText.h"
#include "TXKUndoContext.h"

namespace {

class View : public TXK::MRenderedViewReceiver {
public:
  void AreasChanged(const TXK::RectangleList&) override {}
};

// Records the redraws it is asked for; its state can be switched off.
class Rendering : public TXK::RenderedText {
public:
  // There is no document and no text, so a notification has nothing to lay out and its effect
  // shows only in the fields below.
  Rendering() : RenderedText(nullptr, TXK::CreateUndoContext(), TXK::AutoPtr<TXK::TextModel>()) {}
  bool HasState() const override { return hasState; }
  void TextDamaged(const TXK::DamageRecord& damage, TXK::MContinueCallback* callback) override {
    // The count and the damage are stored before the throw, so a failing redraw is still counted.
    ++redraws;
    last = damage;
    // Both ends of the progress range must answer true; a null callback leaves this false.
    continued = callback && callback->Continue(0) && callback->Continue(100);
    if (fail) throw std::runtime_error("update failed");
  }
  bool hasState = true;
  bool fail = false;
  int redraws = 0;
  bool continued = false;
  TXK::DamageRecord last;
};

TEST(RenderedTextViews, AViewIsListedOnce) {
  View a;
  View b;
  Rendering rendering;
  // Attaching a, a, b gives two entries: the repeat adds nothing and a keeps index 0.
  rendering.AttachView(&a);
  rendering.AttachView(&a);
  rendering.AttachView(&b);
  ASSERT_EQ(rendering.Views().ReceiverCount(), 2);
  EXPECT_EQ(rendering.Views().ReceiverAt(0), static_cast<TXK::MReceiver*>(&a));
  EXPECT_EQ(rendering.Views().ReceiverAt(1), static_cast<TXK::MReceiver*>(&b));
}

TEST(RenderedTextViews, AViewThatGoesLeavesTheList) {
  Rendering rendering;
  {
    // The inner scope destroys the view while the rendering lives on; without a Detach call, the
    // entry must go with the view.
    View gone;
    rendering.AttachView(&gone);
    ASSERT_EQ(rendering.Views().ReceiverCount(), 1);
  }
  EXPECT_EQ(rendering.Views().ReceiverCount(), 0);
}

TEST(RenderedTextUndo, UndoAndRedoDoneRedrawTheWholeText) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, and the call goes through
    // the notifier interface.
    void (*notify)(TXK::MUndoNotifier&);
  } const cases[] = {
      {"undo done", [](TXK::MUndoNotifier& n) { n.NotifyUndoDone(); }},
      {"redo done", [](TXK::MUndoNotifier& n) { n.NotifyRedoDone(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rendering rendering;
    c.notify(rendering);
    ASSERT_EQ(rendering.redraws, 1);
    EXPECT_EQ(rendering.last.start, 0);
    // The largest 32-bit value serves as the end, so the range from 0 covers a text of whatever
    // length.
    EXPECT_EQ(rendering.last.end, 2147483647);
    EXPECT_FALSE(rendering.last.range);
    EXPECT_EQ(rendering.last.oldEnd, -1);
    EXPECT_EQ(rendering.last.newEnd, -1);
    EXPECT_FALSE(rendering.last.trailing);
    EXPECT_TRUE(rendering.continued);

    // The same rendering is notified again, so the count staying at 1 shows that the state is
    // asked for at each notification.
    rendering.hasState = false;
    c.notify(rendering);
    EXPECT_EQ(rendering.redraws, 1);
  }
}

TEST(RenderedTextUndo, BeforeUndoNothingIsRedrawn) {
  Rendering rendering;
  rendering.NotifyUndo();
  rendering.NotifyRedo();
  EXPECT_EQ(rendering.redraws, 0);
}

TEST(RenderedTextUndo, AFailingRedrawGoesOnToTheCaller) {
  Rendering rendering;
  rendering.fail = true;
  // The exception must leave the notification with its type intact; the count of 1 then rules out
  // a second try.
  EXPECT_THROW(rendering.NotifyUndoDone(), std::runtime_error);
  EXPECT_EQ(rendering.redraws, 1);
}

}  // namespace
