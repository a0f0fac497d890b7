// The engine's font over one font dictionary of the font engine, and the
// identity a document stores for it: its PostScript name, writing script,
// technology, synthetic style and design values.
#pragma once

#include "TXKArray.h"
#include "TXKFeaturePresenceMemo.h"
#include "TXKGlyphRunFontRecord.h"
#include "TXKResource.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKVirtualFont.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace TXK {

class GPOSFeaturesOnGlyph;
class InputOutputMapping;
class OpenTypeFeatureList;
class HiddenGlyphFont;
class StyleSheet;
template <class T>
class UndoRun;
using GPOSFeaturesRun = UndoRun<GPOSFeaturesOnGlyph>;

class TypewellFontIdentifier : public VirtualResourceName, public MStreamable {
public:
  TypewellFontIdentifier() = default;
  TypewellFontIdentifier(const TypewellFontIdentifier& other) = default;
  TypewellFontIdentifier& operator=(const TypewellFontIdentifier& other) = default;
  ~TypewellFontIdentifier() override = default;

  // "Name" 0, "ScriptType" 1 (default 0), "Type" 2 (default -1),
  // "Synthetic" 3 (default 0), "MMAxis" 4; the resource walk skips the
  // three integers.
  void Stream(TXK::Stream& stream) override;
  // Another font identifier with the same name (unit by unit, so case
  // counts), script, type, synthetic style and design values.
  bool IsSameAs(const VirtualResourceName& other) const override;

  StaticArray<unsigned short, 32> name;
  std::int32_t scriptType = 0;
  std::int32_t type = -1;
  std::int32_t synthetic = 0;
  Array<std::int32_t> mmAxis;  // 16.16
};

// A design value in 16.16, truncated toward zero (0.5 is 32768).
std::int32_t DesignValueToFixed(float value);
// The identifier's Type as the technology filter of a font search: 0 to 4 as
// they are, -1 the engine's any-value 0x40000000; 100 raises
// ProgrammerException (TXKTypewellFont, 795), any other value 799.
std::int32_t TypeToEngineTechnology(std::int32_t type);
// The synthetic style number from the engine's synthetic-style bits: both
// bits 3, bit 1 alone 2, else bit 0.
std::int32_t SyntheticStyleFromBits(std::int32_t bits);

class TypewellFont : public VirtualFont {
public:
  TypewellFont();
  // Takes counts on the dictionary and both lookup instances and copies
  // every cached answer, so a copy asks the engine nothing again.
  TypewellFont(const TypewellFont& other);
  // A font found by dictionary; an empty dictionary raises
  // ProgrammerException (TXKTypewellFont, 2256).
  TypewellFont(const FontEngineHandle& dict, const Array<Real>& designValues);
  TypewellFont& operator=(const TypewellFont&) = delete;
  ~TypewellFont() override;

  void Clear() override;
  // "Identifier" 0.
  void Stream(TXK::Stream& stream) override;
  // Resolution through the document's retriever.
  void SetStreamContext(std::intptr_t context) override;
  void AfterStream() override {}
  bool IsEmptyValue() const override { return true; }

  const char* GetTag() const override { return "TypewellFont"; }
  AutoPtr<VirtualResourceName> GetName() const override;
  void SetName(const VirtualResourceName& name) override;
  bool HasSameNameAs(const VirtualFont& other) const override;
  bool HasName(const VirtualFont&) const override { return true; }
  bool IsSameFont(FontEngineHandle dict, const Array<Real>& designValues) const override;
  FontEngineHandle GetFontDict() const override { return dict_; }
  const Array<unsigned short>& GetFontName() const override { return identifier_.name; }
  std::int32_t GetFontType() const override { return identifier_.type; }
  std::int32_t GetSyntheticStyle() const override { return identifier_.synthetic; }
  std::int32_t GetScript() const override;
  bool SupportsScript(std::int32_t script) const override;
  bool HasFontStatusTwo() const override;
  // Found only under another technology when its resources last bound it.
  bool IsSubstituted() const override { return substituted_; }
  bool IsCompositeFont() const override { return false; }
  bool HasLayoutFeatures() const override;
  ConstAutoResource<VirtualFont> GetStyledFont(std::int32_t style, DocumentResources* resources) const override;
  void GetFontMetrics(FontGroupInfo& out, std::int32_t rotationClass, Real size, Real horizontalScale,
                      Real verticalScale) const override;
  bool NeedsSyntheticSmallCaps() const override;
  void GetGlyphExtent(std::int32_t glyph, Point<Real>& advance, FontBox& box, std::int32_t direction, Real scaleX,
                      Real scaleY, FontEngineHandle& instance) const override;
  void GetGlyphBearings(Real& lead, Real& trail, std::int32_t glyph, std::int32_t direction, Real scaleX,
                        Real scaleY) const override;
  bool GetGlyphForCharacter(std::int32_t& glyph, std::uint32_t character, std::int32_t direction,
                            std::int32_t language) const override;
  bool GetSingleGlyph(std::int32_t& glyph, unsigned short character, std::int32_t textPosition, std::int32_t option,
                      const ShadowStyles& styles, std::int32_t flags) const override;
  void ShapeCharacters(GlyphRunBuffer& buffer, const TextModelRange& range, StyleRunCursor& cursor,
                       std::int32_t direction, std::int32_t features) const override;
  void GetAlternates(Array<AlternateGlyph>& out, Array<unsigned short>& outCharacters,
                     const Array<unsigned short>& characters, std::int32_t glyph, std::int32_t direction, bool keepAll,
                     std::int32_t language, const Array<char>* tags) const override;
  void PositionGlyphs(Array<Point<Real>>& positions, const Array<std::int32_t>& glyphs, std::int32_t first,
                      std::int32_t end, Point<Real> pen, StyleRunCursor& cursor, bool kerning, bool positioningFeatures,
                      void* context) const override;
  void PositionGlyphsRounded(Array<Point<Real>>& positions, const Array<std::int32_t>& glyphs, std::int32_t first,
                             std::int32_t end, Point<Real> pen, StyleRunCursor& cursor, void* context) const override;
  void GetKerning(Point<Real>& out, std::int32_t left, std::int32_t right, const VirtualFont& other, std::int32_t mode,
                  std::int32_t direction, Real scale) const override;
  void DecodeText(const FontEngineHandle& sourceEncoding, const unsigned char* bytes, std::int32_t count,
                  std::int32_t mode, Array<unsigned short>& out) const override;
  void EncodeText(const unsigned short* units, std::int32_t count, Array<char>& out) const override;
  std::int32_t HasFeatureAlternate(unsigned short character, std::int32_t glyph) const override;
  // Slots 36 and 37 (TXKTypewellDrawing.cpp): the run through the engine's
  // text objects, with the font's design values.
  void DrawGlyphs(const GlyphGeometry& run, std::int32_t first, std::int32_t end, Kux_T_NMT::KuxContainer port,
                  StyleRunCursor& cursor, const GlyphDrawParameters* paint) const override;
  void GetGlyphOutlines(const GlyphGeometry& run, std::int32_t first, std::int32_t end, PathSink& sink,
                        StyleRunCursor& cursor) const override;
  // The identifier's design values as reals (16.16 over 65536).
  Array<Real> DesignValues() const;
  bool HasUsableOutlines() const override;
  bool HasGlyphForCharacter(std::uint32_t character) const override;
  AutoPtr<VirtualFont> Clone() const override;
  Real GetGlyphTop(std::uint32_t character, const FontEngineHandle& instance, Real defaultTop) const override;
  FontBox GetIdeographicEmBox() const override;
  FontBox GetICFBox() const override;
  FontBox GetFontBBox() const override;
  void GetHorizontalMetrics(Real& ascender, Real& descender, Real& lineGap) const override;

  const TypewellFontIdentifier& Identifier() const { return identifier_; }
  // Stores the dictionary and drops what came from the old one (metrics,
  // glyph caches, lookup instances, the layout answer, design values); a
  // dictionary fills the identifier.
  void SetFontDict(const FontEngineHandle& dict);
  // The identifier's values from the dictionary; a technology outside 0 to
  // 4 raises ProgrammerException (TXKTypewellFont, 908).
  void FillIdentifierFromDict();
  // The metrics record back to its default, every cache dropped.
  void ResetMetrics();

  // The safe dictionary queries: an empty dictionary or an engine error
  // answers the default and leaves outputs untouched.
  std::int32_t SafeNumGlyphs() const;
  std::int32_t SafeNotdefGlyph() const;
  std::int32_t SafeTechnology() const;
  std::int32_t SafeSyntheticBits() const;
  void SafeUnderlineInfo(Real& position, Real& thickness) const;
  bool SafeCJKPropHorizMetrics() const;
  bool SafeCJKPropVertMetrics() const;
  std::int32_t SafeNumDesignAxes() const;
  bool SafeDefaultDesignVector(Array<Real>& values) const;
  std::int32_t SafeWritingScript() const;
  std::int32_t SafeNumCodePages() const;
  void SafeNthCodePage(std::int32_t index, std::int32_t& page) const;
  std::int32_t SafeFontStatus() const;
  std::int32_t SafeNumFeatures() const;
  void SafeNthFeature(std::int32_t index, char (&tag)[5]) const;
  void SafeBox(std::int32_t method, FontBox& box) const;
  void SafeHorizontalMetrics(Real& ascender, Real& descender, Real& lineGap) const;
  FontEngineHandle SafeShadowFont() const;

  // A unit-size font instance of the dictionary: scaled by (sx, sy),
  // vertical unless the direction is 0 or 2, over predefined encoding 13
  // (Unicode) or 3 (bytes), with the design values.
  FontEngineHandle NewInstance(std::int32_t direction, Real scaleX, Real scaleY, bool unicode) const;
  // The glyph of one or two UTF-16 units: the Unicode instance first, then
  // (a single unit below 127, not composite, script not 1) the byte
  // instance. Answers whether a real glyph was found; glyph is -1 first.
  bool LookUpGlyph(const unsigned short* units, std::int32_t count, const FontEngineHandle& unicode,
                   const FontEngineHandle& bytes, std::int32_t& glyph, bool* fromUnicode = nullptr) const;
  // The same lookup asked of the engine every time (no kept answers).
  bool LookUpGlyphThroughEngine(const unsigned short* units, std::int32_t count, const FontEngineHandle& unicode,
                                const FontEngineHandle& bytes, std::int32_t& glyph, bool& viaUnicode) const;
  // The engine's substitution of one feature over the input glyphs, in at
  // most two attempts (the second with the capacity the engine asked for).
  // kinds gets one entry per output glyph: 0 unchanged, 1 single, 2 one of
  // several, 4 a ligature. An output left empty means both attempts failed.
  // The value picks an alternate (1 the first); -1 turns the feature on.
  static void ApplyFeatures(const FontEngineHandle& instance, const Array<std::int32_t>& input,
                            Array<std::int32_t>& output, Array<std::int32_t>& kinds, const char* tag,
                            const char* script, const char* language, std::int32_t value = -1);
  // The glyph of U+0020 and the .notdef glyph, asked once.
  std::int32_t SpaceGlyph() const;
  std::int32_t NotdefGlyph() const;
  // The line composer's character-to-glyph operation; the .notdef glyph
  // when the services find none.
  std::int32_t CharacterToGlyph(std::uint32_t character) const;
  // The glyph of a character in a dictionary through a paragraph engine of
  // the services' font context; false without a context or a glyph.
  static bool LookupGlyphThroughShaper(const FontEngineHandle& dict, std::uint32_t character, std::int32_t& glyph,
                                       std::int32_t flags);

  // ---- shaping, positioning and alternates (TXKTypewellShaping.cpp) ----
  // The per-character lookup of shaping at units[0] (available units from
  // there): the glyph (-1 for a soft hyphen) and the units it takes. Caps
  // mode 2 upper-cases, 1 too when the font lacks small capitals.
  void CharacterToGlyphInRun(const unsigned short* units, std::int32_t available, std::int32_t& glyph,
                             std::int32_t& count, std::int32_t capsMode, std::int32_t language,
                             const FontEngineHandle& unicode, const FontEngineHandle& bytes) const;
  // The alternates of a glyph sequence under each tag (the given ones, else
  // the font's), "aalt" last and once when appendAalt is set.
  void CollectAlternates(const Array<std::int32_t>& glyphs, Array<AlternateGlyph>& list, std::int32_t direction,
                         bool appendAalt, bool keepAll, std::int32_t language, const Array<char>* tags) const;
  // One piece of a text to shape: characters [start, end) under one style
  // sheet (none: no style features) and one alternate-glyph choice (or
  // none), with the shadow styles its glyphs keep.
  struct ShapingRun {
    std::int32_t start = 0;
    std::int32_t end = 0;
    const StyleSheet* sheet = nullptr;
    const AlternateGlyph* alternate = nullptr;
    AutoPtr<ShadowStyles> styles;
  };
  // Appends the glyphs of the text to the buffer, run by run, through the
  // per-character lookup (and, withFeatures, the runs' substitution
  // features), with their characters, style runs and hidden glyphs. Each
  // run's shadow styles take as index its start plus indexBase: the text's
  // offset from the character the indices count from.
  void ShapeText(GlyphRunBuffer& buffer, std::span<const unsigned short> text, const std::vector<ShapingRun>& runs,
                 std::int32_t direction, const HiddenGlyphFont* hidden, bool withFeatures,
                 std::int32_t indexBase = 0) const;
  // Each run's substitution features (its style's and its alternate
  // choice's) over its glyphs, the buffer following what they changed; ids
  // holds the glyph of each unit before, -1 for those that have none.
  void ApplyRunFeatures(GlyphRunBuffer& buffer, std::span<const unsigned short> text,
                        const std::vector<ShapingRun>& runs, std::int32_t base, std::int32_t direction,
                        const FontEngineHandle& unicode, const FontEngineHandle& bytes,
                        const std::vector<std::int32_t>& ids) const;

  // The glyphs of a text-model range (ShapeCharacters' work): one shaping
  // run per stretch of one style sheet and one alternate-glyph choice, each
  // keeping a copy of the styles given (default styles without), with
  // features when the font has layout features.
  void ShapeRange(GlyphRunBuffer& buffer, const TextModelRange& range, std::int32_t direction,
                  const ShadowStyles* styles) const;

  // What placing a run's glyphs reads of its style (the style-run cursor's
  // values): orientation 0 horizontal, 1 vertical, 2 rotated.
  struct RunPlacement {
    std::int32_t orientation = 0;
    Real characterRotation = 0;
    Real glyphMatrix[4] = {1, 0, 0, 1};
    // The cap height of the run's metrics times its second scale factor.
    Real capHeight = 0;
    std::int32_t antiAlias = 0;
    std::int32_t language = 1000;
    bool fractionalWidths = true;
    bool fractionalGlyphHeights = true;
  };
  // The width mode of the engine's advances for an AntiAlias setting.
  static std::int32_t WidthModeForAntiAlias(std::int32_t antiAlias);
  // A Unicode instance over a 2x2 matrix scaled by (sx, sy).
  FontEngineHandle NewInstance(std::int32_t direction, const Real (&matrix)[4], Real scaleX, Real scaleY) const;
  // PositionGlyphs' work: one pen per glyph of [first, end) and the pen
  // after them, from the engine's advances along x (orientation 0) or y,
  // then (with flags over the range and the style-run ends) the
  // positioning features; a rotated character takes no kerning.
  void PlaceGlyphs(Array<Point<Real>>& positions, const Array<std::int32_t>& glyphs, std::int32_t first,
                   std::int32_t end, Point<Real> pen, const RunPlacement& run, bool kerning, GPOSFeaturesRun* flags,
                   const Array<std::int32_t>& runEnds) const;
  // Whole advances along the line (halves away from zero, each pen moved by
  // the corrections before it) unless fractional widths, and whole
  // coordinates across it unless fractional glyph heights.
  static void RoundPlacedGlyphs(Array<Point<Real>>& positions, const RunPlacement& run);

  // The positioning features over glyphs [first, end), whose pens are
  // positions[0] to positions[end - first] (one more than the glyphs) in the
  // units of the instance: style run by style run (runEnds, relative to
  // first) in pieces of at most 50 glyphs, kerning where the flags' first
  // flag is set, proportional metrics with it or where the second is. What
  // a piece changes moves the pens after it too.
  void ApplyPositioningFeatures(const FontEngineHandle& instance, const Array<std::int32_t>& glyphs, std::int32_t first,
                                std::int32_t end, Array<Point<Real>>& positions, GPOSFeaturesRun& flags,
                                const Array<std::int32_t>& runEnds, std::int32_t orientation,
                                std::int32_t language) const;

protected:
  // The metrics record at unit size, computed on first use.
  const FontGroupInfo& Metrics() const;
  void ComputeMetrics() const;
  // Later operations not built yet raise ProgrammerException.
  [[noreturn]] static void NotBuilt(std::int32_t slot);

  TypewellFontIdentifier identifier_;
  FontEngineHandle dict_;
  bool substituted_ = false;
  mutable FontGroupInfo metrics_;
  mutable bool metricsValid_ = false;
  mutable std::int32_t spaceGlyph_ = -1;
  mutable bool spaceCached_ = false;
  mutable std::int32_t notdefGlyph_ = -1;
  mutable bool notdefCached_ = false;
  mutable bool layoutFeatures_ = false;
  mutable bool layoutCached_ = false;
  mutable FontEngineHandle unicodeInstance_;
  mutable FontEngineHandle byteInstance_;
  // Answers of LookUpGlyph for single units below kLookupCacheUnits through
  // the font's own instances (state 0: not asked yet, 1: no glyph, 2: found
  // through the bytes, 3: found through Unicode), valid for the dictionary
  // and instances they were asked of.
  static constexpr std::int32_t kLookupCacheUnits = 0x800;
  struct CachedLookup {
    std::int32_t glyph = -1;
    std::uint8_t state = 0;
  };
  mutable std::vector<CachedLookup> lookups_;
  mutable const void* lookupsFor_[3] = {nullptr, nullptr, nullptr};

  // The instance PlaceGlyphs placed with last and everything that made it:
  // the dictionary, the direction, the matrix and the design values. A
  // call that differs in any of them makes a new one.
  struct PlacingKey {
    const void* dict = nullptr;
    std::int32_t direction = 0;
    Real matrix[4] = {};
    std::int32_t axes[4] = {};
    std::int32_t axisCount = -1;
    bool operator==(const PlacingKey&) const = default;
  };
  PlacingKey KeyFor(std::int32_t direction, const Real (&matrix)[4]) const;
  FontEngineHandle PlacingInstance(std::int32_t direction, const Real (&matrix)[4]) const;
  mutable PlacingKey placingKey_;
  mutable FontEngineHandle placingInstance_;
  // The instance GetGlyphExtent measured with last (the matrix holds the
  // scales): a line's glyphs are measured one after another.
  mutable PlacingKey extentKey_;
  mutable FontEngineHandle extentInstance_;
  // GetGlyphExtent's answers by glyph for the instance it was last given (held,
  // so its address names no other): an instance's advances and boxes never
  // change, and a line measures the same few glyphs again and again.
  struct KnownExtent {
    std::uint32_t stamp = 0;
    Point<Real> advance;
    FontBox box;
  };
  static constexpr std::int32_t kKnownExtentGlyphs = 0x800;
  mutable FontEngineHandle knownExtentsFor_;
  mutable std::vector<KnownExtent> knownExtents_;
  mutable std::uint32_t knownExtentsStamp_ = 0;
  void ForgetKnownExtents() const;

  // The positioning flags of glyphs [previous end, end): whether they have
  // flags at all, the kerning flag and the proportional-metrics flag.
  struct PositioningSegment {
    std::int32_t end = 0;
    bool flagged = false;
    std::uint8_t kern = 0;
    std::uint8_t proportional = 0;
  };
  // PlaceGlyphs' advances: the pens of [first, end) and the pen after them
  // (first and end clamped to the glyphs), with the instance placed with.
  FontEngineHandle PlaceAdvances(Array<Point<Real>>& positions, const Array<std::int32_t>& glyphs, std::int32_t& first,
                                 std::int32_t& end, Point<Real> pen, const RunPlacement& run) const;
  // ApplyPositioningFeatures over flags given as segments in glyph order.
  void ApplyPositioningSegments(const FontEngineHandle& instance, const Array<std::int32_t>& glyphs, std::int32_t first,
                                std::int32_t end, Array<Point<Real>>& positions,
                                std::span<const PositioningSegment> flags, const Array<std::int32_t>& runEnds,
                                std::int32_t orientation, std::int32_t language) const;
  // The dictionary's feature-presence answers for the feature lists of
  // shaping and positioning (not copied: a copy asks again).
  mutable FeaturePresenceMemo featurePresence_;
  // The positioning pieces' feature list for an orientation and language,
  // emptied for each piece: runs placed one after another share it (not
  // copied).
  OpenTypeFeatureList& PositioningList(std::int32_t orientation, std::int32_t language) const;
  mutable std::unique_ptr<OpenTypeFeatureList> positioningList_;
  mutable std::int32_t positioningOrientation_ = 0;
  mutable std::int32_t positioningLanguage_ = 0;
  // The same for the runs' substitution features, over a run's mapping.
  OpenTypeFeatureList& ShapingList(std::int32_t direction, std::int32_t language,
                                   const InputOutputMapping& mapping) const;
  mutable std::unique_ptr<OpenTypeFeatureList> shapingList_;
  mutable std::int32_t shapingDirection_ = 0;
  mutable std::int32_t shapingLanguage_ = 0;
  // Whether a glyph of [first, end) is a mark by the font's glyph classes;
  // the classes are asked once for the whole font (not copied).
  bool HasMarkGlyph(const Array<std::int32_t>& glyphs, std::int32_t first, std::int32_t end) const;
  mutable std::vector<std::uint8_t> markGlyphs_;
  mutable bool markGlyphsKnown_ = false;
};

}  // namespace TXK
