// The seven exports: codes, the busy rule of an asynchronous run, the timed
// completion with its abort request, and the eye estimates.
#include "DetectionMgr.h"
#include "TestSupport.h"

#include <atomic>
#include <fstream>
#include <future>

namespace fft {
namespace {

struct Exports : ::testing::Test {
    TempDir dir;
    std::string model = dir.file("face.xml");
    Picture picture = [] {
        Gray g = background(120, 100);
        drawFace(g, 40, 30, 30);
        return Picture::gray(g);
    }();
    std::vector<DetectedObject> found;

    void SetUp() override
    {
        TModel m = faceModel();
        m.first.outputZoom = 0.0;
        writeModel(m, model, true);
        ASSERT_EQ(InitDetector(u16(model).c_str(), nullptr, 0), 0);
    }
    void TearDown() override
    {
        bool done = false;
        TryCompleteDetection(5000, true, &done);
        TryCompleteDetection(0, false, &done); // withdraw the request again
        TerminateDetector();
    }
    ImageProvider provider()
    {
        return [this](int, std::ptrdiff_t, std::ptrdiff_t, InputImageView& v, ImageRelease&) {
            v = picture.view(0);
            return true;
        };
    }
    ObjectCallback collector()
    {
        return [this](const DetectedObject& o) { found.push_back(o); };
    }
};

TEST_F(Exports, InlineRunReportsMappedObjects)
{
    ImageProvider p = provider();
    ASSERT_EQ(AddImage(5, &p), 0);
    EXPECT_TRUE(p.empty());
    ObjectCallback cb = collector();
    ProgressCallback progress = [](double) { return true; };
    EXPECT_EQ(RunObjectDetector(&cb, &progress, 100, false), 0);
    EXPECT_TRUE(cb.empty());
    EXPECT_TRUE(progress.empty());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].imageId, 5);
    EXPECT_EQ(found[0].width, found[0].height);
    EXPECT_NEAR(found[0].left, 40, 6);
    EXPECT_GT(found[0].score, 0.5);
    // The queue was emptied by the run: a second run does nothing.
    ObjectCallback again = collector();
    EXPECT_EQ(RunObjectDetector(&again, nullptr, 100, false), 0);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(Exports, RefusalsAndEmptyQueue)
{
    ObjectCallback empty;
    ProgressCallback progress = [](double) { return true; };
    EXPECT_EQ(RunObjectDetector(&empty, &progress, 10, false), 2);
    EXPECT_TRUE(progress.empty());
    int calls = 0;
    ObjectCallback cb = [&calls](const DetectedObject&) { ++calls; };
    EXPECT_EQ(RunObjectDetector(&cb, nullptr, 10, true), 0);
    EXPECT_EQ(runState(), Idle);
    bool done = false;
    EXPECT_EQ(TryCompleteDetection(0, false, &done), 0);
    EXPECT_TRUE(done);
    std::int64_t w = 0, h = 0;
    EXPECT_EQ(GetPreferredImageDimensions(&w, &h), 0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
}

// Path rules of InitDetector; a failed init keeps the loaded detector.
TEST_F(Exports, ModelPathRules)
{
    const std::string bin = dir.file("face.dat"), upper = dir.file("face.XML");
    writeModel(faceModel(), bin, false);
    writeModel(faceModel(), upper, true);
    EXPECT_EQ(InitDetector(u16(upper).c_str(), nullptr, 0), 0);
    EXPECT_EQ(InitDetector(u16(bin).c_str(), nullptr, 0), 0);
    // A binary file named .xml is read as XML and fails.
    std::filesystem::copy_file(bin, dir.file("wrong.xml"));
    const char* bad[] = {"abc", "model", "model.da", "model.data", "wrong.xml", "missing.dat"};
    for (const char* name : bad)
        EXPECT_EQ(InitDetector(u16(dir.file(name)).c_str(), nullptr, 0), 2) << name;
    EXPECT_EQ(InitDetector(u"xml", nullptr, 0), 2);
    EXPECT_EQ(InitDetector(u".xml", nullptr, 0), 2); // read as XML; no such file
    EXPECT_EQ(InitDetector(nullptr, nullptr, 0), 2);
    const std::u16string longPath = u16(dir.path.string()) + u"/" + std::u16string(300, u'a') + u".xml";
    EXPECT_EQ(InitDetector(longPath.c_str(), nullptr, 0), 2);
    ImageProvider p = provider();
    AddImage(1, &p);
    ObjectCallback cb = collector();
    EXPECT_EQ(RunObjectDetector(&cb, nullptr, 100, false), 0);
    EXPECT_EQ(found.size(), 1u);
}

struct Report {
    unsigned imageId;
    std::string place;
    int severity, kind;
};
std::vector<Report> gReports;
bool recordReport(unsigned imageId, const char* place, int severity, int kind)
{
    gReports.push_back({imageId, place ? place : "", severity, kind});
    return true;
}

// Why a model was refused reaches the callback given with it, once, as the
// place text; the refused init keeps neither the callback nor the model.
TEST_F(Exports, RefusedModelReportsItsReason)
{
    gReports.clear();
    TModel m = faceModel();
    m.samplingFnType = 3;
    const std::string bad = dir.file("bad.xml");
    writeModel(m, bad, true);
    struct Case {
        std::string path;
        const char* place; // the start of the place text
        int kind;
    };
    // A missing, an empty and a garbage file each say what is wrong.
    for (const char* name : {"empty.dat", "empty.xml"})
        std::ofstream(dir.file(name), std::ios::binary).flush();
    std::string garbage;
    for (int i = 0; i < 300; ++i)
        garbage += static_cast<char>((i * 37 + 11) & 0xFF);
    for (const char* name : {"garbage.dat", "garbage.xml"})
        std::ofstream(dir.file(name), std::ios::binary) << garbage;
    std::ofstream(dir.file("words.xml"), std::ios::binary) << "not a model at all\n";
    const Case cases[] = {
        {bad, "InitDetector: samplingFnType 3 is not 0, 1 or 2", 5},
        {dir.file("missing.dat"), "InitDetector: model file cannot be opened", 3},
        {dir.file("missing.xml"), "InitDetector: model file cannot be opened", 3},
        {dir.file("empty.dat"), "InitDetector: the model file is empty", 5},
        {dir.file("empty.xml"), "InitDetector: the model file is empty", 5},
        {dir.file("garbage.dat"), "InitDetector: the model file is not a binary model archive", 5},
        {dir.file("garbage.xml"), "InitDetector: the model file is not an XML model archive", 5},
        {dir.file("words.xml"), "InitDetector: the model file is not an XML model archive", 5},
    };
    for (const Case& c : cases) {
        gReports.clear();
        EXPECT_EQ(InitDetector(u16(c.path).c_str(), &recordReport, 0), 2) << c.path;
        ASSERT_EQ(gReports.size(), 1u) << c.path;
        EXPECT_EQ(gReports[0].imageId, 0xFFFFFFFFu);
        EXPECT_EQ(gReports[0].place.rfind(c.place, 0), 0u) << gReports[0].place;
        EXPECT_EQ(gReports[0].severity, 1);
        EXPECT_EQ(gReports[0].kind, c.kind);
    }
    // The detector loaded before is still the one in use, and a failure in
    // a run does not reach the refused init's callback.
    gReports.clear();
    ImageProvider p = provider();
    AddImage(1, &p);
    ImageProvider none;
    AddImage(2, &none);
    ObjectCallback cb = collector();
    EXPECT_EQ(RunObjectDetector(&cb, nullptr, 100, false), 0);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_TRUE(gReports.empty());
}

TEST_F(Exports, NoDetectorFailsBeforeAnyWorker)
{
    EXPECT_EQ(TerminateDetector(), 0);
    std::int64_t w = -1, h = -1;
    EXPECT_EQ(GetPreferredImageDimensions(&w, &h), 2);
    ImageProvider p = provider();
    EXPECT_EQ(AddImage(1, &p), 0);
    ObjectCallback cb = collector();
    EXPECT_EQ(RunObjectDetector(&cb, nullptr, 100, true), 1);
    EXPECT_EQ(runState(), Idle);
    EXPECT_EQ(InitDetector(u"nofile.xml", nullptr, 0), 2);
}

// During an asynchronous run every export but the two exempt ones answers 4;
// AddImage empties the provider without queueing it.
TEST_F(Exports, BusyRuleAndTimedCompletion)
{
    std::promise<void> entered, go;
    std::shared_future<void> goSignal = go.get_future().share();
    std::atomic<int> gets{0};
    ImageProvider blocking = [&, goSignal](int, std::ptrdiff_t, std::ptrdiff_t, InputImageView& v, ImageRelease&) {
        if (gets++ == 0) {
            entered.set_value();
            goSignal.wait();
        }
        v = picture.view(0);
        return true;
    };
    ASSERT_EQ(AddImage(1, &blocking), 0);
    ObjectCallback cb = collector();
    ASSERT_EQ(RunObjectDetector(&cb, nullptr, 100, true), 0);
    entered.get_future().wait();
    EXPECT_TRUE(isBusy());
    ImageProvider late = provider();
    EXPECT_EQ(AddImage(2, &late), 4);
    EXPECT_TRUE(late.empty());
    EXPECT_EQ(InitDetector(u16(model).c_str(), nullptr, 0), 4);
    std::int64_t w, h;
    EXPECT_EQ(GetPreferredImageDimensions(&w, &h), 4);
    ObjectCallback other = collector();
    ProgressCallback progress = [](double) { return true; };
    EXPECT_EQ(RunObjectDetector(&other, &progress, 1, false), 4);
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(TerminateDetector(), 4);
    DetectedObject o{0, 10, 20, 100, 100, 0, 0, 0};
    float a = 0, b = 0;
    EXPECT_EQ(GetObjectProperties(&o, "LeftEyeLocation", &a, &b), 0);
    EXPECT_EQ(a, 30.0f);

    bool done = true;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(TryCompleteDetection(0, false, &done), 0);
    EXPECT_FALSE(done);
    EXPECT_EQ(TryCompleteDetection(50, false, &done), 0);
    EXPECT_FALSE(done);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(45));
    go.set_value();
    EXPECT_EQ(TryCompleteDetection(10000, false, &done), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(runState(), Idle);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_FALSE(isBusy());
}

// An abort request makes the next progress report stop the search; the
// failure reaches the report callback with the stop place.
TEST_F(Exports, AbortStopsTheRun)
{
    static std::vector<std::string> places;
    places.clear();
    ASSERT_EQ(InitDetector(
                  u16(model).c_str(),
                  [](unsigned, const char* place, int severity, int kind) {
                      places.push_back(place);
                      EXPECT_EQ(severity, 1);
                      EXPECT_EQ(kind, 5);
                      return false;
                  },
                  0),
              0);
    std::promise<void> entered, go;
    std::shared_future<void> goSignal = go.get_future().share();
    std::atomic<int> gets{0};
    ImageProvider blocking = [&, goSignal](int, std::ptrdiff_t, std::ptrdiff_t, InputImageView& v, ImageRelease&) {
        if (gets++ == 0) {
            entered.set_value();
            goSignal.wait();
        }
        v = picture.view(0);
        return true;
    };
    ImageProvider second = provider();
    AddImage(1, &blocking);
    AddImage(2, &second);
    ObjectCallback cb = collector();
    ASSERT_EQ(RunObjectDetector(&cb, nullptr, 1, true), 0);
    entered.get_future().wait();
    bool done = true;
    EXPECT_EQ(TryCompleteDetection(0, true, &done), 0);
    EXPECT_FALSE(done);
    go.set_value();
    EXPECT_EQ(TryCompleteDetection(10000, true, &done), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(places, std::vector<std::string>{"CImageSearch::searchCurrentImage"});
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(gets.load(), 1); // the run was abandoned before image 2
    // A standing request also stops an inline run; withdrawing it lets the
    // next inline run finish.
    ImageProvider p = provider();
    AddImage(3, &p);
    ObjectCallback inl = collector();
    EXPECT_EQ(RunObjectDetector(&inl, nullptr, 1, false), 0);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(TryCompleteDetection(0, false, &done), 0);
    ImageProvider p2 = provider();
    AddImage(4, &p2);
    ObjectCallback inl2 = collector();
    EXPECT_EQ(RunObjectDetector(&inl2, nullptr, 1, false), 0);
    EXPECT_EQ(found.size(), 1u);
}

// A finished run that was not collected is joined by the next start and by
// TerminateDetector instead of ending the process.
TEST_F(Exports, UncollectedRunIsJoined)
{
    for (int round = 0; round < 2; ++round) {
        ImageProvider p = provider();
        AddImage(round, &p);
        ObjectCallback cb = collector();
        ASSERT_EQ(RunObjectDetector(&cb, nullptr, 100, true), 0);
        // A watchdog for the run, not a time limit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (runState() != Finished && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(runState(), Finished) << "round " << round << ": the run did not finish";
    }
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(TerminateDetector(), 0);
    EXPECT_EQ(runState(), Idle);
}

TEST(ObjectProperties, EyeEstimates)
{
    DetectedObject o{0, 10, 20, 100, 100, 0, 0, 0};
    struct Case {
        const char* name;
        float first, second;
    } cases[] = {
        {"LeftEyeLocation", 30, 40}, {"RightEyeLocation", 90, 40}, {"LeftEyeSize", 20, 10}, {"RightEyeSize", 20, 10}};
    for (const Case& c : cases) {
        float a = -1, b = -1;
        EXPECT_EQ(GetObjectProperties(&o, c.name, &a, &b), 0);
        EXPECT_EQ(a, c.first) << c.name;
        EXPECT_EQ(b, c.second) << c.name;
    }
    for (const char* name : {"lefteyelocation", "LeftEyeLocation ", "LeftEye", ""}) {
        float a = -1, b = -1;
        EXPECT_EQ(GetObjectProperties(&o, name, &a, &b), 0);
        EXPECT_EQ(a, -1.0f) << name;
        EXPECT_EQ(b, -1.0f);
    }
    DetectedObject tall{0, 0, 0, 10, 40, 0, 0, 0};
    float a, b;
    GetObjectProperties(&tall, "LeftEyeSize", &a, &b);
    EXPECT_EQ(b, 4.0f);
}

} // namespace
} // namespace fft
