// Shared pieces of the batch library's tests: a temporary home per process,
// small WAV and TIFF sources written at test time, clip files of the test
// importer, and the fake exporter's four modules loaded into WriterHost.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "QDR/InterfaceRef.h"
#include "plugloader/PluginInterfaces.h"

namespace batchtest {

std::u16string U16(const std::string& s);

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// A 16-bit stereo 48 kHz tone of `seconds`.
void WriteToneWav(const std::string& path, double seconds);
// An 8-bit RGB TIFF of vertical colour bars.
void WriteBarsTiff(const std::string& path, int width, int height);
std::string WriteClip(const TempDir& dir, const std::string& name, const std::string& settings);

// Loads the fake exporter's four modules into WriterHost's list; the
// factory must stay alive while they are used.
QDR::InterfaceRef<Zq::IPluginModuleFactory> LoadFakeExporters();

} // namespace batchtest

#include "batch/BatchEncoder.h"
#include "batch/BatchModel.h"

namespace batchtest {

// Starts the encoder and runs the UI loop with its next-item callback until
// it has stopped with no item waiting, encoding or paused (true), or the
// rounds are used up (false); it waits on the queue, not on a set time.
bool RunQueueToTheEnd(const QVTBatch::IBatchEncoderRef& encoder, const QVTBatch::IBatchRef& queue);

} // namespace batchtest

#include "QDR/ObjectImpl.h"
#include "writerhost/testing/BlankExporterModule.h"
#include "transcodecore/Preset.h"
#include "writerhost/ExporterModule.h"

namespace batchtest {

using TestModule = Zq::testing::BlankExporterModule;

// A preset of the exporter with one integer parameter.
TranscodeCore::IPresetRef MakePreset(const std::u16string& name, uint32_t classID, uint32_t fileType);

} // namespace batchtest
