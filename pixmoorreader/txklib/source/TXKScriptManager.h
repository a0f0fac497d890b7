// One font per script for the whole process, for text of a script that has
// no usable font of its own; found or added in the resources of the
// document that asks. Not locked: the engine runs on one thread.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKResource.h"
#include "TXKVirtualFont.h"

namespace TXK {

class DocumentResources;

class ScriptManager {
public:
  struct ScriptInfo {
    ConstAutoResource<VirtualFont> font;
  };
  static constexpr std::int32_t kScriptCount = 37;

  // The font of script s in these resources (empty when none can be made).
  static ConstAutoResource<VirtualFont> FontForScript(std::int32_t script, DocumentResources& resources);
  // Deletes the cache (the engine's shut-down).
  static void Terminate();
  // The font-engine script code asked for a script index.
  static std::int32_t EngineScriptCode(std::int32_t script);
  // The cached entry of a script (tests); null before the cache is made.
  static const ScriptInfo* Entry(std::int32_t script);
};

}  // namespace TXK
