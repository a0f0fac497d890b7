// The loaded importers and the media-information factory that opens files
// and synthetic sources through them.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "ImportedFile.h"
#include "ImporterCache.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/IngestHost.h"
#include "Metadata.h"
#include "QDR/Language.h"
#include "qelcore/Debug.h"
#include "qelcore/FileSupport.h"

namespace Ingest {

using zereviz::UTF16String;

namespace {

// Guards sModules for short copies and edits only. Where sInstalledLock is needed too, that one is
// taken first, as in LoadInstalledImporters and UnloadImporters; the reverse order could deadlock.
std::mutex sModulesLock;
// Kept in load order, which settles ties in CandidatesFor and decides which importer
// CreateSyntheticMediaInfo matches first.
std::vector<ImporterModule::Ptr> sModules;

// Gives the text after the last dot, without the dot and with its case kept. A dot before the last
// slash belongs to a folder: "/a.b/clip" gives an empty text, "/a/clip.MXF" gives "MXF".
UTF16String ExtensionOf(const UTF16String& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    const size_t dot = path.find_last_of(u'.');
    if (dot == UTF16String::npos || (slash != UTF16String::npos && dot < slash))
        return UTF16String();
    return path.substr(dot + 1);
}

// The importers that claim the extension, the most specific first: the one
// that claims the fewest extensions in all (a card importer that reads only
// "mxf" before a family importer that also takes some MXF files). Equal
// claims keep the load order.
std::vector<ImporterModule::Ptr> CandidatesFor(const UTF16String& ext)
{
    std::vector<std::pair<size_t, ImporterModule::Ptr>> found;
    for (const auto& m : GetLoadedImporters()) {
        // An empty extension matches no importer, so OpenFile answers kResultImporterNotFound for
        // a file without one.
        if (ext.empty() || !m->HandlesExtension(ext))
            continue;
        // Counted over all formats, so an extension that two formats list counts twice.
        size_t claimed = 0;
        for (const auto& f : m->GetFormats())
            claimed += f.extensions.size();
        found.emplace_back(claimed, m);
    }
    // Only the counts are compared, so the sort must be stable to keep the load order: importers
    // A, B, C with 5, 1 and 5 claims come out as B, A, C.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ImporterModule::Ptr> out;
    out.reserve(found.size());
    for (auto& f : found)
        out.push_back(std::move(f.second));
    return out;
}

UTF16String FourCCText(uint32_t code)
{
    UTF16String s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        s.push_back(c >= 0x20 && c < 0x7F ? char16_t(c) : u'?');
    }
    return s;
}

class ImporterInfo : public QDR::ObjectImpl<ImporterInfo, Zq::IImporterInfo> {
public:
    explicit ImporterInfo(ImporterModule::Ptr m) : mModule(std::move(m)) {}
    uint32_t GetImporterCode() override { return mModule->GetImporterCode(); }
    UTF16String GetModulePath() override { return mModule->GetPath(); }
    // Appends one entry per format and leaves what the vector already holds. Extensions become one
    // pattern text: mxf and mp4 give "*.mxf;*.mp4".
    void GetFileTypeEntries(std::vector<Zq::FileTypeEntry>& out) override
    {
        for (const auto& f : mModule->GetFormats()) {
            Zq::FileTypeEntry e;
            e.fileType = f.fileType;
            e.flags = f.flags;
            e.description = zereviz::utility::UTF8to16(f.name);
            e.shortName = zereviz::utility::UTF8to16(f.shortName);
            for (const auto& x : f.extensions) {
                if (!e.patterns.empty())
                    e.patterns += u";";
                e.patterns += u"*." + x;
            }
            out.push_back(std::move(e));
        }
    }

private:
    ImporterModule::Ptr mModule;
};

void FillProperties(const ImporterModule& m, Zq::PropertyTextMap& props)
{
    props[u"ImporterName"] =
        m.GetFormats().empty() ? UTF16String() : zereviz::utility::UTF8to16(m.GetFormats()[0].name);
    props[u"FileType"] = FourCCText(m.GetFormats().empty() ? 0 : m.GetFormats()[0].fileType);
}

// The last refusal's detail per path; bounded, a long run forgets.
std::mutex sFailuresLock;
std::map<UTF16String, std::pair<QDR::Result, IngestHost::ImportFailureDetail>> sFailures;

// Keeps an entry only for a failure that came with a detail. A success, or a failure without one,
// erases the path's older entry, so LastImportFailure can't answer with a refusal that no longer
// holds.
void NoteImportFailure(const UTF16String& path, QDR::Result result, IngestHost::ImportFailureDetail detail)
{
    std::lock_guard<std::mutex> g(sFailuresLock);
    if (result >= 0 || detail.Empty()) {
        sFailures.erase(path);
        return;
    }
    // The whole map is emptied before the new entry goes in, so it never holds more than 256.
    if (sFailures.size() >= 256)
        sFailures.clear();
    sFailures[path] = {result, std::move(detail)};
}

// Holds no state of its own: modules and failure details live in the statics above, so all
// instances see the same importers. Methods that need importers call LoadInstalledImporters first,
// which scans the folders on first use.
class MediaInfoFactory
    : public QDR::ObjectImpl<MediaInfoFactory, Zq::IImporterFactory, Zq::ISyntheticImporter, Zq::IImporterRegistry> {
public:
    // Tries the candidates from the most specific on and stops at the first that opens the file.
    // If all refuse, the first one's result and detail are answered. The second rate and the two
    // unnamed flags are not used.
    QDR::Result OpenFile(const UTF16String& path, const qelmediatypes::FrameRate& videoRate,
                         const qelmediatypes::FrameRate&, const BE::FrameRect& frameRect,
                         const qelmediatypes::PixelAspectRatio& pixelAspect, bool, bool& outPending,
                         BE::Deprecated::IMediaInfoRef& outInfo, Kvx::BinaryData& outXMP,
                         Zq::PropertyTextMap& outProperties, bool) override
    {
        // Set before the first return, so the caller has a defined value on every path.
        outPending = false;
        IngestHost::LoadInstalledImporters();
        if (path.empty())
            return IngestHost::kResultFileOpenFailed;
        if (IsSyntheticMediaPath(path)) {
            const UTF16String rest = path.substr(std::char_traits<char16_t>::length(Zq::kSyntheticPrefix));
            // Only the first colon separates: "gen:a:b" means generator "gen" with settings "a:b".
            // Without a colon the whole rest is the generator and the settings are empty.
            const size_t colon = rest.find(u':');
            return CreateSyntheticMediaInfo(rest.substr(0, colon),
                                            colon == UTF16String::npos ? UTF16String() : rest.substr(colon + 1), {}, {},
                                            {}, {}, outXMP, outProperties, outInfo, u"");
        }
        // stat follows links, so a link to a regular file passes, while a folder, pipe or device
        // is refused before an importer sees it.
        struct stat st {};
        if (::stat(zereviz::utility::UTF16to8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return IngestHost::kResultFileOpenFailed;
        const UTF16String ext = ExtensionOf(path);
        // Remains the answer when no importer claims the extension.
        QDR::Result first = IngestHost::kResultImporterNotFound;
        IngestHost::ImportFailureDetail firstDetail;
        bool tried = false;
        // Drops a detail that an earlier call left on this thread; otherwise it would be taken for
        // the first candidate's.
        IngestHost::TakePendingImportFailure();
        for (const auto& m : CandidatesFor(ext)) {
            QDR::InterfaceRef<ImportedFile> file;
            // A pending source shows the caller's defaults until it is known.
            const ImportedFile::Provisional provisional{
                videoRate.IsZero() ? qelmediatypes::kFrameRate_VideoNTSC : videoRate,
                frameRect.right > frameRect.left && frameRect.bottom > frameRect.top ? frameRect
                                                                                     : BE::FrameRect(0, 0, 720, 480),
                pixelAspect.GetDenominator() != 0 ? pixelAspect : qelmediatypes::kPixelAspectRatio_Square};
            // By now unusable defaults have been replaced: a zero rate by NTSC, an empty or
            // inverted rectangle by 720 by 480, a zero pixel aspect denominator by square pixels.
            const QDR::Result r = ImportedFile::Open(m, path, false, file, {}, &provisional);
            if (r >= 0 && file) {
                outPending = file->IsPending();
                // Metadata is not a condition for opening: the scan's result is not looked at, so
                // a source without a packet opens all the same.
                Kvx::BinaryData packet;
                bool found = false, writable = false;
                // A source's side-car is its fuller record: an embedded packet may be reduced.
                ScanSourceXMP(path, true, packet, found, writable);
                file->SetXMP(packet);
                outXMP = packet;
                FillProperties(*m, outProperties);
                outInfo = BE::Deprecated::IMediaInfoRef(static_cast<BE::Deprecated::IMediaInfo*>(file.Get()));
                // Erases an earlier refusal of this path.
                NoteImportFailure(path, QDR::kSuccess, {});
                return QDR::kSuccess;
            }
            // What the first importer told goes with its result, the one answered.
            IngestHost::ImportFailureDetail detail = IngestHost::TakePendingImportFailure();
            // The detail is taken in every round but kept only in the first, so one candidate's
            // words never end up with the next one's result.
            if (!tried) {
                first = r;
                firstDetail = std::move(detail);
            }
            tried = true;
        }
        NoteImportFailure(path, first, std::move(firstDetail));
        return first;
    }

    bool HasImporterForFileType(uint32_t fileType) override
    {
        IngestHost::LoadInstalledImporters();
        for (const auto& m : GetLoadedImporters())
            if (m->HasFileType(fileType))
                return true;
        return false;
    }

    // The generator may be an importer's four-character code or the name of one of its formats,
    // compared exactly. The first match in load order decides: if it can't open, its result is
    // returned and no other importer is tried.
    QDR::Result CreateSyntheticMediaInfo(const UTF16String& generator, const UTF16String& settings,
                                         const qelmediatypes::FrameRate&, const qelmediatypes::FrameRate& audioRate,
                                         const BE::FrameRect& frameRect, const qelmediatypes::PixelAspectRatio&,
                                         Kvx::BinaryData& outXMP, Zq::PropertyTextMap& outProperties,
                                         BE::Deprecated::IMediaInfoRef& outInfo, const UTF16String&) override
    {
        IngestHost::LoadInstalledImporters();
        for (const auto& m : GetLoadedImporters()) {
            bool match = FourCCText(m->GetImporterCode()) == generator;
            for (const auto& f : m->GetFormats())
                match = match || zereviz::utility::UTF8to16(f.name) == generator;
            if (!match)
                continue;
            // Builds the form that OpenFile takes apart, so the path can be opened again later.
            // Empty settings leave a trailing colon.
            const UTF16String path = UTF16String(Zq::kSyntheticPrefix) + generator + u":" + settings;
            SyntheticFormat format;
            format.width = frameRect.Width();
            format.height = frameRect.Height();
            // The audio rate comes as a frame rate with one sample per frame: a frame of 1/48000
            // second gives 48000. Without a usable rate, as when OpenFile calls, the format keeps
            // its own default.
            if (const int64_t tpf = audioRate.GetTicksPerFrame(); tpf > 0)
                format.sampleRate = float(double(qelmediatypes::kTicksPerSecond) / double(tpf));
            QDR::InterfaceRef<ImportedFile> file;
            const QDR::Result r = ImportedFile::Open(m, path, true, file, format);
            if (r < 0 || !file)
                return r;
            // No file stands behind a synthetic source, so no packet is looked for and an old one
            // is not left in place.
            outXMP.clear();
            FillProperties(*m, outProperties);
            outInfo = BE::Deprecated::IMediaInfoRef(static_cast<BE::Deprecated::IMediaInfo*>(file.Get()));
            return QDR::kSuccess;
        }
        return IngestHost::kResultImporterNotFound;
    }

    // The prefix alone does not count; at least one character must follow it. The comparison is
    // case-sensitive.
    bool IsSyntheticMediaPath(const UTF16String& path) override
    {
        const size_t n = std::char_traits<char16_t>::length(Zq::kSyntheticPrefix);
        return path.size() > n && path.compare(0, n, Zq::kSyntheticPrefix) == 0;
    }

    void GetImporters(std::vector<Zq::IImporterInfoRef>& out) override
    {
        IngestHost::LoadInstalledImporters();
        for (const auto& m : GetLoadedImporters())
            out.push_back(Zq::IImporterInfoRef(new ImporterInfo(m)));
    }
};

} // namespace

// Returns a copy, so callers can walk the list without the lock while other threads load or unload
// importers.
std::vector<ImporterModule::Ptr> GetLoadedImporters()
{
    std::lock_guard<std::mutex> g(sModulesLock);
    return sModules;
}

QDR::InterfaceRef<QDR::QDRUnknown> CreateMediaInfoFactory()
{
    QDR::InterfaceRef<MediaInfoFactory> f(new MediaInfoFactory);
    return QDR::InterfaceRef<QDR::QDRUnknown>(f->PrimaryUnknown());
}

} // namespace Ingest

namespace Zq::ImporterFactory {
QDR::InterfaceRef<QDR::QDRUnknown> Create() { return Ingest::CreateMediaInfoFactory(); }
} // namespace Zq::ImporterFactory

namespace IngestHost {

using zereviz::UTF16String;

// A path already in the list succeeds without a second load; the path text must be identical. Load
// itself is called without the lock, so a slow module does not hold up readers of the list.
QDR::Result LoadImporter(const UTF16String& path)
{
    {
        std::lock_guard<std::mutex> g(Ingest::sModulesLock);
        for (const auto& m : Ingest::sModules)
            if (m->GetPath() == path)
                return QDR::kSuccess;
    }
    Ingest::ImporterModule::Ptr m;
    std::string reason;
    const QDR::Result r = Ingest::ImporterModule::Load(path, m, &reason);
    if (r != QDR::kSuccess) {
        // The reason goes to the trace only; the caller gets the bare result.
        if (zereviz::debug::TraceEnabled("IngestHost", 5))
            zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
                "IngestHost", 5, "importer refused: " + zereviz::utility::UTF16to8(path) + ": " + reason));
        return r;
    }
    std::lock_guard<std::mutex> g(Ingest::sModulesLock);
    Ingest::sModules.push_back(std::move(m));
    return QDR::kSuccess;
}

// Returns how many importers of the folder are usable, counting those already in the list before
// the call.
size_t LoadImportersFromFolder(const UTF16String& folder)
{
    const zereviz::filesupport::Dir dir(folder);
    // An importer whose file is unchanged since the cache learnt it is known
    // without loading it; the others load now and the cache learns them.
    const std::string cacheFile = Ingest::cache::CacheFile();
    const std::string language = zereviz::utility::UTF16to8(QDR::GetLanguageString());
    Ingest::cache::Entries cached = Ingest::cache::Read(cacheFile, language);
    bool learnt = false;
    size_t loaded = 0;
    for (auto it = dir.BeginFiles(true); it != dir.EndFiles(); ++it) {
        const UTF16String path = it->FullPath();
        // Case is folded, so "A.KLX" passes too. The length test comes first because the
        // subtraction would wrap around for a shorter path.
        if (path.size() <= 4 || zereviz::utility::FoldCase(path.substr(path.size() - 4)) != u".klx")
            continue;
        Ingest::cache::Stamp stamp;
        // Taken before the load: if the file changes meanwhile, the older stamp is cached, fails
        // to match next time and the importer is loaded afresh.
        const bool stamped = Ingest::cache::StampOf(path, stamp);
        const auto known = cached.find(path);
        if (stamped && known != cached.end() && known->second.stamp == stamp) {
            std::lock_guard<std::mutex> g(Ingest::sModulesLock);
            const bool present =
                std::any_of(Ingest::sModules.begin(), Ingest::sModules.end(),
                            [&](const Ingest::ImporterModule::Ptr& m) { return m->GetPath() == path; });
            if (!present)
                Ingest::sModules.push_back(Ingest::ImporterModule::Deferred(path, known->second.importerCode,
                                                                            known->second.formats, known->second.init));
            ++loaded;
            continue;
        }
        // A refused importer is not cached, so the next scan tries it again.
        if (LoadImporter(path) != QDR::kSuccess)
            continue;
        ++loaded;
        // Without a stamp a later change could not be noticed, so the importer is used but not
        // remembered.
        if (!stamped)
            continue;
        // LoadImporter does not hand back the module, so it is looked up by its path.
        for (const auto& m : Ingest::GetLoadedImporters())
            if (m->GetPath() == path) {
                cached[path] = Ingest::cache::Entry{stamp, m->GetImporterCode(), m->GetInitRecord(), m->GetFormats()};
                learnt = true;
            }
    }
    if (learnt) {
        // Before writing, entries whose file can no longer be stamped are dropped. Entries of
        // other folders stay, since one cache file serves every folder scanned.
        for (auto e = cached.begin(); e != cached.end();) {
            Ingest::cache::Stamp now;
            e = Ingest::cache::StampOf(e->first, now) ? std::next(e) : cached.erase(e);
        }
        Ingest::cache::Write(cacheFile, language, cached);
    }
    return loaded;
}

namespace {
// The plug-in folders are scanned once per load of the importers: an unload
// lets the next use scan them again.
std::mutex sInstalledLock;
bool sInstalledLoaded = false;
} // namespace

void LoadInstalledImporters()
{
    // Held through the whole scan, so a second caller waits for the full list instead of going on
    // with half of it.
    std::lock_guard<std::mutex> g(sInstalledLock);
    if (sInstalledLoaded)
        return;
    sInstalledLoaded = true;
    // The all-users folder comes first, so its importers win ties against those in the user's own
    // folder.
    LoadImportersFromFolder(zereviz::filesupport::commondirs::AllUserPluginsDir().FullPath());
    LoadImportersFromFolder(zereviz::filesupport::commondirs::UserPluginsDir().FullPath());
}

void UnloadImporters()
{
    std::vector<Ingest::ImporterModule::Ptr> gone;
    {
        // The list is emptied and the flag cleared under both locks, so no thread finds an empty
        // list still marked as loaded.
        std::lock_guard<std::mutex> installed(sInstalledLock);
        std::lock_guard<std::mutex> g(Ingest::sModulesLock);
        gone.swap(Ingest::sModules);
        sInstalledLoaded = false;
    }
    // Runs after both locks are released, so a slow shutdown blocks nobody who wants the list.
    for (const auto& m : gone)
        m->Shutdown();
}

// On false both outputs are left untouched. The entry stays after reading, so asking again gives
// the same answer.
bool LastImportFailure(const UTF16String& path, QDR::Result& outResult, ImportFailureDetail& outDetail)
{
    std::lock_guard<std::mutex> g(Ingest::sFailuresLock);
    const auto it = Ingest::sFailures.find(path);
    if (it == Ingest::sFailures.end())
        return false;
    outResult = it->second.first;
    outDetail = it->second.second;
    return true;
}

// Several importer codes share one host result, the mono stream codes count as success, and an
// unknown code becomes kResultBadFile. Mind the similar names: kImportResultNoContent maps to
// kResultNoImportableStreams, while kResultNoContent is the answer for kImportResultNoDuration.
QDR::Result MapImporterResult(int32_t r)
{
    switch (r) {
    case kImportResultSuccess:
    case kImportResultMonoStream:
    case kImportResultLastMonoStream: return QDR::kSuccess;
    case kImportResultMemory: return kResultInsufficientMemory;
    case kImportResultCannotOpen:
    case kImportResultSharingViolation: return kResultFileOpenFailed;
    case kImportResultChunkMissing:
    case kImportResultBadFormatChunk: return kResultBadHeader;
    case kImportResultUnsupportedCompression: return kResultUnsupportedCompression;
    case kImportResultAudioCompression: return kResultBadCompression;
    case kImportResultUnsupportedLayout: return kResultUnsupportedAudioFormat;
    case kImportResultUnsupportedSamples: return kResultUnsupportedBitDepth;
    case kImportResultUnsupportedColour: return kResultUnsupportedColourModel;
    case kImportResultZeroSize:
    case kImportResultNoContent: return kResultNoImportableStreams;
    case kImportResultNoDuration: return kResultNoContent;
    case kImportResultNoSamples: return kResultFileReadFailed;
    case kImportResultUnsupported: return kResultImporterNotFound;
    default: return kResultBadFile;
    }
}

} // namespace IngestHost
