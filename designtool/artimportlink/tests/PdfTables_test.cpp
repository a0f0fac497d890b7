// The PDF library's tables: the fallback versions, the debug text of a
// missing table, the speed preference and the records PDFHarbor gets.
#include "LibrarySet.h"
#include "OutsideLibraries.h"
#include "StandInFolder.h"

#include "Kux/StandInCalls.h"
#include "TollanPDFL/PDFLTesting.h"
#include "Win32/DebugOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace ArtImportLink;
namespace standins = Kux::standins;

// A lookup for steps that only hand it on.
void* FakeLookup(const char*, const char*, const char*) { return nullptr; }

class PdfTablesTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLibraryFolder(std::u16string(QVT_LIB_DIR, QVT_LIB_DIR + sizeof(QVT_LIB_DIR) - 1));
    standins::ClearCalls();
    Win32::testing::TakeDebugOutput();
  }
  void TearDown() override { TollanPDFL::testing::OfferDefaultTables(); }

  // A table record holding only the core table, as before any import.
  PDFLThreadData CoreOnly() {
    PDFLThreadData record{};
    record.slots[0].table = Entry<PDFLTable (*)()>(OutsideLibrary::TollanPDFL, "PDFLGetCoreHFT")();
    record.slots[0].version = 0x20000;
    return record;
  }

  static std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const std::string& c : standins::Calls())
      if (c.rfind("PDFLGetTable(", 0) == 0) out.push_back(c);
    return out;
  }
};

// Without OstraSupport the fallback list is walked from its start while its
// values reach the requested version; the first table found answers.
TEST_F(PdfTablesTest, FallbackFindsOlderTable) {
  TollanPDFL::testing::OfferTables({{"PDSysFont", 0x40000}});
  PDFLThreadData record = CoreOnly();
  standins::ClearCalls();
  int32_t version = -5;
  PDFLTable table = nullptr;
  EXPECT_TRUE(ImportHFT(&record, "PDSysFont", 0x40000, &version, &table));
  EXPECT_EQ(version, 0x40000);
  EXPECT_EQ(table, TollanPDFL::testing::TableAddress("PDSysFont"));
  const std::vector<std::string> expected = {"PDFLGetTable(PDSysFont, 0x50001)", "PDFLGetTable(PDSysFont, 0x50000)",
                                             "PDFLGetTable(PDSysFont, 0x40005)", "PDFLGetTable(PDSysFont, 0x40000)"};
  EXPECT_EQ(Requests(), expected);
  EXPECT_TRUE(Win32::testing::TakeDebugOutput().empty());
}

// With OstraSupport at 0x60000 or later the table is asked for at the
// requested version and its own version answers.
TEST_F(PdfTablesTest, OstraSupportGivesTheTablesVersion) {
  TollanPDFL::testing::OfferTables({{"OstraSupport", 0x80000}, {"Cos", 0x70000}});
  PDFLThreadData record = CoreOnly();
  record.slots[1].table = TollanPDFL::testing::TableAddress("OstraSupport");
  record.slots[1].version = 0x80000;
  standins::ClearCalls();
  int32_t version = 0;
  PDFLTable table = nullptr;
  EXPECT_TRUE(ImportHFT(&record, "Cos", 0x60000, &version, &table));
  EXPECT_EQ(version, 0x70000);
  EXPECT_EQ(table, TollanPDFL::testing::TableAddress("Cos"));
  EXPECT_EQ(Requests(), std::vector<std::string>{"PDFLGetTable(Cos, 0x60000)"});
}

// A table that is not there answers version 0 and no table, and says so on
// the debug output ("(beta)" for a version with the top bit).
TEST_F(PdfTablesTest, MissingTableWritesDebugText) {
  TollanPDFL::testing::OfferTables({});
  const struct {
    int32_t version;
    const char* text;
  } cases[] = {
      {0x40000, "failed on PDSysFont version 40000\n"},
      {int32_t(0x80040000u), "failed on PDSysFont version (beta)40000\n"},
  };
  for (const auto& c : cases) {
    PDFLThreadData record = CoreOnly();
    int32_t version = 7;
    PDFLTable table = record.slots[0].table;
    EXPECT_FALSE(ImportHFT(&record, "PDSysFont", c.version, &version, &table));
    EXPECT_EQ(version, 0);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(Win32::testing::TakeDebugOutput(), std::vector<std::string>{c.text});
  }
}

// The table work ends at the first missing table; the speed preference is
// set exactly when PDFEditPrivate was reached, and PDFHarbor gets zeros for
// every table not found.
TEST_F(PdfTablesTest, TableWorkEndsAtFirstMissingTable) {
  ArtImportLinkTest::TestTree tree;
  const struct {
    const char* missing;
    bool preference;
  } cases[] = {{"", true}, {"Cos", false}, {"PDFLPriv", false}, {"PDMetadata", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    TollanPDFL::testing::OfferDefaultTables();
    std::vector<std::pair<std::string, int32_t>> offered = {
        {"Core", 0x50000},           {"OstraSupport", 0x80000}, {"PDFLibrary", 0x60000},    {"Cos", 0x60000},
        {"PDModel", 0x60000},        {"PDFEditRead", 0x60000},  {"PDFEditWrite", 0x60000},  {"PDSysFont", 0x40000},
        {"PagePDEContent", 0x60000}, {"PDSWrite", 0x60000},     {"PDSRead", 0x60000},       {"ASExtra", 0x60000},
        {"PDMetadata", 0x60000},     {"PDFLPriv", 0x50000},     {"PDFEditPrivate", 0x50000}};
    offered.erase(std::remove_if(offered.begin(), offered.end(), [&](const auto& t) { return t.first == c.missing; }),
                  offered.end());
    TollanPDFL::testing::OfferTables(offered);
    standins::ClearCalls();
    EXPECT_TRUE(StartPDFLibrary(&FakeLookup));
    const auto calls = standins::Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "PDFLSetPreference(OptimizeForSpeed, 1)"), c.preference ? 1 : 0);
    const auto debug = Win32::testing::TakeDebugOutput();
    EXPECT_EQ(debug.size(), *c.missing ? 1u : 0u);
    PDFHarborTables tables = HarborTablesFrom(PDFLibraryTableRecord());
    // PDFEditPrivate (ninth) is filled only when the work went through.
    EXPECT_EQ(tables.tables[8] != nullptr, c.preference);
    EXPECT_EQ(tables.versions[8], c.preference ? 0x50000 : 0);
    // The library's block in the init record was freed (the sanitizer
    // build sees a leak otherwise).
    EXPECT_NE(TollanPDFL::testing::LastInitWord3(), nullptr);
  }
}

// The records keep the widths and order the libraries read.
TEST(PdfTableRecords, Layouts) {
  EXPECT_EQ(sizeof(PDFLThreadData), 256u);
  EXPECT_EQ(HarborTablesFrom(nullptr).tables[0], nullptr);
}

}  // namespace
