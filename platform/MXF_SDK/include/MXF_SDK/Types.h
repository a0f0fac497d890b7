// Value types of the kit: identifiers in the kit's dotted lowercase text
// ("06.0e.2b.34..."), rationals, time stamps, product versions, and the
// factories that make current dates and new UMIDs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace MXF::SDK::Types {

// Parses "hh.hh.hh..." of exactly `count` bytes; false on any other text.
bool parseDotted(std::string_view text, uint8_t* bytes, size_t count);
std::string toDotted(const uint8_t* bytes, size_t count);

template <size_t N>
struct ByteId {
    std::array<uint8_t, N> bytes{};

    ByteId() = default;
    explicit ByteId(const uint8_t* from)
    {
        for (size_t i = 0; i < N; ++i)
            bytes[i] = from[i];
    }
    const uint8_t* data() const { return bytes.data(); }
    uint8_t* data() { return bytes.data(); }
    uint8_t operator[](size_t i) const { return bytes[i]; }
    bool isNull() const
    {
        for (uint8_t b : bytes)
            if (b)
                return false;
        return true;
    }
    bool operator==(const ByteId& other) const { return bytes == other.bytes; }
    bool operator<(const ByteId& other) const { return bytes < other.bytes; }
};

// Text encodings of the constructors and toString: 0 is the kit's default,
// the dotted lowercase form.
enum TextEncoding { kDotted = 0 };

class UUID : public ByteId<16> {
public:
    UUID() = default;
    explicit UUID(const uint8_t* from) : ByteId<16>(from) {}
    // Throws BaseException when the text is not 16 dotted bytes.
    explicit UUID(const std::string& text, int encoding = kDotted);
    std::string toString(int encoding = kDotted) const { return (void)encoding, toDotted(data(), 16); }
    static UUID random();
};

class UniversalLabel : public ByteId<16> {
public:
    UniversalLabel() = default;
    explicit UniversalLabel(const uint8_t* from) : ByteId<16>(from) {}
    explicit UniversalLabel(const std::string& text, int encoding = kDotted);
    std::string toString(int encoding = kDotted) const { return (void)encoding, toDotted(data(), 16); }
    // Equal but for byte 7, the registry version, which writers set freely.
    bool matches(const UniversalLabel& other) const;
};

class UMID32 : public ByteId<32> {
public:
    UMID32() = default;
    explicit UMID32(const uint8_t* from) : ByteId<32>(from) {}
    // Encoding 0: the 32 bytes in the dotted form.
    std::string toString(int encoding = kDotted) const { return (void)encoding, toDotted(data(), 32); }
};

struct Rational {
    int32_t numerator = 0;
    int32_t denominator = 1;

    Rational() = default;
    Rational(int32_t n, int32_t d) : numerator(n), denominator(d) {}
    // Divides out the greatest common divisor and keeps the sign on the
    // numerator; 0/0 stays as it is.
    Rational& normalise();
    Rational normalised() const { return Rational(*this).normalise(); }
    bool operator==(const Rational& other) const
    {
        return numerator == other.numerator && denominator == other.denominator;
    }
    double toDouble() const { return denominator ? double(numerator) / denominator : 0.0; }
};

struct TimeStamp {
    int16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint8_t quarterMilliseconds = 0; // milliseconds / 4, as files store them
    bool operator==(const TimeStamp&) const = default;
};

// Release kinds of a product version.
enum ReleaseKind : uint16_t { kReleaseUnknown = 0, kReleased = 1, kDebug = 2, kPatched = 3, kBeta = 4, kPrivate = 5 };

struct ProductVersion {
    uint16_t major = 0, minor = 0, tertiary = 0, patch = 0;
    uint16_t release = kReleaseUnknown;
    ProductVersion() = default;
    ProductVersion(uint16_t ma, uint16_t mi, uint16_t te, uint16_t pa, uint16_t re)
        : major(ma), minor(mi), tertiary(te), patch(pa), release(re)
    {
    }
    bool operator==(const ProductVersion&) const = default;
};

namespace Factories {
namespace TimeStamp {
// The current date and time, UTC.
Types::TimeStamp getCurrentDate();
// For tests: a clock that getCurrentDate answers from (null: the system's).
void setClockForTesting(Types::TimeStamp (*clock)());
} // namespace TimeStamp
namespace UID {
// A basic UMID: the universal label with `materialType` in byte 10, the
// material number type (already in the high nibble: 16 for a random,
// UUID-like number) and the instance number type in byte 11, length 0x13,
// instance number 0 and a random material number. The time-snap version
// and the last argument are accepted and do not change a random number.
UMID32 generateBasicUMID(int materialType, int materialNumberType, int instanceNumberType, int timeSnapVersion,
                         int reserved);
} // namespace UID
} // namespace Factories

} // namespace MXF::SDK::Types
