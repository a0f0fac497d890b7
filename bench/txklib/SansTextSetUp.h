// The engine's side of the txklib shaping benchmarks: a Latin text of words
// the sans fixture ligates and kerns, and the font engine with its text
// services started over a document holding that text in one style of the
// sans fixture at 12 points with kerning on.
#pragma once

#include "TestTextModel.h"

#include "TXKDocumentResources.h"
#include "TXKRecords.h"
#include "TXKTextModel.h"
#include "TXKTypewellFont.h"
#include "TXKWorldReady.h"

#include "Kux/Kux.h"
#include "Typewell/Typewell.h"
#include "kuxglue/KuxGlue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

const std::string kSansFont = std::string(TXKLIB_FONTS) + "/FixtureSans-Regular.ttf";

// `characters` characters of the words, each followed by a space.
inline std::u16string SansLatinText(std::size_t characters) {
  const char16_t* words[] = {u"fia", u"AVA", u"offi", u"iVa", u"Afo", u"ViAf"};
  std::u16string t;
  for (std::size_t w = 0; t.size() < characters; ++w) {
    t += words[w % 6];
    t += u' ';
  }
  t.resize(characters);
  return t;
}

// The engine and its text services, started for the set-up's life.
class SansTextEngine {
public:
  SansTextEngine() {
    setenv("QVT_FONT_DIRS", TXKLIB_FONTS, 1);
    setenv("QVT_COMMON_FILES_DIR", TXKLIB_TEST_DATA "/no-common-files", 1);
    auto lookup = Kux::Start();
    Typewell::Start(lookup);
    Kux_T_NMT::KuxServicesInit(lookup);
    TXK::ClearTextServicesStarted();
    TXK::SetTextServicesStartup(nullptr);
    TXK::EnsureTextServicesStarted();
  }
  ~SansTextEngine() {
    TXK::ShutDownWorldReady();
    Kux_T_NMT::KuxGlueShutdown();
  }
  SansTextEngine(const SansTextEngine&) = delete;
  SansTextEngine& operator=(const SansTextEngine&) = delete;
};

// The text with a paragraph end in the document's model, styled over the
// whole; `more` sets the style's features beyond the font, size and kerning.
class SansTextDocument {
public:
  template <class Edit>
  SansTextDocument(const std::u16string& text, Edit more) {
    Kux_T_NMT::CKuxTypewellFontSet set(std::uint8_t(1));
    TXK::FontEngineHandle dict;
    Kux_T_NMT::CKuxStringAtom found;
    Kux_T_NMT::TypewellFontSetFindFont(set, "FixtureSans-Regular", dict, found, 0x40000000, 0, 0x40000000);
    font_ = doc_.Resources().FindOrAddFont(dict, TXK::Array<TXK::Real>());
    model_ = doc_.Model(text + u"\r");
    txktest::SetStyle(*model_, 0, std::int32_t(text.size()) + 1,
                      doc_.AddStyle("Sans", [&](TXK::StyleSheet::Features& f) {
                        f.Font.Set(font_);
                        f.FontSize.Set(12);
                        f.AutoKern.Set(1);
                        more(f);
                      }));
  }
  explicit SansTextDocument(const std::u16string& text) : SansTextDocument(text, [](TXK::StyleSheet::Features&) {}) {}
  ~SansTextDocument() { font_.Clear(); }
  SansTextDocument(const SansTextDocument&) = delete;
  SansTextDocument& operator=(const SansTextDocument&) = delete;

  TXK::TextModel& Model() { return *model_; }
  const TXK::VirtualFont& Font() const { return *font_.Get(); }

private:
  // The font is let go first, then the model, then the document; the engine
  // shuts down last.
  SansTextEngine engine_;
  txktest::ModelDocument doc_;
  TXK::ConstAutoResource<TXK::VirtualFont> font_;
  TXK::AutoPtr<TXK::TextModel> model_;
};
