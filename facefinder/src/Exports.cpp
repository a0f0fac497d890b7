// The seven plain exports: every one catches everything and answers a code.
#include "DetectionMgr.h"
#include "ExceptionUtils.h"
#include "FaceFinder/FaceFinder.h"

#include <cstring>
#include <exception>
#include <ios>
#include <new>
#include <string>

using namespace FaceFinder;

namespace {

ReportCallback gReportCallback = nullptr;

bool reportToClient(unsigned imageId, const char* place, int kind)
{
    if (!gReportCallback)
        return true;
    return gReportCallback(imageId, place, kind == 4 ? 3 : 1, kind);
}

// Why a model was refused goes to the callback given with it (which a failed
// init does not store), as the place "InitDetector: <reason>".
void reportRefusal(ReportCallback callback, const std::exception& e, int kind)
{
    if (!callback)
        return;
    try {
        const std::string place = std::string("InitDetector: ") + e.what();
        callback(0xFFFFFFFFu, place.c_str(), kind == 4 ? 3 : 1, kind);
    } catch (...) {
    }
}

} // namespace

extern "C" {

int InitDetector(const char16_t* modelPath, ReportCallback callback, int threadCount)
{
    try {
        if (isBusy())
            return 4;
        std::u16string path = modelPath ? std::u16string(modelPath) : std::u16string();
        DetectionMgr::instance().init(path, threadCount);
        gReportCallback = callback;
        ExceptionUtils::errorHook = &reportToClient;
        return 0;
    } catch (const std::bad_alloc& e) {
        reportRefusal(callback, e, 4);
        return 2;
    } catch (const std::ios_base::failure& e) {
        reportRefusal(callback, e, 3);
        return 2;
    } catch (const std::exception& e) {
        reportRefusal(callback, e, 5);
        return 2;
    } catch (...) {
        return 2;
    }
}

int AddImage(int imageId, ImageProvider* provider)
{
    try {
        if (isBusy()) {
            if (provider)
                provider->clear();
            return 4;
        }
        if (provider)
            DetectionMgr::instance().addImage(imageId, *provider);
        else
            DetectionMgr::instance().addImage(imageId, ImageProvider());
        if (provider)
            provider->clear();
        return 0;
    } catch (...) {
        if (provider)
            provider->clear();
        return 1;
    }
}

int RunObjectDetector(ObjectCallback* onObject, ProgressCallback* onProgress, int progressInterval, bool runAsync)
{
    auto consume = [&] {
        if (onObject)
            onObject->clear();
        if (onProgress)
            onProgress->clear();
    };
    try {
        if (isBusy()) {
            consume();
            return 4;
        }
        if (!onObject || onObject->empty()) {
            consume();
            return 2;
        }
        ObjectCallback object = *onObject;
        ProgressCallback progress = onProgress ? *onProgress : ProgressCallback();
        DetectionMgr& mgr = DetectionMgr::instance();
        // A queued run needs a model; refuse it before any worker starts.
        if (!mgr.queue.empty() && !mgr.detector) {
            consume();
            return 1;
        }
        mgr.run(object, progress, progressInterval, runAsync);
        consume();
        return 0;
    } catch (...) {
        consume();
        return 1;
    }
}

int TryCompleteDetection(unsigned int timeoutMs, bool abortRun, bool* completed)
{
    try {
        const bool done = waitForCompletion(timeoutMs, abortRun);
        if (completed)
            *completed = done;
        return 0;
    } catch (...) {
        return 1;
    }
}

int GetObjectProperties(const DetectedObject* object, const char* name, float* first, float* second)
{
    try {
        if (!object || !name || !first || !second)
            return 0;
        const double x = object->left, y = object->top;
        const double w = static_cast<double>(object->width), h = static_cast<double>(object->height);
        if (std::strcmp(name, "LeftEyeLocation") == 0) {
            *first = static_cast<float>(x + 0.2 * w);
            *second = static_cast<float>(y + 0.2 * h);
        } else if (std::strcmp(name, "RightEyeLocation") == 0) {
            *first = static_cast<float>(x + 0.8 * w);
            *second = static_cast<float>(y + 0.2 * h);
        } else if (std::strcmp(name, "LeftEyeSize") == 0 || std::strcmp(name, "RightEyeSize") == 0) {
            *first = static_cast<float>(0.2 * w);
            *second = static_cast<float>(0.1 * h);
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

int GetPreferredImageDimensions(std::int64_t* width, std::int64_t* height)
{
    try {
        if (isBusy())
            return 4;
        const IntPoint size = DetectionMgr::instance().preferredImageSize();
        if (width)
            *width = size.x;
        if (height)
            *height = size.y;
        return 0;
    } catch (...) {
        return 2;
    }
}

int TerminateDetector()
{
    try {
        if (isBusy())
            return 4;
        shutdown();
        return 0;
    } catch (...) {
        return 2;
    }
}
}
