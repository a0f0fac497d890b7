// The process-wide list of the font engine's families with the style names
// of their fonts, for finding an installed font by family (and style) name
// outside the document's font resources; and three small composer utilities.
#pragma once

#include "TXKArray.h"

#include "kuxglue/KuxTypewell.h"

#include <cstdint>

namespace TXK {

// One font of a family: the engine's font dictionary, held with one engine
// reference, and its UTF-16 style name (no terminator).
struct FontInfo {
  FontInfo() = default;
  Kux_T_NMT::CKuxTypewellObject font;
  StaticArray<unsigned short, 32> styleName;
};

// One family: its name and its fonts in the engine's order.
struct FontFamilyInfo {
  FontFamilyInfo() = default;
  StaticArray<unsigned short, 32> familyName;
  Array<FontInfo> fonts{0, 8};
};

using FontFamilyList = Array<FontFamilyInfo>;

// The kept list, built on first use.
FontFamilyList* GetFontFamilies();
// Builds the list from a new font set of the engine (NewProc with 1) and
// keeps it; an engine error propagates and nothing is kept.
void BuildFontFamilies();
// Frees the kept list; the next GetFontFamilies builds it again. The glue
// shutdown runs it through a lazy terminator.
void ReleaseFontFamilies();
bool FontFamiliesAreKept();

// The families of a font set in the engine's order. A family without fonts
// has no font to name it and is left out.
void AppendFontFamilies(FontFamilyList& list, Kux_T_NMT::YWObject fontSet);

// The first font of the first family of that exact name (same length, same
// units) that has a font; the out handle is emptied first and holds a new
// engine reference on success.
bool FindFontByFamily(const FontFamilyList& list, const unsigned short* family, std::int32_t familyLength,
                      Kux_T_NMT::CKuxTypewellObject& font);
bool FindFontByFamily(const unsigned short* family, std::int32_t familyLength, Kux_T_NMT::CKuxTypewellObject& font);
// As FindFontByFamily, the first font of a family of that name whose style
// name matches; later families of the same name are searched too.
bool FindFontByFamilyAndStyle(const FontFamilyList& list, const unsigned short* family, std::int32_t familyLength,
                              const unsigned short* style, std::int32_t styleLength,
                              Kux_T_NMT::CKuxTypewellObject& font);
bool FindFontByFamilyAndStyle(const unsigned short* family, std::int32_t familyLength, const unsigned short* style,
                              std::int32_t styleLength, Kux_T_NMT::CKuxTypewellObject& font);

// True when the engine's single-unit upper-casing leaves the unit as it is.
bool IsUnchangedByUpperCase(unsigned short unit);

// Two positions copied in order (ranges built from two positions).
template <class Position>
struct PositionPair {
  PositionPair(const Position& a, const Position& b) : first(a), second(b) {}
  Position first;
  Position second;
};

// Answers the object itself; the three arguments are ignored.
template <class T, class A, class B, class C>
T* ReturnSelf(T* self, A, B, C) {
  return self;
}

}  // namespace TXK
