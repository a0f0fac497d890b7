// The movie-framework server process: registers with the linking service,
// listens on the loopback address, serves the link protocol and ends after
// a time without a session (QVT_MOVIE_SERVER_IDLE_MS, 60 seconds by default).
// With "-qtserver" it serves the pipe link on its standard input and output
// instead, until "quit" or the end of its input.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "MovieServer.h"
#include "PipeFrontEnd.h"
#include "hotlink/Hotlink.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "-qtserver")
            return movieserver::RunPipeServer(0, 1);
    hotlink::Registration registration;
    if (!hotlink::ParseRegistrationArguments(argc, argv, registration))
        return 2;
    const char* idle = std::getenv("QVT_MOVIE_SERVER_IDLE_MS");
    const long idleMs = idle && *idle ? std::atol(idle) : 60000;

    auto transport =
        qeltransport::SocketTransport::Create(zereviz::threads::CreateAsyncThreadedExecutor(u"Movie Server", 1, 0));
    qelmarshal::RPCServer server;
    movieserver::BindMethods(server);
    const uint16_t port = transport->ServerStart([&](const qeltransport::SessionPtr& s) { server.Serve(s); });
    if (port == 0 || !hotlink::WriteServerRecord(registration.recordPath, port))
        return 3;
    qeltransport::WaitUntilIdle(*transport, std::chrono::milliseconds(idleMs));
    hotlink::RemoveServerRecord(registration.recordPath);
    // Threads of the transport may still run: leave without unwinding them.
    std::_Exit(0);
}
