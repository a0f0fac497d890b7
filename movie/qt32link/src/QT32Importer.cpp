// The import and trim exports and the importer object: the client's
// asynchronous movie operations turned into calls that wait at a two-party
// rendezvous.
#include <algorithm>
#include <atomic>

#include "QDR/Exceptions.h"
#include "qelcore/Threads.h"
#include "qt32link/QT32Link.h"

namespace QT32Link {

namespace {

using zereviz::utility::Guid;
using zereviz::threads::SyncPoint;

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
        // Shared, so the party that wakes last never finds it gone.
        auto rendezvous = std::make_shared<SyncPoint>(2);
        int32_t result = 0;
        auto completion = [&frame, &result, rendezvous](QDR::InterfaceRef<QDR::QDRUnknown> delivered,
                                                         int32_t value) {
            frame = std::move(delivered);
            result = value;
            rendezvous->Wait();
        };
        if (!client()->GetMovieVideo(mMovieIdentifier, a, format, b, c, completion, Guid::CreateUnique()))
            return -1;
        rendezvous->Wait();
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
        // Shared, so the party that wakes last never finds it gone.
        auto rendezvous = std::make_shared<SyncPoint>(2);
        // The client calls this at most once per request, so it never writes
        // after this call has returned.
        auto completion = [&samples, rendezvous](int32_t count, const float* data) {
            if (count > 0 && data)
                samples.assign(data, data + count);
            rendezvous->Wait();
        };
        if (client()->GetMovieAudio(mMovieIdentifier, completion))
            rendezvous->Wait();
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

}  // namespace

int32_t ImportFile(const zereviz::UTF16String& path, bool flag1, bool flag2, bool flag3,
                   QDR::InterfaceRef<IQT32Importer>& importer)
{
    QDR::InterfaceRef<IQT32Link> client = Create();
    importer = QDR::InterfaceRef<IQT32Importer>();
    // Shared, so the party that wakes last never finds it gone.
    auto rendezvous = std::make_shared<SyncPoint>(2);
    QT32Service::OpenMovieFromFileResult opened;
    auto completion = [&opened, rendezvous](const QT32Service::OpenMovieFromFileResult& result) {
        opened.MovieIdentifier = result.MovieIdentifier;
        opened.ImporterSDKErrorResult = result.ImporterSDKErrorResult;
        opened.MovieProperties = result.MovieProperties;
        rendezvous->Wait();
    };
    if (!client)
        throw QDR::NullInterfaceException();
    if (!client->OpenMovieFromFile(path, flag1, flag2, flag3, completion))
        return 5;
    rendezvous->Wait();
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
    // Shared, so the party that wakes last never finds it gone.
    auto rendezvous = std::make_shared<SyncPoint>(2);
    int32_t result = 0;
    auto completion = [&result, rendezvous](int32_t value) {
        result = value;
        rendezvous->Wait();
    };
    if (!client)
        throw QDR::NullInterfaceException();
    if (client->TrimMovie(params, completion))
        rendezvous->Wait();
    else
        result = 13;
    return result;
}

}  // namespace QT32Link
