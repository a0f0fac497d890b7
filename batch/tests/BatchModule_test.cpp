// The batch library's counted start and stop: registrations, the script
// function, the engine below, the system preset folders and the user
// preset folder chain.
#include "BatchTestSupport.h"

#include <filesystem>

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "ScriptTier/ScriptTier.h"
#include "batch/Batch.h"
#include "batch/BatchModel.h"
#include "batch/FileMediaCreator.h"
#include "batch/HostConfig.h"
#include "batch/TranscodeCoreWrapper.h"
#include "qelcore/FileSupport.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/TranscodeCore.h"
#include "writerhost/WriterHost.h"

namespace batchtest {
namespace {

using namespace QVTBatch;
namespace fs = std::filesystem;

class BatchModuleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        while (QVTBatch::testing::GetUseCount() > 0)
            Terminate();
    }
};

// Two starts and one stop leave the engine running; the second stop stops
// it and the script layer, and a new start brings both back.
TEST_F(BatchModuleTest, CountedStartAndStop)
{
    Initialize();
    Initialize();
    Terminate();
    EXPECT_EQ(TranscodeCore::GetUseCount(), 1);
    EXPECT_GT(ScriptTier::GetStartCount(), 0);
    EXPECT_NE(GetHostConfig(), nullptr);
    Terminate();
    EXPECT_EQ(TranscodeCore::GetUseCount(), 0);
    EXPECT_EQ(ScriptTier::GetStartCount(), 0);
    Initialize();
    EXPECT_EQ(TranscodeCore::GetUseCount(), 1);
}

// The queue, the group, the item and the file media creator are creatable;
// the factory, whose code comes later, refuses with
// InterfaceNotFoundException.
TEST_F(BatchModuleTest, Registrations)
{
    Initialize();
    auto creator = QDR::CreateClassInstanceRef<IMediaCreator>(kFileMediaCreatorClassID);
    ASSERT_TRUE(creator);
    EXPECT_EQ(creator->GetCreatorType(), 0u);
    EXPECT_TRUE(QDR::CreateClassInstanceRef<IBatch>(kBatchClassID));
    EXPECT_TRUE(QDR::CreateClassInstanceRef<IBatchItemGroup>(kBatchItemGrClassID));
    EXPECT_TRUE(QDR::CreateClassInstanceRef<IBatchItem>(kBatchItemClassID));
    EXPECT_TRUE(QDR::CreateClassInstanceRef(kBatchFactoryClassID));
}

// "getTranscodeCore" makes a new engine script object per call and refuses
// arguments.
TEST_F(BatchModuleTest, GetTranscodeCore)
{
    Initialize();
    ScriptTier::ScriptObject* app = ScriptTier::GetAppScriptObject();
    ZjqCore::Array none;
    ZjqCore::Variant first, second;
    ASSERT_EQ(ScriptTier::CallMethod(*app, "getTranscodeCore", none, first), ZjqCore::kNoError);
    ASSERT_EQ(ScriptTier::CallMethod(*app, "getTranscodeCore", none, second), ZjqCore::kNoError);
    using Object = ZjqCore::InterfacePtr<ZjqCore::LiveObject>;
    ASSERT_TRUE(first.Holds<Object>() && second.Holds<Object>());
    const Object a = *first.Get<Object>(), b = *second.Get<Object>();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_NE(dynamic_cast<TranscodeCoreWrapper*>(a.Get()), nullptr);
    // The result's reference and ours.
    EXPECT_EQ(a->GetRefCount(), 2u);

    ZjqCore::Array one;
    one += ZjqCore::Variant(int32_t(1));
    ZjqCore::Variant result;
    try {
        ScriptTier::CallMethod(*app, "getTranscodeCore", one, result);
        FAIL() << "no exception";
    } catch (const ScriptTier::IllegalNumberArgs& e) {
        EXPECT_STREQ(e.what(), "Illegal number of arguments.");
    }
    EXPECT_TRUE(result.IsEmpty());
}

// Without the device-preview folder the preset handler gets one folder per
// exporter module, in module order; the user folder chain exists after.
TEST_F(BatchModuleTest, SystemPresetFoldersAndTheUserChain)
{
    const std::string global = zereviz::utility::UTF16to8(zereviz::filesupport::Dir::GlobalPrefDir().FullPath());
    fs::remove_all(global);
    Zq::WriterHost::Initialize();
    auto exporters = LoadFakeExporters();

    Initialize();
    const auto folders = QVTBatch::testing::LastSystemPresetFolders();
    auto config = CreateHostConfig();
    auto encoders = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    ASSERT_TRUE(encoders);
    const auto listed = encoders->GetExporterModules();
    ASSERT_EQ(listed.size(), 4u);
    ASSERT_EQ(folders.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(folders[i], config->GetSystemPresetFolder(listed[i])) << i;
    EXPECT_TRUE(fs::is_directory(global + "Tollan/Common/QVT/5.0/Presets"));

    encoders = nullptr;
    Terminate();
    Zq::ClearExporterModuleList();
    exporters = nullptr;
    Zq::WriterHost::Shutdown();
}

// With the device-preview folder present it comes last.
TEST_F(BatchModuleTest, DevicePreviewFolderLast)
{
    const std::string common = zereviz::utility::UTF16to8(zereviz::filesupport::Dir::CommonFilesDir().FullPath());
    fs::create_directories(common + "Tollan/Gadgetry/Tyr4/Presets/QVT");
    Initialize();
    const auto folders = QVTBatch::testing::LastSystemPresetFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_TRUE(
        fs::equivalent(zereviz::utility::UTF16to8(folders.back()), common + "Tollan/Gadgetry/Tyr4/Presets/QVT"));
    fs::remove_all(common + "Tollan");
}

} // namespace
} // namespace batchtest
