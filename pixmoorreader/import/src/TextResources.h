// The files the text engine reads from (an image's text block in memory,
// the global resource file installed beside the library) and the
// process-wide text resources every imported text document refers to.
#pragma once

#include <cstdint>

#include "TXKVirtualFile.h"

class GXLStream;

namespace TXK {
class DocumentResources;
class DocumentSettings;
}  // namespace TXK

namespace PixmoorReader {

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

}  // namespace PixmoorReader
