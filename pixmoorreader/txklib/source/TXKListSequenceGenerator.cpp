/*
 * Turns list item numbers into label text and makes the generator objects that do it. Each
 * MakeLabel forms its middle part (digits, a repeated letter, a Roman numeral or a bullet) in its
 * own buffer and hands it to the shared Compose, which puts the affixes round it and replaces the
 * caller's text. Streaming runs base first, so the affixes come before a subclass's own field. A
 * generator is made either by tag, with default fields that Stream can then fill, or as a copy
 * through Clone. Both ways run through the one factory object that the last function hands out.
 */
#include "TXKListSequenceGenerator.h"

#include "TXKBlockAllocator.h"
#include "TXKCharacters.h"
#include "TXKException.h"
#include "TXKStream.h"
#include "TXKVirtualFont.h"

namespace TXK {

namespace {

constexpr const char* kSourceFile = "txklib/source/TXKListSequenceGenerator";

// The length test comes first, so the loop can index both texts with one bound. Units are compared
// exactly, so case counts.
bool SameText(const SequenceText& a, const SequenceText& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void AppendAscii(SequenceText& out, const char* text) {
  for (; *text; ++text) out.Append(static_cast<unsigned short>(*text));
}

// A count of 0 appends nothing, which the last step of the Roman numeral relies on when no ones
// are left.
void AppendRepeated(SequenceText& out, char unit, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) out.Append(static_cast<unsigned short>(unit));
}

// The value is unsigned so that the magnitude of the most negative number
// is defined.
void AppendRoman(SequenceText& out, std::uint32_t v) {
  // Writes the thousands as a numeral of their own, closes them with M and goes on with the rest.
  // The call repeats while the thousands are themselves 5000 or more: 2147483648 goes through
  // 2147483 to 2147. From 1000 to 4999 the next step repeats M instead, so 4999 gives MMMMCMXCIX.
  if (v >= 5000) {
    AppendRoman(out, v / 1000);
    AppendAscii(out, "M");
    v %= 1000;
  }
  if (v >= 1000) {
    AppendRepeated(out, 'M', v / 1000);
    v %= 1000;
  }
  // From here the order of the tests matters: each step leaves a remainder too small for the steps
  // it must skip. After CM less than 100 is left, so D, CD and C are passed over; 944 gives CM,
  // then XL, then IV.
  if (v >= 900) {
    AppendAscii(out, "CM");
    v -= 900;
  }
  if (v >= 500) {
    AppendAscii(out, "D");
    v -= 500;
  }
  if (v >= 400) {
    AppendAscii(out, "CD");
    v -= 400;
  }
  if (v >= 100) {
    AppendRepeated(out, 'C', v / 100);
    v %= 100;
  }
  if (v >= 90) {
    AppendAscii(out, "XC");
    v -= 90;
  }
  if (v >= 50) {
    AppendAscii(out, "L");
    v -= 50;
  }
  if (v >= 40) {
    AppendAscii(out, "XL");
    v -= 40;
  }
  if (v >= 10) {
    AppendRepeated(out, 'X', v / 10);
    v %= 10;
  }
  if (v == 9) {
    AppendAscii(out, "IX");
    v = 0;
  }
  if (v >= 5) {
    AppendAscii(out, "V");
    v -= 5;
  }
  if (v == 4) {
    AppendAscii(out, "IV");
    v = 0;
  }
  AppendRepeated(out, 'I', v);
}

// T must be the object's concrete class, since the copy is made by T's copy constructor. A further
// subclass without its own Clone would be copied as its base, without its added fields.
template <class T>
AutoPtr<VirtualFeature> CloneOf(const T& source) {
  return AutoPtr<VirtualFeature>(AutoPtr<T>(new T(source)));
}

}  // namespace

void VirtualSequenceGenerator::Stream(TXK::Stream& stream) {
  if (stream.mode == 2) return;
  stream.StreamString(prefix, StreamKey{"Prefix", 0, 6});
  stream.StreamString(postfix, StreamKey{"Postfix", 1, 6});
}

bool VirtualSequenceGenerator::SameAffixes(const VirtualSequenceGenerator& other) const {
  return SameText(prefix, other.prefix) && SameText(postfix, other.postfix);
}

// Reversing swaps only the affixes; the units of the number text keep their order. With prefix "("
// and postfix "." the number 12 gives "(12." or, reversed, ".12(".
void VirtualSequenceGenerator::Compose(SequenceText& out, const SequenceText& number, bool reversed) const {
  SequenceText label(0, 8);
  const SequenceText& first = reversed ? postfix : prefix;
  const SequenceText& last = reversed ? prefix : postfix;
  for (std::int32_t i = 0; i < first.Length(); ++i) label.Append(first[i]);
  for (std::int32_t i = 0; i < number.Length(); ++i) label.Append(number[i]);
  for (std::int32_t i = 0; i < last.Length(); ++i) label.Append(last[i]);
  // Assigned only once the label is complete, so what the caller's text held before is replaced,
  // not extended.
  out = label;
}

void CasedSequenceGenerator::Stream(TXK::Stream& stream) {
  VirtualSequenceGenerator::Stream(stream);
  // The base's early return ends only the base call, so the mode is tested again here.
  if (stream.mode == 2) return;
  stream.StreamInteger(&caseType, StreamKey{"CaseType", 3, 6});
}

bool ArabicNumberSequenceGenerator::EqualsSameKind(const VirtualFeature& other) const {
  const auto* o = dynamic_cast<const ArabicNumberSequenceGenerator*>(&other);
  return o && SameAffixes(*o);
}

AutoPtr<VirtualFeature> ArabicNumberSequenceGenerator::Clone() const { return CloneOf(*this); }

void ArabicNumberSequenceGenerator::MakeLabel(SequenceText& out, std::int32_t number, bool reversed, bool) const {
  SequenceText digits(0, 8);
  // Negating in unsigned arithmetic gives -2147483648 its magnitude, 2147483648, which a signed
  // negation could not hold.
  std::uint32_t v = number < 0 ? 0u - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number);
  char buffer[12];
  std::int32_t n = 0;
  // Digits come out lowest first and are read back from the end below. The body runs at least
  // once, so 0 gives "0"; a 32-bit value needs at most 10 of the 12 places.
  do {
    buffer[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (number < 0) digits.Append(u'-');
  while (n > 0) digits.Append(static_cast<unsigned short>(buffer[--n]));
  Compose(out, digits, reversed);
}

bool AlphabeticSequenceGenerator::EqualsSameKind(const VirtualFeature& other) const {
  const auto* o = dynamic_cast<const AlphabeticSequenceGenerator*>(&other);
  return o && SameAffixes(*o) && caseType == o->caseType;
}

AutoPtr<VirtualFeature> AlphabeticSequenceGenerator::Clone() const { return CloneOf(*this); }

void AlphabeticSequenceGenerator::MakeLabel(SequenceText& out, std::int32_t number, bool reversed, bool) const {
  const std::int32_t n = number < 1 ? 1 : number;
  // A stored case type may lie anywhere: the unit is formed in unsigned
  // arithmetic and keeps its low 16 bits.
  const std::uint32_t base = static_cast<std::uint32_t>(caseType);
  SequenceText letters(0, 8);
  if (n <= 26) {
    letters.Append(static_cast<unsigned short>(base + static_cast<std::uint32_t>(n)));
  } else {
    // k counts the full rounds of 26 before this number, so n - 26 * k stays within 1 to 26 and
    // the letter is written k + 1 times. For 52, k is 1 and the letter number 26, giving ZZ; for
    // 53, k is 2 and the letter number 1, giving AAA.
    const std::int32_t k = (n - 27) / 26 + 1;
    const auto unit = static_cast<unsigned short>(base + static_cast<std::uint32_t>(n - 26 * k));
    for (std::int32_t i = 0; i <= k; ++i) letters.Append(unit);
  }
  Compose(out, letters, reversed);
}

bool RomanNumeralSequenceGenerator::EqualsSameKind(const VirtualFeature& other) const {
  const auto* o = dynamic_cast<const RomanNumeralSequenceGenerator*>(&other);
  return o && SameAffixes(*o) && caseType == o->caseType;
}

AutoPtr<VirtualFeature> RomanNumeralSequenceGenerator::Clone() const { return CloneOf(*this); }

void RomanNumeralSequenceGenerator::MakeLabel(SequenceText& out, std::int32_t number, bool reversed, bool) const {
  SequenceText numeral(0, 8);
  // Zero needs its own case, as AppendRoman appends nothing for it.
  if (number == 0) {
    numeral.Append(u'0');
  } else {
    if (number < 0) numeral.Append(u'-');
    // The magnitude in unsigned arithmetic: -2147483648 has one.
    const std::uint32_t v = number < 0 ? 0u - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number);
    AppendRoman(numeral, v);
    // The numeral is built in capitals and lowered before Compose, so the affixes keep their case.
    // Any case type other than 96 leaves capitals.
    if (caseType == 96)
      for (std::int32_t i = 0; i < numeral.Length(); ++i) ToLowerCase(numeral[i]);
  }
  Compose(out, numeral, reversed);
}

void BulletSequenceGenerator::Stream(TXK::Stream& stream) {
  VirtualSequenceGenerator::Stream(stream);
  if (stream.mode == 2) return;
  stream.StreamString(bullet, StreamKey{"Bullet", 3, 6});
}

bool BulletSequenceGenerator::EqualsSameKind(const VirtualFeature& other) const {
  const auto* o = dynamic_cast<const BulletSequenceGenerator*>(&other);
  return o && SameAffixes(*o);
}

AutoPtr<VirtualFeature> BulletSequenceGenerator::Clone() const { return CloneOf(*this); }

// The item number plays no part. An empty bullet text leaves just the affixes.
void BulletSequenceGenerator::MakeLabel(SequenceText& out, std::int32_t, bool reversed, bool useDefaultBullet) const {
  if (useDefaultBullet) {
    SequenceText standard(0, 8);
    standard.Append(0x2022);
    Compose(out, standard, reversed);
  } else {
    Compose(out, bullet, reversed);
  }
}

// Looks at the bullet text alone, not at the affixes or the default bullet; an empty bullet text
// passes.
bool BulletSequenceGenerator::CanRender(const VirtualFont& font) const {
  for (std::int32_t i = 0; i < bullet.Length(); ++i)
    if (!font.HasGlyphForCharacter(bullet[i])) return false;
  return true;
}

AutoPtr<VirtualSequenceGenerator> SequenceGeneratorFactory::CreateCopy(const VirtualSequenceGenerator& source) {
  return AutoPtr<VirtualSequenceGenerator>::DynamicCastFrom(source.Clone());
}

// The strings must match what each class returns from Tag, or a streamed generator could not be
// made again.
AutoPtr<VirtualSequenceGenerator> SequenceGeneratorFactory::CreateFromStreamTag(const std::u16string& tag) {
  if (tag == u"ArabicNumberSequenceGenerator")
    return AutoPtr<VirtualSequenceGenerator>(
        AutoPtr<ArabicNumberSequenceGenerator>(new ArabicNumberSequenceGenerator()));
  if (tag == u"AlphabeticSequenceGenerator")
    return AutoPtr<VirtualSequenceGenerator>(AutoPtr<AlphabeticSequenceGenerator>(new AlphabeticSequenceGenerator()));
  if (tag == u"RomanNumeralSequenceGenerator")
    return AutoPtr<VirtualSequenceGenerator>(
        AutoPtr<RomanNumeralSequenceGenerator>(new RomanNumeralSequenceGenerator()));
  if (tag == u"BulletSequenceGenerator")
    return AutoPtr<VirtualSequenceGenerator>(AutoPtr<BulletSequenceGenerator>(new BulletSequenceGenerator()));
  throw ParsingException(kSourceFile, 772);
}

AutoPtr<VirtualFactory<VirtualSequenceGenerator>> GetSequenceGeneratorFactory() {
  // Made after the counter pool, so released at exit while it counts.
  static AutoPtr<VirtualFactory<VirtualSequenceGenerator>> shared;
  // While counting is suspended the shared handle is replaced on each call, so two calls then give
  // different factory objects.
  if (CountingSuspended() || !shared)
    shared = AutoPtr<VirtualFactory<VirtualSequenceGenerator>>(new SequenceGeneratorFactory());
  return shared;
}

}  // namespace TXK
