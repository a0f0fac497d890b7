// Writes one value of every stream width, little-endian, into the file named
// by the first argument, for the xxd check.
#include <cstdio>

#include "qvtfoundation/qvtfoundation.h"
#include "qelcore/String.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Pelorin::CFilePort port;
    if (port.Open(zereviz::utility::UTF8to16(argv[1]).c_str(), Pelorin::CFilePort::kAccessWrite) != 0)
        return 1;
    Pelorin::CWriteStream out(&port, Pelorin::kPelqLittleEndian, 4096, 0, 0);
    Pelorin::VResult r = out.PutInt(0x11223344);
    r |= out.PutByte(0xAB);
    r |= out.PutShort(0x5566);
    r |= out.PutInt64(0x0102030405060708LL);
    r |= out.PutFloat(1.0f);
    r |= out.PutDouble(1.0);
    r |= out.Flush();
    r |= port.Close();
    return r == 0 ? 0 : 1;
}
