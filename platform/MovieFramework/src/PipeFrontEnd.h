// The server's pipe front end: with "-qtserver" it reads the pipe link's
// text requests on its standard input and answers each on its standard
// output, over the same FFmpeg movie core.
#pragma once

namespace movieserver {

// Serves until "quit" or the end of the input; the exit code.
int RunPipeServer(int input, int output);

} // namespace movieserver
