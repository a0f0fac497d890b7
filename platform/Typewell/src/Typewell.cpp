// The font-engine procedures and their registration with the broker.
#include "Typewell/Typewell.h"
#include "Typewell/TypewellTesting.h"

#include "TypewellObjects.h"

#include <Kux/Kux.h>
#include <kuxglue/KuxTypewell.h>
#include <kuxglue/KuxTypewellFeatures.h>

#include FT_TRUETYPE_TABLES_H
#include FT_MULTIPLE_MASTERS_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_FONT_FORMATS_H

#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace Typewell {

using namespace detail;
namespace glue = Kux_T_NMT;

namespace {

using Err = void*;
LookupProc g_lookup = nullptr;

Err Error(int32_t id, const std::string& text) { return KuxBrokerNewErrorWithID(text.c_str(), "Typewell", id); }
Err BadObject(const char* what) { return Error(kErrBadObject, std::string("bad object: ") + what); }
Err BadParam(const char* what) { return Error(kErrBadParameter, std::string("bad parameter: ") + what); }

// Runs a procedure body; nothing thrown leaves a broker procedure.
template <class F>
Err Guard(F&& f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return Error(kErrOutOfMemory, "out of memory");
  } catch (...) {
    return Error(kErrBadParameter, "internal error");
  }
}

template <class T>
T* As(void* p, Kind k) {
  return static_cast<T*>(Live(p, k));
}

void* NewAtom(const char* text) {
  if (!g_lookup) return nullptr;
  using Proc = void* (*)(const char*);
  auto p = reinterpret_cast<Proc>(g_lookup("KuxStringInterface", "NewStringAtom", "KuxNewStringAtomProc"));
  return p ? p(text) : nullptr;
}

std::string Squash(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '-') out += char(std::tolower(uint8_t(c)));
  return out;
}

bool TechMatches(const FontRecord& r, int32_t tech) { return tech == kAny || r.technology == tech; }
bool ScriptMatches(const FontRecord& r, int32_t script) {
  return script == kAny || std::find(r.scripts.begin(), r.scripts.end(), script) != r.scripts.end();
}

std::shared_ptr<FontRecord> Search(FontSet& set, const char* name, int32_t script, int32_t variant, int32_t tech) {
  std::vector<std::shared_ptr<FontRecord>> all;
  {
    std::lock_guard<std::mutex> g(set.lock);
    if (set.list) all = set.list->fonts;
    all.insert(all.end(), set.added.begin(), set.added.end());
  }
  if (!name) variant = kSearchScriptDefault;
  if (variant == kSearchFamilyName) {
    std::shared_ptr<FontRecord> first;
    const std::string want = Squash(name);
    for (const auto& r : all) {
      if (!TechMatches(*r, tech) || !ScriptMatches(*r, script) || Squash(r->family) != want) continue;
      if (Squash(r->style) == "regular") return r;
      if (!first) first = r;
    }
    return first;
  }
  for (const auto& r : all) {
    if (!TechMatches(*r, tech)) continue;
    switch (variant) {
      case kSearchPostScriptName:
        if (r->psName == name && ScriptMatches(*r, script)) return r;
        break;
      case kSearchFullName: {
        std::string want = Squash(name);
        if ((Squash(r->fullName) == want || Squash(r->family + r->style) == want) && ScriptMatches(*r, script))
          return r;
        break;
      }
      case kSearchScriptDefault:
        if (ScriptMatches(*r, script == kAny ? kScriptRoman : script)) return r;
        break;
      case kSearchAnyFont: return r;
      default: return nullptr;
    }
  }
  return nullptr;
}

FontDict* DictFor(const std::shared_ptr<FontRecord>& r) {
  auto* d = New<FontDict>();
  d->record = r;
  return d;
}

FT_Face FaceOf(FontDict* d) { return d && d->record ? d->record->face->Get() : nullptr; }

// ---- base -----------------------------------------------------------------
void* BaseAddRef(void* o) noexcept { return AddRefRefused() ? nullptr : Retain(o); }
void BaseRelease(void* o) noexcept { Drop(o); }

// ---- font set -------------------------------------------------------------
Err FontSetNew(void** out, uint8_t) noexcept {
  return Guard([&]() -> Err {
    if (!out) return BadParam("out");
    auto* s = New<FontSet>();
    s->list = CurrentFonts(&s->stamp);
    *out = s;
    return nullptr;
  });
}

Err FindForm(void* set, const char* name, void** font, void** atom, int32_t script, int32_t variant, int32_t tech) {
  return Guard([&]() -> Err {
    if (!font) return BadParam("out font");
    *font = nullptr;
    if (atom) *atom = nullptr;
    auto* s = As<FontSet>(set, Kind::kFontSet);
    if (!s) return BadObject("font set");
    auto r = Search(*s, name, script, variant, tech);
    if (!r) return nullptr;
    *font = DictFor(r);
    if (atom) *atom = NewAtom(r->psName.c_str());
    return nullptr;
  });
}

Err FontSetFindFontSimple(void* set, const char* name, void** font, void** atom) noexcept {
  Err e = FindForm(set, name, font, atom, kAny, kSearchPostScriptName, kAny);
  if (e || (font && *font) || !name) return e;
  return FindForm(set, name, font, atom, kAny, kSearchFullName, kAny);
}

Err FontSetFindFont(void* set, const char* name, void** font, void** atom, int32_t script, int32_t variant,
                    int32_t tech) noexcept {
  if (variant < 0 || variant > kSearchFamilyName) return BadParam("search variant");
  return FindForm(set, name, font, atom, script, variant, tech);
}

Err FontSetAddFont(void* set, const char* path, void** font) noexcept {
  return Guard([&]() -> Err {
    if (font) *font = nullptr;
    auto* s = As<FontSet>(set, Kind::kFontSet);
    if (!s) return BadObject("font set");
    if (!path) return BadParam("path");
    auto rec = std::make_shared<FontRecord>();
    rec->path = path;
    rec->face = std::make_shared<Face>();
    rec->face->path = path;
    FT_Face f = rec->face->Get();
    if (!f) return Error(kErrFileError, std::string("cannot open font: ") + path);
    const char* ps = FT_Get_Postscript_Name(f);
    rec->psName = ps ? ps : "";
    rec->family = f->family_name ? f->family_name : "";
    rec->style = f->style_name ? f->style_name : "";
    rec->fullName = rec->family + " " + rec->style;
    {
      std::lock_guard<std::mutex> g(s->lock);
      s->added.push_back(rec);
    }
    if (font) *font = DictFor(rec);
    return nullptr;
  });
}

Err FontSetSync(void* set, int32_t* stamp) noexcept {
  return Guard([&]() -> Err {
    auto* s = As<FontSet>(set, Kind::kFontSet);
    if (!s) return BadObject("font set");
    if (!stamp) return BadParam("out stamp");
    int32_t now = 0;
    auto fresh = CurrentFonts(&now);
    std::lock_guard<std::mutex> g(s->lock);
    s->list = fresh;
    s->stamp = now;
    *stamp = now;
    return nullptr;
  });
}

Err FontSetMemberTest(void* set, void* font, int32_t* answer) noexcept {
  return Guard([&]() -> Err {
    auto* s = As<FontSet>(set, Kind::kFontSet);
    auto* d = As<FontDict>(font, Kind::kFontDict);
    if (!s || !d) return BadObject("font set or font");
    if (!answer) return BadParam("out answer");
    *answer = 0;
    std::lock_guard<std::mutex> g(s->lock);
    if (s->list)
      for (const auto& r : s->list->fonts) *answer |= r == d->record;
    for (const auto& r : s->added) *answer |= r == d->record;
    return nullptr;
  });
}

// (set, id, out font): a font's ID is its position in the set's list (the
// fixed order of the folders' fonts, then the fonts added to the set); the
// font comes with a count for the caller, and an ID outside the list
// answers no font.
Err FontSetFindFontByID(void* set, int32_t id, void** font) noexcept {
  return Guard([&]() -> Err {
    if (!font) return BadParam("out font");
    *font = nullptr;
    auto* s = As<FontSet>(set, Kind::kFontSet);
    if (!s) return BadObject("font set");
    std::shared_ptr<FontRecord> r;
    {
      std::lock_guard<std::mutex> g(s->lock);
      const int64_t listed = s->list ? int64_t(s->list->fonts.size()) : 0;
      if (id >= 0 && id < listed)
        r = s->list->fonts[size_t(id)];
      else if (id >= listed && id - listed < int64_t(s->added.size()))
        r = s->added[size_t(id - listed)];
    }
    if (r) *font = DictFor(r);
    return nullptr;
  });
}

// ---- font values and derived dictionaries -------------------------------------
Err FontValuesNew(void** out) noexcept {
  return Guard([&]() -> Err {
    if (!out) return BadParam("out");
    *out = New<FontValues>();
    return nullptr;
  });
}

Err FontValuesSetFontName(void* values, const char* name) noexcept {
  return Guard([&]() -> Err {
    auto* v = As<FontValues>(values, Kind::kFontValues);
    if (!v) return BadObject("font values");
    v->name = name ? name : "";
    return nullptr;
  });
}

Err NewSubstituteFont(void** out, void* base, void* values) noexcept {
  return Guard([&]() -> Err {
    if (!out) return BadParam("out");
    *out = nullptr;
    auto* b = As<FontDict>(base, Kind::kFontDict);
    auto* v = As<FontValues>(values, Kind::kFontValues);
    if (!b || !v) return BadObject("base font or values");
    auto* d = New<FontDict>();
    d->record = b->record;
    d->requestedName = v->name;
    d->status = kStatusSubstitute;
    d->synthetic = b->synthetic;
    d->shadow = static_cast<FontDict*>(Retain(b));
    *out = d;
    return nullptr;
  });
}

Err NewSyntheticFont(void** out, void* base, int32_t style, int32_t /*type*/, float /*f1*/, float /*f2*/,
                     void* /*values*/) noexcept {
  return Guard([&]() -> Err {
    if (!out) return BadParam("out");
    *out = nullptr;
    auto* b = As<FontDict>(base, Kind::kFontDict);
    if (!b) return BadObject("base font");
    if (style < 1 || style > 3) return BadParam("synthetic style");
    auto* d = New<FontDict>();
    d->record = b->record;
    d->requestedName = b->requestedName;
    d->status = kStatusSynthetic;
    d->synthetic = b->synthetic | (style & 3);
    *out = d;
    return nullptr;
  });
}

Err GetShadowFont(void* dict, void** out) noexcept {
  return Guard([&]() -> Err {
    auto* d = As<FontDict>(dict, Kind::kFontDict);
    if (!d) return BadObject("font");
    if (!out) return BadParam("out");
    *out = d->shadow ? Retain(d->shadow) : nullptr;
    return nullptr;
  });
}

// ---- dictionary facts --------------------------------------------------------
template <class F>
Err WithFace(void* dict, F&& f) noexcept {
  return Guard([&]() -> Err {
    auto* d = As<FontDict>(dict, Kind::kFontDict);
    if (!d) return BadObject("font");
    FT_Face face = FaceOf(d);
    if (!face) return Error(kErrFileError, "cannot open font: " + d->record->path);
    std::lock_guard<std::mutex> g(d->record->face->lock);
    return f(d, face);
  });
}

template <class T>
Err Int(void* dict, int32_t* out, T&& f) noexcept {
  if (!out) return BadParam("out");
  return WithFace(dict, [&](FontDict* d, FT_Face face) -> Err {
    *out = f(d, face);
    return nullptr;
  });
}

// Names: buffer of capacity (bytes for flag 0, UTF-16 units for flag 1), NUL
// terminated when room; written answers the length without the terminator.
Err PutName(const std::string& s, void* buf, int32_t cap, int32_t flag, int32_t* written) {
  if (!buf || cap <= 0) return BadParam("name buffer");
  int32_t n = std::min<int32_t>(int32_t(s.size()), cap - 1);
  if (flag == kNameUTF16) {
    auto* u = static_cast<char16_t*>(buf);
    for (int32_t i = 0; i < n; ++i) u[i] = char16_t(uint8_t(s[i]));
    u[n] = 0;
  } else {
    auto* c = static_cast<char*>(buf);
    std::memcpy(c, s.data(), size_t(n));
    c[n] = 0;
  }
  if (written) *written = n;
  return nullptr;
}

enum class NameKind { kPS, kFamily, kStyle, kFull };
template <NameKind K>
Err GetName(void* dict, void* buf, int32_t cap, int32_t flag, int32_t* written) noexcept {
  return Guard([&]() -> Err {
    auto* d = As<FontDict>(dict, Kind::kFontDict);
    if (!d) return BadObject("font");
    const FontRecord& r = *d->record;
    std::string s;
    switch (K) {
      case NameKind::kPS: s = d->requestedName.empty() ? r.psName : d->requestedName; break;
      case NameKind::kFamily: s = r.family; break;
      case NameKind::kStyle: s = r.style; break;
      case NameKind::kFull: s = r.fullName; break;
    }
    return PutName(s, buf, cap, flag, written);
  });
}

Err GetFontStatus(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict* d, FT_Face) { return d->status; });
}
Err GetSyntheticStyle(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict* d, FT_Face) { return d->synthetic; });
}
Err GetFontTechnology(void* dict, int32_t* out) noexcept {
  // No font: "any technology", so that a caller without a font goes on.
  if (!dict && out) {
    *out = kAny;
    return nullptr;
  }
  return Int(dict, out, [](FontDict* d, FT_Face) { return d->record->technology; });
}
// The first covered script other than Roman, when there is one.
int32_t WritingScriptOf(const FontRecord& r) {
  for (int32_t s : r.scripts)
    if (s != kScriptRoman && s != kScriptCentralEuro) return s;
  return kScriptRoman;
}
Err GetWritingScript(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict* d, FT_Face) { return WritingScriptOf(*d->record); });
}
Err GetNumGlyphs(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict*, FT_Face f) { return int32_t(f->num_glyphs); });
}
Err GetNotdefGlyphID(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict*, FT_Face) { return 0; });
}
Err GetUnitsPerEm(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict*, FT_Face f) { return int32_t(f->units_per_EM); });
}
Err HasOutlines(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict*, FT_Face f) { return int32_t(FT_IS_SCALABLE(f) ? 1 : 0); });
}
Err GetPermissions(void* dict, int32_t* out) noexcept {
  // Bit 0: the font may be embedded (OS/2 fsType not restricted).
  return Int(dict, out, [](FontDict*, FT_Face f) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (!os2) return 1;
    return (os2->fsType & 0x000F) == 0x0002 ? 0 : 1;
  });
}

std::vector<int32_t> CodePages(FT_Face f) {
  std::vector<int32_t> out;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  if (!os2) return out;
  static const int32_t pages[32] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 0,   0,
                                    0,    0,    0,    0,    0,    874,  932,  936,  949,  950, 1361};
  for (int b = 0; b < 32; ++b)
    if (((os2->ulCodePageRange1 >> b) & 1) && pages[b]) out.push_back(pages[b]);
  return out;
}
Err GetNumCodePages(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict*, FT_Face f) { return int32_t(CodePages(f).size()); });
}
Err GetNthCodePage(void* dict, int32_t n, int32_t* out) noexcept {
  if (!out) return BadParam("out");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    auto pages = CodePages(f);
    if (n < 0 || n >= int32_t(pages.size())) return Error(kErrRange, "code page index out of range");
    *out = pages[size_t(n)];
    return nullptr;
  });
}

Err GetHorizontalMetrics(void* dict, float* asc, float* desc, float* gap) noexcept {
  if (!asc || !desc || !gap) return BadParam("out");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
    *asc = float(hhea ? hhea->Ascender : f->ascender);
    *desc = float(hhea ? hhea->Descender : f->descender);
    *gap = float(hhea ? hhea->Line_Gap : f->height - f->ascender + f->descender);
    return nullptr;
  });
}

Err GetUnderlineInfo(void* dict, float* pos, float* thick) noexcept {
  if (!pos || !thick) return BadParam("out");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    // The post table's own values (FreeType's face record moves the
    // position by half the thickness).
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
    *pos = float(post ? post->underlinePosition : f->underline_position);
    *thick = float(post ? post->underlineThickness : f->underline_thickness);
    return nullptr;
  });
}

Err GetFontBBox(void* dict, float* box) noexcept {
  if (!box) return BadParam("out");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    box[0] = float(f->bbox.xMin);
    box[1] = float(f->bbox.yMin);
    box[2] = float(f->bbox.xMax);
    box[3] = float(f->bbox.yMax);
    return nullptr;
  });
}

// The ideographic em box: the em square on the ideographic baseline
// (descender at -12% of the em); the ICF box insets it by 5% on each side.
Err GetIdeoEmBBox(void* dict, float* box) noexcept {
  if (!box) return BadParam("out");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    float em = float(f->units_per_EM);
    box[0] = 0;
    box[1] = -0.12f * em;
    box[2] = em;
    box[3] = 0.88f * em;
    return nullptr;
  });
}
Err GetICFBox(void* dict, float* box) noexcept {
  Err e = GetIdeoEmBBox(dict, box);
  if (e) return e;
  float inset = (box[2] - box[0]) * 0.05f;
  box[0] += inset;
  box[1] += inset;
  box[2] -= inset;
  box[3] -= inset;
  return nullptr;
}
Err CJKHasPropHorizMetrics(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict*, FT_Face f) {
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
    return int32_t(post && post->isFixedPitch ? 0 : 1);
  });
}
Err CJKHasPropVertMetrics(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict*, FT_Face f) { return int32_t(FT_HAS_VERTICAL(f) ? 1 : 0); });
}

// Design axes from fvar (HarfBuzz reads it whether or not FreeType takes the
// font as variable).
std::vector<hb_ot_var_axis_info_t> Axes(FT_Face f) {
  hb_face_t* h = hb_ft_face_create_referenced(f);
  unsigned n = hb_ot_var_get_axis_count(h);
  std::vector<hb_ot_var_axis_info_t> axes(n);
  hb_ot_var_get_axis_infos(h, 0, &n, axes.data());
  axes.resize(n);
  hb_face_destroy(h);
  return axes;
}
Err GetNumDesignAxes(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict*, FT_Face f) { return int32_t(Axes(f).size()); });
}
Err GetDefaultDesignVector(void* dict, float* values, int32_t cap, int32_t* count) noexcept {
  if (!count || cap < 0) return BadParam("out count");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    auto axes = Axes(f);
    // Values already set (non-zero) are the caller's and stay.
    for (size_t i = 0; i < axes.size() && values && int32_t(i) < cap; ++i)
      if (values[i] == 0) values[i] = axes[i].default_value;
    *count = int32_t(axes.size());
    return nullptr;
  });
}

// Glyph names: the PostScript names of CFF and Type 1 faces; none for others.
bool NamedGlyphs(FT_Face f) {
  const char* format = FT_Get_Font_Format(f);
  return FT_HAS_GLYPH_NAMES(f) && format &&
         (std::strcmp(format, "CFF") == 0 || std::strcmp(format, "Type 1") == 0 ||
          std::strcmp(format, "CID Type 1") == 0);
}
Err GetNumGlyphNames(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict*, FT_Face f) { return NamedGlyphs(f) ? int32_t(f->num_glyphs) : 0; });
}
// (font, n, out name atom, flag).
Err GetNthGlyphName(void* dict, int32_t n, void** atom, int32_t /*flag*/) noexcept {
  if (!atom) return BadParam("out atom");
  *atom = nullptr;
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    if (!NamedGlyphs(f) || n < 0 || n >= f->num_glyphs) return Error(kErrRange, "glyph name index out of range");
    char name[256] = {};
    if (FT_Get_Glyph_Name(f, FT_UInt(n), name, sizeof name) != 0) return Error(kErrRange, "glyph has no name");
    *atom = NewAtom(name);
    return *atom ? nullptr : Error(kErrOutOfMemory, "out of memory");
  });
}

// The face's own bytes: the file, or for a face of a collection a standalone
// sfnt of its tables.
bool FaceBytes(const FontRecord& r, std::vector<uint8_t>& out, std::string& why) {
  FILE* file = std::fopen(r.path.c_str(), "rb");
  if (!file) {
    why = "cannot read font: " + r.path;
    return false;
  }
  std::vector<uint8_t> all;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) all.insert(all.end(), chunk, chunk + n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    why = "cannot read font: " + r.path;
    return false;
  }
  auto be32 = [&](size_t at) -> uint32_t {
    return uint32_t(all[at]) << 24 | uint32_t(all[at + 1]) << 16 | uint32_t(all[at + 2]) << 8 | all[at + 3];
  };
  if (all.size() < 12 || std::memcmp(all.data(), "ttcf", 4) != 0) {
    out = std::move(all);
    return true;
  }
  const uint32_t faces = be32(8);
  if (r.index < 0 || uint32_t(r.index) >= faces || 12 + 4 * size_t(faces) > all.size()) {
    why = "no such face in the collection";
    return false;
  }
  const size_t dir = be32(12 + 4 * size_t(r.index));
  if (dir > all.size() || all.size() - dir < 12) {
    why = "damaged collection";
    return false;
  }
  const size_t tables = size_t(all[dir + 4]) << 8 | all[dir + 5];
  if ((all.size() - dir - 12) / 16 < tables) {
    why = "damaged collection";
    return false;
  }
  // The offset table and records as they stand, then each table 4-aligned.
  out.assign(all.begin() + long(dir), all.begin() + long(dir + 12 + 16 * tables));
  for (size_t t = 0; t < tables; ++t) {
    const size_t rec = dir + 12 + 16 * t;
    const size_t offset = be32(rec + 8), length = be32(rec + 12);
    if (offset > all.size() || length > all.size() - offset) {
      why = "damaged collection";
      return false;
    }
    const uint32_t at = uint32_t(out.size());
    for (int k = 0; k < 4; ++k) out[12 + 16 * t + 8 + size_t(k)] = uint8_t(at >> (24 - 8 * k));
    out.insert(out.end(), all.begin() + long(offset), all.begin() + long(offset + length));
    while (out.size() % 4) out.push_back(0);
  }
  return true;
}

// (font, stream container, flag): writes the face's bytes into the stream
// through the broker's stream service; a refused write answers its error.
Err StreamFont(void* dict, void* stream, int32_t /*flag*/) noexcept {
  return Guard([&]() -> Err {
    auto* d = As<FontDict>(dict, Kind::kFontDict);
    if (!d) return BadObject("font");
    if (!stream || !g_lookup) return BadParam("stream");
    using Write = void* (*)(void*, const void*, int32_t);
    auto write =
        reinterpret_cast<Write>(g_lookup("KuxClientSimpleStreamInterface", "Write", "KuxSimpleStreamWriteProc"));
    if (!write) return Error(kErrNotSupported, "no stream service");
    std::vector<uint8_t> bytes;
    std::string why;
    if (testing::StreamFontFails() || !FaceBytes(*d->record, bytes, why))
      return Error(kErrFileError, why.empty() ? "cannot stream font" : why);
    constexpr size_t kChunk = 65536;
    for (size_t at = 0; at < bytes.size(); at += kChunk)
      if (Err e = write(stream, bytes.data() + at, int32_t(std::min(kChunk, bytes.size() - at)))) return e;
    return nullptr;
  });
}

// ---- OpenType layout facts through HarfBuzz ------------------------------------
hb_face_t* HbFace(FT_Face f) { return hb_ft_face_create_referenced(f); }

std::vector<hb_tag_t> FeatureTags(hb_face_t* face) {
  std::vector<hb_tag_t> all;
  for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    unsigned n = hb_ot_layout_table_get_feature_tags(face, table, 0, nullptr, nullptr);
    std::vector<hb_tag_t> t(n);
    hb_ot_layout_table_get_feature_tags(face, table, 0, &n, t.data());
    for (auto tag : t)
      if (std::find(all.begin(), all.end(), tag) == all.end()) all.push_back(tag);
  }
  return all;
}

hb_tag_t TagOf(const char* s) { return s ? hb_tag_from_string(s, -1) : 0; }

Err GetNumFeatures(void* dict, int32_t* out) noexcept {
  return Int(dict, out, [](FontDict*, FT_Face f) {
    hb_face_t* h = HbFace(f);
    int32_t n = int32_t(FeatureTags(h).size());
    hb_face_destroy(h);
    return n;
  });
}
// The nth feature tag as four characters (NUL terminated).
Err GetNthFeature(void* dict, int32_t n, char* tag) noexcept {
  if (!tag) return BadParam("out tag");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    hb_face_t* h = HbFace(f);
    auto tags = FeatureTags(h);
    hb_face_destroy(h);
    if (n < 0 || n >= int32_t(tags.size())) return Error(kErrRange, "feature index out of range");
    hb_tag_to_string(tags[size_t(n)], tag);
    tag[4] = 0;
    return nullptr;
  });
}
Err HasFeature(void* dict, const char* tag, int32_t* out) noexcept {
  if (!out || !tag) return BadParam("tag or out");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    hb_face_t* h = HbFace(f);
    auto tags = FeatureTags(h);
    hb_face_destroy(h);
    *out = std::find(tags.begin(), tags.end(), TagOf(tag)) != tags.end() ? 1 : 0;
    return nullptr;
  });
}

// (font, out flag, feature tag, script tag or null for any, language tag or
// null/"dflt" for the default language system).
Err IsFeaturePresent(void* dict, int32_t* out, const char* tag, const char* script, const char* language) noexcept {
  if (!out || !tag) return BadParam("tag or out");
  return WithFace(dict, [&](FontDict* d, FT_Face f) -> Err {
    hb_tag_t want = TagOf(tag);
    bool defaultLang = !language || std::strncmp(language, "dflt", 4) == 0;
    hb_tag_t langTag = defaultLang ? 0 : TagOf(language);
    const std::array<uint32_t, 5> key = {want, script ? 1u : 0u, script ? TagOf(script) : 0u, defaultLang ? 1u : 0u,
                                         langTag};
    auto& known = d->record->face->featurePresent;  // under the face's lock
    if (auto it = known.find(key); it != known.end()) {
      *out = it->second;
      return nullptr;
    }
    hb_face_t* h = HbFace(f);
    *out = 0;
    for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
      unsigned ns = hb_ot_layout_table_get_script_tags(h, table, 0, nullptr, nullptr);
      std::vector<hb_tag_t> scripts(ns);
      hb_ot_layout_table_get_script_tags(h, table, 0, &ns, scripts.data());
      for (unsigned si = 0; si < ns && !*out; ++si) {
        if (script && scripts[si] != TagOf(script)) continue;
        unsigned li = HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX;
        if (!defaultLang && !hb_ot_layout_script_select_language(h, table, si, 1, &langTag, &li)) continue;
        unsigned nf = hb_ot_layout_language_get_feature_tags(h, table, si, li, 0, nullptr, nullptr);
        std::vector<hb_tag_t> feats(nf);
        hb_ot_layout_language_get_feature_tags(h, table, si, li, 0, &nf, feats.data());
        *out = std::find(feats.begin(), feats.end(), want) != feats.end() ? 1 : 0;
      }
    }
    hb_face_destroy(h);
    known.emplace(key, *out);
    return nullptr;
  });
}

// (font, out flag, script tag): the script has a GSUB or GPOS entry.
Err IsScriptPresent(void* dict, int32_t* out, const char* script) noexcept {
  if (!out || !script) return BadParam("script or out");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    hb_face_t* h = HbFace(f);
    *out = 0;
    for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
      unsigned index = 0;
      if (hb_ot_layout_table_find_script(h, table, TagOf(script), &index)) *out = 1;
    }
    hb_face_destroy(h);
    return nullptr;
  });
}

// (font, out count, glyph, feature tag, script tag or null, language tag or
// null): with a glyph of at least 0 and a tag, the most alternates one GSUB
// lookup of that feature gives the glyph (a single substitution gives one);
// with a glyph below 0 or no tag, the GSUB lookups that give some glyph
// alternates. The script and language narrow nothing: every language
// system's lookups of the feature count.
Err GetNumAlternates(void* dict, int32_t* out, int32_t glyph, const char* tag, const char*, const char*) noexcept {
  if (!out) return BadParam("out");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    hb_face_t* h = HbFace(f);
    int32_t n = 0;
    if (glyph >= 0 && tag) {
      if (glyph >= f->num_glyphs) {
        hb_face_destroy(h);
        return Error(kErrRange, "glyph ID beyond the glyph count");
      }
      hb_set_t* lookups = hb_set_create();
      const hb_tag_t features[] = {TagOf(tag), HB_TAG_NONE};
      hb_ot_layout_collect_lookups(h, HB_OT_TAG_GSUB, nullptr, nullptr, features, lookups);
      const hb_codepoint_t g = hb_codepoint_t(glyph);
      for (hb_codepoint_t l = HB_SET_VALUE_INVALID; hb_set_next(lookups, &l);) {
        int32_t k = int32_t(hb_ot_layout_lookup_get_glyph_alternates(h, l, g, 0, nullptr, nullptr));
        // HarfBuzz lists no alternates for a single substitution: it gives one.
        if (k == 0 && hb_ot_layout_lookup_would_substitute(h, l, &g, 1, false)) k = 1;
        n = std::max(n, k);
      }
      hb_set_destroy(lookups);
    } else {
      unsigned count = hb_ot_layout_table_get_lookup_count(h, HB_OT_TAG_GSUB);
      for (unsigned l = 0; l < count; ++l)
        for (FT_Long g = 0; g < f->num_glyphs; ++g)
          if (hb_ot_layout_lookup_get_glyph_alternates(h, l, hb_codepoint_t(g), 0, nullptr, nullptr) > 0) {
            ++n;
            break;
          }
    }
    hb_face_destroy(h);
    *out = n;
    return nullptr;
  });
}

// Glyph classes from GDEF: 0 none, 1 base, 2 ligature, 3 mark, 4 component.
Err GetGlyphClassValues(void* dict, const int32_t* glyphs, int32_t n, int32_t* classes) noexcept {
  if ((!glyphs || !classes) && n > 0) return BadParam("glyphs");
  if (n < 0) return BadParam("count");
  return WithFace(dict, [&](FontDict*, FT_Face f) -> Err {
    hb_face_t* h = HbFace(f);
    if (!hb_ot_layout_has_glyph_classes(h)) {
      hb_face_destroy(h);
      return Error(kErrNotSupported, "no glyph classes");
    }
    for (int32_t i = 0; i < n; ++i) {
      if (glyphs[i] < 0 || glyphs[i] >= f->num_glyphs) {
        hb_face_destroy(h);
        return Error(kErrRange, "glyph ID beyond the glyph count");
      }
      classes[i] = int32_t(hb_ot_layout_get_glyph_class(h, hb_codepoint_t(glyphs[i])));
    }
    hb_face_destroy(h);
    return nullptr;
  });
}

// ---- family lists ---------------------------------------------------------------
// Families in the order of their first font; fonts in list order.
Err FamilyListNew(void** out, int32_t /*flag*/) noexcept {
  return Guard([&]() -> Err {
    if (!out) return BadParam("out");
    auto* l = New<FamilyList>();
    auto fonts = CurrentFonts(nullptr);
    std::map<std::string, size_t> index;
    for (const auto& r : fonts->fonts) {
      auto it = index.find(r->family);
      if (it == index.end()) {
        it = index.emplace(r->family, l->families.size()).first;
        auto fam = std::make_shared<Family>();
        fam->name = r->family;
        l->families.push_back(fam);
      }
      l->families[it->second]->fonts.push_back(r);
    }
    *out = l;
    return nullptr;
  });
}

Err FamilyListGetNumFamilies(void* list, int32_t* n) noexcept {
  return Guard([&]() -> Err {
    auto* l = As<FamilyList>(list, Kind::kFamilyList);
    if (!l) return BadObject("family list");
    if (!n) return BadParam("out");
    *n = int32_t(l->families.size());
    return nullptr;
  });
}

// (list, n, out family): a counted family of its own.
Err FamilyListGetNthFamily(void* list, int32_t n, void** out) noexcept {
  return Guard([&]() -> Err {
    auto* l = As<FamilyList>(list, Kind::kFamilyList);
    if (!l) return BadObject("family list");
    if (!out) return BadParam("out");
    *out = nullptr;
    if (n < 0 || n >= int32_t(l->families.size())) return Error(kErrRange, "family index out of range");
    auto* f = New<Family>();
    f->name = l->families[size_t(n)]->name;
    f->fonts = l->families[size_t(n)]->fonts;
    *out = f;
    return nullptr;
  });
}

Err FamilyGetNumFonts(void* family, int32_t* n) noexcept {
  return Guard([&]() -> Err {
    auto* f = As<Family>(family, Kind::kFamily);
    if (!f) return BadObject("family");
    if (!n) return BadParam("out");
    *n = int32_t(f->fonts.size());
    return nullptr;
  });
}

// (family, n, out font): a counted dictionary.
Err FamilyGetNthFont(void* family, int32_t n, void** out) noexcept {
  return Guard([&]() -> Err {
    auto* f = As<Family>(family, Kind::kFamily);
    if (!f) return BadObject("family");
    if (!out) return BadParam("out");
    *out = nullptr;
    if (n < 0 || n >= int32_t(f->fonts.size())) return Error(kErrRange, "font index out of range");
    *out = DictFor(f->fonts[size_t(n)]);
    return nullptr;
  });
}

// ---- encodings --------------------------------------------------------------
Err NewFromPreDefEncoding(void** out, int32_t id) noexcept {
  return Guard([&]() -> Err {
    if (!out) return BadParam("out");
    *out = nullptr;
    if (id != kEncodingUTF16 && id != kEncodingSingleByte) return Error(kErrUnknownEncoding, "unknown encoding");
    auto* e = New<Encoding>();
    e->predefined = id;
    *out = e;
    return nullptr;
  });
}

// Windows code pages through ICU (bytes the page lacks are refused).
bool KnownCodePage(int32_t cp) {
  return cp == 874 || cp == 932 || cp == 936 || cp == 949 || cp == 950 || (cp >= 1250 && cp <= 1258);
}

Err NewFromCodePage(void** out, int32_t codePage) noexcept {
  return Guard([&]() -> Err {
    if (!out) return BadParam("out");
    *out = nullptr;
    if (!KnownCodePage(codePage)) return Error(kErrUnknownEncoding, "unknown code page");
    auto* e = New<Encoding>();
    e->codePage = codePage;
    *out = e;
    return nullptr;
  });
}

// One code point from an encoding's bytes; *used 0 when incomplete or bad.
uint32_t DecodeWith(const Encoding* enc, const uint8_t* bytes, int32_t n, int32_t* used) {
  *used = 0;
  if (n <= 0) return 0;
  int32_t pre = enc ? enc->predefined : kEncodingUTF16;
  if (enc && enc->codePage) {
    std::string name = enc->codePage == 932 ? "ibm-943_P15A-2003" : "windows-" + std::to_string(enc->codePage);
    UErrorCode st = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name.c_str(), &st);
    if (U_FAILURE(st)) return 0;
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
    const char* src = reinterpret_cast<const char*>(bytes);
    const char* start = src;
    UChar32 cp = ucnv_getNextUChar(c, &src, src + std::min<int32_t>(n, 4), &st);
    ucnv_close(c);
    if (U_FAILURE(st)) return 0;
    // ICU fills the bytes a single-byte page leaves undefined with C1
    // controls and private-use characters (and 0xAA of 1253): refused.
    bool single = enc->codePage == 874 || enc->codePage >= 1250;
    if (single && ((cp >= 0x80 && cp < 0xA0) || (cp >= 0xE000 && cp < 0xF900) || (enc->codePage == 1253 && cp == 0xAA)))
      return 0;
    *used = int32_t(src - start);
    return uint32_t(cp);
  }
  if (pre == kEncodingSingleByte) {
    *used = 1;
    return bytes[0];
  }
  if (n < 2) return 0;
  char16_t u0;
  std::memcpy(&u0, bytes, 2);
  if (u0 >= 0xD800 && u0 < 0xDC00 && n >= 4) {
    char16_t u1;
    std::memcpy(&u1, bytes + 2, 2);
    if (u1 >= 0xDC00 && u1 < 0xE000) {
      *used = 4;
      return 0x10000u + ((uint32_t(u0) - 0xD800u) << 10) + (uint32_t(u1) - 0xDC00u);
    }
  }
  *used = 2;
  return u0;
}

// (font, out encoding): the encoding a font's byte text is in: every byte
// one Latin-1 character.
Err GetSFNTEncoding(void* dict, void** out) noexcept {
  return Guard([&]() -> Err {
    if (!out) return BadParam("out");
    *out = nullptr;
    if (!As<FontDict>(dict, Kind::kFontDict)) return BadObject("font");
    auto* e = New<Encoding>();
    e->predefined = kEncodingSingleByte;
    *out = e;
    return nullptr;
  });
}

// (encoding, bytes, count, UTF-16 buffer, its size in bytes, out bytes
// written): the bytes' characters as native-order UTF-16; stops at the
// buffer's end and at an incomplete or undefined character.
Err ConvertUTF(void* encoding, const uint8_t* bytes, int32_t count, char16_t* units, int32_t capacityBytes,
               int32_t* written) noexcept {
  return Guard([&]() -> Err {
    auto* e = As<Encoding>(encoding, Kind::kEncoding);
    if (!e) return BadObject("encoding");
    if (!written || count < 0 || capacityBytes < 0 || (count > 0 && !bytes) || (capacityBytes > 1 && !units))
      return BadParam("conversion arguments");
    int32_t pos = 0, n = 0;
    const int32_t room = capacityBytes / 2;
    while (pos < count) {
      int32_t used = 0;
      uint32_t cp = DecodeWith(e, bytes + pos, count - pos, &used);
      if (used == 0) break;
      const int32_t need = cp >= 0x10000 ? 2 : 1;
      if (n + need > room) break;
      if (need == 2) {
        units[n++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
        units[n++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        units[n++] = char16_t(cp);
      }
      pos += used;
    }
    *written = n * 2;
    return nullptr;
  });
}

Err NewTranslator(void** out, void* encoding, void* dict) noexcept {
  return Guard([&]() -> Err {
    if (!out) return BadParam("out");
    *out = nullptr;
    auto* e = As<Encoding>(encoding, Kind::kEncoding);
    auto* d = As<FontDict>(dict, Kind::kFontDict);
    if (!e || !d) return BadObject("encoding or font");
    auto* t = New<Translator>();
    t->enc = static_cast<Encoding*>(Retain(e));
    t->dict = static_cast<FontDict*>(Retain(d));
    CountTranslatorMade();
    *out = t;
    return nullptr;
  });
}

// The code page of a font's own byte text: its writing script's Windows page.
int32_t BytePageOf(const FontDict* d) {
  switch (d && d->record ? WritingScriptOf(*d->record) : kScriptRoman) {
    case kScriptJapanese: return 932;
    case kScriptTradChinese: return 950;
    case kScriptKorean: return 949;
    case kScriptArabic: return 1256;
    case kScriptHebrew: return 1255;
    case kScriptGreek: return 1253;
    case kScriptCyrillic: return 1251;
    case kScriptThai: return 874;
    case kScriptSimpChinese: return 936;
    case kScriptCentralEuro: return 1250;
    case kScriptVietnamese: return 1258;
    default: return 1252;
  }
}

// Writes code points in one Windows code page; a character the page lacks
// (the fillers of a single-byte page among them) is refused.
class PageWriter {
public:
  explicit PageWriter(int32_t page) : page_(page) {
    UErrorCode st = U_ZERO_ERROR;
    c_ = ucnv_open(page == 932 ? "ibm-943_P15A-2003" : ("windows-" + std::to_string(page)).c_str(), &st);
    if (U_FAILURE(st)) c_ = nullptr;
    if (c_) ucnv_setFromUCallBack(c_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
  }
  ~PageWriter() {
    if (c_) ucnv_close(c_);
  }
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;
  // The bytes of cp into out (room for 4); 0 when the page lacks it.
  int32_t Write(uint32_t cp, uint8_t* out) {
    if (!c_) return 0;
    const bool single = page_ == 874 || page_ >= 1250;
    if (single && ((cp >= 0x80 && cp < 0xA0) || (cp >= 0xE000 && cp < 0xF900) || (page_ == 1253 && cp == 0xAA)))
      return 0;
    UChar units[2];
    int32_t n = 0;
    if (cp >= 0x10000) {
      units[n++] = UChar(0xD800 + ((cp - 0x10000) >> 10));
      units[n++] = UChar(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      units[n++] = UChar(cp);
    }
    char bytes[8];
    UErrorCode st = U_ZERO_ERROR;
    const int32_t written = ucnv_fromUChars(c_, bytes, int32_t(sizeof bytes), units, n, &st);
    if (U_FAILURE(st) || written <= 0 || written > 4) return 0;
    std::memcpy(out, bytes, size_t(written));
    return written;
  }

private:
  int32_t page_;
  UConverter* c_ = nullptr;
};

// (translator, bytes, byte count, source encoding or null, output,
// capacity, out bytes consumed, out produced, out status or null).
// Without a source encoding the bytes are in the translator's encoding and
// the output takes the font's glyph IDs (32-bit, capacity and count in
// glyphs). With one, the bytes are read in the source encoding and written
// in the translator's (13 native-order UTF-16; 3 the font's own byte text,
// its writing script's code page; a code page that page), capacity and
// count in bytes. Either form stops at the end, at an incomplete character
// and at a character it cannot translate (status 0), or at a full output
// (status 1).
Err TranslateEncoding(void* translator, const uint8_t* bytes, int32_t count, void* source, void* output,
                      int32_t capacity, int32_t* consumed, int32_t* produced, int32_t* status) noexcept {
  return Guard([&]() -> Err {
    auto* t = As<Translator>(translator, Kind::kTranslator);
    if (!t) return BadObject("translator");
    if (!consumed || !produced || count < 0 || capacity < 0 || (count > 0 && !bytes) || (capacity > 0 && !output))
      return BadParam("translate arguments");
    Encoding* from = nullptr;
    if (source && !(from = As<Encoding>(source, Kind::kEncoding))) return BadObject("source encoding");
    int32_t pos = 0, n = 0, stop = 0;
    if (!from) {
      FT_Face f = FaceOf(t->dict);
      if (!f) return Error(kErrFileError, "cannot open font");
      auto* glyphs = static_cast<int32_t*>(output);
      while (pos < count) {
        if (n >= capacity) {
          stop = 1;
          break;
        }
        int32_t used = 0;
        uint32_t cp = DecodeWith(t->enc, bytes + pos, count - pos, &used);
        if (used == 0) break;
        std::lock_guard<std::mutex> g(t->dict->record->face->lock);
        glyphs[n++] = int32_t(FT_Get_Char_Index(f, cp));
        pos += used;
      }
    } else {
      auto* out = static_cast<uint8_t*>(output);
      const bool toUnits = !t->enc->codePage && t->enc->predefined == kEncodingUTF16;
      std::unique_ptr<PageWriter> writer;
      if (!toUnits) writer = std::make_unique<PageWriter>(t->enc->codePage ? t->enc->codePage : BytePageOf(t->dict));
      while (pos < count) {
        int32_t used = 0;
        const uint32_t cp = DecodeWith(from, bytes + pos, count - pos, &used);
        if (used == 0) break;
        uint8_t piece[4];
        int32_t size = 0;
        if (toUnits) {
          char16_t u[2];
          size = 2;
          if (cp >= 0x10000) {
            u[0] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            u[1] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            size = 4;
          } else {
            u[0] = char16_t(cp);
          }
          std::memcpy(piece, u, size_t(size));
        } else if ((size = writer->Write(cp, piece)) == 0) {
          break;
        }
        if (n + size > capacity) {
          stop = 1;
          break;
        }
        std::memcpy(out + n, piece, size_t(size));
        n += size;
        pos += used;
      }
    }
    *consumed = pos;
    *produced = n;
    if (status) *status = stop;
    return nullptr;
  });
}

// (translator, glyph, out found, out code): the smallest Unicode value the
// face's Unicode cmap maps to the glyph; found 0 when none does.
Err TranslateGlyphID(void* translator, int32_t glyph, int32_t* found, uint32_t* code) noexcept {
  return Guard([&]() -> Err {
    auto* t = As<Translator>(translator, Kind::kTranslator);
    if (!t) return BadObject("translator");
    if (!found || !code) return BadParam("out found or code");
    FT_Face f = FaceOf(t->dict);
    if (!f) return Error(kErrFileError, "cannot open font");
    Face& face = *t->dict->record->face;
    std::lock_guard<std::mutex> g(face.lock);
    if (glyph < 0 || glyph >= f->num_glyphs) return Error(kErrRange, "glyph ID beyond the glyph count");
    if (!face.glyphUnicodeBuilt) {
      face.glyphUnicode.assign(size_t(f->num_glyphs), 0xFFFFFFFFu);
      if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) == 0) {
        FT_UInt gid = 0;
        for (FT_ULong c = FT_Get_First_Char(f, &gid); gid != 0; c = FT_Get_Next_Char(f, c, &gid))
          if (gid < face.glyphUnicode.size() && c < face.glyphUnicode[gid]) face.glyphUnicode[gid] = uint32_t(c);
      }
      face.glyphUnicodeBuilt = true;
    }
    const uint32_t u = face.glyphUnicode[size_t(glyph)];
    *found = u != 0xFFFFFFFFu ? 1 : 0;
    *code = *found ? u : 0;
    return nullptr;
  });
}

// ---- font instances ------------------------------------------------------------
Err NewFontInstance(void** out, void* dict, const float* matrix, int32_t vertical, void* encoding, const float* design,
                    int32_t numDesign, int32_t /*options*/) noexcept {
  return Guard([&]() -> Err {
    if (!out) return BadParam("out");
    *out = nullptr;
    auto* d = As<FontDict>(dict, Kind::kFontDict);
    if (!d) return BadObject("font");
    auto* e = encoding ? As<Encoding>(encoding, Kind::kEncoding) : nullptr;
    if (encoding && !e) return BadObject("encoding");
    if (numDesign < 0 || numDesign > 4 || (numDesign > 0 && !design)) return BadParam("design values");
    auto* inst = New<FontInstance>();
    inst->dict = static_cast<FontDict*>(Retain(d));
    inst->enc = e ? static_cast<Encoding*>(Retain(e)) : nullptr;
    if (matrix) std::copy(matrix, matrix + 6, inst->matrix);
    inst->vertical = vertical ? 1 : 0;
    inst->design.assign(design, design + numDesign);
    *out = inst;
    return nullptr;
  });
}

Err GetInstanceWritingDirection(void* inst, int32_t* out) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (!out) return BadParam("out");
    *out = i->vertical;
    return nullptr;
  });
}

// One code point from the instance's encoding; bytes used in *used (0 when
// the input is incomplete).
uint32_t Decode(const FontInstance& i, const uint8_t* bytes, int32_t n, int32_t* used) {
  if (i.enc && i.enc->codePage) return DecodeWith(i.enc, bytes, n, used);
  int32_t enc = i.enc ? i.enc->predefined : kEncodingUTF16;
  if (enc == kEncodingSingleByte) {
    *used = n >= 1 ? 1 : 0;
    return n >= 1 ? bytes[0] : 0;
  }
  if (n < 2) {
    *used = 0;
    return 0;
  }
  char16_t u0;
  std::memcpy(&u0, bytes, 2);
  if (u0 >= 0xD800 && u0 < 0xDC00 && n >= 4) {
    char16_t u1;
    std::memcpy(&u1, bytes + 2, 2);
    if (u1 >= 0xDC00 && u1 < 0xE000) {
      *used = 4;
      return 0x10000u + ((uint32_t(u0) - 0xD800u) << 10) + (uint32_t(u1) - 0xDC00u);
    }
  }
  *used = 2;
  return u0;
}

Err GetGlyphID(void* inst, const uint8_t* bytes, int32_t numBytes, int32_t* glyph, int32_t* used,
               void** font) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (!glyph || !used || (!bytes && numBytes > 0) || numBytes < 0) return BadParam("glyph arguments");
    if (font) *font = nullptr;
    uint32_t cp = Decode(*i, bytes, numBytes, used);
    *glyph = 0;
    if (*used == 0) return nullptr;
    FT_Face f = FaceOf(i->dict);
    if (!f) return Error(kErrFileError, "cannot open font");
    std::lock_guard<std::mutex> g(i->dict->record->face->lock);
    *glyph = int32_t(FT_Get_Char_Index(f, cp));
    if (*glyph && font) *font = Retain(i->dict);
    return nullptr;
  });
}

Err GetGlyphIDs(void* inst, const uint8_t* bytes, int32_t numBytes, int32_t* glyphs, int32_t capacity,
                int32_t* numGlyphs, int32_t* bytesUsed) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (!numGlyphs || !bytesUsed || (!bytes && numBytes > 0) || numBytes < 0 || capacity < 0 ||
        (!glyphs && capacity > 0))
      return BadParam("glyph arguments");
    FT_Face f = FaceOf(i->dict);
    if (!f) return Error(kErrFileError, "cannot open font");
    std::lock_guard<std::mutex> g(i->dict->record->face->lock);
    int32_t pos = 0, n = 0;
    while (pos < numBytes && n < capacity) {
      int32_t used = 0;
      uint32_t cp = Decode(*i, bytes + pos, numBytes - pos, &used);
      if (used == 0) break;
      glyphs[n++] = int32_t(FT_Get_Char_Index(f, cp));
      pos += used;
    }
    *numGlyphs = n;
    *bytesUsed = pos;
    return nullptr;
  });
}

// (instance, bytes, byte count, out count): the glyphs the bytes give, one
// per character; an incomplete character at the end counts none.
Err GetNumGlyphIDs(void* inst, const uint8_t* bytes, int32_t numBytes, int32_t* numGlyphs) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (!numGlyphs || (!bytes && numBytes > 0) || numBytes < 0) return BadParam("glyph arguments");
    int32_t pos = 0, n = 0;
    while (pos < numBytes) {
      int32_t used = 0;
      Decode(*i, bytes + pos, numBytes - pos, &used);
      if (used == 0) break;
      ++n;
      pos += used;
    }
    *numGlyphs = n;
    return nullptr;
  });
}

// No design values, or a font without axes: the face stays at its default
// design, where a glyph's metrics and outline never change and are kept.
bool AtDefaultDesign(FT_Face face, const std::vector<float>& design) {
  return design.empty() || !FT_HAS_MULTIPLE_MASTERS(face);
}

// An instance's design values set on the shared face while its lock is held,
// so metrics and outlines follow the same axes as shaping; the face goes back
// to its default instance afterwards.
class DesignScope {
public:
  DesignScope(FT_Face face, const std::vector<float>& design) : face_(face) {
    if (AtDefaultDesign(face, design)) return;
    FT_Fixed coords[4];
    const FT_UInt n = FT_UInt(std::min<size_t>(design.size(), 4));
    for (FT_UInt k = 0; k < n; ++k) coords[k] = FT_Fixed(std::lround(double(design[k]) * 65536.0));
    set_ = FT_Set_Var_Design_Coordinates(face, n, coords) == 0;
  }
  ~DesignScope() {
    if (set_) FT_Set_Var_Design_Coordinates(face_, 0, nullptr);
  }
  DesignScope(const DesignScope&) = delete;
  DesignScope& operator=(const DesignScope&) = delete;

private:
  FT_Face face_;
  bool set_ = false;
};

// An instance's kept run widths, made at its second run (null at the first).
FontInstance::KeptWidth* KeptWidths(FontInstance& i) {
  if (i.keptWidths.empty()) [[unlikely]] {
    if (!i.widthsAsked) {
      i.widthsAsked = true;
      return nullptr;
    }
    i.keptWidths.assign(FontInstance::kKeptWidths, FontInstance::KeptWidth{-1, {0, 0}});
  }
  return i.keptWidths.data();
}

// The widths of glyphs k on while each is kept (and within the count):
// answers the first glyph that is not. A loop of its own, so its few values
// stay in registers.
[[gnu::noinline]] int32_t KeptRunWidths(const FontInstance::KeptWidth* kept, const int32_t* glyphs, int32_t k,
                                        int32_t n, FT_Long glyphCount, float* xy) {
  // One unsigned test for both bounds: a glyph id is below 2^31, so the
  // count is taken at most that (and at least 0).
  const uint64_t limit = uint64_t(std::clamp<FT_Long>(glyphCount, 0, FT_Long(1) << 31));
  const int32_t* at = glyphs + k;
  const int32_t* const end = glyphs + n;
  float* to = xy + 2 * size_t(k);
  for (; at != end; ++at, to += 2) {
    const int32_t glyph = *at;
    if (uint64_t(uint32_t(glyph)) >= limit) break;
    const FontInstance::KeptWidth& place = kept[uint32_t(glyph) % FontInstance::kKeptWidths];
    if (place.glyph != glyph) break;
    std::memcpy(to, place.xy, sizeof place.xy);
  }
  return int32_t(at - glyphs);
}

// Unhinted advance in font units (vertical advance for a vertical instance),
// widened for synthetic bold; keep: the answers kept with the instance (a
// run's widths).
Err Advances(FontInstance& i, const int32_t* glyphs, int32_t n, float* xy, bool keep = false) {
  FT_Face f = FaceOf(i.dict);
  if (!f) return Error(kErrFileError, "cannot open font");
  std::lock_guard<std::mutex> g(i.dict->record->face->lock);
  // The axes are set once for the whole run.
  DesignScope axes(f, i.design);
  const FT_Int32 flags = FT_LOAD_NO_SCALE | (i.vertical ? FT_LOAD_VERTICAL_LAYOUT : 0);
  // At the default design an advance never changes, so it is read once.
  std::vector<long>* known = nullptr;
  if (AtDefaultDesign(f, i.design)) {
    known = &i.dict->record->face->defaultAdvances[i.vertical ? 1 : 0];
    if (known->empty()) known->assign(size_t(std::max<FT_Long>(f->num_glyphs, 0)), Face::kNoAdvance);
  }
  // What every glyph of the run shares, read once.
  const FT_Long glyphCount = f->num_glyphs;
  const bool bold = (i.dict->synthetic & kSyntheticBitBold) != 0;
  const double boldUnits = kBoldStrengthEm * f->units_per_EM;
  const double upem = double(f->units_per_EM);
  const double mx = i.matrix[i.vertical ? 2 : 0], my = i.matrix[i.vertical ? 3 : 1];
  long* const cached = known ? known->data() : nullptr;
  // An integer's double is never -0, so the +0 added for a face that is not
  // bold leaves it as it is: no test a glyph.
  const double added = bold ? boldUnits : 0.0;
  // At the default design a glyph's width is the instance's for good: a
  // run's widths keep each answer, so a glyph asked before is a copy.
  FontInstance::KeptWidth* const kept = keep && cached ? KeptWidths(i) : nullptr;
  for (int32_t k = 0; k < n; ++k) {
    if (kept) {
      k = KeptRunWidths(kept, glyphs, k, n, glyphCount, xy);
      if (k == n) break;
    }
    const int32_t glyph = glyphs[k];
    if (glyph < 0 || glyph >= glyphCount) return Error(kErrRange, "glyph ID beyond the glyph count");
    FontInstance::KeptWidth* const place = kept ? &kept[uint32_t(glyph) % FontInstance::kKeptWidths] : nullptr;
    FT_Fixed adv = cached ? FT_Fixed(cached[glyph]) : FT_Fixed(Face::kNoAdvance);
    if (adv == FT_Fixed(Face::kNoAdvance)) {
      adv = 0;
      if (FT_Get_Advance(f, FT_UInt(glyph), flags, &adv) != 0) return Error(kErrFileError, "cannot read advance");
      if (cached && adv != FT_Fixed(Face::kNoAdvance)) cached[glyph] = long(adv);
    }
    const double em = (double(adv) + added) / upem;
    xy[2 * k] = float(em * mx);
    xy[2 * k + 1] = float(em * my);
    if (place) {
      place->glyph = glyph;
      std::memcpy(place->xy, xy + 2 * k, sizeof place->xy);
    }
  }
  return nullptr;
}

Err Advance(FontInstance& i, int32_t glyph, float* x, float* y) {
  float xy[2] = {0, 0};
  if (Err e = Advances(i, &glyph, 1, xy)) return e;
  *x = xy[0];
  *y = xy[1];
  return nullptr;
}

Err GetWidth(void* inst, int32_t glyph, float* x, float* y) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (!x || !y) return BadParam("out");
    return Advance(*i, glyph, x, y);
  });
}

Err GetWidths(void* inst, const int32_t* glyphs, int32_t n, float* xy) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (n < 0 || (n > 0 && (!glyphs || !xy))) return BadParam("widths");
    return Advances(*i, glyphs, n, xy, true);
  });
}

Err GetBBox(void* inst, int32_t glyph, float* box) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (!box) return BadParam("out");
    FT_Face f = FaceOf(i->dict);
    if (!f) return Error(kErrFileError, "cannot open font");
    Face& face = *i->dict->record->face;
    std::lock_guard<std::mutex> g(face.lock);
    if (glyph < 0 || glyph >= f->num_glyphs) return Error(kErrRange, "glyph ID beyond the glyph count");
    FT_BBox b;
    // At the default design a glyph's box never changes, so it is read once.
    const bool fixed = AtDefaultDesign(f, i->design);
    if (fixed && face.defaultBoxes.empty())
      face.defaultBoxes.assign(size_t(f->num_glyphs), {Face::kNoAdvance, 0, 0, 0});
    if (fixed && face.defaultBoxes[size_t(glyph)][0] != Face::kNoAdvance) {
      const std::array<long, 4>& k = face.defaultBoxes[size_t(glyph)];
      b = FT_BBox{k[0], k[1], k[2], k[3]};
    } else {
      DesignScope axes(f, i->design);
      if (FT_Load_Glyph(f, FT_UInt(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return Error(kErrFileError, "cannot load glyph");
      FT_Outline_Get_CBox(&f->glyph->outline, &b);
      if (fixed) face.defaultBoxes[size_t(glyph)] = {b.xMin, b.yMin, b.xMax, b.yMax};
    }
    double s = i->matrix[3] / double(f->units_per_EM);
    box[0] = float(b.xMin * s);
    box[1] = float(b.yMin * s);
    box[2] = float(b.xMax * s);
    box[3] = float(b.yMax * s);
    return nullptr;
  });
}

// (instance, out float[2]): the ideographic baseline (the bottom of the
// ideographic em box, 0.12 em below the Roman baseline) and the em box's
// centre, each as a distance from the Roman baseline, y up, through the
// instance's matrix.
Err GetBaselineDeltas(void* inst, float* deltas) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (!deltas) return BadParam("out");
    deltas[0] = -0.12f * i->matrix[3];
    deltas[1] = 0.38f * i->matrix[3];
    return nullptr;
  });
}

// ---- shaping ----------------------------------------------------------------------
// A HarfBuzz font whose nominal glyph of a character is a glyph ID, so glyph
// IDs go in where characters would. As their own numbers HarfBuzz would read
// them as Unicode text: composing a glyph 65 and a glyph 769 into glyph 193,
// hiding glyph 173 as a zero-width glyph 32, mirroring glyph 40 in
// right-to-left runs, replacing glyphs in the surrogate range. So IDs from 40
// on go in as private-use characters (up to 6,399 in the Basic Multilingual
// Plane's area, the rest in plane 15), which every such step leaves alone;
// below 40 they are the controls, the space and the punctuation before the
// parentheses, which none of them changes (and which HarfBuzz reads faster).
constexpr hb_codepoint_t kPlainGlyphs = 0x28, kGlyphArea = 0xE000, kGlyphAreaRoom = 0x1900, kGlyphPlane = 0xF0000;
hb_codepoint_t GlyphAsCharacter(int32_t glyph) {
  const hb_codepoint_t g = hb_codepoint_t(glyph);
  if (g < kPlainGlyphs) return g;
  return g < kGlyphAreaRoom ? kGlyphArea + g : kGlyphPlane + (g - kGlyphAreaRoom);
}
bool CharacterAsGlyph(hb_codepoint_t u, hb_codepoint_t* g) {
  if (u < kPlainGlyphs) {
    *g = u;
    return true;
  }
  if (u >= kGlyphArea + kPlainGlyphs && u < kGlyphArea + kGlyphAreaRoom) {
    *g = u - kGlyphArea;
    return true;
  }
  if (u >= kGlyphPlane && u <= 0xFFFFD) {
    *g = u - kGlyphPlane + kGlyphAreaRoom;
    return true;
  }
  return false;  // a character HarfBuzz adds of its own: the font has none
}
hb_bool_t IdentityGlyph(hb_font_t*, void*, hb_codepoint_t u, hb_codepoint_t* g, void*) {
  return CharacterAsGlyph(u, g);
}
unsigned IdentityGlyphs(hb_font_t*, void*, unsigned count, const hb_codepoint_t* first, unsigned stride,
                        hb_codepoint_t* out, unsigned outStride, void*) {
  for (unsigned i = 0; i < count; ++i) {
    if (!CharacterAsGlyph(*first, out)) return i;
    first = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(first) + stride);
    out = reinterpret_cast<hb_codepoint_t*>(reinterpret_cast<char*>(out) + outStride);
  }
  return count;
}
hb_font_funcs_t* IdentityFuncs() {
  static hb_font_funcs_t* f = [] {
    hb_font_funcs_t* ff = hb_font_funcs_create();
    hb_font_funcs_set_nominal_glyph_func(ff, &IdentityGlyph, nullptr, nullptr);
    hb_font_funcs_set_nominal_glyphs_func(ff, &IdentityGlyphs, nullptr, nullptr);
    hb_font_funcs_make_immutable(ff);
    return ff;
  }();
  return f;
}

// The shared shaping font's advances, kept by glyph in its face (filled under
// the face lock, which every use of that font holds). Each is the parent's
// own answer: the sub font's default passes it on unscaled, as both fonts
// keep the face's units.
// A glyph not kept yet (or past the list): asked of font, and kept when the
// list has its place.
[[gnu::noinline]] hb_position_t AskAdvance(std::vector<int32_t>& known, hb_font_t* font, hb_codepoint_t glyph) {
  hb_position_t a = 0;
  hb_font_get_glyph_h_advances(font, 1, &glyph, 0, &a, 0);
  if (glyph < known.size()) known[glyph] = a;
  return a;
}
// The advance of glyph kept in known, asked of the font fontOf gives the
// first time (and every time for a glyph past the list); fontOf is called
// only then. The list is read through its start and size, taken once a loop:
// a glyph asked for is kept in its place, so the list never moves.
template <class FontOf>
inline hb_position_t KeptAdvance(std::vector<int32_t>& known, const int32_t* kept, size_t size, FontOf fontOf,
                                 hb_codepoint_t glyph) {
  const int32_t a = glyph < size ? kept[glyph] : Face::kNoShapingAdvance;
  if (a == Face::kNoShapingAdvance) [[unlikely]]
    return AskAdvance(known, fontOf(), glyph);
  return a;
}
void KeptHAdvances(hb_font_t* font, void* data, unsigned count, const hb_codepoint_t* first, unsigned stride,
                   hb_position_t* out, unsigned outStride, void*) {
  std::vector<int32_t>& known = static_cast<Face*>(data)->shapingAdvances;
  const int32_t* const kept = known.data();
  const size_t size = known.size();
  const char* in = reinterpret_cast<const char*>(first);
  char* to = reinterpret_cast<char*>(out);
  for (unsigned i = 0; i < count; ++i, in += stride, to += outStride) {
    // The parent is found only for a glyph not kept yet.
    *reinterpret_cast<hb_position_t*>(to) = KeptAdvance(
        known, kept, size, [font] { return hb_font_get_parent(font); }, *reinterpret_cast<const hb_codepoint_t*>(in));
  }
}
hb_font_funcs_t* SharedShapingFuncs() {
  static hb_font_funcs_t* f = [] {
    hb_font_funcs_t* ff = hb_font_funcs_create();
    hb_font_funcs_set_nominal_glyph_func(ff, &IdentityGlyph, nullptr, nullptr);
    hb_font_funcs_set_nominal_glyphs_func(ff, &IdentityGlyphs, nullptr, nullptr);
    hb_font_funcs_set_glyph_h_advances_func(ff, &KeptHAdvances, nullptr, nullptr);
    hb_font_funcs_make_immutable(ff);
    return ff;
  }();
  return f;
}
hb_font_t* ShapingFont(Face& shared, FT_Face f);

// HarfBuzz's own Unicode functions, but the characters that stand for glyphs
// answer their category from a table (what HarfBuzz's data answers): HarfBuzz
// asks it of every character of every run.
hb_unicode_general_category_t GlyphGeneralCategory(hb_unicode_funcs_t* funcs, hb_codepoint_t u, void*) {
  constexpr hb_unicode_general_category_t kControl = HB_UNICODE_GENERAL_CATEGORY_CONTROL,
                                          kOther = HB_UNICODE_GENERAL_CATEGORY_OTHER_PUNCTUATION;
  static constexpr hb_unicode_general_category_t kPlain[kPlainGlyphs] = {kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         kControl,
                                                                         HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR,
                                                                         kOther,
                                                                         kOther,
                                                                         kOther,
                                                                         HB_UNICODE_GENERAL_CATEGORY_CURRENCY_SYMBOL,
                                                                         kOther,
                                                                         kOther,
                                                                         kOther};
  if (u < kPlainGlyphs) return kPlain[u];
  if ((u >= 0xE000 && u <= 0xF8FF) || (u >= 0xF0000 && u <= 0xFFFFD)) return HB_UNICODE_GENERAL_CATEGORY_PRIVATE_USE;
  return hb_unicode_general_category(hb_unicode_funcs_get_parent(funcs), u);
}
hb_unicode_funcs_t* GlyphUnicodeFuncs() {
  static hb_unicode_funcs_t* f = [] {
    hb_unicode_funcs_t* uf = hb_unicode_funcs_create(hb_unicode_funcs_get_default());
    hb_unicode_funcs_set_general_category_func(uf, &GlyphGeneralCategory, nullptr, nullptr);
    hb_unicode_funcs_make_immutable(uf);
    return uf;
  }();
  return f;
}
hb_buffer_t* NewShapingBuffer() {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_set_unicode_funcs(buffer, GlyphUnicodeFuncs());
  return buffer;
}

struct ShapingStep {
  int32_t first, inCount, outStart, outCount;
};

struct ShapingScratch {
  hb_buffer_t* buffer = NewShapingBuffer();
  std::vector<hb_feature_t> features;
  std::vector<YWGlyphRecord> result;
  std::vector<hb_position_t> advances;
  // The outermost run's substitution steps; a run shaped from inside a
  // callback keeps its own.
  bool reporting = false;
  std::vector<ShapingStep> steps;
  std::vector<int32_t> outGlyphs;
  // The latest script and language tags and what HarfBuzz made of them.
  bool tagsKnown = false;
  hb_tag_t scriptTag = 0, langTag = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
  hb_language_t language = HB_LANGUAGE_INVALID;
  ~ShapingScratch() { hb_buffer_destroy(buffer); }
};

// hb_tag_from_string of four characters: a NUL ends the tag, spaces pad it,
// an empty one is no tag. Four bytes are always there to read.
inline hb_tag_t TagOf4(const char* s) {
  if (!s) return HB_TAG_NONE;
  uint32_t bytes;
  std::memcpy(&bytes, s, 4);
  // No NUL among them (the usual tag): the four in order, read at once.
  if (((bytes - 0x01010101u) & ~bytes & 0x80808080u) == 0) {
    if constexpr (std::endian::native == std::endian::little)
      return __builtin_bswap32(bytes);
    else
      return bytes;
  }
  if (!*s) return HB_TAG_NONE;
  hb_tag_t tag = 0;
  int k = 0;
  for (; k < 4 && s[k]; ++k) tag = tag << 8 | uint8_t(s[k]);
  for (; k < 4; ++k) tag = tag << 8 | uint8_t(' ');
  return tag;
}
#if defined(__SSE2__)
// A glyph's position in the instance's units, both coordinates at once:
// the offsets and the advance each times its axis's scale in doubles, then
// rounded to floats, the y advance turned upwards as an integer first (what
// the one-value-at-a-time form computes, bit for bit).
static_assert(offsetof(hb_glyph_position_t, y_advance) == 4 && offsetof(hb_glyph_position_t, x_offset) == 8 &&
              offsetof(hb_glyph_position_t, y_offset) == 12);
static_assert(offsetof(YWGlyphRecord, y) == offsetof(YWGlyphRecord, x) + 4 &&
              offsetof(YWGlyphRecord, xAdvance) == offsetof(YWGlyphRecord, x) + 8 &&
              offsetof(YWGlyphRecord, yAdvance) == offsetof(YWGlyphRecord, x) + 12);
inline __m128 ScaledAdvance(__m128i p, __m128d scales) {
  const __m128i negated = _mm_sub_epi32(_mm_setzero_si128(), p);
  // (x advance, -x advance, y advance, -y advance) -> (x advance, -y advance)
  const __m128i advance = _mm_shuffle_epi32(_mm_unpacklo_epi32(p, negated), _MM_SHUFFLE(3, 3, 3, 0));
  return _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(advance), scales));
}
inline void ScalePosition(const hb_glyph_position_t& pos, double scale, double vscale, YWGlyphRecord& r) {
  const __m128d scales = _mm_set_pd(vscale, scale);
  // x advance, y advance, x offset, y offset: the record's first four values.
  const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&pos));
  const __m128d offsets = _mm_cvtepi32_pd(_mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 3, 2)));
  const __m128 placed = _mm_cvtpd_ps(_mm_mul_pd(offsets, scales));
  _mm_storeu_ps(&r.x, _mm_movelh_ps(placed, ScaledAdvance(p, scales)));
}
// The same, the x offset moved by moved first and the input glyph's own
// placement added after rounding.
inline void ScalePlacedPosition(const hb_glyph_position_t& pos, double moved, double scale, double vscale,
                                const YWGlyphRecord& at, YWGlyphRecord& r) {
  const __m128d scales = _mm_set_pd(vscale, scale);
  const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&pos));
  // The y offset gains an exact 0: an integer's double is never -0.
  const __m128d offsets =
      _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 3, 2))), _mm_set_pd(0.0, moved));
  const __m128 own = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&at.x)));
  const __m128 placed = _mm_add_ps(_mm_cvtpd_ps(_mm_mul_pd(offsets, scales)), own);
  _mm_storeu_ps(&r.x, _mm_movelh_ps(placed, ScaledAdvance(p, scales)));
}
#endif

// The shared font's kept advances of the n glyphs of info.
void KeptAdvances(std::vector<int32_t>& known, hb_font_t* font, const hb_glyph_info_t* info, unsigned n,
                  hb_position_t* out) {
  const int32_t* const kept = known.data();
  const size_t size = known.size();
  for (unsigned k = 0; k < n; ++k)
    out[k] = KeptAdvance(
        known, kept, size, [font] { return font; }, info[k].codepoint);
}

// The shaped glyphs as records in the instance's units. The loops stand
// apart from the call's many values, so theirs stay in registers.
void ScaledRecords(const hb_glyph_info_t* info, const hb_glyph_position_t* pos, unsigned n, double scale, double vscale,
                   YWGlyphRecord* out) {
  for (unsigned k = 0; k < n; ++k) {
#if defined(__SSE2__)
    ScalePosition(pos[k], scale, vscale, out[k]);
    out[k].glyphID = int32_t(info[k].codepoint);
#else
    out[k] = {int32_t(info[k].codepoint), float(pos[k].x_offset * scale), float(pos[k].y_offset * vscale),
              float(pos[k].x_advance * scale), float(-pos[k].y_advance * vscale)};
#endif
  }
}
// The same, each glyph placed at its input glyph's placement (the input
// glyph of its cluster, or the last) and moved by the advance changes
// before it.
void PlacedRecords(const hb_glyph_info_t* info, const hb_glyph_position_t* pos, const hb_position_t* nominal,
                   unsigned n, const YWGlyphRecord* glyphs, uint32_t last, double scale, double vscale,
                   YWGlyphRecord* out) {
  double moved = 0;
  for (unsigned k = 0; k < n; ++k) {
    const YWGlyphRecord& at = glyphs[std::min<uint32_t>(info[k].cluster, last)];
#if defined(__SSE2__)
    ScalePlacedPosition(pos[k], moved, scale, vscale, at, out[k]);
    out[k].glyphID = int32_t(info[k].codepoint);
#else
    YWGlyphRecord& r = out[k];
    r = {int32_t(info[k].codepoint), float((pos[k].x_offset + moved) * scale), float(pos[k].y_offset * vscale),
         float(pos[k].x_advance * scale), float(-pos[k].y_advance * vscale)};
    r.x += at.x;
    r.y += at.y;
#endif
    moved += double(pos[k].x_advance) - double(nominal[k]);
  }
}

// The shaped glyphs from at on that stay the input glyph of their cluster,
// each its own cluster after the one before, passed over up to last:
// answers the first that does not (or last), cluster its cluster. Walked
// on pointers, so the walk keeps its values in registers.
inline const hb_glyph_info_t* PassUnchanged(const hb_glyph_info_t* at, const hb_glyph_info_t* last,
                                            const YWGlyphRecord* glyphs, uint32_t& cluster) {
  uint32_t c = cluster;
  const YWGlyphRecord* in = glyphs + c;
  while (at != last && at[1].cluster == c + 1 && int32_t(at->codepoint) == in->glyphID) {
    ++at;
    ++in;
    ++c;
  }
  cluster = c;
  return at;
}

// Out of line, so a call finds the thread's scratch once rather than at
// every use.
[[gnu::noinline]] ShapingScratch& Scratch() {
  thread_local ShapingScratch scratch;
  return scratch;
}

Err ApplyFeatures(void* inst, YWGlyphRecord* glyphs, int32_t count, int32_t capacity, const YWFeatureRequest* req,
                  int32_t* done, int32_t* needed) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (!done || !needed || !req || count < 0 || capacity < count || (count > 0 && !glyphs) || capacity <= 0 ||
        req->numFeatures < 0 || (req->numFeatures > 0 && (!req->tags || !req->ranges)))
      return BadParam("feature request");
    *done = 0;
    *needed = 0;
    FT_Face f = FaceOf(i->dict);
    if (!f) return Error(kErrFileError, "cannot open font");
    // Every glyph is checked before anything runs; glyph k goes in as
    // cluster k.
    ShapingScratch& scratch = Scratch();
    hb_buffer_t* buf = scratch.buffer;
    const FT_Long glyphCount = f->num_glyphs;
    // Without classify callbacks nothing runs before shaping: the glyphs are
    // checked as they are written into the buffer's records (each its own
    // cluster, no context around them: what adding them one by one gives).
    bool filled = false;
    if (!req->ClassifyGlyph && count > 0) {
      hb_buffer_clear_contents(buf);
      if (hb_buffer_set_length(buf, unsigned(count))) {
        hb_glyph_info_t* added = hb_buffer_get_glyph_infos(buf, nullptr);
        for (int32_t k = 0; k < count; ++k) {
          const int32_t glyph = glyphs[k].glyphID;
          if (glyph < 0 || glyph >= glyphCount) {
            hb_buffer_clear_contents(buf);
            return Error(kErrRange, "glyph ID beyond the glyph count");
          }
          added[k].codepoint = GlyphAsCharacter(glyph);
          added[k].cluster = uint32_t(k);
        }
        filled = true;
      }
    }
    if (!filled)
      for (int32_t k = 0; k < count; ++k) {
        const int32_t glyph = glyphs[k].glyphID;
        if (glyph < 0 || glyph >= glyphCount) return Error(kErrRange, "glyph ID beyond the glyph count");
      }
    // The client's callbacks may call the engine again, so none runs under
    // the face lock; one may have shaped on this thread, through the same
    // scratch, so the buffer is filled after them.
    if (req->ClassifyGlyph)
      for (int32_t k = 0; k < count; ++k) req->ClassifyGlyph(req->classifier, k, kClassifyMarks);
    std::unique_lock<std::mutex> g(i->dict->record->face->lock);

    Face& shared = *i->dict->record->face;
    hb_font_t* font = ShapingFont(shared, f);
    const int upem = int(f->units_per_EM);
    hb_font_t* varied = nullptr;
    if (!i->design.empty()) {
      // Design values apply to this run's own font only.
      varied = hb_font_create_sub_font(static_cast<hb_font_t*>(shared.hbParent));
      hb_font_set_funcs(varied, IdentityFuncs(), nullptr, nullptr);
      std::vector<float> dv = i->design;
      hb_font_set_var_coords_design(varied, dv.data(), unsigned(dv.size()));
      font = varied;
    }

    // One buffer and scratch lists per thread, reused run after run.
    if (!filled) hb_buffer_clear_contents(buf);
    // The characters written into the buffer's own records, each its own
    // cluster and no context around them: what adding them one by one gives.
    if (count > 0 && !filled) {
      if (!hb_buffer_set_length(buf, unsigned(count))) {
        if (varied) hb_font_destroy(varied);
        return Error(kErrOutOfMemory, "out of memory");
      }
      hb_glyph_info_t* added = hb_buffer_get_glyph_infos(buf, nullptr);
      for (int32_t k = 0; k < count; ++k) {
        added[k].codepoint = GlyphAsCharacter(glyphs[k].glyphID);
        added[k].cluster = uint32_t(k);
      }
    }
    hb_buffer_set_content_type(buf, HB_BUFFER_CONTENT_TYPE_UNICODE);
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    const hb_tag_t scriptTag = TagOf4(req->script);
    const hb_tag_t langTag = TagOf4(req->language);
    if (!scratch.tagsKnown || scriptTag != scratch.scriptTag || langTag != scratch.langTag) {
      hb_script_t script = HB_SCRIPT_COMMON;
      hb_language_t lang = HB_LANGUAGE_INVALID;
      // The default language system names no language (HarfBuzz's mapping
      // of the tags has no answer for it).
      if (langTag == HB_TAG('d', 'f', 'l', 't') || langTag == HB_TAG(' ', ' ', ' ', ' '))
        script = hb_ot_tag_to_script(scriptTag);
      else
        hb_ot_tags_to_script_and_language(scriptTag, langTag, &script, &lang);
      if (script == HB_SCRIPT_UNKNOWN) script = HB_SCRIPT_COMMON;
      scratch.tagsKnown = true;
      scratch.scriptTag = scriptTag;
      scratch.langTag = langTag;
      scratch.script = script;
      scratch.language = lang;
    }
    const hb_script_t script = scratch.script;
    const hb_language_t lang = scratch.language;
    hb_buffer_set_script(buf, script);
    if (lang != HB_LANGUAGE_INVALID) hb_buffer_set_language(buf, lang);
    hb_buffer_set_direction(buf, i->vertical        ? HB_DIRECTION_TTB
                                 : (req->flags & 1) ? HB_DIRECTION_RTL
                                                    : HB_DIRECTION_LTR);

    // Exactly the requested features: every feature of the font starts off.
    // Written in place into the thread's list (room for all; HarfBuzz gets
    // what was written): an append a feature cost a call each.
    std::vector<hb_feature_t>& feats = scratch.features;
    const size_t fontFeatures = shared.featureTags.size();
    // Grown, never shrunk: calls of other lengths take turns.
    if (feats.size() < fontFeatures + size_t(req->numFeatures)) feats.resize(fontFeatures + size_t(req->numFeatures));
    hb_feature_t* const written = feats.data();
    for (size_t k = 0; k < fontFeatures; ++k)
      written[k] = {shared.featureTags[k], 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    size_t used = fontFeatures;
    for (int32_t k = 0; k < req->numFeatures; ++k) {
      uint32_t first = req->ranges[2 * k], last = req->ranges[2 * k + 1];
      if (first > last) continue;
      int32_t v = req->values ? req->values[k] : -1;
      // A feature over the whole run is global: HarfBuzz then needs no masks.
      bool whole = first == 0 && last + 1 >= uint32_t(count);
      written[used++] = {TagOf4(req->tags + 4 * k), v < 0 ? 1u : uint32_t(v), whole ? HB_FEATURE_GLOBAL_START : first,
                         whole ? HB_FEATURE_GLOBAL_END : last + 1};
    }
    hb_shape(font, buf, written, unsigned(used));

    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    // The buffer keeps this run's glyphs until the next call, which empties
    // it first.
    auto cleanup = [&] {
      if (varied) hb_font_destroy(varied);
    };
    if (int32_t(n) > capacity) {
      *needed = int32_t(n);
      cleanup();
      return nullptr;
    }
    // Substitutions from clusters, in input order (the callbacks may touch
    // the caller's own buffer, so the face lock is not held while they run).
    // A callback could shape again on this thread: then that run keeps its
    // own lists.
    const bool outermost = !scratch.reporting;
    std::vector<ShapingStep> ownSteps;
    std::vector<int32_t> ownOutGlyphs;
    std::vector<ShapingStep>& steps = outermost ? scratch.steps : ownSteps;
    std::vector<int32_t>& outGlyphs = outermost ? scratch.outGlyphs : ownOutGlyphs;
    steps.clear();
    outGlyphs.clear();
    // Only the clusters that report something: a glyph that stayed itself
    // is no substitution.
    if (req->callbacks) {
      unsigned a = 0;
      uint32_t cluster = n > 0 ? info[0].cluster : 0;
      while (a < n) {
        // Most glyphs stay themselves, each its own cluster after the one
        // before: they are passed over in one go.
        a = unsigned(PassUnchanged(info + a, info + (n - 1), glyphs, cluster) - info);
        const int32_t first = int32_t(cluster);
        unsigned b = a + 1;
        while (b < n && info[b].cluster == cluster) ++b;
        cluster = b < n ? info[b].cluster : uint32_t(count);
        const int32_t next = int32_t(cluster);
        if (b - a != 1 || next - first != 1 || int32_t(info[a].codepoint) != glyphs[first].glyphID) {
          steps.push_back({first, next - first, int32_t(outGlyphs.size()), int32_t(b - a)});
          for (unsigned k = a; k < b; ++k) outGlyphs.push_back(int32_t(info[k].codepoint));
        }
        a = b;
      }
    }
    double scale = i->matrix[0] / double(upem), vscale = i->matrix[3] / double(upem);
    std::vector<YWGlyphRecord> own;
    std::vector<YWGlyphRecord>& result = outermost ? scratch.result : own;
    // Grown, never shrunk: calls of other lengths take turns, and each
    // change of length cleared the records it added.
    if (result.size() < n) result.resize(n);
    // Positions asked for: each glyph also moves by how much the features
    // changed the advances before it (a kerned pair moves its second glyph).
    const bool positions = (req->flags & kFeaturePositions) != 0 && !i->vertical;
    if (!positions) {
      ScaledRecords(info, pos, n, scale, vscale, result.data());
    } else if (n > 0) {
      // The nominal advances: the varied font's in one call; the shared
      // font's never change, so each glyph's is asked once and read from the
      // face's kept list here.
      std::vector<hb_position_t>& nominal = scratch.advances;
      // Grown, never shrunk, as the records are: each of the n is written
      // below before it is read.
      if (nominal.size() < n) nominal.resize(n);
      if (varied)
        hb_font_get_glyph_h_advances(font, n, &info[0].codepoint, sizeof(hb_glyph_info_t), nominal.data(),
                                     sizeof(hb_position_t));
      else
        KeptAdvances(shared.shapingAdvances, font, info, n, nominal.data());
      PlacedRecords(info, pos, nominal.data(), n, glyphs, uint32_t(count - 1), scale, vscale, result.data());
    }
    cleanup();
    g.unlock();

    // Runs shaped from inside the client's callbacks leave this run's lists
    // alone.
    struct Reporting {
      bool& flag;
      bool was;
      ~Reporting() { flag = was; }
    } reporting{scratch.reporting, scratch.reporting};
    scratch.reporting = true;
    if (req->ReportEvent)
      for (int32_t k = 0; k < req->numFeatures; ++k)
        if (req->ranges[2 * k] <= req->ranges[2 * k + 1])
          req->ReportEvent(req->eventClient, int32_t(req->ranges[2 * k]), kEventFeatureStep, k);
    if (req->AskContinue && req->AskContinue(req->eventClient, int32_t(n)) != 0) return nullptr;

    const YWFeatureCallbacks* cb = req->callbacks;
    bool full = false;
    for (const auto& st : steps) {
      if (!cb || full) break;
      const int32_t* out = outGlyphs.data() + st.outStart;
      if (st.inCount == 1 && st.outCount == 1) {
        if (out[0] != glyphs[st.first].glyphID && cb->SubstituteOne)
          full = cb->SubstituteOne(req->client, st.first, out[0]) != 0;
      } else if (st.inCount == 1) {
        if (cb->SubstituteMany) full = cb->SubstituteMany(req->client, st.first, out, st.outCount) != 0;
      } else if (st.outCount == 1) {
        if (cb->Ligate) full = cb->Ligate(req->client, st.first, st.inCount, out[0]) != 0;
      } else {
        // Several became several: a ligature of the first, then its expansion.
        if (cb->Ligate) full = cb->Ligate(req->client, st.first, st.inCount, out[0]) != 0;
        if (!full && cb->SubstituteMany) full = cb->SubstituteMany(req->client, st.first, out, st.outCount) != 0;
      }
    }
    if (full) {
      *needed = std::max<int32_t>(int32_t(n), capacity + 1);
      return nullptr;
    }
    std::copy(result.begin(), result.begin() + n, glyphs);
    *needed = int32_t(n);
    *done = 1;
    return nullptr;
  });
}

// ---- feature processing through the client's callbacks ---------------------------

// The shaping font of a face: glyph IDs stand for themselves (made once).
hb_font_t* ShapingFont(Face& shared, FT_Face f) {
  if (!shared.hbFont) {
    hb_face_t* hf = hb_ft_face_create_referenced(f);
    hb_font_t* parent = hb_font_create(hf);
    hb_ot_font_set_funcs(parent);
    hb_font_set_scale(parent, int(f->units_per_EM), int(f->units_per_EM));
    hb_font_t* sub = hb_font_create_sub_font(parent);
    shared.shapingAdvances.assign(size_t(std::max<FT_Long>(f->num_glyphs, 0)), Face::kNoShapingAdvance);
    hb_font_set_funcs(sub, SharedShapingFuncs(), &shared, nullptr);
    shared.featureTags = FeatureTags(hf);
    shared.hbFace = hf;
    shared.hbParent = parent;
    shared.hbFont = sub;
  }
  return static_cast<hb_font_t*>(shared.hbFont);
}

// ProcessFeatures in the engine's order (kuxglue/KuxTypewellFeatures.h): the
// glyphs are read through GlyphAt, shaped with exactly the requested
// features (each over the glyphs the filter admits, its value from
// ChooseAlternate), and every change is reported in input order: one for
// one SubstituteSingle, one for several SubstituteMultiple, several for one
// LigateRange, several for several LigateRange then SubstituteMultiple; then
// each glyph whose placement (a, b) or advance change c is not zero goes to
// AdjustPosition, in the instance's units (y up). A callback answering
// non-zero ends the reporting. The direction word's bit 0 makes the run
// right to left, else the script tag picks the direction (a vertical
// instance runs top to bottom); the results come back in input order.
Err ProcessFeatures(void* inst, glue::YWGlyphAtProc glyphAt, glue::YWSubstituteSingleProc single,
                    glue::YWSubstituteMultipleProc multiple, glue::YWLigateRangeProc ligate,
                    glue::YWLigateComponentsProc, glue::YWGlyphInfoProc, glue::YWNoOperationProc,
                    glue::YWComponentCountProc, glue::YWSetComponentCountProc, glue::YWChooseAlternateProc choose,
                    glue::YWAdjustPositionProc adjust, glue::YWAttachProc, void* work, int32_t scriptTag,
                    int32_t languageTag, const char* tags, int32_t tagCount, int32_t /*mode*/, int32_t direction,
                    int32_t glyphCount, int32_t rangeStart, int32_t rangeEnd, glue::YWRangeFilterProc filter) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (!glyphAt || glyphCount < 0 || tagCount < 0 || (tagCount > 0 && !tags)) return BadParam("feature arguments");
    FT_Face f = FaceOf(i->dict);
    if (!f) return Error(kErrFileError, "cannot open font");
    std::vector<int32_t> input(static_cast<size_t>(glyphCount));
    for (int32_t k = 0; k < glyphCount; ++k) {
      input[size_t(k)] = glyphAt(work, k);
      if (input[size_t(k)] < 0 || input[size_t(k)] >= f->num_glyphs)
        return Error(kErrRange, "glyph ID beyond the glyph count");
    }
    rangeStart = std::clamp(rangeStart, 0, glyphCount);
    rangeEnd = std::clamp(rangeEnd, rangeStart, glyphCount);

    std::vector<hb_feature_t> feats;
    std::unique_lock<std::mutex> g(i->dict->record->face->lock);
    Face& shared = *i->dict->record->face;
    hb_font_t* font = ShapingFont(shared, f);
    const int upem = int(f->units_per_EM);
    for (hb_tag_t tag : shared.featureTags) feats.push_back({tag, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    g.unlock();
    for (int32_t k = 0; k < tagCount; ++k) {
      const hb_tag_t tag = hb_tag_from_string(tags + 4 * k, 4);
      int32_t value = choose ? choose(work, rangeStart, &k, 1) : 1;
      if (value < 1) value = 1;
      for (int32_t a = rangeStart; a < rangeEnd;) {
        if (filter && !filter(work, a, k)) {
          ++a;
          continue;
        }
        int32_t b = a + 1;
        while (b < rangeEnd && (!filter || filter(work, b, k))) ++b;
        const bool whole = a == 0 && b == glyphCount;
        feats.push_back({tag, uint32_t(value), whole ? HB_FEATURE_GLOBAL_START : unsigned(a),
                         whole ? HB_FEATURE_GLOBAL_END : unsigned(b)});
        a = b;
      }
    }

    hb_buffer_t* buf = hb_buffer_create();
    for (int32_t k = 0; k < glyphCount; ++k) hb_buffer_add(buf, GlyphAsCharacter(input[size_t(k)]), unsigned(k));
    hb_buffer_set_content_type(buf, HB_BUFFER_CONTENT_TYPE_UNICODE);
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    hb_script_t script = HB_SCRIPT_COMMON;
    hb_language_t lang = HB_LANGUAGE_INVALID;
    if (scriptTag != 0) {
      if (languageTag == 0 || hb_tag_t(languageTag) == HB_TAG('d', 'f', 'l', 't'))
        script = hb_ot_tag_to_script(hb_tag_t(scriptTag));
      else
        hb_ot_tags_to_script_and_language(hb_tag_t(scriptTag), hb_tag_t(languageTag), &script, &lang);
      if (script == HB_SCRIPT_UNKNOWN) script = HB_SCRIPT_COMMON;
    }
    hb_buffer_set_script(buf, script);
    if (lang != HB_LANGUAGE_INVALID) hb_buffer_set_language(buf, lang);
    // A right-to-left run says so (bit 0), whatever its script tag.
    const hb_direction_t dir = i->vertical       ? HB_DIRECTION_TTB
                               : (direction & 1) ? HB_DIRECTION_RTL
                                                 : hb_script_get_horizontal_direction(script);
    hb_buffer_set_direction(buf, dir == HB_DIRECTION_INVALID ? HB_DIRECTION_LTR : dir);
    g.lock();
    hb_shape(font, buf, feats.data(), unsigned(feats.size()));
    if (HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buf))) hb_buffer_reverse(buf);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    std::vector<int32_t> out(n);
    std::vector<std::array<double, 3>> moves(n);
    for (unsigned k = 0; k < n; ++k) {
      out[k] = int32_t(info[k].codepoint);
      const double nominal = i->vertical ? 0 : double(hb_font_get_glyph_h_advance(font, info[k].codepoint));
      moves[k] = {double(pos[k].x_offset), double(pos[k].y_offset),
                  i->vertical ? 0 : double(pos[k].x_advance) - nominal};
    }
    struct Step {
      int32_t first, inCount, outStart, outCount;
    };
    std::vector<Step> steps;
    for (unsigned a = 0; a < n;) {
      unsigned b = a;
      while (b < n && info[b].cluster == info[a].cluster) ++b;
      const int32_t first = int32_t(info[a].cluster);
      const int32_t next = b < n ? int32_t(info[b].cluster) : glyphCount;
      steps.push_back({first, next - first, int32_t(a), int32_t(b - a)});
      a = b;
    }
    hb_buffer_destroy(buf);
    g.unlock();

    // The client's indices move as glyphs come and go.
    int32_t shift = 0;
    for (const Step& st : steps) {
      const int32_t at = st.first + shift;
      const int32_t* o = out.data() + st.outStart;
      int32_t stop = 0;
      if (st.inCount == 1 && st.outCount == 1) {
        if (o[0] != input[size_t(st.first)] && single) stop = single(work, at, o[0]);
      } else if (st.inCount == 1) {
        if (multiple) stop = multiple(work, at, o, st.outCount);
      } else if (st.outCount == 1) {
        if (ligate) stop = ligate(work, at, at + st.inCount, o[0]);
      } else {
        if (ligate) stop = ligate(work, at, at + st.inCount, o[0]);
        if (!stop && multiple) stop = multiple(work, at, o, st.outCount);
      }
      if (stop) return nullptr;
      shift += st.outCount - st.inCount;
    }
    const double scale = i->matrix[0] / double(upem), vscale = i->matrix[3] / double(upem);
    for (unsigned k = 0; k < n && adjust; ++k) {
      const auto& m = moves[k];
      if (m[0] == 0 && m[1] == 0 && m[2] == 0) continue;
      adjust(work, int32_t(k), float(m[0] * scale), float(m[1] * vscale), float(m[2] * scale));
    }
    return nullptr;
  });
}

// The dictionary of an instance (a count for the caller).
Err InstanceGetFont(void* inst, void** out) noexcept {
  return Guard([&]() -> Err {
    auto* i = As<FontInstance>(inst, Kind::kFontInstance);
    if (!i) return BadObject("font instance");
    if (!out) return BadParam("out");
    *out = Retain(i->dict);
    return nullptr;
  });
}

// A font's file: one path.
Err GetNumPaths(void* dict, int32_t* out) noexcept {
  return Guard([&]() -> Err {
    auto* d = As<FontDict>(dict, Kind::kFontDict);
    if (!d) return BadObject("font");
    if (!out) return BadParam("out");
    *out = 1;
    return nullptr;
  });
}

// (font, n, UTF-16 buffer, capacity in units, out length): the file's path;
// length 0 for an index past the count.
Err GetNthPath(void* dict, int32_t n, char16_t* buffer, int32_t capacity, int32_t* length) noexcept {
  return Guard([&]() -> Err {
    auto* d = As<FontDict>(dict, Kind::kFontDict);
    if (!d) return BadObject("font");
    if (!length || !buffer || capacity <= 0) return BadParam("path buffer");
    *length = 0;
    if (n != 0) return nullptr;
    const std::string& p = d->record->path;
    // UTF-8 to UTF-16.
    std::u16string u;
    for (size_t k = 0; k < p.size();) {
      uint32_t c = uint8_t(p[k]);
      int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
      c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
      for (int e = 1; e <= extra && k + size_t(e) < p.size(); ++e) c = (c << 6) | (uint8_t(p[k + size_t(e)]) & 0x3F);
      k += size_t(extra) + 1;
      if (c >= 0x10000) {
        u += char16_t(0xD7C0 + (c >> 10));
        u += char16_t(0xDC00 | (c & 0x3FF));
      } else {
        u += char16_t(c);
      }
    }
    if (int32_t(u.size()) >= capacity) return Error(kErrRange, "path longer than the buffer");
    std::copy(u.begin(), u.end(), buffer);
    buffer[u.size()] = 0;
    *length = int32_t(u.size());
    return nullptr;
  });
}

}  // namespace

void detail::DestroyShaping(Face& f) {
  if (f.hbFont) hb_font_destroy(static_cast<hb_font_t*>(f.hbFont));
  if (f.hbParent) hb_font_destroy(static_cast<hb_font_t*>(f.hbParent));
  if (f.hbFace) hb_face_destroy(static_cast<hb_face_t*>(f.hbFace));
  f.hbFont = f.hbParent = f.hbFace = nullptr;
  f.shapingAdvances.clear();
}

namespace {

// ---- registration ----------------------------------------------------------------
struct Built {
  const char* iface;
  const char* method;
  void* proc;
};

#define TW(iface, method, fn) \
  Built { iface, method, reinterpret_cast<void*>(&fn) }
const Built kBuilt[] = {
    TW("YWBaseInterface", "AddRef", BaseAddRef),
    TW("YWBaseInterface", "Release", BaseRelease),
    TW("YWFontSetInterface", "NewProc", FontSetNew),
    TW("YWFontSetInterface", "FindFontSimple", FontSetFindFontSimple),
    TW("YWFontSetInterface", "FindFont", FontSetFindFont),
    TW("YWFontSetInterface", "AddFont", FontSetAddFont),
    TW("YWFontSetInterface", "Sync", FontSetSync),
    TW("YWFontSetInterface", "MemberTest", FontSetMemberTest),
    TW("YWFontSetInterface", "FindFontByID", FontSetFindFontByID),
    TW("YWFontDictInterface", "FontValuesNew", FontValuesNew),
    TW("YWFontDictInterface", "FontValuesSetFontName", FontValuesSetFontName),
    TW("YWFontDictInterface", "NewSubstituteFont", NewSubstituteFont),
    TW("YWFontDictInterface", "NewSyntheticFont", NewSyntheticFont),
    TW("YWFontDictInterface", "GetShadowFont", GetShadowFont),
    TW("YWFontDictInterface", "GetFontStatus", GetFontStatus),
    TW("YWFontDictInterface", "GetFontName", GetName<NameKind::kPS>),
    TW("YWFontDictInterface", "GetFamilyName", GetName<NameKind::kFamily>),
    TW("YWFontDictInterface", "GetStyleName", GetName<NameKind::kStyle>),
    TW("YWFontDictInterface", "GetFullName", GetName<NameKind::kFull>),
    TW("YWFontDictInterface", "GetFontTechnology", GetFontTechnology),
    TW("YWFontDictInterface", "GetWritingScript", GetWritingScript),
    TW("YWFontDictInterface", "GetNumCodePages", GetNumCodePages),
    TW("YWFontDictInterface", "GetNthCodePage", GetNthCodePage),
    TW("YWFontDictInterface", "GetNumGlyphs", GetNumGlyphs),
    TW("YWFontDictInterface", "GetNumGlyphNames", GetNumGlyphNames),
    TW("YWFontDictInterface", "GetNthGlyphName", GetNthGlyphName),
    TW("YWFontDictInterface", "StreamFont", StreamFont),
    TW("YWFontDictInterface", "GetNotdefGlyphID", GetNotdefGlyphID),
    TW("YWFontDictInterface", "GetUnitsPerEm", GetUnitsPerEm),
    TW("YWFontDictInterface", "GetHorizontalMetrics", GetHorizontalMetrics),
    TW("YWFontDictInterface", "GetUnderlineInfo", GetUnderlineInfo),
    TW("YWFontDictInterface", "GetIdeoEmBBox", GetIdeoEmBBox),
    TW("YWFontDictInterface", "GetICFBox", GetICFBox),
    TW("YWFontDictInterface", "GetFontBBox", GetFontBBox),
    TW("YWFontDictInterface", "CJKHasPropHorizMetrics", CJKHasPropHorizMetrics),
    TW("YWFontDictInterface", "CJKHasPropVertMetrics", CJKHasPropVertMetrics),
    TW("YWFontDictInterface", "HasOutlines", HasOutlines),
    TW("YWFontDictInterface", "GetPermissions", GetPermissions),
    TW("YWFontDictInterface", "GetSyntheticStyle", GetSyntheticStyle),
    TW("YWFontDictInterface", "GetNumDesignAxes", GetNumDesignAxes),
    TW("YWFontDictInterface", "GetDefaultDesignVector", GetDefaultDesignVector),
    TW("YWFontDictInterface", "GetNumFeatures", GetNumFeatures),
    TW("YWFontDictInterface", "GetNthFeature", GetNthFeature),
    TW("YWFontDictInterface", "HasFeature", HasFeature),
    TW("YWFontDictInterface", "GetGlyphClassValues", GetGlyphClassValues),
    TW("YWFontDictInterface", "GetNumAlternates", GetNumAlternates),
    TW("YWFontDictInterface", "IsFeaturePresent", IsFeaturePresent),
    TW("YWFontDictInterface", "IsScriptPresent", IsScriptPresent),
    TW("YWEncodingInterface", "NewFromPreDefEncoding", NewFromPreDefEncoding),
    TW("YWEncodingInterface", "NewFromCodePage", NewFromCodePage),
    TW("YWEncodingInterface", "GetSFNTEncoding", GetSFNTEncoding),
    TW("YWUniSupportInterface", "ConvertUTF", ConvertUTF),
    TW("YWTranslatorInterface", "NewTranslator", NewTranslator),
    TW("YWTranslatorInterface", "TranslateEncoding", TranslateEncoding),
    TW("YWTranslatorInterface", "TranslateGlyphID", TranslateGlyphID),
    TW("YWFamilyListInterface", "NewList", FamilyListNew),
    TW("YWFamilyListInterface", "GetNumFamilies", FamilyListGetNumFamilies),
    TW("YWFamilyListInterface", "GetNthFamily", FamilyListGetNthFamily),
    TW("YWFamilyInterface", "GetNumFonts", FamilyGetNumFonts),
    TW("YWFamilyInterface", "GetNthFont", FamilyGetNthFont),
    TW("YWFontInstanceInterface", "NewFontInstance", NewFontInstance),
    TW("YWFontInstanceInterface", "GetWritingDirection", GetInstanceWritingDirection),
    TW("YWFontInstanceInterface", "GetGlyphID", GetGlyphID),
    TW("YWFontInstanceInterface", "GetGlyphIDs", GetGlyphIDs),
    TW("YWFontInstanceInterface", "GetNumGlyphIDs", GetNumGlyphIDs),
    TW("YWFontInstanceInterface", "GetWidth", GetWidth),
    TW("YWFontInstanceInterface", "GetWidths", GetWidths),
    TW("YWFontInstanceInterface", "GetBBox", GetBBox),
    TW("YWFontInstanceInterface", "GetBaselineDeltas", GetBaselineDeltas),
    TW("YWFontInstanceInterface", "ApplyFeatures", ApplyFeatures),
    TW("YWFontInstanceInterface", "ProcessFeatures", ProcessFeatures),
    TW("YWFontInstanceInterface", "GetFont", InstanceGetFont),
    TW("YWFontDictInterface", "GetNumPaths", GetNumPaths),
    TW("YWFontDictInterface", "GetNthPath", GetNthPath),
};
#undef TW

// Every procedure outside the built set answers "not supported: <method>".
// One instance per table slot, so each knows its method name.
constexpr size_t kMaxSlots = 512;
const char* g_slotMethod[kMaxSlots];

template <size_t I>
Err NotSupported() noexcept {
  return Error(kErrNotSupported, std::string("not supported: ") + (g_slotMethod[I] ? g_slotMethod[I] : "?"));
}
template <size_t... I>
constexpr std::array<void*, sizeof...(I)> MakeSlots(std::index_sequence<I...>) {
  return {reinterpret_cast<void*>(&NotSupported<I>)...};
}
const auto kSlots = MakeSlots(std::make_index_sequence<kMaxSlots>{});

}  // namespace

namespace detail {
// The text objects (TypewellText.cpp).
bool RegisterTextObjects(LookupProc lookup);
}  // namespace detail

bool Start(LookupProc lookup) {
  if (!lookup) return false;
  using Reg = int32_t (*)(const char*, const char*, const char*, void*);
  auto reg = reinterpret_cast<Reg>(lookup("Kux", "KuxRegisterProcAddress", "KuxRegisterProcAddress"));
  if (!reg) return false;
  g_lookup = lookup;
  size_t slot = 0;
  bool ok = true;
  for (const auto& t : glue::kTypewellTables) {
    for (int32_t i = 0; i < t.count; ++i) {
      const auto& e = t.entries[i];
      void* p = nullptr;
      for (const auto& b : kBuilt)
        if (std::strcmp(b.iface, t.iface) == 0 && std::strcmp(b.method, e.method) == 0) p = b.proc;
      if (!p) {
        if (slot >= kMaxSlots) return false;
        g_slotMethod[slot] = e.method;
        p = kSlots[slot++];
      }
      ok = reg(t.iface, e.method, e.proc, p) == 1 && ok;
    }
  }
  return detail::RegisterTextObjects(lookup) && ok;
}

void* DefaultFontForScript(int32_t engineScript) {
  FontSet s;
  s.list = CurrentFonts(nullptr);
  auto r = Search(s, nullptr, engineScript, kSearchScriptDefault, kAny);
  return r ? DictFor(r) : nullptr;
}

int32_t FontScript(void* dict) {
  auto* d = As<FontDict>(dict, Kind::kFontDict);
  return d ? WritingScriptOf(*d->record) : -1;
}

std::string FontStyleName(void* dict) {
  auto* d = As<FontDict>(dict, Kind::kFontDict);
  return d ? d->record->style : std::string();
}

namespace {

struct OutlineSink {
  std::vector<YWOutlineEntry> out;
  double scale = 1, shear = 0;
  FT_Vector last{};
  bool open = false;
  void Put(int32_t op, std::initializer_list<std::pair<double, double>> pts) {
    YWOutlineEntry e{op, {0, 0, 0, 0, 0, 0}};
    int k = 0;
    for (auto [x, y] : pts) {
      e.pts[k++] = float((x + y * shear) * scale);
      e.pts[k++] = float(y * scale);
    }
    out.push_back(e);
  }
};

int MoveTo(const FT_Vector* to, void* u) {
  auto* s = static_cast<OutlineSink*>(u);
  if (s->open) s->Put(kOpClose, {});
  s->Put(kOpMove, {{double(to->x), double(to->y)}});
  s->last = *to;
  s->open = true;
  return 0;
}
int LineTo(const FT_Vector* to, void* u) {
  auto* s = static_cast<OutlineSink*>(u);
  s->Put(kOpLine, {{double(to->x), double(to->y)}});
  s->last = *to;
  return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* u) {
  auto* s = static_cast<OutlineSink*>(u);
  // The cubic equal to the quadratic: controls two thirds of the way to c.
  double x0 = double(s->last.x), y0 = double(s->last.y);
  double c1x = x0 + 2.0 / 3.0 * (double(c->x) - x0), c1y = y0 + 2.0 / 3.0 * (double(c->y) - y0);
  double c2x = double(to->x) + 2.0 / 3.0 * (double(c->x) - double(to->x));
  double c2y = double(to->y) + 2.0 / 3.0 * (double(c->y) - double(to->y));
  s->Put(kOpCurve, {{c1x, c1y}, {c2x, c2y}, {double(to->x), double(to->y)}});
  s->last = *to;
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
  auto* s = static_cast<OutlineSink*>(u);
  s->Put(kOpCurve, {{double(c1->x), double(c1->y)}, {double(c2->x), double(c2->y)}, {double(to->x), double(to->y)}});
  s->last = *to;
  return 0;
}

}  // namespace

int32_t GetUnitAdvance(void* inst, int32_t glyph, float* x, float* y) {
  auto* i = As<FontInstance>(inst, Kind::kFontInstance);
  if (!i) return kErrBadObject;
  if (!x || !y) return kErrBadParameter;
  FontInstance unit;
  unit.dict = i->dict;
  unit.vertical = i->vertical;
  unit.design = i->design;
  Err e = Advance(unit, glyph, x, y);
  unit.dict = nullptr;  // not counted by this temporary
  if (!e) return 0;
  glue::KuxErrorRef ref = static_cast<glue::KuxErrorRef>(e);
  try {
    glue::KuxCheck(ref);
  } catch (...) {
  }
  return kErrRange;
}

int32_t GetGlyphOutline(void* inst, int32_t glyph, YWOutlineEntry* entries, int32_t capacity, int32_t* count) {
  auto* i = As<FontInstance>(inst, Kind::kFontInstance);
  if (!i) return kErrBadObject;
  if (!count || capacity < 0 || (capacity > 0 && !entries)) return kErrBadParameter;
  *count = 0;
  FT_Face f = FaceOf(i->dict);
  if (!f) return kErrFileError;
  Face& face = *i->dict->record->face;
  std::lock_guard<std::mutex> g(face.lock);
  if (glyph < 0 || glyph >= f->num_glyphs) return kErrRange;
  // At the default design the answer never changes: it is made once.
  const bool fixed = AtDefaultDesign(f, i->design);
  const std::pair<int32_t, int32_t> key{glyph, i->dict->synthetic};
  // The entries, or kErrRange with the count needed when they do not fit.
  auto answer = [&](const std::vector<YWOutlineEntry>& made) -> int32_t {
    *count = int32_t(made.size());
    if (*count > kMaxOutlineEntries || *count > capacity) return kErrRange;
    std::copy(made.begin(), made.end(), entries);
    return 0;
  };
  if (fixed) {
    auto known = face.defaultOutlines.find(key);
    if (known != face.defaultOutlines.end()) return answer(known->second);
  }
  DesignScope axes(f, i->design);
  if (FT_Load_Glyph(f, FT_UInt(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      f->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return kErrFileError;
  FT_Outline* o = &f->glyph->outline;
  if (i->dict->synthetic & kSyntheticBitBold) FT_Outline_EmboldenXY(o, FT_Pos(kBoldStrengthEm * f->units_per_EM), 0);
  OutlineSink sink;
  sink.scale = 1.0 / f->units_per_EM;
  sink.shear = (i->dict->synthetic & kSyntheticBitItalic) ? kItalicShear : 0.0;
  FT_Outline_Funcs funcs{&MoveTo, &LineTo, &ConicTo, &CubicTo, 0, 0};
  if (FT_Outline_Decompose(o, &funcs, &sink) != 0) return kErrFileError;
  if (sink.open) sink.Put(kOpClose, {});
  if (fixed) return answer(face.defaultOutlines[key] = std::move(sink.out));
  return answer(sink.out);
}

void AddRef(void* o) { Retain(o); }
void Release(void* o) { Drop(o); }

int32_t testing::ShapingCategoryOf(uint32_t u) {
  return int32_t(GlyphGeneralCategory(GlyphUnicodeFuncs(), u, nullptr));
}

}  // namespace Typewell
