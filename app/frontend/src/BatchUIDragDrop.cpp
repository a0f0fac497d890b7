// Drag and drop in the queue view: the selected rows dragged to another
// place in the queue (moved at once, not undoable) and files dropped from
// outside (added as one undoable step).
#include <algorithm>

#include "BatchUI.h"
#include "CommandDeed.h"
#include "Commands.h"
#include "FrontendConstants.h"
#include "HeldOutputs.h"
#include "QDR/Exceptions.h"
#include "QDR/UILoop.h"
#include "QueueViewMessages.h"
#include "qelcore/Error.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace QVT::Frontend {

namespace {

namespace dt = qelui::datatransfer;

// Registered the first time a drag starts; -1 until then.
int32_t gDragMoveType = -1;

// Until a drag has registered the type, the first test fails and HasType is not asked about -1.
// Which view started the drag is not checked: carrying the type is enough.
bool IsInternal(const dt::OS_ReceiveData& data) { return gDragMoveType >= 0 && data.HasType(gDragMoveType); }

// The throw comes after the contract check, so a caller never goes on with a null queue or group
// even where that check returns.
void CheckQueue(bool ok)
{
    zereviz::config::CheckInputContract(ok, "batch!=NULL", kBatchUIContractFile, __LINE__);
    if (!ok)
        throw QDR::NullInterfaceException();
}

} // namespace

void BatchUI::StartRowDrag(const qelui::ui::MouseEvent& event)
{
    // With nothing selected no drag begins, and the type is not registered either.
    if (GetSelectedRows().empty())
        return;
    zereviz::utility::RefPtr<dt::OS_SendData> send(new dt::OS_SendData(event));
    if (gDragMoveType < 0)
        gDragMoveType = dt::RegisterCustomDataType(zereviz::utility::UTF16to8(kDragMoveDataType));
    // The drop handler looks only for the presence of this type and does not read the string. The
    // rows to move are taken from the selection at the moment of the drop.
    send->PutAsString(gDragMoveType, u"Move");
    send->DoDragAndDrop(dt::kDropEffectMove);
}

// Tells whether a drop at dropIndex would change the queue's order, and sets firstRow to the row
// where the moved block will begin. It must reach the same place as Move::Execute, because the
// caller selects rows from firstRow after the move. When it returns false for a drop above the
// queue's own rows, firstRow is left untouched.
bool BatchUI::CheckMove(uint32_t dropIndex, const ItemIDVector& items, int32_t& firstRow)
{
    const uint32_t folders = GetDropScannerCount();
    if (dropIndex < folders)
        return false;
    CheckQueue(bool(mQueue));
    // The test above keeps this subtraction from going below zero. From here on, positions count
    // queue groups without the leading folder rows.
    const int64_t position = int64_t(dropIndex - folders);
    // Each selected item's group, once, in queue order.
    std::vector<int64_t> groups;
    for (const ItemIDPair& pair : items) {
        QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(pair.groupID);
        CheckQueue(bool(group));
        const int64_t index = int64_t(group->GetIndex());
        if (std::find(groups.begin(), groups.end(), index) == groups.end())
            groups.push_back(index);
    }
    // Groups that lie before the drop position leave a gap when taken out, so the target moves up
    // by one for each. With groups 1 and 3 dropped at 5, t goes from 5 to 3. The early break
    // relies on the indexes being in ascending order.
    int64_t t = position;
    for (int64_t index : groups) {
        if (index >= position)
            break;
        --t;
    }
    // The block would occupy t, t+1 and so on, and only a group not already in its place makes a
    // change. Groups 2 and 3 dropped at 3 give t = 2 and match 2 and 3, so nothing moves; groups 1
    // and 3 dropped at 5 would go to 3 and 4.
    bool changes = false;
    for (size_t k = 0; k < groups.size(); ++k)
        if (groups[k] != t + int64_t(k))
            changes = true;
    firstRow = int32_t(folders) + int32_t(t);
    return changes;
}

// Handles the stages of a drag in one place. Over stores the target in mDropIndex and Drop acts on
// it, so the two must agree on its meaning: below rows it is a row, rows is the end of the list,
// and rows + 1 is no target. An internal drag is tested before files and wins if the data has
// both.
uint32_t BatchUI::OnDropAction(int32_t action, qelui::ui::Point local, const dt::OS_ReceiveData& data)
{
    const bool internal = IsInternal(data);
    const bool files = data.HasType(dt::kFilesType);
    const uint32_t rows = uint32_t(CountRows(false));
    switch (action) {
    case dt::kDropEnter:
        if (internal) {
            ShowDragFeedback(nullptr, true);
            SetDropFeedback(true, rows + 1);
            return dt::kDropEffectMove;
        }
        return files ? dt::kDropEffectCopy : dt::kDropEffectNone;

    case dt::kDropOver: {
        if (!internal)
            return files ? dt::kDropEffectCopy : dt::kDropEffectNone;
        // Starts each pass at no target, so a place found for an earlier mouse position cannot
        // linger. In an empty list it stays 1 with rows 0, and a drop then does nothing.
        mDropIndex = rows + 1;
        if (rows == 0)
            return dt::kDropEffectMove;
        const float h = GetRowHeight();
        const qelui::ui::Matrix m = UI_GetSelfToSpecificParentMatrix(this);
        // Row tops are in the rows' own coordinates and the mouse is in this view's, so each edge
        // is mapped before it is compared.
        auto map = [&m](float y) { return m.d * y + m.ty; };
        const float y = local.y;
        int32_t first = -1, last = -1;
        for (uint32_t i = 0; i < rows; ++i) {
            auto row = GetRow(i);
            if (!row->IsVisible())
                continue;
            if (first < 0)
                first = int32_t(i);
            last = int32_t(i);
            const float top = row->GetCellRect(0).top;
            // The row reaches down to the next visible row's top, and the plain row height serves
            // only where there is none. The lower edge is excluded below, so a point on the border
            // of two rows belongs to the lower one.
            float bottom = top + h;
            if (i + 1 < rows) {
                auto next = GetRow(i + 1);
                if (next->IsVisible())
                    bottom = next->GetCellRect(0).top;
            }
            if (map(top) <= y && y < map(bottom))
                mDropIndex = i;
        }
        // The mouse is on no visible row. Above them the first visible row is the target; below
        // them it is the end of the list, but only if the last row of all is in view, otherwise
        // the last visible row.
        if (first >= 0 && mDropIndex == rows + 1) {
            if (y < map(GetRow(uint32_t(first))->GetCellRect(0).top))
                mDropIndex = uint32_t(first);
            else if (y > map(GetRow(uint32_t(last))->GetCellRect(0).top + h))
                mDropIndex = uint32_t(last) == rows - 1 ? rows : uint32_t(last);
        }
        // Keeps two rows in view beyond the target so that a long list scrolls during the drag.
        // With 20 rows and 5 to 12 visible, a target of 11 brings row 13 into view and a target of
        // 6 brings row 4. The value for no target, rows + 1, meets neither test.
        if (first >= 0) {
            const int64_t d = mDropIndex;
            if (last < d + 2 && d + 2 < int64_t(rows))
                ScrollRowIntoView(GetRow(size_t(d + 2)).get());
            else if (1 < d && d < first + 2)
                ScrollRowIntoView(GetRow(size_t(d - 2)).get());
        }
        Invalidate();
        return dt::kDropEffectMove;
    }

    case dt::kDropLeave:
        if (gDragMoveType >= 0) {
            ShowDragFeedback(nullptr, false);
            mDropFeedbackShown = false;
        }
        return dt::kDropEffectNone;

    case dt::kDrop:
        if (internal) {
            ShowDragFeedback(nullptr, false);
            mDropFeedbackShown = false;
            // A target equal to rows is valid and means the end of the queue, so only a greater
            // value is turned away.
            if (mDropIndex > rows)
                return dt::kDropEffectMove;
            ItemIDVector selected;
            GetSelectedItems(selected);
            int32_t firstRow = 0;
            if (selected.empty() || !CheckMove(mDropIndex, selected, firstRow))
                return dt::kDropEffectMove;
            // Moved at once: a drag is not put on the undo stack. The
            // command takes the position before the moved groups leave.
            CommandRef move(new Move(selected, int32_t(mDropIndex - GetDropScannerCount())));
            move->Execute();
            // The rows follow the queue's posted messages; select after them.
            QDR::UILoop::DeliverPosted();
            SelectAllRows(false, false);
            // Limited to the rows that exist now, since the list may have changed while the posted
            // messages were delivered.
            const size_t end = std::min(size_t(firstRow) + selected.size(), CountRows(false));
            for (size_t i = size_t(firstRow); i < end; ++i)
                SelectRow(GetRow(i).get(), true, true, i + 1 == end);
            ItemsMovedMsg moved;
            QDR::StationUtils::BroadcastMessage(mStation.GetStationID(), moved);
            return dt::kDropEffectMove;
        }
        if (files) {
            std::vector<zereviz::filesupport::File> paths;
            for (const zereviz::UTF16String& file : data.GetFiles())
                paths.emplace_back(zereviz::filesupport::File(file).FullPath());
            if (!paths.empty()) {
                // Posting does not run a deed: the files are added here.
                CommandRef add(new Add(std::move(paths)));
                add->Execute();
                // The deed shares the command already run above, so an undo reverts that same
                // object. Without an undoer the files are still added, but there is nothing to
                // undo.
                if (mUndoer)
                    mUndoer->PostDeed(std::make_unique<CommandDeed>(true, true, u" ", add));
            }
            return dt::kDropEffectCopy;
        }
        return dt::kDropEffectNone;

    default: return dt::kDropEffectNone;
    }
}

} // namespace QVT::Frontend
