// The export-settings dialog component: a counted shell over one
// implementation object that owns the settings model, the dialog window of
// the last run and the draw supplier. The class factory makes it under
// kQVTTuneDeckClassID (QVTUI::Initialize registers it). UI thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/Node.h"
#include "tunedeck/IQVTSettingsDlg.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {

// Splits the export-settings dialog into a reference-counted interface object and a separate
// working object, so holders of the interface stay apart from the model and the window. A shell
// starts empty and has to be initialised by one of its two initialisers before there is a model to
// work on. Presets, media, ranges and options then go in through the shell, a modal run shows the
// window, and the getters read back the outcome. The shell points at the implementation, which
// points back at the shell and shares the model through a counted pointer.
class QVTSettingsDlg;
class Transcoder;

// Has no reference count of its own; the shell reaches it through a plain pointer. Construction
// only supplies the parent and the owner, and the model comes with Initialize, so that call has to
// precede the work on presets, media and ranges.
class TUNEDECK_EXPORT QVTSettingsDlgImp {
public:
    // Raises the input-contract violation for a null owner.
    QVTSettingsDlgImp(qelui::ui::UI_Node* parent, QVTSettingsDlg* owner);

    // The virtual methods from here to GetOutputNameChosen have namesakes in the shell with
    // matching arguments, so a changed signature has to be changed in both classes.
    virtual int32_t SetAuxValue(uint32_t value);
    virtual int32_t SetMediaCurrentTime(uint32_t index, qelmediatypes::TickTime time);
    virtual int32_t GetMediaCurrentTime(uint32_t index, qelmediatypes::TickTime* time);
    // Carries the option and both points in one call. There is no option-only method in this
    // class, although the shell offers SetExportRangeOption and GetExportRangeOption.
    virtual int32_t SetExportRange(uint32_t index, uint32_t option, qelmediatypes::TickTime in,
                                   qelmediatypes::TickTime out);
    virtual int32_t GetExportRange(uint32_t index, uint32_t* option, qelmediatypes::TickTime* in,
                                   qelmediatypes::TickTime* out);
    virtual int32_t GetCustomRange(uint32_t index, qelmediatypes::TickTime* in, qelmediatypes::TickTime* out);
    virtual int32_t SetSourceXMP(Kvx::BinaryData xmp);
    virtual uint32_t GetExitState(uint32_t* state);
    virtual bool GetOutputNameChosen();
    virtual ~QVTSettingsDlgImp();

    // Initialisation: the model over the formats, or over the host objects
    // (null hostObject: the formats path). 0 or the mapped exception code.
    // Both owning arguments are emptied once the model took them over.
    int32_t Initialize(std::unique_ptr<TranscodeCore::AbstractHostConfig>& hostConfig,
                       std::unique_ptr<AbstractTuneDeckCallbacks>& callbacks, Zq::IExporterModuleRef source,
                       QDR::InterfaceRef<QDR::QDRUnknown> hostObject, bool hostPath, bool exportVideo,
                       bool exportAudio);
    int32_t SelectPreset(uint32_t kind, const TranscodeCore::IPresetRef& preset);
    int32_t AddMedia(QDR::InterfaceRef<QDR::QDRUnknown> item, const Zq::IExporterModuleRef& source,
                     uint32_t timeDisplay);
    int32_t RunModal(const char16_t* title, uint32_t mode);
    std::vector<TranscodeCore::CuePoint> GetCuePoints();
    int32_t ShowMessageBox(const char16_t* title, const char16_t* message);

    // Returns a reference to the member, so the call adds no count. Copy the pointer to keep the
    // model alive beyond this object.
    const boost::shared_ptr<Transcoder>& GetTranscoder() const { return mTranscoder; }
    // Gives a plain pointer without a reference. Take a NodeRef to keep the window after this
    // object lets go of it.
    QVTDialog* GetDialogWindow() const { return mDialogWindow.get(); }

private:
    qelui::ui::UI_Node* mParent;
    // Members are destroyed in reverse order, so once the destructor body is done the supplier
    // goes first, then the window, then this share of the model. Moving the model below the window
    // would reverse those last two. Transcoder may stay merely declared here because
    // boost::shared_ptr captures its deleter when the object is handed over.
    boost::shared_ptr<Transcoder> mTranscoder;
    qelui::ui::NodeRef<QVTDialog> mDialogWindow;
    // A plain back pointer that does not keep the shell alive, so this object must not use it
    // after the shell is gone.
    QVTSettingsDlg* mSettingsDlg;
    paintrig::Ref<paintrig::Supplier> mSupplier;
    bool mResourcesHeld = false;
};

// Cannot be copied, because the atomic count has no copy constructor; two shells therefore never
// come to share one implementation through a copy.
class TUNEDECK_EXPORT QVTSettingsDlg : public IQVTSettingsDlg {
public:
    QVTSettingsDlg() = default;

    uint32_t AddRef() override;
    uint32_t Release() override;
    ~QVTSettingsDlg() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // The host configuration and callbacks are taken by value, so callers must move them in and
    // their own pointers are empty afterwards, even when the result is a failure. The
    // implementation's Initialize takes references instead.
    QDR::Result InitializeWithHostObjects(qelui::ui::UI_Node* parent,
                                          std::unique_ptr<TranscodeCore::AbstractHostConfig> hostConfig,
                                          QDR::InterfaceRef<QDR::QDRUnknown> hostObject, ExporterModuleRef source,
                                          std::unique_ptr<AbstractTuneDeckCallbacks> callbacks, bool exportVideo,
                                          bool exportAudio) override;
    QDR::Result Initialize(qelui::ui::UI_Node* parent, std::unique_ptr<TranscodeCore::AbstractHostConfig> hostConfig,
                           ExporterModuleRef source, std::unique_ptr<AbstractTuneDeckCallbacks> callbacks) override;
    QDR::Result GetSelectedPreset(uint32_t* index, uint32_t* kind, PresetRef* preset) override;
    QDR::Result SelectPreset(uint32_t kind, PresetRef preset) override;
    QDR::Result SetInitialPreset(PresetRef preset) override;
    // The mask has 64 bits. A flag at bit 32 or above needs a 64-bit constant, such as uint64_t{1}
    // << 32, since shifting a 32-bit int that far is undefined.
    void SetDialogElementsVisible(uint64_t mask, bool visible) override;
    void SetSourceType(uint32_t kind) override;
    void SetUsePreviews(bool use) override;
    bool GetUsePreviews() override;
    void SetMaxRenderQuality(bool on) override;
    bool GetMaxRenderQuality() override;
    void SetFrameBlending(bool on) override;
    bool GetFrameBlending() override;
    void SetIncludeXMP(bool include) override;
    bool GetIncludeXMP() override;
    uint32_t* GetXMPExportOptions(uint32_t* options) override;
    void SetXMPExportOptions(const uint32_t& options) override;
    void SetStartTimeOffset(TickTime offset) override;
    TickTime GetStartTimeOffset() override;
    String GetXMPTemplateName() override;
    void SetXMPTemplateName(const String& name) override;
    String GetXMPThinningTemplateName() override;
    void SetXMPThinningTemplateName(const String& name) override;
    void SetDialogElementsEnabled(uint64_t mask, bool enabled) override;
    uint32_t GetDialogMode(uint32_t* mode) override;
    void SetDialogMode(uint32_t mode) override;
    void SetOutputFileName(const String& path, bool makeUnique) override;
    void SetSourceFileName(const String& path) override;
    String GetOutputFileName() override;
    // The implementation's RunModal takes just the title and mode, so the first argument has no
    // counterpart there.
    int32_t RunModal(void* ignored, const char16_t* title, uint32_t mode) override;
    bool PresetNameExists(const char16_t* name, bool inSystemList) override;
    QDR::Result SetMatchSequenceSettings(bool match) override;
    QVTDialog* GetDialogWindow() override;
    QDR::Result AddMedia(QDR::InterfaceRef<QDR::QDRUnknown> item, ExporterModuleRef source,
                         uint32_t timeDisplay) override;
    QDR::Result SetAuxValue(uint32_t value) override;
    QDR::Result SetMediaCurrentTime(uint32_t mediaIndex, TickTime time) override;
    QDR::Result GetMediaCurrentTime(uint32_t mediaIndex, TickTime* time) override;
    QDR::Result SetExportRangeOption(uint32_t mediaIndex, uint32_t option) override;
    QDR::Result GetExportRangeOption(uint32_t mediaIndex, uint32_t* option) override;
    QDR::Result SetExportRange(uint32_t mediaIndex, uint32_t option, TickTime inPoint, TickTime outPoint) override;
    QDR::Result GetExportRange(uint32_t mediaIndex, uint32_t* option, TickTime* inPoint, TickTime* outPoint) override;
    QDR::Result GetCustomRange(uint32_t mediaIndex, TickTime* inPoint, TickTime* outPoint) override;
    std::vector<TranscodeCore::CuePoint> GetCuePoints() override;
    uint32_t GetXMPDataSize() override;
    // The pointer carries neither length nor ownership; pair it with GetXMPDataSize.
    const uint8_t* GetXMPData() override;
    QDR::Result SetXMPData(const uint8_t* bytes, uint32_t size) override;
    QDR::Result PushExtraSettingsToEncoder() override;
    QDR::Result SetSourceXMP(Kvx::BinaryData xmp) override;
    uint32_t GetExitState(uint32_t* state) override;
    bool GetOutputNameChosen() override;

    // The virtuals from here on are not part of the interface, so callers need the concrete class.
    // Each ReservedN takes a table slot: removing one of the first six would shift ShowMessageBox
    // for callers already built against this exported class.
    virtual QDR::InterfaceRef<IQVTSettingsDlg> GetSelfRef();
    virtual int32_t Reserved1();
    virtual int32_t Reserved2();
    virtual int32_t Reserved3();
    virtual int32_t Reserved4();
    virtual int32_t Reserved5();
    virtual int32_t Reserved6();
    virtual int32_t ShowMessageBox(const char16_t* title, const char16_t* message);
    virtual int32_t Reserved7();

    // The implementation, for the library's tests; null before initialisation.
    QVTSettingsDlgImp* GetImplementation() const { return mImpl; }

private:
    // The model, or null without one.
    Transcoder* Model() const;
    // Takes the arguments of both public initialisers together, plus hostPath to tell the two
    // routes apart. Initialize has no host object or video and audio flags of its own to supply.
    QDR::Result InitializeCommon(qelui::ui::UI_Node* parent,
                                 std::unique_ptr<TranscodeCore::AbstractHostConfig> hostConfig,
                                 QDR::InterfaceRef<QDR::QDRUnknown> hostObject, ExporterModuleRef source,
                                 std::unique_ptr<AbstractTuneDeckCallbacks> callbacks, bool hostPath, bool exportVideo,
                                 bool exportAudio);

    // Starts at 0, unlike the window wrappers, which start at 1, so the first holder must add a
    // reference: 0 becomes 1, and its release brings the count back to 0.
    std::atomic<uint32_t> mRefCount{0};
    QVTSettingsDlgImp* mImpl = nullptr;
};

// The class factory's creator of the component.
TUNEDECK_EXPORT void CreateQVTSettingsDlg(QDR::InterfaceRef<QDR::QDRUnknown>& out);

} // namespace QVT
