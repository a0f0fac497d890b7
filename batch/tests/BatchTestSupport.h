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

#include "QDR/ObjectImpl.h"
#include "transcodecore/Preset.h"
#include "writerhost/ExporterModule.h"

namespace batchtest {

// An exporter module with a class ID and file type and nothing behind it.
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

// A preset of the exporter with one integer parameter.
TranscodeCore::IPresetRef MakePreset(const std::u16string& name, uint32_t classID, uint32_t fileType);

} // namespace batchtest
