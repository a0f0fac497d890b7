// The crypto services the messaging library asks for: MD5 digests and
// random bytes, with a provider that tests can make unavailable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Win32 {

// Whether the crypto provider can be acquired (always, unless a test
// switched it off).
bool AcquireCryptoProvider();
// Tests: make acquiring the provider fail (true) or work again (false).
void SetCryptoProviderFailsForTesting(bool fails);

// MD5 of `size` bytes into `digest`; false when the provider is not there.
bool Md5Digest(const void* data, size_t size, uint8_t digest[16]);
// `size` random bytes; false when the provider or the random source fails.
bool RandomBytes(void* out, size_t size);

} // namespace Win32
