// Arbitrary bytes through both engine-data readers: tokens are pulled until
// the data ends or a parsing failure, and every accessor is tried on each.
#include <cstddef>
#include <cstdint>

#include "TXKBinaryPDFSupport.h"
#include "TXKException.h"
#include "TXKStreamReader.h"

namespace {

TXK::StupidCharString Key(const char* text) {
  TXK::StupidCharString s;
  for (const char* p = text; *p; ++p)
    s.Append(*p);
  s.Append('\0');
  return s;
}

void Touch(const TXK::StreamToken& t) {
  try {
    (void)t.GetInteger();
  } catch (const TXK::ParsingException&) {
  }
  try {
    (void)t.GetReal();
  } catch (const TXK::ParsingException&) {
  }
  try {
    (void)t.GetUnicodeString();
  } catch (const TXK::ParsingException&) {
  }
  try {
    (void)t.GetByteString();
  } catch (const TXK::ParsingException&) {
  }
}

void Drain(TXK::StreamReader& reader) {
  try {
    while (reader.ReadToken())
      Touch(reader.Token());
  } catch (const TXK::ParsingException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    TXK::MemoryFile file(data, size);
    TXK::TextPDFReader reader(file);
    Drain(reader);
  }
  TXK::Array<TXK::StupidCharString> engine;
  for (const char* k : {"clientName", "clientFirst", "clientLast", "Key"})
    engine.Append(Key(k));
  engine.Append(TXK::StupidCharString());
  TXK::BinaryPDFSupport::Client client;
  client.name.Append('c');
  client.keys.Append(Key("k1"));
  client.keys.Append(Key("k2"));
  client.keyCount = 2;
  TXK::BinaryPDFSupport support;
  support.engineKeys = &engine;
  support.clients = &client;
  support.clientCount = 1;
  // Data starting with the header mark is read with its client table.
  support.readerState = size > 0 && data[0] == 0xFF ? TXK::BinaryPDFSupport::kStateClientTable : 0;
  try {
    TXK::MemoryFile file(data, size);
    TXK::BinaryPDFReader reader(file, support);
    Drain(reader);
  } catch (const TXK::ParsingException&) {
  }
  return 0;
}
