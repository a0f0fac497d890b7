// The server's export methods.
#pragma once

#include "MovieServer.h"

namespace movieserver {

// The result code of frames, audio blocks and completions of an export
// after "ExportServerShouldCancel".
inline constexpr int32_t kExportCancelled = 1;

// Binds "StartExport", "CompressAndWriteFrame", "CompressAndWriteAudio",
// "ExportServerProgressPulse", "ExportServerShouldCancel" and "ExportCompleted".
void BindExportMethods(qelmarshal::RPCServer& server);

} // namespace movieserver
