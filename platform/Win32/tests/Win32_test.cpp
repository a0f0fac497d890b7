#include "Win32/Language.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Win32Language, LocaleVariablesInOrder) {
  struct Case {
    const char* qvt;
    const char* all;
    const char* messages;
    const char* lang;
    uint16_t id;
  } cases[] = {
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
      {nullptr, nullptr, nullptr, "C", 0x0409},
      {nullptr, nullptr, nullptr, nullptr, 0x0409},
      {nullptr, nullptr, nullptr, "POSIX", 0x0409},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8@euro", 0x0407},
      {nullptr, nullptr, "fr_FR.UTF-8", "ja_JP.UTF-8", 0x040C},
      {nullptr, "ko_KR.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8", 0x0412},
      {"zh_CN", "ko_KR.UTF-8", "fr_FR", "ja_JP", 0x0804},
      {"", "", "", "ja_JP", 0x0411},  // empty values are skipped
      {nullptr, nullptr, nullptr, "xx_YY", 0x0409},
  };
  for (const auto& c : cases) {
    auto set = [](const char* k, const char* v) { v ? setenv(k, v, 1) : unsetenv(k); };
    set("QVT_LANGUAGE", c.qvt);
    set("LC_ALL", c.all);
    set("LC_MESSAGES", c.messages);
    set("LANG", c.lang);
    EXPECT_EQ(GetUserDefaultLangID(), c.id) << (c.lang ? c.lang : "(none)");
  }
}

}  // namespace
