// The strike factory's table: every engine class from its short and long
// tag, exact comparison, the empty default and copy, and a tree of every
// kind read back through the reading process.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TXKException.h"
#include "TXKFrameStrike.h"
#include "TXKGlyphStrike.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKLineStrike.h"
#include "TXKReadStreamProcess.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStrike.h"
#include "TXKVirtualFile.h"

namespace {

using TXK::AutoPtr;
using TXK::MStreamable;
using TXK::VirtualStrike;

// Passes only when the object's dynamic type is S itself. A plain dynamic_cast to S would also
// accept a class derived from S, so the cast goes to the common base and typeid then compares the
// real class. A null object, or one that is no VirtualStrike, gives false.
template <class S>
bool IsExactly(const MStreamable* object) {
  const auto* strike = dynamic_cast<const VirtualStrike*>(object);
  return strike != nullptr && typeid(*strike) == typeid(S);
}

// One row of the factory's table: two tags that must give the same class, the check for that
// class, and a label for the failure trace.
struct TagCase {
  const char16_t* shortTag;
  const char16_t* longTag;
  std::function<bool(const MStreamable*)> isClass;
  const char* name;
};

TEST(StrikeFactory, EveryRowFromEitherTag) {
  const TagCase cases[] = {
      {u"G", u"GlyphStrike", IsExactly<TXK::GlyphStrike>, "glyph"},
      {u"PC", u"PathSelectGroupCharacter", IsExactly<TXK::PathSelectGroupCharacterStrike>, "path select"},
      {u"BC", u"BoxSelectGroupCharacter", IsExactly<TXK::BoxSelectGroupCharacterStrike>, "box select"},
      {u"L", u"LineStrike", IsExactly<TXK::LineStrike>, "line"},
      {u"S", u"Segment", IsExactly<TXK::SegmentStrike>, "segment"},
      {u"R", u"RowColStrike", IsExactly<TXK::RowColStrike>, "row or column"},
      {u"F", u"FrameStrike", IsExactly<TXK::FrameStrike>, "frame"},
      // Tested after "G", but only an exact "GG" makes a group glyph.
      {u"GG", u"GroupGlyph", IsExactly<TXK::GroupGlyphStrike>, "group glyph"},
  };
  TXK::StrikeFactory factory;
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tags go through the same check, so "G" and "GlyphStrike" must each give exactly a
    // GlyphStrike.
    for (const char16_t* tag : {c.shortTag, c.longTag}) {
      const AutoPtr<MStreamable> made = factory.CreateFromStreamTag(tag);
      // A fatal check, because a failure here ends the whole test and the later rows are not
      // tried.
      ASSERT_TRUE(made);
      EXPECT_TRUE(c.isClass(made.Get()));
    }
    // Each strike answers the same two tags it is made from.
    const AutoPtr<MStreamable> made = factory.CreateFromStreamTag(c.shortTag);
    const auto* strike = dynamic_cast<const VirtualStrike*>(made.Get());
    // Tag(3) answers the short tag and Tag(2) the long one, both as narrow strings. They are
    // widened character by character to compare with the UTF-16 tags, which works because these
    // tags are plain ASCII.
    EXPECT_EQ(std::u16string(c.shortTag), std::u16string(strike->Tag(3), strike->Tag(3) + std::strlen(strike->Tag(3))));
    EXPECT_EQ(std::u16string(c.longTag), std::u16string(strike->Tag(2), strike->Tag(2) + std::strlen(strike->Tag(2))));
  }
}

// The tags are near misses: a class name that is not a tag ("SegmentStrike"), wrong case ("g"), a
// trailing space ("F "), a prefix ("Frame"), one letter too many ("LineStrikes", "GGG") and the
// empty string.
TEST(StrikeFactory, UnknownTagsRaise94) {
  TXK::StrikeFactory factory;
  for (const char16_t* tag : {u"Strike", u"Glyph", u"SegmentStrike", u"GroupGlyphStrike", u"", u"g", u"F ", u"Frame",
                              u"LineStrikes", u"GGG"}) {
    try {
      factory.CreateFromStreamTag(tag);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining tags are
      // still tried.
      ADD_FAILURE() << "no exception for a tag of " << std::u16string(tag).size() << " units";
    } catch (const TXK::ParsingException& e) {
      // The file name and line are values carried by the exception, so the test pins them as part
      // of the factory's behaviour.
      EXPECT_EQ(e.File(), "TXKStrikeFactory");
      EXPECT_EQ(e.Line(), 94);
    }
  }
}

// The factory makes strikes from tags alone: creating without a tag, or copying an existing
// strike, gives an empty pointer even for classes it knows.
TEST(StrikeFactory, DefaultAndCopyAreEmpty) {
  TXK::StrikeFactory factory;
  EXPECT_TRUE(factory.IsCreatedFromStreamTag());
  EXPECT_FALSE(factory.Create());
  TXK::FrameStrike frame;
  EXPECT_FALSE(factory.CreateCopy(frame));
  TXK::LineStrike line;
  EXPECT_FALSE(factory.CreateCopy(line));
}

// Frame, row, cell, line, segment, glyph and group glyph strikes, in short
// and long tags as stores of both versions hold them.
TEST(StrikeFactory, ReadsATreeOfEveryKind) {
  for (const bool shortTags : {true, false}) {
    SCOPED_TRACE(shortTags ? "short tags" : "long tags");
    const auto tag = [&](const char* s, const char* l) { return std::string(shortTags ? s : l); };
    // Each strike is the only child of the one above it: frame, row, cell, line, segment, group
    // glyph. Row and cell are both RowColStrike and differ in RowColIndex, 0 and 1. The root
    // carries no StreamTag because the caller supplies that object.
    const std::string text = "<< /Root << /Children [ << /StreamTag /" + tag("F", "FrameStrike") +
                             " /Children [ << /StreamTag /" + tag("R", "RowColStrike") +
                             " /RowColIndex 0 /Children [ << /StreamTag /" + tag("R", "RowColStrike") +
                             " /RowColIndex 1 /Children [ << /StreamTag /" + tag("L", "LineStrike") +
                             " /Baseline 12.0 /SelectionAscent -9.0 /SelectionDescent 3.0 /Children [ << /StreamTag /" +
                             tag("S", "Segment") + " /Children [ << /StreamTag /" + tag("GG", "GroupGlyph") +
                             " >> ] >> ] >> ] >> ] >> ] >> ] >> >>";
    TXK::BoxSelectGroupCharacterStrike root;
    {
      // The name "Root" matches the /Root key in the text. The inner block ends the process and
      // the file before the tree is checked, so the strikes must outlive both.
      TXK::ReadStreamProcess process(nullptr, &root, "Root", 0, 0, 0);
      TXK::MemoryFile file(text.data(), text.size());
      process.Read(file);
    }
    ASSERT_EQ(root.ChildCount(), 1);
    VirtualStrike* level = TXK::StrikeList::Value(root.Children().First()).Get();
    EXPECT_TRUE(IsExactly<TXK::FrameStrike>(level));
    // The classes expected under the frame, outermost first. Each pass of the loop goes down one
    // level before checking, so the frame itself is checked beforehand.
    const std::function<bool(const MStreamable*)> below[] = {IsExactly<TXK::RowColStrike>, IsExactly<TXK::RowColStrike>,
                                                             IsExactly<TXK::LineStrike>, IsExactly<TXK::SegmentStrike>,
                                                             IsExactly<TXK::GroupGlyphStrike>};
    const TXK::LineStrike* line = nullptr;
    for (const auto& isClass : below) {
      // Must hold before First() is read as a strike, since a level without children has no value
      // there.
      ASSERT_EQ(level->ChildCount(), 1);
      level = TXK::StrikeList::Value(level->Children().First()).Get();
      EXPECT_TRUE(isClass(level));
      // Keeps the first line strike met, which is the third level below the frame, for the metric
      // checks after the loop.
      if (line == nullptr) line = dynamic_cast<const TXK::LineStrike*>(level);
    }
    ASSERT_NE(line, nullptr);
    // The three values come from the line's own entries in the text: 12.0, -9.0 and 3.0. The
    // ascent keeps its negative sign.
    EXPECT_FLOAT_EQ(TXK::FrameStrike::LineBaseline(*line), 12);
    EXPECT_FLOAT_EQ(TXK::FrameStrike::LineSelectionAscent(*line), -9);
    EXPECT_FLOAT_EQ(TXK::FrameStrike::LineSelectionDescent(*line), 3);
    // Clone copies a strike where the factory's CreateCopy gives nothing, and the copy must
    // compare equivalent to the tree that was read.
    const AutoPtr<VirtualStrike> copy = root.Clone();
    EXPECT_TRUE(copy->IsEquivalent(root));
  }
}

}  // namespace
