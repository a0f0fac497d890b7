// The files the text engine reads from (an image's text block in memory,
// the global resource file installed beside the library) and the
// process-wide text resources every imported text document refers to.
#pragma once

#include <cstdint>
#include <string>

#include "TXKVirtualFile.h"
#include "Win32/Pipes.h"

namespace TXK {
class DocumentResources;
class ParagraphSheet;
class HiddenGlyphFont;
template <class ParagraphSheetT, class HiddenGlyphFontT>
class BasicDocumentSettings;
using DocumentSettings = BasicDocumentSettings<ParagraphSheet, HiddenGlyphFont>;
} // namespace TXK

namespace PixmoorReader {

class GXLStream;

// Forwards to the stream it does not own.
class VirtualFileAdapter : public TXK::VirtualFile {
public:
    explicit VirtualFileAdapter(GXLStream* stream) : stream_(stream) {}
    bool IsAtEnd() override;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int32_t GetSize() override;

private:
    GXLStream* stream_;
};

// The resource file "Required/GlobalResources" in the library's own folder,
// read through the platform layer's file calls.
class GlobalResourceFile : public TXK::VirtualFile {
public:
    GlobalResourceFile() = default;
    ~GlobalResourceFile() override;
    GlobalResourceFile(const GlobalResourceFile&) = delete;
    GlobalResourceFile& operator=(const GlobalResourceFile&) = delete;

    // Opens the file beside the library; true when it is open.
    bool Open();
    // Opens the file at the path (the library's path, or a test's file).
    bool OpenPath(const std::u16string& path);
    bool IsAtEnd() override;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    // The file is only read.
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // The size's low 32 bits.
    std::int32_t GetSize() override;

private:
    Win32::Handle handle_ = Win32::kInvalidHandle;
};

// The resource file's path: the library module's folder followed by
// "/Required/GlobalResources" (empty when the module's path is unknown).
std::u16string GlobalResourcePath();
// Tests put the folder that holds "Required/GlobalResources" in place of the
// library's folder; an empty folder restores it.
void SetGlobalResourceFolderForTesting(const std::u16string& folder);

// Loads the process-wide resources once; on any failure they stay absent.
void LoadGlobalTextResources();
// Deletes them (a later import loads them again) and, when the engine was
// used and the glue started, terminates the engine's process-wide state.
void ReleaseGlobalTextResources();
// Null while absent.
TXK::DocumentResources* GlobalTextResources();
TXK::DocumentSettings* GlobalTextSettings();
// Set by the first document load; decides what the release terminates.
void MarkTextEngineUsed();
bool TextEngineUsed();

} // namespace PixmoorReader
