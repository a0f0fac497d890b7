// The editable text of a story: UTF-16 units in small undoable chunks, the
// run arrays that stay exactly as long as the text, the damage collected
// since the views last caught up, and the views told about it. It exists
// only as the base of the text model.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKBaseUndoRun.h"
#include "TXKBroadcaster.h"
#include "TXKCallbacks.h"
#include "TXKIterator.h"
#include "TXKRange.h"
#include "TXKRecords.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKUndoChunkArray.h"
#include "TXKUndoContext.h"

namespace TXK {

class TextEditor;
class TextModel;

using TextRange = ExclusiveRange<std::int32_t>;

// Slot 1 the text length, slot 2 the last position.
class IDamageMarkerStoryData {
public:
  virtual ~IDamageMarkerStoryData() = default;
  virtual std::int32_t GetLength() const = 0;
  virtual std::int32_t GetLastPosition() const = 0;
};

class DamageMarkerStoryData : public TXKAlloc::Object, public IDamageMarkerStoryData {
public:
  explicit DamageMarkerStoryData(const TextEditor* editor) : editor_(editor) {}
  std::int32_t GetLength() const override;
  std::int32_t GetLastPosition() const override;

private:
  const TextEditor* editor_;
};

// Which part of the text changed: one merged range, where the changing part
// ended before the change (old end) and where it ends after it (new end).
// While frozen it records nothing and reports no damage.
class DamageMarker : public TXKAlloc::Object {
public:
  explicit DamageMarker(IDamageMarkerStoryData* storyData) : storyData_(storyData) {}

  // Kind 0 plain, 1 before a change, 2 after it.
  void AddDamage(const TextRange& range, std::int32_t kind);
  TextRange GetRange() const;
  void GetDamage(DamageRecord& record) const;
  bool IsDamaged() const { return !isFrozen_ && ranges_.Length() > 0; }
  bool IsWholeText() const;
  // Both bounds inclusive.
  void ExcludeRange(std::int32_t start, std::int32_t end);
  void Clear();
  void ClampToText();
  void Freeze() { isFrozen_ = true; }
  void Thaw() { isFrozen_ = false; }
  bool IsFrozen() const { return isFrozen_; }
  std::int32_t OldEnd() const { return oldEnd_; }
  std::int32_t NewEnd() const { return newEnd_; }

private:
  Array<TextRange> ranges_{0, 1};
  std::int32_t oldEnd_ = -1;
  std::int32_t newEnd_ = -1;
  bool trailingFlag_ = false;
  IDamageMarkerStoryData* storyData_;
  bool isFrozen_ = false;
};

// While a guard holds a model, the model's views do not catch up; the last
// guard to end catches them up once.
class TextModelUpdateGuard {
public:
  TextModelUpdateGuard() = default;
  TextModelUpdateGuard(TextModel* model, const AutoPtr<MContinueCallback>& callback);
  TextModelUpdateGuard(const TextModelUpdateGuard& other);
  TextModelUpdateGuard& operator=(const TextModelUpdateGuard& other);
  ~TextModelUpdateGuard();
  // Lets go of the model (the catch-up when the count reaches 0).
  void Resume();
  TextModel* Model() const { return model_; }

private:
  AutoPtr<MContinueCallback> callback_;
  TextModel* model_ = nullptr;
};

class TextEditor : public TXKAlloc::Object, public MStreamable, public MUndoContainer, public MUndoNotifier {
public:
  using Characters = UndoChunkArray<unsigned short, 128>;

  TextEditor(const TextEditor&) = delete;
  TextEditor& operator=(const TextEditor&) = delete;

  // Slots 0 to 5.
  ~TextEditor() override;
  void PrepareToStream() override { Reset(); }
  // "Text"; nothing in mode 2.
  void Stream(TXK::Stream& stream) override;

  // Slots 6 to 12.
  virtual void Reserved() {}
  virtual void RefreshAll();
  // The text range is over a UTF-16 array. The caller's position becomes
  // the start of the damaged range.
  virtual void Insert(TextModelUpdateGuard& guardOut, std::int32_t* position, const IteratorRange& text,
                      const AutoPtr<MContinueCallback>& callback);
  // Each range applies to the text the ones before it left.
  virtual void DeleteRanges(TextModelUpdateGuard& guardOut, const Array<TextRange>& ranges,
                            const AutoPtr<MContinueCallback>& callback);
  // The run arrays are not touched: the text has as many units as the range.
  virtual void Replace(TextModelUpdateGuard& guardOut, const TextRange& range, const IteratorRange& text,
                       const AutoPtr<MContinueCallback>& callback);
  virtual void WillChange(const TextRange& range, std::int32_t editKind);
  virtual void DidChange(const TextRange& range, std::int32_t editKind, MContinueCallback* callback);

  void CollectUndoObjects(Array<BaseUndoObject*>& out) const override { characters.CollectUndoObjects(out); }
  bool HasState() const override { return characters.HasState(); }
  void NotifyUndoDone() override;
  void NotifyRedoDone() override { NotifyUndoDone(); }

  std::int32_t GetLength() const { return characters.Count(); }
  std::int32_t GetLastPosition() const { return GetLength() - 1; }
  unsigned short CharacterAt(std::int32_t position) const { return characters.At(position); }
  AutoPtr<UndoContext> GetUndoContext() const { return context_; }

  bool IsClusterBoundary(std::int32_t i) const;
  std::int32_t PreviousClusterBoundary(std::int32_t n) const;
  std::int32_t NextClusterBoundary(std::int32_t a) const;

  void AttachRunArray(const AutoPtr<BaseUndoRun>& runArray);
  void DetachRunArrays();
  std::int32_t RunArrayCount() const { return runArrays.Length(); }
  const AutoPtr<BaseUndoRun>& RunArrayAt(std::int32_t i) const { return runArrays[i]; }

  void AddDamage(const TextRange& range, std::int32_t kind) { damageMarker->AddDamage(range, kind); }
  void AddDamageIfNotEmpty(const TextRange& range, std::int32_t kind) {
    if (range.start != range.end || range.flag) AddDamage(range, kind);
  }
  const DamageMarker& Damage() const { return *damageMarker; }
  std::int32_t SuspendCount() const { return suspendCount; }

  // Detaches the run arrays, clears the damage, ends the suspension and
  // drops every view.
  void Reset();

  Characters characters;
  StaticArray<AutoPtr<BaseUndoRun>, 6> runArrays{8};
  AutoPtr<IDamageMarkerStoryData> storyData;
  AutoPtr<DamageMarker> damageMarker;
  std::int32_t suspendCount = 0;
  BroadcasterTemplate<MTextEditorView> views{10};

protected:
  // Only as the base of the text model: an empty text, or (terminated) one
  // U+000D.
  TextEditor(const AutoPtr<UndoContext>& context, bool terminated);
  // The source's whole text (no ranges) or each range of it in turn.
  TextEditor(const TextEditor& source, const AutoPtr<UndoContext>& context, const Array<TextRange>& ranges);

  TextModel& Model();

private:
  void SetUp();
  void InsertUnits(std::int32_t p, const unsigned short* units, std::int32_t n);

  AutoPtr<UndoContext> context_;
};

// The units a text range names (a range over a UTF-16 array).
const unsigned short* UnitsOf(const IteratorRange& text, std::int32_t* count);

}  // namespace TXK
