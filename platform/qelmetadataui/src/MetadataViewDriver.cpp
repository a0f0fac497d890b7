/*
 * Plays a user's typing and clicks on a metadata view: each call finds the row by its path, acts
 * on the row's control and lets the UI settle before returning. A missing row or control throws
 * std::runtime_error.
 */
#include "qelmetadataui/testing/MetadataViewDriver.h"

#include <stdexcept>

#include "qelui/testing/UIDriver.h"

namespace qelmetadataui::testing {

namespace {

MetadataRow& ShownRow(MetadataView& view, const qelmetadata::Path& path)
{
    MetadataRow* row = view.FindRow(path);
    if (row == nullptr)
        throw std::runtime_error("the metadata view shows no row for " + path.PathDescription);
    // Has to come before the caller asks for the row's controls, since a row out of view may have
    // none.
    view.ScrollRowIntoView(row);
    return *row;
}

} // namespace

void MetadataViewDriver::EditValue(MetadataView& view, const qelmetadata::Path& path, const zereviz::UTF16String& text)
{
    MetadataRow& row = ShownRow(view, path);
    qelui::controls::UI_TextEdit* field = row.GetValueField();
    if (field == nullptr || field->UI_GetParentNode() == nullptr)
        throw std::runtime_error("the row of " + path.PathDescription + " has no value field");
    // The commit can notify an owner that rebuilds the rows, so this reference holds the field
    // until its own call has returned.
    auto keep = qelui::ui::KeepAlive(field);
    field->SelectAll();
    field->UserType(text);
    field->UserCommit();
    qelui::testing::UIDriver::Settle();
}

void MetadataViewDriver::SetChecked(MetadataView& view, const qelmetadata::Path& path, bool on)
{
    MetadataRow& row = ShownRow(view, path);
    qelui::controls::UI_Checkbox* box = row.GetCheckBox();
    if (box == nullptr || box->UI_GetParentNode() == nullptr)
        throw std::runtime_error("the row of " + path.PathDescription + " has no check box");
    auto keep = qelui::ui::KeepAlive(box);
    // A click toggles, so a box already in the wanted state is left alone.
    if (box->IsChecked() != on)
        box->UserClick();
    qelui::testing::UIDriver::Settle();
}

} // namespace qelmetadataui::testing
