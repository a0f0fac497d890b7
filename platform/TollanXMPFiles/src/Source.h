// Checked random access to the bytes of a file (or of a buffer, for the
// fuzz targets). Every read past the end is a damaged file, never a short read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace TollanXMPFiles::detail {

class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly count bytes at offset or raises kXMPErr_BadFileFormat.
    void Read(uint64_t offset, void* buffer, size_t count, const char* what);
    std::string ReadString(uint64_t offset, uint64_t count, const char* what);
    // Reads up to count bytes (fewer only at the end).
    virtual size_t ReadSome(uint64_t offset, void* buffer, size_t count) = 0;
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::string_view bytes) : mBytes(bytes) {}
    uint64_t Size() const override { return mBytes.size(); }
    size_t ReadSome(uint64_t offset, void* buffer, size_t count) override;

private:
    std::string_view mBytes;
};

inline uint32_t BE16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t BE32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint32_t LE32(const unsigned char* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline void PutLE32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}
inline void PutBE32(std::string& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}
inline void PutBE16(std::string& out, uint32_t v)
{
    out.push_back(char((v >> 8) & 0xFF));
    out.push_back(char(v & 0xFF));
}

[[noreturn]] void Damaged(const std::string& message);

} // namespace TollanXMPFiles::detail
