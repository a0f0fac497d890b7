// The queue view's own messages, broadcast on the view's station: what is
// selected and what state the queue is in. Each type ID is the hash of the
// class's name, computed once per class.
#pragma once

#include "QDR/Message.h"

namespace QVT::Frontend {

class EncodingItemSelectionChangeMsg : public QDR::MessageImpl<EncodingItemSelectionChangeMsg> {
public:
    explicit EncodingItemSelectionChangeMsg(bool hasEncodingItem) : mHasEncodingItem(hasEncodingItem) {}
    bool mHasEncodingItem;
};
class OnDropScannerSelectionChange : public QDR::MessageImpl<OnDropScannerSelectionChange> {};
class HasSelectedEditableWaitingItemMsg : public QDR::MessageImpl<HasSelectedEditableWaitingItemMsg> {};
class SelectedWaitingItemMsg : public QDR::MessageImpl<SelectedWaitingItemMsg> {
public:
    SelectedWaitingItemMsg(bool allSelectedWaiting, bool noSelectedWaiting)
        : mAllSelectedWaiting(allSelectedWaiting), mNoSelectedWaiting(noSelectedWaiting)
    {
    }
    bool mAllSelectedWaiting;
    bool mNoSelectedWaiting;
};
class BatchHasNoSelectedItemsMsg : public QDR::MessageImpl<BatchHasNoSelectedItemsMsg> {};
class BatchHasEncodingItem : public QDR::MessageImpl<BatchHasEncodingItem> {};
class BatchHasWaitingItemButNoEncodingAndPausedItem
    : public QDR::MessageImpl<BatchHasWaitingItemButNoEncodingAndPausedItem> {};
class BatchHasNoWaitingEncodingAndPausedItem : public QDR::MessageImpl<BatchHasNoWaitingEncodingAndPausedItem> {};
class ItemAddedToBatch : public QDR::MessageImpl<ItemAddedToBatch> {};
class ItemRemovedFromBatch : public QDR::MessageImpl<ItemRemovedFromBatch> {};
class ItemsMovedMsg : public QDR::MessageImpl<ItemsMovedMsg> {};

} // namespace QVT::Frontend
