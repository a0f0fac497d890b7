// The shared style texts of one document and its font entries: filled by
// the style-collecting run, read by the real writer's root element.
#pragma once

#include "svgwriter/XPString.h"

#include <kuxglue/KuxGlue.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

// The suffix of the family that vertical text in a family is kept under.
inline constexpr const char kSVGVerticalSuffix[] = "_SVGVertStyle";

// h = h × 33 + byte (bytes unsigned), modulo 2^32, read as signed.
int32_t StyleHash(const char* text, int32_t length = -1);
inline int32_t StyleHash(const XPString& text) { return StyleHash(text.CStr(), int32_t(text.Length())); }

// A counted reference to a font-engine object (none allowed).
class SVGEngineRef {
public:
  SVGEngineRef() = default;
  // Takes a count unless `adopt`.
  SVGEngineRef(KUX_NS::YWObject object, bool adopt);
  SVGEngineRef(const SVGEngineRef& other);
  SVGEngineRef& operator=(const SVGEngineRef& other);
  ~SVGEngineRef();
  KUX_NS::YWObject Get() const { return fObject; }
  KUX_NS::YWObject* Out();  // releases the held object first

private:
  KUX_NS::YWObject fObject = nullptr;
};

class FontEntry {
public:
  static constexpr uint32_t kNewOptionWord = 0x40000000;

  int32_t key = 0;
  int32_t useCount = 0;
  XPString name;
  SVGEngineRef font;
  uint32_t optionWord = kNewOptionWord;
  float spaceWidth = 0;

  // Glyph id × 65536 + unit; failures inside record nothing.
  void RecordGlyphUse(char16_t unit, bool vertical);
  // Set A for 3 and 4, set B for 5 and 6.
  void AddBuiltInCharacters(int32_t fontEmbedding);
  // 0 when every key of `other` is in the list, else 9.
  int32_t GlyphListCovers(const std::vector<uint32_t>& other) const;
  const std::vector<uint32_t>& GlyphList() const { return glyphs_; }
  void SetGlyphList(const std::vector<uint32_t>& keys);
  void ClearGlyphList() { SetGlyphList({}); }
  int32_t GlyphCount() const { return int32_t(glyphs_.size()); }
  // The list as a cached array (dropped whenever the list changes).
  const uint32_t* GlyphKeyArray();
  bool HasKeyArray() const { return keyArrayValid_; }
  // The font's encoding, asked for once; none without a font.
  KUX_NS::YWObject Encoding();

private:
  void AddKey(uint32_t key);
  std::vector<uint32_t> glyphs_;
  std::unordered_set<uint32_t> known_;
  std::vector<uint32_t> keyArray_;
  bool keyArrayValid_ = false;
  SVGEngineRef encoding_;
  SVGEngineRef instances_[2];
};

// Entries in ascending signed key order; entries of one key (different
// names with equal hashes) in the order they came.
class CSVGFontList {
public:
  // False for an empty name. A new name gets an entry with the font and
  // option word; the use count rises and the entry becomes current.
  bool AddFont(const FontEntry& entry);
  void SelectFont(const XPString& family);
  // The current entry; none there: an empty one is made under the key.
  FontEntry& CurrentFont();
  // None when nothing was ever made current.
  FontEntry* CurrentFontIfAny();
  FontEntry* FontAt(int32_t i) const;
  FontEntry* FindFont(const XPString& family);
  int32_t FontCount() const { return int32_t(entries_.size()); }

private:
  size_t InsertPosition(int32_t key) const;
  std::vector<std::unique_ptr<FontEntry>> entries_;
  int32_t currentKey_ = 0;
  FontEntry* current_ = nullptr;
};

class SVGStyleArray {
public:
  SVGStyleArray() = default;
  SVGStyleArray(const SVGStyleArray&) = delete;
  SVGStyleArray& operator=(const SVGStyleArray&) = delete;
  ~SVGStyleArray() = default;

  bool AddStyle(const XPString& text);
  bool Add(const XPString& text) { return AddStyle(text); }
  int32_t StyleIndex(const XPString& text) const;
  XPString StyleAt(int32_t n) const;
  int32_t StyleCount() const { return int32_t(entries_.size()); }
  int32_t StyleUseCount(int32_t n) const;
  CSVGFontList& GetFontList();
  CSVGFontList* FontListIfAny() const { return fonts_.get(); }
  // Empties this array, then takes every text and font entry of `other`.
  void CopyStyleArray(const SVGStyleArray& other);
  void SetStyles(const SVGStyleArray& other) { CopyStyleArray(other); }

private:
  struct Entry {
    int32_t hash;
    int32_t count;
    XPString text;
  };
  int32_t Find(const XPString& text, int32_t hash) const;
  std::vector<Entry> entries_;
  std::unique_ptr<CSVGFontList> fonts_;
};

// "%lX.%s" of (count XOR the hash of path and family); the value is 32 bits.
XPString FontFileName(const char* path, const char* family, uint32_t count, const char* extension);
