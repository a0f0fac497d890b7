/*
 * Builds QuickTime movie files in memory, so that tests can control each field. Values become
 * big-endian byte vectors, Cat joins them, and Atom puts a size and a four-letter type in front.
 * The table and description builders rest on these, Track::Build nests their output into a 'trak',
 * and Movie wraps the tracks in a 'moov' after an 'ftyp'. Sizes are taken from finished payloads,
 * so an atom is built from the inside out. WriteTemp then puts the bytes on disk, in a folder for
 * the running test.
 */
#include "AtomWriter.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

namespace qtw {

Bytes U8(uint8_t v) { return {v}; }
Bytes U16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
Bytes U32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes U64(uint64_t v) { return Cat({U32(uint32_t(v >> 32)), U32(uint32_t(v))}); }
Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Copies the parts in order. An empty part adds nothing, so callers pass Bytes{} for an atom they
// want left out.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Atom(const char* type, const Bytes& payload)
{
    // The size counts its own 8 header bytes, so an empty payload gives 8. Exactly four characters
    // are read from type, so it must point to at least that many.
    return Cat({U32(uint32_t(payload.size() + 8)), Str(std::string(type, 4)), payload});
}

Bytes Atom(const char* type, std::initializer_list<Bytes> parts) { return Atom(type, Cat(parts)); }

Bytes WideAtom(const char* type, const Bytes& payload)
{
    // A 32-bit size of 1 tells the reader that the real length follows the type as 64 bits. The
    // header is then 16 bytes, and a 4-byte payload gives a length of 20.
    return Cat({U32(1), Str(std::string(type, 4)), U64(payload.size() + 16), payload});
}

Bytes Mvhd(uint32_t timeScale, uint32_t duration, uint32_t posterTime)
{
    // A version 0 header. The offsets count from the end of the 8-byte atom header, and whatever
    // is not put below stays zero.
    Bytes p = Zeros(100);
    auto put = [&](size_t off, uint32_t v) { std::memcpy(p.data() + off, U32(v).data(), 4); };
    put(12, timeScale);
    put(16, duration);
    put(20, 0x00010000);
    // The diagonal of the 3x3 matrix. The first two are 1.0 in 16.16 and the last is 1.0 in 2.30,
    // hence the different constant.
    put(36, 0x00010000);
    put(52, 0x00010000);
    put(68, 0x40000000);
    put(80, posterTime);
    put(96, 2);
    return Atom("mvhd", p);
}

Bytes Tkhd(uint32_t duration, uint32_t width, uint32_t height, uint8_t flags)
{
    Bytes p = Zeros(84);
    auto put = [&](size_t off, uint32_t v) { std::memcpy(p.data() + off, U32(v).data(), 4); };
    // The low byte of the 24-bit flags; p[0] is the version and stays 0.
    p[3] = flags;
    // The track ID is 1 for each track built here, so tracks in one movie share it.
    put(12, 1);
    put(20, duration);
    put(40, 0x00010000);
    put(56, 0x00010000);
    put(72, 0x40000000);
    put(76, width);
    put(80, height);
    return Atom("tkhd", p);
}

Bytes Mdhd(uint32_t timeScale, uint32_t duration)
{
    return Atom("mdhd", {U32(0), U32(0), U32(0), U32(timeScale), U32(duration), U32(0)});
}

Bytes Hdlr(const char* subtype)
{
    // The zeros stand for manufacturer, flags and mask, and the last byte is the length of an
    // empty counted name.
    return Atom("hdlr", {U32(0), Str("mhlr"), Str(std::string(subtype, 4)), Zeros(12), U8(0)});
}

Bytes Edts(const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& edits)
{
    // The count comes from the vector. One edit gives an 'elst' of 8 + 8 + 12 = 28 bytes inside an
    // 'edts' of 36.
    Bytes body = Cat({U32(0), U32(uint32_t(edits.size()))});
    for (auto [d, t, r] : edits)
        body = Cat({body, U32(d), U32(t), U32(r)});
    return Atom("edts", {Atom("elst", body)});
}

Bytes Stsd(std::initializer_list<Bytes> entries)
{
    // Each entry must already start with its own size, as the description builders below return
    // it.
    Bytes body = Cat({U32(0), U32(uint32_t(entries.size()))});
    for (const Bytes& e : entries)
        body = Cat({body, e});
    return Atom("stsd", body);
}

Bytes Stts(const std::vector<std::pair<uint32_t, uint32_t>>& entries)
{
    Bytes body = Cat({U32(0), U32(uint32_t(entries.size()))});
    for (auto [c, d] : entries)
        body = Cat({body, U32(c), U32(d)});
    return Atom("stts", body);
}

Bytes Stss(const std::vector<uint32_t>& samples)
{
    Bytes body = Cat({U32(0), U32(uint32_t(samples.size()))});
    for (uint32_t s : samples)
        body = Cat({body, U32(s)});
    return Atom("stss", body);
}

Bytes Stsc(const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& entries)
{
    Bytes body = Cat({U32(0), U32(uint32_t(entries.size()))});
    for (auto [f, s, d] : entries)
        body = Cat({body, U32(f), U32(s), U32(d)});
    return Atom("stsc", body);
}

Bytes Stsz(uint32_t uniform, uint32_t count, const std::vector<uint32_t>& sizes)
{
    // The count is written as given and not taken from sizes, so the caller keeps them in step.
    // With a nonzero uniform size the list can stay empty.
    Bytes body = Cat({U32(0), U32(uniform), U32(count)});
    for (uint32_t s : sizes)
        body = Cat({body, U32(s)});
    return Atom("stsz", body);
}

Bytes Stco(const std::vector<uint32_t>& offsets)
{
    Bytes body = Cat({U32(0), U32(uint32_t(offsets.size()))});
    for (uint32_t o : offsets)
        body = Cat({body, U32(o)});
    return Atom("stco", body);
}

Bytes Co64(const std::vector<uint64_t>& offsets)
{
    // Same layout as 'stco' but with 8 bytes per offset, for chunks beyond the 32-bit range.
    Bytes body = Cat({U32(0), U32(uint32_t(offsets.size()))});
    for (uint64_t o : offsets)
        body = Cat({body, U64(o)});
    return Atom("co64", body);
}

Bytes Dinf(const char* entry, uint32_t flags)
{
    // The entry holds only its version and flags, so it takes 12 bytes, the 'dref' 28 and the
    // 'dinf' 36.
    return Atom("dinf", {Atom("dref", {U32(0), U32(1), Atom(entry, {U32(flags)})})});
}

Bytes ImageDescription(const char* format, uint16_t width, uint16_t height, const std::string& compressor,
                       std::initializer_list<Bytes> extensions, uint16_t colourTableID)
{
    // A counted string in a fixed 32-byte field: "JPEG" gives the byte 4, four letters and 27
    // zeros.
    Bytes name = Zeros(32);
    name[0] = uint8_t(compressor.size());
    std::memcpy(name.data() + 1, compressor.data(), std::min<size_t>(compressor.size(), 31));
    Bytes body = Cat({Str(std::string(format, 4)), Zeros(6), U16(1), U16(0), U16(0), Str("qvt "), U32(512), U32(1023),
                      U16(width), U16(height), U32(0x00480000), U32(0x00480000), U32(0), U16(1), name, U16(24),
                      U16(colourTableID)});
    for (const Bytes& e : extensions)
        body = Cat({body, e});
    // The size includes its own 4 bytes: 82 fixed bytes + 4 = 86 before extensions.
    return Cat({U32(uint32_t(body.size() + 4)), body});
}

Bytes SoundDescription(const char* format, uint16_t channels, uint16_t sampleSize, uint32_t rate, uint16_t version,
                       std::initializer_list<Bytes> extensions)
{
    Bytes body = Cat({Str(std::string(format, 4)), Zeros(6), U16(1), U16(version), U16(0), U32(0), U16(channels),
                      U16(sampleSize), U16(0), U16(0), U32(rate)});
    // Version 1 adds four fields, 16 bytes. The two middle ones hold the bytes of one frame: 2
    // channels of 16 bits give 4.
    if (version == 1)
        body = Cat({body, U32(1), U32(channels * sampleSize / 8), U32(channels * sampleSize / 8), U32(2)});
    for (const Bytes& e : extensions)
        body = Cat({body, e});
    return Cat({U32(uint32_t(body.size() + 4)), body});
}

Bytes ExtendedSoundDescription(const char* format, double rate, uint32_t channels, uint32_t bits, uint32_t flags,
                               std::initializer_list<Bytes> extensions)
{
    // The rate is stored as a 64-bit float, so its bit pattern is copied into an integer that U64
    // can write high byte first. 48000.0 becomes 0x40E7700000000000.
    uint64_t rateBits;
    std::memcpy(&rateBits, &rate, 8);
    // Version 2 keeps fixed values in the old channel, size and rate fields; the real ones follow
    // the 72, which is the length of this structure with its size field.
    Bytes body = Cat({Str(std::string(format, 4)), Zeros(6), U16(1), U16(2), U16(0), U32(0), U16(3), U16(16),
                      U16(0xFFFE), U16(0), U32(0x00010000), U32(72), U64(rateBits), U32(channels), U32(0x7F000000),
                      U32(bits), U32(flags), U32(channels * bits / 8), U32(1)});
    for (const Bytes& e : extensions)
        body = Cat({body, e});
    return Cat({U32(uint32_t(body.size() + 4)), body});
}

Bytes TimecodeDescription(uint32_t flags, uint32_t timeScale, uint32_t frameDuration, uint8_t frames,
                          const std::string& name)
{
    Bytes body =
        Cat({Str("tmcd"), Zeros(6), U16(1), U32(0), U32(flags), U32(timeScale), U32(frameDuration), U8(frames), U8(0)});
    // The text has a 16-bit length and a 16-bit zero in front. An empty name leaves out the whole
    // atom.
    if (!name.empty())
        body = Cat({body, Atom("name", {U16(uint16_t(name.size())), U16(0), Str(name)})});
    return Cat({U32(uint32_t(body.size() + 4)), body});
}

Bytes Track::Build() const
{
    Bytes mih = mediaInfo;
    // Any handler other than "soun" gets a video header, a timecode track too, unless mediaInfo is
    // set.
    if (mih.empty())
        mih = handler == "soun" ? Atom("smhd", {U32(0), U32(0)}) : Atom("vmhd", {U32(1), Zeros(8)});
    Bytes tables;
    for (const Bytes& t : stbl)
        tables = Cat({tables, t});
    Bytes minf = Atom("minf", {mih, quickTimeLayout ? Hdlr("alis") : Bytes{},
                               Dinf(dataReference.c_str(), dataReferenceFlags), Atom("stbl", tables)});
    Bytes mdia = Atom("mdia", {Mdhd(mediaScale, mediaDuration), Hdlr(handler.c_str()), minf});
    // Pixels become 16.16, so 64 is written as 0x00400000. The edits are written only when editBox
    // is set; set with no edits, it gives a list of zero entries.
    return Atom("trak", {Tkhd(duration, width << 16, height << 16), editBox ? Edts(edits) : Bytes{}, mdia, trailing});
}

Bytes Movie(uint32_t timeScale, uint32_t duration, std::initializer_list<Bytes> tracks, const Bytes& movieExtra)
{
    Bytes moov = Mvhd(timeScale, duration);
    for (const Bytes& t : tracks)
        moov = Cat({moov, t});
    moov = Cat({moov, movieExtra});
    // The 'ftyp' takes 16 bytes, so 'moov' starts at offset 16.
    return Cat({Atom("ftyp", {Str("qt  "), U32(0)}), Atom("moov", moov)});
}

std::string WriteTemp(const std::string& name, const Bytes& bytes)
{
    // Null when no test is running; the folder is then named "x.y".
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per process and test, so parallel runs of two builds never meet.
    static const struct Root {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("qtatomreader_tests_" + std::to_string(std::random_device{}()));
        ~Root()
        {
            // The overload with an error code does not throw on a failed removal, which would end
            // the process from a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } root;
    std::filesystem::path dir =
        root.path / (std::string(info ? info->test_suite_name() : "x") + "." + (info ? info->name() : "y"));
    std::string clean;
    // Test names can hold other characters, which become '_'. A '/' stays and makes a nested
    // folder, which create_directories handles.
    for (char c : dir.string())
        clean += (c == '/' || c == '.' || c == '_' || c == '-' || std::isalnum(uint8_t(c))) ? c : '_';
    dir = clean;
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this check catches it as well.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

} // namespace qtw
