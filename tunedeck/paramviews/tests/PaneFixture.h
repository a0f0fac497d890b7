// The advanced settings pane's test fixture: an encoder double with two
// encoder previews that deliver scripted frames through the UI loop,
// standard filters that record their settings, a 720 x 480 source of three
// seconds, and panes opened in a toolkit window over the model.
#pragma once

#include "../../tests/support/ModelDoubles.h"
#include <fstream>
#include "FrameKit/FrameKit.h"
#include "ParamViewFixture.h"
#include "QDR/UILoop.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/render/Render.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "../../tests/PreviewFixture.h"
#include "transcodecore/EncoderPreview.h"
#include "tunedeck/AdvancedSettingsPaneView.h"
#include "tunedeck/Messages.h"
#include "tunedeck/QVTWindowImpls.h"
#include "tunedeck/UIPreferences.h"
#include "appground/Preferences.h"

namespace tdtest {
namespace panetest {

using qelui::testing::UIDriver;
using qelui::ui::KeyboardCode;
using qelui::ui::Rect;
using QVTUI::AdvancedSettingsPaneView;
using Strings = std::vector<std::string>;

// Stands in for a preview without answering by itself: requests pile up in a list until the test
// hands one a frame with Deliver. This lets a test choose the order of the answers, or leave a
// request open.
class PreviewDouble : public QDR::ObjectImpl<PreviewDouble, TranscodeCore::IEncoderPreview> {
public:
    BE::FrameRect GetFrameRect() override { return {0, 0, 720, 480}; }
    // Goes with the 25 frame timecode that Model passes to AddMedia.
    qelmediatypes::FrameRate GetFrameRate() override { return qelmediatypes::kFrameRate_VideoPAL; }
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override { return {1, 1}; }
    qelmediatypes::FieldType GetFieldType() override { return {}; }
    void RequestFrame(TickTime time, TranscodeCore::PreviewFrameCallback callback) override
    {
        requests.push_back({time, std::move(callback)});
    }
    TranscodeCore::FrameBufferRef GetPreviewFrame(const BE::FrameRect&, qelmediatypes::PixelAspectRatio) override
    {
        // Gives no frame directly, so a picture can reach the pane from this double only through
        // RequestFrame and Deliver.
        return {};
    }
    QDR::InterfaceRef<TranscodeCore::IEncoderPreview> GetSelfReference() override { return this; }
    void Initialize(BE::ISequenceRef, Zq::IExporterRef) override {}

    // Hands the request's callback a frame through the UI loop.
    void Deliver(size_t index, const FK::VideoFrameRef& frame)
    {
        // A copy, because the callback may request another frame, and growing the list would move
        // the entry it runs from. The entry also stays in the list: indexes count from the first
        // request, and the same one can be answered twice. An index past the end throws.
        auto request = requests.at(index);
        QDR::UILoop::Post([request, frame] { request.callback(request.time, frame); });
        // Runs the posted callback before Deliver returns, so the test can check the result on its
        // next line. Whatever else was waiting in the loop is delivered too.
        QDR::UILoop::DeliverPosted();
    }
    struct Request {
        TickTime time;
        TranscodeCore::PreviewFrameCallback callback;
    };
    std::vector<Request> requests;
};

// Its members are open to the tests: clearing source or output makes the encoder report that it
// has no such preview.
class PaneEncoder : public DoubleEncoder {
public:
    using DoubleEncoder::DoubleEncoder;
    TranscodeCore::IEncoderPreviewRef GetSourcePreview() override
    {
        return source ? TranscodeCore::IEncoderPreviewRef(source.Get()) : TranscodeCore::IEncoderPreviewRef();
    }
    TranscodeCore::IEncoderPreviewRef GetOutputPreview() override
    {
        return output ? TranscodeCore::IEncoderPreviewRef(output.Get()) : TranscodeCore::IEncoderPreviewRef();
    }
    QDR::InterfaceRef<TranscodeCore::IStandardFilters> GetStandardFilters() override
    {
        return QDR::InterfaceRef<TranscodeCore::IStandardFilters>(filters.Get());
    }
    // Made along with the encoder, so a new encoder starts with empty request lists.
    QDR::InterfaceRef<PreviewDouble> source = QDR::MakeObject<PreviewDouble>();
    QDR::InterfaceRef<PreviewDouble> output = QDR::MakeObject<PreviewDouble>();
    QDR::InterfaceRef<CropFilters> filters = QDR::MakeObject<CropFilters>();
    QDR::InterfaceRef<QDR::QDRUnknown> GetCuePointEditor() override { return editor; }
    QDR::InterfaceRef<QDR::QDRUnknown> editor;
};

class PaneFactory : public DoubleEncoderFactory {
public:
    TranscodeCore::IEncoderRef CreateEncoder(BE::ISequenceRef, QDR::InterfaceRef<QDR::QDRUnknown>,
                                             Zq::IExporterModuleRef module, UTF16String, uint32_t&) override
    {
        // Without a module there is no encoder, and the one created before stays in the member.
        if (!module)
            return {};
        // Replaces the previous encoder, so the fixture's Encoder() is the latest one created, and
        // request counts start again from 0.
        encoder = QDR::MakeObject<PaneEncoder>(module);
        // Read while the encoder is being created: a test sets withoutOutput, and likewise editor,
        // before that. A later change applies to the next encoder.
        if (withoutOutput)
            encoder->output = nullptr;
        encoder->editor = editor;
        return TranscodeCore::IEncoderRef(encoder.Get());
    }
    QDR::InterfaceRef<PaneEncoder> encoder;
    bool withoutOutput = false;
    QDR::InterfaceRef<QDR::QDRUnknown> editor;
};

// A frame that gives no pixel buffer.
class BufferlessFrame : public QDR::ObjectImpl<BufferlessFrame, Kvx::IVideoFrame> {
public:
    Kvx::FrameRect GetBounds() override { return {0, 0, 720, 480}; }
    qelmediatypes::PixelFormat GetPixelFormat() override { return Kvx::kPixelFormat_BGRA_4444_8u; }
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override { return {1, 1}; }
    Kvx::FramePoint GetOrigin() override { return {}; }
    void SetOrigin(Kvx::FramePoint) override {}
    bool IsOffline() override { return false; }
    void SetFieldType(qelmediatypes::FieldType) override {}
    qelmediatypes::FieldType GetFieldType() override { return {}; }
    int32_t GetRowBytes() override { return 720 * 4; }
    // The null buffer and its size of 0 are what set this frame apart: it still reports full
    // bounds, 720 * 4 = 2880 bytes a row, complete and not offline.
    void* GetPixels() override { return nullptr; }
    uint64_t GetBufferSize() override { return 0; }
    void SetPixelAspectRatio(qelmediatypes::PixelAspectRatio) override {}
    qelmediatypes::AlphaChannel GetAlphaChannel() override { return {}; }
    void SetAlphaChannel(qelmediatypes::AlphaChannel) override {}
    bool IsComplete() override { return true; }
    void SetComplete(bool) override {}
    void SetOffline(bool) override {}
};

// The crop path's messages in order, by name.
class CropMessages : public QDR::Listener {
public:
    // Other messages are passed over without a trace, so a test can compare the whole list of
    // names and still not depend on them.
    void HandleMessage(const QDR::Message& message) override
    {
        if (QVT::SettingsChanged::Matches(message))
            names.push_back("SettingsChanged");
        else if (QVT::StandardFilterSettingsChanged::Matches(message))
            names.push_back("StandardFilterSettingsChanged");
    }
    Strings names;
};

inline FK::VideoFrameRef MakeFrame(uint8_t blue)
{
    FK::VideoFrameRef frame;
    EXPECT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, 720, 480, {1, 1}, false, true), 0);
    auto* bytes = static_cast<uint8_t*>(frame->GetPixels());
    // Walks the buffer as one run of 4-byte BGRA pixels: byte 0 is blue, byte 3 is alpha, set
    // opaque. Green and red stay as the frame was created. The i + 3 bound keeps the last write
    // inside the buffer.
    for (uint64_t i = 0; i + 3 < frame->GetBufferSize(); i += 4) {
        bytes[i] = blue;
        bytes[i + 3] = 255;
    }
    return frame;
}

// A test calls Model first, then Open, since the pane is built over mModel. Encoder() and the
// request counts can be used once the model has had the factory create an encoder.
class Pane : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The base class's factory registration is dropped before this fixture's own factory is
        // registered in its place.
        mRegistration.reset();
        mPaneFactory = QDR::MakeObject<PaneFactory>();
        mPaneFactory->modules = {Zq::IExporterModuleRef(mMP4.Get())};
        // The base class's member points at the same object, so code that goes through mFactory
        // reaches the pane's factory as well.
        mFactory = QDR::InterfaceRef<DoubleEncoderFactory>(mPaneFactory.Get());
        mRegistration = std::make_unique<FactoryRegistration>(mFactory);
        mWindow = std::make_unique<Window>(1000, 700);
    }
    void TearDown() override
    {
        // Panes leave the window before it is destroyed, and the model they were built over goes
        // last, in the base class. Panes already closed are no longer in the list.
        for (AdvancedSettingsPaneView* pane : mPanes)
            mWindow->window->ChildRemove(pane);
        mPanes.clear();
        mWindow.reset();
        ModelTest::TearDown();
    }
    // The model with a source, its preset's crop and the host's masks.
    void Model(uint64_t visible = QVTUI::kElementExportRange, uint64_t enabled = QVTUI::kElementExportRange,
               uint32_t sourceKind = 1, uint32_t mode = 0, TranscodeCore::FilterRect crop = {}, bool cropOn = false,
               BE::ISequenceRef sequence = {})
    {
        Make(mode);
        // Of both masks just the export range bit is looked at; other bits passed in have no
        // effect.
        mModel->SetDialogElementsVisible(QVTUI::kElementExportRange, (visible & QVTUI::kElementExportRange) != 0);
        mModel->SetDialogElementsEnabled(QVTUI::kElementExportRange, (enabled & QVTUI::kElementExportRange) != 0);
        mModel->SetSourceType(sourceKind);
        mModel->InitializeFormats({});
        if (!sequence)
            sequence = BE::ISequenceRef(QDR::MakeObject<CropSequence>().Get());
        // A failed ASSERT leaves this function but not the test that called it, so the caller goes
        // on unless it checks HasFatalFailure.
        ASSERT_EQ(mModel->AddMedia({}, sequence, qelmediatypes::kTimeDisplay_25Timecode), 0);
        TranscodeCore::IPresetRef preset = MakePreset(u"with crop", *mMP4);
        QDR::InterfaceRef<TranscodeCore::IPresetClass> editor(preset);
        ASSERT_TRUE(editor);
        // The crop is written into the preset before SelectPreset hands it to the model.
        editor->SetCropState(cropOn);
        editor->SetCropRect(crop);
        editor->SetCropType(1);
        mModel->SelectPreset(QVT::Preset::kKindCustom, preset);
        ASSERT_TRUE(mModel->GetCurrentPreset().GetPreset());
        // Throws away what the setup sent, so a test's first look at the recorder shows its own
        // messages.
        mRecorder.Take();
    }
    AdvancedSettingsPaneView& Open(Rect frame = {0, 0, 800, 600})
    {
        auto* pane = new AdvancedSettingsPaneView(mWindow->window.get(), mModel);
        mWindow->Add(pane, frame);
        pane->BuildChildren();
        // The size change is sent by hand once the children exist, so that they are laid out for
        // the frame given to Add.
        pane->UI_SizeChanged(pane->UI_GetLocalRectF(false));
        mPanes.push_back(pane);
        return *pane;
    }
    void Close(AdvancedSettingsPaneView& pane)
    {
        // Taken off the list first, so that TearDown does not remove it a second time. The pane
        // must be one from Open that is still open.
        mPanes.erase(std::find(mPanes.begin(), mPanes.end(), &pane));
        mWindow->window->ChildRemove(&pane);
    }
    PaneEncoder& Encoder() { return *mPaneFactory->encoder; }
    // A missing preview counts as 0 requests, so this also works for an encoder made with
    // withoutOutput.
    size_t SourceRequests() { return Encoder().source ? Encoder().source->requests.size() : 0; }
    size_t OutputRequests() { return Encoder().output ? Encoder().output->requests.size() : 0; }
    void Key(AdvancedSettingsPaneView& pane, KeyboardCode code, char16_t character = 0, uint32_t modifiers = 0)
    {
        // The key is pressed on the window, not on the pane, so the pane takes the keyboard focus
        // first.
        pane.UI_GainKeyboardFocus();
        UIDriver::PressKey(*mWindow->window, code, character, modifiers);
    }
    Strings RangeItems(AdvancedSettingsPaneView& pane)
    {
        Strings out;
        for (uint32_t i = 0; i < pane.GetRangePopUp()->GetItemCount(); ++i)
            out.push_back(Narrow(pane.GetRangePopUp()->GetItemText(i)));
        return out;
    }
    std::string RangeShown(AdvancedSettingsPaneView& pane)
    {
        const QVT::PopUpItem* item = pane.GetRangePopUp()->GetSelectedItem();
        // No selection reads as an empty string, so a test can compare the result without a null
        // check.
        return item != nullptr ? Narrow(item->text) : "";
    }
    std::vector<int64_t> PreviewTimesMs() { return previewTimes; }

    QDR::InterfaceRef<PaneFactory> mPaneFactory;
    std::unique_ptr<Window> mWindow;
    std::vector<AdvancedSettingsPaneView*> mPanes;
    std::vector<int64_t> previewTimes;
};

} // namespace panetest
} // namespace tdtest
