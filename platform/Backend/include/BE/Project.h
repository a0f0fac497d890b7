// Projects and their settings, project items, and the Backend's services
// around an export: preparing output files and the media-cache settings.
#pragma once

#include <vector>

#include "BE/Sequence.h"

namespace BE {

// Settings handed out are copies: change one and store it back.
class IVideoSettings : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoSettings;
    virtual FrameRate GetFrameRate() = 0;                                      // 4
    virtual void SetFrameRate(FrameRate rate) = 0;                             // 5
    virtual FrameRect GetFrameRect() = 0;                                      // 6
    virtual void SetFrameRect(const FrameRect& rect) = 0;                      // 7
    virtual qelmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0;         // 8
    virtual void SetPixelAspectRatio(qelmediatypes::PixelAspectRatio par) = 0; // 9
};
using IVideoSettingsRef = QDR::InterfaceRef<IVideoSettings>;

class IAudioSettings : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioSettings;
    virtual FrameRate GetFrameRate() = 0;                        // 4
    virtual void SetFrameRate(FrameRate rate) = 0;               // 5
    virtual Kvx::AudioChannelType GetChannelType() = 0;          // 6
    virtual void SetChannelType(Kvx::AudioChannelType type) = 0; // 7
};
using IAudioSettingsRef = QDR::InterfaceRef<IAudioSettings>;

// Made by kProjectSettingsClassID: NTSC 720 x 480 DV pixels, 48 kHz stereo.
class IProjectSettings : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IProjectSettings;
    virtual IVideoSettingsRef GetVideoSettings() = 0;              // 4
    virtual void SetVideoSettings(IVideoSettingsRef settings) = 0; // 5
    virtual IAudioSettingsRef GetAudioSettings() = 0;              // 6
    virtual void SetAudioSettings(IAudioSettingsRef settings) = 0; // 7
    // How times are shown: the time-display code (100 to 110; 0 until set).
    virtual int32_t GetTimeDisplay() = 0;          // 8
    virtual void SetTimeDisplay(int32_t code) = 0; // 9
};
using IProjectSettingsRef = QDR::InterfaceRef<IProjectSettings>;

// A master clip as an item of a project.
class IProjectItem : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IProjectItem;
    virtual zereviz::UTF16String GetName() = 0; // 4
    virtual IMasterClipRef GetMasterClip() = 0; // 5
};
using IProjectItemRef = QDR::InterfaceRef<IProjectItem>;

// A project: named, with settings and items. It answers IActionExecutor.
class IProject : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IProject;
    virtual zereviz::UTF16String GetName() = 0;                   // 4
    virtual IProjectSettingsRef GetSettings() = 0;                // 5
    virtual void GetItems(std::vector<IProjectItemRef>& out) = 0; // 6
    // A small text form of the project (its name, settings and the names
    // of its items and their sequences), for debugging.
    virtual QDR::Result SaveDebugText(const zereviz::UTF16String& path) = 0; // 7
};
using IProjectRef = QDR::InterfaceRef<IProject>;

// Items collected to be added to a project in one action; made by
// kProjectItemSelectionClassID.
class IProjectItemSelection : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IProjectItemSelection;
    virtual void AddItem(IProjectItemRef item) = 0;                       // 4
    virtual void GetItems(std::vector<IProjectItemRef>& out) = 0;         // 5
    virtual IActionRef CreateAddToProjectAction(IProjectRef project) = 0; // 6
};

namespace ProjectItemFactory {
IProjectItemRef CreateClipProjectItem(const IMasterClipRef& clip);
} // namespace ProjectItemFactory

// The calls made around writing an output file. Slots 4 to 7 and 9 are kept
// for the numbering callers use.
class IFilePreparation : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IFilePreparation;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    // An output was written at `path`; media cached for it are stale.
    virtual void FileWritten(const zereviz::UTF16String& path) = 0; // 8
    virtual void Reserved9() = 0;
    // Before an output is written: negative when `path` cannot be written
    // (empty, a folder, or in a folder that does not exist).
    virtual QDR::Result PrepareToWrite(const zereviz::UTF16String& path) = 0; // 10
    // The paths told to FileWritten, oldest first.
    virtual std::vector<zereviz::UTF16String> GetWrittenFiles() = 0; // 11
};

inline constexpr QDR::Result kResultCannotWriteFile = int32_t(0xA0110401);

// Where media caches are kept. The folder is the preference
// "BE.Prefs.MediaCache.Folder"; unset, the "MediaCache" folder in the
// preferences folder.
class IMediaCacheSettings : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMediaCacheSettings;
    virtual zereviz::UTF16String GetMediaCacheFolder() = 0;                   // 4
    virtual void SetMediaCacheFolder(const zereviz::UTF16String& folder) = 0; // 5
    // Not numbered by callers: the media cache database's folder
    // ("BE.Prefs.MediaCache.DatabaseFolder"; unset, "MediaCacheDB" in the
    // preferences folder) with the wish to move the existing database there
    // (false when unset), and the switch that writes an XMP ID into media
    // on import (false when unset). Each is a Backend preference.
    virtual zereviz::UTF16String GetMediaCacheDatabaseFolder() = 0;
    virtual void SetMediaCacheDatabaseFolder(const zereviz::UTF16String& folder, bool moveExisting) = 0;
    virtual bool GetMoveExistingDatabase() = 0;
    virtual bool GetWriteXMPIDOnImport() = 0;
    virtual void SetWriteXMPIDOnImport(bool on) = 0;
};
inline const Key kPrefsMediaCacheFolder{"BE.Prefs.MediaCache.Folder"};
inline const Key kPrefsMediaCacheDatabaseFolder{"BE.Prefs.MediaCache.DatabaseFolder"};
inline const Key kPrefsMediaCacheMoveExistingDatabase{"BE.Prefs.MediaCache.MoveExistingDatabase"};
inline const Key kPrefsWriteXMPIDOnImport{"BE.Prefs.Import.WriteXMPID"};

} // namespace BE
