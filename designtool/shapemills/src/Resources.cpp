// The plug-in's property list and strings, read by the host from the file.
#include "QDR/ModuleResources.h"

namespace {

// Property list bytes: four-character codes as little-endian 32-bit numbers.
struct PropertyBytes {
    unsigned char data[256] = {};
    uint32_t size = 0;

    constexpr void U16(uint16_t v)
    {
        data[size++] = uint8_t(v);
        data[size++] = uint8_t(v >> 8);
    }
    constexpr void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data[size++] = uint8_t(v >> (8 * i));
    }
    constexpr void Code(const char (&c)[5])
    {
        U32((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
            uint32_t(uint8_t(c[3])));
    }
    // A property; its data is padded to 4 bytes and the length counts the padding.
    constexpr void Property(const char (&key)[5], const unsigned char* bytes, uint32_t length)
    {
        uint32_t padded = (length + 3) & ~3u;
        Code("KSTV");
        Code(key);
        U32(0);
        U32(padded);
        for (uint32_t i = 0; i < padded; ++i)
            data[size++] = i < length ? bytes[i] : 0;
    }
    constexpr void Int(const char (&key)[5], uint32_t value)
    {
        unsigned char b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        Property(key, b, 4);
    }
    template <size_t N>
    constexpr void Text(const char (&key)[5], const char (&text)[N])
    {
        unsigned char b[N] = {};
        for (size_t i = 0; i < N; ++i)
            b[i] = uint8_t(text[i]);
        Property(key, b, uint32_t(N));
    }
};

constexpr PropertyBytes MakeProperties()
{
    PropertyBytes p;
    p.U16(1);
    p.U32(0);
    p.U32(6);
    // kind: the host's code for suite-architecture plug-ins.
    {
        PropertyBytes code;
        code.Code("LWSA");
        p.Property("kind", code.data, 4);
    }
    p.Int("ivrs", 2);
    p.Int("AcpM", 4);
    p.Text("wx86", "main");
    p.Text("pinm", "Shape Mills v2");
    // One exported suite: count, entry length, name in 24 bytes, version.
    unsigned char exports[36] = {};
    const char name[] = "LW Art Converter Suite";
    exports[0] = 1;
    exports[4] = 28;
    for (size_t i = 0; i < sizeof name; ++i)
        exports[8 + i] = uint8_t(name[i]);
    exports[32] = 1;
    p.Property("expt", exports, 36);
    return p;
}

constexpr PropertyBytes kProperties = MakeProperties();

QDR_RESOURCE_ATTRIBUTES const QDRResourceRecord<kProperties.size> gProperties =
    QDRMakeResourceRecord<kProperties.size>("PIPL", 1, kProperties.data, kProperties.size);

// UTF-16LE text without its final NUL.
template <size_t N>
struct Utf16Bytes {
    unsigned char data[2 * (N - 1)] = {};
};
template <size_t N>
constexpr Utf16Bytes<N> ToBytes(const char16_t (&text)[N])
{
    Utf16Bytes<N> out;
    for (size_t i = 0; i + 1 < N; ++i) {
        out.data[2 * i] = uint8_t(text[i]);
        out.data[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return out;
}

#define SHAPEMILLS_STRING(symbol, id, text)                                                           \
    constexpr auto symbol##_bytes = ToBytes(text);                                                    \
    QDR_RESOURCE_ATTRIBUTES const QDRResourceRecord<sizeof(symbol##_bytes.data)> symbol =             \
        QDRMakeResourceRecord<sizeof(symbol##_bytes.data)>("USTR", uint16_t(id), symbol##_bytes.data, \
                                                           uint32_t(sizeof(symbol##_bytes.data)))

SHAPEMILLS_STRING(gString16001, 16001, u"$$$/ShapeMills/Str/16001=Outline &Object");
SHAPEMILLS_STRING(gString16002, 16002, u"$$$/ShapeMills/Str/16002=&Path");
SHAPEMILLS_STRING(gString16003, 16003, u"$$$/ShapeMills/Str/16003=Outline Object");
SHAPEMILLS_STRING(gString16601, 16601, u"$$$/ShapeMills/Str/16601=Shape Mills Suite");
SHAPEMILLS_STRING(gString16602, 16602, u"$$$/ShapeMills/Str/16602=Turns any art into plain paths and groups.");

} // namespace
