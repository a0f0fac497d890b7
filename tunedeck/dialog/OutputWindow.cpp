/*
 * Builds and runs the output pane: a crop label and popup, a button that switches to the source,
 * and the preview window below them. CreateControls has to run before the controls can be laid out
 * or used; until then calls forwarded to the preview do nothing or return 0, while the crop
 * enabled state is remembered and applied later. Messages from the transcoder's station refresh
 * the crop choices when the format or codec changes. In the other direction, a choice in the popup
 * is broadcast on that station as a settings change.
 */
#include "tunedeck/OutputWindow.h"

#include <cmath>

#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/utility/ImageCache.h"
#include "tunedeck/Messages.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/TuneDeck.h"

namespace QVTUI {

using qelui::controls::UI_PictureButton;
using qelui::controls::UI_PictureSupplyMessage;
using qelui::controls::UI_Popup;
using qelui::controls::UI_StaticText;
using qelui::ui::NodeRef;
using qelui::ui::UI_NodeRef;
using zereviz::config::Localize;

namespace {

constexpr uint32_t kClassQVT = 0x51565420;     // 'QVT '
constexpr uint32_t kFileTypeFLVN = 0x464C564E; // 'FLVN'
constexpr uint32_t kFileTypeFLVR = 0x464C5652; // 'FLVR'
constexpr const char* kCropTip =
    "$$$/QVT/TuneDeck/Crop/CropSettingTip=Options for adjusting output image size using crop dimensions.";

} // namespace

QVTOutputWindow::QVTOutputWindow(qelui::ui::UI_Node* /*owner*/, boost::shared_ptr<QVT::Transcoder> transcoder)
    : mTranscoder(std::move(transcoder))
{
    // The station is given a raw pointer to this window, so the destructor has to remove it again.
    // The shared transcoder is held as a member and is therefore still there to supply the station
    // ID at that point.
    QDR::StationUtils::AddListener(mTranscoder->GetStationID(), this);
}

QVTOutputWindow::~QVTOutputWindow() { QDR::StationUtils::RemoveListener(mTranscoder->GetStationID(), this); }

void QVTOutputWindow::CreateControls()
{
    mCropLabel = NodeRef<UI_StaticText>(
        new UI_StaticText("CropSettingLabel", Localize("$$$/QVT/TuneDeck/Crop/CropSetting=Crop Setting ")));
    mCropLabel->UI_SetFontSize(11);
    mCropLabel->UI_Show(true);
    mCropLabel->UI_SetToolTip(Localize(kCropTip), 400);
    ChildPushBack(UI_NodeRef(mCropLabel.get()));

    mCropPopUp = NodeRef<UI_Popup>(new UI_Popup("CropType"));
    mCropPopUp->UI_SetFontSize(11);
    mCropPopUp->UI_Show(true);
    mCropPopUp->UI_SetToolTip(Localize(kCropTip), 400);
    // The order of these items matters: UpdateCropTypeItems finds Change Output Size by its index,
    // 2, and SetCropType and GetCropType work with indexes too.
    mCropPopUp->AddItem(Localize("$$$/QVT/TuneDeck/Crop/CropTypeScaleToFit=Scale To Fit"), kCropTypeScaleToFit);
    mCropPopUp->AddItem(Localize("$$$/QVT/TuneDeck/Crop/CropTypeBlackBorders=Black Borders"), kCropTypeBlackBorders);
    mCropPopUp->AddItem(Localize("$$$/QVT/TuneDeck/Crop/ChangeOutputSize=Change Output Size"),
                        kCropTypeChangeOutputSize);
    // Set before the handler is attached, so the initial choice can't broadcast a settings change.
    mCropPopUp->SetValue(kCropTypeScaleToFit);
    // Only the user's choices notify.
    mCropPopUp->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) {
        QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::SettingsChanged());
    });
    ChildPushBack(UI_NodeRef(mCropPopUp.get()));
    // Applies a state that SetCropEnabled may have stored before the popup existed.
    mCropPopUp->UI_SetDisabled(!mCropEnabled);
    // Needs the three items to be in place, and throws if the transcoder has no exporter module
    // yet.
    UpdateCropTypeItems(mTranscoder->GetExporterModule());

    mSwitchButton = NodeRef<UI_PictureButton>(new UI_PictureButton("SwitchToSource"));
    mSwitchButton->UI_Show(true);
    mSwitchButton->SetFocusOnClick(true);
    mSwitchButton->UI_SetToolTip(Localize("$$$/QVTTuneDeck/SwitchToSourceTooltip=Switch to Source"), 400);
    mSwitchButton->SetBorderAlwaysDrawn(true);
    mSwitchButton->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnSwitchButton(); });
    mSwitchButton->SetPictureSupply([](const UI_PictureSupplyMessage& message) {
        auto* cache = GetModuleImageCache();
        auto* resources = GetModuleResourceManager();
        // Without a cache or resource manager the request is left unanswered and no image is set.
        if (cache == nullptr || resources == nullptr)
            return;
        const auto* node = message.GetSender();
        // The name is worked out again for each request, so the picture follows the button's state
        // and the icon type. A missing sender only means that no draw supplier is passed.
        message.SetImage(cache->GetImage(node != nullptr ? node->UI_GetDrawSupplier() : nullptr, resources,
                                         SwitchButtonImageName(message.GetStateFlags(), qelui::ui::GetIconType()),
                                         qelui::utility::kImageFilePNG));
    });
    ChildPushBack(UI_NodeRef(mSwitchButton.get()));

    mPreview = NodeRef<QVTOutputPreviewWindow>(new QVTOutputPreviewWindow(this, mTranscoder));
    mPreview->OnAttached();
    mPreview->UI_Show(true);
    ChildPushBack(UI_NodeRef(mPreview.get()));

    // Computed only while the minimum is still zero, so a value set earlier is kept. The 5 is the
    // gap between label and popup, and the last 27 is the switch button's width. A label of 62.3
    // and a popup of 110 give 32 + 63 + 5 + 110 + 16 + 27 = 253.
    if (std::fabs(mMinimumWidth) < 1e-6f)
        mMinimumWidth = 32 + std::ceil(mCropLabel->UI_GetRecommendedSize().width) + 5 +
                        std::ceil(mCropPopUp->UI_GetRecommendedSize().width) + 16 + 27;
}

void QVTOutputWindow::UI_SizeChanged(const Rect& bounds)
{
    // The preview is created last in CreateControls, so when it exists the label, popup and button
    // used below exist as well.
    if (!mPreview)
        return;
    float lw = 0, pw = 0;
    // The widths are measured only when there is a draw supplier. Without one the label and popup
    // get zero width until a later size change lays them out again.
    if (UI_GetDrawSupplier() != nullptr) {
        lw = std::ceil(mCropLabel->UI_GetRecommendedSize().width);
        pw = std::ceil(mCropPopUp->UI_GetRecommendedSize().width);
    }
    const float y = bounds.top;
    mCropLabel->UI_SetLocalRectF(Rect{15, y + 4, lw, 14});
    mCropPopUp->UI_SetLocalRectF(Rect{15 + lw + 5, y + 4, pw, 18});
    // Placed from the right edge with a margin of 17: with left 0 and width 400 the button starts
    // at 356 and ends at 383.
    mSwitchButton->UI_SetLocalRectF(Rect{bounds.left + bounds.width - 17 - 27, y + 2, 27, 22});
    // The top 26 units are kept for the control row. With a top of 0 and a height of 300 the
    // preview gets 274 and ends at the pane's lower edge.
    mPreview->UI_SetLocalRectF(Rect{bounds.left, 26, bounds.width, y + bounds.height - 26});
}

void QVTOutputWindow::UI_Draw(paintrig::Paintrig& draw)
{
    if (mCropPopUp) {
        const paintrig::Supplier& supplier = *draw.GetSupplier();
        const Rect popUp = mCropPopUp->UI_GetLocalRectF();
        // The separator's place is taken from the popup's current rectangle, so it follows the
        // layout: 10 to the right of the popup and 16 high.
        const float x = popUp.left + popUp.width + 10, top = UI_GetLocalRectF(false).top;
        const auto path = supplier.NewPath();
        path->MoveTo(Point{x, top + 4.5f});
        path->LineTo(Point{x, top + 20.5f});
        draw.GetSurface()->StrokePath(*supplier.NewPen(paintrig::Color{0, 0, 0, 1}, 1), *path);
    }
    UI_SubView::UI_Draw(draw);
}

void QVTOutputWindow::UpdateCropTypeItems(const Zq::IExporterModuleRef& module)
{
    // This check comes before the popup check, so a null module throws even when the controls have
    // not been created.
    if (!module)
        throw QDR::NullInterfaceException();
    if (!mCropPopUp)
        return;
    const uint32_t fileType = module->GetFileType();
    // Class and file type must both match; an FLV file type from a module of another class does
    // not enable the item.
    const bool flv = module->GetClassID() == kClassQVT && (fileType == kFileTypeFLVN || fileType == kFileTypeFLVR);
    std::vector<qelui::controls::PopupItemDescriptor> items = mCropPopUp->GetItems();
    int32_t selected = mCropPopUp->GetSelectedIndex();
    if (items.size() <= 2)
        return;
    // Change Output Size is about to be disabled, so a selection on it falls back to the first
    // item, Scale To Fit. Selections 0 and 1 are kept.
    if (!flv && selected == 2)
        selected = 0;
    items[2].disabled = !flv;
    mCropPopUp->SetItems(items);
    // The index was read before the list was replaced and is set again here, so the choice doesn't
    // depend on what SetItems does to it.
    mCropPopUp->SetSelectedIndex(selected);
}

void QVTOutputWindow::HandleMessage(const QDR::Message& message)
{
    // This message carries the new module, which is used directly. A codec change is handled
    // without one, so there the transcoder is asked for its current module.
    if (const auto* chosen = dynamic_cast<const QVT::SelectedNewFormat*>(&message);
        chosen != nullptr && QVT::SelectedNewFormat::Matches(message))
        UpdateCropTypeItems(chosen->GetModule());
    else if (QVT::CodecChanged::Matches(message))
        UpdateCropTypeItems(mTranscoder->GetExporterModule());
}

void QVTOutputWindow::SetCropType(int32_t type)
{
    if (mCropPopUp)
        mCropPopUp->SetSelectedIndex(type);
}

// Returns 0 without a popup, which is also the index of Scale To Fit, so callers can't tell the
// two apart.
int32_t QVTOutputWindow::GetCropType() const { return mCropPopUp ? mCropPopUp->GetSelectedIndex() : 0; }

void QVTOutputWindow::SetCropEnabled(bool enabled)
{
    mCropEnabled = enabled;
    if (mCropPopUp)
        mCropPopUp->UI_SetDisabled(!enabled);
}

void QVTOutputWindow::SetZoomLevel(uint32_t level)
{
    if (mPreview)
        mPreview->SetZoomLevel(level);
}

uint32_t QVTOutputWindow::GetZoomLevel() const { return mPreview ? mPreview->GetZoomLevel() : 0; }

int32_t QVTOutputWindow::SetFrameData(const void* pixels, int32_t stride, uint64_t byteCount, Kvx::PixelFormat format)
{
    return mPreview ? mPreview->SetFrameData(pixels, stride, byteCount, format) : 0;
}

void QVTOutputWindow::SetFrameSize(float width, float height)
{
    if (mPreview)
        mPreview->SetFrameSize(width, height);
}

void QVTOutputWindow::SetPixelAspectRatio(uint32_t numerator, uint32_t denominator)
{
    if (mPreview)
        mPreview->SetPixelAspectRatio(numerator, denominator);
}

void QVTOutputWindow::SetBitsPerPixel(uint32_t bits)
{
    if (mPreview)
        mPreview->SetBitsPerPixel(bits);
}

void QVTOutputWindow::SetAspectMode(int32_t mode)
{
    if (mPreview)
        mPreview->SetAspectMode(mode);
}

void QVTOutputWindow::SetFlagCallbackA(FlagCallback callback, void* context)
{
    mFlagA = callback;
    mFlagAContext = context;
}

void QVTOutputWindow::SetFlagCallbackB(FlagCallback callback, void* context)
{
    mFlagB = callback;
    mFlagBContext = context;
}

// The context is kept as a raw pointer and handed back on each click, so it must stay valid while
// the callback is set. A null callback turns the click into a no-op.
void QVTOutputWindow::SetSwitchToSourceCallback(SwitchCallback callback, void* context)
{
    mSwitch = callback;
    mSwitchContext = context;
}

void QVTOutputWindow::OnSwitchButton()
{
    if (mSwitch)
        mSwitch(mSwitchContext);
}

// The R picture needs bit 0x2 set and bit 0x4 clear; every other combination uses N. Flags 0x2
// with icon type 1 give "P_JumpToS_R_D", and flags 0x6 with icon type 0 give "P_JumpToS_N".
std::string QVTOutputWindow::SwitchButtonImageName(uint32_t stateFlags, int32_t iconType)
{
    std::string name = (stateFlags & 0x2) != 0 && (stateFlags & 0x4) == 0 ? "P_JumpToS_R" : "P_JumpToS_N";
    if (iconType == 1)
        name += "_D";
    return name;
}

} // namespace QVTUI
