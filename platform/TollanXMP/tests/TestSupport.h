// Helpers shared by the toolkit's tests: packets in and out, a scratch
// folder, running the outside checkers, and a small JSON reader for
// exiftool's output.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TollanXMP/TollanXMP.h"

namespace xmptest {

using Meta = TXMPMeta<std::string>;
using Utils = TXMPUtils<std::string>;
using DocOps = TXMPDocOps<std::string>;

Meta Parse(const std::string& packet);
std::string Serialize(const Meta& meta);
// A packet of one rdf:Description holding the given body, with the usual
// namespaces declared.
std::string Packet(const std::string& body, const std::string& extraNamespaces = "");

// A fresh folder under the test's temporary tree, removed at destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    std::filesystem::path Path(const std::string& name) const { return mDir / name; }
    const std::filesystem::path& Root() const { return mDir; }

private:
    std::filesystem::path mDir;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Runs a program with an argument vector; answers its exit status and
// collects its standard output and error.
int RunTool(const std::vector<std::string>& argv, std::string* out, std::string* err = nullptr);
bool HaveTool(const char* path);

// JSON values as exiftool prints them.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    std::string text; // strings, and numbers as written
    std::vector<Json> items;
    // A pair of an incomplete type does not build with every library.
    struct Member;
    std::vector<Member> members;
    const Json* Find(const std::string& key) const;
};

struct Json::Member {
    std::string key;
    Json value;
};
Json ParseJson(const std::string& text);

} // namespace xmptest
