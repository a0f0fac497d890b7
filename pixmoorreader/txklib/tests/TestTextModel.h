// A document with Normal sheets for text-model tests, small models built
// through the model's own editing, and readers of their runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TXKDocument.h"
#include "TXKNormalParagraphSheet.h"
#include "TXKStyleSheet.h"
#include "TXKTextModel.h"
#include "TXKUndoContext.h"

namespace txktest {

// Copies unit by unit without decoding, so a character outside the basic plane stays a surrogate
// pair and counts as two in lengths and positions.
inline TXK::Array<unsigned short> Units16(const std::u16string& s) {
  TXK::Array<unsigned short> a;
  for (char16_t c : s) a.Append(static_cast<unsigned short>(c));
  return a;
}

inline std::u16string TextOfModel(const TXK::TextModel& m) {
  std::u16string s;
  for (std::int32_t i = 0; i < m.GetLength(); ++i) s.push_back(static_cast<char16_t>(m.CharacterAt(i)));
  return s;
}

// Insert gets the address of a local copy of the position, and the result is whatever it left
// there, so a caller can go on from that point. The iterator reads from units, which therefore has
// to live until Insert returns.
inline std::int32_t InsertText(TXK::TextModel& m, std::int32_t at, const std::u16string& text) {
  TXK::Array<unsigned short> units = Units16(text);
  TXK::TextModelUpdateGuard guard;
  std::int32_t p = at;
  m.Insert(guard, &p, TXK::ArrayIterator<unsigned short>(&units).Range(units.Length()),
           TXK::MakeAlwaysContinueCallback());
  return p;
}

// Deletes one range under a guard of its own, so two calls are two separate updates.
inline void DeleteText(TXK::TextModel& m, std::int32_t start, std::int32_t end) {
  TXK::Array<TXK::TextRange> list;
  list.Append(TXK::TextRange{start, end, false});
  TXK::TextModelUpdateGuard guard;
  m.DeleteRanges(guard, list, TXK::MakeAlwaysContinueCallback());
}

// The pairs are (start, end), unlike those RunsOf returns, which are (start, length): characters 2
// to 5 are {2, 5} here and {2, 3} there.
inline TXK::Array<TXK::TextRange> RangeList(const std::vector<std::pair<int, int>>& ranges) {
  TXK::Array<TXK::TextRange> list;
  for (const auto& [s, e] : ranges) list.Append(TXK::TextRange{s, e, false});
  return list;
}

// (start, length) of every run.
inline std::vector<std::pair<int, int>> RunsOf(TXK::BaseUndoRun& runs) {
  std::vector<std::pair<int, int>> out;
  out.reserve(size_t(runs.RunCount()));
  for (std::int32_t r = 0; r < runs.RunCount(); ++r) out.emplace_back(runs.RunStart(r), runs.RunLength(r));
  return out;
}

// The index r counts runs, not characters. Null means that the run has no data or its sheet handle
// is unset. The pointer is borrowed from the run's handle, so don't keep it across an edit of the
// model.
inline const TXK::StyleSheet* StyleAt(TXK::TextModel& m, std::int32_t r) {
  const TXK::StyleRunData* d = m.StyleRunArray()->DataAt(r);
  return d && d->sheet.IsSet() ? d->sheet.Get() : nullptr;
}

// Follows the same rules as StyleAt, for the paragraph runs.
inline const TXK::ParagraphSheet* ParagraphAt(TXK::TextModel& m, std::int32_t r) {
  const TXK::ParagraphRunData* d = m.ParagraphRunArray()->DataAt(r);
  return d && d->sheet.IsSet() ? d->sheet.Get() : nullptr;
}

// A document whose settings name a Normal style sheet and a Normal
// paragraph sheet of its own sets.
class ModelDocument {
public:
  explicit ModelDocument(
      bool undoEnabled = false,
      const TXK::AutoPtr<TXK::MYWFontDictRetriever>& retriever = TXK::AutoPtr<TXK::MYWFontDictRetriever>(),
      const TXK::AutoPtr<TXK::DocumentResourcesSource>& source = TXK::AutoPtr<TXK::DocumentResourcesSource>())
      : undo(undoEnabled ? TXK::AutoPtr<TXK::UndoContext>(new TXK::UndoContext()) : TXK::CreateUndoContext()),
        document(undo, retriever, source) {
    // Both Normal sheets need the document's resources and the undo context, so they can only be
    // made once the members exist. The settings then receive the handles that adding them to the
    // sets returned.
    TXK::DocumentResources& r = document.GetResources();
    normalStyle = r.AddStyleSheet(TXK::AutoPtr<TXK::StyleSheet>(
        TXK::AutoPtr<TXK::NormalStyleSheet>(new TXK::NormalStyleSheet(&r, TXK::UTF16FromBytes("Normal RGB"), undo))));
    normalParagraph = r.AddParagraphSheet(TXK::AutoPtr<TXK::ParagraphSheet>(TXK::AutoPtr<TXK::NormalParagraphSheet>(
        new TXK::NormalParagraphSheet(&r, TXK::UTF16FromBytes("Normal RGB"), undo))));
    document.GetSettings().normalStyleSheet = normalStyle;
    document.GetSettings().normalParagraphSheet = normalParagraph;
  }
  // Lets go of the fixture's own handles while the document and its sets still exist. The handles
  // in the settings last until the document itself goes.
  ~ModelDocument() {
    normalStyle.Clear();
    normalParagraph.Clear();
  }

  TXK::DocumentResources& Resources() { return document.GetResources(); }
  // The address of the resources as an integer, the form in which the sheet constructors below
  // take their document.
  std::intptr_t Context() { return reinterpret_cast<std::intptr_t>(&document.GetResources()); }

  // A named style sheet of the set below the parent (the Normal sheet when
  // none is given), with the features the edit sets.
  template <class Edit>
  TXK::StyleSheet::Handle AddStyle(const char* name, Edit edit, TXK::StyleSheet::Handle parent = {}) {
    // An unset parent stands for the Normal sheet, so features the edit leaves alone have a parent
    // to come from.
    if (!parent.IsSet()) parent = normalStyle;
    TXK::AutoPtr<TXK::StyleSheet> sheet(new TXK::StyleSheet(undo, Context(), TXK::UTF16FromBytes(name), parent));
    // The edit runs before the sheet joins the set, so the set is given a sheet with its features
    // already in place.
    edit(sheet->features);
    return Resources().AddStyleSheet(sheet);
  }
  template <class Edit>
  TXK::ParagraphSheet::Handle AddParagraph(const char* name, Edit edit, TXK::ParagraphSheet::Handle parent = {}) {
    // Works as AddStyle does, with the Normal paragraph sheet as the fallback parent.
    if (!parent.IsSet()) parent = normalParagraph;
    TXK::AutoPtr<TXK::ParagraphSheet> sheet(
        new TXK::ParagraphSheet(undo, Context(), TXK::UTF16FromBytes(name), parent));
    edit(sheet->features);
    return Resources().AddParagraphSheet(sheet);
  }

  // A model holding the text, one default run per array.
  TXK::AutoPtr<TXK::TextModel> Model(const std::u16string& text, std::int32_t direction = 0) {
    // The model keeps working with this document, so the ModelDocument has to outlive it. For
    // empty text no insertion is made, and the model stays as its constructor left it.
    TXK::AutoPtr<TXK::TextModel> m(new TXK::TextModel(&document, undo, false, direction));
    if (!text.empty()) InsertText(*m, 0, text);
    return m;
  }

  // Must stay ahead of document: members are initialized in declaration order, and the document's
  // constructor takes this context.
  TXK::AutoPtr<TXK::UndoContext> undo;
  TXK::Document document;
  TXK::StyleSheet::Handle normalStyle;
  TXK::ParagraphSheet::Handle normalParagraph;
};

// Gives the characters [start, end) of a model the sheet, as a style
// change does.
inline void SetStyle(TXK::TextModel& m, std::int32_t start, std::int32_t end, const TXK::StyleSheet::Handle& sheet) {
  const TXK::StyleRefModifier modifier(sheet);
  m.ModifyStyles(RangeList({{start, end}}), modifier, 1);
}

inline void SetParagraph(TXK::TextModel& m, std::int32_t start, std::int32_t end,
                         const TXK::ParagraphSheet::Handle& sheet) {
  // A modifier that ignores the handle a run has now and answers with the same sheet for each run
  // it is asked about. It keeps its own copy of the handle.
  class Ref : public TXK::TextModel::ParagraphModifier {
  public:
    explicit Ref(const TXK::ParagraphSheet::Handle& s) : TXK::TextModel::ParagraphModifier(15), sheet_(s) {}
    // The answer goes into the caller's slot, and that same pointer is returned.
    Handle* Modify(Handle* result, const Handle&) override {
      *result = sheet_;
      return result;
    }

  private:
    TXK::ParagraphSheet::Handle sheet_;
  } modifier(sheet);
  m.ModifyParagraphs(RangeList({{start, end}}), modifier);
}

}  // namespace txktest
