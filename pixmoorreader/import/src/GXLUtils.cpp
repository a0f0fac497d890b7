/*
 * Turns the status codes of the GXL C library into C++ exceptions and keeps the references it
 * hands out in owning handles. A typical wrapper passes the address of a local or a handle's Out()
 * to the library, and Check reports a nonzero code through ReportLibraryError and DebugMessage
 * before Throw raises it. Composing such a report calls the library again, so the reporting
 * functions share gReentry to stop a failure there from recursing. GXLStream is a memory buffer
 * that the library fills through callbacks, with allocation before any write or seek.
 */
#include "PixmoorReader/GXLUtils.h"

#include <cstdlib>
#include <cstring>

namespace PixmoorReader {

// Names the source in the reports of the wrappers. The line numbers passed beside it are fixed
// literals, so moving code here does not change what the log shows.
const char* const kWrapperSourceFile = "GXLUtils.cpp";

namespace {

// Set while a debug message is composed, so that a failure inside is not
// reported again.
bool gReentry = false;

// The destructor clears the flag instead of restoring an earlier value, so a nested guard would
// end the outer one too soon. Hence the reporting functions test gReentry before they create one.
struct ReentryGuard {
    ReentryGuard() { gReentry = true; }
    ~ReentryGuard() { gReentry = false; }
};

// A cancel gets its own exception type, so that callers can tell it from a real failure.
[[noreturn]] void Throw(int32_t code)
{
    if (code == GXL_CANCELLED)
        throw TollanGXL::CancelException(code);
    throw TollanGXL::Exception(code);
}

// Zero is the one success value; positive codes raise just like negative ones.
inline void Check(int32_t code, const char* function, int line)
{
    if (code != 0)
        RaiseLibraryError(code, function, kWrapperSourceFile, line);
}

// The dictionary getters report the key too, except for a cancel.
inline void CheckKey(int32_t code, const char* function, int line, const char* key)
{
    if (code == 0)
        return;
    // The reporting half is called by itself here because the throw has to wait until the key has
    // been logged too.
    ReportLibraryError(code, function, kWrapperSourceFile, line);
    if (code != GXL_CANCELLED)
        KeyProblem(key);
    Throw(code);
}

} // namespace

GXLHandle& GXLHandle::operator=(GXLHandle&& other) noexcept
{
    // On self-assignment Reset would release the very reference that is about to be copied.
    if (this != &other) {
        Reset();
        ref_ = other.ref_;
        // Emptying the source leaves one owner, so the reference is released once.
        other.ref_ = nullptr;
    }
    return *this;
}

void GXLHandle::Reset()
{
    if (ref_)
        GXLRelease(ref_);
    // With the pointer cleared, a second Reset or the next Take does not release the reference
    // again.
    ref_ = nullptr;
}

// Takes over the caller's reference without adding one. It must not be the reference already held,
// since Reset runs first.
void GXLHandle::Take(GXLRef ref)
{
    Reset();
    ref_ = ref;
}

// Meant for library out parameters. The old reference is released first because the library
// overwrites the slot without knowing of it.
GXLRef* GXLHandle::Out()
{
    Reset();
    return &ref_;
}

bool ReentryFlagForTesting() { return gReentry; }

void RaiseLibraryError(int32_t code, const char* function, const char* file, int line)
{
    ReportLibraryError(code, function, file, line);
    Throw(code);
}

void ReportLibraryError(int32_t code, const char* function, const char* file, int line) noexcept
{
    // A failure while a message is composed comes back here through CreateStringFromErrorCode. It
    // is dropped at this point, and the exception that follows ends in the catch below.
    if (code == 0 || gReentry)
        return;
    std::string text;
    {
        // The guard's block has to close before DebugMessage is called, because that function
        // returns at once while the flag is set.
        ReentryGuard guard;
        try {
            if (code == GXL_CANCELLED) {
                text = " (Canceled)";
            } else {
                // Code -50 from GXLGetPixels gives "GXLGetPixels returned -50", followed by the
                // library's own text in brackets if there is one.
                text = std::string(function ? function : "?") + " returned " + std::to_string(code);
                GXLHandle message = CreateStringFromErrorCode(code);
                GXLUTF8String utf8(message.Get());
                const char* m = utf8.Text();
                if (m && *m)
                    text += std::string(" (") + m + ")";
            }
        } catch (...) {
            // the message stays without the library's text
        }
    }
    DebugMessage(text, file, line);
}

void DebugMessage(const std::string& message, const char* file, int line) noexcept
{
    if (gReentry)
        return;
    ReentryGuard guard;
    try {
        // A report might read "GXLUtils.cpp:663: GXLGetDictReal returned -50".
        std::string text = std::string(file ? file : "") + ":" + std::to_string(line) + ": " + message;
        GXLDebugMessage(text.c_str());
    } catch (...) {
    }
}

void KeyProblem(const char* key) noexcept
{
    if (gReentry)
        return;
    ReentryGuard guard;
    try {
        std::string text = std::string("Problem accessing key, ") + (key ? key : "");
        GXLDebugMessage(text.c_str());
    } catch (...) {
    }
}

GXLUTF8String::~GXLUTF8String()
{
    if (text_)
        GXLFree(text_);
}

// Converts on the first call and keeps the result. The pointer belongs to this object and dies
// with it.
const char* GXLUTF8String::Text()
{
    if (text_)
        return text_;
    int64_t count = 0;
    Check(GXLGetStringUTF8Count(string_, &count), "GXLGetStringUTF8Count", 373);
    if (count < 0)
        count = 0;
    // One byte more than the text needs, for the terminating zero.
    char* buffer = static_cast<char*>(GXLMalloc(static_cast<uint64_t>(count) + 1));
    if (!buffer) {
        DebugMessage("UTF8 String Malloc Failed", kWrapperSourceFile, 375);
        throw TollanGXL::Exception(-1);
    }
    int32_t err = GXLGetStringUTF8(string_, buffer, count + 1);
    if (err != 0) {
        // text_ is not set yet, so the destructor would not free this buffer; it has to go before
        // the throw.
        GXLFree(buffer);
        RaiseLibraryError(err, "GXLGetStringUTF8", kWrapperSourceFile, 376);
    }
    buffer[count] = 0;
    text_ = buffer;
    return text_;
}

GXLHandle CreateStringFromErrorCode(int32_t code)
{
    GXLHandle h;
    Check(GXLCreateStringFromErrorCode(h.Out(), code), "GXLCreateStringFromErrorCode", 334);
    return h;
}

GXLHandle CreateDict(const char* className)
{
    GXLHandle h;
    Check(GXLCreateDict(h.Out(), className), "GXLCreateDict", 629);
    return h;
}

bool DictHasKey(GXLDict dict, const char* key)
{
    uint8_t has = 0;
    Check(GXLDictHasKey(dict, key, &has), "GXLDictHasKey", 644);
    return has != 0;
}

double GetDictReal(GXLDict dict, const char* key)
{
    double v = 0;
    CheckKey(GXLGetDictReal(dict, key, &v), "GXLGetDictReal", 663, key);
    return v;
}

GXLHandle GetDictDict(GXLDict dict, const char* key)
{
    GXLHandle h;
    CheckKey(GXLGetDictDict(dict, key, h.Out()), "GXLGetDictDict", 666, key);
    return h;
}

GXLHandle CreatePixels(GXLColorSpace space, const GXLRect& rect, int32_t depth, bool transparency)
{
    GXLHandle h;
    Check(GXLCreatePixels(h.Out(), space, &rect, depth, transparency ? 1 : 0), "GXLCreatePixels", 720);
    return h;
}

GXLHandle GetLayerComposite(GXLLayer layer)
{
    GXLHandle h;
    Check(GXLGetLayerComposite(layer, 0, h.Out()), "GXLGetLayerComposite", 739);
    return h;
}

GXLRect GetPixelsMinimalBounds(GXLPixels pixels, int32_t channel)
{
    GXLRect r{0, 0, 0, 0};
    if (!pixels)
        return r;
    Check(GXLGetPixelsMinimalBounds(pixels, channel, 0, &r), "GXLGetPixelsMinimalBounds", 782);
    return r;
}

int32_t GetPixelsDepth(GXLPixels pixels)
{
    if (!pixels)
        return 0;
    int32_t d = 0;
    Check(GXLGetPixelsDepth(pixels, &d), "GXLGetPixelsDepth", 794);
    return d;
}

bool HasTransparency(GXLPixels pixels)
{
    if (!pixels)
        return false;
    int32_t index = -1;
    Check(GXLGetPixelsTransparencyIndex(pixels, &index), "GXLGetPixelsTransparencyIndex", 818);
    // The index starts at -1, and a negative index stands for no transparency channel.
    return index >= 0;
}

int32_t GetPixelsTransparencyIndex(GXLPixels pixels)
{
    if (!pixels)
        return -1;
    int32_t index = -1;
    Check(GXLGetPixelsTransparencyIndex(pixels, &index), "GXLGetPixelsTransparencyIndex", 830);
    return index;
}

int32_t GetPixelsChannelCount(GXLPixels pixels)
{
    if (!pixels)
        return 0;
    int32_t n = 0;
    Check(GXLGetPixelsChannelCount(pixels, &n), "GXLGetPixelsChannelCount", 842);
    return n;
}

void GetPixels(GXLPixels pixels, const GXLRect& rect, int64_t rowBytes, void* const* planes)
{
    if (!pixels)
        return;
    Check(GXLGetPixels(pixels, &rect, rowBytes, planes), "GXLGetPixels", 988);
}

void SetPixels(GXLPixels pixels, const GXLRect& rect, int64_t rowBytes, const void* const* planes)
{
    if (!pixels)
        return;
    Check(GXLSetPixels(pixels, &rect, rowBytes, planes), "GXLSetPixels", 1004);
}

void SetLayerOffset(GXLLayer layer, int64_t dx, int64_t dy, bool relative)
{
    Check(GXLSetLayerOffset(layer, dx, dy, relative ? 1 : 0), "GXLSetLayerOffset", 2777);
}

GXLHandle GetLayerVectorMask(GXLLayer layer)
{
    GXLHandle h;
    Check(GXLGetLayerVectorMask(layer, h.Out()), "GXLGetLayerVectorMask", 2889);
    return h;
}

uint8_t GetPathBounds(GXLPath path, double* top, double* left, double* bottom, double* right)
{
    uint8_t flag = 1;
    Check(GXLGetPathBounds(path, top, left, bottom, right, &flag), "GXLGetPathBounds", 3236);
    return flag;
}

GXLHandle CreateColorSpace(int32_t mode)
{
    GXLHandle h;
    Check(GXLCreateColorSpace(h.Out(), mode, 0, 0, 0), "GXLCreateColorSpace", 3545);
    return h;
}

GXLHandle GetPixelsColorSpace(GXLPixels pixels)
{
    GXLHandle h;
    Check(GXLGetPixelsColorSpace(pixels, h.Out()), "GXLGetPixelsColorSpace", 3565);
    return h;
}

// Allocates one buffer per channel for the rectangle. Rows are rounded up to whole bytes: 10
// pixels at depth 1 take (10 + 7) / 8 = 2 bytes, at depth 16 they take 20. The caller frees the
// result with FreeChannelPlanes and the same channel count.
void** AllocateChannelPlanes(GXLPixels pixels, const GXLRect& rect, int64_t* rowBytes)
{
    int32_t channels = GetPixelsChannelCount(pixels);
    int32_t depth = GetPixelsDepth(pixels);
    int64_t width = rect.right - rect.left;
    int64_t height = rect.bottom - rect.top;
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    int64_t row = (width * depth + 7) / 8;
    if (rowBytes)
        *rowBytes = row;
    void** planes = static_cast<void**>(GXLMalloc(sizeof(void*) * static_cast<uint64_t>(channels > 0 ? channels : 1)));
    if (!planes) {
        DebugMessage("channelData Malloc Failed", kWrapperSourceFile, 905);
        throw TollanGXL::Exception(-1);
    }
    for (int32_t c = 0; c < channels; ++c) {
        // At least one byte is requested even for an empty rectangle, so a null result can be read
        // as failure.
        planes[c] = GXLMalloc(static_cast<uint64_t>(row * height > 0 ? row * height : 1));
        if (!planes[c]) {
            // Only the c planes before this one exist, so that is the count to free.
            FreeChannelPlanes(planes, c);
            DebugMessage("Channel Malloc Failed", kWrapperSourceFile, 912);
            throw TollanGXL::Exception(-1);
        }
    }
    return planes;
}

void FreeChannelPlanes(void** planes, int32_t channels)
{
    if (!planes)
        return;
    for (int32_t c = 0; c < channels; ++c)
        GXLFree(planes[c]);
    GXLFree(planes);
}

GXLHandle ColourSpaceOf(GXLPixels pixels)
{
    if (pixels)
        return GetPixelsColorSpace(pixels);
    return CreateColorSpace(0);
}

GXLStream::~GXLStream()
{
    // The write stream has this object as its context, so it is released while the buffer still
    // exists.
    if (stream_)
        GXLRelease(stream_);
    std::free(buffer_);
}

bool GXLStream::IsAtEnd() const { return !buffer_ || static_cast<uint64_t>(position_ - buffer_) >= size_; }

int64_t GXLStream::Read(void* buffer, int64_t count)
{
    if (!buffer_ || count <= 0)
        return 0;
    // Reads are cut to what is left: with size 10 and position 8, a request for 4 bytes copies 2
    // and returns 2.
    uint64_t left = size_ - static_cast<uint64_t>(position_ - buffer_);
    uint64_t n = static_cast<uint64_t>(count) < left ? static_cast<uint64_t>(count) : left;
    std::memcpy(buffer, position_, n);
    position_ += n;
    return static_cast<int64_t>(n);
}

int64_t GXLStream::Write(const void* data, int64_t count)
{
    if (!buffer_ || count < 0)
        return 0;
    uint64_t left = size_ - static_cast<uint64_t>(position_ - buffer_);
    // Unlike Read, a write that does not fit copies nothing and returns 0.
    if (static_cast<uint64_t>(count) > left)
        return 0;
    std::memcpy(position_, data, static_cast<size_t>(count));
    position_ += count;
    return count;
}

uint32_t GXLStream::GetSize() const { return static_cast<uint32_t>(size_); }

// Creates the write stream on first use and returns null if that fails, in which case the next
// call tries again. The stream keeps this object's address, so the object must stay in place while
// the stream exists.
GXLWriteStream GXLStream::EnsureWriteStream()
{
    if (!stream_) {
        static const GXLWriteStreamProcs procs = {1, 0, &GXLStream::SeekProc, &GXLStream::WriteProc,
                                                  &GXLStream::AllocateProc};
        GXLWriteStream s = nullptr;
        if (GXLCreateWriteStream(&s, &procs, this) == 0)
            stream_ = s;
    }
    return stream_;
}

int32_t GXLStream::AllocateProc(void* context, int64_t size)
{
    auto* self = static_cast<GXLStream*>(context);
    // Only the first request allocates. Later ones report success and leave the buffer, its size
    // and the position alone.
    if (!self->buffer_) {
        uint32_t bytes = static_cast<uint32_t>(size);
        self->buffer_ = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
        if (!self->buffer_)
            return -108;
        self->position_ = self->buffer_;
        self->size_ = bytes;
    }
    return 0;
}

int32_t GXLStream::WriteProc(void* context, const void* data, int64_t count)
{
    auto* self = static_cast<GXLStream*>(context);
    if (!self->buffer_ || count < 0)
        return -1;
    // A short write becomes an error for the library; a count of zero passes as success.
    return self->Write(data, count) == count ? 0 : -1;
}

int32_t GXLStream::SeekProc(void* context, int64_t offset)
{
    auto* self = static_cast<GXLStream*>(context);
    if (!self->buffer_ || offset < 0 || static_cast<uint64_t>(offset) >= self->size_)
        return -1;
    self->position_ = self->buffer_ + offset;
    return 0;
}

} // namespace PixmoorReader
