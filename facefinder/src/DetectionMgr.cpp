#include "DetectionMgr.h"
#include "ExceptionUtils.h"
#include "ImageSearch.h"
#include "basic_condition.h"
#include "basic_thread.h"
#include "basic_time.h"

#include <boost/bind/bind.hpp>
#include <cctype>
#include <ios>

namespace FaceFinder {

using namespace boost::placeholders;
using ExceptionUtils::reportCheckFailure;

namespace {

struct WorkerFn : basic::thread_function {
    boost::function0<void> fn;
    void run(int*) override
    {
        if (fn.empty())
            throw boost::bad_function_call();
        fn();
    }
    ~WorkerFn() override { fn.clear(); }
};

// Made on first use and never destroyed: a worker may still hold them
// while the process exits.
struct Globals {
    basic::mutex lock;
    basic::condition done;
    basic::thread worker{0x80000};
    RunState state = Idle;
    bool abort = false;
    WorkerFn* workerFn = nullptr;
    DetectionMgr* manager = nullptr;
};

Globals& g()
{
    static Globals* globals = new Globals();
    return *globals;
}

} // namespace

DetectionMgr& DetectionMgr::instance()
{
    if (!g().manager)
        g().manager = new DetectionMgr();
    return *g().manager;
}

DetectionMgr* DetectionMgr::existing() { return g().manager; }

DetectionMgr::~DetectionMgr()
{
    onProgress.clear();
    onObject.clear();
    detector.reset();
    queue.clear();
}

void DetectionMgr::init(const std::u16string& path, int threadCount)
{
    if (threadCount != 0 && threadCount != 1) {
        ensureTaskScheduler(threadCount);
        setParallelEvaluation(true);
    } else {
        setParallelEvaluation(false);
    }
    if (path.size() < 4 || path[path.size() - 4] != u'.')
        throw std::ios_base::failure("I/O Error");
    auto lower = [](char16_t c) { return c < 128 ? static_cast<char16_t>(std::tolower(c)) : c; };
    const bool xml = lower(path[path.size() - 3]) == u'x' && lower(path[path.size() - 2]) == u'm' &&
                     lower(path[path.size() - 1]) == u'l';
    Ref<CObjectDetector> made(xml ? new CObjectDetector(path, Ref<CScaleDomain>()) : new CObjectDetector(path));
    detector.swap(made);
    detector->reportObject = boost::bind(&DetectionMgr::reportHit, this, _1);
}

void DetectionMgr::addImage(int imageId, const ImageProvider& provider) { queue.push_back({provider, imageId}); }

IntPoint DetectionMgr::preferredImageSize() const { return deref(detector).preferredImageSize; }

void DetectionMgr::run(const ObjectCallback& object, const ProgressCallback& progress, int interval, bool async)
{
    if (queue.empty())
        return;
    // No detector: refuse before anything is stored or started.
    CObjectDetector& det = deref(detector);
    onProgress = progress;
    det.imageListSearch.setProgressCallback(boost::bind(&DetectionMgr::reportProgress, this, _1), interval);
    onObject = object;
    runAsync = async;
    if (runAsync)
        startWorker(boost::bind(&DetectionMgr::apply, this));
    else
        apply();
}

void DetectionMgr::apply()
{
    try {
        CObjectDetector& det = deref(detector);
        Ref<ImageStream> stream(new external_image_stream(det.preferredImageSize, this));
        det.setImageStream(stream);
        det.apply();
    } catch (...) {
        ExceptionUtils::reportException(0xFFFFFFFFu, "DetectionMgr::apply", false);
    }
    try {
        if (detector)
            detector->setImageStream(Ref<ImageStream>());
        queue.clear();
    } catch (...) {
        ExceptionUtils::reportException(0xFFFFFFFFu, "DetectionMgr::apply", false);
    }
    if (runAsync)
        workerFinished();
}

void DetectionMgr::reportHit(const Hit& hit)
{
    const CTIntegralClassifier& c =
        deref(deref(detector).imageListSearch.search.classifiers.at(static_cast<std::size_t>(hit.classifierIndex)));
    const IntRect box = mapToOutputRect(hit.box, c);
    DetectedObject o{};
    o.imageId = hit.imageId;
    o.left = box.xMin;
    o.top = box.yMin;
    o.width = static_cast<std::size_t>(static_cast<std::int64_t>(box.xMax) - box.xMin);
    // The box's own height: equal to the width only for square windows.
    o.height = static_cast<std::size_t>(static_cast<std::int64_t>(box.yMax) - box.yMin);
    o.angle = hit.angle;
    o.score = static_cast<double>(hit.score);
    o.classifierIndex = hit.classifierIndex;
    if (onObject.empty())
        throw boost::bad_function_call();
    onObject(o);
}

bool DetectionMgr::reportProgress(double value)
{
    if (!onProgress.empty() && !onProgress(value))
        return false;
    return !abortRequested();
}

bool isBusy()
{
    basic::scoped_lock guard(&g().lock);
    return g().state == Running;
}

RunState runState()
{
    basic::scoped_lock guard(&g().lock);
    return g().state;
}

bool abortRequested()
{
    basic::scoped_lock guard(&g().lock);
    return g().abort;
}

void startWorker(const boost::function0<void>& work)
{
    Globals& gl = g();
    if (!gl.workerFn)
        gl.workerFn = new WorkerFn();
    basic::scoped_lock guard(&gl.lock);
    if (gl.state == Running)
        reportCheckFailure();
    // A finished run that was never collected is joined first: the worker
    // cannot be started twice.
    if (gl.state == Finished)
        gl.worker.join();
    gl.state = Running;
    gl.abort = false;
    gl.workerFn->fn = work;
    gl.worker.set_function(gl.workerFn);
    gl.worker.start();
}

void workerFinished()
{
    Globals& gl = g();
    basic::scoped_lock guard(&gl.lock);
    if (gl.state != Running)
        reportCheckFailure();
    gl.state = Finished;
    if (gl.done.queued() != 0)
        gl.done.notify_all();
}

bool waitForCompletion(unsigned timeoutMs, bool abort)
{
    Globals& gl = g();
    basic::scoped_lock guard(&gl.lock);
    gl.abort = abort;
    if (gl.state == Running) {
        const std::int64_t deadline = basic::now() + static_cast<std::int64_t>(static_cast<double>(timeoutMs) * 0.001 /
                                                                               basic::seconds_per_tick());
        while (gl.state == Running) {
            gl.done.begin_wait();
            gl.lock.unlock();
            const bool signaled = gl.done.waiter().timed_wait(deadline);
            gl.done.end_wait(signaled);
            gl.lock.lock();
            if (!signaled)
                break;
        }
        if (gl.state == Running)
            return false;
    }
    if (gl.state == Finished) {
        gl.worker.join();
        gl.state = Idle;
    }
    return true;
}

void shutdown()
{
    Globals& gl = g();
    {
        basic::scoped_lock guard(&gl.lock);
        if (gl.state == Finished) {
            gl.worker.join();
            gl.state = Idle;
        }
    }
    endTaskScheduler();
    delete gl.manager;
    gl.manager = nullptr;
}

external_image_stream::external_image_stream(IntPoint preferred, DetectionMgr* mgr)
    : _preferredWidth(preferred.x), _preferredHeight(preferred.y), _manager(mgr), _position(mgr->queue.begin())
{
}

external_image_stream::~external_image_stream()
{
    if (!_pendingRelease.empty()) {
        ImageRelease release(_pendingRelease);
        _pendingRelease.clear();
        try {
            release();
        } catch (...) {
        }
    }
}

void external_image_stream::reset()
{
    _position = _manager->queue.begin();
    _started = false;
}

std::size_t external_image_stream::count() { return _manager->queue.size(); }

void external_image_stream::releaseCurrent()
{
    if (_pendingRelease.empty())
        return;
    ImageRelease release;
    release.swap(_pendingRelease);
    release();
}

bool external_image_stream::next()
{
    if (_position == _manager->queue.end())
        return false;
    if (_started) {
        releaseCurrent();
        ++_position;
        if (_position == _manager->queue.end())
            return false;
    } else {
        _started = true;
    }
    InputImageView view;
    ImageRelease release;
    const DetectionMgr::Entry& e = *_position;
    if (e.provider.empty())
        throw boost::bad_function_call();
    if (e.provider(e.imageId, _preferredWidth, _preferredHeight, view, release)) {
        _pendingRelease.swap(release);
        current.second = e.imageId;
        current.first = view;
    } else {
        // The previous image has been released: never search it again.
        current.first = InputImageView();
    }
    return true;
}

} // namespace FaceFinder
