// The style-run cursor tests' fixture document, read once a test over the
// fixture fonts, for tests that need the engine's own cursor.
#pragma once

#include "TestFontRetriever.h"
#include "TXKDocument.h"
#include "TXKShadowStyles.h"
#include "TXKStreamReader.h"
#include "TXKTextObject.h"
#include "TXKVirtualFile.h"

#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace txktest {

class CursorDocumentTest : public FontObjectTest {
protected:
  void SetUp() override {
    FontObjectTest::SetUp();
    document.reset(new TXK::Document(context, TXK::AutoPtr<TXK::MYWFontDictRetriever>(retriever), &client));
    std::ifstream in(std::string(TXKLIB_TEST_DATA) + "/" + DocumentFile(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string data = text.str();
    ASSERT_FALSE(data.empty());
    TXK::MemoryFile file(data.data(), data.size());
    document->Read(file, nullptr, 0, 0);
    ASSERT_GE(document->TextObjectCount(), 1);
  }
  // The fixture document, under the tests' data folder.
  virtual std::string DocumentFile() const { return "cursor/style_runs.txt"; }
  void TearDown() override {
    document.reset();
    FontObjectTest::TearDown();
  }
  TXK::AutoPtr<TXK::UndoContext> context = TXK::CreateUndoContext();
  TXK::DocumentClientValues client{0x40000000, 0x40000000, 20};
  std::unique_ptr<TXK::Document> document;
  const TXK::ShadowStyles none{};
};

}  // namespace txktest
