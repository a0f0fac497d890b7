#include "TXKScriptManager.h"

#include "TXKDocumentResources.h"

namespace TXK {

namespace {

Array<ScriptManager::ScriptInfo>* gScripts = nullptr;

Array<ScriptManager::ScriptInfo>& Scripts() {
  if (!gScripts) {
    gScripts = new Array<ScriptManager::ScriptInfo>(ScriptManager::kScriptCount);
    for (std::int32_t i = 0; i < ScriptManager::kScriptCount; ++i) gScripts->Append(ScriptManager::ScriptInfo());
  }
  return *gScripts;
}

}  // namespace

std::int32_t ScriptManager::EngineScriptCode(std::int32_t s) {
  if (s == 1 || s == 2) return s;
  if (s == 3) return 25;
  if (s >= 4 && s <= 8) return s - 1;
  if (s >= 9 && s <= 24) return s;
  if (s >= 25 && s <= 27) return s + 1;
  if (s == 29) return 29;
  if (s == 31) return 30;
  return 0;
}

ConstAutoResource<VirtualFont> ScriptManager::FontForScript(std::int32_t script, DocumentResources& resources) {
  Array<ScriptInfo>& scripts = Scripts();
  if (script < 0 || script >= kScriptCount) return ConstAutoResource<VirtualFont>();
  ScriptInfo& e = scripts[script];
  FontEngineHandle dict;
  if (e.font.IsSet()) {
    if (e.font.IsFromSet(&resources.FontSet())) return e.font;
    dict = e.font.Get()->GetFontDict();
  } else if (resources.SourceHandle()) {
    resources.SourceHandle()->DefaultFontDictForScript(dict, EngineScriptCode(script));
  }
  if (!dict.IsEmpty()) {
    // The engine's reference on the dictionary while the font is made.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the reference is the point
    const FontEngineHandle held(dict);
    if (!held.IsEmpty()) {
      const Array<Real> none;
      e.font = resources.FindOrAddFont(held, none);
    }
  }
  return e.font;
}

void ScriptManager::Terminate() {
  delete gScripts;
  gScripts = nullptr;
}

const ScriptManager::ScriptInfo* ScriptManager::Entry(std::int32_t script) {
  if (!gScripts || script < 0 || script >= kScriptCount) return nullptr;
  return &(*gScripts)[script];
}

}  // namespace TXK
