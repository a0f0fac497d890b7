// Editing in the cue-point view: adding and removing cue points and their
// parameters, and the cell edits, each through an undoable command.
#include <algorithm>

#include "QDR/Station.h"
#include "qelcore/Localizer.h"
#include "qelui/dialogs/Dialogs.h"
#include "tunedeck/CuePointsView.h"
#include "tunedeck/EditableStaticText.h"
#include "tunedeck/Messages.h"

namespace QVTUI {

using qelmediatypes::TickTime;
using qelui::controls::UI_ButtonChangedMessage;
using TranscodeCore::CuePoint;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

// Each value is a single bit, so the two can be joined to choose the buttons shown, and the answer
// is compared with one of them.
constexpr uint32_t kButtonYes = 0x10, kButtonNo = 0x40;
constexpr int32_t kIconWarning = 2;

template <class T>
T& ControlOf(qelui::ui::MessageT<qelui::ui::UI_Node>* message)
{
    // A null message and a sender of another type both end up as null here. The dereference below
    // relies on RaiseInvalidTypeConversion not returning.
    T* control = message != nullptr ? dynamic_cast<T*>(message->GetSender()) : nullptr;
    if (control == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    return *control;
}

// Puts the count into a localized pattern: Name_@0 with a count of 2 gives Name_2.
UTF16String Numbered(const char* key, size_t count)
{
    UTF16String text = Localize(key);
    zereviz::utility::ReplaceInString(text, u"@0", zereviz::utility::NumberToString(uint64_t(count)));
    return text;
}

} // namespace

// True only when the answer is Yes, so any other result leaves the data as it is.
bool CuePointsView::AskDelete(const char* text)
{
    return qelui::dialogs::messagebox::Messagebox(mDrawSupplier, Localize("$$$/QVT/TuneDeck/Warning=Warning"),
                                                  Localize(text), kButtonYes | kButtonNo, kButtonNo, kIconWarning,
                                                  UI_GetRootNode()) == kButtonYes;
}

void CuePointsView::OnAddCuePoint(UI_ButtonChangedMessage*)
{
    // An earlier time edit may have left the list out of order. The search for the insertion place
    // below needs it sorted, and the rows must follow the new order.
    if (mNeedsSort) {
        mNeedsSort = false;
        SortCuePoints();
        RebuildLists();
    }
    CuePoint cuePoint;
    cuePoint.name = Localize("$$$/QVT/TuneDeck/CuePointDefaultName=Cue Point");
    cuePoint.type = 0;
    // Taken back from the displayed time to the stored one, which does not include Offset().
    cuePoint.time = mPreviewTimecode.GetTime() - Offset();

    // Kept under its own type, since the cue point's ID is read from the command afterwards.
    boost::intrusive_ptr<QVT::AddCuePointCommand> command(new QVT::AddCuePointCommand(mEditor, cuePoint));
    PostCommand(command);
    // The ID exists only once the command has run. The view's copy needs it because later update
    // and remove commands address the cue point by ID.
    cuePoint.id = command->GetCuePointID();

    // Finds the first cue point that is not earlier than the new one. With times 1, 3 and 5, a new
    // 4 goes to index 2, and a new 3 goes to index 1, before its equal.
    const auto at = std::find_if(mCuePoints.begin(), mCuePoints.end(),
                                 [&](const CuePoint& c) { return !(c.time < cuePoint.time); });
    const size_t index = size_t(at - mCuePoints.begin());
    // The list grows before the row is inserted and selected, because the callbacks set off by the
    // row look up mCuePoints by row index.
    mCuePoints.insert(at, cuePoint);
    RowPtr row(new qelui::controls::UI_MultiColumnTreeRow());
    // The row goes in after its predecessor; null stands for no predecessor, when the new cue
    // point is the first.
    qelui::controls::UI_MultiColumnTreeRow* after = index == 0 ? nullptr : mCuePointList->GetRow(index - 1).get();
    mCuePointList->InsertRow(row, nullptr, after);
    mCuePointList->SelectRow(row.get(), true, false, true);

    // The rows behind the new one have moved down by one, so their controls need to capture their
    // new indexes.
    FillAllCuePointRows();
    mSaveButton->UI_SetEnabled(true);
    mAddButton->UI_SetEnabled(false);
}

void CuePointsView::OnRemoveCuePoint(UI_ButtonChangedMessage*)
{
    if (mSelected >= 0 && size_t(mSelected) < mCuePoints.size()) {
        if (!AskDelete("$$$/QVT/TuneDeck/CuePointsDeleteWarning=Are you sure you want to delete this cue point? "
                       "This action is not undoable."))
            return;
        // The answer ran a modal loop: the selection may have gone meanwhile.
        if (mSelected < 0 || size_t(mSelected) >= mCuePoints.size())
            return;
        // Read only after the question has been answered and the bounds checked again, so it is
        // the selection as it is now.
        const size_t index = size_t(mSelected);
        // Made before the erase, while the whole record is still there, because an undo adds it
        // back.
        PostCommand(new QVT::RemoveCuePointCommand(mEditor, mCuePoints[index]));
        mCuePoints.erase(mCuePoints.begin() + ptrdiff_t(index));
        mCuePointList->RemoveRow(mCuePointList->GetRow(index).get());
        // The rows after the removed one have moved up, so their controls are made again with the
        // right indexes.
        FillAllCuePointRows();

        // A pending sort waits until here because index refers to the unsorted order, in which the
        // cue point and its row were just removed.
        if (mNeedsSort) {
            mNeedsSort = false;
            SortCuePoints();
            RebuildLists();
        }
        const RowList selected = mCuePointList->GetSelectedRows();
        if (!selected.empty()) {
            mCuePointList->SelectRow(selected.front().get(), true, false, true);
        } else if (!mCuePoints.empty()) {
            // Selects the cue point that moved into the gap, or the new last one. With two left,
            // removing index 2 selects 1, and removing index 0 selects the new 0.
            const size_t next = std::min(index, mCuePoints.size() - 1);
            mCuePointList->SelectRow(mCuePointList->GetRow(next).get(), true, false, true);
            UpdateAddButton();
        }
    }
    if (mCuePoints.empty())
        mSaveButton->UI_SetEnabled(false);
}

// Takes an edit from one of a row's three controls, changes the cue point in the view's list and
// posts the old and new records as one update command.
void CuePointsView::OnCuePointCellChanged(int32_t row, CuePointUpdateType kind,
                                          qelui::ui::MessageT<qelui::ui::UI_Node>* message)
{
    if (row < 0 || size_t(row) >= mCuePoints.size())
        return;
    const size_t index = size_t(row);
    // A full copy from before the edit, which an undo writes back and which a refused time is
    // restored from.
    const CuePoint before = mCuePoints[index];
    CuePoint& cuePoint = mCuePoints[index];
    switch (kind) {
    case kCuePointName: cuePoint.name = ControlOf<EditableStaticText>(message).GetValue(); break;
    case kCuePointType: {
        const int32_t type = ControlOf<qelui::controls::UI_Popup>(message).GetValue();
        // A negative value means no item is chosen, and the type stays as it was.
        if (type >= 0)
            cuePoint.type = uint32_t(type);
        break;
    }
    case kCuePointTime: {
        EditableStaticText& text = ControlOf<EditableStaticText>(message);
        // The typed text is read in the display format of the preview timecode, so it has to be
        // written the way the column shows it.
        QDR::Timecode typed = mPreviewTimecode;
        typed.SetTime(text.GetValue());
        const TickTime t = typed.GetTime();
        const QVT::MediaEntry media = mTranscoder->GetCurrentMedia();
        const TickTime range = media.mStoredOut - media.mStoredIn;
        const TickTime offset = Offset();
        // The typed time includes Offset(), and both ends are allowed. With an offset of 10 s and
        // a media range of 60 s, 10 to 70 s is accepted, and 12 s is stored as 2 s.
        if (t != qelmediatypes::kTime_Invalid && offset <= t && t <= offset + range) {
            cuePoint.time = t - offset;
            // Writes the time back in its normal form, which may differ from what was typed.
            text.SetValue(typed.GetString());
            QDR::StationUtils::BroadcastMessage(mStation, QVT::CuePointTimeChanged(cuePoint.time));
            // At either end of the list the cue point serves as its own neighbour, which makes
            // that comparison false.
            const CuePoint& previous = mCuePoints[index == 0 ? 0 : index - 1];
            const CuePoint& next = mCuePoints[std::min(index + 1, mCuePoints.size() - 1)];
            // Only notes that the order is broken. With times 1, 2 and 3, moving the middle one to
            // 4 sets the flag. The rows stay where they are during the edit, so the indexes held
            // by their controls remain valid; the next add or remove does the sort.
            mNeedsSort = cuePoint.time < previous.time || next.time < cuePoint.time;
        } else {
            QDR::Timecode old = mPreviewTimecode;
            old.SetTime(before.time + offset);
            text.SetValue(old.GetString());
        }
        break;
    }
    }
    PostCommand(new QVT::UpdateCuePointCommand(mEditor, before, mCuePoints[index]));
}

void CuePointsView::OnParamCellChanged(long index, ParamUpdateType kind,
                                       qelui::ui::MessageT<qelui::ui::UI_Node>* message)
{
    if (mSelected < 0 || size_t(mSelected) >= mCuePoints.size())
        return;
    CuePoint& cuePoint = mCuePoints[size_t(mSelected)];
    if (index < 0 || size_t(index) >= cuePoint.parameters.size())
        return;
    // Parameters have no command of their own: an edit replaces the whole cue point, so the whole
    // earlier record is kept for undo.
    const CuePoint before = cuePoint;
    const UTF16String text = ControlOf<EditableStaticText>(message).GetValue();
    if (kind == kParamName)
        cuePoint.parameters[size_t(index)].first = text;
    else
        cuePoint.parameters[size_t(index)].second = text;
    PostCommand(new QVT::UpdateCuePointCommand(mEditor, before, cuePoint));
}

void CuePointsView::OnAddParam(UI_ButtonChangedMessage*)
{
    if (mSelected < 0 || size_t(mSelected) >= mCuePoints.size())
        return;
    CuePoint& cuePoint = mCuePoints[size_t(mSelected)];
    const CuePoint before = cuePoint;
    // Taken before the new parameter is added, so numbering starts at 0: the first is Name_0 with
    // Value_0.
    const size_t count = cuePoint.parameters.size();
    cuePoint.parameters.emplace_back(Numbered("$$$/QVT/TuneDeck/CuePointParamNameDefault=Name_@0", count),
                                     Numbered("$$$/QVT/TuneDeck/CuePointParamValueDefault=Value_@0", count));
    PostCommand(new QVT::UpdateCuePointCommand(mEditor, before, cuePoint));
    // The new parameter is last in the list, so its row is appended last too, which keeps row and
    // parameter indexes equal.
    mParamList->AppendRow(RowPtr(new qelui::controls::UI_MultiColumnTreeRow()));
    FillAllParamRows();
}

void CuePointsView::OnRemoveParam(UI_ButtonChangedMessage*)
{
    RowList selected = mParamList->GetSelectedRows();
    if (selected.empty() || mSelected < 0 || size_t(mSelected) >= mCuePoints.size())
        return;
    if (!AskDelete("$$$/QVT/TuneDeck/CuePointParamsDeleteWarning=Are you sure you want to delete this parameter? "
                   "This action is not undoable."))
        return;
    // The question ran a modal loop, so the selection is fetched and checked again before anything
    // is removed.
    selected = mParamList->GetSelectedRows();
    if (selected.empty() || mSelected < 0 || size_t(mSelected) >= mCuePoints.size())
        return;
    const int32_t position = mParamList->GetRowIndex(selected.front().get());
    CuePoint& cuePoint = mCuePoints[size_t(mSelected)];
    if (position < 0 || size_t(position) >= cuePoint.parameters.size())
        return;
    const size_t index = size_t(position);
    // Copied before the erase, so that an undo brings the parameter back at its old place.
    const CuePoint before = cuePoint;
    cuePoint.parameters.erase(cuePoint.parameters.begin() + ptrdiff_t(index));
    PostCommand(new QVT::UpdateCuePointCommand(mEditor, before, cuePoint));
    mParamList->RemoveRow(mParamList->GetRow(index).get());
    // If the list still has a selection after the removal, that one is kept. Otherwise the row now
    // at the same index is selected, or the last one when the removed row was at the end.
    const RowList still = mParamList->GetSelectedRows();
    if (!still.empty())
        mParamList->SelectRow(still.front().get(), true, false, true);
    else if (mParamList->CountRows() > 0)
        mParamList->SelectRow(mParamList->GetRow(std::min(index, mParamList->CountRows() - 1)).get(), true, false,
                              true);
    // Later rows have moved up, and their controls must report the new parameter indexes.
    FillAllParamRows();
}

} // namespace QVTUI
