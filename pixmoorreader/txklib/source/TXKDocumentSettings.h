// A document's typographic settings: its Normal sheets, the hidden-glyph
// font, superscript, subscript and small-capital sizes and positions,
// smart quotes, hidden characters, greeking and highlighting. Written over
// the paragraph-sheet and hidden-glyph font kinds (the Normal paragraph
// sheet's handle and the font record with its own stream), so it reads
// whatever kinds the document's sets hold; TXK::DocumentSettings is the
// instance over TXK::ParagraphSheet and TXK::HiddenGlyphFont.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKResource.h"
#include "TXKStream.h"
#include "TXKStreamable.h"
#include "TXKStyleSheet.h"
#include "TXKYWFontDictRetriever.h"

namespace TXK {

template <class ParagraphSheetT, class HiddenGlyphFontT>
class BasicDocumentSettings : public TXKAlloc::Object, public MStreamable {
public:
  BasicDocumentSettings() = default;
  BasicDocumentSettings(const BasicDocumentSettings&) = default;
  BasicDocumentSettings& operator=(const BasicDocumentSettings&) = default;
  ~BasicDocumentSettings() override = default;

  // The two flags no stream carries.
  void CopyExtraFlags(const BasicDocumentSettings& other) {
    firstExtraFlag = other.firstExtraFlag;
    secondExtraFlag = other.secondExtraFlag;
  }

  void Stream(TXK::Stream& stream) override {
    stream.StreamObject(&hiddenGlyphFont, StreamKey{"HiddenGlyphFont", 0, 2});
    stream.StreamStyleSheetResource(normalStyleSheet, StreamKey{"NormalStyleSheet", 1, 2});
    stream.StreamResourceHandle(normalParagraphSheet, StreamKey{"NormalParagraphSheet", 2, 2});
    // Every stream of the engine exchanges plain values.
    stream.StreamReal(&superscriptSize, StreamKey{"SuperscriptSize", 3, 2});
    stream.StreamReal(&superscriptPosition, StreamKey{"SuperscriptPosition", 4, 2});
    stream.StreamReal(&subscriptSize, StreamKey{"SubscriptSize", 5, 2});
    stream.StreamReal(&subscriptPosition, StreamKey{"SubscriptPosition", 6, 2});
    stream.StreamReal(&smallCapSize, StreamKey{"SmallCapSize", 7, 2});
    stream.StreamBool(&useSmartQuotes, StreamKey{"UseSmartQuotes", 8, 2});
    stream.StreamObjectArray(smartQuoteSets, StreamKey{"SmartQuoteSets", 9, 2});
    stream.StreamBoolWithDefault(&showHiddenCharacters, StreamKey{"ShowHiddenCharacters", 10, 2}, false);
    stream.StreamIntegerWithDefault(&greekingSize, StreamKey{"GreekingSize", 11, 2}, 0);
    stream.StreamBoolWithDefault(&highlightSubstituteFonts, StreamKey{"HighlightSubstituteFonts", 12, 2}, false);
    stream.StreamBoolWithDefault(&highlightAlternateGlyphs, StreamKey{"HighlightAlternateGlyphs", 13, 2}, false);
  }

  ConstAutoResource<StyleSheet> normalStyleSheet;
  ConstAutoResource<ParagraphSheetT> normalParagraphSheet;
  HiddenGlyphFontT hiddenGlyphFont;
  Real superscriptSize = 0.583f;
  Real superscriptPosition = 0.333f;
  Real subscriptSize = 0.583f;
  Real subscriptPosition = 0.333f;
  Real smallCapSize = 0.7f;
  bool useSmartQuotes = false;
  Array<SmartQuoteInfo> smartQuoteSets;
  bool showHiddenCharacters = false;
  std::int32_t greekingSize = 2;
  bool highlightSubstituteFonts = false;
  bool highlightAlternateGlyphs = false;
  // The missing-glyph fallback of the engine's own style changes; the
  // second is only copied.
  bool firstExtraFlag = true;
  bool secondExtraFlag = true;
};

class ParagraphSheet;
class HiddenGlyphFont;
using DocumentSettings = BasicDocumentSettings<ParagraphSheet, HiddenGlyphFont>;

}  // namespace TXK
