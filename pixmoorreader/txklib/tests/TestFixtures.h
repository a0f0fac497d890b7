// Reads a fixture of tests/data/read into a root object registered as
// "Root", index 0.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "TXKReadStreamProcess.h"

namespace txktest {

// A file that can't be opened gives an empty string, not an error; binary mode keeps the line ends
// as stored.
inline std::string ReadFixtureText(const std::string& name) {
  std::ifstream in(std::string(TXKLIB_TEST_DATA) + "/read/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void ReadTextInto(TXK::MStreamable& root, const std::string& data, TXK::DocumentResources* resources = nullptr) {
  TXK::ReadStreamProcess process(resources, &root, "Root", 0, 0, 0);
  TXK::MemoryFile file(data.data(), data.size());
  process.Read(file);
}

inline void ReadFixtureInto(TXK::MStreamable& root, const std::string& name,
                            TXK::DocumentResources* resources = nullptr) {
  const std::string data = ReadFixtureText(name);
  // An empty fixture is reported as missing too. What is thrown is a std::string, which a handler
  // for std::exception does not catch.
  if (data.empty()) throw std::string("missing fixture " + name);
  ReadTextInto(root, data, resources);
}

}  // namespace txktest
