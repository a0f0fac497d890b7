// The world-ready services as the engine's start-up and shut-down use them,
// over the fixture fonts.
#include "KWServices/KWServices.h"

#include "KWTestFontAccess.h"

#include "Kux/Kux.h"
#include "Typewell/Typewell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace KWServices;

// A font access that finds nothing, counting its live instances.
struct CountedAccess : KWTestFontAccess {
  // Goes up and down with each adapter, so a test can tell that the services deleted the one
  // handed to them.
  static inline int live = 0;
  CountedAccess() { ++live; }
  ~CountedAccess() override { --live; }
};

// One client's start-up; answers KWServicesInitialize's code.
int32_t StartClient() {
  KWServicesPreInitialize(nullptr);
  // The count already includes the call above, so 1 means the first client. A second client skips
  // this block and allocates no adapter, which is why live stays 1 with two clients running.
  if (KWServicesGetPreInitializeCount() == 1) {
    KWServicesSetMultiProcessing(nullptr);
    KWServicesSetFontAccess(new CountedAccess);
  }
  int32_t rc = KWServicesInitialize(KWPath{}, "/nonexistent/IntlFontDBUser.txt", 0, 0);
  // The managers and the font context can be set up only once KWServicesInitialize has succeeded;
  // before that their calls answer kErrNotInitialized.
  if (rc == 0) {
    EXPECT_NE(IKWFontDatabase::GetKWFontDatabase(0), nullptr);
    KWPlatformUtils::Init(nullptr);
    KWKeyboardMgr::Init(nullptr);
    // Each client installs a new context over the previous one. StopClient disposes of only the
    // current one, so ClientTable also checks that no earlier context stays alive.
    KWServicesSetFontContext(IKWFontContext::Create(0, 0, 0, 0, 0));
  }
  return rc;
}

// One client's shut-down; answers KWServicesTerminate's code.
int32_t StopClient() {
  // Read before KWServicesTerminate, so 1 means the last client is leaving. With two clients the
  // first stop sees 2 and leaves the shared managers alone. The teardown has to come first,
  // because Term answers kErrNotInitialized once the services are down.
  if (KWServicesGetClientCount() == 1) {
    KWKeyboardMgr::Term();
    KWPlatformUtils::Term();
    IKWFontContext::Dispose(KWServicesFontContext());
  }
  int32_t rc = KWServicesTerminate();
  // Runs whatever rc is, since it pairs with this client's KWServicesPreInitialize; kClientsRemain
  // is a normal answer for a client that isn't the last.
  KWServicesPostTerminate();
  return rc;
}

// The counts are process-wide, so each block must bring them back to zero before the next one
// starts; the out-of-order calls at the end depend on that too.
TEST(KWServicesLifeCycle, ClientTable) {
  // One client.
  EXPECT_EQ(StartClient(), 0);
  EXPECT_EQ(KWServicesGetPreInitializeCount(), 1);
  EXPECT_EQ(IKWFontDatabase::GetKWFontDatabase(0)->GetNumEntries(), 0);  // missing file: empty
  EXPECT_NE(KWKeyboardMgr::GetKWKeyboardMgr(), nullptr);
  EXPECT_NE(KWServicesFontContext(), nullptr);
  EXPECT_EQ(KWServicesFontContext()->GetPoolSize(), 0);
  EXPECT_EQ(CountedAccess::live, 1);
  EXPECT_EQ(StopClient(), 0);
  EXPECT_EQ(KWServicesGetPreInitializeCount(), 0);
  EXPECT_EQ(CountedAccess::live, 0);  // the services deleted the adapter
  EXPECT_EQ(KWKeyboardMgr::GetKWKeyboardMgr(), nullptr);

  // Two clients: the first to leave gets 20, the last 0.
  EXPECT_EQ(StartClient(), 0);
  EXPECT_EQ(StartClient(), 0);
  EXPECT_EQ(KWServicesGetPreInitializeCount(), 2);
  EXPECT_EQ(KWServicesGetClientCount(), 2);
  EXPECT_EQ(StopClient(), kClientsRemain);
  EXPECT_EQ(CountedAccess::live, 1);
  EXPECT_EQ(StopClient(), 0);
  EXPECT_EQ(CountedAccess::live, 0);
  EXPECT_EQ(KWServices::testing::LiveFontContexts(), 0);  // the first client's context too

  // Out of order: error codes, no crash.
  EXPECT_EQ(KWServicesTerminate(), kErrNotInitialized);
  EXPECT_EQ(KWServicesPostTerminate(), kErrNotPreInitialized);
  // Initializing checks for the earlier stage, hence a different code from the calls below, which
  // need the services initialized.
  EXPECT_EQ(KWServicesInitialize(KWPath{}, nullptr, 0, 0), kErrNotPreInitialized);
  EXPECT_EQ(KWServicesSetFontContext(nullptr), kErrNotInitialized);
  EXPECT_EQ(KWPlatformUtils::Init(nullptr), kErrNotInitialized);
  EXPECT_EQ(KWPlatformUtils::Term(), kErrNotInitialized);
  EXPECT_EQ(KWKeyboardMgr::Term(), kErrNotInitialized);
  EXPECT_EQ(IKWFontDatabase::GetKWFontDatabase(0), nullptr);
}

TEST(KWServicesLifeCycle, UserDatabaseEntriesAreRead) {
  // The process id keeps test processes running at the same time from sharing one file.
  const std::string path = ::testing::TempDir() + "kw_userdb-" + std::to_string(::getpid()) + ".txt";
  // Deletes the file on every way out, including the early return of a failed ASSERT. It only
  // refers to path, which is declared first and so outlives it.
  struct Removed {
    const std::string& path;
    ~Removed() { std::remove(path.c_str()); }
  } removed{path};
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("# comment\nFixtureSans-Regular\n\nFixtureMincho-Regular\n", f);
  std::fclose(f);
  KWServicesPreInitialize(nullptr);
  ASSERT_EQ(KWServicesInitialize(KWPath{}, path.c_str(), 0, 0), 0);
  // Four lines were written, but the comment and the blank one don't count, which leaves 2
  // entries.
  EXPECT_EQ(IKWFontDatabase::GetKWFontDatabase(0)->GetNumEntries(), 2);
  EXPECT_EQ(KWServicesTerminate(), 0);
  EXPECT_EQ(KWServicesPostTerminate(), 0);
}

TEST(KWServicesLanguage, LocaleGivesIdentifierLanguageAndScript) {
  struct Case {
    const char* lang;
    int32_t language;
    int32_t script;
  } cases[] = {
      {"ja_JP.UTF-8", kLanguageJapanese, kServicesJapanese},
      {"C", kLanguageEnglish, kServicesRoman},
      {nullptr, kLanguageEnglish, kServicesRoman},
      {"fr_FR.UTF-8", 274, kServicesRoman},
      {"ru_RU.UTF-8", 290, kServicesCyrillic},
      {"zh_CN.UTF-8", 264, kServicesSimpChinese},
      {"zh_TW.UTF-8", 264, kServicesTradChinese},
      {"cs_CZ.UTF-8", 266, kServicesCentralEuro},
      {"sw_KE.UTF-8", kLanguageEnglish, kServicesRoman},  // no entry: English
  };
  // LC_ALL and LC_MESSAGES take precedence over LANG, so they are cleared to let each case's LANG
  // decide.
  unsetenv("QVT_LANGUAGE");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const auto& c : cases) {
    // The last argument of 1 overwrites the previous case's value; a null case must unset the
    // variable, as setenv needs a string.
    c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
    EXPECT_EQ(KWPlatformUtils::GetSystemLanguage(), c.language) << (c.lang ? c.lang : "(none)");
    EXPECT_EQ(KWPlatformUtils::GetSystemScript(), c.script) << (c.lang ? c.lang : "(none)");
  }
  // The edge cases of the script choice by identifier.
  EXPECT_EQ(ScriptFromLangID(0x0804), kServicesSimpChinese);
  EXPECT_EQ(ScriptFromLangID(0x0C04), kServicesTradChinese);
  EXPECT_EQ(ScriptFromLangID(0x0C1A), kServicesCyrillic);
  EXPECT_EQ(ScriptFromLangID(0x041A), kServicesCentralEuro);
  EXPECT_EQ(ScriptFromLangID(0x083E), kServicesArabic);
  EXPECT_EQ(ScriptFromLangID(0x043E), kServicesRoman);
  EXPECT_EQ(ScriptFromLangID(0x041F), 81);
}

TEST(KWServicesMemory, ReallocKeepsContentsAndFailureHook) {
  auto* p = static_cast<char*>(KWMalloc(8));
  ASSERT_NE(p, nullptr);
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): eight bytes of content, not a string.
  std::memcpy(p, "abcdefgh", 8);
  // The new size comes before the old one: 8 bytes grow to 64, and only the first 8 have known
  // contents to compare.
  p = static_cast<char*>(KWRealloc(p, 64, 8));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
  p = static_cast<char*>(KWRealloc(p, 4, 64));
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  KWFree(p);
  KWServices::testing::FailNextAllocation();
  EXPECT_EQ(KWMalloc(16), nullptr);
  void* q = KWMalloc(16);  // only the next one fails
  EXPECT_NE(q, nullptr);
  KWFree(q);
  KWServices::testing::FailNextAllocation();
  // The adapter's operator new obeys the same hook and throws instead of returning null. The
  // constructor never runs, so live stays 0.
  EXPECT_THROW(new CountedAccess, std::bad_alloc);
  EXPECT_EQ(CountedAccess::live, 0);
}

TEST(KWServicesFontInfoTest, DefaultFontsScriptsCompanionsAndStyleNames) {
  setenv("QVT_FONT_DIRS", KWSERVICES_FONTS, 1);
  ASSERT_TRUE(Typewell::Start(Kux::Start()));
  struct Case {
    int32_t script;
    const char* style;  // null: no font
    int32_t fontScript;
  } cases[] = {{kServicesRoman, "Regular", kServicesRoman},
               {kServicesJapanese, "Regular", kServicesJapanese},
               {kServicesArabic, nullptr, 0},
               {-1, nullptr, 0},
               {99, nullptr, 0}};
  // These queries run before KWServicesInitialize; only the companion part below starts the
  // services.
  for (const auto& c : cases) {
    void* dict = KWServicesFontInfo::GetDefaultFont(c.script);
    if (!c.style) {
      EXPECT_EQ(dict, nullptr) << c.script;
      continue;
    }
    ASSERT_NE(dict, nullptr) << c.script;
    EXPECT_EQ(KWServicesFontInfo::GetFontScript(dict), c.fontScript);
    char name[64];
    // The result is the length without the terminator, 7 for "Regular".
    EXPECT_EQ(KWServicesFontInfo::GetStyleName(dict, name, sizeof name), int32_t(std::strlen(c.style)));
    EXPECT_STREQ(name, c.style);
    // GetDefaultFont hands over a count that the caller has to release.
    Typewell::Release(dict);
  }
  EXPECT_EQ(KWServicesFontInfo::GetFontScript(nullptr), -1);
  // The error is negated because a result of zero or more would be read as a length.
  EXPECT_EQ(KWServicesFontInfo::GetStyleName(nullptr, nullptr, 0), -kErrBadParameter);

  KWServicesPreInitialize(nullptr);
  ASSERT_EQ(KWServicesInitialize(KWPath{}, nullptr, 0, 0), 0);
  void* latin = KWServicesFontInfo::GetDefaultFont(kServicesRoman);
  void* cjk = KWServicesFontInfo::GetDefaultFont(kServicesJapanese);
  EXPECT_EQ(KWServicesFontInfo::GetCompanion(latin), nullptr);
  KWServicesFontInfo::StoreCompanion(latin, cjk);
  Typewell::Release(cjk);  // the cache keeps its own count
  EXPECT_EQ(KWServicesFontInfo::GetCompanion(latin), cjk);
  EXPECT_EQ(KWServicesFontInfo::GetFontScript(cjk), kServicesJapanese);
  EXPECT_EQ(KWServicesTerminate(), 0);  // drops the cache
  EXPECT_EQ(KWServicesFontInfo::GetCompanion(latin), nullptr);
  EXPECT_EQ(KWServicesFontInfo::GetFontScript(cjk), -1);  // its last count went
  // This count is the test's own, so the font outlasts the cache and could still be used as a key
  // after the shutdown.
  Typewell::Release(latin);
  KWServicesPostTerminate();
}

}  // namespace
