// NewSVGWriterInterface and the 165 procedures of SVGWriterInterface, in
// registration order. Each finds the writer, converts its records, calls one
// writer operation and turns every failure into a broker error.
#include "SVGEmitLibrary.h"

#include <svgmodel/SVGCSSLiterals.h>
#include <svgmodel/SVGInterface.h>
#include <svgmodel/SubsetStream.h>

#include <algorithm>
#include <memory>

using namespace KUX_NS;
using namespace svgemit;

namespace {

// Exposes the operations of an SVG writer as flat procedures that take a container handle, plain
// numbers, atoms and records. NewSVGWriterProc builds the writer and hands it to a container;
// later calls pass that container back, get the writer out of it as w, turn the arguments into the
// writer's own types and forward them inside a Procedure lambda. Leaving the lambda early means
// the writer operation is skipped without an error being raised at that spot. Results go back
// through out pointers, through in/out atoms that are given up before being refilled, or through
// shared records that belong to no single writer. Macros generate the procedures whose bodies
// differ just by the operation's name.
void DeleteWriter(void* instance) {
  // Any writer's end ends the shared results handed out before.
  ReleaseSharedRecords();
  // The container keeps the writer as an untyped pointer, so the cast is right as long as this
  // function is registered solely for containers built around an SVGWriter, as NewSVGWriterProc
  // does.
  delete static_cast<SVGWriter*>(instance);
}

// Returns a copy of the six coefficients, so the client's record may be overwritten afterwards
// without changing the matrix. A null record fails in Require before it is read.
SVGMatrix MatrixFrom(const SVGMatrixRec* m) {
  Require(m);
  return SVGMatrix{m->a, m->b, m->c, m->d, m->e, m->f};
}

// Writes all six coefficients at once. A null target fails here, which in the multiply and concat
// procedures is after the result has been computed.
void MatrixTo(SVGMatrixRec* out, const SVGMatrix& m) {
  Require(out);
  *out = SVGMatrixRec{m.a, m.b, m.c, m.d, m.e, m.f};
}

// Passes the byte count along with the pointer, so the length comes from the string itself. The
// count is narrowed to 32 bits, which limits the text to 2147483647 bytes.
XPString Text(const std::string& s) { return XPString(s.c_str(), int32_t(s.size())); }

// Copies name and value texts in the client's order and keeps duplicates. The list itself is
// dereferenced without a test, so callers must turn a null record away first, as StartA and
// WriteTitle do.
SVGAttributePairs PairsFrom(const SVGAttributeListRecord* list) {
  SVGAttributePairs pairs;
  // A null array or a count of zero or less gives an empty list instead of an error, so an element
  // without extra attributes needs no special record.
  if (list->pairs && list->count > 0)
    for (int32_t i = 0; i < list->count; ++i)
      pairs.emplace_back(AtomText(list->pairs[i].name), AtomText(list->pairs[i].value));
  return pairs;
}

// A client's format text is used only when every conversion in it is "%s"
// (at most `strings` of them) or "%%"; otherwise the writer's own applies.
const char* SafeFormat(const std::string& format, int strings) {
  // Counts the "%s" conversions met so far. With strings at 1, "a%%b%s" passes with seen at 1,
  // while "%s %s" is refused when seen reaches 2.
  int seen = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    // A doubled percent sign prints as one character and uses no argument. Both characters are
    // stepped over, as otherwise the second would be read as the start of a new conversion.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    // The tests run left to right: a percent sign at the very end ("50%") is refused first, then
    // anything but a plain s ("%d", "%5s"), and the counter moves just for a real "%s". Widths and
    // flags are refused too, since the character right after the percent sign must be the s.
    if (i + 1 >= format.size() || format[i + 1] != 's' || ++seen > strings) return nullptr;
    ++i;
  }
  // The pointer is into the caller's string and lasts as long as that string is alive and
  // unchanged. Callers therefore keep the format in a named local until the writer call has
  // returned.
  return format.c_str();
}

// Empty text leaves the atom slot as it was after ReleaseInOut, so the client gets no new atom.
// The slot is dereferenced without a test here, so it must not be null when there is text to
// store.
void StoreInOut(SVGStringAtom* inout, const XPString& text) {
  if (!text.Empty()) *inout = NewAtom(text.CStr());
}

// Counts values above zero as true, so -1 is false here. Procedures that test with != 0 instead,
// such as EndElement and the mask filter ones, take -1 as true; swapping the two forms changes
// what clients get for negative flags.
bool Flag(SVGFlag f) { return f > 0; }

}  // namespace

// Expects the container parameter to be called c and declares w, the name the other macros rely
// on. It has to come before DONE, STATUS and PLAIN in the same lambda.
#define WRITER SVGWriter* w = SVGWriterFromContainer(c)
// Declares the attributes under the given name and leaves the lambda when the record is refused.
// It expands to more than one statement and contains a return, so it belongs at the top level of a
// lambda that returns void, not under an unbraced if.
#define ATTRS(record, name) \
  SVGElementAttributes name; \
  if (!ElementAttributesFromInterface(record, &name)) return
// Ends the procedures that use the writer without going through STATUS or PLAIN. CheckPending
// looks at the writer after the work, so it must stay the last step that can fail.
#define DONE CheckPending(*w)
// Checks the status the operation returned, then the writer itself. Code placed after STATUS runs
// just when both checks let it, which is why out values are stored behind it. The expansion is two
// statements, so an unbraced if would guard the first one alone.
#define STATUS(call) \
  CheckStatus(w->call); \
  CheckPending(*w)
// For operations whose return value is not examined: the check on the writer afterwards is the one
// way a failure shows at this level.
#define PLAIN(call) \
  w->call; \
  CheckPending(*w)

// Procedures of one call without arguments.
#define NO_ARGUMENTS(Method, call) \
  SVGErrorRef SVGWriter##Method##Proc(SVGContainerRef c) { \
    return Procedure([&] { \
      WRITER; \
      call; \
    }); \
  }
// Procedures of one element-attribute record.
#define ATTRS_ONLY(Method) \
  SVGErrorRef SVGWriter##Method##Proc(SVGContainerRef c, SVGElementAttributesRecord* a) { \
    return Procedure([&] { \
      WRITER; \
      ATTRS(a, attrs); \
      STATUS(Method(&attrs)); \
    }); \
  }
// Getters of one value through an out pointer.
#define GET_INT(Method, value) \
  SVGErrorRef SVGWriter##Method##Proc(SVGContainerRef c, int32_t* out) { \
    return Procedure([&] { \
      WRITER; \
      Require(out); \
      *out = int32_t(value); \
      DONE; \
    }); \
  }
// The value is cast to the type the operation takes, without a range check. For an unsigned type a
// negative number wraps, so -1 given to SetBlendingMode arrives as 4294967295.
#define SET_INT_STATUS(Method, type) \
  SVGErrorRef SVGWriter##Method##Proc(SVGContainerRef c, int32_t value) { \
    return Procedure([&] { \
      WRITER; \
      STATUS(Method(type(value))); \
    }); \
  }

// ---- NewSVGWriterInterface ---------------------------------------------------------------

SVGErrorRef NewSVGWriterProc(SVGContainerRef* out, SVGDataSinkRef sink, const char* path, const int32_t* keys,
                             const char* const* texts, int32_t count) {
  // Cleared before anything can fail, so a client that gets no writer finds null here and not an
  // old handle. A null out is tolerated at this point and reported by Require inside the catching
  // block.
  if (out) *out = nullptr;
  // The return value is null on success and on failure alike, because errors are reported by this
  // wrapper. The client learns the outcome from the report and from *out.
  KuxCatchToReport([&] {
    Require(out);
    CKuxStringAtom iface("SVGWriterInterface");
    CKuxStringAtom cls("SVGWriter");
    // A null path becomes an empty one, since a std::string must not be built from a null pointer.
    const std::string outputPath = path ? path : "";
    // Held by a unique_ptr until the container exists, so an exception from SetProfileIdentifier
    // or from creating the container still deletes the writer.
    auto writer = std::make_unique<SVGWriter>(reinterpret_cast<KuxFilterRef>(sink), outputPath.c_str());
    writer->SetProfileIdentifier(keys, texts, count);
    // From here the container deletes the writer through DeleteWriter. The unique_ptr has to let
    // go right after this call succeeds, or the writer would be deleted twice.
    KuxContainer container = KuxNewFullContainer(writer.get(), "SVGWriter", "SVGWriterInterface", &DeleteWriter);
    (void)writer.release();  // the container's now
    // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): Require threw on a null out
    *out = FromKux(container);
  });
  return nullptr;
}

// ---- SVGWriterInterface ------------------------------------------------------------------

SVGErrorRef SVGWriterGetStyleArrayProc(SVGContainerRef c, SVGContainerRef* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    // The wrapper is a local and ends with the lambda, so the container has to be taken out of it
    // for the client to receive it.
    CSVGStyleArray wrapped(w->GetStyleArray());
    *out = FromKux(wrapped.TakeContainer());
    DONE;
  });
}

SVGErrorRef SVGWriterCreateStyleArrayProc(SVGContainerRef c, SVGContainerRef* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    *out = FromKux(WrapStyleArray(w->CreateStyleArray()));
    DONE;
  });
}

NO_ARGUMENTS(DisposeStyleArray, PLAIN(DisposeStyleArray()))

SVGErrorRef SVGWriterSetOptionsProc(SVGContainerRef c, SVGOptionsRecord* record) {
  return Procedure([&] {
    WRITER;
    SVGWriterOptions o;
    // A refused record ends the call before SetOptions, so the writer keeps the options it had.
    if (!SVGOptionsFromInterface(record, &o)) return;
    PLAIN(SetOptions(o));
  });
}

SVGErrorRef SVGWriterGetOptionsProc(SVGContainerRef c, SVGOptionsRecord* record) {
  return Procedure([&] {
    WRITER;
    SVGWriterOptions o;  // the defaults 1, 0, 3, 1, true, true, 7, 1, 2, 1, 1
    w->GetOptions(&o);
    SVGOptionsToInterface(record, o);
    DONE;
  });
}

SVGErrorRef SVGWriterGetVersionProc(SVGContainerRef c, int32_t* out) {
  // A null out is answered with a plain null result before the writer is looked up, unlike the
  // other getters, which raise an error through Require.
  if (!out) return nullptr;
  return Procedure([&] {
    WRITER;
    *out = SVGWriter::GetVersion();
    DONE;
  });
}

SVGErrorRef SVGWriterSetIndentationCharProc(SVGContainerRef c, int32_t value) {
  return Procedure([&] {
    WRITER;
    // Keeps the low byte: 0x109 is stored as 0x09, a tab. Values of 128 and above come back
    // negative from the getter, so setting 233 (0xE9) reads back as -23.
    PLAIN(SetIndentationChar(char(value & 0xFF)));
  });
}
// NOLINTNEXTLINE(bugprone-signed-char-misuse): the character comes back as the signed byte it is stored as
GET_INT(GetIndentationChar, int8_t(w->GetIndentationChar()))
SVGErrorRef SVGWriterSetNewLineCharProc(SVGContainerRef c, int32_t value) {
  return Procedure([&] {
    WRITER;
    PLAIN(SetNewLineChar(char(value & 0xFF)));
  });
}
// NOLINTNEXTLINE(bugprone-signed-char-misuse): the character comes back as the signed byte it is stored as
GET_INT(GetNewLineChar, int8_t(w->GetNewLineChar()))

NO_ARGUMENTS(WriteXMLHeader, STATUS(WriteXMLHeader()))

SVGErrorRef SVGWriterBeginSVGProc(SVGContainerRef c, SVGDocumentRecord* d, SVGElementAttributesRecord* a,
                                  SVGContainerRef styles) {
  return Procedure([&] {
    // The document and the attributes are converted before the writer is looked up, so a refused
    // record ends the call without the container being touched.
    SVGDocumentSettings document;
    if (!SVGDocumentFromInterface(d, &document)) return;
    ATTRS(a, attrs);
    WRITER;
    // Wraps the client's style array container for the length of the call. It must outlive
    // BeginSVG, which works with the styles it gets from this wrapper.
    CSVGStyleArray array(ToKux(styles));
    STATUS(BeginSVG(document, &attrs, array.GetStyles()));
  });
}

NO_ARGUMENTS(EndSVG, STATUS(EndSVG()))

SVGErrorRef SVGWriterPrepareSVGStyleProc(SVGContainerRef c, SVGDocumentRecord* d, SVGStringAtom* inout) {
  return Procedure([&] {
    WRITER;
    // The client's old atom is given up before the document is converted, so it is gone even when
    // the record is refused and no new text follows.
    ReleaseInOut(inout);
    SVGDocumentSettings document;
    if (!SVGDocumentFromInterface(d, &document)) return;
    XPString text;
    // The writer's answer decides whether an atom is stored, not the text. When it returns true,
    // even an empty text gets an atom, which differs from what StoreInOut does.
    if (w->PrepareSVGStyle(document, &text)) *inout = NewAtom(text.CStr());
    DONE;
  });
}

SVGErrorRef SVGWriterPrepareViewBoxProc(SVGContainerRef c, SVGRectRec* rect, SVGArrayRecord* units,
                                        SVGStringAtom format) {
  return Procedure([&] {
    WRITER;
    Require(rect);
    // Missing units end the call without an error, whereas a missing rectangle raises one.
    if (!units) return;
    const float box[4] = {rect->x, rect->y, rect->width, rect->height};
    // A named local, because SafeFormat returns a pointer into it that PrepareViewBox still uses.
    const std::string f = AtomText(format);
    XPString text;
    // Up to eight "%s" are accepted, for example "%s %s %s %s". A null atom and a refused format
    // both arrive as a null pointer, which selects the writer's own format.
    PLAIN(PrepareViewBox(box, CopyArray(units), format ? SafeFormat(f, 8) : nullptr, &text));
  });
}

SVGErrorRef SVGWriterPrepareAspectRatioProc(SVGContainerRef c, int32_t align, SVGFlag meet) {
  return Procedure([&] {
    WRITER;
    PLAIN(PrepareAspectRatio(align, Flag(meet)));
  });
}

SET_INT_STATUS(SetLengthUnits, int32_t)
GET_INT(GetLengthUnits, w->GetLengthUnits())
ATTRS_ONLY(BeginGroup)
NO_ARGUMENTS(EndGroup, STATUS(EndGroup()))
ATTRS_ONLY(BeginSwitch)
NO_ARGUMENTS(EndSwitch, STATUS(EndSwitch()))

SVGErrorRef SVGWriterBeginForeignObjectProc(SVGContainerRef c, float x, float y, float width, float height,
                                            SVGArrayRecord* units, SVGStringAtom extensions,
                                            SVGElementAttributesRecord* a) {
  return Procedure([&] {
    WRITER;
    // The copy is made even for a null record, but the call below passes a null pointer in that
    // case. The writer can thus tell units that were not given from a list that is empty.
    const std::vector<int32_t> list = CopyArray(units);
    const std::string text = RequiredText(extensions);
    ATTRS(a, attrs);
    STATUS(BeginForeignObject(x, y, width, height, units ? &list : nullptr, Text(text), &attrs));
  });
}

NO_ARGUMENTS(EndForeignObject, STATUS(EndForeignObject()))
ATTRS_ONLY(BeginClipPath)
NO_ARGUMENTS(EndClipPath, STATUS(EndClipPath()))

SVGErrorRef SVGWriterBeginMaskProc(SVGContainerRef c, int32_t kind, float x, float y, float width, float height,
                                   SVGArrayRecord* units, SVGElementAttributesRecord* a) {
  return Procedure([&] {
    WRITER;
    const std::vector<int32_t> list = CopyArray(units);
    ATTRS(a, attrs);
    STATUS(BeginMask(kind, x, y, width, height, units ? &list : nullptr, &attrs));
  });
}

NO_ARGUMENTS(EndMask, STATUS(EndMask()))

SVGErrorRef SVGWriterWriteMaskFilterProc(SVGContainerRef c, SVGFlag clip) {
  return Procedure([&] {
    WRITER;
    STATUS(WriteMaskFilter(clip != 0));
  });
}

SVGErrorRef SVGWriterGetMaskFilterNameProc(SVGContainerRef c, SVGFlag clip, SVGStringAtom* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    StoreAtom(out, XPString(w->GetMaskFilterName(clip != 0)));
    DONE;
  });
}

SVGErrorRef SVGWriterWriteInvertMaskFilterProc(SVGContainerRef c, SVGFlag clip) {
  return Procedure([&] {
    WRITER;
    STATUS(WriteInvertMaskFilter(clip != 0));
  });
}

SVGErrorRef SVGWriterGetInvertMaskFilterNameProc(SVGContainerRef c, SVGFlag clip, SVGStringAtom* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    // Stored also when empty.
    *out = NewAtom(w->GetInvertMaskFilterName(clip != 0));
    DONE;
  });
}

SVGErrorRef SVGWriterPrepareBoundingBoxUnitsProc(SVGContainerRef c, SVGStringAtom format, int32_t kind, float x,
                                                 float y, float width, float height, SVGArrayRecord* units) {
  return Procedure([&] {
    WRITER;
    const std::string f = RequiredText(format);
    const std::vector<int32_t> list = CopyArray(units);
    // One "%s" at most: "(%s)" is passed on, while "%s,%s" is replaced by null. The string f has
    // to live until the call returns.
    PLAIN(PrepareBoundingBoxUnits(SafeFormat(f, 1), kind, x, y, width, height, units ? &list : nullptr));
  });
}

NO_ARGUMENTS(StartDefs, STATUS(StartDefs()))
NO_ARGUMENTS(EndDefs, STATUS(EndDefs()))

SVGErrorRef SVGWriterStartAProc(SVGContainerRef c, SVGAttributeListRecord* pairs, SVGElementAttributesRecord* a) {
  return Procedure([&] {
    WRITER;
    // Tested before PairsFrom, which reads the record without a check. A null list means no
    // element is started and no error is raised here.
    if (!pairs) return;
    const SVGAttributePairs list = PairsFrom(pairs);
    ATTRS(a, attrs);
    STATUS(StartA(list, &attrs));
  });
}

NO_ARGUMENTS(EndA, STATUS(EndA()))

SVGErrorRef SVGWriterWriteTitleProc(SVGContainerRef c, SVGAttributeListRecord* pairs, SVGElementAttributesRecord* a,
                                    SVGStringAtom title) {
  return Procedure([&] {
    // Placed ahead of the writer lookup, so a call without a pair list ends quietly even if the
    // container or the title could not be used.
    if (!pairs) return;
    const SVGAttributePairs list = PairsFrom(pairs);
    ATTRS(a, attrs);
    WRITER;
    const std::string text = RequiredText(title);
    STATUS(WriteTitle(list, &attrs, Text(text)));
  });
}

SVGErrorRef SVGWriterSetExtraAttributeProc(SVGContainerRef c, SVGStringAtom atom) {
  return Procedure([&] {
    WRITER;
    const std::string text = RequiredText(atom);
    STATUS(SetExtraAttribute(Text(text)));
  });
}

SVGErrorRef SVGWriterGetExtraAttributeProc(SVGContainerRef c, SVGStringAtom* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    XPString text;
    STATUS(GetExtraAttribute(&text));
    // Stored after both checks in STATUS, so a failed read does not hand the client a new atom.
    StoreAtom(out, text);
  });
}

SVGErrorRef SVGWriterSetVisibilityProc(SVGContainerRef c, SVGFlag visible) {
  return Procedure([&] {
    WRITER;
    STATUS(SetVisibility(Flag(visible)));
  });
}

SVGErrorRef SVGWriterGetVisibilityProc(SVGContainerRef c, int32_t* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    // Read into a local so that the client's integer is written as exactly 1 or 0, and just after
    // the writer has reported success.
    bool visible = false;
    STATUS(GetVisibility(&visible));
    *out = visible ? 1 : 0;
  });
}

SVGErrorRef SVGWriterSetDisplayProc(SVGContainerRef c, const int32_t* code) {
  return Procedure([&] {
    WRITER;
    Require(code);
    // The writer gets the client's pointer itself, not a copy of the value, so the integer has to
    // stay valid for the length of the call.
    STATUS(SetDisplay(code));
  });
}

SVGErrorRef SVGWriterGetDisplayProc(SVGContainerRef c, int32_t* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    // The writer fills the client's integer directly, before its status is checked. Unlike
    // GetVisibility, no local stands in between.
    STATUS(GetDisplay(out));
  });
}

SVGErrorRef SVGWriterSetOverflowProc(SVGContainerRef c, const int32_t* code) {
  return Procedure([&] {
    WRITER;
    Require(code);
    STATUS(SetOverflow(code));
  });
}

SVGErrorRef SVGWriterGetOverflowProc(SVGContainerRef c, int32_t* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    STATUS(GetOverflow(out));
  });
}

SVGErrorRef SVGWriterSetOpacityProc(SVGContainerRef c, float opacity) {
  return Procedure([&] {
    WRITER;
    STATUS(SetOpacity(opacity));
  });
}

SVGErrorRef SVGWriterGetOpacityProc(SVGContainerRef c, float* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    STATUS(GetOpacity(out));
  });
}

SVGErrorRef SVGWriterSetFilterIDProc(SVGContainerRef c, SVGStringAtom atom) {
  return Procedure([&] {
    WRITER;
    const std::string text = RequiredText(atom);
    STATUS(SetFilterID(Text(text)));
  });
}

SVGErrorRef SVGWriterGetFilterIDProc(SVGContainerRef c, SVGStringAtom* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    XPString text;
    STATUS(GetFilterID(&text));
    StoreAtom(out, text);
  });
}

// In this group EndPath is called with a fixed true, and the client has no parameter to change it.
ATTRS_ONLY(BeginPath)
NO_ARGUMENTS(EndPath, STATUS(EndPath(true)))
NO_ARGUMENTS(ClosePath, STATUS(ClosePath()))
NO_ARGUMENTS(ClosePathTag, STATUS(ClosePathTag()))

SVGErrorRef SVGWriterMoveToProc(SVGContainerRef c, float x, float y) {
  return Procedure([&] {
    WRITER;
    STATUS(MoveTo(x, y));
  });
}

SVGErrorRef SVGWriterLineToProc(SVGContainerRef c, float x, float y) {
  return Procedure([&] {
    WRITER;
    STATUS(LineTo(x, y));
  });
}

SVGErrorRef SVGWriterCurveToProc(SVGContainerRef c, float x1, float y1, float x2, float y2, float x, float y) {
  return Procedure([&] {
    WRITER;
    STATUS(CurveTo(x1, y1, x2, y2, x, y));
  });
}

SVGErrorRef SVGWriterCurveToQuadProc(SVGContainerRef c, float x1, float y1, float x, float y) {
  return Procedure([&] {
    WRITER;
    STATUS(CurveToQuad(x1, y1, x, y));
  });
}

SVGErrorRef SVGWriterUseProc(SVGContainerRef c, SVGStringAtom id, float x, float y, float width, float height,
                             SVGElementAttributesRecord* a) {
  return Procedure([&] {
    WRITER;
    const std::string text = RequiredText(id);
    ATTRS(a, attrs);
    STATUS(Use(Text(text), x, y, width, height, &attrs));
  });
}

SVGErrorRef SVGWriterSetPathStyleProc(SVGContainerRef c, SVGPathStyleRecord* record) {
  return Procedure([&] {
    WRITER;
    svgPathStyle style;
    // The style is built completely before the writer sees it, so a refused record leaves the
    // current path style alone.
    if (!PathStyleFromInterface(record, &style)) return;
    STATUS(SetPathStyle(style));
  });
}

SVGErrorRef SVGWriterGetPathStyleProc(SVGContainerRef c, SVGPathStyleRecord** out) {
  return Procedure([&] {
    // Renewed before the writer lookup and the null test, so a style handed out by an earlier call
    // is given up even when this call fails. Clients must copy what they need before asking again,
    // also when they ask through another writer, as the record is not bound to one.
    SVGPathStyleRecord* shared = RenewSharedPathStyle();
    WRITER;
    Require(out);
    svgPathStyle style;
    STATUS(GetPathStyle(&style));
    // The shared record is filled after the writer has succeeded and is published last, so a
    // failure leaves the client's pointer as it was.
    PathStyleToInterface(shared, style);
    *out = shared;
  });
}

SVGErrorRef SVGWriterSetTextStyleProc(SVGContainerRef c, SVGTextStyleRecord* record) {
  return Procedure([&] {
    WRITER;
    SVGTextStyle style;
    if (!TextStyleFromInterface(record, &style)) return;
    STATUS(SetTextStyle(style));
  });
}

SVGErrorRef SVGWriterGetTextStyleProc(SVGContainerRef c, SVGTextStyleRecord** out) {
  return Procedure([&] {
    // Follows the same order as the path style getter: renew, look up, read, fill, publish. Moving
    // the renewal down would leave an earlier text style standing after a failed call.
    SVGTextStyleRecord* shared = RenewSharedTextStyle();
    WRITER;
    Require(out);
    SVGTextStyle style;
    STATUS(GetTextStyle(&style));
    TextStyleToInterface(shared, style);
    *out = shared;
  });
}

SVGErrorRef SVGWriterLineProc(SVGContainerRef c, float x1, float y1, float x2, float y2, SVGElementAttributesRecord* a,
                              SVGFlag close) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    STATUS(Line(x1, y1, x2, y2, &attrs, Flag(close)));
  });
}

SVGErrorRef SVGWriterRectProc(SVGContainerRef c, float x, float y, float width, float height, float rx, float ry,
                              SVGElementAttributesRecord* a, SVGFlag close) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    STATUS(Rect(x, y, width, height, rx, ry, &attrs, Flag(close)));
  });
}

SVGErrorRef SVGWriterEllipseProc(SVGContainerRef c, float cx, float cy, float rx, float ry,
                                 SVGElementAttributesRecord* a, SVGFlag close) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    STATUS(Ellipse(cx, cy, rx, ry, &attrs, Flag(close)));
  });
}

SVGErrorRef SVGWriterCircleProc(SVGContainerRef c, float cx, float cy, float r, SVGElementAttributesRecord* a,
                                SVGFlag close) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    STATUS(Circle(cx, cy, r, &attrs, Flag(close)));
  });
}

namespace {
// Flattens points into x, y pairs: (1,2) and (3,4) with a count of 2 give 1, 2, 3, 4. A count of
// zero or less returns an empty list without looking at the pointer; a null pointer is an error
// just when points are promised.
std::vector<float> CopyPoints(const SVGPointRec* points, int32_t count) {
  std::vector<float> list;
  if (count <= 0) return list;
  Require(points);
  // Widened to size_t before doubling, because a count above 1073741823 would overflow a 32-bit
  // integer when multiplied by two.
  list.reserve(size_t(count) * 2);
  for (int32_t i = 0; i < count; ++i) {
    list.push_back(points[i].x);
    list.push_back(points[i].y);
  }
  return list;
}
}  // namespace

SVGErrorRef SVGWriterPolylineProc(SVGContainerRef c, SVGPointRec* points, int32_t count, SVGElementAttributesRecord* a,
                                  SVGFlag close) {
  return Procedure([&] {
    const std::vector<float> list = CopyPoints(points, count);
    WRITER;
    ATTRS(a, attrs);
    // The count stays the number of points, half the number of floats in the list. An empty list
    // goes over as an explicit null, since data() of an empty vector need not be null, and a
    // negative count is passed on unchanged with it.
    STATUS(Polyline(list.empty() ? nullptr : list.data(), count, &attrs, Flag(close)));
  });
}

SVGErrorRef SVGWriterPolygonProc(SVGContainerRef c, SVGPointRec* points, int32_t count, SVGElementAttributesRecord* a,
                                 SVGFlag isPolygon, SVGFlag close) {
  return Procedure([&] {
    const std::vector<float> list = CopyPoints(points, count);
    WRITER;
    ATTRS(a, attrs);
    // Takes the same flattened points as Polyline. The isPolygon flag is handed on for the writer
    // to decide on, so this procedure does not itself guarantee a polygon.
    STATUS(Polygon(list.empty() ? nullptr : list.data(), count, &attrs, Flag(isPolygon), Flag(close)));
  });
}

// Like EndPath, CloseElement gets a fixed true. The whole group uses PLAIN, so no status is
// checked, just the writer's state afterwards.
NO_ARGUMENTS(CloseElement, PLAIN(CloseElement(true)))
NO_ARGUMENTS(CloseLine, PLAIN(CloseLine()))
NO_ARGUMENTS(CloseRect, PLAIN(CloseRect()))
NO_ARGUMENTS(CloseEllipse, PLAIN(CloseEllipse()))
NO_ARGUMENTS(CloseCircle, PLAIN(CloseCircle()))
NO_ARGUMENTS(ClosePolyline, PLAIN(ClosePolyline()))
NO_ARGUMENTS(ClosePolygon, PLAIN(ClosePolygon()))

SVGErrorRef SVGWriterCloseShapeProc(SVGContainerRef c, SVGStringAtom name) {
  return Procedure([&] {
    WRITER;
    const std::string text = RequiredText(name);
    PLAIN(CloseShape(text.c_str()));
  });
}

SVGErrorRef SVGWriterTranslateProc(SVGContainerRef c, float dx, float dy) {
  return Procedure([&] {
    WRITER;
    STATUS(Translate(dx, dy));
  });
}

SVGErrorRef SVGWriterConcatProc(SVGContainerRef c, SVGMatrixRec* m) {
  return Procedure([&] {
    // Read before the writer lookup, so a null matrix is the error reported even when the
    // container is bad as well.
    const SVGMatrix matrix = MatrixFrom(m);
    WRITER;
    STATUS(Concat(matrix));
  });
}

SVGErrorRef SVGWriterGetCurMatrixProc(SVGContainerRef c, SVGMatrixRec* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    // A local matrix keeps the client's record unchanged when GetCurMatrix fails, because MatrixTo
    // runs after the checks.
    SVGMatrix matrix;
    STATUS(GetCurMatrix(&matrix));
    MatrixTo(out, matrix);
  });
}

SVGErrorRef SVGWriterMatrixMultiplyProc(SVGContainerRef c, SVGMatrixRec* a, SVGMatrixRec* b, SVGMatrixRec* result) {
  return Procedure([&] {
    WRITER;
    // Both operands are copied before the result is written, so the result record may be the same
    // as a or b. The order of the operands matters, as a matrix product is not commutative.
    const SVGMatrix first = MatrixFrom(a), second = MatrixFrom(b);
    MatrixTo(result, SVGWriter::MatrixMultiply(first, second));
    DONE;
  });
}

SVGErrorRef SVGWriterMatrixConcatProc(SVGContainerRef c, SVGMatrixRec* m, SVGMatrixRec* n) {
  return Procedure([&] {
    WRITER;
    // The record m is input and output at once: it is copied, combined with n and written back.
    // Since n is copied too, passing the same record twice still combines the two original values.
    SVGMatrix first = MatrixFrom(m);
    const SVGMatrix second = MatrixFrom(n);
    SVGWriter::MatrixConcat(&first, second);
    MatrixTo(m, first);
    DONE;
  });
}

SVGErrorRef SVGWriterImageProc(SVGContainerRef c, float x, float y, float width, float height,
                               SVGElementAttributesRecord* a) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    STATUS(Image(x, y, width, height, &attrs));
  });
}

SVGErrorRef SVGWriterBeginImageProc(SVGContainerRef c, float x, float y, float width, float height,
                                    SVGElementAttributesRecord* a) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    STATUS(BeginImage(x, y, width, height, &attrs));
  });
}

NO_ARGUMENTS(EndImage, STATUS(EndImage()))

SVGErrorRef SVGWriterBeginTextAreaProc(SVGContainerRef c, SVGElementAttributesRecord* a, SVGRegionRec* region) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    // Without a region the call ends quietly, after the attributes have been converted but before
    // a text area is begun.
    if (!region) return;
    // Lives on the stack for this one call, and the writer receives its address.
    CSVGRegionLiteral literal(region);
    STATUS(BeginTextArea(&attrs, &literal));
  });
}

NO_ARGUMENTS(EndTextArea, STATUS(EndTextArea()))

SVGErrorRef SVGWriterBeginTextProc(SVGContainerRef c, SVGElementAttributesRecord* a, float x, float y) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    STATUS(BeginText(&attrs, x, y));
  });
}

NO_ARGUMENTS(EndText, STATUS(EndText()))

SVGErrorRef SVGWriterBeginTextSpanProc(SVGContainerRef c, SVGElementAttributesRecord* a, float x, float y, float dy,
                                       float dx, float rotate) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    // The vertical shift dy comes before dx, in this signature and in the writer's alike. Both are
    // floats, so swapping them would compile without a complaint.
    STATUS(BeginTextSpan(&attrs, x, y, dy, dx, rotate));
  });
}

SVGErrorRef SVGWriterBeginTSpanProc(SVGContainerRef c, SVGElementAttributesRecord* a, int32_t flags, float x, float y,
                                    float dy, float dx, float rotate) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    // Has the same dy, dx order as BeginTextSpan, with the flags added in front of the
    // coordinates.
    STATUS(BeginTSpan(&attrs, flags, x, y, dy, dx, rotate));
  });
}

NO_ARGUMENTS(EndTextSpan, STATUS(EndTextSpan()))
ATTRS_ONLY(TBreak)

SVGErrorRef SVGWriterTextOutProc(SVGContainerRef c, const char* text, int32_t length) {
  return Procedure([&] {
    WRITER;
    Require(text);
    // The length is passed on as given, without a comparison with the text, so the client answers
    // for its buffer.
    STATUS(TextOut(text, length));
  });
}

SVGErrorRef SVGWriterTextOutWProc(SVGContainerRef c, const uint16_t* text, int32_t length) {
  return Procedure([&] {
    WRITER;
    Require(text);
    // Reinterprets the client's 16-bit units as char16_t, which has the same size. The text is
    // neither copied nor converted at this level, and the length goes on unchanged.
    STATUS(TextOutW(reinterpret_cast<const char16_t*>(text), length));
  });
}

SVGErrorRef SVGWriterGetCurrentSpacingWidthProc(SVGContainerRef c, float* out) {
  return Procedure([&] {
    WRITER;
    Require(out);
    *out = w->GetCurrentSpacingWidth();
    DONE;
  });
}

ATTRS_ONLY(BeginFlowDef)
NO_ARGUMENTS(EndFlowDef, STATUS(EndFlowDef()))
ATTRS_ONLY(BeginFlowMap)
NO_ARGUMENTS(EndFlowMap, STATUS(EndFlowMap()))
ATTRS_ONLY(BeginFlow)
NO_ARGUMENTS(EndFlow, STATUS(EndFlow()))
ATTRS_ONLY(BeginSpan)
NO_ARGUMENTS(EndSpan, STATUS(EndSpan()))
ATTRS_ONLY(BeginP)
NO_ARGUMENTS(EndP, STATUS(EndP()))

SVGErrorRef SVGWriterWriteRefElementProc(SVGContainerRef c, SVGStringAtom name, SVGStringAtom id) {
  return Procedure([&] {
    WRITER;
    const std::string element = RequiredText(name);
    const std::string reference = RequiredText(id);
    // The element name travels as a bare C string, so the local has to last through the call; the
    // reference is wrapped with its length.
    STATUS(WriteRefElement(element.c_str(), Text(reference)));
  });
}

SVGErrorRef SVGWriterBeginPatternProc(SVGContainerRef c, float x, float y, float width, float height, int32_t units,
                                      SVGElementAttributesRecord* a, SVGRectRec* box, SVGArrayRecord* boxUnits,
                                      int32_t align, SVGFlag meet) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    // A pattern cannot do without its view box, so a null one is an error. Missing box units,
    // tested next, end the call quietly instead.
    Require(box);
    const float viewBox[4] = {box->x, box->y, box->width, box->height};
    if (!boxUnits) return;
    STATUS(BeginPattern(x, y, width, height, units, &attrs, viewBox, CopyArray(boxUnits), align, Flag(meet)));
  });
}

NO_ARGUMENTS(EndPattern, STATUS(EndPattern()))

SVGErrorRef SVGWriterBeginMarkerProc(SVGContainerRef c, float refX, float refY, float width, float height,
                                     int32_t units, float further, SVGElementAttributesRecord* a, SVGRectRec* box,
                                     SVGArrayRecord* boxUnits, int32_t align, SVGFlag meet) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    // Stays uninitialised when there is no box. The writer gets a null pointer in that case, so
    // the two tests on box must be kept in step.
    float viewBox[4];
    if (box) viewBox[0] = box->x, viewBox[1] = box->y, viewBox[2] = box->width, viewBox[3] = box->height;
    if (!boxUnits) return;
    STATUS(BeginMarker(refX, refY, width, height, units, further, &attrs, box ? viewBox : nullptr, CopyArray(boxUnits),
                       align, Flag(meet)));
  });
}

NO_ARGUMENTS(EndMarker, STATUS(EndMarker()))

SVGErrorRef SVGWriterBeginSymbolProc(SVGContainerRef c, SVGElementAttributesRecord* a, SVGRectRec* box,
                                     SVGArrayRecord* boxUnits, int32_t align, SVGFlag meet) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    // As with markers, the box is optional and the array is filled just when there is one; the
    // null passed otherwise keeps unset floats from being read.
    float viewBox[4];
    if (box) viewBox[0] = box->x, viewBox[1] = box->y, viewBox[2] = box->width, viewBox[3] = box->height;
    if (!boxUnits) return;
    STATUS(BeginSymbol(&attrs, box ? viewBox : nullptr, CopyArray(boxUnits), align, Flag(meet)));
  });
}

NO_ARGUMENTS(EndSymbol, STATUS(EndSymbol()))

SVGErrorRef SVGWriterBeginStyleProc(SVGContainerRef c, SVGElementAttributesRecord* a) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    STATUS(BeginStyle());
  });
}

NO_ARGUMENTS(EndStyle, STATUS(EndStyle()))

SVGErrorRef SVGWriterCommentProc(SVGContainerRef c, SVGStringAtom atom) {
  return Procedure([&] {
    WRITER;
    const std::string text = RequiredText(atom);
    STATUS(Comment(Text(text)));
  });
}

SVGErrorRef SVGWriterWriteCDataProc(SVGContainerRef c, SVGStringAtom atom, int32_t length) {
  return Procedure([&] {
    WRITER;
    const std::string text = RequiredText(atom);
    // The length is the client's: never past the atom's own text.
    const int32_t size = int32_t(text.size());
    // Clamps to the atom's size: with 5 bytes of text, a length of 3 writes 3, 0 writes none, and
    // both -1 and 9 write all 5. A negative length is thus a way to ask for the whole text.
    STATUS(WriteCData(text.c_str(), length < 0 || length > size ? size : length));
  });
}

SVGErrorRef SVGWriterBeginElementProc(SVGContainerRef c, SVGStringAtom name, SVGElementAttributesRecord* a,
                                      SVGFlag asLine, SVGFlag withStyle) {
  return Procedure([&] {
    WRITER;
    const std::string element = RequiredText(name);
    ATTRS(a, attrs);
    STATUS(BeginElement(Text(element), &attrs, Flag(asLine), Flag(withStyle)));
  });
}

SVGErrorRef SVGWriterEndElementProc(SVGContainerRef c, SVGFlag asLine) {
  return Procedure([&] {
    WRITER;
    // Tests with != 0, whereas BeginElement reads its asLine through Flag. The two agree for 0 and
    // positive values and differ for negative ones.
    STATUS(EndElement(asLine != 0));
  });
}

SVGErrorRef SVGWriterWriteElementProc(SVGContainerRef c, SVGStringAtom name, SVGElementAttributesRecord* a,
                                      SVGFlag asLine, SVGFlag withStyle) {
  return Procedure([&] {
    WRITER;
    const std::string element = RequiredText(name);
    ATTRS(a, attrs);
    STATUS(WriteElement(Text(element), &attrs, Flag(asLine), Flag(withStyle)));
  });
}

SVGErrorRef SVGWriterWriteLineProc(SVGContainerRef c, const char* text) {
  return Procedure([&] {
    WRITER;
    Require(text);
    STATUS(WriteLine(XPString(text)));
  });
}

SVGErrorRef SVGWriterWriteLineCoreProc(SVGContainerRef c, const char* text, int32_t length, SVGFlag convert) {
  return Procedure([&] {
    WRITER;
    Require(text);
    // Passes pointer and length straight through, unlike WriteLine, which builds a string from
    // null-terminated text first.
    PLAIN(WriteLineCore(text, length, Flag(convert)));
  });
}

NO_ARGUMENTS(Restore, STATUS(Restore()))
NO_ARGUMENTS(Save, STATUS(Save()))
NO_ARGUMENTS(GetTopStackState, STATUS(GetTopStackState()))

SVGErrorRef SVGWriterGetXMLNameFromStringProc(SVGContainerRef c, SVGStringAtom atom, SVGStringAtom* out) {
  return Procedure([&] {
    WRITER;
    // A null atom or target is accepted and ends the call without an error, which is why AtomText
    // is used below and not RequiredText.
    if (!atom || !out) return;
    XPString result;
    STATUS(GetXMLNameFromString(Text(AtomText(atom)), &result));
    StoreAtom(out, result);
  });
}

SVGErrorRef SVGWriterGetXMLStringFromNameProc(SVGContainerRef c, SVGStringAtom atom, SVGStringAtom* out) {
  return Procedure([&] {
    WRITER;
    if (!atom || !out) return;
    XPString result;
    STATUS(GetXMLStringFromName(Text(AtomText(atom)), &result));
    StoreAtom(out, result);
  });
}

SVGErrorRef SVGWriterSetMaxCharPerLineProc(SVGContainerRef c, int32_t value) {
  return Procedure([&] {
    WRITER;
    PLAIN(SetMaxCharPerLine(value));
  });
}

GET_INT(GetMaxCharPerLine, w->GetMaxCharPerLine())
NO_ARGUMENTS(WriteJSProlog, STATUS(WriteJSProlog()))
NO_ARGUMENTS(WriteJSEpilog, STATUS(WriteJSEpilog()))

SVGErrorRef SVGWriterWriteJSFunctionProc(SVGContainerRef c, SVGScriptFunctionRecord* record) {
  return Procedure([&] {
    WRITER;
    // Built with empty texts just to have an object to fill; the conversion supplies the content,
    // and a refused record means the function is not written.
    svgJSStateFunction function("", "");
    if (!JSFunctionFromInterface(record, &function)) return;
    STATUS(WriteJSFunction(function));
  });
}

SVGErrorRef SVGWriterCreateMaskFilterProc(SVGContainerRef c, SVGStringAtom id, SVGFlag invert, SVGFlag clip,
                                          int32_t ignored, float x, float y, float width, float height,
                                          SVGArrayRecord* units) {
  return Procedure([&] {
    WRITER;
    const std::string text = RequiredText(id);
    PLAIN(CreateMaskFilter(Text(text), invert != 0, clip != 0, ignored, x, y, width, height, CopyArray(units)));
  });
}

SVGErrorRef SVGWriterSetFilterEffectParamsProc(SVGContainerRef c, SVGStringAtom id, int32_t kind, float x, float y,
                                               float width, float height, SVGArrayRecord* units) {
  return Procedure([&] {
    WRITER;
    const std::string text = RequiredText(id);
    PLAIN(SetFilterEffectParams(Text(text), kind, x, y, width, height, CopyArray(units)));
  });
}

SVGErrorRef SVGWriterPrepareStyleStringProc(SVGContainerRef c, SVGStringAtom* inout, SVGFlag withText) {
  return Procedure([&] {
    WRITER;
    // Runs before the style string is prepared, so the client's previous atom is given up whether
    // or not new text can be produced.
    ReleaseInOut(inout);
    XPString text;
    STATUS(PrepareStyleString(&text, Flag(withText)));
    StoreInOut(inout, text);
  });
}

SVGErrorRef SVGWriterAddFilterProc(SVGContainerRef c, SVGFilterPrimitiveRecord* record) {
  return Procedure([&] {
    WRITER;
    // Owned here while the record is converted, so a refused record or an exception frees the
    // primitive.
    auto primitive = std::make_unique<svgFilterBase>();
    if (!FilterPrimitiveFromInterface(record, primitive.get())) return;
    // Ownership leaves this procedure when release() is evaluated, before AddFilter is entered.
    // Nothing here may touch or delete the primitive afterwards.
    PLAIN(AddFilter(primitive.release()));
  });
}

ATTRS_ONLY(WriteFilterEffects)
NO_ARGUMENTS(ClearFilters, PLAIN(ClearFilters()))

SVGErrorRef SVGWriterWriteAnimationElementsProc(SVGContainerRef c, SVGAnimationListRecord* record) {
  return Procedure([&] {
    WRITER;
    svgAnimation list;
    // The list is converted as a whole before writing starts, so a refused record produces no
    // output from this procedure.
    if (!AnimationsFromInterface(record, &list)) return;
    STATUS(WriteAnimationElements(list));
  });
}

NO_ARGUMENTS(OutputNewLine, STATUS(OutputNewLine()))
NO_ARGUMENTS(OutputIndentation, STATUS(OutputIndentation()))

SVGErrorRef SVGWriterWriteGradientProc(SVGContainerRef c, SVGPaintRecord* record, const char* id) {
  return Procedure([&] {
    WRITER;
    svgColor color;
    if (!PaintFromInterface(record, &color)) return;
    // Tested after the paint, so a refused paint ends the call quietly even when the id is null;
    // with a usable paint, a null id is an error.
    Require(id);
    // A local copy whose address is passed. Should the writer change the name, the client does not
    // see it, because nothing is copied back.
    XPString name(id);
    STATUS(WriteGradient(color, &name));
  });
}

SVGErrorRef SVGWriterWriteSolidColorProc(SVGContainerRef c, SVGSolidColorRecord* record, const char* id) {
  return Procedure([&] {
    WRITER;
    svgColor color;
    if (!SolidColorFromInterface(record, &color)) return;
    Require(id);
    XPString name(id);
    STATUS(WriteSolidColor(color, &name));
  });
}

SVGErrorRef SVGWriterWriteArrayProc(SVGContainerRef c, SVGStringAtom* inout, const float* values, int32_t count) {
  return Procedure([&] {
    WRITER;
    ReleaseInOut(inout);
    XPString text;
    // Values and count go to the writer unchecked, so the client must supply at least as many
    // floats as it announces.
    STATUS(WriteArray(&text, values, count));
    StoreInOut(inout, text);
  });
}

SVGErrorRef SVGWriterWriteMatrixProc(SVGContainerRef c, SVGStringAtom* inout, SVGMatrixRec* m) {
  return Procedure([&] {
    // Taken before the old atom is released: a null matrix fails here and leaves the client's atom
    // untouched.
    const SVGMatrix matrix = MatrixFrom(m);
    WRITER;
    ReleaseInOut(inout);
    XPString text;
    STATUS(WriteMatrix(&text, matrix));
    StoreInOut(inout, text);
  });
}

SVGErrorRef SVGWriterWriteCheckSumProc(SVGContainerRef c, const uint8_t* bytes, SVGElementAttributesRecord* a) {
  return Procedure([&] {
    WRITER;
    // No length travels with the bytes, so the client must provide as many as WriteCheckSum reads.
    Require(bytes);
    ATTRS(a, attrs);
    STATUS(WriteCheckSum(bytes, &attrs));
  });
}

SVGErrorRef SVGWriterPreparePathStyleStringProc(SVGContainerRef c, SVGPathStyleRecord* record, SVGStringAtom* inout) {
  return Procedure([&] {
    WRITER;
    ReleaseInOut(inout);
    svgPathStyle style;
    // A refused style returns after the old atom was given up, so the client then has neither the
    // previous text nor a new one.
    if (!PathStyleFromInterface(record, &style)) return;
    XPString text;
    STATUS(PreparePathStyleString(style, &text));
    StoreInOut(inout, text);
  });
}

SVGErrorRef SVGWriterPreparePathStyleStringTwoPathProc(SVGContainerRef c, SVGPathStyleRecord* parentRecord,
                                                       SVGPathStyleRecord* record, SVGStringAtom* inout) {
  return Procedure([&] {
    WRITER;
    ReleaseInOut(inout);
    // Both styles must convert before the writer compares or combines anything. The parent goes
    // first in the conversion and in the call, and swapping two arguments of the same type would
    // go unnoticed by the compiler.
    svgPathStyle parent, style;
    if (!PathStyleFromInterface(parentRecord, &parent)) return;
    if (!PathStyleFromInterface(record, &style)) return;
    XPString text;
    STATUS(PreparePathStyleStringTwoPath(parent, style, &text));
    StoreInOut(inout, text);
  });
}

SVGErrorRef SVGWriterPreparePathStyleStringSingleProc(SVGContainerRef c, SVGStringAtom* inout) {
  return Procedure([&] {
    WRITER;
    ReleaseInOut(inout);
    XPString text;
    STATUS(PreparePathStyleStringSingle(&text));
    StoreInOut(inout, text);
  });
}

// Generates the procedures that turn a text style record into a string; they differ just in the
// writer operation. The old atom is released before the record is converted, so a refused record
// ends with no new text.
#define TEXT_STYLE_STRING(Method) \
  SVGErrorRef SVGWriter##Method##Proc(SVGContainerRef c, SVGTextStyleRecord* record, SVGStringAtom* inout) { \
    return Procedure([&] { \
      WRITER; \
      ReleaseInOut(inout); \
      SVGTextStyle style; \
      if (!TextStyleFromInterface(record, &style)) return; \
      XPString text; \
      STATUS(Method(style, &text)); \
      StoreInOut(inout, text); \
    }); \
  }
TEXT_STYLE_STRING(PrepareCharStyleString)
TEXT_STYLE_STRING(PrepareParaStyleString)
TEXT_STYLE_STRING(PrepareFaceStyleString)

SET_INT_STATUS(SetBlendingMode, uint32_t)
GET_INT(GetBlendingMode, w->GetBlendingMode())

SVGErrorRef SVGWriterSetIsolatedProc(SVGContainerRef c, SVGFlag flag) {
  return Procedure([&] {
    WRITER;
    STATUS(SetIsolated(Flag(flag)));
  });
}
// Spells the boolean out as 1 or 0, which are also the values that Flag reads back as true and
// false.
GET_INT(GetIsolated, w->GetIsolated() ? 1 : 0)

SVGErrorRef SVGWriterSetKnockoutProc(SVGContainerRef c, SVGFlag flag) {
  return Procedure([&] {
    WRITER;
    STATUS(SetKnockout(Flag(flag)));
  });
}
GET_INT(GetKnockout, w->GetKnockout() ? 1 : 0)

SET_INT_STATUS(SetFillOpacityShare, uint32_t)
GET_INT(GetFillOpacityShare, w->GetFillOpacityShare())
SET_INT_STATUS(SetStrokeOpacityShare, uint32_t)
GET_INT(GetStrokeOpacityShare, w->GetStrokeOpacityShare())
SET_INT_STATUS(SetOpacityShare, uint32_t)
GET_INT(GetOpacityShare, w->GetOpacityShare())

SVGErrorRef SVGWriterEnumTempResourceFilesProc(SVGContainerRef c, int32_t* count, int32_t kind, SVGStringAtom** names) {
  return Procedure([&] {
    // Gives up the array of an earlier call before anything can fail, so its names must not be
    // used once this procedure has been called again, whatever the outcome.
    RenewSharedNames(0);
    WRITER;
    Require(count);
    Require(names);
    std::vector<std::string> files;
    if (kind == 0) {
      // Takes no writer, so the list is not narrowed to the files of the container passed in.
      CollectOpenedFiles(&files);
      // Drops empty names and keeps the others in order: "a", "", "b" becomes "a", "b", so the
      // count below is 2 and not 3.
      files.erase(std::remove(files.begin(), files.end(), std::string()), files.end());
    }
    // Kind 0 yields the number of files, which may be 0; other kinds yield -1, which lets the
    // client tell an unsupported kind from an empty list. In both the 0 and the -1 case *names
    // ends up null.
    const int32_t n = kind == 0 ? int32_t(files.size()) : -1;
    *names = nullptr;
    if (n >= 1) {
      // The array belongs to the shared results and not to the client, and it lasts until the next
      // renewal or until a writer is deleted. It is published after every slot has been filled.
      SVGStringAtom* array = RenewSharedNames(n);
      for (int32_t i = 0; i < n; ++i) array[i] = NewAtom(files[size_t(i)].c_str());
      *names = array;
    }
    *count = n;
    DONE;
  });
}
