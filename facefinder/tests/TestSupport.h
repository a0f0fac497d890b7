// Shared helpers of the FaceFinder tests: owned images behind the eight view
// types, a drawn synthetic face, a classifier that finds it, and an archive
// writer that mirrors the model loaders (same classes, versions and tags).
#pragma once

#include "Classifier.h"
#include "ExceptionUtils.h"
#include "FaceFinder/FaceFinder.h"
#include "ObjectDetector.h"
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fft {

using namespace FaceFinder;
namespace gil = boost::gil;

// A gray picture in doubles-free bytes; colour images are made from it.
struct Gray {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    // The width is widened to size_t before the multiplication, so the pixel count is not computed
    // in int. Every pixel starts as v, which is black by default.
    Gray(int width, int height, std::uint8_t v = 0)
        : w(width), h(height), px(static_cast<std::size_t>(width) * height, v)
    {
    }
    // Row-major lookup without a range check, so callers keep 0 <= x < w and 0 <= y < h. In a
    // picture 30 wide, (2, 1) is element 32.
    std::uint8_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    std::uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

// Smooth background with a little deterministic texture.
inline Gray background(int w, int h, unsigned seed = 7)
{
    Gray g(w, h);
    // A linear congruential generator on unsigned arithmetic, where overflow wraps by definition.
    // The same seed and size therefore give the same picture on every run.
    unsigned s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            // The ramp adds 0 to 29 from left to right and the noise 0 to 4, so values stay within
            // 100 to 133. That is below the 200 at which colour() starts to tint, so background
            // pixels stay neutral there.
            g.at(x, y) = static_cast<std::uint8_t>(100 + (x * 30) / std::max(w, 1) + ((s >> 16) % 5));
        }
    return g;
}

// Value of the synthetic face at (u, v) in its own 24 x 24 frame.
inline std::uint8_t faceValue(double u, double v)
{
    // All ranges are half open: each eye is 6 wide and 4 high, with a bright bridge over u 10 to
    // 14. The feature rectangles in faceFeatures() are laid out on these same edges, so moving a
    // block here means adjusting them too.
    if (v >= 6 && v < 10 && ((u >= 4 && u < 10) || (u >= 14 && u < 20)))
        return 30; // eyes
    if (v >= 16 && v < 20 && u >= 8 && u < 16)
        return 50; // mouth
    return 210;
}

// Draws a face of size `size` with its top-left at (x, y), turned by `angle`
// radians about its centre (angle 0: upright).
inline void drawFace(Gray& g, int x, int y, int size, double angle = 0.0)
{
    // k converts picture pixels to units of the 24 x 24 frame and c is the centre in picture
    // pixels. For size 48, k is 0.5 and c is 24.
    const double k = 24.0 / size, c = size / 2.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    // The loops reach half a face beyond the square on each side, because a turned square sticks
    // out of its upright outline. At 45 degrees a corner lies about 0.71 * size from the centre,
    // which is 0.21 * size outside.
    for (int j = -size / 2; j < size + size / 2; ++j)
        for (int i = -size / 2; i < size + size / 2; ++i) {
            const int px = x + i, py = y + j;
            if (px < 0 || py < 0 || px >= g.w || py >= g.h)
                continue;
            // Works backwards from each target pixel to the face frame, so a turned or enlarged
            // face has no holes. The 0.5 samples at the pixel centre: upright at size 24, i = 4
            // gives dx = -7.5 and u = 4.5, just inside the left eye.
            const double dx = i + 0.5 - c, dy = j + 0.5 - c;
            const double u = (cs * dx + sn * dy + c) * k, v = (-sn * dx + cs * dy + c) * k;
            // Pixels that map outside the frame keep what was already drawn, so only the turned
            // square itself is overwritten.
            if (u < 0 || v < 0 || u >= 24 || v >= 24)
                continue;
            g.at(px, py) = faceValue(u, v);
        }
}

// Interleaved or planar storage for any of the eight view types.
struct Picture {
    // The member order matters: gray() and make() fill this struct with positional braces.
    int w = 0, h = 0, channels = 1;
    bool planar = false;
    std::vector<std::uint8_t> data;

    static Picture gray(const Gray& g)
    {
        Picture p{g.w, g.h, 1, false, g.px};
        return p;
    }
    // Interleaved pixels from a function of (x, y, channel).
    template <class F>
    static Picture make(int w, int h, int channels, bool planar, F f)
    {
        // The storage gets its full size first, then f is called once per sample. Writing through
        // at() puts each value where the planar flag wants it, so f needs no knowledge of the
        // layout.
        Picture p{w, h, channels, planar, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * channels)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c)
                    p.at(x, y, c) = f(x, y, c);
        return p;
    }
    std::uint8_t& at(int x, int y, int c)
    {
        // With w = 4, h = 2 and 3 channels, sample (1, 1, 2) is at (2 * 2 + 1) * 4 + 1 = 21 in
        // planar storage and at (1 * 4 + 1) * 3 + 2 = 17 in interleaved storage.
        return planar ? data[(static_cast<std::size_t>(c) * h + y) * w + x]
                      : data[(static_cast<std::size_t>(y) * w + x) * channels + c];
    }
    // The same pixels stored in planes.
    Picture toPlanar() const
    {
        // at() exists only as a non-const member, hence the cast; the lambda just reads through
        // it. The source is read by its own planar flag, so calling this on a planar picture gives
        // an equal copy.
        return make(w, h, channels, true,
                    [this](int x, int y, int c) { return const_cast<Picture*>(this)->at(x, y, c); });
    }
    // Start of plane c, meaningful for planar storage, where each plane takes w * h bytes.
    const std::uint8_t* plane(int c) const { return data.data() + static_cast<std::size_t>(c) * w * h; }

    // The view of the given type index over this storage.
    InputImageView view(int type) const
    {
        // The view points into data and copies no pixels, so the Picture must outlive it and data
        // must not be resized meanwhile.
        const std::uint8_t* d = data.data();
        // Bytes from one row to the next: 30 RGB pixels take 90 interleaved, but 30 in each plane
        // when planar.
        const std::ptrdiff_t row = planar ? w : static_cast<std::ptrdiff_t>(w) * channels;
        // The index is not checked against the storage, so it must fit: 0 needs one channel, 1 and
        // 2 three, 3 and 4 four, all interleaved; 5 needs three planes, and 6 and the default
        // four.
        switch (type) {
        case 0: return InputImageView(gil::interleaved_view(w, h, reinterpret_cast<const gil::gray8_pixel_t*>(d), row));
        case 1: return InputImageView(gil::interleaved_view(w, h, reinterpret_cast<const gil::rgb8_pixel_t*>(d), row));
        case 2: return InputImageView(gil::interleaved_view(w, h, reinterpret_cast<const gil::bgr8_pixel_t*>(d), row));
        case 3: return InputImageView(gil::interleaved_view(w, h, reinterpret_cast<const gil::rgba8_pixel_t*>(d), row));
        case 4: return InputImageView(gil::interleaved_view(w, h, reinterpret_cast<const gil::cmyk8_pixel_t*>(d), row));
        case 5: return InputImageView(gil::planar_rgb_view(w, h, plane(0), plane(1), plane(2), row));
        case 6: return InputImageView(gil::planar_rgba_view(w, h, plane(0), plane(1), plane(2), plane(3), row));
        default: {
            using It = gil::cmyk8c_planar_ptr_t;
            using Loc = gil::cmyk8c_planar_view_t::locator;
            // The locator joins the four plane pointers with the row step, which is one step
            // shared by all planes.
            return InputImageView(
                gil::cmyk8c_planar_view_t(w, h, Loc(It(plane(0), plane(1), plane(2), plane(3)), row)));
        }
        }
    }
};

// A colour picture whose red, green and blue give the gray picture's value
// as luminance; `tint` moves the chromaticity of bright (face) pixels.
inline Picture colour(const Gray& g, bool skinTint)
{
    // Below 200 all three channels get the gray value, so eyes (30), mouth (50) and background
    // stay neutral. With skinTint only the 210 areas of the face change.
    return Picture::make(g.w, g.h, 3, false, [&](int x, int y, int c) -> std::uint8_t {
        const int v = g.at(x, y);
        if (!skinTint || v < 200)
            return static_cast<std::uint8_t>(v);
        // With the usual weights, 0.299 * 240 + 0.587 * 200 + 0.114 * 170 is about 208.5, close to
        // the 210 it replaces, so the gray contrast of the face hardly changes.
        const int rgb[3] = {240, 200, 170}; // a warm skin colour of about that luminance
        return static_cast<std::uint8_t>(rgb[c]);
    });
}

// ---- model description and writer --------------------------------------

struct TFeature {
    // faceFeatures() and refinedModel() fill this by position, so reordering or inserting a member
    // silently shifts their values.
    float alpha = 1.0f, threshold = 0.1f;
    std::int32_t parity = 1;
    IntRect bounds;
    std::int32_t type = 0;
    float rejectT = 0.5f;
};

// refinedModel() also fills this one by position: point, mean, std, step, then the likelihood
// table.
struct TSample {
    IntPoint p;
    RealPoint mean, std{1, 1};
    float step = 1.0f;
    std::vector<float> ll{0.0f};
};

struct TSkin {
    std::int32_t numToDiscard = 0;
    double offset = 0.0, weight = 0.0;
    std::vector<TSample> samples;
};

struct TClassifier {
    IntPoint winSize{24, 24};
    double minStdDevSqrd = 50.0;
    float acceptT = 100.0f, objectT = 0.5f;
    RealPoint adjustment{1.0, 1.0}, logisticFit{-6.0, 1.0};
    RealPoint outputTranslation;
    double outputZoom = 0.0;
    TSkin skin;
    std::vector<TFeature> features;
};

// Several members reach the archive only under a condition: samplingFnType picks normalizedStep
// (1) or samplingDepth (2), eyes needs a non-zero eyeWinSize, rootSkin is written for root version
// 0, and second needs numClassifiers above 1.
struct TModel {
    std::string name = "synthetic";
    IntPoint winSize{24, 24};
    int samplingFnType = 1;
    std::uint64_t numScales = 8;
    double scaleStep = 1.25;
    RealPoint normalizedStep{2.0, 2.0};
    IntPoint samplingDepth{64, 48};
    IntPoint preferredImageSize{320, 240};
    bool doScaleFocus = false;
    IntPoint rotContext{5, 5};
    double rotAngleDegrees = 0.0, zoomStep = 0.0;
    std::int32_t numScaleSteps = 0, numRotSteps = 0;
    TSkin rootSkin;
    IntPoint eyeWinSize{0, 0};
    TClassifier eyes;
    // The writer stores this number as it is but has just two classifiers to write, so keep it at
    // 1 or 2.
    std::uint64_t numClassifiers = 1;
    TClassifier first, second;
};

// The features that make up the synthetic face (24 x 24 window); each fires
// on the face at about half its response there, and all must fire.
inline std::vector<TFeature> faceFeatures()
{
    // The trailing 0 in each row only fills the rejectT slot; the loop below sets the real value.
    std::vector<TFeature> f = {
        {1.0f, 0.55f, 1, {4, 2, 20, 14}, 4, 0},    // forehead, dark eye band, cheeks
        {1.0f, 0.55f, 1, {4, 2, 20, 10}, 1, 0},    // forehead above the eyes
        {1.0f, -0.75f, -1, {4, 6, 10, 14}, 1, 0},  // left eye above its cheek
        {1.0f, -0.75f, -1, {14, 6, 20, 14}, 1, 0}, // right eye above its cheek
        {1.0f, -0.65f, -1, {8, 16, 16, 24}, 1, 0}, // mouth above the chin
        {1.0f, 0.65f, 1, {8, 12, 16, 20}, 1, 0},   // nose above the mouth
        {1.0f, -0.38f, -1, {4, 6, 22, 10}, 2, 0},  // eyes darker than the bridge
        {1.0f, 0.17f, 1, {6, 14, 18, 22}, 2, 0},   // mouth between bright cheeks
    };
    // Each alpha is 1, so the running sum counts the features that fired. After feature 3 a full
    // score is 4, above its limit of 3.5, while one miss leaves 3 and falls below it.
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i].rejectT = static_cast<float>(i) + 0.5f;
    return f;
}

inline TModel faceModel();
inline TModel refinedModel();

inline TModel faceModel()
{
    TModel m;
    m.first.features = faceFeatures();
    m.first.outputZoom = 0.0;
    return m;
}

// The model of the refinement runs: a softer cascade (up to four misses),
// turned and zoomed views, skin samples on the cheeks and forehead, and an
// eyes-open classifier.
inline TModel refinedModel()
{
    TModel m = faceModel();
    // Each limit is 4 lower than in faceFeatures(). After the eighth feature it is 3.5, so four
    // misses leave a sum of 4 and still pass, while five leave 3 and do not.
    for (std::size_t i = 0; i < m.first.features.size(); ++i)
        m.first.features[i].rejectT = static_cast<float>(i) - 3.5f;
    // The model holds degrees, so 0.3 radians is divided by pi / 180, giving about 17.2 degrees.
    m.rotAngleDegrees = 0.3 / 0.017453292519943295;
    m.numRotSteps = 1;
    m.zoomStep = 0.1;
    m.numScaleSteps = 1;
    // Red and green shares of the skin colour used in colour(), where 240 + 200 + 170 = 610.
    // Change both places together, or the samples no longer match the tinted face.
    const RealPoint skin{240.0 / 610, 200.0 / 610};
    // All three points fall on 210 areas of faceValue(), clear of the eyes and the mouth, so a
    // tinted face shows the skin colour there.
    for (IntPoint p : {IntPoint{5, 12}, IntPoint{18, 12}, IntPoint{12, 3}})
        m.first.skin.samples.push_back({p, skin, {0.05, 0.05}, 1.0f, {1.0f, 0.5f, 0.0f, -1.0f}});
    m.first.skin.weight = 0.02;
    // A non-zero size is what makes the writer include the eyes classifier. 16 x 4 is the extent
    // of the band holding both eyes in faceValue(), u 4 to 20 and v 6 to 10.
    m.eyeWinSize = {16, 4};
    m.eyes.winSize = {16, 4};
    m.eyes.minStdDevSqrd = 1.0;
    m.eyes.logisticFit = {-1.0, 2.0};
    m.eyes.features = {{1.0f, 0.1f, 1, {0, 0, 16, 4}, 1, 0.5f}};
    return m;
}

namespace w {

// These wrappers give plain types a serialize() for writing. They hold copies, so they cannot be
// used to load values back into a model.
struct IPoint {
    IntPoint p;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar& boost::serialization::make_nvp("x", p.x) & boost::serialization::make_nvp("y", p.y);
    }
};
struct RPoint {
    RealPoint p;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar& boost::serialization::make_nvp("x", p.x) & boost::serialization::make_nvp("y", p.y);
    }
};
struct Rect {
    IntRect r;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        using boost::serialization::make_nvp;
        ar& make_nvp("xMin", r.xMin) & make_nvp("yMin", r.yMin) & make_nvp("xMax", r.xMax) & make_nvp("yMax", r.yMax);
    }
};
struct Angle {
    double degrees = 0;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar& boost::serialization::make_nvp("degangle", degrees);
    }
};
struct Feature {
    TFeature f;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        using boost::serialization::make_nvp;
        // make_nvp takes its value by reference and cannot bind a temporary, so wrapped members
        // are first copied into named locals, here and in the structs below.
        Rect b{f.bounds};
        ar& make_nvp("alpha", f.alpha) & make_nvp("threshold", f.threshold) & make_nvp("parity", f.parity) &
            make_nvp("bounds", b) & make_nvp("type", f.type) & make_nvp("rejectT", f.rejectT);
    }
};
struct Sample {
    TSample s;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        using boost::serialization::make_nvp;
        IPoint p{s.p};
        RPoint mean{s.mean}, sd{s.std};
        ar& make_nvp("p", p) & make_nvp("mean", mean) & make_nvp("std", sd) & make_nvp("step", s.step) &
            make_nvp("logLikelihood", s.ll);
    }
};
struct Skin {
    TSkin s;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        using boost::serialization::make_nvp;
        // TSample has no serialize() of its own, so the list is rebuilt as wrappers; the vector
        // then writes its count and each element.
        std::vector<Sample> samples;
        for (const auto& x : s.samples)
            samples.push_back({x});
        ar& make_nvp("numToDiscard", s.numToDiscard) & make_nvp("offset", s.offset) & make_nvp("weight", s.weight) &
            make_nvp("skinSamples", samples);
    }
};

// V decides which fields are written, and the version trait further down records the same number
// in the archive. The two must agree for a reader to know which fields follow.
template <int V>
struct Classifier {
    TClassifier c;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        using boost::serialization::make_nvp;
        IPoint win{c.winSize};
        ar& make_nvp("winSize", win) & make_nvp("minStdDevSqrd", c.minStdDevSqrd) & make_nvp("acceptT", c.acceptT) &
            make_nvp("objectT", c.objectT);
        // The version steps add up: V = 3 writes all three groups, V = 1 only this one, and V = 0
        // goes straight from objectT to the features.
        if (V >= 1) {
            RPoint adj{c.adjustment}, fit{c.logisticFit};
            ar& make_nvp("samplingStepAdjustment", adj) & make_nvp("logisticFit", fit);
        }
        if (V >= 2) {
            RPoint t{c.outputTranslation};
            ar& make_nvp("outputTranslation", t) & make_nvp("outputZoom", c.outputZoom);
        }
        if (V >= 3) {
            Skin skin{c.skin};
            ar& make_nvp("skinToneAnalyzer", skin);
        }
        std::vector<Feature> features;
        for (const auto& f : c.features)
            features.push_back({f});
        ar& make_nvp("featureParams", features);
    }
};

// Holds only a pointer, as do the wrappers below, so the model must stay alive until the archive
// is written.
struct Sampling {
    const TModel* m;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        using boost::serialization::make_nvp;
        std::uint64_t n = m->numScales;
        double step = m->scaleStep;
        ar& make_nvp("numScales", n) & make_nvp("scaleStep", step);
        // The sampling type is not stored here; Root writes it ahead of this object. Any type
        // other than 1 or 2 adds nothing after the scale step.
        if (m->samplingFnType == 1) {
            RPoint s{m->normalizedStep};
            ar& make_nvp("normalizedStep", s);
        } else if (m->samplingFnType == 2) {
            IPoint d{m->samplingDepth};
            ar& make_nvp("samplingDepth", d);
        }
    }
};

struct HitAnalyzer {
    const TModel* m;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        using boost::serialization::make_nvp;
        IPoint ctx{m->rotContext};
        Angle angle{m->rotAngleDegrees};
        double step = m->zoomStep;
        std::int32_t ns = m->numScaleSteps, nr = m->numRotSteps;
        ar& make_nvp("rotContext", ctx) & make_nvp("rotAngle", angle) & make_nvp("scaleStep", step) &
            make_nvp("numScaleSteps", ns) & make_nvp("numRotSteps", nr);
    }
};

template <int CV>
struct Expression {
    const TModel* m;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        using boost::serialization::make_nvp;
        IPoint win{m->eyeWinSize};
        ar& make_nvp("eyeClassifierWinSize", win);
        // One non-zero coordinate is enough to write the classifier. With {0, 0} the size stands
        // alone, and a reader can tell from it that nothing follows.
        if (m->eyeWinSize.x != 0 || m->eyeWinSize.y != 0) {
            Classifier<CV> e{m->eyes};
            ar& make_nvp("eyesOpenClassifier", e);
        }
    }
};

// RV is the version of the root and CV that of every classifier inside it, including the eyes.
// They vary independently, so old and new layouts can be combined.
template <int RV, int CV>
struct Root {
    const TModel* m;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        using boost::serialization::make_nvp;
        std::string name = m->name;
        IPoint win{m->winSize}, preferred{m->preferredImageSize};
        int type = m->samplingFnType;
        Sampling sampling{m};
        bool focus = m->doScaleFocus;
        HitAnalyzer hit{m};
        Expression<CV> expr{m};
        std::uint64_t n = m->numClassifiers;
        Classifier<CV> c1{m->first}, c2{m->second};
        // The order of the fields is the format: a binary archive stores no names, so moving an
        // entry breaks reading even when its tag stays the same.
        ar& make_nvp("name", name) & make_nvp("winSize", win) & make_nvp("samplingFnType", type) &
            make_nvp("samplingFn", sampling) & make_nvp("preferredImageSize", preferred) &
            make_nvp("doScaleFocus", focus) & make_nvp("hitAnalyzer", hit);
        if (RV == 0) {
            Skin skin{m->rootSkin};
            ar& make_nvp("skinToneAnalyzer", skin);
        }
        ar& make_nvp("expressionAnalyzer", expr) & make_nvp("numClassifiers", n) & make_nvp("classifier", c1);
        // The second classifier repeats the tag of the first; the count written before them tells
        // how many to expect.
        if (m->numClassifiers > 1)
            ar& make_nvp("classifier", c2);
    }
};

} // namespace w
} // namespace fft

// Stores these small types as bare fields, without class version or tracking data. Classifier and
// Root are left out because their version has to be in the archive. The traits must come before
// writeModel(), whose instantiation uses them.
#define FFT_PLAIN(T)                                                         \
    BOOST_CLASS_IMPLEMENTATION(T, boost::serialization::object_serializable) \
    BOOST_CLASS_TRACKING(T, boost::serialization::track_never)
FFT_PLAIN(fft::w::IPoint)
FFT_PLAIN(fft::w::RPoint)
FFT_PLAIN(fft::w::Rect)
FFT_PLAIN(fft::w::Angle)
FFT_PLAIN(fft::w::Feature)
#undef FFT_PLAIN

namespace boost::serialization {
// BOOST_CLASS_VERSION names one concrete type, so a partial specialisation covers every V.
// Classifier<2> is thus recorded as version 2.
template <int V>
struct version<fft::w::Classifier<V>> {
    typedef mpl::int_<V> type;
    typedef mpl::integral_c_tag tag;
    BOOST_STATIC_CONSTANT(int, value = V);
};
template <int RV, int CV>
struct version<fft::w::Root<RV, CV>> {
    typedef mpl::int_<RV> type;
    typedef mpl::integral_c_tag tag;
    BOOST_STATIC_CONSTANT(int, value = RV);
};
} // namespace boost::serialization

namespace fft {

// Writes the model as an archive file; xml chooses the kind.
template <int RV = 1, int CV = 3>
void writeModel(const TModel& m, const std::string& path, bool xml)
{
    std::ofstream out(path, std::ios::binary);
    w::Root<RV, CV> root{&m};
    if (xml) {
        // The archive must be destroyed before the stream, since the XML archive writes its
        // closing tag in its destructor. Declaring out first and ar inside the block ensures that
        // order.
        boost::archive::xml_oarchive ar(out);
        ar << boost::serialization::make_nvp("detector", root);
    } else {
        boost::archive::binary_oarchive ar(out);
        ar << root;
    }
}

// Widens byte by byte without decoding UTF-8, so pass ASCII text only.
inline std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A fresh folder per test.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // The info is null outside a running test, in which case the folder is named "run". The
        // process id keeps test processes running at the same time apart.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "run";
        path = std::filesystem::temp_directory_path() / ("ff_" + name + "_" + std::to_string(::getpid()));
        // Clears leftovers of an earlier run with the same name and process id. A second TempDir
        // in the same test gets the same path and would empty the first, so use one per test.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    // Only builds the path; the file itself is not created.
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// A classifier built by hand on a domain, compiled and ready to evaluate.
inline Ref<CTIntegralClassifier> makeClassifier(const std::vector<TFeature>& features, const Ref<CScaleDomain>& d,
                                                IntPoint win = {24, 24})
{
    Ref<CTIntegralClassifier> c(new CTIntegralClassifier());
    c->winSize = win;
    c->scaleDomain = d;
    c->minStdDevSqrd = 50.0;
    c->acceptT = 10.0f;
    c->objectT = 0.5f;
    c->logisticFit = {-1.5, 1.0};
    c->samplingStepAdjustment = {1.0, 1.0};
    for (const auto& f : features) {
        FeatureParams p;
        p.alpha = f.alpha;
        p.threshold = f.threshold;
        p.parity = f.parity;
        p.bounds = f.bounds;
        p.type = f.type;
        p.rejectT = f.rejectT;
        c->featureParams.push_back(p);
    }
    // Compiling comes last, once the window, domain and features are set. An empty feature list is
    // expected to compile too. The check is non-fatal: on failure the test is marked failed, but
    // the classifier is still returned.
    EXPECT_TRUE(c->compile(0));
    return c;
}

inline Ref<CTIntegralImage> integral(const InputImageView& v)
{
    Ref<CTIntegralImage> ii(new CTIntegralImage());
    ii->build(v);
    return ii;
}

} // namespace fft
