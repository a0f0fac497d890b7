/*
 * Imports MPEG-family clips by driving a decoding kit instance on behalf of the host. OpenFile
 * acquires the suites and an open kit instance; GetFileInfo turns what the kit found into the
 * host's record and settles pixel format, frame duration and audio layout. ReadFrame and ReadAudio
 * use those values, so they come after both. The kit reaches memory and files through callbacks
 * that share locked process-wide tables. DisposeFile may park the instance for the next open of
 * the same unchanged file, and Shutdown destroys a parked one before it empties the tables.
 */
#include "MpegIn.h"

#include <cstddef>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FrameKit/FrameKit.h"
#include "AVCHDUtils.h"
#include "KLX/KLX.h"
#include "MP4QuickTimeHelper.h"
#include "PixelRender/PixelRender.h"
#include "QDR/CriticalSection.h"
#include "QDR/File.h"
#include "QDR/Memory.h"
#include "QDR/SystemInfo.h"
#include "qelcore/Debug.h"
#include "qelcore/Localizer.h"
#include "qelcore/String.h"
#include "qelmediatypes/PixelAspectRatio.h"

namespace MpegIn {

namespace {

constexpr uint32_t kFileTypeMpeg = IMPORT_FOURCC('M', 'P', 'E', 'G');
constexpr uint32_t kFileTypeMxf = IMPORT_FOURCC('M', 'X', 'F', ' ');
constexpr uint32_t kSubtypeAvchd = IMPORT_FOURCC('H', '2', '6', '4');
constexpr uint32_t kFormatFlags = 0xE008;
// Pixel formats by their bytes in memory (the default, 'uyvy', is MpegIn.h's).
constexpr uint32_t kUYV7 = 0x37767975, kBGRX = 0x78726762, kYVI7 = 0x37697679;
constexpr char kTraceChannel[] = "MpegIn";

// ---- the kit's operations, bound by catalogue number ----------------------

struct Kit {
    // Each cast has to name the signature of the operation behind its number; the compiler cannot
    // check that the two agree.
    MkCreateFunc create = reinterpret_cast<MkCreateFunc>(MkGetOperation(kMkCreate));
    MkOpenFunc open = reinterpret_cast<MkOpenFunc>(MkGetOperation(kMkOpen));
    MkInstanceFunc reopen = reinterpret_cast<MkInstanceFunc>(MkGetOperation(kMkReopen));
    MkInstanceFunc close = reinterpret_cast<MkInstanceFunc>(MkGetOperation(kMkClose));
    MkInstanceFunc stop = reinterpret_cast<MkInstanceFunc>(MkGetOperation(kMkStop));
    MkInstanceFunc destroy = reinterpret_cast<MkInstanceFunc>(MkGetOperation(kMkDestroy));
    MkDecodeFrameFunc decode = reinterpret_cast<MkDecodeFrameFunc>(MkGetOperation(kMkDecodeFrame));
    MkSetOptionFunc setOption = reinterpret_cast<MkSetOptionFunc>(MkGetOperation(kMkSetOption));
    MkSeekAudioFunc seekAudio = reinterpret_cast<MkSeekAudioFunc>(MkGetOperation(kMkSeekAudio));
    MkReadAudioFunc readAudio = reinterpret_cast<MkReadAudioFunc>(MkGetOperation(kMkReadAudio));
};
const Kit& GetKit()
{
    // Bound once, at the first call; the language makes that initialisation safe against several
    // threads arriving together.
    static const Kit kit;
    return kit;
}

// ---- the process-wide tables the kit's callbacks use ---------------------

QDR::CriticalSection gAllocationLock, gFileLock;
// Set by Initialize and dropped by Shutdown; Allocate falls back to the recycler's own instance
// while it is empty.
std::shared_ptr<QDR::MemoryRecycler> gRecycler;
// The table owns each block handed to the kit, keyed by its address, because the kit's free passes
// nothing but that address.
std::map<int64_t, QDR::MemoryBuffer> gAllocations;
// Buffers of the table at shut-down: kept, not handed back, since a kit
// instance may still hold them.
std::vector<QDR::MemoryBuffer> gStranded;
// The kit's open files by the handle it chose for them; guarded by gFileLock.
std::map<int32_t, std::unique_ptr<QDR::File>> gFiles;

void* Allocate(size_t size)
{
    // A copy taken under the lock keeps the recycler alive for this call even if Shutdown drops
    // gRecycler meanwhile, and lets the allocation itself run without the lock.
    std::shared_ptr<QDR::MemoryRecycler> recycler;
    {
        QDR::CriticalSectionLock g(gAllocationLock);
        recycler = gRecycler;
    }
    if (!recycler)
        recycler = QDR::MemoryRecycler::Instance();
    QDR::MemoryBuffer buffer = recycler->Allocate(size);
    void* address = buffer.GetData();
    if (!address)
        return nullptr;
    QDR::CriticalSectionLock g(gAllocationLock);
    // Moving the buffer into the table keeps the block alive after this function returns; without
    // the entry it would be handed back at once.
    gAllocations[int64_t(reinterpret_cast<intptr_t>(address))] = std::move(buffer);
    return address;
}

void Free(void* address)
{
    if (!address)
        return;
    QDR::MemoryBuffer buffer;
    {
        QDR::CriticalSectionLock g(gAllocationLock);
        auto it = gAllocations.find(int64_t(reinterpret_cast<intptr_t>(address)));
        // An address the table does not hold is ignored, for instance a block that Shutdown has
        // already moved to gStranded.
        if (it == gAllocations.end() || !it->second)
            return;
        // Moved out under the lock and released when `buffer` leaves scope, which is after the
        // lock is gone.
        buffer = std::move(it->second);
        gAllocations.erase(it);
    }
    // Dropping the buffer hands it back to the recycler.
}

// The kit's messages, expanded with their own argument list into a bounded
// buffer.
std::string Expand(const char* format, va_list args)
{
    char text[1024];
    va_list copy;
    // Formatting uses up an argument list, so it works on a copy and the caller's list stays
    // untouched.
    va_copy(copy, args);
    const int n = format ? std::vsnprintf(text, sizeof text, format, copy) : -1;
    va_end(copy);
    if (n < 0)
        return "Warn_printf: unknown error";
    // vsnprintf cuts at the buffer: a message of 2000 characters keeps its first 1023. A null
    // format or a formatting error gives the fixed text above instead.
    std::string out = std::string("Warn_printf: ") + text;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Error, progress and information messages are dropped; the kit's warnings alone reach the trace.
void ErrPrintf(const char*, va_list) {}
void NoPrintf(const char*, va_list) {}
void WrnPrintf(const char* format, va_list args)
{
    // Tested first, so that no message is formatted while the channel is off.
    if (!zereviz::debug::TraceEnabled(kTraceChannel, 1))
        return;
    zereviz::debug::Trace(zereviz::debug::FormatTraceLine(kTraceChannel, 1, Expand(format, args)));
}

int32_t OpenWide(int32_t handle, const char16_t* path)
{
    if (!path)
        return -1;
    auto file = std::make_unique<QDR::File>();
    if (file->Create(zereviz::UTF16String(path), QDR::File::kAccessRead, QDR::File::kShareRead,
                     QDR::File::kOpenExisting, 1, false) != QDR::kSuccess)
        return -1;
    QDR::CriticalSectionLock g(gFileLock);
    // The kit picks the handle. A file still registered under the same one is destroyed by this
    // assignment, and success is reported by returning the handle itself.
    gFiles[handle] = std::move(file);
    return handle;
}

int32_t OpenNarrow(int32_t handle, const char* path)
{
    if (!path)
        return -1;
    // The narrow path is taken as UTF-8 and goes the same way as a wide one.
    const zereviz::UTF16String wide = zereviz::utility::UTF8to16(path);
    return OpenWide(handle, wide.c_str());
}

QDR::File* FindFile(int32_t handle)
{
    // The lock covers the lookup only. The pointer stays owned by gFiles and is valid until Close
    // or Shutdown removes the entry, or another open reuses the handle.
    QDR::CriticalSectionLock g(gFileLock);
    auto it = gFiles.find(handle);
    return it == gFiles.end() ? nullptr : it->second.get();
}

int32_t Seek(int32_t handle, int64_t offset)
{
    QDR::File* f = FindFile(handle);
    // 0 means success and 1 failure, an unknown handle included, unlike OpenWide, which fails with
    // -1.
    return f && f->SetFilePointer(offset, QDR::File::kFromBegin) == QDR::kSuccess ? 0 : 1;
}

int32_t Read(int32_t handle, void* buffer, int32_t size)
{
    QDR::File* f = FindFile(handle);
    uint32_t n = 0;
    // The kit gets a byte count, so an unknown handle, a size of 0 or less, a failed read and the
    // end of the file all look alike to it: 0 bytes.
    if (!f || size <= 0 || f->Read(buffer, uint32_t(size), &n) != QDR::kSuccess)
        return 0;
    return int32_t(n);
}

void Close(int32_t handle)
{
    std::unique_ptr<QDR::File> file;
    {
        QDR::CriticalSectionLock g(gFileLock);
        auto it = gFiles.find(handle);
        if (it == gFiles.end())
            return;
        // Taken out of the table under the lock and closed after it, so other handles are not held
        // up by the close.
        file = std::move(it->second);
        gFiles.erase(it);
    }
    if (file && file->IsOpen())
        file->Close();
}

void* Lookup(const char* name)
{
    if (!name)
        return nullptr;
    // The kit asks for its services by name; a name not listed here gets null.
    const std::string n(name);
    if (n == "malloc")
        return reinterpret_cast<void*>(&Allocate);
    if (n == "free")
        return reinterpret_cast<void*>(&Free);
    if (n == "err_printf")
        return reinterpret_cast<void*>(&ErrPrintf);
    if (n == "wrn_printf")
        return reinterpret_cast<void*>(&WrnPrintf);
    if (n == "prg_printf" || n == "inf_printf")
        return reinterpret_cast<void*>(&NoPrintf);
    return nullptr;
}

// ---- the kit instance of a clip closed for good ------------------------------

// A clip closed for good leaves its kit instance here, its source closed, and
// an open of the same file, unchanged since (its size and time of change),
// reopens it (ordinal 47) instead of opening the file anew: the queue opens
// a clip again right after the add let it go, and the kit's open (the index
// of every packet, the stream probe, the first picture) is most of an open's
// time. One instance at most: the next one kept, a stale one found, or the
// plug-in's shut-down destroys it.
struct KeptKit {
    // Owned by this record while it is kept. Null means that nothing is kept, whatever the other
    // fields hold.
    MkInstance* kit = nullptr;
    zereviz::UTF16String path;
    uint64_t size = 0;
    int64_t changed = 0;
};
// Guards gKept. The kit is never called while it is held: the functions below swap the record out
// first and destroy afterwards.
QDR::CriticalSection gKeptLock;
KeptKit gKept;

void DestroyKit(MkInstance* kit)
{
    GetKit().stop(kit);
    GetKit().destroy(kit);
}

void KeepKit(KeptKit kept)
{
    KeptKit previous;
    {
        QDR::CriticalSectionLock g(gKeptLock);
        // The new instance takes the single place, and the one it pushes out is destroyed after
        // the lock is released.
        previous = std::exchange(gKept, std::move(kept));
    }
    if (previous.kit)
        DestroyKit(previous.kit);
}

// The kit instance kept for this file when the file is as it was at that
// open; null otherwise (a stale one is destroyed).
MkInstance* TakeKeptKit(const zereviz::UTF16String& path, uint64_t size, int64_t changed)
{
    KeptKit kept;
    {
        QDR::CriticalSectionLock g(gKeptLock);
        // An instance kept for another path stays where it is; only a matching path takes it out.
        if (!gKept.kit || gKept.path != path)
            return nullptr;
        kept = std::exchange(gKept, KeptKit{});
    }
    // Both size and time of change have to match. The caller now owns the instance and has to
    // reopen or destroy it.
    if (kept.size == size && kept.changed == changed)
        return kept.kit;
    DestroyKit(kept.kit);
    return nullptr;
}

void DestroyKeptKit()
{
    KeptKit kept;
    {
        QDR::CriticalSectionLock g(gKeptLock);
        kept = std::exchange(gKept, KeptKit{});
    }
    if (kept.kit)
        DestroyKit(kept.kit);
}

// ---- formats ---------------------------------------------------------------

std::vector<std::string> MpegExtensions(int kind)
{
    // The order of the list differs with the application type, which is why the pieces are
    // appended step by step and not taken from one table.
    std::vector<std::string> e{"mpeg"};
    if (kind == 7)
        e.push_back("vob");
    else if (kind == 3 || kind == 4 || kind == 6 || kind == 8)
        e.insert(e.end(), {"vob", "mod", "ac3"});
    else if (kind == 5)
        e.insert(e.end(), {"ac3", "vob"});
    e.insert(e.end(), {"mpe", "mpg", "m2v", "mpa", "mp2", "m2a", "mpv", "m2p", "m2t", "m2ts", "mts", "m1v", "mp4",
                       "m4v", "mov"});
    if (kind != 4)
        e.push_back("m4a");
    e.insert(e.end(), {"aac", "3gp", "avc", "264"});
    if (kind == 4)
        e.push_back("tod");
    e.push_back("f4v");
    return e;
}

void CopyExtensions(char* field, size_t capacity, const std::vector<std::string>& list)
{
    size_t at = 0;
    for (const auto& e : list) {
        // Room is needed for the name, its NUL and the closing NUL: "mpeg" takes 5 bytes and needs
        // 6 free. The first name that does not fit ends the list, so it is cut between names.
        if (at + e.size() + 2 > capacity)
            break;
        std::memcpy(field + at, e.c_str(), e.size() + 1);
        at += e.size() + 1;
    }
    // This second NUL ends the list, as in "mpeg\0vob\0\0"; an empty list is a single NUL.
    field[at] = '\0';
}

struct Subtype {
    uint32_t code;
    const char* key;
};
constexpr Subtype kMpegSubtypes[] = {
    {IMPORT_FOURCC('M', 'P', 'E', 'G'), "$$$/Framewell/Importers/MpegIn/MPEG2Subtype=MPEG 2"},
    {IMPORT_FOURCC('H', '2', '6', '4'), "$$$/Framewell/Importers/MpegIn/AVCHDSubtype=AVC HD"},
    {IMPORT_FOURCC('M', 'P', 'G', '1'), "$$$/Framewell/Importers/MpegIn/MPEG1Subtype=MPEG 1"},
    {IMPORT_FOURCC('M', 'P', 'G', '4'), "$$$/Framewell/Importers/MpegIn/MPEG4Subtype=MPEG 4"},
    {IMPORT_FOURCC('A', 'V', 'C', '1'), "$$$/Framewell/Importers/MpegIn/H264Subtype=H.264"},
};
constexpr Subtype kMxfSubtypes[] = {
    {IMPORT_FOURCC('X', '4', '2', '2'), "$$$/Framewell/Importers/MpegIn/XDCAMSubtype=XDCAM-HD 422"},
};

// A localised name in a 256-unit field, cut so a surrogate pair stays whole.
void CopyWideName(char16_t* field, std::string_view key)
{
    zereviz::UTF16String name = zereviz::config::Localize(key);
    size_t n = std::min<size_t>(name.size(), 255);
    // Only a shortened name can end in half a pair: with 300 units and a high surrogate at index
    // 254, n drops from 255 to 254.
    if (n < name.size() && n > 0 && name[n - 1] >= 0xD800 && name[n - 1] <= 0xDBFF)
        --n;
    std::memcpy(field, name.data(), n * sizeof(char16_t));
    field[n] = u'\0';
}

// The rate table: rate value, scale and the Time Suite's code (0: none).
struct Rate {
    uint32_t value, scale;
    int32_t code;
};
// `f` is the frame rate times 1000 with the fraction dropped. The ranges catch rates stated
// slightly differently: 24000/1001 arrives as 23976 and becomes 24000 over 1001, and 59940 becomes
// 60000 over 1001.
Rate RateFor(int64_t f)
{
    if (f >= 23961 && f <= 23979)
        return {24000, 1001, kCwlRate_23976};
    if (f == 24000)
        return {24, 1, kCwlRate_24};
    if (f == 25000)
        return {25, 1, kCwlRate_25};
    // A rate of 0, where the stream states none, is treated as 29.97.
    if (f == 0 || (f >= 29856 && f <= 29984))
        return {30000, 1001, kCwlRate_2997};
    if (f == 30000)
        return {30, 1, kCwlRate_30};
    if (f == 50000)
        return {50, 1, kCwlRate_50};
    if (f >= 59911 && f <= 59969)
        return {60000, 1001, kCwlRate_5994};
    if (f == 60000)
        return {60, 1, kCwlRate_60};
    // Any other rate is passed on in thousandths without a Time Suite code: 15000 becomes 15000
    // over 1000. A negative one becomes 0.
    return {uint32_t(std::max<int64_t>(f, 0)), 1000, 0};
}

// Width and height of a pixel for aspect indices 1 to 13, stored from position 0: index 2 is entry
// 1, 12:11.
constexpr int32_t kAvcAspects[][2] = {{1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11}, {20, 11},
                                      {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}};

PixelRenderPixelFormat PxrFormat(uint32_t code) { return FK::BEToPXRPixelFormat(FK::SDKToBEPixelFormat(code)); }

} // namespace

MpegIn::MpegIn() = default;

MpegIn::~MpegIn()
{
    // Reached with an instance only when the file was not disposed; DisposeFile clears mKit after
    // passing it on.
    if (mKit)
        GetKit().destroy(mKit);
}

int32_t MpegIn::Initialize(void* info)
{
    // Word i lies at 4 + 4 × i, so capability[11] is the one at +0x30 and capability[19] the one
    // at +0x50.
    if (auto* rec = static_cast<ImportInitRecord*>(info)) {
        // Capability words at +0x10, +0x14, +0x30, +0x34, +0x38, +0x44, +0x50.
        rec->capability[3] = 1;
        rec->capability[4] = 0;
        rec->capability[11] = 0;
        rec->capability[12] = 1;
        rec->capability[13] = 1;
        rec->capability[16] = 0;
        rec->capability[19] = 1;
    }
    QDR::CriticalSectionLock g(gAllocationLock);
    // Held from here to Shutdown, so the kit's blocks all come from the same recycler in between.
    if (!gRecycler)
        gRecycler = QDR::MemoryRecycler::Instance();
    return kImportResultStartup;
}

int32_t MpegIn::Shutdown()
{
    // Before the tables empty: the kept instance frees its blocks.
    DestroyKeptKit();
    {
        // Buffers still in the table are moved and not freed, because emptying the table would
        // otherwise release memory a live kit instance may be using.
        QDR::CriticalSectionLock g(gAllocationLock);
        gRecycler.reset();
        for (auto& [address, buffer] : gAllocations)
            gStranded.push_back(std::move(buffer));
        gAllocations.clear();
    }
    std::map<int32_t, std::unique_ptr<QDR::File>> files;
    {
        QDR::CriticalSectionLock g(gFileLock);
        // Swapped out under the lock, so the files are closed without holding it and a late
        // callback finds no handle.
        files.swap(gFiles);
    }
    for (auto& [handle, file] : files)
        if (file && file->IsOpen())
            file->Close();
    return 0;
}

int32_t MpegIn::DescribeFormat(QDR::Module*, importStdParms*, void* index, void* record)
{
    auto* rec = static_cast<ImportFormatRecord*>(record);
    const intptr_t i = reinterpret_cast<intptr_t>(index);
    // Index 0 is the MPEG format and 1 the MXF one; anything else, a negative index included, is
    // out of range.
    if (!rec || i < 0 || i > 1)
        return kImportResultBadIndex;
    rec->fileType = i == 0 ? kFileTypeMpeg : kFileTypeMxf;
    rec->flags = kFormatFlags;
    importers::CopyNarrowText(
        rec->name, sizeof rec->name,
        importers::LocalizedNarrow(i == 0 ? "$$$/Framewell/Importers/MpegIn/Name=MPEG Movie"
                                          : "$$$/Framewell/Importers/MpegIn/XDCAMName=XDCAM-HD 422 Movie"));
    importers::CopyNarrowText(
        rec->shortName, sizeof rec->shortName,
        importers::LocalizedNarrow(i == 0 ? "$$$/Framewell/Importers/MpegIn/ShortName=MPEG"
                                          : "$$$/Framewell/Importers/MpegIn/XDCAMShortName=XDCAM-HD 422"));
    CopyExtensions(rec->extensions, sizeof rec->extensions,
                   i == 0 ? MpegExtensions(KLX::GetApplicationType()) : std::vector<std::string>{"mxf"});
    return 0;
}

int32_t MpegIn::GetSubtypeList(importStdParms* stdParms, void* fileType, void* record)
{
    // The file type travels as the pointer's value and does not point at anything.
    const uint32_t type = uint32_t(reinterpret_cast<uintptr_t>(fileType));
    // Stays null for a file type that is not ours; the call then returns 0 and leaves the record
    // untouched.
    const Subtype* list = nullptr;
    size_t count = 0;
    if (type == kFileTypeMpeg)
        list = kMpegSubtypes, count = std::size(kMpegSubtypes);
    else if (type == kFileTypeMxf)
        list = kMxfSubtypes, count = std::size(kMxfSubtypes);
    if (!list || !record || !stdParms || !stdParms->suites || !stdParms->suites->memFuncs ||
        !stdParms->suites->memFuncs->newPtr)
        return 0;
    const uint32_t bytes = uint32_t(count * sizeof(ImportSubtypeEntry));
    // The array comes from the host's own allocator, as it is handed to the host through the
    // record.
    auto* block = reinterpret_cast<ImportSubtypeEntry*>(stdParms->suites->memFuncs->newPtr(bytes));
    if (block) {
        // Clears the entries first, so the fields not set below and the tails of the names are
        // zero.
        std::memset(static_cast<void*>(block), 0, bytes);
        for (size_t i = 0; i < count; ++i) {
            block[i].subtype = list[i].code;
            CopyWideName(block[i].name, list[i].key);
        }
    }
    // Stored even when the allocation failed; the host then finds null there.
    importers::StoreSlot(record, int64_t(reinterpret_cast<intptr_t>(block)));
    return 0;
}

int32_t MpegIn::CloseFile(void* fileRef)
{
    // A close that arrives while one is running returns at once, so the kit is not closed twice in
    // a nested call.
    if (mClosing)
        return 0;
    mClosing = true;
    importers::StoreSlot(fileRef, -1);
    // The instance is closed but stays allocated, which is what lets OpenFile reopen it for the
    // same clip.
    if (mKit)
        GetKit().close(mKit);
    // -1 means the kit's audio position is unknown, so the next audio read has to seek first.
    mKitAudioPosition = -1;
    // Gives back the memory reserved under this importer's identifier.
    if (mMemorySuite && mMemorySuite->ReserveMemory)
        mMemorySuite->ReserveMemory(mImporterID, 0);
    mClosing = false;
    return 0;
}

int32_t MpegIn::DisposeFile(void* fileRef)
{
    // The source is closed first: a kept instance must not hold the file open, and a later open
    // uses the reopen operation on it.
    CloseFile(fileRef);
    if (mKit) {
        // mKeepable is set at the end of a successful OpenFile only, so an instance whose open
        // failed half-way is destroyed here.
        if (mKeepable)
            KeepKit(KeptKit{mKit, mKeptPath, mKeptSize, mKeptChanged});
        else
            DestroyKit(mKit);
        // Ownership has passed on or ended, and the destructor must not destroy the instance
        // again.
        mKit = nullptr;
    }
    return 0;
}

int32_t MpegIn::DescribePixelFormat(void* index, uint32_t* code)
{
    // There is one format to offer, at index 0. It is the one GetFileInfo settled on, so the
    // answer before that call may differ from the one after it.
    if (reinterpret_cast<intptr_t>(index) != 0)
        return kImportResultBadIndex;
    std::memcpy(code, &mPixelFormat, 4);
    return 0;
}

namespace {

// A video format's name for the user, with its four-character code.
std::u16string CodecName(uint32_t code)
{
    std::u16string four = u"'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t c = uint8_t(code >> shift);
        four.push_back(c >= 0x20 && c < 0x7F ? char16_t(c) : u'?');
    }
    four += u"'";
    static const struct {
        uint32_t code;
        const char16_t* name;
    } kNames[] = {
        {0x6D703476, u"MPEG-4 Part 2"}, // mp4v
        {0x6A706567, u"Motion JPEG"},   // jpeg
        {0x6D6A7061, u"Motion JPEG"},   // mjpa
        {0x68766331, u"H.265"},         // hvc1
        {0x68657631, u"H.265"},         // hev1
        {0x61763031, u"AV1"},           // av01
        {0x76703039, u"VP9"},           // vp09
        {0x61706368, u"ProRes 422"},    // apch
        {0x6170636E, u"ProRes 422"},    // apcn
        {0x72617720, u"uncompressed"},  // 'raw '
    };
    for (const auto& n : kNames)
        if (n.code == code)
            return n.name + (u" (" + four + u")");
    // A known code reads like "H.265 ('hvc1')"; an unlisted one is shown by its four characters
    // alone.
    return u"the codec " + four;
}

} // namespace

int32_t MpegIn::OpenFile(void* fileRef, void* accessRecord)
{
    auto* access = static_cast<ImportFileAccessRecord*>(accessRecord);
    if (!access || !access->path)
        return kImportResultCannotOpen;
    // Cleared until this open has fully succeeded, so a failure on the way cannot leave an
    // instance marked for keeping with an older key.
    mKeepable = false;
    // 1. Suites, in this order, kept for the instance's life.
    HBBasicSuite* basic = importers::GetBasicSuite(GetStdParms());
    if (basic) {
        mCreatorSuite =
            static_cast<const CwlVOviCreator2Suite3*>(importers::AcquireSuite(basic, kCwlVOviCreator2Suite, 3));
        mVOviSuite = static_cast<const CwlVOviSuite1*>(importers::AcquireSuite(basic, kCwlVOviSuite, 1));
        mCacheSuite = static_cast<const CwlVOviCacheSuite3*>(importers::AcquireSuite(basic, kCwlVOviCacheSuite, 3));
        mTimeSuite = static_cast<const CwlTimeSuite1*>(importers::AcquireSuite(basic, kCwlTimeSuite, 1));
        mAcceleratorSuite =
            static_cast<const CwlMediaAcceleratorSuite3*>(importers::AcquireSuite(basic, kCwlMediaAcceleratorSuite, 3));
        mMemorySuite =
            static_cast<const CwlMemoryManagerSuite3*>(importers::AcquireSuite(basic, kCwlMemoryManagerSuite, 3));
        mFileManagerSuite =
            static_cast<const ImporterFileManagerSuite2*>(importers::AcquireSuite(basic, kImporterFileManagerSuite, 2));
    }
    zereviz::UTF16String path(access->path);
    // 2. Movie files must pass the movie check; its height and rate are
    // the movie's own.
    const size_t slash = path.find_last_of(u"/\\");
    // A dot counts only after the last separator: "a.b/clip" has no extension. Folding the case
    // lets ".MOV" match ".mov".
    const size_t dot = path.rfind(u'.');
    zereviz::UTF16String extension;
    if (dot != zereviz::UTF16String::npos && (slash == zereviz::UTF16String::npos || dot > slash))
        extension = zereviz::utility::FoldCase(path.substr(dot));
    const bool movie = extension == u".mov";
    uint32_t movieRate1000 = 0;
    if (movie) {
        MP4QuickTimeHelper check;
        bool valid = false;
        // Starts from the present value, so a height the check does not learn leaves
        // mDisplayHeight unchanged.
        int32_t height = mDisplayHeight;
        if (check.Examine(basic, path, valid, height, movieRate1000) != 0) {
            // The movie's atoms did not parse: its header is damaged.
            importers::NoteDamage(kImportDamageHeader);
            return kImportResultCannotOpen;
        }
        // Asked before the general refusal below, so that a movie with a foreign codec gets a
        // message naming that codec.
        if (!valid && check.VideoCodecRefused()) {
            importers::NoteNotTaken(CodecName(check.VideoFormat()) + u" video in a .mov file",
                                    u"H.264 ('avc1') video in .mov files");
            return kImportResultUnsupportedCompression;
        }
        if (!valid)
            return kImportResultCannotOpen;
        mDisplayHeight = height;
    }
    // 3. The file must open; its size goes to the kit.
    const uint32_t mode = access->openMode == 1 ? QDR::File::kAccessReadWrite : QDR::File::kAccessRead;
    uint64_t size = 0;
    {
        // This handle serves just to prove that the file opens and to get its size; it is closed
        // before the kit opens the source through its callbacks.
        QDR::File file;
        if (file.Create(path, mode, mode, QDR::File::kOpenExisting, 1, false) != QDR::kSuccess ||
            file.SizeOnDisk(size) != QDR::kSuccess)
            return kImportResultCannotOpen;
        file.Close();
    }
    // What a kit instance kept at the dispose is known by (the path as the
    // host gave it). A camera's shot may span files that come and go beside
    // this one: never kept.
    const zereviz::UTF16String keyPath = path;
    int64_t changed = 0;
    // Without a time of change an edited file could not be told from the old one, so nothing is
    // kept then either.
    const bool keyed =
        QDR::File::GetLastModificationTime(path, changed) == QDR::kSuccess && !AVCHDUtils::IsAVCHDClip(path);
    // 4.
    importers::StoreSlot(fileRef, 1);
    // Slot and state are marked open in advance; the failure exits of the open calls below set
    // both back to -1.
    mOpenState = 1;
    const Kit& kit = GetKit();
    if (mKit) {
        // 5. A closed clip opens again in the same kit instance.
        if (kit.reopen(mKit) != 0) {
            importers::StoreSlot(fileRef, -1);
            mOpenState = -1;
            return kImportResultUnsupportedCompression;
        }
        // A reopen leaves the kit's audio position unknown, so the next audio read seeks. The clip
        // was described at its first open and is not described again.
        mKitAudioPosition = -1;
    } else if (MkInstance* kept = keyed ? TakeKeptKit(keyPath, size, changed) : nullptr;
               kept && kit.reopen(kept) == 0) {
        // The kit instance of this unchanged file's last open, reopened;
        // what its open found stands in its record.
        mKit = kept;
        // The record still carries the identifier of the importer that opened it last.
        mKit->importerID = access->fileKey;
        mKitAudioPosition = mKit->hasAudio ? 0 : -1;
        // An early return here leaves mKit set but mKeepable false, so DisposeFile destroys the
        // instance.
        if (const int32_t r = DescribeOpenedKit(movie, movieRate1000); r != 0)
            return r;
    } else {
        // A kept instance that would not reopen is out of gKept already and has no other owner, so
        // it is destroyed before a new one is made.
        if (kept)
            DestroyKit(kept);
        // 6.
        mKit = kit.create(&Lookup, 0);
        // Lookup is handed over at creation, so the kit can resolve its allocation and message
        // functions by name from the start.
        if (!mKit) {
            importers::StoreSlot(fileRef, -1);
            mOpenState = -1;
            return kImportResultCannotOpen;
        }
        // 7.
        mKit->optionWord10 = mKit->optionWordBC = mKit->optionWordD0 = mKit->optionWordD04 = 1;
        // The callbacks and the file size have to be in place before kit.open, which reads the
        // source through them.
        mKit->openNarrow = &OpenNarrow;
        mKit->seek = &Seek;
        mKit->read = &Read;
        mKit->close = &Close;
        mKit->reserved51C8 = 0;
        mKit->importerID = access->fileKey;
        mKit->openWide = &OpenWide;
        // The size is split in two words: 5 GiB, 0x140000000, becomes low 0x40000000 and high 1.
        mKit->fileSizeLow = uint32_t(size);
        mKit->fileSizeHigh = uint32_t(size >> 32);
        // 8. A shot the camera split over several stream files opens as
        // one source, through its clip list.
        if (AVCHDUtils::IsAVCHDClip(path)) {
            std::vector<zereviz::UTF16String> streams;
            AVCHDUtils::FindSpannedClips(path, streams);
            // A single stream file keeps its own path; the clip list is built only for two or
            // more.
            if (streams.size() > 1) {
                zereviz::UTF16String list;
                if (AVCHDUtils::GetClipList(streams, mAcceleratorSuite, list) != 0) {
                    importers::StoreSlot(fileRef, -1);
                    mOpenState = -1;
                    return kImportResultBadFile;
                }
                path = list;
            }
        }
        // Long-path forms become ordinary paths.
        if (path.rfind(u"\\\\?\\UNC", 0) == 0)
            path = u"\\" + path.substr(7);
        else if (path.rfind(u"\\\\?\\", 0) == 0)
            path = path.substr(4);
        if (kit.open(mKit, path.c_str()) != 0) {
            importers::StoreSlot(fileRef, -1);
            mOpenState = -1;
            // A movie of the MPEG-4 family whose atoms do not parse is
            // damaged, not of a compression the kit lacks.
            if (extension == u".mp4" || extension == u".m4v" || extension == u".3gp") {
                MP4QuickTimeHelper check;
                bool valid = false;
                int32_t height = 0;
                uint32_t rate = 0;
                // The last argument turns the cache off, so the atoms are really parsed now. The
                // verdict, height and rate are ignored; what counts is whether the parse succeeded
                // and which codec it found.
                if (check.Examine(basic, path, valid, height, rate, false) != 0) {
                    importers::NoteDamage(kImportDamageHeader);
                    return kImportResultBadFile;
                }
                // Its atoms parse and its video is of a codec the kit
                // decodes: what the kit refused is damage past the header.
                const uint32_t format = check.VideoFormat();
                if (format == 0x61766331 || format == 0x6D703476) // 'avc1', 'mp4v'
                    return kImportResultBadFile;
            }
            return kImportResultUnsupportedCompression;
        }
        // After a fresh open with audio the kit stands at the first sample, so reading from 0
        // needs no seek; without audio the position is unknown.
        mKitAudioPosition = mKit->hasAudio ? 0 : -1;
        if (const int32_t r = DescribeOpenedKit(movie, movieRate1000); r != 0)
            return r;
    }
    // 11.
    mStreamIndex = 0;
    mImporterID = access->fileKey;
    if (mMemoryEstimate) {
        // The processors this process may run on.
        const int64_t estimate =
            int64_t(mKit->width) * mKit->codedHeight * 48 + int64_t(QDR::SystemInfo::GetCPUCount()) * 1048576;
        access->memoryEstimate = int32_t(std::min<int64_t>(estimate, INT32_MAX));
    }
    // Keyed by keyPath and not `path`, which may have been rewritten above for the kit; the next
    // open compares the path the host gives.
    mKeepable = keyed && mKit;
    mKeptPath = keyPath;
    mKeptSize = size;
    mKeptChanged = changed;
    return 0;
}

int32_t MpegIn::DescribeOpenedKit(bool movie, uint32_t movieRate1000)
{
    // 9. Read afresh at every open.
    if (!zereviz::debug::DebugDatabase::Instance().GetBool("MpegInImportFullRangeBGRA", true) && mKit->fullRange)
        return kImportResultCannotOpen;
    // A movie without a rate of its own keeps the kit's.
    if (movie && movieRate1000 != 0) {
        // Rates less than one frame per second apart are taken as the same, and the movie's wins:
        // 29970 against 30000 differs by 30 and passes, 25000 against 29970 differs by 4970 and
        // the file is refused.
        const int64_t kitRate1000 = int64_t(mKit->framesPerSecond * 1000.0);
        if (std::llabs(kitRate1000 - int64_t(movieRate1000)) > 999)
            return kImportResultCannotOpen;
        mKit->framesPerSecond = double(movieRate1000) / 1000.0;
    }
    // 10.
    if (mDisplayHeight == -1)
        mDisplayHeight = mKit->codedHeight;
    if (mKit->isAvc && (mDisplayHeight == 1080 || mDisplayHeight == 720)) {
        // These flags steer the later calls: the pixel format and planar output in GetFileInfo,
        // the options in Decode and the memory estimate in OpenFile.
        mHighDefinitionAvc = mMemoryEstimate = true;
        mKit->highDefinitionAvc = 1;
    }
    // The importer was in the middle of its audio, so the newly opened instance is moved to that
    // place.
    if (mAudio.currentPosition != -1)
        SeekKitAudio(mAudio.currentPosition);
    return 0;
}

// ---- AVCHD file services ----------------------------------------------------

int32_t MpegIn::CopyMediaFile(void* record)
{
    auto* rec = static_cast<ImportCopyFileRecord*>(record);
    if (!rec || !rec->sourcePath || !rec->destinationPath)
        return 22;
    // mSubtype is set by GetFileInfo, so a clip counts as AVCHD here only after that call.
    return AVCHDUtils::CopyClip(rec->sourcePath, rec->destinationPath, mSubtype == kSubtypeAvchd);
}

int32_t MpegIn::GetDestinationPath(void* record)
{
    auto* rec = static_cast<ImportDestinationPathRecord*>(record);
    if (!rec || !rec->sourcePath || !rec->proposedPath)
        return 0;
    const zereviz::UTF16String path =
        AVCHDUtils::DestinationPath(rec->sourcePath, rec->proposedPath, mSubtype == kSubtypeAvchd);
    importStdParms* stdParms = GetStdParms();
    // Stays null when the host offers no allocator or it fails; the record then gets null while
    // the call still returns 0.
    char16_t* block = nullptr;
    if (stdParms && stdParms->suites && stdParms->suites->memFuncs && stdParms->suites->memFuncs->newPtr)
        block = reinterpret_cast<char16_t*>(
            stdParms->suites->memFuncs->newPtr(uint32_t((path.size() + 1) * sizeof(char16_t))));
    if (block)
        std::memcpy(block, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    rec->outPath = block;
    return 0;
}

int32_t MpegIn::GetContentId(importStdParms*, void* record)
{
    auto* rec = static_cast<ImportContentStateRecord*>(record);
    if (!rec || !rec->path)
        return 0;
    const std::string id = AVCHDUtils::ContentId(rec->path);
    // Takes 36 characters whatever the length of the text, so it relies on ContentId returning a
    // full GUID text.
    std::memcpy(rec->text, id.c_str(), 36);
    rec->text[36] = '\0';
    return 0;
}

bool MpegIn::OwnSelector(int32_t selector, importStdParms*, void*, void* p2, int32_t& result, const void*& instance)
{
    if (selector != kImportSelGetInfoText)
        return false;
    result = 0;
    auto* rec = static_cast<ImportInfoTextRecord*>(p2);
    // Works on the instance stored in the host's record, not on `this`, and hands it back through
    // `instance`.
    auto* self = rec ? static_cast<MpegIn*>(importers::CwlLoadInstance(rec, 0)) : nullptr;
    instance = self;
    char* text = nullptr;
    // Copied bytewise from the field's offset, so the read does not depend on how the record is
    // aligned.
    if (rec)
        std::memcpy(&text, reinterpret_cast<const uint8_t*>(rec) + offsetof(ImportInfoTextRecord, text), sizeof text);
    // Below half a millisecond the text would say 0.000, so nothing is added. The negated
    // comparison also turns away a value that is not a number.
    if (!self || !self->mKit || !text || !(self->mKit->missingSeconds > 0.0005))
        return true;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", self->mKit->missingSeconds);
    std::string s = importers::LocalizedNarrow(
        "$$$/Framewell/Importers/MpegIn/Truncated=The file ends %1 seconds before the length its headers give; "
        "the clip ends where the file does.");
    const size_t at = s.find("%1");
    if (at != std::string::npos)
        s.replace(at, 2, seconds);
    // Room is needed for the text so far, a space, the sentence and a NUL. With 10 bytes used and
    // a sentence of 80, 92 bytes have to fit; if they do not, the sentence is left out whole.
    const size_t used = ::strnlen(text, kImportInfoTextBytes);
    if (used + 1 + s.size() < kImportInfoTextBytes)
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the count takes the terminator along
        std::memcpy(text + used, ((used ? " " : "") + s).c_str(), s.size() + (used ? 2 : 1));
    return true;
}

int32_t MpegIn::GetFileInfo(void*, void* infoRecord)
{
    auto* info = static_cast<ImportFileInfoRecord*>(infoRecord);
    // An instance whose open never succeeded has no kit to describe.
    if (!info || !mKit || mOpenState != 1)
        return kImportResultCannotOpen;
    const int32_t streamIndex = info->audioStreamIndex;
    // 1.
    int64_t ticksPerSecond = 254016000000;
    if (mTimeSuite && mTimeSuite->GetTicksPerSecond)
        mTimeSuite->GetTicksPerSecond(&ticksPerSecond);
    // 2.
    const bool video = streamIndex == 0 && mKit->hasVideo;
    info->hasVideo = video ? 1 : 0;
    if (video) {
        info->width = mKit->width;
        info->height = mDisplayHeight;
        info->depth = 32;
        info->stillKind = 0;
        info->isStill = 0;
        // Wide-gamut-free cue: BT.709 primaries and matrix together, or more than 576 coded lines,
        // select the second 4:2:2 code; step 8 may replace it.
        info->reserved206[0] = 0; // +0xCE
        if ((mKit->colourPrimaries709 && mKit->colourMatrix709) || mKit->codedHeight > 576)
            mPixelFormat = kUYV7;
    }
    // 3.
    const int64_t f = int64_t(mKit->framesPerSecond * 1000.0);
    // The value over the scale is the rate, so 29.97 is reported as 30000 over 1001.
    const Rate rate = RateFor(f);
    info->videoScale = rate.value;
    info->videoSampleSize = rate.scale;
    if (rate.code && mTimeSuite && mTimeSuite->GetTicksPerFrame)
        mTimeSuite->GetTicksPerFrame(rate.code, &mFrameDuration);
    else if (f > 0)
        mFrameDuration = (ticksPerSecond / f) * 1000;
    // 4.
    if (mKit->hasVideo && mKit->framesPerSecond < 0.1 && streamIndex == 0)
        return kImportResultChunkMissing;
    // 5.
    const bool interlaced1080 = !mKit->progressive && mDisplayHeight == 1080;
    if (video) {
        // Counted in units of the rate: 300 frames at 30000 over 1001 last 300 × 1001 = 300300.
        info->videoDuration = uint32_t(int64_t(mKit->frameCount) * rate.scale);
        info->alphaType = 6;
        // Progressive is 0; interlaced is 1 at 1080 displayed lines and 2 at any other height.
        info->fieldType = mKit->progressive ? 0 : (mDisplayHeight == 1080 ? 1 : 2);
        if (!interlaced1080)
            info->flags |= 2;
        info->reserved54 = 1; // +0x36
        // 6. Pixel aspect.
        int32_t num = info->pixelAspectNum, den = info->pixelAspectDen;
        // The host's values in num and den stand unless a branch below finds better ones. Index 15
        // for MPEG-4 Part 2, and 255 for H.264, mean that the stream states the ratio itself,
        // which is used only if neither part is 0.
        const int32_t index = mKit->aspectIndex;
        if (mKit->isMpeg4Part2 && mKit->aspectInfoPresent) {
            switch (index & 0xF) {
            case 1: num = 1, den = 1; break;
            case 2: num = 12, den = 11; break;
            case 3: num = 10, den = 11; break;
            case 4: num = 16, den = 11; break;
            case 5: num = 40, den = 33; break;
            case 15:
                if (mKit->sampleAspectWidth && mKit->sampleAspectHeight)
                    num = mKit->sampleAspectWidth, den = mKit->sampleAspectHeight;
                break;
            default: break;
            }
        } else if (mKit->isAvc && mKit->aspectInfoPresent) {
            if (index >= 1 && index <= 13)
                num = kAvcAspects[index - 1][0], den = kAvcAspects[index - 1][1];
            else if (index == 255 && mKit->sampleAspectWidth && mKit->sampleAspectHeight)
                num = mKit->sampleAspectWidth, den = mKit->sampleAspectHeight;
        } else if (!mKit->isAvc && !mKit->isMpeg4Part2) {
            // MPEG-2 and MPEG-1 give the shape of the whole picture, from which the pixel's is
            // derived: 480 lines at 4:3 and 720 wide give 480 × 1.3333 / 720 × 10000, cut to 8888
            // over 10000.
            const int32_t code = mKit->mpeg2AspectCode;
            if (code == 1) {
                num = 1, den = 1;
            } else if ((code == 2 || code == 3 || code == 4) && mKit->width > 0) {
                const double d = code == 2 ? 4.0 / 3.0 : code == 3 ? 16.0 / 9.0 : 2.21;
                num = int32_t(double(mDisplayHeight) * d / double(mKit->width) * 10000.0);
                den = 10000;
            }
        }
        // These three truncated results are replaced by exact ratios: 8888 and 11851 are 480 lines
        // of 720 at 4:3 and 16:9, and 13333 is 1080 lines of 1440 at 16:9, exactly 4:3.
        if (num == 8888 && den == 10000 && mKit->width == 720) {
            num = int32_t(qelmediatypes::kPixelAspectRatio_DVNTSC.GetNumerator());
            den = int32_t(qelmediatypes::kPixelAspectRatio_DVNTSC.GetDenominator());
        } else if (num == 11851 && den == 10000 && mKit->width == 720) {
            num = int32_t(qelmediatypes::kPixelAspectRatio_DVNTSCWide.GetNumerator());
            den = int32_t(qelmediatypes::kPixelAspectRatio_DVNTSCWide.GetDenominator());
        } else if (num == 13333 && den == 10000 && mKit->width == 1440) {
            num = 4, den = 3;
        }
        info->pixelAspectNum = num;
        info->pixelAspectDen = den;
        // Decode creates its frames with these members, so a ratio with a zero in it is not taken
        // over.
        if (num && den)
            mPixelAspectNum = num, mPixelAspectDen = den;
    }
    // 7. Audio.
    int32_t result = 0;
    info->hasAudio = mKit->hasAudio;
    if (mKit->hasAudio) {
        const int32_t c = mKit->audioChannels;
        if (mKit->multichannelAvailable) {
            mKit->multichannelUsed = 1;
            // One, two and six channels keep their count and five go into a layout of six. Other
            // counts leave the layout at 0 or -1, and the clip is reported without audio.
            int32_t layout = -1;
            if (c <= 2 || c == 6)
                layout = c;
            else if (c == 5)
                layout = 6;
            if (layout <= 0) {
                info->hasAudio = 0;
            } else {
                info->audioChannels = layout;
                mAudio.SetChannels(uint32_t(c), uint32_t(layout));
                if (c == 6 || c == 5) {
                    // Position is the place in the host's layout, value the kit's channel. Five
                    // channels fill a layout of six, so the last entry is -1.
                    const int32_t map6[6] = {0, 1, 4, 5, 2, 3};
                    const int32_t map5[6] = {0, 1, 3, 4, 2, -1};
                    const int32_t* map = c == 6 ? map6 : map5;
                    bool identity = true;
                    for (size_t o = 0; o < mAudio.channelMap.size(); ++o) {
                        mAudio.channelMap[o] = map[o] < c ? map[o] : -1;
                        identity = identity && mAudio.channelMap[o] == int32_t(o);
                    }
                    // The remapping is switched on only when at least one channel moves.
                    mAudio.remapEnabled = !identity;
                }
            }
        } else {
            info->audioChannels = c;
            mAudio.SetChannels(uint32_t(std::max(c, 0)), uint32_t(std::max(c, 0)));
            if (c > 2) {
                // More than two channels without multichannel support appear as one mono stream
                // each. With six channels, indices 0 to 4 return the code for more to come and 5
                // the one for the last.
                info->audioChannels = 1;
                mAudio.SelectSourceChannel(streamIndex);
                result = streamIndex < c - 1 ? kImportResultMonoStream : kImportResultLastMonoStream;
            }
        }
    }
    if (info->hasAudio) {
        // Read as unsigned, so a length of 2^31 sample frames or more does not turn negative.
        info->audioDuration = int64_t(uint32_t(mKit->audioLength));
        info->audioSampleRate = float(mKit->audioSampleRate);
        const int32_t fmt = mKit->audioFormat;
        if (fmt == 4 || fmt == 10 || fmt == 11 || fmt == 12)
            info->audioSampleType = mKit->bitsPerSample == 24 ? 4 : mKit->bitsPerSample == 32 ? 5 : 3;
        else
            info->audioSampleType = kImportSample_Compressed;
        info->audioAccess = 1;
        // The audio state for reading.
        mAudio.bytesPerSample = uint32_t(std::max(mKit->bitsPerSample, 8) / 8);
        mAudio.totalFrames = int64_t(uint32_t(mKit->audioLength));
        mAudio.SizeBuffers(32768);
        mAudio.restartFlags = 1;
        mAudio.SelectSampleType(mKit->audioFloat ? 1 : 0);
        // Refill gets `this` as its context in ReadAudio, and ReadFrames casts it back to reach
        // the kit.
        mAudio.readFrames = &MpegIn::ReadFrames;
    }
    // 8.
    if (mHighDefinitionAvc) {
        // Runs after step 2, since it replaces the format chosen there. Full-range pictures come
        // out packed as BGRX, the others as planes.
        if (mKit->fullRange) {
            mPixelFormat = kBGRX;
        } else {
            mPlanarOutput = true;
            mPixelFormat = kYVI7;
        }
    }
    // 9.
    if (mKit->streamType == kMkStreamXdcam422)
        mSubtype = IMPORT_FOURCC('X', '4', '2', '2');
    else if (mKit->isAvc)
        mSubtype =
            mKit->streamType == kMkStreamMp4 ? IMPORT_FOURCC('A', 'V', 'C', '1') : IMPORT_FOURCC('H', '2', '6', '4');
    else if (mKit->streamType == kMkStreamMpeg1)
        mSubtype = IMPORT_FOURCC('M', 'P', 'G', '1');
    else if (mKit->streamType == kMkStreamMp4)
        mSubtype = IMPORT_FOURCC('M', 'P', 'G', '4');
    else
        mSubtype = IMPORT_FOURCC('M', 'P', 'E', 'G');
    // CopyMediaFile and GetDestinationPath compare this subtype too, so their answer depends on
    // this call having run.
    info->subType = mSubtype;
    // 10.
    if (!info->hasAudio && !info->hasVideo && result == 0)
        return kImportResultZeroSize;
    return result;
}

int32_t MpegIn::GetPreferredSize(void* record)
{
    auto* rec = static_cast<ImportFrameSizeRecord*>(record);
    if (!mKit)
        return 0;
    // Planar clips offer two sizes: 1920 × 1080 gives 960 × 540 at index 0, with the code for
    // another size to follow, and the full size at index 1. Other clips offer the full size alone.
    if (mPlanarOutput) {
        if (rec->sizeIndex == 0) {
            rec->width = mKit->width / 2;
            rec->height = mDisplayHeight / 2;
            return kImportResultAnotherSize;
        }
        if (rec->sizeIndex == 1) {
            rec->width = mKit->width;
            rec->height = mDisplayHeight;
        }
        return 0;
    }
    if (rec->sizeIndex == 0) {
        rec->width = mKit->width;
        rec->height = mDisplayHeight;
    }
    return 0;
}

int32_t MpegIn::ReadFrame(void*, void* requestRecord)
{
    auto* req = static_cast<ImportGetFrameRequest*>(requestRecord);
    // The frame duration comes from GetFileInfo; the test also keeps the division below from a
    // zero.
    if (!req || mFrameDuration <= 0)
        return kImportResultGeneric;
    // 1.
    int64_t n = req->time / mFrameDuration;
    if (mKit && n >= mKit->frameCount)
        n = int64_t(mKit->frameCount) - 1;
    if (n < 0)
        n = 0;
    // 2.
    bool full = true;
    if (req->formats && req->formatCount != 0 && mKit && req->formats[0].width == mKit->width / 2 &&
        req->formats[0].height == mDisplayHeight / 2)
        full = false;
    // 3.
    if (zereviz::debug::TraceEnabled(kTraceChannel, 7))
        zereviz::debug::Trace(
            zereviz::debug::FormatTraceLine(kTraceChannel, 7, "Frame " + std::to_string(n) + " requested"));
    return Decode(req->outFrame, n, full);
}

int32_t MpegIn::Decode(void** slot, int64_t n, bool full)
{
    if (!slot || !mKit || !mCreatorSuite || !mVOviSuite)
        return kImportResultFrameSuiteFailed;
    const Kit& kit = GetKit();
    // 1.
    const int32_t w = full ? mKit->width : mKit->width / 2;
    const int32_t h = full ? mDisplayHeight : mDisplayHeight / 2;
    // 2, 3. The cache first; a full-size frame also serves a half-size request.
    if (mCacheSuite) {
        CwlVOviCacheFormat want{w, h, mPixelFormat};
        // A hit needs both a good result and a frame in the slot. Importer, stream, frame number
        // and format together identify the entry.
        if (mCacheSuite->FindFrame(mImporterID, mStreamIndex, n, 1, &want, slot, 0, 0) >= 0 && *slot)
            return 0;
        if (!full) {
            CwlVOviCacheFormat fullSize{mKit->width, mDisplayHeight, mPixelFormat};
            if (mCacheSuite->FindFrame(mImporterID, mStreamIndex, n, 1, &fullSize, slot, 0, 0) >= 0 && *slot)
                return 0;
        }
    }
    // 4.
    *slot = nullptr;
    mCreatorSuite->CreatePictureFrame(slot, kCwlVOviAccess_ReadWrite, mPixelFormat, w, h, 0, 0,
                                      uint32_t(mPixelAspectNum), uint32_t(mPixelAspectDen));
    // 5. The decoder writes its coded lines into a taller frame.
    CwlVOviHandle temporary = nullptr;
    // Needed where fewer lines are shown than coded, as with 1080 of 1088: decoding straight into
    // the shorter frame would write past its end.
    if (!mPlanarOutput && mDisplayHeight < mKit->codedHeight)
        mCreatorSuite->CreatePictureFrame(&temporary, kCwlVOviAccess_ReadWrite, mPixelFormat, w, mKit->codedHeight, 0,
                                          0, uint32_t(mPixelAspectNum), uint32_t(mPixelAspectDen));
    CwlVOviHandle target = temporary ? temporary : *slot;
    // 6.
    char* pixels = nullptr;
    int32_t rowBytes = 0;
    if (!target || mVOviSuite->GetPixels(target, kCwlVOviAccess_ReadWrite, &pixels) < 0 || !pixels ||
        mVOviSuite->GetRowBytes(target, &rowBytes) < 0) {
        // Only the temporary frame is released here; the one in the slot is left to the host.
        if (temporary)
            mVOviSuite->DisposeFrame(temporary);
        return kImportResultFrameSuiteFailed;
    }
    const PixelRenderPixelFormat pxr = PxrFormat(mPixelFormat);
    const bool bottomUp = PXR_IsOriginBottomLeft(pxr) != 0;
    // 7.
    MkFrameOutput out{};
    out.width = mKit->width;
    out.height = mKit->codedHeight;
    if (!mPlanarOutput) {
        out.packedCode = mPixelFormat == kBGRX ? kMkPackedBGR4 : kMkPackedUYVY;
        if (bottomUp) {
            // The kit writes from the top line down. For a frame stored bottom-up it starts at the
            // last row in memory and steps backwards.
            out.rowDistance = -rowBytes;
            out.rows = reinterpret_cast<uint8_t*>(pixels) + ptrdiff_t(mKit->codedHeight - 1) * rowBytes;
        } else {
            out.rowDistance = rowBytes;
            out.rows = reinterpret_cast<uint8_t*>(pixels);
        }
    }
    // Points at a local, so it has to be cleared again before this function returns; the kit
    // instance lives on.
    mKit->frameOutput = &out;
    // 8.
    if (mHighDefinitionAvc) {
        // Set before each decode, since full and half-size requests can alternate on one instance.
        kit.setOption(mKit, full ? 1 : 0, 0x10085, 0, 0);
        kit.setOption(mKit, full ? 0 : 2, 0x1008A, 0, 0);
    }
    // 9.
    int32_t r = kit.decode(mKit, int32_t(n));
    // 10.
    if (mPlanarOutput && r == 0) {
        void* planes[3] = {};
        int32_t strides[3] = {};
        PXR_GetPlanarBuffers(pixels, rowBytes, h, pxr, planes, strides);
        // In planar mode the kit fills in the plane addresses and strides itself, so they are
        // checked before use. A missing one leads to the plain picture below, and r = 1 keeps that
        // out of the cache.
        if (!out.rows || !out.planeCr || !out.planeCb || !out.rowDistance || !out.strideCr || !out.strideCb) {
            // A solid red picture.
            const uint8_t fill[3] = {0x51, 0x5A, 0xEF};
            for (int p = 0; p < 3 && planes[0]; ++p) {
                // Chroma planes have half the size, rounded up: a height of 1081 gives 541 lines.
                const int32_t pw = p ? (w + 1) / 2 : w, ph = p ? (h + 1) / 2 : h;
                for (int32_t y = 0; y < ph; ++y)
                    std::memset(static_cast<uint8_t*>(planes[p]) + ptrdiff_t(y) * strides[p], fill[p], size_t(pw));
            }
            r = 1;
        } else if (planes[0]) {
            // The kit's planes from their last line up, so the frame is
            // upright as the host reads it.
            const int32_t kh = mDisplayHeight, kch = (kh + 1) / 2;
            const void* src[3] = {out.rows + ptrdiff_t(kh - 1) * out.rowDistance,
                                  out.planeCb + ptrdiff_t(kch - 1) * out.strideCb,
                                  out.planeCr + ptrdiff_t(kch - 1) * out.strideCr};
            const int32_t srcStrides[3] = {-out.rowDistance, -out.strideCb, -out.strideCr};
            if (full)
                PXR_CopyPlanar_8u(src, srcStrides, planes, strides, w, h);
            else
                PXR_QuarterScalePlanar420_8u(src, srcStrides, planes, strides, mKit->width, mDisplayHeight, 1, 2);
        }
    } else if (temporary) {
        // 11. The visible lines of the taller frame.
        char* framePixels = nullptr;
        int32_t frameRowBytes = 0;
        if (*slot && mVOviSuite->GetPixels(*slot, kCwlVOviAccess_ReadWrite, &framePixels) >= 0 && framePixels &&
            mVOviSuite->GetRowBytes(*slot, &frameRowBytes) >= 0) {
            const char* source = pixels;
            // In a bottom-up frame the surplus lines come first in memory: with 1088 coded and
            // 1080 shown, 8 rows are passed over.
            if (bottomUp)
                source += ptrdiff_t(mKit->codedHeight - mDisplayHeight) * rowBytes;
            PXR_Convert(source, rowBytes, pxr, framePixels, frameRowBytes, pxr, mKit->width, mDisplayHeight, 4);
        }
        // The temporary frame belongs to this call and is released whether or not the lines could
        // be copied.
        mVOviSuite->DisposeFrame(temporary);
    }
    // 12.
    mKit->frameOutput = nullptr;
    if (r == 0 && *slot && mCacheSuite)
        mCacheSuite->AddFrame(mImporterID, mStreamIndex, *slot, n, 0, 0);
    // 13. A failed decode is not reported; its frame is not cached.
    return 0;
}

void MpegIn::SeekKitAudio(int64_t position)
{
    if (!mKit)
        return;
    // The kit takes the position as a low and a high 32-bit word. A failed seek leaves the
    // position at -1, so the next read tries again.
    const int32_t r = GetKit().seekAudio(mKit, 0, uint32_t(uint64_t(position)), uint32_t(uint64_t(position) >> 32), 0);
    mKitAudioPosition = r == 0 ? position : -1;
}

int32_t MpegIn::ReadFrames(void* context, importers::SampleConverter&, int64_t position, uint32_t framesWanted,
                           uint8_t* destination, uint32_t* framesDelivered)
{
    auto* self = static_cast<MpegIn*>(context);
    *framesDelivered = 0;
    // With 1000 sample frames, a read of 32 at position 990 is cut to 1000 - 990 - 1 = 9.
    int64_t wanted = framesWanted;
    // The stream's last sample frame is never read: it arrives as silence.
    if (position + wanted >= self->mAudio.totalFrames)
        wanted = self->mAudio.totalFrames - position - 1;
    if (wanted <= 0)
        return 0;
    // A refill reads from its own position, wherever the kit's audio stood.
    if (self->mKitAudioPosition != position)
        self->SeekKitAudio(position);
    const int32_t n = GetKit().readAudio(self->mKit, destination, int32_t(wanted));
    if (n < 0) {
        // After a failed read nobody knows where the kit stands; -1 forces a seek next time.
        self->mKitAudioPosition = -1;
        return -1;
    }
    *framesDelivered = uint32_t(std::min<int64_t>(n, wanted));
    // Moves on by what was really delivered, so a read that follows directly needs no seek.
    self->mKitAudioPosition = position + *framesDelivered;
    return 0;
}

int32_t MpegIn::ReadAudio(void*, void* requestRecord)
{
    auto* req = static_cast<ImportAudioRequest*>(requestRecord);
    if (!req || !req->buffers || !mKit)
        return kImportResultGeneric;
    // All output buffers are checked before anything is written, so a missing one leaves the
    // others untouched.
    for (uint32_t ch = 0; ch < mAudio.outputChannels; ++ch)
        if (!req->buffers[ch])
            return kImportResultGeneric;
    const int64_t requested = req->frameCount;
    // `c` counts the frames still to deliver and `written` those delivered; `requested` stays as
    // it is to mark where the padding ends.
    int64_t c = requested, written = 0;
    int32_t result = 0;
    // 1.
    bool restart = false;
    int64_t p = mAudio.ResolvePosition(req->position, restart);
    if (restart) {
        // A restart rewinds the kit. Otherwise reading continues at the stored position, which
        // then also replaces `p`.
        SeekKitAudio(0);
    } else if (mAudio.currentPosition != -1) {
        SeekKitAudio(mAudio.currentPosition);
        p = mAudio.currentPosition;
    }
    bool pad = false;
    if (p < 0) {
        // Nowhere to continue from (after the end or a failure): silence,
        // and 1 for a request that lies beyond the length.
        pad = true;
        c = 0;
        p = mAudio.totalFrames;
        if (req->position > mAudio.totalFrames)
            result = kImportResultGeneric;
    } else if (p + c >= mAudio.totalFrames) {
        // 2.
        c = std::max<int64_t>(0, mAudio.totalFrames - p);
        pad = true;
    }
    const int64_t end = p + c; // where this call leaves the clip, padding included
    if (p > mAudio.totalFrames) {
        // 3.
        result = kImportResultGeneric;
    } else if (c > 0) {
        // 4.
        bool ended = false;
        for (;;) {
            // Hands out what is buffered first and refills only if more is wanted. CopyOut has to
            // advance p, c and written, as nothing else in the loop does.
            mAudio.CopyOut(req->buffers, p, c, written);
            if (ended || c == 0)
                break;
            const int32_t r = mAudio.Refill(p, this);
            if (r == importers::SampleConverter::kNoFrames) {
                // One more CopyOut follows to collect what the converter still holds, and then the
                // loop ends.
                ended = true;
                pad = true;
                continue;
            }
            if (r != 0) {
                // -1 drops the place in the clip, so a later call does not continue from a
                // position that failed.
                mAudio.currentPosition = -1;
                return r;
            }
        }
    }
    // 5.
    if (pad) {
        // Fills from the last frame delivered up to the full request, so the host's buffers hold
        // no stale samples.
        for (uint32_t ch = 0; ch < mAudio.outputChannels; ++ch)
            std::fill(req->buffers[ch] + written, req->buffers[ch] + requested, 0.0f);
        // Padding counts as played: a stream that ran dry early still leaves the position at the
        // end of the requested stretch.
        p = std::max(p, end);
    }
    if (result == 0)
        mAudio.currentPosition = p;
    // 6.
    if (p >= mAudio.totalFrames)
        mAudio.currentPosition = -1;
    return result;
}

} // namespace MpegIn

CWL_IMPORT_PLUGIN(MpegIn::MpegIn, 'M', 'P', 'E', 'G')
