// A fixture's model document opened over the test's retriever, with one
// fixture font added to its resources.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "TestFontRetriever.h"
#include "TestTextModel.h"

namespace txktest {

// Call under ASSERT_NO_FATAL_FAILURE: a font the retriever does not find
// fails the set-up.
inline void OpenFontDocument(std::unique_ptr<ModelDocument>& doc, TXK::ConstAutoResource<TXK::VirtualFont>& font,
                             const TXK::AutoPtr<StandInRetriever>& retriever, const char* fontName) {
  doc.reset(new ModelDocument(false, TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever)));
  font = doc->Resources().FindOrAddFont(FindDict(fontName), TXK::Array<TXK::Real>());
  ASSERT_TRUE(font.IsSet());
}

// The sans fixture font opened as above with a 12-point "Sans" style over
// it: the set-up the strike and rendering tests share.
inline void OpenSansDocument(std::unique_ptr<ModelDocument>& doc, TXK::ConstAutoResource<TXK::VirtualFont>& sans,
                             TXK::StyleSheet::Handle& sansSheet, const TXK::AutoPtr<StandInRetriever>& retriever) {
  ASSERT_NO_FATAL_FAILURE(OpenFontDocument(doc, sans, retriever, "FixtureSans-Regular"));
  sansSheet = doc->AddStyle("Sans", [&](TXK::StyleSheet::Features& f) {
    f.Font.Set(sans);
    f.FontSize.Set(12.0f);
  });
}

}  // namespace txktest
