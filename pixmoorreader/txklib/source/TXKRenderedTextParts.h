// The parts of a rendered text that the composition of its paragraphs
// works on, handed over as one record so the paragraph composer can be
// built and tested apart from the class that owns them.
#pragma once

#include <cstdint>

#include "TXKAutoPtr.h"
#include "TXKFrameList.h"
#include "TXKRenderedUpdate.h"

namespace TXK {

class BoxCache;
class ComposedParagraphCache;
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
  explicit RenderedParagraphComposer(const RenderedTextParts& parts) : parts_(parts) {}

  bool IsComposed() const override;
  bool HasFrames() const override;
  void AdjustCache(const ExclusiveRange<std::int32_t>& range, std::int32_t shift) override;
  bool ComposeParagraph(std::int32_t record, const ExclusiveRange<std::int32_t>& range, std::int32_t shift,
                        bool& continueFlag, MContinueCallback& callback) override;
  bool ComposePendingParagraph(std::int32_t record, bool& continueFlag, MContinueCallback& callback) override;
  void ClearCompositionFrom(std::int32_t record) override;
  void EndUpdate() override;

  const RenderedTextParts& Parts() const { return parts_; }

private:
  RenderedTextParts parts_;
};

}  // namespace TXK
