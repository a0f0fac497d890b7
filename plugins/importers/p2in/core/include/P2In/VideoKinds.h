// The kinds of P2 video essence, recognised by the picture-coding label of
// the video file's descriptor, and the subtypes the host lists.
#pragma once

#include <cstdint>
#include <string>

namespace P2In {

struct VideoKind {
    int kind = 0; // 1 to 20; 0 for a label not known
    uint32_t subtype = 0x64737664;
    int32_t width = 0, height = 0;
    uint8_t fieldOrder = 0; // 0 progressive, 1 upper field first, 2 lower field first
    uint32_t frameBytes = 120000;
    uint32_t nativePixelFormat = 0;
    int avcIntraClass = 0; // 0 DV, 1 class 50, 2 class 100
};

inline constexpr uint32_t kSubtypeDV25 = 0x64737664;
inline constexpr uint32_t kSubtypeAVCIntra = 0x41564369;

// The kind of a picture-coding label text ("06.0e.2b.34..."); kind 0 with
// the DV25 subtype when the label is not one of the table's.
VideoKind VideoKindOfLabel(const std::string& labelText);
// The frame byte size of a kind (120000 for a kind not known).
uint32_t FrameBytesOfKind(int kind);

// One entry of the subtype list (selector 54).
struct SubtypeName {
    uint32_t code;
    const char* key; // the localisation key with its default text
};
inline constexpr SubtypeName kSubtypes[8] = {
    {0x64737664, "$$$/Framewell/Importers/P2In/DV25Subtype=P2 DV25"},
    {0x64766E35, "$$$/Framewell/Importers/P2In/NTSCDV50Subtype=P2 NTSC DV50"},
    {0x64767035, "$$$/Framewell/Importers/P2In/PALDV50Subtype=P2 PAL DV50"},
    {0x64766E37, "$$$/Framewell/Importers/P2In/NTSCDV100720Subtype=P2 NTSC DV100 720p"},
    {0x64767037, "$$$/Framewell/Importers/P2In/PALDV100720Subtype=P2 PAL DV100 720p"},
    {0x64766E31, "$$$/Framewell/Importers/P2In/NTSCDV1001080Subtype=P2 NTSC DV100 1080i"},
    {0x64767031, "$$$/Framewell/Importers/P2In/PALDV1001080Subtype=P2 PAL DV100 1080i"},
    {0x41564369, "$$$/Framewell/Importers/P2In/AVCIntraSubtype=P2 AVC Intra"},
};

} // namespace P2In
