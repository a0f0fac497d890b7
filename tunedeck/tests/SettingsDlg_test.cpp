// The dialog component as a client drives it: made by class ID, configured
// in the front end's order, run modally and read back; its slot layout, its
// answers without a model and its edge cases.
#include "SettingsDialogFixture.h"

#include <cstring>

namespace tdtest {
namespace {

using QVT::IQVTSettingsDlg;

// Takes the dialog component through its life as a client sees it: create, initialise, set, run
// modally, read back. Setters go through the interface, and the checks read both the interface's
// getters and the fixture's model behind it, so a value lost between the two shows up. A run is
// steered by a callback that clicks a button or closes the window, and its result tells acceptance
// from the other endings. Other cases skip the fixture's dialog and make bare components, to see
// what they answer before or after a failed initialisation.
class SettingsDlgTest : public SettingsDialogTest {};

// The front end's calling order, answered OK: result 0 and every getter of
// the read-back gives what the dialog holds; answered Cancel: result 1.
TEST_F(SettingsDlgTest, FrontEndCallingOrder)
{
    IQVTSettingsDlg& dlg = MakeDialog(std::nullopt, 10.0);
    // The front end's callback has been told of the initialisation once, before the first setter
    // is called.
    EXPECT_EQ(mInitCalls, 1);
    dlg.SetUsePreviews(true);
    dlg.SetMaxRenderQuality(true);
    dlg.SetFrameBlending(false);
    dlg.SetDialogElementsVisible(1ull << 3, false);
    dlg.SetDialogElementsVisible(1ull << 39, true);
    // The flag applies to each bit set in the mask, so one call hides two elements here.
    dlg.SetDialogElementsVisible((1ull << 27) | (1ull << 28), false);
    dlg.SetDialogElementsVisible(1ull << 10, false);
    dlg.SetDialogElementsVisible(1ull << 33, false);
    const std::string packet = "<x:xmpmeta/>";
    // The length is passed explicitly: 12 bytes, without the string's terminating zero. The
    // comparison with the model's bytes at the end of the run fails if a terminator slips in.
    EXPECT_EQ(dlg.SetSourceXMP(Kvx::BinaryData(packet.data(), packet.size())), 0);
    // Taken from the model's own list at index 1, because the read-back expects that index, kind 0
    // and the very same object, compared by pointer.
    const TranscodeCore::IPresetRef sysB = mDlgModel->GetSystemPresets().at(1).GetPreset();
    EXPECT_EQ(dlg.SelectPreset(0, sysB), 0);
    // Each option keeps a range of its own. Options 3, 1 and 2 are filled in turn and option 3 is
    // chosen afterwards, so the read-back must give 1 to 9 s. A single shared range would give 2
    // to 8 s, from the last call.
    EXPECT_EQ(dlg.SetExportRange(0, 3, Seconds(1), Seconds(9)), 0);
    EXPECT_EQ(dlg.SetExportRange(0, 1, Seconds(0), Seconds(10)), 0);
    EXPECT_EQ(dlg.SetExportRange(0, 2, Seconds(2), Seconds(8)), 0);
    EXPECT_EQ(dlg.SetMediaCurrentTime(0, Seconds(4)), 0);
    EXPECT_EQ(dlg.SetExportRangeOption(0, 3), 0);
    dlg.SetStartTimeOffset(Seconds(3600));
    const UTF16String out = zereviz::utility::UTF8to16((mHome / "out" / "clip.mp4").string());
    dlg.SetOutputFileName(out, false);
    dlg.SetSourceFileName(u"/media/clip.mov");
    dlg.SetSourceType(0);
    dlg.SetDialogElementsEnabled(1ull << 34, false);

    EXPECT_EQ(Run([](QVT::QVTDialog& d) { UIDriver::Click(d, "OK"); }), 0);
    EXPECT_TRUE(dlg.GetCuePoints().empty());
    EXPECT_EQ(dlg.GetXMPDataSize(), 0u);
    EXPECT_TRUE(dlg.GetIncludeXMP());
    uint32_t options = 99;
    // The value is read through the returned pointer and not from options, so the call has to
    // answer a valid pointer.
    EXPECT_EQ(*dlg.GetXMPExportOptions(&options), mDlgModel->GetXMPExportOptions());
    EXPECT_EQ(dlg.GetXMPTemplateName(), mDlgModel->GetXMPTemplateName());
    uint32_t option = 0;
    TickTime in, outPoint;
    EXPECT_EQ(dlg.GetExportRange(0, &option, &in, &outPoint), 0);
    EXPECT_EQ(option, 3u);
    EXPECT_EQ(in, Seconds(1));
    EXPECT_EQ(outPoint, Seconds(9));
    TickTime now;
    EXPECT_EQ(dlg.GetMediaCurrentTime(0, &now), 0);
    EXPECT_EQ(now, Seconds(4));
    in = outPoint = TickTime();
    // Both times were cleared first, so GetCustomRange has to fill them itself and cannot pass on
    // what GetExportRange left there.
    EXPECT_EQ(dlg.GetCustomRange(0, &in, &outPoint), 0);
    EXPECT_EQ(in, Seconds(1));
    EXPECT_EQ(outPoint, Seconds(9));
    EXPECT_TRUE(dlg.GetUsePreviews());
    EXPECT_TRUE(dlg.GetMaxRenderQuality());
    EXPECT_FALSE(dlg.GetFrameBlending());
    EXPECT_FALSE(dlg.GetOutputNameChosen());
    EXPECT_EQ(dlg.GetOutputFileName(), out);
    EXPECT_EQ(dlg.GetStartTimeOffset(), Seconds(3600));
    // The start value 9 differs from the expected 1 and 0, so an output that GetSelectedPreset
    // leaves untouched fails the check. For the exit state the return value is compared.
    uint32_t index = 9, kind = 9, state = 9;
    TranscodeCore::IPresetRef chosen;
    EXPECT_EQ(dlg.GetSelectedPreset(&index, &kind, &chosen), 0);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(chosen.Get(), sysB.Get());
    EXPECT_EQ(dlg.GetExitState(&state), 0u);
    EXPECT_EQ(mDlgModel->GetSourceXMP(), std::vector<uint8_t>(packet.begin(), packet.end()));

    // The same component runs a second time, and the exit state has to follow the latest run: 0
    // after OK becomes 1 after Cancel.
    EXPECT_EQ(Run([](QVT::QVTDialog& d) { UIDriver::Click(d, "Cancel"); }), 1);
    EXPECT_EQ(dlg.GetExitState(&state), 1u);
}

// The g++ slot of a virtual operation: the deleting and the complete
// destructor take two slots where the interface's numbering counts one.
template <class F>
size_t Slot(F member)
{
    // Stops the build where a pointer to member is not two words, as the decoding below needs that
    // layout.
    static_assert(sizeof(member) == 2 * sizeof(void*));
    uintptr_t raw[2];
    // The language has no cast from a pointer to member to an integer, so the bytes are copied.
    std::memcpy(raw, &member, sizeof(raw));
    // For a virtual member the first word holds the byte offset in the virtual table plus 1. With
    // 8-byte pointers a word of 57 gives (57 - 1) / 8 = slot 7. A member that is not virtual holds
    // an address there, and the result would mean nothing.
    return (raw[0] - 1) / sizeof(void*);
}

TEST_F(SettingsDlgTest, SlotsOfTheReadBackCalls)
{
    struct Row {
        size_t slot;
        size_t actual;
    };
    // Adding, removing or moving a virtual operation ahead of one of these shifts its slot and
    // breaks a client that calls by position.
    const Row rows[] = {
        {6, Slot(&IQVTSettingsDlg::GetSelectedPreset)},    {12, Slot(&IQVTSettingsDlg::GetUsePreviews)},
        {14, Slot(&IQVTSettingsDlg::GetMaxRenderQuality)}, {16, Slot(&IQVTSettingsDlg::GetFrameBlending)},
        {18, Slot(&IQVTSettingsDlg::GetIncludeXMP)},       {19, Slot(&IQVTSettingsDlg::GetXMPExportOptions)},
        {23, Slot(&IQVTSettingsDlg::GetXMPTemplateName)},  {25, Slot(&IQVTSettingsDlg::GetXMPThinningTemplateName)},
        {32, Slot(&IQVTSettingsDlg::GetOutputFileName)},   {40, Slot(&IQVTSettingsDlg::GetMediaCurrentTime)},
        {44, Slot(&IQVTSettingsDlg::GetExportRange)},      {45, Slot(&IQVTSettingsDlg::GetCustomRange)},
        {46, Slot(&IQVTSettingsDlg::GetCuePoints)},        {47, Slot(&IQVTSettingsDlg::GetXMPDataSize)},
        {48, Slot(&IQVTSettingsDlg::GetXMPData)},          {51, Slot(&IQVTSettingsDlg::SetSourceXMP)},
        {53, Slot(&IQVTSettingsDlg::GetOutputNameChosen)},
    };
    // The table counts one destructor and the compiler lays out two before these calls, so
    // GetSelectedPreset, numbered 6, is found at slot 7.
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.slot + 1) << "slot " << row.slot;
    // These two are compared with the compiler's slot directly, without the extra 1.
    // GetOutputNameChosen, numbered 53, sits at 54, and GetSelfRef follows it at 55.
    EXPECT_EQ(Slot(&QVT::QVTSettingsDlg::GetSelfRef), 55u);
    EXPECT_EQ(Slot(&QVT::QVTSettingsDlg::ShowMessageBox), 62u);
}

TEST_F(SettingsDlgTest, CreatedAgainAfterTerminate)
{
    QVTUI::Terminate();
    // The class has to stay creatable while the library is terminated, before the next Initialize.
    EXPECT_TRUE(QDR::CreateClassInstanceRef<IQVTSettingsDlg>(QVT::kQVTTuneDeckClassID));
    QVTUI::Initialize();
}

// The component's answers without a model, and what the shell does alone.
TEST_F(SettingsDlgTest, WithoutAModel)
{
    // Made directly and never given Initialize, so it has no model behind it.
    auto dlg = QDR::CreateClassInstanceRef<IQVTSettingsDlg>(QVT::kQVTTuneDeckClassID);
    ASSERT_TRUE(dlg);
    // Starts as a non-null value, so the check below proves that a refused query clears the
    // output.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(dlg->QueryInterface(QDR::IID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, &none), int32_t(0xA00A0001));
    EXPECT_EQ(none, nullptr);
    // Operations that need the model fail with one of two fixed codes, while the getters below do
    // not fail but answer false, zero, null or empty.
    EXPECT_EQ(dlg->SetExportRangeOption(0, 1), int32_t(0xA01500C8));
    EXPECT_EQ(dlg->SetXMPData(nullptr, 0), int32_t(0xA01500C8));
    EXPECT_EQ(dlg->PushExtraSettingsToEncoder(), int32_t(0xA00F0001));
    EXPECT_EQ(dlg->SetSourceXMP(Kvx::BinaryData()), int32_t(0xA00F0001));
    EXPECT_FALSE(dlg->GetUsePreviews());
    EXPECT_FALSE(dlg->GetIncludeXMP());
    EXPECT_FALSE(dlg->PresetNameExists(u"Sys A", true));
    EXPECT_EQ(dlg->GetXMPDataSize(), 0u);
    EXPECT_EQ(dlg->GetXMPData(), nullptr);
    EXPECT_TRUE(dlg->GetOutputFileName().empty());
    EXPECT_TRUE(dlg->GetXMPTemplateName().empty());
    EXPECT_EQ(dlg->GetStartTimeOffset(), qelmediatypes::kTime_Zero);
    EXPECT_TRUE(dlg->GetCuePoints().empty());
    uint32_t mode = 7;
    EXPECT_EQ(dlg->GetDialogMode(&mode), 0u);
    EXPECT_EQ(dlg->GetDialogWindow(), nullptr);
    // The cast holds only because this class ID makes a QVT::QVTSettingsDlg; with another class
    // behind it the calls below would be undefined.
    auto* shell = static_cast<QVT::QVTSettingsDlg*>(dlg.Get());
    for (int32_t result : {shell->Reserved1(), shell->Reserved2(), shell->Reserved3(), shell->Reserved4(),
                           shell->Reserved5(), shell->Reserved6(), shell->Reserved7()})
        EXPECT_EQ(result, 0);
    EXPECT_EQ(shell->GetSelfRef().Get(), dlg.Get());
}

// Interface edge cases on an initialised component.
TEST_F(SettingsDlgTest, EdgeCases)
{
    {
        // A format without an encoder selects nothing.
        mDialogFactory->modules = {Zq::IExporterModuleRef(mMP4.Get())};
        mDialogFactory->refused = Zq::IExporterModuleRef(mMP4.Get());
        auto refused = QDR::CreateClassInstanceRef<IQVTSettingsDlg>(QVT::kQVTTuneDeckClassID);
        std::unique_ptr<TranscodeCore::AbstractHostConfig> config = std::make_unique<TestHostConfig>(
            zereviz::utility::UTF8to16(mUserFolder.string()), zereviz::utility::UTF8to16(mSystemFolder.string()));
        refused->Initialize(mHost->window.get(), std::move(config), Zq::IExporterModuleRef(mMP4.Get()),
                            std::make_unique<FrontEndCallbacks>(&mInitCalls));
        // The three outputs are null, so the error has to be given without writing through them.
        EXPECT_EQ(refused->GetSelectedPreset(nullptr, nullptr, nullptr), int32_t(0xA01501C3));
        // Both settings are put back, because MakeDialog below works with the same factory.
        mDialogFactory->refused = nullptr;
        mDialogFactory->modules = {Zq::IExporterModuleRef(mMP4.Get()), Zq::IExporterModuleRef(mMOV.Get())};
    }
    IQVTSettingsDlg& dlg = MakeDialog();
    dlg.SetIncludeXMP(false);
    // Switching the XMP off is accepted but leaves the answer true, unlike the match setting
    // below, whose value reaches the model.
    EXPECT_TRUE(dlg.GetIncludeXMP());
    EXPECT_EQ(dlg.SetMatchSequenceSettings(false), 0);
    EXPECT_FALSE(mDlgModel->GetMatchSequenceSettings());

    // Before a run the message box goes to the host's node.
    UIDriver::QueueMessageBoxAnswer(1);
    // The result is 0 although the queued answer is 1, so that number is not handed through.
    EXPECT_EQ(static_cast<QVT::QVTSettingsDlg&>(dlg).ShowMessageBox(u"T", u"M"), 0);
    ASSERT_FALSE(UIDriver::GetLog().empty());
    EXPECT_EQ(UIDriver::GetLog().back().parent, mHost->window.get());

    // Each run makes a new window; during the run the window's model is
    // the registered one; after it the message box goes to the window.
    boost::shared_ptr<QVT::Transcoder> during;
    EXPECT_EQ(Run([&](QVT::QVTDialog& d) {
                  during = QVT::QVTDialog::GetTranscoder();
                  UIDriver::Click(d, "Cancel");
              }),
              1);
    EXPECT_EQ(during, mDlgModel);
    // Kept for comparison only and never dereferenced, since the next run replaces this window.
    QVT::QVTDialog* first = dlg.GetDialogWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Run([](QVT::QVTDialog& d) { UIDriver::Click(d, "Cancel"); }), 1);
    EXPECT_NE(dlg.GetDialogWindow(), nullptr);
    EXPECT_NE(dlg.GetDialogWindow(), first);
    UIDriver::QueueMessageBoxAnswer(1);
    static_cast<QVT::QVTSettingsDlg&>(dlg).ShowMessageBox(u"T", u"M");
    EXPECT_EQ(UIDriver::GetLog().back().parent, dlg.GetDialogWindow());
    // A window closed without a button is no acceptance.
    EXPECT_EQ(Run([](QVT::QVTDialog& d) { UIDriver::CloseDialog(d, 0); }), 1);

    mDlg = nullptr;
    mDlgModel.reset();
    // The local variable during still holds the model here, so null cannot come from the model
    // having died: its registration has to be gone.
    EXPECT_EQ(QVT::QVTDialog::GetTranscoder(), nullptr);
}

// A run of a dialog whose cue-point pane holds three cue points gives them
// back; a run without the pane gives none.
TEST_F(SettingsDlgTest, CuePointsAfterARun)
{
    IQVTSettingsDlg& dlg = MakeDialog();
    // Bit 30 governs the cue-point pane: without it the window has no such view at all.
    dlg.SetDialogElementsVisible(1ull << 30, false);
    EXPECT_EQ(Run([](QVT::QVTDialog& d) { UIDriver::Click(d, "OK"); }), 0);
    EXPECT_FALSE(Dlg().GetCuePointsView());
    EXPECT_TRUE(dlg.GetCuePoints().empty());

    dlg.SetDialogElementsVisible(1ull << 30, true);
    EXPECT_EQ(Run([&](QVT::QVTDialog& d) {
                  auto pane = d.GetCuePointsView();
                  ASSERT_TRUE(pane);
                  for (int i = 0; i < 3; ++i) {
                      // Moves to 1, 2 and 3 s in turn, so each cue point is added at a time of its
                      // own.
                      Preview(Seconds(i + 1));
                      UIDriver::Click(*pane, "AddCuePointBtn");
                  }
                  UIDriver::Click(d, "OK");
              }),
              0);
    EXPECT_EQ(dlg.GetCuePoints().size(), 3u);
}

// The exception mapping of the initialisation, with OnInit told in every
// case; an application exception inside a run gives 2.
TEST_F(SettingsDlgTest, ExceptionsOfInitializeAndRunModal)
{
    struct Row {
        std::function<void()> raise;
        int32_t result;
    };
    const Row rows[] = {
        {[] { throw QVT::QVTVRException(0xA0140123); }, int32_t(0xA0140123)},
        {[] { throw QVT::OperationCancelledError(); }, int32_t(0xA0150226)},
    };
    // Each row gets a fresh component and a fresh counter, so one failed initialisation cannot
    // colour the next.
    for (const Row& row : rows) {
        auto dlg = QDR::CreateClassInstanceRef<IQVTSettingsDlg>(QVT::kQVTTuneDeckClassID);
        int inits = 0;
        auto callbacks = std::make_unique<FrontEndCallbacks>(&inits);
        callbacks->listFormat = [&](Zq::IExporterModule&, bool&) -> bool {
            row.raise();
            return true;
        };
        std::unique_ptr<TranscodeCore::AbstractHostConfig> config = std::make_unique<TestHostConfig>(
            zereviz::utility::UTF8to16(mUserFolder.string()), zereviz::utility::UTF8to16(mSystemFolder.string()));
        // The first exception's own code comes through unchanged, while the cancellation, which
        // carries none, becomes a fixed code.
        EXPECT_EQ(dlg->Initialize(mHost->window.get(), std::move(config), Zq::IExporterModuleRef(mMP4.Get()),
                                  std::move(callbacks)),
                  row.result);
        EXPECT_EQ(inits, 1);
    }

    IQVTSettingsDlg& dlg = MakeDialog();
    bool raise = true;
    // Set after MakeDialog, so the initialisation passes and the exception comes up in the run.
    // The front end keeps a pointer to this local, which has to outlive the run.
    mFrontEnd->categoriesThrow = &raise;
    EXPECT_EQ(dlg.RunModal(nullptr, nullptr, 1), 2);
}

} // namespace
} // namespace tdtest
