// Matrix composition shared by the stand-in's modules.
#pragma once

#include "QRILoaderLibrary_v3/HostStandIn.h"

namespace QRI {

// given after current: a point maps through current, then given. Each entry
// is rounded half away from zero and clamped to 32 bits.
Matrix Then(const Matrix& current, const Matrix& given);

} // namespace QRI
