// The lines data/make_world_ready_lines.py writes: each case's settings, its
// UTF-16 text and hb-shape's glyphs for it. The engine's tests and the text
// engine's composition tests read them both.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kwtest {

// One glyph as hb-shape gives it (font units).
struct HbGlyph {
  int32_t g, cl, dx, dy, ax;
};

// hb-shape's JSON: one object per glyph with integer values.
inline std::vector<HbGlyph> ParseHbJson(const std::string& json) {
  std::vector<HbGlyph> glyphs;
  for (size_t open = json.find('{'); open != std::string::npos; open = json.find('{', open + 1)) {
    const std::string object = json.substr(open, json.find('}', open) - open);
    auto value = [&](const char* key) {
      const size_t at = object.find(std::string("\"") + key + "\":");
      return at == std::string::npos ? 0 : std::atoi(object.c_str() + at + std::strlen(key) + 3);
    };
    glyphs.push_back(HbGlyph{value("g"), value("cl"), value("dx"), value("dy"), value("ax")});
  }
  return glyphs;
}

struct WorldReadyLine {
  std::string name;
  std::string font;  // from the font-engine stand-in's folder
  std::string direction;
  int32_t language = 0;
  std::string features;  // the client's, "tag" or "tag=value"; empty: none
  bool ligatures = true;
  int32_t caps = 0;
  std::u16string text;
  std::vector<HbGlyph> glyphs;
};

// Every well-formed line of world_ready_lines.txt in the folder.
inline std::vector<WorldReadyLine> ReadWorldReadyLines(const std::string& folder) {
  std::ifstream in(folder + "/world_ready_lines.txt");
  std::vector<WorldReadyLine> lines;
  for (std::string row; std::getline(in, row);) {
    std::vector<std::string> f;
    std::stringstream s(row);
    for (std::string field; std::getline(s, field, '|');) f.push_back(field);
    if (f.size() != 9) continue;
    WorldReadyLine line{f[0], f[1], f[2], std::stoi(f[3]), f[4], f[5] == "1", std::stoi(f[6]), {}, ParseHbJson(f[8])};
    std::stringstream units(f[7]);
    for (std::string u; units >> u;) line.text.push_back(char16_t(std::stoul(u, nullptr, 16)));
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kwtest
