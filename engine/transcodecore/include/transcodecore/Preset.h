// The export preset: name and comments, the exporter it belongs to, up to
// three exporter parameter containers, the crop and deinterlace settings
// and the audio, video and emulation switches. `Preset` is the one
// implementation, made by the class factory under kQVTPresetClassID.
#pragma once

#include "BE/Serialization.h"
#include "Kvx/ExporterParam.h"
#include "transcodecore/EngineConstants.h"
#include "transcodecore/StandardFilters.h"

namespace TranscodeCore {

using ExporterParamContainerRef = QDR::InterfaceRef<Kvx::IExporterParamContainer>;

class IPreset : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPreset;
    virtual zereviz::UTF16String GetPresetName() = 0;                             // 4
    virtual zereviz::UTF16String GetPresetIDString() = 0;                         // 5
    virtual zereviz::UTF16String GetPresetComments() = 0;                         // 6
    virtual zereviz::UTF16String GetPresetUserComments() = 0;                     // 7
    virtual zereviz::UTF16String GetExporterName() = 0;                           // 8
    virtual uint32_t GetExporterClassID() = 0;                                    // 9
    virtual uint32_t GetExporterFileType() = 0;                                   // 10
    virtual ExporterParamContainerRef GetExportParamContainer() = 0;              // 11
    virtual ExporterParamContainerRef GetFilterParamContainer() = 0;              // 12
    virtual ExporterParamContainerRef GetPostProcParamContainer() = 0;            // 13
    virtual bool GetCropState() = 0;                                              // 14
    virtual int32_t GetCropType() = 0;                                            // 15
    virtual FilterRect GetCropRect() = 0;                                         // 16
    virtual bool GetDeinterlaceState() = 0;                                       // 17
    virtual bool GetDoAudio() = 0;                                                // 18
    virtual bool GetDoVideo() = 0;                                                // 19
    virtual bool GetDoEmulation() = 0;                                            // 20
    virtual zereviz::utility::Guid GetPresetID() = 0;                             // 21
    virtual QDR::InterfaceRef<IPreset> Clone() = 0;                               // 22
    virtual void SetPresetName(const zereviz::UTF16String& name) = 0;             // 23
    virtual void SetPresetComments(const zereviz::UTF16String& comments) = 0;     // 24
    virtual void SetPresetUserComments(const zereviz::UTF16String& comments) = 0; // 25
    // The two flags steer only the next writes; they are never stored.
    virtual void SetContainerFlags(bool writeFilter, bool writePostProc) = 0; // 26
};
using IPresetRef = QDR::InterfaceRef<IPreset>;

class IPresetAttributes : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPresetAttributes;
};

class IPresetPrivate : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPresetPrivate;
    virtual void SetPresetFilePath(const zereviz::UTF16String& path) = 0; // 4
    virtual zereviz::UTF16String GetPresetFilePath() = 0;                 // 5
};

// The class's own table: the serialisable part extended by the setters.
class IPresetClass : public BE::ISerializeable {
public:
    static constexpr QDR::IID kIID = kIID_PresetClass;
    virtual IPresetRef GetSelfRef() = 0;                                             // 9
    virtual void SetExporterName(const zereviz::UTF16String& name) = 0;              // 10
    virtual void SetExporterClassID(uint32_t classID) = 0;                           // 11
    virtual void SetExporterFileType(uint32_t fileType) = 0;                         // 12
    virtual void SetExportParamContainer(ExporterParamContainerRef container) = 0;   // 13
    virtual void SetFilterParamContainer(ExporterParamContainerRef container) = 0;   // 14
    virtual void SetPostProcParamContainer(ExporterParamContainerRef container) = 0; // 15
    virtual void SetCropState(bool on) = 0;                                          // 16
    virtual void SetCropType(int32_t type) = 0;                                      // 17
    virtual void SetCropRect(const FilterRect& rect) = 0;                            // 18
    virtual void SetDeinterlaceState(bool on) = 0;                                   // 19
    virtual void SetDoAudio(bool on) = 0;                                            // 20
    virtual void SetDoVideo(bool on) = 0;                                            // 21
    virtual void SetDoEmulation(bool on) = 0;                                        // 22
};
using IPresetClassRef = QDR::InterfaceRef<IPresetClass>;

// A new preset with the defaults of a new object.
TRANSCODECORE_EXPORT IPresetRef CreatePreset();

// The localisation of a preset's name or comments: a text without "$$$"
// unchanged; otherwise the key (unwrapped from parentheses or quotes) looked
// up, and a result that still holds "$$$" made empty.
TRANSCODECORE_EXPORT zereviz::UTF16String LocalizePresetText(const zereviz::UTF16String& text);
// The language-independent ID text derived from a stored name; empty when
// the preset's GUID text is to stand in.
TRANSCODECORE_EXPORT zereviz::UTF16String PresetIDTextFromName(const zereviz::UTF16String& storedName);

namespace detail {
// The class-factory creator of kQVTPresetClassID.
void CreatePresetInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
} // namespace detail

} // namespace TranscodeCore
