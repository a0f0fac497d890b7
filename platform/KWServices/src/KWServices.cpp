// The world-ready services' life cycle, memory, font facts and language.
#include "KWServices/KWServices.h"

#include "KWShapingFonts.h"
#include "Typewell/Typewell.h"
#include "Win32/Language.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

// One-shot switch: the first KWMalloc or KWRealloc to run swaps it back to false and returns null,
// so exactly one allocation fails.
std::atomic<bool> g_failNext{false};
// Zero means no failure is pending, so a code of zero cannot be injected.
std::atomic<int32_t> g_failInitialize{0};

// The life-cycle calls in order, while recording is on.
struct CallRecord {
  std::mutex lock;
  bool on = false;
  std::vector<std::string> calls;
};
// The record is allocated once and never deleted, so calls made while static objects are being
// destroyed still find a valid lock and list.
CallRecord& Calls() {
  static auto* r = new CallRecord;
  return *r;
}
// Callers run this before they take the state lock and before their own checks, so the two locks
// are never held together and rejected calls are recorded too.
void Note(std::string call) {
  CallRecord& r = Calls();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.on) r.calls.push_back(std::move(call));
}

// Process-wide state, guarded by its one lock. The mutex is not recursive, so code that holds it
// must not call another function here that takes it.
struct State {
  std::mutex lock;
  int32_t preInit = 0;
  int32_t clients = 0;
  // Owned here: deleted when a different one is installed or when the last pre-initialization ends
  // with no clients left.
  IKWFontAccess* access = nullptr;
  IKWFontContext* context = nullptr;
  IKWFontDatabase database;
  bool databaseRead = false;
  bool platformUp = false;
  bool keyboardUp = false;
  // Font to companion font. Each entry holds one reference on its key and one on its value.
  std::map<void*, void*> companions;
  // Contexts replaced by a later client's; deleted with the last client.
  std::vector<IKWFontContext*> retired;
};
// Atomic because contexts are constructed and destroyed both with and without the state lock.
std::atomic<int32_t> g_liveContexts{0};
State& S() {
  static auto* s = new State;
  return *s;
}

KWKeyboardMgr g_keyboard;

}  // namespace

// A size of zero still allocates one byte, so a null result means failure and nothing else.
void* KWMalloc(size_t size) {
  if (g_failNext.exchange(false)) return nullptr;
  return std::malloc(size ? size : 1);
}

// Always moves to a fresh block. On failure the old block is untouched and still belongs to the
// caller. The smaller size is copied: growing 40 bytes to 100 copies 40 and leaves the other 60
// uninitialized, while shrinking 100 to 40 copies 40. oldSize must therefore be no larger than the
// real block.
void* KWRealloc(void* block, size_t newSize, size_t oldSize) {
  if (g_failNext.exchange(false)) return nullptr;
  void* fresh = std::malloc(newSize ? newSize : 1);
  if (!fresh) return nullptr;
  if (block) {
    std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
    std::free(block);
  }
  return fresh;
}

void KWFree(void* block) { std::free(block); }

void* KWClass::operator new(size_t size) {
  void* p = KWMalloc(size);
  // A throwing operator new may not return null, so the failure has to become an exception here.
  if (!p) throw std::bad_alloc();
  return p;
}
void KWClass::operator delete(void* p) noexcept { KWFree(p); }

// A context set on the component wins over the shared one. The fallback takes the state lock and
// can still return null when no shared context is installed.
IKWFontContext* KWFontContextComponent::GetFontContext() { return fContext ? fContext : KWServicesFontContext(); }
void KWFontContextComponent::SetFontContext(IKWFontContext* context) { fContext = context; }
void* KWFontContextComponent::MultiProcessing() { return nullptr; }
void* KWFontContextComponent::Access() { return nullptr; }
void* KWFontContextComponent::Info() { return nullptr; }
void* KWFontContextComponent::Cache() { return nullptr; }
void* KWFontContextComponent::GlyphraPool() { return nullptr; }
void* KWFontContextComponent::ClientSettings() { return nullptr; }

void* IKWFontAccess::KWGetNamedFamily(void*, const char*) { return nullptr; }
bool IKWFontAccess::KWGetPairKern(void*, int32_t, int32_t, float* kern) {
  // Zeroed even though the answer is false, so a caller that ignores the result applies no
  // kerning.
  if (kern) *kern = 0;
  return false;
}
void* IKWFontAccess::KWGetUnicodeEncoding() { return nullptr; }
bool IKWFontAccess::KWHasGlyph(void*, uint32_t) { return false; }

int32_t KWServicesPreInitialize(void*) {
  Note("KWServicesPreInitialize");
  std::lock_guard<std::mutex> g(S().lock);
  ++S().preInit;
  return KWServices::kOK;
}

int32_t KWServicesGetPreInitializeCount() {
  Note("KWServicesGetPreInitializeCount");
  std::lock_guard<std::mutex> g(S().lock);
  return S().preInit;
}

int32_t KWServicesSetMultiProcessing(void*) {
  Note("KWServicesSetMultiProcessing");
  std::lock_guard<std::mutex> g(S().lock);
  return S().preInit > 0 ? KWServices::kOK : KWServices::kErrNotPreInitialized;
}

// Takes ownership of access. Installing the pointer already held leaves old null, otherwise the
// object just installed would be deleted. The delete waits until the lock is released, so a
// destructor may call back into the services.
int32_t KWServicesSetFontAccess(IKWFontAccess* access) {
  Note("KWServicesSetFontAccess");
  IKWFontAccess* old = nullptr;
  {
    std::lock_guard<std::mutex> g(S().lock);
    if (S().preInit == 0) return KWServices::kErrNotPreInitialized;
    old = S().access == access ? nullptr : S().access;
    S().access = access;
  }
  delete old;
  return KWServices::kOK;
}

IKWFontAccess* KWServicesFontAccess() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().access;
}

int32_t KWServicesInitialize(const KWPath&, const char* userDatabase, int32_t, int32_t) {
  Note(std::string("KWServicesInitialize ") + (userDatabase ? userDatabase : "(null)"));
  std::lock_guard<std::mutex> g(S().lock);
  if (S().preInit == 0) return KWServices::kErrNotPreInitialized;
  // Swapping in zero uses up the injected failure, and returning here leaves the client count
  // unchanged. A call rejected for missing pre-initialization does not consume it.
  if (int32_t code = g_failInitialize.exchange(0)) return code;
  // Only the first client's path is read; later clients share that result and their path is
  // ignored.
  if (S().clients == 0) {
    // A missing database file is an empty database.
    S().database.fEntries = 0;
    if (userDatabase) {
      std::ifstream in(userDatabase);
      std::string line;
      // Counts lines that are not blank and do not start with '#'. The lines "# list", "", "A" and
      // " # b" give 2, because '#' is tested only in the first column. Including \r keeps the
      // empty lines of a CRLF file from counting.
      while (std::getline(in, line))
        if (!line.empty() && line[0] != '#' && line.find_first_not_of(" \t\r") != std::string::npos)
          ++S().database.fEntries;
    }
    S().databaseRead = true;
  }
  ++S().clients;
  return KWServices::kOK;
}

int32_t KWServicesGetClientCount() {
  Note("KWServicesGetClientCount");
  std::lock_guard<std::mutex> g(S().lock);
  return S().clients;
}

// With two clients the first call returns kClientsRemain and frees nothing; the second does the
// cleanup and returns kOK. The cleanup runs under the state lock, so nothing it calls may re-enter
// a function that takes that lock.
int32_t KWServicesTerminate() {
  Note("KWServicesTerminate");
  std::lock_guard<std::mutex> g(S().lock);
  if (S().clients == 0) return KWServices::kErrNotInitialized;
  if (--S().clients > 0) return KWServices::kClientsRemain;
  S().databaseRead = false;
  for (IKWFontContext* c : S().retired) delete c;
  S().retired.clear();
  // Gives back the two references StoreCompanion took for each entry; this must come before the
  // map is cleared.
  for (auto& [dict, companion] : S().companions) {
    Typewell::Release(dict);
    Typewell::Release(companion);
  }
  S().companions.clear();
  KWServices::detail::ReleaseShapingFonts();
  return KWServices::kOK;
}

int32_t KWServicesPostTerminate() {
  Note("KWServicesPostTerminate");
  IKWFontAccess* access = nullptr;
  {
    std::lock_guard<std::mutex> g(S().lock);
    if (S().preInit == 0) return KWServices::kErrNotPreInitialized;
    // The font access is detached only when both counts are zero, so the last client must
    // terminate before the last post-terminate for it to be freed here.
    if (--S().preInit == 0 && S().clients == 0) {
      access = S().access;
      S().access = nullptr;
    }
  }
  delete access;
  return KWServices::kOK;
}

// Null before the first client and after the last. The pointer refers to shared state, so callers
// must not delete it, and a later first Initialize resets its count in place.
IKWFontDatabase* IKWFontDatabase::GetKWFontDatabase(int32_t) {
  Note("IKWFontDatabase::GetKWFontDatabase");
  std::lock_guard<std::mutex> g(S().lock);
  return S().databaseRead ? &S().database : nullptr;
}

IKWFontContext::IKWFontContext() { ++g_liveContexts; }
IKWFontContext::~IKWFontContext() {
  // Only engines resting in the pool are deleted; one still on loan belongs to its borrower.
  for (int32_t i = 0; i < fPoolCount; ++i) delete fPool[i];
  --g_liveContexts;
}

// Hands out the most recently returned engine, or a new one when the pool is empty. The caller
// must cope with null when memory runs out. The pool is not locked here.
KWParagraphEngine* IKWFontContext::BorrowEngine() {
  if (fPoolCount > 0) return fPool[--fPoolCount];
  try {
    return new KWParagraphEngine;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Ownership passes back to the context, and a full pool deletes the engine at once, so the caller
// must not use the pointer afterwards or return it twice.
void IKWFontContext::ReturnEngine(KWParagraphEngine* engine) {
  if (!engine) return;
  if (fPoolCount < kPoolCapacity)
    fPool[fPoolCount++] = engine;
  else
    delete engine;
}

IKWFontContext* IKWFontContext::Create(int32_t, int32_t, int32_t, int32_t, int32_t) {
  Note("IKWFontContext::Create");
  try {
    return new IKWFontContext;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The context is removed from both the current slot and the retired list before deletion, so the
// last Terminate does not delete it again.
void IKWFontContext::Dispose(IKWFontContext* context) {
  Note("IKWFontContext::Dispose");
  if (!context) return;
  {
    std::lock_guard<std::mutex> g(S().lock);
    if (S().context == context) S().context = nullptr;
    auto& r = S().retired;
    r.erase(std::remove(r.begin(), r.end(), context), r.end());
  }
  delete context;
}

// Setting the current context again does not retire it, and passing null retires the current one.
int32_t KWServicesSetFontContext(IKWFontContext* context) {
  Note("KWServicesSetFontContext");
  std::lock_guard<std::mutex> g(S().lock);
  if (S().clients == 0) return KWServices::kErrNotInitialized;
  // A second client's context replaces the first; the first is kept until
  // the last client goes, so neither is lost.
  if (S().context && S().context != context) S().retired.push_back(S().context);
  S().context = context;
  return KWServices::kOK;
}

IKWFontContext* KWServicesFontContext() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().context;
}

int32_t KWPlatformUtils::Init(void*) {
  Note("KWPlatformUtils::Init");
  std::lock_guard<std::mutex> g(S().lock);
  if (S().clients == 0) return KWServices::kErrNotInitialized;
  // A flag rather than a count: two Inits are undone by a single Term.
  S().platformUp = true;
  return KWServices::kOK;
}
int32_t KWPlatformUtils::Term() {
  Note("KWPlatformUtils::Term");
  std::lock_guard<std::mutex> g(S().lock);
  if (!S().platformUp) return KWServices::kErrNotInitialized;
  S().platformUp = false;
  return KWServices::kOK;
}
int32_t KWPlatformUtils::GetSystemLanguage() { return KWServices::LanguageFromLangID(GetUserDefaultLangID()); }
int32_t KWPlatformUtils::GetSystemScript() { return KWServices::ScriptFromLangID(GetUserDefaultLangID()); }

int32_t KWKeyboardMgr::Init(void*) {
  Note("KWKeyboardMgr::Init");
  std::lock_guard<std::mutex> g(S().lock);
  if (S().clients == 0) return KWServices::kErrNotInitialized;
  S().keyboardUp = true;
  return KWServices::kOK;
}
// Returns a shared static object that callers must not delete, or null outside the span between
// Init and Term.
KWKeyboardMgr* KWKeyboardMgr::GetKWKeyboardMgr() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().keyboardUp ? &g_keyboard : nullptr;
}
int32_t KWKeyboardMgr::Term() {
  Note("KWKeyboardMgr::Term");
  std::lock_guard<std::mutex> g(S().lock);
  if (!S().keyboardUp) return KWServices::kErrNotInitialized;
  S().keyboardUp = false;
  return KWServices::kOK;
}

// Services scripts 0-30 are the font engine's script codes.
void* KWServicesFontInfo::GetDefaultFont(int32_t servicesScript) {
  // ScriptFromLangID can return services numbers above 30, such as 81; those get null here.
  if (servicesScript < 0 || servicesScript > 30) return nullptr;
  return Typewell::DefaultFontForScript(servicesScript);
}

int32_t KWServicesFontInfo::GetFontScript(void* dict) { return Typewell::FontScript(dict); }

// The result is borrowed: no reference is added, and replacing the entry or the last Terminate
// drops the cache's own.
void* KWServicesFontInfo::GetCompanion(void* dict) {
  std::lock_guard<std::mutex> g(S().lock);
  auto it = S().companions.find(dict);
  return it == S().companions.end() ? nullptr : it->second;
}

// A null font, or one whose script is negative, is ignored silently. An existing entry is taken
// out first, and its references are released only after the new ones are added, so storing the
// same pair again takes the cache's count from 1 to 2 and back to 1, never through zero. The
// releases happen outside the lock.
void KWServicesFontInfo::StoreCompanion(void* dict, void* companion) {
  void* oldDict = nullptr;
  void* oldCompanion = nullptr;
  {
    std::lock_guard<std::mutex> g(S().lock);
    if (!dict || Typewell::FontScript(dict) < 0) return;
    auto it = S().companions.find(dict);
    if (it != S().companions.end()) {
      oldDict = it->first;
      oldCompanion = it->second;
      S().companions.erase(it);
    }
    // The cache holds its own counts on both.
    Typewell::AddRef(dict);
    Typewell::AddRef(companion);
    S().companions[dict] = companion;
  }
  Typewell::Release(oldDict);
  Typewell::Release(oldCompanion);
}

// Returns the bytes copied without the terminator, or a negated error code. A longer name is cut:
// "Bold Italic" with capacity 5 stores "Bold" and returns 4.
int32_t KWServicesFontInfo::GetStyleName(void* dict, char* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return -KWServices::kErrBadParameter;
  std::string s = Typewell::FontStyleName(dict);
  int32_t n = std::min<int32_t>(int32_t(s.size()), capacity - 1);
  std::memcpy(buffer, s.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

namespace KWServices {

int32_t LanguageFromLangID(uint16_t langID) {
  // Primary language -> the code of the engine language with that OpenType
  // language tag (README table).
  static const std::map<uint16_t, int32_t> kTable = {
      {0x01, 257}, {0x02, 261}, {0x03, 263}, {0x04, 264}, {0x05, 266}, {0x06, 267}, {0x07, 275}, {0x08, 276},
      {0x09, 269}, {0x0A, 294}, {0x0B, 273}, {0x0C, 274}, {0x0D, 277}, {0x0E, 278}, {0x0F, 279}, {0x10, 281},
      {0x11, 282}, {0x13, 268}, {0x14, 286}, {0x15, 287}, {0x16, 288}, {0x18, 289}, {0x19, 290}, {0x1A, 265},
      {0x1B, 291}, {0x1C, 259}, {0x1D, 295}, {0x1E, 296}, {0x1F, 297}, {0x22, 298}, {0x24, 292}, {0x25, 270},
      {0x26, 284}, {0x27, 285}, {0x29, 272}, {0x2A, 320}, {0x54, 321}};
  // The low ten bits are the primary language, so 0x0409 and 0x0809 both look up 0x09 and give
  // 269. Languages not in the table fall back to English.
  auto it = kTable.find(uint16_t(langID & 0x3FF));
  return it == kTable.end() ? kLanguageEnglish : it->second;
}

// Works in two steps, from language to script type and from that to services number. 0x041F has
// primary 0x1F, type 30, result 81; 0x0439 has primary 0x39, type 9, and comes back as 9.
int32_t ScriptFromLangID(uint16_t langID) {
  const uint16_t primary = langID & 0x3FF, sub = uint16_t(langID >> 10);
  // The engine's script type of the language, then its services number.
  int32_t st = 0;
  switch (primary) {
    case 0x11: st = 1; break;
    // The sublanguage decides for Chinese: 0x0804 has sub 2, so type 3 and result 25, while 0x0404
    // has sub 1, so type 2 and result 2.
    case 0x04: st = (sub == 2 || sub == 4) ? 3 : 2; break;
    case 0x12: st = 4; break;
    case 0x01:
    case 0x20:
    case 0x29:
    case 0x59:
    case 0x60: st = 5; break;
    case 0x3E: st = sub == 2 ? 5 : 0; break;
    case 0x0D: st = 6; break;
    case 0x08: st = 7; break;
    case 0x02:
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x2C:
    case 0x2F:
    case 0x3F:
    case 0x43:
    case 0x44: st = 8; break;
    // Also split by sublanguage: 0x0C1A has sub 3 and ends as 7, while 0x041A has sub 1 and ends
    // as 29.
    case 0x1A: st = sub == 3 ? 8 : 29; break;
    case 0x39:
    case 0x4E:
    case 0x4F:
    case 0x57:
    case 0x61: st = 9; break;
    case 0x46: st = 10; break;
    case 0x47: st = 11; break;
    case 0x48: st = 12; break;
    case 0x45:
    case 0x4D:
    case 0x58: st = 13; break;
    case 0x49: st = 14; break;
    case 0x4A: st = 15; break;
    case 0x4B: st = 16; break;
    case 0x4C: st = 17; break;
    case 0x1E: st = 21; break;
    case 0x37: st = 23; break;
    case 0x2B: st = 24; break;
    case 0x51: st = 25; break;
    case 0x50: st = 26; break;
    case 0x05:
    case 0x0E:
    case 0x15:
    case 0x18:
    case 0x1B:
    case 0x24: st = 29; break;
    case 0x1F: st = 30; break;
    case 0x2A: st = 31; break;
    case 0x25:
    case 0x26:
    case 0x27: st = 36; break;
    default: st = 0;
  }
  static const std::map<int32_t, int32_t> kToServices = {
      {1, 1},   {2, 2},   {3, 25},  {4, 3},   {5, 4},   {6, 5},   {7, 6},   {8, 7},   {25, 26}, {26, 27},
      {27, 28}, {29, 29}, {30, 81}, {31, 30}, {32, 79}, {33, 82}, {34, 83}, {35, 84}, {36, 85}};
  // Types 9 to 24 have the same number on both sides and are left out of the map. Type 0 is in
  // neither, so unknown languages return 0.
  if (st >= 9 && st <= 24) return st;
  auto it = kToServices.find(st);
  return it == kToServices.end() ? 0 : it->second;
}

namespace testing {
void FailNextAllocation() { g_failNext = true; }
void FailNextInitialize(int32_t code) { g_failInitialize = code; }
// Switching either way clears the list, so read the calls before turning recording off.
void RecordCalls(bool on) {
  std::lock_guard<std::mutex> g(Calls().lock);
  Calls().on = on;
  Calls().calls.clear();
}
// Drains the list: a second call returns only what was noted since the first, and recording stays
// as it was.
std::vector<std::string> RecordedCalls() {
  std::lock_guard<std::mutex> g(Calls().lock);
  std::vector<std::string> out;
  out.swap(Calls().calls);
  return out;
}
int32_t LiveFontContexts() { return g_liveContexts; }
}  // namespace testing

}  // namespace KWServices
