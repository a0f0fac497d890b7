// CSS values that the interface's caller builds in broker memory: counted
// scalar payloads (keywords, lengths, ...) and array payloads (regions), the
// literal classes that share them, and the attribute map that turns them
// into attribute text. Payloads come from outside, so every read stays
// within the size the broker reports for the block; a block too small for
// its kind counts as no payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace SVGPayload {
// Scalar layout: +0 count, +4 kind, +8 state, +12 value / keyword / text,
// +16 unit. Array layout: +0 count, +4 table offset, +8 elements, +12 array
// kind, then the element table of payload pointers.
enum Kind : int32_t { kUnspecified = 0, kKeyword = 2, kLength = 5, kAngle = 6, kFrequency = 12, kTime = 13 };
enum { kRectangle = 2 };
inline constexpr std::size_t kArrayHeader = 16;

std::size_t BlockSize(const void* block);
int32_t Count(const void* block);  // -1 without a readable count word
void AddRef(void* block);
// Drops one count; frees the block at 0. True when it was freed.
bool Release(void* block);
}  // namespace SVGPayload

class CSVGUnknownLiteral {
public:
  CSVGUnknownLiteral() = default;
  explicit CSVGUnknownLiteral(void* payload) { AttachValue(payload); }
  CSVGUnknownLiteral(const CSVGUnknownLiteral& other) { AttachValue(other.value_); }
  CSVGUnknownLiteral& operator=(const CSVGUnknownLiteral& other) {
    if (this == &other) return *this;
    SetValue(other.value_);
    return *this;
  }
  virtual ~CSVGUnknownLiteral() { ReleaseValue(); }
  // The payload's kind, -1 without one.
  virtual int32_t GetKind() const;

  void AllocValue(std::size_t size, int32_t kind);
  void AttachValue(void* payload);
  void ReleaseValue();
  // Shares another payload; nothing when it is the one held.
  void SetValue(void* payload);
  void* GetValue() const { return value_; }

  // Reads within the block: state -1 without a payload or too small a block.
  int32_t State() const;

protected:
  std::size_t MinimumSize() const;
  bool Readable() const;
  bool ReadWord(std::size_t offset, void* out) const;
  void* value_ = nullptr;
};

class CSVGUnspecifiedLiteral : public CSVGUnknownLiteral {
public:
  CSVGUnspecifiedLiteral();
  explicit CSVGUnspecifiedLiteral(void* payload) : CSVGUnknownLiteral(payload) {}
};

class CSVGKeywordLiteral : public CSVGUnknownLiteral {
public:
  explicit CSVGKeywordLiteral(int32_t index);
  explicit CSVGKeywordLiteral(void* payload) : CSVGUnknownLiteral(payload) {}
  int32_t GetKind() const override { return SVGPayload::kKeyword; }
  int32_t Index() const;
  std::string Text() const;  // state 2
  bool operator==(const CSVGKeywordLiteral& o) const;
  bool operator!=(const CSVGKeywordLiteral& o) const { return !(*this == o); }
};

// Lengths; angles, frequencies and times share the form.
class CSVGLengthLiteral : public CSVGUnknownLiteral {
public:
  CSVGLengthLiteral();
  CSVGLengthLiteral(float value, int32_t unit);
  explicit CSVGLengthLiteral(void* payload) : CSVGUnknownLiteral(payload) {}
  int32_t GetKind() const override { return SVGPayload::kLength; }
  float Value() const;   // 0 without a payload
  int32_t Unit() const;  // -1 without a payload
  bool operator==(const CSVGLengthLiteral& o) const;
  bool operator!=(const CSVGLengthLiteral& o) const { return !(*this == o); }

protected:
  CSVGLengthLiteral(float value, int32_t unit, int32_t kind);
};

class CSVGAngleLiteral : public CSVGLengthLiteral {
public:
  CSVGAngleLiteral(float value, int32_t unit) : CSVGLengthLiteral(value, unit, SVGPayload::kAngle) {}
  int32_t GetKind() const override { return SVGPayload::kAngle; }
};
class CSVGFrequencyLiteral : public CSVGLengthLiteral {
public:
  CSVGFrequencyLiteral(float value, int32_t unit) : CSVGLengthLiteral(value, unit, SVGPayload::kFrequency) {}
  int32_t GetKind() const override { return SVGPayload::kFrequency; }
};
class CSVGTimeLiteral : public CSVGLengthLiteral {
public:
  CSVGTimeLiteral(float value, int32_t unit) : CSVGLengthLiteral(value, unit, SVGPayload::kTime) {}
  int32_t GetKind() const override { return SVGPayload::kTime; }
};

class CSVGDimensionLiteral : public CSVGUnknownLiteral {
public:
  CSVGDimensionLiteral();
  explicit CSVGDimensionLiteral(const CSVGKeywordLiteral& keyword) : CSVGUnknownLiteral(keyword.GetValue()) {}
  explicit CSVGDimensionLiteral(const CSVGLengthLiteral& length) : CSVGUnknownLiteral(length.GetValue()) {}
  explicit CSVGDimensionLiteral(void* payload) : CSVGUnknownLiteral(payload) {}
  bool operator==(const CSVGDimensionLiteral& o) const;
  bool operator!=(const CSVGDimensionLiteral& o) const { return !(*this == o); }
};

class CSVGPtrArrayLiteral {
public:
  CSVGPtrArrayLiteral() = default;
  explicit CSVGPtrArrayLiteral(void* payload);
  CSVGPtrArrayLiteral(const CSVGPtrArrayLiteral&) = delete;
  CSVGPtrArrayLiteral& operator=(const CSVGPtrArrayLiteral&) = delete;
  virtual ~CSVGPtrArrayLiteral() { ReleaseValues(); }
  void ReleaseValues();
  int32_t ElementCount() const;  // within the block, 0 without a payload
  void* GetValue(int32_t i) const;
  void* GetArray() const { return array_; }

protected:
  std::size_t TableOffset() const;
  void* array_ = nullptr;
};

class CSVGRegionLiteral : public CSVGPtrArrayLiteral {
public:
  explicit CSVGRegionLiteral(void* payload) : CSVGPtrArrayLiteral(payload) {}
  virtual int32_t GetKind() const;  // the array kind, -1 without a payload
  // Makes the literal share element i (0 x, 1 y, 2 width) and returns it.
  CSVGUnknownLiteral& GetElement(int32_t i, CSVGUnknownLiteral& out) const;
};

class CSVGRectangleLiteral : public CSVGRegionLiteral {
public:
  explicit CSVGRectangleLiteral(void* payload) : CSVGRegionLiteral(payload) {}
};

const char* CSSKeywordName(int32_t index);    // empty outside 1..4
const char* CSSLengthUnitName(int32_t unit);  // empty outside 1..9

class SVGAttributeMap {
public:
  void SetLengths(const char* name, const CSVGLengthLiteral& length, const CSVGLengthLiteral* defaults, int32_t count);
  void SetKeyword(const char* name, const CSVGKeywordLiteral& keyword, const CSVGKeywordLiteral* defaults,
                  int32_t count);
  void SetDimensions(const char* name, const CSVGDimensionLiteral& dimension, const CSVGDimensionLiteral* defaults,
                     int32_t count);
  std::string Format(bool noLeadingBlank, char quote) const;
  // A name already present keeps its first value.
  void Insert(const std::string& name, const std::string& value) { entries_.emplace(name, value); }
  const std::map<std::string, std::string>& Entries() const { return entries_; }

private:
  std::map<std::string, std::string> entries_;
};

// "%f" of the value whatever the process locale: six decimals, a point.
std::string FormatFixed6(float value);
