// One input is the text of a property-list file (the preferences file is
// one). A list that reads must write a text that reads back to the same
// text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qelcore/PropList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zereviz::proplist;
    PropList list;
    try {
        utils::PropListFromXML(std::string_view(reinterpret_cast<const char*>(data), size), list);
    } catch (const PropListFormatError&) {
        return 0;
    }
    const std::string text = utils::PropListToXML(list);
    PropList again;
    try {
        utils::PropListFromXML(text, again);
    } catch (const PropListFormatError&) {
        std::abort();
    }
    if (utils::PropListToXML(again) != text)
        std::abort();
    return 0;
}
