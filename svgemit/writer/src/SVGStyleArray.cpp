// The style array's texts and the font entries with their glyph lists.
#include "svgwriter/SVGStyleArray.h"

#include "SVGEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using KUX_NS::YWObject;

// Multiplies by 33 and adds the next byte, wrapping in 32 bits: "ab" gives 97 * 33 + 98 = 3299.
// Bytes are read as unsigned so the result doesn't depend on the platform's char. The signed
// result means that large hashes sort as negative numbers. Null and empty text both give 0.
int32_t StyleHash(const char* text, int32_t length) {
  if (!text) return 0;
  if (length < 0) length = int32_t(strlen(text));
  uint32_t h = 0;
  for (int32_t i = 0; i < length; ++i) h = h * 33u + static_cast<unsigned char>(text[i]);
  return int32_t(h);
}

// ---- engine references ----------------------------------------------------------

namespace {
// Null passes through without touching the engine. Otherwise a missing engine table throws, so
// copying a reference can fail.
YWObject EngineAddRef(YWObject o) {
  if (!o) return o;
  return svgengine::Proc<YWObject (*)(YWObject)>(&KUX_NS::GetTypewellBaseProcs, KUX_NS::TypewellBase::kAddRef)(o);
}
// Swallows errors because the destructor of SVGEngineRef calls it, and an exception leaving a
// destructor ends the program.
void EngineRelease(YWObject o) {
  if (!o) return;
  try {
    svgengine::Proc<void (*)(YWObject)>(&KUX_NS::GetTypewellBaseProcs, KUX_NS::TypewellBase::kRelease)(o);
  } catch (...) {
  }
}
}  // namespace

// With `adopt` the object's existing reference is taken over; without it a new one is added.
// Either way this object owes exactly one release.
SVGEngineRef::SVGEngineRef(YWObject object, bool adopt) : fObject(adopt ? object : EngineAddRef(object)) {}
SVGEngineRef::SVGEngineRef(const SVGEngineRef& other) : fObject(EngineAddRef(other.fObject)) {}
SVGEngineRef& SVGEngineRef::operator=(const SVGEngineRef& other) {
  if (this != &other) {
    // The new reference is taken before the old one is dropped. If taking it throws, this object
    // is unchanged, and if both sides hold the same engine object, its count can't fall to zero in
    // between.
    YWObject o = EngineAddRef(other.fObject);
    EngineRelease(fObject);
    fObject = o;
  }
  return *this;
}
SVGEngineRef::~SVGEngineRef() { EngineRelease(fObject); }
// For engine calls that return an object through a pointer. The old reference goes first, since
// the engine's write would overwrite it unreleased; what the engine stores is then owned here.
YWObject* SVGEngineRef::Out() {
  EngineRelease(fObject);
  fObject = nullptr;
  return &fObject;
}

// ---- font entries ------------------------------------------------------------------

void FontEntry::AddKey(uint32_t k) {
  // The set answers whether a key is known while the vector keeps the order of first use: 5, 3, 5
  // leaves 5, 3. A repeat returns early, so the cached array stays valid.
  if (!known_.insert(k).second) return;
  glyphs_.push_back(k);
  keyArrayValid_ = false;
  keyArray_.clear();
}

// Goes through AddKey so that list and set stay in step and repeats drop out. `keys` must not be
// this entry's own list, which is emptied before it is read.
void FontEntry::SetGlyphList(const std::vector<uint32_t>& keys) {
  glyphs_.clear();
  known_.clear();
  keyArrayValid_ = false;
  keyArray_.clear();
  for (uint32_t k : keys) AddKey(k);
}

// Hands out a copy of the list, made on demand. The pointer holds until a new key is added or the
// list is replaced.
const uint32_t* FontEntry::GlyphKeyArray() {
  if (!keyArrayValid_) {
    keyArray_ = glyphs_;
    keyArrayValid_ = true;
  }
  return keyArray_.data();
}

// Asks the engine which glyph the font uses for one UTF-16 unit and records the pair. Horizontal
// and vertical text have separate font instances, as the glyph may differ; each is made at first
// need and kept.
void FontEntry::RecordGlyphUse(char16_t unit, bool vertical) {
  if (!font.Get()) return;
  try {
    SVGEngineRef& instance = instances_[vertical ? 1 : 0];
    if (!instance.Get()) {
      const float identity[6] = {1, 0, 0, 1, 0, 0};
      svgengine::Call(&KUX_NS::GetTypewellFontInstanceProcs, KUX_NS::TypewellFontInstance::kNewFontInstance,
                      instance.Out(), font.Get(), identity, int32_t(vertical ? 1 : 0), YWObject(nullptr),
                      static_cast<const float*>(nullptr), int32_t(0), int32_t(0));
      if (!instance.Get()) return;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&unit);
    int32_t n = 0;
    svgengine::Call(&KUX_NS::GetTypewellFontInstanceProcs, KUX_NS::TypewellFontInstance::kGetNumGlyphIDs,
                    instance.Get(), bytes, int32_t(2), &n);
    // The record buffer has room for 16 glyphs, so a larger count is turned away before the engine
    // writes into it.
    if (n <= 0 || n > 16) return;
    // Records of 12 bytes; only the glyph id in the first 16 bits is read.
    uint8_t records[16 * 12] = {};
    int32_t produced = 0, used = 0;
    svgengine::Call(&KUX_NS::GetTypewellFontInstanceProcs, KUX_NS::TypewellFontInstance::kGetGlyphIDs, instance.Get(),
                    bytes, int32_t(2), reinterpret_cast<int32_t*>(records), n, &produced, &used);
    if (produced <= 0) return;
    uint16_t glyph = 0;
    std::memcpy(&glyph, records, 2);
    // The glyph id fills the upper 16 bits and the unit the lower: glyph 36 for 'A' (0x41) gives
    // 0x00240041. The same glyph reached from two characters thus makes two keys. When several
    // glyphs come back, the first one is used.
    AddKey(uint32_t(glyph) * 65536u + unit);
  } catch (...) {
    // A font that cannot answer records nothing.
  }
}

namespace {
struct Range {
  char16_t first, last;
};
constexpr Range kSetA[] = {{0x20, 0x5A},     {0x5C, 0x5C},     {0x5E, 0x5F},     {0x61, 0x7A},    {0x7E, 0x7E},
                           {0xA0, 0xA0},     {0xA3, 0xA3},     {0xA9, 0xA9},     {0xAD, 0xAE},    {0x2018, 0x2019},
                           {0x201C, 0x201D}, {0x2022, 0x2022}, {0x20AC, 0x20AC}, {0x2122, 0x2122}};
// Contains the whole of kSetA. Both ends of a range are included.
constexpr Range kSetB[] = {{0x20, 0x7E},     {0xA0, 0xA3},     {0xA5, 0xA6},     {0xA9, 0xA9},     {0xAB, 0xAB},
                           {0xAD, 0xAE},     {0xB0, 0xB7},     {0xB9, 0xB9},     {0xBB, 0xFE},     {0x2013, 0x2014},
                           {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2022, 0x2022}, {0x2026, 0x2026}, {0x20AC, 0x20AC},
                           {0x2122, 0x2122}, {0xFB01, 0xFB02}};
}  // namespace

// Embedding codes 3 and 4 take kSetA, 5 and 6 take kSetB. With another code both pointers stay
// null and the loop does not run.
void FontEntry::AddBuiltInCharacters(int32_t fontEmbedding) {
  const Range* begin = nullptr;
  const Range* end = nullptr;
  if (fontEmbedding == 3 || fontEmbedding == 4)
    begin = std::begin(kSetA), end = std::end(kSetA);
  else if (fontEmbedding == 5 || fontEmbedding == 6)
    begin = std::begin(kSetB), end = std::end(kSetB);
  for (const Range* r = begin; r != end; ++r)
    for (uint32_t u = r->first; u <= r->last; ++u) RecordGlyphUse(char16_t(u), false);
}

// Returns 0 when every key of `other` is known here, also when `other` is empty, and 9 at the
// first missing one. Non-zero means "not covered", so don't read it as a boolean yes.
int32_t FontEntry::GlyphListCovers(const std::vector<uint32_t>& other) const {
  for (uint32_t k : other)
    if (!known_.count(k)) return 9;
  return 0;
}

// Fetched from the engine once and kept; the caller gets the handle without a reference of its
// own. Engine errors are thrown here, unlike in RecordGlyphUse.
YWObject FontEntry::Encoding() {
  if (!encoding_.Get() && font.Get())
    svgengine::Call(&KUX_NS::GetTypewellEncodingProcs, KUX_NS::TypewellEncoding::kGetSFNTEncoding, font.Get(),
                    encoding_.Out());
  return encoding_.Get();
}

// ---- the font list -------------------------------------------------------------------

size_t CSVGFontList::InsertPosition(int32_t key) const {
  // Keeps the list sorted by key, a new entry going behind its equals: among 3, 7, 7, 9 a key of 7
  // lands at index 3.
  size_t i = 0;
  while (i < entries_.size() && entries_[i]->key <= key) ++i;
  return i;
}

FontEntry* CSVGFontList::FindFont(const XPString& family) {
  if (family.Empty()) return nullptr;
  const int32_t key = StyleHash(family);
  // Equal hashes of different names are different fonts.
  for (auto& e : entries_)
    if (e->key == key && e->name == family) return e.get();
  return nullptr;
}

// A known family only gains a use and keeps its own font and option word. A new one takes these
// from `entry` but not its glyphs or use count. Either way it becomes the current font.
bool CSVGFontList::AddFont(const FontEntry& entry) {
  if (entry.name.Empty()) return false;
  FontEntry* found = FindFont(entry.name);
  if (!found) {
    auto made = std::make_unique<FontEntry>();
    made->key = StyleHash(entry.name);
    made->name = entry.name;
    made->font = entry.font;
    made->optionWord = entry.optionWord;
    // Taken before the move below, which empties `made`. The entry itself stays where it is when
    // the vector shifts, so this pointer and `current_` remain valid.
    found = made.get();
    entries_.insert(entries_.begin() + std::ptrdiff_t(InsertPosition(made->key)), std::move(made));
  }
  ++found->useCount;
  currentKey_ = found->key;
  current_ = found;
  return true;
}

// An unknown family leaves the selection as it was.
void CSVGFontList::SelectFont(const XPString& family) {
  if (FontEntry* e = FindFont(family)) {
    currentKey_ = e->key;
    current_ = e;
  }
}

// With nothing selected, makes an entry without a name under the last key. FindFont can't return
// it, because it turns empty names away. CurrentFontIfAny is the way to ask without creating one.
FontEntry& CSVGFontList::CurrentFont() {
  if (current_) return *current_;
  auto made = std::make_unique<FontEntry>();
  made->key = currentKey_;
  current_ = made.get();
  entries_.insert(entries_.begin() + std::ptrdiff_t(InsertPosition(currentKey_)), std::move(made));
  return *current_;
}

FontEntry* CSVGFontList::CurrentFontIfAny() { return current_; }

FontEntry* CSVGFontList::FontAt(int32_t i) const {
  if (i < 0 || i >= int32_t(entries_.size())) return nullptr;
  return entries_[size_t(i)].get();
}

// ---- the style array --------------------------------------------------------------------

int32_t SVGStyleArray::Find(const XPString& text, int32_t hash) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].hash == hash && entries_[i].text == text) return int32_t(i);
  return -1;
}

bool SVGStyleArray::AddStyle(const XPString& text) {
  if (text.Empty()) return false;
  const int32_t hash = StyleHash(text);
  int32_t at = Find(text, hash);
  if (at < 0) {
    // After every entry of a lower or equal hash: a colliding text follows
    // the first of its hash.
    size_t i = 0;
    while (i < entries_.size() && entries_[i].hash <= hash) ++i;
    // Starts at zero uses because the line after the branch counts this one. Inserting moves later
    // entries: with hashes 5 and 9, a 7 goes to index 1 and the 9 moves to 2, so an index from
    // StyleIndex is good only until the next new style.
    entries_.insert(entries_.begin() + std::ptrdiff_t(i), Entry{hash, 0, text});
    at = int32_t(i);
  }
  ++entries_[size_t(at)].count;
  return true;
}

int32_t SVGStyleArray::StyleIndex(const XPString& text) const {
  if (text.Empty()) return -1;
  return Find(text, StyleHash(text));
}

XPString SVGStyleArray::StyleAt(int32_t n) const {
  if (n < 0 || n >= StyleCount()) return XPString();
  return entries_[size_t(n)].text;
}

int32_t SVGStyleArray::StyleUseCount(int32_t n) const {
  if (n < 0 || n >= StyleCount()) return -1;
  return entries_[size_t(n)].count;
}

CSVGFontList& SVGStyleArray::GetFontList() {
  if (!fonts_) fonts_ = std::make_unique<CSVGFontList>();
  return *fonts_;
}

void SVGStyleArray::CopyStyleArray(const SVGStyleArray& other) {
  // Without this, copying onto itself would clear the source first.
  if (this == &other) return;
  entries_.clear();
  fonts_.reset();
  // Each text is added once, so use counts restart at 1 instead of being carried over.
  for (const Entry& e : other.entries_) AddStyle(e.text);
  if (other.fonts_) {
    CSVGFontList& mine = GetFontList();
    for (int32_t i = 0; i < other.fonts_->FontCount(); ++i) {
      const FontEntry* e = other.fonts_->FontAt(i);
      // Nameless entries are left out. AddFont has just made the copied font current, which is why
      // CurrentFont below is the right one to receive the glyphs.
      if (!e || e->name.Empty() || !mine.AddFont(*e)) continue;
      // The glyphs recorded so far come along, so the copy embeds the same.
      mine.CurrentFont().SetGlyphList(e->GlyphList());
    }
  }
}

// ---- font file names ---------------------------------------------------------------------

XPString FontFileName(const char* path, const char* family, uint32_t count, const char* extension) {
  // Hashes the path, then the family, mixes in `count` and writes the result in hexadecimal. With
  // both texts empty or null, a count of 1 and extension "ttf", the name is 0xABCD0123 ^ 1,
  // "ABCD0122.ttf".
  uint32_t h = 0xABCD0123u;
  // The cast fixes the sign of bytes above 0x7F, so that a path gives the same name whether or not
  // the platform's char is signed.
  for (const char* p = path ? path : ""; *p; ++p) h = h * 31u + uint32_t(int32_t(static_cast<signed char>(*p)));
  for (const char* p = family ? family : ""; *p; ++p) h = h * 37u + uint32_t(int32_t(static_cast<signed char>(*p)));
  char text[16];
  snprintf(text, sizeof text, "%X", count ^ h);
  XPString name(text);
  if (extension && *extension) {
    // "ttf" and ".ttf" give the same name.
    if (*extension != '.') name.Append(".");
    name.Append(extension);
  }
  return name;
}
