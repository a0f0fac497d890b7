// libFuzzer target: any bytes as a buffer of wire texts, read message by
// message as the endpoint reads a mailslot datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "transcodecore/relaytalk/Message.h"

namespace {
std::string gStoreDir;

// A key store of this process only, so the digest key lookup touches
// nothing of the user's.
void privateKeyStore()
{
    static bool done = [] {
        gStoreDir =
            (std::filesystem::temp_directory_path() / ("relaytalk-fuzz-" + std::to_string(::getpid()))).string();
        ::setenv("QVT_REGISTRY_DIR", gStoreDir.c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(gStoreDir, ec);
        });
        RelaytalkData::MessageGlobals::create();
        return true;
    }();
    (void)done;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    privateKeyStore();
    std::vector<char> text(data, data + size);
    int32_t pos = 0;
    int rounds = 0;
    while (pos < int32_t(size) && rounds++ < 64) {
        ZjqObjects::Relaytalk::Message m;
        int32_t next = ZjqObjects::Relaytalk::Message::fromText(m, text.data(), int32_t(size), pos);
        if (next < pos || next > int32_t(size))
            std::abort();
        if (next == pos)
            break;
        pos = next;
        ZjqObjects::SoString out;
        m.toWireText(out);
    }
    return 0;
}
