/*
 * Converts 16-byte identifiers to and from dotted hex text, generates random UUIDs and basic
 * UMIDs, reduces fractions and fills time stamps from the clock. The text constructors of UUID and
 * UniversalLabel share parseDotted() and turn its false result into a BaseException. A UMID takes
 * its material number from UUID::random(), which draws on a generator kept per thread. The time
 * stamp comes from a test clock while one is set, otherwise from the system clock in UTC.
 */
#include "MXF_SDK/Types.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <numeric>
#include <random>

#include "MXF_SDK/Catalogue.h"
#include "MXF_SDK/Exceptions.h"

namespace MXF::SDK::Types {

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void randomBytes(uint8_t* out, size_t count)
{
    static thread_local std::mt19937_64 engine{std::random_device{}() ^
                                               uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())};
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t(engine());
}
} // namespace

// On false, bytes may already be partly written, since each pair is stored as soon as it is read.
bool parseDotted(std::string_view text, uint8_t* bytes, size_t count)
{
    // Two digits per byte and a dot between bytes: 16 bytes need exactly 47 characters. This check
    // also keeps the indexing below inside the text.
    if (text.size() != count * 3 - 1)
        return false;
    for (size_t i = 0; i < count; ++i) {
        int hi = hexValue(text[i * 3]), lo = hexValue(text[i * 3 + 1]);
        if (hi < 0 || lo < 0 || (i + 1 < count && text[i * 3 + 2] != '.'))
            return false;
        bytes[i] = uint8_t(hi * 16 + lo);
    }
    return true;
}

std::string toDotted(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (i)
            out += '.';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

UUID::UUID(const std::string& text, int)
{
    if (!parseDotted(text, data(), 16))
        throw Exceptions::BaseException("not a UUID text: \"" + text + "\"");
}

UUID UUID::random()
{
    UUID id;
    randomBytes(id.data(), 16);
    // Version 4 goes in the high half of byte 6 and the variant bits 10 at the top of byte 8: 0xab
    // becomes 0x4b, and 0xff becomes 0xbf.
    id.bytes[6] = uint8_t((id.bytes[6] & 0x0f) | 0x40);
    id.bytes[8] = uint8_t((id.bytes[8] & 0x3f) | 0x80);
    return id;
}

UniversalLabel::UniversalLabel(const std::string& text, int)
{
    if (!parseDotted(text, data(), 16))
        throw Exceptions::BaseException("not a universal label text: \"" + text + "\"");
}

bool UniversalLabel::matches(const UniversalLabel& other) const
{
    // Byte 7 holds the registry version, so labels that differ only there still match.
    for (size_t i = 0; i < 16; ++i)
        if (i != 7 && bytes[i] != other.bytes[i])
            return false;
    return true;
}

Rational& Rational::normalise()
{
    if (numerator == 0 && denominator == 0)
        return *this;
    // Worked in 64 bits because negating the smallest int32_t would overflow. The sign ends up on
    // the numerator: 6/-4 becomes -6/4, then -3/2.
    int64_t n = numerator, d = denominator;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    int64_t g = std::gcd(n < 0 ? -n : n, d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
    numerator = int32_t(n);
    denominator = int32_t(d);
    return *this;
}

namespace Factories {
namespace TimeStamp {
namespace {
std::atomic<Types::TimeStamp (*)()> gTestClock{nullptr};
}
void setClockForTesting(Types::TimeStamp (*clock)()) { gTestClock = clock; }
Types::TimeStamp getCurrentDate()
{
    // Loaded once, so the pointer tested is the one called even if another thread changes it
    // meanwhile.
    if (auto clock = gTestClock.load())
        return clock();
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    Types::TimeStamp s;
    s.year = int16_t(tm.tm_year + 1900);
    s.month = uint8_t(tm.tm_mon + 1);
    s.day = uint8_t(tm.tm_mday);
    s.hour = uint8_t(tm.tm_hour);
    s.minute = uint8_t(tm.tm_min);
    s.second = uint8_t(tm.tm_sec);
    // Steps of 4 ms: 999 ms gives 249, which fits in the byte.
    s.quarterMilliseconds = uint8_t(ms / 4);
    return s;
}
} // namespace TimeStamp

namespace UID {
UMID32 generateBasicUMID(int materialType, int materialNumberType, int instanceNumberType, int, int)
{
    UMID32 umid;
    for (size_t i = 0; i < 10; ++i)
        umid.bytes[i] = Catalogue::kUMIDLabel[i];
    umid.bytes[10] = uint8_t(materialType);
    // Two numbers share this byte, one in each half: 16 and 2 give 0x12.
    umid.bytes[11] = uint8_t((materialNumberType & 0xf0) | (instanceNumberType & 0x0f));
    umid.bytes[12] = 0x13;
    // Instance number 0 (bytes 13 to 15); a random, UUID-like material number.
    UUID material = UUID::random();
    for (size_t i = 0; i < 16; ++i)
        umid.bytes[16 + i] = material.bytes[i];
    return umid;
}
} // namespace UID
} // namespace Factories

} // namespace MXF::SDK::Types
