// Test seam: makes a chosen call of the temporal library raise XMP_Error, so
// that tests can reach the failure paths of the callers. Per thread.
#pragma once

namespace qeltemporalxmp::testing {

enum class FaultCall { None, AddMarker, RemoveMarker, ClearMarkers, AddTrack, RemoveIngredient };

// The call raises (kXMPErr_InternalFailure) once, after `skip` calls of that
// kind have passed; anything already written stays written.
void FailCall(FaultCall call, int skip = 0);
void ClearFault();

} // namespace qeltemporalxmp::testing
