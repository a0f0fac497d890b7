// A small strike class for the forest and stream tests.
#pragma once

#include <map>
#include <string>

#include "TXKForest.h"
#include "TXKStream.h"

namespace txktest {

class TestStrike : public TXK::VirtualStrike {
public:
  // Strikes alive, clones included, shared by the whole program, so a test can check that a forest
  // released its nodes.
  static inline int live = 0;
  explicit TestStrike(std::string name = {}) : name(std::move(name)) { ++live; }
  // NOLINTNEXTLINE(bugprone-copy-constructor-init): a copy starts unplaced (no parent, transform or bounds).
  TestStrike(const TestStrike& other) : TXK::VirtualStrike(), name(other.name) { ++live; }
  ~TestStrike() override { --live; }
  void Stream(TXK::Stream&) override {}
  void ParentCursor(TXK::StrikeCursor& cursor) const override { cursor = parent; }
  void SetParentCursor(TXK::StrikeList* list, TXK::StrikeList::NodeBase* node, std::int32_t index) override {
    parent = {list, node, index};
  }
  std::int32_t ChildCount() const override { return children.Size(); }
  TXK::StrikeList& Children() override { return children; }
  const TXK::StrikeList& ConstChildren() const override { return children; }
  // The tag depends on the version: 3 and above give the short "T", 2 and below the full
  // "TestStrike".
  const char* Tag(std::int32_t version) const override { return version > 2 ? "T" : "TestStrike"; }
  bool Intersects(TXK::Real, TXK::Real, TXK::Real, TXK::Real) const override { return false; }
  void AppendBounds(TXK::StrikeRectangles&, std::int32_t) const override {}
  TXK::AutoPtr<TXK::VirtualStrike> Clone() const override {
    return TXK::AutoPtr<TXK::VirtualStrike>(new TestStrike(*this));
  }
  void Accept(TXK::VirtualStrikeOutlinePlayer& player) override { player.VisitGlyph(*this, 2); }

  std::string name;
  TXK::StrikeCursor parent;
  TXK::StrikeList children;
};

// Safe to call at the end, which reads as "<end>"; elsewhere the current strike must be a
// TestStrike, since the cast is unchecked.
inline std::string NameAt(const TXK::ForestIterator& it) {
  if (it.AtEnd()) return "<end>";
  return static_cast<TestStrike*>(it.Current()->Get())->name;
}

// A forest built through ForestIterator::Insert, with every node findable
// by name.
class TestForest {
public:
  // Declared before the map so that the iterators, which are built on this list's address, are
  // destroyed first.
  TXK::StrikeList top;
  std::map<std::string, TXK::ForestIterator> at;

  // Appends a strike under the named parent ("" for the top level).
  void Add(const std::string& parent, const std::string& name) {
    TXK::ForestIterator it;
    if (parent.empty()) {
      // The cursor stands on the sentinel, past the last strike, so the insertion appends.
      it = TXK::ForestIterator({}, {&top, top.Sentinel(), 0});
    } else {
      // Parents must be added before their children: map::at throws std::out_of_range for an
      // unknown name. Add("", "a") followed by Add("a", "b") gives a at the top with b below it.
      const TXK::ForestIterator& p = at.at(parent);
      auto* strike = static_cast<TestStrike*>(p.Current()->Get());
      it = TXK::ForestIterator(p.CurrentCursor(), {&strike->children, strike->children.Sentinel(), 0});
    }
    it.Insert(TXK::AutoPtr<TXK::VirtualStrike>(new TestStrike(name)));
    // Relies on Insert leaving the iterator on the new strike, as later calls look up the parent
    // through it. A repeated name replaces the earlier entry, though both strikes stay in the
    // forest.
    at[name] = it;
  }
};

}  // namespace txktest
