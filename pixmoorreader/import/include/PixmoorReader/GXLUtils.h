// The importer's own layer over the layered-image library: handle holders,
// checked wrappers that turn a failing call into an exception with a debug
// message, and an in-memory stream the library writes into.
#pragma once

#include "TollanGXL/TollanGXL.h"

#include <cstdint>
#include <exception>
#include <string>

namespace TollanGXL {

// A failing library call; the code is the library's result.
class Exception : public std::exception {
public:
    explicit Exception(int32_t code) : code_(code) {}
    int32_t Code() const { return code_; }

private:
    int32_t code_;
};

// The library reported a cancel (-128).
class CancelException : public Exception {
public:
    explicit CancelException(int32_t code) : Exception(code) {}
};

} // namespace TollanGXL

namespace PixmoorReader {

// Owns one library reference (or none); copying is not allowed.
class GXLHandle {
public:
    GXLHandle() = default;
    explicit GXLHandle(GXLRef ref) : ref_(ref) {}
    GXLHandle(GXLHandle&& other) noexcept : ref_(other.ref_) { other.ref_ = nullptr; }
    GXLHandle& operator=(GXLHandle&& other) noexcept;
    GXLHandle(const GXLHandle&) = delete;
    GXLHandle& operator=(const GXLHandle&) = delete;
    ~GXLHandle() { Reset(); }

    void Reset();
    // Releases what is held and takes over the caller's reference.
    void Take(GXLRef ref);
    GXLRef Get() const { return ref_; }
    GXLRef* Out(); // resets, then answers the place for an out handle
    explicit operator bool() const { return ref_ != nullptr; }

private:
    GXLRef ref_ = nullptr;
};

// The source-file text that every wrapper's message carries.
extern const char* const kWrapperSourceFile;

[[noreturn]] void RaiseLibraryError(int32_t code, const char* function, const char* file, int line);
void ReportLibraryError(int32_t code, const char* function, const char* file, int line) noexcept;
void DebugMessage(const std::string& message, const char* file, int line) noexcept;
void KeyProblem(const char* key) noexcept;
bool ReentryFlagForTesting();

// The UTF-8 text of a library string, made on first use and cached.
class GXLUTF8String {
public:
    explicit GXLUTF8String(GXLString s) : string_(s) {}
    ~GXLUTF8String();
    GXLUTF8String(const GXLUTF8String&) = delete;
    GXLUTF8String& operator=(const GXLUTF8String&) = delete;
    const char* Text();

private:
    GXLString string_;
    char* text_ = nullptr;
};

// Checked wrappers: a nonzero library result raises.
GXLHandle CreateStringFromErrorCode(int32_t code);
GXLHandle CreateDict(const char* className);
bool DictHasKey(GXLDict dict, const char* key);
double GetDictReal(GXLDict dict, const char* key);
GXLHandle GetDictDict(GXLDict dict, const char* key);
GXLHandle CreatePixels(GXLColorSpace space, const GXLRect& rect, int32_t depth, bool transparency);
GXLHandle GetLayerComposite(GXLLayer layer);
GXLRect GetPixelsMinimalBounds(GXLPixels pixels, int32_t channel);                                  // null: empty
int32_t GetPixelsDepth(GXLPixels pixels);                                                           // null: 0
bool HasTransparency(GXLPixels pixels);                                                             // null: false
int32_t GetPixelsTransparencyIndex(GXLPixels pixels);                                               // null: -1
int32_t GetPixelsChannelCount(GXLPixels pixels);                                                    // null: 0
void GetPixels(GXLPixels pixels, const GXLRect& rect, int64_t rowBytes, void* const* planes);       // null: nothing
void SetPixels(GXLPixels pixels, const GXLRect& rect, int64_t rowBytes, const void* const* planes); // null: nothing
void SetLayerOffset(GXLLayer layer, int64_t dx, int64_t dy, bool relative);
GXLHandle GetLayerVectorMask(GXLLayer layer);
// The four reals (top, left, bottom, right) and the library's flag (0 usable).
uint8_t GetPathBounds(GXLPath path, double* top, double* left, double* bottom, double* right);
GXLHandle CreateColorSpace(int32_t mode);
GXLHandle GetPixelsColorSpace(GXLPixels pixels);

// One plane of row bytes × height per channel, from the library's allocator.
void** AllocateChannelPlanes(GXLPixels pixels, const GXLRect& rect, int64_t* rowBytes);
void FreeChannelPlanes(void** planes, int32_t channels);
// The pixels' colour space, or a new one of mode 0 without pixels.
GXLHandle ColourSpaceOf(GXLPixels pixels);

// An in-memory stream the library writes into through three callbacks.
class GXLStream {
public:
    GXLStream() = default;
    virtual ~GXLStream();
    GXLStream(const GXLStream&) = delete;
    GXLStream& operator=(const GXLStream&) = delete;

    virtual bool IsAtEnd() const;
    virtual int64_t Read(void* buffer, int64_t count);
    virtual int64_t Write(const void* data, int64_t count);
    virtual uint32_t GetSize() const;

    GXLWriteStream EnsureWriteStream();
    void Rewind() { position_ = buffer_; }

    static int32_t SeekProc(void* context, int64_t offset);
    static int32_t WriteProc(void* context, const void* data, int64_t count);
    static int32_t AllocateProc(void* context, int64_t size);

private:
    GXLWriteStream stream_ = nullptr;
    uint8_t* buffer_ = nullptr;
    uint8_t* position_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace PixmoorReader
