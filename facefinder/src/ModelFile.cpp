// The model archive: wrapper classes that fill the runtime objects in place,
// and the checks that keep a bad model from being used.
#include "ModelFile.h"
#include "ObjectDetector.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <ios>
#include <iterator>
#include <optional>
#include <sstream>
#include <type_traits>

namespace FaceFinder {

using boost::serialization::make_nvp;

namespace {

// Bytes of the model being read: no count in it can exceed them.
thread_local std::uint64_t gModelBytes = 0;
// The stream being read, for the bytes still left in it.
thread_local std::istream* gModelStream = nullptr;

// Bytes between the read position and the end of the model. Without a stream, or when the position
// cannot be told, it falls back to the whole size, which is a looser bound but still a bound.
std::uint64_t bytesLeft()
{
    if (!gModelStream)
        return gModelBytes;
    const std::streamoff at = gModelStream->tellg();
    if (at < 0)
        return gModelBytes;
    return static_cast<std::uint64_t>(at) >= gModelBytes ? 0 : gModelBytes - static_cast<std::uint64_t>(at);
}

// Joins the parts into one message and throws it as a ModelError, so code after a call to this can
// rely on the tested condition.
template <class... T>
[[noreturn]] void refuse(const T&... parts)
{
    std::ostringstream s;
    (s << ... << parts);
    throw ModelError(s.str());
}

// A stored item takes at least one byte, so a count above the file size cannot be genuine. It has
// to be tested before the count is used to size a vector: in a 200,000-byte file a count of four
// billion ends here and not in an allocation.
void checkCount(std::uint64_t count, const char* what)
{
    if (count > gModelBytes)
        refuse(what, " count ", count, " exceeds the model file size");
}

constexpr std::int32_t kMaxWindow = 4096;
// The largest 16-bit value, since compileFeature cuts corner coordinates to 16 bits.
constexpr double kMaxExtent = 65535.0;

// Both sides must lie in 1 .. 4096. Later checks and the feature compiler build on a positive
// window.
void checkWindow(IntPoint w, const char* what)
{
    if (w.x <= 0 || w.y <= 0 || w.x > kMaxWindow || w.y > kMaxWindow)
        refuse(what, " ", w.x, " x ", w.y, " is not a usable window size");
}

bool finite(double v) { return std::isfinite(v); }

// The vector of floats carries no class information; its form is the
// library's own for a vector of primitive values.
struct FloatVector {
    // Borrowed: the wrapper writes straight into the owner's vector, which must outlive the read.
    std::vector<float>* v;
    template <class Archive>
    void serialize(Archive& ar, unsigned)
    {
        boost::serialization::collection_size_type count;
        ar >> make_nvp("count", count);
        checkCount(count, "table");
        constexpr bool binary = std::is_same_v<Archive, boost::archive::binary_iarchive>;
        const auto library = ar.get_library_version();
        // The binary form stores the floats as one raw block, so the vector is sized first and
        // filled in a single read. The XML form has one element per float.
        if constexpr (binary) {
            v->resize(count);
            // Library versions 4 and 5 put an item version before the block. It is read to get
            // past it; otherwise the floats would start at the wrong byte.
            if (library == boost::serialization::library_version_type(4) ||
                library == boost::serialization::library_version_type(5)) {
                unsigned int itemVersion = 0;
                ar >> make_nvp("item_version", itemVersion);
            }
            // An empty vector may have a null data pointer, so no block is read for it.
            if (count)
                ar >> boost::serialization::make_array<float, boost::serialization::collection_size_type>(v->data(),
                                                                                                          count);
        } else {
            boost::serialization::item_version_type itemVersion(0);
            // Archives of library version 3 or older have no item version here.
            if (boost::serialization::library_version_type(3) < library)
                ar >> make_nvp("item_version", itemVersion);
            v->resize(count);
            for (float& f : *v)
                ar >> make_nvp("item", f);
        }
    }
};

// The fewest bytes one record takes in either archive form: the sum of its
// numbers' binary sizes (an XML element is never shorter than that).
template <class T>
struct MinItemBytes;
template <>
struct MinItemBytes<FeatureParams> {
    static constexpr std::uint64_t value = 5 * 4 + 16; // five 32-bit numbers and the rectangle
};
template <>
struct MinItemBytes<CSkinToneSample> {
    static constexpr std::uint64_t value = 8 + 16 + 16 + 4; // point, mean, std, step (the table may be empty)
};

// A vector of model records: a count, an item version, then the items.
template <class T>
struct ModelVector {
    // Borrowed in the same way as in FloatVector; earlier contents are replaced.
    std::vector<T>* v;
    template <class Archive>
    void serialize(Archive& ar, unsigned)
    {
        boost::serialization::collection_size_type count;
        ar >> make_nvp("count", count);
        checkCount(count, "collection");
        // Read to keep the position in the archive right; the value itself is not used.
        boost::serialization::item_version_type itemVersion(0);
        if (boost::serialization::library_version_type(3) < ar.get_library_version())
            ar >> make_nvp("item_version", itemVersion);
        v->clear();
        // A count is checked against the whole file only; what is reserved
        // is bounded by the records the rest of the file can still hold.
        v->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, bytesLeft() / MinItemBytes<T>::value)));
        for (std::uint64_t i = 0; i < count; ++i) {
            // A new item on each turn starts from the type's defaults, with nothing carried over
            // from the one before. If the data runs out, the archive throws and the loop ends
            // there.
            T item;
            ar >> make_nvp("item", item);
            v->push_back(std::move(item));
        }
    }
};

// The model stores this angle in degrees and the program uses radians: 90 becomes 1.5708. The
// target is written after the read has succeeded.
struct DegAngle {
    double* radians;
    template <class Archive>
    void serialize(Archive& ar, unsigned)
    {
        double degrees = 0.0;
        ar >> make_nvp("degangle", degrees);
        *radians = degrees * 0.017453292519943295;
    }
};

} // namespace

// The read order is the file layout. In a binary model the names are not stored, so swapping two
// fields of equal size would go unnoticed; the same holds for the functions below.
template <class Archive>
void serialize(Archive& ar, IntPoint& p, unsigned)
{
    ar >> make_nvp("x", p.x) >> make_nvp("y", p.y);
}

template <class Archive>
void serialize(Archive& ar, RealPoint& p, unsigned)
{
    ar >> make_nvp("x", p.x) >> make_nvp("y", p.y);
}

template <class Archive>
void serialize(Archive& ar, IntRect& r, unsigned)
{
    ar >> make_nvp("xMin", r.xMin) >> make_nvp("yMin", r.yMin) >> make_nvp("xMax", r.xMax) >> make_nvp("yMax", r.yMax);
}

// Fields read here and MinItemBytes<FeatureParams> belong together: a field that is added or
// removed changes the 36 bytes given there.
template <class Archive>
void FeatureParams::serialize(Archive& ar, unsigned)
{
    ar >> make_nvp("alpha", alpha) >> make_nvp("threshold", threshold) >> make_nvp("parity", parity) >>
        make_nvp("bounds", bounds) >> make_nvp("type", type) >> make_nvp("rejectT", rejectT);
}

template <class Archive>
void CSkinToneSample::serialize(Archive& ar, unsigned)
{
    FloatVector table{&logLikelihood};
    ar >> make_nvp("p", p) >> make_nvp("mean", mean) >> make_nvp("std", std) >> make_nvp("step", step) >>
        make_nvp("logLikelihood", table);
}

// Reads values without judging them, because the window that the sample points must fit is not
// part of this record. checkSkin does that once winSize has been set.
template <class Archive>
void CSkinToneAnalyzer::serialize(Archive& ar, unsigned)
{
    ModelVector<CSkinToneSample> samples{&skinSamples};
    ar >> make_nvp("numToDiscard", numToDiscard) >> make_nvp("offset", offset) >> make_nvp("weight", weight) >>
        make_nvp("skinSamples", samples);
}

template <class Archive>
void CHitAnalyzer::serialize(Archive& ar, unsigned)
{
    DegAngle angle{&rotAngle};
    ar >> make_nvp("rotContext", rotContext) >> make_nvp("rotAngle", angle) >> make_nvp("scaleStep", scaleStep) >>
        make_nvp("numScaleSteps", numScaleSteps) >> make_nvp("numRotSteps", numRotSteps);
}

// Fills a classifier the caller has already made, so values preset there remain when an older file
// lacks them. The scale domain is handed in because the classifier record does not contain one.
struct CTIntegralClassifierWrapper {
    Ref<CTIntegralClassifier> classifier;
    Ref<CScaleDomain> domain;
    template <class Archive>
    void serialize(Archive& ar, unsigned version);
};

template <class Archive>
void CExpressionAnalyzer::serialize(Archive& ar, unsigned)
{
    ar >> make_nvp("eyeClassifierWinSize", eyeClassifierWinSize);
    // A size of 0 x 0 means that the model has no eye classifier. Nothing more is stored then, so
    // reading on would take the bytes of the next field.
    if (eyeClassifierWinSize.x == 0 && eyeClassifierWinSize.y == 0)
        return;
    eyesOpenClassifier = Ref<CTIntegralClassifier>(new CTIntegralClassifier());
    // The eye classifier gets a domain of its own with a single scale, not the one used for the
    // search.
    CTIntegralClassifierWrapper w{eyesOpenClassifier, Ref<CScaleDomain>(new CScaleDomain(1.0, 1))};
    ar >> make_nvp("eyesOpenClassifier", w);
}

namespace {

void checkSkin(const CSkinToneAnalyzer& s)
{
    // The sign is tested first, since a negative number would turn into a huge one when cast to
    // size_t. Discarding as many samples as there are is still allowed.
    if (s.numToDiscard < 0 || static_cast<std::size_t>(s.numToDiscard) > s.skinSamples.size())
        refuse("numToDiscard ", s.numToDiscard, " outside 0 .. ", s.skinSamples.size());
    for (const CSkinToneSample& p : s.skinSamples) {
        // winSize must already be set by the caller. Points are zero-based, so x may reach
        // winSize.x - 1.
        if (p.p.x < 0 || p.p.y < 0 || p.p.x >= s.winSize.x || p.p.y >= s.winSize.y)
            refuse("skin sample at (", p.p.x, ", ", p.p.y, ") outside the window ", s.winSize.x, " x ", s.winSize.y);
        if (p.logLikelihood.empty())
            refuse("skin sample with an empty table");
    }
}

void checkFeatures(const CTIntegralClassifier& c)
{
    for (std::size_t i = 0; i < c.featureParams.size(); ++i) {
        const FeatureParams& f = c.featureParams[i];
        // The types 0 to 4 are those for which compileFeature has a shape.
        if (f.type < 0 || f.type > 4)
            refuse("feature ", i, " has the unknown type ", f.type);
        const IntRect& b = f.bounds;
        // The maximum edges are exclusive, so they may equal the window size, but a rectangle
        // without width or height is refused.
        if (b.xMin < 0 || b.yMin < 0 || b.xMax <= b.xMin || b.yMax <= b.yMin || b.xMax > c.winSize.x ||
            b.yMax > c.winSize.y)
            refuse("feature ", i, " rectangle (", b.xMin, ", ", b.yMin, ", ", b.xMax, ", ", b.yMax,
                   ") outside the window ", c.winSize.x, " x ", c.winSize.y);
    }
}

} // namespace

// Reads one classifier and leaves it compiled. The window is checked as soon as it is known
// because the following steps use it, and compiling comes last because it needs the features and
// the scale domain. Fields added in later class versions are read only when the file has them.
template <class Archive>
void CTIntegralClassifierWrapper::serialize(Archive& ar, unsigned version)
{
    CTIntegralClassifier& c = deref(classifier);
    ar >> make_nvp("winSize", c.winSize);
    checkWindow(c.winSize, "classifier window");
    ar >> make_nvp("minStdDevSqrd", c.minStdDevSqrd) >> make_nvp("acceptT", c.acceptT) >>
        make_nvp("objectT", c.objectT);
    // A version 0 file keeps the step adjustment and logistic fit that the caller set beforehand.
    if (version >= 1)
        ar >> make_nvp("samplingStepAdjustment", c.samplingStepAdjustment) >> make_nvp("logisticFit", c.logisticFit);
    if (version >= 2)
        ar >> make_nvp("outputTranslation", c.outputTranslation) >> make_nvp("outputZoom", c.outputZoom);
    else
        defaultOutputMapping(c.winSize, c.outputZoom, c.outputTranslation);
    if (version >= 3) {
        ar >> make_nvp("skinToneAnalyzer", c.skinToneAnalyzer);
        // The analyzer's window is not stored with it, and checkSkin compares against it, so it is
        // filled in between the two.
        c.skinToneAnalyzer.winSize = c.winSize;
        checkSkin(c.skinToneAnalyzer);
    }
    ModelVector<FeatureParams> features{&c.featureParams};
    ar >> make_nvp("featureParams", features);
    c.scaleDomain = domain;
    const CScaleDomain& d = deref(domain);
    // Written as a negated <= so that a NaN scale is refused as well. A window of 4096 at scale 16
    // is 65536 wide and fails; at 15.99 it passes.
    for (double f : d.scales)
        if (!(f * c.winSize.x <= kMaxExtent && f * c.winSize.y <= kMaxExtent))
            refuse("scale ", f, " makes the window ", c.winSize.x, " x ", c.winSize.y, " too large");
    // Rectangles and types are tested before compiling, so a bad feature is refused with its
    // number rather than with the general message below.
    checkFeatures(c);
    if (!c.compile(0))
        refuse("a feature does not compile into corner rows");
}

// Reads the sampling settings and settles which scale domain the model uses. A domain handed in by
// the caller takes the place of the one described in the file.
struct CSamplingFnWrapper {
    Ref<CSamplingFn> fn;
    Ref<CScaleDomain> domain;
    template <class Archive>
    void serialize(Archive& ar, unsigned)
    {
        CSamplingFn& f = deref(fn);
        std::uint64_t numScales = 0;
        double scaleStep = 0.0;
        // Both are read even when the caller's domain replaces them, because the fields after them
        // could not be found otherwise.
        ar >> make_nvp("numScales", numScales) >> make_nvp("scaleStep", scaleStep);
        // The concrete type was chosen from the type number read earlier, so the casts below match
        // the object. Type 0 stores nothing further.
        switch (f.getType()) {
        case 1: {
            auto& fixed = static_cast<CFixedSamplingFn&>(f);
            ar >> make_nvp("normalizedStep", fixed.normalizedStep);
            if (!finite(fixed.normalizedStep.x) || !finite(fixed.normalizedStep.y) || fixed.normalizedStep.x < 0 ||
                fixed.normalizedStep.y < 0)
                refuse("normalized step (", fixed.normalizedStep.x, ", ", fixed.normalizedStep.y, ") is not usable");
            break;
        }
        case 2: {
            auto& adaptive = static_cast<CAdaptiveSamplingFn&>(f);
            ar >> make_nvp("samplingDepth", adaptive.samplingDepth);
            if (adaptive.samplingDepth.x < 0 || adaptive.samplingDepth.y < 0)
                refuse("sampling depth (", adaptive.samplingDepth.x, ", ", adaptive.samplingDepth.y, ") is negative");
            break;
        }
        default: break;
        }
        f.scaleDomain = domain;
        if (!f.scaleDomain) {
            if (numScales == 0)
                refuse("the scale domain is empty");
            if (numScales > 1000)
                refuse("numScales ", numScales, " is too large");
            // With a single scale the step has no effect and any finite value will do. With more
            // it must be above 1, or the scales would not grow.
            if (!finite(scaleStep) || (numScales > 1 && !(scaleStep > 1.0)))
                refuse("scaleStep ", scaleStep, " does not give increasing scales");
            f.scaleDomain = Ref<CScaleDomain>(new CScaleDomain(scaleStep, numScales));
        }
        // Covers a domain supplied by the caller too, and must come before the table's first entry
        // is read.
        if (f.scaleDomain->scales.empty())
            refuse("the scale domain is empty");
        // Needs the scale domain, which is why it waits until one has been chosen.
        f.buildProgressTable();
        if (!(f.progressTable[0] > 0.0))
            refuse("no window of ", f.winSize.x, " x ", f.winSize.y, " fits at any scale");
    }
};

struct CObjectDetectorWrapper {
    CObjectDetector* detector;
    Ref<CScaleDomain> domain;
    template <class Archive>
    void serialize(Archive& ar, unsigned version);
};

namespace {

void checkSearchClassifier(const CTIntegralClassifier& c, const char* which)
{
    const RealPoint a = c.samplingStepAdjustment;
    // Steps are at least 1, so an adjustment of 0.5 still spaces windows.
    if (!(a.x >= 0.5 && a.y >= 0.5 && finite(a.x) && finite(a.y)))
        refuse(which, " sampling step adjustment (", a.x, ", ", a.y, ") gives a zero step");
    if (!finite(c.outputZoom) || !finite(c.outputTranslation.x) || !finite(c.outputTranslation.y))
        refuse(which, " output mapping is not finite");
}

} // namespace

// Reads the whole detector in file order and wires its parts together along the way. Sampling
// comes before the classifiers because they take over its scale domain, and the first classifier
// is installed before the second is added.
template <class Archive>
void CObjectDetectorWrapper::serialize(Archive& ar, unsigned version)
{
    CObjectDetector& det = *detector;
    ar >> make_nvp("name", det.name);
    IntPoint W;
    ar >> make_nvp("winSize", W);
    checkWindow(W, "detector window");
    int type = -1;
    ar >> make_nvp("samplingFnType", type);
    // The result is null for an unknown type number, so it is tested before the wrapper uses it.
    Ref<CSamplingFn> F = makeSamplingFn(type, W);
    if (!F)
        refuse("samplingFnType ", type, " is not 0, 1 or 2");
    // After this read F has a scale domain, either the caller's or one built from the file; the
    // classifiers below share it.
    CSamplingFnWrapper sw{F, domain};
    ar >> make_nvp("samplingFn", sw);
    ar >> make_nvp("preferredImageSize", det.preferredImageSize) >> make_nvp("doScaleFocus", det.doScaleFocus) >>
        make_nvp("hitAnalyzer", det.hitAnalyzer);
    const CHitAnalyzer& h = det.hitAnalyzer;
    // The step counts and the margins below come straight from the file, and the limits keep the
    // refinement work and its enlarged region bounded.
    if (h.numRotSteps < 0 || h.numRotSteps > 64 || h.numScaleSteps < 0 || h.numScaleSteps > 64)
        refuse("refinement steps (", h.numRotSteps, ", ", h.numScaleSteps, ") outside 0 .. 64");
    if (h.rotContext.x < 0 || h.rotContext.y < 0 || h.rotContext.x > 256 || h.rotContext.y > 256)
        refuse("refinement margin (", h.rotContext.x, ", ", h.rotContext.y, ") outside 0 .. 256");
    if (!finite(h.rotAngle) || !finite(h.scaleStep))
        refuse("refinement angle or zoom step is not finite");
    // Version 0 keeps the skin data at this level, ahead of the classifier it belongs to. It is
    // held here until that classifier and its window have been read.
    CSkinToneAnalyzer rootSkin;
    if (version == 0)
        ar >> make_nvp("skinToneAnalyzer", rootSkin);
    ar >> make_nvp("expressionAnalyzer", det.expressionAnalyzer);
    std::uint64_t numClassifiers = 0;
    ar >> make_nvp("numClassifiers", numClassifiers);

    Ref<CTIntegralClassifier> c1(new CTIntegralClassifier());
    // Preset for classifier records of version 0, which lack these two fields; later versions
    // overwrite them.
    c1->logisticFit = {-155.5, 300.0};
    c1->samplingStepAdjustment = {1.0, 1.0};
    CTIntegralClassifierWrapper w1{c1, F->scaleDomain};
    ar >> make_nvp("classifier", w1);
    checkSearchClassifier(*c1, "first classifier");
    det.hitAnalyzer.setClassifier(c1);
    // Not stored in the analyzer's own record, so the detector's window is copied in.
    det.expressionAnalyzer.winSize = W;
    if (version == 0) {
        // The sample points are checked against the first classifier's window, not the detector's,
        // so this cannot happen before w1 is read.
        rootSkin.winSize = c1->winSize;
        checkSkin(rootSkin);
        c1->skinToneAnalyzer = rootSkin;
    }
    // init empties the classifier list, so it has to come before the addClassifier calls below.
    det.imageListSearch.init(c1, F);
    // A larger count still reads one further classifier. The search then holds three: index 0 is
    // the first, 1 the second and 2 the second mirrored.
    if (numClassifiers > 1) {
        Ref<CTIntegralClassifier> c2(new CTIntegralClassifier());
        c2->logisticFit = {-192.8, 375.32};
        c2->samplingStepAdjustment = {1.0, 1.0};
        CTIntegralClassifierWrapper w2{c2, F->scaleDomain};
        ar >> make_nvp("classifier", w2);
        checkSearchClassifier(*c2, "second classifier");
        det.imageListSearch.search.addClassifier(c2);
        // Copied after c2 has been read and compiled, since mirroring works on the finished
        // classifier. c2 itself must keep its unmirrored form for the search.
        Ref<CTIntegralClassifier> mirrored(new CTIntegralClassifier(*c2));
        if (!mirrored->mirror())
            refuse("the mirrored second classifier does not compile");
        det.imageListSearch.search.addClassifier(mirrored);
    }
}

} // namespace FaceFinder

// These traits are part of the file layout. object_serializable leaves out class information and
// version, and track_never leaves out object ids, so changing one makes the reader expect
// different bytes. They must stand before readModel, which instantiates the archives. A class
// version in the file above the number declared here makes the library throw.
BOOST_CLASS_IMPLEMENTATION(FaceFinder::IntPoint, object_serializable)
BOOST_CLASS_TRACKING(FaceFinder::IntPoint, track_never)
BOOST_CLASS_IMPLEMENTATION(FaceFinder::RealPoint, object_serializable)
BOOST_CLASS_TRACKING(FaceFinder::RealPoint, track_never)
BOOST_CLASS_IMPLEMENTATION(FaceFinder::IntRect, object_serializable)
BOOST_CLASS_TRACKING(FaceFinder::IntRect, track_never)
BOOST_CLASS_IMPLEMENTATION(FaceFinder::DegAngle, object_serializable)
BOOST_CLASS_TRACKING(FaceFinder::DegAngle, track_never)
BOOST_CLASS_IMPLEMENTATION(FaceFinder::FeatureParams, object_serializable)
BOOST_CLASS_TRACKING(FaceFinder::FeatureParams, track_never)
BOOST_CLASS_IMPLEMENTATION(FaceFinder::FloatVector, object_serializable)
BOOST_CLASS_TRACKING(FaceFinder::FloatVector, track_never)
BOOST_CLASS_TRACKING(FaceFinder::ModelVector<FaceFinder::FeatureParams>, track_never)
BOOST_CLASS_TRACKING(FaceFinder::ModelVector<FaceFinder::CSkinToneSample>, track_never)
BOOST_CLASS_TRACKING(FaceFinder::CSkinToneSample, track_never)
BOOST_CLASS_TRACKING(FaceFinder::CSkinToneAnalyzer, track_never)
BOOST_CLASS_TRACKING(FaceFinder::CHitAnalyzer, track_never)
BOOST_CLASS_TRACKING(FaceFinder::CExpressionAnalyzer, track_never)
BOOST_CLASS_TRACKING(FaceFinder::CSamplingFnWrapper, track_never)
BOOST_CLASS_TRACKING(FaceFinder::CTIntegralClassifierWrapper, track_never)
BOOST_CLASS_TRACKING(FaceFinder::CObjectDetectorWrapper, track_never)
BOOST_CLASS_VERSION(FaceFinder::CObjectDetectorWrapper, 1)
BOOST_CLASS_VERSION(FaceFinder::CTIntegralClassifierWrapper, 3)

namespace FaceFinder {

// Converts a UTF-16 path to UTF-8 bytes and throws on anything that has no valid encoding. For
// example, 00E9 becomes C3 A9, and the pair D83D DE00 becomes F0 9F 98 80.
std::string modelPathBytes(const std::u16string& path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        std::uint32_t c = path[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The length is tested first, so a high surrogate at the very end does not read past
            // the string.
            if (i + 1 >= path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF)
                throw std::ios_base::failure("model path is not valid UTF-16");
            // Joins both halves and steps over the second: D83D DE00 gives 10000 + F400 + 200 =
            // 1F600 (hexadecimal).
            c = 0x10000 + ((c - 0xD800) << 10) + (path[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            throw std::ios_base::failure("model path is not valid UTF-16");
        }
        // The file is opened through a zero-terminated name, so a zero inside would cut the path
        // short and open another file.
        if (c == 0)
            throw std::ios_base::failure("model path holds a zero character");
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The limit applies to the encoded bytes, not to the characters: 128 letters of two bytes each
    // are already too long.
    if (out.size() > 255)
        throw std::ios_base::failure("model path longer than 255 bytes");
    return out;
}

namespace {

// The XML archive reads its closing tag in its destructor, where a failure
// would end the process: the tail is checked first, while an exception can
// still be thrown.
void checkXmlTail(const std::string& rest)
{
    std::size_t i = rest.find_first_not_of(" \t\r\n");
    const std::string tag = "</boost_serialization>";
    // Only white space may stand between the root element and the closing tag.
    if (i == std::string::npos || rest.compare(i, tag.size(), tag) != 0)
        refuse("the model file is truncated");
}

// Loads the file into memory, checks its start, lets the archive fill the detector and, for XML,
// checks the end. File access problems are thrown as ios_base::failure, unusable contents as
// ModelError.
template <class Archive>
void readModel(CObjectDetector& det, const std::u16string& path, const Ref<CScaleDomain>& domain)
{
    const std::string file = modelPathBytes(path);
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in)
        throw std::ios_base::failure("model file cannot be opened");
    // Reading the whole file at once gives the exact size that the count checks rely on.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::ios_base::failure("model file cannot be read");
    if (bytes.empty())
        refuse("the model file is empty");
    constexpr bool xml = std::is_same_v<Archive, boost::archive::xml_iarchive>;
    if constexpr (!xml) {
        // A binary archive begins with its signature's length and the
        // signature: checked here, since the library takes a garbage length
        // in its place as a request for that much memory.
        static const std::string kSignature = "serialization::archive";
        if (bytes.size() < 8 + kSignature.size() || bytes.compare(8, kSignature.size(), kSignature) != 0)
            refuse("the model file is not a binary model archive");
    }
    // Taken before the move on the next line, which leaves the string without its contents.
    gModelBytes = bytes.size();
    std::istringstream stream(std::move(bytes));
    // Clears the global pointer on every way out, exceptions included, so it cannot outlive the
    // stream. It is declared after the stream and is therefore destroyed before it.
    struct StreamScope {
        explicit StreamScope(std::istream* s) { gModelStream = s; }
        ~StreamScope() { gModelStream = nullptr; }
    } scope(&stream);
    // The archive's header is read as it is made: a file that does not start
    // like one is no model, whatever the library makes of its bytes (a
    // garbage length in the signature's place asks for any amount of memory).
    std::optional<Archive> made;
    try {
        // The archive keeps a reference to the stream and is declared after it, so it is also
        // destroyed first.
        made.emplace(stream);
    } catch (const std::exception&) {
        refuse(xml ? "the model file is not an XML model archive" : "the model file is not a binary model archive");
    }
    Archive& ar = *made;
    CObjectDetectorWrapper root{&det, domain};
    if constexpr (xml) {
        ar >> make_nvp("detector", root);
        // The position just after the root element; -1 means the stream has already failed, and
        // casting that to an offset would be meaningless.
        const std::streamoff at = stream.tellg();
        if (at < 0)
            refuse("the model file is truncated");
        checkXmlTail(stream.str().substr(static_cast<std::size_t>(at)));
    } else {
        ar >> root;
    }
    // Done last, once the detector has been read completely.
    det.bindEndImage();
}

} // namespace

// Delegating to the default constructor means the object counts as built before reading starts. If
// the model is refused, the destructor runs and releases what was already filled in.
CObjectDetector::CObjectDetector(const std::u16string& path, const Ref<CScaleDomain>& scaleDomain) : CObjectDetector()
{
    readModel<boost::archive::xml_iarchive>(*this, path, scaleDomain);
}

CObjectDetector::CObjectDetector(const std::u16string& path) : CObjectDetector()
{
    // The null domain makes the sampling reader build the scales from the file.
    readModel<boost::archive::binary_iarchive>(*this, path, Ref<CScaleDomain>());
}

} // namespace FaceFinder
