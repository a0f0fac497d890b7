/*
 * Streams an engine font into a temporary source file, then has the cfembed library write a subset
 * of it to the output stream. MakeSubset drives the run: it fills a SubsetSpec with glyphs first,
 * then with the kern pairs that depend on them, and passes it to cfembed_make_subset. The library
 * calls back through OpenStream and the small stream functions, which work on the SubsetStream
 * members of the same SubsetFont. Engine errors travel as CKuxError and end as result 5.
 */
#include "svgmodel/SubsetFont.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <Typewell/Typewell.h>

#include "fontlibs/cfembed.h"

using KUX_NS::CKuxError;
using KUX_NS::CKuxStringAtom;
using KUX_NS::KuxProc;
using KUX_NS::YWObject;

namespace {

// 0 leaves the library's own year in force; MakeSubset passes on other values.
int gSvgYear = 0;
bool gFailMakeSubset = false;
// Makes the adaptor offer one byte less than it was given, so the short-write error can be
// provoked.
bool gShortSourceWrites = false;
std::vector<float> gLastDesign;

// One procedure of a font-engine table; a missing table throws.
template <class F>
F Proc(KuxProc* (*table)(), int32_t index) {
  // The cast is unchecked: F has to match the signature of the procedure at this index exactly.
  KuxProc* t = table();
  if (!t) KUX_NS::ThrowMissingInterface();
  return reinterpret_cast<F>(t[index]);
}

// Calls a font-engine procedure; its error is thrown as CKuxError.
template <class... A>
void Engine(KuxProc* (*table)(), int32_t index, A... args) {
  // The signature is deduced from the arguments, so callers spell out types such as int32_t(0) or
  // static_cast<const float*>(nullptr). A bare nullptr would deduce a different parameter type.
  auto p = Proc<KUX_NS::KuxErrorRef (*)(A...)>(table, index);
  KUX_NS::KuxCheck(p(args...));
}

YWObject AddRef(YWObject o) {
  if (!o) return o;
  return Proc<YWObject (*)(YWObject)>(&KUX_NS::GetTypewellBaseProcs, KUX_NS::TypewellBase::kAddRef)(o);
}
// Can throw when the base table is missing, which is why the destructors that call it catch
// everything.
void Release(YWObject o) {
  if (o) Proc<void (*)(YWObject)>(&KUX_NS::GetTypewellBaseProcs, KUX_NS::TypewellBase::kRelease)(o);
}

// Holds one engine object and releases it.
struct Held {
  YWObject object = nullptr;
  ~Held() {
    try {
      Release(object);
    } catch (...) {
    }
  }
};

// FontStream is just a handle: OpenStream casts a SubsetStream* to it, and this undoes the cast.
SubsetStream* AsStream(FontStream* s) { return reinterpret_cast<SubsetStream*>(s); }

int Seek(FontStreamCallbacks*, FontStream* s, long offset) { return AsStream(s)->Seek(offset); }
long Tell(FontStreamCallbacks*, FontStream* s) { return long(AsStream(s)->Tell()); }
// Hands out a pointer into the stream's own buffer, not a copy. A later read, write or close on
// that stream can change or free those bytes.
size_t Read(FontStreamCallbacks*, FontStream* s, char** data) { return AsStream(s)->Read(data); }
size_t Write(FontStreamCallbacks*, FontStream* s, size_t count, const char* bytes) {
  return AsStream(s)->Write(count, bytes);
}
// Maps the stream's -1 to 1 for the library. On a memory stream Close does nothing, so the written
// bytes outlive the library's close.
int Close(FontStreamCallbacks*, FontStream* s) { return AsStream(s)->Close() == -1 ? 1 : 0; }

// Frees what BuildGlyphList and CollectKernPairs allocated; font_name is borrowed and is left
// alone. A half-filled name list is fine, because its zeroed slots end the loop. The final reset
// makes a second call harmless.
void FreeSpec(SubsetSpec& spec) {
  free(const_cast<SubsetGlyph*>(spec.glyphs));
  if (spec.glyph_names) {
    for (const char* const* n = spec.glyph_names; *n; ++n) free(const_cast<char*>(*n));
    free(const_cast<const char**>(spec.glyph_names));
  }
  free(const_cast<SubsetKernPair*>(spec.kern_pairs));
  spec = SubsetSpec{};
}

template <class T>
T* Allocate(size_t count) {
  // calloc may return null for zero elements, so one is requested instead; null then means that
  // memory ran out.
  void* p = calloc(count ? count : 1, sizeof(T));
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

namespace SubsetFontTesting {
void SetSvgYear(int year) { gSvgYear = year; }
void FailMakeSubset(bool fail) { gFailMakeSubset = fail; }
void ShortSourceWrites(bool on) { gShortSourceWrites = on; }
// The pointer goes stale once another MakeSubset call clears or refills the vector.
const float* LastDesignVector(int32_t* count) {
  if (count) *count = int32_t(gLastDesign.size());
  return gLastDesign.empty() ? nullptr : gLastDesign.data();
}
}  // namespace SubsetFontTesting

// The engine writes the font's data through this into `source`.
class SubsetFont::SubsetStreamAdaptor : public KUX_NS::KuxClientSimpleStream {
public:
  explicit SubsetStreamAdaptor(SubsetFont* owner) : owner_(owner) {}
  int32_t Read(void*, int32_t) override { return 0; }
  void Write(const void* bytes, int32_t count) override {
    // A negative count becomes 0, which writes nothing and raises no error.
    const size_t want = count > 0 ? size_t(count) : 0;
    const size_t given = gShortSourceWrites && want > 0 ? want - 1 : want;
    // Compared with the full count, not with the shortened one, so a single lost byte throws and
    // MakeSubset returns 5.
    if (owner_->source.Write(given, static_cast<const char*>(bytes)) < want)
      throw CKuxError("font stream write error.", "SVGEmitLibrary", reinterpret_cast<void*>(intptr_t(1)));
  }

private:
  SubsetFont* owner_;
};

SubsetFont::SubsetFont(YWObject font, int32_t technology_, int32_t svgFont_)
    : technology(technology_), svgFont(svgFont_), font_(AddRef(font)) {}

SubsetFont::~SubsetFont() {
  // Each release has its own try block: a failure on the translator must not skip the streams or
  // the font reference. Dispose closes files without deleting them.
  try {
    Release(translator);
  } catch (...) {
  }
  for (SubsetStream* s : {&source, &output, &scratch21, &scratch22, &scratch17, &scratch18}) s->Dispose();
  try {
    Release(font_);
  } catch (...) {
  }
}

void SubsetFont::SetGlyphList(const uint32_t* values, int32_t count) {
  // The array is borrowed and has to stay alive until MakeSubset has run. A null pointer selects
  // the font's own glyphs, while a non-null one with count 0 gives an empty glyph list.
  glyphList_ = values;
  glyphListCount_ = values ? std::max(0, count) : 0;
}

// One callback covers allocating, resizing and freeing. Size 0 is handled apart because realloc
// with size 0 behaves differently between C libraries.
void* ManageFontMemory(FontMemoryCallbacks*, void* block, size_t size) {
  if (size == 0) {
    free(block);
    return nullptr;
  }
  return realloc(block, size);
}

// Reads the digit runs of a font name as axis values, skipping a run at the very start.
// "Foo_400_600_" gives values[0] = 400 and values[1] = 600. Axes without a run, or with a run
// equal to 0, keep the value the caller put there.
void ParseDesignCoordinates(const char* text, float* values, int32_t count) {
  if (!text || !values) return;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* p = text;
  while (digit(*p)) ++p;
  while (*p && !digit(*p)) ++p;
  for (int32_t i = 0; i < count; ++i) {
    // Digits stop being added once value reaches 100000000, so it never exceeds 999999999 and fits
    // a 32-bit unsigned long.
    unsigned long value = 0;
    while (digit(*p)) {
      // A run too long for a float is still read to its end.
      if (value < 100000000ul) value = value * 10 + unsigned(*p - '0');
      ++p;
    }
    if (value != 0) values[i] = float(value);
    while (*p && !digit(*p)) ++p;
  }
}

// The OpenType script tag of a character of the scripts whose fonts keep
// kerning under their own entry; "DFLT" for any other (digits, punctuation,
// symbols).
static const char* KernScriptOf(uint32_t c) {
  struct Range {
    uint32_t first, last;
    const char* tag;
  };
  // Both ends are inclusive. The Latin rows leave out 0x00D7 and 0x00F7, the multiplication and
  // division signs, which therefore get DFLT.
  static constexpr Range kRanges[] = {
      {'A', 'Z', "latn"},       {'a', 'z', "latn"},       {0x00AA, 0x00AA, "latn"}, {0x00BA, 0x00BA, "latn"},
      {0x00C0, 0x00D6, "latn"}, {0x00D8, 0x00F6, "latn"}, {0x00F8, 0x024F, "latn"}, {0x0370, 0x03FF, "grek"},
      {0x0400, 0x052F, "cyrl"}, {0x0591, 0x05F4, "hebr"}, {0x0600, 0x06FF, "arab"}, {0x0750, 0x077F, "arab"},
      {0x0900, 0x097F, "deva"}, {0x0E00, 0x0E7F, "thai"}, {0x1E00, 0x1EFF, "latn"}, {0x1F00, 0x1FFF, "grek"},
      {0xFB00, 0xFB06, "latn"}, {0xFB1D, 0xFB4F, "hebr"}, {0xFB50, 0xFDFF, "arab"}, {0xFE70, 0xFEFF, "arab"},
  };
  for (const Range& r : kRanges)
    if (c >= r.first && c <= r.last) return r.tag;
  return "DFLT";
}

// Turns an em fraction into font units and keeps the low 16 bits as two's complement. With scale
// 1000, -0.05 gives -50, stored as 0xFFCE and read back as -50. Larger results wrap instead of
// being clamped.
int16_t KernPairValue(double em, double scale) {
  const long long units = std::llround(em * scale);
  return int16_t(uint16_t(uint64_t(units) & 0xFFFFu));
}

FontStream* SubsetFont::OpenStream(FontStreamCallbacks* callbacks, int id, size_t) {
  // direct_ctx is the `this` pointer that MakeSubset put into the callback record.
  auto* self = static_cast<SubsetFont*>(callbacks->direct_ctx);
  SubsetStream* s = nullptr;
  switch (id) {
    case CFEMBED_SRC_STREAM_ID:
      // "r+b" keeps the content: MakeSubset has already written and closed this file, and
      // truncating it would lose the font.
      s = &self->source;
      if (!s->Usable()) s->Open("r+b");
      break;
    case 16:
    case CFEMBED_DST_STREAM_ID:
      // The library and the SVG-font writer share the one output.
      s = &self->output;
      if (!s->Usable()) s->Open("w+b");
      break;
    case 17:
    case 18:
    case CFEMBED_TMP1_STREAM_ID:
    case CFEMBED_TMP12_STREAM_ID:
      // Each scratch id has a stream of its own, created on first request, so the library can hold
      // several open together.
      s = id == 17 ? &self->scratch17 : id == 18 ? &self->scratch18 : id == 21 ? &self->scratch21 : &self->scratch22;
      if (!s->Usable()) s->OpenTemporary("svg", "tmp", true);
      break;
    default: return nullptr;
  }
  return s->Usable() ? reinterpret_cast<FontStream*>(s) : nullptr;
}

void SubsetFont::BuildGlyphList(SubsetSpec& spec) {
  FreeSpec(spec);
  spec.font_name = fontName;
  int32_t names = 0;
  Engine(&KUX_NS::GetTypewellFontDictProcs, KUX_NS::TypewellFontDict::kGetNumGlyphNames, font_, &names);
  // With copied names the glyph total is the number of names; otherwise the engine's glyph count
  // is used.
  if (technology != 1 && names > 0) {
    auto** list = Allocate<char*>(size_t(names) + 1);
    // Stored in the spec before it is filled, so that FreeSpec can release a partial list if a
    // later call throws.
    spec.glyph_names = list;
    for (int32_t i = 0; i < names; ++i) {
      KUX_NS::KuxStringAtomRef atom = nullptr;
      Engine(&KUX_NS::GetTypewellFontDictProcs, KUX_NS::TypewellFontDict::kGetNthGlyphName, font_, i, &atom,
             int32_t(0));
      CKuxStringAtom name(atom, true);
      // A null text becomes an empty string, since a null entry would end the list early.
      list[i] = strdup(name.c_str() ? name.c_str() : "");
      if (!list[i]) throw std::bad_alloc();
    }
    glyphTotal = names;
  } else {
    Engine(&KUX_NS::GetTypewellFontDictProcs, KUX_NS::TypewellFontDict::kGetNumGlyphs, font_, &glyphTotal);
  }
  const int32_t count = glyphList_ ? glyphListCount_ : std::max(0, glyphTotal);
  auto* glyphs = Allocate<SubsetGlyph>(size_t(count));
  spec.glyphs = glyphs;
  if (glyphList_) {
    // Each value packs the glyph ID in the high half and the character in the low half: 0x00240041
    // is glyph 36 with code 0x41, 'A'.
    for (int32_t i = 0; i < count; ++i)
      glyphs[i] = SubsetGlyph{0, uint16_t(glyphList_[i] >> 16), glyphList_[i] & 0xFFFFu};
    spec.glyph_count = count;
    return;
  }
  // Only glyphs with a Unicode value are kept; a glyph the engine cannot
  // answer for is dropped alone.
  int32_t kept = 0;
  // Fetched with Proc and not called through Engine, which would throw and end the whole run at
  // the first failing glyph.
  auto translate = Proc<KUX_NS::KuxErrorRef (*)(YWObject, int32_t, int32_t*, uint32_t*)>(
      &KUX_NS::GetTypewellTranslatorProcs, KUX_NS::TypewellTranslator::kTranslateGlyphID);
  // Without a translator the loop does not run and the spec ends up with no glyphs.
  for (int32_t g = 0; g < count && translator; ++g) {
    int32_t found = 0;
    uint32_t code = 0;
    if (KUX_NS::KuxErrorRef e = translate(translator, g, &found, &code)) {
      CKuxError dropped(e);
      continue;
    }
    if (found) glyphs[kept++] = SubsetGlyph{0, uint16_t(g), code};
  }
  spec.glyph_count = kept;
}

// Applies the "kern" feature to every ordered pair of the chosen glyphs and records the pairs it
// moves. Both orders are tried because "AV" and "VA" may differ, so the cost grows with the square
// of the count: 200 glyphs take 40000 calls.
void SubsetFont::CollectKernPairs(SubsetSpec& spec) {
  Held encoding, instance;
  Engine(&KUX_NS::GetTypewellEncodingProcs, KUX_NS::TypewellEncoding::kNewFromPreDefEncoding, &encoding.object,
         int32_t(Typewell::kEncodingSingleByte));
  // With an identity matrix the positions come back as fractions of an em, which KernPairValue
  // then scales.
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  Engine(&KUX_NS::GetTypewellFontInstanceProcs, KUX_NS::TypewellFontInstance::kNewFontInstance, &instance.object, font_,
         identity, int32_t(0), encoding.object, static_cast<const float*>(nullptr), int32_t(0), int32_t(15));
  if (!instance.object) return;
  int32_t has = 0;
  Engine(&KUX_NS::GetTypewellFontDictProcs, KUX_NS::TypewellFontDict::kHasFeature, font_, "kern", &has);
  if (!has) return;
  int32_t unitsPerEm = 0;
  Engine(&KUX_NS::GetTypewellFontDictProcs, KUX_NS::TypewellFontDict::kGetUnitsPerEm, font_, &unitsPerEm);
  // Falls back to a fixed em size when the engine reports none, so the scale is never zero.
  const double scale = unitsPerEm > 0 ? unitsPerEm : technology == 1 ? 2048 : 1000;

  auto apply = Proc<KUX_NS::KuxErrorRef (*)(YWObject, YWGlyphRecord*, int32_t, int32_t, const YWFeatureRequest*,
                                            int32_t*, int32_t*)>(&KUX_NS::GetTypewellFontInstanceProcs,
                                                                 KUX_NS::TypewellFontInstance::kApplyFeatures);
  const uint32_t ranges[2] = {0, 1};
  YWFeatureRequest request{
      1, "kern", ranges, nullptr, {'D', 'F', 'L', 'T'}, {'d', 'f', 'l', 't'}, kFeaturePositions, nullptr, nullptr};
  std::vector<SubsetKernPair> pairs;
  const int32_t n = spec.glyph_count;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b < n; ++b) {
      // The pair is kerned as the text would shape it: under the script of
      // its first letter, else of its second, DFLT when neither has one.
      const char* script = KernScriptOf(spec.glyphs[a].code);
      // For "1" followed by "V" the digit gives DFLT, so the second letter decides and the pair is
      // shaped as latn.
      if (std::memcmp(script, "DFLT", 4) == 0) script = KernScriptOf(spec.glyphs[b].code);
      std::memcpy(request.script, script, 4);
      // Built anew for each pair, because the engine writes its positions into the records.
      YWGlyphRecord run[2] = {{spec.glyphs[a].glyph, 0, 0, 0, 0}, {spec.glyphs[b].glyph, 0, 0, 0, 0}};
      int32_t done = 0, needed = 0;
      KUX_NS::KuxCheck(apply(instance.object, run, 2, 2, &request, &done, &needed));
      if (!done || (run[1].x == 0 && run[1].y == 0)) continue;
      pairs.push_back(SubsetKernPair{spec.glyphs[a].glyph, spec.glyphs[b].glyph, KernPairValue(run[1].x, scale)});
    }
  if (pairs.empty()) return;
  // Copied out of the vector into a calloc block, since FreeSpec releases the pairs with free.
  auto* out = Allocate<SubsetKernPair>(pairs.size());
  std::memcpy(out, pairs.data(), pairs.size() * sizeof(SubsetKernPair));
  spec.kern_pairs = out;
  spec.kern_count = int32_t(pairs.size());
}

void SubsetFont::CloseAndDeleteAll() {
  for (SubsetStream* s : {&output, &source, &scratch21, &scratch22, &scratch17, &scratch18}) s->CloseAndDelete();
}

// Returns 0 on success, or when there is no font or font name, and 5 on failure. Exceptions other
// than CKuxError go on to the caller.
int32_t SubsetFont::MakeSubset() {
  if (!font_ || !fontName) return 0;
  output.SetName(outputPath);
  if (!source.OpenTemporary("svg", "tmp", true)) return 5;
  SubsetSpec spec{};
  float* design = nullptr;
  gLastDesign.clear();
  try {
    {
      // The inner scope lets go of the engine's stream before the source is closed below.
      KUX_NS::KuxContainerRef stream(KUX_NS::KuxSimpleStreamFromAdaptor(new SubsetStreamAdaptor(this)), true);
      if (!stream.Get()) KUX_NS::ThrowMissingInterface();
      Engine(&KUX_NS::GetTypewellFontDictProcs, KUX_NS::TypewellFontDict::kStreamFont, font_,
             static_cast<void*>(stream.Get()), int32_t(1));
    }
    // Complete on disk: the library reopens it by name.
    source.Close();

    int32_t axes = 0;
    Engine(&KUX_NS::GetTypewellFontDictProcs, KUX_NS::TypewellFontDict::kGetNumDesignAxes, font_, &axes);
    if (axes >= 1) {
      // Four slots whatever the axis count, because the engine is told the array holds four. They
      // start at 0, so an axis the name does not give is still 0 when the engine receives them.
      design = Allocate<float>(4);
      const int32_t used = std::min(axes, int32_t(4));
      ParseDesignCoordinates(fontName, design, used);
      int32_t filled = 0;
      Engine(&KUX_NS::GetTypewellFontDictProcs, KUX_NS::TypewellFontDict::kGetDefaultDesignVector, font_, design,
             int32_t(4), &filled);
      gLastDesign.assign(design, design + used);
    }

    FontMemoryCallbacks memory{this, &ManageFontMemory};
    FontStreamCallbacks streams{this, nullptr, &SubsetFont::OpenStream, &Seek, &Tell, &Read, &Write, nullptr, &Close};
    // Has to come before CollectKernPairs, which reads the glyphs, and before flags and reader_arg
    // are set, because it resets the spec.
    BuildGlyphList(spec);
    CollectKernPairs(spec);
    spec.font_name = fontName;

    // Starts as a failure, so a context that cannot be created also leads to result 5.
    int status = 1;
    if (cfembedCtx context = cfembed_new(&memory, &streams, CFEMBED_VERSION, FONTLIB_CHECK_ARGS)) {
      spec.reader_arg = design;
      if (svgFont == 1) {
        spec.flags |= SubsetSvgMode;
        if (vertical) spec.flags |= SubsetVertical;
        cfembed_set_option(context, outputPath ? 40 : 8);
      } else {
        // A viewer shapes the text with the compact font itself.
        spec.flags |= SubsetCarryLayout;
      }
      if (gSvgYear) cfembed_set_svg_year(context, gSvgYear);
      status = gFailMakeSubset ? 1 : cfembed_make_subset(context, &spec, nullptr);
      cfembed_free(context);
    }
    FreeSpec(spec);
    free(design);
    design = nullptr;
    int32_t result = 0;
    if (status != 0) {
      // A failed run leaves no partial output. After success the output is kept and just the
      // working streams below are deleted.
      output.CloseAndDelete();
      result = 5;
    }
    for (SubsetStream* s : {&source, &scratch21, &scratch22, &scratch17, &scratch18}) s->CloseAndDelete();
    return result;
  } catch (const CKuxError&) {
    FreeSpec(spec);
    free(design);
    CloseAndDeleteAll();
    return 5;
  } catch (...) {
    // Covers failures such as bad_alloc from Allocate: the two local allocations are freed and the
    // exception continues.
    FreeSpec(spec);
    free(design);
    throw;
  }
}
