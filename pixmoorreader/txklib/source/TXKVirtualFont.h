// The font interface of the engine: a document's font set holds these, style
// sheets and runs refer to them, and every measurement, glyph lookup,
// shaping step and outline goes through its 46 operations (slot order kept:
// the six streamable slots, then 6 to 45). TypewellFont and CompositeFont
// implement it.
#pragma once

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKResource.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"

#include "kuxglue/KuxTypewell.h"

#include <cstdint>

namespace TXK {

class DocumentResources;
class VirtualFont;
// Fonts are written in place, announced to their set.
template <>
inline constexpr bool kWritesInPlace<VirtualFont> = true;
class GlyphRunBuffer;
class StyleRunCursor;
class ShadowStyles;
class TextModelRange;
class AlternateGlyph;
class PathSink;
class GraphicsPort;
class GlyphGeometry;
struct GlyphDrawParameters;
struct FontGroupInfo;

// A counted font-engine object (dictionary, instance, encoding): assignment
// takes a count on the incoming object (empty when the engine refuses it)
// and drops the old one.
using FontEngineHandle = Kux_T_NMT::CKuxTypewellObject;

inline bool SameEngineObject(const FontEngineHandle& a, const FontEngineHandle& b) { return a.Get() == b.Get(); }

// A font's box as the font keeps it (top, bottom, left, right).
using FontBox = Rectangle<Real>;

class VirtualFont : public TXKAlloc::Object, public MStreamable {
public:
  // Slot 1 (the streamable PrepareToStream): drops the dictionary and every
  // answer derived from it.
  virtual void Clear() = 0;
  void PrepareToStream() override { Clear(); }

  virtual const char* GetTag() const = 0;                          // 6
  virtual AutoPtr<VirtualResourceName> GetName() const = 0;        // 7
  virtual void SetName(const VirtualResourceName& name) = 0;       // 8
  virtual bool HasSameNameAs(const VirtualFont& other) const = 0;  // 9
  virtual bool HasName(const VirtualFont& other) const = 0;        // 10
  // The handle passed in is released.
  virtual bool IsSameFont(FontEngineHandle dict, const Array<Real>& designValues) const = 0;  // 11
  virtual FontEngineHandle GetFontDict() const = 0;                                           // 12
  virtual const Array<unsigned short>& GetFontName() const = 0;                               // 13
  virtual std::int32_t GetFontType() const = 0;                                               // 14
  virtual std::int32_t GetSyntheticStyle() const = 0;                                         // 15
  virtual std::int32_t GetScript() const = 0;                                                 // 16
  virtual bool SupportsScript(std::int32_t script) const = 0;                                 // 17
  virtual bool HasFontStatusTwo() const = 0;                                                  // 18
  virtual bool IsCompositeFont() const = 0;                                                   // 19
  virtual bool HasLayoutFeatures() const = 0;                                                 // 20
  virtual ConstAutoResource<VirtualFont> GetStyledFont(std::int32_t style,
                                                       DocumentResources* resources) const = 0;  // 21
  // The record scaled to size and the scale pair; turned for vertical text
  // when the rotation class is not 0.
  virtual void GetFontMetrics(FontGroupInfo& out, std::int32_t rotationClass, Real size, Real horizontalScale,
                              Real verticalScale) const = 0;  // 22
  virtual bool NeedsSyntheticSmallCaps() const = 0;           // 23
  // The instance is made (a Unicode one for the direction and scale) when
  // the handle is empty, and kept in it for the next call.
  virtual void GetGlyphExtent(std::int32_t glyph, Point<Real>& advance, FontBox& box, std::int32_t direction,
                              Real scaleX, Real scaleY, FontEngineHandle& instance) const = 0;  // 24
  virtual void GetGlyphBearings(Real& lead, Real& trail, std::int32_t glyph, std::int32_t direction, Real scaleX,
                                Real scaleY) const = 0;  // 25
  virtual bool GetGlyphForCharacter(std::int32_t& glyph, std::uint32_t character, std::int32_t direction,
                                    std::int32_t language) const = 0;  // 26
  // The line composer's single-glyph lookup with styles.
  virtual bool GetSingleGlyph(std::int32_t& glyph, unsigned short character, std::int32_t textPosition,
                              std::int32_t option, const ShadowStyles& styles, std::int32_t flags) const = 0;  // 27
  virtual void ShapeCharacters(GlyphRunBuffer& buffer, const TextModelRange& range, StyleRunCursor& cursor,
                               std::int32_t direction, std::int32_t features) const = 0;  // 28
  virtual void GetAlternates(Array<AlternateGlyph>& out, Array<unsigned short>& outCharacters,
                             const Array<unsigned short>& characters, std::int32_t glyph, std::int32_t direction,
                             bool keepAll, std::int32_t language, const Array<char>* tags) const = 0;  // 29
  virtual void PositionGlyphs(Array<Point<Real>>& positions, const Array<std::int32_t>& glyphs, std::int32_t first,
                              std::int32_t end, Point<Real> pen, StyleRunCursor& cursor, bool kerning,
                              bool positioningFeatures, void* context) const = 0;  // 30
  virtual void PositionGlyphsRounded(Array<Point<Real>>& positions, const Array<std::int32_t>& glyphs,
                                     std::int32_t first, std::int32_t end, Point<Real> pen, StyleRunCursor& cursor,
                                     void* context) const = 0;  // 31
  virtual void GetKerning(Point<Real>& out, std::int32_t left, std::int32_t right, const VirtualFont& other,
                          std::int32_t mode, std::int32_t direction, Real scale) const = 0;  // 32
  virtual void DecodeText(const FontEngineHandle& sourceEncoding, const unsigned char* bytes, std::int32_t count,
                          std::int32_t mode, Array<unsigned short>& out) const = 0;                      // 33
  virtual void EncodeText(const unsigned short* units, std::int32_t count, Array<char>& out) const = 0;  // 34
  virtual std::int32_t HasFeatureAlternate(unsigned short character, std::int32_t glyph) const = 0;      // 35
  // Glyphs [first, end) of a placed run painted on a graphics-manager port
  // with the run's paint, or the caller's (which may be null).
  virtual void DrawGlyphs(const GlyphGeometry& run, std::int32_t first, std::int32_t end, Kux_T_NMT::KuxContainer port,
                          StyleRunCursor& cursor,
                          const GlyphDrawParameters* paint) const = 0;  // 36
  // The outlines of glyphs [first, end) of a placed run into the sink.
  virtual void GetGlyphOutlines(const GlyphGeometry& run, std::int32_t first, std::int32_t end, PathSink& sink,
                                StyleRunCursor& cursor) const = 0;                                                 // 37
  virtual bool HasUsableOutlines() const = 0;                                                                      // 38
  virtual bool HasGlyphForCharacter(std::uint32_t character) const = 0;                                            // 39
  virtual AutoPtr<VirtualFont> Clone() const = 0;                                                                  // 40
  virtual Real GetGlyphTop(std::uint32_t character, const FontEngineHandle& instance, Real defaultTop) const = 0;  // 41
  virtual FontBox GetIdeographicEmBox() const = 0;                                                                 // 42
  virtual FontBox GetICFBox() const = 0;                                                                           // 43
  virtual FontBox GetFontBBox() const = 0;                                                                         // 44
  virtual void GetHorizontalMetrics(Real& ascender, Real& descender, Real& lineGap) const = 0;                     // 45
  // Whether the font stands for a dictionary found only through
  // substitution (the document's substituted-font ranges).
  virtual bool IsSubstituted() const { return false; }  // 46

  // What the font set asks of a resource kind: the same tagged data.
  bool IsEquivalentTo(const VirtualFont& other) const { return HasName(other); }
};

}  // namespace TXK
