// The front end's own interface IDs.
#pragma once

#include "QDR/QDRUnknown.h"

namespace QVT {

inline constexpr QDR::IID kIID_IQVTWindow{0x6B1F3C2A, 0x94D7, 0x4E0B, {0xA6, 0x1C, 0x3E, 0x57, 0xD2, 0x08, 0xB9, 0x41}};

} // namespace QVT
