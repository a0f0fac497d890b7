// The font-set and font-dictionary procedures the design tool's font
// queries reach: PostScript names by family and style, device fonts, SWF
// descriptions and type codes. Registered over the engine's "not
// supported" answers by the start entry (TypewellStartUp.cpp).
#include "TypewellFontQueries.h"
#include "TypewellObjects.h"

#include "Kux/Kux.h"
#include "Kux/StandInCalls.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace Typewell::detail {

namespace {

using Err = void*;
LookupProcForQueries gLookup = nullptr;

Err Fail(int32_t id, const std::string& text) { return KuxBrokerNewErrorWithID(text.c_str(), "Typewell", id); }

std::string Lower(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '-') out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Names arrive as UTF-16; the font list keeps UTF-8, and the names these
// procedures compare are ASCII in practice: other units never match.
std::string Narrow(const char16_t* units, int32_t length) {
  std::string out;
  for (int32_t i = 0; units && i < length && units[i]; ++i) out += units[i] < 0x80 ? char(units[i]) : '\x7F';
  return out;
}

bool StyleIsBold(const std::string& style) {
  const std::string s = Lower(style);
  return s.find("bold") != std::string::npos || s.find("black") != std::string::npos ||
         s.find("heavy") != std::string::npos;
}
bool StyleIsItalic(const std::string& style) {
  const std::string s = Lower(style);
  return s.find("italic") != std::string::npos || s.find("oblique") != std::string::npos;
}

std::vector<std::shared_ptr<FontRecord>> FontsOf(FontSet& set) {
  std::lock_guard<std::mutex> g(set.lock);
  std::vector<std::shared_ptr<FontRecord>> all;
  if (set.list) all = set.list->fonts;
  all.insert(all.end(), set.added.begin(), set.added.end());
  return all;
}

// Style words that say nothing beyond boldness and slant: the family's plain
// face of a style is preferred over its light, condensed or other faces.
bool StyleIsPlain(const std::string& style) {
  std::string s = Lower(style);
  for (const char* word : {"regular", "book", "normal", "roman", "plain", "bold", "italic", "oblique"})
    for (size_t at; (at = s.find(word)) != std::string::npos;) s.erase(at, std::strlen(word));
  return s.empty();
}

// The font of a family with that boldness and slant; a name that is no
// family's may write out a font's full name (or family and style). A family
// name is taken as a family first: a regular face's full name is often the
// family name itself.
std::shared_ptr<FontRecord> ByFamilyAndStyle(FontSet& set, const std::string& name, bool bold, bool italic) {
  const std::string want = Lower(name);
  const auto all = FontsOf(set);
  bool family = false;
  std::shared_ptr<FontRecord> styled;
  for (const auto& r : all) {
    if (Lower(r->family) != want) continue;
    family = true;
    if (StyleIsBold(r->style) != bold || StyleIsItalic(r->style) != italic) continue;
    if (StyleIsPlain(r->style)) return r;
    if (!styled) styled = r;
  }
  if (family) return styled;
  for (const auto& r : all)
    if (Lower(r->fullName) == want || Lower(r->family + r->style) == want) return r;
  return nullptr;
}

FontDict* NewDict(const std::shared_ptr<FontRecord>& r) {
  auto* d = New<FontDict>();
  d->record = r;
  return d;
}

void* NewAtom(const char* text) {
  if (!gLookup) return nullptr;
  using Proc = void* (*)(const char*);
  auto p = reinterpret_cast<Proc>(gLookup("KuxStringInterface", "NewStringAtom", "KuxNewStringAtomProc"));
  return p ? p(text) : nullptr;
}

// (set, name units, length, selector, weight, italic, 0, 0, out atom): the
// PostScript name of the family's font of that weight (600 and above is
// bold) and slant, or of the font the name writes out whole.
Err FindPSNameUni(void* set, const char16_t* name, int32_t length, int32_t selector, int32_t weight, int32_t italic,
                  int32_t, int32_t, void** outAtom) noexcept {
  try {
    if (!outAtom) return Fail(kErrBadParameter, "bad parameter: out atom");
    *outAtom = nullptr;
    auto* s = static_cast<FontSet*>(Live(set, Kind::kFontSet));
    if (!s) return Fail(kErrBadObject, "bad object: font set");
    const std::string text = Narrow(name, length);
    Kux::standins::Record("TypewellFindPSNameUni(" + text + ", " + std::to_string(selector) + ", " +
                          std::to_string(weight) + ", " + std::to_string(italic) + ")");
    if (auto r = ByFamilyAndStyle(*s, text, weight >= 600, italic != 0)) *outAtom = NewAtom(r->psName.c_str());
    return nullptr;
  } catch (...) {
    return Fail(kErrOutOfMemory, "out of memory");
  }
}

// (set, name units, length, bold, italic, 0, out font): the family's font
// of that style, a counted dictionary, or none.
Err SWFDeviceFontLookup(void* set, const char16_t* name, int32_t length, int32_t bold, int32_t italic, int32_t,
                        void** outFont) noexcept {
  try {
    if (!outFont) return Fail(kErrBadParameter, "bad parameter: out font");
    *outFont = nullptr;
    auto* s = static_cast<FontSet*>(Live(set, Kind::kFontSet));
    if (!s) return Fail(kErrBadObject, "bad object: font set");
    if (auto r = ByFamilyAndStyle(*s, Narrow(name, length), bold != 0, italic != 0)) *outFont = NewDict(r);
    return nullptr;
  } catch (...) {
    return Fail(kErrOutOfMemory, "out of memory");
  }
}

// (font, out type): 1 Type 1, 5 TrueType, 6 OpenType CFF, 7 CID-keyed, 3
// bitmap.
Err GetFontType(void* dict, int32_t* out) noexcept {
  auto* d = static_cast<FontDict*>(Live(dict, Kind::kFontDict));
  if (!d) return Fail(kErrBadObject, "bad object: font");
  if (!out) return Fail(kErrBadParameter, "bad parameter: out");
  switch (d->record->technology) {
    case kTechType1: *out = 1; break;
    case kTechTrueType: *out = 5; break;
    case kTechOpenTypeCFF: *out = 6; break;
    case kTechCID: *out = 7; break;
    default: *out = 3; break;
  }
  return nullptr;
}

// (font, UTF-16 buffer, capacity, out length, out bold, out italic): the
// family name, bold and italic from the style.
Err GetSWFFontDesc(void* dict, char16_t* buffer, int32_t capacity, int32_t* length, int32_t* bold,
                   int32_t* italic) noexcept {
  auto* d = static_cast<FontDict*>(Live(dict, Kind::kFontDict));
  if (!d) return Fail(kErrBadObject, "bad object: font");
  if (!buffer || capacity <= 0 || !length || !bold || !italic) return Fail(kErrBadParameter, "bad parameter");
  const FontRecord& r = *d->record;
  // Tests make the description of one font fail by its PostScript name.
  if (Kux::standins::Answer("TypewellGetSWFFontDesc:" + r.psName, 1) == 0)
    return Fail(kErrNotSupported, "no SWF description");
  if (r.family.empty()) return Fail(kErrNotSupported, "no family name");
  std::u16string name;
  for (unsigned char c : r.family) name += char16_t(c);  // the list's names are Latin-1 here
  if (int32_t(name.size()) >= capacity) return Fail(kErrRange, "name longer than the buffer");
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *length = int32_t(name.size());
  *bold = StyleIsBold(r.style) ? 1 : 0;
  *italic = StyleIsItalic(r.style) ? 1 : 0;
  return nullptr;
}

}  // namespace

bool RegisterFontQueries(LookupProcForQueries lookup) {
  using Reg = int32_t (*)(const char*, const char*, const char*, void*);
  auto reg = reinterpret_cast<Reg>(lookup("Kux", "KuxRegisterProcAddress", "KuxRegisterProcAddress"));
  if (!reg) return false;
  gLookup = lookup;
  bool ok = reg("YWFontSetInterface", "FindPSNameUni", "YWFontSetFindPSNameUniProc",
                reinterpret_cast<void*>(&FindPSNameUni)) == 1;
  ok = reg("YWFontSetInterface", "SWFDeviceFontLookup", "YWFontSetSWFDeviceFontLookupProc",
           reinterpret_cast<void*>(&SWFDeviceFontLookup)) == 1 &&
       ok;
  ok = reg("YWFontDictInterface", "GetFontType", "YWFontDictGetFontTypeProc", reinterpret_cast<void*>(&GetFontType)) ==
           1 &&
       ok;
  ok = reg("YWFontDictInterface", "GetSWFFontDesc", "YWFontDictGetSWFFontDescProc",
           reinterpret_cast<void*>(&GetSWFFontDesc)) == 1 &&
       ok;
  return ok;
}

}  // namespace Typewell::detail
