/*
 * Lists a folder's loadable files, opens and closes libraries, reads the UTC clock and answers the
 * start-up call. Paths from GetDynamicLoadObjects can go to QVTLoadLibraryW when they start with a
 * slash. The handle that comes back then serves QVTGetProcAddress until QVTUnloadLibrary ends it.
 * Apart from those handles, the functions here share no state.
 */
#include "qvtfoundation/System.h"

#include <chrono>
#include <ctime>

#include "QDR/Module.h"
#include "qelcore/FileSupport.h"

namespace Pelorin {

namespace FileUtils {

// The caller owns the result and deletes it. The path isn't checked here, so a folder that doesn't
// exist shows up later as an empty listing.
Folder* Folder::CreateFolderObject(const VUnicode* path)
{
    if (!path)
        return nullptr;
    return new Folder(VWString(path));
}

static bool EndsWith(const VWString& text, const VWString& end)
{
    // The size test must come first, or the subtraction would wrap: "vpe" (3) against ".vpe" (4)
    // stops there.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

VResult Folder::GetDynamicLoadObjects(const VUnicode* extension, const VUnicode* nameFilter, std::vector<VWString>& out,
                                      VUInt32 /*flags*/) const
{
    out.clear();
    if (!extension)
        return kVErrNullPointer;
    const VWString ext(extension);
    // A null filter becomes an empty prefix, which matches every name.
    const VWString prefix(nameFilter ? nameFilter : u"");
    namespace fs = zereviz::filesupport;
    try {
        fs::Dir folder(mPath);
        // BeginFiles lists regular files (and links to them), sorted by name.
        for (auto it = folder.BeginFiles(false); it != folder.EndFiles(); ++it) {
            VWString name = it->GetName();
            if (EndsWith(name, ext) && name.compare(0, prefix.size(), prefix) == 0)
                out.push_back(it->FullPath());
        }
    } catch (const std::exception&) {
        // A failure while listing drops the names found so far and still answers success, so
        // callers can't tell a missing folder from an empty one.
        out.clear();
    }
    return kVSuccess;
}

} // namespace FileUtils

namespace {
// What a library handle points at: the loaded module, kept alive until
// QVTUnloadLibrary.
struct LoadedLibrary {
    QDR::ModulePtr module;
};
} // namespace

void* QVTLoadLibraryW(const VUnicode* path, void* /*reserved*/, VUInt32 /*flags*/)
{
    // Absolute paths only: a bare name would make the loader search its
    // path and perhaps open another file than the one the caller listed.
    if (!path || path[0] != u'/')
        return nullptr;
    QDR::ModulePtr module;
    if (QDR::Module::Load(VWString(path), module) != QDR::kSuccess || !module)
        return nullptr;
    return new LoadedLibrary{std::move(module)};
}

void* QVTGetProcAddress(void* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    // The cast is unchecked: the handle must come from QVTLoadLibraryW and not have been unloaded
    // yet.
    return static_cast<LoadedLibrary*>(library)->module->GetProcAddress(name);
}

VResult QVTUnloadLibrary(void* library)
{
    if (!library)
        return kVErrNullPointer;
    delete static_cast<LoadedLibrary*>(library);
    return kVSuccess;
}

namespace TimeUtils {

VResult GetSystemTime(VSystemTime* out)
{
    if (!out)
        return kVErrNullPointer;
    using namespace std::chrono;
    // One clock reading feeds both the seconds and the milliseconds, so the two belong to the same
    // instant.
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // The remainder takes the sign of the count, so a time before the epoch such as -1250 ms gives
    // -250, which becomes 750.
    if (millis < 0)
        millis += 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
    out->year = static_cast<std::uint16_t>(utc.tm_year + 1900);
    out->month = static_cast<std::uint16_t>(utc.tm_mon + 1);
    out->dayOfWeek = static_cast<std::uint16_t>(utc.tm_wday);
    out->day = static_cast<std::uint16_t>(utc.tm_mday);
    out->hour = static_cast<std::uint16_t>(utc.tm_hour);
    out->minute = static_cast<std::uint16_t>(utc.tm_min);
    // tm_sec can be 60 on a leap second; it is folded into 59.
    out->second = static_cast<std::uint16_t>(utc.tm_sec > 59 ? 59 : utc.tm_sec);
    out->millisecond = static_cast<std::uint16_t>(millis);
    return kVSuccess;
}

} // namespace TimeUtils

} // namespace Pelorin

namespace QVTFoundation {

Pelorin::VResult Initialize(Pelorin::IVServicesManager*) { return Pelorin::kVSuccess; }

} // namespace QVTFoundation
