// Engine-internal XMP pieces: the packet round trip, the type-list reader,
// and the steps of trimming. Not part of the engine's public headers.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Kvx/BinaryData.h"
#include "TollanXMP/TollanXMP.h"
#include "qelmediatypes/MediaTypes.h"
#include "qeltemporalxmp/TemporalXMP.h"

namespace TranscodeCore {

using XMPMeta = TXMPMeta<std::string>;
using XMPUtils = TXMPUtils<std::string>;

inline constexpr XMP_Int64 kMaxTicks = INT64_MAX;

// ---- packet round trip ------------------------------------------------------------------------------------
// A fresh object holding the packet (an empty packet gives an empty object).
XMPMeta ParsePacket(const Kvx::BinaryData& packet);
// The object serialised with the engine's fixed options.
std::string SerializePacket(const XMPMeta& object);
// Replaces the blob's bytes with the serialised object; on an error the
// blob keeps its bytes.
void StorePacket(const XMPMeta& object, Kvx::BinaryData& packet);

// ---- type lists of markers ----------------------------------------------------------------------------------
// Names of a comma-separated type list (backslash escape, double-quote quote).
std::vector<std::string> SplitTypeList(const std::string& types);
bool HasType(const std::string& types, const std::string& name);
// The list without `name`. Names that hold a separator, quote or escape are
// written quoted so that they read back unchanged.
std::string RemoveType(const std::string& types, const std::string& name);

// ---- utilities --------------------------------------------------------------------------------------------
void RemoveXMPHistory(XMPMeta& xmp);
qeltemporalxmp::XMPTemporalMetadataInfo CopyMarkerWithTimes(const qeltemporalxmp::XMPTemporalMetadataInfo& marker,
                                                            XMP_Int64 start, XMP_Int64 duration);
// Modes 200, 201 and 999 become 102.
qelmediatypes::TimeDisplay NormalizeDisplayMode(qelmediatypes::TimeDisplay mode);

// ---- the output XMP writer ----------------------------------------------------------------------------------
// A separator and the localised "could not write XMP" line in the encoding
// and error logs (no time stamp); never throws.
void LogXMPWriteFailure();
// Saves the packet as the ".xmp" side-car beside the output (same folder
// and name), atomically: an old side-car is replaced only by a whole new one.
void SaveXMPSidecar(const std::u16string& output, const XMPMeta& packet);

// ---- trimming ------------------------------------------------------------------------------------------------
struct XMPTimeRange {
    qelmediatypes::TickTime start;
    qelmediatypes::TickTime duration;
};
using XMPTimeRangeList = std::vector<XMPTimeRange>;

struct SourceUse {
    XMPTimeRangeList ranges;
    XMPMeta xmp;
};
using SourceUseMap = std::map<std::string, SourceUse>;

// Spans overlap when neither ends before the other starts (touching ends
// count); ends saturate at the largest time.
bool SpansOverlap(XMP_Int64 s, XMP_Int64 d, XMP_Int64 S, XMP_Int64 D);

void DropMarkersOutsideRanges(XMPMeta& xmp, const XMPTimeRangeList& keep);
void DropIngredientsOutsideRanges(XMPMeta& xmp, const XMPTimeRangeList& keep);
void DropIngredientsOutsideRange(XMPMeta& xmp, qelmediatypes::TickTime start, qelmediatypes::TickTime duration);

// Visits of (source, range) pairs past this many raise XMP_Error.
inline constexpr size_t kSourceVisitBudget = 100000;
void CollectUsedSourceRanges(XMPMeta& xmp, qelmediatypes::TickTime start, qelmediatypes::TickTime duration,
                             SourceUseMap& uses);

void TrimTrackMarkersToRange(XMPMeta& xmp, qelmediatypes::TickTime start, qelmediatypes::TickTime end);
void ThinPantryToRange(XMPMeta& xmp, qelmediatypes::TickTime start, qelmediatypes::TickTime end);
void TrimXMPInPlace(Kvx::BinaryData& packet, qelmediatypes::TickTime start, qelmediatypes::TickTime end);

namespace testing {
// Called for every (source, range) visit the collection makes.
void SetSourceVisitHook(std::function<void(const std::string& id, XMP_Int64 start, XMP_Int64 duration)> hook);
// Overrides the visit budget (0 restores the default).
void SetSourceVisitBudget(size_t budget);
} // namespace testing

} // namespace TranscodeCore
