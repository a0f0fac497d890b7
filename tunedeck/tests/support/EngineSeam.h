// What the seam tests set up alike: the engine's encoder factory, the test
// importer and the fake exporter's modules, and a sequence of a test clip.
#pragma once

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "plugloader/Plugin.h"
#include "qelcore/String.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/MediaHelpers.h"
#include "writerhost/ExporterModule.h"

namespace tunedecktest {

// Registers the encoder factory, starts IngestHost with the test importer
// and loads every module of the fake exporter into `moduleFactory`;
// `plugin` keeps the exporter's plug-in. Failures are the test's.
inline void StartEngineSeam(const char* importerPath, const char* exporterPath, QDR::InterfaceRef<Zq::IPlugin>& plugin,
                            QDR::InterfaceRef<Zq::IPluginModuleFactory>& moduleFactory)
{
    QDR::ClassFactory::RegisterQDRClass(TranscodeCore::kEncoderFactoryClassID, "kEncoderFactoryClassID",
                                        "EncoderFactory", &TranscodeCore::CreateEncoderFactoryInstance,
                                        &QDR::QDRGetClassCategories);
    ASSERT_GE(IngestHost::Initialize(), 0);
    ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(importerPath)), QDR::kSuccess);
    plugin = Zq::CreatePluginForFile(zereviz::utility::UTF8to16(exporterPath));
    ASSERT_TRUE(plugin);
    moduleFactory = Zq::CreateExporterModuleFactory();
    for (uint32_t index = 0;; ++index) {
        QDR::InterfaceRef<Zq::IPluginModule> module;
        uint32_t result = 0;
        moduleFactory->LoadModule(module, QDR::InterfaceRef<Zq::IPlugin>(plugin.Get()), index, &result);
        if (module)
            moduleFactory->ModuleLoaded(module);
        if (result != Zq::kPluginRecognizedAskAgain)
            break;
    }
}

// A sequence of a 64 x 48 test clip of ten frames written in `folder`.
inline BE::ISequenceRef TestClipSequence(const std::filesystem::path& folder)
{
    const auto path = folder / "clip.tstclip";
    std::ofstream(path) << "QVTTESTCLIP\nwidth=64\nheight=48\nframes=10\n";
    Kvx::BinaryData xmp;
    TranscodeCore::PropertyTextMap properties;
    BE::Deprecated::IMediaInfoRef info;
    EXPECT_EQ(TranscodeCore::CreateMediaInfoFromPath(zereviz::utility::UTF8to16(path.string()), xmp, properties, info),
              0);
    BE::ISequenceRef sequence;
    EXPECT_EQ(TranscodeCore::CreateSequenceFromMediaInfo(info, xmp, sequence), 0);
    return sequence;
}

} // namespace tunedecktest
