// The server's video-out, codec-name, dialog and settings methods.
#pragma once

#include "MovieServer.h"

namespace movieserver {

void BindVideoOutMethods(qelmarshal::RPCServer& server);

} // namespace movieserver
