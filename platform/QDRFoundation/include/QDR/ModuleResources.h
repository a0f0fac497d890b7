// Resources embedded in a module: records of a four-character type, a
// 16-bit ID and bytes, placed in their own ELF section so they can be read
// from the file without loading it. Free of other project headers, so the
// plug-in SDK can include or copy it.
//
// In a plug-in source (at namespace scope):
//   QDR_MODULE_RESOURCE(gPiPL, "PiPL", 16000, 0x01, 0x00, 0x02);
//   QDR_MODULE_TEXT_RESOURCE(gExtensions, "TEXT", 1, "mov\0avi");
#pragma once

#include <stddef.h>
#include <stdint.h>

#define QDR_RESOURCE_SECTION ".qvtrsrc"
#define QDR_RESOURCE_MAGIC "QRES"

// One record, little-endian, 4-byte aligned; `size` bytes of data follow the
// 16 bytes of the head, then zero padding to the next multiple of 4.
struct QDRResourceHead {
    char magic[4]; // "QRES"
    char type[4];  // e.g. "PiPL"; shorter types end in NUL bytes
    uint16_t id;
    uint16_t reserved; // 0
    uint32_t size;
};
static_assert(sizeof(QDRResourceHead) == 16, "resource head layout");
static_assert(offsetof(QDRResourceHead, id) == 8 && offsetof(QDRResourceHead, size) == 12, "resource head layout");

template <size_t N>
struct QDRResourceRecord {
    QDRResourceHead head;
    unsigned char data[N];
};

template <size_t N, size_t T, class Byte>
constexpr QDRResourceRecord<N> QDRMakeResourceRecord(const char (&type)[T], uint16_t id, const Byte* bytes,
                                                     uint32_t size)
{
    static_assert(T >= 2 && T <= 5, "a resource type has one to four characters");
    QDRResourceRecord<N> r{};
    const char magic[4] = {'Q', 'R', 'E', 'S'};
    for (size_t i = 0; i < 4; ++i) {
        r.head.magic[i] = magic[i];
        r.head.type[i] = i + 1 < T ? type[i] : '\0';
    }
    r.head.id = id;
    r.head.reserved = 0;
    r.head.size = size;
    for (size_t i = 0; i < N; ++i)
        r.data[i] = i < size ? static_cast<unsigned char>(bytes[i]) : 0;
    return r;
}

#define QDR_RESOURCE_ATTRIBUTES __attribute__((used, section(QDR_RESOURCE_SECTION), aligned(4)))

// A resource from a list of byte values.
#define QDR_MODULE_RESOURCE(symbol, type4, resourceId, ...)                                        \
    static constexpr unsigned char symbol##_bytes[] = {__VA_ARGS__};                               \
    QDR_RESOURCE_ATTRIBUTES static const QDRResourceRecord<sizeof(symbol##_bytes)> symbol =        \
        QDRMakeResourceRecord<sizeof(symbol##_bytes)>(type4, uint16_t(resourceId), symbol##_bytes, \
                                                      uint32_t(sizeof(symbol##_bytes)))

// A resource from a string literal; the literal's final NUL is not part of it.
#define QDR_MODULE_TEXT_RESOURCE(symbol, type4, resourceId, literal)                 \
    QDR_RESOURCE_ATTRIBUTES static const QDRResourceRecord<sizeof(literal)> symbol = \
        QDRMakeResourceRecord<sizeof(literal)>(type4, uint16_t(resourceId), literal, uint32_t(sizeof(literal) - 1))
