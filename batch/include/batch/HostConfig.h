// The host configuration the engine's preset managers are built on: where
// the user presets and each exporter's system presets live, and the four
// preset lists of an exporter over that configuration.
#pragma once

#include <memory>

#include "batch/BatchConstants.h"
#include "transcodecore/PresetManager.h"

namespace QVTBatch {

class QVTBATCH_EXPORT HostConfig : public TranscodeCore::AbstractHostConfig {
public:
    // A file-based handler factory on (preferences folder)/Tollan/Common/
    // QVT/5.0/Presets, made level by level when missing.
    std::unique_ptr<TranscodeCore::PresetHandlerFactory> CreatePresetHandlerFactory() override;
    // (application folder)/MediaIO/systempresets/(class ID)_(file type),
    // both in eight upper-case hexadecimal digits; nothing is made or
    // looked at on disk. An empty module raises QDR::NullInterfaceException.
    zereviz::UTF16String GetSystemPresetFolder(Zq::IExporterModuleRef module) override;
};

class QVTBATCH_EXPORT HostConfigFactory : public TranscodeCore::AbstractHostConfigFactory {
public:
    std::unique_ptr<TranscodeCore::AbstractHostConfig> CreateHostConfig() override;
};

// A new configuration; the caller owns it.
QVTBATCH_EXPORT std::unique_ptr<TranscodeCore::AbstractHostConfig> CreateHostConfig();
// Takes ownership and installs it; the one installed before is deleted
// unless it is the same object.
QVTBATCH_EXPORT void SetHostConfig(TranscodeCore::AbstractHostConfig* config);
// The installed configuration (null before the start-up installed one).
QVTBATCH_EXPORT TranscodeCore::AbstractHostConfig* GetHostConfig();
// A number that changes with each configuration installed, so what was made
// for one is not taken for the next made at the same address.
QVTBATCH_EXPORT uint64_t GetHostConfigSerial();

// The format's preset manager on the installed configuration, one shared by
// every output of the format until another configuration is installed or
// the library terminates; its lists read the folders anew at each ask. An
// empty module, or a manager that cannot be made, raises
// QDR::NullInterfaceException.
QVTBATCH_EXPORT TranscodeCore::IPresetManagerRef SharedPresetManager(const Zq::IExporterModuleRef& module);
// Lets the shared managers go (done when a configuration is installed).
QVTBATCH_EXPORT void DropSharedPresetManagers();

// The user preset folder, created level by level when missing.
QVTBATCH_EXPORT zereviz::UTF16String MakeUserPresetFolder();

// The exporter's lists through a preset manager made for this call on the
// installed configuration; a manager that cannot be made raises
// QDR::NullInterfaceException.
QVTBATCH_EXPORT TranscodeCore::PresetList GetSystemPresets(Zq::IExporterModuleRef module);
QVTBATCH_EXPORT TranscodeCore::PresetList GetUserPresets(Zq::IExporterModuleRef module);
QVTBATCH_EXPORT TranscodeCore::ProxyPresetList GetSystemProxyPresets(Zq::IExporterModuleRef module);
QVTBATCH_EXPORT TranscodeCore::ProxyPresetList GetUserProxyPresets(Zq::IExporterModuleRef module);

} // namespace QVTBatch
