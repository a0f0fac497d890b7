/*
 * Opens a media file through the importer factory and either renders one frame of it or reports
 * the size and pixel aspect ratio of its video. Both paths start in Open, which fills the media
 * info, private data and options. The render path then goes from info to media, from media to its
 * video source, and hands that source to a frame renderer. Negative results are passed back or
 * turned into a no-video result, while a missing interface is thrown as an exception, so callers
 * must handle both.
 */
#include "effecthost/MediaFileFrames.h"

#include "BE/Media.h"
#include "IngestHost/Catalogue.h"
#include "IngestHost/ImporterFactory.h"
#include "Kvx/MediaTypes.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "VisionRender/VisionRender.h"
#include "qelcore/Error.h"
#include "qelmediatypes/FrameRate.h"

namespace Zq {
namespace {
constexpr char kSource[] = "MediaFileFrames";

QDR::InterfaceRef<IImporterFactory> Importers()
{
    // The query can yield null, so it is checked here once and Open can call through the result
    // directly.
    auto factory = QDR::QueryInterfaceRef<IImporterFactory>(ImporterFactory::Create());
    if (!factory)
        throw QDR::NullInterfaceException();
    return factory;
}

QDR::Result Open(const zereviz::UTF16String& path, const BE::FrameRect& rect, qelmediatypes::PixelAspectRatio par,
                 BE::Deprecated::IMediaInfoRef& info, Kvx::BinaryData& data, PropertyTextMap& options)
{
    // The call needs somewhere to write this flag, but its value is dropped and callers of Open
    // never learn it.
    bool pending = false;
    return Importers()->OpenFile(path, qelmediatypes::kFrameRate_VideoNTSC, qelmediatypes::kFrameRate_Audio32000, rect,
                                 par, false, pending, info, data, options, true);
}
} // namespace

QDR::Result RenderFrameFromFile(const zereviz::UTF16String& path, qelmediatypes::TickTime time,
                                const QDR::ParamRect<CRect>& rect, qelmediatypes::PixelAspectRatio par,
                                FK::VideoFrameRef& outFrame)
{
    return RenderFrameFromFileWithPixelFormats(path, time, rect, par, {Kvx::kPixelFormat_BGRA_4444_8u}, outFrame);
}

QDR::Result RenderFrameFromFileWithPixelFormats(const zereviz::UTF16String& path, qelmediatypes::TickTime time,
                                                const QDR::ParamRect<CRect>& rect, qelmediatypes::PixelAspectRatio par,
                                                const std::vector<qelmediatypes::PixelFormat>& formats,
                                                FK::VideoFrameRef& outFrame)
{
    // Both checks come before the file is opened. Zero is an accepted time, while a ratio needs
    // both terms above zero, so 0/1 and 1/0 are equally refused.
    zereviz::config::CheckInputContract(time >= qelmediatypes::kTime_Zero, "inTime >= qelmediatypes::kTime_Zero",
                                        kSource, 1);
    zereviz::config::CheckInputContract(par.GetNumerator() > 0 && par.GetDenominator() > 0,
                                        "inPixelAspectRatio.GetNumerator() > 0 && "
                                        "inPixelAspectRatio.GetDenominator() > 0",
                                        kSource, 2);
    const BE::FrameRect frame(rect.left, rect.top, rect.right, rect.bottom);
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    PropertyTextMap options;
    // Failure means below zero. Zero and positive results both continue, here and at the later
    // tests.
    if (const QDR::Result r = Open(path, frame, par, info, data, options); r < 0)
        return r;
    if (!info)
        throw QDR::NullInterfaceException();
    // The media of the file's first video stream.
    int32_t stream = 0;
    // The search stops at the first match, so with streams audio, video, video it picks 1. With no
    // video stream the index stays 0 and the media is still created.
    for (uint32_t s = 0; s < info->GetStreamCount(); ++s)
        if (info->GetStreamMediaType(s) == BE::kMediaType_Video) {
            stream = int32_t(s);
            break;
        }
    BE::IMediaRef media;
    const QDR::Result made = BE::Deprecated::MediaFactory::CreateFileMedia(
        info, data, options, qelmediatypes::kFrameRate_VideoNTSC, false, true, -1, stream, media);
    if (made < 0)
        return made;
    if (!media)
        throw QDR::NullInterfaceException();
    BE::IVideoSourceRef video = media->GetVideoSource();
    // Media without a video source ends here with a non-negative result and outFrame not written,
    // so the result alone does not tell a caller that a frame exists.
    if (!video)
        return made;
    qelmediatypes::FrameRate rate = video->GetFrameRate();
    // A source that reports a zero rate is asked for its frame at the NTSC rate instead.
    if (rate == qelmediatypes::kFrameRate_Zero)
        rate = qelmediatypes::kFrameRate_VideoNTSC;
    auto renderer = QDR::CreateClassInstanceRef<IFrameRenderer>(kFrameRendererClassID);
    if (!renderer)
        throw QDR::NullInterfaceException();
    renderer->SetFrameRect(frame, par);
    renderer->SetOptionB(0);
    bool deferred = false;
    // The stream's own formats when the caller names none.
    return renderer->RequestFrame(time, rate, BE::ObjectRef(static_cast<QDR::QDRUnknown*>(video.Get())), formats, 1,
                                  910, nullptr, outFrame, deferred);
}

QDR::Result GetFileVideoBounds(const zereviz::UTF16String& path, int32_t& width, int32_t& height,
                               qelmediatypes::PixelAspectRatio& par)
{
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    PropertyTextMap options;
    // The 640 x 480 rectangle and square pixels merely satisfy the open call. The reported values
    // come from the stream's own info further down.
    const QDR::Result r =
        Open(path, BE::FrameRect(0, 0, 640, 480), qelmediatypes::kPixelAspectRatio_Square, info, data, options);
    if (r < 0)
        return r;
    if (!info)
        throw QDR::NullInterfaceException();
    BE::IImporterInstanceRef importer = info->GetImporterInstance();
    // A null importer skips the loop and ends as no video.
    for (uint32_t s = 0; importer && s < info->GetStreamCount(); ++s) {
        if (info->GetStreamMediaType(s) != BE::kMediaType_Video)
            continue;
        BE::VideoStreamInfo vi;
        // The first video stream decides: if its info can't be read, later streams are not tried.
        if (importer->GetVideoInfo(s, vi) < 0)
            return kResultNoVideo;
        // Bounds need not start at zero: left 10 and right 650 give 640. The three outputs are
        // written together, on success alone.
        width = vi.bounds.right - vi.bounds.left;
        height = vi.bounds.bottom - vi.bounds.top;
        par = vi.pixelAspectRatio;
        return r;
    }
    return kResultNoVideo;
}

} // namespace Zq
