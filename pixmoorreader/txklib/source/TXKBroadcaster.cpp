/*
 * Keeps the links between broadcasters and receivers in step on both sides. Attach and Detach
 * start at the broadcaster, change both lists and then call a hook with the index, through which a
 * typed subclass updates its cache. When either side is destroyed, it goes through its own list
 * and has the others drop their pointer to it. The pointers are not owned.
 */
#include "TXKBroadcaster.h"

namespace TXK {

Broadcaster::Broadcaster(std::int32_t growthStep) : receivers_(0, growthStep, false) {}

// Hooks called from here are the base's empty ones, since the derived part does not exist yet; a
// typed copy starts with an empty cache.
Broadcaster::Broadcaster(const Broadcaster& source)
    : TXKAlloc::Object(), receivers_(source.receivers_.Length(), 8, false) {
  for (std::int32_t i = 0; i < source.receivers_.Length(); ++i) Attach(source.receivers_[i], true);
}

Broadcaster::~Broadcaster() {
  for (std::int32_t i = 0; i < receivers_.Length(); ++i) receivers_[i]->RemoveBroadcaster(this);
  receivers_.RemoveAll();
  Broadcaster::ReceiversChanged();
}

void Broadcaster::ReceiverAdded(MReceiver*, std::int32_t) {}
void Broadcaster::ReceiverRemoved(std::int32_t) {}
void Broadcaster::ReceiversChanged() {}

std::int32_t Broadcaster::Find(MReceiver* receiver) const {
  ArrayIterator<MReceiver*> begin(const_cast<Array<MReceiver*>*>(&receivers_));
  ArrayIterator<MReceiver*> end(begin);
  end.ToEnd();
  return ArrayFind(begin, end, receiver).Index();
}

// Removing index 1 of A, B, C, D leaves A, D, C. The index must be valid.
void Broadcaster::RemoveAt(std::int32_t index) {
  const std::int32_t last = receivers_.Length() - 1;
  receivers_[index] = receivers_[last];
  receivers_.RemoveRange(last, last + 1);
}

void Broadcaster::Attach(MReceiver* receiver, bool skipSearch) {
  if (!receiver) return;
  if (!skipSearch && Find(receiver) != receivers_.Length()) return;
  const std::int32_t index = receivers_.Length();
  receivers_.Append(receiver);
  receiver->AddBroadcaster(this);
  // Called after the append, because the typed cache compares its length with the grown list.
  ReceiverAdded(receiver, index);
}

void Broadcaster::Detach(MReceiver* receiver) {
  const std::int32_t index = Find(receiver);
  if (index == receivers_.Length()) return;
  receiver->RemoveBroadcaster(this);
  RemoveAt(index);
  ReceiverRemoved(index);
}

bool Broadcaster::IsAttached(MReceiver* receiver) const { return Find(receiver) != receivers_.Length(); }

void Broadcaster::ReceiverGone(MReceiver* receiver) {
  // A receiver attached twice (search skipped) is listed twice: a dead one
  // must leave no entry behind.
  for (std::int32_t index = Find(receiver); index != receivers_.Length(); index = Find(receiver)) RemoveAt(index);
  ReceiversChanged();
}

MReceiver::MReceiver() : broadcasters_(4, false) {}

MReceiver::MReceiver(const MReceiver&) : broadcasters_(4, false) {}

MReceiver::~MReceiver() {
  // ReceiverGone does not call back into RemoveBroadcaster, so this list keeps its length during
  // the loop.
  for (std::int32_t i = 0; i < broadcasters_.Length(); ++i) broadcasters_[i]->ReceiverGone(this);
  broadcasters_.RemoveAll();
}

void MReceiver::AddBroadcaster(Broadcaster* broadcaster) {
  if (broadcaster && !IsAttachedTo(broadcaster)) broadcasters_.Append(broadcaster);
}

void MReceiver::RemoveBroadcaster(Broadcaster* broadcaster) {
  for (std::int32_t i = 0; i < broadcasters_.Length(); ++i) {
    if (broadcasters_[i] == broadcaster) {
      broadcasters_.RemoveRange(i, i + 1);
      return;
    }
  }
}

bool MReceiver::IsAttachedTo(Broadcaster* broadcaster) const {
  for (std::int32_t i = 0; i < broadcasters_.Length(); ++i)
    if (broadcasters_[i] == broadcaster) return true;
  return false;
}

}  // namespace TXK
