// The summary under the export settings: its output and source lines, its
// layout and heights, what it draws, and its opening and closing.
#include "ExportSettingsFixture.h"
#include "qelui/paintrig/RecordingSurface.h"

namespace tdtest {
namespace {

using qelui::ui::Rect;

class SummaryViewTest : public ExportSettingsTest {
protected:
    QVTUI::ExportSettingsView::SummaryView& Summary() { return *mView->GetSummary(); }
    std::vector<UTF16String> Output() { return {Summary().GetOutputLines().begin(), Summary().GetOutputLines().end()}; }
    std::vector<UTF16String> Source() { return {Summary().GetSourceLines().begin(), Summary().GetSourceLines().end()}; }
    // The texts the summary draws, in order.
    std::vector<paintrig::DrawCall> Texts()
    {
        auto surface = paintrig::Make<paintrig::RecordingSurface>();
        paintrig::Paintrig draw(paintrig::Make<paintrig::Supplier>(), surface);
        Summary().UI_Draw(draw);
        std::vector<paintrig::DrawCall> texts;
        for (const auto& call : surface->GetCalls())
            if (call.kind == paintrig::DrawCall::Kind::DrawString)
                texts.push_back(call);
        return texts;
    }
};

// The exporter's three summary texts, replaced by "No Video", "No Audio"
// and "No Summary Available" as the switches and texts say.
TEST_F(SummaryViewTest, OutputLines)
{
    struct Row {
        bool video, audio;
        std::array<UTF16String, 3> given;
        std::vector<UTF16String> shown;
    };
    const Row rows[] = {
        {true, true, {u"V", u"A", u"B"}, {u"V", u"A", u"B"}},
        {false, true, {u"V", u"A", u"B"}, {u"No Video", u"A", u"No Video"}},
        {true, false, {u"V", u"A", u"B"}, {u"V", u"No Audio", u"B"}},
        {true, true, {u"", u"A", u""}, {u"No Summary Available", u"A", u"No Summary Available"}},
    };
    StartModel();
    Build();
    for (const Row& row : rows) {
        Encoder().exportVideo = row.video;
        Encoder().exportAudio = row.audio;
        Encoder().summary = row.given;
        QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
        EXPECT_EQ(Output(), row.shown) << row.video << row.audio;
    }
}

// The first source line names the source's kind and the media; the others
// are the engine's sequence summary.
TEST_F(SummaryViewTest, SourceLines)
{
    struct Row {
        uint32_t type;
        const char16_t* first;
    };
    StartModel();
    Build();
    for (const Row& row : {Row{1, u"Sequence, Clip 1"}, Row{3, u"Composition, Clip 1"}, Row{0, u"Clip, Clip 1"},
                           Row{2, u"Clip, Clip 1"}}) {
        mModel->SetSourceType(row.type);
        Summary().UpdateTexts();
        EXPECT_EQ(Source()[0], row.first) << row.type;
    }
    UTF16String video, audio;
    TranscodeCore::GetSequenceSummary(BE::ISequenceRef(mSource.Get()), 0, video, audio, false);
    EXPECT_EQ(Source()[1], video);
    EXPECT_EQ(Source()[2], audio);
    EXPECT_NE(video.find(u"320x240"), UTF16String::npos);
}

// Heights 111 and 17; the labels right-aligned to the wider one and the
// lines after them at their rows.
TEST_F(SummaryViewTest, LayoutAndHeights)
{
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Output:", 40).SetWidth(u"Source:", 52);
    StartModel();
    Build();
    EXPECT_FLOAT_EQ(Summary().GetHeight(), 111);
    const float top = mView->GetSummaryTop();
    EXPECT_EQ(Summary().UI_GetLocalRectF(), (Rect{30, top, 540, 111}));
    EXPECT_EQ(Summary().GetOutputLabelRect(), (Rect{38, 20, 40, 14}));
    EXPECT_EQ(Summary().GetSourceLabelRect(), (Rect{26, 20, 52, 14}));
    const float tops[] = {20, 34, 48, 68, 82, 96};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(Summary().GetLineRects()[i], (Rect{80, tops[i], 460, 14})) << i;
    const float open = mView->GetPreferredHeight();
    UIDriver::Click(*mView->GetSummary(), "SummaryDisclosure");
    EXPECT_FLOAT_EQ(Summary().GetHeight(), 17);
    EXPECT_FLOAT_EQ(mView->GetPreferredHeight(), open - 94);
    EXPECT_EQ(mMessages.Count("SummaryDisclosureStateChanged"), 1u);
}

// Open it draws the heading, both labels and six lines, each line
// truncated (style 2) to the room up to the right edge; closed only the
// heading; inside a closed box nothing.
TEST_F(SummaryViewTest, DrawsLinesTruncated)
{
    StartModel();
    Build();
    Encoder().summary = {UTF16String(200, u'x'), u"A", u"B"};
    Summary().UpdateTexts();
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0].text, u"Summary");
    EXPECT_EQ(texts[0].truncation, 0);
    EXPECT_EQ(texts[1].text, u"Output:");
    EXPECT_EQ(texts[2].text, UTF16String(200, u'x'));
    EXPECT_EQ(texts[2].truncation, 2);
    EXPECT_FLOAT_EQ(texts[2].truncationWidth, 540 - Summary().GetLineRects()[0].left);
    EXPECT_EQ(texts[5].text, u"Source:");
    Summary().SetExpanded(false);
    texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    UIDriver::Click(Root(), "Disclosure");
    EXPECT_TRUE(Texts().empty());
}

// "SummaryExpanded" is read at start and stored when the view goes.
TEST_F(SummaryViewTest, StateKeptInThePreferences)
{
    StartModel();
    mModel->GetUIPreferences().SetSummaryExpanded(false);
    Build();
    EXPECT_FALSE(Summary().IsExpanded());
    Summary().SetExpanded(true);
    DropView();
    EXPECT_TRUE(mModel->GetUIPreferences().GetSummaryExpanded());
}

} // namespace
} // namespace tdtest
