// Media entries, export ranges and options, current times, and the
// host-object path.
#include "KLX/KLX.h"
#include "support/ModelDoubles.h"

namespace tdtest {
namespace {

class TranscoderRanges : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Make();
        mModel->InitializeFormats({});
    }
};

// Without entries the fallback pair is stored and read back unchecked, and
// the option output is left alone.
TEST_F(TranscoderRanges, FallbackPairBeforeTheFirstSource)
{
    const std::pair<double, double> pairs[] = {{1, 2}, {-4, -1}, {7, 3}};
    for (const auto& [in, out] : pairs) {
        EXPECT_EQ(mModel->SetExportRange(0, 3, Seconds(in), Seconds(out)), 0u);
        uint32_t option = 77;
        TickTime gotIn, gotOut;
        EXPECT_EQ(mModel->GetExportRange(5, option, gotIn, gotOut), 0u);
        EXPECT_EQ(option, 77u);
        EXPECT_EQ(gotIn, Seconds(in));
        EXPECT_EQ(gotOut, Seconds(out));
    }
    EXPECT_TRUE(mRecorder.Take().empty());
}

// SetExportRange on a 3 s source: the order test comes before clamping.
TEST_F(TranscoderRanges, SetExportRangeCases)
{
    AddSource(3);
    struct Row {
        const char* what;
        uint32_t option;
        double in, out;
        bool announced;
        double storedIn, storedOut; // read back through the option
    };
    const Row rows[] = {
        {"clamped to the source", 3, -1, 5, true, 0, 3},
        {"in after the end", 3, 5, 10, true, 5, 3},
        {"in equal to out", 3, 2, 2, false, 5, 3},
        {"reversed", 3, 2, 1, false, 5, 3},
        {"stored pair", 1, 0.5, 1.5, true, 0.5, 1.5},
        {"work area", 2, 1, 2, true, 1, 2},
        {"whole source stores no pair", 0, 1, 2, true, 0, 3},
    };
    for (const Row& row : rows) {
        mRecorder.Take();
        EXPECT_EQ(mModel->SetExportRange(0, row.option, Seconds(row.in), Seconds(row.out)), 0u) << row.what;
        EXPECT_EQ(mRecorder.Take().size(), row.announced ? 1u : 0u) << row.what;
        uint32_t option = 99;
        TickTime in, out;
        mModel->GetExportRange(0, option, in, out);
        if (row.announced) {
            EXPECT_EQ(option, row.option) << row.what;
        }
        EXPECT_EQ(in, Seconds(row.storedIn)) << row.what;
        EXPECT_EQ(out, Seconds(row.storedOut)) << row.what;
    }
    // The custom pair kept the last stored custom values.
    TickTime in, out;
    EXPECT_EQ(mModel->GetCustomRange(0, in, out), 0u);
    EXPECT_EQ(in, Seconds(5));
    EXPECT_EQ(out, Seconds(3));
}

// Option 0 follows the source's length; option 4 leaves the option; both
// messages in order every time.
TEST_F(TranscoderRanges, RangeOptions)
{
    auto source = AddSource(3);
    mRecorder.Take();
    EXPECT_EQ(mModel->SetExportRangeOption(0, 0), 0u);
    EXPECT_EQ(mRecorder.Take(), (std::vector<std::string>{"ExportRangeOptionChanged", "DiskSpaceRequirementChanged"}));
    source->duration = Seconds(8);
    uint32_t option = 9;
    TickTime in, out;
    mModel->GetExportRange(0, option, in, out);
    EXPECT_EQ(option, 0u);
    EXPECT_EQ(out, Seconds(8));
    EXPECT_EQ(mModel->SetExportRangeOption(0, 4), 0u);
    EXPECT_EQ(mRecorder.Take(), (std::vector<std::string>{"ExportRangeOptionChanged", "DiskSpaceRequirementChanged"}));
    EXPECT_EQ(mModel->GetExportRangeOption(0, option), 0u);
    EXPECT_EQ(option, 0u);
    // A new entry exports its custom range, the whole source.
    AddSource(4);
    EXPECT_EQ(mModel->GetExportRangeOption(1, option), 0u);
    EXPECT_EQ(option, 3u);
    mModel->GetExportRange(1, option, in, out);
    EXPECT_EQ(in, Seconds(0));
    EXPECT_EQ(out, Seconds(4));
}

// Every indexed operation refuses the index equal to the count, touching
// nothing and sending nothing.
TEST_F(TranscoderRanges, IndexEqualToTheCountIsRefused)
{
    AddSource(3);
    mRecorder.Take();
    uint32_t option = 42;
    TickTime in = Seconds(9), out = Seconds(9), time = Seconds(9);
    EXPECT_EQ(mModel->GetExportRangeOption(1, option), 0xA01501F4u);
    EXPECT_EQ(mModel->SetExportRangeOption(1, 0), 0xA01501F4u);
    EXPECT_EQ(mModel->GetExportRange(1, option, in, out), 0xA01501F4u);
    EXPECT_EQ(mModel->SetExportRange(1, 3, Seconds(0), Seconds(1)), 0xA01501F4u);
    EXPECT_EQ(mModel->GetCustomRange(1, in, out), 0xA01501F4u);
    EXPECT_EQ(mModel->SetMediaCurrentTime(1, Seconds(1)), 0xA01501F4u);
    EXPECT_EQ(mModel->GetMediaCurrentTime(1, time), 0xA01501F4u);
    EXPECT_EQ(option, 42u);
    EXPECT_EQ(in, Seconds(9));
    EXPECT_EQ(time, Seconds(9));
    EXPECT_TRUE(mRecorder.Take().empty());
}

// The entry's current time and the dialog time offset, without messages.
TEST_F(TranscoderRanges, Times)
{
    AddSource(3);
    mRecorder.Take();
    EXPECT_EQ(mModel->SetMediaCurrentTime(0, Seconds(1.5)), 0u);
    TickTime time;
    EXPECT_EQ(mModel->GetMediaCurrentTime(0, time), 0u);
    EXPECT_EQ(time, Seconds(1.5));
    EXPECT_EQ(mModel->GetCurrentMedia().mCurrentTime, Seconds(1.5));
    mModel->SetCurrentTime(Seconds(3600));
    EXPECT_EQ(mModel->GetCurrentTime(), Seconds(3600));
    EXPECT_TRUE(mRecorder.Take().empty());
}

// The host-object path: the encoder made for the session, the switches
// set without notification, the host reference filled; no media message.
TEST_F(TranscoderRanges, InitializeWithHostObjects)
{
    auto host = QDR::MakeObject<HostObjectDouble>();
    mRecorder.Take();
    Calls().Take();
    mModel->InitializeWithHostObjects(QDR::InterfaceRef<Zq::IExporter>(host.Get()), Zq::IExporterModuleRef(mMOV.Get()),
                                      true, false);
    EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"CreateEncoderForSession(none,none,session,0)",
                                                        "SetExportAudio(0,0)", "SetExportVideo(1,0)"}));
    EXPECT_TRUE(mRecorder.Take().empty());
    EXPECT_TRUE(mModel->GetExportVideo());
    EXPECT_FALSE(mModel->GetExportAudio());
    EXPECT_EQ(mModel->GetExporterModule()->GetName(), u"MOV");
    EXPECT_TRUE(mModel->GetHostObject() == QDR::InterfaceRef<Zq::IExporter>(host.Get()));
    EXPECT_EQ(host->calls, std::vector<std::string>{"FillHostReference(0)"});

    auto noIntermediary = QDR::MakeObject<HostObjectDouble>();
    noIntermediary->withIntermediary = false;
    EXPECT_THROW(mModel->InitializeWithHostObjects(QDR::InterfaceRef<Zq::IExporter>(noIntermediary.Get()),
                                                   Zq::IExporterModuleRef(mMOV.Get()), true, true),
                 QDR::NullInterfaceException);
}

// Handing back: only under application type 1; exit state 1 always.
TEST_F(TranscoderRanges, PushSettingsToHost)
{
    auto host = QDR::MakeObject<HostObjectDouble>();
    mModel->InitializeWithHostObjects(QDR::InterfaceRef<Zq::IExporter>(host.Get()), Zq::IExporterModuleRef(mMOV.Get()),
                                      true, false);
    host->calls.clear();
    mModel->SetExitState(0);
    KLX::SetApplicationType(3);
    mModel->PushSettingsToHost();
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(mModel->GetExitState(), 1u);

    mModel->SetExitState(0);
    KLX::SetApplicationType(1);
    mModel->PushSettingsToHost();
    EXPECT_EQ(host->calls, (std::vector<std::string>{"TakeHostReference", "TakeExportSwitches(1,0)"}));
    EXPECT_TRUE(host->takenBack == host->handedOut);
    EXPECT_EQ(mModel->GetExitState(), 1u);
}

} // namespace
} // namespace tdtest
