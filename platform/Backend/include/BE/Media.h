// Media, master clips and clips. Media are views over an importer instance
// that the importer host supplies (IImporterInstance and IMediaInfo are
// implemented there); the model adds interpretation (frame rate, pixel
// aspect, fields, alpha, pulldown) as undoable actions.
#pragma once

#include <map>
#include <vector>

#include "BE/Marker.h"
#include "BE/VideoFilter.h"
#include "Kvx/BinaryData.h"
#include "Kvx/MediaTypes.h"
#include "QDR/Message.h"
#include "QDR/Params.h"

namespace BE {

using FrameRect = QDR::ParamRect<>;
using MediaType = Kvx::MediaType;
inline constexpr MediaType kMediaType_Video = Kvx::kMediaType_Video;
inline constexpr MediaType kMediaType_Audio = Kvx::kMediaType_Audio;

class ISequence;
class IMasterClip;

// One video stream as the importer describes it.
struct VideoStreamInfo {
    FrameRate frameRate;
    FrameRect bounds;
    qelmediatypes::PixelAspectRatio pixelAspectRatio = qelmediatypes::kPixelAspectRatio_Square;
    qelmediatypes::FieldType fieldType = qelmediatypes::kFieldType_Progressive;
    qelmediatypes::TickTime duration;
    bool isStill = false;
    bool isStillSequence = false;
    bool hasAlpha = false;
    // Where the media's own time line starts (its first timecode, say).
    qelmediatypes::TickTime startTime = qelmediatypes::kTime_Zero;
    // The stream carries 24p pulldown that can be removed.
    bool pulldownRemovable = false;
    // Proxy files stand in for the stream.
    bool hasProxies = false;
};

struct AudioStreamInfo {
    FrameRate sampleRate;
    Kvx::AudioChannelType channelType = Kvx::kAudioChannelType_Stereo;
    qelmediatypes::TickTime duration;
};

// An open importer: the streams of one file or synthetic source. The
// importer host implements it.
class IImporterInstance : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IImporterInstance;
    virtual uint32_t GetStreamCount() = 0;                                                                    // 4
    virtual MediaType GetStreamMediaType(uint32_t stream) = 0;                                                // 5
    virtual QDR::Result GetVideoInfo(uint32_t stream, VideoStreamInfo& out) = 0;                              // 6
    virtual QDR::Result GetAudioInfo(uint32_t stream, AudioStreamInfo& out) = 0;                              // 7
    virtual QDR::Result GetVideoFrame(uint32_t stream, qelmediatypes::TickTime time, VideoFrameRef& out) = 0; // 8
    // Fills `frames` samples of every channel, 32-bit float, from `start`
    // at the stream's own rate; silence past the end.
    virtual QDR::Result GetAudioSamples(uint32_t stream, qelmediatypes::TickTime start, uint32_t frames,
                                        float* const* channels) = 0; // 9
};
using IImporterInstanceRef = QDR::InterfaceRef<IImporterInstance>;

namespace Deprecated {
// What the importer host knows of one opened source. It also answers
// IMediaInfoXMP when the source carries XMP.
class IMediaInfo : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMediaInfo;
    virtual zereviz::UTF16String GetPath() = 0;                // 4
    virtual uint32_t GetStreamCount() = 0;                     // 5
    virtual MediaType GetStreamMediaType(uint32_t stream) = 0; // 6
    virtual IImporterInstanceRef GetImporterInstance() = 0;    // 7
    // True while the importer host is still opening the source; a
    // MediaInfoChangedMessage follows when it is done.
    virtual bool IsPending() = 0; // 8
    // The station on which this information announces its changes
    // (MediaInfoChangedMessage); the no-station value when it has none.
    virtual QDR::ImmutableString GetStationName() { return {}; } // 9
};
using IMediaInfoRef = QDR::InterfaceRef<IMediaInfo>;
} // namespace Deprecated

// The XMP face of media information: the file's packet from the packet read
// at open time.
class IMediaInfoXMP : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMediaInfoXMP;
    virtual QDR::Result GetXMP(const Kvx::BinaryData& openPacket, int32_t reserved1, int32_t reserved2,
                               Kvx::BinaryData& outPacket) = 0; // 4
};

// Broadcast on kMediaInfoStation when a pending source finished opening or
// its information changed.
class MediaInfoChangedMessage : public QDR::MessageImpl<MediaInfoChangedMessage> {
public:
    MediaInfoChangedMessage() = default;
    explicit MediaInfoChangedMessage(zereviz::UTF16String path) : mPath(std::move(path)) {}
    const zereviz::UTF16String& GetPath() const { return mPath; }

private:
    zereviz::UTF16String mPath;
};
inline constexpr char kMediaInfoStation[] = "BE.MediaInfoStation";

// The video of one media with its interpretation.
class IVideoSource : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoSource;
    // The rate the media plays at: the override when set, else the original
    // (four fifths of it with pulldown removal).
    virtual FrameRate GetFrameRate() = 0;                                                                       // 4
    virtual FrameRate GetOriginalFrameRate() = 0;                                                               // 5
    virtual FrameRect GetFrameBounds() = 0;                                                                     // 6
    virtual qelmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0;                                          // 7
    virtual qelmediatypes::FieldType GetFieldType() = 0;                                                        // 8
    virtual qelmediatypes::TickTime GetDuration() = 0;                                                          // 9
    virtual bool IsStill() = 0;                                                                                 // 10
    virtual bool IsStillSequence() = 0;                                                                         // 11
    virtual bool GetRemovePulldown() = 0;                                                                       // 12
    virtual bool GetIgnoreAlpha() = 0;                                                                          // 13
    virtual bool GetInvertAlpha() = 0;                                                                          // 14
    virtual IActionRef CreateSetRemovePulldownAction(bool on) = 0;                                              // 15
    virtual IActionRef CreateSetFrameRateAction(bool override, FrameRate rate) = 0;                             // 16
    virtual IActionRef CreateSetPixelAspectRatioAction(bool override, qelmediatypes::PixelAspectRatio par) = 0; // 17
    virtual IActionRef CreateSetFieldTypeAction(bool override, qelmediatypes::FieldType fieldType) = 0;         // 18
    virtual IActionRef CreateSetIgnoreAlphaAction(bool on) = 0;                                                 // 19
    virtual IActionRef CreateSetInvertAlphaAction(bool on) = 0;                                                 // 20
    // The frame at a media time, from the importer.
    virtual QDR::Result GetFrame(qelmediatypes::TickTime time, VideoFrameRef& out) = 0; // 21
};
using IVideoSourceRef = QDR::InterfaceRef<IVideoSource>;

class IAudioSource : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioSource;
    virtual FrameRate GetFrameRate() = 0;                                                                       // 4
    virtual Kvx::AudioChannelType GetChannelType() = 0;                                                         // 5
    virtual qelmediatypes::TickTime GetDuration() = 0;                                                          // 6
    virtual IActionRef CreateSetFrameRateAction(bool override, FrameRate rate) = 0;                             // 7
    virtual QDR::Result GetSamples(qelmediatypes::TickTime start, uint32_t frames, float* const* channels) = 0; // 8
};
using IAudioSourceRef = QDR::InterfaceRef<IAudioSource>;

// How a video stream is read: what the file says and what overrides it,
// each override with its flag. The video source answers it.
class IVideoStreamInterpretation : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoStreamInterpretation;
    virtual bool IsPixelAspectRatioOverridden() = 0;                             // 4
    virtual qelmediatypes::PixelAspectRatio GetFilePixelAspectRatio() = 0;       // 5
    virtual qelmediatypes::PixelAspectRatio GetOverridingPixelAspectRatio() = 0; // 6
    virtual bool IsFieldTypeOverridden() = 0;                                    // 7
    virtual qelmediatypes::FieldType GetFileFieldType() = 0;                     // 8
    virtual qelmediatypes::FieldType GetOverridingFieldType() = 0;               // 9
    virtual bool IsPulldownRemoved() = 0;                                        // 10
    virtual bool IsPulldownRemovable() = 0;                                      // 11
    virtual bool IsAlphaIgnored() = 0;                                           // 12
    virtual bool IsAlphaInverted() = 0;                                          // 13
};

// The frame-rate half of a video stream's interpretation.
class IFrameRateInterpretation : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IFrameRateInterpretation;
    virtual bool IsFrameRateOverridden() = 0;       // 4
    virtual FrameRate GetFileFrameRate() = 0;       // 5
    virtual FrameRate GetOverridingFrameRate() = 0; // 6
};

namespace Deprecated {
// A media as a whole. In this model a media is one stream of its source,
// so the stream it reports is its own, for its own media type.
class IMedia : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IDeprecatedMedia;
    // The stream (a video or audio source object); empty for another type.
    virtual ObjectRef GetStream(MediaType type) = 0; // 4
    // One picture, not a sequence of them.
    virtual bool IsStillImage() = 0; // 5
    // Whether the frame rate may be reinterpreted: moving video only.
    virtual bool IsFrameRateChangeable() = 0;               // 6
    virtual qelmediatypes::TickTime GetMediaDuration() = 0; // 7
};
} // namespace Deprecated

// What a clip plays, for one media type.
class IContent : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IContent;
    virtual bool HasProxies() = 0; // 4
};
using IContentRef = QDR::InterfaceRef<IContent>;

// One stream of an opened source. It also answers Deprecated::IMedia.
class IMedia : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMedia;
    virtual qelmediatypes::TickTime GetDuration() = 0;    // 4
    virtual zereviz::UTF16String GetPath() = 0;           // 5
    virtual Deprecated::IMediaInfoRef GetMediaInfo() = 0; // 6
    virtual uint32_t GetStreamIndex() = 0;                // 7
    virtual MediaType GetMediaType() = 0;                 // 8
    virtual IVideoSourceRef GetVideoSource() = 0;         // 9  empty for audio
    virtual IAudioSourceRef GetAudioSource() = 0;         // 10 empty for video
    // The media's renderable of a type: it answers IVideoSegmentProvider or
    // IAudioGenerator (and IAudioRenderable); empty for the other type.
    virtual ObjectRef GetSource(MediaType type) = 0; // 11
    // True while the importer host has not finished opening the source.
    virtual bool IsPending() = 0;                // 12
    virtual const Kvx::BinaryData& GetXMP() = 0; // 13
    // The importer's own object behind the media, for the importer host's
    // further faces (stream status, source metadata).
    virtual IImporterInstanceRef GetImporterInstance() = 0; // 14
    // The media's start time: the video stream's `startTime`, zero for audio.
    virtual qelmediatypes::TickTime GetStartTime() = 0; // 15
};
using IMediaRef = QDR::InterfaceRef<IMedia>;

// The clip of one media (or of a sequence) inside a master clip. It also
// answers IContent, IPropertyMap, IMarkerOwner (the master clip's), and for video
// IVideoClipOptions and IVideoSegmentProvider, for audio IAudioGenerator.
class IClip : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IClip;
    virtual MediaType GetMediaType() = 0;                       // 4
    virtual QDR::InterfaceRef<IMasterClip> GetMasterClip() = 0; // 5
    virtual IMediaRef GetMedia() = 0;                           // 6  empty for a sequence clip
    virtual qelmediatypes::TickTime GetStartTime() = 0;         // 7
    virtual qelmediatypes::TickTime GetDuration() = 0;          // 8
};
using IClipRef = QDR::InterfaceRef<IClip>;

// Options of a video clip. Slots 6 to 21 are kept for the numbering the
// callers use.
class IVideoClipOptions : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoClipOptions;
    virtual bool GetFrameBlending() = 0;    // 4
    virtual bool GetScaleToFrameSize() = 0; // 5
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    virtual void Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual void Reserved11() = 0;
    virtual void Reserved12() = 0;
    virtual void Reserved13() = 0;
    virtual void Reserved14() = 0;
    virtual void Reserved15() = 0;
    virtual void Reserved16() = 0;
    virtual void Reserved17() = 0;
    virtual void Reserved18() = 0;
    virtual void Reserved19() = 0;
    virtual void Reserved20() = 0;
    virtual void Reserved21() = 0;
    virtual IActionRef CreateSetFrameBlendingAction(bool on) = 0;    // 22
    virtual IActionRef CreateSetScaleToFrameSizeAction(bool on) = 0; // 23
};

// A master clip: the clips of a source's streams, or one clip of a
// sequence. It also answers IActionExecutor and IMarkerOwner.
class IMasterClip : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMasterClip;
    virtual zereviz::UTF16String GetName() = 0;                                   // 4
    virtual IActionRef CreateSetNameAction(const zereviz::UTF16String& name) = 0; // 5
    virtual bool HasMedia(MediaType type) = 0;                                    // 6
    virtual uint32_t GetClipCount(MediaType type) = 0;                            // 7
    virtual IClipRef GetClip(MediaType type, uint32_t index) = 0;                 // 8
    virtual uint32_t GetMediaCount() = 0;                                         // 9
    virtual IMediaRef GetMedia(uint32_t index) = 0;                               // 10
    virtual qelmediatypes::TickTime GetDuration() = 0;                            // 11
    virtual int32_t GetTimeDisplay() = 0;                                         // 12
};
using IMasterClipRef = QDR::InterfaceRef<IMasterClip>;

// Handed to the factories by callers that make sources; this model keeps it
// with the objects made.
class ISourceFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ISourceFactory;
};
using ISourceFactoryRef = QDR::InterfaceRef<ISourceFactory>;

namespace MasterClipFactory {
// A master clip of the given media, in order; the first media names it.
IMasterClipRef CreateMasterClip(const std::vector<IMediaRef>& media, int32_t timeDisplay);
// A master clip that plays a sequence (a nested sequence).
IMasterClipRef CreateMasterClip(const QDR::InterfaceRef<ISequence>& sequence, ISourceFactoryRef sourceFactory);
} // namespace MasterClipFactory

namespace MasterClipUtils {
// The clip's media at an index; empty past the last.
IMediaRef GetDeprecatedMedia(const IMasterClipRef& clip, uint32_t index = 0);
// The sequence a sequence clip plays; empty for clips of media.
QDR::InterfaceRef<ISequence> GetSequence(const IMasterClipRef& clip);
// What the clip plays: 1 media, 2 a sequence, 0 for no clip.
int32_t GetContentType(const IMasterClipRef& clip);
// The content of the clip's first clip of the type; empty when it has none.
IContentRef GetContent(const IMasterClipRef& clip, MediaType type);
} // namespace MasterClipUtils

namespace Deprecated::MediaFactory {
inline constexpr QDR::Result kResultBadStream = int32_t(0xA0110301);  // no such stream in the source
inline constexpr QDR::Result kResultNoImporter = int32_t(0xA0110302); // the information has no importer
// The media of one stream. `rate` is used for video whose importer gives no
// rate; the flags and `reserved` are accepted for callers that pass them.
QDR::Result CreateFileMedia(const IMediaInfoRef& info, const Kvx::BinaryData& xmp,
                            const std::map<zereviz::UTF16String, zereviz::UTF16String>& properties, FrameRate rate,
                            bool flag1, bool flag2, int32_t reserved, int32_t streamIndex, IMediaRef& outMedia);
} // namespace Deprecated::MediaFactory

} // namespace BE
