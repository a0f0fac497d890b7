// The glyph buffer that shaping through the font engine works on, the
// callbacks the engine changes it through, the event translation towards the
// buffer's client, and the small 8-bit text functions of the font access.
#pragma once

#include "KWServices/KWServices.h"

#include <cstddef>
#include <cstdint>

namespace TXK {

// The buffer's state after an overflow: every substitution then does nothing
// (an expansion only adds up the room it would need).
constexpr std::int32_t kGlyphBufferOverflow = 6;

// Flags of a glyph after a substitution.
constexpr std::uint8_t kGlyphSubstituted = 1, kGlyphExpanded = 2, kGlyphLigatureHead = 16;

// Event codes told to the buffer's client.
constexpr std::int32_t kGlyphEventSubstituted = 1, kGlyphEventExpanded = 2, kGlyphEventEngineStep = 8,
                       kGlyphEventLigature = 16, kGlyphEventComponent = 32;

// A 32-bit or byte array in memory of the world-ready services.
template <class T>
class KWGrowableArray {
public:
  KWGrowableArray() = default;
  ~KWGrowableArray() { KWFree(data_); }
  KWGrowableArray(const KWGrowableArray&) = delete;
  KWGrowableArray& operator=(const KWGrowableArray&) = delete;

  // At least n elements; new ones take fill. False when memory ran out
  // (the array is then unchanged).
  bool Grow(std::int32_t n, T fill);
  T* Data() { return data_; }
  const T* Data() const { return data_; }
  std::int32_t Size() const { return size_; }

private:
  T* data_ = nullptr;
  std::int32_t size_ = 0;
};

// What the buffer tells its client: events (glyph index, code, value), the
// value it keeps for a glyph, and whether to go on (an answer other than 0
// stops the engine's run).
struct GlyphBufferClient {
  void* userData = nullptr;
  void (*event)(void* userData, std::int32_t index, std::int32_t code, std::int32_t value) = nullptr;
  void (*lookup)(void* userData, std::int32_t index, void** value) = nullptr;
  std::int32_t (*askContinue)(void* userData, std::int32_t value) = nullptr;
  // The value of the last engine event 4.
  std::int32_t storedValue = 0;
};

struct GlyphBuffer {
  // Works on the given entries (count of them in use, room for capacity);
  // every glyph starts with component count 1. Throws std::bad_alloc when
  // the services' memory runs out.
  GlyphBuffer(KWGlyphRecord* entries, std::int32_t count, std::int32_t capacity);
  GlyphBuffer(const GlyphBuffer&) = delete;
  GlyphBuffer& operator=(const GlyphBuffer&) = delete;

  KWGlyphRecord* glyphs;
  std::int32_t count;
  std::int32_t capacity;
  KWGrowableArray<std::int32_t> componentCounts;
  KWGrowableArray<std::uint8_t> flags;
  KWGrowableArray<std::int32_t> ligatureCounts;  // written by LigateList
  // (start, end) glyph index pairs, kept in step with insertions and removals.
  std::int32_t* ranges = nullptr;
  std::int32_t rangeCount = 0;
  GlyphBufferClient* client = nullptr;
  std::int32_t state = 0;
  // After an overflow: the count the buffer would have needed.
  std::int32_t neededRoom = 0;
};

// The substitution callbacks.
void SubstituteOne(GlyphBuffer* buffer, std::int32_t index, std::int32_t glyph);
void SubstituteMany(GlyphBuffer* buffer, std::int32_t index, const std::int32_t* glyphs, std::int32_t n);
void Ligate(GlyphBuffer* buffer, std::int32_t first, std::int32_t end, std::int32_t glyph);
std::int32_t LigateList(GlyphBuffer* buffer, const std::int32_t* indices, std::int32_t n, std::int32_t glyph);
std::int32_t GlyphAt(const GlyphBuffer* buffer, std::int32_t index);
std::int32_t ComponentCountAt(const GlyphBuffer* buffer, std::int32_t index);
void SetComponentCountAt(GlyphBuffer* buffer, std::int32_t index, std::int32_t value);
void* ClientLookup(GlyphBuffer* buffer, std::int32_t index);
// Whether one of the listed ranges (indices into the buffer's ranges) spans
// the first to the last listed glyph.
bool RangesCover(const GlyphBuffer* buffer, const std::int32_t* indices, std::int32_t n, const std::int32_t* rangeList,
                 std::int32_t k);

// The engine's events as the client's codes.
void TranslateEvent(GlyphBufferClient* client, std::int32_t index, std::int32_t engineEvent, std::int32_t value);
std::int32_t AskContinue(GlyphBufferClient* client, std::int32_t value);

// The glyph classes the engine asks for: marks per glyph, from the class
// array when there is one, else from the font engine's class of the glyph.
struct GlyphClassifier {
  std::uint8_t* marks = nullptr;
  const std::int32_t* classes = nullptr;
  const KWGlyphRecord* glyphs = nullptr;
  std::int32_t count = 0;
  void* dict = nullptr;  // a font-engine dictionary
};
constexpr std::int32_t kMarkClassOption = 2;
void MarkGlyphClass(GlyphClassifier* classifier, std::int32_t index, std::int32_t options);

// The lowest first and the highest second value of n values taken as pairs
// (both 0 for none).
struct GlyphSpan {
  std::int32_t low = 0;
  std::int32_t high = 0;
};
GlyphSpan GlyphBounds(const std::int32_t* pairs, std::int32_t n);

// The 8-bit text functions (the byte conversion, UTF16ToASCII, stands with
// the font access).
inline std::uint8_t ToLowerASCII(std::uint8_t c) { return c >= 65 && c <= 90 ? std::uint8_t(c + 32) : c; }
int CompareNoCaseASCII(const char* a, const char* b);

// The options of the font access's LayoutGlyphs: the features asked for and
// what comes back beside the glyphs.
struct LayoutOptions {
  std::int32_t mode = 0;
  std::uint8_t flagByte = 0;
  std::int32_t flags = 0;  // the engine's request flags (0x20 is added)
  std::int32_t numFeatures = 0;
  const char* tags = nullptr;                    // four bytes per feature
  const std::uint32_t* featureRanges = nullptr;  // first and last glyph per feature
  const std::int32_t* values = nullptr;          // per feature, or null (on)
  char script[4] = {'D', 'F', 'L', 'T'};
  char language[4] = {'d', 'f', 'l', 't'};
  // Per glyph, for the capacity: cleared for the count, then the flags.
  std::uint8_t* bytes = nullptr;
  // Per glyph, for the capacity, or null: the component counts.
  std::int32_t* componentCounts = nullptr;
  // The range record (start, end pairs) the buffer keeps in step.
  std::int32_t* ranges = nullptr;
  std::int32_t rangeCount = 0;
  GlyphBufferClient* client = nullptr;
};

}  // namespace TXK
