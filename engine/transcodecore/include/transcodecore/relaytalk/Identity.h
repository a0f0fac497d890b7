// Per-user identity of the messaging protocol: the user ID that names the
// user's mailslot folder, the digest key mixed into every message digest,
// the sender ID, the user's locale and random tokens.
#pragma once

#include "transcodecore/relaytalk/SoObjects.h"

namespace RelaytalkUtils {

// The registry key (under the current user's hive) and its two values.
inline constexpr char16_t kIdentityKey[] = u"Software\\Tollan\\IAC";
inline constexpr char16_t kUserIdValue[] = u"UserID";
inline constexpr char16_t kDigestKeyValue[] = u"MD5ID";

// The cached user ID; an empty cache reads "UserID" (creating the key when
// it is missing) and keeps a value of 1 to 40 bytes.
ZjqObjects::SoString userId();
// The same for "MD5ID".
ZjqObjects::SoString hashKey();
// Makes both caches and fills them, the user ID first.
void loadIdentity();
// Destroys both caches and releases the crypto provider.
void releaseIdentity();
// The value's text; when the key is missing it is created with a new token
// under `valueName`. Empty on any failure.
ZjqObjects::SoString readOrCreateToken(const char16_t* valueName);
// 16 random bytes as "%X" each, concatenated; empty without a provider.
ZjqObjects::SoString randomToken();
// Whether the process-wide crypto provider is held (acquired on first use).
bool cryptoProvider();
// "localhost:win" + the process ID.
ZjqObjects::SoString senderId();
// Lower-case language "_" country ("en_us" when none is known).
ZjqObjects::SoString userLocale();

} // namespace RelaytalkUtils
