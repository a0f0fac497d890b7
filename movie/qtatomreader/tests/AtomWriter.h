// A small writer of movie files for the tests: big-endian fields, atoms
// with their size headers, and the usual movie, track and table atoms.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace qtw {

using Bytes = std::vector<uint8_t>;

Bytes U8(uint8_t v);
Bytes U16(uint16_t v);
Bytes U32(uint32_t v);
Bytes U64(uint64_t v);
Bytes Zeros(size_t n);
Bytes Str(const std::string& s);
Bytes Cat(std::initializer_list<Bytes> parts);
// An atom: 32-bit size, type, the parts.
Bytes Atom(const char* type, std::initializer_list<Bytes> parts = {});
Bytes Atom(const char* type, const Bytes& payload);
// An atom with size field 1 and a 64-bit length.
Bytes WideAtom(const char* type, const Bytes& payload);

Bytes Mvhd(uint32_t timeScale, uint32_t duration, uint32_t posterTime = 0);
// A 'tkhd' with a unit matrix.
Bytes Tkhd(uint32_t duration, uint32_t width16_16 = 0, uint32_t height16_16 = 0, uint8_t flags = 1);
Bytes Mdhd(uint32_t timeScale, uint32_t duration);
Bytes Hdlr(const char* subtype);
// {segment duration, media time, rate 16.16}
Bytes Edts(const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& edits);
Bytes Stsd(std::initializer_list<Bytes> entries);
Bytes Stts(const std::vector<std::pair<uint32_t, uint32_t>>& entries);
Bytes Stss(const std::vector<uint32_t>& samples);
// {first chunk, samples per chunk, description index}
Bytes Stsc(const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& entries);
Bytes Stsz(uint32_t uniform, uint32_t count, const std::vector<uint32_t>& sizes = {});
Bytes Stco(const std::vector<uint32_t>& offsets);
Bytes Co64(const std::vector<uint64_t>& offsets);
// A 'dinf' whose 'dref' holds one entry of the type with the flags.
Bytes Dinf(const char* entry = "alis", uint32_t flags = 1);

// An image description of 86 bytes plus the extension atoms.
Bytes ImageDescription(const char* format, uint16_t width, uint16_t height, const std::string& compressor = "",
                       std::initializer_list<Bytes> extensions = {}, uint16_t colourTableID = 0xFFFF);
// A classic sound description: version 0 (36 bytes) or version 1 (52 bytes)
// plus extensions.
Bytes SoundDescription(const char* format, uint16_t channels, uint16_t sampleSize, uint32_t rate16_16,
                       uint16_t version = 1, std::initializer_list<Bytes> extensions = {});
// The extended layout (72 bytes plus extensions).
Bytes ExtendedSoundDescription(const char* format, double rate, uint32_t channels, uint32_t bits, uint32_t flags,
                               std::initializer_list<Bytes> extensions = {});
Bytes TimecodeDescription(uint32_t flags, uint32_t timeScale, uint32_t frameDuration, uint8_t frames,
                          const std::string& name = "");

// What a track is made of; Build() gives its 'trak'.
struct Track {
    std::string handler = "vide";
    uint32_t duration = 0;          // movie units
    uint32_t width = 0, height = 0; // pixels
    uint32_t mediaScale = 30000;
    uint32_t mediaDuration = 0;
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> edits;
    bool editBox = false;
    Bytes mediaInfo;                    // first child of 'minf' ('vmhd' by default)
    bool quickTimeLayout = true;        // an 'hdlr' between it and 'dinf'
    std::string dataReference = "alis"; // the 'dref' entry and its flags
    uint32_t dataReferenceFlags = 1;
    std::vector<Bytes> stbl; // the table atoms
    Bytes trailing;          // atoms after 'mdia' inside 'trak'
    Bytes Build() const;
};

// A whole file: 'ftyp', optional 'mdat' payload, then 'moov'.
Bytes Movie(uint32_t timeScale, uint32_t duration, std::initializer_list<Bytes> tracks, const Bytes& movieExtra = {});

// Writes the bytes to a fresh file under the test's temporary folder and
// returns its path.
std::string WriteTemp(const std::string& name, const Bytes& bytes);

} // namespace qtw
