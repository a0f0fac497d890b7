// A text frame as the path layout reads it: its kind, line orientation,
// path, range on the path, path settings, the offset copy of its path and
// the cache of the path text tables.
#pragma once

#include <cstdint>

#include "TXKAutoPtr.h"
#include "TXKBezier.h"
#include "TXKPathTextLayout.h"
#include "TXKValueTypes.h"

namespace TXK {

// The text range on a path: start and end parameters and a flag.
struct PathRange {
  Real start = 0;
  Real end = 0;
  bool flag = true;
};

class TextFrame : public TXKAlloc::Object {
public:
  // 0 point text, 1 area text, 2 text on a path.
  std::int32_t GetType() const { return type; }
  std::int32_t GetLineOrientation() const { return lineOrientation; }
  const Bezier& GetPath() const { return path; }
  const PathRange& GetPathRange() const { return pathRange; }
  const PathTypeData& GetPathTypeData() const { return pathTypeData; }
  // The path moved by the spacing to the side the layout projects from
  // (empty for an empty path; the path itself when no offset is made).
  void MakeOffsetPath(const PathTextLayout& layout, Bezier& out) const;
  // Empty until a layout builds the tables.
  AutoPtr<PathTextTables>& GetPathTextTables() const { return tables_; }

  std::int32_t type = 0;
  std::int32_t lineOrientation = 0;
  Bezier path;
  PathRange pathRange;
  PathTypeData pathTypeData;

private:
  mutable AutoPtr<PathTextTables> tables_;
};

}  // namespace TXK
