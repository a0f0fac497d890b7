// Bytes to upper-case hexadecimal text and back, for entry properties kept
// in hex form. Values are encoded in memory order (least significant byte
// first). Only digits and upper-case A to F decode correctly.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "pkg/Context.h"

namespace pkg {

// Turns integers and byte ranges into hexadecimal text and back through one pair of byte routines.
// Each ToHex overload passes the address and size of its argument to Encode, which hands the raw
// bytes to BytesToHex; each FromHex overload goes through Decode, which fills the value byte by
// byte with DecodePair. The text length follows the width of the type, so a caller must read with
// the same width it wrote. The converter has no data members, so calls do not depend on one
// another.
template <class C>
class IPkgHexStrings {
public:
    virtual std::string BytesToHex(const uint8_t* bytes, size_t count) = 0;
    virtual size_t HexToBytes(const char* hexText, uint8_t* buffer, size_t& count) = 0;
    virtual std::string ToHex(uint64_t value) = 0;
    virtual std::string ToHex(int64_t value) = 0;
    virtual std::string ToHex(uint32_t value) = 0;
    virtual std::string ToHex(int32_t value) = 0;
    virtual std::string ToHex(uint16_t value) = 0;
    virtual std::string ToHex(int16_t value) = 0;
    virtual std::string ToHex(uint8_t value) = 0;
    virtual std::string ToHex(int8_t value) = 0;
    virtual void FromHex(const char* text, uint64_t& value) = 0;
    virtual void FromHex(const char* text, int64_t& value) = 0;
    virtual void FromHex(const char* text, uint32_t& value) = 0;
    virtual void FromHex(const char* text, int32_t& value) = 0;
    virtual void FromHex(const char* text, uint16_t& value) = 0;
    virtual void FromHex(const char* text, int16_t& value) = 0;
    virtual void FromHex(const char* text, uint8_t& value) = 0;
    virtual void FromHex(const char* text, int8_t& value) = 0;
    virtual ~IPkgHexStrings() = default;
};

template <class C>
class BasePkgHexStrings : public IPkgHexStrings<C> {
public:
    // Each byte gives two characters, high half first: the byte 0x3F becomes "3F". A count of zero
    // gives an empty string without touching bytes.
    std::string BytesToHex(const uint8_t* bytes, size_t count) override
    {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string text;
        text.reserve(count * 2);
        for (size_t i = 0; i < count; ++i) {
            text += kDigits[bytes[i] >> 4];
            text += kDigits[bytes[i] & 15];
        }
        return text;
    }
    // Works in two steps for callers that don't know the size: a null buffer returns the number of
    // whole pairs and leaves count alone. With a buffer, count goes in as the capacity and comes
    // out as the bytes written, while the result is still the full number of pairs, so a result
    // above count means truncation. Null text counts as empty, and an odd last digit is dropped:
    // "ABC" holds one byte.
    size_t HexToBytes(const char* hexText, uint8_t* buffer, size_t& count) override
    {
        const size_t n = hexText ? std::strlen(hexText) / 2 : 0;
        if (!buffer)
            return n;
        const size_t m = std::min(count, n);
        for (size_t i = 0; i < m; ++i)
            buffer[i] = DecodePair(hexText + 2 * i);
        count = m;
        return n;
    }
    std::string ToHex(uint64_t v) override { return Encode(&v, sizeof v); }
    std::string ToHex(int64_t v) override { return Encode(&v, sizeof v); }
    std::string ToHex(uint32_t v) override { return Encode(&v, sizeof v); }
    std::string ToHex(int32_t v) override { return Encode(&v, sizeof v); }
    std::string ToHex(uint16_t v) override { return Encode(&v, sizeof v); }
    std::string ToHex(int16_t v) override { return Encode(&v, sizeof v); }
    std::string ToHex(uint8_t v) override { return Encode(&v, sizeof v); }
    std::string ToHex(int8_t v) override { return Encode(&v, sizeof v); }
    void FromHex(const char* t, uint64_t& v) override { Decode(t, &v, sizeof v); }
    void FromHex(const char* t, int64_t& v) override { Decode(t, &v, sizeof v); }
    void FromHex(const char* t, uint32_t& v) override { Decode(t, &v, sizeof v); }
    void FromHex(const char* t, int32_t& v) override { Decode(t, &v, sizeof v); }
    void FromHex(const char* t, uint16_t& v) override { Decode(t, &v, sizeof v); }
    void FromHex(const char* t, int16_t& v) override { Decode(t, &v, sizeof v); }
    void FromHex(const char* t, uint8_t& v) override { Decode(t, &v, sizeof v); }
    void FromHex(const char* t, int8_t& v) override { Decode(t, &v, sizeof v); }

private:
    // The character 0x40 lies between '9' (0x39) and 'A' (0x41), so one comparison splits digits
    // from letters: '7' gives 7, 'C' gives 0x43 - 0x41 + 10 = 12. Nothing is rejected here.
    static uint8_t DigitValue(char d)
    {
        const unsigned char u = static_cast<unsigned char>(d);
        return uint8_t(u <= 0x40 ? u - '0' : u - 'A' + 10);
    }
    static uint8_t DecodePair(const char* p) { return uint8_t((DigitValue(p[0]) * 16) | DigitValue(p[1])); }
    // The uint16_t 0x1234 lies in memory as 34 12 and becomes "3412", not "1234".
    std::string Encode(const void* value, size_t size)
    {
        // Memory order: this library runs on little-endian machines only.
        return BytesToHex(static_cast<const uint8_t*>(value), size);
    }
    static void Decode(const char* text, void* value, size_t size)
    {
        // Clearing first gives short text a defined result: "34" read into a uint16_t yields
        // 0x0034. Digits beyond the size of the value are ignored, and null text yields 0.
        std::memset(value, 0, size);
        const size_t n = text ? std::strlen(text) / 2 : 0;
        const size_t m = std::min(n, size);
        for (size_t i = 0; i < m; ++i)
            static_cast<uint8_t*>(value)[i] = DecodePair(text + 2 * i);
    }
};

// The process-wide converter, made on first use; null after process exit.
BasePkgHexStrings<BaseAppContext>* GetHexStrings();

} // namespace pkg
