// The parser: the top-level scan of the file, the 'moov' read, and the
// index of the 'moov' bytes (movie header, tracks, user data).
#include <algorithm>
#include <new>

#include "Internal.h"
#include "QDR/Exceptions.h"
#include "QDR/File.h"
#include "qelcore/Error.h"

namespace QT {

namespace {

// Both parse paths apply this limit before sizing the buffer. It also keeps the later narrowing of
// the length to 32 bits lossless.
constexpr uint64_t kMaxMoovLength = 134217728; // 128 MiB bounds the one buffer
std::atomic<uint32_t> sDestroyed{0};

// One child atom met by a walk.
struct Atom {
    uint64_t pos = 0;
    uint64_t size = 0;
    uint32_t type = 0;
    // Cannot wrap for an atom accepted by AtomIn: its size came from 32 bits and its end was
    // checked against the buffer.
    uint64_t End() const { return pos + size; }
};

// The atom at pos when it lies whole inside [.., end): at least 8 bytes left,
// a size not below its own header and an end not past `end`.
bool AtomIn(const uint8_t* base, uint64_t pos, uint64_t end, Atom& out)
{
    // The order matters because the values are unsigned: with pos past end, the subtraction would
    // wrap to a huge number and pass the test.
    if (pos > end || end - pos < 8)
        return false;
    uint32_t size = BE32(base + pos);
    // With pos 100 and end 120, a size of 20 is accepted and 24 is refused. The special sizes 0
    // and 1 are handled only in the top-level scans; here they fail as below 8. The minimum of 8
    // also guarantees that every walk moves forward.
    if (size < 8 || size > end - pos)
        return false;
    out = {pos, size, BE32(base + pos + 4)};
    return true;
}

// From pos, step over atoms inside [.., end) until one of the wanted types;
// false when the walk runs out.
template <class Pred>
bool WalkTo(const uint8_t* base, uint64_t pos, uint64_t end, Pred wanted, Atom& out)
{
    // Steps over siblings without entering them. An atom refused by AtomIn ends the walk just as
    // the end of the range does, and out is then left untouched.
    Atom a;
    while (AtomIn(base, pos, end, a)) {
        if (wanted(a.type)) {
            out = a;
            return true;
        }
        pos = a.End();
    }
    return false;
}

void ReadUserDataItems(const uint8_t* base, const Atom& udta, std::vector<QTUserDataItem>& out)
{
    // A 'udta' of 8 bytes is only a header and holds no items.
    if (udta.size < 9)
        return;
    uint64_t pos = udta.pos + 8;
    uint64_t end = udta.End();
    // pos never passes end, because each step is checked against the bytes left, so the
    // subtraction cannot wrap. A 4-byte zero terminator, as QuickTime allows, leaves fewer than 8
    // bytes and ends the loop.
    while (end - pos >= 8) {
        uint32_t size = BE32(base + pos);
        uint32_t type = BE32(base + pos + 4);
        // A damaged item ends the list, but the items already read are kept and the parse goes on.
        if (size < 8 || size > end - pos)
            break;
        // The item points into the 'moov' bytes instead of copying them, so that buffer must not
        // be resized or freed while items are in use. An item of size 20 gives 12 payload bytes.
        out.push_back({type, base + pos + 8, uint64_t(size) - 8});
        pos += size;
    }
}

// One 'trak' at trak (already a valid atom). On success the record and
// the position after its 'stbl' are set; `accepted` says whether it has the
// tables a track needs.
bool ScanOneTrack(const uint8_t* base, uint64_t end, const Atom& trak, QTTrackAtoms& rec, uint64_t& outAfterStbl,
                  bool& accepted)
{
    // The path down to 'stbl' is positional: a missing or misplaced atom returns false, which
    // fails the whole parse. These steps are bounded by the end of the 'moov' bytes; only the
    // children of 'stbl' are bounded by their parent.
    constexpr uint32_t kTkhd = FourCC("tkhd"), kEdts = FourCC("edts"), kMdia = FourCC("mdia"), kMdhd = FourCC("mdhd"),
                       kHdlr = FourCC("hdlr"), kMinf = FourCC("minf"), kDinf = FourCC("dinf"), kStbl = FourCC("stbl");
    Atom tkhd;
    if (!AtomIn(base, trak.pos + 8, end, tkhd) || tkhd.type != kTkhd)
        return false;
    // This pointer, like mediaHeader and handler, skips the 8-byte atom header. mediaInfoHeader
    // and the table pointers keep it, so readers must use different offsets for the two groups.
    rec.trackHeader = base + tkhd.pos + 8;

    Atom at;
    if (!WalkTo(
            base, tkhd.End(), end, [&](uint32_t t) { return t == kEdts || t == kMdia; }, at))
        return false;
    if (at.type == kEdts) {
        Atom elst;
        // 16 bytes cover the atom header, the version and flags, and the entry count at offset 12,
        // which is read next.
        if (!AtomIn(base, at.pos + 8, end, elst) || elst.size < 16)
            return false;
        uint64_t count = BE32(base + elst.pos + 12);
        // The count is held in 64 bits so that the product cannot wrap. Two entries need 2 * 12 +
        // 16 = 40 bytes; a smaller 'elst' is refused before any entry pointer is formed.
        if (count * 12 + 16 > elst.size)
            return false;
        for (uint64_t i = 0; i < count; ++i)
            rec.edits.push_back(base + elst.pos + 16 + i * 12);
        // Starts at 'elst' itself, steps over what is left of 'edts' and so reaches the atoms that
        // follow it, among them 'mdia'.
        if (!WalkTo(
                base, elst.pos, end, [&](uint32_t t) { return t == kMdia; }, at))
            return false;
    }

    Atom mdhd, hdlr, minf;
    if (!AtomIn(base, at.pos + 8, end, mdhd) || mdhd.type != kMdhd)
        return false;
    if (!AtomIn(base, mdhd.End(), end, hdlr) || hdlr.type != kHdlr)
        return false;
    if (!AtomIn(base, hdlr.End(), end, minf) || minf.type != kMinf)
        return false;
    rec.mediaHeader = base + mdhd.pos + 8;
    rec.handler = base + hdlr.pos + 8;

    Atom mih, atA, dinf;
    if (!AtomIn(base, minf.pos + 8, end, mih) || !AtomIn(base, mih.End(), end, atA))
        return false;
    rec.mediaInfoHeader = base + mih.pos;
    // One atom may stand between the media information header and 'dinf'. If atA is not 'dinf'
    // already, the next atom has to be.
    if (atA.type == kDinf) {
        dinf = atA;
    } else if (!AtomIn(base, atA.End(), end, dinf) || dinf.type != kDinf) {
        return false;
    }
    rec.dataReferenceProbe = base + atA.End();
    Atom stbl;
    if (!AtomIn(base, dinf.End(), end, stbl) || stbl.type != kStbl)
        return false;
    // The probe is read as an atom: it lands on 'dinf' or 'stbl'.

    Atom child;
    uint64_t pos = stbl.pos + 8;
    // The tables may come in any order and unknown types are skipped. If a type occurs twice, the
    // later one replaces the earlier.
    while (AtomIn(base, pos, stbl.End(), child)) {
        const uint8_t* p = base + child.pos;
        switch (child.type) {
        case FourCC("stsd"): rec.sampleDescriptions = p; break;
        case FourCC("stts"): rec.timeToSample = p; break;
        case FourCC("stss"): rec.syncSamples = p; break;
        case FourCC("stsc"): rec.sampleToChunk = p; break;
        case FourCC("stsz"): rec.sampleSizes = p; break;
        case FourCC("stco"): rec.chunkOffsets = p; break;
        case FourCC("co64"): rec.chunkOffsets64 = p; break;
        default: break;
        }
        pos = child.End();
    }
    // 'stss' is not demanded, so syncSamples may stay null in an accepted track. Either form of
    // chunk offsets is enough, so code using the record must check which one is set.
    accepted = rec.sampleDescriptions && rec.timeToSample && rec.sampleToChunk && rec.sampleSizes &&
               (rec.chunkOffsets || rec.chunkOffsets64);
    outAfterStbl = stbl.End();
    return true;
}

} // namespace

void RaiseContract(std::string_view condition, std::string_view source, int line)
{
    zereviz::config::ContractViolation(true, condition, source, line);
}

const QTTrackAtoms& QTMooVAtom::Track(uint64_t inIndex) const
{
    // Tracks are numbered from 0, so an index equal to the number of tracks is already out of
    // range.
    Require(inIndex < tracks.size(), "inIndex < GetTrackCount()", "QTMooVAtom", __LINE__);
    return tracks[inIndex];
}

bool FindMovieHeader(const uint8_t* moov, uint32_t moovLength, const uint8_t*& outMvhd)
{
    if (moovLength < 9)
        return false;
    Atom a;
    // The walk starts at 8 to step past the header of 'moov' itself. The pointer handed back is
    // the start of the 'mvhd' atom, not its payload.
    if (!WalkTo(
            moov, 8, moovLength, [](uint32_t t) { return t == FourCC("mvhd"); }, a))
        return false;
    outMvhd = moov + a.pos;
    return true;
}

// Collects the tracks in file order. At least one 'trak' is required, and one without the needed
// tables makes the result false wherever it stands. On false, outTracks may already hold earlier
// tracks, so the caller must discard them.
bool ScanTracks(const uint8_t* moov, uint32_t moovLength, std::vector<QTTrackAtoms>& outTracks)
{
    constexpr uint32_t kTrak = FourCC("trak"), kUdta = FourCC("udta");
    const uint64_t end = moovLength;
    Atom trak;
    if (!WalkTo(
            moov, 8, end, [](uint32_t t) { return t == kTrak; }, trak))
        return false;
    for (;;) {
        QTTrackAtoms rec;
        uint64_t pos = 0;
        bool accepted = false;
        if (!ScanOneTrack(moov, end, trak, rec, pos, accepted))
            return false;
        // On to the next 'trak'; a 'udta' inside this 'trak' is the track's,
        // one after it (the movie's own) belongs to no track.
        Atom a;
        bool found = false;
        // Starts right after 'stbl' and runs on through the rest of this 'trak' into its siblings.
        // This works because the last child of a container ends where the container ends, so the
        // next header follows directly.
        while (AtomIn(moov, pos, end, a)) {
            if (a.type == kTrak) {
                found = true;
                break;
            }
            if (a.type == kUdta && a.pos < trak.End())
                ReadUserDataItems(moov, a, rec.userData);
            pos = a.End();
        }
        if (accepted)
            outTracks.push_back(std::move(rec));
        // No further 'trak' was met, either because the bytes ran out or because an atom was
        // malformed. The tracks found so far stand if this last one was accepted.
        if (!found)
            return accepted;
        if (!accepted)
            return false;
        // A following 'trak' with fewer than 8 bytes after its header has no room for a child
        // atom. It is ignored and the scan succeeds with the tracks already found.
        if (end - (a.pos + 8) < 8)
            return true;
        trak = a;
    }
}

void ReadMovieUserData(const uint8_t* moov, uint32_t moovLength, std::vector<QTUserDataItem>& outItems)
{
    Atom a;
    // Only the first 'udta' directly inside 'moov' is read. Having none leaves the list empty and
    // is no error.
    if (moovLength >= 9 && WalkTo(
                               moov, 8, moovLength, [](uint32_t t) { return t == FourCC("udta"); }, a))
        ReadUserDataItems(moov, a, outItems);
}

// ---- the parser ---------------------------------------------------------------------

QDR::Result QueryReaderOrMovie(QDR::QDRUnknown* self, const QDR::IID& iid, void** out)
{
    // The reader and the movie share one ID value, so this single test serves both.
    if (iid == Catalogue::kIID_IQTAtomReader || iid == QDR::QDRUnknown::kIID) {
        *out = self;
        // The caller receives a counted reference and has to release it. On refusal the output is
        // null and no count is taken.
        self->AddRef();
        return QDR::kSuccess;
    }
    *out = nullptr;
    return kResultNotSupported;
}

// The counter is shared by all readers and atomic, so readers may be destroyed on different
// threads.
QTAtomReader::~QTAtomReader() { sDestroyed.fetch_add(1); }

uint32_t QTAtomReader::DestroyedCount() { return sDestroyed.load(); }

void QTAtomReader::StartFresh()
{
    // A new block is made instead of emptying the old one, because a movie from an earlier parse
    // was given that block.
    mMoov = std::make_shared<QTMooVAtom>();
    mMoovLength = 0;
    mMvhd = nullptr;
    mTracks.clear();
    mUserData.clear();
}

// Both parse paths call this once the bytes are complete. It fills the members with pointers into
// those bytes, so the buffer must not be resized afterwards.
bool QTAtomReader::IndexMoov()
{
    const uint8_t* moov = mMoov->bytes.data();
    if (!FindMovieHeader(moov, mMoovLength, mMvhd))
        return false;
    if (!ScanTracks(moov, mMoovLength, mTracks))
        return false;
    ReadMovieUserData(moov, mMoovLength, mUserData);
    return true;
}

QDR::InterfaceRef<IQTMovie> QTAtomReader::HandOutMovie()
{
    QDR::InterfaceRef<IQTMovie> working(new QTMovie);
    // The index moves into the block that holds the bytes it points at, so the two travel together
    // to the movie.
    mMoov->mvhd = mMvhd;
    mMoov->tracks = std::move(mTracks);
    mMoov->userData = std::move(mUserData);
    // A moved-from vector has no guaranteed content; clearing makes both lists definitely empty.
    mTracks.clear();
    mUserData.clear();
    auto* movie = static_cast<QTMovie*>(working.Get());
    movie->SetMovieData(mMoov);
    return QDR::QueryInterfaceRef<IQTMovie>(movie);
}

int32_t QTAtomReader::ParseFile(zereviz::UTF16String inPath, QDR::InterfaceRef<IQTMovie>& outMovie)
{
    StartFresh();
    QDR::File file;
    if (file.Create(inPath, 1, 1, 8, 1, false) < 0)
        return kResultCannotOpen;
    // Closes the file on each of the returns below and also when something throws.
    struct Closer {
        QDR::File& f;
        ~Closer() { f.Close(); }
    } closer{file};

    uint64_t fileSize = 0;
    if (file.SizeOnDisk(fileSize) < 0 || fileSize < 8)
        return kResultBadFile;

    // Top-level scan: seek over every atom until 'moov'.
    uint64_t pos = 0;
    uint64_t length = 0;
    // Each pass reads a header at pos and seeks to pos + length. With a first atom of 32 bytes,
    // the next header is read at 32. Without a 'moov', the scan runs off the end, the read comes
    // up short and the result is kResultBadFile.
    for (;;) {
        uint8_t header[8];
        uint32_t got = 0;
        if (file.Read(header, 8, &got) < 0 || got < 8)
            return kResultBadFile;
        uint32_t sizeField = BE32(header);
        uint32_t type = BE32(header + 4);
        // Size 0 means the atom reaches to the end of the file, and size 1 means a 64-bit size
        // follows the type. That wide header takes 16 bytes, hence the minimum of 16 below.
        if (sizeField == 0) {
            length = fileSize - pos;
        } else if (sizeField == 1) {
            uint8_t wide[8];
            if (file.Read(wide, 8, &got) < 0 || got < 8)
                return kResultBadFile;
            length = BE64(wide);
            if (length < 16)
                return kResultBadFile;
        } else if (sizeField < 8) {
            return kResultBadFile;
        } else {
            length = sizeField;
        }
        // The comparison comes before the addition, so pos + length can neither wrap nor exceed
        // what the signed file position holds.
        if (length > uint64_t(INT64_MAX) - pos || file.SetFilePointer(int64_t(pos + length), QDR::File::kFromBegin) < 0)
            return kResultBadFile;
        if (type == FourCC("moov"))
            break;
        pos += length;
    }

    if (length < 9 || length > kMaxMoovLength)
        return kResultBadFile;
    mMoov->bytes.resize(size_t(length));
    uint32_t got = 0;
    // The scan has already moved past 'moov', so this seeks back and reads the atom whole, header
    // included. The index code relies on that when it starts at offset 8.
    if (file.SetFilePointer(int64_t(pos), QDR::File::kFromBegin) < 0 ||
        file.Read(mMoov->bytes.data(), uint32_t(length), &got) < 0 || got < length)
        return kResultBadFile;
    mMoovLength = uint32_t(length);
    mMoov->fileSize = fileSize;

    if (!IndexMoov())
        return kResultBadFile;
    QDR::InterfaceRef<IQTMovie> movie = HandOutMovie();
    if (!movie)
        throw QDR::NullInterfaceException();
    // Assigned only after everything has succeeded, so a failed parse leaves the caller's
    // reference as it was.
    outMovie = movie;
    return 0;
}

// ---- the asynchronous parse ------------------------------------------------------------

int32_t QTAtomReader::ParseFileAsync(zereviz::UTF16String inPath, int64_t inFileReference,
                                     const CwlThreadedWorkSuite2* inThreadedWorkSuite,
                                     const FwlAsyncFileReaderSuite1* inAsyncFileReaderSuite,
                                     const FwlStringSuite1* inStringSuite, QTParseAsyncCompletionFunction inCompletion)
{
    // Sets up the state for a chain of reads: IssueNextRead starts one, ReadDone passes its
    // outcome to OnRead, and OnRead either issues the next or completes. Failures in the chain
    // reach the caller through the completion function, not through the return value.
    StartFresh();
    Require(inThreadedWorkSuite != nullptr && inAsyncFileReaderSuite != nullptr && inStringSuite != nullptr &&
                !inCompletion.empty(),
            "inThreadedWorkSuite != NULL && inAsyncFileReaderSuite != NULL && inStringSuite != NULL && "
            "inQTParseAsyncCompletionFunction != NULL",
            "QTAtomReader", __LINE__);
    mThreadedWorkSuite = inThreadedWorkSuite;
    mAsyncFileReaderSuite = inAsyncFileReaderSuite;
    mStringSuite = inStringSuite;
    mCompletion = inCompletion;
    mFileReference = inFileReference;
    mPath = std::move(inPath);
    // Zeroed first because the result of the size query is ignored. A size of 0 makes the first
    // IssueNextRead finish with kResultBadFile.
    mFileSize = 0;
    (void)QDR::File::SizeOnDisk(mPath, mFileSize);
    mPosition = 0;
    mState = 0;
    IssueNextRead();
    return 0;
}

void QTAtomReader::IssueNextRead()
{
    int32_t result = 0;
    // State 0 reads atom headers and state 1 reads the whole 'moov'.
    if (mState == 0) {
        if (mPosition >= mFileSize || mFileSize - mPosition < 8)
            return Finish(kResultBadFile);
        // 16 bytes are requested so that one read also brings a 64-bit size, if there is one. The
        // context is a plain pointer, so the parser must stay alive until the completion has run.
        result =
            mAsyncFileReaderSuite->Read(mFileReference, int64_t(mPosition), 16, mHeader, &QTAtomReader::ReadDone, this);
    } else {
        // The length comes from the file, so it is held against the file size before memory is
        // taken for it. Testing it against mFileSize first keeps the subtraction from wrapping.
        if (mMoovLength < 9 || mMoovLength > kMaxMoovLength || mMoovLength > mFileSize ||
            mPosition > mFileSize - mMoovLength)
            return Finish(kResultBadFile);
        try {
            mMoov->bytes.resize(mMoovLength);
        } catch (const std::bad_alloc&) {
            return Finish(kResultNoMemory);
        }
        result = mAsyncFileReaderSuite->Read(mFileReference, int64_t(mPosition), mMoovLength, mMoov->bytes.data(),
                                             &QTAtomReader::ReadDone, this);
    }
    // A read that could not be started ends the parse here. On 0 no member is touched any more,
    // since the parser may be gone if the completion has already run.
    if (result != 0)
        Finish(result);
}

void QTAtomReader::ReadDone(int64_t, int32_t result, int64_t, void*, uint32_t bytesRead, uint32_t, void* context)
{
    if (context)
        static_cast<QTAtomReader*>(context)->OnRead(result, bytesRead);
}

void QTAtomReader::OnRead(int32_t result, uint32_t bytesRead)
{
    if (result != 0)
        return Finish(result);
    // Applies to both states. A header read near the end of the file that brings only 8 to 15
    // bytes is refused too.
    if (bytesRead < 16)
        return Finish(kResultBadFile);
    if (mState == 0) {
        uint32_t sizeField = BE32(mHeader);
        uint32_t type = BE32(mHeader + 4);
        uint64_t length = sizeField;
        if (sizeField == 1) {
            length = BE64(mHeader + 8);
            if (length < 16)
                return Finish(kResultBadFile);
        } else if (sizeField == 0) {
            length = mFileSize - mPosition;
        } else if (sizeField < 8) {
            return Finish(kResultBadFile);
        }
        if (type == FourCC("moov")) {
            // Must come before the narrowing: a length of 4294967312 would otherwise become 16.
            // mPosition stays at the start of 'moov', so the next read fetches the atom with its
            // header.
            if (length > kMaxMoovLength)
                return Finish(kResultMoovTooLarge);
            mMoovLength = uint32_t(length);
            mState = 1;
        } else {
            // Clamped to avoid wrapping. At position 100 in a file of 1000 bytes, a length of 5000
            // gives 1000, and the next IssueNextRead then finishes with kResultBadFile.
            mPosition = length > mFileSize - mPosition ? mFileSize : mPosition + length;
        }
        return IssueNextRead();
    }
    // A short read would leave the tail of the buffer without file data, so nothing is indexed
    // from it.
    if (bytesRead != mMoovLength)
        return Finish(kResultBadFile);
    mMoov->fileSize = mFileSize;
    if (!IndexMoov())
        return Finish(kResultBadFile);
    QDR::InterfaceRef<IQTMovie> movie = HandOutMovie();
    if (!movie)
        throw QDR::NullInterfaceException();
    Complete(0, std::move(movie));
}

// On failure the completion still gets a movie object, but one that was never given any data.
void QTAtomReader::Finish(int32_t code) { Complete(code, QDR::InterfaceRef<IQTMovie>(new QTMovie)); }

void QTAtomReader::Complete(int32_t code, QDR::InterfaceRef<IQTMovie> movie)
{
    // The completion may release this parser: nothing of it is touched after.
    QTParseAsyncCompletionFunction completion(mCompletion);
    // Cleared before the call, so a completion that starts another parse on this reader does not
    // lose its newly stored function.
    mCompletion.clear();
    completion(code, std::move(movie));
}

QDR::InterfaceRef<IQTAtomReader> MakeParser()
{
    // This reference holds the new object while the interface is queried and is dropped on return,
    // leaving the queried one to the caller.
    QDR::InterfaceRef<QDR::QDRUnknown> creation(static_cast<QDR::QDRUnknown*>(new QTAtomReader));
    return QDR::QueryInterfaceRef<IQTAtomReader>(creation.Get_NoThrow());
}

// ---- the movie summary block ------------------------------------------------------------

namespace {
int32_t LE32(const unsigned char* p)
{
    // Each byte is widened to unsigned before the shift, so a high top byte does not shift into a
    // sign bit. The bytes 38 04 00 00 (hex) give 1080.
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}
void PutLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
} // namespace

int GetVersion(unsigned char* inBlock) { return LE32(inBlock); }

int IsValidFile(unsigned char* inBlock, bool& outValid)
{
    // This flag is stored inverted, with 0 meaning valid, unlike the flags in bytes 5 to 7.
    outValid = inBlock[4] == 0;
    return 0;
}

int HasNativeVideo(unsigned char* inBlock, bool& outNative)
{
    outNative = inBlock[5] != 0;
    return 0;
}

int HasNativeAudio(unsigned char* inBlock, bool& outNative)
{
    outNative = inBlock[6] != 0;
    return 0;
}

int IsValidForMpegIn(unsigned char* inBlock, bool& outValid)
{
    // The version is compared as a signed number, so one with its top bit set counts as too old.
    // On refusal the output is not written; the other version checks behave the same way.
    if (LE32(inBlock) < 2)
        return -1;
    outValid = inBlock[7] != 0;
    return 0;
}

int GetDisplayHeight(unsigned char* inBlock, int& outHeight)
{
    if (LE32(inBlock) < 3)
        return -1;
    outHeight = LE32(inBlock + 8);
    return 0;
}

int GetFrameRate1000(unsigned char* inBlock, unsigned int& outRate)
{
    if (LE32(inBlock) < 4)
        return kResultBlockTooOld;
    outRate = uint32_t(LE32(inBlock + 12));
    return 0;
}

int WriteDataBlock(std::vector<unsigned char>& ioBlock, bool inValid, bool inNativeVideo, bool inNativeAudio,
                   bool inValidForMpegIn, int inDisplayHeight, unsigned int inFrameRate1000)
{
    // The resize also cuts a longer vector. All 16 bytes are overwritten below: version in 0 to 3,
    // flags in 4 to 7, height in 8 to 11 and rate in 12 to 15.
    if (ioBlock.size() != 16)
        ioBlock.resize(16, 0);
    unsigned char* p = ioBlock.data();
    // Version 4 is the lowest that every getter above accepts, so a block written here can be read
    // in full.
    PutLE32(p, 4);
    p[4] = inValid ? 0 : 1;
    p[5] = inNativeVideo ? 1 : 0;
    p[6] = inNativeAudio ? 1 : 0;
    p[7] = inValidForMpegIn ? 1 : 0;
    PutLE32(p + 8, uint32_t(inDisplayHeight));
    PutLE32(p + 12, inFrameRate1000);
    return 0;
}

} // namespace QT
