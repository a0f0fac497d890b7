/*
 * Keeps one number as text in the user's key store. Reads and writes open the key afresh and the
 * objects hold no value, so a balancer sees at once what another has stored.
 */
#include "memorybalancer/MemoryBalancer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "QDR/RegistryKey.h"

namespace memorybalancer {

using zereviz::UTF16String;

const UTF16String& MemoryBalancer::GetKeyPath()
{
    static const UTF16String path = u"Software\\QVT\\MemoryBalancer";
    return path;
}

const UTF16String& MemoryBalancer::GetValueName()
{
    static const UTF16String name = u"SharedMemory";
    return name;
}

double MemoryBalancer::GetSharedMemory() const
{
    QDR::RegistryKey key;
    if (key.Open(QDR::kRegistryRoot_User, GetKeyPath()) < 0)
        return kDefaultSharedMemory;
    UTF16String text;
    if (key.GetValue(GetValueName(), text) < 0)
        return kDefaultSharedMemory;
    const std::string narrow = zereviz::utility::UTF16to8(text);
    char* end = nullptr;
    const double value = std::strtod(narrow.c_str(), &end);
    // The whole text must be a number: "3.1" is taken, while "3.1 GB" stops at the space and gives
    // the default. Empty text needs its own test, because there the end is already the terminator.
    if (narrow.empty() || *end != 0 || !std::isfinite(value))
        return kDefaultSharedMemory;
    return value;
}

bool MemoryBalancer::SetSharedMemory(double gigabytes)
{
    // Refused before the key is touched, so the earlier value stays.
    if (!std::isfinite(gigabytes))
        return false;
    QDR::RegistryKey key;
    // Create, where the reader uses Open: the first save has to make the key, but a read should
    // not.
    if (key.Create(QDR::kRegistryRoot_User, GetKeyPath()) < 0)
        return false;
    // Seventeen digits give the double back exactly.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", gigabytes);
    return key.SetValue(GetValueName(), zereviz::utility::AsciiToUTF16(text)) >= 0;
}

std::vector<std::pair<UTF16String, UTF16String>> MemoryBalancer::GetDetails() const
{
    char text[40];
    std::snprintf(text, sizeof text, "%.1f GB", GetSharedMemory());
    return {{u"Shared memory", zereviz::utility::AsciiToUTF16(text)}, {u"Applications linked", u"0"}};
}

MemoryBalancerPtr GetProcessMemoryBalancer()
{
    // Initialised once even when several threads make the first call together.
    static const MemoryBalancerPtr balancer = std::make_shared<MemoryBalancer>();
    return balancer;
}

} // namespace memorybalancer
