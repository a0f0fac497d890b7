// The library's non-template pieces: error texts, path conversion and
// normalisation, MS-DOS dates, extra-field splitting, XML escaping, the
// process-wide objects and the one instantiation of every class.
#include <atomic>
#include <chrono>

#include "pkg/Pkg.h"

namespace pkg {

namespace {

const char* const kErrorTexts[] = {
    "PKGLIB SAMPLE ERROR MESSAGE: NONE",
    "PKGLIB SAMPLE ERROR MESSAGE: Out of Memory",
    "PKGLIB SAMPLE ERROR MESSAGE: Couldn't read all bytes of CDH",
    "PKGLIB SAMPLE ERROR MESSAGE: Bad CDH signature",
    "PKGLIB SAMPLE ERROR MESSAGE: Could not read file name",
    "PKGLIB SAMPLE ERROR MESSAGE: Could not read extra field",
    "PKGLIB SAMPLE ERROR MESSAGE: Could not read file comment",
    "PKGLIB SAMPLE ERROR MESSAGE: file size too big",
    "PKGLIB SAMPLE ERROR MESSAGE: Bad LFH signature",
    "PKGLIB SAMPLE ERROR MESSAGE: Too many CD entries",
    "PKGLIB SAMPLE ERROR MESSAGE: Could not read ECD",
    "PKGLIB SAMPLE ERROR MESSAGE: Could not find ECD",
    "PKGLIB SAMPLE ERROR MESSAGE: Could not read Zip64 ECDL",
    "PKGLIB SAMPLE ERROR MESSAGE: Bad Zip64 ECDL signature",
    "PKGLIB SAMPLE ERROR MESSAGE: Could not read Zip64 ECD",
    "PKGLIB SAMPLE ERROR MESSAGE: Bad Zip64 ECD signature",
    "PKGLIB SAMPLE ERROR MESSAGE: Detected a Split Zip file",
    "PKGLIB SAMPLE ERROR MESSAGE: Package already open",
    "PKGLIB SAMPLE ERROR MESSAGE: Bad LFH size value",
    "PKGLIB SAMPLE ERROR MESSAGE: NOT Implemented",
    "PKGLIB SAMPLE ERROR MESSAGE: Not a Valid Package file",
    "PKGLIB SAMPLE ERROR MESSAGE: Package Entry not found",
    "PKGLIB SAMPLE ERROR MESSAGE: Client Error Bad Argument",
    "PKGLIB SAMPLE ERROR MESSAGE: Client Error Unsupported Operation",
    "PKGLIB SAMPLE ERROR MESSAGE: Package in Illegal State",
    "PKGLIB SAMPLE ERROR MESSAGE: Directory Already Exists",
    "PKGLIB SAMPLE ERROR MESSAGE: Package Open Write-Only",
    "PKGLIB SAMPLE ERROR MESSAGE: Write DEFLATE Operation FAILED",
    "PKGLIB SAMPLE ERROR MESSAGE: Package not in update",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Writing File",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Closing Package File",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Decompressing File",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Compressing File",
    "PKGLIB SAMPLE ERROR MESSAGE: Open mode is input only",
    "PKGLIB SAMPLE ERROR MESSAGE: Open mode is invalid",
    "PKGLIB SAMPLE ERROR MESSAGE: Update already in progress",
    "PKGLIB SAMPLE ERROR MESSAGE: Update requires write",
    "PKGLIB SAMPLE ERROR MESSAGE: Update not in progress",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Opening File",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Opening Temp File",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Reading File",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Seeking",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Telling",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Flushing",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Truncating",
    "PKGLIB SAMPLE ERROR MESSAGE: Conformance Violation",
    "PKGLIB SAMPLE ERROR MESSAGE: Invalid mimetype file",
    "PKGLIB SAMPLE ERROR MESSAGE: Missing mimetype file",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Creating Temp File",
    "PKGLIB SAMPLE ERROR MESSAGE: Error Deleting Temp File",
};
constexpr const char* kUnknownText = "PKGLIB SAMPLE ERROR MESSAGE: UNKNOWN Error Code";
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == 50);

bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0)
            return false;
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size())
            return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

} // namespace

const char* PackageErrorText(uint32_t code) { return code < 50 ? kErrorTexts[code] : kUnknownText; }

const char* FileResultText(QDR::Result result)
{
    switch (result) {
    case QDR::kResultFileNotFound: return "No such file or directory";
    case QDR::kResultFileAccessDenied: return "Permission denied";
    case QDR::kResultFileExists: return "File exists";
    case QDR::kResultFileNotOpen: return "Bad file descriptor";
    case QDR::kResultFileInvalidArgument: return "Invalid argument";
    case QDR::kResultFileDiskFull: return "No space left on device";
    case QDR::kResultFileCancelled: return "Operation canceled";
    default: return "Input/output error";
    }
}

zereviz::UTF16String ToPlatformPath(const std::string& path)
{
    if (!IsValidUtf8(path))
        throw PackageException(kPkgErrBadArgument);
    return zereviz::utility::UTF8to16(path);
}

std::string NormalizePath(const std::string& path, bool keepLeadingSeparator)
{
    if (path.empty())
        throw PackageException(kPkgErrBadArgument);
    if (path == "/")
        return path;
    enum State { Start, Dot1, Dot2, Name, Fragment, Done } state = Start;
    struct Segment {
        size_t start, length;
    };
    std::vector<Segment> segments;
    size_t segmentStart = 0;
    const size_t n = path.size();
    for (size_t i = 0; i < n && state != Fragment && state != Done; ++i) {
        const char c = path[i];
        switch (state) {
        case Start:
            if (c == '/')
                break;
            segmentStart = i;
            state = c == '.' ? Dot1 : c == '#' ? Fragment : Name;
            break;
        case Dot1:
            if (c == '.')
                state = Dot2;
            else if (c == '/')
                state = Start;
            else if (c == '#')
                segmentStart = i, state = Fragment;
            else
                state = Name;
            break;
        case Dot2:
            if (c == '/' || c == '#') {
                if (!segments.empty())
                    segments.pop_back();
                if (c == '/')
                    state = Start;
                else
                    segmentStart = i, state = Fragment;
            } else {
                state = Name;
            }
            break;
        case Name:
            if (c == '/') {
                segments.push_back({segmentStart, i - segmentStart + 1});
                state = Start;
            } else if (c == '#') {
                segments.push_back({segmentStart, n - segmentStart});
                state = Done;
            }
            break;
        default: break;
        }
    }
    if (state == Dot2) {
        if (!segments.empty())
            segments.pop_back();
    } else if (state == Name || state == Fragment) {
        segments.push_back({segmentStart, n - segmentStart});
    }
    if (segments.empty())
        return "/";
    std::string result;
    if (keepLeadingSeparator && path.front() == '/')
        result += '/';
    for (const Segment& s : segments)
        result.append(path, s.start, s.length);
    return result;
}

const char* XmlPropertyName(int32_t key)
{
    switch (key) {
    case kPropDateTime: return "datetime";
    case kPropXmlMacType: return "mac_type";
    case kPropXmlMacCreator: return "mac_creator";
    default: return nullptr;
    }
}

std::string EscapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace zip {

uint32_t DosNow(int64_t secondsSince1970)
{
    QDR::SystemInfo::LocalTime t;
    if (!QDR::SystemInfo::ToLocalTime((secondsSince1970 + 1) & ~int64_t(1), t) || t.year < 1980)
        return 0x00150000;
    const uint32_t time = uint32_t((t.hour << 11) | (t.minute << 5) | (t.second / 2));
    const uint32_t date = uint32_t(((t.year - 1980) << 9) | (t.month << 5) | t.day);
    return (date << 16) | time;
}

uint32_t DosNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return DosNow(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::vector<ExtraBlock> SplitExtra(const std::vector<uint8_t>& extra)
{
    std::vector<ExtraBlock> blocks;
    size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        const uint16_t id = Get16(&extra[pos]);
        const size_t size = std::min<size_t>(Get16(&extra[pos + 2]), extra.size() - pos - 4);
        blocks.push_back(
            {id, std::vector<uint8_t>(extra.begin() + long(pos + 4), extra.begin() + long(pos + 4 + size))});
        pos += 4 + size;
    }
    return blocks;
}

} // namespace zip

// Each process-wide object: a fast unlocked look, then creation under its
// own lock with a "created" bit, so after process-exit destruction the
// pointer stays null.
namespace {

std::atomic<BasePkgFileSystem<Ctx>*> gFileSystem{nullptr};
std::atomic<BasePkgHexStrings<Ctx>*> gHexStrings{nullptr};
std::atomic<zip::ZipPackageFactory<Ctx>*> gFactory{nullptr};
bool gFileSystemCreated = false, gHexStringsCreated = false, gFactoryCreated = false;

PkgMutualExclusion& Lock(int which)
{
    // Freed with the module that holds the library (a plug-in unloads).
    static PkgMutualExclusion locks[3];
    return locks[which];
}

struct FileSystemInstance {
    BasePkgFileSystem<Ctx> object;
    FileSystemInstance() { gFileSystem = &object; }
    ~FileSystemInstance() { gFileSystem = nullptr; }
};
struct HexStringsInstance {
    BasePkgHexStrings<Ctx> object;
    HexStringsInstance() { gHexStrings = &object; }
    ~HexStringsInstance() { gHexStrings = nullptr; }
};
struct FactoryInstance {
    zip::ZipPackageFactory<Ctx> object{GetDefaultFileSystem()};
    FactoryInstance() { gFactory = &object; }
    ~FactoryInstance() { gFactory = nullptr; }
};

template <class Instance, class T>
T* GetOrCreate(std::atomic<T*>& pointer, bool& created, int lock)
{
    if (T* p = pointer.load(std::memory_order_acquire))
        return p;
    PkgLock hold(Lock(lock));
    if (!pointer.load() && !created) {
        created = true;
        try {
            static Instance instance;
        } catch (...) {
            created = false;
            throw;
        }
    }
    return pointer.load();
}

} // namespace

BasePkgFileSystem<Ctx>* GetDefaultFileSystem()
{
    return GetOrCreate<FileSystemInstance>(gFileSystem, gFileSystemCreated, 0);
}
BasePkgHexStrings<Ctx>* GetHexStrings() { return GetOrCreate<HexStringsInstance>(gHexStrings, gHexStringsCreated, 1); }
zip::ZipPackageFactory<Ctx>* GetZipPackageFactory()
{
    return GetOrCreate<FactoryInstance>(gFactory, gFactoryCreated, 2);
}

template class BasePkgFSFile<Ctx>;
template class BasePkgFileSystem<Ctx>;
template class BasePkgHexStrings<Ctx>;
template class PkgPropertyMgr<Ctx>;
template class BasePackage<Ctx>;
template class zip::ZpCentralDir<Ctx>;
template class zip::ZpCentralDirEntry<Ctx>;
template class zip::ZpLocalFileEntry<Ctx>;
template class zip::ZipPkgStreamBuf<Ctx>;
template class zip::ZipPkgStream<Ctx>;
template class zip::ZipPkgEntry<Ctx>;
template class zip::ZipPkgFile<Ctx>;
template class zip::ZipPkgDirectory<Ctx>;
template class zip::ZipPackage<Ctx>;
template class zip::ZipPackageFactory<Ctx>;

} // namespace pkg
