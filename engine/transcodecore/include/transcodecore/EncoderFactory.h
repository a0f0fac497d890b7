// The encoder factory: the one way to make an encoder. One object per
// process, built on the first creation and destroyed at the last release.
//
// The batch library's names: GetExporterModules (fills a vector) is slot 4
// returning a copy; FindExporterModule with signed codes is slot 5 with the
// same bits unsigned; CreateEncoder with an out reference is slot 6, which
// returns the encoder and raises QDR::NullInterfaceException when none is
// made ("no engine encoder").
#pragma once

#include "transcodecore/Encoder.h"

namespace TranscodeCore {

class IEncoderFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IEncoderFactory;
    virtual Zq::ExporterModuleList GetExporterModules() = 0;                                    // 4
    virtual Zq::IExporterModuleRef FindExporterModule(uint32_t fileType, uint32_t classID) = 0; // 5
    virtual IEncoderRef CreateEncoder(BE::ISequenceRef sourceSequence, QDR::InterfaceRef<QDR::QDRUnknown> hostReference,
                                      Zq::IExporterModuleRef module, UTF16String outputPath, uint32_t& flags) = 0; // 6
    virtual IEncoderRef CreateEncoderForSession(BE::ISequenceRef sourceSequence,
                                                QDR::InterfaceRef<QDR::QDRUnknown> hostReference,
                                                Zq::IExporterRef session, Zq::IExporterModuleRef module,
                                                uint32_t& flags) = 0; // 7
    virtual QDR::InterfaceRef<QDR::QDRUnknown> PrepareExportForPreset(BE::ISequenceRef sourceSequence,
                                                                      QDR::InterfaceRef<IPreset> preset) = 0; // 8
    virtual Zq::IExporterModuleRef FindExporterModuleForSettingsFile(const UTF16String& path) = 0;            // 9
    virtual QDR::Result CreateSequenceFromFile(const UTF16String& path, BE::ISequenceRef& sequence) = 0;      // 10
    virtual QDR::InterfaceRef<IEncoderFactory> GetSelfRef() = 0;                                              // 11
};
using IEncoderFactoryRef = QDR::InterfaceRef<IEncoderFactory>;

// The class factory's creator for kEncoderFactoryClassID.
TRANSCODECORE_EXPORT void CreateEncoderFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
// Whether the factory object exists now (for tests).
TRANSCODECORE_EXPORT bool IsEncoderFactoryBuilt();
// The plug-in cache of the format-wrapper library (called by the host).
TRANSCODECORE_EXPORT void ClearQVTPluginCache();
TRANSCODECORE_EXPORT void SetPluginCacheKey(const UTF16String& key);

// A settings file's writer format name brought up to date.
TRANSCODECORE_EXPORT UTF16String UpdateFormatName(UTF16String name);

} // namespace TranscodeCore
