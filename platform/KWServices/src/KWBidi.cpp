// Bidi resolution from classes and the Windows code pages, over ICU.
#include "KWServices/KWServices.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unorm2.h>

#include <hb-ot.h>
#include <hb.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace KWServices;

// The services' class of each ICU direction, in ICU's order.
constexpr uint16_t kServicesClassOfICU[] = {
    kBidiL,   kBidiR,   kBidiEN, kBidiES,  kBidiET,  kBidiAN,  kBidiCS,  kBidiB,
    kBidiS,   kBidiWS,  kBidiON, kBidiLRE, kBidiLRO, kBidiAL,  kBidiRLE, kBidiRLO,
    kBidiPDF, kBidiNSM, kBidiBN, kBidiFSI, kBidiLRI, kBidiRLI, kBidiPDI,
};
constexpr int32_t kNumClasses = int32_t(sizeof kServicesClassOfICU / sizeof kServicesClassOfICU[0]);
static_assert(kNumClasses == U_CHAR_DIRECTION_COUNT);
constexpr int32_t kLastClass = kBidiPDI;

// ICU's direction of a services class; -1 for a number that names none.
int32_t ICUDirectionOf(uint16_t cls) {
  static const auto table = [] {
    std::array<int8_t, kLastClass + 1> t;
    t.fill(-1);
    for (int32_t d = 0; d < kNumClasses; ++d) t[kServicesClassOfICU[d]] = int8_t(d);
    return t;
  }();
  return cls <= kLastClass ? table[cls] : -1;
}

// Each class travels as one private-use character, so no character data of
// the caller's text reaches ICU: the callback turns it back into the class.
constexpr UChar32 kClassBase = 0xE000;

UCharDirection ClassCallback(const void*, UChar32 c) {
  if (c >= kClassBase && c < kClassBase + kNumClasses) return UCharDirection(c - kClassBase);
  return UCharDirection(U_BIDI_CLASS_DEFAULT);
}

struct BidiDeleter {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

// ICU resolves an isolate initiator or a PDI under a directional override
// as a neutral, where the override makes it strong (R or L) at the
// embedding level around it. The explicit levels are simulated here to
// find those characters, their level and override, and their level is set
// as a strong character's; a trailing run that rule L1 resets is left as
// ICU answers it.
void ApplyOverridesToIsolates(const uint16_t* classes, int32_t count, int32_t rightToLeft, uint8_t* levels) {
  struct Entry {
    uint8_t level;
    uint8_t override;  // 0 neutral, else kBidiL or kBidiR
    bool isolate;
  };
  constexpr int32_t kMaxDepth = 125;
  std::vector<Entry> stack{{uint8_t(rightToLeft ? 1 : 0), 0, false}};
  int32_t overflowIsolates = 0, overflowEmbeddings = 0, validIsolates = 0;
  struct Found {
    int32_t index;
    Entry at;
  };
  std::vector<Found> found;
  auto odd = [](int32_t l) { return uint8_t((l + 1) | 1); };
  auto even = [](int32_t l) { return uint8_t((l + 2) & ~1); };
  // FSI: the direction of the first strong character up to its PDI.
  auto firstStrongIsR = [&](int32_t from) {
    int32_t depth = 0;
    for (int32_t j = from; j < count; ++j) {
      const uint16_t c = classes[j];
      if (c == kBidiLRI || c == kBidiRLI || c == kBidiFSI)
        ++depth;
      else if (c == kBidiPDI && depth-- == 0)
        break;
      else if (c == kBidiB)
        break;
      else if (depth == 0 && c == kBidiL)
        return false;
      else if (depth == 0 && (c == kBidiR || c == kBidiAL))
        return true;
    }
    return false;
  };
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t c = classes[i];
    const Entry top = stack.back();
    switch (c) {
      case kBidiRLE:
      case kBidiLRE:
      case kBidiRLO:
      case kBidiLRO: {
        const uint8_t level = (c == kBidiRLE || c == kBidiRLO) ? odd(top.level) : even(top.level);
        if (level <= kMaxDepth && overflowIsolates == 0 && overflowEmbeddings == 0)
          stack.push_back({level, uint8_t(c == kBidiRLO ? kBidiR : c == kBidiLRO ? kBidiL : 0), false});
        else if (overflowIsolates == 0)
          ++overflowEmbeddings;
        break;
      }
      case kBidiRLI:
      case kBidiLRI:
      case kBidiFSI: {
        found.push_back({i, top});
        const bool rtl = c == kBidiRLI || (c == kBidiFSI && firstStrongIsR(i + 1));
        const uint8_t level = rtl ? odd(top.level) : even(top.level);
        if (level <= kMaxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
          ++validIsolates;
          stack.push_back({level, 0, true});
        } else {
          ++overflowIsolates;
        }
        break;
      }
      case kBidiPDI:
        if (overflowIsolates > 0) {
          --overflowIsolates;
        } else if (validIsolates > 0) {
          overflowEmbeddings = 0;
          while (!stack.back().isolate) stack.pop_back();
          stack.pop_back();
          --validIsolates;
        }
        found.push_back({i, stack.back()});
        break;
      case kBidiPDF:
        if (overflowIsolates == 0) {
          if (overflowEmbeddings > 0)
            --overflowEmbeddings;
          else if (!top.isolate && stack.size() >= 2)
            stack.pop_back();
        }
        break;
      case kBidiB:
        stack.resize(1);
        overflowIsolates = overflowEmbeddings = validIsolates = 0;
        break;
      default: break;
    }
  }
  if (found.empty()) return;
  // Rule L1's trailing runs: white space, isolate controls and removed
  // controls before a segment or paragraph separator or the text's end.
  std::vector<bool> trailing(size_t(count) + 1, false);
  trailing[size_t(count)] = true;
  for (int32_t i = count - 1; i >= 0; --i) {
    const uint16_t c = classes[i];
    if (c == kBidiS || c == kBidiB) {
      trailing[size_t(i)] = true;
      continue;
    }
    const bool resettable = c == kBidiWS || c == kBidiFSI || c == kBidiLRI || c == kBidiRLI || c == kBidiPDI ||
                            c == kBidiBN || c == kBidiLRE || c == kBidiRLE || c == kBidiLRO || c == kBidiRLO ||
                            c == kBidiPDF;
    trailing[size_t(i)] = resettable && trailing[size_t(i) + 1];
  }
  for (const Found& f : found) {
    if (f.at.override == 0 || trailing[size_t(f.index)]) continue;
    const uint8_t e = f.at.level;
    levels[f.index] = f.at.override == kBidiR ? uint8_t(e | 1) : uint8_t((e + 1) & ~1);
  }
}

}  // namespace

int32_t KWUDGetCharacterProperty(uint32_t codePoint, int32_t property, void* out, int32_t size) {
  if (!out || codePoint > 0x10FFFF) return kErrBadParameter;
  if (property == kPropertyScriptTag && size == 4) {
    char tag[4] = {};
    const hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), hb_codepoint_t(codePoint));
    if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN) {
      hb_tag_t tags[3] = {};
      unsigned count = 3;
      hb_ot_tags_from_script_and_language(script, HB_LANGUAGE_INVALID, &count, tags, nullptr, nullptr);
      // The script's first-generation tag ("deva", not "dev2" or "dev3"): the
      // same whatever tags a newer HarfBuzz knows; the shaper maps it back
      // to the script and picks the font's own tag.
      if (count > 0) hb_tag_to_string(tags[count - 1], tag);
    }
    std::memcpy(out, tag, 4);
    return kOK;
  }
  if (property != kPropertyBidiClass || size != 2) return kErrBadParameter;
  const uint16_t cls = kServicesClassOfICU[u_charDirection(UChar32(codePoint))];
  std::memcpy(out, &cls, 2);
  return kOK;
}

uint32_t KWUDComposePair(uint32_t base, uint32_t mark) {
  UErrorCode st = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&st);
  if (U_FAILURE(st) || base > 0x10FFFF || mark > 0x10FFFF) return 0;
  const UChar32 composed = unorm2_composePair(nfc, UChar32(base), UChar32(mark));
  return composed < 0 ? 0 : uint32_t(composed);
}

int32_t KWDSResolveDirections(int32_t rightToLeft, const uint16_t* classes, uint8_t* levels,
                              const uint16_t* /*overrides*/, int32_t count, const uint16_t* /*languages*/, int32_t) {
  if (count < 0 || (count > 0 && (!classes || !levels))) return kErrBadParameter;
  if (count == 0) return kOK;
  // A second paragraph of one L and one R follows the caller's: ICU skips
  // resolving a text of one direction and would answer the paragraph level
  // for every position; the sentinel makes it resolve every level.
  std::vector<UChar> text(static_cast<size_t>(count) + 3);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t d = ICUDirectionOf(classes[i]);
    if (d < 0) return kErrBadParameter;
    text[size_t(i)] = UChar(kClassBase + d);
  }
  text[size_t(count)] = UChar(kClassBase + U_BLOCK_SEPARATOR);
  text[size_t(count) + 1] = UChar(kClassBase + U_LEFT_TO_RIGHT);
  text[size_t(count) + 2] = UChar(kClassBase + U_RIGHT_TO_LEFT);
  const int32_t length = count + 3;
  UErrorCode st = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_openSized(length, 0, &st));
  if (U_FAILURE(st)) return kErrOutOfMemory;
  ubidi_setClassCallback(bidi.get(), &ClassCallback, nullptr, nullptr, nullptr, &st);
  ubidi_setPara(bidi.get(), text.data(), length, rightToLeft ? 1 : 0, nullptr, &st);
  const UBiDiLevel* got = ubidi_getLevels(bidi.get(), &st);
  if (U_FAILURE(st) || !got) return kErrConversion;
  std::memcpy(levels, got, size_t(count));
  ApplyOverridesToIsolates(classes, count, rightToLeft, levels);
  return kOK;
}

int32_t KWDSReorder(const uint8_t* levels, int32_t* order, int32_t count) {
  if (count < 0 || (count > 0 && (!levels || !order))) return KWServices::kErrBadParameter;
  for (int32_t i = 0; i < count; ++i)
    if (levels[i] > UBIDI_MAX_EXPLICIT_LEVEL + 1) return KWServices::kErrBadParameter;
  if (count > 0) ubidi_reorderVisual(levels, count, order);
  return KWServices::kOK;
}

namespace {

bool KnownPage(int32_t cp) {
  return cp == 874 || cp == 932 || cp == 936 || cp == 949 || cp == 950 || (cp >= 1250 && cp <= 1258);
}

bool SingleByte(int32_t cp) { return cp == 874 || cp >= 1250; }
// ICU fills the bytes a single-byte page leaves undefined with C1 controls
// and private-use characters; the pages themselves have no such characters.
bool Placeholder(char16_t u) { return (u >= 0x80 && u < 0xA0) || (u >= 0xE000 && u < 0xF900); }
// Bytes ICU's table maps that the page's published table leaves undefined.
bool Undefined(int32_t cp, char16_t u) { return Placeholder(u) || (cp == 1253 && u == 0x00AA); }

struct ConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

std::unique_ptr<UConverter, ConverterDeleter> Open(int32_t cp) {
  std::string name = "windows-" + std::to_string(cp);
  if (cp == 932) name = "ibm-943_P15A-2003";
  UErrorCode st = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterDeleter> c(ucnv_open(name.c_str(), &st));
  if (U_FAILURE(st)) return nullptr;
  // A byte or character the page lacks is an error, never a substitute.
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
  return U_FAILURE(st) ? nullptr : std::move(c);
}

}  // namespace

int32_t KWPlatformUtils::ScriptToWinCodePage(int32_t codePage, const char* bytes, int32_t count, char16_t* out,
                                             int32_t capacity, int32_t* written) {
  if (written) *written = 0;
  if (!KnownPage(codePage)) return KWServices::kErrUnknownCodePage;
  if (count < 0 || capacity < 0 || (count > 0 && !bytes) || (capacity > 0 && !out) || !written)
    return KWServices::kErrBadParameter;
  auto c = Open(codePage);
  if (!c) return KWServices::kErrUnknownCodePage;
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out), capacity, bytes, count, &st);
  if (U_FAILURE(st)) return KWServices::kErrConversion;
  if (SingleByte(codePage))
    for (int32_t i = 0; i < n; ++i)
      if (Undefined(codePage, out[i])) return KWServices::kErrConversion;
  *written = n;
  return KWServices::kOK;
}

int32_t KWPlatformUtils::GetBestCodePage(int32_t, int32_t codePage, const char16_t* text, int32_t count, char* out,
                                         int32_t capacity, int32_t* written) {
  if (written) *written = 0;
  if (!KnownPage(codePage)) return KWServices::kErrUnknownCodePage;
  if (count < 0 || capacity < 0 || (count > 0 && !text) || (capacity > 0 && !out) || !written)
    return KWServices::kErrBadParameter;
  if (SingleByte(codePage))
    for (int32_t i = 0; i < count; ++i)
      if (Undefined(codePage, text[i])) return KWServices::kErrConversion;
  auto c = Open(codePage);
  if (!c) return KWServices::kErrUnknownCodePage;
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(c.get(), out, capacity, reinterpret_cast<const UChar*>(text), count, &st);
  if (U_FAILURE(st)) return KWServices::kErrConversion;
  *written = n;
  return KWServices::kOK;
}
