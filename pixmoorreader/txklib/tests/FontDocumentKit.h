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

}  // namespace txktest
