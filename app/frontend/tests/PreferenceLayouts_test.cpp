// The layouts of the preferences and the preset search: each is embedded
// in the library and passes the toolkit's schema.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "queueshell/Frontend.h"

namespace {

// Each layout is fetched from the resource manager, written to a scratch folder and checked by
// xmllint against the RELAX NG schema. With an empty QVT_XMLLINT only the embedding is checked.
// The pictures just have to load.
TEST(PreferenceLayouts, EmbeddedAndValid)
{
    const std::string xmllint = QVT_XMLLINT;
    // The process id in the name keeps test runs at the same time out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qs-layouts-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::pair<const char*, const char*> layouts[] = {
        {"xml", "PresetSearch"},  {"xml", "PreferencesDialog"}, {"xml", "MediaDialog"},       {"xml", "MetadataDialog"},
        {"xml", "SkyloomDialog"}, {"xml", "MemoryPage"},        {"eve", "MoveOrDeleteDialog"}};
    for (const auto& [type, name] : layouts) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(QVT::Frontend::GetModuleResourceManager()->GetBinary(type, name, bytes)) << name;
        if (xmllint.empty())
            continue;
        const std::filesystem::path file = dir / (std::string(name) + ".xml");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before xmllint reads it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        const std::string command =
            xmllint + " --noout --relaxng '" + QVT_LAYOUT_SCHEMA + "' '" + file.string() + "' 2>/dev/null";
        // xmllint's own messages are discarded, so the layout's name is all a failure reports.
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
    }
    for (const char* picture : {"P_DELETE_SM_N", "P_DELETE_SM_N_D", "P_DELETE_SM_R", "P_DELETE_SM_R_D"}) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(QVT::Frontend::GetModuleResourceManager()->GetBinary("PNG", picture, bytes)) << picture;
    }
    // With an error code, a failed removal does not throw.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
