/*
 * Keeps track of the undo objects living in a context and moves that context to a new revision. An
 * object takes a slot when constructed and gives it back when destroyed; starting a transaction
 * walks a snapshot of those slots, discards redo history, drops objects without state and then
 * records the transaction under the new revision number. The inhibitor handed back holds off
 * nested transactions while it lives. A trigger sits between a context and one target and passes
 * undo and redo notices on only when one of its containers takes part. A disabled context accepts
 * neither registrations nor notifiers.
 */
#include "TXKUndoContext.h"

#include "TXKException.h"

namespace TXK {

namespace {
constexpr std::int32_t kCollectRoom = 256;
}

// One collected object that can reach the revision is enough; a container that collects nothing
// answers false.
bool MUndoContainer::CanRedoTo(std::int32_t revision) const {
  StaticArray<BaseUndoObject*, kCollectRoom> objects;
  CollectUndoObjects(objects);
  for (std::int32_t i = 0; i < objects.Length(); ++i)
    if (objects[i]->CanRedoTo(revision)) return true;
  return false;
}

bool MUndoContainer::CanUndoTo(std::int32_t revision) const {
  StaticArray<BaseUndoObject*, kCollectRoom> objects;
  CollectUndoObjects(objects);
  for (std::int32_t i = 0; i < objects.Length(); ++i)
    if (objects[i]->CanUndoTo(revision)) return true;
  return false;
}

// ---- BaseUndoObject

BaseUndoObject::BaseUndoObject(const AutoPtr<UndoContext>& context) : context_(context) { RegisterSelf(); }

// A copy joins the same context but registers under a slot of its own, since a slot points back at
// exactly one object.
BaseUndoObject::BaseUndoObject(const BaseUndoObject& other)
    : TXKAlloc::Object(), MUndoContainer(), context_(other.context_) {
  RegisterSelf();
}

// The slot stays null without a context, while counting is suspended or in a disabled context;
// Unregister relies on that null to do nothing.
void BaseUndoObject::RegisterSelf() {
  if (!CountingSuspended() && context_) slot_ = context_->Register(this);
}

BaseUndoObject::~BaseUndoObject() {
  if (!CountingSuspended() && context_) context_->Unregister(this);
}

void BaseUndoObject::CollectUndoObjects(Array<BaseUndoObject*>& out) const {
  out.Append(const_cast<BaseUndoObject*>(this));
}

// ---- UndoSlotAllocator

UndoSlotAllocator::UndoSlotAllocator() = default;

// The blocks form a ring, so the walk ends on coming back to the head, and each next pointer is
// read before its block is deleted.
UndoSlotAllocator::~UndoSlotAllocator() {
  destroying_ = true;
  if (head_) {
    Block* b = head_;
    do {
      Block* next = b->next;
      delete b;
      b = next;
    } while (b != head_);
  }
  head_ = current_ = nullptr;
  blockCount_ = 0;
}

BaseUndoObject** UndoSlotAllocator::Allocate(BaseUndoObject* value) {
  if (destroying_) {
    // Never handed back: a slot of its own for the rest of the tear-down.
    auto* own = new BaseUndoObject*(value);
    return own;
  }
  Slot* slot;
  // Freed slots are reused first, the latest freed one foremost, so the fill position moves only
  // when none is free.
  if (freeHead_) {
    slot = freeHead_;
    freeHead_ = slot->next;
  } else {
    // Without a current block the slots come from the inline first_ array; nextIndex_ counts
    // within whichever of the two is being filled.
    const std::int32_t capacity = current_ ? kBlockSlots : kFirstSlots;
    if (nextIndex_ == capacity) {
      // A block already in the ring after the current one is used before a new one is made;
      // reaching the head again means there is none.
      Block* next = current_ ? (current_->next == head_ ? nullptr : current_->next) : head_;
      if (!next) {
        Block* fresh = new Block();
        if (!head_) {
          head_ = fresh;
          fresh->next = fresh->previous = fresh;
        } else {
          // The new block goes in before the head, at the ring's end, so the numbers IndexOf gives
          // to existing slots do not change.
          Block* last = head_->previous;
          fresh->previous = last;
          fresh->next = head_;
          last->next = fresh;
          head_->previous = fresh;
        }
        ++blockCount_;
        next = fresh;
      }
      current_ = next;
      nextIndex_ = 0;
    }
    slot = current_ ? &current_->slots[nextIndex_] : &first_[nextIndex_];
    ++nextIndex_;
  }
  slot->value = value;
  ++liveCount_;
  return &slot->value;
}

void UndoSlotAllocator::Free(BaseUndoObject** slot) {
  if (destroying_ || !slot) return;
  // The caller holds the address of the slot's value, so this cast needs value to sit at the very
  // start of Slot.
  Slot* s = reinterpret_cast<Slot*>(slot);
  s->next = freeHead_;
  freeHead_ = s;
  --liveCount_;
}

// Numbers slots in storage order: the inline ones first, then each block in ring order. Slot 3 of
// the second block is kFirstSlots + kBlockSlots + 3. An address inside a block but between slot
// starts throws, as does one found nowhere.
std::int32_t UndoSlotAllocator::IndexOf(BaseUndoObject* const* slot) const {
  const auto* address = reinterpret_cast<const unsigned char*>(slot);
  auto find = [&](const Slot* begin, std::int32_t count, std::int32_t base) -> std::int32_t {
    const auto* from = reinterpret_cast<const unsigned char*>(begin);
    const auto* to = reinterpret_cast<const unsigned char*>(begin + count);
    if (address < from || address >= to) return -1;
    const auto offset = static_cast<std::size_t>(address - from);
    if (offset % sizeof(Slot) != 0) throw BadPointerException("txklib/source/TXKBlockAllocator", 329);
    return base + static_cast<std::int32_t>(offset / sizeof(Slot));
  };
  std::int32_t index = find(first_, kFirstSlots, 0);
  if (index >= 0) return index;
  if (head_) {
    std::int32_t base = kFirstSlots;
    const Block* b = head_;
    do {
      index = find(b->slots, kBlockSlots, base);
      if (index >= 0) return index;
      base += kBlockSlots;
      b = b->next;
    } while (b != head_);
  }
  throw BadPointerException("txklib/source/TXKBlockAllocator", 372);
}

// ---- UndoTransactionInhibitor

UndoTransactionInhibitor::UndoTransactionInhibitor(UndoContext* context) : context_(context) {
  if (context_) ++context_->inhibitors_;
}

UndoTransactionInhibitor::~UndoTransactionInhibitor() {
  if (context_ && context_->inhibitors_ > 0) --context_->inhibitors_;
}

// ---- UndoContext

UndoContext::UndoContext()
    : notifiers_(0, 128), proofNotifiers_(0, 4), snapshot_(0, 8), transactions_(0, 512), disabled_(false) {
  transactions_.Append(TransactionData{});
  MarkSaved();
}

UndoContext::UndoContext(bool disabled)
    : notifiers_(0, 8), proofNotifiers_(0, 8), snapshot_(0, 8), transactions_(0, 8), disabled_(disabled) {
  transactions_.Append(TransactionData{});
  MarkSaved();
}

UndoContext::~UndoContext() = default;

// The context made here is disabled: objects in it get no slot, and BeginTransaction leaves its
// revision alone.
AutoPtr<UndoContext> CreateUndoContext() { return AutoPtr<UndoContext>(new UndoContext(true)); }

BaseUndoObject** UndoContext::Register(BaseUndoObject* object) {
  if (disabled_) return nullptr;
  BaseUndoObject** slot = slots_.Allocate(object);
  registrationChanged_ = true;
  return slot;
}

void UndoContext::Unregister(BaseUndoObject* object) {
  if (disabled_ || !object->Slot()) return;
  slots_.Free(object->Slot());
  // Clearing the slot makes a second call harmless: an object dropped by BeginTransaction comes
  // here again from its destructor.
  object->ClearSlot();
  registrationChanged_ = true;
}

void UndoContext::AddNotifier(MUndoNotifier* notifier) {
  if (disabled_) return;
  notifiers_.Append(notifier);
  // Such a notifier stands in both lists, so it hears normal transactions through the first and
  // inhibited ones through the second.
  if (auto* proof = dynamic_cast<MUndoNotifierEvenDuringInhibitor*>(notifier)) proofNotifiers_.Append(proof);
}

void UndoContext::RemoveNotifier(MUndoNotifier* notifier) {
  for (std::int32_t i = 0; i < notifiers_.Length(); ++i)
    if (notifiers_[i] == notifier) {
      notifiers_.RemoveRange(i, i + 1);
      break;
    }
  if (auto* proof = dynamic_cast<MUndoNotifierEvenDuringInhibitor*>(notifier))
    for (std::int32_t i = 0; i < proofNotifiers_.Length(); ++i)
      if (proofNotifiers_[i] == proof) {
        proofNotifiers_.RemoveRange(i, i + 1);
        break;
      }
}

// Takes every slot, then blanks the free ones, which hold no live object. This works by position,
// so ForEachSlot must visit slots in the order IndexOf numbers them.
void UndoContext::RebuildSnapshot() {
  snapshot_.Resize(0);
  slots_.ForEachSlot([this](BaseUndoObject* const* slot) { snapshot_.Append(slot); });
  slots_.ForEachFree([this](BaseUndoObject* const* slot) {
    const std::int32_t index = slots_.IndexOf(slot);
    if (index >= 0 && index < snapshot_.Length()) snapshot_[index] = nullptr;
  });
  registrationChanged_ = false;
}

// Inside another transaction, or in a disabled context, only the proof notifiers are told and the
// revision stays. The returned inhibitor raises the count in either case, so nesting unwinds one
// level per destroyed inhibitor.
UndoTransactionInhibitor UndoContext::BeginTransaction(std::int32_t kind, std::int32_t value, void* source) {
  if (inhibitors_ != 0 || disabled_) {
    for (std::int32_t i = 0; i < proofNotifiers_.Length(); ++i)
      proofNotifiers_[i]->NotifyInhibitedTransaction(kind, value, source);
    return UndoTransactionInhibitor(this);
  }
  for (std::int32_t i = 0; i < notifiers_.Length(); ++i) notifiers_[i]->NotifyTransaction(kind, value, source);
  RebuildSnapshot();
  // The length is read again each round: DiscardRedo may register or
  // destroy objects, which rebuilds the snapshot under the running index.
  for (std::int32_t i = 0; i < snapshot_.Length(); ++i) {
    BaseUndoObject* const* slot = snapshot_[i];
    if (!slot) continue;
    BaseUndoObject* object = *slot;
    if (object->HasState()) {
      object->DiscardRedo();
      // Slots keep their positions, so the running index still points at the same slot after the
      // rebuild.
      if (registrationChanged_) RebuildSnapshot();
    } else {
      // Only the slot is given up; the object itself lives on. The walk is already past this
      // entry, so the snapshot needs no rebuild for it.
      Unregister(object);
    }
  }
  ClearSnapshot();
  ++revision_;
  state_.revision = revision_;
  // Entries from the new revision on belong to redo steps just discarded. With six entries and a
  // new revision of 3, the list is cut to three and the new entry lands at index 3.
  transactions_.Resize(revision_ < transactions_.Length() ? revision_ : transactions_.Length());
  transactions_.Insert(transactions_.Length() < revision_ ? transactions_.Length() : revision_,
                       TransactionData{kind, value, 0});
  for (std::int32_t i = 0; i < notifiers_.Length(); ++i) notifiers_[i]->NotifyTransactionDone(kind, value, source);
  return UndoTransactionInhibitor(this);
}

// ---- UndoTrigger

UndoTrigger::~UndoTrigger() {
  if (context_) context_->RemoveNotifier(this);
}

// Containers are held by plain pointer and listed once, however often they are added.
void UndoTrigger::AddContainer(const MUndoContainer* container) {
  for (std::int32_t i = 0; i < containers_.Length(); ++i)
    if (containers_[i] == container) return;
  containers_.Append(container);
}

// With a null or disabled context the trigger stays as it was and takes no target.
void UndoTrigger::Arm(const AutoPtr<UndoContext>& context, MUndoNotifier* target) {
  if (!context || context->IsDisabled()) return;
  context_ = context.Get();
  context_->AddNotifier(this);
  target_ = target;
}

bool UndoTrigger::AnyCan(bool redo) const {
  if (!context_) return false;
  // Looks one step from the current revision: at 5, redo asks about 6 and undo about 4.
  const std::int32_t revision = context_->RevisionNumber() + (redo ? 1 : -1);
  for (std::int32_t i = 0; i < containers_.Length(); ++i) {
    const MUndoContainer* c = containers_[i];
    if (!c->HasState()) continue;
    StaticArray<BaseUndoObject*, kCollectRoom> objects;
    c->CollectUndoObjects(objects);
    for (std::int32_t k = 0; k < objects.Length(); ++k)
      if (redo ? objects[k]->CanRedoTo(revision) : objects[k]->CanUndoTo(revision)) return true;
  }
  return false;
}

bool UndoTrigger::CanRedo() const { return AnyCan(true); }
bool UndoTrigger::CanUndo() const { return AnyCan(false); }

void UndoTrigger::NotifyUndo() {
  if (target_ && CanUndo()) target_->NotifyUndo();
}
void UndoTrigger::NotifyUndoDone() {
  // The question is reversed after the step: once the revision has gone from 5 to 4, the change
  // just undone is the one redo would bring back. NotifyRedoDone mirrors this.
  if (target_ && CanRedo()) target_->NotifyUndoDone();
}
void UndoTrigger::NotifyRedo() {
  if (target_ && CanRedo()) target_->NotifyRedo();
}
void UndoTrigger::NotifyRedoDone() {
  if (target_ && CanUndo()) target_->NotifyRedoDone();
}
void UndoTrigger::NotifyTransaction(std::int32_t kind, std::int32_t value, void* source) {
  // Transaction notices pass unfiltered, whether or not a container has changes.
  if (target_) target_->NotifyTransaction(kind, value, source);
}
void UndoTrigger::NotifyTransactionDone(std::int32_t kind, std::int32_t value, void* source) {
  if (target_) target_->NotifyTransactionDone(kind, value, source);
}

}  // namespace TXK
