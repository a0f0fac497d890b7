// The document resources' composition sets: moji-kumi maps and tables,
// kinsoku sets, list styles and wrap paths. Found by type and by the
// streams of their kinds, streamed in key order, read from a fixture,
// searched by tag, and merged from another document's resources.
#include "RecordingStream.h"
#include "TestFixtures.h"

#include "TXKDocumentResources.h"
#include "TXKUndoContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using TXK::ConstAutoResource;
using TXK::JapaneseWordBreaks;
using TXK::ListStyle;
using TXK::MojiKumiCodeToClass;
using TXK::MojiKumiTable;
using TXK::WrapPath;

TXK::Array<unsigned short> Name(const char* text) { return TXK::UTF16FromBytes(text); }

// Each call makes a separate undo context and passes no font retriever, so two documents in one
// test share nothing until they are merged.
std::unique_ptr<TXK::DocumentResources> NewResources() {
  return std::make_unique<TXK::DocumentResources>(TXK::CreateUndoContext(), TXK::AutoPtr<TXK::MYWFontDictRetriever>());
}

// A set can be reached in three ways: by its accessor, by type_info at run time and by the locator
// template. They must all give the same object, so the checks compare addresses.
TEST(DocumentCompositionSets, EachKindHasItsSetByTypeAndForItsStreams) {
  auto r = NewResources();
  EXPECT_EQ(r->GetResourceSet(typeid(MojiKumiCodeToClass)), &r->MojiKumiCodeToClassSet());
  EXPECT_EQ(r->GetResourceSet(typeid(MojiKumiTable)), &r->MojiKumiTableSet());
  EXPECT_EQ(r->GetResourceSet(typeid(JapaneseWordBreaks)), &r->KinsokuSet());
  EXPECT_EQ(r->GetResourceSet(typeid(ListStyle)), &r->ListStyleSet());
  EXPECT_EQ(r->GetResourceSet(typeid(WrapPath)), &r->WrapPathSet());
  // A compound path is stored inside a wrap path and has no set of its own, so the lookup answers
  // null.
  EXPECT_EQ(r->GetResourceSet(typeid(TXK::CompoundPath)), nullptr);
  EXPECT_EQ(TXK::ResourceSetLocator<MojiKumiCodeToClass>::Find(r.get()), &r->MojiKumiCodeToClassSet());
  EXPECT_EQ(TXK::ResourceSetLocator<MojiKumiTable>::Find(r.get()), &r->MojiKumiTableSet());
  EXPECT_EQ(TXK::ResourceSetLocator<JapaneseWordBreaks>::Find(r.get()), &r->KinsokuSet());
  EXPECT_EQ(TXK::ResourceSetLocator<ListStyle>::Find(r.get()), &r->ListStyleSet());
  EXPECT_EQ(TXK::ResourceSetLocator<WrapPath>::Find(r.get()), &r->WrapPathSet());
  // The locator accepts null resources and passes the null on, so a caller without a document gets
  // no set.
  EXPECT_EQ(TXK::ResourceSetLocator<ListStyle>::Find(nullptr), nullptr);
  // The document's context for the composition sets, a private one for
  // wrap paths.
  EXPECT_EQ(r->KinsokuSet().GetUndoContext(), r->UndoContext().Get());
  EXPECT_EQ(r->ListStyleSet().GetUndoContext(), r->UndoContext().Get());
  EXPECT_EQ(r->MojiKumiTableSet().GetUndoContext(), r->UndoContext().Get());
  EXPECT_NE(r->WrapPathSet().GetUndoContext(), r->UndoContext().Get());
  // The factories make each kind empty.
  const TXK::AutoPtr<JapaneseWordBreaks> kinsoku = r->KinsokuSet().Factory()->Create();
  ASSERT_TRUE(kinsoku);
  EXPECT_EQ(kinsoku->Name().Length(), 0);
  const TXK::AutoPtr<ListStyle> list = r->ListStyleSet().Factory()->Create();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->levels.Length(), 0);
}

// The order of the keys and their ids are fixed together here, so inserting or moving a set in the
// stream changes both lists below.
TEST(DocumentCompositionSets, TheStreamKeepsItsOwnKeyOrder) {
  auto r = NewResources();
  txktest::RecordingStream writer(1);
  writer.resources = r.get();
  r->Stream(writer);
  EXPECT_EQ(writer.Operations(),
            "ObjectWithDefault:CompositeFontClassSet ObjectWithDefault:FontSet "
            "ObjectWithDefault:MojiKumiCodeToClassSet ObjectWithDefault:MojiKumiTableSet "
            "ObjectWithDefault:KinsokuSet ObjectWithDefault:StyleSheetSet ObjectWithDefault:ParagraphSheetSet "
            "ObjectWithDefault:WrapPathSet ObjectWithDefault:TextFrameSet "
            "ObjectWithDefault:ListStyleSet");
  // Each pair is the id and the version of one call, in stream order. The ids run from 0 to 9
  // without a gap, and the list style set has version 6 where the others have 2.
  const std::pair<int, int> keys[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 6}};
  // The loop indexes calls by the length of keys, so the sizes must agree before it runs.
  ASSERT_EQ(writer.calls.size(), std::size(keys));
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(writer.calls[i].id, keys[i].first) << writer.calls[i].key;
    EXPECT_EQ(writer.calls[i].version, keys[i].second) << writer.calls[i].key;
  }
}

TEST(DocumentCompositionSets, AFixtureReadsOneResourceOfEachKind) {
  auto r = NewResources();
  // The resources are both the object being read and the document handed to the reader.
  txktest::ReadFixtureInto(*r, "document_resources_composition.txt", r.get());

  ASSERT_EQ(r->MojiKumiCodeToClassSet().Entries().Length(), 1);
  // Kept as a reference because its address is compared further down with the map that the table
  // is bound to.
  const MojiKumiCodeToClass& map = *r->MojiKumiCodeToClassSet().Entries()[0].resource;
  EXPECT_EQ(map.ClassOf(0x3042), 12);

  ASSERT_EQ(r->MojiKumiTableSet().Entries().Length(), 1);
  const MojiKumiTable& table = *r->MojiKumiTableSet().Entries()[0].resource;
  EXPECT_EQ(table.GetPredefinedTag(), 1);  // from its name
  ASSERT_TRUE(table.members.codeToClass.IsSet());
  EXPECT_EQ(table.members.codeToClass.Get(), &map);  // bound to the document's map
  // The table answers through the map it is bound to, so the class is the same 12 that the map
  // gave directly.
  EXPECT_EQ(table.ClassOfCode(0x3042, false, 0), 12);

  ASSERT_EQ(r->KinsokuSet().Entries().Length(), 1);
  // Entries lists the resources of the set, Handles is its display list. Reading the fixture has
  // to fill both.
  ASSERT_EQ(r->KinsokuSet().Handles().Length(), 1);
  EXPECT_EQ(r->KinsokuSet().Handles()[0].Get()->GetPredefinedTag(), 1);
  EXPECT_TRUE(r->KinsokuSet().Handles()[0].Get()->IsNoStartCharacter(0x3002));

  ASSERT_EQ(r->WrapPathSet().Entries().Length(), 1);
  const WrapPath& wrap = *r->WrapPathSet().Entries()[0].resource;
  EXPECT_TRUE(wrap.invert);
  EXPECT_FALSE(wrap.compoundPath.useNonZeroFillRule);
  ASSERT_EQ(wrap.compoundPath.PathCount(), 1);
  EXPECT_EQ(wrap.compoundPath.Path(0).SegmentCount(), 4);

  ASSERT_EQ(r->ListStyleSet().Entries().Length(), 1);
  const ListStyle& list = *r->ListStyleSet().Entries()[0].resource;
  EXPECT_EQ(list.GetPredefinedTag(), 7);
  ASSERT_EQ(list.levels.Length(), 1);
  EXPECT_FLOAT_EQ(list.levels[0].textIndent, 18);
  EXPECT_TRUE(list.levels[0].sequenceGenerator);
  // The search by tag returns the listed handle itself, not a fresh copy of the style.
  EXPECT_TRUE(r->ListStyleSet().FindByTag(7) == r->ListStyleSet().Handles()[0]);
}

TEST(DocumentCompositionSets, AStreamWithoutListStylesLeavesTheSetEmpty) {
  auto r = NewResources();
  // The handle held keeps the style alive during the read. The entry must therefore go because
  // reading clears the set, not because the last reference was dropped.
  const ConstAutoResource<ListStyle> held = r->ListStyleSet().Add(r->ListStyleSet().Factory()->Create(), false);
  ASSERT_EQ(r->ListStyleSet().Entries().Length(), 1);
  // The text names only the kinsoku set, and with no resources in it. A key that is absent resets
  // its set just as an empty one does, so nothing from before the read is left behind.
  txktest::ReadTextInto(*r, "<< /Root << /KinsokuSet << /Resources [ ] >> >> >>", r.get());
  EXPECT_EQ(r->ListStyleSet().Entries().Length(), 0);
  EXPECT_EQ(r->KinsokuSet().Entries().Length(), 0);
}

// A kinsoku set, a moji-kumi table and a list style of the given tags in
// the resources' display lists (which hold them).
void AddTagged(TXK::DocumentResources& r, std::int32_t kinsokuTag, std::int32_t tableTag, std::int32_t listTag) {
  TXK::AutoPtr<JapaneseWordBreaks> kinsoku = r.KinsokuSet().Factory()->Create();
  kinsoku->SetPredefinedTag(kinsokuTag);
  // The handle returned by Add is a temporary that ends with the statement. Placing it in the
  // display list is what keeps the resource after this function returns.
  r.KinsokuSet().PlaceInDisplayList(r.KinsokuSet().Add(kinsoku, false), 100);
  TXK::AutoPtr<MojiKumiTable> table = r.MojiKumiTableSet().Factory()->Create();
  table->SetPredefinedTag(tableTag);
  r.MojiKumiTableSet().PlaceInDisplayList(r.MojiKumiTableSet().Add(table, false), 100);
  TXK::AutoPtr<ListStyle> list = r.ListStyleSet().Factory()->Create();
  list->predefinedTag = listTag;
  r.ListStyleSet().PlaceInDisplayList(r.ListStyleSet().Add(list, false), 100);
}

TEST(DocumentCompositionSets, FindByTagLooksInTheListThenInTheEntriesWhileUndoIsOff) {
  auto r = NewResources();
  AddTagged(*r, 1, 3, 7);
  EXPECT_EQ(r->KinsokuSet().FindByTag(1).Get(), r->KinsokuSet().Handles()[0].Get());
  // A tag that is found nowhere gives an unset handle, so callers have to test IsSet before using
  // the result.
  EXPECT_FALSE(r->KinsokuSet().FindByTag(2).IsSet());
  // Not listed: found among the entries, the document's context being off.
  const ConstAutoResource<JapaneseWordBreaks> unlisted = [&] {
    // The pointer soft ends with the lambda, so the test holds the set through the returned handle
    // alone. It is never placed in the display list, which makes the entries the one place where
    // tag 2 can be found.
    TXK::AutoPtr<JapaneseWordBreaks> soft = r->KinsokuSet().Factory()->Create();
    soft->SetPredefinedTag(2);
    return r->KinsokuSet().Add(soft, false);
  }();
  // The search goes on to the entries only while undo is off. Were the context enabled, the next
  // check would fail for a reason that has nothing to do with the tag.
  ASSERT_TRUE(r->UndoContext()->IsDisabled());
  EXPECT_EQ(r->KinsokuSet().FindByTag(2).Get(), unlisted.Get());
}

TEST(DocumentCompositionSets, MergingCopiesWhatATagIsMissingForOnce) {
  auto source = NewResources();
  AddTagged(*source, 1, 3, 7);
  auto target = NewResources();
  // Tag 3 is the one tag the two documents have in common. The source's 1 and 7 are missing here
  // and have to be copied.
  AddTagged(*target, 2, 3, 8);

  target->MergeFrom(*source);
  struct Count {
    std::int32_t kinsoku, tables, lists;
  };
  // Counts are taken anew at each call, so the state after the first merge can be compared with
  // the state after the second.
  const auto counts = [&] {
    return Count{target->KinsokuSet().Entries().Length(), target->MojiKumiTableSet().Entries().Length(),
                 target->ListStyleSet().Entries().Length()};
  };
  const Count once = counts();
  // The target's own tag 2 plus the copied tag 1.
  EXPECT_EQ(once.kinsoku, 2);
  EXPECT_EQ(once.tables, 1);  // tag 3 is there already
  EXPECT_EQ(once.lists, 2);
  // The copies are listed first and are this document's own.
  ASSERT_EQ(target->KinsokuSet().Handles().Length(), 2);
  // The list now reads 1, 2: the copy went in front of the target's own set.
  EXPECT_EQ(target->KinsokuSet().Handles()[0].Get()->GetPredefinedTag(), 1);
  EXPECT_NE(target->KinsokuSet().Handles()[0].Get(), source->KinsokuSet().Handles()[0].Get());
  EXPECT_EQ(target->ListStyleSet().Handles()[0].Get()->GetPredefinedTag(), 7);
  // A copied list style must point at its new document. Had it kept the source's address, it would
  // depend on a document that may be destroyed first.
  EXPECT_EQ(target->ListStyleSet().Handles()[0].Get()->documentResources, target.get());

  // After the first merge tags 1, 3 and 7 are all present, so a second one finds nothing missing
  // and must add nothing.
  target->MergeFrom(*source);
  const Count twice = counts();
  EXPECT_EQ(twice.kinsoku, once.kinsoku);
  EXPECT_EQ(twice.tables, once.tables);
  EXPECT_EQ(twice.lists, once.lists);
}

// Where a resource of the same name exists already, merging updates the target's object in place
// and adds no second one. The target's map and list start empty, so any content found in them
// afterwards came from the source.
TEST(DocumentCompositionSets, MergingRefreshesMapsTablesAndListsOfTheSameNameOrTag) {
  auto source = NewResources();
  auto target = NewResources();
  // A code-to-class map of the same name takes over the source's ranges.
  TXK::Array<TXK::MojiKumiCodeClassRange> ranges;
  // The range covers 0x3042, the code looked up after the merge.
  ranges.Append(TXK::MojiKumiCodeClassRange(0x3041, 0x3096, 12));
  TXK::AutoPtr<MojiKumiCodeToClass> full(new MojiKumiCodeToClass(source.get(), ranges));
  full->SetName(Name("Classes"));
  // Nothing is placed in a display list in this test. The handles returned by Add are kept in
  // locals so that the resources live through the merge.
  const auto fullHeld = source->MojiKumiCodeToClassSet().Add(full, false);
  TXK::AutoPtr<MojiKumiCodeToClass> empty(
      new MojiKumiCodeToClass(target.get(), TXK::Array<TXK::MojiKumiCodeClassRange>()));
  empty->SetName(Name("Classes"));
  const auto emptyHeld = target->MojiKumiCodeToClassSet().Add(empty, false);
  // A list style of the same name takes over the source's levels.
  TXK::Array<TXK::ListLevelStyle> levels;
  // One level is enough to tell the two styles apart. It carries neither a font nor a sequence
  // generator.
  levels.Append(TXK::ListLevelStyle(1, 18, 4, 0, ConstAutoResource<TXK::VirtualFont>(),
                                    TXK::AutoPtr<TXK::VirtualSequenceGenerator>()));
  const auto sourceList = source->ListStyleSet().Add(
      TXK::AutoPtr<ListStyle>(new ListStyle(source->UndoContext(), Name("Numbered"), levels)), false);
  const auto targetList =
      target->ListStyleSet().Add(TXK::AutoPtr<ListStyle>(new ListStyle(target->UndoContext(), Name("Numbered"),
                                                                       TXK::Array<TXK::ListLevelStyle>())),
                                 false);

  target->MergeFrom(*source);
  // The target's map had no ranges before, so class 12 can come only from the range 0x3041 to
  // 0x3096 taken over from the source.
  EXPECT_EQ(target->MojiKumiCodeToClassSet().Entries()[0].resource->ClassOf(0x3042), 12);
  ASSERT_EQ(target->ListStyleSet().Entries().Length(), 1);  // same tag 0: not copied again
  // The count went from 0 to 1 in the style that was already there.
  EXPECT_EQ(target->ListStyleSet().Entries()[0].resource->levels.Length(), 1);
}

}  // namespace
