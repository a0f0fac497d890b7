// Undoable values: a value that keeps one version per revision of its undo
// context in which it was changed. Readers see the current version; writers
// get the current one when it belongs to the context's revision, else a
// fresh copy stamped with it.
#pragma once

#include <cstdint>
#include <utility>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBlockAllocator.h"
#include "TXKUndoContext.h"

namespace TXK {

// One version: the value and the revision it belongs to.
template <class T>
struct ObjectRevision {
  T value;
  std::int32_t revision = 0;
};

template <class T>
class UncompressedUndoObject : public BaseUndoObject {
public:
  using Revision = ObjectRevision<T>;

  // The first version is stamped with the context's revision at construction, or 0 without a
  // context. CanRedoTo later compares against that stamp when the creation itself was undone.
  UncompressedUndoObject(const T& initial, const AutoPtr<UndoContext>& context, std::int32_t parameter = 0)
      : BaseUndoObject(context), versions_(5), parameter_(parameter) {
    versions_.Append(Revision{initial, ContextRevision()});
  }
  UncompressedUndoObject(const UncompressedUndoObject& other)
      : BaseUndoObject(other), versions_(8), current_(other.current_), parameter_(other.parameter_) {
    versions_ = other.versions_;
    // Nodes are appended at the tail so that the copy keeps the source's order. PopStashesAbove
    // looks only at the head, so a reversed list would break dropping and restoring by key.
    Stash** tail = &stash_;
    for (const Stash* s = other.stash_; s; s = s->next) {
      *tail = new Stash(s->key, s->versions, nullptr);
      tail = &(*tail)->next;
    }
  }
  UncompressedUndoObject& operator=(const UncompressedUndoObject&) = delete;
  ~UncompressedUndoObject() override {
    while (stash_) {
      Stash* next = stash_->next;
      delete stash_;
      stash_ = next;
    }
  }

  // Needs HasState: once the first version has been undone, current_ equals the length and there
  // is no element to return.
  const T& Current() const { return versions_[current_].value; }
  // Gives the first revision another stamp (a value that belongs to no
  // undoable step yet).
  void StampInitialRevision(std::int32_t revision) {
    if (versions_.Length() > 0) versions_[0].revision = revision;
  }

  // Returns a value that may be changed at the context's revision, adding a version only when
  // needed. With versions at 0 and 3 and the context at 5, a write from the second version adds
  // one stamped 5, and the value at 3 stays for undo. While the revision stays 0, a version
  // stamped 0 is changed in place and no history grows.
  T& Writable() {
    Revision& cur = versions_[current_];
    const std::int32_t r = ContextRevision();
    if (cur.revision >= r) return cur.value;
    // A current version equal to its predecessor carries no change of its own, so it is restamped
    // instead of copied. With equal versions at 3 and 5 and the context at 7, the one at 5 becomes
    // 7 and the count stays the same.
    if (current_ > 0 && ValuesMergeable(cur, versions_[current_ - 1])) {
      cur.revision = r;
      return cur.value;
    }
    T copy = cur.value;
    // Inserting may move the elements, so cur is not used after this and the result is indexed
    // afresh. Versions beyond the insertion point are kept; only DiscardRedo, RestoreStash or
    // Purge removes them.
    versions_.Insert(current_ + 1, Revision{std::move(copy), r});
    ++current_;
    return versions_[current_].value;
  }

  bool HasState() const override { return current_ < versions_.Length(); }

  bool CanUndoTo(std::int32_t revision) const override { return HasState() && revision < versions_[current_].revision; }

  // The next version must carry exactly the given revision. Without state the next one is the
  // first version, because redoing then brings the object back into being.
  bool CanRedoTo(std::int32_t revision) const override {
    if (versions_.Length() == 0) return false;
    if (!HasState()) return versions_[0].revision == revision;
    if (current_ + 1 >= versions_.Length()) return false;
    return versions_[current_ + 1].revision == revision;
  }

  // Stepping back from the first version sets current_ to the length, which is the mark for no
  // state. RedoStep turns that mark back into index 0.
  void UndoStep() override { current_ = current_ == 0 ? versions_.Length() : current_ - 1; }

  std::int32_t RedoStep() override {
    current_ = HasState() ? current_ + 1 : 0;
    return current_;
  }

  void DiscardRedo() override {
    if (HasState()) versions_.RemoveRange(current_ + 1, versions_.Length());
  }

  // Copies the versions after the current one into a new head node and leaves versions_ as it is.
  // With four versions and index 1 current, those at 2 and 3 are copied. Nothing is stashed when
  // there is nothing to redo.
  void StashRedo(std::int32_t key) override {
    if (!HasState() || current_ + 1 >= versions_.Length()) return;
    Stash* node = new Stash(key, Array<Revision>(versions_.Length() - current_ - 1, versions_.GrowthStep()), stash_);
    for (std::int32_t i = current_ + 1; i < versions_.Length(); ++i) node->versions.Append(versions_[i]);
    stash_ = node;
  }

  // Stashes with higher keys go too. This counts on keys rising from one StashRedo to the next, so
  // that the highest is at the head.
  void DropStash(std::int32_t key) override {
    if (!HasState()) return;
    PopStashesAbove(key);
    if (stash_ && stash_->key == key) PopStash();
  }

  // The present redo versions are removed even when no stash has the key; a matching stash then
  // takes their place and is used up.
  void RestoreStash(std::int32_t key) override {
    if (!HasState()) return;
    versions_.RemoveRange(current_ + 1, versions_.Length());
    PopStashesAbove(key);
    if (stash_ && stash_->key == key) {
      for (std::int32_t i = 0; i < stash_->versions.Length(); ++i) versions_.Append(stash_->versions[i]);
      PopStash();
    }
  }

  // Removes versions whose revisions fall in the range, but only from one end of the history,
  // never from the middle. With versions at 0, 2, 4 and 6 and the range 0 to 4, the first two go,
  // the one at 4 stays and takes the stamp 0, and a current index of 3 becomes 1.
  void Purge(const std::int32_t range[2]) override {
    const std::int32_t count = versions_.Length();
    if (count == 0) return;
    std::int32_t i = 0;
    while (i < count && versions_[i].revision < range[0]) ++i;
    if (i == count) return;
    std::int32_t end;
    const UndoContext* context = Context();
    // A range reaching one past the transaction's began value takes the whole tail. Otherwise end
    // stops at the last version inside the range, which survives because it holds the value the
    // range ended with.
    if (context && range[1] == context->GetTransactionState().began + 1) {
      end = count;
    } else {
      std::int32_t k = i;
      while (k + 1 < count && versions_[k + 1].revision <= range[1]) ++k;
      end = k;
    }
    const std::int32_t length = end - i;
    if (length <= 0) return;
    // An object that has state must keep at least one version; the list may become empty only when
    // the creation is undone.
    if (length == count && HasState()) return;
    if (i != 0 && end != count) return;
    if (current_ >= i) {
      std::int32_t lowered = current_ - (length < current_ ? length : current_);
      current_ = lowered < 0 || lowered > count - length ? count - length : lowered;
    } else if (current_ == count) {
      current_ = count - length;
    }
    // The oldest survivor inherits the creation stamp, so CanRedoTo still recognises the revision
    // at which the object came into being.
    const std::int32_t creation = versions_[0].revision;
    versions_.RemoveRange(i, end);
    if (versions_.Length() > 0) versions_[0].revision = creation;
  }

  void EmptyHook() override {}

  // Asked by Writable before it adds a version. With false, each newer revision that writes gets a
  // version of its own.
  virtual bool ValuesMergeable(const Revision&, const Revision&) const { return false; }

  // History access, for tests and diagnostics.
  std::int32_t VersionCount() const { return versions_.Length(); }
  const Revision& Version(std::int32_t index) const { return versions_[index]; }
  std::int32_t CurrentIndex() const { return current_; }
  std::int32_t Parameter() const { return parameter_; }
  std::int32_t StashCount() const {
    std::int32_t n = 0;
    for (const Stash* s = stash_; s; s = s->next) ++n;
    return n;
  }

protected:
  std::int32_t ContextRevision() const {
    const UndoContext* context = Context();
    return context ? context->RevisionNumber() : 0;
  }

private:
  struct Stash : TXKAlloc::Object {
    Stash(std::int32_t k, const Array<Revision>& v, Stash* n) : key(k), versions(v), next(n) {}
    std::int32_t key;
    Array<Revision> versions;
    Stash* next;
  };
  void PopStash() {
    Stash* next = stash_->next;
    delete stash_;
    stash_ = next;
  }
  void PopStashesAbove(std::int32_t key) {
    while (stash_ && stash_->key > key) PopStash();
  }

  // Ordered from oldest to newest, with redo versions after current_.
  StaticArray<Revision, 1> versions_;
  Stash* stash_ = nullptr;
  // Runs from 0 to the length inclusive; the length itself means no state.
  std::int32_t current_ = 0;
  std::int32_t parameter_ = 0;
};

// Folds a version into an equal predecessor.
template <class T>
class UndoObject : public UncompressedUndoObject<T> {
public:
  using UncompressedUndoObject<T>::UncompressedUndoObject;
  using Revision = typename UncompressedUndoObject<T>::Revision;
  bool ValuesMergeable(const Revision& newer, const Revision& older) const override {
    return newer.value == older.value;
  }
};

// Can be changed while the history stands on an older version: the change
// goes to a working copy folded into the current version at the next
// history operation, so the redo versions survive it.
template <class T>
class TransientUndoObject : public UncompressedUndoObject<T> {
  using Base = UncompressedUndoObject<T>;

public:
  using Base::Base;
  TransientUndoObject(const TransientUndoObject& other) : Base(other), working_(other.working_) {}

  void MakeTransient() {
    if (working_ || CountingSuspended()) return;
    working_ = AutoPtr<T>(new T(this->Current()));
  }
  // Overwrites the current version in place without changing its stamp, so neither the version
  // count nor the redo versions are affected. While counting is suspended the working copy is kept
  // for a later call.
  void CommitTransient() {
    if (!working_ || CountingSuspended()) return;
    const_cast<T&>(this->Current()) = *working_;
    working_ = AutoPtr<T>();
  }
  bool HasTransient() const { return working_.Get() != nullptr; }

  // The engine's reading and writing patterns.
  const T& Read() const { return working_ && !CountingSuspended() ? *working_ : this->Current(); }
  // At the newest version this is an ordinary write. With redo versions ahead, Writable could
  // insert a version before them, so the change goes to the working copy instead.
  T& Write() {
    if (this->CurrentIndex() + 1 >= this->VersionCount()) return this->Writable();
    MakeTransient();
    // No working copy while counting is suspended: the change goes to the
    // current version, which is what Read shows then.
    if (!working_) return const_cast<T&>(this->Current());
    return *working_;
  }

  void UndoStep() override {
    if (!this->CanUndoTo(this->ContextRevision())) return;
    // The commit must come before the step, since it writes to whichever version is current;
    // afterwards the edit would land in the older one.
    CommitTransient();
    Base::UndoStep();
  }
  // A result of 0 means either that no step was taken or that the first version came back from no
  // state.
  std::int32_t RedoStep() override {
    if (!this->CanRedoTo(this->ContextRevision())) return 0;
    CommitTransient();
    return Base::RedoStep();
  }
  void DiscardRedo() override {
    Base::DiscardRedo();
    // With the redo versions gone, Write changes the current version directly. A working copy left
    // behind would hide those changes from Read.
    CommitTransient();
  }
  void StashRedo(std::int32_t key) override {
    CommitTransient();
    Base::StashRedo(key);
  }
  void DropStash(std::int32_t key) override {
    CommitTransient();
    Base::DropStash(key);
  }
  void RestoreStash(std::int32_t key) override {
    CommitTransient();
    Base::RestoreStash(key);
  }
  void Purge(const std::int32_t range[2]) override {
    Base::Purge(range);
    // Purging may leave the current version as the newest, and then the working copy is folded in
    // for the same reason as in DiscardRedo.
    if (this->HasState() && this->CurrentIndex() + 1 == this->VersionCount()) CommitTransient();
  }

private:
  AutoPtr<T> working_;
};

// A counted handle to an undoable element on the heap; copies share it.
template <class T>
using AutoUndoObject = AutoPtr<UncompressedUndoObject<T>>;

}  // namespace TXK
