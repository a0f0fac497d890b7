/*
 * Builds RIFF bytes from the inside out and moves them to and from disk. Chunk adds id, size and
 * padding to a payload; List and Riff put a type before finished chunks and pass the whole through
 * Chunk again, so sizes follow from the contents.
 */
#include "TestFiles.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace avtest {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "avutils-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and the name is final only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Without O_CREAT the file must already exist; failure gives -1.
int OpenReadWrite(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }

void Append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

void AppendLE32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void AppendLE16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

Bytes Chunk(const std::string& id, const Bytes& data)
{
    Bytes out;
    Append(out, id);
    AppendLE32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // The pad byte is not counted in the size: three data bytes store size 3 but take 12 bytes in
    // all.
    if (data.size() & 1)
        out.push_back(0);
    return out;
}

Bytes List(const std::string& type, const Bytes& chunks)
{
    Bytes body;
    Append(body, type);
    body.insert(body.end(), chunks.begin(), chunks.end());
    return Chunk("LIST", body);
}

Bytes Riff(const std::string& form, const Bytes& chunks)
{
    // The form counts towards the size: chunks of 24 and 12 bytes give size 40 and a 48-byte file.
    Bytes body;
    Append(body, form);
    body.insert(body.end(), chunks.begin(), chunks.end());
    return Chunk("RIFF", body);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

uint32_t LE32At(const Bytes& b, size_t offset)
{
    // at() throws when fewer than four bytes remain at the offset.
    return uint32_t(b.at(offset)) | uint32_t(b.at(offset + 1)) << 8 | uint32_t(b.at(offset + 2)) << 16 |
           uint32_t(b.at(offset + 3)) << 24;
}

} // namespace avtest
