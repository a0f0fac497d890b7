// Where the settings side puts its children, and its separator band.
#include <algorithm>
#include <cmath>

#include "qelcore/Localizer.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "tunedeck/ExportSettingsView.h"
#include "tunedeck/SettingsDialogViews.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {

using qelui::ui::Rect;
using zereviz::UTF16String;

namespace {
// Lays out the settings side from both ends: export settings and the optional audience row from
// the top, buttons and checkbox rows from the bottom, with the tabbed settings filling the space
// down to the separator. mExportSettingsBottom links the steps, so it has to be updated before
// LayoutTabbedArea reads it. GetSeparatorTop and UI_SizeChanged each count the optional rows with
// the same Visible tests; change them together, or the rows and the separator drift apart.
constexpr int32_t kSeparatorTopColor = 14;
constexpr int32_t kSeparatorBottomColor = 15;
constexpr float kRowStep = 24;
} // namespace

// Measures with a font of size 11 created for each call. Without a draw supplier the width is 0.
float SuperSettingsView::LabelWidth(const UTF16String& text) const
{
    const paintrig::Supplier* supplier = UI_GetDrawSupplier();
    if (supplier == nullptr)
        return 0;
    return supplier->NewFont(qelui::ui::GetFontName(0), u"", 11)->GetTextWidth(text);
}

float SuperSettingsView::GetSeparatorTop() const
{
    float top = UI_GetLocalRectF(false).height - 14 - 50 - 10;
    // These two share one row, so either or both cost a single step. At a height of 600 the
    // separator is at 526 with no optional rows, 502 with one and 478 with two.
    if (Visible(32) || Visible(34))
        top -= kRowStep;
    if (Visible(39))
        top -= kRowStep;
    return top;
}

void SuperSettingsView::LayoutTabbedArea()
{
    const Rect r = UI_GetLocalRectF(false);
    float top = mExportSettingsBottom + kMargin;
    const bool noFormatView = (mTranscoder->GetDialogMode() & QVT::Transcoder::kModeNoCustomPreset) != 0;
    // The audience row takes room only while it is shown.
    if (!noFormatView && Visible(25) && IsAudienceRowShown()) {
        // The top moves down first and the row is then placed back up from it, so the tabbed
        // settings below start clear of the row.
        top += kAudienceRowSpace;
        const float y = top - kAudienceRowOffset - kAudienceRowHeight;
        const float labelWidth = LabelWidth(mAudienceLabel->GetValue());
        const Rect label{r.left + kMargin, y, labelWidth, kAudienceRowHeight};
        mAudienceLabel->UI_SetLocalRectF(label);
        const float x = label.left + labelWidth + kRowGap;
        // What remains between the label and the square button at the right edge, less the gap and
        // the margin.
        const float width = r.width - x - kAudienceRowHeight - kMargin - kRowGap;
        // QVTRect takes right and bottom edges here, while Rect takes a width and a height.
        const QVT::QVTRect bounds{x, y, x + width, y + kAudienceRowHeight};
        mAudiencePopup->SetBounds(&bounds);
        mAddRemoveAudiencesButton->UI_SetLocalRectF(
            Rect{r.width - kAudienceRowHeight - kMargin, y, kAudienceRowHeight, kAudienceRowHeight});
    }
    if (mTabbedSettingsView)
        mTabbedSettingsView->UI_SetLocalRectF(Rect{r.left, top, r.width, GetSeparatorTop() - top});
}

// Only what lies below the export settings is placed again; the bottom rows are measured from the
// lower edge and don't depend on this height.
void SuperSettingsView::OnDisclosureChanged()
{
    if (mExportSettingsView)
        mExportSettingsBottom = mExportSettingsView->GetPreferredHeight();
    LayoutTabbedArea();
    UI_Invalidate();
}

void SuperSettingsView::UI_SizeChanged(const Rect& R)
{
    // A hidden view places nothing and only records that a layout is due.
    if (!UI_IsShown()) {
        mLayoutPending = true;
        return;
    }
    const bool noFormatView = (mTranscoder->GetDialogMode() & QVT::Transcoder::kModeNoCustomPreset) != 0;
    if (!noFormatView && mExportSettingsView) {
        const float h = mExportSettingsView->GetPreferredHeight();
        mExportSettingsView->UI_SetLocalRectF(Rect{R.left, R.top, R.width, h});
        mExportSettingsBottom = R.top + h;
    }
    LayoutTabbedArea();

    const float L = R.left + kMargin;
    const float B = R.height - kButtonHeight - kMargin;
    float rowTop = B - kRowStep;
    if (Visible(32) || Visible(34))
        rowTop -= kRowStep;
    if (Visible(39))
        rowTop -= kRowStep;

    auto labelWidth = [&](const qelui::controls::UI_Checkbox* box) { return box ? LabelWidth(box->GetText()) : 0.0f; };
    const float maxWidth = labelWidth(mMaxRenderQualityCheckbox.get());
    const float blendWidth = labelWidth(mFrameBlendingCheckbox.get());
    // When both rows are present, the wider of the two labels sets the column for the previews
    // checkbox: widths of 120 and 150 give 150. Otherwise c stays 0 and the render quality label's
    // own width is used.
    const float c = (Visible(32) && Visible(39)) ? std::max(maxWidth, blendWidth) : 0.0f;
    auto place = [&](qelui::controls::UI_Checkbox* box, float x, float y) {
        // Rounds the text width up, so 80.3 becomes 81 and the end of the text keeps its room. The
        // box is dereferenced, so callers check it first.
        box->UI_SetLocalRectF(
            Rect{x, y, kCheckRowHeight + kCheckTextGap + std::ceil(labelWidth(box)), kCheckRowHeight});
    };
    float y = rowTop;
    bool firstRowUsed = false;
    if (mMaxRenderQualityCheckbox) {
        place(mMaxRenderQualityCheckbox.get(), L, y);
        firstRowUsed = true;
    }
    if (mUsePreviewsCheckbox) {
        const float x =
            mMaxRenderQualityCheckbox ? L + kCheckTextGap + kCheckRowHeight + kRowGap + (c != 0 ? c : maxWidth) : L;
        place(mUsePreviewsCheckbox.get(), x, y);
        firstRowUsed = true;
    }
    // Frame blending moves to the second row only if something took the first; otherwise it takes
    // the first row itself.
    if (firstRowUsed)
        y = rowTop + kRowGap + kCheckRowHeight;
    if (mFrameBlendingCheckbox)
        place(mFrameBlendingCheckbox.get(), L, y);

    // The right-hand buttons are placed from right to left, each starting kButtonStep before the
    // previous one.
    const Rect cancel{R.width - kButtonWidth - kMargin, B, kButtonWidth, kButtonHeight};
    if (mCancelButton)
        mCancelButton->UI_SetLocalRectF(cancel);
    if (Visible(38) && mEstimatedSizeLabel) {
        const Rect label{kMargin, B - kRowGap - kCheckRowHeight, R.width, kCheckRowHeight};
        mEstimatedSizeLabel->UI_SetLocalRectF(label);
        // The size text starts after the measured label, so a longer translation pushes it right.
        const float x = LabelWidth(mEstimatedSizeLabel->GetValue()) + kMargin + kLabelGap;
        mEstimatedSizeText->UI_SetLocalRectF(Rect{x, label.top, (kMargin + R.width) - x, label.height});
    }
    Rect ok = cancel;
    ok.left -= kButtonStep;
    // Export and OK share one slot, and the queue button is placed from that slot even if neither
    // exists.
    if (qelui::ui::UI_Node* first = Visible(3) ? static_cast<qelui::ui::UI_Node*>(mExportButton.get())
                                               : static_cast<qelui::ui::UI_Node*>(mOKButton.get()))
        first->UI_SetLocalRectF(ok);
    if (mQueueButton) {
        Rect queue = ok;
        queue.left -= kButtonStep;
        mQueueButton->UI_SetLocalRectF(queue);
    }
    if (mMetadataButton)
        mMetadataButton->UI_SetLocalRectF(Rect{L, B, kButtonWidth, kButtonHeight});
    UI_SubView::UI_SizeChanged(R);
}

// The band is painted before the base class draws, so whatever that draws lands on top. Its
// gradient points differ only in y, so the colour runs downwards.
void SuperSettingsView::UI_Draw(paintrig::Paintrig& draw)
{
    const Rect bounds = UI_GetLocalRectF(false);
    const Rect band{0, GetSeparatorTop(), bounds.width, kSeparatorHeight};
    const paintrig::Ref<paintrig::Path> path = draw.GetSupplier()->NewPath();
    path->AddRect(band);
    draw.GetSurface()->FillLinearGradient(*path, qelui::ui::GetColor(kSeparatorTopColor),
                                          qelui::ui::GetColor(kSeparatorBottomColor), paintrig::Point{0, band.top},
                                          paintrig::Point{0, band.top + band.height});
    UI_SubView::UI_Draw(draw);
}

} // namespace QVTUI
