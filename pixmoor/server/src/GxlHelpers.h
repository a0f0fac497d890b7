// Small reads of library objects shared by the commands and the transfer.
#pragma once

#include <string>

#include "pixmoor/server/GxlCalls.h"

namespace pixmoor::gxl {

using TollanGXL::Check;
using TollanGXL::Ref;

inline std::string Utf8(GXLString s)
{
    int64_t n = 0;
    Check(GXLGetStringUTF8Count(s, &n));
    std::string text(size_t(n), '\0');
    if (n > 0)
        Check(GXLGetStringUTF8(s, text.data(), n));
    return text;
}

inline bool HasKey(GXLDict dict, const char* key)
{
    uint8_t has = 0;
    Check(GXLDictHasKey(dict, key, &has));
    return has != 0;
}

inline bool DictBool(GXLDict dict, const char* key)
{
    uint8_t v = 0;
    Check(GXLGetDictBool(dict, key, &v));
    return v != 0;
}

// An absent object has empty bounds.
inline GXLRect PixelsBounds(GXLPixels pixels)
{
    GXLRect r{};
    if (pixels)
        Check(GXLGetPixelsBounds(pixels, &r));
    return r;
}

inline GXLRect ImageBounds(GXLImage image)
{
    GXLRect r{};
    if (image)
        Check(GXLGetImageBounds(image, &r));
    return r;
}

// An absent image has a time of 0 at scale 600.
inline GXLTime FrameDuration(GXLImage image)
{
    GXLTime t{0, 600, 0};
    if (image)
        Check(GXLGetImageFrameDuration(image, &t));
    return t;
}

inline GXLTime Duration(GXLImage image)
{
    GXLTime t{0, 600, 0};
    if (image)
        Check(GXLGetImageDuration(image, &t));
    return t;
}

inline int64_t Width(const GXLRect& r) { return r.right - r.left; }

inline int64_t Height(const GXLRect& r) { return r.bottom - r.top; }

} // namespace pixmoor::gxl
