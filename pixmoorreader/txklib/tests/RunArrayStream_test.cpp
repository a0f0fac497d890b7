#include <gtest/gtest.h>

#include <typeinfo>
#include <utility>
#include <vector>

#include "RecordingStream.h"
#include "TestRunData.h"

namespace {

using TXK::AutoPtr;
using TXK::BaseUndoRun;
using TXK::MStreamable;
using TXK::UndoRunNode;
using txktest::Data;
using txktest::Factory;
using Runs = std::vector<std::pair<int, int>>;

Runs RunsOf(BaseUndoRun& a) {
  Runs out;
  for (int i = 0; i < a.RunCount(); ++i) out.emplace_back(txktest::ValueOf(a, i), a.RunLength(i));
  return out;
}

void Build(BaseUndoRun& a, const Runs& runs) {
  for (const auto& r : runs) a.InsertRun(a.PositionAt(a.TotalLength()), Data(r.first), r.second);
}

// A run array hands its nodes as one container, then its joinable flag.
TEST(RunArrayStream, KeysOfTheArrayAndItsNodes) {
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 0, 0);
  Build(a, {{1, 3}, {2, 4}});
  txktest::RecordingStream stream;
  stream.keepContainers = true;
  a.Stream(stream);
  ASSERT_EQ(stream.Operations(), "ObjectContainer:RunArray Bool:IsJoinable");
  EXPECT_EQ(stream.calls[0].id, 0);
  EXPECT_EQ(stream.calls[1].id, 1);
  EXPECT_EQ(stream.calls[1].version, 2);

  auto it = stream.keptObjects[0]->NewIterator();
  std::vector<int> lengths;
  for (; it->More(); it->Next()) lengths.push_back(dynamic_cast<const UndoRunNode&>(it->Current()).length);
  EXPECT_EQ(lengths, (std::vector<int>{3, 4}));

  txktest::RecordingStream nodeStream;
  nodeStream.keepContainers = true;
  const_cast<UndoRunNode&>(a.Nodes().At(0)).Stream(nodeStream);
  EXPECT_EQ(nodeStream.Operations(), "ObjectHolder:RunData Integer:Length");
  // The data reference reaches the node's datum and makes data through the
  // array's factory.
  ASSERT_EQ(nodeStream.references.size(), 1u);
  EXPECT_EQ(nodeStream.references[0]->Get(), a.RunData(0).Get());
  auto made = nodeStream.references[0]->GetFactory()->Create();
  EXPECT_NE(dynamic_cast<txktest::TestRunData*>(made.Get()), nullptr);
}

// A reader clears the container, inserts the nodes it read and ends with
// AfterStream, which sums the total and joins equal runs.
TEST(RunArrayStream, ReadingThroughTheContainerRebuildsTheArray) {
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 0, 0);
  Build(a, {{9, 2}});
  txktest::RecordingStream stream;
  stream.keepContainers = true;
  a.Stream(stream);
  TXK::ObjectContainer nodes = stream.keptObjects[0];
  TXK::ObjectFactory factory = stream.factories[0];
  nodes->Clear(1);
  EXPECT_EQ(a.RunCount(), 0);

  auto it = nodes->NewIterator();
  for (const auto& r : Runs{{1, 3}, {1, 2}, {2, 5}}) {
    auto node = factory->Create();
    auto& typed = dynamic_cast<UndoRunNode&>(*node);
    EXPECT_EQ(typed.length, 0);
    EXPECT_EQ(typed.factory, a.Factory());
    typed.data = Data(r.first);
    typed.length = r.second;
    it->ToEnd();
    it->Insert(*node);
  }
  a.AfterStream();
  EXPECT_EQ(a.TotalLength(), 10);
  EXPECT_EQ(RunsOf(a), (Runs{{1, 5}, {2, 5}}));
}

// Only run nodes go into the container or through the node factory.
TEST(RunArrayStream, OtherObjectsAreRefused) {
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 0, 0);
  txktest::RecordingStream stream;
  stream.keepContainers = true;
  a.Stream(stream);
  txktest::TestRunData stranger;
  auto it = stream.keptObjects[0]->NewIterator();
  EXPECT_THROW(it->Insert(stranger), std::bad_cast);
  EXPECT_THROW(stream.factories[0]->CreateCopy(stranger), std::bad_cast);
  EXPECT_EQ(a.RunCount(), 0);
}

// The container's iterator moves like the engine's positions: forward from
// the end counts from -1, and anything outside the nodes is the end.
TEST(RunArrayStream, IteratorAdvanceWrapsAtTheEnd) {
  BaseUndoRun a(TXK::CreateUndoContext(), Factory(), 0, 0);
  Build(a, {{1, 1}, {2, 1}, {3, 1}, {4, 1}});
  TXK::RunNodeIterator it(const_cast<TXK::UndoChunkArray<UndoRunNode, 4>*>(&a.Nodes()));
  struct Case {
    int from, by, to;
  };
  for (const Case& c : {Case{4, 1, 0}, Case{2, -5, 4}, Case{1, 2, 3}, Case{3, 9, 4}, Case{0, 4, 4}}) {
    it.ToEnd();
    if (c.from < 4) it.Advance(c.from + 1);
    ASSERT_EQ(it.Index(), c.from);
    it.Advance(c.by);
    EXPECT_EQ(it.Index(), c.to) << c.from << " by " << c.by;
  }
  it.ToEnd();
  it.Advance(1);
  it.Remove();
  EXPECT_EQ(RunsOf(a), (Runs{{2, 1}, {3, 1}, {4, 1}}));
}

// Nodes copied from another array arrive in order across the source's
// chunks and share the source's data.
TEST(RunArrayStream, InsertNodesSharesTheSourceData) {
  BaseUndoRun source(TXK::CreateUndoContext(), Factory(), 1, 0);
  Build(source, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
  ASSERT_GT(source.Nodes().ChunkCount(), 1);
  BaseUndoRun target(TXK::CreateUndoContext(), Factory(), 1, 0);
  Build(target, {{8, 1}, {9, 1}});
  target.InsertNodes(1, source.Nodes().RangeAt(1, 5));
  target.AfterStream();
  EXPECT_EQ(RunsOf(target), (Runs{{8, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {9, 1}}));
  EXPECT_EQ(target.TotalLength(), 22);
  EXPECT_EQ(target.RunData(3).Get(), source.RunData(3).Get());
  EXPECT_EQ(target.RunStart(6), 21);
}

}  // namespace
