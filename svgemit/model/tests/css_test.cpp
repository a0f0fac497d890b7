// CSS value payloads in broker memory, the literals that share them, and the
// attribute map.
#include "svgmodel/SVGCSSLiterals.h"

#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"
#include <kuxglue/KuxGlue.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace KUX_NS;

namespace {

// Starts the broker for each test and compares its live block count before and after, so a missing
// release of a payload fails the test that caused it.
class CSSTest : public ::testing::Test {
protected:
  void SetUp() override {
    ::KuxLookupProc lookup = Kux::Start();
    Kux::testing::ResetHooks();
    ASSERT_EQ(KuxServicesInit(lookup), 1);
    blocksBefore_ = Kux::testing::LiveBlocks();
  }
  void TearDown() override {
    // Has to run before the services end, while the broker can still be asked. The test's literals
    // are locals of its body and are gone by now.
    EXPECT_EQ(Kux::testing::LiveBlocks(), blocksBefore_) << "payload blocks left alive";
    KuxServicesTerminate();
  }
  // A block as the interface's caller makes one.
  static void* Block(std::size_t size) {
    // Comes from the broker's allocator because SVGPayload::Release gives it back there. The block
    // is zeroed, so a test has to set the count at offset 0 to 1 itself.
    void* b = GetKuxMemoryProcs()->Alloc(size);
    std::memset(b, 0, size);
    return b;
  }
  template <class T>
  static T Word(const void* block, std::size_t offset) {
    // memcpy reads at any offset without alignment or aliasing trouble.
    T v;
    std::memcpy(&v, static_cast<const char*>(block) + offset, sizeof v);
    return v;
  }
  template <class T>
  static void Put(void* block, std::size_t offset, T v) {
    std::memcpy(static_cast<char*>(block) + offset, &v, sizeof v);
  }
  int64_t blocksBefore_ = 0;
};

// Pins the byte layout: count at 0, kind at 4, state at 8, then the data. A length adds its value
// at 12 and its unit at 16, which makes 20 bytes.
TEST_F(CSSTest, PayloadBytesStandAtTheirOffsets) {
  CSVGLengthLiteral len(12.5f, 3);
  const void* p = len.GetValue();
  EXPECT_EQ(SVGPayload::BlockSize(p), 20u);
  EXPECT_EQ(Word<int32_t>(p, 0), 1) << "count";
  EXPECT_EQ(Word<int32_t>(p, 4), 5) << "kind";
  EXPECT_EQ(Word<int32_t>(p, 8), 1) << "state";
  EXPECT_EQ(Word<float>(p, 12), 12.5f);
  EXPECT_EQ(Word<int32_t>(p, 16), 3);
  CSVGLengthLiteral unset;
  // An unset length still has a payload, with state 0 and unit -1.
  EXPECT_EQ(Word<int32_t>(unset.GetValue(), 8), 0);
  EXPECT_EQ(Word<int32_t>(unset.GetValue(), 16), -1);

  CSVGKeywordLiteral kw(2);
  EXPECT_EQ(SVGPayload::BlockSize(kw.GetValue()), 19u);
  EXPECT_EQ(Word<int32_t>(kw.GetValue(), 4), 2);
  EXPECT_EQ(Word<int32_t>(kw.GetValue(), 12), 2);
  CSVGUnspecifiedLiteral un;
  EXPECT_EQ(SVGPayload::BlockSize(un.GetValue()), 8u);
  EXPECT_EQ(un.GetKind(), 0);
  CSVGAngleLiteral angle(90, 1);
  EXPECT_EQ(Word<int32_t>(angle.GetValue(), 4), 6);

  // Copies share the payload and count it.
  {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    CSVGLengthLiteral copy(len);
    CSVGDimensionLiteral dim(len);
    EXPECT_EQ(copy.GetValue(), p);
    // The three holders are len, copy and dim. When the scope ends the last two let go and the
    // count returns to 1.
    EXPECT_EQ(Word<int32_t>(p, 0), 3);
  }
  EXPECT_EQ(Word<int32_t>(p, 0), 1);
}

// Builds an array payload by hand, as a caller of the interface would, and checks that its last
// release also releases the four elements.
TEST_F(CSSTest, RectangleReleaseFreesItsElementsAndItself) {
  const int64_t before = Kux::testing::LiveBlocks();
  void* rect = Block(SVGPayload::kArrayHeader + 4 * sizeof(void*));
  Put<int32_t>(rect, 0, 1);
  // The header holds the array kind 16 at offset 4, the number of elements at 8 and the array's
  // own type at 12; the pointers follow from 16.
  Put<int32_t>(rect, 4, 16);
  Put<int32_t>(rect, 8, 4);
  Put<int32_t>(rect, 12, SVGPayload::kRectangle);
  for (int i = 0; i < 4; ++i) {
    CSVGLengthLiteral element(10.0f * i, 3);
    void* payload = element.GetValue();
    // `element` drops its reference at the end of each pass, so without this one the payload would
    // be freed and the array left with a dangling pointer.
    SVGPayload::AddRef(payload);  // the array's count
    Put<void*>(rect, 16 + i * sizeof(void*), payload);
  }
  // Four elements plus the array itself.
  EXPECT_EQ(Kux::testing::LiveBlocks(), before + 5);
  {
    CSVGRectangleLiteral region(rect);
    SVGPayload::Release(rect);  // the caller lets go; the literal holds it
    EXPECT_EQ(region.GetKind(), 2);
    CSVGLengthLiteral y;
    region.GetElement(1, y);
    // Element 1 was made as 10.0f * 1.
    EXPECT_EQ(y.Value(), 10.0f);
    EXPECT_EQ(Kux::testing::LiveBlocks(), before + 5);
  }
  EXPECT_EQ(Kux::testing::LiveBlocks(), before);
}

TEST_F(CSSTest, EqualityRules) {
  // Lengths need the same value and unit: 1 with unit 3 differs from 1 with unit 4. Two unset
  // lengths are equal, unlike two unspecified dimensions.
  CSVGLengthLiteral px1(1, 3), pt1(1, 4), px1b(1, 3), unsetA, unsetB;
  EXPECT_NE(px1, pt1);
  EXPECT_EQ(px1, px1b);
  EXPECT_EQ(unsetA, unsetB);
  EXPECT_NE(px1, unsetA);
  CSVGKeywordLiteral a(2), b(2), c(3);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  CSVGDimensionLiteral d1(a), d2(b), d3(px1), d4(px1b), u1, u2;
  EXPECT_EQ(d1, d2);
  EXPECT_EQ(d3, d4);
  EXPECT_NE(d1, d3);
  EXPECT_NE(u1, u2) << "unspecified dimensions are never equal";
  // A state above the known ones is never equal, even to itself.
  Put<int32_t>(c.GetValue(), 8, 3);
  EXPECT_NE(c, c);
}

// Covers when an attribute is left out (it equals a default or is unset), which text is stored,
// and how the map is formatted.
TEST_F(CSSTest, AttributeMapEdgeCases) {
  // 0 with unit 3 matches the second entry and is dropped; 0 with unit 1 matches neither and is
  // stored as "0.000000em".
  const CSVGLengthLiteral lengthDefaults[2] = {CSVGLengthLiteral(0, -1), CSVGLengthLiteral(0, 3)};
  SVGAttributeMap map;
  map.SetLengths("a", CSVGLengthLiteral(0, 3), lengthDefaults, 2);
  map.SetLengths("b", CSVGLengthLiteral(0, 1), lengthDefaults, 2);
  map.SetLengths("c", CSVGLengthLiteral(), nullptr, 0);
  // A literal with no payload is not the same as an unset one: it is written as a bare zero
  // instead of being left out.
  CSVGLengthLiteral none(static_cast<void*>(nullptr));
  map.SetLengths("d", none, nullptr, 0);
  EXPECT_EQ(map.Entries().count("a"), 0u) << "0px equals a default";
  EXPECT_EQ(map.Entries().at("b"), "0.000000em");
  EXPECT_EQ(map.Entries().count("c"), 0u) << "state 0 stores nothing";
  EXPECT_EQ(map.Entries().at("d"), "0.000000") << "no payload";

  void* text = Block(12 + 6);
  Put<int32_t>(text, 0, 1);
  Put<int32_t>(text, 4, 2);
  // State 2 marks a keyword that carries its own text from offset 12; the five bytes copied below
  // include the terminator.
  Put<int32_t>(text, 8, 2);
  std::memcpy(static_cast<char*>(text) + 12, "150%", 5);
  // The literal takes its own reference, so the test can release the one it created the block
  // with.
  CSVGKeywordLiteral own(text);
  SVGPayload::Release(text);
  map.SetKeyword("e", own, nullptr, 0);
  map.SetKeyword("f", CSVGKeywordLiteral(2), nullptr, 0);
  EXPECT_EQ(map.Entries().at("e"), "150%");
  EXPECT_EQ(map.Entries().at("f"), "auto");

  const CSVGDimensionLiteral autoDefault[1] = {CSVGDimensionLiteral(CSVGKeywordLiteral(2))};
  map.SetDimensions("g", CSVGDimensionLiteral(), nullptr, 0);
  // 2.5 with unit 7 differs from the keyword default and is written, while the same keyword in "i"
  // is dropped.
  map.SetDimensions("h", CSVGDimensionLiteral(CSVGLengthLiteral(2.5f, 7)), autoDefault, 1);
  map.SetDimensions("i", CSVGDimensionLiteral(CSVGKeywordLiteral(2)), autoDefault, 1);
  EXPECT_EQ(map.Entries().count("g"), 0u);
  EXPECT_EQ(map.Entries().at("h"), "2.500000mm");
  EXPECT_EQ(map.Entries().count("i"), 0u);

  SVGAttributeMap order;
  order.SetLengths("y", CSVGLengthLiteral(20, 3), nullptr, 0);
  order.SetLengths("x", CSVGLengthLiteral(10, 3), nullptr, 0);
  // The first value of a name wins: "x" stays at 10 and the 99 is ignored.
  order.SetLengths("x", CSVGLengthLiteral(99, 3), nullptr, 0);
  order.SetLengths("width", CSVGLengthLiteral(1, 9), nullptr, 0);
  order.SetLengths("height", CSVGLengthLiteral(2, 0), nullptr, 0);
  order.Insert("title", "a<b&\"c\"");
  // Entries come out sorted by name, not in insertion order, with markup characters escaped. Unit
  // 9 prints as a percent sign and unit 0 adds no suffix.
  EXPECT_EQ(order.Format(false, '"'),
            " height=\"2.000000\" title=\"a&lt;b&amp;&quot;c&quot;\" width=\"1.000000%\" x=\"10.000000px\" "
            "y=\"20.000000px\"");
  // With true as first argument the leading space is left out.
  EXPECT_EQ(order.Format(true, '\'').substr(0, 7), "height=");
}

// The block's real size limits what is read, whatever its kind or element count claims.
TEST_F(CSSTest, BlocksShorterThanTheirKindCountAsNoPayload) {
  // A length block of 12 bytes: state, value and unit lie outside it.
  void* shortLength = Block(12);
  Put<int32_t>(shortLength, 0, 1);
  Put<int32_t>(shortLength, 4, 5);
  Put<int32_t>(shortLength, 8, 1);
  CSVGLengthLiteral len(shortLength);
  SVGPayload::Release(shortLength);
  // The state word at offset 8 does lie inside the 12 bytes, but the whole payload is ignored
  // because a length needs 20.
  EXPECT_EQ(len.State(), -1);
  EXPECT_EQ(len.Value(), 0);
  EXPECT_EQ(len.Unit(), -1);
  SVGAttributeMap map;
  map.SetLengths("x", len, nullptr, 0);
  EXPECT_EQ(map.Entries().at("x"), "0.000000");
  // A keyword block of 8 bytes has no state: nothing stored.
  void* shortKeyword = Block(8);
  Put<int32_t>(shortKeyword, 0, 1);
  Put<int32_t>(shortKeyword, 4, 2);
  CSVGKeywordLiteral kw(shortKeyword);
  SVGPayload::Release(shortKeyword);
  map.SetKeyword("k", kw, nullptr, 0);
  EXPECT_EQ(map.Entries().count("k"), 0u);
  // A text keyword without its terminator is read only to the block's end.
  void* open = Block(16);
  Put<int32_t>(open, 0, 1);
  Put<int32_t>(open, 4, 2);
  Put<int32_t>(open, 8, 2);
  std::memcpy(static_cast<char*>(open) + 12, "abcd", 4);
  CSVGKeywordLiteral t(open);
  SVGPayload::Release(open);
  EXPECT_EQ(t.Text(), "abcd");
  // An array whose count runs past its block reads only what is inside.
  void* arr = Block(SVGPayload::kArrayHeader + sizeof(void*));
  Put<int32_t>(arr, 0, 1);
  Put<int32_t>(arr, 4, 16);
  Put<int32_t>(arr, 8, 1000);
  Put<int32_t>(arr, 12, 2);
  CSVGRegionLiteral region(arr);
  SVGPayload::Release(arr);
  EXPECT_EQ(region.ElementCount(), 1);
  EXPECT_EQ(region.GetValue(5), nullptr);
}

// "%f" gives a point whatever LC_NUMERIC says.
TEST_F(CSSTest, LengthsUseAPointUnderACommaLocale) {
  // The test builds its own German locale in a private folder, so it does not depend on which
  // locales the machine has installed.
  char dir[] = "/tmp/svgmodel_loc_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = dir;
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + path + "/de_DE.UTF-8' >/dev/null 2>&1";
  const int built = std::system(cmd.c_str());
  const char* oldPath = std::getenv("LOCPATH");
  // Copied, because the pointer from getenv may become invalid when setenv changes the variable.
  const std::string saved = oldPath ? oldPath : "";
  setenv("LOCPATH", path.c_str(), 1);
  const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  char probe[32];
  std::snprintf(probe, sizeof probe, "%f", 1.5);
  // Proves that the comma is active; otherwise the final check would pass without testing
  // anything.
  const bool comma = set && std::strchr(probe, ',');
  SVGAttributeMap map;
  map.SetLengths("x", CSVGLengthLiteral(12.5f, 3), nullptr, 0);
  // Locale, environment and folder are restored before the assertions, because a failing ASSERT
  // returns at once and would leave them changed for later tests.
  std::setlocale(LC_NUMERIC, "C");
  if (oldPath)
    setenv("LOCPATH", saved.c_str(), 1);
  else
    unsetenv("LOCPATH");
  std::system(("rm -rf '" + path + "'").c_str());
  ASSERT_EQ(built, 0) << "localedef could not build de_DE.UTF-8";
  ASSERT_TRUE(comma) << "the comma locale did not take effect";
  EXPECT_EQ(map.Entries().at("x"), "12.500000px");
}

}  // namespace
