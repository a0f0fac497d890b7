/*
 * Gives each test its own home directory and a started Backend, and builds parameter trees for it.
 * SetUp points QVT_HOME at the directory before BE::Initialize, and the path helpers resolve names
 * below it. The tree builders change parameters through the editor interface that Edit queries
 * from them.
 */
#include "TestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "BE/Backend.h"

namespace whtest {

void WriterHostTest::SetUp()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Process id plus suite and test name keep test processes running at the same time out of each
    // other's directories.
    mHome = std::filesystem::temp_directory_path() /
            ("wh-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(mHome);
    std::filesystem::create_directories(mHome / "Preferences");
    ::setenv("QVT_HOME", mHome.c_str(), 1);
    ::unsetenv("QVT_PREFS_DIR");
    // A failure here returns from SetUp at once; GoogleTest then skips the test body but still
    // runs TearDown.
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    Zq::RegisterExporterParamClasses();
}

void WriterHostTest::TearDown()
{
    // One Shutdown need not be enough, so it repeats until no Backend remains for the next test.
    while (BE::GetBackend())
        BE::Shutdown();
    std::filesystem::remove_all(mHome);
}

UTF16String WriterHostTest::WidePathOf(const std::string& name) const
{
    return zereviz::utility::UTF8to16(PathOf(name).string());
}

std::string WriterHostTest::ReadText(const std::string& name) const
{
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream ss;
    // A file that can't be opened yields an empty string, not an error.
    ss << in.rdbuf();
    return ss.str();
}

std::string WriterHostTest::SchemaErrors(const std::string& name) const
{
    const std::string log = PathOf(name + ".lint").string();
    const std::string cmd = std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_BACKEND_SCHEMA + "' '" +
                            PathOf(name).string() + "' > '" + log + "' 2>&1";
    if (std::system(cmd.c_str()) == 0)
        return {};
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    // An empty result means valid, so a failing run without output needs this text.
    return ss.str().empty() ? "xmllint failed" : ss.str();
}

InterfaceRef<Kvx::IExporterParamEditor> Edit(const ParamRef& param)
{
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param);
    EXPECT_TRUE(editor);
    return editor;
}

ParamRef AddParam(const ContainerRef& container, int32_t type, const UTF16String& identifier)
{
    ParamRef param = Zq::CreateExporterParamOfType(type);
    Edit(param)->SetIdentifier(identifier);
    Edit(param)->SetName(u"Name of " + identifier);
    container->AddParam(param);
    return param;
}

ParamRef AddGroup(const ContainerRef& container, int32_t type, const UTF16String& identifier)
{
    ParamRef group = AddParam(container, type, identifier);
    Edit(group)->SetChildParams(Zq::CreateExporterParamContainer());
    return group;
}

std::string Identifiers(const ContainerRef& container)
{
    std::string out;
    for (const auto& p : container->GetParams()) {
        // Items "a" and "b" give "a,b"; an empty container gives "".
        if (!out.empty())
            out += ",";
        out += zereviz::utility::UTF16to8(p->GetIdentifier());
    }
    return out;
}

} // namespace whtest
