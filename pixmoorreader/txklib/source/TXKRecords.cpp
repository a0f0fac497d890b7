#include "TXKRecords.h"

#include "TXKWorldReady.h"

namespace TXK {

namespace {
constinit TextServicesStartup gStartup = &StartTextServices;
bool gTextServicesStarted = false;
}  // namespace

void SetTextServicesStartup(TextServicesStartup startup) { gStartup = startup ? startup : &StartTextServices; }

bool EnsureTextServicesStarted() {
  if (gTextServicesStarted) return true;
  const bool started = gStartup ? gStartup() : false;
  gTextServicesStarted = true;
  return started;
}

void ClearTextServicesStarted() { gTextServicesStarted = false; }

void AddPathPoints(PathReceiver& receiver, const Array<Point<Real>>& points) {
  for (std::int32_t i = 0; i < points.Length(); ++i) {
    if (i == 0)
      receiver.FirstPoint(points[i]);
    else
      receiver.NextPoint(points[i]);
  }
}

std::int32_t PlayPointPath(PathReceiver& receiver, const Array<Point<Real>>& points) {
  receiver.BeginPath();
  AddPathPoints(receiver, points);
  return receiver.EndPath();
}

}  // namespace TXK
