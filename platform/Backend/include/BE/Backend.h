// The Backend object, its lock and preferences, and the property maps that
// keep typed values under string keys.
#pragma once

#include <vector>

#include "BE/Serialization.h"
#include "QDR/CriticalSection.h"

namespace BE {

// Counted start-up: the first Initialize registers the Backend's classes
// and loads its preferences; the last Shutdown saves them and unregisters.
QDR::Result Initialize();
QDR::Result Shutdown();

// Typed values under keys. The slots are numbered by their callers; slot 4
// is not called by them.
class IPropertyMap : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPropertyMap;
    // True when the map holds a value of that key and type; only then is
    // `value` filled.
    virtual bool GetValue(const Key& key, SerializeableValueBase& value) = 0; // 1
    // True (and the bytes) when a block is stored under the key.
    virtual bool GetData(const Key& key, std::vector<uint8_t>& bytes) = 0; // 2
    // Made before the reads of one use; nothing to prepare in this map.
    virtual void PrepareForRead() = 0;       // 3
    virtual bool HasKey(const Key& key) = 0; // 4
    // Replaces whatever is held under the key.
    virtual void SetValue(const Key& key, const SerializeableValueBase& value, bool notify) = 0; // 5
    virtual void SetData(const Key& key, const void* data, size_t size, bool notify) = 0;        // 6
    // Made after the writes of one use.
    virtual void CompleteWrite(bool flag) = 0; // 7
    virtual void RemoveKey(const Key& key) = 0;
};

class IProject;
class IProjectSettings;
class IMediaCacheSettings;
class IFilePreparation;

// The Backend object. It answers IPropertyMap with its preferences. Slots 8
// and 9 are kept for the numbering callers use.
class IBackend : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IBackend;
    // A new open project under the name (a name already open is refused
    // with kResultProjectExists).
    virtual QDR::Result CreateProject(QDR::InterfaceRef<IProject>& outProject, const zereviz::UTF16String& name,
                                      QDR::InterfaceRef<IProjectSettings> settings) = 0; // 4
    // Forgets the open project of that name; kResultKeyNotFound when none.
    virtual QDR::Result CloseProject(const zereviz::UTF16String& name) = 0;               // 5
    virtual QDR::InterfaceRef<IProject> GetProject(const zereviz::UTF16String& name) = 0; // 6
    virtual QDR::InterfaceRef<IMediaCacheSettings> GetMediaCacheSettings() = 0;           // 7
    virtual void Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual QDR::InterfaceRef<IFilePreparation> GetFilePreparation() = 0; // 10
};
inline constexpr QDR::Result kResultProjectExists = int32_t(0xA0110402);

// Empty before Initialize and after the last Shutdown.
QDR::InterfaceRef<IBackend> GetBackend();
// The lock of the Backend's data model; taken before any object's own lock.
QDR::CriticalSection& GetBackendLock();

// The preferences file, in the preferences folder.
inline constexpr char16_t kBackendPrefsFileName[] = u"BackendPrefs.xml";

// Preference keys.
inline const Key kPrefsAudioScrubbing{"BE.Prefs.Audio.Scrubbing"};                               // bool
inline const Key kPrefsGeneralRenderOptimization{"BE.Prefs.General.RenderOptimization"};         // unsigned 32-bit
inline const Key kPrefsMediaCacheFilesSideBySide{"BE.Prefs.MediaCache.FilesSideBySide"};         // bool
inline const Key kPrefsStillImagesDefaultFramerate{"BE.Prefs.StillImages.DefaultFramerate"};     // 64-bit ticks
inline const Key kPrefsStillImagesDefaultIsDropFrame{"BE.Prefs.StillImages.DefaultIsDropFrame"}; // bool
inline const Key kPrefsSyntheticMediaDefaultIsDropFrame{"BE.Prefs.SyntheticMedia.DefaultIsDropFrame"}; // bool

} // namespace BE
