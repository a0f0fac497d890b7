/*
 * Turns calls into requests of blank-separated text on one pipe and takes the replies from the
 * other pipe apart again. The append methods gather a request in one buffer, which SendRequest
 * writes out and empties. ReadReply then fills a second buffer, from which the read methods take
 * token after token off the front, so tokens must be read in the order the server wrote them.
 * ReadRaw and WriteRaw go past both buffers for bytes that are not text.
 */
#include "QuickTimeClient.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Win32/Pipes.h"

namespace QuickTimeAPI {

QuickTimeBridge::~QuickTimeBridge()
{
    Win32::CloseHandle(mReadHandle);
    Win32::CloseHandle(mWriteHandle);
    mReadHandle = mWriteHandle = 0;
}

void QuickTimeBridge::AppendToken(const char* text)
{
    const size_t length = std::strlen(text);
    // The text, its blank and a terminating zero.
    if (mRequestLength + length + 2 > kBufferSize)
        return;
    std::memcpy(mRequestBuffer + mRequestLength, text, length);
    mRequestLength += length;
    mRequestBuffer[mRequestLength++] = ' ';
    mRequestBuffer[mRequestLength] = 0;
}

void QuickTimeBridge::AppendNumber(int32_t value)
{
    char scratch[256];
    std::snprintf(scratch, sizeof scratch, "%d", value);
    AppendToken(scratch);
}

void QuickTimeBridge::AppendUnsigned(uint32_t value)
{
    char scratch[256];
    std::snprintf(scratch, sizeof scratch, "%u", value);
    AppendToken(scratch);
}

void QuickTimeBridge::AppendPointer(const void* value)
{
    char scratch[256];
    std::snprintf(scratch, sizeof scratch, "%p", value);
    AppendToken(scratch);
}

void QuickTimeBridge::AppendNarrowString(const char* text)
{
    char copy[512];
    size_t n = 0;
    // A blank would split the text into two tokens, so "my movie" goes out as "my*movie". Text is
    // cut at 511 characters, and null counts as empty.
    for (; text && text[n] && n < sizeof copy - 1; ++n)
        copy[n] = text[n] == ' ' ? '*' : text[n];
    copy[n] = 0;
    AppendToken(copy);
}

void QuickTimeBridge::AppendUtf16(const char16_t* units, uint32_t count)
{
    const uint64_t bytes = uint64_t(count) * 2;
    char scratch[256];
    std::snprintf(scratch, sizeof scratch, "%u", count);
    const uint64_t before = mRequestLength;
    AppendToken(scratch);
    // Text that does not fit is dropped like any other token.
    if (mRequestLength == before || mRequestLength + bytes + 1 > kBufferSize || (count && !units)) {
        mRequestLength = before;
        mRequestBuffer[mRequestLength] = 0;
        return;
    }
    std::memcpy(mRequestBuffer + mRequestLength, units, bytes);
    mRequestLength += bytes;
    mRequestBuffer[mRequestLength] = 0;
    // The zero high bytes of plain Latin text would end the request early for a reader that stops
    // at zero: the unit "A", bytes 41 00, becomes 41 7C.
    for (uint64_t i = 0; i < mRequestLength; ++i)
        if (mRequestBuffer[i] == 0)
            mRequestBuffer[i] = 0x7C;
}

void QuickTimeBridge::SendRequest()
{
    // The blank after the last token separates nothing and is not sent; an empty request writes
    // nothing at all.
    while (mRequestLength > 0 && mRequestBuffer[mRequestLength - 1] == ' ')
        --mRequestLength;
    if (mRequestLength > 0) {
        uint32_t written = 0;
        Win32::WriteFile(mWriteHandle, mRequestBuffer, uint32_t(mRequestLength), written);
    }
    mRequestLength = 0;
    mRequestBuffer[0] = 0;
}

int16_t QuickTimeBridge::ReadReply()
{
    uint32_t got = 0;
    // One read is taken as the whole reply. The last byte of the buffer is held back for the
    // terminator.
    if (!Win32::ReadFile(mReadHandle, mReplyBuffer, kBufferSize - 1, got) || got == 0) {
        mReplyBuffer[0] = 0;
        return kNoReply;
    }
    mReplyBuffer[got] = 0;
    return 0;
}

// Cuts the first token off the reply: "12 34 56" gives "12" and leaves "34 56". An empty reply
// gives an empty string, which the number readers report as kBadToken.
std::string QuickTimeBridge::TakeToken()
{
    size_t n = 0;
    while (mReplyBuffer[n] && !std::isspace(static_cast<unsigned char>(mReplyBuffer[n])))
        ++n;
    std::memcpy(mTokenBuffer, mReplyBuffer, n);
    mTokenBuffer[n] = 0;
    size_t rest = n;
    while (mReplyBuffer[rest] && std::isspace(static_cast<unsigned char>(mReplyBuffer[rest])))
        ++rest;
    std::memmove(mReplyBuffer, mReplyBuffer + rest, std::strlen(mReplyBuffer + rest) + 1);
    return mTokenBuffer;
}

std::string QuickTimeBridge::TakeReplyText()
{
    std::string text = mReplyBuffer;
    mReplyBuffer[0] = 0;
    return text;
}

namespace {
template <class T>
int16_t convert(const std::string& token, const char* format, T& out)
{
    // Converting into a local first leaves out untouched on failure, which the record readers rely
    // on to keep old values.
    T value{};
    if (std::sscanf(token.c_str(), format, &value) != 1)
        return kBadToken;
    out = value;
    return 0;
}
} // namespace

int16_t QuickTimeBridge::ReadInt16(int16_t& out) { return convert(TakeToken(), "%hd", out); }
int16_t QuickTimeBridge::ReadUInt16(uint16_t& out) { return convert(TakeToken(), "%hu", out); }
int16_t QuickTimeBridge::ReadInt32(int32_t& out) { return convert(TakeToken(), "%d", out); }
int16_t QuickTimeBridge::ReadUInt32(uint32_t& out) { return convert(TakeToken(), "%u", out); }
int16_t QuickTimeBridge::ReadPointer(void*& out) { return convert(TakeToken(), "%p", out); }

int16_t QuickTimeBridge::ReadByte(uint8_t& out)
{
    unsigned value = 0;
    if (convert(TakeToken(), "%u", value) != 0)
        return kBadToken;
    out = uint8_t(value & 0xFF);
    return 0;
}

bool QuickTimeBridge::ReadRaw(void* destination, uint32_t length)
{
    auto* at = static_cast<uint8_t*>(destination);
    // A pipe may hand over fewer bytes than asked for, so reading goes on until length is reached;
    // a failed or empty read ends it with false.
    for (uint32_t done = 0; done < length;) {
        uint32_t got = 0;
        if (!Win32::ReadFile(mReadHandle, at + done, length - done, got) || got == 0)
            return false;
        done += got;
    }
    return true;
}

bool QuickTimeBridge::WriteRaw(const void* source, uint32_t length)
{
    const auto* at = static_cast<const uint8_t*>(source);
    for (uint32_t done = 0; done < length;) {
        uint32_t written = 0;
        if (!Win32::WriteFile(mWriteHandle, at + done, length - done, written) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace QuickTimeAPI
