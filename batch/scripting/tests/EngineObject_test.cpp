// The engine script object through scripts: formats and their aliases,
// the queue's run and stop, source information and importable types.
#include "ScriptingTestSupport.h"

namespace scripttest {
namespace {

// The fake exporter's four modules renamed: MP3 "FLV | F4V", WAVE the
// hidden name, NULL and STIL one shared name.
class EngineObjectTest : public ScriptingTest {
protected:
    Env Environment() const override { return {{{"FAKEEXPORTER_NAMES", "FLV | F4V;ExporterMPEGPreview;Same;Same"}}}; }
    // The module the object's "createEncoderForFormat" gave for the name, or null.
    Zq::IExporterModuleRef ModuleFor(const char* name)
    {
        QVTBatch::TranscodeCoreWrapper* engine = nullptr;
        ZjqCore::InterfacePtr<QVTBatch::TranscodeCoreWrapper> hold(engine = new (ZjqCore::Heap{})
                                                                       QVTBatch::TranscodeCoreWrapper);
        auto object = engine->CreateEncoderForFormat(zereviz::utility::UTF8to16(name));
        auto* encoder = static_cast<QVTBatch::EncoderWrapper*>(object.Get());
        return encoder ? encoder->GetExporterModule() : nullptr;
    }
};

// The list hides "ExporterMPEGPreview" and keeps a name given twice;
// lookups are exact, take the alias, the hidden name and the last module
// of a shared name.
TEST_F(EngineObjectTest, FormatsAliasesAndHiddenNames)
{
    ASSERT_EQ(Run("var a = app.getTranscodeCore(), b = app.getTranscodeCore();"
                  "record(a.getFormatList(), a !== b, a.getFormatList().join('|') === b.getFormatList().join('|'),"
                  " a.createEncoderForFormat('flv | f4v') === null, a.createEncoderForFormat('Other') === null,"
                  " a.createEncoderForFormat('FLV | F4V (H.264)') !== null);"),
              "");
    EXPECT_EQ(List(0), (ZjqCore::Variant::StringList{u"FLV | F4V", u"Same", u"Same"}));
    EXPECT_TRUE(Bool(1));
    EXPECT_TRUE(Bool(2));
    EXPECT_TRUE(Bool(3));
    EXPECT_TRUE(Bool(4));
    EXPECT_TRUE(Bool(5));
    auto factory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    auto mp3 = factory->FindExporterModule(Code("MP3 "), Code("FAKE"));
    auto stills = factory->FindExporterModule(Code("STIL"), Code("????"));
    ASSERT_TRUE(mp3 && stills);
    EXPECT_EQ(ModuleFor("FLV | F4V (H.264)"), mp3);
    EXPECT_EQ(ModuleFor("FLV | F4V"), mp3);
    EXPECT_EQ(ModuleFor("ExporterMPEGPreview"), mWave);
    EXPECT_EQ(ModuleFor("Same"), stills);
    EXPECT_FALSE(ModuleFor("same"));
}

// "runBatch" starts a paused or stopped encoder and leaves a running one;
// "stopBatch" leaves a stopped one; both answer true.
TEST_F(EngineObjectTest, RunAndStopFollowTheEncoderState)
{
    struct Case {
        int32_t before;
        const char* call;
        bool startsOrStops; // whether the encoder is told anything
    } cases[] = {
        {QVTBatch::BatchEncoder::kPaused, "runBatch", true},
        {QVTBatch::BatchEncoder::kStopped, "runBatch", true},
        {QVTBatch::BatchEncoder::kRunning, "runBatch", false},
        {QVTBatch::BatchEncoder::kStopped, "stopBatch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " from " + std::to_string(c.before));
        mEncoder->SetState(c.before);
        Recorder states;
        mEncoder->AddListener(&states);
        recorded.clear();
        ASSERT_EQ(Run(std::string("record(app.getTranscodeCore().") + c.call + "());"), "");
        Deliver();
        mEncoder->RemoveListener(&states);
        EXPECT_TRUE(Bool(0));
        // Start on an empty queue posts running then stopped; nothing else posts.
        EXPECT_EQ(states.Count<QVTBatch::BatchEncoderStatusMessage>() > 0, c.startsOrStops);
        if (!c.startsOrStops) {
            EXPECT_EQ(mEncoder->GetState(), c.before);
        }
    }
    mEncoder->SetState(QVTBatch::BatchEncoder::kStopped);
}

// The texts of field and channel types and of an importable type.
TEST_F(EngineObjectTest, TypeTexts)
{
    const struct {
        int32_t value;
        const char16_t* field;
        const char16_t* channel;
    } cases[] = {{-2, u"", u"Any"},
                 {-1, u"Invalid", u"None"},
                 {0, u"Progressive", u"Mono"},
                 {1, u"UpperFirst", u"Stereo"},
                 {2, u"LowerFirst", u"5.1"},
                 {3, u"Unknown", u"16Channel"},
                 {4, u"Any", u""},
                 {7, u"", u""}};
    for (const auto& c : cases) {
        EXPECT_EQ(QVTBatch::FieldTypeText(c.value), c.field) << c.value;
        EXPECT_EQ(QVTBatch::ChannelTypeText(c.value), c.channel) << c.value;
    }
    EXPECT_EQ(QVTBatch::ImportFileTypeText(u"D", {u"e1", u"e2"}), u"e1,e2;D");
    EXPECT_EQ(QVTBatch::ImportFileTypeText(u"D", {}), u"D");
    // The loaded importers' types, extensions in their set order.
    ASSERT_EQ(Run("record(app.getTranscodeCore().getSupportedImportFileTypes());"), "");
    const auto types = List(0);
    EXPECT_NE(std::find(types.begin(), types.end(), u"WAV;Windows WAVE audio file"), types.end())
        << zereviz::utility::UTF16to8(types.empty() ? u"" : types.front());
}

// Source information of a 720 x 480 TIFF and a 48 kHz stereo WAV, each
// with only the fields of the media it holds; a missing path gives only an
// empty description.
TEST_F(EngineObjectTest, SourceInformation)
{
    const std::string tiff = mDir.File("bars.tif");
    WriteBarsTiff(tiff, 720, 480);
    const std::string script =
        "var tc = app.getTranscodeCore();"
        "var t = tc.getSourceInfo(" +
        Q(tiff) + "), w = tc.getSourceInfo(" + Q(mWav) +
        "),"
        " m = tc.getSourceInfo(" +
        Q(mDir.File("missing.wav")) +
        ");"
        "record(t.width, t.height, t.parX, t.parY, t.fieldType, w.sampleRate, w.channelType, w.duration,"
        " typeof t.description, m.description, typeof m.width, Object.keys(m).length,"
        " Object.keys(t).join(','), Object.keys(w).join(','));";
    ASSERT_EQ(Run(script), "");
    EXPECT_EQ(Num(0), 720.0);
    EXPECT_EQ(Num(1), 480.0);
    EXPECT_EQ(Num(2), 1.0);
    EXPECT_EQ(Num(3), 1.0);
    EXPECT_EQ(Text(4), u"Progressive");
    EXPECT_EQ(Num(5), 48000.0);
    EXPECT_EQ(Text(6), u"Stereo");
    EXPECT_NEAR(Num(7), 1.0, 1e-6);
    EXPECT_EQ(Text(8), u"string");
    EXPECT_EQ(Text(9), u"");
    EXPECT_EQ(Text(10), u"undefined");
    EXPECT_EQ(Num(11), 1.0);
    EXPECT_EQ(Text(12), u"description,frameRate,width,height,parX,parY,fieldType,duration");
    EXPECT_EQ(Text(13), u"description,sampleRate,channelType,duration");
}

} // namespace
} // namespace scripttest
