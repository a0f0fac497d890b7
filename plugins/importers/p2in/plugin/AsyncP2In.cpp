/*
 * Serves the host's asynchronous frame requests for one clip by turning each into a P2FrameRequest
 * and handing it to a decode queue. Initialize has to run first: it takes over the segments,
 * acquires the host's suites, copies the clip's picture format and sets the file key last, which
 * is what Ready tests. Entry is the way in for the host; it recovers the object from the record,
 * dispatches the operation and turns exceptions into a result code. Requests carry plain pointers
 * to the segments and the decoder owned here, so teardown flushes the queue before it releases
 * them.
 */
#include "AsyncP2In.h"

#include "P2In/MxfKit.h"
#include "QDR/Exceptions.h"

namespace P2In {

// The lock is shared because each request receives its own reference, which keeps the lock alive
// for as long as a request still holds it.
AsyncP2In::AsyncP2In() : mClipLock(std::make_shared<QDR::CriticalSection>()) {}

AsyncP2In::~AsyncP2In()
{
    // Nothing queued may outlive the segments it points at.
    if (mQueue) {
        for (const auto& s : mSegments)
            mQueue->FlushClip(s->videoSource);
    }
    for (const auto& s : mSegments) {
        s->videoSource.reset();
        s->videoReader.reset();
        s->audioSource.reset();
        s->audioReader.reset();
    }
    if (mBasic) {
        // Each suite is released under the name and version used to acquire it in Initialize, and
        // only if the acquisition gave a pointer.
        if (mCacheSuite)
            mBasic->ReleaseSuite(kCwlVOviCacheSuite, 3);
        if (mCreatorSuite)
            mBasic->ReleaseSuite(kCwlVOviCreator2Suite, 3);
        if (mVOviSuite)
            mBasic->ReleaseSuite(kCwlVOviSuite, 1);
        if (mWorkSuite)
            mBasic->ReleaseSuite(kCwlThreadedWorkSuite, 2);
    }
    mClipLock.reset();
    if (mQueue)
        mQueue->Release();
    // Requests point at this decoder, so it is closed only after the queue has been released.
    if (mDecoder) {
        AVCIFileClose(mDecoder);
        AVCIntraDispose(mDecoder);
    }
}

void AsyncP2In::Initialize(std::vector<std::unique_ptr<OpenSegment>> segments, HBBasicSuite* basic, const P2In& clip)
{
    mSegments = std::move(segments);
    mBasic = basic;
    // The pointer stays null when there is no basic suite or the call does not set it. A null
    // suite is not an error here.
    auto get = [&](const char* name, int32_t version) {
        const void* suite = nullptr;
        if (basic)
            basic->AcquireSuite(name, version, &suite);
        return suite;
    };
    mCacheSuite = static_cast<const CwlVOviCacheSuite3*>(get(kCwlVOviCacheSuite, 3));
    mCreatorSuite = static_cast<const CwlVOviCreator2Suite3*>(get(kCwlVOviCreator2Suite, 3));
    mVOviSuite = static_cast<const CwlVOviSuite1*>(get(kCwlVOviSuite, 1));
    mWorkSuite = static_cast<const CwlThreadedWorkSuite2*>(get(kCwlThreadedWorkSuite, 2));
    mStreamIndex = clip.mStreamIndex;
    // Its own decoder: the clip's may be closed, or busy on the host's
    // thread, while the workers decode.
    if (clip.mAvcIntra && clip.mDecoder) {
        mDecoder = AVCINewCwlDecoder();
        // A throw at this point leaves mFileKey at -1, so Ready stays false and Entry answers with
        // a bad file for everything except disposal.
        if (!mDecoder)
            throw QDR::NullInterfaceException();
        AVCIFileOpen(mDecoder);
        mDecoder->class100 = clip.mDecoder->class100;
        mDecoder->width = clip.mDecoder->width;
        mDecoder->height = clip.mDecoder->height;
        mDecoder->pixelFormat = clip.mDecoder->pixelFormat;
    }
    clip.PixelAspect(mAspectNum, mAspectDen);
    mWidth = clip.mWidth;
    mHeight = clip.mHeight;
    mPixelFormat = clip.mPixelFormat;
    mKind = clip.mKind;
    mFrameBytes = clip.mFrameBytes;
    mFieldsDoubled = clip.mFieldsDoubled;
    mTicksPerFrame = clip.mTicksPerFrame;
    mClip = &clip;
    mQueue = CreateDecodeQueue(mWorkSuite);
    // This comes last so that Ready turns true only once the rest is in place. A clip whose own
    // key is -1 never becomes ready.
    mFileKey = clip.mFileKey;
}

P2FrameRequest AsyncP2In::MakeRequest(const ImportGetFrameRequest& request, bool doubled) const
{
    P2FrameRequest r;
    const int64_t frame = mTicksPerFrame > 0 ? request.time / mTicksPerFrame : 0;
    // Segment positions of a fields-doubled clip count two units a frame. With segments covering
    // units 0 to 49 and 50 to 99, frame 30 becomes unit 60 and selects the second.
    const int64_t unit = doubled && mFieldsDoubled ? frame * 2 : frame;
    // The first segment is the default. A lone segment is used without a range check, since its
    // length may be negative, meaning not known; a unit outside all segments also falls back to
    // it.
    OpenSegment* segment = mSegments.empty() ? nullptr : mSegments.front().get();
    if (mSegments.size() > 1)
        for (const auto& s : mSegments)
            if (unit >= s->clip.firstFrame && unit < s->clip.firstFrame + s->clip.length) {
                segment = s.get();
                break;
            }
    r.segment = segment;
    r.frame = int32_t(frame);
    r.cache = mCacheSuite;
    r.creator = mCreatorSuite;
    r.vovi = mVOviSuite;
    r.fileKey = mFileKey;
    r.streamIndex = mStreamIndex;
    r.decoder = mDecoder;
    r.aspectNum = mAspectNum ? mAspectNum : 1;
    r.aspectDen = mAspectDen ? mAspectDen : 1;
    r.width = mWidth;
    r.height = mHeight;
    r.fullSize = true;
    // Only the first requested format is considered, and half size is offered only when there is a
    // decoder. For a 1920x1080 clip a first format of 960x540 selects the smaller decode; other
    // sizes get the full picture.
    if (mDecoder && request.formats && request.formatCount > 0 && request.formats[0].width == mWidth / 2 &&
        request.formats[0].height == mHeight / 2) {
        r.width = mWidth / 2;
        r.height = mHeight / 2;
        r.fullSize = false;
    }
    r.pixelFormat = mPixelFormat;
    r.kind = mKind;
    r.frameBytes = mFrameBytes;
    r.clipLock = mClipLock;
    r.fieldsDoubled = mFieldsDoubled;
    r.importer = request.privateData;
    return r;
}

int32_t AsyncP2In::QueueRead(const ImportGetFrameRequest& request)
{
    // Entry catches this exception and reports a bad file.
    if (!mQueue)
        throw QDR::NullInterfaceException();
    mQueue->Enqueue(MakeRequest(request, true));
    return 0;
}

int32_t AsyncP2In::CancelRead(const ImportGetFrameRequest& request)
{
    if (!mQueue)
        throw QDR::NullInterfaceException();
    mQueue->CancelRequest(MakeRequest(request, false));
    return 0;
}

int32_t AsyncP2In::CancelAll()
{
    if (mQueue)
        for (const auto& s : mSegments)
            mQueue->FlushClip(s->videoSource);
    return 0;
}

int32_t AsyncP2In::LookUpCache(const ImportAsyncOperationRecord& record)
{
    const auto* entries = reinterpret_cast<const CwlVOviCacheFormat*>(record.formats);
    // Without a decoder the list is checked before the cache is asked. A zero width, height or
    // pixel format in an entry matches anything, and one matching entry is enough. With a decoder
    // the check is skipped, because half-size frames may be cached too.
    if (!mDecoder && record.formatCount > 0 && entries) {
        bool match = false;
        for (int32_t i = 0; i < record.formatCount && !match; ++i) {
            const CwlVOviCacheFormat& e = entries[i];
            match = (e.width == 0 || e.width == mWidth) && (e.height == 0 || e.height == mHeight) &&
                    (e.pixelFormat == 0 || e.pixelFormat == mPixelFormat);
        }
        if (!match)
            return kImportResultUnsupported;
    }
    if (!mCacheSuite || !mCacheSuite->FindFrame)
        return kImportResultUnsupported;
    const int64_t frame = mTicksPerFrame > 0 ? record.time / mTicksPerFrame : 0;
    // A negative answer from the cache means no frame was found. It is reported as unsupported,
    // the same result as for a missing suite or a format that does not match.
    return mCacheSuite->FindFrame(mFileKey, mStreamIndex, frame, record.formatCount, entries, record.outFrame, 0, 0) < 0
               ? kImportResultUnsupported
               : 0;
}

int32_t AsyncP2In::Entry(int32_t operation, void* record)
{
    if (operation < 0 || operation > kImportAsyncDispose || !record)
        return 0;
    try {
        // For disposal the record is the importer itself. This runs before the Ready test so that
        // an importer whose Initialize failed can still be freed.
        if (operation == kImportAsyncDispose) {
            delete static_cast<AsyncP2In*>(static_cast<Importer::AsyncImporter*>(static_cast<void*>(record)));
            return 0;
        }
        AsyncP2In* self;
        // A flush also passes the importer directly, while the other operations carry it in a
        // field of their record. The cast goes through AsyncImporter because that is the type
        // behind the host's pointer.
        if (operation == kImportAsyncFlush)
            self = static_cast<AsyncP2In*>(static_cast<Importer::AsyncImporter*>(record));
        else
            self = static_cast<AsyncP2In*>(
                reinterpret_cast<Importer::AsyncImporter*>(static_cast<ImportAsyncOperationRecord*>(record)->importer));
        if (!self)
            return kImportResultBadFile;
        if (!self->Ready())
            return kImportResultBadFile;
        switch (operation) {
        case kImportAsyncRequestFrame: return self->QueueRead(static_cast<ImportAsyncRequestRecord*>(record)->request);
        case kImportAsyncCancel: return self->CancelRead(static_cast<ImportAsyncRequestRecord*>(record)->request);
        case kImportAsyncFlush: return self->CancelAll();
        case kImportAsyncGetCachedFrame: return self->LookUpCache(*static_cast<ImportAsyncOperationRecord*>(record));
        default: return 0;
        }
    } catch (...) {
        return kImportResultBadFile;
    }
}

} // namespace P2In
