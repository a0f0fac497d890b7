// Cost of the message paths that run per progress update: a synchronous
// broadcast to a few or many listeners, and a post delivered by the loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "QDR/OperationMessages.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"

namespace {

// Measures delivery to listeners that only test a message's type and count it, so the figures are
// mostly the messaging layer's own cost. Each benchmark registers its own station, adds its
// listeners, runs the loop, then removes the listeners before disposing of the station. The
// station is given plain addresses, so the listeners must outlive their registration.
struct Counter : QDR::Listener {
    void HandleMessage(const QDR::Message& m) override
    {
        if (QDR::UpdateOperationProgressMessage::Matches(m))
            ++count;
    }
    long count = 0;
};

void BM_Broadcast(benchmark::State& state)
{
    QDR::StationID station = QDR::StationRegistry::RegisterUniqueStation();
    // Sized once and never grown, because reallocation would move listeners whose addresses the
    // station was given.
    std::vector<Counter> listeners(static_cast<size_t>(state.range(0)));
    for (auto& l : listeners)
        QDR::StationUtils::AddListener(station, &l);
    QDR::UpdateOperationProgressMessage message(0.5f);
    for ([[maybe_unused]] auto _ : state)
        QDR::StationUtils::BroadcastMessage(station, message);
    // Counts deliveries, not broadcasts: 1000 iterations with 10 listeners are 10000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    for (auto& l : listeners)
        QDR::StationUtils::RemoveListener(station, &l);
    QDR::StationRegistry::DisposeStation(station);
}
BENCHMARK(BM_Broadcast)->Arg(1)->Arg(10)->Arg(100);

void BM_PostAndDeliver(benchmark::State& state)
{
    QDR::StationID station = QDR::StationRegistry::RegisterUniqueStation();
    Counter listener;
    QDR::StationUtils::AddListener(station, &listener);
    const long batch = state.range(0);
    for ([[maybe_unused]] auto _ : state) {
        for (long i = 0; i < batch; ++i)
            QDR::StationUtils::PostMessageToUIThread(station, QDR::UpdateOperationProgressMessage(0.5f), false);
        // Draining inside the iteration keeps posts from piling up across iterations. A batch of
        // 100 spreads one drain over 100 posts.
        QDR::UILoop::DeliverPosted();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    QDR::StationUtils::RemoveListener(station, &listener);
    QDR::StationRegistry::DisposeStation(station);
}
BENCHMARK(BM_PostAndDeliver)->Arg(1)->Arg(100);

} // namespace

BENCHMARK_MAIN();
