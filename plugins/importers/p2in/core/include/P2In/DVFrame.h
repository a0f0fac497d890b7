// A view of one coded DV frame for the probes the importer makes: the wide
// flag and code byte of the first VAUX pack 0x64 that says so, and the
// frame rate of the first one whose check byte holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace P2In {

enum class DVFrameRate { Zero, Rate23976, Rate25, Rate2997 };

class CDVFrame {
public:
    CDVFrame(const uint8_t* bytes, size_t size) : mBytes(bytes), mSize(size) {}
    virtual ~CDVFrame() = default;

    // 12 when bit 7 of byte 3 is set, else 10.
    int SequenceCount() const;
    // A frame that says 12 sequences but is shorter than 144000 bytes.
    bool IsInvalid() const;
    // Byte offset of pack j (0 to 44) of sequence i within the frame.
    static size_t PackOffset(int sequence, int pack);

    // Whether a pack was found; `wide` when its second byte's high nibble is 0xC.
    bool WideProbe(bool& wide) const;
    // The fourth byte of that pack; 0 when none.
    uint8_t CodeByte() const;
    DVFrameRate FrameRate() const;

private:
    const uint8_t* FindWidePack() const;
    const uint8_t* mBytes;
    size_t mSize;
};

// The file information's cadence code from the wide flag and the code byte.
int32_t CadenceCode(bool wide, uint8_t codeByte);

} // namespace P2In
