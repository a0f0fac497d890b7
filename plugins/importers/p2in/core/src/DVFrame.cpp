/*
 * Reads facts about a DV frame straight from its raw bytes: sequence count, wide flag, code byte
 * and frame rate. The lookups walk the packs in order through PackOffset and stop at the first one
 * that fits or at the end of the buffer.
 */
#include "P2In/DVFrame.h"

namespace P2In {

int CDVFrame::SequenceCount() const { return mSize > 3 && (mBytes[3] & 0x80) ? 12 : 10; }

// Twelve sequences of 12000 bytes need 144000 bytes; an empty buffer is not reported as invalid.
bool CDVFrame::IsInvalid() const { return mSize != 0 && SequenceCount() == 12 && mSize < 144000; }

// Each 80-byte block holds 15 packs of 5 bytes after 3 leading bytes. Sequence 1, pack 16 is at
// 12000 + 240 + 80 + 5 + 3 = 12328.
size_t CDVFrame::PackOffset(int sequence, int pack)
{
    return size_t(sequence) * 12000 + 240 + size_t(pack / 15) * 80 + size_t(pack % 15) * 5 + 3;
}

const uint8_t* CDVFrame::FindWidePack() const
{
    if (!mBytes || IsInvalid())
        return nullptr;
    const int sequences = SequenceCount();
    for (int i = 0; i < sequences; ++i)
        for (int j = 0; j < 45; ++j) {
            size_t at = PackOffset(i, j);
            if (at + 5 > mSize)
                return nullptr;
            const uint8_t* p = mBytes + at;
            if (p[0] == 0x64 && p[2] == 0x24 && ((p[1] >> 4) == 0xC || (p[1] >> 4) == 0x8))
                return p;
        }
    return nullptr;
}

bool CDVFrame::WideProbe(bool& wide) const
{
    const uint8_t* p = FindWidePack();
    if (!p)
        return false;
    wide = (p[1] >> 4) == 0xC;
    return true;
}

uint8_t CDVFrame::CodeByte() const
{
    const uint8_t* p = FindWidePack();
    // 0 can also be a real code; WideProbe tells whether a pack was found.
    return p ? p[3] : 0;
}

DVFrameRate CDVFrame::FrameRate() const
{
    if (!mBytes || IsInvalid())
        return DVFrameRate::Zero;
    const int sequences = SequenceCount();
    for (int i = 0; i < sequences; ++i)
        for (int j = 0; j < 45; ++j) {
            size_t at = PackOffset(i, j);
            if (at + 5 > mSize)
                return DVFrameRate::Zero;
            const uint8_t* p = mBytes + at;
            // Unlike FindWidePack, this requires the fifth byte to match the checksum of the three
            // before it.
            if (p[0] != 0x64 || p[4] != (((p[1] + p[2] + p[3]) & 0xff) ^ 0x55))
                continue;
            switch (p[2]) {
            case 0x24: return DVFrameRate::Rate23976;
            case 0x25: return DVFrameRate::Rate25;
            case 0x30: return DVFrameRate::Rate2997;
            default: return DVFrameRate::Zero;
            }
        }
    return DVFrameRate::Zero;
}

int32_t CadenceCode(bool wide, uint8_t codeByte)
{
    static const int32_t wideCodes[] = {7, 8, 9, 10, 6};
    static const int32_t narrowCodes[] = {5, 1, 2, 3, 4};
    if (codeByte > 4)
        return 0;
    return wide ? wideCodes[codeByte] : narrowCodes[codeByte];
}

} // namespace P2In
