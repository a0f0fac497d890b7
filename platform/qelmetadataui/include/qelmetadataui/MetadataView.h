// The metadata view: the properties of one XMP object, reached through a
// metadata provider, shown over the toolkit's multi-column tree grouped by
// schema, one row per property path with its label, a value field and, in
// property-selection mode, a check box.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "qelcore/String.h"
#include "qelmetadata/Metadata.h"
#include "qelmetadata/Provider.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/MultiColumnTree.h"

namespace qelmetadataui {

// The library's start and stop, counted: each Initialize needs its
// Terminate (a Terminate without one is ignored).
void Initialize();
void Terminate();
int32_t GetInitializeCount();

using PathSet = std::set<qelmetadata::Path>;
// Each member of a group maps to the same shared group.
using EquivalenceMap = std::map<qelmetadata::Path, boost::shared_ptr<PathSet>>;

// Columns of the view.
inline constexpr size_t kCheckColumn = 0;
inline constexpr size_t kLabelColumn = 1;
inline constexpr size_t kValueColumn = 2;

class MetadataRow;

class MetadataView : public qelui::controls::UI_MultiColumnTree {
public:
    static constexpr float kRowHeight = 20;

    // Shows the schemas of the range (shared schema definitions), in order.
    template <class Iterator>
    MetadataView(Iterator first, Iterator last) : MetadataView(qelmetadata::SchemaList(first, last))
    {
    }
    explicit MetadataView(qelmetadata::SchemaList schemas = {});
    ~MetadataView() override;
    const char* UI_GetClassName() const override { return "MetadataView"; }

    void SetEquivalenceMap(const EquivalenceMap& map);
    // The rows are rebuilt from the provider's object (none: no values).
    void SetProvider(boost::shared_ptr<qelmetadata::MetaDataProvider> provider);
    const boost::shared_ptr<qelmetadata::MetaDataProvider>& GetProvider() const { return mProvider; }
    void SetDisplaySchemas(qelmetadata::SchemaList schemas);
    const qelmetadata::SchemaList& GetDisplaySchemas() const { return mSchemas; }

    // Only these paths show; an empty set shows every path of the schemas.
    void SetIncludedPaths(const PathSet& paths);
    // The set given, or every path of the schemas when it is empty.
    PathSet GetIncludedPaths() const;
    // Shown, not editable, not selectable by the user.
    void SetDisabledPaths(const PathSet& paths);
    // Values not editable.
    void SetReadOnlyPaths(const PathSet& paths);
    // Selected and locked on.
    void SetForcedOnPaths(const PathSet& paths);
    void SetAllowPropertySelection(bool allow);
    bool GetAllowPropertySelection() const { return mAllowSelection; }
    // The selection, with every path's equivalence group and the forced-on
    // paths.
    void SetSelectedPaths(const PathSet& paths);
    PathSet GetSelectedPaths() const;
    // Values shown and edited, or labels only.
    void SetDisplayPropertyValue(bool display);
    bool GetDisplayPropertyValue() const { return mDisplayValues; }

    // Search: the text is kept and applied at once; Refilter applies the
    // current text and path sets again. A row shows when its label, path or
    // value contains the text, compared without letter case.
    void SetZevedEdovString(const zereviz::UTF16String& text);
    const zereviz::UTF16String& GetZevedEdovString() const { return mSearch; }
    void RefilterMetadataFieldsForZevedEdovString();

    // The property rows shown, in display order.
    std::vector<qelmetadata::Path> GetShownPaths() const;
    MetadataRow* FindRow(const qelmetadata::Path& path) const;

    // The user's actions, as the row's controls send them: a value committed
    // in the row's field, the row's check box set. False when the row
    // refuses (no such row, disabled, read-only, locked, no object, a value
    // the schema cannot take); the field then shows the stored value again.
    bool UserCommitValue(const qelmetadata::Path& path, const zereviz::UTF16String& text);
    bool UserSetSelected(const qelmetadata::Path& path, bool selected);

private:
    friend class MetadataRow;
    void Rebuild();
    void RefreshValues();
    void MakeControls(MetadataRow& row);
    void SyncControls(MetadataRow& row);
    std::vector<MetadataRow*> AllRows() const;
    bool Passes(const qelmetadata::Path& path, const zereviz::UTF16String& value) const;
    PathSet GroupOf(const qelmetadata::Path& path) const;
    bool IsSelected(const qelmetadata::Path& path) const;
    zereviz::UTF16String ReadValue(const qelmetadata::Path& path) const;

    qelmetadata::SchemaList mSchemas;
    boost::shared_ptr<qelmetadata::MetaDataProvider> mProvider;
    EquivalenceMap mEquivalence;
    PathSet mIncluded, mDisabled, mReadOnly, mForcedOn, mSelected;
    bool mAllowSelection = false;
    bool mDisplayValues = true;
    zereviz::UTF16String mSearch;
    // Rows taken out while one of their controls may still be running its
    // handler; released once no handler of the view runs.
    std::vector<zereviz::utility::RefPtr<MetadataRow>> mRetired;
    int32_t mHandlerDepth = 0;
};

// One row: a schema's heading, or one property path.
class MetadataRow : public qelui::controls::UI_MultiColumnTreeRow {
public:
    bool IsSchemaRow() const { return mSchemaRow; }
    const qelmetadata::Path& GetPath() const { return mPath; }
    const zereviz::UTF16String& GetLabel() const { return mLabel; }
    const zereviz::UTF16String& GetValue() const { return mValue; }
    bool IsSelected() const;
    bool IsDisabledPath() const;
    bool IsReadOnlyPath() const;
    bool IsForcedOn() const;
    // Whether the user may edit the value, or change the check box.
    bool IsValueEditable() const;
    bool IsSelectionEditable() const;
    // The row's controls (made once the row first came into view; null in
    // a mode without them).
    qelui::controls::UI_Checkbox* GetCheckBox() const { return mBox.get(); }
    qelui::controls::UI_TextEdit* GetValueField() const { return mEdit.get(); }

private:
    friend class MetadataView;
    MetadataRow(MetadataView& view, bool schemaRow, qelmetadata::Path path, zereviz::UTF16String label);
    MetadataView* mView;
    bool mSchemaRow;
    qelmetadata::Path mPath;
    zereviz::UTF16String mLabel;
    zereviz::UTF16String mValue;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mText;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mBox;
    qelui::ui::NodeRef<qelui::controls::UI_TextEdit> mEdit;
};

} // namespace qelmetadataui
