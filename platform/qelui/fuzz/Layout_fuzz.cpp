// One input is a layout (a node archive or a layout script): read, then
// built into nodes; an included layout by any name is a small archive.
#include <cstdint>
#include <string>

#include "qelui/ui/Layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qelui::ui;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ReadLayout(text);
    } catch (const LayoutError&) {
        return 0;
    }
    try {
        UI_NodeBuilder builder(paintrig::Make<paintrig::Supplier>(), {}, [](const std::string&) {
            return std::string("<?xml version=\"1.0\"?><layout kind=\"UINodeArchive\" version=\"1\">"
                               "<UI_SubView id=\"inner\"><UI_Divider/></UI_SubView></layout>");
        });
        builder.BuildArchive(text);
    } catch (const LayoutError&) {
    }
    return 0;
}
