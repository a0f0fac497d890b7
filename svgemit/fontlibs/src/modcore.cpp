/*
 * Formats messages for a stream and moves source bytes across buffer refills. Read and Skip
 * advance the same cursor and call Fail with mErr when Fill brings nothing more, so a request
 * larger than the buffer is served piece by piece.
 */
#include "modcore.h"

#include <cstdio>
#include <cstring>

#include "srcreader.h"

namespace fontlibs {

void WriteMessageV(FontStreamCallbacks* streams, FontStream* dbg, const char* fmt, va_list ap)
{
    if (!dbg)
        return;
    char buf[500];
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0)
        return;
    // vsnprintf returns the untruncated length, so the text is measured again: a 700-character
    // message is written as 499 bytes.
    size_t len = std::strlen(buf);
    streams->write(streams, dbg, len, buf);
}

void WriteMessage(FontStreamCallbacks* streams, FontStream* dbg, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    WriteMessageV(streams, dbg, fmt, ap);
    va_end(ap);
}

void SrcReader::Read(void* dst, size_t n)
{
    auto* out = static_cast<char*>(dst);
    while (n > 0) {
        if (mCur == mEnd && !Fill())
            Fail(mErr);
        size_t avail = (size_t)(mEnd - mCur);
        size_t take = avail < n ? avail : n;
        std::memcpy(out, mCur, take);
        out += take;
        mCur += take;
        n -= take;
    }
}

void SrcReader::Skip(size_t n)
{
    while (n > 0) {
        if (mCur == mEnd && !Fill())
            Fail(mErr);
        size_t avail = (size_t)(mEnd - mCur);
        size_t take = avail < n ? avail : n;
        mCur += take;
        n -= take;
    }
}

} // namespace fontlibs
