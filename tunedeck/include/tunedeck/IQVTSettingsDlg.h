// The interface of the export-settings dialog component: the four
// operations of QDR::QDRUnknown, then fifty of its own in this fixed order
// (clients call them by slot). The component itself is made by the class
// factory under kQVTTuneDeckClassID.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Kvx/BinaryData.h"
#include "QDR/InterfaceRef.h"
#include "Kvx/GuidLiteral.h"
#include "qelcore/String.h"
#include "qelmediatypes/TickTime.h"
#include "transcodecore/CuePointRecord.h"
#include "transcodecore/Preset.h"
#include "transcodecore/PresetManager.h"
#include "tunedeck/TuneDeckCallbacks.h"
#include "writerhost/ExporterModule.h"

namespace qelui::ui {
// Only pointers to this class appear below, so the declaration is enough here; a caller that wants
// to use the node, or convert a derived dialog to it, needs the full definition.
class UI_Node;
}

namespace QVT {

class QVTDialog;

// Identifies this exact slot order. If operations were reordered under the same ID, an already
// built client would still ask for it successfully and then call the wrong slot.
inline constexpr QDR::IID kIID_IQVTSettingsDlg = Kvx::detail::MakeGuid("075E39B8-BDB9-4CBD-9690-6BDCE2607BC6");

// Holds no state: each of its own operations is pure. The number after a declaration is its slot
// counted from 0, so the four inherited operations take 0 to 3 and the first one here is 4. With
// 8-byte table entries, slot 4 lies 32 bytes into the table.
class IQVTSettingsDlg : public QDR::QDRUnknown {
public:
    // Repeats the ID as a member so that templates can reach it from the interface type alone, as
    // T::kIID.
    static constexpr QDR::IID kIID = kIID_IQVTSettingsDlg;
    using String = zereviz::UTF16String;
    using TickTime = qelmediatypes::TickTime;
    using ExporterModuleRef = QDR::InterfaceRef<Zq::IExporterModule>;
    using PresetRef = QDR::InterfaceRef<TranscodeCore::IPreset>;

    // Both unique_ptr arguments are taken by value, so the caller gives them up by making the
    // call, whatever result comes back; another attempt after a failure needs new objects. The
    // parent is a plain pointer and passes no ownership.
    virtual QDR::Result InitializeWithHostObjects(qelui::ui::UI_Node* parent,
                                                  std::unique_ptr<TranscodeCore::AbstractHostConfig> hostConfig,
                                                  QDR::InterfaceRef<QDR::QDRUnknown> hostObject,
                                                  ExporterModuleRef source,
                                                  std::unique_ptr<AbstractTuneDeckCallbacks> callbacks,
                                                  bool exportVideo, bool exportAudio) = 0; // 4
    // Takes ownership of the configuration and callbacks as slot 4 does, but has no way to pass a
    // host object or the video and audio flags.
    virtual QDR::Result Initialize(qelui::ui::UI_Node* parent,
                                   std::unique_ptr<TranscodeCore::AbstractHostConfig> hostConfig,
                                   ExporterModuleRef source,
                                   std::unique_ptr<AbstractTuneDeckCallbacks> callbacks) = 0;      // 5
    // The results come back through pointers because the return value is taken by the result code.
    // The order is index, kind, preset, whereas SelectPreset takes kind and preset without an
    // index.
    virtual QDR::Result GetSelectedPreset(uint32_t* index, uint32_t* kind, PresetRef* preset) = 0; // 6
    virtual QDR::Result SelectPreset(uint32_t kind, PresetRef preset) = 0;                         // 7
    virtual QDR::Result SetInitialPreset(PresetRef preset) = 0;                                    // 8
    // One call carries one visibility for the whole mask, so showing some elements and hiding
    // others takes two calls. Build high bits in 64 bits: uint64_t{1} << 40 works, while 1 << 40
    // overflows a 32-bit int.
    virtual void SetDialogElementsVisible(uint64_t mask, bool visible) = 0;                        // 9
    virtual void SetSourceType(uint32_t kind) = 0;                                                 // 10
    // Reports no result; a caller that must know which value holds has to read it back through
    // GetUsePreviews.
    virtual void SetUsePreviews(bool use) = 0;                                                     // 11
    virtual bool GetUsePreviews() = 0;                                                             // 12
    virtual void SetMaxRenderQuality(bool on) = 0;                                                 // 13
    virtual bool GetMaxRenderQuality() = 0;                                                        // 14
    virtual void SetFrameBlending(bool on) = 0;                                                    // 15
    virtual bool GetFrameBlending() = 0;                                                           // 16
    virtual void SetIncludeXMP(bool include) = 0;                                                  // 17
    virtual bool GetIncludeXMP() = 0;                                                              // 18
    virtual uint32_t* GetXMPExportOptions(uint32_t* options) = 0;                                  // 19
    virtual void SetXMPExportOptions(const uint32_t& options) = 0;                                 // 20
    virtual void SetStartTimeOffset(TickTime offset) = 0;                                          // 21
    virtual TickTime GetStartTimeOffset() = 0;                                                     // 22
    virtual String GetXMPTemplateName() = 0;                                                       // 23
    virtual void SetXMPTemplateName(const String& name) = 0;                                       // 24
    virtual String GetXMPThinningTemplateName() = 0;                                               // 25
    virtual void SetXMPThinningTemplateName(const String& name) = 0;                               // 26
    virtual void SetDialogElementsEnabled(uint64_t mask, bool enabled) = 0;                        // 27
    virtual uint32_t GetDialogMode(uint32_t* mode) = 0;                                            // 28
    virtual void SetDialogMode(uint32_t mode) = 0;                                                 // 29
    virtual void SetOutputFileName(const String& path, bool makeUnique) = 0;                       // 30
    virtual void SetSourceFileName(const String& path) = 0;                                        // 31
    virtual String GetOutputFileName() = 0;                                                        // 32
    // The first argument must stay although its name calls it ignored: dropping it would shift the
    // title and mode that built clients pass.
    virtual int32_t RunModal(void* ignored, const char16_t* title, uint32_t mode) = 0;             // 33
    virtual bool PresetNameExists(const char16_t* name, bool inSystemList) = 0;                    // 34
    virtual QDR::Result SetMatchSequenceSettings(bool match) = 0;                                  // 35
    virtual QVTDialog* GetDialogWindow() = 0;                                                      // 36
    // Answers only a result code, not an index, although the range and time operations below
    // address media by index.
    virtual QDR::Result AddMedia(QDR::InterfaceRef<QDR::QDRUnknown> item, ExporterModuleRef source,
                                 uint32_t timeDisplay) = 0;                              // 37
    virtual QDR::Result SetAuxValue(uint32_t value) = 0;                                 // 38
    virtual QDR::Result SetMediaCurrentTime(uint32_t mediaIndex, TickTime time) = 0;     // 39
    virtual QDR::Result GetMediaCurrentTime(uint32_t mediaIndex, TickTime* time) = 0;    // 40
    virtual QDR::Result SetExportRangeOption(uint32_t mediaIndex, uint32_t option) = 0;  // 41
    virtual QDR::Result GetExportRangeOption(uint32_t mediaIndex, uint32_t* option) = 0; // 42
    // Sets option and both ends in one call; SetExportRangeOption carries the option alone.
    virtual QDR::Result SetExportRange(uint32_t mediaIndex, uint32_t option, TickTime inPoint,
                                       TickTime outPoint) = 0; // 43
    virtual QDR::Result GetExportRange(uint32_t mediaIndex, uint32_t* option, TickTime* inPoint,
                                       TickTime* outPoint) = 0;                                         // 44
    virtual QDR::Result GetCustomRange(uint32_t mediaIndex, TickTime* inPoint, TickTime* outPoint) = 0; // 45
    // The list is returned by value, so changing it does not change the component's cue points.
    // The caller frees its storage, so both sides need the same vector layout and heap.
    virtual std::vector<TranscodeCore::CuePoint> GetCuePoints() = 0;                                    // 46
    virtual uint32_t GetXMPDataSize() = 0;                                                              // 47
    // The pointer carries neither length nor ownership; the length comes from the separate
    // GetXMPDataSize call, so avoid SetXMPData between the two.
    virtual const uint8_t* GetXMPData() = 0;                                                            // 48
    // The size is 32 bits wide: a 64-bit length of 4294967296 would narrow to 0, so check larger
    // lengths before the call.
    virtual QDR::Result SetXMPData(const uint8_t* bytes, uint32_t size) = 0;                            // 49
    virtual QDR::Result PushExtraSettingsToEncoder() = 0;                                               // 50
    virtual QDR::Result SetSourceXMP(Kvx::BinaryData xmp) = 0;                                          // 51
    virtual uint32_t GetExitState(uint32_t* state) = 0;                                                 // 52
    // The last slot. Adding an operation after it leaves 4 to 53 in place, but a component built
    // earlier has no slot 54 to call.
    virtual bool GetOutputNameChosen() = 0;                                                             // 53
};

} // namespace QVT
