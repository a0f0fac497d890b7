// A synthetic model finds a synthetic face drawn into generated images,
// through the exports, the same way on every run and with any thread count.
#include "DetectionMgr.h"
#include "TestSupport.h"

#include <boost/bind/bind.hpp>
#include <thread>
#include <tuple>

namespace fft {
namespace {

struct Found {
    std::vector<DetectedObject> objects;
    void add(const DetectedObject& o) { objects.push_back(o); }
};

struct Scene {
    Picture picture;
    int type;
    bool provide(int, std::ptrdiff_t, std::ptrdiff_t, InputImageView& view, ImageRelease&)
    {
        view = picture.view(type);
        return true;
    }
};

std::vector<DetectedObject> detect(const std::string& model, int threads, std::vector<Scene>& scenes)
{
    EXPECT_EQ(InitDetector(u16(model).c_str(), nullptr, threads), 0);
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        ImageProvider p = boost::bind(&Scene::provide, &scenes[i], boost::placeholders::_1, boost::placeholders::_2,
                                      boost::placeholders::_3, boost::placeholders::_4, boost::placeholders::_5);
        EXPECT_EQ(AddImage(static_cast<int>(i) + 10, &p), 0);
    }
    Found found;
    ObjectCallback cb = boost::bind(&Found::add, &found, boost::placeholders::_1);
    ProgressCallback none;
    EXPECT_EQ(RunObjectDetector(&cb, &none, 1000, false), 0);
    EXPECT_EQ(TerminateDetector(), 0);
    return found.objects;
}

bool near(const DetectedObject& o, int x, int y, int size)
{
    return std::abs(o.left - x) <= size / 4 && std::abs(o.top - y) <= size / 4 &&
           std::abs(static_cast<int>(o.width) - size) <= size / 4;
}

// One face per image at sizes 24, 36 and 60: each is found where it was
// drawn, and nothing else is.
TEST(EndToEnd, SyntheticFaceFoundAtEveryDrawnSize)
{
    TempDir dir;
    const std::string model = dir.file("face.xml");
    writeModel(faceModel(), model, true);
    struct Case {
        int w, h, x, y, size;
    } cases[] = {{96, 80, 30, 20, 24}, {160, 120, 70, 40, 36}, {200, 160, 40, 60, 60}};
    std::vector<Scene> scenes;
    for (const Case& c : cases) {
        Gray g = background(c.w, c.h);
        drawFace(g, c.x, c.y, c.size);
        scenes.push_back({Picture::gray(g), 0});
    }
    const auto objects = detect(model, 0, scenes);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        int hits = 0;
        for (const auto& o : objects) {
            if (o.imageId != static_cast<int>(i) + 10)
                continue;
            EXPECT_TRUE(near(o, cases[i].x, cases[i].y, cases[i].size))
                << "image " << i << " object at " << o.left << "," << o.top << " size " << o.width;
            ++hits;
        }
        EXPECT_EQ(hits, 1) << "image " << i;
    }
}

// Thread counts 0, 1, 2 and all cores report the same objects in the same
// order.
TEST(EndToEnd, SameObjectsWithAnyThreadCount)
{
    TempDir dir;
    const std::string model = dir.file("face.dat");
    writeModel(faceModel(), model, false);
    std::vector<Scene> scenes;
    for (int i = 0; i < 3; ++i) {
        Gray g = background(180 + 20 * i, 140, 11 + i);
        const int sizes[3] = {24, 30, 38};
        drawFace(g, 20 + 15 * i, 30, sizes[i]);
        drawFace(g, 110 + 10 * i, 60, 30);
        scenes.push_back({Picture::gray(g), 0});
    }
    const auto reference = detect(model, 0, scenes);
    ASSERT_EQ(reference.size(), 6u);
    for (int threads : {1, 2, -1}) {
        const auto got = detect(model, threads, scenes);
        ASSERT_EQ(got.size(), reference.size()) << "threads " << threads;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].left, reference[i].left);
            EXPECT_EQ(got[i].top, reference[i].top);
            EXPECT_EQ(got[i].width, reference[i].width);
            EXPECT_EQ(got[i].score, reference[i].score);
            EXPECT_EQ(got[i].imageId, reference[i].imageId);
        }
    }
}

struct Drawn {
    int x, y, size;
    double angle;
};

// Colour scenes of several sizes, one face each, upright or turned within
// the refinement's range.
std::vector<Drawn> refinedScenes(std::vector<Scene>& scenes)
{
    std::vector<Drawn> faces = {{50, 40, 24, 0.0}, {30, 50, 30, 0.0}, {70, 30, 38, 0.0}, {50, 40, 24, 0.3}};
    const int sizes[4][2] = {{160, 140}, {120, 110}, {200, 150}, {140, 120}};
    for (std::size_t i = 0; i < faces.size(); ++i) {
        Gray g = background(sizes[i][0], sizes[i][1], 5 + static_cast<unsigned>(i));
        drawFace(g, faces[i].x, faces[i].y, faces[i].size, faces[i].angle);
        Picture c = colour(g, true);
        scenes.push_back({i % 2 ? c : c.toPlanar(), i % 2 ? 1 : 5});
    }
    return faces;
}

// A refined run reports each face once near where it was drawn; the turned
// face is met by a turned view and carries its angle, the skin score lifts
// the colour faces, and every thread count gives the same objects.
TEST(EndToEnd, RefinedObjectsOnColourImages)
{
    TempDir dir;
    const std::string model = dir.file("refined.xml");
    writeModel(refinedModel(), model, true);
    std::vector<Scene> scenes;
    const auto faces = refinedScenes(scenes);
    const auto reference = detect(model, 0, scenes);
    ASSERT_EQ(reference.size(), faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const DetectedObject& o = reference[i];
        EXPECT_EQ(o.imageId, static_cast<int>(i) + 10);
        EXPECT_TRUE(near(o, faces[i].x, faces[i].y, faces[i].size))
            << i << ": " << o.left << "," << o.top << " " << o.width;
        EXPECT_NEAR(std::abs(o.angle), faces[i].angle, 1e-12) << i;
        EXPECT_GT(o.score, 0.88) << i; // cascade confidence plus skin
    }
    for (int threads : {0, 1, 2, -1}) {
        const auto got = detect(model, threads, scenes);
        ASSERT_EQ(got.size(), reference.size()) << "threads " << threads;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Member by member: the record's padding holds no value.
            const auto fields = [](const DetectedObject& o) {
                return std::tie(o.imageId, o.left, o.top, o.width, o.height, o.angle, o.score, o.classifierIndex);
            };
            EXPECT_EQ(fields(got[i]), fields(reference[i])) << "threads " << threads << " object " << i;
        }
    }
}

// The stored objects carry their skin and eyes-open scores.
TEST(EndToEnd, ObjectsCarrySkinAndEyesScores)
{
    TempDir dir;
    const std::string model = dir.file("refined.dat");
    writeModel(refinedModel(), model, false);
    Ref<CObjectDetector> det(new CObjectDetector(u16(model)));
    std::vector<Scene> scenes;
    refinedScenes(scenes);
    DetectionMgr mgr;
    for (std::size_t i = 0; i < scenes.size(); ++i)
        mgr.addImage(static_cast<int>(i),
                     boost::bind(&Scene::provide, &scenes[i], boost::placeholders::_1, boost::placeholders::_2,
                                 boost::placeholders::_3, boost::placeholders::_4, boost::placeholders::_5));
    std::vector<Hit> hits;
    det->reportObject = [&hits](const Hit& h) { hits.push_back(h); };
    det->setImageStream(Ref<ImageStream>(new external_image_stream({0, 0}, &mgr)));
    det->apply();
    ASSERT_EQ(hits.size(), 4u);
    int lastId = 0;
    for (const Hit& h : hits) {
        EXPECT_NEAR(h.skinScore, 0.06f, 1e-6);
        EXPECT_GE(h.eyesOpenScore, -0.015f);
        EXPECT_LE(h.eyesOpenScore, 0.985f);
        EXPECT_GT(h.id, lastId); // ids grow across images
        lastId = h.id;
    }
    det->setImageStream(Ref<ImageStream>());
}

} // namespace
} // namespace fft
