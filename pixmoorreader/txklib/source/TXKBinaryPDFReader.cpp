/*
 * Turns tagged binary data into tokens: a value opens with a tag byte, while a dictionary key is a
 * bare two-byte number. The bytes alone don't tell the two apart, so ReadNextToken relies on
 * support_.keyExpected, which the constructor's Prepare call sets up for the start and KeyAfter
 * works out again from the containers_ stack. Key numbers become text through KeyName, and results
 * land in token_, which later reads refill.
 */
#include <cstring>

#include "TXKBinaryPDFSupport.h"
#include "TXKException.h"
#include "TXKStreamReader.h"

namespace TXK {

namespace {
constexpr const char* kSourceFile = "txklib/source/TXKBinaryPDFReader";
[[noreturn]] void Fail(std::int32_t code) { throw ParsingException(kSourceFile, code); }
}  // namespace

BinaryPDFReader::BinaryPDFReader(VirtualFile& source, BinaryPDFSupport& support)
    : StreamReader(source), support_(support) {
  // Prepare may read the client table through this reader, so the support's engineKeys, clients
  // and readerState must be set before construction.
  support_.Prepare(*this);
}

std::uint32_t BinaryPDFReader::ReadUnsigned(std::int32_t bytes) {
  std::uint32_t value = 0;
  // High byte first: 0x01 0x02 gives 1 << 8 | 2 = 258.
  for (std::int32_t i = 0; i < bytes; ++i) value = value << 8 | ReadByte();
  return value;
}

void BinaryPDFReader::SetName(const Array<char>& name, bool unknownWhenEmpty) {
  Array<char>& bytes = token_.bytes;
  bytes.Resize(0);
  if (name.Length() == 0 && unknownWhenEmpty) {
    for (const char* p = "unknown"; *p; ++p) bytes.Append(*p);
  } else {
    // Stops at a zero, so a name stored with its own terminator does not end up with two.
    for (std::int32_t i = 0; i < name.Length() && name[i] != '\0'; ++i) bytes.Append(name[i]);
  }
  bytes.Append('\0');
  token_.kind = StreamToken::kName;
}

void BinaryPDFReader::KeyAfter() {
  // On the stack true marks a dictionary and false an array; with nothing open, a tag comes next.
  support_.keyExpected = containers_.Length() > 0 && containers_[containers_.Length() - 1];
}

bool BinaryPDFReader::ReadNextToken() {
  if (AtEnd()) return false;
  const bool inArray = containers_.Length() > 0 && !containers_[containers_.Length() - 1];
  if (support_.keyExpected) {
    if (inArray) Fail(77);
    const std::uint32_t index = ReadUnsigned(2);
    // A 0 in key position closes the dictionary and is not looked up; KeyAfter then sets the flag
    // for the container around it.
    if (index == 0) {
      if (containers_.Length() == 0) Fail(83);
      containers_.RemoveRange(containers_.Length() - 1, containers_.Length());
      token_.kind = StreamToken::kDictionaryEnd;
      KeyAfter();
      return true;
    }
    SetName(support_.KeyName(index), true);
    support_.keyExpected = false;
    return true;
  }
  const unsigned char tag = ReadByte();
  switch (tag) {
    case 0:
      if (containers_.Length() > 0) containers_.RemoveRange(containers_.Length() - 1, containers_.Length());
      token_.kind = StreamToken::kArrayEnd;
      break;
    case 1:
    case 2:
      token_.kind = StreamToken::kBoolean;
      token_.boolean = tag == 2;
      break;
    case 3:
      token_.kind = StreamToken::kInteger;
      token_.integer = static_cast<std::int32_t>(ReadUnsigned(1));
      break;
    case 4:
      token_.kind = StreamToken::kInteger;
      token_.integer = static_cast<std::int32_t>(ReadUnsigned(4));
      break;
    case 5: {
      const std::uint32_t bits = ReadUnsigned(4);
      float value;
      // The bits are kept as they are, 0x3F800000 giving 1.0, whereas tag 6 converts a byte's
      // number, 0 to 255.
      std::memcpy(&value, &bits, sizeof value);
      token_.kind = StreamToken::kReal;
      token_.real = value;
      break;
    }
    case 6:
      token_.kind = StreamToken::kReal;
      token_.real = static_cast<float>(ReadUnsigned(1));
      break;
    case 7:
    case 8:
    case 9: {
      // A count larger than the data left ends with the data: the units
      // read so far are the string.
      const std::uint32_t count = ReadUnsigned(tag == 7 ? 1 : tag == 8 ? 2 : 4);
      Array<unsigned short>& out = token_.unicode;
      out.Resize(0);
      for (std::uint32_t i = 0; i < count && !AtEnd(); ++i) out.Append(static_cast<unsigned short>(ReadUnsigned(2)));
      token_.kind = StreamToken::kUnicodeString;
      break;
    }
    case 10:
      containers_.Append(true);
      token_.kind = StreamToken::kDictionaryBegin;
      break;
    case 11:
      containers_.Append(false);
      token_.kind = StreamToken::kArrayBegin;
      break;
    case 12: SetName(support_.KeyName(ReadUnsigned(2)), false); break;
    case 13:
    case 14:
    case 15: {
      const std::uint32_t count = ReadUnsigned(tag == 13 ? 1 : tag == 14 ? 2 : 4);
      Array<char>& bytes = token_.bytes;
      bytes.Resize(0);
      for (std::uint32_t i = 0; i < count && !AtEnd(); ++i) bytes.Append(static_cast<char>(ReadByte()));
      bytes.Append('\0');
      token_.kind = StreamToken::kByteString;
      break;
    }
    default: Fail(251);
  }
  // Has to follow the switch, since it looks at the stack as a begin or end tag left it: a
  // dictionary just opened wants a key at once.
  KeyAfter();
  return true;
}

}  // namespace TXK
