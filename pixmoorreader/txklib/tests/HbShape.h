// The shaping reference of the tests: hb-shape's glyphs over a fixture font,
// read from the command's output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace txktest {

// What a shell command prints on its standard output.
inline std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

struct HbGlyph {
  std::int32_t gid, cluster;
  double x, y;
  double advance = 0;   // the x advance, font units
  double yAdvance = 0;  // the y advance (negative down a vertical line)
};

// hb-shape's glyphs, clusters and absolute positions (font units); options
// are passed on as they stand.
inline std::vector<HbGlyph> HbShape(const std::string& font, const std::string& features, const std::string& text,
                                    const std::string& options = "") {
  const std::string out = Output("LC_ALL=C.UTF-8 hb-shape --no-glyph-names " + options + " --features='" + features +
                                 "' '" + font + "' '" + text + "'");
  std::vector<HbGlyph> glyphs;
  double pen = 0, penY = 0;
  const size_t at = out.find('[');
  if (at == std::string::npos) return glyphs;
  std::istringstream in(out.substr(at + 1, out.find(']') - at - 1));
  for (std::string item; std::getline(in, item, '|');) {
    int gid = 0, cluster = 0, dx = 0, dy = 0, ax = 0, ay = 0;
    if (item.find('@') != std::string::npos)
      std::sscanf(item.c_str(), "%d=%d@%d,%d+%d,%d", &gid, &cluster, &dx, &dy, &ax, &ay);
    else
      std::sscanf(item.c_str(), "%d=%d+%d,%d", &gid, &cluster, &ax, &ay);
    glyphs.push_back({gid, cluster, pen + dx, penY + dy, double(ax), double(ay)});
    pen += ax;
    penY += ay;
  }
  return glyphs;
}

}  // namespace txktest
