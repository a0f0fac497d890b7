// Shared pieces of the settings library's tests: a home folder of its own
// per test (preferences), a toolkit window to put views in, and small
// counted stand-ins for the objects the dialog is handed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QDR/ObjectImpl.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/ui/Window.h"
#include "transcodecore/Preset.h"
#include "writerhost/ExporterModule.h"

namespace tdtest {

// Resets the toolkit's driver, gives the test its own QVT_HOME and drops the
// preferences singleton afterwards.
class TuneDeckTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path PrefsFile() const { return mHome / "Preferences" / "QVTPrefs.xml"; }
    std::filesystem::path mHome;
};

// An open toolkit window of the given size.
struct Window {
    qelui::ui::NodeRef<qelui::ui::OS_Window> window;
    explicit Window(float width = 1000, float height = 600);
    ~Window();
    template <class T>
    T& Add(T* node, qelui::ui::Rect frame)
    {
        node->UI_SetLocalRectF(frame);
        window->ChildPushBack(qelui::ui::UI_NodeRef(node));
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the window's child list keeps a reference
        return *node;
    }
};

// An exporter module answering the flags it was made with.
class FakeModule : public QDR::ObjectImpl<FakeModule, Zq::IExporterModule> {
public:
    FakeModule(bool video, bool audio, bool singleFrame, bool hidden = false)
        : mVideo(video), mAudio(audio), mSingle(singleFrame), mHidden(hidden)
    {
    }
    bool IsAvailable() override { return true; }
    uint32_t GetClassID() override { return 0x51565420; }
    uint32_t GetFileType() override { return 0x4D503420; }
    zereviz::UTF16String GetName() override { return u"Fake"; }
    bool DoesVideo() override { return mVideo; }
    bool DoesAudio() override { return mAudio; }
    bool SingleFrame() override { return mSingle; }
    bool WantsNoProgressBar() override { return false; }
    bool GetReservedFlag() override { return false; }
    bool HideInUI() override { return mHidden; }
    bool DoesNotSupportAudioOnly() override { return false; }
    uint32_t MaxAudiences() override { return 0; }
    bool HasImporterForFileType() override { return false; }
    zereviz::UTF16String GetDefaultExtension() override { return u"mp4"; }
    QDR::InterfaceRef<Zq::IExporterModule> GetSelfReference() override { return this; }
    void SetPlugin(QDR::InterfaceRef<QDR::QDRUnknown>) override {}
    QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(uint32_t, int32_t) override { return {}; }
    int32_t CallEntry(int32_t, void*, void*) override { return 0; }
    int32_t Startup(uint32_t, bool) override { return 0; }

private:
    bool mVideo, mAudio, mSingle, mHidden;
};

std::string Narrow(const std::u16string& s);

} // namespace tdtest
