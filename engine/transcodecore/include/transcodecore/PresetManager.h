// The preset manager of one exporter: user and system listings, saving and
// deleting user presets, the placeholder preset, and the announcement of
// every change of the user-preset list on one process-wide station. Made
// by the preset-manager factory or InstantiatePresetManager.
#pragma once

#include "QDR/Listener.h"
#include "transcodecore/FileBasedPresetHandler.h"

namespace TranscodeCore {

class IPresetManager : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPresetManager;
    virtual PresetList GetUserPresets() = 0;             // 4
    virtual PresetList GetSystemPresets() = 0;           // 5
    virtual ProxyPresetList GetUserProxyPresets() = 0;   // 6
    virtual ProxyPresetList GetSystemProxyPresets() = 0; // 7
    virtual QDR::Result SaveAsUserPreset(IPresetRef preset, const zereviz::UTF16String& name,
                                         const zereviz::UTF16String& comments, bool overwrite) = 0; // 8
    virtual QDR::Result DeleteUserPresets(PresetList presets) = 0;                                  // 9
    virtual QDR::Result DeleteUserPreset(IPresetRef preset) = 0;                                    // 10
    virtual void AddListener(QDR::Listener* listener) = 0;                                          // 11
    virtual void RemoveListener(QDR::Listener* listener) = 0;                                       // 12
    virtual IPresetRef GetPlaceHolderPreset() = 0;                                                  // 13
    virtual QDR::Result SavePlaceHolderPreset(IPresetRef preset) = 0;                               // 14
    virtual QDR::InterfaceRef<IPresetManager> GetSelfRef() = 0;                                     // 15
};
using IPresetManagerRef = QDR::InterfaceRef<IPresetManager>;

// Broadcast on the preset-manager station after a user-preset list changed.
class TRANSCODECORE_EXPORT PresetListChangedMessage : public QDR::MessageImpl<PresetListChangedMessage> {
public:
    PresetListChangedMessage(uint32_t exporterClassID, uint32_t exporterFileType)
        : mExporterClassID(exporterClassID), mExporterFileType(exporterFileType)
    {
    }
    uint32_t GetExporterClassID() const { return mExporterClassID; }
    uint32_t GetExporterFileType() const { return mExporterFileType; }

private:
    uint32_t mExporterClassID;
    uint32_t mExporterFileType;
};

// The host's configuration, implemented by the batch library; the engine
// does not own it.
class AbstractHostConfig {
public:
    virtual std::unique_ptr<PresetHandlerFactory> CreatePresetHandlerFactory() = 0;
    virtual zereviz::UTF16String GetSystemPresetFolder(Zq::IExporterModuleRef module) = 0;
    virtual ~AbstractHostConfig() = default;
};

// Makes the host's configuration object.
class AbstractHostConfigFactory {
public:
    virtual std::unique_ptr<AbstractHostConfig> CreateHostConfig() = 0;
    virtual ~AbstractHostConfigFactory() = default;
};

class IPresetManagerFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPresetManagerFactory;
    virtual IPresetManagerRef CreatePresetManager(const FolderList& folders,
                                                  std::unique_ptr<PresetHandlerFactory> handlerFactory,
                                                  Zq::IExporterModuleRef module) = 0; // 4
    virtual IPresetManagerRef CreatePresetManager(const FolderList& folders, const zereviz::UTF16String& userFolder,
                                                  Zq::IExporterModuleRef module) = 0; // 5
    virtual IPresetManagerRef CreatePresetManager(const zereviz::UTF16String& folder,
                                                  std::unique_ptr<PresetHandlerFactory> handlerFactory,
                                                  Zq::IExporterModuleRef module) = 0; // 6
    virtual IPresetManagerRef CreatePresetManager(const zereviz::UTF16String& folder,
                                                  const zereviz::UTF16String& userFolder,
                                                  Zq::IExporterModuleRef module) = 0; // 7
    virtual QDR::InterfaceRef<IPresetManagerFactory> GetSelfRef() = 0;                // 8
};

// A new manager for the exporter: the host's system folder of the exporter,
// then the device-preview folder when it exists; the host's handler
// factory. A null host configuration throws QDR::NullInterfaceException.
TRANSCODECORE_EXPORT IPresetManagerRef InstantiatePresetManager(Zq::IExporterModuleRef module,
                                                                AbstractHostConfig* hostConfig);

// The device-preview preset folder (full path; it may not exist).
TRANSCODECORE_EXPORT zereviz::UTF16String DevicePreviewPresetFolder();

namespace testing {
// The system folders a manager searches, in order.
TRANSCODECORE_EXPORT FolderList SystemFoldersOf(const IPresetManagerRef& manager);
// The current use count of the preset-manager station object (negative
// when it is not built).
TRANSCODECORE_EXPORT int32_t PresetManagerStationCount();
} // namespace testing

namespace detail {
void CreatePresetManagerFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
} // namespace detail

} // namespace TranscodeCore
