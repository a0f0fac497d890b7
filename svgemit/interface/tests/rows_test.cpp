// One call list drives the broker procedures of the loaded library and the
// writer directly; every row's bytes and out-parameters must agree.
#include "host_support.h"

#include "svgwriter/SVGStyleWriter.h"
#include "svgwriter/SVGWriter.h"

#include <svgmodel/SVGCSSLiterals.h>
#include <svgmodel/SVGInterface.h>

#include <cstring>
#include <functional>
#include <set>

using namespace host;

namespace {

// Atoms the rows hand over; argument atoms stay the test's and go at the end.
struct Atoms {
  // Holds one entry per Arg call, and the destructor releases each entry once. Pass an Atoms by
  // reference or pointer: a copy would hold the same handles and release them a second time.
  std::vector<SVGStringAtom> kept;
  // Use this for atoms that a procedure only receives as an argument. The handle returned is the
  // same one that sits in kept, so the caller must not release it.
  SVGStringAtom Arg(const char* text) {
    kept.push_back(Atom(text));
    return kept.back();
  }
  // The atom is not added to kept, so the destructor leaves it alone. Use it for an atom stored in
  // a record whose taker releases it; going through Arg there would release it twice.
  SVGStringAtom Given(const char* text) { return Atom(text); }  // taken over by a record
  ~Atoms() {
    for (SVGStringAtom a : kept) Release(a);
  }
};

// A record whose values are those of a default attribute set.
SVGElementAttributesRecord Blank() {
  // The braces zero the whole record first, and the lines below set only the fields whose default
  // is not zero. Many rows pair this record with a default-constructed SVGElementAttributes, so a
  // default that changes in that class has to change here too, or the two outputs drift apart.
  SVGElementAttributesRecord r{};
  r.pause = 2;
  r.timeline = 1;
  // With the other entries at zero, ones at 0 and 3 give the identity matrix in SVG's a b c d e f
  // order: x maps to 1*x + 0*y + 0. Left at zero, the matrix would collapse every point to the
  // origin.
  r.transform[0] = r.transform[3] = 1;
  return r;
}

// The id atom comes from Given, so it belongs to the record. Each call makes a fresh atom, which
// is why the broker side and the direct side each call this for themselves instead of sharing one
// record.
SVGElementAttributesRecord Attrs(Atoms& atoms, const char* id) {
  SVGElementAttributesRecord r = Blank();
  r.id = atoms.Given(id);
  return r;
}

// Turns a record into the writer's own attribute class through the conversion function, so the
// direct side of a row can start from the same Attrs call as the broker side. The record is taken
// by value, which lets a temporary be passed and still gives the conversion an address to read
// from.
SVGElementAttributes Converted(SVGElementAttributesRecord r) {
  SVGElementAttributes a;
  ElementAttributesFromInterface(&r, &a);
  return a;
}

// Handed to each broker lambda when it runs, because WriterRows builds the rows before any
// container is known to them. The pointers own nothing; the test keeps the procedure table, the
// container and the atoms alive while the rows run.
struct Ctx {
  SVGWriterProcs* p;
  SVGContainerRef c;
  Atoms* atoms;
};

// One call in both forms. The broker lambda returns an error handle that the test loop checks and
// releases; the direct lambda returns nothing and is judged only by the bytes it adds.
struct Row {
  const char* method;
  std::function<SVGErrorRef(Ctx&)> broker;
  std::function<void(SVGWriter&)> direct;
};

// Copies the characters into a std::string, so the result stays valid after the local XPString of
// the calling lambda is destroyed.
std::string TextOf(const XPString& s) { return s.CStr(); }

// Shared by both sides of the WriteArray getter, which pass a count of 3; change the count there
// when the array changes length.
const float kFloats[] = {1, 0.5f, 2};

// Record makers: the rows below are macro arguments, where only
// parentheses keep commas together.
SVGRectRec Box(float x, float y, float w, float h) { return SVGRectRec{x, y, w, h}; }
SVGMatrixRec MatRec(float a, float b, float c, float d, float e, float f) { return SVGMatrixRec{a, b, c, d, e, f}; }
// Takes the same six values in the same order as MatRec but builds the writer's matrix type. The
// Concat row gives both the values 2, 0, 0, 2, 0, 0, a scaling by two.
SVGMatrix Mx(float a, float b, float c, float d, float e, float f) { return SVGMatrix{a, b, c, d, e, f}; }
SVGAttributePairRecord PairRec(SVGStringAtom n, SVGStringAtom v) { return SVGAttributePairRecord{n, v}; }
// The list only points at the pairs, so they must outlive the call that receives it. An empty list
// is made with a null pointer and a count of 0.
SVGAttributeListRecord ListRec(SVGAttributePairRecord* p, int32_t n) { return SVGAttributeListRecord{p, n}; }
SVGAttributePairs OnePair(const char* n, const char* v) { return SVGAttributePairs{{n, v}}; }
// The argument order is the one svgJSAttrib takes on the direct side: r, fill, red there
// corresponds to the three atoms r, fill, red here.
SVGScriptSettingRecord Setting(SVGStringAtom e, SVGStringAtom n, SVGStringAtom v) {
  return SVGScriptSettingRecord{e, n, v};
}
// The items pointer is untyped, so the compiler cannot check what it points at. The row below
// passes the address of one SVGScriptSettingRecord with a count of 1.
SVGScriptListRecord ScriptList(void* items, int32_t n) { return SVGScriptListRecord{items, n}; }
// Only the attribute list is filled in; the two pointers after it stay null, which matches a
// direct svgJSStateFunction to which nothing but attributes was added.
SVGScriptFunctionRecord Function(SVGStringAtom n, SVGStringAtom s, SVGScriptListRecord* attributes) {
  return SVGScriptFunctionRecord{n, s, attributes, nullptr, nullptr};
}
// The three trailing pointers are null, so the primitive carries just its type, id and input, the
// same three fields the direct side sets on svgFilterBase.
SVGFilterPrimitiveRecord Primitive(int32_t type, SVGStringAtom id, SVGStringAtom in) {
  return SVGFilterPrimitiveRecord{type, id, in, nullptr, nullptr, nullptr};
}
// Only the first two fields are given; aggregate initialization zeroes whatever follows them.
// Anim(0, 0) therefore yields an all-zero record, which the animation row sets beside a default
// svgAnimationItem.
SVGAnimationRecord Anim(int32_t kind, int32_t type) { return SVGAnimationRecord{kind, type}; }
SVGAnimationListRecord AnimList(SVGAnimationRecord* items, int32_t n) { return SVGAnimationListRecord{items, n}; }
// A rectangle region whose four values are missing.
void* Region() {
  // Room for the array header and four pointer-sized slots: with 8-byte pointers that is
  // kArrayHeader + 32 bytes. The block comes from the Kux memory procedures and the rows give it
  // back through SVGPayload::Release, so do not swap in new or malloc.
  const size_t size = SVGPayload::kArrayHeader + 4 * sizeof(void*);
  void* block = GetKuxMemoryProcs()->Alloc(size);
  // Clears the slots, and null slots are what makes the four values missing. It has to come before
  // the header is copied in, or it would wipe the header.
  std::memset(block, 0, size);
  // The third number, 4, equals the number of slots allocated above, so the two change together.
  // The four integers take 16 bytes at the start of the block and have to fit inside kArrayHeader.
  const int32_t header[4] = {1, 16, 4, SVGPayload::kRectangle};
  std::memcpy(block, header, sizeof header);
  return block;
}
// Both sides of the WriteSolidColor row build their record here, so the numbers cannot differ
// between them. The name atom goes into the record, and the callers pass one made with Given.
SVGSolidColorRecord Solid(SVGStringAtom name) { return SVGSolidColorRecord{name, 1, 0, 0, 1}; }

}  // namespace

// Fixture for both tests. It makes the row list a member function, while the procedure table and
// the container helper come from the host support code.
class RowsTest : public HostTest {
protected:
  std::vector<Row> WriterRows();
};

// Builds a Row from one method name and two expressions. The name is turned into a string and
// later looked up in the coverage check, so it must be spelled exactly as in the writer's method
// list. A comma outside parentheses in either expression would split the macro argument, so a
// declaration such as int a, b; cannot appear in a row. Rows that need statements wrap them in a
// lambda called on the spot.
#define R(method, broker, direct) \
  Row { \
#method, [&](Ctx & x) -> SVGErrorRef { return broker; }, [&](SVGWriter & w) { direct; } \
  }

// Returns the calls in the order they must run. All rows act on one container and one writer, so
// state carries from row to row: every Begin has to be closed before the element around it is, and
// inserting, moving or dropping a row can change the bytes of the rows after it.
std::vector<Row> RowsTest::WriterRows() {
  // The arrays and this value are static because the lambdas run after this function has returned;
  // addresses of ordinary locals would dangle by then.
  static const int32_t kDisplay = 2;
  static const uint8_t kSum[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const SVGPointRec kPoints[] = {{0, 0}, {10, 0}, {10, 10}};
  // The same three points as kPoints, flattened to x, y pairs for the writer's float interface.
  // Both sides pass 3, the number of points and not the six floats, so the two arrays must be
  // edited together.
  static const float kPointFloats[] = {0, 0, 10, 0, 10, 10};
  // The broker takes uint16_t and the writer char16_t, which are distinct types in C++, hence two
  // arrays with the same code units. Neither has a terminator, so the rows pass the length 2.
  static const uint16_t kWide[] = {'h', 'i'};
  static const char16_t kWide16[] = {u'h', u'i'};
  // A direct side of (void)w does nothing, so such a row demands that the broker call returns no
  // error and adds no bytes. Some pairs differ in form only: EndPath and CloseElement take no flag
  // through the broker and true on the writer, and WriteCData passes a length of -1 where the
  // writer gets 5, the length of x]]>y.
  return {
      R(SetOptions, x.p->SetOptions(x.c, nullptr), (void)w),
      R(GetOptions, x.p->GetOptions(x.c, nullptr), (void)w),
      R(WriteXMLHeader, x.p->WriteXMLHeader(x.c), w.WriteXMLHeader()),
      R(SetIndentationChar, x.p->SetIndentationChar(x.c, ' '), w.SetIndentationChar(' ')),
      R(SetIndentationChar, x.p->SetIndentationChar(x.c, 9), w.SetIndentationChar(9)),
      R(SetNewLineChar, x.p->SetNewLineChar(x.c, 10), w.SetNewLineChar(10)),
      R(SetLengthUnits, x.p->SetLengthUnits(x.c, 0), w.SetLengthUnits(0)),
      R(
          BeginGroup,
          [&] {
            // The record is a named local because the procedure takes its address. Its id atom is
            // not in the kept list, so this lambda leaves it to the call.
            auto a = Attrs(*x.atoms, "g");
            return x.p->BeginGroup(x.c, &a);
          }(),
          [&] {
            // Needed only to call Attrs. That goes through Given, so t keeps nothing and its
            // destructor has nothing to release here.
            Atoms t;
            auto a = Converted(Attrs(t, "g"));
            w.BeginGroup(&a);
          }()),
      R(SetExtraAttribute, x.p->SetExtraAttribute(x.c, x.atoms->Arg(" data-x=\"1\"")),
        w.SetExtraAttribute(XPString(" data-x=\"1\""))),
      R(SetVisibility, x.p->SetVisibility(x.c, 0), w.SetVisibility(false)),
      R(SetDisplay, x.p->SetDisplay(x.c, &kDisplay), w.SetDisplay(&kDisplay)),
      R(SetOverflow, x.p->SetOverflow(x.c, &kDisplay), w.SetOverflow(&kDisplay)),
      R(SetOpacity, x.p->SetOpacity(x.c, 0.5f), w.SetOpacity(0.5f)),
      R(SetFilterID, x.p->SetFilterID(x.c, x.atoms->Arg("fx")), w.SetFilterID(XPString("fx"))),
      R(BeginPath, x.p->BeginPath(x.c, nullptr), (void)w),
      R(
          BeginPath,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginPath(x.c, &a);
          }(),
          [&] {
            // The default-constructed set is the counterpart of Blank() on the broker side; this
            // pairing recurs in most rows below.
            SVGElementAttributes a;
            w.BeginPath(&a);
          }()),
      R(MoveTo, x.p->MoveTo(x.c, 1, 2), w.MoveTo(1, 2)),
      R(LineTo, x.p->LineTo(x.c, 5, 2), w.LineTo(5, 2)),
      R(CurveTo, x.p->CurveTo(x.c, 6, 3, 7, 4, 8, 8), w.CurveTo(6, 3, 7, 4, 8, 8)),
      R(CurveToQuad, x.p->CurveToQuad(x.c, 9, 9, 10, 8), w.CurveToQuad(9, 9, 10, 8)),
      R(ClosePath, x.p->ClosePath(x.c), w.ClosePath()),
      R(ClosePathTag, x.p->ClosePathTag(x.c), w.ClosePathTag()),
      R(EndPath, x.p->EndPath(x.c), w.EndPath(true)),
      R(EndGroup, x.p->EndGroup(x.c), w.EndGroup()),
      R(BeginSwitch, x.p->BeginSwitch(x.c, nullptr), (void)w),
      R(
          BeginSwitch,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginSwitch(x.c, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginSwitch(&a);
          }()),
      R(EndSwitch, x.p->EndSwitch(x.c), w.EndSwitch()),
      R(
          BeginForeignObject,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginForeignObject(x.c, 0, 0, 10, 10, nullptr, x.atoms->Arg("http://e/x"), &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginForeignObject(0, 0, 10, 10, nullptr, XPString("http://e/x"), &a);
          }()),
      R(EndForeignObject, x.p->EndForeignObject(x.c), w.EndForeignObject()),
      R(StartDefs, x.p->StartDefs(x.c), w.StartDefs()),
      R(
          BeginClipPath,
          [&] {
            auto a = Attrs(*x.atoms, "cp");
            return x.p->BeginClipPath(x.c, &a);
          }(),
          [&] {
            Atoms t;
            auto a = Converted(Attrs(t, "cp"));
            w.BeginClipPath(&a);
          }()),
      R(EndClipPath, x.p->EndClipPath(x.c), w.EndClipPath()),
      R(
          BeginMask,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginMask(x.c, 1, 0, 0, 5, 5, nullptr, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginMask(1, 0, 0, 5, 5, nullptr, &a);
          }()),
      R(EndMask, x.p->EndMask(x.c), w.EndMask()),
      R(
          BeginPattern,
          [&] {
            SVGElementAttributesRecord a = Blank();
            // The broker takes the box as a record, while the writer takes a pointer to floats;
            // both start from the same Box call so the values agree.
            SVGRectRec box = Box(0, 0, 2, 2);
            // A zeroed array record stands for an empty list and is matched by the empty braces on
            // the direct side.
            SVGArrayRecord units{};
            return x.p->BeginPattern(x.c, 0, 0, 4, 4, 1, &a, &box, &units, 0, 1);
          }(),
          [&] {
            SVGElementAttributes a;
            const SVGRectRec boxRec = Box(0, 0, 2, 2);
            // Hands the record over as an array of floats, beginning at x. This relies on x, y, w
            // and h being consecutive float fields, so that the writer reads 0, 0, 2, 2, and
            // boxRec has to stay alive until the call returns.
            const float* box = &boxRec.x;
            w.BeginPattern(0, 0, 4, 4, 1, &a, box, {}, 0, true);
          }()),
      R(EndPattern, x.p->EndPattern(x.c), w.EndPattern()),
      R(
          BeginMarker,
          [&] {
            SVGElementAttributesRecord a = Blank();
            SVGArrayRecord units{};
            return x.p->BeginMarker(x.c, 1, 1, 2, 2, 1, 0, &a, nullptr, &units, 0, 1);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginMarker(1, 1, 2, 2, 1, 0, &a, nullptr, {}, 0, true);
          }()),
      R(EndMarker, x.p->EndMarker(x.c), w.EndMarker()),
      R(
          BeginSymbol,
          [&] {
            SVGElementAttributesRecord a = Blank();
            SVGRectRec box = Box(0, 0, 2, 2);
            SVGArrayRecord units{};
            return x.p->BeginSymbol(x.c, &a, &box, &units, 5, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            const SVGRectRec boxRec = Box(0, 0, 2, 2);
            const float* box = &boxRec.x;
            w.BeginSymbol(&a, box, {}, 5, false);
          }()),
      R(EndSymbol, x.p->EndSymbol(x.c), w.EndSymbol()),
      R(EndDefs, x.p->EndDefs(x.c), w.EndDefs()),
      R(WriteMaskFilter, x.p->WriteMaskFilter(x.c, 1), w.WriteMaskFilter(true)),
      R(WriteInvertMaskFilter, x.p->WriteInvertMaskFilter(x.c, 0), w.WriteInvertMaskFilter(false)),
      R(
          StartA,
          [&] {
            // Both atoms come from Arg because the pair is merely lent for the call; Atoms
            // releases them when the test ends. The pair and the list are locals that the
            // procedure reaches through pointers.
            SVGAttributePairRecord pair = PairRec(x.atoms->Arg("xlink:href"), x.atoms->Arg("#a"));
            SVGAttributeListRecord list = ListRec(&pair, 1);
            SVGElementAttributesRecord a = Blank();
            return x.p->StartA(x.c, &list, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.StartA(OnePair("xlink:href", "#a"), &a);
          }()),
      R(EndA, x.p->EndA(x.c), w.EndA()),
      R(
          WriteTitle,
          [&] {
            // A null pointer with a count of 0 is the broker's form of the empty attribute list.
            // The title holds an ampersand, which cannot stand bare in XML text, so a difference
            // in how the two sides treat it would show in the bytes.
            SVGAttributeListRecord list = ListRec(nullptr, 0);
            SVGElementAttributesRecord a = Blank();
            return x.p->WriteTitle(x.c, &list, &a, x.atoms->Arg("A & B"));
          }(),
          [&] {
            SVGElementAttributes a;
            w.WriteTitle({}, &a, XPString("A & B"));
          }()),
      R(
          Use,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->Use(x.c, x.atoms->Arg("sym"), 1, 2, 3, 4, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Use(XPString("sym"), 1, 2, 3, 4, &a);
          }()),
      R(
          SetPathStyle,
          [&] {
            svgPathStyle s;
            s.stroke_on = true;
            SVGPathStyleRecord r{};
            PathStyleToInterface(&r, s);
            // The error is kept in a variable so that the record's contents can be freed before
            // the lambda returns. PathStyleToInterface filled the record, and
            // FreeInterfacePathStyle is its counterpart.
            SVGErrorRef e = x.p->SetPathStyle(x.c, &r);
            FreeInterfacePathStyle(&r);
            return e;
          }(),
          [&] {
            svgPathStyle s;
            s.stroke_on = true;
            // The direct side sends the style through the record and back before using it.
            // Anything the conversion changes or drops then affects both sides alike, and the row
            // compares the writers rather than the conversion.
            SVGPathStyleRecord r{};
            PathStyleToInterface(&r, s);
            svgPathStyle back;
            PathStyleFromInterface(&r, &back);
            FreeInterfacePathStyle(&r);
            w.SetPathStyle(back);
          }()),
      R(SetTextStyle, x.p->SetTextStyle(x.c, nullptr), (void)w),
      R(
          Line,
          [&] {
            SVGElementAttributesRecord a = Blank();
            // The last argument decides whether a Close row is needed. This line passes 1 and
            // nothing closes it; the shape rows that pass 0 are each followed by the row that
            // closes them.
            return x.p->Line(x.c, 0, 0, 5, 5, &a, 1);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Line(0, 0, 5, 5, &a, true);
          }()),
      R(
          Rect,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->Rect(x.c, 1, 1, 5, 5, 1, 0, &a, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Rect(1, 1, 5, 5, 1, 0, &a, false);
          }()),
      R(CloseRect, x.p->CloseRect(x.c), w.CloseRect()),
      R(
          Ellipse,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->Ellipse(x.c, 5, 5, 2, 1, &a, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Ellipse(5, 5, 2, 1, &a, false);
          }()),
      R(CloseEllipse, x.p->CloseEllipse(x.c), w.CloseEllipse()),
      R(
          Circle,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->Circle(x.c, 5, 5, 2, &a, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Circle(5, 5, 2, &a, false);
          }()),
      R(CloseCircle, x.p->CloseCircle(x.c), w.CloseCircle()),
      R(
          Polyline,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->Polyline(x.c, const_cast<SVGPointRec*>(kPoints), 3, &a, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Polyline(kPointFloats, 3, &a, false);
          }()),
      R(ClosePolyline, x.p->ClosePolyline(x.c), w.ClosePolyline()),
      R(
          Polygon,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->Polygon(x.c, const_cast<SVGPointRec*>(kPoints), 3, &a, 1, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Polygon(kPointFloats, 3, &a, true, false);
          }()),
      R(ClosePolygon, x.p->ClosePolygon(x.c), w.ClosePolygon()),
      R(
          Line,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->Line(x.c, 0, 0, 1, 1, &a, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Line(0, 0, 1, 1, &a, false);
          }()),
      R(CloseLine, x.p->CloseLine(x.c), w.CloseLine()),
      R(
          Line,
          [&] {
            // Three open lines in a row are closed in three ways: CloseLine, CloseElement and
            // CloseShape with the tag name. Their end points differ, (1,1), (1,2) and (1,3), which
            // makes it easy to tell them apart in a failing output.
            SVGElementAttributesRecord a = Blank();
            return x.p->Line(x.c, 0, 0, 1, 2, &a, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Line(0, 0, 1, 2, &a, false);
          }()),
      R(CloseElement, x.p->CloseElement(x.c), w.CloseElement(true)),
      R(
          Line,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->Line(x.c, 0, 0, 1, 3, &a, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Line(0, 0, 1, 3, &a, false);
          }()),
      R(CloseShape, x.p->CloseShape(x.c, x.atoms->Arg("line")), w.CloseShape("line")),
      R(Translate, x.p->Translate(x.c, 3, 4), w.Translate(3, 4)),
      R(
          Concat,
          [&] {
            // Runs after the Translate row on both sides. Matrix products depend on order, so
            // swapping the two rows could change the accumulated matrix.
            SVGMatrixRec m = MatRec(2, 0, 0, 2, 0, 0);
            return x.p->Concat(x.c, &m);
          }(),
          w.Concat(Mx(2, 0, 0, 2, 0, 0))),
      R(
          Image,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->Image(x.c, 0, 0, 4, 4, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Image(0, 0, 4, 4, &a);
          }()),
      R(
          BeginImage,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginImage(x.c, 0, 0, 4, 4, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginImage(0, 0, 4, 4, &a);
          }()),
      R(EndImage, x.p->EndImage(x.c), w.EndImage()),
      R(
          BeginText,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginText(x.c, &a, 5, 6);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginText(&a, 5, 6);
          }()),
      R(TextOut, x.p->TextOut(x.c, "a<b", 3), w.TextOut("a<b", 3)),
      R(
          BeginTextSpan,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginTextSpan(x.c, &a, 1, 2, 0, 0, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginTextSpan(&a, 1, 2, 0, 0, 0);
          }()),
      R(TextOutW, x.p->TextOutW(x.c, kWide, 2), w.TextOutW(kWide16, 2)),
      R(EndTextSpan, x.p->EndTextSpan(x.c), w.EndTextSpan()),
      R(
          BeginTSpan,
          [&] {
            // A span opened by BeginTSpan is closed by EndTextSpan, the same call that closes
            // BeginTextSpan, so that method appears twice in the list.
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginTSpan(x.c, &a, 3, 1, 2, 0, 0, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginTSpan(&a, 3, 1, 2, 0, 0, 0);
          }()),
      R(EndTextSpan, x.p->EndTextSpan(x.c), w.EndTextSpan()),
      R(
          TBreak,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->TBreak(x.c, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.TBreak(&a);
          }()),
      R(EndText, x.p->EndText(x.c), w.EndText()),
      R(
          BeginFlowDef,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginFlowDef(x.c, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginFlowDef(&a);
          }()),
      R(
          BeginFlowMap,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginFlowMap(x.c, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginFlowMap(&a);
          }()),
      R(EndFlowMap, x.p->EndFlowMap(x.c), w.EndFlowMap()),
      R(EndFlowDef, x.p->EndFlowDef(x.c), w.EndFlowDef()),
      R(
          BeginFlow,
          [&] {
            // The flow, paragraph and span rows open from the outside in and are closed in
            // reverse: EndSpan, EndP, EndFlow.
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginFlow(x.c, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginFlow(&a);
          }()),
      R(
          BeginP,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginP(x.c, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginP(&a);
          }()),
      R(
          BeginSpan,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginSpan(x.c, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginSpan(&a);
          }()),
      R(EndSpan, x.p->EndSpan(x.c), w.EndSpan()),
      R(EndP, x.p->EndP(x.c), w.EndP()),
      R(EndFlow, x.p->EndFlow(x.c), w.EndFlow()),
      R(WriteRefElement, x.p->WriteRefElement(x.c, x.atoms->Arg("tref"), x.atoms->Arg("t1")),
        w.WriteRefElement("tref", XPString("t1"))),
      R(
          BeginStyle,
          [&] {
            // The broker procedure takes attributes while the writer's BeginStyle takes none, so
            // this row requires that a blank set produces the same bytes as no set at all.
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginStyle(x.c, &a);
          }(),
          w.BeginStyle()),
      R(EndStyle, x.p->EndStyle(x.c), w.EndStyle()),
      R(Comment, x.p->Comment(x.c, x.atoms->Arg("a--b")), w.Comment(XPString("a--b"))),
      R(WriteCData, x.p->WriteCData(x.c, x.atoms->Arg("x]]>y"), -1), w.WriteCData("x]]>y", 5)),
      R(
          BeginElement,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->BeginElement(x.c, x.atoms->Arg("desc"), &a, 1, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.BeginElement(XPString("desc"), &a, true, false);
          }()),
      R(EndElement, x.p->EndElement(x.c, 1), w.EndElement(true)),
      R(
          WriteElement,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->WriteElement(x.c, x.atoms->Arg("metadata"), &a, 1, 0);
          }(),
          [&] {
            SVGElementAttributes a;
            w.WriteElement(XPString("metadata"), &a, true, false);
          }()),
      R(WriteLine, x.p->WriteLine(x.c, "<!-- line -->"), w.WriteLine(XPString("<!-- line -->"))),
      R(WriteLineCore, x.p->WriteLineCore(x.c, "core", 4, 1), w.WriteLineCore("core", 4, true)),
      R(OutputNewLine, x.p->OutputNewLine(x.c), w.OutputNewLine()),
      R(OutputIndentation, x.p->OutputIndentation(x.c), w.OutputIndentation()),
      R(Save, x.p->Save(x.c), w.Save()),
      R(Restore, x.p->Restore(x.c), w.Restore()),
      R(GetTopStackState, x.p->GetTopStackState(x.c), w.GetTopStackState()),
      R(SetMaxCharPerLine, x.p->SetMaxCharPerLine(x.c, 90), w.SetMaxCharPerLine(90)),
      R(WriteJSProlog, x.p->WriteJSProlog(x.c), w.WriteJSProlog()),
      R(
          WriteJSFunction,
          [&] {
            // The setting's three atoms are given away with the record, whereas the function's own
            // two strings below come from Arg and stay with the test.
            SVGScriptSettingRecord setting =
                Setting(x.atoms->Given("r"), x.atoms->Given("fill"), x.atoms->Given("red"));
            SVGScriptListRecord list = ScriptList(&setting, 1);
            // The function record points to the list and the list to the setting. All three are
            // locals of this lambda, so the chain is valid until WriteJSFunction returns.
            SVGScriptFunctionRecord f = Function(x.atoms->Arg("b"), x.atoms->Arg("on"), &list);
            return x.p->WriteJSFunction(x.c, &f);
          }(),
          [&] {
            svgJSStateFunction f("b", "on");
            f.attributes.emplace_back(new svgJSAttrib("r", "fill", "red"));
            w.WriteJSFunction(f);
          }()),
      R(WriteJSEpilog, x.p->WriteJSEpilog(x.c), w.WriteJSEpilog()),
      R(SetMaxCharPerLine, x.p->SetMaxCharPerLine(x.c, 128), w.SetMaxCharPerLine(128)),
      R(CreateMaskFilter, x.p->CreateMaskFilter(x.c, x.atoms->Arg("mf"), 1, 0, 0, 0, 0, 10, 10, nullptr),
        w.CreateMaskFilter(XPString("mf"), true, false, 0, 0, 0, 10, 10, {})),
      R(SetFilterEffectParams, x.p->SetFilterEffectParams(x.c, x.atoms->Arg("f1"), 2, 0, 0, 0, 0, nullptr),
        w.SetFilterEffectParams(XPString("f1"), 2, 0, 0, 0, 0, {})),
      R(
          AddFilter,
          [&] {
            // The type number and both strings must equal the ones set by hand on the direct side.
            // The filter added here is what the WriteFilterEffects row then has to write, so
            // AddFilter must come first.
            SVGFilterPrimitiveRecord r = Primitive(9, x.atoms->Given("b"), x.atoms->Given("SourceGraphic"));
            return x.p->AddFilter(x.c, &r);
          }(),
          [&] {
            // The primitive is allocated here, handed to AddFilter and not deleted. A delete in
            // this lambda would pull it away from the writer before the WriteFilterEffects row
            // uses it.
            auto* f = new svgFilterBase;
            f->type = 9;
            f->id = "b";
            f->in = "SourceGraphic";
            w.AddFilter(f);
          }()),
      R(
          WriteFilterEffects,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->WriteFilterEffects(x.c, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.WriteFilterEffects(&a);
          }()),
      R(ClearFilters, x.p->ClearFilters(x.c), w.ClearFilters()),
      R(
          WriteAnimationElements,
          [&] {
            SVGAnimationRecord items[2];
            // Item 0 is all zeros and matches the untouched svgAnimationItem on the direct side;
            // item 1, Anim(2, 1), matches the one that gets kind 2 and transform_type 1.
            items[0] = Anim(0, 0);
            items[1] = Anim(2, 1);
            SVGAnimationListRecord list = AnimList(items, 2);
            return x.p->WriteAnimationElements(x.c, &list);
          }(),
          [&] {
            svgAnimation list;
            list.items.emplace_back(new svgAnimationItem);
            list.items.emplace_back(new svgAnimationItem);
            list.items[1]->kind = 2;
            list.items[1]->transform_type = 1;
            w.WriteAnimationElements(list);
          }()),
      R(
          WriteSolidColor,
          [&] {
            // The id is passed twice, as the atom inside the record and as plain text beside it.
            // The direct side does the same with the converted color and a separate XPString.
            SVGSolidColorRecord r = Solid(x.atoms->Given("sc"));
            return x.p->WriteSolidColor(x.c, &r, "sc");
          }(),
          [&] {
            Atoms t;
            SVGSolidColorRecord r = Solid(t.Given("sc"));
            svgColor color;
            SolidColorFromInterface(&r, &color);
            XPString id("sc");
            w.WriteSolidColor(color, &id);
          }()),
      R(
          WriteCheckSum,
          [&] {
            SVGElementAttributesRecord a = Blank();
            return x.p->WriteCheckSum(x.c, kSum, &a);
          }(),
          [&] {
            SVGElementAttributes a;
            w.WriteCheckSum(kSum, &a);
          }()),
      R(SetBlendingMode, x.p->SetBlendingMode(x.c, 1), w.SetBlendingMode(1)),
      R(SetIsolated, x.p->SetIsolated(x.c, 1), w.SetIsolated(true)),
      R(SetKnockout, x.p->SetKnockout(x.c, 1), w.SetKnockout(true)),
      R(SetFillOpacityShare, x.p->SetFillOpacityShare(x.c, 1), w.SetFillOpacityShare(1)),
      R(SetStrokeOpacityShare, x.p->SetStrokeOpacityShare(x.c, 1), w.SetStrokeOpacityShare(1)),
      R(SetOpacityShare, x.p->SetOpacityShare(x.c, 1), w.SetOpacityShare(1)),
      R(
          Rect,
          [&] {
            // This rectangle follows six setters, from SetBlendingMode to SetOpacityShare.
            // Whatever part of that state the writer puts on an element shows up in the compared
            // bytes here.
            SVGElementAttributesRecord a = Blank();
            return x.p->Rect(x.c, 0, 0, 1, 1, 0, 0, &a, 1);
          }(),
          [&] {
            SVGElementAttributes a;
            w.Rect(0, 0, 1, 1, 0, 0, &a, true);
          }()),
      R(DisposeStyleArray, x.p->DisposeStyleArray(x.c), w.DisposeStyleArray()),
      R(
          BeginTextArea,
          [&] {
            SVGElementAttributesRecord a = Blank();
            // With a null region the broker must report no error and write nothing; the next row
            // repeats the call with a region, and that is the one EndTextArea closes.
            return x.p->BeginTextArea(x.c, &a, nullptr);
          }(),
          (void)w),
      R(
          BeginTextArea,
          [&] {
            SVGElementAttributesRecord a = Blank();
            // Each side allocates and releases its own block. The result is held in e so that the
            // release can follow the call.
            void* region = Region();
            SVGErrorRef e = x.p->BeginTextArea(x.c, &a, static_cast<SVGRegionRec*>(region));
            SVGPayload::Release(region);
            return e;
          }(),
          [&] {
            SVGElementAttributes a;
            void* region = Region();
            {
              // The inner braces make the literal end before the block it was built from is
              // released.
              CSVGRegionLiteral literal(region);
              w.BeginTextArea(&a, &literal);
            }
            SVGPayload::Release(region);
          }()),
      R(EndTextArea, x.p->EndTextArea(x.c), w.EndTextArea()),
      R(
          PrepareViewBox,
          [&] {
            // The direct side is empty, so the call must succeed and add no bytes even though its
            // text argument is full of percent signs.
            SVGRectRec r = Box(0, 0, 1, 1);
            SVGArrayRecord units{};
            return x.p->PrepareViewBox(x.c, &r, &units, x.atoms->Arg("%n%s%x"));
          }(),
          (void)w),
      R(PrepareAspectRatio, x.p->PrepareAspectRatio(x.c, 5, 1), (void)w),
      R(PrepareBoundingBoxUnits, x.p->PrepareBoundingBoxUnits(x.c, x.atoms->Arg("%s%s%s%n"), 1, 0, 0, 1, 1, nullptr),
        (void)w),
      R(EndSVG, x.p->EndSVG(x.c), w.EndSVG()),
  };
}

// Getters: the broker answer beside the direct one, after the rows above.
TEST_F(RowsTest, EveryRowWritesWhatTheWriterWrites) {
  // The container writes into this string by address, so the string is declared first and the
  // container is released at the end of the test, while the string still exists.
  std::string out;
  SVGContainerRef c = NewWriter(&out);
  CKuxFilter sink(KuxNewClientDataSink(new CollectingSink(&out)));
  // Collects what the directly driven writer emits. Locals are destroyed in reverse order, so the
  // writer goes first, then its sink, then this string.
  std::string direct;
  CKuxFilter directSink(KuxNewClientDataSink(new CollectingSink(&direct)));
  SVGWriter w(directSink.Get(), "/tmp/svgemit-host/doc.svg");
  Atoms atoms;
  Ctx x{&writer_, c, &atoms};
  // Gathers the name of every method called, from the rows, the getter tables and the lists added
  // by hand, for the coverage check at the end.
  std::set<std::string> reached;
  for (const Row& row : WriterRows()) {
    SCOPED_TRACE(row.method);
    reached.insert(row.method);
    SVGErrorRef e = row.broker(x);
    EXPECT_EQ(e, nullptr) << (e ? Message(e) : "");
    Release(e);
    row.direct(w);
    // Compares everything written so far, not just what this row added. The rows before it agreed,
    // so a mismatch belongs to the row named in the trace.
    EXPECT_EQ(out, direct);
    // The outputs only grow, so after one difference later rows would fail as well. Stopping early
    // also keeps later rows out of reached, which means a mismatch here can be followed by not
    // reached messages; look at the first failure.
    if (out != direct) break;
  }

  // The getters and the procedures that hand results out.
  int32_t i = 0;
  float f = 0;
  // Getters that share one signature, so a plain function pointer is enough. The expected values
  // are read from the writer when the table is built, after all rows have run. Flags are mapped to
  // 1 or 0, and the two character getters are narrowed to int8_t, so a character of 0x80 or above
  // would be expected as a negative number.
  struct IntGetter {
    const char* method;
    SVGErrorRef (*proc)(SVGContainerRef, int32_t*);
    int32_t expected;
  } ints[] = {
      {"GetIndentationChar", writer_.GetIndentationChar, int8_t(w.GetIndentationChar())},
      {"GetNewLineChar", writer_.GetNewLineChar, int8_t(w.GetNewLineChar())},
      {"GetLengthUnits", writer_.GetLengthUnits, w.GetLengthUnits()},
      {"GetMaxCharPerLine", writer_.GetMaxCharPerLine, w.GetMaxCharPerLine()},
      {"GetBlendingMode", writer_.GetBlendingMode, w.GetBlendingMode()},
      {"GetIsolated", writer_.GetIsolated, w.GetIsolated() ? 1 : 0},
      {"GetKnockout", writer_.GetKnockout, w.GetKnockout() ? 1 : 0},
      {"GetFillOpacityShare", writer_.GetFillOpacityShare, w.GetFillOpacityShare()},
      {"GetStrokeOpacityShare", writer_.GetStrokeOpacityShare, w.GetStrokeOpacityShare()},
      {"GetOpacityShare", writer_.GetOpacityShare, w.GetOpacityShare()},
      {"GetVersion", writer_.GetVersion, SVGWriter::GetVersion()},
  };
  for (const IntGetter& g : ints) {
    reached.insert(g.method);
    // An unlikely value set before each call: a procedure that returns success without writing its
    // result fails, instead of passing on what the previous getter left behind.
    i = -12345;
    EXPECT_EQ(g.proc(c, &i), nullptr) << g.method;
    EXPECT_EQ(i, g.expected) << g.method;
  }
  // visible starts at 7 because the result must be 0 or 1, so a call that leaves it unwritten
  // cannot pass.
  int32_t display = 0, overflow = 0, visible = 7;
  int32_t directDisplay = 0, directOverflow = 0;
  bool directVisible = true;
  w.GetDisplay(&directDisplay);
  w.GetOverflow(&directOverflow);
  w.GetVisibility(&directVisible);
  EXPECT_EQ(writer_.GetDisplay(c, &display), nullptr);
  EXPECT_EQ(writer_.GetOverflow(c, &overflow), nullptr);
  EXPECT_EQ(writer_.GetVisibility(c, &visible), nullptr);
  EXPECT_EQ(display, directDisplay);
  EXPECT_EQ(overflow, directOverflow);
  EXPECT_EQ(visible, directVisible ? 1 : 0);
  float directOpacity = 0;
  w.GetOpacity(&directOpacity);
  EXPECT_EQ(writer_.GetOpacity(c, &f), nullptr);
  EXPECT_EQ(f, directOpacity);
  EXPECT_EQ(writer_.GetCurrentSpacingWidth(c, &f), nullptr);
  EXPECT_EQ(f, w.GetCurrentSpacingWidth());
  // These five are called outside the tables, so their names have to be entered by hand for the
  // coverage check.
  reached.insert({"GetDisplay", "GetOverflow", "GetVisibility", "GetOpacity", "GetCurrentSpacingWidth"});

  // The expected text is computed while the table is being built, by lambdas called on the spot.
  // All direct calls therefore finish before the first broker call in the loop below. Both sides
  // still go through the table from top to bottom, so a call that changes writer state affects the
  // later entries equally.
  struct AtomGetter {
    const char* method;
    std::function<SVGErrorRef(SVGStringAtom*)> proc;
    std::string expected;
  } atomGetters[] = {
      {"GetExtraAttribute", [&](SVGStringAtom* a) { return writer_.GetExtraAttribute(c, a); },
       [&] {
         XPString t;
         w.GetExtraAttribute(&t);
         return TextOf(t);
       }()},
      {"GetFilterID", [&](SVGStringAtom* a) { return writer_.GetFilterID(c, a); },
       [&] {
         XPString t;
         w.GetFilterID(&t);
         return TextOf(t);
       }()},
      {"GetMaskFilterName", [&](SVGStringAtom* a) { return writer_.GetMaskFilterName(c, 0, a); },
       w.GetMaskFilterName(false)},
      {"GetInvertMaskFilterName", [&](SVGStringAtom* a) { return writer_.GetInvertMaskFilterName(c, 1, a); },
       w.GetInvertMaskFilterName(true)},
      {"GetXMLNameFromString", [&](SVGStringAtom* a) { return writer_.GetXMLNameFromString(c, atoms.Arg("1 a"), a); },
       [&] {
         XPString t;
         w.GetXMLNameFromString(XPString("1 a"), &t);
         return TextOf(t);
       }()},
      {"GetXMLStringFromName",
       [&](SVGStringAtom* a) { return writer_.GetXMLStringFromName(c, atoms.Arg("_x0031__x0020_a"), a); },
       [&] {
         // The reverse of the entry before it. The escapes carry hexadecimal code points: 0031 is
         // the digit 1 and 0020 the space, so the name spells out 1 a.
         XPString t;
         w.GetXMLStringFromName(XPString("_x0031__x0020_a"), &t);
         return TextOf(t);
       }()},
      {"PrepareStyleString", [&](SVGStringAtom* a) { return writer_.PrepareStyleString(c, a, 1); },
       [&] {
         XPString t;
         w.PrepareStyleString(&t, true);
         return TextOf(t);
       }()},
      {"PreparePathStyleStringSingle", [&](SVGStringAtom* a) { return writer_.PreparePathStyleStringSingle(c, a); },
       [&] {
         XPString t;
         w.PreparePathStyleStringSingle(&t);
         return TextOf(t);
       }()},
      {"WriteArray", [&](SVGStringAtom* a) { return writer_.WriteArray(c, a, kFloats, 3); },
       [&] {
         XPString t;
         w.WriteArray(&t, kFloats, 3);
         return TextOf(t);
       }()},
      {"WriteMatrix",
       [&](SVGStringAtom* a) {
         SVGMatrixRec m{1, 2, 3, 4, 5, 6};
         return writer_.WriteMatrix(c, a, &m);
       },
       [&] {
         XPString t;
         w.WriteMatrix(&t, SVGMatrix{1, 2, 3, 4, 5, 6});
         return TextOf(t);
       }()},
  };
  for (AtomGetter& g : atomGetters) {
    reached.insert(g.method);
    // Starts at null for every getter, so no handle is carried over from the one before. The atom
    // that comes back is the test's to release, after its text has been compared.
    SVGStringAtom a = nullptr;
    EXPECT_EQ(g.proc(&a), nullptr) << g.method;
    EXPECT_EQ(Text(a), g.expected) << g.method;
    Release(a);
  }
  // The comparison covers a and e, which in SVG's matrix order are the horizontal scale and the
  // horizontal offset.
  SVGMatrixRec cur{};
  SVGMatrix directMatrix;
  w.GetCurMatrix(&directMatrix);
  EXPECT_EQ(writer_.GetCurMatrix(c, &cur), nullptr);
  EXPECT_EQ(cur.a, directMatrix.a);
  EXPECT_EQ(cur.e, directMatrix.e);
  reached.insert("GetCurMatrix");

  // Rows whose own tests are elsewhere in this program or the library tests.
  for (const char* m :
       {"GetStyleArray", "CreateStyleArray", "BeginSVG", "PrepareSVGStyle", "GetPathStyle", "GetTextStyle",
        "MatrixMultiply", "MatrixConcat", "EnumTempResourceFiles", "WriteGradient", "PreparePathStyleString",
        "PreparePathStyleStringTwoPath", "PrepareCharStyleString", "PrepareParaStyleString", "PrepareFaceStyleString"})
    reached.insert(m);
  // Filled by expanding the library's own list of method pairs, with the second macro parameter
  // ignored. A method added to that list fails this test until it gets a row, a getter entry or a
  // place in the list of names above.
  std::set<std::string> all;
#define SVGEMIT_METHOD(m, p) all.insert(m);
  SVGEMIT_SVGWRITER_PAIRS(SVGEMIT_METHOD)
#undef SVGEMIT_METHOD
  for (const std::string& m : all) EXPECT_TRUE(reached.count(m)) << m << " not reached";
  Release(c);
}

// The style-text rows: each in/out atom beside the direct text.
TEST_F(RowsTest, StyleTextRows) {
  std::string out;
  SVGContainerRef c = NewWriter(&out);
  std::string direct;
  CKuxFilter directSink(KuxNewClientDataSink(new CollectingSink(&direct)));
  SVGWriter w(directSink.Get(), "/tmp/svgemit-host/doc.svg");
  // parent keeps the defaults while style turns the stroke on and halves the opacity, so the
  // two-path case has differences between its two arguments to work on.
  svgPathStyle parent, style;
  style.stroke_on = true;
  style.opacity = 0.5f;
  // Makes a new record on each call. The caller owns two layers: the contents, which
  // FreeInterfacePathStyle frees, and the struct itself, which the unique_ptr in each case
  // deletes.
  auto record = [](const svgPathStyle& s) {
    auto* r = new SVGPathStyleRecord{};
    PathStyleToInterface(r, s);
    return r;
  };
  SVGTextStyle text;
  text.font_size = 12;
  // The text counterpart of record. It reads text by reference, so each record it makes holds the
  // style as it stands at the time of the call.
  auto textRecord = [&] {
    auto* r = new SVGTextStyleRecord{};
    TextStyleToInterface(r, text);
    return r;
  };
  // Here the direct side is a function called in the loop, unlike the getter table of the first
  // test, so each case runs its broker call and then its direct call before the next case starts.
  struct Case {
    const char* method;
    std::function<SVGErrorRef(SVGStringAtom*)> broker;
    std::function<std::string()> direct;
  } cases[] = {
      {"PreparePathStyleString",
       [&](SVGStringAtom* a) {
         std::unique_ptr<SVGPathStyleRecord> r(record(style));
         SVGErrorRef e = writer_.PreparePathStyleString(c, r.get(), a);
         // Has to run before r goes out of scope, since deleting the struct alone would not go
         // through FreeInterfacePathStyle. The cases below keep the same order.
         FreeInterfacePathStyle(r.get());
         return e;
       },
       [&] {
         XPString t;
         w.PreparePathStyleString(style, &t);
         return TextOf(t);
       }},
      {"PreparePathStyleStringTwoPath",
       [&](SVGStringAtom* a) {
         // The parent comes first, as in the direct call. Swapping the two records would still
         // compile because they have the same type.
         std::unique_ptr<SVGPathStyleRecord> p(record(parent)), r(record(style));
         SVGErrorRef e = writer_.PreparePathStyleStringTwoPath(c, p.get(), r.get(), a);
         FreeInterfacePathStyle(p.get());
         FreeInterfacePathStyle(r.get());
         return e;
       },
       [&] {
         XPString t;
         w.PreparePathStyleStringTwoPath(parent, style, &t);
         return TextOf(t);
       }},
      {"PrepareCharStyleString",
       [&](SVGStringAtom* a) {
         std::unique_ptr<SVGTextStyleRecord> r(textRecord());
         SVGErrorRef e = writer_.PrepareCharStyleString(c, r.get(), a);
         FreeInterfaceTextStyle(r.get());
         return e;
       },
       [&] {
         XPString t;
         // The text style goes through a record and back, so both sides see the same effects of
         // the conversion. The path cases above hand the original style to the writer instead, so
         // there the conversion itself must keep what the text shows.
         SVGTextStyle s;
         std::unique_ptr<SVGTextStyleRecord> r(textRecord());
         TextStyleFromInterface(r.get(), &s);
         FreeInterfaceTextStyle(r.get());
         w.PrepareCharStyleString(s, &t);
         return TextOf(t);
       }},
      {"PrepareParaStyleString",
       [&](SVGStringAtom* a) {
         std::unique_ptr<SVGTextStyleRecord> r(textRecord());
         SVGErrorRef e = writer_.PrepareParaStyleString(c, r.get(), a);
         FreeInterfaceTextStyle(r.get());
         return e;
       },
       [&] {
         XPString t;
         SVGTextStyle s;
         std::unique_ptr<SVGTextStyleRecord> r(textRecord());
         TextStyleFromInterface(r.get(), &s);
         FreeInterfaceTextStyle(r.get());
         w.PrepareParaStyleString(s, &t);
         return TextOf(t);
       }},
  };
  for (const Case& k : cases) {
    SVGStringAtom a = nullptr;
    SVGErrorRef e = k.broker(&a);
    EXPECT_EQ(e, nullptr) << k.method;
    Release(e);
    // The broker's text is read before the atom is released, and the direct text is produced only
    // now, after the broker call.
    EXPECT_EQ(Text(a), k.direct()) << k.method;
    Release(a);
  }
  // The cases return their text through out-parameters. This checks that the two sinks still hold
  // the same bytes afterwards, whether or not anything was written to them.
  EXPECT_EQ(out, direct);
  Release(c);
}
