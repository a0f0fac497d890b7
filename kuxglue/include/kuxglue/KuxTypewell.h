// Font-engine interface tables (generated from data/typewell_tables.txt),
// the holders of font-engine objects and the call-wrapper forms.
#pragma once

#include "kuxglue/KuxCore.h"
#include "kuxglue/KuxZplgHolders.h"
#include "kuxglue/KuxTypewellTables.h"

#include <utility>

namespace KUX_NS {

struct _t_YWObject;
using YWObject = _t_YWObject*;

// The per-signature lists of the four font-engine object kinds.
TDelVTabList<_t_YWTextInterface>& KuxYWTextList();
TDelVTabList<_t_YWTextListInterface>& KuxYWTextListList();
TDelVTabList<_t_YWTextWithCTMListInterface>& KuxYWTextWithCTMListList();
TDelVTabList<_t_YWPSEmitterInterface>& KuxYWPSEmitterList();

// One procedure of a bound table as its own type.
template <class F>
F TypewellProc(KuxProc* table, int32_t index) {
  return reinterpret_cast<F>(table[index]);
}

// Refresh only: makes the table current and answers the argument unchanged.
template <class T>
T TypewellRefresh(KuxProc* (*accessor)(), T value) {
  (void)accessor();
  return value;
}

// Form 1, creation: (out object first, then the arguments).
template <class... A>
YWObject TypewellCreate(KuxProc* (*accessor)(), int32_t index, A... args) {
  KuxProc* t = accessor();
  if (!t) {
    ThrowMissingInterface();
    return nullptr;
  }
  YWObject out = nullptr;
  auto proc = TypewellProc<KuxErrorRef (*)(YWObject*, A...)>(t, index);
  if (!KuxCheck(proc(&out, args...))) return nullptr;
  return out;
}

// Form 2, object method: the held object first; no refresh (the holder's
// constructor made the table current).
template <class... A>
bool TypewellCall(KuxProc* table, int32_t index, YWObject object, A... args) {
  auto proc = TypewellProc<KuxErrorRef (*)(YWObject, A...)>(table, index);
  return KuxCheck(proc(object, args...));
}

// Holder of one font-engine object, counted through the base interface.
class CKuxTypewellObject {
public:
  CKuxTypewellObject() noexcept = default;
  // Refreshes the kind's table (accessor may be null), stores the object and,
  // unless adopt, takes a count; AddRef answering null empties the holder.
  CKuxTypewellObject(YWObject object, bool adopt, KuxProc* (*kindAccessor)() = nullptr);
  CKuxTypewellObject(const CKuxTypewellObject& other);
  CKuxTypewellObject& operator=(const CKuxTypewellObject& other);
  ~CKuxTypewellObject();
  YWObject Get() const noexcept { return fObject; }
  bool IsEmpty() const noexcept { return fObject == nullptr; }
  // Stores an answered object with a count taken (form 3).
  void StoreCounted(YWObject object);
  // Stores an answered object as it is (form 3, no count).
  void StoreAdopted(YWObject object);

protected:
  YWObject fObject = nullptr;
};

class CKuxTypewellFontSet : public CKuxTypewellObject {
public:
  CKuxTypewellFontSet(YWObject fontSet, bool adopt) : CKuxTypewellObject(fontSet, adopt, &GetTypewellFontSetProcs) {}
  // A new font set from "NewProc" with the flag byte.
  explicit CKuxTypewellFontSet(uint8_t flag);
};

YWObject TypewellNewPredefinedEncoding(int32_t id);

// Form 4: the font found (a count taken) and its name, taken over into name.
// A font set that finds nothing leaves both empty.
void TypewellFontSetFindFontSimple(const CKuxTypewellFontSet& set, const char* name, CKuxTypewellObject& font,
                                   CKuxStringAtom& foundName);
// FindFont also takes the script filter, the search variant and the
// technology filter (the font engine's codes).
void TypewellFontSetFindFont(const CKuxTypewellFontSet& set, const char* name, CKuxTypewellObject& font,
                             CKuxStringAtom& foundName, int32_t script, int32_t variant, int32_t technology);

// Form 6: a container and its bound method table.
class CKuxTypewellText {
public:
  explicit CKuxTypewellText(KuxContainer text);
  KuxContainer Get() const { return fText.Get(); }
  KuxProc* Methods() const { return fMethods; }
  // "GetNthType3GlyphDesc": the glyph description's display list (one count).
  CZplgDisplayList GetNthType3GlyphDesc(int32_t n, int32_t* value);

private:
  KuxContainerRef fText;
  KuxProc* fMethods;
};

class CKuxTypewellTextList {
public:
  explicit CKuxTypewellTextList(KuxContainer list);
  KuxContainer Get() const { return fList.Get(); }
  KuxProc* Methods() const { return fMethods; }
  int32_t GetNumText();
  // "GetTextImage": the image (one count) and its flag.
  CZplgImage GetTextImage(int32_t* flag);

private:
  KuxContainerRef fList;
  KuxProc* fMethods;
};

// "Type3FontInfoGetNthGlyphInfo": the glyph's display list and its name.
void TypewellType3FontInfoGetNthGlyphInfo(YWObject info, int32_t n, CZplgDisplayList& displayList,
                                          CKuxStringAtom& name);

}  // namespace KUX_NS
