#include "transcodecore/relaytalk/Identity.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "QDR/RegistryKey.h"
#include "Win32/Crypto.h"
#include "Win32/Files.h"
#include "Win32/Language.h"

namespace RelaytalkUtils {

using ZjqObjects::SoString;

namespace {
constexpr int32_t kMaxCachedLength = 40;
constexpr size_t kMaxStoredUnits = 255;

std::mutex gIdentityMutex;
std::unique_ptr<SoString> gUserId;
std::unique_ptr<SoString> gHashKey;
bool gProviderHeld = false;

SoString cachedValue(std::unique_ptr<SoString>& cache, const char16_t* valueName)
{
    std::lock_guard<std::mutex> g(gIdentityMutex);
    if (cache && !cache->isEmpty())
        return *cache;
    SoString value = readOrCreateToken(valueName);
    if (cache && value.length() >= 1 && value.length() <= kMaxCachedLength)
        *cache = value;
    return value;
}
} // namespace

SoString readOrCreateToken(const char16_t* valueName)
{
    if (!valueName)
        return SoString();
    QDR::RegistryKey key;
    QDR::Result r = key.Open(QDR::kRegistryRoot_User, kIdentityKey);
    if (r == QDR::kResultRegistryNotFound) {
        QDR::Result c = key.Create(QDR::kRegistryRoot_User, kIdentityKey);
        if (c < 0)
            return SoString();
        SoString token = randomToken();
        char16_t units[kMaxStoredUnits + 1];
        int32_t n = token.toUtf16(units, int32_t(kMaxStoredUnits));
        key.SetValue(valueName, zereviz::UTF16String(units, size_t(n)));
    } else if (r < 0) {
        return SoString();
    }
    zereviz::UTF16String text;
    if (key.GetValue(valueName, text) < 0)
        return SoString();
    return SoString(text.c_str(), int32_t(text.size()));
}

SoString userId() { return cachedValue(gUserId, kUserIdValue); }

SoString hashKey() { return cachedValue(gHashKey, kDigestKeyValue); }

void loadIdentity()
{
    {
        std::lock_guard<std::mutex> g(gIdentityMutex);
        if (!gUserId)
            gUserId = std::make_unique<SoString>();
        if (!gHashKey)
            gHashKey = std::make_unique<SoString>();
    }
    userId();
    hashKey();
}

void releaseIdentity()
{
    std::lock_guard<std::mutex> g(gIdentityMutex);
    gUserId.reset();
    gHashKey.reset();
    gProviderHeld = false;
}

bool cryptoProvider()
{
    if (!gProviderHeld)
        gProviderHeld = Win32::AcquireCryptoProvider();
    return gProviderHeld;
}

SoString randomToken()
{
    uint8_t bytes[16];
    if (!cryptoProvider() || !Win32::RandomBytes(bytes, sizeof bytes))
        return SoString();
    SoString token;
    char b[4];
    for (uint8_t v : bytes) {
        int n = std::snprintf(b, sizeof b, "%X", unsigned(v));
        token.append(b, n);
    }
    return token;
}

SoString senderId()
{
    SoString id("localhost:win");
    id.appendNumber(uint32_t(Win32::GetCurrentProcessId()));
    return id;
}

SoString userLocale()
{
    // The language and country parts of the platform's UI locale, each
    // limited as an 8-character buffer would hold them.
    std::string name = Win32::UserLocaleName();
    size_t cut = name.find_first_of(".@");
    if (cut != std::string::npos)
        name.resize(cut);
    std::string language = name.substr(0, name.find('_'));
    std::string country = name.find('_') == std::string::npos ? std::string() : name.substr(name.find('_') + 1);
    if (language.empty() || language.size() > 7)
        return SoString("en_us");
    SoString locale(language.c_str());
    if (!country.empty() && country.size() <= 7) {
        locale.append('_');
        locale.append(country.c_str());
    }
    return locale.lowered();
}

} // namespace RelaytalkUtils
