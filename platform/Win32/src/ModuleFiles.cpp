#include "Win32/ModuleFiles.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Win32 {

std::string PathToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string PathFromUtf8(const std::string& text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t c = 0xFFFD;
        if (n == 1) {
            c = b;
        } else if (n > 1 && i + n <= text.size()) {
            c = b & (0x7F >> n);
            for (size_t k = 1; k < n; ++k) {
                unsigned char t = static_cast<unsigned char>(text[i + k]);
                if ((t & 0xC0) != 0x80) {
                    c = 0xFFFD;
                    n = k;
                    break;
                }
                c = (c << 6) | (t & 0x3F);
            }
        } else {
            n = 1;
        }
        if (c >= 0x10000 && c < 0x110000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c > 0xFFFF ? 0xFFFD : c);
        }
        i += n;
    }
    return out;
}

bool GetModulePathOf(const void* address, std::u16string* out)
{
    Dl_info info{};
    if (!out || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return false;
    std::string path = info.dli_fname;
    if (path.find('/') == std::string::npos) {
        // The main program is answered by its bare name; its full path is the link.
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0)
            return false;
        path.assign(buf, size_t(n));
    }
    *out = PathFromUtf8(path);
    return true;
}

long ReadFileStart(const std::u16string& path, void* buffer, size_t count)
{
    std::string p = PathToUtf8(path);
    if (p.empty() || p.find('\0') != std::string::npos)
        return -1;
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
    return long(done);
}

void* LoadSystemLibrary(const char* name)
{
    if (!name || !*name || std::strchr(name, '/') || std::strchr(name, '\\'))
        return nullptr;
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* GetLibraryFunction(void* library, const char* name) { return library && name ? dlsym(library, name) : nullptr; }

void FreeSystemLibrary(void* library)
{
    if (library)
        dlclose(library);
}

} // namespace Win32
