// The server's movie-reading methods.
#pragma once

#include "MovieServer.h"

namespace movieserver {

// Binds "OpenMovieFromFile" and the calls on open movies, "TrimMovie" and
// "QTGetImportableFileExtensions".
void BindReadingMethods(qelmarshal::RPCServer& server);

} // namespace movieserver
