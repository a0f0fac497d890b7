// Every interface ID that FrameKit defines.
#pragma once

#include "Kvx/GuidLiteral.h"

namespace Kvx {

// The video frame (the same face is also called the frame kit).
inline constexpr QDR::IID kIID_IVideoFrame = detail::MakeGuid("5A2A4FE9-EE01-4438-8F14-AA8946104D5F");
// The frame's pixel memory as one block.
inline constexpr QDR::IID kIID_IFrameBuffer = detail::MakeGuid("58D1D4D6-E9FB-4FE0-A8BC-3A3C7634EB3B");
// Whether the block is known to be clear, and clearing it.
inline constexpr QDR::IID kIID_IFrameBufferState = detail::MakeGuid("A1489635-6B6B-47A6-8FB6-576F3E25BE56");
inline constexpr QDR::IID kIID_IFramePixelAccess = detail::MakeGuid("91BC7A69-3D36-4744-9E43-CA34A6AE4E34");
inline constexpr QDR::IID kIID_IFrameFieldAccess = detail::MakeGuid("86E480E2-C77C-4F37-8260-963BD2F652DB");

} // namespace Kvx
