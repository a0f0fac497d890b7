// The system preset cache: proxies per folder, kept in "PresetCache.xml"
// under the language they were written for, and full presets per folder
// and exporter for the life of the process.
#include "transcodecore/SystemPresetCache.h"

#include <deque>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "BE/XMLFile.h"
#include "EngineTrace.h"
#include "PresetReading.h"
#include "QDR/ClassFactory.h"
#include "QDR/Language.h"
#include "appground/DamagedFile.h"
#include "appground/Preferences.h"
#include "qelcore/SafeSave.h"

namespace TranscodeCore {

using zereviz::UTF16String;
using zereviz::filesupport::Dir;
using zereviz::filesupport::File;

namespace {

// Answers two kinds of question about preset folders from memory. Proxies are loaded from the
// cache file when the instance is made, compared with the files on disk the first time a folder is
// asked for, and written back when the instance is destroyed. Full presets are collected by one
// scan of a folder, sorted by exporter, and are not saved. The methods take no lock themselves:
// callers hold SystemPresetCacheLock around GetInstance and around the use of what it returns.
SystemPresetCache* sInstance = nullptr;

File CacheFile() { return File(Dir::PrefDir(), kPresetCacheFileName); }

// The holder starts with the given value, which is a default one unless the caller passes another,
// and the reader fills it in. A value of the wrong type can throw, which Load catches.
template <class T>
T ReadValue(BE::DataReader& reader, const BE::Key& key, T value = T())
{
    BE::SerializeableValue<T> holder(value);
    reader.ReadValue(key, holder);
    return holder.GetValue();
}

class GenericFilter final : public FileBasedPresetHandler::PresetEnumerator {
public:
    bool Accept(const IPresetRef&) override { return true; }
};

} // namespace

// Makes the lock at first use without needing another lock. Threads that arrive together may each
// build one, but only one pointer is stored. The stored lock is never deleted, so it can still be
// used while the process shuts down.
QDR::CriticalSection& SystemPresetCacheLock()
{
    static std::atomic<QDR::CriticalSection*> sLock{nullptr};
    QDR::CriticalSection* lock = sLock.load(std::memory_order_acquire);
    if (!lock) {
        auto* mine = new QDR::CriticalSection;
        // When another thread was faster, the exchange fails and writes that thread's pointer into
        // lock, so the loser deletes its own object and returns the shared one.
        if (sLock.compare_exchange_strong(lock, mine, std::memory_order_acq_rel))
            lock = mine;
        else
            delete mine;
    }
    return *lock;
}

// Fractions of a second are written too. Without them a reloaded stamp could be older than its
// file, and the file would be read again in every run.
std::string FormatPresetTime(const boost::posix_time::ptime& time)
{
    return boost::posix_time::to_iso_extended_string(time);
}

// Reads back what FormatPresetTime writes. The three special names are matched first because they
// have no T between date and time. From 1970-01-02T03:04:05 the part before the T gives the day
// and the part after it the time of day. When the answer is false, out is unchanged.
bool ParsePresetTime(const std::string& text, boost::posix_time::ptime& out)
{
    using boost::posix_time::ptime;
    if (text == "not-a-date-time") {
        out = ptime(boost::date_time::not_a_date_time);
        return true;
    }
    if (text == "+infinity") {
        out = ptime(boost::date_time::pos_infin);
        return true;
    }
    if (text == "-infinity") {
        out = ptime(boost::date_time::neg_infin);
        return true;
    }
    const size_t t = text.find('T');
    if (t == std::string::npos)
        return false;
    // The boost parsers throw on malformed text; here that becomes a plain false, so one bad entry
    // does not end the loading.
    try {
        const boost::gregorian::date day = boost::gregorian::from_simple_string(text.substr(0, t));
        const boost::posix_time::time_duration tod = boost::posix_time::duration_from_string(text.substr(t + 1));
        if (day.is_special() || tod.is_special())
            return false;
        out = ptime(day, tod);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

SystemPresetCache* SystemPresetCache::GetInstance()
{
    if (!sInstance)
        sInstance = new SystemPresetCache;
    return sInstance;
}

// Deleting the instance saves the cache. The pointer is cleared first, so a later GetInstance
// makes a new instance, which loads the file again.
void SystemPresetCache::DestroyInstance()
{
    SystemPresetCache* instance = sInstance;
    sInstance = nullptr;
    delete instance;
}

SystemPresetCache::SystemPresetCache() { Load(); }

SystemPresetCache::~SystemPresetCache()
{
    // An exception must not leave a destructor, as that would end the process.
    try {
        Save();
    } catch (...) {
        // A cache that cannot be saved is rebuilt in the next run.
        detail::EngineTrace("PresetCache.xml could not be saved");
    }
}

// Fills only the proxies, and each way out before the loop simply leaves the cache empty. The
// folders are then read from disk when they are asked for.
void SystemPresetCache::Load()
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    // The sublanguage sits above the ten bits of the primary language: sublanguage 1 and language
    // 9 give 1024 + 9 = 1033.
    uint16_t language = uint16_t((QDR::kSubLanguage_English_US << 10) | QDR::kLanguage_English);
    if (!prefs.GetUShortValue(kPrefPresetLanguage, language) || language != QDR::GetLanguageID())
        return;
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    const File file = CacheFile();
    if (!file.Exists())
        return;
    if (!reader)
        throw QDR::NullInterfaceException();
    reader->SetAllowedClasses({});
    if (const QDR::Result read = reader->ReadFromFile(file.FullPath()); read < 0) {
        // Rebuilt from the presets; the damaged file is kept aside first.
        QVT::foundation::KeepDamagedFile(file.FullPath(), QVT::foundation::DescribeXMLReadFailure(read));
        return;
    }
    QDR::InterfaceRef<BE::DataReader> top = reader->GetDataReader();
    if (!top)
        return;
    const PresetCacheKeys& keys = GetPresetCacheKeys();
    // Child nodes are numbered from 0 without gaps, and the first missing number ends the list.
    // Save has to number them the same way, or everything after a gap would be lost.
    for (uint32_t i = 0;; ++i) {
        QDR::InterfaceRef<BE::DataReader> folderNode = top->GetChildReader(keys.key, i);
        if (!folderNode)
            break;
        try {
            const UTF16String folder = ReadValue<UTF16String>(*folderNode, keys.directoryPath);
            // The folder gets its place even if none of its entries can be used. Validation later
            // reads the files that have no entry.
            auto& proxies = mProxyPresets[folder];
            for (uint32_t j = 0;; ++j) {
                QDR::InterfaceRef<BE::DataReader> entry = folderNode->GetChildReader(keys.key, j);
                if (!entry)
                    break;
                try {
                    const UTF16String name = ReadValue<UTF16String>(*entry, keys.presetName);
                    const auto id = ReadValue<zereviz::utility::Guid>(*entry, keys.presetID);
                    uint32_t classID = 0, fileType = 0;
                    UInt32Storage::Read(*entry, keys.presetClassID, classID);
                    UInt32Storage::Read(*entry, keys.presetFileType, fileType);
                    const UTF16String path = ReadValue<UTF16String>(*entry, keys.presetPath);
                    const UTF16String timeText = ReadValue<UTF16String>(*entry, keys.presetModifiedTime);
                    boost::posix_time::ptime stamp;
                    // An entry whose time does not parse is left out, so its file is read anew.
                    if (!ParsePresetTime(zereviz::utility::UTF16to8(timeText), stamp))
                        continue;
                    // The preset reference is left empty, so the file is read only when somebody
                    // asks this proxy for its preset. If a path occurs twice, the first entry
                    // stays.
                    proxies.emplace(path, ProxyPreset(name, id, classID, fileType, {}, path, stamp));
                } catch (const BE::exSerializeableTypeMismatch&) {
                    // the same: the file is read again on validation
                }
            }
        } catch (const BE::exSerializeableTypeMismatch&) {
        }
    }
}

// Writes every folder in the map, including those loaded from the old file but not asked for in
// this run. The new file takes the old one's place only after a complete write, and the language
// is noted last, so that it is not stored for a cache that was not replaced.
void SystemPresetCache::Save()
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    zereviz::filesupport::SafeSave save(CacheFile());
    if (!writer)
        throw QDR::NullInterfaceException();
    QDR::InterfaceRef<BE::DataWriter> top = writer->GetDataWriter();
    const PresetCacheKeys& keys = GetPresetCacheKeys();
    uint32_t i = 0;
    for (const auto& [folder, proxies] : mProxyPresets) {
        // The counters run without gaps because Load stops at the first missing number.
        QDR::InterfaceRef<BE::DataWriter> folderNode = top->CreateChildWriter(keys.key, i++);
        folderNode->WriteValue(keys.directoryPath, BE::SerializeableValue<UTF16String>(folder));
        uint32_t j = 0;
        for (const auto& [path, proxy] : proxies) {
            QDR::InterfaceRef<BE::DataWriter> entry = folderNode->CreateChildWriter(keys.key, j++);
            entry->WriteValue(keys.presetName, BE::SerializeableValue<UTF16String>(proxy.GetPresetName()));
            entry->WriteValue(keys.presetID, BE::SerializeableValue<zereviz::utility::Guid>(proxy.GetUniqueID()));
            UInt32Storage::Write(*entry, keys.presetClassID, proxy.GetExporterClassID());
            UInt32Storage::Write(*entry, keys.presetFileType, proxy.GetExporterFileType());
            entry->WriteValue(keys.presetPath, BE::SerializeableValue<UTF16String>(proxy.GetPresetFilePath()));
            entry->WriteValue(keys.presetModifiedTime,
                              BE::SerializeableValue<UTF16String>(
                                  zereviz::utility::AsciiToUTF16(FormatPresetTime(proxy.GetCachedTimeStamp()))));
        }
    }
    try {
        // A write that failed leaves the temporary file incomplete: it must
        // not replace the old cache.
        if (writer->WriteToFile(save.GetTempFile()) < 0)
            return;
        save.Commit();
    } catch (const zereviz::filesupport::file_exception&) {
        return;
    }
    // The language mark goes with a cache that was really written.
    QVT::foundation::CPreferences::GetInstance().SetUShortValue(kPrefPresetLanguage, QDR::GetLanguageID());
}

// Works through a queue rather than by recursion, so the files of a folder come before those of
// its subfolders. A missing folder gives an empty list.
std::vector<File> SystemPresetCache::ListFolderFiles(Dir folder, bool recursive)
{
    std::vector<File> files;
    std::deque<Dir> queue{std::move(folder)};
    while (!queue.empty()) {
        const Dir dir = queue.front();
        queue.pop_front();
        if (!dir.Exists())
            continue;
        for (auto it = dir.BeginFiles(false); it != dir.EndFiles(); ++it)
            files.push_back(*it);
        if (recursive)
            for (auto it = dir.BeginSubdirs(false); it != dir.EndSubdirs(); ++it)
                queue.push_back(*it);
    }
    return files;
}

ProxyPresetList SystemPresetCache::GetPresetProxyList(const UTF16String& folder, const Zq::IExporterModuleRef& module)
{
    auto& proxies = mProxyPresets[folder];
    // Each folder is compared with the disk once in the life of the instance; later calls answer
    // from memory alone.
    if (!mValidatedFolders.count(folder)) {
        const std::vector<File> files = ListFolderFiles(Dir(folder), false);
        mValidatedFolders.insert(folder);
        // Built from the files that exist now, so an entry whose file has gone is not carried over
        // and disappears with the swap below.
        std::map<UTF16String, ProxyPreset> fresh;
        for (const File& file : files) {
            const UTF16String& path = file.FullPath();
            auto old = proxies.find(path);
            if (old != proxies.end()) {
                const boost::posix_time::ptime stamp = old->second.GetCachedTimeStamp();
                // An entry is kept when its stamp is not older than the file: with a stamp of
                // 1000, a file time of 1000 keeps it and 1001 has the file read again. Special
                // stamps cannot be compared, so their files are read again too.
                if (!stamp.is_special() && PtimeToFileTime(stamp) >= file.Modified()) {
                    fresh.emplace(path, old->second);
                    continue;
                }
            }
            // A file that gives no preset gets no entry and is left out of the list.
            if (IPresetRef preset = detail::ReadPresetForListing(path))
                fresh.emplace(path, MakeProxyPreset(preset, file));
        }
        proxies.swap(fresh);
    }
    ProxyPresetList result;
    for (const auto& [path, proxy] : proxies) {
        // Tested inside the loop, so a null module throws only when the folder has at least one
        // proxy.
        if (!module)
            throw QDR::NullInterfaceException();
        if (proxy.GetExporterClassID() == module->GetClassID() && proxy.GetExporterFileType() == module->GetFileType())
            result.push_back(proxy);
    }
    return result;
}

// The first request for a folder reads the presets of all exporters and sorts them by file type
// and class ID, so a request for another exporter needs no second scan.
PresetList SystemPresetCache::GetPresets(const UTF16String& folder, const Zq::IExporterModuleRef& module,
                                         bool recursive)
{
    if (!module)
        throw QDR::NullInterfaceException();
    const PresetKey key{folder, module->GetFileType(), module->GetClassID()};
    if (auto it = mPresetsByExporter.find(key); it != mPresetsByExporter.end())
        return it->second;
    // The folder was scanned but held nothing for this exporter. If a scan for exporter A found no
    // presets of B, B has no key in the map, and without this test each request for B would read
    // all the files again.
    if (mScannedFolders.count(Dir(folder).FullPath()))
        return {};
    std::deque<Dir> queue{Dir(folder)};
    GenericFilter filter;
    while (!queue.empty()) {
        const Dir dir = queue.front();
        queue.pop_front();
        if (!dir.Exists())
            continue;
        // The empty module lets presets of every exporter through, and the last false keeps the
        // search from coming back here through the cache.
        const PresetList found =
            FileBasedPresetHandler::GetPresets({}, dir.FullPath(), &filter, kPresetType_System, false, false);
        mScannedFolders.insert(dir.FullPath());
        // The key uses the folder that was asked for, not the one being read, so presets from
        // subfolders are found under the folder of the request.
        for (const IPresetRef& preset : found)
            mPresetsByExporter[PresetKey{folder, preset->GetExporterFileType(), preset->GetExporterClassID()}]
                .push_back(preset);
        if (recursive)
            for (auto it = dir.BeginSubdirs(false); it != dir.EndSubdirs(); ++it)
                queue.push_back(*it);
    }
    // The brackets also create an empty entry when the scan found nothing for this exporter, so
    // the next request with the same key is answered at the first lookup.
    return mPresetsByExporter[key];
}

} // namespace TranscodeCore
