// The name tables of the binary form: the engine's own keys (numbers 1 to
// N) and the key lists of registered clients, whose number ranges a table
// at the start of the stream may assign.
#pragma once

#include <cstdint>

#include "TXKArray.h"

namespace TXK {

class BinaryPDFReader;

class BinaryPDFSupport {
public:
  struct Client {
    Array<unsigned short> name;
    Array<StupidCharString> keys;
    std::int32_t keyCount = 0;
    std::int32_t first = 0;  // 0 until assigned
  };

  // Called by the reader's construction: reads the client table when the
  // reader state says the stream carries one (kStateClientTable);
  // otherwise a single client gets the numbers from 60000.
  void Prepare(BinaryPDFReader& reader);
  // The name of a key number; empty for 0xFFFF and for numbers nothing
  // names.
  StupidCharString KeyName(std::uint32_t number) const;
  void ReadClientTable(BinaryPDFReader& reader);

  static constexpr std::int32_t kStateClientTable = 2;

  const Array<StupidCharString>* engineKeys = nullptr;
  Client* clients = nullptr;
  std::int32_t clientCount = 0;
  bool tableRead = false;
  bool keyExpected = false;
  std::int32_t readerState = 0;
};

}  // namespace TXK
