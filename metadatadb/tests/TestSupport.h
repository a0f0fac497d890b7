// Shared helpers of the metadata database tests: a temporary folder per test
// and raw SQLite reads that look at a file the way another program would.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelcore/String.h"

namespace mdbtest {

using String = zereviz::UTF16String;
using Rows = std::vector<std::vector<std::string>>;

inline String U(const std::string& utf8) { return zereviz::utility::UTF8to16(utf8); }
inline std::string N(const String& text) { return zereviz::utility::UTF16to8(text); }

// A fresh folder for the test, removed afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    String Path(const std::string& name) const { return U((m_dir / name).string()); }
    std::string Path8(const std::string& name) const { return (m_dir / name).string(); }

    std::filesystem::path m_dir;
};

// Every row of a query on the file, each column as text ("NULL" for null).
Rows Query(const std::string& file, const std::string& sql);
// The stored creation text of an object, normalised: spaces collapsed, no
// trailing ";", and SQLite's dropping of IF NOT EXISTS and TEMP undone.
std::string StoredSQL(const std::string& file, const std::string& object);
std::string NormalizeSQL(const std::string& sql);
bool IntegrityOk(const std::string& file);
// Runs trusted SQL on the file through a connection of its own.
void Exec(const std::string& file, const std::string& sql);

} // namespace mdbtest
