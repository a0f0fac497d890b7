/*
 * Turns binary blobs into Base64 text and back. Encoding takes three bytes at a time and pads the
 * last group; decoding gathers six bits per character and emits a byte whenever eight are ready.
 * Both build their result in a local and hand it over at the end, so a rejected text leaves the
 * caller's data untouched.
 */
#include "Kvx/BinaryData.h"

#include <cstring>

#include "qelcore/Error.h"

namespace Kvx {

BinaryData::BinaryData(const void* data, size_t size) { Assign(data, size); }

void BinaryData::Assign(const void* data, size_t size)
{
    // Null data passes with any size and empties the object; a non-null pointer must come with at
    // least one byte.
    zereviz::config::CheckInputContract(data == nullptr || size > 0, "(inData == NULL) || (inSize > 0)",
                                        "KvxBinaryData", __LINE__);
    if (data == nullptr) {
        clear();
        return;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    assign(p, p + size);
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

QDR::Result EncodeBinaryDataToUTF8String(const BinaryData& data, std::string& outText)
{
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over. Bytes 4D 61 (hex) give indices 19, 22 and 4, so "TWE="; a
    // single byte gives two characters and "==".
    if (i < data.size()) {
        const bool two = i + 1 < data.size();
        const uint32_t v = uint32_t(data[i]) << 16 | (two ? uint32_t(data[i + 1]) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    outText = std::move(out);
    return QDR::kSuccess;
}

QDR::Result DecodeBinaryDataFromUTF8String(const std::string& text, BinaryData& outData)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0, pad = 0, symbols = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == '=') {
            ++pad;
            ++symbols;
            continue;
        }
        const int v = DecodeChar(c);
        if (v < 0 || pad > 0) // nothing may follow the padding
            return kResultBadEncoding;
        // Older bits may shift out of the top: at most six are still unread here, and only the low
        // ones are used.
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    // Whole groups of four only, at most two pads, and no stray bits.
    if (symbols % 4 != 0 || pad > 2 || (acc & ((1u << bits) - 1)) != 0)
        return kResultBadEncoding;
    static_cast<std::vector<uint8_t>&>(outData) = std::move(out);
    return QDR::kSuccess;
}

} // namespace Kvx
