/*
 * Reads FLV files for the host: it walks the chain of tags into an index of VP6 video and MP3
 * sound entries, then decodes pictures and samples from that index on request. OpenFile comes
 * first and sets the point from which Scan starts; Scan extends the index in steps and resumes
 * where it stopped. GetFileInfo makes the first scan and fixes the size, rates and durations that
 * the picture and sound requests depend on. Those requests call Scan again when they run past the
 * indexed tags. CloseFile keeps the index for a later reopening, while DisposeFile drops it
 * together with the decoders.
 */
#include "FlvIn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Memory/Memory.h"
#include "QDR/StringUtils.h"
#include "importers/ImporterCommon.h"

namespace FlvIn {

namespace {

constexpr uint32_t kFileTypeFlv = IMPORT_FOURCC('F', 'L', 'V', ' ');
constexpr uint32_t kFormatFlags = 0xE008;
constexpr uint32_t kBgra = 0x61726762; // memory bytes "bgra"
// Codec numbers are the low four bits of a video payload's first byte. 15 and 14 stand for "not
// decided yet" and "given up"; the sound format uses them too, where they cannot clash with a real
// value because that one is masked with 0xF0.
constexpr int32_t kCodecUndecided = 15, kCodecUnusable = 14, kCodecVp6 = 4, kCodecVp6Alpha = 5;
// The sound format stays in the upper four bits, unshifted, so MP3 (format 2) reads as 0x20.
constexpr int32_t kAudioMp3 = 0x20;
constexpr int32_t kScanFailed = 2;
// A frame rate of 0 is reported as 29.97, so that is what the duration and
// the frame count divide by.
constexpr double kZeroRateStandIn = 30000.0 / 1001.0;

uint32_t BE24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// A reader over one payload: every read past the end fails.
struct Cursor {
    const uint8_t* p;
    size_t size;
    size_t at = 0;
    // Compares with what is left instead of adding n to the position, so a huge n cannot wrap.
    // This needs at <= size, which holds because each advance is preceded by this test.
    bool Has(size_t n) const { return n <= size - at; }
    bool U8(uint8_t& v)
    {
        if (!Has(1))
            return false;
        v = p[at++];
        return true;
    }
    bool U16(uint16_t& v)
    {
        if (!Has(2))
            return false;
        v = importers::BE16(p + at);
        at += 2;
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (!Has(4))
            return false;
        v = importers::BE32(p + at);
        at += 4;
        return true;
    }
    bool Double(double& v)
    {
        if (!Has(8))
            return false;
        // The bytes are gathered most significant first into an integer and then copied over as a
        // bit pattern, so the result does not depend on the machine's byte order.
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | p[at + size_t(i)];
        std::memcpy(&v, &bits, 8);
        at += 8;
        return true;
    }
    bool Skip(size_t n)
    {
        if (!Has(n))
            return false;
        at += n;
        return true;
    }
};

// A VP6 frame's place inside a video payload, both frames checked to lie in it.
struct Frames {
    // Offsets count from the payload's first byte. The alpha pair stays 0 for the codec without
    // alpha.
    size_t colour = 0, colourLength = 0, alpha = 0, alphaLength = 0;
};
// The plain codec has two bytes before its frame. The alpha codec has five, the last three giving
// the alpha frame's distance from byte 5. With 105 bytes and a distance of 60, colour starts at 5
// and alpha at 65 with 40 bytes. The colour length is 100, since it runs to the payload's end and
// takes in the alpha bytes.
bool LocateFrames(const uint8_t* payload, size_t size, int32_t codec, Frames& f)
{
    if (codec == kCodecVp6) {
        if (size < 2)
            return false;
        f.colour = 2;
        f.colourLength = size - 2;
        return true;
    }
    if (size < 5)
        return false;
    const size_t alphaOffset = BE24(payload + 2);
    // size is at least 5 here, so the subtraction cannot wrap. A distance equal to size - 5 passes
    // and gives an alpha length of 0.
    if (alphaOffset > size - 5)
        return false;
    f.colour = 5;
    f.colourLength = size - 5;
    f.alpha = 5 + alphaOffset;
    f.alphaLength = size - f.alpha;
    return true;
}

// Frames per second as value / scale. The code is the time suite's constant for that rate, or 0
// where there is none and GetFileInfo must work out the frame's length itself.
struct Rate {
    uint32_t value, scale;
    int32_t code;
};
// Takes frames per second times 1000. Only exact matches get a suite constant; 12.5 frames a
// second arrives as 12500 and falls to the default as 12500 / 1000 with code 0.
Rate RateFor(int64_t f)
{
    switch (f) {
    case 0:
    case 29970: return {30000, 1001, kCwlRate_2997};
    case 23976: return {24000, 1001, kCwlRate_23976};
    case 24000: return {24, 1, kCwlRate_24};
    case 25000: return {25, 1, kCwlRate_25};
    case 30000: return {30, 1, kCwlRate_30};
    case 50000: return {50, 1, kCwlRate_50};
    case 59940: return {60000, 1001, kCwlRate_5994};
    case 60000: return {60, 1, kCwlRate_60};
    default: return {uint32_t(std::clamp<int64_t>(f, 0, UINT32_MAX)), 1000, 0};
    }
}

// A double from file data as a whole number: truncated, saturated at the
// ends of the range, NaN as 0 (a plain cast of such values is undefined).
int64_t SaturatedInt64(double v)
{
    // Only NaN differs from itself.
    if (!(v == v))
        return 0;
    // 9.2e18 lies a little below 2^63, so whatever passes both range tests fits the cast at the
    // end.
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return int64_t(v);
}

// The samples of the MPEG audio frames one after another in [p, p + n),
// the last one counted though cut; at least one frame's.
int64_t MpegAudioSamples(const uint8_t* p, size_t n)
{
    // These are the MPEG-1 rates. The walk below halves them for MPEG-2 and quarters them for
    // MPEG-2.5.
    static const int kRates[3] = {44100, 48000, 32000};
    // Kilobits per second by version group, layer and header index. There is no column for index
    // 15, so the header test has to refuse it before the lookup.
    static const int kBitrates[2][3][15] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                             {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                             {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                            {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                             {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                             {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    int64_t samples = 0;
    // Starting at 1152 makes input without a readable header count as one full frame, which is
    // also what an empty payload yields.
    int64_t most = 1152;
    for (size_t at = 0; at + 4 <= n;) {
        const uint8_t* h = p + at;
        // The version bits mean 3 for MPEG-1, 2 for MPEG-2, 0 for MPEG-2.5 and 1 for reserved. The
        // layer bits run backwards, so 3 becomes layer 1 and the reserved 0 becomes 4.
        const int version = (h[1] >> 3) & 3, layer = 4 - ((h[1] >> 1) & 3);
        const int bitrate = h[2] >> 4, rate = (h[2] >> 2) & 3;
        // Bitrate index 0 means free format, whose frame length cannot be computed from the
        // header, so the count ends there as it does at lost sync.
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || layer == 4 || bitrate == 0 || bitrate == 15 ||
            rate == 3)
            break;
        const bool mpeg1 = version == 3;
        const int hz = kRates[rate] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        const int kbps = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrate];
        const int pad = (h[2] >> 1) & 1;
        const int frame = layer == 1 ? 384 : layer == 3 && !mpeg1 ? 576 : 1152;
        const size_t bytes =
            layer == 1 ? size_t((12000 * kbps / hz + pad) * 4) : size_t(frame / 8 * 1000 * kbps / hz + pad);
        samples += frame;
        most = frame;
        // A step shorter than the header would read the same bytes again, and a step of 0 would
        // never end the loop.
        if (bytes < 4)
            break;
        at += bytes;
    }
    return std::max<int64_t>(samples, most);
}

} // namespace

// Expects a string naming the data and then an array of named values. Malformed input ends the
// walk quietly, and values already stored in meta stay. Nothing is cleared on entry, so a second
// metadata tag adds to the first: the last valid rate and duration win, but the smallest width and
// height.
void ParseMetaData(const uint8_t* data, size_t size, MetaData& meta)
{
    Cursor c{data, size};
    uint8_t marker = 0;
    uint16_t length = 0;
    if (!c.U8(marker) || marker != 2 || !c.U16(length) || !c.Has(length))
        return;
    static constexpr char kName[] = "onMetaData";
    // Only the first ten characters are compared, so a longer name that starts the same way
    // passes; the skip below then uses the full stated length.
    if (length < sizeof kName - 1 || std::memcmp(data + c.at, kName, sizeof kName - 1) != 0)
        return;
    c.Skip(length);
    uint32_t count = 0;
    if (!c.U8(marker) || marker != 8 || !c.U32(count))
        return;
    // A size or rate that is not a positive number is no size or rate:
    // it would be reported as such, or divided by.
    auto take = [](int32_t& field, double v) {
        // Written as a negated range so that NaN fails too. The upper bound is 2^31, which keeps
        // the cast to int32_t defined.
        if (!(v >= 1.0 && v < 2147483648.0))
            return;
        const int32_t n = int32_t(v);
        // 0 means not set yet; after that the smallest value stays. 641.7 is stored as 641, a
        // later 640 replaces it, and a later 720 does not.
        if (field == 0 || n < field)
            field = n;
    };
    auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
    // The count comes from the file but sizes nothing. If it claims more entries than there are,
    // the first failing read ends the loop.
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t keyLength = 0;
        if (!c.U16(keyLength) || !c.Has(keyLength))
            return;
        // A view into the payload, not a copy; it is used only within this pass of the loop.
        const std::string_view key(reinterpret_cast<const char*>(data + c.at), keyLength);
        c.Skip(keyLength);
        uint8_t type = 0;
        if (!c.U8(type))
            return;
        if (type == 0) {
            double v = 0.0;
            if (!c.Double(v))
                return;
            if (key == "framerate" && positive(v))
                meta.frameRate = v;
            else if (key == "duration" && positive(v))
                meta.duration = v;
            else if (key == "width")
                take(meta.width, v);
            else if (key == "height")
                take(meta.height, v);
            continue;
        }
        bool ok = false;
        uint16_t n = 0;
        // Values that are not numbers must be stepped over by their exact length, or the next key
        // would be read from the wrong place. A string brings its own 16-bit length, and a date
        // takes eight bytes plus two for the zone. Nested values and other types end the walk.
        switch (type) {
        case 1: ok = c.Skip(1); break;
        case 2: ok = c.U16(n) && c.Skip(n); break;
        case 7: ok = c.Skip(2); break;
        case 11: ok = c.Skip(10); break;
        default: return;
        }
        if (!ok)
            return;
    }
}

FlvIn::FlvIn() = default;

// These handles are raw, and each is null unless the scan or playback came to need it. DisposeFile
// nulls what it frees, so nothing is released twice here.
FlvIn::~FlvIn()
{
    if (mAlpha)
        Vp6Destroy(mAlpha);
    if (mMain)
        Vp6Destroy(mMain);
    if (mMp3)
        mp3::CloseDecoder(mMp3);
    if (mInput)
        CwlDisposePtr(reinterpret_cast<CwlPtr>(mInput));
}

// The result is the same with or without a record; a null one just gets no capabilities.
int32_t FlvIn::Initialize(void* info)
{
    if (auto* rec = static_cast<ImportInitRecord*>(info)) {
        // Capability words at +0x10, +0x14, +0x30, +0x34, +0x38, +0x44.
        rec->capability[3] = 1;
        rec->capability[4] = 0;
        rec->capability[11] = 0;
        rec->capability[12] = 1;
        rec->capability[13] = 0;
        rec->capability[16] = 0;
    }
    return kImportResultStartup;
}

int32_t FlvIn::Shutdown() { return 0; }

int32_t FlvIn::DescribeFormat(QDR::Module*, importStdParms*, void* index, void* record)
{
    auto* rec = static_cast<ImportFormatRecord*>(record);
    // The index arrives as a pointer-sized number. There is one format, so any index but 0 is
    // refused.
    if (reinterpret_cast<intptr_t>(index) != 0 || !rec)
        return kImportResultBadIndex;
    rec->fileType = kFileTypeFlv;
    rec->flags = kFormatFlags;
    importers::CopyNarrowText(rec->name, sizeof rec->name,
                              importers::LocalizedNarrow("$$$/Framewell/Importers/FlvIn/Name=FLV"));
    importers::CopyNarrowText(rec->shortName, sizeof rec->shortName,
                              importers::LocalizedNarrow("$$$/Framewell/Importers/FlvIn/ShortName=FLV "));
    std::memset(rec->extensions, 0, sizeof rec->extensions);
    // Five bytes: the three letters, the written zero and the literal's own terminator. The list
    // therefore ends with an empty string.
    std::memcpy(rec->extensions, "flv\0", 5);
    return 0;
}

// Gives back the suites that OpenFile acquired, under the same names and versions. Each pointer is
// nulled whether or not it could be released, so a second call releases nothing, and users of a
// suite must test its pointer first.
void FlvIn::ReleaseSuites()
{
    HBBasicSuite* basic = importers::GetBasicSuite(GetStdParms());
    auto release = [&](const void*& suite, const char* name, int32_t version) {
        if (suite && basic && basic->ReleaseSuite)
            basic->ReleaseSuite(name, version);
        suite = nullptr;
    };
    release(reinterpret_cast<const void*&>(mTimeSuite), kCwlTimeSuite, 1);
    release(reinterpret_cast<const void*&>(mCacheSuite), kCwlVOviCacheSuite, 3);
    release(reinterpret_cast<const void*&>(mCreatorSuite), kCwlVOviCreator2Suite, 3);
    release(reinterpret_cast<const void*&>(mVOviSuite), kCwlVOviSuite, 1);
}

// Drops what was learned from the tags when the file has changed on disk. The scan position needs
// no reset here: with mHeaderParsed false, OpenFile runs ParseHeader, which sets it.
void FlvIn::ForgetIndex()
{
    mHeaderParsed = false;
    mScanComplete = false;
    mVideo.clear();
    mAudioIndex.clear();
    mLastDecoded = -1;
}

// A file reopened with the same modification time keeps its index and scan position, so closing
// and opening again costs no new scan. Failures to open or parse leave -1 in the host's slot and
// give the suites back.
int32_t FlvIn::OpenFile(void* fileRef, void* accessRecord)
{
    auto* access = static_cast<ImportFileAccessRecord*>(accessRecord);
    if (!access || !access->path)
        return kImportResultBadFile;
    if (HBBasicSuite* basic = importers::GetBasicSuite(GetStdParms())) {
        mTimeSuite = static_cast<const CwlTimeSuite1*>(importers::AcquireSuite(basic, kCwlTimeSuite, 1));
        mCacheSuite = static_cast<const CwlVOviCacheSuite3*>(importers::AcquireSuite(basic, kCwlVOviCacheSuite, 3));
        mCreatorSuite =
            static_cast<const CwlVOviCreator2Suite3*>(importers::AcquireSuite(basic, kCwlVOviCreator2Suite, 3));
        mVOviSuite = static_cast<const CwlVOviSuite1*>(importers::AcquireSuite(basic, kCwlVOviSuite, 1));
    }
    auto file = std::unique_ptr<QDR::File>(new (std::nothrow) QDR::File());
    if (!file)
        return kImportResultMemory;
    mPath = zereviz::UTF16String(access->path);
    const uint32_t mode = access->openMode == 1 ? QDR::File::kAccessReadWrite : QDR::File::kAccessRead;
    if (file->Create(mPath, mode, mode, QDR::File::kOpenExisting, 1, false) != QDR::kSuccess ||
        file->SizeOnDisk(mFileSize) != QDR::kSuccess) {
        importers::StoreSlot(fileRef, -1);
        ReleaseSuites();
        return kImportResultBadFile;
    }
    mFile = std::move(file);
    // The slot holds a bare pointer for the host; mFile stays the owner. CloseFile puts -1 back
    // when that pointer dies.
    importers::StoreSlot(fileRef, int64_t(reinterpret_cast<intptr_t>(mFile.get())));
    int64_t time = 0;
    QDR::File::GetLastModificationTime(mPath, time);
    // A stored time of 0 means there was no earlier open. CloseFile stores the time as well, so
    // what counts here is a change since the last close.
    if (mModificationTime != 0 && time != mModificationTime)
        ForgetIndex();
    mModificationTime = time;
    if (!mHeaderParsed) {
        if (ParseHeader() != 0) {
            mFile->Close();
            mFile.reset();
            importers::StoreSlot(fileRef, -1);
            ReleaseSuites();
            return kImportResultBadFile;
        }
        mOpenValue = access->fileKey;
        mHeaderParsed = true;
    }
    return 0;
}

// All positioned reads of the file go through here. The range is checked by subtraction before
// seeking, so large sizes from the file cannot wrap, and a short read counts as failure. Each call
// seeks for itself, so callers need not care where the last read ended.
bool FlvIn::ReadAt(int64_t offset, void* buffer, uint32_t count)
{
    if (!mFile || offset < 0 || uint64_t(offset) > mFileSize || count > mFileSize - uint64_t(offset))
        return false;
    uint32_t got = 0;
    return mFile->SetFilePointer(offset, QDR::File::kFromBegin) == QDR::kSuccess &&
           mFile->Read(buffer, count, &got) == QDR::kSuccess && got == count;
}

int32_t FlvIn::ParseHeader()
{
    uint8_t header[9];
    if (!ReadAt(0, header, 9) || std::memcmp(header, "FLV", 3) != 0)
        return kScanFailed;
    // The header's last four bytes say where the body starts, normally 9. That is the first
    // tag-size field, the spot where Scan expects to begin.
    mScanPosition = importers::BE32(header + 5);
    mScanComplete = false;
    // The last video timestamp and the last MP3 tag, walking back from the
    // end over the tag-size fields (a few tags past the video's for the
    // sound's).
    mLastVideoTimestampKnown = false;
    mLastAudioKnown = false;
    // Each tag is followed by four bytes giving its size with its 11-byte header. In a file of
    // 1000 bytes the last field is at 996; if it holds 111, the tag starts at 885 and the field
    // before it is at 881.
    int64_t sizeField = int64_t(mFileSize) - 4;
    // The limit of 64 counts from the last video tag itself. Until one is met, only a bad size, a
    // failed read or the start of the file ends the walk.
    for (int afterVideo = 0; sizeField >= 0 && afterVideo < 64 && !(mLastVideoTimestampKnown && mLastAudioKnown);) {
        uint8_t b[4];
        if (!ReadAt(sizeField, b, 4))
            break;
        const uint32_t s = importers::BE32(b);
        // The field in front of the first tag holds 0, which ends the walk there. A size reaching
        // back past the file's start ends it too. Neither is an error: the two known flags tell
        // what was found.
        if (s == 0 || int64_t(s) > sizeField)
            break;
        const int64_t tag = sizeField - s;
        // Eleven header bytes, and room for the payload's first byte, which is read only for a
        // sound tag.
        uint8_t t[12];
        if (!ReadAt(tag, t, 11))
            break;
        // The time's low 24 bits come first and its top byte follows them: bytes 00 00 10 01 give
        // 0x01000010 milliseconds.
        const uint32_t timestamp = BE24(t + 4) | uint32_t(t[7]) << 24;
        const uint32_t dataSize = BE24(t + 1);
        if ((t[0] & 0x1F) == 9 && !mLastVideoTimestampKnown) {
            mLastVideoTimestamp = timestamp;
            mLastVideoTimestampKnown = true;
        } else if ((t[0] & 0x1F) == 8 && !mLastAudioKnown && dataSize > 1 && int64_t(dataSize) + 11 <= s &&
                   ReadAt(tag + 11, t + 11, 1) && (t[11] & 0xF0) == kAudioMp3) {
            // Same form as the entries Scan makes: the format byte is left out of both the size
            // and the offset.
            mLastAudio = {timestamp, dataSize - 1, tag + 12};
            mLastAudioKnown = true;
        }
        if (mLastVideoTimestampKnown)
            ++afterVideo;
        sizeField = tag - 4;
    }
    return 0;
}

// Indexes tags from mScanPosition on. A limit of 0 goes to the end of the file; otherwise the call
// stops after that many video tags. After a stop at the limit the position rests on a tag-size
// field, ready for the next call. Damage returns kScanFailed once and marks the scan complete, so
// later calls return 0 and the entries gathered so far stand.
int32_t FlvIn::Scan(uint32_t videoLimit)
{
    if (mScanComplete)
        return 0;
    const size_t audioBefore = mAudioIndex.size();
    // Carried over from the last entry, so that frames following a pause in the scan still point
    // to their key frame.
    uint32_t currentKey = mVideo.empty() ? 0 : mVideo.back().keyFrame;
    uint32_t videoTags = 0;
    int64_t pos = mScanPosition;
    auto fail = [&] {
        mScanComplete = true;
        mScanPosition = pos;
        return kScanFailed;
    };
    std::vector<uint8_t> payload;
    for (;;) {
        uint8_t sizeField[4];
        // The size field is only stepped over, as the walk forward uses each tag's own data size.
        // A file that ends right after this field has ended normally; one that ends before or
        // inside it is damaged.
        if (!ReadAt(pos, sizeField, 4))
            return fail();
        pos += 4;
        uint8_t h[12];
        if (uint64_t(pos) == mFileSize) {
            mScanComplete = true;
            break;
        }
        if (!ReadAt(pos, h, 12)) {
            // A truncated last tag ends the file where the last whole tag did.
            mScanComplete = true;
            break;
        }
        const uint8_t type = h[0] & 0x1F;
        const uint32_t dataSize = BE24(h + 1);
        const uint32_t timestamp = BE24(h + 4) | uint32_t(h[7]) << 24;
        // The payload's first byte. When the payload is empty this byte belongs to the next size
        // field, so the branches below test dataSize before acting on it.
        const uint8_t flags = h[11];
        // p is the payload's second byte. Sound entries start there, while video entries start at
        // p - 1 because LocateFrames expects the flags byte.
        const int64_t p = pos + 12;
        // Tag sizes are file data: a payload past the file's end is never
        // read or allocated for.
        if (dataSize > 0 && uint64_t(p - 1) + dataSize > mFileSize) {
            mScanComplete = true;
            break;
        }
        // The next size field. A tag at 13 with 100 bytes has its payload at 24, p at 25 and its
        // end at 124.
        const int64_t end = dataSize == 0 ? p - 1 : p - 1 + dataSize;
        bool stop = false;
        if (type == 8) {
            // The first sound tag with content settles the format for the whole file.
            if (mAudioFormat == kCodecUndecided && dataSize != 0)
                mAudioFormat = flags & 0xF0;
            if (mAudioFormat == kAudioMp3 && dataSize != 0)
                mAudioIndex.push_back({timestamp, dataSize - 1, p});
        } else if (type == 9) {
            // The upper four bits are the frame type, 1 for a key frame and 2 for an inter frame:
            // 0x14 is a VP6 key frame and 0x24 an inter frame.
            const bool key = (flags & 0x10) != 0;
            // The codec is settled by a key frame with content. Video tags met before that are
            // passed over, since nothing could be decoded from them.
            if (key && mCodec == kCodecUndecided && dataSize != 0) {
                mCodec = flags & 0x0F;
                if (mCodec == kCodecVp6 || mCodec == kCodecVp6Alpha) {
                    if (mCodec == kCodecVp6Alpha)
                        mAlpha = Vp6Create();
                    mMain = Vp6Create();
                    if (!mMain || (mCodec == kCodecVp6Alpha && !mAlpha)) {
                        mCodec = kCodecUnusable;
                    } else {
                        payload.resize(dataSize);
                        Frames f;
                        int32_t w = 0, ht = 0;
                        if (!ReadAt(p - 1, payload.data(), dataSize) ||
                            !LocateFrames(payload.data(), dataSize, mCodec, f))
                            return fail();
                        // With alpha, the size is taken from the alpha frame.
                        const size_t at = mCodec == kCodecVp6 ? f.colour : f.alpha;
                        const size_t length = mCodec == kCodecVp6 ? f.colourLength : f.alphaLength;
                        if (Vp6PeekSize(mMain, payload.data() + at, int32_t(length), &w, &ht) != 0)
                            return fail();
                        // 0 means not known yet; otherwise the smaller value stays. The metadata
                        // branch below follows the same rule, so it does not matter which of the
                        // two tags comes first.
                        if (mWidth == 0 || w < mWidth)
                            mWidth = w;
                        if (mHeight == 0 || ht < mHeight)
                            mHeight = ht;
                    }
                } else {
                    mCodec = kCodecUnusable;
                }
            }
            if ((mCodec == kCodecVp6 || mCodec == kCodecVp6Alpha) && dataSize != 0) {
                // Taken before the entry is added, so a key frame points to itself. With key
                // frames at entries 0 and 12, entry 15 holds 12.
                if (key)
                    currentKey = uint32_t(mVideo.size());
                mVideo.push_back({timestamp, dataSize, p - 1, currentKey});
            }
            // Counts empty and undecodable video tags as well, so the limit bounds the work of a
            // call, not the number of entries it adds.
            ++videoTags;
            stop = videoLimit != 0 && videoTags == videoLimit;
        } else if (type == 18) {
            payload.resize(dataSize);
            if (dataSize && !ReadAt(p - 1, payload.data(), dataSize))
                return fail();
            ParseMetaData(payload.data(), dataSize, mMeta);
            if (mMeta.width && (mWidth == 0 || mMeta.width < mWidth))
                mWidth = mMeta.width;
            if (mMeta.height && (mHeight == 0 || mMeta.height < mHeight))
                mHeight = mMeta.height;
        } else if (type != 20) {
            // Type 20 is stepped over; any other unknown type ends the index here without an
            // error.
            mScanComplete = true;
            break;
        }
        // Moved on before the stop is honoured, or the next call would index this tag a second
        // time.
        pos = end;
        if (stop)
            break;
    }
    mScanPosition = pos;
    // Waits until the walk is over because the decoder may need bytes from several entries. It
    // runs when the first sound entries appear, which may be in a later call.
    if (mAudioFormat == kAudioMp3 && audioBefore == 0 && !mAudioIndex.empty() && !mMp3)
        OpenMp3Stream();
    return 0;
}

// Opens the decoder on the first 1024 bytes of sound, then on 2048 and 4096 if it asks for more.
// On failure it empties the sound index and marks the format unusable, so the file counts as
// having no sound; ResetAudioStream relies on the empty index to notice this. mMp3 must be null on
// entry, as it is overwritten.
void FlvIn::OpenMp3Stream()
{
    for (int32_t n = 1024; n <= 4096; n *= 2) {
        std::vector<uint8_t> bytes;
        bytes.reserve(size_t(n));
        for (const AudioEntry& e : mAudioIndex) {
            if (bytes.size() >= size_t(n))
                break;
            // The last entry is cut to fill the buffer exactly: with entries of 417 bytes and a
            // goal of 1024, the pieces are 417, 417 and 190.
            const uint32_t take = uint32_t(std::min<size_t>(e.size, size_t(n) - bytes.size()));
            const size_t at = bytes.size();
            bytes.resize(at + take);
            if (take && !ReadAt(e.offset, bytes.data() + at, take)) {
                // Drops the space reserved for the failed read and tries with the bytes already
                // gathered.
                bytes.resize(at);
                break;
            }
        }
        mp3::Decoder* d = nullptr;
        int32_t r = mp3::OpenDecoder(&d);
        if (r == 0)
            r = mp3::InitDecoder(d, bytes.data(), int32_t(bytes.size()));
        if (r == 0) {
            int32_t channels = 0, rate = 0;
            mp3::GetStreamInfo(d, &channels, &rate);
            mMp3 = d;
            mChannels = channels;
            mSampleRate = rate;
            return;
        }
        if (d)
            mp3::CloseDecoder(d);
        // Only a request for more data is worth a longer attempt.
        if (r != mp3::kDecNeedMore)
            break;
    }
    mAudioFormat = kCodecUnusable;
    mAudioIndex.clear();
}

// Milliseconds since the first entry. Both times are widened to signed first, so an entry stamped
// earlier than the first gives a negative number instead of wrapping. The index must not be empty.
int64_t FlvIn::RelativeTime(size_t index) const
{
    return int64_t(mVideo[index].timestamp) - int64_t(mVideo[0].timestamp);
}

// The seconds of sound from the first MP3 tag to the end of the last: the
// span of their times and the last one's frames. The last is the scan's
// where the scan is complete, else the one found from the file's end;
// without either the whole file is scanned.
double FlvIn::HeldSoundSeconds()
{
    if (!mScanComplete && !mLastAudioKnown)
        Scan(0); // a damaged tag ends the scan: the tags before it stand
    // Tested after the scan, which may have been what filled the index or set the sample rate.
    if (mAudioIndex.empty() || mSampleRate <= 0.0)
        return 0.0;
    const AudioEntry last = mScanComplete || !mLastAudioKnown ? mAudioIndex.back() : mLastAudio;
    // At most 1 MiB of the last payload is examined, so a huge tag size costs no more than that.
    std::vector<uint8_t> payload(std::min<uint32_t>(last.size, 1u << 20));
    if (!ReadAt(last.offset, payload.data(), uint32_t(payload.size())))
        payload.clear();
    const double span = double(int64_t(last.timestamp) - int64_t(mAudioIndex.front().timestamp)) / 1000.0;
    // From a first tag at 0 ms and a last at 9978 ms holding one frame of 1152 samples at 44100
    // Hz, this gives 9.978 + 0.026, about 10.004 seconds. Tags out of order count as a span of 0,
    // and an unreadable last payload still adds one frame.
    return std::max(0.0, span) + double(MpegAudioSamples(payload.data(), payload.size())) / mSampleRate;
}

// Describes the file from its first 500 video tags and estimates the rest, so a long file opens
// without a full scan. It also sets the frame duration and tick rate that ReadFrame needs and the
// sound buffer that ReadAudio needs, so it has to run before either.
int32_t FlvIn::GetFileInfo(void*, void* infoRecord)
{
    auto* info = static_cast<ImportFileInfoRecord*>(infoRecord);
    if (!info || !mFile)
        return kImportResultBadFile;
    if (const int32_t r = Scan(500))
        return r;
    const bool vp6 = mCodec == kCodecVp6 || mCodec == kCodecVp6Alpha;
    const size_t n = mVideo.size();
    mFrameRate = mMeta.frameRate;
    mDuration = mMeta.duration;
    if (n > 1 && mVideo.back().timestamp > mVideo.front().timestamp) {
        // n entries span n - 1 intervals: 500 entries over 19960 ms give 499000 / 19960 = 25
        // frames a second. A stated rate within 5 % of itself is kept, so 24 survives a measured
        // 25 (4.2 % off), while 30 (16.7 % off) is replaced.
        const double measured = double(n - 1) * 1000.0 / double(mVideo.back().timestamp - mVideo.front().timestamp);
        if (mFrameRate == 0.0 || std::abs((mFrameRate - measured) / mFrameRate) > 0.05)
            mFrameRate = measured;
    }
    const double rate = mFrameRate > 0.0 ? mFrameRate : kZeroRateStandIn;
    int64_t frames = int64_t(n);
    if (!mScanComplete && vp6 && n > 0) {
        if (mLastVideoTimestampKnown) {
            // The last time marks where the last frame starts, so one frame's length is added:
            // 59.96 s at 25 frames a second becomes 60 s.
            mDuration = double(int64_t(mLastVideoTimestamp) - int64_t(mVideo.front().timestamp)) / 1000.0 + 1.0 / rate;
        } else if (mDuration == 0.0) {
            // Neither the file's end nor the metadata gave a length, so the whole file is indexed,
            // and the exact count is used below instead of an estimate.
            if (const int32_t r = Scan(0))
                return r;
            mDuration = double(mVideo.back().timestamp - mVideo.front().timestamp) / 1000.0;
        }
        if (!mScanComplete)
            frames = std::min<int64_t>(SaturatedInt64(std::ceil(std::max(0.0, rate * mDuration))), UINT32_MAX);
        else
            frames = int64_t(mVideo.size());
    }
    if (n > 0) {
        info->hasVideo = 1;
        info->width = mWidth;
        info->height = mHeight;
        info->depth = 32;
        info->subType = kFileTypeFlv;
        info->fieldType = 0;
        info->alphaType = mCodec == kCodecVp6Alpha ? 2 : 5;
        info->pixelAspectNum = mPixelAspectNum;
        info->pixelAspectDen = mPixelAspectDen;
        info->isStill = 0;
        info->stillKind = 0;
        info->reserved54 = 1;
        info->reserved70 = 0;
        info->reserved206[0] = 0;
        const Rate r = RateFor(SaturatedInt64(mFrameRate * 1000.0));
        info->videoScale = r.value;
        info->videoSampleSize = r.scale;
        // Stays 0 without the time suite, and ReadFrame then refuses to work.
        mTicksPerSecond = 0;
        if (mTimeSuite && mTimeSuite->GetTicksPerSecond)
            mTimeSuite->GetTicksPerSecond(&mTicksPerSecond);
        // The suite supplies the frame length for rates it knows. Others divide before
        // multiplying, which keeps the product small at the cost of the remainder.
        if (r.code && mTimeSuite && mTimeSuite->GetTicksPerFrame)
            mTimeSuite->GetTicksPerFrame(r.code, &mFrameDuration);
        else if (r.value)
            mFrameDuration = (mTicksPerSecond / int64_t(r.value)) * int64_t(r.scale);
        // Counted in units of 1 / value second: 100 frames at 30000 / 1001 make 100100.
        info->videoDuration = uint32_t(int64_t(r.scale) * frames);
    } else if (mCodec == kCodecUnusable) {
        // Video that cannot be decoded refuses the file at this point, before its sound is
        // considered.
        return kImportResultUnsupportedCompression;
    }
    if (!mAudioIndex.empty()) {
        double duration = mDuration;
        if (duration == 0.0) {
            if (const int32_t r = Scan(0))
                return r;
            if (!mAudioIndex.empty())
                duration = double(mAudioIndex.back().timestamp - mAudioIndex.front().timestamp) / 1000.0;
        } else {
            // A stated duration is held to the sound the tags hold; past
            // them there would only be silence.
            duration = std::min(duration, HeldSoundSeconds());
        }
        // In sample frames, one for all channels together. ReadAudio fills anything asked for
        // beyond it with silence.
        const int64_t length = SaturatedInt64(mSampleRate * duration);
        info->hasAudio = 1;
        info->audioChannels = mChannels;
        info->audioSampleRate = float(mSampleRate);
        info->audioSampleType = kImportSample_Compressed;
        info->audioAccess = 1;
        info->audioDuration = length;
        // The lower bound of 0 keeps a negative channel count from turning into a huge unsigned
        // one.
        mAudio.SetChannels(uint32_t(std::max(mChannels, 0)), uint32_t(std::max(mChannels, 0)));
        mAudio.bytesPerSample = 4;
        mAudio.totalFrames = length;
        mAudio.SizeBuffers(32768);
        mAudio.restartFlags = 1;
        mAudio.sampleType = importers::SampleConverter::kFloat32LE;
        // ReadAudio passes this object along when it refills, and ReadFrames casts it back.
        // ReadAudio also refuses to run until this pointer is set.
        mAudio.readFrames = &FlvIn::ReadFrames;
    }
    if (!info->hasVideo && !info->hasAudio)
        return kImportResultZeroSize;
    return 0;
}

// The size comes from the scan, so it is meaningful only after GetFileInfo.
int32_t FlvIn::GetPreferredSize(void* record)
{
    auto* rec = static_cast<ImportFrameSizeRecord*>(record);
    rec->width = mWidth;
    rec->height = mHeight;
    return 0;
}

int32_t FlvIn::DescribePixelFormat(void* index, uint32_t* code)
{
    if (reinterpret_cast<intptr_t>(index) != 0)
        return kImportResultBadIndex;
    std::memcpy(code, &kBgra, 4);
    return 0;
}

// Feeds one entry to the decoder. Entries must arrive in order from a key frame, as each inter
// frame builds on the one before; ReadFrame sees to that. target is null for frames decoded only
// to reach a later one.
int32_t FlvIn::DecodeEntry(size_t index, const Vp6OutputTarget* target)
{
    const VideoEntry& e = mVideo[index];
    std::vector<uint8_t> payload(e.size);
    Frames f;
    if (!ReadAt(e.offset, payload.data(), e.size) || !LocateFrames(payload.data(), e.size, mCodec, f))
        return kImportResultNoSuite;
    if (mCodec == kCodecVp6Alpha) {
        // The alpha picture must be decoded and attached before the colour frame is fetched below,
        // since that fetch writes the finished picture.
        if (Vp6Decode(mAlpha, payload.data() + f.alpha, int32_t(f.alphaLength)) != 0 ||
            Vp6GetFrame(mAlpha, nullptr, mWidth, mHeight, nullptr, nullptr) != 0 || Vp6AttachAlpha(mMain, mAlpha) != 0)
            return kImportResultNoSuite;
    }
    if (Vp6Decode(mMain, payload.data() + f.colour, int32_t(f.colourLength)) != 0 ||
        Vp6GetFrame(mMain, target, mWidth, mHeight, nullptr, nullptr) != 0)
        return kImportResultNoSuite;
    return 0;
}

// Turns the requested time into an entry by its timestamp, not by counting frames, so files with
// uneven frame spacing show the right picture. It then decodes up to that entry into a new frame,
// which the host gets through outFrame.
int32_t FlvIn::ReadFrame(void*, void* requestRecord)
{
    auto* req = static_cast<ImportGetFrameRequest*>(requestRecord);
    if (!req)
        return kImportResultNoSuite;
    if (req->formatCount <= 0)
        return kImportResultUnsupported;
    if (!req->outFrame || mFrameDuration <= 0 || mTicksPerSecond <= 0 || !mMain || !mCreatorSuite || !mVOviSuite)
        return kImportResultNoSuite;
    const int64_t requested = req->time; // the record is packed: read it by value
    const int64_t t = requested < 0 ? 0 : requested;
    auto scanMore = [&](int64_t g) {
        // Asks for as many tags as are missing up to g, but at least 500 to avoid many tiny scans:
        // with 500 entries and g at 1200 it asks for 701. The result is ignored because callers
        // look at the index size afterwards.
        if (!mScanComplete)
            Scan(uint32_t(std::clamp<int64_t>(g - int64_t(mVideo.size()) + 1, 500, INT32_MAX)));
    };
    // A first guess that assumes even spacing; the timestamps correct it below.
    int64_t g = t / mFrameDuration;
    if (g >= int64_t(mVideo.size()))
        scanMore(g);
    if (mVideo.empty())
        return kImportResultNoSuite;
    g = std::min<int64_t>(g, int64_t(mVideo.size()) - 1);
    // Whole seconds and the remainder are converted apart, so a large time is never multiplied by
    // 1000 as it stands. At 600 ticks a second, 1500 ticks become 2000 + 500 = 2500 ms.
    const int64_t target = (t / mTicksPerSecond) * 1000 + (t % mTicksPerSecond) * 1000 / mTicksPerSecond;
    auto distance = [&](int64_t i) { return std::abs(RelativeTime(size_t(i)) - target); };
    // The guess was too late: step back to an entry at or before the target, then take the
    // following one if it is nearer. With entries at 0, 40 and 80 ms and a target of 70, the walk
    // goes back to 40 and then picks 80.
    if (RelativeTime(size_t(g)) > target) {
        while (g > 0 && RelativeTime(size_t(g)) > target)
            --g;
        if (RelativeTime(size_t(g)) <= target && g + 1 < int64_t(mVideo.size()) && distance(g + 1) < distance(g))
            ++g;
    } else if (RelativeTime(size_t(g)) < target) {
        // The guess was too early: step forward to the first entry at or after the target,
        // extending the index on the way, then take the one before if it is nearer. Past the last
        // entry, the last frame is shown.
        const int64_t start = g;
        while (RelativeTime(size_t(g)) < target) {
            if (g + 1 >= int64_t(mVideo.size()))
                scanMore(g + 1);
            if (g + 1 >= int64_t(mVideo.size()))
                break;
            ++g;
        }
        if (g > start && RelativeTime(size_t(g)) >= target && distance(g - 1) < distance(g))
            --g;
    }
    // 1. The frame.
    CwlVOviHandle frame = nullptr;
    // From here on the frame belongs to this method, so each failure below has to dispose of it
    // before returning.
    if (mCreatorSuite->CreatePictureFrame(&frame, kCwlVOviAccess_ReadWrite, kBgra, mWidth, mHeight, 0, 0,
                                          uint32_t(mPixelAspectNum), uint32_t(mPixelAspectDen)) < 0 ||
        !frame)
        return kImportResultNoSuite;
    char* pixels = nullptr;
    int32_t rowBytes = 0;
    const int32_t pixelResult = mVOviSuite->GetPixels(frame, kCwlVOviAccess_ReadWrite, &pixels);
    // The frame's own row bytes: rows padded to 16 pixels would run past a
    // frame whose width is not a multiple of 16.
    if (pixelResult < 0 || !pixels || mVOviSuite->GetRowBytes(frame, &rowBytes) < 0 || rowBytes < 4 * mWidth) {
        mVOviSuite->DisposeFrame(frame);
        return kImportResultNoSuite;
    }
    // 2. From the governing key frame, or on from the last decoded frame.
    int64_t first = mVideo[size_t(g)].keyFrame;
    // The decoder can only go forward. With a key frame at 12, the last decoded at 14 and 17
    // wanted, it decodes 15 to 17. Asking for 17 again starts over at 12, because the decoder
    // already stands at 17.
    if (mLastDecoded >= first && mLastDecoded <= g - 1)
        first = mLastDecoded + 1;
    // 3. Bottom-up rows.
    Vp6OutputTarget out{};
    out.kind = 3;
    out.width = mWidth;
    out.height = mHeight;
    // The decoder's first row goes to the last row in memory and the step is negative. With 240
    // rows of 1280 bytes it starts 305920 bytes in and moves back 1280 at a time.
    out.rowStep = -rowBytes;
    out.firstRow = reinterpret_cast<uint8_t*>(pixels) + int64_t(mHeight - 1) * rowBytes;
    // 4.
    for (int64_t i = first; i <= g; ++i) {
        if (DecodeEntry(size_t(i), i == g ? &out : nullptr) != 0) {
            // The decoder now holds a frame after the last one decoded:
            // the next request starts again from its key frame.
            mLastDecoded = -1;
            mVOviSuite->DisposeFrame(frame);
            return kImportResultNoSuite;
        }
    }
    // Set only after the whole run succeeded, so it always names the frame the decoder really
    // holds.
    mLastDecoded = g;
    *req->outFrame = frame;
    return pixelResult;
}

// Starts the sound over with a new decoder, as the old one may hold samples and state from another
// position. Input bytes still waiting are dropped, but their memory block is kept for reuse.
void FlvIn::ResetAudioStream()
{
    mNextAudio = 0;
    mPending = 0;
    if (mMp3) {
        mp3::CloseDecoder(mMp3);
        mMp3 = nullptr;
    }
    // OpenMp3Stream empties the index when it fails. The copy puts it back, so a later restart can
    // try again instead of the file losing its sound for good.
    std::vector<AudioEntry> index = mAudioIndex;
    OpenMp3Stream();
    if (mAudioIndex.empty())
        mAudioIndex = std::move(index), mAudioFormat = kAudioMp3;
    // Samples from the old position must not be handed out after the restart.
    mAudio.framesInBuffer = 0;
    mAudio.bufferStart = importers::SampleConverter::kEmptyBufferStart;
}

// Supplies decoded samples when the sound buffer runs dry. It may deliver fewer frames than
// wanted. It returns 0 on success, 4 when the input block cannot grow and 11 for other failures.
int32_t FlvIn::ReadFrames(void* context, importers::SampleConverter&, int64_t, uint32_t framesWanted,
                          uint8_t* destination, uint32_t* framesDelivered)
{
    auto* self = static_cast<FlvIn*>(context);
    *framesDelivered = 0;
    const int32_t channels = self->mChannels;
    if (channels <= 0 || !self->mMp3)
        return 11;
    auto* out = reinterpret_cast<float*>(destination);
    // Counted in single floats, not frames: 1024 stereo frames are 2048.
    const int32_t capacity = int32_t(framesWanted) * channels;
    // Samples the decoder kept from the last call come first.
    int32_t consumed = 0, produced = 0;
    int32_t r = mp3::Decode(self->mMp3, nullptr, 0, &consumed, out, capacity, &produced);
    if (r != mp3::kDecOk && r != mp3::kDecInputUsed)
        return 11;
    if (produced > 0) {
        *framesDelivered = uint32_t(produced / channels);
        return 0;
    }
    for (;;) {
        const size_t next = self->mNextAudio;
        // The limit counts video tags, so in a file with sound alone this scan runs to the end.
        if (next >= self->mAudioIndex.size() && !self->mScanComplete)
            self->Scan(uint32_t(std::max<int64_t>(int64_t(next) - int64_t(self->mAudioIndex.size()) + 1, 500)));
        if (next >= self->mAudioIndex.size()) {
            if (!self->mScanComplete)
                return 11;
            // Past the last tag the request is met with silence and counts as a success.
            std::fill(out, out + capacity, 0.0f);
            *framesDelivered = framesWanted;
            return 0;
        }
        const AudioEntry e = self->mAudioIndex[next];
        self->mNextAudio = next + 1;
        // An MP3 frame may straddle two tags, so bytes the decoder did not use wait at the front
        // of the block and the next tag is added behind them.
        const uint64_t need = uint64_t(self->mPending) + e.size;
        if (need > self->mInputCapacity) {
            // Leaves room for one more tag of this size: 100 bytes waiting and a tag of 417 need
            // 517 and get 934.
            const uint64_t grown = uint64_t(self->mPending) + 2 * uint64_t(e.size);
            if (grown > UINT32_MAX)
                return 4;
            if (!self->mInput) {
                self->mInput = reinterpret_cast<uint8_t*>(CwlNewPtr(uint32_t(grown)));
                if (!self->mInput)
                    return 4;
            } else if (CwlSetPtrSize(reinterpret_cast<CwlPtr>(self->mInput), uint32_t(grown)) != kCwlNoErr) {
                // A pointer block grows only in place: where it cannot, the
                // pending bytes move to a new one.
                auto* moved = reinterpret_cast<uint8_t*>(CwlNewPtr(uint32_t(grown)));
                if (!moved)
                    return 4;
                std::memcpy(moved, self->mInput, self->mPending);
                CwlDisposePtr(reinterpret_cast<CwlPtr>(self->mInput));
                self->mInput = moved;
            }
            // Updated only when the block has really grown, so a failed allocation leaves a
            // capacity that still matches the block.
            self->mInputCapacity = uint32_t(grown);
        }
        if (e.size && !self->ReadAt(e.offset, self->mInput + self->mPending, e.size))
            return 11;
        self->mPending += e.size;
        r = mp3::Decode(self->mMp3, self->mInput, int32_t(self->mPending), &consumed, out, capacity, &produced);
        if (r != mp3::kDecOk && r != mp3::kDecInputUsed)
            return 11;
        // Keeps the count within the bytes given, as the subtractions below are unsigned and would
        // wrap.
        consumed = std::clamp<int32_t>(consumed, 0, int32_t(self->mPending));
        // The ranges can overlap, hence memmove. Of 517 bytes with 417 used, the last 100 move to
        // the front.
        std::memmove(self->mInput, self->mInput + consumed, self->mPending - uint32_t(consumed));
        self->mPending -= uint32_t(consumed);
        // No samples yet means the decoder needs more input, so the loop goes on to the next tag.
        if (produced > 0) {
            *framesDelivered = uint32_t(produced / channels);
            return 0;
        }
    }
}

// Fills one float buffer per channel from the converter, refilling it through ReadFrames as
// needed. Frames past the end of the sound are delivered as zeros.
int32_t FlvIn::ReadAudio(void*, void* requestRecord)
{
    auto* req = static_cast<ImportAudioRequest*>(requestRecord);
    if (!req || !req->buffers || mAudioIndex.empty() || !mAudio.readFrames)
        return kImportResultGeneric;
    for (uint32_t ch = 0; ch < mAudio.outputChannels; ++ch)
        if (!req->buffers[ch])
            return kImportResultGeneric;
    bool restart = false;
    // A request for 0 starts the sound again from its first sample.
    if (req->position == 0)
        ResetAudioStream();
    int64_t position = mAudio.ResolvePosition(req->position, restart);
    // A negative answer becomes the start for a request at 0 and the end of the sound for any
    // other, which makes that whole request silence.
    if (position < 0)
        position = req->position == 0 ? 0 : mAudio.totalFrames;
    if (position > mAudio.totalFrames || req->position > mAudio.totalFrames)
        return kImportResultGeneric;
    int64_t remaining = req->frameCount;
    int64_t tail = 0;
    // With 1000 frames in total, a request for 300 at 900 reads 100, and the other 200 are left to
    // the zero fill.
    if (position + remaining > mAudio.totalFrames) {
        tail = position + remaining - mAudio.totalFrames;
        remaining -= tail;
    }
    int64_t written = 0;
    while (remaining > 0) {
        // CopyOut moves position, remaining and written on by what the buffer could give; the loop
        // refills for the rest.
        mAudio.CopyOut(req->buffers, position, remaining, written);
        if (remaining == 0)
            break;
        if (const int32_t r = mAudio.Refill(position, this))
            return r;
    }
    for (uint32_t ch = 0; ch < mAudio.outputChannels; ++ch)
        std::fill(req->buffers[ch] + written, req->buffers[ch] + req->frameCount, 0.0f);
    // Remembered so that the next request can be recognised as following on from this one.
    mAudio.currentPosition = position;
    return 0;
}

// Closes the file but keeps the index and decoders, so that OpenFile can carry on with them. A
// call with no open file, or from within a close under way, does nothing.
int32_t FlvIn::CloseFile(void* fileRef)
{
    if (mClosing || !mFile)
        return 0;
    mClosing = true;
    // Read before closing, so the next OpenFile can tell whether the file changed in between.
    QDR::File::GetLastModificationTime(mPath, mModificationTime);
    mFile->Close();
    mFile.reset();
    importers::StoreSlot(fileRef, -1);
    ReleaseSuites();
    mClosing = false;
    return 0;
}

// Goes further than CloseFile: it drops the index and decoders as well, and the next OpenFile has
// to parse the header again.
int32_t FlvIn::DisposeFile(void* fileRef)
{
    mHeaderParsed = false;
    if (mMain) {
        mVideo.clear();
        mLastDecoded = -1;
        if (mAlpha)
            Vp6Destroy(mAlpha);
        Vp6Destroy(mMain);
        mAlpha = mMain = nullptr;
    }
    if (mAudioFormat == kAudioMp3) {
        mAudioIndex.clear();
        if (mMp3)
            mp3::CloseDecoder(mMp3);
        mMp3 = nullptr;
        if (mInput)
            CwlDisposePtr(reinterpret_cast<CwlPtr>(mInput));
        mInput = nullptr;
        // Both describe the block just freed; a leftover capacity would make ReadFrames write
        // through the null pointer instead of allocating anew.
        mInputCapacity = mPending = 0;
    }
    CloseFile(fileRef);
    return 0;
}

} // namespace FlvIn

CWL_IMPORT_PLUGIN(FlvIn::FlvIn, 'F', 'L', 'V', ' ')
