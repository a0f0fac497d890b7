/*
 * Turns a stream tag into a new, empty font object, and separately decides whether a font
 * dictionary counts as a composed VQM font. That decision runs from cheap to costly: the
 * technology, then the PostScript-style name prefix, then agreement of three names, and last the
 * leading bytes of a data block. The dictionary questions go through the font engine's procedure
 * table.
 */
#include "TXKFontFactory.h"

#include "TXKCompositeFont.h"
#include "TXKException.h"
#include "TXKTypewellFont.h"

#include "kuxglue/KuxGlue.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace TXK {

namespace {

using namespace Kux_T_NMT;

constexpr std::int32_t kNameBytes = 256;
constexpr std::int32_t kNameUTF16 = 1;

KuxProc* DictTable() {
  KuxProc* t = GetTypewellFontDictProcs();
  if (!t) ThrowMissingInterface();
  return t;
}

// A name into a 256-byte buffer of UTF-16 units, ended with a zero unit;
// false when the engine cannot give it.
bool ReadName(YWObject dict, std::int32_t method, char16_t (&units)[kNameBytes / 2], std::int32_t& length) {
  using Proc = KuxErrorRef (*)(YWObject, void*, std::int32_t, std::int32_t, std::int32_t*);
  length = 0;
  KuxErrorRef e = TypewellProc<Proc>(DictTable(), method)(dict, units, kNameBytes / 2, kNameUTF16, &length);
  if (e) {
    CKuxError dropped(e);
    return false;
  }
  // A length of 128 is refused too, since the terminator needs a slot: 127 units is the longest
  // name accepted.
  if (length < 0 || length >= kNameBytes / 2) return false;
  units[length] = 0;
  return true;
}

bool SameName(const char16_t* a, std::int32_t na, const char16_t* b, std::int32_t nb) {
  return na == nb && std::memcmp(a, b, sizeof(char16_t) * std::size_t(na)) == 0;
}

}  // namespace

AutoPtr<VirtualFont> FontFactory::CreateFromStreamTag(const std::u16string& tag) {
  if (tag == u"TypewellFont") return AutoPtr<VirtualFont>(new TypewellFont());
  if (tag == u"CompositeFont") return AutoPtr<VirtualFont>(new CompositeFont());
  // Tags match exactly, case included; an unknown one raises, so the result is never null.
  throw ParsingException("TXKFontFactory", 71);
}

bool IsComposedVqmFont(YWObject dict) {
  // The caller's reference goes on every path out.
  CKuxTypewellObject held;
  held.StoreAdopted(dict);

  std::int32_t technology = 0;
  TypewellCall(DictTable(), TypewellFontDict::kGetFontTechnology, dict, &technology);
  if (technology != 4) return false;

  char16_t font[kNameBytes / 2], family[kNameBytes / 2], full[kNameBytes / 2];
  std::int32_t nFont = 0, nFamily = 0, nFull = 0;
  if (!ReadName(dict, TypewellFontDict::kGetFontName, font, nFont)) return false;
  // The length test comes first because units past the terminator were never set.
  if (nFont < 4 || font[0] != u'V' || font[1] != u'Q' || font[2] != u'M' || font[3] != u'-') return false;
  if (!ReadName(dict, TypewellFontDict::kGetFamilyName, family, nFamily) ||
      !ReadName(dict, TypewellFontDict::kGetFullName, full, nFull))
    return false;
  if (SameName(font, nFont, family, nFamily) && SameName(family, nFamily, full, nFull)) return true;

  // (font, buffer or null, in-out size in bytes): the size first.
  std::int32_t size = 0;
  TypewellCall(DictTable(), TypewellFontDict::kGetVQMCFMA, dict, static_cast<void*>(nullptr), &size);
  // The second call may change size, so it is tested again; the buffer holds at least 5 bytes,
  // which covers the four read below.
  if (size < 5) return false;
  std::vector<unsigned char> data(static_cast<std::size_t>(size));
  TypewellCall(DictTable(), TypewellFontDict::kGetVQMCFMA, dict, static_cast<void*>(data.data()), &size);
  if (size < 4) return false;
  // Lowest byte first: 00 00 01 00 gives 0x10000 and answers false, 01 00 01 00 gives 0x10001 and
  // answers true.
  const std::uint32_t leading = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                                std::uint32_t(data[3]) << 24;
  return leading > 0x10000;
}

}  // namespace TXK
