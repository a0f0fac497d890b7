/*
 * Holds CSS values in reference-counted memory blocks and turns them into SVG attribute text. A
 * block starts with a 32-bit count; a scalar block goes on with a kind, a state and the value, an
 * array block with a table offset, an element count and a table of element pointers. The literals
 * reach these fields through size-checked reads that fall back to values such as -1, 0 or an empty
 * text when the block is too short. The attribute map at the end leaves out values that are unset
 * or match a default and formats the others.
 */
#include "svgmodel/SVGCSSLiterals.h"

#include "svgmodel/SVGText.h"

#include <kuxglue/KuxGlue.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <new>

namespace {

KUX_NS::KuxMemoryProcs* Memory() { return KUX_NS::GetKuxMemoryProcs(); }

// Views the first four bytes of a block as the shared count. Nothing is checked here, so callers
// first make sure that the block has at least 4 bytes.
std::atomic_ref<int32_t> CountWord(void* block) { return std::atomic_ref<int32_t>(*static_cast<int32_t*>(block)); }

// False leaves `out` untouched, so callers preset it with their fallback.
bool Read(const void* block, std::size_t offset, std::size_t width, void* out) {
  if (!block || SVGPayload::BlockSize(block) < offset + width) return false;
  std::memcpy(out, static_cast<const char*>(block) + offset, width);
  return true;
}

int32_t ReadKind(const void* block) {
  int32_t kind = -1;
  return Read(block, 4, 4, &kind) ? kind : -1;
}

}  // namespace

// A null block, or memory procedures without a size query, give 0; the size checks built on this
// then treat the block as unreadable and leave its count alone.
std::size_t SVGPayload::BlockSize(const void* block) {
  KUX_NS::KuxMemoryProcs* m = Memory();
  if (!block || !m || !m->GetBlockSize) return 0;
  return m->GetBlockSize(const_cast<void*>(block));
}

int32_t SVGPayload::Count(const void* block) {
  if (BlockSize(block) < 4) return -1;
  return CountWord(const_cast<void*>(block)).load();
}

void SVGPayload::AddRef(void* block) {
  if (BlockSize(block) >= 4) CountWord(block).fetch_add(1);
}

bool SVGPayload::Release(void* block) {
  if (BlockSize(block) < 4) return false;
  // fetch_sub answers the count before the subtraction, so 1 means that the last reference has
  // gone; a count of 2 drops to 1 and the block stays.
  if (CountWord(block).fetch_sub(1) != 1) return false;
  if (KUX_NS::KuxMemoryProcs* m = Memory()) m->Free(block);
  return true;
}

// ---- scalar literals -----------------------------------------------------------

int32_t CSVGUnknownLiteral::GetKind() const { return ReadKind(value_); }

void CSVGUnknownLiteral::AllocValue(std::size_t size, int32_t kind) {
  KUX_NS::KuxMemoryProcs* m = KUX_NS::GetKuxMemoryProcsOrThrow();
  // At least 8 bytes, so that the count and the kind fit. The new block is obtained before the old
  // payload is released, so a failed allocation leaves the literal as it was.
  void* block = m ? m->Alloc(size < 8 ? 8 : size) : nullptr;
  if (!block) throw std::bad_alloc();
  std::memset(block, 0, size < 8 ? 8 : size);
  std::memcpy(static_cast<char*>(block) + 4, &kind, 4);
  ReleaseValue();
  value_ = block;
  // The count was zeroed above; this makes it 1, the reference held by this literal.
  CountWord(block).fetch_add(1);
}

// Overwrites value_ without releasing it, so a caller must have given up the old payload first, as
// SetValue does.
void CSVGUnknownLiteral::AttachValue(void* payload) {
  value_ = payload;
  if (payload) SVGPayload::AddRef(payload);
}

void CSVGUnknownLiteral::ReleaseValue() {
  if (value_) SVGPayload::Release(value_);
  value_ = nullptr;
}

void CSVGUnknownLiteral::SetValue(void* payload) {
  // Without this test, setting the same payload again could free it through its only reference and
  // then attach the freed block.
  if (payload == value_) return;
  ReleaseValue();
  AttachValue(payload);
}

// The size a block must have for its kind before its fields are read: a length needs 20 bytes, for
// count, kind, state, value and unit at 4 bytes each. An unknown or unreadable kind needs 12.
std::size_t CSVGUnknownLiteral::MinimumSize() const {
  switch (ReadKind(value_)) {
    case SVGPayload::kUnspecified: return 8;
    case SVGPayload::kKeyword: return 12;
    case SVGPayload::kLength:
    case SVGPayload::kAngle:
    case SVGPayload::kFrequency:
    case SVGPayload::kTime: return 20;
    default: return 12;
  }
}

bool CSVGUnknownLiteral::Readable() const { return value_ && SVGPayload::BlockSize(value_) >= MinimumSize(); }

bool CSVGUnknownLiteral::ReadWord(std::size_t offset, void* out) const {
  return Readable() && Read(value_, offset, 4, out);
}

// -1 means that no state can be read, which differs from a stored 0 (unset).
int32_t CSVGUnknownLiteral::State() const {
  int32_t state = -1;
  return ReadWord(8, &state) ? state : -1;
}

CSVGUnspecifiedLiteral::CSVGUnspecifiedLiteral() { AllocValue(8, SVGPayload::kUnspecified); }

CSVGKeywordLiteral::CSVGKeywordLiteral(int32_t index) {
  AllocValue(19, SVGPayload::kKeyword);
  const int32_t state = 1;
  // State 1 says that an index follows at offset 12; in state 2 the text starts at that same
  // offset.
  std::memcpy(static_cast<char*>(value_) + 8, &state, 4);
  std::memcpy(static_cast<char*>(value_) + 12, &index, 4);
}

int32_t CSVGKeywordLiteral::Index() const {
  int32_t index = 0;
  return ReadWord(12, &index) ? index : 0;
}

// The text ends at its first zero byte or at the end of the block, so an unterminated text is not
// read past it: a 19-byte block yields at most 7 characters.
std::string CSVGKeywordLiteral::Text() const {
  if (!Readable()) return std::string();
  const std::size_t size = SVGPayload::BlockSize(value_);
  if (size <= 12) return std::string();
  const char* text = static_cast<const char*>(value_) + 12;
  const std::size_t room = size - 12;
  const void* nul = std::memchr(text, 0, room);
  return std::string(text, nul ? static_cast<const char*>(nul) - text : room);
}

// Unset and unreadable keywords equal others of the same state without a look at their content. A
// state above 2 equals nothing, not even itself.
bool CSVGKeywordLiteral::operator==(const CSVGKeywordLiteral& o) const {
  const int32_t a = State(), b = o.State();
  if (a != b) return false;
  switch (a) {
    case -1:
    case 0: return true;
    case 1: return Index() == o.Index();
    case 2: return Text() == o.Text();
    default: return false;
  }
}

CSVGLengthLiteral::CSVGLengthLiteral() : CSVGLengthLiteral(0, -1, SVGPayload::kLength) {
  // The delegated constructor stored state 1; 0 turns the literal into an unset length.
  const int32_t state = 0;
  std::memcpy(static_cast<char*>(value_) + 8, &state, 4);
}

CSVGLengthLiteral::CSVGLengthLiteral(float value, int32_t unit) : CSVGLengthLiteral(value, unit, SVGPayload::kLength) {}

CSVGLengthLiteral::CSVGLengthLiteral(float value, int32_t unit, int32_t kind) {
  AllocValue(20, kind);
  const int32_t state = 1;
  char* p = static_cast<char*>(value_);
  std::memcpy(p + 8, &state, 4);
  std::memcpy(p + 12, &value, 4);
  std::memcpy(p + 16, &unit, 4);
}

float CSVGLengthLiteral::Value() const {
  float v = 0;
  return ReadWord(12, &v) ? v : 0.0f;
}

int32_t CSVGLengthLiteral::Unit() const {
  int32_t u = -1;
  return ReadWord(16, &u) ? u : -1;
}

// Value and unit must match exactly, with no conversion between units: 1in and 72pt differ. Two
// unset lengths are equal whatever they store.
bool CSVGLengthLiteral::operator==(const CSVGLengthLiteral& o) const {
  const int32_t a = State(), b = o.State();
  if (a != b) return false;
  if (a > 1) return false;
  if (a == 0) return true;
  return Value() == o.Value() && Unit() == o.Unit();
}

CSVGDimensionLiteral::CSVGDimensionLiteral() {
  CSVGUnspecifiedLiteral unspecified;
  // Attaching adds a reference of its own, so the payload outlives the temporary literal that made
  // it.
  AttachValue(unspecified.GetValue());
}

// Only keyword and length payloads can be equal; for two dimensions of another kind, unspecified
// included, the answer is false.
bool CSVGDimensionLiteral::operator==(const CSVGDimensionLiteral& o) const {
  const int32_t a = GetKind(), b = o.GetKind();
  if (a != b || a < 0 || a >= 14) return false;
  if (a == SVGPayload::kKeyword) return CSVGKeywordLiteral(value_) == CSVGKeywordLiteral(o.value_);
  if (a == SVGPayload::kLength) return CSVGLengthLiteral(value_) == CSVGLengthLiteral(o.value_);
  return false;
}

// ---- arrays ----------------------------------------------------------------------

CSVGPtrArrayLiteral::CSVGPtrArrayLiteral(void* payload) : array_(payload) {
  if (payload) SVGPayload::AddRef(payload);
}

// The table's place is stored in the block itself. An offset that would fall inside the header is
// refused, and 0 stands for no table.
std::size_t CSVGPtrArrayLiteral::TableOffset() const {
  int32_t offset = 0;
  if (!Read(array_, 4, 4, &offset) || offset < static_cast<int32_t>(SVGPayload::kArrayHeader)) return 0;
  return static_cast<std::size_t>(offset);
}

int32_t CSVGPtrArrayLiteral::ElementCount() const {
  int32_t count = 0;
  const std::size_t offset = TableOffset();
  if (!offset || !Read(array_, 8, 4, &count) || count <= 0) return 0;
  const std::size_t size = SVGPayload::BlockSize(array_);
  if (size < offset) return 0;
  const std::size_t room = (size - offset) / sizeof(void*);
  // The stored count is cut to what the block can hold: with 24 bytes after the offset and 8-byte
  // pointers, a count of 5 gives 3.
  return static_cast<std::size_t>(count) > room ? static_cast<int32_t>(room) : count;
}

void* CSVGPtrArrayLiteral::GetValue(int32_t i) const {
  if (i < 0 || i >= ElementCount()) return nullptr;
  void* element = nullptr;
  Read(array_, TableOffset() + static_cast<std::size_t>(i) * sizeof(void*), sizeof(void*), &element);
  return element;
}

void CSVGPtrArrayLiteral::ReleaseValues() {
  if (!array_) return;
  void* array = array_;
  array_ = nullptr;
  // Other holders of the array still need its elements, so these are released only along with the
  // last reference.
  if (SVGPayload::BlockSize(array) < 4 || CountWord(array).fetch_sub(1) != 1) return;
  CSVGPtrArrayLiteral view;
  // Set directly, because the constructor would add a reference to a block whose count has just
  // reached 0; the view is emptied again before the block is freed.
  view.array_ = array;
  const int32_t n = view.ElementCount();
  const std::size_t offset = view.TableOffset();
  for (int32_t i = 0; i < n; ++i) {
    char* slot = static_cast<char*>(array) + offset + static_cast<std::size_t>(i) * sizeof(void*);
    void* element = nullptr;
    std::memcpy(&element, slot, sizeof element);
    if (element) SVGPayload::Release(element);
    std::memset(slot, 0, sizeof element);
  }
  view.array_ = nullptr;
  if (KUX_NS::KuxMemoryProcs* m = Memory()) m->Free(array);
}

int32_t CSVGRegionLiteral::GetKind() const {
  int32_t kind = -1;
  return Read(array_, 12, 4, &kind) ? kind : -1;
}

// `out` takes its own reference to the element; a missing array or an index out of range empties
// it.
CSVGUnknownLiteral& CSVGRegionLiteral::GetElement(int32_t i, CSVGUnknownLiteral& out) const {
  out.SetValue(array_ ? GetValue(i) : nullptr);
  return out;
}

// ---- names and the attribute map ----------------------------------------------

const char* CSSKeywordName(int32_t index) {
  static const char* const kNames[] = {"", "inherit", "auto", "none", "current"};
  return index >= 0 && index <= 4 ? kNames[index] : "";
}

// Unit -1, which an unset length carries, has no name, so its number is written bare.
const char* CSSLengthUnitName(int32_t unit) {
  static const char* const kNames[] = {"", "em", "ex", "px", "pt", "pc", "cm", "mm", "in", "%"};
  return unit >= 0 && unit <= 9 ? kNames[unit] : "";
}

// Six decimals in every case, with a point whatever the locale: 1.5 gives "1.500000". The buffer
// has room for the largest float, which has 39 digits before the point.
std::string FormatFixed6(float value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

void SVGAttributeMap::SetLengths(const char* name, const CSVGLengthLiteral& length, const CSVGLengthLiteral* defaults,
                                 int32_t count) {
  const int32_t state = length.State();
  if (state == 0 || state > 1) return;
  // A value equal to one of the defaults is not written at all; null defaults skip the comparison.
  // Otherwise 12.5 with unit 3 becomes "12.500000px".
  for (int32_t i = 0; defaults && i < count; ++i)
    if (length == defaults[i]) return;
  Insert(name, FormatFixed6(length.Value()) + CSSLengthUnitName(length.Unit()));
}

void SVGAttributeMap::SetKeyword(const char* name, const CSVGKeywordLiteral& keyword,
                                 const CSVGKeywordLiteral* defaults, int32_t count) {
  const int32_t state = keyword.State();
  if (state <= 0 || state > 2) return;
  for (int32_t i = 0; defaults && i < count; ++i)
    if (keyword == defaults[i]) return;
  // State 1 names the keyword by index, state 2 carries its own text.
  Insert(name, state == 1 ? std::string(CSSKeywordName(keyword.Index())) : keyword.Text());
}

void SVGAttributeMap::SetDimensions(const char* name, const CSVGDimensionLiteral& dimension,
                                    const CSVGDimensionLiteral* defaults, int32_t count) {
  const int32_t kind = dimension.GetKind();
  if (kind < 1 || kind > 13) return;
  for (int32_t i = 0; defaults && i < count; ++i)
    if (dimension == defaults[i]) return;
  // The defaults were compared above as whole dimensions, so none are passed on. Kinds other than
  // keyword and length write nothing.
  if (kind == SVGPayload::kKeyword)
    SetKeyword(name, CSVGKeywordLiteral(dimension.GetValue()), nullptr, 0);
  else if (kind == SVGPayload::kLength)
    SetLengths(name, CSVGLengthLiteral(dimension.GetValue()), nullptr, 0);
}

std::string SVGAttributeMap::Format(bool noLeadingBlank, char quote) const {
  std::string out;
  bool first = true;
  for (const auto& [name, value] : entries_) {
    // The blank comes before an entry, not after it, so the text can directly follow an element
    // name; noLeadingBlank drops just the first one.
    if (!(first && noLeadingBlank)) out += ' ';
    first = false;
    out += name;
    out += '=';
    out += quote;
    out += EscapeXMLText(value);
    out += quote;
  }
  return out;
}
