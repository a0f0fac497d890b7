// Arbitrary bytes read as text-form engine data into objects shaped like a
// document's resources; parsing failures are the expected answer to bad
// data, anything else is a finding.
#include <cstddef>
#include <cstdint>

#include "TXKException.h"
#include "TestReadObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  txktest::ReadFixture fixture;
  try {
    TXK::ReadStreamProcess process(fixture.document.AsDocument(), &fixture.root, "Root", 0, 0, 0);
    TXK::MemoryFile file(data, size);
    process.Read(file);
    (void)process.Version();
  } catch (const TXK::ParsingException&) {
  }
  return 0;
}
