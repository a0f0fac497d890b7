// The glyph-strike annotation: its tolerant equality, its default against
// the stream defaults, its keys, and a read-back through the reading process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingStream.h"
#include "TXKGlyphStrikeAnnotation.h"
#include "TXKReadStreamProcess.h"
#include "TXKVirtualFile.h"

namespace {

using TXK::GlyphStrikeAnnotation;
using TXK::Real;

// Keeps the default handed with every real and boolean key.
class DefaultsStream : public txktest::RecordingStream {
public:
  // The base call records the key first, then the default is added, so defaults[i] belongs to
  // calls[i] as long as the other stream calls are not used.
  void StreamRealWithDefault(Real* v, const TXK::StreamKey& k, Real d) override {
    RecordingStream::StreamRealWithDefault(v, k, d);
    // Keeps the first three characters of the six-decimal text, so 3.0 is "3.0". A default that
    // differs only from the second decimal on would look the same.
    defaults.push_back(std::to_string(d).substr(0, 3));
  }
  void StreamBoolWithDefault(bool* v, const TXK::StreamKey& k, bool d) override {
    RecordingStream::StreamBoolWithDefault(v, k, d);
    defaults.push_back(d ? "yes" : "no");
  }
  std::vector<std::string> defaults;
};

// An object whose only member is an annotation under "Annotation".
class Holder : public TXK::MStreamable {
public:
  void Stream(TXK::Stream& stream) override {
    stream.StreamAnnotationWithDefault(annotation, TXK::StreamKey{"Annotation", 10, 2});
  }
  // The starting values differ in every member from both the default annotation and the stream
  // defaults, so a read that leaves a member untouched shows up in the comparison.
  GlyphStrikeAnnotation annotation{9, 9, 9, 9, 9, false, true, true, true, 9, 9};
};

// Gives the base annotation of the tolerance test with one real moved by the given amount. The
// field must be 0 to 6, an index into the array below; the flags are never changed.
GlyphStrikeAnnotation Shifted(int field, Real by) {
  GlyphStrikeAnnotation a(1, 2, 3, 4, 0.5f, true, false, false, true, 2, 6);
  Real* reals[] = {&a.topUnderline, &a.bottomUnderline, &a.xHeightStrikethrough, &a.strikethrough, &a.width,
                   &a.gapLength,    &a.dashLength};
  *reals[field] += by;
  return a;
}

TEST(GlyphStrikeAnnotation, RealsCompareWithinTheTolerance) {
  const GlyphStrikeAnnotation base(1, 2, 3, 4, 0.5f, true, false, false, true, 2, 6);
  for (int field = 0; field < 7; ++field) {
    // The offsets bracket the tolerance from both sides: 0.004 must still compare equal and 0.006
    // must not, whichever way the value moves.
    EXPECT_TRUE(base.IsEqual(Shifted(field, 0.004f))) << field;
    EXPECT_TRUE(base.IsEqual(Shifted(field, -0.004f))) << field;
    EXPECT_FALSE(base.IsEqual(Shifted(field, 0.006f))) << field;
    EXPECT_FALSE(base.IsEqual(Shifted(field, -0.006f))) << field;
  }
  for (int flag = 0; flag < 4; ++flag) {
    // A new copy on each turn keeps exactly one flag different, so a flag left out of the
    // comparison is caught by its own index.
    GlyphStrikeAnnotation other = base;
    bool* flags[] = {&other.averagableUnderline, &other.isTCYUnderline, &other.isWariChuUnderline, &other.isDashed};
    *flags[flag] = !*flags[flag];
    EXPECT_FALSE(base.IsEqual(other)) << flag;
  }
}

TEST(GlyphStrikeAnnotation, TheDefaultIsNotTheStreamDefault) {
  const GlyphStrikeAnnotation fresh;
  EXPECT_EQ(fresh.width, 0);
  EXPECT_TRUE(fresh.averagableUnderline);
  EXPECT_FALSE(fresh.isTCYUnderline || fresh.isWariChuUnderline || fresh.isDashed);

  TXK::StreamableDefaultTemplate<GlyphStrikeAnnotation> defaults;
  EXPECT_TRUE(defaults.IsDefault(fresh));
  GlyphStrikeAnnotation wide;
  // 1.0 is what a missing Width key reads as, yet it does not count as default here: the
  // comparison is with a default-made annotation, whose width is 0.
  wide.width = 1.0f;
  EXPECT_FALSE(defaults.IsDefault(wide));

  // No member starts at its default value, so each check after the reset proves a real change.
  GlyphStrikeAnnotation set(1, 2, 3, 4, 1.0f, false, true, true, true, 3, 3);
  defaults.ResetToDefault(set);
  EXPECT_EQ(set.width, 0);
  EXPECT_EQ(set.topUnderline, 0);
  EXPECT_EQ(set.gapLength, 0);
  EXPECT_TRUE(set.averagableUnderline);
  EXPECT_FALSE(set.isTCYUnderline || set.isWariChuUnderline || set.isDashed);
}

TEST(GlyphStrikeAnnotation, ElevenKeysWithTheirNumbersVersionsAndDefaults) {
  const std::vector<std::string> names = {
      "TopUnderline",        "BottomUnderline", "XHeightStrikethrough", "Strikethrough", "Width",
      "AveragableUnderline", "IsTCYUnderline",  "IsWariChuUnderline",   "IsDashed",      "GapLength",
      "DashLength"};
  const std::vector<std::string> defaults = {"0.0", "0.0", "0.0", "0.0", "1.0", "yes", "no", "no", "no", "3.0", "3.0"};
  // Both versions must give the same eleven calls: the annotation offers the dash keys even to a
  // version 5 stream and does not filter them itself.
  for (std::int32_t version : {5, 6}) {
    DefaultsStream stream;
    stream.versionInfo.version = version;
    GlyphStrikeAnnotation annotation;
    annotation.Stream(stream);
    // Stops the test on a wrong count, since the loop indexes the calls by the names' length.
    ASSERT_EQ(stream.calls.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(stream.calls[i].key, names[i]);
      EXPECT_EQ(stream.calls[i].id, static_cast<std::int32_t>(i));
      // The dash keys are carried from version 6 on; the stream decides.
      EXPECT_EQ(stream.calls[i].version, i >= 8 ? 6 : 2) << names[i];
      EXPECT_EQ(stream.calls[i].operation, (i >= 5 && i <= 8) ? "BoolWithDefault" : "RealWithDefault");
    }
    EXPECT_EQ(stream.defaults, defaults) << version;
  }
}

TEST(GlyphStrikeAnnotation, ReadBackThroughTheReadingProcess) {
  struct Case {
    const char* name;
    std::string body;
    GlyphStrikeAnnotation expected;
  };
  const Case cases[] = {
      {"every key",
       "/TopUnderline 7.5 /BottomUnderline -1.25 /XHeightStrikethrough -2.0 /Strikethrough -3.0 /Width 0.75 "
       "/AveragableUnderline false /IsTCYUnderline true /IsWariChuUnderline true /IsDashed true /GapLength 1.5 "
       "/DashLength 4.5",
       {7.5f, -1.25f, -2, -3, 0.75f, false, true, true, true, 1.5f, 4.5f}},
      // Missing keys take the stream defaults, not the default annotation.
      {"only one key", "/TopUnderline 2.0", {2, 0, 0, 0, 1.0f, true, false, false, false, 3, 3}},
      {"no annotation", "", {}},
  };
  for (const Case& c : cases) {
    // The case is picked by the first letter of its name: only "no annotation" starts with 'n' and
    // gets an empty Root. Another name starting with 'n' would have its body ignored.
    const std::string text =
        *c.name == 'n' ? "<< /Root << >> >>" : "<< /Root << /Annotation << " + c.body + " >> >> >>";
    Holder holder;
    TXK::ReadStreamProcess process(nullptr, &holder, "Root", 0, 0, 0);
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
    const GlyphStrikeAnnotation& a = holder.annotation;
    // With no Annotation key the holder's nines must give way to the default annotation, width 0,
    // whereas an annotation with only some keys gets width 1.
    EXPECT_TRUE(a.IsEqual(c.expected)) << c.name << ": top " << a.topUnderline << " width " << a.width << " gap "
                                       << a.gapLength << " dashed " << a.isDashed;
  }
}

}  // namespace
