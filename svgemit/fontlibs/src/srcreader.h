// Buffered big-endian reader over a client source stream. Takes the stream's
// blocks as delivered (no copy) and throws the owning module's stream error
// code on failure or on running past the end.
#ifndef FONTLIBS_SRC_SRCREADER_H
#define FONTLIBS_SRC_SRCREADER_H

#include <cstddef>
#include <cstdint>

#include "fontlibs/fontlib.h"
#include "modcore.h"

namespace fontlibs {

class SrcReader {
public:
    SrcReader(FontStreamCallbacks* streams, int errCode) : mStreams(streams), mErr(errCode) {}

    void Bind(FontStream* stream)
    {
        mStream = stream;
        mBegin = mCur = mEnd = nullptr;
        mBlockPos = 0;
    }
    FontStream* Stream() const { return mStream; }
    int ErrorCode() const { return mErr; }

    void Seek(long offset)
    {
        // Inside the current block only the cursor moves.
        if (mBegin && offset >= mBlockPos && offset < mBlockPos + (long)(mEnd - mBegin)) {
            mCur = mBegin + (offset - mBlockPos);
            return;
        }
        if (offset < 0 || mStreams->seek(mStreams, mStream, offset) != 0)
            Fail(mErr);
        mBegin = mCur = mEnd = nullptr;
        mBlockPos = offset;
    }
    long Tell() const { return mBlockPos + (long)(mCur - mBegin); }

    // Next byte, or -1 at the end of the data.
    int TryByte()
    {
        if (mCur == mEnd && !Fill())
            return -1;
        return (unsigned char)*mCur++;
    }
    uint8_t Byte()
    {
        int c = TryByte();
        if (c < 0)
            Fail(mErr);
        return (uint8_t)c;
    }
    void Read(void* dst, size_t n);
    void Skip(size_t n);
    uint16_t U16()
    {
        uint16_t v = Byte();
        return (uint16_t)((v << 8) | Byte());
    }
    int16_t S16() { return (int16_t)U16(); }
    uint32_t U24()
    {
        uint32_t v = U16();
        return (v << 8) | Byte();
    }
    uint32_t U32()
    {
        uint32_t v = U16();
        return (v << 16) | U16();
    }
    int32_t S32() { return (int32_t)U32(); }
    // Unsigned big-endian value of 1 to 4 bytes.
    uint32_t UN(int size)
    {
        uint32_t v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | Byte();
        return v;
    }

private:
    bool Fill()
    {
        mBlockPos += (long)(mEnd - mBegin);
        char* p = nullptr;
        size_t n = mStreams->read(mStreams, mStream, &p);
        if (n == 0 || !p) {
            mBegin = mCur = mEnd = nullptr;
            return false;
        }
        mBegin = mCur = p;
        mEnd = p + n;
        return true;
    }

    FontStreamCallbacks* mStreams;
    int mErr;
    FontStream* mStream = nullptr;
    const char* mBegin = nullptr;
    const char* mCur = nullptr;
    const char* mEnd = nullptr;
    long mBlockPos = 0;
};

} // namespace fontlibs

#endif
