// FaceFinder's boundary: the records, function objects and seven plain
// exports a host uses to find faces in still images.
#pragma once

#include <boost/function.hpp>
#include <boost/gil.hpp>
#include <boost/gil/extension/dynamic_image/any_image.hpp>
#include <cstddef>
#include <cstdint>

namespace FaceFinder {

// The eight pixel layouts a host may supply, in type-index order.
using InputImageView =
    boost::gil::any_image_view<boost::gil::gray8c_view_t, boost::gil::rgb8c_view_t, boost::gil::bgr8c_view_t,
                               boost::gil::rgba8c_view_t, boost::gil::cmyk8c_view_t, boost::gil::rgb8c_planar_view_t,
                               boost::gil::rgba8c_planar_view_t, boost::gil::cmyk8c_planar_view_t>;

using ImageRelease = boost::function<void()>;
using ImageProvider = boost::function<bool(int imageId, std::ptrdiff_t preferredWidth, std::ptrdiff_t preferredHeight,
                                           InputImageView& view, ImageRelease& release)>;

// The host reads this record by offset, so field order and types are part of the interface. Three
// 32-bit fields end at 12 and four padding bytes bring width to 16; classifierIndex ends at 52 and
// tail padding makes 56.
struct DetectedObject {
    std::int32_t imageId;
    // left and top are signed but width and height are not. left + width is computed in size_t,
    // where -10 + 5 becomes a huge value, so cast to signed first.
    std::int32_t left;
    std::int32_t top;
    std::size_t width;
    std::size_t height;
    double angle;
    double score;
    std::int32_t classifierIndex;
};
// These checks hold only where size_t has 64 bits; a 32-bit build stops here.
static_assert(sizeof(DetectedObject) == 56);
static_assert(offsetof(DetectedObject, imageId) == 0);
static_assert(offsetof(DetectedObject, left) == 4);
static_assert(offsetof(DetectedObject, top) == 8);
static_assert(offsetof(DetectedObject, width) == 16);
static_assert(offsetof(DetectedObject, height) == 24);
static_assert(offsetof(DetectedObject, angle) == 32);
static_assert(offsetof(DetectedObject, score) == 40);
static_assert(offsetof(DetectedObject, classifierIndex) == 48);

using ObjectCallback = boost::function<void(const DetectedObject&)>;
using ProgressCallback = boost::function<bool(double)>;
// imageId is all bits set when a failure concerns no single image.
using ReportCallback = bool (*)(unsigned int imageId, const char* place, int severity, int kind);

} // namespace FaceFinder

extern "C" {

// The report callback is a bare function pointer and carries no state, unlike the function objects
// below.
int InitDetector(const char16_t* modelPath, FaceFinder::ReportCallback callback, int threadCount);
// The provider crosses as a pointer to a boost::function, so host and library must agree on
// Boost's layout and the C++ runtime.
int AddImage(int imageId, FaceFinder::ImageProvider* provider);
int RunObjectDetector(FaceFinder::ObjectCallback* onObject, FaceFinder::ProgressCallback* onProgress,
                      int progressInterval, bool runAsync);
int TryCompleteDetection(unsigned int timeoutMs, bool abortRun, bool* completed);
int GetObjectProperties(const FaceFinder::DetectedObject* object, const char* name, float* first, float* second);
int GetPreferredImageDimensions(std::int64_t* width, std::int64_t* height);
int TerminateDetector();
}
