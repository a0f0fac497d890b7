// Exporter modules: WriterHost's handle on one exporter (its description
// and the way to call it), the module list, and the module factory that
// PlugLoader offers every plug-in file.
#pragma once

#include <vector>

#include "Kvx/ExporterParam.h"
#include "plugloader/PluginInterfaces.h"
#include "sdk/Exporter.h"
#include "writerhost/Catalogue.h"

namespace Zq {

class IExporterModule : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IExporterModule;
    virtual bool IsAvailable() = 0;                                        // 4
    virtual uint32_t GetClassID() = 0;                                     // 5
    virtual uint32_t GetFileType() = 0;                                    // 6
    virtual zereviz::UTF16String GetName() = 0;                            // 7
    virtual bool DoesVideo() = 0;                                          // 8
    virtual bool DoesAudio() = 0;                                          // 9
    virtual bool SingleFrame() = 0;                                        // 10
    virtual bool WantsNoProgressBar() = 0;                                 // 11
    virtual bool GetReservedFlag() = 0;                                    // 12
    virtual bool HideInUI() = 0;                                           // 13
    virtual bool DoesNotSupportAudioOnly() = 0;                            // 14
    virtual uint32_t MaxAudiences() = 0;                                   // 15
    virtual bool HasImporterForFileType() = 0;                             // 16
    virtual zereviz::UTF16String GetDefaultExtension() = 0;                // 17
    virtual QDR::InterfaceRef<IExporterModule> GetSelfReference() = 0;     // 18
    virtual void SetPlugin(QDR::InterfaceRef<QDR::QDRUnknown> plugin) = 0; // 19
    virtual QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(uint32_t exporterID,
                                                                                  int32_t fileType) = 0; // 20
    virtual int32_t CallEntry(int32_t selector, void* param1, void* param2) = 0;                         // 21
    virtual int32_t Startup(uint32_t exporterIndex, bool restart) = 0;                                   // 22
};
using IExporterModuleRef = QDR::InterfaceRef<IExporterModule>;
using ExporterModuleList = std::vector<IExporterModuleRef>;

// The process's exportStdParms record (version 3 and the basic-suite
// callback), handed to every entry call.
exportStdParms* GetExportStdParms();

// The loaded modules in the order they were added; FindModule reads it.
const ExporterModuleList& GetExporterModuleList();
// Empties the list, releasing every module (what the module factory's
// destruction does).
void ClearExporterModuleList();

// The first module of the file type (either byte order) and class ID; then,
// unless exactOnly, the first of the file type whose class ID is "????",
// and for a class ID of "????" the first of the file type.
IExporterModuleRef FindExporterModule(uint32_t fileType, uint32_t classID, bool exactOnly);

// The exporter module factory handed to PlugLoader.
QDR::InterfaceRef<IPluginModuleFactory> CreateExporterModuleFactory();

inline constexpr uint32_t kUnknownClassID = 0x3F3F3F3Fu; // "????"

} // namespace Zq
