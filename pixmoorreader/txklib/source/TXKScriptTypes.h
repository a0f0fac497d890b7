// The engine's script numbers, their conversions to the font engine's and
// the world-ready services' numbers, the script of a Windows language
// identifier, and two character tests that sit with them.
#pragma once

#include <cstdint>

namespace TXK {

using ScriptType = std::int32_t;

// Inputs outside a table give 0.
ScriptType ScriptTypeFromEngineScript(std::int32_t engineScript);
std::int32_t ScriptTypeToEngineScript(ScriptType script);
std::int32_t ScriptTypeToServicesScript(ScriptType script);
ScriptType ScriptTypeFromServicesScript(std::int32_t servicesScript);

// Primary language = identifier & 0x3FF, sublanguage = identifier >> 10.
ScriptType ScriptTypeFromLanguage(std::uint16_t language);
// Of the user's default language, and of the keyboard layout's language.
ScriptType GetUserScriptType();
ScriptType GetKeyboardScriptType();

bool IsBelowDelete(unsigned short c);
bool IsInvisibleCharacter(unsigned short c);

}  // namespace TXK
