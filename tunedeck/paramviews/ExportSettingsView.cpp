/*
 * Builds, lays out and draws the export settings panel and keeps it in step with the transcoder.
 * Initialize creates a control only for each element that is visible, fills the popups and then
 * starts listening; from there HandleMessage refreshes the parts that a message concerns.
 * GetPreferredHeight also stores where the summary begins, which layout and drawing both read, so
 * it has to run before them. The disclosure triangle switches the whole panel between its full
 * form and a title line. The destructor stops the listening and saves the state of the summary.
 */
#include "tunedeck/ExportSettingsView.h"

#include <algorithm>
#include <cmath>

#include "ExportSettingsInternal.h"
#include "QDR/Station.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "qelui/utility/ImageCache.h"
#include "transcodecore/EngineConstants.h"
#include "transcodecore/PresetDb.h"
#include "tunedeck/Messages.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {

// Draws the text itself so that the truncation mode reaches the text drawing. With an empty text
// only the base node's drawing is left.
void HotTextButtonWithTruncation::UI_Draw(paintrig::Paintrig& draw)
{
    if (!GetText().empty())
        qelui::controls::UI_HotText::Draw(draw, GetText(), UI_GetLocalRectF(false), UI_GetFontSize(),
                                          GetTextTruncation());
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the text above in place of the button's look
    qelui::ui::UI_Node::UI_Draw(draw);
}

} // namespace QVT

namespace QVTUI {

using namespace ExportSettingsBits;
using namespace exportsettings;
using qelui::controls::ChangedMessage;
using qelui::controls::UI_Checkbox;
using qelui::controls::UI_DisclosureTriangleButton;
using qelui::controls::UI_PictureButton;
using qelui::controls::UI_PictureSupplyMessage;
using qelui::controls::UI_StaticText;
using qelui::controls::UI_TextEdit;
using qelui::ui::NodeRef;
using qelui::ui::Rect;
using qelui::ui::UI_NodeRef;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

constexpr float kFontSize = 11.0f;
constexpr float kToolTipWidth = 400.0f;
constexpr int32_t kTitleColour = 0x11A;

// Measures with the font size that the labels and checkboxes are given, so the result fits what
// they draw. Without a supplier the width is 0 and layout falls back to its fixed minimum sizes.
float MeasureText(const paintrig::Supplier* supplier, const UTF16String& text)
{
    if (supplier == nullptr)
        return 0;
    return supplier->NewFont(qelui::ui::GetFontName(0), u"", kFontSize)->GetTextWidth(text);
}

// A window wrapper's shown bit, the others kept.
void ShowWindow(QVT::QVTWindow* window, bool show)
{
    // A popup exists only if its element was visible at creation, so null is a normal case here.
    if (window == nullptr)
        return;
    const uint32_t state = window->GetState();
    window->SetState(show ? (state | QVT::kWindowStateShown) : (state & ~QVT::kWindowStateShown));
}

template <class Node>
void ShowNode(const NodeRef<Node>& node, bool show)
{
    if (node)
        node->UI_Show(show);
}

template <class Node>
void RemoveChild(qelui::ui::UI_Node& parent, const NodeRef<Node>& node)
{
    // A node that was never made, or that now has another parent, is left alone.
    if (node && node->UI_GetParentNode() == &parent)
        parent.ChildRemove(node.get());
}

} // namespace

// Only stores its arguments; the controls come with Initialize. The dialog pointer is null when
// the parent is not a dialog.
ExportSettingsView::ExportSettingsView(qelui::ui::UI_Node* parent, boost::shared_ptr<QVT::Transcoder> transcoder)
    : mDialog(dynamic_cast<qelui::ui::UI_Dialog*>(parent)), mTranscoder(std::move(transcoder))
{
}

ExportSettingsView::~ExportSettingsView()
{
    // Set at the end of Initialize, so a view that was never initialised does not try to leave
    // stations it never joined.
    if (mListening) {
        QDR::StationUtils::RemoveListener(TranscodeCore::kFileBasePresetHandlerWorkerStation, this);
        QDR::StationUtils::RemoveListener(mTranscoder->GetStationID(), this);
    }
    // Runs while the popup is still held; the popup is released further down.
    ClearPresetPopup();
    // Saved for the next Initialize, which restores it. A view without a summary saves false.
    if (mTranscoder)
        mTranscoder->GetUIPreferences().SetSummaryExpanded(Has(kSummary) && mSummary ? mSummary->IsExpanded() : false);
    if (mFormatPopup != nullptr)
        mFormatPopup->Release();
    mFormatPopup = nullptr;
    if (mPresetPopup != nullptr)
        mPresetPopup->Release();
    mPresetPopup = nullptr;
    RemoveChild(*this, mExportVideoCheck);
    RemoveChild(*this, mMatchSequenceCheck);
    RemoveChild(*this, mExportAudioCheck);
    RemoveChild(*this, mDevicePreviewCheck);
}

// Without a transcoder no element counts as visible.
uint64_t ExportSettingsView::Visible() const { return mTranscoder ? mTranscoder->GetVisibleElements() : 0; }

bool ExportSettingsView::MatchSequenceOn() { return mTranscoder && mTranscoder->GetMatchSequenceSettings(); }

// ---- building -------------------------------------------------------------------------

void ExportSettingsView::AddStaticText(NodeRef<UI_StaticText>& member, const char* identifier, const char* key)
{
    member = NodeRef<UI_StaticText>(new UI_StaticText(identifier, Localize(key)));
    member->SetAlignment(qelui::controls::kAlignRight);
    member->UI_SetFontSize(kFontSize);
    member->UI_Show(true);
    ChildPushBack(UI_NodeRef(member.get()));
}

void ExportSettingsView::AddCheckbox(NodeRef<UI_Checkbox>& member, const char* identifier, const char* key,
                                     void (ExportSettingsView::*handler)(const ChangedMessage&))
{
    // The same text serves as label and tooltip, so a label that is cut short can still be read in
    // full.
    const UTF16String text = Localize(key);
    member = NodeRef<UI_Checkbox>(new UI_Checkbox(identifier, text));
    member->UI_SetFontSize(kFontSize);
    member->UI_SetToolTip(text, kToolTipWidth);
    member->UI_Show(true);
    ChildPushBack(UI_NodeRef(member.get()));
    // The member pointer lets one helper serve checkboxes with different handlers. The callback
    // keeps a plain pointer to the view, so it must not be called once the view is gone.
    member->NotifyWhenChanged([this, handler](const ChangedMessage& message) { (this->*handler)(message); });
    member->SetWantsKeyboardFocus(true);
}

void ExportSettingsView::AddPictureButton(NodeRef<UI_PictureButton>& member, const char* identifier, const char* base,
                                          const char* tip)
{
    member = NodeRef<UI_PictureButton>(new UI_PictureButton(identifier));
    // Captures the base name as a pointer, not as a copy. Callers must pass a string that lives as
    // long as the button; CreateControls passes literals.
    member->SetPictureSupply([base](const UI_PictureSupplyMessage& message) {
        auto* cache = GetModuleImageCache();
        auto* resources = GetModuleResourceManager();
        // Without a cache or resource manager the message is left without an image.
        if (cache == nullptr || resources == nullptr)
            return;
        const auto* node = message.GetSender();
        message.SetImage(cache->GetImage(node != nullptr ? node->UI_GetDrawSupplier() : nullptr, resources,
                                         PictureName(base, message.GetStateFlags(), qelui::ui::GetIconType()),
                                         qelui::utility::kImageFilePNG));
    });
    // All picture buttons share this one handler.
    member->NotifyWhenChanged([this](const ChangedMessage& message) { OnPresetButtonChanged(message); });
    member->SetBorderAlwaysDrawn(true);
    member->SetFocusOnClick(true);
    member->UI_Show(true);
    member->UI_SetToolTip(Localize(tip), kToolTipWidth);
    ChildPushBack(UI_NodeRef(member.get()));
}

// Builds the image name from base, state and icon type. For "P_Save_Sm", flags 0x2 and icon type 1
// give "P_Save_Sm_R_D". With flags 0x6 the 0x4 bit cancels the rollover form, and icon type 0 then
// gives "P_Save_Sm_N".
std::string ExportSettingsView::PictureName(const char* base, uint32_t stateFlags, int32_t iconType)
{
    std::string name(base);
    const bool rollover = (stateFlags & 0x2) != 0 && (stateFlags & 0x4) == 0;
    name += rollover ? "_R" : "_N";
    if (iconType == 1)
        name += "_D";
    return name;
}

void ExportSettingsView::CreateControls()
{
    mDisclosure = NodeRef<UI_DisclosureTriangleButton>(new UI_DisclosureTriangleButton("Disclosure"));
    mDisclosure->UI_Show(true);
    ChildPushBack(UI_NodeRef(mDisclosure.get()));
    mDisclosure->NotifyWhenChanged([this](const ChangedMessage& message) { OnDisclosureChanged(message); });
    // The handler is already attached. Should it run here, the other controls do not exist yet,
    // which ShowNode and ShowWindow accept.
    mDisclosure->SetValue(1);

    if (Has(kMatchSequence)) {
        AddCheckbox(mMatchSequenceCheck, "MatchSequence",
                    "$$$/QVTTuneDeck/MatchSequenceSettings=Match Sequence Settings",
                    &ExportSettingsView::OnMatchSequenceChanged);
        mMatchSequenceCheck->SetValue(mTranscoder->GetMatchSequenceSettings() ? 1 : 0);
    }
    if (Has(kFormat)) {
        AddStaticText(mFormatLabel, "FormatLabel", "$$$/QVTTuneDeck/Format=Format:");
        QVT::CreatePopUpWindow(&mFormatPopup, kFormatPopupID, this);
        mFormatPopup->GetOSWindow()->UI_SetIdentifier("FormatPopup");
        const QVT::QVTRect zero;
        // Left empty for now; UI_SizeChanged gives the popup its real bounds.
        mFormatPopup->SetBounds(&zero);
        mFormatPopup->SetSelectionChangedCallback(&ExportSettingsView::OnPopupChanged, this);
        mFormatPopup->SetToolTip(Localize("$$$/QVTTuneDeck/FormatToolTip=Encoding Format").c_str());
        // Visible and enabled are separate sets: a format that is shown but not enabled gets state
        // 3 in place of 1.
        mFormatPopup->SetState((mTranscoder->GetEnabledElements() & kFormat) != 0 ? 1 : 3);
    }
    if (Has(kPreset)) {
        AddStaticText(mPresetLabel, "PresetLabel", "$$$/QVTTuneDeck/Preset=Preset:");
        QVT::CreatePopUpWindow(&mPresetPopup, kPresetPopupID, this);
        mPresetPopup->GetOSWindow()->UI_SetIdentifier("PresetPopup");
        const QVT::QVTRect zero;
        mPresetPopup->SetBounds(&zero);
        mPresetPopup->SetSelectionChangedCallback(&ExportSettingsView::OnPopupChanged, this);
        // The buttons belong to the preset row, so without a preset element none of them is made,
        // even if their own element is visible.
        if (Has(kSave))
            AddPictureButton(mSaveButton, "Save", "P_Save_Sm", "$$$/QVTTuneDeck/PresetSaveCaption=Save Preset");
        if (Has(kImport))
            AddPictureButton(mImportButton, "Open", "P_ImportPreset_Sm",
                             "$$$/QVTTuneDeck/PresetImportCaption=Import Preset");
        if (Has(kSaveMarker))
            AddPictureButton(mSaveMarkerButton, "Save Marker", "P_Save_Sm",
                             "$$$/QVTTuneDeck/MarkerSaveCaption=Save Marker");
        if (Has(kImportMarker))
            AddPictureButton(mImportMarkerButton, "Open Marker", "P_ImportPreset_Sm",
                             "$$$/QVTTuneDeck/MarkerImportCaption=Import Marker");
        if (Has(kDelete))
            AddPictureButton(mDeleteButton, "Delete", "P_Delete_Sm",
                             "$$$/QVTTuneDeck/PresetDeleteCaption=Delete Preset");
    }
    if (Has(kComments)) {
        AddStaticText(mCommentsLabel, "CommentsLabel", "$$$/QVTTuneDeck/Comments=Comments:");
        mCommentsEdit = NodeRef<UI_TextEdit>(new UI_TextEdit("Comments", 0));
        mCommentsEdit->SetAlignment(0);
        mCommentsEdit->UI_Show(true);
        mCommentsEdit->SetWantsKeyboardFocus(true);
        mCommentsEdit->SetMargins(4, 4);
        mCommentsEdit->NotifyWhenChangedInteractively(
            [this](const qelui::controls::UI_InteractiveControlChangedMessage& message) {
                OnCommentsChanged(message);
            });
        ChildPushBack(UI_NodeRef(mCommentsEdit.get()));
    }
    if (Has(kOutputName)) {
        AddStaticText(mOutputLabel, "OutputLabel", "$$$/QVTTuneDeck/OutputFileName=Output Name:");
        mOutputNameButton =
            NodeRef<QVT::HotTextButtonWithTruncation>(new QVT::HotTextButtonWithTruncation("OutputName"));
        mOutputNameButton->UI_Show(true);
        mOutputNameButton->SetWantsKeyboardFocus(true);
        mOutputNameButton->UI_SetLayoutBinding(4);
        mOutputNameButton->SetTextTruncation(3);
        mOutputNameButton->NotifyWhenChanged([this](const ChangedMessage&) { OnOutputNameClicked(); });
        ChildPushBack(UI_NodeRef(mOutputNameButton.get()));
    }
    // Video and audio share one handler; the device preview has its own.
    if (Has(kExportVideo))
        AddCheckbox(mExportVideoCheck, "Video", "$$$/QVTTuneDeck/ExportVideo=Export Video",
                    &ExportSettingsView::OnExportMediaChanged);
    if (Has(kExportAudio))
        AddCheckbox(mExportAudioCheck, "Audio", "$$$/QVTTuneDeck/ExportAudio=Export Audio",
                    &ExportSettingsView::OnExportMediaChanged);
    if (Has(kDevicePreview))
        AddCheckbox(mDevicePreviewCheck, "Emulate", "$$$/QVTTuneDeck/EmulateVideo=Open in Gadgetry",
                    &ExportSettingsView::OnDevicePreviewChanged);
}

// The order matters: controls first, then the popup contents, then the states that depend on them,
// and the listeners last.
void ExportSettingsView::Initialize()
{
    // In this mode no controls are made although their elements may count as visible. That is why
    // later code tests the member as well as Has.
    if ((mTranscoder->GetDialogMode() & QVT::Transcoder::kModeNoCustomPreset) == 0) {
        mTitle = Localize("$$$/QVTTuneDeck/ExportSettings=Export Settings");
        CreateControls();
    }
    if (Has(kSummary)) {
        mSummary = NodeRef<SummaryView>(new SummaryView(this));
        mSummary->UI_Show(true);
        mSummary->Initialize();
        ChildPushBack(UI_NodeRef(mSummary.get()));
    }
    FillFormatPopup();
    FillPresetPopup();
    // Applied once the popups are filled, and before UpdateControls brings the controls up to
    // date.
    if (mTranscoder->GetMatchSequenceSettings())
        ApplyMatchSequenceState(true);
    UpdateControls();
    // Joined only now, so that no message reaches a half-built view.
    QDR::StationUtils::AddListener(mTranscoder->GetStationID(), this);
    QDR::StationUtils::AddListener(TranscodeCore::kFileBasePresetHandlerWorkerStation, this);
    mListening = true;
    // Restores the state that the destructor of an earlier view saved in the preferences.
    if (Has(kSummary) && mSummary)
        mSummary->SetExpanded(mTranscoder->GetUIPreferences().GetSummaryExpanded());
}

// ---- layout and drawing -----------------------------------------------------------------

float ExportSettingsView::GetPreferredHeight()
{
    // The collapsed panel has a fixed height, and mSummaryTop keeps its last value.
    if (!mExpanded)
        return 32;
    // Adds up the rows that UI_SizeChanged will place, so a change to a row's height has to be
    // made in both. With match sequence, format, preset, comments, output name and export video
    // the sum is 66 + 30 + 30 + 30 + 24 + 24 = 204.
    float height = Has(kMatchSequence) ? 66 : 42;
    if (Has(kFormat))
        height += 30;
    if (Has(kPreset))
        height += 30;
    if (Has(kComments))
        height += 30;
    if (Has(kOutputName))
        height += 24;
    // The three checkboxes share one row, so it is counted once however many of them are visible.
    if (Has(kExportVideo | kExportAudio | kDevicePreview))
        height += 24;
    // The summary starts below the last row, and layout and drawing read this value. In the
    // example above it is 204, and a summary 100 high brings the total to 314.
    mSummaryTop = height;
    if (Has(kSummary) && mSummary)
        height += mSummary->GetHeight() + 10;
    return height;
}

void ExportSettingsView::UI_SizeChanged(const Rect& bounds)
{
    // A hidden view only notes that a layout is due; UI_NodeChanged catches up with it later.
    if (!UI_IsShown()) {
        mLayoutPending = true;
        return;
    }
    if (mDisclosure)
        mDisclosure->UI_SetLocalRectF(Rect{20, 16.5f, 14, 14});
    if (!mExpanded)
        return;
    const float w = bounds.width;
    if (Has(kSummary) && mSummary)
        mSummary->UI_SetLocalRectF(Rect{30, mSummaryTop, w - 60, mSummary->GetHeight()});
    mContentTop = 15;
    const float rt = w - 30;
    float y = 42;
    const paintrig::Supplier* supplier = UI_GetDrawSupplier();
    if (Has(kMatchSequence) && mMatchSequenceCheck) {
        const float t = std::ceil(MeasureText(supplier, mMatchSequenceCheck->GetText()));
        // The text width is rounded up and 20 is added for the box and its gap: a text of 120.3
        // gives 141.
        mMatchSequenceCheck->UI_SetLocalRectF(Rect{30, 42, 17 + 3 + t, 14});
        if ((mTranscoder->GetEnabledElements() & kMatchSequence) == 0)
            mMatchSequenceCheck->UI_SetDisabled(true);
        y = 42 + 14 + 10;
    }
    QVT::QVTRect formatBounds, presetBounds;
    if (Has(kFormat) && mFormatPopup) {
        mFormatLabel->UI_SetLocalRectF(Rect{30, y, 105, 20});
        // QVTRect takes four edges, Rect takes a position and a size. The bounds are only prepared
        // here, because the right edge depends on the preset buttons and the left edge on the
        // widest label.
        formatBounds = QVT::QVTRect{145, y, rt, y + 20};
        y += 30;
    }
    float r = rt;
    if (Has(kPreset) && mPresetPopup) {
        mPresetLabel->UI_SetLocalRectF(Rect{30, y, 105, 20});
        bool any = false;
        // The place a marker button falls back on when no ordinary button was laid out before it.
        Rect last{365, 0, 20, 20};
        // Fills the preset row from the right, each button 20 wide with a gap of 2. For a panel
        // width of 400, rt is 370: delete goes to 350, import to 328 and save to 306. That leaves
        // r at 304, and after the extra gap of 8 the popup ends at 296.
        auto place = [&](const NodeRef<UI_PictureButton>& button) {
            if (!button)
                return;
            last = Rect{r - 20, y, 20, 20};
            button->UI_SetLocalRectF(last);
            r -= 22;
            any = true;
        };
        // A marker button goes one row down, in the column of the button placed last. It takes no
        // width from the preset row, but the order of the calls below decides its column.
        auto placeMarker = [&](const NodeRef<UI_PictureButton>& button) {
            if (!button)
                return;
            button->UI_SetLocalRectF(Rect{last.left, y + 30, last.width, 20});
            any = true;
        };
        place(mDeleteButton);
        place(mImportButton);
        placeMarker(mImportMarkerButton);
        place(mSaveButton);
        placeMarker(mSaveMarkerButton);
        if (any)
            r -= 8;
        presetBounds = QVT::QVTRect{145, y, r, y + 20};
        y += 30;
    }
    float lw = 0;
    for (const auto* label : {mFormatLabel.get(), mPresetLabel.get(), mCommentsLabel.get()})
        if (label != nullptr)
            lw = std::max(lw, MeasureText(supplier, label->GetValue()) + 1);
    // Sets one label column for all rows. A widest text of 120.4 becomes 121.4 with its margin and
    // 122 here, so grow is 17 and the fields start at 162 instead of 145. Up to a column of 105
    // nothing moves.
    lw = std::trunc(lw + 1);
    const float grow = lw > 105 ? lw - 105 : 0;
    if (Has(kFormat) && mFormatPopup) {
        // The format popup ends where the preset popup does, so the two line up even though the
        // buttons stand in the preset row only.
        formatBounds.right = r;
        if (grow > 0) {
            formatBounds.left += grow;
            Rect label = mFormatLabel->UI_GetLocalRectF();
            label.width = lw;
            mFormatLabel->UI_SetLocalRectF(label);
        }
        mFormatPopup->SetBounds(&formatBounds);
    }
    if (Has(kPreset) && mPresetPopup) {
        if (grow > 0) {
            presetBounds.left += grow;
            Rect label = mPresetLabel->UI_GetLocalRectF();
            label.width = lw;
            mPresetLabel->UI_SetLocalRectF(label);
        }
        mPresetPopup->SetBounds(&presetBounds);
    }
    if (Has(kComments) && mCommentsEdit) {
        mCommentsLabel->UI_SetLocalRectF(Rect{30, y, grow > 0 ? lw : 105, 20});
        // Starts later by grow and is narrower by the same amount, so the right edge stays at rt.
        mCommentsEdit->UI_SetLocalRectF(Rect{145 + grow, y, rt - 145 - grow, 20});
        y += 30;
    }
    if (Has(kOutputName) && mOutputNameButton) {
        mOutputLabel->UI_SetLocalRectF(Rect{30, y, grow > 0 ? lw : 105, 14});
        mOutputNameButton->UI_SetLocalRectF(Rect{145 + grow, y, rt - 145 - grow, 14});
        y += 24;
    }
    // The first switch is as high as the row above it: 20 after a format
    // row, else 14 after the match switch, else 17; later ones 14.
    float x = 30;
    float rowHeight = Has(kFormat) ? 20 : (Has(kMatchSequence) ? 14 : 17);
    for (const auto* check : {mExportVideoCheck.get(), mExportAudioCheck.get(), mDevicePreviewCheck.get()}) {
        if (check == nullptr)
            continue;
        // The row height counts towards the width: in the first box after a format row, a text of
        // 80.2 gives 20 + 3 + 81 = 104.
        float width = rowHeight + 3 + std::ceil(MeasureText(supplier, check->GetText()));
        // The last box gives way when space runs out. With rt 370 and x 300, a width of 104 is cut
        // to 60, and the lower limit of 0 keeps it from turning negative.
        if (check == mDevicePreviewCheck.get() && x + width > rt - 10)
            width = std::max(0.0f, rt - 10 - x);
        const_cast<UI_Checkbox*>(check)->UI_SetLocalRectF(Rect{x, y, width, 14});
        x += width + 10;
        rowHeight = 14;
    }
    UI_SubView::UI_SizeChanged(bounds);
}

void ExportSettingsView::UI_NodeChanged(int32_t kind)
{
    UI_SubView::UI_NodeChanged(kind);
    if (kind == 3 && mLayoutPending) {
        // Cleared before the layout call: if the view is still hidden, UI_SizeChanged sets the
        // flag again, and clearing it afterwards would lose that request.
        mLayoutPending = false;
        UI_SizeChanged(UI_GetLocalRectF(false));
    }
}

bool ExportSettingsView::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    // A press on the panel's own background takes the keyboard focus to the panel. Presses aimed
    // at a child are not handled here.
    if (event.IsAction(qelui::ui::MouseAction::Press) && event.GetButton() == 1 && target == this) {
        UI_GainKeyboardFocus();
        return true;
    }
    return false;
}

void ExportSettingsView::UI_Draw(paintrig::Paintrig& draw)
{
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    const auto brush = supplier.NewBrush(qelui::ui::GetColor(kTitleColour));
    const auto font = supplier.NewFont(qelui::ui::GetFontName(1), u"Bold", kFontSize);
    // Rounded to a whole unit: a content top of 15 gives 23.5 and so 24.
    const float y0 = std::round(mContentTop + 8.5f);
    const float tw = font->GetTextWidth(mTitle);
    const float w = UI_GetLocalRectF(false).width;
    if (!mExpanded) {
        // The collapsed panel has a line from behind the title to the right margin. With a title
        // 90 wide and a panel of 400 it starts at 134 and is 251 long.
        qelui::controls::UI_Divider::Draw(draw, Rect{tw + 44, y0, w - 15 - (tw + 44), 2});
    } else {
        const float summaryHeight = mSummary ? mSummary->GetHeight() : 0;
        // The stretch of the outline that is left open for the triangle and the title. For a title
        // 90 wide it runs from 16.5 to 134.5, and the title itself ends at 129.5.
        const Rect gap{16.5f, y0, tw + 44.5f - 16.5f, 17};
        // Ends 10 below the summary. With a summary top of 204, a summary 100 high and y0 at 24,
        // the box is 290 high and ends at 314, the height that GetPreferredHeight returns for
        // these values.
        qelui::controls::UI_OutlineBox::Draw(draw, Rect{15, y0, w - 30, mSummaryTop + summaryHeight + 10 - y0}, 0, 0, 0,
                                             0, 0, &gap);
    }
    const float ascent = font->GetAscent(), descent = font->GetDescent();
    const float top = mContentTop + 0.5f;
    // Centres the title in a strip 17 high. With ascent 9, descent 3 and top 15.5 the baseline is
    // 27; the drawing call is given the upper edge of the text, here 18.
    const float baseline = top + (17 - (ascent + descent)) / 2 + ascent;
    draw.GetSurface()->DrawString(*brush, *font, mTitle, paintrig::Point{39.5f, baseline - ascent},
                                  qelui::controls::kAlignLeft, -1, 0);
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the title above is this view's whole look
    qelui::ui::UI_Node::UI_Draw(draw);
}

// ---- opening and closing -------------------------------------------------------------------

void ExportSettingsView::OnDisclosureChanged(const ChangedMessage& message)
{
    auto* triangle = dynamic_cast<UI_DisclosureTriangleButton*>(message.GetSender());
    if (triangle == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    const bool open = triangle->GetValue() == 1;
    // Set before the broadcast below, because height, layout and drawing all depend on it and
    // listeners may ask for them at once.
    mExpanded = open;
    // The summary is folded or unfolded with the panel; it is not hidden like the controls below.
    if (mSummary)
        mSummary->SetExpanded(open);
    // Controls that were never made are passed over, so the list can name them all without testing
    // which elements are visible.
    ShowNode(mMatchSequenceCheck, open);
    ShowWindow(mFormatPopup, open);
    ShowNode(mFormatLabel, open);
    ShowWindow(mPresetPopup, open);
    ShowNode(mPresetLabel, open);
    ShowNode(mSaveButton, open);
    ShowNode(mImportButton, open);
    ShowNode(mSaveMarkerButton, open);
    ShowNode(mImportMarkerButton, open);
    ShowNode(mDeleteButton, open);
    ShowNode(mCommentsLabel, open);
    ShowNode(mCommentsEdit, open);
    ShowNode(mOutputLabel, open);
    ShowNode(mOutputNameButton, open);
    ShowNode(mExportVideoCheck, open);
    ShowNode(mExportAudioCheck, open);
    ShowNode(mDevicePreviewCheck, open);
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::ExportSettingsDisclosureStateChanged());
}

// ---- messages ----------------------------------------------------------------------------------

void ExportSettingsView::HandleMessage(const QDR::Message& message)
{
    // Presets can change from two sides, the dialog's list and the preset files, and both lead to
    // a refill of the popup.
    if (QVT::PresetListChanged::Matches(message) || TranscodeCore::PresetListModified::Matches(message)) {
        FillPresetPopup();
    } else if (QVT::SelectNewPreset::Matches(message)) {
        // The cast relies on the Matches test just before it.
        const auto& selected = static_cast<const QVT::SelectNewPreset&>(message);
        // Only a custom preset needs its entry shown here; other kinds are ignored.
        if (selected.GetPreset().mKind == QVT::Preset::kKindCustom)
            ShowCustomEntry(selected.GetPreset());
    } else if (QVT::RefreshPropertyVault::Matches(message)) {
        UpdateControls();
    } else if (QVT::FormatChanged::Matches(message)) {
        // The list is refilled first, so that UpdateControls works with the presets of the new
        // format.
        FillPresetPopup();
        UpdateControls();
    } else if (QVT::OutputFileNameChanged::Matches(message)) {
        RefreshOutputName();
    } else if (QVT::SettingsChanged::Matches(message)) {
        // Once a setting has been edited, deleting is switched off. While match sequence is on,
        // the button is left as it is.
        if (Has(kDelete) && mDeleteButton && !MatchSequenceOn())
            mDeleteButton->UI_SetDisabled(true);
    }
}

} // namespace QVTUI
