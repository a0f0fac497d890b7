// The reading stream's object references: the reference is prepared once,
// when its member is registered and before any value reaches it; and the
// single-object container.
#include <gtest/gtest.h>

#include <string>

#include "TXKSingleObjectContainer.h"
#include "TXKVirtualFile.h"
#include "TestReadObjects.h"

namespace {

using txktest::ReadLeaf;

// The log sits outside the reference because the reference is handed to the stream in an AutoPtr,
// and the test still reads the log after the reading process is gone.
struct PrepareLog {
  int prepared = 0;
  bool slotEmptyWhenPrepared = false;
};

class PreparedRef : public TXK::AutoRefTemplate<ReadLeaf, TXK::MStreamable> {
public:
  // Keeps its own copies of both pointers, the slot also going to the base. Neither is owned, so
  // the slot and the log must outlive the reference.
  PreparedRef(TXK::AutoPtr<ReadLeaf>* slot, PrepareLog* log)
      : AutoRefTemplate(slot,
                        TXK::AutoPtr<TXK::VirtualFactory<ReadLeaf>>(new TXK::DynamicFactory<ReadLeaf, ReadLeaf>())),
        slot_(slot),
        log_(log) {}
  void Prepare() override {
    ++log_->prepared;
    // Each call overwrites this flag, so it describes the registration only together with a count
    // of exactly 1.
    log_->slotEmptyWhenPrepared = !*slot_;
  }

private:
  TXK::AutoPtr<ReadLeaf>* slot_;
  PrepareLog* log_;
};

class HolderRoot : public TXKAlloc::Object, public TXK::MStreamable {
public:
  void Stream(TXK::Stream& s) override {
    // The new reference points at this root's own members, so the root has to outlive the process
    // that streams it.
    s.StreamObjectHolder(TXK::AutoPtr<TXK::AutoRef<TXK::MStreamable>>(new PreparedRef(&leaf, &log)),
                         TXK::StreamKey{"Held", 0, 2});
  }
  TXK::AutoPtr<ReadLeaf> leaf;
  PrepareLog log;
};

// The document, process and file end with this call. What the tests check is what reading left in
// the root.
void ReadInto(HolderRoot& root, const std::string& text) {
  txktest::TestDocument document;
  TXK::ReadStreamProcess process(document.AsDocument(), &root, "Root", 0, 0, 0);
  TXK::MemoryFile file(text.data(), text.size());
  process.Read(file);
}

TEST(ObjectHolder, PreparedOnceWhenRegistered) {
  const struct {
    const char* name;
    const char* input;
    bool read;
  } cases[] = {
      {"value read", "<< /Root << /Held << /Int 5 >> >> >>", true},
      {"member absent", "<< /Root << >> >>", false},
  };
  // The row without the member shows that preparation hangs on registration: the count is 1 there
  // too, although the slot stays empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HolderRoot root;
    ReadInto(root, c.input);
    EXPECT_EQ(root.log.prepared, 1);
    EXPECT_TRUE(root.log.slotEmptyWhenPrepared);
    // Asserted, not expected, because the next check dereferences the leaf.
    ASSERT_EQ(static_cast<bool>(root.leaf), c.read);
    if (c.read) {
      EXPECT_EQ(root.leaf->integer, 5);
    }
  }
}

TEST(ObjectHolder, PlainReferencesNeedNoPreparation) {
  // The base body does nothing: a reference that does not override it
  // reads as before.
  TXK::AutoPtr<ReadLeaf> slot;
  TXK::AutoRefTemplate<ReadLeaf, TXK::MStreamable> reference(
      &slot, TXK::AutoPtr<TXK::VirtualFactory<ReadLeaf>>(new TXK::DynamicFactory<ReadLeaf, ReadLeaf>()));
  reference.Prepare();
  EXPECT_TRUE(reference.IsNull());
}

TEST(SingleObjectContainer, VisitsTheObjectOnce) {
  int value = 4;
  TXK::SingleObjectVirtualContainer<int> container(&value);
  TXK::AutoPtr<TXK::VirtualIterator<int>> it = container.NewIterator();
  ASSERT_TRUE(it->More());
  // Compares addresses: the iterator gives the caller's object and not a copy, so the 9 written
  // below arrives in value.
  EXPECT_EQ(&it->Current(), &value);
  it->CurrentForWrite() = 9;
  EXPECT_EQ(value, 9);
  it->Advance(0);
  EXPECT_TRUE(it->More());
  it->Next();
  EXPECT_FALSE(it->More());
  // A new iterator starts at the object again.
  EXPECT_TRUE(container.NewIterator()->More());

  // With one object, a step either way leaves it, so Advance(-1) ends the walk just as Advance(1)
  // does.
  struct Step {
    const char* name;
    void (*apply)(TXK::VirtualIterator<int>&);
  } const ends[] = {
      {"Advance(1)", [](TXK::VirtualIterator<int>& i) { i.Advance(1); }},
      {"Advance(-1)", [](TXK::VirtualIterator<int>& i) { i.Advance(-1); }},
      {"ToEnd", [](TXK::VirtualIterator<int>& i) { i.ToEnd(); }},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.name);
    auto i = container.NewIterator();
    e.apply(*i);
    EXPECT_FALSE(i->More());
  }
}

TEST(SingleObjectContainer, NeitherGrowsNorEmpties) {
  int value = 4;
  TXK::SingleObjectVirtualContainer<int> container(&value);
  auto it = container.NewIterator();
  // Insertions through the iterator and both forms of Clear must leave the value, its address and
  // the count of one as they were.
  it->Insert(7);
  it->InsertHandle(TXK::AutoPtr<int>());
  container.Clear(0);
  container.Clear(1);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(&it->Current(), &value);
  int visited = 0;
  for (auto walk = container.NewIterator(); walk->More(); walk->Next()) ++visited;
  EXPECT_EQ(visited, 1);

  // A null object makes an empty container: More is false from the start, so a loop never reaches
  // Current.
  TXK::SingleObjectVirtualContainer<int> none(nullptr);
  EXPECT_FALSE(none.NewIterator()->More());
}

}  // namespace
