/*
 * Keeps the application's settings in a property list that is loaded from the preferences file
 * when the single CPreferences object is made and saved when it is destroyed. The window methods
 * in between change memory alone and hold mLock. mAppSection points into mPropList at the
 * application's section; it may be null and is looked up or created again when needed.
 * ClearPreferences empties the list and removes what is on disk, but leaves the object alive.
 * SyncCacheSideBySideKey brings one setting into line with the Backend's property map.
 */
#include "appground/Preferences.h"

#include <cstdlib>
#include <memory>

#include "BE/Backend.h"
#include "QDR/Exceptions.h"
#include "appground/DamagedFile.h"
#include "appground/PropertyMap.h"
#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"

namespace QVT::foundation {

namespace {

using zereviz::UTF16String;
using zereviz::filesupport::Dir;
using zereviz::filesupport::File;

constexpr char16_t kPrefsFileName[] = u"QVTPrefs.xml";

std::unique_ptr<CPreferences>& Singleton()
{
    // Made on first use. If DestroyInstance is not called, the pointer's own destruction at normal
    // program exit still runs the saving destructor.
    static std::unique_ptr<CPreferences> sInstance;
    return sInstance;
}

File PrefsFile() { return File(Dir::PrefDir(), kPrefsFileName); }

bool IsSameOrAncestor(const Dir& folder, const Dir& other)
{
    // A plain prefix test on the full paths: "/home/u" matches "/home/u/Docs" and itself. An empty
    // path matches nothing, though it is a prefix of every string.
    const UTF16String& a = folder.FullPath();
    const UTF16String& b = other.FullPath();
    return !a.empty() && !b.empty() && b.compare(0, a.size(), a) == 0;
}

// The preferences folder may be set to any folder by the environment; it is
// deleted whole only when it is the application's own, that is when it
// holds none of the user's or the system's other folders.
bool PrefDirIsOwnFolder(const Dir& prefs)
{
    namespace cd = zereviz::filesupport::commondirs;
    if (prefs.FullPath().empty() || prefs.FullPath() == u"/")
        return false;
    std::vector<Dir> shared = {cd::HomeDir(),        cd::RegistryDir(), cd::AllUserPluginsDir(), cd::UserPluginsDir(),
                               Dir::GlobalPrefDir(), Dir::AppDir(),     Dir::CommonFilesDir(),   Dir::UserDocsDir()};
    if (const char* home = std::getenv("HOME"); home && *home)
        shared.emplace_back(zereviz::utility::UTF8to16(home));
    // The direction matters: only a shared folder equal to or inside prefs forbids deletion. A
    // preferences folder that itself lies inside the home folder is the normal case and may go.
    for (const Dir& other : shared)
        if (IsSameOrAncestor(prefs, other))
            return false;
    return true;
}

} // namespace

CPreferences::CPreferences()
{
    const File file = PrefsFile();
    try {
        // A missing file is an ordinary first run, so it must not reach the handlers that set a
        // damaged file aside.
        if (file.Exists())
            zereviz::proplist::utils::LoadPropList(file.FullPath(), mPropList, false);
    } catch (const std::exception& e) {
        // A damaged or unreadable file: the defaults make up for it, and the
        // file is kept aside so the next save does not take it with it.
        KeepDamagedFile(file.FullPath(), zereviz::utility::UTF8to16(e.what()));
        mPropList.RemoveAll();
    } catch (...) {
        KeepDamagedFile(file.FullPath(), u"the file cannot be read");
        mPropList.RemoveAll();
    }
    // Null when the list has no such section yet, as on a first run.
    mAppSection = mPropList.FindSubList(prefs::kAppSection);

    // Adds a default only when the key cannot be read as the default's own type, and returns true
    // only when it did so. The type of the literal therefore matters: 10L below is stored as a
    // long, not an int.
    auto fill = [this](const char* key, auto value) {
        decltype(value) stored{};
        if (GetValue(key, stored))
            return false;
        SetValue(key, value);
        return true;
    };
    fill(prefs::kWarnOnRemove, true);
    fill(prefs::kIncrementOutputFilePath, true);
    fill(prefs::kRemoveOnExit, true);
    fill(prefs::kUseOutputFilePath, false);
    fill(prefs::kCacheSideBySideKey, false);
    // The idle time goes in only together with a newly added kStartWhenIdle. A file that already
    // has that key but no idle time stays without one.
    if (fill(prefs::kStartWhenIdle, true))
        SetValue(prefs::kIdleTime, 2.0);
    fill(prefs::kIncludeSourceXMP, true);
    fill(prefs::kMaxRenderQuality, false);
    fill(prefs::kUsePreviewFile, false);
    fill(prefs::kEnableLinktoSkyloom, false);
    fill(prefs::kDontShowSkyloomProjCol, true);
    fill(prefs::kTopLevelThinningTemplateFilePath, UTF16String());
    fill(prefs::kPantryThinningTemplateFilePath, UTF16String());
    fill(prefs::kXMPExportOptions, 10L);
}

CPreferences::~CPreferences()
{
    // A file error must not leave the destructor, where it would end the program; the settings of
    // this run are then not saved.
    try {
        Dir::PrefDir().Create();
        // Saved atomically (a failure keeps the former file whole), and not
        // at all when the file already holds the list.
        zereviz::filesupport::SafeSaveBytesUnlessHeld(PrefsFile().FullPath(),
                                                      zereviz::proplist::utils::PropListToXML(mPropList));
    } catch (const zereviz::filesupport::file_exception&) {
    }
    mAppSection = nullptr;
}

CPreferences& CPreferences::GetInstance()
{
    auto& instance = Singleton();
    if (instance)
        return *instance;
    instance.reset(new CPreferences());
    if (!PrefsFile().Exists()) {
        // First run: write the defaults, then read them back as every later
        // run will.
        instance.reset();
        // The former object has to be gone before this one is constructed, because its destructor
        // writes the file that this constructor reads. A single reset(new ...) would construct
        // first and find no file.
        instance.reset(new CPreferences());
    }
    return *instance;
}

void CPreferences::DestroyInstance() { Singleton().reset(); }

bool CPreferences::HasInstance() { return Singleton() != nullptr; }

// The section pointer is dropped before the list it points into is emptied. Defaults are not
// filled in again here: the living object stays empty, and its destructor will save that list. A
// failed deletion is ignored and the result is still 0.
int32_t CPreferences::ClearPreferences()
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    mAppSection = nullptr;
    mPropList.RemoveAll();
    try {
        const Dir prefs = Dir::PrefDir();
        if (PrefDirIsOwnFolder(prefs))
            prefs.Delete();
        else
            PrefsFile().Delete();
    } catch (const zereviz::filesupport::file_exception&) {
    }
    return 0;
}

// Each edge starts as its default and is overwritten only if stored: a section holding just a left
// edge of 5 gives 5, 100, 909, 735 for the main window. The result tells whether the section
// exists, not whether all four edges were in it.
bool CPreferences::GetWindowRect(const char* section, int defaults[4], int& left, int& top, int& right, int& bottom)
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    if (!mAppSection)
        mAppSection = mPropList.FindSubList(prefs::kAppSection);
    const zereviz::proplist::PropList* window = mAppSection ? mAppSection->FindSubList(section) : nullptr;
    int32_t values[4] = {defaults[0], defaults[1], defaults[2], defaults[3]};
    if (window) {
        window->GetValue(prefs::kLeft, values[0]);
        window->GetValue(prefs::kTop, values[1]);
        window->GetValue(prefs::kRight, values[2]);
        window->GetValue(prefs::kBottom, values[3]);
    }
    left = values[0];
    top = values[1];
    right = values[2];
    bottom = values[3];
    return window != nullptr;
}

// Creates the sections on the way, unlike the getter, and returns false if either cannot be had.
// The new edges reach the file only when the object is destroyed.
bool CPreferences::SetWindowRect(const char* section, int left, int top, int right, int bottom)
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    if (!mAppSection)
        mAppSection = mPropList.CreateSubList(prefs::kAppSection);
    if (!mAppSection)
        return false;
    zereviz::proplist::PropList* window = mAppSection->CreateSubList(section);
    if (!window)
        return false;
    window->SetValue(prefs::kLeft, int32_t(left));
    window->SetValue(prefs::kTop, int32_t(top));
    window->SetValue(prefs::kRight, int32_t(right));
    window->SetValue(prefs::kBottom, int32_t(bottom));
    return true;
}

bool CPreferences::GetWindowPos(int& left, int& top, int& right, int& bottom)
{
    int defaults[4] = {100, 100, 909, 735};
    return GetWindowRect(prefs::kWindowPosSection, defaults, left, top, right, bottom);
}

bool CPreferences::SetWindowPos(int left, int top, int right, int bottom)
{
    return SetWindowRect(prefs::kWindowPosSection, left, top, right, bottom);
}

bool CPreferences::GetSettingsWindowPos(int& left, int& top, int& right, int& bottom)
{
    int defaults[4] = {0, 0, 1151, 686};
    return GetWindowRect(prefs::kSettingsWindowPosSection, defaults, left, top, right, bottom);
}

bool CPreferences::SetSettingsWindowPos(int left, int top, int right, int bottom)
{
    return SetWindowRect(prefs::kSettingsWindowPosSection, left, top, right, bottom);
}

void SyncCacheSideBySideKey()
{
    QDR::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(backend);
    if (!backend || !map)
        throw QDR::NullInterfaceException();
    map->PrepareForRead();
    BE::SerializeableValue<bool> held(false);
    bool value = false;
    // A value held by the Backend wins. Otherwise the preference is copied to the Backend, with
    // false if the preference cannot be read, so both sides agree afterwards.
    if (map->GetValue(BE::kPrefsMediaCacheFilesSideBySide, held)) {
        value = held.GetValue();
    } else {
        CPreferences::GetInstance().GetBoolValue(prefs::kCacheSideBySideKey, value);
        map->SetValue(BE::kPrefsMediaCacheFilesSideBySide, BE::SerializeableValue<bool>(value), true);
        map->CompleteWrite(false);
    }
    CPreferences::GetInstance().SetBoolValue(prefs::kCacheSideBySideKey, value);
}

} // namespace QVT::foundation
