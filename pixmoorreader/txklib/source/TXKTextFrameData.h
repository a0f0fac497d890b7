// The settings record of one text frame: kind, line orientation and story
// direction, placement matrix, grid of rows and columns, text-on-path range,
// gutters, spacing, first-baseline alignment and path options. Written over
// the first-baseline alignment kind (constructed from a kind and a value,
// streamable, comparable), so the record reads whatever alignment class the
// line composer gives; TXK::TextFrameData is the instance over
// TXK::FrameBaselineAlignment.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKMatrix.h"
#include "TXKRange.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKValueTypes.h"
#include "TXKVirtualContainer.h"

namespace TXK {

// N reals held elsewhere as the stream sees them: writers walk them,
// a reader's insertions fill them in turn and drop any past the last.
template <std::int32_t N>
class FixedRealsContainer : public VirtualContainer<Real> {
  class Iterator : public VirtualIterator<Real> {
  public:
    Iterator(Real* const* slots, std::int32_t filled) : slots_(slots), filled_(filled) {}
    bool More() const override { return at_ < filled_; }
    void Next() override { ++at_; }
    const Real& Current() const override { return *slots_[at_]; }
    Real& CurrentForWrite() override { return *slots_[at_]; }
    void Insert(const Real& value) override {
      if (at_ >= N) return;
      *slots_[at_] = value;
      if (filled_ <= at_) filled_ = at_ + 1;
    }
    void InsertHandle(AutoPtr<Real> handle) override {
      if (handle) Insert(*handle);
    }

  private:
    Real* const* slots_;
    std::int32_t at_ = 0;
    std::int32_t filled_;
  };

public:
  explicit FixedRealsContainer(const std::array<Real*, N>& slots) : slots_(slots) {}
  AutoPtr<VirtualIterator<Real>> NewIterator() override {
    return AutoPtr<VirtualIterator<Real>>(new Iterator(slots_.data(), clearedForRead_ ? 0 : N));
  }
  void Clear(std::int32_t) override { clearedForRead_ = true; }

private:
  std::array<Real*, N> slots_;
  bool clearedForRead_ = false;
};

// The default of the first-baseline alignment in newer streams.
template <class Alignment>
class AlignmentDefault : public StreamableDefault {
public:
  bool IsDefault(const MStreamable& value) const override {
    return dynamic_cast<const Alignment&>(value) == Alignment(1, 0);
  }
  void ResetToDefault(MStreamable& value) const override { dynamic_cast<Alignment&>(value) = Alignment(1, 0); }
};

template <class Alignment>
class BasicTextFrameData : public TXKAlloc::Object, public MStreamable {
public:
  BasicTextFrameData() = default;
  BasicTextFrameData(const BasicTextFrameData&) = default;
  BasicTextFrameData& operator=(const BasicTextFrameData&) = default;
  ~BasicTextFrameData() override = default;

  // The key layout follows the stream's version; the resource walk skips
  // the type, orientation, matrix, range and story direction.
  void Stream(TXK::Stream& stream) override {
    const bool newer = IsStreamVersion3OrLater(stream);
    const bool walk = stream.mode == 2;
    if (!walk) {
      if (newer) {
        stream.StreamIntegerWithDefault(&type, StreamKey{"Type", 0, 2}, 0);
        stream.StreamIntegerWithDefault(&lineOrientation, StreamKey{"LineOrientation", 1, 2}, 0);
      } else {
        stream.StreamInteger(&type, StreamKey{"Type", 0, 2});
        stream.StreamInteger(&lineOrientation, StreamKey{"LineOrientation", 1, 2});
      }
      StreamReals<6>({&frameMatrix.a, &frameMatrix.b, &frameMatrix.c, &frameMatrix.d, &frameMatrix.tx, &frameMatrix.ty},
                     {1, 0, 0, 1, 0, 0}, stream, StreamKey{"FrameMatrix", 2, 2});
    }
    stream.StreamIntegerWithDefault(&rowCount, StreamKey{"RowCount", 3, 2}, 1);
    stream.StreamIntegerWithDefault(&columnCount, StreamKey{"ColumnCount", 4, 2}, 1);
    stream.StreamBoolWithDefault(&rowMajorOrder, StreamKey{"RowMajorOrder", 5, 2}, true);
    if (!walk)
      StreamReals<2>({&textOnPathRange.minimum, &textOnPathRange.maximum}, {0, 0}, stream,
                     StreamKey{"TextOnPathTRange", 6, 2});
    if (newer) {
      stream.StreamRealWithDefault(&rowGutter, StreamKey{"RowGutter", 7, 2}, 0);
      stream.StreamRealWithDefault(&columnGutter, StreamKey{"ColumnGutter", 8, 2}, 0);
    } else {
      stream.StreamReal(&rowGutter, StreamKey{"RowGutter", 7, 2});
      stream.StreamReal(&columnGutter, StreamKey{"ColumnGutter", 8, 2});
    }
    stream.StreamRealWithDefault(&spacing, StreamKey{"Spacing", 9, 2}, 0);
    // Streams before version 5 know no alignment of type 8: it is written
    // as type 1 with its value, at the older tier.
    const bool asType1 = stream.mode == 1 && stream.version < 5 && firstBaselineAlignment.type == 8;
    Alignment type1(1, firstBaselineAlignment.minimum);
    Alignment& alignment = asType1 ? type1 : firstBaselineAlignment;
    if (newer) {
      const AlignmentDefault<Alignment> alignmentDefault;
      stream.StreamObjectWithDefault(alignment, StreamKey{"FirstBaselineAlignment", 10, asType1 ? 2 : 5},
                                     alignmentDefault);
    } else {
      stream.StreamObject(&alignment, StreamKey{"FirstBaselineAlignment", 10, 2});
    }
    const StreamableDefaultTemplate<PathTypeData> pathDefault;
    stream.StreamObjectWithDefault(pathData, StreamKey{"PathData", 11, 2}, pathDefault);
    if (!walk) stream.StreamIntegerWithDefault(&storyDirection, StreamKey{"StoryDirection", 12, 5}, 0);
  }

  std::int32_t type = 0;
  std::int32_t lineOrientation = 0;
  std::int32_t storyDirection = 0;
  Matrix frameMatrix;
  std::int32_t rowCount = 1;
  std::int32_t columnCount = 1;
  bool rowMajorOrder = true;
  // Path parameters (segment index plus fraction); the flag is set.
  InclusiveRange<Real> textOnPathRange;
  Real rowGutter = 0;
  Real columnGutter = 0;
  Real spacing = 0;
  Alignment firstBaselineAlignment;
  PathTypeData pathData;

private:
  template <std::int32_t N>
  static void StreamReals(const std::array<Real*, N>& slots, const std::array<Real, N>& defaults, TXK::Stream& stream,
                          const StreamKey& key) {
    std::array<Real, N> copy = defaults;
    std::array<Real*, N> defaultSlots;
    for (std::int32_t i = 0; i < N; ++i) defaultSlots[i] = &copy[i];
    const RealContainer container(new FixedRealsContainer<N>(slots));
    const RealContainer defaultContainer(new FixedRealsContainer<N>(defaultSlots));
    stream.StreamRealArrayWithDefault(container, key, defaultContainer);
  }
};

class FrameBaselineAlignment;
using TextFrameData = BasicTextFrameData<FrameBaselineAlignment>;

}  // namespace TXK
