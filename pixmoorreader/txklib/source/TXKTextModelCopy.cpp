// A text model copied into another document: its fonts carried over, its
// style and paragraph runs flattened, each run's sheet matched in the
// target's sets or re-created there as a derived sheet carrying only what
// differs, and every remaining resource reference moved to the target.
#include <algorithm>
#include <vector>

#include "TXKDocument.h"
#include "TXKException.h"
#include "TXKFlatRunOperations.h"
#include "TXKTextModel.h"

namespace TXK {

namespace {

// The first sheet without a parent in the set's ordered list; a set whose
// sheets were added without being listed is searched entry by entry.
template <class Sheet>
ConstAutoResource<Sheet> FirstRoot(ResourceSet<Sheet>& set) {
  for (std::int32_t i = 0; i < set.Handles().Length(); ++i) {
    const ConstAutoResource<Sheet>& h = set.Handles()[i];
    if (h.IsSet() && !h.Get()->HasParent()) return h;
  }
  for (std::int32_t i = 0; i < set.Entries().Length(); ++i) {
    const Sheet* sheet = set.Entries()[i].resource.Get();
    if (sheet && !sheet->HasParent()) return set.HandleOnEntry(i);
  }
  return ConstAutoResource<Sheet>();
}

// The features the target would give a chain: its root stands for the
// target's root and every other sheet for the target's namesake, else
// itself; root first, each overriding the one before.
template <class Sheet>
typename Sheet::Features TargetFeatures(ResourceSet<Sheet>& target, const Sheet& sheet) {
  std::vector<const Sheet*> chain;
  for (const Sheet* s = &sheet; s; s = s->HasParent() ? s->Parent().Get() : nullptr) chain.push_back(s);
  typename Sheet::Features features;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Sheet* stand = *it;
    if (!(*it)->HasParent()) {
      const ConstAutoResource<Sheet> root = FirstRoot(target);
      stand = root.IsSet() ? root.Get() : nullptr;
    } else {
      const ConstAutoResource<Sheet> namesake = target.FindByName(*(*it)->GetName());
      if (namesake.IsSet()) stand = namesake.Get();
    }
    if (stand) features.OverrideWith(stand->features);
  }
  return features;
}

template <class Sheet, class Data>
void AdoptRuns(DocumentResources& resources, ResourceSet<Sheet>& target, FlatRun<Data>& runs) {
  for (std::int32_t i = 0; i < runs.data.Length(); ++i) {
    const ConstAutoResource<Sheet> own = runs.data[i].sheet;
    ConstAutoResource<Sheet> h = own;
    if (h.HasPrivateCopy()) h = h.Get()->Parent();
    if (!h.IsSet() || h.IsFromSet(&target)) continue;
    typename Sheet::Features wanted = TargetFeatures(target, *h.Get());
    typename Sheet::Features source;
    h.Get()->CollectFeatures(source);
    resources.SwitchResources(source);
    resources.SwitchResources(wanted);
    source.ClearWhereEqual(wanted);
    if (source.IsEmpty()) continue;
    const AutoResource<Sheet> derived(own);
    auto* sheet = const_cast<Sheet*>(derived.Get());
    typename Sheet::Features features = source;
    features.OverrideWith(sheet->features);
    sheet->features = features;
    runs.data[i] = Data(derived);
  }
}

std::int32_t TotalOf(const StaticArray<std::int32_t, 2>& lengths) {
  std::int32_t total = 0;
  for (std::int32_t i = 0; i < lengths.Length(); ++i) total += lengths[i];
  return total;
}

}  // namespace

void TextModel::AdoptStyleRuns(ResourceSet<TXK::StyleSheet>& target, FlatStyleRuns& runs) {
  if (document_) AdoptRuns(document_->GetResources(), target, runs);
}

void TextModel::AdoptParagraphRuns(ResourceSet<ParagraphSheet>& target, FlatParagraphRuns& runs) {
  if (document_) AdoptRuns(document_->GetResources(), target, runs);
}

void TextModel::CarryFonts(const TextModel& source) {
  DocumentResources& target = document_->GetResources();
  const AutoPtr<MYWFontDictRetriever>& retriever = target.FontDictRetriever();
  if (!retriever || !retriever->GetConflictResolverCallback()) return;
  ResourceSet<VirtualFont>& fonts = source.document_->GetResources().FontSet();
  for (std::int32_t i = 0; i < fonts.Entries().Length(); ++i) {
    const VirtualFont* font = fonts.Entries()[i].resource.Get();
    if (font) target.FindOrAddFont(font->Clone());
  }
}

bool TextModel::FoldRootDifferences(DocumentResources& target, FlatStyleRuns& styles,
                                    const FlatParagraphRuns& paragraphs) {
  const StyleSheet::Handle targetRoot = FirstRoot(target.StyleSheetSet());
  if (!targetRoot.IsSet() || styles.data.Length() == 0 || !styles.data[0].sheet.IsSet()) return false;
  const StyleSheet* sourceRoot = styles.data[0].sheet.Get();
  while (sourceRoot->HasParent()) sourceRoot = sourceRoot->Parent().Get();
  StyleSheet::Features rootOnly;
  sourceRoot->CollectFeatures(rootOnly);
  target.SwitchResources(rootOnly);
  StyleSheet::Features targetFeatures;
  targetRoot.Get()->CollectFeatures(targetFeatures);
  rootOnly.ClearWhereEqual(targetFeatures);
  if (rootOnly.IsEmpty()) return false;

  bool changed = false;
  std::int32_t next = 0;
  std::int32_t p = 0;
  std::int32_t c = 0;
  for (std::int32_t i = 0; i < styles.data.Length(); ++i) {
    const std::int32_t a = next;
    const std::int32_t b = a + styles.lengths[i] - 1;
    next = b + 1;
    while (p < paragraphs.lengths.Length() && c + paragraphs.lengths[p] - 1 < a) {
      c += paragraphs.lengths[p];
      ++p;
    }
    for (std::int32_t k = p, ck = c; k < paragraphs.lengths.Length() && ck <= b; ck += paragraphs.lengths[k], ++k) {
      const std::int32_t d = ck + paragraphs.lengths[k] - 1;
      const ParagraphSheet::Handle paragraph = paragraphs.data[k].sheet;
      if (!paragraph.IsSet()) continue;
      StyleSheet::Features defaults = paragraph.Get()->GetDefaultStyle();
      if (defaults.IsEmpty()) continue;
      const StyleSheet::Handle x = styles.data[i].sheet;
      if (!x.IsSet()) continue;
      StyleSheet::Features whole;
      x.Get()->CollectFeatures(whole);
      StyleSheet::Features belowRoot;
      x.Get()->CollectFeaturesBelowRoot(belowRoot);
      whole.ClearWhereAssignedIn(belowRoot);
      defaults.ClearWhereUnassignedIn(whole);
      if (defaults.IsEmpty()) continue;
      if (x.HasPrivateCopy()) defaults.OverrideWith(x.PrivateCopy()->features);
      const AutoResource<StyleSheet> writable(x);
      const_cast<StyleSheet*>(writable.Get())->features.OverrideWith(defaults);
      const StyleRunData replacement(writable);
      changed = true;
      if (ck <= a && b <= d) {
        styles.data[i] = replacement;
        continue;
      }
      // Split the run at the overlap; the walk goes on after it.
      const std::int32_t from = std::max(a, ck);
      const std::int32_t to = std::min(b, d);
      const StyleRunData old = styles.data[i];
      std::int32_t index = i;
      if (from > a) {
        styles.lengths[index] = from - a;
        styles.InsertRun(++index, replacement, to - from + 1);
      } else {
        styles.data[index] = replacement;
        styles.lengths[index] = to - from + 1;
      }
      if (to < b) styles.InsertRun(index + 1, old, b - to);
      i = index;
      next = to + 1;
      break;
    }
  }
  return changed;
}

void TextModel::CopyAcrossDocuments(const TextModel&) {
  DocumentResources& target = document_->GetResources();
  FlatStyleRuns styles(*styleRuns_);
  FlatParagraphRuns paragraphs(*paragraphRuns_);
  try {
    FlatStyleRuns folded = styles;
    const std::int32_t total = TotalOf(folded.lengths);
    if (FoldRootDifferences(target, folded, paragraphs) && TotalOf(folded.lengths) == total) styles = folded;
  } catch (const BaseException&) {
    // The compensation is abandoned; the runs stay as copied.
  }
  AdoptStyleRuns(target.StyleSheetSet(), styles);
  AdoptParagraphRuns(target.ParagraphSheetSet(), paragraphs);
  const AutoPtr<UndoContext> context = GetUndoContext();
  styleRuns_ = AutoPtr<StyleRuns_t>(new StyleRuns_t(
      context, AutoPtr<RunDataFactory>(AutoPtr<StyleRunFactory>(new StyleRunFactory(document_))), 0, 0));
  paragraphRuns_ = AutoPtr<ParagraphRuns_t>(new ParagraphRuns_t(
      context, AutoPtr<RunDataFactory>(AutoPtr<ParagraphRunFactory>(new ParagraphRunFactory(document_, 0))), 1, 0));
  InsertFlatRuns(*styleRuns_, 0, styles);
  InsertFlatRuns(*paragraphRuns_, 0, paragraphs);
  target.SwitchResources(*this);
}

}  // namespace TXK
