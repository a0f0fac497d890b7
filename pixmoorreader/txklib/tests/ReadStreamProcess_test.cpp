// The document stream's reading process over text-form engine data: the
// fixture with every member kind, the reading rules, and every error line.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TXKBinaryPDFSupport.h"
#include "TXKException.h"
#include "TXKParagraphSheet.h"
#include "TXKPlainMembers.h"
#include "TestReadObjects.h"
#include "TextWritingStream.h"

using txktest::ReadFixture;
using txktest::ReadLeaf;

namespace {

// Opened in binary mode so that no line-end translation alters the input. A file that can't be
// opened adds a test failure but doesn't stop the caller, which then goes on with an empty string.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TXKLIB_TEST_DATA) + "/read/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Keeps the low byte of each 16-bit unit, so it suits ASCII text: 0x0048 0x0069 gives "Hi", while
// a unit above 0x7F would not come out as valid UTF-8. Expected strings compared through it must
// stay within ASCII.
std::string Utf8(const TXK::Array<unsigned short>& text) {
  std::string out;
  for (std::int32_t i = 0; i < text.Length(); ++i) out.push_back(static_cast<char>(text[i]));
  return out;
}

// Serves a few bytes per call and counts what it served.
class CountingFile : public TXK::VirtualFile {
public:
  explicit CountingFile(const std::string& data) : data_(data) {}
  // Judged by the served count alone, so it turns true right after the call that hands out the
  // last byte, before any read comes back empty.
  bool IsAtEnd() override { return served >= data_.size(); }
  std::int32_t Read(void* buffer, std::int32_t count) override {
    std::size_t n = data_.size() - served;
    // The small limit ties the served count closely to what the reader has asked for. With 20
    // bytes left and a large request, successive calls give 8, 8 and 4 bytes, then 0. The margin
    // in StopsWhenTheRootIsComplete is reckoned in these steps, so raise both together.
    if (n > 8) n = 8;
    // The count must not be negative: converted to size_t it would become huge and no longer limit
    // the copy.
    if (n > static_cast<std::size_t>(count)) n = static_cast<std::size_t>(count);
    std::memcpy(buffer, data_.data() + served, n);
    served += n;
    return static_cast<std::int32_t>(n);
  }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  std::int32_t GetSize() override { return static_cast<std::int32_t>(data_.size()); }
  // Public so that a test can see how far the reader went; it is also the read position, so
  // changing it from outside would move the next read.
  std::size_t served = 0;

private:
  std::string data_;
};

}  // namespace

TEST(ReadStreamProcess, FixtureWithEveryMemberKind) {
  ReadFixture f;
  f.Read(Fixture("leaf_all.txt"));
  const ReadLeaf& leaf = f.root.leaf;
  EXPECT_EQ(f.version, 5);
  EXPECT_EQ(leaf.integer, 5);
  EXPECT_FLOAT_EQ(leaf.real, 2.5f);
  EXPECT_FALSE(leaf.flag);
  EXPECT_EQ(Utf8(leaf.name), "Hi");
  ASSERT_EQ(leaf.bytes.Length(), 3);  // the NUL counts
  EXPECT_STREQ(leaf.bytes.Elements(), "ab");
  EXPECT_EQ(leaf.character, u'A');
  // Lengths are checked with ASSERT wherever elements are indexed afterwards: a failed ASSERT
  // leaves the test, while EXPECT would go on and index past the end of a short array.
  ASSERT_EQ(leaf.integers.Length(), 3);
  EXPECT_EQ(leaf.integers[2], 3);
  ASSERT_EQ(leaf.reals.Length(), 2);
  EXPECT_FLOAT_EQ(leaf.reals[1], 1.5f);
  EXPECT_TRUE(leaf.optionalPresent);
  EXPECT_EQ(leaf.optional, 9);
  EXPECT_EQ(Utf8(leaf.text), "Tx");
  EXPECT_EQ(leaf.mode, 3);
  ASSERT_EQ(leaf.booleans.Length(), 3);
  EXPECT_TRUE(leaf.booleans[0] && !leaf.booleans[1] && leaf.booleans[2]);
  ASSERT_EQ(leaf.strings.Length(), 2);
  EXPECT_EQ(Utf8(leaf.strings[1]), "bc");
  ASSERT_EQ(leaf.blob.Length(), 3);  // bytes without the NUL
  // The length is passed by hand because the blob carries no NUL; a plain C string comparison, as
  // used for the bytes member, would run past its end.
  EXPECT_EQ(std::string(leaf.blob.Elements(), 3), "xyz");
  // Each object hears PrepareToStream, Stream, then context and AfterStream.
  EXPECT_EQ(leaf.calls.prepare, 1);
  EXPECT_EQ(leaf.calls.afterStream, 1);
  // The context arrives as an integer, so the document pointer is cast the same way for
  // comparison.
  EXPECT_EQ(leaf.calls.context, reinterpret_cast<std::intptr_t>(f.document.AsDocument()));
  EXPECT_EQ(f.root.calls.afterStream, 1);

  ASSERT_EQ(f.root.leaves.Length(), 2);
  EXPECT_EQ(f.root.leaves[0].integer, 1);
  EXPECT_TRUE(f.root.leaves[0].flag);  // default
  EXPECT_FLOAT_EQ(f.root.leaves[0].real, 0.5f);
  EXPECT_EQ(f.root.leaves[1].integer, 2);
  EXPECT_FALSE(f.root.leaves[1].flag);  // by index
  EXPECT_EQ(f.root.leaves[1].calls.afterStream, 1);

  ASSERT_TRUE(f.root.paint);
  EXPECT_STREQ(f.root.paint->Tag(3), "SimplePaint");
  ASSERT_EQ(f.root.paints.Length(), 2);
  EXPECT_TRUE(f.root.paints[0] && f.root.paints[1]);
  ASSERT_TRUE(f.root.sheet.IsSet());
  EXPECT_EQ(f.root.sheet.Get()->name, u"B");

  // "Leaf" made by its tag and read; "Null" the default read normally; an
  // unknown tag made the default, which was neither kept nor read.
  ASSERT_EQ(f.root.tagged.Length(), 3);
  EXPECT_EQ(f.root.tagged[0].mode, 1);
  EXPECT_FLOAT_EQ(f.root.tagged[0].real, 1.0f);
  EXPECT_EQ(f.root.tagged[1].integer, 4);
  EXPECT_EQ(f.root.tagged[2].integer, 3);
  EXPECT_EQ(static_cast<txktest::TaggedLeafFactory*>(f.root.leafFactory.Get())->defaults, 3);
}

// Each case reads a small input into the fixture's objects and checks them.
struct RuleCase {
  // The name becomes part of the test's own name through the generator below, so it must be unique
  // among the cases and hold nothing but letters, digits and underscores.
  const char* name;
  std::string input;
  // Returns void, which the ASSERT macros inside some of the checks need. A failed one leaves just
  // the lambda, but since the check is the last statement of the test, nothing runs after it.
  std::function<void(ReadFixture&)> check;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a parameter would be printed as a dump of its bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class ReadRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ReadRules, Reads) {
  ReadFixture f;
  f.Read(GetParam().input);
  GetParam().check(f);
}

static const RuleCase kRuleCases[] = {
    {"IndexKeyReachesMember", "<< /Root << /Leaf << /1 2.5 /0 3 >> >> >>",
     [](ReadFixture& f) {
       // A key made of digits names a member by its index: 1 is Real and 0 is Int. They come in
       // falling order here, so the reader can't be relying on rising indices.
       EXPECT_FLOAT_EQ(f.root.leaf.real, 2.5f);
       EXPECT_EQ(f.root.leaf.integer, 3);
     }},
    {"IndexBeyondMembersSkipsValue", "<< /Root << /Leaf << /99 << /Int 4 >> /Int 6 >> >> >>",
     [](ReadFixture& f) { EXPECT_EQ(f.root.leaf.integer, 6); }},
    {"IndexTooLargeForAnIntIsSkipped", "<< /Root << /Leaf << /99999999999 5 /4294967296 [1] /Int 6 >> >> >>",
     [](ReadFixture& f) {
       // 4294967296 is 2^32, which would wrap to 0 in 32 bits and so hit Int by its index. Both
       // oversized keys must be dropped together with their values, the array included, for /Int 6
       // to be read as the next key.
       EXPECT_EQ(f.root.leaf.integer, 6);
       EXPECT_EQ(f.root.leaf.integers.Length(), 0);
     }},
    {"RealIntoIntegerIsFixedPoint", "<< /Root << /Leaf << /Int 1.5 /Ints [1.5 2] >> >> >>",
     [](ReadFixture& f) {
       // A real going into an integer is stored as 16.16 fixed point: 1.5 * 65536 = 98304.
       EXPECT_EQ(f.root.leaf.integer, 98304);
       EXPECT_EQ(f.root.leaf.integers[0], 98304);
       // Conversion goes by the kind of the single element and not of the array: the 2 beside 1.5
       // is written as an integer and stays 2 instead of becoming 131072.
       EXPECT_EQ(f.root.leaf.integers[1], 2);
     }},
    {"IntegerIntoRealIsFixedPoint", "<< /Root << /Leaf << /Real 2 /Reals [65536] >> >> >>",
     [](ReadFixture& f) {
       // The reverse conversion: an integer written for a real member is taken as 16.16 fixed
       // point, so 2 becomes 2 / 65536 and 65536 becomes 1.0. Text meant as the number two has to
       // be written 2.0.
       EXPECT_FLOAT_EQ(f.root.leaf.real, 2.0f / 65536);
       EXPECT_FLOAT_EQ(f.root.leaf.reals[0], 1.0f);
     }},
    {"MissingKeysKeepDefaults", "<< /Root << /Leaf << >> >> >>",
     [](ReadFixture& f) {
       // These values come from the leaf object itself; an empty dictionary must leave them alone.
       // Other cases use the same defaults to show that a key was skipped, so a change of default
       // has to be followed there too.
       EXPECT_EQ(f.root.leaf.integer, 7);
       EXPECT_FLOAT_EQ(f.root.leaf.real, 0.5f);
       EXPECT_TRUE(f.root.leaf.flag);
       EXPECT_EQ(f.root.leaf.character, u'x');
       EXPECT_FALSE(f.root.leaf.optionalPresent);  // absent unless read
     }},
    {"PresentFlagSetWhenRead", "<< /Root << /Leaf << /8 0 >> >> >>",
     [](ReadFixture& f) { EXPECT_TRUE(f.root.leaf.optionalPresent); }},
    {"NilLeavesResourceEmpty", "<< /Root << /Sheet 1 /Sheet /nil >> >>",
     [](ReadFixture& f) { EXPECT_FALSE(f.root.sheet.IsSet()); }},
    {"IndexSelectsResourceEntry", "<< /Root << /Sheet 2 >> >>",
     [](ReadFixture& f) {
       ASSERT_TRUE(f.root.sheet.IsSet());
       // Entries count from 0, so index 2 is the third entry. The next case uses 3, the first
       // index past the end, and expects an empty handle and no error.
       EXPECT_EQ(f.root.sheet.Get()->name, u"C");
       EXPECT_EQ(f.root.sheet.Get()->value, 30);
     }},
    {"IndexAtEntryCountBindsNothing", "<< /Root << /Sheet 3 >> >>",
     [](ReadFixture& f) { EXPECT_FALSE(f.root.sheet.IsSet()); }},
    {"NegativeIndexBindsNothing", "<< /Root << /Sheet -1 >> >>",
     [](ReadFixture& f) { EXPECT_FALSE(f.root.sheet.IsSet()); }},
    {"HugeIndexBindsNothing", "<< /Root << /Sheet 2147483647 >> >>",
     [](ReadFixture& f) { EXPECT_FALSE(f.root.sheet.IsSet()); }},
    {"DictionaryMakesPrivateCopy", "<< /Root << /Sheet << /Resource 2 >> >> >>",
     [](ReadFixture& f) {
       ASSERT_TRUE(f.root.sheet.IsSet());
       // A dictionary in place of an index gives the handle an object of its own instead of
       // binding it to a shared entry. The /Resource 2 inside belongs to that object, which is why
       // the value 30 of entry 2 is reached through Value() and not through the handle.
       EXPECT_TRUE(f.root.sheet.HasPrivateCopy());
       // The copy's own reference was read inside it.
       EXPECT_EQ(f.root.sheet.Get()->Value(), 30);
       EXPECT_EQ(f.root.sheet.Get()->context, reinterpret_cast<std::intptr_t>(f.document.AsDocument()));
     }},
    {"NoVersionInfoReadsVersion3", "<< /Root << >> >>", [](ReadFixture& f) { EXPECT_EQ(f.version, 3); }},
    {"BlenderTagMakesBlender", "<< /Root << /Blender << /StreamTag /SimpleBlender >> >> >>",
     [](ReadFixture& f) { EXPECT_TRUE(f.root.blender); }},
    {"UntaggedFeatureStaysEmpty", "<< /Root << /Paint << /Color 5 >> /Paints [ << >> ] >> >>",
     [](ReadFixture& f) {
       // With no tag there is nothing to say which class to make, so /Color is skipped with its
       // dictionary. In an array such an element adds no empty slot, hence the length of 0.
       EXPECT_FALSE(f.root.paint);
       EXPECT_EQ(f.root.paints.Length(), 0);
     }},
    {"UnknownKeysAndNestedValuesSkipped",
     "<< /Root << /Nope [ 1 [ 2 << /a [ ] >> ] ] /Leaf << /What << /x [ << >> ] >> /Int 11 >> >> >>",
     [](ReadFixture& f) { EXPECT_EQ(f.root.leaf.integer, 11); }},
    // Keys in any order, repeated or between unknown ones reach their
    // members; a key matches a member's only whole.
    {"KeysInReverseOrderReachTheirMembers",
     "<< /Root << /Leaf << /Mode 2 /Char <007A> /Bytes (b) /Name <006E> /Flag false /Real 0.25 /Int 9 >> >> >>",
     [](ReadFixture& f) {
       EXPECT_EQ(f.root.leaf.mode, 2);
       // The hex string holds one 16-bit unit with its high byte first: 007A is 'z'.
       EXPECT_EQ(f.root.leaf.character, u'z');
       // The one character of (b) is stored with a terminating NUL, which gives a length of 2.
       ASSERT_EQ(f.root.leaf.bytes.Length(), 2);
       EXPECT_EQ(f.root.leaf.bytes[0], 'b');
       EXPECT_EQ(f.root.leaf.Utf8Name(), "n");
       EXPECT_FALSE(f.root.leaf.flag);
       EXPECT_FLOAT_EQ(f.root.leaf.real, 0.25f);
       EXPECT_EQ(f.root.leaf.integer, 9);
     }},
    {"RepeatedKeysBetweenUnknownOnesTakeTheLastValue",
     "<< /Root << /Leaf << /Int 1 /Zz 5 /Int 2 /Real 0.75 /Mode 3 /Int 3 /Zz 6 /Mode 4 >> >> >>",
     [](ReadFixture& f) {
       // Int is written three times, as 1, 2 and 3, and Mode twice, as 3 and 4; the later value
       // replaces the earlier one even when an unknown key or another member lies between.
       EXPECT_EQ(f.root.leaf.integer, 3);
       EXPECT_FLOAT_EQ(f.root.leaf.real, 0.75f);
       EXPECT_EQ(f.root.leaf.mode, 4);
     }},
    {"KeysThatOnlyShareAStartWithAMemberAreSkipped",
     "<< /Root << /Leaf << /Integer 5 /In 6 /Int 4 /Rea 1.0 /Reals2 [1] /Flags false >> >> >>",
     [](ReadFixture& f) {
       // The near misses go both ways: /In and /Rea are cut short, while /Integer, /Reals2 and
       // /Flags run on past a member's key. Taking any of them would change one of the four values
       // checked here.
       EXPECT_EQ(f.root.leaf.integer, 4);
       EXPECT_FLOAT_EQ(f.root.leaf.real, 0.5f);
       EXPECT_EQ(f.root.leaf.reals.Length(), 0);
       EXPECT_TRUE(f.root.leaf.flag);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadStreamProcess, StopsWhenTheRootIsComplete) {
  // Trailing tokens that would fail if read, and enough of them that a
  // reader going on would have asked for them.
  std::string text = "<< /Root << /Leaf << /Int 2 >> >>";
  // Taken before the tail is added, so it marks the spot just after the >> that closes Root. The
  // outermost dictionary is left open on purpose: the reader must stop at the root's own end and
  // not wait for the end around it.
  const std::size_t end = text.size();
  // 200 blanks take 25 calls of 8 bytes, so a reader that went on would raise the served count
  // well beyond the margin below, even before it met the stray brackets.
  text += std::string(200, ' ') + "] ] ]";
  ReadFixture f;
  // Built by hand, and not through the fixture's Read, because the test has to supply its own file
  // object and look at its count afterwards.
  TXK::ReadStreamProcess process(f.document.AsDocument(), &f.root, "Root", 0, 0, 0);
  CountingFile file(text);
  process.Read(file);
  EXPECT_EQ(f.root.leaf.integer, 2);
  // 16 bytes of margin allow for two calls of CountingFile beyond the end, as a reader may have to
  // look ahead to finish its last token.
  EXPECT_LE(file.served, end + 16);
}

TEST(ReadStreamProcess, RealTooLargeForIntegerSaturates) {
  // The binary form carries a full float: 1e30 into an integer member.
  TXK::Array<TXK::StupidCharString> keys;
  for (const char* k : {"Root", "Leaf", "Int"}) {
    TXK::StupidCharString s;
    for (const char* p = k; *p; ++p) s.Append(*p);
    // The copying loop stops in front of the terminator, so the NUL is added by hand.
    s.Append('\0');
    keys.Append(s);
  }
  TXK::BinaryPDFSupport support;
  // A pointer to the local array is handed over, not a copy of it, so the keys must stay alive and
  // unchanged until the read is done.
  support.engineKeys = &keys;
  const float big = 1e30f;
  std::uint32_t bits;
  // Copying the bytes gets at the float's bit pattern without the undefined behaviour of a pointer
  // cast. The shifts below then lay it out with the high byte first, whatever the byte order of
  // the machine.
  std::memcpy(&bits, &big, sizeof bits);
  const unsigned char data[] = {10,
                                0,
                                1,
                                10,
                                0,
                                2,
                                10,
                                0,
                                3,
                                5,
                                static_cast<unsigned char>(bits >> 24),
                                static_cast<unsigned char>(bits >> 16),
                                static_cast<unsigned char>(bits >> 8),
                                static_cast<unsigned char>(bits),
                                0,
                                0,
                                0,
                                0};
  ReadFixture f;
  TXK::ReadStreamProcess process(f.document.AsDocument(), &f.root, "Root", 0, 0, 0);
  TXK::MemoryFile file(data, sizeof data);
  process.Read(file, &support);
  EXPECT_EQ(process.Format(), 2);
  // 1e30 scaled by 65536 lies far outside the range of a 32-bit integer, and converting such a
  // float directly is undefined in C++. The result has to stop at the largest value, 2^31 - 1.
  EXPECT_EQ(f.root.leaf.integer, 2147483647);
}

// The file serves both as the fixture to read and, up to its first dot, as the test's name. The
// source and line are what the exception must report.
struct ErrorCase {
  const char* file;
  const char* source;
  std::int32_t line;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.file; }

class ReadErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReadErrors, RaiseTheirLine) {
  const ErrorCase& c = GetParam();
  // The fixture is destroyed after the failure with its objects as read.
  ReadFixture f;
  try {
    f.Read(Fixture(c.file));
    // Reached when the read ends without throwing. FAIL returns from the test and doesn't throw by
    // default, so the handler below doesn't see it; an exception of another type passes the
    // handler and is reported by GoogleTest as a failure.
    FAIL() << c.file << " read without error";
  } catch (const TXK::ParsingException& e) {
    EXPECT_EQ(e.File(), c.source);
    EXPECT_EQ(e.Line(), c.line);
  }
}

// Compared as text with what the exception carries, so the backslashes and the absent file
// extension are part of the expected value. They don't depend on where the tests are built.
constexpr const char* kReader = "..\\source\\TXKReadStreamProcess";

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadErrors,
    ::testing::Values(ErrorCase{"err_576.txt", kReader, 576}, ErrorCase{"err_610.txt", kReader, 610},
                      ErrorCase{"err_674.txt", kReader, 674}, ErrorCase{"err_681.txt", kReader, 681},
                      ErrorCase{"err_757.txt", kReader, 757}, ErrorCase{"err_804.txt", kReader, 804},
                      ErrorCase{"err_814.txt", kReader, 814}, ErrorCase{"err_822.txt", kReader, 822},
                      ErrorCase{"err_1097.txt", kReader, 1097}, ErrorCase{"err_1109.txt", kReader, 1109},
                      ErrorCase{"err_1453.txt", kReader, 1453}, ErrorCase{"err_1468.txt", kReader, 1468},
                      ErrorCase{"token_kind.txt", "txklib/source/TXKStreamToken", 120}),
    [](const auto& info) {
      // A dot isn't allowed in a test name, so err_576.txt becomes err_576.
      std::string n = info.param.file;
      return n.substr(0, n.find('.'));
    });

TEST(ReadStreamProcess, TruncatedInputLeavesObjectsDestroyable) {
  for (const char* name : {"truncated_array.txt", "truncated_element.txt"}) {
    ReadFixture f;
    // Input that simply ends isn't an error to the reader: it returns with the objects read so
    // far. When the fixture goes out of scope, those half-read objects are destroyed, which must
    // work too.
    EXPECT_NO_THROW(f.Read(Fixture(name))) << name;
    // Objects whose dictionary never closed hear no AfterStream.
    EXPECT_EQ(f.root.calls.afterStream, 0) << name;
  }
  ReadFixture f;
  f.Read(Fixture("truncated_element.txt"));
  // The second element is already in the array though its dictionary never closed, so elements are
  // added when they begin. AfterStream tells the finished first one from the cut-off second one.
  ASSERT_EQ(f.root.leaves.Length(), 2);
  EXPECT_EQ(f.root.leaves[0].calls.afterStream, 1);
  EXPECT_EQ(f.root.leaves[1].calls.afterStream, 0);
}

namespace {
// Registers an array member without a container.
class NoContainer : public TXKAlloc::Object, public TXK::MStreamable {
public:
  // The default-built container has no array behind it, so the member is known by its key but has
  // nowhere to put a value. The failure comes when the input supplies an array for it.
  void Stream(TXK::Stream& s) override { s.StreamIntContainer(TXK::IntContainer(), TXK::StreamKey{"Ints", 0, 2}); }
};
}  // namespace

TEST(ReadStreamProcess, ArrayMemberWithoutContainerRaises1319) {
  NoContainer root;
  // A null document will do here, as in the other tests whose roots have no resource members.
  TXK::ReadStreamProcess process(nullptr, &root, "Root", 0, 0, 0);
  const std::string text = "<< /Root << /Ints [ 1 ] >> >>";
  TXK::MemoryFile file(text.data(), text.size());
  try {
    process.Read(file);
    FAIL();
  } catch (const TXK::ParsingException& e) {
    EXPECT_EQ(e.File(), kReader);
    EXPECT_EQ(e.Line(), 1319);
  }
}

TEST(ReadStreamProcess, KeyIndexConversion) {
  EXPECT_EQ(TXK::KeyIndexOf("0"), 0);
  EXPECT_EQ(TXK::KeyIndexOf("27"), 27);
  // The conversion takes the leading digits and ignores what follows them. A name without a
  // leading digit gives -1, which no member can have as its index.
  EXPECT_EQ(TXK::KeyIndexOf("3x"), 3);
  EXPECT_EQ(TXK::KeyIndexOf("2147483647"), 2147483647);
  // 2147483647 is the largest 32-bit signed value; one more gives -1 and doesn't wrap to a
  // negative number or a small index. The skipping of oversized index keys depends on this.
  EXPECT_EQ(TXK::KeyIndexOf("2147483648"), -1);
  EXPECT_EQ(TXK::KeyIndexOf("99999999999"), -1);
  EXPECT_EQ(TXK::KeyIndexOf("x"), -1);
}

namespace {
// Two records read one after the other at the same depth: a wide one whose
// member table outgrows its inline room, with an array as its last member,
// and a narrow one that registers its first member twice (as an array, then
// as a plain integer).
class WideRecord : public TXKAlloc::Object, public TXK::MStreamable {
public:
  // Has to stay above 85, the index the test below uses as a key, and large enough to outgrow the
  // inline part of the member table. It is also the index of the array that follows the values.
  static constexpr std::int32_t kCount = 90;
  void Stream(TXK::Stream& s) override {
    // All the values share one name and differ by index alone, so the input addresses a given one
    // by its number, as in /85.
    for (std::int32_t i = 0; i < kCount; ++i) s.StreamInteger(&values[i], TXK::StreamKey{"Value", i, 2});
    s.StreamIntArray(ints, TXK::StreamKey{"Ints", kCount, 2});
  }
  std::int32_t values[kCount] = {};
  TXK::Array<std::int32_t> ints;
};

class NarrowRecord : public TXKAlloc::Object, public TXK::MStreamable {
public:
  void Stream(TXK::Stream& s) override {
    s.StreamIntArray(ints, TXK::StreamKey{"Ints", 0, 2});
    // Takes index 0 a second time, under another name and kind. The later registration replaces
    // the earlier one, so /Ints in the input no longer reaches the array.
    s.StreamInteger(&value, TXK::StreamKey{"Value", 0, 2});
    // Comes after the replaced member to show that the slots behind it are still in order.
    s.StreamIntArray(more, TXK::StreamKey{"More", 1, 2});
  }
  std::int32_t value = 0;
  TXK::Array<std::int32_t> ints;
  TXK::Array<std::int32_t> more;
};

class WideThenNarrow : public TXKAlloc::Object, public TXK::MStreamable {
public:
  void Stream(TXK::Stream& s) override {
    s.StreamObject(&wide, TXK::StreamKey{"Wide", 0, 2});
    s.StreamObject(&narrow, TXK::StreamKey{"Narrow", 1, 2});
  }
  // Read ahead of the narrow record, so its larger table has already filled the shared room when
  // the narrow one registers its few members.
  WideRecord wide;
  NarrowRecord narrow;
};
}  // namespace

TEST(ReadStreamProcess, ScopesAtOneDepthShareNothingButTheirRoom) {
  WideThenNarrow root;
  TXK::ReadStreamProcess process(nullptr, &root, "Root", 0, 0, 0);
  // The narrow record's /85 names none of its members: the wide record's
  // member there is closed with it and must not take the value.
  const std::string text =
      "<< /Root << /Wide << /85 4 /Ints [1 2] >> /Narrow << /85 9 /Value 5 /Ints [3] /More [7 8] >> >> >>";
  TXK::MemoryFile file(text.data(), text.size());
  process.Read(file);
  EXPECT_EQ(root.wide.values[85], 4);
  ASSERT_EQ(root.wide.ints.Length(), 2);
  EXPECT_EQ(root.wide.ints[1], 2);
  // Registered again as a plain integer: an array value no longer fits.
  EXPECT_EQ(root.narrow.value, 5);
  EXPECT_EQ(root.narrow.ints.Length(), 0);
  ASSERT_EQ(root.narrow.more.Length(), 2);
  EXPECT_EQ(root.narrow.more[0], 7);
  EXPECT_EQ(root.narrow.more[1], 8);
}

namespace {
// One integer member under a key made at run time, held for the read.
class OneKeyRecord : public TXKAlloc::Object, public TXK::MStreamable {
public:
  explicit OneKeyRecord(const std::string& key) : key_(key) {}
  // The key holds a bare pointer into key_, so the string has to live as long as the read and must
  // not be changed meanwhile.
  void Stream(TXK::Stream& s) override { s.StreamInteger(&value, TXK::StreamKey{key_.c_str(), 0, 2}); }
  // -1 means untouched: the inputs carry 5 or 7, so a wrongly matched key shows at once.
  std::int32_t value = -1;

private:
  std::string key_;
};

// Two classes whose keys trade slots and differ in length.
class ShortFirst : public TXKAlloc::Object, public TXK::MStreamable {
public:
  void Stream(TXK::Stream& s) override {
    s.StreamInteger(&first, TXK::StreamKey{"W", 0, 2});
    s.StreamInteger(&second, TXK::StreamKey{"LongerName", 1, 2});
  }
  std::int32_t first = -1;
  std::int32_t second = -1;
};

class LongFirst : public TXKAlloc::Object, public TXK::MStreamable {
public:
  void Stream(TXK::Stream& s) override {
    s.StreamInteger(&first, TXK::StreamKey{"LongerName", 0, 2});
    s.StreamInteger(&second, TXK::StreamKey{"W", 1, 2});
  }
  std::int32_t first = -1;
  std::int32_t second = -1;
};

class TradedKeys : public TXKAlloc::Object, public TXK::MStreamable {
public:
  // The first class comes back after the second, so a lookup that remembers where a key was last
  // found is tested in both directions of the change.
  void Stream(TXK::Stream& s) override {
    s.StreamObject(&a, TXK::StreamKey{"A", 0, 2});
    s.StreamObject(&b, TXK::StreamKey{"B", 1, 2});
    s.StreamObject(&c, TXK::StreamKey{"C", 2, 2});
  }
  ShortFirst a;
  LongFirst b;
  ShortFirst c;
};
}  // namespace

// Every key length up to 32, against keys of that length differing in any
// one byte, one byte shorter and one byte longer: only the whole key reads.
TEST(ReadStreamProcess, AKeyMatchesOnlyByEveryByteAndItsLength) {
  for (std::size_t n = 1; n <= 32; ++n) {
    std::string key;
    // Steps of 7 through 26 letters repeat none before the 27th, so the start is a, h, o, v, c.
    // With no digits in it, the key can't be taken for an index.
    for (std::size_t i = 0; i < n; ++i) key.push_back(static_cast<char>('a' + (i * 7) % 26));
    // For the three-letter key "aho" the others are "ah", "ahoq", "Zho", "aZo" and "ahZ": one
    // shorter, one longer and one for each position, n + 2 in all.
    std::vector<std::string> others{key.substr(0, n - 1), key + "q"};
    for (std::size_t p = 0; p < n; ++p) {
      std::string other = key;
      other[p] = other[p] == 'Z' ? 'Y' : 'Z';
      others.push_back(other);
    }
    for (const std::string& other : others) {
      // Cutting a one-letter key short leaves nothing, and an empty name isn't what this test is
      // about.
      if (other.empty()) continue;
      // Object and process are made anew for each key, so neither a value nor anything remembered
      // about keys carries over from the one before.
      OneKeyRecord root(key);
      TXK::ReadStreamProcess process(nullptr, &root, "Root", 0, 0, 0);
      const std::string text = "<< /Root << /" + other + " 5 >> >>";
      TXK::MemoryFile file(text.data(), text.size());
      process.Read(file);
      EXPECT_EQ(root.value, -1) << key << " read from " << other;
    }
    // The counterpart to the misses above: the right key must still read, or a reader that matched
    // nothing would pass.
    OneKeyRecord root(key);
    TXK::ReadStreamProcess process(nullptr, &root, "Root", 0, 0, 0);
    const std::string text = "<< /Root << /" + key + " 7 >> >>";
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
    EXPECT_EQ(root.value, 7) << key;
  }
}

// Records of two classes at one depth, in turn: each finds its own keys at
// the slots the other's held, in order and out of it.
TEST(ReadStreamProcess, RecordsAtOneDepthFindTheirOwnKeys) {
  TradedKeys root;
  TXK::ReadStreamProcess process(nullptr, &root, "Root", 0, 0, 0);
  const std::string text =
      "<< /Root << /A << /W 1 /LongerName 2 >> /B << /LongerName 3 /W 4 >> /C << /LongerName 6 /W 5 >> >> >>";
  TXK::MemoryFile file(text.data(), text.size());
  process.Read(file);
  EXPECT_EQ(root.a.first, 1);
  EXPECT_EQ(root.a.second, 2);
  EXPECT_EQ(root.b.first, 3);
  EXPECT_EQ(root.b.second, 4);
  // The third record gives its keys in reverse, /LongerName 6 before /W 5, so the values must
  // follow the names and not the order of arrival.
  EXPECT_EQ(root.c.first, 5);
  EXPECT_EQ(root.c.second, 6);
}

namespace {

// A process of a derived class: its records hand every member over by its
// own operation, the way the process took them before plain runs.
class OneByOneProcess : public TXK::ReadStreamProcess {
public:
  using TXK::ReadStreamProcess::ReadStreamProcess;
};

// The resource types the feature templates are built with: Sheet for fonts, and Frame for the
// three other kinds, which these tests needn't tell apart by type.
struct RunKinds {
  using Font = txktest::Sheet;
  using WordBreaks = txktest::Frame;
  using MojiKumi = txktest::Frame;
  using ListStyle = txktest::Frame;
};
using RunStyle = TXK::BasicStyleFeatures<txktest::Sheet>;
using RunParagraph = TXK::BasicParagraphFeatures<RunKinds>;

std::string Flags(const RunStyle& f) {
  std::string out;
// The included list expands to one statement per feature, so the string has one digit for each, in
// the order of the list. A feature added to the list is covered without a change here.
#define TXK_STYLE_FEATURE(index, name, kind, version, normal) out += f.name.assigned ? '1' : '0';
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
  return out;
}
std::string Flags(const RunParagraph& f) {
  std::string out;
#define TXK_PARAGRAPH_FEATURE(index, name, kind, version, group, normal) out += f.name.assigned ? '1' : '0';
#include "TXKParagraphFeatures.def"
#undef TXK_PARAGRAPH_FEATURE
  // The nested style has an assigned flag of its own in the first part; its features follow after
  // the slash, so a difference inside it shows even when the outer flags agree.
  return out + "/" + Flags(f.DefaultStyle.value);
}

// A resource handle: shared and at which entry, or a private copy, what it
// holds, and whether its owning set is the document's.
std::string Content(const txktest::Sheet& sheet) {
  // For example, a sheet of value 30 with hasValue unset and a one-letter name gives "30-1". The
  // name goes in by its length alone.
  return std::to_string(sheet.value) + (sheet.hasValue ? "v" : "-") + std::to_string(sheet.name.size());
}
std::string Content(const txktest::Frame& frame) { return std::to_string(frame.type); }
template <class T>
std::string Describe(const TXK::ConstAutoResource<T>& handle, const TXK::ResourceSet<T>* set) {
  // Starts with s and the entry index for a shared handle, p for a private copy or 0 for neither.
  // The content follows, then o, x or n for the expected set, another set or none. A handle shared
  // at entry 1 of the document's set might give "s1=20-1o".
  std::string out = handle.IsShared() ? "s" + std::to_string(handle.EntryIndex()) : handle.HasPrivateCopy() ? "p" : "0";
  if (handle.IsSet() && handle.Get()) out += "=" + Content(*handle.Get());
  return out + (handle.OwningSet() == set ? "o" : handle.OwningSet() ? "x" : "n");
}
// The sets serve just as addresses to compare with a handle's owning set; nothing is looked up in
// them.
struct RunSets {
  const TXK::ResourceSet<txktest::Sheet>* sheets;
  const TXK::ResourceSet<txktest::Frame>* frames;
};
std::string Resources(const RunStyle& f, const RunSets& sets) { return Describe(f.Font.value, sets.sheets); }
std::string Resources(const RunParagraph& f, const RunSets& sets) {
  return Describe(f.Kinsoku.value, sets.frames) + "," + Describe(f.MojiKumiTable.value, sets.frames) + "," +
         Describe(f.ListStyle.value, sets.frames) + "," + Resources(f.DefaultStyle.value, sets);
}

// A paragraph record under the paragraph sheet's key.
class RunSheet : public TXKAlloc::Object, public TXK::MStreamable {
public:
  void Stream(TXK::Stream& s) override { s.StreamObject(&features, TXK::StreamKey{"Features", 5, 2}); }
  RunParagraph features;
};

// Style records directly under the root, paragraph records under the
// paragraph sheet's key and arrays of each, as documents hold them; two of
// each kind at one depth, so the second finds the room the first left.
class RunRoot : public TXKAlloc::Object, public TXK::MStreamable {
public:
  void Stream(TXK::Stream& s) override {
    // Called directly and not through StreamObject, so the style's features become members of the
    // root dictionary itself and /FontSize right under /Root reaches them. A repeated index
    // replaces the earlier member, as NarrowRecord shows, so the numbers from 87 on must stay
    // clear of the style's own.
    style.Stream(s);
    s.StreamObject(&paragraph, TXK::StreamKey{"Features", 87, 2});
    s.StreamObjectArray(styles, TXK::StreamKey{"Styles", 88, 2});
    s.StreamObjectArray(paragraphs, TXK::StreamKey{"Paragraphs", 89, 2});
    s.StreamObject(&styleA, TXK::StreamKey{"StyleA", 90, 2});
    s.StreamObject(&styleB, TXK::StreamKey{"StyleB", 91, 2});
    s.StreamObject(&sheetA, TXK::StreamKey{"SheetA", 92, 2});
    s.StreamObject(&sheetB, TXK::StreamKey{"SheetB", 93, 2});
  }
  std::string Flags() const {
    // The leading :: is needed because the member function of the same name hides the free ones.
    // Array elements add one group each, so arrays of different length give different strings as
    // well.
    std::string out = ::Flags(style) + " " + ::Flags(paragraph);
    for (std::int32_t i = 0; i < styles.Length(); ++i) out += " " + ::Flags(styles[i]);
    for (std::int32_t i = 0; i < paragraphs.Length(); ++i) out += " " + ::Flags(paragraphs[i]);
    return out + " " + ::Flags(styleA) + " " + ::Flags(styleB) + " " + ::Flags(sheetA.features) + " " +
           ::Flags(sheetB.features);
  }
  std::string Resources(const RunSets& sets) const {
    // Lists the records in the same order as Flags, so the groups of the two strings can be
    // matched up by position.
    std::string out = ::Resources(style, sets) + " " + ::Resources(paragraph, sets);
    for (std::int32_t i = 0; i < styles.Length(); ++i) out += " " + ::Resources(styles[i], sets);
    for (std::int32_t i = 0; i < paragraphs.Length(); ++i) out += " " + ::Resources(paragraphs[i], sets);
    return out + " " + ::Resources(styleA, sets) + " " + ::Resources(styleB, sets) + " " +
           ::Resources(sheetA.features, sets) + " " + ::Resources(sheetB.features, sets);
  }
  RunStyle style;
  RunParagraph paragraph;
  TXK::Array<RunStyle> styles;
  TXK::Array<RunParagraph> paragraphs;
  RunStyle styleA;
  RunStyle styleB;
  RunSheet sheetA;
  RunSheet sheetB;
};

// What lies inside a fixture's root dictionary.
std::string RootContent(const std::string& text) {
  // 8 is the length of "/Root <<", so the text must hold it spelled just so, with a single blank.
  const std::size_t from = text.find("/Root <<") + 8;
  // The last >> closes the outer dictionary and the one before it closes Root. "<< /Root << /A 1
  // >> >>" gives " /A 1 ". The two closings need a blank between them, or the backward search
  // would match across both.
  return text.substr(from, text.rfind(">>", text.rfind(">>") - 1) - from);
}

// What a read leaves: the error line, every value as written back, and
// every assigned flag.
struct RunOutcome {
  // Gets one entry per input, closed by a semicolon, so with several inputs it also shows which of
  // the reads failed.
  std::string error;
  std::string values;
  std::string flags;
  std::string resources;
};

template <class Process>
RunOutcome ReadRuns(const std::vector<std::string>& inputs) {
  // Declared ahead of the handles and the root, so it is destroyed after them and the handles are
  // gone before the document they refer to.
  txktest::TestDocument document;
  std::vector<TXK::ConstAutoResource<txktest::Sheet>> held;
  // Room for all three at once, so the handles aren't moved while the vector grows.
  held.reserve(3);
  // Entries 0, 1 and 2 become A with 10, B with 20 and C with 30, so the content in a handle's
  // description tells which one was bound. Index 3 in the cases is the first outside.
  for (int i = 0; i < 3; ++i)
    held.push_back(document.sheets->Add(txktest::NewSheet(i == 0 ? u"A" : i == 1 ? u"B" : u"C", 10 * (i + 1)), false));
  // The single frame makes 0 the one valid index for the paragraph resources; the cases' 1 and -1
  // lie on either side of it.
  const auto frame = document.frames->Add(TXK::AutoPtr<txktest::Frame>(new txktest::Frame()), false);
  RunRoot root;
  RunOutcome outcome;
  // Each input after the first reads into what the one before left.
  for (const std::string& text : inputs) {
    try {
      // A new process for each input, while the root outlives them all. A failed read is noted and
      // the next input still goes into whatever it left.
      Process process(document.AsDocument(), &root, "Root", 0, 0, 0);
      TXK::MemoryFile file(text.data(), text.size());
      process.Read(file);
      outcome.error += "none;";
    } catch (const TXK::ParsingException& e) {
      outcome.error += e.File() + " " + std::to_string(e.Line()) + ";";
    }
  }
  txktest::TextWritingStream writer(6);
  writer.resources = document.AsDocument();
  // The Stream method that registered the members for reading now writes them, so the text covers
  // the same members without a second list to keep up to date.
  root.Stream(writer);
  outcome.values = writer.text;
  outcome.flags = root.Flags();
  outcome.resources = root.Resources(RunSets{document.sheets, document.frames});
  return outcome;
}

// Several inputs are read in turn into one root; the cases with two show what a second read does
// to values, flags and handles already there.
struct RunCase {
  const char* name;
  std::vector<std::string> inputs;
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

std::vector<RunCase> RunCases() {
  // Kept in variables because these texts are used both whole and, through RootContent, as parts
  // of larger inputs.
  const std::string all = Fixture("style_features_all.txt");
  const std::string paragraphAll = Fixture("paragraph_sheet_all.txt");
  std::vector<RunCase> cases = {
      {"KeysInReverseOrder", {"<< /Root << /StylisticSets 3 /SlashedZero true /FontSize 9.5 /Font 1 >> >>"}},
      {"RepeatedAndUnknownKeys",
       {"<< /Root << /FauxBold true /Unknown 4 /FauxBold false /Tracking 7 /Tracking 8 /Other << /A 1 >> >> >>"}},
      {"KeysByIndex", {"<< /Root << /8 12 /2 true /1 3.5 /99999999999 4 /Features << /27 0 /26 false /0 2 >> >> >>"}},
      {"ValuesOfAnotherKind",
       {"<< /Root << /Tracking 1.5 /FontSize 2 /FontCaps 1e30 /Features << /DropCaps 2.5 >> >> >>"}},
      {"NestedPartialRecords",
       {"<< /Root << /Features << /DefaultStyle << /Tracking 20 /FontSize 12.0 >> /ListTier 2 >> >> >>"}},
      {"ArraysOfRecords",
       {"<< /Root << /Styles [ << /FontSize 1 >> << /Ligatures false /Leading 3 >> ] /Paragraphs [ << /Zone 9 "
        "/KinsokuOrder 1 /DefaultStyle << /FauxItalic true >> >> << >> ] >> >>"}},
      {"TruncatedInsideARecord", {"<< /Root << /Styles [ << /FontSize 1 /Ligatures"}},
      {"ResourceIndices", {"<< /Root << /Font 2 /Features << /Kinsoku 0 /MojiKumiTable 1 /ListStyle -1 >> >> >>"}},
      {"ResourceNilAfterAnIndex", {"<< /Root << /Font 1 /Font /nil /Features << /Kinsoku 0 /Kinsoku /nil >> >> >>"}},
      {"ResourceIndexOutsideTheEntries", {"<< /Root << /Font 1 /Font 3 /StyleA << /Font 2147483647 >> >> >>"}},
      {"ResourcePrivateCopies",
       {"<< /Root << /Font << /Resource 2 >> /StyleA << /Font 1 /Font << >> >> /Features << /Kinsoku << >> "
        "/ListStyle 0 /DefaultStyle << /Font << /Resource 0 >> /Font 2 >> >> >> >>"}},
      {"ResourceValuesOfAnotherKind", {"<< /Root << /Font 1.5 /StyleA << /Font true >> >> >>"}},
      {"ResourcesReadOverBoundOnes",
       {"<< /Root << /Font 2 /StyleA << /Font 1 >> /StyleB << /Font << >> >> /Features << /Kinsoku 0 >> >> >>",
        "<< /Root << /StyleB << /FontSize 3 >> /Features << /MojiKumiTable 0 >> >> >>"}},
      {"ResourcesInArrays",
       {"<< /Root << /Styles [ << /Font 1 >> << /Font << /Resource 0 >> >> << /Font /nil >> ] /Paragraphs [ << "
        "/Kinsoku 0 /DefaultStyle << /Font 2 >> >> << /ListStyle << >> >> ] >> >>"}},
      // A second read clears the flags of every feature it does not meet.
      {"ReadOverAFullRecord", {all, "<< /Root << /FontSize 4.5 /Features << /Zone 3 >> >> >>"}},
      {"ReadOverAFullParagraph", {paragraphAll, "<< /Root << /Features << /DropCaps 3 >> >> >>"}},
      {"ReadOverFullRecordsAtOneDepth",
       {"<< /Root << /StyleA << " + RootContent(all) + " >> /StyleB << " + RootContent(all) + " >> /SheetA << " +
            RootContent(paragraphAll) + " >> /SheetB << " + RootContent(paragraphAll) + " >> >> >>",
        "<< /Root << /StyleA << /FontSize 2 >> /StyleB << /Leading 3 /Ligatures true >> /SheetA << /Features << "
        "/Zone 1 >> >> /SheetB << /Features << /DropCaps 2 /ListSkip true >> >> >> >>"}},
  };
  const char* fixtures[] = {"style_features_all.txt",
                            "style_features_fontsize.txt",
                            "paragraph_sheet_all.txt",
                            "paragraph_justification.txt",
                            "paragraph_index27.txt",
                            "tab_stops_all.txt",
                            "err_1453.txt",
                            "err_674.txt",
                            "truncated_element.txt"};
  // The name is kept as a bare pointer, which holds because it points to a string literal and not
  // into this local array. The err_ files make the comparison cover failing reads as well.
  for (const char* name : fixtures) cases.push_back({name, {Fixture(name)}});
  return cases;
}

class RecordMembers : public ::testing::TestWithParam<RunCase> {};

// Plain features taken in runs and resource handles taken typed reach the
// same values, flags and handles, and fail at the same line, as each member
// taken by its own operation.
TEST_P(RecordMembers, ReadAsMemberByMember) {
  // The cases carry no expected results; the member-by-member read supplies them. Each call has
  // its own document, so the outcomes are compared as text, since addresses would differ between
  // the two.
  const RunOutcome runs = ReadRuns<TXK::ReadStreamProcess>(GetParam().inputs);
  const RunOutcome oneByOne = ReadRuns<OneByOneProcess>(GetParam().inputs);
  // EXPECT on all four parts, so one run shows whether an error, a value, a flag or a handle went
  // apart.
  EXPECT_EQ(runs.error, oneByOne.error);
  EXPECT_EQ(runs.values, oneByOne.values);
  EXPECT_EQ(runs.flags, oneByOne.flags);
  EXPECT_EQ(runs.resources, oneByOne.resources);
}
INSTANTIATE_TEST_SUITE_P(ReadStreamProcess, RecordMembers, ::testing::ValuesIn(RunCases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           std::string name;
                           // Some names are file names, and GoogleTest takes no dots:
                           // "tab_stops_all.txt" becomes "tabstopsalltxt". Names must still differ
                           // after this. The cast matters because isalnum is undefined for
                           // negative char values.
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// Only the process itself takes runs and typed resource members: a derived
// process and any other stream take each member by its own operation, and
// a walk skips plain members as before.
TEST(ReadStreamProcess, OnlyTheProcessItselfTakesPlainRunsAndTypedResources) {
  // Null document and root will do, as nothing is read; just the stream's class and mode are asked
  // about.
  TXK::ReadStreamProcess process(nullptr, nullptr, "Root", 0, 0, 0);
  OneByOneProcess derived(nullptr, nullptr, "Root", 0, 0, 0);
  txktest::TextWritingStream writer(6);
  EXPECT_TRUE(TXK::TakesPlainMembersInRuns(process));
  EXPECT_TRUE(TXK::TakesResourceMembers(process));
  // The derived class adds nothing but its type, so the answer must rest on the exact class. A
  // test that also accepted subclasses would make OneByOneProcess take runs, and RecordMembers
  // would then compare a path with itself.
  EXPECT_FALSE(TXK::TakesPlainMembersInRuns(derived));
  EXPECT_FALSE(TXK::TakesResourceMembers(derived));
  EXPECT_FALSE(TXK::TakesPlainMembersInRuns(writer));
  EXPECT_FALSE(TXK::TakesResourceMembers(writer));
  // Comes last because it changes the process used by the checks above. The class is unchanged, so
  // the refusal below has to come from the mode.
  process.mode = 2;
  EXPECT_FALSE(TXK::TakesPlainMembersInRuns(process));
}

}  // namespace
