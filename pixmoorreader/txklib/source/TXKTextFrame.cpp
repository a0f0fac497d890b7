#include "TXKTextFrame.h"

#include <cmath>
#include <cstdint>

namespace TXK {

namespace {
constexpr Real kTolerance = 0.005f;
}  // namespace

bool TextCell::IsHorizontal() const { return frame && frame->GetLineOrientation() == 0; }

TextFrame::TextFrame(const TextFrame& other)
    : TXKAlloc::Object(), point(other.point), path(other.path), data(other.data) {
  RebuildPaths();
}

void TextFrame::MakeOffsetPath(const PathTextLayout& layout, Bezier& out) const {
  (void)layout;
  out = GetOffsetPath();
}

void TextFrame::ConvertPointToPath() {
  if (data.type != 0 || path.SegmentCount() != 0)
    return;
  path.AppendSegment(BezierSegment{{point, point, point, point}});
  point = {0, 0};
}

void TextFrame::AfterStream() {
  ConvertPointToPath();
  const Real segments = static_cast<Real>(path.SegmentCount());
  if (!path.IsClosed() && data.textOnPathRange.maximum > segments + kTolerance)
    SetTextOnPathRange(data.textOnPathRange.minimum, segments - 0.001f, true);
  RebuildPaths();
}

void TextFrame::RebuildPaths() {
  insetPath_ = AutoPtr<Bezier>();
  offsetPath_ = AutoPtr<Bezier>();
  tables_ = AutoPtr<PathTextTables>();
  if (data.type == 1) {
    // Inwards: the graphics manager moves a negative distance inside.
    if (std::fabs(data.spacing) > kTolerance)
      insetPath_ = AutoPtr<Bezier>(new Bezier(path.Offset(-data.spacing)));
  } else if (data.type == 2) {
    insetPath_ = AutoPtr<Bezier>(new Bezier(path));
    if (data.pathData.flip)
      insetPath_->Reverse();
    const Real spacing = static_cast<Real>(data.pathData.spacing);
    if (std::fabs(spacing) > kTolerance)
      offsetPath_ = AutoPtr<Bezier>(new Bezier(insetPath_->Offset(spacing)));
  }
  if (!offsetPath_)
    offsetPath_ = insetPath_;
}

void TextFrame::SetTextOnPathRange(Real start, Real end, bool flag) {
  data.textOnPathRange.minimum = start;
  data.textOnPathRange.maximum = end;
  data.textOnPathRange.closed = flag;
  RebuildPaths();
}

void TextFrame::SetPathSpacing(std::int32_t spacing) {
  data.pathData.spacing = spacing;
  RebuildPaths();
}

std::int32_t TextFrame::GetLineLength() const {
  Real length = 0;
  switch (data.type) {
    case 0:
      length = 30000;
      break;
    case 1: {
      const Rectangle<Real> box = GetPath().GetBounds();
      length = data.lineOrientation != 0 ? std::fabs(box.bottom - box.top) : box.right - box.left;
      break;
    }
    case 2:
      length = PathTextLayout(*this, nullptr).Length();
      if (length < 0)
        return 2147483647 - 66;  // 2^31 - 67
      break;
    default:
      return 0;
  }
  if (length > 32768)
    length = 32768;
  if (length < -32768)
    length = -32768;
  // 32768 itself is past the 16.16 range: the largest value stands in.
  const std::int64_t fixed = static_cast<std::int64_t>(static_cast<double>(length) * 65536.0);
  if (fixed > INT32_MAX)
    return INT32_MAX;
  return static_cast<std::int32_t>(fixed);
}

void TextFrame::CollectCells(Array<TextCell>& cells) const {
  const std::int32_t rows = data.rowCount, columns = data.columnCount;
  const std::int32_t outer = data.rowMajorOrder ? rows : columns;
  const std::int32_t inner = data.rowMajorOrder ? columns : rows;
  for (std::int32_t i = 0; i < outer; ++i)
    for (std::int32_t j = 0; j < inner; ++j)
      cells.Append(TextCell(this, i, j));
}

}  // namespace TXK
