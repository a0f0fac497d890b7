/*
 * Maps key numbers to names and, when readerState asks for it, reads the table that gives clients
 * their number ranges. That table is made of ordinary tokens, so ReadClientTable drives the very
 * reader that calls Prepare, and its key names are themselves resolved by KeyName from engineKeys.
 * Both sides share keyExpected, which must be right before each token is read.
 */
#include "TXKBinaryPDFSupport.h"

#include "TXKException.h"
#include "TXKStreamReader.h"

namespace TXK {

namespace {
constexpr const char* kSourceFile = "txklib/source/TXKBinaryPDFSupport";
[[noreturn]] void Fail(std::int32_t code) { throw ParsingException(kSourceFile, code); }

// The next token, which must exist (a table cut short fails as code).
const StreamToken& Next(BinaryPDFReader& reader, std::int32_t code) {
  if (!reader.ReadToken()) Fail(code);
  return reader.Token();
}

bool SameText(const Array<unsigned short>& a, const Array<unsigned short>& b) {
  if (a.Length() != b.Length()) return false;
  for (std::int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}
}  // namespace

void BinaryPDFSupport::Prepare(BinaryPDFReader& reader) {
  if (readerState == kStateClientTable) {
    ReadClientTable(reader);
  } else {
    tableRead = true;
    if (clientCount == 1) clients[0].first = 60000;
  }
  if (readerState == 0 || readerState == 1) keyExpected = false;
}

StupidCharString BinaryPDFSupport::KeyName(std::uint32_t number) const {
  StupidCharString name;
  if (number == 0xFFFF) return name;
  const std::int32_t engineCount = engineKeys ? engineKeys->Length() : 0;
  // Engine numbers count from 1, so number 1 is entry 0; they are tried first and win over a
  // client range that overlaps them.
  if (number >= 1 && number <= static_cast<std::uint32_t>(engineCount)) {
    name = (*engineKeys)[static_cast<std::int32_t>(number) - 1];
    return name;
  }
  for (std::int32_t i = 0; i < clientCount; ++i) {
    const Client& c = clients[i];
    if (c.first == 0) continue;
    // With first 60000, number 60003 gives offset 3. The 64-bit difference goes negative for a
    // number below the range instead of wrapping.
    const std::int64_t offset = static_cast<std::int64_t>(number) - c.first;
    if (offset >= 0 && offset < c.keyCount && offset < c.keys.Length()) {
      name = c.keys[static_cast<std::int32_t>(offset)];
      return name;
    }
  }
  return name;
}

void BinaryPDFSupport::ReadClientTable(BinaryPDFReader& reader) {
  tableRead = true;
  if (reader.ReadByte() != 255) Fail(1036);
  // The array's begin tag must be read as a tag, not as half of a key number.
  keyExpected = false;
  if (Next(reader, 1043).kind != StreamToken::kArrayBegin) Fail(1043);
  for (;;) {
    const StreamToken& open = Next(reader, 1050);
    if (open.kind == StreamToken::kArrayEnd) break;
    if (open.kind != StreamToken::kDictionaryBegin) Fail(1050);
    auto key = [&](const char* name, std::int32_t wrongName, std::int32_t notName) {
      const StreamToken& t = Next(reader, notName);
      if (t.kind != StreamToken::kName) Fail(notName);
      if (!t.IsName(name)) Fail(wrongName);
    };
    key("clientName", 1062, 1060);
    const StreamToken& nameToken = Next(reader, 1067);
    if (nameToken.kind != StreamToken::kUnicodeString) Fail(1067);
    // Taken out of the token now, because the reads that follow refill it.
    const Array<unsigned short> clientName = nameToken.unicode;
    key("clientFirst", 1075, 1077);
    const StreamToken& firstToken = Next(reader, 1082);
    if (firstToken.kind != StreamToken::kInteger) Fail(1082);
    const std::int32_t first = firstToken.integer;
    key("clientLast", 1090, 1092);
    const StreamToken& lastToken = Next(reader, 1097);
    if (lastToken.kind != StreamToken::kInteger) Fail(1097);
    const std::int32_t last = lastToken.integer;
    for (std::int32_t i = 0; i < clientCount; ++i) {
      if (!SameText(clients[i].name, clientName)) continue;
      // Both ends count: 60000 to 60004 must meet a client with 5 keys. An entry whose name
      // matches no registered client is passed over.
      if (static_cast<std::int64_t>(clients[i].keyCount) != static_cast<std::int64_t>(last) - first + 1) Fail(1108);
      clients[i].first = first;
      break;
    }
    // The rest of the entry, nested values included.
    for (std::int32_t depth = 1; depth > 0;) {
      if (!reader.ReadToken()) return;
      const std::int32_t k = reader.Token().kind;
      if (k == StreamToken::kDictionaryBegin || k == StreamToken::kArrayBegin)
        ++depth;
      else if (k == StreamToken::kDictionaryEnd || k == StreamToken::kArrayEnd)
        --depth;
    }
  }
  // Closing the outer array cleared the flag, as no container is open; what follows the table
  // starts with a key number.
  keyExpected = true;
}

}  // namespace TXK
