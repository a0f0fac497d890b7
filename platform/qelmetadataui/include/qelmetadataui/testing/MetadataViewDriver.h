// The test driver's actions on a metadata view, as the user: type a value
// into a row's field and commit it, tick or clear a row's check box. The
// row is scrolled into view first; the UI loop then runs until idle.
#pragma once

#include "qelmetadataui/MetadataView.h"

namespace qelmetadataui::testing {

class MetadataViewDriver {
public:
    // Throws when the path has no row, or the row no value field.
    static void EditValue(MetadataView& view, const qelmetadata::Path& path, const zereviz::UTF16String& text);
    // Throws when the path has no row, or the row no check box. A disabled
    // box ignores the click, as it does for the user.
    static void SetChecked(MetadataView& view, const qelmetadata::Path& path, bool on);
};

} // namespace qelmetadataui::testing
