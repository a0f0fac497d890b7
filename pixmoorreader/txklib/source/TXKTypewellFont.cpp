#include "TXKTypewellFont.h"

#include "TXKException.h"

#include <cmath>
#include <limits>

namespace TXK {

namespace {
constexpr const char* kSourceFile = "TXKTypewellFont";
constexpr std::int32_t kAnyTechnology = 0x40000000;
}  // namespace

void TypewellFontIdentifier::Stream(TXK::Stream& stream) {
  stream.StreamString(name, StreamKey{"Name", 0, 2});
  if (stream.mode != 2) {
    stream.StreamIntegerWithDefault(&scriptType, StreamKey{"ScriptType", 1, 2}, 0);
    stream.StreamIntegerWithDefault(&type, StreamKey{"Type", 2, 2}, -1);
    stream.StreamIntegerWithDefault(&synthetic, StreamKey{"Synthetic", 3, 2}, 0);
  }
  stream.StreamIntArray(mmAxis, StreamKey{"MMAxis", 4, 2});
}

bool TypewellFontIdentifier::IsSameAs(const VirtualResourceName& other) const {
  const auto* o = dynamic_cast<const TypewellFontIdentifier*>(&other);
  if (!o || name.Length() != o->name.Length() || scriptType != o->scriptType || type != o->type ||
      synthetic != o->synthetic || mmAxis.Length() != o->mmAxis.Length())
    return false;
  for (std::int32_t i = 0; i < name.Length(); ++i)
    if (name[i] != o->name[i]) return false;
  for (std::int32_t i = 0; i < mmAxis.Length(); ++i)
    if (mmAxis[i] != o->mmAxis[i]) return false;
  return true;
}

std::int32_t DesignValueToFixed(float value) {
  const double scaled = std::trunc(double(value) * 65536.0);
  if (!(scaled == scaled)) return 0;  // NaN
  if (scaled >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (scaled <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(scaled);
}

std::int32_t TypeToEngineTechnology(std::int32_t type) {
  if (type >= 0 && type <= 4) return type;
  if (type == -1) return kAnyTechnology;
  if (type == 100) throw ProgrammerException(kSourceFile, 795);
  throw ProgrammerException(kSourceFile, 799);
}

std::int32_t SyntheticStyleFromBits(std::int32_t bits) {
  if ((bits & 3) == 3) return 3;
  if (bits & 2) return 2;
  return bits & 1;
}

}  // namespace TXK
