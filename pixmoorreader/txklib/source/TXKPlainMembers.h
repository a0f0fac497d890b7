// Plain members of a record class taken by the reading process in runs:
// the record describes its plain features once per class (their keys, the
// operation of each and where value and flag lie in the record), and a
// record being read registers each run of them in one call instead of one
// stream operation per member. Any other stream gets the record's members
// one by one as before.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "TXKFeatureKinds.h"
#include "TXKStream.h"

namespace TXK {

// The stream operation a plain member goes through, as the reading
// process's member kind.
enum PlainMemberKind : std::int32_t {
  kPlainEnum = 2,
  kPlainInteger = 3,
  kPlainReal = 4,
  kPlainBool = 5,
};

// One plain member: its key (the class's constant text, never null) and the
// key's length, its kind, and the byte offsets of its value and of its
// assigned flag in the record.
struct PlainMember {
  StreamKey key;
  std::int32_t keyLength;
  std::int32_t kind;
  std::uint32_t value;
  std::uint32_t flag;
};

// True when the stream takes plain members in runs (the reading process,
// outside a resource walk).
bool TakesPlainMembersInRuns(const Stream& stream);

// Registers count plain members of the record with the stream, in order, as
// their own operations would one after another. Only for a stream that
// TakesPlainMembersInRuns.
void RegisterPlainMembers(Stream& stream, void* record, const PlainMember* members, std::int32_t count);

// The kind a feature kind's plain traits stream with, or -1 when the traits
// stream the feature some other way. Asked once per class at run time: the
// sanitizer build does not take two functions' addresses as constants.
template <class Traits>
std::int32_t PlainKindOf() {
  if constexpr (std::is_base_of_v<PlainFeature<bool, &Stream::StreamBool>, Traits>) {
    if (&Traits::StreamIt == &PlainFeature<bool, &Stream::StreamBool>::StreamIt) return kPlainBool;
  } else if constexpr (std::is_base_of_v<PlainFeature<std::int32_t, &Stream::StreamInteger>, Traits>) {
    if (&Traits::StreamIt == &PlainFeature<std::int32_t, &Stream::StreamInteger>::StreamIt) return kPlainInteger;
  } else if constexpr (std::is_base_of_v<PlainFeature<std::int32_t, &Stream::StreamEnum>, Traits>) {
    if (&Traits::StreamIt == &PlainFeature<std::int32_t, &Stream::StreamEnum>::StreamIt) return kPlainEnum;
  } else if constexpr (std::is_base_of_v<PlainFeature<Real, &Stream::StreamReal>, Traits>) {
    if (&Traits::StreamIt == &PlainFeature<Real, &Stream::StreamReal>::StreamIt) return kPlainReal;
  }
  return -1;
}

// A record class's features in stream order, the plain ones gathered into
// runs; built once per class from a record of it.
template <std::int32_t N>
class PlainMemberRuns {
public:
  // The next feature: a plain one joins the current run, any other ends it.
  template <class Traits, class Record, class V>
  void Add(const Record& record, const Assigned<V>& feature, const StreamKey& key) {
    const std::int32_t kind = PlainKindOf<Traits>();
    if (kind < 0) {
      steps_[stepCount_++] = Step{0, 0, key.id};
    } else {
      const char* base = reinterpret_cast<const char*>(&record);
      members_[memberCount_] =
          PlainMember{key, static_cast<std::int32_t>(std::strlen(key.name)), kind,
                      static_cast<std::uint32_t>(reinterpret_cast<const char*>(&feature.value) - base),
                      static_cast<std::uint32_t>(reinterpret_cast<const char*>(&feature.assigned) - base)};
      if (stepCount_ > 0 && steps_[stepCount_ - 1].count > 0)
        ++steps_[stepCount_ - 1].count;
      else
        steps_[stepCount_++] = Step{memberCount_, 1, -1};
      ++memberCount_;
    }
  }

  // Streams a record of the class: each run in one call, every other
  // feature through other(index).
  template <class Other>
  void Stream(TXK::Stream& stream, void* record, Other&& other) const {
    for (std::int32_t i = 0; i < stepCount_; ++i) {
      const Step& s = steps_[i];
      if (s.count > 0)
        RegisterPlainMembers(stream, record, members_ + s.first, s.count);
      else
        other(s.feature);
    }
  }

private:
  struct Step {
    std::int32_t first;
    std::int32_t count;
    std::int32_t feature;
  };
  PlainMember members_[N] = {};
  Step steps_[N] = {};
  std::int32_t memberCount_ = 0;
  std::int32_t stepCount_ = 0;
};

}  // namespace TXK
