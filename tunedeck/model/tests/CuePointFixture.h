// The cue-point tests' setting: the model over an encoder double whose
// cue-point editor is the engine's own, over a real sequence of a 12-second
// test-importer clip (300 frames at 25 fps) in the millisecond display.
#pragma once

#include <filesystem>
#include <fstream>

#include "../../tests/TuneDeckTest.h"
#include "../../tests/support/ModelDoubles.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "transcodecore/CuePoint.h"
#include "transcodecore/MediaHelpers.h"
#include "tunedeck/TuneDeck.h"

namespace tdtest {

// Gives out whatever the editor field holds at the moment of the call, so a test can take the
// editor away from an encoder that already exists.
class CueEncoder : public DoubleEncoder {
public:
    using DoubleEncoder::DoubleEncoder;
    QDR::InterfaceRef<QDR::QDRUnknown> GetCuePointEditor() override { return editor; }
    QDR::InterfaceRef<QDR::QDRUnknown> editor;
};

class CueEncoderFactory : public DoubleEncoderFactory {
public:
    // Without an exporter module the result is an empty reference. The editor is copied from the
    // factory here, so it has to be set on the factory before the model asks for an encoder.
    TranscodeCore::IEncoderRef CreateEncoder(BE::ISequenceRef, QDR::InterfaceRef<QDR::QDRUnknown>,
                                             Zq::IExporterModuleRef module, UTF16String, uint32_t&) override
    {
        if (!module)
            return {};
        encoder = QDR::MakeObject<CueEncoder>(module);
        encoder->editor = editor;
        return TranscodeCore::IEncoderRef(encoder.Get());
    }
    QDR::InterfaceRef<CueEncoder> encoder;
    QDR::InterfaceRef<QDR::QDRUnknown> editor;
};

// The division comes first, and Describe and CueTimeRecorder divide by the same whole number, so
// Ms(1500) reads back as 1500.
inline TickTime Ms(int64_t ms) { return TickTime::TicksToTime(ms * (qelmediatypes::kTicksPerSecond / 1000)); }

inline TranscodeCore::CuePoint Cue(const char16_t* name, int64_t ms, uint32_t type = 0,
                                   std::vector<std::pair<UTF16String, UTF16String>> parameters = {})
{
    TranscodeCore::CuePoint c;
    c.name = name;
    c.time = Ms(ms);
    c.type = type;
    c.parameters = std::move(parameters);
    return c;
}

// A cue-point file of (milliseconds, name) entries, as the editor writes one.
inline void WriteCueFile(const std::filesystem::path& path, const std::vector<std::pair<int64_t, std::string>>& cues)
{
    // Names go into the XML as they are, so they must hold no ampersand or angle bracket. Times
    // are not checked, which lets a test write cue points past the clip's end.
    std::string body;
    for (const auto& [ms, name] : cues)
        body +=
            "<CuePoint><Time>" + std::to_string(ms) + "</Time><Type>event</Type><Name>" + name + "</Name></CuePoint>";
    // The stream is a temporary, so the file is closed and complete before the function returns.
    std::ofstream(path, std::ios::binary)
        << "<?xml version='1.0' encoding='UTF-8' ?><FLVCoreCuePoints>" << body << "</FLVCoreCuePoints>";
}

// "name@ms" per cue point, in time order.
inline std::vector<std::string> Describe(const TranscodeCore::CuePointList& list)
{
    // Entries keep the list's own order, so a list loaded from a file is sorted before it comes
    // here. Parts of a millisecond are cut off.
    std::vector<std::string> out;
    for (const auto& c : list)
        out.push_back(Narrow(c.name) + "@" +
                      std::to_string(c.time.GetTicks() / (qelmediatypes::kTicksPerSecond / 1000)));
    return out;
}

class CuePointTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ASSERT_GE(IngestHost::Initialize(), 0);
        ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(QVT_TESTIMPORTER_PATH)), QDR::kSuccess);
        // ClipSequence only records its failures, so the null check that follows is what stops the
        // set-up.
        mSequence = ClipSequence();
        ASSERT_TRUE(mSequence);
        mEditor = QDR::CreateClassInstanceRef<TranscodeCore::ICuePointEditor>(TranscodeCore::kCuePointEditorClassID);
        ASSERT_TRUE(mEditor);
        ASSERT_EQ(mEditor->SetSequence(mSequence), 0);

        // The base's registration goes first: assigning over it would build the new one while the
        // old one was still alive.
        mRegistration.reset();
        mCueFactory = QDR::MakeObject<CueEncoderFactory>();
        mCueFactory->modules = {Zq::IExporterModuleRef(mMP4.Get())};
        mCueFactory->editor = QDR::InterfaceRef<QDR::QDRUnknown>(mEditor.Get());
        mFactory = QDR::InterfaceRef<DoubleEncoderFactory>(mCueFactory.Get());
        mRegistration = std::make_unique<FactoryRegistration>(mFactory);
        Make();
        mModel->InitializeFormats({});
        mModel->AddMedia({}, mSequence, qelmediatypes::kTimeDisplay_Milliseconds);
        ASSERT_TRUE(mModel->GetEncoder());
        QVTUI::AcquireModuleResources();
    }
    // The listener leaves while the model can still name its station. The model, editor and
    // sequence are released before the ingest host shuts down.
    void TearDown() override
    {
        QVTUI::ReleaseModuleResources();
        if (mModel)
            QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mRecorder);
        mModel.reset();
        mCueFactory = nullptr;
        mEditor.Reset();
        mSequence = nullptr;
        IngestHost::Shutdown();
        ModelTest::TearDown();
    }
    BE::ISequenceRef ClipSequence()
    {
        const auto path = mHome / "clip.tstclip";
        std::ofstream(path) << "QVTTESTCLIP\nwidth=64\nheight=48\nrate=25/1\nframes=300\n";
        Kvx::BinaryData xmp;
        TranscodeCore::PropertyTextMap properties;
        BE::Deprecated::IMediaInfoRef info;
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_EQ(
            TranscodeCore::CreateMediaInfoFromPath(zereviz::utility::UTF8to16(path.string()), xmp, properties, info),
            0);
        BE::ISequenceRef sequence;
        EXPECT_EQ(TranscodeCore::CreateSequenceFromMediaInfo(info, xmp, sequence), 0);
        return sequence;
    }
    // Adds cue points through the editor, as the dialog would find them.
    void Seed(std::vector<TranscodeCore::CuePoint> cues)
    {
        // Goes straight to the editor and past the undoer, so seeded cue points do not count as
        // deeds. A failed ASSERT leaves only this helper, not the calling test.
        for (auto& c : cues)
            ASSERT_EQ(mEditor->AddCuePoint(c), 0);
    }
    // Undoes every deed as the dialog's Cancel does.
    void CancelDialog()
    {
        auto undoer = mModel->GetUndoer();
        // The loop counts up to size(), so it needs size() to go on counting deeds that are
        // already undone. If it shrank, three deeds would get only two undos.
        for (size_t n = 0; n < undoer->size(); ++n)
            undoer->Undo();
    }
    UTF16String PathOf(const std::string& name) { return zereviz::utility::UTF8to16((mHome / name).string()); }

    BE::ISequenceRef mSequence;
    // The same object the encoder hands to the model, so tests read the effect of the view's
    // commands here.
    TranscodeCore::ICuePointEditorRef mEditor;
    QDR::InterfaceRef<CueEncoderFactory> mCueFactory;
};

} // namespace tdtest
