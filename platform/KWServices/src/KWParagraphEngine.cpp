// The Glyphra paragraph engine: one line shaped with HarfBuzz, style run by
// style run and level run by level run, in the fonts, sizes and features
// the style client answers, with the client's pair kerning, tracking and
// special characters, tab stops, and the runs in visual order.
#include "KWServices/KWGlyphraStyleClient.h"
#include "KWServices/KWServices.h"
#include "KWServices/KWSubstitutionLog.h"
#include "KWShapingFonts.h"
#include "Win32/ModuleFiles.h"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace {

// ---- fonts ------------------------------------------------------------------------

struct FontCache {
  std::mutex lock;
  std::map<std::pair<std::string, std::string>, hb_font_t*> fonts;
};
FontCache& Fonts() {
  static auto* cache = new FontCache;
  return *cache;
}

// The face of a file: the one whose PostScript name the access gives when
// the file holds several.
hb_face_t* OpenFace(hb_blob_t* blob, const std::string& postScriptName) {
  const unsigned int faces = hb_face_count(blob);
  if (faces > 1 && !postScriptName.empty()) {
    for (unsigned int i = 0; i < faces; ++i) {
      hb_face_t* face = hb_face_create(blob, i);
      char name[256] = {};
      unsigned int size = sizeof name;
      hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
      if (postScriptName == name) return face;
      hb_face_destroy(face);
    }
  }
  return hb_face_create(blob, 0);
}

// A counted HarfBuzz font for a dictionary, at its units per em, opened
// from the file the font access names; null when there is none.
hb_font_t* ShapingFont(void* dict) {
  IKWFontAccess* access = KWServicesFontAccess();
  if (!access || !dict || access->KWGetNumPaths(dict) < 1) return nullptr;
  KWPath path;
  if (access->KWGetNthPath(dict, 0, &path) != 0 || path.path.empty()) return nullptr;
  char ps[256] = {};
  if (!access->KWGetPostScriptName(dict, ps, int32_t(sizeof ps))) ps[0] = 0;
  std::pair<std::string, std::string> key{Win32::PathToUtf8(path.path), ps};
  if (key.first.empty()) return nullptr;
  FontCache& cache = Fonts();
  std::lock_guard<std::mutex> g(cache.lock);
  auto it = cache.fonts.find(key);
  if (it == cache.fonts.end()) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(key.first.c_str());
    if (!blob) return nullptr;
    hb_face_t* face = OpenFace(blob, key.second);
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    it = cache.fonts.emplace(key, font).first;
  }
  return hb_font_reference(it->second);
}

// ---- languages and scripts ----------------------------------------------------------

// World-ready language codes carry the language in their low byte.
hb_language_t LanguageOf(int32_t code) {
  static const std::map<int32_t, const char*> kTags = {
      {1, "ar"},  {3, "sq"},  {5, "bg"},  {6, "bg"},  {7, "ca"},  {8, "zh"},  {9, "hr"},  {10, "cs"},
      {11, "da"}, {12, "nl"}, {13, "en"}, {14, "et"}, {16, "fa"}, {17, "fi"}, {18, "fr"}, {19, "de"},
      {20, "el"}, {21, "he"}, {22, "hu"}, {23, "is"}, {25, "it"}, {26, "ja"}, {28, "lv"}, {29, "lt"},
      {30, "nb"}, {31, "pl"}, {32, "pt"}, {33, "ro"}, {34, "ru"}, {35, "sk"}, {36, "sl"}, {37, "sr"},
      {38, "es"}, {39, "sv"}, {40, "th"}, {41, "tr"}, {42, "uk"}, {64, "vi"}, {65, "lo"}};
  auto it = kTags.find(code & 0xFF);
  return it == kTags.end() ? HB_LANGUAGE_INVALID : hb_language_from_string(it->second, -1);
}

bool IsWeakScript(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN || s == HB_SCRIPT_INVALID;
}

uint32_t CodePointAt(const std::vector<uint16_t>& text, size_t i) {
  const uint16_t u = text[i];
  if (U16_IS_LEAD(u) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) return U16_GET_SUPPLEMENTARY(u, text[i + 1]);
  return u;
}

hb_tag_t HarfBuzzTag(uint32_t lowFirst) {
  return HB_TAG(lowFirst & 0xFF, (lowFirst >> 8) & 0xFF, (lowFirst >> 16) & 0xFF, (lowFirst >> 24) & 0xFF);
}

// ---- the line as it is shaped -----------------------------------------------------------

// The client's answer for one character.
struct Special {
  int32_t kind = 0;
  int32_t glyph = 0;
  float width = 0;
};

struct Glyph {
  int32_t id = 0;
  float advance = 0;
  float dx = 0;
  float dy = 0;
  uint32_t cluster = 0;  // line offset of the cluster's first unit
  bool tab = false;
  bool inked = false;    // a non-zero shaped advance
  bool mark = false;     // the font's glyph class says mark
  bool upright = false;  // stands upright in a vertical line
  // The font's own kerning moves this glyph: HarfBuzz, shaping with 'kern'
  // on, placed it otherwise (asked only of pieces that hold marks).
  bool fontKerns = false;
};

// A stretch of one style run, one level and one script, in logical order.
struct Piece {
  int32_t start = 0;
  int32_t end = 0;
  int32_t styleRun = 0;  // 0: no style run covers it
  uint8_t level = 0;
  hb_script_t script = HB_SCRIPT_INVALID;
  void* dict = nullptr;
  std::vector<Glyph> glyphs;  // visual order
};

// One cluster in logical order: its piece and its glyph span there.
struct Cluster {
  size_t piece;
  size_t first;
  size_t last;
};

constexpr float kTabEpsilon = 0.005f;

}  // namespace

void KWServices::detail::ReleaseShapingFonts() {
  FontCache& cache = Fonts();
  std::lock_guard<std::mutex> g(cache.lock);
  for (auto& [key, font] : cache.fonts) hb_font_destroy(font);
  cache.fonts.clear();
}

struct KWParagraphEngine::State {
  // Given.
  int32_t attributes = 0;
  float spacing[kSpacingValues] = {};
  float width = 0;
  std::vector<uint16_t> text;
  std::vector<uint32_t> leading;
  std::vector<uint32_t> trailing;
  std::vector<uint8_t> levels;
  bool rightToLeft = false;
  GlyphraStyleClientControl* client = nullptr;
  struct StyleRun {
    int32_t run, offset, length;
  };
  std::vector<StyleRun> styleRuns;
  bool vertical = false;
  std::vector<int32_t> sideways;  // style runs set sideways in a vertical line
  std::vector<KWGlyphraTabStop> tabs;
  float defaultTab = 0;
  float defaultOrigin = 0;
  int32_t mode = 0;

  // Results.
  std::vector<KWGlyphRecord> records;
  std::vector<float> diacX, diacY, left;
  std::vector<KWGlyphraRun> runs;
  size_t nextRun = 0;
  float composedWidth = 0;
  float trailingWidth = 0;
  SubstitutionLog log;

  void ClearResults() {
    records.clear();
    diacX.clear();
    diacY.clear();
    left.clear();
    runs.clear();
    nextRun = 0;
    composedWidth = trailingWidth = 0;
    log.BuildFromClusters(nullptr, 0, int32_t(text.size()));
  }

  std::vector<Piece> Itemize() const;
  void Shape(Piece& piece, const std::vector<uint16_t>& full, const std::vector<Special>& specials) const;
  void Kern(std::vector<Piece>& pieces) const;
  float NextStop(float pen) const;
  void PlaceTabs(std::vector<Glyph*>& visual) const;
  void Compose();
};

// Pieces: changes of style run, level and script. Common and inherited
// characters take the script before them, or after them at a stretch's start.
std::vector<Piece> KWParagraphEngine::State::Itemize() const {
  const int32_t n = int32_t(text.size());
  std::vector<int32_t> runOf(size_t(n), 0);
  for (auto it = styleRuns.rbegin(); it != styleRuns.rend(); ++it) {
    const int32_t s = std::clamp(it->offset, 0, n), e = std::clamp(it->offset + std::max(it->length, 0), s, n);
    for (int32_t i = s; i < e; ++i) runOf[size_t(i)] = it->run;
  }
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(size_t(n), HB_SCRIPT_INVALID);
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0 && U16_IS_TRAIL(text[size_t(i)]) && U16_IS_LEAD(text[size_t(i - 1)])) {
      scripts[size_t(i)] = scripts[size_t(i - 1)];
      continue;
    }
    scripts[size_t(i)] = hb_unicode_script(unicode, CodePointAt(text, size_t(i)));
  }
  auto sameStretch = [&](int32_t a, int32_t b) {
    return runOf[size_t(a)] == runOf[size_t(b)] && levels[size_t(a)] == levels[size_t(b)];
  };
  for (int32_t i = 1; i < n; ++i)
    if (IsWeakScript(scripts[size_t(i)]) && sameStretch(i - 1, i)) scripts[size_t(i)] = scripts[size_t(i - 1)];
  for (int32_t i = n - 2; i >= 0; --i)
    if (IsWeakScript(scripts[size_t(i)]) && sameStretch(i, i + 1)) scripts[size_t(i)] = scripts[size_t(i) + 1];

  std::vector<Piece> pieces;
  for (int32_t i = 0; i < n;) {
    int32_t j = i + 1;
    while (j < n && sameStretch(i, j) && scripts[size_t(j)] == scripts[size_t(i)]) ++j;
    Piece p;
    p.start = i;
    p.end = j;
    p.styleRun = runOf[size_t(i)];
    p.level = levels[size_t(i)];
    p.script = IsWeakScript(scripts[size_t(i)]) ? HB_SCRIPT_INVALID : scripts[size_t(i)];
    pieces.push_back(std::move(p));
    i = j;
  }
  return pieces;
}

void KWParagraphEngine::State::Shape(Piece& piece, const std::vector<uint16_t>& full,
                                     const std::vector<Special>& specials) const {
  const int32_t r = piece.styleRun;
  float h = 0, v = 0;
  piece.dict = client->GetFontDictionary(r, &h, &v);
  client->GetSizes(r, &h, &v);
  hb_font_t* font = ShapingFont(piece.dict);
  const bool rtl = (piece.level & 1) != 0;
  const bool upright = vertical && std::find(sideways.begin(), sideways.end(), r) == sideways.end();

  if (!font) {
    // No font to shape with: one empty glyph per character keeps the mapping whole.
    for (int32_t i = piece.start; i < piece.end; ++i)
      piece.glyphs.push_back(Glyph{0, 0, 0, 0, uint32_t(i), specials[size_t(i)].kind == kGlyphraSpecialTab, false});
    if (rtl) std::reverse(piece.glyphs.begin(), piece.glyphs.end());
    return;
  }

  std::vector<hb_feature_t> features;
  auto add = [&](hb_tag_t tag, uint32_t value) {
    features.push_back(hb_feature_t{tag, value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  };
  const int32_t count = client->GetFeatureCount(r);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t tag = 0;
    int32_t value = -1;
    client->GetFeature(r, i, &tag, &value);
    if (tag != 0) add(HarfBuzzTag(tag), value < 0 ? 1u : uint32_t(value));
  }
  if (!client->GetLigatures(r)) {
    add(HB_TAG('l', 'i', 'g', 'a'), 0);
    add(HB_TAG('c', 'l', 'i', 'g'), 0);
  }
  // Kashidas only lengthen justified lines, and lines are not widened here.
  (void)client->GetKashidasOff(r);
  switch (client->GetFontCaps(r)) {
    case 1: add(HB_TAG('s', 'm', 'c', 'p'), 1); break;
    case 2:
      add(HB_TAG('c', 'a', 's', 'e'), 1);
      add(HB_TAG('c', 'p', 's', 'p'), 1);
      break;
    case 3:
      add(HB_TAG('s', 'm', 'c', 'p'), 1);
      add(HB_TAG('c', '2', 's', 'c'), 1);
      break;
    default: break;
  }
  // Every kerning comes from the client's pair kerning.
  add(HB_TAG('k', 'e', 'r', 'n'), 0);

  const int32_t lead = int32_t(leading.size());
  const hb_language_t language = LanguageOf(client->GetLanguageCode(r));
  auto shaped = [&]() {
    hb_buffer_t* b = hb_buffer_create();
    hb_buffer_add_utf16(b, full.data(), int(full.size()), unsigned(lead + piece.start), int(piece.end - piece.start));
    hb_buffer_set_direction(b, upright ? HB_DIRECTION_TTB : rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (piece.script != HB_SCRIPT_INVALID) hb_buffer_set_script(b, piece.script);
    hb_buffer_set_language(b, language);
    hb_shape(font, b, features.data(), unsigned(features.size()));
    return b;
  };
  hb_buffer_t* buffer = shaped();

  hb_face_t* face = hb_font_get_face(font);
  const float upem = float(std::max(1u, hb_face_get_upem(face)));
  const float sx = h / upem, sy = v / upem;
  const float tracking = client->GetTracking(r) * h;
  (void)client->GetDiacriticPosition(r);  // placement as the font's marks give it
  float markX = 0, markY = 0;
  client->GetDiacriticOffsets(r, &markX, &markY);
  (void)client->GetRotationAngle(r);  // glyphs are placed upright along the line

  unsigned int length = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &length);
  for (unsigned int k = 0; k < length; ++k) {
    Glyph g;
    g.id = int32_t(infos[k].codepoint);
    g.cluster = infos[k].cluster - uint32_t(lead);
    if (upright) {
      // Down the line by the vertical advance. HarfBuzz's offsets place the
      // glyph's horizontal origin (where its outline is drawn from) against
      // the pen on the line's middle; they are given as a turned run's
      // are: dx down the line, dy to the left of it.
      g.advance = -float(positions[k].y_advance) * sy;
      g.dx = -float(positions[k].y_offset) * sy;
      g.dy = -float(positions[k].x_offset) * sx;
      g.inked = positions[k].y_advance != 0;
      g.upright = true;
    } else {
      g.advance = float(positions[k].x_advance) * sx;
      g.dx = float(positions[k].x_offset) * sx;
      g.dy = -float(positions[k].y_offset) * sy;
      g.inked = positions[k].x_advance != 0;
    }
    g.mark = hb_ot_layout_get_glyph_class(face, infos[k].codepoint) == HB_OT_LAYOUT_GLYPH_CLASS_MARK;
    if (g.mark) {
      g.dx += markX;
      g.dy += markY;
    }
    const Special& special = specials[std::min<size_t>(g.cluster, specials.size() - 1)];
    const bool alone = (k == 0 || infos[k - 1].cluster != infos[k].cluster) &&
                       (k + 1 == length || infos[k + 1].cluster != infos[k].cluster);
    if (alone && special.kind == kGlyphraSpecialSizedSpace) {
      g.id = special.glyph;
      g.advance = special.width;
      g.dx = g.dy = 0;
    }
    g.tab = special.kind == kGlyphraSpecialTab;
    piece.glyphs.push_back(g);
  }
  // Whether a font kerns a pair across a mark on its first glyph depends on
  // its kerning lookups (some pass over marks, some stop at them): the
  // pieces that hold marks are shaped once more with 'kern' on, and the
  // glyphs HarfBuzz then moves are the ones the font kerns.
  const bool marks = std::any_of(piece.glyphs.begin(), piece.glyphs.end(), [](const Glyph& g) { return g.mark; });
  if (marks && piece.glyphs.size() == length) {
    for (hb_feature_t& f : features)
      if (f.tag == HB_TAG('k', 'e', 'r', 'n')) f.value = 1;
    hb_buffer_t* kerned = shaped();
    unsigned int n = 0;
    const hb_glyph_info_t* kernedInfos = hb_buffer_get_glyph_infos(kerned, &n);
    const hb_glyph_position_t* kernedPositions = hb_buffer_get_glyph_positions(kerned, &n);
    if (n == length)
      for (unsigned int k = 0; k < n; ++k)
        piece.glyphs[k].fontKerns =
            kernedInfos[k].codepoint == infos[k].codepoint && (kernedPositions[k].x_advance != positions[k].x_advance ||
                                                               kernedPositions[k].x_offset != positions[k].x_offset);
    hb_buffer_destroy(kerned);
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);

  // Tracking follows every cluster: on its visually last glyph.
  if (tracking != 0)
    for (size_t k = 0; k < piece.glyphs.size(); ++k)
      if (k + 1 == piece.glyphs.size() || piece.glyphs[k + 1].cluster != piece.glyphs[k].cluster)
        piece.glyphs[k].advance += tracking;
}

// Pair kerning between clusters that follow each other in logical order at
// one level, asked of the client with the facing glyphs; the amount goes
// between the two clusters.
void KWParagraphEngine::State::Kern(std::vector<Piece>& pieces) const {
  std::vector<Cluster> clusters;
  std::vector<uint8_t> levelOf;
  for (size_t p = 0; p < pieces.size(); ++p) {
    const std::vector<Glyph>& gs = pieces[p].glyphs;
    std::vector<Cluster> own;
    for (size_t k = 0; k < gs.size();) {
      size_t e = k;
      while (e + 1 < gs.size() && gs[e + 1].cluster == gs[k].cluster) ++e;
      own.push_back(Cluster{p, k, e});
      k = e + 1;
    }
    if (pieces[p].level & 1) std::reverse(own.begin(), own.end());
    for (const Cluster& c : own) {
      clusters.push_back(c);
      levelOf.push_back(pieces[p].level);
    }
  }
  auto facing = [&](const Cluster& c, bool fromLeft) {
    const std::vector<Glyph>& gs = pieces[c.piece].glyphs;
    if (fromLeft) {
      for (size_t k = c.first; k <= c.last; ++k)
        if (gs[k].inked) return gs[k].id;
      return gs[c.first].id;
    }
    for (size_t k = c.last + 1; k-- > c.first;)
      if (gs[k].inked) return gs[k].id;
    return gs[c.last].id;
  };
  // A mark on the first cluster's glyph stands between the pair unless the
  // font's kerning passes over it (HarfBuzz's shaping with 'kern' on moved
  // the cluster's glyphs).
  auto markStopsKerning = [&](const Cluster& c) {
    const std::vector<Glyph>& gs = pieces[c.piece].glyphs;
    bool mark = false, kerns = false;
    for (size_t k = c.first; k <= c.last; ++k) {
      mark = mark || gs[k].mark;
      kerns = kerns || gs[k].fontKerns;
    }
    return mark && !kerns;
  };
  for (size_t i = 0; i + 1 < clusters.size(); ++i) {
    const Cluster &a = clusters[i], &b = clusters[i + 1];
    Piece &pa = pieces[a.piece], &pb = pieces[b.piece];
    if (levelOf[i] != levelOf[i + 1] || pa.styleRun == 0 || pb.styleRun == 0) continue;
    if (pa.glyphs[a.first].tab || pb.glyphs[b.first].tab) continue;
    // The client's pairs are horizontal: upright glyphs of a vertical line
    // take none (HarfBuzz kerns them only with the font's 'vkrn', off by default).
    if (pa.glyphs[a.first].upright || pb.glyphs[b.first].upright) continue;
    if (markStopsKerning(a)) continue;
    const bool rtl = (levelOf[i] & 1) != 0;
    // Left to right: a's right edge faces b's left edge; right to left the other way.
    const int32_t g1 = facing(a, rtl), g2 = facing(b, !rtl);
    float x = 0, y = 0;
    if (!client->GetPairKerning(pa.styleRun, g1, pb.styleRun, g2, rtl, &x, &y, pa.dict, pb.dict)) continue;
    if (rtl)
      pb.glyphs[b.last].advance += x;
    else
      pa.glyphs[a.last].advance += x;
  }
}

// The first stop beyond the pen: the given stops, then the default ones.
float KWParagraphEngine::State::NextStop(float pen) const {
  for (const KWGlyphraTabStop& stop : tabs)
    if (stop.position > pen + kTabEpsilon) return stop.position;
  if (defaultTab > 0) {
    float k = std::floor((pen - defaultOrigin) / defaultTab) + 1;
    float p = defaultOrigin + k * defaultTab;
    if (p <= pen + kTabEpsilon) p += defaultTab;
    return p;
  }
  return pen;
}

// Tabs move the pen to the next stop, measured from the line's start edge:
// the left one, or the right one in a right-to-left paragraph.
void KWParagraphEngine::State::PlaceTabs(std::vector<Glyph*>& visual) const {
  float pen = 0;
  auto visit = [&](Glyph& g, bool firstOfTab) {
    if (g.tab) {
      if (firstOfTab) {
        const float stop = NextStop(pen);
        if (stop > pen) g.advance = stop - pen;
      } else {
        g.advance = 0;
      }
    }
    pen += g.advance;
  };
  const size_t n = visual.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t k = rightToLeft ? n - 1 - i : i;
    const size_t before = rightToLeft ? k + 1 : k - 1;
    const bool first = i == 0 || !visual[before]->tab || visual[before]->cluster != visual[k]->cluster;
    visit(*visual[k], first);
  }
}

void KWParagraphEngine::State::Compose() {
  ClearResults();
  const int32_t n = int32_t(text.size());

  std::vector<uint16_t> full;
  full.reserve(leading.size() + text.size() + trailing.size());
  for (uint32_t u : leading) full.push_back(uint16_t(u));
  full.insert(full.end(), text.begin(), text.end());
  for (uint32_t u : trailing) full.push_back(uint16_t(u));

  std::vector<Piece> pieces = Itemize();

  // The client's special characters, asked once per character.
  std::vector<Special> specials(size_t(std::max(n, 1)));
  for (const Piece& p : pieces) {
    if (p.styleRun == 0) continue;
    for (int32_t i = p.start; i < p.end; ++i) {
      if (i > p.start && U16_IS_TRAIL(text[size_t(i)]) && U16_IS_LEAD(text[size_t(i - 1)])) continue;
      const uint32_t c = CodePointAt(text, size_t(i));
      Special& s = specials[size_t(i)];
      s.kind = client->GetSpecialCharacter(p.styleRun, c, &s.glyph, &s.width);
      if (c == 0x0009) s.kind = kGlyphraSpecialTab;
    }
  }

  for (Piece& p : pieces)
    if (p.styleRun != 0) Shape(p, full, specials);
  Kern(pieces);

  // Visual order of the pieces from their levels.
  std::vector<UBiDiLevel> pieceLevels;
  pieceLevels.reserve(pieces.size());
  for (const Piece& p : pieces) pieceLevels.push_back(std::min<UBiDiLevel>(p.level, UBIDI_MAX_EXPLICIT_LEVEL + 1));
  std::vector<int32_t> order(pieces.size());
  if (!pieces.empty()) ubidi_reorderVisual(pieceLevels.data(), int32_t(pieces.size()), order.data());

  std::vector<Glyph*> visual;
  for (int32_t logical : order)
    for (Glyph& g : pieces[size_t(logical)].glyphs) visual.push_back(&g);
  PlaceTabs(visual);

  std::vector<uint32_t> clusters;
  float pen = 0;
  for (const Glyph* g : visual) {
    records.push_back(KWGlyphRecord{g->id, pen, 0});
    diacX.push_back(g->dx);
    diacY.push_back(g->dy);
    left.push_back(0);
    clusters.push_back(g->cluster);
    pen += g->advance;
  }
  composedWidth = pen;

  // Runs in visual order; neighbours of one style run and level are one run.
  int32_t first = 0;
  for (int32_t logical : order) {
    const Piece& p = pieces[size_t(logical)];
    const int32_t count = int32_t(p.glyphs.size());
    if (count == 0) continue;
    if (!runs.empty() && runs.back().styleIndex == p.styleRun && runs.back().embeddingLevel == p.level)
      runs.back().glyphCount += count;
    else
      runs.push_back(KWGlyphraRun{first, count, p.styleRun, (p.level & 1) ? kKWRunRightToLeft : 0, p.level, 0});
    first += count;
  }

  // White space at the logical end: spaces, tabs and the client's sized spaces.
  int32_t tail = n;
  while (tail > 0) {
    const uint16_t u = text[size_t(tail - 1)];
    const int32_t kind = specials[size_t(tail - 1)].kind;
    if (!(u_isUWhiteSpace(u) || kind == kGlyphraSpecialSpace || kind == kGlyphraSpecialTab ||
          (kind == kGlyphraSpecialSizedSpace && u != 0x200B && u != 0xFEFF)))
      break;
    --tail;
  }
  for (const Glyph* g : visual)
    if (int32_t(g->cluster) >= tail) trailingWidth += g->advance;

  log.BuildFromClusters(clusters.data(), int32_t(clusters.size()), n);
}

// ---- the engine's operations ------------------------------------------------------

KWParagraphEngine::KWParagraphEngine() : fState(new State) {}
KWParagraphEngine::~KWParagraphEngine() { delete fState; }

void KWParagraphEngine::Reset(int32_t) {
  ++fResets;
  *fState = State();
}

int32_t KWParagraphEngine::LookupGlyph(void* dict, uint32_t codePoint) {
  IKWFontAccess* access = KWServicesFontAccess();
  if (!access || !dict) return -1;
  void* utf16 = access->KWNewPreDefinedEncoding(13);
  KWGlyphRecord record{-1, 0, 0};
  int32_t count = 1;
  const int32_t result = access->KWGetGlyphIDsForCodePoints(dict, &codePoint, 1, utf16, 0, &record, &count);
  if (utf16) access->KWReleaseEncoding(utf16);
  return result == 0 && count == 1 ? record.glyphID : -1;
}

void KWParagraphEngine::SetParagraph(int32_t attributes, const float* spacing, float width) {
  fState->attributes = attributes;
  for (int32_t i = 0; i < kSpacingValues; ++i) fState->spacing[i] = spacing ? spacing[i] : 0;
  fState->width = width;
}

void KWParagraphEngine::SetText(const uint16_t* text, int32_t count) {
  const size_t n = text && count > 0 ? size_t(count) : 0;
  fState->text.assign(text, text + n);
  fState->levels.assign(n, 0);
}

void KWParagraphEngine::SetLeadingContext(const uint32_t* units, int32_t count) {
  const int32_t n = units ? std::max(count, 0) : 0;
  const int32_t kept = std::min(n, kMaxContext);
  fState->leading.assign(units + (n - kept), units + n);
}

void KWParagraphEngine::SetTrailingContext(const uint32_t* units, int32_t count) {
  const int32_t n = units ? std::max(count, 0) : 0;
  fState->trailing.assign(units, units + std::min(n, kMaxContext));
}

uint8_t* KWParagraphEngine::LevelsBuffer() { return fState->levels.data(); }

void KWParagraphEngine::SetDirection(bool rightToLeft, int32_t) { fState->rightToLeft = rightToLeft; }

void KWParagraphEngine::SetVertical(bool vertical) { fState->vertical = vertical; }

void KWParagraphEngine::SetSidewaysRun(int32_t run) {
  if (run > 0) fState->sideways.push_back(run);
}

void KWParagraphEngine::SetStyleClient(GlyphraStyleClientControl* client) { fState->client = client; }

void KWParagraphEngine::AddStyleRun(int32_t run, int32_t offset, int32_t length) {
  if (run > 0) fState->styleRuns.push_back(State::StyleRun{run, offset, length});
}

void KWParagraphEngine::AddTabStop(int32_t alignment, float position, uint32_t decimal, const uint32_t* leader) {
  KWGlyphraTabStop stop;
  stop.alignment = alignment;
  stop.position = position;
  stop.decimal = decimal;
  for (const uint32_t* u = leader; u && *u; ++u) stop.leader.push_back(*u);
  fState->tabs.push_back(std::move(stop));
}

void KWParagraphEngine::SetDefaultTabs(float width, float origin) {
  fState->defaultTab = width;
  fState->defaultOrigin = origin;
}

int32_t KWParagraphEngine::Compose(int32_t mode) {
  fState->mode = mode;
  if (!fState->client) {
    fState->ClearResults();
    return KWServices::kErrBadParameter;
  }
  try {
    fState->Compose();
  } catch (const std::bad_alloc&) {
    fState->ClearResults();
    return KWServices::kErrOutOfMemory;
  }
  return KWServices::kOK;
}

int32_t KWParagraphEngine::GetGlyphCount() const { return int32_t(fState->records.size()); }
const KWGlyphRecord* KWParagraphEngine::GetGlyphRecords() const { return fState->records.data(); }
const float* KWParagraphEngine::GetDiacriticXOffsets() const { return fState->diacX.data(); }
const float* KWParagraphEngine::GetDiacriticYOffsets() const { return fState->diacY.data(); }
const float* KWParagraphEngine::GetLeftOffsets() const { return fState->left.data(); }
float KWParagraphEngine::GetComposedWidth() const { return fState->composedWidth; }
float KWParagraphEngine::GetTrailingWidth() const { return fState->trailingWidth; }
float KWParagraphEngine::GetVerticalOffset(int32_t) const { return 0; }

bool KWParagraphEngine::NextRun(KWGlyphraRun* run, bool) {
  if (!run || fState->nextRun >= fState->runs.size()) return false;
  *run = fState->runs[fState->nextRun++];
  return true;
}

SubstitutionLog& KWParagraphEngine::GetSubstitutionLog() { return fState->log; }

int32_t KWParagraphEngine::GetParagraphAttributes() const { return fState->attributes; }
const float* KWParagraphEngine::GetSpacingValues() const { return fState->spacing; }
float KWParagraphEngine::GetParagraphWidth() const { return fState->width; }
int32_t KWParagraphEngine::GetComposeMode() const { return fState->mode; }
const std::vector<KWGlyphraTabStop>& KWParagraphEngine::GetTabStops() const { return fState->tabs; }
float KWParagraphEngine::GetDefaultTabWidth() const { return fState->defaultTab; }
float KWParagraphEngine::GetDefaultTabOrigin() const { return fState->defaultOrigin; }
const std::vector<uint32_t>& KWParagraphEngine::GetLeadingContext() const { return fState->leading; }
const std::vector<uint32_t>& KWParagraphEngine::GetTrailingContext() const { return fState->trailing; }
