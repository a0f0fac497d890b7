// Undoable run arrays: a text of a given length as consecutive runs, each a
// length and one run-data record. The runs and the total are undoable; the
// cache of run starts is a hint outside the history, cut back by every edit
// and dropped by any undo or redo step that touches the array.
#pragma once

#include <algorithm>
#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKFactory.h"
#include "TXKRange.h"
#include "TXKStream.h"
#include "TXKVirtualContainer.h"
#include "TXKUndoChunkArray.h"
#include "TXKUndoRunData.h"

namespace TXK {

class BaseUndoRun;
template <class T>
class FlatRun;
using RunDataFactory = VirtualFactory<BaseUndoRunData>;

class UndoRunNode : public TXKAlloc::Object, public MStreamable {
public:
  UndoRunNode() = default;
  UndoRunNode(const AutoPtr<BaseUndoRunData>& data, std::int32_t length, RunDataFactory* factory)
      : data(data), length(length), factory(factory) {}
  UndoRunNode(const UndoRunNode&) = default;
  UndoRunNode& operator=(const UndoRunNode&) = default;
  // The data as an object reference made with the node's factory, then the
  // length.
  void Stream(TXK::Stream& stream) override;

  AutoPtr<BaseUndoRunData> data;
  std::int32_t length = 0;
  RunDataFactory* factory = nullptr;  // the owning array holds the count
};

// A text position on a run array, with a run index hint (-1 for none).
struct RunPosition {
  const BaseUndoRun* array = nullptr;
  std::int32_t position = -1;
  std::int32_t hint = -1;
  // Forward moves stop at the total length; a backward move below 0 lands
  // on the total length (the end position).
  void Advance(std::int32_t n);
  void Clear() { *this = RunPosition(); }
};

// A run index on a run array (the run count is the end).
struct RunCursor {
  const BaseUndoRun* array = nullptr;
  std::int32_t index = -1;
  std::int32_t hint = -1;
};

// Makes and copies run nodes for a stream: new nodes have no data, length
// 0 and the array's run-data factory.
class UndoRunNodeFactory : public VirtualFactory<MStreamable> {
public:
  explicit UndoRunNodeFactory(const AutoPtr<RunDataFactory>& factory) : factory_(factory) {}
  AutoPtr<MStreamable> Create() override;
  // A source that is not a run node raises std::bad_cast.
  AutoPtr<MStreamable> CreateCopy(const MStreamable& source) override;

private:
  AutoPtr<RunDataFactory> factory_;
};

// The run nodes of a run array as a virtual container, for streaming.
class RunNodeIterator : public VirtualIterator<MStreamable> {
public:
  explicit RunNodeIterator(UndoChunkArray<UndoRunNode, 4>* nodes) : nodes_(nodes), position_(nodes->Begin()) {}
  ~RunNodeIterator() override { position_.Clear(); }
  bool More() const override { return position_.index < nodes_->Count(); }
  void Next() override { Advance(1); }
  // From the end a forward move counts from -1; a result below 0 or past
  // the count becomes the end.
  void Advance(std::int32_t count) override;
  const MStreamable& Current() const override;
  void ToEnd() override { position_.index = nodes_->Count(); }
  // The object must be a run node (std::bad_cast otherwise); its copy goes
  // in before the current node, which the iterator then names.
  void Insert(const MStreamable& value) override;
  void InsertHandle(AutoPtr<MStreamable> handle) override {
    if (handle) Insert(*handle);
  }
  MStreamable& CurrentForWrite() override { return nodes_->WritableAt(position_.index); }
  void Remove() override { nodes_->RemoveElements(position_.index, position_.index + 1); }
  std::int32_t Index() const { return position_.index; }

private:
  UndoChunkArray<UndoRunNode, 4>* nodes_;
  mutable UndoChunkArrayIterator<UndoRunNode, 4> position_;
};

class RunNodeContainer : public VirtualContainer<MStreamable> {
public:
  explicit RunNodeContainer(UndoChunkArray<UndoRunNode, 4>* nodes) : nodes_(nodes) {}
  AutoPtr<VirtualIterator<MStreamable>> NewIterator() override {
    return AutoPtr<VirtualIterator<MStreamable>>(new RunNodeIterator(nodes_));
  }
  void Clear(std::int32_t keepStorage) override { nodes_->Clear(keepStorage == 1); }

private:
  UndoChunkArray<UndoRunNode, 4>* nodes_;
};

class BaseUndoRun : public TXKAlloc::Object, public MStreamable, public MUndoContainer, public MUndoNotifier {
public:
  // kind 0: runs whose data can merge are joined after edits; 1: never
  // joined by data, and a deletion crossing a run boundary joins the
  // cut-back run with the one after it; 2: data set backwards from a
  // position. mode 1: inserted characters always make a new default run.
  BaseUndoRun(const AutoPtr<UndoContext>& context, const AutoPtr<RunDataFactory>& factory, std::int32_t kind,
              std::int32_t mode, std::int32_t parameter = 0, std::int32_t initialLength = 0);
  // A copy of the source's runs inside the ranges (all of it when there are
  // none) on another context; every datum is copied through the factory.
  BaseUndoRun(const BaseUndoRun& source, const AutoPtr<UndoContext>& context,
              const Array<ExclusiveRange<std::int32_t>>& ranges);
  BaseUndoRun(const BaseUndoRun&) = delete;
  BaseUndoRun& operator=(const BaseUndoRun&) = delete;
  ~BaseUndoRun() override;

  void CollectUndoObjects(Array<BaseUndoObject*>& out) const override;
  bool HasState() const override { return total_.HasState(); }
  void NotifyUndo() override;
  void NotifyRedo() override;

  UndoContext* Context() const { return total_.Context(); }
  std::int32_t Kind() const { return kind_; }
  std::int32_t Mode() const { return mode_; }
  bool IsJoinable() const { return joinable_; }
  void SetNeverJoin() { joinable_ = false; }
  std::int32_t TotalLength() const { return total_.Current(); }
  std::int32_t RunCount() const { return nodes_.Count(); }
  std::int32_t RunLength(std::int32_t run) const { return nodes_.At(run).length; }
  const AutoPtr<BaseUndoRunData>& RunData(std::int32_t run) const { return nodes_.At(run).data; }
  std::int32_t RunStart(std::int32_t run);
  std::int32_t CachedStarts() const { return starts_.Length(); }
  // Changes whenever an edit or a history step may have moved a run.
  std::uint64_t Serial() const { return nodes_.Serial(); }
  const std::uint64_t* SerialSource() const { return nodes_.SerialSource(); }
  const UndoChunkArray<UndoRunNode, 4>& Nodes() const { return nodes_; }
  RunDataFactory* Factory() const { return factory_.Get(); }

  RunPosition PositionAt(std::int32_t position) const { return RunPosition{this, position, -1}; }
  RunCursor CursorAtRunIndex(std::int32_t run) const { return RunCursor{this, run, -1}; }
  RunCursor CursorAtPosition(RunPosition& position);
  RunCursor BeginCursor() const { return CursorAtRunIndex(0); }
  // Positions with their run index resolved: the start of a run (the run
  // count gives the end), a given position, and the end of the text.
  RunPosition PositionOfRun(std::int32_t run) {
    run = std::clamp(run, 0, RunCount());
    return RunPosition{this, RunStart(run), run};
  }
  RunPosition NormalisedPosition(const RunPosition& position) {
    const std::int32_t at = std::clamp(position.position, 0, TotalLength());
    return RunPosition{this, at, RunIndexAt(at, position.hint)};
  }
  RunPosition EndPosition() const { return RunPosition{this, TotalLength(), RunCount()}; }

  // Writing flat runs (defined in TXKFlatRunOperations.h): the whole
  // content replaced by them; the data from start on overwritten by them;
  // and the entry point, which rebuilds an empty array assigned at 0 and
  // otherwise lengthens the array at start by the flat runs' length, then
  // overwrites. A negative start drops that many leading positions of the
  // flat runs.
  template <class T>
  void RebuildFromFlatRun(const FlatRun<T>& flat);
  template <class T>
  void OverwriteFromFlatRun(std::int32_t start, const FlatRun<T>& flat);
  template <class T>
  void AssignFromFlatRun(std::int32_t start, const FlatRun<T>& flat);

  // Lookups. At a run boundary the answer is the run that starts there; at
  // the total length it is the run count.
  std::int32_t RunIndexAt(std::int32_t position, std::int32_t hint = -1);
  void EstimateRunIndex(RunPosition& position) const;
  std::int32_t FindRunCached(std::int32_t position, std::int32_t hint);
  std::int32_t ExtendStartCache(std::int32_t target, std::int32_t mode);
  void EnsureStartCached(std::int32_t run);
  std::int32_t TrimStartCache(std::int32_t run);
  void DropStartCache();

  // Editing.
  std::int32_t Split(std::int32_t position);
  void InsertRun(const RunPosition& position, const AutoPtr<BaseUndoRunData>& data, std::int32_t length);
  void InsertRunAtIndex(const RunCursor& cursor, const AutoPtr<BaseUndoRunData>& data, std::int32_t length);
  void InsertLength(RunPosition& position, std::int32_t count);
  void SetRunDataAt(const RunCursor& cursor, const AutoPtr<BaseUndoRunData>& data);
  void SetRunLength(const RunCursor& cursor, std::int32_t length);
  void ResetValuedDataAt(RunPosition& position);
  void SetRunDataFrom(RunPosition& position, const AutoPtr<BaseUndoRunData>& data);
  bool DeleteRange(const RunPosition& begin, const RunPosition& end, bool keepRuns);
  void InsertRange(const RunPosition& position, const RunPosition& sourceBegin, const RunPosition& sourceEnd);
  void MergeRuns(std::int32_t first, std::int32_t last, bool inspectOnly);
  void CollapseRuns(std::int32_t first, std::int32_t end);
  // Inserts the nodes of a range of another run array's nodes at a run
  // index, piece by source chunk; the new nodes share the source's data.
  void InsertNodes(std::int32_t index, const RunRange<UndoChunkArrayIterator<UndoRunNode, 4>>& range);

  // The nodes under "RunArray", then "IsJoinable".
  void Stream(TXK::Stream& stream) override;
  // Sum the lengths into the total, drop the cache and join what can join.
  void AfterStream() override;

private:
  void CheckSameArray(const RunPosition& a, const RunPosition& b) const;
  UndoRunNode& WritableNode(std::int32_t run) { return nodes_.WritableAt(run); }
  void InsertNode(std::int32_t run, const AutoPtr<BaseUndoRunData>& data, std::int32_t length);
  void RemoveNodes(std::int32_t first, std::int32_t end) { nodes_.RemoveElements(first, end); }

  UndoChunkArray<UndoRunNode, 4> nodes_;
  bool joinable_ = true;
  std::int32_t kind_;
  std::int32_t mode_;
  UndoObject<std::int32_t> total_;
  StaticArray<std::int32_t, 1> starts_{64, true};
  std::int32_t lastFound_ = -1;
  UndoTrigger trigger_;
  AutoPtr<RunDataFactory> factory_;
};

template <class T>
class UndoRun : public BaseUndoRun {
public:
  using BaseUndoRun::BaseUndoRun;
  UndoRun(const UndoRun& source, const AutoPtr<UndoContext>& context, const Array<ExclusiveRange<std::int32_t>>& ranges)
      : BaseUndoRun(source, context, ranges) {}
  const T* DataAt(std::int32_t run) const { return static_cast<const T*>(RunData(run).Get()); }
  // A fresh default datum from the array's factory.
  T DefaultData() const {
    const AutoPtr<BaseUndoRunData> made = Factory() ? Factory()->Create() : AutoPtr<BaseUndoRunData>();
    const T* value = dynamic_cast<const T*>(made.Get());
    return value ? *value : T();
  }
};

}  // namespace TXK
