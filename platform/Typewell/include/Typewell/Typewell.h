// The font-engine stand-in: a broker component over FreeType and fontconfig.
// Clients reach it only through the broker tables; this header gives the
// start-up and the few facts the world-ready services ask for directly.
#pragma once

#include "Typewell/TypewellCatalogue.h"

#include <cstdint>
#include <string>
#include <vector>

// The shaping request of the font instance's ApplyFeatures.
extern "C" {

// One glyph of a run: the glyph, its offset (x, y) and its advance, in the
// instance's units (font units through the matrix).
struct YWGlyphRecord {
  int32_t glyphID;
  float x;
  float y;
  float xAdvance;
  float yAdvance;
};

// Substitutions, reported in input order. Each answers 0 to go on, non-zero
// when the caller's buffer is full.
struct YWFeatureCallbacks {
  // The glyph at index became glyph.
  int32_t (*SubstituteOne)(void* client, int32_t index, int32_t glyph);
  // The glyph at index became count glyphs.
  int32_t (*SubstituteMany)(void* client, int32_t index, const int32_t* glyphs, int32_t count);
  // count contiguous glyphs from first became glyph.
  int32_t (*Ligate)(void* client, int32_t first, int32_t count, int32_t glyph);
  // The listed glyphs became glyph (at the first listed index).
  int32_t (*LigateList)(void* client, const int32_t* indices, int32_t count, int32_t glyph);
};

// Request flag: x and y come back as positions, the given ones moved by the
// glyph's offset and by the advance changes of the glyphs before it.
constexpr int32_t kFeaturePositions = 0x2;

struct YWFeatureRequest {
  int32_t numFeatures;
  const char* tags;                     // four bytes per feature
  const uint32_t* ranges;               // first and last input glyph (inclusive) per feature
  const int32_t* values;                // per feature; -1 means on (1)
  char script[4];                       // OpenType script tag ("latn", "kana", "DFLT")
  char language[4];                     // OpenType language tag ("dflt" for the default)
  int32_t flags;                        // bit 0: right-to-left; kFeaturePositions
  const YWFeatureCallbacks* callbacks;  // may be null
  void* client;
  // Each of the following may be null (and is, unless set). Asked once per input glyph, in input
  // order, before shaping: classify the glyph (options kClassifyMarks).
  void (*ClassifyGlyph)(void* classifier, int32_t index, int32_t options) = nullptr;
  void* classifier = nullptr;
  // Asked after shaping, before any substitution is reported, with the
  // output glyph count: an answer other than 0 ends the run there (done 0,
  // needed 0).
  int32_t (*AskContinue)(void* eventClient, int32_t value) = nullptr;
  // Told as each requested feature applies: (its first input glyph,
  // kEventFeatureStep, the feature's number in the request).
  void (*ReportEvent)(void* eventClient, int32_t index, int32_t event, int32_t value) = nullptr;
  void* eventClient = nullptr;
};

// The classify callback's options: tell marks apart from other glyphs.
constexpr int32_t kClassifyMarks = 0x2;
// The event the engine reports for a feature step.
constexpr int32_t kEventFeatureStep = 2;

// One glyph of a text object: its id and where it is drawn (12 bytes).
struct YWRealGlyphPoint {
  int32_t glyph;
  float x;
  float y;
};

// One entry of a glyph outline: op (kOpMove, kOpLine, kOpCurve with three
// points, kOpClose) and its points (x, y pairs) in ems, y up.
struct YWOutlineEntry {
  int32_t op;
  float pts[6];
};

}  // extern "C"

namespace Typewell {

using LookupProc = void* (*)(const char* iface, const char* method, const char* proc);

// Registers every font-engine interface with the running broker (idempotent).
// Answers false when the broker lacks "KuxRegisterProcAddress".
bool Start(LookupProc brokerLookup);

// Direct calls for the world-ready services (same objects as the broker's).
// The default dictionary of an engine script in a new system font set (one
// count for the caller, null when none).
void* DefaultFontForScript(int32_t engineScript);
// A dictionary's engine script, or -1 for a null or released one.
int32_t FontScript(void* dict);
// A dictionary's style name in 8 bits ("" for a bad one).
std::string FontStyleName(void* dict);
void AddRef(void* object);
// The composer's direct calls on a font instance (0 or a Typewell error ID):
// the advance at unit size, and the glyph's outline in ems (at most
// kMaxOutlineEntries entries; the synthetic styles applied; quadratic
// segments raised exactly to cubic). A longer outline answers kErrRange with
// *count the entries it needs.
int32_t GetUnitAdvance(void* instance, int32_t glyph, float* x, float* y);
int32_t GetGlyphOutline(void* instance, int32_t glyph, YWOutlineEntry* entries, int32_t capacity, int32_t* count);
void Release(void* object);

}  // namespace Typewell
