/*
 * Answers font queries by calling the font engine through procedure tables fetched at run time.
 * One process-wide service holds a font set. A name becomes a counted dictionary, either directly
 * from its code page bytes or after a search for its PostScript name, and the query then reads
 * names, type, path or SWF description from that dictionary. Held releases what a query obtains
 * when its scope ends. ListFonts does not use the font set but walks a family list of its own.
 */
#include "FontService.h"

#include "TextConversion.h"

#include "kuxglue/KuxCore.h"
#include "kuxglue/KuxError.h"
#include "kuxglue/KuxTypewellTables.h"

#include <cstring>

namespace ArtImportLink {

namespace {

using namespace Kux_NT_NMT;
using Err = KuxErrorRef;

// Plays two parts: an argument of the PostScript name search, and the font type given when none
// can be read. As a type it lies outside 1, 5, 6 and 7, so IsQualifyingFontType turns it down.
constexpr int32_t kSelectorAny = 0x40000000;
constexpr int32_t kTextUnits = 1024;
constexpr int32_t kUtf16Names = 1;

// A failing procedure's error is released and the caller goes on with the
// outputs as they were.
void KuxDropError(Err e) {
  if (e) ThrowKuxError(e);
}

// The cast is unchecked, so F must match the engine's signature for that index exactly. A null
// table or an empty slot gives null, which is why callers test the result before calling it.
template <class F>
F Proc(KuxProc* table, int index) {
  return table ? reinterpret_cast<F>(table[index]) : nullptr;
}

// Dictionaries, family lists and families all go through the base table's release. Null is
// ignored, which lets Held wrap the result of a lookup that found nothing.
void Release(void* object) {
  if (!object) return;
  if (auto release = Proc<void (*)(void*)>(GetTypewellBaseProcs(), TypewellBase::kRelease)) release(object);
}

// Holds an engine object for one query.
class Held {
public:
  explicit Held(void* object = nullptr) : mObject(object) {}
  ~Held() { Release(mObject); }
  // A copy would make two destructors release the same count.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  void* get() const { return mObject; }
  void* release() {
    void* o = mObject;
    mObject = nullptr;
    return o;
  }

private:
  void* mObject;
};

// Consumes the atom: its count passes to the holder, which drops it on return, so the caller must
// not use the atom again. A null atom, or one without text, gives an empty string.
std::u16string AtomText(void* atom) {
  if (!atom) return {};
  CKuxStringAtom held(static_cast<KuxStringAtomRef>(atom), true);
  return held.c_str() ? Utf8ToUtf16(held.c_str()) : std::u16string();
}

using NameProc = Err (*)(void*, void*, int32_t, int32_t, int32_t*);

// Serves the family, full, style and font name getters alike, as they take the same arguments and
// differ only in their index.
std::u16string ReadName(void* dict, int index) {
  auto read = Proc<NameProc>(GetTypewellFontDictProcs(), index);
  if (!dict || !read) return {};
  char16_t buffer[kTextUnits] = {};
  int32_t length = 0;
  Err e = read(dict, buffer, kTextUnits, kUtf16Names, &length);
  if (e) {
    KuxDropError(e);
    return {};
  }
  // The reported length is brought into the buffer's range before it sizes the string: 1500
  // becomes 1024, and -1 becomes 0 on the next line.
  if (length > kTextUnits) length = kTextUnits;
  return std::u16string(buffer, size_t(length > 0 ? length : 0));
}

int32_t TypeOf(void* dict) {
  auto type = Proc<Err (*)(void*, int32_t*)>(GetTypewellFontDictProcs(), TypewellFontDict::kGetFontType);
  // Seeded with a type that does not qualify, so a null dictionary or a missing procedure reads as
  // a font to pass over.
  int32_t value = kSelectorAny;
  if (dict && type) KuxDropError(type(dict, &value));
  return value;
}

// The three outputs are written together and only on success; after false they still hold what the
// caller put there.
bool SWFDescription(void* dict, std::u16string* name, bool* bold, bool* italic) {
  if (!dict || !IsQualifyingFontType(TypeOf(dict))) return false;
  auto desc = Proc<Err (*)(void*, char16_t*, int32_t, int32_t*, int32_t*, int32_t*)>(GetTypewellFontDictProcs(),
                                                                                     TypewellFontDict::kGetSWFFontDesc);
  if (!desc) return false;
  char16_t buffer[kTextUnits] = {};
  int32_t length = 0, b = 0, i = 0;
  Err e = desc(dict, buffer, kTextUnits, &length, &b, &i);
  if (e) {
    KuxDropError(e);
    return false;
  }
  if (length > kTextUnits) length = kTextUnits;
  *name = std::u16string(buffer, size_t(length > 0 ? length : 0));
  *bold = b != 0;
  *italic = i != 0;
  return true;
}

// The name to the ANSI code page in the 256-byte buffer the engine's name
// lookups take; false when it gives no bytes.
bool AnsiName(const std::u16string& name, char (&buffer)[256]) {
  std::memset(buffer, 0, sizeof buffer);
  return ToAnsiCodePage(name, buffer, sizeof buffer) > 0;
}

}  // namespace

bool IsQualifyingFontType(int32_t type) { return type == 1 || type == 5 || type == 6 || type == 7; }

FontService& FontService::Instance() {
  // The language runs this initialization once, even if several threads make the first call
  // together.
  static FontService* service = new FontService;  // never deleted
  return *service;
}

// If the engine offers no such procedure the set stays null, and the lookups that need it return
// empty results without calling the engine.
FontService::FontService() {
  auto make = Proc<Err (*)(void**, uint8_t)>(GetTypewellFontSetProcs(), TypewellFontSet::kNewProc);
  void* set = nullptr;
  if (make) KuxDropError(make(&set, 1));
  mFontSet = set;
}

void* FontService::DirectLookup(const char* name) {
  if (!name || !*name || !mFontSet) return nullptr;
  auto find =
      Proc<Err (*)(void*, const char*, void**, void**)>(GetTypewellFontSetProcs(), TypewellFontSet::kFindFontSimple);
  if (!find) return nullptr;
  void* dict = nullptr;
  void* atom = nullptr;
  KuxDropError(find(mFontSet, name, &dict, &atom));
  // The atom comes back beside the dictionary with a count of its own, so it is passed here for
  // the release and its text is ignored.
  AtomText(atom);  // released
  return dict;
}

void* FontService::FindFontByName(const std::u16string& name) {
  const size_t nul = name.find(u'\0');
  // Anything after an embedded NUL is cut off. Without one, nul is npos and substr keeps the whole
  // name.
  const std::u16string units = name.substr(0, nul);
  if (units.empty()) return nullptr;
  bool plain = true;
  // One space or non-ASCII unit rules out the first direct lookup: "Arial" tries it, while "Arial
  // Black" goes straight to the PostScript name search.
  for (char16_t u : units) plain &= u <= 127 && u != u' ';
  if (plain) {
    char text[256];
    if (!AnsiName(units, text)) return nullptr;
    // A miss is not final; the same name goes on to the search below.
    if (void* dict = DirectLookup(text)) return dict;
  }
  auto findPS = Proc<Err (*)(void*, const char16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, void**)>(
      GetTypewellFontSetProcs(), TypewellFontSet::kFindPSNameUni);
  if (!findPS || !mFontSet) return nullptr;
  void* atom = nullptr;
  KuxDropError(findPS(mFontSet, units.data(), int32_t(units.size()), kSelectorAny, 0, 0, 0, 0, &atom));
  if (!atom) return nullptr;
  const std::string ps = Utf16ToUtf8(AtomText(atom));
  // The name found still has to be turned into a dictionary. An empty one gives null, as
  // DirectLookup refuses empty text.
  return DirectLookup(ps.c_str());
}

bool FontService::GetFontPath(const std::u16string& name, std::u16string* path) {
  char text[256];
  if (!AnsiName(name, text)) return false;
  // Uses the direct lookup alone, so a name that FindFontByName resolves only through the
  // PostScript search gives false here.
  Held dict(DirectLookup(text));
  if (!dict.get()) return false;
  KuxProc* procs = GetTypewellFontDictProcs();
  auto count = Proc<Err (*)(void*, int32_t*)>(procs, TypewellFontDict::kGetNumPaths);
  auto nth = Proc<Err (*)(void*, int32_t, char16_t*, int32_t, int32_t*)>(procs, TypewellFontDict::kGetNthPath);
  if (!count || !nth) return false;
  int32_t paths = 0;
  KuxDropError(count(dict.get(), &paths));
  char16_t buffer[kTextUnits] = {};
  int32_t length = 0;
  Err e = nth(dict.get(), 0, buffer, kTextUnits, &length);
  if (e) {
    KuxDropError(e);
    return false;
  }
  if (length <= 0) return false;
  *path = std::u16string(buffer, size_t(length > kTextUnits ? kTextUnits : length));
  return true;
}

std::u16string FontService::GetFamilyName(const std::u16string& name) {
  Held dict(FindFontByName(name));
  return ReadName(dict.get(), TypewellFontDict::kGetFamilyName);
}

std::u16string FontService::GetFullName(const std::u16string& name) {
  Held dict(FindFontByName(name));
  return ReadName(dict.get(), TypewellFontDict::kGetFullName);
}

int32_t FontService::GetFontType(const std::u16string& name) {
  Held dict(FindFontByName(name));
  return dict.get() ? TypeOf(dict.get()) : kSelectorAny;
}

bool FontService::GetSWFFontDesc(const std::u16string& name, std::u16string* swfName, bool* bold, bool* italic) {
  char text[256];
  if (!AnsiName(name, text)) return false;
  Held dict(DirectLookup(text));
  return SWFDescription(dict.get(), swfName, bold, italic);
}

std::u16string FontService::LookupDeviceFont(const std::u16string& name, bool bold, bool italic) {
  auto lookup = Proc<Err (*)(void*, const char16_t*, int32_t, int32_t, int32_t, int32_t, void**)>(
      GetTypewellFontSetProcs(), TypewellFontSet::kSWFDeviceFontLookup);
  if (!lookup || !mFontSet) return {};
  void* found = nullptr;
  KuxDropError(lookup(mFontSet, name.data(), int32_t(name.size()), bold ? 1 : 0, italic ? 1 : 0, 0, &found));
  // Held takes the match at once, so it is released after its name is read. That name is the
  // matched font's own and may differ from the one asked for.
  Held dict(found);
  return ReadName(dict.get(), TypewellFontDict::kGetFontName);
}

std::u16string FontService::FindPostScriptName(const std::u16string& family, bool bold, bool italic) {
  auto findPS = Proc<Err (*)(void*, const char16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, void**)>(
      GetTypewellFontSetProcs(), TypewellFontSet::kFindPSNameUni);
  if (!findPS || !mFontSet) return {};
  void* atom = nullptr;
  // Weight and slant go in as numbers: bold italic passes 700 and 1, plain passes 400 and 0.
  // FindFontByName passes 0 for both.
  KuxDropError(findPS(mFontSet, family.data(), int32_t(family.size()), kSelectorAny, bold ? 700 : 400, italic ? 1 : 0,
                      0, 0, &atom));
  return AtomText(atom);
}

// Gives one inner vector per family. A family is kept once one of its fonts has a qualifying type,
// even if no description could be read, so an inner vector can be empty. A family whose fonts are
// all of type 2, say, is left out.
std::vector<std::vector<FontStyleRecord>> FontService::ListFonts() {
  std::vector<std::vector<FontStyleRecord>> result;
  KuxProc* lists = GetTypewellFamilyListProcs();
  KuxProc* families = GetTypewellFamilyProcs();
  auto newList = Proc<Err (*)(void**, int32_t)>(lists, TypewellFamilyList::kNewList);
  auto numFamilies = Proc<Err (*)(void*, int32_t*)>(lists, TypewellFamilyList::kGetNumFamilies);
  auto nthFamily = Proc<Err (*)(void*, int32_t, void**)>(lists, TypewellFamilyList::kGetNthFamily);
  auto numFonts = Proc<Err (*)(void*, int32_t*)>(families, TypewellFamily::kGetNumFonts);
  auto nthFont = Proc<Err (*)(void*, int32_t, void**)>(families, TypewellFamily::kGetNthFont);
  if (!newList || !numFamilies || !nthFamily || !numFonts || !nthFont) return result;
  void* list = nullptr;
  KuxDropError(newList(&list, 3));
  // Declared outside the loops so that the list outlives the families and fonts taken from it; in
  // the same way each font is released before its family.
  Held heldList(list);
  if (!list) return result;
  int32_t n = 0;
  KuxDropError(numFamilies(list, &n));
  for (int32_t i = 0; i < n; ++i) {
    void* family = nullptr;
    KuxDropError(nthFamily(list, i, &family));
    Held heldFamily(family);
    if (!family) continue;
    int32_t count = 0;
    KuxDropError(numFonts(family, &count));
    std::vector<FontStyleRecord> styles;
    bool listed = false;
    for (int32_t j = 0; j < count; ++j) {
      void* font = nullptr;
      KuxDropError(nthFont(family, j, &font));
      Held dict(font);
      if (!font || !IsQualifyingFontType(TypeOf(font))) continue;
      listed = true;
      FontStyleRecord record;
      if (SWFDescription(font, &record.swfFontName, &record.bold, &record.italic)) {
        record.familyName = ReadName(font, TypewellFontDict::kGetFamilyName);
        record.styleName = ReadName(font, TypewellFontDict::kGetStyleName);
        record.postScriptName = ReadName(font, TypewellFontDict::kGetFontName);
        styles.push_back(std::move(record));
      }
    }
    if (listed) result.push_back(std::move(styles));
  }
  return result;
}

}  // namespace ArtImportLink
