#include "Win32/Crypto.h"

#include <atomic>
#include <cerrno>

#include <nettle/md5.h>
#include <sys/random.h>

namespace Win32 {
namespace {
std::atomic<bool> gProviderFails{false};
}

bool AcquireCryptoProvider() { return !gProviderFails.load(); }

void SetCryptoProviderFailsForTesting(bool fails) { gProviderFails.store(fails); }

bool Md5Digest(const void* data, size_t size, uint8_t digest[16])
{
    if (!AcquireCryptoProvider() || (!data && size))
        return false;
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, size, static_cast<const uint8_t*>(data));
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
    return true;
}

bool RandomBytes(void* out, size_t size)
{
    if (!AcquireCryptoProvider() || !out)
        return false;
    auto* p = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < size) {
        ssize_t n = getrandom(p + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

} // namespace Win32
