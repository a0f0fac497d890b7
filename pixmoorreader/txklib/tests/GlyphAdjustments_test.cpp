// Glyph adjustments: applying them, their chains of steps, their stream;
// the frame data's older-stream alignment; the default-value objects and
// value iterators; and the flat runs of adjustments with their transfers
// to and from undo runs.
#include "TXKGlyphAdjustments.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "RecordingStream.h"
#include "TestFixtures.h"
#include "TXKTextFrameData.h"

namespace {

using TXK::AutoPtr;
using TXK::GlyphAdjustments;
using TXK::GlyphAdjustmentStep;
using TXK::Real;

// Lets a table entry or an expectation name just the fields that differ from a default-constructed
// object, in a single expression.
GlyphAdjustments With(const std::function<void(GlyphAdjustments&)>& set) {
  GlyphAdjustments g;
  set(g);
  return g;
}

// Each case starts from an advance of 10, an origin of 0 and an em of 12. Front amounts move the
// origin and widen the advance; back amounts widen the advance alone.
TEST(GlyphAdjustments, Apply) {
  struct Case {
    const char* what;
    GlyphAdjustments g;
    Real advance, origin;
  };
  const Case cases[] = {
      {"nothing", GlyphAdjustments(), 10, 0},
      {"front scale 0.5", With([](GlyphAdjustments& g) { g.frontScale = 0.5f; }), 15, 5},
      {"front fixed 1 and front scale 0.5", With([](GlyphAdjustments& g) {
         // The fixed amount is added before the scale is taken: 10 + 1 is 11, half of it is 5.5,
         // so the front is 6.5 and the advance 16.5.
         g.frontFixed = 1;
         g.frontScale = 0.5f;
       }),
       16.5f, 6.5f},
      {"back amounts", With([](GlyphAdjustments& g) {
         // The same order holds at the back: 10 + 2 is 12, a quarter of it is 3, which makes 15,
         // and the origin stays put.
         g.backFixed = 2;
         g.backScale = 0.25f;
       }),
       15, 0},
      {"on the em", With([](GlyphAdjustments& g) {
         // The em replaces the advance as the base, not just as the measure for the scale: 12 + 6
         // gives 18, where 10 + 6 would give 16.
         g.baseOnEm = true;
         g.backScale = 0.5f;
       }),
       18, 0},
      {"a fixed advance wins", With([](GlyphAdjustments& g) {
         // The other fields are set on purpose to show that a fixed advance overrides them all,
         // including the front amounts that would otherwise move the origin.
         g.fixedAdvanceSet = true;
         g.fixedAdvance = 7;
         g.frontFixed = 3;
         g.frontScale = 2;
         g.baseOnEm = true;
       }),
       7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, because Apply changes both in place.
    Real advance = 10, origin = 0;
    c.g.Apply(&advance, &origin, 12);
    EXPECT_FLOAT_EQ(advance, c.advance);
    EXPECT_FLOAT_EQ(origin, c.origin);
  }
}

// Against 0.2, a scale of 0.204 counts as equal and 0.206 does not, so the cut lies between those
// differences. CanMergeWith has to accept the same near match as the equality.
TEST(GlyphAdjustments, TolerantEqualityIsTheMergeTest) {
  const GlyphAdjustments a = With([](GlyphAdjustments& g) { g.frontScale = 0.2f; });
  EXPECT_TRUE(a == With([](GlyphAdjustments& g) { g.frontScale = 0.204f; }));
  EXPECT_FALSE(a == With([](GlyphAdjustments& g) { g.frontScale = 0.206f; }));
  EXPECT_TRUE(a.CanMergeWith(With([](GlyphAdjustments& g) { g.frontScale = 0.204f; })));
  EXPECT_FALSE(a == With([](GlyphAdjustments& g) {
                 g.frontScale = 0.2f;
                 // The flags get no tolerance: this one alone makes the two differ, though neither
                 // side was given a fixed advance value.
                 g.fixedAdvanceSet = true;
               }));
  EXPECT_FALSE(a == With([](GlyphAdjustments& g) {
                 g.frontScale = 0.2f;
                 g.containsAutoTsume = true;
               }));
}

TEST(GlyphAdjustments, StreamKeys) {
  GlyphAdjustments g;
  txktest::RecordingStream writer(1);
  g.Stream(writer);
  // The operations are compared as one string, so the order of the keys counts too. FixedAdvance
  // is the one key streamed without a default, and it appears here even though the flag is not
  // set.
  EXPECT_EQ(writer.Operations(),
            "RealWithDefault:FrontScale RealWithDefault:BackScale RealWithDefault:FrontFixed "
            "RealWithDefault:BackFixed Real:FixedAdvance BoolWithDefault:BaseOnEm BoolWithDefault:ContainsAutoTsume");
  txktest::RecordingStream walk(2);
  g.Stream(walk);
  // A stream made with 2 is not given FixedAdvance when the flag is unset, unlike the one made
  // with 1 above.
  EXPECT_EQ(walk.Operations().find("FixedAdvance"), std::string::npos);
  GlyphAdjustments read;
  txktest::ReadTextInto(read, "<< /Root << /BackScale 0.5 /FixedAdvance 9.0 /BaseOnEm true >> >>");
  EXPECT_FLOAT_EQ(read.backScale, 0.5f);
  // No key exists for the flag itself: finding FixedAdvance in the text is what sets it.
  EXPECT_TRUE(read.fixedAdvanceSet);
  EXPECT_FLOAT_EQ(read.fixedAdvance, 9);
  EXPECT_TRUE(read.baseOnEm);
  GlyphAdjustments bare;
  txktest::ReadTextInto(bare, "<< /Root << /FrontFixed 1.0 >> >>");
  // Without that key the flag stays false, so an absent fixed advance is not mistaken for one of
  // 0.
  EXPECT_FALSE(bare.fixedAdvanceSet);
}

TEST(GlyphAdjustmentStep, ChainsAddTheirAmounts) {
  // The base already has non-zero amounts, so a step that replaced a value instead of adding to it
  // would show: kind 2 with three steps must give 1 + 1.5 = 2.5.
  const GlyphAdjustments base = With([](GlyphAdjustments& g) {
    g.frontFixed = 1;
    g.backScale = 0.5f;
    g.containsAutoTsume = true;
  });
  // Indexed by step kind. The two null entries just keep the index in line with the kinds, and the
  // loop starts at 2 so that they are not used.
  Real GlyphAdjustments::*members[] = {nullptr,
                                       nullptr,
                                       &GlyphAdjustments::frontFixed,
                                       &GlyphAdjustments::frontScale,
                                       &GlyphAdjustments::backFixed,
                                       &GlyphAdjustments::backScale};
  for (std::int32_t kind = 2; kind <= 5; ++kind) {
    for (int length = 1; length <= 3; ++length) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << length << " steps");
      TXK::AutoPtr<GlyphAdjustmentStep> chain;
      Real sum = 0;
      for (int i = 0; i < length; ++i) {
        // The amounts are 0.25, 0.5 and 0.75, giving sums of 0.25, 0.75 and 1.5; all are exact in
        // binary, so rounding plays no part.
        const Real amount = 0.25f * static_cast<Real>(i + 1);
        // The new step takes the chain so far as its next one, so the step added last is the head
        // on which Evaluate is called.
        chain = TXK::AutoPtr<GlyphAdjustmentStep>(new GlyphAdjustmentStep(kind, amount, chain));
        sum += amount;
      }
      const TXK::AutoPtr<GlyphAdjustments> out = chain->Evaluate(base);
      GlyphAdjustments want = base;
      want.*members[kind] += sum;
      EXPECT_TRUE(*out == want);
      EXPECT_TRUE(out->containsAutoTsume);
    }
  }
  // Mixed kinds and an unknown one.
  TXK::AutoPtr<GlyphAdjustmentStep> mixed(new GlyphAdjustmentStep(
      3, 0.1f,
      TXK::AutoPtr<GlyphAdjustmentStep>(new GlyphAdjustmentStep(
          9, 5,
          TXK::AutoPtr<GlyphAdjustmentStep>(new GlyphAdjustmentStep(4, 2, TXK::AutoPtr<GlyphAdjustmentStep>()))))));
  // The unknown kind 9 sits in the middle: it adds nothing, yet evaluation goes on past it, or the
  // back amount of 2 from the last step would be lost.
  const auto out = mixed->Evaluate(GlyphAdjustments());
  EXPECT_FLOAT_EQ(out->frontScale, 0.1f);
  EXPECT_FLOAT_EQ(out->backFixed, 2);
  // A base with a fixed advance is left as it is.
  GlyphAdjustments fixed = base;
  // Both the front scale and the back amount of the chain have to be ignored here, just as Apply
  // ignores them beside a fixed advance.
  fixed.fixedAdvanceSet = true;
  fixed.fixedAdvance = 4;
  EXPECT_TRUE(*mixed->Evaluate(fixed) == fixed);
}

TEST(ValueIterators, MatrixAndRangeWrapAfterTheirEnd) {
  TXK::Matrix m(1, 2, 3, 4, 5, 6);
  TXK::MatrixContainer container(&m);
  // The iterator works on the matrix through the container's pointer, so it reads and writes m
  // itself.
  auto it = container.NewIterator();
  std::vector<Real> seen;
  while (it->More()) {
    seen.push_back(it->Current());
    it->Next();
  }
  EXPECT_EQ(seen, (std::vector<Real>{1, 2, 3, 4, 5, 6}));
  // The loop left the iterator past the sixth value; one more Next starts over at the first.
  it->Next();
  EXPECT_FLOAT_EQ(it->Current(), 1);
  // Four on from the first value is the fifth, tx, so the write below has to show up in m.tx.
  it->Advance(4);
  it->CurrentForWrite() = 50;
  EXPECT_FLOAT_EQ(m.tx, 50);
  it->Advance(10);  // stops at the end
  EXPECT_FALSE(it->More());

  TXK::InclusiveRange<Real> range{0.5f, 2.5f, true};
  TXK::PairContainer pair(&range);
  auto p = pair.NewIterator();
  EXPECT_FLOAT_EQ(p->Current(), 0.5f);
  p->Next();
  EXPECT_FLOAT_EQ(p->Current(), 2.5f);
  p->Next();
  EXPECT_FALSE(p->More());
  // The second Next went past the last of the two values; the third wraps, as with the matrix.
  p->Next();
  EXPECT_FLOAT_EQ(p->Current(), 0.5f);
}

TEST(DefaultObjects, AlignmentAndPathData) {
  const TXK::StreamableDefaultTemplate<TXK::PathTypeData> path;
  TXK::PathTypeData data;
  EXPECT_TRUE(path.IsDefault(data));
  data.flip = true;
  EXPECT_FALSE(path.IsDefault(data));
  // Resetting has to undo the very change that made the data non-default.
  path.ResetToDefault(data);
  EXPECT_FALSE(data.flip);

  // Without arguments the default is the plain alignment of type 0, so (3, 2) is not a default and
  // resetting brings the type back to 0.
  const TXK::StreamableDefaultTemplate<TXK::FrameBaselineAlignment> plain;
  TXK::FrameBaselineAlignment a(3, 2);
  EXPECT_FALSE(plain.IsDefault(a));
  plain.ResetToDefault(a);
  EXPECT_EQ(a.type, 0);

  // This default carries its own type and minimum, so an alignment counts as default when it
  // matches (1, 0.25) and not when it is of type 0.
  const TXK::FrameBaselineAlignmentDefault typed(TXK::FrameBaselineAlignmentFlags(1), 0.25);
  TXK::FrameBaselineAlignment b(1, 0.25f);
  EXPECT_TRUE(typed.IsDefault(b));
  // Both fields are moved away from the default first; otherwise the reset could do nothing and
  // still pass.
  b = TXK::FrameBaselineAlignment(4, 1);
  typed.ResetToDefault(b);
  EXPECT_EQ(b.type, 1);
  EXPECT_FLOAT_EQ(b.minimum, 0.25f);
}

// Records the alignment a frame hands over and its tier.
struct AlignmentRecorder : txktest::RecordingStream {
  // The parameter hides the inherited member of the same name, so the assignment needs "this".
  explicit AlignmentRecorder(std::int32_t version) : RecordingStream(1) { this->version = version; }
  void StreamObjectWithDefault(TXK::MStreamable& o, const TXK::StreamKey& k, const TXK::StreamableDefault& d) override {
    RecordingStream::StreamObjectWithDefault(o, k, d);
    // Other objects streamed with a default come through here as well; the cast picks out the
    // alignments, and a later one would overwrite an earlier one.
    if (auto* a = dynamic_cast<TXK::FrameBaselineAlignment*>(&o)) {
      type = a->type;
      value = a->minimum;
      tier = k.version;
    }
  }
  // Starts at -1, which none of the cases expects, so an alignment that was never streamed fails
  // the test.
  std::int32_t type = -1, tier = -1;
  Real value = 0;
};

TEST(TextFrameData, AnAlignmentOfType8IsWrittenAsType1BeforeVersion5) {
  struct Case {
    std::int32_t version, type, tier;
  };
  // Versions 3 and 4 get type 1 under a key of version 2; version 5 gets the real type 8 under a
  // key of version 5. The minimum of 3 is the same in all cases.
  for (const Case c : {Case{4, 1, 2}, Case{3, 1, 2}, Case{5, 8, 5}}) {
    SCOPED_TRACE(c.version);
    TXK::TextFrameData d;
    d.firstBaselineAlignment = TXK::FrameBaselineAlignment(8, 3);
    AlignmentRecorder writer(c.version);
    d.Stream(writer);
    EXPECT_EQ(writer.type, c.type);
    EXPECT_EQ(writer.tier, c.tier);
    EXPECT_FLOAT_EQ(writer.value, 3);
    EXPECT_EQ(d.firstBaselineAlignment.type, 8);  // the record keeps its own
  }
  TXK::TextFrameData fresh;
  EXPECT_TRUE(fresh.frameMatrix.IsIdentity());
  EXPECT_EQ(fresh.firstBaselineAlignment.type, 0);
  EXPECT_TRUE(fresh.pathData == TXK::PathTypeData());
}

// ---- flat runs -----------------------------------------------------------------------

using Flat = TXK::GlyphAdjustmentsFlatRun;
using Runs = TXK::GlyphAdjustmentsRun;

// Sets just the front amount, which acts as a label: the helpers below read that field back to
// tell which adjustment covers a position.
GlyphAdjustments Amount(Real v) {
  GlyphAdjustments g;
  g.frontFixed = v;
  return g;
}

// The default argument is evaluated at every call, so run arrays made without a context each get
// their own. A test that needs to look into the undo state passes its context in.
TXK::AutoPtr<Runs> NewRuns(const TXK::AutoPtr<TXK::UndoContext>& context = TXK::CreateUndoContext()) {
  return TXK::AutoPtr<Runs>(new Runs(
      context,
      TXK::AutoPtr<TXK::RunDataFactory>(TXK::AutoPtr<TXK::GlyphAdjustmentsFactory>(new TXK::GlyphAdjustmentsFactory())),
      0, 0));
}

// Spreads the runs out to one value per position, so comparisons do not depend on how the runs are
// split: 1 over three positions reads the same as 1 over two followed by 1 over one.
std::vector<Real> PerPosition(Runs& runs) {
  std::vector<Real> out;
  out.reserve(size_t(runs.TotalLength()));
  for (std::int32_t p = 0; p < runs.TotalLength(); ++p) out.push_back(runs.DataAt(runs.RunIndexAt(p, -1))->frontFixed);
  return out;
}

// The same view of a flat run; a piece of length 0 adds nothing.
std::vector<Real> PerPosition(const Flat& flat) {
  std::vector<Real> out;
  for (std::int32_t i = 0; i < flat.data.Length(); ++i)
    for (std::int32_t k = 0; k < flat.lengths[i]; ++k) out.push_back(flat.data[i].frontFixed);
  return out;
}

// Appends the pieces in order by inserting at the current end, which is looked up again for each
// piece because every insertion moves it.
void Fill(Runs& runs, const std::vector<std::pair<Real, int>>& pieces) {
  for (const auto& [value, length] : pieces)
    runs.InsertRun(
        runs.PositionAt(runs.TotalLength()),
        TXK::AutoPtr<TXK::BaseUndoRunData>(TXK::AutoPtr<GlyphAdjustments>(new GlyphAdjustments(Amount(value)))),
        length);
}

TEST(GlyphAdjustmentsFlatRun, PartsCases) {
  auto runs = NewRuns();
  Fill(*runs, {{1, 3}, {2, 4}});
  TXK::Array<TXK::ExclusiveRange<std::int32_t>> ranges;
  // The end is exclusive, so 2 to 2 is empty and copies nothing.
  ranges.Append({2, 2, false});
  Flat empty;
  TXK::FlatCopyRanges(empty, *runs, ranges);
  EXPECT_EQ(empty.data.Length(), 0);

  ranges.RemoveAll();
  // The runs are 7 positions long, so 5 to 99 is cut to positions 5 and 6, both in the second run.
  ranges.Append({5, 99, false});
  Flat clamped;
  TXK::FlatCopyRanges(clamped, *runs, ranges);
  EXPECT_EQ(PerPosition(clamped), (std::vector<Real>{2, 2}));

  Flat two;
  two.Append(Amount(7), 3);
  two.Append(Amount(8), 2);
  auto fresh = NewRuns();
  TXK::ApplyFlatRun(*fresh, 0, two);
  EXPECT_EQ(fresh->TotalLength(), 5);
  // Fatal, since the lengths of both runs are read next.
  ASSERT_EQ(fresh->RunCount(), 2);
  EXPECT_EQ(fresh->RunLength(0), 3);
  EXPECT_EQ(fresh->RunLength(1), 2);
  EXPECT_NE(fresh->DataAt(0), &two.data[0]);  // clones

  auto shifted = NewRuns();
  Fill(*shifted, {{1, 4}});
  // A negative position cuts that many positions off the front of the flat run: 7 7 7 8 8 loses
  // two and becomes 7 8 8, inserted before the existing runs.
  TXK::ApplyFlatRun(*shifted, -2, two);
  EXPECT_EQ(PerPosition(*shifted), (std::vector<Real>{7, 8, 8, 1, 1, 1, 1}));

  const Flat copied =
      TXK::MakeFlatRun(TXK::RunRange<TXK::RunPosition>{runs->PositionAt(1), runs->PositionAt(5), false});
  // Positions 1 to 4 of 1 1 1 2 2 2 2: the copy starts and ends inside a run, so both pieces are
  // shortened to two.
  EXPECT_EQ(PerPosition(copied), (std::vector<Real>{1, 1, 2, 2}));
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
  const Flat copy(copied);
  EXPECT_EQ(PerPosition(copy), PerPosition(copied));
}

TEST(GlyphAdjustmentsFlatRun, PositionsOfTwoRunArraysAreRefused) {
  auto a = NewRuns();
  auto b = NewRuns();
  Fill(*a, {{1, 3}});
  Fill(*b, {{2, 3}});
  Flat flat;
  // Caught by hand because the contents of the exception are checked too; reaching ADD_FAILURE
  // means that nothing was thrown.
  try {
    TXK::FlatCopyRange(flat, *a, a->PositionAt(0), b->PositionAt(2));
    ADD_FAILURE();
  } catch (const TXK::ApplesAndOrangesException& e) {
    // The location comes from the exception object itself, and callers see a different one for
    // each of the two functions, so these values are part of the expected behavior.
    EXPECT_EQ(e.File(), "txklib/source/TXKBaseUndoRun");
    EXPECT_EQ(e.Line(), 438);
  }
  try {
    TXK::MakeFlatRun(TXK::RunRange<TXK::RunPosition>{a->PositionAt(0), b->PositionAt(2), false});
    ADD_FAILURE();
  } catch (const TXK::ApplesAndOrangesException& e) {
    EXPECT_EQ(e.Line(), 494);
  }
}

TEST(GlyphAdjustmentsFlatRun, RandomTransfersAgreeWithPerPositionArrays) {
  // The seed is fixed and the generator's output is set by the C++ standard, so a failing trial
  // number leads to the same data on the next run. Plain remainders are used, as the library's
  // distributions may differ between implementations.
  std::mt19937 rng(37203);
  for (int trial = 0; trial < 1000; ++trial) {
    SCOPED_TRACE(trial);
    auto runs = NewRuns();
    std::vector<Real> reference;
    // From 0 to 4 pieces, so empty run arrays occur too; with just four values, neighbouring
    // pieces are often equal.
    const int pieces = static_cast<int>(rng() % 5);
    std::vector<std::pair<Real, int>> fill;
    for (int i = 0; i < pieces; ++i) {
      const Real v = static_cast<Real>(1 + rng() % 4);
      const int n = 1 + static_cast<int>(rng() % 4);
      fill.emplace_back(v, n);
      reference.insert(reference.end(), static_cast<size_t>(n), v);
    }
    Fill(*runs, fill);
    ASSERT_EQ(PerPosition(*runs), reference);
    const int length = static_cast<int>(reference.size());

    // Copies of random ranges.
    TXK::Array<TXK::ExclusiveRange<std::int32_t>> ranges;
    std::vector<Real> copied;
    for (int i = 0, n = static_cast<int>(rng() % 3); i < n; ++i) {
      // Starts run from -1 to one past the length, and ends lie 0 to 5 further on, so empty,
      // overhanging and fully outside ranges all turn up.
      const int start = static_cast<int>(rng() % (length + 3)) - 1;
      const int end = start + static_cast<int>(rng() % 6);
      ranges.Append({start, end, false});
      // The reference clamps both ends: with length 4, the range -1 to 3 copies positions 0, 1 and
      // 2. Overlapping ranges repeat their positions in the order given.
      const int s = std::clamp(start, 0, length), e = std::clamp(end, 0, length);
      for (int p = s; p < e; ++p) copied.push_back(reference[static_cast<size_t>(p)]);
    }
    Flat flat;
    TXK::FlatCopyRanges(flat, *runs, ranges);
    EXPECT_EQ(PerPosition(flat), copied);

    // A random flat run applied at a position from -3 to the length.
    Flat applied;
    std::vector<Real> sequence;
    for (int i = 0, n = static_cast<int>(rng() % 4); i < n; ++i) {
      const Real v = static_cast<Real>(10 + rng() % 3);
      // A length of 0 is possible, so flat runs with empty pieces are applied as well.
      const int k = static_cast<int>(rng() % 4);
      applied.Append(Amount(v), k);
      sequence.insert(sequence.end(), static_cast<size_t>(k), v);
    }
    const int position = static_cast<int>(rng() % (length + 4)) - 3;
    TXK::ApplyFlatRun(*runs, position, applied);
    std::vector<Real> want;
    // Models the insertion: position -2 gives an insertion at 0 with the first 2 positions of the
    // sequence skipped, while a position of 0 or more skips nothing.
    const int at = std::max(position, 0);
    const size_t skip = static_cast<size_t>(std::max(-position, 0));
    want.insert(want.end(), reference.begin(), reference.begin() + at);
    // When the skip covers the whole sequence, nothing is inserted; without this test the iterator
    // would be moved past the end.
    if (skip < sequence.size())
      want.insert(want.end(), sequence.begin() + static_cast<std::ptrdiff_t>(skip), sequence.end());
    want.insert(want.end(), reference.begin() + at, reference.end());
    EXPECT_EQ(PerPosition(*runs), want) << "at " << position;
  }
}

TEST(GlyphAdjustmentsFlatRun, StreamedRunsReadBackAndDisagreeingOnesAreRefused) {
  Flat f;
  txktest::ReadTextInto(f,
                        "<< /Root << /Data [ << /FrontFixed 1.0 >> << /BackScale 0.5 >> ] /RunLengths [ 3 1 ] >> >>");
  // Data and lengths are two parallel arrays, joined by index; the size is asserted before the
  // elements are read.
  ASSERT_EQ(f.data.Length(), 2);
  EXPECT_FLOAT_EQ(f.data[0].frontFixed, 1);
  EXPECT_FLOAT_EQ(f.data[1].backScale, 0.5f);
  EXPECT_EQ(f.lengths[0], 3);
  Flat bad;
  // One adjustment against two lengths cannot be paired up, so reading has to throw.
  EXPECT_THROW(txktest::ReadTextInto(bad, "<< /Root << /Data [ << >> ] /RunLengths [ 3 1 ] >> >>"),
               TXK::ParsingException);
}

TEST(GlyphAdjustmentsFlatRun, TransfersUndoBackToTheRunTheyStartedFrom) {
  // Made here and not by the default argument, because the test walks this context's slots further
  // down.
  AutoPtr<TXK::UndoContext> context(new TXK::UndoContext(false));
  auto runs = NewRuns(context);
  Fill(*runs, {{1, 3}, {2, 2}});
  const std::vector<Real> start = PerPosition(*runs);
  Flat flat;
  flat.Append(Amount(7), 2);
  flat.Append(Amount(8), 3);
  // Entry 0 is the state before any transfer and entry r the state after transfer r; the undo loop
  // relies on this numbering.
  std::vector<std::vector<Real>> history{start};
  // Chosen to cover insertion inside a run, overwriting from a negative position, replacing
  // everything, and insertion with a clipped front.
  const std::function<void()> transfers[] = {
      [&] { TXK::ApplyFlatRun(*runs, 1, flat); },
      [&] { TXK::OverwriteFromFlatRun(*runs, -1, flat); },
      [&] { TXK::ReplaceAllFromFlatRun(*runs, flat); },
      [&] { TXK::ApplyFlatRun(*runs, -3, flat); },
  };
  for (const auto& transfer : transfers) {
    // The transaction object lives to the end of the loop body, so each transfer gets one
    // transaction of its own and the state is noted while it is still open.
    auto t = context->BeginTransaction(0, 0, nullptr);
    transfer();
    history.push_back(PerPosition(*runs));
  }
  // The walk over the slots visits free ones as well, so those are collected first by address and
  // left out before a slot's content is used.
  std::set<TXK::BaseUndoObject* const*> free;
  context->Slots().ForEachFree([&](TXK::BaseUndoObject* const* s) { free.insert(s); });
  std::vector<TXK::BaseUndoObject*> objects;
  context->Slots().ForEachSlot([&](TXK::BaseUndoObject* const* s) {
    if (!free.count(s) && *s) objects.push_back(*s);
  });
  // Goes back one transaction at a time, from the last state to the starting one, and compares
  // with the history at every stop.
  for (std::int32_t r = static_cast<std::int32_t>(history.size()) - 1; r >= 1; --r) {
    // Only objects that can go back to the state before transfer r take a step; the rest stay as
    // they are, since they have nothing to undo for it.
    for (TXK::BaseUndoObject* o : objects)
      if (o->CanUndoTo(r - 1)) o->UndoStep();
    runs->DropStartCache();  // what the run array's undo notice does
    EXPECT_EQ(PerPosition(*runs), history[static_cast<size_t>(r - 1)]) << "back to " << r - 1;
    EXPECT_EQ(runs->TotalLength(), static_cast<std::int32_t>(history[static_cast<size_t>(r - 1)].size()));
  }
}

}  // namespace
