/*
 * Presents the render queue as a tree of six columns, with the drop scanner rows on top and the
 * outputs of the queue's groups below. The queue, the encoder and the drop scanner manager report
 * changes to HandleMessage, which adds or removes rows and then tells the view's own listeners,
 * through a private station, what is selected and what state the queue is in. Because messages
 * name positions that may be outdated on arrival, three collections keyed by group ID record which
 * groups were heard of, which have a row and which still wait for one. Column widths are split by
 * formula on a resize, adjusted through the widest column when the scroll bar changes, and kept in
 * the preferences.
 */
#include "BatchUI.h"

#include <algorithm>
#include <cmath>

#include "HeldOutputs.h"
#include "QDR/Exceptions.h"
#include "QueueRows.h"
#include "QueueViewMessages.h"
#include "dropscanner/DropScannerMessages.h"
#include "appground/Preferences.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "queueshell/Frontend.h"
#include "transcodecore/SkyloomManager.h"

namespace QVT::Frontend {

namespace {

using zereviz::UTF16String;
using zereviz::config::Localize;

// The preferences node under which each column's width is stored by its key.
constexpr char kColumnWidthsNode[] = "ColumnWidths";

struct ColumnInfo {
    BatchUI::Column column;
    // A localization key, followed after the equals sign by the default text.
    const char* title;
    const char* key;
};
// In the order the texts and minimum widths are set and the widths kept.
constexpr ColumnInfo kColumnOrder[] = {
    {BatchUI::SourceNameColumn, "$$$/QVT/Frontend/TreeHeader_Column1=Source Name ", "SourceColWidth"},
    {BatchUI::FormatColumn, "$$$/QVT/Frontend/TreeHeader_Column2=Format ", "FormatColWidth"},
    {BatchUI::PresetColumn, "$$$/QVT/Frontend/TreeHeader_Column3=Preset ", "SettingsColWidth"},
    {BatchUI::OutputFileColumn, "$$$/QVT/Frontend/TreeHeader_Column4=Output File ", "OutputColWidth"},
    {BatchUI::StatusColumn, "$$$/QVT/Frontend/TreeHeader_Column5=Status ", "StatusColWidth"},
    {BatchUI::ProjectColumn, "$$$/QVT/Frontend/TreeHeader_Column6=Metadata Project ", "ProjectColWidth"},
};
constexpr float kMinColumnWidth = 70;
constexpr float kConstructionWidth = 700;

// The condition is passed as text along with the line, so a failed check can name what was
// expected and where.
void CheckView(bool ok, std::string_view condition, int line)
{
    zereviz::config::CheckInputContract(ok, condition, kBatchUIContractFile, line);
}

// Builds the message from the arguments and sends it to the listeners of the station.
template <class Message, class... Args>
void Broadcast(const QDR::StationID& station, Args&&... args)
{
    Message message(std::forward<Args>(args)...);
    QDR::StationUtils::BroadcastMessage(station, message);
}

// The text broken at blanks into lines no wider than the width (a word
// wider than it stands alone on its line).
std::vector<UTF16String> WrapText(const qelui::paintrig::Font& font, const UTF16String& text, float width)
{
    std::vector<UTF16String> lines;
    UTF16String line;
    size_t at = 0;
    // Runs up to and including the text's length; the last word sets the position one past it,
    // which ends the loop. An empty text yields no lines.
    while (at <= text.size()) {
        size_t end = text.find(u' ', at);
        if (end == UTF16String::npos)
            end = text.size();
        const UTF16String word = text.substr(at, end - at);
        const UTF16String longer = line.empty() ? word : line + u" " + word;
        // The test for an empty line lets an overlong word through. With room for nine letters of
        // equal width, "drag files here" gives "drag" and "files", which together need ten, lines
        // of their own, and "here" joins "files" only if the width allows it.
        if (!line.empty() && font.GetTextWidth(longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        at = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

BatchUI::BatchUI(float rowHeight) : UI_MultiColumnTree(6, rowHeight)
{
    Init(qelui::controls::kTreeDefault);
    mHeaderRow = new qelui::controls::UI_MultiColumnTreeHeaderRow();
    for (int i = 0; i < 6; ++i)
        mHeaderRow->AppendColumn({}, kMinColumnWidth);
    SetHeaderRow(mHeaderRow);
    // Columns are remembered by their identity, not by position, as positions shift when the
    // project column goes or comes back. GetColumnIndex turns the identity into the present index.
    for (int32_t k : {0, 1, 2, 3, 5, 4})
        mColumnIDs[k] = mHeaderRow->GetColumnAt(size_t(k));
    for (const ColumnInfo& info : kColumnOrder)
        mHeaderRow->SetColumnTitle(size_t(GetColumnIndex(info.column)), Localize(info.title));
    for (const ColumnInfo& info : kColumnOrder)
        mHeaderRow->SetColumnMinWidth(size_t(GetColumnIndex(info.column)), kMinColumnWidth);
    mHeaderRow->SetShowSortIndicator(false);

    SetColumnWidthOf(SourceNameColumn, kConstructionWidth * 0.2f);
    SetColumnWidthOf(FormatColumn, kConstructionWidth * 0.1f);
    SetColumnWidthOf(PresetColumn, kConstructionWidth * 0.1f);
    SetColumnWidthOf(OutputFileColumn, kConstructionWidth * 0.25f);
    SetColumnWidthOf(StatusColumn, kConstructionWidth * 0.1f);
    // The project column takes what the others leave. Their widths are read back from the header,
    // so the sum rests on what it really holds: of 700 the five ask for 140, 70, 70, 175 and 70,
    // which leaves 175.
    float others = 0;
    for (Column c : {SourceNameColumn, FormatColumn, PresetColumn, OutputFileColumn, StatusColumn})
        others += mHeaderRow->GetColumnWidth(size_t(GetColumnIndex(c)));
    SetColumnWidthOf(ProjectColumn, kConstructionWidth - others);

    UI_Show(true);
    SetWantsKeyboardFocus(true);
    SetMultipleSelection(true);
    SetGridLines(qelui::controls::kTreeHorizontalGridLines);

    // Cells are refreshed when their row comes into view.
    SetRowVisibilityChangedCallback([this](const qelui::controls::UI_MultiColumnTreeRowPtr& row) {
        auto* base = dynamic_cast<BatchItemBase*>(row.get());
        if (base && row->IsVisible())
            base->RefreshCells();
    });
    SetRowsSelectionChangedCallback(
        [this](const qelui::controls::UI_MultiColumnTreeRowList&) { BroadcastSelectionState(); });
    SetRowContextMenuCallback([this](const qelui::controls::UI_MultiColumnTreeRowPtr& row, qelui::ui::Point point) {
        OnRowContextMenu(row, point);
    });
    SetRowsDraggedCallback([this](const qelui::controls::UI_MultiColumnTreeRowList&,
                                  const qelui::ui::MouseEvent& event) { StartRowDrag(event); });
    SetDropSupportCallback([this](int32_t action, qelui::ui::Point point,
                                  const qelui::datatransfer::OS_ReceiveData& data,
                                  uint32_t) { return OnDropAction(action, point, data); });
    // The view places its content itself.
    UI_SetLayoutsChildren(false);
    mDropFeedbackShown = false;

    mQueue = GetBatch();
    mEncoder = GetBatchEncoder();
    mDropScanners = GetDropScannerManager();
    // The view tolerates a missing service here; methods that cannot work without one raise an
    // exception later.
    if (mQueue)
        mQueue->AddListener(this);
    if (mEncoder)
        mEncoder->AddListener(this);
    if (mDropScanners)
        mDropScanners->AddListener(this);

    mUndoer = new zeph::undo::MultiUndoer(1000);
    mStation = QDR::Station(QDR::StationRegistry::UniqueStationID());
    QDR::StationRegistry::RegisterStation(mStation.GetStationID());

    // Needs the header and the column identities, and ends in a fit of the widths if the column's
    // visibility changes.
    UpdateProjectColumn();
}

BatchUI::~BatchUI()
{
    try {
        // Has to come first, while the header still exists: without it nothing would be saved.
        SaveColumnWidths();
        if (!mDropScanners || !mQueue)
            throw QDR::NullInterfaceException();
        // Both lists are emptied from the end, so the indexes still to be visited stay valid.
        for (uint32_t i = mDropScanners->GetDropScannerCount(); i-- > 0;)
            mDropScanners->RemoveDropScanner(i);
        for (uint64_t g = mQueue->GetBatchItemGrCount(); g-- > 0;)
            mQueue->RemoveAt(uint32_t(g));
        // From here on GetColumnIndex answers -1 and the width methods do nothing.
        mHeaderRow = nullptr;
        mQueue->RemoveListener(this);
        mQueue = nullptr;
        if (!mEncoder)
            throw QDR::NullInterfaceException();
        mEncoder->RemoveListener(this);
        mEncoder = nullptr;
    } catch (...) {
        // A destructor raises nothing; what could be undone was.
    }
    // The rows leave their items' stations before the models go.
    for (size_t i = 0; i < CountRows(false); ++i)
        if (BatchItemBase* row = GetItemRow(i))
            row->DetachListeners();
    mGroupRows.clear();
    RemoveAllRows();
    mDropScanners = nullptr;
    mUndoer = nullptr;
}

void BatchUI::SetIdleStarter(zereviz::utility::RefPtr<zereviz::utility::RefCountedObject> starter)
{
    mIdleStarter = std::move(starter);
}

// Gives -1 if there is no header, and is compared with zero by callers to learn whether a column
// is shown.
int32_t BatchUI::GetColumnIndex(Column column) const
{
    return mHeaderRow ? mHeaderRow->GetIndexOfColumn(mColumnIDs[column]) : -1;
}

void BatchUI::SetColumnWidthOf(Column column, float width)
{
    const int32_t index = GetColumnIndex(column);
    if (index >= 0)
        mHeaderRow->SetColumnWidth(size_t(index), width);
}

// Applies the stored widths to the columns shown. A width that is missing or not finite leaves the
// column as it is.
void BatchUI::RestoreColumnWidths()
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    for (const ColumnInfo& info : kColumnOrder) {
        if (info.column == ProjectColumn && !IsProjectColumnShown())
            continue;
        float width = 0;
        // A stored width comes back into range: at least the column's
        // minimum, at most the view's width, so no column hides the others.
        if (prefs.GetChildFloatValue(kColumnWidthsNode, info.key, width) && std::isfinite(width)) {
            const float view = UI_GetLocalRectF(false).width;
            // Never below the minimum, as std::clamp needs its lower bound to be no greater than
            // the upper one. In a view 400 wide a stored 900 becomes 400; before the view has a
            // width, the limit is 700.
            const float widest = std::max(kMinColumnWidth, view > 0 ? view : kConstructionWidth);
            SetColumnWidthOf(info.column, std::clamp(width, kMinColumnWidth, widest));
        }
    }
    // Records the present width as fitted, so the next Invalidate sees no change and leaves the
    // restored widths alone.
    mFittedWidth = UI_GetLocalRectF(false).left + GetViewportRect().width;
    bool cuePoints = false;
    // Writes the default when the preference is missing, so later readers find a value.
    if (!prefs.GetBoolValue("IncludeSourceCuePoints", cuePoints))
        prefs.SetBoolValue("IncludeSourceCuePoints", true);
}

void BatchUI::SaveColumnWidths()
{
    if (!mHeaderRow)
        return;
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    for (const ColumnInfo& info : kColumnOrder) {
        const int32_t index = GetColumnIndex(info.column);
        // A hidden project column has no index and is skipped, which keeps its stored width for
        // the time it is shown again.
        if (index >= 0)
            prefs.SetChildFloatValue(kColumnWidthsNode, info.key, mHeaderRow->GetColumnWidth(size_t(index)));
    }
}

// Splits the width by fixed shares. Format, Status and Project are capped, and 45 percent of what
// the caps cut off goes to each of the two name columns. At 1000 with the project shown, the caps
// give 100, 75 and 150 and cut off 115 in all; Source Name and Output File get 271 each, and
// Preset takes the remaining 133.
void BatchUI::FitColumnWidths(float w)
{
    // Written as a negation so that a width that is not a number is turned away too.
    if (!(w > 0))
        return;
    float d = 0;
    auto capped = [&d](float value, float cap) {
        if (value > cap) {
            d += value - cap;
            return cap;
        }
        return value;
    };
    const float f = capped(std::floor(0.14f * w), 100);
    const float s = capped(std::floor(0.1f * w), 75);
    float p = capped(std::floor(0.2f * w), 150);
    const bool projectShown = IsProjectColumnShown();
    // The hidden column's share joins the surplus. At 1000 the surplus is then 265, the name
    // columns get 339 each and Preset gets 147.
    if (!projectShown) {
        d += p;
        p = 0;
    }
    const float g = std::floor(0.45f * d + 0.22f * w);
    SetColumnWidthOf(FormatColumn, f);
    SetColumnWidthOf(StatusColumn, s);
    SetColumnWidthOf(SourceNameColumn, g);
    // Preset takes the exact remainder, which absorbs the rounding of the other columns.
    SetColumnWidthOf(PresetColumn, w - f - s - 2 * g - p);
    SetColumnWidthOf(OutputFileColumn, g);
    if (projectShown)
        SetColumnWidthOf(ProjectColumn, p);
    // A column held at its least width would push the last one past the
    // rows' edge: the widest gives that room back.
    if (mHeaderRow && mHeaderRow->CountColumns() > 0) {
        float total = 0;
        for (size_t i = 0; i < mHeaderRow->CountColumns(); ++i)
            total += mHeaderRow->GetColumnWidth(i);
        if (total > w)
            WidenWidestColumn(w - total);
    }
}

// Adds the change, which may be negative, to the widest column; of equal ones the first is taken.
// The header must have at least one column, which the callers check.
void BatchUI::WidenWidestColumn(float change)
{
    size_t widest = 0;
    for (size_t i = 1; i < mHeaderRow->CountColumns(); ++i)
        if (mHeaderRow->GetColumnWidth(i) > mHeaderRow->GetColumnWidth(widest))
            widest = i;
    mHeaderRow->SetColumnWidth(widest, mHeaderRow->GetColumnWidth(widest) + change);
}

// Decides whether the project column is shown and adds or removes it to match. Nothing is touched
// when the header already agrees, so widths set by the user survive repeated calls.
void BatchUI::UpdateProjectColumn()
{
    TranscodeCore::ISkyloomManagerRef manager = TranscodeCore::GetSkyloomManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    bool show = false;
    if (manager->IsLoggedIn()) {
        // The service is off: there is no project list.
        show = false;
    } else if (manager->IsLinkEnabled()) {
        show = true;
    } else {
        // Missing, the value the preferences object stores at load.
        bool hide = true;
        QVT::foundation::CPreferences::GetInstance().GetBoolValue("DontShowSkyloomProjCol", hide);
        show = !hide;
    }
    const int32_t index = GetColumnIndex(ProjectColumn);
    bool changed = false;
    if (!show && index >= 0) {
        mHeaderRow->RemoveColumn(size_t(index));
        changed = true;
    } else if (show && index < 0) {
        const int32_t output = GetColumnIndex(OutputFileColumn);
        // The remembered identity is used again, so GetColumnIndex finds the new column just as it
        // found the old one.
        mHeaderRow->InsertColumn(size_t(output) + 1, mColumnIDs[ProjectColumn],
                                 Localize("$$$/QVT/Frontend/TreeHeader_Column6=Metadata Project "), kMinColumnWidth);
        mHeaderRow->SetColumnMinWidth(size_t(GetColumnIndex(ProjectColumn)), kMinColumnWidth);
        changed = true;
    }
    if (changed) {
        // The set of columns has changed, so the whole width is divided anew rather than handed to
        // the widest column.
        FitColumnsToRows(true);
        Invalidate();
    }
}

// With `always` the width is divided anew by FitColumnWidths. Otherwise only the difference since
// the last fit is applied: when a scroll bar 15 wide appears, the widest column loses 15.
void BatchUI::FitColumnsToRows(bool always)
{
    const qelui::ui::Rect rect = UI_GetLocalRectF(false);
    const float width = rect.left + GetViewportRect().width;
    if (always) {
        mFittedWidth = width;
        FitColumnWidths(width);
        return;
    }
    const float change = width - mFittedWidth;
    // A negative fitted width means that none has been recorded, so there is no difference to
    // apply.
    const bool known = mFittedWidth >= 0;
    // Stored before the early return, so the next call measures from the present width in either
    // case.
    mFittedWidth = width;
    if (!known || change == 0 || !mHeaderRow || mHeaderRow->CountColumns() == 0)
        return;
    // The scroll bar came or went: the widest column gives or takes its
    // room, the others keep the widths the user gave them.
    WidenWidestColumn(change);
}

void BatchUI::Invalidate()
{
    // Rows that come or go may bring the scroll bar or take it away.
    FitColumnsToRows(false);
    UI_Invalidate();
    // The parent is redrawn along with the view.
    if (qelui::ui::UI_Node* parent = UI_GetParentNode())
        parent->UI_Invalidate();
}

uint32_t BatchUI::GetDropScannerCount()
{
    if (!mDropScanners)
        throw QDR::NullInterfaceException();
    return mDropScanners->GetDropScannerCount();
}

// Lists the exporter modules that do not ask to be hidden; without an encoder the list is empty.
std::vector<Zq::IExporterModuleRef> BatchUI::GetFormatList()
{
    std::vector<Zq::IExporterModuleRef> formats;
    if (!mEncoder)
        return formats;
    Zq::ExporterModuleList modules;
    mEncoder->GetExporterModules(modules);
    for (const Zq::IExporterModuleRef& module : modules)
        if (module && !module->HideInUI())
            formats.push_back(module);
    return formats;
}

// Null for a row that is of neither kind this view adds.
BatchItemBase* BatchUI::GetItemRow(size_t index) const { return dynamic_cast<BatchItemBase*>(GetRow(index).get()); }

// A group with several outputs maps to one row only, the one added last.
BatchItemBase* BatchUI::GetGroupRow(const zereviz::utility::Guid& groupID) const
{
    auto it = mGroupRows.find(groupID);
    return it == mGroupRows.end() ? nullptr : it->second.get();
}

namespace {
// A stable top-down merge sort: of two equal keys the left one stays first,
// and every comparison takes the left run's pair as its first argument.
template <class Less>
void MergeSort(ItemIDVector& pairs, size_t begin, size_t end, ItemIDVector& scratch, Less less)
{
    // The range is half open, so a run of none or one is sorted already.
    if (end - begin < 2)
        return;
    const size_t middle = begin + (end - begin) / 2;
    MergeSort(pairs, begin, middle, scratch, less);
    MergeSort(pairs, middle, end, scratch, less);
    size_t left = begin, right = middle, out = begin;
    // Scratch is indexed like the list itself and must be as long. The right pair is taken only if
    // it sorts strictly before the left one, which keeps equal pairs in order.
    while (left < middle && right < end)
        scratch[out++] = less(pairs[right], pairs[left], true) ? pairs[right++] : pairs[left++];
    while (left < middle)
        scratch[out++] = pairs[left++];
    while (right < end)
        scratch[out++] = pairs[right++];
    std::copy(scratch.begin() + ptrdiff_t(begin), scratch.begin() + ptrdiff_t(end), pairs.begin() + ptrdiff_t(begin));
}
} // namespace

// Orders the pairs by their group's present place in the queue. Pairs of one group compare equal
// and keep their order: places 2, 0, 2 become 0, 2, 2 with the two outputs of group 2 as they
// were.
void BatchUI::SortByQueuePosition(ItemIDVector& pairs)
{
    CheckView(bool(mQueue), "batch!=NULL", __LINE__);
    // `swapped`: the right run's pair is asked first, but the left one is
    // the first of the two in the list.
    auto less = [this](const ItemIDPair& a, const ItemIDPair& b, bool swapped) {
        const ItemIDPair& first = swapped ? b : a;
        const ItemIDPair& second = swapped ? a : b;
        // Looked up by ID in each comparison, so a pair whose group has left the queue fails the
        // check. A list of a single pair is never compared and passes unchecked.
        QVTBatch::IBatchItemGroupRef firstGroup = mQueue->GetBatchItemGr(first.groupID);
        CheckView(bool(firstGroup), "batchGrpFirst!=NULL", __LINE__);
        QVTBatch::IBatchItemGroupRef secondGroup = mQueue->GetBatchItemGr(second.groupID);
        CheckView(bool(secondGroup), "batchGrpSecond!=NULL", __LINE__);
        return swapped ? secondGroup->GetIndex() < firstGroup->GetIndex()
                       : firstGroup->GetIndex() < secondGroup->GetIndex();
    };
    ItemIDVector scratch(pairs.size());
    MergeSort(pairs, 0, pairs.size(), scratch, less);
}

template <class Keep>
void BatchUI::CollectSelected(ItemIDVector& out, Keep keep)
{
    // Drop scanner rows fail the cast and are passed over. Pairs are added to what the list
    // already holds, and the sort then covers the whole list.
    for (const auto& selected : GetSelectedRows()) {
        auto* row = dynamic_cast<BatchItem*>(selected.get());
        if (row && keep(*row))
            out.push_back(row->GetPair());
    }
    SortByQueuePosition(out);
}

void BatchUI::GetSelectedItems(ItemIDVector& out)
{
    CollectSelected(out, [](BatchItem&) { return true; });
}

void BatchUI::GetSelectedWaitingItems(ItemIDVector& out)
{
    CollectSelected(out, [](BatchItem& row) { return row.GetStoredStatus() == QVTBatch::kStatusWaiting; });
}

void BatchUI::GetSelectedEditableWaitingItems(ItemIDVector& out)
{
    CollectSelected(
        out, [](BatchItem& row) { return row.GetStoredStatus() == QVTBatch::kStatusWaiting && row.IsEditable(); });
}

void BatchUI::GetSelectedDropScanners(std::vector<zereviz::utility::Guid>& out)
{
    for (const auto& selected : GetSelectedRows())
        if (auto* row = dynamic_cast<DropScanner*>(selected.get()))
            out.push_back(row->GetFolder()->GetDropScannerID());
    // The result is in the order of the IDs, not of the rows.
    std::sort(out.begin(), out.end());
}

// Tells the listeners what the selection allows. An empty selection and one of drop scanners alone
// each get a message of their own; with at least one other row selected, the outputs are examined
// one by one.
void BatchUI::BroadcastSelectionState()
{
    const QDR::StationID& station = mStation.GetStationID();
    const auto selected = GetSelectedRows();
    if (selected.empty()) {
        Broadcast<BatchHasNoSelectedItemsMsg>(station);
        return;
    }
    const bool foldersOnly = std::all_of(selected.begin(), selected.end(), [](const auto& row) {
        auto* base = dynamic_cast<BatchItemBase*>(row.get());
        return base && base->IsDropScannerRow();
    });
    if (foldersOnly) {
        Broadcast<OnDropScannerSelectionChange>(station);
        return;
    }
    size_t waiting = 0;
    bool editableWaiting = false;
    bool encoding = false;
    for (const auto& selectedRow : selected) {
        auto* row = dynamic_cast<BatchItem*>(selectedRow.get());
        if (!row)
            continue;
        const int32_t status = row->GetStoredStatus();
        if (status == QVTBatch::kStatusEncoding || status == QVTBatch::kStatusPaused) {
            encoding = true;
            break;
        }
        if (status == QVTBatch::kStatusWaiting) {
            if (!row->GetItem())
                throw QDR::NullInterfaceException();
            // An output still being prepared has the waiting status but is reported as encoding.
            if (row->GetItem()->GetPreparing()) {
                encoding = true;
                break;
            }
            ++waiting;
            if (row->IsEditable())
                editableWaiting = true;
        }
    }
    if (encoding) {
        Broadcast<EncodingItemSelectionChangeMsg>(station, true);
    } else {
        Broadcast<EncodingItemSelectionChangeMsg>(station, false);
        if (editableWaiting)
            Broadcast<HasSelectedEditableWaitingItemMsg>(station);
    }
    Broadcast<SelectedWaitingItemMsg>(station, waiting == selected.size(), waiting == 0);
}

// Sends the selection's state and then one message for the queue. Encoding outweighs paused, and
// paused outweighs waiting; a paused queue without an encoding output sends no second message.
void BatchUI::BroadcastQueueState()
{
    BroadcastSelectionState();
    bool waiting = false, encoding = false, paused = false;
    for (size_t i = 0; i < CountRows(false); ++i) {
        auto* row = dynamic_cast<BatchItem*>(GetRow(i).get());
        if (!row)
            continue;
        switch (row->GetStoredStatus()) {
        case QVTBatch::kStatusWaiting: waiting = true; break;
        case QVTBatch::kStatusEncoding: encoding = true; break;
        case QVTBatch::kStatusPaused: paused = true; break;
        default: break;
        }
    }
    const QDR::StationID& station = mStation.GetStationID();
    if (encoding)
        Broadcast<BatchHasEncodingItem>(station);
    else if (paused)
        return;
    else if (waiting)
        Broadcast<BatchHasWaitingItemButNoEncodingAndPausedItem>(station);
    else
        Broadcast<BatchHasNoWaitingEncodingAndPausedItem>(station);
}

void BatchUI::AddListener(QDR::Listener* listener)
{
    QDR::StationUtils::AddListener(mStation.GetStationID(), listener);
}

void BatchUI::RemoveListener(QDR::Listener* listener)
{
    QDR::StationUtils::RemoveListener(mStation.GetStationID(), listener);
}

// Paused outputs count as encoding here. The answer is -1 if there is no such row.
int32_t BatchUI::FindEncodingRow()
{
    for (size_t i = 0; i < CountRows(false); ++i) {
        auto row = GetRow(i);
        auto* output = dynamic_cast<BatchItem*>(row.get());
        if (output && (output->GetStoredStatus() == QVTBatch::kStatusEncoding ||
                       output->GetStoredStatus() == QVTBatch::kStatusPaused))
            return GetRowIndex(row.get());
    }
    return -1;
}

void BatchUI::EditFirstSelected()
{
    for (const auto& selected : GetSelectedRows()) {
        auto* row = dynamic_cast<BatchItemBase*>(selected.get());
        // Only rows with status 0 qualify; the first editable one is opened and the rest of the
        // selection is left alone.
        if (!row || row->GetStoredStatus() != 0)
            continue;
        if (row->IsEditable()) {
            row->EditExportSettings();
            return;
        }
    }
}

// Finds a group's row or, failing that, the place for a new one; `found` tells the two apart. The
// key is tried first, then the group at the index, then the nearest earlier group with a row. With
// two drop scanners and one group in rows 2 and 3, a new group after it gets 4.
int32_t BatchUI::FindGroupRowIndex(uint64_t groupIndex, const zereviz::utility::Guid& key, bool& found)
{
    found = false;
    auto indexOf = [this](const BatchItemBasePtr& row) { return GetRowIndex(row.get()); };
    if (auto it = mGroupRows.find(key); it != mGroupRows.end()) {
        found = true;
        return indexOf(it->second);
    }
    if (!mQueue)
        throw QDR::NullInterfaceException();
    if (QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(groupIndex)) {
        if (auto it = mGroupRows.find(group->GetBatchItemGrId()); it != mGroupRows.end()) {
            found = true;
            return indexOf(it->second);
        }
    }
    // Groups without rows are stepped over, as they give no position to hold on to.
    for (uint64_t g = groupIndex; g-- > 0;) {
        QVTBatch::IBatchItemGroupRef earlier = mQueue->GetBatchItemGr(g);
        if (!earlier)
            continue;
        const zereviz::utility::Guid earlierID = earlier->GetBatchItemGrId();
        if (mGroupRows.find(earlierID) == mGroupRows.end())
            continue;
        // After the group's last row: its mapped row is the newest, which
        // stands above its older ones, so the new group must not go in
        // between them.
        // (Looked for from the end: a row added at the end finds it at once.)
        for (size_t i = CountRows(false); i-- > 0;) {
            auto* output = dynamic_cast<BatchItem*>(GetItemRow(i));
            if (output && output->GetGroup() && output->GetGroup()->GetBatchItemGrId() == earlierID)
                return int32_t(i) + 1;
        }
        return 0;
    }
    // No earlier group has a row, so the place is directly below the drop scanners, which fill the
    // top rows.
    return int32_t(GetDropScannerCount());
}

void BatchUI::AddGroupRows(uint64_t groupIndex)
{
    if (!mQueue)
        throw QDR::NullInterfaceException();
    QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(groupIndex);
    if (!group)
        return;
    const zereviz::utility::Guid id = group->GetBatchItemGrId();
    // A group is taken in once. This makes it harmless to offer the same group again, as
    // OnInsertBatchItemGr does when it walks the whole queue.
    if (!mHeardGroups.insert(id).second)
        return;
    bool found = false;
    // The fresh ID matches no entry, so the search goes by the index alone.
    const int32_t b = FindGroupRowIndex(groupIndex, zereviz::utility::Guid::CreateUnique(), found);
    if (found)
        return;
    group->AddListener(this);
    for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i) {
        auto* existing = dynamic_cast<BatchItem*>(GetRow(size_t(b)).get());
        QVTBatch::IBatchItemRef item = group->GetBatchItem(i);
        // The row at this place already shows the item, so a second one is not added.
        if (existing && item && existing->GetItem().Get_NoThrow() == item.Get_NoThrow())
            continue;
        AddItemRow(groupIndex, i);
    }
    // A group can arrive without items, or with only such items as get no row. It is noted here,
    // and the next item message looks at it again.
    if (!mGroupRows.contains(id))
        mRowlessGroups.insert(id);
}

void BatchUI::OnInsertBatchItemGr(uint64_t position)
{
    if (!mQueue)
        throw QDR::NullInterfaceException();
    // The message names the place the group had when it was posted. A group
    // inserted before it or removed since moves it: the group found there
    // is then one heard of already, or none, and every group of the queue
    // not heard of yet is taken as one that arrived.
    if (QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(position);
        group && !mHeardGroups.contains(group->GetBatchItemGrId())) {
        AddGroupRows(position);
        return;
    }
    // Walking from the front gives earlier groups their rows first, and later ones are placed
    // below them.
    for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g)
        AddGroupRows(g);
}

void BatchUI::OnInsertBatchItem(uint64_t groupIndex, uint64_t itemIndex)
{
    if (!mQueue)
        throw QDR::NullInterfaceException();
    // As with a group, the places are the ones of the post. A group not
    // heard of yet there is another one, whose rows come with its own
    // insert; the output's own group, moved, is found among the rowless.
    QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(groupIndex);
    if (group && mHeardGroups.contains(group->GetBatchItemGrId()) && itemIndex < group->GetBatchItemCount()) {
        bool found = false;
        const int32_t b = FindGroupRowIndex(groupIndex, zereviz::utility::Guid::CreateUnique(), found);
        QVTBatch::IBatchItemRef item = group->GetBatchItem(uint32_t(itemIndex));
        auto* existing = dynamic_cast<BatchItem*>(GetRow(size_t(b)).get());
        if (!found && !(existing && item && existing->GetItem().Get_NoThrow() == item.Get_NoThrow()))
            AddItemRow(groupIndex, uint32_t(itemIndex));
    }
    // If a row was added just above, its group is still listed as rowless; the call finds it
    // mapped and merely strikes it off.
    AddRowsOfRowlessGroups();
}

void BatchUI::AddRowsOfRowlessGroups()
{
    // A copy: adding a row broadcasts to the view's listeners before it
    // returns.
    const std::vector<zereviz::utility::Guid> rowless(mRowlessGroups.begin(), mRowlessGroups.end());
    for (const zereviz::utility::Guid& id : rowless) {
        // None while its removal is still to be handled.
        QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(id);
        if (!group)
            continue;
        // The present index is read from the group itself, as the one in the message may no longer
        // hold.
        const uint64_t position = group->GetIndex();
        // Stops at the first item that produces a row.
        for (uint32_t i = 0; i < group->GetBatchItemCount() && !mGroupRows.contains(id); ++i)
            AddItemRow(position, i);
        if (mGroupRows.contains(id))
            mRowlessGroups.erase(id);
    }
}

// Adds a row for one item, selects it and tells the listeners. If the group has a row already, the
// new one goes directly above it, so outputs A, B and C added in turn stand as C, B, A.
void BatchUI::AddItemRow(uint64_t groupIndex, uint32_t itemIndex)
{
    bool found = false;
    const int32_t b = FindGroupRowIndex(groupIndex, zereviz::utility::Guid::CreateUnique(), found);
    QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(groupIndex);
    QVTBatch::IBatchItemRef item = group ? group->GetBatchItem(itemIndex) : QVTBatch::IBatchItemRef();
    if (!item)
        return;
    // Items of this priority get no row, so a group made up of them stays rowless.
    if (item->GetPriority() == 1)
        return;
    zereviz::utility::RefPtr<BatchItem> row(new BatchItem(this, item));
    // A row is inserted after another one, so place 0 is expressed by having no predecessor.
    qelui::controls::UI_MultiColumnTreeRow* after = b > 0 ? GetRow(size_t(b - 1)).get() : nullptr;
    const bool inserted = InsertRow(qelui::controls::UI_MultiColumnTreeRowPtr(row.get()), nullptr, after, false, false);
    // Set before the broadcasts below, so a listener that calls back into the view finds the group
    // mapped.
    mGroupRows[group->GetBatchItemGrId()] = BatchItemBasePtr(row.get());
    if (!inserted)
        return;
    SelectRow(row.get(), true, false, true);
    ScrollRowIntoView(row.get());
    // Follows the selection of the new row, since it reports the selection too.
    BroadcastQueueState();
    Broadcast<ItemAddedToBatch>(mStation.GetStationID());
    Invalidate();
    // The Windows message-queue calls of the original have no reader here;
    // the update-now of the main window stays.
    if (qelui::ui::UI_Node* main = GetMainWindowParent())
        main->UI_UpdateNow();
}

// The manager's index is also the row's index, as drop scanners fill the top rows in the manager's
// order.
void BatchUI::AddDropScannerRow(uint32_t index)
{
    if (!mDropScanners)
        throw QDR::NullInterfaceException();
    QVT::QVTDropScanner::IDropScannerRef folder = mDropScanners->GetDropScanner(index);
    if (!folder)
        return;
    zereviz::utility::RefPtr<DropScanner> row(new DropScanner(this, folder));
    qelui::controls::UI_MultiColumnTreeRow* after = index > 0 ? GetRow(size_t(index - 1)).get() : nullptr;
    InsertRow(qelui::controls::UI_MultiColumnTreeRowPtr(row.get()), nullptr, after, false, false);
}

// Takes out all rows of a group and selects a neighbour. The group is also forgotten as heard, so
// it can be taken in again if it returns.
void BatchUI::RemoveGroupRow(const zereviz::utility::Guid& groupID)
{
    mHeardGroups.erase(groupID);
    mRowlessGroups.erase(groupID);
    bool found = false;
    if (mGroupRows.find(groupID) == mGroupRows.end())
        return;
    // Read before the rows go, as the place is needed for the new selection.
    const int32_t b = FindGroupRowIndex(0, groupID, found);
    if (!found || b < 0)
        return;
    mGroupRows.erase(groupID);
    // Every output of the group has a row: all of them go, not only the
    // one the map names, so no row is left over an output that is gone.
    bool listenerRemoved = false;
    // Runs from the end, so a removal does not shift the rows still to be visited.
    for (size_t i = CountRows(false); i-- > 0;) {
        auto row = GetRow(i);
        auto* output = dynamic_cast<BatchItem*>(row.get());
        if (!output || !output->GetGroup() || !(output->GetGroup()->GetBatchItemGrId() == groupID))
            continue;
        // The view was added to the group once, not once per row, so it is removed once.
        if (!listenerRemoved) {
            output->GetGroup()->RemoveListener(this);
            listenerRemoved = true;
        }
        output->DetachListeners();
        RemoveRow(row.get());
    }
    const size_t count = CountRows(false);
    // The row that moved up into the old place is selected, or the last one if the group stood at
    // the end. With five rows and the group in 2 and 3, the former row 4 is selected as row 2;
    // with the group in 3 and 4, row 2 is.
    if (size_t(b) < count)
        SelectRow(GetRow(size_t(b)).get(), true, false, true);
    else if (count > 0)
        SelectRow(GetRow(count - 1).get(), true, false, true);
    Broadcast<ItemRemovedFromBatch>(mStation.GetStationID());
    BroadcastQueueState();
    Invalidate();
}

void BatchUI::HandleMessage(const QDR::Message& message)
{
    using namespace QVTBatch;
    namespace ds = QVT::QVTDropScanner;
    if (InsertBatchItemGrMessage::Matches(message)) {
        OnInsertBatchItemGr(static_cast<const InsertBatchItemGrMessage&>(message).GetPosition());
    } else if (InsertBatchItemMessage::Matches(message)) {
        const auto& insert = static_cast<const InsertBatchItemMessage&>(message);
        OnInsertBatchItem(insert.GetGroupIndex(), insert.GetItemIndex());
    } else if (RemovingBatchItemGrMessage::Matches(message)) {
        RemoveGroupRow(static_cast<const RemovingBatchItemGrMessage&>(message).GetBatchItemGrId());
    } else if (NewItemEncodingMessage::Matches(message)) {
        // An output that starts encoding changes what the selection allows, though the selection
        // itself is the same.
        BroadcastSelectionState();
    } else if (ds::InsertDropScanner::Matches(message)) {
        AddDropScannerRow(static_cast<const ds::InsertDropScanner&>(message).GetIndex());
    } else if (ds::RemoveDropScanner::Matches(message)) {
        const uint32_t index = static_cast<const ds::RemoveDropScanner&>(message).GetIndex();
        auto row = GetRow(index);
        // The cast guards the output rows: if the index meets one of them, nothing is removed.
        if (auto* folder = dynamic_cast<DropScanner*>(row.get())) {
            folder->DetachListeners();
            RemoveRow(folder);
        }
        Invalidate();
    }
}

void BatchUI::UI_SizeChanged(const qelui::ui::Rect& bounds)
{
    UI_MultiColumnTree::UI_SizeChanged(bounds);
    // Comes after the base class has taken the new bounds. The division is made anew, so widths
    // set by hand are replaced.
    FitColumnsToRows(true);
}

void BatchUI::UI_Draw(qelui::paintrig::Paintrig& draw)
{
    UI_MultiColumnTree::UI_Draw(draw);
    const size_t n = CountRows(false);
    const qelui::ui::Rect view = UI_GetLocalRectF(false);
    const float W = view.width;
    auto* surface = draw.GetSurface();
    auto* supplier = draw.GetSupplier();
    // An index equal to the row count is valid and stands for a drop below the last row.
    if (mDropFeedbackShown && mDropIndex <= n && n > 0) {
        float y = 0;
        if (mDropIndex < n) {
            y = GetRow(mDropIndex)->GetCellRect(0).top;
        } else {
            const qelui::ui::Rect cell = GetRow(n - 1)->GetCellRect(0);
            y = cell.top + cell.height;
        }
        // The cells are in the tree's own coordinates already.
        const qelui::ui::Matrix m = UI_GetSelfToSpecificParentMatrix(this);
        // Applies the vertical scale and offset only, as the line is horizontal.
        const float mapped = m.d * y + m.ty;
        auto pen = supplier->NewPen(::paintrig::Color{0, 0, 0, 1}, 1.0f);
        auto path = supplier->NewPath();
        path->MoveTo({0, mapped});
        path->LineTo({W, mapped});
        surface->StrokePath(*pen, *path);
    }
    if (CountRows(false) != 0)
        return;
    const float H = mHeaderRow ? mHeaderRow->GetDesiredHeight() : 0;
    const float V = view.height;
    const float S = GetScrollBarSize();
    // The message area lies below the header and leaves room for a scroll bar. With a view 400
    // high, a header of 20 and a bar of 16 it is 364 high, and its middle C is at 202.
    const float A = V - H - S;
    const float C = H + A * 0.5f;
    surface->PaintRect(qelui::ui::Theme::Get().GetColor(274), {1, H, W - 2, A});
    auto font = supplier->NewFont(qelui::ui::GetFontName(0), u"", 11.0f);
    auto brush = supplier->NewBrush(qelui::ui::GetColor(282));
    const UTF16String text = Localize("$$$/QVT/Frontend/EmptyBatchMessage=To add items to the render queue, drag "
                                      "files here or click Add. To start encoding, click Start Queue");
    const float L = W - 6;
    const float T = font->GetTextWidth(text);
    // The text is wrapped only if it does not fit on one line with 3 units to spare on each side.
    if (L < T) {
        const float M = W - 30;
        const std::vector<UTF16String> lines = WrapText(*font, text, M);
        const float lineHeight = font->GetAscent() + font->GetDescent();
        const float h = lineHeight * float(lines.size());
        // Centres the block in both directions. At a width of 300 the lines get 270 and start at
        // 15; three lines of 14 around a middle of 202 start at 181.
        const float left = W * 0.5f - std::ceil(M) * 0.5f;
        const float top = C - std::ceil(h) * 0.5f;
        for (size_t i = 0; i < lines.size(); ++i)
            surface->DrawString(*brush, *font, lines[i], {left, top + lineHeight * float(i)}, 0, -1, M);
    } else {
        surface->DrawString(*brush, *font, text, {(W - 2) * 0.5f - std::ceil(T) * 0.5f, C}, 0, 2, L);
    }
}

} // namespace QVT::Frontend
