// The parameter views over a tree of 1,000 parameters in 20 groups: a
// rebuild of the whole view (QVT::RefreshPropertyVault) and the refresh of
// one parameter's row (QVT::PropertyChanged), beside a Clone of the same
// tree with WriterHost's container in the same run. Target: the rebuild
// takes at most 20 times the clone.
//
// The views need the settings model with its encoder double and a toolkit
// window, which the views' test fixture sets up; the benchmarks run inside
// one test of that fixture.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "BenchSupport.h"
#include "ParamViewFixture.h"
#include "tunedeck/ParamsView.h"

namespace tdtest {
namespace {

constexpr int kGroups = 20;
constexpr int kParamsPerGroup = 50;

class ParamViewsBench : public ParamViewTest {
protected:
    void TearDown() override
    {
        if (view)
            mWindow->window->ChildRemove(view);
        ParamViewTest::TearDown();
    }
    QVTUI::ParamsView* view = nullptr;
};

TEST_F(ParamViewsBench, RebuildRefreshAndClone)
{
    using T = Kvx::IExporterParam::ParamType;
    ParamRef changed;
    for (int g = 0; g < kGroups; ++g) {
        ParamRef group = MakeParam(Spec(T::Type_group).Id(u"G" + QVT::IntToUTF16String(g)));
        Edit(group)->SetChildParams(Zq::CreateExporterParamContainer());
        for (int p = 0; p < kParamsPerGroup; ++p) {
            ParamRef param =
                MakeParam(Spec(T::Type_int).Id(u"P" + QVT::IntToUTF16String(g * kParamsPerGroup + p)), group);
            SetRange(param, 0, 1000);
            Set(param, int32_t(p));
            if (g == kGroups / 2 && p == kParamsPerGroup / 2)
                changed = param;
        }
    }
    view = &mWindow->Add(new QVTUI::ParamsView(mModel, mVideoGroup, u"KSTVVideoTabGroup"), {0, 0, 500, 400});
    view->Initialize();
    ASSERT_FALSE(view->GetRootItems().empty());

    const QDR::StationID station = mModel->GetStationID();
    const uint32_t changedID = uint32_t(changed->GetInstanceID());
    benchmark::RegisterBenchmark("BM_RefreshPropertyVault", [&](benchmark::State& state) {
        for ([[maybe_unused]] auto _ : state)
            QDR::StationUtils::BroadcastMessage(station, QVT::RefreshPropertyVault());
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PropertyChanged", [&](benchmark::State& state) {
        for ([[maybe_unused]] auto _ : state)
            QDR::StationUtils::BroadcastMessage(station, QVT::PropertyChanged(changedID));
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CloneTree", [&](benchmark::State& state) {
        for ([[maybe_unused]] auto _ : state) {
            QDR::InterfaceRef<Kvx::IExporterParamContainer> copy;
            mVideoGroup->GetChildParams()->Clone(copy);
            benchmark::DoNotOptimize(copy.Get_NoThrow());
        }
    })->Unit(benchmark::kMicrosecond);

    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double rebuild = reporter.Ratio("BM_RefreshPropertyVault", "BM_CloneTree");
    const double refresh = reporter.Ratio("BM_PropertyChanged", "BM_CloneTree");
    if (rebuild > 0)
        std::printf("rebuild: %.2f x the clone (target at most 20)\n", rebuild);
    if (refresh > 0)
        std::printf("one parameter's refresh: %.3f x the clone\n", refresh);
    QDR::StationUtils::FlushPostedMessagesOnUIThread();
}

} // namespace
} // namespace tdtest

int main(int argc, char** argv)
{
    std::vector<char*> args = qvtbench::WithRepetitions(argc, argv, 5);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    ::testing::InitGoogleTest(&count, args.data());
    return RUN_ALL_TESTS();
}
