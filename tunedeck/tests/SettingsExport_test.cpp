// The export from the dialog over a recording encoder whose Encode runs on
// a thread of its own and reports through the progress callback and the
// encoder's messages: the calls it gets, the questions before it starts,
// the replaced files deleted only when it starts, cancel and failure.
#include "SettingsDialogFixture.h"

#include <condition_variable>
#include <thread>

#include "HoneybellSupport/SDKErrors.h"
#include "QDR/OperationMessages.h"
#include "QDR/UILoop.h"
#include "appground/AppUtils.h"
#include "qelui/ui/ViewHooks.h"

namespace tdtest {
namespace {

// Presses Export in a modal run and checks what the dialog asks, hands over and shows.
// ExportFactory serves the dialog's ordinary encoder first and an ExportEncoder afterwards, which
// a test's prepare hook sets up before the dialog receives it. Encode then reports from a worker
// thread, or runs a test's script on the calling thread, while the encoder notes its calls in
// order. Answers and hooks must be in place before the click, since the questions and the encode
// happen within the run. The mask here leaves all element bits set but 39 and 10.
constexpr uint64_t kVisible = ~((1ull << 39) | (1ull << 10));

// The encoder made for the export.
class ExportEncoder : public DialogEncoder {
public:
    using DialogEncoder::DialogEncoder;
    ~ExportEncoder() override
    {
        // The worker may be blocked in either of its two waits. Abort ends the first and
        // AllowLateReport the second; without both, the join below could hang. Without the join,
        // destroying a joinable std::thread would end the process.
        Abort();
        AllowLateReport();
        if (worker.joinable())
            worker.join();
    }
    void GetOutputFiles(std::vector<UTF16String>& files) override
    {
        Record("GetOutputFiles");
        files = outputFiles;
    }
    // Extensions, not paths: the dialog joins them to the output's base name, so "movie" and
    // ".mp4" give movie.mp4. More entries mean more files to ask about and replace.
    std::vector<UTF16String> outputFiles{u".mp4"};
    QDR::Result SetXMPExportOptions(uint32_t options) override { return Record("SetXMPExportOptions", options); }
    QDR::Result SetXMP(Kvx::BinaryData xmp) override
    {
        packet.assign(xmp.begin(), xmp.end());
        return Record("SetXMP");
    }
    void SetOutputName(UTF16String name) override { Record("SetOutputName(" + Narrow(name) + ")"); }
    QDR::Result SetTopLevelTemplateFilePath(UTF16String) override { return Record("SetTopLevelTemplateFilePath"); }
    QDR::Result SetPantryTemplateFilePath(UTF16String) override { return Record("SetPantryTemplateFilePath"); }
    QDR::Result SetTimecodeBase(TickTime base) override
    {
        timecodeBase = base;
        return Record("SetTimecodeBase");
    }
    void SetUsePreviews(bool) override { Record("SetUsePreviews"); }
    void SetMaxRenderQuality(bool) override { Record("SetMaxRenderQuality"); }
    void SetFrameBlending(bool) override { Record("SetFrameBlending"); }
    void SetCompletionExecutor(zereviz::threads::AsyncExecutorPtr executor) override
    {
        // Clearing the executor gets a name of its own, so a call list tells it from setting one.
        Record(executor ? "SetCompletionExecutor" : "SetCompletionExecutor(none)");
    }
    void SetProgressCallback(std::function<void(float)> callback) override
    {
        progress = std::move(callback);
        Record("SetProgressCallback");
    }
    // Neither adding nor removing a listener is recorded, so the expected call lists do not
    // mention them. One listener is kept, and a removal clears it whichever one is named.
    void AddListener(QDR::Listener* l) override { listener = l; }
    void RemoveListener(QDR::Listener*) override { listener = nullptr; }
    void WriteJobReport(UTF16String client, UTF16String input) override
    {
        Record("WriteJobReport(" + Narrow(client) + "," + Narrow(input) + ")");
    }
    QDR::Result Encode(UTF16String path, TickTime& in, TickTime& out) override
    {
        Record("Encode");
        // Looked up at the moment the encode begins, which proves that an old file was deleted
        // before this call and not by some later step.
        outputGoneAtEncode = !std::filesystem::exists(zereviz::utility::UTF16to8(path));
        encodedIn = in;
        encodedOut = out;
        // A negative result means the encode did not start: no worker exists then, and neither
        // progress nor completion is reported.
        if (encodeResult < 0)
            return encodeResult;
        // A script replaces the worker and runs before Encode returns, so its reports come on the
        // caller's thread. It has to arrange the completion or a cancel itself.
        if (onEncode) {
            onEncode(*this);
            return 0;
        }
        worker = std::thread([this] {
            for (float p : {0.25f, 0.5f})
                progress(p);
            if (waitForAbort) {
                std::unique_lock<std::mutex> lock(abortLock);
                // The predicate covers an Abort that came before the worker got here, as well as a
                // wake-up without cause.
                abortSeen.wait(lock, [this] { return aborted; });
                // A report that comes after the export has ended.
                abortSeen.wait(lock, [this] { return lateReportAllowed; });
                if (lateReport) {
                    // Unlocked first, because the callback is foreign code: if it led to Abort,
                    // that would lock the same non-recursive mutex again on this thread.
                    lock.unlock();
                    progress(0.75f);
                }
                // An aborted encode ends without a completion message.
                return;
            }
            progress(1.0f);
            // Sent from the worker's thread after the full progress, so the listener has to be set
            // until then.
            listener->HandleMessage(QDR::OperationCompleteMessage());
        });
        return 0;
    }
    QDR::Result Abort() override
    {
        {
            std::lock_guard<std::mutex> lock(abortLock);
            // Noted once, and only when a worker was started. An Abort without a worker, or a
            // second one, still sets the flag but leaves no entry.
            if (worker.joinable() && !aborted)
                calls.push_back("Abort");
            aborted = true;
        }
        // Notified after the lock is released, so the woken worker can take it at once.
        abortSeen.notify_all();
        return 0;
    }
    // Read for the outcome once the encode has ended, which is apart from whether Encode could
    // start.
    QDR::Result GetResult() override { return finalResult; }
    // Lets the worker go on after an abort, with one more report when asked.
    void AllowLateReport()
    {
        {
            std::lock_guard<std::mutex> lock(abortLock);
            lateReportAllowed = true;
        }
        abortSeen.notify_all();
    }

    QDR::Result Record(std::string call, uint32_t value = 0)
    {
        // Only this call carries its value into the list, as in "SetXMPExportOptions(3)". For
        // other names the value is dropped.
        if (call == "SetXMPExportOptions")
            call += "(" + std::to_string(value) + ")";
        calls.push_back(std::move(call));
        return 0;
    }

    std::vector<std::string> calls;
    std::vector<uint8_t> packet;
    // May be called from the worker's thread or from the UI thread, depending on whether a script
    // is set.
    std::function<void(float)> progress;
    // Runs on the UI thread instead of the worker.
    std::function<void(ExportEncoder&)> onEncode;
    QDR::Listener* listener = nullptr;
    std::thread worker;
    std::mutex abortLock;
    std::condition_variable abortSeen;
    // The lock guards aborted here and lateReportAllowed below, which change while the worker
    // waits. The other switches are set in prepare, before a worker exists, and need no lock.
    bool aborted = false, waitForAbort = false, outputGoneAtEncode = false;
    bool lateReport = false, lateReportAllowed = false;
    // The first is Encode's immediate answer, the second what GetResult gives after the run. A
    // failure to start and a failure on the way are thus set separately.
    int32_t encodeResult = 0, finalResult = 0;
    TickTime timecodeBase, encodedIn, encodedOut;
};

// Tells the export's request for an encoder from the dialog's own by whether dialogEncoder is
// already set.
class ExportFactory : public DialogEncoderFactory {
public:
    TranscodeCore::IEncoderRef CreateEncoder(BE::ISequenceRef sequence, QDR::InterfaceRef<QDR::QDRUnknown> item,
                                             Zq::IExporterModuleRef module, UTF16String name, uint32_t& flags) override
    {
        // With no dialog encoder yet, the request is the dialog's own and goes to the base class.
        // Tests therefore clear dialogEncoder before they make another dialog; otherwise its first
        // request would be taken for an export.
        if (!dialogEncoder)
            return DialogEncoderFactory::CreateEncoder(sequence, item, module, name, flags);
        if (refuseExport)
            throw QDR::NullInterfaceException();
        // The extra reference keeps the encoder alive after the dialog lets go of it, so a test
        // can still read its calls.
        exported = QDR::MakeObject<ExportEncoder>(module);
        // Runs before the dialog gets the encoder, so the switches and files it sets are in force
        // from the first call.
        if (prepare)
            prepare(*exported);
        return TranscodeCore::IEncoderRef(exported.Get());
    }
    QDR::InterfaceRef<ExportEncoder> exported;
    std::function<void(ExportEncoder&)> prepare;
    bool refuseExport = false;
};

class SettingsExportTest : public SettingsDialogTest {
protected:
    void SetUp() override
    {
        SettingsDialogTest::SetUp();
        // Dropped before the new one is made: the assignment below would otherwise build the new
        // registration while the old still exists.
        mRegistration.reset();
        mExportFactory = QDR::MakeObject<ExportFactory>();
        // Copied before the next line replaces the factory they come from.
        mExportFactory->modules = mDialogFactory->modules;
        // The three fixture members are made to share one object, so a setting made through one of
        // them is seen through the others.
        mDialogFactory = QDR::InterfaceRef<DialogEncoderFactory>(mExportFactory.Get());
        mViewFactory = QDR::InterfaceRef<ViewEncoderFactory>(mExportFactory.Get());
        mFactory = QDR::InterfaceRef<DoubleEncoderFactory>(mExportFactory.Get());
        mRegistration = std::make_unique<FactoryRegistration>(mFactory);
        std::filesystem::create_directories(mHome / "out");
        mOutput = mHome / "out" / "movie.mp4";
    }
    // Presses Export during a run; answers RunModal's result.
    int32_t Export(std::function<void(QVT::QVTDialog&)> after = {})
    {
        return Run([&](QVT::QVTDialog& d) {
            UIDriver::Click(d, "Export");
            if (after)
                after(d);
            // An export may have closed the window already. One still open is closed here without
            // a button, or the modal run would not end.
            if (!d.IsClosed())
                UIDriver::CloseDialog(d, 0);
        });
    }
    uint32_t ExitState()
    {
        // The state is taken from the return value; the variable only gives the call a place to
        // write.
        uint32_t state = 99;
        return mDlg->GetExitState(&state);
    }
    std::vector<LogEntry> Boxes() { return TakeLog(LogEntry::Kind::MessageBox); }
    static constexpr uint32_t kYes = 0x10, kNo = 0x40;

    QDR::InterfaceRef<ExportFactory> mExportFactory;
    std::filesystem::path mOutput;
};

// A successful export: the calls in order, the replaced file deleted only
// as the encode starts, the dialog closed with exit state 3.
TEST_F(SettingsExportTest, ExportsAndCloses)
{
    // The second argument is the source's length in seconds, which is why the encode is expected
    // to run from 0 to 10 s.
    MakeDialog(kVisible, 10.0);
    mDlg->SetStartTimeOffset(Seconds(3600));
    mDlg->SetSourceFileName(u"/media/clip.mov");
    mDlg->SetSourceType(0);
    // The temporary stream closes at the end of the statement, so the old file is complete on disk
    // before Export is pressed.
    std::ofstream(mOutput) << "old";
    ForgetLog();
    UIDriver::QueueMessageBoxAnswer(kYes);
    // The run answers 1 even for a successful export, as it does without an OK. Success shows in
    // exit state 3 alone.
    EXPECT_EQ(Export(), 1);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_FALSE(boxes[0].texts.empty());
    EXPECT_EQ(boxes[0].texts[0],
              u"File " + zereviz::utility::UTF8to16(mOutput.string()) + u" already exists. Do you want to replace it?");
    ASSERT_TRUE(mExportFactory->exported);
    ExportEncoder& e = *mExportFactory->exported;
    // Joined before the fields are read, so no other thread is still at work on the encoder.
    if (e.worker.joinable())
        e.worker.join();
    EXPECT_TRUE(e.outputGoneAtEncode);
    // Compared as a whole, so a missing, extra or moved call fails. The file list comes before the
    // name and packet are handed over, because the questions need it and may still stop the
    // export. The job report follows the encode.
    const std::vector<std::string> expected = {
        "SetXMPExportOptions(" + std::to_string(mDlgModel->GetXMPExportOptions()) + ")",
        "GetOutputFiles",
        "SetXMP",
        "SetOutputName(" + mOutput.string() + ")",
        "SetTopLevelTemplateFilePath",
        "SetPantryTemplateFilePath",
        "SetTimecodeBase",
        "SetUsePreviews",
        "SetMaxRenderQuality",
        "SetFrameBlending",
        "SetCompletionExecutor",
        "SetProgressCallback",
        "Encode",
        "WriteJobReport(QVT,mov)",
    };
    EXPECT_EQ(e.calls, expected);
    EXPECT_EQ(e.timecodeBase, Seconds(3600));
    EXPECT_EQ(ExitState(), 3u);
    EXPECT_EQ(e.encodedIn, Seconds(0));
    EXPECT_EQ(e.encodedOut, Seconds(10));
}

// The replace question declined, or the free-space question declined after
// yes: nothing is deleted and nothing is handed to the encoder.
TEST_F(SettingsExportTest, DeclinedQuestionsKeepTheFiles)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> answers;
        size_t questions;
    };
    const Row rows[] = {
        {"no to replace", {kNo}, 1},
        {"yes to replace, no to the space", {kYes, kNo}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 100 hours at a high rate: more than any free space.
        mExportFactory->bitRate = 4000000;
        // 360000 s are 100 x 3600 s.
        MakeDialog(kVisible, 360000.0);
        mDlg->SetExportRange(0, 3, Seconds(0), Seconds(360000));
        mDlg->SetExportRangeOption(0, 3);
        std::ofstream(mOutput, std::ios::binary) << "keep me";
        ForgetLog();
        for (uint32_t answer : row.answers)
            UIDriver::QueueMessageBoxAnswer(answer);
        EXPECT_EQ(Export(), 1);
        EXPECT_EQ(Boxes().size(), row.questions);
        std::ifstream in(mOutput, std::ios::binary);
        // Compares the content and not just the file's presence, so a file deleted and written
        // anew would be noticed.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
        ASSERT_TRUE(mExportFactory->exported);
        // The output name's entry carries the path, so it is matched by its beginning: rfind with
        // position 0 finds it only at the start. Calls that merely ask, such as GetOutputFiles,
        // are allowed.
        for (const std::string& call : mExportFactory->exported->calls)
            EXPECT_TRUE(call.rfind("SetOutputName", 0) != 0 && call != "Encode" && call != "SetXMP") << call;
        // A declined question leaves the same exit state as Cancel, not the 4 of an encode that
        // was cancelled on its way.
        EXPECT_EQ(ExitState(), 1u);
        mExportFactory->exported = nullptr;
        // Makes the factory treat the next row's first request as that of a new dialog.
        mExportFactory->dialogEncoder = nullptr;
    }
}

// Cancel while the encode runs: Abort, exit state 4, no message, the dialog
// open; the posted call that pressed Cancel ran during the export.
TEST_F(SettingsExportTest, CancelDuringTheEncode)
{
    MakeDialog(kVisible);
    mExportFactory->prepare = [](ExportEncoder& e) { e.waitForAbort = true; };
    bool stillOpen = false;
    uint32_t state = 0;
    Run([&](QVT::QVTDialog& d) {
        ForgetLog();
        mExportFactory->prepare = [this](ExportEncoder& e) {
            e.waitForAbort = true;
            e.lateReport = true;
            // Posted and not called directly, because the encoder is only being made at this point
            // and Encode has not begun.
            QDR::AsyncCallFromMainThread([this] { Settings().GetProgressDialog()->CloseBoxClicked(); });
        };
        UIDriver::Click(d, "Export");
        // Read before CloseDialog, which would make the window count as closed in any case.
        stillOpen = !d.IsClosed();
        state = ExitState();
        UIDriver::CloseDialog(d, 0);
    });
    EXPECT_TRUE(stillOpen);
    ExportEncoder& e = *mExportFactory->exported;
    // With the dialog and its views gone, the encoder's thread reports once
    // more, which must reach nothing.
    mDlg = nullptr;
    // Runs what the export left posted first, so that only the late report remains to come.
    QDR::StationUtils::FlushPostedMessagesOnUIThread();
    // The worker now calls the progress callback with 0.75 although the views are gone, so the
    // callback must not rely on them.
    e.AllowLateReport();
    e.worker.join();
    // The worker has been joined, so the list is no longer changing.
    EXPECT_NE(std::find(e.calls.begin(), e.calls.end(), "Abort"), e.calls.end());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(state, 4u);
}

// No encoder for the export: "Writer Error"; an encode that does not start:
// its error shown, the dialog open.
TEST_F(SettingsExportTest, Failures)
{
    MakeDialog(kVisible);
    mExportFactory->refuseExport = true;
    ForgetLog();
    Export();
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].texts.at(0), u"Writer Error");
    mExportFactory->refuseExport = false;

    // A second dialog is made in this test, and its first request must again count as the dialog's
    // own.
    mExportFactory->dialogEncoder = nullptr;
    MakeDialog(kVisible);
    // As a signed 32-bit number this code has its top bit set and is negative, so Encode returns
    // it before a worker starts.
    mExportFactory->prepare = [](ExportEncoder& e) { e.encodeResult = int32_t(0xA0140100); };
    ForgetLog();
    UIDriver::QueueMessageBoxAnswer(1);
    // The check runs inside the run, before Export closes the window itself.
    Export([](QVT::QVTDialog& d) { EXPECT_FALSE(d.IsClosed()); });
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    UTF16String text;
    TranscodeCore::ExportResultToErrorString(int32_t(0xA0140100), text);
    // When the engine has no text for the code, a fixed title is shown in its place.
    EXPECT_EQ(boxes[0].texts.at(0), text.empty() ? u"Tollan Reelmill" : text);
    EXPECT_EQ(ExitState(), 1u);
}

// How an export that ran ends, by the encoder's result, and the job
// report's names by source type.
TEST_F(SettingsExportTest, HowTheExportEnds)
{
    struct Row {
        const char* name;
        int32_t result;
        uint32_t sourceType;
        bool closes;
        uint32_t exitState;
        std::optional<UTF16String> message;
        std::string report;
    };
    UTF16String engineText;
    // The expected text comes from the same conversion the dialog is checked against, so its
    // wording is not fixed here.
    TranscodeCore::ExportResultToErrorString(int32_t(0xA0140100), engineText);
    // Closing and exit state are separate: the fourth row closes the dialog like a success but
    // leaves state 1. Source type 0 reports the extension of the source file, "mov" from clip.mov;
    // the other types report a fixed item name.
    const Row rows[] = {
        {"success, a file clip", 0, 0, true, 3, std::nullopt, "WriteJobReport(QVT,mov)"},
        {"success, a sequence", 0, 1, true, 3, std::nullopt, "WriteJobReport(CutwellPro,HL Item)"},
        {"success, type 2", 0, 2, true, 3, std::nullopt, "WriteJobReport(CutwellPro,HL Item)"},
        {"success, a composition", 0, 3, true, 3, std::nullopt, "WriteJobReport(StagehandFX,HL Item)"},
        {"closes like a success", int32_t(0xA00F0007), 0, true, 1, std::nullopt, "WriteJobReport(QVT,mov)"},
        {"plug-in failure", int32_t(0xA0070213), 0, false, 1, u"Disk died", "WriteJobReport(QVT,mov)"},
        {"engine failure", int32_t(0xA0140100), 0, false, 1, engineText.empty() ? u"Tollan Reelmill" : engineText,
         "WriteJobReport(QVT,mov)"},
    };
    // Set once for the whole table; only the plug-in failure is expected to show it.
    Zq::SDKErrors::SetSDKErrorString(u"Disk died");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mExportFactory->dialogEncoder = nullptr;
        // Captures the row by reference, which holds because this row's encoder is made within the
        // same turn of the loop.
        mExportFactory->prepare = [&](ExportEncoder& e) { e.finalResult = row.result; };
        MakeDialog(kVisible);
        mDlg->SetSourceFileName(u"/media/clip.mov");
        mDlg->SetSourceType(row.sourceType);
        ForgetLog();
        // An answer is queued only where a box is expected, so none is left over for the next row.
        if (row.message)
            UIDriver::QueueMessageBoxAnswer(1);
        bool closed = false;
        uint32_t state = 0;
        Run([&](QVT::QVTDialog& d) {
            UIDriver::Click(d, "Export");
            UIDriver::Settle();
            closed = d.IsClosed();
            state = ExitState();
            if (!closed)
                UIDriver::CloseDialog(d, 0);
        });
        EXPECT_EQ(state, row.exitState);
        const auto boxes = Boxes();
        if (row.message) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].texts.at(0), *row.message);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        ASSERT_TRUE(mExportFactory->exported);
        // The report is the last recorded call for failures too, not just for successes.
        EXPECT_EQ(mExportFactory->exported->calls.back(), row.report);
        // Read once more after the run has ended, when closing the window could have overwritten
        // the state.
        if (row.closes)
            EXPECT_EQ(ExitState(), row.exitState) << "the close after the export is no Cancel";
        else
            EXPECT_FALSE(closed);
    }
}

// Three replaced files: the plural question with the paths joined by ", ";
// a missing output folder asks no free-space question; a single-frame
// format whose output is no still sequence exports from the current time;
// an empty source packet is asked of the host for the range.
TEST_F(SettingsExportTest, HandOverDetails)
{
    mExportFactory->bitRate = 4000000;
    mMP4->singleFrame = true;
    MakeDialog(kVisible, 360000.0);
    mDlg->SetExportRange(0, 3, Seconds(2), Seconds(360000));
    mDlg->SetExportRangeOption(0, 3);
    // Lies inside the chosen range of 2 to 360000 s, so a start of 7 s can only come from the
    // current time.
    mDlg->SetMediaCurrentTime(0, Seconds(7));
    mFrontEnd->sourcePacket = "";
    mExportFactory->prepare = [](ExportEncoder& e) { e.outputFiles = {u".mp4", u".xmp", u".txt"}; };
    const auto base = mHome / "out" / "movie";
    for (const char* ext : {".mp4", ".xmp", ".txt"})
        std::ofstream(base.string() + ext) << "old";
    ForgetLog();
    // One yes for the replacement and one for the free space, in the order the questions come.
    UIDriver::QueueMessageBoxAnswer(kYes);
    UIDriver::QueueMessageBoxAnswer(kYes);
    Export();
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    const UTF16String b = zereviz::utility::UTF8to16(base.string());
    EXPECT_EQ(boxes[0].texts.at(0),
              u"Files " + b + u".mp4, " + b + u".xmp, " + b + u".txt already exist. Do you want to replace them?");
    EXPECT_NE(boxes[1].texts.at(0).find(u"Encode requires at least"), UTF16String::npos);
    ExportEncoder& e = *mExportFactory->exported;
    if (e.worker.joinable())
        e.worker.join();
    EXPECT_EQ(e.encodedIn, Seconds(7));
    ASSERT_EQ(mFrontEnd->sourceAsked.size(), 1u);
    // The host is asked for the range with the moved start, 7 to 360000 s, not for the 2 s that
    // were set.
    EXPECT_EQ(mFrontEnd->sourceAsked[0].first, Seconds(7));
    EXPECT_EQ(mFrontEnd->sourceAsked[0].second, Seconds(360000));
    for (const char* ext : {".mp4", ".xmp", ".txt"})
        EXPECT_FALSE(std::filesystem::exists(base.string() + ext)) << ext;

    // No output folder: no question at all.
    mMP4->singleFrame = false;
    mExportFactory->dialogEncoder = nullptr;
    // Back to the encoder's default of one output file.
    mExportFactory->prepare = nullptr;
    MakeDialog(kVisible, 360000.0);
    mDlg->SetExportRange(0, 3, Seconds(0), Seconds(360000));
    mDlg->SetExportRangeOption(0, 3);
    // This folder is never created. The length and bit rate are those that raised the free-space
    // question above, so the missing folder is what keeps it away.
    mDlg->SetOutputFileName(zereviz::utility::UTF8to16((mHome / "missing" / "movie.mp4").string()), false);
    ForgetLog();
    Export();
    EXPECT_TRUE(Boxes().empty());
    // The export goes ahead all the same and leaves a failure to the encoder.
    EXPECT_NE(std::find(mExportFactory->exported->calls.begin(), mExportFactory->exported->calls.end(), "Encode"),
              mExportFactory->exported->calls.end());
}

// After 30 s of plain progress at 250 the estimate is 1000 / 250 x 30 - 30
// + 0.5 = 90.5 s; the first value shows no estimate.
TEST_F(SettingsExportTest, TimeEstimateOnTheVirtualClock)
{
    MakeDialog(kVisible);
    mExportFactory->prepare = [](ExportEncoder& e) {
        e.onEncode = [](ExportEncoder& encoder) {
            encoder.progress(0.1f);
            // Posted, so the loop can show the first value before the clock moves. A second report
            // made right here would replace 0.1 before it was seen.
            QDR::AsyncCallFromMainThread([&encoder] {
                UIDriver::AdvanceClock(30);
                encoder.progress(0.25f);
            });
        };
    };
    // The second shown value presses Cancel, so the text stays to be read.
    UIDriver::QueueProgressCancel(2);
    Export();
    // The expected text is built with the formatter from 90.5 s; the other three are outputs it
    // needs and the test does not read.
    double remaining = 90.5, hours = 0, minutes = 0, seconds = 0;
    EXPECT_EQ(Settings().GetProgressDialog()->GetText(),
              u"Estimated Time Remaining: " +
                  QVT::foundation::AppUtils::SecondsToHHMMSSString(remaining, hours, minutes, seconds));
    // 0.25 of the bar's 1000 steps.
    EXPECT_EQ(Settings().GetProgressDialog()->GetProgressBar()->GetValue(), 250);
}

// The loop shows each reported value once, however many turns pass until
// the next; an operation without a fraction (-1) shows 1000 of 1000 with
// its description, then unknown progress; a call posted meanwhile runs;
// each turn but the last is followed by one wait. The reports come from
// the view's turn hook, after each turn of the progress dialog.
class TurnScript : public qelui::ui::ViewHooks {
public:
    void ModalTurn(qelui::ui::OS_Dialog& dialog) override
    {
        // The hook is given modal dialogs of other kinds too, such as the settings dialog itself,
        // and these must not use up a step.
        auto* progress = dynamic_cast<qelui::dialogs::UI_ProgressDialog*>(&dialog);
        if (progress == nullptr || turns >= steps.size())
            return;
        auto* bar = progress->GetProgressBar();
        // Noted before the step runs, so an entry shows the effect of the step before it. The
        // first one shows what Encode reported.
        seen.push_back({bar->GetValue(), bar->GetMaximum(), bar->IsValueUnknown(), progress->GetUpdateCount(),
                        progress->GetText()});
        // The index moves on before the step's body runs, so a turn nested inside a step would
        // take the next one and not repeat this.
        steps[turns++]();
    }
    struct Seen {
        double value, maximum;
        bool unknown;
        size_t updates;
        UTF16String text;
    };
    std::vector<std::function<void()>> steps;
    std::vector<Seen> seen;
    size_t turns = 0;
};

TEST_F(SettingsExportTest, ProgressLoopShowsEachValueOnce)
{
    MakeDialog(kVisible);
    TurnScript script;
    bool postedRan = false;
    // Null until prepare sets it. The steps capture the variable by reference and so see the
    // encoder once it is made.
    ExportEncoder* encoder = nullptr;
    auto report = [&](float fraction) { encoder->progress(fraction); };
    // Wakes the loop without news.
    auto post = [&] { QDR::AsyncCallFromMainThread([&] { postedRan = true; }); };
    script.steps = {
        post,
        [&] {
            // The message carries 0.7, but its last argument marks the fraction as not given, so
            // 700 must not appear on the bar.
            encoder->listener->HandleMessage(TranscodeCore::OperationProgressMessage(u"Writing", 0.7f, false));
            post();
        },
        [&] { report(0.5f); },
        [&] { report(1.0f); },
        [&] { encoder->listener->HandleMessage(QDR::OperationCompleteMessage()); },
    };
    mExportFactory->prepare = [&](ExportEncoder& e) {
        encoder = &e;
        // Reports 0.25 before Encode returns and starts no worker, so later news comes from the
        // steps alone and the turns can be counted.
        e.onEncode = [](ExportEncoder& made) { made.progress(0.25f); };
    };
    qelui::ui::ViewHooks* previous = qelui::ui::SetViewHooks(&script);
    const int32_t result = Export();
    // The script is a local object, so the previous hooks are put back before it goes out of
    // scope.
    qelui::ui::SetViewHooks(previous);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ExitState(), 3u);
    EXPECT_TRUE(postedRan);
    ASSERT_EQ(script.seen.size(), 5u);
    struct Row {
        double value, maximum;
        bool unknown;
        size_t updates;
    };
    // The update count runs 1, 1, 3, 4, 5. A posted call alone adds nothing, the message adds two,
    // for the full bar and then the unknown state, and each new fraction adds one.
    const Row rows[] = {
        {250, 1000, false, 1}, {250, 1000, false, 1},  {1000, 1000, true, 3},
        {500, 1000, false, 4}, {1000, 1000, false, 5},
    };
    for (size_t i = 0; i < script.seen.size(); ++i) {
        SCOPED_TRACE(i);
        const TurnScript::Seen& seen = script.seen[i];
        EXPECT_EQ(seen.value, rows[i].value);
        EXPECT_EQ(seen.maximum, rows[i].maximum);
        EXPECT_EQ(seen.unknown, rows[i].unknown);
        EXPECT_EQ(seen.updates, rows[i].updates);
    }
    EXPECT_EQ(script.seen[2].text, u"Writing");
    // Five turns mean four waits: the completion ends the loop without another.
    EXPECT_EQ(Settings().GetExportWaitCount(), script.seen.size() - 1);
}

// Progress is kept in thousandths, halves up.
TEST_F(SettingsExportTest, ProgressRounding)
{
    MakeDialog(kVisible);
    Run([&](QVT::QVTDialog& d) {
        struct Row {
            float fraction;
            int32_t thousandths;
        };
        // 0.0004 x 1000 = 0.4 goes down to 0 and 0.0006 x 1000 = 0.6 goes up to 1, where cutting
        // off the fraction would give 0. The last row checks that a full bar is exactly 1000.
        for (const Row& row : {Row{0.0004f, 0}, Row{0.0006f, 1}, Row{0.25f, 250}, Row{1.0f, 1000}}) {
            Settings().SetExportProgress(row.fraction);
            EXPECT_EQ(Settings().GetProgressThousandths(), row.thousandths) << row.fraction;
        }
        UIDriver::CloseDialog(d, 0);
    });
}

} // namespace
} // namespace tdtest
