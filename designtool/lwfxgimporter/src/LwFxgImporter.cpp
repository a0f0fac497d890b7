// LwFxgImporter: sequences the vector-illustration library's calls that
// turn a document into an FXG file.
#include "lwfxgimporter/LwError.h"
#include "lwfxgimporter/LwFxgPlugInInterface.h"

#include "LWLib/LWLib.h"
#include "kuxglue/KuxServices.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// ---- suites ----

struct SuiteRow {
  const char* name;
  int32_t version;
  const void** place;
};

const void* gFilePathSuite = nullptr;
const void* gUnicodeSuite = nullptr;
const void* gDocumentSuite = nullptr;
const void* gFxgSuite = nullptr;
const void* gBlocksSuite = nullptr;

// Acquired in this order and released in this order.
const SuiteRow kSuites[] = {
    {kLWFilePathSuite, kLWFilePathSuiteVersion, &gFilePathSuite},
    {kLWUnicodeStringSuite, kLWUnicodeStringSuiteVersion, &gUnicodeSuite},
    {kLWDocumentSuite, kLWDocumentSuiteVersion, &gDocumentSuite},
    {kLWFxgFileFormatSuite, kLWFxgFileFormatSuiteVersion, &gFxgSuite},
    {kHBBlocksSuite, kHBBlocksSuiteVersion, &gBlocksSuite},
    {nullptr, 0, nullptr},
};

template <class F>
F SuiteEntry(const void* suite, int position) {
  return reinterpret_cast<F>(static_cast<void* const*>(suite)[position]);
}

// Keeps the basic suite while the suites are held.
struct SuiteHolder {
  HBBasicSuite* basic;
};

int32_t gScopeCount = 0;
SuiteHolder* gHolder = nullptr;

void ReleaseHeld(HBBasicSuite* basic) {
  for (const SuiteRow* r = kSuites; r->name; ++r) {
    if (*r->place) {
      basic->ReleaseSuite(r->name, r->version);
      *r->place = nullptr;
    }
  }
}

// The five suites, held across nested operations.
class LwFxgSuiteScope {
public:
  explicit LwFxgSuiteScope(HBBasicSuite* basic) {
    if (gScopeCount++ > 0) return;
    try {
      if (!basic) throw lw::Error(lw::kErrParameter);
      auto holder = std::make_unique<SuiteHolder>(SuiteHolder{basic});
      for (const SuiteRow* r = kSuites; r->name; ++r) {
        const void* suite = nullptr;
        if (basic->AcquireSuite(r->name, r->version, &suite) != 0 || !suite) {
          ReleaseHeld(basic);
          throw lw::Error(lw::kErrSuiteNotFound);
        }
        *r->place = suite;
      }
      gHolder = holder.release();
    } catch (...) {
      gScopeCount = 0;
      throw;
    }
  }
  ~LwFxgSuiteScope() {
    if (--gScopeCount > 0) return;
    if (gHolder) {
      ReleaseHeld(gHolder->basic);
      delete gHolder;
      gHolder = nullptr;
    }
  }
  LwFxgSuiteScope(const LwFxgSuiteScope&) = delete;
  LwFxgSuiteScope& operator=(const LwFxgSuiteScope&) = delete;
};

// ---- objects of the suites, disposed when they go ----

void Check(LWErr result) {
  if (result != 0) throw lw::Error(result);
}

class UnicodeString {
public:
  UnicodeString() = default;
  // A fixed 8-bit text; null makes an empty object without a call.
  static UnicodeString FromText(const char* text) {
    UnicodeString s;
    if (text) Check(SuiteEntry<LWUStringFromText>(gUnicodeSuite, 0)(&s.mHandle, text, int32_t(std::strlen(text)), 0));
    return s;
  }
  static UnicodeString FromUnits(const SharedWString& text) {
    UnicodeString s;
    Check(SuiteEntry<LWUStringFromUnits>(gUnicodeSuite, 1)(&s.mHandle, text.c_str(), int32_t(text.length())));
    return s;
  }
  UnicodeString(UnicodeString&& o) noexcept : mHandle(o.mHandle) { o.mHandle = nullptr; }
  UnicodeString& operator=(UnicodeString&&) = delete;
  ~UnicodeString() {
    if (mHandle) SuiteEntry<LWUStringDispose>(gUnicodeSuite, 3)(mHandle);
  }
  LWUnicodeString handle() const { return mHandle; }
  LWUnicodeString* place() { return &mHandle; }
  SharedWString Units() const {
    const char16_t* units = nullptr;
    int32_t count = SuiteEntry<LWUStringUnits>(gUnicodeSuite, 32)(mHandle, &units);
    return count > 0 && units ? SharedWString(units, size_t(count)) : SharedWString();
  }

private:
  LWUnicodeString mHandle = nullptr;
};

class FilePath {
public:
  explicit FilePath(const SharedWString& path) : mText(UnicodeString::FromUnits(path)) {
    Check(SuiteEntry<LWFilePathFromString>(gFilePathSuite, 15)(mText.handle(), 1, &mPath));
  }
  ~FilePath() {
    if (mPath) SuiteEntry<LWFilePathDispose>(gFilePathSuite, 1)(mPath);
  }
  FilePath(const FilePath&) = delete;
  FilePath& operator=(const FilePath&) = delete;
  LWFilePath path() const { return mPath; }
  const LWFilePath* place() const { return &mPath; }

private:
  UnicodeString mText;
  LWFilePath mPath = nullptr;
};

class OpenDocument {
public:
  explicit OpenDocument(LWDocument d) : mDocument(d) {}
  ~OpenDocument() { LWLCloseDocument(mDocument); }
  OpenDocument(const OpenDocument&) = delete;
  OpenDocument& operator=(const OpenDocument&) = delete;

private:
  LWDocument mDocument;
};

// Option value -> the value passed, per mapped setting (values 0 to 3, then
// any other).
struct OptionMapping {
  int element;
  int position;
  int16_t values[5];
};
const OptionMapping kMappedOptions[] = {
    {2, 7, {4, 3, 1, 2, 4}},
    {1, 9, {3, 1, 2, 3, 3}},
    {3, 11, {4, 3, 4, 4, 4}},
    {4, 25, {4, 1, 5, 5, 5}},
};

int16_t Mapped(const OptionMapping& m, int32_t value) { return m.values[value >= 0 && value <= 3 ? value : 4]; }

int32_t Option(const std::vector<int32_t>& options, size_t index) {
  return index < options.size() ? options[index] : 0;
}

int32_t ToInt(float v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

class LwFxgImporter final : public LwFxgPlugInInterface {
public:
  explicit LwFxgImporter(LwFxgLookupProc lookup) : mLookup(lookup) {}
  ~LwFxgImporter() override { Terminate(); }

  bool Initialize(const SharedWString& pluginFolder) override {
    if (mStarted) return true;
    if (!mLookup) return false;
    if (!Kux_NT_NMT::KuxServicesInit(mLookup)) return false;
    if (HBBasicSuite* basic = LWLInitializeWithCustomPluginPath(u"Sketchwell", pluginFolder.c_str())) {
      mBasicSuite = basic;
      mStarted = true;
    }
    return mStarted;
  }

  void Terminate() override {
    if (!mStarted) return;
    LWLTerminate();
    mStarted = false;
  }

  bool CanImport(const SharedWString& path) override {
    LwFxgSuiteScope scope(mBasicSuite);
    FilePath file(path);
    return LWLIsLWFile(file.place()) == 1;
  }

  int32_t GetDocumentInfo(const SharedWString& path, int32_t* width, int32_t* height, int32_t* valid) override {
    LwFxgSuiteScope scope(mBasicSuite);
    FilePath file(path);
    if (LWLIsLWFile(file.place()) != 1) return kLwFxgNotADocument;
    LWDocument document = nullptr;
    if (LWLOpenDocument(file.place(), 1, &document) != 0) return kLwFxgCannotOpen;
    OpenDocument open(document);
    LWDocumentSize size{};
    SuiteEntry<LWDocumentGetSize>(gDocumentSuite, 10)(&size);
    *width = ToInt(size.width);
    *height = ToInt(size.height);
    *valid = 1;
    return kLwFxgSuccess;
  }

  int32_t Import(const SharedWString& source, const SharedWString& fxgPath, const std::vector<int32_t>& options,
                 LwFxgWarnings** warnings) override {
    LwFxgSuiteScope scope(mBasicSuite);
    FilePath destination(fxgPath);
    FilePath file(source);
    if (LWLIsLWFile(file.place()) != 1) return kLwFxgNotADocument;
    LWDocument document = nullptr;
    if (LWLOpenDocument(file.place(), 1, &document) != 0) return kLwFxgCannotOpen;
    OpenDocument open(document);

    LWFxgSaveSettings settings = nullptr;
    if (SuiteEntry<LWFxgNewSettings>(gFxgSuite, 0)(&settings) != 0 || !settings) return kLwFxgNoSettings;
    struct SettingsGuard {
      LWFxgSaveSettings s;
      ~SettingsGuard() { SuiteEntry<LWFxgDisposeSettings>(gFxgSuite, 1)(s); }
    } settingsGuard{settings};

    if (!ApplySettings(settings, options)) return kLwFxgSettingFailed;

    UnicodeString empty = UnicodeString::FromText("");
    UnicodeString progress = UnicodeString::FromText("Lw Import Progress...");
    LWWarnings array = nullptr;
    const LWErr saved = SuiteEntry<LWFxgSave>(gFxgSuite, 22)(nullptr, destination.path(), settings, 1, empty.handle(),
                                                             progress.handle(), &array);
    int32_t result = saved == 0 ? kLwFxgSuccess : saved == kLWErrStop ? kLwFxgCancelled : kLwFxgSaveFailed;
    if (array) {
      struct ArrayGuard {
        LWWarnings a;
        ~ArrayGuard() { SuiteEntry<LWFxgDisposeWarnings>(gFxgSuite, 26)(a); }
      } arrayGuard{array};
      const int32_t count = SuiteEntry<LWFxgWarningCount>(gFxgSuite, 27)(array);
      if (count > 0 && warnings) {
        *warnings = new LwFxgWarnings;
        for (int32_t i = 0; i < count; ++i) {
          UnicodeString text;
          if (SuiteEntry<LWFxgGetWarning>(gFxgSuite, 28)(array, i, text.place()) != 0) {
            result = kLwFxgWarningUnreadable;
            break;
          }
          (*warnings)->push_back(text.Units());
        }
      }
    }
    return result;
  }

  int32_t FreeWarnings(LwFxgWarnings* warnings) override {
    delete warnings;
    return 0;
  }

private:
  // The settings sequence; false at the first setting refused (or any
  // exception on the way).
  static bool ApplySettings(LWFxgSaveSettings settings, const std::vector<int32_t>& options) {
    try {
      auto set = [&](int position, int32_t value) {
        return SuiteEntry<LWFxgSetValue>(gFxgSuite, position)(settings, value) == 0;
      };
      if (!set(3, 2) || !set(5, 1)) return false;
      if (Option(options, 0) == 0) {
        for (const OptionMapping& m : kMappedOptions)
          if (!set(m.position, Mapped(m, Option(options, size_t(m.element))))) return false;
      }
      if (!set(13, Option(options, 6) == 1 ? 1 : 0)) return false;
      if (!set(15, 0)) return false;
      if (SuiteEntry<LWFxgSetTwoValues>(gFxgSuite, 17)(settings, 72, 0) != 0) return false;
      return set(19, 1) && set(21, 1);
    } catch (...) {
      return false;
    }
  }

  bool mStarted = false;
  LwFxgLookupProc mLookup;
  HBBasicSuite* mBasicSuite = nullptr;
};

LwFxgImporter* gImporter = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) LwFxgPlugInInterface* LWFXGGetImporterInterface(
    LwFxgLookupProc lookup) {
  if (!gImporter) gImporter = new (std::nothrow) LwFxgImporter(lookup);
  return gImporter;
}

extern "C" __attribute__((visibility("default"))) void LWFXGTerminate() {
  delete gImporter;
  gImporter = nullptr;
  if (Kux_NT_NMT::KuxServicesStarted()) Kux_NT_NMT::KuxServicesTerminate();
}
