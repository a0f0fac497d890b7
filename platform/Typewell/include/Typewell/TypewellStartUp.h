// The font engine's start and stop entries, as a library that starts the
// font engine itself calls them (in place of its numbered entries), and the
// resource-path record they take.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Nine 32-bit fields in this order, the paths widened to pointers: 1, the
// per-user "TollanFnt_OSFonts.lst", the per-user "TollanFnt_CommonFonts.lst",
// 0, the common "FntNames.db", the common "Unicode" folder, 0, the common
// "CMaps" folder, the per-user "TollanFnt_CMaps.lst". Zero-terminated UTF-16.
struct TypewellResourcePaths {
  int32_t version;
  int32_t reserved;
  const char16_t* osFontList;
  const char16_t* commonFontList;
  const char16_t* zero1;
  const char16_t* fontNames;
  const char16_t* unicodeFolder;
  const char16_t* zero2;
  const char16_t* cmapsFolder;
  const char16_t* cmapsList;
};
static_assert(sizeof(TypewellResourcePaths) == 72, "font engine resource-path record layout");
static_assert(offsetof(TypewellResourcePaths, osFontList) == 8, "font engine resource-path record layout");
static_assert(offsetof(TypewellResourcePaths, cmapsList) == 64, "font engine resource-path record layout");

// (lookup, 8, 0, the record): starts the font engine with the broker's
// lookup; 1 when it runs. Recorded in the broker's shared call record.
int32_t TypewellStartUp(void* lookup, int32_t flags, int32_t reserved, const TypewellResourcePaths* paths);
// Answers 1. Recorded.
int32_t TypewellShutDown();
}
