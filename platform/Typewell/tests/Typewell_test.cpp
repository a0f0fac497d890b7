// The font-engine stand-in reached the way its callers reach it: through the
// broker tables bound by the glue, over the fixture fonts only.
#include "Typewell/Typewell.h"
#include "Typewell/TypewellTesting.h"

#include "Kux/Kux.h"
#include "kuxglue/KuxGlue.h"

#include <gtest/gtest.h>

#include <hb.h>

#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <thread>
#include <fstream>
#include <system_error>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace Kux_T_NMT;
using namespace Typewell;

namespace {

// The fixture folder comes from a macro set by the build, without a trailing slash: users append
// "/" and a file name. SetUp hands it to the engine through QVT_FONT_DIRS.
const std::string kFix = TYPEWELL_FIXTURES;

// fontTools' reading of one fixture: key -> the words after it (cmap lines
// collected apart).
struct Facts {
  // Dump assigns here, so of two lines with the same key the later one stays. Facts that repeat
  // their key need a container of their own, as cmap and axis lines have.
  std::map<std::string, std::vector<std::string>> values;
  // Character code to glyph id, ordered by code, so a walk over it visits the characters in
  // ascending order.
  std::map<uint32_t, int32_t> cmap;
  // One entry per axis line, in the order printed. The word at index 2 is the axis's default
  // value, which the dictionary test compares with the engine's design vector.
  std::vector<std::vector<std::string>> axes;
  // Joins the words again with single spaces, so a family name such as "Fixture Sans" comes back
  // whole although Dump split it. A key the dump did not print throws std::out_of_range from at()
  // and fails the test.
  std::string Str(const std::string& k) const {
    std::string s;
    for (const auto& w : values.at(k)) s += (s.empty() ? "" : " ") + w;
    return s;
  }
  // Reads word i of the key as a number: Num("hhea", 1) is the second of the three hhea values. A
  // missing key or word throws instead of answering 0, which could pass for a real metric.
  double Num(const std::string& k, size_t i = 0) const { return std::stod(values.at(k).at(i)); }
};

// Runs the script on one font and sorts its lines by their first word. When the process cannot be
// started, or prints nothing, the result is empty and no error is raised here; a caller that wants
// a clear message checks values.empty() first.
Facts Dump(const std::string& file) {
  // The single quotes keep a font path with spaces one argument for the shell that popen starts.
  std::string cmd = "/usr/bin/python3 " + std::string(TYPEWELL_FIXTURES) + "/../tests/dump_facts.py '" + file + "'";
  Facts f;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return f;
  char buf[4096];
  // The whole output is collected before it is parsed, as a block of 4096 bytes can end in the
  // middle of a line.
  std::string all;
  while (size_t n = fread(buf, 1, sizeof buf, p)) all.append(buf, n);
  pclose(p);
  std::istringstream in(all);
  std::string line;
  while (std::getline(in, line)) {
    // A second stream over the one line keeps the word loop from running on into the next line.
    std::istringstream ls(line);
    std::string key, w;
    ls >> key;
    std::vector<std::string> words;
    while (ls >> w) words.push_back(w);
    // A "cmap 65 2" line becomes cmap[65] = 2, the code being read as decimal. Stored under their
    // common key in values, the cmap lines would overwrite one another and only the last would be
    // left, and the same goes for axes.
    if (key == "cmap")
      f.cmap[uint32_t(std::stoul(words[0]))] = std::stoi(words[1]);
    else if (key == "axis")
      f.axes.push_back(words);
    else
      f.values[key] = words;
  }
  return f;
}

using Obj = YWObject;

// A procedure of a bound table, called with its error raised as CKuxError.
template <class... A>
void Call(KuxProc* (*table)(), int32_t index, A... args) {
  // An ASSERT in a helper leaves the helper, not the test: after a null table the caller goes on
  // with its outputs as it had set them. It also needs the helper to return void, so results
  // travel through pointer arguments.
  KuxProc* t = table();
  ASSERT_NE(t, nullptr);
  // The signature called is built from the argument types as written, not from a declared
  // prototype. Each argument must therefore have the parameter's exact type, which is why callers
  // spell out int32_t(0), uint8_t(1), Obj(nullptr) or a cast to const float*. A plain nullptr or a
  // double would give a different signature without any complaint from the compiler.
  auto p = reinterpret_cast<KuxErrorRef (*)(A...)>(t[index]);
  // A null error passes through; any other is thrown as CKuxError, so a test that expects success
  // needs no check of its own after the call.
  KuxCheck(p(args...));
}
// The raw error of a call (null for success); the caller releases it.
template <class... A>
KuxErrorRef Raw(KuxProc* (*table)(), int32_t index, A... args) {
  // The rule of exact argument types in Call holds here as well. Nothing is thrown, so several
  // errors can be gathered first and examined later.
  auto p = reinterpret_cast<KuxErrorRef (*)(A...)>(table()[index]);
  return p(args...);
}
// Component and ID of an answered error, released after reading.
std::pair<std::string, int32_t> ErrorOf(KuxErrorRef e) {
  // Success reads as an empty component and 0. A test that expects an error and compares the whole
  // pair, or the component, then fails clearly when the call succeeds.
  if (!e) return {"", 0};
  try {
    KuxCheck(e);
  } catch (const CKuxError& x) {
    // The exception is asked whether it has a given ID instead of being read for it, so the IDs 0
    // to 15 are tried in turn. An engine error with a higher ID would come out as "other" and -1,
    // and the loop's bound has to grow with the list of error IDs.
    for (int32_t id = 0; id < 16; ++id)
      if (x.Is("Typewell", id)) return {"Typewell", id};
    // An error of another component, such as the broker's own, ends here and cannot be mistaken
    // for one of the engine's.
    return {"other", -1};
  }
  return {"", 0};
}

// Gives back one count through the bound base table. The slot's answer is ignored, so this cannot
// tell a test whether the object was still alive; the live-object count in TearDown does that.
void Rel(Obj o) { reinterpret_cast<void (*)(Obj)>(GetTypewellBaseProcs()[TypewellBase::kRelease])(o); }
// Answers the object itself when the count was added and null when the engine refuses, as it does
// for released and foreign pointers. A successful call needs one more Rel.
Obj AddRefAnswer(Obj o) { return reinterpret_cast<Obj (*)(Obj)>(GetTypewellBaseProcs()[TypewellBase::kAddRef])(o); }

// A folder for the fonts a test writes, and a font set over it. When it
// goes, the set is released, the fixture fonts' folder is the font folder
// again and the folder is removed.
class OwnFontFolder {
public:
  // mkdtemp writes the final name over the X's in dir_. An empty first character marks a folder
  // that could not be made, which Made() reports and the destructor respects.
  OwnFontFolder() {
    if (!mkdtemp(dir_)) dir_[0] = 0;
  }
  // A test keeps this object as a local, so this runs before the fixture's TearDown. The set must
  // be gone by then, as TearDown counts the live objects.
  ~OwnFontFolder() {
    if (set_) Rel(set_);
    // The environment outlives the test. Without this the variable would go on naming a folder
    // that is removed two lines further down.
    setenv("QVT_FONT_DIRS", kFix.c_str(), 1);
    if (dir_[0]) std::filesystem::remove_all(dir_);
  }
  // A copy would release the same set and remove the same folder a second time.
  OwnFontFolder(const OwnFontFolder&) = delete;
  OwnFontFolder& operator=(const OwnFontFolder&) = delete;

  bool Made() const { return dir_[0] != 0; }
  // Gives the full name of a file in the folder, whether or not the file exists; it is also the
  // one way for a test to learn the folder's own name.
  std::string Path(const char* file) const { return std::string(dir_) + "/" + file; }
  // A new font set that sees only this folder's fonts.
  Obj Set() {
    // The variable has to name this folder before the set is made, and the fonts should be written
    // before that too. Call it once for each object: set_ holds one set, and the destructor
    // releases one.
    setenv("QVT_FONT_DIRS", dir_, 1);
    Call(&GetTypewellFontSetProcs, TypewellFontSet::kNewProc, &set_, uint8_t(1));
    return set_;
  }

private:
  // Must be a writable array, since mkdtemp edits it in place. The template has 26 characters and
  // a terminator, which fit in the 32 places.
  char dir_[32] = "/tmp/typewell-fonts-XXXXXX";
  // Stays null until Set() is called; the destructor then has nothing to release.
  Obj set_ = nullptr;
};

// fontconfig's caches of the test's font folders go to a folder of the
// test's own, removed when the program ends.
class FontCacheEnvironment : public ::testing::Environment {
public:
  // A global environment is set up before the first test runs, so the variable is in place for the
  // first font set as well. If no folder can be made, the variable keeps the value the program was
  // started with.
  void SetUp() override {
    if (mkdtemp(dir_)) setenv("QVT_FONT_CACHE_DIR", dir_, 1);
  }
  void TearDown() override {
    unsetenv("QVT_FONT_CACHE_DIR");
    std::error_code ec;
    // The form with an error code does not throw: a folder that is already gone or cannot be
    // removed does not turn a passed test program into a failed one.
    std::filesystem::remove_all(dir_, ec);
  }

private:
  char dir_[40] = "/tmp/typewell-fontcache-XXXXXX";
};
::testing::Environment* const kFontCache = ::testing::AddGlobalTestEnvironment(new FontCacheEnvironment);

// Gives each test a started broker and engine and one font set over the fixtures, and fails a test
// that leaves engine objects behind. Tests therefore pair every object they receive, dictionaries,
// instances, encodings and translators alike, with a Rel.
class TypewellTest : public ::testing::Test {
protected:
  // The order matters: the font folder is named before the engine starts, the engine registers
  // with the broker before the glue initialises over the same lookup, and the glue's tables are
  // needed for the first call, the one that makes the set.
  void SetUp() override {
    setenv("QVT_FONT_DIRS", kFix.c_str(), 1);
    lookup_ = Kux::Start();
    ASSERT_TRUE(Typewell::Start(lookup_));
    ASSERT_EQ(KuxServicesInit(lookup_), 1);
    // Taken before set_ is made, so that the comparison in TearDown covers the set as well and
    // expects the same number once it is released.
    live_ = Typewell::testing::LiveObjects();
    Call(&GetTypewellFontSetProcs, TypewellFontSet::kNewProc, &set_, uint8_t(1));
  }
  void TearDown() override {
    // The set goes first, since it would count as a leak, and the glue's services end last, since
    // Rel needs the base table.
    Rel(set_);
    // A test that stops at a failed ASSERT while holding objects reports a leak here too. The
    // first failure is then the one to look at, and the leak its consequence.
    EXPECT_EQ(Typewell::testing::LiveObjects(), live_) << "objects leaked";
    KuxServicesTerminate();
  }
  // FindFont with (script, variant, technology) in set (the fixture's own
  // when none); null when nothing found.
  Obj Find(const char* name, int32_t script, int32_t variant, int32_t tech, Obj set = nullptr) {
    // The answer starts as null and is also null when nothing matches, because the engine does not
    // treat an unsuccessful search as an error. Errors, such as an unknown variant, are thrown by
    // Call.
    Obj font = nullptr;
    KuxStringAtomRef atom = nullptr;
    // The order of the last three arguments is script, variant, technology. A font found comes
    // with a count for the caller, whichever set it was found in.
    Call(&GetTypewellFontSetProcs, TypewellFontSet::kFindFont, set ? set : set_, name, &font, &atom, script, variant,
         tech);
    // The name atom is not wanted here, but it comes with a count. The temporary holder takes that
    // count over and is gone at the end of the statement.
    if (atom) CKuxStringAtom(atom, true);
    return font;
  }
  // Reads any of the dictionary's name procedures, as they share one signature. The flag decides
  // both the form of the text and the unit in which capacity and length are counted.
  std::string Name(Obj font, int32_t method, int32_t flag = 0) {
    if (flag == kNameUTF16) {
      // For UTF-16 the capacity is given in units, not bytes, and n comes back in units as well.
      char16_t buf[kNameBufferUnits];
      int32_t n = 0;
      Call(&GetTypewellFontDictProcs, method, font, static_cast<void*>(buf), kNameBufferUnits, flag, &n);
      std::string s;
      // Keeps the low byte of each unit, which is enough for the plain ASCII names of the
      // fixtures. A name with other characters would be garbled here and not in the engine.
      for (int32_t i = 0; i < n; ++i) s += char(buf[i]);
      return s;
    }
    char buf[256];
    int32_t n = 0;
    Call(&GetTypewellFontDictProcs, method, font, static_cast<void*>(buf), int32_t(sizeof buf), flag, &n);
    // The length comes from n and not from a terminator, so the text compared is exactly what the
    // engine says it wrote.
    return std::string(buf, size_t(n));
  }
  // Serves the dictionary procedures that answer a single integer. The -1 shows up in the
  // comparison when a procedure succeeds without writing its output.
  int32_t IntFact(Obj font, int32_t method) {
    int32_t v = -1;
    Call(&GetTypewellFontDictProcs, method, font, &v);
    return v;
  }
  // Makes an instance that scales one em to size units, without design values. The caller releases
  // the instance; the encoding is dealt with here.
  Obj Instance(Obj font, float size, int32_t vertical, int32_t encodingId = kEncodingUTF16) {
    Obj enc = nullptr, inst = nullptr;
    Call(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, &enc, encodingId);
    // The matrix is a uniform scale without shear or offset: with size 12 a point (0.5, 1) in ems
    // lands at (6, 12).
    float m[6] = {size, 0, 0, size, 0, 0};
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kNewFontInstance, &inst, font,
         static_cast<const float*>(m), vertical, enc, static_cast<const float*>(nullptr), int32_t(0), int32_t(15));
    // The instance holds a count of its own on the encoding, so the caller's can go at once and
    // each test has just the instance to release.
    Rel(enc);
    return inst;
  }

  ::KuxLookupProc lookup_ = nullptr;
  // The set over the fixture folder, made in SetUp and released in TearDown; tests must not
  // release it.
  Obj set_ = nullptr;
  // The number of live objects before set_ was made, the mark to which TearDown expects the engine
  // to return.
  int32_t live_ = 0;
};

// Checks that a caller can use any slot of a bound table without testing it for null: procedures
// the engine does not carry out are bound as well and answer an error that names them.
TEST_F(TypewellTest, EveryTableBindsAndUnbuiltProceduresAnswerNotSupported) {
  // Walks the glue's own list of tables, so a table added there is covered without a change here.
  // The method name is printed for an empty slot.
  for (const auto& t : kTypewellTables) {
    SCOPED_TRACE(t.iface);
    KuxProc* table = t.accessor();
    ASSERT_NE(table, nullptr);
    for (int32_t i = 0; i < t.count; ++i) EXPECT_NE(table[i], nullptr) << t.entries[i].method;
  }
  try {
    Call(&GetTypewellFontSetProcs, TypewellFontSet::kFindCMap, set_);
    // Reached when Call returns without throwing; without this line a procedure that quietly
    // succeeded would pass the test.
    ADD_FAILURE() << "no error";
  } catch (const CKuxError& e) {
    EXPECT_STREQ(e.what(), "not supported: FindCMap");
    // The text is meant for people, while the ID is what callers test, so both are checked.
    EXPECT_TRUE(e.Is("Typewell", kErrNotSupported));
  }
  try {
    Call(&GetTypewellNewTextProcs, TypewellNewText::kNewCPText);
    ADD_FAILURE() << "no error";
  } catch (const CKuxError& e) {
    EXPECT_STREQ(e.what(), "not supported: NewCPText");
  }
}

TEST_F(TypewellTest, FindTable) {
  // The expected fonts follow the list's path order: Astral, CFF, Mincho, Sans-Bold, Sans-Regular,
  // Var. A search for Roman script gives FixtureCFF-Regular, the first to cover it; limited to
  // TrueType it moves on to FixtureSans-Bold. PostScript names must match exactly, while full
  // names match whatever the case, spaces and hyphens: "Fixture-SansRegular" finds
  // FixtureSans-Regular.
  struct Case {
    const char* name;
    int32_t script, variant, tech;
    const char* expectPS;  // null: nothing found
  } cases[] = {
      {"FixtureSans-Regular", kAny, kSearchPostScriptName, kAny, "FixtureSans-Regular"},
      {"FixtureSans-Bold", kAny, kSearchPostScriptName, kTechTrueType, "FixtureSans-Bold"},
      {"fixturesans-bold", kAny, kSearchPostScriptName, kAny, nullptr},  // exact only
      {"fixture sans bold", kAny, kSearchFullName, kAny, "FixtureSans-Bold"},
      {"Fixture-SansRegular", kAny, kSearchFullName, kAny, "FixtureSans-Regular"},
      {"FixtureCFF-Regular", kAny, kSearchPostScriptName, kTechOpenTypeCFF, "FixtureCFF-Regular"},
      {"FixtureCFF-Regular", kAny, kSearchPostScriptName, kTechTrueType, nullptr},  // excluded
      {"FixtureSans-Regular", kScriptJapanese, kSearchPostScriptName, kAny, nullptr},
      {"NoSuchFont", kAny, kSearchPostScriptName, kAny, nullptr},
      {"NoSuchFont", kAny, kSearchFullName, kAny, nullptr},
      {nullptr, kScriptJapanese, kSearchPostScriptName, kAny, "FixtureMincho-Regular"},  // null: variant 2
      {"ignored", kScriptJapanese, kSearchScriptDefault, kAny, "FixtureMincho-Regular"},
      {"ignored", kScriptRoman, kSearchScriptDefault, kAny, "FixtureCFF-Regular"},  // first in path order
      {"ignored", kScriptRoman, kSearchScriptDefault, kTechTrueType, "FixtureSans-Bold"},
      {"ignored", kScriptArabic, kSearchScriptDefault, kAny, nullptr},
      {"ignored", kAny, kSearchAnyFont, kAny, "FixtureAstral-Regular"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    SCOPED_TRACE(c.variant);
    // The name is passed even where the variant does not use it: the rows with "ignored" show that
    // a script search or a search for any font pays no heed to it.
    Obj f = Find(c.name, c.script, c.variant, c.tech);
    if (!c.expectPS) {
      EXPECT_EQ(f, nullptr);
      // Nothing was found, so there is nothing to release.
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Name(f, TypewellFontDict::kGetFontName), c.expectPS);
    Rel(f);
  }
  // FindFontSimple: PostScript name, then full name.
  for (const char* n : {"FixtureSans-Bold", "Fixture Sans Bold"}) {
    // Both spellings must lead to the same font. The first is a PostScript name; the second has
    // spaces, fails as a PostScript name and succeeds as a full name.
    Obj f = nullptr;
    KuxStringAtomRef atom = nullptr;
    Call(&GetTypewellFontSetProcs, TypewellFontSet::kFindFontSimple, set_, n, &f, &atom);
    ASSERT_NE(f, nullptr) << n;
    CKuxStringAtom held(atom, true);
    // The atom carries the PostScript name of the font found, not the name asked for, so the
    // search by full name answers "FixtureSans-Bold" here as well.
    EXPECT_STREQ(held.c_str(), "FixtureSans-Bold");
    Rel(f);
  }
}

// The fixture folder holds one file that is no readable font. It must cost neither the other fonts
// nor the stability of the list, and must leave a line in the trace that names it.
TEST_F(TypewellTest, DamagedFileIsSkippedAndTracedAndListsAreStable) {
  bool seen = false;
  // Looks for the file name in any line, so the wording of the trace is free to change.
  for (const auto& line : Typewell::testing::Trace())
    seen = seen || line.find("Damaged-Regular.ttf") != std::string::npos;
  EXPECT_TRUE(seen);
  EXPECT_EQ(Find("Damaged-Regular", kAny, kSearchFullName, kAny), nullptr);
  // A second font set answers the same fonts in the same order.
  Obj other = nullptr;
  Call(&GetTypewellFontSetProcs, TypewellFontSet::kNewProc, &other, uint8_t(1));
  for (int32_t script : {kScriptRoman, kScriptJapanese}) {
    // A null name with the script variant takes the first font in the list that covers the script,
    // which makes the answer depend on the list's order. Two sets agreeing on it is the point
    // here.
    Obj a = Find(nullptr, script, kSearchScriptDefault, kAny);
    Obj b = nullptr;
    KuxStringAtomRef atom = nullptr;
    Call(&GetTypewellFontSetProcs, TypewellFontSet::kFindFont, other, static_cast<const char*>(nullptr), &b, &atom,
         script, int32_t(kSearchScriptDefault), kAny);
    CKuxStringAtom held(atom, true);
    EXPECT_EQ(Name(a, TypewellFontDict::kGetFontName), Name(b, TypewellFontDict::kGetFontName));
    Rel(a);
    Rel(b);
  }
  int32_t s1 = 0, s2 = 0;
  // Sync answers the stamp of the list behind a set. The folders did not change between the two
  // calls, so both sets must stand at the same one.
  Call(&GetTypewellFontSetProcs, TypewellFontSet::kSync, set_, &s1);
  Call(&GetTypewellFontSetProcs, TypewellFontSet::kSync, other, &s2);
  EXPECT_EQ(s1, s2);
  int32_t member = 0;
  Obj f = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  // The font came from set_ and is tested against the other set: membership goes by the font, not
  // by the set that handed it out.
  Call(&GetTypewellFontSetProcs, TypewellFontSet::kMemberTest, other, f, &member);
  EXPECT_EQ(member, 1);
  Rel(f);
  Rel(other);
}

// A private font folder's fontconfig cache has a folder of its own, from
// QVT_FONT_CACHE_DIR or else under the user's cache: fontconfig does not
// complain that it has no writable cache, and a later enumeration of the
// folder reads the cache instead of scanning the fonts again.
TEST_F(TypewellTest, FontFoldersAreCachedInAFolderOfTheirOwn) {
  const char* cacheDir = std::getenv("QVT_FONT_CACHE_DIR");
  // The text is copied at once, because the pointer getenv answers may no longer be good after the
  // setenv calls below. The same is done for XDG_CACHE_HOME.
  const std::string savedCache = cacheDir ? cacheDir : "";
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const std::string savedXdg = xdg ? xdg : "";
  // The first round names the cache folder directly, the second takes that variable away and lets
  // the engine fall back to the user's cache folder. Both must behave the same from there on.
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "QVT_FONT_CACHE_DIR" : "XDG_CACHE_HOME");
    char root[40] = "/tmp/typewell-cacheroot-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    std::string cache;
    if (own) {
      // Only the root exists so far, so the folder itself has to be made on the way. An ampersand
      // must be escaped in XML, the form of fontconfig's configuration, so a name with one and
      // with spaces is the hard case.
      cache = std::string(root) + "/fonts cache & more";
      setenv("QVT_FONT_CACHE_DIR", cache.c_str(), 1);
    } else {
      unsetenv("QVT_FONT_CACHE_DIR");
      // Pointing the user's cache at the temporary root keeps the test from writing into the real
      // one; the engine adds the two folder levels expected below.
      setenv("XDG_CACHE_HOME", root, 1);
      cache = std::string(root) + "/qvt/fontconfig";
    }
    {
      // The inner scope ends the font folder, and with it the set, before the cache root is
      // removed.
      OwnFontFolder folder;
      ASSERT_TRUE(folder.Made());
      // One font in a folder without subfolders: that gives a single cache file, which the count
      // below relies on.
      std::filesystem::copy_file(kFix + "/FixtureSans-Regular.ttf", folder.Path("FixtureSans-Regular.ttf"));
      ::testing::internal::CaptureStderr();
      // The capture spans both the making of the set and the search, so a complaint is caught in
      // whichever of them the fonts are read.
      Obj set = folder.Set();
      Obj font = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny, set);
      const std::string said = ::testing::internal::GetCapturedStderr();
      // fontconfig starts its messages with its own name, so other output on stderr does not fail
      // this first reading.
      EXPECT_EQ(said.find("Fontconfig"), std::string::npos) << said;
      ASSERT_NE(font, nullptr);
      Rel(font);
      std::vector<std::filesystem::path> caches;
      for (const auto& e : std::filesystem::directory_iterator(cache)) caches.push_back(e.path());
      // Exactly one is expected, as fontconfig writes one cache file for each folder it scans; the
      // subscripts below need it too. The check on ".cache-" tells a cache file from any other
      // file left there.
      ASSERT_EQ(caches.size(), 1u);
      EXPECT_NE(caches[0].filename().string().find(".cache-"), std::string::npos) << caches[0];
      struct stat before {};
      // Remembers the file's identity and time before the second reading, to tell a cache that was
      // read from one that was written again.
      ASSERT_EQ(stat(caches[0].c_str(), &before), 0);

      // Another start over the same folder: the same cache file, untouched.
      setenv("QVT_FONT_DIRS", kFix.c_str(), 1);
      // Making a set over the fixture folder first turns the engine away from the private folder.
      // The set after it then has to enumerate the private folder afresh instead of answering from
      // the list already in memory.
      Obj other = nullptr;
      Call(&GetTypewellFontSetProcs, TypewellFontSet::kNewProc, &other, uint8_t(1));
      Rel(other);
      ::testing::internal::CaptureStderr();
      // The folder keeps its name to itself, so it is taken as the parent of a made-up file in it.
      // Calling Set() again would overwrite the set that the folder object has to release.
      setenv("QVT_FONT_DIRS", std::filesystem::path(folder.Path("x")).parent_path().c_str(), 1);
      Call(&GetTypewellFontSetProcs, TypewellFontSet::kNewProc, &other, uint8_t(1));
      // Searching the new set proves that the font is still found when the folder's facts come
      // from the cache.
      font = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny, other);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      ASSERT_NE(font, nullptr);
      Rel(font);
      Rel(other);
      struct stat after {};
      ASSERT_EQ(stat(caches[0].c_str(), &after), 0);
      // The inode would change if a new file were put in the old one's place, and the time,
      // compared to the nanosecond, if the same file were written over. Together they show that
      // nothing was written.
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    std::filesystem::remove_all(root);
  }
  setenv("QVT_FONT_CACHE_DIR", savedCache.c_str(), 1);
  // Here xdg tells only whether the variable was set at the start; its text comes from the copy. A
  // variable that was not set is taken away again and not left empty.
  if (xdg)
    setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
}

// A file rewritten in place leaves its folder's time as it was: the next
// reading of the changed folder still finds the font it now holds, though
// fontconfig's cache of the folder knew the file as no font.
TEST_F(TypewellTest, AFontRewrittenInPlaceIsFoundAgain) {
  // The danger is a cache trusted by the folder's time alone: it would go on saying that the file
  // is no font. The steps put the folder into exactly that state.
  OwnFontFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::string late = folder.Path("Late-Regular.ttf");
  // The damaged bytes go in under the final name, so that a first reading records this very file
  // as no font.
  std::filesystem::copy_file(kFix + "/Damaged-Regular.ttf", late);
  Obj set = folder.Set();
  // This search has a second purpose: it makes sure that the folder was read, and the file judged,
  // before the file changes.
  EXPECT_EQ(Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny, set), nullptr);
  {
    // Truncating and writing the existing file adds and removes no folder entry, so the folder's
    // own time stays as it is. The block closes both streams, which puts all bytes in the file
    // before the engine looks again.
    std::ifstream in(kFix + "/FixtureSans-Regular.ttf", std::ios::binary);
    std::ofstream out(late, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  // The folders are looked at again at most once a second.
  Obj font = nullptr;
  // Up to 200 tries of 50 ms, so about ten seconds in all. That leaves ample room for the engine's
  // pause of one second between looks, while a success ends the wait at once.
  for (int tries = 0; !font && tries < 200; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Obj other = nullptr;
    // Each try makes a set of its own, since an existing set holds on to a list it was given
    // earlier.
    Call(&GetTypewellFontSetProcs, TypewellFontSet::kNewProc, &other, uint8_t(1));
    font = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny, other);
    // The set can go while the font stays: the font found has its own count and does not depend on
    // the set.
    Rel(other);
  }
  ASSERT_NE(font, nullptr);
  Rel(font);
}

// A font's ID is its place in the set's list, the fonts added to the set
// after the folders' fonts; an ID outside the list finds nothing.
TEST_F(TypewellTest, FindFontByIDFollowsTheListOrder) {
  // The PostScript names in path order; the place in this list is the ID expected from the engine.
  const std::vector<std::string> listed = {"FixtureAstral-Regular", "FixtureCFF-Regular",  "FixtureMincho-Regular",
                                           "FixtureSans-Bold",      "FixtureSans-Regular", "FixtureVar-Regular"};
  Obj added = nullptr;
  const std::string path = kFix + "/FixtureSans-Regular.ttf";
  // The added file is one the folder already has. It must still get a place of its own after the
  // six listed fonts, which is ID 6. The dictionary answered is not needed, and releasing it does
  // not take the font out of the set.
  Call(&GetTypewellFontSetProcs, TypewellFontSet::kAddFont, set_, path.c_str(), &added);
  Rel(added);
  // Runs from -1 to 7: IDs 0 to 5 are the folder's fonts, 6 is the added one, and -1 and 7 lie
  // just outside on either side. Those two answer null without an error.
  for (int32_t id = -1; id <= int32_t(listed.size()) + 1; ++id) {
    Obj font = nullptr;
    Call(&GetTypewellFontSetProcs, TypewellFontSet::kFindFontByID, set_, id, &font);
    if (id < 0 || id > int32_t(listed.size())) {
      EXPECT_EQ(font, nullptr) << id;
      continue;
    }
    ASSERT_NE(font, nullptr) << id;
    const std::string want = id < int32_t(listed.size()) ? listed[size_t(id)] : "FixtureSans-Regular";
    EXPECT_EQ(Name(font, TypewellFontDict::kGetFontName), want) << id;
    Rel(font);
  }
  // The address of the test object is a valid pointer to something that is no engine object. Below
  // it is passed as the set, while the variable itself serves as the output.
  Obj font = reinterpret_cast<Obj>(this);
  EXPECT_EQ(ErrorOf(Raw(&GetTypewellFontSetProcs, TypewellFontSet::kFindFontByID, set_, int32_t(0),
                        static_cast<Obj*>(nullptr))),
            std::make_pair(std::string("Typewell"), int32_t(kErrBadParameter)));
  EXPECT_EQ(ErrorOf(Raw(&GetTypewellFontSetProcs, TypewellFontSet::kFindFontByID, font, int32_t(0), &font)),
            std::make_pair(std::string("Typewell"), int32_t(kErrBadObject)));
}

// The ideographic baseline and the em box's centre through the instance's
// matrix, y up.
TEST_F(TypewellTest, BaselineDeltas) {
  Obj font = Find("FixtureMincho-Regular", kAny, kSearchPostScriptName, kAny);
  ASSERT_NE(font, nullptr);
  // Size 1 gives the em values themselves and size 12 shows that they pass through the matrix:
  // -0.12 becomes -1.44, and 0.38 becomes 4.56. The centre lies half an em above the baseline,
  // -0.12 + 0.5 = 0.38.
  for (float size : {1.0f, 12.0f}) {
    Obj inst = Instance(font, size, 0);
    float deltas[2] = {};
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetBaselineDeltas, inst, static_cast<float*>(deltas));
    EXPECT_FLOAT_EQ(deltas[0], -0.12f * size);
    EXPECT_FLOAT_EQ(deltas[1], 0.38f * size);
    EXPECT_EQ(ErrorOf(Raw(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetBaselineDeltas, inst,
                          static_cast<float*>(nullptr))),
              std::make_pair(std::string("Typewell"), int32_t(kErrBadParameter)));
    Rel(inst);
  }
  float deltas[2];
  // A font is a live object of the wrong kind, so it must be refused as a bad object just like a
  // pointer that is no object.
  EXPECT_EQ(ErrorOf(Raw(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetBaselineDeltas, font,
                        static_cast<float*>(deltas))),
            std::make_pair(std::string("Typewell"), int32_t(kErrBadObject)));
  Rel(font);
}

// Compares the engine with an independent reader of the same files, so no expected numbers are
// kept here and a changed fixture needs no change in the test.
TEST_F(TypewellTest, DictionaryFactsEqualFontToolsReading) {
  for (const char* file : {"FixtureSans-Regular.ttf", "FixtureSans-Bold.ttf", "FixtureCFF-Regular.otf",
                           "FixtureVar-Regular.ttf", "FixtureMincho-Regular.ttf", "FixtureAstral-Regular.ttf"}) {
    SCOPED_TRACE(file);
    Facts ft = Dump(kFix + "/" + file);
    // Stops with a plain reason when Python, fontTools or the script is missing; the lookups below
    // would otherwise throw for a missing key.
    ASSERT_FALSE(ft.values.empty()) << "fontTools dump failed";
    // The string that Str answers is a temporary. It lives until the end of this whole statement,
    // so the pointer holds for the call and must not be kept beyond it.
    Obj f = Find(ft.Str("ps").c_str(), kAny, kSearchPostScriptName, kAny);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Name(f, TypewellFontDict::kGetFontName), ft.Str("ps"));
    EXPECT_EQ(Name(f, TypewellFontDict::kGetFamilyName), ft.Str("family"));
    // Style and family are also read as UTF-16, which takes the other branch of Name with its
    // capacity counted in units.
    EXPECT_EQ(Name(f, TypewellFontDict::kGetStyleName, kNameUTF16), ft.Str("style"));
    EXPECT_EQ(Name(f, TypewellFontDict::kGetFamilyName, kNameUTF16), ft.Str("family"));
    EXPECT_EQ(Name(f, TypewellFontDict::kGetFullName), ft.Str("full"));
    EXPECT_EQ(IntFact(f, TypewellFontDict::kGetUnitsPerEm), ft.Num("upem"));
    EXPECT_EQ(IntFact(f, TypewellFontDict::kGetNumGlyphs), ft.Num("glyphs"));
    EXPECT_EQ(IntFact(f, TypewellFontDict::kGetNotdefGlyphID), 0);
    float a = 0, d = 0, g = 0;
    // The three outputs are ascender, descender and line gap, in the order in which the script
    // prints the hhea values, and in font units, not scaled to an em.
    Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetHorizontalMetrics, f, &a, &d, &g);
    EXPECT_EQ(a, ft.Num("hhea", 0));
    EXPECT_EQ(d, ft.Num("hhea", 1));
    EXPECT_EQ(g, ft.Num("hhea", 2));
    float pos = 0, thick = 0;
    Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetUnderlineInfo, f, &pos, &thick);
    EXPECT_EQ(pos, ft.Num("underline", 0));
    EXPECT_EQ(thick, ft.Num("underline", 1));
    float box[4];
    Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetFontBBox, f, static_cast<float*>(box));
    // Left, bottom, right and top in font units, compared in the order the dump gives them.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], ft.Num("bbox", size_t(i))) << i;
    int32_t fsType = int32_t(ft.Num("fsType"));
    // In OS/2 fsType the value 2 in the low four bits means that embedding is restricted. So 2
    // gives 0, and 0, 4 or 8 give 1; bits above the low four do not count.
    EXPECT_EQ(IntFact(f, TypewellFontDict::kGetPermissions), (fsType & 0xF) == 2 ? 0 : 1);
    // Code-page bits: 0 gives 1252, 17 gives 932.
    uint32_t bits = uint32_t(ft.Num("codepages"));
    // Only the two bits known here are counted, whatever else the font claims. A font with both,
    // 0x20001, is expected to answer two code pages.
    int32_t n = IntFact(f, TypewellFontDict::kGetNumCodePages);
    EXPECT_EQ(n, __builtin_popcount(bits & ((1u << 0) | (1u << 17))));
    if (n > 0) {
      int32_t cp = 0;
      Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetNthCodePage, f, int32_t(0), &cp);
      // With both bits set 1252 comes first, as the pages are listed by ascending bit; 932 is
      // first only where bit 0 is missing.
      EXPECT_EQ(cp, (bits & 1) ? 1252 : 932);
    }
    // Design axes.
    EXPECT_EQ(IntFact(f, TypewellFontDict::kGetNumDesignAxes), int32_t(ft.axes.size()));
    if (!ft.axes.empty()) {
      // The zeros are part of the request: the procedure fills in defaults but keeps a value that
      // is already set, so leftover numbers in this array would come back as if they were the
      // font's.
      float dv[4] = {};
      int32_t count = 0;
      Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetDefaultDesignVector, f, static_cast<float*>(dv), int32_t(4),
           &count);
      // Stops before dv[0] is used if the count is wrong. The check also says that a fixture with
      // axes has just one.
      ASSERT_EQ(count, 1);
      EXPECT_EQ(dv[0], std::stof(ft.axes[0][2]));
    }
    // Features in table order (GSUB, then GPOS).
    std::vector<std::string> tags;
    int32_t nf = IntFact(f, TypewellFontDict::kGetNumFeatures);
    for (int32_t i = 0; i < nf; ++i) {
      // Four letters and a terminator, which the procedure must write, because the string pushed
      // below is read up to it.
      char tag[5];
      Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetNthFeature, f, i, static_cast<char*>(tag));
      tags.push_back(tag);
    }
    // A font without layout features has no such line in the dump, and then an empty list is
    // expected.
    auto want = ft.values.count("features") ? ft.values.at("features") : std::vector<std::string>{};
    // Both lists are sorted before they are compared, so the check covers which tags there are and
    // how often each occurs, but not their order.
    std::sort(tags.begin(), tags.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(tags, want);
    int32_t alternates = -1;
    // Glyph -1 with no feature, script or language asks about the face as a whole, unlike the test
    // further down that asks for one glyph under one feature.
    Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetNumAlternates, f, &alternates, int32_t(-1),
         static_cast<const char*>(nullptr), static_cast<const char*>(nullptr), static_cast<const char*>(nullptr));
    EXPECT_EQ(alternates, ft.Num("alternates"));
    // The line is there for fonts with glyph classes only. Its words are the classes of glyph 0,
    // 1, 2 and so on, so asking for the ids in that order makes the two lists line up.
    if (ft.values.count("classes")) {
      const auto& cls = ft.values.at("classes");
      std::vector<int32_t> glyphs(cls.size()), got(cls.size());
      for (size_t i = 0; i < cls.size(); ++i) glyphs[i] = int32_t(i);
      Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetGlyphClassValues, f,
           static_cast<const int32_t*>(glyphs.data()), int32_t(glyphs.size()), got.data());
      for (size_t i = 0; i < cls.size(); ++i) EXPECT_EQ(got[i], std::stoi(cls[i])) << "glyph " << i;
    }
    Rel(f);
  }
}

TEST_F(TypewellTest, TechnologyAndOutlineFacts) {
  struct Case {
    const char* ps;
    int32_t tech;
    int32_t script;
    // Whether the font has vertical metrics of its own; of these three fixtures only the Mincho
    // one is expected to.
    int32_t vertMetrics;
  } cases[] = {{"FixtureSans-Regular", kTechTrueType, kScriptRoman, 0},
               {"FixtureCFF-Regular", kTechOpenTypeCFF, kScriptRoman, 0},
               {"FixtureMincho-Regular", kTechTrueType, kScriptJapanese, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ps);
    Obj f = Find(c.ps, kAny, kSearchPostScriptName, kAny);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(IntFact(f, TypewellFontDict::kGetFontTechnology), c.tech);
    EXPECT_EQ(IntFact(f, TypewellFontDict::kGetWritingScript), c.script);
    EXPECT_EQ(IntFact(f, TypewellFontDict::kHasOutlines), 1);
    EXPECT_EQ(IntFact(f, TypewellFontDict::kCJKHasPropVertMetrics), c.vertMetrics);
    Rel(f);
  }
}

// Each character is looked up alone and then all of them in one run, so the two lookup procedures
// are held to the same cmap. The Astral fixture brings in characters that need two UTF-16 units.
TEST_F(TypewellTest, GlyphLookupAndWidthsEqualCmapAndMetrics) {
  for (const char* file : {"FixtureSans-Regular.ttf", "FixtureMincho-Regular.ttf", "FixtureAstral-Regular.ttf"}) {
    SCOPED_TRACE(file);
    Facts ft = Dump(kFix + "/" + file);
    Obj f = Find(ft.Str("ps").c_str(), kAny, kSearchPostScriptName, kAny);
    ASSERT_NE(f, nullptr);
    Obj inst = Instance(f, 12.0f, 0);
    // Gathers the text and the expected glyphs of the single lookups for the lookup of the whole
    // run below.
    std::u16string all;
    std::vector<int32_t> want;
    for (auto [cp, gid] : ft.cmap) {
      std::u16string u;
      // Characters beyond U+FFFF become a surrogate pair. U+1F600 leaves 0xF600 after the
      // subtraction; its upper bits give 0xD83D and its lower ten bits 0xDE00.
      if (cp >= 0x10000) {
        u += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        u += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        u += char16_t(cp);
      }
      int32_t glyph = -1, used = 0;
      Obj mapped = nullptr;
      // Text goes in as bytes with a length in bytes, two for each unit in the machine's own byte
      // order.
      Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphID, inst,
           reinterpret_cast<const uint8_t*>(u.data()), int32_t(u.size() * 2), &glyph, &used, &mapped);
      EXPECT_EQ(glyph, gid) << "U+" << std::hex << cp;
      // The whole character must be used up: two bytes for a single unit, four for a surrogate
      // pair.
      EXPECT_EQ(used, int32_t(u.size() * 2));
      EXPECT_NE(mapped, nullptr);
      // The font that supplied the glyph comes with a count for each character, so it is released
      // inside the loop.
      Rel(mapped);
      all += u;
      want.push_back(gid);
    }
    // A character without a glyph gives glyph 0 and does not end the run, so the run has one glyph
    // more than the cmap has entries.
    all += u'\x4e00';  // a character none of them has
    want.push_back(0);
    // Four places more than needed, so that a count that is too high shows as such instead of
    // being cut off by the capacity.
    std::vector<int32_t> got(want.size() + 4, -1);
    int32_t n = 0, used = 0;
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphIDs, inst,
         reinterpret_cast<const uint8_t*>(all.data()), int32_t(all.size() * 2), got.data(), int32_t(got.size()), &n,
         &used);
    ASSERT_EQ(n, int32_t(want.size()));
    EXPECT_EQ(used, int32_t(all.size() * 2));
    got.resize(size_t(n));
    EXPECT_EQ(got, want);

    // Advances at the instance size, horizontal and (where present) vertical.
    const auto& adv = ft.values.at("advances");
    for (size_t g = 0; g < adv.size(); ++g) {
      float x = 0, y = 0;
      Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, inst, int32_t(g), &x, &y);
      // Font units times size over units per em: 511 units at size 12 in an em of 1000 are 6.132.
      // The tolerance is one step of FreeType's 26.6 fixed-point numbers.
      EXPECT_NEAR(x, std::stod(adv[g]) * 12.0 / ft.Num("upem"), 1.0 / 64) << "glyph " << g;
      EXPECT_EQ(y, 0.0f);
    }
    Rel(inst);
    // Only a font with vertical metrics has this line. The advance then appears in y, as a
    // positive number although the pen moves down.
    if (ft.values.count("vadvances")) {
      Obj vinst = Instance(f, 20.0f, 1);
      int32_t dir = -1;
      Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWritingDirection, vinst, &dir);
      EXPECT_EQ(dir, 1);
      const auto& vadv = ft.values.at("vadvances");
      for (size_t g = 0; g < vadv.size(); ++g) {
        float x = 0, y = 0;
        Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, vinst, int32_t(g), &x, &y);
        EXPECT_NEAR(y, std::stod(vadv[g]) * 20.0 / ft.Num("upem"), 1.0 / 64) << "glyph " << g;
      }
      Rel(vinst);
    }
    Rel(f);
  }
}

// The same bytes are read under two encodings to show that the encoding of the instance, and not
// the text, decides how many bytes make a character.
TEST_F(TypewellTest, SingleByteEncodingAndIncompleteInput) {
  Obj f = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj inst = Instance(f, 10.0f, 0, kEncodingSingleByte);
  const uint8_t bytes[] = {'A', 0xE9};
  int32_t glyph = -1, used = 0;
  // Passes the second byte alone: 0xE9 is é in the Western code page and must give its glyph, 10,
  // from one byte.
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphID, inst, bytes + 1, int32_t(1), &glyph, &used,
       static_cast<Obj*>(nullptr));
  EXPECT_EQ(glyph, 10);
  EXPECT_EQ(used, 1);
  Rel(inst);
  // One byte of a UTF-16 unit: nothing used, glyph 0.
  Obj uinst = Instance(f, 10.0f, 0);
  // glyph and used still hold 10 and 1 from the call before, so the zeros below prove that the
  // engine writes both outputs even when it can use nothing of the input.
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphID, uinst, bytes, int32_t(1), &glyph, &used,
       static_cast<Obj*>(nullptr));
  EXPECT_EQ(glyph, 0);
  EXPECT_EQ(used, 0);
  Rel(uinst);
  Rel(f);
}

TEST_F(TypewellTest, SyntheticAndSubstituteDictionaries) {
  // One base font serves for both derived kinds: a synthetic bold, which changes the metrics, and
  // a substitute, which changes only the name it answers. The base must stay as it was.
  Obj base = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj values = nullptr, bold = nullptr, sub = nullptr;
  Call(&GetTypewellFontDictProcs, TypewellFontDict::kFontValuesNew, &values);
  Call(&GetTypewellFontDictProcs, TypewellFontDict::kNewSyntheticFont, &bold, base, int32_t(kSyntheticBold), kAny, 0.0f,
       0.0f, values);
  // The style is asked for as kSyntheticBold but answered as a bit, kSyntheticBitBold, as
  // synthetic styles are held as bits and can be combined.
  EXPECT_EQ(IntFact(bold, TypewellFontDict::kGetSyntheticStyle), kSyntheticBitBold);
  EXPECT_EQ(IntFact(base, TypewellFontDict::kGetSyntheticStyle), 0);
  Obj plainInst = Instance(base, 10.0f, 0), boldInst = Instance(bold, 10.0f, 0);
  for (int32_t g : {1, 2, 5}) {
    float px = 0, py = 0, bx = 0, by = 0;
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, plainInst, g, &px, &py);
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, boldInst, g, &bx, &by);
    // Emboldening adds the same amount to each glyph, whatever its width: the strength in ems
    // times the size of 10.
    EXPECT_NEAR(bx - px, kBoldStrengthEm * 10.0, 1e-4) << g;
  }
  Rel(plainInst);
  Rel(boldInst);

  // The name is put into the values after the bold font was made from them, so it belongs to the
  // substitute alone.
  Call(&GetTypewellFontDictProcs, TypewellFontDict::kFontValuesSetFontName, values, "Wanted-Name");
  Call(&GetTypewellFontDictProcs, TypewellFontDict::kNewSubstituteFont, &sub, base, values);
  EXPECT_EQ(Name(sub, TypewellFontDict::kGetFontName), "Wanted-Name");
  EXPECT_EQ(IntFact(sub, TypewellFontDict::kGetFontStatus), kStatusSubstitute);
  Obj shadow = nullptr;
  Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetShadowFont, sub, &shadow);
  // The shadow is the base object itself and not a copy, so the pointers are equal. It comes with
  // a further count, hence the Rel of its own.
  EXPECT_EQ(shadow, base);
  EXPECT_EQ(Name(shadow, TypewellFontDict::kGetFontName), "FixtureSans-Regular");
  Rel(shadow);
  Rel(sub);
  Rel(bold);
  Rel(values);
  Rel(base);
}

TEST_F(TypewellTest, BadInputAnswersErrorsNeverCrashes) {
  Obj f = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj inst = Instance(f, 10.0f, 0);
  // Keeps the pointer of an object that is gone on purpose. The engine must recognise it by
  // looking for it among its live objects, without reading what it points to.
  Obj released = Find("FixtureSans-Bold", kAny, kSearchPostScriptName, kAny);
  Rel(released);
  int32_t v = 0;
  float x = 0, y = 0;
  char small[1];
  int dummy = 0;
  // Points to a plain integer on the stack: a readable address that was never an engine object.
  Obj foreign = reinterpret_cast<Obj>(&dummy);
  // An instance this thread has just used answers as released once it is.
  Obj used = Instance(f, 10.0f, 0);
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, used, int32_t(0), &x, &y);
  Rel(used);
  // The errors are gathered while the list is built, and a braced list is evaluated in order. So
  // the row for the foreign object passes its pointer before later rows hand over &foreign as an
  // output. One row stands for one error ID.
  struct Case {
    const char* what;
    KuxErrorRef err;
    int32_t id;
  } cases[] = {
      {"null font", Raw(&GetTypewellFontDictProcs, TypewellFontDict::kGetNumGlyphs, Obj(nullptr), &v), kErrBadObject},
      {"released font", Raw(&GetTypewellFontDictProcs, TypewellFontDict::kGetNumGlyphs, released, &v), kErrBadObject},
      {"foreign object", Raw(&GetTypewellFontDictProcs, TypewellFontDict::kGetNumGlyphs, foreign, &v), kErrBadObject},
      {"instance as font", Raw(&GetTypewellFontDictProcs, TypewellFontDict::kGetNumGlyphs, inst, &v), kErrBadObject},
      {"instance released after use",
       Raw(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, used, int32_t(0), &x, &y), kErrBadObject},
      {"code page index", Raw(&GetTypewellFontDictProcs, TypewellFontDict::kGetNthCodePage, f, int32_t(5), &v),
       kErrRange},
      {"feature index", Raw(&GetTypewellFontDictProcs, TypewellFontDict::kGetNthFeature, f, int32_t(-1), small),
       kErrRange},
      {"glyph beyond count",
       Raw(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, inst, int32_t(9999), &x, &y), kErrRange},
      {"negative glyph", Raw(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, inst, int32_t(-1), &x, &y),
       kErrRange},
      {"zero name capacity",
       Raw(&GetTypewellFontDictProcs, TypewellFontDict::kGetFontName, f, static_cast<void*>(small), int32_t(0),
           int32_t(0), &v),
       kErrBadParameter},
      {"unknown encoding",
       Raw(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, &foreign, int32_t(99)),
       kErrUnknownEncoding},
      {"bad variant",
       Raw(&GetTypewellFontSetProcs, TypewellFontSet::kFindFont, set_, "x", &foreign,
           static_cast<KuxStringAtomRef*>(nullptr), kAny, int32_t(7), kAny),
       kErrBadParameter},
      {"bad synthetic style",
       Raw(&GetTypewellFontDictProcs, TypewellFontDict::kNewSyntheticFont, &foreign, f, int32_t(9), kAny, 0.0f, 0.0f,
           Obj(nullptr)),
       kErrBadParameter},
  };
  for (const auto& c : cases) {
    // Each error is read and released here, one after the other; none of them was thrown when the
    // calls were made.
    auto [component, id] = ErrorOf(c.err);
    EXPECT_EQ(component, "Typewell") << c.what;
    EXPECT_EQ(id, c.id) << c.what;
  }
  EXPECT_EQ(AddRefAnswer(released), nullptr);
  EXPECT_EQ(AddRefAnswer(foreign), nullptr);
  // This AddRef succeeds and adds a count, which is why f is released twice below.
  EXPECT_EQ(AddRefAnswer(f), f);
  Rel(f);
  Rel(inst);
  Rel(f);
}

}  // namespace

namespace {

// A glyph buffer kept by the callbacks, in input-index space, with a log.
struct TestBuffer {
  // Starts as one glyph at each index. A ligature leaves the indexes it swallowed empty and a
  // multiple substitution puts several glyphs at one index, so the index keeps telling which input
  // character a glyph came from.
  std::vector<std::vector<int32_t>> out;  // per input index
  // One line for each callback in the order of the calls, with indexes and counts but no glyph
  // ids; the tests compare it as a whole.
  std::vector<std::string> log;
  // Large enough to play no part unless a test lowers it, as the one for a full buffer does.
  int32_t room = 1 << 20;  // glyphs the buffer may hold
  // Counts the glyphs over all indexes, as the number of indexes does not change when glyphs are
  // joined or split.
  int32_t Size() const {
    int32_t n = 0;
    for (const auto& o : out) n += int32_t(o.size());
    return n;
  }
  // Replaces the glyph at one index. Like the other callbacks it answers 0 for success and finds
  // its buffer through the client pointer of the request.
  static int32_t One(void* c, int32_t index, int32_t glyph) {
    auto* b = static_cast<TestBuffer*>(c);
    b->log.push_back("one " + std::to_string(index));
    b->out[size_t(index)] = {glyph};
    return 0;
  }
  static int32_t Many(void* c, int32_t index, const int32_t* glyphs, int32_t count) {
    auto* b = static_cast<TestBuffer*>(c);
    b->log.push_back("many " + std::to_string(index) + " " + std::to_string(count));
    // The glyphs take the place of the one already there, hence the -1. For "a i a" with room for
    // 3, splitting i in two gives 3 - 1 + 2 = 4 and is refused. The call has been logged by then,
    // but the buffer stays unchanged.
    if (b->Size() - 1 + count > b->room) return 1;
    b->out[size_t(index)].assign(glyphs, glyphs + count);
    return 0;
  }
  static int32_t Lig(void* c, int32_t first, int32_t count, int32_t glyph) {
    auto* b = static_cast<TestBuffer*>(c);
    b->log.push_back("ligate " + std::to_string(first) + " " + std::to_string(count));
    // The ligature goes to the first index and the others are emptied, not removed. For "fi" at 0
    // that leaves index 0 with the ligature and 1 with nothing, and the glyphs after it keep their
    // indexes.
    b->out[size_t(first)] = {glyph};
    for (int32_t k = 1; k < count; ++k) b->out[size_t(first) + size_t(k)].clear();
    return 0;
  }
  static int32_t LigList(void* c, const int32_t* idx, int32_t count, int32_t glyph) {
    for (int32_t k = 0; k < count; ++k) Lig(c, idx[k], 1, k == 0 ? glyph : 0);
    return 0;
  }
};
// The members are filled by position, so this order has to follow the order in which
// YWFeatureCallbacks declares them.
const YWFeatureCallbacks kCallbacks = {&TestBuffer::One, &TestBuffer::Many, &TestBuffer::Lig, &TestBuffer::LigList};

// One glyph as hb-shape prints it: the glyph id, the cluster, which is the index of the character
// it came from, then offset and advance in font units.
struct Shaped {
  int32_t g, cl;
  double dx, dy, ax, ay;
};

// Shapes a text with the hb-shape program and reads its JSON by searching for the glyph records. A
// missing program or a refused text gives an empty list and no error, so the caller has to check
// for that.
std::vector<Shaped> HbShape(const std::string& font, const std::string& text, const std::string& features,
                            const char* script, const char* lang, const char* dir) {
  // The text is UTF-8: in another locale (the C one of a bare machine)
  // the tool refuses it as an invalid byte sequence.
  std::string cmd = "LC_ALL=C.UTF-8 hb-shape --no-glyph-names --output-format=json --features='" + features +
                    "' --script=" + script + " --language=" + lang + " --direction=" + dir + " '" + font + "' '" +
                    text + "'";
  std::vector<Shaped> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::string all;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) all.append(buf, n);
  pclose(p);
  size_t at = 0;
  while ((at = all.find("{\"g\":", at)) != std::string::npos) {
    // Cleared first, so that a record that cannot be read to its end leaves zeros and not
    // leftovers from memory.
    Shaped s{};
    std::sscanf(all.c_str() + at, "{\"g\":%d,\"cl\":%d,\"dx\":%lf,\"dy\":%lf,\"ax\":%lf,\"ay\":%lf", &s.g, &s.cl, &s.dx,
                &s.dy, &s.ax, &s.ay);
    out.push_back(s);
    // One step beyond the start of this record is enough for the next search to find the following
    // one.
    ++at;
  }
  return out;
}

// Encodes each unit on its own, which is right as long as the text has no surrogate pairs, as the
// texts of the shaping cases have none. U+3042 becomes the bytes E3 81 82.
std::string Utf8(const std::u16string& u) {
  std::string s;
  for (char16_t c : u) {
    if (c < 0x80)
      s += char(c);
    else if (c < 0x800)
      s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
    else
      s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
  }
  return s;
}

// The shaper's Unicode functions give every character the category
// HarfBuzz's own data gives it: the glyphs below 40 that go in as themselves,
// the private-use characters that stand for the others (and their
// neighbours), and characters of other kinds.
TEST(TypewellShapingCharacters, CategoriesAreHarfBuzzsOwn) {
  // A plain test without the engine's fixture: the categories are asked directly, so no broker or
  // font set is needed.
  hb_unicode_funcs_t* own = hb_unicode_funcs_get_default();
  // A combining mark, letters of several scripts, a joiner, a byte-order mark, an emoji and a
  // private-use character near the very end of Unicode.
  std::vector<uint32_t> characters = {0x0301, 0x0627, 0x05D0, 0x0915, 0x200D, 0x3042, 0xFEFF, 0x1F600, 0x10FFFD};
  for (uint32_t u = 0; u < 0x100; ++u) characters.push_back(u);
  // The first private-use area runs from U+E000 to U+F8FF. The range starts 16 before it and ends
  // 16 after it, so a limit that is off by one at either end shows.
  for (uint32_t u = 0xDFF0; u < 0xF910; ++u) characters.push_back(u);
  // The same margin of 16 for plane 15, beginning in the plane before and reaching into plane 16.
  // The noncharacters at the end of plane 15 lie inside the range.
  for (uint32_t u = 0xEFFF0; u < 0x100010; ++u) characters.push_back(u);
  std::vector<uint32_t> differing;
  for (const uint32_t u : characters)
    if (Typewell::testing::ShapingCategoryOf(u) != int32_t(hb_unicode_general_category(own, u))) differing.push_back(u);
  // All differing characters are collected first, so one message gives their number and an example
  // instead of thousands of single failures.
  EXPECT_TRUE(differing.empty()) << differing.size() << " differ, the first U+" << std::hex
                                 << (differing.empty() ? 0 : differing[0]);
}

TEST_F(TypewellTest, ShapingEqualsHarfBuzzsOwnTool) {
  struct Feature {
    const char* tag;
    // Both ends are included, while hb-shape leaves the end of a range out: 1 to 2 here is the
    // same as smcp[1:3] there.
    uint32_t first, last;
  };
  struct Case {
    const char* font;
    const char* ps;
    std::u16string text;
    std::vector<Feature> features;
    std::string hbFeatures;  // the same for hb-shape, after every feature off
    const char* script;
    const char* lang;
    int32_t vertical;
    // The callbacks expected, in order. Kerning moves glyphs without replacing any, so the kerning
    // cases expect none.
    std::vector<std::string> log;
  } cases[] = {
      {"FixtureSans-Regular.ttf",
       "FixtureSans-Regular",
       u"fiafi",
       {{"liga", 0, 4}},
       "liga",
       "latn",
       "en",
       0,
       {"ligate 0 2", "ligate 3 2"}},
      {"FixtureSans-Regular.ttf", "FixtureSans-Regular", u"fiafi", {}, "", "latn", "en", 0, {}},
      {"FixtureSans-Regular.ttf", "FixtureSans-Regular", u"AVA", {{"kern", 0, 2}}, "kern", "latn", "en", 0, {}},
      {"FixtureSans-Regular.ttf", "FixtureSans-Regular", u"AVA", {}, "", "latn", "en", 0, {}},
      {"FixtureSans-Regular.ttf",
       "FixtureSans-Regular",
       u"aaaa",
       {{"smcp", 1, 2}},
       "smcp[1:3]",
       "latn",
       "en",
       0,
       {"one 1", "one 2"}},
      {"FixtureSans-Regular.ttf",
       "FixtureSans-Regular",
       u"aia",
       {{"ccmp", 0, 2}},
       "ccmp",
       "latn",
       "en",
       0,
       {"many 1 2"}},
      {"FixtureSans-Regular.ttf",
       "FixtureSans-Regular",
       u"fiAV",
       {{"liga", 0, 3}, {"kern", 0, 3}},
       "liga,kern",
       "latn",
       "en",
       0,
       {"ligate 0 2"}},
      {"FixtureMincho-Regular.ttf",
       "FixtureMincho-Regular",
       u"\u3042\u65E5",
       {{"vert", 0, 1}},
       "vert",
       "kana",
       "ja",
       1,
       {"one 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.text) + " " + c.hbFeatures);
    Obj f = Find(c.ps, kAny, kSearchPostScriptName, kAny);
    ASSERT_NE(f, nullptr);
    // The fixture has 1000 units to the em, so at this size the engine's numbers can be compared
    // with those of hb-shape without scaling.
    Obj inst = Instance(f, 1000.0f, c.vertical);  // the font's own units
    std::vector<int32_t> ids(c.text.size());
    int32_t n = 0, used = 0;
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphIDs, inst,
         reinterpret_cast<const uint8_t*>(c.text.data()), int32_t(c.text.size() * 2), ids.data(), int32_t(ids.size()),
         &n, &used);
    // A few places more than there are characters, because a substitution can turn one glyph into
    // several.
    std::vector<YWGlyphRecord> recs(ids.size() + 4);
    for (size_t k = 0; k < ids.size(); ++k) recs[k] = {ids[k], 0, 0, 0, 0};
    // The tags stand one after the other without separators, four letters each, as in "ligakern".
    // The ranges hold two numbers for each feature in the same order, and values one.
    std::string tags;
    std::vector<uint32_t> ranges;
    std::vector<int32_t> values;
    for (const auto& ft : c.features) {
      tags += ft.tag;
      ranges.push_back(ft.first);
      ranges.push_back(ft.last);
      values.push_back(-1);
    }
    YWFeatureRequest req{};
    req.numFeatures = int32_t(c.features.size());
    req.tags = tags.data();
    req.ranges = ranges.data();
    req.values = values.data();
    // Script and language are four bytes without a terminator, so they are copied and not assigned
    // as strings. The request takes OpenType's language tags, padded with a space, while hb-shape
    // takes "ja" and "en".
    std::memcpy(req.script, c.script == std::string("kana") ? "kana" : "latn", 4);
    std::memcpy(req.language, c.lang == std::string("ja") ? "JAN " : "ENG ", 4);
    req.callbacks = &kCallbacks;
    TestBuffer tb;
    // The client's buffer starts out with the same glyphs as the records. The engine changes the
    // records itself and reports each substitution, and the client follows with its own copy.
    tb.out.resize(ids.size());
    for (size_t k = 0; k < ids.size(); ++k) tb.out[k] = {ids[k]};
    req.client = &tb;
    int32_t done = 0, needed = 0;
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, inst, recs.data(), n,
         int32_t(recs.size()), static_cast<const YWFeatureRequest*>(&req), &done, &needed);
    ASSERT_EQ(done, 1);
    // Checks the reports by themselves; the comparison further down checks that they lead to the
    // right glyphs.
    EXPECT_EQ(tb.log, c.log);

    // HarfBuzz applies features such as liga and kern by default. They are switched off first, and
    // those of the case come after them in the list, where a later setting overrides an earlier
    // one.
    std::string off = "-ccmp,-liga,-salt,-smcp,-kern,-vert";
    auto want = HbShape(kFix + "/" + c.font, Utf8(c.text), off + (c.hbFeatures.empty() ? "" : "," + c.hbFeatures),
                        c.script, c.lang, c.vertical ? "ttb" : "ltr");
    ASSERT_FALSE(want.empty()) << "hb-shape";
    // Flattens the client's buffer. Empty indexes drop out: "fiafi" with liga leaves glyphs at 0,
    // 2 and 3, which are the clusters that HarfBuzz reports.
    std::vector<std::pair<int32_t, int32_t>> got;  // glyph, cluster
    for (size_t k = 0; k < tb.out.size(); ++k)
      for (int32_t g : tb.out[k]) got.emplace_back(g, int32_t(k));
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(needed, int32_t(want.size()));
    for (size_t k = 0; k < want.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k].first, want[k].g);
      EXPECT_EQ(got[k].second, want[k].cl);
      EXPECT_EQ(recs[k].glyphID, want[k].g);
      EXPECT_NEAR(recs[k].xAdvance, want[k].ax, 1e-3);
      // The engine counts a vertical advance as positive going down, HarfBuzz as negative, hence
      // the sign. Offsets have the same sign in both.
      EXPECT_NEAR(-recs[k].yAdvance, want[k].ay, 1e-3);
      EXPECT_NEAR(recs[k].x, want[k].dx, 1e-3);
      EXPECT_NEAR(recs[k].y, want[k].dy, 1e-3);
    }
    Rel(inst);
    Rel(f);
  }
}

// A request for one feature over range in Latin text of the default
// language, through the test callbacks.
YWFeatureRequest OneFeature(const char* tag, const uint32_t* range) {
  // The tag and the range are kept as pointers, so both must live as long as the request is in
  // use. The client is left null, and the caller has to set it before shaping.
  YWFeatureRequest req{};
  req.numFeatures = 1;
  req.tags = tag;
  req.ranges = range;
  std::memcpy(req.script, "latn", 4);
  std::memcpy(req.language, "dflt", 4);
  req.callbacks = &kCallbacks;
  return req;
}

// Covers the two ways a run can fail for lack of room, the caller's records being too few and the
// client's buffer being full, and shows that both are answers and not errors.
TEST_F(TypewellTest, ShapingIntoABufferOneGlyphTooSmall) {
  Obj f = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj inst = Instance(f, 10.0f, 0);
  const uint32_t range[] = {0, 2};
  YWFeatureRequest req = OneFeature("ccmp", range);
  // Fills the records and the client's buffer anew on each call, so a try that failed half-way has
  // no influence on the next.
  auto run = [&](int32_t capacity, TestBuffer& tb, std::vector<YWGlyphRecord>& recs) {
    recs.assign(size_t(capacity), YWGlyphRecord{});
    recs[0].glyphID = 4, recs[1].glyphID = 6, recs[2].glyphID = 4;  // a i a
    tb.out = {{4}, {6}, {4}};
    req.client = &tb;
    // Neither -1 is a possible answer, so the comparisons also show that both outputs were
    // written.
    int32_t done = -1, needed = -1;
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, inst, recs.data(), int32_t(3), capacity,
         static_cast<const YWFeatureRequest*>(&req), &done, &needed);
    return std::make_pair(done, needed);
  };
  TestBuffer small, big;
  std::vector<YWGlyphRecord> r1, r2;
  // Three glyphs fit before shaping, but ccmp splits i in two. The engine answers done 0 and the
  // number it would need.
  auto [done1, needed1] = run(3, small, r1);  // the run grows to four glyphs
  EXPECT_EQ(done1, 0);
  EXPECT_EQ(needed1, 4);
  // The answer of the first try is the capacity of the second, as a caller would do it. Exactly
  // that many must be enough.
  auto [done2, needed2] = run(needed1, big, r2);
  EXPECT_EQ(done2, 1);
  EXPECT_EQ(needed2, 4);
  EXPECT_EQ(big.log, std::vector<std::string>{"many 1 2"});
  EXPECT_EQ(r2[1].glyphID, 11);
  EXPECT_EQ(r2[2].glyphID, 12);
  // A callback that reports its own buffer full also answers 0.
  TestBuffer full;
  // The records have room for 8 here, so the refusal can come from the callback alone: its buffer
  // takes 3 glyphs and the split needs 4.
  full.room = 3;
  std::vector<YWGlyphRecord> r3;
  auto [done3, needed3] = [&] {
    r3.assign(8, YWGlyphRecord{});
    r3[0].glyphID = 4, r3[1].glyphID = 6, r3[2].glyphID = 4;
    full.out = {{4}, {6}, {4}};
    req.client = &full;
    int32_t done = -1, needed = -1;
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, inst, r3.data(), int32_t(3), int32_t(8),
         static_cast<const YWFeatureRequest*>(&req), &done, &needed);
    return std::make_pair(done, needed);
  }();
  EXPECT_EQ(done3, 0);
  // The number only has to exceed the 3 that were there, which tells the caller that more room is
  // wanted.
  EXPECT_GT(needed3, 3);
  // Bad requests: zero capacity, glyph beyond the count.
  int32_t done = 0, needed = 0;
  EXPECT_EQ(ErrorOf(Raw(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, inst, r3.data(),
                        int32_t(0), int32_t(0), static_cast<const YWFeatureRequest*>(&req), &done, &needed))
                .second,
            kErrBadParameter);
  // The fixture has far fewer glyphs than 500, so this one glyph is enough to refuse the request.
  r3[0].glyphID = 500;
  EXPECT_EQ(ErrorOf(Raw(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, inst, r3.data(),
                        int32_t(1), int32_t(8), static_cast<const YWFeatureRequest*>(&req), &done, &needed))
                .second,
            kErrRange);
  Rel(inst);
  Rel(f);
}

// The glyphs of text on the instance, and how many there are in n.
std::vector<int32_t> GlyphIDsOf(void* instance, const std::u16string& text, int32_t& n) {
  // One place for each unit is enough, as no character gives more than one glyph before shaping.
  std::vector<int32_t> ids(text.size());
  int32_t used = 0;
  n = 0;
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphIDs, instance,
       reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size() * 2), ids.data(), int32_t(ids.size()), &n,
       &used);
  return ids;
}

// The n glyphs ids through "liga" over the first four, reported to tb
// through callbacks, with the classifier if one is given: (done, needed).
std::pair<int32_t, int32_t> ShapeWithLiga(void* instance, const std::vector<int32_t>& ids, int32_t n, TestBuffer& tb,
                                          const YWFeatureCallbacks* callbacks, std::vector<YWGlyphRecord>& recs,
                                          void (*classify)(void*, int32_t, int32_t) = nullptr,
                                          void* classifier = nullptr) {
  // The last index is included, so 0 to 4 covers the five letters of "fiafi", the text used with
  // this helper.
  const uint32_t range[] = {0, 4};
  YWFeatureRequest req = OneFeature("liga", range);
  req.ClassifyGlyph = classify;
  req.classifier = classifier;
  // Cleared together with the client's buffer, so that the results of two runs can be compared
  // record by record.
  recs.assign(ids.size() + 4, YWGlyphRecord{});
  tb.out.resize(ids.size());
  for (size_t k = 0; k < ids.size(); ++k) recs[k] = {ids[k], 0, 0, 0, 0}, tb.out[k] = {ids[k]};
  // Replaces the callbacks that OneFeature put in; this is how the nesting test brings in its own
  // ligature callback.
  req.callbacks = callbacks;
  req.client = &tb;
  int32_t done = 0, needed = 0;
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, instance, recs.data(), n,
       int32_t(recs.size()), static_cast<const YWFeatureRequest*>(&req), &done, &needed);
  return {done, needed};
}

// Shapes "a i a" through ccmp on the instance, as a run started from
// inside another run's callback.
void ShapeInnerRun(void* instance, TestBuffer& inner, std::vector<YWGlyphRecord>& recs, int32_t& done) {
  // Everything this run works with is its own, from the request to the buffer and the records, so
  // anything the two runs mix up must come from the engine.
  const uint32_t range[] = {0, 2};
  YWFeatureRequest req = OneFeature("ccmp", range);
  inner.out = {{4}, {6}, {4}};  // a i a
  req.client = &inner;
  recs.assign(8, YWGlyphRecord{});
  // The glyph ids are written out: asking the engine for them would add another call inside the
  // callback.
  recs[0].glyphID = 4, recs[1].glyphID = 6, recs[2].glyphID = 4;
  int32_t needed = 0;
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, instance, recs.data(), int32_t(3),
       int32_t(8), static_cast<const YWFeatureRequest*>(&req), &done, &needed);
}

// A client whose first ligature shapes another run on the same instance
// from inside the callback: each run keeps its own substitutions and
// results.
struct NestingBuffer : TestBuffer {
  // The instance on which the inner run is shaped. The test sets it to the one of the outer run,
  // since state shared through one instance is what could get mixed up.
  void* instance = nullptr;
  // Lets the first ligature alone start an inner run. "fiafi" has two, and the second then goes
  // through undisturbed.
  bool nested = false;
  TestBuffer inner;
  std::vector<YWGlyphRecord> innerRecs;
  int32_t innerDone = -1;
  static int32_t Lig(void* c, int32_t first, int32_t count, int32_t glyph) {
    // The client pointer was stored as a TestBuffer pointer and comes back without a type. The
    // cast is right because TestBuffer is the first base and sits at the start of the object; a
    // virtual function or another base in front would shift it.
    auto* b = static_cast<NestingBuffer*>(c);
    if (!b->nested) {
      b->nested = true;
      ShapeInnerRun(b->instance, b->inner, b->innerRecs, b->innerDone);
    }
    // Applied after the inner run has ended, so the ligature is logged and stored only when the
    // nested work is behind it.
    return TestBuffer::Lig(c, first, count, glyph);
  }
};
// Only the ligature callback differs; the others are the plain ones and work on the TestBuffer
// part.
const YWFeatureCallbacks kNestingCallbacks = {&TestBuffer::One, &TestBuffer::Many, &NestingBuffer::Lig,
                                              &TestBuffer::LigList};

TEST_F(TypewellTest, ARunShapedFromInsideACallbackKeepsBothRunsApart) {
  Obj f = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj inst = Instance(f, 10.0f, 0);
  int32_t n = 0;
  const std::vector<int32_t> ids = GlyphIDsOf(inst, u"fiafi", n);
  TestBuffer alone;
  std::vector<YWGlyphRecord> aloneRecs;
  // The same run without nesting is the reference. The nested one is compared with it and not with
  // numbers written down here.
  const auto aloneAnswer = ShapeWithLiga(inst, ids, n, alone, &kCallbacks, aloneRecs);
  NestingBuffer outer;
  outer.instance = inst;
  std::vector<YWGlyphRecord> outerRecs;
  const auto outerAnswer = ShapeWithLiga(inst, ids, n, outer, &kNestingCallbacks, outerRecs);
  // Without this check the test would pass even if no callback had been called and nothing nested.
  ASSERT_TRUE(outer.nested);
  EXPECT_EQ(outerAnswer, aloneAnswer);
  EXPECT_EQ(outer.log, (std::vector<std::string>{"ligate 0 2", "ligate 3 2"}));
  EXPECT_EQ(outer.log, alone.log);
  // The second number of the answer is the count of glyphs after shaping; the records beyond it
  // are spare room.
  for (int32_t k = 0; k < aloneAnswer.second; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(outerRecs[size_t(k)].glyphID, aloneRecs[size_t(k)].glyphID);
    EXPECT_EQ(outerRecs[size_t(k)].xAdvance, aloneRecs[size_t(k)].xAdvance);
    EXPECT_EQ(outerRecs[size_t(k)].x, aloneRecs[size_t(k)].x);
  }
  // The inner run came out as it does on its own ("aia" with "ccmp").
  EXPECT_EQ(outer.innerDone, 1);
  // The inner run must come out right as well: ccmp splits glyph 6 into 11 and 12 at index 1, just
  // as in the run on its own.
  EXPECT_EQ(outer.inner.log, std::vector<std::string>{"many 1 2"});
  EXPECT_EQ(outer.innerRecs[1].glyphID, 11);
  EXPECT_EQ(outer.innerRecs[2].glyphID, 12);
  Rel(inst);
  Rel(f);
}

// A classifier that shapes another run on the same thread before the outer
// run is shaped: the outer run still shapes its own glyphs.
struct ShapingClassifier {
  void* instance = nullptr;
  int32_t calls = 0;
  TestBuffer inner;
  std::vector<YWGlyphRecord> innerRecs;
  int32_t innerDone = -1;
  static void Classify(void* c, int32_t index, int32_t) {
    auto* s = static_cast<ShapingClassifier*>(c);
    // Counts each call, so the test can see that the glyphs after the first were still classified
    // once the inner run had ended.
    ++s->calls;
    // The inner run starts at the very first glyph, when the outer run has been read in but not
    // yet shaped. That is the moment at which a buffer shared by the thread would be overwritten.
    if (index != 0) return;
    ShapeInnerRun(s->instance, s->inner, s->innerRecs, s->innerDone);
  }
};

TEST_F(TypewellTest, ARunShapedWhileTheGlyphsAreClassifiedLeavesTheOuterRunAlone) {
  Obj f = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj inst = Instance(f, 10.0f, 0);
  int32_t n = 0;
  const std::vector<int32_t> ids = GlyphIDsOf(inst, u"fiafi", n);
  TestBuffer alone;
  std::vector<YWGlyphRecord> aloneRecs;
  const auto aloneAnswer = ShapeWithLiga(inst, ids, n, alone, &kCallbacks, aloneRecs);
  ShapingClassifier classifier;
  classifier.instance = inst;
  TestBuffer outer;
  std::vector<YWGlyphRecord> outerRecs;
  const auto outerAnswer =
      ShapeWithLiga(inst, ids, n, outer, &kCallbacks, outerRecs, &ShapingClassifier::Classify, &classifier);
  // One call for each input glyph and none for the inner run, whose request has no classifier.
  EXPECT_EQ(classifier.calls, n);
  EXPECT_EQ(classifier.innerDone, 1);
  EXPECT_EQ(classifier.inner.log, std::vector<std::string>{"many 1 2"});
  EXPECT_EQ(outerAnswer, aloneAnswer);
  EXPECT_EQ(outer.log, (std::vector<std::string>{"ligate 0 2", "ligate 3 2"}));
  EXPECT_EQ(outer.log, alone.log);
  for (int32_t k = 0; k < aloneAnswer.second; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(outerRecs[size_t(k)].glyphID, aloneRecs[size_t(k)].glyphID);
    EXPECT_EQ(outerRecs[size_t(k)].xAdvance, aloneRecs[size_t(k)].xAdvance);
  }
  Rel(inst);
  Rel(f);
}

// A classifier that only counts.
struct CountingClassifier {
  // Stays 0 as long as the engine refuses a run before it classifies anything, which is what the
  // test below wants to know.
  int32_t calls = 0;
  static void Classify(void* c, int32_t, int32_t) { ++static_cast<CountingClassifier*>(c)->calls; }
};

// A glyph beyond the font's count anywhere in a run refuses the run before
// anything is reported or classified, with or without a classifier; the
// thread's buffer is left as a fresh one for the next run.
TEST_F(TypewellTest, AGlyphBeyondTheCountAnywhereInARunRefusesIt) {
  Obj f = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj inst = Instance(f, 10.0f, 0);
  int32_t n = 0;
  const std::vector<int32_t> ids = GlyphIDsOf(inst, u"fiafi", n);
  // The wrong glyphs are put at 0, 2 and 4, the first, the middle and the last place, which
  // assumes five glyphs.
  ASSERT_EQ(n, 5);
  TestBuffer fresh;
  std::vector<YWGlyphRecord> freshRecs;
  // The reference is taken before any refused run, so it cannot carry traces of one.
  const auto freshAnswer = ShapeWithLiga(inst, ids, n, fresh, &kCallbacks, freshRecs);
  ASSERT_EQ(freshAnswer.first, 1);
  for (const bool classified : {false, true})
    for (const size_t bad : {size_t(0), size_t(2), size_t(4)})
      for (const int32_t glyph : {-1, 500}) {
        SCOPED_TRACE(std::to_string(classified) + " " + std::to_string(bad) + " " + std::to_string(glyph));
        std::vector<int32_t> wrong = ids;
        // One glyph is replaced: -1 lies below the range and 500 above the font's count. With
        // three places, and with and without a classifier, that makes twelve runs.
        wrong[bad] = glyph;
        CountingClassifier classifier;
        TestBuffer tb;
        const uint32_t range[] = {0, 4};
        YWFeatureRequest req = OneFeature("liga", range);
        if (classified) {
          req.ClassifyGlyph = &CountingClassifier::Classify;
          req.classifier = &classifier;
        }
        std::vector<YWGlyphRecord> recs(wrong.size() + 4, YWGlyphRecord{});
        tb.out.resize(wrong.size());
        for (size_t k = 0; k < wrong.size(); ++k) recs[k] = {wrong[k], 0, 0, 0, 0}, tb.out[k] = {wrong[k]};
        req.client = &tb;
        int32_t done = -1, needed = -1;
        EXPECT_EQ(ErrorOf(Raw(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, inst, recs.data(), n,
                              int32_t(recs.size()), static_cast<const YWFeatureRequest*>(&req), &done, &needed))
                      .second,
                  kErrRange);
        // done starts at -1, so the 0 shows that it is written even when the run is refused.
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(tb.log.empty());
        EXPECT_EQ(classifier.calls, 0);
        // The record still holds the wrong glyph: the input is left as the caller gave it.
        EXPECT_EQ(recs[bad].glyphID, glyph);
        // The next run answers what the first one did.
        TestBuffer again;
        std::vector<YWGlyphRecord> againRecs;
        // Shaping a good run straight after each refused one would bring to light glyphs left over
        // in the buffer that the thread uses again.
        EXPECT_EQ(ShapeWithLiga(inst, ids, n, again, &kCallbacks, againRecs), freshAnswer);
        EXPECT_EQ(again.log, fresh.log);
        for (int32_t k = 0; k < freshAnswer.second; ++k) {
          EXPECT_EQ(againRecs[size_t(k)].glyphID, freshRecs[size_t(k)].glyphID);
          EXPECT_EQ(againRecs[size_t(k)].xAdvance, freshRecs[size_t(k)].xAdvance);
          EXPECT_EQ(againRecs[size_t(k)].x, freshRecs[size_t(k)].x);
        }
      }
  Rel(inst);
  Rel(f);
}

}  // namespace

namespace {

TEST_F(TypewellTest, FamilyListGroupsFontsByFamily) {
  Obj list = nullptr;
  Call(&GetTypewellFamilyListProcs, TypewellFamilyList::kNewList, &list, int32_t(0));
  int32_t nf = 0;
  Call(&GetTypewellFamilyListProcs, TypewellFamilyList::kGetNumFamilies, list, &nf);
  std::vector<std::string> seen;
  // Walks every family and every font in it through the engine's own counts. Each family becomes
  // one line such as "Fixture Sans: Bold Regular", so grouping and order are checked together.
  for (int32_t i = 0; i < nf; ++i) {
    Obj fam = nullptr;
    Call(&GetTypewellFamilyListProcs, TypewellFamilyList::kGetNthFamily, list, i, &fam);
    int32_t n = 0;
    Call(&GetTypewellFamilyProcs, TypewellFamily::kGetNumFonts, fam, &n);
    std::string entry;
    for (int32_t k = 0; k < n; ++k) {
      Obj font = nullptr;
      Call(&GetTypewellFamilyProcs, TypewellFamily::kGetNthFont, fam, k, &font);
      // The family name is taken from the first font, as the list is not asked for a name of its
      // own.
      if (k == 0) entry = Name(font, TypewellFontDict::kGetFamilyName, kNameUTF16) + ":";
      entry += " " + Name(font, TypewellFontDict::kGetStyleName, kNameUTF16);
      Rel(font);
    }
    // Starts as a pointer that is not null, so that the check below proves the output is cleared
    // on an error. Index n is the first one past the end.
    Obj none = reinterpret_cast<Obj>(&nf);
    EXPECT_EQ(ErrorOf(Raw(&GetTypewellFamilyProcs, TypewellFamily::kGetNthFont, fam, n, &none)).second, kErrRange);
    EXPECT_EQ(none, nullptr);
    seen.push_back(entry);
    Rel(fam);
  }
  // Bold stands before Regular because the fonts within a family keep the order of the list, which
  // goes by path.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Fixture Astral: Regular", "Fixture CFF: Regular", "Fixture Mincho: Regular",
                                      "Fixture Sans: Bold Regular", "Fixture Var: Regular"}));
  Obj fam = nullptr;
  // An index equal to the number of families is already out of range.
  EXPECT_EQ(ErrorOf(Raw(&GetTypewellFamilyListProcs, TypewellFamilyList::kGetNthFamily, list, nf, &fam)).second,
            kErrRange);
  Rel(list);
}

}  // namespace

namespace {

// Compares the engine's outlines with the points of the glyf table and, in the same pass, a
// synthetic italic with the plain font.
TEST_F(TypewellTest, OutlinesFollowTheGlyfPointsAndTheSyntheticShear) {
  for (const char* file : {"FixtureSans-Regular.ttf", "FixtureMincho-Regular.ttf"}) {
    SCOPED_TRACE(file);
    Facts ft = Dump(kFix + "/" + file);
    // Facts keeps one line per key; the per-glyph "oncurve" lines are read here.
    std::string cmd = "/usr/bin/python3 " + kFix + "/../tests/dump_facts.py '" + kFix + "/" + file + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string all;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) all.append(buf, n);
    pclose(p);
    Obj f = Find(ft.Str("ps").c_str(), kAny, kSearchPostScriptName, kAny);
    Obj values = nullptr, italic = nullptr;
    Call(&GetTypewellFontDictProcs, TypewellFontDict::kFontValuesNew, &values);
    Call(&GetTypewellFontDictProcs, TypewellFontDict::kNewSyntheticFont, &italic, f, int32_t(kSyntheticItalic), kAny,
         0.0f, 0.0f, values);
    Obj inst = Instance(f, 12.0f, 0), iinst = Instance(italic, 12.0f, 0);
    const double upem = ft.Num("upem");
    std::istringstream in(all);
    std::string line;
    int glyphs = 0;
    // Each "oncurve" line stands for one glyph: its id, then x and y pairs, with a bar after each
    // contour.
    while (std::getline(in, line)) {
      if (line.rfind("oncurve ", 0) != 0) continue;
      std::istringstream ls(line);
      std::string key;
      int gid = 0;
      // The id is read with the key, so what is left of the line is points and bars.
      ls >> key >> gid;
      // Expected on-curve points per contour.
      std::vector<std::vector<std::pair<double, double>>> contours(1);
      for (std::string w; ls >> w;) {
        // A bar ends the current contour and opens the next one at once, so an empty contour is
        // always left over after the last bar.
        if (w == "|") {
          contours.emplace_back();
          continue;
        }
        std::string y;
        ls >> y;
        // The table's points are in font units, the engine's outlines in ems.
        contours.back().emplace_back(std::stod(w) / upem, std::stod(y) / upem);
      }
      // Drops the empty contour that the last bar opened. A glyph without points ends up with no
      // contours at all, which matches an outline without entries.
      contours.pop_back();
      std::vector<YWOutlineEntry> e(kMaxOutlineEntries), ie(kMaxOutlineEntries);
      int32_t n = 0, in2 = 0;
      // The instance has size 12, yet the points come out in ems: the outline query does not apply
      // the matrix.
      ASSERT_EQ(GetGlyphOutline(inst, gid, e.data(), int32_t(e.size()), &n), 0) << gid;
      ASSERT_EQ(GetGlyphOutline(iinst, gid, ie.data(), int32_t(ie.size()), &in2), 0) << gid;
      ASSERT_LE(n, kMaxOutlineEntries);
      // Shearing moves points but adds and removes none, so the two outlines can be compared entry
      // by entry.
      ASSERT_EQ(n, in2);
      // End points of every segment, contour by contour.
      std::vector<std::vector<std::pair<double, double>>> got;
      for (int32_t k = 0; k < n; ++k) {
        const auto& x = e[size_t(k)];
        if (x.op == kOpMove) got.emplace_back();
        // Only the point at which a segment ends is kept, as the control points of a curve are not
        // on the outline; a curve ends at its third pair.
        if (x.op == kOpMove || x.op == kOpLine) got.back().emplace_back(x.pts[0], x.pts[1]);
        if (x.op == kOpCurve) got.back().emplace_back(x.pts[4], x.pts[5]);
        // An outline returns to its start before it closes, while the table lists each point once.
        // A box gives a move and four lines, five points, and the last one, equal to the first, is
        // dropped.
        if (x.op != kOpClose && !got.back().empty() && got.back().size() > 1 && got.back().back() == got.back().front())
          got.back().pop_back();  // the closing segment back to the start
        // The italic is the plain outline sheared.
        for (int k2 = 0; k2 < 6; k2 += 2) {
          // The shear moves x by the height times kItalicShear and leaves y alone, so points on
          // the baseline do not move.
          EXPECT_NEAR(ie[size_t(k)].pts[k2], x.pts[k2] + x.pts[k2 + 1] * kItalicShear, 1e-5);
          EXPECT_NEAR(ie[size_t(k)].pts[k2 + 1], x.pts[k2 + 1], 1e-6);
        }
        // The fixtures' glyphs stay within one em of the origin. A point left in font units, or
        // scaled by the instance's size, would mostly lie far outside.
        for (float v : x.pts) EXPECT_LE(std::fabs(v), 1.0f);
      }
      ASSERT_EQ(got.size(), contours.size()) << "glyph " << gid;
      for (size_t c = 0; c < got.size(); ++c) {
        ASSERT_EQ(got[c].size(), contours[c].size()) << "glyph " << gid << " contour " << c;
        for (size_t k = 0; k < got[c].size(); ++k) {
          EXPECT_NEAR(got[c][k].first, contours[c][k].first, 1e-6);
          EXPECT_NEAR(got[c][k].second, contours[c][k].second, 1e-6);
        }
      }
      float ux = 0, uy = 0;
      // The unit advance is in ems as well, and so independent of the instance's size.
      ASSERT_EQ(GetUnitAdvance(inst, gid, &ux, &uy), 0);
      EXPECT_NEAR(ux, std::stod(ft.values.at("advances").at(size_t(gid))) / upem, 1e-6);
      ++glyphs;
    }
    // Guards against a dump without "oncurve" lines, with which the loop would check nothing and
    // pass.
    EXPECT_EQ(glyphs, int(ft.Num("glyphs")));
    int32_t n = 0;
    YWOutlineEntry one[1];
    // One place is too few for a box, which takes a move, four lines and a close. The call fails
    // but still answers the number needed, so that a caller can come back with enough room.
    EXPECT_EQ(GetGlyphOutline(inst, 0, one, 1, &n), kErrRange);  // a box needs six entries
    EXPECT_EQ(n, 6);
    EXPECT_EQ(GetGlyphOutline(inst, 9999, one, 1, &n), kErrRange);
    // A null instance is answered as a bad object, like a released one.
    EXPECT_EQ(GetGlyphOutline(nullptr, 0, one, 1, &n), kErrBadObject);
    Rel(inst);
    Rel(iinst);
    Rel(italic);
    Rel(values);
    Rel(f);
  }
}

}  // namespace

namespace {

TEST_F(TypewellTest, FeatureAndScriptPresenceByName) {
  using Presence = KuxErrorRef (*)(Obj, int32_t*, const char*, const char*, const char*);
  using ScriptPresence = KuxErrorRef (*)(Obj, int32_t*, const char*);
  // Fetched from the broker by name and cast to a full signature, without going through a table of
  // the glue.
  auto feature = reinterpret_cast<Presence>(
      Kux::Lookup("YWFontDictInterface", "IsFeaturePresent", "YWFontDictIsFeaturePresentProc"));
  auto script = reinterpret_cast<ScriptPresence>(
      Kux::Lookup("YWFontDictInterface", "IsScriptPresent", "YWFontDictIsScriptPresentProc"));
  ASSERT_NE(feature, nullptr);
  ASSERT_NE(script, nullptr);
  Obj sans = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj cjk = Find("FixtureMincho-Regular", kAny, kSearchPostScriptName, kAny);
  // A null script asks whether the feature occurs under any script. "liga" is there for the sans
  // font as a whole but not under "kana", so a named script really narrows the question.
  struct Case {
    Obj font;
    const char* tag;
    const char* script;
    int32_t present;
  } cases[] = {{sans, "liga", nullptr, 1}, {sans, "kern", "latn", 1}, {sans, "vert", nullptr, 0},
               {sans, "liga", "kana", 0},  {cjk, "vert", "kana", 1},  {cjk, "liga", nullptr, 0}};
  for (const auto& c : cases) {
    int32_t flag = -1;
    KuxCheck(feature(c.font, &flag, c.tag, c.script, "dflt"));
    EXPECT_EQ(flag, c.present) << c.tag << " " << (c.script ? c.script : "any");
  }
  int32_t flag = -1;
  KuxCheck(script(sans, &flag, "latn"));
  EXPECT_EQ(flag, 1);
  KuxCheck(script(sans, &flag, "arab"));
  EXPECT_EQ(flag, 0);
  // The error comes from the font; the other arguments are good ones from the cases above.
  EXPECT_EQ(ErrorOf(feature(nullptr, &flag, "liga", nullptr, "dflt")).second, kErrBadObject);
  Rel(sans);
  Rel(cjk);
}

// Presence answers are kept per face: the same question asked again, in
// either order and beside others that differ only in script or language,
// keeps its first answer.
TEST_F(TypewellTest, FeaturePresenceAskedAgainKeepsItsAnswer) {
  using Presence = KuxErrorRef (*)(Obj, int32_t*, const char*, const char*, const char*);
  auto feature = reinterpret_cast<Presence>(
      Kux::Lookup("YWFontDictInterface", "IsFeaturePresent", "YWFontDictIsFeaturePresentProc"));
  ASSERT_NE(feature, nullptr);
  // Two dictionaries of the same font. Their face is shared, and the answers are kept with the
  // face, so the second one meets what the first has asked.
  Obj sans = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj again = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  // The rows differ in as little as one part, so an answer kept under too short a key would be
  // given to the wrong question. "kern" under "latn" is present for "dflt" but not for an empty
  // language, and a null language is a case of its own.
  struct Case {
    const char* tag;
    const char* script;
    const char* language;
    int32_t present;
  } cases[] = {{"liga", "latn", "dflt", 1}, {"liga", "latn", "TRK ", 0},  {"liga", "latn", nullptr, 1},
               {"liga", "kana", "dflt", 0}, {"liga", nullptr, "dflt", 1}, {"kern", "latn", "dflt", 1},
               {"kern", "latn", "", 0},     {"vert", nullptr, "dflt", 0}};
  const int n = int(std::size(cases));
  for (int round = 0; round < 3; ++round)
    for (int k = 0; k < n; ++k) {
      // Round 0 goes forward and fills the answers, round 1 goes backward, where k = 0 takes the
      // eighth row, and round 2 goes forward through the other dictionary.
      const Case& c = cases[round == 1 ? n - 1 - k : k];
      int32_t flag = -1;
      KuxCheck(feature(round == 2 ? again : sans, &flag, c.tag, c.script, c.language));
      EXPECT_EQ(flag, c.present) << round << " " << c.tag << " " << (c.script ? c.script : "any") << " "
                                 << (c.language ? c.language : "null");
    }
  Rel(sans);
  Rel(again);
}

// The alternates of one glyph under one feature: an alternate substitution
// gives its choices, a single substitution one, a feature without the glyph
// or a positioning feature none; a glyph beyond the count is refused.
TEST_F(TypewellTest, AlternatesOfAGlyphUnderAFeature) {
  Obj sans = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  // Glyph order of the fixture: .notdef space A V a f i ...
  const int32_t a = 4, f = 5;
  struct Case {
    int32_t glyph;
    const char* tag;
    int32_t count;
  } cases[] = {{a, "salt", 2}, {a, "smcp", 1}, {a, "kern", 0}, {f, "salt", 0}, {a, "zzzz", 0}};
  for (const auto& c : cases) {
    // Starts at -1 because 0 is a proper answer here: it is what a positioning feature, an unknown
    // tag or a glyph outside the feature gives.
    int32_t n = -1;
    Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetNumAlternates, sans, &n, c.glyph, c.tag,
         static_cast<const char*>(nullptr), "dflt");
    EXPECT_EQ(n, c.count) << c.glyph << " " << c.tag;
  }
  int32_t n = -1;
  // The glyph is checked before the feature is searched, so a glyph beyond the count is an error
  // and not just a glyph without alternates.
  EXPECT_EQ(ErrorOf(Raw(&GetTypewellFontDictProcs, TypewellFontDict::kGetNumAlternates, sans, &n, int32_t(1000), "salt",
                        static_cast<const char*>(nullptr), "dflt"))
                .second,
            kErrRange);
  Rel(sans);
}

}  // namespace

namespace {

// Without a source encoding a translator turns text into glyph ids of its font. The cases cover
// one-byte, two-byte and UTF-16 text and the two reasons to stop early.
TEST_F(TypewellTest, TranslatorsOverPredefinedAndCodePageEncodings) {
  Obj sans = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj cjk = Find("FixtureMincho-Regular", kAny, kSearchPostScriptName, kAny);
  struct Case {
    Obj font;
    int32_t codePage;  // 0: predefined
    int32_t predefined;
    // The UTF-16 row gives its length explicitly because the text has zero bytes, at which a plain
    // literal would end. Each unit has its low byte first.
    std::string bytes;
    std::vector<int32_t> glyphs;
    // Counts whole characters only. Of the bytes 82 A0 93 the first two make one character and the
    // third begins another, so 2 are consumed; the caller can offer the rest again with more text.
    int32_t consumed;
  } cases[] = {
      {sans, 1252, 0, "Ai\xe9V", {2, 6, 10, 3}, 4},
      {sans, 0, kEncodingSingleByte, "fo\xe9", {5, 7, 10}, 3},
      {sans, 0, kEncodingUTF16, std::string("A\0i\0", 4), {2, 6}, 4},
      {cjk, 932, 0, "\x82\xa0\x93\xfa\x83\x41", {2, 4, 5}, 6},  // あ 日 ア
      {cjk, 932, 0, "\x82\xa0\x93", {2}, 2},                    // an incomplete character
      {sans, 1252, 0, "A\x81V", {2}, 1},                        // a byte the page lacks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    Obj enc = nullptr, tr = nullptr;
    if (c.codePage)
      Call(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromCodePage, &enc, c.codePage);
    else
      Call(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, &enc, c.predefined);
    Call(&GetTypewellTranslatorProcs, TypewellTranslator::kNewTranslator, &tr, enc, c.font);
    std::vector<int32_t> out(16, -1);
    int32_t consumed = 0, produced = 0, status = -1;
    // The null stands for the missing source encoding. The output is untyped because it takes
    // glyph ids in this case and text in the other.
    Call(&GetTypewellTranslatorProcs, TypewellTranslator::kTranslateEncoding, tr,
         reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()), static_cast<void*>(nullptr),
         static_cast<void*>(out.data()), int32_t(out.size()), &consumed, &produced, &status);
    // The status is 0 even where translation stopped early; the consumed count is what tells the
    // caller about the rest.
    EXPECT_EQ(status, 0);
    out.resize(size_t(produced));
    EXPECT_EQ(out, c.glyphs);
    EXPECT_EQ(consumed, c.consumed);
    Rel(tr);
    Rel(enc);
  }
  Obj enc = nullptr;
  // An unsupported code page is refused when the encoding is made, so no translator ever sees it.
  EXPECT_EQ(ErrorOf(Raw(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromCodePage, &enc, int32_t(437))).second,
            kErrUnknownEncoding);
  Rel(sans);
  Rel(cjk);
}

// With a source encoding a translator converts text into its own encoding:
// 13 UTF-16 units, 3 the font's byte text (its writing script's page), a
// code page that page; it stops at a character it cannot convert (status 0)
// and at a full output (status 1).
TEST_F(TypewellTest, TranslatorsConvertTextFromASourceEncoding) {
  Obj sans = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  Obj cjk = Find("FixtureMincho-Regular", kAny, kSearchPostScriptName, kAny);
  // Gives the units of a text as bytes in the machine's order, with the length taken from the
  // text, as zero bytes are part of it.
  auto utf16 = [](const std::u16string& u) {
    return std::string(reinterpret_cast<const char*>(u.data()), 2 * u.size());
  };
  struct Case {
    const char* name;
    Obj font;
    // The two ranges cannot collide: the predefined encodings are 3 and 13, and the code pages
    // used have numbers above 100. The encoding lambda below splits at the same limit.
    int32_t target;  // a code page, or a predefined encoding below 100
    int32_t source;
    std::string bytes;
    // In bytes. With 3 of them one unit of two bytes fits and the second does not, so one source
    // byte is consumed and the status is 1.
    int32_t capacity;
    std::string out;
    // consumed counts bytes of the source text, not of the output: two UTF-16 units are 4 even
    // when they become three bytes.
    int32_t consumed, status;
  } cases[] = {
      {"Cyrillic page to units", sans, kEncodingUTF16, 1251, "\xC0\xE1", 16, utf16(u"\u0410\u0431"), 2, 0},
      {"double-byte page to units", cjk, kEncodingUTF16, 932,
       "\x82\xa0"
       "A",
       16, utf16(u"\u3042A"), 3, 0},
      {"a byte the page lacks", sans, kEncodingUTF16, 1252,
       "A\x81"
       "B",
       16, utf16(u"A"), 1, 0},
      {"a full output", sans, kEncodingUTF16, 1252, "AB", 3, utf16(u"A"), 1, 1},
      {"units to a Japanese font's bytes", cjk, kEncodingSingleByte, kEncodingUTF16, utf16(u"\u3042A"), 16,
       "\x82\xa0"
       "A",
       4, 0},
      {"units to a Roman font's bytes", sans, kEncodingSingleByte, kEncodingUTF16, utf16(u"\u00e9\u20ac"), 16,
       "\xe9\x80", 4, 0},
      {"a character the font's page lacks", sans, kEncodingSingleByte, kEncodingUTF16, utf16(u"a\u2603"), 16, "a", 2,
       0},
      {"units to a code page", sans, 1253, kEncodingUTF16, utf16(u"\u03b1"), 16, "\xe1", 2, 0},
  };
  auto encoding = [](int32_t e) {
    Obj enc = nullptr;
    if (e >= 100)
      Call(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromCodePage, &enc, e);
    else
      Call(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, &enc, e);
    return enc;
  };
  // Translators made by earlier tests are in this counter as well, so the check at the end works
  // with the difference.
  const int32_t made = Typewell::testing::TranslatorsMade();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Obj target = encoding(c.target), source = encoding(c.source), tr = nullptr;
    Call(&GetTypewellTranslatorProcs, TypewellTranslator::kNewTranslator, &tr, target, c.font);
    // Sixteen bytes, the largest capacity among the cases; the row with the full output offers
    // less of it.
    std::string out(16, '\0');
    int32_t consumed = -1, produced = -1, status = -1;
    Call(&GetTypewellTranslatorProcs, TypewellTranslator::kTranslateEncoding, tr,
         reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()), static_cast<void*>(source),
         static_cast<void*>(out.data()), c.capacity, &consumed, &produced, &status);
    out.resize(size_t(produced));
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(status, c.status);
    Rel(tr);
    Rel(target);
    Rel(source);
  }
  // One for each row: the conversion itself must not make further translators behind the caller's
  // back.
  EXPECT_EQ(Typewell::testing::TranslatorsMade(), made + int32_t(std::size(cases)));
  Rel(sans);
  Rel(cjk);
}

}  // namespace

namespace {

// Coverage of an outline in a square bitmap of side 2 * ppem, the origin at
// (ppem / 2, ppem / 2) from the bottom left.
std::vector<uint8_t> Raster(FT_Library lib, FT_Outline* o, int ppem) {
  // Draws into a square of twice the em, which leaves half an em around it for parts that stick
  // out. At 16 ppem that is 32 by 32 pixels.
  int side = 2 * ppem;
  std::vector<uint8_t> px(size_t(side * side), 0);
  // Outline coordinates are in 64ths of a pixel, so ppem * 32 is half an em: 16 ppem move by 512,
  // which is 8 pixels.
  FT_Outline_Translate(o, ppem * 32, ppem * 32);
  FT_Bitmap bm{};
  bm.rows = unsigned(side);
  bm.width = unsigned(side);
  // One byte a pixel and no padding, so the vector can be compared element by element.
  bm.pitch = side;
  bm.buffer = px.data();
  bm.num_grays = 256;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Outline_Get_Bitmap(lib, o, &bm);
  // Moves the outline back. One of those drawn here belongs to FreeType's glyph slot and is
  // decomposed afterwards, so it must be as it was.
  FT_Outline_Translate(o, -ppem * 32, -ppem * 32);
  return px;
}

// FreeType's own scaled outline with each quadratic raised to a cubic in its
// own 26.6 coordinates: the renderer flattens cubics and quadratics apart, so
// this is the reference where the two differ.
struct CubicCopy {
  // The arrays an FT_Outline needs, gathered while FreeType walks through the glyph; the static
  // functions below are its callbacks and find this object through the user pointer.
  std::vector<FT_Vector> pts;
  std::vector<char> tags;
  // The index of the last point of each contour, as FreeType wants it, and not the number of
  // points.
  std::vector<short> ends;
  // The point at which the previous segment ended. A quadratic is given without its start, which
  // the conversion needs.
  FT_Vector last{};
  static int Move(const FT_Vector* to, void* u) {
    auto* s = static_cast<CubicCopy*>(u);
    // A move begins a contour and so ends the one before it, at the last point stored. The first
    // move has none before it.
    if (!s->pts.empty()) s->ends.push_back(short(s->pts.size() - 1));
    return Line(to, u);
  }
  static int Line(const FT_Vector* to, void* u) {
    auto* s = static_cast<CubicCopy*>(u);
    s->pts.push_back(*to);
    s->tags.push_back(FT_CURVE_TAG_ON);
    s->last = *to;
    return 0;
  }
  static int Conic(const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* s = static_cast<CubicCopy*>(u);
    double x0 = double(s->last.x), y0 = double(s->last.y);
    // A quadratic from P0 over C to P equals the cubic whose control points lie two thirds of the
    // way from each end to C. With 0, 96 and 192 that gives 64 and 128. Rounding to whole 64ths
    // matches the grid of FreeType's own coordinates.
    s->pts.push_back({std::lround(x0 + 2.0 / 3 * (c->x - x0)), std::lround(y0 + 2.0 / 3 * (c->y - y0))});
    s->pts.push_back({std::lround(to->x + 2.0 / 3 * (c->x - to->x)), std::lround(to->y + 2.0 / 3 * (c->y - to->y))});
    s->tags.push_back(FT_CURVE_TAG_CUBIC);
    s->tags.push_back(FT_CURVE_TAG_CUBIC);
    // Line stores the end point and moves last on to it, which has to come after the two control
    // points.
    return Line(to, u);
  }
  // The fixtures drawn here have quadratic curves. A nonzero answer stops the walk, so an
  // unexpected cubic fails the test's check of the decomposition.
  static int Cubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; }
  FT_Outline Outline() {
    // No move follows the last contour, so it is closed here. The comparison with the last entry
    // keeps a second call from closing it again.
    if (!pts.empty() && (ends.empty() || ends.back() != short(pts.size() - 1))) ends.push_back(short(pts.size() - 1));
    FT_Outline o{};
    o.n_points = short(pts.size());
    o.n_contours = short(ends.size());
    // The outline points into the vectors of this object, so it is good only while the object
    // lives and its vectors do not change.
    o.points = pts.data();
    o.tags = tags.data();
    o.contours = ends.data();
    return o;
  }
};

size_t Differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  // A difference of 1 in 255 steps of coverage counts as equal, being mere rounding.
  for (size_t k = 0; k < a.size(); ++k) n += std::abs(int(a[k]) - int(b[k])) > 1;
  return n;
}

// Draws the engine's outline and FreeType's own with the same rasteriser and compares the
// pictures, which catches wrong contours, directions and curves that point-by-point checks could
// miss.
TEST_F(TypewellTest, OutlinesRasteriseLikeFreeTypesOwnRendering) {
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const char* ps : {"FixtureSans-Regular", "FixtureMincho-Regular"}) {
    SCOPED_TRACE(ps);
    Obj f = Find(ps, kAny, kSearchPostScriptName, kAny);
    // The outline comes in ems whatever the instance's size, so one instance serves every pixel
    // size below.
    Obj inst = Instance(f, 1.0f, 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, (kFix + "/" + ps + ".ttf").c_str(), 0, &face), 0);
    for (int ppem : {9, 12, 16, 20, 24, 32, 48, 64, 100}) {
      ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem)), 0);
      for (FT_Long gid = 0; gid < face->num_glyphs; ++gid) {
        // Puts both numbers into one: 12003 is glyph 3 at 12 pixels per em.
        SCOPED_TRACE(ppem * 1000 + gid);
        // Without hinting the outline is only scaled, as the engine's is, and embedded bitmaps
        // would replace the outline.
        ASSERT_EQ(FT_Load_Glyph(face, FT_UInt(gid), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        std::vector<uint8_t> want = Raster(lib, &face->glyph->outline, ppem);
        std::vector<YWOutlineEntry> e(kMaxOutlineEntries);
        int32_t n = 0;
        ASSERT_EQ(GetGlyphOutline(inst, int32_t(gid), e.data(), int32_t(e.size()), &n), 0);
        // The entries as a FreeType outline in 26.6 pixels.
        std::vector<FT_Vector> pts;
        std::vector<char> tags;
        std::vector<short> ends;
        auto add = [&](float x, float y, char tag) {
          // Ems to 64ths of a pixel: 0.511 em at 16 ppem are 523.26, stored as 523.
          pts.push_back({FT_Pos(std::lround(x * ppem * 64)), FT_Pos(std::lround(y * ppem * 64))});
          tags.push_back(tag);
        };
        for (int32_t k = 0; k < n; ++k) {
          const auto& x = e[size_t(k)];
          if (x.op == kOpMove || x.op == kOpLine) add(x.pts[0], x.pts[1], FT_CURVE_TAG_ON);
          // A cubic takes two points marked as control points and then its end, a point on the
          // curve; its start is the point already stored.
          if (x.op == kOpCurve) {
            add(x.pts[0], x.pts[1], FT_CURVE_TAG_CUBIC);
            add(x.pts[2], x.pts[3], FT_CURVE_TAG_CUBIC);
            add(x.pts[4], x.pts[5], FT_CURVE_TAG_ON);
          }
          // The close entry has no point of its own, so the contour ends at the last point added.
          if (x.op == kOpClose) ends.push_back(short(pts.size() - 1));
        }
        FT_Outline o{};
        o.n_points = short(pts.size());
        o.n_contours = short(ends.size());
        o.points = pts.data();
        o.tags = tags.data();
        o.contours = ends.data();
        // The flags carry, among others, the fill rule, which must be the same for the pictures to
        // be comparable.
        o.flags = face->glyph->outline.flags;
        // A glyph without points, such as the space, is taken as an empty picture and not given to
        // the rasteriser.
        std::vector<uint8_t> got = pts.empty() ? std::vector<uint8_t>(want.size(), 0) : Raster(lib, &o, ppem);
        // Against the same curves as cubics: at every size.
        CubicCopy copy;
        // The two zeros are shift and delta: the callbacks get the coordinates as they are.
        FT_Outline_Funcs funcs{&CubicCopy::Move, &CubicCopy::Line, &CubicCopy::Conic, &CubicCopy::Cubic, 0, 0};
        ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &copy), 0);
        FT_Outline ref = copy.Outline();
        std::vector<uint8_t> cubic = copy.pts.empty() ? std::vector<uint8_t>(want.size(), 0) : Raster(lib, &ref, ppem);
        // At most one pixel in a hundred may differ: at 16 ppem the picture has 1024, so up to 10.
        EXPECT_LE(Differ(got, cubic) * 100, got.size()) << Differ(got, cubic) << " pixels differ from the cubic copy";
        // Against FreeType's own rendering of the quadratics, where its
        // flattening of the two curve kinds agrees (not at 20 to 24 ppem).
        if (ppem == 9 || ppem == 32 || ppem == 64) {
          EXPECT_LE(Differ(got, want) * 100, got.size()) << Differ(got, want) << " pixels differ";
        }
      }
    }
    // The face belongs to this library and is closed before it.
    FT_Done_Face(face);
    Rel(inst);
    Rel(f);
  }
  FT_Done_FreeType(lib);
}

}  // namespace

// ---- what the font-subsetting driver asks of the engine ------------------------

namespace {

// A stream that collects what the engine writes, or refuses each write, so that both outcomes of
// streaming a font can be tested.
class ByteSink : public KuxClientSimpleStream {
public:
  // The vector is borrowed: it has to outlive the stream made from this sink.
  ByteSink(std::vector<unsigned char>* bytes, bool refuse) : bytes_(bytes), refuse_(refuse) {}
  int32_t Read(void*, int32_t) override { return 0; }
  void Write(const void* buffer, int32_t count) override {
    // Throws as a client's stream would. The engine has to carry this error back to its caller
    // instead of raising one of its own.
    if (refuse_) throw CKuxError("font stream write error.", "TypewellTest");
    auto* p = static_cast<const unsigned char*>(buffer);
    // Appends, as the font may arrive in several pieces.
    bytes_->insert(bytes_->end(), p, p + count);
  }

private:
  std::vector<unsigned char>* bytes_;
  bool refuse_;
};

// A file that cannot be opened gives an empty vector, which no streamed font equals.
std::vector<unsigned char> FileBytes(const std::string& path) {
  std::vector<unsigned char> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  unsigned char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// Runs a command and answers what it printed, with the blanks and line ends at the end cut off so
// that it can be compared with a plain text. An empty answer also stands for a command that could
// not be started.
std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

TEST_F(TypewellTest, StreamFontWritesTheFacesBytesAndPassesRefusals) {
  Obj font = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  ASSERT_NE(font, nullptr);
  // Each call makes a stream of its own over the given vector and answers the raw error. The
  // container holder releases the stream when the lambda returns.
  auto stream = [&](bool refuse, std::vector<unsigned char>* bytes) {
    KuxContainerRef c(KuxSimpleStreamFromAdaptor(new ByteSink(bytes, refuse)), true);
    return Raw(&GetTypewellFontDictProcs, TypewellFontDict::kStreamFont, font, static_cast<void*>(c.Get()), int32_t(1));
  };
  std::vector<unsigned char> bytes;
  EXPECT_EQ(stream(false, &bytes), nullptr);
  // The whole file, byte for byte: for a file with a single font nothing is rebuilt.
  EXPECT_EQ(bytes, FileBytes(kFix + "/FixtureSans-Regular.ttf"));
  // The stream's refusal is the answer, as the stream gave it.
  std::vector<unsigned char> none;
  KuxErrorRef refused = stream(true, &none);
  ASSERT_NE(refused, nullptr);
  try {
    KuxCheck(refused);
    ADD_FAILURE() << "no error";
  } catch (const CKuxError& e) {
    // The text is that of the sink's own exception, which shows that the engine passed the error
    // on.
    EXPECT_STREQ(e.what(), "font stream write error.");
  }
  // The switch belongs to the engine and not to this test, so it is turned off again right after
  // the one call.
  Typewell::testing::FailStreamFont(true);
  EXPECT_EQ(ErrorOf(stream(false, &none)), (std::pair<std::string, int32_t>{"Typewell", kErrFileError}));
  Typewell::testing::FailStreamFont(false);
  // Both failed calls were given this vector, and neither left any bytes in it.
  EXPECT_TRUE(none.empty());
  Rel(font);
}

// A face of a collection streams as a standalone font of its own tables.
TEST_F(TypewellTest, StreamFontGivesACollectionFaceAsAFontOfItsOwn) {
  OwnFontFolder fonts;
  ASSERT_TRUE(fonts.Made());
  // The bold face is the second in the file. An engine that ignored the face index would stream
  // the regular one, and the name compared below would differ.
  const std::string ttc = fonts.Path("Pair.ttc");
  // The "ok" is printed only when the Python command succeeded, so a missing fontTools stops the
  // test here with a clear difference.
  ASSERT_EQ(
      Output("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont, TTCollection;"
             " c = TTCollection(); c.fonts = [TTFont(sys.argv[1]), TTFont(sys.argv[2])]; c.save(sys.argv[3])\" '" +
             kFix + "/FixtureSans-Regular.ttf' '" + kFix + "/FixtureSans-Bold.ttf' '" + ttc + "' && echo ok"),
      "ok");
  // Made after the collection was written, so the font is there when the folder is read.
  Obj set = fonts.Set();
  Obj font = Find("FixtureSans-Bold", kAny, kSearchPostScriptName, kAny, set);
  ASSERT_NE(font, nullptr);
  std::vector<unsigned char> bytes;
  {
    // The block releases the stream before the bytes are used.
    KuxContainerRef c(KuxSimpleStreamFromAdaptor(new ByteSink(&bytes, false)), true);
    Call(&GetTypewellFontDictProcs, TypewellFontDict::kStreamFont, font, static_cast<void*>(c.Get()), int32_t(1));
  }
  const std::string out = fonts.Path("face.ttf");
  // The streamed bytes go through a file so that fontTools can read them as a font. It lies in the
  // test's folder and is removed with it.
  FILE* f = std::fopen(out.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Compares the PostScript name, which is name 6 of a font's name table, and the number of glyphs
  // with those of the bold file. The bytes may differ, since the tables are put together anew.
  EXPECT_EQ(Output("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]);"
                   " print(f['name'].getDebugName(6), len(f.getGlyphOrder()))\" '" +
                   out + "'"),
            Output("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]);"
                   " print(f['name'].getDebugName(6), len(f.getGlyphOrder()))\" '" +
                   kFix + "/FixtureSans-Bold.ttf'"));
  Rel(font);
}

// Glyph names of a CFF face (none for TrueType), each glyph's smallest
// Unicode value, design values kept where set, and a kerned pair's second
// glyph moved by the pair's adjustment when positions are asked for.
TEST_F(TypewellTest, GlyphNamesUnicodeValuesDesignVectorAndKernPositions) {
  // One font for each question: the CFF one stores glyph names, the TrueType one answers none and
  // has the kerned pair.
  Obj cff = Find("FixtureCFF-Regular", kAny, kSearchPostScriptName, kAny);
  Obj tt = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  ASSERT_NE(cff, nullptr);
  ASSERT_NE(tt, nullptr);
  const std::string order = Output(
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont;"
      " print(' '.join(TTFont(sys.argv[1]).getGlyphOrder()))\" '" +
      kFix + "/FixtureCFF-Regular.otf'");
  std::istringstream words(order);
  // The empty braces are the end of the input; the words come out in glyph order, so the index is
  // the glyph id.
  std::vector<std::string> want{std::istream_iterator<std::string>(words), {}};
  EXPECT_EQ(IntFact(cff, TypewellFontDict::kGetNumGlyphNames), int32_t(want.size()));
  for (int32_t i = 0; i < int32_t(want.size()); ++i) {
    KuxStringAtomRef atom = nullptr;
    Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetNthGlyphName, cff, i, &atom, int32_t(0));
    ASSERT_NE(atom, nullptr);
    // The holder takes over the count that came with the atom, once for each name.
    CKuxStringAtom name(atom, true);
    EXPECT_EQ(std::string(name.c_str()), want[size_t(i)]);
  }
  EXPECT_EQ(IntFact(tt, TypewellFontDict::kGetNumGlyphNames), 0);

  Obj enc = nullptr, translator = nullptr;
  Call(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, &enc, kEncodingSingleByte);
  Call(&GetTypewellTranslatorProcs, TypewellTranslator::kNewTranslator, &translator, enc, tt);
  int32_t glyphA = 0, used = 0;
  // At size 1 the kerning below appears in ems.
  Obj inst = Instance(tt, 1, 0, kEncodingSingleByte);
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphID, inst, reinterpret_cast<const uint8_t*>("A"),
       int32_t(1), &glyphA, &used, static_cast<Obj*>(nullptr));
  // Glyph, whether a character was found, and its code. Glyph 0 stands for no character, so the
  // answer is not found and code 0; the starting values -1 and 99 show that both are written.
  for (auto [glyph, found, code] : {std::tuple{glyphA, 1, 0x41u}, {0, 0, 0u}}) {
    int32_t f = -1;
    uint32_t c = 99;
    Call(&GetTypewellTranslatorProcs, TypewellTranslator::kTranslateGlyphID, translator, glyph, &f, &c);
    EXPECT_EQ(f, found) << glyph;
    EXPECT_EQ(c, code) << glyph;
  }

  Obj var = Find("FixtureVar-Regular", kAny, kSearchPostScriptName, kAny);
  ASSERT_NE(var, nullptr);
  // A nonzero entry counts as set by the caller and is kept, a zero asks for the axis's default.
  // The 123 is no real design value of the font, so it could not come from there.
  float defaults[4] = {}, kept[4] = {123, 0, 0, 0};
  int32_t n = 0;
  Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetDefaultDesignVector, var, static_cast<float*>(defaults),
       int32_t(4), &n);
  ASSERT_GE(n, 1);
  Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetDefaultDesignVector, var, static_cast<float*>(kept), int32_t(4),
       &n);
  EXPECT_EQ(kept[0], 123) << "a value set stays";
  // Starts at 1 because entry 0 is the one the caller had set.
  for (int32_t i = 1; i < n; ++i) EXPECT_EQ(kept[i], defaults[i]) << i;

  // "A" then "V" at 0,0; the fixture kerns the pair by -80 units.
  int32_t glyphV = 0;
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphID, inst, reinterpret_cast<const uint8_t*>("V"),
       int32_t(1), &glyphV, &used, static_cast<Obj*>(nullptr));
  const int32_t upem = IntFact(tt, TypewellFontDict::kGetUnitsPerEm);
  // With the flag the second glyph's x moves by the pair's kerning, -80 units or -0.08 at size 1.
  // Without it x stays 0.
  for (bool positions : {true, false}) {
    YWGlyphRecord recs[2] = {{glyphA, 0, 0, 0, 0}, {glyphV, 0, 0, 0, 0}};
    const uint32_t ranges[2] = {0, 1};
    // Filled by position, in the order in which YWFeatureRequest declares its members. Callbacks
    // and client are null: kerning replaces no glyph.
    YWFeatureRequest req{
        1,       "kern", ranges, nullptr, {'D', 'F', 'L', 'T'}, {'d', 'f', 'l', 't'}, positions ? kFeaturePositions : 0,
        nullptr, nullptr};
    int32_t done = 0, needed = 0;
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, inst, static_cast<YWGlyphRecord*>(recs),
         int32_t(2), int32_t(2), static_cast<const YWFeatureRequest*>(&req), &done, &needed);
    ASSERT_EQ(done, 1);
    EXPECT_NEAR(recs[1].x, positions ? -80.0 / upem : 0.0, 1e-6) << positions;
    EXPECT_EQ(recs[1].y, 0);
  }
  Rel(var);
  Rel(inst);
  Rel(translator);
  Rel(enc);
  Rel(tt);
  Rel(cff);
}

// Positions asked for: each glyph stays at its own pen, moved along by the
// kerning of every pair before it, and its advance keeps its own pair's
// kerning; the same with design values, whose advances come from the varied
// font. "AVAV": the fixture kerns A V by -80 units, V A not at all.
TEST_F(TypewellTest, PositionsMoveEachPenByTheKerningBeforeIt) {
  Obj tt = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny);
  ASSERT_NE(tt, nullptr);
  // Used only to turn the two letters into glyph ids, and released before the instances under test
  // are made.
  Obj bytes = Instance(tt, 1, 0, kEncodingSingleByte);
  int32_t glyphA = 0, glyphV = 0, used = 0;
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphID, bytes, reinterpret_cast<const uint8_t*>("A"),
       int32_t(1), &glyphA, &used, static_cast<Obj*>(nullptr));
  Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetGlyphID, bytes, reinterpret_cast<const uint8_t*>("V"),
       int32_t(1), &glyphV, &used, static_cast<Obj*>(nullptr));
  Rel(bytes);
  // With 1000 units to the em one unit is 0.01 at this size, so the kerning of -80 units is -0.8.
  const double size = 10, unit = size / IntFact(tt, TypewellFontDict::kGetUnitsPerEm);
  // The pens follow no pattern and differ in y as well. Positions the engine worked out from the
  // advances, instead of moving the pens it was given, would not match.
  const float pens[4][2] = {{1.5f, 2}, {7, 2.25f}, {13, -1}, {20, 0.5f}};
  // The kerning adds up along the run: the first A V pair moves the second and all later glyphs, V
  // A adds nothing, and the second A V pair moves the last glyph by -160 in all.
  const double moves[4] = {0, -80, -80, -160};    // the kerning before each glyph, in units
  // Kerning belongs to the first glyph of a pair, so both A's have it and neither V has.
  const double ownKerning[4] = {-80, 0, -80, 0};  // each glyph's pair with the next
  const float design[1] = {400};
  for (int32_t designs : {0, 1}) {
    SCOPED_TRACE(designs);
    Obj enc = nullptr, inst = nullptr;
    Call(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, &enc, kEncodingUTF16);
    const float m[6] = {float(size), 0, 0, float(size), 0, 0};
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kNewFontInstance, &inst, tt, static_cast<const float*>(m),
         int32_t(0), enc, designs ? static_cast<const float*>(design) : nullptr, designs, int32_t(15));
    Rel(enc);
    // The plain widths from the same instance, A first and V second. With design values they are
    // the varied ones, so the expectation follows the instance.
    float advance[2][2] = {};
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, inst, glyphA, &advance[0][0], &advance[0][1]);
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, inst, glyphV, &advance[1][0], &advance[1][1]);
    YWGlyphRecord recs[4];
    for (int k = 0; k < 4; ++k) recs[k] = {k % 2 ? glyphV : glyphA, pens[k][0], pens[k][1], 0, 0};
    const uint32_t ranges[2] = {0, 3};
    YWFeatureRequest req{
        1, "kern", ranges, nullptr, {'D', 'F', 'L', 'T'}, {'d', 'f', 'l', 't'}, kFeaturePositions, nullptr, nullptr};
    int32_t done = 0, needed = 0;
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kApplyFeatures, inst, static_cast<YWGlyphRecord*>(recs),
         int32_t(4), int32_t(4), static_cast<const YWFeatureRequest*>(&req), &done, &needed);
    ASSERT_EQ(done, 1);
    ASSERT_EQ(needed, 4);
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(recs[k].glyphID, k % 2 ? glyphV : glyphA);
      // For the last glyph 20 - 160 * 0.01 = 18.4: its own pen plus the kerning before it, and no
      // advances.
      EXPECT_NEAR(recs[k].x, pens[k][0] + moves[k] * unit, 1e-4);
      EXPECT_EQ(recs[k].y, pens[k][1]);
      // An A is narrower by 0.8 than its plain width, a V is not.
      EXPECT_NEAR(recs[k].xAdvance, advance[k % 2][0] + ownKerning[k] * unit, 1e-4);
      EXPECT_EQ(recs[k].yAdvance, 0);
    }
    Rel(inst);
  }
  Rel(tt);
}

// A run's widths are kept with its instance from its second run on, by
// glyph id modulo a table's size: a font of 300 glyphs (glyph g advances 100 + g units across and
// 2000 - g down, 1,000 units an em) asked for glyphs that share a place
// (0 and 256, 43 and 299), through two sizes and a vertical instance in turn,
// runs refused for a glyph beyond the count or below 0 in their middle and
// the runs after them: every width as the font gives it, and bit for bit what the
// one-glyph width answers. Fails when a kept width answers for another
// glyph of its place or for another instance.
TEST_F(TypewellTest, RunWidthsKeptWithTheInstanceAnswerEachGlyphsOwn) {
  OwnFontFolder fonts;
  ASSERT_TRUE(fonts.Made());
  const std::string path = fonts.Path("Widths.ttf");
  // The font is made on the spot because the fixtures are too small: the test needs more than 256
  // glyphs, each with a width of its own in both directions.
  ASSERT_EQ(Output("/usr/bin/python3 -c \"import sys; from fontTools.fontBuilder import FontBuilder;"
                   " from fontTools.pens.ttGlyphPen import TTGlyphPen;"
                   " names = ['.notdef'] + ['g%d' % g for g in range(1, 300)];"
                   " fb = FontBuilder(1000, isTTF=True); fb.setupGlyphOrder(names);"
                   " fb.setupCharacterMap({0x41 + g: names[g] for g in range(1, 27)});"
                   " fb.setupGlyf({n: TTGlyphPen(None).glyph() for n in names});"
                   " fb.setupHorizontalMetrics({n: (100 + g, 0) for g, n in enumerate(names)});"
                   " fb.setupHorizontalHeader(ascent=800, descent=-200);"
                   " fb.setupVerticalMetrics({n: (2000 - g, 0) for g, n in enumerate(names)});"
                   " fb.setupVerticalHeader(ascent=1000, descent=0);"
                   " fb.setupNameTable({'familyName': 'Widths', 'styleName': 'Regular', 'psName': 'Widths-Regular'});"
                   " fb.setupOS2(); fb.setupPost(); fb.save(sys.argv[1])\" '" +
                   path + "' 2>/dev/null && echo ok"),
            "ok");
  Obj set = fonts.Set();
  Obj font = Find("Widths-Regular", kAny, kSearchPostScriptName, kAny, set);
  ASSERT_NE(font, nullptr);
  // Stops if the font has another size, as glyph 300 below has to be the first one out of range.
  ASSERT_EQ(IntFact(font, TypewellFontDict::kGetNumGlyphs), 300);

  const struct {
    float size;
    int32_t vertical;
  } instances[] = {{10, 0}, {12, 0}, {10, 1}};
  Obj inst[3] = {};
  // The instances are made once and kept through both passes, since the widths live in the
  // instance and are kept from its second run on.
  for (int k = 0; k < 3; ++k) inst[k] = Instance(font, instances[k].size, instances[k].vertical);
  // Within a run 0 and 256 fall on place 0, 1 and 257 on place 1, and 43 and 299 on place 43, so
  // each pushes the other out in turn. In the refused runs 300 stands at index 2 and -1 at index
  // 1.
  const struct {
    std::vector<int32_t> glyphs;
    int32_t refusedAt;  // the glyph beyond the count, -1 for none
  } runs[] = {{{0, 256, 1, 257, 0, 256}, -1}, {{256, 0, 257, 1}, -1}, {{43, 299, 43, 5, 299}, -1},
              {{3, 259, 300, 4}, 2},          {{259, 3, 4, 260}, -1}, {{3, -1, 4}, 1},
              {{299, 43, 256, 0, 2}, -1}};
  // The runs go to the three instances in turn, so a width kept for one size or direction would
  // show up as wrong in the next. The second pass starts with tables already filled.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& run : runs)
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(::testing::Message() << "pass " << pass << " instance " << k << " run of " << run.glyphs.size()
                                          << " from " << run.glyphs[0]);
        const int32_t n = int32_t(run.glyphs.size());
        std::vector<float> xy(2 * run.glyphs.size(), -1);
        const auto refused = ErrorOf(Raw(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidths, inst[k],
                                         run.glyphs.data(), n, xy.data()));
        EXPECT_EQ(refused.second, run.refusedAt < 0 ? 0 : kErrRange);
        // The widths before the refused glyph are written and must be right; those after it are
        // not looked at.
        const int32_t answered = run.refusedAt < 0 ? n : run.refusedAt;
        for (int32_t g = 0; g < answered; ++g) {
          const int32_t glyph = run.glyphs[size_t(g)];
          float x = -1, y = -1;
          Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, inst[k], glyph, &x, &y);
          // Glyph 299 is 399 units wide, so 4.788 at size 12. In the vertical instance it is 1701
          // units high, 17.01 at size 10.
          const double along = instances[k].vertical ? 2000 - glyph : 100 + glyph;
          EXPECT_NEAR(instances[k].vertical ? xy[2 * size_t(g) + 1] : xy[2 * size_t(g)],
                      along * instances[k].size / 1000, 1e-4)
              << "glyph " << glyph;
          // Compares the bits and not the values, so even a zero with another sign counts as a
          // difference between the run and the single width.
          EXPECT_EQ(std::bit_cast<uint32_t>(xy[2 * size_t(g)]), std::bit_cast<uint32_t>(x)) << "glyph " << glyph;
          EXPECT_EQ(std::bit_cast<uint32_t>(xy[2 * size_t(g) + 1]), std::bit_cast<uint32_t>(y)) << "glyph " << glyph;
        }
      }
  for (Obj i : inst) Rel(i);
  Rel(font);
}

// What the SVG writer asks: three family lookups, the technology of no font,
// one unit's glyph count, a font's encoding and its bytes as UTF-16.
// An instance's design values move its widths, box, outline and unit advance
// along the font's axes, as they move its shaping: a variable font made from
// the regular and bold fixtures gives the regular metrics at its default, the
// bold ones at weight 900 and the halfway values at 650.
TEST_F(TypewellTest, DesignValuesApplyToMetricsAndOutlines) {
  OwnFontFolder fonts;
  ASSERT_TRUE(fonts.Made());
  const std::string var = fonts.Path("Varying.ttf");
  // Builds a variable font with one weight axis from 400 to 900, with the regular fixture as its
  // default and the bold one at the far end.
  ASSERT_EQ(Output("/usr/bin/python3 -c \"import sys; from fontTools import varLib;"
                   " from fontTools.designspaceLib import DesignSpaceDocument, AxisDescriptor, SourceDescriptor;"
                   " d = DesignSpaceDocument(); a = AxisDescriptor(); a.tag = 'wght'; a.name = 'Weight';"
                   " a.minimum, a.default, a.maximum = 400, 400, 900; d.addAxis(a);"
                   " [d.addSource(s) for s in [SourceDescriptor() for _ in range(2)]];"
                   " d.sources[0].path, d.sources[0].location = sys.argv[1], {'Weight': 400};"
                   " d.sources[1].path, d.sources[1].location = sys.argv[2], {'Weight': 900};"
                   " varLib.build(d)[0].save(sys.argv[3])\" '" +
                   kFix + "/FixtureSans-Regular.ttf' '" + kFix + "/FixtureSans-Bold.ttf' '" + var +
                   "' 2>/dev/null && echo ok"),
            "ok");
  Obj set = fonts.Set();
  // The variable font takes its names from the regular fixture, so it is found under that name,
  // but in the set that sees only this folder.
  Obj font = Find("FixtureSans-Regular", kAny, kSearchPostScriptName, kAny, set);
  ASSERT_NE(font, nullptr);

  // "A" is a box from x 50 to 187 (248 in bold) with an advance of 511 (571).
  constexpr int32_t kGlyphA = 2;
  // Values between the ends are linear: 650 is half of the way from 400 to 900, so the advance is
  // 511 + 60 / 2 = 541 and the right edge 187 + 60 / 2 = 217. The row without design values must
  // equal the one at the default.
  const struct {
    int32_t count;
    float weight;
    double advance, right;
  } cases[] = {{0, 0, 511, 187}, {1, 400, 511, 187}, {1, 900, 571, 247}, {1, 650, 541, 217}};
  for (const auto& c : cases) {
    Obj enc = nullptr, inst = nullptr;
    Call(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, &enc, kEncodingUTF16);
    const float m[6] = {10, 0, 0, 10, 0, 0};
    const float design[1] = {c.weight};
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kNewFontInstance, &inst, font,
         static_cast<const float*>(m), int32_t(0), enc, c.count ? static_cast<const float*>(design) : nullptr, c.count,
         int32_t(15));
    Rel(enc);
    float x = 0, y = 0, box[4] = {};
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidth, inst, kGlyphA, &x, &y);
    // At size 10 and 1000 units to the em, units divided by 100: 541 becomes 5.41.
    EXPECT_NEAR(x, c.advance / 100, 1e-4) << c.weight;
    // The same glyph twice, so the second width must equal the first; the check below reads the
    // second.
    const int32_t run[2] = {kGlyphA, kGlyphA};
    float xy[4] = {};
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetWidths, inst, static_cast<const int32_t*>(run),
         int32_t(2), static_cast<float*>(xy));
    EXPECT_NEAR(xy[2], c.advance / 100, 1e-4) << c.weight;  // the axes hold for the whole run
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetBBox, inst, kGlyphA, static_cast<float*>(box));
    EXPECT_NEAR(box[2], c.right / 100, 1e-4) << c.weight;
    float ux = 0, uy = 0;
    // Unit advance and outline are in ems, hence the division by 1000 here against 100 for the
    // sized values.
    ASSERT_EQ(GetUnitAdvance(inst, kGlyphA, &ux, &uy), 0);
    EXPECT_NEAR(ux, c.advance / 1000, 1e-6) << c.weight;
    std::vector<YWOutlineEntry> e(kMaxOutlineEntries);
    int32_t n = 0;
    ASSERT_EQ(GetGlyphOutline(inst, kGlyphA, e.data(), int32_t(e.size()), &n), 0);
    // The rightmost point of the outline. The glyph is a box, so moves and lines are enough to
    // find it.
    float right = 0;
    for (int32_t k = 0; k < n; ++k)
      if (e[size_t(k)].op == kOpMove || e[size_t(k)].op == kOpLine) right = std::max(right, e[size_t(k)].pts[0]);
    EXPECT_NEAR(right, c.right / 1000, 1e-6) << c.weight;
    Rel(inst);
  }
  Rel(font);
}

TEST_F(TypewellTest, FamilyLookupFontEncodingAndUnitGlyphs) {
  // A family name matches whatever the case, spaces and hyphens, as the next search with a hyphen
  // shows too.
  Obj f = Find("fixture sans", kAny, kSearchFamilyName, kAny);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Name(f, TypewellFontDict::kGetFontName), "FixtureSans-Regular");  // Regular before Bold
  Obj cff = Find("Fixture-CFF", kAny, kSearchFamilyName, kAny);
  ASSERT_NE(cff, nullptr);
  Rel(cff);
  EXPECT_EQ(Find("No Such Family", kAny, kSearchFamilyName, kAny), nullptr);
  // The beginning of a family name is not enough; the name has to match as a whole.
  EXPECT_EQ(Find("Fixture", kAny, kSearchFamilyName, kAny), nullptr);

  int32_t tech = 0;
  // No font at all is allowed for this one question and answers kAny, while the same null is a bad
  // object for the glyph count.
  Call(&GetTypewellFontDictProcs, TypewellFontDict::kGetFontTechnology, Obj(nullptr), &tech);
  EXPECT_EQ(tech, kAny);

  Obj enc = nullptr;
  // The encoding answered comes with a count and is released once the conversions are done.
  Call(&GetTypewellEncodingProcs, TypewellEncoding::kGetSFNTEncoding, f, &enc);
  ASSERT_NE(enc, nullptr);
  const uint8_t bytes[] = {'A', 0xE9, '<'};
  char16_t units[3] = {};
  int32_t written = -1;
  // Room and result are counted in bytes, so the three units take 6. The byte 0xE9 becomes é by
  // the font's own encoding.
  Call(&GetTypewellUniSupportProcs, TypewellUniSupport::kConvertUTF, enc, bytes, int32_t(3), units, int32_t(6),
       &written);
  EXPECT_EQ(written, 6);
  EXPECT_EQ(std::u16string(units, 3), u"A\u00e9<");
  // The buffer's end stops the conversion.
  Call(&GetTypewellUniSupportProcs, TypewellUniSupport::kConvertUTF, enc, bytes, int32_t(3), units, int32_t(3),
       &written);
  // Three bytes hold one whole unit, and no half unit is written.
  EXPECT_EQ(written, 2);
  Rel(enc);

  const float identity[6] = {1, 0, 0, 1, 0, 0};
  // The count must be the same for both writing directions, since it depends on the text alone.
  for (int32_t vertical : {0, 1}) {
    Obj inst = nullptr;
    // The encoding is null here, and the text is read as UTF-16 all the same.
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kNewFontInstance, &inst, f, identity, vertical,
         Obj(nullptr), static_cast<const float*>(nullptr), int32_t(0), int32_t(0));
    const char16_t unit = u'A';
    int32_t n = 0;
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetNumGlyphIDs, inst,
         reinterpret_cast<const uint8_t*>(&unit), int32_t(2), &n);
    EXPECT_EQ(n, 1);
    Call(&GetTypewellFontInstanceProcs, TypewellFontInstance::kGetNumGlyphIDs, inst,
         reinterpret_cast<const uint8_t*>(&unit), int32_t(1), &n);
    // One byte cannot make a unit, so nothing is counted, and that is not an error.
    EXPECT_EQ(n, 0);  // half a unit
    Rel(inst);
  }
  Rel(f);
}
