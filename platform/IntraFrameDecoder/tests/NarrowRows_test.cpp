// The narrowing rows' vector forms against their plain forms, byte for
// byte: every 16-bit sample value (codes past 10 bits included), at widths
// that fill, split and pad the vector steps, with nothing written past the
// row.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "NarrowRows.h"

namespace {

std::vector<ifd::Rows> VectorKinds()
{
    std::vector<ifd::Rows> k;
    for (ifd::Rows r : {ifd::Rows::Sse2, ifd::Rows::Avx2, ifd::Rows::Avx512})
        if (ifd::Supported(r))
            k.push_back(r);
    return k;
}

// Every 16-bit value once, from `first` on, wrapping.
std::vector<uint16_t> EveryValue(size_t n, uint32_t first)
{
    std::vector<uint16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint16_t(first + i);
    return v;
}

const int kWidths[] = {2, 6, 8, 14, 16, 30, 32, 34, 62, 64, 66, 1920, 1922, 65536};

} // namespace

TEST(IntraFrameDecoderRows, VectorNarrowMatchesPlain)
{
    for (ifd::Rows kind : VectorKinds())
        for (int n : kWidths)
            for (uint32_t first : {0u, 1021u, 65500u}) {
                const std::vector<uint16_t> s = EveryValue(size_t(n), first);
                std::vector<uint8_t> plain(size_t(n) + 64, 0xAB), vec = plain;
                ifd::Narrow10(ifd::Rows::Plain, s.data(), n, plain.data());
                ifd::Narrow10(kind, s.data(), n, vec.data());
                ASSERT_EQ(plain, vec) << "kind " << int(kind) << " width " << n << " from " << first;
            }
}

TEST(IntraFrameDecoderRows, VectorPackUyvyMatchesPlain)
{
    for (ifd::Rows kind : VectorKinds())
        for (int w : kWidths)
            for (uint32_t first : {0u, 1021u, 65500u}) {
                // Luma takes every value; Cb and Cr the two halves of them.
                const std::vector<uint16_t> y = EveryValue(size_t(w), first), u = EveryValue(size_t(w) / 2, first),
                                            v = EveryValue(size_t(w) / 2, first + 32768);
                std::vector<uint8_t> plain(size_t(w) * 2 + 64, 0xAB), vec = plain;
                ifd::PackUyvy10(ifd::Rows::Plain, y.data(), u.data(), v.data(), w, plain.data());
                ifd::PackUyvy10(kind, y.data(), u.data(), v.data(), w, vec.data());
                ASSERT_EQ(plain, vec) << "kind " << int(kind) << " width " << w << " from " << first;
            }
}

// A frame's rows start on 64-byte boundaries, where the packed rows are
// stored past the caches: the same bytes, and none past the row.
TEST(IntraFrameDecoderRows, AlignedPackUyvyMatchesPlain)
{
    for (ifd::Rows kind : VectorKinds())
        for (int w : kWidths) {
            const std::vector<uint16_t> y = EveryValue(size_t(w), 7), u = EveryValue(size_t(w) / 2, 40000),
                                        v = EveryValue(size_t(w) / 2, 900);
            std::vector<uint8_t> plain(size_t(w) * 2 + 128, 0xAB), vec = plain;
            const size_t skew = (64 - reinterpret_cast<uintptr_t>(vec.data()) % 64) % 64;
            ifd::PackUyvy10(ifd::Rows::Plain, y.data(), u.data(), v.data(), w, plain.data() + skew);
            ifd::PackUyvy10(kind, y.data(), u.data(), v.data(), w, vec.data() + skew);
            ASSERT_EQ(plain, vec) << "kind " << int(kind) << " width " << w;
        }
}
