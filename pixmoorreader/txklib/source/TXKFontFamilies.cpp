#include "TXKFontFamilies.h"

#include "TXKCharacters.h"

#include "kuxglue/KuxGlue.h"

namespace TXK {

namespace {

using namespace Kux_T_NMT;

FontFamilyList* gFamilies = nullptr;

// The glue shutdown frees the kept list with the other lazy terminators.
class FamilyListTerminator : public LazyTerminate {
public:
  void Terminate() override { ReleaseFontFamilies(); }
};
FamilyListTerminator gFamilyListTerminator;

constexpr std::int32_t kNameBufferUnits = 1000;
constexpr std::int32_t kNameUTF16 = 1;

KuxProc* Table(KuxProc* (*accessor)()) {
  KuxProc* t = accessor();
  if (!t) ThrowMissingInterface();
  return t;
}

// A name of the font-dictionary interface into a 1,000-unit buffer.
void ReadName(YWObject font, std::int32_t method, StaticArray<unsigned short, 32>& name) {
  unsigned short buffer[kNameBufferUnits];
  std::int32_t written = 0;
  TypewellCall(Table(&GetTypewellFontDictProcs), method, font, static_cast<void*>(buffer), kNameBufferUnits, kNameUTF16,
               &written);
  if (written < 0) written = 0;
  if (written >= kNameBufferUnits) written = kNameBufferUnits - 1;
  buffer[written] = 0;
  name.RemoveAll();
  for (std::int32_t i = 0; i < written; ++i) name.Append(buffer[i]);
}

bool SameUnits(const Array<unsigned short>& a, const unsigned short* b, std::int32_t length) {
  if (a.Length() != length) return false;
  for (std::int32_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

void AppendFontFamilies(FontFamilyList& list, YWObject /*fontSet*/) {
  // Every object the engine answers comes with the caller's count, which the
  // holders adopt. The stand-in's NewList (out, flag) lists the installed
  // fonts, which are the set's.
  CKuxTypewellObject families;
  families.StoreAdopted(TypewellCreate(&GetTypewellFamilyListProcs, TypewellFamilyList::kNewList, std::int32_t(0)));
  std::int32_t familyCount = 0;
  TypewellCall(Table(&GetTypewellFamilyListProcs), TypewellFamilyList::kGetNumFamilies, families.Get(), &familyCount);
  for (std::int32_t i = 0; i < familyCount; ++i) {
    CKuxTypewellObject family;
    YWObject answered = nullptr;
    TypewellCall(Table(&GetTypewellFamilyListProcs), TypewellFamilyList::kGetNthFamily, families.Get(), i, &answered);
    family.StoreAdopted(answered);
    std::int32_t fontCount = 0;
    TypewellCall(Table(&GetTypewellFamilyProcs), TypewellFamily::kGetNumFonts, family.Get(), &fontCount);
    FontFamilyInfo group;
    for (std::int32_t j = 0; j < fontCount; ++j) {
      FontInfo info;
      YWObject font = nullptr;
      TypewellCall(Table(&GetTypewellFamilyProcs), TypewellFamily::kGetNthFont, family.Get(), j, &font);
      info.font.StoreAdopted(font);
      ReadName(info.font.Get(), TypewellFontDict::kGetStyleName, info.styleName);
      group.fonts.Append(info);
    }
    if (group.fonts.Length() == 0) continue;
    ReadName(group.fonts[group.fonts.Length() - 1].font.Get(), TypewellFontDict::kGetFamilyName, group.familyName);
    list.Append(group);
  }
}

void BuildFontFamilies() {
  CKuxTypewellFontSet set(uint8_t(1));
  auto* list = new FontFamilyList(0, 8);
  try {
    AppendFontFamilies(*list, set.Get());
  } catch (...) {
    delete list;
    throw;
  }
  delete gFamilies;
  gFamilies = list;
}

FontFamilyList* GetFontFamilies() {
  if (!gFamilies) BuildFontFamilies();
  return gFamilies;
}

void ReleaseFontFamilies() {
  FontFamilyList* list = gFamilies;
  gFamilies = nullptr;
  delete list;
}

bool FontFamiliesAreKept() { return gFamilies != nullptr; }

bool FindFontByFamily(const FontFamilyList& list, const unsigned short* family, std::int32_t familyLength,
                      CKuxTypewellObject& font) {
  font.StoreAdopted(nullptr);
  for (std::int32_t i = 0; i < list.Length(); ++i) {
    const FontFamilyInfo& f = list[i];
    if (f.fonts.Length() == 0 || !SameUnits(f.familyName, family, familyLength)) continue;
    font.StoreCounted(f.fonts[0].font.Get());
    break;
  }
  return !font.IsEmpty();
}

bool FindFontByFamily(const unsigned short* family, std::int32_t familyLength, CKuxTypewellObject& font) {
  return FindFontByFamily(*GetFontFamilies(), family, familyLength, font);
}

bool FindFontByFamilyAndStyle(const FontFamilyList& list, const unsigned short* family, std::int32_t familyLength,
                              const unsigned short* style, std::int32_t styleLength, CKuxTypewellObject& font) {
  font.StoreAdopted(nullptr);
  for (std::int32_t i = 0; i < list.Length() && font.IsEmpty(); ++i) {
    const FontFamilyInfo& f = list[i];
    if (!SameUnits(f.familyName, family, familyLength)) continue;
    for (std::int32_t j = 0; j < f.fonts.Length(); ++j) {
      if (!SameUnits(f.fonts[j].styleName, style, styleLength)) continue;
      font.StoreCounted(f.fonts[j].font.Get());
      break;
    }
  }
  return !font.IsEmpty();
}

bool FindFontByFamilyAndStyle(const unsigned short* family, std::int32_t familyLength, const unsigned short* style,
                              std::int32_t styleLength, CKuxTypewellObject& font) {
  return FindFontByFamilyAndStyle(*GetFontFamilies(), family, familyLength, style, styleLength, font);
}

bool IsUnchangedByUpperCase(unsigned short unit) { return !ToUpperCase(unit); }

}  // namespace TXK
