// Start and stop of the PDF port stand-in: recorded, answered as tests choose.
#include "PDFHarbor/PDFHarbor.h"

#include "Kux/StandInCalls.h"

#include <cstdio>
#include <string>

using namespace Kux::standins;

// Builds the whole call as one line of text and records it once, before the answer is looked up; a
// null table record is written as 0 in place of the braces.
extern "C" int32_t PDFHarborStartUp(void* lookup, const PDFHarborTables* tables) {
  std::string line = "PDFHarborStartUp(" + Pointer(lookup) + ", ";
  if (!tables) {
    line += "0)";
  } else {
    line += "{";
    for (int i = 0; i < 10; ++i) line += Pointer(tables->tables[i]) + ", ";
    for (int i = 0; i < 10; ++i) {
      char text[16];
      // The unsigned cast prints a negative version as its 32-bit pattern, so -1 gives 0xffffffff;
      // that longest form takes 11 bytes with its terminator and fits the 16.
      std::snprintf(text, sizeof text, "0x%x", unsigned(tables->versions[i]));
      line += text;
      // The tenth version closes both the brace and the call.
      line += i < 9 ? ", " : "})";
    }
  }
  Record(line);
  return int32_t(Answer("PDFHarborStartUp", 1));
}

extern "C" int32_t PDFHarborShutDown() {
  Record("PDFHarborShutDown()");
  return int32_t(Answer("PDFHarborShutDown", 1));
}
