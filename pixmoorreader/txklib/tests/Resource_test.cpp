/*
 * Checks how counted handles, the entries of a resource set and the set's display list work
 * together. A typical test builds a TestDocument, adds sheets to its set and holds them through
 * handles; a handle finds its entry by serial number, using a remembered position only as a hint,
 * and the entry goes when its last holder does. Later tests cover write notices, writable handles
 * and the containers, iterators and factories that work on entries. Two globals are shared by the
 * tests, the live-object count and the flag that suspends counting, and the fixture looks after
 * both. Handles declared after a document are destroyed before it, except where a test outlives
 * the set on purpose.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "TXKBlockAllocator.h"
#include "TXKResource.h"
#include "TestResources.h"

namespace {

using TXK::AutoPtr;
using TXK::ConstAutoResource;
using TXK::ResourceSet;
using TXK::SharedResource;
using txktest::Frame;
using txktest::KindLives;
using txktest::NewSheet;
using txktest::Sheet;
using txktest::TestDocument;
using Handle = ConstAutoResource<Sheet>;

class ResourceTest : public ::testing::Test {
protected:
  // The count is compared with its value at the start of the test rather than with zero, so
  // objects that were alive before the test do not disturb the check in TearDown.
  void SetUp() override { livesBefore = KindLives::live; }
  // Counting is switched back on first, since a test that stops halfway through a suspended
  // stretch would otherwise leave the flag set for the tests after it. By now the locals of the
  // test body are gone, so a resource still alive was kept by a miscounted handle or entry.
  void TearDown() override {
    *TXK::gCountingSuspended = 0;
    // Every resource made by a test went with its set and handles.
    EXPECT_EQ(KindLives::live, livesBefore);
  }
  // Reads the entry by its position in the array and asks no handle, so looking at a count cannot
  // move a handle's hint.
  static int UseCount(ResourceSet<Sheet>& set, int position) { return set.Entries()[position].useCount; }
  static std::u16string NameAt(ResourceSet<Sheet>& set, int position) { return set.Entries()[position].resource->name; }
  int livesBefore = 0;
};

// Records the notices of a set, in order.
class NoticeLog : public TXK::MResourceUpdateNotifier<Sheet> {
public:
  // Both notices land in one list, which lets a test check how they interleave between two
  // resources and not just that they came.
  void ResourceWillChange(Sheet* s) override { events.push_back("will:" + Name(s)); }
  void ResourceChanged(Sheet* s) override { events.push_back("changed:" + Name(s)); }
  // Narrows each UTF-16 unit to one char, which suits the plain ASCII names used here. A null
  // sheet gets a name of its own, so such a notice would show up in the log instead of crashing
  // it.
  static std::string Name(Sheet* s) { return s ? std::string(s->name.begin(), s->name.end()) : "null"; }
  std::vector<std::string> events;
};

// ---- entries and references

TEST_F(ResourceTest, UseCountFollowsHandlesAndTheLastTakesTheEntryAndResource) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  // Taken once the document exists, so anything the document itself keeps alive is left out of the
  // comparison.
  const int before = KindLives::live;
  {
    // The three handles reach the entry in three ways: a comes from Add, b from a copy and c from
    // assignment to an empty handle. Each counts once, which gives 3; d below raises it to 4 for
    // the length of its block.
    Handle a = set.Add(NewSheet(u"a", 1), false);
    Handle b(a);
    Handle c;
    c = b;
    EXPECT_EQ(UseCount(set, 0), 3);
    EXPECT_EQ(KindLives::live, before + 1);
    {
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
      Handle d(a);
      EXPECT_EQ(UseCount(set, 0), 4);
    }
    EXPECT_EQ(UseCount(set, 0), 3);
    a.Clear();
    b.Clear();
    // With a and b cleared, c is the last holder (3 - 2 = 1), so the entry must still be there. It
    // goes when c leaves the block, and the sheet with it.
    EXPECT_EQ(set.Entries().Length(), 1);
  }
  EXPECT_EQ(set.Entries().Length(), 0);
  EXPECT_EQ(KindLives::live, before);
}

TEST_F(ResourceTest, ReferencesFindTheirEntriesAfterRemovalsAndFrontInsertions) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  Handle first = set.Add(NewSheet(u"first", 1), false);
  Handle second = set.Add(NewSheet(u"second", 2), false);
  Handle third = set.Add(NewSheet(u"third", 3), false);
  // The serials are 0, 1 and 2 for first, second and third, and 3 for front. Adding at the front
  // moves the other three up by one position while their handles keep the hints they had.
  Handle front = set.Add(NewSheet(u"front", 0), true);
  ASSERT_EQ(set.Entries().Length(), 4);
  EXPECT_EQ(NameAt(set, 0), u"front");
  EXPECT_EQ(NameAt(set, 1), u"first");
  EXPECT_EQ(NameAt(set, 3), u"third");
  // Its hint pointed at the last position; it is found by serial number.
  EXPECT_EQ(front.Get()->name, u"front");
  EXPECT_EQ(front.EntryIndex(), 0);
  // Removing first turns front, first, second, third into front, second, third. The next front
  // insertion gives another, front, second, third, so third ends at position 3 after one shift
  // down and two shifts up.
  first.Clear();
  Handle another = set.Add(NewSheet(u"another", 4), true);
  EXPECT_EQ(second.Get()->name, u"second");
  EXPECT_EQ(third.Get()->name, u"third");
  EXPECT_EQ(front.Get()->name, u"front");
  EXPECT_EQ(another.Get()->name, u"another");
  EXPECT_EQ(third.EntryIndex(), 3);
}

// Where each handle's hint may stand, every look, copy, assignment and
// release answers for the entry that carries the handle's serial number
// (found here by a plain search), never for the entry at the hint.
TEST_F(ResourceTest, HandlesLookCountAndReleaseByTheirSerialWhereverTheirHintStands) {
  // An arrangement builds the set and returns the handle to be tested. Handles in `keep` hold the
  // neighbouring entries, so that a lookup going by the hint has a wrong entry to hit.
  struct Case {
    const char* what;
    // Keeps the other entries alive in `keep`; answers the handle asked.
    std::function<Handle(ResourceSet<Sheet>&, std::vector<Handle>&)> arrange;
  };
  const Case cases[] = {
      {"hint on its own entry",
       [](ResourceSet<Sheet>& set, std::vector<Handle>& keep) {
         keep.push_back(set.Add(NewSheet(u"k", 1), false));
         return set.Add(NewSheet(u"x", 9), false);
       }},
      {"added at the front, hint on the last entry",
       [](ResourceSet<Sheet>& set, std::vector<Handle>& keep) {
         keep.push_back(set.Add(NewSheet(u"k", 1), false));
         keep.push_back(set.Add(NewSheet(u"l", 2), false));
         // The order becomes x, k, l: the entry of x is at 0 while the hint points to 2, where l
         // now stands.
         return set.Add(NewSheet(u"x", 9), true);
       }},
      {"hint on another entry after a front insertion",
       [](ResourceSet<Sheet>& set, std::vector<Handle>& keep) {
         // The order ends as f, x, k. The hint of x still says 0, which is a valid position but
         // belongs to f, so a range check alone would not notice the mistake.
         Handle x = set.Add(NewSheet(u"x", 9), false);
         keep.push_back(set.Add(NewSheet(u"k", 1), false));
         keep.push_back(set.Add(NewSheet(u"f", 2), true));
         return x;
       }},
      {"hint past the end after a removal",
       [](ResourceSet<Sheet>& set, std::vector<Handle>& keep) {
         // From g, k, x the removal of g leaves k, x. The hint of x is 2 and the length is 2, so
         // the hint must be checked against the length before it is used as an index.
         Handle gone = set.Add(NewSheet(u"g", 1), false);
         keep.push_back(set.Add(NewSheet(u"k", 2), false));
         Handle x = set.Add(NewSheet(u"x", 9), false);
         gone.Clear();
         return x;
       }},
      {"its entry taken out behind its back",
       [](ResourceSet<Sheet>& set, std::vector<Handle>& keep) {
         keep.push_back(set.Add(NewSheet(u"k", 1), false));
         Handle x = set.Add(NewSheet(u"x", 9), false);
         // Takes the entry of x away while its handle lives on. The handle still carries a serial,
         // but no entry matches it, so it must answer as unset and its release must leave k alone.
         set.Entries().RemoveRange(1, 2);
         return x;
       }},
      {"a private copy",
       [](ResourceSet<Sheet>& set, std::vector<Handle>& keep) {
         keep.push_back(set.Add(NewSheet(u"k", 1), false));
         return Handle(NewSheet(u"p", 9), &set);
       }},
      {"empty", [](ResourceSet<Sheet>&, std::vector<Handle>&) { return Handle(); }},
  };
  // The plain search that serves as the yardstick. Negative serials are turned away first because
  // entries that nobody has referenced carry -1 too, and a handle without a number must not match
  // one of them.
  auto where = [](ResourceSet<Sheet>& set, const Handle& h) {
    if (h.Reference().IsEmpty() || h.Reference().Serial() < 0) return -1;
    for (int i = 0; i < set.Entries().Length(); ++i)
      if (set.Entries()[i].serial == h.Reference().Serial()) return i;
    return -1;
  };
  auto counts = [](ResourceSet<Sheet>& set) {
    std::vector<int> c;
    c.reserve(size_t(set.Entries().Length()));
    for (int i = 0; i < set.Entries().Length(); ++i) c.push_back(set.Entries()[i].useCount);
    return c;
  };
  // Seven arrangements times five steps give 35 rounds. A round gets a document of its own,
  // because a lookup may correct the hint and a second step on the same handle would then test
  // nothing new.
  enum Step { kLook, kGetIfSet, kCopy, kAssign, kRelease };
  for (const Case& c : cases)
    for (Step step : {kLook, kGetIfSet, kCopy, kAssign, kRelease}) {
      SCOPED_TRACE(std::string(c.what) + " step " + std::to_string(int(step)));
      TestDocument doc;
      ResourceSet<Sheet>& set = *doc.sheets;
      std::vector<Handle> keep;
      Handle h = c.arrange(set, keep);
      // Each step is the first thing asked of the handle, so it meets the
      // hint as arranged.
      const int at = where(set, h);
      // The expected sheet comes from the entry if there is one and otherwise from the private
      // copy. It is null for the empty handle and for the one whose entry was taken out.
      const Sheet* want = at >= 0 ? set.Entries()[at].resource.Get() : h.PrivateCopy().Get();
      // What the counts must be while one more copy exists: the handle's own entry is one higher.
      // With no entry, `at` is -1 and nothing changes.
      std::vector<int> raised = counts(set);
      if (at >= 0) ++raised[at];
      const std::vector<int> before = counts(set);
      switch (step) {
        case kLook:
          EXPECT_EQ(h.IsShared(), at >= 0);
          // EntryIndex answers 0 both for the first entry and for no entry at all, so only
          // IsShared tells the two apart.
          EXPECT_EQ(h.EntryIndex(), at < 0 ? 0 : at);
          if (want)
            EXPECT_EQ(h.Get(), want);
          else
            EXPECT_THROW(h.Get(), TXK::BadPointerException);
          break;
        case kGetIfSet:
          EXPECT_EQ(h.GetIfSet(), want);
          EXPECT_EQ(h.IsSet(), want != nullptr);
          break;
        case kCopy: {
          // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
          const Handle copy(h);
          EXPECT_EQ(counts(set), raised);
          EXPECT_EQ(copy.GetIfSet(), want);
          break;
        }
        case kAssign: {
          // Starts `other` on a neighbour, so the assignment has to release one entry and take
          // hold of another. In the first arrangement the counts go from {1, 1} to {2, 1} here and
          // to {1, 2} after the assignment. The neighbour cannot vanish, since `keep` still holds
          // it.
          Handle other = keep.empty() ? Handle() : keep.front();
          const std::vector<int> held = counts(set);
          other = h;
          std::vector<int> moved = held;
          if (!keep.empty()) --moved[where(set, keep.front())];
          if (at >= 0) ++moved[at];
          EXPECT_EQ(counts(set), moved);
          EXPECT_EQ(other.GetIfSet(), want);
          break;
        }
        case kRelease: {
          // The names that must survive, gathered before the release. The handle's own entry is
          // left out only if its count is 1; a handle without an entry has `at` of -1, so every
          // name is expected to stay.
          std::vector<std::u16string> names;
          for (int i = 0; i < set.Entries().Length(); ++i)
            if (i != at || before[i] > 1) names.push_back(set.Entries()[i].resource->name);
          h.Clear();
          std::vector<std::u16string> left;
          left.reserve(size_t(set.Entries().Length()));
          for (int i = 0; i < set.Entries().Length(); ++i) left.push_back(set.Entries()[i].resource->name);
          // The handle's own entry went with its last holder; the others stay.
          EXPECT_EQ(left, names);
          break;
        }
      }
      // Looking must not change a count, and the copy made in kCopy has been destroyed at the end
      // of its block, so these three steps end where they began. Assignment and release change
      // counts by design.
      if (step != kRelease && step != kAssign) {
        EXPECT_EQ(counts(set), before);
      }
    }
}

TEST_F(ResourceTest, SerialNumbersFollowFirstReferenceAndAreNeverReused) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  Handle a = set.Add(NewSheet(u"a", 1), false);
  EXPECT_EQ(set.Entries()[0].serial, 0);
  // An entry nobody referenced yet keeps -1; a copy keeps the number.
  set.Entries().Append(SharedResource<Sheet>(NewSheet(u"unreferenced", 0), set.Factory(), -1));
  EXPECT_EQ(set.Entries()[1].serial, -1);
  const SharedResource<Sheet> copy(set.Entries()[0]);
  EXPECT_EQ(copy.serial, 0);
  EXPECT_EQ(copy.useCount, 1);
  // The first handle on the entry gives it its number. Serial 0 went to a, so this entry turns
  // from -1 to 1.
  Handle b = set.HandleOnEntry(1);
  EXPECT_EQ(set.Entries()[1].serial, 1);
  { Handle dropped = set.Add(NewSheet(u"dropped", 2), false); }
  EXPECT_EQ(set.Entries().Length(), 2);
  Handle next = set.Add(NewSheet(u"next", 3), false);
  // The dropped sheet used up serial 2 although its entry is gone, so next gets 3 at position 2.
  // If numbers were reused, a stale handle could match a stranger's entry.
  EXPECT_EQ(set.Entries()[2].serial, 3);
}

TEST_F(ResourceTest, EntriesAreEqualWhenTheyHoldTheSameObject) {
  auto factory = txktest::NewFactory<Sheet>();
  AutoPtr<Sheet> shared = NewSheet(u"x", 1);
  // Entries a and b hold one object under different serials, -1 and 5, so the serial plays no part
  // in equality. Two entries without a resource count as equal as well.
  const SharedResource<Sheet> a(shared, factory, -1);
  const SharedResource<Sheet> b(shared, factory, 5);
  const SharedResource<Sheet> c(NewSheet(u"x", 1), factory, -1);
  const SharedResource<Sheet> emptyA(factory);
  const SharedResource<Sheet> emptyB(factory);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != c);  // equal contents, different objects
  EXPECT_TRUE(emptyA == emptyB);
}

TEST_F(ResourceTest, StreamIndexCountsMarkedEntriesBeforeTheReferencedOne) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  std::vector<Handle> handles;
  handles.reserve(4);
  for (int i = 0; i < 4; ++i) handles.push_back(set.Add(NewSheet(u"s", i), false));
  EXPECT_TRUE(handles[0].Reference().SetStreamMark(true));
  // SetStreamMark reports whether the mark changed, so marking an entry a second time answers
  // false.
  EXPECT_FALSE(handles[0].Reference().SetStreamMark(true));
  EXPECT_TRUE(handles[2].Reference().SetStreamMark(true));
  // Marks stand on entries 0 and 2. Counting only the marks before each position gives 0, 1, 1 and
  // 2, so entry 1 gets an index although it has no mark itself.
  const std::vector<int> expected{0, 1, 1, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(handles[i].Reference().StreamIndex(), expected[i]) << i;
  EXPECT_EQ(Handle().Reference().StreamIndex(), -1);
  // One handle is kept past the deletion of the set. It must then answer -1, as an empty reference
  // does, instead of reaching into freed entries.
  Handle survivor = handles[1];
  handles.clear();
  delete doc.sheets;
  doc.sheets = nullptr;
  EXPECT_EQ(survivor.Reference().StreamIndex(), -1);
  // Gives the document a set again, so that it is complete when its destructor runs at the end of
  // the test.
  doc.sheets = new ResourceSet<Sheet>(doc.sheetFactory, doc.privateSheetFactory, doc.undo, &doc);
}

TEST_F(ResourceTest, HandlesOutlivingTheirSetAreHarmlessButCannotReadIt) {
  // The document is on the heap so that it can be destroyed while shared and priv still exist.
  // Their destructors run at the end of the test, when both the set and the document are gone.
  auto* doc = new TestDocument();
  Handle shared = doc->sheets->Add(NewSheet(u"s", 1), false);
  Handle priv(NewSheet(u"p", 2), doc->sheets);
  delete doc->sheets;
  doc->sheets = nullptr;
  EXPECT_FALSE(shared.IsSet());
  EXPECT_FALSE(shared.IsShared());
  EXPECT_EQ(shared.EntryIndex(), 0);
  try {
    shared.Get();
    FAIL() << "no exception";
  } catch (const TXK::BadPointerException& e) {
    // The file and line carried by the exception are fixed values here, so changing either in the
    // throwing code makes this test fail.
    EXPECT_EQ(e.File(), "txklib/source/TXKResource");
    EXPECT_EQ(e.Line(), 210);
  }
  // Setting a mark needs a live entry and therefore throws, unlike the questions above, which just
  // answer false or 0.
  EXPECT_THROW(shared.Reference().SetStreamMark(true), TXK::BadPointerException);
  {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    Handle copy(shared);
    // Copying, assigning, clearing and destroying all adjust use counts in normal life. With the
    // set gone they must do nothing and must not throw.
    Handle assigned;
    assigned = shared;
    assigned.Clear();
  }
  // A private copy stays readable.
  EXPECT_EQ(priv.Get()->value, 2);
  delete doc->frames;
  doc->frames = nullptr;
  delete doc;
}

TEST_F(ResourceTest, WhileCountingIsSuspendedNothingMoves) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  Handle a = set.Add(NewSheet(u"a", 1), false);
  Handle priv(NewSheet(u"p", 2), &set);
  // The count of this entry is 1, so a single release that went through by mistake would remove
  // it. That makes it the right entry for the assignment test below.
  Handle gone = set.Add(NewSheet(u"b", 2), false);
  *TXK::gCountingSuspended = 1;
  {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    Handle b(a);
    // HandleOnEntry counts in normal use, as the copy above does. Neither raises the count here,
    // and neither may lower it on destruction, so entry 0 is still at 1 after the block.
    Handle c = set.HandleOnEntry(0);
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(priv.IsSet());
    EXPECT_FALSE(priv.HasPrivateCopy());
  }
  EXPECT_EQ(UseCount(set, 0), 1);
  {
    Handle last(gone);
    // Assigning an empty handle would normally release the entry. As the copy was not counted
    // either, a release that did count would bring 1 down to 0 and drop the entry.
    last = Handle();
  }
  *TXK::gCountingSuspended = 0;
  EXPECT_EQ(set.Entries().Length(), 2);  // nothing was dropped
  EXPECT_EQ(UseCount(set, 0), 1);
  EXPECT_EQ(UseCount(set, 1), 1);
}

TEST_F(ResourceTest, LiveReferenceToAMissingSerialIsABrokenPointer) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  Handle a = set.Add(NewSheet(u"a", 1), false);
  Handle b = set.Add(NewSheet(u"b", 2), false);
  // Taken out behind the handle's back: it must not read entry 0.
  set.Entries()[1].serial = 99;
  EXPECT_THROW(b.Get(), TXK::BadPointerException);
  // The yes-or-no question stays quiet where Get throws. After the change no entry carries serial
  // 1, and the lookup must not fall back on some other entry.
  EXPECT_FALSE(b.IsShared());
  // Restores the number, so that b finds its entry again and can release it when the test ends.
  set.Entries()[1].serial = 1;
  EXPECT_EQ(b.Get()->name, u"b");
}

// ---- sets

TEST_F(ResourceTest, FindByNamePrefersTheDisplayListThenEntriesOnlyWithUndoDisabled) {
  // With an empty display list the entries are searched only when undo is disabled, and the first
  // match in entry order wins. Once second is listed it is found in both modes, although first
  // stands before it among the entries.
  for (const bool undoDisabled : {true, false}) {
    TestDocument doc(undoDisabled);
    ResourceSet<Sheet>& set = *doc.sheets;
    Handle first = set.Add(NewSheet(u"same", 1), false);
    Handle second = set.Add(NewSheet(u"same", 2), false);
    const txktest::StringName same(u"same");
    Handle found = set.FindByName(same);
    if (undoDisabled)
      EXPECT_EQ(found, first);
    else
      EXPECT_TRUE(found.IsNull());
    set.PlaceInDisplayList(second, 0);
    EXPECT_EQ(set.FindByName(same), second) << undoDisabled;
    EXPECT_TRUE(set.FindByName(txktest::StringName(u"other")).IsNull());
  }
}

TEST_F(ResourceTest, FindOrAddAddsOnlyNewNames) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  Handle existing = set.Add(NewSheet(u"a", 1), false);
  // The two sheets differ in value, 1 against 9, and share only the name. The name decides, so the
  // handle on the existing entry comes back and no entry is added.
  Handle again = set.FindOrAdd(NewSheet(u"a", 9), false);
  EXPECT_EQ(again, existing);
  EXPECT_EQ(set.Entries().Length(), 1);
  Handle fresh = set.FindOrAdd(NewSheet(u"b", 2), true);
  EXPECT_EQ(set.Entries().Length(), 2);
  EXPECT_EQ(fresh.Get()->name, u"b");
  EXPECT_EQ(fresh.EntryIndex(), 0);
}

// Moves within the display list of five, and the out-of-range positions
// that stored data can bring.
TEST_F(ResourceTest, PlaceInDisplayListMovesInsertsAndClampsPositions) {
  // `to` is a position in the list as it stood before the move, and `lands` is where the handle
  // ends up.
  struct Case {
    int from;
    int to;
    int lands;
  };
  // Moving down the list loses one place, because the handle leaves its old position first: 1 to 3
  // lands at 2, and 0 to 4 at 3. Moving up loses none, so 3 to 1 lands at 1. Position 99 is cut to
  // the length 5 and then loses one, giving 4, while -5 becomes 0.
  const Case cases[] = {{1, 3, 2}, {3, 1, 1}, {0, 4, 3}, {2, 99, 4}, {2, -5, 0}, {4, 0, 0}};
  for (const Case& c : cases) {
    TestDocument doc;
    ResourceSet<Sheet>& set = *doc.sheets;
    std::vector<Handle> handles;
    for (int i = 0; i < 5; ++i) {
      handles.push_back(set.Add(NewSheet(u"s", i), false));
      set.PlaceInDisplayList(handles.back(), i);
    }
    set.PlaceInDisplayList(set.Handles()[c.from], c.to);
    ASSERT_EQ(set.Handles().Length(), 5);
    EXPECT_EQ(set.Handles()[c.lands], handles[c.from]) << c.from << "->" << c.to;
    // One count belongs to `handles` and one to the display list. A move that counted the handle
    // twice or released it once too often would show as 3 or 1.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(UseCount(set, i), 2);
  }
  // A new handle past the end or below 0 lands at the end or the start.
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  Handle a = set.Add(NewSheet(u"a", 1), false);
  Handle b = set.Add(NewSheet(u"b", 2), false);
  Handle c = set.Add(NewSheet(u"c", 3), false);
  // Position 7 in an empty list puts a first, the same position puts b after it, and -1 puts c at
  // the start, which gives c, a, b.
  set.PlaceInDisplayList(a, 7);
  set.PlaceInDisplayList(b, 7);
  set.PlaceInDisplayList(c, -1);
  ASSERT_EQ(set.Handles().Length(), 3);
  EXPECT_EQ(set.Handles()[0], c);
  EXPECT_EQ(set.Handles()[1], a);
  EXPECT_EQ(set.Handles()[2], b);
}

TEST_F(ResourceTest, PlaceInDisplayListIgnoresHandlesOfAnotherSet) {
  TestDocument doc;
  TestDocument other;
  NoticeLog log;
  doc.sheets->AddUpdateReceiver(&log);
  // This handle is shared and valid, but its entry belongs to the other document's set. Listing it
  // must neither change the list nor send a notice, and the empty handle is treated alike.
  Handle foreign = other.sheets->Add(NewSheet(u"f", 1), false);
  doc.sheets->PlaceInDisplayList(foreign, 0);
  doc.sheets->PlaceInDisplayList(Handle(), 0);
  EXPECT_EQ(doc.sheets->Handles().Length(), 0);
  EXPECT_TRUE(log.events.empty());
  Handle own = doc.sheets->Add(NewSheet(u"o", 1), false);
  doc.sheets->PlaceInDisplayList(own, 0);
  EXPECT_EQ(log.events, (std::vector<std::string>{"will:o"}));
  // Whatever the placements did to hold back undo recording must be balanced again when they
  // return.
  EXPECT_EQ(doc.undo->InhibitorCount(), 0);
  // The log is declared after the document and so dies first. It has to be taken off the set while
  // both still exist.
  doc.sheets->RemoveUpdateReceiver(&log);
}

TEST_F(ResourceTest, PurgeKeepsUsedAndPrivateHandlesAndDropsTheRest) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  Handle used;
  {
    // The two unused handles end with this block, leaving the display list as their only holder
    // with a count of 1. The handle named used also lives outside, so its entry stays at 2.
    Handle unused = set.Add(NewSheet(u"unused", 1), false);
    used = set.Add(NewSheet(u"used", 2), false);
    Handle unused2 = set.Add(NewSheet(u"unused2", 3), false);
    set.PlaceInDisplayList(unused, 0);
    set.PlaceInDisplayList(used, 1);
    // A private copy has no entry and hence no use count to judge it by, so the purge must leave
    // it in the list.
    set.PlaceInDisplayList(Handle(NewSheet(u"private", 4), &set), 2);
    set.PlaceInDisplayList(unused2, 3);
  }
  set.PurgeUnusedFromDisplayList();
  ASSERT_EQ(set.Handles().Length(), 2);
  EXPECT_EQ(set.Handles()[0], used);
  EXPECT_TRUE(set.Handles()[1].HasPrivateCopy());
  ASSERT_EQ(set.Entries().Length(), 1);
  EXPECT_EQ(NameAt(set, 0), u"used");
}

TEST_F(ResourceTest, SetEqualityComparesEntryObjectsInOrderOnly) {
  TestDocument a;
  TestDocument b;
  EXPECT_TRUE(*a.sheets == *b.sheets);
  // The same two objects go into several sets, because sets compare the identity of the objects
  // and not their contents. Only a lists a handle, which shows that the display list is ignored; c
  // holds both in reverse order and differs.
  AutoPtr<Sheet> x = NewSheet(u"x", 1);
  AutoPtr<Sheet> y = NewSheet(u"y", 2);
  Handle ax = a.sheets->Add(x, false);
  Handle ay = a.sheets->Add(y, false);
  Handle bx = b.sheets->Add(x, false);
  Handle by = b.sheets->Add(y, false);
  a.sheets->PlaceInDisplayList(ax, 0);
  EXPECT_TRUE(*a.sheets == *b.sheets);
  TestDocument c;
  Handle cy = c.sheets->Add(y, false);
  Handle cx = c.sheets->Add(x, false);
  EXPECT_TRUE(*a.sheets != *c.sheets);
}

TEST_F(ResourceTest, WriteNoticesReachReceiversAroundAnInPlaceWrite) {
  TestDocument doc;
  NoticeLog log;
  doc.sheets->AddUpdateReceiver(&log);
  Handle a = doc.sheets->Add(NewSheet(u"a", 1), false);
  Handle b = doc.sheets->Add(NewSheet(u"b", 2), false);
  {
    // The notice remembers the first resource prepared with it and reports the change when it is
    // destroyed. The write therefore has to happen inside this block, between the two reports.
    TXK::NotifyOnWrite<Sheet> notice;
    a.PrepareWrite(notice);
    EXPECT_EQ(log.events, (std::vector<std::string>{"will:a"}));
    notice.Resource()->value = 10;
    // A second resource into the same notice is reported at once.
    b.PrepareWrite(notice);
    EXPECT_EQ(log.events, (std::vector<std::string>{"will:a", "will:b", "changed:b"}));
    EXPECT_EQ(notice.Resource(), a.Get());
  }
  EXPECT_EQ(log.events, (std::vector<std::string>{"will:a", "will:b", "changed:b", "changed:a"}));
  // The owner pointed the written resources into its sets first.
  ASSERT_EQ(doc.switched.size(), 2u);
  // The slot at index 1 is a, although a was prepared first: its switch comes with the end of the
  // notice, after that of b.
  EXPECT_EQ(doc.switched[1], static_cast<const TXK::MStreamable*>(a.Get()));
  EXPECT_EQ(a.Get()->value, 10);
  TXK::NotifyOnWrite<Sheet> orphanNotice;
  // A handle without an owning set has nobody to notify, so preparing it for writing is treated as
  // a programming error.
  Handle orphan(NewSheet(u"o", 1), nullptr);
  EXPECT_THROW(orphan.PrepareWrite(orphanNotice), TXK::ProgrammerException);
  doc.sheets->RemoveUpdateReceiver(&log);
}

// ---- handles

TEST_F(ResourceTest, HandleStatesAndEquality) {
  TestDocument doc;
  TestDocument other;
  const Handle empty;
  EXPECT_FALSE(empty.IsSet());
  EXPECT_FALSE(empty.IsShared());
  EXPECT_FALSE(empty.HasPrivateCopy());
  EXPECT_EQ(empty.EntryIndex(), 0);
  // The cast selects the comparison with a raw sheet pointer; an empty handle equals null there.
  EXPECT_TRUE(empty == static_cast<const Sheet*>(nullptr));
  EXPECT_TRUE(empty == Handle());
  EXPECT_THROW(empty.Get(), TXK::BadPointerException);

  Handle shared = doc.sheets->Add(NewSheet(u"s", 1), false);
  Handle rehomed(shared);
  rehomed.SetOwningSet(other.sheets);
  EXPECT_TRUE(rehomed == shared);  // owning sets are not compared
  EXPECT_TRUE(shared == shared.Get());
  EXPECT_FALSE(shared == static_cast<const Sheet*>(nullptr));
  EXPECT_TRUE(shared.IsShared());
  EXPECT_FALSE(shared.HasPrivateCopy());

  // Equal contents in two objects do not make the handles equal, while a copied handle shares the
  // one private object and does equal its source.
  Handle p1(NewSheet(u"p", 1), doc.sheets);
  Handle p2(NewSheet(u"p", 1), doc.sheets);
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
  Handle p1copy(p1);
  EXPECT_TRUE(p1 != p2);
  EXPECT_TRUE(p1 == p1copy);
  EXPECT_TRUE(p1.HasPrivateCopy());
  EXPECT_FALSE(p1.IsShared());
  EXPECT_TRUE(p1 == p1.Get());
  EXPECT_FALSE(p1.IsListed());
  doc.sheets->PlaceInDisplayList(p1, 0);
  // Only p1 was put in the list, yet its copy counts as listed too, since both stand for the same
  // private object.
  EXPECT_TRUE(p1copy.IsListed());
}

TEST_F(ResourceTest, WritableHandleFromASharedSheetIsAPrivateUnnamedChild) {
  TestDocument doc;
  Handle shared = doc.sheets->Add(NewSheet(u"base", 7), false);
  const TXK::AutoResource<Sheet> writable(shared);
  EXPECT_TRUE(writable.HasPrivateCopy());
  EXPECT_FALSE(writable.IsShared());
  EXPECT_TRUE(writable.IsFromSet(doc.sheets));
  EXPECT_TRUE(writable.Get()->name.empty());
  // Value() answers 7, as the shared sheet does, though the child is a new sheet with an empty
  // name and the shared one as its parent.
  EXPECT_EQ(writable.Get()->Value(), 7);
  EXPECT_TRUE(writable.Get()->parent == shared);
  // The child counts on the shared entry through its parent handle.
  EXPECT_EQ(UseCount(*doc.sheets, 0), 2);
  // From a private copy: a clone.
  const TXK::AutoResource<Sheet> clone(static_cast<const Handle&>(writable));
  EXPECT_NE(clone.Get(), writable.Get());
  EXPECT_EQ(clone.Get()->Value(), 7);
}

// ---- factories and containers

using EntryArray = TXK::Array<SharedResource<Sheet>>;
using FilteredContainer = TXK::VirtualSharedResourceContainer<SharedResource<Sheet>>;

// Turns the items an iterator visits into their positions in the array, so tests can compare plain
// numbers. Items are matched by address, through the same MStreamable base that Current returns;
// an item from outside the array adds nothing.
std::vector<int> Walk(TXK::VirtualContainer<TXK::MStreamable>& container, EntryArray& entries) {
  std::vector<int> visited;
  auto it = container.NewIterator();
  for (; it->More(); it->Next())
    for (int i = 0; i < entries.Length(); ++i)
      if (&static_cast<TXK::MStreamable&>(entries[i]) == &it->Current()) visited.push_back(i);
  return visited;
}

TEST_F(ResourceTest, FilteredContainerStartsAtTheFirstMarkAndFiltersOnlyWhenAsked) {
  auto factory = txktest::NewFactory<Sheet>();
  EntryArray entries;
  for (int i = 0; i < 5; ++i) entries.Append(SharedResource<Sheet>(factory));
  for (const bool filter : {false, true}) {
    FilteredContainer none(&entries, filter);
    // Without any mark there is no starting point, so even the unfiltered walk is empty.
    EXPECT_FALSE(none.NewIterator()->More());
  }
  entries[1].streamMark = 1;
  entries[3].streamMark = 1;
  FilteredContainer filtered(&entries, true);
  FilteredContainer unfiltered(&entries, false);
  EXPECT_EQ(Walk(filtered, entries), (std::vector<int>{1, 3}));
  // The filter decides only what follows the first mark. Both walks skip entry 0 and begin at 1;
  // the unfiltered one then visits 2 and 4 as well, though they have no mark.
  EXPECT_EQ(Walk(unfiltered, entries), (std::vector<int>{1, 2, 3, 4}));
  EntryArray empty;
  FilteredContainer overEmpty(&empty, true);
  EXPECT_FALSE(overEmpty.NewIterator()->More());
}

TEST_F(ResourceTest, EntryIteratorInsertsCopiesWhereTheRulesSay) {
  TestDocument doc;
  ResourceSet<Sheet>& set = *doc.sheets;
  std::vector<Handle> handles;
  handles.reserve(4);
  for (int i = 0; i < 4; ++i) handles.push_back(set.Add(NewSheet(u"s", i), false));
  TXK::StaticVirtualContainer<EntryArray, TXK::VirtualSharedResource> container(&set.Entries());
  auto it = container.NewIterator();
  it->Advance(2);
  const SharedResource<Sheet> extra(NewSheet(u"extra", 9), set.Factory(), -1);
  // Inserts before the current item, so s0, s1, s2, s3 becomes s0, s1, extra, s2, s3 and the
  // iterator stands on the new entry. InsertAtStart likewise leaves it on the entry it added.
  it->Insert(extra);
  EXPECT_EQ(NameAt(set, 2), u"extra");
  EXPECT_EQ(&it->Current(), &static_cast<TXK::VirtualSharedResource&>(set.Entries()[2]));
  it->InsertAtStart(extra);
  EXPECT_EQ(NameAt(set, 0), u"extra");
  EXPECT_EQ(&it->Current(), &static_cast<TXK::VirtualSharedResource&>(set.Entries()[0]));
  // An element of the same array, while the array grows past its capacity.
  while (set.Entries().Length() < set.Entries().Capacity()) set.Entries().Append(SharedResource<Sheet>(set.Factory()));
  // The array is full, so this insertion has to grow it while the argument refers to one of its
  // own elements. The value must be secured before the storage moves. Position 3 holds extra,
  // which shifts to 4 while its copy takes position 0.
  it->Insert(set.Entries()[3]);
  EXPECT_EQ(set.Entries()[0].resource.Get(), set.Entries()[4].resource.Get());
  // A wrong kind raises and inserts nothing.
  const int length = set.Entries().Length();
  const SharedResource<Frame> wrong(txktest::NewFactory<Frame>());
  EXPECT_THROW(it->Insert(wrong), std::bad_cast);
  EXPECT_THROW(it->InsertAtStart(wrong), std::bad_cast);
  EXPECT_EQ(set.Entries().Length(), length);
  // The handles still reach their own sheets after all the shifting, because the inserted entries
  // have other serials than theirs.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(handles[i].Get()->value, i);
  // The extra entries go with the set; drop the handles first.
  handles.clear();
}

TEST_F(ResourceTest, EntryFactoryCopiesStateAndRefusesOtherKinds) {
  TestDocument doc;
  Handle a = doc.sheets->Add(NewSheet(u"a", 1), false);
  a.Reference().SetStreamMark(true);
  TXK::SharedResourceFactory<Sheet> factory(doc.sheets->Factory());
  AutoPtr<TXK::MStreamable> copy = factory.CreateCopy(doc.sheets->Entries()[0]);
  const auto& entry = dynamic_cast<const SharedResource<Sheet>&>(*copy);
  // A copied entry takes over serial, use count and mark as they are and points to the same sheet.
  // An entry from Create starts at -1, 0 and 0 without a resource, and shares only the factory.
  EXPECT_EQ(entry.serial, 0);
  EXPECT_EQ(entry.useCount, 1);
  EXPECT_EQ(entry.streamMark, 1);
  EXPECT_TRUE(entry == doc.sheets->Entries()[0]);
  AutoPtr<TXK::MStreamable> made = factory.Create();
  const auto& fresh = dynamic_cast<const SharedResource<Sheet>&>(*made);
  EXPECT_EQ(fresh.serial, -1);
  EXPECT_EQ(fresh.useCount, 0);
  EXPECT_EQ(fresh.streamMark, 0);
  EXPECT_FALSE(fresh.resource);
  EXPECT_TRUE(fresh.factory.SharesCounterWith(doc.sheets->Factory()));
  const SharedResource<Frame> wrong(txktest::NewFactory<Frame>());
  EXPECT_THROW(factory.CreateCopy(wrong), std::bad_cast);
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the pool-counted handles free both entries
}

TEST_F(ResourceTest, DirectAccessorsReadTheCurrentEntry) {
  TestDocument doc;
  Handle a = doc.sheets->Add(NewSheet(u"a", 1), false);
  TXK::ArrayIterator<SharedResource<Sheet>> it(&doc.sheets->Entries());
  EXPECT_EQ(TXK::CurrentResource(it), a.Get());
  const TXK::LocalPtr<Sheet> pointer = TXK::CurrentPointer(it);
  EXPECT_EQ(pointer.object, a.Get());
  // The local pointer must use the counter that the entry's own pointer uses. A separate counter
  // for the same sheet would free it while the other side still holds it.
  EXPECT_EQ(pointer.counter, doc.sheets->Entries()[0].resource.OwnCounter());
}

// GetIfSet answers what IsSet() ? Get() : null answers, in every state a
// handle can be in.
TEST_F(ResourceTest, GetIfSetAgreesWithIsSetThenGet) {
  auto* doc = new TestDocument();
  ResourceSet<Sheet>& set = *doc->sheets;
  const Handle empty;
  Handle shared = set.Add(NewSheet(u"s", 1), false);
  Handle second = set.Add(NewSheet(u"t", 2), false);
  Handle priv(NewSheet(u"p", 3), &set);
  Handle broken = set.Add(NewSheet(u"b", 4), false);
  // Stale hints: an entry added at the front moves the others.
  Handle front = set.Add(NewSheet(u"u", 5), true);
  // Compares the one-step question with the two-step one and returns the sheet, so the caller can
  // also check that it is the right one and not merely the same wrong one twice.
  auto agree = [](const Handle& h) {
    const Sheet* want = h.IsSet() ? h.Get() : nullptr;
    EXPECT_EQ(h.GetIfSet(), want);
    return want;
  };
  EXPECT_EQ(agree(empty), nullptr);
  EXPECT_EQ(agree(shared)->name, u"s");
  EXPECT_EQ(agree(second)->name, u"t");
  EXPECT_EQ(agree(priv)->value, 3);
  // A live reference whose serial no entry carries.
  EXPECT_EQ(agree(front)->name, u"u");
  // The position must be read before the serial is changed, since a handle that finds no entry
  // answers 0. The order is u, s, t, b, so this is 3, and the entry's serial is 2.
  const int position = broken.EntryIndex();
  const int serial = set.Entries()[position].serial;
  set.Entries()[position].serial = 99;
  EXPECT_EQ(agree(broken), nullptr);
  // Put back so that the handle works again and its release finds the entry.
  set.Entries()[position].serial = serial;
  EXPECT_EQ(agree(broken)->name, u"b");
  // While counting is suspended no handle counts as set.
  *TXK::gCountingSuspended = 1;
  EXPECT_EQ(agree(shared), nullptr);
  EXPECT_EQ(agree(priv), nullptr);
  *TXK::gCountingSuspended = 0;
  // After the set is gone only the private copy reads.
  delete doc->sheets;
  doc->sheets = nullptr;
  EXPECT_EQ(agree(shared), nullptr);
  EXPECT_EQ(agree(priv)->value, 3);
  delete doc->frames;
  doc->frames = nullptr;
  delete doc;
}

}  // namespace
