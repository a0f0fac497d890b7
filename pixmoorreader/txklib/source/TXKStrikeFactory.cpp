// The strike factory: a new, empty strike for each class tag of the stored
// format.
#include <mutex>
#include <vector>

#include "TXKException.h"
#include "TXKFrameStrike.h"
#include "TXKGlyphStrike.h"
#include "TXKGroupCharacterStrike.h"
#include "TXKGroupGlyphStrike.h"
#include "TXKGroupStrike.h"
#include "TXKLineStrike.h"
#include "TXKRowColStrike.h"
#include "TXKSegmentStrike.h"

namespace TXK {

namespace {

// The source name and line number carried by the ParsingException that CreateFromStreamTag throws
// for an unknown tag.
constexpr const char* kStrikeFactorySource = "TXKStrikeFactory";
constexpr std::int32_t kUnknownTagLine = 94;

struct StrikeKind {
  StrikeTag tag;
  StrikeFactory::Maker make;
};

template <class S>
AutoPtr<VirtualStrike> Make() {
  return AutoPtr<VirtualStrike>(new S());
}

// The order the stored format tests them in.
const StrikeKind kEngineKinds[] = {
    {kGlyphStrikeTag, &Make<GlyphStrike>},
    {kPathSelectGroupCharacterStrikeTag, &Make<PathSelectGroupCharacterStrike>},
    {kBoxSelectGroupCharacterStrikeTag, &Make<BoxSelectGroupCharacterStrike>},
    {kLineStrikeTag, &Make<LineStrike>},
    {kSegmentStrikeTag, &Make<SegmentStrike>},
    {kRowColStrikeTag, &Make<RowColStrike>},
    {kFrameStrikeTag, &Make<FrameStrike>},
    {kGroupGlyphStrikeTag, &Make<GroupGlyphStrike>},
};

// The lock and the list below are local statics, built on first use, so AddKind also works when it
// is called while other globals are still being set up.
std::mutex& KindsLock() {
  static std::mutex lock;
  return lock;
}
std::vector<StrikeKind>& TestKinds() {
  static std::vector<StrikeKind> kinds;
  return kinds;
}

// Unit by unit, lengths included: no tag matches a prefix of another.
bool TagIs(const std::u16string& tag, const char* name) {
  std::size_t i = 0;
  // The cast to unsigned char keeps a name byte above 0x7F from being sign-extended before it is
  // compared with a 16-bit unit.
  for (; name[i] != '\0'; ++i)
    if (i >= tag.size() || tag[i] != static_cast<unsigned char>(name[i])) return false;
  return i == tag.size();
}

bool Matches(const std::u16string& tag, const StrikeTag& kind) {
  return TagIs(tag, kind.shortTag) || TagIs(tag, kind.longTag);
}

}  // namespace

void StrikeFactory::AddKind(const StrikeTag& tag, Maker make) {
  std::lock_guard<std::mutex> guard(KindsLock());
  // Kinds are told apart by short tag alone: adding one a second time keeps the first maker and
  // reports nothing.
  for (const StrikeKind& k : TestKinds())
    if (std::string(k.tag.shortTag) == tag.shortTag) return;
  TestKinds().push_back({tag, make});
}

AutoPtr<MStreamable> StrikeFactory::CreateFromStreamTag(const std::u16string& tag) {
  // The built-in table is constant, so it is read without the lock, and it wins over an added kind
  // with the same tag.
  for (const StrikeKind& k : kEngineKinds)
    if (Matches(tag, k.tag)) return AutoPtr<MStreamable>::MoveFrom(k.make());
  // The maker is copied out under the lock but called after its release: the mutex is not
  // recursive, so a constructor that called AddKind under it would block itself.
  Maker make = nullptr;
  {
    std::lock_guard<std::mutex> guard(KindsLock());
    for (const StrikeKind& k : TestKinds()) {
      if (Matches(tag, k.tag)) {
        make = k.make;
        break;
      }
    }
  }
  if (make == nullptr) throw ParsingException(kStrikeFactorySource, kUnknownTagLine);
  return AutoPtr<MStreamable>::MoveFrom(make());
}

}  // namespace TXK
