// World-ready text services: life cycle, font facts, memory, bidi and code
// pages, under the names the text engine uses.
#pragma once

#include "KWServices/KWServicesCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Memory of the services (C heap). KWRealloc keeps the first
// min(old, new) bytes.
void* KWMalloc(size_t size);
void* KWRealloc(void* block, size_t newSize, size_t oldSize);
void KWFree(void* block);

// Objects the services own are allocated through KWMalloc.
class KWClass {
 public:
  virtual ~KWClass() = default;
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;
};

class KWFontContextComponent : public KWClass {};

// The engine's font-access adapter; its operations arrive with the adapter.
class IKWFontAccess : public KWFontContextComponent {};

struct KWPath {
  std::u16string path;
};

int32_t KWServicesPreInitialize(void* reserved);
int32_t KWServicesGetPreInitializeCount();
int32_t KWServicesSetMultiProcessing(void* reserved);
// The services take the adapter over and delete it at the last
// post-terminate (or when another adapter replaces it).
int32_t KWServicesSetFontAccess(IKWFontAccess* access);
IKWFontAccess* KWServicesFontAccess();
// A path, the user font-database file (missing: empty database), 0, 0.
// Answers 0; a client that did not pre-initialise answers 1.
int32_t KWServicesInitialize(const KWPath& path, const char* userDatabase, int32_t, int32_t);
int32_t KWServicesGetClientCount();
// 0 when the last client goes, 20 while others remain, 2 without a client.
int32_t KWServicesTerminate();
int32_t KWServicesPostTerminate();

class IKWFontDatabase {
 public:
  // The database read at initialisation (null before it).
  static IKWFontDatabase* GetKWFontDatabase(int32_t reserved);
  // Lines of the user database that name a font (not blank, not "#").
  int32_t GetNumEntries() const { return fEntries; }
  int32_t fEntries = 0;
};

class IKWFontContext : public KWClass {
 public:
  IKWFontContext();
  ~IKWFontContext() override;
  static IKWFontContext* Create(int32_t, int32_t, int32_t, int32_t, int32_t);
  static void Dispose(IKWFontContext* context);
  // Shaping objects lent by the pool (none until the paragraph engine lands).
  int32_t GetPoolSize() const { return 0; }
};

int32_t KWServicesSetFontContext(IKWFontContext* context);
IKWFontContext* KWServicesFontContext();

class KWPlatformUtils {
 public:
  static int32_t Init(void* reserved);
  static int32_t Term();
  // The user's language (platform/Win32) as a world-ready language code.
  static int32_t GetSystemLanguage();
  // That language's script in the services' numbering.
  static int32_t GetSystemScript();
  // Bytes of a Windows code page (874, 932, 936, 949, 950, 1250-1258) to
  // UTF-16; 0 on success, 6 for a byte the page lacks or a short buffer, 7
  // for another page.
  static int32_t ScriptToWinCodePage(int32_t codePage, const char* bytes, int32_t count, char16_t* out,
                                     int32_t capacity, int32_t* written);
  // UTF-16 to that page's bytes (the first word is the caller's, 100).
  static int32_t GetBestCodePage(int32_t first, int32_t codePage, const char16_t* text, int32_t count, char* out,
                                 int32_t capacity, int32_t* written);
};

class KWKeyboardMgr {
 public:
  static int32_t Init(void* reserved);
  static KWKeyboardMgr* GetKWKeyboardMgr();
  static int32_t Term();
  // No POSIX keyboard layout: the user's language.
  int32_t GetKeyboardLanguage() const { return KWPlatformUtils::GetSystemLanguage(); }
};

// Font facts for the engine, over the font-engine stand-in.
class KWServicesFontInfo {
 public:
  // The default dictionary of a services script (one font-engine count for
  // the caller; null when no font covers it).
  static void* GetDefaultFont(int32_t servicesScript);
  // A dictionary's script in the services' numbering (-1 for a bad one).
  static int32_t GetFontScript(void* dict);
  // The companion cached for a dictionary (null when none) and its store.
  static void* GetCompanion(void* dict);
  static void StoreCompanion(void* dict, void* companion);
  // The 8-bit style name; answers the length written (NUL terminated).
  static int32_t GetStyleName(void* dict, char* buffer, int32_t capacity);
};

// Bidi. The class of a code point (property 2, a 16-bit output of size 2) in
// the services' numbering (the catalogue).
int32_t KWUDGetCharacterProperty(uint32_t codePoint, int32_t property, void* out, int32_t size);
// Levels from classes alone: paragraph right-to-left (1) or left-to-right
// (0), classes, levels to fill, overrides and languages (accepted, unused),
// count, 0.
int32_t KWDSResolveDirections(int32_t rightToLeft, const uint16_t* classes, uint8_t* levels,
                              const uint16_t* overrides, int32_t count, const uint16_t* languages, int32_t reserved);
// The visual order from levels: order[visual] = logical index.
int32_t KWDSReorder(const uint8_t* levels, int32_t* order, int32_t count);

// Mapping helpers, also used by the tests.
namespace KWServices {
// Primary language of a Windows identifier -> world-ready language code.
int32_t LanguageFromLangID(uint16_t langID);
int32_t ScriptFromLangID(uint16_t langID);
}  // namespace KWServices

namespace KWServices::testing {
// The next KWMalloc (or KWRealloc) answers null.
void FailNextAllocation();
// The next KWServicesInitialize of a pre-initialised client answers `code`.
void FailNextInitialize(int32_t code);
// The life-cycle calls, by name (initialise with its database file), in
// order while recording is on; RecordedCalls also clears them.
void RecordCalls(bool on);
std::vector<std::string> RecordedCalls();
// Font contexts alive now.
int32_t LiveFontContexts();
}  // namespace KWServices::testing
