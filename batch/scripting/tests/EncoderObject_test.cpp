// The encoder script object: its options, its presets, the scripted encode
// and the following of its item through a real queue run.
#include "ScriptingTestSupport.h"

#include "batch/HostConfig.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/PresetManager.h"
#include "transcodecore/XMPHelpers.h"

namespace scripttest {
namespace {

using QVTBatch::EncoderWrapper;
using EncoderRef = ZjqCore::InterfacePtr<EncoderWrapper>;

class EncoderObjectTest : public ScriptingTest {
protected:
    EncoderRef NewEncoder(const Zq::IExporterModuleRef& module = {})
    {
        return EncoderRef(new (ZjqCore::Heap{}) EncoderWrapper(module ? module : mWave));
    }
    // The encoder bound to a global name for scripts.
    EncoderRef Global(const char* name, const Zq::IExporterModuleRef& module = {})
    {
        EncoderRef encoder = NewEncoder(module);
        EXPECT_EQ(ZjqCore::Engine::SetGlobal(name, encoder.Get()), ZjqCore::kNoError);
        return encoder;
    }
    std::string Output(const std::string& name) { return mDir.File(name); }
    QVTBatch::IBatchItemGroupRef LastGroup()
    {
        const uint64_t n = mQueue->GetBatchItemGrCount();
        return n ? mQueue->GetBatchItemGr(n - 1) : nullptr;
    }
};

// A new object: no time, no outputs; setters store the three-state
// switches and the range; a wrong count raises and changes nothing.
TEST_F(EncoderObjectTest, NewObjectAndSetters)
{
    EncoderRef e = Global("e");
    ASSERT_EQ(Run("record(e.getEncodeTime(), e.outputFiles.length, e.outputWidth, e.outputHeight,"
                  " e.setCropState(2), e.setUseFrameBlending(0), e.setWorkArea(2, 1.5, 3.0));"
                  "var text = ''; try { e.setWorkArea(3, 1.5); } catch (x) { text = x.message; } record(text);"),
              "");
    EXPECT_EQ(Num(0), 0.0);
    EXPECT_EQ(Num(1), 0.0);
    EXPECT_EQ(Num(2), 0.0);
    EXPECT_EQ(Num(3), 0.0);
    EXPECT_TRUE(Bool(4) && Bool(5) && Bool(6));
    EXPECT_EQ(Text(7), u"Illegal number of arguments.");
    EXPECT_EQ(e->GetSwitch(5), QVTBatch::kSwitchOn);     // crop state
    EXPECT_EQ(e->GetSwitch(2), QVTBatch::kSwitchOff);    // frame blending
    EXPECT_EQ(e->GetSwitch(0), QVTBatch::kSwitchNotSet); // preview files, never set
    EXPECT_EQ(*e->GetWorkAreaType(), 2u);
    EXPECT_DOUBLE_EQ(e->GetWorkAreaStart()->GetSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(e->GetWorkAreaEnd()->GetSeconds(), 3.0);

    // The XMP file: a missing path keeps the packet, an empty file empties it.
    const std::string packet = Output("packet.xmp"), empty = Output("empty.xmp");
    std::ofstream(packet) << "<packet/>";
    std::ofstream(empty).close();
    ASSERT_EQ(Run("e.setXMPData(" + Q(packet) + "); e.setXMPData(" + Q(Output("missing.xmp")) + ");"), "");
    EXPECT_EQ(std::string(e->GetXMPData().begin(), e->GetXMPData().end()), "<packet/>");
    ASSERT_EQ(Run("e.setXMPData(" + Q(empty) + ");"), "");
    EXPECT_TRUE(e->GetXMPData().empty());
}

// ---- presets ----------------------------------------------------------------------------------

class EncoderPresetTest : public EncoderObjectTest {
protected:
    void SetUp() override
    {
        EncoderObjectTest::SetUp();
        if (HasFatalFailure())
            return;
        mModule = TestModule::Make(0x42000001, Code("WAVE"));
        const std::string system =
            zereviz::utility::UTF16to8(QVTBatch::GetHostConfig()->GetSystemPresetFolder(mModule));
        fs::create_directories(system);
        mSystemKeyed = MakePreset(u"$$$/QVT/Test/Keyed=Keyed", mModule->GetClassID(), mModule->GetFileType());
        mSystemPlain = MakePreset(u"Plain", mModule->GetClassID(), mModule->GetFileType());
        TranscodeCore::FileBasedPresetHandler::WritePresetToFile(mSystemKeyed, U16(system + "/keyed.epr"));
        TranscodeCore::FileBasedPresetHandler::WritePresetToFile(mSystemPlain, U16(system + "/plain.epr"));
        auto manager = TranscodeCore::InstantiatePresetManager(mModule, QVTBatch::GetHostConfig());
        ASSERT_TRUE(manager);
        // A user preset with the system one's identity: the same identifier text.
        ASSERT_GE(manager->SaveAsUserPreset(mSystemPlain, u"Copy", u"", true), 0);
    }
    Zq::IExporterModuleRef mModule;
    TranscodeCore::IPresetRef mSystemKeyed, mSystemPlain;
};

// The list is GUID text, "#", identifier text (a preset without a
// localisation key is known by its GUID text); a text is a file when one
// exists, else an identifier text, the first match winning, so the system
// preset wins over a user preset of the same identity; an unmatched text
// keeps the earlier choice.
TEST_F(EncoderPresetTest, ListAndLoad)
{
    EncoderRef e = Global("e", mModule);
    ASSERT_EQ(Run("record(e.getPresetList(), e.loadPreset('nothing'));"), "");
    const auto list = List(0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(Bool(1));
    const std::u16string plain = mSystemPlain->GetPresetID().AsString();
    size_t plainEntries = 0;
    std::u16string keyedText;
    for (const auto& entry : list) {
        const size_t hash = entry.find(u'#');
        ASSERT_NE(hash, std::u16string::npos);
        const auto guid = entry.substr(0, hash), id = entry.substr(hash + 1);
        if (guid == plain && id == plain)
            ++plainEntries;
        else if (guid == mSystemKeyed->GetPresetID().AsString())
            keyedText = id;
    }
    EXPECT_EQ(plainEntries, 2u) << "the system preset and its user copy";
    ASSERT_FALSE(keyedText.empty());
    EXPECT_NE(keyedText, mSystemKeyed->GetPresetID().AsString());
    recorded.clear();
    ASSERT_EQ(Run("record(e.loadPreset('" + zereviz::utility::UTF16to8(keyedText) + "'), e.loadPreset('Plain'));"), "");
    EXPECT_TRUE(Bool(0));
    EXPECT_TRUE(Bool(1)); // a display name is no identifier text: the choice stays
    EXPECT_EQ(e->GetChosenPreset()->GetPresetID(), mSystemKeyed->GetPresetID());
    recorded.clear();
    ASSERT_EQ(Run("record(e.loadPreset('" + zereviz::utility::UTF16to8(plain) + "'));"), "");
    EXPECT_TRUE(Bool(0));
    EXPECT_EQ(e->GetChosenPreset()->GetPresetName(), u"Plain"); // the system one, listed first

    // A file is read as a preset file.
    const std::string file = Output("chosen.epr");
    TranscodeCore::FileBasedPresetHandler::WritePresetToFile(MakePreset(u"From file", 1, 2), U16(file));
    recorded.clear();
    ASSERT_EQ(Run("record(e.loadPreset(" + Q(file) + "));"), "");
    EXPECT_TRUE(Bool(0));
    EXPECT_EQ(e->GetChosenPreset()->GetPresetName(), u"From file");

    // An exporter without presets lists nothing.
    EncoderRef bare = Global("bare", TestModule::Make(0x42000002, Code("WAVE")));
    recorded.clear();
    ASSERT_EQ(Run("record(bare.getPresetList().length, bare.loadPreset('Plain'));"), "");
    EXPECT_EQ(Num(0), 0.0);
    EXPECT_FALSE(Bool(1));
}

// A damaged preset file is refused: false, and the earlier preset is the
// one the next encode uses.
TEST_F(EncoderObjectTest, DamagedPresetFileKeepsTheEarlierPreset)
{
    EncoderRef e = Global("e");
    const std::string good = Output("good.epr"), damaged = Output("damaged.epr");
    auto preset = MakePreset(u"Good", mWave->GetClassID(), mWave->GetFileType());
    TranscodeCore::FileBasedPresetHandler::WritePresetToFile(preset, U16(good));
    std::ifstream in(good, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(damaged, std::ios::binary) << text.substr(0, text.size() / 2);
    ASSERT_EQ(Run("record(e.loadPreset(" + Q(good) + "), e.loadPreset(" + Q(damaged) +
                  "),"
                  " e.encode(" +
                  Q(mWav) + ", " + Q(Output("out.wav")) + "));"),
              "");
    EXPECT_TRUE(Bool(0));
    EXPECT_FALSE(Bool(1));
    EXPECT_EQ(Num(2), 0.0);
    auto item = e->GetBatchItem();
    ASSERT_TRUE(item && item->GetPreset());
    EXPECT_EQ(item->GetPreset()->GetPresetID(), preset->GetPresetID());
}

// ---- scripted encode ----------------------------------------------------------------------------

// Only a preset loaded: one item with that preset and no throwaway encoder
// (the preset is the very one chosen). The range types; the XMP packet goes
// to one item only; cue points from a file end in the item's packet.
TEST_F(EncoderObjectTest, EncodeWithPresetRangeXmpAndCuePoints)
{
    EncoderRef e = Global("e");
    const std::string good = Output("good.epr");
    TranscodeCore::FileBasedPresetHandler::WritePresetToFile(
        MakePreset(u"Good", mWave->GetClassID(), mWave->GetFileType()), U16(good));
    ASSERT_EQ(Run("record(e.loadPreset(" + Q(good) + "), e.encode(" + Q(mWav) + ", " + Q(Output("a.wav")) + "));"), "");
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    ASSERT_EQ(LastGroup()->GetBatchItemCount(), 1u);
    EXPECT_EQ(LastGroup()->GetBatchItem(0u)->GetPreset(), e->GetChosenPreset());
    EXPECT_EQ(LastGroup()->GetBatchItem(0u)->GetOutputFileName(), U16(Output("a.wav")));

    const struct {
        const char* call;
        int32_t type;
        double customStart, customEnd, workStart, workEnd;
    } ranges[] = {{"e.setWorkArea(3, 1, 5)", 3, 1, 5, 0, 0},
                  {"e.setWorkArea(2, 2, 4)", 2, 0, 0, 2, 4},
                  {"e.setWorkArea(1, 1, 5)", 1, 0, 0, 0, 0}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.call);
        ASSERT_EQ(Run(std::string(r.call) + "; e.encode(" + Q(mWav) + ", " + Q(Output("r.wav")) + ");"), "");
        QVTBatch::BatchItemInfo info;
        e->GetBatchItem()->GetBatchItemInfo(info);
        EXPECT_EQ(info.mWorkAreaType, r.type);
        EXPECT_DOUBLE_EQ(info.mCustomStart.GetSeconds(), r.customStart);
        EXPECT_DOUBLE_EQ(info.mCustomEnd.GetSeconds(), r.customEnd);
        EXPECT_DOUBLE_EQ(info.mWorkAreaStart.GetSeconds(), r.workStart);
        EXPECT_DOUBLE_EQ(info.mWorkAreaEnd.GetSeconds(), r.workEnd);
    }

    const std::string packet = Output("p.xmp");
    std::ofstream(packet) << "<given/>";
    ASSERT_EQ(Run("e.setXMPData(" + Q(packet) + "); e.encode(" + Q(mWav) + ", " + Q(Output("x1.wav")) + ");"), "");
    Kvx::BinaryData first, second;
    e->GetBatchItem()->GetXMP(first);
    EXPECT_EQ(std::string(first.begin(), first.end()), "<given/>");
    ASSERT_EQ(Run("e.encode(" + Q(mWav) + ", " + Q(Output("x2.wav")) + ");"), "");
    e->GetBatchItem()->GetXMP(second);
    EXPECT_TRUE(second.empty());

    const std::string cues = Output("cues.xml");
    std::ofstream(cues) << "<?xml version='1.0' encoding='UTF-8' ?><FLVCoreCuePoints>"
                           "<CuePoint><Time>500</Time><Type>event</Type><Name>half</Name></CuePoint>"
                           "</FLVCoreCuePoints>";
    ASSERT_EQ(Run("e.setCuePointData(" + Q(cues) + "); e.encode(" + Q(mWav) + ", " + Q(Output("c.wav")) + ");"), "");
    Kvx::BinaryData withCues;
    e->GetBatchItem()->GetXMP(withCues);
    const auto points = TranscodeCore::GetCuePoints(withCues);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].name, u"half");
    EXPECT_NEAR(points[0].time.GetSeconds(), 0.5, 1e-9);
}

// A source the queue refuses, a media link without a creator, then with one;
// the project-file tests set the group's client application.
TEST_F(EncoderObjectTest, EncodeResultsMediaLinksAndClientApps)
{
    EncoderRef e = Global("e");
    ASSERT_EQ(Run("record(e.encode(" + Q(Output("missing.wav")) + ", " + Q(Output("o.wav")) +
                  "),"
                  " e.encodeHL(" +
                  Q(mWav) + ", '5CC3ADF1-363F-4987-AA9F-D50918CFAE31', " + Q(Output("l.wav")) + "));"),
              "");
    EXPECT_EQ(Num(0), double(int32_t(0xA01A0067)));
    EXPECT_EQ(Num(1), double(int32_t(0xA01A0067)));
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u);

    QDR::InterfaceRef<RecordingCreator> creator(new RecordingCreator);
    creator->source = U16(mWav);
    QDR::InterfaceRef<QVTBatch::FileMediaCreator> real(new QVTBatch::FileMediaCreator);
    real->SetSourceFilePath(U16(mWav));
    creator->real = real;
    zereviz::utility::Guid asked;
    QVTBatch::InstallHLCreatorFunction(std::make_shared<QVTBatch::HLCreatorFunction>(
        [&](const zereviz::filesupport::File&, zereviz::utility::Guid id, const zereviz::UTF16String&) {
            asked = id;
            return QVTBatch::IMediaCreatorRef(creator.Get());
        }));
    recorded.clear();
    ASSERT_EQ(
        Run("record(e.encodeHL(" + Q(mWav) + ", '5CC3ADF1-363F-4987-AA9F-D50918CFAE31', " + Q(Output("l.wav")) + "));"),
        "");
    QVTBatch::InstallHLCreatorFunction(nullptr);
    EXPECT_EQ(Num(0), 0.0);
    EXPECT_EQ(asked.AsString().substr(0, 9), u"5CC3ADF1-");
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    EXPECT_EQ(LastGroup()->GetMediaCreator(), QVTBatch::IMediaCreatorRef(creator.Get()));

    const struct {
        bool editing, compositing;
        uint32_t app;
    } apps[] = {{true, false, 1}, {false, true, 2}, {true, true, 1}};
    for (const auto& a : apps) {
        IngestHost::testing::SetProjectFileAnswers(a.editing, a.compositing);
        ASSERT_EQ(Run("e.encode(" + Q(mWav) + ", " + Q(Output("p.wav")) + ");"), "");
        EXPECT_EQ(LastGroup()->GetClientApp(), a.app);
    }
    IngestHost::testing::SetProjectFileAnswers(false, false);
    ASSERT_EQ(Run("e.encode(" + Q(mWav) + ", " + Q(Output("q.wav")) + ");"), "");
    EXPECT_EQ(LastGroup()->GetClientApp(), 0u);
}

// Crop type 2 for an exporter other than 'FLVN' resets the crop, for this
// and every later encode; offsets that reach the width reset it whatever
// the type. (A picture needs a format that writes video.)
TEST_F(EncoderObjectTest, CropResets)
{
    BatchTraceCapture trace;
    const std::string tiff = mDir.File("bars.tif");
    WriteBarsTiff(tiff, 720, 480);
    auto factory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    auto video = factory->FindExporterModule(Code("NULL"), Code("????"));
    ASSERT_TRUE(video && video->DoesVideo());
    EncoderRef e = Global("e", video);
    ASSERT_EQ(Run("e.setCropState(true); e.setCropType(2); e.setCropOffsets(10, 0, 10, 0);"
                  "e.encode(" +
                  Q(tiff) + ", " + Q(Output("c1.wav")) + ");"),
              "");
    EXPECT_NE(trace.Text().find("Resetting crop state."), std::string::npos);
    EXPECT_FALSE(e->GetCropType());
    EXPECT_FALSE(e->GetCropOffsets());
    EXPECT_EQ(e->GetSwitch(5), QVTBatch::kSwitchNotSet);
    EXPECT_FALSE(e->GetOutputWidth());

    ASSERT_EQ(Run("e.setCropType(5); e.setCropOffsets(360, 0, 360, 0);"
                  "e.encode(" +
                  Q(tiff) + ", " + Q(Output("c2.wav")) + ");"),
              "");
    EXPECT_FALSE(e->GetCropType());
    ASSERT_EQ(Run("e.setCropType(5); e.setCropOffsets(10, 0, 10, 0);"
                  "e.encode(" +
                  Q(tiff) + ", " + Q(Output("c3.wav")) + ");"),
              "");
    EXPECT_EQ(*e->GetCropType(), 5u); // any other type with a positive size stays
}

// The 'FLVN' exporter of class 'QVT ' takes the cropped size as its
// output size (700 x 480 from 720 x 480 with 10 + 10 cut at square pixels).
class FlvnCropTest : public EncoderObjectTest {
protected:
    Env Environment() const override
    {
        return {{{"FAKEEXPORTER_CLASS", "QVT "}, {"FAKEEXPORTER_FILETYPE", "FLVN"}, {"FAKEEXPORTER_VIDEO", "1"}}};
    }
};

TEST_F(FlvnCropTest, CroppedSizeBecomesTheOutputSize)
{
    auto factory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    auto flvn = factory->FindExporterModule(Code("FLVN"), Code("QVT "));
    ASSERT_TRUE(flvn);
    const std::string tiff = mDir.File("bars.tif");
    WriteBarsTiff(tiff, 720, 480);
    EncoderRef e = Global("e", flvn);
    ASSERT_EQ(
        Run("e.setCropType(2); e.setCropOffsets(10, 0, 10, 0); e.encode(" + Q(tiff) + ", " + Q(Output("f.flv")) + ");"),
        "");
    ASSERT_TRUE(e->GetOutputWidth() && e->GetOutputHeight());
    EXPECT_EQ(*e->GetOutputWidth(), 700u);
    EXPECT_EQ(*e->GetOutputHeight(), 480u);
    EXPECT_EQ(*e->GetCropType(), 2u);
}

// Frame size and rate through the throwaway encoder: the item's preset
// carries "91", the size and the rate's ticks; an unreadable rate gives 0.
class VideoParamsTest : public EncoderObjectTest {
protected:
    Env Environment() const override { return {{{"FAKEEXPORTER_VIDEOPARAMS", "1"}}}; }
    template <class T>
    T Param(const QVTBatch::IBatchItemRef& item, const char16_t* identifier)
    {
        QDR::InterfaceRef<Kvx::IExporterParam> param;
        auto preset = item->GetPreset();
        EXPECT_TRUE(preset);
        if (preset && preset->GetExportParamContainer())
            preset->GetExportParamContainer()->FindParam(param, identifier, true);
        EXPECT_TRUE(param) << zereviz::utility::UTF16to8(identifier);
        Kvx::ParamValue<T> value{};
        if (param)
            param->GetValue(&value);
        return value.GetValue();
    }
};

TEST_F(VideoParamsTest, FrameSizeAndRateGoIntoTheItemsPreset)
{
    EncoderRef e = Global("e");
    ASSERT_EQ(Run("record(e.setOutputFrameSize(640, 360), e.setFrameRate('29.97'),"
                  " e.encode(" +
                  Q(mWav) + ", " + Q(Output("v.wav")) + "));"),
              "");
    EXPECT_GE(Num(2), 0.0);
    auto item = e->GetBatchItem();
    ASSERT_TRUE(item);
    EXPECT_TRUE(Param<bool>(item, u"91"));
    EXPECT_EQ(Param<int32_t>(item, u"KSTVVideoWidth"), 640);
    EXPECT_EQ(Param<int32_t>(item, u"KSTVVideoHeight"), 360);
    EXPECT_EQ(Param<int64_t>(item, u"KSTVVideoFPS"), qelmediatypes::FrameRate(29.97).GetTicksPerFrame());
    // The exporter keeps the rate, so the fallback pair is not set.
    EXPECT_EQ(Param<int32_t>(item, u"316"), 0);

    ASSERT_EQ(Run("e.setFrameRate('fast'); e.encode(" + Q(mWav) + ", " + Q(Output("w.wav")) + ");"), "");
    EXPECT_EQ(Param<int64_t>(e->GetBatchItem(), u"KSTVVideoFPS"), 0);

    // Once done, the sizes of the item's preset are the object's numbers.
    ASSERT_TRUE(RunQueue());
    recorded.clear();
    ASSERT_EQ(Run("record(e.outputWidth, e.outputHeight, typeof e.outputWidth);"), "");
    EXPECT_EQ(Num(0), 640.0);
    EXPECT_EQ(Num(1), 360.0);
    EXPECT_EQ(Text(2), u"number");
}

// An exporter that does not keep the rate: "316" = 41 and "315" = 5, then
// the rate a second time, which it keeps.
class RateRefusedTest : public VideoParamsTest {
protected:
    Env Environment() const override { return {{{"FAKEEXPORTER_VIDEOPARAMS", "2"}}}; }
};

TEST_F(RateRefusedTest, TheFallbackPairIsSetAndTheRateAgain)
{
    EncoderRef e = Global("e");
    ASSERT_EQ(Run("e.setFrameRate('29.97'); e.encode(" + Q(mWav) + ", " + Q(Output("r.wav")) + ");"), "");
    auto item = e->GetBatchItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(Param<int32_t>(item, u"316"), 41);
    EXPECT_EQ(Param<int32_t>(item, u"315"), 5);
    EXPECT_EQ(Param<int64_t>(item, u"KSTVVideoFPS"), qelmediatypes::FrameRate(29.97).GetTicksPerFrame());
}

// ---- following the item ---------------------------------------------------------------------------

// A done item fills the properties and raises "onEncodeFinished" (true)
// once, with its progress relayed; the time is measured. A failed item
// raises false and keeps the properties. Of two encodes before a run only
// the second item is followed; two objects each hear their own.
TEST_F(EncoderObjectTest, FollowsItsItemToTheEnd)
{
    EncoderRef e = Global("e");
    EncoderRef f = Global("f");
    ASSERT_EQ(Run("var done = [], progress = [];"
                  "e.onEncodeFinished = function (ok) { done.push('e' + ok); };"
                  "e.onEncodeProgress = function (p) { progress.push(p); };"
                  "f.onEncodeFinished = function (ok) { done.push('f' + ok); };"
                  "e.encode(" +
                  Q(mWav) + ", " + Q(Output("first.wav")) +
                  ");"
                  "e.encode(" +
                  Q(mWav) + ", " + Q(Output("second.wav")) +
                  ");"
                  "f.encode(" +
                  Q(mWav) + ", " + Q(Output("third.wav")) + ");"),
              "");
    ASSERT_TRUE(RunQueue());
    ASSERT_EQ(Run("record(done, progress.length > 0, progress[progress.length - 1], e.outputFiles, e.outputWidth,"
                  " e.getEncodeTime() >= 0, f.outputFiles);"),
              "");
    EXPECT_EQ(List(0), (ZjqCore::Variant::StringList{u"etrue", u"ftrue"}));
    EXPECT_TRUE(Bool(1));
    EXPECT_EQ(Num(2), 1.0);
    EXPECT_EQ(List(3), (ZjqCore::Variant::StringList{U16(Output("second.wav"))}));
    EXPECT_EQ(Num(4), 0.0); // the WAVE exporter has no frame width
    EXPECT_TRUE(Bool(5));
    EXPECT_EQ(List(6), (ZjqCore::Variant::StringList{U16(Output("third.wav"))}));

    // A failing export.
    ::setenv("FAKEEXPORTER_RESULT", "-1", 1);
    recorded.clear();
    ASSERT_EQ(Run("done = []; e.encode(" + Q(mWav) + ", " + Q(Output("fails.wav")) + ");"), "");
    const bool ran = RunQueue();
    ::unsetenv("FAKEEXPORTER_RESULT");
    ASSERT_TRUE(ran);
    ASSERT_EQ(Run("record(done, e.outputFiles);"), "");
    EXPECT_EQ(e->GetBatchItem()->GetStatus(), QVTBatch::kStatusFailed);
    EXPECT_EQ(List(0), (ZjqCore::Variant::StringList{u"efalse"}));
    EXPECT_EQ(List(1), (ZjqCore::Variant::StringList{U16(Output("second.wav"))}));
}

// An error the script's own handler raises is kept for the host, with the
// handler's name and the script's text, once; handlers that do not raise
// leave nothing.
TEST_F(EncoderObjectTest, ErrorRaisedInAHandlerIsKept)
{
    EncoderRef e = Global("e");
    std::string handler;
    ZjqCore::ErrorRecord error;
    QVTBatch::TakeScriptHandlerError(handler, error);
    ASSERT_EQ(Run("e.onEncodeProgress = function (p) { };"
                  "e.onEncodeFinished = function (ok) { throw new Error('finished ' + ok); };"
                  "e.encode(" +
                  Q(mWav) + ", " + Q(Output("handler.wav")) + ");"),
              "");
    ASSERT_TRUE(RunQueue());
    ASSERT_TRUE(QVTBatch::TakeScriptHandlerError(handler, error));
    EXPECT_EQ(handler, "onEncodeFinished");
    EXPECT_NE(error.text.find("finished true"), std::string::npos) << error.text;
    EXPECT_FALSE(QVTBatch::TakeScriptHandlerError(handler, error)) << "taken once";

    ASSERT_EQ(Run("e.onEncodeFinished = function (ok) { };"
                  "e.encode(" +
                  Q(mWav) + ", " + Q(Output("quiet.wav")) + ");"),
              "");
    ASSERT_TRUE(RunQueue());
    EXPECT_FALSE(QVTBatch::TakeScriptHandlerError(handler, error));
}

// A handler or a script that throws a value other than an Error (which
// carries no place of its own) is reported with the file and line of the
// throw; a script that catches the value still gets it unchanged.
TEST_F(EncoderObjectTest, AThrownValueIsReportedWithItsFileAndLine)
{
    EncoderRef e = Global("e");
    std::string handler;
    ZjqCore::ErrorRecord error;
    QVTBatch::TakeScriptHandlerError(handler, error);
    for (const char* value : {"42", "'words'", "{code: 7}"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(Run("e.onEncodeProgress = function (p) { };\n"
                      "e.onEncodeFinished = function (ok) {\n"
                      "  var twice = 2;\n"
                      "  throw " +
                      std::string(value) +
                      ";\n"
                      "};\n"
                      "e.encode(" +
                      Q(mWav) + ", " + Q(Output("thrown.wav")) + ");"),
                  "");
        ASSERT_TRUE(RunQueue());
        ASSERT_TRUE(QVTBatch::TakeScriptHandlerError(handler, error));
        EXPECT_EQ(handler, "onEncodeFinished");
        EXPECT_EQ(error.file, "test.js");
        EXPECT_EQ(error.line, 4);
    }
    EXPECT_EQ(Run("var a = 1;\nthrow 42;"), "42 at line 2");
    recorded.clear();
    ASSERT_EQ(Run("try { throw 42; } catch (x) { record(x, typeof x); }"), "");
    EXPECT_EQ(Num(0), 42.0);
    EXPECT_EQ(Text(1), u"number");
}

// A stopped item raises nothing and its time stays 0.0; the object stays
// on the encoder's station and relays the progress of the items after it.
// Progress posted before its item starts is not relayed.
TEST_F(EncoderObjectTest, AStoppedItemRaisesNothingAndTheObjectGoesOnRelaying)
{
    const std::string hold = mDir.File("hold");
    std::ofstream(hold).put('1');
    ::setenv("FAKEEXPORTER_HOLD", hold.c_str(), 1);
    EncoderRef e = Global("e");
    EncoderRef f = Global("f");
    ASSERT_EQ(Run("var finished = [], eProgress = 0;"
                  "e.onEncodeFinished = function (ok) { finished.push('e' + ok); };"
                  "e.onEncodeProgress = function (p) { eProgress++; };"
                  "f.onEncodeFinished = function (ok) { finished.push('f' + ok); };"
                  "e.encode(" +
                  Q(mWav) + ", " + Q(Output("stopped.wav")) + ");"),
              "");
    // Progress before the item is encoding reaches no one.
    QDR::StationUtils::PostMessageToUIThread(static_cast<QVTBatch::BatchEncoder*>(mEncoder.Get())->GetStation(),
                                             QVTBatch::EncodingItemProgressMessage(0.5f), false);
    Deliver();
    ASSERT_EQ(Run("record(eProgress);"), "");
    EXPECT_EQ(Num(0), 0.0);
    recorded.clear();
    mEncoder->Start();
    auto next = mEncoder->GetProgressCallback();
    bool held = false;
    for (int round = 0; round < 20000 && !held; ++round) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        next();
        held = fs::exists(hold + ".waiting");
    }
    ASSERT_TRUE(held);
    QDR::UILoop::RunFor(std::chrono::milliseconds(2));
    ASSERT_EQ(Run("var before = eProgress;"), "");
    mEncoder->StopCurrentItem();
    fs::remove(hold);
    ::unsetenv("FAKEEXPORTER_HOLD");
    ASSERT_TRUE(RunQueue());
    EXPECT_EQ(e->GetBatchItem()->GetStatus(), QVTBatch::kStatusStopped);
    ASSERT_EQ(Run("record(finished.length, e.getEncodeTime(), eProgress - before);"
                  "f.encode(" +
                  Q(mWav) + ", " + Q(Output("after.wav")) + "); var was = eProgress;"),
              "");
    EXPECT_EQ(Num(0), 0.0);
    EXPECT_EQ(Num(1), 0.0);
    ASSERT_TRUE(RunQueue());
    ASSERT_EQ(Run("record(finished, eProgress > was);"), "");
    EXPECT_EQ(List(3), (ZjqCore::Variant::StringList{u"ftrue"}));
    EXPECT_TRUE(Bool(4));
}

} // namespace
} // namespace scripttest
