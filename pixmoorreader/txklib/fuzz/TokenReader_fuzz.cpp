// Arbitrary bytes through both engine-data readers: tokens are pulled until
// the data ends or a parsing failure, and every accessor is tried on each.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "TXKBinaryPDFSupport.h"
#include "TXKException.h"
#include "TXKStreamReader.h"

namespace {

// The closing zero is appended as a real element, so "Key" becomes four bytes with a length of 4.
TXK::StupidCharString Key(const char* text) {
  TXK::StupidCharString s;
  for (const char* p = text; *p; ++p) s.Append(*p);
  s.Append('\0');
  return s;
}

// Each accessor has its own try block, so one that refuses the token's kind does not keep the
// later ones from being tried.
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

// Accessor failures end inside Touch, so the handler here sees only failures of ReadToken itself,
// and those end the drain.
void Drain(TXK::StreamReader& reader) {
  try {
    while (reader.ReadToken()) Touch(reader.Token());
  } catch (const TXK::ParsingException&) {
  }
}

// Reading for keys gives the tokens plain reading gives, and the same
// name texts, or fails at the same point.
void CompareKeyReading(const std::uint8_t* data, std::size_t size) {
  // Each reader pulls from its own file over the same bytes, so the two advance in step without
  // sharing a read position.
  TXK::MemoryFile plainFile(data, size);
  TXK::MemoryFile keyFile(data, size);
  TXK::TextPDFReader plain(plainFile);
  TXK::TextPDFReader keys(keyFile);
  for (;;) {
    bool more = false;
    bool keyMore = false;
    // Zero stands for no failure. When a read throws, its flag stays false, so the loop ends at
    // the first failure once both sides have been found to agree.
    std::int32_t failed = 0;
    std::int32_t keyFailed = 0;
    try {
      more = plain.ReadToken();
    } catch (const TXK::ParsingException& e) {
      failed = e.Line();
    }
    try {
      keyMore = keys.ReadKeyToken();
    } catch (const TXK::ParsingException& e) {
      keyFailed = e.Line();
    }
    if (failed != keyFailed || more != keyMore) __builtin_trap();
    if (failed != 0 || !more) return;
    const TXK::StreamToken& a = plain.Token();
    const TXK::StreamToken& b = keys.Token();
    // Reals are compared as bit patterns: a NaN then matches an identical NaN, which == would
    // reject, and 0.0 differs from -0.0, which == would accept.
    if (a.kind != b.kind || a.integer != b.integer || a.boolean != b.boolean ||
        std::bit_cast<std::uint32_t>(a.real) != std::bit_cast<std::uint32_t>(b.real))
      __builtin_trap();
    if (a.kind == TXK::StreamToken::kName) {
      // A name token's length counts its closing zero while KeyLength() does not: a stored length
      // of 4 is compared as 3 bytes.
      const std::int32_t n = a.bytes.Length() - 1;
      if (n != keys.KeyLength() || std::memcmp(a.Text(), keys.KeyText(), static_cast<std::size_t>(n)) != 0)
        __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    TXK::MemoryFile file(data, size);
    TXK::TextPDFReader reader(file);
    Drain(reader);
  }
  CompareKeyReading(data, size);
  // The support object is given plain addresses of this array and of the client below, so both are
  // declared outside the block in which the reader lives.
  TXK::Array<TXK::StupidCharString> engine;
  for (const char* k : {"clientName", "clientFirst", "clientLast", "Key"}) engine.Append(Key(k));
  // This entry has length 0, without even the closing zero that the entries made by Key carry.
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
    // Drain catches only what reading throws; the outer try is there for a parsing failure raised
    // while the reader is being constructed.
    TXK::BinaryPDFReader reader(file, support);
    Drain(reader);
  } catch (const TXK::ParsingException&) {
  }
  return 0;
}
