// Holders and call wrappers of the font-engine tables.
#include "KuxState.h"
#include "kuxglue/KuxTypewell.h"

namespace KUX_NS {

namespace {
using AddRefProc = YWObject (*)(YWObject);
using ReleaseProc = void (*)(YWObject);

YWObject BaseAddRef(YWObject o) {
  KuxProc* base = GetTypewellBaseProcs();
  if (!base) {
    ThrowMissingInterface();
    return nullptr;
  }
  return TypewellProc<AddRefProc>(base, TypewellBase::kAddRef)(o);
}
// Holders adopt counted answers without an AddRef, so the release binds the
// base table itself when it can; it never raises (destructors call it).
void BaseRelease(YWObject o) {
  if (!o) return;
  KuxProc* base = TypewellBaseProcsTable();
#if KUX_THROWS
  try {
    if (KuxServicesStarted()) base = GetTypewellBaseProcs();
  } catch (...) {
  }
#else
  if (KuxServicesStarted()) base = GetTypewellBaseProcs();
#endif
  if (!base) base = TypewellBaseProcsTable();
  if (base[TypewellBase::kRelease]) TypewellProc<ReleaseProc>(base, TypewellBase::kRelease)(o);
}
}  // namespace

CKuxTypewellObject::CKuxTypewellObject(YWObject object, bool adopt, KuxProc* (*kindAccessor)()) {
  if (kindAccessor) (void)kindAccessor();
  fObject = object;
  if (fObject && !adopt) fObject = BaseAddRef(object);
}

CKuxTypewellObject::CKuxTypewellObject(const CKuxTypewellObject& other) {
  if (other.fObject) fObject = BaseAddRef(other.fObject);
}

CKuxTypewellObject& CKuxTypewellObject::operator=(const CKuxTypewellObject& other) {
  YWObject counted = other.fObject ? BaseAddRef(other.fObject) : nullptr;
  YWObject old = fObject;
  fObject = counted;
  BaseRelease(old);
  return *this;
}

CKuxTypewellObject::~CKuxTypewellObject() { BaseRelease(fObject); }

void CKuxTypewellObject::StoreCounted(YWObject object) {
  YWObject counted = object ? BaseAddRef(object) : nullptr;
  YWObject old = fObject;
  fObject = counted;
  BaseRelease(old);
}

void CKuxTypewellObject::StoreAdopted(YWObject object) {
  YWObject old = fObject;
  fObject = object;
  BaseRelease(old);
}

CKuxTypewellFontSet::CKuxTypewellFontSet(uint8_t flag) {
  // The new set comes with the caller's count.
  fObject = TypewellCreate(&GetTypewellFontSetProcs, TypewellFontSet::kNewProc, flag);
}

YWObject TypewellNewPredefinedEncoding(int32_t id) {
  return TypewellCreate(&GetTypewellEncodingProcs, TypewellEncoding::kNewFromPreDefEncoding, id);
}

namespace {
// (font set, name, out font, out name atom[, script, variant, technology]) -> error.
template <class... Filters>
void FindFontForm(int32_t index, const CKuxTypewellFontSet& set, const char* name, CKuxTypewellObject& font,
                  CKuxStringAtom& foundName, Filters... filters) {
  KuxProc* t = GetTypewellFontSetProcs();
  if (!t) {
    ThrowMissingInterface();
    return;
  }
  YWObject found = nullptr;
  KuxStringAtomRef atom = nullptr;
  using Proc = KuxErrorRef (*)(YWObject, const char*, YWObject*, KuxStringAtomRef*, Filters...);
  if (!KuxCheck(TypewellProc<Proc>(t, index)(set.Get(), name, &found, &atom, filters...))) return;
  CKuxStringAtom taken(atom, true);
  // The font found comes with the caller's count.
  font.StoreAdopted(found);
  foundName = taken;
}
}  // namespace

void TypewellFontSetFindFontSimple(const CKuxTypewellFontSet& set, const char* name, CKuxTypewellObject& font,
                                   CKuxStringAtom& foundName) {
  FindFontForm(TypewellFontSet::kFindFontSimple, set, name, font, foundName);
}

void TypewellFontSetFindFont(const CKuxTypewellFontSet& set, const char* name, CKuxTypewellObject& font,
                             CKuxStringAtom& foundName, int32_t script, int32_t variant, int32_t technology) {
  FindFontForm(TypewellFontSet::kFindFont, set, name, font, foundName, script, variant, technology);
}

CKuxTypewellText::CKuxTypewellText(KuxContainer text) : fText(text), fMethods(KuxYWTextList().GetVTab(fText.Get())) {}

CZplgDisplayList CKuxTypewellText::GetNthType3GlyphDesc(int32_t n, int32_t* value) {
  KuxContainer list = nullptr;
  using Proc = KuxErrorRef (*)(KuxContainer, int32_t, KuxContainer*, int32_t*);
  if (!fMethods ||
      !KuxCheck(TypewellProc<Proc>(fMethods, _t_YWTextInterface::kGetNthType3GlyphDesc)(fText.Get(), n, &list, value)))
    return CZplgDisplayList();
  return CZplgDisplayList(list, true);
}

CKuxTypewellTextList::CKuxTypewellTextList(KuxContainer list)
    : fList(list), fMethods(KuxYWTextListList().GetVTab(fList.Get())) {}

int32_t CKuxTypewellTextList::GetNumText() {
  int32_t n = 0;
  using Proc = KuxErrorRef (*)(KuxContainer, int32_t*);
  if (fMethods) KuxCheck(TypewellProc<Proc>(fMethods, _t_YWTextListInterface::kGetNumText)(fList.Get(), &n));
  return n;
}

CZplgImage CKuxTypewellTextList::GetTextImage(int32_t* flag) {
  KuxContainer image = nullptr;
  using Proc = KuxErrorRef (*)(KuxContainer, KuxContainer*, int32_t*);
  if (!fMethods ||
      !KuxCheck(TypewellProc<Proc>(fMethods, _t_YWTextListInterface::kGetTextImage)(fList.Get(), &image, flag)))
    return CZplgImage();
  return CZplgImage(image, true);
}

void TypewellType3FontInfoGetNthGlyphInfo(YWObject info, int32_t n, CZplgDisplayList& displayList,
                                          CKuxStringAtom& name) {
  KuxProc* t = GetTypewellFontDictProcs();
  if (!t) {
    ThrowMissingInterface();
    return;
  }
  KuxContainer list = nullptr;
  KuxStringAtomRef atom = nullptr;
  using Proc = KuxErrorRef (*)(YWObject, int32_t, KuxContainer*, KuxStringAtomRef*);
  if (!KuxCheck(TypewellProc<Proc>(t, TypewellFontDict::kType3FontInfoGetNthGlyphInfo)(info, n, &list, &atom))) return;
  CKuxStringAtom taken(atom, true);
  displayList = CZplgDisplayList(list, true);
  name = taken;
}

}  // namespace KUX_NS
