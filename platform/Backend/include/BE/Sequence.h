// Sequences, their track groups, tracks and track items, clip track items
// and the selections that insert clips.
//
// A sequence answers ISequence, ISequenceEditing, IActionExecutor (changes,
// undo history, data lock), IMarkerOwner, ISequenceDVDMarkers, IPropertyMap
// (its property set) and IWeakReferenceCapable.
#pragma once

#include <vector>

#include "BE/Component.h"
#include "BE/Audio.h"
#include "BE/Media.h"

namespace BE {

class ITrack;
class ITrackItemSelection;
class ITrackGroup;
using ITrackRef = QDR::InterfaceRef<ITrack>;
using ITrackGroupRef = QDR::InterfaceRef<ITrackGroup>;

// Keys of a sequence's property set: the work area and the edit line, in
// 64-bit ticks.
inline const Key kSequenceWorkInPoint{"MZ.WorkInPoint"};
inline const Key kSequenceWorkOutPoint{"MZ.WorkOutPoint"};
inline const Key kSequenceEditLine{"MZ.EditLine"};

class ISequence : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ISequence;
    virtual zereviz::UTF16String GetName() = 0;                                   // 4
    virtual IActionRef CreateSetNameAction(const zereviz::UTF16String& name) = 0; // 5
    virtual QDR::GUID GetID() = 0;                                                // 6
    // The group of video or audio tracks; empty for another media type.
    virtual ITrackGroupRef GetTrackGroup(MediaType type) = 0;          // 7
    virtual FrameRate GetVideoFrameRate() = 0;                         // 8
    virtual FrameRect GetFrameRect() = 0;                              // 9
    virtual qelmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0; // 10
    virtual qelmediatypes::FieldType GetFieldType() = 0;               // 11
    virtual FrameRate GetAudioFrameRate() = 0;                         // 12
    virtual Kvx::AudioChannelType GetAudioChannelType() = 0;           // 13
    virtual int32_t GetTimeDisplay() = 0;                              // 14
    virtual qelmediatypes::TickTime GetStartTime() = 0;                // 15
    // The end of the last track item of any track: the duration.
    virtual qelmediatypes::TickTime GetEndTime() = 0; // 16
    virtual QDR::Result Reserved17() = 0;
    virtual QDR::Result Reserved18() = 0;
    virtual QDR::Result Reserved19() = 0;
    virtual QDR::Result Reserved20() = 0;
    virtual QDR::Result Reserved21() = 0;
    virtual QDR::Result Reserved22() = 0;
    virtual QDR::Result Reserved23() = 0;
    // A new sequence with the same settings, property set, markers and DVD
    // markers, and copies of the tracks and their items; components are
    // shared with the original. The clone has its own ID and history.
    virtual QDR::InterfaceRef<ISequence> Clone() = 0; // 24
};
using ISequenceRef = QDR::InterfaceRef<ISequence>;

// The tracks of one media type.
class ITrackGroup : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ITrackGroup;
    virtual MediaType GetMediaType() = 0;                    // 4
    virtual uint32_t GetTrackCount() = 0;                    // 5
    virtual ITrackRef GetTrack(uint32_t index) = 0;          // 6
    virtual void GetTracks(std::vector<ITrackRef>& out) = 0; // 7
    virtual qelmediatypes::TickTime GetDuration() = 0;       // 8
};

class IVideoTrackGroup : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoTrackGroup;
    virtual FrameRect GetFrameRect() = 0;                              // 4
    virtual FrameRate GetFrameRate() = 0;                              // 5
    virtual qelmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0; // 6
    virtual qelmediatypes::FieldType GetFieldType() = 0;               // 7
};

class IAudioTrackGroup : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioTrackGroup;
    virtual FrameRate GetFrameRate() = 0;               // 4
    virtual Kvx::AudioChannelType GetChannelType() = 0; // 5
};

// The video segments of a track group or clip, as an export reads them. It
// also answers IActionExecutor, whose slot 18 gives the data lock.
class IVideoSegmentProvider : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoSegmentProvider;
    virtual FrameRect GetFrameRect() = 0;                              // 4
    virtual FrameRate GetFrameRate() = 0;                              // 5
    virtual qelmediatypes::TickTime GetDuration() = 0;                 // 6
    virtual qelmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0; // 7
    virtual qelmediatypes::FieldType GetFieldType() = 0;               // 8
};

class IAudioRenderable;
// The audio of a track group or clip. It also answers IAudioRenderable and
// IActionExecutor.
class IAudioGenerator : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioGenerator;
    virtual QDR::InterfaceRef<IAudioRenderable> GetAudioRenderable() = 0; // 4
    virtual qelmediatypes::TickTime GetDuration() = 0;                    // 5
};

// Kinds of track items.
inline constexpr int32_t kTrackItemType_Empty = 0;
inline constexpr int32_t kTrackItemType_Clip = 1;
// The kinds GetTrackItems lists.
inline constexpr int32_t kTrackItemList_Clips = 0;
inline constexpr int32_t kTrackItemList_All = 1; // clips, the gaps between them and the empty item after the last

// One item of a track: a clip between a start and an end, or an empty span.
class ITrackItem : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ITrackItem;
    virtual qelmediatypes::TickTime GetStart() = 0;    // 4
    virtual qelmediatypes::TickTime GetEnd() = 0;      // 5
    virtual qelmediatypes::TickTime GetDuration() = 0; // 6
    virtual MediaType GetMediaType() = 0;              // 7
    virtual int32_t GetTrackItemType() = 0;            // 8
    // The index of the item's track in its sequence's track group (0 while
    // the item lies on no track).
    virtual int32_t GetTrackIndex() = 0; // 9
};
using ITrackItemRef = QDR::InterfaceRef<ITrackItem>;

class ITrack : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ITrack;
    virtual MediaType GetMediaType() = 0;                                          // 4
    virtual void GetTrackItems(int32_t list, std::vector<ITrackItemRef>& out) = 0; // 5
    virtual FrameRate GetFrameRate() = 0;                                          // 6
    virtual qelmediatypes::TickTime GetDuration() = 0;                             // 7
    virtual Kvx::AudioChannelType GetChannelType() = 0;                            // 8
    // The track's identifier in its track group: given when the track first
    // joins a group (one above the highest the group has given, from 0),
    // kept through removal and undo, copied by a sequence's clone.
    virtual int32_t GetTrackID() = 0; // 9
};

// What an audio track adds: a volume that every clip on it plays at (a
// float gain, 1 by default, keyframed like any parameter) and whether a
// playback writes automation on it. Video tracks do not answer it.
class IComponentParam;
class IAudioTrack : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioTrack;
    virtual QDR::InterfaceRef<IComponentParam> GetVolume() = 0; // 4
    // While set, a real-time renderer records the volume it plays and
    // hands it to the monitor mixer as automation (IAutomationWriter).
    virtual void SetWritesAutomation(bool writes) = 0; // 5
    virtual bool WritesAutomation() = 0;               // 6
};

// The trimmed use of a clip by one track item.
class IChildClip : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IChildClip;
    // The clip of the master clip this plays.
    virtual IClipRef GetClip() = 0;                    // 4
    virtual qelmediatypes::TickTime GetInPoint() = 0;  // 5
    virtual qelmediatypes::TickTime GetOutPoint() = 0; // 6
};
using IChildClipRef = QDR::InterfaceRef<IChildClip>;

// A track item that plays a clip. It also answers ITrackItem,
// IComponentChainOwner and IWeakReferenceCapable.
class IClipTrackItem : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IClipTrackItem;
    virtual IChildClipRef GetChildClip() = 0; // 4
};
using IClipTrackItemRef = QDR::InterfaceRef<IClipTrackItem>;

// Clip track items made from a master clip, ready to be inserted. After an
// insert, they are the items in the sequence. It also answers
// IActionExecutor, which acts on the items.
class ITrackItemSelection : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ITrackItemSelection;
    virtual uint32_t GetTrackItemCount() = 0; // 4
    // The clip track items of a media type, in order; `list` as for tracks
    // (a selection holds no empty items).
    virtual void GetTrackItems(MediaType type, int32_t list, std::vector<ITrackItemRef>& out) = 0; // 5
    virtual qelmediatypes::TickTime GetDuration() = 0;                                             // 6
};
using ITrackItemSelectionRef = QDR::InterfaceRef<ITrackItemSelection>;

// Editing of a sequence's tracks.
class ISequenceEditing : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ISequenceEditing;
    virtual IActionRef CreateAddTrackAction(ITrackRef track) = 0;    // 4
    virtual IActionRef CreateRemoveTrackAction(ITrackRef track) = 0; // 5
    // Inserts the selection's items at `time` on the target tracks (the
    // first track of each type when empty; one is made when the group has
    // none), moving later items by the selection's duration. With
    // `overwrite` the items replace what lies under them instead. `link`
    // and `autoTarget` are accepted for callers that pass them; `anchor` is
    // the media type whose items the time refers to.
    virtual IActionRef CreateInsertSelectionAction(ITrackItemSelectionRef selection, qelmediatypes::TickTime time,
                                                   ITrackRef videoTarget, ITrackRef audioTarget, bool link,
                                                   bool autoTarget, bool overwrite, MediaType anchor) = 0; // 6
    virtual IActionRef CreateRemoveTrackItemAction(ITrackItemRef item) = 0;                                // 7
};

namespace SequenceFactory {
// A sequence without tracks. The source factory and the preview settings
// are kept for callers; `flag` is accepted and not interpreted.
ISequenceRef CreateSequence(const zereviz::UTF16String& name, FrameRate videoRate, const FrameRect& frameRect,
                            qelmediatypes::PixelAspectRatio par, qelmediatypes::FieldType fieldType,
                            FrameRate audioRate, Kvx::AudioChannelType channelType, ISourceFactoryRef sourceFactory,
                            ObjectRef previewCompileSettings, bool flag);
} // namespace SequenceFactory

namespace TrackFactory {
ITrackRef CreateVideoClipTrack(FrameRate rate);
ITrackRef CreateAudioClipTrack(Kvx::AudioChannelType channelType, FrameRate rate,
                               const ISourceFactoryRef& sourceFactory);
} // namespace TrackFactory

namespace TrackItemSelectionFactory {
// Clip track items for every clip of the master clip (video when
// `withVideo`, audio when `withAudio`), each starting at `start`.
ITrackItemSelectionRef CreateSelection(const IMasterClipRef& clip, FrameRate rate,
                                       const ISourceFactoryRef& sourceFactory, qelmediatypes::TickTime start,
                                       bool withVideo, bool withAudio, bool flag);
// The same with video and audio as the clip has them, at time zero.
ITrackItemSelectionRef CreateSelection(const IMasterClipRef& clip, FrameRate rate,
                                       const ISourceFactoryRef& sourceFactory, bool flag);
} // namespace TrackItemSelectionFactory

} // namespace BE
