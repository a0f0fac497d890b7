// Every interface and class ID that QDRFoundation defines, in one place.
#pragma once

#include "QDR/QDRUnknown.h"
#include "QDR/WeakReference.h"

namespace QDR::Catalogue {

inline constexpr IID kIID_QDRUnknown = QDRUnknown::kIID;                       // {4F9CB3F7-C5DF-4F33-B5A5-784CDF9C3FB9}
inline constexpr IID kIID_IWeakReferenceCapable = IWeakReferenceCapable::kIID; // {F30494F3-AFD0-4490-94B8-0ED6670526FF}

} // namespace QDR::Catalogue
