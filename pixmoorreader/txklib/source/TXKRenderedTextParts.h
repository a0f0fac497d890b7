// The parts of a rendered text that the composition of its paragraphs
// works on, handed over as one record so the paragraph composer can be
// built and tested apart from the class that owns them.
#pragma once

#include <cstdint>
#include <memory>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKFrameList.h"
#include "TXKRenderedUpdate.h"
#include "TXKTypes.h"
#include "TXKVirtualStrike.h"

namespace TXK {

class BoxCache;
class ComposedParagraphCache;
class ComposedParagraphNode;
class ComposedSegment;
class TextFrame;
class ComposerCell;
class LineStrike;
class ParagraphSheet;
class StoryContext;
class TextCell;
class Composer;
class Document;
class MRenderedViewReceiver;
class RenderedCells;
class RenderedStrikeTree;
class TextModel;
template <class R>
class BroadcasterTemplate;

struct RenderedTextParts {
  // The key of the document's layout cache; any stable address in tests.
  const void* owner = nullptr;
  Document* document = nullptr;  // may be null
  TextModel* model = nullptr;
  FrameListObject* frames = nullptr;
  RenderedParagraphRuns* records = nullptr;
  RenderedStrikeTree* tree = nullptr;
  RenderedCells* cells = nullptr;
  ComposedParagraphCache* cache = nullptr;
  AutoPtr<BoxCache>* boxCache = nullptr;
  // Set only while an update or a slice runs.
  AutoPtr<Composer>* composer = nullptr;
  BroadcasterTemplate<MRenderedViewReceiver>* views = nullptr;
  // Keeps the last composition time.
  RenderedUpdate* update = nullptr;
};

// The composition of single paragraphs into the parts' cells and strike
// tree: what the update drives.
class RenderedParagraphComposer : public MRenderedComposition {
public:
  explicit RenderedParagraphComposer(const RenderedTextParts& parts);
  RenderedParagraphComposer(const RenderedParagraphComposer&) = delete;
  RenderedParagraphComposer& operator=(const RenderedParagraphComposer&) = delete;
  ~RenderedParagraphComposer() override;

  bool IsComposed() const override;
  bool HasFrames() const override;
  void AdjustCache(const ExclusiveRange<std::int32_t>& range, std::int32_t shift) override;
  bool ComposeParagraph(std::int32_t record, const ExclusiveRange<std::int32_t>& range, std::int32_t shift,
                        bool& continueFlag, MContinueCallback& callback) override;
  bool ComposePendingParagraph(std::int32_t record, bool& continueFlag, MContinueCallback& callback) override;
  void ClearCompositionFrom(std::int32_t record) override;
  void EndUpdate() override;

  const RenderedTextParts& Parts() const { return parts_; }

  // Where a paragraph's first line goes: a cell of the collected cells
  // (their count when none is left), the offset down it, and whether that
  // is the cell's top.
  struct StartPlace {
    std::int32_t cell = 0;
    Real offset = 0;
    bool topOfCell = true;
  };
  // True when no place is left for the paragraph.
  bool FindParagraphStart(std::int32_t record, StartPlace& place);
  // The place of a paragraph that starts at the text position, its first
  // line strike being line number firstLine of the tree.
  StartPlace LocateParagraphStart(std::int32_t firstLine, std::int32_t position, std::int32_t leadingType,
                                  bool horizontal);
  // A new composer set up for the paragraph; true when there is no place
  // for it.
  bool PrepareComposer(const ExclusiveRange<std::int32_t>& change, std::int32_t record, Real zone,
                       MContinueCallback& callback);
  // The paragraph's line strikes replaced by lines made from the
  // segments; answers stop.
  bool CommitComposedLines(std::int32_t record, Array<ComposedSegment>& segments, bool& continueFlag);
  // The paragraph's line strikes replaced by the given ones, each at its
  // baseline in its cell; end tells whether no line follows them.
  void PlaceParagraphLines(std::int32_t record, const Array<AutoPtr<LineStrike>>& lines, const Array<Real>& baselines,
                           const Array<const ComposerCell*>& cells, bool& end);
  // From the record on, the records give up n lines in order.
  void DeductLineCounts(std::int32_t record, std::int32_t n);
  // Removes the line strikes from line number firstLine on that lie in
  // cells before the cell index; the paragraphs from the record on give
  // up their counts.
  void RemoveLinesFrom(std::int32_t firstLine, std::int32_t cellLimit, std::int32_t record);

private:
  bool ReuseCachedLines(std::int32_t record, std::int32_t cellIndex, const StartPlace& place,
                        ComposedParagraphNode& node, bool& continueFlag, bool& stop);
  std::int32_t FirstLineOf(std::int32_t record) const;
  const ParagraphSheet* SheetAt(std::int32_t position) const;
  // The paragraph shaped whole as one segment: what its boxes measure
  // from while it is composed.
  void ShapeParagraph(std::int32_t start, std::int32_t end);
  // The parts' handles, or the composer's own when the parts name none.
  AutoPtr<Composer>& ComposerHandle() { return parts_.composer ? *parts_.composer : ownComposer_; }
  AutoPtr<BoxCache>& BoxCacheHandle() { return parts_.boxCache ? *parts_.boxCache : ownBoxCache_; }

  RenderedTextParts parts_;
  AutoPtr<Composer> ownComposer_;
  AutoPtr<BoxCache> ownBoxCache_;
  StrikeList paragraphRoots_;
  std::unique_ptr<StoryContext> paragraphStory_;
};

// The segments from the one at index up to the first later one whose line
// number differs or whose baseline differs by more than 0.005: one line.
ExclusiveRange<std::int32_t> SegmentLineRange(const Array<ComposedSegment>& segments, std::int32_t index);
// Whether the composed-paragraph cache serves the frame: a rectangle of
// type 1.
bool CacheServesFrame(const TextFrame& frame);
// The process-wide switch of the composed-paragraph cache, on from start-up.
void SetComposedParagraphCache(bool on);

}  // namespace TXK
