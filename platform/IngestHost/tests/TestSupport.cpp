/*
 * Gives the host tests an isolated file system and a loaded importer. A static object points the
 * host's folder variables at one temporary home before main runs; the fixture then starts the host
 * and loads the test importer before each test, and shuts the host down afterwards. Tests write a
 * clip into a TempDir and pass its path to Open, which goes through the importer factory.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "QDR/ClassFactory.h"

namespace ingesttest {

namespace {
// Every folder the host may look at lives under one temporary home, so no
// test sees the plug-ins or caches of the machine.
struct Environment {
    Environment()
    {
        // A run of this program started by a test (a "later run") shares its
        // parent's home and leaves it in place.
        if (const char* inherited = ::getenv("INGESTHOST_TEST_HOME")) {
            home = inherited;
            owner = false;
        } else {
            // mkdtemp overwrites the X's in place, so this must be a writable array.
            char tmpl[] = "/tmp/ingesthost-home-XXXXXX";
            home = ::mkdtemp(tmpl);
            ::setenv("INGESTHOST_TEST_HOME", home.c_str(), 1);
        }
        ::setenv("QVT_HOME", home.c_str(), 1);
        ::setenv("QVT_PREFS_DIR", (home + "/prefs").c_str(), 1);
        ::setenv("QVT_PLUGINS_DIR", (home + "/plugins").c_str(), 1);
        ::setenv("QVT_USER_PLUGINS_DIR", (home + "/userplugins").c_str(), 1);
        ::unsetenv("TESTIMPORTER_LOG");
    }
    ~Environment()
    {
        // With an error_code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        if (owner)
            std::filesystem::remove_all(home, ec);
    }
    std::string home;
    bool owner = true;
};
const Environment sEnvironment;
} // namespace

TempDir::TempDir()
{
    char tmpl[] = "/tmp/ingesthost-test-XXXXXX";
    mPath = ::mkdtemp(tmpl);
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

std::string WriteClip(const TempDir& dir, const std::string& name, const std::string& settings)
{
    std::string path = dir.File(name);
    // The temporary stream closes at the end of this statement, so the clip is flushed before the
    // path is returned.
    std::ofstream(path) << "QVTTESTCLIP\n" << settings;
    return path;
}

// Widens char by char without decoding UTF-8, so only ASCII text converts correctly.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void HostTest::SetUp()
{
    IngestHost::Initialize();
    ASSERT_EQ(IngestHost::LoadImporter(U16(QVT_TESTIMPORTER_PATH)), QDR::kSuccess);
}

void HostTest::TearDown() { IngestHost::Shutdown(); }

QDR::InterfaceRef<Zq::IImporterFactory> HostTest::Factory()
{
    return QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
}

QDR::Result HostTest::Open(const std::string& path, BE::Deprecated::IMediaInfoRef& out)
{
    auto factory = Factory();
    // Without a factory the result is -1 and out stays untouched.
    if (!factory)
        return -1;
    bool pending = true;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    return factory->OpenFile(U16(path), qelmediatypes::kFrameRate_VideoNTSC, qelmediatypes::kFrameRate_Audio32000,
                             BE::FrameRect(0, 0, 720, 480), qelmediatypes::kPixelAspectRatio_Square, false, pending,
                             out, xmp, props, true);
}

} // namespace ingesttest
