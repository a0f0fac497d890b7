// Shared pieces of the preset tests: the Backend, the parameter classes and
// the engine started; exporter modules of a class ID and file type; presets
// with a parameter container; files and a trace recorder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QDR/ObjectImpl.h"
#include "TestSupport.h"
#include "transcodecore/PresetManager.h"
#include "transcodecore/SystemPresetCache.h"

namespace tctest {

class TestModule : public QDR::ObjectImpl<TestModule, Zq::IExporterModule> {
public:
    TestModule(uint32_t classID, uint32_t fileType) : mClassID(classID), mFileType(fileType) {}
    static Zq::IExporterModuleRef Make(uint32_t classID, uint32_t fileType)
    {
        return Zq::IExporterModuleRef(new TestModule(classID, fileType));
    }
    bool IsAvailable() override { return true; }
    uint32_t GetClassID() override { return mClassID; }
    uint32_t GetFileType() override { return mFileType; }
    zereviz::UTF16String GetName() override { return u"Test"; }
    bool DoesVideo() override { return true; }
    bool DoesAudio() override { return true; }
    bool SingleFrame() override { return false; }
    bool WantsNoProgressBar() override { return false; }
    bool GetReservedFlag() override { return false; }
    bool HideInUI() override { return false; }
    bool DoesNotSupportAudioOnly() override { return false; }
    uint32_t MaxAudiences() override { return 1; }
    bool HasImporterForFileType() override { return false; }
    zereviz::UTF16String GetDefaultExtension() override { return u"tst"; }
    Zq::IExporterModuleRef GetSelfReference() override { return Zq::IExporterModuleRef(this); }
    void SetPlugin(QDR::InterfaceRef<QDR::QDRUnknown>) override {}
    QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(uint32_t, int32_t) override { return {}; }
    int32_t CallEntry(int32_t, void*, void*) override { return 0; }
    int32_t Startup(uint32_t, bool) override { return 0; }

private:
    uint32_t mClassID, mFileType;
};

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
