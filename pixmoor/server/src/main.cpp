// PixmoorServer.exe: the render server for one importer process.
#include <string>
#include <vector>

#include "pixmoor/server/PixmoorServer.h"
#include "qelcore/String.h"

int main(int argc, char** argv)
{
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(zereviz::utility::UTF8to16(argv[i]));
    return pixmoor::PixmoorServerMain(arguments);
}
