// What the package library's tests share: a temporary folder, outside
// tools run at test time (a missing one fails naming its package), Python
// scripts that make or check packages, and short ways to read and write
// whole entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pkg/Pkg.h"

namespace pkgtest {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/pkg-test-XXXXXX";
        mPath = ::mkdtemp(tmpl);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// Runs a shell command of the test (tool names and temporary paths only);
// false (and a failure naming the package) when it does not succeed.
inline bool RunTool(const std::string& command, const std::string& package, std::string* out = nullptr,
                    bool expectSuccess = true)
{
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run " << command;
        return false;
    }
    std::string text;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        text.append(buf, n);
    const int rc = ::pclose(p);
    if (out)
        *out = text;
    if (rc != 0 && expectSuccess) {
        ADD_FAILURE() << "'" << command << "' failed (" << rc << "); is the package " << package << " installed?\n"
                      << text;
        return false;
    }
    return rc == 0;
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
}
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a Python 3 script (its text) in `dir`.
inline bool RunPython(const TempDir& dir, const std::string& script, std::string* out = nullptr)
{
    static int n = 0;
    const std::string file = dir.File("script" + std::to_string(++n) + ".py");
    WriteText(file, script);
    return RunTool("cd '" + dir.Path() + "' && python3 '" + file + "'", "python3", out);
}

inline pkg::PackagePtr Open(const std::string& path, int32_t mode = pkg::kModeIn, pkg::IPkgOptions* options = nullptr,
                            pkg::IXMLParser* parser = nullptr)
{
    return pkg::GetZipPackageFactory()->OpenPackage(path, mode, nullptr, options, parser);
}

inline std::string ReadEntry(pkg::Package& package, const std::string& name, bool raw = false)
{
    auto stream = package.GetFile(name, true)->OpenStream(pkg::kModeIn, raw);
    std::string text((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
    stream->Close();
    return text;
}

inline void WriteEntry(pkg::Package& package, const std::string& name, const std::string& bytes, int32_t method = 8)
{
    auto file = package.GetFile(name, false);
    file->SetCompression(method);
    auto stream = file->OpenStream(pkg::kModeOut, false);
    stream->write(bytes.data(), std::streamsize(bytes.size()));
    stream->Close();
}

// Options fixed by the test.
class Options : public pkg::IPkgOptions {
public:
    Options(std::initializer_list<std::pair<const int32_t, int32_t>> values) : mValues(values) {}
    int32_t GetValue(int32_t id) override
    {
        auto it = mValues.find(id);
        return it == mValues.end() ? 0 : it->second;
    }

private:
    std::map<int32_t, int32_t> mValues;
};

// The code of the package exception `body` throws, -1 for none.
template <class F>
int32_t CodeOf(F&& body)
{
    try {
        body();
    } catch (const pkg::PackageException& e) {
        return e.GetErrorCode();
    }
    return -1;
}

// Bytes of a pseudo-random text that compresses somewhat.
inline std::string Sample(size_t n, uint32_t seed = 1)
{
    std::string s(n, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = char('a' + (x >> 16) % 7 + ((i / 64) % 3));
    }
    return s;
}

} // namespace pkgtest

namespace pkgtest {

// A Python function that writes an archive by hand:
// make_zip(path, [(name, method, data, declared_size, crc or None)],
// sparse_tail=0) with data already coded; sparse_tail adds that many zero
// bytes (a hole) to the last entry's stored data.
inline const char* kMakeZip = R"(
import struct, zlib
def make_zip(path, entries, sparse_tail=0):
    with open(path, 'wb') as f:
        central = b''
        for i, (name, method, data, size, crc) in enumerate(entries):
            name = name.encode()
            off = f.tell()
            extra_len = sparse_tail if i == len(entries) - 1 else 0
            csize = len(data) + extra_len
            if crc is None: crc = zlib.crc32(data)
            f.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0x21, crc, csize, size, len(name), 0))
            f.write(name)
            f.write(data)
            if extra_len: f.seek(extra_len, 1)
            central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0x21, crc, csize, size,
                                   len(name), 0, 0, 0, 0, 0, off) + name
        at = f.tell()
        f.write(central)
        f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(central), at, 0))
def raw_deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()
)";

inline size_t FilesIn(const std::string& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

} // namespace pkgtest
