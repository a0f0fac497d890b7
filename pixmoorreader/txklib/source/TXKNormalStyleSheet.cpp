// The Normal character sheet: every feature assigned with the feature
// table's Normal value; the font is the resources' entry for the default
// dictionary their source gives, the language the system's.
#include "TXKDocumentResources.h"
#include "TXKLanguages.h"
#include "TXKParagraphSheet.h"
#include "TXKStyleSheet.h"

#include "KWServices/KWServices.h"

namespace TXK {

namespace {
template <class V, class X>
void SetNormal(Assigned<V>& a, const X& x) {
  a.Set(static_cast<V>(x));
}
template <class V>
void SetNormal(Assigned<V>& a, SpecialNormalValue) {
  a.value = V();
  a.assigned = true;
}
}  // namespace

NormalStyleSheet::NormalStyleSheet(DocumentResources* resources, const Array<unsigned short>& name,
                                   const AutoPtr<UndoContext>& undo)
    : StyleSheet(undo, reinterpret_cast<std::intptr_t>(resources), name, Handle()) {
#define TXK_STYLE_FEATURE(index, member, kind, version, normal) SetNormal(features.member, normal);
#include "TXKStyleFeatures.def"
#undef TXK_STYLE_FEATURE
  // Without a source there is nothing to ask; a source that gives no
  // dictionary, or one the engine will not count, finds the entry of none.
  if (resources && resources->SourceHandle()) {
    FontEngineHandle given;
    resources->SourceHandle()->DefaultFontDictForScript(given, 0);
    const FontEngineHandle local(given.Get(), false);
    features.Font.value = resources->FindOrAddFont(local, Array<Real>());
  }
  features.Language.value = LanguageIndexFromKWLanguage(KWPlatformUtils::GetSystemLanguage());
  features.WariChuSubLineAmount.value = WariChuSubLineAmount(0.5f, true);
  const Real black[4] = {1, 0, 0, 0};
  const Real white[4] = {1, 1, 1, 0};
  features.FillColor.value = AutoPtr<VirtualPaint>(new SimplePaint(Color(1, black)));
  features.StrokeColor.value = AutoPtr<VirtualPaint>(new SimplePaint(Color(1, black)));
  features.FillBackgroundColor.value = AutoPtr<VirtualPaint>(new SimplePaint(Color(1, white)));
  features.Blend.value = AutoPtr<VirtualBlender>(new SimpleBlender());
  features.CustomFeature.value = AutoPtr<CustomFeature>(new SimpleCustomFeature());
}

NormalStyleSheet::~NormalStyleSheet() = default;

}  // namespace TXK
