// The plug-in property list (PiPL): a resource of type "PiPL", ID 16000,
// that names a plug-in's kind, name, match name, category, versions and
// entry point. Layout, all integers little-endian:
//   resource: a 16-bit version (1), then the property list;
//   list:     a 32-bit word (0), a signed 32-bit property count, the properties;
//   property: vendor code, key (four-character codes, stored as 32-bit
//             numbers), a 32-bit id, a 32-bit data length, the data padded
//             to a multiple of 4.
// Texts are Pascal strings (a length byte, the characters, a zero byte),
// the entry-point name a NUL-terminated text.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define PIPL_FOURCC(a, b, c, d) \
    ((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)))

namespace PiPLKey {
inline constexpr uint32_t kVendor = PIPL_FOURCC('8', 'B', 'I', 'M');
inline constexpr uint32_t kKind = PIPL_FOURCC('k', 'i', 'n', 'd');
inline constexpr uint32_t kName = PIPL_FOURCC('n', 'a', 'm', 'e');
inline constexpr uint32_t kMatchName = PIPL_FOURCC('e', 'M', 'N', 'A');
inline constexpr uint32_t kCategory = PIPL_FOURCC('c', 'a', 't', 'g');
inline constexpr uint32_t kPluginVersion = PIPL_FOURCC('e', 'P', 'V', 'R');
inline constexpr uint32_t kVersion = PIPL_FOURCC('v', 'e', 'r', 's');
inline constexpr uint32_t kSpecVersion = PIPL_FOURCC('e', 'S', 'V', 'R');
// Entry-point names: of the 32-bit build and of the 64-bit build.
inline constexpr uint32_t kEntryPoint32 = PIPL_FOURCC('w', 'x', '8', '6');
inline constexpr uint32_t kEntryPoint64 = PIPL_FOURCC('8', '6', '6', '4');
inline constexpr uint32_t kEntryPoint = sizeof(void*) == 8 ? kEntryPoint64 : kEntryPoint32;
inline constexpr uint32_t kAnimFilterInfo = PIPL_FOURCC('a', 'F', 'L', 'T');
inline constexpr uint32_t kAnimParam = PIPL_FOURCC('a', 'P', 'A', 'R');
// Reserved flags of a KF effect (first 32-bit word).
inline constexpr uint32_t kKFReservedFlags = PIPL_FOURCC('k', 'f', 'F', 'L');
// A KF effect's own version, info flags (16 bits), global flags and
// second global flags.
inline constexpr uint32_t kEffectVersion = PIPL_FOURCC('e', 'V', 'E', 'R');
inline constexpr uint32_t kEffectInfoFlags = PIPL_FOURCC('e', 'I', 'N', 'F');
inline constexpr uint32_t kEffectGlobalFlags = PIPL_FOURCC('e', 'G', 'L', 'O');
inline constexpr uint32_t kEffectGlobalFlags2 = PIPL_FOURCC('e', 'G', 'L', '2');
} // namespace PiPLKey

// Kinds that decide the match name's prefix.
namespace PiPLKind {
inline constexpr uint32_t kImageFilter = PIPL_FOURCC('8', 'B', 'F', 'M'); // "GX."
inline constexpr uint32_t kVideoFilter = PIPL_FOURCC('V', 'F', 'l', 't'); // "CWL."
inline constexpr uint32_t kEffect = PIPL_FOURCC('e', 'F', 'K', 'T');      // "KF."
} // namespace PiPLKind

inline constexpr char kPiPLResourceType[] = "PiPL";
inline constexpr uint16_t kPiPLResourceID = 16000;
// Bytes before the property list in a "PiPL" resource.
inline constexpr size_t kPiPLResourcePrefixSize = 2;

#pragma pack(push, 1)
// Effect filter description ('aFLT').
struct ANIM_FilterInfo {
    int32_t majorVersion;  // 0
    int32_t minorVersion;  // 4
    int32_t reserved0;     // 8
    uint32_t flags;        // 12
    int32_t numParameters; // 16
    unsigned char reserved1[48];
};

// Effect parameter description ('aPAR', id = parameter index).
struct ANIM_ParamAtom {
    char name[32];     // 0, NUL-terminated
    int32_t id;        // 32
    int32_t dataType;  // 36
    int32_t reserved0; // 40
    double validMin;   // 44
    double validMax;   // 52
    unsigned char reserved1[40];
};
#pragma pack(pop)

static_assert(sizeof(ANIM_FilterInfo) == 68 && offsetof(ANIM_FilterInfo, flags) == 12 &&
                  offsetof(ANIM_FilterInfo, numParameters) == 16,
              "ANIM_FilterInfo layout");
static_assert(sizeof(ANIM_ParamAtom) == 100 && offsetof(ANIM_ParamAtom, id) == 32 &&
                  offsetof(ANIM_ParamAtom, dataType) == 36 && offsetof(ANIM_ParamAtom, validMin) == 44 &&
                  offsetof(ANIM_ParamAtom, validMax) == 52,
              "ANIM_ParamAtom layout");

// A localised 'aPAR': a 96-byte NUL-terminated "$$$/" key, then the 68 bytes
// that belong at offset 32 of the atom.
inline constexpr size_t kAnimParamLocalizedKeySize = 96;
inline constexpr size_t kAnimParamLocalizedTailSize = 68;
