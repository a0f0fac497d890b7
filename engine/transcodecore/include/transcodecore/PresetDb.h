// The preset database: the process-wide set of cached preset folders, each
// watched so that a change on disk is announced. Its search and indexing
// operations answer fixed results and store nothing.
#pragma once

#include "QDR/Message.h"
#include "transcodecore/EngineConstants.h"

namespace TranscodeCore {

enum PresetType : int32_t {
    kPresetType_User = 0,
    kPresetType_System = 1,
};

// The searches' answer: nothing is indexed in this design.
inline constexpr QDR::Result kResultPresetSearchNotSupported = int32_t(0xA00F0003);

// Called once per preset a search finds; the fourth argument is its file
// path, the fifth a text the results show. Answers whether to go on.
class PresetIterator {
public:
    virtual bool Visit(const zereviz::UTF16String& name, uint32_t exporterClassID, uint32_t exporterFileType,
                       const zereviz::UTF16String& filePath, const zereviz::UTF16String& displayText) = 0;

protected:
    ~PresetIterator() = default;
};

class IPresetDb : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPresetDb;
    virtual bool StartMonitoring() = 0; // 4
    virtual bool StopMonitoring() = 0;  // 5
    virtual QDR::Result AddPresetsFromFolderToDb(const zereviz::UTF16String& folder, bool recursive,
                                                 PresetType type) = 0;                                // 6
    virtual QDR::Result AddPresetFileToDb(const zereviz::UTF16String& file, PresetType type) = 0;     // 7
    virtual bool IsFolderCached(const zereviz::UTF16String& folder) = 0;                              // 8
    virtual bool ConsolidatePresetsDb(const zereviz::UTF16String& folder, bool flag) = 0;             // 9
    virtual QDR::Result SearchPreset(const zereviz::UTF16String& text, PresetIterator* iterator) = 0; // 10
    virtual QDR::Result FindPresets(uint32_t exporterClassID, uint32_t exporterFileType,
                                    const zereviz::UTF16String& namePattern,
                                    const std::vector<zereviz::UTF16String>& folders, bool flag,
                                    PresetIterator* iterator) = 0;                        // 11
    virtual QDR::Result RemovePresetFromDb(const zereviz::UTF16String& presetIDText) = 0; // 12
    virtual QDR::InterfaceRef<IPresetDb> GetSelfRef() = 0;                                // 13
};
using IPresetDbRef = QDR::InterfaceRef<IPresetDb>;

// Posted to the UI thread on the worker station when a folder was cached.
class PresetListCached : public QDR::MessageImpl<PresetListCached> {
public:
    explicit PresetListCached(zereviz::UTF16String folder) : mFolder(std::move(folder)) {}
    const zereviz::UTF16String& GetFolder() const { return mFolder; }

private:
    zereviz::UTF16String mFolder;
};

// Posted to the UI thread on the worker station when a cached folder changed.
class PresetListModified : public QDR::MessageImpl<PresetListModified> {};

// The one process-wide database (class-factory creation of kPresetDBClassID).
TRANSCODECORE_EXPORT IPresetDbRef GetPresetDb();

namespace detail {
void CreatePresetDbInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
} // namespace detail

} // namespace TranscodeCore
