// Kinsoku sets: the named, undoable lists of characters that may not begin
// a line, may not end one, may not be split when repeated, or may hang past
// the line end. Two built-in sets carry the tags of "Hard" and "Soft".
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKNamedResource.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKUndoContext.h"
#include "TXKUndoObject.h"

namespace TXK {

class ParagraphSheet;
class StyleRunCursor;
struct BoxEndRange;

class JapaneseWordBreaks : public TaggedResource {
public:
  class KinsokuData : public TXKAlloc::Object, public MStreamable {
  public:
    KinsokuData() = default;
    KinsokuData(const KinsokuData& other) = default;
    KinsokuData& operator=(const KinsokuData& other) = default;
    // "NoStart" 0, "NoEnd" 1, "Keep" 2, "Hanging" 3, "PredefinedTag" 4;
    // none in the resource walk.
    void Stream(TXK::Stream& stream) override;
    bool operator==(const KinsokuData& other) const;
    bool operator!=(const KinsokuData& other) const { return !(*this == other); }

    Array<unsigned short> noStart{0, 8};
    Array<unsigned short> noEnd{0, 8};
    Array<unsigned short> keep{0, 8};
    Array<unsigned short> hanging{0, 8};
    // 0 none, 1 "Hard", 2 "Soft".
    std::int32_t predefinedTag = 0;
  };

  // Empty name, one revision of empty data, not modified.
  JapaneseWordBreaks(DocumentResources* resources, const AutoPtr<UndoContext>& undo);
  // The other set's name and current data, marked modified.
  JapaneseWordBreaks(DocumentResources* resources, const AutoPtr<UndoContext>& undo, const JapaneseWordBreaks& source);
  // Name, every revision and the modified flag.
  JapaneseWordBreaks(const JapaneseWordBreaks& other);

  // "Name" 0, "Data" 5 (read into the writable revision, written from the
  // current one); clears the modified flag.
  void Stream(TXK::Stream& stream) override;
  void AfterStream() override { UpdatePredefinedTag(); }
  const char* Tag(std::int32_t) const override { return "JapaneseWordBreaks"; }
  bool IsEquivalentTo(const TaggedResource& other) const override;
  void SetName(const Array<unsigned short>& name) override;

  // Same name and revisions, not modified.
  AutoPtr<JapaneseWordBreaks> Clone() const;
  std::int32_t GetPredefinedTag() const { return data_.Current().predefinedTag; }
  bool IsPredefinedTag(std::int32_t tag) const { return GetPredefinedTag() == tag; }
  void SetPredefinedTag(std::int32_t tag);
  // "Hard" 1 and "Soft" 2 (exact names); other names keep the tag.
  void UpdatePredefinedTag();

  bool IsNoStartCharacter(unsigned short c) const;
  bool IsNoEndCharacter(unsigned short c) const;
  bool IsKeepCharacter(unsigned short c) const;
  bool IsHangingCharacter(unsigned short c) const;

  // The kinsoku scan from start towards end: how many characters the set
  // keeps together with the one at start. The cursor finds the font at a
  // position; the limits and untilTab go to the word search for Roman
  // stretches. Only the outputs named by a rule are set (the caller clears
  // them): the space count, the width, the hanging amount, the stop flag,
  // the edge flag and the joined flag.
  std::int32_t ScanKinsokuSpan(const StyleRunCursor& cursor, std::int32_t start, std::int32_t end,
                               const BoxEndRange& limits, const ParagraphSheet& sheet, bool untilTab,
                               std::int32_t& spaceCount, float& width, float& hanging, bool& stop, bool& edge,
                               bool& joined) const;

  const KinsokuData& Data() const { return data_.Current(); }
  UndoObject<KinsokuData>& History() { return data_; }
  bool IsModified() const { return modified_; }

private:
  UndoObject<KinsokuData> data_;
  bool modified_ = false;
};

// The set of each kind in a stream's document (the document resources
// define it).
template <>
ResourceSet<JapaneseWordBreaks>* ResourceSetLocator<JapaneseWordBreaks>::Find(DocumentResources* resources);

}  // namespace TXK
