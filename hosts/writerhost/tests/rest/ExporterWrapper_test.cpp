// Wrapper-provided exporter modules: selectors mapped to the wrapper's
// calls through a test double, and the answers when no wrapper is there.
#include <gtest/gtest.h>

#include <cstring>

#include "HoneybellSupport/SDKString.h"
#include "QDR/ObjectImpl.h"
#include "RestSupport.h"
#include "writerhost/WriterHost.h"
#include "writerhost/rest/ExporterWrapper.h"

namespace {

using namespace Zq;
using zereviz::UTF16String;

// Records the last call and answers with a chosen result.
class WrapperDouble final : public QDR::ObjectImpl<WrapperDouble, IQVTWrapperCalls> {
public:
    // The overrides append one entry per call, apart from Reserved10, GetLastEncoderErrorVRESULT
    // and GetSelfReference, which leave no trace. The tests compare the whole vector where they
    // can, so an extra call, a lost one or a changed order fails as well.
    std::vector<std::string> calls;
    // Not zero on purpose of the checks: a 5 coming back through CallEntry must be the wrapper's
    // answer, while a 0 was supplied by the module itself.
    int32_t answer = 5;
    // The lengths matter to the file list test: the first path has 10 characters, the second 20.
    std::vector<UTF16String> paths{u"/out/a.mpg", u"/out/longer-name.mpg"};
    // Empty until a test fills it, so loading against a fresh double adds no modules.
    QVTExportModuleInfoList list;

    // The caller's untyped pointer must point to a live QVTExportModuleInfoList, because the cast
    // is unchecked. The list is copied, not moved, so that a second load gets the same entries
    // again.
    void GetWriterList(void* out) override
    {
        calls.push_back("GetWriterList");
        *static_cast<QVTExportModuleInfoList*>(out) = list;
    }
    void Initialize() override { calls.push_back("Initialize"); }
    void Shutdown() override { calls.push_back("Shutdown"); }
    // Hands out the double's own address as the instance, without adding a reference. That gives
    // the tests a known pointer to look for in the private-data field, and it is why
    // ReleaseInstance only records the call and releases nothing.
    void MakeInstance(exportStdParms*, uint32_t id, int32_t type, int32_t w1, int32_t w2, void** out) override
    {
        calls.push_back("MakeInstance " + std::to_string(id) + " " + std::to_string(type) + " " + std::to_string(w1) +
                        " " + std::to_string(w2));
        *out = this;
    }
    void ReleaseInstance(void*) override { calls.push_back("ReleaseInstance"); }
    void MakeDefaultExporterParams(exportStdParms*, exGenerateDefaultParamRec*) override
    {
        calls.push_back("MakeDefaultExporterParams");
    }
    void Reserved10() override {}
    int32_t ExportFromWriter(exportStdParms*, uint32_t id, int32_t timeline, void*, int32_t type, int32_t video,
                             int32_t audio, int64_t start, int64_t end, uint32_t file, int32_t reserve,
                             bool maximum) override
    {
        // Video and audio are joined without a space, so video 1 with audio 0 reads "10". The
        // untyped pointer argument is not recorded. A change to this format must be made in the
        // expected string of InstanceAndExport too.
        calls.push_back("ExportFromWriter " + std::to_string(id) + " " + std::to_string(timeline) + " " +
                        std::to_string(type) + " " + std::to_string(video) + std::to_string(audio) + " " +
                        std::to_string(start) + "-" + std::to_string(end) + " " + std::to_string(file) + " " +
                        std::to_string(reserve) + " " + (maximum ? "max" : "normal"));
        return answer;
    }
    uint32_t GetLastEncoderErrorVRESULT() override { return 0; }
    int32_t OneParamChanged(exportStdParms*, exParamChangedRec*) override { return Called("OneParamChanged"); }
    int32_t PostProcessParams(exportStdParms*, exPostProcessParamsRec*) override { return Called("PostProcessParams"); }
    int32_t GenerateSummary(exportStdParms*, exParamSummaryRec*) override { return Called("GenerateSummary"); }
    int32_t NotifyButton(exportStdParms*, exParamButtonRec*) override { return Called("NotifyButton"); }
    int32_t LoadLegacyParamsFromFile(exportStdParms*, exPrivateLoadLegacyParamsFromFileRec*) override
    {
        return Called("LoadLegacyParamsFromFile");
    }
    int32_t QueryOutputExtension(void*, UTF16String& out) override
    {
        // 300 characters are more than the extension field takes, which forces the module to cut
        // the text. The text is set whatever the answer is, so a failing call delivers one too.
        out = UTF16String(300, u'e');
        return Called("QueryOutputExtension");
    }
    // Returns 0 regardless of the answer field, so the file list steps do not depend on what a
    // test has put there.
    int32_t QueryOutputFileList(void*, const UTF16String& path, std::vector<UTF16String>& out) override
    {
        calls.push_back("QueryOutputFileList " + zereviz::utility::UTF16to8(path));
        out = paths;
        return 0;
    }
    int32_t CountNativeProfileExtensions(exPrivateCountNativeProfileExtensionsRec*) override
    {
        return Called("CountNativeProfileExtensions");
    }
    int32_t GetNativeProfileExtension(exPrivateGetNativeProfileExtensionRec*) override
    {
        return Called("GetNativeProfileExtension");
    }
    // Only the two writer numbers are recorded, since they are what the module has to add by
    // itself. The empty reference means that no parameters were found.
    QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(exportStdParms*, uint32_t, int32_t,
                                                                          int32_t w1, int32_t w2) override
    {
        calls.push_back("GetSystemPresetParams " + std::to_string(w1) + " " + std::to_string(w2));
        return {};
    }
    int32_t QueryPreviewSettings(exQueryExportOutputSettingsRec*) override { return Called("QueryPreviewSettings"); }
    int32_t ValidateOutputSettings(exValidateOutputSettingsRec*) override { return Called("ValidateOutputSettings"); }
    QDR::InterfaceRef<IQVTWrapper> GetSelfReference() override { return QDR::InterfaceRef<IQVTWrapper>(this); }

private:
    // Shared path of the overrides that do nothing but leave their name and return the chosen
    // answer.
    int32_t Called(const char* name)
    {
        calls.push_back(name);
        return answer;
    }
};

QVTExportModuleInfo Entry(uint32_t fileType, uint32_t w1, uint32_t w2)
{
    QVTExportModuleInfo e;
    // Clears the fields that are not set below. It also terminates the name: only its first
    // character is written, so the zero after it makes the name read as "W".
    std::memset(&e, 0, sizeof e);
    e.info.fileType = fileType;
    e.info.classID = 0; // kept as it is: no "????" fill-in
    e.info.fileTypeName[0] = 'W';
    e.writerNumber1 = w1;
    e.writerNumber2 = w2;
    return e;
}

// The module is created before any wrapper is registered, yet its calls reach a wrapper registered
// later. It therefore has to look the wrapper up when called, and a change that fetched it at
// creation would break these tests.
class WrapperTest : public testing::Test {
protected:
    void SetUp() override
    {
        mWrapper = QDR::MakeObject<WrapperDouble>();
        // The writer numbers 7 and 9 come back in the recorded MakeInstance and
        // GetSystemPresetParams calls, which shows that the module passes on its own entry's
        // numbers.
        mModule = CreateExporterQVTModule(Entry(0x4D504547, 7, 9));
    }
    // The registered wrapper and the module list are shared by the whole process. Left in place,
    // they would reach the next test, and the ones that expect no wrapper or an empty list would
    // fail.
    void TearDown() override
    {
        SetRegisteredQVTWrapper(nullptr);
        ClearExporterModuleList();
    }
    // Kept out of SetUp so that a test can first look at the behaviour without a wrapper.
    void Register() { SetRegisteredQVTWrapper(QDR::InterfaceRef<IQVTWrapper>(mWrapper.Get())); }

    // This reference keeps the double alive after it is unregistered, so its recorded calls stay
    // readable.
    QDR::InterfaceRef<WrapperDouble> mWrapper;
    IExporterModuleRef mModule;
};

// Each selector reaches its wrapper call; the wrapper's answer is passed
// on except for selectors 2, 3 and 8, which answer 0.
TEST_F(WrapperTest, SelectorsMapToWrapperCalls)
{
    Register();
    struct Case {
        int32_t selector;
        const char* call;
        int32_t answer;
    };
    // The first row expects 0 because MakeDefaultExporterParams returns nothing that could be
    // passed on; the other rows expect the double's 5.
    const Case cases[] = {
        {exSelGenerateDefaultParams, "MakeDefaultExporterParams", 0},
        {exSelPostProcessParams, "PostProcessParams", 5},
        {exSelParamChanged, "OneParamChanged", 5},
        {exSelGetParamSummary, "GenerateSummary", 5},
        {exSelParamButton, "NotifyButton", 5},
        {exSelQueryExportOutputSettings, "QueryPreviewSettings", 5},
        {exSelValidateOutputSettings, "ValidateOutputSettings", 5},
        {exSelPrivateLoadLegacyParamsFromFile, "LoadLegacyParamsFromFile", 5},
        {exSelPrivateCountNativeProfileExtensions, "CountNativeProfileExtensions", 5},
        {exSelPrivateGetNativeProfileExtension, "GetNativeProfileExtension", 5},
    };
    // One zeroed, aligned buffer serves as the record of all these selectors. The double never
    // reads the records, so the contents matter only to the module.
    alignas(8) uint8_t record[2048] = {};
    for (const Case& c : cases) {
        // Cleared for each row, so the comparison below demands exactly one call per selector.
        mWrapper->calls.clear();
        EXPECT_EQ(mModule->CallEntry(c.selector, record, nullptr), c.answer) << c.selector;
        EXPECT_EQ(mWrapper->calls, std::vector<std::string>{c.call}) << c.selector;
    }
    // The casts give the list a single element type, which the loop needs in order to mix
    // selectors with the plain 99. The empty call list shows that these are turned down before the
    // wrapper is asked.
    for (int32_t unsupported : {int32_t(exSelStartup), int32_t(exSelShutdown), int32_t(exSelQueryStillSequence), 99}) {
        mWrapper->calls.clear();
        EXPECT_EQ(mModule->CallEntry(unsupported, record, nullptr), exResultUnsupportedSelector);
        EXPECT_TRUE(mWrapper->calls.empty());
    }
}

// Instances: made with the record's ID, type and the writer numbers into
// the private-data field; released only when there is one. The export call
// gets the record's fields.
TEST_F(WrapperTest, InstanceAndExport)
{
    Register();
    exInstanceRec instance{42, 0x4D504547, nullptr};
    EXPECT_EQ(mModule->CallEntry(exSelBeginInstance, &instance, nullptr), 0);
    EXPECT_EQ(instance.privateData, mWrapper.Get());
    // Fields not set below stay zero, audio among them. The type 3 differs from the module's own
    // file type, so the recorded 3 can only come from this record.
    exExportRec rec{};
    rec.exporterID = 42;
    rec.fileType = 3;
    rec.exportVideo = 1;
    rec.startTime = 10;
    rec.endTime = 20;
    rec.fileObject = 77;
    rec.timelineObject = 66;
    rec.reserveMetaDataSpace = 512;
    rec.maximumRenderQuality = 1;
    EXPECT_EQ(mModule->CallEntry(exSelExport, &rec, nullptr), 5);
    EXPECT_EQ(mModule->CallEntry(exSelEndInstance, &instance, nullptr), 0);
    // With null private data the end of the instance still answers 0 but must not reach the
    // wrapper, so the list below holds a single ReleaseInstance for two end calls.
    exInstanceRec empty{42, 0, nullptr};
    EXPECT_EQ(mModule->CallEntry(exSelEndInstance, &empty, nullptr), 0);
    // 1297106247 is 0x4D504547 in decimal. In the export entry the first "10" is video 1 and audio
    // 0, and "10-20" is the time range.
    EXPECT_EQ(mWrapper->calls,
              (std::vector<std::string>{"MakeInstance 42 1297106247 7 9",
                                        "ExportFromWriter 42 66 3 10 10-20 77 512 max", "ReleaseInstance"}));
    mModule->GetSystemPresetParams(1, 2);
    EXPECT_EQ(mWrapper->calls.back(), "GetSystemPresetParams 7 9");
}

// The extension and the file list are written within their fields: the
// count alone first, then lengths, then texts cut to the buffers' sizes.
TEST_F(WrapperTest, TextsAreBoundedByTheirFields)
{
    Register();
    exQueryOutputFileExtensionRec ext{};
    // A value other than zero in the last element, so the zero expected there later has to be
    // written by the module and cannot be left from the initialisation.
    ext.outFileExtension[255] = 0x7777;
    EXPECT_EQ(mModule->CallEntry(exSelQueryOutputFileExtension, &ext, nullptr), 5);
    mWrapper->answer = 0;
    EXPECT_EQ(mModule->CallEntry(exSelQueryOutputFileExtension, &ext, nullptr), 0);
    // Of the 300 characters 255 are kept, at indexes 0 to 254, and index 255 takes the terminator.
    EXPECT_EQ(ext.outFileExtension[254], u'e');
    EXPECT_EQ(ext.outFileExtension[255], 0);

    // The record starts with no entries, so this first call can only report the count, 2 for the
    // double's two paths.
    exQueryOutputFileListRec list{};
    list.path = SDKString::Allocate(u"/out/a.mpg");
    EXPECT_EQ(mModule->CallEntry(exSelQueryOutputFileList, &list, nullptr), 0);
    EXPECT_EQ(list.numOutputFiles, 2);
    EXPECT_EQ(mWrapper->calls.back(), "QueryOutputFileList /out/a.mpg");
    // Only one entry is counted: the second path is not touched.
    exOutputFileRec entries[2] = {{0, nullptr}, {-5, nullptr}};
    list.numOutputFiles = 1;
    list.outputFileRecs = entries;
    mModule->CallEntry(exSelQueryOutputFileList, &list, nullptr);
    // The entry has no buffer, so only the length is filled in: 10 for "/out/a.mpg", without the
    // terminator. The -5 in the second entry would be overwritten if the module went by the number
    // of paths instead of the caller's count.
    EXPECT_EQ(entries[0].pathLength, 10);
    EXPECT_EQ(entries[1].pathLength, -5);
    // A buffer sized for fewer characters gets the text cut, terminated.
    exUnichar small[5];
    // Fills the buffer with non-zero characters, so that the text ends only where the module
    // writes a terminator.
    std::memset(small, 0x55, sizeof small);
    // The length given is 4 while the buffer holds 5 elements: the terminator is not counted. The
    // ten-character path is thus cut to "/out" plus a zero.
    entries[0] = {4, small};
    mModule->CallEntry(exSelQueryOutputFileList, &list, nullptr);
    EXPECT_EQ(UTF16String(reinterpret_cast<const char16_t*>(small)), u"/out");
    CwlSDKString path = list.path; // unaligned in the packed record
    SDKString::Deallocate(path);
}

// Without a wrapper: 0 for the instance and parameter selectors, -100 for
// the queries, -1 for a legacy preset; the instance pointer stays null.
TEST_F(WrapperTest, AnswersWithoutWrapper)
{
    alignas(8) uint8_t record[2048] = {};
    exInstanceRec instance{1, 2, nullptr};
    EXPECT_EQ(mModule->CallEntry(exSelBeginInstance, &instance, nullptr), 0);
    EXPECT_EQ(instance.privateData, nullptr);
    struct Case {
        int32_t selector, answer;
    };
    // Export, file extension and file list also answer 0 here, so a 0 from them does not prove
    // that a wrapper did any work.
    for (const Case& c :
         {Case{exSelGenerateDefaultParams, 0}, Case{exSelPostProcessParams, 0}, Case{exSelParamChanged, 0},
          Case{exSelGetParamSummary, 0}, Case{exSelParamButton, 0}, Case{exSelEndInstance, 0}, Case{exSelExport, 0},
          Case{exSelQueryOutputFileExtension, 0}, Case{exSelQueryOutputFileList, 0},
          Case{exSelQueryExportOutputSettings, -100}, Case{exSelValidateOutputSettings, -100},
          Case{exSelPrivateLoadLegacyParamsFromFile, -1}, Case{exSelPrivateCountNativeProfileExtensions, -100},
          Case{exSelPrivateGetNativeProfileExtension, -100}, Case{exSelStartup, -100},
          Case{exSelQueryStillSequence, -100}})
        EXPECT_EQ(mModule->CallEntry(c.selector, record, nullptr), c.answer) << c.selector;
    EXPECT_FALSE(mModule->GetSystemPresetParams(1, 2));
    // Starting the module itself does not depend on a wrapper and answers 1.
    EXPECT_EQ(mModule->Startup(0, false), 1);
}

// Loading lists every wrapper exporter as a module, in order, twice when
// loaded twice; nothing without a wrapper. Shut-down reaches the wrapper.
TEST_F(WrapperTest, LoadAndShutdown)
{
    ExporterFactory::LoadQVTPlugins();
    EXPECT_TRUE(GetExporterModuleList().empty());
    mWrapper->list = {Entry(0x41414141, 1, 2), Entry(0x42424242, 3, 4)};
    Register();
    ExporterFactory::LoadQVTPlugins();
    // A second load appends without looking for duplicates: two entries loaded twice make the four
    // modules expected below.
    ExporterFactory::LoadQVTPlugins();
    const auto& modules = GetExporterModuleList();
    ASSERT_EQ(modules.size(), 4u);
    EXPECT_EQ(modules[0]->GetFileType(), 0x41414141u);
    EXPECT_EQ(modules[1]->GetFileType(), 0x42424242u);
    EXPECT_EQ(modules[1]->GetClassID(), 0u);
    EXPECT_EQ(modules[1]->GetName(), u"W");
    void* face = nullptr;
    EXPECT_EQ(modules[0]->QueryInterface(kIID_ExporterQVTModule, &face), QDR::kSuccess);
    // A successful QueryInterface adds a reference, which this gives back. Without it the module
    // would outlive the clearing of the list.
    modules[0]->Release();
    ExporterFactory::ShutdownQVTPlugins();
    EXPECT_EQ(mWrapper->calls.back(), "Shutdown");
}

// The registered wrapper outlives a nested start and stop of the host: only
// the last shut-down releases it, and its exporters stay reachable until then.
class WrapperStartTest : public whrest::RestTest {};
// The start count runs 1 from the fixture, 2, then 3 for the nested start, back to 2 and 1, then 0
// at the last shut-down, and 1 again at the end.
TEST_F(WrapperStartTest, OnlyTheLastShutdownReleasesTheWrapper)
{
    // The local reference keeps the double alive after the host lets go of it, so the end of the
    // test can tell a released registration from a destroyed object.
    auto wrapper = QDR::MakeObject<WrapperDouble>();
    wrapper->list = {Entry(0x41414141, 1, 2)};
    ASSERT_EQ(WriterHost::GetStartCount(), 1);
    WriterHost::Initialize();
    ASSERT_EQ(WriterHost::RegisterQVTWrapper(QDR::InterfaceRef<IQVTWrapper>(wrapper.Get())), 0);
    EXPECT_EQ(wrapper->calls, std::vector<std::string>{"Initialize"});
    // A nested pair, then one more stop: the count is back at 1.
    WriterHost::Initialize();
    WriterHost::Shutdown();
    WriterHost::Shutdown();
    ASSERT_EQ(WriterHost::GetStartCount(), 1);
    EXPECT_EQ(GetRegisteredQVTWrapper().Get_NoThrow(), static_cast<IQVTWrapper*>(wrapper.Get()));
    // Compared with the size before, not with a fixed number, because the fixture has already
    // loaded its own test exporter into the same list.
    const size_t before = GetExporterModuleList().size();
    WriterHost::LoadQVTPlugins();
    ASSERT_EQ(GetExporterModuleList().size(), before + 1);
    EXPECT_EQ(GetExporterModuleList().back()->GetFileType(), 0x41414141u);
    WriterHost::UnloadQVTPlugins();
    EXPECT_EQ(wrapper->calls.back(), "Shutdown");

    // The last shut-down lets it go; loading then finds no wrapper.
    WriterHost::Shutdown();
    EXPECT_FALSE(GetRegisteredQVTWrapper());
    // Measured again, since the unload and the shut-down in between may have changed the list.
    const size_t after = GetExporterModuleList().size();
    WriterHost::LoadQVTPlugins();
    EXPECT_EQ(GetExporterModuleList().size(), after);
    WriterHost::Initialize(); // balances the fixture's own shut-down
}

} // namespace
