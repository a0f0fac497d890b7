// The cue-point view itself: its layout, lists and rows, the following of
// the preview time, the selection and the buttons' states.
#include "tunedeck/CuePointsView.h"

#include <algorithm>
#include <cmath>

#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/Layout.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/utility/ImageCache.h"
#include "transcodecore/MediaHelpers.h"
#include "tunedeck/EditableStaticText.h"
#include "tunedeck/Messages.h"
#include "tunedeck/TuneDeck.h"

namespace QVTUI {

using qelmediatypes::TickTime;
using qelui::controls::ChangedMessage;
using qelui::controls::UI_ButtonChangedMessage;
using qelui::controls::UI_MultiColumnTree;
using qelui::controls::UI_MultiColumnTreeHeaderRow;
using qelui::controls::UI_PictureButton;
using qelui::controls::UI_PictureSupplyMessage;
using qelui::controls::UI_Popup;
using qelui::ui::Rect;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

constexpr char kSourceFile[] = "CuePointsView";
// The layout keeps this margin left and right, above and below.
constexpr float kSideMargin = 15, kTopMargin = 5, kBottomMargin = 10;
// Room at the right of both lists (the scroll bar and the row's end).
constexpr float kListRightRoom = 30;

// Looks up a layout node by identifier and type, and throws LayoutError naming the identifier when
// the lookup gives null. The constructor can therefore use each result without a check of its own.
template <class T>
T* Require(qelui::ui::UI_Node& root, const char* identifier)
{
    T* node = root.UI_FindNodeAs<T>(identifier);
    if (node == nullptr)
        throw qelui::ui::LayoutError(std::string("the cue-point layout has no node ") + identifier);
    return node;
}

// Removes from the back, so the index of the next child to go stays valid while the count shrinks.
void EmptyNode(qelui::ui::UI_Node& node)
{
    while (node.UI_GetChildCount() > 0)
        node.ChildRemove(node.UI_GetChild(node.UI_GetChildCount() - 1));
}

// Puts the control alone into the row's cell.
void PlaceInCell(qelui::controls::UI_MultiColumnTreeRow& row, int32_t column, qelui::ui::UI_Node* control)
{
    // Takes a reference at once, because callers pass a control fresh from new. If the column or
    // its cell is missing, the early returns drop that reference and the control goes with it.
    qelui::ui::UI_NodeRef keep(control);
    if (column < 0)
        return;
    qelui::ui::UI_Node* cell = row.GetCellView(size_t(column));
    if (cell == nullptr)
        return;
    // A row can be filled more than once, so the controls of the earlier fill have to leave the
    // cell first.
    EmptyNode(*cell);
    // Only the size of the cell's rectangle is used. The control is placed relative to its cell,
    // so its origin is 0, 0, and the stretch binding is there to keep it as large as the cell.
    const Rect rect = row.GetCellRect(size_t(column));
    control->UI_SetLocalRectF(Rect{0, 0, rect.width, rect.height});
    control->UI_SetLayoutBinding(qelui::ui::kBindStretchWidth | qelui::ui::kBindStretchHeight);
    cell->UI_SetLayoutsChildren(true);
    cell->ChildPushBack(keep);
}

// Brings a time to the 1000-per-second grid, so that two times are compared by millisecond and not
// by tick. For example, 1.0001 s and 1.0004 s both become 1.000 s.
TickTime AtMillisecond(TickTime time)
{
    return TranscodeCore::RoundTimeToFrame(time, qelmediatypes::kFrameRate_Video1000);
}

} // namespace

// Builds the view in an order that matters: layout, lists and their callbacks, buttons, editor and
// cue points, then the preview time, and last the button states that depend on all of these.
CuePointsView::CuePointsView(const paintrig::Supplier* drawSupplier, boost::shared_ptr<QVT::Transcoder> transcoder)
    : mTranscoder(std::move(transcoder)), mDrawSupplier(drawSupplier)
{
    zereviz::config::CheckInputContract(drawSupplier != nullptr, "inDrawSupplier", kSourceFile, __LINE__);
    mStation = mTranscoder->GetStationID();
    // Registered before the try block. If anything later throws, the destructor does not run for
    // the half-built object, so the handler at the end has to remove the listener itself.
    QDR::StationUtils::AddListener(mStation, this);
    try {
        // The layout, through the library's resource manager.
        std::vector<uint8_t> bytes;
        qelui::utility::OS_ResourceManager* resources = GetModuleResourceManager();
        if (resources == nullptr || !resources->GetBinary("xml", "CuePoints", bytes))
            throw qelui::ui::LayoutError("the cue-point layout is missing");
        auto* supplier = const_cast<paintrig::Supplier*>(drawSupplier);
        // Adopt takes over a reference without adding one, so the reference it will later release
        // is taken here.
        supplier->Retain();
        qelui::ui::UI_NodeBuilder builder(
            paintrig::Ref<paintrig::Supplier>::Adopt(supplier),
            [](const std::string&, const qelui::ui::LayoutElement&) { return qelui::ui::UI_NodeRef(); });
        qelui::ui::UI_NodeRef root = builder.BuildArchive(std::string(bytes.begin(), bytes.end()));

        // The view is made larger than the archived layout by the margins, and the layout is moved
        // inside them. An archived rectangle at 0, 0 of 300 by 200 gives a view of 330 by 215,
        // with the layout at 15, 5.
        const Rect archived = root->UI_GetLocalRectF();
        UI_SetLocalRectF(Rect{archived.left, archived.top, archived.width + 2 * kSideMargin,
                              archived.top + archived.height + kTopMargin + kBottomMargin});
        root->UI_SetLocalRectF(
            Rect{archived.left + kSideMargin, archived.top + kTopMargin, archived.width, archived.height});
        ChildPushBack(root);
        UI_SetLayoutsChildren(true);
        if (qelui::ui::UI_Node* block = root->UI_GetChild(0)) {
            // The bottom edge of the layout's first child is kept as the height of the top
            // section.
            const Rect first = block->UI_GetLocalRectF();
            mTopSectionHeight = first.top + first.height;
        }

        mCuePointList = Require<UI_MultiColumnTree>(*root, "CuePointsList");
        mParamList = Require<UI_MultiColumnTree>(*root, "ParameterList");
        // Pairs each title with the member that receives the column's identifier. Later code looks
        // columns up by that identifier through ColumnIndex and does not assume a position.
        struct Column {
            const char* title;
            int32_t* identifier;
        };
        const std::vector<Column> cueColumns = {{"$$$/QVT/TuneDeck/CuePointName=Cue Point Name", &mNameColumn},
                                                {"$$$/QVT/TuneDeck/Time=Time", &mTimeColumn},
                                                {"$$$/QVT/TuneDeck/CuePointType=Type", &mTypeColumn}};
        // The @0 in the first title is a placeholder. RebuildParamList replaces it, first when
        // RebuildLists runs further down.
        const std::vector<Column> paramColumns = {
            {"$$$/QVT/TuneDeck/CuePointParamName=Parameter Names for: @0", &mParamNameColumn},
            {"$$$/QVT/TuneDeck/CuePointParamValue=Value", &mParamValueColumn}};
        for (auto [list, columns] : {std::pair{mCuePointList, &cueColumns}, std::pair{mParamList, &paramColumns}}) {
            list->SetWantsKeyboardFocus(false);
            list->SetMultipleSelection(false);
            list->SetGridLines(qelui::controls::kTreeHorizontalGridLines);
            zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow> header(new UI_MultiColumnTreeHeaderRow());
            header->SetShowSortIndicator(false);
            for (const Column& column : *columns)
                *column.identifier = header->AppendColumn(Localize(column.title), 0, qelui::controls::kColumnDefault);
            // The header must be in place before SetColumnWidths runs, since the widths are set
            // through the list's header row.
            list->SetHeaderRow(header);
        }
        // Rows are added empty and get their controls when they become visible. The callbacks are
        // set before RebuildLists adds the first rows, so that no visibility change is missed.
        mCuePointList->SetRowVisibilityChangedCallback([this](const RowPtr& row) { FillCuePointRow(row); });
        mCuePointList->SetRowsSelectionChangedCallback([this](const RowList& rows) { OnCuePointSelection(rows); });
        mParamList->SetRowVisibilityChangedCallback([this](const RowPtr& row) { FillParamRow(row); });
        mParamList->SetRowsSelectionChangedCallback([this](const RowList& rows) { OnParamSelection(rows); });

        SetColumnWidths(mCuePointList->UI_GetLocalRectF());

        mAddButton = Require<UI_PictureButton>(*root, "AddCuePointBtn");
        mRemoveButton = Require<UI_PictureButton>(*root, "RemoveCuePointBtn");
        mAddParamButton = Require<UI_PictureButton>(*root, "AddCuePointParamBtn");
        mRemoveParamButton = Require<UI_PictureButton>(*root, "RemoveCuePointParamBtn");
        mImportButton = Require<UI_PictureButton>(*root, "OpenCuePointFile");
        mSaveButton = Require<UI_PictureButton>(*root, "SaveCuePointFile");
        using Handler = void (CuePointsView::*)(UI_ButtonChangedMessage*);
        // One table ties each button to its member function, so that all six get the same look and
        // the same way of reporting.
        const std::vector<std::pair<UI_PictureButton*, Handler>> buttons = {
            {mAddButton, &CuePointsView::OnAddCuePoint},   {mRemoveButton, &CuePointsView::OnRemoveCuePoint},
            {mAddParamButton, &CuePointsView::OnAddParam}, {mRemoveParamButton, &CuePointsView::OnRemoveParam},
            {mImportButton, &CuePointsView::OnImport},     {mSaveButton, &CuePointsView::OnSave}};
        for (auto [button, handler] : buttons) {
            button->SetBorderAlwaysDrawn(true);
            button->SetCornerRadius(3);
            button->SetStrokeSizes(1, 2);
            button->SetSpringBack(true);
            button->SetNotifyOnPress(false);
            button->SetWantsKeyboardFocus(false);
            button->UI_SetEnabled(true);
            // The handler is captured with an initializer because a lambda cannot capture a
            // structured binding directly before C++20. If the message is of another type, the
            // cast gives null and the handler is called with null.
            button->NotifyWhenChanged([this, handler = handler](const ChangedMessage& message) {
                auto* changed = dynamic_cast<const UI_ButtonChangedMessage*>(&message);
                (this->*handler)(const_cast<UI_ButtonChangedMessage*>(changed));
            });
        }
        for (UI_PictureButton* button : {mImportButton, mSaveButton})
            button->SetPictureSupply([this](const UI_PictureSupplyMessage& m) { SupplyFileImage(&m); });
        for (auto [button, plus] : {std::pair{mAddButton, true}, std::pair{mRemoveButton, false},
                                    std::pair{mAddParamButton, true}, std::pair{mRemoveParamButton, false}}) {
            // A plain copy of the structured binding, which the lambda below can capture.
            const bool isPlus = plus;
            button->SetPictureSupply([this, isPlus](const UI_PictureSupplyMessage& m) { SupplyEditImage(isPlus, &m); });
        }

        // The editor, once.
        TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder();
        if (!encoder)
            throw QDR::NullInterfaceException();
        // Every editing command of the view is given this one editor, so a missing encoder or
        // editor ends the construction here and not at the first edit.
        mEditor = TranscodeCore::ICuePointEditorRef(encoder->GetCuePointEditor());
        if (!mEditor)
            throw QDR::NullInterfaceException();
        // The view works on its own list from here on. An edit changes this list and also sends a
        // command to the editor, and the two have to be kept in step. RebuildLists comes after it
        // because it adds one row per entry.
        mCuePoints = mEditor->GetCuePoints();
        RebuildLists();

        const QVT::MediaEntry media = mTranscoder->GetCurrentMedia();
        // Without a source there is no frame rate to ask for, so the NTSC rate stands in for the
        // time display.
        const qelmediatypes::FrameRate rate =
            media.mSource ? media.mSource->GetVideoFrameRate() : qelmediatypes::kFrameRate_VideoNTSC;
        mPreviewTimecode.SetFormat(media.mTimeDisplay,
                                   qelmediatypes::GetFrameRateForTimeDisplay(media.mTimeDisplay, rate));
        // Stays zero when no media is current, that is, when the index is negative.
        TickTime current = qelmediatypes::kTime_Zero;
        if (mTranscoder->GetCurrentMediaIndex() >= 0)
            mTranscoder->GetMediaCurrentTime(uint32_t(mTranscoder->GetCurrentMediaIndex()), current);
        // The preview timecode holds the time as displayed, with Offset() added, whereas cue
        // points are stored without it. Code that goes from one to the other adds or subtracts
        // Offset().
        mPreviewTimecode.SetTime(current + Offset());
        // Rows the lists showed at once were filled before the format was set.
        FillAllCuePointRows();

        // Needs both the cue points and the preview time, so it can only run now. Nothing is
        // selected yet, which is why the remove and parameter buttons start disabled.
        UpdateAddButton();
        mSaveButton->UI_SetEnabled(!mCuePoints.empty());
        mRemoveButton->UI_SetEnabled(false);
        mAddParamButton->UI_SetEnabled(false);
        mRemoveParamButton->UI_SetEnabled(false);
    } catch (...) {
        QDR::StationUtils::RemoveListener(mStation, this);
        throw;
    }
}

CuePointsView::~CuePointsView()
{
    // Goes first, so that no station message reaches the view while its members are being
    // released.
    QDR::StationUtils::RemoveListener(mStation, this);
    // The lists call back into the view while their rows go.
    if (mCuePointList != nullptr) {
        mCuePointList->SetRowVisibilityChangedCallback({});
        mCuePointList->SetRowsSelectionChangedCallback({});
    }
    if (mParamList != nullptr) {
        mParamList->SetRowVisibilityChangedCallback({});
        mParamList->SetRowsSelectionChangedCallback({});
    }
    mEditor.Reset();
    mCuePoints.clear();
    mTranscoder.reset();
}

// Builds the name from the base, the rollover state and the icon type. P_Save_Sm under the pointer
// with icon type 1 gives P_Save_Sm_R_D; while it is pressed, the same button gives P_Save_Sm_N_D,
// because pressed wins over rollover.
std::string CuePointsView::ButtonImageName(const std::string& base, uint32_t stateFlags, int32_t iconType)
{
    std::string name = base;
    name +=
        (stateFlags & qelui::controls::kPictureStateRollover) && !(stateFlags & qelui::controls::kPictureStatePressed)
            ? "_R"
            : "_N";
    if (iconType == 1)
        name += "_D";
    return name;
}

void CuePointsView::SupplyFileImage(const UI_PictureSupplyMessage* message)
{
    // Both file buttons share this supplier and are told apart by the sender's identifier. A
    // message without a sender gets the import picture.
    const bool save = message->GetSender() != nullptr && message->GetSender()->UI_GetIdentifier() == "SaveCuePointFile";
    if (auto* cache = GetModuleImageCache())
        message->SetImage(cache->GetImage(UI_GetDrawSupplier(), GetModuleResourceManager(),
                                          ButtonImageName(save ? "P_Save_Sm" : "P_ImportPreset_Sm",
                                                          message->GetStateFlags(), qelui::ui::GetIconType()),
                                          qelui::utility::kImageFilePNG));
}

void CuePointsView::SupplyEditImage(bool plus, const UI_PictureSupplyMessage* message)
{
    // Without an image cache the message is left as it came, with no picture set.
    if (auto* cache = GetModuleImageCache())
        message->SetImage(cache->GetImage(
            UI_GetDrawSupplier(), GetModuleResourceManager(),
            ButtonImageName(plus ? "P_Plus_Sm" : "P_Minus_Sm", message->GetStateFlags(), qelui::ui::GetIconType()),
            qelui::utility::kImageFilePNG));
}

void CuePointsView::UI_SizeChanged(const Rect& bounds)
{
    UI_SubView::UI_SizeChanged(bounds);
    // The base class handles the new size first, then the columns are fitted to it.
    SetColumnWidths(bounds);
}

// Turns a column identifier into its present position. The result is -1 when the list has no
// header row, and callers treat a negative index as nothing to do.
int32_t CuePointsView::ColumnIndex(UI_MultiColumnTree& list, int32_t identifier) const
{
    UI_MultiColumnTreeHeaderRow* header = list.GetHeaderRow();
    return header != nullptr ? header->GetIndexOfColumn(identifier) : -1;
}

void CuePointsView::SetColumnWidths(const Rect& rect)
{
    // A size change can arrive before the constructor has found the lists, and there are no
    // columns to set then.
    if (mCuePointList == nullptr || mParamList == nullptr)
        return;
    // The usable width runs to the right edge less the room kept there. With left 0 and width 460
    // it is 430: the name column gets 240, time 70 and type 120, which fill it exactly, and the
    // parameter columns get 258 and 172.
    const float width = rect.left + rect.width - kListRightRoom;
    if (width < 0)
        return;
    auto set = [this](UI_MultiColumnTree& list, int32_t identifier, float value) {
        const int32_t index = ColumnIndex(list, identifier);
        if (index >= 0)
            list.GetHeaderRow()->SetColumnWidth(size_t(index), value);
    };
    set(*mCuePointList, mNameColumn, width - 190);
    set(*mCuePointList, mTimeColumn, 70);
    set(*mCuePointList, mTypeColumn, 120);
    set(*mParamList, mParamNameColumn, std::ceil(0.6f * width));
    set(*mParamList, mParamValueColumn, std::ceil(0.4f * width));
    mCuePointList->UI_Invalidate();
    mParamList->UI_Invalidate();
}

void CuePointsView::HandleMessage(const QDR::Message& message)
{
    // Matches has to succeed before the static_cast, which does no check of its own. A new preview
    // time can land on a cue point or leave one, so the add button is worked out again.
    if (QVT::PreviewTimeChanged::Matches(message)) {
        mPreviewTimecode.SetTime(static_cast<const QVT::PreviewTimeChanged&>(message).GetTime());
        UpdateAddButton();
    } else if (QVT::PreviewTimeDisplayChanged::Matches(message)) {
        // The frame rate is derived from the display format and the media's rate together, so both
        // are taken from the same message.
        const auto& changed = static_cast<const QVT::PreviewTimeDisplayChanged&>(message);
        mPreviewTimecode.SetFormat(changed.GetTimeDisplay(), qelmediatypes::GetFrameRateForTimeDisplay(
                                                                 changed.GetTimeDisplay(), changed.GetFrameRate()));
    }
}

// Adds one empty row per cue point. Row i stands for mCuePoints[i], and the filling, selection and
// editing code all depend on that match.
void CuePointsView::RebuildLists()
{
    mCuePointList->RemoveAllRows();
    for (size_t i = 0; i < mCuePoints.size(); ++i)
        mCuePointList->AppendRow(RowPtr(new qelui::controls::UI_MultiColumnTreeRow()));
    RebuildParamList();
}

void CuePointsView::RebuildParamList()
{
    // mSelected can be -1 or lie past the end after the list has shrunk, so both bounds are
    // checked before it is used as an index.
    const bool selected = mSelected >= 0 && size_t(mSelected) < mCuePoints.size();
    UTF16String title = Localize("$$$/QVT/TuneDeck/CuePointParamName=Parameter Names for: @0");
    // With a cue point named Intro selected, the default title reads: Parameter Names for:
    // "Intro". With none selected, the placeholder is replaced by nothing.
    zereviz::utility::ReplaceInString(title, u"@0",
                                      selected ? u"\"" + mCuePoints[size_t(mSelected)].name + u"\"" : UTF16String());
    const int32_t column = ColumnIndex(*mParamList, mParamNameColumn);
    if (column >= 0)
        mParamList->GetHeaderRow()->SetColumnTitle(size_t(column), title);
    mParamList->RemoveAllRows();
    if (selected)
        for (size_t i = 0; i < mCuePoints[size_t(mSelected)].parameters.size(); ++i)
            mParamList->AppendRow(RowPtr(new qelui::controls::UI_MultiColumnTreeRow()));
    mParamList->UI_Invalidate();
}

// Makes fresh controls for a visible row from its cue point. It runs when a row's visibility
// changes and again through FillAllCuePointRows.
void CuePointsView::FillCuePointRow(const RowPtr& row)
{
    if (!row || !row->IsVisible())
        return;
    const int32_t index = mCuePointList->GetRowIndex(row.get());
    if (index < 0 || size_t(index) >= mCuePoints.size())
        return;
    const TranscodeCore::CuePoint& cuePoint = mCuePoints[size_t(index)];
    // The row index is captured by value when the row is filled. After an insertion or a removal,
    // the rows behind that place must be filled again, or their controls would report edits for
    // the wrong cue point.
    auto report = [this, index](qelui::controls::UI_ControlView& control, CuePointUpdateType kind) {
        control.NotifyWhenChanged([this, index, kind](const ChangedMessage& message) {
            OnCuePointCellChanged(index, kind, const_cast<ChangedMessage*>(&message));
        });
    };

    auto* name = new EditableStaticText();
    // The value is set before the change callback is attached, so filling a row is not taken for
    // an edit and posts no command. The time and type cells below keep to the same order.
    name->SetValue(cuePoint.name);
    report(*name, kCuePointName);
    PlaceInCell(*row, ColumnIndex(*mCuePointList, mNameColumn), name);

    // A copy of the preview timecode lends its display format, and only the time in the copy is
    // replaced.
    QDR::Timecode shown = mPreviewTimecode;
    shown.SetTime(cuePoint.time + Offset());
    auto* time = new EditableStaticText();
    time->SetValue(shown.GetString());
    report(*time, kCuePointTime);
    PlaceInCell(*row, ColumnIndex(*mCuePointList, mTimeColumn), time);

    auto* type = new UI_Popup();
    // The order of the items matters: the popup's value is stored as the cue point's type, so
    // Event is 0 and Navigation is 1.
    type->AddItem(Localize("$$$/QVT/TuneDeck/CuePointTypeEvent=Event"));
    type->AddItem(Localize("$$$/QVT/TuneDeck/CuePointTypeNavigation=Navigation"));
    type->SetValue(int32_t(cuePoint.type));
    report(*type, kCuePointType);
    PlaceInCell(*row, ColumnIndex(*mCuePointList, mTypeColumn), type);
}

// Works like FillCuePointRow, but for the parameters of the selected cue point. Row i stands for
// parameter i, the first of the pair being the name and the second the value.
void CuePointsView::FillParamRow(const RowPtr& row)
{
    if (!row || !row->IsVisible() || mSelected < 0 || size_t(mSelected) >= mCuePoints.size())
        return;
    const int32_t index = mParamList->GetRowIndex(row.get());
    const auto& parameters = mCuePoints[size_t(mSelected)].parameters;
    if (index < 0 || size_t(index) >= parameters.size())
        return;
    for (auto [kind, column] : {std::pair{kParamName, mParamNameColumn}, std::pair{kParamValue, mParamValueColumn}}) {
        auto* text = new EditableStaticText();
        text->SetValue(kind == kParamName ? parameters[size_t(index)].first : parameters[size_t(index)].second);
        // Copied out of the structured binding for the lambda's capture, as with the buttons.
        const ParamUpdateType reported = kind;
        text->NotifyWhenChanged([this, index, reported](const ChangedMessage& message) {
            OnParamCellChanged(long(index), reported, const_cast<ChangedMessage*>(&message));
        });
        PlaceInCell(*row, ColumnIndex(*mParamList, column), text);
    }
}

// Rows out of sight are skipped by FillCuePointRow. They get their controls, with the index valid
// at that time, when they come into view.
void CuePointsView::FillAllCuePointRows()
{
    for (size_t i = 0; i < mCuePointList->CountRows(); ++i)
        FillCuePointRow(mCuePointList->GetRow(i));
}

void CuePointsView::FillAllParamRows()
{
    for (size_t i = 0; i < mParamList->CountRows(); ++i)
        FillParamRow(mParamList->GetRow(i));
}

// Enables the add button only when no cue point lies on the same millisecond as the preview time.
void CuePointsView::UpdateAddButton()
{
    const TickTime probe = AtMillisecond(mPreviewTimecode.GetTime() - Offset());
    // Sorts a copy, since mCuePoints may be out of order after a time edit until the pending sort
    // is done, and its order has to go on matching the rows.
    TranscodeCore::CuePointList sorted = mCuePoints;
    std::sort(sorted.begin(), sorted.end());
    // Finds the first cue point at or after the preview time. With cue points at 1 s and 3 s, a
    // preview at 2 s finds the one at 3 s, which differs, so adding is allowed; at 3 s it is equal
    // and the button is disabled.
    auto found = std::find_if(sorted.begin(), sorted.end(),
                              [&](const TranscodeCore::CuePoint& c) { return AtMillisecond(c.time) >= probe; });
    mAddButton->UI_SetEnabled(!(found != sorted.end() && AtMillisecond(found->time) == probe));
}

void CuePointsView::OnCuePointSelection(const RowList& rows)
{
    const int32_t index = rows.empty() ? -1 : mCuePointList->GetRowIndex(rows.front().get());
    // An empty selection, or a row without a cue point, clears the selection. mSelected is reset
    // before RebuildParamList, which reads it and then leaves the parameter list empty.
    if (index < 0 || size_t(index) >= mCuePoints.size()) {
        mSelected = -1;
        mRemoveButton->UI_SetEnabled(false);
        mAddParamButton->UI_SetEnabled(false);
        mRemoveParamButton->UI_SetEnabled(false);
        RebuildParamList();
        UpdateAddButton();
        return;
    }
    mRemoveButton->UI_SetEnabled(true);
    mAddParamButton->UI_SetEnabled(true);
    // Must be set before RebuildParamList, which takes the title and the parameter rows from the
    // selected cue point.
    mSelected = index;
    RebuildParamList();
    mAddButton->UI_SetEnabled(false);
    // Tells the station's listeners the time of the selected cue point, as stored, without
    // Offset().
    QDR::StationUtils::BroadcastMessage(mStation, QVT::CuePointTimeChanged(mCuePoints[size_t(index)].time));
}

void CuePointsView::OnParamSelection(const RowList&)
{
    // Asks the list for its present selection, so the callback's argument is not needed.
    mRemoveParamButton->UI_SetEnabled(!mParamList->GetSelectedRows().empty());
}

void CuePointsView::SortCuePoints()
{
    // The sort is stable, so cue points with equal times keep their order. It changes only
    // mCuePoints, and a caller has to rebuild the rows afterwards.
    std::stable_sort(
        mCuePoints.begin(), mCuePoints.end(),
        [](const TranscodeCore::CuePoint& a, const TranscodeCore::CuePoint& b) { return a.time < b.time; });
}

// Runs the command at once and, when the transcoder has an undoer, records it there for undo and
// redo.
void CuePointsView::PostCommand(const QVT::CommandRef& command)
{
    (void)QVT::RunAndPost(command, mTranscoder->GetUndoer());
}

} // namespace QVTUI
