// Lists that a call fills and empties, kept per thread so that the calls
// after the first allocate none.
#pragma once

namespace TXK {

// The thread's Lists while a call holds them. A call made while they are
// taken (from inside another call's callbacks) gets lists of its own. Lists
// with an Empty() are emptied when the call ends, so that nothing they hold
// outlives the call.
template <class Lists>
class ThreadLists {
public:
  ThreadLists() : shared_(Shared()), lists_(shared_.busy ? own_ : shared_.lists), taken_(!shared_.busy) {
    shared_.busy = true;
  }
  ~ThreadLists() {
    if constexpr (requires(Lists & l) { l.Empty(); }) lists_.Empty();
    if (taken_) shared_.busy = false;
  }
  ThreadLists(const ThreadLists&) = delete;
  ThreadLists& operator=(const ThreadLists&) = delete;

  Lists& operator*() { return lists_; }
  Lists* operator->() { return &lists_; }

private:
  struct Kept {
    bool busy = false;
    Lists lists;
  };
  static Kept& Shared() {
    thread_local Kept kept;
    return kept;
  }

  Kept& shared_;
  Lists own_;
  Lists& lists_;
  bool taken_;
};

}  // namespace TXK
