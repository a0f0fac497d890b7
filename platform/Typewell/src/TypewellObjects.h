// Counted objects of the font-engine stand-in and the font list they share.
#pragma once

#include "Typewell/Typewell.h"
#include "Typewell/TypewellCatalogue.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Typewell::detail {

enum class Kind : uint32_t {
  kFontSet = 1,
  kFontDict,
  kFontValues,
  kEncoding,
  kFontInstance,
  kTranslator,
  kFamilyList,
  kFamily
};

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  std::atomic<int32_t> refs{1};
};

// Registers a new object as live (one count for the caller).
template <class T, class... A>
T* New(A&&... args);
void RegisterLive(Object* o);
// The object when it is live and of the kind, else null.
Object* Live(void* p, Kind k);
void* Retain(void* p);
void Drop(void* p);
// Test seams (Typewell/TypewellTesting.h): counts a translator made, and
// answers whether this AddRef through the base interface is refused.
void CountTranslatorMade();
bool AddRefRefused();

// One face of a font file, opened on first use and shared.
struct Face {
  std::string path;
  int32_t index = 0;
  std::mutex lock;
  FT_Face face = nullptr;
  bool failed = false;
  // The face once opened (it stays until the Face goes), read without the
  // lock: every engine call asks for it.
  std::atomic<FT_Face> opened{nullptr};
  // HarfBuzz's face and identity-mapped font over it, made on first shaping
  // (under lock), so shape plans are cached across runs.
  void* hbFace = nullptr;
  void* hbParent = nullptr;
  void* hbFont = nullptr;
  std::vector<uint32_t> featureTags;
  // The shaping font's nominal horizontal advances by glyph (kNoShapingAdvance:
  // not asked yet), filled under lock: the positioning runs ask for the same
  // glyphs line after line.
  static constexpr int32_t kNoShapingAdvance = INT32_MIN;
  std::vector<int32_t> shapingAdvances;
  // Each glyph's smallest Unicode value (0xFFFFFFFF: none), made on first
  // use under lock.
  std::vector<uint32_t> glyphUnicode;
  bool glyphUnicodeBuilt = false;
  // Answers of the feature-presence query by (feature, script given, script,
  // default language, language): the layout tables never change, and the
  // engine asks the same few questions for every run.
  std::map<std::array<uint32_t, 5>, int32_t> featurePresent;
  // Unscaled advances at the default design (horizontal, vertical), each
  // filled on first use under lock; kNoAdvance marks one not read yet.
  static constexpr long kNoAdvance = -0x7FFFFFFFL - 1;
  std::vector<long> defaultAdvances[2];
  // Unscaled control boxes at the default design (xMin, yMin, xMax, yMax;
  // kNoAdvance in xMin: not read yet), and the outlines GetGlyphOutline
  // answers there by (glyph, synthetic bits), each kept on first use under
  // lock: glyphs are drawn and measured many times.
  std::vector<std::array<long, 4>> defaultBoxes;
  std::map<std::pair<int32_t, int32_t>, std::vector<YWOutlineEntry>> defaultOutlines;
  ~Face();
  FT_Face Get();  // null when FreeType cannot open it
};

// Releases a face's HarfBuzz objects.
void DestroyShaping(Face& f);

// What the list knows of one font without opening it again.
struct FontRecord {
  std::string path;
  int32_t index = 0;
  std::string psName, family, style, fullName;
  int32_t technology = kTechTrueType;
  std::vector<int32_t> scripts;  // engine script codes covered
  std::shared_ptr<Face> face;
};

struct FontList {
  std::vector<std::shared_ptr<FontRecord>> fonts;  // path, then face index
  uint64_t signature = 0;                          // folder contents
};

// The installed fonts (rebuilt when the folders change; at most once a second).
std::shared_ptr<const FontList> CurrentFonts(int32_t* stamp);

struct FontDict : Object {
  FontDict() : Object(Kind::kFontDict) {}
  ~FontDict() override;
  std::shared_ptr<FontRecord> record;
  std::string requestedName;  // substitute dictionaries answer this name
  int32_t status = kStatusNormal;
  FontDict* shadow = nullptr;  // counted
  int32_t synthetic = 0;       // bits
};

struct FontSet : Object {
  FontSet() : Object(Kind::kFontSet) {}
  std::mutex lock;  // list, added and stamp: a set may be shared by threads
  std::shared_ptr<const FontList> list;
  std::vector<std::shared_ptr<FontRecord>> added;
  int32_t stamp = 0;
};

struct FontValues : Object {
  FontValues() : Object(Kind::kFontValues) {}
  std::string name;
};

struct Encoding : Object {
  Encoding() : Object(Kind::kEncoding) {}
  int32_t predefined = 0;  // 3 or 13, 0 for a code page
  int32_t codePage = 0;
};

struct Translator : Object {
  Translator() : Object(Kind::kTranslator) {}
  ~Translator() override;
  Encoding* enc = nullptr;   // counted
  FontDict* dict = nullptr;  // counted
};

struct FontInstance : Object {
  FontInstance() : Object(Kind::kFontInstance) {}
  ~FontInstance() override;
  FontDict* dict = nullptr;  // counted
  Encoding* enc = nullptr;   // counted
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  int32_t vertical = 0;
  std::vector<float> design;
  // A run's widths at the default design by glyph (glyph -1: none yet), one
  // place for each glyph id modulo the size, filled under the face lock: the
  // pens of line after line ask for the same few glyphs. Made at the second
  // run, so an instance made for one run (a line's runs of other sizes
  // taking turns) fills no table.
  struct alignas(16) KeptWidth {
    int32_t glyph;
    float xy[2];
  };
  static constexpr size_t kKeptWidths = 256;
  std::vector<KeptWidth> keptWidths;
  bool widthsAsked = false;
};

struct Family : Object {
  Family() : Object(Kind::kFamily) {}
  std::string name;
  std::vector<std::shared_ptr<FontRecord>> fonts;
};

struct FamilyList : Object {
  FamilyList() : Object(Kind::kFamilyList) {}
  std::vector<std::shared_ptr<Family>> families;  // shared, never handed out as is
};

template <class T, class... A>
T* New(A&&... args) {
  T* t = new T(std::forward<A>(args)...);
  RegisterLive(t);
  return t;
}

}  // namespace Typewell::detail
