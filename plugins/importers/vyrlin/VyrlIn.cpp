/*
 * Imports the sound of a document that is a zip package with a WAVE file, Mixdown.wav, inside.
 * OpenFile opens the package, parses the header and keeps the stream open in mState; GetFileInfo
 * then reports the format and sets up the converter mAudio. ReadAudio fills one float buffer per
 * channel from that converter, which is refilled with raw bytes through ReadFrames. ReadAudio
 * refuses to work until both earlier calls have succeeded for the current document, because
 * opening another one clears mConfigured.
 */
#include "VyrlIn.h"

#include <algorithm>
#include <cstring>

#include "importers/ImporterCommon.h"
#include "qelcore/String.h"

namespace VyrlIn {

namespace {

constexpr uint32_t kFileTypeVyrl = 0x5659524C; // 'VYRL'
constexpr uint32_t kFormatFlags = 0xE004;

// The offset counts bytes from the start of the record. Copying the bytes avoids any demand on the
// alignment of that address.
void Put32(void* record, size_t offset, int32_t value)
{
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

uint32_t Le32(const char* p)
{
    // Read as unsigned bytes, because a plain char of 0x80 or more could be negative and spoil the
    // upper bits. Assembling by shifts gives the same value on any host: 10 00 00 00 is 16.
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) | (uint32_t(u[3]) << 24);
}
uint16_t Le16(const char* p)
{
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return uint16_t(u[0] | (u[1] << 8));
}

// Skips n bytes (and the pad byte of an odd n); false when they are not all there.
bool Skip(std::istream& in, uint32_t n)
{
    // Summed in 64 bits: a size of 0xFFFFFFFF plus its pad byte would wrap to 0 in 32 bits, and
    // nothing would be skipped.
    const uint64_t total = uint64_t(n) + (n & 1);
    uint64_t left = total;
    while (left > 0) {
        // Steps of at most 1 GiB fit a streamsize of any usual width.
        const std::streamsize step = std::streamsize(std::min<uint64_t>(left, 1u << 30));
        in.ignore(step);
        if (in.gcount() != step)
            return false;
        left -= uint64_t(step);
    }
    return true;
}

// Walks chunks from the current position to `id`; its size on success.
bool FindChunk(std::istream& in, const char* id, uint32_t& size)
{
    // On success the stream stands at the first byte of the chunk's data. Every other pass uses up
    // at least the eight header bytes, so the walk ends at the latest with the stream.
    for (;;) {
        char header[8];
        in.read(header, 8);
        const bool whole = in.gcount() == 8;
        if (whole && std::memcmp(header, id, 4) == 0) {
            size = Le32(header + 4);
            return true;
        }
        if (!whole || !Skip(in, Le32(header + 4)))
            return false;
    }
}

} // namespace

VyrlIn::VyrlIn() : mState(std::make_unique<SoundDocumentState>()) {}

// Close swallows the exceptions of the package code, so none can leave the destructor.
VyrlIn::~VyrlIn() { Close(); }

int32_t VyrlIn::Initialize(void* info)
{
    if (info) {
        Put32(info, 48, 0);
        Put32(info, 52, 1);
        Put32(info, 72, 1);
    }
    return kImportResultStartup;
}

int32_t VyrlIn::Shutdown() { return 0; }

int32_t VyrlIn::DescribeFormat(QDR::Module*, importStdParms*, void* index, void* record)
{
    // The index travels as a value inside the pointer argument. Only index 0 is answered, since
    // there is one format to describe.
    if (reinterpret_cast<intptr_t>(index) != 0 || !record)
        return kImportResultBadIndex;
    auto* rec = static_cast<ImportFormatRecord*>(record);
    rec->fileType = kFileTypeVyrl;
    rec->flags = kFormatFlags;
    importers::CopyNarrowText(rec->name, sizeof rec->name,
                              importers::LocalizedNarrow("$$$/Framewell/Importers/VyrlIn/Name=Tollan Sound Document"));
    importers::CopyNarrowText(rec->shortName, sizeof rec->shortName,
                              importers::LocalizedNarrow("$$$/Framewell/Importers/VyrlIn/ShortName=VYRL"));
    // The six bytes include two zeros after the letters, which a string copy would not carry over.
    std::memcpy(rec->extensions, "vyrl\0\0", 6);
    return 0;
}

// Walks forward only, so the fmt chunk has to come before the data chunk. It writes dataStart
// before its last checks, so a false return can leave the state partly changed; OpenFile therefore
// passes a copy.
bool VyrlIn::ReadMixdownFormat(std::istream& in, SoundDocumentState& state)
{
    char riff[12];
    in.read(riff, 12);
    if (in.gcount() != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    uint32_t size = 0;
    if (!FindChunk(in, "fmt ", size) || size < 16)
        return false;
    char fmt[16];
    in.read(fmt, 16);
    if (in.gcount() != 16)
        return false;
    const uint16_t channels = Le16(fmt + 2);
    const uint32_t rate = Le32(fmt + 4);
    const uint16_t blockAlign = Le16(fmt + 12);
    const uint16_t bits = Le16(fmt + 14);
    // An extended fmt chunk is longer than the 16 bytes used here: with size 40, another 24 are
    // skipped. Taking 16 away keeps an odd size odd, so the pad byte is still counted.
    if (size > 16 && !Skip(in, size - 16))
        return false;
    // These divide later on: a mix-down without them is not readable.
    if (channels == 0 || bits < 8 || blockAlign == 0)
        return false;
    uint32_t dataSize = 0;
    if (!FindChunk(in, "data", dataSize))
        return false;
    state.dataStart = in.tellg();
    // The size against the bytes the mix-down holds after it: a streamed
    // mix-down (0xFFFFFFFF or 0) runs to its end, a size past the end (a
    // damaged or cut-short one) is held to it.
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    // Clears whatever flags the trip to the end left behind, since a seek back fails while the
    // stream is in a failed state.
    in.clear();
    in.seekg(state.dataStart);
    if (!in || state.dataStart < 0)
        return false;
    // When the end cannot be determined, tellg gives -1 and the size from the header stands.
    if (end >= state.dataStart) {
        const uint64_t held = uint64_t(end - state.dataStart);
        // With 600 bytes held, a header size of 1000 becomes 600, a size of 0 also becomes 600,
        // and a size of 400 stays.
        dataSize = dataSize == 0 || dataSize == 0xFFFFFFFFu ? uint32_t(std::min<uint64_t>(held, UINT32_MAX))
                                                            : uint32_t(std::min<uint64_t>(dataSize, held));
    }
    state.channels = channels;
    state.sampleRate = float(rate);
    state.bytesPerSample = bits / 8;
    // Counts whole frames only: 1003 bytes at 4 bytes a frame are 250 frames.
    state.frameCount = int64_t(dataSize / blockAlign);
    return true;
}

int32_t VyrlIn::OpenFile(void* fileRef, void* accessRecord)
{
    auto* access = static_cast<ImportFileAccessRecord*>(accessRecord);
    SoundDocumentState& s = *mState;
    // Cleared before anything can fail, so a failed open leaves nothing readable, not even the
    // document held before.
    s.valid = false;
    if (!access || !access->path)
        return kImportResultCannotOpen;
    s.path = access->path;
    try {
        const std::string path = zereviz::utility::UTF16to8(s.path);
        auto package = pkg::GetZipPackageFactory()->OpenPackage(path, pkg::kModeIn, nullptr, nullptr, nullptr);
        auto file = package->GetFile("Mixdown.wav", true);
        auto stream = file->OpenStream(pkg::kModeIn, false);
        SoundDocumentState next = s;
        if (!ReadMixdownFormat(*stream, next))
            return kImportResultCannotOpen;
        s.channels = next.channels;
        s.sampleRate = next.sampleRate;
        s.bytesPerSample = next.bytesPerSample;
        s.frameCount = next.frameCount;
        s.dataStart = next.dataStart;
        // A new document replaces the one held before.
        Close();
        // Set only after Close, which resets these three and clears valid. The format fields
        // copied above are not touched by it.
        s.package = package;
        s.mixdownFile = file;
        s.mixdownStream = stream;
        s.valid = true;
        // The converter still describes the previous document until GetFileInfo runs again.
        mConfigured = false;
    } catch (...) {
        s.valid = false;
        return kImportResultCannotOpen;
    }
    importers::StoreSlot(fileRef, 1);
    return 0;
}

int32_t VyrlIn::GetFileInfo(void*, void* infoRecord)
{
    auto* info = static_cast<ImportFileInfoRecord*>(infoRecord);
    if (!info)
        return kImportResultCannotOpen;
    const SoundDocumentState& s = *mState;
    info->hasVideo = 0;
    info->hasAudio = 1;
    info->audioChannels = s.channels;
    info->audioSampleRate = s.sampleRate;
    info->audioDuration = s.frameCount;
    info->audioAccess = 0;
    // Without a valid document the record is still filled in, with the sample type the converter
    // had, and the result reports the failure.
    int32_t code = mAudio.sampleType;
    if (s.valid) {
        mAudio.SetChannels(uint32_t(s.channels), uint32_t(s.channels));
        mAudio.bytesPerSample = uint32_t(s.bytesPerSample);
        mAudio.totalFrames = s.frameCount;
        mAudio.SizeBuffers(32768);
        mAudio.restartFlags = 0;
        // A static function, so it receives the importer as its context; ReadAudio hands over this
        // pointer when it refills.
        mAudio.readFrames = &VyrlIn::ReadFrames;
        code = mAudio.SelectSampleType(s.bytesPerSample == 4 ? 1 : 0);
        mCode = code;
        mConfigured = true;
    }
    info->audioSampleType = code;
    return s.valid ? 0 : kImportResultCannotOpen;
}

int32_t VyrlIn::ReadFrames(void* context, importers::SampleConverter& converter, int64_t position,
                           uint32_t framesWanted, uint8_t* destination, uint32_t* framesDelivered)
{
    auto* self = static_cast<VyrlIn*>(context);
    *framesDelivered = 0;
    std::istream& in = *self->mState->mixdownStream;
    const uint64_t frameBytes = uint64_t(converter.sourceChannels) * converter.bytesPerSample;
    try {
        // A read that ran into the end leaves the stream failed, and later seeks would be refused
        // until that is cleared.
        if (in.eof())
            in.clear();
        in.seekg(self->mState->dataStart);
        // Positions count frames: frame 100 of 16-bit stereo lies 400 bytes after the start of the
        // data.
        if (position != 0)
            in.seekg(std::streamoff(uint64_t(position) * frameBytes), std::ios::cur);
        if (!in)
            return -1;
        in.read(reinterpret_cast<char*>(destination), std::streamsize(uint64_t(framesWanted) * frameBytes));
        *framesDelivered = uint32_t(uint64_t(in.gcount()) / converter.sourceChannels / converter.bytesPerSample);
        // Reaching the end of the data sets other flags than bad, so a short read still succeeds
        // and delivers the frames it got.
        if (in.bad())
            return -1;
    } catch (...) {
        *framesDelivered = 0;
        return -1;
    }
    return 0;
}

int32_t VyrlIn::ReadAudio(void*, void* requestRecord)
{
    auto* req = static_cast<ImportAudioRequest*>(requestRecord);
    const SoundDocumentState& s = *mState;
    if (!s.valid || !mConfigured || !req || !req->buffers)
        return kImportResultGeneric;
    // Every output channel is written below, so one missing buffer rejects the request before any
    // sample is stored.
    for (uint32_t ch = 0; ch < mAudio.outputChannels; ++ch)
        if (!req->buffers[ch])
            return kImportResultGeneric;
    bool restart = false;
    int64_t position = mAudio.ResolvePosition(req->position, restart);
    // Nothing read yet: a continuing request starts at the beginning.
    if (position < 0)
        position = 0;
    if (position >= mAudio.totalFrames)
        return kImportResultGeneric;
    const int64_t count = req->frameCount;
    int64_t n = count;
    bool reachesEnd = false;
    // With 1000 frames in all, a request for 200 at position 900 reads 100, and the remaining 100
    // are filled with silence after the loop.
    if (position + count >= mAudio.totalFrames) {
        n = mAudio.totalFrames - position;
        reachesEnd = true;
    }
    int64_t written = 0;
    if (mCode == importers::SampleConverter::kNoConversion) {
        // Samples this importer cannot convert arrive as silence.
        for (uint32_t ch = 0; ch < mAudio.outputChannels; ++ch)
            std::fill(req->buffers[ch], req->buffers[ch] + count, 0.0f);
        // The position moves on as if the samples had been read, so a continuing request does not
        // repeat this stretch.
        mAudio.currentPosition = position + n;
        return 0;
    }
    while (n > 0) {
        // CopyOut advances position, n and written by what the converter's buffer could supply. If
        // frames are still wanted, the buffer is refilled from the new position and the loop goes
        // round again.
        mAudio.CopyOut(req->buffers, position, n, written);
        if (n > 0) {
            const int32_t r = mAudio.Refill(position, this);
            // An error leaves currentPosition as it was, although part of the buffers may already
            // be filled.
            if (r != 0)
                return r;
        }
    }
    if (reachesEnd && written < count)
        for (uint32_t ch = 0; ch < mAudio.outputChannels; ++ch)
            std::fill(req->buffers[ch] + written, req->buffers[ch] + count, 0.0f);
    mAudio.currentPosition = position;
    return 0;
}

// Safe to repeat: a second call finds null pointers and does nothing more.
void VyrlIn::Close()
{
    SoundDocumentState& s = *mState;
    try {
        if (s.mixdownStream)
            s.mixdownStream->Close();
    } catch (...) {
    }
    // A separate try block, so the package is still closed when closing the stream throws. The
    // stream goes first because it reads from the package.
    try {
        if (s.package)
            s.package->ClosePackage();
    } catch (...) {
    }
    s.mixdownStream.reset();
    s.mixdownFile.reset();
    s.package.reset();
    s.valid = false;
}

int32_t VyrlIn::CloseFile(void*)
{
    Close();
    return 0;
}

int32_t VyrlIn::DisposeFile(void* fileRef)
{
    CloseFile(fileRef);
    // Only disposal forgets the path; closing the file keeps it.
    mState->path.clear();
    return 0;
}

} // namespace VyrlIn

CWL_IMPORT_PLUGIN(VyrlIn::VyrlIn, 'V', 'Y', 'R', 'L')
