// What the layered-image importer asks of the engine beyond the document
// model's own faces: the broker glue's one start, the missing-font ranges
// of a text object, a font name's units, and the rendering's first frame
// with its text range, bounds and baselines.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKGroupCharacterStrike.h"
#include "TXKMatrix.h"
#include "TXKRange.h"
#include "TXKRenderedText.h"
#include "TXKResource.h"
#include "TXKTextFrame.h"
#include "TXKTypes.h"

#include "kuxglue/KuxServices.h"

namespace TXK {

class Document;
class TextObject;
class VirtualFont;

// Starts the broker glue with the lookup once; later calls do nothing and
// answer 1. 0 when the glue refuses the lookup.
std::int32_t StartBrokerGlue(Kux_T_NMT::KuxLookupProc lookup);

// The (start, end, false) ranges of the object's style runs whose font is
// missing: the font engine answers a substitute for it.
void GetMissingFontRanges(Document& document, Array<ExclusiveRange<std::int32_t>>& out, TextObject& object);

// The font engine's status of the font's dictionary (0 without one); a
// failing call raises the broker error.
std::int32_t QueryFontStatus(const VirtualFont& font);

// Copies at most `maximum` units of the name; answers how many it copied.
std::int32_t CopyNameUnits(const Array<unsigned short>& name, unsigned short* destination, std::int32_t maximum);

// The rendering's first frame; unset when it has none.
ConstAutoResource<TextFrame> GetFirstFrame(const RenderedText& rendered);
// The first and the end character position of the frame's composed text.
std::int32_t GetFrameStart(const RenderedText& rendered, const ConstAutoResource<TextFrame>& frame);
std::int32_t GetFrameEnd(const RenderedText& rendered, const ConstAutoResource<TextFrame>& frame);
// The frame's strikes of the kind (0 to 3) united, in points, through the
// frame's matrix and the extra one when the flag is set; the empty union
// rectangle when nothing is there.
Rectangle<Real> GetFrameBounds(const RenderedText& rendered, const ConstAutoResource<TextFrame>& frame,
                               std::int32_t kind, bool useMatrix, const Matrix& matrix);
// One entry per composed line of the frame: its baseline's start and end.
void GetBaselines(const RenderedText& rendered, BaselineRanges& out, const ConstAutoResource<TextFrame>& frame);

}  // namespace TXK
