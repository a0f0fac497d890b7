// The vector-illustration library stand-in: documents of its own text
// format, the five suites the importer acquires, and the FXG save.
#include "LWLib/LWLib.h"

#include "LWLib/LWLTesting.h"
#include "qelcore/SafeSave.h"
#include "qelcore/String.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct LWUnicodeStringObject {
  std::u16string text;
};
struct LWFilePathObject {
  std::string path;  // UTF-8
};
struct LWFxgSaveSettingsObject {
  std::vector<LWLib::testing::Setting> applied;
};
struct LWWarningsObject {
  std::vector<std::u16string> texts;
};

struct Shape {
  std::string kind;  // "rect" or "ellipse"
  double x = 0, y = 0, w = 0, h = 0;
  std::string fill, stroke;
};

struct LWDocumentObject {
  std::string path;
  double width = 0, height = 0;
  std::vector<Shape> shapes;
  std::vector<std::string> warnings;
};

namespace {

using LWLib::testing::Setting;

// Kinds the FXG save cannot carry: each becomes a warning.
const std::set<std::string> kUnconvertible = {"mesh", "blend", "symbol", "envelope"};
constexpr const char* kSignature = "LWDOC 1";

struct State {
  std::mutex mutex;
  std::set<const void*> live;
  std::vector<Setting> lastSettings;
  std::vector<std::pair<std::string, std::string>> initializations;
  std::vector<std::string> opened;
  LWDocumentObject* current = nullptr;
  int terminations = 0;
  bool started = false;
  LWErr saveResult = 0;
  bool failInitialize = false;
  std::string failSuite;
  std::map<std::pair<std::string, int>, LWErr> failCalls;
  std::map<std::string, int> acquired;
};
State& state() {
  static State* s = new State;
  return *s;
}

LWErr Failure(const char* suite, int position) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.failCalls.find({suite, position});
  return it == s.failCalls.end() ? 0 : it->second;
}

template <class T>
T* Track(T* object) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.live.insert(object);
  return object;
}

template <class T>
bool Untrack(T* object) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.live.erase(object) == 1;
}

template <class T>
bool Known(const T* object) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return object && s.live.count(object) == 1;
}

// Text for the file system and the records; lone surrogates become U+FFFD.
std::string Utf8(std::u16string_view text) { return zereviz::utility::UTF16to8(text); }

std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (unsigned char c : text) out += char16_t(c);  // warnings are ASCII
  return out;
}

// ---- documents ----

bool HasSignature(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line == kSignature;
}

bool IsColour(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool ReadDocument(const std::string& path, LWDocumentObject& doc) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != kSignature) return false;
  bool sized = false;
  int number = 1;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    if (kind == "artboard") {
      if (!(words >> doc.width >> doc.height) || !std::isfinite(doc.width) || !std::isfinite(doc.height) ||
          doc.width <= 0 || doc.height <= 0 || doc.width > 16383 || doc.height > 16383)
        return false;
      sized = true;
    } else if (kind == "rect" || kind == "ellipse") {
      Shape s;
      s.kind = kind;
      std::string fillWord, strokeWord;
      if (!(words >> s.x >> s.y >> s.w >> s.h >> fillWord >> s.fill >> strokeWord >> s.stroke)) return false;
      if (fillWord != "fill" || strokeWord != "stroke" || !IsColour(s.fill) || !IsColour(s.stroke)) return false;
      if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.w) || !std::isfinite(s.h) || s.w < 0 ||
          s.h < 0)
        return false;
      doc.shapes.push_back(s);
    } else if (kUnconvertible.count(kind)) {
      doc.warnings.push_back("The " + kind + " element on line " + std::to_string(number) +
                             " cannot be saved as FXG and was left out.");
    } else {
      return false;
    }
  }
  return sized;
}

std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

std::string FxgText(const LWDocumentObject& doc, const std::vector<Setting>& settings) {
  // The FXG version follows the settings' place 3 (2: "2.0").
  std::string version = "2.0";
  for (const Setting& s : settings)
    if (s.position == 3 && s.a == 1) version = "1.0";
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<Graphic xmlns=\"" + std::string(LWLib::kFxgNamespace) + "\" version=\"" + version + "\" viewWidth=\"" +
         Number(doc.width) + "\" viewHeight=\"" + Number(doc.height) + "\">\n";
  for (const Shape& s : doc.shapes) {
    const char* element = s.kind == "rect" ? "Rect" : "Ellipse";
    out += std::string("  <") + element + " x=\"" + Number(s.x) + "\" y=\"" + Number(s.y) + "\" width=\"" +
           Number(s.w) + "\" height=\"" + Number(s.h) + "\">\n";
    out += "    <fill><SolidColor color=\"" + s.fill + "\"/></fill>\n";
    out += "    <stroke><SolidColorStroke color=\"" + s.stroke + "\"/></stroke>\n";
    out += std::string("  </") + element + ">\n";
  }
  out += "</Graphic>\n";
  return out;
}

// ---- Unicode string suite ----

LWErr UStringFromText(LWUnicodeString* out, const char* text, int32_t bytes, int32_t encoding) {
  if (LWErr e = Failure(kLWUnicodeStringSuite, 0)) return e;
  if (!out || bytes < 0 || encoding != 0 || (!text && bytes > 0)) return kLWErrBadParameter;
  auto* s = new LWUnicodeStringObject;
  for (int32_t i = 0; i < bytes; ++i) s->text += char16_t(static_cast<unsigned char>(text[i]));
  *out = Track(s);
  return 0;
}

LWErr UStringFromUnits(LWUnicodeString* out, const char16_t* units, int32_t count) {
  if (LWErr e = Failure(kLWUnicodeStringSuite, 1)) return e;
  if (!out || count < 0 || (!units && count > 0)) return kLWErrBadParameter;
  *out = Track(new LWUnicodeStringObject{std::u16string(units, size_t(count))});
  return 0;
}

LWErr UStringDispose(LWUnicodeString string) {
  if (!Untrack(string)) return kLWErrBadParameter;
  delete string;
  return 0;
}

int32_t UStringUnits(LWUnicodeString string, const char16_t** outUnits) {
  if (!Known(string) || !outUnits) return 0;
  *outUnits = string->text.c_str();
  return int32_t(string->text.size());
}

// ---- file path suite ----

LWErr FilePathDispose(LWFilePath path) {
  if (!Untrack(path)) return kLWErrBadParameter;
  delete path;
  return 0;
}

LWErr FilePathFromString(LWUnicodeString string, int32_t native, LWFilePath* out) {
  if (LWErr e = Failure(kLWFilePathSuite, 15)) return e;
  if (!Known(string) || native != 1 || !out) return kLWErrBadParameter;
  *out = Track(new LWFilePathObject{Utf8(string->text)});
  return 0;
}

// ---- document suite ----

LWErr DocumentGetSize(LWDocumentSize* out) {
  if (LWErr e = Failure(kLWDocumentSuite, 10)) return e;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!out) return kLWErrBadParameter;
  if (!s.current) return kLWErrNoDocument;
  *out = LWDocumentSize{float(s.current->width), float(s.current->height), {0, 0}};
  return 0;
}

// ---- FXG file format suite ----

LWErr FxgNewSettings(LWFxgSaveSettings* out) {
  if (LWErr e = Failure(kLWFxgFileFormatSuite, 0)) return e;
  if (!out) return kLWErrBadParameter;
  *out = Track(new LWFxgSaveSettingsObject);
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.lastSettings.clear();
  return 0;
}

LWErr FxgDisposeSettings(LWFxgSaveSettings settings) {
  if (!Untrack(settings)) return kLWErrBadParameter;
  delete settings;
  return 0;
}

LWErr Apply(int position, LWFxgSaveSettings settings, int32_t a, int32_t b) {
  if (LWErr e = Failure(kLWFxgFileFormatSuite, position)) return e;
  if (!Known(settings)) return kLWErrBadParameter;
  settings->applied.push_back({position, a, b});
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.lastSettings = settings->applied;
  return 0;
}

template <int Position>
LWErr SetValue(LWFxgSaveSettings settings, int32_t value) {
  return Apply(Position, settings, value, 0);
}

LWErr SetTwoValues(LWFxgSaveSettings settings, int32_t a, int32_t b) { return Apply(17, settings, a, b); }

LWErr FxgSave(void*, LWFilePath destination, LWFxgSaveSettings settings, int32_t, LWUnicodeString, LWUnicodeString,
              LWWarnings* outWarnings) {
  if (LWErr e = Failure(kLWFxgFileFormatSuite, 22)) return e;
  if (!Known(destination) || !Known(settings) || !outWarnings) return kLWErrBadParameter;
  State& s = state();
  LWDocumentObject* doc;
  LWErr scripted;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    doc = s.current;
    scripted = s.saveResult;
    s.lastSettings = settings->applied;
  }
  if (!doc) return kLWErrNoDocument;
  if (!doc->warnings.empty()) {
    auto* w = new LWWarningsObject;
    for (const std::string& text : doc->warnings) w->texts.push_back(Utf16(text));
    *outWarnings = Track(w);
  }
  if (scripted != 0 && scripted != kLWErrStop) return scripted;
  try {
    zereviz::filesupport::SafeSaveBytes(zereviz::utility::UTF8to16(destination->path),
                                        FxgText(*doc, settings->applied));
  } catch (...) {
    return kLWErrFile;
  }
  return scripted;
}

LWErr FxgDisposeWarnings(LWWarnings warnings) {
  if (!Untrack(warnings)) return kLWErrBadParameter;
  delete warnings;
  return 0;
}

int32_t FxgWarningCount(LWWarnings warnings) { return Known(warnings) ? int32_t(warnings->texts.size()) : 0; }

LWErr FxgGetWarning(LWWarnings warnings, int32_t index, LWUnicodeString* out) {
  if (LWErr e = Failure(kLWFxgFileFormatSuite, 28)) return e;
  if (!Known(warnings) || !out || index < 0 || size_t(index) >= warnings->texts.size()) return kLWErrBadParameter;
  *out = Track(new LWUnicodeStringObject{warnings->texts[size_t(index)]});
  return 0;
}

// ---- suites ----

template <size_t N>
struct SuiteTable {
  void* entries[N] = {};
};

SuiteTable<33> gUnicodeSuite;
SuiteTable<16> gFilePathSuite;
SuiteTable<11> gDocumentSuite;
SuiteTable<29> gFxgSuite;
SuiteTable<4> gBlocksSuite;

void FillSuites() {
  gUnicodeSuite.entries[0] = reinterpret_cast<void*>(&UStringFromText);
  gUnicodeSuite.entries[1] = reinterpret_cast<void*>(&UStringFromUnits);
  gUnicodeSuite.entries[3] = reinterpret_cast<void*>(&UStringDispose);
  gUnicodeSuite.entries[32] = reinterpret_cast<void*>(&UStringUnits);
  gFilePathSuite.entries[1] = reinterpret_cast<void*>(&FilePathDispose);
  gFilePathSuite.entries[15] = reinterpret_cast<void*>(&FilePathFromString);
  gDocumentSuite.entries[10] = reinterpret_cast<void*>(&DocumentGetSize);
  gFxgSuite.entries[0] = reinterpret_cast<void*>(&FxgNewSettings);
  gFxgSuite.entries[1] = reinterpret_cast<void*>(&FxgDisposeSettings);
  gFxgSuite.entries[3] = reinterpret_cast<void*>(&SetValue<3>);
  gFxgSuite.entries[5] = reinterpret_cast<void*>(&SetValue<5>);
  gFxgSuite.entries[7] = reinterpret_cast<void*>(&SetValue<7>);
  gFxgSuite.entries[9] = reinterpret_cast<void*>(&SetValue<9>);
  gFxgSuite.entries[11] = reinterpret_cast<void*>(&SetValue<11>);
  gFxgSuite.entries[13] = reinterpret_cast<void*>(&SetValue<13>);
  gFxgSuite.entries[15] = reinterpret_cast<void*>(&SetValue<15>);
  gFxgSuite.entries[17] = reinterpret_cast<void*>(&SetTwoValues);
  gFxgSuite.entries[19] = reinterpret_cast<void*>(&SetValue<19>);
  gFxgSuite.entries[21] = reinterpret_cast<void*>(&SetValue<21>);
  gFxgSuite.entries[25] = reinterpret_cast<void*>(&SetValue<25>);
  gFxgSuite.entries[22] = reinterpret_cast<void*>(&FxgSave);
  gFxgSuite.entries[26] = reinterpret_cast<void*>(&FxgDisposeWarnings);
  gFxgSuite.entries[27] = reinterpret_cast<void*>(&FxgWarningCount);
  gFxgSuite.entries[28] = reinterpret_cast<void*>(&FxgGetWarning);
}

struct SuiteRow {
  const char* name;
  int32_t version;
  const void* table;
};
const SuiteRow kSuites[] = {
    {kLWFilePathSuite, kLWFilePathSuiteVersion, &gFilePathSuite},
    {kLWUnicodeStringSuite, kLWUnicodeStringSuiteVersion, &gUnicodeSuite},
    {kLWDocumentSuite, kLWDocumentSuiteVersion, &gDocumentSuite},
    {kLWFxgFileFormatSuite, kLWFxgFileFormatSuiteVersion, &gFxgSuite},
    {kHBBlocksSuite, kHBBlocksSuiteVersion, &gBlocksSuite},
};

HBErr AcquireSuite(const char* name, int32_t version, const void** outSuite) {
  if (!name || !outSuite) return kHBErrBadParameter;
  *outSuite = nullptr;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.started || s.failSuite == name) return kHBErrSuiteNotFound;
  for (const SuiteRow& r : kSuites) {
    if (std::strcmp(r.name, name) == 0 && r.version == version) {
      *outSuite = r.table;
      ++s.acquired[name];
      return kHBNoError;
    }
  }
  return kHBErrSuiteNotFound;
}

HBErr ReleaseSuite(const char* name, int32_t) {
  if (!name) return kHBErrBadParameter;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.acquired.find(name);
  if (it == s.acquired.end() || it->second == 0) return kHBErrNotAcquired;
  --it->second;
  return kHBNoError;
}

int32_t IsEqual(const char* a, const char* b) { return (!a && !b) || (a && b && std::strcmp(a, b) == 0); }
HBErr AllocateBlock(size_t size, void** out) {
  if (!out) return kHBErrBadParameter;
  *out = std::malloc(size ? size : 1);
  return *out ? kHBNoError : kHBErrOutOfMemory;
}
HBErr FreeBlock(void* block) {
  std::free(block);
  return kHBNoError;
}
HBErr ReallocateBlock(void* block, size_t size, void** out) {
  if (!out) return kHBErrBadParameter;
  void* p = std::realloc(block, size ? size : 1);
  if (!p) return kHBErrOutOfMemory;
  *out = p;
  return kHBNoError;
}
HBErr Undefined() { return kHBNoError; }

HBBasicSuite gBasicSuite = {&AcquireSuite, &ReleaseSuite,    &IsEqual,  &AllocateBlock,
                            &FreeBlock,    &ReallocateBlock, &Undefined};

}  // namespace

extern "C" HBBasicSuite* LWLInitializeWithCustomPluginPath(const char16_t* client, const char16_t* pluginFolder) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.initializations.emplace_back(client ? Utf8(client) : std::string(),
                                 pluginFolder ? Utf8(pluginFolder) : std::string());
  if (s.failInitialize) return nullptr;
  FillSuites();
  s.started = true;
  return &gBasicSuite;
}

extern "C" void LWLTerminate() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.terminations;
  s.started = false;
}

extern "C" int32_t LWLIsLWFile(const LWFilePath* path) {
  if (!path || !Known(*path)) return 0;
  return HasSignature((*path)->path) ? 1 : 0;
}

extern "C" LWErr LWLOpenDocument(const LWFilePath* path, int32_t, LWDocument* out) {
  if (!path || !Known(*path) || !out) return kLWErrBadParameter;
  auto doc = std::make_unique<LWDocumentObject>();
  doc->path = (*path)->path;
  if (!ReadDocument(doc->path, *doc)) return kLWErrFile;
  LWDocumentObject* opened = Track(doc.release());
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.opened.push_back(opened->path);
  s.current = opened;
  *out = opened;
  return 0;
}

extern "C" void LWLCloseDocument(LWDocument document) {
  if (!Untrack(document)) return;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.current == document) s.current = nullptr;
  }
  delete document;
}

namespace LWLib::testing {

std::vector<Setting> LastSettings() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.lastSettings;
}
std::vector<std::pair<std::string, std::string>> Initializations() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.initializations;
}
int TerminateCount() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.terminations;
}
std::vector<std::string> OpenedDocuments() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.opened;
}
int LiveObjects() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return int(s.live.size());
}
int HeldSuites() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  int held = 0;
  for (const auto& [name, count] : s.acquired) held += count;
  return held;
}
void SetSaveResult(LWErr code) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.saveResult = code;
}
void FailSuite(const std::string& name) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failSuite = name;
}
void FailCall(const std::string& suite, int position, LWErr code) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (code)
    s.failCalls[{suite, position}] = code;
  else
    s.failCalls.erase({suite, position});
}
void FailInitialize(bool fail) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failInitialize = fail;
}
void ResetHooks() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.saveResult = 0;
  s.failSuite.clear();
  s.failCalls.clear();
  s.failInitialize = false;
}

}  // namespace LWLib::testing
