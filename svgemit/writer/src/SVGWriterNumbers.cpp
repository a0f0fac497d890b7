// Number, colour and matrix text, length units, transforms and the
// graphics-state stack.
#include "svgwriter/SVGWriter.h"
#include "svgwriter/SVGKeywords.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Decimal text of a 64-bit integer, without the locale.
char* WriteInteger(int64_t v, char* out) {
  // Leaves room for the terminator in a 32-byte buffer; a 64-bit integer needs 20 characters at
  // most.
  auto r = std::to_chars(out, out + 31, v);
  *r.ptr = 0;
  return r.ptr;
}
}  // namespace

// Writes the shortest form the settings allow, always with a point and never a locale's comma.
// Whole numbers lose the decimals, others are rounded to options.decimal_places.
void SVGWriter::FormatNumber(float value, char out[32], bool smallAsExponent) const {
  // NaN, infinities and magnitudes beyond about ten billion are written as 0.
  if (!std::isfinite(value) || value > 9999999999.0f || value < -9999999999.0f) value = 0.0f;
  // The range is tested before the cast, since converting a float that does not fit an int32_t is
  // undefined.
  if (value > -2147483648.0f && value < 2147483648.0f) {
    int32_t whole = int32_t(value);
    if (float(whole) == value) {
      WriteInteger(whole, out);
      return;
    }
  }
  int32_t places = options.decimal_places;
  if (places < 0) places = 0;
  if (places > 19) places = 19;
  if (places == 0) {
    double v = value;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. With no decimals set, this
    // return also comes before the exponent form.
    WriteInteger(int64_t(v < 0 ? v - 0.5 : v + 0.5), out);
    return;
  }
  int32_t precision = places;
  // Asking for exponents also asks for at least four places: with decimal_places 2, 0.123456
  // becomes "0.1235" here and "0.12" otherwise.
  if (smallAsExponent && precision < 5) precision = 4;
  // Keeps a tiny factor from being rounded to 0. Zero itself never gets here, as it left as a
  // whole number.
  if (smallAsExponent && std::fabs(value) < roundingUnit) {
    // The exponent form with three exponent digits: 4.000000e-004.
    char text[32];
    auto r = std::to_chars(text, text + sizeof text - 1, double(value), std::chars_format::scientific, 6);
    *r.ptr = 0;
    char* e = strchr(text, 'e');
    if (!e) {
      memcpy(out, text, size_t(r.ptr - text) + 1);
      return;
    }
    char sign = e[1];
    // to_chars writes at least two exponent digits, so the exponent is read back and written with
    // three: "e-04" becomes "e-004".
    int exponent = atoi(e + 2);
    size_t head = size_t(e - text);
    memcpy(out, text, head);
    out[head] = 'e';
    out[head + 1] = sign;
    out[head + 2] = char('0' + (exponent / 100) % 10);
    out[head + 3] = char('0' + (exponent / 10) % 10);
    out[head + 4] = char('0' + exponent % 10);
    out[head + 5] = 0;
    return;
  }
  auto r = std::to_chars(out, out + 31, double(value), std::chars_format::fixed, precision);
  char* end = r.ptr;
  *end = 0;
  // Zeros are cut only after a decimal point, so "12.5000" becomes "12.5" but the zeros of a whole
  // number stay.
  if (memchr(out, '.', size_t(end - out))) {
    while (end > out && end[-1] == '0') *--end = 0;
    if (end > out && end[-1] == '.') *--end = 0;
  }
  // A small negative value can round to "-0.00", which the trimming turns into "-0".
  if (strcmp(out, "-0") == 0) {
    out[0] = '0';
    out[1] = 0;
  }
}

// The buffer must hold eight bytes: "#", six digits and the terminator. Components are clamped to
// 0 to 1, so 1, 0.5, 0 gives "#FF8000", with 127.5 rounded up to 128.
void SVGWriter::FormatColor(float red, float green, float blue, char* out) {
  if (!out) return;
  auto byte = [](float v) {
    if (!(v >= 0.0f)) v = 0.0f;  // NaN too
    if (v > 1.0f) v = 1.0f;
    return unsigned(std::lround(v * 255.0f));
  };
  snprintf(out, 8, "#%.2X%.2X%.2X", byte(red), byte(green), byte(blue));
}

// Replaces the text in out instead of appending to it.
int32_t SVGWriter::WriteMatrix(XPString* out, const SVGMatrix& m) {
  char t[6][32];
  const float v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (int i = 0; i < 6; ++i) FormatNumber(v[i], t[i], true);
  char text[6 * 32 + 8];
  snprintf(text, sizeof text, "%s %s %s %s %s %s", t[0], t[1], t[2], t[3], t[4], t[5]);
  if (out) *out = text;
  return kSVGNoError;
}

void SVGWriter::AppendTransform(const SVGMatrix& m, XPString* out, bool always) {
  if (!out || (!always && m.IsIdentity())) return;
  XPString text;
  WriteMatrix(&text, m);
  out->Append(" transform=\"matrix(");
  out->Append(text);
  out->Append(")\"");
}

void SVGWriter::LengthAttribute(XPString* out, const char* name, float value, int32_t unit) const {
  if (!out) return;
  out->Clear();
  // -1 means that the length is not set, and out stays empty. Other codes outside the table write
  // the number without a unit.
  if (unit == -1) return;
  static const char* const kUnits[] = {"px", "%", "in", "cm", "mm", "pt", "pc", "em", "ex"};
  char number[32];
  FormatNumber(value, number, false);
  out->Append(" ");
  out->Append(name);
  out->Append("=\"");
  out->Append(number);
  if (unit >= 0 && unit <= 8) out->Append(kUnits[unit]);
  out->Append("\"");
}

// The pointer comes from a literal or from kSVGLengthUnit, so RegionAttributes can hold four
// results at the same time.
const char* SVGWriter::GetLengthUnitText(int32_t unit) {
  if (unit < 0 || unit > 6) return "";
  imageUnitText.Clear();
  // px is the default unit and is written as none.
  return unit == 0 ? "" : kSVGLengthUnit[unit].CStr();
}

int32_t SVGWriter::SetLengthUnits(int32_t code) {
  if (code < 0 || code > 6) return kSVGOutOfRange;
  lengthUnits = code;
  return kSVGNoError;
}

int32_t SVGWriter::GetLengthUnits() const { return lengthUnits; }

void SVGWriter::RegionAttributes(XPString* out, float x, float y, float width, float height,
                                 const std::vector<int32_t>& units, const char* format) {
  if (!out) return;
  out->Clear();
  // Written as a negated test so that NaN is refused along with negative sizes; out is left empty
  // then.
  if (!(width >= 0) || !(height >= 0)) return;
  if (!format) format = " x=\"%s%s\" y=\"%s%s\" width=\"%s%s\" height=\"%s%s\"";
  char n[4][32];
  const float v[4] = {x, y, width, height};
  for (int i = 0; i < 4; ++i) FormatNumber(v[i], n[i], false);
  const char* s[4] = {"", "", "", ""};
  if (!units.empty()) s[0] = GetLengthUnitText(units[0]);
  // Missing units repeat the first one, so a single entry serves all four values.
  for (size_t i = 1; i < 4; ++i) s[i] = i < units.size() ? GetLengthUnitText(units[i]) : s[0];
  // The format is the writer's own or a caller's with eight %s.
  int len = snprintf(nullptr, 0, format, n[0], s[0], n[1], s[1], n[2], s[2], n[3], s[3]);
  if (len <= 0) return;
  std::unique_ptr<char[]> text(new char[size_t(len) + 1]);
  snprintf(text.get(), size_t(len) + 1, format, n[0], s[0], n[1], s[1], n[2], s[2], n[3], s[3]);
  out->Assign(text.get(), len);
}

// Applies q first, then p; products in extended precision, kept as floats.
static SVGMatrix Product(const SVGMatrix& p, const SVGMatrix& q) {
  using L = long double;
  // The result is built apart from its inputs, so MatrixConcat and Concat can assign it back to
  // one of them.
  SVGMatrix r;
  r.a = float(L(p.a) * q.a + L(p.c) * q.b);
  r.b = float(L(p.b) * q.a + L(p.d) * q.b);
  r.c = float(L(p.a) * q.c + L(p.c) * q.d);
  r.d = float(L(p.b) * q.c + L(p.d) * q.d);
  r.e = float(L(p.a) * q.e + L(p.c) * q.f + p.e);
  r.f = float(L(p.b) * q.e + L(p.d) * q.f + p.f);
  return r;
}

// Applies a first and then b, hence the swapped arguments. MatrixConcat is the other way round: b
// first, then the old *a.
SVGMatrix SVGWriter::MatrixMultiply(const SVGMatrix& a, const SVGMatrix& b) { return Product(b, a); }

void SVGWriter::MatrixConcat(SVGMatrix* a, const SVGMatrix& b) {
  if (a) *a = Product(*a, b);
}

// Adds the shift after the pending transform, in outer coordinates, while Concat puts its matrix
// before it. With a pending scale of 2, Translate(10, 0) gives e = 10, but Concat with the same
// shift gives e = 20.
int32_t SVGWriter::Translate(float tx, float ty) {
  pendingTransform.e = float((long double)pendingTransform.e + tx);
  pendingTransform.f = float((long double)pendingTransform.f + ty);
  return kSVGNoError;
}

int32_t SVGWriter::Concat(const SVGMatrix& m) {
  pendingTransform = Product(pendingTransform, m);
  return kSVGNoError;
}

int32_t SVGWriter::GetCurMatrix(SVGMatrix* out) const {
  if (out) *out = pendingTransform;
  return kSVGNoError;
}

// Saves attribute texts and styles, but not the pending transform.
int32_t SVGWriter::Save() {
  auto state = std::make_unique<CsvgGraphicsState>();
  state->extraAttribute = extraAttributeText;
  state->clipPathRef = clipPathRefText;
  state->maskRef = maskRefText;
  state->pathStyle = pathStyle;
  state->textStyle = textStyle;
  if (!openElements.empty()) state->elementName = openElements.back();
  graphicsStack.push_back(std::move(state));
  return kSVGNoError;
}

// The pending transform is not brought back but set to identity, even when the stack is empty. An
// empty stack is no error here.
int32_t SVGWriter::Restore() {
  if (!graphicsStack.empty()) {
    const CsvgGraphicsState& s = *graphicsStack.back();
    extraAttributeText = s.extraAttribute;
    clipPathRefText = s.clipPathRef;
    maskRefText = s.maskRef;
    pathStyle = s.pathStyle;
    textStyle = s.textStyle;
    graphicsStack.pop_back();
  }
  pendingTransform.SetIdentity();
  return kSVGNoError;
}

// Copies the top state like Restore, but leaves it on the stack and does not touch the pending
// transform. Unlike Restore, it reports an empty stack.
int32_t SVGWriter::GetTopStackState() {
  if (graphicsStack.empty()) return kSVGStackEmpty;
  const CsvgGraphicsState& s = *graphicsStack.back();
  extraAttributeText = s.extraAttribute;
  clipPathRefText = s.clipPathRef;
  maskRefText = s.maskRef;
  pathStyle = s.pathStyle;
  textStyle = s.textStyle;
  return kSVGNoError;
}

int32_t SVGWriter::SetExtraAttribute(const XPString& text) {
  extraAttributeText = text;
  return kSVGNoError;
}

int32_t SVGWriter::GetExtraAttribute(XPString* out) const {
  if (out) *out = extraAttributeText;
  return kSVGNoError;
}
