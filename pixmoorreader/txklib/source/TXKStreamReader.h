// Readers of engine data: a base over a byte source with one 2,048-byte
// buffer and one token of push-back, and the text and binary forms.
#pragma once

#include <cstdint>

#include "TXKAlloc.h"
#include "TXKArray.h"
#include "TXKStreamToken.h"
#include "TXKVirtualFile.h"

namespace TXK {

class BinaryPDFSupport;

class StreamReader : public TXKAlloc::Object {
public:
  static constexpr std::int32_t kBlockSize = 2048;

  explicit StreamReader(VirtualFile& source);
  virtual ~StreamReader();
  // Reads one token; false when the data ended before a token began.
  virtual bool ReadNextToken() = 0;

  bool ReadToken() {
    if (pushedBack_) {
      pushedBack_ = false;
      return true;
    }
    return ReadNextToken();
  }
  void UnreadToken() { pushedBack_ = true; }
  const StreamToken& Token() const { return token_; }

  // The current (next unconsumed) character, -1 at the end of the data.
  int Peek() {
    if (position_ < count_) return data_[position_];
    return PeekAfterRefill();
  }
  void Consume() { ++position_; }
  bool AtEnd() { return Peek() < 0; }
  // The unconsumed bytes of the current block from the current character
  // on (none at the end); Skip(n) consumes n of them.
  const unsigned char* Pending(std::int32_t* n) {
    if (Peek() < 0) {
      *n = 0;
      return nullptr;
    }
    *n = count_ - position_;
    return data_ + position_;
  }
  void Skip(std::int32_t n) { position_ += n; }
  // The next byte, consumed; 0 past the end.
  unsigned char ReadByte() {
    const int c = Peek();
    Consume();
    return c < 0 ? 0 : static_cast<unsigned char>(c);
  }

protected:
  // Takes the token pushed back, if any.
  bool TakePushedBack() {
    const bool pushed = pushedBack_;
    pushedBack_ = false;
    return pushed;
  }

  StreamToken token_;

private:
  int PeekAfterRefill();
  void Refill();

  VirtualFile& source_;
  StaticArray<unsigned char, 1> buffer_;
  const unsigned char* data_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t position_ = 0;
  bool endOfData_ = false;
  bool pushedBack_ = false;
};

// The text form; failures raise TXK::ParsingException
// ("txklib/source/TXKTextPDFReader" and the code).
class TextPDFReader : public StreamReader {
public:
  explicit TextPDFReader(VirtualFile& source) : StreamReader(source) {}
  bool ReadNextToken() override;

  // As ReadToken, for a token that may be a dictionary key: a name lying
  // whole in the current block is left there, not copied into the token's
  // text (the token's text is then stale); KeyText and KeyLength give the
  // name either way. Every other token is read as ReadToken reads it.
  bool ReadKeyToken() {
    if (TakePushedBack()) {
      key_ = token_.Text();
      keyLength_ = token_.bytes.Length() - 1;
      return true;
    }
    return NextKeyToken();
  }
  // The name's bytes, followed by a byte that is not part of the name
  // (white space, or the token text's NUL).
  const char* KeyText() const { return key_; }
  std::int32_t KeyLength() const { return keyLength_; }

private:
  template <bool kKeyInBlock>
  bool NextToken();
  bool NextKeyToken();
  void ReadKey();
  void ReadNumber();
  bool ReadNumberInBlock();
  void ReadName();
  void ReadLiteralString();
  void ReadHexString();
  void Expect(const char* rest, std::int32_t code);
  Array<unsigned short> units_;
  const char* key_ = "";
  std::int32_t keyLength_ = 0;
};

// The binary form over name tables the caller owns; failures raise
// TXK::ParsingException ("txklib/source/TXKBinaryPDFReader" and the code).
class BinaryPDFReader : public StreamReader {
public:
  BinaryPDFReader(VirtualFile& source, BinaryPDFSupport& support);
  bool ReadNextToken() override;
  BinaryPDFSupport& Support() const { return support_; }

private:
  std::uint32_t ReadUnsigned(std::int32_t bytes);
  void SetName(const Array<char>& name, bool unknownWhenEmpty);
  void KeyAfter();
  BinaryPDFSupport& support_;
  // The open containers, innermost last: true for a dictionary.
  Array<bool> containers_;
};

}  // namespace TXK
