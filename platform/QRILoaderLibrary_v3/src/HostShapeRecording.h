// The shape edits of the text outlines: shape items made under a frame,
// their opacity and blend mode, the editing of an existing shape item and
// the reports of unsupported operations.
#pragma once

#include "QRILoaderLibrary_v3/HostStandIn.h"

namespace QRI {

// Shape operation 16: a shape item in the frame.
int32_t CreateShapeItem(HostStandIn& host, Handle* out, Handle parent);
// Shape operation 13 given a shape item: its edit context is the item itself.
int32_t BeginShapeEdit(HostStandIn& host, Handle* context, Handle shape, int32_t reserved);
// Shape operations 18 and 19.
int32_t SetShapeOpacityOf(HostStandIn& host, Handle shape, int32_t percent);
int32_t SetShapeBlendModeOf(HostStandIn& host, Handle shape, const char* modeName);
// Utils operation 2.
int32_t RecordUnsupported(HostStandIn& host, const char* operation);

} // namespace QRI
