// The image stream over the manager's queue, the walk of the image-list
// search, and the error reporter's pass-through rule.
#include "DetectionMgr.h"
#include "TestSupport.h"

namespace fft {
namespace {

// Records provider calls and releases in one log.
struct Host {
    std::vector<std::string> log;
    Picture picture = Picture::gray(Gray(30, 30, 100));
    ImageProvider provider(int id, bool answer = true, int w = 30, int h = 30)
    {
        return [this, id, answer, w, h](int imageId, std::ptrdiff_t pw, std::ptrdiff_t ph, InputImageView& v,
                                        ImageRelease& release) {
            EXPECT_EQ(imageId, id);
            EXPECT_EQ(pw, 64);
            EXPECT_EQ(ph, 48);
            log.push_back("get " + std::to_string(id));
            if (w == 30 && h == 30)
                v = picture.view(0);
            else
                v = InputImageView(
                    gil::interleaved_view(w, h, reinterpret_cast<const gil::gray8_pixel_t*>(picture.data.data()), 30));
            release = [this, id] { log.push_back("release " + std::to_string(id)); };
            return answer;
        };
    }
};

struct ManagerFixture : ::testing::Test {
    DetectionMgr mgr;
    Host host;
};

TEST_F(ManagerFixture, StreamFetchesLazilyAndReleasesInOrder)
{
    external_image_stream empty({64, 48}, &mgr);
    EXPECT_EQ(empty.count(), 0u);
    EXPECT_FALSE(empty.next());
    for (int id : {1, 2, 3})
        mgr.addImage(id, host.provider(id));
    external_image_stream s({64, 48}, &mgr);
    EXPECT_EQ(s.count(), 3u);
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(s.next());
    EXPECT_EQ(s.current.second, 1);
    EXPECT_TRUE(s.next());
    EXPECT_TRUE(s.next());
    EXPECT_FALSE(s.next());
    EXPECT_FALSE(s.next());
    EXPECT_EQ(host.log, (std::vector<std::string>{"get 1", "release 1", "get 2", "release 2", "get 3", "release 3"}));
}

TEST_F(ManagerFixture, DestroyedStreamReleasesPendingImage)
{
    for (int id : {1, 2})
        mgr.addImage(id, host.provider(id));
    {
        external_image_stream s({64, 48}, &mgr);
        s.next();
    }
    EXPECT_EQ(host.log, (std::vector<std::string>{"get 1", "release 1"}));
}

// A false answer presents the empty view (skipped by the search), never the
// previous, already released image.
TEST_F(ManagerFixture, FalseAnswerPresentsNoImage)
{
    mgr.addImage(1, host.provider(1, false));
    mgr.addImage(2, host.provider(2, true));
    mgr.addImage(3, host.provider(3, false));
    external_image_stream s({64, 48}, &mgr);
    ASSERT_TRUE(s.next());
    EXPECT_EQ(viewWidth(s.current.first), 0);
    EXPECT_EQ(s.current.second, 0);
    ASSERT_TRUE(s.next());
    EXPECT_EQ(viewWidth(s.current.first), 30);
    ASSERT_TRUE(s.next());
    EXPECT_EQ(viewWidth(s.current.first), 0);
    EXPECT_EQ(viewHeight(s.current.first), 0);
}

// The walk: progress mapped over the images, 0 x 0 entries skipped but
// counted, a throwing provider reported at "next image loop" with the id of
// the previous entry, and 1.0 twice at the end.
TEST_F(ManagerFixture, ImageListWalk)
{
    Ref<CObjectDetector> det(new CObjectDetector());
    Ref<CScaleDomain> d(new CScaleDomain(1.25, 2));
    Ref<CSamplingFn> fn = makeSamplingFn(0, {24, 24});
    fn->scaleDomain = d;
    fn->buildProgressTable();
    det->imageListSearch.init(makeClassifier(faceFeatures(), d), fn);
    det->bindEndImage();
    mgr.addImage(1, host.provider(1));
    mgr.addImage(2, [](int, std::ptrdiff_t, std::ptrdiff_t, InputImageView&, ImageRelease&) -> bool {
        throw std::runtime_error("host failure");
    });
    mgr.addImage(3, host.provider(3, true, 0, 0));
    mgr.addImage(4, host.provider(4, true, 0, 5));
    static std::vector<std::pair<std::string, unsigned>> reports;
    reports.clear();
    ExceptionUtils::errorHook = [](unsigned id, const char* place, int) {
        reports.emplace_back(place, id);
        return true;
    };
    std::vector<double> progress;
    det->imageListSearch.setProgressCallback(
        [&progress](double v) {
            progress.push_back(v);
            return true;
        },
        1);
    det->setImageStream(Ref<ImageStream>(new external_image_stream({64, 48}, &mgr)));
    EXPECT_EQ(det->imageListSearch.imageCount, 4u);
    det->imageListSearch.imageIndex = 2;
    progress.clear();
    EXPECT_TRUE(det->imageListSearch.imageProgress(0.5));
    EXPECT_EQ(progress, std::vector<double>{0.61875});
    progress.clear();
    det->apply();
    det->setImageStream(Ref<ImageStream>());
    ExceptionUtils::errorHook = nullptr;
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, unsigned>>{{"next image loop", 1}}));
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[progress.size() - 1], 1.0);
    EXPECT_EQ(progress[progress.size() - 2], 1.0);
    for (std::size_t i = 0; i + 2 < progress.size(); ++i)
        EXPECT_LT(progress[i], 1.0);
    // Image 1 (30 x 30) and image 4 (0 x 5) were searched, image 3 skipped.
    EXPECT_EQ(host.log, (std::vector<std::string>{"get 1", "release 1", "get 3", "release 3", "get 4", "release 4"}));
    EXPECT_EQ(det->imageListSearch.imageCount, 0u);
}

TEST(ImageList, EmptyStreamCallsNoEndImage)
{
    DetectionMgr mgr;
    Ref<CObjectDetector> det(new CObjectDetector());
    Ref<CScaleDomain> d(new CScaleDomain(1.25, 2));
    Ref<CSamplingFn> fn = makeSamplingFn(0, {24, 24});
    fn->scaleDomain = d;
    fn->buildProgressTable();
    det->imageListSearch.init(makeClassifier({}, d), fn);
    int ends = 0;
    det->imageListSearch.endImage = [&ends] { ++ends; };
    std::vector<double> progress;
    det->imageListSearch.setProgressCallback(
        [&progress](double v) {
            progress.push_back(v);
            return true;
        },
        1);
    det->imageListSearch.setProgressCallback(ProgressFn(), 5); // keeps the previous one
    det->setImageStream(Ref<ImageStream>(new external_image_stream({0, 0}, &mgr)));
    det->apply();
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(progress, (std::vector<double>{1.0, 1.0}));
}

// The reporter: kinds by exception, pass-through at pass-through places,
// stops travel up unreported and end at the first non-pass-through place.
TEST(ErrorReporting, KindsAndPassThrough)
{
    static std::vector<std::pair<std::string, int>> reports;
    static bool answer = true;
    reports.clear();
    ExceptionUtils::errorHook = [](unsigned, const char* place, int kind) {
        reports.emplace_back(place, kind);
        return answer;
    };
    auto at = [](const char* place, bool passThrough, auto thrower) {
        try {
            thrower();
        } catch (...) {
            ExceptionUtils::reportException(7, place, passThrough);
        }
    };
    at("a", false, [] { throw std::bad_alloc(); });
    at("b", false, [] { throw std::ios_base::failure("x"); });
    at("c", false, [] { throw "text"; });
    at("d", true, [] { throw 1; });
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, int>>{{"a", 4}, {"b", 3}, {"c", 5}, {"d", 5}}));
    reports.clear();
    answer = false;
    // Out of memory at an inner pass-through place while the hook says stop:
    // one report, the stop passes the middle place unreported and ends at the
    // outer place.
    bool outerReturned = false;
    at("outer", false, [&] { at("middle", true, [&] { at("inner", true, [] { throw std::bad_alloc(); }); }); });
    outerReturned = true;
    EXPECT_TRUE(outerReturned);
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, int>>{{"inner", 4}}));
    // A place that does not pass through never throws, whatever the answer.
    reports.clear();
    EXPECT_NO_THROW(at("apply", false, [] { throw std::ios_base::failure("x"); }));
    EXPECT_EQ(reports.size(), 1u);
    // Without a hook nothing is reported and nothing passes on.
    ExceptionUtils::errorHook = nullptr;
    EXPECT_NO_THROW(at("quiet", true, [] { throw 1; }));
    answer = true;
}

TEST(ErrorReporting, CheckFailureNotice)
{
    testing::internal::CaptureStderr();
    ExceptionUtils::reportCheckFailure();
    ExceptionUtils::reportCheckFailureIf(false);
    ExceptionUtils::reportCheckFailureIf(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error! Press space to continue...\nError! Press space to continue...\n");
}

} // namespace
} // namespace fft
