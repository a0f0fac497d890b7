// The graphics manager (stand-in): publishes every graphics-manager interface
// through the component broker under its exact names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Zplg {

using LookupProc = void* (*)(const char* iface, const char* method, const char* proc);

// Registers every interface with the running broker; 1 on success, 0 when
// the broker's services cannot be reached. A second start does nothing.
int32_t Start(LookupProc lookup);
// Unregisters everything Start registered.
void Stop();

// The interface under which a port container's methods are registered.
inline constexpr const char* kPortInterface = "ZplgPortContainer";
// The interface of external segments' methods (the GPLine segment methods,
// each calling its record word with the implementation object).
inline constexpr const char* kExternalSegmentInterface = "ZplgExternalSegmentContainer";

}  // namespace Zplg

namespace Zplg::testing {

// A port container (one count for the caller) whose methods record their
// names; it answers the graphics-state port methods too, IsGStatePort and
// IsFlatteningPort answering the flags.
void* NewPort(bool gstate = false, bool flattening = false);
// A small counted object of that class name (one count for the caller).
void* NewObject(const char* kind);
// Word n of the flattener-events record last given to these settings, and
// the client given with it; null when none was given.
void* FlattenerEventsWord(void* settings, int word, void** client);
// The colour type and values a constant paint (NewConstantServer) was made
// with; false for any other object.
bool ConstantPaintOf(void* paint, int32_t* type, std::vector<float>* values);
// The methods called on a port, in order (and clears them).
std::vector<std::string> PortCalls(void* port);

// One element of a port's path: op 0 move, 1 line, 2 curve (three points),
// 3 close; points as x, y pairs.
struct PathElement {
  int32_t op;
  float pts[6];
};
// A fill or stroke of a port's current path with the graphic state then in
// force (line width, overprint, alpha, blending mode, the paint of that
// kind, the number of saved states).
struct PortPainting {
  std::string kind;  // "Fill", "Stroke" or "FillPath"
  std::vector<PathElement> path;
  float lineWidth = 1;
  int32_t overprint = 0;
  float alpha = 1;
  int32_t blend = 0;
  void* paint = nullptr;
  int32_t depth = 0;
  // The colour of the paint when it is a constant paint (type -1 else), as
  // it was at the painting.
  int32_t paintType = -1;
  std::vector<float> paintValues;
  // For "FillPath" (a path object filled): the path's fill rule.
  float fillRule = 0;
};
// The fills and strokes made on a port, in order (and clears them).
std::vector<PortPainting> PortPaintings(void* port);

}  // namespace Zplg::testing
