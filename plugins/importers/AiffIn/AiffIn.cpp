// The Audio Interchange importer: AIFF and AIFC files with uncompressed or
// 32-bit float samples, delivered as planar float through the block reader,
// and copies of a frame range as new AIFF files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "QDR/File.h"
#include "QDR/ModuleResources.h"
#include "importers/AudioBlockReader.h"
#include "importers/ImporterCommon.h"
#include "qelcore/SafeSave.h"
#include "sdk/Importer.h"

QDR_MODULE_RESOURCE(gImporterCode, "IMPT", 1000, 0x00, 0x00, 0x43, 0x46, 0x49, 0x41);
QDR_MODULE_RESOURCE(gImporterType, "TYPE", 1000, 0x00, 0x00, 0x54, 0x50, 0x4D, 0x49);
// The extensions are separated by NULs and the list ends with an empty entry, hence the two
// written-out NULs at the end. The tests compare all ten bytes.
QDR_MODULE_TEXT_RESOURCE(gExtensions, "TEXT", 10000, "aif\0aiff\0\0");

namespace {

using importers::AudioBlockReader;
using importers::BE16;
using importers::BE32;

// These are compared with values that BE32 reads from the file, so the first character sits in the
// top byte. Case counts: 'fl32' is matched in lower case only.
constexpr uint32_t kFORM = IMPORT_FOURCC('F', 'O', 'R', 'M');
constexpr uint32_t kAIFF = IMPORT_FOURCC('A', 'I', 'F', 'F');
constexpr uint32_t kAIFC = IMPORT_FOURCC('A', 'I', 'F', 'C');
constexpr uint32_t kCOMM = IMPORT_FOURCC('C', 'O', 'M', 'M');
constexpr uint32_t kSSND = IMPORT_FOURCC('S', 'S', 'N', 'D');
constexpr uint32_t kNONE = IMPORT_FOURCC('N', 'O', 'N', 'E');
constexpr uint32_t kFL32 = IMPORT_FOURCC('f', 'l', '3', '2');

// State for one clip, reached through the privateData of the host's records. OpenFile or
// GetFileInfo creates it, whichever comes first without one, and Dispose frees it together with
// what it owns. The two pointers live for different spans, so a reader without an open file is a
// normal state.
struct AiffPrivate {
    // Owned. Describe replaces it each time, and closing the file leaves it in place, so audio can
    // be read after a reopen without asking for the file info again.
    AudioBlockReader* reader = nullptr;
    // The frame at which the next sequential read starts. Reset puts it at 0, and each sequential
    // read moves it to the reader's lastPosition.
    int64_t nextPosition = 0;
    QDR::File* file = nullptr;
};

// Needs a non-null p. Clearing the pointer makes a second call do nothing, which Dispose relies on
// because it can reach this twice.
void CloseFile(AiffPrivate* p)
{
    if (p->file) {
        p->file->Close();
        delete p->file;
        p->file = nullptr;
    }
}

// A short read still returns 0, so callers must compare `got` with what they asked for. Only a
// failed seek or a failed read gives -1.
int32_t ReadAt(QDR::File& f, int64_t offset, void* buf, uint32_t n, uint32_t& got)
{
    got = 0;
    if (f.SetFilePointer(offset) < 0)
        return -1;
    return f.Read(buf, n, &got) < 0 ? -1 : 0;
}

// ReadComm turns NotFound and Error into different import results. SoundBytes and DataOffset treat
// both as having no chunk.
enum class Search { Found, NotFound, Error };

// Walks the chunks from byte 12 in 64-bit offsets; the end of the file (a
// short read) ends the search, so no chunk size can hold it in place.
Search FindChunk(QDR::File& f, uint32_t id, uint32_t headBytes, int64_t& offset, uint8_t* head)
{
    uint64_t fileSize = 0;
    f.SizeOnDisk(fileSize);
    // The first 12 bytes hold the form's id, its size and the form type, and the chunks follow
    // them.
    int64_t at = 12;
    while (uint64_t(at) < fileSize) {
        uint32_t got = 0;
        if (ReadAt(f, at, head, headBytes, got) != 0)
            return Search::Error;
        // The full headBytes must be there even when the chunk itself is shorter. An 18-byte
        // "COMM" takes 26 bytes with its header, so a search asking for 32 finds it only if at
        // least 6 more bytes follow.
        if (got < headBytes)
            return Search::NotFound;
        if (BE32(head) == id) {
            offset = at;
            return Search::Found;
        }
        // Chunks are padded to an even length and the size field leaves out both the pad and the
        // 8-byte header: size 5 moves on by 5 + 1 + 8 = 14. Each step is at least 8, and size
        // 0xFFFFFFF8 moves on by 0x100000000, which 32-bit arithmetic would turn into 0.
        const uint32_t size = BE32(head + 4);
        at += int64_t(size) + (size & 1) + 8;
    }
    return Search::NotFound;
}

// The "COMM" fields in host form. `offset` is the file position of the chunk's header and `size`
// its stated length without header or pad byte; CopyRange uses the two to copy the chunk as it
// stands. A compression of 0 means the chunk has no such field.
struct CommInfo {
    int16_t channels = 0;
    uint32_t frames = 0;
    int16_t bits = 0;
    double rate = 0;
    uint32_t compression = 0;
    int64_t offset = 0;
    uint32_t size = 0;
};

// 0, or 2 on a read error / bad values, 29 when missing.
int32_t ReadComm(QDR::File& f, CommInfo& c)
{
    // 32 bytes reach past the 8-byte header, the 18 bytes of fixed fields and the compression code
    // at bytes 26 to 29.
    uint8_t head[32] = {};
    switch (FindChunk(f, kCOMM, 32, c.offset, head)) {
    case Search::Error: return kImportResultBadFile;
    case Search::NotFound: return kImportResultChunkMissing;
    case Search::Found: break;
    }
    c.size = BE32(head + 4);
    c.channels = int16_t(BE16(head + 8));
    c.frames = BE32(head + 10);
    c.bits = int16_t(BE16(head + 14));
    c.rate = importers::DecodeExtendedRate(head + 16);
    // With a size of 18 the chunk ends at byte 26, so the bytes there belong to whatever follows
    // and must not be taken for a compression code.
    c.compression = c.size == 18 ? 0 : BE32(head + 26);
    // Both fields are signed, so a stored 0xFFFF arrives as -1 and is refused. Passing this test
    // also keeps the frame size above zero, and Describe and CopyRange both divide by it.
    if (c.channels < 1 || c.bits < 1)
        return kImportResultBadFile;
    return 0;
}

// The bytes of sound the "SSND" chunk says it holds after its offset, or
// -1 without one.
int64_t SoundBytes(QDR::File& f)
{
    uint8_t head[16] = {};
    int64_t at = 0;
    if (FindChunk(f, kSSND, 16, at, head) != Search::Found)
        return -1;
    // The chunk size counts the offset and block size fields, hence the 8. A size of 88 with
    // offset 0 leaves 80 bytes, or 20 frames of 16-bit stereo. The sum is done in signed 64 bits,
    // so it cannot wrap to a large count.
    return int64_t(BE32(head + 4)) - 8 - int64_t(BE32(head + 8));
}

// The file position of the first sample, or 0 when the chunk is missing or cannot be read. Callers
// then go on with 0 as the offset.
int64_t DataOffset(QDR::File& f)
{
    uint8_t head[16] = {};
    int64_t at = 0;
    if (FindChunk(f, kSSND, 16, at, head) != Search::Found)
        return 0;
    // The 16 bytes are the id, the size, the offset and the block size. A chunk at byte 38 with
    // offset 0 puts the first sample at byte 54.
    return at + 16 + int64_t(BE32(head + 8));
}

// The types of AIFF-C the importer takes, for a refusal.
constexpr char16_t kTakenTypes[] = u"AIFF and AIFF-C of the types 'NONE' and 'fl32'";

// A four-character code as it reads, other bytes as '?'.
std::u16string FourCCText(uint32_t code)
{
    std::u16string out;
    // The highest byte comes first, which gives the order of the characters in the file. Code
    // 0x73007774 reads as "s?wt".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t c = uint8_t(code >> shift);
        out.push_back(c >= 0x20 && c < 0x7F ? char16_t(c) : u'?');
    }
    return out;
}

// The callback that Describe installs in the block reader, with the AiffPrivate as its context. It
// hands over the file's raw bytes; the reader's converter setting names their format.
int32_t ReadFrames(void* context, AudioBlockReader& reader, int64_t first, uint32_t wanted, uint8_t* raw,
                   uint32_t* framesRead)
{
    auto* p = static_cast<AiffPrivate*>(context);
    *framesRead = 0;
    // The reader outlives a close, so a read can arrive with no file open.
    if (!p->file)
        return kImportResultGeneric;
    const uint32_t frameBytes = reader.FrameBytes();
    uint32_t got = 0;
    if (ReadAt(*p->file, int64_t(reader.dataOffset) + first * frameBytes, raw, wanted * frameBytes, got) != 0)
        return kImportResultBadFile;
    *framesRead = got / frameBytes;
    return 0;
}

int32_t OpenFile(void* slot, ImportFileAccessRecord* access)
{
    if (!access)
        return kImportResultGeneric;
    auto* p = static_cast<AiffPrivate*>(access->privateData);
    // A reopen keeps the private data it finds, and with it the reader and the sequential
    // position.
    if (!p) {
        p = new (std::nothrow) AiffPrivate();
        if (!p)
            return kImportResultMemory;
        access->privateData = p;
    }
    CloseFile(p);
    p->file = new QDR::File();
    const char16_t* path = access->path;
    const QDR::Result r = path ? p->file->Create(path, 1, 1, 8, 1, false) : QDR::kResultFileInvalidArgument;
    // The slot is marked open even when Create fails. p->file then still holds a File object, and
    // CloseSelector releases it only while the slot is not marked closed.
    importers::StoreSlot(slot, 1);
    return r < 0 ? kImportResultBadFile : 0;
}

// Builds a new reader from the file's headers and fills in the format fields of `info`. The frame
// count passes three stages: taken from "COMM", checked against the "SSND" size, then cut to what
// the file really holds.
int32_t Describe(AiffPrivate* p, ImportFileInfoRecord* info)
{
    info->reserved736 = 1;
    delete p->reader;
    p->reader = new AudioBlockReader();
    AudioBlockReader& reader = *p->reader;
    reader.SetReadFunction(&ReadFrames, p);
    if (!p->file)
        return kImportResultBadFile;
    QDR::File& f = *p->file;
    uint8_t header[12] = {};
    uint32_t got = 0;
    if (ReadAt(f, 0, header, 12, got) != 0 || got < 12) {
        importers::NoteDamage(kImportDamageHeader);
        return kImportResultBadFile;
    }
    // The form type is judged only after "COMM" has been read, so a file of another form without
    // that chunk gives the missing-chunk result, not the bad-file one.
    const uint32_t form = BE32(header + 8);
    CommInfo comm;
    if (const int32_t r = ReadComm(f, comm)) {
        importers::NoteDamage(kImportDamageHeader);
        return r;
    }
    reader.totalFrames = comm.frames;
    info->audioSampleRate = float(comm.rate);
    // Samples fill whole bytes, so the depth is rounded up: 12 and 16 bits take 2 bytes, 17 bits
    // take 3.
    reader.bytesPerSample = uint32_t(comm.bits + 7) / 8;
    reader.SetUpChannels(uint32_t(comm.channels), uint32_t(comm.channels));
    // This value stays for integer samples wider than 4 bytes, which match no case below.
    int32_t sampleType = kImportSample_Other;
    bool integer = true;
    if (form == kAIFC) {
        if (comm.compression == kFL32) {
            // 'fl32' samples are 4 bytes whatever depth "COMM" states, so this replaces the width
            // worked out above.
            reader.bytesPerSample = 4;
            reader.converter = importers::kConvertFloatBE;
            sampleType = kImportSample_FloatBE;
            integer = false;
        } else if (comm.compression != 0 && comm.compression != kNONE) {
            // Uncompressed samples of another byte order or kind are an
            // audio format the importer does not take, not a compression.
            for (uint32_t pcm : {IMPORT_FOURCC('s', 'o', 'w', 't'), IMPORT_FOURCC('t', 'w', 'o', 's'),
                                 IMPORT_FOURCC('i', 'n', '2', '4'), IMPORT_FOURCC('i', 'n', '3', '2'),
                                 IMPORT_FOURCC('f', 'l', '6', '4'), IMPORT_FOURCC('r', 'a', 'w', ' ')})
                if (comm.compression == pcm) {
                    importers::NoteNotTaken(u"AIFF-C samples of type '" + FourCCText(comm.compression) + u"'",
                                            kTakenTypes);
                    return kImportResultUnsupportedLayout;
                }
            importers::NoteNotTaken(u"AIFF-C compression '" + FourCCText(comm.compression) + u"'", kTakenTypes);
            return kImportResultUnsupportedCompression;
        }
    } else if (form != kAIFF) {
        importers::NoteDamage(kImportDamageHeader);
        return kImportResultBadFile;
    }
    // Plain AIFF comes here, and so does AIFF-C with 'NONE' or with no compression field.
    if (integer) {
        switch (reader.bytesPerSample) {
        case 1:
            reader.converter = importers::kConvertSigned8;
            sampleType = kImportSample_Signed8;
            break;
        case 2:
            reader.converter = importers::kConvert16BE;
            sampleType = kImportSample_16BE;
            break;
        case 3:
            reader.converter = importers::kConvert24BE;
            sampleType = kImportSample_24BE;
            break;
        case 4:
            reader.converter = importers::kConvert32BE;
            sampleType = kImportSample_32BE;
            break;
        default: break;
        }
    }
    info->audioSampleType = sampleType;
    if (!reader.SetUpBlocks(importers::kAudioBlockBytes))
        return kImportResultBadFile;
    // The frame count against the sound data its chunk gives (a file cut
    // short keeps that chunk's size; a count past it is damage).
    const int64_t sound = SoundBytes(f);
    // The product below must be done in 64 bits. 0x80000000 frames of 4 bytes would wrap to 0 in
    // 32 bits and pass the test.
    const uint64_t frameBytes = uint64_t(comm.channels) * reader.bytesPerSample;
    if (sound >= 0 && uint64_t(comm.frames) * frameBytes > uint64_t(sound)) {
        importers::NoteDamage(kImportDamageHeader);
        return kImportResultBadFile;
    }
    const int64_t offset = DataOffset(f);
    reader.dataOffset = uint32_t(offset);
    // A file cut short ends its clip where its samples end: no silence is
    // made up for frames it does not hold.
    uint64_t fileSize = 0;
    f.SizeOnDisk(fileSize);
    // An offset at or past the end of the file holds nothing, and neither does one beyond 32 bits,
    // since it was narrowed to fit reader.dataOffset. A 454-byte file with its sound at byte 54
    // holds 400 bytes, or 100 frames of 4.
    const uint64_t held =
        fileSize > uint64_t(offset) && uint64_t(offset) <= UINT32_MAX ? fileSize - uint64_t(offset) : 0;
    reader.totalFrames = std::min<uint64_t>(reader.totalFrames, held / frameBytes);
    // A file whose header states zero frames is a valid empty clip. It is damaged only if frames
    // were promised and not one whole frame is there.
    if (reader.totalFrames == 0 && comm.frames != 0) {
        importers::NoteDamage(kImportDamageSample, 1);
        return kImportResultBadFile;
    }
    return 0;
}

int32_t GetFileInfo(ImportFileAccessRecord* access, ImportFileInfoRecord* info)
{
    if (!info)
        return kImportResultGeneric;
    auto* p = static_cast<AiffPrivate*>(info->privateData);
    if (!p && access)
        p = static_cast<AiffPrivate*>(access->privateData);
    if (!p) {
        p = new (std::nothrow) AiffPrivate();
        if (!p)
            return kImportResultMemory;
    }
    // Stored before anything below can fail, so the host has the pointer to hand to Dispose even
    // after an error.
    info->privateData = p;
    // Opens the file here when no open came first or it has been closed since. The slot is not
    // touched. If Create fails, the file is dropped and Describe answers with the bad-file result.
    if (!p->file && access && access->path) {
        p->file = new QDR::File();
        if (p->file->Create(access->path, 1, 1, 8, 1, false) < 0)
            CloseFile(p);
    }
    if (const int32_t r = Describe(p, info))
        return r;
    AudioBlockReader& reader = *p->reader;
    info->hasVideo = 0;
    info->hasAudio = 1;
    info->audioAccess = 0;
    int32_t result = 0;
    const int32_t channels = int32_t(reader.sourceChannels);
    // With mono streams wanted, each channel is its own stream and the result code tells the last
    // one from the others. The index is clamped: in a 4-channel file 1 gives
    // kImportResultMonoStream, while 3 and 9 both give channel 3 and kImportResultLastMonoStream.
    if (importers::MonoStreamsWanted(channels)) {
        int32_t index = info->audioStreamIndex;
        if (index < 0)
            index = 0;
        if (index > channels - 1)
            index = channels - 1;
        reader.SetUpMonoStream(uint32_t(index));
        result = index >= channels - 1 ? kImportResultLastMonoStream : kImportResultMonoStream;
    }
    info->audioChannels = int32_t(reader.outputChannels);
    info->audioDuration = int64_t(reader.totalFrames);
    return result;
}

int32_t ReadAudio(ImportAudioRequest* req)
{
    if (!req)
        return kImportResultGeneric;
    auto* p = static_cast<AiffPrivate*>(req->privateData);
    // The reader exists only once GetFileInfo has got as far as Describe, so audio cannot be read
    // before that.
    if (!p || !p->reader)
        return kImportResultGeneric;
    float** buffers = req->buffers;
    if (!buffers)
        return kImportResultGeneric;
    return p->reader->Read(req->position, req->frameCount, buffers);
}

int32_t ReadNextAudio(ImportAudioRequest* req)
{
    if (!req)
        return kImportResultGeneric;
    auto* p = static_cast<AiffPrivate*>(req->privateData);
    if (!p || !p->reader)
        return kImportResultGeneric;
    // The position in the request is overwritten, so whatever the caller put there is ignored. The
    // new position is taken from the reader whether or not the read succeeded.
    req->position = p->nextPosition;
    const int32_t r = ReadAudio(req);
    p->nextPosition = p->reader->lastPosition;
    return r;
}

// Closes the file but keeps the private data and its reader for a later reopen. The slot's value
// decides, so a second close does nothing.
int32_t CloseSelector(void* slot, AiffPrivate* p)
{
    if (p && importers::LoadSlot(slot) != kImportClosedFileRef) {
        CloseFile(p);
        importers::StoreSlot(slot, kImportClosedFileRef);
    }
    return 0;
}

int32_t Dispose(void* slot, AiffPrivate* p)
{
    CloseSelector(slot, p);
    if (p) {
        // Needed as well as the call above: GetFileInfo can open the file while the slot is marked
        // closed, and CloseSelector then leaves it open.
        CloseFile(p);
        delete p->reader;
        delete p;
    }
    return 0;
}

bool WriteAll(QDR::File& f, const void* data, uint32_t n) { return f.Write(data, n) >= 0; }

// A new AIFF holding `count` frames from `first`: the source's header and
// "COMM" chunk (frame count replaced), an "SSND" chunk of offset 0 and
// block size 0, a "FORM" size that matches the copy.
int32_t CopyRange(ImportFileAccessRecord* access, ImportCopyRecord* rec)
{
    if (!rec || !rec->privateData)
        return 0;
    if (!access || !access->path)
        return kImportResultCannotOpen;
    const char16_t* destination = rec->destinationPath;
    if (!destination)
        return kImportResultCopyFailed;
    // The source is opened again by its path, so the copy neither moves the clip's own file
    // position nor needs that file to be open.
    QDR::File src;
    if (src.Create(access->path, 1, 1, 8, 1, false) < 0)
        return kImportResultCannotOpen;
    // Written beside the destination and renamed over it when complete.
    zereviz::filesupport::SafeSave save{zereviz::UTF16String(destination)};
    QDR::File dst;
    if (dst.Create(save.GetTempFile(), QDR::File::kAccessReadWrite, 0, QDR::File::kCreateAlways, 1, false) < 0)
        return kImportResultCopyFailed;
    uint8_t header[12] = {};
    uint32_t got = 0;
    if (ReadAt(src, 0, header, 12, got) != 0 || got < 12)
        return kImportResultCopyFailed;
    const int64_t dataOffset = DataOffset(src);
    CommInfo comm;
    const int32_t cr = ReadComm(src, comm);
    if (cr == kImportResultChunkMissing)
        return cr;
    if (cr != 0)
        return kImportResultCopyFailed;
    // The frame size must follow the same rules as in Describe, the fixed 4 bytes of 'fl32'
    // included, or the range would start at the wrong byte.
    const uint32_t bytesPerSample = uint32_t(comm.bits + 7) / 8;
    uint32_t frameBytes = bytesPerSample * uint32_t(comm.channels);
    if (BE32(header + 8) == kAIFC && comm.compression == kFL32)
        frameBytes = 4 * uint32_t(comm.channels);
    const int64_t first = rec->firstFrame < 0 ? 0 : rec->firstFrame;
    int64_t frames = rec->frameCount < 0 ? 0 : rec->frameCount;
    // Only frames the source holds are copied.
    uint64_t srcSize = 0;
    src.SizeOnDisk(srcSize);
    // With 13230 bytes of sound at 6 bytes a frame there are 2205 frames, so a request for 10 from
    // frame 2200 gets 5. A start past the end makes this negative, and the next line turns that
    // into an empty copy.
    const int64_t available = (int64_t(srcSize) - dataOffset) / frameBytes - first;
    frames = std::max<int64_t>(0, std::min(frames, available));
    const uint64_t dataBytes = uint64_t(frames) * frameBytes;
    const uint64_t commBytes = 8 + uint64_t(comm.size) + (comm.size & 1);
    std::vector<uint8_t> commChunk(commBytes, 0);
    if (ReadAt(src, comm.offset, commChunk.data(), uint32_t(commBytes), got) != 0 || got < commBytes)
        return kImportResultCopyFailed;
    // The frame count lies after the 8-byte header and the 2-byte channel count.
    importers::PutBE32(commChunk.data() + 10, uint32_t(frames));
    // The form size leaves out its own id and size field. 333 frames of 6 bytes with an 18-byte
    // "COMM" give 4 + 26 + 16 + 1998 = 2044, for a file of 2052 bytes.
    const uint64_t formSize = 4 + commBytes + 16 + dataBytes + (dataBytes & 1);
    importers::PutBE32(header, kFORM);
    importers::PutBE32(header + 4, uint32_t(formSize));
    uint8_t ssnd[16] = {};
    importers::PutBE32(ssnd, kSSND);
    importers::PutBE32(ssnd + 4, uint32_t(8 + dataBytes));
    if (!WriteAll(dst, header, 12) || !WriteAll(dst, commChunk.data(), uint32_t(commBytes)) || !WriteAll(dst, ssnd, 16))
        return kImportResultCopyFailed;
    std::vector<uint8_t> buffer;
    try {
        // At most 1048576 frames are held at once, and no more than the range needs. The lower
        // limit of one byte serves an empty range, for which the loop below does not run.
        buffer.resize(std::min<uint64_t>(uint64_t(frameBytes) << 20, std::max<uint64_t>(dataBytes, 1)));
    } catch (const std::bad_alloc&) {
        return kImportResultMemory;
    }
    if (src.SetFilePointer(dataOffset + first * frameBytes) < 0)
        return kImportResultCopyFailed;
    uint64_t left = dataBytes;
    while (left > 0) {
        const uint32_t n = uint32_t(std::min<uint64_t>(left, buffer.size()));
        // Unlike in ReadFrames, a short read is a failure, because the headers already written
        // promise dataBytes of sound.
        if (src.Read(buffer.data(), n, &got) < 0 || got < n)
            return kImportResultCopyFailed;
        if (!WriteAll(dst, buffer.data(), n))
            return kImportResultCopyFailed;
        left -= n;
    }
    // Pads an odd-length chunk: one frame of 24-bit mono is 3 bytes and gets a fourth. The form
    // size counts this byte, the "SSND" size does not.
    if (dataBytes & 1) {
        const uint8_t zero = 0;
        if (!WriteAll(dst, &zero, 1))
            return kImportResultCopyFailed;
    }
    src.Close();
    // Closing can still report a failed write, so it is checked before the commit replaces the
    // destination.
    if (dst.Close() < 0)
        return kImportResultCopyFailed;
    try {
        save.Commit();
    } catch (...) {
        return kImportResultCopyFailed;
    }
    return 0;
}

// The meaning of the two parameters changes with the selector: a record, the file slot, the
// private data or a plain number. Each case casts them for itself.
int32_t Entry(int32_t selector, void* param1, void* param2)
{
    switch (selector) {
    case kImportSelStartup: {
        auto* init = static_cast<ImportInitRecord*>(param1);
        if (init) {
            // The indices are written as byte offsets less 4, which gives elements 12, 16 and 17.
            init->capability[(52 - 4) / 4] = 5;
            init->capability[(68 - 4) / 4] = 1;
            init->capability[(72 - 4) / 4] = 1;
        }
        return kImportResultStartup;
    }
    case kImportSelGetFormat: {
        // Here param1 is an index and not a pointer. There is one format, at index 0; for any
        // other the record is left untouched.
        if (intptr_t(param1) != 0)
            return kImportResultBadIndex;
        auto* rec = static_cast<ImportFormatRecord*>(param2);
        if (!rec)
            return kImportResultGeneric;
        importers::FillFormatRecord(rec, kAIFF, 0xE004, "$$$/Framewell/Importers/AIFFIn/Name=Macintosh Audio AIFF",
                                    "$$$/Framewell/Importers/AIFFIn/ShortName=Audio Interchange");
        rec->extra0 = 1;
        rec->extra1 = kAIFC;
        return 0;
    }
    case kImportSelOpenFile: return OpenFile(param1, static_cast<ImportFileAccessRecord*>(param2));
    case kImportSelGetFileInfo:
        return GetFileInfo(static_cast<ImportFileAccessRecord*>(param1), static_cast<ImportFileInfoRecord*>(param2));
    case kImportSelReadAudio: return ReadAudio(static_cast<ImportAudioRequest*>(param2));
    case kImportSelResetAudio: {
        auto* req = static_cast<ImportAudioRequest*>(param2);
        if (req)
            if (auto* p = static_cast<AiffPrivate*>(req->privateData))
                p->nextPosition = 0;
        return 0;
    }
    case kImportSelReadNextAudio: return ReadNextAudio(static_cast<ImportAudioRequest*>(param2));
    case kImportSelCloseFile: return CloseSelector(param1, static_cast<AiffPrivate*>(param2));
    case kImportSelDispose: return Dispose(param1, static_cast<AiffPrivate*>(param2));
    case kImportSelCanCopyRange: {
        auto* q = static_cast<ImportCopyQueryRecord*>(param1);
        auto* p = q ? static_cast<AiffPrivate*>(q->privateData) : nullptr;
        // The reader must exist, so the host has to ask for the file info before it can be told
        // that a range copy is possible.
        if (p && p->reader && p->reader->converter != 12 &&
            !(p->reader->accessKind & importers::kAudioAccessSequential))
            return 0;
        return kImportResultCannotCopy;
    }
    case kImportSelCopyRange:
        return CopyRange(static_cast<ImportFileAccessRecord*>(param1), static_cast<ImportCopyRecord*>(param2));
    case kImportSelConstant28: return kImportResultConstant28;
    case kImportSelConstant36: return kImportResultConstant36;
    default: return kImportResultUnsupported;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, importStdParms* stdParms,
                                                                       void* param1, void* param2)
{
    return importers::ForwardFailure(stdParms, importers::Guarded([&] { return Entry(selector, param1, param2); }));
}
