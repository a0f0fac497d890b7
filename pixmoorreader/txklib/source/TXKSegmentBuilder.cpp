/*
 * Grows one line segment box by box from a given start and rates each place where the line could
 * end. ComposeSegment drives this: AppendBox adds widths, tabs and line metrics, LineRange with
 * IsTooShort and IsTooLong tells whether the line fits, and TryLineEnd prices the break and has
 * AdvanceLine find where the next segment starts. With several paths each break goes to the
 * composer as a candidate; with a single path the best one stays in the SegmentSearch. Trial
 * breaks inside a box are made on copies of the builder, which share the start and the composer
 * but not the running totals. The left and right edges must be set, by the start's interval or by
 * FitToCell, before any width test means something.
 */
#include "TXKSegmentBuilder.h"

#include <climits>
#include <cmath>

#include "TXKCallbacks.h"
#include "TXKComposer.h"

namespace TXK {

namespace {

// In Fixed units, of which 65536 make one whole, so this is about 0.001.
constexpr Fixed kFitTolerance = 65;

// Widths come from stored paragraphs: sums are taken in 64 bits and held
// at the 32-bit limits.
Fixed Saturate(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<Fixed>(v);
}

Fixed AddSaturated(Fixed a, Fixed b) { return Saturate(static_cast<std::int64_t>(a) + b); }

// The natural widths of two summaries as a real, held at the 32-bit range.
Real NaturalSum(const ComposerWidthSummary& a, const ComposerWidthSummary& b) {
  return FixedToReal(AddSaturated(a.natural, b.natural));
}

// Integer part after adding 0.005 away from zero.
std::int64_t RoundedPart(double v) { return static_cast<std::int64_t>(v < 0 ? v - 0.005 : v + 0.005); }

}  // namespace

// The start and the composer are kept as pointers and must outlive the builder.
SegmentBuilder::SegmentBuilder(SegmentStart* from, Composer& owner)
    : firstBox(from->box), nextBox(from->box), composer(&owner), start(from) {
  totals.Clear();
  metrics = from->metrics;
  top = from->top;
  // A zero in metrics[4] means the start brings no line height yet; UpdateMetrics then settles the
  // metrics with the boxes.
  metricsPending = RealsClose(from->metrics[4], 0);
  widthRange = WidthRange{0, 0, true};
  if (const ComposerCell* cell = CurrentCell()) {
    horizontal = cell->IsHorizontal();
    cellKind = cell->FrameKind();
    if (cellKind == 2 && firstBox.object) {
      // A path cell measures its first box once; the record is not kept.
      ComposerBoxMeasures scratch;
      ComposerRawWidths* raw = scratch.raw;
      firstBox.object->ComputeMeasures(scratch.metrics, &raw[kVariantAlone], &raw[kVariantStart], &raw[kVariantMiddle],
                                       &raw[kVariantEnd], &raw[kVariantHungEnd]);
      // The start and middle widths become differences, because AppendBox adds them on top of a
      // box already counted as alone or as the end.
      raw[kVariantStart] -= raw[kVariantAlone];
      raw[kVariantMiddle] -= raw[kVariantEnd];
      scratch.ConvertMeasures(owner);
    }
  }
  // A start with an empty interval has not been fitted to its cell; its edges are set later by
  // FitToCell. The edges must be stored before ComputeWidthRange, which reads them.
  if (!from->interval.IsEmpty()) {
    left = from->interval.start;
    right = from->interval.end;
    intervalFlag = from->interval.inclusive;
    ComputeWidthRange();
  }
  const ComposerCell* cell = CurrentCell();
  if (from->cellAlignment && cell)
    baselineAlignment = cell->FirstBaselineAlignment();
  else
    baselineAlignment = FrameBaselineAlignment(!horizontal || owner.LeadingType() == 1 ? 5 : 3, 0);
}

const ComposerCell* SegmentBuilder::CurrentCell() const { return start->CellPosition().Cell(); }

bool SegmentBuilder::IsRightToLeft() const { return composer->ParagraphDirection() == 1; }

std::int32_t SegmentBuilder::Alignment() const {
  // Value 3 is justified. A justified line of a single box takes the single-word alignment
  // instead, so a body of 3 with a single-word value of 0 gives 0.
  std::int32_t a = IsLastLine() ? composer->LastLineAlignment() : composer->BodyAlignment();
  if (a == 3 && IsSingleBoxLine()) a = composer->SingleWordAlignment();
  return a;
}

void SegmentBuilder::AddSummary(const ComposerWidthSummary& s) {
  // When the natural width leaves the 32-bit range, only the overflow mark is set and the natural,
  // minimum and maximum widths keep their last good values. The spacing and letter sums are still
  // added.
  const std::int64_t natural = static_cast<std::int64_t>(totals.natural) + s.natural;
  if (natural > INT32_MAX || natural < INT32_MIN) {
    totals.overflow = 1;
  } else {
    totals.natural = static_cast<Fixed>(natural);
    totals.minimum = AddSaturated(totals.minimum, s.minimum);
    totals.maximum = AddSaturated(totals.maximum, s.maximum);
  }
  totals.spacingNatural = AddSaturated(totals.spacingNatural, s.spacingNatural);
  totals.spacingMinimum = AddSaturated(totals.spacingMinimum, s.spacingMinimum);
  totals.spacingMaximum = AddSaturated(totals.spacingMaximum, s.spacingMaximum);
  totals.letterCount += s.letterCount;
  totals.letterMinimum += s.letterMinimum;
  totals.letterMaximum += s.letterMaximum;
}

// The box is counted even when the returned code is not kSegmentFine; the code only tells whether
// the line still fits its cell after its metrics grew.
std::int32_t SegmentBuilder::AppendBox(const BoxLink& link) {
  ComposerBox* box = link.object;
  box->EnsureSummaries(*composer);
  if (IsEmpty()) {
    AddSummary(box->Summary(kVariantAlone));
  } else {
    ComposerBox* last = lastBox.object;
    last->EnsureSummaries(*composer);
    // The previous box was counted as the last one of the line; now that another follows, its
    // start or middle summary corrects that. With alone 10, start -1 and a new end of 8, the total
    // goes from 10 to 10 - 1 + 8 = 17.
    AddSummary(last->Summary(last == firstBox.object ? kVariantStart : kVariantMiddle));
    if (last->endsInTab) {
      // Text before a tab never stretches or shrinks.
      totals.spacingNatural = totals.spacingMinimum = totals.spacingMaximum = 0;
      totals.minimum = totals.maximum = totals.natural;
      totals.letterCount = totals.letterMinimum = totals.letterMaximum = 0;
      // Minimum and maximum are now equal, and a half-open range between equal ends would hold no
      // width at all, so the range is made inclusive.
      totals.rangeInclusive = totals.spacingFlag = totals.letterFlag = true;
    }
    AddSummary(box->Summary(kVariantEnd));
  }
  const std::int32_t code = UpdateMetrics(*box, box->measures.metrics);
  // The earlier tab is resolved by the box that follows it, before that box may add a tab of its
  // own. In the other order ResolvePendingTab would write its width into the new tab.
  if (tabPending) ResolvePendingTab(*box);
  if (box->endsInTab) {
    AddTab(*box);
    endsInTab = true;
  } else {
    endsInTab = false;
  }
  // Set only now, since the code above reads lastBox as the box before the new one.
  lastBox = link;
  nextBox = box->FollowingLink();
  return code;
}

void SegmentBuilder::AddTab(ComposerBox& box) {
  // The box was added as the end of the line; its middle summary turns that into the width it has
  // when text follows, which is where the tab begins.
  const Real x = NaturalSum(totals, box.Summary(kVariantMiddle)) + GetTabTotal(true);
  Real origin = FixedToReal(left);
  if (IsRightToLeft()) {
    const ComposerCell* cell = CurrentCell();
    // Right-to-left lines measure tabs from the cell's right side: a cell 300 wide with the right
    // edge at 280 gives an origin of 20.
    origin = (cell ? FixedToReal(cell->Width()) : 0) - FixedToReal(right);
  }
  const Real d = origin + x;
  Real width = 0;
  TabStop stop;
  const Real w = std::fabs(composer->GetDefaultTabWidth());
  if (!RealsClose(w, 0)) {
    // The next multiple strictly beyond the position: with a default of 36, a position of 50 goes
    // to 72 for a width of 22, and a position of exactly 36 also goes to 72. The tolerance treats
    // a position just short of a multiple as lying on it.
    const Real multiple = (std::floor((d + kRealTolerance) / w) + 1) * w;
    width = multiple - d;
  }
  const Array<TabStop>& stops = composer->GetTabStops().stops;
  for (std::int32_t i = 0; i < stops.Length(); ++i) {
    // The first stop beyond the position replaces the default width, so the list must be in
    // ascending order for the nearest stop to win.
    if (stops[i].position - d > kRealTolerance) {
      stop = stops[i];
      // A stop beyond the right edge is pulled in to it: stop 200, edge 180 and position 150 give
      // a width of 30.
      const Real limit = FixedToReal(right);
      width = (stop.position < limit ? stop.position : limit) - d;
      break;
    }
  }
  TabAssignment assignment;
  // The tab is the last character of its box.
  assignment.position = box.end - 1;
  assignment.width = width;
  assignment.tabStart = d;
  assignment.leader = stop.leader;
  assignment.hasLeader = stop.leaderPresent;
  tabs.Append(assignment);
  pendingTab = stop;
  // From here on, position in the pending tab no longer holds the stop's place but the width that
  // text after the tab can still use up.
  pendingTab.position = width;
  tabPending = true;
}

void SegmentBuilder::SettleTab() {
  pendingTab = TabStop();
  tabPending = false;
}

// Narrows the last tab by the text that follows it, one box at a time, until the alignment is
// satisfied.
void SegmentBuilder::ResolvePendingTab(ComposerBox& box) {
  // End and middle together are the box's width with more text behind it.
  Real n = NaturalSum(box.Summary(kVariantEnd), box.Summary(kVariantMiddle));
  const std::int32_t alignment = pendingTab.type;
  // Any other type keeps the width AddTab gave it, whatever follows.
  if (alignment != 1 && alignment != 2 && alignment != 3) {
    SettleTab();
    return;
  }
  const Real assigned = pendingTab.position;
  bool found = false;
  Real width = 0;
  if (alignment == 1) {
    // Half of the text goes before the stop. With 60 assigned, a box of 40 leaves 40 and a next
    // box of 20 leaves 30, which is 60 less half of the 60 of text.
    width = assigned - n / 2;
  } else if (alignment == 2) {
    // The whole text ends at the stop: 60 assigned and a box of 40 leave 20.
    width = assigned - n;
  } else {
    const char16_t unit =
        pendingTab.decimalCharacterPresent ? static_cast<char16_t>(pendingTab.decimalCharacter) : u'.';
    // Only the part of the box up to the alignment character counts, or from it on in
    // right-to-left text, and the tab is then finished. A box without the character counts in
    // full, as with type 2, and the tab goes on waiting.
    if (box.ContainsCharacter(unit)) {
      found = true;
      if (IsRightToLeft())
        box.WidthFromCharacter(n, unit);
      else
        box.WidthBeforeCharacter(n, unit);
    }
    width = assigned - n;
  }
  // Text wider than the tab's room uses the tab up; it can't pull the line back.
  if (width < 0) width = 0;
  tabs[tabs.Length() - 1].width = width;
  // What is left of the tab waits for the next box.
  pendingTab.position = width;
  // Nothing left to give, or the character found, ends the wait.
  if (RealsClose(width, 0) || found) SettleTab();
}

Real SegmentBuilder::GetTabTotal(bool includePending) const {
  Real total = 0;
  const std::int32_t n = tabs.Length();
  for (std::int32_t i = 0; i < n; ++i) {
    // A tab that ends the line and still waits for text can be left out, so that it alone doesn't
    // make the line too long in IsTooLong.
    if (!includePending && i == n - 1 && endsInTab && tabPending) break;
    total += tabs[i].width;
  }
  return total;
}

Real SegmentBuilder::GetLastTabWidth() const { return tabs.Length() ? tabs[tabs.Length() - 1].width : 0; }

ComposerTrailingSummary SegmentBuilder::GetTrailingSummary() const {
  if (!lastBox.object) return ComposerTrailingSummary{0, 0, 0, true, 1};
  return lastBox.object->GetTrailingSummary(*composer);
}

// The slack is what the line leaves free, negative when it is overfull. The kept flag tells that
// the trailing summary's minimum was counted into the used width.
void SegmentBuilder::GetSlack(Fixed& slack, bool& kept) {
  const std::int64_t available = static_cast<std::int64_t>(right) - left;
  const std::int64_t tabTotal = ToFixed(GetTabTotal(true));
  const std::int64_t h = GetTrailingSummary().minimum;
  const std::int64_t base = totals.natural + tabTotal;
  std::int64_t used = base;
  kept = false;
  const std::int32_t type = composer->BurasagariType();
  if (type == 1 && h != 0 && base <= available) {
    // With 100 available and 95 used, a trailing amount of 3 gives 98 and a slack of 2; an amount
    // of 8 is cut to 100 and the slack is 0.
    used = base + h < available ? base + h : available;
    kept = true;
  } else if (type == 2 && h != 0 && base <= available) {
    const std::int32_t a0 = IsLastLine() ? composer->LastLineAlignment() : composer->BodyAlignment();
    const bool singleDiffers = IsSingleBoxLine() && composer->SingleWordAlignment() != 3;
    if (a0 != 3 || singleDiffers) {
      // Type 2 counts the trailing amount only if it fits whole: 95 + 8 exceeds 100, so nothing is
      // counted and the slack stays 5. Justified lines don't get here.
      if (base + h <= available) {
        used = base + h;
        kept = true;
      }
    }
  }
  std::int64_t s = available - used;
  // A line that ends in a tab can't be overfull by it; the tab simply takes what is there.
  if (s < 0 && endsInTab) s = 0;
  slack = Saturate(s);
}

Fixed SegmentBuilder::GetRemainingWidth() const {
  std::int64_t w = static_cast<std::int64_t>(right) - left;
  // Lines that aren't justified give up the hyphenation zone: a width of 300 with a zone of 36
  // leaves 264. TryBreakOpportunities uses this as the width a line should reach without a break
  // inside a word.
  if (composer->BodyAlignment() != 3) w -= composer->HyphenationZone();
  return w < 0 ? 0 : Saturate(w);
}

// Turns the cost still allowed into the shortest line worth pricing. The cost is the square of the
// badness, so the root of the allowed cost is the largest badness that can pass.
void SegmentBuilder::ComputeWidthRange() {
  const Fixed available = Saturate(static_cast<std::int64_t>(right) - left);
  if (composer->IsPointText()) {
    widthRange = WidthRange{available, available, true};
    return;
  }
  // What the path may still spend before it costs as much as the best one found so far.
  const Real budget = composer->BestCost() - start->cost;
  const Real l = composer->LineLimit() < budget ? composer->LineLimit() : budget;
  Fixed allowance = 0;
  if (!(l < 0)) {
    // Outside Roman composition the badness is half the slack, so the slack may be twice the root:
    // a limit of 400 has root 20 and allows 40.
    const Real u = composer->IsRoman() ? 1.0f : 2.0f;
    const Real q = FixedToReal(available) / u;
    // Even an empty line would cost less than the limit, so every width is allowed and the root
    // isn't needed.
    if (l - q * q > kRealTolerance) {
      allowance = available;
    } else {
      float root = 0;
      Sqrt(root, l);
      allowance = ToFixed(u * root);
      if (allowance > available) allowance = available;
    }
  }
  widthRange = WidthRange{Saturate(static_cast<std::int64_t>(available) - allowance), available, true};
}

WidthRange SegmentBuilder::LineRange() const {
  // A last line that isn't justified may be as short as it likes.
  if (IsLastLine() && !IsJustified()) return WidthRange{0, Saturate(static_cast<std::int64_t>(right) - left), true};
  return widthRange;
}

// Compares the width at full stretch, so a line is too short only if no permitted spacing could
// fill it.
bool SegmentBuilder::IsTooShort(const WidthRange& range) const {
  const std::int64_t tabTotal = ToFixed(GetTabTotal(false));
  std::int64_t width = static_cast<std::int64_t>(totals.maximum) + tabTotal;
  // Justified Roman lines can also widen their word and letter spaces; the letter amounts are
  // plain reals and need the conversion to Fixed.
  if (IsJustified() && composer->IsRoman())
    width +=
        RoundedPart(static_cast<double>(totals.spacingMaximum) - totals.spacingNatural) + ToFixed(totals.letterMaximum);
  return width < static_cast<std::int64_t>(range.minimum) - kFitTolerance;
}

bool SegmentBuilder::IsTooLong(const WidthRange& range) const {
  // Starts from the width at full shrink. For non-Roman text with KinsokuOrder 1, and a last box
  // longer than one character, only a fifth of the shrink is used: natural 100 and minimum 90 give
  // 98.
  std::int64_t m = totals.minimum;
  if (!composer->IsRoman() && !IsEmpty() && composer->KinsokuOrder() == 1 && lastBox.object &&
      lastBox.object->end - lastBox.object->start > 1)
    m += RoundedPart((static_cast<double>(totals.natural) - m) * 0.8);
  // No tolerance is added when the maximum is already within it of the 32-bit limit.
  const std::int64_t tolerance =
      static_cast<std::int64_t>(INT32_MAX) - range.maximum <= kFitTolerance ? 0 : kFitTolerance;
  return m + ToFixed(GetTabTotal(false)) > static_cast<std::int64_t>(range.maximum) + tolerance;
}

// Spreads the slack v over word spaces first, then letter spaces, and lets the glyph scale take
// the rest.
void SegmentBuilder::ComputeSpacingAdjustments(ComposerLineAdjustments& adjustments, Real v) const {
  const Real tabTotal = GetTabTotal(true);
  const Real N = FixedToReal(totals.natural) + tabTotal;
  const Real X = FixedToReal(totals.maximum) + tabTotal;
  const ComposerRange& glyph = composer->GlyphRange();
  const ComposerRange& letter = composer->LetterRange();
  const ComposerRange& word = composer->WordRange();
  const ComposerLineAdjustments& desired = composer->AppliedAdjustments();
  Real g0 = FixedToReal(totals.spacingNatural);
  const Real g1 = FixedToReal(totals.spacingMinimum) / glyph.lower;
  const Real g2 = FixedToReal(totals.spacingMaximum) / glyph.upper;
  // The natural space is held between the two scaled limits, so the room to shrink and to stretch
  // computed from it can't change sign.
  if (g0 < g1) g0 = g1;
  if (g0 > g2) g0 = g2;
  const Real c = totals.letterCount;
  const Real lmin = totals.letterMinimum;
  const Real lmax = totals.letterMaximum;
  const Real G = glyph.upper + 1 - desired.glyphScaling;
  const Real W = word.upper + 1 - desired.wordSpacing;
  const Real L = letter.upper - desired.letterSpacing;
  // How far the slack goes beyond the line's own stretch: a slack of 10 with 6 between natural and
  // maximum width gives 4.
  const Real e = v + N - X;
  Real H = 0;
  Real P = 0;
  if (e <= 0) {
    if (v >= 0) {
      // With a slack of 5, room of 3 in the spaces and 4 in the letters, the spaces take 3 and the
      // letters 2. The shrinking branch does the same with the signs turned.
      H = v < g2 - g0 ? v : g2 - g0;
      P = v - H < lmax ? v - H : lmax;
    } else {
      H = v > g1 - g0 ? v : g1 - g0;
      P = v - H > lmin ? v - H : lmin;
    }
  } else {
    // The excess is shared by the room above the desired values. W of 1.3 and L of 0.1 give the
    // letters a quarter and the spaces three quarters. Without spaces, or without room in them,
    // the letters take all of it.
    Real j = 1;
    Real i = 0;
    if (W - 1 > kRealTolerance && !RealsClose(g0, 0)) {
      j = lmax > kRealTolerance ? L / (W + L - 1) : 0;
      i = 1 - j;
    }
    H = e * i + (g2 - g0);
    P = e * j + lmax;
  }
  // A line without natural width has nothing to divide by and takes the upper scale, which also
  // caps every other line.
  Real scale = !RealsClose(N, 0) ? (v + N) / (H + N) : G;
  if (scale > G) scale = G;
  adjustments.glyphScaling = scale;
  // The totals become a value for one letter and a ratio for spaces. Lines without letters or
  // spaces keep the neutral values the caller set.
  if (!RealsClose(c, 0)) adjustments.letterSpacing = P / c;
  if (!RealsClose(g0, 0)) adjustments.wordSpacing = (g0 + H) / g0;
}

// Gives the signed badness, which ComputeCost squares, together with the spacing for the line and
// the shift its alignment asks for.
Real SegmentBuilder::ComputeBadness(ComposerLineAdjustments& adjustments, Real& offset) {
  adjustments = ComposerLineAdjustments(1, 0, 1);
  offset = 0;
  Fixed s = 0;
  bool kept = false;
  GetSlack(s, kept);
  const Real sp = FixedToReal(s);
  const std::int64_t w = static_cast<std::int64_t>(right) - left;
  const std::int32_t a0 = IsLastLine() ? composer->LastLineAlignment() : composer->BodyAlignment();
  const bool roman = composer->IsRoman();
  auto mojiKumi = [&](bool tolerant) {
    // An overfull line is ruled out unless its last box allows it.
    if (sp < -kRealTolerance && !(lastBox.object && lastBox.object->AllowsOverfullLine())) return kNeverBreak;
    Real badness = sp / 2;
    const std::int64_t tol = tolerant ? kFitTolerance : 0;
    const std::int64_t lo = static_cast<std::int64_t>(totals.minimum) - tol;
    const std::int64_t hi = static_cast<std::int64_t>(totals.maximum) + tol;
    // A line inside its stretch range costs half its slack. Outside it, the distance to the nearer
    // end is added: a slack of 20 and 8 beyond the maximum give 10 + 8 = 18.
    const bool inside = w >= lo && (totals.rangeInclusive ? w <= hi : w < hi);
    if (inside) {
      if (tolerant && badness < 0) badness = 0;
    } else if (w > totals.maximum) {
      badness += static_cast<Real>(w - totals.maximum) / 65536.0f;
    } else if (w < totals.minimum) {
      badness += static_cast<Real>(w - totals.minimum) / 65536.0f;
    }
    return badness;
  };
  Real badness = 0;
  // A last line wider than its room is priced like a justified one, since it has to be squeezed.
  if (a0 == 3 || (IsLastLine() && totals.natural > w)) {
    if (roman) {
      ComputeSpacingAdjustments(adjustments, sp);
      const bool justified = a0 == 3 && !(IsSingleBoxLine() && composer->SingleWordAlignment() != 3);
      // The spacing was computed for the price only; a line that isn't justified is set with
      // neutral spacing.
      if (!justified) adjustments = ComposerLineAdjustments(1, 0, 1);
      badness = sp;
    } else {
      badness = mojiKumi(true);
    }
  } else if (!IsLastLine() || composer->HasMaximumLineCount()) {
    badness = roman ? sp : mojiKumi(false);
  }
  // Justified lines fill their width and need no shift.
  if (IsJustified()) return badness;
  const std::int32_t a = Alignment();
  if (composer->IsPointText()) {
    // Point text hangs on its anchor and not between two edges, so it shifts by its own width: 80
    // wide, alignment 1 gives -40 and alignment 2 gives -80.
    const Real x = -(FixedToReal(totals.natural) + GetTabTotal(true));
    offset = a == 1 ? x / 2 : (a == 2 ? x : 0);
  } else if (s > 0 && (composer->BurasagariType() == 0 || GetTrailingSummary().minimum == 0 || kept)) {
    // Rows are alignments; columns are left-to-right without and with tabs, then right-to-left
    // without and with tabs. A left-to-right line of alignment 1 moves by half its slack, but by
    // nothing once it has a tab, because ApplyAlignmentToLastTab widens the last tab instead.
    static const Real kFactor[4][4] = {
        {0, 0, 0, 0},
        {0.5f, 0, 0.5f, 0.25f},
        {1, 0, 1, 0},
        {0, 0, 0, 0},
    };
    const std::int32_t column = (IsRightToLeft() ? 2 : 0) + (tabs.Length() > 0 ? 1 : 0);
    offset = a >= 0 && a < 4 ? kFactor[a][column] * sp : 0;
  }
  return badness;
}

Real SegmentBuilder::ComputeCost(ComposerLineAdjustments& adjustments, Real& offset) {
  const WidthRange range = LineRange();
  const Real penalty = lastBox.object ? lastBox.object->breakPenalty : 0;
  Real cost = 0;
  if (IsTooLong(range)) {
    // A line that can't be shrunk to fit gets a fixed high price and no adjustments, but is still
    // comparable with other prices.
    cost = 1000000.0f + penalty;
    adjustments = ComposerLineAdjustments(1, 0, 1);
    offset = 0;
  } else {
    cost = ComputeBadness(adjustments, offset) + penalty;
    // The penalty is added before squaring, so badness 10 and penalty 5 give 225. Values from
    // kNeverBreak up are left unsquared and still mark a forbidden break.
    if (cost < kNeverBreak) cost = cost * cost;
  }
  const Real weight = composer->LineCountWeight();
  // The weight changes the cost with the number of lines so far: cost 100, weight 0.01 and 5 lines
  // give 95.
  if (!RealsClose(weight, 0)) cost = cost - cost * weight * static_cast<Real>(composer->CountLines(start));
  return cost;
}

void SegmentBuilder::ApplyAlignmentToLastTab() {
  // The flag makes this work once per line; a second call would widen the tab again.
  if (composer->IsPointText() || tabs.Length() == 0 || tabAlignmentApplied) return;
  Fixed s = 0;
  bool kept = false;
  GetSlack(s, kept);
  const Real sp = FixedToReal(s);
  if (sp > kRealTolerance) {
    const std::int32_t a = Alignment();
    tabs[tabs.Length() - 1].width += a == 1 ? sp / 2 : (a == 2 ? sp : 0);
  }
  tabAlignmentApplied = true;
}

Point<Real> SegmentBuilder::GetOrigin(const SegmentStart& from) const {
  ComposerBox* box = from.box.object;
  // Only the paragraph's first box can move the origin, and only when its drop cap spans other
  // than one line; all other segments hand on the start's own origin.
  if (box && box == composer->FirstBox() && box->dropCapLines != 1) {
    Point<Real> offset;
    box->GetDropCapOffset(offset);
    return Point<Real>{FixedToReal(left) + offset.x, from.top + offset.y};
  }
  return from.origin;
}

// Cell geometry.

std::int32_t SegmentBuilder::GetCellIntervals(Array<SegmentInterval>& intervals) const {
  // An empty list means no room here. A nonzero return says that the line has no usable band in
  // the cell.
  intervals.RemoveAll();
  const ComposerCellPosition position = start->CellPosition();
  const ComposerCell* cell = position.Cell();
  if (!cell) return 0;
  const std::int32_t kind = cell->FrameKind();
  const bool lastCell = position.index == position.Count() - 1;
  // The line already starts at or below the end of the last cell, within the tolerance.
  if (kind == 1 && !(top - cell->RowHeight() < -kRealTolerance) && lastCell) return 0;
  if (kind == 0 || kind == 2) {
    intervals.Append(SegmentInterval{0, cell->Width(), true});
  } else {
    Real band[2] = {0, 0};
    const Real position = horizontal ? top + metrics[4] : top + metrics[4] / 2;
    if (!LineBand(position, cell->RowHeight(), metrics[6], metrics[4], horizontal, band)) return 3;
    CellRanges ranges;
    cell->LineRanges(ranges, CellBand{band[0], band[1], false});
    for (std::int32_t i = 0; i < ranges.Length(); ++i)
      intervals.Append(SegmentInterval{ranges[i].minimum, ranges[i].maximum, ranges[i].closed});
  }
  const std::int32_t n = intervals.Length();
  if (n > 0) {
    // The indents narrow the outer ends only: one goes on the first interval's start, the other
    // comes off the last one's end. The first-line indent joins in for the paragraph's first box
    // alone. Right-to-left text swaps the sides.
    Fixed s = composer->GetEffectiveStartIndent();
    const Fixed e = composer->GetEffectiveEndIndent();
    if (composer->FirstLineFlag() && start->box.object == composer->FirstBox())
      s = AddSaturated(s, composer->FirstLineIndent());
    const bool rtl = IsRightToLeft();
    intervals[0].start = AddSaturated(intervals[0].start, rtl ? e : s);
    const Fixed back = rtl ? s : e;
    if (kind == 0)
      intervals[0].start = Saturate(static_cast<std::int64_t>(intervals[0].start) - back);
    else
      intervals[n - 1].end = Saturate(static_cast<std::int64_t>(intervals[n - 1].end) - back);
    // Reversed so that the list runs in reading order, with the rightmost interval filled first.
    if (rtl)
      for (std::int32_t i = 0, j = n - 1; i < j; ++i, --j) {
        const SegmentInterval t = intervals[i];
        intervals[i] = intervals[j];
        intervals[j] = t;
      }
    // The indents may have used an interval up, so empty ones are dropped after them. Going
    // backwards keeps the indexes still to be visited valid.
    for (std::int32_t i = intervals.Length() - 1; i >= 0; --i)
      if (intervals[i].IsEmpty()) intervals.RemoveRange(i, i + 1);
  }
  return 0;
}

bool SegmentBuilder::NextInterval(SegmentInterval& interval) const {
  Array<SegmentInterval> intervals;
  GetCellIntervals(intervals);
  if (intervals.Length() == 0) return false;
  const Fixed lastEnd = intervals[intervals.Length() - 1].end;
  intervals.Append(SegmentInterval{lastEnd, AddSaturated(lastEnd, 1), true});
  // The start's interval is found again by value. An empty one matches nothing, because
  // GetCellIntervals drops empty intervals, and the false result makes AdvanceLine go to a new
  // line.
  for (std::int32_t i = 0; i + 1 < intervals.Length(); ++i)
    if (intervals[i] == start->interval) {
      interval = intervals[i + 1];
      return !interval.IsEmpty();
    }
  return false;
}

// Finds where the next segment starts: in the next interval on the same line if there is one,
// otherwise on a new line or in a new cell. False means that there is no place to go.
bool SegmentBuilder::AdvanceLine(ComposerCellPosition& position, SegmentInterval& interval,
                                 ComposerLineMetrics& lineMetrics, bool& changed, Real& cost, std::int32_t step) const {
  position = start->CellPosition();
  position.offset = start->top;
  const ComposerCell* cell = position.Cell();
  if (!cell) return false;
  const bool lastCell = position.index == position.Count() - 1;
  if (cell->FrameKind() == 1 && !(start->top - cell->RowHeight() < -kRealTolerance) && lastCell) return false;
  SegmentInterval next;
  if (NextInterval(next)) {
    interval = next;
    if (!start->interval.IsEmpty()) {
      lineMetrics = start->metrics;
      // Segments on one line share the metrics the line started with; the flag records that this
      // one needed others.
      changed = start->metricsChanged || !LineMetricsEqual(metrics, start->metrics);
    } else {
      lineMetrics = metrics;
      changed = false;
    }
    return true;
  }
  // Without leading the next line would land on this one and the search would never get further.
  if (!(metrics[0] > kRealTolerance)) {
    changed = false;
    return false;
  }
  // The line advance: the next line lies one leading (m0) further down;
  // with leading type 1 the position is recentred on the line extent.
  ComposerCellPosition from = start->CellPosition();
  // Counted from the builder's top, which may have moved from the start's when the metrics were
  // merged.
  from.offset = top;
  std::int32_t recentre = 0;
  if (composer->LeadingType() == 1)
    recentre = 1;
  else
    from.offset += metrics[0];
  from.AdvanceToFittingLine(position, metrics[1], metrics[2], metrics[0], !horizontal, recentre, cost, 1);
  const ComposerCell* reached = position.Cell();
  if (reached && reached->FrameKind() == 1 && position.index < position.Count() - 1 &&
      !(position.offset - reached->RowHeight() < -kRealTolerance)) {
    // This cell is full: the next line starts at the top of the next one.
    position.index += 1;
    position.offset = 0;
    position.extra = (position.extra & ~0xFF) | 1;
  }
  // The low byte keeps the cell state and the step goes into the bits above it: step 2 over a low
  // byte of 1 gives 513.
  position.extra = (position.extra & 0xFF) | (step << 8);
  // An empty interval marks a new line that is still to be fitted; TryLineEnd raises the line
  // number on seeing it.
  interval = SegmentInterval{0, 0, true};
  return true;
}

// Sets the edges from the cell at the current top and metrics, so it has to run again whenever
// either changes.
std::int32_t SegmentBuilder::FitToCell() {
  Array<SegmentInterval> intervals;
  const std::int32_t code = GetCellIntervals(intervals);
  if (intervals.Length() == 0) {
    left = right = 0;
    intervalFlag = true;
    return code != 0 ? code : kSegmentNoRoom;
  }
  // One builder fills one interval. When the cell splits the line, the start itself has to name
  // the interval, which RestartLine arranges.
  if (intervals.Length() > 1) return kSegmentRefit;
  Fixed b = intervals[0].start;
  const Fixed c = intervals[0].end;
  // An origin that has been moved pushes the left edge to the right, and one at or past the right
  // edge leaves no room.
  if (!RealsClose(start->origin.x, 0) || !RealsClose(start->origin.y, 0)) {
    const Fixed x = ToFixed(start->origin.x);
    if (!(x < c)) return kSegmentNoRoom;
    if (x > b) b = x;
  }
  if (b != left || c != right) {
    left = b;
    right = c;
    intervalFlag = intervals[0].inclusive;
    ComputeWidthRange();
  }
  return kSegmentFine;
}

std::int32_t SegmentBuilder::UpdateMetrics(const ComposerBox& box, const ComposerLineMetrics& boxMetrics) {
  const bool wasPending = metricsPending;
  // The first box that isn't tcy discards what such boxes set before it: a fresh builder is fitted
  // from the same start and its result is taken over, then the real box is merged below.
  if (metricsPending && !box.tcy) {
    SegmentBuilder fresh(start, *composer);
    fresh.FitToCell();
    CopyFit(fresh);
    metricsPending = false;
  }
  // Once real metrics are there, a tcy box can't enlarge the line.
  if (!wasPending && box.tcy) return kSegmentFine;
  const ComposerCell* cell = CurrentCell();
  Real baseline = top;
  const bool grew =
      MergeLineMetrics(baseline, metrics, boxMetrics, baselineAlignment, horizontal, cell != nullptr, false);
  if (!grew) return kSegmentFine;
  // The interval was chosen for the old line height, so a taller line can't keep it and the caller
  // has to start over.
  if (!start->interval.IsEmpty()) return kSegmentRefit;
  return FitToCell();
}

// Takes over the metrics and edges only; the totals and tabs of the boxes already added stay.
void SegmentBuilder::CopyFit(const SegmentBuilder& other) {
  metrics = other.metrics;
  top = other.top;
  metricsPending = other.metricsPending;
  left = other.left;
  right = other.right;
  intervalFlag = other.intervalFlag;
  widthRange = other.widthRange;
}

// The search steps.

bool SegmentBuilder::MayGrow() const {
  // Nothing follows the end of the paragraph, whatever the line count says
  // (a path past its maximum count has a negative number of lines left).
  if (!nextBox.object || nextBox.object->endOfParagraph) return false;
  // The line must take more boxes when those left outnumber the lines left, even with one box per
  // line. At most 5 lines with 3 counted leaves 2, so 3 boxes to the end still grow the line. The
  // local left hides the member of that name.
  if (composer->HasMaximumLineCount() && !IsEmpty()) {
    const std::int32_t remaining = composer->MaximumLineCount() - composer->CountLines(start);
    const std::int32_t left = composer->BoxesToEnd(nextBox.object, remaining + 1);
    return left > remaining;
  }
  // An empty line takes any box, so that it can't end without text.
  return IsEmpty() || nextBox.object->boxKind == 0;
}

// Returns kSegmentFine when the line can't or needn't grow further; other codes tell the caller
// why it stopped.
std::int32_t SegmentBuilder::ComposeSegment(SegmentSearch& search) {
  const ComposerCellPosition position = start->CellPosition();
  const ComposerCell* cell = position.Cell();
  if (!cell) return kSegmentOutOfCells;
  if (cell->FrameKind() == 1 && !(start->top - cell->RowHeight() < -kRealTolerance) &&
      position.index == position.Count() - 1)
    return kSegmentOutOfCells;
  if (!MayGrow()) return kSegmentMayNotGrow;
  for (;;) {
    ComposerBox* next = nextBox.object;
    next->EnsureChildBoxes(*composer);
    // Breaks inside the next box are tried before the box is added, because the head of the split
    // box takes its place on the line.
    if (next->childBoxes.Length() > 0 && !composer->IsPointText()) {
      if (!composer->IsSinglePath()) {
        TryBreakOpportunities(search);
      } else {
        // On a single path the inner breaks are only worth trying when the whole box doesn't fit,
        // and the copy finds that out without touching this line.
        SegmentBuilder copy(*this);
        const std::int32_t code = copy.AppendBox(nextBox);
        if (code != kSegmentFine || copy.IsTooLong(copy.LineRange())) TryBreakOpportunities(search);
      }
    }
    const std::int32_t code = AppendBox(nextBox);
    if (code != kSegmentFine) return code;
    if (!(composer->IsPointText() && !IsLastLine())) {
      const WidthRange range = LineRange();
      // Further boxes aren't tried once even the shrunk line is too wide.
      if (IsTooLong(range)) return kSegmentNoRoom;
      breakTried = true;
      if (!IsTooShort(range)) TryLineEnd(search, 0);
    }
    if (!MayGrow()) return kSegmentFine;
  }
}

void SegmentBuilder::TryLineEnd(SegmentSearch& search, Real extraCost) {
  ComposerLineAdjustments adjustments;
  Real offset = 0;
  Real c = ComputeCost(adjustments, offset) + extraCost;
  // Written as a negated test, so a cost that is not a number is rejected as well.
  if (!(c < composer->LineLimit() && c < kNeverBreak)) return;
  ComposerCellPosition position;
  SegmentInterval interval;
  ComposerLineMetrics nextMetrics;
  bool changed = false;
  if (!AdvanceLine(position, interval, nextMetrics, changed, c, 0)) return;
  Fixed slack = 0;
  bool kept = false;
  GetSlack(slack, kept);
  // The ending holds the link back along the path and the total cost so far, the start built below
  // holds the place; the composer or the search takes the two together.
  const SegmentStart ending(nextBox, start, c + start->cost, adjustments, offset, slack);
  // Counts hyphenated lines in a row: a break of kind 1 adds one, any other sets the count back to
  // 0.
  const std::int32_t hyphenated = lastBox.object && lastBox.object->boxKind == 1 ? start->hyphenatedLines + 1 : 0;
  SegmentStart next(nextBox.object->start, position.cells, position.index, position.offset, start->cellAlignment,
                    GetOrigin(*start), interval, nextMetrics, true, hyphenated, changed);
  next.cellWord = position.extra;
  next.lineNumber = interval.IsEmpty() ? start->lineNumber + 1 : start->lineNumber;
  if (!composer->IsSinglePath()) {
    bool added = false;
    composer->AddCandidate(metrics[4], ending, next, added);
    return;
  }
  // Equal or better only: the new break may not lengthen the row of hyphenated lines, and it must
  // beat the ending already kept.
  if (next.hyphenatedLines <= search.start.hyphenatedLines && (!search.kept || ending.IsBetterThan(search.ending))) {
    search.ending = ending;
    search.start = next;
    search.kept = true;
  }
  breakTried = search.kept;
}

void SegmentBuilder::TryBreakOpportunities(SegmentSearch& search) {
  if (cellKind != 1 || start->hyphenatedLines >= composer->ConsecutiveHyphenLimit()) return;
  const WidthRange reference{0, GetRemainingWidth(), true};
  const ComposerBoxList children = nextBox.object->childBoxes;
  // Runs from the last child back and stops at the first head that leaves the line too short,
  // which relies on earlier children having shorter heads.
  for (std::int32_t i = children.Length() - 1; i >= 0; --i) {
    const ComposerBox* tail = children[i].Get();
    if (!tail->prefix) continue;
    SegmentBuilder copy(*this);
    if (copy.AppendBox(BoxLink(tail->prefix)) != kSegmentFine) continue;
    const WidthRange range = copy.LineRange();
    if (copy.IsTooLong(range)) continue;
    Real extra = 0;
    // The line would already reach the hyphenation zone without this box, so splitting the box
    // costs extra: the price of ending here plus 1250.
    if (IsTooLong(reference)) {
      ComposerLineAdjustments adjustments;
      Real offset = 0;
      extra = ComputeCost(adjustments, offset) + 1250.0f;
    }
    copy.breakTried = breakTried = true;
    if (copy.IsTooShort(range)) break;
    copy.TryLineEnd(search, extra);
  }
}

// Last resort for a box that doesn't fit: offers a path that leaves this place empty and, if the
// box can be cut, a line ending in its head.
void SegmentBuilder::SplitOverfullBox(Fixed overflow, SegmentSearch& search) {
  AutoPtr<ComposerBox> tail;
  if (overflow > 0 && start->splitAllowed) {
    const ComposerLineAdjustments& desired = composer->AppliedAdjustments();
    Real scale = desired.glyphScaling;
    Real letter = desired.letterSpacing;
    // A justified line may be squeezed, so the cut is made with the tightest scale and letter
    // spacing and more text stays in the head.
    if (composer->BodyAlignment() == 3 && (!IsEmpty() || composer->SingleWordAlignment() == 3)) {
      scale = composer->GlyphRange().lower * desired.glyphScaling;
      letter = composer->LetterRange().lower + desired.letterSpacing;
    }
    nextBox.object->SplitAtWidth(FixedToReal(overflow), GetLastTabWidth(), scale, letter, tail);
  }
  Real x = 0;
  if (tail) {
    ComposerLineAdjustments adjustments;
    Real offset = 0;
    x = ComputeCost(adjustments, offset) / 2;
  }
  if (!composer->HasMaximumLineCount()) {
    bool flag = false;
    // The next start may split again if no cut was possible here or if breaking after this head is
    // forbidden.
    if (start->splitAllowed) flag = !tail || (tail->prefix && tail->prefix->breakPenalty >= kNeverBreak);
    SkipSegment(2, x, flag, overflow);
  }
  if (tail) {
    BoxLink head;
    nextBox.object->AttachChildBox(ConstAutoPtr<ComposerBox>(tail), 2, *composer, head);
    // Without a head there is nothing to put on the line; the skipped place is then the only
    // candidate offered.
    if (!head.object) return;
    AppendBox(head);
    breakTried = true;
    if (!IsTooShort(LineRange())) TryLineEnd(search, 0);
  }
}

void SegmentBuilder::SkipSegment(std::int32_t kind, Real extraCost, bool splitFlag, std::int32_t fourth) {
  // Leaving a place empty adds 100 to whatever the caller asks, so using it is preferred when the
  // costs are close.
  Real carried = extraCost + 100.0f;
  ComposerCellPosition position;
  SegmentInterval interval;
  ComposerLineMetrics nextMetrics;
  bool changed = false;
  if (kind == 3 || composer->IsPointText()) {
    const ComposerCellPosition here = start->CellPosition();
    if (here.IsPastLastCell()) return;
    position = ComposerCellPosition{here.cells, here.index + 1, 0, 0};
  } else if (!AdvanceLine(position, interval, nextMetrics, changed, carried, fourth + 1)) {
    return;
  }
  // The ending repeats the start's own link and values with a higher cost. The path thus gains no
  // segment for the skipped place, and the same first box begins again further on.
  const SegmentStart ending(firstBox, start->previous, start->cost + carried, start->adjustments, start->offset,
                            start->slack);
  SegmentStart next(firstBox.object->start, position.cells, position.index, position.offset, start->cellAlignment,
                    GetOrigin(*start), interval, nextMetrics, splitFlag, start->hyphenatedLines, changed);
  next.cellWord = position.extra;
  next.lineNumber = start->lineNumber + 1;
  bool added = false;
  composer->AddCandidate(metrics[4], ending, next, added);
}

void SegmentBuilder::RestartLine() {
  const SegmentStart* p = start;
  // Goes back over the segments that lie in the same cell at the same height, to the one that
  // opened the line.
  while (!p->interval.IsEmpty() && p->previous && p->previous->cellIndex == start->cellIndex &&
         RealsClose(p->previous->top, start->top))
    p = p->previous;
  Array<SegmentInterval> intervals;
  GetCellIntervals(intervals);
  if (intervals.Length() == 0) return;
  SegmentStart header;
  header.CopyHeader(*p);
  // The line starts again at that first segment's text, with the taller metrics, the moved top and
  // the first interval they leave. The copied header keeps the path that led to the line.
  SegmentStart next(p->position, start->cells, start->cellIndex, top, start->cellAlignment, p->origin, intervals[0],
                    metrics, start->splitAllowed, start->hyphenatedLines, false);
  next.cellWord = start->cellWord;
  next.lineNumber = p->lineNumber;
  bool added = false;
  composer->AddCandidate(metrics[4], header, next, added);
}

// Refills a line up to a break that is already chosen; the target is the box that begins the next
// line.
std::int32_t SegmentBuilder::AppendUpTo(const BoxLink& target) {
  std::int32_t code = kSegmentFine;
  for (;;) {
    ComposerBox* next = nextBox.object;
    if (!next || next == target.object) return code;
    ComposerBox* after = next->FollowingBox();
    // Stops one box early, because the last box may have to be replaced by the head of a split
    // one.
    if (after == target.object || !after || !(after->start < target.object->start) || code != kSegmentFine) break;
    code = AppendBox(nextBox);
  }
  // The line ends before the target: with the box before it, or, when the
  // target is the tail of a box split inside, with the tail's head.
  ComposerBox* next = nextBox.object;
  if (code == kSegmentFine && next->FollowingBox() == target.object) return AppendBox(nextBox);
  if (target.object->prefix) return AppendBox(BoxLink(target.object->prefix));
  return AppendBox(nextBox);
}

// Segment starts and composed segments.

SegmentStart::SegmentStart(std::int32_t at, const ComposerCellList* cellList, std::int32_t index, Real y,
                           bool alignment, Point<Real> where, SegmentInterval range,
                           const ComposerLineMetrics& lineMetrics, bool split, std::int32_t hyphenated, bool changed)
    : position(at),
      cells(cellList),
      cellIndex(index),
      top(y),
      cellAlignment(alignment),
      origin(where),
      interval(range),
      metrics(lineMetrics),
      hyphenatedLines(hyphenated),
      metricsChanged(changed),
      splitAllowed(split) {}

// Sets the half of a start that describes how the path got there; CopyHeader copies the same six
// fields.
SegmentStart::SegmentStart(const BoxLink& first, SegmentStart* before, Real total,
                           const ComposerLineAdjustments& lineAdjustments, Real alignmentOffset, Fixed lineSlack)
    : box(first),
      cost(total),
      previous(before),
      adjustments(lineAdjustments),
      offset(alignmentOffset),
      slack(lineSlack) {}

void SegmentStart::CopyHeader(const SegmentStart& from) {
  box = from.box;
  cost = from.cost;
  previous = from.previous;
  adjustments = from.adjustments;
  offset = from.offset;
  slack = from.slack;
}

bool SegmentStart::IsBetterThan(const SegmentStart& other) const {
  // A start without a box comes after every start with one.
  if (!other.box.object || !box.object) return !other.box.object && box.object;
  if (cost < other.cost) return true;
  // Equal costs are decided by the smaller slack: at cost 50, a slack of 2 beats 5.
  return cost == other.cost && slack < other.slack;
}

// Neither the cost nor the interval is compared, so two paths that reach the same place at
// different prices count as one break.
bool SegmentStart::IsSameBreak(const SegmentStart& other) const {
  return cellIndex == other.cellIndex && RealsClose(top, other.top) && tabFirst == other.tabFirst &&
         tabSecond == other.tabSecond && LineMetricsEqual(metrics, other.metrics) && lineNumber == other.lineNumber &&
         mayEnd == other.mayEnd;
}

bool SegmentStart::IsBeforeInHeap(const SegmentStart& other) const {
  // Earlier text comes first, and the place in the cells decides between starts at the same text
  // position.
  if (position != other.position) return position < other.position;
  return CellPosition().IsBefore(other.CellPosition());
}

ComposedSegment::ComposedSegment(Real first, std::int32_t a, std::int32_t b, const std::int32_t starts[3],
                                 const SegmentBuilder& builder, const ComposerLineAdjustments& lineAdjustments,
                                 const Array<TabAssignment>& tabList, std::int32_t c, std::int32_t d, std::int32_t e)
    : Array<ConstAutoPtr<ComposerBox>>(0, 8),
      firstValue(first),
      valueA(a),
      valueB(b),
      metrics(builder.metrics),
      baselineAlignment(builder.baselineAlignment),
      leadingType(builder.horizontal ? builder.composer->LeadingType() : 1),
      adjustments(lineAdjustments),
      tabs(tabList),
      valueC(c),
      valueD(d),
      valueE(e) {
  for (std::int32_t i = 0; i < 3; ++i) startValues[i] = starts[i];
  const ComposerBox* last = builder.lastBox.object;
  if (!last) return;
  BoxLink link = builder.firstBox;
  // The last box may be the head of a split box and so not in the chain. The position test ends
  // the walk in that case too, and the last box is always added by itself below.
  while (link.object && link.object != last && link.object->start < last->start) {
    Append(HandleOf(link));
    link = link.object->FollowingLink();
  }
  Append(HandleOf(builder.lastBox));
}

}  // namespace TXK
