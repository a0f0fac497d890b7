// Preset files and the handler that keeps presets as files: the abstract
// handler and its factory, the file-based handler on one user-preset
// folder, the placeholder preset and the searches over preset folders.
#pragma once

#include <memory>
#include <vector>

#include "QDR/Station.h"
#include "transcodecore/PresetDb.h"
#include "transcodecore/ProxyPreset.h"
#include "writerhost/ExporterModule.h"

namespace TranscodeCore {

// A user preset of that name exists and overwriting was not asked for.
inline constexpr QDR::Result kResultUserPresetExists = int32_t(0xA01401C2);
// A name that would leave the user-preset folder: it holds "/", "\" or a
// NUL, or the file it names is not directly in that folder.
inline constexpr QDR::Result kResultUserPresetNameRefused = int32_t(0xA01401C5);
// The preset's file is not directly in the user folder, or is gone.
inline constexpr QDR::Result kResultUserPresetNotDeleted = int32_t(0xA0140065);

using PresetList = std::vector<IPresetRef>;
using ProxyPresetList = std::vector<ProxyPreset>;
using FolderList = std::vector<zereviz::UTF16String>;

class AbstractPresetHandler {
public:
    virtual PresetList GetUserPresets(Zq::IExporterModuleRef module) = 0;
    virtual bool AllowUserPreset(IPresetRef preset) = 0;
    virtual bool AllowSystemPreset(IPresetRef preset) = 0;
    virtual QDR::Result SaveAsUserPreset(IPresetRef preset, const zereviz::UTF16String& name,
                                         const zereviz::UTF16String& comments, bool overwrite) = 0;
    virtual QDR::Result DeleteUserPreset(IPresetRef preset) = 0;
    virtual IPresetRef GetPlaceHolderPreset() = 0;
    virtual QDR::Result SavePlaceHolderPreset(IPresetRef preset) = 0;
    virtual ~AbstractPresetHandler() = default;
    virtual ProxyPresetList GetUserProxyPresets(Zq::IExporterModuleRef module) = 0;
};

class PresetHandlerFactory {
public:
    virtual ~PresetHandlerFactory() = default;
    virtual std::unique_ptr<AbstractPresetHandler> GetPresetHandler() = 0;
};

class TRANSCODECORE_EXPORT FileBasedPresetHandler : public AbstractPresetHandler {
public:
    // The filter a search asks about each preset; the base keeps all.
    class TRANSCODECORE_EXPORT PresetEnumerator {
    public:
        virtual bool Accept(const IPresetRef& preset);
        virtual ~PresetEnumerator();
    };

    static const zereviz::UTF16String& kPresetFileExtensionOnly; // "epr"
    static const zereviz::UTF16String& kPresetFileExtension;     // ".epr"

    explicit FileBasedPresetHandler(const zereviz::UTF16String& userFolder);
    ~FileBasedPresetHandler() override;

    PresetList GetUserPresets(Zq::IExporterModuleRef module) override;
    bool AllowUserPreset(IPresetRef preset) override;
    bool AllowSystemPreset(IPresetRef preset) override;
    QDR::Result SaveAsUserPreset(IPresetRef preset, const zereviz::UTF16String& name,
                                 const zereviz::UTF16String& comments, bool overwrite) override;
    QDR::Result DeleteUserPreset(IPresetRef preset) override;
    IPresetRef GetPlaceHolderPreset() override;
    QDR::Result SavePlaceHolderPreset(IPresetRef preset) override;
    ProxyPresetList GetUserProxyPresets(Zq::IExporterModuleRef module) override;

    const zereviz::UTF16String& GetUserFolder() const { return mUserFolder; }

    // ---- preset files ------------------------------------------------------------
    // The XML file writer's result (0 or more on success).
    static QDR::Result WritePresetToFile(const IPresetRef& preset, const zereviz::UTF16String& path);
    // Null for an empty path or a file the reader cannot open.
    static IPresetRef ReadPresetFromFile(const zereviz::UTF16String& path);

    // ---- the process-wide state ------------------------------------------------------
    static void Initialize();
    static void Terminate();

    // ---- searches ---------------------------------------------------------------------
    static PresetList GetPresets(const Zq::IExporterModuleRef& module, const zereviz::UTF16String& folder,
                                 PresetEnumerator* enumerator, PresetType presetType, bool includeSubfolders,
                                 bool useSystemPresetCache);
    static PresetList GetPresets(const Zq::IExporterModuleRef& module, const FolderList& folders,
                                 PresetEnumerator* enumerator, PresetType presetType, bool includeSubfolders,
                                 bool useSystemPresetCache);
    static ProxyPresetList GetPresetProxyList(const Zq::IExporterModuleRef& module, const zereviz::UTF16String& folder,
                                              PresetEnumerator* enumerator, PresetType presetType,
                                              bool includeSubfolders, bool useSystemPresetCache);
    static ProxyPresetList GetPresetProxyList(const Zq::IExporterModuleRef& module, const FolderList& folders,
                                              PresetEnumerator* enumerator, PresetType presetType,
                                              bool includeSubfolders, bool useSystemPresetCache);
    static void SetSystemPresetsFolder(const FolderList& folders, bool includeSubfolders);

private:
    zereviz::UTF16String mUserFolder;
    QDR::Station mStation;
};

class TRANSCODECORE_EXPORT FileBasedPresetHandlerFactory : public PresetHandlerFactory {
public:
    explicit FileBasedPresetHandlerFactory(zereviz::UTF16String userFolder) : mUserFolder(std::move(userFolder)) {}
    std::unique_ptr<AbstractPresetHandler> GetPresetHandler() override;

private:
    zereviz::UTF16String mUserFolder;
};

// The debug switch "QVT.EnablePresetDB", read anew at each call.
TRANSCODECORE_EXPORT bool IsPresetDbEnabled();

namespace testing {
// Counts ReadPresetFromFile calls that reach the file reader.
TRANSCODECORE_EXPORT uint64_t PresetFileReadCount();
} // namespace testing

} // namespace TranscodeCore
