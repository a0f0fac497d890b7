/*
 * Draws the summary block of the export settings: a heading with a disclosure triangle, three
 * output lines and three source lines. Initialize builds the texts and then registers the view
 * with the transcoder's station; from then on HandleMessage rebuilds them whenever media, format
 * or settings change. LayOut turns the bounds into rectangles that UI_Draw reads, so drawing
 * depends on an earlier layout. The triangle reports to the owning view, which passes the new
 * state back through SetExpanded.
 */
#include <algorithm>

#include "ExportSettingsInternal.h"
#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "transcodecore/MediaHelpers.h"
#include "tunedeck/ExportSettingsView.h"
#include "tunedeck/Messages.h"

namespace QVTUI {

using qelui::controls::ChangedMessage;
using qelui::controls::UI_DisclosureTriangleButton;
using qelui::ui::NodeRef;
using qelui::ui::Rect;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

constexpr float kFontSize = 11.0f;
constexpr int32_t kTextColour = 0x11A;
constexpr const char* kOutputLabel = "$$$/QVTTuneDeck/SummaryOutputLabel=Output:";
constexpr const char* kSourceLabel = "$$$/QVTTuneDeck/SummarySourceLabel=Source:";

// A text whose baseline is centred in the rectangle's height.
void DrawCentred(paintrig::Paintrig& draw, const paintrig::Brush& brush, const paintrig::Font& font,
                 const UTF16String& text, float x, const Rect& row, float room, int32_t truncation)
{
    // In a row with top 20 and height 14, an ascent of 10 and a descent of 3 leave 1 over, so the
    // baseline is 20 + 0.5 + 10 = 30.5. The point handed on is the top of the text, 20.5.
    const float ascent = font.GetAscent(), descent = font.GetDescent();
    const float baseline = row.top + (row.height - (ascent + descent)) / 2 + ascent;
    draw.GetSurface()->DrawString(brush, font, text, paintrig::Point{x, baseline - ascent}, qelui::controls::kAlignLeft,
                                  truncation, room);
}

} // namespace

ExportSettingsView::SummaryView::SummaryView(ExportSettingsView* owner) : UI_SubView("Summary"), mOwner(owner) {}

ExportSettingsView::SummaryView::~SummaryView()
{
    // The station is empty until Initialize has run, and then there is no listener to remove.
    if (!mStation.IsEmpty())
        QDR::StationUtils::RemoveListener(mStation, this);
}

void ExportSettingsView::SummaryView::Initialize()
{
    mDisclosure = NodeRef<UI_DisclosureTriangleButton>(new UI_DisclosureTriangleButton("SummaryDisclosure"));
    mDisclosure->UI_Show(true);
    ChildPushBack(qelui::ui::UI_NodeRef(mDisclosure.get()));
    ExportSettingsView* owner = mOwner;
    mDisclosure->NotifyWhenChanged(
        [owner](const ChangedMessage& message) { owner->OnSummaryDisclosureChanged(message); });
    mDisclosure->SetValue(1);
    BuildOutputSummary();
    BuildSourceSummary();
    mOwner->UI_Invalidate();
    // The id is kept so that the destructor can unregister without asking the owner or its
    // transcoder. Listening starts last, when the triangle and the texts are in place.
    mStation = mOwner->GetTranscoder()->GetStationID();
    QDR::StationUtils::AddListener(mStation, this);
}

void ExportSettingsView::SummaryView::SetExpanded(bool open)
{
    if (mDisclosure) {
        mDisclosure->SetValue(open ? 1 : 0);
        mDisclosure->UI_Invalidate();
    }
    mExpanded = open;
    // UI_Draw tests these flags line by line for the output part, and mExpanded for the source
    // part, so both have to change together.
    mOutputShown.fill(open);
}

void ExportSettingsView::SummaryView::UpdateTexts()
{
    BuildOutputSummary();
    BuildSourceSummary();
    mOwner->UI_Invalidate();
}

void ExportSettingsView::SummaryView::BuildOutputSummary()
{
    TranscodeCore::IEncoderRef encoder = mOwner->GetTranscoder()->GetEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    UTF16String a, b, c;
    encoder->GetOutputSummary(a, b, c, mOutputLines[0], mOutputLines[1], mOutputLines[2]);
    const bool video = encoder->GetExportVideo(), audio = encoder->GetExportAudio();
    if (!video)
        mOutputLines[0] = Localize("$$$/QVT/TuneDeck/VideoNone=No Video");
    if (!audio)
        mOutputLines[1] = Localize("$$$/QVT/TuneDeck/AudioNone=No Audio");
    if (!video)
        mOutputLines[2] = Localize("$$$/QVT/TuneDeck/VideoNone=No Video");
    // Runs after the "No Video" and "No Audio" texts are set, so it fills just the lines for which
    // the encoder gave nothing.
    for (UTF16String& line : mOutputLines)
        if (line.empty())
            line = Localize("$$$/QVTTuneDeck/BriefSummaryNone=No Summary Available");
}

void ExportSettingsView::SummaryView::BuildSourceSummary()
{
    QVT::Transcoder& transcoder = *mOwner->GetTranscoder();
    const uint32_t type = transcoder.GetSourceType();
    UTF16String kind = type == 3   ? Localize("$$$/QVTTuneDeck/Composition=Composition")
                       : type == 1 ? Localize("$$$/QVTTuneDeck/Sequence=Sequence")
                                   : Localize("$$$/QVTTuneDeck/Clip=Clip");
    const QVT::MediaEntry media = transcoder.GetCurrentMedia();
    if (!media.mSource)
        throw QDR::NullInterfaceException();
    // Gives for example "Clip, " and the source's name. Any source type other than 3 and 1 counts
    // as a clip.
    mSourceLines[0] = kind + u", " + media.mSource->GetName();
    // Cleared first so that a summary that leaves a line unset cannot show the text of the
    // previous source.
    mSourceLines[1].clear();
    mSourceLines[2].clear();
    TranscodeCore::GetSequenceSummary(media.mSource, media.mTimeDisplay, mSourceLines[1], mSourceLines[2], false);
    for (UTF16String& line : mSourceLines)
        if (line.empty())
            line = Localize("$$$/QVT/TuneDeck/SummaryNone=No Summary Available");
}

void ExportSettingsView::SummaryView::UI_SizeChanged(const Rect& bounds)
{
    mBounds = bounds;
    LayOut(bounds, UI_GetDrawSupplier());
}

// Right-aligns the two labels in a column as wide as the wider one. With x = 0 and widths o = 40
// and s = 46, c is 46: the output label starts at 32, the source label at 26, both end at 72, and
// the values start at 74.
void ExportSettingsView::SummaryView::LayOut(const Rect& bounds, const paintrig::Supplier* supplier)
{
    const float x = bounds.left, y = bounds.top;
    mDisclosureRect = Rect{5, y, 14, 14};
    if (mDisclosure)
        mDisclosure->UI_SetLocalRectF(mDisclosureRect);
    float o = 0, s = 0;
    // Without a supplier there is no font to measure with, and both widths stay 0. The flag lets
    // UI_Draw repeat the layout once it has one.
    mLabelsMeasured = supplier != nullptr;
    if (supplier != nullptr) {
        const auto bold = supplier->NewFont(qelui::ui::GetFontName(1), u"Bold", kFontSize);
        o = bold->GetTextWidth(Localize(kOutputLabel));
        s = bold->GetTextWidth(Localize(kSourceLabel));
    }
    const float c = std::max(o, s);
    mOutputLabelRect = Rect{x + 26 + (c - o), y + 20, o, 14};
    mSourceLabelRect = Rect{x + 26 + (c - s), y + 20, s, 14};
    const float left = x + 28 + c, width = bounds.width - (28 + c);
    // Offsets from the top of the bounds: rows are 14 apart, with 6 more between the output and
    // the source lines.
    const float tops[6] = {20, 34, 48, 68, 82, 96};
    for (size_t i = 0; i < 6; ++i)
        mLineRects[i] = Rect{left, y + tops[i], width, 14};
}

void ExportSettingsView::SummaryView::UI_Draw(paintrig::Paintrig& draw)
{
    if (!mOwner->IsExpanded())
        return;
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    // Sized before it had a supplier, the labels had no width: the values
    // would start under them.
    if (!mLabelsMeasured)
        LayOut(mBounds, &supplier);
    const auto brush = supplier.NewBrush(qelui::ui::GetColor(kTextColour));
    const auto bold = supplier.NewFont(qelui::ui::GetFontName(1), u"Bold", kFontSize);
    const auto regular = supplier.NewFont(qelui::ui::GetFontName(1), u"", kFontSize);
    const float right = UI_GetLocalRectF(false).width;
    const UTF16String heading = Localize("$$$/QVTTuneDeck/Summary=Summary");
    const float headingX = mDisclosureRect.left + 19;
    DrawCentred(draw, *brush, *bold, heading, headingX, mDisclosureRect, 0, 0);
    const float lineX = headingX + bold->GetTextWidth(heading) + 10;
    // In a narrow view the heading can reach past the right edge; the width is then held at 0 and
    // does not go negative.
    qelui::controls::UI_Divider::Draw(draw, Rect{lineX, mDisclosureRect.top + 6, std::max(0.0f, right - lineX), 2});
    if (mOutputShown[0]) {
        DrawCentred(draw, *brush, *bold, Localize(kOutputLabel), mOutputLabelRect.left, mOutputLabelRect,
                    right - mOutputLabelRect.left, 2);
        for (size_t i = 0; i < 3; ++i)
            if (mOutputShown[i])
                DrawCentred(draw, *brush, *regular, mOutputLines[i], mLineRects[i].left, mLineRects[i],
                            right - mLineRects[i].left, 2);
    }
    if (mExpanded) {
        // The source label takes its left edge from its own rectangle but its height from the
        // first source line, so the two share a baseline.
        DrawCentred(draw, *brush, *bold, Localize(kSourceLabel), mSourceLabelRect.left, mLineRects[3],
                    right - mSourceLabelRect.left, 2);
        for (size_t i = 0; i < 3; ++i)
            DrawCentred(draw, *brush, *regular, mSourceLines[i], mLineRects[3 + i].left, mLineRects[3 + i],
                        right - mLineRects[3 + i].left, 2);
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the lines above are this view's whole look
    qelui::ui::UI_Node::UI_Draw(draw);
}

void ExportSettingsView::SummaryView::HandleMessage(const QDR::Message& message)
{
    // SettingsChanged is the message PostSettingsChanged broadcasts, so a changed media switch
    // shows up here without a direct call.
    if (QVT::MediaAdded::Matches(message) || QVT::MediaRemoved::Matches(message) ||
        QVT::FormatChanged::Matches(message) || QVT::RefreshPropertyVault::Matches(message) ||
        QVT::SettingsChanged::Matches(message))
        UpdateTexts();
}

void ExportSettingsView::OnSummaryDisclosureChanged(const ChangedMessage& message)
{
    auto* triangle = dynamic_cast<UI_DisclosureTriangleButton*>(message.GetSender());
    if (triangle == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    // The summary may not exist; the broadcast goes out regardless, after the new state has been
    // stored, so listeners find it up to date.
    if (mSummary)
        mSummary->SetExpanded(triangle->GetValue() == 1);
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::SummaryDisclosureStateChanged());
}

} // namespace QVTUI
