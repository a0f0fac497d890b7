// The import and trim exports and the importer object: the client's
// asynchronous movie operations turned into calls that wait for their
// completion, each within the server wait limit.
#include <algorithm>
#include <atomic>
#include <memory>

#include "QDR/Exceptions.h"
#include "ServerWait.h"
#include "hotlink/BinaryDataNotification.h"
#include "qt32link/QT32Link.h"

namespace QT32Link {

namespace {

using zereviz::utility::Guid;

// A server that stops or hangs after accepting a request must not hold its
// caller for ever; a movie operation takes seconds, a trim minutes.
std::atomic<int64_t> gWaitLimitMs{10 * 60 * 1000};
constexpr int64_t kTrimWaitFactor = 6;

class QT32Importer final : public IQT32Importer {
public:
    QT32Importer(const QT32Service::MovieProperties& properties, const Guid& movie, QDR::InterfaceRef<IQT32Link> client)
        : mProperties(properties), mMovieIdentifier(movie), mClient(std::move(client))
    {
    }

    ~QT32Importer() override
    {
        // Each importer closes its own movie once.
        if (mClient)
            mClient->CloseMovie(mMovieIdentifier);
    }

    uint32_t AddRef() override { return uint32_t(++mRefCount); }
    uint32_t Release() override
    {
        const int32_t count = --mRefCount;
        if (count == 0)
            delete this;
        return uint32_t(count);
    }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (iid == IQT32Importer::kIID || iid == QDR::QDRUnknown::kIID) {
            *out = static_cast<IQT32Importer*>(this);
            AddRef();
            return QDR::kSuccess;
        }
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    QDR::InterfaceRef<QDR::QDRUnknown> GetRef() override { return QDR::InterfaceRef<QDR::QDRUnknown>(this); }

    void QuietMovie() override { client()->QuietMovie(mMovieIdentifier); }
    void UnquietMovie() override { client()->UnquietMovie(mMovieIdentifier); }
    const QT32Service::MovieVideoProperties& GetVideoProperties() override { return mProperties.Video; }
    const QT32Service::MovieAudioProperties& GetAudioProperties() override { return mProperties.Audio; }
    const QT32Service::MovieTimecodeProperties& GetTimecodeProperties() override { return mProperties.Timecode; }

    int32_t GetFrame(int32_t a, qelmediatypes::PixelFormat format, int32_t b, int32_t c,
                     QDR::InterfaceRef<QDR::QDRUnknown>& frame) override
    {
        frame = QDR::InterfaceRef<QDR::QDRUnknown>();
        // Shared, so a completion that comes after the caller gave up finds it.
        auto wait = std::make_shared<ServerWait>();
        int32_t result = 0;
        auto completion = [&frame, &result, wait](QDR::InterfaceRef<QDR::QDRUnknown> delivered, int32_t value) {
            wait->Deliver([&] {
                frame = std::move(delivered);
                result = value;
            });
        };
        const Guid request = Guid::CreateUnique();
        if (!client()->GetMovieVideo(mMovieIdentifier, a, format, b, c, completion, request))
            return -1;
        if (!wait->Await(ServerWaitLimit())) {
            // Nothing of this request is kept: neither its entry nor its socket.
            client()->CancelMovieVideo(mMovieIdentifier, request);
            hotlink::CancelAllOutstandingNotifications(request);
            return kResultWaitTimedOut;
        }
        return result;
    }

    bool GetFrameAsync(int32_t a, qelmediatypes::PixelFormat format, int32_t b, int32_t c,
                       MovieFrameCallback completion, const Guid& request) override
    {
        return client()->GetMovieVideo(mMovieIdentifier, a, format, b, c, std::move(completion), request);
    }

    bool CancelFrame(const Guid& request) override { return client()->CancelMovieVideo(mMovieIdentifier, request); }

    void GetAudio(std::vector<float>& samples) override
    {
        // Shared, so a completion that comes after the caller gave up finds
        // it and writes nothing; the samples are copied while they are valid.
        auto wait = std::make_shared<ServerWait>();
        auto completion = [&samples, wait](int32_t count, const float* data) {
            wait->Deliver([&] {
                if (count > 0 && data)
                    samples.assign(data, data + count);
            });
        };
        // A block that does not come within the limit leaves the vector as it was.
        if (client()->GetMovieAudio(mMovieIdentifier, completion))
            wait->Await(ServerWaitLimit());
    }

    void RestartAudio() override { client()->RestartMovieAudio(mMovieIdentifier); }
    Guid GetMovieIdentifier() override { return mMovieIdentifier; }

private:
    IQT32Link* client()
    {
        if (!mClient)
            throw QDR::NullInterfaceException();
        return mClient.Get();
    }

    std::atomic<int32_t> mRefCount{0};
    const QT32Service::MovieProperties mProperties;
    const Guid mMovieIdentifier;
    QDR::InterfaceRef<IQT32Link> mClient;
};

} // namespace

int32_t ImportFile(const zereviz::UTF16String& path, bool flag1, bool flag2, bool flag3,
                   QDR::InterfaceRef<IQT32Importer>& importer)
{
    QDR::InterfaceRef<IQT32Link> client = Create();
    importer = QDR::InterfaceRef<IQT32Importer>();
    // Shared, so a completion that comes after the caller gave up finds it.
    auto wait = std::make_shared<ServerWait>();
    QT32Service::OpenMovieFromFileResult opened;
    auto completion = [&opened, wait](const QT32Service::OpenMovieFromFileResult& result) {
        wait->Deliver([&] {
            opened.MovieIdentifier = result.MovieIdentifier;
            opened.ImporterSDKErrorResult = result.ImporterSDKErrorResult;
            opened.MovieProperties = result.MovieProperties;
        });
    };
    if (!client)
        throw QDR::NullInterfaceException();
    if (!client->OpenMovieFromFile(path, flag1, flag2, flag3, completion))
        return 5;
    if (!wait->Await(ServerWaitLimit()))
        return kResultWaitTimedOut;
    if (opened.ImporterSDKErrorResult != 0)
        return opened.ImporterSDKErrorResult;
    auto* made = new QT32Importer(opened.MovieProperties, opened.MovieIdentifier, client);
    made->AddRef();
    void* out = nullptr;
    if (made->QueryInterface(IQT32Importer::kIID, &out) == QDR::kSuccess)
        importer.Attach(static_cast<IQT32Importer*>(out));
    made->Release();
    return 0;
}

int32_t TrimFile(const QT32Service::TrimMovieParams& params)
{
    QDR::InterfaceRef<IQT32Link> client = Create();
    // Shared, so a completion that comes after the caller gave up finds it.
    auto wait = std::make_shared<ServerWait>();
    int32_t result = 0;
    auto completion = [&result, wait](int32_t value) { wait->Deliver([&] { result = value; }); };
    if (!client)
        throw QDR::NullInterfaceException();
    if (!client->TrimMovie(params, completion))
        return 13;
    if (!wait->Await(ServerWaitLimit() * kTrimWaitFactor))
        return kResultWaitTimedOut;
    return result;
}

void SetServerWaitLimit(std::chrono::milliseconds limit) { gWaitLimitMs = std::max<int64_t>(limit.count(), 1); }

std::chrono::milliseconds ServerWaitLimit() { return std::chrono::milliseconds(gWaitLimitMs.load()); }

} // namespace QT32Link
