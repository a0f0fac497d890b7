// The media the host makes itself for its default job (so that no fixture
// file is needed), also used by the batch library's tests.
#pragma once

#include <cstdint>
#include <string>

namespace qvthost {

// A 16-bit PCM WAV of a 1 kHz tone; `level` is the peak as a fraction of
// full scale (0.5011872336 is -6 dBFS).
std::string MakeToneWav(double seconds, uint32_t rate = 44100, uint32_t channels = 1, double level = 0.5011872336);
// An 8-bit RGB TIFF of eight vertical colour bars.
std::string MakeBarsTiff(int width, int height);

} // namespace qvthost
