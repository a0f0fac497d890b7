// Small engine records and helpers kept with the foundation.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKTypes.h"

namespace TXK {

// Starts the world-ready text services once per process: a later call
// answers true at once, whatever the first start-up answered, until the
// importer's shut-down clears the flag. The services install their
// start-up with SetTextServicesStartup.
using TextServicesStartup = bool (*)();
void SetTextServicesStartup(TextServicesStartup startup);
bool EnsureTextServicesStarted();
void ClearTextServicesStarted();

// Receives a point path.
class PathReceiver {
public:
  virtual ~PathReceiver() = default;
  virtual void BeginPath() = 0;
  virtual void FirstPoint(const Point<Real>& point) = 0;
  virtual void NextPoint(const Point<Real>& point) = 0;
  virtual std::int32_t EndPath() = 0;
};

// The first point through FirstPoint, every further one through NextPoint.
void AddPathPoints(PathReceiver& receiver, const Array<Point<Real>>& points);
// Begin, the points, end; answers what EndPath answered.
std::int32_t PlayPointPath(PathReceiver& receiver, const Array<Point<Real>>& points);

}  // namespace TXK
