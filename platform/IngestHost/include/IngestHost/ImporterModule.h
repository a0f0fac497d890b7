// One loaded importer plug-in: its resources, its formats and its guarded
// entry. Opened files share the module, so it stays loaded while any file
// of it is open.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IngestHost/ImporterFactory.h"
#include "QDR/Module.h"
#include "sdk/Importer.h"

namespace Ingest {

struct ImporterFormat {
    uint32_t fileType = 0;
    uint32_t flags = 0;
    std::string name;
    std::string shortName;
    std::vector<zereviz::UTF16String> extensions; // lower case, without dot
};

class ImporterModule {
public:
    using Ptr = std::shared_ptr<ImporterModule>;

    // Reads the resources of the file, loads it when it is an importer and
    // sends start-up and the format requests. kSuccess or a negative result;
    // outReason says why a file was refused.
    static QDR::Result Load(const zereviz::UTF16String& path, Ptr& out, std::string* outReason = nullptr);
    // A module known from what the file answered when it was last loaded:
    // the file is loaded, started and asked for its formats at the first
    // call into it. When that fails every call answers
    // kImportResultUnsupported.
    static Ptr Deferred(const zereviz::UTF16String& path, uint32_t importerCode, std::vector<ImporterFormat> formats,
                        const ImportInitRecord& init);
    ~ImporterModule();

    // The entry, guarded: an exception from the plug-in becomes
    // kImportResultGeneric. Calls are serialised per module: importers
    // expect one host thread and keep unlocked statics, so two files of one
    // importer read from two threads still reach it one call at a time. A
    // call made from inside the entry on the same thread goes through.
    int32_t CallEntry(int32_t selector, void* param1, void* param2);
    importStdParms* GetStdParms() { return &mStdParms; }

    uint32_t GetImporterCode() const { return mImporterCode; }
    const zereviz::UTF16String& GetPath() const { return mPath; }
    const std::vector<ImporterFormat>& GetFormats() const { return mFormats; }
    const ImportInitRecord& GetInitRecord() const { return mInit; }
    // Whether one of the formats lists the extension (any case, no dot).
    bool HandlesExtension(const zereviz::UTF16String& extension) const;
    bool HasFileType(uint32_t fileType) const;
    // Sends shut-down once (none to a deferred module never loaded).
    void Shutdown();
    // Whether the file is loaded (a deferred module before its first call
    // is not).
    bool IsLoaded();

private:
    ImporterModule() = default;
    // Loads the file, finds the entry, sends start-up with `init` and asks
    // for the formats (into `formats` unless null).
    QDR::Result Start(ImportInitRecord& init, std::vector<ImporterFormat>* formats, std::string& reason);
    QDR::ModulePtr mModule;
    xImportEntryFunc mEntry = nullptr;
    importStdParms mStdParms{};
    ImportInitRecord mInit{};
    zereviz::UTF16String mPath;
    uint32_t mImporterCode = 0;
    std::vector<ImporterFormat> mFormats;
    std::recursive_mutex mEntryLock;
    bool mDeferred = false;
    bool mDeferredTried = false;
    ImportInitRecord mDeferredInit{}; // the deferred load's own: mInit stays as the cache gave it
    std::once_flag mShutdownOnce;
};

// The extensions of an extension list in a format record or "TEXT"
// resource: NUL-terminated names ended by an empty one, read within `size`
// bytes; names are lower-cased, empty and over-long ones dropped.
std::vector<zereviz::UTF16String> ParseExtensionList(const char* bytes, size_t size);

// The loaded importers, in load order.
std::vector<ImporterModule::Ptr> GetLoadedImporters();

} // namespace Ingest
