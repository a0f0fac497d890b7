#include "TXKTranslatorCache.h"

#include <algorithm>

#include "TXKArray.h"
#include "TXKTypewellFont.h"
#include "kuxglue/KuxGlue.h"

namespace TXK {

namespace {

using namespace Kux_T_NMT;

constexpr std::int32_t kEncodingUTF16 = 13;
constexpr std::int32_t kEncodingBytes = 3;
constexpr std::int32_t kWorkUnits = 256;
// At most this many units of work buffer per pass: a pass that fills it
// stops with the engine's full-buffer status and the next pass goes on.
constexpr std::int32_t kMostUnitsPerPass = 1 << 20;

Array<TranslatorInfo>* gTranslators = nullptr;

Array<TranslatorInfo>& Translators() {
  if (!gTranslators) {
    gTranslators = new Array<TranslatorInfo>(kTranslatorScriptCount);
    for (std::int32_t i = 0; i < kTranslatorScriptCount; ++i) gTranslators->Append(TranslatorInfo());
  }
  return *gTranslators;
}

TranslatorInfo& EntryOf(std::int32_t script) {
  return Translators()[script >= 0 && script < kTranslatorScriptCount ? script : 0];
}

FontEngineHandle PredefinedEncoding(std::int32_t id) {
  return FontEngineHandle(TypewellNewPredefinedEncoding(id), true);
}

KuxProc* TranslatorProcs() {
  KuxProc* t = GetTypewellTranslatorProcs();
  if (!t) ThrowMissingInterface();
  return t;
}

FontEngineHandle& Refreshed(FontEngineHandle& translator, FontEngineHandle& key, const FontEngineHandle& dict,
                            std::int32_t encoding) {
  if (!SameEngineObject(key, dict)) {
    // Made before the key moves, so a failure leaves no key naming another
    // dictionary's translator.
    const FontEngineHandle target = PredefinedEncoding(encoding);
    FontEngineHandle made(
        TypewellCreate(&GetTypewellTranslatorProcs, TypewellTranslator::kNewTranslator, target.Get(), dict.Get()),
        true);
    translator = made;
    key = dict;
  }
  return translator;
}

// One pass of the engine's translation; answers the status word.
std::int32_t Translate(const FontEngineHandle& translator, const void* bytes, std::int32_t count,
                       const FontEngineHandle& source, void* output, std::int32_t capacity, std::int32_t& consumed,
                       std::int32_t& produced) {
  consumed = produced = 0;
  std::int32_t status = 0;
  TypewellCall(TranslatorProcs(), TypewellTranslator::kTranslateEncoding, translator.Get(),
               static_cast<const std::uint8_t*>(bytes), count, static_cast<void*>(source.Get()), output, capacity,
               &consumed, &produced, &status);
  consumed = std::clamp(consumed, 0, count);
  produced = std::clamp(produced, 0, capacity);
  return status;
}

}  // namespace

FontEngineHandle GetUnicodeTranslator(std::int32_t script, const FontEngineHandle& dict) {
  TranslatorInfo& e = EntryOf(script);
  return Refreshed(e.unicodeTranslator, e.unicodeKey, dict, kEncodingUTF16);
}

FontEngineHandle GetByteTranslator(std::int32_t script, const FontEngineHandle& dict) {
  TranslatorInfo& e = EntryOf(script);
  return Refreshed(e.byteTranslator, e.byteKey, dict, kEncodingBytes);
}

void EmptyTranslatorCache() {
  if (!gTranslators) return;
  for (std::int32_t i = 0; i < gTranslators->Length(); ++i) (*gTranslators)[i] = TranslatorInfo();
}

void TerminateTranslatorCache() {
  EmptyTranslatorCache();
  delete gTranslators;
  gTranslators = nullptr;
}

const TranslatorInfo* TranslatorCacheEntry(std::int32_t script) {
  if (!gTranslators || script < 0 || script >= kTranslatorScriptCount) return nullptr;
  return &(*gTranslators)[script];
}

// ---- the font's text operations (slots 33 and 34) ----------------------------------

void TypewellFont::DecodeText(const FontEngineHandle& sourceEncoding, const unsigned char* bytes, std::int32_t count,
                              std::int32_t mode, Array<unsigned short>& out) const {
  out.RemoveAll();
  if (count <= 0 || !bytes) return;
  if (mode == 0) {
    // Latin-1: bytes 0x80 to 0xFF are U+0080 to U+00FF.
    for (std::int32_t i = 0; i < count; ++i) out.Append(bytes[i]);
    return;
  }
  const FontEngineHandle translator = GetUnicodeTranslator(GetScript(), dict_);
  StaticArray<unsigned short, kWorkUnits> work;
  for (std::int32_t at = 0; at < count;) {
    const std::int32_t remaining = count - at;
    const std::int32_t units =
        static_cast<std::int32_t>(std::min<std::int64_t>(4 * std::int64_t(remaining), kMostUnitsPerPass));
    work.Resize(units);
    std::int32_t consumed = 0, produced = 0;
    const std::int32_t status =
        Translate(translator, bytes + at, remaining, sourceEncoding, work.Elements(), 2 * units, consumed, produced);
    out.InsertElements(out.Length(), work.Elements(), produced / 2);
    // Stopped short with room to spare: the byte there cannot be
    // translated (a double-byte page skips its lead and trail bytes).
    if (status == 0 && produced <= units && consumed < remaining) {
      out.Append(u'?');
      consumed += mode == 2 ? 2 : 1;
    }
    at += std::clamp(consumed, 1, remaining);
  }
  for (std::int32_t i = 0; i < out.Length(); ++i)
    if (out[i] == 0xE00D) out[i] = 0x000D;
}

void TypewellFont::EncodeText(const unsigned short* units, std::int32_t count, Array<char>& out) const {
  out.RemoveAll();
  if (count <= 0 || !units) return;
  std::int32_t at = 0;
  for (; at < count && units[at] < 127; ++at) out.Append(static_cast<char>(units[at]));
  if (at == count) return;
  const FontEngineHandle translator = GetByteTranslator(GetScript(), dict_);
  const FontEngineHandle source = PredefinedEncoding(kEncodingUTF16);
  Array<char> work;
  while (at < count) {
    std::int32_t n = std::min(count - at, kMostUnitsPerPass / 4);
    // A pass never ends between the units of a surrogate pair.
    if (at + n < count && n > 1 && units[at + n - 1] >= 0xD800 && units[at + n - 1] < 0xDC00) --n;
    work.Resize(4 * n);
    std::int32_t consumed = 0, produced = 0;
    const std::int32_t status =
        Translate(translator, units + at, 2 * n, source, work.Elements(), 4 * n, consumed, produced);
    out.InsertElements(out.Length(), work.Elements(), produced);
    // The engine stops for good at a unit its page lacks; only a full
    // buffer or a pass's end goes on.
    if (consumed < 2 * n && status != 1) return;
    if (consumed < 2) return;
    at += consumed / 2;
  }
}

}  // namespace TXK
