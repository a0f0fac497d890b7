#include "TextResources.h"

namespace PixmoorReader {

namespace {
bool engineUsed = false;
}  // namespace

bool VirtualFileAdapter::IsAtEnd() { return true; }
std::int32_t VirtualFileAdapter::Read(void*, std::int32_t) { return 0; }
std::int32_t VirtualFileAdapter::Write(const void*, std::int32_t) { return 0; }
std::int32_t VirtualFileAdapter::GetSize() { return 0; }

// Nothing is loaded yet: text layers import without the engine.
void LoadGlobalTextResources() {}
void ReleaseGlobalTextResources() { engineUsed = false; }
TXK::DocumentResources* GlobalTextResources() { return nullptr; }
TXK::DocumentSettings* GlobalTextSettings() { return nullptr; }
void MarkTextEngineUsed() { engineUsed = true; }
bool TextEngineUsed() { return engineUsed; }

}  // namespace PixmoorReader
