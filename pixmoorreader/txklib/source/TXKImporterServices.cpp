/*
 * Answers the importer's questions by short calls into the rendering, the text object and the font
 * engine. Missing fonts are found by handing IsMissingFont to AppendFontRanges as the test, and
 * that test rests on the status QueryFontStatus reads through the broker. Nothing is stored here
 * between calls; whether the glue has started is asked of the broker itself.
 */
#include "TXKImporterServices.h"

#include "TXKDocument.h"
#include "TXKStyleSheet.h"
#include "TXKTextModel.h"
#include "TXKTextObject.h"
#include "TXKVirtualFont.h"

#include "kuxglue/KuxGlue.h"

namespace TXK {

namespace {

// The font engine stands a substitute in for a font it does not have
// (status 1, the requested name over another face); that is the missing
// font. Status 2 is a synthetic face made from a font that is there.
constexpr std::int32_t kSubstituteStatus = 1;

bool IsMissingFont(const VirtualFont& font) {
  try {
    return QueryFontStatus(font) == kSubstituteStatus;
  } catch (const Kux_T_NMT::CKuxError&) {
    // A broker error counts as not missing, so a font that cannot be queried does not end the
    // collection of ranges. Other exceptions pass through.
    return false;
  }
}

}  // namespace

std::int32_t StartBrokerGlue(Kux_T_NMT::KuxLookupProc lookup) {
  // This answers before the lookup is used, so a different lookup passed later has no effect.
  if (Kux_T_NMT::KuxServicesStarted()) return 1;
  return Kux_T_NMT::KuxServicesInit(lookup);
}

void GetMissingFontRanges(Document&, Array<ExclusiveRange<std::int32_t>>& out, TextObject& object) {
  out.RemoveAll();
  AppendFontRanges(object, IsMissingFont, out);
}

std::int32_t QueryFontStatus(const VirtualFont& font) {
  const FontEngineHandle dict = font.GetFontDict();
  // Without a dictionary the status is 0, which IsMissingFont takes as a font that is there.
  if (dict.IsEmpty()) return 0;
  Kux_T_NMT::KuxProc* procs = Kux_T_NMT::GetTypewellFontDictProcs();
  if (!procs) Kux_T_NMT::ThrowMissingInterface();
  std::int32_t status = 0;
  Kux_T_NMT::TypewellCall(procs, Kux_T_NMT::TypewellFontDict::kGetFontStatus, dict.Get(), &status);
  return status;
}

// No terminating zero is written, so the caller must go by the returned count: a name of 40 units
// with a maximum of 32 gives 32.
std::int32_t CopyNameUnits(const Array<unsigned short>& name, unsigned short* destination, std::int32_t maximum) {
  if (!destination || maximum <= 0) return 0;
  const std::int32_t n = name.Length() < maximum ? name.Length() : maximum;
  for (std::int32_t i = 0; i < n; ++i) destination[i] = name[i];
  return n;
}

ConstAutoResource<TextFrame> GetFirstFrame(const RenderedText& rendered) {
  const FrameList& frames = rendered.GetFrames();
  if (frames.Size() == 0) return ConstAutoResource<TextFrame>();
  return FrameList::Value(frames.First());
}

std::int32_t GetFrameStart(const RenderedText& rendered, const ConstAutoResource<TextFrame>& frame) {
  if (!frame.IsSet()) return 0;
  return rendered.FrameTextStart(frame).position;
}

std::int32_t GetFrameEnd(const RenderedText& rendered, const ConstAutoResource<TextFrame>& frame) {
  if (!frame.IsSet()) return 0;
  return rendered.FrameTextEnd(frame).position;
}

Rectangle<Real> GetFrameBounds(const RenderedText& rendered, const ConstAutoResource<TextFrame>& frame,
                               std::int32_t kind, bool useMatrix, const Matrix& matrix) {
  return rendered.FrameBounds(frame, kind, useMatrix, matrix);
}

void GetBaselines(const RenderedText& rendered, BaselineRanges& out, const ConstAutoResource<TextFrame>& frame) {
  // Cleared before the early return, so an unset frame leaves an empty list and not the previous
  // frame's lines.
  out.RemoveAll();
  if (!rendered.Model() || !frame.IsSet()) return;
  // Collecting walks the strike tree without changing it.
  const_cast<RenderedText&>(rendered).CollectFrameLines(out, frame);
}

}  // namespace TXK
