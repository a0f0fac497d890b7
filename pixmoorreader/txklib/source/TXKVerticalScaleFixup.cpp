#include "TXKVerticalScaleFixup.h"

#include <algorithm>

#include "TXKDocument.h"
#include "TXKRunData.h"
#include "TXKSheetModifiers.h"
#include "TXKTextModel.h"
#include "TXKTextObject.h"

namespace TXK {

namespace {

using Scale = Assigned<Real>;

struct Scales {
  Scale horizontal;
  Scale vertical;
};

// Unset scales never differ; a set and an unset one always do.
bool Differ(const Scale& a, const Scale& b) {
  if (a.assigned != b.assigned) return true;
  return a.assigned && !RealsClose(a.value, b.value);
}

bool IsVertical(const TextObject& object) {
  if (!object.view) return false;
  const FrameList& frames = object.view->GetFrames();
  if (frames.First() == frames.Sentinel()) return false;
  const ConstAutoResource<TextFrame>& first = FrameList::Value(frames.First());
  return first.IsSet() && first.Get()->GetLineOrientation() != 0;
}

// What the pass reads and writes of each sheet kind: a style sheet's own
// two features; a paragraph sheet's default character features, read as
// the chain resolves them and written into the sheet's own record.
template <class Sheet>
struct SheetScales;

template <>
struct SheetScales<StyleSheet> {
  static bool Inherits(const StyleSheet&) { return false; }
  static Scales Read(const StyleSheet& sheet) {
    return Scales{sheet.features.HorizontalScale, sheet.features.VerticalScale};
  }
  static void Write(const StyleSheet::Handle& handle, const Scales& scales) {
    NotifyOnWrite<StyleSheet> notice;
    StyleSheet& sheet = Writable(handle, notice);
    sheet.features.HorizontalScale = scales.horizontal;
    sheet.features.VerticalScale = scales.vertical;
  }
  template <class Notice>
  static StyleSheet& Writable(const StyleSheet::Handle& handle, Notice& notice) {
    // A private copy has no set to tell; it is written in place.
    if (handle.OwningSet()) {
      handle.PrepareWrite(notice);
      return *notice.Resource();
    }
    return const_cast<StyleSheet&>(*handle.Get());
  }
};

template <>
struct SheetScales<ParagraphSheet> {
  // Without default features of its own the sheet shows an ancestor's.
  static bool Inherits(const ParagraphSheet& sheet) { return !sheet.features.DefaultStyle.assigned; }
  static Scales Read(const ParagraphSheet& sheet) {
    const StyleSheet::Features& defaults = sheet.GetDefaultStyle();
    return Scales{defaults.HorizontalScale, defaults.VerticalScale};
  }
  static void Write(const ParagraphSheet::Handle& handle, const Scales& scales) {
    NotifyOnWrite<ParagraphSheet> notice;
    ParagraphSheet* sheet;
    if (handle.OwningSet()) {
      handle.PrepareWrite(notice);
      sheet = notice.Resource();
    } else {
      sheet = const_cast<ParagraphSheet*>(handle.Get());
    }
    StyleSheet::Features defaults = sheet->GetDefaultStyle();
    defaults.HorizontalScale = scales.horizontal;
    defaults.VerticalScale = scales.vertical;
    sheet->features.DefaultStyle.Set(defaults);
  }
};

template <class Sheet>
std::size_t FindOrAppend(std::vector<SheetUsage<Sheet>>& usages, const ConstAutoResource<Sheet>& sheet) {
  const Sheet* wanted = sheet.Get();
  for (std::size_t i = 0; i < usages.size(); ++i)
    if (usages[i].IsSameAs(wanted)) return i;
  usages.emplace_back(sheet, 0);
  return usages.size() - 1;
}

template <class Sheet>
void AddSign(std::vector<SheetUsage<Sheet>>& usages, const ConstAutoResource<Sheet>& sheet, std::int32_t sign) {
  const Sheet* wanted = sheet.Get();
  for (SheetUsage<Sheet>& usage : usages)
    if (usage.IsSameAs(wanted)) {
      usage.balance += sign;
      return;
    }
  usages.emplace_back(sheet, sign);
}

template <class Data, class Sheet>
ConstAutoResource<Sheet> SheetOf(const Data* data) {
  return data ? data->sheet : ConstAutoResource<Sheet>();
}

bool Disagrees(bool vertical, std::int32_t balance) { return vertical ? balance >= 0 : balance < 0; }

}  // namespace

void VerticalScaleFixup::Run() {
  if (done_) return;
  done_ = true;
  TextObjectList& objects = document_.TextObjects();
  bool anyVertical = false;
  for (std::int32_t i = 0; i < objects.Length() && !anyVertical; ++i)
    anyVertical = objects[i] && IsVertical(*objects[i]);
  if (!anyVertical) return;

  DocumentSettings& settings = document_.Settings();
  if (settings.normalStyleSheet.IsSet()) FindOrAppend(styleUsages_, settings.normalStyleSheet);
  if (settings.normalParagraphSheet.IsSet()) FindOrAppend(paragraphUsages_, settings.normalParagraphSheet);

  for (std::int32_t i = 0; i < objects.Length(); ++i)
    if (objects[i] && objects[i]->model) Count(*objects[i]->model, IsVertical(*objects[i]) ? -1 : 1);
  for (std::int32_t i = 0; i < objects.Length(); ++i)
    if (objects[i] && objects[i]->model) FixRuns(*objects[i]->model, IsVertical(*objects[i]));

  // Parents found while resolving are appended: with room for every sheet
  // of the document the usages stay where they are.
  DocumentResources& resources = document_.Resources();
  styleUsages_.reserve(styleUsages_.size() + static_cast<std::size_t>(resources.StyleSheetSet().Entries().Length()));
  paragraphUsages_.reserve(paragraphUsages_.size() +
                           static_cast<std::size_t>(resources.ParagraphSheetSet().Entries().Length()));
  for (std::size_t i = 0; i < styleUsages_.size(); ++i) Resolve(styleUsages_, i);
  for (std::size_t i = 0; i < paragraphUsages_.size(); ++i) Resolve(paragraphUsages_, i);
}

void VerticalScaleFixup::Count(TextModel& model, std::int32_t sign) {
  if (const AutoPtr<TextModel::StyleRuns_t>& runs = model.StyleRunArray())
    for (std::int32_t r = 0; r < runs->RunCount(); ++r) {
      const StyleSheet::Handle sheet = SheetOf<StyleRunData, StyleSheet>(runs->DataAt(r));
      if (sheet.IsSet()) AddSign(styleUsages_, sheet, sign);
    }
  if (const AutoPtr<TextModel::ParagraphRuns_t>& runs = model.ParagraphRunArray())
    for (std::int32_t r = 0; r < runs->RunCount(); ++r) {
      const ParagraphSheet::Handle sheet = SheetOf<ParagraphRunData, ParagraphSheet>(runs->DataAt(r));
      if (sheet.IsSet()) AddSign(paragraphUsages_, sheet, sign);
    }
}

void VerticalScaleFixup::FixRuns(TextModel& model, bool vertical) {
  const AutoPtr<TextModel::StyleRuns_t>& styles = model.StyleRunArray();
  const AutoPtr<TextModel::ParagraphRuns_t>& paragraphs = model.ParagraphRunArray();
  if (!styles || !paragraphs) return;

  // The runs to fix are gathered first: the modifiers split the style runs.
  struct Pending {
    std::int32_t start, end;
    StyleSheet::Handle style;
    ParagraphSheet::Handle paragraph;
  };
  std::vector<Pending> pending;
  const std::int32_t styleCount = styles->RunCount();
  const std::int32_t paragraphCount = paragraphs->RunCount();
  std::int32_t s = 0, p = 0;
  std::int32_t styleEnd = styleCount > 0 ? styles->RunLength(0) : 0;
  std::int32_t paragraphEnd = paragraphCount > 0 ? paragraphs->RunLength(0) : 0;
  // Each step ends at the nearer of the two run ends and passes it.
  for (std::int32_t at = 0; s < styleCount && p < paragraphCount;) {
    const std::int32_t end = std::min(styleEnd, paragraphEnd);
    const StyleSheet::Handle style = SheetOf<StyleRunData, StyleSheet>(styles->DataAt(s));
    const ParagraphSheet::Handle paragraph = SheetOf<ParagraphRunData, ParagraphSheet>(paragraphs->DataAt(p));
    bool fix = false;
    if (style.IsSet()) fix |= Disagrees(vertical, styleUsages_[FindOrAppend(styleUsages_, style)].balance);
    if (paragraph.IsSet())
      fix |= Disagrees(vertical, paragraphUsages_[FindOrAppend(paragraphUsages_, paragraph)].balance);
    if (fix && style.IsSet() && end > at) pending.push_back(Pending{at, end, style, paragraph});
    at = end;
    if (at >= styleEnd && ++s < styleCount) styleEnd += styles->RunLength(s);
    if (at >= paragraphEnd && ++p < paragraphCount) paragraphEnd += paragraphs->RunLength(p);
  }
  for (const Pending& run : pending) ApplyRunScales(model, run.start, run.end, run.style, run.paragraph, vertical);
}

void VerticalScaleFixup::ApplyRunScales(TextModel& model, std::int32_t start, std::int32_t end,
                                        const StyleSheet::Handle& style, const ParagraphSheet::Handle& paragraph,
                                        bool vertical) {
  const StyleSheet::Features* defaults = paragraph.IsSet() ? &paragraph.Get()->GetDefaultStyle() : nullptr;
  Real h = style.Get()->GetHorizontalScale(defaults);
  Real v = style.Get()->GetVerticalScale(defaults);
  if (vertical) std::swap(h, v);
  if (RealsClose(h, v)) return;
  Array<TextRange> ranges;
  ranges.Append(TextRange{start, end, false});
  // Exactly the run: an editor's selection that stops before a paragraph's
  // terminator extends onto it, but the terminator's own run agrees with
  // its sheets and keeps its scales.
  TextModelUpdateGuard guard(&model, MakeAlwaysContinueCallback());
  model.ApplyStyleModifier(ranges, HorizontalScaleModifier(h, 0), 2, false);
  model.ApplyStyleModifier(ranges, VerticalScaleModifier(v, 0), 2, false);
  guard.Resume();
}

template <class Sheet>
void VerticalScaleFixup::Resolve(std::vector<SheetUsage<Sheet>>& usages, std::size_t index) {
  if (usages[index].resolved) return;
  const ConstAutoResource<Sheet> sheet = usages[index].sheet;
  const ConstAutoResource<Sheet> parent = sheet.Get()->HasParent() ? sheet.Get()->Parent() : ConstAutoResource<Sheet>();
  std::int32_t p = usages[index].balance;
  if (parent.IsSet()) {
    const std::size_t at = FindOrAppend(usages, parent);
    Resolve(usages, at);
    p = usages[at].balance;
  }
  usages[index].resolved = true;
  const std::int32_t b = usages[index].balance;

  const Scales own = SheetScales<Sheet>::Read(*sheet.Get());
  const bool hSet = own.horizontal.assigned;
  const bool vSet = own.vertical.assigned;
  if (b >= 0 && p >= 0) return;
  if (b >= 0) {
    // Used mostly horizontally below a vertical parent: nothing changes,
    // but a single set scale is written back as it stands.
    if (hSet != vSet) SheetScales<Sheet>::Write(sheet, own);
    return;
  }
  if (p < 0 || (hSet && vSet)) {
    // A sheet that reads its parent's values already shows them exchanged.
    if (p < 0 && parent.IsSet() && SheetScales<Sheet>::Inherits(*sheet.Get())) return;
    if (Differ(own.horizontal, own.vertical)) SheetScales<Sheet>::Write(sheet, Scales{own.vertical, own.horizontal});
    return;
  }
  // The sheet is vertical and its parent stays: what the sheet does not set
  // itself comes from the parent, exchanged.
  const Scales from = SheetScales<Sheet>::Read(*parent.Get());
  Scales next;
  if (vSet) {
    next = Scales{own.vertical, from.horizontal};
  } else if (hSet) {
    next = Scales{from.vertical, own.horizontal};
  } else {
    next = Scales{from.vertical, from.horizontal};
  }
  if (Differ(next.horizontal, next.vertical)) SheetScales<Sheet>::Write(sheet, next);
}

}  // namespace TXK
