// The Sequence Render Suite: exporters render their export's frames by
// renderer ID. A renderer is made through the export session's render
// container (so the session registers it and sees its frames).
#include <map>
#include <memory>
#include <mutex>

#include "Render.h"
#include "Renderers.h"
#include "qelcore/Threads.h"

namespace Zq {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

namespace {

// What one renderer ID stands for. It is shared, so a render that is running or queued keeps the
// renderer and its container alive after ReleaseVideoRenderer has taken the ID out of the map.
struct Entry {
    int32_t exporterID = 0;
    IExportVideoRendererRef renderer;
    ObjectRef rendererObject;                   // as the container handed it out
    IVideoRenderContainer* container = nullptr; // one reference, released with the entry
    void* callbackData = nullptr;
    SequenceRender_AsyncCallback callback = nullptr;
    ~Entry()
    {
        if (container)
            container->Release();
    }
};

// Guards the map, the ID counter and the resolver. It is held for short lookups and updates only;
// rendering and calls into the resolver or a container happen outside it.
std::mutex sLock;
std::map<int32_t, std::shared_ptr<Entry>> sRenderers;
// IDs start at 1, which keeps them apart from the 0 that MakeVideoRenderer writes before it has a
// renderer.
int32_t sNextID = 1;
VisionRender::ExporterResolver sResolver;

// Returns a shared reference, so the entry remains valid after the lock is gone, or null for an
// unknown ID.
std::shared_ptr<Entry> Find(int32_t id)
{
    std::lock_guard<std::mutex> g(sLock);
    auto it = sRenderers.find(id);
    return it == sRenderers.end() ? nullptr : it->second;
}

// The request of a params record, checked before anything is rendered.
bool ToRequest(const SequenceRender_ParamsRec* p, RenderRequest& req)
{
    // Up to 64 formats and sides from 0 to 32768 are accepted, so a width of 32768 passes and
    // 32769 is refused. A null format pointer is allowed only with a count of 0.
    if (!p || p->pixelFormatCount < 0 || p->pixelFormatCount > 64 || (p->pixelFormatCount > 0 && !p->pixelFormats) ||
        p->width < 0 || p->height < 0 || p->width > 32768 || p->height > 32768)
        return false;
    for (int32_t i = 0; i < p->pixelFormatCount; ++i) {
        // Formats with no counterpart are skipped and the rest keep their order of preference:
        // three formats with one unknown leave two.
        const qelmediatypes::PixelFormat f = FK::SDKToBEPixelFormat(p->pixelFormats[i]);
        if (f != Kvx::kPixelFormat_Invalid)
            req.pixelFormats.push_back(f);
    }
    // An empty list means 8-bit BGRA to the renderer, so a caller whose formats were all unknown
    // is refused here rather than given a format it did not ask for.
    if (p->pixelFormatCount > 0 && req.pixelFormats.empty())
        return false;
    req.width = p->width;
    req.height = p->height;
    // Unless both parts are positive, the request keeps its default ratio.
    if (p->pixelAspectNum > 0 && p->pixelAspectDen > 0)
        req.pixelAspectRatio =
            qelmediatypes::PixelAspectRatio(uint32_t(p->pixelAspectNum), uint32_t(p->pixelAspectDen));
    req.quality = p->quality;
    req.fieldType = p->fieldType >= 0 && p->fieldType <= 2 ? p->fieldType : 0;
    return true;
}

// Resolves the exporter to an object, gets a renderer from it and files that under a new ID. The
// catch turns exceptions into an error code, since callers reach this through a table of plain
// function pointers.
HostSuiteErr MakeVideoRenderer(int32_t exporterID, int32_t* outID, int64_t frameDuration)
{
    try {
        if (!outID)
            return kHostSuiteErrBadParameter;
        *outID = 0;
        VisionRender::ExporterResolver resolve;
        {
            std::lock_guard<std::mutex> g(sLock);
            // Copied so that the resolver runs without sLock; it may then call back into this
            // suite without a deadlock.
            resolve = sResolver;
        }
        ObjectRef session = resolve ? resolve(exporterID) : ObjectRef();
        if (!session)
            return kHostSuiteErrNotFound;
        const FrameRate rate = FrameRate::Create(frameDuration > 0 ? frameDuration : 0);
        auto e = std::make_shared<Entry>();
        e->exporterID = exporterID;
        void* face = nullptr;
        // A successful query hands over one reference, which the entry keeps and its destructor
        // releases.
        if (session->QueryInterface(kIID_IVideoRenderContainer, &face) == QDR::kSuccess && face) {
            e->container = static_cast<IVideoRenderContainer*>(face);
            e->container->CreateFrameRenderer(e->rendererObject, rate);
            e->renderer = QDR::QueryInterfaceRef<IExportVideoRenderer>(e->rendererObject);
        } else if (auto seq = QDR::QueryInterfaceRef<BE::ISequence>(session)) {
            // A host without export sessions hands the sequence itself.
            e->renderer = detail::NewExportVideoRenderer();
            e->renderer->SetSequence(seq, rate, FrameCallback());
        }
        // Reached without a renderer when the session is neither a container nor a sequence, or
        // when the container's object lacks the export renderer interface.
        if (!e->renderer)
            return kHostSuiteErrNotFound;
        // Taking the number and storing the entry under one lock keeps two simultaneous makers
        // from getting the same ID.
        std::lock_guard<std::mutex> g(sLock);
        *outID = sNextID++;
        sRenderers.emplace(*outID, std::move(e));
        return kHostSuiteNoError;
    } catch (...) {
        return kHostSuiteErrBadParameter;
    }
}

HostSuiteErr ReleaseVideoRenderer(int32_t exporterID, int32_t id)
{
    try {
        std::shared_ptr<Entry> e;
        {
            std::lock_guard<std::mutex> g(sLock);
            auto it = sRenderers.find(id);
            // An exporter can release only its own renderers; another's ID is refused just like an
            // unknown one.
            if (it == sRenderers.end() || it->second->exporterID != exporterID)
                return kHostSuiteErrBadParameter;
            e = it->second;
            sRenderers.erase(it);
        }
        // Called after the entry has left the map and sLock is released. Entries made directly
        // from a sequence have no container to tell.
        if (e->container)
            e->container->ReleaseFrameRenderer(e->rendererObject);
        return kHostSuiteNoError;
    } catch (...) {
        return kHostSuiteErrBadParameter;
    }
}

// 0 and a handle of the rendered frame, or the failure.
HostSuiteErr Render(const std::shared_ptr<Entry>& e, int64_t time, const RenderRequest& req, CwlVOviHandle& out)
{
    VideoFrameRef frame;
    const QDR::Result r = e->renderer->RenderFrame(TickTime::TicksToTime(time), req, frame);
    // Negative render codes pass through unchanged, while success without a frame becomes a
    // not-found error.
    if (r < 0 || !frame)
        return r < 0 ? r : kHostSuiteErrNotFound;
    out = FK::NewVOviFromVideoFrame(frame);
    return out ? kHostSuiteNoError : kHostSuiteErrMemory;
}

HostSuiteErr RenderVideoFrame(int32_t id, int64_t time, const SequenceRender_ParamsRec* params, int32_t,
                              SequenceRender_GetFrameReturnRec* outResult)
{
    try {
        if (!outResult)
            return kHostSuiteErrBadParameter;
        outResult->outFrame = nullptr;
        RenderRequest req;
        if (!ToRequest(params, req))
            return kHostSuiteErrBadParameter;
        std::shared_ptr<Entry> e = Find(id);
        if (!e)
            return kHostSuiteErrBadParameter;
        CwlVOviHandle h = nullptr;
        const HostSuiteErr r = Render(e, time, req, h);
        outResult->outFrame = h;
        return r;
    } catch (...) {
        return kHostSuiteErrBadParameter;
    }
}

// Renders on a worker and reports through the entry's callback, which must be set beforehand. The
// params are turned into an own request before returning, so the caller's record and format array
// are not needed afterwards.
HostSuiteErr QueueAsyncVideoFrameRender(int32_t id, int64_t time, const SequenceRender_ParamsRec* params, int32_t,
                                        void* requestData)
{
    try {
        RenderRequest req;
        if (!ToRequest(params, req))
            return kHostSuiteErrBadParameter;
        std::shared_ptr<Entry> e = Find(id);
        if (!e || !e->callback)
            return kHostSuiteErrBadParameter;
        static zereviz::threads::AsyncThreadedExecutorPtr sExecutor = zereviz::threads::CreateCPUBoundExecutor();
        const bool queued = sExecutor->CallAsync([e, time, req, requestData] {
            CwlVOviHandle h = nullptr;
            HostSuiteErr r = kHostSuiteErrBadParameter;
            // Exceptions are caught here so that the callback still runs; r then keeps its initial
            // error value.
            try {
                r = Render(e, time, req, h);
            } catch (...) {
            }
            uint32_t format = 0;
            // The handle points to a pointer to the frame record, hence the double dereference.
            // The format stays 0 when there is no frame.
            if (h)
                format = (*static_cast<VOviHandle>(h))->pixelFormat;
            e->callback(e->callbackData, requestData, time, r == kHostSuiteNoError ? h : nullptr, format,
                        r == kHostSuiteNoError ? 0 : r);
        });
        return queued ? kHostSuiteNoError : kHostSuiteErrMemory;
    } catch (...) {
        return kHostSuiteErrBadParameter;
    }
}

// Applies to one renderer and replaces its earlier callback and data.
HostSuiteErr SetAsyncRenderCallback(int32_t id, void* data, SequenceRender_AsyncCallback callback)
{
    std::lock_guard<std::mutex> g(sLock);
    auto it = sRenderers.find(id);
    if (it == sRenderers.end())
        return kHostSuiteErrBadParameter;
    it->second->callbackData = data;
    it->second->callback = callback;
    return kHostSuiteNoError;
}

// The entries are positional and must follow the member order of SequenceRenderSuite3.
const SequenceRenderSuite3 sSuite = {&MakeVideoRenderer, &ReleaseVideoRenderer, &RenderVideoFrame,
                                     &QueueAsyncVideoFrameRender, &SetAsyncRenderCallback};

} // namespace

namespace VisionRender {
// Affects renderers made afterwards; existing entries keep the session they were made from.
void SetExporterResolver(ExporterResolver resolver)
{
    std::lock_guard<std::mutex> g(sLock);
    sResolver = std::move(resolver);
}
const SequenceRenderSuite3* GetSequenceRenderSuite() { return &sSuite; }
} // namespace VisionRender

} // namespace Zq
