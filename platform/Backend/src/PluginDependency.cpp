// The dependency registry that filters and transitions derive from.
#include "BE/VideoFilter.h"
#include <optional>

#include "Model.h"

namespace BE::Utils {

PluginDependencyRegistry::PluginDependencyRegistry() = default;
PluginDependencyRegistry::PluginDependencyRegistry(const PluginDependencyRegistry& other)
    : IPluginDependencyRegistry(), Deprecated::IPluginDependency(), mDependencies(other.mDependencies),
      mTracking(other.mTracking)
{
}
PluginDependencyRegistry& PluginDependencyRegistry::operator=(const PluginDependencyRegistry& other)
{
    mDependencies = other.mDependencies;
    mTracking = other.mTracking;
    return *this;
}
PluginDependencyRegistry::~PluginDependencyRegistry() = default;

bool PluginDependencyRegistry::HasDependencies() { return !mDependencies.empty(); }
void PluginDependencyRegistry::GetDependencies(std::vector<zereviz::UTF16String>& outKeys)
{
    outKeys.clear();
    for (const auto& [key, path] : mDependencies)
        outKeys.push_back(key);
}
void PluginDependencyRegistry::SetDependency(const zereviz::UTF16String& key, const zereviz::UTF16String& path)
{
    mDependencies[key] = path;
}
IActionRef PluginDependencyRegistry::CreateSetDependencyAction(const zereviz::UTF16String& key,
                                                               const zereviz::UTF16String& path)
{
    // The registry is a base of a counted object: the action holds no
    // reference, so the caller keeps the object alive while it runs.
    auto old = std::make_shared<std::optional<zereviz::UTF16String>>();
    return CreateFunctionAction(
        [this, key, path, old] {
            auto it = mDependencies.find(key);
            *old = it == mDependencies.end() ? std::nullopt : std::optional(it->second);
            mDependencies[key] = path;
            return QDR::kSuccess;
        },
        [this, key, old] {
            if (*old)
                mDependencies[key] = **old;
            else
                mDependencies.erase(key);
            return QDR::kSuccess;
        });
}
zereviz::UTF16String PluginDependencyRegistry::GetDependency(const zereviz::UTF16String& key)
{
    auto it = mDependencies.find(key);
    return it == mDependencies.end() ? zereviz::UTF16String() : it->second;
}
void PluginDependencyRegistry::GetAllowableFileTypes(const zereviz::UTF16String&, std::vector<uint32_t>& out)
{
    out.clear(); // any file type
}
void PluginDependencyRegistry::GetAllowableExtensions(const zereviz::UTF16String&,
                                                      std::vector<zereviz::UTF16String>& out)
{
    out.clear();
}
void PluginDependencyRegistry::DeleteDependency(const zereviz::UTF16String& key) { mDependencies.erase(key); }
void PluginDependencyRegistry::StartChanges() { ++mChangeDepth; }
void PluginDependencyRegistry::EndChanges()
{
    if (mChangeDepth > 0)
        --mChangeDepth;
}
bool PluginDependencyRegistry::GetTrackingFlag() { return mTracking; }
void PluginDependencyRegistry::SetTrackingFlag(bool on) { mTracking = on; }

void PluginDependencyRegistry::GetPluginDependencies(Dependencies& out)
{
    out.assign(mDependencies.begin(), mDependencies.end());
}
void PluginDependencyRegistry::SetPluginDependencies(const Dependencies& deps)
{
    mDependencies.clear();
    for (const auto& [key, path] : deps)
        mDependencies[key] = path;
}

void* PluginDependencyRegistry::QueryDependencyInterface(const QDR::IID& iid)
{
    if (iid == kIID_IPluginDependencyRegistry || iid == kIID_PluginDependencyRegistry)
        return static_cast<IPluginDependencyRegistry*>(this);
    if (iid == kIID_IPluginDependency)
        return static_cast<Deprecated::IPluginDependency*>(this);
    return nullptr;
}

} // namespace BE::Utils
