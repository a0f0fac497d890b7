// The export-settings view's tests: an encoder double whose abilities,
// summaries and settings-file types a test scripts, a factory that can
// refuse a format, and a fixture that builds the view in a toolkit window
// over a model on the real preset managers in a temporary tree.
#pragma once

#include <array>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/WindowFixture.h"
#include "../../tests/support/ModelDoubles.h"
#include "BE/Backend.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "appground/PreferenceKeys.h"
#include "appground/Preferences.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/ui/TextMetrics.h"
#include "transcodecore/EngineConstants.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/PresetDb.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/ExportSettingsView.h"
#include "tunedeck/QVTDialog.h"
#include "writerhost/ExporterParamContainer.h"
#include "writerhost/ExporterParams.h"

namespace tdtest {

using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
namespace esbits = QVTUI::ExportSettingsBits;

// Joins a scriptable encoder, a named source and a message recorder into a working export-settings
// view that tests drive and inspect by control id. SetUp registers the view's own encoder factory
// in place of the base fixture's, so the encoders it makes are the scripted kind. StartModel
// writes presets, makes the model and gives it a source; Build then sets the visible rows, puts
// the view in a window and starts recording messages. A test that wants its own presets calls
// StartModel before Build, which otherwise starts a default model. TearDown takes the view down
// before the model and the resources it uses.
class ViewEncoder : public DoubleEncoder {
public:
    using DoubleEncoder::DoubleEncoder;
    bool DoesVideo() override { return doesVideo; }
    bool DoesAudio() override { return doesAudio; }
    bool DoesNotSupportAudioOnly() override { return noAudioOnly; }
    // The three brief texts are fixed while the last three come from `summary`, so a test changes
    // only the latter and can tell the two groups apart.
    QDR::Result GetOutputSummary(UTF16String& a, UTF16String& b, UTF16String& c, UTF16String& s1, UTF16String& s2,
                                 UTF16String& s3) override
    {
        a = u"brief a";
        b = u"brief b";
        c = u"brief c";
        s1 = summary[0];
        s2 = summary[1];
        s3 = summary[2];
        return 0;
    }
    QDR::Result CountNativeProfileExtensions(uint32_t& count) override
    {
        count = static_cast<uint32_t>(extensions.size());
        return 0;
    }
    // Valid indexes run from 0 to the count reported by CountNativeProfileExtensions minus 1. Past
    // that the call fails with -1 and leaves `out` untouched; with `extensions` empty, index 0
    // already fails.
    QDR::Result GetNativeProfileExtension(uint32_t index, UTF16String& out) override
    {
        if (index >= extensions.size())
            return -1;
        out = extensions[index];
        return 0;
    }

    void ApplyPreset(QDR::InterfaceRef<TranscodeCore::IPreset> preset) override
    {
        // The value is read through the pointer at each call, so a test can turn refusal on or off
        // after the encoder exists. With *failValue at 2, the preset whose "P" is 2 throws and the
        // others pass. Throwing before the base call keeps a refused preset out of the base
        // double's handling.
        if (failValue != nullptr && *failValue != 0 && ValueOfP(preset) == *failValue)
            throw QVT::QVTVRException(0xA0140100);
        DoubleEncoder::ApplyPreset(preset);
    }

    // By default the encoder handles both media and accepts audio alone; a test changes these on a
    // live encoder or through the factory's `configure`.
    bool doesVideo = true, doesAudio = true, noAudioOnly = false;
    // The value of "P" whose preset the encoder refuses (0: none).
    const int32_t* failValue = nullptr;
    std::array<UTF16String, 3> summary{u"1280x720, 29.97 fps", u"48 kHz, Stereo", u"VBR, 1 pass"};
    std::vector<UTF16String> extensions;
};

class ViewEncoderFactory : public DoubleEncoderFactory {
public:
    TranscodeCore::IEncoderRef CreateEncoder(BE::ISequenceRef, QDR::InterfaceRef<QDR::QDRUnknown>,
                                             Zq::IExporterModuleRef module, UTF16String, uint32_t&) override
    {
        // A format is refused by an empty reference, not an exception. Modules are matched by name
        // rather than by pointer, and a null `refused` refuses none. A refusal returns before
        // `encoder` is assigned, so that field still holds the previous encoder.
        if (!module || (refused && module->GetName() == refused->GetName()))
            return {};
        encoder = QDR::MakeObject<ViewEncoder>(module);
        // The hook runs before the caller receives the encoder, so whatever it scripts is in place
        // for the first query.
        if (configure)
            configure(*encoder);
        return TranscodeCore::IEncoderRef(encoder.Get());
    }
    QDR::InterfaceRef<ViewEncoder> encoder;
    Zq::IExporterModuleRef refused;
    std::function<void(ViewEncoder&)> configure;
};

// The sequence's property map, empty: the engine's summary reads it.
class EmptyPropertyMap : public QDR::ObjectImpl<EmptyPropertyMap, BE::IPropertyMap> {
public:
    // Reads report a miss and the writes below do nothing, so a value set here cannot be read
    // back.
    bool GetValue(const BE::Key&, BE::SerializeableValueBase&) override { return false; }
    bool GetData(const BE::Key&, std::vector<uint8_t>&) override { return false; }
    void PrepareForRead() override {}
    bool HasKey(const BE::Key&) override { return false; }
    void SetValue(const BE::Key&, const BE::SerializeableValueBase&, bool) override {}
    void SetData(const BE::Key&, const void*, size_t, bool) override {}
    void CompleteWrite(bool) override {}
    void RemoveKey(const BE::Key&) override {}
};

// A source of a given name; without tracks the engine sees both media.
class NamedSequence : public FakeSequence {
public:
    explicit NamedSequence(UTF16String name) : FakeSequence(Seconds(3)), name(std::move(name)) {}
    UTF16String GetName() override { return name; }
    BE::FrameRect GetFrameRect() override { return {0, 0, 320, 240}; }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        // The property map is a separate object, so this one interface is answered by
        // `properties`; other requests go to the base sequence.
        if (iid == BE::IPropertyMap::kIID)
            return properties->QueryInterface(iid, out);
        return FakeSequence::QueryInterface(iid, out);
    }
    UTF16String name;
    QDR::InterfaceRef<EmptyPropertyMap> properties = QDR::MakeObject<EmptyPropertyMap>();
};

// Every message by name, with the module a SelectedNewFormat carries.
class ViewRecorder : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& message) override
    {
        // A format message without a module adds an empty string, so `formats` gains one entry per
        // SelectedNewFormat, in order of arrival. The name chain below runs as well, so the same
        // message is also counted in `messages`.
        if (const auto* chosen = dynamic_cast<const QVT::SelectedNewFormat*>(&message))
            formats.push_back(chosen->GetModule() ? chosen->GetModule()->GetName() : u"");
        if (QVT::ExportSettingsDisclosureStateChanged::Matches(message))
            messages.push_back("ExportSettingsDisclosureStateChanged");
        else if (QVT::SummaryDisclosureStateChanged::Matches(message))
            messages.push_back("SummaryDisclosureStateChanged");
        else if (QVT::SelectedNewFormat::Matches(message))
            messages.push_back("SelectedNewFormat");
        else if (QVT::MatchSequenceStatusChanged::Matches(message))
            messages.push_back("MatchSequenceStatusChanged");
        else
            messages.push_back(MessageName(message));
    }
    size_t Count(const std::string& name) const { return size_t(std::count(messages.begin(), messages.end(), name)); }
    std::vector<std::string> messages;
    std::vector<UTF16String> formats;
};

// The model outlives the view: DropView leaves it in place, so a test can drop the view and call
// Build again on the same model, with `mMessages` still holding what was recorded earlier.
class ExportSettingsTest : public ModelTest {
protected:
    // The default mask leaves out the match-sequence switch and the two marker buttons, so tests
    // of those pass their own mask. Bit 31 brings in the output row.
    static constexpr uint64_t kAllBits = esbits::kFormat | esbits::kPreset | esbits::kImport | esbits::kSave |
                                         esbits::kDelete | esbits::kExportAudio | esbits::kExportVideo |
                                         esbits::kComments | esbits::kSummary | esbits::kDevicePreview | (1ull << 31);

    void SetUp() override
    {
        ModelTest::SetUp();
        // The base fixture's registration is dropped before the new factory is registered.
        // `mFactory` and `mViewFactory` then refer to the same object, the second keeping the type
        // that has `refused` and `configure`.
        mRegistration.reset();
        mViewFactory = QDR::MakeObject<ViewEncoderFactory>();
        mViewFactory->modules = {Zq::IExporterModuleRef(mMP4.Get()), Zq::IExporterModuleRef(mMOV.Get())};
        mFactory = QDR::InterfaceRef<DoubleEncoderFactory>(mViewFactory.Get());
        mRegistration = std::make_unique<FactoryRegistration>(mFactory);
        mFont = std::make_unique<DefaultFont>();
        QVTUI::AcquireModuleResources();
    }
    void TearDown() override
    {
        // The view and window go first, while the model, font and module resources still exist.
        // Messages posted up to then are flushed before those are released.
        DropView();
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        mFont.reset();
        QVTUI::ReleaseModuleResources();
        ModelTest::TearDown();
    }

    // The model on MP4 with the system presets (values 1, 2, ...), the
    // user presets already on disk, and a source.
    void StartModel(std::initializer_list<const char16_t*> systemPresets = {u"Sys A", u"Sys B"},
                    std::initializer_list<const char16_t*> userPresets = {})
    {
        // One counter numbers both lists, so no two presets share a value: by default Sys A is 1
        // and Sys B is 2, and a first user preset would be 3. These are the values `failValue` is
        // compared with.
        int32_t value = 1;
        for (const char16_t* name : systemPresets)
            WriteSystemPreset(name, *mMP4, value++);
        for (const char16_t* name : userPresets) {
            TranscodeCore::FileBasedPresetHandler handler(zereviz::utility::UTF8to16(mUserFolder.string()));
            ASSERT_GE(handler.SaveAsUserPreset(MakePreset(name, *mMP4, value++), name, u"", false), 0);
        }
        Make();
        if (mBeforeFormats)
            mBeforeFormats();
        mModel->InitializeFormats(Zq::IExporterModuleRef(mMP4.Get()));
        mSource = QDR::MakeObject<NamedSequence>(u"Clip 1");
        mModel->AddMedia({}, BE::ISequenceRef(mSource.Get()), 0);
        mModel->SetOutputFileName(u"/out/movie.mp4", false);
        // The dialog starts on a listed preset, as a host's last choice.
        if (!mModel->GetSystemPresets().empty())
            mModel->ApplyPreset(mModel->GetSystemPresets().front(), false, true);
    }

    // The view built as the dialog's settings view builds it, `width` wide.
    QVTUI::ExportSettingsView& Build(uint64_t visible = kAllBits, float width = 600)
    {
        if (!mModel)
            StartModel();
        // Clearing all bits first makes the result exactly `visible`; setting bits alone would
        // keep whatever the model already showed.
        mModel->SetDialogElementsVisible(~0ull, false);
        mModel->SetDialogElementsVisible(visible, true);
        mWindow = std::make_unique<Window>(1000, 700);
        // The window is registered under this fixture's address, the same key DropView uses to
        // drop it, and before the view is constructed.
        QVT::QVTDialog::RegisterWindow(this, mModel, mWindow->window.get());
        mView =
            qelui::ui::NodeRef<QVTUI::ExportSettingsView>(new QVTUI::ExportSettingsView(mWindow->window.get(), mModel));
        mView->Initialize();
        mView->UI_Show(true);
        mWindow->window->ChildPushBack(qelui::ui::UI_NodeRef(mView.get()));
        mWidth = width;
        Relayout();
        // Listening starts last, so messages sent while the view is being built do not reach the
        // recorder.
        QDR::StationUtils::AddListener(mModel->GetStationID(), &mMessages);
        return *mView;
    }
    // Takes the height from the view's current contents at the stored width. Call it again after a
    // change that adds or removes rows.
    void Relayout()
    {
        const float height = mView->GetPreferredHeight();
        mView->UI_SetLocalRectF(qelui::ui::Rect{0, 0, mWidth, height});
    }
    void DropView()
    {
        // TearDown calls this whether or not a view was built or already dropped, so a missing
        // view is no error.
        if (!mView)
            return;
        // The station id comes from the model, so the recorder is removed while `mModel` is still
        // set.
        QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mMessages);
        mWindow->window->ChildRemove(mView.get());
        mView = {};
        QVT::QVTDialog::DropWindowRegistration(this);
        mWindow.reset();
    }

    // This is the encoder made last, so a reference kept across a format change may no longer be
    // the one in use. It needs at least one successful CreateEncoder call.
    ViewEncoder& Encoder() { return *mViewFactory->encoder; }
    qelui::ui::OS_Window& Root() { return *mWindow->window; }
    // Null means either that no control has this id or that it is not a `T`.
    template <class T = qelui::ui::UI_Node>
    T* Node(const char* id)
    {
        qelui::ui::UI_Node* node = mView->UI_FindNode(id);
        return node != nullptr ? dynamic_cast<T*>(node) : nullptr;
    }
    // A missing control gives a rectangle of -1s, so a comparison with expected bounds fails with
    // a readable value instead of dereferencing null.
    qelui::ui::Rect Frame(const char* id)
    {
        qelui::ui::UI_Node* node = Node(id);
        return node != nullptr ? node->UI_GetLocalRectF() : qelui::ui::Rect{-1, -1, -1, -1};
    }
    QVT::QVTPopUpWindow& Presets() { return *mView->GetPresetPopup(); }
    QVT::QVTPopUpWindow& Formats() { return *mView->GetFormatPopup(); }
    std::vector<UTF16String> PresetTexts()
    {
        // Separators appear as "-", so one comparison checks grouping as well as order, and
        // positions in the result match the pop-up's item indexes.
        std::vector<UTF16String> texts;
        for (uint32_t i = 0; i < Presets().GetItemCount(); ++i)
            texts.push_back(Presets().GetItem(i)->isSeparator ? u"-" : Presets().GetItem(i)->text);
        return texts;
    }
    UTF16String SelectedPreset()
    {
        const QVT::PopUpItem* item = Presets().GetSelectedItem();
        return item != nullptr ? item->text : u"<none>";
    }
    // Enabled and Checked need the control to exist; a test with a narrow mask checks Node first.
    bool Enabled(const char* id) { return !Node(id)->IsDisabled(); }
    bool Checked(const char* id) { return Node<qelui::controls::UI_Checkbox>(id)->IsChecked(); }

    // The message boxes shown since the last call: caption, text.
    std::vector<std::pair<UTF16String, UTF16String>> TakeBoxes()
    {
        std::vector<std::pair<UTF16String, UTF16String>> boxes;
        const auto& log = UIDriver::GetLog();
        for (size_t i = mLogSeen; i < log.size(); ++i)
            if (log[i].kind == LogEntry::Kind::MessageBox)
                boxes.emplace_back(log[i].title, log[i].texts.empty() ? u"" : log[i].texts.front());
        // The mark moves to the end of the whole log, past entries of other kinds too. After
        // TakeBoxes, a TakeLog call for another kind finds only what was logged later.
        mLogSeen = log.size();
        return boxes;
    }
    std::vector<LogEntry> TakeLog(LogEntry::Kind kind)
    {
        std::vector<LogEntry> out;
        const auto& log = UIDriver::GetLog();
        for (size_t i = mLogSeen; i < log.size(); ++i)
            if (log[i].kind == kind)
                out.push_back(log[i]);
        mLogSeen = log.size();
        return out;
    }
    void ForgetLog() { mLogSeen = UIDriver::GetLog().size(); }
    std::vector<std::string> UserPresetNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mUserFolder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to make comparisons
        // stable. They are file names with their extension.
        std::sort(names.begin(), names.end());
        return names;
    }

    QDR::InterfaceRef<ViewEncoderFactory> mViewFactory;
    QDR::InterfaceRef<NamedSequence> mSource;
    std::unique_ptr<DefaultFont> mFont;
    std::unique_ptr<Window> mWindow;
    qelui::ui::NodeRef<QVTUI::ExportSettingsView> mView;
    ViewRecorder mMessages;
    float mWidth = 600;
    // Runs on each new model before its formats are listed.
    std::function<void()> mBeforeFormats;
    // Index of the first log entry not yet taken, shared by TakeBoxes, TakeLog and ForgetLog.
    size_t mLogSeen = 0;
};

} // namespace tdtest
