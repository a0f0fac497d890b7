// The PDF library stand-in: named function tables by atom and version, the
// per-thread data record, and a record of the calls the start-up makes.
#include "TollanPDFL/TollanPDFL.h"

#include "Kux/StandInCalls.h"
#include "TollanPDFL/PDFLTesting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace Kux::standins;

namespace {

// Must stay above the highest place FillEntries writes, which is 103 in "OstraSupport".
constexpr int kEntries = 128;

// Callers receive the address of `entries`, not of the Table, and TableVersion finds the table
// again by that address. A Table must therefore not move once handed out. Places that FillEntries
// leaves alone stay null.
struct Table {
  void* entries[kEntries] = {};
  std::string name;
  int32_t version = 0;
};

// The value is printed as unsigned, so 0x50000 gives "0x50000" and -1 gives "0xffffffff"; the
// longest result fits the buffer easily.
std::string Hex(int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", unsigned(v));
  return text;
}

// Declared ahead because State::FillEntries takes their addresses before they are defined.
PDFLAtom AtomFromText(const char* text);
PDFLTable GetTable(PDFLAtom name, int32_t version);
int32_t TableVersion(PDFLTable table);
void SetPreference(PDFLAtom name, const void* value);
void Terminate();

// The mutex guards the maps, `retired`, `nextIndex` and `lastWord3`. `core` is filled in the
// constructor and not changed afterwards, which is why PDFLGetCoreHFT can hand it out without the
// lock.
struct State {
  std::mutex mutex;
  // The inverse of `names`; AtomFromText adds to both together. Neither is emptied when the tables
  // are replaced, so an atom keeps its meaning.
  std::map<std::string, PDFLAtom> atoms;
  std::map<PDFLAtom, std::string> names;
  std::map<std::string, std::unique_ptr<Table>> tables;
  std::vector<std::unique_ptr<Table>> retired;
  // Separate from the "Core" table in `tables`: this one has version 0x20000 and survives every
  // Offer, while the named one is replaced with its set.
  Table core;
  // Serves as the upper bound, not included, of the valid indexes: 1 means none given yet, 2 means
  // index 1 is valid.
  int32_t nextIndex = 1;
  const void* lastWord3 = nullptr;

  State() {
    core.name = "Core";
    core.version = 0x20000;
    FillEntries(core);
    Offer(DefaultSet());
  }

  static std::vector<std::pair<std::string, int32_t>> DefaultSet() {
    return {{"Core", 0x50000},           {"OstraSupport", 0x80000}, {"PDFLibrary", 0x60000},    {"Cos", 0x60000},
            {"PDModel", 0x60000},        {"PDFEditRead", 0x60000},  {"PDFEditWrite", 0x60000},  {"PDSysFont", 0x40000},
            {"PagePDEContent", 0x60000}, {"PDSWrite", 0x60000},     {"PDSRead", 0x60000},       {"ASExtra", 0x60000},
            {"PDMetadata", 0x60000},     {"PDFLPriv", 0x50000},     {"PDFEditPrivate", 0x50000}};
  }

  static void FillEntries(Table& t) {
    // Every table answers the entries the start-up calls by place; which
    // place means what depends on the table's name.
    if (t.name == "Core") {
      t.entries[kPDFLCoreAtomFromText] = reinterpret_cast<void*>(&AtomFromText);
      t.entries[kPDFLCoreGetTable] = reinterpret_cast<void*>(&GetTable);
    } else if (t.name == "OstraSupport") {
      t.entries[kPDFLOstraTableVersion] = reinterpret_cast<void*>(&TableVersion);
    } else if (t.name == "PDFEditPrivate") {
      t.entries[kPDFLEditPrivateSetPreference] = reinterpret_cast<void*>(&SetPreference);
    } else if (t.name == "PDFLPriv") {
      t.entries[kPDFLPrivTerminate] = reinterpret_cast<void*>(&Terminate);
    }
  }

  // Replaces the whole set. Outside the constructor the caller must hold the mutex, as OfferTables
  // does.
  void Offer(const std::vector<std::pair<std::string, int32_t>>& set) {
    // Tables handed out stay callable: a caller may still hold them.
    for (auto& [name, t] : tables) retired.push_back(std::move(t));
    // The entries left behind hold moved-from, null pointers, so they must go before lookups can
    // run again.
    tables.clear();
    for (const auto& [name, version] : set) {
      auto t = std::make_unique<Table>();
      t->name = name;
      t->version = version;
      FillEntries(*t);
      // A name given twice keeps its last version.
      tables[name] = std::move(t);
    }
  }
};

State& state() {
  // The constructor must not call state() itself; FillEntries only stores function addresses, so
  // it does not.
  static State* s = new State;  // tables stay valid to the end of the process
  return *s;
}

// Atoms are numbered from 1 in order of first use, so 0 is never one. Asking for "Core", "Cos" and
// "Core" in a fresh process gives 1, 2, 1. A null text counts as the empty text.
PDFLAtom AtomFromText(const char* text) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::string key = text ? text : "";
  auto it = s.atoms.find(key);
  if (it != s.atoms.end()) return it->second;
  PDFLAtom atom = PDFLAtom(s.atoms.size() + 1);
  s.atoms[key] = atom;
  s.names[atom] = key;
  return atom;
}

PDFLTable GetTable(PDFLAtom name, int32_t version) {
  State& s = state();
  std::string text;
  PDFLTable found = nullptr;
  {
    // The lock ends with this block, before Record is called, so the mutex is not held during the
    // recording.
    std::lock_guard<std::mutex> lock(s.mutex);
    auto n = s.names.find(name);
    if (n != s.names.end()) {
      text = n->second;
      auto t = s.tables.find(text);
      // A table at 0x60000 answers requests for 0x50000 and 0x60000 but gives null for 0x70000.
      if (t != s.tables.end() && version <= t->second->version) found = t->second->entries;
    }
  }
  Record("PDFLGetTable(" + text + ", " + Hex(version) + ")");
  return found;
}

// Compares addresses and does not read through the pointer, so an unknown or null table gives -1.
// A table retired by a later Offer gives -1 too.
int32_t TableVersion(PDFLTable table) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (table == s.core.entries) return s.core.version;
  for (const auto& [name, t] : s.tables)
    if (t->entries == table) return t->version;
  return -1;
}

// A value that is not null is read as one int32_t, so the caller must point at one. An unknown
// atom is recorded with an empty name.
void SetPreference(PDFLAtom name, const void* value) {
  State& s = state();
  std::string text;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto n = s.names.find(name);
    if (n != s.names.end()) text = n->second;
  }
  Record("PDFLSetPreference(" + text + ", " +
         (value ? std::to_string(*static_cast<const int32_t*>(value)) : std::string("null")) + ")");
}

// Records the call and leaves atoms, tables and the index as they are, so a later start carries on
// with them.
void Terminate() { Record("PDFLTerminate()"); }

// Subscripted by the index itself, and the index given out is 1, hence two elements. Each thread
// has its own copy, zeroed at first, and a pointer into it ends with that thread.
thread_local PDFLThreadData tThreadData[2];

}  // namespace

extern "C" int32_t PDFLInitFriends(PDFLInitRecord* init, const PDFLDataRecord* data) {
  Record("PDFLInitFriends(" + (init ? std::to_string(init->size) + ", " + std::to_string(init->flags) : "0") + ", " +
         (data ? Pointer(data->lookup) + ", " + std::to_string(data->zero) : "0") + ")");
  int32_t answer = int32_t(Answer("PDFLInitFriends", 0));
  // Word 3 is filled whatever the answer is, so a caller told of a failure still has a block to
  // free.
  if (init) {
    // The library hands back a block of its own in word 3, which the caller
    // frees with the C run-time.
    void* block = std::malloc(16);
    if (block) std::memset(block, 0, 16);
    init->word3 = block;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lastWord3 = block;
  }
  return answer;
}

extern "C" int32_t PDFLInitThreadLocalData(int32_t* index, int32_t size) {
  Record("PDFLInitThreadLocalData(" + std::to_string(size) + ")");
  int32_t answer = int32_t(Answer("PDFLInitThreadLocalData", 1));
  // A zero answer or a null index pointer leaves the index unallocated, and PDFLGetThreadLocalData
  // goes on as before.
  if (!answer || !index) return 0;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // One index per process: a later start finds the same per-thread data.
  if (s.nextIndex == 1) s.nextIndex = 2;
  *index = 1;
  return answer;
}

extern "C" PDFLThreadData* PDFLGetThreadLocalData(int32_t index) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Before the first successful initialise nextIndex is 1, so index 1 is refused as well;
  // afterwards 1 is the one index accepted.
  if (index < 1 || index >= s.nextIndex) return nullptr;
  return &tThreadData[index];
}

extern "C" PDFLTable PDFLGetCoreHFT() {
  Record("PDFLGetCoreHFT()");
  return state().core.entries;
}

namespace TollanPDFL::testing {

void OfferTables(const std::vector<std::pair<std::string, int32_t>>& tables) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.Offer(tables);
}

// OfferTables takes the lock; taking it here too would block, as the mutex is not recursive.
void OfferDefaultTables() { OfferTables(State::DefaultSet()); }

// Unlike GetTable this checks no version and records nothing, so a test can look up a table
// without adding to the recorded calls.
PDFLTable TableAddress(const std::string& name) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto t = s.tables.find(name);
  return t == s.tables.end() ? nullptr : t->second->entries;
}

// Null until PDFLInitFriends has run with an init record. The caller may have freed the block
// since, so the pointer is for comparing, not for reading.
const void* LastInitWord3() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.lastWord3;
}

}  // namespace TollanPDFL::testing
