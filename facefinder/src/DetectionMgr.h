// The process-wide manager behind the exports: the loaded detector, the
// queue of images and the host's callbacks, run inline or on one worker.
#pragma once

#include "DataStream.h"
#include "FaceFinder/FaceFinder.h"
#include "ObjectDetector.h"
#include <list>
#include <string>

namespace FaceFinder {

enum RunState { Running = 0, Finished = 1, Idle = 2 };

class DetectionMgr {
public:
    struct Entry {
        ImageProvider provider;
        int imageId;
    };

    static DetectionMgr& instance();
    static DetectionMgr* existing();

    void init(const std::u16string& modelPath, int threadCount);
    void addImage(int imageId, const ImageProvider& provider);
    void run(const ObjectCallback& onObject, const ProgressCallback& onProgress, int progressInterval, bool runAsync);
    void apply();
    void reportHit(const Hit& hit);
    bool reportProgress(double value);
    // Missing detector: "Dereferencing NULL".
    IntPoint preferredImageSize() const;

    std::list<Entry> queue;
    Ref<CObjectDetector> detector;
    ObjectCallback onObject;
    ProgressCallback onProgress;
    bool runAsync = true;

    ~DetectionMgr();
};

bool isBusy();
RunState runState();
bool abortRequested();
void startWorker(const boost::function0<void>& work);
void workerFinished();
bool waitForCompletion(unsigned timeoutMs, bool abort);
void shutdown();

// Walks the manager's queue, asking each provider only when reached and
// releasing each image as soon as the search has moved on.
class external_image_stream : public ImageStream {
public:
    external_image_stream(IntPoint preferredSize, DetectionMgr* mgr);
    ~external_image_stream() override;
    void reset() override;
    bool next() override;
    std::size_t count() override;

private:
    void releaseCurrent();

    int _preferredWidth;
    int _preferredHeight;
    ImageRelease _pendingRelease;
    DetectionMgr* _manager;
    std::list<DetectionMgr::Entry>::const_iterator _position;
    bool _started = false;
};

} // namespace FaceFinder
