// The undo context of a document: the revision number, one record per
// transaction, the registered undoable objects and the notifiers told about
// transactions. Documents make their context disabled, so in this system
// nothing registers and the revision stays 0; temporary contexts record.
// Nothing here moves a revision number backwards (there is no undo driver).
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"

namespace TXK {

class BaseUndoObject;
class UndoContext;

// Something that holds undoable state.
class MUndoContainer {
public:
  virtual void CollectUndoObjects(Array<BaseUndoObject*>& out) const = 0;
  virtual bool HasState() const = 0;
  // True at the first collected object that can go to the revision.
  virtual bool CanRedoTo(std::int32_t revision) const;
  virtual bool CanUndoTo(std::int32_t revision) const;
  virtual ~MUndoContainer() = default;
};

// Told about undo, redo and transactions; every operation does nothing by
// default.
class MUndoNotifier {
public:
  virtual ~MUndoNotifier() = default;
  virtual void NotifyUndo() {}
  virtual void NotifyUndoDone() {}
  virtual void NotifyRedo() {}
  virtual void NotifyRedoDone() {}
  virtual void NotifyTransaction(std::int32_t, std::int32_t, void*) {}
  virtual void NotifyTransactionDone(std::int32_t, std::int32_t, void*) {}

protected:
  // Shared bodies for notifiers that treat redo like undo.
  void RedoAsUndo() { NotifyUndo(); }
  void RedoDoneAsUndoDone() { NotifyUndoDone(); }
};

// Also told of transactions that begin while transactions are inhibited or
// the context is disabled.
class MUndoNotifierEvenDuringInhibitor : public MUndoNotifier {
public:
  virtual void NotifyInhibitedTransaction(std::int32_t, std::int32_t, void*) {}
};

// Registered with a context; the history operations are the undoable
// values' own.
class BaseUndoObject : public TXKAlloc::Object, public MUndoContainer {
public:
  explicit BaseUndoObject(const AutoPtr<UndoContext>& context);
  BaseUndoObject(const BaseUndoObject& other);
  BaseUndoObject& operator=(const BaseUndoObject&) = delete;
  ~BaseUndoObject() override;

  void CollectUndoObjects(Array<BaseUndoObject*>& out) const override;
  bool CanRedoTo(std::int32_t) const override { return false; }
  bool CanUndoTo(std::int32_t) const override { return false; }
  virtual void UndoStep() = 0;
  virtual std::int32_t RedoStep() = 0;
  virtual void DiscardRedo() = 0;
  virtual void StashRedo(std::int32_t key) = 0;
  virtual void DropStash(std::int32_t key) = 0;
  virtual void RestoreStash(std::int32_t key) = 0;
  virtual void Purge(const std::int32_t range[2]) = 0;
  virtual void EmptyHook() = 0;

  UndoContext* Context() const { return context_.Get(); }
  // The counted handle, for members made in the same context.
  const AutoPtr<UndoContext>& ContextHandle() const { return context_; }
  BaseUndoObject** Slot() const { return slot_; }
  void ClearSlot() { slot_ = nullptr; }

private:
  void RegisterSelf();
  AutoPtr<UndoContext> context_;
  BaseUndoObject** slot_ = nullptr;
};

// Pointer-sized registration slots that never move: ten inline, then
// blocks of 1,024 in a list. Freed slots are reused last-freed first before
// the allocator grows.
class UndoSlotAllocator {
public:
  static constexpr std::int32_t kFirstSlots = 10;
  static constexpr std::int32_t kBlockSlots = 1024;

  UndoSlotAllocator();
  ~UndoSlotAllocator();
  UndoSlotAllocator(const UndoSlotAllocator&) = delete;
  UndoSlotAllocator& operator=(const UndoSlotAllocator&) = delete;

  BaseUndoObject** Allocate(BaseUndoObject* value);
  void Free(BaseUndoObject** slot);
  // Position counting the first block first; -1 outside every block.
  std::int32_t IndexOf(BaseUndoObject* const* slot) const;

  std::int32_t BlockCount() const { return blockCount_; }
  std::int32_t LiveCount() const { return liveCount_; }
  std::int32_t UsedInFirst() const { return current_ == 0 ? nextIndex_ : kFirstSlots; }
  // Every slot handed out so far, in index order (free ones included).
  template <class F>
  void ForEachSlot(F&& visit) const;
  template <class F>
  void ForEachFree(F&& visit) const {
    for (Slot* s = freeHead_; s; s = s->next) visit(&s->value);
  }

private:
  union Slot {
    BaseUndoObject* value;
    Slot* next;
  };
  struct Block : TXKAlloc::Object {
    Slot slots[kBlockSlots];
    Block* next = nullptr;
    Block* previous = nullptr;
  };
  Slot first_[kFirstSlots];
  Block* head_ = nullptr;     // circular list of the further blocks
  Block* current_ = nullptr;  // null: the first block
  std::int32_t nextIndex_ = 0;
  Slot* freeHead_ = nullptr;
  std::int32_t blockCount_ = 0;
  std::int32_t liveCount_ = 0;
  bool destroying_ = false;

  // NOLINTNEXTLINE(bugprone-sizeof-expression): a slot is meant to be one pointer wide
  static_assert(sizeof(Slot) == sizeof(BaseUndoObject*), "a slot is one pointer");
};

template <class F>
void UndoSlotAllocator::ForEachSlot(F&& visit) const {
  for (std::int32_t i = 0; i < UsedInFirst(); ++i) visit(&first_[i].value);
  if (!head_) return;
  const Block* b = head_;
  do {
    const std::int32_t used = b == current_ ? nextIndex_ : kBlockSlots;
    for (std::int32_t i = 0; i < used; ++i) visit(&b->slots[i].value);
    if (b == current_) return;
    b = b->next;
  } while (b != head_);
}

struct TransactionData {
  std::int32_t kind = 0;
  std::int32_t value = 0;
  std::int32_t reserved = 0;
};

struct TransactionState {
  std::int32_t began = 0;
  std::int32_t revision = 0;
  bool flag = false;
};

// Suppresses nested transactions on its context while it lives.
class UndoTransactionInhibitor {
public:
  UndoTransactionInhibitor() = default;
  explicit UndoTransactionInhibitor(UndoContext* context);
  UndoTransactionInhibitor(const UndoTransactionInhibitor&) = delete;
  UndoTransactionInhibitor& operator=(const UndoTransactionInhibitor&) = delete;
  virtual ~UndoTransactionInhibitor();

private:
  UndoContext* context_ = nullptr;
};

class UndoContext : public TXKAlloc::Object {
public:
  UndoContext();
  explicit UndoContext(bool disabled);
  UndoContext(const UndoContext&) = delete;
  UndoContext& operator=(const UndoContext&) = delete;
  ~UndoContext();

  std::int32_t RevisionNumber() const { return revision_; }
  bool IsDisabled() const { return disabled_; }
  TransactionState GetTransactionState() const { return state_; }
  std::int32_t SavedRevision() const { return savedRevision_; }
  std::int32_t InhibitorCount() const { return inhibitors_; }
  const Array<TransactionData>& Transactions() const { return transactions_; }
  const UndoSlotAllocator& Slots() const { return slots_; }
  std::int32_t NotifierCount() const { return notifiers_.Length(); }

  // Opens the next revision; the nested-transaction guard is constructed in
  // the caller's storage (guaranteed copy elision).
  UndoTransactionInhibitor BeginTransaction(std::int32_t kind, std::int32_t value, void* source);

  BaseUndoObject** Register(BaseUndoObject* object);
  void Unregister(BaseUndoObject* object);
  void AddNotifier(MUndoNotifier* notifier);
  void RemoveNotifier(MUndoNotifier* notifier);

private:
  friend class UndoTransactionInhibitor;
  void MarkSaved() { savedRevision_ = revision_; }
  void RebuildSnapshot();
  void ClearSnapshot() { snapshot_.Resize(0); }

  UndoSlotAllocator slots_;
  Array<MUndoNotifier*> notifiers_;
  Array<MUndoNotifierEvenDuringInhibitor*> proofNotifiers_;
  Array<BaseUndoObject* const*> snapshot_;
  bool registrationChanged_ = false;
  std::int32_t revision_ = 0;
  TransactionState state_;
  std::int32_t savedRevision_ = 0;
  std::int32_t inhibitors_ = 0;
  Array<TransactionData> transactions_;
  bool disabled_;
};

// A context made disabled: what documents, resource sets and glyph run
// buffers use.
AutoPtr<UndoContext> CreateUndoContext();

// Forwards to its owner only the undo steps that touch the watched
// containers; transactions always.
class UndoTrigger : public MUndoNotifier {
public:
  UndoTrigger() = default;
  UndoTrigger(const UndoTrigger&) = delete;
  UndoTrigger& operator=(const UndoTrigger&) = delete;
  ~UndoTrigger() override;

  void AddContainer(const MUndoContainer* container);
  void Arm(const AutoPtr<UndoContext>& context, MUndoNotifier* target);
  bool IsArmed() const { return context_ != nullptr; }
  std::int32_t ContainerCount() const { return containers_.Length(); }
  bool CanRedo() const;
  bool CanUndo() const;

  void NotifyUndo() override;
  void NotifyUndoDone() override;
  void NotifyRedo() override;
  void NotifyRedoDone() override;
  void NotifyTransaction(std::int32_t kind, std::int32_t value, void* source) override;
  void NotifyTransactionDone(std::int32_t kind, std::int32_t value, void* source) override;

private:
  bool AnyCan(bool redo) const;
  UndoContext* context_ = nullptr;
  StaticArray<const MUndoContainer*, 2> containers_;
  MUndoNotifier* target_ = nullptr;
};

}  // namespace TXK
