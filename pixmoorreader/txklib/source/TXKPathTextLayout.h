// The layout of text on a path: for a distance along the text line, the
// point of the frame's path, its direction (degrees) and its parameter.
// The earlier behaviour measures along the frame's offset copy of the path
// and projects back onto it; the current one samples the path into tables
// (cached by the frame) whose smoothed angles and offsets carry a baseline
// set at a distance from the path.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKBezier.h"
#include "TXKTypes.h"
#include "TXKValueTypes.h"

namespace TXK {

class TextFrame;
class FrameStrike;

// The current behaviour's tables (a frame keeps one copy).
struct PathTextTables {
  Real step = 0;
  Real spacing = 0;
  Array<Real> sampledLength;
  Array<Real> rawAngles;
  Array<Real> smoothedAngles;
  Array<Point<Real>> offsets;
  Real lapLength = 0;
  Real sampledStart = 0;
  Real sampledEnd = 0;
};

class PathTextLayout {
public:
  PathTextLayout() = default;
  // The frame's range, settings and orientation; the strike is borrowed
  // and may be null.
  PathTextLayout(const TextFrame& frame, const FrameStrike* frameStrike);

  Real Length() const;
  // The layout's path is not empty.
  bool HasPath() const;
  void PointAt(Real distance, Real* angle, Point<Real>* point, Real* parameter) const;
  Point<Real> PointAt(Real distance) const;
  Real DistanceFromStart(Real mainDistance) const;
  Real MainToSampled(Real d) const;
  Real SampledToMain(Real s) const;
  // The parameter of toPath nearest to fromPath's point at fromParam moved
  // by value along the normal, searched from hint.
  static Real ProjectAcross(Real value, const Bezier& fromPath, Real fromParam, const Bezier& toPath, Real hint);

  bool Earlier() const { return pathTypeData_ && pathTypeData_->version3Behavior; }
  const Bezier& Path() const { return path_; }
  const Bezier& OffsetPath() const { return offsetPath_; }
  const PathTextTables& Tables() const { return tables_; }
  const PathTypeData* GetPathTypeData() const { return pathTypeData_; }
  std::int32_t LineOrientation() const { return lineOrientation_; }
  const FrameStrike* GetFrameStrike() const { return frameStrike_; }
  Real StartParam() const { return startParam_; }
  Real EndParam() const { return endParam_; }
  bool RangeFlag() const { return rangeFlag_; }
  bool OffsetRangeFlag() const { return offsetRangeFlag_; }

private:
  void SetUpEarlier(const TextFrame& frame);
  void PointAtEarlier(Real d, Real* angle, Point<Real>* point, Real* parameter) const;
  void SetUpCurrent(const TextFrame& frame);
  void BuildTables();
  void PointAtCurrent(Real d, Real* angle, Point<Real>* point, Real* parameter) const;
  Real Spacing() const { return pathTypeData_ ? static_cast<Real>(pathTypeData_->spacing) : 0; }

  Bezier path_;
  Real startParam_ = 0;
  Real endParam_ = 0;
  bool rangeFlag_ = true;
  const PathTypeData* pathTypeData_ = nullptr;
  std::int32_t lineOrientation_ = 0;
  const FrameStrike* frameStrike_ = nullptr;
  Bezier offsetPath_;
  Real offsetStart_ = 0;
  Real offsetEnd_ = 0;
  bool offsetRangeFlag_ = true;
  PathTextTables tables_;
};

// The layout of text on no path; only read, so one serves every caller.
const PathTextLayout& NoPathLayout();

}  // namespace TXK
