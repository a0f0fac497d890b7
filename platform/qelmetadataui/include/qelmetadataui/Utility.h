// The library's small pictures for its callers' dialogs.
#pragma once

#include "qelui/paintrig/Paintrig.h"

namespace qelmetadataui::utility {

// The XMP mark (the letters on a rounded badge) for light and for dark
// themes, made for the supplier's surfaces; 40 x 16, BGRA.
paintrig::Ref<paintrig::Image> GetXMPIconLight(const paintrig::SupplierInterface* supplier);
paintrig::Ref<paintrig::Image> GetXMPIconDark(const paintrig::SupplierInterface* supplier);

} // namespace qelmetadataui::utility
