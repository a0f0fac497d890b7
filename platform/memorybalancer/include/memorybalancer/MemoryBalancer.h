// The media data model's memory balancer (stand-in): the share of memory,
// in gigabytes, that the linked applications may use together. The value
// lives in the user's key store, so it outlasts the process.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qelcore/String.h"

namespace memorybalancer {

class MemoryBalancer {
public:
    // The default when nothing is stored.
    static constexpr double kDefaultSharedMemory = 2.0;

    MemoryBalancer() = default;
    virtual ~MemoryBalancer() = default;

    // The stored value, or the default; a stored text that is no number
    // counts as missing.
    double GetSharedMemory() const;
    // False when the key store could not be written.
    bool SetSharedMemory(double gigabytes);

    // What the details pane lists: names and texts, in order.
    std::vector<std::pair<zereviz::UTF16String, zereviz::UTF16String>> GetDetails() const;

    // Where the value is kept: the user root's key and the value's name.
    static const zereviz::UTF16String& GetKeyPath();
    static const zereviz::UTF16String& GetValueName();
};

using MemoryBalancerPtr = std::shared_ptr<MemoryBalancer>;

// The process's balancer, made on first use.
MemoryBalancerPtr GetProcessMemoryBalancer();

} // namespace memorybalancer
