/*
 * Turns a pair of unsigned terms into a double, its lowest terms or four-decimal text.
 */
#include "qelmediatypes/PixelAspectRatio.h"

#include <numeric>

namespace qelmediatypes {

double PixelAspectRatio::ToDouble() const
{
    return mDenominator == 0 ? 0.0 : double(mNumerator) / double(mDenominator);
}

PixelAspectRatio PixelAspectRatio::Reduced() const
{
    const uint32_t g = std::gcd(mNumerator, mDenominator);
    // gcd(0, 0) is 0, so this return also prevents a division by zero.
    if (g <= 1)
        return *this;
    return PixelAspectRatio(mNumerator / g, mDenominator / g);
}

zereviz::UTF16String PixelAspectRatio::GetDisplayString() const
{
    return zereviz::utility::NumberToString(ToDouble(), 4);
}

} // namespace qelmediatypes
