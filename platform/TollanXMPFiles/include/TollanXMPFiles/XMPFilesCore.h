// The non-template core that TXMPFiles forwards to: one file object behind a
// handle, and the hooks tests use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "TollanXMP/XMPCore.h"
#include "TollanXMPFiles/Catalogue.h"

struct XMPFilesObject;
typedef XMPFilesObject* XMPFilesRef;

namespace TollanXMPFiles::core {

bool Initialize(XMP_OptionBits options);
void Terminate();
int InitializeCount();

// The format the file's content shows; kXMP_UnknownFile when none (a missing
// file too).
XMP_FileFormat CheckFileFormat(const char* path);
// True when the format has a handler.
bool HasHandler(XMP_FileFormat format);

XMPFilesRef NewFiles();
void DeleteFiles(XMPFilesRef files);
bool OpenFile(XMPFilesRef files, const char* path, XMP_FileFormat format, XMP_OptionBits flags);
void CloseFile(XMPFilesRef files, XMP_OptionBits flags);
bool GetXMP(XMPFilesRef files, XMPMetaRef object, std::string* packet, XMP_PacketInfo* info);
bool CanPutXMP(XMPFilesRef files);
void PutXMP(XMPFilesRef files, XMPMetaRef object);
bool GetFileInfo(XMPFilesRef files, std::string* path, XMP_OptionBits* flags, XMP_FileFormat* format);

} // namespace TollanXMPFiles::core

namespace TollanXMPFiles::testing {

// Called with each OpenFile's path, format and flags, before anything else.
using OpenHook = std::function<void(const std::string& path, XMP_FileFormat format, XMP_OptionBits flags)>;
void SetOpenHook(OpenHook hook);

// The write steps a test can make fail (the streamed copy fails through
// SafeSave's own hook).
enum class WriteStep {
    None,
    InPlace,           // before the first byte of an in-place write
    AppendBeforePatch, // after the appended bytes, before the size patch
};
void SetWriteFailure(WriteStep step);

class ScopedWriteFailure {
public:
    explicit ScopedWriteFailure(WriteStep step) { SetWriteFailure(step); }
    ~ScopedWriteFailure() { SetWriteFailure(WriteStep::None); }
    ScopedWriteFailure(const ScopedWriteFailure&) = delete;
    ScopedWriteFailure& operator=(const ScopedWriteFailure&) = delete;
};

// Bytes the toolkit has written to files since the process started.
uint64_t BytesWritten();

// Reads a packet from bytes as a handler would (for the fuzz targets): the
// handler of the format parses, and a found packet is parsed too.
void ReadFromBuffer(XMP_FileFormat format, const void* data, size_t size);

} // namespace TollanXMPFiles::testing
