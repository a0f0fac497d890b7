/*
 * Shows the parameters of one tab group, joins its width and height rows into one linked pair, and
 * keeps both in step with cropping. Build and Refresh run Rebuild before LinkFrameSize, because
 * linking looks up the two plain rows and moves them into the pair kept in mConstrained. When
 * filter settings change, SyncFrameSizeToCrop either writes the cropped source size into the
 * parameters and locks them, or lifts that lock. The transcoder's frame size sync flag lets a
 * parameter change made here hold back the next such run.
 */
#include <cmath>

#include "QDR/Exceptions.h"
#include "qelcore/Localizer.h"
#include "transcodecore/StandardFilters.h"
#include "tunedeck/ConstrainedGroupPropertyItem.h"
#include "tunedeck/Messages.h"
#include "tunedeck/ParamsView.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {

namespace {

// The pair belongs to no parameter, so it needs an ID of its own. Width and height rows are found
// by parameter instance ID, and this number must not equal one of those.
constexpr uint32_t kConstrainedItemID = 999999;
constexpr int32_t kCropChangeOutputSize = 2;
using Type = Kvx::IExporterParam::ParamType;

// Changes only the stored value. The caller still has to refresh the row and report the change, as
// SyncFrameSizeToCrop does. Throws when the parameter offers no editor interface.
template <class T>
void Write(const QVT::ParamRef& param, const T& value)
{
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param);
    if (!editor)
        throw QDR::NullInterfaceException();
    Kvx::ParamValue<T> holder(value);
    editor->SetValue(&holder);
}

// Sets the flag on the parameter alone; the widget follows when its row is refreshed.
void SetDisabled(const QVT::ParamRef& param, bool disabled)
{
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param);
    if (!editor)
        throw QDR::NullInterfaceException();
    editor->SetIsDisabled(disabled);
}

} // namespace

VideoParamsView::VideoParamsView(boost::shared_ptr<QVT::Transcoder> transcoder, QVT::ParamRef tabGroup,
                                 zereviz::UTF16String groupIdentifier)
    : MediaParamsView(std::move(transcoder))
{
    mRoot = std::move(tabGroup);
    mGroupIdentifier = std::move(groupIdentifier);
}

// The view holds its own reference to the pair, apart from the one handed to the row list, and has
// to give it up here if Clear has not already done so.
VideoParamsView::~VideoParamsView()
{
    if (mConstrained)
        mConstrained->Release();
    mConstrained = nullptr;
}

bool VideoParamsView::Build()
{
    // Linking needs the rows that Rebuild makes. Listening starts last, once the rows exist, and
    // only here, so a later Refresh does not register again.
    Rebuild();
    LinkFrameSize();
    ListenOnTranscoder();
    return true;
}

void VideoParamsView::Clear()
{
    ParamListView::Clear();
    if (mConstrained)
        mConstrained->Release();
    // Set to null so that a later LinkFrameSize does not release the pair twice and
    // SyncFrameSizeToCrop sees that there is none.
    mConstrained = nullptr;
}

// Returns 1 for the video tab group, 0 for the audio one, and 2 for any other group or when there
// is no root.
int32_t VideoParamsView::GetMediaKind()
{
    if (!mRoot)
        return 2;
    const zereviz::UTF16String identifier = mRoot->GetIdentifier();
    if (identifier == u"KSTVVideoTabGroup")
        return 1;
    if (identifier == u"KSTVAudioTabGroup")
        return 0;
    return 2;
}

bool VideoParamsView::MediaQuery1() { return true; }

zereviz::UTF16String VideoParamsView::MediaQuery2()
{
    return zereviz::config::Localize("$$$/QVTTuneDeck/VideoCodec=Video Codec");
}

bool VideoParamsView::MediaQuery3() { return true; }

// Builds all rows anew, so the pair has to be linked again and the new rows laid out.
void VideoParamsView::Refresh()
{
    Clear();
    Rebuild();
    LinkFrameSize();
    LayoutItems();
}

void VideoParamsView::HandleMessage(const QDR::Message& message)
{
    // This message is dealt with here and is not passed on to the base class.
    if (QVT::StandardFilterSettingsChanged::Matches(message))
        SyncFrameSizeToCrop();
    else
        MediaParamsView::HandleMessage(message);
}

// Every lookup happens before the first change, so if either parameter or its row is missing the
// view keeps its separate rows.
void VideoParamsView::LinkFrameSize()
{
    if (!mRoot)
        return;
    QVT::ParamRef width, height;
    QVT::FindParamByIdentifier(mRoot.Get_NoThrow(), u"KSTVVideoWidth", width);
    if (!width)
        return;
    const uint32_t widthID = uint32_t(width->GetInstanceID());
    QVT::PropertyItem* found = nullptr;
    if (FindItem(widthID, &found) != 0)
        return;
    QVT::PropertyItemRef widthRow(found, false);
    // The row above the width row marks where the pair will go. It must be looked up before the
    // width row is removed, since afterwards the place can no longer be found from its ID.
    uint32_t anchor = QVT::kNoItemID;
    FindPreviousItem(widthID, &anchor);
    QVT::FindParamByIdentifier(mRoot.Get_NoThrow(), u"KSTVVideoHeight", height);
    if (!height)
        return;
    const uint32_t heightID = uint32_t(height->GetInstanceID());
    found = nullptr;
    if (FindItem(heightID, &found) != 0)
        return;
    QVT::PropertyItemRef heightRow(found, false);
    QVT::ParamRef parent = height->GetParentParam();
    if (!parent)
        throw QDR::NullInterfaceException();
    // The root's children are top-level rows (as AddParam places them).
    uint32_t parentID = uint32_t(parent->GetInstanceID());
    if (parentID == uint32_t(mRoot->GetInstanceID()))
        parentID = 0;

    QVT::ConstrainedGroupPropertyItem* pair = nullptr;
    QVT::ConstrainedGroupPropertyItem::Create(&pair, kConstrainedItemID, GetContentView(),
                                              {0, 0, GetViewedContentWidth(), 17.0f}, mTranscoder);
    // Drops the view's reference to a pair from an earlier call before keeping the new one.
    if (mConstrained)
        mConstrained->Release();
    mConstrained = pair;

    // Both rows leave the list before they become children of the pair, so neither is listed in
    // two places. widthRow and heightRow keep them alive in between.
    RemoveItem(widthID);
    RemoveItem(heightID);
    pair->InsertChild(widthRow.get(), QVT::kNoItemID);
    pair->InsertChild(heightRow.get(), QVT::kNoItemID);
    // The reference from Create stays with mConstrained, so the row list is given a second one.
    pair->AddRef();
    // When no row stands above the width row, 0 is passed as the position instead of kNoItemID.
    AddItem(parentID, pair, anchor == QVT::kNoItemID ? 0 : anchor);
}

void VideoParamsView::SyncFrameSizeToCrop()
{
    if (!mRoot)
        return;
    // Works as a one-time skip. The flag is read and set back to true at once; if it was false,
    // this call ends here and the next one runs in full. The calls below clear it when a reported
    // change returns true.
    const bool sync = mTranscoder->GetFrameSizeSync();
    mTranscoder->SetFrameSizeSync(true);
    if (!sync)
        return;
    QVT::ParamRef width, height, keep;
    QVT::FindParamByIdentifier(mRoot.Get_NoThrow(), u"KSTVVideoWidth", width);
    QVT::FindParamByIdentifier(mRoot.Get_NoThrow(), u"91", keep);
    QVT::FindParamByIdentifier(mRoot.Get_NoThrow(), u"KSTVVideoHeight", height);
    if (!width || !height)
        return;
    // The widget row of a parameter, or null when it has none now.
    auto rowOf = [this](const QVT::ParamRef& param) -> QVT::PropertyItemRef {
        QVT::PropertyItem* found = nullptr;
        if (!param || FindItem(uint32_t(param->GetInstanceID()), &found) != 0)
            return {};
        return QVT::PropertyItemRef(found, false);
    };
    auto refresh = [&](const QVT::ParamRef& param) {
        QVT::PropertyItemRef row = rowOf(param);
        if (auto* widgetRow = dynamic_cast<QVT::WidgetPropertyItem*>(row.get()))
            widgetRow->Refresh(param.Get_NoThrow());
    };
    // Both branches below touch `keep` only behind this test, or behind their own null check,
    // because the parameter may be absent or have no row.
    const bool keepHasRow = bool(rowOf(keep));

    auto filters = QDR::QueryInterfaceRef<TranscodeCore::IStandardFilters>(mTranscoder->GetEncoder());
    if (!filters)
        throw QDR::NullInterfaceException();
    BE::ISequenceRef source = mTranscoder->GetCurrentMedia().mSource;
    if (!source)
        throw QDR::NullInterfaceException();
    const BE::FrameRect frame = source->GetFrameRect();
    const TranscodeCore::FilterRect crop = filters->GetCropRect();
    const double aspect = source->GetPixelAspectRatio().ToDouble();
    // The crop amounts are taken off the source frame on each side. A frame 1440 wide and 1080
    // high, cropped by 60 left and right and 20 top and bottom, gives 1320 by 1040.
    const int32_t croppedWidth = frame.right - crop.right - frame.left - crop.left;
    const int32_t croppedHeight = frame.bottom - frame.top - crop.bottom - crop.top;
    if (!mConstrained)
        return;

    if (filters->GetCropState() && filters->GetCropType() == kCropChangeOutputSize) {
        // Only the width is scaled by the pixel aspect ratio, then rounded to the nearest integer.
        // With a ratio of 4:3, a cropped width of 1320 becomes 1760 and the height stays as it is.
        const int32_t newWidth = int32_t(std::lround(double(croppedWidth) * aspect));
        // The width-height constraint goes off before the two sizes are written, because the
        // cropped size need not keep the old proportion. RefreshLink comes after it so the pair
        // can pick up the change.
        mTranscoder->SetWidthHeightConstraint(false);
        mConstrained->RefreshLink();
        mConstrained->Disable();
        // The sizes are written as 32-bit integers, so parameters of any other type are left
        // untouched.
        if (width->GetType() != Type::Type_int || height->GetType() != Type::Type_int)
            return;
        if (keepHasRow) {
            Write(keep, false);
            SetDisabled(keep, true);
            refresh(keep);
            if (QVT::ReportParamChange(keep.Get_NoThrow()))
                mTranscoder->SetFrameSizeSync(false);
        }
        // Both sizes are stored before either is reported, so whoever reacts to the height change
        // already finds the matching width.
        Write(height, croppedHeight);
        Write(width, newWidth);
        // The sizes are locked only together with `keep`. When that parameter is missing or still
        // enabled, they stay as they were.
        if (keep && keep->IsDisabled()) {
            SetDisabled(height, true);
            SetDisabled(width, true);
        }
        refresh(height);
        if (QVT::ReportParamChange(height.Get_NoThrow()))
            mTranscoder->SetFrameSizeSync(false);
        refresh(width);
        if (QVT::ReportParamChange(width.Get_NoThrow()))
            mTranscoder->SetFrameSizeSync(false);
        return;
    }
    // A disabled `keep` is the sign that there is a lock to lift. If it is enabled or has no row,
    // nothing needs undoing.
    if (!keepHasRow || !keep->IsDisabled())
        return;
    Kvx::ParamValue<bool> value;
    keep->GetValue(&value);
    const bool editable = value.GetValue();
    SetDisabled(keep, false);
    mConstrained->Enable();
    refresh(keep);
    QVT::ReportParamChange(keep.Get_NoThrow());
    if (height->IsDisabled() && editable)
        SetDisabled(height, false);
    if (width->IsDisabled() && editable)
        SetDisabled(width, false);
    refresh(height);
    QVT::ReportParamChange(height.Get_NoThrow());
    refresh(width);
    QVT::ReportParamChange(width.Get_NoThrow());
}

} // namespace QVTUI
