// Moji-kumi code classes, the auto-tsume table and the moji-kumi tables:
// class lookups by order, the default mappings, the pair and edge queries
// with their fallbacks, the two-level search, tags and the stream keys.
#include "TXKMojiKumi.h"

#include "MojiKumiTableKit.h"
#include "RecordingStream.h"
#include "TXKUndoContext.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using txktest::AddPair;

// Copies UTF-16 code units one by one, so the array's length is the number of units: 5 for
// u"Table".
TXK::Array<unsigned short> Name(const std::u16string& s) {
  TXK::Array<unsigned short> a;
  for (char16_t c : s) a.Append(c);
  return a;
}

// Keeps the order of the list, which matters because a code map answers with the first range in
// its array that contains a code.
TXK::Array<TXK::MojiKumiCodeClassRange> Ranges(std::initializer_list<TXK::MojiKumiCodeClassRange> list) {
  TXK::Array<TXK::MojiKumiCodeClassRange> a;
  for (const auto& r : list) a.Append(r);
  return a;
}

// Both maps hold the same two ranges, in opposite order. 0x3042 lies in both, so it gets 12 when
// the kana range comes first and 5 when the wide one does. 0x30FF lies only in the wide range and
// is its last code, which shows that the end counts by default; 0x3100 is one past it and gives
// -1, the answer for a code in no range.
TEST(MojiKumiCodeToClass, OrderDecidesBetweenOverlappingRanges) {
  const TXK::MojiKumiCodeClassRange kana(0x3041, 0x3096, 12), cjk(0x3000, 0x30FF, 5);
  TXK::MojiKumiCodeToClass first(nullptr, Ranges({kana, cjk}));
  TXK::MojiKumiCodeToClass second(nullptr, Ranges({cjk, kana}));
  EXPECT_EQ(first.ClassOf(0x3042), 12);
  EXPECT_EQ(first.ClassOf(0x30FF), 5);
  EXPECT_EQ(first.ClassOf(0x3100), -1);
  EXPECT_EQ(second.ClassOf(0x3042), 5);
  // A range that was never read maps nothing.
  TXK::MojiKumiCodeToClass unread(nullptr, Ranges({TXK::MojiKumiCodeClassRange()}));
  EXPECT_EQ(unread.ClassOf(0), -1);
  // With inclusive off the last code drops out: 0x10 to 0x20 still holds 0x1F but no longer 0x20.
  TXK::MojiKumiCodeClassRange exclusive(0x10, 0x20, 3);
  exclusive.inclusive = false;
  EXPECT_TRUE(exclusive.Contains(0x1F));
  EXPECT_FALSE(exclusive.Contains(0x20));
}

TEST(MojiKumiCodeToClass, RefreshFromTakesTheNamesakesRanges) {
  TXK::ResourceSet<TXK::MojiKumiCodeToClass> set(TXK::AutoPtr<TXK::VirtualFactory<TXK::MojiKumiCodeToClass>>(),
                                                 TXK::CreateUndoContext(), nullptr);
  TXK::AutoPtr<TXK::MojiKumiCodeToClass> source(
      new TXK::MojiKumiCodeToClass(nullptr, Ranges({TXK::MojiKumiCodeClassRange(1, 9, 7)})));
  source->SetName(Name(u"Classes"));
  const auto kept = set.Add(source, false);  // the entry lives while a handle does

  // Covers the same codes as the source but with class 2 instead of 7, so ClassOf(5) tells whose
  // ranges the map holds at each step.
  TXK::MojiKumiCodeToClass other(nullptr, Ranges({TXK::MojiKumiCodeClassRange(1, 9, 2)}));
  other.SetName(Name(u"Others"));
  other.RefreshFrom(set);
  EXPECT_EQ(other.ClassOf(5), 2);  // no namesake: unchanged
  other.SetName(Name(u"Classes"));
  // The name is looked up anew at each refresh, so the same call that changed nothing before now
  // finds the source and replaces the ranges.
  other.RefreshFrom(set);
  EXPECT_EQ(other.ClassOf(5), 7);
  TXK::AutoPtr<TXK::MojiKumiCodeToClass> clone = other.Clone();
  EXPECT_EQ(clone->ClassOf(5), 7);
  EXPECT_TRUE(clone->IsEquivalentTo(other));
}

// The recorder logs a nested object as a single call and does not list the object's own keys, so
// the map, its members and a range are each streamed separately. The operations are compared as
// one string, which fixes their order as well as their names. A stream made with 0 receives both
// keys of a range; one made with 2 receives none.
TEST(MojiKumiCodeToClass, StreamKeys) {
  TXK::MojiKumiCodeToClass map(nullptr, Ranges({TXK::MojiKumiCodeClassRange(1, 2, 3)}));
  txktest::RecordingStream writer(0);
  map.Stream(writer);
  EXPECT_EQ(writer.Operations(), "String:Name Object:Members");
  EXPECT_EQ(writer.calls[1].id, 5);
  txktest::RecordingStream members(0);
  map.members.Stream(members);
  EXPECT_EQ(members.Operations(), "ObjectContainer:ClassMappings");
  txktest::RecordingStream range(0), walk(2);
  map.members.classMappings[0].Stream(range);
  map.members.classMappings[0].Stream(walk);
  EXPECT_EQ(range.Operations(), "IntContainer:R Integer:C");
  EXPECT_EQ(range.calls[1].id, 1);
  EXPECT_TRUE(walk.calls.empty());
}

// Order is part of the contract here. 0xFF08 stands both first, with -0.5 before, and last, with
// -0.25 on both sides; Find answers with the earlier entry, so moving the last one up would change
// the result for that code.
TEST(MojiKumiTsume, DefaultMappingsInOrder) {
  TXK::MojiKumiTsumeTable table;
  table.MakeDefault();
  // The 31 entries fall into three groups: 11 that take half an em before, 15 that take half an em
  // after, and 5 that take a quarter on each side.
  const struct {
    unsigned short code;
    float before, after;
  } expected[] = {
      {0xFF08, -0.5f, 0},       {0xFF3B, -0.5f, 0},       {0xFF5B, -0.5f, 0},       {0x2018, -0.5f, 0},
      {0x201C, -0.5f, 0},       {0x3008, -0.5f, 0},       {0x300A, -0.5f, 0},       {0x300C, -0.5f, 0},
      {0x300E, -0.5f, 0},       {0x3010, -0.5f, 0},       {0x3014, -0.5f, 0},       {0xFF09, 0, -0.5f},
      {0xFF3D, 0, -0.5f},       {0xFF5D, 0, -0.5f},       {0x2019, 0, -0.5f},       {0x201D, 0, -0.5f},
      {0x3009, 0, -0.5f},       {0x300B, 0, -0.5f},       {0x300D, 0, -0.5f},       {0x300F, 0, -0.5f},
      {0x3011, 0, -0.5f},       {0x3015, 0, -0.5f},       {0xFF0E, 0, -0.5f},       {0x3002, 0, -0.5f},
      {0xFF0C, 0, -0.5f},       {0x3001, 0, -0.5f},       {0xFF1A, -0.25f, -0.25f}, {0xFF1B, -0.25f, -0.25f},
      {0x30FB, -0.25f, -0.25f}, {0x2010, -0.25f, -0.25f}, {0xFF08, -0.25f, -0.25f},
  };
  // Must stop the test on a mismatch: the loop runs to the table's length and indexes expected
  // with it, so a longer table would read past the end of the array.
  ASSERT_EQ(table.tsumeMappings.Length(), std::int32_t(std::size(expected)));
  for (std::int32_t i = 0; i < table.tsumeMappings.Length(); ++i) {
    EXPECT_EQ(table.tsumeMappings[i].code, expected[i].code) << i;
    EXPECT_FLOAT_EQ(table.tsumeMappings[i].before, expected[i].before) << i;
    EXPECT_FLOAT_EQ(table.tsumeMappings[i].after, expected[i].after) << i;
  }
  TXK::MojiKumiAutoTsumeMapping found;
  ASSERT_TRUE(table.Find(0xFF08, found));  // the first of the repeated code
  EXPECT_FLOAT_EQ(found.before, -0.5f);
  EXPECT_FLOAT_EQ(found.after, 0);
}

// The stored values are fractions that get multiplied by the size: 0x3002 has -0.5 after, and at
// size 12 that gives -6. A code without an entry gives a mapping whose code is 0 and whose amounts
// are 0, so a caller can tell it from a hit by the code. The constructor's third argument decides
// whether the default mappings are filled in; with false the list stays empty.
TEST(MojiKumiTsume, AutoTsumeIsScaled) {
  const TXK::MojiKumiTable table(nullptr, Name(u"t"), true, TXK::ConstAutoResource<TXK::MojiKumiCodeToClass>());
  const TXK::MojiKumiAutoTsumeMapping stop = table.GetAutoTsume(0x3002, 12);
  EXPECT_FLOAT_EQ(stop.before, 0);
  EXPECT_FLOAT_EQ(stop.after, -6);
  EXPECT_EQ(stop.code, 0x3002);
  const TXK::MojiKumiAutoTsumeMapping none = table.GetAutoTsume(0x41, 12);
  EXPECT_EQ(none.code, 0);
  EXPECT_FLOAT_EQ(none.before, 0);
  EXPECT_FLOAT_EQ(none.after, 0);
  const TXK::MojiKumiTable plain(nullptr, Name(u"t"), false, TXK::ConstAutoResource<TXK::MojiKumiCodeToClass>());
  EXPECT_EQ(plain.members.autoTsume.tsumeMappings.Length(), 0);
}

// Leaves p, nf and the working fields as constructed. Since equality also looks at p and nf, a
// comparison with a Side(...) value checks that those two still have their defaults.
TXK::MojiKumiSideData Side(float minimum, float desired, float maximum) {
  TXK::MojiKumiSideData s;
  s.minimum = minimum;
  s.desired = desired;
  s.maximum = maximum;
  return s;
}

// A table over a map of four classes: 'a' 1, 'b' 2, 'p' 16, 'g' 14.
class MojiKumiTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    // 0x1F is given class 1, the same as 'a', on purpose: a query with it that finds no spacing
    // has then been turned away because of the code itself, not for lack of a class or a pair.
    TXK::AutoPtr<TXK::MojiKumiCodeToClass> map(new TXK::MojiKumiCodeToClass(
        nullptr, Ranges({{'a', 'a', 1}, {'b', 'b', 2}, {'p', 'p', 16}, {'g', 'g', 14}, {0x1F, 0x1F, 1}})));
    map->SetName(Name(u"Classes"));
    mapHandle = maps.Add(map, false);
    table = std::make_unique<TXK::MojiKumiTable>(nullptr, Name(u"Table"), true, mapHandle);
    // Only side b of the pair (1, 2) is filled, and the reverse pair (2, 1) is never added, so the
    // tests can tell the sides and the order of the classes apart.
    TXK::MojiKumiData pair;
    pair.b = Side(-0.5f, -0.5f, 0);
    AddPair(table->members.table.dataArray, 1, 2, pair);
    // The two sides differ so that a result shows which one was returned. At size 4 they become 1
    // and 0.5, both exact in binary.
    TXK::MojiKumiData generic;
    generic.a = Side(0.25f, 0.25f, 0.25f);
    generic.b = Side(0.125f, 0.125f, 0.125f);
    // Adds nine pairs, with 14, 17 and 18 as first class. Class 16 gets no pair at all, so a query
    // for 'p' finds something only once its class has been adjusted to 14.
    for (std::int32_t edge : {14, 17, 18})
      for (std::int32_t other : {14, 17, 1}) AddPair(table->members.table.dataArray, edge, other, generic);
    AddPair(table->members.table.dataArray, 1, 14, generic);
    AddPair(table->members.table.dataArray, 1, 17, generic);
  }
  // Declared before the handle and the table, because members are destroyed in reverse order: the
  // table goes first, then the handle, and the set that holds the map goes last.
  TXK::ResourceSet<TXK::MojiKumiCodeToClass> maps{TXK::AutoPtr<TXK::VirtualFactory<TXK::MojiKumiCodeToClass>>(),
                                                  TXK::CreateUndoContext(), nullptr};
  TXK::ConstAutoResource<TXK::MojiKumiCodeToClass> mapHandle;
  std::unique_ptr<TXK::MojiKumiTable> table;
};

// The third argument scales side b: -0.5 times 10 gives -5, where the other size would give -10.
// Swapping the characters asks for the pair (2, 1), which is not in the table, so both sides come
// back zero.
TEST_F(MojiKumiTableTest, PairSpacingIsScaledByEachCharactersSize) {
  const TXK::MojiKumiData ab = table->GetMojiKumiData('a', 'b', 10, 20, false, false, 0, 0);
  EXPECT_EQ(ab.b, Side(-5, -5, 0));
  EXPECT_EQ(ab.a, Side(0, 0, 0));
  const TXK::MojiKumiData ba = table->GetMojiKumiData('b', 'a', 10, 20, false, false, 0, 0);
  EXPECT_EQ(ba.b, Side(0, 0, 0));
  EXPECT_EQ(ba.a, Side(0, 0, 0));
  // U+001F (class 1 in the map) is below U+0020 in either position.
  EXPECT_EQ(table->GetMojiKumiData(0x1F, 'b', 10, 20, false, false, 0, 0).b, Side(0, 0, 0));
  EXPECT_EQ(table->GetMojiKumiData('a', 0x1F, 10, 20, false, false, 0, 0).b, Side(0, 0, 0));
}

TEST_F(MojiKumiTableTest, AdjustedClassesAndEdgeForms) {
  // Classes 15 and 16 turn into 14 only when the flag is set and the type is 1; if either
  // condition fails, the class passes through unchanged.
  EXPECT_EQ(TXK::MojiKumiTable::AdjustClass(16, true, 1), 14);
  EXPECT_EQ(TXK::MojiKumiTable::AdjustClass(15, true, 1), 14);
  EXPECT_EQ(TXK::MojiKumiTable::AdjustClass(16, false, 1), 16);
  EXPECT_EQ(TXK::MojiKumiTable::AdjustClass(16, true, 2), 16);
  // 'p' is class 16: with the flag and type 1 it reads as 14.
  EXPECT_EQ(table->GetGenericBefore('p', 4, true, 1), Side(1, 1, 1));
  EXPECT_EQ(table->GetGenericBefore('p', 4, false, 1), Side(0, 0, 0));

  const TXK::MojiKumiSideData a = Side(1, 1, 1), b = Side(0.5f, 0.5f, 0.5f);
  // The queries run while the array is initialised, and the loop only compares. For these pairs
  // the "before" and start forms give side a, the "after" and end forms side b. 'z' is in no range
  // of the map, so it ends in the zero default.
  const struct {
    const char* form;
    TXK::MojiKumiSideData got, expected;
  } cases[] = {
      {"paragraph start before a", table->GetParagraphStartBefore('a', 4, false, 0), a},
      {"line start before a", table->GetLineStartBefore('a', 4, false, 0), a},
      {"line end after a", table->GetLineEndAfter('a', 4, false, 0), b},
      {"generic after a", table->GetGenericAfter('a', 4, false, 0), b},
      {"generic before a", table->GetGenericBefore('a', 4, false, 0), a},
      {"paragraph start edge", table->GetParagraphStartEdge(4), a},
      {"line start edge", table->GetLineStartEdge(4), a},
      {"line end edge", table->GetLineEndEdge(4), b},
      {"unmapped code", table->GetGenericAfter('z', 4, false, 0), Side(0, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.form;
}

TEST_F(MojiKumiTableTest, WithoutAMapEveryQueryGivesTheDefault) {
  // The copy still has every pair, so the zeros below come only from the cleared map.
  // GetSideForClasses needs the map too, although it is given classes and not codes: the same call
  // on the original table gives -5, -5, 0.
  TXK::MojiKumiTable bare(*table);
  bare.members.codeToClass = TXK::ConstAutoResource<TXK::MojiKumiCodeToClass>();
  EXPECT_EQ(bare.GetMojiKumiData('a', 'b', 10, 20, false, false, 0, 0).b, Side(0, 0, 0));
  EXPECT_EQ(bare.GetSideForClasses(1, 2, 10, true), Side(0, 0, 0));
  EXPECT_EQ(table->GetSideForClasses(1, 2, 10, true), Side(-5, -5, 0));
  EXPECT_EQ(bare.GetLineEndEdge(4), Side(0, 0, 0));
}

// The tag comes from the whole name, compared exactly: a lower-case initial or a trailing space
// leaves it at 0. Finding a tag marks the table as modified, while a clone takes over the tag but
// starts out unmodified.
TEST_F(MojiKumiTableTest, TagsFromExactNamesAndRefresh) {
  const struct {
    const char16_t* name;
    std::int32_t tag;
  } cases[] = {{u"YakumonoHankaku", 1},         {u"YakumonoZenkaku", 2}, {u"GyomatsuYakumonoHankaku", 3},
               {u"GyomatsuYakumonoZenkaku", 4}, {u"yakumonozenkaku", 0}, {u"YakumonoZenkaku ", 0}};
  for (const auto& c : cases) {
    TXK::MojiKumiTable t(nullptr, Name(c.name), false, TXK::ConstAutoResource<TXK::MojiKumiCodeToClass>());
    t.AfterStream();
    EXPECT_EQ(t.GetPredefinedTag(), c.tag) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    EXPECT_EQ(t.IsModified(), c.tag != 0);
    EXPECT_FALSE(t.Clone()->IsModified());
    EXPECT_EQ(t.Clone()->GetPredefinedTag(), c.tag);
  }

  TXK::ResourceSet<TXK::MojiKumiTable> tables(TXK::AutoPtr<TXK::VirtualFactory<TXK::MojiKumiTable>>(),
                                              TXK::CreateUndoContext(), nullptr);
  // Made without default mappings and without pairs, so a successful refresh shows as data
  // vanishing from the fixture's table, which has both.
  TXK::AutoPtr<TXK::MojiKumiTable> source(
      new TXK::MojiKumiTable(nullptr, Name(u"Source"), false, TXK::ConstAutoResource<TXK::MojiKumiCodeToClass>()));
  const auto kept = tables.Add(source, false);
  // The table's tag 0 finds the source of tag 0: its pairs and tsume come
  // over, the name and map stay.
  table->RefreshFrom(tables);
  // "Table" has 5 units and "Source" has 6, so the length alone shows which name was kept.
  EXPECT_EQ(table->Name().Length(), 5);
  EXPECT_TRUE(table->members.codeToClass.IsSet());
  EXPECT_EQ(table->members.autoTsume.tsumeMappings.Length(), 0);
  // The map is still set, as checked above, so this zero means that the pair (1, 2) is gone and
  // not that the lookup had no map.
  EXPECT_EQ(table->GetSideForClasses(1, 2, 10, true), Side(0, 0, 0));
  table->SetPredefinedTag(3);
  EXPECT_TRUE(table->IsModified());
}

// The two-level search equals a linear scan over random sorted tables.
TEST(MojiKumiDataTable, FindEqualsALinearSearch) {
  // A fixed seed makes each run build the same tables, so a failure can be repeated from the round
  // and classes in its message.
  std::mt19937 random(68);
  for (int round = 0; round < 1000; ++round) {
    TXK::MojiKumiDataTable table;
    std::vector<std::tuple<int, int, float>> pairs;
    const int rows = int(random() % 6);
    int first = -1;
    for (int r = 0; r < rows; ++r) {
      // Steps of 1 to 4 from -1 keep the rows strictly ascending, as a sorted search needs, and
      // leave gaps between them. Five rows reach at most 19, so queries from -1 to 25 fall before,
      // between, on and after the stored classes. The second classes below are built in the same
      // way, and a row may have no elements.
      first += 1 + int(random() % 4);
      TXK::SparseArray<TXK::MojiKumiData>::Inner inner;
      inner.index = first;
      int second = -1;
      const int count = int(random() % 6);
      for (int e = 0; e < count; ++e) {
        second += 1 + int(random() % 4);
        TXK::SparseElement<TXK::MojiKumiData> element;
        element.firstClass = first;
        element.secondClass = second;
        // Eighths are exact in a float, and no value is negative, which leaves -1 free as a marker
        // below.
        const float value = float(random() % 1000) / 8;
        element.data.a.desired = value;
        inner.elements.Append(element);
        pairs.emplace_back(first, second, value);
      }
      table.dataArray.inner.Append(inner);
    }
    for (int f = -1; f < 26; ++f)
      for (int s = -1; s < 26; ++s) {
        bool expected = false;
        float value = 0;
        for (const auto& [pf, ps, pv] : pairs)
          if (pf == f && ps == s) {
            expected = true;
            value = pv;
            break;
          }
        TXK::MojiKumiData got;
        // A failed Find must leave its output alone: the -1 set here has to survive every miss.
        got.a.desired = -1;
        ASSERT_EQ(table.Find(f, s, got), expected) << round << " " << f << " " << s;
        ASSERT_FLOAT_EQ(got.a.desired, expected ? value : -1);
      }
  }
}

TEST(MojiKumiSideData, EqualityAndWorkingFields) {
  TXK::MojiKumiSideData a = Side(1, 2, 3), b = Side(1.005f, 2, 3);
  EXPECT_EQ(a, b);
  b.maximum = 3.006f;
  EXPECT_NE(a, b);
  b = a;
  b.workingFlag = 0;
  b.workingValue = 9;
  b.workingByte = 1;
  EXPECT_EQ(a, b);  // working fields are not compared
  // Copying takes the working fields along even though equality ignores them, so two equal values
  // may still carry different working data.
  TXK::MojiKumiSideData copy(b);
  EXPECT_EQ(copy.workingValue, 9);
  b.p = 1;
  EXPECT_NE(a, b);
  // Undoes the change to p, so that nf alone makes the next difference.
  b = a;
  b.nf = true;
  EXPECT_NE(a, b);
}

TEST(MojiKumiTable, StreamKeys) {
  TXK::MojiKumiTable table(nullptr, Name(u"t"), false, TXK::ConstAutoResource<TXK::MojiKumiCodeToClass>());
  txktest::RecordingStream writer(0);
  table.Stream(writer);
  EXPECT_EQ(writer.Operations(), "String:Name Object:Members");
  EXPECT_EQ(writer.calls[1].id, 5);
  // Without document resources the map reference has no set to bind to.
  txktest::RecordingStream members(0), walk(2);
  // The tag is streamed to the stream made with 0 and left out for the one made with 2, while the
  // nested objects go to both.
  table.members.Stream(members);
  table.members.Stream(walk);
  EXPECT_EQ(members.Operations(), "Object:AutoTsume Object:Table Integer:PredefinedTag");
  EXPECT_EQ(walk.Operations(), "Object:AutoTsume Object:Table");
  const struct {
    TXK::MStreamable* object;
    const char* written;
    const char* walked;
  } cases[] = {
      {&table.members.table, "Object:DataArray", "Object:DataArray"},
      {&table.members.table.dataArray, "ObjectContainer:SparseArray", "ObjectContainer:SparseArray"},
      {&table.members.autoTsume, "ObjectContainer:TsumeMappings", "ObjectContainer:TsumeMappings"},
  };
  for (const auto& c : cases) {
    txktest::RecordingStream w(0), k(2);
    c.object->Stream(w);
    c.object->Stream(k);
    EXPECT_EQ(w.Operations(), c.written);
    EXPECT_EQ(k.Operations(), c.walked);
  }
  // Default-constructed values are enough here, since only the keys and their order are checked.
  // In the stream made with 2, the element's P and the side's R are missing, but the element's
  // Data is still visited, so the sides below it can be reached. The other three leaves give both
  // streams the same keys.
  TXK::SparseArray<TXK::MojiKumiData>::Inner inner;
  TXK::SparseElement<TXK::MojiKumiData> element;
  TXK::MojiKumiData data;
  TXK::MojiKumiSideData side;
  TXK::MojiKumiAutoTsumeMapping mapping;
  const struct {
    TXK::MStreamable* object;
    const char* written;
    const char* walked;
  } leaves[] = {
      {&inner, "Integer:Index ObjectContainer:Elements", "Integer:Index ObjectContainer:Elements"},
      {&element, "IntContainer:P Object:Data", "Object:Data"},
      {&data, "ObjectWithDefault:B ObjectWithDefault:A", "ObjectWithDefault:B ObjectWithDefault:A"},
      {&side, "RealContainer:R IntegerWithDefault:P BoolWithDefault:NF", "IntegerWithDefault:P BoolWithDefault:NF"},
      {&mapping, "RealWithDefault:Before RealWithDefault:After Character:Code",
       "RealWithDefault:Before RealWithDefault:After Character:Code"},
  };
  for (const auto& c : leaves) {
    // New recorders for each object, because the calls of one object must not run into the string
    // compared for the next.
    txktest::RecordingStream w(0), k(2);
    c.object->Stream(w);
    c.object->Stream(k);
    EXPECT_EQ(w.Operations(), c.written);
    EXPECT_EQ(k.Operations(), c.walked);
  }
}

}  // namespace
