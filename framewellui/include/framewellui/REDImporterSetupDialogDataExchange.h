// What the RED camera importer implements for its setup dialog, and the
// records whose addresses it hands out. The records are packed and
// little-endian; the dialog reads and writes them in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace Frw::UI {

#pragma pack(push, 1)

// The ten adjustments in record order.
struct REDAdjustments {
    float kelvin, tint, exposure, redGain, greenGain, blueGain, saturation, contrast, brightness, highlight;
};

// The settings from the adjustments to the chroma denoise: the body of
// the default and as-shot values.
struct REDSettingsBlock {
    REDAdjustments adjustments; // 0
    int32_t iso;                // 40: the ISO value itself
    int32_t gammaCurve;         // 44: index of the option record's names
    int32_t colorSpace;         // 48
    uint8_t reserved[12];       // 52
    uint32_t userCurve[10];     // 64
    int32_t debayerDetail;      // 104
    int32_t olpfCompensation;   // 108
    int32_t chromaDenoise;      // 112
};

// The importer's live settings; its first 125 bytes are a preset's body.
struct REDSettingsRecord {
    int32_t leadingWord;    // 0: 13 after a preset was loaded
    int32_t timecodeMode;   // 4
    uint8_t reserved8;      // 8
    REDSettingsBlock block; // 9
    char16_t stateName[64]; // 125: zero-terminated
    uint8_t flag;           // 253: cleared when a preset is loaded
};

struct REDRange {
    float minimum, maximum, unused;
};

inline constexpr size_t kREDMaxISOValues = 21;
inline constexpr size_t kREDMaxNames = 20;
inline constexpr size_t kREDNameSize = 256;

// The importer's choices and limits.
struct REDOptionsRecord {
    REDRange kelvin;                                  // 0
    REDRange tint;                                    // 12
    REDRange exposure;                                // 24
    REDRange gain;                                    // 36: red, green and blue
    REDRange saturation;                              // 48
    REDRange contrast;                                // 60
    REDRange brightness;                              // 72
    REDRange highlight;                               // 84
    uint32_t isoCount;                                // 96
    int32_t isoValues[kREDMaxISOValues];              // 100
    uint32_t gammaCurveCount;                         // 184
    char gammaCurveNames[kREDMaxNames][kREDNameSize]; // 188
    uint8_t reserved5308[84];                         // 5308
    uint32_t colorSpaceCount;                         // 5392
    char colorSpaceNames[kREDMaxNames][kREDNameSize]; // 5396
    uint8_t reserved10516[120];                       // 10516
};

// The description of the open clip, as far as the dialog reads it.
struct REDClipInfo {
    int32_t leadingWord;     // 0
    uint8_t reserved4[13];   // 4
    char clipText[7030];     // 17: zero-terminated
    int32_t width;           // 7047
    int32_t height;          // 7051
    uint8_t reserved7055[8]; // 7055
    uint32_t frameCount;     // 7063
};

// The preview rectangle handed to the render function.
struct REDRenderRect {
    int32_t left, top, width, height;
};

#pragma pack(pop)

// The importer's frame object: its first pixel byte's address is the
// pointer at offset 16 (the 32-bit word of the 32-bit build, widened).
struct REDFrame {
    uint8_t reserved[16];
    uint8_t* pixels;
};

// Renders one preview frame: (frame index, rectangle, settings, clip text,
// clip leading word, timecode mode, out row bytes, out 256-byte timecode).
// Answers the address of a pointer to the importer's frame, or null.
using REDRenderPreviewFrameProc = REDFrame** (*)(int64_t frameIndex, REDRenderRect rect, REDSettingsRecord* settings,
                                                 zereviz::UTF16String clipText, int32_t leadingWord,
                                                 int32_t timecodeMode, int32_t* outRowBytes, char* outTimecode);

inline constexpr size_t kREDTimecodeBufferSize = 256;

// Slots 0 to 3 are QDRUnknown's; the placeholders keep the used slots
// where the importer's table has them.
class IREDImporterSetupDialogDataExchange : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x1F20EBBF, 0xD8EC, 0x49E3, {0x88, 0xF1, 0x1F, 0xA9, 0x40, 0xE1, 0x9E, 0x45}};

    virtual void SetCancelled(bool cancelled) = 0;            // 4
    virtual void Unused5() = 0;                               // 5
    virtual void Unused6() = 0;                               // 6
    virtual REDOptionsRecord* GetOptions() = 0;               // 7
    virtual void Unused8() = 0;                               // 8
    virtual REDSettingsRecord* GetSettings() = 0;             // 9
    virtual void Unused10() = 0;                              // 10
    virtual const REDSettingsBlock* GetDefaultSettings() = 0; // 11
    virtual void Unused12() = 0;                              // 12
    virtual const REDSettingsBlock* GetAsShotSettings() = 0;  // 13
    virtual zereviz::UTF16String GetPresetFolder() = 0;       // 14: ends in a separator
    virtual void Unused15() = 0;                              // 15
    virtual void Unused16() = 0;                              // 16
    virtual bool IsBitDepthSelectable() = 0;                  // 17
    virtual void Unused18() = 0;                              // 18
    virtual const REDClipInfo* GetClipInfo() = 0;             // 19

    // Directly after the table pointer; null: no preview.
    REDRenderPreviewFrameProc mRenderPreviewFrame = nullptr;
};

static_assert(sizeof(REDAdjustments) == 40);
static_assert(sizeof(REDSettingsBlock) == 116 && offsetof(REDSettingsBlock, iso) == 40 &&
                  offsetof(REDSettingsBlock, gammaCurve) == 44 && offsetof(REDSettingsBlock, colorSpace) == 48 &&
                  offsetof(REDSettingsBlock, userCurve) == 64 && offsetof(REDSettingsBlock, debayerDetail) == 104 &&
                  offsetof(REDSettingsBlock, olpfCompensation) == 108 &&
                  offsetof(REDSettingsBlock, chromaDenoise) == 112,
              "REDSettingsBlock layout");
static_assert(sizeof(REDSettingsRecord) == 254 && offsetof(REDSettingsRecord, timecodeMode) == 4 &&
                  offsetof(REDSettingsRecord, block) == 9 && offsetof(REDSettingsRecord, stateName) == 125 &&
                  offsetof(REDSettingsRecord, flag) == 253,
              "REDSettingsRecord layout");
static_assert(offsetof(REDSettingsRecord, block) + offsetof(REDSettingsBlock, iso) == 49 &&
                  offsetof(REDSettingsRecord, block) + offsetof(REDSettingsBlock, userCurve) == 73 &&
                  offsetof(REDSettingsRecord, block) + offsetof(REDSettingsBlock, debayerDetail) == 113 &&
                  offsetof(REDSettingsRecord, block) + offsetof(REDSettingsBlock, chromaDenoise) == 121,
              "REDSettingsRecord fields");
static_assert(sizeof(REDOptionsRecord) == 10636 && offsetof(REDOptionsRecord, tint) == 12 &&
                  offsetof(REDOptionsRecord, gain) == 36 && offsetof(REDOptionsRecord, highlight) == 84 &&
                  offsetof(REDOptionsRecord, isoCount) == 96 && offsetof(REDOptionsRecord, isoValues) == 100 &&
                  offsetof(REDOptionsRecord, gammaCurveCount) == 184 &&
                  offsetof(REDOptionsRecord, gammaCurveNames) == 188 &&
                  offsetof(REDOptionsRecord, colorSpaceCount) == 5392 &&
                  offsetof(REDOptionsRecord, colorSpaceNames) == 5396,
              "REDOptionsRecord layout");
static_assert(sizeof(REDClipInfo) == 7067 && offsetof(REDClipInfo, clipText) == 17 &&
                  offsetof(REDClipInfo, width) == 7047 && offsetof(REDClipInfo, height) == 7051 &&
                  offsetof(REDClipInfo, frameCount) == 7063,
              "REDClipInfo layout");
static_assert(offsetof(REDFrame, pixels) == 16, "REDFrame layout");

} // namespace Frw::UI
