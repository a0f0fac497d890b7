// The output name that follows the format's extension and is made unique on
// request, the media switches, and the small settings and texts.
#include <fstream>

#include "QDR/PathUtils.h"
#include "appground/Preferences.h"
#include "qelcore/FileUtils.h"
#include "support/ModelDoubles.h"

namespace tdtest {
namespace {

class TranscoderOutput : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Make();
        mModel->InitializeFormats(Zq::IExporterModuleRef(mMP4.Get()));
        AddSource();
        mRecorder.Take();
    }
    UTF16String Out(const std::string& name) const { return zereviz::utility::UTF8to16((mHome / name).string()); }
};

// The exporter's extension replaces the old one, compared with case.
TEST_F(TranscoderOutput, NameTakesTheExportersExtension)
{
    const std::pair<const char16_t*, const char16_t*> rows[] = {
        {u"/out/clip.mov", u"/out/clip.mp4"},       {u"/out/clip.MP4", u"/out/clip.mp4"},
        {u"/out/clip", u"/out/clip.mp4"},           {u"/out/clip.mp4", u"/out/clip.mp4"},
        {u"/out/my.clip.avi", u"/out/my.clip.mp4"},
    };
    for (const auto& [in, expected] : rows) {
        mModel->SetOutputFileName(in, false);
        EXPECT_EQ(mModel->GetOutputFileName(), expected) << Narrow(in);
        EXPECT_EQ(mRecorder.Take(), std::vector<std::string>{"OutputFileNameChanged"}) << Narrow(in);
    }
}

// Make-unique with the file on disk gives the unique-name utility's answer
// for the folder, the stem "<name>_" and the extension; clear keeps the name.
TEST_F(TranscoderOutput, MakeUniqueNamesNoExistingFile)
{
    std::ofstream(mHome / "clip.mp4") << "x";
    mModel->SetOutputFileName(Out("clip.mp4"), false);
    EXPECT_EQ(mModel->GetOutputFileName(), Out("clip.mp4"));
    const UTF16String expected =
        zereviz::utility::FileUtils::UniqueFileName(u"clip_", u".mp4", zereviz::utility::UTF8to16(mHome.string()));
    mModel->SetOutputFileName(Out("clip.mov"), true);
    EXPECT_EQ(mModel->GetOutputFileName(), expected);
    EXPECT_FALSE(QDR::PathUtils::ExistsOnDisk(mModel->GetOutputFileName()));
    EXPECT_EQ(QDR::PathUtils::GetFullDirectoryPart(mModel->GetOutputFileName()),
              QDR::PathUtils::GetFullDirectoryPart(Out("clip.mp4")));
    // Nothing on disk: the name as it stands.
    mModel->SetOutputFileName(Out("fresh.mp4"), true);
    EXPECT_EQ(mModel->GetOutputFileName(), Out("fresh.mp4"));
}

// A name in a folder that does not exist stays as built.
TEST_F(TranscoderOutput, MakeUniqueFailureKeepsTheName)
{
    mModel->SetOutputFileName(u"/nowhere/at/all/clip.mp4", true);
    EXPECT_EQ(mModel->GetOutputFileName(), u"/nowhere/at/all/clip.mp4");
}

// A format change keeps folder and base name and takes the new extension;
// an empty name stays empty.
TEST_F(TranscoderOutput, FormatChangeFollowsTheExtension)
{
    Zq::IExporterModuleRef mov(mMOV.Get());
    mModel->SelectExporter(mov);
    EXPECT_TRUE(mModel->GetOutputFileName().empty());
    mModel->SetOutputFileName(u"/out/clip.mov", false);
    Zq::IExporterModuleRef mp4(mMP4.Get());
    mModel->SelectExporter(mp4);
    EXPECT_EQ(mModel->GetOutputFileName(), u"/out/clip.mp4");
    mModel->SetOutputFileName(u"", false);
    EXPECT_TRUE(mModel->GetOutputFileName().empty());
}

// A medium the exporter cannot write is refused with MediaRemoved; one it
// can is passed to the encoder and announced.
TEST_F(TranscoderOutput, MediaSwitches)
{
    mModel->SetExportAudio(false);
    mRecorder.Take();
    mMP4->audio = false;
    Calls().Take();
    EXPECT_EQ(mModel->SetExportAudio(true), 0xA015022Au);
    EXPECT_EQ(mRecorder.Take(), std::vector<std::string>{"MediaRemoved"});
    EXPECT_EQ(mRecorder.removedKinds.back(), 0u);
    EXPECT_FALSE(mModel->GetExportAudio());
    EXPECT_EQ(Calls().Count("SetExportAudio"), 0u);

    EXPECT_EQ(mModel->SetExportVideo(false), 0u);
    EXPECT_EQ(mRecorder.Take(), std::vector<std::string>{"MediaRemoved"});
    EXPECT_EQ(mRecorder.removedKinds.back(), 1u);
    EXPECT_EQ(mModel->SetExportVideo(true), 0u);
    EXPECT_EQ(mRecorder.Take(), std::vector<std::string>{"MediaAdded"});
    EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"SetExportVideo(0,1)", "SetExportVideo(1,1)"}));
    EXPECT_TRUE(mModel->GetExportVideo());

    EXPECT_EQ(mModel->SetDoEmulation(true), 0);
    EXPECT_TRUE(mModel->GetDoEmulation());
    EXPECT_EQ(Calls().Take(), std::vector<std::string>{"SetDoEmulation(1)"});
}

// The tab groups follow the switches; every other group is active.
TEST_F(TranscoderOutput, TabGroupsFollowTheSwitches)
{
    for (bool audio : {false, true})
        for (bool video : {false, true}) {
            mModel->SetExportAudio(audio);
            mModel->SetExportVideo(video);
            EXPECT_EQ(mModel->IsTabGroupActive(u"KSTVAudioTabGroup"), audio);
            EXPECT_EQ(mModel->IsTabGroupActive(u"KSTVVideoTabGroup"), video);
            EXPECT_TRUE(mModel->IsTabGroupActive(u"KSTVAudienceTabGroup"));
            EXPECT_TRUE(mModel->IsTabGroupActive(u"kstvaudiotabgroup"));
        }
}

// The XMP packet: a private copy; size 0 clears it even with bytes.
TEST_F(TranscoderOutput, XMPPacket)
{
    uint8_t bytes[] = {'<', 'x', '/', '>'};
    mModel->SetXMPData(bytes, 4);
    bytes[0] = 'X';
    ASSERT_EQ(mModel->GetXMPDataSize(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mModel->GetXMPData()), 4), "<x/>");
    EXPECT_EQ(mModel->SetXMPData(bytes, 0), 0);
    EXPECT_EQ(mModel->GetXMPDataSize(), 0u);
    EXPECT_EQ(mModel->GetXMPData(), nullptr);
    mModel->SetXMPTemplateName(u"T");
    mModel->SetXMPThinningTemplateName(u"U");
    mModel->SetXMPExportOptions(5);
    EXPECT_EQ(mModel->GetXMPTemplateName(), u"T");
    EXPECT_EQ(mModel->GetXMPThinningTemplateName(), u"U");
    EXPECT_EQ(mModel->GetXMPExportOptions(), 5u);
}

// The host's text first, then the localiser's default.
TEST_F(TranscoderOutput, MessageTexts)
{
    const char* key = "$$$/QVTTuneDeck/Test=Default words";
    EXPECT_EQ(mModel->GetMessageText(key), u"Default words");
    mCallbacks->hostText = u"Host words";
    EXPECT_EQ(mModel->GetMessageText(key), u"Host words");
    EXPECT_FALSE(mModel->ResultToErrorString(0xA0140258).empty());
}

// The link is written to the preferences before it is stored; the save
// options and the other plain switches.
TEST_F(TranscoderOutput, SmallSettings)
{
    mModel->SetWidthHeightConstraint(false);
    bool stored = true;
    EXPECT_TRUE(QVT::foundation::CPreferences::GetInstance().GetBoolValue("WidthHeightConstraint", stored));
    EXPECT_FALSE(stored);
    EXPECT_FALSE(mModel->GetWidthHeightConstraint());
    mModel->SetPresetSaveOptions(false, true);
    EXPECT_FALSE(mModel->GetSaveFilters());
    EXPECT_TRUE(mModel->GetSaveOther());
    mModel->SetLinkedFrameWidth(1920);
    mModel->SetLinkedFrameHeight(1080);
    EXPECT_EQ(mModel->GetLinkedFrameWidth(), 1920u);
    EXPECT_EQ(mModel->GetLinkedFrameHeight(), 1080u);
    mModel->SetUsePreviews(true);
    mModel->SetMaxRenderQuality(true);
    mModel->SetFrameBlending(true);
    EXPECT_TRUE(mModel->GetUsePreviews() && mModel->GetMaxRenderQuality() && mModel->GetFrameBlending());
    mModel->SetSourceFilePath(u"/in/a.wav");
    EXPECT_EQ(mModel->GetSourceFilePath(), u"/in/a.wav");
    EXPECT_TRUE(mRecorder.Take().empty());
}

// Visible elements: set and clear bits, the whole set in the message.
TEST_F(TranscoderOutput, VisibleElements)
{
    mModel->SetDialogElementsVisible(1ull << 39, true);
    mModel->SetDialogElementsVisible(0x3, false);
    EXPECT_EQ(mRecorder.visible, (std::vector<uint64_t>{~0ull, ~0ull & ~0x3ull}));
    EXPECT_EQ(mModel->GetVisibleElements(), ~0x3ull);
}

} // namespace
} // namespace tdtest
