/*
 * Looks colors up by index under a lock: an override wins, otherwise the button face has a default
 * and other indexes give 0.
 */
#include "qelui/ui/SystemColors.h"

#include <map>
#include <mutex>

namespace qelui {
namespace {
std::mutex sLock;
std::map<int32_t, uint32_t>& Overrides()
{
    // Built on first use, so static initializers elsewhere may already call in.
    static std::map<int32_t, uint32_t> colors;
    return colors;
}
} // namespace

uint32_t GetSystemColor(int32_t index)
{
    std::lock_guard lock(sLock);
    auto it = Overrides().find(index);
    if (it != Overrides().end())
        return it->second;
    return index == kSystemColor_ButtonFace ? kDefaultButtonFaceColor : 0;
}

void SetSystemColorForTest(int32_t index, uint32_t rgb)
{
    std::lock_guard lock(sLock);
    Overrides()[index] = rgb;
}

void ResetSystemColorsForTest()
{
    std::lock_guard lock(sLock);
    Overrides().clear();
}

} // namespace qelui
