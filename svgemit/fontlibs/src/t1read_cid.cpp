// t1read: CID-keyed fonts (font dictionaries, StartData binary data with
// its CIDMap and SubrMaps, GlyphDirectory, lookup by CID).
#include <algorithm>
#include <cstring>

#include "fontlibs/absfont.h"
#include "fontlibs/ctutil.h"
#include "t1read_impl.h"

using namespace fontlibs;
using namespace fontlibs::t1;

namespace {

// The five subroutines of the Type 1 format's flex and hint replacement.
const uint8_t kStdSubrs[5][11] = {
    {142, 139, 12, 16, 12, 17, 12, 17, 12, 33, 11}, {139, 140, 12, 16, 11}, {139, 141, 12, 16, 11}, {11},
    {142, 140, 142, 12, 16, 12, 17, 10, 11},
};
// The rows above are zero-padded to 11 bytes, so the true lengths are kept apart. Row 3 is the
// single byte 11, and only that byte is written to tmp.
const int kStdSubrLengths[5] = {11, 5, 5, 1, 9};

} // namespace

// Makes the next font dictionary current. keySeen is cleared because the new dictionary may use
// the same keys again. More dictionaries than FDArray announced is an error.
void t1readCtx_::NextFdOnRepeat(int)
{
    if (currentFd + 1 >= fdRecords.Count())
        Error(t1readErrFDArray);
    ++currentFd;
    std::memset(keySeen, 0, sizeof keySeen);
}

// Sizes both per-dictionary arrays from the announced count before any dictionary is read. The
// limit of 256 fits an FD index of one byte, the widest that StartData and GlyphDirectoryKey
// accept.
void t1readCtx_::FDArrayKey()
{
    long n = ReadInteger(kFDArray);
    // No dictionary at all would leave later keys nowhere to go.
    if (n < 1 || n > 256)
        BadValue(kFDArray);
    fdRecords.SetCount((int32_t)n);
    fdDicts.SetCount((int32_t)n);
    for (int32_t i = 0; i < (int32_t)n; ++i)
        InitFdRecord(i);
    currentFd = 0;
    fdArrayRead = true;
}

// Goes ahead only if an integer and the StartData operator follow the string. Otherwise the token
// just read is marked pending, so the main loop sees it again.
void t1readCtx_::StartData()
{
    bool hex = Is("(Hex)");
    Next();
    if (tok.type != PSTokenInteger) {
        pending = true;
        return;
    }
    long length = pstoken_int_value(pst, &tok);
    Next();
    if (!IsOp("StartData")) {
        pending = true;
        return;
    }
    if (hex)
        Error(t1readErrStartDataType);
    // The initial -1 fails here too, so a missing key is reported as a bad value.
    if (fdBytes != 0 && fdBytes != 1)
        BadValue(kFDBytes);
    long pos = 0;
    src = pstoken_stream(pst);
    if (!src || pstoken_position(pst, &pos) != 0 || pos <= 0)
        Error(t1readErrSrcStream);
    // One byte after the operator separates it from the binary data. The offsets in the CID map
    // and the subr maps count from dataStart.
    dataStart = pos + 1;
    in.Bind(src);
    // Collects the highest end offset that the two map readers meet. It is only compared with the
    // declared length: 1200 used against 1000 declared gives a message of 200 bytes too short, and
    // reading goes on.
    uint32_t used = 0;
    ReadCIDMap(&used);
    ReadSubrMaps(&used);
    if ((long)used > length)
        Message("StartData length is %ld bytes too short (ignored)", (long)used - length);
    else if ((long)used < length)
        Message("StartData length is %ld bytes too long (ignored)", length - (long)used);
    // Only source positions were recorded for the glyphs, so BringCidGlyph must fetch their data
    // later. The zeros mark that none is in tmp yet.
    cidFromSource = true;
    cidStored.SetCount(glyphs.Count());
    std::fill(cidStored.begin(), cidStored.end(), 0);
    flags |= kGlyphsDone;
}

// The map has one entry more than there are CIDs, and a charstring's length is the difference of
// neighbouring offsets. Offsets 500, 530, 530, 570 give CID 0 30 bytes, leave CID 1 without a
// glyph and give CID 2 40 bytes.
void t1readCtx_::ReadCIDMap(uint32_t* used)
{
    if (cidMapOffset == -1)
        Error(t1readErrNoCIDMapOffset);
    if (gdBytes < 1 || gdBytes > 4)
        BadValue(kGDBytes);
    int32_t cidCount = info.CIDCount;
    glyphs.Clear();
    in.Seek(dataStart + cidMapOffset);
    uint32_t fd = fdBytes ? in.UN(fdBytes) : 0;
    uint32_t off = in.UN(gdBytes);
    for (int32_t c = 0; c < cidCount; ++c) {
        uint32_t nextFd = fdBytes ? in.UN(fdBytes) : 0;
        uint32_t next = in.UN(gdBytes);
        // Equal offsets mean that the CID has no glyph, so its FD index is not checked either.
        if (next != off) {
            if (fd >= (uint32_t)fdRecords.Count())
                ErrorMsg(t1readErrFDIndex, "invalid FD index CID-%ld", (long)c);
            // A negative length means the offsets run backwards. The end must also fit the 32-bit
            // fields of GlyphInfo once dataStart is added.
            long len = (long)next - (long)off;
            if (len < 0 || len > 65535 || dataStart + (long)next > INT32_MAX)
                ErrorMsg(t1readErrCstrLength, "bad charstring length <cid-%ld>", (long)c);
            GlyphInfo& g = NewCidGlyph((long)c, fd);
            g.charstringBegin = (int32_t)(dataStart + (long)off);
            g.charstringEnd = (int32_t)(dataStart + (long)next);
        }
        fd = nextFd;
        off = next;
    }
    *used = std::max(*used, off);
    // Glyphs were added in rising CID order, so the last one has the highest CID and the first one
    // must be CID 0.
    int32_t n = glyphs.Count();
    if (n > 0 && glyphs[n - 1].cid + 1 != cidCount)
        Message("/CIDCount too big (ignored)");
    if (n == 0 || glyphs[0].cid != 0)
        Error(t1readErrNoCID0);
}

// Copies the subroutines of each dictionary from the source through StoreSubr, unlike the glyphs,
// which stay in the source. The range in subrs is taken from tmpEnd before and after, so nothing
// else may be written to tmp in between.
void t1readCtx_::ReadSubrMaps(uint32_t* used)
{
    for (int32_t d = 0; d < fdRecords.Count(); ++d) {
        FdRecord& r = fdRecords[d];
        int32_t count = r.subrCount;
        r.subrOffsets.SetCount(count);
        r.subrs.begin = r.subrs.end = (int32_t)tmpEnd;
        if (count == 0)
            continue;
        if (r.subrMapOffset == -1)
            ErrorMsg(t1readErrNoSubrMapOffset, "/SubrMapOffset missing: FD[%d]", (int)d);
        if (r.sdBytes < 1 || r.sdBytes > 4)
            ErrorMsg(t1readErrKeyValue, "/SDBytes: bad value: FD[%d]", (int)d);
        // The map's offsets first (the entries keep them until replaced).
        in.Seek(dataStart + r.subrMapOffset);
        for (int32_t i = 0; i < count; ++i)
            r.subrOffsets[i] = (int32_t)in.UN(r.sdBytes);
        // The map closes with one extra offset, which bounds the last subroutine.
        uint32_t last = in.UN(r.sdBytes);
        *used = std::max(*used, last);
        for (int32_t i = 0; i < count; ++i) {
            // Subroutines are stored in rising order, so entry i + 1 still holds its map offset
            // when it is needed as the end of entry i.
            uint32_t begin = (uint32_t)fdRecords[d].subrOffsets[i];
            uint32_t end = i + 1 < count ? (uint32_t)fdRecords[d].subrOffsets[i + 1] : last;
            long len = (long)end - (long)begin;
            if (len < 1 || len > 65535)
                ErrorMsg(t1readErrSubrLength, "bad subr length FD[%d].subr[%ld]", (int)d, (long)i);
            scratch.SetCount((int32_t)len);
            in.Seek(dataStart + (long)begin);
            in.Read(scratch.Data(), (size_t)len);
            StoreSubr(d, i, scratch.Data(), len);
        }
        fdRecords[d].subrs.end = (int32_t)tmpEnd;
    }
}

// Gives each dictionary its own copy of the five standard subroutines, then reads entries of a
// CID, its data and a closing bar. The data is stored at once, so the source is not needed again
// for it.
void t1readCtx_::GlyphDirectoryKey()
{
    for (int32_t d = 0; d < fdRecords.Count(); ++d) {
        fdRecords[d].subrOffsets.SetCount(5);
        fdRecords[d].subrs.begin = (int32_t)tmpEnd;
        for (int i = 0; i < 5; ++i)
            fdRecords[d].subrOffsets[i] =
                (int32_t)WriteTmp(reinterpret_cast<const char*>(kStdSubrs[i]), kStdSubrLengths[i]);
        fdRecords[d].subrs.end = (int32_t)tmpEnd;
    }
    glyphs.Clear();
    do
        Next();
    while (tok.type != PSTokenInteger);
    // The token after the first CID picks the form, and all later entries must keep to it.
    enum { kBinary, kHexForm, kA85Form } form = kBinary;
    bool first = true;
    long cid = pstoken_int_value(pst, &tok);
    auto bad = [&]() { ErrorMsg(t1readErrCharEntry, "invalid char entry CID-%ld", cid); };
    for (;;) {
        long n = 0;
        Next();
        if (first && tok.type == PSTokenHexString)
            form = kHexForm;
        else if (first && tok.type == PSTokenASCII85)
            form = kA85Form;
        else if (first && tok.type != PSTokenInteger)
            bad();
        first = false;
        if (form == kBinary) {
            if (tok.type != PSTokenInteger)
                bad();
            n = pstoken_int_value(pst, &tok);
            if (n < 1 || n > 65535)
                bad();
            if (glyphs.Count() == 0) { // the first entry may hold other tokens first
                do
                    Next();
                while (!IsOp(":"));
            } else {
                Next();
                if (!IsOp(":"))
                    bad();
            }
            // Reads and drops the one byte between the colon and the data.
            char* data = nullptr;
            if (int rc = pstoken_get_binary(pst, 1, &data))
                PstFail(rc);
            if (int rc = pstoken_get_binary(pst, n, &data))
                PstFail(rc);
            scratch.SetCount((int32_t)n);
            std::memcpy(scratch.Data(), data, (size_t)n);
        } else if (form == kHexForm) {
            // The token still has its delimiters: two characters for hex, four for ASCII85. A hex
            // token of 6 characters thus passes 4 digits on.
            if (tok.type != PSTokenHexString || !DecodeHex(tok.value + 1, tok.length - 2, &n))
                bad();
        } else {
            if (tok.type != PSTokenASCII85 || !DecodeA85(tok.value + 2, tok.length - 4, &n))
                bad();
        }
        // Unless fdBytes is 0, the first data byte is the FD index and not part of the charstring.
        long skip = fdBytes != 0 ? 1 : 0;
        if (n < skip)
            bad();
        uint32_t fd = skip ? (uint8_t)scratch[0] : 0;
        if (cid < 0 || cid >= info.CIDCount)
            Error(t1readErrGlyphDirCID);
        if (fd >= (uint32_t)fdRecords.Count())
            ErrorMsg(t1readErrFDIndex, "invalid FD index CID-%ld", cid);
        if (glyphs.Count() >= 65535)
            bad();
        GlyphInfo& g = NewCidGlyph(cid, fd);
        StoreGlyph(g, scratch.Data() + skip, n - skip);
        Next();
        if (!IsOp("|"))
            bad();
        // An integer starts another entry. Any other token ends the directory and goes back to the
        // main loop.
        Next();
        if (tok.type != PSTokenInteger) {
            pending = true;
            break;
        }
        cid = pstoken_int_value(pst, &tok);
    }
    // kHex is set for all three forms, since it tells that the charstrings are already in tmp.
    flags |= kGlyphsDone | kHex;
}

// Reads one glyph's charstring from the source position that ReadCIDMap recorded. StoreGlyph
// advances only if T1ReadKeepCidCharstrings asks for the glyphs to be kept.
void t1readCtx_::BringCidGlyph(GlyphInfo& g)
{
    if (!src) // the source has been ended
        Error(t1readErrSrcStream);
    long len = (long)g.charstringEnd - (long)g.charstringBegin;
    scratch.SetCount((int32_t)len + 1);
    in.Bind(src); // the source may have moved since the last read
    in.Seek(g.charstringBegin);
    in.Read(scratch.Data(), (size_t)len);
    StoreGlyph(g, scratch.Data(), len, (flags & T1ReadKeepCidCharstrings) != 0);
}

// Returns the glyph's index, or -1 if the font has no such CID.
int32_t t1readCtx_::FindCid(unsigned cid)
{
    int32_t n = glyphs.Count();
    if (n == 0)
        return -1;
    // Shortcut for fonts without gaps: with 5 glyphs whose last CID is 4, index and CID normally
    // agree. The final comparison is still needed because directory entries may come in any order.
    if (glyphs[n - 1].cid == n - 1 && cid < (unsigned)n && glyphs[(int32_t)cid].cid == cid)
        return (int32_t)cid;
    // byName holds the glyphs in CID order (see EndProcessing).
    int32_t lo = 0, hi = byName.Count() - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        unsigned c = glyphs[byName[mid]].cid;
        if (c == cid)
            return byName[mid];
        if (c < cid)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}
