// A word of flag bits.
#pragma once

namespace zereviz::utility {

// Keeps flag bits in one T, zero by default, and converts implicitly both ways, so a raw word can
// be passed as Flags.
template <class T>
class Flags {
public:
    constexpr Flags() = default;
    constexpr Flags(T bits) : mBits(bits) {}

    constexpr T Get() const { return mBits; }
    constexpr operator T() const { return mBits; }
    // True when every bit of mask is set.
    constexpr bool IsSet(T mask) const { return (mBits & mask) == mask; }
    // Bits 0b0101 with mask 0b0110 pass here but fail IsSet; a zero mask gives false here, true
    // there.
    constexpr bool IsAnySet(T mask) const { return (mBits & mask) != 0; }
    constexpr Flags& Set(T mask)
    {
        mBits |= mask;
        return *this;
    }
    constexpr Flags& Clear(T mask)
    {
        mBits &= ~mask;
        return *this;
    }
    // With `on` false, 0b0101 and mask 0b0100 leave 0b0001.
    constexpr Flags& Set(T mask, bool on) { return on ? Set(mask) : Clear(mask); }

    friend constexpr bool operator==(Flags a, Flags b) { return a.mBits == b.mBits; }

private:
    T mBits{};
};

} // namespace zereviz::utility
