// The user's language variables for one scope: cleared (LANG set to the
// given language, if any) and put back as they were when the scope ends, so
// a test leaves no language to the tests and tools after it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace txktest {

class LanguageScope {
public:
  explicit LanguageScope(const char* lang) {
    for (const char* var : {"QVT_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* old = std::getenv(var);
      saved_.push_back({var, old ? std::optional<std::string>(old) : std::nullopt});
      unsetenv(var);
    }
    if (lang) setenv("LANG", lang, 1);
  }
  ~LanguageScope() {
    for (const auto& [var, value] : saved_) {
      if (value)
        setenv(var.c_str(), value->c_str(), 1);
      else
        unsetenv(var.c_str());
    }
  }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace txktest
