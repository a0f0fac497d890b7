// SVG language profiles: the five keyed texts a caller names a profile by,
// resolved against the table of the five known profiles.
#pragma once

#include <kuxglue/KuxGlue.h>

#include <cstdint>

class SVGProfileIdentifier {
public:
  enum Key : int32_t { kPublicId = 1, kSystemId = 2, kNamespace = 4, kVersion = 8, kBaseProfile = 16 };

  SVGProfileIdentifier(const char* publicId, const char* systemId, const char* ns, const char* version,
                       const char* baseProfile);
  // Text i goes under key i when that key is one of the five; others are ignored.
  SVGProfileIdentifier(const int32_t* keys, const char* const* texts, int32_t count);
  SVGProfileIdentifier(const SVGProfileIdentifier&) = delete;
  SVGProfileIdentifier& operator=(const SVGProfileIdentifier&) = delete;
  ~SVGProfileIdentifier();

  // 0 to 4; kept after the first call. Needs the table (broker started).
  int32_t GetProfileIndex();

  // With useDefault and an empty own text: the resolved profile's text.
  const char* GetPublicId(bool useDefault);
  const char* GetSystemId(bool useDefault);
  const char* GetNamespace(bool useDefault);
  const char* GetVersion(bool useDefault);
  const char* GetBaseProfile(bool useDefault);

  int32_t index = -2;

private:
  const char* Text(int slot, bool useDefault);
  static int Slot(int32_t key);
  KUX_NS::CKuxStringAtom* texts_[5] = {};
};

namespace SVGProfiles {
// The table's profile, or null outside the broker's start-up and shut-down.
SVGProfileIdentifier* Profile(int32_t index);
bool TableBuilt();
}  // namespace SVGProfiles

inline constexpr const char* kSVGNamespace = "http://www.w3.org/2000/svg";
