// Circular doubly linked list with a sentinel node; nodes come from the
// engine's allocation hook.
#pragma once

#include <cstdint>
#include <new>

#include "TXKAlloc.h"

namespace TXK {

template <class T>
class List {
public:
  using value_type = T;

  struct NodeBase {
    NodeBase* next;
    NodeBase* previous;
  };
  struct Node : NodeBase, TXKAlloc::Object {
    explicit Node(const T& v) : value(v) {}
    T value;
  };

  List() : sentinel_(&head_), size_(0) { head_.next = head_.previous = &head_; }
  List(const List& source) : List() {
    for (const NodeBase* n = source.First(); n != source.Sentinel(); n = n->next)
      InsertBefore(Sentinel(), static_cast<const Node*>(n)->value);
  }
  List& operator=(const List& source) {
    if (this != &source) {
      List copy(source);
      Clear();
      while (copy.Size() > 0) {
        InsertBefore(Sentinel(), Value(copy.First()));
        copy.Remove(copy.First());
      }
    }
    return *this;
  }
  ~List() { Clear(); }

  NodeBase* Sentinel() { return sentinel_; }
  const NodeBase* Sentinel() const { return sentinel_; }
  NodeBase* First() { return sentinel_->next; }
  const NodeBase* First() const { return sentinel_->next; }
  NodeBase* Last() { return sentinel_->previous; }
  const NodeBase* Last() const { return sentinel_->previous; }
  std::int32_t Size() const { return size_; }
  bool IsLinkedToItself() const { return head_.next == &head_ && head_.previous == &head_; }

  static T& Value(NodeBase* node) { return static_cast<Node*>(node)->value; }
  static const T& Value(const NodeBase* node) { return static_cast<const Node*>(node)->value; }

  // Inserts a copy before the node (before the sentinel: appends).
  NodeBase* InsertBefore(NodeBase* node, const T& value) {
    Node* fresh = new Node(value);
    LinkBefore(node, fresh);
    return fresh;
  }
  void Append(const T& value) { InsertBefore(Sentinel(), value); }

  // Links a node made elsewhere (from the engine's hook) before the node.
  void LinkBefore(NodeBase* node, NodeBase* fresh) {
    fresh->next = node;
    fresh->previous = node->previous;
    node->previous->next = fresh;
    node->previous = fresh;
    ++size_;
  }
  // Unlinks without freeing; returns the node's next.
  NodeBase* Unlink(NodeBase* node) {
    NodeBase* next = node->next;
    node->previous->next = next;
    next->previous = node->previous;
    --size_;
    return next;
  }
  // Unlinks, destroys the value and frees the node; returns its next.
  NodeBase* Remove(NodeBase* node) {
    NodeBase* next = Unlink(node);
    delete static_cast<Node*>(node);
    return next;
  }
  // Releases every element and frees every node.
  void Clear() {
    while (sentinel_->next != sentinel_) {
      NodeBase* node = sentinel_->next;
      sentinel_->next = node->next;
      node->next->previous = sentinel_;
      --size_;
      delete static_cast<Node*>(node);
    }
    head_.next = head_.previous = &head_;
    size_ = 0;
  }

private:
  NodeBase* sentinel_;
  NodeBase head_;
  std::int32_t size_;
};

}  // namespace TXK
