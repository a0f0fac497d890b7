/*
 * Checks the text and the binary token readers, the token type they fill, and the key tables the
 * binary reader uses. Most tests feed a byte string to a reader, turn each token into a short word
 * through Describe and compare the joined words with an expected line. A ParsingException becomes
 * "err:line@file", so the expected values are tied to the line and file that the exception
 * reports. Tokens read before a failure stay in the result, which shows how far the reader got.
 * The text tests also shift their input over a 2,048-byte boundary and demand the same result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TXKBinaryPDFSupport.h"
#include "TXKException.h"
#include "TXKStreamReader.h"

namespace {

using TXK::StreamToken;

// The letter in front keeps kinds apart that would otherwise look alike: the integer 5 is "i:5",
// the real 5 is "r:5" and the name 5 is "n:5".
std::string Describe(const StreamToken& t) {
  char buffer[64];
  switch (t.kind) {
    case StreamToken::kBoolean: return t.boolean ? "b:true" : "b:false";
    case StreamToken::kInteger: return "i:" + std::to_string(t.integer);
    case StreamToken::kReal: std::snprintf(buffer, sizeof buffer, "r:%.9g", static_cast<double>(t.real)); return buffer;
    // Units are written as four hex digits joined by dots, so zero units and units outside ASCII
    // stay visible: 0x41 and 0x42 give "u:0041.0042". Unlike the bytes below, the units carry no
    // terminator in their length.
    case StreamToken::kUnicodeString: {
      std::string out = "u:";
      for (int i = 0; i < t.unicode.Length(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%04X", i ? "." : "", t.unicode[i]);
        out += buffer;
      }
      return out;
    }
    case StreamToken::kByteString:
      // The length of bytes counts a closing NUL, so "abc" has length 4 and an empty string has
      // length 1. Passing a count keeps NUL bytes inside the string.
      return "s:" + std::string(t.bytes.Elements(), static_cast<size_t>(t.bytes.Length() - 1));
    case StreamToken::kName: return "n:" + std::string(t.bytes.Elements(), static_cast<size_t>(t.bytes.Length() - 1));
    case StreamToken::kArrayBegin: return "[";
    case StreamToken::kArrayEnd: return "]";
    case StreamToken::kDictionaryBegin: return "<<";
    case StreamToken::kDictionaryEnd: return ">>";
  }
  // Reached for a kind outside the cases above, such as the 0 that one test below puts into a
  // token.
  return "?";
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
std::string FileTail(const std::string& file) { return file.substr(file.rfind('/') + 1); }

// Every token until the end, or the failure that stopped the read.
std::string ReadAll(TXK::StreamReader& reader) {
  std::string out;
  try {
    while (reader.ReadToken()) out += Describe(reader.Token()) + " ";
    out += "end";
  } catch (const TXK::ParsingException& e) {
    // The failure is added after the tokens already read, and "end" is then missing, so a clean
    // end and a failure can't be confused.
    out += "err:" + std::to_string(e.Line()) + "@" + FileTail(e.File());
  }
  return out;
}

// Each call makes a new file and a new reader, so no position or given-back token carries over
// from one input to the next.
std::string ReadText(const std::string& data) {
  TXK::MemoryFile file(data.data(), data.size());
  TXK::TextPDFReader reader(file);
  return ReadAll(reader);
}

// The text form, one row per behaviour: input, then the tokens read or the
// failure met.
TEST(TextPDFReader, TokenTable) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Some rows need working out. An integer takes ten digits, so the eleventh starts a new number,
  // and 4294967296 wraps to 0 in 32 bits. Octal \501 is 321, whose low byte is 0x41, 'A'. Bytes
  // 376 377 at the start of a string in parentheses mark two-byte units, and a stretch between two
  // 001B units is dropped. In hex strings a missing last digit counts as 0; an even number of
  // bytes pairs up into units, while an odd number gives one unit per byte, so "<41424>" reads as
  // 0041.0042.0040.
  const Case cases[] = {
      {"", "end"},
      {" \r\n\t % only a comment\r% and another\n  ", "end"},
      {"% a comment\r\n<< /Key (abc) >>", "<< n:Key s:abc >> end"},
      {"/A/B", "n:A/B end"},
      {"/Key]", "n:Key] end"},
      {"/ x", "n: err:143@TXKTextPDFReader"},
      {"[1 2.5 -3 .25]", "[ i:1 r:2.5 i:-3 r:0.25 ] end"},
      {"12345678901", "i:1234567890 i:1 end"},
      {"5 .5", "r:5.5 end"},
      {"5.", "r:5 end"},
      {"+7", "i:7 end"},
      {"--1 (x)", "r:0 s:x end"},
      {"+--5 6", "r:0 i:6 end"},
      {"-+5", "err:642@TXKTextPDFReader"},
      {"-3 .25 -.5 - .5", "i:-3 r:0.25 r:-0.5 err:642@TXKTextPDFReader"},
      {"4294967296", "i:0 end"},
      {"2147483648", "i:-2147483648 end"},
      {"4294967295", "i:-1 end"},
      {"-2147483648", "i:-2147483648 end"},
      {"0.1", "r:0.100000001 end"},
      {"12[", "i:12 [ end"},
      {"truefalse", "b:true b:false end"},
      {"(a\\(b\\)c)", "s:a(b)c end"},
      {"(\\376\\377\\000A\\000B)", "u:0041.0042 end"},
      {"(\\376\\377\\000A\\000)", "err:534@TXKTextPDFReader"},
      {"(\\101)", "s:A end"},
      {"(\\1011)", "s:A1 end"},
      {"(\\7)", "s:\x07 end"},
      {"(a\\\r\n   b)", "s:ab end"},
      {"(\\b\\f\\n\\r\\t\\\\)", "s:\b\f\n\r\t\\ end"},
      {"(\\501)", "s:A end"},
      {"(a(b)c)", "s:a(b err:143@TXKTextPDFReader"},
      {"(\\376\\377\\000A\\000\\033en\\000\\033\\000B)", "u:0041.0042 end"},
      {"<4142>", "u:4142 end"},
      {"<414>", "u:4140 end"},
      {"<41424>", "u:0041.0042.0040 end"},
      {"<41 42>", "u:4142 end"},
      {"<>", "u: end"},
      {"<feff>", "u:FEFF end"},
      {"<4142", "u:4142 end"},
      {"<4G>", "err:504@TXKTextPDFReader"},
      {"tru ", "err:575@TXKTextPDFReader"},
      {"fals", "err:597@TXKTextPDFReader"},
      {">x", "err:110@TXKTextPDFReader"},
      {"+", "err:642@TXKTextPDFReader"},
      {"- ", "err:642@TXKTextPDFReader"},
      {".", "err:658@TXKTextPDFReader"},
      {"(\\q)", "err:393@TXKTextPDFReader"},
      {"(abc", "err:712@TXKTextPDFReader"},
      {"(abc\\", "err:712@TXKTextPDFReader"},
      {"}", "err:143@TXKTextPDFReader"},
  };
  // EXPECT rather than ASSERT lets one run report every row that differs.
  for (const Case& c : cases) EXPECT_EQ(ReadText(c.input), c.expected) << "input: " << c.input;
}

// A token read across the 2,048-byte block boundary reads as inside a block.
TEST(TextPDFReader, TokensAcrossTheBlockBoundary) {
  // The sample has tokens with an inner state that a block change could lose: an escape, a number
  // with a point, spaced hex digits and octal escapes.
  const std::string tail = "<< /Name (a\\)b) 123.5 <41 42> (\\376\\377\\000A) >>";
  const std::string inside = ReadText(tail);
  // The result read at offset 0 is pinned first; otherwise the loops could pass by comparing one
  // failure with the same failure.
  ASSERT_EQ(inside, "<< n:Name s:a)b r:123.5 u:4142 u:0041 >> end");
  // Tokens starting at 2,040 to 2,056, and the boundary at every character.
  for (int start = 2040; start <= 2056; ++start)
    ASSERT_EQ(ReadText(std::string(static_cast<size_t>(start), ' ') + tail), inside) << start;
  // At the first start the sample ends exactly at the boundary, and at 2,048 it begins there, so
  // the cut passes through every gap between characters. The padding is now line feeds, not
  // spaces.
  for (int start = 2048 - static_cast<int>(tail.size()); start <= 2048; ++start)
    ASSERT_EQ(ReadText(std::string(static_cast<size_t>(start), '\n') + tail), inside) << start;
  // Numbers with white space before the point, an eleventh digit, signs and
  // plain strings, read whole inside a block and cut at every character.
  const std::string numbers = "5 .5 -3 .25 +7 12345678901 .125 -0.5 (plain) /N";
  const std::string whole = ReadText(numbers);
  // "5 .5" joins to 5.5. Of 12345678901 the first ten digits form one integer, and the 1 left over
  // joins the " .125" after it to give 1.125.
  ASSERT_EQ(whole, "r:5.5 i:-3 r:0.25 i:7 i:1234567890 r:1.125 r:-0.5 s:plain n:N end");
  for (int start = 2048 - static_cast<int>(numbers.size()); start <= 2048; ++start)
    ASSERT_EQ(ReadText(std::string(static_cast<size_t>(start), ' ') + numbers), whole) << start;
}

// A name runs to the first byte of 0x20 or below, whichever it is, and
// bytes above 0x7F belong to it: every length up to 24 ended by each white
// byte, inside a block and across the block boundary at every offset.
TEST(TextPDFReader, NamesEndAtTheFirstWhiteByte) {
  // The q after \xFF matters: a hex escape runs on through every hex digit, so a letter from a to
  // f there would become part of it. The text has 27 bytes, enough for the longest name of 24.
  const std::string letters = "ab!~\x7F\x80\xFFqrstuvwxyzABCDEFGHIJ";
  for (int length = 1; length <= 24; ++length) {
    const std::string name = letters.substr(0, static_cast<size_t>(length));
    for (int white = 0; white <= 0x20; ++white) {
      // The byte is added as a char, so the value 0 lands in the data as a real NUL. The "/Z"
      // behind it proves that reading goes on properly after the name.
      const std::string data = "/" + name + static_cast<char>(white) + "/Z";
      const std::string expected = "n:" + name + " n:Z end";
      ASSERT_EQ(ReadText(data), expected) << length << " ended by " << white;
      // The data is length + 4 bytes long. The first start puts the boundary between the last '/'
      // and 'Z', and each later one moves the cut back by a character until everything lies in the
      // second block.
      for (int start = 2048 - length - 3; start <= 2048; ++start)
        ASSERT_EQ(ReadText(std::string(static_cast<size_t>(start), ' ') + data), expected)
            << length << " ended by " << white << " at " << start;
    }
  }
}

TEST(TextPDFReader, UnreadGivesTheSameTokenAgain) {
  const std::string data = "/A 7";
  TXK::MemoryFile file(data.data(), data.size());
  TXK::TextPDFReader reader(file);
  ASSERT_TRUE(reader.ReadToken());
  // The second ReadToken has to return the name again, and the third has to go on to 7: giving a
  // token back must neither lose it nor repeat it twice.
  reader.UnreadToken();
  ASSERT_TRUE(reader.ReadToken());
  EXPECT_EQ(Describe(reader.Token()), "n:A");
  ASSERT_TRUE(reader.ReadToken());
  EXPECT_EQ(Describe(reader.Token()), "i:7");
  EXPECT_FALSE(reader.ReadToken());
  // The token keeps the last values after the end.
  EXPECT_EQ(Describe(reader.Token()), "i:7");
}

// Reading for keys gives every token ReadToken gives, a name through
// KeyText and KeyLength whether it lies in the block or crosses its end,
// and a name given back by UnreadToken as well.
std::string ReadKeys(const std::string& data) {
  TXK::MemoryFile file(data.data(), data.size());
  TXK::TextPDFReader reader(file);
  std::string out;
  try {
    // Two reads for keys are followed by one plain read, so both ways of reading alternate on the
    // same reader. Of the names in "/A /B /C", A and B come through ReadKeyToken and C through
    // ReadToken.
    for (int i = 0; i % 3 == 2 ? reader.ReadToken() : reader.ReadKeyToken(); ++i) {
      // KeyText and KeyLength are consulted only for a name that ReadKeyToken has just read;
      // everything else is taken from the token.
      if (i % 3 == 2 || reader.Token().kind != StreamToken::kName)
        out += Describe(reader.Token()) + " ";
      else
        out += "n:" + std::string(reader.KeyText(), static_cast<size_t>(reader.KeyLength())) + " ";
    }
    out += "end";
  } catch (const TXK::ParsingException& e) {
    out += "err:" + std::to_string(e.Line()) + "@" + FileTail(e.File());
  }
  return out;
}

TEST(TextPDFReader, KeyTokensGiveTheNamesReadTokenGives) {
  const std::string letters = "ab!~\x7F\x80\xFFqrstuvwxyzABCDEFGHIJ";
  // Length 0 is included: a slash followed directly by a white byte is an empty name, not a
  // failure.
  for (int length = 0; length <= 24; ++length) {
    const std::string name = letters.substr(0, static_cast<size_t>(length));
    for (const char white : {'\0', '\n', ' '}) {
      const std::string data = "/" + name + white + "/Z 1.5 /" + name + white + "<< /9 true >> (s) /" + name;
      // The expected line comes from the plain reader, so this test shows only that the two ways
      // agree; the tests above pin what the names are.
      const std::string expected = ReadText(data);
      ASSERT_EQ(ReadKeys(data), expected) << length;
      // At the first start the boundary falls between the two characters of "<<", at offset 2 *
      // length + 12 of the data. Later starts move it back through both earlier copies of the
      // name, "/Z" and 1.5.
      for (int start = 2048 - 2 * length - 12; start <= 2048; ++start) {
        const std::string shifted = std::string(static_cast<size_t>(start), ' ') + data;
        ASSERT_EQ(ReadKeys(shifted), expected) << length << " at " << start;
      }
    }
  }
  const std::string data = "/Key 7";
  TXK::MemoryFile file(data.data(), data.size());
  TXK::TextPDFReader reader(file);
  // The name is read the plain way, given back and then read as a key, so KeyText must also serve
  // a name that ReadKeyToken did not scan itself.
  ASSERT_TRUE(reader.ReadToken());
  reader.UnreadToken();
  ASSERT_TRUE(reader.ReadKeyToken());
  EXPECT_EQ(std::string(reader.KeyText(), static_cast<size_t>(reader.KeyLength())), "Key");
  ASSERT_TRUE(reader.ReadKeyToken());
  EXPECT_EQ(Describe(reader.Token()), "i:7");
}

// Makes a token of a given kind without a reader. The kind is a plain int so that tests can also
// pass values that belong to no kind.
StreamToken Token(int kind) {
  StreamToken t;
  t.kind = kind;
  return t;
}

// The 16.16 scale between integers and reals; a real beyond the integer
// range saturates.
TEST(StreamToken, NumbersThroughTheFixedPointScale) {
  StreamToken i = Token(StreamToken::kInteger);
  // 65536 is 1.0 on this scale. GetInteger returns an integer token unscaled; only the change from
  // one type to the other applies the factor.
  i.integer = 65536;
  EXPECT_EQ(i.GetReal(), 1.0f);
  EXPECT_EQ(i.GetInteger(), 65536);
  StreamToken r = Token(StreamToken::kReal);
  struct Case {
    float real;
    int expected;
  };
  // 1.5 * 65536 is 98304. The float nearest to 32767.99 is 32767.990234375, which gives
  // 2147483008, still within range. 0.00001 gives about 0.66 and is cut to 0, not rounded to 1.
  // The lowest integer is written as a subtraction because 2147483648 does not fit an int literal.
  for (const Case& c : {Case{1.5f, 98304}, Case{-1.5f, -98304}, Case{1e30f, 2147483647}, Case{-1e30f, -2147483647 - 1},
                        Case{32767.99f, 2147483008}, Case{0.00001f, 0}}) {
    r.real = c.real;
    EXPECT_EQ(r.GetInteger(), c.expected) << c.real;
  }
  r.real = 2.25f;
  EXPECT_EQ(r.GetReal(), 2.25f);
}

// Each accessor refuses every kind it does not take, with its own line.
TEST(StreamToken, AccessorsRefuseOtherKinds) {
  // One row per accessor: the line its exception must report, the kind numbers it takes, and a
  // call without captures, which can therefore be held as a plain function pointer.
  struct Accessor {
    const char* name;
    int line;
    std::vector<int> accepts;
    void (*call)(const StreamToken&);
  };
  const Accessor accessors[] = {
      {"GetInteger", 120, {2, 3}, [](const StreamToken& t) { t.GetInteger(); }},
      {"GetReal", 145, {2, 3}, [](const StreamToken& t) { t.GetReal(); }},
      {"GetBoolean", 158, {1}, [](const StreamToken& t) { t.GetBoolean(); }},
      {"GetUnicodeString", 169, {4}, [](const StreamToken& t) { t.GetUnicodeString(); }},
      {"GetByteString", 180, {5}, [](const StreamToken& t) { t.GetByteString(); }},
      {"WriteByteStringTo",
       191,
       {5},
       [](const StreamToken& t) {
         // The sink is declared before the container that points to it, so it is still alive when
         // the container is destroyed.
         TXK::Array<char> sink;
         t.WriteByteStringTo(
             TXK::AutoPtr<TXK::VirtualContainer<char>>(new TXK::VirtualArrayContainer<TXK::Array<char>>(&sink)));
       }},
      {"WriteUnicodeStringTo",
       211,
       {4},
       [](const StreamToken& t) {
         TXK::Array<unsigned short> sink;
         t.WriteUnicodeStringTo(TXK::AutoPtr<TXK::VirtualContainer<unsigned short>>(
             new TXK::VirtualArrayContainer<TXK::Array<unsigned short>>(&sink)));
       }},
  };
  for (const Accessor& a : accessors) {
    // The range goes past the kinds in use at both ends, so values that name no kind must be
    // refused as well.
    for (int kind = 0; kind <= 10; ++kind) {
      const StreamToken t = Token(kind);
      bool accepted = false;
      for (int k : a.accepts) accepted |= k == kind;
      if (accepted) {
        EXPECT_NO_THROW(a.call(t)) << a.name << " " << kind;
        continue;
      }
      try {
        a.call(t);
        // Reached only if the call did not throw; without it a missing refusal would pass
        // unnoticed.
        ADD_FAILURE() << a.name << " took kind " << kind;
      } catch (const TXK::ParsingException& e) {
        EXPECT_EQ(e.Line(), a.line) << a.name;
        EXPECT_EQ(FileTail(e.File()), "TXKStreamToken");
      }
    }
  }
}

// A target that records what it is told.
template <class T>
class RecordingTarget : public TXK::VirtualContainer<T> {
  // Both ways of adding elements leave a different word in the log, so a test can tell one block
  // write from many single inserts. The writer keeps a plain pointer to its owner, which must
  // outlive it.
  class Writer : public TXK::VirtualIterator<T> {
  public:
    explicit Writer(RecordingTarget* owner) : owner_(owner) {}
    bool More() const override { return false; }
    void Next() override {}
    // A reference has to be returned although there is no element, so the owner's spare value
    // stands in.
    const T& Current() const override { return owner_->none; }
    void InsertElements(const T* data, std::int32_t count) override {
      owner_->log += "write" + std::to_string(count) + " ";
      // A later block replaces the data of an earlier one, while the log keeps both.
      owner_->data.assign(data, data + count);
    }
    void Insert(const T&) override { owner_->log += "insert "; }
    void InsertHandle(TXK::AutoPtr<T>) override {}
    T& CurrentForWrite() override { return owner_->none; }

  private:
    RecordingTarget* owner_;
  };

public:
  TXK::AutoPtr<TXK::VirtualIterator<T>> NewIterator() override {
    return TXK::AutoPtr<TXK::VirtualIterator<T>>(new Writer(this));
  }
  // The number passed in is logged too, so the test sees how many elements the caller asked for.
  void Clear(std::int32_t keep) override { log += "reset" + std::to_string(keep) + " "; }
  std::string log;
  std::vector<T> data;
  T none{};
};

TEST(StreamToken, WriteAccessorsResetThenWriteOnce) {
  StreamToken bytes = Token(StreamToken::kByteString);
  // Each character goes in just before the closing NUL, which stays last: after "abc" the length
  // is 4.
  for (char c : std::string("abc")) bytes.bytes.Insert(bytes.bytes.Length() - 1, c);
  auto* byteTarget = new RecordingTarget<char>;
  // The holder is what the accessor takes; the plain pointer beside it is kept to look into the
  // log and the data.
  TXK::AutoPtr<TXK::VirtualContainer<char>> held(byteTarget);
  bytes.WriteByteStringTo(held);
  // Three and not four: the closing NUL is not part of the block written.
  EXPECT_EQ(byteTarget->log, "reset1 write3 ");
  EXPECT_EQ(std::string(byteTarget->data.begin(), byteTarget->data.end()), "abc");

  StreamToken empty = Token(StreamToken::kByteString);
  byteTarget->log.clear();
  empty.WriteByteStringTo(held);
  // An empty string still clears the target, so old contents can't survive, but no block of zero
  // elements is written.
  EXPECT_EQ(byteTarget->log, "reset1 ");

  StreamToken units = Token(StreamToken::kUnicodeString);
  auto* unitTarget = new RecordingTarget<unsigned short>;
  TXK::AutoPtr<TXK::VirtualContainer<unsigned short>> heldUnits(unitTarget);
  units.WriteUnicodeStringTo(heldUnits);
  // The unit string starts with length 0 and has no terminator to leave out, yet the sequence is
  // the same as for bytes.
  EXPECT_EQ(unitTarget->log, "reset1 ");
  units.unicode.Append(0x41);
  units.unicode.Append(0x3042);
  unitTarget->log.clear();
  units.WriteUnicodeStringTo(heldUnits);
  EXPECT_EQ(unitTarget->log, "reset1 write2 ");
  EXPECT_EQ(unitTarget->data, (std::vector<unsigned short>{0x41, 0x3042}));
}

// ---- the binary form

TXK::StupidCharString Key(const char* text) {
  TXK::StupidCharString s;
  for (const char* p = text; *p; ++p) s.Append(*p);
  // The closing NUL is added by hand because the loop stops before it.
  s.Append('\0');
  return s;
}

// The key tables for the binary reader. Engine keys count from 1: clientName is 1, clientFirst 2,
// clientLast 3, Key 4, Other 5, and 6 is the empty entry. The support holds pointers into this
// same object, so it must not be copied while they are in use.
struct Tables {
  Tables() {
    for (const char* k : {"clientName", "clientFirst", "clientLast", "Key", "Other"}) engine.Append(Key(k));
    engine.Append(TXK::StupidCharString());  // an entry without even a NUL
    support.engineKeys = &engine;
  }
  void AddClient(const std::u16string& name, const std::vector<const char*>& keys) {
    TXK::BinaryPDFSupport::Client c;
    for (char16_t u : name) c.name.Append(u);
    for (const char* k : keys) c.keys.Append(Key(k));
    c.keyCount = static_cast<int>(keys.size());
    clients.push_back(c);
    // Adding a client can move the vector's storage, so the pointer and the count are set again
    // after each one.
    support.clients = clients.data();
    support.clientCount = static_cast<int>(clients.size());
  }
  TXK::Array<TXK::StupidCharString> engine;
  std::vector<TXK::BinaryPDFSupport::Client> clients;
  TXK::BinaryPDFSupport support;
};

std::string ReadBinary(const std::vector<unsigned char>& data, Tables& tables) {
  TXK::MemoryFile file(data.data(), data.size());
  try {
    // The reader is built inside the try because its constructor already reads the client table
    // and can throw. ReadAll catches what fails later.
    TXK::BinaryPDFReader reader(file, tables.support);
    return ReadAll(reader);
  } catch (const TXK::ParsingException& e) {
    return "err:" + std::to_string(e.Line()) + "@" + FileTail(e.File());
  }
}

std::string Name(const TXK::StupidCharString& s) {
  std::string out;
  for (int i = 0; i < s.Length() && s[i]; ++i) out += s[i];
  // An array of length 0 and one that holds only a NUL would both print as nothing; the marker
  // tells them apart.
  return s.Length() == 0 ? "<empty>" : out;
}

TEST(BinaryPDFReader, TokenTable) {
  struct Case {
    const char* name;
    std::vector<unsigned char> input;
    std::string expected;
    bool keyFirst = false;
  };
  // Numbers are stored high byte first. In a dictionary a two-byte key number comes before each
  // value, and key number 0 ends it: 0A, 00 04, 03 05, 00 00 is << Key 5 >>. In an array a single
  // 00 ends it. For 04 01 the three missing bytes count as 0, so the value is 0x01000000, or
  // 16777216.
  const Case cases[] = {
      {"empty data", {}, "end"},
      {"dictionary begin and end", {0x0A, 0x00, 0x00}, "<< >> end"},
      {"four-byte integer", {0x04, 0xFF, 0xFF, 0xFF, 0xFE}, "i:-2 end"},
      {"counted Unicode string", {0x07, 0x02, 0x00, 0x41, 0x00, 0x42}, "u:0041.0042 end"},
      {"scalars",
       {0x01, 0x02, 0x03, 0xC8, 0x06, 0x07, 0x05, 0x3F, 0xC0, 0x00, 0x00},
       "b:false b:true i:200 r:7 r:1.5 end"},
      {"byte strings of three count widths",
       {0x0D, 0x01, 'a', 0x0E, 0x00, 0x02, 'b', 'c', 0x0F, 0x00, 0x00, 0x00, 0x00},
       "s:a s:bc s: end"},
      {"keys and values in a dictionary",
       {0x0A, 0x00, 0x04, 0x03, 0x05, 0x00, 0x05, 0x0B, 0x03, 0x01, 0x00, 0x00, 0x00},
       "<< n:Key i:5 n:Other [ i:1 ] >> end"},
      {"an empty key entry reads unknown", {0x0A, 0x00, 0x06, 0x02, 0x00, 0x00}, "<< n:unknown b:true >> end"},
      {"an unnamed key number reads unknown", {0x0A, 0x01, 0x00, 0x02, 0x00, 0x00}, "<< n:unknown b:true >> end"},
      {"a name value is not replaced", {0x0C, 0x01, 0x00}, "n: end"},
      {"a name value by index", {0x0C, 0x00, 0x04}, "n:Key end"},
      {"missing payload bytes read as 0", {0x04, 0x01}, "i:16777216 end"},
      {"tag 16", {0x10}, "err:251@TXKBinaryPDFReader"},
      {"key index inside an array", {0x0B, 0x01}, "[ err:77@TXKBinaryPDFReader", true},
      {"key index 0 outside a dictionary", {0x00, 0x00}, "err:83@TXKBinaryPDFReader", true},
      {"a count beyond the data ends with it", {0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x41, 0x00}, "u:0041.0000 end"},
      {"a byte count beyond the data ends with it", {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}, "s:x end"},
  };
  for (const Case& c : cases) {
    // New tables for every row, since reading changes the state kept in the support.
    Tables tables;
    if (c.keyFirst) {
      // The reader looks at the flag before every item.
      std::vector<unsigned char> data = c.input;
      TXK::MemoryFile file(data.data(), data.size());
      TXK::BinaryPDFReader reader(file, tables.support);
      std::string out;
      try {
        // For the array row the opening token must be read before the flag is set, so that the
        // failure comes from the item inside the array. The other row sets the flag before
        // anything is read.
        if (data[0] == 0x0B) {
          ASSERT_TRUE(reader.ReadToken());
          out += Describe(reader.Token()) + " ";
        }
        tables.support.keyExpected = true;
        while (reader.ReadToken()) out += Describe(reader.Token()) + " ";
        out += "end";
      } catch (const TXK::ParsingException& e) {
        out += "err:" + std::to_string(e.Line()) + "@" + FileTail(e.File());
      }
      EXPECT_EQ(out, c.expected) << c.name;
      continue;
    }
    EXPECT_EQ(ReadBinary(c.input, tables), c.expected) << c.name;
  }
}

// A string that claims more than the data holds takes no more room than the
// data: the guard against a few bytes asking for billions of units.
TEST(BinaryPDFReader, CountedStringsAllocateNoMoreThanTheData) {
  Tables tables;
  // The count asks for 0xFFFFFFF0 units, but only two bytes follow, which is one unit. The bound
  // of 64 leaves the array some room to grow in steps.
  const std::vector<unsigned char> data = {0x09, 0xFF, 0xFF, 0xFF, 0xF0, 0x00, 0x41};
  TXK::MemoryFile file(data.data(), data.size());
  TXK::BinaryPDFReader reader(file, tables.support);
  ASSERT_TRUE(reader.ReadToken());
  EXPECT_EQ(reader.Token().unicode.Length(), 1);
  EXPECT_LE(reader.Token().unicode.Capacity(), 64);
  EXPECT_FALSE(reader.ReadToken());
}

TEST(BinaryPDFSupport, KeyNames) {
  Tables tables;
  tables.AddClient(u"skipped", {"s1"});
  tables.AddClient(u"ours", {"c1", "c2", "c3"});
  // The second client now covers 100 to 102, one number for each of its three keys. The cases
  // below probe both ends and the numbers just outside, 99 and 103.
  tables.clients[1].first = 100;
  const int n = tables.engine.Length();
  struct Case {
    unsigned number;
    const char* expected;
  };
  for (const Case& c :
       {Case{0, "<empty>"}, Case{1, "clientName"}, Case{5, "Other"}, Case{static_cast<unsigned>(n) + 1, "<empty>"},
        Case{0xFFFF, "<empty>"}, Case{100, "c1"}, Case{102, "c3"}, Case{103, "<empty>"}, Case{99, "<empty>"}})
    EXPECT_EQ(Name(tables.support.KeyName(c.number)), c.expected) << c.number;
  // The entry without even a NUL is empty as well.
  EXPECT_EQ(Name(tables.support.KeyName(static_cast<unsigned>(n))), "<empty>");
}

TEST(BinaryPDFSupport, ASingleClientWithoutTableStartsAt60000) {
  Tables tables;
  tables.AddClient(u"only", {"k1", "k2"});
  // 0A, key 60001 (EA 61), tag 03 07, key 0.
  EXPECT_EQ(ReadBinary({0x0A, 0xEA, 0x61, 0x03, 0x07, 0x00, 0x00}, tables), "<< n:k2 i:7 >> end");
  EXPECT_TRUE(tables.support.tableRead);
  EXPECT_EQ(tables.clients[0].first, 60000);

  Tables two;
  two.AddClient(u"a", {"k"});
  two.AddClient(u"b", {"k"});
  // Empty data is enough, because the range would be set while the reader is being built. With two
  // clients there is no telling whose keys are meant, so the start stays 0.
  ReadBinary({}, two);
  EXPECT_EQ(two.clients[0].first, 0);
}

std::vector<unsigned char> UnicodeString(const std::u16string& s) {
  // The count is a single byte, so the helper can take at most 255 units.
  std::vector<unsigned char> out = {0x07, static_cast<unsigned char>(s.size())};
  for (char16_t u : s) {
    out.push_back(static_cast<unsigned char>(u >> 8));
    out.push_back(static_cast<unsigned char>(u & 0xFF));
  }
  return out;
}

// A header entry: << clientName (name) clientFirst first clientLast last >>,
// keys by engine key numbers 1, 2, 3.
std::vector<unsigned char> Entry(const std::u16string& name, int first, int last) {
  // The entry is left open: the caller adds further keys if it wants them and then the 00 00 that
  // ends the dictionary.
  std::vector<unsigned char> out = {0x0A, 0x00, 0x01};
  const auto s = UnicodeString(name);
  out.insert(out.end(), s.begin(), s.end());
  for (unsigned char key : {2, 3}) {
    const int v = key == 2 ? first : last;
    // Tag 04 takes four bytes, high byte first, so 500 becomes 00 00 01 F4.
    out.insert(out.end(), {0x00, key, 0x04, static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                           static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
  }
  return out;
}

TEST(BinaryPDFSupport, ClientTableAssignsRanges) {
  Tables tables;
  tables.AddClient(u"ours", {"c1", "c2"});
  // This state makes the constructor read the client table before any token is asked for, so it
  // has to be set before the reader is built.
  tables.support.readerState = TXK::BinaryPDFSupport::kStateClientTable;
  std::vector<unsigned char> data = {0xFF, 0x0B};
  // The first entry names a client nobody has registered and must be passed over. The second
  // covers 500 to 501, two numbers for the two keys of "ours".
  for (const auto& e : {Entry(u"stranger", 7, 7), Entry(u"ours", 500, 501)}) {
    data.insert(data.end(), e.begin(), e.end());
    data.insert(data.end(), {0x00, 0x05, 0x02, 0x00, 0x00});  // a further entry, then the end
  }
  data.push_back(0x00);
  // After the table a key is expected: key 501, then tag 01, key 0.
  data.insert(data.end(), {0x01, 0xF5, 0x01});
  TXK::MemoryFile file(data.data(), data.size());
  TXK::BinaryPDFReader reader(file, tables.support);
  EXPECT_TRUE(tables.support.tableRead);
  EXPECT_EQ(tables.clients[0].first, 500);
  ASSERT_TRUE(reader.ReadToken());
  // 0x01F5 is 501, one past the start of 500, so the second key comes out. This also shows that
  // the reader stopped exactly at the end of the table.
  EXPECT_EQ(Describe(reader.Token()), "n:c2");
}

// Every failure of the header, each from one input.
TEST(BinaryPDFSupport, ClientTableFailures) {
  // The prefix is taken by value, so the shared beginnings below are not changed when a case
  // extends them.
  auto with = [](std::vector<unsigned char> prefix, std::vector<unsigned char> rest) {
    prefix.insert(prefix.end(), rest.begin(), rest.end());
    return prefix;
  };
  // The start mark, the array and the first dictionary. Each later prefix adds one accepted step,
  // so a case fails at the step it is named for and not before.
  const std::vector<unsigned char> open = {0xFF, 0x0B, 0x0A};
  const auto name = UnicodeString(u"ours");
  auto afterName = with(with(open, {0x00, 0x01}), name);
  auto afterFirst = with(afterName, {0x00, 0x02, 0x03, 0x05});
  struct Case {
    const char* name;
    std::vector<unsigned char> input;
    int code;
  };
  // In the last row the range runs from 5 to 9, five numbers, while the client has two keys.
  const Case cases[] = {
      {"no 0xFF", {0xFE, 0x0B}, 1036},
      {"no array", {0xFF, 0x0A}, 1043},
      {"an entry that is no dictionary", {0xFF, 0x0B, 0x03, 0x01}, 1050},
      {"not a name first", with(open, {0x00, 0x00}), 1060},
      {"another name first", with(open, {0x00, 0x04}), 1062},
      {"no string for the name", with(open, {0x00, 0x01, 0x03, 0x01}), 1067},
      {"another name second", with(afterName, {0x00, 0x04}), 1075},
      {"not a name second", with(afterName, {0x00, 0x00}), 1077},
      {"no integer first", with(afterName, {0x00, 0x02, 0x02}), 1082},
      {"another name third", with(afterFirst, {0x00, 0x04}), 1090},
      {"not a name third", with(afterFirst, {0x00, 0x00}), 1092},
      {"no integer last", with(afterFirst, {0x00, 0x03, 0x0D, 0x00}), 1097},
      {"a count that differs", with(afterFirst, {0x00, 0x03, 0x03, 0x09}), 1108},
  };
  for (const Case& c : cases) {
    Tables tables;
    tables.AddClient(u"ours", {"c1", "c2"});
    tables.support.readerState = TXK::BinaryPDFSupport::kStateClientTable;
    // The expected text has no tokens in front, since these failures come out of the constructor.
    EXPECT_EQ(ReadBinary(c.input, tables), "err:" + std::to_string(c.code) + "@TXKBinaryPDFSupport") << c.name;
  }
}

TEST(StreamToken, AssignmentCopiesEveryField) {
  StreamToken a = Token(StreamToken::kName);
  a.boolean = true;
  a.integer = 9;
  a.real = 2.5f;
  a.unicode.Append(0x41);
  // Inserting at 0 puts the letter before the closing NUL, so Text gives "k".
  a.bytes.Insert(0, 'k');
  StreamToken b;
  b = a;
  EXPECT_EQ(b.kind, StreamToken::kName);
  EXPECT_TRUE(b.boolean);
  EXPECT_EQ(b.integer, 9);
  EXPECT_EQ(b.real, 2.5f);
  EXPECT_EQ(b.unicode.Length(), 1);
  EXPECT_STREQ(b.Text(), "k");
}

}  // namespace
