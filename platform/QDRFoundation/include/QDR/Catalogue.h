// Every interface and class ID that QDRFoundation defines, in one place.
#pragma once

#include "QDR/QDRUnknown.h"
#include "QDR/WeakReference.h"

namespace QDR::Catalogue {

inline constexpr IID kIID_QDRUnknown = QDRUnknown::kIID;                      // {00000000-0000-0000-C000-000000000046}
inline constexpr IID kIID_IWeakReferenceCapable = IWeakReferenceCapable::kIID; // {F30494F3-AFD0-4490-94B8-0ED6670526FF}

} // namespace QDR::Catalogue
