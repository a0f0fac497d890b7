/*
 * Checks how handles to shared sheets and frames are bound to the entries of a resource set while
 * they pass through a stream. The first tests drive the adaptor directly: it finds an entry,
 * replaces it or numbers it for one handle. The next ones stream handles first, which registers
 * and empties them, and then feed in the stored reference by position. The last ones move handles
 * between two documents with a switcher. Use counts, serial numbers and stream marks on the
 * entries are the shared state that the expectations follow.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "TXKResource.h"
#include "TXKResourceStreamer.h"
#include "TestResources.h"

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::ResourceSet;
using TXK::SharedResource;
using TXK::VirtualAutoResource;
using txktest::Frame;
using txktest::KindLives;
using txktest::NewSheet;
using txktest::ResourceScriptStream;
using txktest::Sheet;
using txktest::TestDocument;
using Handle = ConstAutoResource<Sheet>;
using Adaptor = TXK::VirtualAutoResourceTemplate<Sheet>;

// Shared by all tests here. The live-object count is taken before the body and compared after it,
// so a test whose handles or sets leave an object alive fails.
class ResourceStreamTest : public ::testing::Test {
protected:
  void SetUp() override { livesBefore = KindLives::live; }
  // Runs after the test body has returned, so its local documents and handles are already
  // destroyed when the counts are compared.
  void TearDown() override { EXPECT_EQ(KindLives::live, livesBefore); }
  // The container is built on the address of the set's own entry array, not on a copy, so entries
  // removed or inserted through it change the set itself. The set must outlive the container.
  static VirtualAutoResource::EntryContainer EntriesOf(ResourceSet<Sheet>& set) {
    return VirtualAutoResource::EntryContainer(
        new TXK::StaticVirtualContainer<TXK::Array<SharedResource<Sheet>>, TXK::VirtualSharedResource>(&set.Entries()));
  }
  // The cast yields null when the factory is no wrapper of this kind, which counts as a mismatch.
  // Sharing the counter means both pointers own the same factory object, which is stricter than
  // comparing types.
  static bool Wraps(const TXK::ObjectFactory& factory, const AutoPtr<TXK::VirtualFactory<Sheet>>& inner) {
    const auto* wrapper = dynamic_cast<const TXK::FactoryWrapper<Sheet, TXK::MStreamable>*>(factory.Get());
    return wrapper && wrapper->Wrapped().SharesCounterWith(inner);
  }
  int livesBefore = 0;
};

// ---- the adaptor

TEST_F(ResourceStreamTest, AdaptorStreamIndexAndMarks) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  Handle a = set.Add(NewSheet(u"a", 1), false);
  Handle b = set.Add(NewSheet(u"b", 2), false);
  Handle c = set.Add(NewSheet(u"c", 3), false);
  Handle empty;
  Adaptor onEmpty(&empty, &set);
  Adaptor onB(&b, &set);
  Adaptor onC(&c, &set);
  EXPECT_EQ(onEmpty.StreamIndex(), -1);
  // The result tells whether the mark changed: an empty handle has no entry to mark, and marking b
  // a second time changes nothing.
  EXPECT_FALSE(onEmpty.SetStreamMark(true));
  EXPECT_TRUE(onB.SetStreamMark(true));
  EXPECT_FALSE(onB.SetStreamMark(true));
  // b is the first marked entry; the unmarked a before it does not count.
  EXPECT_EQ(onB.StreamIndex(), 0);
  // A stream index counts the marked entries before the handle's own entry. c sits at position 2,
  // but b is the one marked entry ahead of it, so the result is 1.
  EXPECT_EQ(onC.StreamIndex(), 1);
  EXPECT_FALSE(onB.IsFromOtherSet());
}

TEST_F(ResourceStreamTest, AdaptorOverAnotherSetsHandleRehomesItAtOnce) {
  TestDocument source;
  TestDocument target;
  Handle h = source.sheets->Add(NewSheet(u"s", 1), false);
  source.sheets->PlaceInDisplayList(h, 0);
  Adaptor adaptor(&h, target.sheets);
  // Constructing the adaptor already moves h to the target set, so where it came from and whether
  // it was listed must be remembered by the adaptor. The object stays reachable through it.
  EXPECT_TRUE(adaptor.IsFromOtherSet());
  EXPECT_TRUE(adaptor.IsListed());
  EXPECT_TRUE(h.IsFromSet(target.sheets));
  EXPECT_TRUE(adaptor.IsSet());
  EXPECT_EQ(adaptor.Resource(), static_cast<const TXK::MStreamable*>(h.Get()));
}

TEST_F(ResourceStreamTest, LocateFindsEquivalentEntriesAndReplacesUnequalOnes) {
  TestDocument source;
  TestDocument target;
  Handle incoming = source.sheets->Add(NewSheet(u"n", 5), false);

  {  // No entry of the name: the iterator is at the end, the outs untouched.
    // Each block works on a copy, because an adaptor over a handle of another set changes that
    // handle's home and the next block needs it as it was.
    Handle h(incoming);
    Adaptor adaptor(&h, target.sheets);
    std::int32_t serial = 77;
    std::int32_t useCount = 88;
    auto it = adaptor.Locate(EntriesOf(*target.sheets), serial, useCount);
    EXPECT_FALSE(it->More());
    EXPECT_EQ(serial, 77);
    EXPECT_EQ(useCount, 88);
  }
  Handle other = target.sheets->Add(NewSheet(u"other", 0), false);
  Handle same = target.sheets->Add(NewSheet(u"n", 5), false);
  {  // An equivalent entry of the name is returned with its numbers.
    Handle h(incoming);
    Adaptor adaptor(&h, target.sheets);
    std::int32_t serial = -1;
    std::int32_t useCount = 0;
    auto it = adaptor.Locate(EntriesOf(*target.sheets), serial, useCount);
    ASSERT_TRUE(it->More());
    EXPECT_EQ(&it->Current(), static_cast<const TXK::VirtualSharedResource*>(&target.sheets->Entries()[1]));
    // The entry sits at position 1 with serial 1, as the second one added, and its use count of 1
    // comes from the handle same.
    EXPECT_EQ(serial, 1);
    EXPECT_EQ(useCount, 1);
  }
  same.Get();
  // The entry now holds value 6 while the incoming sheet holds 5, so the name still matches but
  // the data does not.
  target.sheets->Entries()[1].resource->value = 6;
  {  // Same name, unequal data: the entry goes and the walk ends.
    Handle h(incoming);
    Adaptor adaptor(&h, target.sheets);
    std::int32_t serial = -1;
    std::int32_t useCount = 0;
    auto it = adaptor.Locate(EntriesOf(*target.sheets), serial, useCount);
    EXPECT_FALSE(it->More());
    // The numbers of the removed entry are handed out, so that its replacement can take them over
    // and handles that still refer to the old serial keep working.
    EXPECT_EQ(serial, 1);
    EXPECT_EQ(useCount, 1);
    EXPECT_EQ(target.sheets->Entries().Length(), 1);
    // A new entry with the removed one's numbers is found by its old handle.
    adaptor.BindToEntry(it, AutoPtr<TXK::MStreamable>(NewSheet(u"n", 5)), serial, useCount, false);
    EXPECT_EQ(same.Get()->value, 5);
    // The count carried over is 1, for the handle same, and binding h adds one more.
    EXPECT_EQ(target.sheets->Entries()[1].useCount, 2);
    EXPECT_TRUE(h == same);
  }
}

TEST_F(ResourceStreamTest, BindToEntryCountsAndNumbersTheEntry) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  // A serial of -1 means that no number has been given yet. Binding a handle to the entry assigns
  // the first one, 0.
  set.Entries().Append(SharedResource<Sheet>(NewSheet(u"read", 1), set.Factory(), -1));
  Handle h;
  Adaptor adaptor(&h, &set);
  auto it = EntriesOf(set)->NewIterator();
  // With a null object the handle is bound to the entry the iterator stands on. The last argument
  // asks for a listed copy, which holds a use of its own.
  adaptor.BindToEntry(it, AutoPtr<TXK::MStreamable>(), -1, 0, true);
  EXPECT_EQ(set.Entries()[0].useCount, 2);  // the handle and its listed copy
  EXPECT_EQ(set.Entries()[0].serial, 0);
  EXPECT_EQ(h.Get()->name, u"read");
  ASSERT_EQ(set.Handles().Length(), 1);
  EXPECT_TRUE(set.Handles()[0] == h);
  // An empty-valued object goes to the front.
  auto at = EntriesOf(set)->NewIterator();
  // The iterator is moved past the single entry, so a blank sheet found at position 0 afterwards
  // cannot be there because of the iterator's place.
  at->Next();
  AutoPtr<Sheet> blank = NewSheet(u"blank", 0);
  blank->emptyValue = true;
  adaptor.BindToEntry(at, AutoPtr<TXK::MStreamable>(blank), -1, 0, false);
  EXPECT_EQ(set.Entries()[0].resource.Get(), blank.Get());
  EXPECT_EQ(h.Get(), blank.Get());
}

// ---- references through the stream

TEST_F(ResourceStreamTest, WrapperHandsTheAdaptorAndTheFactoryOfTheHandlesState) {
  TestDocument doc;
  ResourceScriptStream stream(doc, true);  // switching: nothing is cleared
  Handle empty;
  Handle shared = doc.sheets->Add(NewSheet(u"s", 1), false);
  std::vector<TXK::ObjectFactory> factories;
  // Records what the adaptor reports during the call itself, since the handle's state can change
  // once streaming goes on.
  struct Capture : ResourceScriptStream {
    using ResourceScriptStream::ResourceScriptStream;
    void StreamResource(const AutoPtr<VirtualAutoResource>& adaptor, const VirtualAutoResource::EntryContainer&,
                        const TXK::StreamKey& key, const TXK::ObjectFactory& factory) override {
      Log("Resource", key);
      isSet.push_back(adaptor->IsSet());
      index.push_back(adaptor->StreamIndex());
      factories.push_back(factory);
    }
    std::vector<bool> isSet;
    std::vector<int> index;
    std::vector<TXK::ObjectFactory> factories;
  } capture(doc);
  empty.Stream(capture);
  shared.Stream(capture);
  EXPECT_EQ(capture.Operations(), "Resource:Resource Resource:Resource");
  EXPECT_EQ(capture.calls[0].id, 0);
  EXPECT_EQ(capture.calls[0].version, 2);
  EXPECT_EQ(capture.isSet, (std::vector<bool>{false, true}));
  EXPECT_EQ(capture.index[0], -1);
  // The handle's state picks the factory: an empty handle gets the one for private copies, a
  // shared one the factory of the set's entries.
  EXPECT_TRUE(Wraps(capture.factories[0], doc.privateSheetFactory));
  EXPECT_TRUE(Wraps(capture.factories[1], doc.sheetFactory));
  EXPECT_TRUE(empty.IsFromSet(doc.sheets));
}

TEST_F(ResourceStreamTest, ReadingNilIndexAndDictionary) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  Handle keep0 = set.Add(NewSheet(u"e0", 0), false);
  Handle keep1 = set.Add(NewSheet(u"e1", 1), false);
  Handle keep2 = set.Add(NewSheet(u"e2", 2), false);
  Handle a = keep2;
  Handle b = keep2;
  Handle c = keep2;
  ResourceScriptStream reader(doc);
  a.Stream(reader);
  b.Stream(reader);
  c.Stream(reader);
  // Registering clears every handle.
  EXPECT_TRUE(a.IsNull());
  // The entry had four uses, from keep2, a, b and c. Registering released three of them.
  EXPECT_EQ(set.Entries()[2].useCount, 1);
  reader.ReadNil(0);
  // The first argument is the position in registration order, so 1 is b, and the second is the
  // entry to bind, which raises that entry's count from 1 to 2.
  reader.ReadIndex(1, 0);
  reader.ReadDictionary(2);
  EXPECT_TRUE(a.IsNull());
  EXPECT_TRUE(b == keep0);
  EXPECT_EQ(set.Entries()[0].useCount, 2);
  ASSERT_TRUE(c.HasPrivateCopy());
  EXPECT_FALSE(c.IsShared());
  EXPECT_TRUE(c.IsFromSet(&set));
  // The private copy was made by the set's second factory (a plain sheet).
  EXPECT_TRUE(c.Get()->name.empty());
}

// Stored data can name entries that do not exist: nothing is bound and no
// entry outside the array is touched.
TEST_F(ResourceStreamTest, IndexOutsideTheEntriesReadsAsAnEmptyHandle) {
  // With three entries, 3 is the first index past the end. The extreme values catch a check that
  // tests one bound or overflows in its arithmetic.
  for (const std::int32_t n : {3, 5, -1, INT_MIN, INT_MAX}) {
    TestDocument doc;
    ResourceSet<Sheet>& set = *doc.sheets;
    std::vector<Handle> entries;
    entries.reserve(3);
    for (int i = 0; i < 3; ++i) entries.push_back(set.Add(NewSheet(u"e", i), false));
    Handle h = entries[1];
    ResourceScriptStream reader(doc);
    h.Stream(reader);
    reader.ReadIndex(0, n);
    EXPECT_TRUE(h.IsNull()) << n;
    EXPECT_FALSE(h.HasPrivateCopy()) << n;
    ASSERT_EQ(set.Entries().Length(), 3) << n;
    // h held a second use of entry 1 until it was registered. A count of 1 everywhere shows that
    // this use was released and that the bad index added none.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(set.Entries()[i].useCount, 1) << n;
    EXPECT_EQ(set.Handles().Length(), 0);
  }
}

TEST_F(ResourceStreamTest, HandleReadFromAnIndexRefindsItsEntryAfterReordering) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  // Entries as a read set has them: no serial number yet.
  for (int i = 0; i < 3; ++i)
    set.Entries().Append(SharedResource<Sheet>(NewSheet(i == 2 ? u"target" : u"e", i), set.Factory(), -1));
  Handle h;
  ResourceScriptStream reader(doc);
  h.Stream(reader);
  reader.ReadIndex(0, 2);
  EXPECT_EQ(set.Entries()[2].serial, 0);
  Handle front = set.Add(NewSheet(u"front", 9), true);
  // The range excludes its end, so one entry goes. The target moves from index 2 to 3 when front
  // is put before it, and back to 2 here; the handle follows it by serial.
  set.Entries().RemoveRange(1, 2);
  EXPECT_EQ(h.Get()->name, u"target");
  EXPECT_EQ(h.EntryIndex(), 2);
}

TEST_F(ResourceStreamTest, SetStreamsItsEntriesAndDisplayListInEveryMode) {
  // Mode 0 reads and mode 2 is the one a resource streamer walks in. Both must hand over the same
  // two containers in the same order.
  for (const std::int32_t mode : {0, 2}) {
    TestDocument doc;
    Handle a = doc.sheets->Add(NewSheet(u"a", 1), false);
    doc.sheets->PlaceInDisplayList(a, 0);
    txktest::RecordingStream stream(mode);
    // Keeps the containers and factories that the set hands over, so their types can be checked
    // after Stream returns.
    stream.keepContainers = true;
    doc.sheets->Stream(stream);
    EXPECT_EQ(stream.Operations(), "ObjectContainer:Resources ObjectContainer:DisplayList") << mode;
    ASSERT_EQ(stream.keptObjects.size(), 2u);
    ASSERT_EQ(stream.factories.size(), 2u);
    EXPECT_NE(dynamic_cast<TXK::SharedResourceFactory<Sheet>*>(stream.factories[0].Get()), nullptr);
    EXPECT_NE(dynamic_cast<TXK::VirtualSharedResourceContainer<SharedResource<Sheet>>*>(stream.keptObjects[0].Get()),
              nullptr);
    // An entry hands its resource over under "Resource".
    auto it = stream.keptObjects[0]->NewIterator();
    ASSERT_FALSE(it->More());  // nothing is marked: a filtered walk starts at the end
    doc.sheets->Entries()[0].Stream(stream);
    EXPECT_EQ(stream.calls.back().operation, "ObjectHolder");
    EXPECT_EQ(stream.calls.back().key, "Resource");
  }
}

// A stream that selects entries by their mark exchanges only marked ones.
TEST_F(ResourceStreamTest, EntryStreamFollowsTheStreamsMarkTest) {
  struct Selecting : txktest::RecordingStream {
    // Stands for a stream that exchanges marked entries only. The plain recording stream below
    // answers false, and the unmarked entry then goes through.
    bool FiltersByMark(unsigned char*) override { return true; }
  };
  auto factory = txktest::NewFactory<Sheet>();
  SharedResource<Sheet> marked(NewSheet(u"m", 1), factory, -1);
  marked.streamMark = 1;
  SharedResource<Sheet> unmarked(NewSheet(u"u", 2), factory, -1);
  Selecting selecting;
  unmarked.Stream(selecting);
  EXPECT_EQ(selecting.Operations(), "");
  marked.Stream(selecting);
  EXPECT_EQ(selecting.Operations(), "ObjectHolder:Resource");
  txktest::RecordingStream every;
  EXPECT_FALSE(every.FiltersByMark(&unmarked.streamMark));
  EXPECT_FALSE(every.IteratesMarkedOnly());
  unmarked.Stream(every);
  EXPECT_EQ(every.Operations(), "ObjectHolder:Resource");
}

// ---- moving handles between documents

TEST_F(ResourceStreamTest, SwitcherBindsToAnEquivalentEntryOrInsertsAMarkedListedCopy) {
  TestDocument source;
  TestDocument target;
  Handle listed = source.sheets->Add(NewSheet(u"listed", 1), false);
  source.sheets->PlaceInDisplayList(listed, 0);
  Handle plain = source.sheets->Add(NewSheet(u"plain", 2), false);
  Handle existing = target.sheets->Add(NewSheet(u"plain", 2), false);

  TXK::ResourceSwitcher switcher(target.AsDocument());
  Handle movedPlain = plain;
  movedPlain.Stream(switcher);
  // An equal sheet of that name is already in the target, so the handle joins it and no entry is
  // added.
  EXPECT_TRUE(movedPlain == existing);
  EXPECT_EQ(target.sheets->Entries().Length(), 1);

  Handle movedListed = listed;
  movedListed.Stream(switcher);
  ASSERT_EQ(target.sheets->Entries().Length(), 2);
  EXPECT_EQ(movedListed.Get()->name, u"listed");
  // No equivalent exists here, so the target gets its own copy, bound to the target document as
  // its context. The source sheet is not shared between the two documents.
  EXPECT_NE(movedListed.Get(), listed.Get());
  EXPECT_EQ(target.sheets->Entries()[1].streamMark, 1);
  EXPECT_EQ(movedListed.Get()->context, reinterpret_cast<std::intptr_t>(&target));
  ASSERT_EQ(target.sheets->Handles().Length(), 1);
  EXPECT_TRUE(target.sheets->Handles()[0] == movedListed);

  // A private copy is copied; a handle of the target set is left alone.
  Handle priv(NewSheet(u"p", 3), source.sheets);
  Handle movedPrivate = priv;
  movedPrivate.Stream(switcher);
  EXPECT_TRUE(movedPrivate.HasPrivateCopy());
  EXPECT_NE(movedPrivate.Get(), priv.Get());
  EXPECT_TRUE(movedPrivate.IsFromSet(target.sheets));
  Handle local = existing;
  local.Stream(switcher);
  EXPECT_TRUE(local == existing);
}

TEST_F(ResourceStreamTest, UnnamedKindMovesByAddress) {
  TestDocument source;
  TestDocument target;
  source.frames->Entries().Append(SharedResource<Frame>(AutoPtr<Frame>(new Frame(1)), source.frames->Factory(), -1));
  ConstAutoResource<Frame> frame = source.frames->HandleOnEntry(0);
  TXK::ResourceSwitcher switcher(target.AsDocument());
  frame.Stream(switcher);
  ASSERT_EQ(target.frames->Entries().Length(), 1);
  EXPECT_EQ(frame.Get()->type, 1);
  EXPECT_TRUE(frame.IsFromSet(target.frames));
  EXPECT_EQ(target.frames->Entries()[0].useCount, 1);
  // The moved handle gave up its use of the source entry. The entry stays in the source array with
  // a count of 0.
  EXPECT_EQ(source.frames->Entries()[0].useCount, 0);
}

}  // namespace
