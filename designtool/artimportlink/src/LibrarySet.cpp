#include "LibrarySet.h"

#include "OutsideLibraries.h"
#include "TollanGXL/TollanGXL.h"
#include "Typewell/TypewellStartUp.h"
#include "Win32/DebugOutput.h"
#include "Win32/ModuleFiles.h"
#include "Win32/ShellFolders.h"

#include <cstdio>
#include <cstdlib>

namespace ArtImportLink {

namespace {

struct State {
  BrokerLookup lookup = nullptr;
  uint32_t started = 0;
  PDFLThreadData* tables = nullptr;
};
State gSet;

using LookupStart = int32_t (*)(void*);
using LookupFlagStart = int32_t (*)(void*, int32_t);
using ZplgStart = int32_t (*)(void*, int32_t, int32_t, int32_t);
using TypewellStart = int32_t (*)(void*, int32_t, int32_t, const TypewellResourcePaths*);
using HarborStart = int32_t (*)(void*, const PDFHarborTables*);
using PlainCall = int32_t (*)();
using InitFriends = int32_t (*)(PDFLInitRecord*, const PDFLDataRecord*);
using InitThreadData = int32_t (*)(int32_t*, int32_t);
using GetThreadData = PDFLThreadData* (*)(int32_t);
using GetCore = PDFLTable (*)();
using GXLInitProc = int32_t (*)(int32_t, const void*);

// Slots of the per-thread table record (word pairs 0,1; 2,3; ...).
enum Slot {
  kCoreSlot = 0,
  kOstraSlot = 1,
  kPDFLibrarySlot = 2,
  kCosSlot = 3,
  kPDModelSlot = 4,
  kEditReadSlot = 5,
  kEditWriteSlot = 6,
  kSysFontSlot = 7,
  kPageContentSlot = 8,
  kSWriteSlot = 9,
  kSReadSlot = 10,
  kASExtraSlot = 11,
  kMetadataSlot = 12,
  kPrivSlot = 14,
  kEditPrivateSlot = 15,
};

const int32_t kFallbackVersions[] = {0x50001, 0x50000, 0x40005, 0x40000, 0x20003, 0x20002, 0x20001};

template <class F>
F Entry(PDFLTable table, int index) {
  return table ? reinterpret_cast<F>(table[index]) : nullptr;
}

PDFLAtom AtomOf(PDFLThreadData* record, const char* text) {
  auto atomFromText = Entry<PDFLAtomFromTextProc>(record->slots[kCoreSlot].table, kPDFLCoreAtomFromText);
  return atomFromText ? atomFromText(text) : 0;
}

// The TypeSupport folder under a shell folder, empty when it is not there
// or too long.
std::u16string TypeSupportFolder(int csidl) {
  std::string base = Win32::GetShellFolderPath(csidl);
  if (base.empty()) return {};
  std::u16string folder = Win32::PathFromUtf8(base) + u"/Tollan/TypeSupport/Tyr5/";
  if (folder.size() >= kMaxResourcePath) return {};
  return folder;
}

}  // namespace

int32_t StartTypewell(BrokerLookup lookup) {
  std::u16string common = TypeSupportFolder(Win32::CSIDL_PROGRAM_FILES_COMMON);
  std::u16string user = TypeSupportFolder(Win32::CSIDL_LOCAL_APPDATA);
  if (common.empty() || user.empty()) return 0;
  // Built in the order the font engine's start-up expects them checked.
  const std::u16string paths[] = {user + u"TollanFnt_OSFonts.lst",
                                  user + u"TollanFnt_CommonFonts.lst",
                                  user + u"TollanFnt_CMaps.lst",
                                  common + u"FntNames.db",
                                  common + u"Unicode",
                                  common + u"CMaps"};
  for (const auto& p : paths)
    if (p.size() >= kMaxResourcePath) return 0;
  TypewellResourcePaths record{};
  record.version = 1;
  record.osFontList = paths[0].c_str();
  record.commonFontList = paths[1].c_str();
  record.fontNames = paths[3].c_str();
  record.unicodeFolder = paths[4].c_str();
  record.cmapsFolder = paths[5].c_str();
  record.cmapsList = paths[2].c_str();
  auto start = Entry<TypewellStart>(OutsideLibrary::Typewell, "TypewellStartUp");
  return start(reinterpret_cast<void*>(lookup), 8, 0, &record);
}

bool ImportHFT(PDFLThreadData* record, const char* name, int32_t version, int32_t* outVersion, PDFLTable* outTable) {
  PDFLTable core = record->slots[kCoreSlot].table;
  PDFLTable ostra = record->slots[kOstraSlot].table;
  auto getTable = Entry<PDFLGetTableProc>(core, kPDFLCoreGetTable);
  auto tableVersion = Entry<PDFLTableVersionProc>(ostra, kPDFLOstraTableVersion);
  PDFLAtom atom = AtomOf(record, name);
  int32_t foundVersion = 0;
  PDFLTable table = nullptr;
  if (record->slots[kOstraSlot].version >= 0x60000 && getTable) {
    PDFLTable direct = getTable(atom, version);
    if (direct && tableVersion) {
      int32_t v = tableVersion(direct);
      if (v != -1) {
        foundVersion = v;
        table = direct;
      }
    }
  }
  if (!table && getTable) {
    for (int32_t candidate : kFallbackVersions) {
      if (candidate < version) break;
      if (PDFLTable t = getTable(atom, candidate)) {
        foundVersion = candidate;
        table = t;
        break;
      }
    }
  }
  if (!table) {
    foundVersion = 0;
    char text[256];
    std::snprintf(text, sizeof text, "failed on %s version %s%x\n", name,
                  (uint32_t(version) & 0x80000000u) ? "(beta)" : "", unsigned(uint32_t(version) & 0x7FFFFFFFu));
    Win32::OutputDebugStringA(text);
  }
  *outVersion = foundVersion;
  *outTable = table;
  return foundVersion != 0;
}

bool StartPDFLibrary(BrokerLookup lookup) {
  PDFLInitRecord init{};
  init.size = int32_t(sizeof init);
  init.flags = 1;
  PDFLDataRecord data{};
  data.lookup = reinterpret_cast<void*>(lookup);
  gSet.tables = nullptr;

  auto tableWork = [&] {
    if (Entry<InitFriends>(OutsideLibrary::TollanPDFL, "PDFLInitFriends")(&init, &data) != 0) return;
    int32_t index = 0;
    if (!Entry<InitThreadData>(OutsideLibrary::TollanPDFL, "PDFLInitThreadLocalData")(&index, 128)) return;
    PDFLThreadData* record = Entry<GetThreadData>(OutsideLibrary::TollanPDFL, "PDFLGetThreadLocalData")(index);
    if (!record) return;
    // Nothing of an earlier start is kept.
    *record = PDFLThreadData{};
    gSet.tables = record;
    record->slots[kCoreSlot].table = Entry<GetCore>(OutsideLibrary::TollanPDFL, "PDFLGetCoreHFT")();
    record->slots[kCoreSlot].version = 0x20000;

    // OstraSupport is asked for directly first: ImportHFT needs its version.
    if (auto getTable = Entry<PDFLGetTableProc>(record->slots[kCoreSlot].table, kPDFLCoreGetTable)) {
      if (PDFLTable ostra = getTable(AtomOf(record, "OstraSupport"), 0x60000)) {
        record->slots[kOstraSlot].table = ostra;
        record->slots[kOstraSlot].version = 0x60000;
        if (auto tableVersion = Entry<PDFLTableVersionProc>(ostra, kPDFLOstraTableVersion))
          record->slots[kOstraSlot].version = tableVersion(ostra);
      }
    }
    const struct {
      const char* name;
      int32_t version;
      Slot slot;
    } imports[] = {
        {"OstraSupport", 0x80000, kOstraSlot},
        {"Core", 0x50000, kCoreSlot},
        {"PDFLibrary", 0x60000, kPDFLibrarySlot},
        {"Cos", 0x60000, kCosSlot},
        {"PDModel", 0x60000, kPDModelSlot},
        {"PDFEditWrite", 0x60000, kEditWriteSlot},
        {"PDFEditRead", 0x60000, kEditReadSlot},
        {"PDSysFont", 0x40000, kSysFontSlot},
        {"PagePDEContent", 0x60000, kPageContentSlot},
        {"PDSWrite", 0x60000, kSWriteSlot},
        {"PDSRead", 0x60000, kSReadSlot},
        {"ASExtra", 0x60000, kASExtraSlot},
        {"PDMetadata", 0x60000, kMetadataSlot},
        {"PDFLPriv", 0x50000, kPrivSlot},
        {"PDFEditPrivate", 0x50000, kEditPrivateSlot},
    };
    for (const auto& i : imports) {
      // Stored through temporaries: the core and OstraSupport slots are
      // read by ImportHFT while it works.
      int32_t v = 0;
      PDFLTable t = nullptr;
      bool ok = ImportHFT(record, i.name, i.version, &v, &t);
      record->slots[i.slot].table = t;
      record->slots[i.slot].version = v;
      if (!ok) return;
    }
  };
  try {
    tableWork();
  } catch (...) {
    std::free(init.word3);
    throw;
  }

  if (PDFLThreadData* record = gSet.tables) {
    if (auto setPreference =
            Entry<PDFLSetPreferenceProc>(record->slots[kEditPrivateSlot].table, kPDFLEditPrivateSetPreference)) {
      const int32_t one = 1;
      setPreference(AtomOf(record, "OptimizeForSpeed"), &one);
    }
  }
  if (init.word3) std::free(init.word3);
  return true;
}

PDFHarborTables HarborTablesFrom(const PDFLThreadData* record) {
  PDFHarborTables out{};
  if (!record) return out;
  const Slot order[] = {kOstraSlot,   kCosSlot,       kCoreSlot,     kSysFontSlot,     kPDModelSlot,
                        kASExtraSlot, kEditWriteSlot, kEditReadSlot, kEditPrivateSlot, kPrivSlot};
  for (int i = 0; i < 10; ++i) {
    out.tables[i] = reinterpret_cast<void*>(record->slots[order[i]].table);
    out.versions[i] = out.tables[i] ? record->slots[order[i]].version : 0;
  }
  return out;
}

PDFLThreadData* PDFLibraryTableRecord() { return gSet.tables; }

BrokerLookup LibrarySet::Start() {
  if (gSet.lookup) return gSet.lookup;
  try {
    gSet.lookup = KuxStartBroker();
    if (!gSet.lookup) {
      Stop();
      return nullptr;
    }
    void* lookup = reinterpret_cast<void*>(gSet.lookup);
    if (Entry<LookupStart>(OutsideLibrary::KuxUtils, "KuxUtilsStartUp")(lookup)) gSet.started |= kKuxUtilsStarted;
    if (Entry<LookupFlagStart>(OutsideLibrary::Krmc, "KrmcStartUp")(lookup, 0)) gSet.started |= kKrmcStarted;
    if (Entry<ZplgStart>(OutsideLibrary::Zplg, "ZplgStartUp")(lookup, kZplgStartFlags, 0, 0))
      gSet.started |= kZplgStarted;
    if (Entry<LookupStart>(OutsideLibrary::Wqvr, "WqvrStartUp")(lookup)) gSet.started |= kWqvrStarted;
    if (Entry<LookupStart>(OutsideLibrary::Qwtm, "QwtmStartUp")(lookup)) gSet.started |= kQwtmStarted;
    if (!StartTypewell(gSet.lookup)) {
      Stop();
      return nullptr;
    }
    gSet.started |= kTypewellStarted;
    if (StartPDFLibrary(gSet.lookup)) gSet.started |= kPDFLibraryStarted;
    PDFHarborTables tables = HarborTablesFrom(gSet.tables);
    if (Entry<HarborStart>(OutsideLibrary::PDFHarbor, "PDFHarborStartUp")(lookup, &tables))
      gSet.started |= kPDFHarborStarted;
    return gSet.lookup;
  } catch (...) {
    // Stop itself reaches only libraries that were bound to start them.
    try {
      Stop();
    } catch (...) {
    }
    gSet = State{};
    return nullptr;
  }
}

bool LibrarySet::StartLayeredImageLibrary() {
  if (gSet.started & kLayeredImageStarted) return true;
  if (!gSet.lookup) return true;
  GXLShortRecord record{};
  record.version = 1;
  record.lookup = reinterpret_cast<void*>(gSet.lookup);
  if (Entry<GXLInitProc>(OutsideLibrary::TollanGXL, "GXLInit")(16, &record) != 0) return false;
  gSet.started |= kLayeredImageStarted;
  return true;
}

void LibrarySet::Stop() {
  if (!gSet.lookup) return;
  const uint32_t bits = gSet.started;
  PDFLThreadData* tables = gSet.tables;
  // Cleared first: a stop entry that cannot be reached still leaves the set
  // not started, so the next Start begins again.
  gSet = State{};
  if (bits & kLayeredImageStarted) Entry<PlainCall>(OutsideLibrary::TollanGXL, "GXLShutdown")();
  if ((bits & kPDFLibraryStarted) && tables)
    if (auto terminate = Entry<PDFLTerminateProc>(tables->slots[kPrivSlot].table, kPDFLPrivTerminate)) terminate();
  if (bits & kPDFHarborStarted) Entry<PlainCall>(OutsideLibrary::PDFHarbor, "PDFHarborShutDown")();
  if (bits & kTypewellStarted) Entry<PlainCall>(OutsideLibrary::Typewell, "TypewellShutDown")();
  if (bits & kQwtmStarted) Entry<PlainCall>(OutsideLibrary::Qwtm, "QwtmShutDown")();
  if (bits & kWqvrStarted) Entry<PlainCall>(OutsideLibrary::Wqvr, "WqvrShutDown")();
  if (bits & kZplgStarted) Entry<PlainCall>(OutsideLibrary::Zplg, "ZplgShutDown")();
  if (bits & kKrmcStarted) Entry<PlainCall>(OutsideLibrary::Krmc, "KrmcShutDown")();
  if (bits & kKuxUtilsStarted) Entry<PlainCall>(OutsideLibrary::KuxUtils, "KuxUtilsShutDown")();
  KuxStopBroker();
}

uint32_t LibrarySet::StartedBits() { return gSet.started; }

void LibrarySet::SetStateForTesting(BrokerLookup lookup, uint32_t bits) {
  gSet.lookup = lookup;
  gSet.started = bits;
}

}  // namespace ArtImportLink
