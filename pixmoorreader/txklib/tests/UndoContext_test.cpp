/*
 * Checks how an undo context opens revisions, tells its notifiers and manages the slots of
 * registered objects. Opening a transaction on an enabled context with no inhibitor in force adds
 * one revision and one record, sends the begin notices, has the registered objects discard their
 * redo state, and sends the done notices. The scripted object and the notifiers write into one
 * shared log, so a test can compare the order of all these calls as a single list. The trigger
 * test adds a filter between context and notifier that asks its containers' objects whether a step
 * concerns them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TXKException.h"
#include "TXKUndoContext.h"

namespace {

using TXK::AutoPtr;
using TXK::UndoContext;

// An undoable object whose state and redo discarding the test scripts.
class ScriptedObject : public TXK::BaseUndoObject {
public:
  // The base constructor registers the object, so with an enabled context it owns a slot from here
  // on. The log is borrowed and must outlive the object.
  ScriptedObject(const AutoPtr<UndoContext>& context, std::vector<std::string>* log, std::string name)
      : BaseUndoObject(context), log(log), name(std::move(name)) {}
  bool HasState() const override { return hasState; }
  // The revision asked about is ignored; a test sets the answer directly and so decides whether a
  // step seems to touch this object.
  bool CanRedoTo(std::int32_t) const override { return canRedo; }
  bool CanUndoTo(std::int32_t) const override { return canUndo; }
  void UndoStep() override {}
  std::int32_t RedoStep() override { return 0; }
  // Called when a new transaction opens. The name is logged before the hook runs, so the entry is
  // there whatever the hook creates or destroys.
  void DiscardRedo() override {
    log->push_back(name);
    if (onDiscard) onDiscard();
  }
  void StashRedo(std::int32_t) override {}
  void DropStash(std::int32_t) override {}
  void RestoreStash(std::int32_t) override {}
  void Purge(const std::int32_t*) override {}
  void EmptyHook() override {}

  std::vector<std::string>* log;
  std::string name;
  // True by default, because an object without state loses its slot at the next transaction.
  bool hasState = true;
  bool canRedo = false;
  bool canUndo = false;
  // Optional: an empty function tests as false and is not called.
  std::function<void()> onDiscard;
};

// Its base class makes it hear of transactions opened under an inhibitor too, which arrive as a
// separate "inhibited" notice instead of begin and done.
class LoggingNotifier : public TXK::MUndoNotifierEvenDuringInhibitor {
public:
  LoggingNotifier(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  void NotifyUndo() override { log->push_back(name + ":undo"); }
  void NotifyUndoDone() override { log->push_back(name + ":undoDone"); }
  void NotifyRedo() override { log->push_back(name + ":redo"); }
  void NotifyRedoDone() override { log->push_back(name + ":redoDone"); }
  void NotifyTransaction(std::int32_t k, std::int32_t v, void* s) override { Note("begin", k, v, s); }
  void NotifyTransactionDone(std::int32_t k, std::int32_t v, void* s) override { Note("done", k, v, s); }
  void NotifyInhibitedTransaction(std::int32_t k, std::int32_t v, void* s) override { Note("inhibited", k, v, s); }
  // Writes entries such as "a:begin:7,9,src". The source pointer is reduced to "src" or "null",
  // since its address differs from run to run.
  void Note(const char* what, std::int32_t k, std::int32_t v, void* s) {
    log->push_back(name + ":" + what + ":" + std::to_string(k) + "," + std::to_string(v) + "," + (s ? "src" : "null"));
  }
  std::vector<std::string>* log;
  std::string name;
};

// A plain notifier: not told of inhibited transactions.
class PlainNotifier : public TXK::MUndoNotifier {
public:
  explicit PlainNotifier(std::vector<std::string>* log) : log(log) {}
  void NotifyTransaction(std::int32_t, std::int32_t, void*) override { log->push_back("plain:begin"); }
  void NotifyTransactionDone(std::int32_t, std::int32_t, void*) override { log->push_back("plain:done"); }
  std::vector<std::string>* log;
};

// A default-constructed context records, in contrast to the one from TXK::CreateUndoContext().
AutoPtr<UndoContext> Enabled() { return AutoPtr<UndoContext>(new UndoContext()); }

TEST(UndoContextTest, NewContextStartsAtRevisionZeroWithOneEmptyRecord) {
  for (const AutoPtr<UndoContext>& context : {Enabled(), TXK::CreateUndoContext()}) {
    EXPECT_EQ(context->RevisionNumber(), 0);
    EXPECT_EQ(context->InhibitorCount(), 0);
    // The record at index 0 belongs to revision 0, so that later Transactions()[1] describes
    // revision 1 and so on.
    ASSERT_EQ(context->Transactions().Length(), 1);
    const TXK::TransactionData& first = context->Transactions()[0];
    EXPECT_EQ(first.kind, 0);
    EXPECT_EQ(first.value, 0);
    EXPECT_EQ(first.reserved, 0);
  }
  EXPECT_TRUE(TXK::CreateUndoContext()->IsDisabled());
  EXPECT_FALSE(Enabled()->IsDisabled());
}

TEST(UndoContextTest, TransactionOpensOneRevisionAndTellsNotifiersInOrder) {
  std::vector<std::string> log;
  AutoPtr<UndoContext> context = Enabled();
  LoggingNotifier a(&log, "a");
  PlainNotifier b(&log);
  // The order of registration matters: in each stage "a" is told before the plain notifier.
  context->AddNotifier(&a);
  context->AddNotifier(&b);
  int source = 0;
  { auto guard = context->BeginTransaction(7, 9, &source); }
  // The guard is already gone here, and the revision stays: ending the guard lifts the inhibition
  // but does not take back the transaction.
  EXPECT_EQ(context->RevisionNumber(), 1);
  EXPECT_EQ(context->GetTransactionState().revision, 1);
  ASSERT_EQ(context->Transactions().Length(), 2);
  EXPECT_EQ(context->Transactions()[1].kind, 7);
  EXPECT_EQ(context->Transactions()[1].value, 9);
  // All notifiers hear the begin before any hears the done, so the two stages are not interleaved
  // per notifier.
  EXPECT_EQ(log, (std::vector<std::string>{"a:begin:7,9,src", "plain:begin", "a:done:7,9,src", "plain:done"}));
  EXPECT_EQ(context->InhibitorCount(), 0);

  { auto guard = context->BeginTransaction(1, 2, nullptr); }
  EXPECT_EQ(context->RevisionNumber(), 2);
  ASSERT_EQ(context->Transactions().Length(), 3);
  EXPECT_EQ(context->Transactions()[2].kind, 1);
  // The context was declared before the notifiers and therefore outlives them, so the pointers it
  // keeps must be removed before they go out of scope.
  context->RemoveNotifier(&a);
  context->RemoveNotifier(&b);
}

TEST(UndoContextTest, NestedTransactionReachesOnlyInhibitorProofNotifiers) {
  std::vector<std::string> log;
  AutoPtr<UndoContext> context = Enabled();
  LoggingNotifier proof(&log, "p");
  PlainNotifier plain(&log);
  context->AddNotifier(&proof);
  context->AddNotifier(&plain);
  {
    // The guard of an open transaction counts as an inhibitor itself, which is why a transaction
    // begun inside it opens no further revision.
    auto outer = context->BeginTransaction(1, 1, nullptr);
    EXPECT_EQ(context->InhibitorCount(), 1);
    // Drops the outer transaction's notices, so the comparison below covers the inner one alone.
    log.clear();
    {
      // Raises the count to 2 although it opens no revision, so the outer transaction's inhibition
      // is still in force when this guard ends.
      auto inner = context->BeginTransaction(2, 3, nullptr);
      EXPECT_EQ(context->InhibitorCount(), 2);
    }
    EXPECT_EQ(context->RevisionNumber(), 1);
    // One notice for the inner transaction, with no matching done, and nothing for the plain
    // notifier.
    EXPECT_EQ(log, (std::vector<std::string>{"p:inhibited:2,3,null"}));
  }
  EXPECT_EQ(context->InhibitorCount(), 0);
  { auto again = context->BeginTransaction(4, 4, nullptr); }
  // The inhibited transaction used up no number, so the next one at count 0 gets revision 2.
  EXPECT_EQ(context->RevisionNumber(), 2);
  context->RemoveNotifier(&proof);
  context->RemoveNotifier(&plain);
}

TEST(UndoContextTest, DisabledContextRecordsNothing) {
  std::vector<std::string> log;
  AutoPtr<UndoContext> context = TXK::CreateUndoContext();
  ScriptedObject object(context, &log, "o");
  // A disabled context hands out no slot, neither through the constructor nor through a direct
  // Register() call.
  EXPECT_EQ(object.Slot(), nullptr);
  EXPECT_EQ(context->Register(&object), nullptr);
  { auto guard = context->BeginTransaction(1, 1, nullptr); }
  { auto guard = context->BeginTransaction(1, 1, nullptr); }
  EXPECT_EQ(context->RevisionNumber(), 0);
  EXPECT_EQ(context->Transactions().Length(), 1);
  // Neither transaction asked the object to discard redo state, which would have logged "o".
  EXPECT_TRUE(log.empty());

  TXK::UndoTrigger trigger;
  LoggingNotifier target(&log, "t");
  // Arming on a disabled context does nothing: the trigger stays unarmed and is not added as a
  // notifier.
  trigger.Arm(context, &target);
  EXPECT_FALSE(trigger.IsArmed());
  EXPECT_EQ(context->NotifierCount(), 0);
  // An inhibitor leaves a count of 0 at 0.
  { TXK::UndoTransactionInhibitor none(nullptr); }
  EXPECT_EQ(context->InhibitorCount(), 0);
}

TEST(UndoContextTest, ObjectsWithoutStateAreUnregisteredAndLeaveTheNextPass) {
  std::vector<std::string> log;
  AutoPtr<UndoContext> context = Enabled();
  ScriptedObject kept(context, &log, "kept");
  ScriptedObject stateless(context, &log, "stateless");
  // Cleared after construction, when the object already has its slot, so the null slot seen later
  // comes from the transaction and not from a failed registration.
  stateless.hasState = false;
  ASSERT_NE(stateless.Slot(), nullptr);
  { auto guard = context->BeginTransaction(1, 0, nullptr); }
  EXPECT_EQ(stateless.Slot(), nullptr);
  EXPECT_EQ(context->Slots().LiveCount(), 1);
  stateless.hasState = true;  // no longer registered: not visited
  log.clear();
  { auto guard = context->BeginTransaction(1, 0, nullptr); }
  EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
}

TEST(UndoContextTest, ObjectsMadeOrDestroyedInsideDiscardRedoLeaveThePassWhole) {
  std::vector<std::string> log;
  AutoPtr<UndoContext> context = Enabled();
  // Made with new because the hook deletes one of them in the middle of the pass, at a moment that
  // scopes could not express.
  auto* first = new ScriptedObject(context, &log, "first");
  auto* doomed = new ScriptedObject(context, &log, "doomed");
  auto* last = new ScriptedObject(context, &log, "last");
  ScriptedObject* born = nullptr;
  // The first object destroys the second and makes a new one (which takes
  // the freed slot, so it is visited in its place).
  first->onDiscard = [&] {
    delete doomed;
    doomed = nullptr;
    born = new ScriptedObject(context, &log, "born");
  };
  { auto guard = context->BeginTransaction(1, 0, nullptr); }
  // The pass goes by slot: "first" is in slot 0, "born" has taken over slot 1 from the deleted
  // object, and "last" is in slot 2. The deleted object is not called, and the new one is visited
  // once.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "born", "last"}));
  EXPECT_EQ(context->RevisionNumber(), 1);
  EXPECT_EQ(context->Slots().LiveCount(), 3);
  delete first;
  delete born;
  delete last;
  // Each destructor gave its slot back, including those of objects made or deleted during the
  // pass.
  EXPECT_EQ(context->Slots().LiveCount(), 0);
}

TEST(UndoContextTest, FreedSlotsAreReusedBeforeGrowthAndBlocksComeAt11And1035) {
  std::vector<std::string> log;
  AutoPtr<UndoContext> context = Enabled();
  std::vector<ScriptedObject*> objects;
  objects.reserve(10);
  for (int i = 0; i < 10; ++i) objects.push_back(new ScriptedObject(context, &log, "o"));
  // The first ten slots need no block, so BlockCount() is still 0.
  EXPECT_EQ(context->Slots().BlockCount(), 0);
  // A freed slot is handed out again, and no block is made.
  TXK::BaseUndoObject** freed = objects[4]->Slot();
  // Frees a slot in the middle, so the next object must fill this gap instead of being placed at
  // the end.
  delete objects[4];
  objects[4] = new ScriptedObject(context, &log, "again");
  EXPECT_EQ(objects[4]->Slot(), freed);
  EXPECT_EQ(context->Slots().BlockCount(), 0);

  objects.push_back(new ScriptedObject(context, &log, "eleventh"));
  EXPECT_EQ(context->Slots().BlockCount(), 1);
  EXPECT_EQ(context->Slots().IndexOf(objects.back()->Slot()), 10);
  while (objects.size() < 1034) objects.push_back(new ScriptedObject(context, &log, "o"));
  EXPECT_EQ(context->Slots().BlockCount(), 1);
  // The first block adds 1024 slots to the initial ten, so 1034 objects fit and this one needs a
  // second block. Slot numbers run on across blocks, which gives it index 1034.
  objects.push_back(new ScriptedObject(context, &log, "1035th"));
  EXPECT_EQ(context->Slots().BlockCount(), 2);
  EXPECT_EQ(context->Slots().IndexOf(objects.back()->Slot()), 1034);
  // Slots never move while live.
  EXPECT_EQ(*objects[4]->Slot(), objects[4]);
  // Addresses off a slot boundary or outside every block are refused.
  const auto* inside =
      reinterpret_cast<TXK::BaseUndoObject* const*>(reinterpret_cast<const char*>(objects[0]->Slot()) + 1);
  TXK::BaseUndoObject* outside = nullptr;
  // One byte past the first slot is within the storage but not on a slot boundary; the local
  // variable lies outside it altogether. Neither address is dereferenced.
  EXPECT_THROW(context->Slots().IndexOf(inside), TXK::BadPointerException);
  EXPECT_THROW(context->Slots().IndexOf(&outside), TXK::BadPointerException);
  for (ScriptedObject* o : objects) delete o;
  EXPECT_EQ(context->Slots().LiveCount(), 0);
}

// A container watched by a trigger: its objects are the scripted ones.
class Holder : public TXK::MUndoContainer {
public:
  explicit Holder(ScriptedObject* object) : object(object) {}
  // Hands the trigger the object whose canUndo and canRedo flags then decide which notices pass.
  void CollectUndoObjects(TXK::Array<TXK::BaseUndoObject*>& out) const override { out.Append(object); }
  bool HasState() const override { return true; }
  ScriptedObject* object;
};

TEST(UndoTriggerTest, ForwardsOnlyTheStepsThatTouchItsContainers) {
  std::vector<std::string> log;
  AutoPtr<UndoContext> context = Enabled();
  ScriptedObject object(context, &log, "o");
  Holder holder(&object);
  LoggingNotifier target(&log, "t");
  {
    TXK::UndoTrigger trigger;
    trigger.AddContainer(&holder);
    // Adding the same container again has no effect, so the count stays 1.
    trigger.AddContainer(&holder);
    EXPECT_EQ(trigger.ContainerCount(), 1);
    trigger.Arm(context, &target);
    ASSERT_TRUE(trigger.IsArmed());
    EXPECT_EQ(context->NotifierCount(), 1);

    // Unaffected containers: no undo or redo notice reaches the target.
    trigger.NotifyUndo();
    trigger.NotifyUndoDone();
    trigger.NotifyRedo();
    trigger.NotifyRedoDone();
    EXPECT_TRUE(log.empty());

    // An undo about to start and a redo just finished both find affected objects able to undo, so
    // these two notices pass on canUndo. NotifyUndoDone() depends on canRedo and is held back.
    object.canUndo = true;
    trigger.NotifyUndo();
    trigger.NotifyRedoDone();
    trigger.NotifyUndoDone();
    EXPECT_EQ(log, (std::vector<std::string>{"t:undo", "t:redoDone"}));
    log.clear();
    object.canUndo = false;
    // The mirror case: after an undo and before a redo, an affected object is able to redo.
    object.canRedo = true;
    trigger.NotifyUndoDone();
    trigger.NotifyRedo();
    EXPECT_EQ(log, (std::vector<std::string>{"t:undoDone", "t:redo"}));
    log.clear();

    // Transactions are forwarded whatever the containers.
    { auto guard = context->BeginTransaction(5, 6, nullptr); }
    // The "o" between the two notices comes from the object's DiscardRedo(), which shows that redo
    // state is discarded after the begin notices and before the done notices.
    EXPECT_EQ(log, (std::vector<std::string>{"t:begin:5,6,null", "o", "t:done:5,6,null"}));
  }
  // The trigger went out of scope while armed and took itself off the context, so no pointer to it
  // remains there.
  EXPECT_EQ(context->NotifierCount(), 0);
}

}  // namespace
