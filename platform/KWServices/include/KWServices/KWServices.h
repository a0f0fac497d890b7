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

struct KWPath {
  std::u16string path;
};

class IKWFontContext;

// A component of the font context. Its operations (1 to 8 after the
// destructor) are the services' own, with these defaults.
class KWFontContextComponent : public KWClass {
public:
  virtual IKWFontContext* GetFontContext();  // the services' font context
  virtual void SetFontContext(IKWFontContext* context);
  virtual void* MultiProcessing();  // null: nothing shared between processes
  virtual void* Access();           // null
  virtual void* Info();             // null
  virtual void* Cache();            // null
  virtual void* GlyphraPool();      // null
  virtual void* ClientSettings();   // null

private:
  IKWFontContext* fContext = nullptr;
};

// A glyph as the services exchange it with the font access.
struct KWGlyphRecord {
  int32_t glyphID;
  float x;
  float y;
};
static_assert(sizeof(KWGlyphRecord) == 12);

// The client's notification of feature processing: kind 1 single, 2
// multiple, 16 ligature, 32 ligature component; glyph information on demand.
struct KWClientNotification {
  void* client;
  void (*notify)(void* client, int32_t kind, int32_t index, int32_t glyph);
  void* (*glyphInfo)(void* client, int32_t index);
};

// What the services ask of feature processing (operation 16).
struct KWFeatureRequest {
  int16_t kind;
  int16_t flags;     // kKWKeepPositions, kKWRightToLeft
  const char* tags;  // four characters per feature
  int32_t featureCount;
  const int32_t* choiceIndexes;        // per feature, or null
  uint8_t* flagBytes;                  // per glyph, or null
  int32_t* ranges;                     // per feature (start, end), both inclusive, or null
  int32_t value1;                      // the font engine's script tag
  int32_t value2;                      // the font engine's language tag
  KWClientNotification* notification;  // or null
};
constexpr int16_t kKWKeepPositions = 1;
constexpr int16_t kKWRightToLeft = 8;

// Flag bytes of a glyph after feature processing.
constexpr uint8_t kKWGlyphSingle = 1, kKWGlyphMultiple = 2, kKWGlyphLigature = 16, kKWGlyphPositioned = 64,
                  kKWGlyphMarkOnMark = 128;

// Result codes of the font access.
constexpr int32_t kKWAccessOK = 0, kKWAccessNoPath = 3, kKWAccessBufferTooSmall = 6, kKWAccessNothingFound = 9,
                  kKWAccessNotPresent = 11, kKWAccessException = 100;

// The engine's font access, as the services reach fonts. Operations in slot
// order; 23, 38, 43 and 52 are the services' defaults. "Dictionary" is a
// font-engine font dictionary, "instance" a font instance.
class IKWFontAccess : public KWFontContextComponent {
public:
  virtual void* KWNewFontInstance(void* dict, const float* matrix, int32_t valueA, void* encoding,
                                  int32_t valueB) = 0;                                                // 9
  virtual void KWReleaseFontInstance(void* instance) = 0;                                             // 10
  virtual void* KWNewPreDefinedEncoding(int32_t id) = 0;                                              // 11
  virtual int32_t KWGetAdvanceWidth(void* instance, int32_t glyph, float* width, int32_t count) = 0;  // 12
  virtual int32_t KWGetGlyphWidth(void* instance, int32_t glyph, float* width) = 0;                   // 13
  virtual int32_t KWGetGlyphBBox(void* instance, int32_t glyph, float* box) = 0;                      // 14
  virtual int32_t KWGetICFBox(void* dict, float* box) = 0;                                            // 15
  virtual int32_t KWProcessFeatures(void* instance, KWGlyphRecord* glyphs, int32_t* count, int32_t* capacity,
                                    KWFeatureRequest* request, int32_t value) = 0;  // 16
  virtual int32_t KWGetGlyphIDsForText(void* dict, const void* text, int32_t byteLength, void* encoding, int32_t value,
                                       KWGlyphRecord* glyphs, int32_t* count) = 0;  // 17
  virtual int32_t KWGetGlyphIDsForCodePoints(void* dict, const uint32_t* codePoints, int32_t count, void* encoding,
                                             int32_t value, KWGlyphRecord* glyphs,
                                             int32_t* glyphCount) = 0;  // 18
  virtual bool KWReserved19(void*, void*, void*, void*, void*) = 0;     // 19
  virtual int32_t KWGetGlyphClassValues(void* dict, const int32_t* glyphs, int32_t count,
                                        int32_t* classes) = 0;                             // 20
  virtual void* KWNewFamilyList() = 0;                                                     // 21
  virtual void KWReleaseFamilyList(void* list) = 0;                                        // 22
  virtual void* KWGetNamedFamily(void* list, const char* name);                            // 23
  virtual void* KWGetNthFontOfFamily(void* family, int32_t index) = 0;                     // 24
  virtual int32_t KWGetNumFamilies(void* list) = 0;                                        // 25
  virtual void* KWGetNthFamily(void* list, int32_t index) = 0;                             // 26
  virtual void KWReleaseFamily(void* family) = 0;                                          // 27
  virtual int32_t KWGetNumFontsOfFamily(void* family) = 0;                                 // 28
  virtual int32_t KWGetFamilyName(void* dict, char* buffer, int32_t size) = 0;             // 29
  virtual bool KWGetPostScriptName(void* dict, char* buffer, int32_t size) = 0;            // 30
  virtual int32_t KWGetFullName(void* dict, char* buffer, int32_t size) = 0;               // 31
  virtual int32_t KWGetStyleName(void* dict, char* buffer, int32_t size) = 0;              // 32
  virtual int16_t KWGetWritingScript(void* dict) = 0;                                      // 33
  virtual int16_t KWGetFontTechnology(void* dict) = 0;                                     // 34
  virtual int32_t KWGetNumCodePages(void* dict) = 0;                                       // 35
  virtual int32_t KWGetNthCodePage(void* dict, int32_t index) = 0;                         // 36
  virtual int32_t KWGetNotdefGlyphID(void* dict) = 0;                                      // 37
  virtual bool KWGetPairKern(void* instance, int32_t first, int32_t second, float* kern);  // 38
  virtual bool KWHasScriptOrFeature(void* dict, const char* feature, const char* script,
                                    const char* language) = 0;  // 39
  virtual int32_t KWGetFeatures(void* dict, const char* feature, char* tags, int32_t* count, const char* script,
                                const char* language) = 0;                                                 // 40
  virtual void KWGetHorizontalMetrics(void* dict, float* ascender, float* descender, float* lineGap) = 0;  // 41
  virtual bool KWGetWinLOGFONT(void* dict, void* buffer) = 0;                                              // 42
  virtual void* KWGetUnicodeEncoding();                                                                    // 43
  virtual void* KWNewTranslator(void* dict, void* encoding) = 0;                                           // 44
  virtual void KWReleaseTranslator(void* translator) = 0;                                                  // 45
  virtual int32_t KWTranslateEncoding(void* translator, const uint8_t* input, int32_t* position, void* encoding,
                                      int32_t* output, int32_t* capacity, int32_t* produced,
                                      int32_t value) = 0;                                                 // 46
  virtual int32_t KWReserved47() = 0;                                                                     // 47
  virtual void* KWNewCodePageEncoding(int32_t codePage) = 0;                                              // 48
  virtual void KWReleaseEncoding(void* encoding) = 0;                                                     // 49
  virtual int32_t KWGetNumGlyphs(void* dict) = 0;                                                         // 50
  virtual void KWReserved51(void*, void*, void*) = 0;                                                     // 51
  virtual bool KWHasGlyph(void* dict, uint32_t codePoint);                                                // 52
  virtual int32_t KWGetNumPaths(void* dict) = 0;                                                          // 53
  virtual int32_t KWGetNthPath(void* dict, int32_t index, KWPath* path) = 0;                              // 54
  virtual void* KWFindFontByFamilyAndStyle(const char* family, const char* style, int32_t* quality) = 0;  // 55
  virtual void* KWFindFontByName(const char* name) = 0;                                                   // 56
  virtual bool KWSyncFonts() = 0;                                                                         // 57
  virtual int32_t KWGetGlyphIDs(void* instance, const void* text, int32_t byteLength, KWGlyphRecord* glyphs,
                                int32_t* count) = 0;  // 58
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

class GlyphraStyleClientControl;
class SubstitutionLog;

// One run of a composed line, as NextRun hands them out in visual order:
// its glyphs, the style run they come from (1-based, as registered), the
// run's embedding level and its complementary font index (always 0: the
// engine substitutes no font).
struct KWGlyphraRun {
  int32_t firstGlyph = 0;
  int32_t glyphCount = 0;
  int32_t styleIndex = 0;
  int32_t flags = 0;  // kKWRunVerticalOffsets: the engine's vertical offsets apply
  uint8_t embeddingLevel = 0;
  int32_t complementaryFontIndex = 0;
};
constexpr int32_t kKWRunRightToLeft = 0x2, kKWRunVerticalOffsets = 0x1;

// A tab stop as the engine keeps it (positions from the line start).
struct KWGlyphraTabStop {
  int32_t alignment = 0;
  float position = 0;
  uint32_t decimal = 0;
  std::vector<uint32_t> leader;  // without the closing 0
};

// The Glyphra paragraph engine lent by the font context's pool: it
// composes one line. A borrower resets it with 0, sets the paragraph, the
// text with its context, the levels, the direction, the style client and
// the style runs and tab stops, composes, reads the results and gives it
// back. Every style run is shaped with HarfBuzz, level run by level run, in
// the font and with the features the style client answers; the line is not
// widened to its width (a minimal engine: the attribute word and the
// spacing values are kept and read back, nothing else uses them).
class KWParagraphEngine : public KWClass {
public:
  static constexpr int32_t kMaxContext = 16;
  static constexpr int32_t kSpacingValues = 11;

  KWParagraphEngine();
  ~KWParagraphEngine() override;
  KWParagraphEngine(const KWParagraphEngine&) = delete;
  KWParagraphEngine& operator=(const KWParagraphEngine&) = delete;

  // Forgets the line, its results and the client (mode is not read).
  void Reset(int32_t mode);
  int32_t ResetCount() const { return fResets; }
  // The glyph of one character, or -1 without a font access or when the
  // access finds none.
  int32_t LookupGlyph(void* dict, uint32_t codePoint);

  // ---- the line ------------------------------------------------------------------
  // The attribute word, the eleven spacing values (null: zeros) and the width.
  void SetParagraph(int32_t attributes, const float* spacing, float width);
  // Also sizes the levels buffer (all 0) to the text.
  void SetText(const uint16_t* text, int32_t count);
  // One 32-bit value per UTF-16 unit. At most kMaxContext units are kept,
  // the ones nearest the line.
  void SetLeadingContext(const uint32_t* units, int32_t count);
  void SetTrailingContext(const uint32_t* units, int32_t count);
  // One embedding level per text unit, writable until Compose.
  uint8_t* LevelsBuffer();
  void SetDirection(bool rightToLeft, int32_t reserved);
  void SetStyleClient(GlyphraStyleClientControl* client);
  // Style run `run` (from 1) covers length units from offset.
  void AddStyleRun(int32_t run, int32_t offset, int32_t length);
  // The line runs top to bottom: its runs stand upright (shaped top to
  // bottom with the font's vertical forms and advances) unless set sideways,
  // which are shaped as along a horizontal line and turned with it.
  void SetVertical(bool vertical);
  void SetSidewaysRun(int32_t run);
  // A leader is 32-bit values ending in 0, or null.
  void AddTabStop(int32_t alignment, float position, uint32_t decimal, const uint32_t* leader);
  void SetDefaultTabs(float width, float origin);
  // Shapes and places the line; 0, or kErrBadParameter without a style
  // client, kErrOutOfMemory. The mode is kept.
  int32_t Compose(int32_t mode);

  // ---- results (after Compose) ---------------------------------------------------
  int32_t GetGlyphCount() const;
  // Per glyph in visual order: the glyph and its pen origin (x from the
  // line's left edge, y 0).
  const KWGlyphRecord* GetGlyphRecords() const;
  // Per glyph: the shaper's placement of the glyph against its pen origin
  // in points (x right, y down), and the left offsets (all 0).
  const float* GetDiacriticXOffsets() const;
  const float* GetDiacriticYOffsets() const;
  const float* GetLeftOffsets() const;
  // The scale the caller builds run styles with: 1 (no glyph is stretched).
  float GetStyleScale() const { return 1.0f; }
  // The pen after the last glyph.
  float GetComposedWidth() const;
  // Advances of the white space at the line's logical end.
  float GetTrailingWidth() const;
  // The vertical offset of a glyph (0: lines are horizontal).
  float GetVerticalOffset(int32_t glyph) const;
  // The next run in visual order; false when none is left. The justify
  // flag is not read.
  bool NextRun(KWGlyphraRun* run, bool justify);
  // Per glyph the first character of its shaper cluster, per character the
  // first of its cluster.
  SubstitutionLog& GetSubstitutionLog();

  // ---- what the engine was given (kept, otherwise unused) -----------------------
  int32_t GetParagraphAttributes() const;
  const float* GetSpacingValues() const;  // kSpacingValues values
  float GetParagraphWidth() const;
  int32_t GetComposeMode() const;
  const std::vector<KWGlyphraTabStop>& GetTabStops() const;
  float GetDefaultTabWidth() const;
  float GetDefaultTabOrigin() const;
  const std::vector<uint32_t>& GetLeadingContext() const;
  const std::vector<uint32_t>& GetTrailingContext() const;

  struct State;

private:
  State* fState;
  int32_t fResets = 0;
};

class IKWFontContext : public KWClass {
public:
  IKWFontContext();
  ~IKWFontContext() override;
  static IKWFontContext* Create(int32_t, int32_t, int32_t, int32_t, int32_t);
  static void Dispose(IKWFontContext* context);
  // An engine from the pool (a new one when the pool is empty; null when no
  // memory); the pool keeps what is given back until the context goes.
  KWParagraphEngine* BorrowEngine();
  void ReturnEngine(KWParagraphEngine* engine);
  // Engines waiting in the pool.
  int32_t GetPoolSize() const { return fPoolCount; }

private:
  static constexpr int32_t kPoolCapacity = 8;
  KWParagraphEngine* fPool[kPoolCapacity] = {};
  int32_t fPoolCount = 0;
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
// the services' numbering (the catalogue); its script's OpenType tag
// (property 3, four bytes).
int32_t KWUDGetCharacterProperty(uint32_t codePoint, int32_t property, void* out, int32_t size);
// The canonical composition of a base and a following mark (U+00E9 for
// U+0065 U+0301), or 0 when the pair has none.
uint32_t KWUDComposePair(uint32_t base, uint32_t mark);
// Levels from classes alone: paragraph right-to-left (1) or left-to-right
// (0), classes, levels to fill, overrides and languages (accepted, unused),
// count, 0.
int32_t KWDSResolveDirections(int32_t rightToLeft, const uint16_t* classes, uint8_t* levels, const uint16_t* overrides,
                              int32_t count, const uint16_t* languages, int32_t reserved);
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
