// Presentation accessors of the current state and the writer's own style
// array.
#include "svgwriter/SVGWriter.h"

// Stores and returns presentation values in pathStyle, which the style text code reads later, so a
// setter writes no output. Setters that take a pointer ignore null, and so do the getters. The
// style array methods keep two pointers in step: styleArray is the one in use, and ownStyleArray
// is set only when the writer made the array.
int32_t SVGWriter::SetVisibility(bool visible) {
  pathStyle.visible = visible;
  return kSVGNoError;
}
int32_t SVGWriter::GetVisibility(bool* out) const {
  if (out) *out = pathStyle.visible;
  return kSVGNoError;
}
int32_t SVGWriter::SetDisplay(const int32_t* code) {
  if (code) pathStyle.display = *code;
  return kSVGNoError;
}
int32_t SVGWriter::GetDisplay(int32_t* out) const {
  if (out) *out = pathStyle.display;
  return kSVGNoError;
}
int32_t SVGWriter::SetOverflow(const int32_t* code) {
  if (code) pathStyle.overflow = *code;
  return kSVGNoError;
}
int32_t SVGWriter::GetOverflow(int32_t* out) const {
  if (out) *out = pathStyle.overflow;
  return kSVGNoError;
}
int32_t SVGWriter::SetOpacity(float opacity) {
  pathStyle.opacity = opacity;
  return kSVGNoError;
}
int32_t SVGWriter::GetOpacity(float* out) const {
  if (out) *out = pathStyle.opacity;
  return kSVGNoError;
}
int32_t SVGWriter::SetFilterID(const XPString& id) {
  pathStyle.filter.assign(id.CStr(), id.Length());
  return kSVGNoError;
}
int32_t SVGWriter::GetFilterID(XPString* out) const {
  if (out) out->Assign(pathStyle.filter.c_str(), int32_t(pathStyle.filter.size()));
  return kSVGNoError;
}

void SVGWriter::SetStyleArray(SVGStyleArray* array) {
  // Passing the writer's own array back in keeps it alive; anything else, null included, deletes
  // it.
  if (ownStyleArray && array != ownStyleArray.get()) ownStyleArray.reset();
  styleArray = array;
}

SVGStyleArray* SVGWriter::CreateStyleArray() {
  // Only an array the writer made is deleted: a caller's stays the caller's.
  ownStyleArray = std::make_unique<SVGStyleArray>();
  // Creating again deletes the previous own array, so pointers from an earlier call become stale.
  styleArray = ownStyleArray.get();
  return styleArray;
}

void SVGWriter::DisposeStyleArray() {
  ownStyleArray.reset();
  styleArray = nullptr;
}
