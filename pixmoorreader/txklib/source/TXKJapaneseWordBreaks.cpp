/*
 * Keeps a kinsoku set's character lists and tag in undoable data, with the name held by the base
 * resource. Streaming passes each 16-bit list through an adapter that shows it as an integer
 * array, and the line-breaking queries search the current revision of those lists. Changing the
 * name or tag marks the set modified, while streaming clears that mark. The tag is derived from
 * the name only when UpdatePredefinedTag runs, so a rename alone leaves it as it was.
 */
#include "TXKJapaneseWordBreaks.h"

namespace TXK {

namespace {

// A list of 16-bit characters as the stream's integer array.
class UnitListContainer : public VirtualContainer<std::int32_t> {
  class Iterator : public VirtualIterator<std::int32_t> {
  public:
    explicit Iterator(Array<unsigned short>* list) : list_(list) {}
    bool More() const override { return at_ < list_->Length(); }
    void Next() override {
      if (at_ < list_->Length()) ++at_;
    }
    // Widens the element into value_, because the interface returns a reference to a 32-bit
    // integer and the list holds 16-bit ones. The reference is overwritten by the next call. Past
    // the end it yields 0, which a stored 0 also gives, so More() has to tell them apart.
    const std::int32_t& Current() const override {
      value_ = More() ? (*list_)[at_] : 0;
      return value_;
    }
    std::int32_t& CurrentForWrite() override {
      Current();
      return value_;
    }
    // Keeps only the low 16 bits: 0x13042 would be stored as 0x3042. The position stays put, so it
    // then names the inserted element.
    void Insert(const std::int32_t& value) override { list_->Insert(at_, static_cast<unsigned short>(value)); }
    void InsertHandle(AutoPtr<std::int32_t> handle) override {
      if (handle) Insert(*handle);
    }

  private:
    Array<unsigned short>* list_;
    std::int32_t at_ = 0;
    mutable std::int32_t value_ = 0;
  };

public:
  explicit UnitListContainer(Array<unsigned short>* list) : list_(list) {}
  AutoPtr<VirtualIterator<std::int32_t>> NewIterator() override {
    return AutoPtr<VirtualIterator<std::int32_t>>(new Iterator(list_));
  }
  void Clear(std::int32_t) override { list_->RemoveAll(); }

private:
  Array<unsigned short>* list_;
};

void StreamUnits(TXK::Stream& stream, Array<unsigned short>& list, const StreamKey& key) {
  const IntContainer container(new UnitListContainer(&list));
  stream.StreamIntContainer(container, key);
}

// Order and repeats count: the same characters listed in another order compare as different.
bool SameUnits(const Array<unsigned short>& a, const Array<unsigned short>& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool Holds(const Array<unsigned short>& list, unsigned short c) {
  for (std::int32_t i = 0; i < list.Length(); ++i)
    if (list[i] == c) return true;
  return false;
}

// The length test comes before the index, so a short name is never read past its end. "Hardy"
// passes the loop for "Hard" but fails at the return, where i is 4 and the length 5.
bool NameIs(const ResourceNameText& name, const char16_t* text) {
  std::int32_t i = 0;
  for (; text[i]; ++i)
    if (i >= name.Length() || name[i] != text[i]) return false;
  return i == name.Length();
}

}  // namespace

void JapaneseWordBreaks::KinsokuData::Stream(TXK::Stream& stream) {
  if (stream.mode == 2) return;
  StreamUnits(stream, noStart, StreamKey{"NoStart", 0, 2});
  StreamUnits(stream, noEnd, StreamKey{"NoEnd", 1, 2});
  StreamUnits(stream, keep, StreamKey{"Keep", 2, 2});
  StreamUnits(stream, hanging, StreamKey{"Hanging", 3, 2});
  stream.StreamInteger(&predefinedTag, StreamKey{"PredefinedTag", 4, 2});
}

bool JapaneseWordBreaks::KinsokuData::operator==(const KinsokuData& other) const {
  return SameUnits(noStart, other.noStart) && SameUnits(noEnd, other.noEnd) && SameUnits(keep, other.keep) &&
         SameUnits(hanging, other.hanging) && predefinedTag == other.predefinedTag;
}

JapaneseWordBreaks::JapaneseWordBreaks(DocumentResources* resources, const AutoPtr<UndoContext>& undo)
    : TaggedResource(resources, Array<unsigned short>()), data_(KinsokuData(), undo) {}

JapaneseWordBreaks::JapaneseWordBreaks(DocumentResources* resources, const AutoPtr<UndoContext>& undo,
                                       const JapaneseWordBreaks& source)
    : TaggedResource(resources, source.Name()), data_(source.Data(), undo), modified_(true) {}

JapaneseWordBreaks::JapaneseWordBreaks(const JapaneseWordBreaks& other)
    : TaggedResource(other), data_(other.data_), modified_(other.modified_) {}

void JapaneseWordBreaks::Stream(TXK::Stream& stream) {
  TaggedResource::Stream(stream);
  // Only reading (mode 0) takes the writable revision. The other modes use the current one, which
  // needs the cast because StreamObject is given a non-const pointer.
  KinsokuData& data = stream.mode == 0 ? data_.Writable() : const_cast<KinsokuData&>(data_.Current());
  stream.StreamObject(&data, StreamKey{"Data", 5, 2});
  modified_ = false;
}

bool JapaneseWordBreaks::IsEquivalentTo(const TaggedResource& other) const {
  const auto* o = dynamic_cast<const JapaneseWordBreaks*>(&other);
  return o && Data() == o->Data();
}

void JapaneseWordBreaks::SetName(const Array<unsigned short>& name) {
  TaggedResource::SetName(name);
  modified_ = true;
}

AutoPtr<JapaneseWordBreaks> JapaneseWordBreaks::Clone() const {
  AutoPtr<JapaneseWordBreaks> copy(new JapaneseWordBreaks(*this));
  // The copy constructor carries the flag over, so it has to be cleared afterwards.
  copy->modified_ = false;
  return copy;
}

void JapaneseWordBreaks::SetPredefinedTag(std::int32_t tag) {
  data_.Writable().predefinedTag = tag;
  modified_ = true;
}

void JapaneseWordBreaks::UpdatePredefinedTag() {
  // Here 0 means that neither name matched, so an existing tag survives. An equal tag is not
  // written again, which keeps an unchanged set from being marked modified.
  std::int32_t tag = 0;
  if (NameIs(Name(), u"Hard"))
    tag = 1;
  else if (NameIs(Name(), u"Soft"))
    tag = 2;
  if (tag != 0 && GetPredefinedTag() != tag) SetPredefinedTag(tag);
}

bool JapaneseWordBreaks::IsNoStartCharacter(unsigned short c) const { return Holds(Data().noStart, c); }
bool JapaneseWordBreaks::IsNoEndCharacter(unsigned short c) const { return Holds(Data().noEnd, c); }
bool JapaneseWordBreaks::IsKeepCharacter(unsigned short c) const { return Holds(Data().keep, c); }
bool JapaneseWordBreaks::IsHangingCharacter(unsigned short c) const { return Holds(Data().hanging, c); }

}  // namespace TXK
