// One input is the text of a key store file. A text that parses must come
// back the same through a write and a second parse.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../src/KeyStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QDR::keystore;
    Node tree;
    std::string error;
    uint32_t line = 0;
    if (!Parse(std::string_view(reinterpret_cast<const char*>(data), size), tree, error, &line))
        return 0;
    const std::string text = Serialize(tree);
    Node again;
    if (!Parse(text, again, error, &line) || Serialize(again) != text)
        std::abort();
    return 0;
}
