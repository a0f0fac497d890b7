// The driver's published surface: the answers of every operation that the
// host relies on, loaded by path as the host loads it, and its life
// (threads, the count, the rate that survives the driver).
#include <thread>
#include <dirent.h>

#include "DriverFixture.h"
#include "QDR/Module.h"

namespace aow_test {
namespace {

int ThreadCount()
{
    // A sanitizer's runtime starts a thread of its own with the first thread
    // the program makes: one made and joined first keeps it out of the
    // difference the tests take.
    static const bool settled = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)settled;
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

// The answers the host sees, from the library loaded by path.
TEST_F(DriverTest, SurfaceLoadedByPath)
{
    WriteList(Null("output", "Speakers", 2));
    QDR::ModulePtr module;
    ASSERT_EQ(
        QDR::Module::Load(zereviz::utility::UTF8to16(std::string(AOW_DRIVER_FOLDER) + "/AsioOverWave.dll"), module),
        QDR::kSuccess);
    auto create = reinterpret_cast<GetDriverInstanceFunc>(module->GetProcAddress(kGetDriverInstanceExport));
    ASSERT_NE(create, nullptr);
    IASIO* d = create(u"QVT WDM Sound", &host.callbacks);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->init(nullptr), ASIOTrue);
    for (int32_t selector : {0, 1, 3, 0x7FFFFFFF})
        EXPECT_EQ(d->future(selector, nullptr), -1000) << selector;
    EXPECT_EQ(d->outputReady(), -1000);
    char name[32] = "xxxx";
    d->getDriverName(name);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(d->getDriverVersion(), 1);

    void* out = nullptr;
    EXPECT_EQ(d->QueryInterface(asiooverwave::kIID_IUnknown, &out), 0);
    EXPECT_EQ(out, d);
    EXPECT_EQ(d->Release(), 1u);
    out = reinterpret_cast<void*>(7);
    EXPECT_EQ(d->QueryInterface(QDR::QDRUnknown::kIID, &out), int32_t(0x80004001));
    EXPECT_EQ(out, reinterpret_cast<void*>(7));

    EXPECT_EQ(d->getSampleRate(nullptr), -998);
    EXPECT_EQ(d->setSampleRate(0.9), -997);
    EXPECT_EQ(d->setSampleRate(31999.9), -995);
    EXPECT_EQ(d->canSampleRate(31999.9), -995);
    EXPECT_EQ(d->canSampleRate(32000.5), 0);

    int32_t mn = 0, mx = 0, pref = 0, gr = 0;
    EXPECT_EQ(d->getBufferSize(&mn, &mx, &pref, &gr), 0);
    EXPECT_EQ(std::vector<int32_t>({mn, mx, pref, gr}), std::vector<int32_t>({256, 8192, 2048, 256}));
    EXPECT_EQ(d->getBufferSize(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(d->Release(), 0u);
}

// Latencies are twice the buffer size, with either pointer null.
TEST_F(DriverTest, LatenciesAreTwoBuffers)
{
    WriteList(Null("output", "Speakers", 2));
    OpenDriver();
    CreateAll(512);
    int32_t in = 0, out = 0;
    EXPECT_EQ(driver->getLatencies(&in, &out), 0);
    EXPECT_EQ(in, 1024);
    EXPECT_EQ(out, 1024);
    EXPECT_EQ(driver->getLatencies(nullptr, &out), 0);
    EXPECT_EQ(driver->getLatencies(&in, nullptr), 0);
    EXPECT_EQ(driver->disposeBuffers(), 0);
}

// A Release that leaves a reference keeps the engine; the last one ends
// its threads. A rate set holds across the driver's life.
TEST_F(DriverTest, LifeThreadsAndRate)
{
    WriteList(Null("output", "Speakers", 2));
    const int before = ThreadCount();
    OpenDriver();
    EXPECT_GT(ThreadCount(), before);
    EXPECT_EQ(driver->setSampleRate(44100.0), 0);
    EXPECT_EQ(driver->AddRef(), 2u);
    EXPECT_EQ(driver->Release(), 1u);
    ASSERT_NE(asiooverwave::WaveEngine::Existing(), nullptr);
    ASIOSampleRate rate = 0;
    EXPECT_EQ(driver->getSampleRate(&rate), 0);
    EXPECT_EQ(rate, 44100.0);
    ReleaseDriver();
    EXPECT_EQ(asiooverwave::WaveEngine::Existing(), nullptr);
    EXPECT_EQ(ThreadCount(), before);

    OpenDriver();
    EXPECT_EQ(driver->getSampleRate(&rate), 0);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(driver->setSampleRate(48000.0), 0);
    ReleaseDriver();
}

} // namespace
} // namespace aow_test
