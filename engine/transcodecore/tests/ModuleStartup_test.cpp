// The engine's counted start and stop with the libraries it starts, its
// registrations and shared instances, and the format wrapper with its
// factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "TollanXMP/TollanXMP.h"
#include "VisionRender/VisionRender.h"
#include "afterjobhost/Module.h"
#include "afterjobhost/PostEncoder.h"
#include "effecthost/EffectHost.h"
#include "effecthost/VideoFilterFactory.h"
#include "qelcore/FileSupport.h"
#include "soundkit/SoundKit.h"
#include "transcodecore/DevicePreview.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/FootageOverrideSettings.h"
#include "transcodecore/QVTFormatWrapper.h"
#include "transcodecore/SystemPresetCache.h"
#include "transcodecore/TranscodeCore.h"
#include "writerhost/Exporter.h"
#include "writerhost/WriterHost.h"
#include "writerhost/rest/ExporterWrapper.h"

namespace tctest {
namespace {

using namespace TranscodeCore;
namespace fs = std::filesystem;

constexpr char kPacket[] =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"video/x\"/>"
    "</rdf:RDF></x:xmpmeta>";

std::string PresetCachePath()
{
    return zereviz::utility::UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath()) + "PresetCache.xml";
}

class ModuleStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto prefs = zereviz::filesupport::Dir::PrefDir();
        if (!prefs.Exists())
            prefs.Create();
        ASSERT_EQ(GetUseCount(), 0);
    }
    void TearDown() override
    {
        while (GetUseCount() > 0)
            Terminate();
    }

    // What a running engine offers: its classes and the services below.
    static void ExpectRunning()
    {
        EXPECT_TRUE(QDR::CreateClassInstanceRef<IEncoderFactory>(kEncoderFactoryClassID));
        EXPECT_TRUE(QDR::CreateClassInstanceRef<Zq::IExporterFactory>(kExporterFactoryClassID));
        EXPECT_TRUE(QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID));
        EXPECT_TRUE(QDR::CreateClassInstanceRef<QDR::QDRUnknown>(AfterJobHost::kPostEncoderFactoryClassID));
        TXMPMeta<std::string> meta;
        meta.ParseFromBuffer(kPacket, XMP_StringLen(sizeof kPacket - 1));
        std::string format;
        EXPECT_TRUE(meta.GetProperty("http://purl.org/dc/elements/1.1/", "format", &format, nullptr));
        EXPECT_EQ(format, "video/x");
        EXPECT_GT(IngestHost::GetInitializeCount(), 0);
        EXPECT_GT(Zq::VisionRender::GetInitializeCount(), 0);
        EXPECT_GT(Zq::WriterHost::GetStartCount(), 0);
        EXPECT_GT(Zq::EffectHost::GetStartCount(), 0);
        EXPECT_GT(Zq::SoundKit::GetStartCount(), 0);
        EXPECT_GT(AfterJobHost::GetStartCount(), 0u);
    }
    static void ExpectStopped()
    {
        EXPECT_EQ(IngestHost::GetInitializeCount(), 0);
        EXPECT_EQ(Zq::VisionRender::GetInitializeCount(), 0);
        EXPECT_EQ(Zq::WriterHost::GetStartCount(), 0);
        EXPECT_EQ(Zq::EffectHost::GetStartCount(), 0);
        EXPECT_EQ(Zq::SoundKit::GetStartCount(), 0);
        EXPECT_EQ(AfterJobHost::GetStartCount(), 0u);
    }
};

// Only the first start and the last stop act; a start after the last stop
// brings everything up again.
TEST_F(ModuleStartupTest, CountedStartAndStop)
{
    fs::remove(PresetCachePath());
    Initialize();
    Initialize();
    Terminate();
    ExpectRunning();
    {
        QDR::CriticalSectionLock lock(SystemPresetCacheLock());
        ASSERT_NE(SystemPresetCache::GetInstance(), nullptr);
    }
    EXPECT_FALSE(fs::exists(PresetCachePath()));
    Terminate();
    ExpectStopped();
    // The cache was made, so the stop saved it.
    EXPECT_TRUE(fs::exists(PresetCachePath()));
    // The classes stay registered; the services start again.
    Initialize();
    ExpectRunning();
}

// The engine's eight classes become creatable by their IDs with the start.
TEST_F(ModuleStartupTest, RegistersTheEightClasses)
{
    Initialize();
    for (const EngineClass& c : kEngineClasses)
        EXPECT_TRUE(QDR::CreateClassInstanceRef(c.classID)) << c.className;
}

// Per-creation classes give new objects; shared ones the same object, and
// a fresh one after its last reference went.
TEST_F(ModuleStartupTest, SharedAndPerCreationInstances)
{
    Initialize();
    auto a = QDR::CreateClassInstanceRef(kFootageOverrideSettingsClassID);
    auto b = QDR::CreateClassInstanceRef(kFootageOverrideSettingsClassID);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.Get_NoThrow(), b.Get_NoThrow());

    EXPECT_FALSE(IsQVTWrapperFactoryBuilt());
    auto f1 = QDR::CreateClassInstanceRef<IQVTWrapperFactory>(kQVTWrapperFactoryClassID);
    auto f2 = QDR::CreateClassInstanceRef<IQVTWrapperFactory>(kQVTWrapperFactoryClassID);
    ASSERT_TRUE(f1 && f2);
    EXPECT_EQ(f1.Get_NoThrow(), f2.Get_NoThrow());
    f1 = nullptr;
    EXPECT_TRUE(IsQVTWrapperFactoryBuilt());
    f2 = nullptr;
    EXPECT_FALSE(IsQVTWrapperFactoryBuilt());
    auto f3 = QDR::CreateClassInstanceRef<IQVTWrapperFactory>(kQVTWrapperFactoryClassID);
    EXPECT_TRUE(f3);
    EXPECT_TRUE(IsQVTWrapperFactoryBuilt());
}

// The device-preview endpoint holder goes with the last stop; a stop before
// any request finds none.
TEST_F(ModuleStartupTest, DevicePreviewHolderDiscarded)
{
    Initialize();
    EXPECT_FALSE(HasDevicePreviewHolder());
    Terminate();
    EXPECT_FALSE(HasDevicePreviewHolder());
    Initialize();
    GetDevicePreviewHolder();
    EXPECT_TRUE(HasDevicePreviewHolder());
    Terminate();
    EXPECT_FALSE(HasDevicePreviewHolder());
}

// The wrapper and its factory answer their own interface and QDRUnknown only.
TEST_F(ModuleStartupTest, WrapperInterfaces)
{
    Initialize();
    auto factory = QDR::CreateClassInstanceRef<IQVTWrapperFactory>(kQVTWrapperFactoryClassID);
    ASSERT_TRUE(factory);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->QueryInterface(Zq::IQVTWrapper::kIID, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->GetSelfReference().Get_NoThrow(), factory.Get_NoThrow());

    QDR::InterfaceRef<Zq::IQVTWrapper> w1, w2;
    factory->CreateWrapper(w1);
    factory->CreateWrapper(w2);
    ASSERT_TRUE(w1 && w2);
    EXPECT_NE(w1.Get_NoThrow(), w2.Get_NoThrow());
    // One reference each: one more and one less leaves exactly that one.
    EXPECT_EQ(w1->AddRef(), 2u);
    EXPECT_EQ(w1->Release(), 1u);
    EXPECT_EQ(w2->AddRef(), 2u);
    EXPECT_EQ(w2->Release(), 1u);

    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(w1->QueryInterface(IQVTWrapperFactory::kIID, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(w1->QueryInterface(QDR::QDRUnknown::kIID, &out), QDR::kSuccess);
    EXPECT_EQ(out, static_cast<void*>(w1.Get_NoThrow()));
    w1->Release();

    auto* calls = dynamic_cast<Zq::IQVTWrapperCalls*>(w1.Get_NoThrow());
    ASSERT_NE(calls, nullptr);
    calls->Reserved10(); // the empty operation
    EXPECT_EQ(calls->GetSelfReference().Get_NoThrow(), w1.Get_NoThrow());
    Zq::QVTExportModuleInfoList list;
    w1->GetWriterList(&list);
    EXPECT_TRUE(list.empty());
}

// WriterHost given the wrapper lists no wrapped exporter: the wrapper
// library has none here.
TEST_F(ModuleStartupTest, WriterHostWithTheWrapperListsNoWrappedExporter)
{
    Initialize();
    auto factory = QDR::CreateClassInstanceRef<IQVTWrapperFactory>(kQVTWrapperFactoryClassID);
    QDR::InterfaceRef<Zq::IQVTWrapper> wrapper;
    factory->CreateWrapper(wrapper);
    ASSERT_EQ(Zq::WriterHost::RegisterQVTWrapper(wrapper), 0);
    auto exporters = QDR::CreateClassInstanceRef<Zq::IExporterFactory>(kExporterFactoryClassID);
    ASSERT_TRUE(exporters);
    Zq::ExporterModuleList before;
    exporters->GetExporterModules(before, true);
    Zq::WriterHost::LoadQVTPlugins();
    Zq::ExporterModuleList after;
    exporters->GetExporterModules(after, true);
    EXPECT_EQ(after.size(), before.size());
}

} // namespace
} // namespace tctest
