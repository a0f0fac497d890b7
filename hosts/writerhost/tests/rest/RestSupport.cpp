/*
 * Gives each REST test a freshly started host with its own home folder, and removes both
 * afterwards. SetUp prepares the folder and environment first, then starts the backend and the
 * host and loads the test exporter; TearDown lets go of the modules before it stops what they run
 * on. MakeSession builds export sessions on the small audio and video sources defined here, and
 * the remaining helpers deal with paths, file texts, type codes and parameters.
 */
#include "RestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "BE/Backend.h"
#include "KLX/KLX.h"
#include "QDR/ObjectImpl.h"
#include "plugloader/Plugin.h"
#include "writerhost/ExporterParamContainer.h"
#include "writerhost/WriterHost.h"
#include "writerhost/rest/ExportCommands.h"
#include "writerhost/rest/StdParams.h"

namespace whrest {
namespace {

// Reports one second of sound but hands out an empty renderable, so it can describe a source
// without supplying samples.
class TestAudio : public QDR::ObjectImpl<TestAudio, BE::IAudioGenerator, QDR::IWeakReferenceCapable> {
public:
    QDR::InterfaceRef<BE::IAudioRenderable> GetAudioRenderable() override { return {}; }
    qelmediatypes::TickTime GetDuration() override { return qelmediatypes::TickTime::SecondsToTime(1.0); }
};
// Fixed format that tests can rely on: 720 by 480, PAL rate, square pixels, progressive, one
// second.
class TestVideo : public QDR::ObjectImpl<TestVideo, BE::IVideoSegmentProvider, QDR::IWeakReferenceCapable> {
public:
    BE::FrameRect GetFrameRect() override { return BE::FrameRect(0, 0, 720, 480); }
    BE::FrameRate GetFrameRate() override { return qelmediatypes::kFrameRate_VideoPAL; }
    qelmediatypes::TickTime GetDuration() override { return qelmediatypes::TickTime::SecondsToTime(1.0); }
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override { return qelmediatypes::kPixelAspectRatio_Square; }
    qelmediatypes::FieldType GetFieldType() override { return qelmediatypes::kFieldType_Progressive; }
};

// The factory owns the module list: it lives as long as the fixture.
QDR::InterfaceRef<Zq::IPluginModuleFactory> LoadTestExporter()
{
    auto plugin = Zq::CreatePluginForFile(zereviz::utility::UTF8to16(WRITERHOST_REST_EXPORTER));
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value. The failure is recorded and an empty factory returned.
    EXPECT_TRUE(plugin);
    if (!plugin)
        return {};
    auto factory = Zq::CreateExporterModuleFactory();
    for (uint32_t index = 0;; ++index) {
        QDR::InterfaceRef<Zq::IPluginModule> module;
        uint32_t result = 0;
        factory->LoadModule(module, QDR::InterfaceRef<Zq::IPlugin>(plugin.Get()), index, &result);
        // Checked before the result, so a module that arrives together with the final answer is
        // still registered.
        if (module)
            factory->ModuleLoaded(module);
        if (result != Zq::kPluginRecognizedAskAgain)
            break;
    }
    return factory;
}

} // namespace

// The array size of 5 admits only four-character literals plus their zero. The first character
// goes to the top byte: "ABCD" gives 0x41424344. The casts to uint8_t keep characters above 0x7F
// from being sign-extended into the other bytes.
uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

void RestTest::SetUp()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Process ID, suite and test name keep test processes that run side by side out of each
    // other's folders.
    mHome = std::filesystem::temp_directory_path() /
            ("whrest-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(mHome);
    std::filesystem::create_directories(mHome / "Preferences");
    ::setenv("QVT_HOME", mHome.c_str(), 1);
    ::unsetenv("QVT_PREFS_DIR");
    KLX::SetApplicationType(1);
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    // Its start-up registers the standard-parameter suite and the commands.
    Zq::WriterHost::Initialize();
    mLoop = std::make_unique<QDR::UILoop>();
    mModuleFactory = LoadTestExporter();
}

void RestTest::TearDown()
{
    // The factory goes first because it owns the module list, and both must be gone before the
    // host stops.
    mModuleFactory = nullptr;
    Zq::ClearExporterModuleList();
    mLoop.reset();
    Zq::WriterHost::Shutdown();
    // One call may not be enough if the backend was started more than once, so this repeats until
    // none is left.
    while (BE::GetBackend())
        BE::Shutdown();
    std::filesystem::remove_all(mHome);
}

UTF16String RestTest::WidePathOf(const std::string& name) const
{
    return zereviz::utility::UTF8to16(PathOf(name).string());
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, the same as an
// empty file.
std::string RestTest::ReadText(const std::string& name) const
{
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Without video the provider reference stays null. Callers learn whether a session was made only
// from the returned reference.
Zq::IExporterRef RestTest::MakeSession(const char (&type)[5], uint32_t classID, bool withVideo)
{
    Zq::IExporterRef session;
    InterfaceRef<BE::IVideoSegmentProvider> video;
    if (withVideo)
        video = QDR::MakeObject<TestVideo>();
    Zq::CreateExporterFactory()->CreateExporter(session, video, QDR::MakeObject<TestAudio>(), {}, FourCC(type),
                                                classID, Zq::CreateExporterParamContainer(), true, false);
    return session;
}

// A null container gives an empty reference, so a lookup can follow directly on a call that may
// have returned none.
ParamRef Find(const ContainerRef& container, const UTF16String& identifier)
{
    ParamRef found;
    if (container)
        container->FindParam(found, identifier, true);
    return found;
}

} // namespace whrest
