// Model archives: both kinds, every class version with its defaults, and the
// table of refused models.
#include "DetectionMgr.h"
#include "ModelFile.h"
#include "TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement pair below is malloc/free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// The largest single request made on a watching thread.
thread_local bool tWatching = false;
// The flag is per thread but this maximum is shared, so it is atomic; it holds the one biggest
// request, not a sum.
std::atomic<std::size_t> sLargestRequest{0};
} // namespace

// The tests' allocator: malloc underneath, watched while a model loads.
void* operator new(std::size_t size)
{
    // Recorded before malloc runs, so a huge request counts even when it then fails.
    if (tWatching && size > sLargestRequest.load())
        sLargestRequest = size;
    // malloc may return null for zero bytes, which operator new must not do, so a request for 0
    // asks for 1.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Forwarding to the scalar form means that array requests are watched too.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The function is noexcept, so a bad_alloc that left it would end the program; it is turned
    // into the null that nothrow callers test for.
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
// All the delete forms have to end in free, because every new form above takes its memory from
// malloc.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms ignore the size, as free needs just the pointer.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace fft {
namespace {

// Writes the model with root version RV and classifier version CV, then loads it through the
// constructor for that kind: two arguments with an empty scale domain for XML, the path alone for
// binary. A second call with the same dir and kind overwrites the file.
template <int RV, int CV>
Ref<CObjectDetector> roundTrip(const TModel& m, bool xml, const TempDir& dir)
{
    const std::string path = dir.file(xml ? "m.xml" : "m.bin");
    writeModel<RV, CV>(m, path, xml);
    return xml ? Ref<CObjectDetector>(new CObjectDetector(u16(path), Ref<CScaleDomain>()))
               : Ref<CObjectDetector>(new CObjectDetector(u16(path)));
}

// A model whose values differ from the defaults that checkVersions expects for old versions, so a
// field read from the archive can be told from a defaulted one: output zoom 0.25 against 0.4, step
// adjustment (1.5, 2.0) against (1.0, 1.0).
TModel richModel()
{
    TModel m = faceModel();
    m.name = "rich";
    m.preferredImageSize = {640, 480};
    m.doScaleFocus = true;
    m.rotContext = {2, 7};
    // Degrees in the archive; the loaded analyzer holds radians, so 90 is expected back as pi / 2.
    m.rotAngleDegrees = 90.0;
    m.zoomStep = 0.1;
    m.numScaleSteps = 1;
    m.numRotSteps = 2;
    m.first.winSize = {22, 22};
    // The last value, 0.125, is the one that checkVersions expects as the single entry of rejectT.
    m.first.features = {{0.5f, 0.25f, -1, {1, 2, 9, 10}, 3, 0.125f}};
    m.first.adjustment = {1.5, 2.0};
    m.first.logisticFit = {-3.0, 2.0};
    m.first.outputTranslation = {0.1, 0.2};
    m.first.outputZoom = 0.25;
    // Two samples, one to discard and weight 2.0. The root's skin below has one sample and weight
    // 3.0, so the sample count shows which of the two ended up in the classifier.
    m.first.skin = {
        1, 0.5, 2.0, {{{3, 4}, {0.4, 0.3}, {0.1, 0.1}, 0.5f, {1.0f, 2.0f, 3.0f}}, {{5, 6}, {}, {1, 1}, 1.0f, {4.0f}}}};
    m.rootSkin = {0, 1.0, 3.0, {{{1, 1}, {}, {1, 1}, 1.0f, {7.0f}}}};
    // Copied before the window and features change, so the second classifier keeps the first one's
    // skin and mapping. Its 24 x 32 window then selects other defaults than 22 x 22 does.
    m.second = m.first;
    m.second.winSize = {24, 32};
    m.second.features = faceFeatures();
    m.second.features.resize(2);
    m.numClassifiers = 2;
    m.eyeWinSize = {16, 4};
    m.eyes.winSize = {16, 4};
    m.eyes.features = {{1.0f, 0.0f, 1, {0, 0, 16, 4}, 0, 0.0f}};
    // A zero adjustment is accepted for the eyes classifier, whereas BadModelsAreRefused expects
    // even 0.2 to be refused for the first one.
    m.eyes.adjustment = {0.0, 0.0};
    return m;
}

// Loads richModel at one pair of versions and checks what was read and what was defaulted.
// Adjustment and logistic fit are read from classifier version 1, the output mapping from 2 and
// skin from 3. With CV = 1, for example, the fit is (-3, 2) from the file but the zoom is the
// default 0.4.
template <int RV, int CV>
void checkVersions(bool xml)
{
    TempDir dir;
    const TModel m = richModel();
    auto det = roundTrip<RV, CV>(m, xml, dir);
    const std::string what =
        std::string(xml ? "xml" : "binary") + " root v" + std::to_string(RV) + " classifier v" + std::to_string(CV);
    // One test calls this for many version pairs in both kinds, so a failure has to name its pair.
    SCOPED_TRACE(what);
    EXPECT_EQ(det->name, "rich");
    EXPECT_EQ(det->preferredImageSize, (IntPoint{640, 480}));
    EXPECT_TRUE(det->doScaleFocus);
    EXPECT_EQ(det->hitAnalyzer.rotContext, (IntPoint{2, 7}));
    EXPECT_DOUBLE_EQ(det->hitAnalyzer.rotAngle, 1.5707963267948966);
    EXPECT_EQ(det->hitAnalyzer.numRotSteps, 2);
    EXPECT_EQ(det->hitAnalyzer.numScaleSteps, 1);
    EXPECT_TRUE(det->hitAnalyzer.active);
    auto& cls = det->imageListSearch.search.classifiers;
    // Two classifiers in the file become three in the search: the second one is followed by its
    // mirrored twin.
    ASSERT_EQ(cls.size(), 3u);
    const CTIntegralClassifier& c1 = *cls[0];
    const CTIntegralClassifier& c2 = *cls[1];
    // The analyzer and the search share one classifier object, not two equal ones; a change made
    // through either is seen by both.
    EXPECT_EQ(det->hitAnalyzer.classifier.get(), cls[0].get());
    EXPECT_EQ(c1.featuresByScale.size(), 8u);
    // The sampling function and the classifiers must point at the same scale domain, since a scale
    // index from one is used to look up entries in the others.
    EXPECT_EQ(c1.scaleDomain.get(), det->imageListSearch.search.samplingFn->scaleDomain.get());
    EXPECT_EQ(c2.scaleDomain.get(), c1.scaleDomain.get());
    EXPECT_EQ(c1.rejectT, std::vector<float>{0.125f});
    if (CV >= 1) {
        EXPECT_EQ(c1.samplingStepAdjustment, (RealPoint{1.5, 2.0}));
        EXPECT_EQ(c1.logisticFit, (RealPoint{-3.0, 2.0}));
    } else {
        EXPECT_EQ(c1.samplingStepAdjustment, (RealPoint{1.0, 1.0}));
        // The version 0 fit depends on the window size: 22 x 22 gets this pair, 24 x 32 the one
        // below.
        EXPECT_EQ(c1.logisticFit, (RealPoint{-155.5, 300.0}));
        EXPECT_EQ(c2.logisticFit, (RealPoint{-192.8, 375.32}));
    }
    if (CV >= 2) {
        EXPECT_EQ(c1.outputZoom, 0.25);
        EXPECT_EQ(c1.outputTranslation, (RealPoint{0.1, 0.2}));
    } else {
        // These are the pairs that defaultOutputMapping gives for the two windows.
        EXPECT_EQ(c1.outputZoom, 0.4);
        EXPECT_EQ(c1.outputTranslation, (RealPoint{0.0, -0.3333333}));
        EXPECT_EQ(c2.outputZoom, 0.5);
        EXPECT_EQ(c2.outputTranslation, (RealPoint{0.0, 0.0}));
    }
    // Skin: the root's (version 0) replaces the first classifier's.
    if (RV == 0) {
        // With CV = 3 the classifier has two samples of its own, so a count of 1 proves the
        // replacement and not just a fallback.
        ASSERT_EQ(c1.skinToneAnalyzer.skinSamples.size(), 1u);
        EXPECT_EQ(c1.skinToneAnalyzer.weight, 3.0);
    } else if (CV >= 3) {
        ASSERT_EQ(c1.skinToneAnalyzer.skinSamples.size(), 2u);
        EXPECT_EQ(c1.skinToneAnalyzer.skinSamples[0].logLikelihood, (std::vector<float>{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(c1.skinToneAnalyzer.numToDiscard, 1);
    } else {
        EXPECT_TRUE(c1.skinToneAnalyzer.skinSamples.empty());
        EXPECT_EQ(c1.skinToneAnalyzer.weight, 0.0);
    }
    if (RV == 0 || CV >= 3) {
        EXPECT_EQ(c1.skinToneAnalyzer.winSize, c1.winSize);
    }
    // The root's skin goes to the first classifier alone: with root version 0 and classifier
    // version 0 the second one stays empty.
    EXPECT_EQ(c2.skinToneAnalyzer.skinSamples.size(), CV >= 3 ? 2u : 0u);
    // The mirrored twin of the second classifier.
    const CTIntegralClassifier& twin = *cls[2];
    // Mirroring turns the right edge into the left one. The last column offset is measured from
    // x0, so x0 = 2 with a last offset of 10 would put the twin at 24 - 2 - 10 = 12.
    EXPECT_EQ(twin.featuresByScale[0][0].x0,
              24 - c2.featuresByScale[0][0].x0 - c2.featuresByScale[0][0].colOffset[c2.featuresByScale[0][0].cols - 2]);
    // Eyes-open classifier on its own one-scale domain, zero defaults.
    ASSERT_TRUE(det->expressionAnalyzer.eyesOpenClassifier);
    const CTIntegralClassifier& e = *det->expressionAnalyzer.eyesOpenClassifier;
    EXPECT_EQ(e.scaleDomain->scales, std::vector<double>{1.0});
    if (CV == 0) {
        EXPECT_EQ(e.logisticFit, (RealPoint{0.0, 0.0}));
    }
    // The expression analyzer keeps a 24 x 24 window of its own, apart from the 16 x 4 window of
    // its classifier.
    EXPECT_EQ(det->expressionAnalyzer.winSize, (IntPoint{24, 24}));
}

TEST(ModelFile, EveryVersionInBothKinds)
{
    for (bool xml : {true, false}) {
        // Classifier versions 3 down to 0 each drop one more group of fields. Root version 0 runs
        // at both ends: with a classifier skin to replace and with none.
        checkVersions<1, 3>(xml);
        checkVersions<1, 2>(xml);
        checkVersions<1, 1>(xml);
        checkVersions<1, 0>(xml);
        checkVersions<0, 3>(xml);
        checkVersions<0, 0>(xml);
        checkVersions<2, 4>(xml); // newer versions read like the newest known
    }
}

// numClassifiers 0 or 1 reads one classifier; no eyes-open classifier when
// its window is (0, 0); the sampling function follows its type.
TEST(ModelFile, ClassifierCountsAndSamplingTypes)
{
    TempDir dir;
    // A count of 5 still gives three search entries: first, second and the twin.
    for (std::uint64_t n : {0u, 1u, 2u, 5u}) {
        TModel m = faceModel();
        m.numClassifiers = n;
        // A count above 1 makes the loader read a second classifier, so the model needs a valid
        // one.
        m.second = m.first;
        auto det = roundTrip<1, 3>(m, true, dir);
        EXPECT_EQ(det->imageListSearch.search.classifiers.size(), n > 1 ? 3u : 1u) << n;
        EXPECT_FALSE(det->expressionAnalyzer.eyesOpenClassifier);
    }
    for (int type : {0, 1, 2}) {
        TModel m = faceModel();
        m.samplingFnType = type;
        auto det = roundTrip<1, 3>(m, false, dir);
        const CSamplingFn& fn = *det->imageListSearch.search.samplingFn;
        EXPECT_EQ(fn.getType(), type);
        EXPECT_EQ(fn.scaleDomain->scales.size(), 8u);
        if (type == 1) {
            // The getter throws for other sampling types, so it is asked for type 1 alone; the
            // same goes for the depth and type 2.
            EXPECT_EQ(fn.getNormalizedStep(), (RealPoint{2.0, 2.0}));
        }
        if (type == 2) {
            EXPECT_EQ(fn.getSamplingDepth(), (IntPoint{64, 48}));
        }
        // One entry more than there are scales: 8 + 1.
        EXPECT_EQ(fn.progressTable.size(), 9u);
        EXPECT_EQ(fn.progressTable[0], 1.0);
    }
}

// Every model that would be read or evaluated out of bounds, or could not
// search, is refused at load.
TEST(ModelFile, BadModelsAreRefused)
{
    // Each entry spoils a fresh faceModel, which loads when left alone, so a refusal comes from
    // the change made here.
    struct Case {
        const char* what;
        void (*spoil)(TModel&);
    } cases[] = {
        {"unknown sampling type", [](TModel& m) { m.samplingFnType = 3; }},
        {"no scales", [](TModel& m) { m.numScales = 0; }},
        {"decreasing scales", [](TModel& m) { m.scaleStep = 0.8; }},
        {"too many scales", [](TModel& m) { m.numScales = 100000; }},
        {"window of zero",
         [](TModel& m) {
             m.winSize = {0, 24};
         }},
        {"negative classifier window",
         [](TModel& m) {
             m.first.winSize = {-24, 24};
         }},
        {"no window fits 1000 x 1000",
         [](TModel& m) {
             // The classifier window grows too and the features are dropped, so that the size is
             // the one thing left to refuse.
             m.winSize = {2000, 2000};
             m.first.winSize = {2000, 2000};
             m.first.features.clear();
         }},
        {"zero step adjustment",
         [](TModel& m) {
             // The value is 0.2, not 0: a small positive adjustment has to be refused as well.
             m.first.adjustment = {0.2, 1.0};
         }},
        {"feature outside the window",
         [](TModel& m) {
             m.first.features[0].bounds = {4, 2, 25, 14};
         }},
        {"feature with negative corner",
         [](TModel& m) {
             m.first.features[0].bounds = {-1, 2, 20, 14};
         }},
        {"inverted feature rectangle",
         [](TModel& m) {
             m.first.features[0].bounds = {20, 2, 4, 14};
         }},
        {"unknown feature type", [](TModel& m) { m.first.features[0].type = 5; }},
        {"feature without corners",
         [](TModel& m) {
             m.first.features[0] = {1, 0.1f, 1, {0, 0, 1, 4}, 0, 0};
         }},
        {"parity 0", [](TModel& m) { m.first.features[0].parity = 0; }},
        {"skin sample outside",
         [](TModel& m) {
             // A sample is a pixel position, so x = 24 is already outside a window 24 wide, while
             // a feature's right edge may equal the width.
             m.first.skin.samples = {{{24, 0}, {}, {1, 1}, 1.0f, {1.0f}}};
         }},
        {"empty skin table",
         [](TModel& m) {
             m.first.skin.samples = {{{2, 2}, {}, {1, 1}, 1.0f, {}}};
         }},
        {"numToDiscard above samples", [](TModel& m) { m.first.skin.numToDiscard = 1; }},
        {"negative numToDiscard", [](TModel& m) { m.first.skin.numToDiscard = -1; }},
        {"negative refinement steps", [](TModel& m) { m.numRotSteps = -1; }},
        {"huge refinement margin",
         [](TModel& m) {
             m.rotContext = {100000, 5};
         }},
        {"bad eyes classifier",
         [](TModel& m) {
             // faceModel has no eyes classifier, so this case switches it on. The 8 px wide
             // feature would fit the main window but not the 4 x 4 eyes window.
             m.eyeWinSize = {4, 4};
             m.eyes.winSize = {4, 4};
             m.eyes.features = {{1, 0, 1, {0, 0, 8, 4}, 0, 0}};
         }},
        {"negative sampling depth",
         [](TModel& m) {
             // The depth belongs to sampling type 2, so the type must change with it.
             m.samplingFnType = 2;
             m.samplingDepth = {-1, 4};
         }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TModel m = faceModel();
        c.spoil(m);
        for (bool xml : {true, false}) {
            const std::string path = dir.file(xml ? "bad.xml" : "bad.dat");
            // Stands outside the expectation: the writer must accept the spoiled model, and it is
            // the load that has to throw.
            writeModel(m, path, xml);
            // Keeps what a refused load prints out of the test log. It must be paired with
            // GetCapturedStderr below, as googletest allows one stderr capture at a time.
            testing::internal::CaptureStderr();
            EXPECT_ANY_THROW((xml ? Ref<CObjectDetector>(new CObjectDetector(u16(path), Ref<CScaleDomain>()))
                                  : Ref<CObjectDetector>(new CObjectDetector(u16(path)))))
                << c.what << (xml ? " (xml)" : " (binary)");
            testing::internal::GetCapturedStderr();
        }
    }
}

// Truncated files, foreign bytes and huge counts fail as archive errors.
TEST(ModelFile, DamagedFilesAreRefused)
{
    TempDir dir;
    for (bool xml : {true, false}) {
        const std::string path = dir.file(xml ? "d.xml" : "d.dat");
        writeModel(faceModel(), path, xml);
        std::string bytes;
        {
            // The block closes the stream before the file is rewritten; binary mode keeps the
            // bytes as they are.
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Half the file, a loss in the last fields, and barely a beginning. Each cut is taken from
        // the full copy in memory, not from the file cut before.
        for (std::size_t cut : {bytes.size() / 2, bytes.size() - 20, std::size_t(10)}) {
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(bytes.data(), static_cast<std::streamsize>(cut));
            EXPECT_ANY_THROW(xml ? Ref<CObjectDetector>(new CObjectDetector(u16(path), Ref<CScaleDomain>()))
                                 : Ref<CObjectDetector>(new CObjectDetector(u16(path))))
                << cut;
        }
    }
    // A float table whose count is far beyond the file is refused before
    // anything of that size is made.
    TModel m = faceModel();
    m.first.skin.samples = {{{2, 2}, {}, {1, 1}, 1.0f, {1.0f, 2.0f}}};
    const std::string path = dir.file("count.dat");
    writeModel(m, path, false);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The table written above: an 8-byte little-endian count of 2, then the floats 1.0 and 2.0.
    // The length is given because the text contains zero bytes.
    const std::string two("\x02\0\0\0\0\0\0\0\0\0\x80\x3f\0\0\0\x40", 16);
    const auto at = bytes.find(two);
    ASSERT_NE(at, std::string::npos);
    // Sets the sixth byte of the count, which becomes 127 x 2^40 + 2, about 1.4e14 floats.
    bytes[at + 5] = '\x7f';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_THROW(Ref<CObjectDetector>(new CObjectDetector(u16(path))), ModelError);
}

// A collection count within the file size but beyond what the rest of the
// file can hold reserves no more than those bytes' worth of records: the
// refused model costs about its own size, not its count times a record.
TEST(ModelFile, CollectionReservationIsBoundedByTheBytesLeft)
{
    TempDir dir;
    TModel m = faceModel();
    // An unusual value, so that its four bytes can be found in the file and lead to the count
    // before them.
    m.first.features[0].alpha = 1234.5f;
    const std::string path = dir.file("many.dat");
    writeModel(m, path, false);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The feature count (8 bytes), the item version (4), then the first
    // record, which begins with its alpha.
    const std::string alpha("\x00\x50\x9a\x44", 4);
    const auto at = bytes.find(alpha);
    ASSERT_NE(at, std::string::npos);
    // Without this, at - 12 could wrap below zero in the substr that follows.
    ASSERT_GE(at, 12u);
    // Confirms the assumed layout, a count of 8 features, before those bytes are overwritten.
    ASSERT_EQ(bytes.substr(at - 12, 8), std::string("\x08\0\0\0\0\0\0\0", 8));
    const std::uint64_t count = 1000000;
    // Little-endian, lowest byte first: 1000000 is 0xF4240, stored as 40 42 0F and five zeros.
    for (int i = 0; i < 8; ++i)
        bytes[at - 12 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
    bytes.resize(1100000, '\0'); // the count stays within the file size
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    // Reset first, and watched during the load alone, so that neither writing the file nor earlier
    // tests count. The macro catches the exception, so the flag is cleared afterwards.
    sLargestRequest = 0;
    tWatching = true;
    EXPECT_ANY_THROW(Ref<CObjectDetector>(new CObjectDetector(u16(path))));
    // The limit is 4.4 million bytes; reserving a million records would pass it as soon as a
    // record takes more than 4.4 bytes.
    tWatching = false;
    // Reading the file itself may take twice its size.
    EXPECT_LE(sLargestRequest.load(), 4 * bytes.size()) << "count " << count << " x " << sizeof(FeatureParams);
}

// Paths become UTF-8, and the limit of 255 applies to the bytes, not to the UTF-16 units. A lone
// surrogate has no UTF-8 form and is refused.
TEST(ModelFile, PathBytes)
{
    EXPECT_EQ(modelPathBytes(u"/tmp/\u00e9.xml"), "/tmp/\xc3\xa9.xml");
    EXPECT_EQ(modelPathBytes(std::u16string(255, u'a')).size(), 255u);
    EXPECT_THROW(modelPathBytes(std::u16string(256, u'a')), std::ios_base::failure);
    EXPECT_THROW(modelPathBytes(std::u16string(128, u'\u00e9')), std::ios_base::failure); // 256 bytes
    EXPECT_THROW(modelPathBytes(std::u16string(1, char16_t(0xD800)) + u".xml"), std::ios_base::failure);
}

} // namespace
} // namespace fft
