// The dialog component and its implementation object.
#include "tunedeck/QVTSettingsDlg.h"

#include "BE/Backend.h"
#include "QDR/Exceptions.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/TextMetrics.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/ResultCodes.h"
#include "tunedeck/ScopedCursor.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/CuePointsView.h"

namespace QVT {

namespace {
constexpr char kImpSourceFile[] = "QVTSettingsDlgImp";
constexpr int32_t kCursorWait = 2;
constexpr int32_t kCursorArrow = 0;
// Answered by the preset, range and media calls when there is no model to ask. Some calls return
// it for missing output pointers too.
constexpr int32_t kResultNoModel = int32_t(0xA01500C8);
// The same situation, but for SetSourceXMP and PushExtraSettingsToEncoder, which answer with a
// code of their own.
constexpr int32_t kResultNoModelPush = int32_t(0xA00F0001);
constexpr int32_t kResultGeneralException = int32_t(0xA0150226);

// Callers run this check before they enter MapExceptions, so an exception it raises is not turned
// into a result code. The line number reported is the one in this function, not the caller's.
void RequireModel(const boost::shared_ptr<Transcoder>& model)
{
    zereviz::config::CheckInputContract(model != nullptr, "mTranscoder!=NULL", kImpSourceFile, __LINE__);
}

// The mapping of the initialisation and of SelectPreset; other exceptions
// pass through.
template <class F>
int32_t MapExceptions(F&& step)
{
    // The first handler passes on the code carried by the exception; the second replaces whatever
    // it catches with one fixed code. The order keeps the specific code from being lost.
    try {
        return step();
    } catch (const QVTVRException& e) {
        return int32_t(e.code);
    } catch (const QVTException&) {
        return kResultGeneralException;
    }
}
} // namespace

// ---- implementation ----------------------------------------------------------

QVTSettingsDlgImp::QVTSettingsDlgImp(qelui::ui::UI_Node* parent, QVTSettingsDlg* owner)
    : mParent(parent), mSettingsDlg(owner)
{
    zereviz::config::CheckInputContract(mSettingsDlg != nullptr, "mSettingsDlg!=NULL", kImpSourceFile, __LINE__);
}

// Drops the supplier and the window before the shared module resources and default font are given
// back, and lets go of the model last. The dialog holds its own share of the model and its own
// claim on the resources, so it can finish its cleanup even if it outlives this object.
QVTSettingsDlgImp::~QVTSettingsDlgImp()
{
    mSupplier.Reset();
    mDialogWindow = nullptr;
    // Set only when Initialize has run to its last step, so an object that was never initialised
    // releases nothing.
    if (mResourcesHeld) {
        QVTUI::ReleaseModuleResources();
        QVTUI::ReleaseDefaultFont();
    }
    mTranscoder.reset();
}

// Creates the model, feeds it from the host objects or from the source alone, and prepares title,
// supplier and font for the dialog. Returns 0 or a mapped code. The model is stored at once, so it
// can exist even though a later step failed.
int32_t QVTSettingsDlgImp::Initialize(std::unique_ptr<TranscodeCore::AbstractHostConfig>& hostConfig,
                                      std::unique_ptr<AbstractTuneDeckCallbacks>& callbacks,
                                      Zq::IExporterModuleRef source, QDR::InterfaceRef<QDR::QDRUnknown> hostObject,
                                      bool hostPath, bool exportVideo, bool exportAudio)
{
    return MapExceptions([&] {
        // Inside the step rather than around MapExceptions: the cursor object is destroyed while
        // the stack unwinds, so it ends on failure as well.
        QVTUI::ScopedCursor cursor(kCursorWait, kCursorArrow);
        mTranscoder = Transcoder::Create(0, hostConfig, callbacks);
        // The video and audio flags matter only on this path; the other one takes its formats from
        // the source alone.
        if (hostPath) {
            auto session = QDR::QueryInterfaceRef<Zq::IExporter>(hostObject.Get_NoThrow());
            mTranscoder->InitializeWithHostObjects(session, source, exportVideo, exportAudio);
        } else {
            mTranscoder->InitializeFormats(source);
        }
        QVTUI::AcquireModuleResources();
        // The dialog reads its title from the model while it is being constructed, so a default
        // must be there before RunModal, which may replace it.
        mTranscoder->SetDialogTitle(zereviz::config::Localize("$$$/QVTTuneDeck/DialogTitle=Export Settings"));
        mSupplier = qelui::paintrig::NewOSSupplier();
        QVTUI::AcquireDefaultFont(mSupplier->NewFont(qelui::ui::GetFontName(0), u"", 11.0f));
        mResourcesHeld = true;
        return 0;
    });
}

int32_t QVTSettingsDlgImp::SelectPreset(uint32_t kind, const TranscodeCore::IPresetRef& preset)
{
    QVTUI::ScopedCursor cursor(kCursorWait, kCursorArrow);
    RequireModel(mTranscoder);
    // Covers only the model call. The cursor and the model check stay outside, and the cursor
    // lasts until the function returns.
    return MapExceptions([&] {
        mTranscoder->SelectPreset(kind, preset);
        return 0;
    });
}

// Asks the object behind the source for its sequence interface and passes that on with the item.
// Exceptions are not mapped here and reach the caller.
int32_t QVTSettingsDlgImp::AddMedia(QDR::InterfaceRef<QDR::QDRUnknown> item, const Zq::IExporterModuleRef& source,
                                    uint32_t timeDisplay)
{
    RequireModel(mTranscoder);
    auto sequence = QDR::QueryInterfaceRef<BE::ISequence>(source.Get_NoThrow());
    return mTranscoder->AddMedia(std::move(item), std::move(sequence), qelmediatypes::TimeDisplay(timeDisplay));
}

int32_t QVTSettingsDlgImp::SetAuxValue(uint32_t value)
{
    RequireModel(mTranscoder);
    return MapExceptions([&] {
        mTranscoder->SetUserValue(value);
        return 0;
    });
}

// Answers 0 without a model, the value other calls use for success, so the result alone does not
// show that the time was set.
int32_t QVTSettingsDlgImp::SetMediaCurrentTime(uint32_t index, qelmediatypes::TickTime time)
{
    return mTranscoder ? int32_t(mTranscoder->SetMediaCurrentTime(index, time)) : 0;
}

int32_t QVTSettingsDlgImp::GetMediaCurrentTime(uint32_t index, qelmediatypes::TickTime* time)
{
    // Returns 0 here too and leaves the caller's time as it was; give it a sensible value before
    // the call.
    if (!mTranscoder || time == nullptr)
        return 0;
    return int32_t(mTranscoder->GetMediaCurrentTime(index, *time));
}

// Without a model these answer the no-model code (the caller's misuse).
int32_t QVTSettingsDlgImp::SetExportRange(uint32_t index, uint32_t option, qelmediatypes::TickTime in,
                                          qelmediatypes::TickTime out)
{
    return mTranscoder ? int32_t(mTranscoder->SetExportRange(index, option, in, out)) : kResultNoModel;
}

int32_t QVTSettingsDlgImp::GetExportRange(uint32_t index, uint32_t* option, qelmediatypes::TickTime* in,
                                          qelmediatypes::TickTime* out)
{
    // The model fills all three outputs through references, so each pointer must be present. One
    // missing pointer gives the no-model code, and nothing is written.
    if (!mTranscoder || option == nullptr || in == nullptr || out == nullptr)
        return kResultNoModel;
    return int32_t(mTranscoder->GetExportRange(index, *option, *in, *out));
}

int32_t QVTSettingsDlgImp::GetCustomRange(uint32_t index, qelmediatypes::TickTime* in, qelmediatypes::TickTime* out)
{
    if (!mTranscoder || in == nullptr || out == nullptr)
        return kResultNoModel;
    return int32_t(mTranscoder->GetCustomRange(index, *in, *out));
}

int32_t QVTSettingsDlgImp::SetSourceXMP(Kvx::BinaryData xmp)
{
    if (!mTranscoder)
        return kResultNoModelPush;
    std::vector<uint8_t> bytes(std::move(xmp));
    return mTranscoder->SetSourceXMP(bytes);
}

// Delivers the state both as the result and through the pointer. Without a model the caller's own
// value comes back, so a preset 5 stays 5; a null pointer gives 0 even when there is a model.
uint32_t QVTSettingsDlgImp::GetExitState(uint32_t* state)
{
    if (!mTranscoder || state == nullptr)
        return state != nullptr ? *state : 0;
    *state = mTranscoder->GetExitState();
    return *state;
}

bool QVTSettingsDlgImp::GetOutputNameChosen() { return mTranscoder && mTranscoder->GetOutputNameChosen(); }

// Runs a new dialog on the current model. Returns 0 when it was closed with OK, 1 for any other
// response, and 2 without a model or after a QVTException; other exceptions pass through.
int32_t QVTSettingsDlgImp::RunModal(const char16_t* title, uint32_t mode)
{
    if (!mTranscoder)
        return 2;
    // Must precede the dialog's RunModal, which reads the mode to choose between the compact and
    // the wide layout.
    mTranscoder->SetDialogMode(mode);
    try {
        // A null title keeps the one already in the model. It has to be set before the window is
        // constructed, as the window copies it from there.
        if (title != nullptr)
            mTranscoder->SetDialogTitle(title);
        // The new window replaces the old one; the old registration is
        // dropped only by its own destructor, after the new one registered.
        mDialogWindow = qelui::ui::NodeRef<QVTDialog>(new QVTDialog(mSupplier, mParent, mTranscoder));
        mDialogWindow->RunModal();
        // The window stays in the member after it has closed, which is how GetCuePoints can still
        // reach its pane afterwards.
        return mDialogWindow->GetResponse() == qelui::ui::kResponseOK ? 0 : 1;
    } catch (const QVTException&) {
        return 2;
    }
}

// Reads the cue points from the editor in the last dialog's pane. The list is empty when no dialog
// was made or when it had no such pane, as in compact mode; a pane without an editor raises an
// exception instead.
std::vector<TranscodeCore::CuePoint> QVTSettingsDlgImp::GetCuePoints()
{
    if (!mTranscoder || !mDialogWindow)
        return {};
    const qelui::ui::NodeRef<QVTUI::CuePointsView> pane = mDialogWindow->GetCuePointsView();
    if (!pane)
        return {};
    const TranscodeCore::ICuePointEditorRef editor = pane->GetEditor();
    if (!editor)
        throw QDR::NullInterfaceException();
    return editor->GetCuePoints();
}

int32_t QVTSettingsDlgImp::ShowMessageBox(const char16_t* title, const char16_t* message)
{
    // Belongs to the dialog once there is one, and to the parent given at construction before
    // that.
    qelui::ui::UI_Node* parent = mDialogWindow ? static_cast<qelui::ui::UI_Node*>(mDialogWindow.get()) : mParent;
    QVTUI::QVTMessageBox(mSupplier.Get(), parent, title != nullptr ? title : u"", message != nullptr ? message : u"",
                         QVTUI::kMessageBoxType_OK, QVTUI::kIcon_Question);
    return 0;
}

// ---- component -------------------------------------------------------------

uint32_t QVTSettingsDlg::AddRef() { return ++mRefCount; }

uint32_t QVTSettingsDlg::Release()
{
    // The count is copied first because the object, and with it the member, no longer exists after
    // the delete.
    const uint32_t count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

QVTSettingsDlg::~QVTSettingsDlg() { delete mImpl; }

// On success the caller owns one more reference and must release it. On an unknown ID the output
// is set to null.
QDR::Result QVTSettingsDlg::QueryInterface(const QDR::IID& iid, void** out)
{
    if (out == nullptr)
        return QDR::kResultNotSupported;
    // Both IDs get the same pointer type, so whoever receives the untyped result has to cast it to
    // IQVTSettingsDlg first, as CreateQVTSettingsDlg does.
    if (iid == IQVTSettingsDlg::kIID || iid == QDR::QDRUnknown::kIID) {
        *out = static_cast<IQVTSettingsDlg*>(this);
        AddRef();
        return QDR::kSuccess;
    }
    *out = nullptr;
    return QDR::kResultNotSupported;
}

// Single access point for the forwarding methods below: null before initialisation and also when
// creating the model failed. Setters then do nothing and getters answer 0, false or an empty
// value. The pointer is borrowed and ends with the implementation, so do not keep it across
// another initialisation.
Transcoder* QVTSettingsDlg::Model() const { return mImpl != nullptr ? mImpl->GetTranscoder().get() : nullptr; }

// Shared by both public ways to initialise. It may be called again: the old implementation, with
// its model and window, is discarded and settings made on it are lost.
QDR::Result QVTSettingsDlg::InitializeCommon(qelui::ui::UI_Node* parent,
                                             std::unique_ptr<TranscodeCore::AbstractHostConfig> hostConfig,
                                             QDR::InterfaceRef<QDR::QDRUnknown> hostObject, ExporterModuleRef source,
                                             std::unique_ptr<AbstractTuneDeckCallbacks> callbacks, bool hostPath,
                                             bool exportVideo, bool exportAudio)
{
    delete mImpl;
    mImpl = new QVTSettingsDlgImp(parent, this);
    // The callbacks stay alive for OnInit either way: taken over by the
    // model, or still held here when the model was not made.
    AbstractTuneDeckCallbacks* plain = callbacks.get();
    const QDR::Result result = mImpl->Initialize(hostConfig, callbacks, std::move(source), std::move(hostObject),
                                                 hostPath, exportVideo, exportAudio);
    // Runs after a failed initialisation too, so OnInit cannot take the call as a sign that a
    // model exists. The object must already be referenced by the caller, as the temporary
    // reference passed here is released again after the call.
    if (plain != nullptr)
        plain->OnInit(QDR::InterfaceRef<IQVTSettingsDlg>(this));
    return result;
}

QDR::Result QVTSettingsDlg::InitializeWithHostObjects(qelui::ui::UI_Node* parent,
                                                      std::unique_ptr<TranscodeCore::AbstractHostConfig> hostConfig,
                                                      QDR::InterfaceRef<QDR::QDRUnknown> hostObject,
                                                      ExporterModuleRef source,
                                                      std::unique_ptr<AbstractTuneDeckCallbacks> callbacks,
                                                      bool exportVideo, bool exportAudio)
{
    // The true is the host path: the model is set up from the session behind the host object, and
    // the two export flags count.
    return InitializeCommon(parent, std::move(hostConfig), std::move(hostObject), std::move(source),
                            std::move(callbacks), true, exportVideo, exportAudio);
}

QDR::Result QVTSettingsDlg::Initialize(qelui::ui::UI_Node* parent,
                                       std::unique_ptr<TranscodeCore::AbstractHostConfig> hostConfig,
                                       ExporterModuleRef source, std::unique_ptr<AbstractTuneDeckCallbacks> callbacks)
{
    // Without a host object the path flag is false, and the export flags after it are fillers that
    // Initialize does not read.
    return InitializeCommon(parent, std::move(hostConfig), {}, std::move(source), std::move(callbacks), false, false,
                            false);
}

// The three outputs are optional and are written only when a preset is selected; with no model or
// no selection they keep their values and the code tells the two cases apart.
QDR::Result QVTSettingsDlg::GetSelectedPreset(uint32_t* index, uint32_t* kind, PresetRef* preset)
{
    Transcoder* model = Model();
    if (model == nullptr)
        return kResultNoModel;
    const Preset current = model->GetCurrentPreset();
    // A fresh none entry: the shared one may have been overwritten.
    if (current == Preset(-1, Preset::kKindNone, {}))
        return int32_t(kResultNoPresetSelected);
    if (index != nullptr)
        *index = uint32_t(current.mIndex);
    // The pointers are tested one by one, so a caller can ask for the kind alone.
    if (kind != nullptr)
        *kind = current.mKind;
    if (preset != nullptr)
        *preset = current.GetPreset();
    return 0;
}

// Tests only for the implementation. If that exists but its model was not made, the input contract
// check inside it applies instead of the no-model code.
QDR::Result QVTSettingsDlg::SelectPreset(uint32_t kind, PresetRef preset)
{
    if (mImpl == nullptr)
        return kResultNoModel;
    return mImpl->SelectPreset(kind, preset);
}

// Answers 0 even when there is no model and the preset was not stored.
QDR::Result QVTSettingsDlg::SetInitialPreset(PresetRef preset)
{
    if (Transcoder* model = Model())
        model->SetInitialPreset(std::move(preset));
    return 0;
}

void QVTSettingsDlg::SetDialogElementsVisible(uint64_t mask, bool visible)
{
    if (Transcoder* model = Model())
        model->SetDialogElementsVisible(mask, visible);
}

void QVTSettingsDlg::SetSourceType(uint32_t kind)
{
    if (Transcoder* model = Model())
        model->SetSourceType(kind);
}

void QVTSettingsDlg::SetUsePreviews(bool use)
{
    if (Transcoder* model = Model())
        model->SetUsePreviews(use);
}

bool QVTSettingsDlg::GetUsePreviews() { return Model() != nullptr && Model()->GetUsePreviews(); }

void QVTSettingsDlg::SetMaxRenderQuality(bool on)
{
    if (Transcoder* model = Model())
        model->SetMaxRenderQuality(on);
}

bool QVTSettingsDlg::GetMaxRenderQuality() { return Model() != nullptr && Model()->GetMaxRenderQuality(); }

void QVTSettingsDlg::SetFrameBlending(bool on)
{
    if (Transcoder* model = Model())
        model->SetFrameBlending(on);
}

bool QVTSettingsDlg::GetFrameBlending() { return Model() != nullptr && Model()->GetFrameBlending(); }

// Kept in the model as the option-available flag, which GetIncludeXMP reads back; the two must go
// on using the same one.
void QVTSettingsDlg::SetIncludeXMP(bool include)
{
    if (Transcoder* model = Model())
        model->SetOptionAvailable(include);
}

bool QVTSettingsDlg::GetIncludeXMP() { return Model() != nullptr && Model()->IsOptionAvailable(); }

// Returns the very pointer it was given, filled in, or null for null. Without a model the value is
// 0.
uint32_t* QVTSettingsDlg::GetXMPExportOptions(uint32_t* options)
{
    if (options != nullptr)
        *options = Model() != nullptr ? Model()->GetXMPExportOptions() : 0;
    return options;
}

void QVTSettingsDlg::SetXMPExportOptions(const uint32_t& options)
{
    if (Transcoder* model = Model())
        model->SetXMPExportOptions(options);
}

// The offset is the model's current time under another name, so anything else that moves the
// current time also changes what GetStartTimeOffset returns.
void QVTSettingsDlg::SetStartTimeOffset(TickTime offset)
{
    if (Transcoder* model = Model())
        model->SetCurrentTime(offset);
}

qelmediatypes::TickTime QVTSettingsDlg::GetStartTimeOffset()
{
    return Model() != nullptr ? Model()->GetCurrentTime() : qelmediatypes::kTime_Zero;
}

zereviz::UTF16String QVTSettingsDlg::GetXMPTemplateName()
{
    return Model() != nullptr ? Model()->GetXMPTemplateName() : String();
}

void QVTSettingsDlg::SetXMPTemplateName(const String& name)
{
    if (Transcoder* model = Model())
        model->SetXMPTemplateName(name);
}

zereviz::UTF16String QVTSettingsDlg::GetXMPThinningTemplateName()
{
    return Model() != nullptr ? Model()->GetXMPThinningTemplateName() : String();
}

void QVTSettingsDlg::SetXMPThinningTemplateName(const String& name)
{
    if (Transcoder* model = Model())
        model->SetXMPThinningTemplateName(name);
}

void QVTSettingsDlg::SetDialogElementsEnabled(uint64_t mask, bool enabled)
{
    if (Transcoder* model = Model())
        model->SetDialogElementsEnabled(mask, enabled);
}

// The same value goes to the result and, if given, the pointer. Without a model 0 is written,
// unlike GetExitState, which leaves the caller's value alone.
uint32_t QVTSettingsDlg::GetDialogMode(uint32_t* mode)
{
    const uint32_t value = Model() != nullptr ? Model()->GetDialogMode() : 0;
    if (mode != nullptr)
        *mode = value;
    return value;
}

// Lasts only until RunModal, which overwrites the mode with its own argument.
void QVTSettingsDlg::SetDialogMode(uint32_t mode)
{
    if (Transcoder* model = Model())
        model->SetDialogMode(mode);
}

void QVTSettingsDlg::SetOutputFileName(const String& path, bool makeUnique)
{
    if (Transcoder* model = Model())
        model->SetOutputFileName(path, makeUnique);
}

void QVTSettingsDlg::SetSourceFileName(const String& path)
{
    if (Transcoder* model = Model())
        model->SetSourceFilePath(path);
}

zereviz::UTF16String QVTSettingsDlg::GetOutputFileName()
{
    return Model() != nullptr ? Model()->GetOutputFileName() : String();
}

// The first argument is ignored; the parent is the one passed at initialisation. A missing
// implementation answers 2, the same as a dialog that could not run.
int32_t QVTSettingsDlg::RunModal(void*, const char16_t* title, uint32_t mode)
{
    return mImpl != nullptr ? mImpl->RunModal(title, mode) : 2;
}

// A null name counts as not existing, and so does any name while there is no model.
bool QVTSettingsDlg::PresetNameExists(const char16_t* name, bool inSystemList)
{
    return Model() != nullptr && name != nullptr && Model()->PresetNameExists(name, inSystemList);
}

// Can only switch matching on; a call with false has no effect and still answers 0.
QDR::Result QVTSettingsDlg::SetMatchSequenceSettings(bool match)
{
    if (Transcoder* model = Model(); model != nullptr && match)
        model->SetMatchSequenceSettings(true);
    return 0;
}

QVTDialog* QVTSettingsDlg::GetDialogWindow() { return mImpl != nullptr ? mImpl->GetDialogWindow() : nullptr; }

// As with SelectPreset, the code covers a missing implementation, and the contract check covers a
// missing model.
QDR::Result QVTSettingsDlg::AddMedia(QDR::InterfaceRef<QDR::QDRUnknown> item, ExporterModuleRef source,
                                     uint32_t timeDisplay)
{
    if (mImpl == nullptr)
        return kResultNoModel;
    return mImpl->AddMedia(std::move(item), source, timeDisplay);
}

QDR::Result QVTSettingsDlg::SetAuxValue(uint32_t value) { return mImpl ? mImpl->SetAuxValue(value) : kResultNoModel; }

QDR::Result QVTSettingsDlg::SetMediaCurrentTime(uint32_t mediaIndex, TickTime time)
{
    return mImpl ? mImpl->SetMediaCurrentTime(mediaIndex, time) : 0;
}

QDR::Result QVTSettingsDlg::GetMediaCurrentTime(uint32_t mediaIndex, TickTime* time)
{
    return mImpl ? mImpl->GetMediaCurrentTime(mediaIndex, time) : 0;
}

// Goes straight to the model, whereas the full ranges below pass through the implementation, which
// checks the output pointers.
QDR::Result QVTSettingsDlg::SetExportRangeOption(uint32_t mediaIndex, uint32_t option)
{
    Transcoder* model = Model();
    return model != nullptr ? int32_t(model->SetExportRangeOption(mediaIndex, option)) : kResultNoModel;
}

QDR::Result QVTSettingsDlg::GetExportRangeOption(uint32_t mediaIndex, uint32_t* option)
{
    Transcoder* model = Model();
    if (model == nullptr || option == nullptr)
        return kResultNoModel;
    model->GetExportRangeOption(mediaIndex, *option);
    return 0;
}

QDR::Result QVTSettingsDlg::SetExportRange(uint32_t mediaIndex, uint32_t option, TickTime inPoint, TickTime outPoint)
{
    return mImpl ? mImpl->SetExportRange(mediaIndex, option, inPoint, outPoint) : kResultNoModel;
}

QDR::Result QVTSettingsDlg::GetExportRange(uint32_t mediaIndex, uint32_t* option, TickTime* inPoint, TickTime* outPoint)
{
    return mImpl ? mImpl->GetExportRange(mediaIndex, option, inPoint, outPoint) : kResultNoModel;
}

QDR::Result QVTSettingsDlg::GetCustomRange(uint32_t mediaIndex, TickTime* inPoint, TickTime* outPoint)
{
    return mImpl ? mImpl->GetCustomRange(mediaIndex, inPoint, outPoint) : kResultNoModel;
}

std::vector<TranscodeCore::CuePoint> QVTSettingsDlg::GetCuePoints()
{
    return mImpl ? mImpl->GetCuePoints() : std::vector<TranscodeCore::CuePoint>();
}

// Size and bytes are fetched by separate calls; without a model they are 0 and null, so a caller
// can rely on the size alone.
uint32_t QVTSettingsDlg::GetXMPDataSize() { return Model() != nullptr ? Model()->GetXMPDataSize() : 0; }

const uint8_t* QVTSettingsDlg::GetXMPData() { return Model() != nullptr ? Model()->GetXMPData() : nullptr; }

QDR::Result QVTSettingsDlg::SetXMPData(const uint8_t* bytes, uint32_t size)
{
    Transcoder* model = Model();
    return model != nullptr ? model->SetXMPData(bytes, size) : kResultNoModel;
}

QDR::Result QVTSettingsDlg::PushExtraSettingsToEncoder()
{
    Transcoder* model = Model();
    return model != nullptr ? model->PushExtraSettingsToEncoder() : kResultNoModelPush;
}

QDR::Result QVTSettingsDlg::SetSourceXMP(Kvx::BinaryData xmp)
{
    return mImpl ? mImpl->SetSourceXMP(std::move(xmp)) : kResultNoModelPush;
}

// Follows the implementation's rule when there is none: the caller's value comes back unchanged,
// or 0 for a null pointer.
uint32_t QVTSettingsDlg::GetExitState(uint32_t* state)
{
    if (mImpl != nullptr)
        return mImpl->GetExitState(state);
    return state != nullptr ? *state : 0;
}

bool QVTSettingsDlg::GetOutputNameChosen() { return mImpl != nullptr && mImpl->GetOutputNameChosen(); }

QDR::InterfaceRef<IQVTSettingsDlg> QVTSettingsDlg::GetSelfRef() { return QDR::InterfaceRef<IQVTSettingsDlg>(this); }

// The reserved entries do nothing and answer 0, with or without a model.
int32_t QVTSettingsDlg::Reserved1() { return 0; }
int32_t QVTSettingsDlg::Reserved2() { return 0; }
int32_t QVTSettingsDlg::Reserved3() { return 0; }
int32_t QVTSettingsDlg::Reserved4() { return 0; }
int32_t QVTSettingsDlg::Reserved5() { return 0; }
int32_t QVTSettingsDlg::Reserved6() { return 0; }

// Answers 0 whether or not a box appeared; before initialisation none does.
int32_t QVTSettingsDlg::ShowMessageBox(const char16_t* title, const char16_t* message)
{
    return mImpl != nullptr ? mImpl->ShowMessageBox(title, message) : 0;
}

int32_t QVTSettingsDlg::Reserved7() { return 0; }

// Makes the object and hands it out as its basic interface, leaving the output as the sole owner.
// Initialisation is left to the caller.
void CreateQVTSettingsDlg(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    auto* object = new QVTSettingsDlg();
    // Keeps the object alive through the query. Counting from 0: this makes 1, the query 2, the
    // output 3, and the two releases bring it back to 1, held by the output.
    object->AddRef();
    void* query = nullptr;
    if (object->QueryInterface(QDR::QDRUnknown::kIID, &query) == QDR::kSuccess && query != nullptr) {
        // Cast to the type QueryInterface stored in the untyped pointer; casting straight to the
        // base could give a wrong address.
        out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IQVTSettingsDlg*>(query));
        static_cast<IQVTSettingsDlg*>(query)->Release();
    }
    // The reference taken above keeps the object.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyser cannot follow
    object->Release();
    // Tested after the release, so when the query failed the new object is already deleted by the
    // time the exception leaves.
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

} // namespace QVT
