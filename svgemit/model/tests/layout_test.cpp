// The records' sizes and offsets as C11 and C++ see them agree, and match
// the 32-bit layout on a 32-bit target.
#include "svgemit/SVGInterfaceRecords.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

extern "C" {
// Repeats the C file's definition, so member order and types must stay the same in both: this side
// reads the array through a pointer to memory the C compiler laid out.
struct SVGLayoutEntry {
  const char* record;
  const char* field;
  size_t value;
};
// Hands back a static array, so the caller must not free it, and writes its length through count.
const SVGLayoutEntry* SVGLayoutFromC(size_t* count);
}

namespace {

// One row per table entry, with a null field marking a record's size. value is measured by this
// compiler; v32 is the literal from the table's 32-bit column.
struct Expected {
  const char* record;
  const char* field;
  size_t value;
  size_t v32;
};

// Unlike the C macros, these keep the 32-bit column. The trailing comma lets the included lines
// form an initializer list.
#define SVG_RECORD_SIZE(rec, s32, s64) {#rec, nullptr, sizeof(rec), s32},
#define SVG_RECORD_FIELD(rec, f, o32, o64) {#rec, #f, offsetof(rec, f), o32},
const Expected kCpp[] = {
#include "svgemit/SVGInterfaceLayout.inc"
};
#undef SVG_RECORD_SIZE
#undef SVG_RECORD_FIELD

TEST(InterfaceLayout, CAndCppAgreeOnEveryRecordAndField) {
  size_t count = 0;
  const SVGLayoutEntry* c = SVGLayoutFromC(&count);
  // Must be fatal, because the loop indexes kCpp by the C count and a longer C table would read
  // past the end.
  ASSERT_EQ(count, sizeof kCpp / sizeof kCpp[0]);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_STREQ(c[i].record, kCpp[i].record);
    EXPECT_EQ(c[i].field == nullptr, kCpp[i].field == nullptr);
    // A null field becomes "size", since appending a null pointer to a string is undefined.
    const std::string what = std::string(kCpp[i].record) + "." + (kCpp[i].field ? kCpp[i].field : "size");
    EXPECT_EQ(c[i].value, kCpp[i].value) << what;
  }
}

// The 32-bit sizes of the table are those clients built for 32 bits rely on.
TEST(InterfaceLayout, ThirtyTwoBitSizesAreTheInterfaceSizes) {
  // Written out by hand rather than taken from the table, so an edit to the 32-bit column fails
  // until this list agrees.
  const struct {
    const char* record;
    size_t size;
  } sizes[] = {{"SVGOptionsRecord", 44},
               {"SVGDocumentRecord", 84},
               {"SVGArrayRecord", 8},
               {"SVGElementAttributesRecord", 152},
               {"SVGPaintRecord", 104},
               {"SVGGradientRecord", 84},
               {"SVGStopListRecord", 8},
               {"SVGGradientStopRecord", 24},
               {"SVGSolidColorRecord", 20},
               {"SVGPathStyleRecord", 100},
               {"SVGFillRecord", 108},
               {"SVGStrokeRecord", 136},
               {"SVGFilterPrimitiveRecord", 24},
               {"SVGFilterRegionRecord", 20},
               {"SVGScriptFunctionRecord", 20},
               {"SVGScriptListRecord", 8},
               {"SVGScriptSettingRecord", 12},
               {"SVGScriptCallRecord", 8},
               {"SVGAnimationListRecord", 8},
               {"SVGAnimationRecord", 8},
               {"SVGTextStyleRecord", 376},
               {"SVGAttributeListRecord", 8},
               {"SVGAttributePairRecord", 8}};
  for (const auto& s : sizes) {
    bool found = false;
    for (const Expected& e : kCpp)
      if (!e.field && std::string(e.record) == s.record) {
        EXPECT_EQ(e.v32, s.size) << s.record;
        found = true;
      }
    // Without this, a record renamed or dropped from the table would match no row and pass
    // unnoticed.
    EXPECT_TRUE(found) << s.record;
  }
  // A few offsets the tables give, spot-checked in the 32-bit column.
  auto offset32 = [](const char* rec, const char* field) {
    for (const Expected& e : kCpp)
      if (e.field && std::string(e.record) == rec && std::string(e.field) == field) return e.v32;
    // No expected offset equals this value, so a missing field fails its comparison.
    return size_t(0xFFFFFFFFu);
  };
  EXPECT_EQ(offset32("SVGElementAttributesRecord", "pause"), 112u);
  EXPECT_EQ(offset32("SVGElementAttributesRecord", "transform"), 128u);
  EXPECT_EQ(offset32("SVGPathStyleRecord", "new_background"), 77u);
  EXPECT_EQ(offset32("SVGPathStyleRecord", "carried_value"), 80u);
  EXPECT_EQ(offset32("SVGTextStyleRecord", "fill"), 116u);
  EXPECT_EQ(offset32("SVGTextStyleRecord", "stroke"), 228u);
  EXPECT_EQ(offset32("SVGTextStyleRecord", "line_through"), 372u);
  EXPECT_EQ(offset32("SVGGradientRecord", "transform"), 60u);
  EXPECT_EQ(offset32("SVGDocumentRecord", "viewer_extensions"), 80u);
}

}  // namespace
