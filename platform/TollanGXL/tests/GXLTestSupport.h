// Shared helpers of the library's tests: a started library with a handle
// leak check, outside tools (ImageMagick, Debian's python3 with psd-tools)
// run with argument vectors, and pixel reads.
#pragma once

#include "TollanGXL/TollanGXL.h"
#include "TollanGXL/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gxltest {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs argv[0] (an absolute path) with the arguments; no shell.
RunResult RunTool(const std::vector<std::string>& argv, const std::string& input = {});

// Fails the test with a message naming the package when the tool is missing.
bool HaveTool(const std::string& path, const std::string& package);

constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kIdentify = "/usr/bin/identify";
constexpr const char* kPython = "/usr/bin/python3";

// A fresh folder for one test's files.
std::string TempDir();

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// Runs the fixture tool's rewrite with a JSON spec; the file is then read
// by psd-tools and its dump (JSON text) is answered.
std::string RewriteFixture(const std::string& in, const std::string& out, const std::string& specJson);
std::string DumpFixture(const std::string& path);

GXLString Str(const std::u16string& s);
GXLString Str(const std::string& utf8);
std::string Utf8(GXLString s);

// Opens a file (GXL_OK expected); null on failure.
GXLImage Open(const std::string& path, GXLErr* err = nullptr);

// The pixels as interleaved 8-bit RGBA over their bounds, after a
// conversion to RGB 8-bit; alpha 255 when they have no transparency.
std::string Rgba8(GXLPixels px);
// The same at 16 bits, big-endian, full scale 32,768.
std::string Rgba16(GXLPixels px);

// Largest difference between two equal-length byte strings of 8-bit samples.
int MaxDiff8(const std::string& a, const std::string& b);

// The library started for each test; after each test no handle is alive.
class GXLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir;
};

} // namespace gxltest
