// The shape of a pixel as width:height. Two ratios are equal when they
// describe the same shape (10:11 equals 20:22).
#pragma once

#include <cstdint>

#include "qelcore/String.h"

namespace qelmediatypes {

class PixelAspectRatio {
public:
    constexpr PixelAspectRatio() = default; // square
    constexpr PixelAspectRatio(uint32_t numerator, uint32_t denominator)
        : mNumerator(numerator), mDenominator(denominator)
    {
    }

    constexpr uint32_t GetNumerator() const { return mNumerator; }
    constexpr uint32_t GetDenominator() const { return mDenominator; }
    // Width over height; 0.0 when the denominator is 0.
    double ToDouble() const;
    // A ratio with both terms above 0 describes a real pixel shape.
    constexpr bool IsValid() const { return mNumerator > 0 && mDenominator > 0; }
    // The same ratio in lowest terms.
    PixelAspectRatio Reduced() const;
    // The ratio as a number with four decimals ("0.9091"), for the user.
    zereviz::UTF16String GetDisplayString() const;

    // Ratios with non-zero denominators compare by value; a ratio with a
    // zero denominator (the "any" marker) only equals itself, term for term.
    friend constexpr bool operator==(PixelAspectRatio a, PixelAspectRatio b)
    {
        if (a.mDenominator == 0 || b.mDenominator == 0)
            return a.mNumerator == b.mNumerator && a.mDenominator == b.mDenominator;
        return uint64_t(a.mNumerator) * b.mDenominator == uint64_t(b.mNumerator) * a.mDenominator;
    }
    // Narrower pixels are less; a zero denominator counts as infinitely wide.
    friend constexpr bool operator<(PixelAspectRatio a, PixelAspectRatio b)
    {
        if (b.mDenominator == 0)
            return a.mDenominator != 0;
        if (a.mDenominator == 0)
            return false;
        return uint64_t(a.mNumerator) * b.mDenominator < uint64_t(b.mNumerator) * a.mDenominator;
    }
    friend constexpr bool operator>(PixelAspectRatio a, PixelAspectRatio b) { return b < a; }

private:
    uint32_t mNumerator = 1;
    uint32_t mDenominator = 1;
};

inline constexpr PixelAspectRatio kPixelAspectRatio_Square{1, 1};
inline constexpr PixelAspectRatio kPixelAspectRatio_DVNTSC{10, 11};
inline constexpr PixelAspectRatio kPixelAspectRatio_DVNTSCWide{40, 33};
inline constexpr PixelAspectRatio kPixelAspectRatio_DVPAL{12, 11};
inline constexpr PixelAspectRatio kPixelAspectRatio_DVPALWide{16, 11};
inline constexpr PixelAspectRatio kPixelAspectRatio_Anamorphic{2, 1};
inline constexpr PixelAspectRatio kPixelAspectRatio_HDAnamorphic1080{4, 3};
inline constexpr PixelAspectRatio kPixelAspectRatio_DVCProHD{3, 2};
// Markers, not shapes: a source that does not know its ratio, and a
// request that takes whatever ratio the source has.
inline constexpr PixelAspectRatio kPixelAspectRatio_Unknown{0, 1};
inline constexpr PixelAspectRatio kPixelAspectRatio_Any{1, 0};

} // namespace qelmediatypes
