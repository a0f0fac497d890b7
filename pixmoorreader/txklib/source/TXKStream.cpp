/*
 * Sets up the state that concrete streams share and gives the default answers of four predicates,
 * which hold until a stream overrides them.
 */
#include "TXKStream.h"

namespace TXK {

void Stream::StreamableVersionInfo::Stream(TXK::Stream& stream) {
  if (stream.mode == 2) return;
  stream.StreamEnumWithDefault(&version, StreamKey{"StreamVersion", 0, 4}, 3);
}

// The version record starts at 3 whatever version is passed; the argument goes to the separate
// version member.
Stream::Stream(DocumentResources* resources, std::int32_t version, std::int32_t mode, std::int32_t parameter1,
               std::int32_t parameter2)
    : resources(resources),
      currentFlag(nullptr),
      versionInfo(3),
      parameter1(parameter1),
      parameter2(parameter2),
      mode(mode),
      version(version) {}

Stream::~Stream() = default;

bool Stream::FiltersByMark(unsigned char*) { return false; }
bool Stream::ExchangesOptionalKeys() { return true; }
bool Stream::ExchangesOptionalGroups() { return true; }
bool Stream::IteratesMarkedOnly() { return false; }

}  // namespace TXK
