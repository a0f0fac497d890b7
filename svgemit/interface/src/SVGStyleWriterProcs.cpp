// NewSVGStyleWriterInterface and the 31 procedures of SVGStyleWriterInterface.
// Only Comment checks a writer status.
#include "SVGEmitLibrary.h"

#include "svgwriter/SVGStyleWriter.h"

#include <svgmodel/SVGCSSLiterals.h>
#include <svgmodel/SVGInterface.h>

#include <memory>

using namespace KUX_NS;
using namespace svgemit;

namespace {

// The cast restores the type given to the container, so that the right destructor runs.
void DeleteStyleWriter(void* instance) { delete static_cast<SVGStyleWriter*>(instance); }

// Every procedure of this interface finds the writer by the class
// "SVGWriter"; a style-writer container holds an SVGStyleWriter.
SVGStyleWriter* StyleWriter(SVGContainerRef c) { return static_cast<SVGStyleWriter*>(SVGWriterFromContainer(c)); }

}  // namespace

// Relies on the enclosing procedure naming its container parameter c, and declares the w that
// PLAIN uses.
#define WRITER SVGStyleWriter* w = StyleWriter(c)
// The return leaves only the lambda given to Procedure. Attributes that cannot be converted
// therefore skip the writer call without raising an error. It expands to several statements, so it
// cannot be the body of an if without braces.
#define ATTRS(record, name) \
  SVGElementAttributes name; \
  if (!ElementAttributesFromInterface(record, &name)) return
// The call's own result is dropped; a failure shows only through the writer's pending error.
#define PLAIN(call) \
  w->call; \
  CheckPending(*w)
// The method name and the call are separate because some calls take fixed arguments:
// NO_ARGUMENTS(EndPath, EndPath(true)) defines SVGStyleWriterEndPathProc, which runs
// w->EndPath(true).
#define NO_ARGUMENTS(Method, call) \
  SVGErrorRef SVGStyleWriter##Method##Proc(SVGContainerRef c) { \
    return Procedure([&] { \
      WRITER; \
      PLAIN(call); \
    }); \
  }
// Here one name serves twice: ATTRS_ONLY(BeginGroup) defines SVGStyleWriterBeginGroupProc, which
// runs w->BeginGroup(&attrs).
#define ATTRS_ONLY(Method) \
  SVGErrorRef SVGStyleWriter##Method##Proc(SVGContainerRef c, SVGElementAttributesRecord* a) { \
    return Procedure([&] { \
      WRITER; \
      ATTRS(a, attrs); \
      PLAIN(Method(&attrs)); \
    }); \
  }

// Failures are reported inside and the answer is null regardless, so a caller learns of one only
// from its variable. It should set that to null before the call.
SVGErrorRef NewSVGStyleWriterProc(SVGContainerRef* out, const int32_t* keys, const char* const* texts, int32_t count) {
  KuxCatchToReport([&] {
    Require(out);
    CKuxStringAtom iface("SVGWriterInterface");
    CKuxStringAtom cls("SVGWriter");
    auto writer = std::make_unique<SVGStyleWriter>(SVGWriterOptions());
    writer->SetProfileIdentifier(keys, texts, count);
    // The container is registered under the class "SVGWriter", the name StyleWriter looks up. The
    // unique_ptr still owns the writer here, so a throw frees it.
    KuxContainer container = KuxNewFullContainer(writer.get(), "SVGWriter", "SVGWriterInterface", &DeleteStyleWriter);
    (void)writer.release();  // the container's now
    // On failure the caller's variable stays as it was.
    *out = FromKux(container);
  });
  return nullptr;
}

SVGErrorRef SVGStyleWriterBeginSVGProc(SVGContainerRef c, SVGDocumentRecord* d, SVGElementAttributesRecord* a,
                                       SVGContainerRef styles) {
  return Procedure([&] {
    WRITER;
    SVGDocumentSettings document;
    // A document that cannot be converted ends the call quietly, before the attributes or the
    // style container are looked at.
    if (!SVGDocumentFromInterface(d, &document)) return;
    ATTRS(a, attrs);
    // A null styles container throws here. The wrapper lasts only for this call, and the writer is
    // given the container's own array, not a copy.
    CSVGStyleArray array(ToKux(styles));
    PLAIN(BeginStyleCollection(document, &attrs, array.GetStyles()));
  });
}

NO_ARGUMENTS(EndSVG, EndSVG())
ATTRS_ONLY(BeginGroup)
NO_ARGUMENTS(EndGroup, EndGroup())
ATTRS_ONLY(BeginClipPath)
NO_ARGUMENTS(EndClipPath, EndClipPath())

SVGErrorRef SVGStyleWriterBeginMaskProc(SVGContainerRef c, int32_t kind, float x, float y, float width, float height,
                                        SVGArrayRecord* units, SVGElementAttributesRecord* a) {
  return Procedure([&] {
    WRITER;
    const std::vector<int32_t> list = CopyArray(units);
    ATTRS(a, attrs);
    // Missing units are passed on as null, not as an empty list, so the writer can tell no array
    // from an array with count 0.
    PLAIN(BeginMask(kind, x, y, width, height, units ? &list : nullptr, &attrs));
  });
}

NO_ARGUMENTS(EndMask, EndMask())
ATTRS_ONLY(BeginPath)
NO_ARGUMENTS(EndPath, EndPath(true))
NO_ARGUMENTS(ClosePath, ClosePath())

SVGErrorRef SVGStyleWriterMoveToProc(SVGContainerRef c, float x, float y) {
  return Procedure([&] {
    WRITER;
    PLAIN(MoveToPoint(SVGPoint(x, y)));
  });
}

SVGErrorRef SVGStyleWriterLineToProc(SVGContainerRef c, float x, float y) {
  return Procedure([&] {
    WRITER;
    PLAIN(LineToPoint(SVGPoint(x, y)));
  });
}

SVGErrorRef SVGStyleWriterCurveToProc(SVGContainerRef c, float x1, float y1, float x2, float y2, float x, float y) {
  return Procedure([&] {
    WRITER;
    // The two control points come first and the end point last, as in an SVG curve command.
    PLAIN(CurveToPoints(SVGPoint(x1, y1), SVGPoint(x2, y2), SVGPoint(x, y)));
  });
}

SVGErrorRef SVGStyleWriterSetPathStyleProc(SVGContainerRef c, SVGPathStyleRecord* record) {
  return Procedure([&] {
    WRITER;
    // A null record sets the default style.
    svgPathStyle style;
    // The result is not tested, so SetPathStyle runs whatever the conversion answers, unlike the
    // attribute conversions, which can end the call.
    PathStyleFromInterface(record, &style);
    PLAIN(SetPathStyle(style));
  });
}

SVGErrorRef SVGStyleWriterGetPathStyleProc(SVGContainerRef c, SVGPathStyleRecord* record) {
  return Procedure([&] {
    WRITER;
    svgPathStyle style;
    // The writer fills a local style first, and only the conversion touches the caller's record.
    // If that fails, what it had attached is freed but the record itself is not deleted, and no
    // error is raised for it.
    w->GetPathStyle(&style);
    // The record is the caller's.
    if (!PathStyleToInterface(record, style) && record) FreeInterfacePathStyle(record);
    CheckPending(*w);
  });
}

SVGErrorRef SVGStyleWriterImageProc(SVGContainerRef c, float x, float y, float width, float height,
                                    SVGElementAttributesRecord* a) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    PLAIN(Image(x, y, width, height, &attrs));
  });
}

SVGErrorRef SVGStyleWriterBeginTextAreaProc(SVGContainerRef c, SVGElementAttributesRecord* a, SVGRegionRec* region) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    // A null region ends the call without an error and without opening a text area.
    if (!region) return;
    CSVGRegionLiteral literal(region);
    PLAIN(BeginTextArea(&attrs, &literal));
  });
}

NO_ARGUMENTS(EndTextArea, EndTextArea())

SVGErrorRef SVGStyleWriterBeginTextProc(SVGContainerRef c, SVGElementAttributesRecord* a, float x, float y) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    PLAIN(BeginText(&attrs, x, y));
  });
}

NO_ARGUMENTS(EndText, EndText())

SVGErrorRef SVGStyleWriterBeginTextSpanProc(SVGContainerRef c, SVGElementAttributesRecord* a, float x, float y,
                                            float dy, float dx, float rotate) {
  return Procedure([&] {
    WRITER;
    ATTRS(a, attrs);
    // The order is dy before dx, both in the parameters and in the writer's call. All are floats,
    // so a swap would compile unnoticed.
    PLAIN(BeginTextSpan(&attrs, x, y, dy, dx, rotate));
  });
}

NO_ARGUMENTS(EndTextSpan, EndTextSpan())
ATTRS_ONLY(TBreak)

SVGErrorRef SVGStyleWriterTextOutProc(SVGContainerRef c, const char* text, int32_t length) {
  return Procedure([&] {
    WRITER;
    Require(text);
    // The length goes to the writer exactly as the caller gave it; only the pointer is checked.
    PLAIN(TextOut(text, length));
  });
}

SVGErrorRef SVGStyleWriterCommentProc(SVGContainerRef c, SVGStringAtom atom) {
  return Procedure([&] {
    WRITER;
    const std::string text = RequiredText(atom);
    // The returned status is checked before the pending error, so when both are set the caller
    // gets the "svgErr" one.
    CheckStatus(w->Comment(XPString(text.c_str(), int32_t(text.size()))));
    CheckPending(*w);
  });
}

SVGErrorRef SVGStyleWriterWriteLineProc(SVGContainerRef c, const char* text) {
  return Procedure([&] {
    WRITER;
    Require(text);
    // This procedure takes no length, so -1 stands in its place.
    PLAIN(WriteLine(text, -1));
  });
}

NO_ARGUMENTS(OutputNewLine, OutputNewLine())
NO_ARGUMENTS(OutputIndentation, OutputIndentation())

SVGErrorRef SVGStyleWriterWriteMatrixProc(SVGContainerRef c, SVGStringAtom* out, SVGMatrixRec* m) {
  return Procedure([&] {
    WRITER;
    // Both pointers are tested before anything is written, so a null matrix leaves the caller's
    // variable as it was.
    Require(out);
    Require(m);
    XPString text;
    w->WriteMatrix(&text, SVGMatrix{m->a, m->b, m->c, m->d, m->e, m->f});
    // Always a new atom; what the variable held is not released.
    *out = NewAtom(text.CStr());
    // The atom is already stored at this point: on a pending error the caller receives both the
    // error and an atom to release.
    CheckPending(*w);
  });
}

// The macro drops the call's result, so the caller gets only the error answer and no array.
NO_ARGUMENTS(GetStyleArray, GetStyleArray())
