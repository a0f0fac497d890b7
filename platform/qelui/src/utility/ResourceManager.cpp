/*
 * Reads named binaries and cursors out of a module's resources. GetBinary goes through the name
 * records to turn a type and name into a resource id, then copies the bytes out. DisplayCursor
 * loads by number, decodes the picture with DecodePNG and hands it to the node manager; a failure
 * is logged and shows the arrow instead. Loaded bytes belong to the module and are released after
 * use.
 */
#include "qelui/utility/ResourceManager.h"

#include <cstring>

#include "qelui/testing/UIDriver.h"
#include "qelui/utility/ImageCache.h"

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
    // Records keep the type in four bytes, so a longer one could never match.
    if (!mModule || type.empty() || type.size() > 4)
        return false;
    for (const auto& r : mModule->GetResources()) {
        if (r.type != kResourceNameType || r.bytes.size() < 4)
            continue;
        // A record is a type of up to four characters, padded with zeros, and then the name up to
        // the end: "PNG", a zero byte and "logo" give "PNG" and "logo". A type that fills all four
        // bytes has no terminator, hence the bounded length.
        const std::string recordType(reinterpret_cast<const char*>(r.bytes.data()),
                                     strnlen(reinterpret_cast<const char*>(r.bytes.data()), 4));
        const std::string_view recordName(reinterpret_cast<const char*>(r.bytes.data()) + 4, r.bytes.size() - 4);
        if (!SameWithoutCase(recordType, type) || !SameWithoutCase(recordName, name))
            continue;
        uint32_t size = 0;
        // Loads with the type as the record spells it, not as the caller did, since the match
        // ignored case.
        const void* bytes = mModule->LoadResource(r.id, zereviz::utility::AsciiToUTF16(recordType), size);
        if (bytes == nullptr)
            return false;
        // Copied before the release, after which the pointer must not be used.
        out.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        mModule->ReleaseResource(bytes);
        return true;
    }
    return false;
}

void OS_ModuleResourceManager::DisplayCursor(int32_t cursor)
{
    auto* manager = qelui::ui::UI_NodeManager::Get(false);
    std::string fault;
    qelui::ui::CursorImage image;
    std::vector<uint8_t> pixels;
    uint32_t size = 0;
    const void* bytes = nullptr;
    // Checked before the cast below, which would turn a negative number into a large id.
    if (!mModule || cursor < 0 || cursor > 0xFFFF)
        fault = "no such cursor";
    else if ((bytes = mModule->LoadResource(static_cast<uint32_t>(cursor), kCursorResourceType, size)) == nullptr)
        fault = "no cursor resource";
    if (bytes != nullptr) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        DecodedImage decoded;
        // The first four bytes are the hot spot and the PNG follows them.
        if (size < 4) {
            fault = "the cursor has no hot spot";
        } else if (!DecodePNG(std::vector<uint8_t>(b + 4, b + size), decoded, &fault)) {
            if (fault.empty())
                fault = "the cursor's PNG cannot be read";
        } else {
            // Two signed 16-bit values, low byte first: 5, 0, 7, 0 gives (5, 7), while 255, 255
            // gives -1, which is refused below.
            const auto hx = static_cast<int16_t>(b[0] | (b[1] << 8)), hy = static_cast<int16_t>(b[2] | (b[3] << 8));
            if (hx < 0 || hy < 0 || hx >= decoded.width || hy >= decoded.height)
                fault = "the hot spot lies outside the cursor";
            image = {decoded.width, decoded.height, {static_cast<float>(hx), static_cast<float>(hy)}};
            pixels = std::move(decoded.pixels);
        }
        // Reached after every successful load, whether or not decoding worked.
        mModule->ReleaseResource(bytes);
    }
    if (!fault.empty()) {
        testing::LogEntry e;
        e.kind = testing::LogEntry::Kind::Cursor;
        e.identifier = std::to_string(cursor);
        e.texts = {zereviz::utility::AsciiToUTF16(fault)};
        testing::UIDriver::Hooks::Log(std::move(e));
        // The arrow is recorded with the manager's own resources, as this module may not have one.
        manager->RecordCursor(qelui::ui::kCursorArrow, manager->GetResourceManager());
        return;
    }
    manager->RecordCursor(cursor, this, image, std::move(pixels));
}

} // namespace qelui::utility
