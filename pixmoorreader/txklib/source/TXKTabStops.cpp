/*
 * Streams and compares tab stops, the list handing each stop's comparison to the stop itself.
 * Stream keys and their order form the stored layout.
 */
#include "TXKTabStops.h"

namespace TXK {

void TabStop::Stream(TXK::Stream& stream) {
  stream.StreamReal(&position, StreamKey{"TabAdvance", 0, 2});
  // In mode 2 the type is skipped and keeps the value it had.
  if (stream.mode != 2) stream.StreamEnum(&type, StreamKey{"TabType", 1, 2});
  // The flag pointer must be set before its value is streamed, and moved on for the next optional
  // value.
  stream.currentFlag = &leaderPresent;
  stream.StreamString(leader, StreamKey{"TabLeader", 2, 2});
  stream.currentFlag = &decimalCharacterPresent;
  stream.StreamCharacter(&decimalCharacter, StreamKey{"DecimalCharacter", 3, 2});
}

bool TabStop::Equals(const TabStop& o) const {
  if (!RealsClose(position, o.position) || type != o.type || leaderPresent != o.leaderPresent ||
      decimalCharacterPresent != o.decimalCharacterPresent || decimalCharacter != o.decimalCharacter ||
      leader.Length() != o.leader.Length())
    return false;
  // Lengths already match, so i is valid in both leaders.
  for (std::int32_t i = 0; i < leader.Length(); ++i)
    if (leader[i] != o.leader[i]) return false;
  return true;
}

void TabStops::Stream(TXK::Stream& stream) {
  const ObjectFactory factory(new DynamicFactory<TabStop, MStreamable>());
  stream.StreamObjectArray(stops, StreamKey{"TabStops", 0, 2}, factory);
}

bool TabStops::Equals(const TabStops& o) const {
  if (stops.Length() != o.stops.Length()) return false;
  // Order counts: stops at 10, 20 differ from 20, 10.
  for (std::int32_t i = 0; i < stops.Length(); ++i)
    if (!stops[i].Equals(o.stops[i])) return false;
  return true;
}

}  // namespace TXK
