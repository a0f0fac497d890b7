// The key-store plug-in cache: its key names, version stamp and clearing.
#include <cstring>

#include "KLX/KLX.h"
#include "QDR/Language.h"
#include "QDR/RegistryKey.h"
#include "plugloader/PlugLoader.h"
#include "src/LoaderState.h"

namespace Zq {

namespace {
constexpr char16_t kVersionValue[] = u"Version";
// The build width in the cache key: 32- and 64-bit builds keep their own.
constexpr const char16_t* kBuildWidth = sizeof(void*) == 8 ? u"64" : u"32";
} // namespace

LoadPluginsRegistryAccessException::LoadPluginsRegistryAccessException()
    : QDR::Exception(u"LoadPluginsNoRegistryAccessException: Security does not allow us to access the registry.")
{
}

const char* LoadPluginsRegistryAccessException::what() const noexcept
{
    return "LoadPluginsNoRegistryAccessException: Security does not allow us to access the registry.";
}

bool IsHeadlessApplication() { return KLX::GetApplicationType() == 5 && KLX::GetIsHeadless(); }

UTF16String GetPluginCacheKeyName()
{
    UTF16String prefix = IsHeadlessApplication() ? UTF16String() : detail::CachePrefix();
    return prefix + u"PluginCache." + kBuildWidth;
}

UTF16String GetPluginCacheLanguagePath() { return GetPluginCacheKeyName() + u"\\" + QDR::GetLanguageString() + u"\\"; }

uint32_t GetPluginCacheVersion()
{
    QDR::RegistryKey key;
    if (key.Open(QDR::kRegistryRoot_User, QDR::GetRegistryBaseKey() + GetPluginCacheLanguagePath()) != QDR::kSuccess)
        return 0;
    uint32_t version = 0;
    if (key.GetValue(kVersionValue, version) != QDR::kSuccess)
        return 0;
    return version;
}

void ClearPluginCache()
{
    const UTF16String base = QDR::GetRegistryBaseKey();
    QDR::RegistryKey baseKey;
    // A store without the base key or the cache has nothing to delete; the
    // new cache is still stamped, or every start-up would clear it again.
    QDR::Result result = baseKey.Open(QDR::kRegistryRoot_User, base);
    if (result != QDR::kSuccess && result != QDR::kResultRegistryNotFound)
        throw LoadPluginsRegistryAccessException();
    result = QDR::RegistryKey::DeleteKeyTree(QDR::kRegistryRoot_User, base + GetPluginCacheKeyName());
    if (result != QDR::kSuccess && result != QDR::kResultRegistryNotFound)
        throw LoadPluginsRegistryAccessException();
    QDR::RegistryKey languageKey;
    if (languageKey.Create(QDR::kRegistryRoot_User, base + GetPluginCacheLanguagePath()) < 0)
        throw LoadPluginsRegistryAccessException();
    if (languageKey.SetValue(kVersionValue, kPluginCacheVersion) != QDR::kSuccess)
        throw LoadPluginsRegistryAccessException();
}

} // namespace Zq
