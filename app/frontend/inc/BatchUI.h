// The render-queue view: a six-column tree with one row per watch folder
// (first) and one per output of the queue, kept in step with the queue, its
// groups and the watch-folder manager. It tells the front end what is
// selected and what state the queue is in on a station of its own.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "batch/BatchEncoder.h"
#include "batch/BatchModel.h"
#include "dropscanner/DropScannerManager.h"
#include "qelui/controls/MultiColumnTree.h"
#include "queueshell/Command.h"
#include "writerhost/ExporterModule.h"
#include "zeph/undo/Undo.h"

namespace QVT::Frontend {

class BatchItemBase;
using BatchItemBasePtr = zereviz::utility::RefPtr<BatchItemBase>;

class BatchUI : public qelui::controls::UI_MultiColumnTree, public QDR::Listener {
public:
    // Looked up through these everywhere, never by position.
    enum Column : int32_t {
        SourceNameColumn = 0,
        FormatColumn = 1,
        PresetColumn = 2,
        OutputFileColumn = 3,
        ProjectColumn = 4,
        StatusColumn = 5,
    };

    explicit BatchUI(float rowHeight = 21.0f);
    ~BatchUI() override;
    const char* UI_GetClassName() const override { return "BatchUI"; }

    zereviz::utility::RefPtr<zeph::undo::MultiUndoer> GetUndoer() const { return mUndoer; }
    // The main window's start-when-idle object; rows hand it to the dialogs
    // they open.
    void SetIdleStarter(zereviz::utility::RefPtr<zereviz::utility::RefCountedObject> starter);
    const zereviz::utility::RefPtr<zereviz::utility::RefCountedObject>& GetIdleStarter() const { return mIdleStarter; }

    // The saved widths, Metadata Project only while shown; writes
    // "IncludeSourceCuePoints" true when the preferences lack it.
    void RestoreColumnWidths();
    void FitColumnWidths(float width);
    // The columns fitted to the rows' area, the scroll bar's room left out
    // while the rows overflow (again only when that area's width changed,
    // unless `always`).
    void FitColumnsToRows(bool always);
    // The widest column made wider by `change` (narrower when negative; never
    // below its least width).
    void WidenWidestColumn(float change);
    void UpdateProjectColumn();
    void Invalidate();
    uint32_t GetDropScannerCount();

    // Pairs of the selected outputs (all, Waiting, editable Waiting), in
    // the order of their groups' queue positions.
    void GetSelectedItems(ItemIDVector& out);
    void GetSelectedWaitingItems(ItemIDVector& out);
    void GetSelectedEditableWaitingItems(ItemIDVector& out);
    void GetSelectedDropScanners(std::vector<zereviz::utility::Guid>& out);

    void BroadcastSelectionState();
    void BroadcastQueueState();

    QDR::StationID GetStationID() const { return mStation.GetStationID(); }
    void AddListener(QDR::Listener* listener);
    void RemoveListener(QDR::Listener* listener);

    // The first output row that encodes or is paused, -1 when none.
    int32_t FindEncodingRow();
    // The export settings of the first selected Waiting row that is
    // editable; a watched folder met first ends the walk doing nothing.
    void EditFirstSelected();

    // The rows of the group at the queue position (also for groups that
    // were in the queue before the view; once per stay in the queue), and
    // the row of a watch folder.
    void AddGroupRows(uint64_t groupIndex);
    void AddDropScannerRow(uint32_t index);

    // The column's current position, -1 while it is not shown.
    int32_t GetColumnIndex(Column column) const;
    bool IsProjectColumnShown() const { return GetColumnIndex(ProjectColumn) >= 0; }
    qelui::controls::UI_MultiColumnTreeHeaderRow* GetHeader() const { return mHeaderRow.get(); }

    // The encoder's exporter modules without those hidden from the user.
    std::vector<Zq::IExporterModuleRef> GetFormatList();
    const QVTBatch::IBatchRef& GetQueue() const { return mQueue; }
    const QVTBatch::IBatchEncoderRef& GetEncoder() const { return mEncoder; }
    const QVT::QVTDropScanner::IDropScannerManagerRef& GetDropScanners() const { return mDropScanners; }
    BatchItemBase* GetItemRow(size_t index) const;
    // The group's row as the map holds it (the last one inserted).
    BatchItemBase* GetGroupRow(const zereviz::utility::Guid& groupID) const;

    // Kept by drag and drop: whether the drop line shows and where.
    void SetDropFeedback(bool shown, uint32_t index)
    {
        mDropFeedbackShown = shown;
        mDropIndex = index;
    }
    bool IsDropFeedbackShown() const { return mDropFeedbackShown; }
    uint32_t GetDropIndex() const { return mDropIndex; }

    // Drag and drop: the drag of the selected rows, and the drops the tree
    // takes (own rows moved, files added); answers the drop's effect.
    void StartRowDrag(const qelui::ui::MouseEvent& event);
    uint32_t OnDropAction(int32_t action, qelui::ui::Point local, const qelui::datatransfer::OS_ReceiveData& data);
    // Whether moving the selected items to drop index `dropIndex` changes
    // the queue; `firstRow` is the row the moved block then starts at.
    bool CheckMove(uint32_t dropIndex, const ItemIDVector& items, int32_t& firstRow);

    // Interpret footage for the selected Waiting outputs (their sources
    // with video); the main window's command and the row context menu.
    bool CanInterpretFootage();
    void GetInterpretableSources(std::vector<QVTBatch::IMediaCreatorRef>& out);
    void InterpretFootage();

    void UI_Draw(qelui::paintrig::Paintrig& draw) override;
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;
    void HandleMessage(const QDR::Message& message) override;

private:
    // The row context menu: selects the row; an output row offers
    // "Interpret Footage...".
    void OnRowContextMenu(const qelui::controls::UI_MultiColumnTreeRowPtr& row, qelui::ui::Point point);
    // The groups and creators of the selected Waiting outputs whose source
    // has video, in queue order, each group once.
    void CollectInterpretable(std::vector<QVTBatch::IBatchItemGroupRef>* groups,
                              std::vector<QVTBatch::IMediaCreatorRef>* creators, bool firstOnly);

    int32_t FindGroupRowIndex(uint64_t groupIndex, const zereviz::utility::Guid& key, bool& found);
    void AddItemRow(uint64_t groupIndex, uint32_t itemIndex);
    void OnInsertBatchItemGr(uint64_t position);
    void OnInsertBatchItem(uint64_t groupIndex, uint64_t itemIndex);
    // The row of the first ordinary output of each heard group that has
    // none yet.
    void AddRowsOfRowlessGroups();
    void RemoveGroupRow(const zereviz::utility::Guid& groupID);
    void SortByQueuePosition(ItemIDVector& pairs);
    template <class Keep>
    void CollectSelected(ItemIDVector& out, Keep keep);
    void SetColumnWidthOf(Column column, float width);
    void SaveColumnWidths();

    zereviz::utility::RefPtr<qelui::controls::UI_MultiColumnTreeHeaderRow> mHeaderRow;
    int32_t mColumnIDs[6] = {-1, -1, -1, -1, -1, -1};
    bool mDropFeedbackShown = false;
    // The rows' width the columns were last fitted to.
    float mFittedWidth = -1;
    zereviz::utility::RefPtr<zeph::undo::MultiUndoer> mUndoer;
    uint32_t mDropIndex = 0;
    QDR::Station mStation;
    QVTBatch::IBatchRef mQueue;
    QVT::QVTDropScanner::IDropScannerManagerRef mDropScanners;
    QVTBatch::IBatchEncoderRef mEncoder;
    std::map<zereviz::utility::Guid, BatchItemBasePtr> mGroupRows;
    // The groups whose arrival the view handled, until their removal is,
    // and those of them without a row (only high-priority outputs so far).
    std::set<zereviz::utility::Guid> mHeardGroups;
    std::set<zereviz::utility::Guid> mRowlessGroups;
    zereviz::utility::RefPtr<zereviz::utility::RefCountedObject> mIdleStarter;
};

} // namespace QVT::Frontend
