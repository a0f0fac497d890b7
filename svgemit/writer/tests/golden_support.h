// Byte-exact golden documents: compared with the files under tests/golden/
// (written there instead when QVT_UPDATE_GOLDEN is set), checked by xmllint.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace golden {

inline std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::filesystem::path Path(const std::string& name) { return std::filesystem::path(SVGWRITER_GOLDEN) / name; }

// Compares (or, when asked, writes) one golden document.
inline void Check(const std::string& name, const std::string& bytes) {
  const auto p = Path(name);
  if (std::getenv("QVT_UPDATE_GOLDEN")) {
    std::ofstream(p, std::ios::binary) << bytes;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(p)) << p;
  EXPECT_EQ(Read(p), bytes) << name;
}

inline bool HaveXmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

// xmllint's exit status for the file with the options; its output in *out.
// With `outputOnly` the messages are dropped and *out holds the output alone.
inline int Lint(const std::filesystem::path& file, const std::string& options, std::string* out = nullptr,
                bool outputOnly = false) {
  const std::string result = file.string() + ".lint";
  const std::string cmd = "xmllint --nonet " + options + " '" + file.string() + "' >'" + result + "' " +
                          (outputOnly ? "2>/dev/null" : "2>&1");
  const int rc = std::system(cmd.c_str());
  if (out) *out = Read(result);
  std::filesystem::remove(result);
  return rc;
}

}  // namespace golden
