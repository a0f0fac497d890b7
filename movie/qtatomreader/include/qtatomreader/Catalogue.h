// Every interface ID that QTAtomReader answers, in one place.
#pragma once

#include "QDR/QDRUnknown.h"

namespace QT::Catalogue {

// The parser and the movie answer one ID.
inline constexpr QDR::IID kIID_IQTAtomReader{
    0x1FA23163, 0xC2F7, 0x4A0D, {0xA2, 0xC4, 0x70, 0xB2, 0x3D, 0xA6, 0x66, 0xA0}};
inline constexpr QDR::IID kIID_IQTMovie = kIID_IQTAtomReader;
inline constexpr QDR::IID kIID_IQTTrack{0x7C41BCE7, 0x8AA3, 0x4360, {0xB8, 0xA8, 0x60, 0x1E, 0xD8, 0xE8, 0xA7, 0xCA}};
// The base every object answers as well.
inline constexpr QDR::IID kIID_QDRUnknown = QDR::QDRUnknown::kIID; // {4F9CB3F7-C5DF-4F33-B5A5-784CDF9C3FB9}

} // namespace QT::Catalogue
