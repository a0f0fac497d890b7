// Live objects, faces and the installed-font list.
#include "TypewellObjects.h"

#include "Typewell/TypewellTesting.h"

#include <fontconfig/fontconfig.h>
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <sys/stat.h>
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_set>

namespace Typewell::detail {

namespace {

std::mutex& LiveLock() {
  static std::mutex m;
  return m;
}
// The set is allocated once and never freed, so objects dropped during static destruction at exit
// still find it.
std::unordered_set<Object*>& LiveSet() {
  static auto* s = new std::unordered_set<Object*>;
  return *s;
}

std::mutex& TraceLock() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& TraceLines() {
  static auto* v = new std::vector<std::string>;
  return *v;
}
void Note(const std::string& line) {
  std::lock_guard<std::mutex> g(TraceLock());
  TraceLines().push_back(line);
}

// Initialised on first use and kept for the life of the process. A failed start is remembered as
// null, and Face::Get then marks its face as failed.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}
// FreeType's library object is not thread-safe for face creation.
std::mutex& LibraryLock() {
  static std::mutex m;
  return m;
}

}  // namespace

void RegisterLive(Object* o) {
  std::lock_guard<std::mutex> g(LiveLock());
  LiveSet().insert(o);
}

// Counts the objects that left the live set: a thread's memo of objects it
// found live holds only while no object has died since.
std::atomic<uint64_t>& Deaths() {
  static std::atomic<uint64_t> n{0};
  return n;
}

// Turns an untrusted handle into an object, or null when it is not in the live set or has another
// kind. It takes no reference, so the caller must hold one for as long as it uses the result.
Object* Live(void* p, Kind k) {
  if (!p) return nullptr;
  // The few objects a thread asks about call after call (an instance, its
  // dictionary) are answered without the lock.
  struct Known {
    void* p = nullptr;
    Kind k{};
    uint64_t deaths = 0;
  };
  thread_local Known known[4];
  thread_local unsigned next = 0;
  // Read before the lock on purpose. If an object dies between this load and the store into the
  // memo, the entry carries an older count and simply misses next time. An address can be reused
  // only after a death, which raises the count, so an old entry cannot vouch for a new object.
  const uint64_t deaths = Deaths().load(std::memory_order_acquire);
  for (const Known& m : known)
    if (m.p == p && m.k == k && m.deaths == deaths) return static_cast<Object*>(p);
  std::lock_guard<std::mutex> g(LiveLock());
  auto* o = static_cast<Object*>(p);
  // Membership is tested first because the pointer may be stale: kind may be read only once the
  // address is known to be live.
  if (!LiveSet().count(o) || o->kind != k) return nullptr;
  // Four slots filled in rotation: the fifth distinct lookup overwrites the first. Failed lookups
  // are not remembered.
  known[next++ % 4] = Known{p, k, deaths};
  return o;
}

// Adds a reference under the same lock Drop uses, so an object cannot reach zero between the
// membership test and the increment. Null or an unknown pointer gives null and changes nothing.
void* Retain(void* p) {
  if (!p) return nullptr;
  std::lock_guard<std::mutex> g(LiveLock());
  auto* o = static_cast<Object*>(p);
  if (!LiveSet().count(o)) return nullptr;
  o->refs.fetch_add(1);
  return o;
}

// Gives back one reference; null and pointers no longer in the live set are ignored. The last one
// removes the object from the set before it is deleted, so Live and Retain stop finding it first.
void Drop(void* p) {
  if (!p) return;
  Object* dead = nullptr;
  {
    std::lock_guard<std::mutex> g(LiveLock());
    auto* o = static_cast<Object*>(p);
    if (!LiveSet().count(o)) return;
    if (o->refs.fetch_sub(1) == 1) {
      LiveSet().erase(o);
      // Makes the memo entries of all threads in Live miss, so their next lookup goes back to the
      // set.
      Deaths().fetch_add(1, std::memory_order_acq_rel);
      dead = o;
    }
  }
  // The destructors below call Drop again, and LiveLock is not recursive: deleting under it would
  // deadlock.
  delete dead;  // outside the lock: a dictionary drops its shadow
}

Face::~Face() {
  // Runs while the FreeType face is still open, before FT_Done_Face releases it.
  DestroyShaping(*this);
  if (face) {
    std::lock_guard<std::mutex> g(LibraryLock());
    FT_Done_Face(face);
  }
}

// Opens the face on first use. Later calls return through the atomic pointer without locking; the
// release store pairs with the acquire load, so a thread that sees the pointer sees a fully opened
// face. Lock order is the face's own lock, then LibraryLock.
FT_Face Face::Get() {
  if (FT_Face f = opened.load(std::memory_order_acquire)) return f;
  std::lock_guard<std::mutex> g(lock);
  if (!face && !failed) {
    std::lock_guard<std::mutex> lg(LibraryLock());
    if (!Library() || FT_New_Face(Library(), path.c_str(), index, &face) != 0) {
      face = nullptr;
      // A failure is final for this Face: later calls return null without trying the file again.
      failed = true;
    }
    if (face) opened.store(face, std::memory_order_release);
  }
  return face;
}

FontDict::~FontDict() { Drop(shadow); }
Translator::~Translator() {
  Drop(dict);
  Drop(enc);
}
FontInstance::~FontInstance() {
  Drop(dict);
  Drop(enc);
}

namespace {

// Characters a font must map to count as covering a script.
struct Probe {
  int32_t script;
  std::vector<uint32_t> chars;
};
const std::vector<Probe>& Probes() {
  static const std::vector<Probe> p = {
      {kScriptRoman, {'A', 'Z', 'a', 'z'}},   {kScriptJapanese, {0x3042, 0x30A2, 0x65E5}},
      {kScriptTradChinese, {0x7E41, 0x9AD4}}, {kScriptKorean, {0xAC00, 0xD55C}},
      {kScriptArabic, {0x0627, 0x0628}},      {kScriptHebrew, {0x05D0, 0x05D1}},
      {kScriptGreek, {0x03B1, 0x03A9}},       {kScriptCyrillic, {0x0430, 0x042F}},
      {kScriptDevanagari, {0x0915, 0x093F}},  {kScriptThai, {0x0E01, 0x0E44}},
      {kScriptSimpChinese, {0x7B80, 0x4F53}}, {kScriptCentralEuro, {0x0139, 0x0150}},
      {kScriptVietnamese, {0x01A0, 0x1EA0}},
  };
  return p;
}

int32_t TechnologyOf(FT_Face f) {
  const char* fmt = FT_Get_Font_Format(f);
  std::string s = fmt ? fmt : "";
  // Tested before the format name, so a bitmap-only face is a bitmap whatever its format. Scalable
  // formats not named below fall through to TrueType.
  if (!FT_IS_SCALABLE(f)) return kTechBitmap;
  if (s == "Type 1") return kTechType1;
  if (s == "CID Type 1") return kTechCID;
  if (s == "CFF") {
    FT_Bool cid = 0;
    // A CID-keyed CFF answers its registry; a name-keyed one does not.
    if (FT_HAS_GLYPH_NAMES(f) == 0) cid = 1;
    return cid ? kTechCID : kTechOpenTypeCFF;
  }
  return kTechTrueType;
}

// Returns the first Microsoft entry with this name id, else the first non-empty Macintosh one as
// raw bytes, else an empty string. Language is not considered.
std::string SfntName(FT_Face f, FT_UShort id) {
  FT_UInt n = FT_Get_Sfnt_Name_Count(f);
  std::string mac;
  for (FT_UInt i = 0; i < n; ++i) {
    FT_SfntName nm;
    if (FT_Get_Sfnt_Name(f, i, &nm) != 0 || nm.name_id != id) continue;
    if (nm.platform_id == TT_PLATFORM_MICROSOFT) {
      std::string out;
      // Microsoft names are big-endian UTF-16: bytes 00 41 give 'A', while 00 E9 gives '?'. A
      // surrogate pair gives two '?', and an odd last byte is ignored.
      for (FT_UInt k = 0; k + 1 < nm.string_len; k += 2) {
        uint32_t u = (uint32_t(nm.string[k]) << 8) | nm.string[k + 1];
        if (u < 0x80)
          out += char(u);
        else
          out += '?';
      }
      return out;
    }
    if (nm.platform_id == TT_PLATFORM_MACINTOSH && mac.empty())
      mac.assign(reinterpret_cast<const char*>(nm.string), nm.string_len);
  }
  return mac;
}

std::vector<int32_t> ScriptsOf(FT_Face f) {
  std::vector<int32_t> out;
  for (const auto& p : Probes()) {
    bool all = true;
    // One missing character rules the script out: a font with U+3042 and U+30A2 but no U+65E5 does
    // not pass the Japanese probe.
    for (uint32_t c : p.chars) all = all && FT_Get_Char_Index(f, c) != 0;
    if (all) out.push_back(p.script);
  }
  // Code-page bits name scripts whose probes the cmap may not reach.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
    // The bits can add scripts but never remove one found by probing. A range of 0x00020001 has
    // bits 0 and 17 set and so adds Roman and Japanese if absent. Devanagari and Vietnamese have
    // no entry here and depend on the probes alone.
    const struct {
      int bit;
      int32_t script;
    } bits[] = {{0, kScriptRoman},        {1, kScriptCentralEuro}, {2, kScriptCyrillic},    {3, kScriptGreek},
                {5, kScriptHebrew},       {6, kScriptArabic},      {16, kScriptThai},       {17, kScriptJapanese},
                {18, kScriptSimpChinese}, {19, kScriptKorean},     {20, kScriptTradChinese}};
    for (auto b : bits)
      if ((os2->ulCodePageRange1 >> b.bit) & 1)
        if (std::find(out.begin(), out.end(), b.script) == out.end()) out.push_back(b.script);
  }
  return out;
}

std::vector<std::string> Folders(bool* useDefault) {
  std::vector<std::string> dirs;
  const char* v = std::getenv("QVT_FONT_DIRS");
  *useDefault = v == nullptr;
  // Unset and empty differ: unset selects the system's fonts, while an empty value gives no
  // folders and hence an empty font list.
  if (!v) return dirs;
  std::string s = v;
  size_t start = 0;
  while (start <= s.size()) {
    size_t c = s.find(':', start);
    if (c == std::string::npos) c = s.size();
    // Empty parts are passed over: ":/a::/b" gives "/a" and "/b".
    if (c > start) dirs.push_back(s.substr(start, c - start));
    start = c + 1;
  }
  return dirs;
}

// Names, sizes and times of every file under the folders.
uint64_t FolderSignature(const std::vector<std::string>& dirs) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (const auto& d : dirs) {
    DIR* dir = opendir(d.c_str());
    if (!dir) continue;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) names.push_back(e->d_name);
    closedir(dir);
    // readdir promises no order and the hash depends on order, so without sorting an unchanged
    // folder could look changed.
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      struct stat st {};
      if (stat((d + "/" + n).c_str(), &st) != 0) continue;
      for (char c : n) mix(uint8_t(c));
      mix(uint64_t(st.st_size));
      mix(uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec));
    }
  }
  return h;
}

// Judges by extension alone, in any case ("A.TTF" passes). It decides which unlisted files get a
// trace note, not which fonts are loaded.
bool LooksLikeFontFile(const std::string& n) {
  auto dot = n.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = n.substr(dot + 1);
  for (auto& c : ext) c = char(std::tolower(uint8_t(c)));
  return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc" || ext == "pfb" || ext == "pfa";
}

// The folder of fontconfig's caches of our own font folders:
// QVT_FONT_CACHE_DIR, else qvt/fontconfig under the user's cache.
std::string FontCacheFolder() {
  if (const char* v = std::getenv("QVT_FONT_CACHE_DIR"); v && *v) return v;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') return std::string(x) + "/qvt/fontconfig";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.cache/qvt/fontconfig";
  // With no usable variable the result is empty, and PrivateConfig goes on without a cache folder.
  return {};
}

// Every missing folder of the path, private to the user.
bool MakeFolders(const std::string& path) {
  // Checks each prefix that ends before a slash or at the end: "/a/b" gives "/a", then "/a/b".
  // Starting at 1 avoids an empty prefix for the root.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    struct stat st {};
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    // EEXIST is accepted because another process may create the folder between the stat and this
    // call.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string XmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// A private configuration over our folders, with a cache folder of its own:
// without one fontconfig complains that it has no writable cache and scans
// every font again at each start.
// With `rescan` the folders' caches are dropped first: a file rewritten in
// place leaves its folder's time as it was, which is all fontconfig checks.
FcConfig* PrivateConfig(const std::vector<std::string>& dirs, bool rescan) {
  FcConfig* cfg = FcConfigCreate();
  if (!cfg) return nullptr;
  const std::string cache = FontCacheFolder();
  if (!cache.empty() && cache[0] == '/' && MakeFolders(cache)) {
    // Loaded before the folders are added, because fontconfig looks up the cache folders in this
    // configuration when it unlinks or reads a folder's cache.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + XmlText(cache) + "</cachedir></fontconfig>\n";
    if (!FcConfigParseAndLoadFromMemory(cfg, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue))
      Note("font cache folder refused: " + cache);
  }
  for (const auto& d : dirs) {
    if (rescan) FcDirCacheUnlink(reinterpret_cast<const FcChar8*>(d.c_str()), cfg);
    FcConfigAppFontAddDir(cfg, reinterpret_cast<const FcChar8*>(d.c_str()));
  }
  return cfg;
}

std::shared_ptr<FontList> Enumerate(const std::vector<std::string>& dirs, bool useDefault, bool rescan) {
  auto list = std::make_shared<FontList>();
  FcConfig* cfg = useDefault ? FcInitLoadConfigAndFonts() : PrivateConfig(dirs, rescan);
  std::vector<std::pair<std::string, int32_t>> faces;
  if (cfg) {
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* fs = FcFontList(cfg, pat, os);
    if (fs) {
      for (int i = 0; i < fs->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(fs->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(fs->fonts[i], FC_INDEX, 0, &index);
        // fontconfig keeps a variable font's named instance in the upper 16 bits. Masking leaves
        // the face number, so 0x00010000 and 0x00020000 both become face 0 and are merged below.
        // The path is copied here because the string belongs to the font set destroyed after the
        // loop.
        faces.emplace_back(reinterpret_cast<const char*>(file), index & 0xFFFF);
      }
      FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    FcConfigDestroy(cfg);
  }
  // Files fontconfig refused are noted too, so a damaged font is visible.
  std::set<std::string> listed;
  for (auto& f : faces) listed.insert(f.first);
  for (const auto& d : dirs) {
    DIR* dir = opendir(d.c_str());
    if (!dir) continue;
    while (dirent* e = readdir(dir)) {
      std::string p = d + "/" + e->d_name;
      if (LooksLikeFontFile(e->d_name) && !listed.count(p)) Note("skipped: " + p + " (not a readable font)");
    }
    closedir(dir);
  }
  // Sorting puts duplicates side by side for unique, and gives the list an order that does not
  // depend on fontconfig's.
  std::sort(faces.begin(), faces.end());
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  for (const auto& [path, index] : faces) {
    auto rec = std::make_shared<FontRecord>();
    rec->path = path;
    rec->index = index;
    rec->face = std::make_shared<Face>();
    rec->face->path = path;
    rec->face->index = index;
    // Opens the file now to read its names; the record keeps the Face, so it stays open for later
    // users. A file that fails is noted and left out of the list.
    FT_Face f = rec->face->Get();
    if (!f) {
      Note("skipped: " + path + " (FreeType cannot open it)");
      continue;
    }
    const char* ps = FT_Get_Postscript_Name(f);
    rec->psName = ps ? ps : "";
    rec->family = f->family_name ? f->family_name : "";
    rec->style = f->style_name ? f->style_name : "";
    rec->fullName = SfntName(f, TT_NAME_ID_FULL_NAME);
    if (rec->fullName.empty()) rec->fullName = rec->family + " " + rec->style;
    rec->technology = TechnologyOf(f);
    rec->scripts = ScriptsOf(f);
    list->fonts.push_back(rec);
  }
  return list;
}

struct ListState {
  std::mutex lock;
  std::shared_ptr<const FontList> list;
  std::string env;
  bool envSet = false;
  int32_t stamp = 1;
  std::chrono::steady_clock::time_point checked{};
};
ListState& State() {
  static auto* s = new ListState;
  return *s;
}

}  // namespace

// Returns the shared list, rebuilding it when needed. Folders are checked at most about once a
// second, but a changed QVT_FONT_DIRS takes effect on the next call. The lock is held throughout,
// so other callers wait for a rebuild. A replaced list lives on while someone still holds it.
std::shared_ptr<const FontList> CurrentFonts(int32_t* stamp) {
  ListState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  const char* v = std::getenv("QVT_FONT_DIRS");
  bool envChanged = (v != nullptr) != st.envSet || (v && st.env != v);
  auto now = std::chrono::steady_clock::now();
  bool due = !st.list || envChanged || now - st.checked >= std::chrono::seconds(1);
  if (due) {
    bool useDefault = false;
    auto dirs = Folders(&useDefault);
    // Taken before the fonts are read, so a file changed during the reading shows up as a
    // difference at a later check. For the system's fonts there are no folders to hash, the
    // signature stays constant, and the list is reread only when the variable changes.
    uint64_t sig = FolderSignature(dirs);
    if (!st.list || envChanged || sig != st.list->signature) {
      // The same folders changed since they were read: fontconfig's caches
      // of them may not know it.
      auto fresh = Enumerate(dirs, useDefault, st.list && !envChanged);
      fresh->signature = sig;
      // The first list keeps stamp 1 and each rebuild adds one. At INT32_MAX it wraps to 1, so a
      // stamp is never zero or negative.
      if (st.list) st.stamp = st.stamp == INT32_MAX ? 1 : st.stamp + 1;
      st.list = fresh;
    }
    st.env = v ? v : "";
    st.envSet = v != nullptr;
    st.checked = now;
  }
  if (stamp) *stamp = st.stamp;
  return st.list;
}

}  // namespace Typewell::detail

namespace Typewell::testing {
std::vector<std::string> Trace() {
  std::lock_guard<std::mutex> g(detail::TraceLock());
  return detail::TraceLines();
}
void ClearTrace() {
  std::lock_guard<std::mutex> g(detail::TraceLock());
  detail::TraceLines().clear();
}
int32_t LiveObjects() {
  std::lock_guard<std::mutex> g(detail::LiveLock());
  return int32_t(detail::LiveSet().size());
}
namespace {
std::atomic<bool> gStreamFontFails{false};
std::atomic<int32_t> gTranslatorsMade{0};
std::atomic<int32_t> gRefusedAddRefs{0};
}  // namespace
void FailStreamFont(bool fail) { gStreamFontFails = fail; }
bool StreamFontFails() { return gStreamFontFails; }
int32_t TranslatorsMade() { return gTranslatorsMade; }
void RefuseAddRefs(int32_t n) { gRefusedAddRefs = n; }
}  // namespace Typewell::testing

namespace Typewell::detail {
void CountTranslatorMade() { ++testing::gTranslatorsMade; }
bool AddRefRefused() {
  // Uses up one refusal per call: after RefuseAddRefs(2) two calls return true and the third
  // false. A failed exchange reloads left, so racing threads cannot take the count below zero.
  int32_t left = testing::gRefusedAddRefs.load();
  while (left > 0)
    if (testing::gRefusedAddRefs.compare_exchange_weak(left, left - 1)) return true;
  return false;
}
}  // namespace Typewell::detail
