// Path elements and their data: each segment written at once in the shorter
// of its absolute and relative forms, built in fixed scratch space.
#include "svgwriter/SVGWriter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Removes every comma directly before a minus sign; answers the new length.
int32_t DropCommasBeforeMinus(char* text, int32_t length) {
  // Works in place, which is possible because out never passes i. "C1,-2,3" becomes "C1-2,3" and
  // the length falls from 7 to 6; path data needs no comma there, as the minus sign itself starts
  // a new number. The buffer needs room for the terminator at text[length].
  int32_t out = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == ',' && i + 1 < length && text[i + 1] == '-') continue;
    text[out++] = text[i];
  }
  text[out] = 0;
  return out;
}

// One segment text: in the fixed space when it fits, else in a growable
// string; never cut.
class SegmentText {
public:
  // The fixed space is borrowed and has to outlive the object. Text() points either into it or
  // into big_, so the result is good only while both exist and until the next Format.
  explicit SegmentText(char* fixed, size_t size) : fixed_(fixed), size_(size) {}
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args, copy;
    va_start(args, format);
    // The second copy serves the growable string when the first pass shows that the fixed space is
    // too small.
    va_copy(copy, args);
    const int n = vsnprintf(fixed_, size_, format, args);
    va_end(args);
    if (n >= 0 && size_t(n) < size_) {
      text_ = fixed_;
      length_ = DropCommasBeforeMinus(fixed_, n);
    } else if (n >= 0) {
      big_.assign(size_t(n) + 1, '\0');
      vsnprintf(big_.data(), big_.size(), format, copy);
      text_ = big_.data();
      length_ = DropCommasBeforeMinus(big_.data(), n);
    }
    va_end(copy);
  }
  const char* Text() const { return text_; }
  int32_t Length() const { return length_; }

private:
  char* fixed_;
  size_t size_;
  std::string big_;
  // Stays an empty string if formatting fails on a fresh object, so Text() does not return null.
  const char* text_ = "";
  int32_t length_ = 0;
};

}  // namespace

// Pulls an end point onto the start of the subpath when both axes differ by less than one rounding
// unit. With a unit of 0.01 and a start of (10, 10), the point (10.004, 9.995) becomes (10, 10).
// The answer tells the caller to prefer absolute coordinates.
bool SVGWriter::Snap(SVGPoint* p) const {
  const float dx = std::fabs(float(subpathStart.x - p->x));
  const float dy = std::fabs(float(subpathStart.y - p->y));
  if (roundingUnit > dx && roundingUnit > dy) {
    *p = subpathStart;
    return true;
  }
  return false;
}

int32_t SVGWriter::BeginPath(const SVGElementAttributes* attributes) {
  pathDataOpen = true;
  XPString common, style;
  AppendElementAttributes(&common, attributes, false, true);
  PrepareStyleString(&style, false);
  OutputIndentation();
  // Leaves the start tag open inside the d attribute; the segment methods continue it and EndPath
  // writes the closing quote.
  WriteFormatted("<%s%s%s d=\"", "path", common.CStr(), style.CStr());
  atPathStart = true;
  return kSVGNoError;
}

int32_t SVGWriter::WritePathEndTag() {
  // Lowered before the line is written, so that the end tag is indented like the start tag.
  --depth;
  WriteFormattedLine("</%s>", "path");
  pathHasChildren = false;
  return kSVGNoError;
}

// Without selfClose a path takes two calls. The first closes the start tag, raises depth and sets
// pathHasChildren; the second, after the children, finds that flag and writes only the end tag,
// whatever selfClose says.
int32_t SVGWriter::EndPath(bool selfClose) {
  if (pathHasChildren) return WritePathEndTag();
  GetTopStackState();
  pathDataOpen = false;
  WriteLineCore("\"", 1, true);
  if (selfClose) {
    WriteLineCore("/>", 2, true);
    OutputNewLine();
  } else {
    WriteLineCore(">", 1, true);
    ++depth;
    pathHasChildren = true;
    OutputNewLine();
  }
  return kSVGNoError;
}

int32_t SVGWriter::ClosePath() {
  WriteFormatted("%s", "z");
  atPathStart = false;
  // After "z" the pen is back at the start of the subpath, and the next relative segment is
  // measured from there.
  currentPoint = subpathStart;
  lastControlValid = false;
  return kSVGNoError;
}

// Ends the element on the current line: unlike WritePathEndTag it writes no indentation and leaves
// depth alone.
int32_t SVGWriter::ClosePathTag() {
  WriteFormatted("</%s>", "path");
  OutputNewLine();
  pathHasChildren = false;
  return kSVGNoError;
}

int32_t SVGWriter::MoveTo(float x, float y) { return MoveToPoint(SVGPoint(x, y)); }
int32_t SVGWriter::LineTo(float x, float y) { return LineToPoint(SVGPoint(x, y)); }
int32_t SVGWriter::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  return CurveToPoints(SVGPoint(x1, y1), SVGPoint(x2, y2), SVGPoint(x3, y3));
}
int32_t SVGWriter::CurveToQuad(float x1, float y1, float x2, float y2) {
  return CurveToQuadPoints(SVGPoint(x1, y1), SVGPoint(x2, y2));
}

int32_t SVGWriter::MoveToPoint(const SVGPoint& p) {
  // Both points are recorded even when no path data is open; only the output is skipped then.
  currentPoint = p;
  subpathStart = p;
  if (!pathDataOpen) return kSVGNoError;
  lastControlValid = false;
  char x[32], y[32];
  FormatNumber(p.x, x, false);
  FormatNumber(p.y, y, false);
  SegmentText text(commentBuffer.get(), size_t(bufferSize));
  // The first command follows the opening quote directly; later moves are set off by a space.
  text.Format(atPathStart ? "%s%s,%s" : " %s%s,%s", "M", x, y);
  WriteLineCore(text.Text(), text.Length(), true);
  atPathStart = false;
  return kSVGNoError;
}

// A tie goes to the relative form. A snapped end point is written in absolute form, so it repeats
// the same digits as the subpath's start instead of a rounded difference.
void SVGWriter::WriteShorter(const char* absolute, int32_t absoluteLength, const char* relative, int32_t relativeLength,
                             bool snapped) {
  if (snapped || absoluteLength < relativeLength)
    WriteLineCore(absolute, absoluteLength, true);
  else
    WriteLineCore(relative, relativeLength, true);
}

int32_t SVGWriter::LineToPoint(const SVGPoint& point) {
  SVGPoint p = point;
  const bool snapped = Snap(&p);
  // Measured after snapping, so the choice of command below sees the point that is really written.
  const float dx = float(p.x - currentPoint.x);
  const float dy = float(p.y - currentPoint.y);
  char nx[32], ny[32], ndx[32], ndy[32];
  FormatNumber(p.x, nx, false);
  FormatNumber(p.y, ny, false);
  FormatNumber(dx, ndx, false);
  FormatNumber(dy, ndy, false);
  // Two long numbers may not fit into 32 characters; SegmentText then moves to its own string.
  char fixedA[32], fixedR[32];
  SegmentText a(fixedA, sizeof fixedA), r(fixedR, sizeof fixedR);
  // From (10, 20) to (15, 20) the candidates are "H15" and "h5", and "h5" is written. The test
  // uses the exact differences, not the printed ones. A line of zero length takes the general "L"
  // form.
  if (dx != 0 && dy == 0) {
    a.Format("H%s", nx);
    r.Format("h%s", ndx);
  } else if (dx == 0 && dy != 0) {
    a.Format("V%s", ny);
    r.Format("v%s", ndy);
  } else {
    a.Format("L%s,%s", nx, ny);
    r.Format("l%s,%s", ndx, ndy);
  }
  WriteShorter(a.Text(), a.Length(), r.Text(), r.Length(), snapped);
  currentPoint = p;
  atPathStart = false;
  lastControlValid = false;
  return kSVGNoError;
}

int32_t SVGWriter::CurveToPoints(const SVGPoint& c1, const SVGPoint& c2, const SVGPoint& point) {
  SVGPoint p = point;
  const bool snapped = Snap(&p);
  const SVGPoint cur = currentPoint;
  bool smooth = false;
  if (lastControlValid) {
    // The first control point mirrors the last one, within a millionth.
    auto axis = [](float current, float last, float control) {
      // With current 10, last control 8 and new control 12, ahead and behind are both 2 and the
      // axis passes. If the last control lies on the current point, the limit is 0 and the new one
      // has to lie there too.
      const float ahead = float(control - current);
      const float behind = float(current - last);
      const float limit = std::fmin(std::fabs(behind), std::fabs(float(current - control))) / 1000000.0f;
      return std::fabs(float(ahead - behind)) <= limit;
    };
    // Both axes have to mirror, because the short "S" form drops the whole first control point and
    // the reader rebuilds it by reflection.
    smooth = axis(cur.x, lastControlPoint.x, c1.x) && axis(cur.y, lastControlPoint.y, c1.y);
  }
  char n[6][32], d[6][32];
  const float abs[6] = {c1.x, c1.y, c2.x, c2.y, p.x, p.y};
  // All three points are relative to the start of the segment, not to one another.
  const float rel[6] = {float(c1.x - cur.x), float(c1.y - cur.y), float(c2.x - cur.x),
                        float(c2.y - cur.y), float(p.x - cur.x),  float(p.y - cur.y)};
  for (int i = 0; i < 6; ++i) {
    FormatNumber(abs[i], n[i], false);
    FormatNumber(rel[i], d[i], false);
  }
  // Six numbers of at most 31 characters, five commas and the letter make 192, so the fixed space
  // is enough.
  char fixedA[256], fixedR[256];
  SegmentText a(fixedA, sizeof fixedA), r(fixedR, sizeof fixedR);
  if (smooth) {
    a.Format("S%s,%s,%s,%s", n[2], n[3], n[4], n[5]);
    r.Format("s%s,%s,%s,%s", d[2], d[3], d[4], d[5]);
  } else {
    a.Format("C%s,%s,%s,%s,%s,%s", n[0], n[1], n[2], n[3], n[4], n[5]);
    r.Format("c%s,%s,%s,%s,%s,%s", d[0], d[1], d[2], d[3], d[4], d[5]);
  }
  WriteShorter(a.Text(), a.Length(), r.Text(), r.Length(), snapped);
  currentPoint = p;
  atPathStart = false;
  lastControlValid = true;
  // Kept for the next cubic segment. Lines, moves, closes and quadratic curves clear the flag,
  // since "S" reflects only the control point of a preceding cubic.
  lastControlPoint = c2;
  return kSVGNoError;
}

int32_t SVGWriter::CurveToQuadPoints(const SVGPoint& c, const SVGPoint& point) {
  SVGPoint p = point;
  const bool snapped = Snap(&p);
  const SVGPoint cur = currentPoint;
  char n[4][32], d[4][32];
  const float abs[4] = {c.x, c.y, p.x, p.y};
  const float rel[4] = {float(c.x - cur.x), float(c.y - cur.y), float(p.x - cur.x), float(p.y - cur.y)};
  for (int i = 0; i < 4; ++i) {
    FormatNumber(abs[i], n[i], false);
    FormatNumber(rel[i], d[i], false);
  }
  char fixedA[256], fixedR[256];
  SegmentText a(fixedA, sizeof fixedA), r(fixedR, sizeof fixedR);
  // Quadratic segments are written in full, without a test for a mirrored control point.
  a.Format("Q%s,%s,%s,%s", n[0], n[1], n[2], n[3]);
  r.Format("q%s,%s,%s,%s", d[0], d[1], d[2], d[3]);
  WriteShorter(a.Text(), a.Length(), r.Text(), r.Length(), snapped);
  currentPoint = p;
  atPathStart = false;
  lastControlValid = false;
  return kSVGNoError;
}

int32_t SVGWriter::GetCurrentPoint(float out[2]) const {
  if (out) {
    out[0] = currentPoint.x;
    out[1] = currentPoint.y;
  }
  return kSVGNoError;
}

void SVGWriter::FormatShorter(float a, float b, const char* absoluteFormat, const char* relativeFormat,
                              XPString* out) const {
  if (!out) return;
  char na[32], nd[32];
  FormatNumber(a, na, false);
  FormatNumber(float(a - b), nd, false);
  // A tie goes to the absolute form here, unlike in WriteShorter. For a = 100 and b = 97 the texts
  // are "100" and "3", so the relative format is used; for 5 and 3 they are equally long and the
  // absolute one stays.
  const bool relative = strlen(nd) < strlen(na);
  const char* format = relative ? relativeFormat : absoluteFormat;
  const char* value = relative ? nd : na;
  // Measures first, so the result is not cut. Each format must take exactly one string; on failure
  // out keeps its old text.
  const int n = snprintf(nullptr, 0, format, value);
  if (n < 0) return;
  std::string text(size_t(n) + 1, '\0');
  snprintf(text.data(), text.size(), format, value);
  out->Assign(text.data(), n);
}
