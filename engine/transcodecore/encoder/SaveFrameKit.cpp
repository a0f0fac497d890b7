// Still-frame saving through the exporter host.
#include "transcodecore/SaveFrameKit.h"

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "VisionRender/VisionRender.h"
#include "plugloader/SDKConversions.h"
#include "transcodecore/MediaHelpers.h"
#include "writerhost/Exporter.h"
#include "writerhost/ExporterParams.h"

namespace TranscodeCore {

namespace {

constexpr uint32_t kFileTypeTIFF = 0x54494646; // 'TIFF'
constexpr uint32_t kClassAny = 0x3F3F3F3F;     // '????'
// The bitmap source's name; nothing reads it back.
constexpr char16_t kStillMediaName[] = u"QVT Still Frame";

template <class T>
T Need(T ref)
{
    if (!ref)
        throw QDR::NullInterfaceException();
    return ref;
}

template <class V>
QDR::Result SetParam(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container, const zereviz::UTF16String& id,
                     V value)
{
    QDR::InterfaceRef<Kvx::IExporterParam> param;
    Need(container)->FindParam(param, id, true);
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param.Get_NoThrow());
    if (!editor)
        return kResultParamNotFound;
    Kvx::ParamValue<V> holder(value);
    editor->SetValue(&holder);
    return QDR::kSuccess;
}

} // namespace

QDR::Result SetInt32Param(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                          const zereviz::UTF16String& identifier, int32_t value)
{
    return SetParam(container, identifier, value);
}

QDR::Result SetBoolParam(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                         const zereviz::UTF16String& identifier, bool value)
{
    return SetParam(container, identifier, value);
}

QDR::Result SetPointParam(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                          const zereviz::UTF16String& identifier, int32_t x, int32_t y)
{
    return SetParam(container, identifier, Zq::ParamPoint(x, y));
}

int SaveFrameKit(const QDR::InterfaceRef<Kvx::IFrameKit>& frame, const zereviz::UTF16String& path)
{
    if (!frame)
        return kResultSaveFrameFailed;
    auto media = Zq::CreateBitmapMedia(frame, nullptr, kStillMediaName);
    if (!media)
        return kResultSaveFrameFailed;
    BE::ISequenceRef sequence;
    if (CreateSequenceFromMediaInfo(media, Kvx::BinaryData(), sequence) < 0 || !sequence)
        return kResultSaveFrameFailed;

    auto factory = QDR::CreateClassInstanceRef<Zq::IExporterFactory>(kExporterFactoryClassID);
    auto containers =
        QDR::CreateClassInstanceRef<Kvx::IExporterParamContainerFactory>(kExporterParamContainerFactoryClassID);
    Need(containers);
    QDR::InterfaceRef<Kvx::IExporterParamContainer> container;
    containers->CreateContainer(container);
    Need(factory);

    Zq::IExporterRef session;
    factory->CreateExporter(
        session,
        QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(sequence->GetTrackGroup(Kvx::kMediaType_Video).Get_NoThrow()),
        QDR::QueryInterfaceRef<BE::IAudioGenerator>(sequence->GetTrackGroup(Kvx::kMediaType_Audio).Get_NoThrow()),
        QDR::QueryInterfaceRef<QDR::QDRUnknown>(sequence.Get_NoThrow()), kFileTypeTIFF, kClassAny, container, true,
        false);
    if (!session)
        return kResultSaveFrameFailed;

    session->GenerateDefaultParams(container);
    // A TIFF exporter without one of these still exports.
    const Kvx::FrameRect bounds = frame->GetBounds();
    const qelmediatypes::PixelAspectRatio par = frame->GetPixelAspectRatio();
    SetInt32Param(container, u"KSTVVideoWidth", bounds.right - bounds.left);
    SetInt32Param(container, u"KSTVVideoHeight", bounds.bottom - bounds.top);
    SetInt32Param(container, u"KSTVVideoFieldType", Zq::BEToSDKFieldType(frame->GetFieldType()));
    SetPointParam(container, u"KSTVVideoAspect", int32_t(par.GetNumerator()), int32_t(par.GetDenominator()));
    SetBoolParam(container, u"KSTVStillSequence", false);

    session->BeginInstance(path, qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    session->SetParamContainer(container);
    session->PostProcessParams(true, false);
    if (!session->Start())
        return kResultSaveFrameFailed;
    // A single-frame export runs inside Start, which answers true whatever
    // it wrote: only the session's result tells whether the file exists.
    while (!session->IsComplete())
        session->WaitForCompletion(1000);
    return session->GetResult() < 0 ? kResultSaveFrameFailed : 0;
}

} // namespace TranscodeCore
