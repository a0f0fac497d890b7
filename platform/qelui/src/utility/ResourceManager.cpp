#include "qelui/utility/ResourceManager.h"

#include <cstring>

namespace qelui::utility {

namespace {
bool SameWithoutCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}
} // namespace

std::unique_ptr<OS_ModuleResourceManager> OS_ModuleResourceManager::FromAddress(const void* address)
{
    QDR::ObjectPtr<QDR::Module> module;
    if (QDR::Module::Create(address, module) != QDR::kSuccess || !module)
        return nullptr;
    return std::make_unique<OS_ModuleResourceManager>(std::move(module));
}

bool OS_ModuleResourceManager::GetBinary(const std::string& type, const std::string& name,
                                         std::vector<uint8_t>& out) const
{
    if (!mModule || type.empty() || type.size() > 4)
        return false;
    for (const auto& r : mModule->GetResources()) {
        if (r.type != kResourceNameType || r.bytes.size() < 4)
            continue;
        const std::string recordType(reinterpret_cast<const char*>(r.bytes.data()),
                                     strnlen(reinterpret_cast<const char*>(r.bytes.data()), 4));
        const std::string_view recordName(reinterpret_cast<const char*>(r.bytes.data()) + 4, r.bytes.size() - 4);
        if (recordType != type || !SameWithoutCase(recordName, name))
            continue;
        uint32_t size = 0;
        const void* bytes = mModule->LoadResource(r.id, zereviz::utility::AsciiToUTF16(type), size);
        if (bytes == nullptr)
            return false;
        out.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        mModule->ReleaseResource(bytes);
        return true;
    }
    return false;
}

} // namespace qelui::utility
