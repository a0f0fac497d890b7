// The special-folder lookup of the design tool's Java host, over the
// platform's folder services. It keeps no state.
#include <jni.h>

#include <string>
#include <vector>

#include "CoreServices/CoreServices.h"

namespace {

// The JVM reads modified UTF-8, where a character outside the Basic
// Multilingual Plane is its two surrogates of three bytes each; a four-byte
// sequence is rewritten so, everything else is left as it is.
std::string ToModifiedUtf8(const char* text)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        if ((p[0] & 0xF8) == 0xF0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80) {
            uint32_t c = (uint32_t(p[0] & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) |
                         uint32_t(p[3] & 0x3F);
            if (c >= 0x10000 && c <= 0x10FFFF) {
                for (uint32_t unit : {0xD800 + ((c - 0x10000) >> 10), 0xDC00 + ((c - 0x10000) & 0x3FF)}) {
                    out += char(0xE0 | (unit >> 12));
                    out += char(0x80 | ((unit >> 6) & 0x3F));
                    out += char(0x80 | (unit & 0x3F));
                }
                p += 4;
                continue;
            }
        }
        out += char(*p++);
    }
    return out;
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL Java_tollanware_arbobuilder_utils_osnative_OSNative_initIDs(JNIEnv*, jclass) {}

JNIEXPORT jstring JNICALL Java_tollanware_arbobuilder_utils_osnative_OSNative_getSpecialFolderPath(JNIEnv* env, jclass,
                                                                                                   jint folderType,
                                                                                                   jboolean create)
{
    try {
        FSRef ref;
        if (FSFindFolder(kOnSystemDisk, OSType(folderType), Boolean(create), &ref) != noErr)
            return nullptr;
        CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
        if (!url)
            return nullptr;
        jstring result = nullptr;
        CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
        if (path) {
            CFIndex length = CFStringGetLength(path);
            if (length != 0) {
                // At most three bytes of UTF-8 for each UTF-16 unit.
                std::vector<char> buffer(size_t(length) * 3 + 1);
                if (CFStringGetCString(path, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8))
                    result = env->NewStringUTF(ToModifiedUtf8(buffer.data()).c_str());
            }
            CFRelease(path);
        }
        CFRelease(url);
        return result;
    } catch (...) {
        return nullptr;
    }
}
}
