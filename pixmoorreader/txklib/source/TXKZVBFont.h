// Optical kerning, the font half: the counted broker client objects that
// hold a font's optical-kerning state (font info, the per-font analysis,
// the per-size calibration), the glyph caches, the library-wide cache of
// kerning values and the kerner a line pass makes for a font and a size.
// Kerning values leave here in points.
#pragma once

#include "TXKResource.h"
#include "TXKVirtualFont.h"
#include "TXKZVBProfile.h"

#include "kuxglue/KuxSharedObject.h"

#include <cstdint>
#include <map>
#include <memory>

namespace TXK {

// The tags of the three shared object kinds.
struct ZVBFontInfo {};
struct ZVBFont {};
struct ZVBStyle {};

// ---- glyph caches ------------------------------------------------------------------------------

// Profiles by glyph, owned by the cache.
class ZVBCharCache : public Kux_T_NMT::CKuxVirtualClientBase {
public:
  virtual ZVBGlyphProfile* Get(std::int32_t glyph) const = 0;
  // Stores (a null entry removes) the glyph's profile.
  virtual void Set(std::int32_t glyph, std::unique_ptr<ZVBGlyphProfile> entry) = 0;
};

// One slot per glyph of the font.
class ZVBCharCacheVector : public ZVBCharCache {
public:
  explicit ZVBCharCacheVector(std::int32_t glyphCount);
  ~ZVBCharCacheVector() override;
  ZVBGlyphProfile* Get(std::int32_t glyph) const override;
  void Set(std::int32_t glyph, std::unique_ptr<ZVBGlyphProfile> entry) override;

private:
  ZVBGlyphProfile** slots_ = nullptr;
  std::int32_t count_ = 0;
};

// Fonts with many glyphs keep only the glyphs asked for.
class ZVBCharCacheTree : public ZVBCharCache {
public:
  ~ZVBCharCacheTree() override;
  ZVBGlyphProfile* Get(std::int32_t glyph) const override;
  void Set(std::int32_t glyph, std::unique_ptr<ZVBGlyphProfile> entry) override;

private:
  std::map<std::int32_t, ZVBGlyphProfile*> entries_;
};

// The class flags of glyphs (all 0 for a glyph never set).
class ZVBCharDataCache : public Kux_T_NMT::CKuxVirtualClientBase {
public:
  virtual void Get(ZVBCharFlags& out, std::int32_t glyph) const = 0;
  virtual void Set(std::int32_t glyph, const ZVBCharFlags& flags) = 0;
};

// One packed byte per glyph: first flag bit 0, second bit 1, fourth bit 2,
// third bit 3.
class ZVBCharDataCacheVector : public ZVBCharDataCache {
public:
  explicit ZVBCharDataCacheVector(std::int32_t glyphCount);
  ~ZVBCharDataCacheVector() override;
  void Get(ZVBCharFlags& out, std::int32_t glyph) const override;
  void Set(std::int32_t glyph, const ZVBCharFlags& flags) override;
  std::uint8_t Packed(std::int32_t glyph) const;

private:
  std::uint8_t* bytes_ = nullptr;
  std::int32_t count_ = 0;
};

class ZVBCharDataCacheTree : public ZVBCharDataCache {
public:
  void Get(ZVBCharFlags& out, std::int32_t glyph) const override;
  void Set(std::int32_t glyph, const ZVBCharFlags& flags) override;

private:
  std::map<std::int32_t, ZVBCharFlags> entries_;
};

// Fonts with more glyphs than this cache in trees.
inline constexpr std::int32_t kZVBVectorCacheGlyphs = 1400;

// The class flags of a character code 0 to 255.
ZVBCharFlags ZVBCharacterClass(std::int32_t code);

// ---- the counted objects ------------------------------------------------------------------------

class ZVBFontInfoObj : public Kux_T_NMT::shared_object<ZVBFontInfo, ZVBFontInfoObj> {
public:
  // A new counted reference to the font dictionary, empty when there is none.
  virtual void GetFontDictionary(FontEngineHandle& out) const = 0;
  // A new font instance of the dictionary with the matrix (six values).
  virtual void NewFontInstance(FontEngineHandle& out, const float* matrix) const = 0;
};

// The font info over a font-engine dictionary; the identity-matrix instance
// it measures glyphs with is made once.
class TXKZVBFontInfoObj : public ZVBFontInfoObj {
public:
  explicit TXKZVBFontInfoObj(const FontEngineHandle& dict);
  ~TXKZVBFontInfoObj() override;
  void GetFontDictionary(FontEngineHandle& out) const override;
  void NewFontInstance(FontEngineHandle& out, const float* matrix) const override;

  bool HasDictionary() const { return !dict_.IsEmpty(); }
  std::int32_t GlyphCount() const;
  std::int32_t ReservedGlyph() const;
  // The glyph of a UTF-16 unit (-1 when the font has none).
  std::int32_t GlyphForCharacter(std::uint16_t unit) const;
  // The advance at unit size in 1/10000 em, and in 16.16 ems.
  std::int32_t UnitAdvance(std::int32_t glyph) const;
  std::int32_t UnitAdvanceFixed(std::int32_t glyph) const;

private:
  const FontEngineHandle& Instance() const;

  FontEngineHandle dict_;
  mutable FontEngineHandle instance_;
};

// A font's analysis over its font info (none without a dictionary).
class ZVBFontObj : public Kux_T_NMT::shared_object<ZVBFont, ZVBFontObj> {
public:
  explicit ZVBFontObj(TXKZVBFontInfoObj* fontInfo);
  ~ZVBFontObj() override;
  TXKZVBFontInfoObj* FontInfo() const { return fontInfo_; }
  ZVBFontAnalysis* Analysis() const { return analysis_; }
  // The glyph's profile from the cache, extracted and kept on a miss; null
  // when the glyph has none. Pair kerning keeps "T" unsmoothed.
  const ZVBGlyphProfile* Profile(std::int32_t glyph) const;

private:
  TXKZVBFontInfoObj* fontInfo_ = nullptr;
  ZVBFontAnalysis* analysis_ = nullptr;
};

// The analysis of a font (reference glyphs, bands, italic correction,
// caches and classes).
std::unique_ptr<ZVBFontAnalysis> ZVBAnalyzeFont(const TXKZVBFontInfoObj& fontInfo);
// The calibration of a font at a point size.
std::unique_ptr<ZVBStyleCalibration> ZVBCalibrate(const TXKZVBFontInfoObj& fontInfo, const ZVBFontAnalysis& analysis,
                                                  double size);

// A font at a point size: its calibration and the kerning operations.
class ZVBStyleObj : public Kux_T_NMT::shared_object<ZVBStyle, ZVBStyleObj> {
public:
  ZVBStyleObj(ZVBFontObj* font, double size);
  ~ZVBStyleObj() override;
  ZVBFontObj* Font() const { return font_; }
  const ZVBStyleCalibration* Calibration() const { return calibration_; }
  double Size() const { return size_; }
  // The word the kern-value cache keys this style by.
  std::int32_t Serial() const { return serial_; }

  Real PairKerning(std::int32_t glyph1, std::int32_t glyph2) const;
  Real CrossPairKerning(std::int32_t glyph1, const ZVBStyleObj& other, std::int32_t glyph2) const;
  // side 1 leading, 2 trailing.
  Real EdgeInset(std::int32_t side, Real extent, std::int32_t glyph) const;

private:
  double size_ = 0;
  ZVBFontObj* font_ = nullptr;
  ZVBStyleCalibration* calibration_ = nullptr;
  std::int32_t serial_ = 0;
};

// ---- the kern-value cache ------------------------------------------------------------------------

struct ZVBKernKey {
  std::int32_t words[4] = {0, 0, 0, 0};
};

// The library-wide cache of kerning values: 7001 buckets of entries from
// pools of 64 in broker memory. Styles and pair nodes are keyed by serial
// words, so a key is four 32-bit words on every build.
class ZVBKernCache {
public:
  static constexpr std::int32_t kBucketCount = 7001;
  static constexpr std::int32_t kPoolEntries = 64;

  ZVBKernCache() = default;
  ZVBKernCache(const ZVBKernCache&) = delete;
  ZVBKernCache& operator=(const ZVBKernCache&) = delete;
  ~ZVBKernCache();

  static std::uint32_t Bucket(const ZVBKernKey& key);
  bool Find(const ZVBKernKey& key, Real& value) const;
  // At the head of its bucket, so it is found before an older equal key.
  void Insert(const ZVBKernKey& key, Real value);
  // The serial of the pair node of two styles, made on first use.
  std::int32_t PairNode(const ZVBStyleObj& first, const ZVBStyleObj& second);
  // Every entry keyed by the style or by a pair node naming it, and those
  // nodes.
  void RemoveStyle(std::int32_t serial);

  std::int32_t EntryCount() const { return entries_; }
  std::int32_t BlockCount() const { return blocks_; }
  std::int32_t PairNodeCount() const;

  static std::int32_t NewSerial();

private:
  struct Block;
  struct Entry {
    Entry* next;
    ZVBKernKey key;
    Real value;
    Block* block;
  };
  struct Block {
    Block* previous;
    Block* next;
    Entry* free;
    std::int32_t used;
    Entry entries[kPoolEntries];
  };
  // (next, own serial, first style, second style)
  struct PairNodeRecord {
    PairNodeRecord* next;
    std::int32_t serial;
    std::int32_t first;
    std::int32_t second;
  };

  Entry* Allocate();
  void Release(Entry* entry);
  void LinkFront(Block* block);
  void Unlink(Block* block);

  Entry* buckets_[kBucketCount] = {};
  Block* blocks_head_ = nullptr;  // blocks with free entries first
  PairNodeRecord* pairs_ = nullptr;
  std::int32_t entries_ = 0;
  std::int32_t blocks_ = 0;
};

ZVBKernCache& GetZVBKernCache();

// ---- the kerner --------------------------------------------------------------------------------

// Font info, font and style of a font at a size, each counted once here.
// Triples share the live font info of a font dictionary, its font and the
// style of that font at a size, so a style goes with its last triple.
class ZVBFontTriple {
public:
  ZVBFontTriple(const ConstAutoResource<VirtualFont>& font, Real size);
  ~ZVBFontTriple();
  ZVBFontTriple(const ZVBFontTriple&) = delete;
  ZVBFontTriple& operator=(const ZVBFontTriple&) = delete;

  void PairKerning(Real& out, std::int32_t glyph1, std::int32_t glyph2) const;
  void CrossPairKerning(Real& out, std::int32_t glyph1, std::int32_t glyph2, const ZVBFontTriple& other) const;
  void LeadingInset(Real& out, Real extent, std::int32_t glyph) const;
  void TrailingInset(Real& out, Real extent, std::int32_t glyph) const;

  TXKZVBFontInfoObj* FontInfo() const { return fontInfo_; }
  ZVBFontObj* Font() const { return font_; }
  ZVBStyleObj* Style() const { return style_; }

private:
  void ReleaseAll();

  TXKZVBFontInfoObj* fontInfo_ = nullptr;
  ZVBFontObj* font_ = nullptr;
  ZVBStyleObj* style_ = nullptr;
};

}  // namespace TXK
