// A bounds-checked big-endian reader and the descriptor decoder.
#pragma once

#include "GXLObjects.h"

#include <cstring>

namespace gxl {

class Reader {
public:
    // Reads data[pos, end).
    Reader(const uint8_t* data, uint64_t end, uint64_t pos) : d_(data), end_(end), pos_(pos) {}
    uint64_t Left() const { return end_ - pos_; }
    uint64_t Pos() const { return pos_; }
    void Need(uint64_t n) const
    {
        if (n > Left())
            throw Failure{GXL_DAMAGED_FILE};
    }
    void Skip(uint64_t n)
    {
        Need(n);
        pos_ += n;
    }
    uint8_t U8()
    {
        Need(1);
        return d_[pos_++];
    }
    bool PeekZero() const { return Left() > 0 && d_[pos_] == 0; }
    uint16_t U16()
    {
        Need(2);
        uint16_t v = uint16_t((d_[pos_] << 8) | d_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t U32()
    {
        Need(4);
        uint32_t v =
            (uint32_t(d_[pos_]) << 24) | (uint32_t(d_[pos_ + 1]) << 16) | (uint32_t(d_[pos_ + 2]) << 8) | d_[pos_ + 3];
        pos_ += 4;
        return v;
    }
    uint64_t U64()
    {
        uint64_t hi = U32();
        return (hi << 32) | U32();
    }
    double F64()
    {
        uint64_t b = U64();
        double d;
        std::memcpy(&d, &b, 8);
        return d;
    }
    std::string Bytes(uint64_t n)
    {
        Need(n);
        std::string s(reinterpret_cast<const char*>(d_ + pos_), size_t(n));
        pos_ += n;
        return s;
    }
    std::string Key() { return Bytes(4); }
    Reader Sub(uint64_t n)
    {
        Need(n);
        Reader r(d_, pos_ + n, pos_);
        pos_ += n;
        return r;
    }

private:
    const uint8_t* d_;
    uint64_t end_;
    uint64_t pos_;
};

// Descriptors nest at most this deep; deeper files are damaged.
constexpr int kMaxDescriptorDepth = 64;

// Reads a descriptor (class name, class ID, items) into a dictionary whose
// keys and enumeration values use the library's names.
Ref<DictObj> ReadDescriptor(Reader& r, int depth);

} // namespace gxl
