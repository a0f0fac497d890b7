// Japanese composition (moji-kumi): the code-to-class map that gives each
// 16-bit code a class, the auto-tsume table that says how much of the em
// box may go before and after punctuation, and the moji-kumi table that
// gives the spacing of each ordered pair of classes and of the line edges.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKCopyResourceName.h"
#include "TXKNamedResource.h"
#include "TXKResource.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"

namespace TXK {

// A range of codes with its class. A range that was never read has class
// -1, so the codes it covers read as unmapped.
class MojiKumiCodeClassRange : public TXKAlloc::Object, public MStreamable {
public:
  MojiKumiCodeClassRange() = default;
  MojiKumiCodeClassRange(unsigned short firstCode, unsigned short lastCode, std::int32_t classNumber)
      : first(firstCode), last(lastCode), classNumber(classNumber) {}
  // "R" 0 (the pair) and "C" 1, neither in the resource walk.
  void Stream(TXK::Stream& stream) override;
  bool Contains(unsigned short code) const {
    return inclusive ? first <= code && code <= last : first <= code && code < last;
  }

  unsigned short first = 0;
  unsigned short last = 0;
  bool inclusive = true;
  std::int32_t classNumber = -1;
};

class MojiKumiCodeToClass : public TaggedResource {
public:
  class CodeToClassMembers : public TXKAlloc::Object, public MStreamable {
  public:
    // "ClassMappings" 0.
    void Stream(TXK::Stream& stream) override;
    Array<MojiKumiCodeClassRange> classMappings{0, 8};
  };

  MojiKumiCodeToClass() = default;
  MojiKumiCodeToClass(DocumentResources* resources, const Array<MojiKumiCodeClassRange>& ranges);
  // The other map's name and ranges.
  MojiKumiCodeToClass(DocumentResources* resources, const MojiKumiCodeToClass& source);
  MojiKumiCodeToClass(const MojiKumiCodeToClass& other) = default;

  // "Name" 0, "Members" 5.
  void Stream(TXK::Stream& stream) override;
  const char* Tag(std::int32_t) const override { return "MojiKumiCodeToClass"; }
  bool IsEquivalentTo(const TaggedResource& other) const override;

  // The class of the first range, in order, that holds the code; -1 when
  // none does.
  std::int32_t ClassOf(unsigned short code) const;
  AutoPtr<MojiKumiCodeToClass> Clone() const;
  // The ranges of the map of the same name in the set, when there is one.
  void RefreshFrom(ResourceSet<MojiKumiCodeToClass>& maps);

  CodeToClassMembers members;
};

// Em fractions added before and after a character (negative tightens).
class MojiKumiAutoTsumeMapping : public TXKAlloc::Object, public MStreamable {
public:
  MojiKumiAutoTsumeMapping() = default;
  MojiKumiAutoTsumeMapping(Real before, Real after, unsigned short code) : before(before), after(after), code(code) {}
  // "Before" 0, "After" 1, "Code" 2.
  void Stream(TXK::Stream& stream) override;

  Real before = 0;
  Real after = 0;
  unsigned short code = 0;
};

class MojiKumiTsumeTable : public TXKAlloc::Object, public MStreamable {
public:
  // "TsumeMappings" 0.
  void Stream(TXK::Stream& stream) override;
  void Append(const MojiKumiAutoTsumeMapping& mapping) { tsumeMappings.Append(mapping); }
  // The first mapping of the code; the out value is untouched when there
  // is none.
  bool Find(unsigned short code, MojiKumiAutoTsumeMapping& out) const;
  // Appends the 31 default mappings (brackets, quotes, stops and commas).
  void MakeDefault();

  Array<MojiKumiAutoTsumeMapping> tsumeMappings{0, 8};
};

// The spacing on one side of a boundary, in em. The working fields belong
// to the line composer: copied, never exchanged or compared.
class MojiKumiSideData : public TXKAlloc::Object, public MStreamable {
public:
  // "R" 0 (not in the resource walk), "P" 1, "NF" 2.
  void Stream(TXK::Stream& stream) override;
  // Spacing values within 0.005 inclusive, P and NF equal.
  bool operator==(const MojiKumiSideData& other) const;
  bool operator!=(const MojiKumiSideData& other) const { return !(*this == other); }
  void Scale(Real size) {
    minimum *= size;
    desired *= size;
    maximum *= size;
  }

  Real minimum = 0;
  Real desired = 0;
  Real maximum = 0;
  unsigned char workingFlag = 1;
  std::int32_t workingValue = 0;
  std::int32_t p = 0;
  bool nf = false;
  unsigned char workingByte = 0;
};

// The spacing of one ordered pair: B after the first character, A before
// the second.
class MojiKumiData : public TXKAlloc::Object, public MStreamable {
public:
  // "B" 0 and "A" 1, each reset to the default side before it is read.
  void Stream(TXK::Stream& stream) override;
  bool operator==(const MojiKumiData& other) const { return b == other.b && a == other.a; }

  MojiKumiSideData b;
  MojiKumiSideData a;
};

template <class T>
class SparseElement;
template <class T>
class SparseInnerArray;
template <class T>
class SparseArray;

template <>
class SparseElement<MojiKumiData> : public TXKAlloc::Object, public MStreamable {
public:
  // "P" 0 (the class pair, not in the resource walk), "Data" 1.
  void Stream(TXK::Stream& stream) override;
  std::int32_t firstClass = -1;
  std::int32_t secondClass = -1;
  MojiKumiData data;
};

template <>
class SparseInnerArray<SparseElement<MojiKumiData>> : public TXKAlloc::Object, public MStreamable {
public:
  // "Index" 0, "Elements" 1.
  void Stream(TXK::Stream& stream) override;
  // The first class of every element.
  std::int32_t index = 0;
  // Ascending by second class.
  Array<SparseElement<MojiKumiData>> elements{0, 8};
};

template <>
class SparseArray<MojiKumiData> : public TXKAlloc::Object, public MStreamable {
public:
  using Inner = SparseInnerArray<SparseElement<MojiKumiData>>;
  // "SparseArray" 0; the default entry is not exchanged.
  void Stream(TXK::Stream& stream) override;
  // Binary search of the inner arrays by index, then of the elements by
  // second class; the default entry when either is absent.
  const MojiKumiData& Find(std::int32_t firstClass, std::int32_t secondClass) const;

  // Ascending by index.
  Array<Inner> inner{0, 8};
  MojiKumiData defaultEntry;
};

class MojiKumiDataTable : public TXKAlloc::Object, public MStreamable {
public:
  // "DataArray" 0.
  void Stream(TXK::Stream& stream) override;
  // Copies the pair's data when the table holds it.
  bool Find(std::int32_t firstClass, std::int32_t secondClass, MojiKumiData& out) const;

  SparseArray<MojiKumiData> dataArray;
};

class MojiKumiTable : public TaggedResource {
public:
  class MojiKumiMembers : public TXKAlloc::Object, public MStreamable {
  public:
    // "CodeToClass" 0, "AutoTsume" 1, "Table" 2, "PredefinedTag" 3 (not in
    // the resource walk).
    void Stream(TXK::Stream& stream) override;
    ConstAutoResource<MojiKumiCodeToClass> codeToClass;
    MojiKumiTsumeTable autoTsume;
    MojiKumiDataTable table;
    std::int32_t predefinedTag = 0;
  };

  // The three classes with fixed roles in the edge queries.
  static constexpr std::int32_t kParagraphStart = 18;
  static constexpr std::int32_t kLineEdge = 17;
  static constexpr std::int32_t kGeneric = 14;

  MojiKumiTable() = default;
  // With the option the default auto-tsume table and the given map;
  // without it neither.
  MojiKumiTable(DocumentResources* resources, const Array<unsigned short>& name, bool defaultTsume,
                const ConstAutoResource<MojiKumiCodeToClass>& codeToClass);
  MojiKumiTable(const MojiKumiTable& other) = default;

  // "Name" 0, "Members" 5; clears the modified flag.
  void Stream(TXK::Stream& stream) override;
  void AfterStream() override { UpdatePredefinedTag(); }
  const char* Tag(std::int32_t) const override { return "MojiKumiTable"; }
  bool IsEquivalentTo(const TaggedResource& other) const override;
  void SetName(const Array<unsigned short>& name) override;

  // Same name, the tag recomputed from it, not modified.
  AutoPtr<MojiKumiTable> Clone() const;
  std::int32_t GetPredefinedTag() const { return members.predefinedTag; }
  bool IsPredefinedTag(std::int32_t tag) const { return members.predefinedTag == tag; }
  void SetPredefinedTag(std::int32_t tag);
  // 1 "YakumonoHankaku", 2 "YakumonoZenkaku", 3 "GyomatsuYakumonoHankaku",
  // 4 "GyomatsuYakumonoZenkaku" (exact names); other names keep the tag.
  void UpdatePredefinedTag();
  // The pair table and tsume mappings of the set's first table of the same
  // tag (0 included); name, tag and map stay.
  void RefreshFrom(ResourceSet<MojiKumiTable>& tables);
  bool IsModified() const { return modified_; }

  // With the flag and type 1, classes 15 and 16 read as 14.
  static std::int32_t AdjustClass(std::int32_t classNumber, bool flag, std::int32_t type);
  std::int32_t ClassOfCode(unsigned short code, bool flag, std::int32_t type) const;
  // B scaled by the first size and A by the second; zero spacing for codes
  // below U+0020, unmapped codes and absent pairs.
  MojiKumiData GetMojiKumiData(unsigned short firstCode, unsigned short secondCode, Real firstSize, Real secondSize,
                               bool firstFlag, bool secondFlag, std::int32_t firstType, std::int32_t secondType) const;
  MojiKumiSideData GetSideForClasses(std::int32_t firstClass, std::int32_t secondClass, Real size, bool sideB) const;
  MojiKumiSideData GetSideForClassThenCode(std::int32_t classNumber, unsigned short code, Real size, bool flag,
                                           std::int32_t type) const;
  MojiKumiSideData GetSideForCodeThenClass(unsigned short code, std::int32_t classNumber, Real size, bool flag,
                                           std::int32_t type) const;
  // The fixed-class forms of the line and paragraph edges.
  MojiKumiSideData GetParagraphStartBefore(unsigned short code, Real size, bool flag, std::int32_t type) const {
    return GetSideForClassThenCode(kParagraphStart, code, size, flag, type);
  }
  MojiKumiSideData GetLineStartBefore(unsigned short code, Real size, bool flag, std::int32_t type) const {
    return GetSideForClassThenCode(kLineEdge, code, size, flag, type);
  }
  MojiKumiSideData GetLineEndAfter(unsigned short code, Real size, bool flag, std::int32_t type) const {
    return GetSideForCodeThenClass(code, kLineEdge, size, flag, type);
  }
  MojiKumiSideData GetGenericAfter(unsigned short code, Real size, bool flag, std::int32_t type) const {
    return GetSideForCodeThenClass(code, kGeneric, size, flag, type);
  }
  MojiKumiSideData GetGenericBefore(unsigned short code, Real size, bool flag, std::int32_t type) const {
    return GetSideForClassThenCode(kGeneric, code, size, flag, type);
  }
  MojiKumiSideData GetParagraphStartEdge(Real size) const {
    return GetSideForClasses(kParagraphStart, kGeneric, size, false);
  }
  MojiKumiSideData GetLineStartEdge(Real size) const { return GetSideForClasses(kLineEdge, kGeneric, size, false); }
  MojiKumiSideData GetLineEndEdge(Real size) const { return GetSideForClasses(kGeneric, kLineEdge, size, true); }
  // The table's mapping of the code with before and after times the scale;
  // (0, 0, 0) without one.
  MojiKumiAutoTsumeMapping GetAutoTsume(unsigned short code, Real scale) const;

  MojiKumiMembers members;

private:
  const MojiKumiCodeToClass* Map() const;
  bool modified_ = false;
};

// The set of each kind in a stream's document (the document resources
// define it).
template <>
ResourceSet<MojiKumiCodeToClass>* ResourceSetLocator<MojiKumiCodeToClass>::Find(DocumentResources* resources);
template <>
ResourceSet<MojiKumiTable>* ResourceSetLocator<MojiKumiTable>::Find(DocumentResources* resources);

}  // namespace TXK
