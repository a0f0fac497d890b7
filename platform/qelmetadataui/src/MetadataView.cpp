// The metadata view over the toolkit's multi-column tree. Row state lives
// in the rows; the controls in their cells are made whenever a row comes
// into view (the tree drops them when it leaves).
#include "qelmetadataui/MetadataView.h"

#include <algorithm>

#include "qelcore/String.h"
#include "qelui/controls/Controls.h"

namespace qelmetadataui {

using qelmetadata::Path;
using zereviz::UTF16String;
using zereviz::utility::FoldCase;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

namespace {

// Handed out by reference so that starting and stopping change the same counter.
int32_t& InitializeCount()
{
    static int32_t count = 0;
    return count;
}

bool Contains(const PathSet& set, const Path& path) { return set.count(path) != 0; }

} // namespace

// Counts after the toolkit has started, so an exception from it leaves the count as it was. The
// toolkit is started on each call, not just the first, which Terminate mirrors.
void Initialize()
{
    TXMPMeta<std::string>::Initialize();
    ++InitializeCount();
}

void Terminate()
{
    // Keeps the toolkit from being stopped more often than this library started it, which could
    // end it for another user in the process.
    if (InitializeCount() == 0)
        return;
    --InitializeCount();
    TXMPMeta<std::string>::Terminate();
}

int32_t GetInitializeCount() { return InitializeCount(); }

// The row keeps a plain pointer to its view and asks it for selection and path sets, so it holds
// no copies that could go stale. Headings cannot be selected in the tree.
MetadataRow::MetadataRow(MetadataView& view, bool schemaRow, Path path, UTF16String label)
    : mView(&view), mSchemaRow(schemaRow), mPath(std::move(path)), mLabel(std::move(label))
{
    SetSelectable(!schemaRow);
}

bool MetadataRow::IsSelected() const { return !mSchemaRow && mView->IsSelected(mPath); }
bool MetadataRow::IsDisabledPath() const { return Contains(mView->mDisabled, mPath); }
bool MetadataRow::IsReadOnlyPath() const { return Contains(mView->mReadOnly, mPath); }
bool MetadataRow::IsForcedOn() const { return Contains(mView->mForcedOn, mPath); }

// A true result also means that the provider and its object exist; UserCommitValue depends on that
// when it goes through the provider.
bool MetadataRow::IsValueEditable() const
{
    return !mSchemaRow && mView->mDisplayValues && !IsDisabledPath() && !IsReadOnlyPath() && mView->mProvider &&
           mView->mProvider->MetaDataAccess() != nullptr;
}

bool MetadataRow::IsSelectionEditable() const
{
    return !mSchemaRow && mView->mAllowSelection && !IsDisabledPath() && !IsForcedOn();
}

MetadataView::MetadataView(qelmetadata::SchemaList schemas)
    : UI_MultiColumnTree(3, kRowHeight), mSchemas(std::move(schemas))
{
    auto header = zereviz::utility::RefPtr<qelui::controls::UI_MultiColumnTreeHeaderRow>(
        new qelui::controls::UI_MultiColumnTreeHeaderRow());
    header->AppendColumn(u"", 22);
    header->AppendColumn(u"Property", 200);
    header->AppendColumn(u"Value", 300);
    SetHeaderRow(header);
    // Set before the first Rebuild, so rows that come into view while they are being added can get
    // their controls at once.
    SetRowVisibilityChangedCallback([this](const qelui::controls::UI_MultiColumnTreeRowPtr& row) {
        auto* r = dynamic_cast<MetadataRow*>(row.get());
        if (r != nullptr && r->IsVisible())
            MakeControls(*r);
    });
    Rebuild();
}

MetadataView::~MetadataView()
{
    // The callback captures this, so it goes before the rows do; otherwise removing them could
    // call into a view that is being destroyed.
    SetRowVisibilityChangedCallback({});
    RemoveAllRows();
    mRetired.clear();
}

void MetadataView::SetEquivalenceMap(const EquivalenceMap& map)
{
    mEquivalence = map;
    // Builds a new set, since inserting into mSelected while walking it would also visit the new
    // members. If A is selected and the new map groups A with B, both end up selected; members of
    // an old group stay selected.
    mSelected = [&] {
        PathSet expanded;
        for (const Path& p : mSelected)
            for (const Path& q : GroupOf(p))
                expanded.insert(q);
        return expanded;
    }();
    Rebuild();
}

void MetadataView::SetProvider(boost::shared_ptr<qelmetadata::MetaDataProvider> provider)
{
    mProvider = std::move(provider);
    Rebuild();
}

void MetadataView::SetDisplaySchemas(qelmetadata::SchemaList schemas)
{
    mSchemas = std::move(schemas);
    Rebuild();
}

void MetadataView::SetIncludedPaths(const PathSet& paths)
{
    mIncluded = paths;
    Rebuild();
}

// Lists leaves, so a structure appears through its fields. Null entries in the schema list are
// skipped, as in Rebuild.
PathSet MetadataView::GetIncludedPaths() const
{
    if (!mIncluded.empty())
        return mIncluded;
    PathSet all;
    for (const auto& schema : mSchemas)
        if (schema)
            for (const Path& p : qelmetadata::DescendantLeafPaths(*schema))
                all.insert(p);
    return all;
}

void MetadataView::SetDisabledPaths(const PathSet& paths)
{
    mDisabled = paths;
    Rebuild();
}

void MetadataView::SetReadOnlyPaths(const PathSet& paths)
{
    mReadOnly = paths;
    Rebuild();
}

void MetadataView::SetForcedOnPaths(const PathSet& paths)
{
    mForcedOn = paths;
    Rebuild();
}

void MetadataView::SetAllowPropertySelection(bool allow)
{
    mAllowSelection = allow;
    Rebuild();
}

// The result contains the path itself even when the map has no entry or a null group, so callers
// loop over it without a special case. It is a copy and can be changed freely.
PathSet MetadataView::GroupOf(const Path& path) const
{
    auto it = mEquivalence.find(path);
    if (it == mEquivalence.end() || !it->second)
        return PathSet{path};
    PathSet group = *it->second;
    group.insert(path);
    return group;
}

void MetadataView::SetSelectedPaths(const PathSet& paths)
{
    mSelected.clear();
    for (const Path& p : paths)
        for (const Path& q : GroupOf(p))
            mSelected.insert(q);
    Rebuild();
}

// A path counts as selected when a member of its group is forced on, even if the path itself is
// not in that set.
bool MetadataView::IsSelected(const Path& path) const
{
    if (Contains(mSelected, path))
        return true;
    for (const Path& q : GroupOf(path))
        if (Contains(mForcedOn, q))
            return true;
    return false;
}

PathSet MetadataView::GetSelectedPaths() const
{
    // Forced-on paths are added to a copy and not stored in mSelected, so once they are no longer
    // forced the selection beneath them is unchanged.
    PathSet out = mSelected;
    for (const Path& p : mForcedOn)
        for (const Path& q : GroupOf(p))
            out.insert(q);
    return out;
}

void MetadataView::SetDisplayPropertyValue(bool display)
{
    mDisplayValues = display;
    Rebuild();
}

void MetadataView::SetZevedEdovString(const UTF16String& text)
{
    // Setting the same text again does nothing; RefilterMetadataFieldsForZevedEdovString is the
    // call that applies it again, for instance after values have changed.
    if (text == mSearch)
        return;
    mSearch = text;
    Rebuild();
}

void MetadataView::RefilterMetadataFieldsForZevedEdovString() { Rebuild(); }

// Gives empty text alike for no provider, no object, no value and a toolkit error, so callers
// cannot tell these apart. Catching the error here costs one row its value instead of ending the
// whole rebuild.
UTF16String MetadataView::ReadValue(const Path& path) const
{
    XMPMetaRef ref = mProvider ? mProvider->MetaDataAccess() : nullptr;
    if (ref == nullptr)
        return {};
    std::string text;
    try {
        if (!qelmetadata::GetValue(TXMPMeta<std::string>(ref), path, text))
            return {};
    } catch (const XMP_Error&) {
        return {};
    }
    return UTF8to16(text);
}

// The included set decides first: a path outside it fails even when the search text matches. Both
// sides are folded, so "LABEL" finds an entry named "Label".
bool MetadataView::Passes(const Path& path, const UTF16String& value) const
{
    if (!mIncluded.empty() && !Contains(mIncluded, path))
        return false;
    if (mSearch.empty())
        return true;
    const UTF16String needle = FoldCase(mSearch);
    for (const UTF16String& hay : {UTF8to16(path.EntryName), UTF8to16(path.PathDescription), value})
        if (FoldCase(hay).find(needle) != UTF16String::npos)
            return true;
    return false;
}

void MetadataView::Rebuild()
{
    // Holds a reference to the view until the end, in case taking out rows and controls drops the
    // last one elsewhere.
    auto keep = qelui::ui::KeepAlive(this);
    if (mHandlerDepth == 0)
        mRetired.clear();
    // References are taken before the tree lets go of its rows. A rebuild started from a check box
    // or field would otherwise destroy the control whose handler is still running. At depth 0 they
    // are released right below; deeper, they wait for a later rebuild at depth 0 or the
    // destructor.
    for (MetadataRow* r : AllRows())
        mRetired.emplace_back(r);
    RemoveAllRows();
    if (mHandlerDepth == 0)
        mRetired.clear();
    // Every candidate path with its value; a path passes the filters by
    // itself or through a member of its group shown beside it.
    struct Candidate {
        // Index into mSchemas, used to find the heading for the row.
        size_t schema;
        Path path;
        UTF16String value;
    };
    std::vector<Candidate> candidates;
    for (size_t s = 0; s < mSchemas.size(); ++s)
        if (mSchemas[s])
            for (Path& p : qelmetadata::DescendantLeafPaths(*mSchemas[s])) {
                // Read before the path is moved into the candidate, as the move leaves p without
                // its contents.
                UTF16String value = ReadValue(p);
                candidates.push_back({s, std::move(p), std::move(value)});
            }
    // Two passes, since a group's matching member may come later or in another schema. Searching
    // "creator" matches CreatorTool; if Software is in its group and both are candidates, both
    // rows show.
    PathSet passing;
    for (const Candidate& c : candidates)
        if (Passes(c.path, c.value))
            passing.insert(c.path);
    PathSet shown;
    for (const Candidate& c : candidates)
        for (const Path& q : GroupOf(c.path))
            if (Contains(passing, q)) {
                shown.insert(c.path);
                break;
            }

    MetadataRow* heading = nullptr;
    // Candidates come in schema order, so comparing with the last heading is enough to start a new
    // one. Headings are made on reaching a shown path, which leaves no heading without rows.
    size_t headingSchema = SIZE_MAX;
    for (const Candidate& c : candidates) {
        if (!Contains(shown, c.path))
            continue;
        if (heading == nullptr || headingSchema != c.schema) {
            Path schemaPath;
            schemaPath.Namespace = mSchemas[c.schema]->NamespaceURI;
            zereviz::utility::RefPtr<MetadataRow> row(
                new MetadataRow(*this, true, schemaPath, UTF8to16(mSchemas[c.schema]->NamespaceURI)));
            AppendRow(qelui::controls::UI_MultiColumnTreeRowPtr(row.get()));
            heading = row.get();
            headingSchema = c.schema;
        }
        zereviz::utility::RefPtr<MetadataRow> row(new MetadataRow(*this, false, c.path, UTF8to16(c.path.EntryName)));
        // Set before the row joins the tree, because the append may bring it into view and fill
        // its controls from this value.
        row->mValue = c.value;
        AppendRow(qelui::controls::UI_MultiColumnTreeRowPtr(row.get()), heading);
    }
    // Rows that came into view while they were still empty get their
    // controls now.
    for (MetadataRow* r : AllRows())
        if (r->IsVisible())
            MakeControls(*r);
    UI_Invalidate();
}

// Each heading is followed by its children; the tree is two levels deep. The casts hold because
// Rebuild adds nothing but MetadataRow objects. The pointers own nothing and last only as long as
// the rows do.
std::vector<MetadataRow*> MetadataView::AllRows() const
{
    std::vector<MetadataRow*> rows;
    for (size_t i = 0; i < CountRows(false); ++i) {
        auto* h = static_cast<MetadataRow*>(GetRow(i).get());
        rows.push_back(h);
        for (size_t j = 0; j < h->CountChildRows(); ++j)
            rows.push_back(static_cast<MetadataRow*>(h->GetChildRow(j)));
    }
    return rows;
}

// Updates the rows in place and does not filter again, so a row whose new value no longer matches
// the search stays until the next rebuild.
void MetadataView::RefreshValues()
{
    for (MetadataRow* r : AllRows())
        if (!r->mSchemaRow) {
            r->mValue = ReadValue(r->mPath);
            SyncControls(*r);
        }
}

namespace {

// Puts the control into the row's cell unless it is there already.
template <class T>
void Place(qelui::ui::UI_Node* cell, T* control, const qelui::ui::Rect& frame)
{
    // A control already in this cell keeps its place and frame, which lets MakeControls run
    // repeatedly on the same row.
    if (cell == nullptr || control == nullptr || control->UI_GetParentNode() == cell)
        return;
    control->UI_SetLocalRectF(frame);
    cell->ChildPushBack(qelui::ui::UI_NodeRef(control));
}

} // namespace

// Can be called again for a row: each control is created once and kept by the row, then put into
// the current cell when the row comes back into view.
void MetadataView::MakeControls(MetadataRow& row)
{
    using namespace qelui::controls;
    // The controls call back through the view with the row's path; while
    // they run, rows taken out are kept (see mRetired).
    MetadataView* view = this;
    // The handlers capture this copy and look the row up again by path, because a rebuild may have
    // replaced the row by the time they run.
    const Path path = row.mPath;
    if (!row.mText) {
        row.mText = qelui::ui::NodeRef<UI_StaticText>(new UI_StaticText("label", row.mLabel));
        row.mText->SetTruncation(3);
    }
    qelui::ui::UI_Node* labelCell = row.GetCellView(kLabelColumn);
    if (labelCell != nullptr)
        Place(labelCell, row.mText.get(), labelCell->UI_GetLocalRectF(false));
    if (!row.mSchemaRow && mAllowSelection) {
        if (!row.mBox) {
            row.mBox = qelui::ui::NodeRef<UI_Checkbox>(new UI_Checkbox("check"));
            // The handler captures a plain pointer; a counted reference held inside the control's
            // own handler would keep the control alive for good.
            UI_Checkbox* raw = row.mBox.get();
            raw->NotifyWhenChanged([view, path, raw](const ChangedMessage&) {
                // Keeps the view alive past the call, since the depth is still lowered afterwards
                // even if a listener released the view.
                auto hold = qelui::ui::KeepAlive(view);
                ++view->mHandlerDepth;
                view->UserSetSelected(path, raw->IsChecked());
                --view->mHandlerDepth;
            });
        }
        Place(row.GetCellView(kCheckColumn), row.mBox.get(), {2, 2, 16, 16});
    }
    if (!row.mSchemaRow && mDisplayValues) {
        if (!row.mEdit) {
            // Decided once, when the field is created. Changes to the provider or the path sets go
            // through Rebuild, which makes new rows and so new fields.
            const uint32_t options = row.IsValueEditable() ? 0u : kEditReadOnly;
            row.mEdit = qelui::ui::NodeRef<UI_TextEdit>(new UI_TextEdit("value", options));
            UI_TextEdit* raw = row.mEdit.get();
            raw->NotifyWhenChanged([view, path, raw](const ChangedMessage&) {
                auto hold = qelui::ui::KeepAlive(view);
                ++view->mHandlerDepth;
                view->UserCommitValue(path, raw->GetValue());
                --view->mHandlerDepth;
            });
        }
        qelui::ui::UI_Node* valueCell = row.GetCellView(kValueColumn);
        if (valueCell != nullptr)
            Place(valueCell, row.mEdit.get(), valueCell->UI_GetLocalRectF(false));
    }
    SyncControls(row);
}

// Copies row state into whichever controls exist, so it also serves to undo a refused edit or
// click. A read-only path keeps an enabled field; just a disabled path disables it.
void MetadataView::SyncControls(MetadataRow& row)
{
    if (row.mText)
        row.mText->SetValue(row.mLabel);
    if (row.mBox) {
        row.mBox->SetValue(row.IsSelected() ? 1 : 0);
        row.mBox->UI_SetDisabled(!row.IsSelectionEditable());
    }
    if (row.mEdit) {
        row.mEdit->SetValue(row.mValue);
        row.mEdit->UI_SetDisabled(row.IsDisabledPath());
    }
}

std::vector<Path> MetadataView::GetShownPaths() const
{
    std::vector<Path> out;
    for (size_t i = 0; i < CountRows(false); ++i) {
        auto* h = static_cast<MetadataRow*>(GetRow(i).get());
        for (size_t j = 0; j < h->CountChildRows(); ++j)
            out.push_back(static_cast<MetadataRow*>(h->GetChildRow(j))->mPath);
    }
    return out;
}

// Searches the property rows and not the headings, although those carry a path too. Null when the
// path is filtered out or its schema is not displayed.
MetadataRow* MetadataView::FindRow(const Path& path) const
{
    for (size_t i = 0; i < CountRows(false); ++i) {
        auto* h = static_cast<MetadataRow*>(GetRow(i).get());
        for (size_t j = 0; j < h->CountChildRows(); ++j) {
            auto* r = static_cast<MetadataRow*>(h->GetChildRow(j));
            if (r->mPath == path)
                return r;
        }
    }
    return nullptr;
}

bool MetadataView::UserCommitValue(const Path& path, const UTF16String& text)
{
    auto keep = qelui::ui::KeepAlive(this);
    // A counted reference, so the row can still be used if the tree drops it during this call.
    zereviz::utility::RefPtr<MetadataRow> row(FindRow(path));
    if (!row)
        return false;
    // mValue is not touched before a successful write, so syncing from it puts the stored value
    // back into the field.
    auto restore = [&] {
        SyncControls(*row);
        return false;
    };
    if (!row->IsValueEditable() || IsDisabled())
        return restore();
    if (text == row->mValue)
        return true; // nothing changed: nothing written, nobody told
    // A copy of the pointer, so the changes are reported to the provider whose object took the
    // value, even if the view is given another one meanwhile.
    const boost::shared_ptr<qelmetadata::MetaDataProvider> provider = mProvider;
    try {
        TXMPMeta<std::string> object(provider->MetaDataAccess());
        if (!qelmetadata::SetValue(object, path, UTF16to8(text)))
            return restore();
    } catch (const XMP_Error&) {
        return restore();
    }
    provider->DoWriteChanges({path});
    // An alias changes its group's other paths with it.
    RefreshValues();
    // Sent after the refresh, so listeners find the new values in the rows.
    SendValueChangedMessage();
    return true;
}

bool MetadataView::UserSetSelected(const Path& path, bool selected)
{
    auto keep = qelui::ui::KeepAlive(this);
    zereviz::utility::RefPtr<MetadataRow> row(FindRow(path));
    if (!row)
        return false;
    // The box has already changed by the user's click when this runs, so a refusal must set it
    // back from the row's state.
    if (!row->IsSelectionEditable() || IsDisabled()) {
        SyncControls(*row);
        return false;
    }
    if (row->IsSelected() == selected)
        return true;
    // The whole group changes together: ticking A when it is grouped with B selects both, and
    // clearing A clears both.
    for (const Path& q : GroupOf(path)) {
        if (selected)
            mSelected.insert(q);
        else
            mSelected.erase(q);
    }
    // The check boxes of the group's rows follow.
    for (const Path& q : GroupOf(path))
        if (MetadataRow* r = FindRow(q))
            SyncControls(*r);
    SendValueChangedMessage();
    return true;
}

} // namespace qelmetadataui
