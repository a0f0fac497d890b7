// The outside libraries ArtImportLink's services need, started once on the
// first request in a fixed order, remembered by bit, stopped in a fixed
// order.
#pragma once

#include <cstdint>
#include <string>

#include "BrokerStart.h"
#include "PDFHarbor/PDFHarbor.h"
#include "TollanPDFL/TollanPDFL.h"

namespace ArtImportLink {

enum LibraryBit : uint32_t {
  kQwtmStarted = 0x01,
  kWqvrStarted = 0x02,
  kZplgStarted = 0x04,
  kKrmcStarted = 0x08,
  kKuxUtilsStarted = 0x10,
  kTypewellStarted = 0x20,
  kPDFHarborStarted = 0x40,
  kPDFLibraryStarted = 0x80,
  kLayeredImageStarted = 0x100,
};

// The graphics manager's start flags (decimal 267331).
constexpr int32_t kZplgStartFlags = 0x41443;
// Longest TypeSupport folder or resource path, in UTF-16 units, plus one.
constexpr size_t kMaxResourcePath = 1024;

class LibrarySet {
public:
  // The lookup, or null when start-up failed (then nothing stays started).
  static BrokerLookup Start();
  static bool StartLayeredImageLibrary();
  static void Stop();

  static uint32_t StartedBits();
  // Tests set the bits to see what Stop calls.
  static void SetStateForTesting(BrokerLookup lookup, uint32_t bits);
};

// Start steps, reachable by tests.
int32_t StartTypewell(BrokerLookup lookup);
bool StartPDFLibrary(BrokerLookup lookup);
// (table record, name, version, out version, out table): the record holds
// the core table in slot 0 and OstraSupport in slot 1.
bool ImportHFT(PDFLThreadData* record, const char* name, int32_t version, int32_t* outVersion, PDFLTable* outTable);
// The PDF library's per-thread table record of the running set, or null.
PDFLThreadData* PDFLibraryTableRecord();
// PDFHarbor's tables from a table record (zeros where the record or a
// table is missing).
PDFHarborTables HarborTablesFrom(const PDFLThreadData* record);

}  // namespace ArtImportLink
