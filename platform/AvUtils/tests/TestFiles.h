// A temporary folder per test and small helpers to build RIFF files in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avtest {

using Bytes = std::vector<uint8_t>;

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
// Read-write descriptor; the test closes it.
int OpenReadWrite(const std::string& path);

void Append(Bytes& out, const std::string& fourOrText);
void AppendLE32(Bytes& out, uint32_t v);
void AppendLE16(Bytes& out, uint16_t v);
// id + size + data (+ pad byte when odd).
Bytes Chunk(const std::string& id, const Bytes& data);
// "LIST" + size + type + the chunks.
Bytes List(const std::string& type, const Bytes& chunks);
// "RIFF" + size + form + the chunks.
Bytes Riff(const std::string& form, const Bytes& chunks);
Bytes Concat(std::initializer_list<Bytes> parts);

uint32_t LE32At(const Bytes& b, size_t offset);

} // namespace avtest
