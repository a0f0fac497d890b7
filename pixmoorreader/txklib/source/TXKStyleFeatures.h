// The character features record: every character-level setting as an
// assigned value, generated from the feature table (TXKStyleFeatures.def).
// Written over the font kind, so the record reads and compares fonts of
// whatever kind the document's font set holds.
#pragma once

#include <cstdint>

#include "TXKFeatureKinds.h"
#include "TXKPlainMembers.h"

namespace TXK {

template <class FontT>
class BasicStyleFeatures : public TXKAlloc::Object, public MStreamable {
public:
  static constexpr std::int32_t kFeatureCount = 87;
  template <class Kind>
  using TraitsOf = FeatureTraits<Kind, FontT>;
  template <class Kind>
  using ValueOf = typename TraitsOf<Kind>::Value;
  template <class Kind>
  using StepsOf = FeatureSteps<TraitsOf<Kind>, ValueOf<Kind>>;

  BasicStyleFeatures() = default;
  BasicStyleFeatures(const BasicStyleFeatures&) = default;
  BasicStyleFeatures& operator=(const BasicStyleFeatures&) = default;
  ~BasicStyleFeatures() override = default;

  // Each feature's flag records whether its key was read.
  void Stream(TXK::Stream& stream) override {
    if (TakesPlainMembersInRuns(stream)) {
      // The reading process takes the plain features in runs.
      static const PlainMemberRuns<kFeatureCount> runs = PlainRuns(*this);
      runs.Stream(stream, this, [&](std::int32_t which) { StreamFeature(stream, which); });
    } else {
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) \
  TraitsOf<feature_kind::kind>::StreamIt(stream, name, StreamKey{#name, index, version});
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    }
    stream.currentFlag = nullptr;
  }

  bool operator==(const BasicStyleFeatures& o) const {
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) \
  if (!StepsOf<feature_kind::kind>::Equal(name, o.name)) return false;
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    return true;
  }
  bool operator!=(const BasicStyleFeatures& o) const { return !(*this == o); }

  // Takes every feature the other assigns.
  bool OverrideWith(const BasicStyleFeatures& o) {
    bool changed = false;
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) \
  changed |= StepsOf<feature_kind::kind>::Override(name, o.name);
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    return changed;
  }
  // Takes what the other assigns and this leaves unassigned.
  bool FillUnassignedFrom(const BasicStyleFeatures& o) {
    bool changed = false;
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) \
  changed |= StepsOf<feature_kind::kind>::Fill(name, o.name);
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    return changed;
  }
  // Clears every feature equal to the other's (both unassigned included).
  bool ClearWhereEqual(const BasicStyleFeatures& o) {
    bool changed = false;
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) \
  changed |= StepsOf<feature_kind::kind>::ClearEqual(name, o.name);
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    return changed;
  }
  bool ClearWhereUnassignedIn(const BasicStyleFeatures& o) {
    bool changed = false;
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) \
  changed |= StepsOf<feature_kind::kind>::ClearUnassignedIn(name, o.name);
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    return changed;
  }
  bool ClearWhereAssignedIn(const BasicStyleFeatures& o) {
    bool changed = false;
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) \
  changed |= StepsOf<feature_kind::kind>::ClearAssignedIn(name, o.name);
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    return changed;
  }
  bool IsEmpty() const {
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) \
  if (name.assigned) return false;
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    return true;
  }
  // How many features are assigned.
  std::int32_t AssignedCount() const {
    std::int32_t n = 0;
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) n += name.assigned ? 1 : 0;
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    return n;
  }

#define TXK_STYLE_FEATURE(index, name, kind, version, normal) Assigned<ValueOf<feature_kind::kind>> name;
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE

private:
  static PlainMemberRuns<kFeatureCount> PlainRuns(const BasicStyleFeatures& record) {
    PlainMemberRuns<kFeatureCount> runs;
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) \
  runs.template Add<TraitsOf<feature_kind::kind>>(record, record.name, StreamKey{#name, index, version});
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    return runs;
  }
  // One feature by its index, as the table streams it.
  void StreamFeature(TXK::Stream& stream, std::int32_t which) {
    switch (which) {
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) \
  case index: \
    TraitsOf<feature_kind::kind>::StreamIt(stream, name, StreamKey{#name, index, version}); \
    return;
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
    }
  }
};

// The table as data, in stream order.
inline constexpr FeatureInfo kStyleFeatureTable[] = {
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) {#name, index, version, #kind},
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
};
static_assert(sizeof(kStyleFeatureTable) / sizeof(kStyleFeatureTable[0]) == 87);

}  // namespace TXK
