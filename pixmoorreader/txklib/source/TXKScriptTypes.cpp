#include "TXKScriptTypes.h"

#include "Win32/Language.h"

namespace TXK {

namespace {

struct Row {
  std::int32_t input, fromEngine, toEngine, toServices, fromServices;
};

// Inputs 9 to 24 map to themselves in every column.
constexpr Row kRows[] = {
    {1, 1, 1, 1, 1},      {2, 2, 2, 2, 2},    {3, 4, 25, 25, 4},    {4, 5, 3, 3, 5},     {5, 6, 4, 4, 6},
    {6, 7, 5, 5, 7},      {7, 8, 6, 6, 8},    {8, 0, 7, 7, 0},      {25, 3, 26, 26, 3},  {26, 25, 27, 27, 25},
    {27, 26, 28, 28, 26}, {28, 27, 0, 0, 27}, {29, 29, 29, 29, 29}, {30, 31, 0, 81, 31}, {31, 5, 30, 30, 0},
    {32, 0, 0, 79, 0},    {33, 0, 0, 82, 0},  {34, 0, 0, 83, 0},    {35, 0, 0, 84, 0},   {36, 0, 0, 85, 0},
    {79, 0, 0, 0, 32},    {81, 0, 0, 0, 30},  {82, 0, 0, 0, 33},    {83, 0, 0, 0, 34},   {84, 0, 0, 0, 35},
    {85, 0, 0, 0, 36},
};

template <class Column>
std::int32_t Convert(std::int32_t input, Column column) {
  if (input >= 9 && input <= 24) return input;
  for (const Row& r : kRows)
    if (r.input == input) return column(r);
  return 0;
}

}  // namespace

ScriptType ScriptTypeFromEngineScript(std::int32_t s) {
  return Convert(s, [](const Row& r) { return r.fromEngine; });
}
std::int32_t ScriptTypeToEngineScript(ScriptType s) {
  return Convert(s, [](const Row& r) { return r.toEngine; });
}
std::int32_t ScriptTypeToServicesScript(ScriptType s) {
  return Convert(s, [](const Row& r) { return r.toServices; });
}
ScriptType ScriptTypeFromServicesScript(std::int32_t s) {
  return Convert(s, [](const Row& r) { return r.fromServices; });
}

ScriptType ScriptTypeFromLanguage(std::uint16_t language) {
  const unsigned primary = language & 0x3FF;
  const unsigned sub = language >> 10;
  switch (primary) {
    case 0x11: return 1;
    case 0x04: return sub == 2 || sub == 4 ? 3 : 2;
    case 0x12: return 4;
    case 0x01:
    case 0x20:
    case 0x29:
    case 0x59:
    case 0x60: return 5;
    case 0x3E: return sub == 2 ? 5 : 0;
    case 0x0D: return 6;
    case 0x08: return 7;
    case 0x02:
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x2C:
    case 0x2F:
    case 0x3F:
    case 0x43:
    case 0x44: return 8;
    case 0x1A: return sub == 3 ? 8 : 29;
    case 0x39:
    case 0x4E:
    case 0x4F:
    case 0x57:
    case 0x61: return 9;
    case 0x46: return 10;
    case 0x47: return 11;
    case 0x48: return 12;
    case 0x45:
    case 0x4D:
    case 0x58: return 13;
    case 0x49: return 14;
    case 0x4A: return 15;
    case 0x4B: return 16;
    case 0x4C: return 17;
    case 0x1E: return 21;
    case 0x37: return 23;
    case 0x2B: return 24;
    case 0x51: return 25;
    case 0x50: return 26;
    case 0x05:
    case 0x0E:
    case 0x15:
    case 0x18:
    case 0x1B:
    case 0x24: return 29;
    case 0x1F: return 30;
    case 0x2A: return 31;
    case 0x25:
    case 0x26:
    case 0x27: return 36;
    default: return 0;
  }
}

ScriptType GetUserScriptType() { return ScriptTypeFromLanguage(GetUserDefaultLangID()); }

ScriptType GetKeyboardScriptType() {
  return ScriptTypeFromLanguage(static_cast<std::uint16_t>(GetKeyboardLayout(0) & 0xFFFF));
}

bool IsBelowDelete(unsigned short c) { return c < 0x7F; }

bool IsInvisibleCharacter(unsigned short c) {
  return c <= 0x20 || c == 0xA0 || c == 0xAD || (c >= 0x2000 && c <= 0x200D) || c == 0x2011;
}

}  // namespace TXK
