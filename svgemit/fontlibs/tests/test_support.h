// Client callbacks for the font-library tests: counted memory with an
// optional failure point, and in-memory streams with failure injection.
#ifndef FONTLIBS_TESTS_TEST_SUPPORT_H
#define FONTLIBS_TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fontlibs/fontlib.h"

namespace fontlibs_test {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& data);
std::string Fixture(const std::string& name);
// Runs a command; returns its exit status and standard output.
int RunCommand(const std::string& cmd, std::string* out);
// A fresh folder for a test that writes files.
std::string TempDir();

struct TestMemory {
    FontMemoryCallbacks cb;
    long live = 0;        // blocks not yet freed
    long allocations = 0; // allocations and resizes that succeeded
    long failAfter = -1;  // fail the request after this many successes
    TestMemory();
    ~TestMemory() = default;
};

struct MemStream {
    int id = -1;
    Bytes data;
    size_t pos = 0;
    size_t blockSize = 0; // 0: the whole rest in one block
    bool open = false;
};

// Streams by id: a stream's initial data is set before the module opens it;
// writes go into the same buffer at the current position.
struct TestStreams {
    FontStreamCallbacks cb;
    std::map<int, std::unique_ptr<MemStream>> streams;
    size_t blockSize = 0;
    // Failure injection: the named operation fails on the stream with this
    // id (or every stream with -1) after `failAfter` successful calls.
    enum Op { None, Open, Seek, Tell, Read, Write, Close };
    Op failOp = None;
    int failId = -2;
    long failAfter = 0;
    long calls = 0;

    TestStreams();
    void Set(int id, const Bytes& data);
    Bytes& Data(int id);
    std::string Text(int id);
    MemStream* Get(int id);
    bool ShouldFail(Op op, int id);
};

} // namespace fontlibs_test

#endif
