// Shared pieces of the preset tests: the Backend, the parameter classes and
// the engine started; exporter modules of a class ID and file type; presets
// with a parameter container; files and a trace recorder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QDR/ObjectImpl.h"
#include "writerhost/testing/BlankExporterModule.h"
#include "TestSupport.h"
#include "transcodecore/PresetManager.h"
#include "transcodecore/SystemPresetCache.h"

namespace tctest {

using TestModule = Zq::testing::BlankExporterModule;

// Records the engine's trace lines while alive.
class TraceRecorder {
public:
    TraceRecorder();
    ~TraceRecorder();
    bool Contains(const std::string& text) const;
    size_t Count(const std::string& text) const;
    std::vector<std::string> lines;
};

// A container with one integer parameter "P" of the value.
TranscodeCore::ExporterParamContainerRef MakeContainer(int32_t value);
int32_t ValueOfP(const TranscodeCore::ExporterParamContainerRef& container);

// A preset of the exporter, with an export container.
TranscodeCore::IPresetRef MakePreset(const std::u16string& name, uint32_t classID, uint32_t fileType);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
std::u16string W(const std::string& path);

class PresetTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string UserFolder() const { return mDir.File("user"); }
    // Delivers what was posted to the UI thread until `done` answers true or
    // a generous bound passes.
    static bool PumpUntil(const std::function<bool()>& done);
};

} // namespace tctest
