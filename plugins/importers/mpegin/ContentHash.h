// The 128-bit content hash behind the accelerator keys and the content
// identifier of AVCHD clips, and the GUID it is turned into. One helper
// serves both, so every identifier of a source is made the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QDR/MixHash.h"
#include "qelcore/Guid.h"

namespace MpegIn {

class ContentHash {
public:
    // Mixes bytes in; the fourth word counts the bytes mixed so far.
    void Mix(const void* data, size_t size)
    {
        QDR::MixHash::MixInData(mValue, data, size);
        mValue.words[3] += uint32_t(size);
    }
    void Mix(int64_t value) { Mix(&value, sizeof value); }

    // First word → first field; the second word's high and low halves →
    // second and third; the third and fourth words' bytes, high to low,
    // → the eight bytes of the last field.
    zereviz::utility::Guid ToGuid() const
    {
        zereviz::utility::Guid g;
        g.data1 = mValue.words[0];
        g.data2 = uint16_t(mValue.words[1] >> 16);
        g.data3 = uint16_t(mValue.words[1]);
        for (int i = 0; i < 4; ++i) {
            g.data4[size_t(i)] = uint8_t(mValue.words[2] >> (24 - 8 * i));
            g.data4[4 + size_t(i)] = uint8_t(mValue.words[3] >> (24 - 8 * i));
        }
        return g;
    }

private:
    QDR::HashValue mValue;
};

} // namespace MpegIn
