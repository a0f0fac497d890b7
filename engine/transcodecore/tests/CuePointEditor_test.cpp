// The cue-point editor on a sequence, through its class ID.
#include <gtest/gtest.h>

#include <algorithm>

#include "BE/Action.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "TestSupport.h"
#include "qelcore/Error.h"
#include "transcodecore/CuePoint.h"
#include "zq/MarkerHelpers.h"

namespace {

using namespace TranscodeCore;
using qelmediatypes::TickTime;

constexpr int64_t kSecond = qelmediatypes::kTicksPerSecond;

class CuePointEditorTest : public tctest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The engine's start registers the class too; this test owns it.
        QDR::ClassFactory::UnregisterQDRClass(kCuePointEditorClassID);
        ASSERT_EQ(QDR::ClassFactory::RegisterQDRClass(kCuePointEditorClassID, "kCuePointEditorClassID",
                                                      "CuePointEditor", &CuePointEditor::Create,
                                                      &QDR::QDRGetClassCategories),
                  QDR::kSuccess);
        mEditor = QDR::CreateClassInstanceRef<ICuePointEditor>(kCuePointEditorClassID);
        ASSERT_TRUE(mEditor);
        BE::IMasterClipRef clip = ClipOf("frames=300\n");
        mSequence = TranscodeCore::CreateProxySequenceForMasterClip(clip, 0);
        ASSERT_TRUE(mSequence);
        ASSERT_EQ(TranscodeCore::AddMasterClipToSequence(clip, mSequence), 0);
        ASSERT_GT(mSequence->GetEndTime(), qelmediatypes::kTime_Zero);
    }
    void TearDown() override
    {
        mEditor.Reset();
        mSequence.Reset();
        QDR::ClassFactory::UnregisterQDRClass(kCuePointEditorClassID);
        EngineTest::TearDown();
    }
    std::vector<BE::IMarkerRef> SequenceMarkers()
    {
        std::vector<BE::IMarkerRef> all;
        QDR::InterfaceRef<BE::IMarkerOwner>(mSequence)->GetMarkers()->GetMarkers(all);
        return all;
    }
    // Adds a marker the way another editor would, bypassing this one.
    BE::IMarkerRef AddForeignMarker(int64_t ticks, bool cueData)
    {
        BE::IMarkerRef marker =
            cueData ? BE::MarkerFactory::CreateGlimmerCueMarker(TickTime::TicksToTime(ticks), u"f")
                    : BE::MarkerFactory::CreateMarker(u"plain", TickTime::TicksToTime(ticks), qelmediatypes::kTime_Zero,
                                                      1.0, qelmediatypes::kTime_Zero, u"");
        auto markers = QDR::InterfaceRef<BE::IMarkerOwner>(mSequence)->GetMarkers();
        EXPECT_EQ(BE::IActionExecutorRef(mSequence)->ExecuteAction(markers->CreateAddMarkerAction(marker)), 0);
        return marker;
    }
    static CuePoint Cue(const char16_t* name, int64_t ticks, uint32_t type = 1)
    {
        CuePoint c;
        c.name = name;
        c.time = TickTime::TicksToTime(ticks);
        c.type = type;
        c.parameters = {{u"k", u"v"}, {u"k", u"w"}};
        return c;
    }

    ICuePointEditorRef mEditor;
    BE::ISequenceRef mSequence;
};

TEST_F(CuePointEditorTest, WithoutASequence)
{
    EXPECT_TRUE(mEditor->GetCuePoints().empty());
    CuePoint c = Cue(u"a", 0);
    EXPECT_THROW(mEditor->AddCuePoint(c), zereviz::config::Exception);
    EXPECT_THROW(mEditor->RemoveCuePoint({}), zereviz::config::Exception);
    EXPECT_THROW(mEditor->ChangeCuePoint({}, c), zereviz::config::Exception);
    EXPECT_THROW(mEditor->RemoveAllCuePoints(), zereviz::config::Exception);
    EXPECT_THROW(mEditor->SetSequence({}), zereviz::config::Exception);
    EXPECT_TRUE(mEditor->GetSelfRef() == mEditor);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(mEditor->QueryInterface(BE::IMarker::kIID, &out), QDR::kResultNotSupported);
    EXPECT_EQ(out, nullptr);
}

TEST_F(CuePointEditorTest, AddingChecksTimesAndAssignsIDs)
{
    ASSERT_EQ(mEditor->SetSequence(mSequence), 0);
    const int64_t end = mSequence->GetEndTime().GetTicks();

    CuePoint first = Cue(u"first", kSecond);
    ASSERT_EQ(mEditor->AddCuePoint(first), 0);
    EXPECT_FALSE(first.id.IsNull());

    CuePoint same = Cue(u"same", kSecond);
    EXPECT_EQ(mEditor->AddCuePoint(same), kCuePointResultTimeTaken);
    EXPECT_TRUE(same.id.IsNull());

    CuePoint atEnd = Cue(u"end", end, 0);
    atEnd.id = zereviz::utility::Guid::CreateUnique();
    const auto kept = atEnd.id;
    ASSERT_EQ(mEditor->AddCuePoint(atEnd), 0);
    EXPECT_EQ(atEnd.id, kept);

    CuePoint late = Cue(u"late", end + 1);
    EXPECT_EQ(mEditor->AddCuePoint(late), kCuePointResultBeyondEnd);
    EXPECT_EQ(SequenceMarkers().size(), 2u);

    const CuePointList list = mEditor->GetCuePoints();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, u"first");
    EXPECT_EQ(list[0].id, first.id);
    EXPECT_EQ(list[0].type, 1u);
    EXPECT_EQ(list[0].parameters, first.parameters);
    EXPECT_EQ(list[1].id, kept);
    EXPECT_EQ(list[1].type, 0u);
    EXPECT_EQ(Zq::GetMarkerTextName(SequenceMarkers()[0]), u"first");
    EXPECT_TRUE(Zq::IsGlimmerCueMarkerEnabled(SequenceMarkers()[0]));
}

TEST_F(CuePointEditorTest, AnAddedCuePointIsUndoneAndRedoneThroughTheSequence)
{
    ASSERT_EQ(mEditor->SetSequence(mSequence), 0);
    CuePoint c = Cue(u"undo me", kSecond);
    ASSERT_EQ(mEditor->AddCuePoint(c), 0);
    BE::IUndoHistoryRef history = BE::IActionExecutorRef(mSequence)->GetUndoHistory();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->Undo(), 0);
    EXPECT_TRUE(SequenceMarkers().empty());
    ASSERT_EQ(history->Redo(), 0);
    ASSERT_EQ(SequenceMarkers().size(), 1u);
    EXPECT_EQ(Zq::GetMarkerTextName(SequenceMarkers()[0]), u"undo me");
    EXPECT_EQ(mEditor->GetCuePoints().size(), 1u);
}

TEST_F(CuePointEditorTest, ChangingMayMoveOntoAnotherCuePoint)
{
    ASSERT_EQ(mEditor->SetSequence(mSequence), 0);
    CuePoint a = Cue(u"a", kSecond);
    CuePoint b = Cue(u"b", 2 * kSecond);
    ASSERT_EQ(mEditor->AddCuePoint(a), 0);
    ASSERT_EQ(mEditor->AddCuePoint(b), 0);

    CuePoint changed = Cue(u"renamed", kSecond, 0);
    changed.parameters = {{u"x", u"y"}};
    ASSERT_EQ(mEditor->ChangeCuePoint(b.id, changed), 0);
    CuePointList list = mEditor->GetCuePoints();
    ASSERT_EQ(list.size(), 2u);
    for (const CuePoint& c : list)
        EXPECT_EQ(c.time.GetTicks(), kSecond);
    auto renamed = std::find_if(list.begin(), list.end(), [&](const CuePoint& c) { return c.id == b.id; });
    ASSERT_NE(renamed, list.end());
    EXPECT_EQ(renamed->name, u"renamed");
    EXPECT_EQ(renamed->type, 0u);
    EXPECT_EQ(renamed->parameters, changed.parameters);

    ASSERT_EQ(mEditor->RemoveCuePoint(a.id), 0);
    EXPECT_EQ(mEditor->RemoveCuePoint(a.id), kCuePointResultNoSuchID);
    EXPECT_EQ(mEditor->GetCuePoints().size(), 1u);
    EXPECT_EQ(SequenceMarkers().size(), 1u);
}

TEST_F(CuePointEditorTest, SetSequenceFindsCueMarkersAndForgetsOldIDs)
{
    AddForeignMarker(kSecond, true);
    AddForeignMarker(2 * kSecond, false);
    ASSERT_EQ(mEditor->SetSequence(mSequence), 0);
    CuePointList list = mEditor->GetCuePoints();
    ASSERT_EQ(list.size(), 1u);
    const auto oldID = list[0].id;

    ASSERT_EQ(mEditor->SetSequence(mSequence), 0);
    EXPECT_EQ(mEditor->RemoveCuePoint(oldID), kCuePointResultNoSuchID);
    EXPECT_EQ(mEditor->ChangeCuePoint(oldID, Cue(u"x", 0)), kCuePointResultNoSuchID);

    // Added by someone else after SetSequence: not seen.
    AddForeignMarker(3 * kSecond, true);
    EXPECT_EQ(mEditor->GetCuePoints().size(), 1u);

    // Removing all takes only the editor's table: the plain marker and the
    // late cue marker stay.
    ASSERT_EQ(mEditor->RemoveAllCuePoints(), 0);
    EXPECT_TRUE(mEditor->GetCuePoints().empty());
    const auto left = SequenceMarkers();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->GetStartTime().GetTicks(), 2 * kSecond);
    EXPECT_EQ(left[1]->GetStartTime().GetTicks(), 3 * kSecond);
}

} // namespace
