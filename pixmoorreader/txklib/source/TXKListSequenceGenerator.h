// Sequence generators: the objects that turn a list paragraph's number into
// the text of its label (numbers, letters, Roman numerals, bullets), and the
// factory that makes them from their stream tags.
#pragma once

#include <cstdint>
#include <string>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKFactory.h"
#include "TXKFeatures.h"

namespace TXK {

class VirtualFont;

using SequenceText = Array<unsigned short>;

// Slots after the feature's (Clone is 9): 10 MakeLabel, 11 CanRender.
class VirtualSequenceGenerator : public VirtualFeature {
public:
  VirtualSequenceGenerator() = default;
  VirtualSequenceGenerator(const VirtualSequenceGenerator& other)
      : VirtualFeature(other), prefix(other.prefix), postfix(other.postfix) {}

  // "Prefix" 0 and "Postfix" 1; nothing in the resource walk.
  void Stream(TXK::Stream& stream) override;
  // Prefix + number text + postfix; postfix first when reversed.
  virtual void MakeLabel(SequenceText& out, std::int32_t number, bool reversed, bool useDefaultBullet) const = 0;
  virtual bool CanRender(const VirtualFont&) const { return true; }

  SequenceText prefix{0, 8};
  SequenceText postfix{0, 8};

protected:
  bool SameAffixes(const VirtualSequenceGenerator& other) const;
  void Compose(SequenceText& out, const SequenceText& number, bool reversed) const;
};

class CasedSequenceGenerator : public VirtualSequenceGenerator {
public:
  // "CaseType" 3 after the base keys.
  void Stream(TXK::Stream& stream) override;
  // The unit before the first letter: 64 capitals, 96 small letters.
  std::int32_t caseType = 64;
};

class ArabicNumberSequenceGenerator : public VirtualSequenceGenerator {
public:
  const char* Tag(std::int32_t) const override { return "ArabicNumberSequenceGenerator"; }
  bool EqualsSameKind(const VirtualFeature& other) const override;
  AutoPtr<VirtualFeature> Clone() const override;
  void MakeLabel(SequenceText& out, std::int32_t number, bool reversed, bool useDefaultBullet) const override;
};

class AlphabeticSequenceGenerator : public CasedSequenceGenerator {
public:
  const char* Tag(std::int32_t) const override { return "AlphabeticSequenceGenerator"; }
  bool EqualsSameKind(const VirtualFeature& other) const override;
  AutoPtr<VirtualFeature> Clone() const override;
  // Numbers below 1 count as 1; past 26 the letter repeats (27 AA, 53 AAA).
  void MakeLabel(SequenceText& out, std::int32_t number, bool reversed, bool useDefaultBullet) const override;
};

class RomanNumeralSequenceGenerator : public CasedSequenceGenerator {
public:
  const char* Tag(std::int32_t) const override { return "RomanNumeralSequenceGenerator"; }
  bool EqualsSameKind(const VirtualFeature& other) const override;
  AutoPtr<VirtualFeature> Clone() const override;
  // 5000 and above: the thousands in Roman, then M (12345 XIIMCCCXLV).
  void MakeLabel(SequenceText& out, std::int32_t number, bool reversed, bool useDefaultBullet) const override;
};

class BulletSequenceGenerator : public VirtualSequenceGenerator {
public:
  BulletSequenceGenerator() = default;
  BulletSequenceGenerator(const BulletSequenceGenerator& other)
      : VirtualSequenceGenerator(other), bullet(other.bullet) {}
  // "Bullet" 3 after the base keys.
  void Stream(TXK::Stream& stream) override;
  const char* Tag(std::int32_t) const override { return "BulletSequenceGenerator"; }
  // The bullet text is not compared.
  bool EqualsSameKind(const VirtualFeature& other) const override;
  AutoPtr<VirtualFeature> Clone() const override;
  // The bullet text, or U+2022 when the default bullet is asked for.
  void MakeLabel(SequenceText& out, std::int32_t number, bool reversed, bool useDefaultBullet) const override;
  // The font has a glyph for every unit of the bullet text.
  bool CanRender(const VirtualFont& font) const override;

  SequenceText bullet{0, 8};
};

class SequenceGeneratorFactory : public TaggedFactory<VirtualSequenceGenerator> {
public:
  AutoPtr<VirtualSequenceGenerator> CreateCopy(const VirtualSequenceGenerator& source) override;
  // One of the four class tags; any other raises ParsingException
  // (txklib/source/TXKListSequenceGenerator, 772).
  AutoPtr<VirtualSequenceGenerator> CreateFromStreamTag(const std::u16string& tag) override;
  AutoPtr<VirtualSequenceGenerator> CreateFromTag(const std::u16string& tag) { return CreateFromStreamTag(tag); }
};

// The library's one factory, made on first use (and anew on every call
// while handle counting is suspended).
AutoPtr<VirtualFactory<VirtualSequenceGenerator>> GetSequenceGeneratorFactory();

}  // namespace TXK
