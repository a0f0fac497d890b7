// One input is a property-tree file read with no classes allowed (as the
// preset cache reads its file), then walked: every child reader by
// position, and at each level the values and blocks under the keys the
// system's files use.
#include <cstdint>
#include <string>

#include "BE/Backend.h"
#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"

namespace {

void Walk(BE::DataReader& reader, int depth)
{
    for (const char* key : {"PresetName", "ExporterClassID", "BatchVersion", "ParamValue", "Items", "Data"}) {
        BE::SerializeableValue<uint32_t> number(0);
        BE::SerializeableValue<zereviz::UTF16String> text(u"");
        std::vector<uint8_t> bytes;
        try {
            reader.ReadValue(key, number);
        } catch (const BE::exSerializeableTypeMismatch&) {
        }
        try {
            reader.ReadValue(key, text);
        } catch (const BE::exSerializeableTypeMismatch&) {
        }
        reader.ReadData(key, bytes);
        reader.ReadObject(key);
        reader.HasKey(key);
    }
    reader.ReadItems("ParamContainerItems", [](const QDR::InterfaceRef<QDR::QDRUnknown>&) {});
    if (depth >= 8)
        return;
    for (uint32_t i = 0; i < 64; ++i) {
        auto child = reader.GetChildReaderAt(i);
        if (!child)
            break;
        Walk(*child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = BE::Initialize() == QDR::kSuccess;
    if (!started)
        return 0;
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    reader->SetAllowedClasses({});
    if (reader->ReadFromText(std::string(reinterpret_cast<const char*>(data), size)) < 0)
        return 0;
    if (auto tree = reader->GetDataReader())
        Walk(*tree, 0);
    return 0;
}
