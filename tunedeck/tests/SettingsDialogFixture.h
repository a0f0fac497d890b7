// The settings dialog's tests: the component made through the class
// factory and initialised as the queue front end does, over the real model,
// the real preset managers and the view encoder double, with a host window
// to parent it and a recorder on the model's station.
#pragma once

#include <filesystem>
#include <fstream>

#include "../paramviews/tests/ExportSettingsFixture.h"
#include "QDR/ClassFactory.h"
#include "qelui/ui/Monitors.h"
#include "transcodecore/CuePoint.h"
#include "tunedeck/CuePointsView.h"
#include "tunedeck/QVTSettingsDlg.h"
#include "tunedeck/SettingsDialogViews.h"
#include "tunedeck/TuneDeckConstants.h"

namespace tdtest {

// Default answers, counting OnInit and answering OnOK as a test sets.
class FrontEndCallbacks : public TestCallbacks {
public:
    // The counter belongs to the caller and must outlive this object, which the dialog takes over.
    explicit FrontEndCallbacks(int* initCalls) : mInitCalls(initCalls) {}
    uint32_t OnInit(QDR::InterfaceRef<QVT::IQVTSettingsDlg> dialog) override
    {
        ++*mInitCalls;
        EXPECT_TRUE(dialog);
        return 0;
    }
    bool OnOK() override
    {
        // A function set in onOK decides alone; otherwise the flag behind ok does, and with
        // neither set the dialog may close.
        if (onOK)
            return onOK();
        return ok ? *ok : true;
    }
    std::function<bool()> onOK;
    uint32_t GetActiveCategories() override
    {
        // The flag is read through a pointer on each call, so a test can switch the exception on
        // and off while the dialog runs.
        if (categoriesThrow != nullptr && *categoriesThrow)
            throw QVT::QVTVRException(0xA0140101);
        return categories;
    }
    uint32_t GetSelectedActiveCategory(uint32_t) override { return selectedCategory; }
    Kvx::BinaryData OnGetSourceXMP(TickTime in, TickTime out) override
    {
        // The range is recorded even when there is no packet to give, so a test can check what was
        // asked for in either case.
        sourceAsked.emplace_back(in, out);
        return sourcePacket.empty() ? Kvx::BinaryData() : Kvx::BinaryData(sourcePacket.data(), sourcePacket.size());
    }
    std::vector<std::pair<TickTime, TickTime>> sourceAsked;
    std::string sourcePacket;
    const bool* ok = nullptr;
    const bool* categoriesThrow = nullptr;
    uint32_t categories = 0xFFFFFFFF;
    uint32_t selectedCategory = 0xFFFFFFFF;

private:
    int* mInitCalls;
};

// A cue-point editor keeping its list in memory.
class MemoryCueEditor : public QDR::ObjectImpl<MemoryCueEditor, TranscodeCore::ICuePointEditor> {
public:
    TranscodeCore::CuePointList GetCuePoints() override { return list; }
    QDR::Result AddCuePoint(TranscodeCore::CuePoint& cuePoint) override
    {
        // Written through the reference, so the caller learns the new ID too; an ID it had set
        // before is replaced. Removing and changing go by this ID.
        cuePoint.id = zereviz::utility::Guid::CreateUnique();
        list.push_back(cuePoint);
        return 0;
    }
    QDR::Result RemoveCuePoint(zereviz::utility::Guid id) override
    {
        // An ID that is not in the list removes nothing and is still answered with 0.
        std::erase_if(list, [&](const TranscodeCore::CuePoint& c) { return c.id == id; });
        return 0;
    }
    QDR::Result ChangeCuePoint(zereviz::utility::Guid id, const TranscodeCore::CuePoint& cuePoint) override
    {
        // The entry is replaced whole, its ID included, so the given cue point must carry the same
        // ID to be found again. An unknown ID changes nothing and also answers 0.
        for (auto& c : list)
            if (c.id == id)
                c = cuePoint;
        return 0;
    }
    // Files are not supported: loading and saving answer -1 and leave both lists alone.
    QDR::Result LoadCuePointsFromFile(const UTF16String&, TranscodeCore::CuePointList&, bool) override { return -1; }
    QDR::Result SaveCuePointsToFile(const UTF16String&) override { return -1; }
    QDR::Result SetSequence(QDR::InterfaceRef<BE::ISequence>) override { return 0; }
    QDR::Result RemoveAllCuePoints() override
    {
        list.clear();
        return 0;
    }
    TranscodeCore::ICuePointEditorRef GetSelfRef() override { return TranscodeCore::ICuePointEditorRef(this); }
    TranscodeCore::CuePointList list;
};

// The view encoder with a cue-point editor and a scripted bit
// rate (the last output of the output-settings query).
class DialogEncoder : public ViewEncoder {
public:
    using ViewEncoder::ViewEncoder;
    QDR::InterfaceRef<QDR::QDRUnknown> GetCuePointEditor() override { return editor; }
    QDR::Result QueryOutputSettings(uint32_t&, uint32_t&, qelmediatypes::FrameRate&, qelmediatypes::PixelAspectRatio&,
                                    int32_t&, double&, int32_t&, int32_t&, uint32_t& lastValue) override
    {
        // Only the last output is written; the others keep what the caller had in them.
        lastValue = bitRate;
        return 0;
    }
    // Empty until the factory fills it, and GetCuePointEditor then answers an empty reference.
    QDR::InterfaceRef<QDR::QDRUnknown> editor;
    uint32_t bitRate = 0;
};

// Makes DialogEncoder objects in place of the plain view encoders and keeps hold of the latest
// one, so a test can reach the encoder the dialog is working with.
class DialogEncoderFactory : public ViewEncoderFactory {
public:
    TranscodeCore::IEncoderRef CreateEncoder(BE::ISequenceRef, QDR::InterfaceRef<QDR::QDRUnknown>,
                                             Zq::IExporterModuleRef module, UTF16String, uint32_t&) override
    {
        // A missing module, or one with the same name as the refused module, gets an empty
        // reference, which stands for an encoder that cannot be made.
        if (!module || (refused && module->GetName() == refused->GetName()))
            return {};
        auto made = QDR::MakeObject<DialogEncoder>(module);
        // Every encoder gets a new editor, so cue points do not carry over when another encoder is
        // made.
        made->editor = QDR::InterfaceRef<QDR::QDRUnknown>(QDR::MakeObject<MemoryCueEditor>().Get());
        // Copied at creation: a later change in the factory reaches only later encoders.
        made->bitRate = bitRate;
        dialogEncoder = made;
        // Both members refer to the same object, once by its own type and once by the base type
        // that the inherited helpers use.
        encoder = QDR::InterfaceRef<ViewEncoder>(made.Get());
        // Runs last, so a test's hook can override the values set above before the caller sees the
        // encoder.
        if (configure)
            configure(*encoder);
        return TranscodeCore::IEncoderRef(made.Get());
    }
    QDR::InterfaceRef<DialogEncoder> dialogEncoder;
    uint32_t bitRate = 0;
};

// Swaps the inherited encoder factory for the dialog's own in SetUp; a test then calls MakeDialog
// once and drives the dialog through Run or the accessors. Tests that never make a dialog are
// allowed for in TearDown.
class SettingsDialogTest : public ExportSettingsTest {
protected:
    void SetUp() override
    {
        ExportSettingsTest::SetUp();
        // The old registration has to go first: the assignment below would otherwise construct the
        // new one before destroying the old.
        mRegistration.reset();
        mDialogFactory = QDR::MakeObject<DialogEncoderFactory>();
        mFLV = QDR::MakeObject<TestModule>("FLVN", "QVT ", u"FLV", u"flv");
        mDialogFactory->modules = {Zq::IExporterModuleRef(mMP4.Get()), Zq::IExporterModuleRef(mMOV.Get()),
                                   Zq::IExporterModuleRef(mFLV.Get())};
        mViewFactory = QDR::InterfaceRef<ViewEncoderFactory>(mDialogFactory.Get());
        mFactory = QDR::InterfaceRef<DoubleEncoderFactory>(mDialogFactory.Get());
        mRegistration = std::make_unique<FactoryRegistration>(mFactory);
        QVTUI::Initialize();
        mHost = std::make_unique<tdtest::Window>(1920, 1080);
        // The two presets differ in their value, 1 for "Sys A" and 2 for "Sys B", and belong to
        // the MP4 module.
        int32_t value = 1;
        for (const char16_t* name : {u"Sys A", u"Sys B"})
            WriteSystemPreset(name, *mMP4, value++);
    }
    void TearDown() override
    {
        // The station's ID comes from the model, so the recorder is removed while the model is
        // still held. The pointer is empty if no dialog was made.
        if (mDlgModel)
            QDR::StationUtils::RemoveListener(mDlgModel->GetStationID(), &mDlgMessages);
        mDlgModel.reset();
        mDlg = nullptr;
        // Messages posted while the dialog was going away are delivered here, before the host
        // window and the UI library are taken down.
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        mHost.reset();
        QVTUI::Terminate();
        // The monitor layout is global to the toolkit, so one set by a test must not reach the
        // next.
        qelui::ui::SetMonitorRects({});
        ExportSettingsTest::TearDown();
    }

    // The component by class ID, initialised over MP4 with one media entry
    // of `seconds`; the visible bits replaced by `visible` when given, else
    // all but the Export button's.
    QVT::IQVTSettingsDlg& MakeDialog(std::optional<uint64_t> visible = std::nullopt, double seconds = 3.0,
                                     TestModule* module = nullptr)
    {
        mDlg = QDR::CreateClassInstanceRef<QVT::IQVTSettingsDlg>(QVT::kQVTTuneDeckClassID);
        EXPECT_TRUE(mDlg);
        std::unique_ptr<TranscodeCore::AbstractHostConfig> config = std::make_unique<TestHostConfig>(
            zereviz::utility::UTF8to16(mUserFolder.string()), zereviz::utility::UTF8to16(mSystemFolder.string()));
        auto callbacks = std::make_unique<FrontEndCallbacks>(&mInitCalls);
        // Kept as a plain pointer because the ownership moves into Initialize below.
        mFrontEnd = callbacks.get();
        // Set before Initialize, so the answer is in place should the dialog ask for it while
        // starting.
        callbacks->selectedCategory = mSelectedCategory;
        EXPECT_EQ(mDlg->Initialize(mHost->window.get(), std::move(config),
                                   Zq::IExporterModuleRef(module != nullptr ? module : mMP4.Get()),
                                   std::move(callbacks)),
                  0);
        mDlgModel = Impl().GetTranscoder();
        // The model exists only after Initialize, so messages sent during it are not recorded.
        QDR::StationUtils::AddListener(mDlgModel->GetStationID(), &mDlgMessages);
        mSource = QDR::MakeObject<NamedSequence>(u"Clip 1");
        mSource->duration = Seconds(seconds);
        mDlgModel->AddMedia({}, BE::ISequenceRef(mSource.Get()), 0);
        mDlgModel->SetOutputFileName(zereviz::utility::UTF8to16((mHome / "out" / "movie.mp4").string()), false);
        // The front end's export-now switch is off unless a test says.
        mDlg->SetDialogElementsVisible(visible ? ~0ull : 1ull << 3, false);
        // Given bits are set after all 64 have been cleared: 0x5 leaves just bits 0 and 2 on, and
        // 0 hides everything. Without a value only bit 3 was cleared.
        if (visible)
            mDlg->SetDialogElementsVisible(*visible, true);
        return *mDlg;
    }
    QVT::QVTSettingsDlgImp& Impl() { return *static_cast<QVT::QVTSettingsDlg*>(mDlg.Get())->GetImplementation(); }
    QVT::QVTDialog& Dlg() { return *mDlg->GetDialogWindow(); }
    QVTUI::SuperSettingsView& Settings() { return *Dlg().GetSettingsView(); }
    template <class T = qelui::ui::UI_Node>
    T* Find(qelui::ui::UI_Node& root, const char* id)
    {
        // Null means either that no node has the ID or that the node is of another type.
        return dynamic_cast<T*>(root.UI_FindNode(id));
    }
    // Runs the dialog with the script; answers RunModal's result.
    int32_t Run(const std::function<void(QVT::QVTDialog&)>& script, uint32_t mode = 1)
    {
        // Queued first because RunModal does not return until the dialog has closed. The script is
        // captured by value, and the cast to a reference throws if another dialog turns up.
        UIDriver::QueueModalScript(
            [script](qelui::ui::OS_Dialog& dialog) { script(dynamic_cast<QVT::QVTDialog&>(dialog)); },
            "QVTSettingsDialog");
        return mDlg->RunModal(nullptr, nullptr, mode);
    }
    static void Press(qelui::ui::UI_Node& root, const char* id) { UIDriver::Click(root, id); }

    void Preview(TickTime time)
    {
        QDR::StationUtils::BroadcastMessage(mDlgModel->GetStationID(), QVT::PreviewTimeChanged(time));
    }

    QDR::InterfaceRef<DialogEncoderFactory> mDialogFactory;
    TestModuleRef mFLV;
    std::unique_ptr<tdtest::Window> mHost;
    QDR::InterfaceRef<QVT::IQVTSettingsDlg> mDlg;
    boost::shared_ptr<QVT::Transcoder> mDlgModel;
    // Owned by the dialog, so it must not be used once mDlg has been dropped.
    FrontEndCallbacks* mFrontEnd = nullptr;
    ViewRecorder mDlgMessages;
    int mInitCalls = 0;
    // Read by MakeDialog, so a test has to set it before that call.
    uint32_t mSelectedCategory = 0xFFFFFFFF;
};

} // namespace tdtest
