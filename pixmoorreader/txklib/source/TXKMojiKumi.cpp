/*
 * Streams the moji-kumi resources and answers how much space goes between two characters or at a
 * line edge. A code passes through the map's ranges to a class number, where -1 means none; the
 * ordered pair of classes is then searched for in a sparse sorted table, and the side found is
 * scaled by a font size. Auto-tsume is a separate lookup straight from the code. Small container
 * adapters let plain fields be exchanged as integer or real arrays. The RefreshFrom methods take
 * over another resource's data while the object keeps its own name.
 */
#include "TXKMojiKumi.h"

#include "TXKCompositeFontClass.h"
#include "TXKFactory.h"

namespace TXK {

namespace {

// The three spacing values as the stream sees them; a reader's insertions
// fill them in turn and elements past the third are dropped.
class TripleContainer : public VirtualContainer<Real> {
  class Iterator : public VirtualIterator<Real> {
  public:
    // filled is how many slots count as present: 3 for a writer, 0 after Clear, so a reader starts
    // with nothing to step over.
    Iterator(Real* slots[3], std::int32_t filled) : slots_{slots[0], slots[1], slots[2]}, filled_(filled) {}
    bool More() const override { return at_ < filled_; }
    void Next() override { ++at_; }
    // Past the end the third slot is returned, which keeps the index within the array.
    const Real& Current() const override { return *slots_[at_ < 3 ? at_ : 2]; }
    Real& CurrentForWrite() override { return *slots_[at_ < 3 ? at_ : 2]; }
    // Writes at the current position without moving it; Next has to be called between values, or
    // the second overwrites the first.
    void Insert(const Real& value) override {
      if (at_ < 3) {
        *slots_[at_] = value;
        // Lets More report the slot just filled.
        if (filled_ <= at_) filled_ = at_ + 1;
      }
    }
    void InsertHandle(AutoPtr<Real> handle) override {
      if (handle) Insert(*handle);
    }

  private:
    Real* slots_[3];
    std::int32_t at_ = 0;
    std::int32_t filled_;
  };

public:
  // Borrows the three fields, so the container must not outlive the object that holds them.
  TripleContainer(Real* a, Real* b, Real* c) : slots_{a, b, c} {}
  AutoPtr<VirtualIterator<Real>> NewIterator() override {
    return AutoPtr<VirtualIterator<Real>>(new Iterator(slots_, cleared_ ? 0 : 3));
  }
  // Affects iterators made afterwards. The fields keep their old values until an insertion
  // overwrites them, so a short input leaves the later ones as they were.
  void Clear(std::int32_t) override { cleared_ = true; }

private:
  Real* slots_[3];
  bool cleared_ = false;
};

// Exact and case-sensitive: a name that is too short fails inside the loop, and one with extra
// characters fails the length test at the end.
bool NameIs(const ResourceNameText& name, const char* text) {
  std::int32_t i = 0;
  for (; text[i]; ++i)
    if (i >= name.Length() || name[i] != static_cast<unsigned char>(text[i])) return false;
  return i == name.Length();
}

// Compares position by position, so the same ranges in another order count as different. That fits
// ClassOf, where order decides between overlapping ranges.
template <class Array>
bool SameRanges(const Array& a, const Array& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (a[i].first != b[i].first || a[i].last != b[i].last || a[i].inclusive != b[i].inclusive ||
        a[i].classNumber != b[i].classNumber)
      return false;
  return true;
}

}  // namespace

void CopyResourceName(const StringNamedResource& resource, ResourceNameCopy& out) {
  // Built aside and assigned at the end, so out is replaced rather than appended to.
  ResourceNameCopy copy(32);
  const ResourceNameText& name = resource.Name();
  for (std::int32_t i = 0; i < name.Length(); ++i) copy.Append(name[i]);
  out = copy;
}

void MojiKumiCodeClassRange::Stream(TXK::Stream& stream) {
  // A range refers to no resource, so the resource walk has nothing to visit.
  if (stream.mode == 2) return;
  // Exchanges first and last as two integers. The inclusive flag is not streamed and keeps the
  // value the object already has.
  IntContainer pair(new CodePairContainer(&first, &last));
  stream.StreamIntContainer(pair, StreamKey{"R", 0, 2});
  stream.StreamInteger(&classNumber, StreamKey{"C", 1, 2});
}

void MojiKumiCodeToClass::CodeToClassMembers::Stream(TXK::Stream& stream) {
  const ObjectFactory factory(new DynamicFactory<MojiKumiCodeClassRange, MStreamable>());
  stream.StreamObjectArray(classMappings, StreamKey{"ClassMappings", 0, 2}, factory);
}

MojiKumiCodeToClass::MojiKumiCodeToClass(DocumentResources* resources, const Array<MojiKumiCodeClassRange>& ranges)
    : TaggedResource(resources, Array<unsigned short>()) {
  members.classMappings = ranges;
}

MojiKumiCodeToClass::MojiKumiCodeToClass(DocumentResources* resources, const MojiKumiCodeToClass& source)
    : TaggedResource(resources, source.Name()) {
  members.classMappings = source.members.classMappings;
}

void MojiKumiCodeToClass::Stream(TXK::Stream& stream) {
  TaggedResource::Stream(stream);
  stream.StreamObject(&members, StreamKey{"Members", 5, 2});
}

// The name is ignored: two maps with equal ranges are equivalent whatever they are called.
bool MojiKumiCodeToClass::IsEquivalentTo(const TaggedResource& other) const {
  const auto* o = dynamic_cast<const MojiKumiCodeToClass*>(&other);
  return o && SameRanges(members.classMappings, o->members.classMappings);
}

// Scans in order and stops at the first hit. If 0x3000 to 0x30FF has class 5 and a later range
// gives 0x3001 class 2, 0x3001 still reads as 5, so narrow ranges must come before wide ones.
std::int32_t MojiKumiCodeToClass::ClassOf(unsigned short code) const {
  const auto& ranges = members.classMappings;
  for (std::int32_t i = 0; i < ranges.Length(); ++i)
    if (ranges[i].Contains(code)) return ranges[i].classNumber;
  return -1;
}

AutoPtr<MojiKumiCodeToClass> MojiKumiCodeToClass::Clone() const {
  return AutoPtr<MojiKumiCodeToClass>(new MojiKumiCodeToClass(*this));
}

void MojiKumiCodeToClass::RefreshFrom(ResourceSet<MojiKumiCodeToClass>& maps) {
  const ConstAutoResource<MojiKumiCodeToClass> source = maps.FindSameName(*this);
  // No map of that name, or this very map, leaves the ranges as they are.
  if (!source.IsSet() || source.Get() == this) return;
  members.classMappings = source.Get()->members.classMappings;
}

void MojiKumiAutoTsumeMapping::Stream(TXK::Stream& stream) {
  stream.StreamRealWithDefault(&before, StreamKey{"Before", 0, 2}, 0);
  stream.StreamRealWithDefault(&after, StreamKey{"After", 1, 2}, 0);
  stream.StreamCharacter(&code, StreamKey{"Code", 2, 2});
}

void MojiKumiTsumeTable::Stream(TXK::Stream& stream) {
  const ObjectFactory factory(new DynamicFactory<MojiKumiAutoTsumeMapping, MStreamable>());
  stream.StreamObjectArray(tsumeMappings, StreamKey{"TsumeMappings", 0, 2}, factory);
}

bool MojiKumiTsumeTable::Find(unsigned short code, MojiKumiAutoTsumeMapping& out) const {
  for (std::int32_t i = 0; i < tsumeMappings.Length(); ++i)
    if (tsumeMappings[i].code == code) {
      out = tsumeMappings[i];
      return true;
    }
  return false;
}

// Opening marks lose half an em before, closing marks half an em after, and middle marks a quarter
// on each side. The order of the loops matters because Find takes the first match: 0xFF08 is in
// both the opening and middle lists and reads as (-0.5, 0). Mappings already in the table stay in
// front and win over these.
void MojiKumiTsumeTable::MakeDefault() {
  static const unsigned short kOpening[] = {0xFF08, 0xFF3B, 0xFF5B, 0x2018, 0x201C, 0x3008,
                                            0x300A, 0x300C, 0x300E, 0x3010, 0x3014};
  static const unsigned short kClosing[] = {0xFF09, 0xFF3D, 0xFF5D, 0x2019, 0x201D, 0x3009, 0x300B, 0x300D,
                                            0x300F, 0x3011, 0x3015, 0xFF0E, 0x3002, 0xFF0C, 0x3001};
  static const unsigned short kMiddle[] = {0xFF1A, 0xFF1B, 0x30FB, 0x2010, 0xFF08};
  for (unsigned short c : kOpening) Append(MojiKumiAutoTsumeMapping(-0.5f, 0, c));
  for (unsigned short c : kClosing) Append(MojiKumiAutoTsumeMapping(0, -0.5f, c));
  for (unsigned short c : kMiddle) Append(MojiKumiAutoTsumeMapping(-0.25f, -0.25f, c));
}

void MojiKumiSideData::Stream(TXK::Stream& stream) {
  // The spacing goes out as one array in the order minimum, desired, maximum, which readers of the
  // data rely on.
  if (stream.mode != 2) {
    const RealContainer spacing(new TripleContainer(&minimum, &desired, &maximum));
    stream.StreamRealContainer(spacing, StreamKey{"R", 0, 2});
  }
  stream.StreamIntegerWithDefault(&p, StreamKey{"P", 1, 2}, 0);
  stream.StreamBoolWithDefault(&nf, StreamKey{"NF", 2, 2}, false);
}

bool MojiKumiSideData::operator==(const MojiKumiSideData& other) const {
  return RealsClose(minimum, other.minimum) && RealsClose(desired, other.desired) &&
         RealsClose(maximum, other.maximum) && p == other.p && nf == other.nf;
}

void MojiKumiData::Stream(TXK::Stream& stream) {
  static const StreamableDefaultTemplate<MojiKumiSideData> kDefault;
  stream.StreamObjectWithDefault(b, StreamKey{"B", 0, 2}, kDefault);
  stream.StreamObjectWithDefault(a, StreamKey{"A", 1, 2}, kDefault);
}

void SparseElement<MojiKumiData>::Stream(TXK::Stream& stream) {
  if (stream.mode != 2) {
    // The pair (first class, second class) as two integers.
    class PairContainer : public VirtualContainer<std::int32_t> {
    public:
      // Works like TripleContainer, but over the element's two class numbers: position 0 is the
      // first class and any later one the second.
      explicit PairContainer(SparseElement* e) : e_(e) {}
      AutoPtr<VirtualIterator<std::int32_t>> NewIterator() override {
        return AutoPtr<VirtualIterator<std::int32_t>>(new It(e_, cleared_ ? 0 : 2));
      }
      void Clear(std::int32_t) override { cleared_ = true; }

    private:
      class It : public VirtualIterator<std::int32_t> {
      public:
        It(SparseElement* e, std::int32_t filled) : e_(e), filled_(filled) {}
        bool More() const override { return at_ < filled_; }
        void Next() override { ++at_; }
        const std::int32_t& Current() const override { return at_ == 0 ? e_->firstClass : e_->secondClass; }
        std::int32_t& CurrentForWrite() override { return at_ == 0 ? e_->firstClass : e_->secondClass; }
        void Insert(const std::int32_t& v) override {
          if (at_ < 2) {
            (at_ == 0 ? e_->firstClass : e_->secondClass) = v;
            // As above, a stored value becomes visible to More; a third value is dropped by the
            // test before it.
            if (filled_ <= at_) filled_ = at_ + 1;
          }
        }
        void InsertHandle(AutoPtr<std::int32_t> h) override {
          if (h) Insert(*h);
        }

      private:
        SparseElement* e_;
        std::int32_t filled_;
        std::int32_t at_ = 0;
      };
      SparseElement* e_;
      bool cleared_ = false;
    };
    // Holds a pointer to this element and is used only for the call below.
    const IntContainer container(new PairContainer(this));
    stream.StreamIntContainer(container, StreamKey{"P", 0, 2});
  }
  stream.StreamObject(&data, StreamKey{"Data", 1, 2});
}

void SparseInnerArray<SparseElement<MojiKumiData>>::Stream(TXK::Stream& stream) {
  // Find compares this index and not each element's own firstClass, so the two must agree.
  stream.StreamInteger(&index, StreamKey{"Index", 0, 2});
  const ObjectFactory factory(new DynamicFactory<SparseElement<MojiKumiData>, MStreamable>());
  stream.StreamObjectArray(elements, StreamKey{"Elements", 1, 2}, factory);
}

void SparseArray<MojiKumiData>::Stream(TXK::Stream& stream) {
  const ObjectFactory factory(new DynamicFactory<Inner, MStreamable>());
  stream.StreamObjectArray(inner, StreamKey{"SparseArray", 0, 2}, factory);
}

// Both levels must be in ascending order without repeats, since each is searched by halving; a row
// out of place is missed without any error. With row indexes 1, 4 and 9, a first class of 4 is hit
// at once at mid = 1. The reference returned points into the table and lasts only while the table
// is unchanged.
const MojiKumiData& SparseArray<MojiKumiData>::Find(std::int32_t firstClass, std::int32_t secondClass) const {
  std::int32_t low = 0, high = inner.Length();
  while (low < high) {
    const std::int32_t mid = low + (high - low) / 2;
    const Inner& row = inner[mid];
    if (row.index < firstClass) {
      low = mid + 1;
    } else if (row.index > firstClass) {
      high = mid;
    } else {
      std::int32_t l = 0, h = row.elements.Length();
      while (l < h) {
        const std::int32_t m = l + (h - l) / 2;
        const std::int32_t key = row.elements[m].secondClass;
        if (key < secondClass)
          l = m + 1;
        else if (key > secondClass)
          h = m;
        else
          return row.elements[m].data;
      }
      // The row exists but lacks the second class. No other row is tried, because an index is
      // expected to occur once.
      return defaultEntry;
    }
  }
  return defaultEntry;
}

void MojiKumiDataTable::Stream(TXK::Stream& stream) { stream.StreamObject(&dataArray, StreamKey{"DataArray", 0, 2}); }

bool MojiKumiDataTable::Find(std::int32_t firstClass, std::int32_t secondClass, MojiKumiData& out) const {
  const MojiKumiData& found = dataArray.Find(firstClass, secondClass);
  // A miss is told by address, not by value, so a stored pair whose spacing equals the default
  // still counts as found.
  if (&found == &dataArray.defaultEntry) return false;
  out = found;
  return true;
}

void MojiKumiTable::MojiKumiMembers::Stream(TXK::Stream& stream) {
  // The map is a reference to a document resource; without a document's set of maps there is
  // nothing to bind it to, and the key is skipped.
  if (ResourceSetLocator<MojiKumiCodeToClass>::Find(stream.resources))
    stream.StreamMojiKumiCodeToClassResource(codeToClass, StreamKey{"CodeToClass", 0, 2});
  stream.StreamObject(&autoTsume, StreamKey{"AutoTsume", 1, 2});
  stream.StreamObject(&table, StreamKey{"Table", 2, 2});
  if (stream.mode != 2) stream.StreamInteger(&predefinedTag, StreamKey{"PredefinedTag", 3, 2});
}

MojiKumiTable::MojiKumiTable(DocumentResources* resources, const Array<unsigned short>& name, bool defaultTsume,
                             const ConstAutoResource<MojiKumiCodeToClass>& codeToClass)
    : TaggedResource(resources, name) {
  // Without the option the table has no map, so ClassOfCode gives -1 for every code.
  if (defaultTsume) {
    members.autoTsume.MakeDefault();
    members.codeToClass = codeToClass;
  }
}

void MojiKumiTable::Stream(TXK::Stream& stream) {
  TaggedResource::Stream(stream);
  stream.StreamObject(&members, StreamKey{"Members", 5, 2});
  // Cleared after writing as well as reading. AfterStream may set it again when the name calls for
  // a different tag.
  modified_ = false;
}

bool MojiKumiTable::IsEquivalentTo(const TaggedResource& other) const {
  const auto* o = dynamic_cast<const MojiKumiTable*>(&other);
  // Identity only: two tables with the same content are not equivalent, and a resource of another
  // type gives null, which can't equal this.
  return o == this;
}

void MojiKumiTable::SetName(const Array<unsigned short>& name) {
  TaggedResource::SetName(name);
  modified_ = true;
}

AutoPtr<MojiKumiTable> MojiKumiTable::Clone() const {
  AutoPtr<MojiKumiTable> copy(new MojiKumiTable(*this));
  copy->UpdatePredefinedTag();
  // Must come last, since the copy takes over the source's flag and UpdatePredefinedTag may set
  // it.
  copy->modified_ = false;
  return copy;
}

void MojiKumiTable::SetPredefinedTag(std::int32_t tag) {
  members.predefinedTag = tag;
  modified_ = true;
}

void MojiKumiTable::UpdatePredefinedTag() {
  static const char* const kNames[] = {"YakumonoHankaku", "YakumonoZenkaku", "GyomatsuYakumonoHankaku",
                                       "GyomatsuYakumonoZenkaku"};
  for (std::int32_t i = 0; i < 4; ++i)
    if (NameIs(Name(), kNames[i])) {
      // Tested first so that a tag that is already right doesn't mark the table as modified. The
      // tag is the list position plus one: "GyomatsuYakumonoHankaku" at index 2 gives 3.
      if (members.predefinedTag != i + 1) SetPredefinedTag(i + 1);
      return;
    }
}

// Matches by predefined tag and not by name. Handles are searched before entries, and the first
// match ends both loops. The modified flag is left alone.
void MojiKumiTable::RefreshFrom(ResourceSet<MojiKumiTable>& tables) {
  const MojiKumiTable* source = nullptr;
  const auto& handles = tables.Handles();
  for (std::int32_t i = 0; i < handles.Length() && !source; ++i)
    if (handles[i].IsSet() && handles[i].Get()->IsPredefinedTag(members.predefinedTag)) source = handles[i].Get();
  const auto& entries = tables.Entries();
  for (std::int32_t i = 0; i < entries.Length() && !source; ++i)
    if (entries[i].resource && entries[i].resource->IsPredefinedTag(members.predefinedTag))
      source = entries[i].resource.Get();
  if (!source || source == this) return;
  members.table = source->members.table;
  members.autoTsume = source->members.autoTsume;
}

std::int32_t MojiKumiTable::AdjustClass(std::int32_t classNumber, bool flag, std::int32_t type) {
  // Class 15 with the flag and type 1 becomes 14, the generic class; with any other type it stays
  // 15. The -1 of an unmapped code passes through unchanged.
  if (flag && type == 1 && (classNumber == 15 || classNumber == 16)) return 14;
  return classNumber;
}

const MojiKumiCodeToClass* MojiKumiTable::Map() const {
  return members.codeToClass.IsSet() ? members.codeToClass.Get() : nullptr;
}

// Returns -1 both when the table has no map and when the map has no range for the code; callers
// treat the two alike.
std::int32_t MojiKumiTable::ClassOfCode(unsigned short code, bool flag, std::int32_t type) const {
  const MojiKumiCodeToClass* map = Map();
  return map ? AdjustClass(map->ClassOf(code), flag, type) : -1;
}

MojiKumiData MojiKumiTable::GetMojiKumiData(unsigned short firstCode, unsigned short secondCode, Real firstSize,
                                            Real secondSize, bool firstFlag, bool secondFlag, std::int32_t firstType,
                                            std::int32_t secondType) const {
  // Starting from the default entry means every path that finds no pair returns that entry,
  // scaled.
  MojiKumiData data = members.table.dataArray.defaultEntry;
  try {
    if (firstCode >= 0x20 && secondCode >= 0x20 && Map()) {
      const std::int32_t first = ClassOfCode(firstCode, firstFlag, firstType);
      const std::int32_t second = ClassOfCode(secondCode, secondFlag, secondType);
      // The result can be ignored because Find leaves data untouched on a miss.
      if (first != -1 && second != -1) members.table.Find(first, second, data);
    }
  } catch (...) {
    // A failed lookup leaves the data as it was; it is still scaled.
  }
  // Each side follows its own character's size: a B value of -0.5 at first size 12 gives -6, and
  // an A value of 0.25 at second size 10 gives 2.5.
  data.b.Scale(firstSize);
  data.a.Scale(secondSize);
  return data;
}

// Takes class numbers as given, without AdjustClass. A miss returns a fresh side with zero spacing
// and not the table's default entry, which is where it differs from GetMojiKumiData.
MojiKumiSideData MojiKumiTable::GetSideForClasses(std::int32_t firstClass, std::int32_t secondClass, Real size,
                                                  bool sideB) const {
  MojiKumiSideData side;
  MojiKumiData data;
  if (firstClass != -1 && secondClass != -1 && Map() && members.table.Find(firstClass, secondClass, data))
    side = sideB ? data.b : data.a;
  side.Scale(size);
  return side;
}

MojiKumiSideData MojiKumiTable::GetSideForClassThenCode(std::int32_t classNumber, unsigned short code, Real size,
                                                        bool flag, std::int32_t type) const {
  // The code is the second of the pair, so the answer is the A side, the space before it.
  return GetSideForClasses(classNumber, ClassOfCode(code, flag, type), size, false);
}

MojiKumiSideData MojiKumiTable::GetSideForCodeThenClass(unsigned short code, std::int32_t classNumber, Real size,
                                                        bool flag, std::int32_t type) const {
  // The code comes first here, so the B side, the space after it, is returned.
  return GetSideForClasses(ClassOfCode(code, flag, type), classNumber, size, true);
}

// With the default mappings, 0xFF08 at scale 20 gives before -10 and after 0.
MojiKumiAutoTsumeMapping MojiKumiTable::GetAutoTsume(unsigned short code, Real scale) const {
  MojiKumiAutoTsumeMapping mapping;
  if (members.autoTsume.Find(code, mapping)) {
    mapping.before *= scale;
    mapping.after *= scale;
  }
  return mapping;
}

}  // namespace TXK
