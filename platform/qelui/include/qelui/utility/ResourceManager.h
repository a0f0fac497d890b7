// Resources of a module by type and name (both compare without case), and
// the module's own cursors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QDR/Module.h"
#include "qelui/ui/NodeManager.h"

namespace qelui::utility {

// The record type that names a resource: its ID, then the data "<type in
// four bytes, NUL padded><name in UTF-8>".
inline constexpr char16_t kResourceNameType[] = u"RNAM";
// A library cursor: the record of this type whose ID is the cursor number,
// holding the hot spot (x, then y, 16-bit little-endian) and a PNG.
inline constexpr char16_t kCursorResourceType[] = u"CURS";

class OS_ModuleResourceManager : public OS_ResourceManager {
public:
    explicit OS_ModuleResourceManager(QDR::ObjectPtr<QDR::Module> module) : mModule(std::move(module)) {}
    // The manager of the loaded library holding the address; null when none does.
    static std::unique_ptr<OS_ModuleResourceManager> FromAddress(const void* address);

    bool GetBinary(const std::string& type, const std::string& name, std::vector<uint8_t>& out) const override;
    // Shows the library's cursor resource with the number. A missing or
    // unreadable one shows the toolkit's arrow and is logged (kind Cursor).
    void DisplayCursor(int32_t cursor) override;
    QDR::Module* GetModule() const { return mModule.Get(); }

private:
    QDR::ObjectPtr<QDR::Module> mModule;
};

} // namespace qelui::utility
